// Playlist and favourite-list calls: community, own and favourite playlists,
// one playlist's detail, creation and edits, covers, reactions, favourite
// songs (cached) and the import of an outside playlist.
#include "platform/logging.h"
#include "servicios/playlist_cover_upload.h"
#include "utils/checked_upload.h"
#include "services/app_api_config.h"
#include "servicios/vexa_json_helpers.h"
#include "servicios/vexa_services.h"

#include <QFile>
#include <QFileInfo>

using vexa_json::firstPresent;
using vexa_json::idValue;
using vexa_json::isTrue;

namespace {
constexpr int kListTimeoutMs = 8000;
constexpr int kDetailTimeoutMs = 10000;
constexpr int kImportTimeoutMs = 20000;
constexpr qint64 kFavoritesFreshMs = 600'000;

// The id goes through AppApiConfig::segment, but tail is appended as it is. A caller that puts
// another id into tail must pass it through segment itself, as actualizarPlaylistCanciones does
// for the song.
QString playlistPath(const QString& playlistId, const QString& tail = QString()) {
    return QStringLiteral("/playlists/") + AppApiConfig::segment(playlistId) + tail;
}

// The body as JSON, or the error text that reaches the caller.
Result<Json> decoded(const HttpResponse& r) {
    QString error;
    auto body = VexaService::_decodeJson(r, false, &error);
    if (!body) return Result<Json>::failure(error);
    return *body;
}

// "success" of a decoded answer, with its failure passed on.
Result<bool> successOf(const HttpResponse& r) {
    // The result has three outcomes that callers must keep apart: a failure when the connection
    // broke or the body can't be read, false when the server answered with another status or
    // without success, and true. A 404 is therefore false, not a failure.
    if (r.isTransportError()) return Result<bool>::failure(r.error);
    if (r.status != 200) return false;
    const Result<Json> body = decoded(r);
    if (!body) return Result<bool>::failure(body.error());
    return isTrue(*body, "success");
}

// Keeps only the playlists that are maps; an odd item is logged and skipped.
Json playlistMaps(const Json& list, const char* where) {
    Json out = Json::array();
    for (const Json& p : list) {
        if (p.is_object())
            out.push_back(p);
        else
            VWARN << "⚠️ Playlist ignorada en" << where << ": no es un mapa";
    }
    return out;
}

// The order of from is the order of preference. If none of the keys is present, p stays as it was.
void setFirstPresent(Json& p, const char* key, std::initializer_list<const char*> from) {
    if (const Json* v = firstPresent(p, from)) {
        // v points into p, and the assignment below may add a key to p or overwrite the very value
        // v points to, so the value is copied first.
        const Json copy = *v;
        p[key] = copy;
    }
}

// "canciones" and "songs" end up holding the same song list.
void unifySongLists(Json& p) {
    // "canciones" is preferred when both keys are there. With neither present it becomes an empty
    // array instead of staying absent.
    const Json* c = firstPresent(p, {"canciones", "songs"});
    const Json songs = c ? *c : Json::array();
    p["canciones"] = songs;
    setFirstPresent(p, "songs", {"songs", "canciones"});
}
}  // namespace

// A failed connection, a status other than 200 and an unreadable body reach the caller as
// failures, while a readable answer without a "playlists" array counts as no playlists.
QCoro::Task<Result<Json>> VexaService::fetchPlaylistsAleatorias() {
    // The coroutine holds its own shared pointer, so the service outlives each suspension even if
    // the caller drops it.
    auto self = shared_from_this();
    const HttpResponse r = co_await _send("GET", _api(QStringLiteral("/playlists/comunidad")), std::nullopt,
                                          {.timeoutMs = kListTimeoutMs, .rule408 = true});
    if (r.isTransportError()) co_return Result<Json>::failure(r.error);
    if (r.status != 200)
        co_return Result<Json>::failure(QStringLiteral("Error al obtener playlists de comunidad: ") +
                                        QString::number(r.status));
    const Result<Json> body = decoded(r);
    if (!body) co_return Result<Json>::failure(body.error());
    const Json* list = json::present(*body, "playlists");
    if (!list || !list->is_array()) co_return Json::array();
    Json out = Json::array();
    for (Json p : playlistMaps(*list, "comunidad")) {
        // The limit counts kept playlists, because items that aren't maps were removed beforehand.
        // Of 70 items with 5 odd ones, 65 remain and the first 60 are returned.
        if (out.size() >= 60) break;
        // Each field prefers its own name and borrows from the others only when that is missing. A
        // playlist with just "creador" ends up with the same value under "usuario" and "username"
        // too.
        setFirstPresent(p, "usuario", {"usuario", "username", "creador"});
        setFirstPresent(p, "username", {"username", "usuario", "creador"});
        unifySongLists(p);
        out.push_back(std::move(p));
    }
    co_return out;
}

