// Playlist collaboration (who may add songs, the invited users), the user
// search the collaboration sheet uses, and the play count of an opened
// playlist.
#include "standin_catalogue.h"
#include "standin_route_helpers.h"
#include "standin_routes.h"
#include "standin_server.h"

#include <QHash>
#include <memory>

using namespace standin;

namespace {
// Keeps the collaboration mode and invited names of playlists and searches users by name. The PUT
// handler saves both in a table and copies the mode to the catalogue's playlist; the GET handler
// prefers the table and falls back on the playlist's field. The table is held by shared pointer in
// those two handlers and the reset hook, so it lives on after registration ends. The handlers
// check the request's user before they look anything up.
struct Collaboration {
    QString modo;
    QStringList usuarios;
};

// Gives the owner as text, so it can be compared with the request's user id; a playlist without a
// whole-number owner gives an empty text.
QString ownerOf(const Json& playlist) {
    auto it = playlist.find("usuario_id");
    return it != playlist.end() && it->is_number_integer() ? QString::number(it->get<qint64>()) : QString();
}
}  // namespace

void registerCollaborationRoutes(StandinServer& server) {
    auto state = std::make_shared<QHash<qint64, Collaboration>>();
    server.onReset([state] { state->clear(); });
    StandinCatalogue& c = server.catalogue();

    server.on("GET", QStringLiteral("/api/v3/playlists/{id}/colaboracion"), [&server, &c, state](StandinRequest& r) {
        const QString userId = requestUserId(r);
        if (!server.isAuthorizedFor(r, userId)) return StandinServer::unauthorized();
        const auto id = intOf(r.params.value(QStringLiteral("id")));
        const auto p = id ? c.playlist(*id) : std::nullopt;
        if (!p) return StandinReply::notFound();
        const QString mode = QString::fromStdString(p->value("colaboracion_modo", std::string("ninguna")));
        // Until a mode has been saved since the last reset, the playlist's own mode is shown, with
        // no invited users.
        const Collaboration saved = state->value(*id, Collaboration{mode, {}});
        Json people = Json::array();
        for (const QString& name : saved.usuarios) {
            // Names are looked up on each read, and one without an account is still listed, just
            // without a userId.
            if (const auto u = c.userByUsername(name))
                people.push_back(Json{{"username", name.toStdString()}, {"userId", u->value("id", Json())}});
            else
                people.push_back(Json{{"username", name.toStdString()}});
        }
        return ok(Json{{"modo", saved.modo.toStdString()}, {"colaboradores", people}});
    });

    server.on("PUT", QStringLiteral("/api/v3/playlists/{id}/colaboracion"), [&server, &c, state](StandinRequest& r) {
        const QString userId = requestUserId(r);
        if (!server.isAuthorizedFor(r, userId)) return StandinServer::unauthorized();
        const auto id = intOf(r.params.value(QStringLiteral("id")));
        auto p = id ? c.playlist(*id) : std::nullopt;
        if (!p) return StandinReply::notFound();
        if (ownerOf(*p) != userId) return StandinServer::unauthorized();
        // A body that does not parse becomes an empty object, which then fails the mode check
        // below.
        const Json body = r.json().value_or(Json::object());
        const QString modo = QString::fromStdString(body.value("modo", std::string()));
        if (modo != QLatin1String("ninguna") && modo != QLatin1String("publica") && modo != QLatin1String("invitacion"))
            return badRequest(QStringLiteral("Modo de colaboración no válido"));
        // The saved entry replaces the old one whole, so a request without usuarios clears the
        // invited names.
        Collaboration saved{modo, {}};
        for (const Json& u : body.value("usuarios", Json::array()))
            if (u.is_string()) saved.usuarios << QString::fromStdString(u.get<std::string>());
        state->insert(*id, saved);
        (*p)["colaborativa"] = modo != QLatin1String("ninguna");
        (*p)["colaboracion_modo"] = modo.toStdString();
        // p is a copy, so dropping the songs here just keeps them out of the update.
        p->erase("canciones");
        c.updatePlaylist(*id, *p);
        return ok();
    });

    server.on("GET", QStringLiteral("/api/v3/mensajeria/usuarios"), [&server, &c](StandinRequest& r) {
        const QString userId = requestUserId(r);
        if (!server.isAuthorizedFor(r, userId)) return StandinServer::unauthorized();
        const QString q = r.queryValue(QStringLiteral("q")).trimmed().toLower();
        Json found = Json::array();
        for (const Json& u : c.users()) {
            const QString name = QString::fromStdString(u.value("username", std::string()));
            const QString full = QString::fromStdString(u.value("nombre", std::string()));
            // A blank query is contained in any name, so it is stopped here and finds nobody.
            if (q.isEmpty() || !(name.toLower().contains(q) || full.toLower().contains(q))) continue;
            found.push_back(Json{{"username", u.value("username", "")}, {"userId", u.value("id", Json())},
                                 {"nombre", u.value("nombre", "")}});
        }
        return ok(Json{{"usuarios", found}});
    });
}
