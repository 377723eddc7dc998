/*
 * Drives a search page from typed text to results, further pages, history and playback, with every
 * request going through the SearchCalls functions. Typing waits in a debounce timer, then
 * _onSearch fetches the first page and _loadMoreSongs appends to it as the list is scrolled.
 * m_generation ties replies to their search: new text, a new search, clearing and closing all
 * raise it, and a search reply that finds another number is dropped. Replies that were shown stay
 * in a small session cache, which applyFailure uses when the same search later fails.
 */
#include "presentation/search_flow_controller.h"

#include "domain/search_ranking.h"
#include "platform/detach.h"
#include "platform/logging.h"
#include "reproductores/playback_controller.h"

#include <QPointer>
#include <exception>

const QString SearchFlowController::kIdleStatus = QStringLiteral("Buscando resultados...");
const QString SearchFlowController::kSearchFailed =
    QStringLiteral("No se pudo completar la búsqueda. Revisa conexión o intenta con menos palabras.");
const QString SearchFlowController::kStaleResults =
    QStringLiteral("Sin actualizar: mostrando resultados guardados en esta sesión.");
const QString SearchFlowController::kRetryAction = QStringLiteral("Reintentar");

namespace {
// Each call holds its own copy of the client, so a call may outlive the page
// that started it.
QCoro::Task<Result<Json>> firstPageOf(VexaServicePtr api, QString query, int limit) {
    // The plain Json becomes a successful Result here, so a bad first page has to be recognised by
    // its content; _onSearch does that with is_object.
    Json reply = co_await api->buscarConPlaylists(query, limit);
    co_return reply;
}
// The limit comes before the query, the reverse of firstPageOf, and nextPage keeps that order.
QCoro::Task<Result<Json>> nextPageOf(VexaServicePtr api, int limit, QString query, int offset) {
    co_return co_await api->buscarCancionesPagina(limit, query, offset);
}
QCoro::Task<bool> saveSearchOf(VexaServicePtr api, QString userId, QString term) {
    co_return co_await api->guardarBusqueda(userId, term);
}
QCoro::Task<Json> historyOf(VexaServicePtr api, QString userId) { co_return co_await api->getBusquedaHistorial(userId); }
QCoro::Task<Json> popularOf(VexaServicePtr api) { co_return co_await api->getBusquedasPopulares(); }
// Search actions go through a fresh client, as the page does.
QCoro::Task<void> recordActionOf(QString songId, QString term) {
    auto api = VexaService::create();
    co_await api->registrarAccionBusqueda(songId, term);
}
QCoro::Task<void> playOf(SongPtr song, int index, SongList queue) {
    co_await PlaybackController::instance().playSong(song, index, queue);
}

// Returns a copy the caller may move from. A missing key, another type or a map that is no object
// gives an empty array, so callers need no checks of their own.
Json listAt(const Json& map, const char* key) {
    const Json* v = map.is_object() ? json::present(map, key) : nullptr;
    return v && v->is_array() ? *v : Json::array();
}
Json listAt(const Json& map, const char* key, const char* fallback) {
    const Json* v = map.is_object() ? json::present(map, key) : nullptr;
    // The fallback is also used when the first key exists but holds no array.
    if (!v || !v->is_array()) v = map.is_object() ? json::present(map, fallback) : nullptr;
    return v && v->is_array() ? *v : Json::array();
}
// Only a real boolean counts; 1 or "true" reads as false.
bool isTrue(const Json& map, const char* key) {
    const Json* v = map.is_object() ? json::present(map, key) : nullptr;
    return v && v->is_boolean() && v->get<bool>();
}
// The key of a song for merging: "id", else "song_id", else "cancionId".
QString mergeKey(const Json& song) {
    // An empty key makes _mergeSongsById leave the song out.
    if (!song.is_object()) return {};
    for (const char* k : {"id", "song_id", "cancionId"})
        if (const Json* v = json::present(song, k)) return json::text(*v);
    return {};
}
}  // namespace

