// The home page's social data: the yearly listening summary and the unread
// counts of the social badges.
#include "standin_catalogue.h"
#include "standin_route_helpers.h"
#include "standin_routes.h"
#include "standin_server.h"
#include "standin_social_world.h"

#include <QDate>

using namespace standin;

void registerHomeRoutes(StandinServer& server) {
    StandinCatalogue& c = server.catalogue();
    // This year's summary: the catalogue's top songs, version 1, already
    // seen (tests replace the route to answer a new one).
    server.on("GET", QStringLiteral("/api/v3/usuario/resumen-anual"), [&server, &c](StandinRequest& r) {
        QString userId;
        if (auto refused = social::refuse(server, r, &userId)) return *refused;
        const int year = QDate::currentDate().year();
        const Json summary = {{"anio", intQuery(r, QStringLiteral("anio"), year)},
                              {"minutos", 1284},
                              {"canciones", toArray(c.mostPlayedSongs(5))}};
        return ok(Json{{"success", true},
                       {"disponible", true},
                       {"resumen", summary},
                       {"resumenAnterior", Json{{"anio", year - 1}, {"minutos", 960}}},
                       {"aniosDisponibles", Json::array({year, year - 1})},
                       {"version", 1},
                       {"nuevo", false}});
    });
    server.on("GET", QStringLiteral("/api/v3/social/pendientes"), [&server](StandinRequest& r) {
        QString userId;
        if (auto refused = social::refuse(server, r, &userId)) return *refused;
        return ok(Json{{"mensajes", 2}, {"actividad", 1}});
    });
}