// Unlike the community list, this one hides failures: a broken connection, a bad status or an
// unreadable body is logged and gives an empty array, so the caller can't tell an error from a
// user without playlists.
QCoro::Task<Json> VexaService::fetchPlaylistsByUser(QString userId) {
    auto self = shared_from_this();
    const QUrl url = _api(QStringLiteral("/playlists"), Json{{"userId", toStd(userId)}});
    const HttpResponse r = co_await _send("GET", url, std::nullopt, {.timeoutMs = kListTimeoutMs, .rule408 = true});
    QString error;
    std::optional<Json> body;
    if (r.isTransportError())
        error = r.error;
    else if (r.status != 200)
        error = QStringLiteral("Error al obtener playlists del usuario: ") + QString::number(r.status);
    else
        body = _decodeJson(r, false, &error);
    // The body is set only when the connection, the status and the decoding all went well, so this
    // one test covers the three kinds of error.
    if (!body) {
        VWARN << "❌ Error de red al obtener playlists del usuario: " + error;
        co_return Json::array();
    }
    const Json* list = json::present(*body, "playlists");
    if (!list || !list->is_array()) co_return Json::array();
    Json out = Json::array();
    for (Json p : playlistMaps(*list, "usuario")) {
        if (!json::present(p, "userId")) p["userId"] = toStd(userId);
        // "songs" must be put right before "canciones", which may copy it. In this order both are
        // arrays at the end: a playlist with neither gets two empty ones, and one with only
        // "canciones" keeps that list and gets an empty "songs".
        if (!p.contains("songs") || !p["songs"].is_array()) p["songs"] = Json::array();
        if (!p.contains("canciones") || !p["canciones"].is_array()) {
            const Json songs = p["songs"];
            p["canciones"] = songs;
        }
        out.push_back(std::move(p));
    }
    co_return out;
}

// Accepts three forms of answer: a bare array, an object with "playlists", or an object with
// "data". Only the "playlists" form has its items checked and their song lists completed; the
// other two are passed on as received.
QCoro::Task<Result<Json>> VexaService::fetchFavoritePlaylistsComplete(QString userId) {
    auto self = shared_from_this();
    const QUrl url = _api(QStringLiteral("/usuario/playlists-favoritas"), Json{{"userId", toStd(userId)}});
    const HttpResponse r = co_await _send("GET", url, std::nullopt, {.timeoutMs = kListTimeoutMs, .rule408 = true});
    if (r.isTransportError()) co_return Result<Json>::failure(r.error);
    if (r.status != 200) co_return Result<Json>::failure(QStringLiteral("Error al obtener favoritas completas"));
    const Result<Json> body = decoded(r);
    if (!body) co_return Result<Json>::failure(body.error());
    if (body->is_array()) co_return *body;
    // The test is for the key, not for a usable value, so a null "playlists" means an empty list
    // and "data" isn't looked at. When both keys exist, "playlists" decides.
    if (body->is_object() && body->contains("playlists")) {
        const Json& list = (*body)["playlists"];
        if (list.is_null()) co_return Json::array();
        if (!list.is_array()) co_return Result<Json>::failure(QStringLiteral("FormatException: playlists inválidas"));
        Json out = Json::array();
        for (Json p : playlistMaps(list, "favoritas")) {
            unifySongLists(p);
            out.push_back(std::move(p));
        }
        co_return out;
    }
    if (body->is_object() && body->contains("data")) {
        const Json& data = (*body)["data"];
        if (data.is_null()) co_return Json::array();
        if (!data.is_array()) co_return Result<Json>::failure(QStringLiteral("FormatException: data no es una lista"));
        co_return data;
    }
    // A readable answer in none of the three forms counts as no favourites rather than an error.
    co_return Json::array();
}

