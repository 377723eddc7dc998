/*
 * Picks the shell that fills the window from the display mode and the window width, and holds the
 * state that outlives a shell: the selected place, the open full player and the widened rail.
 * PhoneShellView, bare or inside PhoneFrameHost, builds its navigation, page and player from that
 * state; its taps go to the manager, which changes the state and refreshes the view. Inside the
 * view, replaced widgets are hidden and deleted later, because the running event may belong to one
 * of them. Coroutines here that touch the manager after a wait hold a QPointer and test it first.
 */
#include "screens/screen_manager.h"
#include "widgets/focus_marks.h"
#include "core/window_shortcuts.h"
#include "widgets/now_playing_controls.h"
#include "reproductores/mini_player_window.h"
#include "core/app_hooks.h"
#include "core/desktop_window_manager.h"
#include "core/first_frame.h"
#include "core/service_registry.h"
#include "platform/detach.h"
#include "platform/freed_memory.h"
#include "platform/logging.h"
#include "reproductores/full_player.h"
#include "reproductores/mini_player.h"
#include "reproductores/playback_controller.h"
#include "screens/desktop/desktop_shell.h"
#include "screens/desktop/economy_desktop_shell.h"
#include "screens/home_screen.h"
#include "screens/my_music_screen.h"
#include "screens/playlists_screen.h"
#include "screens/search_screen.h"
#include "screens/settings_screen.h"
#include "screens/social_explore_screen.h"
#include "screens/social_profile_screen.h"
#include "services/connectivity_service.h"
#include "services/favorites_service.h"
#include "services/liquid_glass_controller.h"
#include "services/window_layout_mode_controller.h"
#include "servicios/settings_notifier.h"
#include "servicios/vexa_services.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "widgets/glass_backdrop.h"
#include "widgets/mobile/vexa_mobile_widgets.h"
#include "widgets/snack_bar_host.h"
#include "widgets/told_size.h"

#include <QKeyEvent>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <cmath>

namespace {
// Opacity runs from 0 to 1 and is rounded to an alpha value: 0.16 gives 41.
QColor white(double opacity) { return QColor(255, 255, 255, int(std::lround(opacity * 255))); }

// The dark backdrop of mobile mode on a wide window with the phone-shaped
// frame centred on it. The frame's content is told 430 x 932; its corners
// are drawn over the content so the rounded shape is smooth.
class PhoneFrameHost : public QWidget {
public:
    static constexpr int kRadius = 28;
    explicit PhoneFrameHost(QWidget* parent) : QWidget(parent) {
        // Qt does not clear an opaque widget before painting, so paintEvent has to fill the whole
        // rectangle first.
        setAttribute(Qt::WA_OpaquePaintEvent);
        m_frame = new QWidget(this);
        m_frame->setObjectName(QStringLiteral("phoneFrame"));
        ToldSize::tell(m_frame, QSize(ScreenManager::kFramedWidth, ScreenManager::kFramedToldHeight));
        for (auto*& piece : m_rim) piece = new RimPiece(this);
    }
    QWidget* frame() const { return m_frame; }
    void layoutFrame() {
        // The height follows the host less 24 pixels, but stays between 200 and kFrameMaxHeight: a
        // host 700 high asks for 676. The width is fixed, so only the position depends on the
        // host's width.
        const int h = std::min(ScreenManager::kFrameMaxHeight, std::max(200, height() - 24));
        m_frame->setGeometry((width() - ScreenManager::kFramedWidth) / 2, (height() - h) / 2,
                             ScreenManager::kFramedWidth, h);
        // No layout manages the frame, so its child widgets are stretched here to fill it.
        for (QObject* o : m_frame->children())
            if (auto* w = qobject_cast<QWidget*>(o)) w->setGeometry(m_frame->rect());
        // Four corner squares holding the arcs, four thin strips holding
        // the straight rim between them.
        const QRect f = m_frame->geometry();
        // The corner squares are 2 pixels larger than the radius so that each arc fits whole. In a
        // frame 430 wide, c is 30 and the top strip runs from x = 30 for 370 pixels, meeting both
        // corners without overlap.
        const int c = kRadius + 2, fw = f.width(), fh = f.height();
        const QRect parts[] = {{0, 0, c, c},          {fw - c, 0, c, c},      {0, fh - c, c, c},
                               {fw - c, fh - c, c, c}, {c, 0, fw - 2 * c, 2},  {c, fh - 2, fw - 2 * c, 2},
                               {0, c, 2, fh - 2 * c},  {fw - 2, c, 2, fh - 2 * c}};
        // parts and m_rim must both hold eight entries. The pieces are siblings of the frame, so
        // they are moved by its position and raised above it.
        for (int i = 0; i < 8; ++i) {
            m_rim[i]->setGeometry(parts[i].translated(f.topLeft()));
            m_rim[i]->raise();
        }
    }

protected:
    void resizeEvent(QResizeEvent*) override { layoutFrame(); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), QColor::fromRgba(kBackdrop));
        // A soft drop shadow around the frame.
        const QRectF f = m_frame->geometry();
        // Twelve nested shapes of faint black overlap more the nearer they are to the frame, which
        // makes the shade fade outwards. The shift of 6 pixels lets it fall mostly below.
        for (int i = 12; i >= 1; --i) {
            QPainterPath s;
            s.addRoundedRect(f.adjusted(-i, -i + 6, i, i + 6), kRadius + i, kRadius + i);
            p.fillPath(s, QColor(0, 0, 0, 10));
        }
    }

