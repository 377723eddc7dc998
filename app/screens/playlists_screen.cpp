/*
 * Shows one user's playlists as three tabs of cards while m_data reports internet, and as a single
 * page of offline copies otherwise. buildFrame makes the header, the tab bar and the scroll views
 * for the present width and connection; rebuildContent then fills those views from m_data. Signals
 * from m_data, the download notifiers and the shared controller lead to one of these two, directly
 * or through a refresh. Each tab has a text key of what it shows, and a tab is replaced when its
 * key changes, so the others keep their widgets. Changes of order and mode go into the members
 * first and are then drawn by the same rebuild.
 */
#include "screens/playlists_screen.h"
#include "utils/count_text.h"
#include "widgets/pull_to_refresh.h"

#include "core/navigator.h"
#include "core/service_registry.h"
#include "platform/detach.h"
#include "presentation/playlist_order.h"
#include "screens/desktop/desktop_adaptive_layout.h"
#include "screens/desktop/desktop_glass_panel.h"
#include "screens/desktop/desktop_page_scaffold.h"
#include "screens/playlist_detail_screen.h"
#include "screens/playlists_section_data.h"
#include "services/download_service.h"
#include "services/host_lookup.h"
#include "services/offline_playlist_copy.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "utils/playlist_map.h"
#include "utils/playlists_controller.h"
#include "widgets/glass_backdrop.h"
#include "widgets/library_parts.h"
#include "widgets/playlist_card_grid.h"
#include "widgets/row_drag_reorder.h"
#include "widgets/snack_bar_host.h"

#include <QHBoxLayout>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Height of one organise row. The delegate's sizeHint and the fixed height of the organise list
// both use it; if they differed, rows would be cut off or leave a gap, since that list has its
// scroll bars switched off.
constexpr int kOrganiseRowHeight = 58;
// Width of the strip that holds the drag icon. The delegate starts the text after it and
// RowDragReorder gets the same number, so both agree on where the handle ends.
constexpr int kHandleWidth = 48;
// The same text stands for every failed tab, whatever error the list carries, which is why tabKey
// can use one fixed key for all failures.
const QString kTabError = QStringLiteral(
    "Error: El servidor tardó en contestar o sin conexión a internet, intenta más tarde de nuevo.");

QWidget* centred(QWidget* inner, int minHeight = 220) {
    auto* box = new QWidget;
    box->setMinimumHeight(minHeight);
    auto* l = new QVBoxLayout(box);
    l->addStretch();
    l->addWidget(inner, 0, Qt::AlignHCenter);
    l->addStretch();
    return box;
}

// Unlike in centred, the label gets the whole width less 24 pixels on each side and no horizontal
// alignment in the layout: word wrap needs a width to break at, and the long error text would not
// fit a narrow window on one line.
QWidget* centredText(const QString& text) {
    QLabel* label = library_parts::label(text, 15, 500, QColor(0xBD, 0xBD, 0xBD));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    auto* box = new QWidget;
    box->setMinimumHeight(220);
    auto* l = new QVBoxLayout(box);
    l->setContentsMargins(24, 0, 24, 0);
    l->addStretch();
    l->addWidget(label);
    l->addStretch();
    return box;
}

// One row of the organise list: handle, title over "<n> canciones", chevron.
class OrganiseRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return {option.rect.width(), kOrganiseRowHeight};
    }
    // Paints the whole row without calling the base class, so the style adds no selection or focus
    // look. Taking 3 pixels off the top and the bottom turns a row of 58 into a card of 52 with 6
    // pixels between two cards. The title is read from DisplayRole and the count from UserRole +
    // 1, the roles that _buildReorderablePlaylistList fills.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRect r = option.rect.adjusted(0, 3, 0, -3);
        const bool hover = option.state & QStyle::State_MouseOver;
        p->setPen(Qt::NoPen);
        p->setBrush(QColor(255, 255, 255, hover ? 26 : 14));
        p->drawRoundedRect(r, 12, 12);
        // The icons are requested at the pixel ratio of the paint device so that they stay sharp
        // on scaled displays. The 11 below is half of their 22 pixels and centres them on the
        // card.
        const qreal dpr = p->device()->devicePixelRatioF();
        p->drawPixmap(r.left() + 14, r.center().y() - 11,
                      AppIcons::pixmap(QStringLiteral("drag"), QColor(0xB0, 0xB0, 0xB0), 22, dpr));
        p->drawPixmap(r.right() - 30, r.center().y() - 11,
                      AppIcons::pixmap(QStringLiteral("chevron-right"), QColor(0x90, 0x90, 0x90), 22, dpr));
        // For a card 400 wide that starts at 0, the text begins at 48 + 4 = 52 and is 400 - 48 -
        // 44 = 308 wide. It ends at 360, before the chevron, which is drawn from 369.
        const QRect text(r.left() + kHandleWidth + 4, r.top(), r.width() - kHandleWidth - 44, r.height());
        library_parts::drawTitleLines(p, text, index.data(Qt::DisplayRole).toString(), AppFonts::font(15, 600),
                                      index.data(Qt::UserRole + 1).toString(), AppFonts::font(12, 400),
                                      QColor(0xA8, 0xA8, 0xA8));
        p->restore();
    }
};

