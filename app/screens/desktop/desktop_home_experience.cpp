/*
 * Builds the desktop home frame: a background, a sidebar, a centre area, a player and a right
 * panel, plus the small widgets they share. State lives in the frame; its methods change a field
 * and call notifyStateChanged, which refreshes the panels, lays them out and then emits
 * stateChanged. The first loads start once the event loop runs, and each result goes through
 * loadFinishedFor into that same path. Opaque children can ask the frame to paint what lies behind
 * them. Coroutines hold a guarded pointer, because the frame may be gone when an answer arrives.
 */
#include "screens/desktop/desktop_home_experience.h"
#include "platform/await_signal.h"

#include "screens/identify_screen.h"
#include "platform/logging.h"
#include "presentation/home_data.h"
#include "screens/messaging_screen.h"
#include "screens/year_review_screen.h"
#include "utils/user_error_message.h"
#include "widgets/snack_bar_host.h"
#include "core/navigator.h"
#include "core/service_registry.h"
#include "platform/detach.h"
#include "reproductores/playback_controller.h"
#include "screens/desktop/desktop_home_panels.h"
#include "screens/screen_placeholder.h"
#include "screens/tessu_music_app.h"
#include "services/social_sharing_service.h"
#include "services/window_layout_mode_controller.h"
#include "servicios/settings_notifier.h"
#include "servicios/vexa_services.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "widgets/cached_image.h"
#include "widgets/glass_backdrop.h"
#include "widgets/told_size.h"

#include <QCoro/QCoroTimer>
#include <QLoggingCategory>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QResizeEvent>
#include <QTimer>
#include <algorithm>
#include <random>

// ---- background --------------------------------------------------------------

DesktopBackground::DesktopBackground(QWidget* parent) : QWidget(parent) {
    // Each paint fills its whole rectangle with opaque colours, so Qt need not erase below it
    // first. Mouse events pass through to whatever lies underneath.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// The return value tells notifyStateChanged whether the opaque children need repainting too; an
// unchanged look costs neither that sweep nor a repaint here.
bool DesktopBackground::setLook(QColor accentColor, bool vivid) {
    if (accentColor == m_accent && vivid == m_vivid) return false;
    m_accent = accentColor;
    m_vivid = vivid;
    update();
    return true;
}

// The gradient is drawn straight into the part a paint needs rather than
// kept in a picture of the window's size: a picture would stay resident
// (4 bytes a pixel) the whole session for a fill that costs about as much as
// copying it.
void DesktopBackground::paintPart(QPainter& p, const QRect& target, QPoint origin) const {
    // The gradient spans the whole background, not the target, so parts painted separately join
    // without a seam. The origin is where the background's top left corner falls in the painter's
    // coordinates.
    QLinearGradient grad(origin, origin + QPoint(width(), height()));
    const QColor base = QColor::fromRgba(0xFF090D16);
    QColor tint = m_accent.isValid() ? m_accent : QColor(33, 150, 243);
    const double a = m_vivid ? 0.035 : 0.025;
    // Mixes a little of the accent into the base. With the default blue and the vivid share of
    // 0.035, (9, 13, 22) becomes (9, 17, 29) after truncation.
    const QColor first(int(base.red() * (1 - a) + tint.red() * a), int(base.green() * (1 - a) + tint.green() * a),
                       int(base.blue() * (1 - a) + tint.blue() * a));
    grad.setColorAt(0, first);
    grad.setColorAt(0.42, QColor::fromRgba(0xFF070A11));
    grad.setColorAt(1, QColor::fromRgba(0xFF05070C));
    p.fillRect(target, grad);
}

void DesktopBackground::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    paintPart(p, event->rect(), QPoint());
}

// ---- shared pieces -------------------------------------------------------------

HomeGlassPanel::HomeGlassPanel(DesktopHomeExperience* home, QWidget* parent, int radius, QMargins padding)
    : QWidget(parent), m_home(home), m_radius(radius), m_padding(padding) {}

// Tints the dark surface with 4.5 % of the accent: the default blue gives (14, 23, 37). The alpha
// of 214 leaves the background faintly visible, so whoever repaints this surface has to draw the
// background first.
QColor HomeGlassPanel::fillColor() const {
    const QColor accent = m_home ? m_home->accent() : QColor(33, 150, 243);
    const QColor dark(14, 18, 28);
    const double a = 0.045;
    return QColor(int(dark.red() * (1 - a) + accent.red() * a), int(dark.green() * (1 - a) + accent.green() * a),
                  int(dark.blue() * (1 - a) + accent.blue() * a), 214);
}

bool HomeGlassPanel::isPlainFill(const QRect& part) const {
    // Away from the rounded corners and the 1 px edge the surface is its
    // fill colour alone.
    const QRect across(1, m_radius + 1, width() - 2, height() - 2 * m_radius - 2);
    // Two overlapping bands form a cross that leaves out the corners and the edge. For a 300 by
    // 200 panel with radius 20, one covers x 1 to 298 and y 21 to 178, the other x 21 to 278 and y
    // 1 to 198. A part must fit wholly inside one band to count as plain.
    const QRect down(m_radius + 1, 1, width() - 2 * m_radius - 2, height() - 2);
    return across.contains(part) || down.contains(part);
}

