/*
 * Builds the favourites screen once in three complete forms, a phone page, a desktop page and an
 * embedded list, and switches between them by width, by the embedded flag and by whether the
 * library is still loading. The three lists share one song model, so a change of songs is set once
 * and reaches each of them. User actions go to the library object; its change signal leads back to
 * rebuild(), which copies the visible songs, counts, button states and progress into the widgets
 * and then picks the page. Services that belong to the window are connected at the first show, and
 * an accent change is pushed through the recorded buttons and labels.
 */
#include "screens/my_music_screen.h"
#include "widgets/list_keys.h"
#include "utils/count_text.h"
#include "widgets/pull_to_refresh.h"

#include "core/navigator.h"
#include "core/service_registry.h"
#include "platform/detach.h"
#include "platform/step_timer.h"
#include "presentation/my_music_library.h"
#include "reproductores/playback_controller.h"
#include "screens/artist_detail_screen.h"
#include "screens/desktop/desktop_adaptive_layout.h"
#include "screens/desktop/desktop_glass_panel.h"
#include "screens/desktop/desktop_page_scaffold.h"
#include "screens/my_music_parts.h"
#include "services/connectivity_service.h"
#include "services/network_health_service.h"
#include "servicios/settings_notifier.h"
#include "theme/app_color_notifier.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "widgets/library_parts.h"
#include "widgets/song_context_menu.h"
#include "widgets/song_list_model.h"
#include "widgets/song_swipe_actions.h"
#include "widgets/told_size.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QScroller>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>

namespace {
// Gives the three lists the same look and scrolling. A caller that needs a QListView subclass
// passes it as `made`; `parent` is then not used, so the passed view must already have its own.
QListView* makeList(QWidget* parent, const QString& name, QListView* made = nullptr) {
    auto* view = made ? made : new QListView(parent);
    view->setObjectName(name);
    view->setAccessibleName(QStringLiteral("Favoritos"));
    // The view takes the size of one item as the size of all, which keeps long lists cheap to lay
    // out. A delegate used here must therefore give every row the same size hint.
    view->setUniformItemSizes(true);
    // Without tracking, Qt reports mouse moves only while a button is held, so nothing could react
    // to a pointer that merely passes over the rows.
    view->setMouseTracking(true);
    view->setFrameShape(QFrame::NoFrame);
    view->setSelectionMode(QAbstractItemView::NoSelection);
    // playsByKeys() later raises this to tab focus, so it has to run after makeList().
    view->setFocusPolicy(Qt::NoFocus);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setStyleSheet(QStringLiteral("QListView{background:transparent;border:none;}"
                                       "QScrollBar:vertical{background:transparent;width:8px;margin:2px;}"
                                       "QScrollBar::handle:vertical{background:rgba(255,255,255,0.18);border-radius:3px;"
                                       "min-height:30px;}"
                                       "QScrollBar::add-line,QScrollBar::sub-line{height:0;}"));
    view->viewport()->setAutoFillBackground(false);
    // Touch scrolls; the left mouse button keeps its clicks and the cards'
    // swipe (a mouse-drag scroller would swallow both).
    QScroller::grabGesture(view->viewport(), QScroller::TouchGesture);
    return view;
}

// The large heart outline, a heading and a line, on a rounded panel.
QWidget* emptyPanel(const QString& heading, const QString& line, const QColor& accent, QWidget* parent,
                    QLabel** heartOut) {
    // `parent` may be null when a panel adopts the box afterwards, as on the desktop page.
    // `heartOut` is written without a check and must point to a real pointer; the callers put the
    // label it yields into m_accentLabels so that applyAccent() can redraw the heart.
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("favoritesEmpty"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(10);
    auto* heart = new QLabel(box);
    heart->setPixmap(AppIcons::pixmap(QStringLiteral("heart-outline"), accent, 64, box->devicePixelRatioF()));
    heart->setAlignment(Qt::AlignCenter);
    *heartOut = heart;
    column->addWidget(heart);
    auto* title = library_parts::label(heading, 18, 800, Qt::white, box);
    // emptyText() finds the heading by this object name and uses the result without a null check,
    // so both places must change together.
    title->setObjectName(QStringLiteral("emptyHeading"));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto* text = library_parts::label(line, 13, 400, QColor(255, 255, 255, 160), box);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    column->addWidget(text);
    return box;
}

// A rounded panel behind the phone's empty state.
class RoundedBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // The half-pixel inset puts the 1 px border on pixel centres: a box 100 wide gets its
        // outline from 0.5 to 99.5, which stays sharp and is not clipped at the edge.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 24, 24);
        p.fillPath(shape, QColor(255, 255, 255, 12));
        p.setPen(QPen(QColor(255, 255, 255, 22), 1));
        p.drawPath(shape);
    }
};

