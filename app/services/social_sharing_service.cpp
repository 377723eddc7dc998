/*
 * Talks to the app's HTTP API for messages, shares, profiles, publications, playlists and the
 * yearly review. The request methods are plain functions, not coroutines: they check their ids,
 * fill a Call at once and hand it to a coroutine helper, which sends it, runs the answer through
 * decode and picks out the part the caller wants. Bad input takes the same way back, as a task
 * that already holds a failure. The yearly video goes another way: it is streamed to disk chunk by
 * chunk and judged as it arrives.
 */
#include "services/social_sharing_service.h"
#include "platform/http.h"
#include "platform/private_files.h"
#include "platform/whole_file.h"
#include "services/app_api_config.h"
#include "servicios/vexa_services.h"

#include <QDir>
#include <QFile>
#include "utils/checked_upload.h"
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {
using Self = SocialSharingService;

// One request of this client, described before it is sent.
struct Call {
    QByteArray method = "GET";
    QString path;  // under the API base; values already made segments
    Json query = Json::object();
    // No caller fills both this and multipart: JSON calls come from withBody, uploads build a Call
    // by hand with parts only.
    std::optional<Json> body;
    QList<MultipartPart> multipart;
    bool session = true;  // false: neither the session nor any header of ours
    int timeoutMs = Self::kCallTimeoutMs;
};
using CallPtr = std::shared_ptr<const Call>;

// Builds a path whose inserted values are each one percent-encoded segment.
// An empty value would name another endpoint ("/x//y", "/x/"), and so would
// "." or "..": QUrl decodes "%2E" back to a dot and the request then walks
// up the path. Such a path is marked bad and the call fails before any
// request.
class PathBuilder {
public:
    explicit PathBuilder(const char* start) : m_path(QString::fromLatin1(start)) {}
    // A bad value is still appended; only the flag tells, and it stays set whatever follows.
    // Callers with text ids therefore test bad() once, after the last value and before path() goes
    // into a Call.
    PathBuilder& value(const QString& v) {
        if (v.isEmpty() || v == QLatin1String(".") || v == QLatin1String("..")) m_bad = true;
        m_path += AppApiConfig::segment(v);
        return *this;
    }
    PathBuilder& literal(const char* text) {
        m_path += QString::fromLatin1(text);
        return *this;
    }
    bool bad() const { return m_bad; }
    QString path() const { return m_path; }

private:
    QString m_path;
    bool m_bad = false;
};

Json userQuery(const QString& userId) { return Json{{"userId", toStd(userId)}}; }

CallPtr get(const QString& path, Json query) {
    auto c = std::make_shared<Call>();
    c->path = path;
    c->query = std::move(query);
    return c;
}

CallPtr withBody(const QByteArray& method, const QString& path, Json body) {
    auto c = std::make_shared<Call>();
    c->method = method;
    c->path = path;
    c->body = std::move(body);
    return c;
}

// Turns a Call into an HttpRequest and returns the raw answer, failures included, so that each
// helper can judge status and body itself. The CallPtr is taken by value: the coroutine frame
// shares ownership, and the Call outlives the suspensions even though the function that built it
// has returned.
QCoro::Task<HttpResponse> send(CallPtr call) {
    HttpRequest request;
    request.method = call->method;
    request.url = AppApiConfig::api(call->path, call->query);
    if (call->session) {
        // Read afresh for every request: a sign-in or sign-out counts at once.
        auto api = VexaService::create();
        const QString token = co_await api->getSavedToken();
        // A multipart body needs a Content-Type that names its boundary, so the JSON type is set
        // only when there are no parts.
        if (call->multipart.isEmpty()) request.addHeader("Content-Type", "application/json");
        // Without a saved token the request still goes out; if the server answers 401, decode
        // words that as a failure.
        if (!token.isEmpty()) request.addHeader("Authorization", "Bearer " + token.toUtf8());
    }
    if (call->body) request.body = json::dump(*call->body);
    request.multipart = call->multipart;
    request.timeoutMs = call->timeoutMs;
    HttpResponse r = co_await Http::send(std::move(request));
    co_return r;
}

QCoro::Task<Result<Json>> objectCall(CallPtr call) {
    const HttpResponse r = co_await send(std::move(call));
    co_return Self::decode(r);
}

// The JSON objects under `key`; a missing or null key is an empty list.
Result<Json> listFrom(const Json& answer, const char* key, int status) {
    const Json* v = json::present(answer, key);
    if (!v) return Json::array();
    // A present value that is no array fails with the status, so a malformed answer is not
    // mistaken for an empty list.
    if (!v->is_array()) return Result<Json>::failure(Self::invalidAnswer(status));
    Json out = Json::array();
    // Items that are not objects are dropped silently: [{"id":1}, 7, null] gives a list of one.
    for (const Json& item : *v)
        if (item.is_object()) out.push_back(item);
    return out;
}

// `key` is a bare pointer kept across the suspension, so callers must pass a literal or other text
// that outlives the task.
QCoro::Task<Result<Json>> listCall(CallPtr call, const char* key) {
    const HttpResponse r = co_await send(std::move(call));
    const Result<Json> answer = Self::decode(r);
    if (!answer) co_return answer;
    co_return listFrom(*answer, key, r.status);
}

QCoro::Task<Result<Unit>> unitCall(CallPtr call) {
    const HttpResponse r = co_await send(std::move(call));
    const Result<Json> answer = Self::decode(r);
    if (!answer) co_return Result<Unit>::failure(answer.error());
    co_return Unit{};
}

// True only when the answer holds the boolean true under `key`.
QCoro::Task<Result<bool>> flagCall(CallPtr call, const char* key) {
    const HttpResponse r = co_await send(std::move(call));
    const Result<Json> answer = Self::decode(r);
    if (!answer) co_return Result<bool>::failure(answer.error());
    const Json* v = json::present(*answer, key);
    // A text or a number counts as false: {"siguiendo":"true"} and {"siguiendo":1} both give
    // false, as does a missing key.
    co_return v && v->is_boolean() && v->get<bool>();
}

// The object under `key`, an empty map when it is missing or not a map.
QCoro::Task<Result<Json>> innerObjectCall(CallPtr call, const char* key) {
    const HttpResponse r = co_await send(std::move(call));
    const Result<Json> answer = Self::decode(r);
    if (!answer) co_return answer;
    const Json* v = json::present(*answer, key);
    co_return v && v->is_object() ? *v : Json::object();
}

// Lets a plain function return a task of the right type when a check fails before any request; the
// caller meets the error on co_await, just like one from the server.
template <class T>
QCoro::Task<Result<T>> failNow(QString error) {
    co_return Result<T>::failure(std::move(error));
}

// MatchExtension judges by the name alone, so the file need not exist. "a.png" gives image/png,
// while "a.pdf" or a name without a known extension falls back to the generic binary type.
QByteArray imageType(const QString& fileName) {
    const QMimeType t = QMimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    return t.isValid() && t.name().startsWith(QLatin1String("image/")) ? t.name().toLatin1()
                                                                        : QByteArray("application/octet-stream");
}

// The file part "archivo": the file at `path` when given (checked and
// encoded again as every upload is, see checked_upload), else `bytes`, which
// the screens took from checked_upload when the picture was picked.
std::optional<MultipartPart> filePart(const std::optional<QByteArray>& bytes, const QString& fileName,
                                      const QString& path, bool emptyBytesAllowed) {
    MultipartPart part;
    part.name = "archivo";
    part.fileName = fileName;
    part.contentType = imageType(fileName);
    // A path wins over bytes when both are given, and the type found for the picture replaces the
    // one guessed from the name. If fromFile fails the part fails; the bytes are not tried as a
    // second choice.
    if (!path.isEmpty()) {
        const Result<checked_upload::Picture> picture = checked_upload::fromFile(path);
        if (!picture) return std::nullopt;
        part.data = picture->bytes;
        part.contentType = picture->contentType;
        return part;
    }
    // Absent bytes are refused for every caller, empty ones by the caller's choice:
    // sendMessageImage passes false, uploadSocialProfileImage true.
    if (!bytes || (bytes->isEmpty() && !emptyBytesAllowed)) return std::nullopt;
    part.data = *bytes;
    return part;
}

MultipartPart field(const char* name, const QString& value) {
    MultipartPart p;
    p.name = name;
    p.data = value.toUtf8();
    return p;
}

// Read by videoFolder on each call; while it is not empty it replaces the cache folder for
// downloads and for the clean-up alike.
QString g_videoFolderForTests;

// An MP4 (ISO base media) file starts with a box whose type is "ftyp".
bool looksLikeMp4(const QByteArray& head) { return head.size() >= 8 && head.mid(4, 4) == "ftyp"; }

// The first character that is not blank decides: "\n <html>" and "[1]" are text, "abc" is not.
// Blank or empty data counts as text, which makes isVideo turn down an empty body even with a
// video type.
bool looksLikeText(const QByteArray& head) {
    for (char ch : head) {
        if (ch == ' ' || ch == '\n' || ch == '\r' || ch == '\t') continue;
        return ch == '<' || ch == '{' || ch == '[';
    }
    return true;  // empty or blank
}

// The body is a video: an MP4 signature, or a declared video type on bytes
// that do not start like a page or a JSON text.
bool isVideo(const QByteArray& contentType, const QByteArray& head) {
    // The signature outranks the header, so an MP4 sent as application/octet-stream passes.
    // Without it the declared type counts: video/webm with binary bytes is accepted, video/mp4 on
    // a body that starts with "{" is not.
    if (looksLikeMp4(head)) return true;
    return contentType.trimmed().toLower().startsWith("video/") && !looksLikeText(head);
}
}  // namespace