// Draws the part of the panel that falls in target, with the panel's top left corner at the given
// point of the painter. The panel's own paint event passes a zero point; paintBehind passes the
// panel's place relative to another widget.
void HomeGlassPanel::paintSurface(QPainter& p, const QRect& target, QPoint at) const {
    const QColor fill = fillColor();
    // The quick path skips the rounded path and antialiasing. Subtracting the offset turns the
    // target into panel coordinates, which is what isPlainFill expects.
    if (isPlainFill(target.translated(-at))) {
        p.fillRect(target, fill);
        return;
    }
    p.save();
    // Intersecting keeps any clip the caller already set. The clip is set before the translation
    // because target is in the caller's coordinates.
    p.setClipRect(target, Qt::IntersectClip);
    p.translate(at);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
    p.fillPath(path, fill);
    p.setPen(QPen(QColor(255, 255, 255, 22), 1));
    p.drawPath(path);
    p.restore();
}

void HomeGlassPanel::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    paintSurface(p, event->rect(), QPoint());
}

// Tells whether the frame can reproduce everything drawn behind the widget. It climbs the parents
// and accepts only those known to draw nothing or to be glass panels; one unknown ancestor is
// enough to refuse, since its drawing would be lost. A widget outside this frame, or a null one,
// is refused too.
bool DesktopHomeExperience::canPaintBehind(const QWidget* w) const {
    if (!w) return false;
    const QWidget* child = w;
    for (const QWidget* a = w->parentWidget(); a; child = a, a = a->parentWidget()) {
        // Tested before the window check, so the frame itself may be a top-level window.
        if (a == this) return true;
        if (a->isWindow() || a->autoFillBackground()) return false;
        // A frameless scroll area draws nothing under its own viewport (the
        // frame's lists style theirs transparent).
        auto* area = qobject_cast<const QAbstractScrollArea*>(a);
        if (area && area->viewport() == child && area->frameShape() == QFrame::NoFrame) continue;
        if (a->testAttribute(Qt::WA_StyledBackground)) return false;
        const QMetaObject* mo = a->metaObject();
        // Comparing meta-objects matches the exact class: a subclass of QWidget may paint
        // something of its own. The glass panel test below does accept subclasses, so a subclass
        // that paints more than the surface would be missing that drawing in paintBehind.
        const bool drawsNothing = mo == &QWidget::staticMetaObject || mo == &DesktopRightUtilityPanel::staticMetaObject;
        if (!drawsNothing && !qobject_cast<const HomeGlassPanel*>(a)) return false;
    }
    return false;
}

// Repaints the background and the glass panels behind an opaque widget, in that widget's
// coordinates. It returns false without drawing anything when the chain of parents is not
// understood; the caller then has to fill the rectangle itself.
bool DesktopHomeExperience::paintBehind(QPainter& p, const QWidget* w, const QRect& rect) const {
    if (!canPaintBehind(w)) return false;
    const QPoint origin = w->mapTo(this, QPoint());
    // The background's position minus the widget's gives the gradient origin as the widget sees
    // it. With the background at (0, 0) and the widget at (300, 40), the origin is (-300, -40).
    m_background->paintPart(p, rect, m_background->pos() - origin);
    // Outermost panel first, as the frame stacks them.
    QList<const HomeGlassPanel*> glass;
    // The walk goes from the inside out, so prepending puts the outermost panel first. The order
    // matters because the fills are translucent and blend over each other.
    for (const QWidget* a = w->parentWidget(); a && a != this; a = a->parentWidget())
        if (auto* g = qobject_cast<const HomeGlassPanel*>(a)) glass.prepend(g);
    for (const HomeGlassPanel* g : glass) {
        const QPoint at = g->mapTo(this, QPoint()) - origin;
        // Limits each panel to its own area, since the requested rectangle may reach beyond it.
        const QRect part = rect & QRect(at, g->size());
        if (!part.isEmpty()) g->paintSurface(p, part, at);
    }
    return true;
}

QLabel* homeEmptyState(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    // Plain text keeps any markup in the message from being interpreted.
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    l->setFont(AppFonts::font(14, 500));
    l->setContentsMargins(18, 18, 18, 18);
    l->setStyleSheet(QStringLiteral("color: rgba(255,255,255,120); background: transparent;"));
    return l;
}

