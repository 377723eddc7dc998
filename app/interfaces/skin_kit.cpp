/*
 * Drives the common machinery under the player skins: time, cached painting, tab panels, covers
 * and the base view. New player data enters through SkinView::setData, which compares it with the
 * stored copy, stores it and hands the differences to the skin's apply. Time enters through
 * SkinClock: a step moves the skin's own animations, then the fades, then adjusts the timer's
 * pace. Tabs, swipes and direct calls meet in showTab, which asks a SkinPanelHost to build or
 * reveal the panel widget. Text, tabs and glyph buttons keep rendered pictures so that repaints
 * mostly copy them, and buildView picks the concrete skin.
 */
#include "interfaces/skin_kit.h"
#include "interfaces/skin_paint.h"
#include "platform/detach.h"
#include "widgets/progress_bar.h"
#include "interfaces/skin_gd.h"
#include "interfaces/skin_cat_paw.h"
#include "interfaces/skin_mobile_focus.h"
#include "interfaces/skin_aero.h"
#include "interfaces/skin_cyberpunk.h"
#include "interfaces/skin_modern.h"
#include "interfaces/skin_myspace.h"
#include "interfaces/skin_mystic.h"
#include "interfaces/skin_vhs.h"
#include "interfaces/skin_w7a.h"
#include "interfaces/skin_wmp.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "widgets/now_playing_controls.h"
#include "widgets/song_context_menu.h"

#include <QApplication>
#include <QGraphicsBlurEffect>
#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionSlider>
#include <QAbstractItemView>
#include <QTextLayout>
#include <limits>
#include <algorithm>
#include <cmath>

namespace {
// Shared by all clocks of the process: while true, sync starts no timer and time moves only
// through direct calls of step.
bool g_manualClock = false;
// Counts panel widgets from building to actual destruction, so a dropped panel still counts until
// the event loop has deleted it.
int g_livePanels = 0;

// A blurred copy of `source` (for glows and shadows), made once per look.
QPixmap blurredPixmap(const QPixmap& source, double blur) {
    // Nothing to blur: the source comes back as it is, without the padding added below.
    if (source.isNull() || blur <= 0) return source;
    // The result is larger than the source by this margin on each side. A blur of 4 gives 8, so a
    // 24 px glyph becomes 40 px wide. SkinGlyphButton::paintEvent repeats the formula to place the
    // picture, so the two must change together.
    const int pad = int(std::ceil(blur * 2));
    // The source's size is in device pixels while the pad is in logical ones, hence the scaling of
    // the pad alone.
    QImage canvas(source.size() + QSize(2 * pad, 2 * pad) * source.devicePixelRatio(), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        // The inner block ends this painter before the canvas is copied and its pixels are read.
        QPainter p(&canvas);
        p.drawPixmap(QPointF(pad * source.devicePixelRatio(), pad * source.devicePixelRatio()), source);
    }
    // A few box passes approximate the Gaussian well enough for decoration.
    const int radius = std::max(1, int(std::lround(blur / 2)));
    QImage img = canvas;
    // Each pass averages along rows only and then turns the image a quarter, so the second pass
    // blurs what were the columns.
    for (int pass = 0; pass < 2; ++pass) {
        QImage out(img.size(), img.format());
        const int w = img.width(), h = img.height();
        for (int y = 0; y < h; ++y) {
            const QRgb* in = reinterpret_cast<const QRgb*>(img.constScanLine(y));
            QRgb* o = reinterpret_cast<QRgb*>(out.scanLine(y));
            for (int x = 0; x < w; ++x) {
                int a = 0, r = 0, g = 0, b = 0, n = 0;
                // The window is cut at the image's edges and n counts only the pixels really read,
                // so a border pixel is not darkened by missing neighbours. Radius 2 gives a window
                // of 5 pixels inside and 3 at the very edge.
                for (int k = std::max(0, x - radius); k <= std::min(w - 1, x + radius); ++k, ++n) {
                    a += qAlpha(in[k]); r += qRed(in[k]); g += qGreen(in[k]); b += qBlue(in[k]);
                }
                // The averages are of premultiplied channels, so transparent pixels add no colour
                // of their own and the values can be stored back without conversion.
                o[x] = qRgba(r / n, g / n, b / n, a / n);
            }
        }
        img = out.transformed(QTransform().rotate(90));
    }
    // The two quarter turns have left the picture upside down; half a turn more brings it upright.
    img = img.transformed(QTransform().rotate(180));
    QPixmap px = QPixmap::fromImage(img);
    px.setDevicePixelRatio(source.devicePixelRatio());
    return px;
}
}  // namespace

// ---------------------------------------------------------------------------

SkinClock::SkinClock(QObject* parent) : QObject(parent) {
    m_timer.setInterval(kFrameMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // The step is the measured time since the last timeout, not the nominal interval, so late
        // ticks do not slow the animations. At least 1 ms is passed on because step refuses zero.
        const qint64 now = m_wall.isValid() ? m_wall.restart() : 0;
        step(std::max<qint64>(1, now));
    });
}

// Does not touch a timer that is already running: the switch is read when sync next runs, from
// setEnabled or setWanted.
void SkinClock::setManualForTests(bool manual) { g_manualClock = manual; }
// The floor of 1 keeps a zero interval from firing on every pass of the event loop. followInterval
// applies the same floor when it compares.
void SkinClock::setIntervalMs(int ms) { m_timer.setInterval(std::max(1, ms)); }

void SkinClock::setEnabled(bool enabled) {
    m_enabled = enabled;
    sync();
}
void SkinClock::setWanted(bool wanted) {
    m_wanted = wanted;
    sync();
}

// The timer runs only while the clock is enabled, wanted and not manual. It is touched only when
// that answer changes, so repeated calls do not disturb a running interval.
void SkinClock::sync() {
    const bool run = m_enabled && m_wanted && !g_manualClock;
    if (run && !m_timer.isActive()) {
        // Restarting the wall time here leaves the pause out of the next step: after ten seconds
        // of standing still, the first tick covers only its own interval.
        m_wall.start();
        m_timer.start();
    } else if (!run && m_timer.isActive()) {
        m_timer.stop();
    }
}

// Needs the clock enabled but not wanted, so a direct call works while the timer is stopped.
void SkinClock::step(qint64 ms) {
    if (!m_enabled || ms <= 0) return;
    // Added before the signal, so receivers that ask for the elapsed time, as the fades do, see
    // the new value.
    m_elapsed += ms;
    ++m_frames;
    Q_EMIT ticked(m_elapsed);
}

// ---------------------------------------------------------------------------

SkinPanelHost::SkinPanelHost(QWidget* area, bool keepAll) : QObject(area), m_area(area), m_keepAll(keepAll) {}
SkinPanelHost::~SkinPanelHost() { release(); }
int SkinPanelHost::livePanels() { return g_livePanels; }

int SkinPanelHost::built() const {
    int n = 0;
    // A widget deleted elsewhere has emptied its pointer and no longer counts.
    for (const auto& w : m_widgets) n += w ? 1 : 0;
    return n;
}

