/*
 * Holds the shared core of the client: session loading and saving, the sending of requests, the
 * decoding of replies, the response cache and the canonical song maps. A request is built by _send
 * or _sendMultipart and passes through _sendRequest, which reloads the session from the stores,
 * adds the token and performs the call. Replies are decoded in place or on the thread pool,
 * depending on their size. _cachedCall joins the cache readers and the writer around a fetch
 * supplied by the caller. Session saves are bracketed by SessionEvents, so that loads started
 * meanwhile wait for them. Instances share the two stores, while the token and user fields are
 * each instance's own copy.
 */
#include "servicios/vexa_services.h"
#include "platform/clock.h"
#include "platform/logging.h"
#include "platform/preferences_store.h"
#include "platform/pure_work.h"
#include "platform/await_signal.h"
#include "platform/secure_store.h"
#include "servicios/session_events.h"
#include "services/app_api_config.h"

namespace {
// How long a read of the saved session waits for a save under way.
constexpr int kSessionSaveWaitMs = 10000;
// The same key names the token in the protected store and its older plain copy in the preferences,
// so a change here affects both the lookup and the migration in loadSavedAuth.
const QString kTokenKey = QStringLiteral("token");
const QString kUserIdKey = QStringLiteral("userId");
const QString kUsernameKey = QStringLiteral("username");
}  // namespace

namespace {
// The fallback radio mix reads the artist's most played songs through the
// artists family's call; the instance is held weakly so it never keeps
// itself alive.
QCoro::Task<Json> mostPlayedOf(std::weak_ptr<VexaService> weak, QString artistName) {
    // The locked pointer lives in the coroutine frame, so the instance survives until the awaited
    // call ends. When the instance is already gone, the answer is an empty list.
    const auto api = weak.lock();
    if (!api) co_return Json::array();
    auto task = api->masreproducidasartista(std::move(artistName));
    co_return co_await std::move(task);
}
}  // namespace

std::shared_ptr<VexaService> VexaService::create() {
    // The constructor is protected, so std::make_shared cannot reach it. The hooks are installed
    // here and not in the constructor because a weak pointer to the instance exists only once a
    // shared pointer owns it.
    auto service = std::shared_ptr<VexaService>(new VexaService());
    service->artistSongsFirstPage = _cachedArtistFirstPage(service);
    std::weak_ptr<VexaService> weak = service;
    // The lambda only forwards to mostPlayedOf and is no coroutine itself: captures live in the
    // lambda object, whereas the parameters of mostPlayedOf are copied into its own frame and
    // outlast a replaced or destroyed hook.
    service->artistMostPlayed = [weak](QString artistName) { return mostPlayedOf(weak, std::move(artistName)); };
    return service;
}

VexaService::VexaService() : apiBaseUrl(AppApiConfig::apiBaseUrl()) {}

QCoro::Task<void> VexaService::init() {
    auto self = shared_from_this();
    co_await loadSavedAuth();
    loadSavedApiUrl();
}

void VexaService::loadSavedApiUrl() { apiBaseUrl = AppApiConfig::apiBaseUrl(); }

// Refreshes the three session fields from the stores. It waits at most three times 10000 ms, about
// 30 seconds, for pending saves and then reads whatever the stores hold.
QCoro::Task<void> VexaService::loadSavedAuth() {
    auto self = shared_from_this();
    // A save already under way (a sign-in, a sign-out) is what the stores
    // hold next: read after it, never the state from before it.
    for (int waits = 0; SessionEvents::instance().pendingSaves() > 0 && waits < 3; ++waits)
        co_await signalOrTimeout(&SessionEvents::instance(), &SessionEvents::savesSettled, kSessionSaveWaitMs);
    auto& secrets = SecureStore::instance();
    const SecureStore::ReadResult stored = co_await secrets.read(kTokenKey);
    QString t = stored.value.value_or(QString());
    // The preferences store is looked up after each wait: a reference taken
    // before one may outlive the store (tests open a fresh one per case).
    if (!stored.value) {
        // An earlier version kept the token as a plain preference: move it
        // into the protected store once, and forget the plain copy.
        if (auto legacy = PreferencesStore::instance().getString(kTokenKey)) {
            // The plain copy is removed only after the protected write succeeded. If that write
            // fails, the token still serves this load and the next load tries the move again.
            if (co_await secrets.write(kTokenKey, *legacy)) PreferencesStore::instance().remove(kTokenKey);
            t = *legacy;
        }
    }
    token = t;
    auto& prefs = PreferencesStore::instance();
    // A missing entry becomes an empty text, so after a load both optionals hold a value and
    // "unknown" shows as empty.
    _userId = prefs.getString(kUserIdKey).value_or(QString());
    _username = prefs.getString(kUsernameKey).value_or(QString());
}

