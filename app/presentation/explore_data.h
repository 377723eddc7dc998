#pragma once
#include "platform/json.h"
#include "widgets/song.h"

#include <QObject>
#include <QSet>
#include <QCoro/QCoroTask>
#include <memory>
#include <optional>

class VexaService;

// The rules of the explore page that need no server.
namespace explore_rules {
inline const QString kExploreDataKey = QStringLiteral("cache_explore_data_v9_lazy_covers");
inline const QString kExploreTimeKey = QStringLiteral("cache_explore_time_v9_lazy_covers");
inline const QString kArtistsDataKey = QStringLiteral("cache_top_artists_data_v7_global_finalizadas");
inline const QString kArtistsTimeKey = QStringLiteral("cache_top_artists_time_v7_global_finalizadas");
constexpr qint64 kExploreFreshMs = 3600000;
constexpr qint64 kArtistsFreshMs = 604800000;

// 999, 1.5K, 10.0K, 25K, 1.0M, 12M: one rounded decimal below ten
// thousands or ten millions, a point as separator; text that is not a
// number is 0.
QString formatNumber(const Json& value);
// The object items of `map[key]`.
QList<Json> asMapList(const Json& map, const char* key);
// The page's artist maps from the server's entries (the key fallbacks);
// entries without an id or a name are dropped.
QList<Json> artistsFromServer(const Json& list);
// Artists counted over the trending, recent and new songs: names split at
// , ; / | and merged case-insensitively, plays summed, largest first, 15 at
// most.
QList<Json> deriveArtists(const Json& exploreData);
// Songs of the maps with a non-empty id.
SongList songsFromMaps(const QList<Json>& maps);
// The fresh cached map / list under a page-cache key pair, else nullopt.
std::optional<Json> readFreshCacheMap(const QString& dataKey, const QString& timeKey, qint64 freshMs);
std::optional<QList<Json>> readFreshCacheList(const QString& dataKey, const QString& timeKey, qint64 freshMs);
}  // namespace explore_rules

// The explore page's data: the trending songs and the popular artists, each
// behind its own page cache, and the favourite ids for the heart badges.
class ExploreData : public QObject {
    Q_OBJECT
public:
    explicit ExploreData(QString userId, QObject* parent = nullptr);
    ~ExploreData() override;

    QString userId() const { return m_userId; }
    // The page's start: sign-in data, then the three loads.
    QCoro::Task<void> _bootstrap(bool forceRefresh);
    QCoro::Task<void> _refresh() { return _bootstrap(true); }
    QCoro::Task<void> _loadExplore(bool forceRefresh);
    QCoro::Task<void> _loadTopArtists(bool forceRefresh);
    QCoro::Task<void> _loadFavorites();
    void dispose() { m_open = false; }
    bool isOpen() const { return m_open; }

    bool exploreLoading() const { return _exploreLoading; }
    bool artistsLoading() const { return _artistsLoading; }
    bool favoritesLoading() const { return _favoritesLoading; }
    const std::optional<QString>& exploreError() const { return _exploreError; }
    const std::optional<QString>& artistsError() const { return _artistsError; }
    const Json& exploreData() const { return _exploreData; }
    QList<Json> trendingMaps() const { return explore_rules::asMapList(_exploreData, "populares"); }
    const QList<Json>& topArtists() const { return _topArtists; }
    const QSet<QString>& favoriteSongIds() const { return _favoriteSongIds; }

Q_SIGNALS:
    void changed();
    void exploreFinished();
    void artistsFinished();
    void favoritesFinished();
    void bootstrapped();

private:
    QString m_userId;
    bool m_open = true;
    std::shared_ptr<VexaService> _exploreService;
    bool _exploreLoading = true;
    bool _artistsLoading = true;
    bool _favoritesLoading = false;
    std::optional<QString> _exploreError;
    std::optional<QString> _artistsError;
    Json _exploreData = Json::object();
    QList<Json> _topArtists;
    QSet<QString> _favoriteSongIds;
};
