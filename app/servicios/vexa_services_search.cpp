// The combined search, the song search pages, the search history and the
// popular searches, with the shared number rule and blocked-song filter.
#include "platform/logging.h"
#include "services/app_api_config.h"
#include "servicios/vexa_json_helpers.h"
#include "servicios/vexa_services.h"

#include <QRegularExpression>
#include <algorithm>

using vexa_json::firstPresent;
using vexa_json::isTrue;
using vexa_json::asMapList;

namespace {
// The default limit of fetchJson, so it holds for each step of the combined search separately and
// not for the search as a whole.
constexpr int kSectionTimeoutMs = 10000;
constexpr int kSuggestionsTimeoutMs = 6000;
constexpr int kArtistPageTimeoutMs = 12000;
constexpr int kPageTimeoutMs = 12000;
constexpr int kHistoryTimeoutMs = 8000;
// 900,000 ms are 15 minutes, during which a saved search replaces the requests. The 604,800,000 ms
// below are 7 days, the age limit passed when a search has failed.
constexpr qint64 kSearchFreshMs = 900'000;
constexpr qint64 kSearchStaleMs = 604'800'000;

// The lists that decide whether a result holds anything. Shortcuts and recommendations do not
// count.
const char* const kItemLists[] = {"canciones", "artistas", "albumes", "playlists"};

// Gives a null Json for a missing key or a value that is not an object. Reading a missing key
// through operator[] on a const Json would be undefined behaviour.
Json valueOf(const Json& map, const char* key) {
    return map.is_object() && map.contains(key) ? map[key] : Json();
}

// A cover under all three keys, from the first present of `from`.
void setCover(Json& item, std::initializer_list<const char*> from) {
    // The order of the keys in the list is their priority. If none is present, the three cover
    // keys are still written, as empty strings, so readers find them in every item.
    QString cover;
    if (const Json* v = firstPresent(item, from)) cover = json::text(*v);
    if (!cover.isEmpty()) cover = AppApiConfig::normalizeMediaUrl(cover);
    for (const char* key : {"thumb", "cover", "cover_url"}) item[key] = toStd(cover);
}

// Leaves "canciones" as an array in every case, which lets collectEmbeddedSongs gather from any
// item without checking the type.
void setEmbeddedSongs(Json& item) {
    const Json* c = json::present(item, "canciones");
    item["canciones"] = c && c->is_array() ? VexaService::_normalizarCanciones(*c) : Json::array();
}

// The fallback applies when none of the keys is present. A present but blank name is returned as
// it is, which is why the callers for artists and albums test for blanks themselves.
QString nameOf(const Json& item, std::initializer_list<const char*> from, const QString& fallback) {
    if (const Json* v = firstPresent(item, from)) return json::text(*v);
    return fallback;
}

// Works on copies of the entries, so the answer it reads from stays unchanged. An artist without a
// usable name is dropped.
Json normalizeArtists(const Json& value) {
    Json out = Json::array();
    for (Json a : asMapList(&value)) {
        const QString name = nameOf(a, {"nombre", "name", "artist"}, QString());
        if (name.trimmed().isEmpty()) continue;
        a["nombre"] = toStd(name);
        setCover(a, {"thumb", "cover", "cover_url", "imagen_url", "image"});
        // The count has to be read before setEmbeddedSongs replaces "canciones", because that key
        // can hold the number itself. An artist with just "canciones": 12 gets canciones_count 12
        // and then an empty song list.
        const Json* count = firstPresent(a, {"canciones_count", "total_canciones", "canciones"});
        a["canciones_count"] = count ? VexaService::toInt(*count) : 0;
        setEmbeddedSongs(a);
        out.push_back(std::move(a));
    }
    return out;
}

// Follows the pattern of the artists with its own name and cover keys, and without a song count.
// Albums with a blank name are dropped.
Json normalizeAlbums(const Json& value) {
    Json out = Json::array();
    for (Json a : asMapList(&value)) {
        const QString name = nameOf(a, {"nombre", "titulo", "title", "album"}, QString());
        if (name.trimmed().isEmpty()) continue;
        a["nombre"] = toStd(name);
        setCover(a, {"thumb", "cover", "cover_url", "portada_url"});
        setEmbeddedSongs(a);
        out.push_back(std::move(a));
    }
    return out;
}

// Unlike artists and albums, a playlist is not dropped for lack of a name: it gets "Playlist". Its
// cover keys are left as received.
Json normalizePlaylists(const Json& value) {
    Json out = Json::array();
    for (Json p : asMapList(&value)) {
        p["nombre"] = toStd(nameOf(p, {"nombre", "titulo", "title"}, QStringLiteral("Playlist")));
        setEmbeddedSongs(p);
        out.push_back(std::move(p));
    }
    return out;
}

// Gathers the songs inside the items in the order artists, albums, playlists. A song found in two
// places is gathered twice; the caller removes repeats with mergeSongsById.
Json collectEmbeddedSongs(const Json& artists, const Json& albums, const Json& playlists) {
    Json gathered = Json::array();
    for (const Json* list : {&artists, &albums, &playlists})
        for (const Json& item : *list)
            for (const Json& song : asMapList(item, "canciones")) gathered.push_back(song);
    return VexaService::_normalizarCanciones(gathered);
}

// One entry per song key: the place of the first occurrence, the map of the last.
Json mergeSongsById(const Json& first, const Json& second) {
    Json byKey = Json::object();
    for (const Json* list : {&first, &second}) {
        for (const Json& song : *list) {
            const Json* k = firstPresent(song, {"id", "song_id", "cancionId"});
            const QString key = k ? json::text(*k) : QString();
            // A song with none of the id keys cannot be matched against others and is left out.
            if (key.isEmpty()) continue;
            // Assigning to an existing key replaces the map. If the first list has songs 1 and 2
            // and the second has song 1 again, the result holds the second list's map for 1 and
            // the first list's map for 2.
            byKey[toStd(key)] = song;
        }
    }
    Json out = Json::array();
    for (auto& [k, v] : byKey.items()) out.push_back(v);
    return out;
}

// Sorts by the lower-case name without changing the names themselves. Items without a name sort
// first, as empty text, and equal names keep their order. The comparison goes by character code,
// so "Álbum" comes after "Zorro".
Json sortByKey(const Json& value, const char* key) {
    Json items = asMapList(&value);
    auto name = [key](const Json& m) {
        const Json* v = firstPresent(m, {key, "titulo", "title"});
        return v ? json::text(*v).toLower() : QString();
    };
    std::vector<std::pair<QString, Json>> keyed;
    // The name is computed from the item before the pair's constructor moves it: std::move is just
    // a cast and empties nothing by itself.
    for (Json& m : items) keyed.emplace_back(name(m), std::move(m));
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    Json out = Json::array();
    for (auto& [n, m] : keyed) out.push_back(std::move(m));
    return out;
}

// Entries that are not maps do not count. The cache reads use this so that a saved result with
// nothing to show does not stand in for a new search.
bool hasAnyItem(const Json& result) {
    for (const char* key : kItemLists) {
        const Json v = valueOf(result, key);
        if (v.is_array() && std::any_of(v.begin(), v.end(), [](const Json& i) { return i.is_object(); })) return true;
    }
    return false;
}

// The full shape of a result with empty lists. It reports success even when it is returned after a
// failure, so the page shows no results instead of missing keys.
Json emptyResult(const QString& query, const char* modo = "busqueda") {
    const QString trimmed = query.trimmed();
    Json out = Json::object();
    out["success"] = true;
    out["modo"] = modo;
    for (const char* key : {"canciones", "playlists", "artistas", "albumes", "atajos", "recomendados"})
        out[key] = Json::array();
    out["query_original"] = toStd(query);
    out["query_resuelta"] = trimmed.isEmpty() ? Json::array() : Json::array({toStd(trimmed)});
    return out;
}

// The default way to get an artist's songs when no artistSongsFirstPage hook is set. Each failure
// gives an empty array, so one artist that cannot be read does not cost the songs of the others.
QCoro::Task<Json> plainArtistFirstPage(VexaServicePtr api, qint64 artistId, int pageSize) {
    const QString userId = co_await api->getSavedSelectedUser();
    const QUrl url = api->_api(QStringLiteral("/artistas/") + QString::number(artistId) + QStringLiteral("/canciones"),
                               Json{{"pagina", 1}, {"limite", pageSize}, {"userId", toStd(userId)}});
    const HttpResponse r =
        co_await api->_send("GET", url, std::nullopt, {.timeoutMs = kArtistPageTimeoutMs, .rule408 = true});
    if (r.status != 200) co_return Json::array();
    const auto body = VexaService::_decodeJson(r);
    if (!body || !isTrue(*body, "success")) co_return Json::array();
    co_return VexaService::_normalizarCanciones(valueOf(*body, "canciones"));
}
}  // namespace

