#pragma once
// The playlists section: the tabs "Propias", "Favoritas" and "Comunidad"
// while the device is online (own and favourites in a manual order or A-Z,
// stored per user, with an organise list), the offline playlist copies
// without internet; the desktop frame at a told width of 980 and more.
#include "widgets/accent_followers.h"
#include "platform/json.h"
#include "platform/result.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

class PlaylistsSectionData;
class PlaylistsController;
class QStackedWidget;
class QTabBar;
class QScrollArea;
class QPushButton;
class QListView;
class HostLookup;

class PlaylistsScreen : public QWidget {
    Q_OBJECT
public:
    explicit PlaylistsScreen(QString userId, QWidget* parent = nullptr);
    // Tests hand in their own reachability lookup.
    PlaylistsScreen(QString userId, std::shared_ptr<HostLookup> lookup, QWidget* parent = nullptr);
    ~PlaylistsScreen() override;
    QString userId() const { return m_userId; }

    PlaylistsSectionData* data() const { return m_data; }
    bool hasInternet() const;
    bool isDesktopLayout() const { return m_desktop; }
    int currentTab() const;
    void setCurrentTab(int index);
    QTabBar* tabBar() const { return m_tabs; }
    // The scrolling view of a tab (0 own, 1 favourites, 2 community) or the
    // offline view (3).
    QScrollArea* tabView(int index) const;
    // The order toolbar's buttons of the own (false) or favourites tab.
    QPushButton* orderButton(bool favorites) const;
    QPushButton* organiseButton(bool favorites) const;
    QListView* organiseList(bool favorites) const;
    // The playlists a tab shows now, in the order shown.
    Json shownPlaylists(int tab) const;

    bool alphabetic(bool favorites) const { return favorites ? _favAlphabetic : _ownAlphabetic; }
    bool reorderMode(bool favorites) const { return favorites ? _favReorderMode : _ownReorderMode; }
    const QStringList& savedOrder(bool favorites) const { return favorites ? _favOrder : _ownOrder; }
    void setReorderMode(bool favorites, bool on);

    QCoro::Task<void> _loadOrderPrefs();
    QCoro::Task<void> _init();
    QCoro::Task<void> _setPlaylistAlphabetic(bool isFavorites, bool value);
    QCoro::Task<void> _savePlaylistOrder(bool isFavorites, Json playlists);
    // A drop in the organise list of a tab.
    QCoro::Task<void> dropRow(bool isFavorites, int from, int to);
    QCoro::Task<Result<Json>> _cargarPlaylistsOffline();
    void _navigateToPlaylistDetail(const Json& playlist);
    // Where a tapped playlist opens: unset, a page of its own on the
    // navigator; the desktop shell shows it inside its playlists section.
    std::function<void(const Json& playlist)> openPlaylist;

Q_SIGNALS:
    // After every rebuild of the shown content (tests wait on it).
    void contentRebuilt();
    void offlineViewLoaded();
    void playlistOpened(const Json& playlist);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildFrame();
    void rebuildContent();
    void scheduleRebuild();
    QWidget* buildTabContent(int tab);
    // What a tab shows, as text: the same text means the same cards.
    QString tabKey(int tab) const;
    QWidget* _buildOrderToolbar(bool isFavorites);
    QWidget* _buildReorderablePlaylistList(const Json& playlists, bool isFavorites);
    QWidget* grid(const Json& playlists, bool allowFavoriteTap);
    void _buildPlaylistsOffline();
    void _startDownloadListener();
    void setTabWidget(int index, QWidget* content);

    QString m_userId;
    PlaylistsSectionData* m_data;
    std::shared_ptr<PlaylistsController> _playlistsController;
    bool _ownAlphabetic = false, _favAlphabetic = false;
    bool _ownReorderMode = false, _favReorderMode = false;
    QStringList _ownOrder, _favOrder;
    bool m_desktop = false;
    bool m_builtOnline = true;
    bool m_built = false;
    int m_offlineRun = 0;
    QWidget* m_frame = nullptr;
    QTabBar* m_tabs = nullptr;
    QStackedWidget* m_stack = nullptr;
    QScrollArea* m_views[4] = {nullptr, nullptr, nullptr, nullptr};
    QPointer<QPushButton> m_orderButtons[2];
    QPointer<QPushButton> m_organiseButtons[2];
    QPointer<QListView> m_organiseLists[2];
    Json m_shown[3] = {Json::array(), Json::array(), Json::array()};
    QString m_shownKeys[3];
    QString m_offlineShownKey;
    QTimer m_rebuildTimer;
    // What is drawn in the accent, recoloured when the look changes.
    AccentFollowers m_followers;
    bool m_followed = false;
};
