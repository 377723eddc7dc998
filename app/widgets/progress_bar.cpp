/*
 * Shows the playback position and turns presses into seeks, in two independent forms: a row with
 * times and a slider, and a wide strip of bars. In the row form, LoopableProgressBar builds the
 * field set that ProgressBar spreads over its labels and SeekSlider, and lays the A-B loop marks
 * on top. Loop state lives in the PlaybackController singleton, whose notifiers trigger a rebuild,
 * while seeks leave through the onSeek callback in milliseconds. Waveform heights are computed
 * from a seed or song key, not from audio, so the same song gives the same picture.
 */
#include "widgets/progress_bar.h"
#include "reproductores/playback_controller.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "utils/format_playback_duration.h"
#include "widgets/kept_look.h"
#include "widgets/text_style.h"

#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QStyle>
#include <QStyleOption>
#include <QPainter>
#include <QToolButton>
#include <algorithm>
#include <cmath>

namespace {
// The map and the list hold the same seeds and must change together. A hit does not move a seed in
// the list, so eviction goes by age of insertion, not by last use.
struct SampleCache {
    QHash<qint64, QList<double>> bySeed;
    QList<qint64> order;  // insertion order
};
// Built at the first call and shared by all sliders of the process. It has no lock, so calls
// belong on one thread.
SampleCache& _sampleCache() {
    static SampleCache c;
    return c;
}

QColor inactiveTrack() { return withAlpha(Qt::white, 0.24); }

// Deterministic uniform doubles in [0, 1) from a seed (splitmix64).
class SplitMix {
public:
    explicit SplitMix(quint64 seed) : m_state(seed) {}
    double next() {
        quint64 z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        // Dropping 11 of 64 bits leaves 53, which a double holds exactly. Dividing by 2^53 keeps
        // the result below 1 even when all the bits are set.
        return double(z >> 11) * (1.0 / 9007199254740992.0);
    }

private:
    quint64 m_state;
};
}  // namespace

// ---- waveform track ------------------------------------------------------

QList<double> WaveformSliderTrackShape::computeSamples(qint64 seed) {
    // The sign is dropped, so seeds 5 and -5 both give 22 and share a shape.
    const qint64 s = (seed < 0 ? -seed : seed) + 17;
    QList<double> out;
    out.reserve(kSampleCount);
    for (int i = 0; i < kSampleCount; ++i) {
        // The two waves add at most 0.48 and 0.3 to the floor of 0.22, so a height lies between
        // 0.22 and 1.0 of the track. The seed shifts the sine by whole bars (s % 29) and the
        // cosine by a small phase.
        const double v = std::abs(std::sin(double((s % 29) + i) * 0.71)) * 0.48 + 0.22 +
                         std::abs(std::cos(i * 1.37 + double(s) * 0.013)) * 0.3;
        out.push_back(std::clamp(v, 0.18, 1.0));
    }
    return out;
}

// The reference points into the shared hash. Use it before another seed is inserted or the cache
// is cleared, since either may move or destroy the list.
const QList<double>& WaveformSliderTrackShape::samplesOf(qint64 seed) {
    SampleCache& c = _sampleCache();
    auto it = c.bySeed.find(seed);
    if (it != c.bySeed.end())
        return it.value();
    // Makes room before inserting. Removing one entry is enough, because this is the one place
    // that adds and it adds one at a time.
    if (c.order.size() >= kCacheLimit)
        c.bySeed.remove(c.order.takeFirst());
    c.order.push_back(seed);
    return c.bySeed.insert(seed, computeSamples(seed)).value();
}

bool WaveformSliderTrackShape::cacheHolds(qint64 seed) { return _sampleCache().bySeed.contains(seed); }
int WaveformSliderTrackShape::cacheSize() { return int(_sampleCache().bySeed.size()); }
void WaveformSliderTrackShape::clearCacheForTests() {
    _sampleCache().bySeed.clear();
    _sampleCache().order.clear();
}

void WaveformSliderTrackShape::paint(QPainter& p, const QRectF& track, const QColor& active, const QColor& inactive,
                                     double thumbX) const {
    if (track.width() <= 0)
        return;
    const QList<double>& v = samples();
    // Width 0 is Qt's cosmetic pen: the line stays one device pixel wide under any scaling.
    const QPen played(active.isValid() ? active : AppColors::primary, 0, Qt::SolidLine, Qt::RoundCap);
    const QPen unplayed(inactive.isValid() ? inactive : inactiveTrack(), 0, Qt::SolidLine, Qt::RoundCap);
    const double step = track.width() / v.size();
    // A flat track still gets bars: the base is at least 8 and a bar at least 3 high. On a
    // 24-pixel track a sample of 0.5 draws a 12-pixel line.
    const double base = std::max(track.height(), 8.0);
    const double mid = track.center().y();
    for (int i = 0; i < v.size(); ++i) {
        const double h = std::max(v[i] * base, 3.0);
        // Lines stand in the middle of their slots. With a step of 2 the first is at 1 and the
        // second at 3, so a thumb at 2 colours just the first as played.
        const double x = track.left() + (i + 0.5) * step;
        p.setPen(x <= thumbX ? played : unplayed);
        p.drawLine(QPointF(x, mid - h / 2), QPointF(x, mid + h / 2));
    }
}