// A value that cannot be read as a number counts as 0, so callers cannot tell it from a real zero.
qint64 VexaService::toInt(const Json& value) { return json::toInt(value).value_or(0); }

QCoro::Task<Json> VexaService::_filterBlockedSongs(Json songs, QString userId) {
    auto self = shared_from_this();
    // Returns before the blocked ids are requested, since there is nothing to filter.
    if (!songs.is_array() || songs.empty()) co_return songs;
    const QSet<QString> blocked = co_await getBlockedSongIds(userId);
    if (blocked.isEmpty()) co_return songs;
    Json out = Json::array();
    // A song without an id is compared as the text "null", so it is kept unless that very text is
    // in the blocked set.
    for (Json& song : songs)
        if (!blocked.contains(json::textOf(song, "id").value_or(QStringLiteral("null")))) out.push_back(std::move(song));
    co_return out;
}

// Queries that differ in case or spacing share one entry: "  Rock   EN vivo " becomes "rock en
// vivo". The user and the song limit are part of the key because both can change the answer. The
// expression is static so that it is compiled once.
QString VexaService::searchCacheKey(const QString& userId, int songLimit, const QString& query) {
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QString normalized = query.trimmed().toLower().replace(blanks, QStringLiteral(" "));
    return QStringLiteral("buscar_con_playlists_v14_") + userId + QLatin1Char('_') + QString::number(songLimit) +
           QLatin1Char('_') + normalized;
}

