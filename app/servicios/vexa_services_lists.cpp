// Recommendations and song lists of the home screens: the personalised mix
// (with its process-wide copy), random and surprise songs, recommendations,
// the most played and the recently played songs.
#include "platform/clock.h"
#include "platform/logging.h"
#include "platform/preferences_store.h"
#include "servicios/vexa_json_helpers.h"
#include "servicios/vexa_services.h"

#include <QRandomGenerator>
#include <algorithm>

using vexa_json::isTrue;
using vexa_json::valueOf;

namespace {
constexpr int kPersonalizedTimeoutMs = 20000;
constexpr int kRandomTimeoutMs = 8000;
constexpr int kSurpriseTimeoutMs = 25000;
constexpr int kRecommendedTimeoutMs = 8000;
constexpr int kRecentTimeoutMs = 4000;
constexpr qint64 kPersonalizedFreshMs = 600'000;  // strictly younger than this
constexpr qint64 kRandomFreshMs = 600'000;
constexpr qint64 kLocalListsFreshMs = 1'800'000;
constexpr int kMixSize = 150;

// A copy in a new uniformly random order (the ordinary random source: these
// lists need no unpredictability), cut to the mix size.
SongList shuffledMix(SongList songs) {
    // The list was taken by value, so shuffling leaves the caller's copy in its own order.
    // Shuffling before the cut matters: from 200 songs the result is a random 150, whereas cutting
    // first would always drop the last 50.
    std::shuffle(songs.begin(), songs.end(), *QRandomGenerator::global());
    if (songs.size() > kMixSize) songs.resize(kMixSize);
    return songs;
}

// The songs of a stored list of song maps; none when the text is not a list.
std::optional<SongList> songsFromStoredText(const QString& text) {
    const auto parsed = json::parse(text);
    // Text that doesn't parse gives no value, which differs from a stored empty list: the caller
    // goes on to its next source for the first and accepts the second.
    if (!parsed || !parsed->is_array()) return std::nullopt;
    return Song::listFromJson(*parsed);
}

SongList songsOf(const Json& canonicalMaps) { return Song::listFromJson(canonicalMaps); }

SongList songsOf(const std::optional<Json>& maybeMaps) { return maybeMaps ? songsOf(*maybeMaps) : SongList(); }
}  // namespace

QString VexaService::personalizedCacheKey(const QString& userId) {
    return QStringLiteral("cache_personalized_random_v1_") + userId;
}
// The limit is part of the key, so lists of different lengths don't overwrite each other. User "7"
// with limit 150 gives "cache_random_songs_v3_7_150".
QString VexaService::randomSongsCacheKey(const QString& userId, int limit) {
    return QStringLiteral("cache_random_songs_v3_") + userId + QLatin1Char('_') + QString::number(limit);
}
// The suffix is fixed text, not built from kMixSize, so a change of the mix size keeps using the
// same entry unless the key is changed too.
QString VexaService::surpriseCacheKey(const QString& userId) {
    return QStringLiteral("cache_surprise_songs_v1_") + userId + QStringLiteral("_150");
}
QString VexaService::recommendedCacheKey(const QString& userId) {
    return QStringLiteral("cache_recommended_v3_local") + userId;
}
QString VexaService::mostPlayedCacheKey(const QString& userId) {
    return QStringLiteral("cache_most_played_v3_local") + userId;
}
QString VexaService::recentCacheKey(const QString& userId, int limit) {
    return QStringLiteral("cache_recientes_v3_local") + userId + QLatin1Char('_') + QString::number(limit);
}