QScrollArea* makeScroll() {
    auto* area = new QScrollArea;
    // The content follows the width of the viewport, so it has nothing to scroll sideways and the
    // horizontal bar can stay off.
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    // The viewport is a widget of its own with its own background, so it has to be made
    // transparent separately from the area for the page behind to show through.
    area->viewport()->setAutoFillBackground(false);
    area->viewport()->setStyleSheet(QStringLiteral("background: transparent;"));
    CustomScrollBehavior::apply(area);
    return area;
}
}  // namespace

PlaylistsScreen::PlaylistsScreen(QString userId, QWidget* parent)
    : PlaylistsScreen(std::move(userId), HostLookup::system(), parent) {}

PlaylistsScreen::PlaylistsScreen(QString userId, std::shared_ptr<HostLookup> lookup, QWidget* parent)
    : QWidget(parent), m_userId(std::move(userId)) {
    // The parameter userId has already been moved from, so the member is passed on. m_data must
    // exist before buildFrame, which asks it for the connection state.
    m_data = new PlaylistsSectionData(m_userId, std::move(lookup), this);
    m_rebuildTimer.setSingleShot(true);
    m_rebuildTimer.setInterval(120);
    connect(&m_rebuildTimer, &QTimer::timeout, this, &PlaylistsScreen::rebuildContent);
    // A changed list is drawn at once. Changed favourite ids go through the timer, which folds a
    // burst of signals into one redraw.
    connect(m_data, &PlaylistsSectionData::listsChanged, this, &PlaylistsScreen::rebuildContent);
    connect(m_data, &PlaylistsSectionData::favoriteIdsChanged, this, &PlaylistsScreen::scheduleRebuild);
    // Online and offline differ in the frame itself, with or without tabs, so new content alone
    // would not do; buildFrame ends in rebuildContent anyway.
    connect(m_data, &PlaylistsSectionData::hasInternetChanged, this, [this] { buildFrame(); });
    connect(m_data, &PlaylistsSectionData::message, this, [this](const QString& text) { showSnackBar(this, text); });
    // The frame comes first so that both coroutines find views to fill. _loadOrderPrefs contains
    // no wait and is finished when detach returns, so the saved order is in place before _init
    // brings in the lists.
    buildFrame();
    detach(_loadOrderPrefs());
    detach(_init());
}

PlaylistsScreen::~PlaylistsScreen() {
    // The controller is shared and may outlive this screen. Its connection is cut before the
    // members go, so that a late change does not start a refresh on a half-destroyed object.
    if (_playlistsController) disconnect(_playlistsController.get(), nullptr, this, nullptr);
}

bool PlaylistsScreen::hasInternet() const { return m_data->hasInternet(); }

int PlaylistsScreen::currentTab() const { return m_tabs ? m_tabs->currentIndex() : 0; }

void PlaylistsScreen::setCurrentTab(int index) {
    if (m_tabs) m_tabs->setCurrentIndex(index);
}