namespace {
// One GET of the combined search: a map (empty after a time-out, a failed
// status or a non-map answer), or the error of a failed connection or an
// unreadable body.
QCoro::Task<Result<Json>> fetchJson(VexaServicePtr api, QString path, Json query, int timeoutMs = kSectionTimeoutMs) {
    const QUrl url = api->_api(path, query);
    VLOG << "🔎" << redactSecrets(url.toString());
    const HttpResponse r = co_await api->_send("GET", url, std::nullopt, {.timeoutMs = timeoutMs, .rule408 = true});
    // The difference matters to buscarConPlaylists: a failure stops its remaining steps and turns
    // to the saved result, while the empty map returned for a bad status counts as nothing found
    // and lets the next step run.
    if (r.isTransportError()) co_return Result<Json>::failure(r.error);
    if (r.status != 200) {
        VWARN << "⚠️ Búsqueda" << r.status << path << redactSecrets(r.body.left(300));
        co_return Json::object();
    }
    QString error;
    const auto body = VexaService::_decodeJson(r, false, &error);
    if (!body) co_return Result<Json>::failure(error);
    co_return body->is_object() ? *body : Json::object();
}

// Turns a failure into a map without lists, so that a broken first request does not end the search
// and step B still gets its turn.
QCoro::Task<Json> fetchSectionSafe(VexaServicePtr api, QString path, Json query) {
    const Result<Json> r = co_await fetchJson(api, path, query);
    if (!r) co_return Json{{"success", false}};
    co_return *r;
}

// "albums" is read only when the key "albumes" does not exist at all; an "albumes" that is present
// but empty still wins.
Json albumsOf(const Json& answer) {
    return normalizeAlbums(answer.contains("albumes") ? answer["albumes"] : valueOf(answer, "albums"));
}
}  // namespace

