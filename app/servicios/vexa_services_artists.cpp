// Artist calls (detail, song pages, all songs, top ten, top artists), the
// other versions of a song and its lyrics.
#include "platform/logging.h"
#include "platform/pure_work.h"
#include "services/app_api_config.h"
#include "services/network_health_service.h"
#include "services/offline_lyrics_service.h"
#include "servicios/vexa_json_helpers.h"
#include "servicios/vexa_services.h"

#include <QHash>
#include <algorithm>

using vexa_json::firstPresent;
using vexa_json::firstValue;
using vexa_json::isTrue;
using vexa_json::valueOf;

namespace {
// Time limits in milliseconds for one request each. The artist limit covers the detail, a single
// song page and the top ten; the page of 1000 songs has the longest one.
constexpr int kArtistTimeoutMs = 12000;
constexpr int kAllSongsPageTimeoutMs = 18000;
constexpr int kTopArtistsTimeoutMs = 7000;
constexpr int kAlternativesTimeoutMs = 8000;
// How old a cached answer may be and still be used without asking the server: seven days for a
// detail, ten minutes for song lists, one day for the top artists. The fallback reads after a
// failure pass 0 and true instead.
constexpr qint64 kDetailFreshMs = 7LL * 24 * 3600 * 1000;
constexpr qint64 kSongsFreshMs = 600'000;
constexpr qint64 kTopArtistsFreshMs = 24LL * 3600 * 1000;
// Together these two bound the full song list: at most 50 requests of 1000 songs each, so 50,000
// songs are asked for before the loop in obtenerTodasCancionesArtista gives up.
constexpr int kAllSongsPageSize = 1000;
constexpr int kAllSongsMaxPages = 50;
// parseArtists stops at this many. The request's "limite" is a separate literal, so a change here
// has to be made there too.
constexpr int kTopArtistsMax = 15;

// Details are read back from the store and returned as they were saved, without passing through
// artistDetail again. A change to the shape that function builds therefore needs a new prefix, or
// entries in the old shape keep being served.
const QString kDetailPrefix = QStringLiteral("cache_artist_detail_v8_finalizar_plays_");

// The tail is appended as it is, without encoding, so it must be a fixed path starting with a
// slash: 42 and "/top10" give /artistas/42/top10.
QString artistPath(qint64 artistId, const char* tail) {
    return QStringLiteral("/artistas/") + AppApiConfig::segment(QString::number(artistId)) + QLatin1String(tail);
}

// "." and ".." cannot travel as a segment: any encoding of them is read as
// a path step (the URL would name another endpoint), so such ids ask nothing.
bool isDotSegment(const QString& id) { return id == QLatin1String(".") || id == QLatin1String(".."); }

// Callers must turn away ids that isDotSegment recognises before they build a path here;
// getSongAlternatives and getLyrics both do.
QString songPath(const QString& songId, const char* tail) {
    return QStringLiteral("/canciones/") + AppApiConfig::segment(songId) + QLatin1String(tail);
}

// A cached value as a list of maps (anything else in the store reads as
// empty). The items are moved out: an artist's list can hold thousands.
Json mapItems(std::optional<Json> value) {
    Json out = Json::array();
    if (!value || !value->is_array()) return out;
    for (Json& item : *value)
        if (item.is_object()) out.push_back(std::move(item));
    return out;
}

// Starts from a full copy of the server's map, so keys not set below pass through unchanged. An
// album with only a "titulo" gets that text as its "nombre".
Json album(const Json& server) {
    Json a = server;
    a["nombre"] = firstValue(server, {"nombre", "titulo"});
    a["cover_url"] = vexa_json::firstMediaAddress(server, {"cover_url", "portada_url"});
    a["canciones"] = Json::array();  // the album's own songs are not kept
    return a;
}

// Builds the one map that obtenerArtistaDetalle caches and returns. The asked name is used only
// when the answer gives the artist no "nombre".
Json artistDetail(const Json& answer, const QString& askedName) {
    // An "artista" that is missing or not an object becomes an empty one, so the lookups below
    // fall through to the top level of the answer or to their defaults. The type check has to come
    // first: reading a missing key from a constant object with [] is not allowed.
    const Json artista = valueOf(answer, "artista").is_object() ? answer["artista"] : Json::object();
    const Json* id = firstPresent(artista, {"id"});
    if (!id) id = firstPresent(answer, {"id"});
    const Json cover = vexa_json::firstMediaAddress(artista, {"imagen_url", "cover_url"});
    Json albums = Json::array();
    for (const Json& a : vexa_json::asMapList(answer, "albumes")) albums.push_back(album(a));
    // Takes the first pointer that is set and copies its value; when none is set the result is the
    // number 0, so the play totals are never null.
    auto firstNonNull = [](std::initializer_list<const Json*> values) {
        for (const Json* v : values)
            if (v) return *v;
        return Json(0);
    };
    Json out = Json::object();
    out["success"] = true;
    out["id"] = id ? *id : Json();
    out["nombre"] = json::present(artista, "nombre") ? artista["nombre"] : Json(toStd(askedName));
    out["cover"] = cover;
    out["coverUrl"] = cover;
    // The songs themselves come from the paged calls; of the artist's songs the detail carries
    // only "populares".
    out["canciones"] = Json::array();
    out["albumes"] = albums;
    out["populares"] = VexaService::_normalizarCanciones(valueOf(answer, "populares"));
    out["total_canciones"] = firstValue(answer, {"total_canciones"});
    if (out["total_canciones"].is_null()) out["total_canciones"] = 0;
    // Both spellings of the total are written. Each prefers its own spelling, then the other, and
    // the answer before "artista". If the answer holds only totalReproducciones = 500, both keys
    // become 500; if it holds both with different numbers, each keeps its own.
    out["total_reproducciones"] =
        firstNonNull({json::present(answer, "total_reproducciones"), json::present(answer, "totalReproducciones"),
                      json::present(artista, "total_reproducciones"), json::present(artista, "totalReproducciones")});
    out["totalReproducciones"] =
        firstNonNull({json::present(answer, "totalReproducciones"), json::present(answer, "total_reproducciones"),
                      json::present(artista, "totalReproducciones"), json::present(artista, "total_reproducciones")});
    return out;
}

// One map per id: the first occurrence fixes the place, the last one's map
// takes it; maps without an id are dropped.
Json uniqueById(Json songs) {
    // Maps an id to its index in the output. Nothing is ever erased from the output, so the stored
    // indexes stay valid. Ids A, B, A give two entries: the second A's map in first place, then B.
    QHash<QString, qsizetype> placeOf;
    Json out = Json::array();
    for (Json& song : songs) {
        const QString id = json::textOf(song, "id").value_or(QString());
        if (id.isEmpty()) continue;
        const auto it = placeOf.constFind(id);
        if (it != placeOf.cend()) {
            out[static_cast<size_t>(*it)] = std::move(song);
            continue;
        }
        placeOf.insert(id, static_cast<qsizetype>(out.size()));
        out.push_back(std::move(song));
    }
    return out;
}

// Brings the varying key names of the endpoints to one shape, trying the names of each list in
// order.
Json topArtist(const Json& a) {
    auto textOfFirst = [&a](std::initializer_list<const char*> keys, const QString& fallback) {
        const Json* v = firstPresent(a, keys);
        return v ? json::text(*v) : fallback;
    };
    const Json* playsValue = firstPresent(a, {"totalReproducciones", "total_reproducciones", "reproducciones", "plays"});
    const qint64 plays = playsValue ? VexaService::toInt(*playsValue) : 0;
    const Json* songsValue = firstPresent(a, {"canciones", "total_canciones"});
    Json out = Json::object();
    // An artist without "id" or "artista_id" gets its name as id, so this field is text and need
    // not be a number.
    out["id"] = toStd(textOfFirst({"id", "artista_id", "nombre", "name"}, QString()));
    out["nombre"] = toStd(textOfFirst({"nombre", "name", "artist"}, QStringLiteral("Desconocido")));
    out["cover_url"] = vexa_json::mediaAddress(
        Json(toStd(textOfFirst({"cover_url", "imagen_url", "imagen", "image", "thumb"}, QString()))));
    // The same number goes under both spellings, so a reader of either key sees it.
    out["totalReproducciones"] = plays;
    out["total_reproducciones"] = plays;
    out["canciones"] = songsValue ? VexaService::toInt(*songsValue) : 0;
    return out;
}

// One artist with a count above zero is enough, and an empty list gives false. When
// totalReproducciones exists it alone decides for that artist, even at 0; the other spelling is
// read only if the first key is missing.
bool hasRealPlays(const Json& artists) {
    for (const Json& a : artists) {
        const Json* v = a.contains("totalReproducciones") ? &a["totalReproducciones"]
                        : a.contains("total_reproducciones") ? &a["total_reproducciones"]
                                                            : nullptr;
        if (v && VexaService::toInt(*v) > 0) return true;
    }
    return false;
}

Json parseArtists(const Json& value) {
    // Accepts a bare list or an object that holds the list under one of three keys. The result is
    // kept in a named local because its address is passed on below.
    const Json list = value.is_object() ? firstValue(value, {"artistas", "artists", "data"}) : value;
    Json out = Json::array();
    for (const Json& item : vexa_json::asMapList(&list)) {
        Json a = topArtist(item);
        const QString name = json::text(a["nombre"]).trimmed();
        // topArtist fills a missing name with "Desconocido", so this test also drops artists for
        // whom the server sent no name.
        if (name.isEmpty() || name.compare(QLatin1String("desconocido"), Qt::CaseInsensitive) == 0) continue;
        out.push_back(std::move(a));
        // Counts the artists kept, not those read: with two nameless ones near the front, the
        // fifteen come from the first seventeen.
        if (out.size() == kTopArtistsMax) break;
    }
    return out;
}

// A string-keyed object with "success" exactly true, or none.
std::optional<Json> successfulMap(const HttpResponse& r, QString* error) {
    auto body = VexaService::_decodeJson(r, false, error);
    if (!body) return std::nullopt;
    // There are three outcomes: no value when the body could not be decoded, a null Json when it
    // was decoded but does not report success, and the map itself. Callers must test for the null
    // as well as for the missing value.
    if (!body->is_object() || !isTrue(*body, "success")) return Json();
    return body;
}
}  // namespace

