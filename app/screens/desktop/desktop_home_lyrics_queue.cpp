/*
 * Draws the lyrics and the play queue of the desktop frame, as a tabbed side panel or inside a
 * dialog. Playback position reaches the lyrics list through the lyrics panel, which passes it on
 * while the list is visible; the list finds the current line, remeasures what changed, moves or
 * repaints the affected pixels and scrolls to it. Row geometry is worked out lazily by one layout
 * step that painting, hit testing and scrolling all call first. The queue side is filled from
 * playback snapshots, and its mouse handling turns clicks into playback and handle drags into a
 * new queue order. Accent, chosen tab and lyrics state live in the home object, so a change there
 * has to reach the refresh methods to be seen.
 */
#include "core/navigator.h"
#include "utils/count_text.h"
#include "widgets/plain_text.h"
#include "platform/detach.h"
#include "reproductores/playback_controller.h"
#include "screens/desktop/desktop_home_panels.h"
#include "services/cola_reproduccion_service.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "utils/format_playback_duration.h"
#include "widgets/library_parts.h"
#include "widgets/list_keys.h"
#include "widgets/snack_bar_host.h"
#include "widgets/song_list_model.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QToolButton>
#include <cmath>

namespace {
// These insets are used twice, by rowHeight to measure and by paintRow to draw. Both must apply
// them alike, or text runs out of its row or leaves a hole below it.
constexpr double kPadH = 10;
constexpr double kPadV = 8;
constexpr double kTimeH = 18;
constexpr double kTranslationGap = 6;

// The current line is larger and bolder, so it can wrap onto more lines than the same text does
// when idle. That is why a change of current line alters row heights.
TextStyle lineStyle(bool active) {
    TextStyle s;
    s.size = active ? 17 : 15;
    s.weight = active ? 700 : 500;
    s.lineHeight = 1.5;
    return s;
}

// The fractional point size replaces the whole-number size asked of AppFonts. Measuring and
// painting both take the font from here, which keeps the translation's height and its drawing in
// step.
QFont translationFont(bool active) {
    QFont f = AppFonts::font(active ? 14 : 13, 400);
    f.setPixelSize(0);
    f.setPointSizeF(active ? 13.5 : 12.5);
    f.setItalic(true);
    return f;
}
}  // namespace

// ---- lyrics list -----------------------------------------------------------------

DesktopLyricsList::DesktopLyricsList(DesktopHomeExperience* home, LyricsPanelState* state, QWidget* parent)
    : QAbstractScrollArea(parent), m_home(home), m_state(state) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QAbstractScrollArea { background: transparent; }"
                                 "QScrollBar:vertical { background: transparent; width: 6px; }"
                                 "QScrollBar::handle:vertical { background: rgba(255,255,255,40); border-radius: 3px; }"
                                 "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"));
    m_scrollAnim.setDuration(260);
    m_scrollAnim.setEasingCurve(QEasingCurve::OutCubic);
    // The animation moves the scroll bar rather than the content, so an animated scroll takes the
    // same path through scrollContentsBy as a wheel or a drag.
    connect(&m_scrollAnim, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { verticalScrollBar()->setValue(v.toInt()); });
}

// Forgets all that was measured and returns to the top, for new lines or a change in how many rows
// a line takes. With m_active at -1 the next setPosition sees its line as new, and with
// m_lastScrolled at -1 it may scroll to a line it had already scrolled to.
void DesktopLyricsList::invalidate() {
    m_dirty = true;
    m_active = -1;
    m_lastScrolled = -1;
    // A scroll still running would pull the bar away from the top again on its next tick.
    m_scrollAnim.stop();
    verticalScrollBar()->setValue(0);
    ensureLayout();
    repaintLater(viewport()->rect());
}

// Collects what the karaoke text needs for one line. The index is not checked, so callers must
// pass one that exists in the state's lines.
KaraokeLyricText::Fields DesktopLyricsList::fieldsFor(int index, bool active) const {
    const LyricLine& l = m_state->lines[index];
    const QColor accent = m_home ? m_home->accent() : QColor(33, 150, 243);
    KaraokeLyricText::Fields f;
    f.text = l.text;
    f.positionMs = m_position;
    f.lineStart = l.start;
    // Without timestamps no line counts as being sung, even when the caller asks for the active
    // look.
    f.isActive = m_state->synced && active;
    f.style = lineStyle(active);
    f.activeColor = accent;
    // The active line has the accent as both colours; the others are white at alpha int(0.72 *
    // 255) = 183.
    f.inactiveColor = active ? accent : QColor(255, 255, 255, int(0.72 * 255));
    f.textAlign = Qt::AlignLeft;
    f.words = l.words;
    return f;
}

// Adds up the parts in the order paintRow draws them: padding, time label, text or instrumental
// mark, translation. A part added to one of the two methods must be added to the other.
double DesktopLyricsList::rowHeight(int i, bool active) const {
    const LyricLine& l = m_state->lines[i];
    // A viewport 300 wide leaves 300 - 20 - 4 = 276 for text, the 4 being the extra left offset in
    // paintRow. The floor of 40 keeps wrapping meaningful while the widget has no real width yet.
    const double w = std::max(40.0, viewport()->width() - 2 * kPadH - 4);
    double h = 2 * kPadV;
    if (active && l.start) h += kTimeH;
    if (l.isInstrumental) {
        h += InstrumentalLyricIndicator::kHeight;
    } else if (!active && i < m_rows.size() && !m_rows[i].spans.isEmpty()) {
        // An idle row reuses the layout that ensureLayout stored for it. The active row is
        // measured afresh below, because its font differs.
        h += m_rows[i].layout.size.height();
    } else {
        KaraokeLyricText::Fields f = fieldsFor(i, active);
        f.isActive = false;  // the height does not depend on the sung words
        h += KaraokeLyricText::layout(KaraokeLyricText::spans(f), w, Qt::AlignLeft).size.height();
    }
    // The translation is looked up by the line's own index, so twoRowsPerLine may hold only while
    // there is a translated entry for each line.
    if (m_state->twoRowsPerLine()) {
        const QFontMetricsF fm(translationFont(active));
        // The very tall rectangle lets the text wrap to as many lines as it needs, so the height
        // that comes back is not cut off.
        h += kTranslationGap +
             fm.boundingRect(QRectF(0, 0, w, 1e6), Qt::TextWordWrap, m_state->translatedLines[i].text).height();
    }
    return h;
}

