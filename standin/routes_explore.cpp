// Explore endpoints: recent and trending songs, genre and year blocks, and
// the older all-in-one explore answer.
#include "standin_catalogue.h"
#include "standin_route_helpers.h"
#include "standin_routes.h"
#include "standin_server.h"

#include <algorithm>
#include <functional>
#include <map>

using namespace standin;

namespace {

// Works on the catalogue's list as a local copy, so sorting it leaves the catalogue's own order
// alone. A song without "anio" counts as year 0 and ends up behind the dated ones.
QList<Json> recentSongs(const StandinCatalogue& c, int limit) {
    QList<Json> songs = c.songs();
    // Newest year first, and within a year the higher id first: (2020, id 4), (2018, id 30),
    // (2020, id 9) comes out as ids 9, 4, 30.
    std::stable_sort(songs.begin(), songs.end(), [](const Json& a, const Json& b) {
        const qint64 ya = a.value("anio", 0), yb = b.value("anio", 0);
        if (ya != yb)
            return ya > yb;
        return a.value("id", 0) > b.value("id", 0);
    });
    return songs.mid(0, limit);
}

Json genreBlocks(const StandinCatalogue& c, int limit, int songsPerBlock) {
    Json blocks = Json::array();
    for (const Json& g : c.genres()) {
        // Tested before a block is added, so a limit of 0 or less gives an empty array. The cast
        // keeps the comparison signed; unsigned, a negative limit would turn into a huge one.
        if (static_cast<int>(blocks.size()) >= limit)
            break;
        const QList<Json> songs = c.songsByGenre(QString::fromStdString(g.value("nombre", std::string())));
        // "canciones" is the size of the whole genre, while the list beside it is cut: 40 songs
        // with songsPerBlock 12 give 40 and 12 entries. The cut keeps the first songs in the order
        // songsByGenre returns them.
        blocks.push_back(Json{{"id", g["id"]},
                              {"nombre", g["nombre"]},
                              {"canciones", songs.size()},
                              {"canciones_random", toArray(songs.mid(0, songsPerBlock))}});
    }
    return blocks;
}

Json yearBlocks(const StandinCatalogue& c, int limit, int songsPerBlock) {
    std::map<qint64, QList<Json>, std::greater<qint64>> byYear;  // newest first
    // Songs with a missing or zero year join no block. The others keep catalogue order within
    // their year.
    for (const Json& s : c.songs())
        if (const qint64 y = s.value("anio", 0); y > 0)
            byYear[y] << s;
    Json blocks = Json::array();
    for (const auto& [year, songs] : byYear) {
        // The map runs from new to old, so the limit drops the oldest years: 2021, 2019 and 2015
        // with limit 2 leave 2021 and 2019.
        if (static_cast<int>(blocks.size()) >= limit)
            break;
        // Here "canciones" is the song list itself, not a count as in the genre blocks.
        blocks.push_back(Json{{"year", year},
                              {"nombre", std::to_string(year)},
                              {"canciones", toArray(songs.mid(0, songsPerBlock))}});
    }
    return blocks;
}

}  // namespace

void registerExploreRoutes(StandinServer& server) {
    server.on("GET", QStringLiteral("/api/v3/explorar/recientes"), [&server](StandinRequest& r) {
        return ok(Json{{"recientes", toArray(recentSongs(server.catalogue(), intQuery(r, QStringLiteral("limite"), 20)))}});
    });
    server.on("GET", QStringLiteral("/api/v3/explorar/tendencias"), [&server](StandinRequest& r) {
        return ok(Json{
            {"populares", toArray(server.catalogue().mostPlayedSongs(intQuery(r, QStringLiteral("limite"), 20)))}});
    });
    server.on("GET", QStringLiteral("/api/v3/explorar/generos"), [&server](StandinRequest& r) {
        // With songs per block falling back to 0, a plain request gets each genre's name and count
        // with an empty song list.
        return ok(Json{{"por_genero", genreBlocks(server.catalogue(), intQuery(r, QStringLiteral("limite"), 5),
                                                  intQuery(r, QStringLiteral("limite_canciones"), 0))}});
    });
    server.on("GET", QStringLiteral("/api/v3/explorar/anios"), [&server](StandinRequest& r) {
        return ok(Json{{"por_anio", yearBlocks(server.catalogue(), intQuery(r, QStringLiteral("limite"), 5),
                                               intQuery(r, QStringLiteral("limite_canciones"), 0))}});
    });
    server.on("GET", QStringLiteral("/api/v3/explorar"), [&server](StandinRequest& r) {
        const StandinCatalogue& c = server.catalogue();
        // One value serves both the genre and the year blocks, and it falls back to 12, so here
        // the blocks carry songs by default.
        const int perBlock = intQuery(r, QStringLiteral("limite_canciones_bloque"), 12);
        return ok(Json{
            {"recientes", toArray(recentSongs(c, intQuery(r, QStringLiteral("limite_recientes"), 20)))},
            {"populares", toArray(c.mostPlayedSongs(intQuery(r, QStringLiteral("limite_populares"), 20)))},
            {"por_genero", genreBlocks(c, intQuery(r, QStringLiteral("limite_generos"), 5), perBlock)},
            {"por_anio", yearBlocks(c, intQuery(r, QStringLiteral("limite_anios"), 5), perBlock)}});
    });
}
