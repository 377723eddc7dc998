#pragma once
#include "platform/json.h"
#include "platform/result.h"
#include "presentation/debounce_timer.h"
#include "servicios/vexa_services.h"
#include "widgets/song.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPair>
#include <functional>
#include <memory>
#include <optional>

// The server calls the search page makes. `forService` binds them to a
// client; tests replace single calls (a failing first page, say).
struct SearchCalls {
    std::function<QCoro::Task<Result<Json>>(QString query, int songLimit)> firstPage;
    std::function<QCoro::Task<Result<Json>>(int limit, QString query, int offset)> nextPage;
    std::function<QCoro::Task<bool>(QString userId, QString term)> saveSearch;
    std::function<QCoro::Task<Json>(QString userId)> history;
    std::function<QCoro::Task<Json>()> popular;
    std::function<QCoro::Task<void>(QString songId, QString term)> recordAction;
    std::function<QCoro::Task<void>(SongPtr song, int index, SongList queue)> play;
    static SearchCalls forService(const VexaServicePtr& api);
};

// The search page's state and every operation that changes it: typing with
// a debounce, the first-page search with its generation counter and the
// session cache, the failure fallback, further song pages merged by id,
// playing the results, the history and the popular searches. No widgets:
// the screen calls these operations and repaints on `changed`.
class SearchFlowController : public QObject {
    Q_OBJECT
public:
    static constexpr int kDebounceMs = 420;
    static constexpr int kSessionCacheSize = 20;
    static constexpr int kLoadMoreDistancePx = 900;
    static const QString kIdleStatus;       // "Buscando resultados..."
    static const QString kSearchFailed;     // the failed-search message
    static const QString kStaleResults;     // the snack bar of the fallback
    static const QString kRetryAction;      // "Reintentar"

    SearchFlowController(QString userId, SearchCalls calls, std::unique_ptr<DebounceTimer> debounce = nullptr,
                         QObject* parent = nullptr);
    ~SearchFlowController() override;

    // Operations.
    void _handleSearchChanged(const QString& text);
    QCoro::Task<void> _onSearch(QString query, bool saveHistory = false);
    void _clearSearchResults();
    void _clearSearchInput();
    QCoro::Task<void> _loadMoreSongs();
    // The songs view scrolled; `remainingBelowPx` is the extent left below
    // its visible part.
    void _onSongsScroll(double remainingBelowPx);
    static Json _mergeSongsById(const Json& current, const Json& page);
    QCoro::Task<void> _playSearchResults(bool shuffle);
    QCoro::Task<void> _registrarAccionBusqueda(SongPtr song, QString text);
    QCoro::Task<void> _loadHistory();
    QCoro::Task<void> _loadRecentSearches();
    QCoro::Task<void> _loadTrendingSearches();
    bool _hasAnyVisibleResults(const Json& artists, const Json& albums) const;
    // The snack bar's "Reintentar": searches `query` again while the box
    // still holds it.
    void retryStaleSearch(const QString& query);
    // The page closes: every reply still in flight is dropped.
    void close();

    // The box's text (the screen keeps it in step; the box is not owned here).
    QString boxText() const { return m_boxText; }
    void setBoxText(const QString& text) { m_boxText = text; }
    void setSelectedTab(int tab);

    // State.
    bool isOpen() const { return m_open; }
    bool isSearching() const { return m_isSearching; }
    bool isDebouncing() const { return m_debounce->isActive(); }
    const Json& artistas() const { return m_artistas; }
    const Json& albumes() const { return m_albumes; }
    const Json& canciones() const { return m_canciones; }
    const Json& playlists() const { return m_playlists; }
    const Json& songSections() const { return m_songSections; }
    bool hasMoreSongs() const { return m_hasMoreSongs; }
    bool isLoadingMoreSongs() const { return m_isLoadingMoreSongs; }
    bool loadMoreFailed() const { return m_loadMoreFailed; }
    std::optional<qint64> nextSongsOffset() const { return m_nextSongsOffset; }
    int selectedTab() const { return m_selectedTab; }
    const QStringList& recentSearches() const { return m_recentSearches; }
    const Json& trendingDia() const { return m_trendingDia; }
    const Json& trendingSemana() const { return m_trendingSemana; }
    const Json& ranking() const { return m_ranking; }
    int searchGeneration() const { return m_generation; }
    const QString& currentQuery() const { return m_currentQuery; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    const QString& statusText() const { return m_statusText; }
    // The cached first pages, oldest first (lower-cased query, reply).
    QStringList sessionCacheKeys() const;

signals:
    // One per state update.
    void changed();
    // A first-page search ended: applied, failed, or dropped as outdated.
    void searchSettled(int generation, bool applied);
    // A further-page fetch ended.
    void moreSongsSettled(bool applied);
    // The fallback's message with its action; it stays until acted on or
    // dismissed. `query` goes back to retryStaleSearch.
    void staleResultsShown(const QString& text, const QString& action, const QString& query);
    void recentSearchesLoaded();
    void trendingLoaded();

private:
    void applyFailure(const QString& q);
    void cacheReply(const QString& key, const Json& reply);
    const Json* cachedReply(const QString& key) const;

    QString m_userId;
    SearchCalls m_calls;
    std::unique_ptr<DebounceTimer> m_debounce;
    bool m_open = true;
    QString m_boxText;
    bool m_isSearching = false;
    Json m_artistas = Json::array();
    Json m_albumes = Json::array();
    Json m_canciones = Json::array();
    Json m_songSections = Json::object();
    Json m_playlists = Json::array();
    bool m_hasMoreSongs = false;
    bool m_isLoadingMoreSongs = false;
    bool m_loadMoreFailed = false;
    std::optional<qint64> m_nextSongsOffset;
    int m_selectedTab = 0;
    QStringList m_recentSearches;
    Json m_trendingDia = Json::array();
    Json m_trendingSemana = Json::array();
    Json m_ranking = Json::array();
    int m_generation = 0;
    QString m_currentQuery;
    std::optional<QString> m_errorMessage;
    QList<QPair<QString, Json>> m_sessionCache;
    QString m_statusText;
};