QScrollArea* PlaylistsScreen::tabView(int index) const { return index >= 0 && index < 4 ? m_views[index] : nullptr; }
QPushButton* PlaylistsScreen::orderButton(bool favorites) const { return m_orderButtons[favorites ? 1 : 0]; }
QPushButton* PlaylistsScreen::organiseButton(bool favorites) const { return m_organiseButtons[favorites ? 1 : 0]; }
QListView* PlaylistsScreen::organiseList(bool favorites) const { return m_organiseLists[favorites ? 1 : 0]; }
// The offline page keeps no list in m_shown, so index 3 gives an empty array just like an index
// out of range.
Json PlaylistsScreen::shownPlaylists(int tab) const { return tab >= 0 && tab < 3 ? m_shown[tab] : Json::array(); }

// Copies the stored orders and A-Z flags into the members that tabKey and buildTabContent read.
// The organise modes are not stored, so a new screen starts with them off.
QCoro::Task<void> PlaylistsScreen::_loadOrderPrefs() {
    QPointer<PlaylistsScreen> self(this);
    const playlist_order::Prefs prefs = playlist_order::Prefs::load(m_userId);
    if (!self) co_return;
    _ownOrder = prefs.own;
    _favOrder = prefs.favorites;
    _ownAlphabetic = prefs.ownAlphabetic;
    _favAlphabetic = prefs.favoritesAlphabetic;
    rebuildContent();
    co_return;
}

QCoro::Task<void> PlaylistsScreen::_init() {
    QPointer<PlaylistsScreen> self(this);
    _startDownloadListener();
    // The check on the member keeps a repeated call from connecting the controller twice. If the
    // registry has none, the lists still load; they are just not refreshed by its changes.
    if (!_playlistsController) {
        _playlistsController = ServiceRegistry::of(this).get<PlaylistsController>();
        if (_playlistsController)
            connect(_playlistsController.get(), &NotifierBase::changed, this, [this] { detach(m_data->refreshAll()); });
    }
    // This waits on the network, so it comes last: the listeners above are already bound and miss
    // nothing that changes during the load.
    co_await m_data->init();
    if (!self) co_return;
}

void PlaylistsScreen::_startDownloadListener() {
    // Only the notifiers that exist now; each change redraws the section.
    for (DownloadProgress* d : DownloadService::allDownloaders())
        connect(d, &NotifierBase::changed, this, &PlaylistsScreen::scheduleRebuild);
}

void PlaylistsScreen::scheduleRebuild() {
    // A running timer is not restarted. Signals at 0, 50 and 100 ms give one rebuild at 120 ms,
    // and a steady stream of download progress still gets redrawn; restarting on each signal would
    // put the redraw off for as long as the stream lasts.
    if (!m_rebuildTimer.isActive()) m_rebuildTimer.start();
}

QCoro::Task<void> PlaylistsScreen::_setPlaylistAlphabetic(bool isFavorites, bool value) {
    QPointer<PlaylistsScreen> self(this);
    playlist_order::saveAlphabetic(m_userId, isFavorites, value);
    if (!self) co_return;
    (isFavorites ? _favAlphabetic : _ownAlphabetic) = value;
    // Alphabetical order leaves nothing to drag, so switching it on also ends organise mode. Going
    // back to manual order therefore shows the cards first, not the organise list.
    if (value) (isFavorites ? _favReorderMode : _ownReorderMode) = false;
    rebuildContent();
    co_return;
}

void PlaylistsScreen::setReorderMode(bool favorites, bool on) {
    (favorites ? _favReorderMode : _ownReorderMode) = on;
    rebuildContent();
}

// The ids are stored and put into the member before replaceList is called, because its
// listsChanged signal runs rebuildContent straight away. That sorts by the member, so with the
// former ids still in it the tab would show the former order.
QCoro::Task<void> PlaylistsScreen::_savePlaylistOrder(bool isFavorites, Json playlists) {
    const QStringList ids = playlist_order::idsOf(playlists);
    playlist_order::saveOrder(m_userId, isFavorites, ids);
    (isFavorites ? _favOrder : _ownOrder) = ids;
    // The tab shows the new order at once, without asking the server.
    m_data->replaceList(isFavorites, std::move(playlists));
    co_return;
}

QCoro::Task<void> PlaylistsScreen::dropRow(bool isFavorites, int from, int to) {
    QPointer<PlaylistsScreen> self(this);
    // from and to are rows of the organise list. They fit m_shown because buildTabContent fills
    // both from the same ordered list.
    const Json copy = playlist_order::moved(m_shown[isFavorites ? 1 : 0], from, to);
    co_await _savePlaylistOrder(isFavorites, copy);
    if (!self) co_return;
    // If listsChanged has already redrawn the tab, its key is equal by now and this call leaves
    // the widgets alone.
    rebuildContent();
}