QString SocialSharingService::invalidAnswer(int status) {
    return QStringLiteral("El servidor devolvió una respuesta inválida (%1). Intenta nuevamente.").arg(status);
}

bool SocialSharingService::isValidShareToken(const QString& token) {
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]{1,%1}$").arg(kMaxTokenLength));
    return pattern.match(token).hasMatch();
}

// Makes a value or an error text out of an answer, and the order of the checks matters. A
// transport error is reported in its own words, a 401 is judged before the body so that it needs
// no JSON, and only then must the body be an object. For example, 401 with an HTML page gives
// kSessionExpired, 500 with the same page gives invalidAnswer(500), and 200 with
// {"success":false,"error":"x"} gives "x".
Result<Json> SocialSharingService::decode(const HttpResponse& r) {
    if (r.isTransportError()) return Result<Json>::failure(r.error);
    std::optional<Json> map = json::parse(r.body);
    if (map && !map->is_object()) map.reset();
    const auto serverError = [&]() -> std::optional<QString> {
        if (!map) return std::nullopt;
        const Json* e = json::present(*map, "error");
        if (!e) return std::nullopt;
        return json::text(*e);
    };
    if (r.status == 401) return Result<Json>::failure(serverError().value_or(kSessionExpired));
    if (!map) return Result<Json>::failure(invalidAnswer(r.status));
    const auto success = map->find("success");
    // Only an explicit boolean false refuses; a missing "success" or one of another type leaves
    // the status to decide.
    const bool refused = success != map->end() && success->is_boolean() && !success->get<bool>();
    if (r.status < 400 && !refused) return *map;
    return Result<Json>::failure(serverError().value_or(kRequestFailed));
}