private:
    static constexpr QRgb kBackdrop = 0xFF020307;
    // The rounded corners and rim over the phone page, drawn once per size
    // of the page. Pieces along the edge show it: a skin animating inside
    // the page repaints none of them, where one overlay over the whole page
    // was painted again under every frame of the skin.
    const QPixmap& rimLook(qreal dpr) {
        const QSize size = m_frame->size();
        // The picture is redrawn when the page size or the pixel ratio changes, such as on a move
        // to another screen. It is held in device pixels: 430 wide at a ratio of 1.5 is 645.
        if (m_rimLook.size() != size * dpr || m_rimLook.devicePixelRatio() != dpr) {
            m_rimLook = QPixmap(size * dpr);
            m_rimLook.setDevicePixelRatio(dpr);
            m_rimLook.fill(Qt::transparent);
            QPainter p(&m_rimLook);
            p.setRenderHint(QPainter::Antialiasing);
            const QRectF all(QPointF(0, 0), QSizeF(size));
            QPainterPath outside;
            outside.addRect(all);
            QPainterPath inner;
            // The half pixel puts the 1 pixel pen on pixel centres, so the straight parts of the
            // rim stay sharp.
            inner.addRoundedRect(all.adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
            // Covers only the area outside the rounded shape with the backdrop colour, hiding the
            // page's square corners; the inside stays transparent.
            p.fillPath(outside.subtracted(inner), QColor::fromRgba(kBackdrop));
            p.setPen(QPen(white(0.16), 1));
            p.drawPath(inner);
        }
        return m_rimLook;
    }
    class RimPiece : public QWidget {
    public:
        explicit RimPiece(PhoneFrameHost* host) : QWidget(host), m_host(host) {
            setObjectName(QStringLiteral("phoneFrameRim"));
            // Clicks on the rim go to the page beneath, as if the piece were not there.
            setAttribute(Qt::WA_TransparentForMouseEvents);
        }

    protected:
        void paintEvent(QPaintEvent*) override {
            const qreal dpr = devicePixelRatioF();
            // Piece and frame share a parent, so the difference of their positions is the place
            // inside the picture. The source rectangle counts device pixels, hence the factor dpr.
            const QPoint at = pos() - m_host->m_frame->pos();
            QPainter(this).drawPixmap(QPointF(0, 0), m_host->rimLook(dpr), QRectF(QPointF(at) * dpr, QSizeF(size()) * dpr));
        }

    private:
        PhoneFrameHost* m_host;
    };
    QWidget* m_frame;
    RimPiece* m_rim[8] = {};
    QPixmap m_rimLook;
};

// The page's holder: a press the page leaves unhandled in the top strip
// starts a window drag (the strip lies beneath the page).
class PageHolder : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Qt passes a press on to the parent when the child ignores it, so buttons at the top of the
    // page keep working. Presses below the strip take the default route.
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && event->position().y() < PhoneShellView::kDragStripHeight) {
            if (auto wm = ServiceRegistry::of(this).get<DesktopWindowManager>()) wm->startDragging();
            return;
        }
        QWidget::mousePressEvent(event);
    }
};

// Only paints the tint; PageHolder lies above it and does the dragging.
class DragStrip : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), white(0.025)); }
};

class RailBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::black); }
};

class BottomBar : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), UiLook::enabled(this) ? QColor(0, 0, 0, int(0.34 * 255)) : QColor::fromRgba(0xFF0C1019));
        p.fillRect(QRect(0, 0, width(), 1), white(0.08));
    }
};

// Can be null when no settings are registered; the callers test for it and use their own default.
SettingsNotifier* settingsOf(const QWidget* w) { return ServiceRegistry::of(w).get<SettingsNotifier>().get(); }
}  // namespace

// ---------------------------------------------------------------------------

ShellNavItem::ShellNavItem(QString icon, QString label, int index, bool vertical, double scale, QWidget* parent)
    : QAbstractButton(parent), m_icon(std::move(icon)), m_index(index), m_vertical(vertical), m_scale(scale) {
    // The folded rail passes an empty label; rebuildNavigation then sets the accessible name
    // separately.
    setText(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    m_anim.setDuration(200);
    m_anim.setEasingCurve(QEasingCurve::OutCubic);
    // m_t is the strength of the highlight, from 0 to 1; each step of the animation only stores it
    // and repaints.
    connect(&m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_t = v.toDouble();
        update();
    });
}

// Runs on each refresh for all items, so an unchanged selection returns early and leaves a running
// animation alone. A new accent by itself only needs a repaint.
void ShellNavItem::setSelected(bool selected, const QColor& accent, bool animate) {
    const bool colourChanged = accent != m_accent;
    m_accent = accent;
    if (selected == m_selected) {
        if (colourChanged) update();
        return;
    }
    m_selected = selected;
    m_anim.stop();
    if (!animate) {
        m_t = selected ? 1 : 0;
        update();
        return;
    }
    // Starts from the present strength, so a selection reversed halfway, say at 0.4, turns back
    // from there without a jump.
    m_anim.setStartValue(m_t);
    m_anim.setEndValue(selected ? 1.0 : 0.0);
    m_anim.start();
}

QSize ShellNavItem::sizeHint() const {
    if (m_vertical) return QSize(int(200 * m_scale), int(44 * m_scale));
    return QSize(60, std::max(50, int(50 * m_scale)));
}

void ShellNavItem::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = m_accent;
    // Only the fill fades with m_t; the colours of icon and text follow m_selected at once.
    fill.setAlphaF(float(0.15 * m_t));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()).adjusted(4, 3, -4, -3), 12 * m_scale, 12 * m_scale);
    const QColor iconColor = m_selected ? m_accent : white(0.6);
    if (m_vertical) {
        const int is = int(std::lround(18 * m_scale));
        const int x = int(std::lround(23 * m_scale));
        p.drawPixmap(QRect(x - is / 2 + int(is / 2.0 - 0.5) - is / 2 + is / 2, (height() - is) / 2, is, is),
                     AppIcons::pixmap(m_icon, iconColor, is, devicePixelRatioF()));
        if (!text().isEmpty()) {
            QFont f = AppFonts::font(int(std::lround(11 * m_scale)), 600);
            p.setFont(f);
            p.setPen(m_accent);
            // At scale 1, with x = 23 and an icon of 18, an item 192 wide starts its text at 44
            // and gives it 135 pixels; longer labels are elided.
            const QRect r(x + is / 2 + int(12 * m_scale), 0, width() - x - is - int(16 * m_scale), height());
            p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, p.fontMetrics().elidedText(text(), Qt::ElideRight, r.width()));
        }
        return;
    }
    const int is = int(std::lround(22 * m_scale));
    QFont f = AppFonts::font(std::max(8, int(std::lround(9.5 * m_scale))), m_selected ? 700 : 500);
    const int textH = QFontMetrics(f).height();
    // Icon, a gap of 3 and the text are centred as one block. With an item 50 high, an icon of 22
    // and text 13 high, top is (50 - 22 - 3 - 13) / 2 = 6.
    const int top = (height() - is - 3 - textH) / 2;
    p.drawPixmap(QRect((width() - is) / 2, top, is, is), AppIcons::pixmap(m_icon, iconColor, is, devicePixelRatioF()));
    p.setFont(f);
    p.setPen(m_selected ? m_accent : white(0.6));
    const QRect r(2, top + is + 3, width() - 4, textH);
    p.drawText(r, Qt::AlignCenter, p.fontMetrics().elidedText(text(), Qt::ElideRight, r.width()));
}

