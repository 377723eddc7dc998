// The home page's yearly listening summary (the unread counts of its social
// badges are the social world's, routes_social_messaging.cpp).
#include "standin_catalogue.h"
#include "standin_route_helpers.h"
#include "standin_routes.h"
#include "standin_server.h"
#include "standin_social_world.h"

#include <QDate>

using namespace standin;

namespace {
// A song of the catalogue as the yearly summary lists it.
Json summarySong(const Json& song, int plays) {
    // Only the first artist is named. The text stays empty when "artistas" is missing, is not an
    // array or has no entries.
    std::string artist;
    if (auto it = song.find("artistas"); it != song.end() && it->is_array() && !it->empty())
        artist = (*it)[0].value("nombre", std::string());
    return Json{{"id", song.value("id", Json())},
                {"titulo", song.value("titulo", std::string())},
                {"artista", artist},
                {"reproducciones", plays},
                {"portada_url", song.value("portada_url", std::string())}};
}

// Play counts are worked out from list positions, not from recorded plays, so the same catalogue
// gives the same figures. The year only reaches "anio" and the first listen's date, and the user
// only the name.
Json yearlySummary(const StandinCatalogue& c, int year, const QString& userId) {
    const QList<Json> top = c.mostPlayedSongs(12);
    Json songs = Json::array(), months = Json::array(), discoveries = Json::array(), favourites = Json::array();
    // Falls by 7 per place: 96, 89, 82 and so on, down to 19 for the twelfth song. Asking for more
    // than 14 songs would take the count below zero.
    for (int i = 0; i < top.size(); ++i) songs.push_back(summarySong(top[i], 96 - 7 * i));
    // Three months of three songs each, in the order a listener met them.
    const int monthOrder[] = {3, 7, 11};
    // Month m takes songs 3m to 3m + 2 of the top list, so month 7 gets indexes 3, 4 and 5 with
    // 30, 26 and 22 plays. The size check lets a short list end early: with 7 songs, month 11 gets
    // just index 6.
    for (int m = 0; m < 3; ++m)
        for (int k = 0; k < 3 && m * 3 + k < top.size(); ++k) {
            Json e = summarySong(top[m * 3 + k], 30 - 4 * k);
            e["mes"] = monthOrder[m];
            months.push_back(e);
        }
    // Read from the end of the top list, so 12 songs give indexes 11, 10, 9 and 8. The size check
    // keeps the index from going negative.
    for (int i = 0; i < top.size() && i < 4; ++i) discoveries.push_back(summarySong(top[top.size() - 1 - i], 0));
    // Takes every second song, so the list differs from the plain top five: 12 songs give indexes
    // 0, 2, 4, 6 and 8. The remainder wraps a shorter list back into range, as 5 songs give 0, 2,
    // 4, 1 and 3.
    for (int i = 0; i < top.size() && i < 5; ++i) favourites.push_back(summarySong(top[i * 2 % top.size()], 0));
    Json artists = Json::array();
    const QList<Json> all = c.artists();
    // Artists keep the order of the catalogue's list, and the counts follow that order from 240
    // down to 69 for the tenth.
    for (int i = 0; i < all.size() && i < 10; ++i)
        artists.push_back(Json{{"nombre", all[i].value("nombre", std::string())},
                               {"reproducciones", 240 - 19 * i},
                               {"imagen_url", all[i].value("imagen_url", std::string())}});
    Json albums = Json::array();
    const QList<Json> allAlbums = c.albums();
    for (int i = 0; i < allAlbums.size() && i < 6; ++i) {
        std::string artist;
        // An album holds its artist as a single object, where a song holds an array, so
        // summarySong's lookup would not fit here.
        if (auto it = allAlbums[i].find("artista"); it != allAlbums[i].end() && it->is_object())
            artist = it->value("nombre", std::string());
        albums.push_back(Json{{"titulo", allAlbums[i].value("titulo", std::string())}, {"artista", artist},
                              {"reproducciones", 120 - 13 * i}});
    }
    Json genres = Json::array();
    const QList<Json> allGenres = c.genres();
    for (int i = 0; i < allGenres.size() && i < 6; ++i)
        genres.push_back(Json{{"nombre", allGenres[i].value("nombre", std::string())}, {"reproducciones", 300 - 41 * i}});
    Json activity = Json::array();
    // Month 7 is set apart as the peak with 180. The rest climb by 9 a month, from 49 in January
    // to 148 in December, and stay below it.
    for (int m = 1; m <= 12; ++m) activity.push_back(Json{{"mes", m}, {"reproducciones", m == 7 ? 180 : 40 + 9 * m}});
    // An empty top list has no last element to read, so the entry is then an empty object, and the
    // next line adds no date to it.
    Json first = top.isEmpty() ? Json::object() : summarySong(top.last(), 0);
    if (!top.isEmpty()) first["creado_en"] = std::to_string(year) + "-01-03 09:41:00";
    // An id that is not a number converts to 0. When no user is found, "usuario" is an empty
    // string and the rest of the summary is still built.
    const std::optional<Json> user = c.userById(userId.toLongLong());
    // The totals here are constants, not sums of the lists above, so changing a list's formula
    // leaves them as they are.
    return Json{{"anio", year},
                {"usuario", user ? user->value("username", std::string()) : std::string()},
                {"minutos", 1284},
                {"reproducciones", 530},
                {"cancionesDistintas", 97},
                {"artistas", artists},
                {"canciones", songs},
                {"albumes", albums},
                {"generos", genres},
                {"descubrimientos", discoveries},
                {"favoritos", favourites},
                {"actividadMensual", activity},
                {"cancionesPorMes", months},
                {"busquedasFrecuentes", Json::array({Json{{"termino", "lluvia"}, {"busquedas", 14}},
                                                     Json{{"termino", "Lucía Berrocal"}, {"busquedas", 9}},
                                                     Json{{"termino", "para correr"}, {"busquedas", 6}}})},
                {"primeraEscucha", first},
                {"horaFavorita", Json{{"hora", 21}}},
                {"diaFavorito", Json{{"dia", 6}}}};
}
}  // namespace

