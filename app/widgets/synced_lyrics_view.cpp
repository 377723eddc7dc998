/*
 * Paints a column of lyric lines that follows playback, and wraps it in a panel with a toolbar, a
 * loading indicator and a text for missing lyrics. The panel's rebuild() takes the shared
 * LyricsPanelState and passes changes down through invalidate(), while position ticks go through
 * refreshPosition() to setActiveIndex() and, when a new line begins, to an animated scroll. The
 * lines area works in two stages: ensureLayout() measures the lines in their inactive form, then
 * relayoutOffsets() stacks the boxes with the active line at its larger size. Painting, hit
 * testing and centring all read those cached offsets, so the layout has to be current before they
 * are used.
 */
#include "widgets/synced_lyrics_view.h"
#include "widgets/plain_text.h"
#include "platform/detach.h"
#include "reproductores/playback_controller.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"

#include <QApplication>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cmath>

namespace {
const QList<TextShadow> kLineShadow{TextShadow{QColor(0, 0, 0), {1, 1}, 5}};
// Used both to measure an instrumental line and to paint it, so the two agree. With the padding
// such a box is 51 + 2 * 12 = 75 high before any translation row.
constexpr double kInstrumentalHeight = 27 + 8 + 16;

// A small turning arc shown while a translation runs.
class Spinner : public QWidget {
public:
    explicit Spinner(QWidget* parent) : QWidget(parent) {
        setFixedSize(18, 18);
        m_anim.setStartValue(0.0);
        m_anim.setEndValue(360.0);
        m_anim.setDuration(900);
        m_anim.setLoopCount(-1);
        QObject::connect(&m_anim, &QVariantAnimation::valueChanged, this, [this] { update(); });
    }
    // Called on each rebuild of the panel; start() does nothing while the animation already runs,
    // so the arc does not jump back to its first angle.
    void setRunning(bool on) {
        setVisible(on);
        if (on)
            m_anim.start();
        else
            m_anim.stop();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(AppColors::primary, 2, Qt::SolidLine, Qt::RoundCap));
        // QPainter counts arc angles in sixteenths of a degree, counter-clockwise. At 90 degrees a
        // is 1440, and the negated start turns the arc clockwise; its length stays at three
        // quarters of a circle. The 16 pixel rectangle leaves a pixel on each side for the 2 pixel
        // pen.
        const int a = int(m_anim.currentValue().toDouble() * 16);
        p.drawArc(QRectF(1, 1, 16, 16), -a, 270 * 16);
    }

private:
    QVariantAnimation m_anim;
};
}  // namespace

// ---- LyricsLinesArea -----------------------------------------------------

LyricsLinesArea::LyricsLinesArea(LyricsPanelState* state, QWidget* parent)
    : QAbstractScrollArea(parent), m_state(state), m_scrollAnim(verticalScrollBar(), "value") {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QAbstractScrollArea { background: transparent; }"));
    m_scrollAnim.setDuration(400);
    m_scrollAnim.setEasingCurve(QEasingCurve::OutCubic);
    m_barsAnim.setStartValue(0.0);
    m_barsAnim.setEndValue(1.0);
    m_barsAnim.setDuration(InstrumentalLyricIndicator::kPeriodMs);
    m_barsAnim.setLoopCount(-1);
    // The setting is asked on each tick, so a change to it takes effect without restarting the
    // animation.
    connect(&m_barsAnim, &QVariantAnimation::valueChanged, this, [this] {
        if (!InstrumentalLyricIndicator::reducedEffects())
            viewport()->update();
    });
}

// The dirty flag is needed because ensureLayout() itself notices only a new width or line count; a
// translation switched on or a new font size changes neither. The relayout also drops the lines'
// cached pictures.
void LyricsLinesArea::invalidate() {
    m_dirty = true;
    updateBars();
    ensureLayout();
    viewport()->update();
}