// ---- Conversations and messages

QCoro::Task<Result<Json>> SocialSharingService::conversations(QString userId, QString query) {
    Json q = userQuery(userId);
    const QString trimmed = query.trimmed();
    if (!trimmed.isEmpty()) q["q"] = toStd(trimmed);
    return objectCall(get(QStringLiteral("/mensajeria/conversaciones"), std::move(q)));
}

QCoro::Task<Result<Json>> SocialSharingService::conversation(QString userId, QString otherUserId) {
    PathBuilder p("/mensajeria/conversacion/");
    p.value(otherUserId);
    if (p.bad()) return failNow<Json>(kMissingId);
    return objectCall(get(p.path(), userQuery(userId)));
}

QCoro::Task<Result<Json>> SocialSharingService::sendMessage(QString text, QString otherUserId,
                                                            std::optional<qint64> replyToId, QString userId) {
    PathBuilder p("/mensajeria/conversacion/");
    p.value(otherUserId).literal("/mensajes");
    if (p.bad()) return failNow<Json>(kMissingId);
    Json body = userQuery(userId);
    body["mensaje"] = toStd(text.trimmed());
    if (replyToId) body["respondeAId"] = *replyToId;
    return objectCall(withBody("POST", p.path(), std::move(body)));
}

QCoro::Task<Result<Json>> SocialSharingService::sendMessageImage(std::optional<QByteArray> bytes, QString caption,
                                                                 QString fileName, QString otherUserId,
                                                                 QString filePath, std::optional<qint64> replyToId,
                                                                 QString userId) {
    PathBuilder p("/mensajeria/conversacion/");
    p.value(otherUserId).literal("/mensajes");
    if (p.bad()) return failNow<Json>(kMissingId);
    // The picture is checked before the Call exists, so an unreadable file costs no request. With
    // false, empty bytes count as unreadable too.
    std::optional<MultipartPart> file = filePart(bytes, fileName, filePath, false);
    if (!file) return failNow<Json>(kChatImageUnreadable);
    auto c = std::make_shared<Call>();
    c->method = "POST";
    c->path = p.path();
    c->timeoutMs = kTransferTimeoutMs;
    c->multipart << field("userId", userId);
    if (!caption.trimmed().isEmpty()) c->multipart << field("mensaje", caption.trimmed());
    if (replyToId) c->multipart << field("respondeAId", QString::number(*replyToId));
    c->multipart << *file;
    return objectCall(c);
}

// One endpoint serves both directions, told apart by "activa". The id is a number, so its text is
// never empty, "." or ".." and bad() needs no check; the same holds for likePublication and
// socialPlaylistDetail.
QCoro::Task<Result<Json>> SocialSharingService::reactToMessage(bool active, qint64 messageId, QString kind,
                                                               QString userId) {
    PathBuilder p("/mensajeria/");
    p.value(QString::number(messageId)).literal("/reacciones");
    Json body = userQuery(userId);
    body["tipo"] = toStd(kind);
    body["activa"] = active;
    return listCall(withBody("POST", p.path(), std::move(body)), "reacciones");
}

QCoro::Task<Result<Json>> SocialSharingService::searchUsers(QString userId, QString query) {
    Json q = userQuery(userId);
    if (!query.isEmpty()) q["q"] = toStd(query);
    return listCall(get(QStringLiteral("/mensajeria/usuarios"), std::move(q)), "usuarios");
}

// ---- Activity and badges

QCoro::Task<Result<Json>> SocialSharingService::socialActivity(QString userId) {
    return objectCall(get(QStringLiteral("/social/actividad"), userQuery(userId)));
}