QListView* homeSongList(const QString& name, QWidget* parent) {
    auto* list = new QListView(parent);
    list->setObjectName(name);
    list->setFrameShape(QFrame::NoFrame);
    // The view measures one row and uses that size for the rest, so a delegate on this list must
    // give every row the same size.
    list->setUniformItemSizes(true);
    // Without tracking, the view would get mouse moves only while a button is held, and rows could
    // not react to the pointer passing over them.
    list->setMouseTracking(true);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"
                                       "QScrollBar:vertical { background: transparent; width: 6px; }"
                                       "QScrollBar::handle:vertical { background: rgba(255,255,255,40); border-radius: 3px; }"
                                       "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"));
    // A viewport that fills its own background would hide the panel behind the list, and
    // canPaintBehind would refuse widgets inside it.
    list->viewport()->setAutoFillBackground(false);
    return list;
}

HomeButton::HomeButton(Painter painter, QWidget* parent) : QAbstractButton(parent), m_painter(std::move(painter)) {
    setCursor(Qt::PointingHandCursor);
    // The button can be reached with the Tab key, but a click does not take the focus away from
    // where it was.
    setFocusPolicy(Qt::TabFocus);
    m_anim.setDuration(180);
    m_anim.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_highlight = v.toDouble();
        update();
    });
}

void HomeButton::setHighlighted(bool on, bool animate) {
    // Nothing to do only when the target is the same, no animation is running and the highlight
    // has reached its end value. An interrupted fade therefore still gets completed.
    if (on == m_target && m_anim.state() != QAbstractAnimation::Running && m_highlight == (on ? 1.0 : 0.0)) return;
    m_target = on;
    m_anim.stop();
    // An invisible button jumps straight to the final value, as nobody would see the fade.
    if (!animate || !isVisible()) {
        m_highlight = on ? 1 : 0;
        update();
        return;
    }
    // Starts from the current value rather than from 0 or 1, so a fade reversed halfway, say at
    // 0.4, turns back from there without a jump.
    m_anim.setStartValue(m_highlight);
    m_anim.setEndValue(on ? 1.0 : 0.0);
    m_anim.start();
}

void HomeButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The keyboard's focus ring is the window's (focus_marks.h).
    if (m_painter) m_painter(p, *this);
}

void HomeButton::enterEvent(QEnterEvent* e) {
    m_hover = true;
    update();
    QAbstractButton::enterEvent(e);
}

void HomeButton::leaveEvent(QEvent* e) {
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(e);
}

HomeButton* homeControlIcon(const QString& icon, const QString& tooltip, DesktopHomeExperience* home, QWidget* parent,
                            int side, int iconSize) {
    // The painter stored in the button may run after the frame is gone; the guarded pointer then
    // reads as null and the default blue is used.
    QPointer<DesktopHomeExperience> h(home);
    auto* b = new HomeButton({}, parent);
    b->setProperty("iconName", icon);
    b->setToolTip(tooltip);
    b->setAccessibleName(tooltip);
    b->setSizeHint(QSize(side, side));
    b->setFixedSize(side, side);
    b->setPainter([h, iconSize](QPainter& p, const HomeButton& self) {
        const QColor accent = h ? h->accent() : QColor(33, 150, 243);
        // The active state and the icon name are dynamic properties read at each paint, so
        // setControlIcon can change them without installing a new painter. An unset property
        // counts as inactive.
        const bool active = self.property("active").toBool();
        QColor fill = active ? QColor(accent.red(), accent.green(), accent.blue(), 46) : QColor(255, 255, 255, 14);
        // Hover and press add up. An inactive button goes from alpha 14 to 36 under the pointer
        // and 66 when pressed there; an active one goes from 46 to 68 and 98.
        if (self.hovered()) fill.setAlpha(fill.alpha() + 22);
        if (self.isDown()) fill.setAlpha(fill.alpha() + 30);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawEllipse(QRectF(self.rect()).adjusted(1, 1, -1, -1));
        const QColor ic = active ? accent : QColor(255, 255, 255, 215);
        const QPixmap pm = AppIcons::pixmap(self.property("iconName").toString(), ic, iconSize, self.devicePixelRatioF());
        p.drawPixmap(QPointF((self.width() - iconSize) / 2.0, (self.height() - iconSize) / 2.0), pm);
    });
    return b;
}

void setControlIcon(HomeButton* b, const QString& icon, bool active) {
    // Panels refresh on each state change, so an unchanged icon returns here without a repaint.
    if (b->property("iconName").toString() == icon && b->property("active").toBool() == active) return;
    b->setProperty("iconName", icon);
    b->setProperty("active", active);
    b->update();
}

ProfileAvatar::ProfileAvatar(QWidget* parent) : QWidget(parent), m_web(new CachedImage(this)) {
    setFixedSize(40, 40);
    setAccessibleName(QStringLiteral("Foto de perfil"));
    m_web->setCornerRadius(20);
    m_web->hide();
    // The web picture lies over the painted initial and is shown only after a successful load, so
    // the initial stands in while loading and after a failure.
    connect(m_web, &CachedImage::loaded, this, [this](bool ok) { m_web->setVisible(ok); });
}

// The web picture counts only while it is visible, so the answer is also false for a loaded one
// inside a hidden parent.
bool ProfileAvatar::showsImage() const { return !m_local.isNull() || (m_web->isVisible() && m_web->isLoaded()); }

