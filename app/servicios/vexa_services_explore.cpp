// Explore data: recent and trending songs and the genre and year blocks,
// from four parallel sections with one all-in-one fallback, cached six hours.
#include "platform/logging.h"
#include "servicios/vexa_json_helpers.h"
#include "servicios/vexa_services.h"

#include <algorithm>

using vexa_json::firstPresent;
using vexa_json::firstValue;

namespace {
// The four sections run side by side, so their 6 s limits overlap. The fallback starts after them,
// which puts the two stages at about 6 + 9 = 15 s at worst.
constexpr int kSectionTimeoutMs = 6000;
constexpr int kLegacyTimeoutMs = 9000;
constexpr int kHighlightsTimeoutMs = 6000;
constexpr int kMaxSongs = 20;
constexpr int kMaxBlocks = 5;
constexpr int kSongsPerBlock = 12;
// 6 × 60 × 60 × 1000 ms.
constexpr qint64 kExploreFreshMs = 21'600'000;
// "por_año" as its UTF-8 bytes read as Latin-1, as an older server sends it.
const char* const kYearsMisencoded = "por_a\xC3\x83\xC2\xB1o";

// GET of one section: the answer map, or an empty map on any failure.
QCoro::Task<Json> fetchSection(VexaServicePtr api, QString path, Json query, int timeoutMs) {
    // The service pointer is a by-value parameter, so the coroutine frame itself keeps the service
    // alive during the wait.
    const HttpResponse r =
        co_await api->_send("GET", api->_api(path, query), std::nullopt, {.timeoutMs = timeoutMs, .rule408 = true});
    QString error = r.error;
    if (error.isEmpty() && r.status != 200) {
        VWARN << "⚠️ Explorar" << path << r.status << redactSecrets(r.body.left(300));
        co_return Json::object();
    }
    if (error.isEmpty()) {
        const auto body = VexaService::_decodeJson(r, false, &error);
        // A body that is valid JSON but not an object also counts as empty, without a warning. The
        // empty map yields an empty list, which is what sets off the fallback.
        if (body) co_return body->is_object() ? *body : Json::object();
    }
    VWARN << "❌ Explorar" << path << error;
    co_return Json::object();
}

// The older all-in-one answer, asked once when a section came back empty.
QCoro::Task<Json> fetchLegacyExplore(VexaServicePtr api) {
    const Json query = {{"limite_generos", kMaxBlocks},
                        {"limite_anios", kMaxBlocks},
                        {"limite_canciones_bloque", kSongsPerBlock},
                        {"limite_recientes", kMaxSongs},
                        {"limite_populares", kMaxSongs}};
    co_return co_await fetchSection(api, QStringLiteral("/explorar"), query, kLegacyTimeoutMs);
}

Json firstSongs(const Json& value, int max) {
    Json songs = VexaService::_normalizarCanciones(value);
    // The cut follows normalising, so max counts normalised songs. It must not be negative: the
    // cast would turn it into a huge number and nothing would be cut, which is why trendingOf
    // handles that case itself.
    if (songs.size() > static_cast<size_t>(max)) songs.erase(songs.begin() + max, songs.end());
    return songs;
}

Json normalizeBlocks(const Json& value, int maxBlocks, int maxSongs) {
    Json out = Json::array();
    // Each block is a copy, so it can be changed and moved into the result without touching the
    // source.
    for (Json block : vexa_json::asMapList(&value)) {
        if (out.size() >= static_cast<size_t>(maxBlocks)) break;
        const Json songs = firstSongs(firstValue(block, {"canciones_random", "canciones_items", "canciones"}), maxSongs);
        // Both keys get the same list, so a reader of either one sees the same songs. Any later
        // change has to update both.
        block["canciones_random"] = songs;
        block["canciones_items"] = songs;
        const Json* name = firstPresent(block, {"nombre", "titulo"});
        // From here on nombre is text, empty if the block had no name; the sorting by name reads
        // it.
        block["nombre"] = name ? toStd(json::text(*name)) : std::string();
        out.push_back(std::move(block));
    }
    return out;
}

// One empty list is enough to ask the fallback, while all four must be empty to keep a result out
// of the cache.
struct ExploreLists {
    Json recent, trending, genres, years;
    bool anyEmpty() const { return recent.empty() || trending.empty() || genres.empty() || years.empty(); }
    bool allEmpty() const { return recent.empty() && trending.empty() && genres.empty() && years.empty(); }
};

Json recentOf(const Json& m) { return firstSongs(firstValue(m, {"recientes", "nuevos_lanzamientos"}), kMaxSongs); }
// max < 0: no limit beyond what the server sends.
Json trendingOf(const Json& m, int max = kMaxSongs) {
    const Json songs = firstValue(m, {"populares", "tendencias"});
    return max < 0 ? VexaService::_normalizarCanciones(songs) : firstSongs(songs, max);
}
Json genresOf(const Json& m) {
    return normalizeBlocks(firstValue(m, {"por_genero", "generos"}), kMaxBlocks, kSongsPerBlock);
}
Json yearsOf(const Json& m) {
    // The key is accepted in three spellings, tried in this order.
    return normalizeBlocks(firstValue(m, {"por_anio", "por_año", kYearsMisencoded}), kMaxBlocks, kSongsPerBlock);
}
Json highlights(const Json& songs) { return Json{{"populares", songs}}; }
}  // namespace