// Brings row heights, row tops and the scroll range up to date, doing as little as it can. New
// content, a new width or a new row count measures each row; a mere change of current line
// remeasures the old and the new one. Tops are summed again in both cases, since one taller row
// moves all that follow. It is const because readers such as rowAt call it before they use the
// rows.
void DesktopLyricsList::ensureLayout() const {
    if (!m_state) return;
    const int n = int(m_state->lines.size());
    const int w = viewport()->width();
    if (!m_dirty && w == m_layoutWidth && m_layoutActive == m_active && m_rows.size() == n) return;
    if (m_dirty || w != m_layoutWidth || m_rows.size() != n) {
        m_rows.resize(n);
        const double tw = std::max(40.0, w - 2 * kPadH - 4);
        for (int i = 0; i < n; ++i) {
            Row& row = m_rows[i];
            row.spans.clear();
            row.layout = KaraokeLayout();
            if (!m_state->lines[i].isInstrumental) {
                // Stored in the idle look, and before rowHeight is called below, which then takes
                // the height from this layout instead of building a second one.
                row.spans = KaraokeLyricText::spans(fieldsFor(i, false));
                row.layout = KaraokeLyricText::layout(row.spans, tw, Qt::AlignLeft);
            }
            row.height = rowHeight(i, false);
        }
    } else if (m_layoutActive >= 0 && m_layoutActive < n) {
        // The row that was active falls back to its idle height.
        m_rows[m_layoutActive].height = rowHeight(m_layoutActive, false);
    }
    // Needed after the full pass too, because that pass measured each row as idle.
    if (m_active >= 0 && m_active < n) m_rows[m_active].height = rowHeight(m_active, true);
    double y = kPad;
    for (int i = 0; i < n; ++i) {
        m_rows[i].top = y;
        // The gap stands between rows and not after the last. Heights of 40 and 60 give tops of
        // kPad and kPad + 40 + kRowGap, and a content height of 2 * kPad + 100 + kRowGap.
        y += m_rows[i].height + (i + 1 < n ? kRowGap : 0);
    }
    m_contentHeight = y + kPad;
    // The cache is marked current before the scroll bar is touched. A smaller range can move the
    // bar's value, which leads to scrollContentsBy and perhaps an immediate paint, and the
    // ensureLayout in that paint must find nothing left to do.
    m_dirty = false;
    m_layoutWidth = w;
    m_layoutActive = m_active;
    auto* bar = const_cast<DesktopLyricsList*>(this)->verticalScrollBar();
    // Rounded up so that the last fraction of a pixel can be reached: content of 1000.4 in a
    // viewport 600 high gives a range of 0 to 401.
    bar->setRange(0, std::max(0, int(std::ceil(m_contentHeight)) - viewport()->height()));
    bar->setPageStep(viewport()->height());
    bar->setSingleStep(40);
}

QRect DesktopLyricsList::rowRect(int index) const {
    ensureLayout();
    if (index < 0 || index >= m_rows.size()) return {};
    const int off = verticalScrollBar()->value();
    return QRect(0, int(std::floor(m_rows[index].top)) - off, viewport()->width(), int(std::ceil(m_rows[index].height)) + 1);
}

// Rows are half-open ranges, so a point in the gap between two rows, or in the padding at either
// end, belongs to none and gives -1.
int DesktopLyricsList::rowAt(QPoint p) const {
    ensureLayout();
    const double y = p.y() + verticalScrollBar()->value();
    for (int i = 0; i < m_rows.size(); ++i)
        if (y >= m_rows[i].top && y < m_rows[i].top + m_rows[i].height) return i;
    return -1;
}

// Tells whether a row looks different from one position to the next while it stays the current
// one: it must be synchronised, and either instrumental or timed word by word. Other rows need no
// repaint until the current line changes.
bool DesktopLyricsList::rowSings(int index) const {
    if (!m_state || index < 0 || index >= m_state->lines.size() || !m_state->synced) return false;
    const LyricLine& l = m_state->lines[index];
    return l.isInstrumental || !l.words.isEmpty();
}

// Called for each position update, so the usual case must stay cheap: with the same current line,
// nothing but that row is repainted, and only if it sings. A new current line changes two heights
// and may shift all rows below them.
void DesktopLyricsList::setPosition(qint64 positionMs) {
    if (!m_state) return;
    m_position = positionMs;
    const int active = synced_lyrics::currentLyricIndex(m_state->lines, m_state->synced, positionMs);
    if (active != m_active) {
        const int before = m_active;
        // Asked before m_active changes and before ensureLayout runs. Afterwards the layout is up
        // to date in any case, and it could no longer be told whether the old tops describe what
        // is on screen.
        const bool hadLayout = !m_dirty && m_layoutWidth == viewport()->width() && m_rows.size() == m_state->lines.size();
        QList<double> oldTops;
        if (hadLayout)
            for (const Row& r : std::as_const(m_rows)) oldTops.append(r.top);
        m_active = active;
        ensureLayout();
        // Row heights change only for the old and new active rows; the rows
        // below them move, so the viewport from the higher one down changes.
        const int from = std::min(before < 0 ? active : before, active < 0 ? before : active);
        const int to = std::max(before, active);
        const QRect r = rowRect(from);
        const int top = std::max(0, r.top());
        // A shift by whole pixels only: drawn rows keep their place in the
        // pixel grid, so the moved pixels are the ones a repaint would draw.
        const auto wholeShift = [&] {
            // A move of 12.0 pixels passes, one of 12.4 does not and falls back to the full
            // repaint, since text drawn at another fraction of a pixel would look different from
            // the shifted copy.
            return std::abs(m_rows[to + 1].top - oldTops[to + 1] - std::round(m_rows[to + 1].top - oldTops[to + 1])) < 1e-6;
        };
        // The order of the tests matters: oldTops is filled only with hadLayout, and the row at to
        // + 1 must exist before wholeShift reads it from both lists.
        if (m_opaque && hadLayout && from >= 0 && to + 1 < m_rows.size() && wholeShift()) {
            // Rows below the changed ones only moved: shift what is drawn of
            // them and repaint the changed rows alone.
            const int off = verticalScrollBar()->value();
            // With the old top at 300, the new one at 312 and a scroll offset of 100, dy is 12 and
            // the rows below go from y 200 to y 212. In a viewport 500 high the strip from 200
            // down moves by 12, and the rows above 212 are repainted.
            const double shift = m_rows[to + 1].top - oldTops[to + 1];
            const int dy = int(std::lround(shift));
            const int oldBelow = int(std::floor(oldTops[to + 1])) - off;
            const int newBelow = int(std::floor(m_rows[to + 1].top)) - off;
            const int vh = viewport()->height();
            // No pixels need moving when the heights cancel out, or when the rows below start past
            // the viewport's lower edge. The changed rows are still repainted.
            if (dy != 0 && std::max(oldBelow, newBelow) < vh) {
                // The strip starts at the higher of the two positions, so it holds both the old
                // and the new place of the moving rows, whether they go up or down.
                const QRect moving(0, std::max(0, std::min(oldBelow, newBelow)), viewport()->width(),
                                   vh - std::max(0, std::min(oldBelow, newBelow)));
                viewport()->scroll(0, dy, moving);
            }
            repaintLater(QRect(0, top, viewport()->width(), std::clamp(std::max(oldBelow, newBelow), top, vh) - top));
        } else {
            repaintLater(QRect(0, top, viewport()->width(), viewport()->height()));
        }
        // Comes after the new layout, since the scroll target is derived from the new tops.
        _syncLyricsScroll(active);
    } else if (rowSings(active)) {
        repaintLater(rowRect(active));
    }
}