// ---------------------------------------------------------------------------

ScreenManager::Shell ScreenManager::chooseShell(AppDisplayMode mode, int windowWidth) {
    // Width wins over mode: a window narrower than kDesktopWidth gets the bare phone shell even in
    // pc or economy mode. The framed phone needs both mobile mode and a wide window.
    if (windowWidth < kDesktopWidth) return Shell::Phone;
    switch (mode) {
    case AppDisplayMode::pc: return Shell::Desktop;
    case AppDisplayMode::economy: return Shell::Economy;
    case AppDisplayMode::mobile: return Shell::PhoneFramed;
    }
    return Shell::Phone;
}

// Gives one of three texts. No result at all reads as slow or unanswered; a result marked slow, or
// whose reason starts with "timeout" or equals "internet_lento", names the latency and reason;
// another result is told as no connection, with its reason only.
QString ScreenManager::forcedOfflineNotice(const std::optional<NetworkHealthResult>& result) {
    // A connection refused at once is not a slow network: saying so would
    // send the user after the wrong fault.
    const bool slow = result && (result->slow || result->reason.startsWith(QLatin1String("timeout")) ||
                                 result->reason == QLatin1String("internet_lento"));
    if (result && !slow)
        return QStringLiteral("Sin conexión con el servidor (") + result->reason +
               QStringLiteral("). Se activo el modo offline.");
    const QString reason = result ? QStringLiteral("Internet lento (") + QString::number(result->latency.count()) +
                                        QStringLiteral(" ms, ") + result->reason + QStringLiteral(").")
                                  : QStringLiteral("Internet lento o sin respuesta.");
    return reason + QStringLiteral(" Se activo el modo offline.");
}

ScreenManager::ScreenManager(QString userId, QWidget* parent) : QWidget(parent), m_userId(std::move(userId)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    // In creation order: the automatic offline notice, the playback
    // listeners and reports (once per process), then the first-frame work.
    connect(&NetworkHealthService::instance().offlineOnlyAutomatic, &NotifierBase::changed, this,
            [this] { _handleForcedOfflineMode(); });
    // The hooks are function objects that may be empty, so each is tested before the call.
    AppHooks& hooks = AppHooks::instance();
    if (hooks.initializePlaybackListeners) hooks.initializePlaybackListeners();
    if (hooks.startPlaybackReports) hooks.startPlaybackReports(m_userId);
    // The zero timer puts the call to window() off until the constructor has returned and the
    // event loop runs. The callback may come much later still, so it holds a QPointer to the
    // manager.
    QTimer::singleShot(0, this, [this] {
        runAfterFirstFrame(window(), [self = QPointer<ScreenManager>(this)] {
            if (self) self->afterFirstFrame();
        });
    });

    // Only asks for a rebuild, so that a control inside the shell can change the mode without its
    // own shell being deleted under it. chooseAndBuild cancels the request when a resize gets
    // there first.
    connect(&WindowLayoutModeController::displayMode(), &NotifierBase::changed, this, [this] { m_shellLater.request(); });
    PlaybackController& controller = PlaybackController::instance();
    // All of these reach one slot, which uses sender() to tell a change of favourites from a
    // change in playback.
    for (NotifierBase* n : std::initializer_list<NotifierBase*>{
             &controller.currentSongNotifier, &controller.queueNotifier, &controller.isPlayingNotifier,
             &controller.positionNotifier, &controller.durationNotifier, &controller.repeatModeNotifier,
             &FavoritesNotifier::notifier()})
        connect(n, &NotifierBase::changed, this, &ScreenManager::onPlaybackChanged);
    installFocusMarks();
    // Ctrl+F without a search field on screen opens the shell's search.
    installWindowShortcuts(this, [self = QPointer<ScreenManager>(this)] {
        if (!self) return;
        // Search has its own number in each shell: section 2, section 1 and place 2. The phone
        // shell is asked only when online, because _onTabChanged would turn place 2 into the
        // library offline.
        if (auto* desktop = qobject_cast<DesktopShell*>(self->m_shellWidget.data())) {
            desktop->_openSection(2);
        } else if (auto* economy = qobject_cast<EconomyDesktopShell*>(self->m_shellWidget.data())) {
            economy->selectSection(1);
        } else if (self->onlineMode()) {
            detach(self->_onTabChanged(2));
        }
    });
}

ScreenManager::~ScreenManager() = default;

QSize ScreenManager::windowSize() const {
    const QWidget* w = window();
    return w ? w->size() : size();
}

// Needs a connection and no offline-only choice. A missing connectivity service counts as
// connected, and without settings the flag of NetworkHealthService decides.
bool ScreenManager::onlineMode() const {
    auto connectivity = ServiceRegistry::of(this).get<ConnectivityService>();
    const SettingsNotifier* settings = settingsOf(this);
    const bool online = connectivity ? connectivity->isOnline() : true;
    const bool offlineOnly = settings ? settings->offlineOnly : NetworkHealthService::instance().offlineOnly.value();
    return online && !offlineOnly;
}

// Without registered settings Explore counts as switched on, so only the online state matters
// then.
bool ScreenManager::exploreAvailable() const {
    const SettingsNotifier* settings = settingsOf(this);
    return onlineMode() && (!settings || settings->exploreEnabled);
}