// No value means the detail couldn't be had, whether through a missing id, a failed request or an
// answer of the wrong kind. With a missing id nothing is sent.
QCoro::Task<std::optional<Json>> VexaService::fetchPlaylistDetail(std::optional<QString> playlistId) {
    auto self = shared_from_this();
    if (!playlistId) co_return std::nullopt;
    const HttpResponse r = co_await _send("GET", _api(playlistPath(*playlistId)), std::nullopt,
                                          {.timeoutMs = kDetailTimeoutMs, .rule408 = true,
                                           .maxBodyBytes = kLargeListBodyBytes});
    // Stays empty for a status other than 200, so a playlist answered with 404 gives no value and
    // no warning.
    QString error;
    std::optional<Json> body;
    if (r.isTransportError())
        error = r.error;
    else if (r.status == 200) {
        // A detail may be megabytes (thousands of songs, long texts).
        auto decoding = _decodeJsonOffUiThread(r);
        DecodedJson decoded = co_await decoding;
        body = std::move(decoded.value);
        error = decoded.error;
    }
    if (!error.isEmpty()) VWARN << "Error cargando detalle de playlist " + *playlistId << error;
    if (!body || !body->is_object()) co_return std::nullopt;
    // An answer without "playlist" isn't rejected: the result then holds just the two song lists.
    Json out = Json::object();
    if (const Json* p = json::present(*body, "playlist")) {
        if (!p->is_object()) {
            VWARN << "Error cargando detalle de playlist " + *playlistId << "FormatException: playlist no es un mapa";
            co_return std::nullopt;
        }
        out = *p;
    }
    // The songs are read from beside "playlist" in the answer, not from inside it. They then
    // replace whatever "canciones" or "songs" the playlist map carried, so both keys hold the same
    // normalised list.
    const Json songs = _normalizarCanciones(body->contains("canciones") ? (*body)["canciones"] : Json());
    out["canciones"] = songs;
    out["songs"] = songs;
    co_return out;
}

// Not a coroutine itself: it copies the playlist into shared storage before the task exists, so
// the caller's object may go away while the request is still running.
QCoro::Task<Result<std::optional<Json>>> VexaService::crearPlaylistPropiaDesdeExplorarDetallada(
    const NewPlaylist& playlist) {
    return _crearPlaylist(std::make_shared<const NewPlaylist>(playlist));
}

// The outcome has two layers. A failure means the connection broke; a success holding no value
// means the server refused; a success with a map means the playlist was created.
QCoro::Task<Result<std::optional<Json>>> VexaService::_crearPlaylist(std::shared_ptr<const NewPlaylist> input) {
    auto self = shared_from_this();
    // The reference stays valid across the awaits because input, held by the coroutine, owns the
    // object.
    const NewPlaylist& np = *input;
    using R = Result<std::optional<Json>>;
    const QString username = co_await getSavedUsername();
    Json body = Json::object();
    body["userId"] = toStd(np.userId);
    body["username"] = toStd(username);
    body["titulo"] = toStd(np.titulo);
    body["descripcion"] = toStd(np.descripcion);
    body["publica"] = np.publica;
    body["colaborativa"] = np.colaborativa;
    body["canciones"] = np.cancionesIds;
    body["tags"] = Json::array();
    const HttpResponse r = co_await _send("POST", _api(QStringLiteral("/playlists")), body, {});
    if (r.isTransportError()) co_return R::failure(r.error);
    if (r.status != 200 && r.status != 201) co_return std::optional<Json>();
    // The least that can be said about a created playlist, used when the answer tells nothing
    // more. The title goes under both names.
    const Json titled = {{"titulo", toStd(np.titulo)}, {"nombre", toStd(np.titulo)}};
    // By now the status says the playlist exists, so an unreadable body isn't turned into a
    // failure; it only leads to the plain title map at the end.
    const std::optional<Json> answer = _decodeJson(r);
    if (answer && answer->is_object()) {
        // A full map is the best answer, and "playlist" is tried before "data". A value that isn't
        // a map is passed over.
        for (const char* key : {"playlist", "data"})
            if (const Json* m = json::present(*answer, key); m && m->is_object()) co_return std::optional<Json>(*m);
        // With only an id the result is put together here: {"playlistId": 9} and title "Mix" give
        // {"id": 9, "titulo": "Mix", "nombre": "Mix"}.
        if (const Json* id = firstPresent(*answer, {"playlistId", "id"})) {
            Json out = {{"id", *id}};
            out.update(titled);
            co_return std::optional<Json>(out);
        }
    }
    co_return std::optional<Json>(titled);
}

