// Shared links: what a public share token points at, read without a session.
#include "standin_catalogue.h"
#include "standin_route_helpers.h"
#include "standin_routes.h"
#include "standin_server.h"

using namespace standin;

// Known tokens: "cancionDemo-1" shares song 1, "listaDemo_2" playlist 2,
// "caducado" has expired (410); any other token is unknown (404).
void registerShareRoutes(StandinServer& server) {
    server.on("GET", QStringLiteral("/api/v3/compartir/{token}/datos"), [&server](StandinRequest& r) {
        const QString token = r.params.value(QStringLiteral("token"));
        if (token == QLatin1String("caducado"))
            return StandinReply::json(Json{{"success", false}, {"error", "Este enlace ya caducó"}}, 410);
        if (token == QLatin1String("cancionDemo-1")) {
            const std::optional<Json> song = server.catalogue().song(1);
            if (!song) return StandinReply::notFound();
            const Json& artists = (*song)["artistas"];
            const std::string artist =
                artists.is_array() && !artists.empty() ? artists[0].value("nombre", std::string()) : std::string();
            Json enlace = {{"token", token.toStdString()},
                           {"tipo", "cancion"},
                           {"referenciaId", 1},
                           {"titulo", (*song).value("titulo", std::string())},
                           {"artista", artist},
                           {"portada", server.baseUrl().toStdString() + (*song).value("portada_url", std::string())},
                           {"compartidoPor", "marta_r"},
                           {"cancion", *song}};
            return ok(Json{{"enlace", enlace}});
        }
        if (token == QLatin1String("listaDemo_2")) {
            Json enlace = {{"token", token.toStdString()},   {"tipo", "playlist"},
                           {"referenciaId", 2},              {"titulo", "Carretera"},
                           {"artista", "Lista de marta_r"},  {"portada", server.baseUrl().toStdString() + "/media/covers/2.jpg"},
                           {"compartidoPor", "marta_r"}};
            return ok(Json{{"enlace", enlace}});
        }
        return StandinReply::json(Json{{"success", false}, {"error", "Enlace no encontrado"}}, 404);
    });
}