void ProfileAvatar::setSource(const QString& avatarUrl, const QString& initial, const QColor& accent) {
    m_initial = initial;
    m_accent = accent;
    const QString source = desktop_home::avatarSource(avatarUrl);
    setAccessibleDescription(avatarUrl.trimmed().isEmpty() ? QString() : QStringLiteral("imagen"));
    // The picture is reloaded only when the resolved source changes. The initial and the accent
    // are taken on every call, because they may change while the picture stays the same.
    if (source != m_source) {
        m_source = source;
        m_local = QImage();
        m_web->hide();
        if (source.startsWith(QLatin1String("http://")) || source.startsWith(QLatin1String("https://"))) {
            m_web->setSource(source);
        } else if (!source.isEmpty()) {
            m_web->setSource(QString());
            QImage img(source);
            // Scales until both sides reach at least 80, twice the 40 px widget, which keeps
            // detail on a screen with a ratio of 2. A 400 by 200 picture becomes 160 by 80. A file
            // that cannot be read leaves the image null and the initial is painted.
            if (!img.isNull()) m_local = img.scaled(80, 80, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        } else {
            m_web->setSource(QString());
        }
    }
    update();
}

void ProfileAvatar::resizeEvent(QResizeEvent*) { m_web->setGeometry(rect()); }

void ProfileAvatar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    circle.addEllipse(QRectF(rect()));
    if (!m_local.isNull()) {
        p.setClipPath(circle);
        // Takes the centred 80 px square out of the scaled picture: for one 160 px wide it starts
        // at x 40, cutting equal strips from both sides.
        const QRect src((m_local.width() - 80) / 2, (m_local.height() - 80) / 2, 80, 80);
        p.drawImage(rect(), m_local, src);
        return;
    }
    // An invalid accent falls back to the default blue; the disc behind the initial uses the same
    // colour at one fifth opacity.
    const QColor a = m_accent.isValid() ? m_accent : QColor(33, 150, 243);
    p.fillPath(circle, QColor(a.red(), a.green(), a.blue(), 51));
    p.setPen(a);
    p.setFont(AppFonts::font(17, 800));
    p.drawText(rect(), Qt::AlignCenter, m_initial);
}

// ---- embedded section screens ----------------------------------------------------

DesktopEmbeddedPanel::DesktopEmbeddedPanel(DesktopHomeExperience* home, QWidget* parent) : HomeGlassPanel(home, parent) {
    m_title = new QLabel(this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(AppFonts::font(26, 800));
    m_title->setStyleSheet(QStringLiteral("color: white;"));
    m_subtitle = new QLabel(this);
    m_subtitle->setTextFormat(Qt::PlainText);
    m_subtitle->setFont(AppFonts::font(13, 500));
    m_subtitle->setStyleSheet(QStringLiteral("color: rgba(255,255,255,140);"));
    m_search = homeControlIcon(QStringLiteral("magnify"), QStringLiteral("Buscar"), home, this);
    connect(m_search, &QAbstractButton::clicked, this, [this] {
        // The button only asks the owner of the frame to change section; with no handler in the
        // configuration the click does nothing.
        if (m_home && m_home->config().onOpenSection) m_home->config().onOpenSection(2);
    });
    m_host = new QWidget(this);
}

// Shows a screen inside the host widget. The previous one is not removed here: setConfig deletes
// it before calling. A null body leaves the host empty.
void DesktopEmbeddedPanel::setBody(QWidget* body) {
    if (body == m_body) return;
    m_body = body;
    if (body) {
        body->setParent(m_host);
        // Qt hides a widget when its parent changes, so it has to be shown again.
        body->show();
    }
    // The panel's size has not changed, so no resize event would come to place the new body. The
    // handler does not read its argument, which is why null works.
    resizeEvent(nullptr);
}

void DesktopEmbeddedPanel::refresh() {
    if (!m_home) return;
    m_title->setText(m_home->shownTitle());
    m_subtitle->setText(m_home->shownSubtitle().isEmpty() && !m_home->config().subtitle
                            ? QStringLiteral("Explora tu biblioteca y herramientas")
                            : m_home->shownSubtitle());
}

void DesktopEmbeddedPanel::resizeEvent(QResizeEvent*) {
    const QRect in = inner();
    // QRect::right() is the last pixel inside the rectangle, one less than the left plus the
    // width; the added 1 makes the button end flush with the inner edge.
    m_search->move(in.right() - m_search->width() + 1, in.top() + 6);
    m_title->setGeometry(in.left(), in.top(), in.width() - 56, 34);
    m_subtitle->setGeometry(in.left(), in.top() + 36, in.width() - 56, 20);
    // The heading takes the top 70 px: an inner height of 500 leaves 430 for the body. A panel
    // shorter than the heading gives a height of 0, never a negative one.
    const QRect body(in.left(), in.top() + 70, in.width(), std::max(0, in.height() - 70));
    m_host->setGeometry(body);
    // The screen measures the panel, not the window.
    ToldSize::tell(m_host, body.size());
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, body.width(), body.height()), 22, 22);
    // Child widgets are not clipped by what their parent paints, so a mask on the host rounds the
    // corners of any embedded screen.
    m_host->setMask(QRegion(clip.toFillPolygon().toPolygon()));
    if (m_body) m_body->setGeometry(0, 0, body.width(), body.height());
}