// The handler keeps references to the server and its catalogue, so both must live as long as the
// route can be called.
void registerHomeRoutes(StandinServer& server) {
    StandinCatalogue& c = server.catalogue();
    // This year's summary, with every key the review reads, so each of its
    // pages shows (version 1, already seen; tests replace the route to
    // answer a new one). The year before carries its own top artist and song
    // for the comparison.
    server.on("GET", QStringLiteral("/api/v3/usuario/resumen-anual"), [&server, &c](StandinRequest& r) {
        QString userId;
        // Must come before userId is used, since this call fills it in. When it returns a reply,
        // that reply is the answer and no summary is built.
        if (auto refused = social::refuse(server, r, &userId)) return *refused;
        const int year = QDate::currentDate().year();
        const int shown = intQuery(r, QStringLiteral("anio"), year);
        // Both summaries follow the requested year, while "aniosDisponibles" follows today's date:
        // in 2025, asking for 2024 gives summaries for 2024 and 2023 but still lists 2025 and
        // 2024.
        return ok(Json{{"success", true},
                       {"disponible", true},
                       {"resumen", yearlySummary(c, shown, userId)},
                       {"resumenAnterior", Json{{"anio", shown - 1},
                                                {"minutos", 960},
                                                {"reproducciones", 410},
                                                {"cancionesDistintas", 88},
                                                {"artistas", Json::array({Json{{"nombre", "Mateo Llanos"}}})},
                                                {"canciones", Json::array({Json{{"titulo", "Noches de Faro"}}})}}},
                       {"aniosDisponibles", Json::array({year, year - 1})},
                       {"version", 1},
                       {"nuevo", false}});
    });
}
