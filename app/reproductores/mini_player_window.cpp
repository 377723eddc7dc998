/*
 * Drives a small always-on-top player window with two skins, a glass box and a taskbar strip, each
 * with an optional queue and lyrics panel below. Playback, favourites and display-mode notifiers
 * call rebuild, which copies the current state into the child widgets, calls layoutParts to place
 * them and asks for a repaint. Position changes skip that path and only repaint. Clicks go to
 * PlaybackController or change a member and rebuild, while steps on the native window go through
 * DesktopWindowManager. Those steps are coroutines, so a member must be set before rebuild and the
 * window resized after it.
 */
#include "reproductores/mini_player_window.h"
#include "widgets/plain_text.h"
#include "widgets/volume_slider.h"
#include "core/desktop_window_manager.h"
#include "core/navigator.h"
#include "core/service_registry.h"
#include "platform/detach.h"
#include "platform/notifier.h"
#include "platform/preferences_store.h"
#include "reproductores/playback_controller.h"
#include "services/artwork_cache.h"
#include "services/favorites_service.h"
#include "services/window_layout_mode_controller.h"
#include "servicios/settings_notifier.h"
#include "theme/app_colors.h"
#include "widgets/song_list_model.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "widgets/glass_backdrop.h"
#include "widgets/lyrics_panel_state.h"
#include "widgets/now_playing_controls.h"
#include "widgets/queue_list_model.h"
#include "widgets/synced_lyrics_view.h"

#include <QGraphicsDropShadowEffect>
#include <QImageReader>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSlider>
#include <QToolButton>

namespace {
// A one-line text that may be longer than its box: the box shows it cut
// with an ellipsis, a screen reader reads it whole.
void setElidedText(QLabel* label, const QString& full) {
    // The whole text is kept in a property because the label's own text may already be cut, and a
    // later width needs the original to cut from.
    label->setProperty("fullText", full);
    label->setAccessibleName(full);
    // A label that has no width yet takes the whole text; refitElidedText cuts it once layoutParts
    // has given it a size.
    const int room = label->width();
    label->setText(room > 0 ? label->fontMetrics().elidedText(full, Qt::ElideRight, room) : full);
}
// Cuts the stored text again for the label's present width. It has to follow each setGeometry of a
// text label, or a widened label would keep its old ellipsis.
void refitElidedText(QLabel* label) { setElidedText(label, label->property("fullText").toString()); }

// Shared by the filled heart and the close cross, so a change here recolours both.
const QColor kFavouriteRed(0xFFFF5252);

// The name becomes the object name and the label is what a screen reader says. An empty tip leaves
// the button without a tooltip.
QToolButton* miniButton(QWidget* parent, const QString& name, const QString& label, const QString& tip = {}) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setToolTip(tip);
    b->setAccessibleName(label);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 6px; background: transparent; }"
                                    "QToolButton:hover { background: rgba(255,255,255,28); }"
                                    "QToolButton:pressed { background: rgba(255,255,255,48); }"));
    return b;
}

// The look of the glass box's buttons. rebuild sets it again after a skin change, because the
// taskbar strip replaces it with its own style.
const char* kIconButtonStyle = "QToolButton { border: none; border-radius: 6px; background: transparent; }"
                               "QToolButton:hover { background: rgba(255,255,255,28); }"
                               "QToolButton:pressed { background: rgba(255,255,255,48); }";
const char* kTaskbarIconStyle =
    "QToolButton { border: 1px solid rgba(255,255,255,22); border-radius: 9px; background: rgba(255,255,255,14); }"
    "QToolButton:hover { background: rgba(255,255,255,30); }"
    "QToolButton:pressed { background: rgba(255,255,255,48); }";

// The glass style's progress colour: the accent as it was when first needed.
QColor glassProgressColour() {
    static const QColor colour = [] {
        QColor c = AppColors::primary;
        c.setAlphaF(0.8f);
        return c;
    }();
    return colour;
}

// A filled accent circle with the play or pause sign in the accent's
// contrasting colour.
QIcon accentCircleIcon(const QString& glyph, const QColor& accent, int size) {
    // The picture is painted at twice its logical size to stay sharp on dense screens: size 30
    // gives a 60 by 60 pixmap, while the painter below still works in 0 to 30.
    const qreal dpr = 2.0;
    QPixmap pm(QSize(size, size) * dpr);
    pm.setDevicePixelRatio(dpr);
    // A new pixmap holds undefined pixels, so without this fill the corners outside the circle
    // could show garbage.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(accent);
    p.drawEllipse(QRectF(0, 0, size, size));
    // The sign takes three fifths of the circle and is centred: size 30 gives a sign of 18 with a
    // margin of 6 on each side.
    const int g = size * 3 / 5;
    p.drawPixmap((size - g) / 2, (size - g) / 2, AppIcons::pixmap(glyph, AppColors::textColor, g, dpr));
    p.end();
    return QIcon(pm);
}
}  // namespace