// Places the row so that 42 percent of the free height lies above it. A row 100 high with its top
// at 1000, in a viewport 600 high, gives 1000 - 0.42 * 500 = 790. The clamp leaves the first and
// last lines nearer the edges, and an unknown index keeps the present value, so nothing moves.
int DesktopLyricsList::scrollTargetFor(int index) const {
    ensureLayout();
    if (index < 0 || index >= m_rows.size()) return verticalScrollBar()->value();
    const double vh = viewport()->height();
    const double target = m_rows[index].top - 0.42 * (vh - m_rows[index].height);
    return std::clamp(int(std::lround(target)), 0, verticalScrollBar()->maximum());
}

// Scrolls once per line. Repeated calls for the same index are ignored, so a listener who scrolls
// elsewhere by hand is left there until the next line begins. A hidden list returns before
// recording the index.
void DesktopLyricsList::_syncLyricsScroll(int index) {
    if (index < 0 || !isVisible() || index == m_lastScrolled) return;
    m_lastScrolled = index;
    m_scrollAnim.stop();
    {
        // A stopped animation still answers its old time: new end values
        // would move the list there and back before the new scroll starts.
        const QSignalBlocker quiet(&m_scrollAnim);
        // Starting from the bar's present value lets a scroll that was cut short go on from where
        // it stopped, without a jump.
        m_scrollAnim.setStartValue(verticalScrollBar()->value());
        m_scrollAnim.setEndValue(scrollTargetFor(index));
    }
    m_scrollAnim.start();
}

// A new width wraps the text differently; ensureLayout notices it by comparing with the width it
// last measured for.
void DesktopLyricsList::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    ensureLayout();
}

void DesktopLyricsList::showEvent(QShowEvent* e) {
    QAbstractScrollArea::showEvent(e);
    // Decided when the list is shown, because the answer depends on the widgets that lie under it.
    // With the opaque attribute Qt no longer draws the parents beneath, so paintEvent then has to
    // fill each pixel it is asked for.
    m_opaque = m_home && m_home->canPaintBehind(viewport());
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent, m_opaque);
}

// Repaints of single areas go through here and not straight to update(), so that scrollContentsBy
// knows which pixels are out of date.
void DesktopLyricsList::repaintLater(const QRect& r) {
    m_pending += r;
    viewport()->update(r);
}

// Moves the drawn pixels when the viewport paints opaquely; otherwise the whole viewport is
// redrawn at the new offset.
void DesktopLyricsList::scrollContentsBy(int dx, int dy) {
    if (!m_opaque) {
        viewport()->update();
        return;
    }
    // Pixels still waiting for a repaint cannot be moved: the window would
    // then repaint the whole viewport. Paint them first, then move.
    if (!m_pending.isEmpty()) viewport()->repaint(m_pending);
    viewport()->scroll(dx, dy);
}

// Draws one row into its box, stepping y down by the same amounts that rowHeight added. The box is
// in viewport coordinates, with the scroll offset already taken off.
void DesktopLyricsList::paintRow(QPainter& p, int i, const QRectF& box) const {
    const LyricLine& l = m_state->lines[i];
    const bool active = i == m_active;
    const QColor accent = m_home ? m_home->accent() : QColor(33, 150, 243);
    if (active) {
        QPainterPath path;
        path.addRoundedRect(box, 12, 12);
        p.fillPath(path, QColor(accent.red(), accent.green(), accent.blue(), int(0.08 * 255)));
        // The accent bar on the left edge stops 6 short of the top and bottom, which keeps it
        // inside the rounded corners.
        p.fillRect(QRectF(box.left(), box.top() + 6, 2.5, box.height() - 12), accent);
    }
    double y = box.top() + kPadV;
    const double x = box.left() + kPadH + 4;
    const double w = box.width() - 2 * kPadH - 4;
    if (active && l.start) {
        p.setPen(QColor(255, 255, 255, 130));
        p.setFont(AppFonts::font(11, 600));
        p.drawText(QRectF(x, y, w, kTimeH), Qt::AlignLeft | Qt::AlignVCenter, desktop_home::formatSeconds(*l.start));
        y += kTimeH;
    }
    if (l.isInstrumental) {
        // The phase comes from the playback position and not from a clock, so it stands still
        // while the position does. Two and a half periods into the song give 0.5.
        const double v = double(m_position % InstrumentalLyricIndicator::kPeriodMs) / InstrumentalLyricIndicator::kPeriodMs;
        const bool on = m_state->synced && active;
        InstrumentalLyricIndicator::paint(p, QRectF(x, y, w, InstrumentalLyricIndicator::kHeight), on, accent, l.text, v,
                                          on ? 1.0 : InstrumentalLyricIndicator::kInactiveOpacity,
                                          InstrumentalLyricIndicator::reducedEffects());
        y += InstrumentalLyricIndicator::kHeight;
    } else if (!active && !m_rows[i].spans.isEmpty()) {
        // Spans and layout were stored together by ensureLayout in the idle look, so an idle row
        // is drawn without wrapping its text again.
        KaraokeLyricText::paint(p, m_rows[i].spans, m_rows[i].layout, QPointF(x, y));
        y += m_rows[i].layout.size.height();
    } else {
        // The active line is built anew on each paint, because its spans depend on the position
        // reached. An idle line that yielded no spans comes here as well.
        const KaraokeLyricText::Fields f = fieldsFor(i, active);
        const QList<KaraokeSpan> spans = KaraokeLyricText::spans(f);
        const KaraokeLayout layout = KaraokeLyricText::layout(spans, w, Qt::AlignLeft);
        KaraokeLyricText::paint(p, spans, layout, QPointF(x, y));
        y += layout.size.height();
    }
    if (m_state->twoRowsPerLine()) {
        y += kTranslationGap;
        p.setPen(QColor(255, 255, 255, int(0.52 * 255)));
        p.setFont(translationFont(active));
        p.drawText(QRectF(x, y, w, box.bottom() - y), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
                   m_state->translatedLines[i].text);
    }
}

