// Lyrics of a song: "/canciones/{id}/letra". Every seed song has three timed
// lines generated from its title, except the songs whose id is a multiple of
// five, which answer with an empty text and an empty line list (a song
// without lyrics). Unknown songs answer 404.
#include "standin_catalogue.h"
#include "standin_routes.h"
#include "standin_server.h"

void registerLyricsRoutes(StandinServer& server) {
    server.on("GET", QStringLiteral("/api/v3/canciones/{id}/letra"), [&server](StandinRequest& r) {
        bool ok = false;
        const qint64 id = r.params.value(QStringLiteral("id")).toLongLong(&ok);
        const std::optional<Json> song = ok ? server.catalogue().song(id) : std::nullopt;
        if (!song)
            return StandinReply::json(Json{{"success", false}, {"message", "Canción no encontrada"}}, 404);
        if (id % 5 == 0)
            return StandinReply::json(Json{{"cancion_id", id}, {"letra", ""}, {"sincronizada", false}, {"lineas", Json::array()}});
        const std::string title = song->value("titulo", std::string());
        const std::string texts[] = {title, "la la la, " + title, "y se fue la luz"};
        Json lines = Json::array();
        std::string all;
        for (int i = 0; i < 3; ++i) {
            lines.push_back(Json{{"tiempo_ms", 1000 * i}, {"fin_ms", 1000 * i + 900}, {"texto", texts[i]}});
            all += (i ? "\n" : "") + texts[i];
        }
        return StandinReply::json(Json{{"cancion_id", id}, {"letra", all}, {"sincronizada", true}, {"lineas", lines}});
    });
}