// Builds every child once, for both skins; later changes only show, hide, restyle and move them.
// The connections come after the widgets they touch, and the closing rebuild fills everything from
// the current playback state.
MiniPlayerWindow::MiniPlayerWindow(std::function<void(SongPtr)> onToggleFavorite, QWidget* parent)
    : QWidget(parent), m_onToggleFavorite(std::move(onToggleFavorite)) {
    setObjectName(QStringLiteral("miniPlayerWindow"));
    // Promises Qt that paintEvent covers every pixel, so the background is not erased first.
    // paintEvent must therefore go on filling its whole rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The sizes here, 82 for the box and 42 for the strip, are repeated as plain numbers in
    // layoutParts when it works out where the texts begin. Change them together.
    m_cover = new SongArtwork(nullptr, 82, 82, 8, this);
    auto* shadow = new QGraphicsDropShadowEffect(m_cover);
    shadow->setColor(QColor(0, 0, 0, 102));
    shadow->setOffset(2, 2);
    shadow->setBlurRadius(6);
    m_cover->setGraphicsEffect(shadow);
    m_taskCover = new SongArtwork(nullptr, 42, 42, 9, this);
    // Both covers show the plain dark square with a small note while they
    // load and when there is no picture.
    for (QWidget* cover : {m_cover, m_taskCover})
        static_cast<SongArtwork*>(cover)->setPlaceholderLook(20, QColor(255, 255, 255, 97));
    m_empty = plain_text::label(new QLabel(this));
    m_empty->setObjectName(QStringLiteral("miniEmpty"));
    m_empty->setStyleSheet(QStringLiteral("color: rgba(255,255,255,180); background: transparent;"));
    m_empty->setFont(AppFonts::font(12, 600));
    m_title = plain_text::label(new QLabel(this));
    m_title->setFont(AppFonts::font(13, 800));
    m_title->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    m_artist = plain_text::label(new QLabel(this));
    m_artist->setFont(AppFonts::font(11, 500));
    m_artist->setStyleSheet(QStringLiteral("color: rgba(255,255,255,170); background: transparent;"));
    struct Def {
        const char* name;
        const char* label;
        // True when the label also serves as the tooltip.
        bool tip;
    };
    // Only the window buttons carry a tooltip.
    for (const Def& d : {Def{"queue", "Cola", false}, Def{"lyrics", "Letra", false}, Def{"previous", "Anterior", false},
                         Def{"playPause", "Reproducir o pausar", false}, Def{"next", "Siguiente", false},
                         Def{"favorite", "Me gusta", false}, Def{"volume", "Volumen", false},
                         Def{"expand", "Volver al reproductor completo", true}, Def{"style", "Cambiar skin mini", true},
                         Def{"close", "Cerrar Vexa Rodiz", true}}) {
        const QString label = QString::fromUtf8(d.label);
        // These names are the keys for button(), and rebuild and layoutParts list them again by
        // hand. A new or renamed button has to be changed in all of those places.
        m_buttons.insert(QString::fromLatin1(d.name),
                         miniButton(this, QString::fromLatin1(d.name), label, d.tip ? label : QString()));
    }
    // A checkable button flips its own state on a click; the rebuild in the click handler then
    // puts it back to what the favourites list says.
    button("favorite")->setCheckable(true);
    PlaybackController& c = PlaybackController::instance();
    connect(button("previous"), &QToolButton::clicked, this, [] { detach(PlaybackController::instance().previous()); });
    connect(button("playPause"), &QToolButton::clicked, this, [] { detach(PlaybackController::instance().togglePlayPause()); });
    connect(button("next"), &QToolButton::clicked, this, [] { detach(PlaybackController::instance().next()); });
    connect(button("favorite"), &QToolButton::clicked, this, [this] {
        if (m_onToggleFavorite) m_onToggleFavorite(PlaybackController::instance().currentSongNotifier.value());
        // The heart shows the list, not the click.
        rebuild();
    });
    // Only the flag changes here. rebuild shows or hides the slider, and layoutParts then makes
    // room for it.
    connect(button("volume"), &QToolButton::clicked, this, [this] {
        m_showVolumeSlider = !m_showVolumeSlider;
        rebuild();
    });
    connect(button("queue"), &QToolButton::clicked, this, [this] { detach(_togglePanel(0)); });
    connect(button("lyrics"), &QToolButton::clicked, this, [this] { detach(_togglePanel(1)); });
    connect(button("style"), &QToolButton::clicked, this, [this] { detach(_switchSkin()); });
    connect(button("expand"), &QToolButton::clicked, this, [this] { detach(_restoreWindow()); });
    connect(button("close"), &QToolButton::clicked, this, [this] { detach(_closeApplication()); });
    m_slider = new VolumeSlider(Qt::Horizontal, this);
    m_slider->setObjectName(QStringLiteral("miniVolume"));
    // The slider counts in whole percent while the volume runs from 0 to 1, hence the division by
    // 100 here and the multiplication in rebuild.
    m_slider->setRange(0, 100);
    connect(m_slider, &QSlider::valueChanged, this, [this](int v) {
        // Values are applied live while the handle is held. The release below applies the final
        // one once more.
        if (m_slider->isSliderDown()) _applyVolume(v / 100.0);
    });
    connect(m_slider, &QSlider::sliderReleased, this, [this] { _applyVolume(m_slider->value() / 100.0); });

    // The panel: "Cola" and "Letra" tabs with a fold button.
    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("miniPanel"));
    m_tabQueue = miniButton(m_panel, QStringLiteral("tabQueue"), QStringLiteral("Cola"), QStringLiteral("Cola"));
    m_tabLyrics = miniButton(m_panel, QStringLiteral("tabLyrics"), QStringLiteral("Letra"), QStringLiteral("Letra"));
    for (QToolButton* t : {m_tabQueue, m_tabLyrics}) {
        t->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        t->setText(t->toolTip());
        t->setFont(AppFonts::font(11, 700));
        t->setCheckable(true);
    }
    m_fold = miniButton(m_panel, QStringLiteral("fold"), QStringLiteral("Plegar"), QStringLiteral("Plegar"));
    m_fold->setIcon(AppIcons::icon(QStringLiteral("chevron-down"), Qt::white, 18));
    // A tab click changes only which page is shown. The panel is already open then, so the window
    // keeps its size.
    connect(m_tabQueue, &QToolButton::clicked, this, [this] {
        m_panelTab = 0;
        rebuild();
    });
    connect(m_tabLyrics, &QToolButton::clicked, this, [this] {
        m_panelTab = 1;
        rebuild();
    });
    connect(m_fold, &QToolButton::clicked, this, [this] { detach(_closePanel()); });
    m_queueModel = new QueueListModel(this);
    m_queue = new QListView(m_panel);
    m_queue->setObjectName(QStringLiteral("miniQueue"));
    m_queue->setModel(m_queueModel);
    m_queue->setItemDelegate(new QueueRowDelegate(m_queue, QueueRowDelegate::Look::Compact, UiLook::accent(this)));
    m_queue->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_queue->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_queue->setSelectionMode(QAbstractItemView::NoSelection);
    m_queue->setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
    // The clicked row is passed along with the model's whole list, so playback knows both the song
    // and its place in the queue. A row without a song does nothing.
    connect(m_queue, &QListView::clicked, this, [this](const QModelIndex& i) {
        const SongPtr s = m_queueModel->songAt(i);
        if (s) detach(PlaybackController::instance().playSong(s, i.row(), m_queueModel->songs()));
    });
    // The one lyrics reader and state: every stored form, refetched when the
    // song changes.
    m_lyrics = new LyricsPanelState(LyricsPanelHooks::defaults(), this);
    m_lyricsView = new SyncedLyricsView(m_lyrics, m_panel);
    // The small panel takes the line sizes of a narrow phone screen.
    m_lyricsView->setScreenSize(QSize(340, 700));
    m_panel->hide();

    // Each of these changes what the controls show, so each leads to a full rebuild. Qt runs slots
    // in the order of connection, so on a song change the rebuild comes before the lyrics handler
    // connected further down.
    for (NotifierBase* n : std::initializer_list<NotifierBase*>{&c.currentSongNotifier, &c.isPlayingNotifier, &c.queueNotifier})
        connect(n, &NotifierBase::changed, this, &MiniPlayerWindow::rebuild);
    connect(&FavoritesNotifier::notifier(), &NotifierBase::changed, this, &MiniPlayerWindow::rebuild);
    connect(&WindowLayoutModeController::displayMode(), &NotifierBase::changed, this, &MiniPlayerWindow::rebuild);
    // The progress lines follow the position without a rebuild.
    connect(&c.positionNotifier, &NotifierBase::changed, this, qOverload<>(&QWidget::update));
    connect(&c.durationNotifier, &NotifierBase::changed, this, qOverload<>(&QWidget::update));
    // The lyrics follow a new song only while their tab is open, so no lyrics work is done for a
    // hidden page. _togglePanel catches up when the tab is opened from its button.
    connect(&c.currentSongNotifier, &NotifierBase::changed, this, [this] {
        if (m_panelOpen && m_panelTab == 1) m_lyrics->followCurrentSong();
    });
    connect(&c.positionNotifier, &NotifierBase::changed, this, [this] {
        if (m_panelOpen && m_panelTab == 1) m_lyricsView->refreshPosition();
    });
    // Start of the mode: window, volume, stored style (the window steps once
    // the route has placed this player in the window).
    m_volume = c.volume();
    // _applyVolume stores the value before it sends it on, so the echo of the player's own change
    // falls within 0.001 and causes no second rebuild. A volume changed elsewhere, say from 0.50
    // to 0.60, passes the test and moves the slider.
    connect(&c.volumeNotifier, &NotifierBase::changed, this, [this] {
        const double v = PlaybackController::instance().volume();
        if (std::abs(v - m_volume) > 0.001) {
            m_volume = v;
            rebuild();
        }
    });
    // Single shot and restarted by each volume change, so a drag through many values writes the
    // preference once, kVolumeSaveMs after the last one.
    m_volumeSave.setSingleShot(true);
    m_volumeSave.setInterval(kVolumeSaveMs);
    connect(&m_volumeSave, &QTimer::timeout, this, &MiniPlayerWindow::_saveVolume);
    // Waits for the next turn of the event loop. With this as context the call is dropped if the
    // widget is destroyed first.
    QTimer::singleShot(0, this, [this] {
        detach(_initWindow());
        detach(_loadSkin());
    });
    rebuild();
}