QCoro::Task<Result<Unit>> SocialSharingService::markSocialActivityRead(QString userId) {
    return unitCall(withBody("POST", QStringLiteral("/social/actividad/leer"), userQuery(userId)));
}

QCoro::Task<Result<Json>> SocialSharingService::socialPendingCounts(QString userId) {
    return objectCall(get(QStringLiteral("/social/pendientes"), userQuery(userId)));
}

// ---- Shares

QCoro::Task<Result<Json>> SocialSharingService::createShare(const Json& referenceId, const QString& kind,
                                                            const QString& userId, const ShareOptions& options) {
    // The reference arguments are read before this function returns, since it is no coroutine and
    // the Call holds its own copies. Made into a coroutine, it could read them after they are
    // gone, such as the temporary ShareOptions{} of the short overload.
    Json body = userQuery(userId);
    body["tipo"] = toStd(kind);
    body["referenciaId"] = referenceId;
    if (options.recipient && !options.recipient->trimmed().isEmpty())
        body["destinatario"] = toStd(options.recipient->trimmed());
    if (options.message && !options.message->trimmed().isEmpty()) body["mensaje"] = toStd(options.message->trimmed());
    if (options.year) body["anio"] = *options.year;
    // Sent for a song only, and forced into 0 to 86400: -5 goes out as 0 and 90000 as 86400.
    if (kind == QLatin1String("cancion")) body["previewInicioSegundos"] = std::clamp(options.previewStartSeconds, 0, 86400);
    return objectCall(withBody("POST", QStringLiteral("/compartir"), std::move(body)));
}

QCoro::Task<Result<Json>> SocialSharingService::createShare(const Json& referenceId, const QString& kind,
                                                            const QString& userId) {
    return createShare(referenceId, kind, userId, ShareOptions{});
}

QCoro::Task<Result<Json>> SocialSharingService::publicShare(QString token) {
    if (!isValidShareToken(token)) return failNow<Json>(kInvalidShareToken);
    PathBuilder p("/compartir/");
    p.value(token).literal("/datos");
    if (p.bad()) return failNow<Json>(kInvalidShareToken);
    auto c = std::make_shared<Call>();
    c->path = p.path();
    c->session = false;
    return objectCall(c);
}

namespace {
// The id of a song map as a path value: an integer (or a real without a
// fraction) in decimal, a text as it is; anything else has none.
QString songIdText(const Json& song, const char* key) {
    const Json* v = json::present(song, key);
    if (!v) return {};
    if (v->is_number_integer() || v->is_number_unsigned()) return json::text(*v);
    if (v->is_number_float()) {
        const double d = v->get<double>();
        // A real such as 42.0 becomes "42", while 42.5 gives no id. The bound 9e15 lies below
        // 2^53, up to which a double holds every whole number exactly, and it keeps the cast to
        // qint64 in range.
        if (std::isfinite(d) && d == std::trunc(d) && std::abs(d) < 9e15) return QString::number(qint64(d));
        return {};
    }
    if (v->is_string()) return json::text(*v).trimmed();
    return {};
}

// Returns a copy of the song with the playback fields of the answer laid over it; its other keys
// stay as they came. `song` is taken by value because it is used after the request, when the
// caller's map may be gone.
QCoro::Task<Result<Json>> playable(CallPtr call, Json song) {
    const HttpResponse r = co_await send(std::move(call));
    const Result<Json> answer = Self::decode(r);
    if (!answer) co_return answer;
    const Json& t = *answer;
    const auto valueOr = [&](const char* key, const char* fallback) -> Json {
        const Json* v = json::present(t, key);
        return v ? *v : Json(fallback);
    };
    Json out = song;
    const Json* audio = json::present(t, "audio_url");
    // A missing URL is stored as null and is no failure: an old audio_url in the song does not
    // survive, and the caller must check for null.
    out["audio_url"] = audio ? *audio : Json();
    out["audio_format"] = valueOr("audio_format", "mp3");
    out["mime_type"] = valueOr("mime_type", "audio/mpeg");
    // The song's own cover wins; the answer's is used only when the song has none, and the key
    // then exists even if it is null.
    if (!json::present(song, "portada_url")) {
        const Json* cover = json::present(t, "portada_url");
        out["portada_url"] = cover ? *cover : Json();
    }
    co_return out;
}
}  // namespace

QCoro::Task<Result<Json>> SocialSharingService::playableSong(Json song) {
    // An "id" that is missing or of an unusable kind, such as true or 42.5, falls through to
    // "songId"; when neither gives a text, the call fails before any request.
    QString id = songIdText(song, "id");
    if (id.isEmpty()) id = songIdText(song, "songId");
    if (id.isEmpty()) return failNow<Json>(kMissingId);
    PathBuilder p("/canciones/");
    p.value(id).literal("/media-token");
    if (p.bad()) return failNow<Json>(kMissingId);
    auto c = std::make_shared<Call>();
    c->path = p.path();
    c->query = Json{{"compatible", "1"}};
    c->session = false;
    return playable(c, std::move(song));
}