void DesktopLyricsList::paintEvent(QPaintEvent* e) {
    // Cleared at the start, since this paint is the one the recorded areas were waiting for. Were
    // it left filled, the next scroll would force a needless repaint.
    m_pending = QRegion();
    QPainter p(viewport());
    const QRect clip = e->rect();
    // An opaque viewport must cover the whole clip. If the frame cannot supply what lies beneath,
    // black is laid down so that no stale pixels remain.
    if (m_opaque && (!m_home || !m_home->paintBehind(p, viewport(), clip))) p.fillRect(clip, Qt::black);
    if (!m_state) return;
    ensureLayout();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const int off = verticalScrollBar()->value();
    for (int i = 0; i < m_rows.size(); ++i) {
        const QRectF box(0, m_rows[i].top - off, viewport()->width(), m_rows[i].height);
        // Rows are ordered from top to bottom: those above the clip are skipped, and the first one
        // below it ends the loop.
        if (box.bottom() < clip.top()) continue;
        if (box.top() > clip.bottom()) break;
        paintRow(p, i, box);
    }
}

// Stops a running scroll at once, so the row under the pointer is still the same one when the
// button is released. Other buttons stop the scroll too but do not count as the start of a click.
void DesktopLyricsList::mousePressEvent(QMouseEvent* e) {
    m_pressAt = e->pos();
    m_pressed = e->button() == Qt::LeftButton;
    m_scrollAnim.stop();
}

void DesktopLyricsList::mouseReleaseEvent(QMouseEvent* e) {
    if (!m_pressed || !m_state) return;
    m_pressed = false;
    // The distance is horizontal plus vertical: 5 across and 4 down make 9 and cancel the click,
    // while exactly 8 still counts.
    if ((e->pos() - m_pressAt).manhattanLength() > 8) return;
    const int i = rowAt(e->pos());
    // Any line with a start time seeks, synchronised lyrics or not.
    if (i < 0 || !m_state->lines[i].start || !m_state->hooks().onSeek) return;
    m_state->hooks().onSeek(synced_lyrics::roundMs(*m_state->lines[i].start));
}

// ---- lyrics panel ------------------------------------------------------------------

DesktopLyricsPanel::DesktopLyricsPanel(DesktopHomeExperience* home, QWidget* parent) : HomeGlassPanel(home, parent) {
    m_header = plain_text::label(new QLabel(QStringLiteral("LETRA SINCRONIZADA"), this));
    m_header->setFont(AppFonts::font(12, 800));
    m_header->setStyleSheet(QStringLiteral("color: rgba(255,255,255,170); letter-spacing: 1px;"));
    m_translate = new QToolButton(this);
    m_translate->setAutoRaise(true);
    m_translate->setCursor(Qt::PointingHandCursor);
    m_translate->setIconSize(QSize(20, 20));
    m_translate->setFixedSize(34, 34);
    m_translate->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 17px; background: transparent; }"
                                              "QToolButton:hover { background: rgba(255,255,255,20); }"));
    auto* ring = new BusyRing(18, this);
    m_spinner = ring;
    m_spinner->hide();
    m_mode = plain_text::label(new QLabel(this));
    m_mode->setFont(AppFonts::font(12, 800));
    m_mode->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The empty notice, the loading mark and the list share the space below the header; refresh
    // shows one of them at a time.
    m_empty = homeEmptyState(QString(), this);
    m_loading = new InstrumentalLyricIndicator(true, home ? home->accent() : QColor(), QStringLiteral("Sincronizando la letra..."), this);
    m_list = new DesktopLyricsList(home, home ? home->lyrics() : nullptr, this);
    // A click is ignored without lines or while a translation is running. If a translation is
    // shown, or one entry per line is already there, the click merely switches the display;
    // otherwise it fetches one.
    connect(m_translate, &QToolButton::clicked, this, [this] {
        LyricsPanelState* st = m_home ? m_home->lyrics() : nullptr;
        if (!st || st->lines.isEmpty() || st->translating) return;
        if (st->showTranslation || st->translatedLines.size() == st->lines.size()) {
            st->showTranslation = !st->showTranslation;
            Q_EMIT st->changed();
            return;
        }
        // The two pointers are passed as parameters because a coroutine keeps copies of its
        // parameters, whereas captures would vanish with the temporary lambda. Being QPointers,
        // they turn null if the panel or the state is destroyed during the wait.
        detach([](QPointer<DesktopLyricsPanel> self, QPointer<LyricsPanelState> st) -> QCoro::Task<void> {
            // Remembered before the wait, so that a failure for a song that has since been
            // replaced shows no message.
            const std::optional<QString> song = st->lyricsSongId;
            co_await st->_translateLyrics();
            // Any failed or timed-out line drops the whole translation.
            if (self && st && st->lyricsSongId == song && !st->showTranslation)
                showSnackBar(self, translationFailedText(), 4000);
        }(this, st));
    });
    auto& pc = PlaybackController::instance();
    connect(&pc.positionNotifier, &NotifierBase::changed, this, [this] { followPosition(); });
}

// A hidden list is not kept up to date. It catches up when refresh shows it, which ends with a
// call to this method.
void DesktopLyricsPanel::followPosition() {
    if (m_home && m_list->isVisible()) m_list->setPosition(m_home->lyrics()->position());
}