// An active timer means a volume has not been written yet.
MiniPlayerWindow::~MiniPlayerWindow() {
    // A volume chosen just before leaving the mode is still kept.
    if (m_volumeSave.isActive()) {
        m_volumeSave.stop();
        _saveVolume();
    }
}

// Gives null for a name that is not in the map. Callers use the result unchecked, so the name must
// be one of those listed in the constructor.
QToolButton* MiniPlayerWindow::button(const QString& name) const { return m_buttons.value(name); }

// Looked up anew at every use. Callers treat null as having no native window to manage: the
// player's own state still changes and only the window steps are skipped.
std::shared_ptr<DesktopWindowManager> MiniPlayerWindow::windows() const {
    return ServiceRegistry::of(this).get<DesktopWindowManager>();
}

// Takes the navigator above the given widget, or the root one when there is none. Without a widget
// or a navigator nothing is pushed.
QCoro::Task<void> MiniPlayerWindow::open(QPointer<QWidget> context, std::function<void(SongPtr)> onToggleFavorite) {
    PreferencesStore::instance().setBool(QString::fromLatin1(kActiveKey), true);
    if (!context) co_return;
    AppNavigator* nav = AppNavigator::of(context);
    if (!nav) nav = rootNavigatorKey();
    if (!nav) co_return;
    RouteOptions options;
    options.name = QStringLiteral("/mini-player");
    options.popOnBack = false;
    // The small window is the player alone: no title bar over it.
    options.coversTopInset = true;
    // The callback is moved into the new window, so it must not be used here afterwards.
    co_await nav->pushForResult(new MiniPlayerWindow(std::move(onToggleFavorite)), RouteKind::Page, options);
}