// Despite the name, only the window's width is tested, not the system it runs on.
bool ScreenManager::_isDesktopPlatform() const {
    const QSize s = windowSize();
    return s.isValid() && s.width() >= kDesktopWidth;
}

// Decides between side rail and bottom bar. 1600 x 1000 is 1.6 and wide; 1500 x 1000 is exactly
// 1.5 and is not. The height test avoids a division by zero.
bool ScreenManager::_isWideScreen() const {
    const QSize s = windowSize();
    return s.height() > 0 && double(s.width()) / double(s.height()) > 1.5;
}

// A window 1080 high has scale 1. One 720 high would give 0.67 and is held at 0.8; from 2700 up
// the scale stays 2.5.
double ScreenManager::_getScaleFactor() const { return std::clamp(windowSize().height() / 1080.0, 0.8, 2.5); }

// The numbers are fixed names of places, not positions. Offline gives 3, 4, 5; online without
// Explore gives 0, 2, 3, 4, 5. Look an item up by its index(), not by its position in the list.
QList<int> ScreenManager::shownPlaces() const {
    const bool online = onlineMode();
    QList<int> places;
    if (online) places << 0;
    if (exploreAvailable()) places << 1;
    if (online) places << 2;
    places << 3 << 4 << 5;
    return places;
}

// Place 5 changes meaning with the connection, profile online and settings offline, in step with
// placeIcon and PhoneShellView::buildPage. An unknown number gives an empty label.
QString ScreenManager::barLabel(int index, bool online) {
    switch (index) {
    case 0: return QStringLiteral("Inicio");
    case 1: return QStringLiteral("Explorar");
    case 2: return QStringLiteral("Buscar");
    case 3: return QStringLiteral("Mi Música");
    case 4: return QStringLiteral("Listas");
    case 5: return online ? QStringLiteral("Yo") : QStringLiteral("Ajustes");
    }
    return {};
}

QString ScreenManager::railLabel(int index, bool online) {
    if (index == 5 && online) return QStringLiteral("Mi perfil");
    return barLabel(index, online);
}

QString ScreenManager::placeIcon(int index, bool online) {
    switch (index) {
    case 0: return QStringLiteral("home");
    case 1: return QStringLiteral("compass");
    case 2: return QStringLiteral("magnify");
    case 3: return QStringLiteral("heart");
    case 4: return QStringLiteral("playlist-play");
    case 5: return online ? QStringLiteral("account-circle") : QStringLiteral("cog");
    }
    return QStringLiteral("home");
}

// Runs at each step of a window resize, so chooseAndBuild replaces the shell only when the choice
// itself changes.
void ScreenManager::resizeEvent(QResizeEvent*) { chooseAndBuild(); }

void ScreenManager::chooseAndBuild() {
    // A window that does not reach the desktop width is passed as 0, which leads to the phone
    // shell.
    const Shell next = chooseShell(WindowLayoutModeController::currentMode(), _isDesktopPlatform() ? windowSize().width() : 0);
    // This call already does what a pending request would, so the request is dropped.
    m_shellLater.cancel();
    // m_shell means nothing before the first build, so m_built forces that build even if the
    // values happen to match.
    if (!m_built || next != m_shell) {
        // A shell replaced by another leaves its whole widget tree freed.
        if (m_built) freed_memory::returnSoon();
        m_built = true;
        m_shell = next;
        // The old tree goes before the new shell is created, so the two never exist side by side.
        // m_phone points into the old tree and is cleared with it; code that uses m_phone tests it
        // for null.
        delete m_shellWidget;
        m_phone = nullptr;
        switch (next) {
        case Shell::Desktop: m_shellWidget = new DesktopShell(m_userId, this); break;
        case Shell::Economy: m_shellWidget = new EconomyDesktopShell(this); break;
        case Shell::Phone:
            m_phone = new PhoneShellView(this, this);
            m_shellWidget = m_phone;
            break;
        case Shell::PhoneFramed: {
            // The host comes first because the phone view is created inside its frame.
            // m_shellWidget is then the host and m_phone the view within it.
            auto* host = new PhoneFrameHost(this);
            m_phone = new PhoneShellView(this, host->frame());
            m_shellWidget = host;
            break;
        }
        }
        m_shellWidget->setGeometry(rect());
        m_shellWidget->show();
        // Fills the phone view before shellChanged is emitted, so listeners find a finished shell.
        refresh();
        Q_EMIT shellChanged(next);
    }
    m_shellWidget->setGeometry(rect());
    // Runs on a plain resize too: the choice of rail or bar and the scale depend on the window
    // size even when the shell stays the same.
    if (m_phone) m_phone->refresh();
}

void ScreenManager::refresh() {
    correctPlace();
    if (m_phone) m_phone->refresh();
}

// Offline, place 1 becomes 3; online with Explore off, 1 becomes 0; places 3 to 5 are left alone.
// placeChanged is emitted only for a real change, so calling this often costs nothing.
void ScreenManager::correctPlace() {
    // The place follows what is offered at once: offline leaves the
    // online-only places for the library, and Explore switched off returns
    // to the start page.
    int corrected = _selectedIndex;
    if (!onlineMode() && corrected < 3) corrected = 3;
    else if (!exploreAvailable() && corrected == 1) corrected = 0;
    if (corrected != _selectedIndex) {
        _selectedIndex = corrected;
        Q_EMIT placeChanged(corrected);
    }
}

void ScreenManager::afterFirstFrame() {
    // The flag is set before the task starts, so a second call cannot start the restore again
    // while the first still waits.
    if (!_persistentQueueStarted) {
        _persistentQueueStarted = true;
        detach(_initializePersistentQueue(PlaybackController::instance()));
    }
    auto connectivity = ServiceRegistry::of(this).get<ConnectivityService>();
    // Only the connection is asked here; the offline-only choice is covered by correctPlace. The
    // place is set before the refresh, so that the library is the page built.
    if (connectivity && !connectivity->isOnline() && _selectedIndex < 3) {
        _selectedIndex = 3;
        Q_EMIT placeChanged(3);
        refresh();
    }
    detach(_restoreMiniPlayerIfNeeded());
}

