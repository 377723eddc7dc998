#pragma once
// Short views of JSON answers for assertions.
#include "platform/json.h"
#include <QStringList>

// The "id" text of every item.
inline QStringList jsonIds(const Json& items) {
    QStringList out;
    for (const Json& s : items) out << json::text(s["id"]);
    return out;
}
// The keys of a map, in order.
inline QStringList jsonKeys(const Json& map) {
    QStringList out;
    for (auto it = map.begin(); it != map.end(); ++it) out << QString::fromStdString(it.key());
    return out;
}
// The first of `keys` ("name:t", t being n number, s text, b bool, o map,
// a list) that `map` lacks or holds as another kind; empty when all fit.
inline QString firstMisfitKey(const Json& map, const QStringList& keys) {
    for (const QString& entry : keys) {
        const std::string key = entry.section(QLatin1Char(':'), 0, 0).toStdString();
        const QString type = entry.section(QLatin1Char(':'), 1);
        const Json v = map.is_object() && map.contains(key) ? map[key] : Json();
        const bool fits = type == QLatin1String("n")   ? v.is_number()
                          : type == QLatin1String("s") ? v.is_string()
                          : type == QLatin1String("b") ? v.is_boolean()
                          : type == QLatin1String("o") ? v.is_object()
                          : type == QLatin1String("a") ? v.is_array()
                                                       : false;
        if (!fits) return entry;
    }
    return QString();
}

// What `map` misses of `keys` (see firstMisfitKey), with the map, for a
// test's message; empty when every key fits.
inline QString keyMisfit(const Json& map, const QStringList& keys) {
    const QString dump = QString::fromStdString(map.dump());
    if (!map.is_object()) return QStringLiteral("not a map: ") + dump;
    const QString misfit = firstMisfitKey(map, keys);
    return misfit.isEmpty() ? QString() : misfit + QStringLiteral(" in ") + dump;
}