// Fits the window to a skin and locks it there. The order matters: the limits of the former skin
// are loosened first, since its minimum could otherwise stop the window from shrinking, and the
// new size is fixed only once it has been set. The window is aligned last because its position
// depends on its final size.
QCoro::Task<void> MiniPlayerWindow::_applySkinWindowShape(MiniSkin skin) {
    auto w = windows();
    if (!w) co_return;
    const QSize size = baseSize(skin);
    if (w->isMaximized()) w->unmaximize();
    w->setResizable(true);
    w->setMinimumSize(QSize(220, 48));
    w->setMaximumSize(QSize(10000, 10000));
    w->setAlwaysOnTop(true);
    w->setSize(size, false);
    // The skin's size becomes the lower limit only. The upper one stays wide so that _togglePanel
    // can still add the panel's height.
    w->setMinimumSize(size);
    w->setResizable(false);
    w->align(skin == MiniSkin::taskbar ? WindowAlignment::BottomCenter : WindowAlignment::BottomRight);
    co_return;
}

QCoro::Task<void> MiniPlayerWindow::_initWindow() {
    // The widget may be destroyed while the coroutine is suspended; the guarded pointer is what
    // can be tested after the await.
    QPointer<MiniPlayerWindow> self(this);
    if (auto w = windows()) {
        w->setFrameless();
        w->setAlwaysOnTop(true);
        w->setSkipTaskbar(true);
        w->setResizable(false);
        co_await _applySkinWindowShape(m_skin);
        if (!self) co_return;
        // Shown after the shape is set, so the window does not first appear at its former size.
        w->show();
    }
}

// Reads the stored skin and replaces the default that _initWindow has just applied. The children
// are rebuilt for the new skin before the window takes its size, and the resize then lays them out
// again at the new width.
QCoro::Task<void> MiniPlayerWindow::_loadSkin() {
    const MiniSkin skin = player_skins::parseMiniSkin(PreferencesStore::instance().getString(QString::fromLatin1(kSkinKey)));
    m_skin = skin;
    rebuild();
    co_await _applySkinWindowShape(skin);
}

// Goes to the next skin and stores it by name, so _loadSkin finds it the next time.
QCoro::Task<void> MiniPlayerWindow::_switchSkin() {
    const MiniSkin next = player_skins::nextMiniSkin(m_skin);
    m_skin = next;
    PreferencesStore::instance().setString(QString::fromLatin1(kSkinKey), player_skins::memberName(next));
    rebuild();
    co_await _applySkinWindowShape(next);
}

// Undoes the small-window settings and then removes this player's own route. Removal comes last
// because it may end this object's life, so nothing after it may touch a member.
QCoro::Task<void> MiniPlayerWindow::_restoreWindow() {
    QPointer<MiniPlayerWindow> self(this);
    PreferencesStore::instance().setBool(QString::fromLatin1(kActiveKey), false);
    if (auto w = windows()) {
        w->setAlwaysOnTop(false);
        w->setSkipTaskbar(false);
        w->setResizable(true);
        // The limits of the small window must go before the new size is set, for the same reason
        // as in _applySkinWindowShape.
        w->setMinimumSize(QSize(720, 520));
        w->setMaximumSize(QSize(10000, 10000));
        if (w->isMaximized()) w->unmaximize();
        w->setSize(QSize(1100, 750), false);
        w->align(WindowAlignment::Center);
    }
    if (!self) co_return;
    // routeOf is tested first because the player can also live in a widget tree without a route of
    // its own; then there is nothing to remove.
    if (AppNavigator* nav = AppNavigator::of(this); nav && nav->routeOf(this)) nav->removeRoute(nav->routeOf(this));
}

QCoro::Task<void> MiniPlayerWindow::_closeApplication() {
    if (auto w = windows()) w->close();
    co_return;
}

// Pressing the button of the tab on screen closes the panel, while pressing the other one switches
// pages. With the queue open, for example, tab 0 closes it and tab 1 shows the lyrics at the same
// window size.
QCoro::Task<void> MiniPlayerWindow::_togglePanel(int tab) {
    if (m_panelOpen && m_panelTab == tab) {
        co_await _closePanel();
        co_return;
    }
    m_panelTab = tab;
    // Has to be read before the flag is set below, or the window would never grow.
    const bool wasClosed = !m_panelOpen;
    m_panelOpen = true;
    if (tab == 1) m_lyrics->followCurrentSong();
    rebuild();
    if (wasClosed)
        if (auto w = windows()) {
            const QSize base = baseSize(m_skin);
            w->setSize(QSize(base.width(), base.height() + kPanelHeight), true);
            // Aligned again after growing, because the window is anchored at the bottom: the added
            // height must push its top edge up rather than its lower edge off the screen.
            w->align(m_skin == MiniSkin::taskbar ? WindowAlignment::BottomCenter : WindowAlignment::BottomRight);
        }
}

// The flag is cleared before rebuild so that the panel is hidden and its button loses the accent,
// and only then does the window shrink. A second call while closed does nothing.
QCoro::Task<void> MiniPlayerWindow::_closePanel() {
    if (!m_panelOpen) co_return;
    m_panelOpen = false;
    rebuild();
    if (auto w = windows()) {
        w->setSize(baseSize(m_skin), false);
        w->align(m_skin == MiniSkin::taskbar ? WindowAlignment::BottomCenter : WindowAlignment::BottomRight);
    }
}

// Takes a volume from 0 to 1 and clamps anything outside. The member is set first because both
// rebuild and the volume listener compare with it or show it.
void MiniPlayerWindow::_applyVolume(double value) {
    m_volume = std::clamp(value, 0.0, 1.0);
    rebuild();
    detach(PlaybackController::instance().setVolume(m_volume));
    m_volumePending = true;
    // Starting a running timer begins its wait again, which puts the save off until the changes
    // stop.
    m_volumeSave.start();
}

// Does nothing unless _applyVolume has left a value waiting, so a volume changed elsewhere is not
// written from here.
void MiniPlayerWindow::_saveVolume() {
    if (!m_volumePending) return;
    m_volumePending = false;
    PreferencesStore::instance().setDouble(QString::fromLatin1(kVolumeKey), m_volume);
}