SearchCalls SearchCalls::forService(const VexaServicePtr& api) {
    SearchCalls c;
    // These lambdas are not coroutines themselves: they hand the shared client and the arguments
    // by value to the functions above, whose frames keep them alive during the wait.
    c.firstPage = [api](QString q, int limit) { return firstPageOf(api, q, limit); };
    c.nextPage = [api](int limit, QString q, int offset) { return nextPageOf(api, limit, q, offset); };
    c.saveSearch = [api](QString userId, QString term) { return saveSearchOf(api, userId, term); };
    c.history = [api](QString userId) { return historyOf(api, userId); };
    c.popular = [api] { return popularOf(api); };
    c.recordAction = [](QString songId, QString term) { return recordActionOf(songId, term); };
    c.play = [](SongPtr song, int index, SongList queue) { return playOf(song, index, queue); };
    return c;
}

SearchFlowController::SearchFlowController(QString userId, SearchCalls calls, std::unique_ptr<DebounceTimer> debounce,
                                           QObject* parent)
    : QObject(parent),
      m_userId(std::move(userId)),
      m_calls(std::move(calls)),
      m_debounce(debounce ? std::move(debounce) : std::make_unique<QtDebounceTimer>()),
      m_statusText(kIdleStatus) {}

SearchFlowController::~SearchFlowController() { close(); }

// Runs once; the destructor's call after an explicit close does nothing. Raising the generation
// and clearing m_open makes replies still on their way end without touching the page's state.
void SearchFlowController::close() {
    if (!m_open) return;
    ++m_generation;
    m_debounce->cancel();
    m_open = false;
}

void SearchFlowController::_handleSearchChanged(const QString& text) {
    m_boxText = text;
    m_debounce->cancel();
    // Raised on every edit, not only when the timer fires, so a reply to the earlier text cannot
    // appear under the new one. The flags below are reset for the same reason: the dropped request
    // will not do it. Results already shown stay until the next search or clear.
    ++m_generation;
    if (m_open) {
        m_isSearching = false;
        m_loadMoreFailed = false;
        m_isLoadingMoreSongs = false;
        m_errorMessage.reset();
        emit changed();
    }
    QPointer<SearchFlowController> self(this);
    // The timer can outlast the controller's interest in it, so the callback checks both that the
    // object lives and that it is open.
    m_debounce->start(kDebounceMs, [self, text] {
        if (!self || !self->m_open) return;
        const QString q = text.trimmed();
        // Length is taken after trimming: "ab" searches, while "a" or blanks clear the results. A
        // direct call of _onSearch accepts a single character.
        if (q.size() >= 2)
            detach(self->_onSearch(q));
        else
            self->_clearSearchResults();
    });
}