// The user is part of the key because the lists are filtered per user. The limits are too, so
// changing one starts a fresh entry: user "7" gives a key ending in "7_g5_a5_b12".
QString VexaService::exploreCacheKey(const QString& userId) {
    return QStringLiteral("cache_explore_data_v7_finalizar_local_v9_lazy_covers_") + userId +
           QStringLiteral("_g%1_a%2_b%3").arg(kMaxBlocks).arg(kMaxBlocks).arg(kSongsPerBlock);
}

QCoro::Task<Json> VexaService::getExploreData() {
    auto self = shared_from_this();
    const QString userId = co_await getSavedSelectedUser();
    const QString key = exploreCacheKey(userId);
    // A hit returns the map as it was filtered when saved; the blocked songs are not checked
    // again.
    if (auto cached = _readCacheMap(key, kExploreFreshMs)) {
        VLOG << "[CACHE] Explorar en cache";
        co_return *cached;
    }
    const Json qRecent = {{"limite", kMaxSongs}};
    const Json qBlocks = {{"limite", kMaxBlocks}, {"limite_canciones", 0}};
    // QCoro tasks start running when they are created, so all four requests are under way before
    // the first co_await. Awaiting each one as it is created would run them one after another.
    auto recentTask = fetchSection(self, QStringLiteral("/explorar/recientes"), qRecent, kSectionTimeoutMs);
    auto trendingTask = fetchSection(self, QStringLiteral("/explorar/tendencias"), qRecent, kSectionTimeoutMs);
    auto genresTask = fetchSection(self, QStringLiteral("/explorar/generos"), qBlocks, kSectionTimeoutMs);
    auto yearsTask = fetchSection(self, QStringLiteral("/explorar/anios"), qBlocks, kSectionTimeoutMs);
    ExploreLists lists;
    lists.recent = recentOf(co_await std::move(recentTask));
    lists.trending = trendingOf(co_await std::move(trendingTask));
    lists.genres = genresOf(co_await std::move(genresTask));
    lists.years = yearsOf(co_await std::move(yearsTask));

    // One request serves however many sections are empty, and filled sections are kept. If just
    // the genres failed, just the genres are taken from the fallback.
    if (lists.anyEmpty()) {
        const Json legacy = co_await fetchLegacyExplore(self);
        if (lists.recent.empty()) lists.recent = recentOf(legacy);
        if (lists.trending.empty()) lists.trending = trendingOf(legacy);
        if (lists.genres.empty()) lists.genres = genresOf(legacy);
        if (lists.years.empty()) lists.years = yearsOf(legacy);
    }

    // Filtering comes after the fallback, so songs from both sources pass through it. A list
    // emptied by the filter does not trigger the fallback.
    lists.recent = co_await _filterBlockedSongs(lists.recent, userId);
    lists.trending = co_await _filterBlockedSongs(lists.trending, userId);
    for (Json& block : lists.years) {
        const Json* y = firstPresent(block, {"year", "anio", "nombre"});
        // An anio of 1998 sets year and anio to 1998 and nombre to "1998". With no usable year
        // both numbers become 0 and the name stays. The sort further down needs year on every
        // block.
        const qint64 year = y ? toInt(*y) : 0;
        block["year"] = year;
        block["anio"] = year;
        if (year > 0) block["nombre"] = toStd(QString::number(year));
    }
    // These pointers lead into the two arrays, so neither may be sorted or resized until the
    // filtered songs are written back. That is why the sorting comes later.
    std::vector<Json*> blocks;
    for (Json* list : {&lists.genres, &lists.years})
        for (Json& block : *list) blocks.push_back(&block);
    std::vector<QCoro::Task<Json>> filtered;
    // All filters are started before the first is awaited. filtered[i] belongs to blocks[i], so
    // both vectors must keep the same order.
    for (Json* block : blocks) filtered.push_back(_filterBlockedSongs((*block)["canciones_random"], userId));
    for (size_t i = 0; i < blocks.size(); ++i) {
        const Json songs = co_await std::move(filtered[i]);
        (*blocks[i])["canciones_random"] = songs;
        (*blocks[i])["canciones_items"] = songs;
    }

    auto lowerName = [](const Json& b) { return json::textOf(b, "nombre").value_or(QString()).toLower(); };
    // Larger canciones first, then the name without regard to case: Rock 30, Pop 30 and Jazz 45
    // become Jazz, Pop, Rock. The count is the one in the block, not the number of songs left
    // after filtering.
    std::stable_sort(lists.genres.begin(), lists.genres.end(), [&](const Json& a, const Json& b) {
        const qint64 ca = toInt(a.contains("canciones") ? a["canciones"] : Json());
        const qint64 cb = toInt(b.contains("canciones") ? b["canciones"] : Json());
        if (ca != cb) return ca > cb;
        return lowerName(a) < lowerName(b);
    });
    // Newest first; blocks without a usable year hold 0 and fall behind the dated ones.
    std::stable_sort(lists.years.begin(), lists.years.end(),
                     [](const Json& a, const Json& b) { return toInt(a["year"]) > toInt(b["year"]); });

    // The lists are repeated under their alternative keys so that readers of any of these
    // spellings find them. success is true even if every list is empty.
    Json out = Json::object();
    out["success"] = true;
    out["recientes"] = lists.recent;
    out["nuevos_lanzamientos"] = lists.recent;
    out["populares"] = lists.trending;
    out["tendencias"] = lists.trending;
    out["por_genero"] = lists.genres;
    out["por_anio"] = lists.years;
    out["por_año"] = lists.years;
    out[kYearsMisencoded] = lists.years;
    out["limits"] = {{"recientes", kMaxSongs},
                     {"populares", kMaxSongs},
                     {"generos", kMaxBlocks},
                     {"anios", kMaxBlocks},
                     {"canciones_bloque", 0}};
    // A result with nothing in it is not stored, so the next call asks the service again instead
    // of showing an empty page for six hours. A partly filled result is stored.
    if (!lists.allEmpty()) _saveCache(key, out);
    co_return out;
}