// A title and its actions: on one line, the actions at the right end, while
// both fit at their own sizes; else the actions move to a line below, so
// the title is never cut.
class TitleWithActions : public QWidget {
public:
    // Takes over both widgets and positions them by hand; there is no QLayout inside. The
    // height-for-width flag in the size policy lets the enclosing layout reserve the second line
    // when the header gets narrow.
    TitleWithActions(QWidget* title, QWidget* actions, QWidget* parent) : QWidget(parent), m_title(title), m_actions(actions) {
        title->setParent(this);
        actions->setParent(this);
        QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Fixed);
        sp.setHeightForWidth(true);
        setSizePolicy(sp);
    }
    // Compares the natural widths plus the gap with the space given. A title of 150 and actions of
    // 130 need 150 + 8 + 130 = 288, so 288 is still one line and 287 is two.
    bool oneLine(int w) const { return m_title->sizeHint().width() + kGap + m_actions->sizeHint().width() <= w; }
    bool hasHeightForWidth() const override { return true; }
    // Has to agree with place(), since both decide by oneLine(). With a title 30 high and actions
    // 40 high, one line takes 40 and two lines take 30 + 6 + 40 = 76.
    int heightForWidth(int w) const override {
        const int t = m_title->sizeHint().height(), a = m_actions->sizeHint().height();
        return oneLine(w) ? std::max(t, a) : t + kLineGap + a;
    }
    QSize sizeHint() const override {
        // A width of zero says nothing about the space to come, so the height is then worked out
        // for 10000, wide enough for the one-line form.
        return {m_title->sizeHint().width() + kGap + m_actions->sizeHint().width(), heightForWidth(width() > 0 ? width() : 10000)};
    }
    // The narrowest form has the parts stacked, so the wider of the two sets the minimum width. A
    // width of 0 can't hold even the gap, which makes heightForWidth() return the two-line height.
    QSize minimumSizeHint() const override {
        return {std::max(m_title->sizeHint().width(), m_actions->sizeHint().width()), heightForWidth(0)};
    }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }
    bool event(QEvent* e) override {
        // A new count changes the title's width: lay out again.
        if (e->type() == QEvent::LayoutRequest) {
            // With no layout of its own, this widget would leave the children at their old sizes
            // if it did not place them here.
            place();
            // The new text may have moved the actions to or from the second line, which changes
            // the height, so the enclosing layout must ask for it again.
            updateGeometry();
        }
        return QWidget::event(e);
    }

private:
    static constexpr int kGap = 8, kLineGap = 6;
    // Sets the children's geometry from their current size hints. On one line each is centred
    // vertically: a title 30 high beside actions 40 high starts at y = 5.
    void place() {
        const QSize t = m_title->sizeHint(), a = m_actions->sizeHint();
        const int w = width();
        if (oneLine(w)) {
            const int h = std::max(t.height(), a.height());
            m_title->setGeometry(0, (h - t.height()) / 2, t.width(), t.height());
            m_actions->setGeometry(w - a.width(), (h - a.height()) / 2, a.width(), a.height());
        } else {
            m_title->setGeometry(0, 0, std::min(t.width(), w), t.height());
            // The actions stay at the right edge: 130 wide in a space of 200 starts at x = 70. If
            // they are wider than the space, they start at 0 and are limited to its width, so x
            // never goes negative.
            m_actions->setGeometry(std::max(0, w - a.width()), t.height() + kLineGap, std::min(a.width(), w), a.height());
        }
    }
    QWidget* m_title;
    QWidget* m_actions;
};
}  // namespace

// The constructor for normal use: it takes the application's calls and passes null for both
// timers. The longer constructor lets the caller supply its own calls and timers.
MyMusicScreen::MyMusicScreen(QString userId, bool embedded, QWidget* parent)
    : MyMusicScreen(std::move(userId), embedded, MyMusicCalls::forApp(), {}, {}, parent) {}

// The order in the body matters. The library, the model and m_accent must exist before the three
// build functions, which connect to them and paint with them, and all pages must exist before the
// first rebuild(), which writes to widgets on each of them without null checks.
MyMusicScreen::MyMusicScreen(QString userId, bool embedded, MyMusicCalls calls, std::unique_ptr<StepTimer> refreshTimer,
                             std::unique_ptr<DebounceTimer> searchDebounce, QWidget* parent)
    : QWidget(parent), m_userId(std::move(userId)), m_embedded(embedded) {
    setObjectName(QStringLiteral("myMusicScreen"));
    // Online state and the offline-only setting are read when asked, from
    // the services of the window the screen sits in.
    QPointer<MyMusicScreen> guard(this);
    // Only a call left empty is filled in; one given by the caller is kept. The lambdas hold a
    // QPointer instead of `this`, so a call that comes after the screen is gone gets a plain
    // default answer.
    if (!calls.isOnline) {
        calls.isOnline = [guard] {
            if (!guard) return true;
            auto c = ServiceRegistry::of(guard).get<ConnectivityService>();
            // Without a connectivity service the screen counts as online, so the lack of the
            // service alone doesn't block anything.
            return c ? c->isOnline() : true;
        };
    }
    if (!calls.isOfflineOnly) {
        calls.isOfflineOnly = [guard] {
            if (!guard) return false;
            // The setting, or the automatic offline-only mode of a failing network.
            auto s = ServiceRegistry::of(guard).get<SettingsNotifier>();
            // Either source is enough. With no settings service the first half is false and the
            // network health state decides alone.
            return (s && s->offlineOnly) || NetworkHealthService::instance().isOfflineOnly();
        };
    }
    if (!calls.chooseDownload) {
        calls.chooseDownload = [guard](int count) -> QCoro::Task<std::optional<int>> {
            if (!guard) co_return std::nullopt;
            // Everything needed from the screen is read before the wait. Nothing after the
            // co_await touches the guard or the captures, so the screen may close while the sheet
            // is open.
            auto task = showDownloadChoiceSheet(guard.data(), count, guard->accent());
            co_return co_await std::move(task);
        };
    }
    // The calls are moved away here, so the defaults above have to be filled in first. The library
    // is a child of the screen and is deleted with it.
    m_library = new MyMusicLibrary(m_userId, std::move(calls), std::move(refreshTimer), std::move(searchDebounce), this);
    m_model = new SongListModel(this);
    m_accent = accent();

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    root->addWidget(m_stack);
    m_loadingPage = new QWidget(m_stack);
    m_loadingPage->setObjectName(QStringLiteral("favoritesLoading"));
    auto* loadingColumn = new QVBoxLayout(m_loadingPage);
    auto* ring = new BusyRing(36, m_loadingPage);
    ring->setColor(m_accent);
    loadingColumn->addWidget(ring, 0, Qt::AlignCenter);
    m_stack->addWidget(m_loadingPage);
    buildPhone();
    buildDesktop();
    buildEmbedded();

    connect(m_library, &MyMusicLibrary::changed, this, &MyMusicScreen::rebuild);
    // The delegates ask for the playing song's id each time they paint, so a repaint moves the
    // playing mark and the model needs no change.
    connect(&PlaybackController::instance().currentSongNotifier, &NotifierBase::changed, this, [this] {
        for (QListView* v : {m_phoneList, m_grid, m_embeddedList}) v->viewport()->update();
    });
    m_library->open();
    // Called directly so that the texts, the empty states and the page are set even if open() has
    // reported no change yet.
    rebuild();
}