// ---- the frame ---------------------------------------------------------------------

std::function<QWidget*(const QString&)>& DesktopHomeExperience::identifyScreenBuilder() {
    static std::function<QWidget*(const QString&)> builder = [](const QString&) -> QWidget* {
        return new IdentifyScreen;
    };
    return builder;
}

// The factory is called once, in the frame's constructor, so a replacement must be set before the
// frame is built.
std::function<LyricsPanelHooks()>& DesktopHomeExperience::lyricsHooksFactory() {
    static std::function<LyricsPanelHooks()> factory = [] { return LyricsPanelHooks::defaults(); };
    return factory;
}

std::function<void(SongList&)>& DesktopHomeExperience::randomOrder() {
    // Works on the list in place. loadRandom calls it before cutting the list, so a replacement
    // also decides which songs are kept.
    static std::function<void(SongList&)> order = [](SongList& songs) {
        std::shuffle(songs.begin(), songs.end(), *QRandomGenerator::global());
    };
    return order;
}

DesktopHomeExperience::DesktopHomeExperience(Config config, QWidget* parent)
    : QWidget(parent), _service(VexaService::create()) {
    // The background child covers the whole frame, so Qt need not erase the area below it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_lyrics = new LyricsPanelState(lyricsHooksFactory()(), this);
    // The configuration and the lyrics state are set before the panels are created, because each
    // panel receives this unfinished frame and may ask it for them.
    m_config = std::move(config);
    m_background = new DesktopBackground(this);
    m_sidebar = new DesktopHomeSidebar(this, this);
    m_results = new DesktopResultsPanel(this, this);
    m_embedded = new DesktopEmbeddedPanel(this, this);
    m_player = new DesktopPlayerPanel(this, this);
    m_right = new DesktopRightUtilityPanel(this, this);
    m_sidebarAnim.setDuration(220);
    m_sidebarAnim.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_sidebarAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        // Each animation step stores the width and lays out the whole frame, so the other panels
        // move along with the sidebar.
        m_sidebarShownWidth = v.toInt();
        relayout();
    });
    auto& pc = PlaybackController::instance();
    pc.initializeListeners();
    connect(&pc.currentSongNotifier, &NotifierBase::changed, this, [this] { m_lyrics->followCurrentSong(); });
    // The signal reports only later changes; this call picks up a song that is already playing.
    m_lyrics->followCurrentSong();
    UiLook::follow(this, [this] { notifyStateChanged(); });
    // Passes a copy of the configuration through the normal path, which installs the embedded body
    // and does the first refresh and layout.
    setConfig(m_config);
    const std::pair<QTimer*, int> delays[] = {
        {&m_recentsDelay, kRecentsDelayMs}, {&m_randomDelay, kRandomDelayMs}, {&m_recommendedDelay, kRecommendedDelayMs}};
    for (const auto& [timer, ms] : delays) {
        timer->setSingleShot(true);
        timer->setInterval(ms);
    }
    connect(&m_recentsDelay, &QTimer::timeout, this, [this] { detach(loadRecents()); });
    connect(&m_randomDelay, &QTimer::timeout, this, [this] { detach(loadRandom()); });
    connect(&m_recommendedDelay, &QTimer::timeout, this, [this] { detach(loadRecommended()); });
    // Waits for the event loop, so the constructor has finished and its caller can connect to the
    // signals before any load reports a result.
    QTimer::singleShot(0, this, [this] { _loadInitialData(); });
}

DesktopHomeExperience::~DesktopHomeExperience() = default;

// Replaces the configuration as a whole. The frame owns the embedded body: one that is replaced,
// or dropped by passing null, is deleted here, so callers must not use it afterwards. Passing the
// same pointer again keeps the screen and its state and only refreshes the rest.
void DesktopHomeExperience::setConfig(Config config) {
    QWidget* oldBody = m_body;
    m_config = std::move(config);
    if (m_config.embeddedBody != oldBody) {
        delete oldBody;
        m_body = m_config.embeddedBody;
        m_embedded->setBody(m_body);
    }
    notifyStateChanged();
}

QAbstractButton* DesktopHomeExperience::sectionButton(int index) const { return m_sidebar->sectionButton(index); }
QAbstractButton* DesktopHomeExperience::searchBox() const { return m_results->searchField(); }
QString DesktopHomeExperience::shownTitle() const { return m_config.title.value_or(QStringLiteral("Sección")); }
QString DesktopHomeExperience::shownSubtitle() const {
    // The fallback applies only when no subtitle was given; one given as empty stays empty.
    return m_config.subtitle.value_or(QStringLiteral("Explora tu biblioteca y herramientas"));
}
QColor DesktopHomeExperience::accent() const {
    return m_config.accentColor.isValid() ? m_config.accentColor : QColor(33, 150, 243);
}