namespace {
// Takes the slot by reference and empties it first, so anything that runs during the hiding
// already finds the host without this panel.
void dropPanel(QPointer<QWidget>& slot) {
    if (!slot) return;
    // Hidden and detached at once so no second copy is ever on screen;
    // deleted from the loop (we may be inside one of its events).
    QWidget* w = slot;
    slot = nullptr;
    w->hide();
    w->setParent(nullptr);
    w->deleteLater();
}
}  // namespace

void SkinPanelHost::release() {
    for (auto& w : m_widgets) dropPanel(w);
    // With no current panel, the next show builds again, even for the index shown before.
    m_current = -1;
}

// Puts one panel on screen. The others are hidden when the host keeps all, or dropped otherwise,
// and the wanted one is built only if its slot is empty. The data is used only for building: a
// kept panel is shown again without being given the new record.
void SkinPanelHost::show(int panel, const PlayerSkinData& data) {
    if (panel < 0 || panel > 2) return;
    // The widget is tested too, so a panel that was deleted meanwhile is rebuilt when its index is
    // asked for again.
    if (panel == m_current && m_widgets[panel]) return;
    for (int i = 0; i < 3; ++i) {
        if (i == panel || !m_widgets[i]) continue;
        if (m_keepAll) m_widgets[i]->hide();
        else dropPanel(m_widgets[i]);
    }
    // Set before building: if the builder is absent or returns null, the index still names the
    // wanted panel, and a later call with the same index tries again.
    m_current = panel;
    if (!m_area) return;
    if (!m_widgets[panel]) {
        QWidget* w = nullptr;
        if (panel == Queue && data.buildQueueList) w = data.buildQueueList();
        else if (panel == History && data.buildHistoryList) w = data.buildHistoryList();
        else if (panel == Lyrics && data.buildLyricsTab) w = data.buildLyricsTab();
        if (!w) return;
        ++g_livePanels;
        // Connected without a receiver object, so the count also falls when the widget outlives
        // this host.
        QObject::connect(w, &QObject::destroyed, [] { --g_livePanels; });
        // Changing the parent hides a widget in Qt, which is why the show at the end is needed for
        // new panels as well as for kept ones.
        w->setParent(m_area);
        m_widgets[panel] = w;
    }
    // Sized before being shown, so the first paint already has the area's size.
    fit();
    m_widgets[panel]->show();
}

// Hidden panels are resized as well, so a kept tab has the right size when it returns. It has to
// be called again whenever the area changes size.
void SkinPanelHost::fit() {
    if (!m_area) return;
    for (auto& w : m_widgets)
        if (w) w->setGeometry(m_area->rect());
}

// ---------------------------------------------------------------------------

double skinClamp(double value, double lower, double upper) {
    // Crossed bounds are accepted and the upper one wins: a value of 50 between 100 and 80 gives
    // 80. std::clamp has no defined result there.
    if (upper < lower) return std::max(0.0, upper);
    // The outer maximum keeps the answer from going below zero, even with a negative upper bound:
    // 5 between -10 and -2 gives 0.
    return std::max(0.0, std::min(std::max(value, lower), upper));
}

// ---------------------------------------------------------------------------

namespace skin_glyphs {
QString play(bool isPlaying) { return isPlaying ? QStringLiteral("pause") : QStringLiteral("play"); }
QString repeat(RepeatMode mode) { return mode == RepeatMode::one ? QStringLiteral("repeat-once") : QStringLiteral("repeat"); }
// Strictly above one hundredth, so the lowest slider positions, 0 to 10 of 1000, already show the
// muted glyph.
QString volume(double volume) { return volume > 0.01 ? QStringLiteral("volume-high") : QStringLiteral("volume-off"); }
QString heart(bool isFavorite) { return isFavorite ? QStringLiteral("heart") : QStringLiteral("heart-outline"); }
QString heartName(bool isFavorite) { return isFavorite ? QStringLiteral("Quitar de Me gusta") : QStringLiteral("Me gusta"); }
QString playName(bool isPlaying) { return isPlaying ? QStringLiteral("Pausar") : QStringLiteral("Reproducir"); }
// One colour per mode; none leaves the switch for the translucent white at the end.
QColor repeatColor(RepeatMode mode) {
    switch (mode) {
    case RepeatMode::one: return QColor(0xFFFF9800);
    case RepeatMode::all: return AppColors::primary;
    case RepeatMode::none: break;
    }
    // fromRgba is needed for the alpha, 0x8A or about 54 %. The QColor constructor that takes a
    // plain number, used for the orange above, ignores the alpha byte.
    return QColor::fromRgba(0x8AFFFFFF);
}
}  // namespace skin_glyphs

namespace skin_tabs {
// Tab names by panel index. glyphs() below is in the same order, so a change of order must be made
// in both.
const QStringList& names() {
    static const QStringList n{QStringLiteral("Siguiente"), QStringLiteral("Historial"), QStringLiteral("Letra")};
    return n;
}
const QStringList& glyphs() {
    static const QStringList g{QStringLiteral("playlist-music"), QStringLiteral("history"), QStringLiteral("text-box-outline")};
    return g;
}
}  // namespace skin_tabs

// Lays the buttons in a row that ends at `right` and answers where the row begins. With right 300,
// three buttons 30 wide and a gap of 2, x starts at 300 - 90 - 4 = 206, then 238 and 270, and 206
// is returned. An empty list returns `right`, or 0 if that is negative.
int skinCaptionButtons(const QList<QWidget*>& buttons, int right, int top, QSize size, int gap) {
    const int n = int(buttons.size());
    int x = right - n * size.width() - std::max(0, n - 1) * gap;
    const int first = x;
    for (QWidget* b : buttons) {
        // Only the placed position is held at 0, while x goes on counting from its real value. In
        // a row that is too narrow, the first buttons therefore pile up at the left edge and the
        // last ones keep their places.
        b->setGeometry(std::max(0, x), top, size.width(), size.height());
        x += size.width() + gap;
    }
    return std::max(0, first);
}

// ---------------------------------------------------------------------------

SkinText::SkinText(SkinTextLook look, QWidget* parent) : QWidget(parent), m_look(std::move(look)) {
    // Clicks fall through to what lies beneath, and isControl below leaves such widgets out of the
    // busy boxes.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
}

void SkinText::setText(const QString& text) {
    if (text == m_text) return;
    m_text = text;
    // No real width is -1, so the next linesFor lays the text out again; the null picture makes
    // the next paint draw it again.
    m_cacheWidth = -1;
    m_picture = QPixmap();
    setAccessibleName(text);
    updateGeometry();
    update();
}

// Makes no comparison with the old look: each call discards the layout and the picture, even when
// nothing differs.
void SkinText::setLook(const SkinTextLook& look) {
    m_look = look;
    m_cacheWidth = -1;
    m_picture = QPixmap();
    updateGeometry();
    update();
}