// The library is a child object, which Qt deletes only after this body has run, so the pointer is
// still valid here.
MyMusicScreen::~MyMusicScreen() { m_library->close(); }

// Looked up anew at each call through the registry for this widget. During construction the screen
// may not sit in its final window yet, so the default colour can come back; wireServices() asks
// again at the first show.
QColor MyMusicScreen::accent() const {
    if (auto colours = ServiceRegistry::of(this).get<AppColorNotifier>()) return colours->color();
    return AppColorNotifier::defaultColor();
}

// An empty string means that nothing is playing.
QString MyMusicScreen::currentSongId() const {
    const SongPtr current = PlaybackController::instance().currentSongNotifier.value();
    return current ? current->id : QString();
}

// A pure choice from its three inputs. Loading wins at every width, and `embedded` counts only at
// a large width: an embedded screen in a narrow window gets the phone page.
MyMusicScreen::Layout MyMusicScreen::layoutFor(int toldWidth, bool embedded, bool loading) {
    if (DesktopAdaptiveLayout::isLargeWidth(toldWidth)) {
        if (loading) return Layout::Loading;
        return embedded ? Layout::Embedded : Layout::DesktopPage;
    }
    return loading ? Layout::Loading : Layout::Phone;
}

// The size of the painted tile only. chooseLayout() adds 12 px each way for the grid cell, so 156
// x 208 sits in a cell of 168 x 220 and 172 x 226 in one of 184 x 238.
QSize MyMusicScreen::tileSizeFor(int toldWidth) {
    return DesktopAdaptiveLayout::isXLWidth(toldWidth) ? QSize(172, 226) : QSize(156, 208);
}

SongList MyMusicScreen::shownSongs() const { return m_shown; }

void MyMusicScreen::playsByKeys(QListView* list) {
    // Tab reaches the favourites (a click still leaves the focus where it
    // was); the arrows move the ringed current card and Enter plays it.
    enableListKeys(list, [this](const QModelIndex& index) { playAt(index.row()); });
    // Replaces the NoFocus policy from makeList(). TabFocus takes focus from the keyboard alone,
    // not from clicks.
    list->setFocusPolicy(Qt::TabFocus);
}

// Makes an action button, connects it by its role and records it under `parent`. The role strings
// are shared with button() and rebuild(); a role not listed here gives a button whose click does
// nothing.
QPushButton* MyMusicScreen::makeButton(const QString& role, const QString& icon, const QString& tooltip,
                                       bool accentColour, QWidget* parent) {
    auto* b = library_parts::iconButton(icon, tooltip, accentColour ? m_accent : QColor(Qt::white),
                                        role == QLatin1String("play") ? 30 : 24, parent);
    b->setObjectName(role);
    // Without a tooltip (the phone header) the button still says what it does.
    if (tooltip.isEmpty()) {
        const QString name = role == QLatin1String("play")       ? QStringLiteral("Reproducir todo")
                             : role == QLatin1String("shuffle")  ? QStringLiteral("Aleatorio")
                             : role == QLatin1String("download") ? QStringLiteral("Descargar todo")
                             : role == QLatin1String("sort")     ? QStringLiteral("Ordenar de la A a la Z")
                                                                 : QString();
        b->setAccessibleName(name);
    }
    // applyAccent() and rebuild() draw the icon again from these two properties, so code that
    // changes the icon for good must change "iconName" as well.
    b->setProperty("accentIcon", accentColour);
    b->setProperty("iconName", icon);
    // A click handler can't wait for the library's task, so the task is handed to detach() and the
    // handler returns at once.
    if (role == QLatin1String("play")) connect(b, &QPushButton::clicked, this, [this] { detach(m_library->_playVisibleFavorites(false)); });
    if (role == QLatin1String("shuffle")) connect(b, &QPushButton::clicked, this, [this] { detach(m_library->_playVisibleFavorites(true)); });
    if (role == QLatin1String("download")) connect(b, &QPushButton::clicked, this, [this] { detach(m_library->_downloadAll()); });
    if (role == QLatin1String("sort")) connect(b, &QPushButton::clicked, m_library, &MyMusicLibrary::toggleSort);
    // There is one entry per parent and role: a second button with the same role under the same
    // parent would replace the first here and miss later recolouring.
    m_buttons[parent][role] = b;
    return b;
}

void MyMusicScreen::attachPullToRefresh(QListView* view) {
    // A pull past the top of a list (a drag, wheel turns, F5) refreshes from
    // the server; a refresh already running makes it a no-op, and an empty
    // list offers none.
    new PullToRefresh(view, [this] {
        // Tested at the moment of the pull, because the list can become empty or filled long after
        // this was attached.
        if (!m_shown.isEmpty()) detach(m_library->_refreshFromServer());
    });
}

