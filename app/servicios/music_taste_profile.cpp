/*
 * Builds a taste profile from the server's map, accepting two spellings for the id lists, the
 * completeness flag and the weights. An id list or weights value of the wrong type leaves that
 * field empty instead of failing the whole profile. The two interface choices are not parsed up
 * front: their getters look them up in weights at each call.
 */
#include "servicios/music_taste_profile.h"
#include "servicios/vexa_json_helpers.h"

using vexa_json::firstPresent;

QList<qint64> MusicTasteProfile::parseIntList(const Json* value) {
    QList<qint64> out;
    // A null pointer, meaning an absent key, and a value that is not a list both give an empty
    // list.
    if (!value || !value->is_array()) return out;
    for (const Json& item : *value) {
        if (item.is_null()) continue;
        bool ok = false;
        const qint64 n = json::text(item).toLongLong(&ok);
        // Order and duplicates are kept: [3, "3", 1] gives 3, 3, 1.
        if (ok) out.append(n);
    }
    return out;
}

MusicTasteProfile MusicTasteProfile::fromJson(const Json& map) {
    MusicTasteProfile p;
    // A present key wins over its alternative even when it is not a list.
    auto listOf = [&map](const char* key, const char* alt) -> const Json* {
        // contains() has to come before map[key], because a const map must not be indexed with a
        // missing key. A null value counts as absent and moves on to the alternative, but
        // {"artistasIds": "x", "artistIds": [4]} yields no artists.
        if (map.is_object() && map.contains(key) && !map[key].is_null()) return &map[key];
        return json::present(map, alt);
    };
    p.artistIds = parseIntList(listOf("artistasIds", "artistIds"));
    p.genreIds = parseIntList(listOf("generosIds", "genreIds"));
    // Unlike the lists, neither spelling wins here: a true under one of them is enough, even
    // beside a false under the other.
    p.profileComplete = vexa_json::isTrue(map, "perfilCompleto") || vexa_json::isTrue(map, "profileComplete");
    // Anything but an object leaves the default empty object, so the getters below can search
    // weights without a type check.
    if (const Json* w = firstPresent(map, {"pesos", "weights"}); w && w->is_object()) p.weights = *w;
    p.availableArtists = vexa_json::asMapList(map, "artistasDisponibles");
    p.availableGenres = vexa_json::asMapList(map, "generosDisponibles");
    return p;
}

// A number is taken as it is, anything else is parsed as decimal text: "4278190080" (opaque black)
// works, "#ff0000" gives nothing. The 64-bit type matters, since that value does not fit a signed
// 32-bit int.
std::optional<qint64> MusicTasteProfile::preferredColorValue() const {
    const Json* v = firstPresent(weights, {"uiColor", "ui_color"});
    if (!v) return std::nullopt;
    if (v->is_number()) return json::toInt(*v);
    bool ok = false;
    const qint64 n = json::text(*v).toLongLong(&ok);
    if (!ok) return std::nullopt;
    return n;
}

// Absent means hidden. Besides a real boolean, only the text "true" in any letter case counts as
// visible.
bool MusicTasteProfile::receiverVisible() const {
    const Json* v = firstPresent(weights, {"remoteReceiverEnabled", "mostrarDispositivo"});
    if (!v) return false;
    if (v->is_boolean()) return v->get<bool>();
    return json::text(*v).toLower() == QLatin1String("true");
}
