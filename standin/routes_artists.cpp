// Artist endpoints: the detail page by name, the song pages (up to 1000 a
// page), the top ten, the most listened artists and the plain artist list;
// the other versions of a song. A generated artist (standin_artists.h)
// answers the same routes.
#include "standin_artists.h"
#include "standin_catalogue.h"
#include "standin_route_helpers.h"
#include "standin_routes.h"
#include "standin_server.h"

#include <QHash>
#include <algorithm>

using namespace standin;

namespace {
// Answers the artist routes from the catalogue and, beside it, from a table of made-up artists
// whose songs are computed from an index when asked for. setStandinGeneratedArtist fills that
// table, the route handlers and standinGeneratedSongsMatching read it, and a server reset drops
// that server's part. The table is one static map keyed by the server's address, so servers do not
// see one another's artists. The handlers hold references to the server and its catalogue, so both
// must outlive the routes.
struct Generated {
    qint64 id = 0;
    QString name;
    int songs = 0;
    qint64 firstSongId = 0;
};
// The map is built on the first call and lasts until the process ends. Readers use value(), which
// gives an empty list for a server without an entry; operator[] would add one, so it is left to
// the setter.
QHash<const StandinServer*, QList<Generated>>& generatedArtists() {
    static QHash<const StandinServer*, QList<Generated>> g;
    return g;
}
std::optional<Generated> generatedFor(const StandinServer& server, qint64 id) {
    for (const Generated& a : generatedArtists().value(&server))
        if (a.id == id) return a;
    return std::nullopt;
}

constexpr qint64 kGeneratedSongIdBase = 1'000'000;

Json generatedSong(const Generated& a, int index) {
    const qint64 id = a.firstSongId + index;
    const std::string n = std::to_string(index + 1);
    // The fields depend on nothing but the artist and the index, so a song looks the same on
    // whichever route or page shows it. With firstSongId 1000000, index 30 gives id 1000030, title
    // number 31, album 30 / 12 + 1 = 3, duration 180030, year 2005 and 237570 % 100000 = 37570
    // plays.
    return Json{{"id", id},
                {"titulo", "Canción generada " + n},
                {"artistas", Json::array({Json{{"id", a.id}, {"nombre", a.name.toStdString()}}})},
                {"album", "Álbum " + std::to_string(index / 12 + 1)},
                {"generos", Json::array({Json{{"nombre", "Pop"}}})},
                {"duracion", 180000 + index % 60000},
                {"portada_url", "/media/covers/1.jpg"},
                {"audio_url", "/media/canciones/" + std::to_string(id) + ".mp3"},
                {"anio", 2000 + index % 25},
                {"total_reproducciones", (index * 7919) % 100000},
                {"formato", "mp3"}};
}

// A missing or non-integer count is taken as 0, so such a song can still be sorted and summed.
qint64 playsOf(const Json& song) {
    const auto it = song.find("total_reproducciones");
    return it != song.end() && it->is_number_integer() ? it->get<qint64>() : 0;
}

// The list is taken by value, so the sort leaves the caller's order alone. Songs with equal counts
// keep their order, and fewer than n songs give a shorter list.
QList<Json> topSongs(QList<Json> songs, int n) {
    std::stable_sort(songs.begin(), songs.end(), [](const Json& a, const Json& b) { return playsOf(a) > playsOf(b); });
    return songs.mid(0, n);
}

// Every artist with its play total, most listened first.
QList<Json> artistsWithPlays(const StandinCatalogue& c) {
    QList<Json> out;
    for (Json a : c.artists()) {
        qint64 plays = 0;
        const QList<Json> songs = c.songsByArtist(a["id"].get<qint64>());
        for (const Json& s : songs) plays += playsOf(s);
        a["total_reproducciones"] = plays;
        a["total_canciones"] = songs.size();
        out << a;
    }
    // The loop above has put a total in each entry, which is why the comparison can read it
    // unchecked.
    std::stable_sort(out.begin(), out.end(), [](const Json& a, const Json& b) {
        return a["total_reproducciones"].get<qint64>() > b["total_reproducciones"].get<qint64>();
    });
    return out;
}

// Pages count from 1, so callers raise lower values first. Page 3 with limit 20 starts at item 40,
// and a page past the end is empty.
QList<Json> pageOf(const QList<Json>& all, int page, int limit) {
    return all.mid((page - 1) * limit, limit);
}
}  // namespace