// The key carries no user id: all users share one list of top artists.
const QString VexaService::kTopArtistsCacheKey =
    QStringLiteral("cache_top_artists_data_v7_global_finalizar_local_global_15_v7_finalizadas");

// Nothing is normalised here. A name must arrive trimmed and in lower case, as
// obtenerArtistaDetalle passes it, or the saved entry is not found; an id is passed as its text.
QString VexaService::artistDetailCacheKey(const QString& nameOrId) { return kDetailPrefix + nameOrId; }

// Each value that is sent with the request is part of the key, so answers for different users,
// pages or filters never mix. Artist 7, user u1, page 2, limit 50 and filter " Rock " end in
// 7_u1_p2_l50_rock.
QString VexaService::artistSongsPageCacheKey(qint64 artistId, const QString& userId, int page, int limit,
                                             const QString& filter) {
    return QStringLiteral("cache_artist_songs_v7_global_finalizar_") + QString::number(artistId) + QLatin1Char('_') +
           userId + QStringLiteral("_p") + QString::number(page) + QStringLiteral("_l") + QString::number(limit) +
           QLatin1Char('_') + filter.trimmed().toLower();
}

// Holds the complete list, apart from the single pages, so the two calls never read each other's
// entries. Page and limit are absent because the list covers all pages.
QString VexaService::artistAllSongsCacheKey(qint64 artistId, const QString& userId, const QString& filter) {
    return QStringLiteral("cache_artist_songs_v7_global_finalizar_full_v3_") + QString::number(artistId) +
           QLatin1Char('_') + userId + QLatin1Char('_') + filter.trimmed().toLower();
}