// Takes a "mime_type" that is not blank, else looks "audio_format" up in lower case: "FLAC" gives
// audio/flac, and "alac" gives audio/mp4 because ALAC is usually carried in an MP4 container. An
// unknown or missing format gives nullopt.
std::optional<QString> SocialSharingService::audioMimeType(const Json& song) {
    const Json* mime = json::present(song, "mime_type");
    const QString type = mime ? json::text(*mime).trimmed() : QString();
    if (!type.isEmpty()) return type;
    const Json* format = json::present(song, "audio_format");
    const QString f = format ? json::text(*format).toLower() : QString();
    static const QHash<QString, QString> types = {
        {QStringLiteral("flac"), QStringLiteral("audio/flac")}, {QStringLiteral("wav"), QStringLiteral("audio/wav")},
        {QStringLiteral("m4a"), QStringLiteral("audio/mp4")},   {QStringLiteral("alac"), QStringLiteral("audio/mp4")},
        {QStringLiteral("opus"), QStringLiteral("audio/ogg")},  {QStringLiteral("ogg"), QStringLiteral("audio/ogg")},
        {QStringLiteral("oga"), QStringLiteral("audio/ogg")},   {QStringLiteral("aac"), QStringLiteral("audio/aac")},
        {QStringLiteral("aif"), QStringLiteral("audio/aiff")},  {QStringLiteral("aiff"), QStringLiteral("audio/aiff")},
        {QStringLiteral("mp3"), QStringLiteral("audio/mpeg")}};
    const auto it = types.find(f);
    if (it == types.end()) return std::nullopt;
    return *it;
}

// ---- People and profiles

QCoro::Task<Result<Json>> SocialSharingService::searchPublicProfiles(QString userId, QString query) {
    Json q = userQuery(userId);
    const QString trimmed = query.trimmed();
    if (!trimmed.isEmpty()) q["q"] = toStd(trimmed);
    return listCall(get(QStringLiteral("/social/perfiles"), std::move(q)), "perfiles");
}

QCoro::Task<Result<Json>> SocialSharingService::socialProfile(QString userId, QString targetUserId) {
    PathBuilder p("/social/perfiles/");
    p.value(targetUserId);
    if (p.bad()) return failNow<Json>(kMissingId);
    Json q = userQuery(userId);
    q["ligero"] = "1";
    return objectCall(get(p.path(), std::move(q)));
}

namespace {
// Sends two requests at most. Anything but a 404 is settled by the first answer, and the fallback
// Call is then never sent. After a 404 the second answer decides alone, so if it fails too, its
// error is the one reported.
QCoro::Task<Result<Json>> profileContent(CallPtr call, CallPtr fallback, QString kind) {
    const HttpResponse r = co_await send(std::move(call));
    if (r.isTransportError() || r.status != 404) {
        const Result<Json> answer = Self::decode(r);
        if (!answer) co_return answer;
        co_return listFrom(*answer, "items", r.status);
    }
    // A server without the content endpoint: the full profile's own lists.
    const HttpResponse full = co_await send(std::move(fallback));
    const Result<Json> answer = Self::decode(full);
    if (!answer) co_return answer;
    // The full profile is read under "contenido" for shared items; every other kind is looked up
    // under its own name, and an absent list comes back empty.
    const std::string key = kind == QLatin1String("compartidos") ? std::string("contenido") : toStd(kind);
    co_return listFrom(*answer, key.c_str(), full.status);
}
}  // namespace

QCoro::Task<Result<Json>> SocialSharingService::socialProfileContent(QString userId, QString targetUserId,
                                                                     QString kind) {
    PathBuilder profile("/social/perfiles/");
    profile.value(targetUserId);
    if (profile.bad()) return failNow<Json>(kMissingId);
    Json q = userQuery(userId);
    q["tipo"] = toStd(kind);
    // The page is fixed to the first, with a limit of 20; the fallback request sends neither
    // value, so its list may be longer.
    q["pagina"] = "1";
    q["limite"] = "20";
    CallPtr content = get(profile.path() + QStringLiteral("/contenido"), std::move(q));
    return profileContent(content, get(profile.path(), userQuery(userId)), kind);
}

QCoro::Task<Result<Json>> SocialSharingService::socialProfileRelationships(QString userId, QString targetUserId,
                                                                           QString kind) {
    PathBuilder p("/social/perfiles/");
    p.value(targetUserId).literal("/relaciones");
    if (p.bad()) return failNow<Json>(kMissingId);
    Json q = userQuery(userId);
    q["tipo"] = toStd(kind);
    return listCall(get(p.path(), std::move(q)), "usuarios");
}

// The result is the state the server reports under "siguiendo", not an echo of `follow`; a missing
// flag reads as false.
QCoro::Task<Result<bool>> SocialSharingService::followUser(QString userId, QString targetUserId, bool follow) {
    PathBuilder p("/social/perfiles/");
    p.value(targetUserId).literal("/seguir");
    if (p.bad()) return failNow<bool>(kMissingId);
    Json body = userQuery(userId);
    body["seguir"] = follow;
    return flagCall(withBody("POST", p.path(), std::move(body)), "siguiendo");
}