// Splits the text into at most maxLines lines for a width. With a limit of 2, the first line comes
// from the text layout and the second is everything left over, elided to fit.
QStringList SkinText::linesFor(int width) const {
    // One width is remembered. Asking heightForWidth about another width replaces the entry, and
    // the next paint at the real width computes it again.
    if (width == m_cacheWidth) return m_cache;
    QStringList lines;
    // Capitals are usually wider, so the change has to come before the measuring and wrapping.
    const QString text = m_look.upperCase ? m_text.toUpper() : m_text;
    const QFont font = m_look.style.font();
    const QFontMetricsF fm(font);
    if (!text.isEmpty() && width > 0) {
        QTextLayout layout(text, font);
        QTextOption opt;
        // Breaks between words where possible and inside a word only when it does not fit on a
        // line by itself.
        opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(opt);
        layout.beginLayout();
        // A limit of zero or less counts as one line.
        const int limit = std::max(1, m_look.maxLines);
        while (true) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) break;
            line.setLineWidth(width);
            // With a limit of one this holds on the first pass, so the whole text is elided.
            // simplified() turns line breaks in the rest into single spaces; text that fits comes
            // back without an ellipsis.
            if (lines.size() == limit - 1) {
                // The last allowed line takes the rest, cut with an ellipsis.
                lines << fm.elidedText(text.mid(line.textStart()).simplified(), Qt::ElideRight, width);
                break;
            }
            // The space at a wrap point belongs to the line before it; left in place, it would
            // push centred or right-aligned lines sideways.
            lines << text.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
    }
    m_cache = lines;
    m_cacheWidth = width;
    return lines;
}

QStringList SkinText::shownLines() const { return linesFor(width()); }

int SkinText::heightForWidth(int w) const {
    const QFontMetricsF fm(m_look.style.font());
    // The taller of the font's own height and size times line height, with line heights below 1
    // taken as 1. Size 20 at 1.2 gives 24 against a font height of, say, 23, so two lines need 48.
    // paintLines uses the same formula and must stay in step.
    const double lineH = std::max(fm.height(), m_look.style.size * std::max(1.0, m_look.style.lineHeight));
    // An empty text still takes the height of one line, so the layout does not jump when the text
    // arrives.
    const int n = std::max<int>(1, int(linesFor(w).size()));
    return int(std::ceil(lineH * n));
}

QSize SkinText::sizeHint() const {
    const QFontMetricsF fm(m_look.style.font());
    return QSize(int(std::ceil(fm.horizontalAdvance(m_text))), heightForWidth(std::max(1, width())));
}

void SkinText::resizeEvent(QResizeEvent*) {
    m_cacheWidth = -1;
    m_picture = QPixmap();
}

void SkinText::paintEvent(QPaintEvent* e) {
    ++m_paints;
    // The lines are laid out and drawn (shadows and glow included) once per
    // text, look and size: a skin's moving backdrop repaints the widget on
    // every step, and shaping the text again each time cost more than the
    // rest of the frame.
    const qreal dpr = devicePixelRatioF();
    // The comparison is in device pixels, so moving to a screen with another scale also draws a
    // new picture.
    if (m_picture.isNull() || m_picture.size() != size() * dpr) {
        ++m_renders;
        m_picture = skin_paint::canvas(size(), dpr);
        QPainter c(&m_picture);
        paintLines(c);
    }
    QPainter p(this);
    skin_paint::copyLook(p, e->region(), m_picture);
}

void SkinText::paintLines(QPainter& p) const {
    p.setRenderHint(QPainter::TextAntialiasing);
    const QFont font = m_look.style.font();
    p.setFont(font);
    const QFontMetricsF fm(font);
    const double lineH = std::max(fm.height(), m_look.style.size * std::max(1.0, m_look.style.lineHeight));
    const QStringList lines = linesFor(width());
    double y = 0;
    const double total = lineH * lines.size();
    // Text taller than the widget gets a negative start here and overflows equally above and
    // below. Without a vertical flag, y stays 0 and the text hangs from the top.
    if (m_look.align & Qt::AlignVCenter) y = (height() - total) / 2;
    else if (m_look.align & Qt::AlignBottom) y = height() - total;
    const Qt::Alignment h = m_look.align & Qt::AlignHorizontal_Mask;
    for (const QString& line : lines) {
        const QRectF box(0, y, width(), lineH);
        // Shadows first, then the glow, then the text, each over the one before. This goes line by
        // line, so a lower line's shadow may fall on the line above it.
        for (const TextShadow& s : m_look.style.shadows) {
            p.setPen(s.color);
            p.drawText(box.translated(s.offset), int(h | Qt::AlignVCenter), line);
        }
        if (m_look.glow.isValid()) {
            QColor g = m_look.glow;
            // Two rings around the letters, the inner at half the glow's opacity and the outer at
            // a quarter: a glow of 0.8 is drawn at 0.4 and then 0.2.
            for (int r = 1; r <= 2; ++r) {
                g.setAlphaF(m_look.glow.alphaF() * (r == 1 ? 0.5f : 0.25f));
                p.setPen(g);
                skin_paint::glowRing(p, box, int(h | Qt::AlignVCenter), line, r);
            }
        }
        p.setPen(m_look.style.color);
        p.drawText(box, int(h | Qt::AlignVCenter), line);
        y += lineH;
    }
}

// ---------------------------------------------------------------------------

void SkinStillLayer::paintEvent(QPaintEvent* e) {
    // The subclass provides the drawing in paintStill and the test for an outdated picture in
    // lookStale; this method only passes them on with the cached look and the exposed region.
    skin_paint::paintFromLook(this, e->region(), m_look, lookStale(), [this](QPainter& p) { paintStill(p); });
}

SkinKey::SkinKey(const QString& accessibleName, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), m_action(std::move(action)) {
    setAccessibleName(accessibleName);
    setToolTip(accessibleName);
    setCursor(Qt::PointingHandCursor);
    // Reached with the Tab key but not focused by a click, so the focus outline does not appear
    // under the mouse.
    setFocusPolicy(Qt::TabFocus);
    // clicked also comes from the keyboard, so both ways run the same action. An empty action is
    // allowed and does nothing.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action) m_action();
    });
}

SkinGlyphButton::SkinGlyphButton(const QString& accessibleName, std::function<void()> action, QWidget* parent)
    : SkinKey(accessibleName, std::move(action), parent) {}

void SkinGlyphButton::setLook(const Look& look) {
    // The picture is tested as well, so the first call goes through even when the look equals the
    // default one.
    if (look == m_look && !m_pixmap.isNull()) return;
    m_look = look;
    const qreal dpr = devicePixelRatioF();
    m_pixmap = AppIcons::pixmap(look.glyph, look.color, look.glyphSize, dpr);
    // The shadow is the same glyph in translucent black, blurred once here so that painting only
    // has to copy it.
    m_shadowPixmap = look.shadow ? blurredPixmap(AppIcons::pixmap(look.glyph, QColor(0, 0, 0, 170), look.glyphSize, dpr), look.shadowBlur)
                                 : QPixmap();
    update();
}