// The user id belongs in the key because the request sends it too.
QString VexaService::artistTop10CacheKey(qint64 artistId, const QString& userId) {
    return QStringLiteral("cache_artist_top10_v6_global_finalizar_") + QString::number(artistId) + QLatin1Char('_') +
           userId;
}

std::function<QCoro::Task<Json>(qint64, int)> VexaService::_cachedArtistFirstPage(std::weak_ptr<VexaService> service) {
    // The weak pointer lets the returned function outlive the service without keeping it alive;
    // once the service is gone the function yields an empty list. This lambda is no coroutine
    // itself, it only hands on a task, and the service method takes its own strong reference as it
    // starts.
    return [service](qint64 artistId, int pageSize) -> QCoro::Task<Json> {
        if (auto s = service.lock()) return s->obtenerCancionesArtistaPaginadas(artistId, pageSize);
        return []() -> QCoro::Task<Json> { co_return Json::array(); }();
    };
}

// Tries a fresh cache entry, then the server, then a cache entry of any age, and fails only when
// all three give nothing.
QCoro::Task<Result<Json>> VexaService::obtenerArtistaDetalle(QString name) {
    auto self = shared_from_this();
    const QString trimmed = name.trimmed();
    // The key is in lower case so that different spellings of a name share an entry, while the
    // server receives the name as typed, only trimmed.
    const QString key = artistDetailCacheKey(trimmed.toLower());
    if (auto fresh = _readCacheMap(key, kDetailFreshMs)) {
        VLOG << QStringLiteral("📂 Usando cache detalle artista ") + trimmed;
        co_return *fresh;
    }
    const QUrl url = _api(QStringLiteral("/artistas/detalle"), Json{{"q", toStd(trimmed)}});
    const HttpResponse r =
        co_await _send("GET", url, std::nullopt, {.timeoutMs = kArtistTimeoutMs, .rule408 = true});
    // From here an empty error text means that nothing has gone wrong yet. Each step runs only
    // while it is empty, and whatever sets it leads to the fallback at the end.
    QString error = r.error;
    if (error.isEmpty() && r.status != 200) {
        VWARN << QStringLiteral("❌ Detalle artista ") + QString::number(r.status) << redactSecrets(r.body.left(300));
        error = QStringLiteral("Error al obtener detalle del artista");
    }
    if (error.isEmpty()) {
        const auto body = _decodeJson(r, false, &error);
        if (body && !body->is_object()) error = QStringLiteral("FormatException: el detalle no es un objeto");
        if (body && body->is_object()) {
            if (!isTrue(*body, "success")) {
                error = QStringLiteral("Artista no encontrado");
            } else {
                const Json detail = artistDetail(*body, trimmed);
                _saveCache(key, detail);
                // The second entry lets a later call that passes the id as its name find the
                // detail. An answer without an id is saved under the name only.
                if (!detail["id"].is_null()) _saveCache(artistDetailCacheKey(json::text(detail["id"])), detail);
                co_return detail;
            }
        }
    }
    VWARN << QStringLiteral("❌ Error obtenerArtistaDetalle: ") + error;
    // Every error above ends here, "Artista no encontrado" included, so an old detail is preferred
    // to reporting that the artist was not found.
    if (auto stale = _readCacheMap(key, 0, true)) co_return *stale;
    co_return Result<Json>::failure(error);
}