QCoro::Task<void> SearchFlowController::_onSearch(QString query, bool saveHistory) {
    if (!m_open) co_return;
    // A search started directly would otherwise be followed by a second one for the text still
    // waiting in the timer.
    m_debounce->cancel();
    const QString q = query.trimmed();
    if (q.isEmpty()) {
        _clearSearchResults();
        co_return;
    }
    // The number this search compares against after its wait; raising it also retires any search
    // or page load before it.
    const int g = ++m_generation;
    QPointer<SearchFlowController> self(this);
    // Saving runs beside the search and does not depend on its outcome. Everything it needs is
    // passed as parameters, so it can finish after the controller is gone; only reloading the
    // recent searches needs the controller open.
    if (saveHistory && q.size() >= 3) detach([](QPointer<SearchFlowController> self, SearchCalls calls, QString userId,
                                               QString term) -> QCoro::Task<void> {
        const bool saved = co_await calls.saveSearch(userId, term);
        if (!saved) VWARN << QStringLiteral("⚠️ No se pudo guardar la búsqueda en el historial");
        if (self && self->m_open) co_await self->_loadRecentSearches();
    }(self, m_calls, m_userId, q));

    m_isSearching = true;
    m_loadMoreFailed = false;
    m_isLoadingMoreSongs = false;
    // _loadMoreSongs asks for further pages of this query, not of the text in the box.
    m_currentQuery = q;
    m_errorMessage.reset();
    m_statusText = QStringLiteral("Buscando \"") + q + QStringLiteral("\"...");
    emit changed();

    const int limit = SearchQueryPolicy::initialPageFor(this);
    auto call = m_calls.firstPage(q, limit);
    const Result<Json> reply = co_await std::move(call);
    // Another search or edit owns the state now, so none of it is touched, not even m_isSearching.
    // The settled signal still goes out with false, so a listener learns that this search ended.
    if (!self || !self->m_open || self->m_generation != g) {
        if (self) emit self->searchSettled(g, false);
        co_return;
    }

    bool applied = false;
    QString failure;
    if (!reply.ok()) {
        failure = reply.error();
    } else if (!reply->is_object()) {
        failure = QStringLiteral("la respuesta no es un objeto");
    } else {
        try {
            const Json& r = *reply;
            // A copy of the reply's songs (the reply itself is kept in the
            // session cache), which the ordering then takes over.
            Json songs = listAt(r, "canciones");
            // The spellings the server resolved the query to help in ranking; without such a list
            // the query stands alone.
            QStringList resolved;
            if (const Json* rq = json::present(r, "query_resuelta"); rq && rq->is_array()) {
                for (const Json& e : *rq) resolved << json::text(e);
            } else {
                resolved << q;
            }
            const bool more = isTrue(r, "canciones_has_more");
            std::optional<qint64> next;
            // A missing or non-numeric offset leaves next empty, and paging is then off even if
            // the reply claims more songs.
            if (const Json* n = json::present(r, "canciones_next_offset"); n && n->is_number()) next = json::toInt(*n);
            Json ordered = search_ordering::ordenarCancionesPorRelevancia(std::move(songs), q, resolved);
            Json sections = Json::object();
            sections["mejor"] = listAt(r, "mejor_coincidencia");
            sections["favoritas"] = listAt(r, "elegidas_por_usuarios");
            sections["top"] = listAt(r, "top_10_mas_escuchadas");
            sections["otras"] = listAt(r, "otras_coincidencias");
            Json artists = listAt(r, "artistas");
            Json albums = listAt(r, "albumes", "albums");
            Json playlists = listAt(r, "playlists");

            // Parsing and ordering have finished on locals by this point, so a reply that throws
            // above cannot leave a mix of old and new lists.
            m_errorMessage.reset();
            m_artistas = std::move(artists);
            m_canciones = std::move(ordered);
            m_songSections = std::move(sections);
            m_hasMoreSongs = more && next.has_value();
            m_isLoadingMoreSongs = false;
            m_nextSongsOffset = next;
            m_albumes = std::move(albums);
            m_playlists = std::move(playlists);
            // Back to the songs tab, the one whose scrolling loads more.
            m_selectedTab = 0;
            applied = true;
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        }
    }
    if (applied) {
        // Only a reply that was shown is kept: the fallback below must never
        // offer a first search's failed reply as saved results.
        cacheReply(q.toLower(), *reply);
        m_isSearching = false;
        emit changed();
    } else {
        VWARN << QStringLiteral("❌ Error en búsqueda: ") + failure;
        applyFailure(q);
        m_isSearching = false;
        emit changed();
    }
    // Sent last, when results, error and flags are all final for this search.
    emit searchSettled(g, applied);
}

// Replaces the lists with the cached reply for the same query, or empties them if there is none.
// The error text is set in both cases; the signal offering a retry goes out only when saved
// results are shown.
void SearchFlowController::applyFailure(const QString& q) {
    const QString key = q.toLower();
    // Points into m_sessionCache, so it is read before changed() is emitted, as a listener could
    // start something that alters the cache. After that only its being null is tested.
    const Json* cached = cachedReply(key);
    m_errorMessage = kSearchFailed;
    m_artistas = Json::array();
    m_albumes = Json::array();
    m_playlists = Json::array();
    m_canciones = cached ? listAt(*cached, "canciones") : Json::array();
    if (cached) {
        m_artistas = listAt(*cached, "artistas");
        m_albumes = listAt(*cached, "albumes", "albums");
        m_playlists = listAt(*cached, "playlists");
    }
    // Paging is switched off: saved results are a first page and are not extended.
    m_hasMoreSongs = false;
    m_isLoadingMoreSongs = false;
    m_nextSongsOffset.reset();
    m_selectedTab = 0;
    emit changed();
    if (cached) emit staleResultsShown(kStaleResults, kRetryAction, q);
}

void SearchFlowController::retryStaleSearch(const QString& query) {
    // The retry offer can outlive the text it was made for; once the box holds something else, it
    // is ignored.
    if (!m_open || m_boxText.trimmed() != query) return;
    detach(_onSearch(query));
}