// Stacks the header, the search field, the batch progress and a body that holds either the cards
// or the empty panel. rebuild() later fills in the count and picks the body page.
void MyMusicScreen::buildPhone() {
    m_phonePage = new QWidget(m_stack);
    m_phonePage->setObjectName(QStringLiteral("favoritesPhone"));
    auto* column = new QVBoxLayout(m_phonePage);
    column->setContentsMargins(16, 16, 16, 0);
    column->setSpacing(12);
    auto* titleBox = new QWidget(m_phonePage);
    auto* titleRow = new QHBoxLayout(titleBox);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(2);
    m_phoneTitle = library_parts::label(QStringLiteral("Mi musica "), 24, 900, Qt::white, titleBox);
    // The count is a label of its own because it is drawn in the accent colour and rewritten by
    // each rebuild(), while the title stays white and fixed.
    m_phoneCount = library_parts::label(QStringLiteral("(0)"), 24, 900, m_accent, titleBox);
    m_phoneCount->setObjectName(QStringLiteral("favoritesCount"));
    titleRow->addWidget(m_phoneTitle);
    titleRow->addWidget(m_phoneCount);
    auto* actions = new QWidget(m_phonePage);
    auto* actionRow = new QHBoxLayout(actions);
    actionRow->setContentsMargins(0, 0, 0, 0);
    actionRow->setSpacing(2);
    actionRow->addWidget(makeButton(QStringLiteral("play"), QStringLiteral("play-circle"), QString(), true, actions));
    actionRow->addWidget(makeButton(QStringLiteral("shuffle"), QStringLiteral("shuffle"), QString(), false, actions));
    actionRow->addWidget(makeButton(QStringLiteral("download"), QStringLiteral("download"), QString(), false, actions));
    auto* sort = makeButton(QStringLiteral("sort"), QStringLiteral("sort-alphabetical-variant"), QString(), false, actions);
    sort->setIcon(AppIcons::icon(QStringLiteral("sort-alphabetical-variant"), QColor(255, 255, 255, 150), 24));
    // Tells applyAccent() to keep the faint white; without it the first recolouring would turn
    // this icon fully white. rebuild() leaves the phone's sort button out, so its icon stays the
    // same in both orders.
    sort->setProperty("dimmed", true);
    actionRow->addWidget(sort);
    m_phoneHeader = new TitleWithActions(titleBox, actions, m_phonePage);
    // The buttons were recorded under their temporary row, but button() looks them up by page. The
    // right side of the assignment runs first, so the entry is taken out before the new key is
    // added and no reference into the map is held across the removal.
    m_buttons[m_phonePage] = m_buttons.take(actions);
    column->addWidget(m_phoneHeader);
    m_phoneSearch = new FavoritesSearchBar(m_phonePage);
    // Typing in any layout's field reaches the same library slot. chooseLayout() carries the text
    // over when another page, with its own field, comes up.
    connect(m_phoneSearch, &QLineEdit::textChanged, m_library, &MyMusicLibrary::_onSearch);
    column->addWidget(m_phoneSearch);
    m_phoneProgress = new FavoritesBatchProgress(FavoritesBatchProgress::Form::Phone, m_accent, m_phonePage);
    m_phoneProgress->hide();
    column->addWidget(m_phoneProgress);

    m_phoneBody = new QStackedWidget(m_phonePage);
    m_phoneList = makeList(m_phoneBody, QStringLiteral("favoritesCards"));
    playsByKeys(m_phoneList);
    m_phoneList->setModel(m_model);
    // Free room under the last card, above the mini player.
    m_phoneList->setSpacing(0);
    // The delegate reads through these functions at paint time, so it sees the current accent,
    // song and downloads without being told. The written return type of the last one is needed:
    // without it the lambda would return a copy of the set, and the reference handed on by
    // std::function would point to a destroyed temporary.
    my_music::RowContext context{[this] { return m_accent; }, [this] { return currentSongId(); },
                                 [this]() -> const QSet<QString>& { return m_library->downloadedIds(); }};
    m_cardDelegate = new FavoriteCardDelegate(m_phoneList, context);
    m_phoneList->setItemDelegate(m_cardDelegate);
    m_swipe = new SlidableSongRows(
        m_phoneList, [this](const QModelIndex& i) { return m_model->songAt(i); },
        [this](const SongPtr& song) {
            SongSlidableWrapper::Options o;
            o.song = song;
            o.userId = m_userId;
            o.isQueueItem = true;
            o.showRemoveAction = false;
            return o;
        });
    m_swipe->setRowInset(QMargins(12, 4, 12, 4));
    // Set afterwards because the delegate is made before the swipe object. The delegate holds it
    // in a QPointer, which turns null if the swipe object is deleted first.
    m_cardDelegate->setSwipe(m_swipe);
    auto* menus = new SongListMenus(
        m_phoneList, [this](const QModelIndex& i) { return m_model->songAt(i); }, m_userId,
        [this] { afterMenuClosed(); });
    // `menus` is also the context object of the connection, so the connection ends with it and the
    // captured pointer is not used after its deletion.
    connect(m_cardDelegate, &FavoriteCardDelegate::menuRequested, menus,
            [menus](const QModelIndex& index, QPoint global) { detach(menus->openAt(index, global)); });
    connect(m_cardDelegate, &FavoriteCardDelegate::playRequested, this,
            [this](const QModelIndex& index) { playAt(index.row()); });
    connect(m_cardDelegate, &FavoriteCardDelegate::downloadRequested, this, [this](const QModelIndex& index) {
        // songAt() may give null for the index, in which case the tap does nothing.
        if (SongPtr song = m_model->songAt(index)) detach(m_library->_downloadSingle(song));
    });
    connect(m_cardDelegate, &FavoriteCardDelegate::artistRequested, this, &MyMusicScreen::openArtist);
    attachPullToRefresh(m_phoneList);
    m_phoneBody->addWidget(m_phoneList);

    auto* emptyHolder = new QWidget(m_phoneBody);
    auto* emptyColumn = new QVBoxLayout(emptyHolder);
    emptyColumn->setContentsMargins(8, 24, 8, 120);
    auto* rounded = new RoundedBox(emptyHolder);
    auto* roundedColumn = new QVBoxLayout(rounded);
    roundedColumn->setContentsMargins(0, 0, 0, 0);
    QLabel* heart = nullptr;
    roundedColumn->addWidget(emptyPanel(QStringLiteral("Aun no tienes favoritos"),
                                        QStringLiteral("Guarda tus canciones favoritas para llenar esta vista."),
                                        m_accent, rounded, &heart));
    // applyAccent() walks this list; a tinted label left out of it would keep the colour it was
    // built with.
    m_accentLabels << heart;
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(rounded);
    emptyColumn->addStretch(1);
    m_phoneEmpty = emptyHolder;
    m_phoneBody->addWidget(m_phoneEmpty);
    column->addWidget(m_phoneBody, 1);
    m_stack->addWidget(m_phonePage);
}