// ---- slider ----------------------------------------------------------------

SeekSlider::SeekSlider(QWidget* parent) : QWidget(parent) {
    setMinimumHeight(32);
    setCursor(Qt::PointingHandCursor);
}

// Moves the thumb without emitting moved, so position updates coming from playback do not turn
// into seeks.
void SeekSlider::setValue(double v) {
    v = std::clamp(v, 0.0, 1.0);
    if (v == m_value)
        return;
    m_value = v;
    update();
}

void SeekSlider::setLook(bool hideThumb, bool waveform, qint64 seed) {
    // The row sets its look again at every position update.
    if (hideThumb == m_hideThumb && waveform == m_waveform && seed == m_seed)
        return;
    m_hideThumb = hideThumb;
    m_waveform = waveform;
    m_seed = seed;
    update();
}

QRectF SeekSlider::trackRect() const {
    const double th = m_waveform ? 24 : 4;
    // Leaves room at both ends for the larger circle, so that the thumb and its halo are not cut
    // off at 0 and 1. Painting and valueAt() both use this rectangle, which keeps the thumb under
    // the pointer.
    const double inset = std::max(thumbRadius(), haloRadius());
    return QRectF(inset, (height() - th) / 2, width() - 2 * inset, th);
}

double SeekSlider::valueAt(double x) const {
    const QRectF t = trackRect();
    if (t.width() <= 0)
        return 0;
    // With an inset of 10 and a track of 200, a press at x = 60 gives 0.25. Presses in the insets
    // clamp to 0 or 1.
    return std::clamp((x - t.left()) / t.width(), 0.0, 1.0);
}

void SeekSlider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF t = trackRect();
    const double thumbX = t.left() + t.width() * m_value;
    if (m_waveform) {
        WaveformSliderTrackShape(m_seed).paint(p, t, AppColors::primary, inactiveTrack(), thumbX);
    } else if (t.width() > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(inactiveTrack());
        p.drawRoundedRect(t, t.height() / 2, t.height() / 2);
        p.setBrush(AppColors::primary);
        p.drawRoundedRect(QRectF(t.left(), t.top(), thumbX - t.left(), t.height()), t.height() / 2, t.height() / 2);
    }
    // Skips the halo too. The loop bar hides the thumb because its overlay draws a play head of
    // its own.
    if (m_hideThumb)
        return;
    const QPointF c(thumbX, height() / 2.0);
    p.setPen(Qt::NoPen);
    if (m_pressed) {
        p.setBrush(withAlpha(AppColors::primary, 0.12));
        p.drawEllipse(c, haloRadius(), haloRadius());
    }
    p.setBrush(Qt::white);
    p.drawEllipse(c, thumbRadius(), thumbRadius());
}

void SeekSlider::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton)
        return;
    m_pressed = true;
    setValue(valueAt(e->position().x()));
    // Sent on each press and drag step, even when the value stays the same, so a drag seeks
    // continuously.
    Q_EMIT moved(m_value);
    e->accept();
}

void SeekSlider::mouseMoveEvent(QMouseEvent* e) {
    // Moves count only after a left press; a drag begun with another button does nothing.
    if (!m_pressed)
        return;
    setValue(valueAt(e->position().x()));
    Q_EMIT moved(m_value);
}

void SeekSlider::mouseReleaseEvent(QMouseEvent*) {
    // No moved signal here, since the last press or move already reported the value. The repaint
    // removes the halo.
    m_pressed = false;
    update();
}

// ---- seek row ----------------------------------------------------------------

SeekTimeLabel::SeekTimeLabel(QWidget* parent) : QLabel(parent) {}

void SeekTimeLabel::paintEvent(QPaintEvent* e) {
    const QColor ink = palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole());
    // The key joins what the text's look depends on: text, font, ink and alignment. When another
    // input starts to affect the drawing below, add it here, or a change in it will not mark the
    // kept look as stale.
    const QString key = QStringLiteral("%1|%2|%3|%4")
                            .arg(text(), font().key(), ink.name(QColor::HexArgb), QString::number(int(alignment())));
    const bool stale = key != m_lookKey;
    m_lookKey = key;
    const bool drawn = kept_look::paintFromLook(this, e->region(), m_look, stale, [this](QPainter& c) {
        // As a plain-text label without a frame or margin draws its text.
        c.setFont(font());
        QStyleOption opt;
        opt.initFrom(this);
        // Left-to-right is forced for both alignment and text, so a right-to-left locale does not
        // mirror the times.
        style()->drawItemText(&c, contentsRect(),
                              QStyle::visualAlignment(Qt::LeftToRight, alignment()) | Qt::TextForceLeftToRight, opt.palette,
                              isEnabled(), text(), foregroundRole());
    });
    // Counts the paints for which paintFromLook reported a fresh drawing.
    if (drawn) ++m_looksMade;
}

