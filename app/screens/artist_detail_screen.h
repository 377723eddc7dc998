#pragma once
#include "presentation/artist_page_data.h"

#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>
#include <functional>

class BusyRing;
class QAction;
class MediaSheet;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class SearchGridModel;
class SearchGridView;
class SongCoverThumbnails;
class SongListModel;
class ArtistBanner;

// A song row of the artist page: optional rank, cover, title over the album
// (else the artist), the play count, and the equaliser mark on the song
// playing or the three dots of the song menu.
class ArtistSongDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 72;
    static constexpr int kCover = 58;
    ArtistSongDelegate(QWidget* view, QColor accent, bool ranked);
    void setAccent(const QColor& accent) { m_accent = accent; }
    static QRect menuRect(const QRect& row);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

Q_SIGNALS:
    void rowActivated(int row);
    void menuClicked(int row, QPoint globalPoint);

private:
    QPointer<QWidget> m_view;
    QColor m_accent;
    bool m_ranked;
    SongCoverThumbnails* m_covers;
};

// An artist's page, loaded by the artist's name on ArtistPageData: the
// collapsing banner with the figures and actions, the pinned tab bar, and
// the "Top 10", "Álbumes" and "Canciones" tabs; its back and close buttons
// run onClose. One layout in every display mode; only the album grid fits
// its columns to the width.
class ArtistDetailScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBannerHeight = 430;
    static constexpr int kPinnedHeight = 56;
    static constexpr int kTabBarHeight = 68;

    ArtistDetailScreen(QString nombre, std::function<void()> onClose, double headerOffset, QWidget* parent = nullptr);
    // Tests hand in their calls.
    ArtistDetailScreen(QString nombre, std::function<void()> onClose, double headerOffset, ArtistPageCalls calls,
                       QWidget* parent = nullptr);
    ~ArtistDetailScreen() override;
    QString nombre() const { return m_nombre; }
    double headerOffset() const { return m_headerOffset; }
    // The back and close buttons.
    void closePage();

    ArtistPageData* data() const { return m_data; }
    enum class Body { loading, error, page };
    Body body() const;
    // How far the banner has collapsed (0: expanded).
    int collapse() const { return m_collapse; }
    void setCollapse(int px);
    int bannerHeight() const;
    void selectTab(int tab);
    int currentTab() const;
    // What each tab shows now: "loading", "error", "empty" or "content".
    QString tabState(int tab) const;

    QPushButton* retryButton() const { return m_startRetry; }
    QPushButton* playButton() const;
    QPushButton* shuffleButton() const;
    QPushButton* favoriteButton() const;
    QStringList pillTexts() const;
    QLabel* tabTitle(int tab) const;
    QLabel* tabMessage(int tab) const;
    QPushButton* tabButton(int tab) const;
    QLineEdit* songSearch() const { return m_search; }
    QListView* topList() const { return m_topList; }
    QListView* songList() const { return m_songList; }
    SongListModel* songModel() const { return m_songModel; }
    SearchGridView* albumGrid() const { return m_albumGrid; }
    SearchGridModel* albumModel() const { return m_albumModel; }
    QWidget* heroCard() const { return m_hero; }
    QWidget* likedSection() const { return m_likedSection; }
    QPushButton* tabBarButton(int tab) const;

    MediaSheet* _showAlbumModal(const QString& title, const SongList& songs);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void relayout();
    void refresh();
    void refreshTop();
    void refreshAlbums();
    void refreshSongs();
    QColor accent() const;
    QWidget* buildStatePage(int tab);

    QString m_nombre;
    std::function<void()> m_onClose;
    double m_headerOffset;
    ArtistPageData* m_data;
    ArtistPageCalls m_calls;
    int m_collapse = 0;
    bool m_followed = false;

    QStackedWidget* m_bodyStack = nullptr;
    QWidget* m_loadingView = nullptr;
    QWidget* m_errorView = nullptr;
    QLabel* m_errorMessage = nullptr;
    QPushButton* m_startRetry = nullptr;
    QWidget* m_page = nullptr;
    ArtistBanner* m_banner = nullptr;
    QWidget* m_tabBar = nullptr;
    QList<QPushButton*> m_tabButtons;
    QStackedWidget* m_tabStack = nullptr;
    QWidget* m_topBar = nullptr;
    QPushButton* m_back = nullptr;
    QPushButton* m_close = nullptr;
    QLabel* m_pinnedTitle = nullptr;

    // Each tab: a state view (loading / error / empty) and its content.
    struct TabViews {
        QStackedWidget* stack = nullptr;
        QWidget* stateView = nullptr;
        BusyRing* ring = nullptr;
        QLabel* icon = nullptr;
        QLabel* title = nullptr;
        QLabel* message = nullptr;
        QPushButton* button = nullptr;
        QString state;
        std::function<void()> action;
    };
    TabViews m_tab[3];

    QScrollArea* m_topScroll = nullptr;
    QWidget* m_topColumn = nullptr;
    QLabel* m_topCount = nullptr;
    QWidget* m_hero = nullptr;
    QListView* m_topList = nullptr;
    SongListModel* m_topModel = nullptr;
    QWidget* m_likedSection = nullptr;
    QListView* m_likedList = nullptr;
    SongListModel* m_likedModel = nullptr;
    QLabel* m_likedCount = nullptr;

    SearchGridView* m_albumGrid = nullptr;
    SearchGridModel* m_albumModel = nullptr;

    QWidget* m_songsPage = nullptr;
    QLineEdit* m_search = nullptr;
    QWidget* m_songsHeader = nullptr;
    QLabel* m_songsTitle = nullptr;
    QLabel* m_songsSubtitle = nullptr;
    QLabel* m_songsCount = nullptr;
    QStackedWidget* m_songsStack = nullptr;
    QWidget* m_songsEmpty = nullptr;
    QLabel* m_songsEmptyTitle = nullptr;
    QLabel* m_songsEmptyMessage = nullptr;
    QListView* m_songList = nullptr;
    SongListModel* m_songModel = nullptr;
    SongList m_shownFiltered;

    // The parts drawn in the accent, recoloured when it changes.
    void applyAccent(const QColor& accent);
    void styleSearch(const QColor& accent);
    QColor m_shownAccent;
    BusyRing* m_loadingRing = nullptr;
    ArtistSongDelegate* m_topDelegate = nullptr;
    ArtistSongDelegate* m_songDelegate = nullptr;
    QAction* m_searchIcon = nullptr;
};