// Most parts are made without a parent and are handed inwards to outwards: the filters and the
// grid go into glass panels, and these go into the scaffold. The scaffold is therefore built last,
// from a filled-in config.
void MyMusicScreen::buildDesktop() {
    auto* filters = new QWidget;
    auto* filterColumn = new QVBoxLayout(filters);
    filterColumn->setContentsMargins(0, 0, 0, 0);
    filterColumn->setSpacing(10);
    auto* heading = library_parts::label(QStringLiteral("Filtros"), 14, 800, m_accent, filters);
    // This label has no pixmap, so applyAccent() recolours its text through the style sheet
    // instead of drawing a heart.
    m_accentLabels << heading;
    filterColumn->addWidget(heading);
    auto* filterRow = new QHBoxLayout;
    filterRow->setSpacing(12);
    m_desktopTabs = new LibraryTabStrip(m_accent, filters);
    m_desktopTabs->setMaximumWidth(260);
    filterRow->addWidget(m_desktopTabs, 1);
    m_desktopSearch = new FavoritesSearchBar(filters);
    connect(m_desktopSearch, &QLineEdit::textChanged, m_library, &MyMusicLibrary::_onSearch);
    filterRow->addWidget(m_desktopSearch, 2);
    filterColumn->addLayout(filterRow);
    m_desktopProgress = new FavoritesBatchProgress(FavoritesBatchProgress::Form::Desktop, m_accent, filters);
    m_desktopProgress->hide();
    filterColumn->addWidget(m_desktopProgress);
    auto* topPanel = new DesktopGlassPanel(filters, QMargins(16, 14, 16, 14));

    m_desktopBody = new QStackedWidget;
    auto* gridBox = new QWidget;
    auto* gridColumn = new QVBoxLayout(gridBox);
    gridColumn->setContentsMargins(0, 0, 0, 0);
    gridColumn->setSpacing(12);
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(library_parts::label(QStringLiteral("Favoritos"), 18, 800, Qt::white, gridBox));
    titleRow->addSpacing(8);
    m_gridCount = library_parts::label(QStringLiteral("0 canciones"), 13, 600, QColor(255, 255, 255, 150), gridBox);
    m_gridCount->setObjectName(QStringLiteral("favoritesCount"));
    titleRow->addWidget(m_gridCount);
    titleRow->addStretch(1);
    gridColumn->addLayout(titleRow);
    // The grid has to be a FavoritesGridView, because applyAccent() casts m_grid to that type to
    // drop its kept background.
    m_grid = makeList(gridBox, QStringLiteral("favoritesGrid"), new FavoritesGridView(gridBox));
    playsByKeys(m_grid);
    m_grid->setViewMode(QListView::IconMode);
    m_grid->setFlow(QListView::LeftToRight);
    m_grid->setWrapping(true);
    // The default resize mode lays items out once; Adjust flows the tiles into a new number of
    // columns when the width changes.
    m_grid->setResizeMode(QListView::Adjust);
    // Icon mode lets the user drag items about by default. Static keeps the tiles in the model's
    // order.
    m_grid->setMovement(QListView::Static);
    m_grid->setSpacing(0);
    // A bar that is always there keeps the width for the tiles the same for few and many songs, so
    // the columns don't jump while a search narrows the list.
    m_grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_grid->setModel(m_model);
    my_music::RowContext context{[this] { return m_accent; }, [this] { return currentSongId(); },
                                 [this]() -> const QSet<QString>& { return m_library->downloadedIds(); }};
    m_tileDelegate = new FavoriteTileDelegate(m_grid, context);
    m_grid->setItemDelegate(m_tileDelegate);
    connect(m_tileDelegate, &FavoriteTileDelegate::playRequested, this, [this](const QModelIndex& i) { playAt(i.row()); });
    new SongListMenus(
        m_grid, [this](const QModelIndex& i) { return m_model->songAt(i); }, m_userId, [this] { afterMenuClosed(); });
    attachPullToRefresh(m_grid);
    gridColumn->addWidget(m_grid, 1);
    // Must be added before the empty panel: rebuild() picks these two pages by index, 0 for the
    // grid and 1 for the empty state.
    m_desktopBody->addWidget(new DesktopGlassPanel(gridBox, QMargins(16, 14, 8, 8)));
    QLabel* heart = nullptr;
    m_desktopEmpty = new DesktopGlassPanel(
        emptyPanel(QStringLiteral("Aún no tienes favoritos"), QStringLiteral("Guarda canciones o cambia los filtros actuales."),
                   m_accent, nullptr, &heart),
        QMargins(16, 16, 16, 16));
    m_accentLabels << heart;
    m_desktopBody->addWidget(m_desktopEmpty);

    auto* actions = new QWidget;  // owner of the action buttons until the scaffold takes them
    DesktopPageScaffold::Config config;
    config.title = QStringLiteral("Mi música");
    config.subtitle = QStringLiteral("Favoritos, descargas y biblioteca personal");
    config.icon = QStringLiteral("library");
    config.body = m_desktopBody;
    config.topPanel = topPanel;
    config.actions = {makeButton(QStringLiteral("play"), QStringLiteral("play-circle"), QStringLiteral("Reproducir todo"), true, actions),
                      makeButton(QStringLiteral("shuffle"), QStringLiteral("shuffle"), QStringLiteral("Aleatorio"), true, actions),
                      makeButton(QStringLiteral("download"), QStringLiteral("download"), QStringLiteral("Descargar todo"), true, actions),
                      makeButton(QStringLiteral("sort"), QStringLiteral("sort-alphabetical-variant"), QStringLiteral("A-Z"), true, actions)};
    m_scaffold = new DesktopPageScaffold(config, m_stack);
    // Moves the entries from the temporary holder to the scaffold, the key under which button()
    // and rebuild() look for the desktop page's buttons.
    m_buttons[m_scaffold] = m_buttons.take(actions);
    // Only the holder should go here. A button that was still its child would be deleted with it
    // and leave a dangling pointer in m_buttons, so this must stay after the scaffold's
    // construction.
    actions->deleteLater();
    m_stack->addWidget(m_scaffold);
}