void LyricsLinesArea::updateBars() {
    // A hidden view (the lyrics page not on show) wakes nobody.
    const bool anyInstrumental = m_state && std::any_of(m_state->lines.begin(), m_state->lines.end(),
                                                        [](const LyricLine& l) { return l.isInstrumental; });
    // isVisible() is also false while a parent is hidden, so the show and hide events have to call
    // this again.
    const bool run = anyInstrumental && isVisible();
    if (run && m_barsAnim.state() != QAbstractAnimation::Running)
        m_barsAnim.start();
    else if (!run)
        m_barsAnim.stop();
}

void LyricsLinesArea::showEvent(QShowEvent* e) {
    QAbstractScrollArea::showEvent(e);
    updateBars();
}

void LyricsLinesArea::hideEvent(QHideEvent* e) {
    QAbstractScrollArea::hideEvent(e);
    updateBars();
}

void LyricsLinesArea::setScreenSize(QSize s) {
    if (s == m_screen)
        return;
    m_screen = s;
    invalidate();
}

// The cached lines hold the inactive form and stay valid; only the box heights and offsets depend
// on which line is active. ensureLayout() goes first because relayoutOffsets() gives up when the
// cached lines do not match the state's. An index of -1 means no active line.
void LyricsLinesArea::setActiveIndex(int index) {
    if (index == m_active)
        return;
    m_active = index;
    ensureLayout();
    relayoutOffsets();
    viewport()->update();
}

TextStyle LyricsLinesArea::lineStyle(bool active) const {
    const auto sizes = synced_lyrics::fontSizes(m_screen);
    return TextStyle{active ? sizes.activeLine : sizes.line, active ? 700 : 500, 1.5, Qt::white, kLineShadow};
}

TextStyle LyricsLinesArea::translationStyle(bool active) const {
    const auto sizes = synced_lyrics::fontSizes(m_screen);
    return TextStyle{active ? sizes.activeTranslation : sizes.translation, active ? 700 : 400, 1.4,
                     active ? AppColors::primary : withAlpha(Qt::white, 0.7), kLineShadow};
}

// The index must be a valid line. The playback position is read at the moment of the call, so two
// calls for the active line can give differently coloured words.
KaraokeLyricText::Fields LyricsLinesArea::fieldsFor(int index, bool active) const {
    const LyricLine& l = m_state->lines[index];
    KaraokeLyricText::Fields f;
    f.text = l.text;
    f.positionMs = m_state->position();
    f.lineStart = l.start;
    f.isActive = active;
    f.style = lineStyle(active);
    f.activeColor = AppColors::primary;
    f.inactiveColor = active ? AppColors::primary : QColor(Qt::white);
    f.textAlign = Qt::AlignHCenter;
    f.words = l.words;
    return f;
}