// Brings the whole panel in line with the lyrics state. It may be called at any time and as often
// as needed, since the list is reset only when its content has really changed.
void DesktopLyricsPanel::refresh() {
    if (!m_home) return;
    LyricsPanelState* st = m_home->lyrics();
    const QColor accent = m_home->accent();
    // Resetting the list also scrolls it to the top, so it is kept for a finished fetch, another
    // number of lines, or translations appearing or disappearing. The last two are compared with
    // values remembered as properties on the list; before they are first set, these read as 0 and
    // false.
    if (st->fetchesFinished != m_shownFetches || st->lines.size() != m_list->property("lineCount").toInt() ||
        m_list->property("twoRows").toBool() != st->twoRowsPerLine()) {
        m_shownFetches = st->fetchesFinished;
        m_list->setProperty("lineCount", int(st->lines.size()));
        m_list->setProperty("twoRows", st->twoRowsPerLine());
        m_list->invalidate();
    }
    m_translate->setEnabled(!st->lines.isEmpty() && !st->translating);
    m_translate->setVisible(!st->translating);
    m_spinner->setVisible(st->translating);
    // The cast relies on the constructor, which stores a BusyRing in m_spinner.
    static_cast<BusyRing*>(m_spinner)->setColor(accent);
    m_translate->setIcon(AppIcons::icon(QStringLiteral("translate"),
                                        st->showTranslation ? accent : QColor(255, 255, 255, 140), 20));
    m_translate->setToolTip(st->showTranslation ? QStringLiteral("Ocultar traduccion") : QStringLiteral("Traducir"));
    m_mode->setText(st->synced ? QStringLiteral("Sync") : QStringLiteral("Texto"));
    m_mode->setStyleSheet(QStringLiteral("color: %1;").arg(accent.name()));
    // The hook itself may be unset, which is treated like having no song.
    const SongPtr current = st->hooks().currentSong ? st->hooks().currentSong() : nullptr;
    m_loading->hide();
    m_empty->hide();
    m_list->hide();
    // The order gives the precedence: no song wins over loading, and loading wins over having no
    // lines, so the notice about missing lyrics does not flash up during a fetch.
    if (!current) {
        m_empty->setText(QStringLiteral("Selecciona una canción para ver la letra."));
        m_empty->show();
    } else if (st->loading) {
        m_loading->show();
    } else if (st->lines.isEmpty()) {
        m_empty->setText(QStringLiteral("No hay letra disponible para esta canción."));
        m_empty->show();
    } else {
        m_list->show();
    }
    layoutChildren();
    // Last, because the position is passed on only to a visible list, and the list may have been
    // shown just above.
    followPosition();
}

void DesktopLyricsPanel::resizeEvent(QResizeEvent*) { layoutChildren(); }

void DesktopLyricsPanel::layoutChildren() {
    const QRect in = inner();
    m_header->setGeometry(in.left(), in.top(), in.width() - 100, 34);
    // QRect::right() is the last pixel inside, one less than left plus width. In an area 300 wide
    // starting at 0 it is 299, so the label starts at 249, and its 51 pixels end exactly at the
    // edge.
    m_mode->setGeometry(in.right() - 50, in.top(), 51, 34);
    m_translate->move(in.right() - 50 - 8 - 34, in.top());
    // Centres the ring of 18 in the place of the 34 wide button, (34 - 18) / 2 = 8, as the two
    // take turns there.
    m_spinner->setGeometry(in.right() - 50 - 8 - 34 + 8, in.top() + 8, 18, 18);
    const QRect body(in.left() - 4, in.top() + 34 + 18, in.width() + 8, std::max(0, in.height() - 34 - 18));
    m_list->setGeometry(body);
    m_empty->setGeometry(body.left(), body.top(), body.width(), std::min(body.height(), 140));
    const QSize ls = m_loading->sizeHint();
    m_loading->setGeometry(body.left() + (body.width() - ls.width()) / 2, body.top() + (body.height() - ls.height()) / 2,
                           ls.width(), ls.height());
}

// ---- queue ---------------------------------------------------------------------------