ProgressBar::ProgressBar(QWidget* parent) : ProgressBar(Fields(), parent) {}

void ProgressBar::setTimeColor(const QColor& color) {
    // Goes through the style sheet because makeLabel sets the default colour there, and a sheet's
    // colour wins over one set in the palette.
    const QString sheet = QStringLiteral("color: rgba(%1,%2,%3,%4);").arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alpha());
    for (QLabel* l : {m_elapsed, m_total}) l->setStyleSheet(sheet);
}

ProgressBar::ProgressBar(Fields fields, QWidget* parent) : QWidget(parent) {
    auto makeLabel = [this] {
        auto* l = new SeekTimeLabel(this);
        l->setTextFormat(Qt::PlainText);
        l->setFont(AppFonts::font(12));
        l->setStyleSheet(QStringLiteral("color: rgba(255,255,255,178);"));
        return l;
    };
    m_elapsed = makeLabel();
    m_total = makeLabel();
    m_clear = new QToolButton(this);
    m_clear->setAutoRaise(true);
    m_clear->setIcon(AppIcons::icon(QStringLiteral("close"), QColor(0xF4, 0x43, 0x36), 16));
    m_clear->setIconSize(QSize(16, 16));
    m_clear->setToolTip(QStringLiteral("Quitar bucle A-B"));
    m_clear->setCursor(Qt::PointingHandCursor);
    m_slider = new SeekSlider(this);
    connect(m_clear, &QToolButton::clicked, this, [] { PlaybackController::instance().clearLoop(); });
    // Reads m_fields when the signal arrives, so a new duration or callback works without
    // reconnecting. With a duration of 200000 ms, a value of 0.25 seeks to 50000.
    connect(m_slider, &SeekSlider::moved, this, [this](double v) {
        if (m_fields.onSeek)
            m_fields.onSeek(qint64(std::llround(double(m_fields.duration) * v)));
    });
    // Has to come last, because it writes to all four children.
    setFields(std::move(fields));
}

double ProgressBar::sliderValue(qint64 positionMs, qint64 durationMs) {
    // An unknown or zero duration puts the thumb at the start instead of dividing by zero.
    if (durationMs < 1)
        return 0;
    return std::clamp(double(positionMs) / double(durationMs), 0.0, 1.0);
}

void ProgressBar::setFields(Fields fields) {
    m_fields = std::move(fields);
    m_elapsed->setText(formatPlaybackDurationMs(m_fields.position));
    m_total->setText(formatPlaybackDurationMs(m_fields.duration));
    m_clear->setVisible(m_fields.showLoopClear);
    m_slider->setLook(m_fields.hideThumb, m_fields.showWaveform, m_fields.waveformSeed);
    m_slider->setValue(sliderValue(m_fields.position, m_fields.duration));
    // The labels are as wide as their texts and the clear button comes and goes, so new fields can
    // move the slider's ends.
    layoutRow();
}

void ProgressBar::resizeEvent(QResizeEvent*) { layoutRow(); }

void ProgressBar::layoutRow() {
    const int h = height();
    int x = 12;
    const int right = width() - 12;
    const int ew = m_elapsed->sizeHint().width();
    m_elapsed->setGeometry(x, 0, ew, h);
    x += ew;
    if (m_fields.showLoopClear) {
        // The icon gets a slot of 16 with 6 on either side, while the button is 22 wide and so
        // starts 3 earlier. With x = 50 the button covers 53 to 75, the icon's slot 56 to 72, and
        // the slider starts at 78.
        m_clear->setGeometry(x + 6 - 3, (h - 22) / 2, 22, 22);
        x += 6 + 16 + 6;
    }
    const int tw = m_total->sizeHint().width();
    m_total->setGeometry(right - tw, 0, tw, h);
    // In a very narrow row the labels may leave nothing; the width then stops at 0 instead of
    // going negative.
    m_slider->setGeometry(x, 0, std::max(0, right - tw - x), h);
}

// ---- loop dots -------------------------------------------------------------

LoopDot::LoopDot(QColor color, QString label, bool isStart, QWidget* parent)
    : QWidget(parent), m_color(std::move(color)), m_label(std::move(label)), m_isStart(isStart) {
    setFixedSize(24, 40);
    setAttribute(Qt::WA_TranslucentBackground);
    setStyleSheet(QStringLiteral("background: transparent;"));
    setCursor(Qt::SizeHorCursor);
}