// Searches in steps, each run only if the earlier ones left a gap: the normal request, one without
// expansion, an expanded one, the songs of the first artists, and a plain song filter. The first
// error after step A skips the rest and falls back to an older saved result. A blank query gives
// the suggestions page instead and touches no search cache.
QCoro::Task<Json> VexaService::buscarConPlaylists(QString query, int songLimit) {
    auto self = shared_from_this();
    const QString userId = co_await getSavedSelectedUser();
    const QString q = query.trimmed();
    if (q.isEmpty()) {
        // Suggestions page: the explore data and the server's suggestions.
        auto explore = getExploreData();
        // Both tasks are started before either is awaited, so they run side by side and the page
        // waits for the slower one instead of the sum.
        auto suggestions = _send("GET", _api(QStringLiteral("/buscar/sugerencias")), std::nullopt,
                                 {.timeoutMs = kSuggestionsTimeoutMs, .rule408 = true});
        const Json exploreMap = co_await std::move(explore);
        const HttpResponse r = co_await std::move(suggestions);
        Json suggested = Json::object();
        QString error = r.error;
        if (error.isEmpty() && r.status == 200) {
            auto body = _decodeJson(r, false, &error);
            if (body && body->is_object()) suggested = *body;
        }
        // A status other than 200 leaves the error empty, so the page is still built from the
        // explore data with empty suggestion lists. A transport or decoding error gives the empty
        // page.
        if (!error.isEmpty()) {
            VWARN << "❌ Sugerencias de búsqueda:" << error;
            co_return emptyResult(query, "sugerencias");
        }
        Json out = Json::object();
        out["success"] = true;
        out["modo"] = "sugerencias";
        // The second key is used when the first does not exist; a "recientes" that is present but
        // empty is kept.
        out["canciones"] = _normalizarCanciones(exploreMap.contains("recientes") ? exploreMap["recientes"]
                                                                                 : valueOf(exploreMap, "nuevos_lanzamientos"));
        out["playlists"] = normalizePlaylists(valueOf(suggested, "playlists"));
        out["artistas"] = normalizeArtists(valueOf(suggested, "artistas"));
        out["albumes"] = normalizeAlbums(valueOf(suggested, "albumes"));
        out["atajos"] = Json::array();
        out["recomendados"] = _normalizarCanciones(exploreMap.contains("populares") ? exploreMap["populares"]
                                                                                    : valueOf(exploreMap, "tendencias"));
        out["query_original"] = toStd(query);
        out["query_resuelta"] = Json::array();
        co_return out;
    }

    const QString key = searchCacheKey(userId, songLimit, q);
    // A saved result without items is ignored, so the search is made again.
    if (auto cached = _readCacheMap(key, kSearchFreshMs); cached && hasAnyItem(*cached)) {
        VLOG << "[CACHE] Búsqueda en cache:" << q;
        co_return *cached;
    }

    const Json qs = toStd(q);
    // A: the primary answer, guarded.
    const QString searchPath = QStringLiteral("/buscar-con-playlists");
    const Json queryA = {{"q", qs}, {"query", qs}, {"limite", songLimit}, {"offset", 0}};
    const Json primary = co_await fetchSectionSafe(self, searchPath, queryA);
    Json songs = _normalizarCanciones(valueOf(primary, "canciones"));
    Json artists = normalizeArtists(valueOf(primary, "artistas"));
    Json albums = normalizeAlbums(valueOf(primary, "albumes"));
    Json playlists = normalizePlaylists(valueOf(primary, "playlists"));
    // The map that supplies the remaining fields of the result. It starts as A's answer and is
    // replaced as a whole if B runs and succeeds, so the fields set here may be gone by the end;
    // the result therefore has its own defaults for the query fields.
    Json working = primary;
    working["query_original"] = qs;
    working["query_resuelta"] = primary.contains("query_resuelta") && !primary["query_resuelta"].is_null()
                                    ? primary["query_resuelta"]
                                    : Json::array({qs});
    working["atajos"] = Json::array();
    working["recomendados"] = Json::array();

    QString failure;
    // Captures by reference, so each call judges the lists as they are at that moment. The last
    // call, before saving, sees the songs after the blocked ones are gone.
    auto nothing = [&] { return songs.empty() && artists.empty() && albums.empty() && playlists.empty(); };
    // B: without expansion, when A brought nothing at all.
    if (nothing()) {
        const Json queryB = {{"q", qs}, {"query", qs}, {"limite", songLimit}, {"expandir", 0}};
        const Result<Json> b = co_await fetchJson(self, searchPath, queryB);
        if (!b) {
            failure = b.error();
        } else {
            // A found nothing at this point, so B's answer can replace everything without a merge.
            working = *b;
            songs = _normalizarCanciones(valueOf(working, "canciones"));
            artists = normalizeArtists(valueOf(working, "artistas"));
            albums = albumsOf(working);
            playlists = normalizePlaylists(valueOf(working, "playlists"));
        }
    }
    // C: expanded, when there are items but no songs.
    if (failure.isEmpty() && songs.empty() && !(artists.empty() && albums.empty() && playlists.empty())) {
        const Json queryC = {{"q", qs}, {"query", qs}, {"limite", songLimit}, {"expandir", 1}};
        const Result<Json> c = co_await fetchJson(self, searchPath, queryC);
        if (!c) {
            failure = c.error();
        } else {
            const Json cArtists = normalizeArtists(valueOf(*c, "artistas"));
            const Json cAlbums = albumsOf(*c);
            const Json cPlaylists = normalizePlaylists(valueOf(*c, "playlists"));
            // The direct songs come first, followed by those inside the found items. For an id in
            // both, the embedded map is kept, as mergeSongsById lets the later one win.
            songs = mergeSongsById(_normalizarCanciones(valueOf(*c, "canciones")),
                                   collectEmbeddedSongs(cArtists, cAlbums, cPlaylists));
            // Only lists with content replace the earlier ones, so C cannot erase what A or B
            // found.
            if (!cArtists.empty()) artists = cArtists;
            if (!cAlbums.empty()) albums = cAlbums;
            if (!cPlaylists.empty()) playlists = cPlaylists;
            // A value of the wrong type fails the whole search, while an empty list just leaves
            // the earlier value in place.
            if (const Json* resolved = json::present(*c, "query_resuelta")) {
                if (!resolved->is_array())
                    failure = QStringLiteral("FormatException: query_resuelta no es una lista");
                else if (!resolved->empty())
                    working["query_resuelta"] = *resolved;
            }
        }
    }
    // The songs of the first three artists, side by side.
    if (failure.isEmpty() && songs.empty() && !artists.empty()) {
        // Takes the first three usable ids, so an artist without one does not use up a place: ids
        // 0, 5, 8, 9, 11 give 5, 8, 9.
        QList<qint64> ids;
        for (const Json& a : artists) {
            const Json* id = firstPresent(a, {"id", "artistId"});
            const qint64 n = id ? toInt(*id) : 0;
            if (n > 0) ids.append(n);
            if (ids.size() == 3) break;
        }
        if (!ids.isEmpty()) {
            // Keeps the page size valid: a limit of 0 asks for 1 song and one of 500 asks for 200.
            // The limit applies to each artist, so three artists can bring up to three times as
            // many.
            const int perArtist = std::clamp(songLimit, 1, 200);
            auto fetchPage = artistSongsFirstPage ? artistSongsFirstPage : [self](qint64 id, int limit) {
                return plainArtistFirstPage(self, id, limit);
            };
            std::vector<QCoro::Task<Json>> pages;
            // Every page is requested before the first is awaited. The loop below awaits them in
            // artist order, so the order of the songs does not depend on which answer arrives
            // first.
            for (qint64 id : ids) pages.push_back(fetchPage(id, perArtist));
            Json all = Json::array();
            for (auto& page : pages) {
                const Json got = co_await std::move(page);
                for (const Json& s : got) all.push_back(s);
            }
            // Merging with an empty list is just a way to remove repeats, such as a song listed
            // under two of the artists.
            songs = mergeSongsById(Json::array(), all);
        }
    }
    // A plain song filter, when nothing at all was found.
    if (failure.isEmpty() && nothing()) {
        const Json queryF = {{"q", qs}, {"limite", songLimit}, {"estado", "activa"}};
        const Result<Json> f = co_await fetchJson(self, QStringLiteral("/canciones/filtrar"), queryF);
        if (!f)
            failure = f.error();
        else
            songs = _normalizarCanciones(valueOf(*f, "canciones"));
    }
    // One exit for the errors of every step after A. An older saved result is preferred if it has
    // items; neither it nor the empty result is written to the cache.
    if (!failure.isEmpty()) {
        VWARN << "❌ Error en búsqueda" << q << failure;
        if (auto old = _readCacheMap(key, kSearchStaleMs, true); old && hasAnyItem(*old)) co_return *old;
        co_return emptyResult(query);
    }

    // Done once, after the steps have finished, so songs from every source pass through the same
    // filter.
    songs = co_await _filterBlockedSongs(songs, userId);
    // A's value has priority over that of the working map. The pointers lead into those two maps,
    // so neither may be changed while they are in use.
    auto firstOfBoth = [&](const char* k) -> const Json* {
        if (const Json* v = json::present(primary, k)) return v;
        return json::present(working, k);
    };
    Json out = Json::object();
    out["success"] = true;
    out["modo"] = "busqueda";
    out["canciones"] = songs;
    const Json* total = firstOfBoth("total");
    // The server's total is passed on without deducting blocked songs; the number of songs left is
    // used only if no total came. With a total of 240 and 20 songs here, canciones_total is 240
    // and canciones_loaded is 20.
    out["canciones_total"] = total ? toInt(*total) : static_cast<qint64>(songs.size());
    out["canciones_has_more"] = isTrue(primary, "has_more") || isTrue(working, "has_more");
    const Json* next = firstOfBoth("next_offset");
    out["canciones_next_offset"] = next ? Json(toInt(*next)) : Json(nullptr);
    out["canciones_loaded"] = songs.size();
    // These three lists are ordered by name, while the songs keep the order in which the search
    // gave them.
    out["playlists"] = sortByKey(playlists, "nombre");
    out["artistas"] = sortByKey(artists, "nombre");
    out["albumes"] = sortByKey(albums, "nombre");
    out["atajos"] = asMapList(working, "atajos");
    out["recomendados"] = asMapList(working, "recomendados");
    out["query_original"] = json::present(working, "query_original") ? working["query_original"] : qs;
    out["query_resuelta"] = json::present(working, "query_resuelta") ? working["query_resuelta"] : Json::array({qs});
    for (const char* k : {"sugerencias", "mejor_coincidencia", "elegidas_por_usuarios", "top_10_mas_escuchadas",
                          "otras_coincidencias"})
        out[k] = asMapList(working, k);
    // Checked after the blocked songs are removed, so a search that found nothing but blocked
    // songs is not saved.
    if (!nothing()) _saveCache(key, out);
    VLOG << "✅ Búsqueda" << q << "canciones:" << songs.size() << "artistas:" << artists.size()
         << "álbumes:" << albums.size() << "playlists:" << playlists.size();
    co_return out;
}

