// Taste profile calls and the user's blocked songs.
#include "platform/logging.h"
#include "services/app_api_config.h"
#include "servicios/vexa_json_helpers.h"
#include "servicios/vexa_services.h"

namespace {
constexpr int kProfileWithCatalogMs = 15000;
constexpr int kProfileWithoutCatalogMs = 4000;
constexpr int kSaveMs = 25000;
constexpr int kCatalogSearchMs = 8000;
constexpr int kArtistFavoriteMs = 12000;
constexpr int kBlockedMs = 8000;
// The digit separators group 600'000 ms, which is 600 s or ten minutes.
constexpr qint64 kBlockedFreshMs = 600'000;
// The LL suffix makes the whole product 64-bit: 30 * 24 * 3600 * 1000 is 2,592,000,000, above the
// 2,147,483,647 that a 32-bit int can hold.
constexpr qint64 kCachedProfileMaxAgeMs = 30LL * 24 * 3600 * 1000;

// Starting from an explicit array means an empty list is sent as [] and not as null.
Json intList(const QList<qint64>& ids) {
    Json out = Json::array();
    for (qint64 id : ids) out.push_back(id);
    return out;
}

// Decoded as UTF-8 from the raw bytes; an object is copied, any other JSON
// value counts as an empty map; nullopt with `error` when it is not JSON.
std::optional<Json> utf8Map(const HttpResponse& r, QString* error) {
    auto v = VexaService::_decodeJson(r, true, error);
    if (!v) return std::nullopt;
    return v->is_object() ? *v : Json::object();
}
}  // namespace

// The network load, the cache-only read and the save all build their key here, so a changed prefix
// orphans the profiles already stored.
QString VexaService::tasteProfileCacheKey(const QString& userId) {
    return QStringLiteral("music_taste_profile_") + userId;
}

QString VexaService::blockedSongsCacheKey(const QString& userId) {
    return QStringLiteral("cache_blocked_songs_v3_") + userId;
}

// Tries the server first and falls back to the stored profile on a transport error, a status other
// than 200 or an unusable body; it fails only when there is no stored copy either. The arguments
// are taken by value because they are used after the coroutine suspends, but answeredByServer is a
// raw pointer, so its target must outlive the task.
QCoro::Task<Result<MusicTasteProfile>> VexaService::getMusicTasteProfile(QString userId, bool includeCatalog,
                                                                        std::optional<QString> catalogMode,
                                                                        std::optional<int> catalogLimit,
                                                                        bool* answeredByServer) {
    // Holds a reference to the service, so that it stays alive while the coroutine is suspended in
    // _send.
    auto self = shared_from_this();
    using R = Result<MusicTasteProfile>;
    // Cleared first, so that the cached and failed outcomes both leave it false; only a decoded
    // object from the server sets it.
    if (answeredByServer) *answeredByServer = false;
    Json query = {{"userId", toStd(userId)}, {"includeCatalog", includeCatalog ? 1 : 0}};
    // Mode and limit are dropped without an error when the catalogue was not requested.
    if (includeCatalog && catalogMode) query["catalogMode"] = toStd(*catalogMode);
    if (includeCatalog && catalogLimit) query["catalogLimit"] = *catalogLimit;
    const QUrl url = _api(QStringLiteral("/usuario/preferencias-musicales"), query);
    const int timeout = includeCatalog ? kProfileWithCatalogMs : kProfileWithoutCatalogMs;
    const HttpResponse r = co_await _send("GET", url, std::nullopt, {.timeoutMs = timeout, .rule408 = true, .jsonHeader = true});
    QString error = r.error;
    if (error.isEmpty() && r.status != 200)
        error = QStringLiteral("No se pudo cargar preferencias musicales (") + QString::number(r.status) +
                QLatin1Char(')');
    if (error.isEmpty()) {
        auto body = _decodeJson(r, true, &error);
        if (body && body->is_object()) {
            // A reply requested without the catalogue is returned but not stored, so it cannot
            // replace a fuller entry.
            if (includeCatalog) _saveCache(tasteProfileCacheKey(userId), *body);
            if (answeredByServer) *answeredByServer = true;
            co_return MusicTasteProfile::fromJson(*body);
        }
        // Reached with a body only when the JSON is valid but not an object, such as []; if
        // decoding failed, the error was passed to _decodeJson to fill in.
        if (body) error = QStringLiteral("FormatException: el perfil musical no es un objeto");
    }
    VWARN << "⚠️ Preferencias musicales:" << error;
    // The fallback ignores includeCatalog, so a call that did not ask for the catalogue can still
    // get a profile stored by one that did.
    if (auto cached = _readCacheMap(tasteProfileCacheKey(userId), 0, true))
        co_return MusicTasteProfile::fromJson(*cached);
    co_return R::failure(error);
}

// Answers from the cache alone, without a request, and treats a blank user id as having no
// profile.
std::optional<MusicTasteProfile> VexaService::getCachedMusicTasteProfile(const QString& userId) const {
    if (userId.trimmed().isEmpty()) return std::nullopt;
    if (auto cached = _readCacheMap(tasteProfileCacheKey(userId), kCachedProfileMaxAgeMs))
        return MusicTasteProfile::fromJson(*cached);
    return std::nullopt;
}