// Ranks the "populares" of the detail by plays. A failed detail gives an empty list, so callers
// cannot tell it from an artist without popular songs.
QCoro::Task<Json> VexaService::masreproducidasartista(QString name) {
    auto self = shared_from_this();
    VLOG << QStringLiteral("🎤 Más reproducidas de ") + name;
    const Result<Json> detail = co_await obtenerArtistaDetalle(name);
    if (!detail) {
        VWARN << QStringLiteral("❌ Error masreproducidasartista: ") + detail.error();
        co_return Json::array();
    }
    std::vector<std::pair<double, Json>> ranked;
    for (Json& song : _normalizarCanciones(valueOf(*detail, "populares"))) {
        const Json* plays = firstPresent(song, {"playCount", "total_reproducciones"});
        if (plays && !plays->is_number()) {
            // One song with an unreadable count is left out, not the list.
            VWARN << QStringLiteral("⚠️ Reproducciones no numéricas en ") + json::text(song["id"]);
            continue;
        }
        // A song without a count ranks as 0. The count points into the song, but it is read before
        // the song is moved into the new pair.
        ranked.emplace_back(plays ? plays->get<double>() : 0.0, std::move(song));
    }
    // The sort must be stable so that songs with equal plays keep the server's order: counts 5,
    // none, 9, 5 become 9, 5, 5, none.
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    Json out = Json::array();
    for (auto& [plays, song] : ranked) out.push_back(std::move(song));
    co_return out;
}