// Takes the dot's centre in the parent's coordinates. m_x keeps the unrounded value for the drag
// arithmetic, while the widget itself sits on whole pixels. A track width of at least 1 keeps the
// division in mouseMoveEvent valid.
void LoopDot::place(double x, double minX, double trackWidth, qint64 duration) {
    m_x = x;
    m_minX = minX;
    m_trackWidth = std::max(1.0, trackWidth);
    m_duration = duration;
    move(int(std::lround(x - width() / 2.0)), 0);
}

void LoopDot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont f = TextStyle{10, 400}.font();
    const double labelH = QFontMetricsF(f).height();
    // Centres the 12-pixel dot, a gap of 2 and the label as one column. With a label 12 high, top
    // is 7, the dot's centre is at 13 and the text starts at 21.
    const double top = (height() - (12 + 2 + labelH)) / 2;
    const QPointF c(width() / 2.0, top + 6);
    p.setPen(Qt::NoPen);
    // Three discs of radius 10.8, 9.2 and 7.6 at the same low opacity. They overlap towards the
    // middle, so the glow fades outwards.
    for (int i = 3; i >= 1; --i) {  // soft glow
        p.setBrush(withAlpha(m_color, 0.7 * 0.18));
        p.drawEllipse(c, 6 + i * 1.6, 6 + i * 1.6);
    }
    p.setBrush(m_color);
    p.drawEllipse(c, 6, 6);
    p.setFont(f);
    p.setPen(withAlpha(Qt::white, 0.7));
    p.drawText(QRectF(0, top + 14, width(), labelH), Qt::AlignHCenter, m_label);
}

// Global coordinates are needed because the dot moves under the pointer during the drag, which
// would shift local ones.
void LoopDot::mousePressEvent(QMouseEvent* e) { m_lastGlobalX = e->globalPosition().x(); }

void LoopDot::mouseMoveEvent(QMouseEvent* e) {
    const double dx = e->globalPosition().x() - m_lastGlobalX;
    m_lastGlobalX = e->globalPosition().x();
    // The new place is not stored here: it goes to the controller as a time, and the bar's
    // rebuild() brings it back through place().
    const double nx = std::clamp(m_x + dx, m_minX, m_minX + m_trackWidth);
    // With the track starting at 40, a width of 200 and a duration of 100000 ms, a centre at 90
    // gives 25000.
    const qint64 t = std::llround(double(m_duration) * ((nx - m_minX) / m_trackWidth));
    auto& pc = PlaybackController::instance();
    if (m_isStart) {
        const auto b = pc.loopEnd;
        // A may not reach or pass B: from B onwards it is set kDotGapMs before B. The B dot below
        // mirrors this, stopping the same gap after A.
        pc.setLoopStart(b && t >= *b ? *b - LoopableProgressBar::kDotGapMs : t);
    } else {
        const auto a = pc.loopStart;
        pc.setLoopEnd(a && t <= *a ? *a + LoopableProgressBar::kDotGapMs : t);
    }
}

// ---- loop bar ----------------------------------------------------------------

class LoopOverlay : public QWidget {
public:
    explicit LoopOverlay(LoopableProgressBar* bar) : QWidget(bar), m_bar(bar) {
        // The overlay covers the whole row, so presses must fall through it to the slider beneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // A style sheet of the skin must not paint a background over the row.
        setStyleSheet(QStringLiteral("background: transparent;"));
    }

    // What the overlay draws now: the looped band and the play head, in its
    // own coordinates (empty boxes while no loop start is set).
    struct Drawn {
        QRectF band;
        QRectF head;
        bool operator==(const Drawn&) const = default;
    };
    // Computes the boxes from the notifiers and the bar's fields. With a duration of 100000 ms, an
    // inset of 50 and a usable width of 200, A at 20000 and B at 70000 give a band from 90 to 190,
    // and a position of 45000 puts the head at 140.
    Drawn drawn() const {
        auto& pc = PlaybackController::instance();
        const auto a = pc.loopStartNotifier.value();
        const qint64 duration = m_bar->m_fields.duration;
        if (!a || duration < 1)
            return {};
        const auto b = pc.loopEndNotifier.value();
        const double T = double(std::max<qint64>(duration, 1));
        const double U = m_bar->usableWidth();
        const double L = m_bar->leftInset();
        const double ax = double(*a) / T * U;
        const double bx = b ? double(*b) / T * U : ax;
        const double ac = std::clamp(ax, 0.0, U);
        const double bc = std::clamp(bx, 0.0, U);
        // A B that lies before A gives an empty band, not a negative width.
        const double span = std::clamp(bc - ac, 0.0, U);
        const double mid = height() / 2.0;
        Drawn d;
        // With only A set the band stays empty, but the head is still drawn.
        if (m_bar->loopSet())
            d.band = QRectF(L + ac, mid - 6, span, 12);
        const double head = std::clamp(double(pc.rawPositionNotifier.value()) / T * U, 0.0, U);
        d.head = QRectF(L + head, mid - 8, 3, 16);
        return d;
    }