void SkinGlyphButton::paintEvent(QPaintEvent*) {
    ++m_paints;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    if (m_look.fill.isValid()) {
        // The disc gives up half the glow's width on each side so that the glow stays inside the
        // widget. A 48 px button with a glow of 12 has a 36 px disc, and the widest ring brings it
        // back to 48.
        const double d = std::min(r.width(), r.height()) - 2 * std::max(0.0, m_look.glowBlur / 2);
        const QRectF disc(r.center().x() - d / 2, r.center().y() - d / 2, d, d);
        if (m_look.glowColor.isValid()) {
            // Three discs from the largest inwards, each with a third of the glow's opacity. They
            // overlap, so the light is strongest next to the button: with a glow of 12 they reach
            // 6, 4 and 2 px beyond it.
            for (int i = 3; i >= 1; --i) {
                QColor g = m_look.glowColor;
                g.setAlphaF(m_look.glowColor.alphaF() / 3.0f);
                p.setPen(Qt::NoPen);
                p.setBrush(g);
                const double grow = m_look.glowBlur / 2 * i / 3.0;
                p.drawEllipse(disc.adjusted(-grow, -grow, grow, grow));
            }
        }
        p.setPen(Qt::NoPen);
        p.setBrush(isDown() ? m_look.fill.darker(115) : m_look.fill);
        p.drawEllipse(disc);
    } else if (underMouse() || isDown()) {
        QPainterPath hover;
        hover.addRoundedRect(r, 8, 8);
        p.fillPath(hover, QColor(255, 255, 255, isDown() ? 40 : 20));
    }
    if (hasFocus()) {
        p.setPen(QPen(QColor(255, 255, 255, 120), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
    const double g = m_look.glyphSize;
    const QRectF glyph(r.center().x() - g / 2, r.center().y() - g / 2, g, g);
    // The padding matches the margin blurredPixmap added, so the shadow is drawn at its own size
    // and then moved one pixel down and right. The empty source rectangle means the whole pixmap.
    if (!m_shadowPixmap.isNull()) {
        const double pad = std::ceil(m_look.shadowBlur * 2);
        p.drawPixmap(glyph.adjusted(-pad, -pad, pad, pad).translated(1, 1), m_shadowPixmap, QRectF());
    }
    p.drawPixmap(glyph, m_pixmap, QRectF());
}

// ---------------------------------------------------------------------------

SkinTab::SkinTab(const QString& text, const QString& accessibleName, QWidget* parent) : QAbstractButton(parent) {
    setText(text);
    setAccessibleName(accessibleName);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // A fade needs an earlier look to start from, so a tab not yet painted, or not visible,
    // changes at once. The same happens when startFade refuses because no enabled clock is
    // attached.
    connect(this, &QAbstractButton::toggled, this, [this] {
        SkinView* view = m_fadeMs > 0 && m_painted && isVisible() ? SkinView::enclosing(this) : nullptr;
        m_fading = view && view->startFade(this, m_fadeMs);
    });
}

QPixmap SkinTab::lookPixmap(bool selected) {
    QPixmap pm = skin_paint::canvas(size(), devicePixelRatioF());
    QPainter p(&pm);
    paintLook(p, selected);
    return pm;
}

void SkinTab::paintEvent(QPaintEvent*) {
    m_painted = true;
    SkinView* view = m_fading ? SkinView::enclosing(this) : nullptr;
    // A fade the view no longer knows reports 1, which clears the flag on the next line, so this
    // same paint already draws the final state.
    const double t = view ? view->fadeProgress(this) : 1.0;
    m_fading = t < 1.0;
    QPainter p(this);
    if (!m_fading && m_keepLook) {
        // Drawn once per state and size, copied on the repaints a moving
        // backdrop asks for.
        const qreal dpr = devicePixelRatioF();
        // Two bits, checked and focused, so a checked tab with the focus is 3. A look that depends
        // on anything beyond these, the text and the size would be copied stale.
        const int state = (isChecked() ? 1 : 0) | (hasFocus() ? 2 : 0);
        if (m_kept.isNull() || m_kept.size() != size() * dpr || m_keptState != state || m_keptText != text()) {
            m_kept = lookPixmap(isChecked());
            m_keptState = state;
            m_keptText = text();
        }
        p.drawPixmap(0, 0, m_kept);
        return;
    }
    if (!m_fading) {
        paintLook(p, isChecked());
        return;
    }
    // The cubic ease runs ahead at first: halfway through the time it gives 1 - 0.125 = 0.875.
    const double e = m_easeOut ? 1 - std::pow(1 - t, 3) : t;
    // The toggle has already happened, so the old look is the opposite of the current state. Both
    // pictures are drawn anew on each frame of the fade.
    const QPixmap from = lookPixmap(!isChecked()), to = lookPixmap(isChecked());
    p.setOpacity(1 - e);
    p.drawPixmap(0, 0, from);
    p.setOpacity(e);
    p.drawPixmap(0, 0, to);
}

// ---------------------------------------------------------------------------

SkinSlider::SkinSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    // Volume is held in thousandths, so 0.5 is position 500 and the callback gets it divided back.
    setRange(0, 1000);
    setAccessibleName(QStringLiteral("Volumen"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    m_look.filled = AppColors::primary;
    // Comes from dragging and keys alike; showValue blocks it, so a volume set by the player is
    // not reported back as a change.
    connect(this, &QSlider::valueChanged, this, [this](int v) {
        if (m_onChanged) m_onChanged(v / 1000.0);
    });
}

void SkinSlider::setLook(const Look& look) {
    m_look = look;
    update();
}

void SkinSlider::showValue(double value) {
    // While the user holds the thumb, values from outside are ignored, or a late update would pull
    // it away from the pointer.
    if (isSliderDown()) return;
    const QSignalBlocker block(this);
    setValue(int(std::lround(std::clamp(value, 0.0, 1.0) * 1000)));
}

// The thumb's centre travels from one radius inside the left edge to one inside the right. With a
// width of 216 and a radius of 8 the travel is 200, so x = 58 gives 50 / 200, position 250. The
// minimum span of 1 avoids a division by zero in a very narrow slider.
int SkinSlider::valueAtX(double x) const {
    const double r = m_look.thumbRadius;
    const double span = std::max(1.0, width() - 2 * r);
    const double frac = std::clamp((x - r) / span, 0.0, 1.0);
    return minimum() + int(std::lround(frac * (maximum() - minimum())));
}

void SkinSlider::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return QSlider::mousePressEvent(e);
    // Marked as held before the value changes, so a showValue set off by the change callback is
    // already ignored. The value then jumps to the pointer, instead of QSlider's usual step
    // towards it.
    setSliderDown(true);
    setValue(valueAtX(e->position().x()));
    e->accept();
}

void SkinSlider::mouseMoveEvent(QMouseEvent* e) {
    if (!isSliderDown()) return QSlider::mouseMoveEvent(e);
    setValue(valueAtX(e->position().x()));
    e->accept();
}

void SkinSlider::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !isSliderDown()) return QSlider::mouseReleaseEvent(e);
    // The last position is taken while the slider still counts as held; only then may showValue
    // move it again.
    setValue(valueAtX(e->position().x()));
    setSliderDown(false);
    e->accept();
}

void SkinSlider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double r = m_look.thumbRadius;
    // The same inset as in valueAtX. If the two differed, the thumb would not be drawn under the
    // pointer that dragged it.
    const double left = r, right = width() - r;
    const double cy = height() / 2.0;
    const double frac = maximum() > minimum() ? double(value() - minimum()) / (maximum() - minimum()) : 0;
    const double x = left + (right - left) * frac;
    const double th = m_look.trackHeight;
    p.setPen(Qt::NoPen);
    p.setBrush(m_look.empty);
    p.drawRoundedRect(QRectF(left, cy - th / 2, std::max(0.0, right - left), th), th / 2, th / 2);
    p.setBrush(m_look.filled);
    p.drawRoundedRect(QRectF(left, cy - th / 2, std::max(0.0, x - left), th), th / 2, th / 2);
    p.drawEllipse(QPointF(x, cy), r, r);
    if (hasFocus()) {
        p.setPen(QPen(QColor(255, 255, 255, 150), 1));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(x, cy), r + 2, r + 2);
    }
}

