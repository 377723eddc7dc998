/*
 * Reads playlist maps whose keys and value types vary, and merges two lists of them. A value that
 * is not a map gives an empty or default result instead of an exception, so callers need no check
 * of their own. mergeForAdding builds on the single readers: idText gives the key for removing
 * duplicates, isCollaborative and creator filter the community's lists, and displayTitle sets the
 * order.
 */
#include "utils/playlist_map.h"

#include "servicios/vexa_json_helpers.h"

#include <algorithm>

namespace playlist_map {
namespace {
std::optional<qint64> wholeNumber(const Json& v) {
    if (v.is_number_integer()) return v.get<qint64>();
    if (v.is_string()) {
        bool ok = false;
        // Text must be a whole number once trimmed: " 42 " gives 42, "4.5" gives nothing.
        const qint64 n = fromStd(v.get<std::string>()).trimmed().toLongLong(&ok);
        if (ok) return n;
    }
    return std::nullopt;
}
}  // namespace

QString idText(const Json& playlist) {
    if (!playlist.is_object()) return {};
    const Json* v = vexa_json::firstPresent(playlist, {"id", "playlistId"});
    return v ? json::text(*v) : QString();
}

std::optional<qint64> idNumber(const Json& playlist) {
    if (!playlist.is_object()) return std::nullopt;
    const Json* v = vexa_json::firstPresent(playlist, {"id", "playlistId"});
    return v ? wholeNumber(*v) : std::nullopt;
}

QString displayTitle(const Json& playlist) {
    if (!playlist.is_object()) return QStringLiteral("Playlist");
    const Json* v = vexa_json::firstPresent(playlist, {"nombre", "titulo", "title"});
    return v ? json::text(*v) : QStringLiteral("Playlist");
}

QString creator(const Json& playlist) {
    const Json* v = playlist.is_object() ? json::present(playlist, "userId") : nullptr;
    return v ? json::text(*v) : QString();
}

bool isCollaborative(const Json& playlist) {
    const Json* v = playlist.is_object() ? json::present(playlist, "colaborativa") : nullptr;
    if (!v) return false;
    // A boolean is read directly, because the text comparison below accepts nothing but "1".
    if (v->is_boolean()) return v->get<bool>();
    return json::text(*v) == QLatin1String("1");
}

int songCount(const Json& playlist, bool countKeyFallback) {
    if (!playlist.is_object()) return 0;
    // The key's presence alone decides: when canciones exists but is not a list, songs is not
    // looked at.
    const Json* list = playlist.contains("canciones") ? &playlist["canciones"]
                       : playlist.contains("songs")  ? &playlist["songs"]
                                                     : nullptr;
    // An empty list does not settle the count: with canciones empty and total_canciones at 12 the
    // result is 12.
    if (list && list->is_array() && !list->empty()) return int(list->size());
    std::initializer_list<const char*> keys = {"canciones_count", "total_canciones", "song_count"};
    // canciones comes last, for maps that hold the count itself under that key; a real count key
    // goes first.
    std::initializer_list<const char*> withList = {"canciones_count", "total_canciones", "song_count", "canciones"};
    for (const char* k : countKeyFallback ? withList : keys) {
        const Json* v = json::present(playlist, k);
        if (!v) continue;
        // The first present key decides, whether or not it gives a number.
        const auto n = json::toInt(*v);
        // A negative count is shown as 0.
        return n ? int(std::max<qint64>(0, *n)) : 0;
    }
    return 0;
}

QString coverUrl(const Json& playlist, bool withImageUrl) {
    if (!playlist.is_object()) return {};
    const Json* v = withImageUrl ? vexa_json::firstPresent(playlist, {"portada_url", "cover_url", "imagen_url", "thumb"})
                                 : vexa_json::firstPresent(playlist, {"portada_url", "cover_url", "thumb"});
    return v ? json::text(*v).trimmed() : QString();
}

// Keeps the list's order and its duplicates, but dropped entries shift the later ones, so an index
// here need not match one in canciones.
QList<qint64> songIds(const Json& playlist) {
    QList<qint64> out;
    const Json* list = playlist.is_object() ? json::present(playlist, "canciones") : nullptr;
    if (!list || !list->is_array()) return out;
    for (const Json& item : *list) {
        std::optional<qint64> n;
        if (item.is_object()) {
            if (const Json* id = json::present(item, "id")) n = wholeNumber(*id);
        } else if (item.is_number_integer() || item.is_string()) {
            n = wholeNumber(item);
        }
        if (n) out << *n;
    }
    return out;
}

Json mergeForAdding(const Json& own, const Json& community, const QString& userId) {
    QStringList order;
    QHash<QString, Json> byId;
    // The first map with an id fixes its place and the last one its content: ids 5, 7, 5 give the
    // order 5, 7 with the second map for 5. As the community's maps are put in last, they replace
    // own ones with the same id.
    auto put = [&](const Json& p) {
        if (!p.is_object()) return;
        const QString id = idText(p);
        if (id.isEmpty()) return;
        if (!byId.contains(id)) order << id;
        byId.insert(id, p);
    };
    if (own.is_array())
        for (const Json& p : own) put(p);
    if (community.is_array())
        for (const Json& p : community)
            if (isCollaborative(p) && creator(p) != userId) put(p);
    std::vector<Json> values;
    for (const QString& id : order) values.push_back(byId.value(id));
    // Character codes of the lower-cased titles, as the server's lists are
    // shown everywhere else.
    std::stable_sort(values.begin(), values.end(), [](const Json& a, const Json& b) {
        // The sort is stable, so playlists with equal titles stay in the order collected above,
        // own ones first.
        return displayTitle(a).toLower() < displayTitle(b).toLower();
    });
    Json out = Json::array();
    for (Json& v : values) out.push_back(std::move(v));
    return out;
}
}  // namespace playlist_map