    // Marks for repainting only what changed since the last paint: with no
    // loop the overlay draws nothing, and a repaint of its whole box would
    // redraw the seek row and what lies behind it at every position update.
    void refresh() {
        const Drawn now = drawn();
        if (now == m_shown)
            return;
        // Rounds outwards and adds a pixel for antialiased edges. An empty box becomes a null
        // rectangle, so joining it to another adds nothing.
        const auto box = [](const QRectF& r) { return r.isEmpty() ? QRect() : r.toAlignedRect().adjusted(-1, -1, 1, 1); };
        QRegion dirty;
        // The band's old and new boxes merge into one rectangle. The head's stay two separate
        // ones, since after a jump the space between them has not changed.
        if (now.band != m_shown.band)
            dirty += box(now.band) | box(m_shown.band);
        if (now.head != m_shown.head)
            dirty += QRegion(box(now.head)) + box(m_shown.head);
        m_shown = now;
        update(dirty);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const Drawn d = drawn();
        // Remembers what this paint shows, so that refresh() compares against it even when the
        // paint came from elsewhere, such as a resize.
        m_shown = d;
        // The head has a fixed size whenever A and a duration exist, so an empty one means there
        // is nothing to draw.
        if (d.head.isEmpty())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        if (m_bar->loopSet()) {
            p.setBrush(AppColors::primary);
            p.drawRoundedRect(d.band, 6, 6);
            const double left = d.band.left(), span = d.band.width();
            // The gradient runs from A's dot colour to B's. A length of at least 1 keeps its two
            // end points apart when the band has no width.
            QLinearGradient g(left, 0, left + std::max(span, 1.0), 0);
            g.setColorAt(0, QColor(0x4C, 0xAF, 0x50));
            g.setColorAt(0.5, QColor(0xFF, 0x98, 0x00));
            g.setColorAt(1, QColor(0xF4, 0x43, 0x36));
            p.setBrush(g);
            p.drawRoundedRect(QRectF(left, d.band.center().y() - 2, span, 4), 2, 2);
        }
        p.setBrush(Qt::white);
        p.drawRoundedRect(d.head, 2, 2);
    }

private:
    LoopableProgressBar* m_bar;
    Drawn m_shown;
};

LoopableProgressBar::LoopableProgressBar(QWidget* parent) : LoopableProgressBar(Fields(), parent) {}

LoopableProgressBar::LoopableProgressBar(Fields fields, QWidget* parent) : QWidget(parent), m_fields(std::move(fields)) {
    setFixedHeight(kHeight);
    // Siblings created later lie on top, so this order puts the overlay over the row and the dots
    // over both. resizeEvent restores the same stacking.
    m_bar = new ProgressBar(this);
    m_overlay = new LoopOverlay(this);
    m_a = new LoopDot(QColor(0x4C, 0xAF, 0x50), QStringLiteral("A"), true, this);
    m_b = new LoopDot(QColor(0xF4, 0x43, 0x36), QStringLiteral("B"), false, this);
    m_longPress.setSingleShot(true);
    m_longPress.setInterval(kLongPressMs);
    // Runs when a press was held long enough without moving away. It sets A at the place of the
    // press, not at the pointer's present place.
    connect(&m_longPress, &QTimer::timeout, this,
            [this] { PlaybackController::instance().setLoopStart(timeAt(m_pressX)); });
    // The slider accepts its own mouse events, so the filter on the bar is there for presses
    // beside it, such as on the time labels.
    m_bar->slider()->installEventFilter(this);
    m_bar->installEventFilter(this);
    auto& pc = PlaybackController::instance();
    // Position changes arrive here too, so rebuild() runs at each playback step and has to stay
    // cheap.
    for (NotifierBase* n : std::initializer_list<NotifierBase*>{&pc.loopStartNotifier, &pc.loopEndNotifier,
                                                                &pc.rawPositionNotifier})
        connect(n, &NotifierBase::changed, this, &LoopableProgressBar::rebuild);
    rebuild();
}

void LoopableProgressBar::setFields(Fields fields) {
    m_fields = std::move(fields);
    rebuild();
}

// A alone is not yet a loop; the band, the clear button and the hidden thumb wait for both ends.
bool LoopableProgressBar::loopSet() const {
    auto& pc = PlaybackController::instance();
    return pc.loopStartNotifier.value().has_value() && pc.loopEndNotifier.value().has_value();
}