bool DesktopHomeExperience::reducedEffects() const {
    // Economy mode reduces the effects whatever the look settings say.
    if (WindowLayoutModeController::isEconomyMode()) return true;
    return UiLook::reduceEffects(this);
}

// The single refresh path of the frame. Panels are refreshed first, then laid out, and the signal
// comes last, so listeners find the new contents and geometry in place.
void DesktopHomeExperience::notifyStateChanged() {
    if (m_background->setLook(accent(), !reducedEffects())) {
        // The panels' tint follows the accent. The parts that paint the
        // frame under themselves (the times, the seek bar, the lyrics) are
        // opaque, so the background's repaint does not reach them, and a
        // time that does not change would keep the old tint for good.
        for (QWidget* w : findChildren<QWidget*>())
            if (w->testAttribute(Qt::WA_OpaquePaintEvent)) w->update();
    }
    const bool embedded = m_body != nullptr;
    m_embedded->setVisible(embedded);
    m_results->setVisible(!embedded);
    m_embedded->refresh();
    m_sidebar->refresh();
    // The results panel is hidden while a screen is embedded, so its refresh is skipped; the call
    // that follows the removal of the body brings it up to date.
    if (!embedded) m_results->refresh();
    m_player->refresh();
    m_right->refresh();
    relayout();
    Q_EMIT stateChanged();
}

void DesktopHomeExperience::resizeEvent(QResizeEvent*) {
    // The layout class may have changed: the sidebar's fold and greeting and
    // the player's form follow it.
    m_sidebar->refresh();
    relayout();
    // The player is refreshed after the layout, when it already has its new size, while the
    // sidebar is refreshed before it.
    m_player->refresh();
}

void DesktopHomeExperience::applySidebarWidth(int target) {
    // A negative width means that no layout has happened yet. On that first layout, or while
    // hidden, the sidebar takes its width at once instead of sliding.
    if (m_sidebarShownWidth < 0 || !isVisible()) {
        m_sidebarAnim.stop();
        m_sidebarShownWidth = target;
        return;
    }
    // An animation already heading for this width is left alone; restarting it on each layout
    // would stretch its 220 ms again and again.
    if (m_sidebarAnim.state() == QAbstractAnimation::Running && m_sidebarAnim.endValue().toInt() == target) return;
    if (m_sidebarShownWidth == target) return;
    m_sidebarAnim.stop();
    // Starts from the width shown now, so toggling in the middle of a slide turns back from that
    // point.
    m_sidebarAnim.setStartValue(m_sidebarShownWidth);
    m_sidebarAnim.setEndValue(target);
    m_sidebarAnim.start();
}

// Places all the parts from the frame's size and the sidebar's current width. It also runs on each
// step of the sidebar animation, so it must stay cheap and must not restart a slide that is
// already on its way to the right width.
void DesktopHomeExperience::relayout() {
    const desktop_home::LayoutMetrics m = layoutMetrics();
    m_background->setGeometry(rect());
    const int target = desktop_home::sidebarWidth(m, _sidebarCollapsed);
    if (m_sidebarAnim.state() != QAbstractAnimation::Running) applySidebarWidth(target);
    else if (m_sidebarAnim.endValue().toInt() != target) applySidebarWidth(target);
    const int sw = m_sidebarShownWidth < 0 ? target : m_sidebarShownWidth;
    const QRect area = rect().adjusted(m.inset, m.inset, -m.inset, -m.inset);
    m_sidebar->setGeometry(area.left(), area.top(), sw, area.height());
    const bool right = !m.tight();
    // These are the gaps after the centre: two with the right panel shown, one without. The gap
    // after the sidebar is subtracted separately.
    const int gaps = right ? 2 : 1;
    const int rest = std::max(0, area.width() - sw - m.gap - gaps * m.gap);
    const int total = m.centreWeight() + m.playerWeight() + (right ? m.rightWeight() : 0);
    // The remaining width is shared by weight with integer division, and the last panel takes what
    // is left over. If 1000 px were split by weights 5, 3 and 3, the centre would get 454, the
    // player 272 and the right panel 274, so no stray pixels remain at the edge.
    const int cw = rest * m.centreWeight() / total;
    const int pw = right ? rest * m.playerWeight() / total : rest - cw;
    int x = area.left() + sw + m.gap;
    const QRect centre(x, area.top(), cw, area.height());
    // The results and the embedded panel share the same place; notifyStateChanged shows one of the
    // two.
    m_results->setGeometry(centre);
    m_embedded->setGeometry(centre);
    x += cw + m.gap;
    m_player->setGeometry(x, area.top(), pw, area.height());
    x += pw + m.gap;
    m_right->setVisible(right);
    if (right) m_right->setGeometry(x, area.top(), area.right() + 1 - x, area.height());
    Q_EMIT layoutChanged();
}

