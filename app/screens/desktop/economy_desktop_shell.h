#pragma once
#include "platform/json.h"
#include "widgets/song.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QListView;
class QSlider;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class SongListModel;
class SongRowDelegate;
class SongListMenus;
class AudioQualityBadge;
class VexaService;

// The thin seek bar of the economy now-playing panel: a tap seeks to the
// tapped fraction of the song; no dragging; a song of length 0 ignores taps.
class EconomySeekBar : public QWidget {
    Q_OBJECT
public:
    explicit EconomySeekBar(QWidget* parent = nullptr);
    void setValues(qint64 positionMs, qint64 durationMs, const QColor& accent);
    qint64 positionMs() const { return m_position; }
    qint64 durationMs() const { return m_duration; }
    QRect barRect() const;
    QSize sizeHint() const override { return {240, 18}; }

Q_SIGNALS:
    void seekRequested(qint64 positionMs);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    qint64 m_position = 0;
    qint64 m_duration = 0;
    QColor m_accent;
};

// The shell of the economy display mode: a rail, the favourites or search
// list, the now-playing panel and the lyrics/queue panel, without glass or
// nested navigation.
class EconomyDesktopShell : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSearchDebounceMs = 380;
    static constexpr int kSearchLimit = 100;
    static constexpr int kQueuePreview = 6;

    explicit EconomyDesktopShell(QWidget* parent = nullptr);
    ~EconomyDesktopShell() override;

    // The signed-in user; read from the saved session when not set before
    // the shell starts.
    void setUserId(const QString& userId);
    QString userId() const { return m_userId; }

    // The page "Ajustes" pushes; replaced by the settings screen when it lands.
    static std::function<QWidget*(const QString& userId, std::shared_ptr<VexaService> service)> settingsPageBuilder;

    // Shared rules of the panels.
    static QString _time(qint64 ms);
    static QStringList lyricLinesFrom(const std::optional<Json>& data);
    static SongList nextSongs(const SongPtr& current, const SongList& queue, int count = kQueuePreview);
    static SongList searchResultsFrom(const Json& answer);

    // State, read by tests and the screenshots.
    int selectedIndex() const { return m_selectedIndex; }
    void selectSection(int index);
    bool showQueue() const { return m_showQueue; }
    void setShowQueue(bool queue);
    bool isSearching() const { return m_searching; }
    bool isLoadingFavorites() const { return m_loadingFavorites; }
    bool isLoadingLyrics() const { return m_loadingLyrics; }
    QString searchError() const { return m_searchError; }
    QString favoritesError() const { return m_favoritesError; }
    QString lyricsSongId() const { return m_lyricsSongId; }
    const QStringList& lyricLines() const { return m_lyricLines; }
    const SongList& favorites() const { return m_favorites; }
    const SongList& searchResults() const { return m_searchResults; }
    bool isFavorite(const SongPtr& song) const;
    bool isSearchPending() const { return m_searchDebounce.isActive(); }

    QLineEdit* searchField() const { return m_searchField; }
    QListView* favoritesView() const { return m_favoritesView; }
    QListView* searchView() const { return m_searchView; }
    SongListModel* favoritesModel() const { return m_favoritesModel; }
    SongListModel* searchModel() const { return m_searchModel; }
    EconomySeekBar* seekBar() const { return m_seekBar; }
    AudioQualityBadge* qualityBadge() const { return m_badge; }
    QAbstractButton* railButton(const QString& tooltip) const;

    QCoro::Task<void> _loadFavorites();
    QCoro::Task<void> _toggleFavorite(SongPtr song);
    QCoro::Task<void> _search(QString query);
    QCoro::Task<void> _loadLyrics(SongPtr song);
    void _onSearchChanged(const QString& text);
    void _handleCurrentSongChanged();