double LoopableProgressBar::usableWidth() const {
    const double w = width();
    // At least 1, because timeAt() divides by it. A width of 348 with an inset of 50 leaves 250.
    return std::clamp(w - leftInset() - 48, 1.0, std::max(1.0, w));
}

qint64 LoopableProgressBar::timeAt(double x) const {
    // The inverse of xOf(), up to clamping and rounding. With an inset of 50, a usable width of
    // 250 and a duration of 100000 ms, x = 175 gives 50000.
    const double f = std::clamp((x - leftInset()) / usableWidth(), 0.0, 1.0);
    return std::llround(double(m_fields.duration) * f);
}

double LoopableProgressBar::xOf(qint64 ms) const {
    const double T = double(std::max<qint64>(m_fields.duration, 1));
    return leftInset() + std::clamp(double(ms) / T * usableWidth(), 0.0, usableWidth());
}

LoopDot* LoopableProgressBar::dotA() const { return m_a; }
LoopDot* LoopableProgressBar::dotB() const { return m_b; }

// The single place that brings children in line with the fields and the loop state. It is safe to
// repeat, as it derives everything afresh.
void LoopableProgressBar::rebuild() {
    auto& pc = PlaybackController::instance();
    const bool set = loopSet();
    ProgressBar::Fields f;
    // With a loop set, the row follows the raw position, the same source as the overlay's head.
    // Otherwise it shows the position the owner gave.
    f.position = set ? pc.rawPositionNotifier.value() : m_fields.position;
    f.duration = m_fields.duration;
    f.onSeek = m_fields.onSeek;
    // The caller's own hideThumb and showLoopClear are not used here: both follow the loop.
    f.hideThumb = set;
    f.showLoopClear = set;
    f.showWaveform = m_fields.showWaveform;
    f.waveformSeed = m_fields.waveformSeed;
    m_bar->setFields(std::move(f));
    const auto a = pc.loopStartNotifier.value();
    const auto b = pc.loopEndNotifier.value();
    // The same condition under which the overlay draws its head, so dots and head appear together.
    const bool overlay = a && m_fields.duration >= 1;
    static_cast<LoopOverlay*>(m_overlay)->refresh();
    m_a->setVisible(overlay);
    m_b->setVisible(overlay && b);
    if (overlay) {
        m_a->place(xOf(*a), leftInset(), usableWidth(), m_fields.duration);
        if (b)
            m_b->place(xOf(*b), leftInset(), usableWidth(), m_fields.duration);
    }
}

void LoopableProgressBar::resizeEvent(QResizeEvent*) {
    m_bar->setGeometry(rect());
    m_overlay->setGeometry(rect());
    // The dots are raised after the overlay so that they stay visible above the band. The rebuild
    // that follows is needed because the dots' places depend on the width.
    m_overlay->raise();
    m_a->raise();
    m_b->raise();
    rebuild();
}

bool LoopableProgressBar::eventFilter(QObject* watched, QEvent* event) {
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() != Qt::LeftButton)
            break;
        // Converts to this widget's coordinates, since the event may come from the slider or the
        // bar. A press at 40 in a slider that starts at 60 becomes 100.
        m_pressX = w->mapTo(this, e->position().toPoint()).x();
        m_pressGlobal = e->globalPosition().toPoint();
        auto& pc = PlaybackController::instance();
        // Once A exists, a left press on the row also places B there, or moves it. The timer
        // starts as well, so holding the press sets A at that same point.
        if (pc.loopStart)
            pc.setLoopEnd(timeAt(m_pressX));
        m_longPress.start();
        break;
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        // Allows for a slightly unsteady hand. The distance is horizontal plus vertical, so 5
        // across and 4 down makes 9 and cancels the long press.
        if ((e->globalPosition().toPoint() - m_pressGlobal).manhattanLength() > 8)
            m_longPress.stop();
        break;
    }
    case QEvent::MouseButtonRelease:
        m_longPress.stop();
        break;
    default:
        break;
    }
    return false;  // the slider gets every touch as well
}

// ---- desktop waveform --------------------------------------------------------

DesktopWaveformProgress::DesktopWaveformProgress(QWidget* parent) : DesktopWaveformProgress(Fields(), parent) {}

DesktopWaveformProgress::DesktopWaveformProgress(Fields fields, QWidget* parent) : QWidget(parent) {
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setFields(std::move(fields));
}

// Mixes in one UTF-16 unit at a time and keeps 31 bits after each step, so the order of the
// characters matters. The result seeds the bars: changing it changes every song's picture.
quint32 DesktopWaveformProgress::keyHash(const QString& key) {
    quint32 h = 0x811C9DC5u;
    for (const QChar c : key)
        h = ((h ^ c.unicode()) * 16777619u) & 0x7FFFFFFFu;
    return h;
}