class DesktopQueueRowDelegate : public QStyledItemDelegate {
public:
    // Rows are drawn from the model and from the panel's drag fields, which the view knows nothing
    // about. Whoever changes m_dragRow or m_dropIndex must therefore update the viewport.
    DesktopQueueRowDelegate(DesktopQueuePanel* panel, QListView* view)
        : QStyledItemDelegate(view), m_panel(panel), m_thumbs(new SongCoverThumbnails(view->viewport())) {}
    SongCoverThumbnails* thumbs() const { return m_thumbs; }
    // The height has to stay kRowHeight, because dropIndexAt divides by it to turn a pointer
    // position into a place in the queue.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return {200, DesktopQueuePanel::kRowHeight};
    }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const SongPtr song = index.data(SongListModel::SongRole).value<SongPtr>();
        if (!song || !m_panel->home()) return;
        const QColor accent = m_panel->home()->accent();
        const bool current = index.data(SongListModel::CurrentRole).toBool();
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // The faded look lasts until the restore below, so the drop line drawn after it keeps its
        // full strength.
        if (m_panel->m_dragRow == index.row()) p->setOpacity(0.45);
        // The half pixel puts the one pixel wide outline on whole pixels. The card is 64 high;
        // what kRowHeight has beyond that is the space between cards.
        const QRectF row(option.rect.left() + 0.5, option.rect.top() + 0.5, option.rect.width() - 1, 64 - 1);
        const bool hover = option.state & QStyle::State_MouseOver;
        if (current) {
            p->setPen(QPen(QColor(accent.red(), accent.green(), accent.blue(), int(0.35 * 255)), 1));
            p->setBrush(QColor(accent.red(), accent.green(), accent.blue(), int(0.11 * 255)));
        } else {
            p->setPen(QPen(QColor(255, 255, 255, hover ? 40 : 20), 1));
            p->setBrush(QColor(255, 255, 255, hover ? 12 : 0));
        }
        p->drawRoundedRect(row, 14, 14);
        const QRect in = option.rect.adjusted(7, 7, -7, -(7 + 5));
        p->setFont(AppFonts::font(13, 700));
        p->setPen(current ? accent : QColor(255, 255, 255, 120));
        p->drawText(QRect(in.left(), in.top(), 26, in.height()), Qt::AlignCenter, QString::number(index.row() + 1));
        const QRect cover(in.left() + 30, in.top() + (in.height() - 48) / 2 + 1, 48, 48);
        const QString source = songCoverSource(*song);
        // The cover is requested in device pixels, 48 at a ratio of 1.5 being 72, so it stays
        // sharp on dense screens. A song without a source makes no request.
        const QImage img = source.isEmpty() ? QImage() : m_thumbs->thumbnail(source, int(48 * p->device()->devicePixelRatioF()));
        library_parts::drawCover(p, cover, img, 8, QStringLiteral("music-note"), 20, QColor(255, 255, 255, 18));
        const QString length = formatPlaybackDurationMs(song->duration.value_or(0));
        p->setFont(AppFonts::font(12, 500));
        const int lw = p->fontMetrics().horizontalAdvance(length);
        // The same rectangle decides in eventFilter whether a press starts a drag, so the drawn
        // handle and the spot that reacts cannot drift apart.
        const QRect handle = m_panel->handleRect(index.row()).translated(0, 0);
        const int textLeft = cover.right() + 10;
        // The title gets what the duration and the handle leave. With the handle at 300, a
        // duration 30 wide and text starting at 90, that is 300 - 8 - 30 - 8 - 90 = 164.
        const int textW = std::max(10, handle.left() - 8 - lw - 8 - textLeft);
        library_parts::drawTitleLines(p, QRect(textLeft, in.top(), textW, in.height()), song->title, AppFonts::font(14, 700),
                                      song->artist.value_or(QString()), AppFonts::font(12, 500), QColor(255, 255, 255, 140));
        p->setFont(AppFonts::font(12, 500));
        p->setPen(QColor(255, 255, 255, 150));
        p->drawText(QRect(handle.left() - 8 - lw, in.top(), lw, in.height()), Qt::AlignVCenter | Qt::AlignRight, length);
        p->drawPixmap(handle.left() + (handle.width() - 22) / 2, handle.top() + (handle.height() - 22) / 2,
                      AppIcons::pixmap(QStringLiteral("drag"), QColor(255, 255, 255, 150), 22, p->device()->devicePixelRatioF()));
        paintRowFocus(p, option, row, accent, 14);
        p->restore();
        // Where a dragged row would land.
        if (m_panel->m_dragRow >= 0 && m_panel->m_dropIndex >= 0) {
            // A drop index names a gap, from 0 to n. Among 5 songs, gap 2 is drawn above row 2,
            // but gap 5 has no row beneath it and is drawn under row 4.
            const int n = index.model()->rowCount();
            const bool above = m_panel->m_dropIndex == index.row();
            const bool below = m_panel->m_dropIndex == n && index.row() == n - 1;
            if (above || below) {
                p->save();
                const int y = above ? option.rect.top() : option.rect.top() + 64 + 2;
                p->fillRect(QRect(option.rect.left() + 8, y - 1, option.rect.width() - 16, 2), accent);
                p->restore();
            }
        }
    }

private:
    DesktopQueuePanel* m_panel;
    SongCoverThumbnails* m_thumbs;
};

DesktopQueuePanel::DesktopQueuePanel(DesktopHomeExperience* home, QWidget* parent)
    : HomeGlassPanel(home, parent, 28, QMargins(12, 14, 12, 10)) {
    m_count = plain_text::label(new QLabel(this));
    m_count->setFont(AppFonts::font(14, 700));
    m_count->setStyleSheet(QStringLiteral("color: white;"));
    m_clear = new QPushButton(QStringLiteral("Limpiar"), this);
    m_clear->setFont(AppFonts::font(13, 700));
    m_clear->setCursor(Qt::PointingHandCursor);
    m_clear->setFlat(true);
    connect(m_clear, &QPushButton::clicked, this, [this] { detach(clearQueue()); });
    m_empty = homeEmptyState(QStringLiteral("Tu cola aparecera aqui."), this);
    m_list = homeSongList(QStringLiteral("desktopQueueList"), this);
    m_model = new SongListModel(this);
    m_list->setModel(m_model);
    m_delegate = new DesktopQueueRowDelegate(this, m_list);
    m_list->setItemDelegate(m_delegate);
    // The arrows move the ringed row, Enter plays it as a click on it does.
    enableListKeys(m_list, [this](const QModelIndex& index) {
        DesktopHomeExperience* owner = this->home();
        // The whole queue goes along with the song, so choosing a row does not shrink the queue to
        // that one song.
        if (const SongPtr song = m_model->songAt(index); song && owner) detach(owner->_playSong(song, m_model->songs()));
    });
    // Covers can arrive after a row was painted, so each arrival repaints the visible rows.
    connect(m_delegate->thumbs(), &SongCoverThumbnails::thumbnailReady, m_list->viewport(), qOverload<>(&QWidget::update));
    // In a scroll area the mouse events go to the viewport and not to the view, so the filter has
    // to sit there.
    m_list->viewport()->installEventFilter(this);
    // Set up last, so that build finds the labels, the list and the model it fills.
    m_builder = new PlaybackBuilder(this, false, [this](const PlaybackSnapshot& s) { build(s); });
}

// Fills the panel from one playback snapshot. An empty queue swaps the list for the notice.
void DesktopQueuePanel::build(const PlaybackSnapshot& s) {
    const int n = int(s.queue.size());
    m_count->setText(countText(n, QStringLiteral("canción"), QStringLiteral("canciones")));
    // Clearing keeps the current song, so with a single song there is nothing to remove.
    m_clear->setEnabled(n > 1);
    refreshAccent();
    m_model->setSongs(s.queue);
    m_model->setCurrentSongId(s.currentSong ? s.currentSong->id : QString());
    m_empty->setVisible(n == 0);
    m_list->setVisible(n > 0);
}

// Called on each state change, so it returns early when the accent is the same and spares the
// button a new style sheet.
void DesktopQueuePanel::refreshAccent() {
    const QColor accent = home() ? home()->accent() : QColor(33, 150, 243);
    if (accent == m_clearAccent) return;
    m_clearAccent = accent;
    m_clear->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 4px 10px; border-radius: 10px; }"
                                          "QPushButton:hover { background: rgba(255,255,255,18); }"
                                          "QPushButton:disabled { color: rgba(255,255,255,70); }")
                               .arg(accent.name()));
    // The rows read the accent while painting and need nothing but a repaint to follow it.
    m_list->viewport()->update();
}

