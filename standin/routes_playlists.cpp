// Playlist endpoints: community, own and favourite playlists, detail,
// creation and edits, songs, order, cover upload, reactions, plays, the
// user's favourite songs and the import audits of outside playlists.
#include "standin_catalogue.h"
#include "standin_route_helpers.h"
#include "standin_routes.h"
#include "standin_server.h"
#include "standin_taste_catalogue.h"

#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <memory>

using namespace standin;

namespace {

// What these routes remember besides the catalogue. The handlers share one instance through a
// shared_ptr, and a server reset empties it. Playlists themselves live in the catalogue, so an id
// kept here can outlive its playlist; the handlers look the id up again before they answer with
// it.
struct PlaylistState {
    QHash<QString, QList<qint64>> favoritePlaylists;  // user id -> playlist ids
    QHash<qint64, QMap<QString, int>> reactions;      // playlist -> user -> valor
    // Keyed by the full id, such as "aud-1". The stored audit stays as it was created; progress is
    // worked out on each read and not written back.
    QHash<QString, Json> audits;
    // Reads so far under the full audit id; this count is what moves a demo audit forward.
    QHash<QString, int> auditReads;
    // A reset starts again at 1, so audit ids repeat after it.
    int nextAudit = 1;

    void reset() {
        favoritePlaylists.clear();
        reactions.clear();
        audits.clear();
        auditReads.clear();
        nextAudit = 1;
    }
};

// The owner as text, so that it can be compared with the user id of a request. The result is empty
// when the record has no integer usuario_id.
QString ownerId(const Json& playlist) {
    auto it = playlist.find("usuario_id");
    return it != playlist.end() && it->is_number_integer() ? QString::number(it->get<qint64>()) : QString();
}

// The playlist as the list endpoints give it: owner's name and song maps.
Json listed(const StandinCatalogue& c, Json p) {
    // Works on its own copy of the playlist (p is passed by value), so the catalogue's record
    // keeps its plain song ids. An owner unknown to the catalogue leaves "usuario" as it was.
    const QString owner = ownerId(p);
    if (auto id = intOf(owner))
        if (auto u = c.userById(*id))
            p["usuario"] = u->value("username", "");
    // The owner as the client reads it (text), beside the stored number.
    if (!owner.isEmpty() && !p.contains("userId")) p["userId"] = owner.toStdString();
    // Entries that do not read as an integer are dropped; the others keep their order in the
    // playlist.
    QList<qint64> ids;
    for (const Json& s : p.value("canciones", Json::array()))
        if (auto n = intOf(s))
            ids << *n;
    p["canciones"] = songsJson(c, ids);
    return p;
}

// The path parameter as an integer, or nothing when it does not read as one. Handlers must test
// the result before using it.
std::optional<qint64> pathId(const StandinRequest& r, const char* name = "id") {
    return intOf(r.params.value(QLatin1String(name)));
}

// The playlist when the bearer token belongs to its owner.
std::optional<Json> ownedPlaylist(StandinServer& server, const StandinRequest& r, qint64 id) {
    // A missing playlist and one of another owner give the same empty result, so callers that
    // answer 401 do so for both. The value returned is a copy: edits to it count only once they
    // are passed to updatePlaylist.
    const auto p = server.catalogue().playlist(id);
    if (!p || !server.isAuthorizedFor(r, ownerId(*p)))
        return std::nullopt;
    return p;
}

// Counts the reactions by sign and adds the user's own. With stored values 1, 1 and -1, the user
// who gave -1 gets arriba 2, abajo 1, mio -1; a user without a reaction gets mio 0.
Json reactionOf(const PlaylistState& s, qint64 playlist, const QString& user) {
    int up = 0, down = 0;
    // value() hands back an empty map for a playlist nobody has reacted to, without adding an
    // entry as operator[] would.
    const auto all = s.reactions.value(playlist);
    for (int v : all) {
        if (v > 0)
            ++up;
        else if (v < 0)
            ++down;
    }
    return Json{{"arriba", up}, {"abajo", down}, {"mio", all.value(user, 0)}};
}

}  // namespace