QList<double> DesktopWaveformProgress::_resolveSamples(const QString& key) {
    SplitMix rng(keyHash(key));
    QList<double> out;
    out.reserve(kSampleCount);
    for (int j = 0; j < kSampleCount; ++j) {
        const double r = rng.next();
        // A slow swell between 0.58 and 0.88 times a random share between 0.28 and 1.0. One random
        // number is drawn per bar, so an extra draw would change all the bars after it.
        out.push_back(std::clamp((std::abs(std::sin(j * 0.17)) * 0.3 + 0.58) * (r * 0.72 + 0.28), 0.12, 1.0));
    }
    return out;
}

bool DesktopWaveformProgress::shouldRepaint(const QList<double>* oldSamples, double oldProgress,
                                            const QColor& oldColour, const QList<double>* samples, double progress,
                                            const QColor& colour) {
    // Compares the sample lists by address, not by content. setFields() passes null for a new
    // song, which always counts as a change.
    return oldSamples != samples || oldProgress != progress || oldColour != colour;
}

void DesktopWaveformProgress::setFields(Fields fields) {
    // The key, progress and colour must be read before the fields are replaced, or there would be
    // nothing left to compare with.
    const bool newKey = _samples.isEmpty() || fields.songKey != m_fields.songKey;
    const double before = progress();
    const QColor beforeColour = m_fields.activeColor;
    m_fields = std::move(fields);
    if (newKey)
        _samples = _resolveSamples(m_fields.songKey);
    setFixedHeight(heightForMode());
    if (!shouldRepaint(newKey ? nullptr : &_samples, before, beforeColour, &_samples, progress(), m_fields.activeColor))
        return;
    // A position step changes only the bars between the old and the new
    // place and the dot's two places: the rest of the row stays on screen.
    if (!newKey && beforeColour == m_fields.activeColor) update(movedStrip(before, progress()));
    else update();
}

QRect DesktopWaveformProgress::movedStrip(double from, double to) const {
    const double W = width();
    const int n = int(_samples.size());
    if (n == 0 || W <= 0) return rect();
    // A bar changes colour when its centre crosses the position; it reaches
    // half its width (and its round cap's antialiasing) to either side, the
    // dot its radius and a pixel of antialiasing.
    const double bw = std::max(W / n - 2, 1.4);
    // For 300 pixels and 100 bars, bw is 1.4 and the dot's 5.2 is the larger reach. Moving from
    // 0.50 to 0.51 then repaints from x = 144 to 159. Bars thicker than 6.4 reach further than the
    // dot.
    const double reach = std::max(bw / 2 + 2, 3.2 + 2);
    const double left = W * std::min(from, to) - reach, right = W * std::max(from, to) + reach;
    return QRect(QPoint(int(std::floor(left)), 0), QPoint(int(std::ceil(right)), height() - 1)) & rect();
}

double DesktopWaveformProgress::progress() const {
    if (m_fields.duration < 1)
        return 0;
    return std::clamp(double(m_fields.position) / double(m_fields.duration), 0.0, 1.0);
}

// Bars keep a thickness of at least 1.4 and a gap of 2, so a narrow row cannot show them all. With
// 100 bars in 170 pixels the spacing is 3.4 and 50 fit. The spacing must match paintBars() and
// paintEvent().
int DesktopWaveformProgress::visibleBars(int n, double width) {
    if (n <= 0 || width <= 0)
        return 0;
    const double bw = std::max(width / n - 2, 1.4);
    int count = 0;
    for (int i = 0; i < n; ++i) {
        if (i * (bw + 2) + bw / 2 > width)
            break;
        ++count;
    }
    return count;
}

void DesktopWaveformProgress::paintBars(QPainter& p, const QList<double>& s, double progress, const QColor& color,
                                        QSizeF size) {
    const double W = size.width();
    const double H = size.height();
    if (s.isEmpty() || W <= 0 || H <= 0)
        return;
    const int n = int(s.size());
    const double bw = std::max(W / n - 2, 1.4);
    // Multiplies by the colour's own alpha, so a half-transparent accent stays so: 0.95 * 0.5 =
    // 0.475.
    const QPen played(withAlpha(color, 0.95 * color.alphaF()), bw, Qt::SolidLine, Qt::RoundCap);
    const QPen unplayed(withAlpha(Qt::white, 0.14), bw, Qt::SolidLine, Qt::RoundCap);
    const double limit = W * progress;
    for (int i = 0; i < n; ++i) {
        const double x = i * (bw + 2) + bw / 2;
        if (x > W)
            break;
        // Quiet bars remain visible at 5 pixels. In a height of 40, a sample of 0.5 gives 17.6.
        const double h = std::max(s[i] * H * 0.88, 5.0);
        p.setPen(x <= limit ? played : unplayed);
        p.drawLine(QPointF(x, H / 2 - h / 2), QPointF(x, H / 2 + h / 2));
    }
    // No dot at either end. paintEvent() relies on this when it draws its two pictures at 0 and 1.
    if (progress > 0 && progress < 1) {
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(Qt::white, 0.94));
        p.drawEllipse(QPointF(W * progress, H / 2), 3.2, 3.2);
    }
}

