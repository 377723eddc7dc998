#pragma once
#include "platform/json.h"
#include "presentation/search_flow_controller.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class BusyRing;
class DesktopPageScaffold;
class MediaSheet;
class QAbstractButton;
class QAction;
class QLabel;
class QLineEdit;
class QListView;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class SearchGridModel;
class SearchGridView;
class SearchSongsModel;
class SearchSongDelegate;
class SearchTabChip;

// The catalogue search page on SearchFlowController: the search box with
// its trailing button and the play and shuffle buttons, the idle view with
// recent and popular searches, the searching view, the no-results view, the
// bar of four result tabs and the tab under it. The phone layout is used
// below a told width of 980, the desktop layout (page frame and glass panel)
// from 980.
class SearchScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLargeFrom = 980;
    static constexpr int kCompactBelow = 600;
    enum class View { idle, searching, noResults, results };

    explicit SearchScreen(QString userId, QWidget* parent = nullptr);
    // Tests hand in their calls and a manual debounce.
    SearchScreen(QString userId, SearchCalls calls, std::unique_ptr<DebounceTimer> debounce, QWidget* parent = nullptr);
    ~SearchScreen() override;
    QString userId() const { return m_userId; }
    // Searched once when the page is first shown (no history).
    QString initialQuery;
    // The detail of a playlist whose item holds no songs (default: the
    // page's client). nullopt: the fetch failed or gave nothing.
    std::function<QCoro::Task<std::optional<Json>>(QString id)> playlistDetail;

    // Opened as a page of its own (the manual search): a "Volver" control at
    // the start of the search row pops it.
    void showBackControl();
    QAbstractButton* backControl() const { return m_back; }

    SearchFlowController* flow() const { return m_flow; }
    bool isLarge() const;
    bool isCompact() const;
    View currentView() const { return m_view; }
    bool tabBarShown() const;
    bool progressShown() const;

    QLineEdit* searchBox() const { return m_box; }
    QAction* trailingAction() const { return m_trailing; }
    QPushButton* playButton() const { return m_play; }
    QPushButton* shuffleButton() const { return m_shuffle; }
    QAbstractButton* tabChip(int tab) const;
    QString tabChipCount(int tab) const;
    QListView* songsView() const { return m_songsView; }
    SearchSongsModel* songsModel() const { return m_songsModel; }
    SearchSongDelegate* songsDelegate() const { return m_songsDelegate; }
    SearchGridView* gridView(int tab) const;
    QScrollArea* idleView() const { return m_idle; }
    QLabel* noResultsMessage() const { return m_noMessage; }
    QLabel* noResultsDetail() const { return m_noDetail; }
    QPushButton* noResultsButton() const { return m_noButton; }
    QLabel* statusLabel() const { return m_status; }
    QWidget* staleBar() const { return m_staleBar; }
    QPushButton* staleRetryButton() const { return m_staleRetry; }
    // The sections of the idle view, by title ("Búsquedas recientes", ...).
    QStringList idleSectionTitles() const;
    QList<QAbstractButton*> idleButtons() const;

    Json mergedArtists() const;
    Json mergedAlbums() const;

    // Opens the album or playlist sheet for a grid item.
    MediaSheet* _showPlaylistModal(const Json& item);
    // Opens the artist page over the search page.
    void openArtist(const QString& name);
    // A tap on a song row of the songs tab.
    void playSongAt(int index);

Q_SIGNALS:
    // After every repaint of the state.
    void refreshed();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void applyLayout();
    void refresh();
    void refreshIdle();
    void refreshTabs(int albums, int artists, int playlists, int songs);
    void showView(View view, QWidget* page);
    void searchTerm(const QString& term, bool saveHistory);
    QColor accent() const;
    QWidget* buildPopularSection(const QString& title, const Json& items);
    QWidget* buildRecentSection();

    QString m_userId;
    VexaServicePtr m_service;
    SearchCalls m_calls;
    SearchFlowController* m_flow;
    bool m_followed = false;
    bool m_initialDone = false;
    bool m_layoutLarge = false;
    bool m_built = false;
    View m_view = View::idle;

    QVBoxLayout* m_outer = nullptr;
    QLabel* m_title = nullptr;
    DesktopPageScaffold* m_scaffold = nullptr;
    QWidget* m_inner = nullptr;
    QWidget* m_row = nullptr;
    QAbstractButton* m_back = nullptr;
    QLineEdit* m_box = nullptr;
    QAction* m_trailing = nullptr;
    QPushButton* m_play = nullptr;
    QPushButton* m_shuffle = nullptr;
    BusyRing* m_spinner = nullptr;
    QProgressBar* m_progress = nullptr;
    QScrollArea* m_tabStrip = nullptr;
    QList<SearchTabChip*> m_chips;
    QWidget* m_staleBar = nullptr;
    QLabel* m_staleText = nullptr;
    QPushButton* m_staleRetry = nullptr;
    QString m_staleQuery;
    QStackedWidget* m_stack = nullptr;
    QScrollArea* m_idle = nullptr;
    QWidget* m_idleColumn = nullptr;
    QWidget* m_searching = nullptr;
    BusyRing* m_searchingRing = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_slowNote = nullptr;
    QWidget* m_noResults = nullptr;
    QLabel* m_noIcon = nullptr;
    QLabel* m_noMessage = nullptr;
    QLabel* m_noDetail = nullptr;
    QPushButton* m_noButton = nullptr;
    QString m_noQuery;
    QStackedWidget* m_tabs = nullptr;
    QListView* m_songsView = nullptr;
    SearchSongsModel* m_songsModel = nullptr;
    SearchSongDelegate* m_songsDelegate = nullptr;
    QList<SearchGridModel*> m_gridModels;
    QList<SearchGridView*> m_grids;
    QString m_idleKey;
    Json m_shownSongs = Json::array();
};