QCoro::Task<Result<Json>> PlaylistsScreen::_cargarPlaylistsOffline() {
    co_return offline_playlist_copy::readAll();
}

void PlaylistsScreen::_navigateToPlaylistDetail(const Json& playlist) {
    // The signal goes out in every case, even when no page can be opened. After it, a set
    // openPlaylist takes over completely; the navigator is used just when that is unset.
    Q_EMIT playlistOpened(playlist);
    if (openPlaylist) {
        openPlaylist(playlist);
        return;
    }
    AppNavigator* nav = AppNavigator::of(this);
    if (!nav) return;
    QPointer<PlaylistsScreen> self(this);
    // The page gets its own copy of the playlist, independent of the list in the tab, which a
    // refresh may replace while the page is open.
    auto map = std::make_shared<Json>(playlist);
    // The callback may run after this screen is gone, so it holds a QPointer and does nothing once
    // that is null.
    auto* page = new PlaylistDetailScreen(map, m_userId, [self] {
        if (self) detach(self->m_data->refreshAll());
    });
    nav->push(page, RouteKind::Page, RouteOptions{QStringLiteral("/playlist")});
}

// ---- frame -------------------------------------------------------------------

void PlaylistsScreen::resizeEvent(QResizeEvent*) {
    // The frame is built again just when the width crosses the limit between the two layouts; any
    // other resize only stretches it.
    if (DesktopAdaptiveLayout::isLarge(this) != m_desktop) buildFrame();
    if (m_frame) m_frame->setGeometry(rect());
}

void PlaylistsScreen::showEvent(QShowEvent*) {
    if (!m_followed) {
        // Bound at the first show, to the services of the window it is in.
        // The look (accent, glass, reduced effects) recolours what is on
        // screen; the page is not built again, so its tabs keep their
        // scroll and focus.
        m_followed = true;
        UiLook::follow(this, [this] { m_followers.apply(UiLook::accent(this)); });
        // The constructor coloured its widgets before the screen was first shown, so they are
        // painted once more with the accent that holds now.
        m_followers.apply(UiLook::accent(this));
    }
    if (DesktopAdaptiveLayout::isLarge(this) != m_desktop) buildFrame();
}