// The simpler form of the same creation, for callers that need only yes or no. It leaves the
// collaborative setting at the default of NewPlaylist.
QCoro::Task<Result<bool>> VexaService::crearPlaylistPropiaDesdeExplorar(Json cancionesIds, QString descripcion,
                                                                       bool publica, QString titulo, QString userId) {
    auto self = shared_from_this();
    auto np = std::make_shared<NewPlaylist>();
    np->cancionesIds = std::move(cancionesIds);
    np->descripcion = descripcion;
    np->publica = publica;
    np->titulo = titulo;
    np->userId = userId;
    const auto created = co_await _crearPlaylist(std::move(np));
    if (!created) co_return Result<bool>::failure(created.error());
    // Any accepted creation counts as true, even when the server's answer held nothing beyond the
    // status. A refused one is false, and a broken connection stays a failure.
    co_return created->has_value();
}

// Like the detailed creation, it copies the options before returning the task, so the caller's
// reference isn't needed afterwards.
QCoro::Task<Result<bool>> VexaService::actualizarPlaylistOpciones(QString playlistId, QString userId,
                                                                 const PlaylistOptions& options) {
    return _actualizarPlaylist(std::move(playlistId), std::move(userId),
                               std::make_shared<const PlaylistOptions>(options));
}

QCoro::Task<Result<bool>> VexaService::_actualizarPlaylist(QString playlistId, QString userId,
                                                          std::shared_ptr<const PlaylistOptions> input) {
    auto self = shared_from_this();
    const PlaylistOptions& options = *input;
    const QString username = co_await getSavedUsername();
    Json body = Json::object();
    body["userId"] = toStd(userId);
    body["username"] = toStd(username);
    body["playlistId"] = idValue(playlistId);
    // An option is sent only when it has a value, so an unset one doesn't appear in the request at
    // all. An option set to an empty string does have a value and is sent as such.
    if (options.titulo) body["titulo"] = toStd(*options.titulo);
    if (options.descripcion) body["descripcion"] = toStd(*options.descripcion);
    if (options.hashtags) body["hashtags"] = json::fromStringList(*options.hashtags);
    if (options.publica) body["publica"] = *options.publica;
    const HttpResponse r = co_await _send("PUT", _api(playlistPath(playlistId)), body, {});
    co_return successOf(r);
}

QCoro::Task<Result<bool>> VexaService::actualizarPlaylistPublica(QString playlistId, bool publica, QString userId) {
    auto self = shared_from_this();
    auto options = std::make_shared<PlaylistOptions>();
    // Only this option is set, so the title, description and hashtags stay out of the request.
    options->publica = publica;
    co_return co_await _actualizarPlaylist(playlistId, userId, std::move(options));
}