// The notifier also fires when the flag is switched off, and that change is ignored. Unlike
// correctPlace, this moves to the library from 4 and 5 too, so the notice appears with the library
// showing.
void ScreenManager::_handleForcedOfflineMode() {
    if (!NetworkHealthService::instance().offlineOnlyAutomatic.value()) return;
    if (_selectedIndex != 3) {
        _selectedIndex = 3;
        Q_EMIT placeChanged(3);
    }
    refresh();
    showSnackBar(this, forcedOfflineNotice(NetworkHealthService::instance().lastResult.value()), kOfflineNoticeMs);
}

// The preview is stopped before the place changes, and the widgets are rebuilt last, from the new
// state. Tapping the current place again skips the stop but still closes the full player.
QCoro::Task<void> ScreenManager::_onTabChanged(int index) {
    // The manager may be destroyed while the preview is being stopped, so this pointer is tested
    // before a member is touched again.
    QPointer<ScreenManager> self(this);
    if (!onlineMode() && index < 3) index = 3;
    if (index != _selectedIndex && AppHooks::instance().stopSocialPreview) {
        auto stop = AppHooks::instance().stopSocialPreview(false);
        co_await stop;
    }
    if (!self) co_return;
    // Compared anew after the wait, since another tap may have changed the place in the meantime.
    const bool changed = index != _selectedIndex;
    _selectedIndex = index;
    if (_isFullPlayerOpen) _isFullPlayerOpen = false;
    if (changed) Q_EMIT placeChanged(index);
    refresh();
    if (m_phone) m_phone->refreshPlayer();
    if (index == 3 && onlineMode()) {
        // The user id is a parameter because a coroutine keeps its parameters in its own frame,
        // while a capture would go with the temporary lambda at the first suspension. The sync can
        // thus outlive the manager. A failure is only logged, and this code leaves the favourites
        // shown as they are.
        detach([](QString userId) -> QCoro::Task<void> {
            try {
                auto sync = FavoritesService::syncFromServer(userId, false);
                co_await sync;
            } catch (const std::exception& e) {
                VWARN << (QStringLiteral("⚠️ Error al actualizar favoritos: ") + QString::fromUtf8(e.what()));
            }
        }(m_userId));
    }
}

QString ScreenManager::invalidFavoriteIdMessage() {
    return QStringLiteral("No se pudo actualizar tus favoritos: la canción no tiene un identificador válido.");
}

QCoro::Task<void> ScreenManager::_toggleFavorite(SongPtr song) {
    if (!song) co_return;
    QPointer<ScreenManager> self(this);
    // The server knows songs by number; any other id would end up in a path
    // or a body it was never meant for, so nothing is sent.
    static const QRegularExpression numeric(QStringLiteral("^[0-9]+$"));
    // The trimmed id must be digits only: " 123 " passes, while "12a" and an empty id are refused
    // with a notice on screen.
    if (!numeric.match(song->id.trimmed()).hasMatch()) {
        VWARN << (QStringLiteral("⚠️ Favorito no enviado, id no numérico: ") + song->id.left(40));
        showSnackBar(this, invalidFavoriteIdMessage());
        co_return;
    }
    auto toggle = FavoritesService::toggleFavoriteSimple(song, m_userId);
    const bool isFavorite = co_await toggle;
    if (!self) co_return;
    // The list is copied after the wait, so changes made while the server answered are kept. Ids
    // are compared rather than pointers, because the same song can exist as several objects.
    SongList copy = FavoritesNotifier::notifier().value();
    if (isFavorite) {
        // Keeps a song from being listed twice when something else has already added it.
        const bool present = std::any_of(copy.begin(), copy.end(), [&](const SongPtr& s) { return s && s->id == song->id; });
        if (!present) copy.append(song);
    } else {
        copy.removeIf([&](const SongPtr& s) { return s && s->id == song->id; });
    }
    // Setting the value notifies onPlaybackChanged, which refreshes the player so that the heart
    // follows.
    FavoritesNotifier::notifier().setValue(copy);
}

QCoro::Task<void> ScreenManager::_updateIsFavorite(SongPtr song) {
    auto check = FavoritesService::isFavorite(song, m_userId);
    co_await check;
}

// Reads the list in memory without asking the server, so refreshPlayer can call it on each
// playback change. A null song is never a favourite.
bool ScreenManager::isFavoriteNow(const SongPtr& song) {
    if (!song) return false;
    const SongList& favourites = FavoritesNotifier::notifier().value();
    return std::any_of(favourites.begin(), favourites.end(), [&](const SongPtr& s) { return s && s->id == song->id; });
}

// The changed flag alters the key in rebuildNavigation, which rebuilds the rail and animates its
// width.
void ScreenManager::setRailExpanded(bool expanded) {
    _isRailExpanded = expanded;
    if (m_phone) m_phone->refresh();
}

// Only sets the flag; refreshPlayer then retires the mini player and builds the full one.
void ScreenManager::openFullPlayer() {
    _isFullPlayerOpen = true;
    if (m_phone) m_phone->refreshPlayer();
}

void ScreenManager::closeFullPlayer() {
    _isFullPlayerOpen = false;
    if (m_phone) m_phone->refreshPlayer();
}

void ScreenManager::onPlaybackChanged() {
    PlaybackController& controller = PlaybackController::instance();
    const SongPtr current = controller.currentSongNotifier.value();
    // Position changes arrive here constantly, so the checks run only when the song object differs
    // from the last one. The comparison is by pointer: the same song in a new object is checked
    // again.
    if (current && current != _lastSong) {
        _lastSong = current;
        detach(_updateIsFavorite(current));
        lookAhead(current, controller.queueNotifier.value());
    }
    // The player layer follows the playback values on its own; the heart
    // follows the favourites list from here.
    if (m_phone && sender() == &FavoritesNotifier::notifier()) m_phone->refreshPlayer();
}