void PlaylistsScreen::buildFrame() {
    // Read before the frame is deleted, since the tab bar goes with it. Coming from the offline
    // page there is no tab bar, so the first tab is selected.
    const int tab = m_tabs ? m_tabs->currentIndex() : 0;
    // The tab bar, the stack and the scroll views live inside the frame and are deleted with it,
    // hence the cleared pointers. m_shownKeys may keep its old keys: rebuildContent also asks
    // whether a view has a widget, and the new views have none, so every online tab is filled
    // again.
    delete m_frame;
    m_frame = nullptr;
    m_tabs = nullptr;
    for (auto*& v : m_views) v = nullptr;
    m_desktop = DesktopAdaptiveLayout::isLarge(this);
    // rebuildContent compares this with the live value and calls buildFrame when they differ.
    // Setting it from that same value ends the mutual call after one round.
    m_builtOnline = m_data->hasInternet();
    const QColor accent = UiLook::accent(this);

    m_stack = new QStackedWidget;
    m_stack->setAttribute(Qt::WA_TranslucentBackground);
    // Pages 0 to 2 have the same index as their tabs, which lets currentChanged drive the stack
    // directly. Page 3 is the offline view and has no tab.
    for (int i = 0; i < 4; ++i) {
        m_views[i] = makeScroll();
        // The own and favourites tabs refresh on a pull past their top (or F5).
        if (i < 2) new PullToRefresh(m_views[i], [this] { detach(m_data->refreshAll()); });
        m_stack->addWidget(m_views[i]);
    }
    if (m_builtOnline) {
        m_tabs = new QTabBar;
        m_tabs->setDrawBase(false);
        m_tabs->setExpanding(!m_desktop);
        m_tabs->setDocumentMode(true);
        for (const char* t : {"Propias", "Favoritas", "Comunidad"}) m_tabs->addTab(QString::fromUtf8(t));
        m_tabs->setFont(AppFonts::font(15, 600));
        // Unselected tabs carry a transparent border of the same 3 pixels as the coloured one, so
        // the text does not shift on selection. The function is kept with m_followers, so a new
        // accent restyles the bar without building it again.
        auto paintTabs = [tabs = m_tabs](const QColor& a) {
            tabs->setStyleSheet(QStringLiteral("QTabBar::tab{color:#B8B8B8;background:transparent;padding:10px 22px;"
                                               "border:none;border-bottom:3px solid transparent;}"
                                               "QTabBar::tab:selected{color:white;border-bottom:3px solid %1;}"
                                               "QTabBar::tab:hover{color:white;}")
                                    .arg(a.name()));
        };
        paintTabs(accent);
        m_followers.add(m_tabs, paintTabs);
        m_tabs->setCurrentIndex(std::clamp(tab, 0, 2));
        // The signal is connected on the next line, after the tab has been chosen, so the first
        // page has to be set by hand.
        m_stack->setCurrentIndex(m_tabs->currentIndex());
        connect(m_tabs, &QTabBar::currentChanged, m_stack, &QStackedWidget::setCurrentIndex);
    } else {
        m_stack->setCurrentIndex(3);
    }

    if (m_desktop) {
        auto* top = new QWidget;
        auto* tl = new QVBoxLayout(top);
        tl->setContentsMargins(4, 2, 4, 0);
        tl->setSpacing(6);
        QLabel* heading = library_parts::label(QStringLiteral("Playlists"), 20, 700, accent);
        m_followers.addLabel(heading);
        tl->addWidget(heading);
        if (m_tabs) tl->addWidget(m_tabs, 0, Qt::AlignLeft);
        DesktopPageScaffold::Config config;
        config.icon = QStringLiteral("playlist-play");
        config.title = m_builtOnline ? QStringLiteral("Playlists") : QStringLiteral("Playlists offline");
        config.subtitle = m_builtOnline ? QStringLiteral("Listas propias, favoritas y comunidad")
                                        : QStringLiteral("Listas descargadas sin conexión");
        config.topPanel = new DesktopGlassPanel(top, QMargins(16, 12, 16, 4));
        config.body = new DesktopGlassPanel(m_stack, QMargins(4, 4, 4, 4));
        m_frame = new DesktopPageScaffold(config, this);
    } else {
        m_frame = new QWidget(this);
        auto* l = new QVBoxLayout(m_frame);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
        auto* header = new QWidget;
        auto* hl = new QVBoxLayout(header);
        hl->setContentsMargins(20, 18, 20, 0);
        hl->setSpacing(2);
        if (m_builtOnline) {
            hl->addWidget(library_parts::label(QStringLiteral("Playlists"), 28, 800, Qt::white));
            hl->addWidget(library_parts::label(QStringLiteral("Tus mundos, tu música."), 14, 400, QColor(0xB0, 0xB0, 0xB0)));
            hl->addSpacing(8);
            hl->addWidget(m_tabs);
        } else {
            hl->addWidget(library_parts::label(QStringLiteral("Playlists Offline"), 28, 800, Qt::white));
            hl->addSpacing(8);
        }
        l->addWidget(header);
        l->addWidget(m_stack, 1);
    }
    // The frame is not in a layout of this widget. Its size is set here and again in resizeEvent.
    m_frame->setGeometry(rect());
    // A child added to a parent that is already visible stays hidden until it is shown explicitly,
    // which matters for each rebuild after the first show.
    m_frame->show();
    m_built = true;
    rebuildContent();
}

void PlaylistsScreen::setTabWidget(int index, QWidget* content) {
    QScrollArea* area = m_views[index];
    if (!area) return;
    // Read before the swap, because the scroll bar belongs to the old content's height. When it is
    // written back, the bar limits it to its range.
    const int scroll = area->verticalScrollBar()->value();
    content->setAttribute(Qt::WA_TranslucentBackground);
    // takeWidget hands ownership back to the caller, so the old content is deleted here. For a
    // view that is still empty it returns null, which delete accepts.
    delete area->takeWidget();
    area->setWidget(content);
    area->verticalScrollBar()->setValue(scroll);
}

