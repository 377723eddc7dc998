#pragma once
#include "platform/json.h"
#include "widgets/song.h"

#include <QMap>
#include <QString>
#include <optional>

// What the result tabs of the search page show, computed from the page's
// state at every repaint: the artist and album lists merged from the
// server's results and the song results, the songs tab's headers by
// position, and the fields of an album or playlist item. Pure functions.
namespace search_results {

// Albums derived from the song results: one entry per trimmed album name
// (lower-cased key), sorted by name.
Json albumsFromSongs(const Json& canciones);
// The server's albums, then the derived ones, merged by lower-cased name.
Json mergedAlbums(const Json& albumes, const Json& canciones);
// Artists derived from the song results (every name of a song).
Json artistsFromSongs(const Json& canciones);
// The server's artists, then the derived ones, merged by lower-cased name.
Json mergedArtists(const Json& artistas, const Json& canciones);

// The headers of the songs tab keyed by the song position they stand before.
QMap<int, QString> songHeaders(int songCount, bool hasFavorites);

// One entry of the songs tab's list.
struct SongsTabEntry {
    enum Kind { Header, Song, Footer } kind = Song;
    int songIndex = -1;  // Song
    QString header;      // Header
};
// The entry at list position `p` (headers interleaved, footer last).
SongsTabEntry songsTabEntryAt(const QMap<int, QString>& headers, int songCount, bool footer, int p);
int songsTabEntryCount(const QMap<int, QString>& headers, int songCount, bool footer);

// The song count of an artist tile: "canciones_count", else the number of
// songs; numbers truncated, text parsed, anything else the number of songs.
int artistTileCount(const Json& entry);
// " cancion" for one, else " canciones", after the count.
QString songCountText(int count);
// The first non-null of `keys` in text form, else empty.
QString firstText(const Json& map, std::initializer_list<const char*> keys);

// Album or playlist items.
QString itemId(const Json& item);
// The embedded songs ("canciones"), missing or not a list as empty.
Json itemEmbeddedSongs(const Json& item);
// The songs a grid card counts: "canciones", "canciones_items" or "tracks".
Json cardSongs(const Json& item);
QString sheetTitle(const Json& item);
int sheetCount(const Json& item, int songCount);

// A song is lossless when it says so or its format is a lossless one.
bool isLosslessSong(const Song& song);
// The names a song's artist line offers (empty: "Artista desconocido").
QStringList clickableArtistNames(const Song& song);

}  // namespace search_results
