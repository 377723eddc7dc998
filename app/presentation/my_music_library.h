#pragma once
// The favourites library without its widgets: the downloaded-id set, the
// visible-list rule (offline filter, accent- and case-folding search, A-Z),
// the server refresh on its timer and on resume, play all and shuffle, and
// downloading favourites one song after another. Its screen builds the
// layouts from it and repaints on changed().
#include "presentation/debounce_timer.h"
#include "widgets/song.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class StepTimer;

// The folded form the library's search compares: lower case, accents and
// other marks removed ("Canción" and "CANCION" both give "cancion").
QString foldForSearch(const QString& text);

// The artist names of a song for display: its artist list when it has a
// name, else the one name "Artista desconocido".
QStringList getArtistsSafe(const Song& song);

// What the library calls outside itself; tests replace single calls.
struct MyMusicCalls {
    std::function<bool()> isOnline;
    std::function<bool()> isOfflineOnly;
    std::function<SongList(const QString& userId)> loadLocal;
    std::function<QCoro::Task<std::optional<SongList>>(QString userId, bool force)> sync;
    std::function<QCoro::Task<void>(SongPtr song, int index, SongList queue)> play;
    std::function<SongList(const SongList&)> shuffle;
    std::function<QCoro::Task<bool>()> intercept;
    std::function<QCoro::Task<bool>(SongPtr)> downloadSong;
    std::function<QCoro::Task<bool>(SongPtr)> downloadCover;
    // The download choice sheet for `count` favourites: -1, 100, 200 or 500;
    // none when dismissed. Left empty by forApp(): the screen shows its sheet.
    std::function<QCoro::Task<std::optional<int>>(int count)> chooseDownload;

    // The app's services: the favourites service, the playback controller,
    // the download service. Online and offline-only stay empty: the screen
    // binds each one that is empty to its window's services.
    static MyMusicCalls forApp();
};

class MyMusicLibrary : public QObject {
    Q_OBJECT
public:
    static constexpr int kRefreshPeriodMs = 30000;
    static constexpr int kSearchDebounceMs = 300;
    // Choices of the download sheet.
    static constexpr int kDownloadAll = -1;

    MyMusicLibrary(QString userId, MyMusicCalls calls, std::unique_ptr<StepTimer> refreshTimer = {},
                   std::unique_ptr<DebounceTimer> searchDebounce = {}, QObject* parent = nullptr);
    ~MyMusicLibrary() override;

    const QString& userId() const { return m_userId; }
    MyMusicCalls& calls() { return m_calls; }

    // Starts the library: the resume listener, the start-up flow, the
    // listeners on the downloads that exist now and the 30 s refresh.
    void open();
    // Releases everything: timers, listeners; later steps change nothing.
    void close();
    bool isOpen() const { return m_open; }

    bool isLoading() const { return m_isLoading; }
    bool isRefreshing() const { return m_isRefreshing; }
    bool isDownloading() const { return m_isDownloading; }
    bool sortAlphabetically() const { return m_sortAlphabetically; }
    const QString& searchQuery() const { return m_searchQuery; }
    const QSet<QString>& downloadedIds() const { return m_downloadedIds; }
    int downloadListenerCount() const { return int(m_downloadListeners.size()); }

    // The whole favourites list and what the screen shows of it now.
    SongList favorites() const;
    SongList visibleSongs();
    SongList _visibleSongsFrom(const SongList& songs, bool online, bool offlineOnly);
    bool onlineNow() const;
    bool offlineOnlyNow() const;

    void toggleSort();
    void _onSearch(const QString& text);

    QCoro::Task<void> _initFlow();
    QCoro::Task<void> _refreshFromServer();
    bool _refreshDownloadedSet();
    // Repairs the songs' offline paths against the music folder and
    // writes back to the downloads index the songs whose audio is there.
    void _verifyLocalFiles(const SongList& songs);
    QCoro::Task<void> _playVisibleFavorites(bool shuffle);
    QCoro::Task<void> _downloadAll();
    QCoro::Task<void> _downloadSongs(SongList songs);
    QCoro::Task<void> _downloadSingle(SongPtr song);

    // The texts of the batch progress (phone and desktop forms).
    static QString phoneProgressText(int done, int total);
    static QString desktopProgressText(int done, int total);
    static double progressFraction(int done, int total);

    // The folded search keys are made ahead for the list shown, a slice per
    // turn of the event loop; true once every favourite has its key.
    bool searchKeysReady() const;
    int searchKeysMade() const { return m_keysMade; }
    int searchKeysWanted() const { return int(m_keyedList.size()); }
    // Bytes the keys hold beyond what they use (room left by their growth).
    qsizetype searchKeySpareBytes() const {
        return (m_keyText.capacity() - m_keyText.size()) * qsizetype(sizeof(*m_keyText.constData())) +
               qsizetype((m_keyStart.capacity() - m_keyStart.size()) * sizeof(m_keyStart.front()));
    }
    // Bytes the keys hold in all.
    qsizetype searchKeyBytes() const {
        return m_keyText.capacity() * qsizetype(sizeof(*m_keyText.constData())) +
               qsizetype(m_keyStart.capacity() * sizeof(m_keyStart.front()));
    }

Q_SIGNALS:
    // Anything the layouts show changed.
    void changed();
    void initFinished();
    void refreshFinished();
    void downloadStepFinished(int done, int total);
    void batchFinished();
    void singleDownloadFinished(const QString& songId);

private:
    void startDownloadListeners();
    void removeDownloadListeners();
    void prepareKeys(const SongList& songs);
    void prepareKeysSlice();

    QString m_userId;
    MyMusicCalls m_calls;
    std::unique_ptr<StepTimer> m_refreshTimer;
    std::unique_ptr<DebounceTimer> m_searchDebounce;
    bool m_open = false;
    bool m_isLoading = true;
    bool m_isRefreshing = false;
    bool m_isDownloading = false;
    bool m_sortAlphabetically = false;
    QString m_searchQuery;  // lower-cased, as typed
    QString m_foldedQuery;
    QSet<QString> m_downloadedIds;
    QList<QMetaObject::Connection> m_downloadListeners;
    QMetaObject::Connection m_resumed;

    // Search keys of the favourites list they were made for (same list
    // object), made ahead in slices: one text holding every key in list
    // order, each ended by a zero character, so a keystroke is one scan of
    // that text; m_keyStart[i] is where key i starts (one more entry than
    // keys made). The text is UTF-8: plain titles take a byte a letter.
    SongList m_keyedList;
    QByteArray m_keyText;
    std::vector<quint32> m_keyStart{0};
    int m_keysMade = 0;
    bool m_sliceQueued = false;
};
