#pragma once
// Readers of the server's playlist maps. Each value has fixed key
// fallbacks: the first present key wins.
#include "platform/json.h"

#include <QList>
#include <QString>
#include <optional>

namespace playlist_map {
// `id`, else `playlistId`, as text; empty when neither is present.
QString idText(const Json& playlist);
// The id as a whole number; nullopt when it is missing or is not one.
std::optional<qint64> idNumber(const Json& playlist);
// `nombre`, else `titulo`, else `title`; "Playlist" when none is present or
// the value is not a map.
QString displayTitle(const Json& playlist);
// `userId` as text; empty when absent.
QString creator(const Json& playlist);
// `colaborativa` whose text is "1", or the boolean true.
bool isCollaborative(const Json& playlist);
// The song list (`canciones`, else `songs`) when it is a non-empty list: its
// length; else the first present of `canciones_count`, `total_canciones`,
// `song_count` (and, with `countKeyFallback`, `canciones`) that gives a
// whole number; 0 otherwise.
int songCount(const Json& playlist, bool countKeyFallback = false);
// The first present of `portada_url`, `cover_url` (`imagen_url` with
// `withImageUrl`), `thumb`, trimmed; empty for none.
QString coverUrl(const Json& playlist, bool withImageUrl = false);
// The ids of `canciones`: a map gives its `id`, a number or a text its own
// value; anything that does not parse as a whole number is dropped.
QList<qint64> songIds(const Json& playlist);
// The lists the add-to-playlist dialog offers: the own playlists, then the
// community's collaborative ones not created by the user, one entry per id
// (a later map replaces an earlier one in its place; maps without an id are
// dropped), sorted by the lower-cased display title.
Json mergeForAdding(const Json& own, const Json& community, const QString& userId);
}  // namespace playlist_map