// Compares ids and not pointers, since the same song may be held in separate objects. No song
// counts as not favourite, and empty list entries are skipped.
bool MiniPlayerWindow::isFavourite(const SongPtr& song) {
    if (!song) return false;
    for (const SongPtr& f : FavoritesNotifier::notifier().value())
        if (f && f->id == song->id) return true;
    return false;
}

// The played share from 0 to 1: 90000 ms of 180000 gives 0.5. An unknown duration gives 0 instead
// of a division by zero, and a position past the end stays at 1.
double MiniPlayerWindow::progress() const {
    const PlaybackController& c = PlaybackController::instance();
    const qint64 duration = c.durationNotifier.value();
    if (duration < 1) return 0.0;
    return std::clamp(double(c.positionNotifier.value()) / double(duration), 0.0, 1.0);
}

// Sets the picture behind the controls. rebuild calls this every time, so the first test is what
// keeps the same cover from being loaded over and over.
void MiniPlayerWindow::loadBackground(const QString& source) {
    if (source == m_bgSource) return;
    m_bgSource = source;
    m_bgImage = QImage();
    // Raised for every new source, including empty and local ones, so that a download still
    // running for the former song can no longer deliver its picture.
    const int generation = ++m_bgGeneration;
    if (source.isEmpty()) return;
    // Anything that does not begin with http, which also covers https, is taken as a local path
    // and read at once on this thread.
    if (!source.startsWith(QLatin1String("http"))) {
        m_bgImage = QImageReader(source).read();
        return;
    }
    auto settings = ServiceRegistry::of(this).get<SettingsNotifier>();
    ArtworkCacheProfile* profile =
        &ArtworkCacheManager::fromPreference(settings ? settings->cacheAggressiveness : CacheAggressiveness::balanced);
    QPointer<MiniPlayerWindow> self(this);
    // The values are passed as parameters and not captured: the lambda object is gone at the end
    // of this statement, while parameters live in the coroutine's own frame until it ends.
    detach([](QPointer<MiniPlayerWindow> self, ArtworkCacheProfile* profile, QString source,
              int generation) -> QCoro::Task<void> {
        QImage image = co_await profile->loadImage(source);
        // If song A is still loading when song B starts, A carries generation 1 and the member
        // says 2, so A's picture is dropped.
        if (!self || self->m_bgGeneration != generation) co_return;
        // Limits the memory and the cost of the grey and blur passes. The height follows in
        // proportion, so 3000 by 3000 becomes 1200 by 1200.
        if (image.width() > 1200) image = image.scaledToWidth(1200, Qt::SmoothTransformation);
        self->m_bgImage = image;
        self->update();
    }(self, profile, source, generation));
}