void registerPlaylistRoutes(StandinServer& server) {
    // The handlers that need the state capture this pointer by value, which keeps it alive after
    // this function has returned.
    auto state = std::make_shared<PlaylistState>();
    state->reset();
    server.onReset([state] { state->reset(); });
    // The handlers hold the server's own catalogue by reference, so the server must outlive them.
    StandinCatalogue& c = server.catalogue();

    // Needs no user: it lists the playlists marked public, and a record without "publica" counts
    // as private.
    server.on("GET", QStringLiteral("/api/v3/playlists/comunidad"), [&c](StandinRequest&) {
        Json list = Json::array();
        for (const Json& p : c.playlists())
            if (p.value("publica", false)) {
                // listed() gives userId as text when the record has none; below it is replaced by
                // the number for this endpoint.
                Json item = listed(c, p);
                // The creator, as the clients read it.
                if (const auto n = intOf(ownerId(p)))
                    item["userId"] = *n;
                list.push_back(item);
            }
        return ok(Json{{"playlists", list}});
    });

    server.on("GET", QStringLiteral("/api/v3/playlists"), [&server, &c](StandinRequest& r) {
        const QString userId = requestUserId(r);
        if (!server.isAuthorizedFor(r, userId))
            return StandinServer::unauthorized();
        Json list = Json::array();
        // A user id that is not a number becomes -1 for the lookup.
        for (const Json& p : c.playlistsOfUser(intOf(userId).value_or(-1)))
            list.push_back(listed(c, p));
        return ok(Json{{"playlists", list}});
    });

    server.on("POST", QStringLiteral("/api/v3/playlists"), [&server, &c](StandinRequest& r) {
        const Json body = r.json().value_or(Json::object());
        const QString userId = requestUserId(r);
        if (!server.isAuthorizedFor(r, userId))
            return StandinServer::unauthorized();
        // Trimmed before the test, so a title of blanks is refused like a missing one, and the
        // trimmed form is what gets stored.
        const QString title = QString::fromStdString(body.value("titulo", std::string())).trimmed();
        if (title.isEmpty())
            return badRequest(QStringLiteral("El título es obligatorio"));
        // Ids that are not integers or not in the catalogue are skipped without an error; the
        // playlist is created with the rest, in the order given.
        Json songs = Json::array();
        for (const Json& s : body.value("canciones", Json::array()))
            if (auto n = intOf(s); n && c.song(*n))
                songs.push_back(*n);
        // The client's "titulo" is stored as "nombre". A new playlist starts without a cover; the
        // portada route sets one later.
        const qint64 id = c.createPlaylist(Json{{"nombre", title.toStdString()},
                                                {"descripcion", body.value("descripcion", "")},
                                                {"usuario_id", *intOf(userId)},
                                                {"publica", body.value("publica", false)},
                                                {"colaborativa", body.value("colaborativa", false)},
                                                {"portada_url", nullptr},
                                                {"canciones", songs}});
        // A negative id is how createPlaylist reports failure.
        if (id < 0)
            return badRequest(QStringLiteral("No se pudo crear la playlist"));
        return StandinReply::json(Json{{"success", true}, {"playlistId", id}}, 201);
    });

    server.on("GET", QStringLiteral("/api/v3/playlists/{id}"), [&server, &c](StandinRequest& r) {
        const auto id = pathId(r);
        const auto p = id ? c.playlist(*id) : std::nullopt;
        if (!p)
            return StandinReply::notFound();
        // A private playlist answers a stranger with the same 404 as an unknown id, so the reply
        // does not tell that it exists.
        if (!p->value("publica", false) && !server.isAuthorizedFor(r, ownerId(*p)))
            return StandinReply::notFound();
        Json full = listed(c, *p);
        // The songs must be copied out before the erase: this endpoint returns them beside the
        // playlist and not inside it.
        Json songs = full["canciones"];
        full.erase("canciones");
        return ok(Json{{"playlist", full}, {"canciones", songs}});
    });

    server.on("PUT", QStringLiteral("/api/v3/playlists/{id}"), [&server, &c](StandinRequest& r) {
        const auto id = pathId(r);
        // p is a copy that the lines below edit; nothing changes in the catalogue until
        // updatePlaylist.
        auto p = id ? ownedPlaylist(server, r, *id) : std::nullopt;
        if (!p)
            return StandinServer::unauthorized();
        const Json body = r.json().value_or(Json::object());
        // Fields missing from the body keep their stored value. "titulo" needs its own step
        // because the record calls it "nombre".
        if (body.contains("titulo"))
            (*p)["nombre"] = body["titulo"];
        for (const char* key : {"descripcion", "hashtags", "publica"})
            if (body.contains(key))
                (*p)[key] = body[key];
        // The record is handed over without its song list, as this route edits details; songs
        // change through the canciones and reordenar routes.
        p->erase("canciones");
        c.updatePlaylist(*id, *p);
        return ok();
    });

    server.on("DELETE", QStringLiteral("/api/v3/playlists/{id}"), [&server, &c](StandinRequest& r) {
        const auto id = pathId(r);
        // Stricter than the other edits: the user named in the request must also be the owner. The
        // order of the tests matters, since the playlist may be dereferenced only after
        // ownedPlaylist has found it.
        if (!id || !ownedPlaylist(server, r, *id) || requestUserId(r) != ownerId(*c.playlist(*id)))
            return StandinServer::unauthorized();
        c.deletePlaylist(*id);
        return ok();
    });

    server.on("POST", QStringLiteral("/api/v3/playlists/{id}/canciones"), [&server, &c](StandinRequest& r) {
        const auto id = pathId(r);
        // Anyone signed in may add to a collaborative playlist.
        const auto p = id ? c.playlist(*id) : std::nullopt;
        // The user id must be present and match the token; a request that names nobody is not a
        // collaborator.
        const bool collaborator = p && p->value("colaborativa", false) &&
                                  !requestUserId(r).isEmpty() && server.isAuthorizedFor(r, requestUserId(r));
        // Owners pass here even when the playlist is not collaborative. An unknown playlist fails
        // both tests and so gets 401, not 404.
        if (!id || (!collaborator && !ownedPlaylist(server, r, *id)))
            return StandinServer::unauthorized();
        const auto song = intOf(r.json().value_or(Json::object()).value("cancionId", Json()));
        // addSongToPlaylist returns false when it did not add the song, and that becomes a 400.
        if (!song || !c.addSongToPlaylist(*id, *song))
            return badRequest(QStringLiteral("Canción no válida o ya incluida"));
        return ok();
    });

    server.on("DELETE", QStringLiteral("/api/v3/playlists/{id}/canciones/{song}"), [&server, &c](StandinRequest& r) {
        const auto id = pathId(r);
        // Collaborators may add songs but not remove them: this route asks for the owner.
        if (!id || !ownedPlaylist(server, r, *id))
            return StandinServer::unauthorized();
        const auto song = pathId(r, "song");
        if (!song || !c.removeSongFromPlaylist(*id, *song))
            return StandinReply::notFound();
        return ok();
    });

    server.on("POST", QStringLiteral("/api/v3/playlists/{id}/reordenar"), [&server, &c](StandinRequest& r) {
        const auto id = pathId(r);
        auto p = id ? ownedPlaylist(server, r, *id) : std::nullopt;
        if (!p)
            return StandinServer::unauthorized();
        const Json order = r.json().value_or(Json::object()).value("orden", Json::array());
        // The new order is built apart from the playlist, so a bad entry leaves the stored one
        // unchanged. An order of 3, 0, 5 stops at the 0 with a 400 and nothing is written.
        Json songs = Json::array();
        for (const Json& s : order) {
            const auto n = intOf(s);
            if (!n || *n <= 0)
                return badRequest(QStringLiteral("Orden inválido"));
            songs.push_back(*n);
        }
        (*p)["canciones"] = songs;
        // Unlike the other edits, this one passes "canciones" on, because the song list is what it
        // replaces.
        c.updatePlaylist(*id, *p);
        return ok();
    });

    server.on("POST", QStringLiteral("/api/v3/playlists/{id}/portada"), [&server, &c](StandinRequest& r) {
        const auto id = pathId(r);
        // The body is multipart, so the user id comes from a form field of its own.
        QString userId;
        bool hasImage = false;
        for (const FormPart& part : parseMultipart(r)) {
            if (part.name == QLatin1String("userId"))
                userId = QString::fromUtf8(part.data);
            // Counts as an image only with a file name and some bytes; a plain text field called
            // "imagen" does not.
            if (part.name == QLatin1String("imagen") && !part.fileName.isEmpty() && !part.data.isEmpty())
                hasImage = true;
        }
        auto p = id ? ownedPlaylist(server, r, *id) : std::nullopt;
        // Both the token and the form's userId must belong to the owner. This is tested before the
        // image, so a stranger gets 401 whether or not a file was sent.
        if (!p || userId != ownerId(*p))
            return StandinServer::unauthorized();
        if (!hasImage)
            return badRequest(QStringLiteral("Falta la imagen"));
        // The uploaded bytes are not kept; just this address is recorded. Playlist 12 gets
        // "/media/covers/playlist_12.jpg", the same at every upload.
        const std::string url = "/media/covers/playlist_" + std::to_string(*id) + ".jpg";
        (*p)["portada_url"] = url;
        p->erase("canciones");
        c.updatePlaylist(*id, *p);
        return ok(Json{{"portada_url", url}});
    });

    server.on("POST", QStringLiteral("/api/v3/playlists/{id}/reaccion"), [&server, &c, state](StandinRequest& r) {
        const auto id = pathId(r);
        const QString userId = requestUserId(r);
        if (!server.isAuthorizedFor(r, userId))
            return StandinServer::unauthorized();
        if (!id || !c.playlist(*id))
            return StandinReply::notFound();
        // A missing "valor" falls back to 0, which takes the reaction back. Other numbers are
        // stored by sign, so 5 becomes 1 and -3 becomes -1, and a second reaction by the same user
        // replaces the first.
        const int valor = static_cast<int>(intOf(r.json().value_or(Json::object()).value("valor", Json())).value_or(0));
        if (valor == 0)
            state->reactions[*id].remove(userId);
        else
            state->reactions[*id][userId] = valor > 0 ? 1 : -1;
        // Counted after the change, so the reply already includes the new reaction.
        Json out = reactionOf(*state, *id, userId);
        out["success"] = true;
        return StandinReply::json(out);
    });

    server.on("GET", QStringLiteral("/api/v3/playlists/{id}/reaccion"), [&server, &c, state](StandinRequest& r) {
        const auto id = pathId(r);
        const QString userId = requestUserId(r);
        if (!server.isAuthorizedFor(r, userId))
            return StandinServer::unauthorized();
        if (!id || !c.playlist(*id))
            return StandinReply::notFound();
        return StandinReply::json(reactionOf(*state, *id, userId));
    });

    server.on("GET", QStringLiteral("/api/v3/usuario/playlists-favoritas"), [&server, &c, state](StandinRequest& r) {
        const QString userId = requestUserId(r);
        if (!server.isAuthorizedFor(r, userId))
            return StandinServer::unauthorized();
        Json list = Json::array();
        // Listed in the order they were added. Ids whose playlist has since been deleted are
        // passed over, as a deletion does not clean this list.
        for (qint64 id : state->favoritePlaylists.value(userId))
            if (auto p = c.playlist(id))
                list.push_back(listed(c, *p));
        return ok(Json{{"playlists", list}});
    });

    server.on("POST", QStringLiteral("/api/v3/usuario/playlists-favoritas"), [&server, &c, state](StandinRequest& r) {
        const QString userId = requestUserId(r);
        if (!server.isAuthorizedFor(r, userId))
            return StandinServer::unauthorized();
        const auto id = intOf(r.json().value_or(Json::object()).value("playlistId", Json()));
        if (!id || !c.playlist(*id))
            return StandinReply::notFound();
        auto& favs = state->favoritePlaylists[userId];
        // Adding a favourite twice succeeds and keeps one entry.
        if (!favs.contains(*id))
            favs << *id;
        return ok();
    });

    server.on("DELETE", QStringLiteral("/api/v3/usuario/playlists-favoritas/{id}"), [&server, state](StandinRequest& r) {
        const QString userId = requestUserId(r);
        if (!server.isAuthorizedFor(r, userId))
            return StandinServer::unauthorized();
        const auto id = pathId(r);
        // removeOne returns false when the playlist was not a favourite, so a repeated removal
        // answers 404.
        if (!id || !state->favoritePlaylists[userId].removeOne(*id))
            return StandinReply::notFound();
        return ok();
    });

    // The favourite songs themselves ("/usuario/favoritos") are served by
    // routes_favorites.cpp, which also takes the changes.

    // Import audits of an outside playlist: created at once; the onboarding's
    // demo links move on with each read (standin_taste_catalogue.h), any
    // other link is "completado" when read.
    server.on("POST", QStringLiteral("/api/v3/spotify/catalogo/auditorias"), [state](StandinRequest& r) {
        const Json body = r.json().value_or(Json::object());
        const QString url = QString::fromStdString(body.value("url", std::string()));
        if (!url.startsWith(QLatin1String("https://open.spotify.com/playlist/")))
            return StandinReply::json(Json{{"success", "no"}, {"error", "URL de playlist no válida"}}, 422);
        // The number is taken only after the link has passed the test; refused links use none up.
        const int number = state->nextAudit++;
        const std::string id = "aud-" + std::to_string(number);
        Json audit = {{"id", id}, {"estado", "en_proceso"}, {"url", url.toStdString()}};
        state->audits.insert(QString::fromStdString(id), audit);
        // Returns both the full id and the bare number; the read route accepts either.
        return StandinReply::json(Json{{"success", true}, {"id", id}, {"auditId", number}, {"auditoria", audit}});
    });

    server.on("GET", QStringLiteral("/api/v3/spotify/catalogo/auditorias/{id}"), [&server, state](StandinRequest& r) {
        // Accepts "aud-3" as well as "3": an id not found as given is tried again with the prefix.
        // From here on id is the full form, so both spellings share one read counter.
        QString id = r.params.value(QStringLiteral("id"));
        if (!state->audits.contains(id))
            id = QStringLiteral("aud-") + id;
        if (!state->audits.contains(id))
            return StandinReply::notFound();
        Json audit = state->audits.value(id);
        // Counted before the lookup, so the first read asks for the state after 1 read.
        const int reads = ++state->auditReads[id];
        if (auto demo = demoAuditAfter(server.catalogue(), server.baseUrl(), QString::fromStdString(audit.value("url", std::string())),
                                       reads)) {
            (*demo)["id"] = audit["id"];
            return ok(Json{{"auditoria", *demo}});
        }
        // Ended with the service's own word for a finished audit; nothing of
        // such a link is in the catalogue.
        audit["estado"] = "completado";
        // These changes are made to a copy; the stored audit stays "en_proceso", and each read
        // builds the finished form anew.
        audit["progreso"] = 100;
        audit["cancionesDisponibles"] = 0;
        audit["cancionesFaltantes"] = 0;
        audit["canciones"] = Json::array();
        return ok(Json{{"auditoria", audit}});
    });
}