// ---------------------------------------------------------------------------

QPixmap SkinArtworkCache::at(const QString& songId, const QImage& image, int edge) {
    // The image is not part of the key: the first picture stored for a song and edge is returned
    // from then on, whatever image is passed.
    const QString key = songId + QLatin1Char('@') + QString::number(edge);
    auto it = m_pixmaps.constFind(key);
    if (it != m_pixmaps.cend()) return *it;
    // A missing image is not stored, so a later call with the loaded one still fills the entry.
    if (image.isNull() || edge <= 0) return QPixmap();
    ++m_scaled;
    // Scaled until the shorter side equals the edge, so the picture may be larger than a square:
    // 600 x 400 at edge 300 becomes 450 x 300, and whoever draws it has to crop.
    const QPixmap px = QPixmap::fromImage(image.scaled(edge, edge, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
    m_pixmaps.insert(key, px);
    return px;
}

// ---------------------------------------------------------------------------

bool SkinCoverSlot::update(const PlayerSkinData& d, int edge, QWidget* parent, bool coverAsFallback) {
    const QString id = d.song ? d.song->id : QString();
    const bool gif = d.gifUrl.has_value();
    // Nothing to do if edge, song and GIF state are the same and the slot holds what it should: a
    // live widget, or nothing when a GIF takes its place. If the builder gave no widget, the test
    // fails and the next call tries again.
    if (m_built && edge == m_edge && id == m_for && gif == m_gif && (m_widget || (gif && !coverAsFallback))) return false;
    if (m_widget) {
        // Hidden at once because the deletion waits for the event loop, and the old cover would
        // otherwise show beside the new one.
        m_widget->hide();
        m_widget->deleteLater();
        m_widget = nullptr;
    }
    m_built = true;
    m_edge = edge;
    m_for = id;
    m_gif = gif;
    if ((!gif || coverAsFallback) && d.buildCover) {
        m_widget = d.cover(double(edge));
        if (m_widget) {
            // Taking the new parent hides the widget, hence the explicit show after it.
            m_widget->setParent(parent);
            m_widget->setGeometry(0, 0, edge, edge);
            m_widget->show();
        }
    }
    // True reports that the slot was renewed, even if it is now empty because of a GIF or an
    // absent builder.
    return true;
}

// Answers whether the cover hides what lies behind it. Anything but a visible artwork widget,
// showing its placeholder or an opaque image of matching shape, gives false.
bool SkinCoverSlot::hidesBehind() const {
    auto* art = qobject_cast<SongArtwork*>(m_widget.data());
    if (!art || art->isHidden()) return false;
    if (art->state() == SongArtwork::State::Placeholder) return true;
    const QImage image = art->image();
    // The proportions are compared by cross products to avoid division, with a slack of about one
    // pixel. In a 300 x 300 widget, an image of 600 x 598 differs by 600 and passes, while 600 x
    // 590 differs by 3000 and fails.
    return art->state() == SongArtwork::State::Image && !image.isNull() && !image.hasAlphaChannel() &&
           std::abs(image.width() * art->height() - image.height() * art->width()) <= std::max(image.width(), image.height());
}

// ---------------------------------------------------------------------------

SongContextMenuWrapper* skinSongMenu(QWidget* glyph, const PlayerSkinData& data, QWidget* parent) {
    // The song and user are taken as they stand at this call. The button is turned off because the
    // wrapped glyph itself opens the menu when tapped.
    SongContextMenuWrapper::Options o;
    o.song = data.song;
    o.userId = data.userId;
    o.showMenuButton = false;
    o.buttonAlignment = Qt::AlignTop | Qt::AlignRight;
    o.buttonPadding = QMargins(0, 4, 8, 0);
    o.openOnTap = true;
    auto* wrapper = new SongContextMenuWrapper(glyph, std::move(o), parent);
    wrapper->setAccessibleName(QStringLiteral("Menú de la canción"));
    return wrapper;
}

// ---------------------------------------------------------------------------

SkinView::SkinView(PlayerSkin member, const PlayerSkinData& data, SkinFlags flags, QWidget* parent)
    : QWidget(parent), m_member(member), m_data(data), m_flags(flags) {}

// Finds a place for the chip: the standard box if it is free, else the cheapest candidate that
// touches no busy box, else the one with the least overlap. An empty room means no outer limit.
QRect SkinView::chipClearOf(const QRect& standard, const QList<QRect>& busy, const QRect& room) {
    const auto overlap = [&](const QRect& box) {
        qint64 area = 0;
        for (const QRect& b : busy) {
            if (b.isEmpty()) continue;
            const QRect i = box.intersected(b);
            // Overlaps are added per busy box, so an area shared by two of them weighs twice.
            if (!i.isEmpty()) area += qint64(i.width()) * i.height();
        }
        return area;
    };
    const auto inside = [&](const QRect& box) { return room.isEmpty() || room.contains(box); };
    if (inside(standard) && overlap(standard) == 0) return standard;
    // The places worth trying: beside or under and over each busy box, and
    // against the room's edges, at the standard column and row.
    const int w = standard.width(), h = standard.height();
    // The standard column and row are candidates themselves, so a move along one axis alone is
    // also tried.
    QList<int> xs{standard.left()}, ys{standard.top()};
    for (const QRect& b : busy) {
        if (b.isEmpty()) continue;
        // QRect::right() is the last pixel inside, so 9 more leaves a gap of 8, the same as on the
        // left. A box at 100 that is 40 wide ends at 139, and the chip starts at 148.
        xs << b.left() - 8 - w << b.right() + 9;
        ys << b.bottom() + 6 << b.top() - 6 - h;
    }
    if (!room.isEmpty()) {
        // Four pixels inside either edge: in a room 200 wide from 0, right() is 199 and the chip's
        // last column is 195.
        xs << room.left() + 4 << room.right() - 3 - w;
        ys << room.top() + 4 << room.bottom() - 3 - h;
    }
    struct Place { qint64 cost; QRect box; };
    std::vector<Place> places;
    // Columns and rows are combined freely. With n busy boxes and a room there are 3 + 2n of each,
    // so five boxes give 13 x 13 = 169 places.
    places.reserve(size_t(xs.size()) * size_t(ys.size()));
    for (int y : ys)
        for (int x : xs) {
            const QRect box(x, y, w, h);
            if (!inside(box)) continue;
            // Along the row first: a step up or down costs three sideways.
            places.push_back({3 * qint64(std::abs(y - standard.top())) + std::abs(x - standard.left()), box});
        }
    // Cheapest first, so the first place without overlap in the loop below is also the nearest by
    // this measure and can be returned at once.
    std::sort(places.begin(), places.end(), [](const Place& a, const Place& b) { return a.cost < b.cost; });
    QRect best = inside(standard) ? standard : QRect();
    // Starts from the standard box where that lies inside the room. A candidate must overlap
    // strictly less to replace it, so on equal terms the cheaper place stays.
    qint64 bestOverlap = best.isNull() ? std::numeric_limits<qint64>::max() : overlap(standard);
    for (const Place& p : places) {
        const qint64 o = overlap(p.box);
        if (o == 0) return p.box;
        if (o < bestOverlap) {
            bestOverlap = o;
            best = p.box;
        }
    }
    // No candidate fits inside the room, for instance when the chip is larger than it: the
    // standard box is used although it sticks out.
    return best.isNull() ? standard : best;
}

// The skin's preferred box is the starting point of the search, and the boxes the skin names are
// avoided along with its live controls. All of it is in the view's own coordinates.
QRect SkinView::qualityChipBox(const QRect& standard) const {
    QList<QRect> busy = controlBoxes();
    busy << chipKeepsOff();
    return chipClearOf(preferredChipBox(standard), busy, rect());
}

namespace {
// Whether `w` takes taps or keys: a button, a slider, a list, or a widget
// that takes the focus (linked text, a lyrics view).
bool isControl(const QWidget* w) {
    // Tested first, so a widget that lets the mouse through is left out even if it could take the
    // focus.
    if (w->testAttribute(Qt::WA_TransparentForMouseEvents)) return false;
    if (qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QAbstractSlider*>(w) ||
        qobject_cast<const QAbstractItemView*>(w))
        return true;
    return w->focusPolicy() != Qt::NoFocus;
}
}  // namespace

QList<QRect> SkinView::controlBoxes() const {
    QList<QRect> boxes;
    const QList<QWidget*> all = findChildren<QWidget*>();
    for (const QWidget* w : all) {
        // Visibility is judged relative to this view, so the answer also holds before the view
        // itself is on screen.
        if (!w->isVisibleTo(this) || !isControl(w)) continue;
        // Clipped by every parent on the way up: only what shows counts.
        QRect box = w->rect();
        const QWidget* at = w;
        while (at && at != this) {
            // First moved into the parent's coordinates, then cut to the parent's area. A control
            // scrolled out of its container ends with an empty box and is left out.
            box.translate(at->pos());
            const QWidget* parent = at->parentWidget();
            if (parent) box &= parent->rect();
            at = parent;
        }
        if (at == this && !box.isEmpty()) boxes << box;
    }
    return boxes;
}

QAbstractButton* skinControlNamed(const QString& name, const SkinCommonControls& c,
                                  const QList<std::pair<QString, QAbstractButton*>>& extra) {
    // This list and the array of buttons below run in parallel: position i in one belongs to
    // position i in the other.
    static const QStringList names{QStringLiteral("gif"),  QStringLiteral("picture"), QStringLiteral("favorite"),
                                   QStringLiteral("shuffle"), QStringLiteral("previous"), QStringLiteral("play"),
                                   QStringLiteral("next"), QStringLiteral("repeat"),  QStringLiteral("volume")};
    QAbstractButton* const buttons[] = {c.gif, c.picture, c.favorite, c.shuffle, c.previous, c.play, c.next, c.repeat, c.volume};
    const int i = int(names.indexOf(name));
    // A standard name ends the search even when the skin has no such button and the entry is null;
    // `extra` is not asked then.
    if (i >= 0) return buttons[i];
    for (const auto& [n, b] : extra)
        if (n == name) return b;
    return nullptr;
}

// The callback is looked up when the action runs, not when it is made, so buttons built once use
// what the latest setData brought. The function holds a plain pointer to the view and must not
// outlive it.
std::function<void()> SkinView::recordAction(PlayerSkinData::Action PlayerSkinData::*member) const {
    return [this, member] {
        const auto& fn = data().*member;
        if (fn) fn();
    };
}

std::function<void()> SkinView::loadGifAction() const {
    return [this] {
        if (data().onLoadRandomGif) detach(data().onLoadRandomGif());
    };
}

QRect SkinView::boxOf(const QWidget* child) const {
    // isHidden speaks of the child alone: one inside a hidden parent still gives its box.
    if (!child || child->isHidden()) return {};
    return QRect(child->mapTo(this, QPoint(0, 0)), child->size());
}

// Runs before QWidget's destructor deletes the children, so the panels are detached first and left
// to the event loop instead of dying with their area.
SkinView::~SkinView() {
    // The panels go back before any of the skin's children.
    if (m_stripPanels) m_stripPanels->release();
}

// Tab i belongs to panel i. The host keeps visited panels alive, and the first one opens right
// away. Every call makes a new host and connects the tabs again, so it is meant for one call per
// view.
void SkinView::useTabStrip(QWidget* area, const QList<QAbstractButton*>& tabs) {
    m_stripPanels = new SkinPanelHost(area, true);
    m_stripTabs.clear();
    for (int i = 0; i < tabs.size(); ++i) {
        m_stripTabs << tabs[i];
        connect(tabs[i], &QAbstractButton::clicked, this, [this, i] { showTab(i); });
    }
    showTab(0);
}

void SkinView::showSeek(LoopableProgressBar* bar) const {
    LoopableProgressBar::Fields f;
    f.position = m_data.position;
    f.duration = m_data.duration;
    f.onSeek = m_data.onSeek;
    bar->setFields(std::move(f));
}

SkinSlider* SkinView::makeVolumeSlider(const SkinSlider::Look& look, QWidget* parent) {
    auto* slider = new SkinSlider(parent);
    slider->setObjectName(QStringLiteral("volumeSlider"));
    slider->setAccessibleName(QStringLiteral("Volumen"));
    slider->setLook(look);
    // The callback is read from the current data at each change, so the slider need not be rebuilt
    // when the data is replaced.
    slider->setOnChanged([this](double v) {
        if (data().onVolumeChanged) data().onVolumeChanged(std::clamp(v, 0.0, 1.0));
    });
    return slider;
}

// Unlike useTabStrip, this neither connects the tabs' clicks nor opens a panel; that stays with
// the caller.
void SkinView::ownPanels(SkinPanelHost* host, const QList<QAbstractButton*>& tabs) {
    m_stripPanels = host;
    m_stripTabs.clear();
    for (QAbstractButton* t : tabs) m_stripTabs << t;
}

namespace {
// Watches the presses, moves and releases inside a skin's panel area (they
// reach the lists' viewports and the lyrics, not the area itself) and
// turns a horizontal swipe there into a panel change. It only watches: the
// widgets under the finger get every event as before.
class PanelSwipe : public QObject {
public:
    // Travel before a drag counts as sideways, and the travel that changes
    // the panel when the finger lifts.
    static constexpr int kStartPx = 20;
    // Longer than the start distance, so a drag can count as sideways and still change nothing if
    // it is let go early.
    static constexpr int kChangePx = 60;
    PanelSwipe(SkinView* view, QWidget* area) : QObject(area), m_view(view), m_area(area) {
        // Installed on the application because the mouse events go to widgets deep inside the
        // area, which an event filter on the area alone would not see.
        qApp->installEventFilter(this);
    }
    ~PanelSwipe() override { qApp->removeEventFilter(this); }

protected:
    // A press notes where it began, moves decide whether it is a swipe, and the release changes
    // the panel. It returns false on every path, so no event is held back.
    bool eventFilter(QObject* watched, QEvent* e) override {
        // A quick second swipe may come as a double click's press.
        const QEvent::Type t = e->type() == QEvent::MouseButtonDblClick ? QEvent::MouseButtonPress : e->type();
        if (t != QEvent::MouseButtonPress && t != QEvent::MouseMove && t != QEvent::MouseButtonRelease) return false;
        // Qt's window objects receive mouse events as well; they are not widgets and are passed
        // over here.
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w || !m_area || !m_view) return false;
        const auto* me = static_cast<QMouseEvent*>(e);
        if (t == QEvent::MouseButtonPress) {
            // The same press handed on to a parent (ignored below) was
            // judged where it landed.
            if (m_pressed && w->isAncestorOf(m_pressed) && me->globalPosition() == m_from) return false;
            // Any fresh press ends the previous gesture, including one outside the area or with
            // another button, so an old start point cannot be completed by a later release.
            m_tracking = false;
            m_pressed = w;
            m_from = me->globalPosition();
            if (me->button() != Qt::LeftButton || (w != m_area && !m_area->isAncestorOf(w))) return false;
            // A press on a list row is left to the list; only presses elsewhere in the area, such
            // as the empty space below the rows, can begin a swipe.
            m_tracking = !onListRow(w, me->position().toPoint());
            m_sideways = false;
            return false;
        }
        if (!m_tracking) return false;
        // Measured from the press, not from the previous move.
        const QPointF d = me->globalPosition() - m_from;
        if (t == QEvent::MouseMove) {
            if (!(me->buttons() & Qt::LeftButton)) return false;
            // At least 20 px and more than twice the vertical travel: (25, 10) counts, (25, 13)
            // does not yet. Once set it stays, so later vertical drift does not cancel the swipe.
            if (!m_sideways && std::abs(d.x()) >= kStartPx && std::abs(d.x()) > 2 * std::abs(d.y())) m_sideways = true;
            // Up or down first: a scroll of the list, not a swipe.
            if (!m_sideways && std::abs(d.y()) >= kStartPx) m_tracking = false;
            return false;
        }
        m_tracking = false;
        // The final travel is judged again: a drag that came back to under 60 px, or ended more
        // vertical than horizontal, changes nothing.
        if (!m_sideways || std::abs(d.x()) < kChangePx || std::abs(d.y()) > std::abs(d.x())) return false;
        // Moving left leads to the next panel and moving right to the previous one. There is no
        // wrap from the last to the first.
        const int next = m_view->currentTab() + (d.x() < 0 ? 1 : -1);
        if (next < 0 || next >= m_view->panelCount()) return false;
        // After the release has reached its widget: the change may drop
        // the panel the finger was on.
        QPointer<SkinView> view = m_view;
        QMetaObject::invokeMethod(
            view, [view, next] { if (view) view->showTab(next); }, Qt::QueuedConnection);
        return false;
    }

private:
    // Whether the point of `w` lies on a row of a list (inside its viewport).
    static bool onListRow(QWidget* w, QPoint at) {
        // Climbs from the pressed widget to the viewport of a list, because the press may land on
        // a widget set inside a row. The point is mapped to the viewport before the list is asked
        // which row lies there.
        for (QWidget* p = w; p; p = p->parentWidget()) {
            auto* list = qobject_cast<QAbstractItemView*>(p->parentWidget());
            if (list && list->viewport() == p) return list->indexAt(w->mapTo(p, at)).isValid();
        }
        return false;
    }
    // Guarded pointers, since any of these widgets may be deleted in the middle of a gesture.
    QPointer<SkinView> m_view;
    QPointer<QWidget> m_area;
    QPointer<QWidget> m_pressed;
    bool m_tracking = false, m_sideways = false;
    QPointF m_from;
};
}  // namespace

void SkinView::swipePanels(QWidget* area) {
    if (area) new PanelSwipe(this, area);
}

// The single path for changing panels, used by clicks, swipes and useTabStrip. The index is stored
// first, then the tabs, the panel and the skin's own reaction follow. The signal comes last, when
// the new panel's controls are in place for the chip's search.
void SkinView::showTab(int panel) {
    if (panel < 0 || panel > 2 || !m_stripPanels) return;
    m_stripTab = panel;
    for (int i = 0; i < m_stripTabs.size(); ++i) {
        if (!m_stripTabs[i]) continue;
        // Emits toggled but not clicked, so it starts the tab's fade without calling showTab
        // again.
        m_stripTabs[i]->setChecked(i == panel);
        m_stripTabs[i]->update();
    }
    m_stripPanels->show(panel, m_data);
    tabShown(panel);
    Q_EMIT chipRoomChanged();
}

QWidget* SkinView::panel() const { return m_stripPanels ? m_stripPanels->widget() : nullptr; }
QAbstractButton* SkinView::tabButton(int panel) const {
    return panel >= 0 && panel < m_stripTabs.size() ? m_stripTabs[panel].data() : nullptr;
}
// The chosen tab index stays as it was; a later showTab builds its panel anew.
void SkinView::releasePanels() {
    if (m_stripPanels) m_stripPanels->release();
}

void SkinView::attachClock(SkinClock* clock) {
    // Without this, a view moved to another clock would go on being stepped by the old one as
    // well.
    if (m_clock) disconnect(m_clock, nullptr, this, nullptr);
    m_clock = clock;
    if (clock) {
        clock->setIntervalMs(clockIntervalMs());
        // The skin moves first, then the fades, and the interval is settled last because either of
        // them may change which one is wanted.
        connect(clock, &SkinClock::ticked, this, [this] {
            clockTicked();
            stepFades();
            followInterval();
        });
    }
    // Run once straight away so the skin adapts to the new clock, or to having none, without
    // waiting for a tick.
    clockTicked();
}

void SkinView::rebuildArtists(QPointer<QWidget>& slot, const TextStyle& style, const QString& objectName) {
    if (slot) {
        slot->hide();
        slot->deleteLater();
        slot = nullptr;
    }
    const SongPtr& song = m_data.song;
    // Without a song, an artist list or a builder the slot stays empty, the old line having been
    // removed above.
    if (!song || !song->artist_es || !m_data.buildArtists) return;
    if (QWidget* line = m_data.buildArtists(*song->artist_es, style)) {
        line->setParent(this);
        line->setObjectName(objectName);
        slot = line;
        line->show();
    }
}

// Rebuilds the line only when the artists or the style differ from those it was made with. Artists
// are compared by content, so the next song by the same ones keeps the widget.
void SkinView::followArtists(QPointer<QWidget>& slot, const TextStyle& style, const QString& objectName) {
    // Records of lines that have been deleted are dropped first, so the list does not grow with
    // each song.
    m_artistLines.removeIf([](const ArtistLine& l) { return !l.line; });
    const SongPtr& song = m_data.song;
    const QStringList artists = song && song->artist_es ? *song->artist_es : QStringList();
    if (slot) {
        for (const ArtistLine& l : m_artistLines)
            if (l.line == slot && l.artists == artists && l.style == style) return;
    }
    rebuildArtists(slot, style, objectName);
    if (slot) m_artistLines.append({slot, artists, style});
}

void SkinView::setClipRadius(int radius) {
    if (radius == m_clipRadius) return;
    m_clipRadius = radius;
    applyClip();
}

void SkinView::applyClip() {
    if (m_clipRadius <= 0 || width() <= 0 || height() <= 0) {
        clearMask();
        return;
    }
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), m_clipRadius, m_clipRadius);
    // A mask has no partial transparency, so the rounded edge is hard. It also keeps clicks in the
    // cut corners from reaching the view.
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