void PlaylistsScreen::rebuildContent() {
    if (!m_built) return;
    // This redraw covers what a waiting timer would have done.
    m_rebuildTimer.stop();
    if (m_data->hasInternet() != m_builtOnline) {
        buildFrame();
        return;
    }
    if (m_builtOnline) {
        // A tab whose cards stay the same (a favourite toggled, a download's
        // progress, the same lists read again) keeps them, with its scroll
        // and focus: only their marks are read again.
        for (int tab = 0; tab < 3; ++tab) {
            const QString key = tabKey(tab);
            if (key == m_shownKeys[tab] && m_views[tab] && m_views[tab]->widget()) {
                for (auto* g : m_views[tab]->widget()->findChildren<PlaylistCardGrid*>()) g->refreshMarks();
                continue;
            }
            setTabWidget(tab, buildTabContent(tab));
            // Stored after the build, so the key describes the widget that is now in the view.
            m_shownKeys[tab] = key;
        }
    } else {
        _buildPlaylistsOffline();
    }
    Q_EMIT contentRebuilt();
}

// Makes the cards for a list and wires their taps. Both handlers receive an index into the grid's
// own list, so it is looked up there and not in m_shown, which may have moved on. The favourite
// state is asked through a function, so refreshMarks can read it again without new cards.
QWidget* PlaylistsScreen::grid(const Json& playlists, bool allowFavoriteTap) {
    QPointer<PlaylistsScreen> self(this);
    auto* g = new PlaylistCardGrid(playlists, allowFavoriteTap,
                                   [self](const Json& p) { return self && self->m_data->isFavorite(p); }, this);
    connect(g, &PlaylistCardGrid::opened, this, [this, g](int i) {
        _navigateToPlaylistDetail(g->playlists()[size_t(i)]);
    });
    connect(g, &PlaylistCardGrid::favoriteTapped, this, [this, g](int i) {
        const Json p = g->playlists()[size_t(i)];
        // The two words are a contract with toggleFavorite: it treats agregar as adding and
        // anything else as removing, and sends the word on to the service.
        const QString accion = m_data->isFavorite(p) ? QStringLiteral("quitar") : QStringLiteral("agregar");
        detach(m_data->toggleFavorite(PlaylistsSectionData::playlistId(p), accion, p));
    });
    return g;
}

// Must cover everything buildTabContent bases its widgets on; a state left out here would change
// without being drawn. Accent and favourite marks are left out on purpose, as they are updated in
// place.
QString PlaylistsScreen::tabKey(int tab) const {
    const PlaylistsSectionData::List& list = tab == 0 ? m_data->own() : tab == 1 ? m_data->favorites() : m_data->community();
    if (list.pending) return QStringLiteral("pending");
    if (list.error) return QStringLiteral("error");
    if (tab == 2) return QString::fromStdString((list.value.is_array() ? list.value : Json::array()).dump());
    const bool fav = tab == 1;
    const Json ordered = playlist_order::apply(list.value, fav ? _favOrder : _ownOrder, alphabetic(fav));
    // The suffixes are needed because the dump can be the same in two modes. Playlists A and B
    // saved in that order give the same text in manual and A-Z order, yet the toolbar has
    // different buttons.
    return QString::fromStdString(ordered.dump()) + (alphabetic(fav) ? QStringLiteral("|az") : QString()) +
           (reorderMode(fav) ? QStringLiteral("|organise") : QString());
}