// A square of 34 in viewport coordinates, 7 in from the row's right edge and (64 - 34) / 2 = 15
// below its top. It follows the scroll position because visualRect does.
QRect DesktopQueuePanel::handleRect(int row) const {
    const QRect r = m_list->visualRect(m_model->index(row));
    return QRect(r.right() - 7 - 34, r.top() + (64 - 34) / 2, 34, 34);
}

// Finds the gap nearest to the pointer: 2.4 row heights below the first row gives 2, and 2.6 gives
// 3. The top of row 0 goes negative once the list is scrolled, which accounts for the offset.
// Positions beyond either end give 0 or n.
int DesktopQueuePanel::dropIndexAt(QPoint pos) const {
    const int n = m_model->rowCount();
    if (n == 0) return 0;
    const int top = m_list->visualRect(m_model->index(0)).top();
    const int i = int(std::lround(double(pos.y() - top) / kRowHeight));
    return std::clamp(i, 0, n);
}

// Handles the left button in place of the view: a press on the handle starts a drag, a press
// elsewhere on a row may become a click. Returning true keeps the event from the view; presses off
// the rows and moves without a drag are passed on.
bool DesktopQueuePanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_list->viewport()) return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() != Qt::LeftButton) return false;
        const QModelIndex index = m_list->indexAt(e->pos());
        // Reset on each left press, so that a press on the handle or beside the rows cannot leave
        // an older row armed for a click.
        m_pressRow = -1;
        if (!index.isValid()) return false;
        if (handleRect(index.row()).contains(e->pos())) {
            // Only the handle starts a move.
            m_dragRow = index.row();
            m_dropIndex = index.row();
            m_list->viewport()->update();
            return true;
        }
        m_pressRow = index.row();
        m_pressAt = e->pos();
        return true;
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (m_dragRow < 0) return false;
        const int drop = dropIndexAt(e->pos());
        // Repaints only when the pointer reaches another gap, not on each move.
        if (drop != m_dropIndex) {
            m_dropIndex = drop;
            m_list->viewport()->update();
        }
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (m_dragRow >= 0) {
            const int from = m_dragRow;
            const int to = dropIndexAt(e->pos());
            // Both fields are cleared before the queue changes, so the rows are no longer drawn as
            // dragged while the new order is being applied.
            m_dragRow = -1;
            m_dropIndex = -1;
            m_list->viewport()->update();
            detach(_reorderQueue(from, to));
            return true;
        }
        const QModelIndex index = m_list->indexAt(e->pos());
        // A click needs press and release on the same row with less than 8 pixels between them.
        // Sliding to another row or further away plays nothing.
        if (m_pressRow >= 0 && index.isValid() && index.row() == m_pressRow && (e->pos() - m_pressAt).manhattanLength() < 8 &&
            home()) {
            const SongPtr song = m_model->songAt(index);
            detach(home()->_playSong(song, m_model->songs()));
        }
        m_pressRow = -1;
        return index.isValid();
    }
    default: return false;
    }
}

// Moves one song, newIndex being a gap as dropIndexAt gives it and not yet a row. No member of the
// panel is used, so the waits do not depend on the panel still existing.
QCoro::Task<void> DesktopQueuePanel::_reorderQueue(int oldIndex, int newIndex) {
    auto& pc = PlaybackController::instance();
    // Taken by value, so that the bounds check and the reordering work on the same songs.
    const SongList queue = pc.queueNotifier.value();
    const std::optional<int> target = desktop_home::reorderTarget(oldIndex, newIndex, int(queue.size()));
    // An empty answer means there is nothing to move, and the queue is neither replaced nor saved.
    if (!target) co_return;
    const SongList copy = desktop_home::reordered(queue, oldIndex, *target);
    const SongPtr current = pc.currentSongNotifier.value();
    const std::optional<QString> currentId = current ? std::optional<QString>(current->id) : std::nullopt;
    // The id of the current song goes along with the new order, because its place in the list may
    // have changed. The wait has to finish before the save below, which is meant to store the new
    // order.
    co_await pc.updateQueueFromUI(copy, currentId);
    co_await QueueService::instance().saveQueueAndTell(false);
}

// Shrinks the queue to the song that is current. Without one it does nothing, so the queue is left
// as it is.
QCoro::Task<void> DesktopQueuePanel::clearQueue() {
    auto& pc = PlaybackController::instance();
    const SongPtr current = pc.currentSongNotifier.value();
    if (!current) co_return;
    co_await pc.updateQueueFromUI(SongList{current}, current->id);
}

void DesktopQueuePanel::resizeEvent(QResizeEvent*) {
    const QRect in = inner();
    m_count->setGeometry(in.left() + 4, in.top(), in.width() / 2, 32);
    const int bw = m_clear->sizeHint().width() + 8;
    // The 1 makes up for right() being the last pixel inside, so the button ends flush with the
    // panel's inner edge.
    m_clear->setGeometry(in.right() + 1 - bw, in.top(), bw, 32);
    const QRect body(in.left(), in.top() + 32 + 4, in.width(), std::max(0, in.height() - 36));
    m_list->setGeometry(body);
    m_empty->setGeometry(body.left(), body.top(), body.width(), std::min(body.height(), 120));
}

// ---- tabs and dialog ----------------------------------------------------------------

namespace {
// Builds a tab whose face is painted by a function. That function holds the icon and label by
// value and the home through a QPointer, so it can still paint with a fallback accent once the
// home is gone.
HomeButton* tabButton(DesktopHomeExperience* home, const QString& icon, const QString& label, QWidget* parent) {
    QPointer<DesktopHomeExperience> h(home);
    auto* b = new HomeButton(
        [h, icon, label](QPainter& p, const HomeButton& self) {
            const QColor accent = h ? h->accent() : QColor(33, 150, 243);
            const bool on = self.highlighted();
            if (self.hovered()) {
                p.setPen(Qt::NoPen);
                p.setBrush(QColor(255, 255, 255, 12));
                p.drawRoundedRect(QRectF(self.rect()).adjusted(2, 4, -2, -4), 12, 12);
            }
            p.setFont(AppFonts::font(14, on ? 700 : 500));
            const int tw = p.fontMetrics().horizontalAdvance(label);
            // Centres icon, gap and text as one block: in a tab 200 wide with text of 32, the
            // block is 60, so the icon starts at 70 and the text at 98.
            const int x = (self.width() - (20 + 8 + tw)) / 2;
            p.drawPixmap(x, (self.height() - 20) / 2,
                         AppIcons::pixmap(icon, on ? accent : QColor(255, 255, 255, 130), 20, self.devicePixelRatioF()));
            p.setPen(on ? QColor(Qt::white) : QColor(255, 255, 255, 130));
            p.drawText(QRect(x + 28, 0, tw + 2, self.height()), Qt::AlignVCenter | Qt::AlignLeft, label);
            if (on) p.fillRect(QRect(0, self.height() - 2, self.width(), 2), accent);
        },
        parent);
    // The label is only painted, so a screen reader would find no text on the button without this.
    b->setAccessibleName(label);
    return b;
}
}  // namespace

