#pragma once
// Small readers of server maps shared by the call families of VexaService.
#include "platform/json.h"
#include "services/app_api_config.h"

#include <initializer_list>

namespace vexa_json {
// The first key of `keys` whose value is present (exists, not null).
inline const Json* firstPresent(const Json& map, std::initializer_list<const char*> keys) {
    for (const char* k : keys)
        if (const Json* v = json::present(map, k)) return v;
    return nullptr;
}
// A copy of the first present value of `keys`, else null.
inline Json firstValue(const Json& map, std::initializer_list<const char*> keys) {
    const Json* v = firstPresent(map, keys);
    return v ? *v : Json();
}
// A copy of the key's value when the map has it, else null.
inline Json valueOf(const Json& map, const char* key) {
    return map.is_object() && map.contains(key) ? map[key] : Json();
}
// Copies of the map items of a list; anything else gives an empty list.
inline Json asMapList(const Json* value) {
    Json out = Json::array();
    if (!value || !value->is_array()) return out;
    for (const Json& item : *value)
        if (item.is_object()) out.push_back(item);
    return out;
}
inline Json asMapList(const Json& map, const char* key) {
    return asMapList(map.is_object() && map.contains(key) ? &map[key] : nullptr);
}
// True when the key holds exactly the JSON value true.
inline bool isTrue(const Json& map, const char* key) {
    const Json* v = json::present(map, key);
    return v && v->is_boolean() && v->get<bool>();
}
// An id for a JSON body: the integer when the text is one, else the text.
inline Json idValue(const QString& id) {
    bool ok = false;
    const qint64 n = id.trimmed().toLongLong(&ok);
    return ok ? Json(n) : Json(toStd(id));
}
// An image or media address from the server, made absolute by the one rule
// of AppApiConfig::normalizeMediaUrl ("/media/..." paths go to the service);
// anything but a non-empty text stays as it is.
inline Json mediaAddress(const Json& value) {
    if (!value.is_string()) return value;
    const QString text = json::text(value);
    return text.isEmpty() ? value : Json(toStd(AppApiConfig::normalizeMediaUrl(text)));
}
// The first present value of `keys` as a media address, else null.
inline Json firstMediaAddress(const Json& map, std::initializer_list<const char*> keys) {
    return mediaAddress(firstValue(map, keys));
}
}  // namespace vexa_json
