#pragma once
#include "platform/json.h"
#include "widgets/song.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <QCoro/QCoroTask>
#include <memory>
#include <optional>

class SocialSharingService;

// The rules of the home page's data that need no server.
namespace home_rules {
// Songs sorted by play count, largest first; a missing count is 0 and equal
// counts keep the order received.
SongList sortByPlayCount(SongList songs);
// `songs` without those whose id is in `ids`.
SongList withoutIds(const SongList& songs, const QSet<QString>& ids);
QSet<QString> idsOf(const SongList& songs);
// The map items of `reply[key]` (a missing or non-list value is empty).
QList<Json> mapItems(const Json& reply, const char* key);

// What a yearly-summary reply says; nullopt when the reply is unusable
// (a `version` that is not a number, an `aniosDisponibles` that is not a
// list, or a reply that is not a map).
struct AnnualReply {
    std::optional<Json> summary;
    std::optional<Json> previous;
    QList<int> years;
    int version = 1;
    bool isNew = false;
};
std::optional<AnnualReply> parseAnnualReply(const Json& reply);

// Applies a badge-count reply: `mensajes` first (not a number: nothing
// changes), then `actividad` (not a number: only it stays). A missing or
// null count is 0. False when some count was not a number.
bool applyPendingCounts(const Json& reply, int& messages, int& activity);

// The id of a radio seed when it is an integer of at least 1.
std::optional<qint64> radioSeedId(const Json& seed);
// The seed's name for a dialog title: its `nombre` trimmed, empty when missing.
QString radioSeedName(const Json& seed);
}  // namespace home_rules

// The state of the home page and everything it loads: most played, recents
// and radio seeds in staggered loaders, favourite ids, the saved user name,
// the yearly summary with its open-by-itself rule, and the badge counts on
// their own timer. The screen draws from the getters and redraws on
// `changed()`; after `dispose()` nothing changes any more.
class HomeData : public QObject {
    Q_OBJECT
public:
    static constexpr int kRecentsDelayMs = 120;
    static constexpr int kSeedsDelayMs = 220;
    static constexpr int kRecentsLimit = 50;
    static constexpr int kSocialCountsEveryMs = 60000;

    explicit HomeData(QString userId, QObject* parent = nullptr);
    ~HomeData() override;

    QString userId() const { return m_userId; }

    // Starts the favourites, the user name and the social data, and the
    // badge timer. The screen runs `_loadMusicData` after its first frame.
    void initState();
    // One run of the three music loaders (and a social reload); returns at
    // once, the loaders go on by themselves.
    void _loadMusicData();
    QCoro::Task<void> _loadFavorites();
    QCoro::Task<void> _loadSavedUsername();
    QCoro::Task<void> _loadSocialHighlights();
    QCoro::Task<void> _loadPendingSocialCounts(std::shared_ptr<SocialSharingService> service);
    void dispose();
    bool isOpen() const { return m_open; }

    const SongList& mostPlayed() const { return _mostPlayed; }
    const SongList& recentSongs() const { return _recentSongs; }
    const QList<Json>& artistSeeds() const { return _artistSeeds; }
    const QList<Json>& genreSeeds() const { return _genreSeeds; }
    const QSet<QString>& favoriteIds() const { return _favoriteIds; }
    bool loadingMostPlayed() const { return _loadingMostPlayed; }
    bool loadingRecents() const { return _loadingRecents; }
    bool loadingRadioSeeds() const { return _loadingRadioSeeds; }
    QString username() const { return _username; }
    const std::optional<Json>& annualSummary() const { return _annualSummary; }
    const std::optional<Json>& previousAnnualSummary() const { return _previousAnnualSummary; }
    const QList<int>& availableYears() const { return _availableYears; }
    int pendingMessages() const { return _pendingMessages; }
    int pendingActivity() const { return _pendingActivity; }
    std::optional<int> autoOpenedSummaryVersion() const { return _autoOpenedSummaryVersion; }
    int completedLoaders() const { return _completedLoaders; }
    const QTimer* socialCountsTimer() const { return _socialCountsTimer; }

Q_SIGNALS:
    void changed();
    void mostPlayedApplied();
    void mostPlayedFailed();
    void recentsApplied();
    void radioSeedsApplied();
    void sectionsReady(qint64 ms);
    void favoritesApplied();
    void usernameApplied();
    void summaryApplied();
    void summaryFailed(const QString& error);
    void countsApplied();
    void countsFailed(const QString& error);
    // The summary asks to be opened by itself (the screen opens it after
    // its next frame, if still open).
    void summaryAutoOpenRequested();

private:
    QCoro::Task<void> loadMostPlayed(int run, std::shared_ptr<class VexaService> api);
    QCoro::Task<void> loadRecents(int run, std::shared_ptr<class VexaService> api);
    QCoro::Task<void> loadRadioSeeds(int run, std::shared_ptr<class VexaService> api);
    void countLoader(int run);

    QString m_userId;
    bool m_open = true;
    int m_run = 0;
    QElapsedTimer m_runClock;

    SongList _mostPlayed;
    SongList _recentSongs;
    QList<Json> _artistSeeds;
    QList<Json> _genreSeeds;
    QSet<QString> _favoriteIds;
    bool _loadingMostPlayed = true;
    bool _loadingRecents = true;
    bool _loadingRadioSeeds = true;
    QString _username;
    std::optional<Json> _annualSummary;
    std::optional<Json> _previousAnnualSummary;
    QList<int> _availableYears;
    int _pendingMessages = 0;
    int _pendingActivity = 0;
    QTimer* _socialCountsTimer = nullptr;
    std::optional<int> _autoOpenedSummaryVersion;
    int _completedLoaders = 0;
};