DesktopRightUtilityPanel::DesktopRightUtilityPanel(DesktopHomeExperience* home, QWidget* parent)
    : QWidget(parent), m_home(home) {
    m_lyricsTab = tabButton(home, QStringLiteral("text-box-outline"), QStringLiteral("Letra"), this);
    m_queueTab = tabButton(home, QStringLiteral("format-list-bulleted"), QStringLiteral("Cola"), this);
    m_lyrics = new DesktopLyricsPanel(home, this);
    m_queue = new DesktopQueuePanel(home, this);
    // The tabs change nothing here themselves. They set the shared tab in the home, and the panel
    // shows whatever refresh reads back from it, so several panels on one home can agree.
    connect(m_lyricsTab, &QAbstractButton::clicked, this, [this] {
        if (m_home) m_home->setRightTab(DesktopRightTab::lyrics);
    });
    connect(m_queueTab, &QAbstractButton::clicked, this, [this] {
        if (m_home) m_home->setRightTab(DesktopRightTab::queue);
    });
    // Both sources lead to the same refresh: the home for tab and accent, the lyrics state for
    // loading, lines and translation.
    if (home) {
        connect(home, &DesktopHomeExperience::stateChanged, this, [this] { refresh(); });
        connect(home->lyrics(), &LyricsPanelState::changed, this, [this] { refresh(); });
    }
    refresh();
}

// Shows the panel chosen in the home and hides the other without destroying it.
void DesktopRightUtilityPanel::refresh() {
    if (!m_home) return;
    const bool lyrics = m_home->_rightTab == DesktopRightTab::lyrics;
    m_lyricsTab->setHighlighted(lyrics, false);
    m_queueTab->setHighlighted(!lyrics, false);
    m_lyrics->setVisible(lyrics);
    m_queue->setVisible(!lyrics);
    // The queue's own look follows the accent even while no song changes.
    m_queue->refreshAccent();
    // Called after setVisible, since the lyrics panel passes the position on only while its list
    // is visible. Hidden lyrics are left alone and catch up when their tab returns.
    if (lyrics) m_lyrics->refresh();
}

void DesktopRightUtilityPanel::resizeEvent(QResizeEvent*) {
    const int half = width() / 2;
    m_lyricsTab->setGeometry(0, 0, half, kBarHeight);
    // Takes the remainder, so an odd width leaves no gap: 401 splits into 200 and 201.
    m_queueTab->setGeometry(half, 0, width() - half, kBarHeight);
    const QRect body(0, kBarHeight + 8, width(), std::max(0, height() - kBarHeight - 8));
    // The hidden panel gets its size too, so that a change of tab needs no new layout here.
    m_lyrics->setGeometry(body);
    m_queue->setGeometry(body);
    if (m_lyrics->isVisible()) m_lyrics->refresh();
}

DesktopRightUtilityDialog::DesktopRightUtilityDialog(DesktopHomeExperience* home, QWidget* parent)
    : QWidget(parent), m_home(home) {
    setObjectName(QStringLiteral("desktopLyricsQueueDialog"));
    m_title = plain_text::label(new QLabel(QStringLiteral("Letra y cola"), this));
    m_title->setFont(AppFonts::font(18, 800));
    m_title->setStyleSheet(QStringLiteral("color: white;"));
    auto* close = new QToolButton(this);
    close->setAutoRaise(true);
    close->setCursor(Qt::PointingHandCursor);
    close->setIcon(AppIcons::icon(QStringLiteral("close"), QColor(255, 255, 255, 200), 22));
    close->setIconSize(QSize(22, 22));
    close->setFixedSize(36, 36);
    close->setToolTip(QStringLiteral("Cerrar"));
    close->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 18px; }"
                                        "QToolButton:hover { background: rgba(255,255,255,20); }"));
    connect(close, &QToolButton::clicked, this, [this] {
        // The navigator is looked up at the click, by which time the dialog has its place in the
        // widget tree.
        if (auto* nav = AppNavigator::of(this)) nav->pop();
    });
    m_close = close;
    m_panel = new DesktopRightUtilityPanel(home, this);
}

// Centres the dialog, at most 560 by 720, with at least 18 free on each side. An area of 500 by
// 900 gives 464 by 720 at (18, 90); an area smaller than 36 gives a size of 0 and not a negative
// one.
QRect DesktopRightUtilityDialog::placement(const QSize& area) {
    const int w = std::min(560, std::max(0, area.width() - 36));
    const int h = std::min(720, std::max(0, area.height() - 36));
    return QRect((area.width() - w) / 2, (area.height() - h) / 2, w, h);
}

void DesktopRightUtilityDialog::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = m_home ? m_home->accent() : QColor(33, 150, 243);
    p.setPen(QPen(QColor(accent.red(), accent.green(), accent.blue(), int(0.26 * 255)), 1));
    p.setBrush(QColor(10, 12, 18, 250));
    // The inset of half a pixel keeps the one pixel outline inside the widget and on whole pixels.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 24, 24);
}

void DesktopRightUtilityDialog::resizeEvent(QResizeEvent*) {
    const QRect in = rect().adjusted(12, 12, -12, -12);
    // The title starts 6 in and is 48 narrower than the row, so it ends 6 before the close button,
    // which takes the last 36.
    m_title->setGeometry(in.left() + 6, in.top(), in.width() - 48, 36);
    m_close->move(in.right() + 1 - m_close->width(), in.top());
    m_panel->setGeometry(in.left(), in.top() + 36 + 4, in.width(), std::max(0, in.height() - 40));
}