// Brings every child in line with the playback state and the members, whatever changed. It only
// reads that state, so it may be called at any time and more than once; a change made here that
// fed back into a notifier would call it again. rebuilt is emitted when everything is in place.
void MiniPlayerWindow::rebuild() {
    PlaybackController& c = PlaybackController::instance();
    const SongPtr song = c.currentSongNotifier.value();
    const QColor accent = UiLook::accent(this);
    const bool taskbar = m_skin == MiniSkin::taskbar;
    const bool favourite = isFavourite(song);
    // Both covers receive the song, even though one is hidden, so a skin change has the right
    // picture ready.
    static_cast<SongArtwork*>(m_cover)->setSong(song);
    static_cast<SongArtwork*>(m_taskCover)->setSong(song);
    m_cover->setVisible(song && !taskbar);
    m_taskCover->setVisible(song && taskbar);
    m_title->setVisible(bool(song));
    m_artist->setVisible(bool(song));
    m_empty->setVisible(!song);
    m_empty->setText(taskbar ? QStringLiteral("No hay canción reproduciéndose") : QStringLiteral("No hay canción"));
    m_empty->setAlignment(taskbar ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
    setElidedText(m_title, song ? song->title : QString());
    if (song) {
        // A song without artist shows none (not the list's stand-in text).
        const bool noArtist = song->artist.value_or(QString()).isEmpty() && song->artist_es.value_or(QStringList()).isEmpty();
        const QString artist = noArtist ? QString() : songArtistsText(*song);
        const QString album = song->album.value_or(QString());
        // The strip has room for a single name and falls back on the album when there is no
        // artist; the box shows both.
        setElidedText(m_artist, taskbar ? (!artist.isEmpty() ? artist : album) : album + QStringLiteral(" | ") + artist);
    } else {
        setElidedText(m_artist, QString());
    }
    // An offline cover wins over the online one. With neither, the empty source clears the
    // background.
    loadBackground(!song ? QString()
                   : song->thumbOffline && !song->thumbOffline->isEmpty() ? *song->thumbOffline
                                                                          : song->thumb.value_or(QString()));

    const QColor dim(255, 255, 255, taskbar ? 179 : 138);  // white at 70 % / 54 %
    const QColor volumeColour(255, 255, 255, 179);
    auto icon = [](QToolButton* b, const QIcon& i, int size) {
        b->setIcon(i);
        b->setIconSize(QSize(size, size));
    };
    const int is = taskbar ? 17 : 22;
    const QString playGlyph = c.isPlayingNotifier.value() ? QStringLiteral("pause") : QStringLiteral("play");
    icon(button("previous"), AppIcons::icon(QStringLiteral("skip-previous"), taskbar ? dim : QColor(Qt::white), is), is);
    icon(button("next"), AppIcons::icon(QStringLiteral("skip-next"), taskbar ? dim : QColor(Qt::white), is), is);
    if (taskbar) {
        icon(button("playPause"), AppIcons::icon(playGlyph, AppColors::textColor, 24), 24);
        button("playPause")->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 11px; background: %1; }")
                                               .arg(accent.name()));
        // The glow is created once and reused on later rebuilds. Leaving the strip deletes it,
        // since Qt destroys an effect that is replaced, and the cast then gives null and a new one
        // is made.
        auto* glow = qobject_cast<QGraphicsDropShadowEffect*>(button("playPause")->graphicsEffect());
        if (!glow) {
            glow = new QGraphicsDropShadowEffect(button("playPause"));
            button("playPause")->setGraphicsEffect(glow);
        }
        QColor g = accent;
        g.setAlphaF(0.35f);
        glow->setColor(g);
        glow->setOffset(0, 0);
        glow->setBlurRadius(12);
    } else {
        icon(button("playPause"), accentCircleIcon(playGlyph, accent, 30), 30);
        button("playPause")->setStyleSheet(QString::fromLatin1(kIconButtonStyle));
        button("playPause")->setGraphicsEffect(nullptr);
    }
    icon(button("favorite"),
         AppIcons::icon(favourite ? QStringLiteral("heart") : QStringLiteral("heart-outline"), favourite ? kFavouriteRed : dim, is),
         is);
    // Sets the state from the list again, because the click itself has already flipped it.
    button("favorite")->setChecked(favourite);
    icon(button("volume"),
         AppIcons::icon(m_volume > 0.01 ? QStringLiteral("volume-high") : QStringLiteral("volume-off"), volumeColour, is), is);
    const QColor soft(255, 255, 255, 138);
    icon(button("queue"), AppIcons::icon(QStringLiteral("playlist-play"), m_panelOpen && m_panelTab == 0 ? accent : soft, is), is);
    icon(button("lyrics"), AppIcons::icon(QStringLiteral("text-box-outline"), m_panelOpen && m_panelTab == 1 ? accent : soft, is),
         is);
    // The style button shows the style that is on screen.
    const int ws = taskbar ? 17 : 16;
    icon(button("style"), AppIcons::icon(taskbar ? QStringLiteral("view-dashboard") : QStringLiteral("blur"), dim, ws), ws);
    icon(button("expand"), AppIcons::icon(QStringLiteral("arrow-expand-all"), dim, ws), ws);
    icon(button("close"), AppIcons::icon(QStringLiteral("close"), kFavouriteRed, ws), ws);
    // Play/pause is left out: its style depends on the accent and the skin and was set above, so
    // listing it here would overwrite it.
    for (const char* name : {"previous", "next", "favorite", "volume", "queue", "lyrics", "style", "expand", "close"})
        button(QString::fromLatin1(name))->setStyleSheet(QString::fromLatin1(taskbar ? kTaskbarIconStyle : kIconButtonStyle));
    // Which controls exist: the taskbar strip has no panel buttons; without
    // a song the glass box offers only close, the strip expand, style, close.
    for (auto it = m_buttons.cbegin(); it != m_buttons.cend(); ++it) {
        const QString& n = it.key();
        bool shown = bool(song);
        if (taskbar && (n == QLatin1String("queue") || n == QLatin1String("lyrics"))) shown = false;
        if (n == QLatin1String("close")) shown = true;
        if (taskbar && (n == QLatin1String("expand") || n == QLatin1String("style"))) shown = true;
        it.value()->setVisible(shown);
    }
    m_slider->setVisible(m_showVolumeSlider && song);
    {
        // Moving the slider from code must not look like the user doing it. Without the blocker, a
        // volume changed elsewhere during a drag would be sent straight back through _applyVolume.
        const QSignalBlocker block(m_slider);
        m_slider->setValue(qRound(m_volume * 100));
    }
    m_tabQueue->setIcon(AppIcons::icon(QStringLiteral("playlist-play"), m_panelTab == 0 ? accent : soft, 16));
    m_tabLyrics->setIcon(AppIcons::icon(QStringLiteral("text-box-outline"), m_panelTab == 1 ? accent : soft, 16));
    m_tabQueue->setChecked(m_panelTab == 0);
    m_tabLyrics->setChecked(m_panelTab == 1);
    m_panel->setVisible(m_panelOpen);
    // Both pages fill the same area of the panel, so exactly one of them may be visible.
    m_queue->setVisible(m_panelTab == 0);
    m_lyricsView->setVisible(m_panelTab == 1);
    m_queueModel->setSongs(c.queueNotifier.value());
    m_queueModel->setCurrentSongId(song ? song->id : QString());
    // Comes after all texts and visibility are set: the layout reserves room for the slider only
    // when it is visible, and cuts the texts to their new width.
    layoutParts();
    update();
    Q_EMIT rebuilt();
}

void MiniPlayerWindow::resizeEvent(QResizeEvent*) { layoutParts(); }