// Gets one page of song results. A transport error or an unreadable body is returned as a failure,
// but a bad status is a normal page with success false, so callers have to look at both.
QCoro::Task<Result<Json>> VexaService::buscarCancionesPagina(int pageSize, QString query, int offset) {
    auto self = shared_from_this();
    const QString userId = co_await getSavedSelectedUser();
    const QString q = query.trimmed();
    // Completes a head map to a page without songs that has the paging keys. It serves the blank
    // query and the failed status, which differ in the head they pass.
    auto page = [offset](Json head) {
        head["canciones"] = Json::array();
        head["total"] = 0;
        head["offset"] = offset;
        head["next_offset"] = nullptr;
        head["has_more"] = false;
        return head;
    };
    if (q.isEmpty()) co_return page(Json{{"success", true}, {"query", toStd(query)}});
    const QUrl url = _api(QStringLiteral("/buscar/canciones"),
                          Json{{"q", toStd(q)}, {"query", toStd(q)}, {"offset", offset}, {"limite", pageSize}});
    VLOG << "🔎" << redactSecrets(url.toString());
    const HttpResponse r = co_await _send("GET", url, std::nullopt, {.timeoutMs = kPageTimeoutMs, .rule408 = true});
    if (r.isTransportError()) co_return Result<Json>::failure(r.error);
    if (r.status != 200) {
        VWARN << "⚠️ Página de canciones" << r.status << redactSecrets(r.body.left(300));
        co_return page(Json{{"success", false}});
    }
    QString error;
    const auto body = _decodeJson(r, false, &error);
    if (!body) co_return Result<Json>::failure(error);
    if (!body->is_object()) co_return Result<Json>::failure(QStringLiteral("FormatException: la página no es un objeto"));
    // Blocked songs are removed after the server has cut the page, so it can hold fewer songs than
    // pageSize even when more pages follow. Paging should go by next_offset and not by the number
    // of songs received.
    const Json songs = co_await _filterBlockedSongs(_normalizarCanciones(valueOf(*body, "canciones")), userId);
    // Starts from a copy of the answer, so its other fields survive; the keys set below get a
    // definite type even if the server left them out.
    Json out = *body;
    out["canciones"] = songs;
    const Json* total = json::present(*body, "total");
    out["total"] = total ? toInt(*total) : static_cast<qint64>(songs.size());
    const Json* serverOffset = json::present(*body, "offset");
    out["offset"] = serverOffset ? toInt(*serverOffset) : offset;
    const Json* next = json::present(*body, "next_offset");
    out["next_offset"] = next ? Json(toInt(*next)) : Json(nullptr);
    out["has_more"] = isTrue(*body, "has_more");
    co_return out;
}

