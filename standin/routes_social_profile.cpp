// A user's social profile, as the desktop frame reads it for the avatar.
#include "standin_route_helpers.h"
#include "standin_routes.h"
#include "standin_server.h"

using namespace standin;

// Every user has a profile; its picture is a catalogue cover, so the
// client loads a real image from the stand-in.
void registerSocialProfileRoutes(StandinServer& server) {
    server.on("GET", QStringLiteral("/api/v3/social/perfiles/{id}"), [&server](StandinRequest& r) {
        const QString viewer = requestUserId(r);
        if (!server.isAuthorizedFor(r, viewer))
            return StandinServer::unauthorized();
        const QString id = r.params.value(QStringLiteral("id"));
        Json perfil = {{"userId", id.toStdString()},
                       {"username", "usuario_" + id.toStdString()},
                       {"avatarUrl", server.baseUrl().toStdString() + "/media/covers/3.jpg"}};
        return ok(Json{{"perfil", perfil}});
    });
}