QCoro::Task<Result<Json>> SocialSharingService::updateFriendship(QString userId, QString targetUserId,
                                                                 QString action) {
    PathBuilder p("/social/perfiles/");
    p.value(targetUserId).literal("/amistad");
    if (p.bad()) return failNow<Json>(kMissingId);
    Json body = userQuery(userId);
    body["accion"] = toStd(action);
    return innerObjectCall(withBody("POST", p.path(), std::move(body)), "amistad");
}

// Picks one action for the state. The order settles maps with several flags: friendship beats a
// pending request, and a received request beats one's own, so
// {"solicitudRecibida":true,"solicitudMia":true} gives "aceptar". A missing or non-boolean flag
// counts as false, so an empty map gives "solicitar".
QString SocialSharingService::friendshipAction(const Json& amistad) {
    const auto flag = [&](const char* key) {
        const Json* v = json::present(amistad, key);
        return v && v->is_boolean() && v->get<bool>();
    };
    if (flag("sonAmigos")) return QStringLiteral("eliminar");
    if (flag("solicitudRecibida")) return QStringLiteral("aceptar");
    if (flag("solicitudMia")) return QStringLiteral("cancelar");
    return QStringLiteral("solicitar");
}

// ---- The signed-in user's profile and account

QCoro::Task<Result<Unit>> SocialSharingService::updateSocialProfile(const QString& userId, const Json& fields) {
    Json body = userQuery(userId);
    if (fields.is_object())
        for (auto it = fields.begin(); it != fields.end(); ++it) body[it.key()] = it.value();
    return unitCall(withBody("PUT", QStringLiteral("/social/mi-perfil"), std::move(body)));
}

namespace {
// An accepted upload without a "url" is a success with an empty text, so callers must test for
// that.
QCoro::Task<Result<QString>> uploadCall(CallPtr call) {
    const HttpResponse r = co_await send(std::move(call));
    const Result<Json> answer = Self::decode(r);
    if (!answer) co_return Result<QString>::failure(answer.error());
    const Json* url = json::present(*answer, "url");
    co_return url ? json::text(*url) : QString();
}
}  // namespace

// `kind` becomes the last path segment, so an empty one is refused like a missing id. Empty bytes
// are let through here; absent bytes without a path, or a path that fails, give
// kProfileImageUnreadable.
QCoro::Task<Result<QString>> SocialSharingService::uploadSocialProfileImage(std::optional<QByteArray> bytes,
                                                                            QString fileName, QString kind,
                                                                            QString filePath, QString userId) {
    PathBuilder p("/social/mi-perfil/media/");
    p.value(kind);
    if (p.bad()) return failNow<QString>(kMissingId);
    std::optional<MultipartPart> file = filePart(bytes, fileName, filePath, true);
    if (!file) return failNow<QString>(kProfileImageUnreadable);
    auto c = std::make_shared<Call>();
    c->method = "POST";
    c->path = p.path();
    c->timeoutMs = kTransferTimeoutMs;
    c->multipart << field("userId", userId) << *file;
    return uploadCall(c);
}

QCoro::Task<Result<bool>> SocialSharingService::updateSocialPrivacy(QString userId, bool showFollowing) {
    Json body = userQuery(userId);
    body["mostrarSeguidos"] = showFollowing;
    return flagCall(withBody("PUT", QStringLiteral("/social/mi-perfil/privacidad"), std::move(body)),
                    "mostrarSeguidos");
}

QCoro::Task<Result<Json>> SocialSharingService::updateVisibleName(QString userId, QString name) {
    Json body = userQuery(userId);
    body["nombreVisible"] = toStd(name.trimmed());
    return objectCall(withBody("PUT", QStringLiteral("/social/mi-cuenta"), std::move(body)));
}

// ---- Feed and publications

QCoro::Task<Result<Json>> SocialSharingService::socialFeed(QString userId) {
    return listCall(get(QStringLiteral("/social/feed"), userQuery(userId)), "publicaciones");
}

QCoro::Task<Result<Unit>> SocialSharingService::publishContent(qint64 referenceId, QString text, QString kind,
                                                               QString userId) {
    Json body = userQuery(userId);
    body["tipo"] = toStd(kind);
    body["referenciaId"] = referenceId;
    body["texto"] = toStd(text);
    body["audiencia"] = "seguidores";
    return unitCall(withBody("POST", QStringLiteral("/social/publicaciones"), std::move(body)));
}

QCoro::Task<Result<Unit>> SocialSharingService::deletePublication(QString userId, QString publicationId) {
    PathBuilder p("/social/publicaciones/");
    p.value(publicationId);
    if (p.bad()) return failNow<Unit>(kMissingId);
    return unitCall(withBody("DELETE", p.path(), userQuery(userId)));
}

QCoro::Task<Result<bool>> SocialSharingService::likePublication(QString userId, qint64 publicationId, bool like) {
    PathBuilder p("/social/publicaciones/");
    p.value(QString::number(publicationId)).literal("/me-gusta");
    Json body = userQuery(userId);
    body["meGusta"] = like;
    return flagCall(withBody("POST", p.path(), std::move(body)), "meGusta");
}