QCoro::Task<bool> VexaService::actualizarPlaylistCanciones(QString accion, QString playlistId, QString songId,
                                                          QString userId) {
    auto self = shared_from_this();
    HttpResponse r;
    // Only the exact word "quitar" removes the song; any other action adds it. Removal names the
    // song in the path and the user in the query, while adding sends both in the body.
    if (accion == QLatin1String("quitar")) {
        const QUrl url = _api(playlistPath(playlistId, QStringLiteral("/canciones/") + AppApiConfig::segment(songId)),
                              Json{{"userId", toStd(userId)}});
        r = co_await _send("DELETE", url, std::nullopt, {});
    } else {
        const Json body = {{"userId", toStd(userId)}, {"cancionId", idValue(songId)}};
        r = co_await _send("POST", _api(playlistPath(playlistId, QStringLiteral("/canciones"))), body, {});
    }
    // successOf would turn a bad status into a plain false, so the number is logged here first. A
    // broken connection is let through, because successOf turns it into the error text logged
    // below.
    if (!r.isTransportError() && r.status != 200) {
        VWARN << "❌ Error HTTP: " + QString::number(r.status);
        co_return false;
    }
    const Result<bool> ok = successOf(r);
    if (!ok) {
        VWARN << "❌ Excepción en actualizarPlaylistCanciones: " + ok.error();
        co_return false;
    }
    // What is left at this point is the server's own "success", so false means it answered 200 but
    // didn't confirm the change.
    co_return *ok;
}

// Sends the whole order as one list of numeric ids, in the order of songs. The result rests on the
// response status check alone; the body isn't read for a "success".
QCoro::Task<bool> VexaService::reorderPlaylist(QString playlistId, QList<SongPtr> songs) {
    auto self = shared_from_this();
    Json orden = Json::array();
    for (const SongPtr& s : songs) {
        if (!s) continue;
        bool ok = false;
        const qint64 id = s->id.toLongLong(&ok);
        // Null songs and ids that aren't positive whole numbers are left out without a warning.
        // Ids "5", "x", "0" and "8" are sent as [5, 8], so the list can be shorter than the one
        // given.
        if (ok && id > 0) orden.push_back(id);
    }
    const Json body = {{"playlistId", idValue(playlistId)}, {"orden", orden}};
    const HttpResponse r = co_await _send("POST", _api(playlistPath(playlistId, QStringLiteral("/reordenar"))), body, {});
    if (r.isTransportError()) VWARN << "Error reordenando playlist: " + r.error;
    co_return r.isOk();
}

QCoro::Task<Result<bool>> VexaService::eliminarPlaylist(QString playlistId, QString userId) {
    auto self = shared_from_this();
    const QUrl url = _api(playlistPath(playlistId), Json{{"userId", toStd(userId)}});
    const HttpResponse r = co_await _send("DELETE", url, std::nullopt, {});
    // The number is logged here because successOf reduces a bad status to false.
    if (!r.isTransportError() && r.status != 200) VWARN << "❌ Error al eliminar playlist: " + QString::number(r.status);
    co_return successOf(r);
}

QCoro::Task<std::optional<QString>> VexaService::subirPortadaPlaylist(QString imagePath, QString playlistId,
                                                                      QString userId) {
    auto self = shared_from_this();
    // Any upload goes through the one check (see checked_upload).
    const Result<checked_upload::Picture> picture = checked_upload::fromFile(imagePath);
    // A picture that fails the check ends the call before anything is sent.
    if (!picture) {
        VWARN << "Excepcion subiendo portada playlist: " + picture.error();
        co_return std::nullopt;
    }
    // self is passed as the api pointer, so the free function holds the service alive during its
    // own upload.
    co_return co_await uploadCheckedPlaylistCover(self, picture->bytes, picture->fileName, playlistId, userId);
}

// Expects bytes that already went through checked_upload, since it does no check of its own. The
// result is the cover's new address, or no value after any kind of failure, each of which is
// logged.
QCoro::Task<std::optional<QString>> uploadCheckedPlaylistCover(VexaServicePtr api, QByteArray checkedBytes, QString fileName,
                                                               QString playlistId, QString userId) {
    QList<MultipartPart> parts;
    // An empty file name and content type mark this part as a plain form field; the picture part
    // below carries both.
    parts.append(MultipartPart{"userId", userId.toUtf8(), QString(), QByteArray()});
    parts.append(MultipartPart{"imagen", checkedBytes, fileName, "application/octet-stream"});
    const HttpResponse r = co_await api->_sendMultipart("POST", api->_api(playlistPath(playlistId, QStringLiteral("/portada"))),
                                                        std::move(parts), {});
    if (r.isTransportError()) {
        VWARN << "Excepcion subiendo portada playlist: " + r.error;
        co_return std::nullopt;
    }
    QString error;
    // The body is decoded only for status 200. For other statuses error stays empty, which leads
    // to the last warning with the status and the start of the body.
    const std::optional<Json> body = r.status == 200 ? VexaService::_decodeJson(r, false, &error) : std::nullopt;
    // Success without a "portada_url" text isn't enough, as there would be no address to return.
    // Such an answer ends in the last warning as well.
    if (body && isTrue(*body, "success"))
        if (auto url = json::textOf(*body, "portada_url")) co_return AppApiConfig::normalizeMediaUrl(*url);
    if (!error.isEmpty()) {
        VWARN << "Excepcion subiendo portada playlist: " + error;
        co_return std::nullopt;
    }
    // Only the first 500 bytes of the body go into the log, and they pass through redactSecrets.
    VWARN << "Error subiendo portada playlist: " + QString::number(r.status) + QLatin1Char(' ') +
                 redactSecrets(r.body.left(500));
    co_return std::nullopt;
}