void setStandinGeneratedArtist(StandinServer& server, qint64 artistId, const QString& name, int songCount) {
    QList<Generated>& list = generatedArtists()[&server];
    // An earlier entry with this id goes first, so setting an artist again replaces its name and
    // song count instead of listing it twice.
    list.removeIf([artistId](const Generated& a) { return a.id == artistId; });
    // Each artist's songs get ids of their own, a million apart.
    list.append(Generated{artistId, name, songCount, kGeneratedSongIdBase * (1 + list.size())});
}

// Returns the window of limit songs from offset on, while total gets the number of matches in
// full; a negative limit means no cap, and total may be null. An artist with 50 songs, offset 40
// and limit 20 gives songs 41 to 50 and a total of 50.
Json standinGeneratedSongsMatching(const StandinServer& server, const QString& text, int offset, int limit,
                                   int* total) {
    const QString needle = StandinCatalogue::foldForSearch(text.simplified());
    Json out = Json::array();
    int count = 0;
    // An empty needle is contained in any name, so a blank text has to be stopped here to match
    // nothing.
    if (!needle.isEmpty())
        for (const Generated& a : generatedArtists().value(&server)) {
            // Every song of an artist whose name matches, else none: the
            // titles are all alike.
            if (!StandinCatalogue::foldForSearch(a.name).contains(needle)) continue;
            // The count runs on from one artist to the next and past the window, so a page can
            // span two artists and the total stays complete.
            for (int i = 0; i < a.songs; ++i, ++count)
                if (count >= offset && (limit < 0 || int(out.size()) < limit)) out.push_back(generatedSong(a, i));
        }
    if (total) *total = count;
    return out;
}