QCoro::Task<Result<Json>> SocialSharingService::publicationComments(QString userId, QString publicationId) {
    PathBuilder p("/social/publicaciones/");
    p.value(publicationId).literal("/comentarios");
    if (p.bad()) return failNow<Json>(kMissingId);
    return listCall(get(p.path(), userQuery(userId)), "comentarios");
}

QCoro::Task<Result<Unit>> SocialSharingService::commentPublication(QString userId, QString publicationId,
                                                                   QString text) {
    PathBuilder p("/social/publicaciones/");
    p.value(publicationId).literal("/comentarios");
    if (p.bad()) return failNow<Unit>(kMissingId);
    Json body = userQuery(userId);
    body["comentario"] = toStd(text.trimmed());
    return unitCall(withBody("POST", p.path(), std::move(body)));
}

QCoro::Task<Result<Unit>> SocialSharingService::deletePublicationComment(QString userId, QString publicationId,
                                                                         qint64 commentId) {
    PathBuilder p("/social/publicaciones/");
    // Two values share one builder: an empty publicationId marks the path bad even though the
    // number after it is fine.
    p.value(publicationId).literal("/comentarios/").value(QString::number(commentId));
    if (p.bad()) return failNow<Unit>(kMissingId);
    return unitCall(withBody("DELETE", p.path(), userQuery(userId)));
}

// ---- Playlists

QCoro::Task<Result<Json>> SocialSharingService::socialPlaylistDetail(QString userId, qint64 playlistId) {
    PathBuilder p("/social/playlists/");
    p.value(QString::number(playlistId));
    // An answer without a "playlist" map succeeds with an empty object, so callers must test for
    // that.
    return innerObjectCall(get(p.path(), userQuery(userId)), "playlist");
}

QCoro::Task<Result<Json>> SocialSharingService::playlistCollaboration(QString userId, QString playlistId) {
    PathBuilder p("/playlists/");
    p.value(playlistId).literal("/colaboracion");
    if (p.bad()) return failNow<Json>(kMissingId);
    return objectCall(get(p.path(), userQuery(userId)));
}

QCoro::Task<Result<Unit>> SocialSharingService::updatePlaylistCollaboration(QString modo, QString playlistId,
                                                                            QString userId, QStringList usuarios) {
    PathBuilder p("/playlists/");
    p.value(playlistId).literal("/colaboracion");
    if (p.bad()) return failNow<Unit>(kMissingId);
    Json body = userQuery(userId);
    body["modo"] = toStd(modo);
    body["usuarios"] = json::fromStringList(usuarios);
    return unitCall(withBody("PUT", p.path(), std::move(body)));
}

// ---- Yearly review

QCoro::Task<Result<Json>> SocialSharingService::annualSummary(QString userId, std::optional<int> year) {
    Json q = userQuery(userId);
    if (year) q["anio"] = *year;
    return objectCall(get(QStringLiteral("/usuario/resumen-anual"), std::move(q)));
}

QCoro::Task<Result<Unit>> SocialSharingService::markAnnualSeen(QString userId, int year) {
    Json body = userQuery(userId);
    body["anio"] = year;
    return unitCall(withBody("POST", QStringLiteral("/usuario/resumen-anual/visto"), std::move(body)));
}

// Does not wait for a video: it returns the decoded answer, while annualVideoStatus asks for the
// state and downloadAnnualVideo fetches the file, each with its own request.
QCoro::Task<Result<Json>> SocialSharingService::startAnnualVideo(QString userId, int year) {
    Json body = userQuery(userId);
    body["anio"] = year;
    return objectCall(withBody("POST", QStringLiteral("/usuario/resumen-anual/video"), std::move(body)));
}

QCoro::Task<Result<Json>> SocialSharingService::annualVideoStatus(QString userId, int year) {
    Json q = userQuery(userId);
    q["anio"] = year;
    return objectCall(get(QStringLiteral("/usuario/resumen-anual/video/estado"), std::move(q)));
}

// removeLeftoverVideos finds files by a pattern of this shape; change both together, or old videos
// stay behind.
QString SocialSharingService::videoFileName(int year) {
    return QStringLiteral("Mi-%1-en-Vexa-Rodiz.mp4").arg(year);
}

QString SocialSharingService::videoFolder() {
    if (!g_videoFolderForTests.isEmpty()) return g_videoFolderForTests;
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/resumen_anual");
}

void SocialSharingService::setVideoFolderForTests(const QString& folder) { g_videoFolderForTests = folder; }

// Deletes finished videos as well as partial ones, so it must not run while a download is writing
// or a video is still needed.
void SocialSharingService::removeLeftoverVideos() {
    const QString folder = videoFolder();
    const QFileInfo info(folder);
    // A folder that is itself a link is left alone, so that the deletion does not reach into the
    // directory it points to.
    if (!info.isDir() || info.isSymLink()) return;
    QDir dir(folder);
    // The videos and the temporary files of a write that never finished.
    const QStringList names = dir.entryList({QStringLiteral("Mi-*-en-Vexa-Rodiz.mp4*")},
                                            QDir::Files | QDir::System | QDir::Hidden);
    for (const QString& name : names) dir.remove(name);
}