QCoro::Task<Result<MusicTasteProfile>> VexaService::saveMusicTasteProfile(QList<qint64> artistIds,
                                                                         QList<qint64> genreIds, QString userId,
                                                                         Json weights) {
    auto self = shared_from_this();
    using R = Result<MusicTasteProfile>;
    Json body = Json::object();
    body["userId"] = toStd(userId);
    body["artistasIds"] = intList(artistIds);
    body["generosIds"] = intList(genreIds);
    // Weights that are not an object, including null, are sent as {}.
    body["pesos"] = weights.is_object() ? weights : Json::object();
    const HttpResponse r = co_await _send("POST", _api(QStringLiteral("/usuario/preferencias-musicales")), body,
                                          {.timeoutMs = kSaveMs, .rule408 = true});
    if (r.isTransportError()) co_return R::failure(r.error);
    QString error;
    const std::optional<Json> map = utf8Map(r, &error);
    // The timeout text appears only when a 408 has no JSON body; a 408 that carries JSON goes on
    // to the last return, which prefers the server's own "error" text.
    if (!map)
        co_return R::failure(r.status == 408 ? QStringLiteral("Timeout al guardar tu perfil musical")
                                             : QStringLiteral("El servidor no entregó una respuesta válida al guardar tu perfil"));
    if (r.status == 200) {
        // The server's reply replaces the stored profile, so later cached reads start from what
        // was just saved.
        _saveCache(tasteProfileCacheKey(userId), *map);
        co_return MusicTasteProfile::fromJson(*map);
    }
    co_return R::failure(json::textOf(*map, "error").value_or(QStringLiteral("No se pudo guardar tu perfil musical")));
}

QCoro::Task<Result<Json>> VexaService::searchMusicTasteCatalog(QString query, QString kind) {
    auto self = shared_from_this();
    const QString q = query.trimmed();
    // The length is checked after trimming: " a " becomes "a", size 1, and gives a successful
    // empty list without a request.
    if (q.size() < 2) co_return Json::array();
    const QUrl url = _api(QStringLiteral("/usuario/preferencias-musicales/catalogo"),
                          Json{{"tipo", toStd(kind)}, {"q", toStd(q)}, {"limite", 40}});
    const HttpResponse r = co_await _send("GET", url, std::nullopt, {.timeoutMs = kCatalogSearchMs, .jsonHeader = true});
    if (r.isTransportError()) co_return Result<Json>::failure(r.error);
    if (r.status != 200) co_return Result<Json>::failure(QStringLiteral("No se pudo buscar en el catálogo musical"));
    QString error;
    const auto body = _decodeJson(r, true, &error);
    if (!body) co_return Result<Json>::failure(error);
    co_return vexa_json::asMapList(*body, "resultados");
}

// On success the value is the favourite state the server reports, so false means "not a favourite"
// and not that the call failed.
QCoro::Task<Result<bool>> VexaService::setArtistPreferenceFavorite(qint64 artistId, bool favorite, QString userId) {
    auto self = shared_from_this();
    const QUrl url = _api(QStringLiteral("/usuario/preferencias-musicales/artistas/") + QString::number(artistId) +
                          QStringLiteral("/favorito"));
    const Json body = {{"userId", toStd(userId)}, {"favorito", favorite}};
    const HttpResponse r = co_await _send("PUT", url, body, {.timeoutMs = kArtistFavoriteMs});
    if (r.isTransportError()) co_return Result<bool>::failure(r.error);
    QString error;
    const std::optional<Json> map = utf8Map(r, &error);
    if (!map) co_return Result<bool>::failure(error);
    const Json* success = json::present(*map, "success");
    // Only an explicit boolean false refuses. With status 200, {"favorito": true} has no "success"
    // and yields true, while {"success": false} yields a failure.
    const bool refused = success && success->is_boolean() && !success->get<bool>();
    if (r.status == 200 && !refused) co_return vexa_json::isTrue(*map, "favorito");
    co_return Result<bool>::failure(
        json::textOf(*map, "error").value_or(QStringLiteral("No se pudo actualizar el artista favorito")));
}

// Has no failure result: an empty set can mean that nothing is blocked or that the load failed,
// and only the log tells them apart.
QCoro::Task<QSet<QString>> VexaService::getBlockedSongIds(QString userId) {
    auto self = shared_from_this();
    const QString key = blockedSongsCacheKey(userId);
    auto asSet = [](const Json& list) {
        QSet<QString> out;
        for (const Json& item : list) out.insert(json::text(item));
        return out;
    };
    // A cached empty array is a hit too, so a user with no blocked songs does not cause a request
    // each time.
    if (auto cached = _readCacheRaw(key, kBlockedFreshMs); cached && cached->is_array()) co_return asSet(*cached);
    const QUrl url = _api(QStringLiteral("/usuario/canciones-bloqueadas"), Json{{"userId", toStd(userId)}});
    const HttpResponse r = co_await _send("GET", url, std::nullopt, {.timeoutMs = kBlockedMs, .rule408 = true});
    QString error = r.error;
    if (r.status == 200) {
        const auto body = _decodeJson(r, false, &error);
        if (body && vexa_json::isTrue(*body, "success")) {
            const Json* list = vexa_json::firstPresent(*body, {"blocked_song_ids", "canciones_bloqueadas"});
            // A successful reply with neither key counts as an empty list and is cached; a value
            // present under a key but not an array is an error and leaves the cache untouched.
            if (!list || list->is_array()) {
                // Ids are turned into text before storing, so cached and fresh lists go through
                // asSet in the same form; the set then drops duplicates.
                Json texts = Json::array();
                if (list)
                    for (const Json& item : *list) texts.push_back(toStd(json::text(item)));
                _saveCache(key, texts);
                co_return asSet(texts);
            }
            error = QStringLiteral("FormatException: lista de bloqueadas inválida");
        }
    } else if (error.isEmpty()) {
        error = QStringLiteral("estado ") + QString::number(r.status);
    }
    VWARN << "⚠️ Canciones bloqueadas:" << error;
    co_return QSet<QString>();
}