// Done here and not in resizeEvent, so a skin that overrides resizeEvent without calling the base
// still gets its clip renewed.
bool SkinView::event(QEvent* e) {
    // Before the skin's own resize handling: the clip follows every size.
    if (e->type() == QEvent::Resize && m_clipRadius > 0) applyClip();
    return QWidget::event(e);
}

SkinView::Changes SkinView::diff(const PlayerSkinData& a, const PlayerSkinData& b, SkinFlags fa, SkinFlags fb) {
    Changes c;
    const QString ida = a.song ? a.song->id : QString();
    const QString idb = b.song ? b.song->id : QString();
    // A new song object counts as a change even with the same id, so refreshed details reach the
    // skin.
    c.song = ida != idb || a.song != b.song;
    c.playing = a.isPlaying != b.isPlaying;
    c.shuffle = a.isShuffle != b.isShuffle;
    c.favorite = a.isFavorite != b.isFavorite;
    c.repeat = a.repeatMode != b.repeatMode;
    // A new duration counts as a change of position, since progress depends on both.
    c.position = a.position != b.position || a.duration != b.duration;
    c.volume = a.volume != b.volume;
    c.slider = a.showVolumeSlider != b.showVolumeSlider;
    c.gif = a.gifUrl != b.gifUrl;
    c.flags = !(fa == fb);
    return c;
}