// Places the children by hand for the current skin. The upper part always has the skin's base
// height, and the panel takes what lies below it. Only the width is read from the widget, so the
// layout follows a resize.
void MiniPlayerWindow::layoutParts() {
    const QSize base = baseSize(m_skin);
    const int w = width();
    const bool hasSong = bool(PlaybackController::instance().currentSongNotifier.value());
    auto place = [](QToolButton* b, int x, int y, int s) { b->setGeometry(x, y, s, s); };
    if (m_skin == MiniSkin::taskbar) {
        const int h = base.height();
        m_progressRect = QRect(0, h - 3, w, 3);
        // Right to left: close, style, expand, the slider, then the
        // transport with favourite and volume, then the texts.
        int x = w - 10;
        // x is the left edge of what has been placed so far. In a strip 600 wide, close lands at
        // 560, style at 526 and expand at 492, which leaves x at 482 after the wider gap.
        for (const char* name : {"close", "style", "expand"}) {
            x -= 30;
            place(button(QString::fromLatin1(name)), x, (h - 30) / 2, 30);
            x -= 4;
        }
        x -= 6;
        if (!hasSong) {
            // Begins at 46 to clear the note that paintEvent draws from 14 to 36. The song
            // controls are hidden in this state, so they need no places.
            m_empty->setGeometry(46, 0, std::max(0, x - 46), h);
            return layoutPanel(this, base, w);
        }
        // The slider takes 78 and a gap of 4, so opening it shortens the texts by 82.
        if (m_slider->isVisible()) {
            x -= 78;
            m_slider->setGeometry(x, (h - 20) / 2, 78, 20);
            x -= 4;
        }
        for (const char* name : {"volume", "favorite", "next", "playPause", "previous"}) {
            const int s = QLatin1String(name) == QLatin1String("playPause") ? 36 : 30;
            x -= s;
            place(button(QString::fromLatin1(name)), x, (h - s) / 2, s);
            x -= 4;
        }
        m_taskCover->move(8, (h - 42) / 2);
        const int textX = 8 + 42 + 10;
        // In the 600 wide strip without the slider the five buttons bring x down to 306, so the
        // texts get 306 - 6 - 60 = 240. A strip too narrow for any text gives 0 and not a negative
        // width.
        const int textW = std::max(0, x - 6 - textX);
        m_title->setGeometry(textX, 9, textW, 20);
        m_artist->setGeometry(textX, 29, textW, 18);
        refitElidedText(m_title);
        refitElidedText(m_artist);
    } else {
        // Two rows centred in the box: the cover with the texts and the
        // window buttons, then the controls.
        const int rightX = w - 8 - 26;
        int y = 4;
        for (const char* name : {"expand", "style", "close"}) {
            place(button(QString::fromLatin1(name)), rightX, y, 26);
            y += 27;
        }
        if (!hasSong) {
            // m_progressRect is left as it was here; paintEvent draws no progress without a song.
            m_empty->setGeometry(0, 0, w, base.height());
            return layoutPanel(this, base, w);
        }
        m_cover->move(10, 2);
        const int textX = 10 + 82 + 10;
        const int textW = std::max(0, rightX - 6 - textX);
        m_title->setGeometry(textX, 10, textW, 20);
        m_artist->setGeometry(textX, 32, textW, 18);
        refitElidedText(m_title);
        refitElidedText(m_artist);
        m_progressRect = QRect(textX, 60, textW, 3);
        const int rowY = 86;
        std::vector<std::pair<QToolButton*, int>> row;
        for (const char* name : {"queue", "lyrics", "previous", "playPause", "next", "favorite", "volume"})
            row.emplace_back(button(QString::fromLatin1(name)), QLatin1String(name) == QLatin1String("playPause") ? 32 : 28);
        int total = 0;
        // Each button counts with a gap of 4, so the seven come to 228 and a box 400 wide starts
        // the row at 86. With the slider the total is 348 and the row starts at 26.
        for (const auto& [b, s] : row) total += s + 4;
        if (m_slider->isVisible()) total += 120;
        int bx = (w - total) / 2;
        for (const auto& [b, s] : row) {
            // Centres the smaller buttons on the play button's height: those of 28 start 2 lower
            // than the one of 32.
            place(b, bx, rowY + (32 - s) / 2, s);
            bx += s + 4;
        }
        m_slider->setGeometry(bx, rowY + 6, 120, 20);
    }
    layoutPanel(this, base, w);
}

// Places the panel right below the skin's part, at the height _togglePanel adds to the window. It
// is laid out while hidden too, so opening it needs no extra step.
void MiniPlayerWindow::layoutPanel(MiniPlayerWindow* self, QSize base, int w) {
    self->m_slider->raise();
    self->m_panel->setGeometry(0, base.height(), w, kPanelHeight);
    self->m_tabQueue->setGeometry(8, 2, 80, 26);
    self->m_tabLyrics->setGeometry(92, 2, 80, 26);
    self->m_fold->setGeometry(w - 36, 2, 28, 26);
    // The 34 is the 30 taken by the tab row plus a margin of 4 at the bottom. The lyrics view gets
    // the same rectangle, as only one of them shows at a time.
    self->m_queue->setGeometry(4, 30, w - 8, kPanelHeight - 34);
    self->m_lyricsView->setGeometry(4, 30, w - 8, kPanelHeight - 34);
}