// A broken connection, an unreadable body and a body that isn't a map are failures. A bad status
// is an ordinary result with "success" false, so callers must look inside the map as well.
QCoro::Task<Result<Json>> VexaService::setPlaylistReaction(QString playlistId, QString userId, int valor) {
    auto self = shared_from_this();
    const Json body = {{"userId", toStd(userId)}, {"valor", valor}};
    const HttpResponse r = co_await _send("POST", _api(playlistPath(playlistId, QStringLiteral("/reaccion"))), body, {});
    if (r.isTransportError()) co_return Result<Json>::failure(r.error);
    if (r.status != 200) co_return Json{{"success", false}};
    const Result<Json> answer = decoded(r);
    // The test of answer comes first because a failed decoding has no value to look at; that
    // failure is then returned unchanged with its text.
    if (answer && !answer->is_object()) co_return Result<Json>::failure(QStringLiteral("FormatException: no es un mapa"));
    co_return answer;
}

QCoro::Task<Result<Json>> VexaService::fetchPlaylistReaction(QString playlistId, QString userId) {
    auto self = shared_from_this();
    const QUrl url = _api(playlistPath(playlistId, QStringLiteral("/reaccion")), Json{{"userId", toStd(userId)}});
    const HttpResponse r = co_await _send("GET", url, std::nullopt, {});
    if (r.isTransportError()) co_return Result<Json>::failure(r.error);
    // A bad status reads as a playlist without reactions, so the caller gets the three counts as
    // zeros and needs no special case.
    if (r.status != 200) co_return Json{{"arriba", 0}, {"abajo", 0}, {"mio", 0}};
    const Result<Json> answer = decoded(r);
    if (answer && !answer->is_object()) co_return Result<Json>::failure(QStringLiteral("FormatException: no es un mapa"));
    co_return answer;
}

QCoro::Task<Result<bool>> VexaService::registrarReproduccionPlaylist(QString playlistId) {
    auto self = shared_from_this();
    const Json body = {{"id", idValue(playlistId)}};
    const HttpResponse r = co_await _send("POST", _api(QStringLiteral("/reproduccion/progreso")), body, {});
    co_return successOf(r);
}

// Only "agregar" adds; any other action removes. The two use different methods and addresses but
// are judged alike by successOf at the end.
QCoro::Task<Result<bool>> VexaService::updateFavoritePlaylist(QString userId, QString playlistId, QString accion) {
    auto self = shared_from_this();
    HttpResponse r;
    if (accion == QLatin1String("agregar")) {
        // The name is sent only when adding, so it isn't looked up for a removal.
        const QString username = co_await getSavedUsername();
        const Json body = {{"userId", toStd(userId)},
                           {"username", toStd(username)},
                           {"playlistId", idValue(playlistId)},
                           {"accion", toStd(accion)}};
        r = co_await _send("POST", _api(QStringLiteral("/usuario/playlists-favoritas")), body, {});
    } else {
        const QUrl url = _api(QStringLiteral("/usuario/playlists-favoritas/") + AppApiConfig::segment(playlistId),
                              Json{{"userId", toStd(userId)}});
        r = co_await _send("DELETE", url, std::nullopt, {.jsonHeader = false});
    }
    co_return successOf(r);
}