// Only a transport error is logged here; for other outcomes the return value is the one sign the
// caller gets.
QCoro::Task<bool> VexaService::guardarBusqueda(QString userId, QString termino) {
    auto self = shared_from_this();
    const Json body = {{"user_id", toStd(userId)}, {"termino", toStd(termino)}};
    const HttpResponse r = co_await _send("POST", _api(QStringLiteral("/busqueda/historial")), body, {});
    if (r.isTransportError()) VWARN << "Error guardando búsqueda" << r.error;
    co_return r.isOk();
}

// Returns the entries in the server's order, or an empty array after a failure, so a caller cannot
// tell a failed request from an empty history.
QCoro::Task<Json> VexaService::getBusquedaHistorial(QString userId) {
    auto self = shared_from_this();
    const QUrl url = _api(QStringLiteral("/busqueda/historial"), Json{{"user_id", toStd(userId)}, {"limite", 20}});
    const HttpResponse r = co_await _send("GET", url, std::nullopt, {.timeoutMs = kHistoryTimeoutMs, .rule408 = true});
    QString error = r.error;
    Json out = Json::array();
    if (error.isEmpty() && r.status != 200) co_return out;
    if (error.isEmpty()) {
        const auto body = _decodeJson(r, false, &error);
        const Json* list = body ? json::present(*body, "historial") : nullptr;
        if (list && list->is_array()) {
            for (const Json& item : *list) {
                // One malformed entry is skipped and the rest of the history is kept.
                if (!item.is_object()) {
                    VWARN << "⚠️ Entrada de historial ignorada: no es un mapa";
                    continue;
                }
                // Copies just these two fields; one that is missing becomes null, so both keys
                // exist in every entry.
                out.push_back(Json{{"termino", valueOf(item, "termino")}, {"fecha", valueOf(item, "fecha")}});
            }
            co_return out;
        }
        // If the body could not be read, the error already holds the reason from decoding and must
        // not be overwritten.
        if (body) error = QStringLiteral("historial ausente o no es una lista");
    }
    VWARN << "❌ Error historial de búsqueda:" << error;
    co_return out;
}

