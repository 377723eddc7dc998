// Shared links: what a public share token points at, read without a session.
// The answer's `enlace` has the shape of a share made with POST /compartir:
// `tipo`, `contenido`, `remitente`, `mensaje`, `url`.
#include "standin_catalogue.h"
#include "standin_route_helpers.h"
#include "standin_routes.h"
#include "standin_server.h"

using namespace standin;

namespace {
std::string firstArtist(const Json& song) {
    const Json& artists = song.contains("artistas") ? song["artistas"] : Json();
    return artists.is_array() && !artists.empty() ? artists[0].value("nombre", std::string()) : std::string();
}

Json enlaceOf(StandinServer& server, const QString& token, const char* kind, Json content, Json message) {
    return Json{{"token", token.toStdString()},
                {"tipo", kind},
                {"contenido", std::move(content)},
                {"remitente", Json{{"nombre", "Marta Ruiz"}}},
                {"mensaje", std::move(message)},
                {"url", server.baseUrl().toStdString() + "/s/" + token.toStdString()}};
}
}  // namespace

// Known tokens: "cancionDemo-1" shares song 1, "listaDemo_2" playlist 2,
// "resumenDemo" a yearly review of 2025, "otroDemo" something of a kind the
// app does not know; "caducado" has expired (410); any other token is
// unknown (404).
StandinReply demoShareData(StandinServer& server, StandinRequest& r) {
    {
        const QString token = r.params.value(QStringLiteral("token"));
        const std::string base = server.baseUrl().toStdString();
        if (token == QLatin1String("caducado"))
            return StandinReply::json(Json{{"success", false}, {"error", "Este enlace ya caducó"}}, 410);
        if (token == QLatin1String("cancionDemo-1")) {
            const std::optional<Json> song = server.catalogue().song(1);
            if (!song) return StandinReply::notFound();
            Json content = {{"id", 1},
                            {"titulo", song->value("titulo", std::string())},
                            {"artista", firstArtist(*song)},
                            {"portada_url", base + song->value("portada_url", std::string())},
                            {"duration", song->value("duracion", 0)}};
            return ok(Json{{"enlace", enlaceOf(server, token, "cancion", std::move(content),
                                               "Escúchala, te va a encantar")}});
        }
        if (token == QLatin1String("listaDemo_2")) {
            const std::optional<Json> p = server.catalogue().playlist(2);
            if (!p) return StandinReply::notFound();
            QList<qint64> ids;
            for (const Json& v : p->value("canciones", Json::array()))
                if (const auto n = intOf(v)) ids << *n;
            Json content = {{"id", 2},
                            {"titulo", p->value("nombre", std::string())},
                            {"artista", "Playlist de Marta"},
                            {"portada_url", base + "/media/covers/2.jpg"},
                            {"canciones", songsJson(server.catalogue(), ids)}};
            return ok(Json{{"enlace", enlaceOf(server, token, "playlist", std::move(content), Json())}});
        }
        if (token == QLatin1String("resumenDemo")) {
            Json content = {{"anio", 2025},
                            {"minutos", 12840},
                            {"cancionesDistintas", 311},
                            {"reproducciones", 4127},
                            {"canciones", Json::array({Json{{"id", 3}, {"portada_url", base + "/media/covers/3.jpg"}}})}};
            return ok(Json{{"enlace", enlaceOf(server, token, "resumen_anual", std::move(content), "Mira mi año")}});
        }
        if (token == QLatin1String("otroDemo")) {
            Json content = {{"titulo", "Concierto de verano"}, {"artista", "Plaza Mayor"},
                            {"portada_url", base + "/media/covers/4.jpg"}};
            return ok(Json{{"enlace", enlaceOf(server, token, "evento", std::move(content), Json())}});
        }
        return StandinReply::json(Json{{"success", false}, {"error", "Enlace no encontrado"}}, 404);
    }
}

// Shares made with POST /compartir are answered by the social world, which
// falls back to these.
void registerShareRoutes(StandinServer& server) {
    server.on("GET", QStringLiteral("/api/v3/compartir/{token}/datos"),
              [&server](StandinRequest& r) { return demoShareData(server, r); });
}