// Gives a fresh entry, else the server's list, else the stale entry, else an empty array, so the
// caller never sees an error.
QCoro::Task<Json> VexaService::getFavorites(QString userId) {
    auto self = shared_from_this();
    const QString key = QStringLiteral("cache_favorites_v3_") + userId;
    if (auto cached = _readCacheListMap(key, kFavoritesFreshMs)) {
        VLOG << "📂 Usando cache favoritos";
        co_return *cached;
    }
    const QUrl url = _api(QStringLiteral("/usuario/favoritos"), Json{{"userId", toStd(userId)}});
    const HttpResponse r = co_await _send(
        "GET", url, std::nullopt,
        {.timeoutMs = kListTimeoutMs, .rule408 = true, .maxBodyBytes = kLargeListBodyBytes});
    QString error = r.error;
    if (r.status == 200) {
        // An answer without success keeps error empty, so it leads to the stale entry without a
        // warning; only connection and decoding errors are logged.
        if (auto body = _decodeJson(r, false, &error); body && isTrue(*body, "success")) {
            Json songs = _normalizarCanciones(body->contains("canciones") ? (*body)["canciones"] : Json());
            // The mark is set before saving, so songs read back from the cache carry it as well.
            for (Json& s : songs) s["isFavorite"] = true;
            _saveCache(key, songs);
            co_return songs;
        }
    }
    if (!error.isEmpty()) VWARN << "❌ Error getFavorites: " + error;
    co_return _readCacheListMap(key, 0, true).value_or(Json::array());
}

// Each outcome is a JSON map, so the caller has one thing to inspect. Errors found on this side
// are given as "success" false with an "error" text, in place of a failure result.
QCoro::Task<Json> VexaService::importarPlaylistSpotify(QString url, std::optional<QString> usuarioId) {
    auto self = shared_from_this();
    Json body = {{"url", toStd(url)}};
    if (usuarioId) body["usuario_id"] = toStd(*usuarioId);
    const QUrl requestUrl = _api(QStringLiteral("/spotify/catalogo/auditorias"));
    const HttpResponse r = co_await _send("POST", requestUrl, body, {.timeoutMs = kImportTimeoutMs});
    auto failure = [](const QString& error) { return Json{{"success", false}, {"error", toStd(error)}}; };
    if (r.isTransportError()) co_return failure(r.error);
    QString error;
    // Decoding comes before the status is looked at, so that the explanation the server sends
    // along with a refusal reaches the caller.
    const std::optional<Json> answer = _decodeJson(r, false, &error);
    if (!answer) co_return failure(error);
    if (!answer->is_object()) co_return failure(QStringLiteral("Respuesta inválida del servidor"));
    VLOG << "[Spotify] POST " + QString::number(r.status) << redactSecrets(requestUrl.toString());
    // Any status below 300 returns the answer as received, without adding or checking "success".
    if (r.status < 300) co_return *answer;
    Json copy = *answer;
    // For a status of 300 or more, "success" is rewritten as a true or false value, and false is
    // written when the key is missing. The other fields, such as an error text, are kept.
    copy["success"] = isTrue(*answer, "success");
    co_return copy;
}

// No value covers each reason for having no audit, but only a failed connection is logged.
QCoro::Task<std::optional<Json>> VexaService::obtenerAuditoriaSpotify(QString auditId) {
    auto self = shared_from_this();
    const QUrl url = _api(QStringLiteral("/spotify/catalogo/auditorias/") + AppApiConfig::segment(auditId));
    const HttpResponse r = co_await _send("GET", url, std::nullopt, {.timeoutMs = kImportTimeoutMs});
    if (r.isTransportError()) VWARN << "❌ Auditoría de importación:" << r.error;
    if (r.status != 200) co_return std::nullopt;
    const std::optional<Json> body = _decodeJson(r);
    // The pointer is null both when the body couldn't be read and when "auditoria" is absent, so
    // one test handles the two. The map is copied into the result, since a points into body, which
    // ends with this call.
    if (const Json* a = body ? json::present(*body, "auditoria") : nullptr; a && a->is_object())
        co_return std::optional<Json>(*a);
    co_return std::nullopt;
}