Q_SIGNALS:
    void favoritesLoaded();
    void favoriteToggled(const QString& songId);
    void searchFinished(const QString& query);
    void lyricsFinished(const QString& songId);
    void rebuilt();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<void> start();
    QWidget* buildRail();
    QWidget* buildFavoritesPage();
    QWidget* buildSearchPage();
    QWidget* buildNowPlaying();
    QWidget* buildDetails();
    QListView* buildSongList(SongListModel* model, QLabel** emptyLabel, QWidget* parent);
    void rebuildBody();
    void rebuildFavorites();
    void rebuildSearch();
    void rebuildNowPlaying();
    void rebuildDetails();
    void rebuildProgress();
    void rebuildRail();
    void playFrom(SongListModel* model, int row);
    void openRowMenu(SongListModel* model, const QModelIndex& index, QPoint globalPoint);
    QColor accent() const;
    void logout();

    QString m_userId;
    bool m_started = false;
    std::shared_ptr<VexaService> m_service;
    QTimer m_searchDebounce;
    QString m_pendingQuery;
    int m_selectedIndex = 0;
    bool m_searching = false;
    bool m_loadingFavorites = true;
    QString m_searchError;
    QString m_favoritesError;
    bool m_loadingLyrics = false;
    bool m_showQueue = false;
    QString m_lyricsSongId;
    QStringList m_lyricLines;
    SongList m_searchResults;
    SongList m_favorites;
    // What the favourites list shows: offline only the downloaded ones, as
    // in every shell (a tap on any other could not sound). Kept for the list
    // and the mode it was made from, so a rebuild checks no file again.
    SongList m_shownFavorites;
    SongList m_shownFrom;
    std::optional<bool> m_shownOffline;
    const SongList& shownFavorites();

    // Widgets.
    QWidget* m_rail = nullptr;
    QList<QAbstractButton*> m_sectionButtons;
    QStackedWidget* m_listStack = nullptr;
    QLabel* m_favoritesTitle = nullptr;
    QLabel* m_favoritesCount = nullptr;
    QToolButton* m_refreshButton = nullptr;
    QLabel* m_favoritesErrorLabel = nullptr;
    QStackedWidget* m_favoritesStack = nullptr;
    QLabel* m_favoritesLoadingLabel = nullptr;
    QLabel* m_favoritesEmptyLabel = nullptr;
    QListView* m_favoritesView = nullptr;
    SongListModel* m_favoritesModel = nullptr;
    QLineEdit* m_searchField = nullptr;
    QAction* m_hourglass = nullptr;
    QLabel* m_searchErrorLabel = nullptr;
    QStackedWidget* m_searchStack = nullptr;
    QLabel* m_searchEmptyLabel = nullptr;
    QListView* m_searchView = nullptr;
    SongListModel* m_searchModel = nullptr;
    QList<SongRowDelegate*> m_delegates;
    // The song menus of the lists, told the user once it is known (the
    // lists are built before the session is read).
    QList<QPointer<SongListMenus>> m_songMenus;
    void shareUserWithMenus();

    QWidget* m_nowPlaying = nullptr;
    QLabel* m_npHeader = nullptr;
    QLabel* m_npHeart = nullptr;
    class CachedImage* m_npCover = nullptr;
    QLabel* m_npTitle = nullptr;
    QLabel* m_npArtists = nullptr;
    AudioQualityBadge* m_badge = nullptr;
    QLabel* m_elapsed = nullptr;
    QLabel* m_total = nullptr;
    // What the queue view lists now (its rows are made again only for another).
    QString m_queueKey;
    EconomySeekBar* m_seekBar = nullptr;
    QToolButton* m_previous = nullptr;
    QToolButton* m_playPause = nullptr;
    QToolButton* m_next = nullptr;
    QSlider* m_volume = nullptr;

    QList<QAbstractButton*> m_tabs;
    QStackedWidget* m_detailsStack = nullptr;
    QLabel* m_lyricsLoading = nullptr;
    QLabel* m_lyricsText = nullptr;
    QLabel* m_lyricsEmpty = nullptr;
    QWidget* m_queueView = nullptr;
    QVBoxLayout* m_queueLayout = nullptr;
};
