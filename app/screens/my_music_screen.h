#pragma once
#include "widgets/song.h"

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <memory>

class DebounceTimer;
class DesktopPageScaffold;
class EmbeddedFavoriteRowDelegate;
class FavoriteCardDelegate;
class FavoriteTileDelegate;
class FavoritesBatchProgress;
class FavoritesSearchBar;
class LibraryTabStrip;
class MyMusicLibrary;
class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;
class SlidableSongRows;
class SongListModel;
class SongListMenus;
class StepTimer;
struct MyMusicCalls;

// The favourites library, "Mi música": the app's favourites list with an
// offline filter, search, A-Z, play all / shuffle, refresh and downloads.
// It draws one of three layouts, chosen from the width it is told: the
// phone-style cards below 980 px, else the embedded list (inside the
// desktop shell) or the desktop page with a grid of tiles. Every layout is a
// list view over one model of the visible songs.
class MyMusicScreen : public QWidget {
    Q_OBJECT
public:
    enum class Layout { Loading, Phone, DesktopPage, Embedded };

    MyMusicScreen(QString userId, bool embedded, QWidget* parent = nullptr);
    // Tests hand in their own calls and timers.
    MyMusicScreen(QString userId, bool embedded, MyMusicCalls calls, std::unique_ptr<StepTimer> refreshTimer,
                  std::unique_ptr<DebounceTimer> searchDebounce, QWidget* parent = nullptr);
    ~MyMusicScreen() override;

    QString userId() const { return m_userId; }
    bool embedded() const { return m_embedded; }
    MyMusicLibrary* library() const { return m_library; }
    Layout layout() const { return m_layout; }
    // The layout the given told width and flags lead to.
    static Layout layoutFor(int toldWidth, bool embedded, bool loading);
    // The desktop grid's tile for a told width: 172 x 226 from 1320 px, else
    // 156 x 208.
    static QSize tileSizeFor(int toldWidth);

    // The songs shown now (what every layout lists).
    SongList shownSongs() const;
    // The list's keyboard: reached by Tab, Enter plays the current card.
    void playsByKeys(QListView* list);
    QListView* phoneList() const { return m_phoneList; }
    QListView* desktopGrid() const { return m_grid; }
    QListView* embeddedList() const { return m_embeddedList; }
    FavoritesSearchBar* searchBar() const;  // the field of the layout shown
    // The buttons of the layout shown, by tooltip or role name:
    // "play", "shuffle", "download", "sort".
    QPushButton* button(const QString& role) const;
    QLabel* countLabel() const;
    // The empty-state text of the layout shown (empty while songs show).
    QString emptyText() const;
    FavoritesBatchProgress* batchProgress() const;
    SlidableSongRows* swipeRows() const { return m_swipe; }
    // Re-reads the list, the counts and the layout.
    void rebuild();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void buildPhone();
    void buildDesktop();
    void buildEmbedded();
    void wireServices();
    void chooseLayout();
    void applyAccent();
    QColor accent() const;
    QString currentSongId() const;
    void playAt(int row);
    void openArtist(const QString& name);
    void afterMenuClosed();
    QPushButton* makeButton(const QString& role, const QString& icon, const QString& tooltip, bool accentColour,
                            QWidget* parent);
    void attachPullToRefresh(QListView* view);

    QString m_userId;
    bool m_embedded;
    MyMusicLibrary* m_library;
    SongListModel* m_model;
    SongList m_shown;
    Layout m_layout = Layout::Loading;
    bool m_wired = false;
    QColor m_accent;
    QStackedWidget* m_stack;
    QWidget* m_loadingPage;

    // Phone-style layout.
    QWidget* m_phonePage = nullptr;
    QWidget* m_phoneHeader = nullptr;
    QLabel* m_phoneTitle = nullptr;
    QLabel* m_phoneCount = nullptr;
    FavoritesSearchBar* m_phoneSearch = nullptr;
    FavoritesBatchProgress* m_phoneProgress = nullptr;
    QStackedWidget* m_phoneBody = nullptr;
    QListView* m_phoneList = nullptr;
    QWidget* m_phoneEmpty = nullptr;
    FavoriteCardDelegate* m_cardDelegate = nullptr;
    SlidableSongRows* m_swipe = nullptr;

    // Desktop page.
    DesktopPageScaffold* m_scaffold = nullptr;
    FavoritesSearchBar* m_desktopSearch = nullptr;
    FavoritesBatchProgress* m_desktopProgress = nullptr;
    LibraryTabStrip* m_desktopTabs = nullptr;
    QStackedWidget* m_desktopBody = nullptr;
    QListView* m_grid = nullptr;
    QLabel* m_gridCount = nullptr;
    QWidget* m_desktopEmpty = nullptr;
    FavoriteTileDelegate* m_tileDelegate = nullptr;

    // Embedded list.
    QWidget* m_embeddedPage = nullptr;
    LibraryTabStrip* m_embeddedTabs = nullptr;
    FavoritesSearchBar* m_embeddedSearch = nullptr;
    QStackedWidget* m_embeddedBody = nullptr;
    QListView* m_embeddedList = nullptr;
    QLabel* m_embeddedEmpty = nullptr;

    QHash<QWidget*, QHash<QString, QPushButton*>> m_buttons;
    QList<QPointer<QWidget>> m_accentLabels;
};