QCoro::Task<Json> VexaService::obtenerCancionesArtistaPaginadas(qint64 artistId, int pageSize, int page,
                                                                QString filter) {
    auto self = shared_from_this();
    const QString q = filter.trimmed();
    // Read before the key and the address are built, since both contain the user id.
    const QString userId = co_await getSavedSelectedUser();
    const QString key = artistSongsPageCacheKey(artistId, userId, page, pageSize, q);
    const QUrl url = _api(artistPath(artistId, "/canciones"),
                          Json{{"pagina", page}, {"limite", pageSize}, {"userId", toStd(userId)}, {"q", toStd(q)}});
    // A coroutine lambda reads its captures from the function object, not from its own frame, so
    // that object must stay alive until the task ends. The captured self keeps the service alive
    // for the request.
    CacheFetch fetch = [self, url, artistId]() -> QCoro::Task<std::optional<Json>> {
        const HttpResponse r =
            co_await self->_send("GET", url, std::nullopt, {.timeoutMs = kArtistTimeoutMs, .rule408 = true});
        QString error = r.error;
        if (error.isEmpty() && r.status == 200) {
            const auto body = successfulMap(r, &error);
            if (body && !body->is_null()) co_return _normalizarCanciones(valueOf(*body, "canciones"));
        }
        if (!error.isEmpty()) VWARN << QStringLiteral("❌ Error canciones artista ") + QString::number(artistId) << error;
        co_return std::nullopt;
    };
    std::optional<Json> songs = co_await _cachedCall(key, kSongsFreshMs, std::move(fetch));
    // A missing result also becomes an empty list, so a failure looks the same as an artist
    // without songs.
    co_return mapItems(std::move(songs));
}

// Gathers all pages into one list and saves it only when the loop ends by a break; a failure on
// the way returns without saving.
QCoro::Task<Json> VexaService::obtenerTodasCancionesArtista(qint64 artistId, QString filter) {
    auto self = shared_from_this();
    const QString q = filter.trimmed();
    const QString userId = co_await getSavedSelectedUser();
    const QString key = artistAllSongsCacheKey(artistId, userId, q);
    if (auto fresh = _readCacheRaw(key, kSongsFreshMs)) {
        Json songs = mapItems(std::move(fresh));
        VLOG << QStringLiteral("📂 Usando cache canciones artista ") + QString::number(artistId) + QStringLiteral(": ") +
                    QString::number(songs.size());
        co_return songs;
    }
    const QString idText = QString::number(artistId);
    Json accumulated = Json::array();
    for (int page = 1;; ++page) {
        // Stops a server that reports has_more without end. What the 50 pages gave is still made
        // unique and saved below.
        if (page > kAllSongsMaxPages) {
            VWARN << QStringLiteral("⚠️ Corte de seguridad: ") + QString::number(kAllSongsMaxPages) +
                         QStringLiteral(" páginas de canciones del artista ") + idText;
            break;
        }
        const QUrl url = _api(artistPath(artistId, "/canciones"), Json{{"pagina", page},
                                                                       {"limite", kAllSongsPageSize},
                                                                       {"userId", toStd(userId)},
                                                                       {"q", toStd(q)}});
        VLOG << QStringLiteral("📄 Página ") + QString::number(page) + QStringLiteral(" ") + redactSecrets(url.toString());
        const HttpResponse r =
            co_await _send("GET", url, std::nullopt, {.timeoutMs = kAllSongsPageTimeoutMs, .rule408 = true});
        QString error = r.error;
        std::optional<Json> body;
        if (error.isEmpty() && r.status == 200) body = successfulMap(r, &error);
        if (!error.isEmpty()) {
            VWARN << QStringLiteral("❌ Error canciones artista ") + idText + QStringLiteral(": ") + error;
            // A failed connection or unreadable body drops the pages gathered so far and returns
            // the saved list or an empty one. The branch below, for a bad status or an
            // unsuccessful answer, falls back to the gathered pages.
            co_return mapItems(_readCacheRaw(key, 0, true));
        }
        // The order matters: the body is filled only for status 200, so the status has to be
        // tested before the body is looked into.
        if (r.status != 200 || body->is_null()) {
            if (r.status != 200)
                VWARN << QStringLiteral("❌ Error canciones artista ") + idText + QStringLiteral(": estado ") +
                             QString::number(r.status);
            else
                VWARN << QStringLiteral("❌ Respuesta inválida canciones artista ") + idText;
            // What was gathered so far stands in, as it is: not made unique, not saved.
            if (auto stale = _readCacheRaw(key, 0, true)) co_return mapItems(std::move(stale));
            co_return accumulated;
        }
        const Json& rawSongs = (*body)["canciones"];
        // Counts the entries as the server sent them, before normalising. A page counts as empty
        // only if it held nothing, not because its songs were left out.
        const size_t held = rawSongs.is_array() ? rawSongs.size() : 0;
        for (Json& song : _normalizarCanciones(rawSongs)) accumulated.push_back(std::move(song));
        VLOG << QStringLiteral("📄 Página ") + QString::number(page) + QStringLiteral(": ") + QString::number(held) +
                    QStringLiteral(" de ") + json::text(valueOf(*body, "total"));
        // An empty page ends the loop even if has_more is true. With 2500 songs the pages hold
        // 1000, 1000 and 500, and the third, without has_more, is the last.
        if (!isTrue(*body, "has_more") || held == 0) break;
    }
    // A song that appears on two pages, say because the list shifted between requests, is kept
    // once.
    Json unique = uniqueById(std::move(accumulated));
    _saveCache(key, unique);
    VLOG << QStringLiteral("✅ Canciones del artista ") + idText + QStringLiteral(": ") + QString::number(unique.size());
    co_return unique;
}