QCoro::Task<QString> VexaService::getSavedSelectedUser() {
    auto self = shared_from_this();
    co_await loadSavedAuth();
    co_return _userId.value_or(QString());
}

QCoro::Task<QString> VexaService::getSavedUsername() {
    auto self = shared_from_this();
    co_await loadSavedAuth();
    co_return _username.value_or(QString());
}

QCoro::Task<QString> VexaService::getSavedToken() {
    auto self = shared_from_this();
    co_await loadSavedAuth();
    co_return token;
}

QCoro::Task<bool> VexaService::saveAuth(QString newToken, QString userId) {
    auto self = shared_from_this();
    // The save is announced before the first suspension, so a loadSavedAuth started during the
    // write waits for endSave. Calling loadSavedAuth between the two would make this save wait for
    // itself, and a new early return must still reach endSave.
    SessionEvents::instance().beginSave();
    const bool stored = co_await SecureStore::instance().write(kTokenKey, newToken);
    auto& prefs = PreferencesStore::instance();
    // A disk that cannot keep the user id still lets this run be signed
    // in: the store holds it in memory and has told the user.
    prefs.setString(kUserIdKey, userId);
    // Success is judged by reading the id back, so a value the store holds only in memory counts
    // as saved.
    const bool userIdSaved = prefs.getString(kUserIdKey) == userId;
    // A leftover plain token has to go: loadSavedAuth would take it up again whenever the
    // protected store has none. The result also depends on its removal.
    if (prefs.contains(kTokenKey)) prefs.remove(kTokenKey);
    const bool plainTokenGone = !prefs.contains(kTokenKey);
    token = newToken;
    _userId = userId;
    const bool ok = stored && userIdSaved && plainTokenGone;
    SessionEvents::instance().endSave(newToken, userId, ok);
    co_return ok;
}

QString VexaService::storedUsername() { return PreferencesStore::instance().getString(kUsernameKey).value_or(QString()); }

// Store and field change together, because the next loadSavedAuth overwrites the field with the
// stored name.
void VexaService::saveAuthUsername(const QString& username) {
    PreferencesStore::instance().setString(kUsernameKey, username);
    _username = username;
}

// Strips trailing slashes from a copy of the base, so one ending in "/api//" is passed on as
// "/api" and apiBaseUrl keeps its text.
QUrl VexaService::_api(const QString& path, const Json& query) const {
    QString base = apiBaseUrl;
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    return AppApiConfig::build(base, path, query);
}

// Not a coroutine: the reference parameters are copied into the request before the task is
// returned, so the caller's url and body need not outlive this call.
QCoro::Task<HttpResponse> VexaService::_send(const QByteArray& method, const QUrl& url,
                                             const std::optional<Json>& body, CallOptions options) {
    HttpRequest request;
    request.method = method;
    request.url = url;
    if (body) request.body = json::dump(*body);
    // The presence of a body counts, not its JSON value, so a body of false still gets the header.
    // Without an explicit choice, a GET without a body gets none and a DELETE without one does.
    if (options.jsonHeader.value_or(body || method == "DELETE"))
        request.addHeader("Content-Type", "application/json");
    request.timeoutMs = options.timeoutMs;
    request.substitute408OnTimeout = options.rule408;
    if (options.maxBodyBytes) request.maxBodyBytes = *options.maxBodyBytes;
    return _sendRequest(std::move(request));
}

QCoro::Task<HttpResponse> VexaService::_sendMultipart(const QByteArray& method, const QUrl& url,
                                                      QList<MultipartPart> parts, CallOptions options) {
    HttpRequest request;
    request.method = method;
    request.url = url;
    // No content type is set here, since a multipart type must name the boundary that is chosen
    // when the parts are encoded. Of the options, only the two time-out settings are used.
    request.multipart = std::move(parts);
    request.timeoutMs = options.timeoutMs;
    request.substitute408OnTimeout = options.rule408;
    return _sendRequest(std::move(request));
}

QCoro::Task<HttpResponse> VexaService::_sendRequest(HttpRequest request) {
    auto self = shared_from_this();
    // The session is read before the header is added, so a sign-in or sign-out made through
    // another instance takes effect on this request.
    co_await loadSavedAuth();
    _addSessionHeader(request);
    // Copied for the log line below, because the request is moved into the send. Only transport
    // errors are logged; a refusing HTTP status is left to the caller.
    const QByteArray method = request.method;
    const QUrl url = request.url;
    HttpResponse r = co_await Http::send(std::move(request));
    if (r.isTransportError()) VWARN << "❌" << method << redactSecrets(url.toString()) << r.error;
    co_return r;
}

void VexaService::_addSessionHeader(HttpRequest& request) const {
    if (!token.isEmpty()) request.addHeader("Authorization", "Bearer " + token.toUtf8());
}

