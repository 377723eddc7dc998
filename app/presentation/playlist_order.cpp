/*
 * Puts playlists in the order one user chose and keeps that choice in PreferencesStore.
 * Prefs::load brings back the saved ids and A-Z switches, apply uses them to arrange a list, moved
 * rearranges that list after a drop, and idsOf extracts the ids for saveOrder. The list functions
 * hold no state and return new lists, so the caller has to save the result itself.
 */
#include "presentation/playlist_order.h"

#include "platform/preferences_store.h"

#include <QHash>
#include <algorithm>
#include <numeric>
#include <vector>

namespace playlist_order {

QString playlistId(const Json& playlist) {
    const Json* v = playlist.is_object() ? json::present(playlist, "id") : nullptr;
    return v ? json::text(*v) : QString();
}

QString playlistTitle(const Json& playlist) {
    if (!playlist.is_object()) return {};
    if (const Json* v = json::present(playlist, "nombre")) return json::text(*v);
    if (const Json* v = json::present(playlist, "titulo")) return json::text(*v);
    return QStringLiteral("Playlist");
}

Json apply(const Json& playlists, const QStringList& order, bool alphabetic) {
    if (!playlists.is_array()) return Json::array();
    // Indexes are sorted instead of playlists, so the comparison keys stay aligned with the
    // untouched input.
    std::vector<int> index(playlists.size());
    std::iota(index.begin(), index.end(), 0);
    if (alphabetic) {
        std::vector<QString> keys;
        keys.reserve(playlists.size());
        for (const Json& p : playlists) keys.push_back(playlistTitle(p).toLower());
        // QString's operator< compares UTF-16 code units: "á" sorts after "z".
        std::stable_sort(index.begin(), index.end(), [&](int a, int b) { return keys[size_t(a)] < keys[size_t(b)]; });
    } else {
        QHash<QString, int> position;
        for (int i = 0; i < order.size(); ++i) position.insert(order[i], i);  // a later repeat wins
        std::vector<int> pos;
        pos.reserve(playlists.size());
        // Ids missing from the saved order share one large position, and the stable sort keeps
        // them in the order given: saved c, a with playlists a, b, c gives positions 1, 999999, 0
        // and the result c, a, b. An empty saved order therefore changes nothing.
        for (const Json& p : playlists) pos.push_back(position.value(playlistId(p), 999999));
        std::stable_sort(index.begin(), index.end(), [&](int a, int b) { return pos[size_t(a)] < pos[size_t(b)]; });
    }
    Json out = Json::array();
    for (int i : index) out.push_back(playlists[size_t(i)]);
    return out;
}

QStringList idsOf(const Json& playlists) {
    QStringList ids;
    if (playlists.is_array())
        for (const Json& p : playlists) {
            const QString id = playlistId(p);
            if (!id.isEmpty()) ids << id;
        }
    return ids;
}

Json moved(const Json& playlists, int from, int to) {
    Json copy = playlists.is_array() ? playlists : Json::array();
    const int n = int(copy.size());
    // This also catches the empty list, for which the clamp below would get an upper bound of -1.
    if (from < 0 || from >= n) return copy;
    // Removing the entry shifts the later ones down by one: moving 0 to 3 in a, b, c, d becomes an
    // insert at 2 into b, c, d, which gives b, c, a, d.
    if (from < to) --to;
    to = std::clamp(to, 0, n - 1);
    Json entry = copy[size_t(from)];
    copy.erase(copy.begin() + from);
    copy.insert(copy.begin() + to, std::move(entry));
    return copy;
}

QString orderKey(const QString& userId, bool favorites) {
    return (favorites ? QStringLiteral("playlist_order_fav_") : QStringLiteral("playlist_order_own_")) + userId;
}

QString alphabeticKey(const QString& userId, bool favorites) {
    return (favorites ? QStringLiteral("playlist_order_fav_az_") : QStringLiteral("playlist_order_own_az_")) + userId;
}

Prefs Prefs::load(const QString& userId) {
    auto& store = PreferencesStore::instance();
    Prefs p;
    // A user with nothing saved gets an empty order and A-Z off.
    p.own = store.getStringList(orderKey(userId, false)).value_or(QStringList());
    p.favorites = store.getStringList(orderKey(userId, true)).value_or(QStringList());
    p.ownAlphabetic = store.getBool(alphabeticKey(userId, false)).value_or(false);
    p.favoritesAlphabetic = store.getBool(alphabeticKey(userId, true)).value_or(false);
    return p;
}

void saveOrder(const QString& userId, bool favorites, const QStringList& ids) {
    PreferencesStore::instance().setStringList(orderKey(userId, favorites), ids);
}

void saveAlphabetic(const QString& userId, bool favorites, bool value) {
    PreferencesStore::instance().setBool(alphabeticKey(userId, favorites), value);
}
}  // namespace playlist_order
