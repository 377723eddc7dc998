// Library endpoints: other versions of a song (reports are the events family's).
//
// Every catalogue song but the last has three versions: itself, a live take
// and a remaster (ids 5000 + 10 x id + 1 and + 2, playing the song's audio).
// The last catalogue song has no other version.
#include "standin_catalogue.h"
#include "standin_route_helpers.h"
#include "standin_routes.h"
#include "standin_server.h"

#include <memory>

using namespace standin;

namespace {
Json version(Json song, qint64 id, const char* suffix, const char* album, int year) {
    song["id"] = id;
    song["titulo"] = song.value("titulo", std::string()) + suffix;
    song["album"] = album;
    song["anio"] = year;
    return song;
}

}  // namespace

void registerLibraryRoutes(StandinServer& server) {
    StandinCatalogue& c = server.catalogue();
    server.on("GET", QStringLiteral("/api/v3/canciones/{id}/alternativas"), [&c](StandinRequest& r) {
        const auto id = intOf(r.params.value(QStringLiteral("id")));
        const auto song = id ? c.song(*id) : std::nullopt;
        if (!song)
            return StandinReply::notFound();
        const QList<Json> all = c.songs();
        Json list = Json::array();
        if (!all.isEmpty() && all.last().value("id", qint64(0)) != *id) {
            list.push_back(*song);
            list.push_back(version(*song, 5000 + *id * 10 + 1, " (En vivo)", "Live", 2019));
            list.push_back(version(*song, 5000 + *id * 10 + 2, " (Remasterizada)", "Remaster", 2023));
        }
        const int limit = intQuery(r, QStringLiteral("limite"), 40);
        while (int(list.size()) > std::max(0, limit))
            list.erase(list.size() - 1);
        return ok(Json{{"alternativas", list}});
    });
}