// Const with mutable caches, so that geometry queries can bring the layout up to date on demand.
// It returns early when the width, line count and dirty flag show nothing to do.
void LyricsLinesArea::ensureLayout() const {
    if (!m_state)
        return;
    // A viewport 400 wide leaves 400 - 120 = 280 for text; one 150 wide would leave 30 and gets
    // the floor of 40.
    const double textW = std::max(40.0, viewport()->width() - 2 * kInsetH);
    if (!m_dirty && textW == m_layoutWidth && m_lines.size() == m_state->lines.size())
        return;
    m_dirty = false;
    m_layoutWidth = textW;
    const bool two = m_state->twoRowsPerLine();
    m_lines.clear();
    m_lines.reserve(m_state->lines.size());
    for (int i = 0; i < m_state->lines.size(); ++i) {
        Line line;
        const LyricLine& l = m_state->lines[i];
        if (l.isInstrumental) {
            line.height = kInstrumentalHeight + 2 * kLinePad;
        } else {
            line.spans = KaraokeLyricText::spans(fieldsFor(i, false));
            line.layout = KaraokeLyricText::layout(line.spans, textW, Qt::AlignHCenter);
            line.height = line.layout.size.height() + 2 * kLinePad;
        }
        // translatedLines is read with the index of lines, so it needs an entry for every line
        // whenever twoRowsPerLine() is true. Instrumental lines get the second row as well.
        if (two) {
            line.tspans = {KaraokeSpan{m_state->translatedLines[i].text, translationStyle(false), KaraokeSpan::Kind::plain}};
            line.tlayout = KaraokeLyricText::layout(line.tspans, textW, Qt::AlignHCenter);
            line.height += kTranslationGap + line.tlayout.size.height();
        }
        m_lines.push_back(std::move(line));
    }
    const double h = viewport()->height();
    auto* self = const_cast<LyricsLinesArea*>(this);
    const bool scrolling = synced_lyrics::usesScrollingList(int(m_lines.size()), h, two);
    if (scrolling != m_scrolling) {
        // The mode is stored before the policy changes: showing or hiding the scroll bar can
        // resize the viewport, which comes back into this method through resizeEvent(), and that
        // inner call must already see the new mode.
        self->m_scrolling = scrolling;
        self->setVerticalScrollBarPolicy(scrolling ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    }
    relayoutOffsets();
}

// The active text line has its own height, valid only after relayoutOffsets() has run for the
// current m_active. An instrumental line keeps its measured height, as its bars are merely scaled
// when painted.
double LyricsLinesArea::boxHeight(int index) const {
    if (index != m_active || m_state->lines[index].isInstrumental)
        return m_lines[index].height;
    return m_activeHeight;
}

// Stacks the boxes from the top without measuring the inactive lines again. With a count that does
// not match the state it leaves the old offsets alone, since indexing either list by the other
// would run past the end.
void LyricsLinesArea::relayoutOffsets() const {
    if (!m_state || m_lines.size() != m_state->lines.size())
        return;
    m_activeHeight = 0;
    if (m_active >= 0 && m_active < m_lines.size() && !m_state->lines[m_active].isInstrumental) {
        // The widest form of the active line, so its box keeps one height
        // while its words are sung.
        KaraokeLyricText::Fields f = fieldsFor(m_active, true);
        f.words.clear();
        const auto spans = KaraokeLyricText::spans(f);
        m_activeHeight = KaraokeLyricText::layout(spans, m_layoutWidth, Qt::AlignHCenter).size.height() + 2 * kLinePad;
        if (m_state->twoRowsPerLine()) {
            const QList<KaraokeSpan> t{KaraokeSpan{m_state->translatedLines[m_active].text, translationStyle(true)}};
            m_activeHeight += kTranslationGap + KaraokeLyricText::layout(t, m_layoutWidth, Qt::AlignHCenter).size.height();
        }
    }
    // Heights of 50, 70 and 50 give tops of 0, 50 and 120 and a content height of 170.
    m_tops.resize(m_lines.size());
    double y = 0;
    for (int i = 0; i < m_lines.size(); ++i) {
        m_tops[i] = y;
        y += boxHeight(i);
    }
    m_contentHeight = y;
    const double h = viewport()->height();
    // The active line is centred in the view: the first and the last line
    // too, so they do not stay pressed against the toolbar or the bottom.
    double smallest = h;
    for (int i = 0; i < m_lines.size(); ++i) smallest = std::min(smallest, boxHeight(i));
    // The smallest box needs the most room to reach the middle. In a view 600 high with a smallest
    // box of 50 the padding is 275, which puts a first line of that height exactly at the centre;
    // in very low views kInsetV takes over.
    m_padV = std::max(kInsetV, std::floor((h - smallest) / 2));
    auto* sb = const_cast<LyricsLinesArea*>(this)->verticalScrollBar();
    if (m_scrolling) {
        sb->setRange(0, std::max(0, int(std::ceil(m_contentHeight + 2 * m_padV - h))));
        sb->setPageStep(int(h));
        sb->setSingleStep(40);
    } else {
        sb->setRange(0, 0);
    }
}

// The box spans the full viewport width, so a tap beside the text still hits its line. A list that
// does not scroll is centred as a block instead of being shifted by the scroll bar.
QRectF LyricsLinesArea::lineRect(int index) const {
    ensureLayout();
    if (!m_state || index < 0 || index >= m_tops.size())
        return {};
    double top;
    if (m_scrolling)
        top = m_padV + m_tops[index] - verticalScrollBar()->value();
    else
        top = (viewport()->height() - m_contentHeight) / 2 + m_tops[index];
    return QRectF(0, top, viewport()->width(), boxHeight(index));
}

// Gives -1 above the first and below the last line. Neighbouring boxes share an edge, and a point
// on it goes to the earlier line.
int LyricsLinesArea::lineAt(QPoint pos) const {
    ensureLayout();
    for (int i = 0; i < m_tops.size(); ++i) {
        if (lineRect(i).contains(pos))
            return i;
    }
    return -1;
}

int LyricsLinesArea::centringTarget(int index) const {
    const QRectF r = lineRect(index);
    const double v = viewport()->height();
    // The box top is relative to the viewport, so adding the scroll value makes the target
    // independent of the current scroll. At scroll 200, a box 60 high at 500 in a view of 600
    // gives 200 + 500 - 300 + 30 = 430.
    const double target = verticalScrollBar()->value() + r.top() - v / 2 + r.height() / 2;
    return int(std::lround(std::clamp(target, 0.0, double(verticalScrollBar()->maximum()))));
}

void LyricsLinesArea::_centerActiveLyric(int index) {
    ensureLayout();
    if (!m_scrolling || index < 0 || index >= m_tops.size())
        return;
    // A scroll still under way is stopped and the new one starts from where the bar stands now, so
    // quick line changes do not make the list jump.
    m_scrollAnim.stop();
    m_scrollAnim.setStartValue(verticalScrollBar()->value());
    m_scrollAnim.setEndValue(centringTarget(index));
    m_scrollAnim.start();
}

// Says when a cached picture can be reused. Text, width and font sizes are not part of the key;
// changes to them must go through a relayout, which discards the pictures.
QString LyricsLinesArea::pictureKey(int index, bool active) const {
    if (!active)
        return QStringLiteral("-");
    // The active line looks the same until a word changes its kind.
    QString key = QStringLiteral("A");
    // One digit per span: kinds with the values 1, 1 and 0 give "A110", and the key changes when
    // the next word turns.
    for (const KaraokeSpan& s : KaraokeLyricText::spans(fieldsFor(index, true)))
        key += QChar(u'0' + int(s.kind));
    return key;
}

// The box is in the painter's own coordinates: the viewport for instrumental lines, the picture
// for text. Inactive text uses the cached layout, while the active line is laid out afresh from
// the current position.
void LyricsLinesArea::drawLineContent(QPainter& p, int index, const QRectF& box, bool active) const {
    const LyricLine& l = m_state->lines[index];
    const QRectF inner = box.adjusted(kInsetH, kLinePad, -kInsetH, -kLinePad);
    double y = inner.top();
    if (l.isInstrumental) {
        InstrumentalLyricIndicator::paint(p, QRectF(inner.left(), y, inner.width(), kInstrumentalHeight), active,
                                          AppColors::primary, l.text, m_barsAnim.currentValue().toDouble(), 1.0,
                                          InstrumentalLyricIndicator::reducedEffects());
        y += kInstrumentalHeight;
    } else if (active) {
        const auto spans = KaraokeLyricText::spans(fieldsFor(index, true));
        const auto layout = KaraokeLyricText::layout(spans, inner.width(), Qt::AlignHCenter);
        KaraokeLyricText::paint(p, spans, layout, QPointF(inner.left(), y));
        KaraokeLyricText::Fields widest = fieldsFor(index, true);
        widest.words.clear();
        const double h = KaraokeLyricText::layout(KaraokeLyricText::spans(widest), inner.width(), Qt::AlignHCenter)
                             .size.height();
        // Moves on by at least the height of the line without word timing, the same measure
        // relayoutOffsets() takes, so the translation below does not shift while words are sung.
        y += std::max(layout.size.height(), h);
    } else {
        const Line& cached = m_lines[index];
        KaraokeLyricText::paint(p, cached.spans, cached.layout, QPointF(inner.left(), y));
        y += cached.layout.size.height();
    }
    if (m_state->twoRowsPerLine()) {
        y += kTranslationGap;
        if (active) {
            const QList<KaraokeSpan> t{KaraokeSpan{m_state->translatedLines[index].text, translationStyle(true)}};
            KaraokeLyricText::paint(p, t, KaraokeLyricText::layout(t, inner.width(), Qt::AlignHCenter),
                                    QPointF(inner.left(), y));
        } else {
            KaraokeLyricText::paint(p, m_lines[index].tspans, m_lines[index].tlayout, QPointF(inner.left(), y));
        }
    }
}

void LyricsLinesArea::_buildLyricLine(QPainter& p, int index, const QRectF& box) const {
    const bool active = index == m_active;
    const bool dim = m_state->synced && !active;
    const double scale = active ? 1.1 : 1.0;
    p.save();
    // Opacity is applied when the picture is copied and is not baked into it. Unsynchronised
    // lyrics have no dimmed lines.
    p.setOpacity(dim ? 0.4 : 1.0);
    if (m_state->lines[index].isInstrumental) {
        // Animated: drawn afresh every frame (a few bars and a label).
        const QPointF c = box.center();
        // Moving the origin to the centre and back makes the scaling grow the line evenly on all
        // sides.
        p.translate(c);
        p.scale(scale, scale);
        p.translate(-c);
        drawLineContent(p, index, box, active);
        p.restore();
        return;
    }
    // Text is drawn once into a picture (at its scale) and reused until the
    // line's look changes, so following the position costs one image copy
    // per line in view.
    Line& line = m_lines[index];
    const QString key = pictureKey(index, active);
    const qreal dpr = devicePixelRatioF();
    const QSizeF size(box.width() * scale, box.height() * scale);
    if (line.picture.isNull() || line.pictureKey != key) {
        // The picture is sized in device pixels: an active box of 400 by 60 becomes 440 by 66, and
        // at a pixel ratio of 2 the pixmap is 880 by 132. Setting the ratio before painting lets
        // the drawing below keep using logical units.
        QPixmap pm(QSize(int(std::ceil(size.width() * dpr)), int(std::ceil(size.height() * dpr))));
        pm.setDevicePixelRatio(dpr);
        pm.fill(Qt::transparent);
        QPainter pp(&pm);
        // Scaling the painter draws the glyphs at their final size, which stays sharper than
        // enlarging a finished image.
        pp.scale(scale, scale);
        drawLineContent(pp, index, QRectF(QPointF(0, 0), box.size()), active);
        pp.end();
        line.picture = std::move(pm);
        line.pictureKey = key;
    }
    // A scaled picture overhangs its box equally: 440 on a box of 400 starts 20 to the left.
    const QPointF topLeft(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2);
    p.drawPixmap(topLeft, line.picture);
    p.restore();
}

void LyricsLinesArea::paintEvent(QPaintEvent* e) {
    if (!m_state)
        return;
    ensureLayout();
    QPainter p(viewport());
    const QRect clip = e->rect();
    // The first line in view, by the box tops.
    double shift = m_scrolling ? m_padV - verticalScrollBar()->value() : (viewport()->height() - m_contentHeight) / 2;
    // upper_bound finds the first box starting below the clip's top, and the one before it covers
    // that top. With tops 0, 50 and 120 and a position of 60 it finds index 2, so painting starts
    // at 1.
    auto it = std::upper_bound(m_tops.begin(), m_tops.end(), clip.top() - shift);
    int i = std::max(0, int(it - m_tops.begin()) - 1);
    const int first = i;
    int last = i;
    for (; i < m_tops.size(); ++i) {
        const QRectF box(0, shift + m_tops[i], viewport()->width(), boxHeight(i));
        // The boxes run downwards, so the first one past the clip ends the loop. QRect::bottom()
        // is one less than top plus height, hence the added 1.
        if (box.top() > clip.bottom() + 1)
            break;
        // The active line is drawn larger than its box: give it room.
        if (box.bottom() + box.height() * 0.1 < clip.top())
            continue;
        _buildLyricLine(p, i, box);
        last = i;
    }
    // Pictures more than 40 lines away from those just painted are released, which bounds the
    // memory a long song takes; they are drawn again when needed.
    for (int k = 0; k < m_lines.size(); ++k) {
        if ((k < first - 40 || k > last + 40) && !m_lines[k].picture.isNull())
            m_lines[k].picture = QPixmap();
    }
}

void LyricsLinesArea::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    // A change of height alone also matters, for the scrolling mode and the padding, yet
    // ensureLayout() compares only the width.
    m_dirty = true;
    ensureLayout();
}