QCoro::Task<Json> VexaService::obtenerTop10Artista(qint64 artistId) {
    auto self = shared_from_this();
    const QString userId = co_await getSavedSelectedUser();
    const QString key = artistTop10CacheKey(artistId, userId);
    const QUrl url = _api(artistPath(artistId, "/top10"), Json{{"userId", toStd(userId)}});
    CacheFetch fetch = [self, url, artistId]() -> QCoro::Task<std::optional<Json>> {
        const HttpResponse r =
            co_await self->_send("GET", url, std::nullopt, {.timeoutMs = kArtistTimeoutMs, .rule408 = true});
        QString error = r.error;
        // Unlike the paged call, a bad status becomes an error text here, so it is logged with the
        // start of the body.
        if (error.isEmpty() && r.status != 200)
            error = QStringLiteral("estado ") + QString::number(r.status) + QLatin1Char(' ') +
                    redactSecrets(r.body.left(300));
        if (error.isEmpty()) {
            const auto body = successfulMap(r, &error);
            if (body && !body->is_null()) co_return _normalizarCanciones(valueOf(*body, "canciones"));
        }
        if (!error.isEmpty()) VWARN << QStringLiteral("❌ Error top 10 artista ") + QString::number(artistId) << error;
        co_return std::nullopt;
    };
    std::optional<Json> songs = co_await _cachedCall(key, kSongsFreshMs, std::move(fetch));
    co_return mapItems(std::move(songs));
}