std::optional<Json> VexaService::_decodeJson(const HttpResponse& r, bool forceUtf8, QString* error) {
    // Valid UTF-8 is parsed as it came: a detour through a QString and back
    // holds the body three more times (22 MB of favourites became 130 MB).
    if (forceUtf8 && QUtf8StringView(r.body).isValidUtf8()) {
        auto parsed = json::parse(r.body);
        if (!parsed && error) *error = QStringLiteral("FormatException: respuesta JSON inválida");
        return parsed;
    }
    // With forceUtf8 this point is reached only by a body that is not valid UTF-8; otherwise the
    // response's own text decoding applies. The error text is written on failure only, and the
    // pointer may be null.
    const std::optional<QString> text = forceUtf8 ? r.utf8Text() : r.text();
    if (!text) {
        if (error) *error = QStringLiteral("FormatException: cuerpo con bytes inválidos");
        return std::nullopt;
    }
    auto parsed = json::parse(*text);
    if (!parsed && error) *error = QStringLiteral("FormatException: respuesta JSON inválida");
    return parsed;
}

QFuture<VexaService::DecodedJson> VexaService::_decodeJsonOffUiThread(const HttpResponse& r, bool forceUtf8) {
    // The response is captured by value because the pool may run this after the caller's reference
    // is gone.
    auto decode = [r, forceUtf8] {
        DecodedJson d;
        d.value = _decodeJson(r, forceUtf8, &d.error);
        return d;
    };
    if (r.body.size() >= pure_work::kLargeInputBytes) return pure_work::onPool("json", std::move(decode));
    return QtFuture::makeReadyFuture(pure_work::inPlace("json", std::move(decode)));
}

std::optional<Json> VexaService::_readCacheRaw(const QString& key, qint64 maxAgeMs, bool ignoreExpiration) const {
    auto& prefs = PreferencesStore::instance();
    if (!prefs.contains(key)) return std::nullopt;
    const auto text = prefs.getString(key);
    if (!text) {
        VWARN << "⚠️ [CACHE] Cache inválido" << key << "valor de otro tipo";
        return std::nullopt;
    }
    // No save time counts as 0 (never fresh); a save time of another kind
    // makes the entry invalid, also for a read that ignores its age.
    const QString timeKey = _cacheTimeKey(key);
    const std::optional<qint64> savedTime = prefs.getInt(timeKey);
    if (!savedTime && prefs.contains(timeKey)) {
        VWARN << "⚠️ [CACHE] Cache inválido" << key << "hora de guardado de otro tipo";
        return std::nullopt;
    }
    // The limit itself is still fresh: with a maximum of 60000 and a save at 100000, the entry is
    // valid at 160000 and expired at 160001. A save time ahead of the clock gives a negative age
    // and also counts as fresh.
    if (!ignoreExpiration && Clock::nowMs() - savedTime.value_or(0) > maxAgeMs) return std::nullopt;
    auto parsed = json::parse(*text);
    if (!parsed) {
        VWARN << "⚠️ [CACHE] Cache inválido" << key << "JSON ilegible";
        return std::nullopt;
    }
    return parsed;
}

std::optional<Json> VexaService::_readCacheMap(const QString& key, qint64 maxAgeMs, bool ignoreExpiration) const {
    auto v = _readCacheRaw(key, maxAgeMs, ignoreExpiration);
    if (v && v->is_object()) return v;
    return std::nullopt;
}

std::optional<Json> VexaService::_readCacheListMap(const QString& key, qint64 maxAgeMs,
                                                   bool ignoreExpiration) const {
    auto v = _readCacheRaw(key, maxAgeMs, ignoreExpiration);
    if (!v || !v->is_array()) return std::nullopt;
    Json out = Json::array();
    // Items that are not maps are dropped, so [1, {"id": 2}] gives [{"id": 2}]. Moving them out is
    // fine, as the parsed list is local.
    for (auto& item : *v)
        if (item.is_object()) out.push_back(std::move(item));
    return out;
}

void VexaService::_saveCache(const QString& key, const Json& value) const {
    auto& prefs = PreferencesStore::instance();
    // The value is written before its time, and a failed first write skips the second, so a
    // refused value does not make the old entry look fresh.
    if (!prefs.setString(key, json::dumpText(value)) || !prefs.setInt(_cacheTimeKey(key), Clock::nowMs()))
        VWARN << "⚠️ [CACHE] No se pudo guardar cache" << key
              << QStringLiteral("(el almacén de preferencias no aceptó la escritura)");
}

