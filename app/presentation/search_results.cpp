/*
 * Builds the lists and texts of the search results from loosely shaped JSON whose fields go by
 * several names. The merging functions feed server entries first and song-derived entries second
 * into a local Entries collection, so the server's spelling and values win and the songs only add
 * to them or fill gaps. The collection is then sorted by name and returned as a JSON array. The
 * songs tab works apart from this: a map from song position to header text drives both the entry
 * count and the lookup by list position, so both must get the same map. The remaining functions
 * read single fields of an item with fallbacks.
 */
#include "presentation/search_results.h"
#include "utils/count_text.h"
#include "servicios/vexa_json_helpers.h"

#include <QSet>

#include <algorithm>

namespace search_results {
namespace {

// The order of `keys` is the priority: the first one with a value wins. The result points into
// `map`, so it must not outlive it.
const Json* firstPresent(const Json& map, std::initializer_list<const char*> keys) {
    if (!map.is_object()) return nullptr;
    for (const char* k : keys)
        if (const Json* v = json::present(map, k)) return v;
    return nullptr;
}

// Yields a null Json when no key has a value, which fillMissing later treats as a gap still open.
Json coverOf(const Json& map, std::initializer_list<const char*> keys) {
    const Json* v = firstPresent(map, keys);
    return v ? vexa_json::mediaAddress(*v) : Json();
}

Json nullableAt(const Json& map, const char* key) {
    const Json* v = map.is_object() ? json::present(map, key) : nullptr;
    return v ? *v : Json();
}

// A "canciones" that holds something other than a list, such as a plain count, gives an empty
// array, so callers can loop without checking.
Json songsOf(const Json& map) {
    const Json* v = map.is_object() ? json::present(map, "canciones") : nullptr;
    return v && v->is_array() ? *v : Json::array();
}

QString nameKey(const Json& entry) {
    const Json* v = json::present(entry, "nombre");
    return v ? json::text(*v).toLower() : QString();
}

// Compares lower-cased text by character code, not by locale: "Ángel" comes after "Zoe". The list
// is taken by value so that its elements can be moved out.
Json sortedByName(QList<Json> entries) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Json& a, const Json& b) { return nameKey(a) < nameKey(b); });
    Json out = Json::array();
    for (Json& e : entries) out.push_back(std::move(e));
    return out;
}

// An ordered set of entries keyed by lower-cased name.
struct Entries {
    QList<Json> list;
    // Maps a key to its position in `list`. Positions stay right because entries are only
    // appended; removing or reordering one here would break the lookup.
    QHash<QString, int> index;
    // The pointer leads into `list` and may dangle after the next add, so use it at once.
    Json* find(const QString& key) {
        auto it = index.constFind(key);
        return it == index.constEnd() ? nullptr : &list[*it];
    }
    // Call only after find has returned null: a second add of a key would leave two entries in the
    // list, with only the later one reachable.
    Json& add(const QString& key, Json entry) {
        index.insert(key, int(list.size()));
        list.append(std::move(entry));
        return list.last();
    }
};

QString songIdOf(const Json& map) {
    const Json* id = map.is_object() ? firstPresent(map, {"id", "key"}) : nullptr;
    return id ? json::text(*id).trimmed() : QString();
}

// The server's album or artist often lists the same songs that the song
// results bring again; a song already in the entry (same id) is not added a
// second time, so the count and the sheet hold each song once.
void appendSongs(Json& entry, const Json& songs) {
    Json merged = entry.contains("canciones") && entry["canciones"].is_array() ? entry["canciones"] : Json::array();
    QSet<QString> ids;
    for (const Json& s : merged)
        if (const QString id = songIdOf(s); !id.isEmpty()) ids.insert(id);
    for (const Json& s : songs) {
        const QString id = songIdOf(s);
        // A song without an id can't be compared, so it is appended every time.
        if (!id.isEmpty() && ids.contains(id)) continue;
        if (!id.isEmpty()) ids.insert(id);
        merged.push_back(s);
    }
    entry["canciones"] = std::move(merged);
}

// Missing and null both count as a gap, while an empty text counts as a value and stays. A null
// `value` is never written.
void fillMissing(Json& entry, const char* key, const Json& value) {
    if ((!entry.contains(key) || entry[key].is_null()) && !value.is_null()) entry[key] = value;
}

constexpr std::initializer_list<const char*> kAlbumCovers = {"thumb", "cover", "cover_url", "portada_url"};
constexpr std::initializer_list<const char*> kArtistCovers = {"thumb", "cover", "cover_url", "imagen_url", "image"};