void LyricsLinesArea::mousePressEvent(QMouseEvent* e) {
    m_pressed = e->button() == Qt::LeftButton;
    m_pressAt = e->position().toPoint();
    QAbstractScrollArea::mousePressEvent(e);
}

void LyricsLinesArea::mouseReleaseEvent(QMouseEvent* e) {
    // A press that moves as far as the drag distance is no tap and does not seek.
    const bool tap = m_pressed && e->button() == Qt::LeftButton &&
                     (e->position().toPoint() - m_pressAt).manhattanLength() < QApplication::startDragDistance();
    m_pressed = false;
    if (tap && m_state)
        m_state->seekToLine(lineAt(e->position().toPoint()));
    QAbstractScrollArea::mouseReleaseEvent(e);
}

// Lines are placed from the scroll bar's value at paint time, so scrolling needs nothing but a
// repaint.
void LyricsLinesArea::scrollContentsBy(int, int) { viewport()->update(); }

// ---- SyncedLyricsView ----------------------------------------------------

SyncedLyricsView::SyncedLyricsView(LyricsPanelState* state, QWidget* parent)
    : QWidget(parent), m_state(state ? state : new LyricsPanelState(LyricsPanelHooks::defaults(), this)) {
    m_toolbar = new QWidget(this);
    auto* row = new QHBoxLayout(m_toolbar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addStretch();
    m_label = plain_text::label(new QLabel(QStringLiteral("Traducir letra"), m_toolbar));
    m_label->setFont(AppFonts::font(12, 500));
    m_label->setStyleSheet(QStringLiteral("color: rgba(255,255,255,138);"));
    row->addWidget(m_label);
    m_translate = new QToolButton(m_toolbar);
    m_translate->setAutoRaise(true);
    m_translate->setIconSize(QSize(22, 22));
    m_translate->setCursor(Qt::PointingHandCursor);
    m_translate->setAccessibleName(QStringLiteral("Traducir letra"));
    row->addWidget(m_translate);
    m_spinner = new Spinner(m_toolbar);
    m_spinner->hide();
    row->addWidget(m_spinner);
    m_save = new QToolButton(m_toolbar);
    m_save->setAutoRaise(true);
    m_save->setIconSize(QSize(22, 22));
    m_save->setCursor(Qt::PointingHandCursor);
    row->addWidget(m_save);
    m_pill = plain_text::label(new QLabel(QStringLiteral("Letra no sincronizada"), m_toolbar));
    m_pill->setFont(AppFonts::font(11, 600));
    m_pill->setStyleSheet(QStringLiteral("color: rgba(255,255,255,178); background: rgba(255,255,255,20);"
                                         "border: 1px solid rgba(255,255,255,31); border-radius: 11px;"
                                         "padding: 3px 10px;"));
    row->addWidget(m_pill);
    row->addStretch();

    m_area = new LyricsLinesArea(m_state, this);
    m_loading = new InstrumentalLyricIndicator(true, AppColors::primary, QStringLiteral("Sincronizando la letra..."), this);
    m_empty = new QLabel(QStringLiteral("Letra no disponible / La canción no tiene letra."), this);
    m_empty->setTextFormat(Qt::PlainText);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    m_empty->setFont(AppFonts::font(15, 600));
    m_empty->setStyleSheet(QStringLiteral("color: rgba(255,255,255,213);"));

    connect(m_translate, &QToolButton::clicked, this, [this] { m_state->onTranslatePressed(); });
    connect(m_save, &QToolButton::clicked, this, [this] { detach(m_state->_saveCurrentLyricsOffline(this)); });
    connect(m_state, &LyricsPanelState::changed, this, &SyncedLyricsView::rebuild);
    auto& pc = PlaybackController::instance();
    connect(&pc.positionNotifier, &NotifierBase::changed, this, &SyncedLyricsView::refreshPosition);
    connect(&pc.currentSongNotifier, &NotifierBase::changed, this, &SyncedLyricsView::rebuild);
    // Has to come last, as rebuild() touches all the child widgets created above.
    rebuild();
}

// A default QSize is invalid, so the panel's own size is used until a valid one is set.
QSize SyncedLyricsView::screenSize() const { return m_screen.isValid() ? m_screen : size(); }

void SyncedLyricsView::setScreenSize(QSize s) {
    m_screen = s;
    m_area->setScreenSize(screenSize());
}

// Shows one of three faces: the loading indicator, the empty text, or the toolbar with the lines.
// Loading wins even when the state still holds lines.
void SyncedLyricsView::rebuild() {
    m_state->followCurrentSong();
    const bool loading = m_state->loading;
    const bool none = !loading && m_state->lines.isEmpty();
    m_loading->setVisible(loading);
    m_empty->setVisible(none);
    m_toolbar->setVisible(!loading && !none);
    m_area->setVisible(!loading && !none);
    const bool shown = m_state->showTranslation && !m_state->translatedLines.isEmpty();
    m_translate->setIcon(AppIcons::icon(QStringLiteral("translate"),
                                        shown ? AppColors::primary : withAlpha(Qt::white, 0.7), 22));
    // The cast holds because the constructor puts a Spinner there; the header knows it only as a
    // QWidget, the class being local to this file.
    static_cast<Spinner*>(m_spinner)->setRunning(m_state->translating);
    if (m_state->savedOffline) {
        m_save->setIcon(AppIcons::icon(QStringLiteral("download-circle"), AppColors::primary, 22));
        m_save->setToolTip(QStringLiteral("Letra guardada sin conexión"));
    } else {
        m_save->setIcon(AppIcons::icon(QStringLiteral("download-circle-outline"), withAlpha(Qt::white, 0.7), 22));
        m_save->setToolTip(QStringLiteral("Guardar letra sin conexión"));
    }
    m_pill->setVisible(!m_state->synced);
    // The children get their geometry first so that the lines are measured at the right width.
    // invalidate() is called even though setScreenSize() may do so, because that returns early
    // when the size is unchanged.
    layoutChildren();
    m_area->setScreenSize(screenSize());
    m_area->invalidate();
    refreshPosition();
}

void SyncedLyricsView::refreshPosition() {
    const int a = m_state->_currentLyricIndex();
    m_area->setActiveIndex(a);
    // Repaints even when the active line is the same, since the words sung within it may have
    // changed.
    m_area->viewport()->update();
    // Centres once per line, so a list scrolled by hand stays put until the next line begins. The
    // last index is kept in the state and therefore survives a new panel built on it.
    if (a != -1 && a != m_state->lastCentredIndex) {
        m_state->lastCentredIndex = a;
        QPointer<LyricsLinesArea> area(m_area);
        // A zero timer runs after the current event is handled, once a rebuild in progress has
        // finished. With the area as its context the call is dropped if the area is destroyed
        // first.
        QTimer::singleShot(0, m_area, [area, a] {
            if (area)
                area->_centerActiveLyric(a);
        });
    }
}

void SyncedLyricsView::resizeEvent(QResizeEvent*) {
    layoutChildren();
    m_area->setScreenSize(screenSize());
}

void SyncedLyricsView::layoutChildren() {
    const int w = width();
    const int h = height();
    m_toolbar->setGeometry(0, 0, w, kToolbarHeight);
    // A panel 300 high leaves 256 for the lines; one lower than the toolbar leaves 0, not a
    // negative height.
    m_area->setGeometry(0, kToolbarHeight, w, std::max(0, h - kToolbarHeight));
    const QSize ind = m_loading->sizeHint();
    m_loading->setGeometry((w - ind.width()) / 2, (h - ind.height()) / 2, ind.width(), ind.height());
    m_empty->setGeometry(16, 0, std::max(0, w - 32), h);
}
