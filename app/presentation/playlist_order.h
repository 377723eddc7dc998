#pragma once
// The order of the playlists section's own and favourite tabs: a manual
// order the user arranged (saved ids) or A-Z, both stored per user.
#include "platform/json.h"

#include <QString>
#include <QStringList>

namespace playlist_order {
// A map's `id` as text, "" when missing or for anything but a map.
QString playlistId(const Json& playlist);
// A map's `nombre`, else `titulo`, else "Playlist"; "" for anything else.
QString playlistTitle(const Json& playlist);

// A new list in the order shown. A-Z: by lower-cased title, compared code
// by code (accented letters after z). Manual: by the saved position of each
// id (a repeated id takes its later position); unknown ids and playlists
// without one follow in the order given.
Json apply(const Json& playlists, const QStringList& order, bool alphabetic);

// The ids to save for a list as shown (empty ids left out).
QStringList idsOf(const Json& playlists);
// A copy of `playlists` with the entry at `from` moved to `to`, where `to`
// counts the moved entry itself (as a drop reports it).
Json moved(const Json& playlists, int from, int to);

// The four preferences of a user.
QString orderKey(const QString& userId, bool favorites);
QString alphabeticKey(const QString& userId, bool favorites);

struct Prefs {
    QStringList own, favorites;
    bool ownAlphabetic = false, favoritesAlphabetic = false;
    static Prefs load(const QString& userId);
};
void saveOrder(const QString& userId, bool favorites, const QStringList& ids);
void saveAlphabetic(const QString& userId, bool favorites, bool value);
}  // namespace playlist_order