// Reports which song was chosen for a search term. There is no return value: a failed connection
// is logged and the caller carries on.
QCoro::Task<void> VexaService::registrarAccionBusqueda(QString songId, QString termino) {
    auto self = shared_from_this();
    const Json body = {{"termino_busqueda", toStd(termino)},
                       {"tipo_resultado", "cancion"},
                       {"referencia_cancion", toStd(songId)}};
    const HttpResponse r = co_await _send("POST", _api(QStringLiteral("/busqueda/accion")), body, {});
    if (r.isTransportError()) VWARN << "⚠️ Acción de búsqueda no registrada:" << r.error;
}

QCoro::Task<Json> VexaService::getBusquedasPopulares() {
    auto self = shared_from_this();
    const QUrl url = _api(QStringLiteral("/busqueda/populares"), Json{{"limite", 20}});
    const HttpResponse r = co_await _send("GET", url, std::nullopt, {.timeoutMs = kHistoryTimeoutMs, .rule408 = true});
    Json out = {{"ranking", Json::array()}, {"trending_dia", Json::array()}, {"trending_semana", Json::array()}};
    // Copied before any list is filled, so a wrong type in a later list returns three empty lists
    // and not a half-filled result.
    const Json empty = out;
    if (r.isTransportError() || r.status != 200) {
        if (r.isTransportError()) VWARN << "❌ Búsquedas populares:" << r.error;
        co_return empty;
    }
    QString error;
    const auto body = _decodeJson(r, false, &error);
    if (!body) {
        VWARN << "❌ Búsquedas populares:" << error;
        co_return empty;
    }
    // Pairs the key of the result with the key of the answer; the names differ just for the
    // ranking, which is read from "ranking_global".
    const std::pair<const char*, const char*> keys[] = {
        {"ranking", "ranking_global"}, {"trending_dia", "trending_dia"}, {"trending_semana", "trending_semana"}};
    for (const auto& [mine, theirs] : keys) {
        const Json* list = json::present(*body, theirs);
        // A missing list is not an error: its key keeps the empty array from the start, and the
        // others are still read.
        if (!list) continue;
        if (!list->is_array()) {
            VWARN << "❌ Búsquedas populares:" << theirs << "no es una lista";
            co_return empty;
        }
        out[mine] = asMapList(list);
    }
    co_return out;
}