// The compact form: tabs and actions on one line, then the search field and the list. It has no
// count label and no batch progress, which is why countLabel() and batchProgress() return null for
// it.
void MyMusicScreen::buildEmbedded() {
    m_embeddedPage = new QWidget(m_stack);
    m_embeddedPage->setObjectName(QStringLiteral("favoritesEmbedded"));
    auto* column = new QVBoxLayout(m_embeddedPage);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* first = new QHBoxLayout;
    first->setSpacing(4);
    m_embeddedTabs = new LibraryTabStrip(m_accent, m_embeddedPage);
    first->addWidget(m_embeddedTabs, 1);
    first->addSpacing(8);
    // These buttons get the page itself as parent, so they are recorded under the right key at
    // once and need no move as on the other two pages.
    first->addWidget(makeButton(QStringLiteral("play"), QStringLiteral("play-circle"), QStringLiteral("Reproducir todo"), true, m_embeddedPage));
    first->addWidget(makeButton(QStringLiteral("shuffle"), QStringLiteral("shuffle"), QStringLiteral("Aleatorio"), false, m_embeddedPage));
    first->addWidget(makeButton(QStringLiteral("download"), QStringLiteral("download"), QStringLiteral("Descargar todo"), true, m_embeddedPage));
    first->addWidget(makeButton(QStringLiteral("sort"), QStringLiteral("sort-alphabetical-variant"), QStringLiteral("A-Z"), false, m_embeddedPage));
    column->addLayout(first);
    column->addSpacing(12);
    m_embeddedSearch = new FavoritesSearchBar(m_embeddedPage);
    connect(m_embeddedSearch, &QLineEdit::textChanged, m_library, &MyMusicLibrary::_onSearch);
    column->addWidget(m_embeddedSearch);
    column->addSpacing(12);
    m_embeddedBody = new QStackedWidget(m_embeddedPage);
    m_embeddedList = makeList(m_embeddedBody, QStringLiteral("favoritesList"));
    playsByKeys(m_embeddedList);
    m_embeddedList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_embeddedList->setModel(m_model);
    my_music::RowContext context{[this] { return m_accent; }, [this] { return currentSongId(); },
                                 [this]() -> const QSet<QString>& { return m_library->downloadedIds(); }};
    auto* rows = new EmbeddedFavoriteRowDelegate(m_embeddedList, context);
    m_embeddedList->setItemDelegate(rows);
    auto* menus = new SongListMenus(m_embeddedList, [this](const QModelIndex& i) { return m_model->songAt(i); }, m_userId);
    connect(rows, &EmbeddedFavoriteRowDelegate::menuRequested, menus,
            [menus](const QModelIndex& index, QPoint global) { detach(menus->openAt(index, global)); });
    connect(rows, &EmbeddedFavoriteRowDelegate::playRequested, this, [this](const QModelIndex& i) { playAt(i.row()); });
    attachPullToRefresh(m_embeddedList);
    m_embeddedBody->addWidget(m_embeddedList);
    // The empty state is a bare label without a heart or an inner heading, so emptyText() reads it
    // directly.
    m_embeddedEmpty = library_parts::label(QStringLiteral("Aun no tienes favoritos"), 15, 600, QColor(255, 255, 255, 170),
                                           m_embeddedBody);
    m_embeddedEmpty->setObjectName(QStringLiteral("emptyHeading"));
    m_embeddedEmpty->setAlignment(Qt::AlignCenter);
    m_embeddedBody->addWidget(m_embeddedEmpty);
    column->addWidget(m_embeddedBody, 1);
    m_stack->addWidget(m_embeddedPage);
}

// Runs from showEvent() and not from the constructor, because the registry is found through the
// widget's place in the window. The flag keeps a second show from connecting everything again,
// which would run rebuild() several times per change.
void MyMusicScreen::wireServices() {
    if (m_wired) return;
    m_wired = true;
    ServiceRegistry& registry = ServiceRegistry::of(this);
    // A service the registry doesn't have is passed over; the screen then works with the fallbacks
    // of its calls but hears of no changes from it.
    if (auto c = registry.get<ConnectivityService>()) connect(c.get(), &NotifierBase::changed, this, &MyMusicScreen::rebuild);
    if (auto s = registry.get<SettingsNotifier>()) connect(s.get(), &NotifierBase::changed, this, &MyMusicScreen::rebuild);
    connect(&NetworkHealthService::instance().offlineOnly, &NotifierBase::changed, this, &MyMusicScreen::rebuild);
    if (auto colours = registry.get<AppColorNotifier>())
        connect(colours.get(), &NotifierBase::changed, this, [this] {
            m_accent = accent();
            applyAccent();
        });
    // The pages were built with the colour known at construction, so they are brought up to date
    // once here, without waiting for a change signal.
    m_accent = accent();
    applyAccent();
}