// The first entry of a name fixes its spelling and covers; later ones add their songs and fill
// only covers that are still null. Entries without a name are dropped.
void putAlbum(Entries& entries, const Json& map) {
    const Json* nameValue = firstPresent(map, {"nombre", "title", "titulo", "album", "album_titulo"});
    const QString name = nameValue ? json::text(*nameValue).trimmed() : QString();
    if (name.isEmpty()) return;
    const QString key = name.toLower();
    const Json songs = songsOf(map);
    if (Json* e = entries.find(key)) {
        appendSongs(*e, songs);
        fillMissing(*e, "thumb", coverOf(map, kAlbumCovers));
        fillMissing(*e, "thumbOffline", nullableAt(map, "thumbOffline"));
        return;
    }
    Json e = Json::object();
    e["nombre"] = toStd(name);
    e["thumb"] = coverOf(map, kAlbumCovers);
    e["thumbOffline"] = nullableAt(map, "thumbOffline");
    e["canciones"] = songs;
    entries.add(key, std::move(e));
}

// "canciones" may itself be the number: {"canciones": 12} has no song list but gives a count of
// 12. The number of embedded songs is the last resort.
Json artistCountOf(const Json& map, int songCount) {
    if (const Json* v = firstPresent(map, {"canciones_count", "total_canciones"})) return *v;
    const Json* c = map.is_object() ? json::present(map, "canciones") : nullptr;
    if (c && c->is_number_integer()) return *c;
    return songCount;
}

// Works like putAlbum but also keeps a song count.
void putArtist(Entries& entries, const Json& map) {
    const Json* nameValue = firstPresent(map, {"nombre", "name", "artist"});
    const QString name = nameValue ? json::text(*nameValue).trimmed() : QString();
    if (name.isEmpty()) return;
    const QString key = name.toLower();
    const Json songs = songsOf(map);
    if (Json* e = entries.find(key)) {
        appendSongs(*e, songs);
        fillMissing(*e, "thumb", coverOf(map, kArtistCovers));
        fillMissing(*e, "thumbOffline", nullableAt(map, "thumbOffline"));
        const Json* count = json::present(*e, "canciones_count");
        // A count other than zero stays even when songs are added: 40 remains 40 after three
        // derived songs. A missing or zero count is replaced by the one given in `map`, else by
        // the size of the merged list, which is why appendSongs has to run first.
        if (!count || (count->is_number() && count->get<double>() == 0)) {
            const Json* given = firstPresent(map, {"canciones_count", "total_canciones"});
            (*e)["canciones_count"] = given ? *given : Json((*e)["canciones"].size());
        }
        return;
    }
    Json e = Json::object();
    e["nombre"] = toStd(name);
    e["thumb"] = coverOf(map, kArtistCovers);
    e["thumbOffline"] = nullableAt(map, "thumbOffline");
    e["canciones"] = songs;
    e["canciones_count"] = artistCountOf(map, int(songs.size()));
    entries.add(key, std::move(e));
}

Json optionalText(const std::optional<QString>& v) { return v ? Json(toStd(*v)) : Json(); }

// The entry of a name derived from the song results: made by the first song
// that carries it, with that song's covers.
Json& derivedEntry(Entries& entries, const QString& name, const Song& song) {
    const QString key = name.toLower();
    if (Json* e = entries.find(key)) return *e;
    Json n = Json::object();
    n["nombre"] = toStd(name);
    n["thumb"] = optionalText(song.thumb);
    n["thumbOffline"] = optionalText(song.thumbOffline);
    n["canciones"] = Json::array();
    return entries.add(key, std::move(n));
}

}  // namespace

// Songs titled "Luz" and "luz " share one entry named after whichever comes first. The original
// JSON of the song is stored, not the parsed Song; items that don't parse or have no album are
// skipped.
Json albumsFromSongs(const Json& canciones) {
    Entries entries;
    if (!canciones.is_array()) return Json::array();
    for (const Json& map : canciones) {
        SongPtr song = Song::fromJson(map);
        if (!song) continue;
        const QString name = song->album.value_or(QString()).trimmed();
        if (name.isEmpty()) continue;
        derivedEntry(entries, name, *song)["canciones"].push_back(map);
    }
    return sortedByName(entries.list);
}

Json mergedAlbums(const Json& albumes, const Json& canciones) {
    Entries entries;
    if (albumes.is_array())
        for (const Json& map : albumes) putAlbum(entries, map);
    // Must follow the server's albums, since the first entry of a name sets its spelling and
    // covers.
    for (const Json& map : albumsFromSongs(canciones)) putAlbum(entries, map);
    return sortedByName(entries.list);
}

Json artistsFromSongs(const Json& canciones) {
    Entries entries;
    if (!canciones.is_array()) return Json::array();
    for (const Json& map : canciones) {
        SongPtr song = Song::fromJson(map);
        if (!song) continue;
        QStringList names;
        // The name list and the single artist are combined: names "Ana" and "Leo" with artist
        // "Ana" put the song once under each of the two.
        if (song->artist_es) names = *song->artist_es;
        const QString artist = song->artist.value_or(QString()).trimmed();
        if (!artist.isEmpty()) names << artist;
        names.removeDuplicates();
        for (const QString& raw : names) {
            const QString name = raw.trimmed();
            if (name.isEmpty()) continue;
            derivedEntry(entries, name, *song)["canciones"].push_back(map);
        }
    }
    return sortedByName(entries.list);
}

