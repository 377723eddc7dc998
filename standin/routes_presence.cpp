// Presence: the now-playing record a client puts on the user profile.
#include "standin_route_helpers.h"
#include "standin_routes.h"
#include "standin_server.h"

using namespace standin;

void registerPresenceRoutes(StandinServer& server) {
    server.on("PUT", QStringLiteral("/api/v3/usuario/perfil"), [&server](StandinRequest& r) {
        if (!r.json() || !r.json()->is_object())
            return badRequest(QStringLiteral("Cuerpo inválido"));
        if (!server.isAuthorizedFor(r, requestUserId(r)))
            return StandinServer::unauthorized();
        return ok();
    });
}