// The comparison has to come before the old data is overwritten. apply runs even when nothing
// differs, but only real changes raise the counter; callbacks are not compared, just replaced.
void SkinView::setData(const PlayerSkinData& data, SkinFlags flags) {
    const Changes c = diff(m_data, data, m_flags, flags);
    m_data = data;
    m_flags = flags;
    if (c.any()) ++m_updates;
    apply(c);
    followInterval();
}

// False means that no fade will run and the caller should show the final state at once. Without an
// enabled clock the progress would never move.
bool SkinView::startFade(QWidget* widget, int ms) {
    if (!widget || ms <= 0 || !m_clock || !m_clock->isEnabled()) return false;
    for (Fade& f : m_fades)
        if (f.widget == widget) {
            // A widget has one fade at most: starting again restarts it from the beginning instead
            // of adding a second.
            f.start = m_clock->elapsedMs();
            f.ms = ms;
            return true;
        }
    m_fades.append({widget, m_clock->elapsedMs(), ms});
    // Fades step at the frame rate, whatever the skin's own step.
    m_clock->setIntervalMs(SkinClock::kFrameMs);
    // The skin may have left the clock resting; the fade wakes it, and stepFades hands the
    // decision back when the last one ends.
    m_clock->setWanted(true);
    return true;
}