// Finds out ahead of time whether the current song and the next two can be played, and stores the
// answer in the songs themselves.
void ScreenManager::lookAhead(const SongPtr& current, const SongList& queue) {
    // The same object is sought first, then a song with the same id, as the queue may hold another
    // object for it. A song found neither way ends the search.
    int at = int(queue.indexOf(current));
    if (at < 0) {
        for (int i = 0; i < queue.size(); ++i)
            if (queue[i] && queue[i]->id == current->id) {
                at = i;
                break;
            }
    }
    if (at < 0) return;
    // With the current song at row 4 of a queue of 6, rows 4 and 5 are checked; the bound keeps
    // the loop inside the queue.
    for (int i = at; i < std::min<int>(at + 3, int(queue.size())); ++i) {
        SongPtr song = queue[i];
        // An answer already stored, yes or no, is not asked for again.
        if (!song || song->isPlayable.has_value()) continue;
        // Pointer and song are parameters so that the coroutine's frame keeps them. The shared
        // song is updated even if the manager has gone; only the signal needs it alive.
        detach([](QPointer<ScreenManager> self, SongPtr song) -> QCoro::Task<void> {
            auto check = PlaybackController::instance().isSongPlayable(song);
            const bool playable = co_await check;
            song->isPlayable = playable;
            VLOG << (QStringLiteral("🔹 Lazy check: \"") + song->title + QStringLiteral("\" → playable=") +
                     (playable ? QStringLiteral("true") : QStringLiteral("false")));
            if (self) Q_EMIT self->lookAheadChecked(song->id, playable);
        }(QPointer<ScreenManager>(this), song));
    }
}

// ---------------------------------------------------------------------------

namespace {
// A widget the shell replaces is hidden at once and deleted after the current
// event: that event may be one of its own (a tap on the mini player opening
// the full one, the rail's menu button widening the rail, a page's button
// changing the place).
void retire(QWidget* w) {
    if (!w) return;
    w->hide();
    w->deleteLater();
}
template <class W>
void retire(QPointer<W>& w) {
    // The pointer is cleared by hand because deleteLater leaves the object alive for now. The
    // QPointer would still be set, and the next refresh would reuse the widget just retired.
    retire(static_cast<QWidget*>(w.data()));
    w = nullptr;
}
}  // namespace

// Creates only the lasting parts. Navigation and page come with the first refresh, which the
// manager calls once m_phone is set.
PhoneShellView::PhoneShellView(ScreenManager* manager, QWidget* parent)
    : QWidget(parent), m_manager(manager), m_refreshLater(this, [this] { m_manager->refresh(); }) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_background = new VexaMobileBackground(UiLook::accent(manager), UiLook::reduceEffects(manager), this);
    m_content = new QWidget(m_background);
    // Siblings stack in order of creation, so the strip lies under the page holder that follows
    // it.
    m_dragStrip = new DragStrip(m_content);
    m_pageHolder = new PageHolder(m_content);
    // The phone's pages scroll with the kit's thin bars laid over them.
    vexa_mobile::useThinScrollBarsWithin(m_content);
    m_railAnim.setDuration(300);
    m_railAnim.setEasingCurve(QEasingCurve::InOutCubic);
    // Each step lays out the whole view, so the content narrows as the rail widens.
    connect(&m_railAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_railWidth = v.toInt();
        layoutContent();
    });
    // The player layer follows every playback value, the position included.
    m_playback = new PlaybackBuilder(this, true, [this](const PlaybackSnapshot&) { refreshPlayer(); });
    // The place is corrected at once; its widgets follow after the event.
    auto follow = [this] {
        m_manager->correctPlace();
        m_refreshLater.request();
    };
    if (auto c = ServiceRegistry::of(manager).get<ConnectivityService>()) connect(c.get(), &NotifierBase::changed, this, follow);
    UiLook::follow(this, follow);
    if (parent) setGeometry(parent->rect());
    // Tab presses anywhere in the window are seen before they move the focus.
    qApp->installEventFilter(this);
}

// Tab is only noticed, not used up: the event goes on and moves the focus through the order just
// put right. The filter sits on the application, so it tests for a widget of this window; with a
// rail there is no m_bar and nothing is done.
bool PhoneShellView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && m_bar && watched->isWidgetType()) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && static_cast<QWidget*>(watched)->window() == window())
            putBarLastInTabOrder();
    }
    return QWidget::eventFilter(watched, event);
}

// Pages and players are created after the bar's items and would come behind them in the focus
// chain. As the content keeps changing, the order is put right at each Tab press.
void PhoneShellView::putBarLastInTabOrder() {
    if (!m_bar || m_items.isEmpty()) return;
    // The last control of the content (page, mini or full player) that Tab
    // can reach, walking the window's chain once round.
    QWidget* const start = window();
    QWidget* last = nullptr;
    // The chain is a ring, so the walk ends on reaching the window again. Each match replaces the
    // one before, which leaves the last in last.
    for (QWidget* w = start->nextInFocusChain(); w && w != start; w = w->nextInFocusChain())
        if (m_content->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus)) last = w;
    if (!last) return;
    QWidget* before = last;
    for (ShellNavItem* item : m_items) {
        if (!(item->focusPolicy() & Qt::TabFocus)) continue;
        // Items already in the right place are left alone, so repeated presses do not touch the
        // chain.
        if (before->nextInFocusChain() != item) QWidget::setTabOrder(before, item);
        before = item;
    }
}

// Null when the place is not offered at present, such as search while offline.
ShellNavItem* PhoneShellView::navItem(int index) const {
    for (ShellNavItem* item : m_items)
        if (item->index() == index) return item;
    return nullptr;
}

MiniPlayer* PhoneShellView::miniPlayer() const { return m_mini; }
FullPlayer* PhoneShellView::fullPlayer() const { return m_full; }

// Height kept free below the page for the mini player. layoutContent takes it off even when no
// song plays, so the page does not change size when one starts.
int PhoneShellView::reservedBottom() const { return m_manager->_isWideScreen() ? 88 : 72; }