// Icons are pictures already drawn in one colour, so each has to be made again. It uses the
// buttons' stored properties and the m_accentLabels list, and needs all three pages to be built.
void MyMusicScreen::applyAccent() {
    for (auto it = m_buttons.cbegin(); it != m_buttons.cend(); ++it)
        for (QPushButton* b : it.value()) {
            const bool dimmed = b->property("dimmed").toBool();
            // "dimmed" is tested first and wins over "accentIcon"; a button with neither is white.
            const QColor colour = dimmed ? QColor(255, 255, 255, 150) : b->property("accentIcon").toBool() ? m_accent : QColor(Qt::white);
            // The size is read back from the button because the play icon is larger, 30 against
            // 24.
            b->setIcon(AppIcons::icon(b->property("iconName").toString(), colour, b->iconSize().width()));
        }
    const QString colour = m_accent.name();
    m_phoneCount->setStyleSheet(QStringLiteral("color:%1;").arg(colour));
    for (const auto& l : std::as_const(m_accentLabels)) {
        auto* label = qobject_cast<QLabel*>(l.data());
        // An entry may point to nothing or to something that is not a label, and is then skipped.
        if (!label) continue;
        // A label with a picture is taken to be the heart; the others are text. Another kind of
        // picture in this list would be replaced by a heart.
        if (!label->pixmap().isNull())
            label->setPixmap(AppIcons::pixmap(QStringLiteral("heart-outline"), m_accent, 64, devicePixelRatioF()));
        else
            label->setStyleSheet(QStringLiteral("color:%1;").arg(colour));
    }
    m_desktopTabs->setAccent(m_accent);
    m_embeddedTabs->setAccent(m_accent);
    // The grid paints a stored picture of what lies behind it, which still holds the old accent
    // until it is dropped.
    static_cast<FavoritesGridView*>(m_grid)->invalidateBackdrop();
    update();
}

// Brings the widgets in line with the library; it can be called at any time after construction and
// as often as needed. The layout is chosen last, so a page that comes up already has its new
// contents.
void MyMusicScreen::rebuild() {
    const SongList visible = m_library->visibleSongs();
    // Compares the shared buffers, not the songs. m_shown holds its own reference, so the library
    // can't change that buffer in place or have its address used again; the same address and
    // length therefore mean the same list, and the model is spared a reset that isn't needed.
    if (visible.constData() != m_shown.constData() || visible.size() != m_shown.size()) {
        m_shown = visible;
        m_model->setSongs(visible);
    } else {
        // The songs are the same, but what the rows ask for while painting, such as the downloaded
        // ids, may have changed.
        for (QListView* v : {m_phoneList, m_grid, m_embeddedList}) v->viewport()->update();
    }
    const bool empty = m_shown.isEmpty();
    m_phoneCount->setText(QStringLiteral("(") + QString::number(m_shown.size()) + QStringLiteral(")"));
    m_gridCount->setText(countText(m_shown.size(), QStringLiteral("canción"), QStringLiteral("canciones")));
    m_phoneBody->setCurrentWidget(empty ? m_phoneEmpty : m_phoneList);
    m_desktopBody->setCurrentIndex(empty ? 1 : 0);
    // The cast gives both branches one type; a label pointer and a list pointer have no common
    // type for the conditional operator.
    m_embeddedBody->setCurrentWidget(empty ? static_cast<QWidget*>(m_embeddedEmpty) : m_embeddedList);
    // Only the embedded page turns off its play, shuffle and download buttons for an empty list.
    // value() is used instead of [] so that a missing role gives null and adds no entry.
    for (const QString& role : {QStringLiteral("play"), QStringLiteral("shuffle"), QStringLiteral("download")})
        if (QPushButton* b = m_buttons.value(m_embeddedPage).value(role)) b->setEnabled(!empty);
    const bool az = m_library->sortAlphabetically();
    // The phone page is left out because its sort button keeps one dimmed icon.
    for (QWidget* page : {static_cast<QWidget*>(m_scaffold), m_embeddedPage}) {
        QPushButton* sort = m_buttons.value(page).value(QStringLiteral("sort"));
        if (!sort) continue;
        // The button shows what the next click will do: while the list is in A-Z order it offers
        // "Orden normal", and otherwise "A-Z".
        const QString icon = az ? QStringLiteral("sort") : QStringLiteral("sort-alphabetical-variant");
        // Stored so that a later applyAccent() draws this icon again and not the one the button
        // was made with.
        sort->setProperty("iconName", icon);
        sort->setToolTip(az ? QStringLiteral("Orden normal") : QStringLiteral("A-Z"));
        sort->setAccessibleName(sort->toolTip());
        sort->setIcon(AppIcons::icon(icon, sort->property("accentIcon").toBool() ? m_accent : QColor(Qt::white), 24));
    }
    const bool downloading = m_library->isDownloading();
    m_phoneProgress->setVisible(downloading);
    m_desktopProgress->setVisible(downloading);
    m_phoneProgress->refresh();
    m_desktopProgress->refresh();
    chooseLayout();
}

// Runs after each rebuild() and resize. The tile size is settled first, before the early return,
// because the width can cross the limit for larger tiles while the layout stays the same.
void MyMusicScreen::chooseLayout() {
    const int width = ToldSize::of(this).width();
    const Layout next = layoutFor(width, m_embedded, m_library->isLoading());
    const QSize tile = tileSizeFor(width);
    if (m_tileDelegate->tileSize() != tile) {
        m_tileDelegate->setTileSize(tile);
        m_grid->setGridSize(tile + QSize(12, 12));
    } else if (m_grid->gridSize() != tile + QSize(12, 12)) {
        // The delegate starts at 156 x 208, so at that size the first branch is never entered on a
        // new screen; this one gives the grid its first cell size of 168 x 220.
        m_grid->setGridSize(tile + QSize(12, 12));
    }
    if (next == m_layout && m_stack->currentIndex() >= 0) {
        // An unchanged layout ends here, which keeps a resize drag cheap. Loading goes on and sets
        // its page again; it has no search field, so no text is copied.
        if (m_layout != Layout::Loading) return;
    }
    // searchBar() goes by m_layout, so the old field has to be fetched before the next line
    // changes it.
    FavoritesSearchBar* before = searchBar();
    m_layout = next;
    switch (next) {
    case Layout::Loading: m_stack->setCurrentWidget(m_loadingPage); break;
    case Layout::Phone: m_stack->setCurrentWidget(m_phonePage); break;
    case Layout::DesktopPage: m_stack->setCurrentWidget(m_scaffold); break;
    case Layout::Embedded: m_stack->setCurrentWidget(m_embeddedPage); break;
    }
    // Each layout has its own field; the one now shown takes the typed text.
    FavoritesSearchBar* after = searchBar();
    if (before && after && before != after && after->text() != before->text()) {
        // The library already has this text from the old field. Without the block, setText() would
        // send it to _onSearch() once more.
        const QSignalBlocker block(after);
        after->setText(before->text());
    }
    update();
}