Json mergedArtists(const Json& artistas, const Json& canciones) {
    Entries entries;
    if (artistas.is_array())
        for (const Json& map : artistas) putArtist(entries, map);
    for (const Json& map : artistsFromSongs(canciones)) putArtist(entries, map);
    return sortedByName(entries.list);
}

// With 10 songs the headers stand at 0, 3 and 8 either way, but the favorites block takes 3 to 7
// when `f` is set and moves the top five to 8. A header after the first appears only if at least
// one song follows it; the one at 0 is there even for no songs.
QMap<int, QString> songHeaders(int n, bool f) {
    QMap<int, QString> h;
    h.insert(0, QStringLiteral("Mejor coincidencia · ") + countText(qMin(n, 3), QStringLiteral("canción"), QStringLiteral("canciones")));
    if (f && n > 3) h.insert(3, QStringLiteral("Elegidas por usuarios · favoritas"));
    const int top = f ? 8 : 3;
    if (n > top) h.insert(top, QStringLiteral("Top 5 más escuchadas"));
    const int others = f ? 13 : 8;
    if (n > others) h.insert(others, QStringLiteral("Otras coincidencias"));
    return h;
}

int songsTabEntryCount(const QMap<int, QString>& headers, int songCount, bool footer) {
    return songCount + int(headers.size()) + (footer ? 1 : 0);
}

// Headers at songs 0 and 3 with 5 songs: position 0 is a header, 1 to 3 are songs 0 to 2, 4 is the
// second header (3 plus the one before it), and 5 is song 3, as two headers precede it. With a
// footer the count is 8 and the footer sits at 7.
SongsTabEntry songsTabEntryAt(const QMap<int, QString>& headers, int songCount, bool footer, int p) {
    int before = 0;  // headers standing before list position p
    for (auto it = headers.constBegin(); it != headers.constEnd(); ++it) {
        const int at = it.key() + before;
        if (at == p) return {SongsTabEntry::Header, -1, it.value()};
        if (at > p) break;
        ++before;
    }
    const int song = p - before;
    if (song >= 0 && song < songCount) return {SongsTabEntry::Song, song, {}};
    if (footer && p == songsTabEntryCount(headers, songCount, footer) - 1) return {SongsTabEntry::Footer, -1, {}};
    return {SongsTabEntry::Footer, -1, {}};
}

int artistTileCount(const Json& entry) {
    const int songs = int(songsOf(entry).size());
    const Json* v = entry.is_object() ? json::present(entry, "canciones_count") : nullptr;
    if (!v) return songs;
    if (v->is_number()) return int(json::toInt(*v).value_or(songs));
    bool ok = false;
    const int n = json::text(*v).trimmed().toInt(&ok);
    // Text has to be a whole number: " 12 " gives 12, while "12 temas" falls back to the number of
    // songs.
    return ok ? n : songs;
}

QString songCountText(int count) {
    return QString::number(count) + (count == 1 ? QStringLiteral(" cancion") : QStringLiteral(" canciones"));
}

QString firstText(const Json& map, std::initializer_list<const char*> keys) {
    const Json* v = firstPresent(map, keys);
    return v ? json::text(*v) : QString();
}

QString itemId(const Json& item) { return firstText(item, {"id", "playlistId", "playlist_id"}); }

Json itemEmbeddedSongs(const Json& item) { return songsOf(item); }

// The first key with a value decides, and a value that is not a list counts as no songs.
Json cardSongs(const Json& item) {
    const Json* v = firstPresent(item, {"canciones", "canciones_items", "tracks"});
    return v && v->is_array() ? *v : Json::array();
}

QString sheetTitle(const Json& item) {
    const QString t = firstText(item, {"nombre", "title", "titulo"});
    // "Lista" stands in only when none of the keys has a value; a title that is present but empty
    // stays empty.
    return t.isEmpty() && !firstPresent(item, {"nombre", "title", "titulo"}) ? QStringLiteral("Lista") : t;
}

int sheetCount(const Json& item, int songCount) {
    const Json* v = item.is_object() ? json::present(item, "canciones_count") : nullptr;
    if (!v) return songCount;
    return int(json::toInt(*v).value_or(songCount));
}

bool isLosslessSong(const Song& song) {
    if (song.isLossless) return true;
    static const QStringList kLossless = {QStringLiteral("flac"), QStringLiteral("alac"), QStringLiteral("wav"),
                                          QStringLiteral("aiff"), QStringLiteral("aif")};
    // The format must match a listed name in full, ignoring case; a missing format becomes empty
    // text and matches none.
    return kLossless.contains(song.audioFormat.value_or(QString()).toLower());
}

QStringList clickableArtistNames(const Song& song) {
    // A list that is set wins even when empty; the single artist is used only when there is no
    // list.
    if (song.artist_es) return *song.artist_es;
    const QString a = song.artist.value_or(QString());
    return a.isEmpty() ? QStringList() : QStringList{a};
}

}  // namespace search_results