QWidget* PlaylistsScreen::buildTabContent(int tab) {
    // Cleared first, so that a tab which is loading or has failed reports no playlists instead of
    // those it showed before.
    m_shown[tab] = Json::array();
    const PlaylistsSectionData::List& list = tab == 0 ? m_data->own() : tab == 1 ? m_data->favorites() : m_data->community();
    if (list.pending) {
        auto* ring = new BusyRing(34);
        ring->setColor(UiLook::accent(this));
        m_followers.add(ring, [ring](const QColor& a) { ring->setColor(a); });
        return centred(ring);
    }
    if (list.error) return centredText(kTabError);
    if (tab == 2) {
        m_shown[2] = list.value.is_array() ? list.value : Json::array();
        auto* box = new QWidget;
        auto* l = new QVBoxLayout(box);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(grid(m_shown[2], true));
        // Takes up the spare height, so a short grid stays at the top of the page.
        l->addStretch();
        return box;
    }
    const bool fav = tab == 1;
    const Json ordered = playlist_order::apply(list.value, fav ? _favOrder : _ownOrder, alphabetic(fav));
    m_shown[tab] = ordered;
    auto* box = new QWidget;
    auto* l = new QVBoxLayout(box);
    l->setContentsMargins(0, 12, 0, 0);
    l->setSpacing(8);
    auto* headingRow = new QHBoxLayout;
    headingRow->setContentsMargins(16, 0, 12, 0);
    headingRow->addWidget(library_parts::label(fav ? QStringLiteral("Mis favoritas") : QStringLiteral("Creadas por mí"),
                                               19, 700, Qt::white));
    headingRow->addStretch();
    QPushButton* refresh = library_parts::iconButton(QStringLiteral("refresh"), QStringLiteral("Actualizar"),
                                                     QColor(0xD0, 0xD0, 0xD0), 34);
    connect(refresh, &QPushButton::clicked, this, [this] { detach(m_data->refreshAll()); });
    headingRow->addWidget(refresh);
    l->addLayout(headingRow);
    l->addWidget(_buildOrderToolbar(fav));
    if (ordered.empty()) {
        QLabel* empty = library_parts::label(fav ? QStringLiteral("No tienes playlists favoritas.")
                                                 : QStringLiteral("No tienes playlists creadas."),
                                             15, 500, QColor(0xBD, 0xBD, 0xBD));
        empty->setAlignment(Qt::AlignCenter);
        empty->setMinimumHeight(120);
        l->addWidget(empty);
    } else if (reorderMode(fav) && !alphabetic(fav)) {
        // setReorderMode can switch the organise flag on while A-Z is active. The second half of
        // the condition keeps the cards in that case, since a dragged row could not stay where it
        // was dropped.
        l->addWidget(_buildReorderablePlaylistList(ordered, fav));
    } else {
        l->addWidget(grid(ordered, true));
    }
    l->addStretch();
    return box;
}

QWidget* PlaylistsScreen::_buildOrderToolbar(bool isFavorites) {
    const QColor accent = UiLook::accent(this);
    auto* bar = new QWidget;
    auto* l = new QHBoxLayout(bar);
    l->setContentsMargins(16, 0, 16, 0);
    l->setSpacing(10);
    // The click handler captures this value and asks for its opposite. It cannot go stale, because
    // the mode is part of tabKey and a change builds a new toolbar.
    const bool az = alphabetic(isFavorites);
    QPushButton* order = library_parts::button(az ? QStringLiteral("Alfabetico") : QStringLiteral("Orden manual"),
                                               library_parts::ButtonKind::Outlined, accent);
    order->setIcon(AppIcons::icon(az ? QStringLiteral("sort-alphabetical-ascending") : QStringLiteral("drag"), accent, 18));
    m_followers.addIcon(order, az ? QStringLiteral("sort-alphabetical-ascending") : QStringLiteral("drag"), 18);
    connect(order, &QPushButton::clicked, this,
            [this, isFavorites, az] { detach(_setPlaylistAlphabetic(isFavorites, !az)); });
    l->addWidget(order);
    m_orderButtons[isFavorites ? 1 : 0] = order;
    // In A-Z order the toolbar has no organise button, and the old one still exists until the tab
    // is swapped, so the pointer is cleared here.
    m_organiseButtons[isFavorites ? 1 : 0] = nullptr;
    if (!az) {
        const bool on = reorderMode(isFavorites);
        QPushButton* organise = library_parts::button(on ? QStringLiteral("Listo") : QStringLiteral("Organizar"),
                                                      library_parts::ButtonKind::Filled, accent);
        const QString icon = on ? QStringLiteral("check") : QStringLiteral("swap-vertical");
        // Fill and icon have to change together: the icon colour is chosen to contrast with the
        // accent behind it.
        auto paint = [organise, icon](const QColor& a) {
            library_parts::styleButton(organise, library_parts::ButtonKind::Filled, a);
            organise->setIcon(AppIcons::icon(icon, AppColors::_getContrastingTextColor(a), 18));
        };
        paint(accent);
        m_followers.add(organise, paint);
        connect(organise, &QPushButton::clicked, this, [this, isFavorites, on] { setReorderMode(isFavorites, !on); });
        l->addWidget(organise);
        m_organiseButtons[isFavorites ? 1 : 0] = organise;
    }
    l->addStretch();
    return bar;
}