QCoro::Task<Json> VexaService::getMejoresArtistas() {
    auto self = shared_from_this();
    // Even a fresh entry is used only if some artist has plays; otherwise the server is asked
    // again.
    const Json cached = mapItems(_readCacheRaw(kTopArtistsCacheKey, kTopArtistsFreshMs));
    if (!cached.empty() && hasRealPlays(cached)) {
        VLOG << QStringLiteral("📂 Usando cache mejores artistas");
        co_return cached;
    }
    // One list from an endpoint; an error for a failed connection or an
    // unreadable answer.
    auto fetchArtists = [self](QString path) -> QCoro::Task<Result<Json>> {
        const QUrl url = self->_api(path, Json{{"limite", "15"}, {"pagina", "1"}});
        VLOG << QStringLiteral("🎤 ") + redactSecrets(url.toString());
        const HttpResponse r =
            co_await self->_send("GET", url, std::nullopt, {.timeoutMs = kTopArtistsTimeoutMs, .rule408 = true});
        if (r.isTransportError()) co_return Result<Json>::failure(r.error);
        if (r.status != 200) {
            VWARN << QStringLiteral("❌ Mejores artistas ") + QString::number(r.status) << redactSecrets(r.body.left(300));
            // A bad status counts as an empty list and not as an error, which is what lets the
            // second endpoint be tried.
            co_return Json::array();
        }
        QString error;
        const auto body = _decodeJson(r, false, &error);
        if (!body) co_return Result<Json>::failure(error);
        co_return parseArtists(*body);
    };
    QString error;
    Json result = Json::array();
    const Result<Json> primary = co_await fetchArtists(QStringLiteral("/artistas/mas-escuchados"));
    // A failed connection or unreadable answer goes straight to the saved list; the second
    // endpoint is asked only when the first answered without artists or without plays.
    if (!primary) {
        error = primary.error();
    } else if (!primary->empty() && hasRealPlays(*primary)) {
        result = *primary;
    } else {
        const Result<Json> secondary = co_await fetchArtists(QStringLiteral("/artistas"));
        if (!secondary)
            error = secondary.error();
        else if (hasRealPlays(*secondary) || primary->empty())
            result = *secondary;
        else
            result = *primary;
    }
    if (!error.isEmpty()) {
        VWARN << QStringLiteral("❌ Error obteniendo mejores artistas: ") + error;
        co_return mapItems(_readCacheRaw(kTopArtistsCacheKey, 0, true));
    }
    // A list without plays is returned but not saved, so it never replaces a better saved one and
    // the next call asks again.
    if (!result.empty() && hasRealPlays(result)) _saveCache(kTopArtistsCacheKey, result);
    if (!result.empty()) co_return result;
    co_return mapItems(_readCacheRaw(kTopArtistsCacheKey, 0, true));
}

// Offline mode, failures and a song without other versions all give an empty list; only failures
// of the connection or of decoding are logged.
QCoro::Task<SongList> VexaService::getSongAlternatives(QString songId) {
    auto self = shared_from_this();
    if (NetworkHealthService::instance().isOfflineOnly() || isDotSegment(songId)) co_return SongList();
    const QUrl url = _api(songPath(songId, "/alternativas"), Json{{"limite", "40"}});
    const HttpResponse r = co_await _send("GET", url, std::nullopt, {.timeoutMs = kAlternativesTimeoutMs});
    QString error = r.error;
    SongList out;
    if (error.isEmpty() && r.status == 200) {
        const auto body = _decodeJson(r, true, &error);
        if (body && body->is_object() && isTrue(*body, "success") && valueOf(*body, "alternativas").is_array())
            out = Song::listFromJson(vexa_json::asMapList(*body, "alternativas"));
    }
    if (!error.isEmpty()) VWARN << QStringLiteral("Error cargando alternativas de ") + songId + QStringLiteral(": ") + error;
    co_return out;
}

QCoro::Task<std::optional<Json>> VexaService::getLyrics(QString songId) {
    auto self = shared_from_this();
    // Loaded before any request because it is the answer for offline mode and for each failure
    // below.
    const std::optional<Json> offline = OfflineLyricsService().load(songId);
    if (NetworkHealthService::instance().isOfflineOnly() || isDotSegment(songId)) co_return offline;
    const HttpResponse r = co_await _send("GET", _api(songPath(songId, "/letra")), std::nullopt,
                                          {.timeoutMs = kLyricsTimeoutMs, .rule408 = true});
    QString error = r.error;
    if (error.isEmpty() && r.status != 200) co_return offline;
    if (error.isEmpty()) {
        // Lyrics of tens of thousands of lines are a large answer.
        auto decoding = _decodeJsonOffUiThread(r, true);
        DecodedJson decoded = co_await decoding;
        error = decoded.error;
        const std::optional<Json>& body = decoded.value;
        // A null body is the server's statement that there are no lyrics, so the result is empty
        // even if a saved copy exists.
        if (body && body->is_null()) co_return std::nullopt;
        // Moves from decoded.value and not from body: body is a constant reference to it, and
        // moving from that would copy the whole text.
        if (body && body->is_object()) co_return std::move(decoded.value);
        if (body) error = QStringLiteral("FormatException: la letra no es un objeto");
    }
    VWARN << QStringLiteral("Error lyrics: ") + error;
    co_return offline;
}