// An existing entry is removed and appended anew, so the front holds the reply stored longest ago
// and goes first when the limit is passed: storing a again after a, b gives b, a. Reading an entry
// does not move it.
void SearchFlowController::cacheReply(const QString& key, const Json& reply) {
    for (int i = 0; i < m_sessionCache.size(); ++i)
        if (m_sessionCache[i].first == key) {
            m_sessionCache.removeAt(i);
            break;
        }
    m_sessionCache.append({key, reply});
    while (m_sessionCache.size() > kSessionCacheSize) m_sessionCache.removeFirst();
}

// Keys are lower-cased queries, so the caller must lower-case too. The pointer holds only until
// the cache next changes.
const Json* SearchFlowController::cachedReply(const QString& key) const {
    for (const auto& entry : m_sessionCache)
        if (entry.first == key) return &entry.second;
    return nullptr;
}

QStringList SearchFlowController::sessionCacheKeys() const {
    QStringList out;
    for (const auto& entry : m_sessionCache) out << entry.first;
    return out;
}

void SearchFlowController::_clearSearchResults() {
    // Raised even before the open check, so a reply on its way cannot refill the lists cleared
    // here. Recent and trending searches are left alone.
    ++m_generation;
    if (!m_open) return;
    m_isSearching = false;
    m_currentQuery.clear();
    m_errorMessage.reset();
    m_artistas = Json::array();
    m_albumes = Json::array();
    m_canciones = Json::array();
    m_playlists = Json::array();
    m_hasMoreSongs = false;
    m_isLoadingMoreSongs = false;
    m_nextSongsOffset.reset();
    m_selectedTab = 0;
    m_statusText = kIdleStatus;
    emit changed();
}

void SearchFlowController::_clearSearchInput() {
    // Without this, a waiting timer would search for the text just removed.
    m_debounce->cancel();
    m_boxText.clear();
    _clearSearchResults();
}

void SearchFlowController::setSelectedTab(int tab) {
    if (m_selectedTab == tab) return;
    m_selectedTab = tab;
    emit changed();
}

QCoro::Task<void> SearchFlowController::_loadMoreSongs() {
    const QString q = m_currentQuery.trimmed();
    if (!m_open || m_isLoadingMoreSongs || !m_hasMoreSongs || !m_nextSongsOffset || q.isEmpty()) co_return;
    // Read but not raised: a further page belongs to the search on screen and must not retire it.
    const int g = m_generation;
    const qint64 o = *m_nextSongsOffset;
    // Set before the wait, because scrolling calls this repeatedly and the guard above has to stop
    // the second request for the same offset.
    m_isLoadingMoreSongs = true;
    m_loadMoreFailed = false;
    emit changed();

    QPointer<SearchFlowController> self(this);
    auto call = m_calls.nextPage(SearchQueryPolicy::kFurtherPageSize, q, static_cast<int>(o));
    const Result<Json> page = co_await std::move(call);
    // The loading flag needs no reset here: an edit, a new search and a clear each reset it when
    // they raise the generation.
    if (!self || !self->m_open || self->m_generation != g) co_return;
    bool applied = false;
    if (!page.ok()) {
        VWARN << QStringLiteral("❌ Error cargando más canciones: ") + page.error();
        // Stops _onSongsScroll from repeating a failing request at every movement. The offset is
        // kept, so a direct call can ask for the same page again.
        m_loadMoreFailed = true;
    } else if (q == m_currentQuery) {
        const Json merged = _mergeSongsById(m_canciones, listAt(*page, "canciones"));
        std::optional<qint64> next;
        if (const Json* n = page->is_object() ? json::present(*page, "next_offset") : nullptr) next = json::toInt(*n);
        // Paging goes on only if the page added songs, announces more and moves the offset
        // forward; a reply to offset 40 that names 40 again ends it. Otherwise scrolling could
        // request the same page without end. The sizes must be compared before m_canciones is
        // replaced.
        const bool more = merged.size() > m_canciones.size() && isTrue(*page, "has_more") && next && o < *next;
        m_canciones = merged;
        m_hasMoreSongs = more;
        m_nextSongsOffset = more ? next : std::nullopt;
        applied = true;
    }
    m_isLoadingMoreSongs = false;
    emit changed();
    emit moreSongsSettled(applied);
}