QWidget* PlaylistsScreen::_buildReorderablePlaylistList(const Json& playlists, bool isFavorites) {
    auto* model = new QStandardItemModel(this);
    for (const Json& p : playlists) {
        auto* item = new QStandardItem(playlist_order::playlistTitle(p));
        item->setData(countText(playlist_map::songCount(p, true), QStringLiteral("canción"), QStringLiteral("canciones")), Qt::UserRole + 1);
        item->setEditable(false);
        model->appendRow(item);
    }
    auto* view = new QListView;
    // setModel does not take ownership. With the view as parent, the model is deleted along with
    // it when the tab is replaced.
    model->setParent(view);
    view->setModel(model);
    view->setItemDelegate(new OrganiseRowDelegate(view));
    view->setUniformItemSizes(true);
    view->setMouseTracking(true);
    view->setFrameShape(QFrame::NoFrame);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setStyleSheet(QStringLiteral("QListView{background:transparent;}"));
    // The list is as tall as all its rows, so the tab's scroll view does the scrolling: 5
    // playlists give 5 * 58 + 4 = 294 pixels.
    view->setFixedHeight(int(playlists.size()) * kOrganiseRowHeight + 4);
    view->setContentsMargins(16, 0, 16, 0);
    auto* drag = new RowDragReorder(view, kHandleWidth);
    connect(drag, &RowDragReorder::moved, this,
            [this, isFavorites](int from, int to) { detach(dropRow(isFavorites, from, to)); });
    // The click handler keeps the list these rows were made from, so a row number is matched with
    // that list and not with a newer m_shown.
    const Json shown = playlists;
    connect(view, &QListView::clicked, this, [this, shown](const QModelIndex& index) {
        if (index.row() < int(shown.size())) _navigateToPlaylistDetail(Json(shown[size_t(index.row())]));
    });
    m_organiseLists[isFavorites ? 1 : 0] = view;
    return view;
}

void PlaylistsScreen::_buildPlaylistsOffline() {
    // Numbers this read. If a further rebuild starts number 5 while 4 is still waiting, 4 finds
    // the counter changed and drops its result.
    const int run = ++m_offlineRun;
    // The first read shows the ring; a later one (a download went on) keeps
    // what shows until the folder says otherwise.
    if (!m_views[3] || !m_views[3]->widget()) {
        auto* ring = new BusyRing(34);
        ring->setColor(UiLook::accent(this));
        m_followers.add(ring, [ring](const QColor& a) { ring->setColor(a); });
        setTabWidget(3, centred(ring));
        // The ring has replaced whatever was shown, so the key must go as well. Otherwise a read
        // that finds the same playlists as before a frame change would count as unchanged and the
        // ring would stay.
        m_offlineShownKey.clear();
    }
    // Every build reads the folder again: a download may have added a copy.
    detach([](QPointer<PlaylistsScreen> self, int run) -> QCoro::Task<void> {
        // self and run are parameters and not captures: parameters are copied into the coroutine's
        // frame, while captures would disappear with the temporary lambda at the first suspension.
        const Result<Json> found = co_await self->_cargarPlaylistsOffline();
        if (!self || run != self->m_offlineRun) co_return;
        const QString key = !found ? QStringLiteral("error") : QString::fromStdString(found->dump());
        if (key == self->m_offlineShownKey) {
            // Sent even when nothing is redrawn, so a listener waiting for this read is told that
            // it has ended.
            Q_EMIT self->offlineViewLoaded();
            co_return;
        }
        self->m_offlineShownKey = key;
        if (!found) {
            self->setTabWidget(3, centredText(QStringLiteral("Error al cargar playlists offline")));
        } else if (found->empty()) {
            self->setTabWidget(3, centredText(QStringLiteral("No hay playlists offline disponibles")));
        } else {
            auto* box = new QWidget;
            auto* l = new QVBoxLayout(box);
            l->setContentsMargins(0, 0, 0, 0);
            // Offline cards are built with favourite taps turned off.
            l->addWidget(self->grid(*found, false));
            l->addStretch();
            self->setTabWidget(3, box);
        }
        Q_EMIT self->offlineViewLoaded();
    }(QPointer<PlaylistsScreen>(this), run));
}