// Paints from back to front: the base colour, the cover, a dark layer that keeps the texts
// readable, the progress line and last the panel's ground. The child widgets draw themselves on
// top.
void MiniPlayerWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QColor accent = UiLook::accent(this);
    // Covers the whole widget, including the corners left free by the rounded shapes, as the
    // opaque attribute demands.
    p.fillRect(rect(), QColor(0xFF07090E));
    const QSize base = baseSize(m_skin);
    const QRectF top(0, 0, width(), base.height());
    const bool economy = WindowLayoutModeController::currentMode() == AppDisplayMode::economy;
    const bool hasSong = bool(PlaybackController::instance().currentSongNotifier.value());
    const bool blur = backdropBlurred();
    // Fills the upper part with the cover and lets it overflow, so callers must set a clip first.
    // The economy mode leaves before the grey or blurred picture is computed.
    auto drawCover = [&](bool grey) {
        if (economy || m_bgImage.isNull()) return;
        const QImage& image = shownBackground(grey, blur);
        // Scaled until both sides are covered, then centred. A square cover in an area of 400 by
        // 120 is drawn at 400 by 400 from y = -140, and the clip keeps its middle band.
        const QSizeF covered = QSizeF(image.size()).scaled(top.size(), Qt::KeepAspectRatioByExpanding);
        p.drawImage(QRectF(top.center() - QPointF(covered.width() / 2, covered.height() / 2), covered), image);
    };
    const double value = progress();
    auto drawProgress = [&](const QRectF& r, const QColor& track, const QColor& fill) {
        if (!hasSong || r.isEmpty()) return;
        p.fillRect(r, track);
        if (value > 0) p.fillRect(QRectF(r.left(), r.top(), r.width() * value, r.height()), fill);
    };
    if (m_skin == MiniSkin::taskbar) {
        QPainterPath strip;
        strip.addRoundedRect(top, 14, 14);
        p.save();
        p.setClipPath(strip);
        drawCover(false);
        p.fillPath(strip, QColor(0x0E, 0x0F, 0x12, 222));  // near-black at 87 %
        // Drawn inside the clip, so the line along the bottom edge follows the strip's rounded
        // corners.
        drawProgress(m_progressRect, QColor(255, 255, 255, 26), accent);
        p.restore();
        p.setPen(QPen(QColor(255, 255, 255, 26), 1));
        p.drawPath(strip.translated(0, 0));
        if (!hasSong)
            p.drawPixmap(14, int(top.center().y()) - 11,
                         AppIcons::pixmap(QStringLiteral("music-note"), QColor(255, 255, 255, 179), 22, devicePixelRatioF()));
    } else {
        QPainterPath box;
        box.addRoundedRect(top, 16, 16);
        p.save();
        p.setClipPath(box);
        // The grey version keeps the cover's own colours from competing with the accent and the
        // white controls.
        drawCover(true);
        QLinearGradient g(top.topLeft(), top.topRight());
        g.setColorAt(0, QColor(0, 0, 0, 0xC0));
        g.setColorAt(1, QColor(0, 0, 0, 0x80));
        p.fillRect(top, g);
        p.fillRect(QRectF(0, top.bottom() - 1, width(), 1), QColor(255, 255, 255, 0x33));
        if (blur) p.fillPath(box, QColor(255, 255, 255, 11));  // white at 4.5 %
        p.restore();
        if (blur) {
            p.setPen(QPen(QColor(255, 255, 255, 31), 1));  // white at 12 %
            p.setBrush(Qt::NoBrush);
            QPainterPath edge;
            // Moved in by half a pixel so that a pen 1 wide falls on whole pixels and is not cut
            // off at the widget's edge.
            edge.addRoundedRect(top.adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
            p.drawPath(edge);
        }
        QPainterPath line;
        line.addRoundedRect(QRectF(m_progressRect), 1.5, 1.5);
        if (hasSong && !m_progressRect.isEmpty()) {
            p.fillPath(line, QColor(255, 255, 255, 31));
            if (value > 0) {
                p.save();
                // The full rounded line is filled again through a narrower clip, not redrawn
                // shorter. Its left end stays round, and a tiny share does not squash the shape.
                p.setClipRect(QRectF(m_progressRect.left(), m_progressRect.top(), m_progressRect.width() * value, 3));
                p.fillPath(line, glassProgressColour());
                p.restore();
            }
        }
    }
    if (m_panelOpen) {
        const QRectF panel(0, base.height(), width(), kPanelHeight);
        p.fillRect(panel, QColor(0xFF0A0C12));
        p.fillRect(QRectF(0, base.height(), width(), 1), QColor(255, 255, 255, 30));
    }
}

bool MiniPlayerWindow::backdropBlurred() const {
    // The strip blurs what lies under it outside the economy mode; the glass
    // box when the glass setting is on.
    if (m_skin == MiniSkin::taskbar) return WindowLayoutModeController::currentMode() != AppDisplayMode::economy;
    return UiLook::enabled(this);
}

// Returns the cover as the skin wants it, worked out once and kept, since every position change
// repaints. The reference points into the cache and holds only until the next call with other
// arguments or another picture.
const QImage& MiniPlayerWindow::shownBackground(bool grey, bool blur) {
    // cacheKey changes with the picture's content, so a newly loaded cover renews the entry
    // without an explicit reset.
    if (m_bgShown.image == m_bgImage.cacheKey() && m_bgShown.grey == grey && m_bgShown.blur == blur)
        return m_bgShown.picture;
    QImage image = m_bgImage;
    if (grey) {
        // A format of 32 bits per pixel is needed to read each line as QRgb below. Writing through
        // scanLine detaches the copy, so m_bgImage keeps its colours for the other skin.
        image = image.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const QRgb c = line[x];
                // An even mix of the channels, slightly darkened: (200, 100, 50) gives 0.33 * 350,
                // cut to 115, and pure white gives 252. Alpha is kept.
                const int v = std::min(255, int(0.33 * (qRed(c) + qGreen(c) + qBlue(c))));
                line[x] = qRgba(v, v, v, qAlpha(c));
            }
        }
    }
    if (blur && !image.isNull()) {
        // The blur's strength is in window pixels: blur the picture at the
        // scale it is drawn.
        const QSize drawn = image.size().scaled(QSize(width(), baseSize(m_skin).height()), Qt::KeepAspectRatioByExpanding);
        // A picture 1200 wide that is drawn 400 wide has a scale of 3, so the radius becomes 54 in
        // its own pixels and looks like 18 on screen.
        const double scale = drawn.width() > 0 ? double(image.width()) / drawn.width() : 1.0;
        image = GlassBackdrop::blurred(image, 18.0 * scale);
    }
    m_bgShown = {m_bgImage.cacheKey(), grey, blur, image};
    return m_bgShown.picture;
}

// Qt calls this at every show, and the flag makes sure the listener is added only once.
void MiniPlayerWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The glass setting is read with its changes once the window sits under
    // the app's root (its services are there).
    if (!m_followsLook) {
        m_followsLook = true;
        UiLook::follow(this, [this] { update(); });
    }
}

// Remembers where a left press began. Nothing moves yet, so a plain click on the player has no
// effect.
void MiniPlayerWindow::mousePressEvent(QMouseEvent* event) {
    m_pressed = event->button() == Qt::LeftButton;
    m_pressAt = event->position().toPoint();
}

void MiniPlayerWindow::mouseMoveEvent(QMouseEvent* event) {
    // A drag anywhere on the player moves the frameless window.
    if (!m_pressed || (event->position().toPoint() - m_pressAt).manhattanLength() < 4) return;
    // Cleared so that one press starts a single drag, since further moves arrive before the window
    // system takes over. The threshold adds both directions: 2 across and 1 down is still a click,
    // 2 and 2 starts the drag.
    m_pressed = false;
    if (auto w = windows()) w->startDragging();
}