void DesktopHomeExperience::toggleSidebar() {
    _sidebarCollapsed = !_sidebarCollapsed;
    notifyStateChanged();
}

void DesktopHomeExperience::setRightTab(DesktopRightTab tab) {
    // Choosing the tab already shown does no refresh.
    if (_rightTab == tab) return;
    _rightTab = tab;
    notifyStateChanged();
}

void DesktopHomeExperience::openIdentify() {
    AppNavigator* nav = AppNavigator::of(this);
    // Uses the navigator the frame sits in, or else the root one. With neither, it returns before
    // the builder runs, so no screen is created without an owner.
    if (!nav) nav = rootNavigatorKey();
    if (!nav) return;
    nav->push(identifyScreenBuilder()(m_config.userId), RouteKind::Page);
}

void DesktopHomeExperience::openMessaging() {
    AppNavigator* nav = AppNavigator::of(this);
    if (!nav) nav = rootNavigatorKey();
    if (nav) nav->push(new MessagingScreen(m_config.userId), RouteKind::Page, {QStringLiteral("/messaging")});
}

QCoro::Task<void> DesktopHomeExperience::openYearReview() {
    QPointer<DesktopHomeExperience> self(this);
    // Copied before the wait, so the review opens for the user who asked even if the configuration
    // changes meanwhile.
    const QString user = m_config.userId;
    SocialSharingService social;
    auto call = social.annualSummary(user);
    const Result<Json> reply = co_await std::move(call);
    if (!self) co_return;
    const std::optional<home_rules::AnnualReply> parsed = reply ? home_rules::parseAnnualReply(*reply) : std::nullopt;
    // Three outcomes meet here: a failed request is logged and shown as an error, a reply without
    // a usable summary is shown as not ready yet, and only a parsed summary goes on to open the
    // screen.
    if (!parsed || !parsed->summary) {
        if (!reply) VWARN << QStringLiteral("Resumen anual no disponible: ") + reply.error();
        showSnackBar(this, reply ? QStringLiteral("Tu resumen del año aún no está listo.")
                                 : userErrorMessage(reply.error(), QStringLiteral("No se pudo abrir tu resumen del año.")));
        co_return;
    }
    AppNavigator* nav = AppNavigator::of(this);
    if (!nav) nav = rootNavigatorKey();
    if (nav) nav->push(new YearReviewScreen(user, *parsed->summary, parsed->years, parsed->previous));
}

void DesktopHomeExperience::_openRightUtilityDialog() {
    AppNavigator* nav = AppNavigator::of(this);
    if (!nav) nav = rootNavigatorKey();
    if (!nav) return;
    RouteOptions options;
    // The barrier's alpha is 0.72 of 255, truncated to 183.
    options.barrierColor = QColor(0, 0, 0, int(0.72 * 255));
    options.placement = &DesktopRightUtilityDialog::placement;
    nav->push(new DesktopRightUtilityDialog(this), RouteKind::Dialog, options);
}

void DesktopHomeExperience::signOutFromMenu() {
    // The session is cleared even when the frame goes away meanwhile; the
    // way back to the login is taken only while it is still shown.
    QPointer<DesktopHomeExperience> self(this);
    // The lambda captures nothing and takes its values as parameters. Parameters are copied into
    // the coroutine and survive the wait, whereas captures would vanish with the temporary lambda.
    // The shared pointer keeps the service alive if the frame is deleted first.
    detach([](QPointer<DesktopHomeExperience> self, std::shared_ptr<VexaService> service) -> QCoro::Task<void> {
        co_await service->saveAuth(QString(), QString());
        if (!self) co_return;
        // The root navigator comes first here, unlike in the other methods, because the whole
        // stack of screens is replaced and not just the one around this frame.
        AppNavigator* nav = rootNavigatorKey();
        if (!nav) nav = AppNavigator::of(self);
        if (nav) nav->resetTo(new MainWithCustomBar(WindowLayoutModeController::currentMode()));
    }(self, _service));
}

QCoro::Task<void> DesktopHomeExperience::_playSong(SongPtr song, SongList list, std::optional<bool> radioMode) {
    if (!song) co_return;
    const SongList queue = desktop_home::queueFor(song, list);
    // The index is looked up in the queue that will be played, not in the list that was passed in,
    // as the two may differ. A null song never gets this far.
    const int index = desktop_home::startIndexFor(song, queue);
    co_await PlaybackController::instance().playSong(song, index, queue, radioMode);
}

// ---- initial loads ---------------------------------------------------------------

// With QT_LOGGING_RULES="vexa.home.loads.debug=true" the log says when each
// load's result came in (the start-up benchmark sets it beside the picture's
// changes at the X server).
Q_LOGGING_CATEGORY(lcHomeLoads, "vexa.home.loads", QtWarningMsg)