void SearchFlowController::_onSongsScroll(double remainingBelowPx) {
    if (m_loadMoreFailed || m_selectedTab != 0) return;
    // Many scroll events may arrive within this distance; _loadMoreSongs itself turns away the
    // surplus ones.
    if (remainingBelowPx < kLoadMoreDistancePx) detach(_loadMoreSongs());
}

// A song keeps the place where its key first appeared but takes the data seen last: a, b merged
// with a newer b and c gives a, the newer b, c. That way a refreshed song does not jump in the
// list.
Json SearchFlowController::_mergeSongsById(const Json& current, const Json& page) {
    Json out = Json::array();
    QHash<QString, size_t> position;
    for (const Json* list : {&current, &page}) {
        if (!list->is_array()) continue;
        for (const Json& song : *list) {
            const QString key = mergeKey(song);
            if (key.isEmpty()) continue;
            const auto it = position.constFind(key);
            if (it != position.cend()) {
                out[*it] = song;
            } else {
                position.insert(key, out.size());
                out.push_back(song);
            }
        }
    }
    return out;
}

QCoro::Task<void> SearchFlowController::_playSearchResults(bool shuffle) {
    SongList songs;
    for (const Json& map : m_canciones)
        if (SongPtr s = Song::fromJson(map)) songs << s;
    if (songs.isEmpty()) co_return;
    // Playback starts at index 0 of the queue actually used, so after shuffling it is the shuffled
    // queue's first song that is played and recorded.
    const SongList queue = shuffle ? VexaService::shuffleQueue(songs) : songs;
    // Detached so that playback does not wait for the search to be recorded.
    detach(_registrarAccionBusqueda(queue.first(), m_boxText));
    auto play = m_calls.play(queue.first(), 0, queue);
    co_await std::move(play);
}

QCoro::Task<void> SearchFlowController::_registrarAccionBusqueda(SongPtr song, QString text) {
    if (!song) co_return;
    QPointer<SearchFlowController> self(this);
    // Copied because the controller may be gone after the first wait, while the action is still to
    // be recorded.
    const SearchCalls calls = m_calls;
    // The length is tested on trimmed text, but the text is sent as typed. Shorter texts skip the
    // history and are only recorded with the song.
    if (text.trimmed().size() >= 3) {
        auto save = calls.saveSearch(m_userId, text);
        co_await std::move(save);
        if (self && self->m_open) co_await self->_loadRecentSearches();
    }
    auto record = calls.recordAction(song->id, text);
    co_await std::move(record);
}

QCoro::Task<void> SearchFlowController::_loadHistory() {
    // QCoro tasks start when called, so both requests are under way before the first is awaited.
    // Only these locals are used after that, so the controller may close meanwhile.
    auto recent = _loadRecentSearches();
    auto trending = _loadTrendingSearches();
    co_await std::move(recent);
    co_await std::move(trending);
}

QCoro::Task<void> SearchFlowController::_loadRecentSearches() {
    QPointer<SearchFlowController> self(this);
    auto call = m_calls.history(m_userId);
    const Json entries = co_await std::move(call);
    if (!self || !self->m_open) co_return;
    QStringList terms;
    // Entries without "termino" are skipped, and an answer that is no array empties the list.
    if (entries.is_array())
        for (const Json& e : entries)
            if (const Json* t = e.is_object() ? json::present(e, "termino") : nullptr) terms << json::text(*t);
    m_recentSearches = terms;
    emit changed();
    emit recentSearchesLoaded();
}

QCoro::Task<void> SearchFlowController::_loadTrendingSearches() {
    QPointer<SearchFlowController> self(this);
    auto call = m_calls.popular();
    const Json popular = co_await std::move(call);
    if (!self || !self->m_open) co_return;
    // A list missing from the answer becomes empty and does not keep its earlier content.
    m_trendingDia = listAt(popular, "trending_dia");
    m_trendingSemana = listAt(popular, "trending_semana");
    m_ranking = listAt(popular, "ranking");
    emit changed();
    emit trendingLoaded();
}

// Artists and albums come from the caller, so it can ask about lists other than the stored ones;
// songs and playlists are taken from the members.
bool SearchFlowController::_hasAnyVisibleResults(const Json& artists, const Json& albums) const {
    auto nonEmpty = [](const Json& l) { return l.is_array() && !l.empty(); };
    return nonEmpty(m_canciones) || nonEmpty(artists) || nonEmpty(albums) || nonEmpty(m_playlists);
}