void registerArtistRoutes(StandinServer& server) {
    server.onReset([&server] { generatedArtists().remove(&server); });
    StandinCatalogue& c = server.catalogue();

    server.on("GET", QStringLiteral("/api/v3/artistas/detalle"), [&server, &c](StandinRequest& r) {
        const QString wanted = StandinCatalogue::foldForSearch(r.queryValue(QStringLiteral("q")).trimmed());
        // The list comes most listened first, so of two artists with the same folded name the one
        // with more plays is returned.
        for (const Json& a : artistsWithPlays(c)) {
            if (wanted.isEmpty() || StandinCatalogue::foldForSearch(QString::fromStdString(a["nombre"])) != wanted)
                continue;
            const qint64 id = a["id"].get<qint64>();
            Json albums = Json::array();
            for (Json album : c.albumsByArtist(id)) {
                album["canciones"] = toArray(c.songsByAlbum(album["id"].get<qint64>()));
                albums.push_back(album);
            }
            const QList<Json> songs = c.songsByArtist(id);
            return ok(Json{{"artista", a},
                           {"albumes", albums},
                           {"populares", toArray(topSongs(songs, 10))},
                           {"total_canciones", songs.size()},
                           {"total_reproducciones", a["total_reproducciones"]}});
        }
        // Reached when no catalogue artist has the name, so the catalogue wins over a generated
        // artist called the same.
        for (const Generated& g : generatedArtists().value(&server)) {
            if (StandinCatalogue::foldForSearch(g.name) != wanted) continue;
            const Generated* it = &g;
            QList<Json> popular;
            // The ten are taken by index and then ranked. Their counts rise by 7919 from 0, so
            // with ten songs the tenth leads with 71271 plays.
            for (int i = 0; i < std::min(10, it->songs); ++i) popular << generatedSong(*it, i);
            return ok(Json{{"artista", Json{{"id", it->id}, {"nombre", it->name.toStdString()}}},
                           {"albumes", Json::array()},
                           {"populares", toArray(topSongs(popular, 10))},
                           {"total_canciones", it->songs}});
        }
        return StandinReply::json(Json{{"success", false}, {"message", "Artista no encontrado"}}, 404);
    });

    // One page of an artist's songs, optionally filtered by title.
    server.on("GET", QStringLiteral("/api/v3/artistas/{id}/canciones"), [&server, &c](StandinRequest& r) {
        const auto id = intOf(r.params.value(QStringLiteral("id")));
        const int page = qMax(1, intQuery(r, QStringLiteral("pagina"), 1));
        const int limit = qBound(1, intQuery(r, QStringLiteral("limite"), 20), 1000);
        const QString filter = StandinCatalogue::foldForSearch(r.queryValue(QStringLiteral("q")).trimmed());
        // Generated artists are looked up first, so one that shares an id with a catalogue artist
        // hides it here.
        if (const auto g = id ? generatedFor(server, *id) : std::nullopt) {
            Json songs = Json::array();
            const int from = (page - 1) * limit;
            // Builds just the requested page. With 45 songs, page 3 of 20 runs from 40 to 44, and
            // has_more is false since 60 is not below 45.
            for (int i = from; i < std::min(g->songs, from + limit); ++i) songs.push_back(generatedSong(*g, i));
            return ok(Json{{"canciones", songs}, {"total", g->songs}, {"pagina", page}, {"has_more", from + limit < g->songs}});
        }
        if (!id || !c.artist(*id))
            return StandinReply::notFound();
        // Filtering comes before paging, so total and has_more count the matching songs.
        QList<Json> songs;
        for (const Json& s : c.songsByArtist(*id))
            if (filter.isEmpty() ||
                StandinCatalogue::foldForSearch(QString::fromStdString(s.value("titulo", std::string()))).contains(filter))
                songs << s;
        const int from = (page - 1) * limit;
        return ok(Json{{"canciones", toArray(pageOf(songs, page, limit))},
                       {"total", songs.size()},
                       {"pagina", page},
                       {"has_more", from + limit < songs.size()}});
    });

    // A generated artist has no top ten of its own: its page computes one.
    server.on("GET", QStringLiteral("/api/v3/artistas/{id}/top10"), [&server, &c](StandinRequest& r) {
        const auto id = intOf(r.params.value(QStringLiteral("id")));
        if (id && generatedFor(server, *id)) return ok(Json{{"canciones", Json::array()}});
        if (!id || !c.artist(*id))
            return StandinReply::notFound();
        return ok(Json{{"canciones", toArray(topSongs(c.songsByArtist(*id), 10))}});
    });

    // The most listened artists carry their play totals; the plain list does not.
    server.on("GET", QStringLiteral("/api/v3/artistas/mas-escuchados"), [&c](StandinRequest& r) {
        const int limit = qBound(1, intQuery(r, QStringLiteral("limite"), 15), 100);
        const int page = qMax(1, intQuery(r, QStringLiteral("pagina"), 1));
        QList<Json> artists;
        for (Json a : pageOf(artistsWithPlays(c), page, limit)) {
            a["totalReproducciones"] = a["total_reproducciones"];
            artists << a;
        }
        return ok(Json{{"artistas", toArray(artists)}});
    });
    server.on("GET", QStringLiteral("/api/v3/artistas"), [&c](StandinRequest& r) {
        const int limit = qBound(1, intQuery(r, QStringLiteral("limite"), 15), 100);
        const int page = qMax(1, intQuery(r, QStringLiteral("pagina"), 1));
        return ok(Json{{"artistas", toArray(pageOf(c.artists(), page, limit))}});
    });

}