// Looks for the mix in order of cost: the memory copy, a fresh stored copy, the server, then,
// after a bad status, the stored copy at whatever age and finally random songs. A failed
// connection or an unreadable 200 answer ends in a failure for the caller instead of trying those
// last two.
QCoro::Task<Result<SongList>> VexaService::getPersonalizedRandomSongs() {
    auto self = shared_from_this();
    auto& prefs = PreferencesStore::instance();
    const QString userId = co_await getSavedSelectedUser();
    const qint64 now = Clock::nowMs();
    // The memory copy belongs to one user, so the id must match as well as the age. With the limit
    // of 600,000 ms, a copy aged 599,999 ms is used and one aged exactly 600,000 ms is not.
    if (_personalizedMemorySongs && _personalizedMemoryUserId == userId && _personalizedMemoryTime &&
        now - *_personalizedMemoryTime < kPersonalizedFreshMs)
        co_return shuffledMix(*_personalizedMemorySongs);

    const QString key = personalizedCacheKey(userId);
    const std::optional<QString> storedText = prefs.getString(key);
    if (storedText) {
        // A missing time reads as 0, which makes the age equal to the whole current time rather
        // than treating the entry as just saved.
        const qint64 storedAt = prefs.getInt(_cacheTimeKey(key)).value_or(0);
        // Fresh text that can't be read as a list falls through to the request instead of failing
        // the call.
        if (now - storedAt < kPersonalizedFreshMs)
            if (auto songs = songsFromStoredText(*storedText)) co_return shuffledMix(*songs);
    }

    const QUrl url = _api(QStringLiteral("/usuario/recomendaciones-personalizadas"),
                          Json{{"userId", toStd(userId)}, {"limite", kMixSize}});
    const HttpResponse r =
        co_await _send("GET", url, std::nullopt, {.timeoutMs = kPersonalizedTimeoutMs, .rule408 = true});
    if (r.isTransportError()) co_return Result<SongList>::failure(r.error);
    if (r.status == 200) {
        QString error;
        const auto body = _decodeJson(r, true, &error);
        if (!body) co_return Result<SongList>::failure(error);
        if (!body->is_object())
            co_return Result<SongList>::failure(QStringLiteral("FormatException: la mezcla personal no es un objeto"));
        const SongList songs = songsOf(_normalizarCanciones(valueOf(*body, "canciones")));
        // The songs are kept in the order received, before the shuffle and the cut, so later calls
        // within the ten minutes draw a new order from the full list without another request.
        _personalizedMemorySongs = songs;
        // The clock is read again because the earlier value dates from before the request, which
        // may have taken up to its 20 second timeout.
        _personalizedMemoryTime = Clock::nowMs();
        _personalizedMemoryUserId = userId;
        _saveCache(key, Song::listToJson(songs));
        co_return shuffledMix(songs);
    }
    VWARN << QStringLiteral("⚠️ Mezcla personal: estado ") + QString::number(r.status);
    // This reuses the text read before the request and ignores its age: after a refused request an
    // old mix is preferred to plain random songs.
    if (storedText)
        if (auto songs = songsFromStoredText(*storedText)) co_return shuffledMix(*songs);
    // The random list comes from its own cache or request, under its own key, and isn't saved as
    // the personal mix.
    const Json random = co_await getRandomSongs(kMixSize);  // never fails
    co_return shuffledMix(songsOf(random));
}

// Gives songs in each case, never an error: a fresh entry, else the server's list, else the stale
// entry, else an empty array. getPersonalizedRandomSongs relies on this for its last step.
QCoro::Task<Json> VexaService::getRandomSongs(int limit) {
    auto self = shared_from_this();
    const QString userId = co_await getSavedSelectedUser();
    const QString key = randomSongsCacheKey(userId, limit);
    if (auto fresh = _readCacheListMap(key, kRandomFreshMs)) {
        VLOG << QStringLiteral("📂 Usando cache random songs");
        // The entry was filtered before it was saved, but it is filtered again on reading, so a
        // song blocked since then doesn't reappear while the entry is still fresh.
        const Json filtered = co_await _filterBlockedSongs(*fresh, userId);
        co_return filtered;
    }
    const QUrl url = _api(QStringLiteral("/canciones"), Json{{"limite", limit}, {"aleatorio", 1}});
    VLOG << QStringLiteral("🎲 ") + redactSecrets(url.toString());
    const HttpResponse r = co_await _send("GET", url, std::nullopt, {.timeoutMs = kRandomTimeoutMs, .rule408 = true});
    QString error = r.error;
    if (error.isEmpty() && r.status == 200) {
        if (const auto body = _decodeJson(r, false, &error)) {
            // The answer may be an object holding "canciones" or the bare list itself.
            const Json list = body->is_object() ? valueOf(*body, "canciones") : *body;
            const Json normalized = _normalizarCanciones(list);
            const Json songs = co_await _filterBlockedSongs(normalized, userId);
            _saveCache(key, songs);
            VLOG << QStringLiteral("✅ Canciones aleatorias: ") + QString::number(songs.size());
            co_return songs;
        }
    } else if (error.isEmpty()) {
        // A bad status becomes the error text, so connection, status and decoding problems share
        // one warning and one fallback below.
        error = QString::number(r.status);
    }
    VWARN << QStringLiteral("❌ Error en getRandomSongs: ") + error;
    co_return _readCacheListMap(key, 0, true).value_or(Json::array());
}