SkinView* SkinView::enclosing(const QWidget* widget) {
    // Starts at the parent, so a view passed in does not find itself.
    for (QWidget* w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto* view = qobject_cast<SkinView*>(w)) return view;
    return nullptr;
}

// The share of the time that has passed: 120 ms of 200 gives 0.6. The length is above zero because
// startFade accepts no other. A widget without a fade gets 1, meaning finished.
double SkinView::fadeProgress(const QWidget* widget) const {
    for (const Fade& f : m_fades)
        if (f.widget == widget && m_clock) return std::clamp(double(m_clock->elapsedMs() - f.start) / f.ms, 0.0, 1.0);
    return 1.0;
}

void SkinView::stepFades() {
    if (m_fades.isEmpty() || !m_clock) return;
    const qint64 now = m_clock->elapsedMs();
    // Repaints are requested before finished fades are removed, so each widget gets one more paint
    // after its fade ends, and that paint finds the progress at 1.
    for (const Fade& f : m_fades)
        if (f.widget) f.widget->update();
    m_fades.erase(std::remove_if(m_fades.begin(), m_fades.end(),
                                 [now](const Fade& f) { return !f.widget || now - f.start >= f.ms; }),
                  m_fades.end());
    // Once the last fade is gone, the clock goes on only if the skin itself needs it.
    if (m_fades.isEmpty()) m_clock->setWanted(wantsClock());
}

void SkinView::followInterval() {
    // A skin may step its parts at another rate once a boot ends or the
    // song pauses: the clock follows when the answer changes.
    if (!m_fades.isEmpty()) return;
    // Uses the same floor of 1 as setIntervalMs. Without it, a skin answering 0 would never match
    // and would set the timer again on each tick.
    if (m_clock && m_clock->intervalMs() != std::max(1, clockIntervalMs())) m_clock->setIntervalMs(clockIntervalMs());
}

// ---------------------------------------------------------------------------

namespace player_skins {
// Members listed here have a view of their own; any other is shown as modern. A new skin needs its
// case here too, or buildView never reaches the one written there.
PlayerSkin shownMember(PlayerSkin member) {
    switch (member) {
    case PlayerSkin::wmp:
    case PlayerSkin::aero:
    case PlayerSkin::w7a:
    case PlayerSkin::cyber:
    case PlayerSkin::noventas:
    case PlayerSkin::gd:
    case PlayerSkin::mys:
    case PlayerSkin::medieval:
    case PlayerSkin::gatos:
    case PlayerSkin::mobileFocus: return member;
    default: return PlayerSkin::modern;
    }
}

// Creates the skin for the member that shownMember answers and passes each constructor only the
// flags it takes. modern has no case of its own and comes out of the default branch.
SkinView* buildView(PlayerSkin member, const PlayerSkinData& data, SkinFlags flags, QWidget* parent) {
    switch (shownMember(member)) {
    case PlayerSkin::wmp: return new WmpSkin(data, flags.isShortScreen, parent);
    case PlayerSkin::aero: return new AeroSkin(data, flags.isShortScreen, flags.isLandscape, parent);
    case PlayerSkin::w7a: return new Win7Skin(data, flags.isShortScreen, parent);
    case PlayerSkin::cyber: return new CyberpunkSkin(data, flags.isLandscape, parent);
    case PlayerSkin::noventas: return new VhsSkin(data, flags, parent);
    case PlayerSkin::gd: return new GeometryDashSkin(data, flags, parent);
    case PlayerSkin::mys: return new MySpaceSkin(data, flags.isShortScreen, flags.isLandscape, parent);
    case PlayerSkin::medieval: return new MysticSkin(data, flags.isLandscape, parent);
    case PlayerSkin::gatos: return new CatPawSkin(data, flags.isShortScreen, flags.isLandscape, parent);
    case PlayerSkin::mobileFocus: return new MobileFocusSkin(data, flags, parent);
    default: break;
    }
    return new ModernSkin(data, flags.isLandscape, parent);
}
}  // namespace player_skins