// Works without the cache and keeps the cause of a failure for the caller. The -1 below turns off
// the cut at 20, so up to the 30 songs requested can come through.
QCoro::Task<Result<Json>> VexaService::fetchExploreHighlights() {
    auto self = shared_from_this();
    const QString userId = co_await getSavedSelectedUser();
    const QUrl url = _api(QStringLiteral("/explorar/tendencias"), Json{{"limite", 30}});
    const HttpResponse r = co_await _send("GET", url, std::nullopt, {.timeoutMs = kHighlightsTimeoutMs});
    QString error = r.error;
    if (error.isEmpty() && r.status != 200) error = QStringLiteral("HTTP ") + QString::number(r.status);
    if (error.isEmpty()) {
        const auto body = _decodeJson(r, true, &error);
        if (body && body->is_object()) {
            const Json found = trendingOf(*body, -1);
            const Json songs = co_await _filterBlockedSongs(found, userId);
            co_return highlights(songs);
        }
        if (body) error = QStringLiteral("la respuesta no es un objeto");
    }
    VWARN << "No se pudieron cargar tendencias de Explorar" << error;
    co_return Result<Json>::failure(error);
}

// A failure becomes an empty populares list, the same shape as a success without songs. Use
// fetchExploreHighlights where the difference matters.
QCoro::Task<Json> VexaService::getExploreHighlights() {
    auto self = shared_from_this();
    Result<Json> fetched = co_await fetchExploreHighlights();
    if (fetched) co_return *fetched;
    co_return highlights(Json::array());
}

QCoro::Task<std::optional<QString>> VexaService::getRandomGif() { co_return std::nullopt; }