QCoro::Task<std::optional<Json>> VexaService::_cachedCall(QString key, qint64 freshAgeMs, CacheFetch fetch) {
    auto self = shared_from_this();
    if (auto fresh = _readCacheRaw(key, freshAgeMs)) co_return fresh;
    // The fetch must give nullopt for a failure: any value, even an empty list, is stored and
    // answers later calls until it ages out.
    std::optional<Json> value = co_await fetch();
    if (value) {
        _saveCache(key, *value);
        co_return value;
    }
    // The age of 0 has no effect here, since expiry is ignored; an entry of another kind or with
    // unreadable JSON still gives nullopt.
    co_return _readCacheRaw(key, 0, true);
}

namespace {
// Names from a list of maps or texts, or a single non-blank text.
Json listaNombres(const Json* v) {
    Json out = Json::array();
    if (!v) return out;
    if (v->is_array()) {
        for (const Json& item : *v) {
            QString t;
            if (item.is_object()) {
                if (auto n = json::textOf(item, "nombre"))
                    t = *n;
                else if (auto n2 = json::textOf(item, "name"))
                    t = *n2;
            } else {
                t = json::text(item);
            }
            // Trimming only decides whether a list item is blank; the name keeps its outer spaces.
            // A single text, handled below, is stored trimmed.
            if (!t.trimmed().isEmpty()) out.push_back(toStd(t));
        }
    } else if (v->is_string()) {
        const QString s = fromStd(v->get<std::string>()).trimmed();
        if (!s.isEmpty()) out.push_back(toStd(s));
    }
    return out;
}

// The order of the keys is their priority, and null values are passed over: {"title": null,
// "titulo": "X"} gives "X" for those two keys. The pointer refers into the map and is valid only
// while that map lives unchanged.
const Json* firstOf(const Json& map, std::initializer_list<const char*> keys) {
    for (const char* k : keys)
        if (const Json* v = json::present(map, k)) return v;
    return nullptr;
}

// Each item must be a string, as listaNombres guarantees; another JSON type would make get throw.
QString joinNames(const Json& names) {
    QStringList parts;
    for (const Json& n : names) parts << fromStd(n.get<std::string>());
    return parts.join(QStringLiteral(", "));
}
}  // namespace

// Lookups read the input map while results go to a copy, so no value written here influences a
// later lookup.
Json VexaService::_normalizarCancion(const Json& map) {
    const Json artists = listaNombres(firstOf(map, {"artistas", "artist_es", "artista_es"}));
    const Json genres = listaNombres(firstOf(map, {"generos", "genre_es"}));
    QString id;
    if (auto v = json::textOf(map, "id"))
        id = *v;
    else if (auto k = json::textOf(map, "key"))
        id = *k;

    // Fields without a canonical name are carried along. Input that is not a map starts from an
    // empty object, because assigning by key to an array or a text would throw.
    Json out = map.is_object() ? map : Json::object();
    out["id"] = toStd(id);
    out["key"] = toStd(id);
    if (const Json* t = firstOf(map, {"title", "titulo"}))
        out["title"] = *t;
    else
        out["title"] = "";
    if (const Json* a = json::present(map, "album"))
        out["album"] = *a;
    else
        out["album"] = "Desconocido";
    out["artist_es"] = artists;
    if (const Json* a = firstOf(map, {"artist", "artista"}))
        out["artist"] = *a;
    else
        out["artist"] = toStd(joinNames(artists));
    out["genre_es"] = genres;
    if (const Json* g = firstOf(map, {"genre", "genero"}))
        out["genre"] = *g;
    else
        out["genre"] = toStd(joinNames(genres));
    if (const Json* d = firstOf(map, {"duration", "duracion", "duracion_ms"}))
        out["duration"] = *d;
    else
        out["duration"] = nullptr;
    if (const Json* t = firstOf(map, {"thumb", "portada_url"}))
        out["thumb"] = toStd(AppApiConfig::normalizeMediaUrl(json::text(*t)));
    else
        out["thumb"] = nullptr;
    // A song without an audio address gets an empty text rather than null, and
    // _normalizarCanciones then leaves it out.
    if (const Json* m = firstOf(map, {"mediaKey", "audio_url"}))
        out["mediaKey"] = toStd(AppApiConfig::normalizeMediaUrl(json::text(*m)));
    else
        out["mediaKey"] = "";
    if (const Json* p = firstOf(map, {"playCount", "total_reproducciones"}))
        out["playCount"] = *p;
    else
        out["playCount"] = 0;
    return out;
}

Json VexaService::_normalizarCanciones(const Json& value) {
    Json out = Json::array();
    if (!value.is_array()) return out;
    for (const Json& item : value) {
        if (!item.is_object()) continue;
        Json n = _normalizarCancion(item);
        // Songs lacking an id or an audio address are dropped, so the result can be shorter than
        // the input. The order is kept and repeated ids are not merged.
        if (!json::text(n["id"]).isEmpty() && !json::text(n["mediaKey"]).isEmpty()) out.push_back(std::move(n));
    }
    return out;
}