// Asks the server on each call; the saved copy serves only when that fails. A good answer keeps
// the server's order, while the fallback is shuffled so that repeated failures don't show the same
// sequence.
QCoro::Task<SongList> VexaService::getSurpriseSongs() {
    auto self = shared_from_this();
    const QString userId = co_await getSavedSelectedUser();
    const QString key = surpriseCacheKey(userId);
    const QUrl url = _api(QStringLiteral("/usuario/sorprendeme"), Json{{"userId", toStd(userId)}, {"limite", kMixSize}});
    const HttpResponse r = co_await _send("GET", url, std::nullopt, {.timeoutMs = kSurpriseTimeoutMs});
    QString error = r.error;
    if (error.isEmpty() && r.status != 200) {
        VWARN << QStringLiteral("❌ Sorpréndeme ") + QString::number(r.status) << redactSecrets(r.body.left(300));
        // Filling the error here skips the decoding step and leads to the stored mix.
        error = QStringLiteral("estado ") + QString::number(r.status);
    }
    if (error.isEmpty()) {
        const auto body = _decodeJson(r, true, &error);
        if (body && body->is_object()) {
            const SongList songs = songsOf(_normalizarCanciones(valueOf(*body, "canciones")));
            // An empty answer is returned but not saved, so it doesn't replace the last mix that
            // had songs.
            if (!songs.isEmpty()) _saveCache(key, Song::listToJson(songs));
            co_return songs;
        }
        // When decoding failed, error already holds the reason; only a readable body of the wrong
        // kind needs its own text.
        if (body) error = QStringLiteral("FormatException: la mezcla sorpresa no es un objeto");
    }
    VWARN << QStringLiteral("No se pudo preparar Sorprendeme: ") + error;
    const SongList stale = songsOf(_readCacheListMap(key, 0, true));
    co_return stale.isEmpty() ? SongList() : shuffledMix(stale);
}

namespace {
// What differs between the two lists that localList serves. The members are bare pointers, so they
// must refer to text that outlives the coroutine, as the string literals given below do.
struct LocalListCall {
    const char* path;
    const char* cacheLog;
    const char* apiLog;
    const char* errorLog;
};

// The shared steps of the recommended and most played lists: fresh entry,
// else the request; a failed status or an unsuccessful answer gives the
// stale entry; a failed connection or an unreadable answer reaches the caller.
QCoro::Task<Result<Json>> localList(VexaServicePtr api, LocalListCall call, QString key, Json query, QString userId) {
    // The parameters are taken by value because the coroutine keeps using them after it suspends.
    // The api pointer also keeps the service alive.
    std::optional<Json> entry = api->_readCacheListMap(key, kLocalListsFreshMs);
    if (entry) {
        VLOG << QString::fromUtf8(call.cacheLog);
    } else {
        VLOG << QString::fromUtf8(call.apiLog);
        const HttpResponse r = co_await api->_send("GET", api->_api(QString::fromUtf8(call.path), query), std::nullopt,
                                                   {.timeoutMs = kRecommendedTimeoutMs, .rule408 = true});
        if (r.isTransportError()) co_return Result<Json>::failure(r.error);
        if (r.status == 200) {
            QString error;
            const auto body = VexaService::_decodeJson(r, false, &error);
            if (!body) co_return Result<Json>::failure(error);
            if (!body->is_object())
                co_return Result<Json>::failure(QStringLiteral("FormatException: la respuesta no es un objeto"));
            // A 200 answer without a true "success" isn't returned as an error: it goes on to the
            // stale entry, just like a bad status.
            if (isTrue(*body, "success")) {
                const Json normalized = VexaService::_normalizarCanciones(valueOf(*body, "canciones"));
                const Json songs = co_await api->_filterBlockedSongs(normalized, userId);
                // The filtered list is what gets saved; reading it back filters once more, against
                // the blocks in force by then.
                api->_saveCache(key, songs);
                co_return songs;
            }
        }
        // Reached by a bad status and by an unsuccessful answer alike, so the number logged can be
        // 200.
        VWARN << QString::fromUtf8(call.errorLog) + QString::number(r.status);
        entry = api->_readCacheListMap(key, 0, true);
        // With no entry to fall back on, the caller gets a successful empty list, not a failure.
        if (!entry) co_return Json::array();
    }
    // Fresh and stale entries meet here, so neither reaches the caller without the filter for
    // blocked songs.
    const Json filtered = co_await api->_filterBlockedSongs(*entry, userId);
    co_return filtered;
}
}  // namespace