// The page has no parent yet; refresh gives it one. Pages 1 and 5 depend on Explore and on the
// connection, so a new condition here also needs its mark in the page key of refresh.
QWidget* PhoneShellView::buildPage(int index) const {
    const QString& userId = m_manager->userId();
    switch (index) {
    case 1:
        if (m_manager->exploreAvailable()) return new SocialExploreScreen(userId);
        return new HomeScreen(userId);
    case 2: return new SearchScreen(userId);
    case 3: return new MyMusicScreen(userId, false);
    case 4: return new PlaylistsScreen(userId);
    case 5:
        if (m_manager->onlineMode()) return new SocialProfileScreen(userId);
        return new SettingsScreen(userId, VexaService::create());
    default: return new HomeScreen(userId);
    }
}

void PhoneShellView::refresh() {
    m_refreshLater.cancel();
    m_background->setAccent(UiLook::accent(this));
    m_background->setReduceEffects(UiLook::reduceEffects(this));
    rebuildNavigation();
    const int index = m_manager->selectedIndex();
    // The page is replaced only when this key changes. Losing the connection on the profile turns
    // "5o" into "5" and brings the settings; a mere resize keeps the key, and so the page with its
    // state.
    const QString key = QString::number(index) + (index == 1 && m_manager->exploreAvailable() ? QStringLiteral("e") : QString()) +
                        (index == 5 && m_manager->onlineMode() ? QStringLiteral("o") : QString());
    if (key != m_pageKey || !m_page) {
        m_pageKey = key;
        retire(m_page);
        m_page = buildPage(index);
        m_page->setParent(m_pageHolder);
        // setParent hides a widget, so the page must be shown afterwards.
        m_page->show();
    }
    // Needed although refreshPlayer lays out too, since that returns early when no song is set.
    layoutContent();
    refreshPlayer();
}

void PhoneShellView::rebuildNavigation() {
    const bool wide = m_manager->_isWideScreen();
    const bool online = m_manager->onlineMode();
    const double scale = m_manager->_getScaleFactor();
    const bool expanded = m_manager->isRailExpanded();
    const QList<int> places = m_manager->shownPlaces();
    // The key gathers all that the built widgets depend on. An unfolded rail at scale 1, online
    // with all places, reads "rail+1x012345"; folding it drops the x. The accent is left out, as
    // setSelected updates it in place.
    QString key = (wide ? QStringLiteral("rail") : QStringLiteral("bar")) + (online ? QStringLiteral("+") : QStringLiteral("-")) +
                  QString::number(scale) + (expanded ? QStringLiteral("x") : QString());
    for (int p : places) key += QString::number(p);
    const QColor accent = UiLook::accent(this);
    const bool animate = !UiLook::reduceEffects(this);
    if (key != m_navKey) {
        m_navKey = key;
        // Retired, not deleted, as one of these items may be the button whose click led here. The
        // menu button is a child of the rail and goes with it, so its pointer is only cleared.
        for (ShellNavItem* item : m_items) retire(item);
        m_items.clear();
        retire(m_rail);
        retire(m_bar);
        m_rail = nullptr;
        m_bar = nullptr;
        m_menu = nullptr;
        QWidget* holder;
        if (wide) {
            m_rail = new RailBox(m_background);
            holder = m_rail;
            auto* menu = new QPushButton(m_rail);
            menu->setObjectName(QStringLiteral("railMenu"));
            menu->setAccessibleName(QStringLiteral("Menú"));
            menu->setFlat(true);
            menu->setCursor(Qt::PointingHandCursor);
            menu->setIcon(AppIcons::icon(QStringLiteral("menu"), Qt::white, int(22 * scale)));
            menu->setIconSize(QSize(int(22 * scale), int(22 * scale)));
            menu->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
            connect(menu, &QPushButton::clicked, this, [this] { m_manager->setRailExpanded(!m_manager->isRailExpanded()); });
            m_menu = menu;
            menu->show();
        } else {
            m_bar = new BottomBar(m_background);
            holder = m_bar;
        }
        for (int p : places) {
            const QString label = wide ? (expanded ? ScreenManager::railLabel(p, online) : QString())
                                       : ScreenManager::barLabel(p, online);
            m_items.append(_buildNavItem(ScreenManager::placeIcon(p, online), label, p, wide, wide ? scale : 1.0, holder));
            // The folded rail shows icons only: each still reads as its place.
            if (label.isEmpty()) m_items.last()->setAccessibleName(ScreenManager::railLabel(p, online));
        }
        holder->show();
        const int target = int(std::lround((expanded ? 200 : 65) * scale));
        // The width slides only from one rail to another, such as from 65 to 200 at scale 1. With
        // no rail before, m_railWidth is 0 and the new width applies at once.
        if (wide && m_railWidth > 0 && m_railWidth != target && animate) {
            m_railAnim.stop();
            m_railAnim.setStartValue(m_railWidth);
            m_railAnim.setEndValue(target);
            m_railAnim.start();
        } else {
            m_railWidth = wide ? target : 0;
        }
        // New items take their state without animation, so a rebuild does not flash the highlight.
        // The loop below then finds nothing to change, and animates only items that were kept.
        for (ShellNavItem* item : m_items) item->setSelected(item->index() == m_manager->selectedIndex(), accent, false);
    }
    for (ShellNavItem* item : m_items) item->setSelected(item->index() == m_manager->selectedIndex(), accent, animate);
}

ShellNavItem* PhoneShellView::_buildNavItem(const QString& icon, const QString& label, int index, bool vertical,
                                            double scale, QWidget* parent) {
    auto* item = new ShellNavItem(icon, label, index, vertical, scale, parent);
    connect(item, &QAbstractButton::clicked, this, [this, index] { detach(m_manager->_onTabChanged(index)); });
    item->show();
    return item;
}