void DesktopWaveformProgress::setBackdrop(Backdrop backdrop) {
    m_backdrop = std::move(backdrop);
    // The attribute tells Qt not to paint what lies behind the widget, so the backdrop must fill
    // the whole rectangle it is given. Without a backdrop the attribute has to be off, as the bars
    // leave gaps.
    setAttribute(Qt::WA_OpaquePaintEvent, bool(m_backdrop));
    update();
}

void DesktopWaveformProgress::paintEvent(QPaintEvent* event) {
    // Comes before the early return below, because an opaque widget must fill its area even
    // without bars. The inner scope ends this painter before the next one opens on the same
    // widget.
    if (m_backdrop) {
        QPainter under(this);
        m_backdrop(under, event->rect());
    }
    const QColor colour = m_fields.activeColor.isValid() ? m_fields.activeColor : AppColors::primary;
    const double W = width();
    const double H = height();
    const int n = int(_samples.size());
    if (n == 0 || W <= 0 || H <= 0)
        return;
    const qreal dpr = devicePixelRatioF();
    // Holds what the two pictures depend on, with the samples represented by their data address.
    // The position is left out on purpose: a playback step reuses the pictures and only moves the
    // cut.
    const QString key = QStringLiteral("%1x%2@%3/%4/%5")
                            .arg(width())
                            .arg(height())
                            .arg(dpr)
                            .arg(colour.rgba())
                            .arg(quintptr(_samples.constData()));
    if (key != m_picturesKey) {
        auto draw = [&](double progress) {
            // The pixmap is measured in device pixels, rounded up: 301 wide at a ratio of 1.5
            // gives 452. Setting the ratio before painting lets paintBars() work in widget
            // coordinates.
            QPixmap pm(QSize(int(std::ceil(W * dpr)), int(std::ceil(H * dpr))));
            pm.setDevicePixelRatio(dpr);
            pm.fill(Qt::transparent);
            QPainter pp(&pm);
            pp.setRenderHint(QPainter::Antialiasing);
            paintBars(pp, _samples, progress, colour, size());
            return pm;
        };
        m_played = draw(1.0);  // every bar played, no dot
        m_unplayed = draw(0.0);
        m_picturesKey = key;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double pr = progress();
    // Bars whose centre is at or left of the position are played: cut the
    // played picture in the gap after the last of them.
    const double bw = std::max(W / n - 2, 1.4);
    const double limit = W * pr;
    int played = 0;
    // The same test for a played bar as in paintBars(), so the cut agrees with a direct drawing.
    while (played < n && played * (bw + 2) + bw / 2 <= limit && played * (bw + 2) + bw / 2 <= W)
        ++played;
    // Ends one pixel into the gap of 2. For 300 pixels and 50 bars, bw is 4 and the spacing 6; at
    // half way the last played centre is 146, so 25 bars are played and the cut is at 149, between
    // the bar's edge at 148 and the next at 150.
    const double cut = played == 0 ? 0 : std::min(W, (played - 1) * (bw + 2) + bw + 1);
    p.drawPixmap(QPointF(0, 0), m_unplayed);
    if (cut > 0) {
        p.save();
        p.setClipRect(QRectF(0, 0, cut, H));
        p.drawPixmap(QPointF(0, 0), m_played);
        p.restore();
    }
    // Drawn live, since neither picture contains a dot.
    if (pr > 0 && pr < 1) {
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(Qt::white, 0.94));
        p.drawEllipse(QPointF(W * pr, H / 2), 3.2, 3.2);
    }
}

void DesktopWaveformProgress::_seek(double x) {
    const double w = width();
    if (w <= 0 || m_fields.duration < 1 || !m_fields.onSeek)
        return;
    const double f = std::clamp(x / w, 0.0, 1.0);
    // With a width of 400 and a duration of 200000 ms, x = 100 seeks to 50000, and a drag past the
    // edge stops at the end. The strip itself does not move here; that takes a new position
    // through setFields().
    m_fields.onSeek(std::llround(double(m_fields.duration) * f));
}

void DesktopWaveformProgress::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton)
        _seek(e->position().x());
}

void DesktopWaveformProgress::mouseMoveEvent(QMouseEvent* e) {
    // Tests buttons(), because button() is NoButton in move events.
    if (e->buttons() & Qt::LeftButton)
        _seek(e->position().x());
}