void DesktopHomeExperience::_loadInitialData() {
    // Later calls do nothing, so the initial loads run once per frame.
    if (m_loadsStarted) return;
    m_loadsStarted = true;
    qCDebug(lcHomeLoads) << "cargas del inicio empezadas";
    detach(loadUsername());
    detach(loadAvatar());
    detach(loadMostPlayed());
    // The three song lists wait on their own timers, which spreads the requests out instead of
    // sending all six at once.
    m_recentsDelay.start();
    m_randomDelay.start();
    m_recommendedDelay.start();
}

// Gives access to a timer by the same name its load reports; any other name gives null.
const QTimer* DesktopHomeExperience::staggerTimer(const QString& which) const {
    if (which == QLatin1String("recents")) return &m_recentsDelay;
    if (which == QLatin1String("random")) return &m_randomDelay;
    if (which == QLatin1String("recommended")) return &m_recommendedDelay;
    return nullptr;
}

// Every load ends here once its answer is in, failed ones included, so the counter tells how many
// have finished, not how many succeeded. The refresh comes before the signal, so a listener finds
// the panels already updated.
void DesktopHomeExperience::loadFinishedFor(const QString& which) {
    qCDebug(lcHomeLoads) << "carga del inicio aplicada:" << which;
    ++m_loadsFinished;
    notifyStateChanged();
    Q_EMIT loadFinished(which);
}

QCoro::Task<void> DesktopHomeExperience::loadUsername() {
    QPointer<DesktopHomeExperience> self(this);
    // The local copy of the shared pointer keeps the service alive during the wait, even if the
    // frame is deleted. After the wait, members may be touched only once the guard has been
    // checked.
    auto service = _service;
    const QString name = co_await service->getSavedUsername();
    if (!self) co_return;
    _username = name;
    loadFinishedFor(QStringLiteral("username"));
}

QCoro::Task<void> DesktopHomeExperience::loadAvatar() {
    QPointer<DesktopHomeExperience> self(this);
    const QString userId = m_config.userId;
    // Starts out as a failure, so an exception leaves it that way and the load still finishes
    // normally.
    Result<Json> answer = Result<Json>::failure(QString());
    try {
        auto task = SocialSharingService().socialProfile(userId, userId);
        answer = co_await std::move(task);
    } catch (...) {
    }
    if (!self) co_return;
    if (answer.ok()) {
        const QString picture = desktop_home::avatarFromProfile(answer.value());
        // A failed request or a profile without a picture keeps the address already held.
        if (!picture.isEmpty()) _avatarUrl = picture;
    }
    loadFinishedFor(QStringLiteral("avatar"));
}

QCoro::Task<void> DesktopHomeExperience::loadMostPlayed() {
    QPointer<DesktopHomeExperience> self(this);
    auto service = _service;
    const Result<Json> r = co_await service->getMostPlayedTracks(m_config.userId);
    if (!self) co_return;
    if (r.ok()) {
        _mostPlayed = desktop_home::sortedByPlayCount(desktop_home::songsFromMaps(r.value()));
        // The recent songs may have arrived first, before there was anything to compare them with,
        // so they are filtered now. In the other order loadRecents does the filtering, and the
        // result does not depend on which answer is faster.
        if (!_recents.isEmpty()) _recents = desktop_home::withoutIds(_recents, _mostPlayed);
    }
    loadFinishedFor(QStringLiteral("mostPlayed"));
}

QCoro::Task<void> DesktopHomeExperience::loadRecents() {
    QPointer<DesktopHomeExperience> self(this);
    auto service = _service;
    const QString userId = m_config.userId;
    const SongList songs = co_await service->obtenerRecientesServidor(userId, kRecentsLimit);
    if (!self) co_return;
    // Uses the most played songs known at this moment; if that list is still empty, loadMostPlayed
    // filters again when it arrives.
    _recents = desktop_home::recentsAfterMostPlayed(songs, _mostPlayed);
    loadFinishedFor(QStringLiteral("recents"));
}

QCoro::Task<void> DesktopHomeExperience::loadRandom() {
    QPointer<DesktopHomeExperience> self(this);
    auto service = _service;
    const Json maps = co_await service->getRandomSongs(kRandomFetch);
    if (!self) co_return;
    SongList songs = desktop_home::songsFromMaps(maps);
    // Shuffling before the cut lets any song of the larger fetch be among those kept. If fewer
    // than kRandomKept came back, mid returns them all.
    randomOrder()(songs);
    _randomSongs = songs.mid(0, kRandomKept);
    loadFinishedFor(QStringLiteral("random"));
}

QCoro::Task<void> DesktopHomeExperience::loadRecommended() {
    QPointer<DesktopHomeExperience> self(this);
    auto service = _service;
    const QString userId = m_config.userId;
    const Result<Json> r = co_await service->getRecommendedTracks(userId);
    if (!self) co_return;
    // A failed request leaves the list as it was, but the load is still reported as finished.
    if (r.ok()) _recommended = desktop_home::songsFromMaps(r.value());
    loadFinishedFor(QStringLiteral("recommended"));
}
