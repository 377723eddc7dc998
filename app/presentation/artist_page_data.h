#pragma once
#include "platform/json.h"
#include "platform/result.h"
#include "servicios/music_taste_profile.h"
#include "servicios/vexa_services.h"
#include "widgets/song.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPair>
#include <functional>
#include <optional>

// The server calls of the artist page; `forService` binds them to a client,
// tests replace single calls.
struct ArtistPageCalls {
    std::function<QCoro::Task<void>()> init;
    std::function<QCoro::Task<QString>()> savedUser;
    std::function<QCoro::Task<Result<Json>>(QString name)> detail;
    std::function<QCoro::Task<Json>(qint64 artistId)> top10;
    std::function<QCoro::Task<Json>(qint64 artistId)> allSongs;
    std::function<QCoro::Task<Result<MusicTasteProfile>>(QString userId)> tasteProfile;
    std::function<QCoro::Task<Result<bool>>(qint64 artistId, bool favorite, QString userId)> setFavorite;
    std::function<QCoro::Task<void>(SongPtr song, int index, SongList queue)> play;
    // Waits between two album chunks (8 ms on the event loop).
    std::function<QCoro::Task<void>(int ms)> pause;
    static ArtistPageCalls forService(const VexaServicePtr& api);
};

// Everything the artist page shows, without widgets: the start-up load
// (detail), the top ten with its fallback, the full song list on demand,
// albums grouped a chunk at a time, the favourite-artist flag, the play
// actions and the in-page song filter. The page repaints on `changed`.
class ArtistPageData : public QObject {
    Q_OBJECT
public:
    enum class StartState { starting, failed, shown };
    using Albums = QList<QPair<QString, SongList>>;
    static constexpr int kAlbumChunk = 80;
    // Maps turned into songs between two turns of the event loop.
    static constexpr size_t kSongSlice = 150;
    static constexpr int kChunkPauseMs = 8;
    static constexpr int kTopSize = 10;
    static const QString kNoAlbum;  // "Sin álbum"

    ArtistPageData(QString nombre, ArtistPageCalls calls, QObject* parent = nullptr);
    ~ArtistPageData() override;

    // Page start: runs the start-up load; the retry of its error view.
    QCoro::Task<void> start();
    QCoro::Task<void> retryStart();
    QCoro::Task<void> _loadTop10();
    // Completes after the album grouping.
    QCoro::Task<void> _loadSongs();
    QCoro::Task<void> _loadArtistFavorite();
    QCoro::Task<void> _toggleArtistFavorite();
    // "Reproducir" and "Aleatorio": the song list loads first when needed.
    QCoro::Task<void> playAllSongs();
    QCoro::Task<void> playShuffled();
    QCoro::Task<void> _playAll(SongList songs);
    QCoro::Task<void> _playRandom(SongList songs);
    // The tab selection settled (0 "Top 10", 1 "Álbumes", 2 "Canciones").
    void _onTabChanged(int tab);
    // The in-page search field changed.
    void setQuery(const QString& text);
    // The page closes: results still on their way are dropped.
    void close();

    static SongList _dedupeSongs(const SongList& songs);
    static SongList _buildTop(const SongList& songs);
    static qint64 _toInt(const Json& value);
    // The songs of `_allSongs` the query matches (title, artist text, the
    // names of `artist_es`, album), in their order.
    SongList filteredSongs() const;
    // The user's liked songs of this artist from the "liked_songs" box.
    Result<SongList> _getLikedSongsByArtist(const QString& name) const;

    StartState startState() const { return m_startState; }
    const QString& startError() const { return m_startError; }
    const QString& userId() const { return m_userId; }
    std::optional<qint64> artistId() const { return m_artistId; }
    const QString& artistName() const { return m_artistName; }
    const std::optional<QString>& coverUrl() const { return m_coverUrl; }
    qint64 totalSongs() const { return m_totalSongs; }
    qint64 totalPlays() const { return m_totalPlays; }
    bool isFavorite() const { return m_isFavorite; }
    bool favoriteBusy() const { return m_favoriteBusy; }
    bool loadingTop() const { return m_loadingTop; }
    bool loadingSongs() const { return m_loadingSongs; }
    bool songsLoaded() const { return m_songsLoaded; }
    const std::optional<QString>& error() const { return m_error; }
    const QString& query() const { return m_query; }
    const SongList& allSongs() const { return m_allSongs; }
    const SongList& topSongs() const { return m_topSongs; }
    const Albums& albums() const { return m_albums; }
    int selectedTab() const { return m_tab; }

signals:
    void changed();
    // The album grid changed: after the emptying and after every chunk.
    void albumsChanged(int groupedSongs);
    void startSettled(bool ok);
    // A message for the snack bar.
    void message(const QString& text);

private:
    QCoro::Task<void> _init();
    QCoro::Task<void> _groupAlbumsProgressively(SongList songs);
    static SongList songsFrom(const Json& maps);

    QString m_nombre;
    ArtistPageCalls m_calls;
    bool m_open = true;
    int m_tab = 0;
    int m_startGeneration = 0;
    StartState m_startState = StartState::starting;
    QString m_startError;
    QString m_userId;
    bool m_hasUser = false;
    std::optional<qint64> m_artistId;
    QString m_artistName;
    std::optional<QString> m_coverUrl;
    qint64 m_totalSongs = 0;
    qint64 m_totalPlays = 0;
    bool m_isFavorite = false;
    bool m_favoriteBusy = false;
    int m_favoriteToggles = 0;
    bool m_loadingTop = false;
    bool m_loadingSongs = false;
    bool m_songsLoaded = false;
    std::optional<QString> m_error;
    QString m_query;
    SongList m_allSongs;
    SongList m_topSongs;
    Albums m_albums;
};