// Null while loading, so callers must check. chooseLayout() calls it before and after the switch
// to find the two fields.
FavoritesSearchBar* MyMusicScreen::searchBar() const {
    switch (m_layout) {
    case Layout::Phone: return m_phoneSearch;
    case Layout::DesktopPage: return m_desktopSearch;
    case Layout::Embedded: return m_embeddedSearch;
    case Layout::Loading: return nullptr;
    }
    return nullptr;
}

// Looks only at the page now shown. The result is null while loading and for an unknown role.
QPushButton* MyMusicScreen::button(const QString& role) const {
    switch (m_layout) {
    case Layout::Phone: return m_buttons.value(m_phonePage).value(role);
    case Layout::DesktopPage: return m_buttons.value(m_scaffold).value(role);
    case Layout::Embedded: return m_buttons.value(m_embeddedPage).value(role);
    case Layout::Loading: return nullptr;
    }
    return nullptr;
}

QLabel* MyMusicScreen::countLabel() const {
    return m_layout == Layout::Phone ? m_phoneCount : m_layout == Layout::DesktopPage ? m_gridCount : nullptr;
}

// Empty if there are songs or the screen is loading; otherwise the heading of the empty state that
// the current layout shows.
QString MyMusicScreen::emptyText() const {
    if (!m_shown.isEmpty()) return {};
    switch (m_layout) {
    case Layout::Phone:
        return m_phoneEmpty->findChild<QLabel*>(QStringLiteral("emptyHeading"))->text();
    case Layout::DesktopPage:
        return m_desktopEmpty->findChild<QLabel*>(QStringLiteral("emptyHeading"))->text();
    case Layout::Embedded: return m_embeddedEmpty->text();
    case Layout::Loading: return {};
    }
    return {};
}

FavoritesBatchProgress* MyMusicScreen::batchProgress() const {
    if (m_layout == Layout::Phone) return m_phoneProgress;
    if (m_layout == Layout::DesktopPage) return m_desktopProgress;
    return nullptr;
}

void MyMusicScreen::playAt(int row) {
    // A copy that shares its data with m_shown. It keeps the queue steady for the call even if a
    // rebuild() replaces m_shown meanwhile.
    const SongList queue = m_shown;
    // The model is filled from the same list, so a model row is also a position in the queue: row
    // 2 plays queue[2] with 2 as its index. An invalid index has row -1 and is dropped here.
    if (row < 0 || row >= queue.size()) return;
    detach(PlaybackController::instance().playSong(queue[row], row, queue));
}

// Uses the navigator around this screen, else the root one; with neither, the tap does nothing.
void MyMusicScreen::openArtist(const QString& name) {
    AppNavigator* nav = AppNavigator::of(this);
    if (!nav) nav = rootNavigatorKey();
    if (!nav) return;
    // The page's close button ends exactly the route it was pushed as.
    auto holder = std::make_shared<QPointer<Route>>();
    QPointer<AppNavigator> navigator(nav);
    // The page needs its close action when it is made, but the route exists only once push()
    // returns. The shared holder bridges this: it is empty at first and filled right after the
    // push. Both pointers are guarded, so a close after the route or navigator is gone does
    // nothing.
    auto* page = new ArtistDetailScreen(
        name,
        [navigator, holder] {
            if (navigator && *holder) navigator->removeRoute(holder->data());
        },
        30);
    *holder = nav->push(page, RouteKind::Page);
}

void MyMusicScreen::afterMenuClosed() {
    // Comes before rebuild() because the rows read the downloaded ids while they repaint, and the
    // menu may have changed them.
    m_library->_refreshDownloadedSet();
    rebuild();
}

void MyMusicScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A new width can change the page and the tile size but not the songs, so the full rebuild()
    // isn't needed.
    chooseLayout();
}

void MyMusicScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Comes first so that rebuild() already works with the window's services and accent.
    wireServices();
    rebuild();
}

void MyMusicScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Only the phone page and the loading page get a background here; the desktop and embedded
    // pages leave this widget unpainted. Loading has no width of its own to go by, so the size
    // class is asked for to match the page that will follow.
    if (m_layout == Layout::Phone || (m_layout == Layout::Loading && !DesktopAdaptiveLayout::isLarge(this))) {
        // Near-black tinted with 7 % of the accent at the top, to near-black.
        const QColor base(0xFF0B0B0E);
        // The weights add up to 1, so a channel can't leave its range. With an accent red of 255
        // the top red is 11 * 0.93 + 255 * 0.07 = 28.08, cut to 28; with 0 it is 10.
        const QColor top(int(base.red() * 0.93 + m_accent.red() * 0.07), int(base.green() * 0.93 + m_accent.green() * 0.07),
                         int(base.blue() * 0.93 + m_accent.blue() * 0.07));
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, top);
        g.setColorAt(1, base);
        p.fillRect(rect(), g);
    } else if (m_layout == Layout::Loading) {
        p.fillRect(rect(), Qt::black);
    }
}