namespace {
// Streams the answer into `target` and returns that path. The file is committed only after the
// whole body has arrived, stayed within the size limit and been judged a video; each failure
// between open and commit cancels it. The shared request stays in the coroutine frame for as long
// as the stream built from it.
QCoro::Task<Result<QString>> downloadVideo(std::shared_ptr<HttpRequest> request, QString target) {
    HttpStream stream(*request);
    const bool head = co_await stream.waitForHead(Self::kCallTimeoutMs);
    if (!head) co_return Result<QString>::failure(stream.error());
    const int status = stream.status();
    if (status > 399) {
        // An error answer is read (up to a small cap) only to word the failure.
        HttpResponse r;
        r.status = status;
        // The cap of 1048576 bytes is tested before each read, so the last chunk may go past it. A
        // JSON object cut short here no longer parses, and the failure is then worded by status.
        while (r.body.size() < 1024 * 1024) {
            const std::optional<QByteArray> chunk = co_await stream.nextChunk(Self::kCallTimeoutMs);
            if (!chunk) co_return Result<QString>::failure(stream.error());
            if (chunk->isEmpty()) break;
            r.body += *chunk;
        }
        // With a status above 399 decode has no way to succeed, so error() is there to read.
        co_return Result<QString>::failure(Self::decode(r).error());
    }
    if (const std::optional<QString> refused = private_files::refuseLink(target))
        co_return Result<QString>::failure(Self::kVideoNotSaved);
    const QByteArray type = stream.header("Content-Type");
    AtomicFile file(target);
    if (!file.open()) co_return Result<QString>::failure(Self::kVideoNotSaved);
    QByteArray head12;
    bool judged = false;
    qint64 total = 0;
    while (true) {
        const std::optional<QByteArray> chunk = co_await stream.nextChunk(Self::kTransferTimeoutMs);
        // No value means the stream failed, an empty chunk that it ended; taking the first for the
        // second would commit a truncated video.
        if (!chunk) {
            file.cancel();
            co_return Result<QString>::failure(stream.error());
        }
        if (chunk->isEmpty()) break;
        total += chunk->size();
        // Checked before the write, so no more than kMaxVideoBytes are handed to the file. A body
        // that is too large is reported as kNotAVideo.
        if (total > Self::kMaxVideoBytes) {
            stream.abort();
            file.cancel();
            co_return Result<QString>::failure(Self::kNotAVideo);
        }
        if (!judged) {
            // Gathers the first 12 bytes across chunks: from chunks of 5, 5 and 20 bytes it takes
            // 5, 5 and 2, and judges on the third. Chunks written before that are given up by
            // cancel if the verdict is no.
            head12 += chunk->left(12 - head12.size());
            if (head12.size() >= 12) {
                judged = true;
                if (!isVideo(type, head12)) {
                    stream.abort();
                    file.cancel();
                    co_return Result<QString>::failure(Self::kNotAVideo);
                }
            }
        }
        if (!file.write(*chunk)) {
            stream.abort();
            file.cancel();
            co_return Result<QString>::failure(Self::kVideoNotSaved);
        }
    }
    // A body shorter than 12 bytes is judged here, once the stream has ended. An empty one fails
    // whatever its type, since it has no signature and counts as text.
    if (!judged && !isVideo(type, head12)) {
        file.cancel();
        co_return Result<QString>::failure(Self::kNotAVideo);
    }
    if (!file.commit()) co_return Result<QString>::failure(Self::kVideoNotSaved);
    co_return target;
}

// Does not use send, which returns the body whole, while the video is streamed; the session
// headers are therefore set here again.
QCoro::Task<Result<QString>> startVideoDownload(QUrl url, QString target) {
    auto request = std::make_shared<HttpRequest>();
    request->url = url;
    auto api = VexaService::create();
    const QString token = co_await api->getSavedToken();
    request->addHeader("Content-Type", "application/json");
    if (!token.isEmpty()) request->addHeader("Authorization", "Bearer " + token.toUtf8());
    Result<QString> r = co_await downloadVideo(request, target);
    co_return r;
}
}  // namespace

QCoro::Task<Result<QString>> SocialSharingService::downloadAnnualVideo(QString userId, int year) {
    const QString folder = videoFolder();
    // The folder is made and checked before any request, so a place that cannot take the video
    // costs no download.
    if (!private_files::makeFolder(folder, true) || QFileInfo(folder).isSymLink())
        return failNow<QString>(kVideoNotSaved);
    Json q = userQuery(userId);
    q["anio"] = year;
    const QUrl url = AppApiConfig::api(QStringLiteral("/usuario/resumen-anual/video/archivo"), q);
    // The year alone sets the file name, so fetching the same year again writes to the same
    // target.
    return startVideoDownload(url, folder + QLatin1Char('/') + videoFileName(year));
}