QCoro::Task<Result<Json>> VexaService::getRecommendedTracks(QString userId) {
    auto self = shared_from_this();
    const LocalListCall call{"/recomendaciones", "[CACHE] Usando cache para recommended",
                             "[API] Obteniendo recomendaciones", "[ERROR] getRecommendedTracks: "};
    const Json query = {{"userId", toStd(userId)}};
    Result<Json> songs = co_await localList(self, call, recommendedCacheKey(userId), query, userId);
    co_return songs;
}

QCoro::Task<Result<Json>> VexaService::getMostPlayedTracks(QString userId) {
    auto self = shared_from_this();
    const LocalListCall call{"/usuario/mas-escuchadas", "[CACHE] Usando cache para most played",
                             "[API] Obteniendo canciones mas escuchadas", "[ERROR] getMostPlayedTracks: "};
    // The limit of 30 isn't part of the cache key, so after a change to it a saved list of the old
    // length is still served until its 30 minutes are over.
    const Json query = {{"userId", toStd(userId)}, {"limite", 30}};
    Result<Json> songs = co_await localList(self, call, mostPlayedCacheKey(userId), query, userId);
    co_return songs;
}

// Tries a fresh entry, then the server, then the stale entry, and ends with an empty list. No
// failure reaches the caller; a problem shows only in the log.
QCoro::Task<SongList> VexaService::obtenerRecientesServidor(QString userId, int limit) {
    auto self = shared_from_this();
    const QString key = recentCacheKey(userId, limit);
    if (auto fresh = _readCacheListMap(key, kLocalListsFreshMs)) {
        VLOG << QStringLiteral("[CACHE] Usando cache para recientes");
        co_return songsOf(*fresh);
    }
    const QUrl url = _api(QStringLiteral("/usuario/recientes"), Json{{"userId", toStd(userId)}, {"limite", limit}});
    const HttpResponse r = co_await _send("GET", url, std::nullopt, {.timeoutMs = kRecentTimeoutMs, .rule408 = true});
    QString error = r.error;
    if (error.isEmpty() && r.status != 200) {
        // The status is logged here and error stays empty, so the warning further down doesn't
        // report the same problem twice.
        VWARN << QStringLiteral("[ERROR] cargando recientes: ") + QString::number(r.status);
    } else if (error.isEmpty()) {
        const auto body = _decodeJson(r, false, &error);
        // All conditions must hold before the entry is replaced. An answer without success or
        // without a real list leaves the saved one alone, and that saved list is returned instead.
        // An empty list does pass and is saved.
        if (body && body->is_object() && isTrue(*body, "success") && valueOf(*body, "canciones").is_array()) {
            const Json songs = _normalizarCanciones((*body)["canciones"]);
            _saveCache(key, songs);
            co_return songsOf(songs);
        }
    }
    if (!error.isEmpty()) VWARN << QStringLiteral("[ERROR] excepcion cargando recientes: ") + error;
    co_return songsOf(_readCacheListMap(key, 0, true));
}