// Called on each playback change, position included, so an existing player gets a new Config and
// is built only when missing. At most one of the two players is kept at a time.
void PhoneShellView::refreshPlayer() {
    PlaybackController& c = PlaybackController::instance();
    const SongPtr current = c.currentSongNotifier.value();
    // The callbacks below are stored in the players and the mini window, so they test this pointer
    // instead of relying on the manager still being there.
    QPointer<ScreenManager> manager(m_manager);
    if (!current) {
        retire(m_mini);
        retire(m_full);
        return;
    }
    const bool favourite = ScreenManager::isFavoriteNow(current);
    if (m_manager->isFullPlayerOpen()) {
        retire(m_mini);
        FullPlayer::Config cfg;
        cfg.currentSong = current;
        cfg.queue = c.queueNotifier.value();
        cfg.onClose = [manager] {
            if (manager) manager->closeFullPlayer();
        };
        cfg.onPlayPause = [] { detach(PlaybackController::instance().togglePlayPause()); };
        cfg.onNext = [] { detach(PlaybackController::instance().next()); };
        cfg.onPrevious = [] { detach(PlaybackController::instance().previous()); };
        cfg.onShuffle = [] { detach(PlaybackController::instance().toggleShuffle()); };
        cfg.onRepeat = [] { PlaybackController::instance().toggleRepeat(); };
        cfg.onToggleFavorite = [manager, current] {
            if (manager) detach(manager->_toggleFavorite(current));
        };
        cfg.isPlaying = c.isPlayingNotifier.value();
        cfg.isShuffle = c.isShuffle;
        cfg.repeatMode = c.repeatModeNotifier.value();
        cfg.isFavorite = favourite;
        cfg.position = c.positionNotifier.value();
        cfg.duration = c.durationNotifier.value();
        cfg.onSeek = [](qint64 ms) { detach(PlaybackController::instance().seek(ms)); };
        // The tap uses the queue as shown to the player, so index and list belong together even if
        // the controller's queue has changed since. A song not found in it is ignored.
        const SongList queue = cfg.queue;
        cfg.onSongTap = [queue](SongPtr song) {
            const int i = int(queue.indexOf(song));
            if (i >= 0) detach(PlaybackController::instance().playSong(song, i, queue));
        };
        cfg.userId = m_manager->userId();
        if (m_full) {
            m_full->setConfig(std::move(cfg));
        } else {
            m_full = new FullPlayer(std::move(cfg), m_content);
            m_full->show();
        }
    } else {
        retire(m_full);
        MiniPlayer::Config cfg;
        cfg.currentSong = current;
        cfg.isPlaying = c.isPlayingNotifier.value();
        cfg.position = c.positionNotifier.value();
        cfg.duration = c.durationNotifier.value();
        cfg.onPlayPause = [] { detach(PlaybackController::instance().togglePlayPause()); };
        cfg.onNext = [] { detach(PlaybackController::instance().next()); };
        cfg.onPrevious = [] { detach(PlaybackController::instance().previous()); };
        cfg.onOpenFullPlayer = [manager] {
            if (manager) manager->openFullPlayer();
        };
        cfg.onToggleFavorite = [manager, current] {
            if (manager) detach(manager->_toggleFavorite(current));
        };
        cfg.isFavorite = favourite;
        cfg.userId = m_manager->userId();
        cfg.onOpenMiniWindow = [manager] {
            if (!manager) return;
            // The song comes from the mini window at the time of the tap, rather than from
            // current, which stays fixed at what was playing when this Config was made.
            detach(MiniPlayerWindow::open(QPointer<QWidget>(manager), [manager](SongPtr song) {
                if (manager && song) detach(manager->_toggleFavorite(song));
            }));
        };
        if (m_mini) {
            m_mini->setConfig(std::move(cfg));
        } else {
            m_mini = new MiniPlayer(std::move(cfg), m_content);
            m_mini->show();
        }
    }
    // A player just created has no geometry yet; this gives it one and raises it over the page.
    layoutContent();
}

void PhoneShellView::resizeEvent(QResizeEvent*) { layoutContent(); }

// Sets all positions by hand: first the rail or bar, then the content in the space left, then page
// and players inside the content.
void PhoneShellView::layoutContent() {
    m_background->setGeometry(rect());
    const double scale = m_manager->_getScaleFactor();
    int left = 0;
    int bottom = height();
    if (m_rail) {
        left = m_railWidth;
        m_rail->setGeometry(0, 0, left, height());
        const int menuSize = int(44 * scale);
        // The menu button is centred in the folded width of 65, so it stays put while the rail
        // widens. At scale 1 it sits at x = 10, y = 12, and the items start at 12 + 44 + 12 = 68,
        // 50 pixels apart.
        if (m_menu) m_menu->setGeometry((int(65 * scale) - menuSize) / 2, int(12 * scale), menuSize, menuSize);
        int y = int(12 * scale) + menuSize + int(12 * scale);
        const int itemH = int(44 * scale);
        for (ShellNavItem* item : m_items) {
            // During the animation the rail can be narrower than the margins, so the width is held
            // at 0 or more.
            item->setGeometry(int(4 * scale), y, std::max(0, left - int(8 * scale)), itemH);
            y += itemH + int(6 * scale);
        }
    }
    if (m_bar) {
        const int barH = 58;
        bottom = height() - barH;
        m_bar->setGeometry(0, bottom, width(), barH);
        const int n = int(m_items.size());
        for (int i = 0; i < n; ++i) {
            // Both edges come from the full width, so rounding leaves no gap: six items in 430
            // pixels meet at 71, 143, 215, 286 and 358, and the last ends at 430. With no items
            // the loop does not run, so n is never a divisor of zero.
            const int x0 = width() * i / n, x1 = width() * (i + 1) / n;
            m_items[i]->setGeometry(x0, 4, x1 - x0, barH - 8);
        }
    }
    m_content->setGeometry(left, 0, std::max(0, width() - left), bottom);
    const QRect area = m_content->rect();
    m_dragStrip->setGeometry(0, 0, area.width(), kDragStripHeight);
    m_pageHolder->setGeometry(area);
    if (m_page) m_page->setGeometry(0, 0, area.width(), std::max(0, area.height() - reservedBottom()));
    if (m_mini) {
        const int h = MiniPlayer::heightFor(area.width());
        // Rests 4 pixels above the content's lower edge, over the space that reservedBottom keeps
        // free of the page.
        m_mini->setGeometry(0, area.height() - h - 4, area.width(), h);
        m_mini->raise();
    }
    if (m_full) {
        // Takes the whole content area and is raised over the page; the rail or bar lies outside
        // that area and stays usable.
        m_full->setGeometry(area);
        m_full->raise();
    }
}
