#include "interfaces/skin_vhs.h"
#include "interfaces/skin_paint.h"
#include "theme/app_icons.h"
#include "utils/format_playback_duration.h"
#include "widgets/kept_subtree.h"
#include "widgets/progress_bar.h"
#include "widgets/song_context_menu.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <numeric>
#include <tuple>

namespace {
const QColor kCyan = QColor::fromRgba(0xFF29F4FF);
const QColor kMagenta = QColor::fromRgba(0xFFFF2BD6);
const QColor kYellow = QColor::fromRgba(0xFFFFE65C);
const QColor kOrange = QColor::fromRgba(0xFFFF8A3D);
const QColor kGreen = QColor::fromRgba(0xFF39FF75);
const QColor kRed = QColor::fromRgba(0xFFFF4040);
const QColor kLight = QColor::fromRgba(0xFFF8F2E8);
const QColor kGrey = QColor::fromRgba(0xFFB7AFC4);
const QColor kKeyLabel = QColor::fromRgba(0xFFD7CFDE);
const QColor kBlack = QColor::fromRgba(0xFF030305);
const QColor kBorder = QColor::fromRgba(0xFF3D3547);
constexpr double kPi = std::numbers::pi;

using skin_units::px;
QColor alpha(QColor c, double a) {
    c.setAlphaF(float(std::clamp(a, 0.0, 1.0)));
    return c;
}
double frac(double x) { return x - std::floor(x); }

QFont mono(double size, int weight, double spacing) {
    TextStyle s;
    s.family = QStringLiteral("monospace");
    s.size = size;
    s.weight = weight;
    s.letterSpacing = spacing;
    return s.font();
}

// A soft shadow or glow around a rounded box: a few widening translucent
// outlines (cheap; the fixed ones are drawn once into a cache).
void softBox(QPainter& p, const QRectF& box, double radius, QColor color, double blur, QPointF offset = {}) {
    const int steps = 5;
    for (int i = steps; i >= 1; --i) {
        const double grow = blur / 2 * i / steps;
        QPainterPath path;
        path.addRoundedRect(box.translated(offset).adjusted(-grow, -grow, grow, grow), radius + grow, radius + grow);
        p.fillPath(path, alpha(color, color.alphaF() / steps * 1.3));
    }
}

// The recorder's housing: gradient, border and two shadows.
void housing(QPainter& p, const QRectF& box, double radius) {
    softBox(p, box, radius, alpha(Qt::black, 0.55), 10, QPointF(0, 5));
    softBox(p, box, radius, alpha(kCyan, 0.05), 12);
    QLinearGradient g(box.topLeft(), box.bottomRight());
    g.setColorAt(0, QColor::fromRgba(0xFF25202D));
    g.setColorAt(0.5, QColor::fromRgba(0xFF1B1721));
    g.setColorAt(1, kBlack);
    p.setPen(QPen(kBorder, 1.3));
    p.setBrush(g);
    p.drawRoundedRect(box, radius, radius);
}

void screw(QPainter& p, const QRectF& box) {
    const double r = std::min(box.width(), box.height()) / 2;
    const QPointF c = box.center();
    QRadialGradient g(c, r);
    g.setColorAt(0, QColor::fromRgba(0xFFAAA4B0));
    g.setColorAt(0.5, QColor::fromRgba(0xFF5B5362));
    g.setColorAt(1, QColor::fromRgba(0xFF29242E));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(c, r, r);
    p.setPen(QPen(alpha(Qt::black, 0.65), 1.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c - QPointF(0.55 * r, 0), c + QPointF(0.55 * r, 0));
}

// A badge: width for `text` at the badge font, and its painting.
QFont badgeFont() { return mono(10, 900, 1.3); }
double badgeWidth(const QString& text) { return QFontMetricsF(badgeFont()).horizontalAdvance(text) + 12; }
void badge(QPainter& p, const QRectF& box, const QString& text, const QColor& color, const QColor& background) {
    p.setPen(QPen(alpha(color, 0.68), 1));
    p.setBrush(background.isValid() ? background : alpha(Qt::black, 0.55));
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    p.setFont(badgeFont());
    skin_paint::glowText(p, box, Qt::AlignCenter, text, color, alpha(color, 0.3));
}

// Rows per fill of the layers a tick repaints (see skin_paint::inBands):
// the room's and the glass's repaints are full of holes and pieces.
constexpr int kBandRows = 32;

using skin_paint::canvas;

// A long, nearly flat anti-aliased line gives Qt a span for almost every
// pixel along its two edge rows, enough for its painter to hand the fill to
// its thread pool (a wake-up and a wait per line). Drawn in columns of
// `kLineColumn` px, each under a clip of its own (same pixels), each piece
// stays under that count and on the painting thread.
constexpr int kLineColumn = 40;
void inColumns(QPainter& p, const QRect& area, const std::function<void()>& draw) {
    for (int x = area.left(); x <= area.right(); x += kLineColumn) {
        p.save();
        p.setClipRect(QRect(x, area.top(), std::min(kLineColumn, area.right() + 1 - x), area.height()), Qt::IntersectClip);
        draw();
        p.restore();
    }
}

// What a line from the left edge to the right edge of a `width` wide widget
// may touch, `reach` px either side of it: a box per column of
// `kLineColumn` px, each only as tall as the sloping line is there, not one
// box over the line's whole rise.
QList<QRect> lineColumns(const QLineF& l, int width, int reach) {
    const double rise = l.dx() != 0 ? l.dy() / l.dx() : 0;
    QList<QRect> out;
    for (int x = 0; x < width; x += kLineColumn) {
        const int x1 = std::min(width, x + kLineColumn);
        const double a = l.y1() + rise * (x - l.x1()), b = l.y1() + rise * (x1 - l.x1());
        const int top = int(std::floor(std::min(a, b))) - reach, bottom = int(std::ceil(std::max(a, b))) + reach;
        out << QRect(x, top, x1 - x, bottom - top + 1);
    }
    return out;
}
}  // namespace

// ---------------------------------------------------------------------------
// The room behind the recorder. Its gradient, hairlines and both glows are
// drawn once per size at the weakest and the strongest flicker; a frame
// blends the two and adds the moving tracking band.

class VhsRoom : public QWidget {
public:
    explicit VhsRoom(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    void setPhases(double t, double f) {
        // The glows' flicker is subtle: half steps read as a flicker and
        // keep most ticks to the band's strip (a whole-area repaint redraws
        // everything in front).
        const double fq = std::round(f * 2) / 2;
        const QRect before = band(m_t);
        if (t != m_t || fq != m_f) ++moves;
        m_t = t;
        QRegion dirty;
        if (fq != m_f) {
            m_f = fq;
            dirty = QRegion(rect());
        } else {
            // The band's rows are all alike: where the old and the new band
            // overlap nothing changes, only the rows either one alone
            // covers (each piece a row wider for the fill's rounding).
            for (const QRect& r : QRegion(before) ^ QRegion(band(t))) dirty += r.adjusted(0, -1, 0, 1);
        }
        // Under the opaque housings the room never shows: repainting there
        // would only redraw the recorder and everything in it.
        dirty -= m_covered;
        reached += dirty;
        if (!dirty.isEmpty()) update(dirty);
    }
    // What the recorder's housings hide for sure (their fills less the
    // rounded corners), in this widget's coordinates.
    // `hidden`: the part of it under fully opaque fills, where whatever the
    // room draws is drawn over entirely.
    void setCovered(const QRegion& covered, const QRegion& hidden) {
        m_covered = covered;
        m_hidden = hidden;
    }
    int renders = 0, paints = 0, moves = 0;
    // Every area the room asked to repaint.
    QRegion reached;

protected:
    void paintEvent(QPaintEvent* e) override {
        ++paints;
        const qreal dpr = devicePixelRatioF();
        if (m_low.size() != size() * dpr) render(dpr);
        // The glass's specks over the housings repaint the room under them
        // too, where the recorder's opaque fills then cover it whole.
        const QRegion reach = e->region() - m_hidden;
        if (reach.isEmpty()) return;
        // Each glow strength is an opaque picture of its own, so a repaint
        // is copies, rectangle by rectangle with no clip (a clip of many
        // pieces makes Qt fill span by span), and the band blended only
        // where it lies.
        QPainter p(this);
        skin_paint::copyLook(p, reach, m_f >= 1 ? m_high : m_f > 0 ? m_mid : m_low);
        const QRect now = band(m_t);
        const QRegion inBand = reach & now;
        if (!inBand.isEmpty()) skin_paint::copyLook(p, inBand, m_band, now.topLeft());
    }

private:
    // The rows the band's fill covers (rounded to the nearest row).
    QRect band(double t) const { return QRect(0, int(std::floor(VhsSkin::roomBandTop(t, height()) + 0.5)), width(), kBandHeight); }
    static constexpr int kBandHeight = 48;
    QPixmap layer(qreal dpr, double f) {
        QImage img(size() * dpr, QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(dpr);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        const double w = width(), h = height();
        QLinearGradient base(0, 0, w, h);
        base.setColorAt(0, QColor::fromRgba(0xFF07050A));
        base.setColorAt(0.5, QColor::fromRgba(0xFF17111E));
        base.setColorAt(1, QColor::fromRgba(0xFF050407));
        p.fillRect(rect(), base);
        p.setCompositionMode(QPainter::CompositionMode_Screen);
        const double shorter = std::min(w, h);
        auto glow = [&](double ax, double ay, double radius, QColor c, double o) {
            QRadialGradient g(QPointF(w / 2 + ax * w / 2, h / 2 + ay * h / 2), radius * shorter);
            g.setColorAt(0, alpha(c, o));
            g.setColorAt(1, Qt::transparent);
            p.fillRect(rect(), g);
        };
        glow(-0.85, -0.65, 1.2, kMagenta, 0.16 + 0.04 * f);
        glow(0.88, 0.75, 1.1, kCyan, 0.12 + 0.04 * f);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.setPen(QPen(alpha(Qt::white, 0.025), 1));
        for (double y = 0; y < h; y += 42) p.drawLine(QPointF(0, y), QPointF(w, y + 18));
        p.end();
        // Every pixel is opaque: without an alpha channel a copy is a copy.
        return QPixmap::fromImage(img.convertToFormat(QImage::Format_RGB32));
    }
    void render(qreal dpr) {
        ++renders;
        m_low = layer(dpr, 0);
        m_high = layer(dpr, 1);
        // The half step is the two strengths blended half and half, once.
        QImage mid = m_low.toImage();
        {
            QPainter c(&mid);
            c.setOpacity(0.5);
            c.drawPixmap(0, 0, m_high);
        }
        m_mid = QPixmap::fromImage(std::move(mid));
        // The tracking band: a faint cyan-to-magenta sweep across the room,
        // alike in every row, drawn once and copied where the band is.
        m_band = canvas(QSize(width(), kBandHeight), dpr);
        QPainter p(&m_band);
        QLinearGradient g(0, 0, width(), 0);
        g.setColorAt(0, Qt::transparent);
        g.setColorAt(1.0 / 3, alpha(kCyan, 0.055));
        g.setColorAt(2.0 / 3, alpha(kMagenta, 0.045));
        g.setColorAt(1, Qt::transparent);
        p.fillRect(QRect(0, 0, width(), kBandHeight), g);
    }
    QPixmap m_low, m_mid, m_high, m_band;
    QRegion m_covered, m_hidden;
    double m_t = 0, m_f = 0;
};

// The television's glass over everything: scan lines, dark lines and the
// vignette drawn once per size; the noise specks and the tracking line on
// each frame, repainting only where they were and where they go. Whatever
// the glass repaints, everything under it repaints too, so the noise
// renews a third of its specks per step (each speck lives three steps):
// as busy to the eye, a third of the area to redraw.
//
// The glass is drawn by the kept subtree it lies over (`paint`, called from
// its `paintOver`): a step then costs Qt's pass over one widget for both,
// not one pass for the copy and one for the glass.
class VhsGlass {
public:
    static constexpr int kGroups = 3;
    explicit VhsGlass(KeptSubtree* host) : m_host(host) {}
    int width() const { return m_size.width(); }
    int height() const { return m_size.height(); }
    QSize size() const { return m_size; }
    QRect rect() const { return QRect(QPoint(), m_size); }
    // The glass covers the host's whole box.
    void place(QSize size) {
        if (size == m_size) return;
        m_size = size;
        m_specks = specksAt(m_step);
        m_host->updateOver(rect());
    }
    // `glassMs` is the glass time (held to its steps); `t` the tracking phase.
    void setPhases(qint64 glassMs, double t) {
        const qint64 step = glassMs / VhsSkin::kGlassStepMs;
        if (step == m_step && t == m_t) return;
        ++moves;
        // A renewed group repaints its old and its new specks' boxes, each
        // group's made into one region once, when it is scattered.
        const qint64 before[kGroups] = {m_groups[0].renewed, m_groups[1].renewed, m_groups[2].renewed};
        QList<QRect> line = lineBoxes();
        m_specks = specksAt(step);
        m_step = step;
        m_t = t;
        line << lineBoxes();
        QRegion dirty = united(line, 0, int(line.size()));
        for (int g = 0; g < kGroups; ++g)
            if (m_groups[g].renewed != before[g]) dirty += m_groups[g].change;
        m_host->updateOver(dirty);
    }
    int renders = 0, paints = 0, moves = 0;
    const QList<QRectF>& specks() const { return m_specks; }

    // Qt already clips the host's painter to the repaint `reach`: the fixed
    // layer is copied rectangle by rectangle (most are a few specks' boxes,
    // and a clip of a band against the whole region cost more than the copy).
    void paint(QPainter& p, const QRegion& reach, qreal dpr) {
        ++paints;
        if (m_glass.size() != size() * dpr) render(dpr);
        p.save();
        skin_paint::copyLook(p, reach, m_glass);
        const QColor speck = alpha(Qt::white, 0.045);
        for (const QRectF& r : m_specks)
            if (reach.intersects(speckBox(r))) p.fillRect(r, speck);
        QRect lineBox;
        for (const QRect& box : lineBoxes())
            if (reach.intersects(box)) lineBox |= box;
        if (!lineBox.isEmpty()) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(alpha(Qt::white, 0.1), 2));
            const QLineF line = VhsSkin::glassTrackingLine(m_t, width(), height());
            inColumns(p, lineBox, [&] { p.drawLine(line); });
        }
        p.restore();
    }

private:
    // The specks at glass step `step`: group g was last renewed at the
    // latest step congruent to g, so one time is always one picture.
    // Each group's scatter is kept with the step it was renewed at, so a step
    // scatters only the group it renews.
    QList<QRectF> specksAt(qint64 step) {
        QList<QRectF> out;
        out.reserve(90);
        if (m_scatterSize != size()) {
            m_scatterSize = size();
            m_scatters.clear();
        }
        for (int g = 0; g < kGroups; ++g) {
            const qint64 renewed = step - (((step - g) % kGroups) + kGroups) % kGroups;
            Group& group = m_groups[g];
            if (group.renewed != renewed || group.size != size()) {
                const bool next = group.renewed >= 0 && group.renewed == renewed - kGroups && group.size == size();
                const QRegion gone = group.boxes;
                const Scatter scatter = scatterAt(renewed, g);
                group = {renewed, size(), scatter.specks, scatter.boxes, {}};
                // A plain step renews the group its predecessor scattered
                // three steps before: that pair's repaint is kept too.
                group.change = next ? scatter.change : gone + scatter.boxes;
            }
            out << group.specks;
        }
        return out;
    }
    // The noise value comes back every 90 ms, so a group's scatter, its
    // boxes as one region and the region of its renewal repeat with it
    // (45 glass steps): each is worked out once per size.
    struct Scatter {
        QList<QRectF> specks;
        QRegion boxes, change;
    };
    Scatter scatterAt(qint64 renewed, int g) {
        auto make = [&](qint64 r) {
            const double n = VhsSkin::phasesAt(r * VhsSkin::kGlassStepMs).noise;
            const QList<QRectF> all = VhsSkin::noiseSpecks(n, width(), height());
            const int per = int(all.size()) / kGroups;
            Scatter out{all.mid(g * per, per), {}, {}};
            QList<QRect> boxes;
            for (const QRectF& r : out.specks) boxes << speckBox(r);
            out.boxes = united(boxes, 0, int(boxes.size()));
            ++scatters;
            return out;
        };
        // Before the clock's start the noise stands at its first value: no
        // cycle to keep.
        if (renewed < 0) return make(renewed);
        const qint64 cycle = kNoiseCycle;
        const int key = int(renewed % cycle);
        auto it = m_scatters.constFind(key);
        if (it != m_scatters.constEnd()) return *it;
        Scatter made = make(renewed);
        // The one renewed three steps before, as it comes back each cycle.
        const int previous = int((renewed - kGroups + cycle) % cycle);
        const auto before = m_scatters.constFind(previous);
        made.change = made.boxes + (before != m_scatters.constEnd() ? before->boxes : make(previous + cycle).boxes);
        m_scatters.insert(key, made);
        return made;
    }
    // Glass steps after which the noise value comes back (90 ms), a whole
    // number of the groups' turns.
    static constexpr qint64 kNoiseCycle = 90 / std::gcd(VhsSkin::kGlassStepMs, qint64(90));
    static_assert(kNoiseCycle % kGroups == 0);
    // The pixels a speck's fill may touch (it is drawn without smoothing).
    static QRect speckBox(const QRectF& r) { return r.toAlignedRect(); }
    struct Group {
        qint64 renewed = -1;
        QSize size;
        QList<QRectF> specks;
        QRegion boxes, change;
    };
    Group m_groups[kGroups];
    QHash<int, Scatter> m_scatters;
    QSize m_scatterSize;

public:
    // How often a group of specks was scattered afresh (once per noise
    // value and size).
    int scatters = 0;

private:
    // The union of boxes [from, to), halves first: adding sixty boxes one by
    // one to a growing region cost more than the glass's whole repaint.
    static QRegion united(const QList<QRect>& boxes, int from, int to) {
        if (to - from == 1) return QRegion(boxes[from]);
        if (to <= from) return {};
        const int mid = from + (to - from) / 2;
        return united(boxes, from, mid) | united(boxes, mid, to);
    }
    // What the tracking line (2 px, smoothed) may touch.
    QList<QRect> lineBoxes() const { return lineColumns(VhsSkin::glassTrackingLine(m_t, width(), height()), width(), 2); }
    void render(qreal dpr) {
        ++renders;
        m_glass = canvas(size(), dpr);
        QPainter p(&m_glass);
        const double w = width(), h = height();
        p.setPen(QPen(alpha(Qt::white, 0.045), 0));
        for (double y = 0; y < h; y += 3) p.drawLine(QPointF(0, y), QPointF(w, y));
        const QColor dark = alpha(Qt::black, 0.045);
        for (double y = 1; y < h; y += 6) p.fillRect(QRectF(0, y, w, 1), dark);
        QRadialGradient v(QPointF(w / 2, h / 2), 0.86 * std::min(w, h));
        v.setColorAt(0, Qt::transparent);
        v.setColorAt(1, alpha(Qt::black, 0.42));
        p.fillRect(rect(), v);
    }
    KeptSubtree* m_host;
    QSize m_size;
    QPixmap m_glass;
    QList<QRectF> m_specks;
    qint64 m_step = -1;
    double m_t = 0;
};

// The recorder's kept subtree, with the glass drawn over its picture.
class VhsRecorderKept : public KeptSubtree {
public:
    explicit VhsRecorderKept(QWidget* parent) : KeptSubtree(parent), glass(this) { setDrawnChildByChild(true); }
    VhsGlass glass;

protected:
    void paintOver(QPainter& p, const QRegion& region) override { glass.paint(p, region, devicePixelRatioF()); }
};

// A housing box with children inside it; drawn once per size.
class VhsPanel : public QWidget {
public:
    VhsPanel(double radius, QWidget* parent) : QWidget(parent), m_radius(radius) {}
    double radius() const { return m_radius; }

protected:
    void paintEvent(QPaintEvent*) override {
        const qreal dpr = devicePixelRatioF();
        if (m_cache.size() != size() * dpr) {
            m_cache = canvas(size(), dpr);
            QPainter c(&m_cache);
            c.setRenderHint(QPainter::Antialiasing);
            housing(c, QRectF(rect()).adjusted(4, 3, -4, -7), m_radius);
        }
        QPainter p(this);
        p.drawPixmap(0, 0, m_cache);
    }

private:
    double m_radius;
    QPixmap m_cache;
};
namespace {
// The housing sits inside the panel widget with room for its shadow.
constexpr int kPanelL = 4, kPanelT = 3, kPanelR = 4, kPanelB = 7;
}  // namespace

// The green vacuum-fluorescent time display.
class VhsCounter : public QWidget {
public:
    explicit VhsCounter(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
    void setText(const QString& text, bool compact) {
        if (text == m_text && compact == m_compact) return;
        m_text = text;
        m_compact = compact;
        resize(hint());
        update();
    }
    void setFlicker(double f) {
        if (f == m_f) return;
        m_f = f;
        update();
    }
    QString text() const { return m_text; }
    QSize hint() const {
        const QFontMetricsF fm(font());
        return QSize(px(fm.horizontalAdvance(m_text) + 2 * (m_compact ? 7 : 10)) + 6,
                     px(fm.height() + 2 * (m_compact ? 3 : 4)) + 6);
    }
    int paints = 0;

protected:
    QFont font() const { return mono(m_compact ? 12 : 15, 900, m_compact ? 1.1 : 1.8); }
    // The display is drawn into a picture once per text, size and flicker
    // step; a repaint for what lies over or under it (the glass, the room's
    // band) only copies it.
    void paintEvent(QPaintEvent*) override {
        ++paints;
        const qreal dpr = devicePixelRatioF();
        if (m_lookText != m_text || m_lookCompact != m_compact) {
            m_lookText = m_text;
            m_lookCompact = m_compact;
            m_looks.clear();
        }
        // One look per flicker step (they come back every cycle).
        QPixmap& look = m_looks[int(std::lround(m_f * 100))];
        if (look.size() != size() * dpr) {
            ++renders;
            look = canvas(size(), dpr);
            QPainter p(&look);
            p.setRenderHint(QPainter::Antialiasing);
            const QRectF box = QRectF(rect()).adjusted(3, 3, -3, -3);
            softBox(p, box, 4, alpha(kGreen, 0.13 + 0.08 * m_f), 8);
            p.setPen(QPen(alpha(kGreen, 0.35), 1));
            p.setBrush(QColor::fromRgba(0xFF020806));
            p.drawRoundedRect(box, 4, 4);
            p.setFont(font());
            skin_paint::glowText(p, box, Qt::AlignCenter, m_text, alpha(kGreen, 0.78 + 0.22 * m_f), alpha(kGreen, 0.25));
        }
        QPainter p(this);
        p.drawPixmap(0, 0, look);
    }

public:
    int renders = 0;

private:
    QString m_text;
    bool m_compact = false;
    double m_f = 0;
    QHash<int, QPixmap> m_looks;
    QString m_lookText;
    bool m_lookCompact = false;
};

// The header strip: screws, badges and the play LED are painted; the time
// display is a child.
class VhsHeader : public QWidget {
public:
    explicit VhsHeader(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("vhsHeader")); }
    void setState(bool playing, bool compact) {
        if (playing == m_playing && compact == m_compact && !m_cache.isNull()) return;
        m_playing = playing;
        m_compact = compact;
        m_cache = QPixmap();
        update();
    }
    bool compact() const { return m_compact; }
    // The right end of what the strip draws from its left (screw, badges,
    // LED and its longest word), in the strip's coordinates.
    double contentRight() const {
        const bool c = m_compact;
        double x = kPanelL + (c ? 8 : 12) + (c ? 10 : 12) + (c ? 7 : 10);
        x += badgeWidth(QStringLiteral("VHS")) + (c ? 6 : 9) + badgeWidth(QStringLiteral("SP")) + (c ? 5 : 8);
        if (!c) x += badgeWidth(QStringLiteral("HI-FI")) + 8 + badgeWidth(QStringLiteral("STEREO")) + 8;
        return x + 13 + QFontMetricsF(mono(10, 900, 1.0)).horizontalAdvance(QStringLiteral("PAUSE"));
    }
    bool playing() const { return m_playing; }
    int preferredHeight() const { return (m_compact ? 5 : 7) * 2 + 26 + kPanelT + kPanelB; }

protected:
    void paintEvent(QPaintEvent*) override {
        const qreal dpr = devicePixelRatioF();
        if (m_cache.size() != size() * dpr) render(dpr);
        QPainter p(this);
        p.drawPixmap(0, 0, m_cache);
    }

private:
    void render(qreal dpr) {
        m_cache = canvas(size(), dpr);
        QPainter p(&m_cache);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(kPanelL, kPanelT, -kPanelR, -kPanelB);
        housing(p, box, 8);
        const bool c = m_compact;
        const double s = c ? 10 : 12;
        double x = box.left() + (c ? 8 : 12);
        const double cy = box.center().y();
        screw(p, QRectF(x, cy - s / 2, s, s));
        x += s + (c ? 7 : 10);
        auto put = [&](const QString& text, const QColor& color, const QColor& bg, double gap) {
            const double w = badgeWidth(text);
            badge(p, QRectF(x, cy - 9, w, 18), text, color, bg);
            x += w + gap;
        };
        put(QStringLiteral("VHS"), kLight, kBlack, c ? 6 : 9);
        put(QStringLiteral("SP"), kGreen, QColor(), c ? 5 : 8);
        if (!c) {
            put(QStringLiteral("HI-FI"), kCyan, QColor(), 8);
            put(QStringLiteral("STEREO"), kYellow, QColor(), 8);
        }
        const QColor led = m_playing ? kGreen : kRed;
        if (m_playing) softBox(p, QRectF(x, cy - 4, 8, 8), 4, alpha(kGreen, 0.8), 8);
        p.setPen(Qt::NoPen);
        p.setBrush(led);
        p.drawEllipse(QRectF(x, cy - 4, 8, 8));
        x += 13;
        p.setFont(mono(10, 900, 1.0));
        p.setPen(led);
        p.drawText(QRectF(x, box.top(), 80, box.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   m_playing ? QStringLiteral("PLAY") : QStringLiteral("PAUSE"));
        screw(p, QRectF(box.right() - (c ? 8 : 12) - s, cy - s / 2, s, s));
    }
    QPixmap m_cache;
    bool m_playing = false, m_compact = false;
};

// The cassette: shell, paper label, tape window with its reels, screws, the
// screen frame and the REC/STOP lamp. The picture, its overlay and the mini
// buttons are children. A tape tick repaints only the tape window.
class VhsCassette : public QWidget {
public:
    explicit VhsCassette(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("vhsCassette")); }
    void setup(int screen, bool compact) {
        m_screen = screen;
        m_compact = compact;
        m_cache = QPixmap();
        resize(VhsSkin::cassetteSize(screen, compact) + QSize(2 * kPad, 2 * kPad));
        update();
    }
    void setTitle(const QString& title) {
        if (title == m_title) return;
        m_title = title;
        m_cache = QPixmap();
        update();
    }
    void setRecording(bool on) {
        if (on == m_recording) return;
        m_recording = on;
        m_cache = QPixmap();
        update();
    }
    bool recording() const { return m_recording; }
    void setTape(double p) {
        if (p == m_tape) return;
        m_tape = p;
        update(tapeArea());
    }
    QRect screenRect() const {
        const QRectF b = body();
        const double s = m_screen;
        return QRectF(b.center().x() - s / 2, b.center().y() - s / 2, s, s).toAlignedRect();
    }
    QRectF body() const { return QRectF(rect()).adjusted(kPad, kPad, -kPad, -kPad); }
    static constexpr int kPad = 10;
    int paints = 0;
    qint64 tapePixels = 0;

protected:
    void paintEvent(QPaintEvent* e) override {
        ++paints;
        const qreal dpr = devicePixelRatioF();
        if (m_cache.size() != size() * dpr) render(dpr);
        // The tape window (with the piece of the frame over it) is drawn
        // once per tape step into a picture of its own strip: the glass's
        // specks repaint the cassette far more often, and a step changes
        // nothing outside the strip. The rest of the frame lies in a layer
        // made with the cassette's look, clear over the strip.
        const QRect strip = tapeArea();
        const QRect deviceStrip(strip.topLeft() * dpr, strip.size() * dpr);
        // The strip's pieces follow only the layout (a new title or the
        // lamp redraws the rest of the cassette, not them).
        const auto layout = std::make_tuple(tapeRect(), frameRect(), dpr);
        if (m_moving.size() != deviceStrip.size() || layout != m_stripLayout) {
            m_stripLayout = layout;
            m_moving = canvas(strip.size(), dpr);
            m_stripBase = m_stripFrame = QPixmap();
            m_reelSprites.clear();
            m_movingTape = -1;
        }
        if (m_movingTape != m_tape) {
            m_movingTape = m_tape;
            composeStrip(dpr, strip);
        }
        QPainter p(this);
        const QPointF stripAt = QPointF(deviceStrip.topLeft()) / dpr;
        skin_paint::inBands(p, e->rect(), kBandRows, [&] {
            p.drawPixmap(0, 0, m_cache);
            p.drawPixmap(0, 0, m_frame);
            p.drawPixmap(stripAt, m_moving);
        });
    }

private:
    QRectF tapeRect() const {
        const QRectF b = body();
        const double h = m_compact ? 25 : 31;
        return QRectF(b.left() + 10, b.bottom() - 8 - h, b.width() - 20, h);
    }
    // What a tape step may change: the tape window and its outline.
    QRect tapeArea() const { return tapeRect().toAlignedRect().adjusted(-2, -2, 2, 2) & rect(); }
    QRectF frameRect() const { return QRectF(screenRect()).adjusted(-5, -5, 5, 5); }
    void paintFrame(QPainter& p) const {
        const QRectF f = frameRect();
        p.setPen(QPen(Qt::black, 4));
        p.setBrush(kBlack);
        p.drawRoundedRect(f.adjusted(2, 2, -2, -2), 7, 7);
    }
    // The two reels' hubs in the tape window `box`.
    static std::pair<QPointF, QPointF> hubs(const QRectF& box) {
        const double w = box.width(), h = box.height();
        return {box.topLeft() + QPointF(0.27 * w, h / 2), box.topLeft() + QPointF(0.73 * w, h / 2)};
    }
    // How far a reel reaches from its hub, with its outline's edge.
    static double reelReach(double h) { return 0.36 * h + 3; }
    // A reel's square around `hub`, snapped outwards to device pixels so a
    // sprite drawn there lands on the same pixels as the reel drawn in place.
    static QRectF reelBox(QPointF hub, double h, qreal dpr) {
        const double r = reelReach(h);
        const double x0 = std::floor((hub.x() - r) * dpr) / dpr, y0 = std::floor((hub.y() - r) * dpr) / dpr;
        const double x1 = std::ceil((hub.x() + r) * dpr) / dpr, y1 = std::ceil((hub.y() + r) * dpr) / dpr;
        return QRectF(x0, y0, x1 - x0, y1 - y0);
    }
    // One reel at tape phase `th` (radians): hub, rim and six spokes turning
    // `spin` (+1 or -1) ways.
    static void paintReel(QPainter& p, QPointF c, double r, double th, double spin) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(0xFF151017));
        p.drawEllipse(c, r, r);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(alpha(QColor::fromRgba(0xFFB8863B), 0.65), 2));
        p.drawEllipse(c, r, r);
        p.setPen(QPen(alpha(QColor::fromRgba(0xFFB8863B), 0.6), 1.2));
        for (int i = 0; i < 6; ++i) {
            const double d = spin * (th + i * kPi / 3);
            p.drawLine(c, c + r * QPointF(std::cos(d), std::sin(d)));
        }
    }
    // The reels at the current tape phase as two small pictures, drawn once
    // per phase: the tape steps through the same 125 phases every 8 s, and
    // anti-aliased rims and spokes cost far more than copying them.
    const std::pair<QPixmap, QPixmap>& reelSprites(qreal dpr) {
        const qint64 key = std::llround(m_tape * 1e6);
        auto it = m_reelSprites.find(key);
        if (it != m_reelSprites.end()) return *it;
        // A clock that never repeats its phases must not grow this forever.
        if (m_reelSprites.size() >= 256) m_reelSprites.clear();
        const QRectF tw = tapeRect();
        const double h = tw.height(), th = 2 * kPi * m_tape;
        const auto [L, R] = hubs(tw);
        auto sprite = [&](QPointF hub, double radius, double spin) {
            const QRectF box = reelBox(hub, h, dpr);
            QPixmap pm(int(std::lround(box.width() * dpr)), int(std::lround(box.height() * dpr)));
            pm.setDevicePixelRatio(dpr);
            pm.fill(Qt::transparent);
            QPainter c(&pm);
            c.setRenderHint(QPainter::Antialiasing);
            c.translate(-box.topLeft());
            paintReel(c, hub, radius, th, spin);
            tapePixels += qint64(pm.width()) * pm.height();
            return pm;
        };
        return *m_reelSprites.insert(key, {sprite(L, h * (0.3 + 0.06 * std::sin(th)), 1),
                                           sprite(R, h * (0.3 + 0.06 * std::cos(th)), -1)});
    }
    // The tape window's strip (`strip`) for the current phase: its still window and tape (drawn once per size), the reels'
    // pictures, then the piece of the screen's frame over the strip.
    void composeStrip(qreal dpr, const QRect& strip) {
        const QPointF stripAt = strip.topLeft();
        const QRectF tw = tapeRect();
        if (m_stripBase.isNull()) {
            m_stripBase = canvas(strip.size(), dpr);
            QPainter c(&m_stripBase);
            c.setRenderHint(QPainter::Antialiasing);
            c.translate(-stripAt);
            c.setPen(QPen(kBorder, 1.4));
            c.setBrush(kBlack);
            c.drawRoundedRect(tw, tw.height() / 2, tw.height() / 2);
            const auto [L, R] = hubs(tw);
            c.setPen(QPen(QColor::fromRgba(0xFF2D1B10), 0.22 * tw.height(), Qt::SolidLine, Qt::RoundCap));
            c.drawLine(L, R);
            m_stripFrame = canvas(strip.size(), dpr);
            QPainter f(&m_stripFrame);
            f.setRenderHint(QPainter::Antialiasing);
            f.translate(-stripAt);
            paintFrame(f);
        }
        const auto& [left, right] = reelSprites(dpr);
        const auto [L, R] = hubs(tw);
        m_moving.fill(Qt::transparent);
        QPainter c(&m_moving);
        c.drawPixmap(0, 0, m_stripBase);
        c.drawPixmap(reelBox(L, tw.height(), dpr).topLeft() - stripAt, left);
        c.drawPixmap(reelBox(R, tw.height(), dpr).topLeft() - stripAt, right);
        c.drawPixmap(0, 0, m_stripFrame);
    }
    void render(qreal dpr) {
        m_cache = canvas(size(), dpr);
        QPainter p(&m_cache);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF b = body();
        const bool c = m_compact;
        softBox(p, b, 10, alpha(Qt::black, 0.65), 14, QPointF(0, 6));
        softBox(p, b, 10, alpha(kCyan, 0.16), 16);
        QLinearGradient g(b.topLeft(), b.bottomRight());
        g.setColorAt(0, QColor::fromRgba(0xFF332D3A));
        g.setColorAt(0.5, QColor::fromRgba(0xFF201C25));
        g.setColorAt(1, QColor::fromRgba(0xFF0D0B10));
        p.setPen(QPen(kBorder, 2));
        p.setBrush(g);
        p.drawRoundedRect(b.adjusted(1, 1, -1, -1), 10, 10);
        // The paper label: side text and the title on one line.
        const double lh = c ? 25 : 31;
        const QRectF label(b.left() + 10, b.top() + 8, b.width() - 20, lh);
        p.setPen(QPen(QColor::fromRgba(0xFF9B907A), 1));
        p.setBrush(QColor::fromRgba(0xFFE8DEC7));
        p.drawRoundedRect(label, 3, 3);
        const double inner = c ? 8 : 10;
        const QFont side = mono(c ? 8 : 10, 900, 1.2);
        p.setFont(side);
        p.setPen(QColor::fromRgba(0xFF2C2430));
        const QString sideText = QStringLiteral("SIDE A");
        const double sw = QFontMetricsF(side).horizontalAdvance(sideText);
        // The label shows above the frame: its text sits in the strip there.
        const QRectF strip(label.left() + inner, label.top(), label.width() - 2 * inner,
                           std::max(8.0, frameRect().top() - label.top()));
        p.drawText(strip, Qt::AlignLeft | Qt::AlignVCenter, sideText);
        const QFont tf = mono(c ? 7 : 9, 800, 0.8);
        p.setFont(tf);
        p.setPen(QColor::fromRgba(0xFF4A3C3B));
        const QRectF titleBox = strip.adjusted(sw + 8, 0, 0, 0);
        p.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(tf).elidedText(m_title.toUpper(), Qt::ElideRight, titleBox.width()));
        const double s = c ? 10 : 12;
        for (const QPointF corner : {QPointF(b.left() + 8, b.top() + 8), QPointF(b.right() - 8 - s, b.top() + 8),
                                     QPointF(b.left() + 8, b.bottom() - 8 - s), QPointF(b.right() - 8 - s, b.bottom() - 8 - s)})
            screw(p, QRectF(corner, QSizeF(s, s)));
        // The frame's glows (fixed), the frame itself is drawn on each paint.
        const QRectF f = frameRect();
        softBox(p, f, 7, alpha(kMagenta, 0.32), 12, QPointF(3, 0));
        softBox(p, f, 7, alpha(kCyan, 0.32), 12, QPointF(-3, 0));
        // The REC / STOP lamp, bottom left.
        const QFont lf = mono(c ? 8 : 9, 900, 1.0);
        const QString lamp = m_recording ? QStringLiteral("REC") : QStringLiteral("STOP");
        const double dot = c ? 5 : 6;
        const double lw = (c ? 5 : 7) * 2 + dot + 4 + QFontMetricsF(lf).horizontalAdvance(lamp);
        const double lhh = QFontMetricsF(lf).height() + (c ? 2 : 3) * 2;
        const QRectF lampBox(b.left() + (c ? 14 : 18), b.bottom() - (c ? 40 : 48) - lhh + 8, lw, lhh);
        m_lampBox = lampBox;
        const QColor lc = m_recording ? kRed : kGrey;
        p.setPen(QPen(m_recording ? kRed : kBorder, 1));
        p.setBrush(alpha(Qt::black, 0.78));
        p.drawRoundedRect(lampBox, 3, 3);
        const QRectF dotBox(lampBox.left() + (c ? 5 : 7), lampBox.center().y() - dot / 2, dot, dot);
        if (m_recording) softBox(p, dotBox, dot / 2, alpha(kRed, 0.8), 6);
        p.setPen(Qt::NoPen);
        p.setBrush(lc);
        p.drawEllipse(dotBox);
        p.setFont(lf);
        p.setPen(lc);
        p.drawText(QRectF(dotBox.right() + 4, lampBox.top(), lw, lampBox.height()), Qt::AlignLeft | Qt::AlignVCenter, lamp);
        p.end();
        // The frame over the screen, less what the tape strip draws itself.
        m_frame = canvas(size(), dpr);
        QPainter fl(&m_frame);
        fl.setRenderHint(QPainter::Antialiasing);
        paintFrame(fl);
        fl.setCompositionMode(QPainter::CompositionMode_Clear);
        fl.fillRect(tapeArea(), Qt::transparent);
    }
    QPixmap m_cache, m_frame, m_moving, m_stripBase, m_stripFrame;
    double m_movingTape = -1;
    QHash<qint64, std::pair<QPixmap, QPixmap>> m_reelSprites;
    std::tuple<QRectF, QRectF, qreal> m_stripLayout;
    QRectF m_lampBox;
    QString m_title;
    int m_screen = 120;
    bool m_compact = false, m_recording = false;
    double m_tape = 0;
};

// The tape distortion over the artwork (lets every click through).
class VhsCoverOverlay : public QWidget {
public:
    explicit VhsCoverOverlay(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
    void setTracking(double t, bool compact) {
        if (t == m_t && compact == m_compact) return;
        // The scan lines stand still: only the tracking line and the bar
        // repaint, where they were and where they go (a whole repaint
        // would draw the artwork under them again on every step).
        const bool whole = m_t < 0 || compact != m_compact;
        QRegion dirty = whole ? QRegion(rect()) : moving();
        m_t = t;
        m_compact = compact;
        dirty += moving();
        lastDirty = dirty;
        update(dirty);
    }
    int paints = 0;
    QRegion lastDirty;

protected:
    void paintEvent(QPaintEvent*) override {
        ++paints;
        const qreal dpr = devicePixelRatioF();
        if (m_lines.size() != size() * dpr) {
            m_lines = canvas(size(), dpr);
            QPainter c(&m_lines);
            const QColor dark = alpha(Qt::black, 0.14);
            for (double y = 0; y < height(); y += 4) c.fillRect(QRectF(0, y, width(), 1), dark);
            c.setCompositionMode(QPainter::CompositionMode_Screen);
            c.fillRect(QRectF(-2, 0, 3, height()), alpha(kCyan, 0.18));
            c.fillRect(QRectF(width() - 1, 0, 3, height()), alpha(kMagenta, 0.16));
        }
        QPainter p(this);
        p.drawPixmap(0, 0, m_lines);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(alpha(Qt::white, 0.16), pen()));
        inColumns(p, rect(), [&] { p.drawLine(line()); });
        p.setCompositionMode(QPainter::CompositionMode_Screen);
        p.fillRect(bar(), alpha(kMagenta, 0.18));
    }

private:
    double pen() const { return m_compact ? 2 : 3; }
    QLineF line() const {
        const double w = width(), h = height(), a = kPi * m_t;
        const double y = h * (0.25 + 0.5 * std::sin(5 * a));
        return QLineF(0, y, w, y + 6 * std::sin(11 * a));
    }
    QRectF bar() const {
        const double w = width(), h = height(), a = kPi * m_t;
        return QRectF(0.12 * w, h * (0.62 + 0.04 * std::sin(4 * a)), 0.74 * w, m_compact ? 3 : 5);
    }
    QRegion moving() const {
        QRegion out(bar().toAlignedRect().adjusted(-1, -1, 1, 1));
        for (const QRect& box : lineColumns(line(), width(), int(std::ceil(pen())) + 1)) out += box;
        return out & rect();
    }
    QPixmap m_lines;
    double m_t = -1;
    bool m_compact = false;
};

// The small square buttons on the cassette.
class VhsMini : public SkinKey {
public:
    VhsMini(const QString& name, std::function<void()> action, QWidget* parent) : SkinKey(name, std::move(action), parent) {}
    void setGlyph(const QString& glyph, const QColor& color, bool compact) {
        if (glyph == m_glyph && color == m_color && compact == m_compact && !m_pixmap.isNull()) return;
        m_glyph = glyph;
        m_color = color;
        m_compact = compact;
        m_pixmap = AppIcons::pixmap(glyph, color, compact ? 15 : 17, devicePixelRatioF());
        setFixedSize(compact ? 28 : 32, compact ? 28 : 32);
        update();
    }
    QString glyph() const { return m_glyph; }
    QColor glyphColor() const { return m_color; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF b = QRectF(rect()).adjusted(2, 2, -2, -2);
        p.setPen(QPen(isDown() ? kCyan : kBorder, 1.4));
        p.setBrush(alpha(kBlack, 0.86));
        p.drawRoundedRect(b, 4, 4);
        if (hasFocus()) {
            p.setPen(QPen(alpha(Qt::white, 0.6), 1));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(b.adjusted(1, 1, -1, -1), 3, 3);
        }
        const double g = m_compact ? 15 : 17;
        p.drawPixmap(QRectF(b.center().x() - g / 2, b.center().y() - g / 2, g, g), m_pixmap, QRectF());
    }

private:
    QString m_glyph;
    QColor m_color;
    bool m_compact = false;
    QPixmap m_pixmap;
};

// A recorder key: glyph over a label; the play key is larger, orange and
// glows with the flicker.
class VhsKey : public SkinKey {
public:
    VhsKey(bool play, const QString& name, std::function<void()> action, QWidget* parent)
        : SkinKey(name, std::move(action), parent), m_isPlay(play) {}
    static constexpr int kPad = 5;
    void setLook(const QString& glyph, const QString& label, const QColor& color, int size, bool active, bool compact) {
        if (glyph == m_glyph && label == m_label && color == m_color && size == m_size && active == m_active &&
            compact == m_compact && !m_pixmap.isNull())
            return;
        m_glyph = glyph;
        m_label = label;
        m_color = color;
        m_size = size;
        m_active = active;
        m_compact = compact;
        m_pixmap = AppIcons::pixmap(glyph, m_isPlay ? kBlack : (active ? kYellow : color), size, devicePixelRatioF());
        m_looks.clear();
        applySize();
        update();
    }
    // The key's box at its look's width, before any squeeze.
    int boxWidth() const { return natural().width(); }
    // A narrow window: the box narrows (to 60 % at most) rather than
    // overlapping its neighbours.
    void setSqueeze(double squeeze) {
        squeeze = std::clamp(squeeze, 0.6, 1.0);
        if (squeeze == m_squeeze) return;
        m_squeeze = squeeze;
        applySize();
    }
    QSize natural() const {
        return m_isPlay ? (m_compact ? QSize(62, 47) : QSize(76, 58)) : (m_compact ? QSize(43, 39) : QSize(54, 48));
    }
    void applySize() {
        const QSize box = natural();
        setFixedSize(int(std::lround(box.width() * m_squeeze)) + 2 * kPad, box.height() + 2 * kPad);
    }
    double m_squeeze = 1.0;

public:
    void setFlicker(double f) {
        if (!m_isPlay || f == m_f) return;
        m_f = f;
        update();
    }
    QString glyph() const { return m_glyph; }
    QString label() const { return m_label; }
    QColor color() const { return m_active ? kYellow : m_color; }
    bool active() const { return m_active; }
    int paints = 0;

protected:
    // The key is drawn into a picture once per look, flicker step, press
    // and focus; a repaint for what lies over or under it only copies it.
    void paintEvent(QPaintEvent*) override {
        ++paints;
        const qreal dpr = devicePixelRatioF();
        const quint64 state = (quint64(std::lround(m_f * 100)) << 2) | (isDown() ? 1u : 0u) | (hasFocus() ? 2u : 0u);
        QPixmap& look = m_looks[state];
        if (look.size() != size() * dpr) {
            ++renders;
            look = canvas(size(), dpr);
            QPainter c(&look);
            paintLook(c);
        }
        QPainter p(this);
        p.drawPixmap(0, 0, look);
    }

public:
    int renders = 0;

private:
    void paintLook(QPainter& p) const {
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF b = QRectF(rect()).adjusted(kPad, kPad - 1, -kPad, -kPad - 1);
        if (m_isPlay) {
            softBox(p, b, 6, alpha(kOrange, 0.35 + 0.32 * m_f), 10);
            softBox(p, b, 6, alpha(Qt::black, 0.72), 6, QPointF(0, 3));
            QLinearGradient g(b.topLeft(), b.bottomLeft());
            g.setColorAt(0, QColor::fromRgba(0xFFFFEC81));
            g.setColorAt(0.5, QColor::fromRgba(0xFFFF9B44));
            g.setColorAt(1, QColor::fromRgba(0xFFB84E20));
            p.setPen(QPen(isDown() ? Qt::white : kYellow, 2));
            p.setBrush(g);
            p.drawRoundedRect(b.adjusted(1, 1, -1, -1), 6, 6);
            p.setPen(Qt::NoPen);
            p.setBrush(alpha(Qt::white, 0.22));
            p.drawRoundedRect(QRectF(b.left() + 7, b.top() + 4, b.width() - 14, 12), 6, 6);
            const double g0 = m_size;
            p.drawPixmap(QRectF(b.center().x() - g0 / 2, b.center().y() - g0 / 2 - 4, g0, g0), m_pixmap, QRectF());
            p.setFont(mono(m_compact ? 7 : 8, 900, 1.0));
            p.setPen(alpha(kBlack, 0.82));
            p.drawText(QRectF(b.left(), b.bottom() - 4 - 12, b.width(), 12), Qt::AlignHCenter | Qt::AlignBottom, m_label);
        } else {
            softBox(p, b, 5, alpha(Qt::black, 0.7), 6, QPointF(0, 3));
            if (m_active) softBox(p, b, 5, alpha(kYellow, 0.25), 8);
            QLinearGradient g(b.topLeft(), b.bottomLeft());
            g.setColorAt(0, QColor::fromRgba(m_active ? 0xFF4A3345 : 0xFF3C3545));
            g.setColorAt(0.5, QColor::fromRgba(m_active ? 0xFF281B2E : 0xFF211D27));
            g.setColorAt(1, QColor::fromRgba(m_active ? 0xFF120D16 : 0xFF0D0B10));
            p.setPen(QPen(m_active ? kYellow : kBorder, m_active ? 1.7 : 1.2));
            p.setBrush(g);
            p.drawRoundedRect(b, 5, 5);
            const QFont lf = mono(m_compact ? 7 : 8, 900, 0.7);
            const double lh = QFontMetricsF(lf).height();
            const double gap = m_compact ? 1 : 2;
            const double top = b.center().y() - (m_size + gap + lh) / 2;
            p.drawPixmap(QRectF(b.center().x() - m_size / 2.0, top, m_size, m_size), m_pixmap, QRectF());
            p.setFont(lf);
            p.setPen(kKeyLabel);
            p.drawText(QRectF(b.left(), top + m_size + gap, b.width(), lh), Qt::AlignCenter, m_label);
        }
        if (isDown() && !m_isPlay) {
            QPainterPath ink;
            ink.addRoundedRect(b, 5, 5);
            p.fillPath(ink, alpha(Qt::white, 0.12));
        }
        if (hasFocus()) {
            p.setPen(QPen(alpha(Qt::white, 0.7), 1));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(b.adjusted(2, 2, -2, -2), 4, 4);
        }
    }

    bool m_isPlay;
    QString m_glyph, m_label;
    QColor m_color;
    int m_size = 24;
    bool m_active = false, m_compact = false;
    double m_f = 0;
    QPixmap m_pixmap;
    // The drawn looks by state (the play key's six flicker steps, press and
    // focus); emptied when the look changes.
    QHash<quint64, QPixmap> m_looks;
};

// A tab of the panel: glyph, label and English sublabel.
class VhsTab : public SkinTab {
public:
    VhsTab(const QString& glyph, const QString& label, const QString& sub, const QString& name, QWidget* parent)
        : SkinTab(label, name, parent), m_glyph(glyph), m_label(label), m_sub(sub) {
        setLookFadeMs(VhsSkin::kTabFadeMs);
        keepLook();
    }

protected:
    void paintLook(QPainter& p, bool on) override {
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF b = QRectF(rect()).adjusted(2.5, 0.5, -2.5, -0.5);
        if (on) softBox(p, b, 5, alpha(kCyan, 0.2), 6);
        p.setPen(QPen(on ? kCyan : kBorder, on ? 1.5 : 1));
        p.setBrush(QColor::fromRgba(on ? 0xFF25202D : 0xFF1B1721));
        p.drawRoundedRect(b, 5, 5);
        if (hasFocus()) {
            p.setPen(QPen(alpha(Qt::white, 0.6), 1));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(b.adjusted(2, 2, -2, -2), 4, 4);
        }
        const QFont lf = mono(9, 900, 0.9), sf = mono(7, 700, 0.6);
        const double textW = std::max(QFontMetricsF(lf).horizontalAdvance(m_label), QFontMetricsF(sf).horizontalAdvance(m_sub));
        const double content = 14 + 4 + textW;
        const double room = std::max(1.0, b.width() - 10);
        p.save();
        // Too narrow: the content shrinks as a whole.
        const double scale = std::min(1.0, room / content);
        p.translate(b.center());
        p.scale(scale, scale);
        const double x0 = -content / 2;
        const QColor icon = on ? kYellow : kGrey;
        p.drawPixmap(QRectF(x0, -7, 14, 14), AppIcons::pixmap(m_glyph, icon, 14, devicePixelRatioF()), QRectF());
        const double lh = QFontMetricsF(lf).height(), sh = QFontMetricsF(sf).height();
        const double top = -(lh + sh) / 2;
        p.setFont(lf);
        p.setPen(on ? kLight : kGrey);
        p.drawText(QRectF(x0 + 18, top, textW + 2, lh), Qt::AlignLeft | Qt::AlignVCenter, m_label);
        p.setFont(sf);
        p.setPen(on ? kCyan : kGrey);
        p.drawText(QRectF(x0 + 18, top + lh, textW + 2, sh), Qt::AlignLeft | Qt::AlignVCenter, m_sub);
        p.restore();
    }

private:
    QString m_glyph, m_label, m_sub;
};

// The tab panel's strip and body (one box, drawn once per size).
class VhsTabBox : public QWidget {
public:
    explicit VhsTabBox(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("vhsTabPanel")); }

protected:
    void paintEvent(QPaintEvent*) override {
        const qreal dpr = devicePixelRatioF();
        if (m_cache.size() != size() * dpr) {
            m_cache = canvas(size(), dpr);
            QPainter c(&m_cache);
            c.setRenderHint(QPainter::Antialiasing);
            const QRectF box = QRectF(rect()).adjusted(kPanelL, kPanelT, -kPanelR, -kPanelB);
            housing(c, box, 10);
            QPainterPath shape;
            shape.addRoundedRect(box.adjusted(1, 1, -1, -1), 9, 9);
            QPainterPath strip;
            strip.addRect(QRectF(box.left(), box.top(), box.width(), 42));
            c.fillPath(shape.intersected(strip), kBlack);
            QPainterPath bodyRect;
            bodyRect.addRect(QRectF(box.left(), box.top() + 42, box.width(), box.height() - 42));
            c.fillPath(shape.intersected(bodyRect), QColor::fromRgba(0xEE050407));
            c.fillRect(QRectF(box.left() + 1, box.top() + 42 - 1.2, box.width() - 2, 1.2), kBorder);
        }
        QPainter p(this);
        p.drawPixmap(0, 0, m_cache);
    }

private:
    QPixmap m_cache;
};

// Faint scan lines over the panels (never repaints on its own).
class VhsScanlines : public QWidget {
public:
    explicit VhsScanlines(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("vhsScanlines"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    // The lines are drawn once per size: whatever repaints under them (a
    // list, the glass's specks) repaints them too, and a run of a few
    // hundred hairlines costs far more than copying a picture.
    void paintEvent(QPaintEvent*) override {
        ++paints;
        const qreal dpr = devicePixelRatioF();
        if (m_lines.size() != size() * dpr) {
            ++renders;
            m_lines = canvas(size(), dpr);
            QPainter c(&m_lines);
            c.setPen(QPen(alpha(Qt::white, 0.045), 0));
            for (int y = 0; y < height(); y += 4) c.drawLine(0, y, width(), y);
        }
        QPainter p(this);
        p.drawPixmap(0, 0, m_lines);
    }

public:
    int renders = 0, paints = 0;

private:
    QPixmap m_lines;
};

// The three-dot glyph inside the song menu: a mini button's look, no action.
class VhsMenuGlyph : public QWidget {
public:
    explicit VhsMenuGlyph(bool compact) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        m_compact = compact;
        setFixedSize(compact ? 28 : 32, compact ? 28 : 32);
        m_glyph = AppIcons::pixmap(QStringLiteral("dots-horizontal"), kCyan, compact ? 15 : 17, devicePixelRatioF());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF b = QRectF(rect()).adjusted(2, 2, -2, -2);
        p.setPen(QPen(kBorder, 1.4));
        p.setBrush(alpha(kBlack, 0.86));
        p.drawRoundedRect(b, 4, 4);
        const double g = m_compact ? 15 : 17;
        p.drawPixmap(QRectF(b.center().x() - g / 2, b.center().y() - g / 2, g, g), m_glyph, QRectF());
    }

private:
    QPixmap m_glyph;
    bool m_compact;
};

// ---------------------------------------------------------------------------

VhsSkin::Phases VhsSkin::phasesAt(qint64 e) {
    Phases ph;
    e = std::max<qint64>(0, e);
    ph.noise = double(e % 90) / 90;
    ph.tracking = double(e % 2800) / 2800;
    const qint64 f = e % 1440;
    ph.flicker = f <= 720 ? double(f) / 720 : double(1440 - f) / 720;
    ph.tape = double(e % 8000) / 8000;
    return ph;
}

VhsSkin::PortraitMetrics VhsSkin::portraitMetrics(double height, bool shortScreen) {
    PortraitMetrics m;
    m.compact = shortScreen || height < 690;
    m.screen = m.compact ? std::clamp(0.215 * height, 116.0, 158.0) : std::clamp(0.255 * height, 148.0, 220.0);
    return m;
}

VhsSkin::LandscapeMetrics VhsSkin::landscapeMetrics(double width, double height) {
    return {std::clamp(0.54 * height, 140.0, 310.0), std::clamp(0.42 * width, 330.0, 500.0)};
}

QSize VhsSkin::cassetteSize(double s, bool compact) {
    return compact ? QSize(px(s) + 34, px(s) + 40) : QSize(px(s) + 46, px(s) + 54);
}

QList<QRectF> VhsSkin::noiseSpecks(double n, double w, double h) {
    QRandomGenerator gen(quint32(std::floor(n * 999999)));
    QList<QRectF> out;
    out.reserve(90);
    for (int i = 0; i < 90; ++i) {
        const double r1 = gen.generateDouble(), r2 = gen.generateDouble(), r3 = gen.generateDouble();
        out << QRectF(r1 * w, r2 * h, 1 + 4 * r3, 1);
    }
    return out;
}

QLineF VhsSkin::glassTrackingLine(double t, double w, double h) {
    const double y = h * (0.12 + 0.76 * frac(2.3 * t));
    return QLineF(0, y, w, y + 8 * std::sin(8 * kPi * t));
}

double VhsSkin::roomBandTop(double t, double h) { return h * (0.22 + 0.46 * std::sin(2 * kPi * t)) - 22; }

VhsSkin::VhsSkin(const PlayerSkinData& data, SkinFlags flags, QWidget* parent)
    : SkinView(PlayerSkin::noventas, data, flags, parent) {
    setObjectName(QStringLiteral("vhsSkin"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_room = new VhsRoom(this);
    auto* kept = new VhsRecorderKept(this);
    m_kept = kept;
    m_glass = &kept->glass;
    m_kept->setObjectName(QStringLiteral("vhsRecorderKept"));
    m_header = new VhsHeader(m_kept);
    m_headerTime = new VhsCounter(m_header);
    m_headerTime->setObjectName(QStringLiteral("vhsHeaderTime"));

    m_cassette = new VhsCassette(m_kept);
    m_screenBox = new QWidget(m_cassette);
    m_screenBox->setObjectName(QStringLiteral("vhsScreen"));
    m_coverOverlay = new VhsCoverOverlay(m_screenBox);
    std::tie(m_gif, m_picture, m_heart) = SkinCoverKeys<VhsMini>::build(this, [this](const QString& name, std::function<void()> action) {
        return new VhsMini(name, std::move(action), m_cassette);
    }).tied();

    m_infoPanel = new VhsPanel(8, m_kept);
    m_infoPanel->setObjectName(QStringLiteral("vhsInfo"));
    for (int i = 0; i < 3; ++i) {
        auto* t = new SkinText({}, m_infoPanel);
        t->setObjectName(QStringLiteral("vhsTitle") + QString::number(i));
        m_title << t;
    }
    m_album = new SkinText({}, m_infoPanel);
    m_album->setObjectName(QStringLiteral("vhsAlbum"));

    m_trackPanel = new VhsPanel(8, m_kept);
    m_trackPanel->setObjectName(QStringLiteral("vhsTracking"));
    m_trackTime = new VhsCounter(m_trackPanel);
    m_trackTime->setObjectName(QStringLiteral("vhsTrackingTime"));
    m_seek = new LoopableProgressBar(m_trackPanel);

    m_keyPanel = new VhsPanel(10, m_kept);
    m_keyPanel->setObjectName(QStringLiteral("vhsKeys"));
    m_shuffle = new VhsKey(false, QStringLiteral("Aleatorio"), recordAction(&PlayerSkinData::onShuffle), m_keyPanel);
    m_previous = new VhsKey(false, QStringLiteral("Anterior"), recordAction(&PlayerSkinData::onPrevious), m_keyPanel);
    m_play = new VhsKey(true, QStringLiteral("Reproducir o pausar"), recordAction(&PlayerSkinData::onPlayPause), m_keyPanel);
    m_next = new VhsKey(false, QStringLiteral("Siguiente canción"), recordAction(&PlayerSkinData::onNext), m_keyPanel);
    m_repeat = new VhsKey(false, QStringLiteral("Repetir"), recordAction(&PlayerSkinData::onRepeat), m_keyPanel);
    m_volume = new VhsKey(false, QStringLiteral("Volumen"), recordAction(&PlayerSkinData::onToggleVolumeSlider), m_keyPanel);
    m_sliderPanel = new VhsPanel(7, m_kept);
    m_slider = makeVolumeSlider({.filled = kCyan, .empty = QColor::fromRgba(0x3DFFFFFF), .trackHeight = 4, .thumbRadius = 6}, m_sliderPanel);

    m_tabPanel = new VhsTabBox(m_kept);
    const QStringList labels{QStringLiteral("SIGUIENTE"), QStringLiteral("HISTORIAL"), QStringLiteral("LETRA")};
    const QStringList subs{QStringLiteral("QUEUE"), QStringLiteral("HISTORY"), QStringLiteral("LYRICS")};
    m_tabs = skin_tabs::build<VhsTab>(QStringLiteral("vhsTab"), [&](int i) {
        return new VhsTab(skin_tabs::glyphs()[i], labels[i], subs[i], skin_tabs::names()[i], m_tabPanel);
    });
    m_panelArea = new QWidget(m_tabPanel);
    m_panelArea->setObjectName(QStringLiteral("vhsPanels"));
    m_scanlines = new VhsScanlines(m_tabPanel);

    songTexts();
    values();
    relayout();
    useTabStrip(m_panelArea, {m_tabs.begin(), m_tabs.end()});
}

QAbstractButton* VhsSkin::control(const QString& name) const {
    static const QStringList names{QStringLiteral("gif"),     QStringLiteral("picture"), QStringLiteral("favorite"),
                                   QStringLiteral("shuffle"), QStringLiteral("previous"), QStringLiteral("play"),
                                   QStringLiteral("next"),    QStringLiteral("repeat"),  QStringLiteral("volume")};
    const QList<QAbstractButton*> buttons{m_gif, m_picture, m_heart, m_shuffle, m_previous, m_play, m_next, m_repeat, m_volume};
    const int i = int(names.indexOf(name));
    return i >= 0 ? buttons[i] : nullptr;
}

namespace {
VhsKey* keyOf(const QAbstractButton* b) { return const_cast<VhsKey*>(dynamic_cast<const VhsKey*>(b)); }
}  // namespace

QString VhsSkin::keyGlyph(const QString& name) const {
    const QAbstractButton* b = control(name);
    if (auto* k = keyOf(b)) return k->glyph();
    if (auto* m = dynamic_cast<const VhsMini*>(b)) return m->glyph();
    return {};
}
QColor VhsSkin::keyColor(const QString& name) const {
    const QAbstractButton* b = control(name);
    if (auto* k = keyOf(b)) return k->color();
    if (auto* m = dynamic_cast<const VhsMini*>(b)) return m->glyphColor();
    return {};
}
bool VhsSkin::keyActive(const QString& name) const {
    auto* k = keyOf(control(name));
    return k && k->active();
}

QWidget* VhsSkin::albumLine() const { return m_album->isHidden() ? nullptr : m_album; }
QString VhsSkin::headerTime() const { return m_headerTime->text(); }
QString VhsSkin::trackingTime() const { return m_trackTime->text(); }
QString VhsSkin::lampText() const { return m_cassette->recording() ? QStringLiteral("REC") : QStringLiteral("STOP"); }
QString VhsSkin::ledText() const { return m_header->playing() ? QStringLiteral("PLAY") : QStringLiteral("PAUSE"); }
bool VhsSkin::hifiBadgesShown() const { return !m_header->compact(); }
int VhsSkin::titleLines() const { return int(m_title[2]->shownLines().size()); }
QString VhsSkin::titleText() const { return m_title[2]->shownLines().join(QLatin1Char(' ')); }

int VhsSkin::animatedPaints() const {
    return m_room->paints + m_glass->paints + m_cassette->paints + m_coverOverlay->paints + m_headerTime->paints +
           m_trackTime->paints + m_play->paints;
}
qint64 VhsSkin::tapePixelsDrawn() const { return m_cassette->tapePixels; }
int VhsSkin::staticRenders() const { return m_room->renders + m_glass->renders; }
int VhsSkin::lookRenders() const {
    int n = m_headerTime->renders + m_trackTime->renders + static_cast<VhsScanlines*>(m_scanlines)->renders;
    for (const VhsKey* k : {m_shuffle, m_previous, m_play, m_next, m_repeat, m_volume}) n += k->renders;
    return n;
}
int VhsSkin::lookPaints() const {
    int n = m_headerTime->paints + m_trackTime->paints + static_cast<VhsScanlines*>(m_scanlines)->paints;
    for (const VhsKey* k : {m_shuffle, m_previous, m_play, m_next, m_repeat, m_volume}) n += k->paints;
    return n;
}
QList<QRect> VhsSkin::headerContent() const {
    const QRect h = m_header->geometry().adjusted(kPanelL, kPanelT, -kPanelR, -kPanelB);
    const QRect run(h.left(), h.top(), int(std::ceil(m_header->contentRight())) - kPanelL, h.height());
    return {run, m_headerTime->geometry().translated(m_header->pos())};
}

QList<QRect> VhsSkin::chipKeepsOff() const { return headerContent(); }

QRect VhsSkin::preferredChipBox(const QRect& standard) const {
    const QRect header = m_header->geometry();
    if (!standard.intersects(header)) return standard;
    QRect box = standard;
    // In the strip's free middle, left of its time display, when it fits
    // there; else just under the strip, at its right end.
    const int right = header.left() + m_headerTime->x() - 8;
    const int left = header.left() + int(std::ceil(m_header->contentRight())) + 8;
    if (right - left >= standard.width()) {
        box.moveRight(right);
        box.moveTop(header.top() + (header.height() - kPanelB + kPanelT - standard.height()) / 2);
    } else {
        box.moveTop(header.bottom() - kPanelB + 6);
        if (standard.width() < header.width()) box.moveRight(header.right() - kPanelR);
    }
    return box;
}

QList<QRectF> VhsSkin::glassSpecks() const { return m_glass->specks(); }
int VhsSkin::speckScatters() const { return m_glass->scatters; }

int VhsSkin::glassMoves() const { return std::max(m_room->moves, m_glass->moves); }

void VhsSkin::tabShown(int) { m_scanlines->raise(); }

VhsSkin::Phases VhsSkin::phases() const { return phasesAt(m_clock ? m_clock->elapsedMs() : 0); }
VhsSkin::Phases VhsSkin::glassPhases() const { return phasesAt(glassTime(m_clock ? m_clock->elapsedMs() : 0)); }

void VhsSkin::tick() {
    // Every moving part steps at the glass rate, a fraction of the clock's:
    // the room and the glass lie under and over everything, so each change
    // of theirs repaints whatever sits in the changed area, and the tape
    // and the displays are decoration that reads as well at that rate.
    const Phases ph = glassPhases();
    m_room->setPhases(ph.tracking, ph.flicker);
    m_glass->setPhases(glassTime(m_clock ? m_clock->elapsedMs() : 0), ph.tracking);
    m_cassette->setTape(ph.tape);
    m_coverOverlay->setTracking(ph.tracking, m_compact);
    // The displays and the play key's glow step in fifths.
    const double f = std::round(ph.flicker * 5) / 5;
    m_headerTime->setFlicker(f);
    m_trackTime->setFlicker(f);
    m_play->setFlicker(f);
}

void VhsSkin::songTexts() {
    const SongPtr& song = data().song;
    const QString title = song ? song->title : QString();
    for (SkinText* t : m_title) t->setText(title);
    const QString album = song && song->album ? song->album->trimmed() : QString();
    m_album->setText(album.isEmpty() ? QString() : QStringLiteral("[ ") + album.toUpper() + QStringLiteral(" ]"));
    m_cassette->setTitle(title);
    TextStyle st;
    st.family = QStringLiteral("monospace");
    st.color = kCyan;
    st.size = m_compact ? 11.5 : 14;
    st.weight = 800;
    st.letterSpacing = m_compact ? 1.0 : 1.6;
    st.shadows = {TextShadow{kMagenta, QPointF(1, 0), 4}};
    m_artistsCompact = m_compact;
    rebuildArtists(m_artists, st, QStringLiteral("vhsArtists"));
    if (m_artists) m_artists->setParent(m_infoPanel), m_artists->show();
}

void VhsSkin::values() {
    const PlayerSkinData& d = data();
    const bool c = m_compact;
    m_header->setState(d.isPlaying, c);
    m_cassette->setRecording(d.isPlaying);
    m_headerTime->setText(formatPlaybackDurationMs(d.position), c);
    m_trackTime->setText(formatPlaybackDurationMs(d.position) + QStringLiteral(" / ") + formatPlaybackDurationMs(d.duration), c);
    m_gif->setGlyph(QStringLiteral("file-gif-box"), kCyan, c);
    m_picture->setGlyph(QStringLiteral("image"), kCyan, c);
    m_heart->setGlyph(skin_glyphs::heart(d.isFavorite), d.isFavorite ? kRed : kYellow, c);
    m_heart->setAccessibleName(skin_glyphs::heartName(d.isFavorite));
    const int small = c ? 19 : 24, big = c ? 25 : 32;
    m_shuffle->setLook(QStringLiteral("shuffle"), QStringLiteral("SHUF"), kCyan, small, d.isShuffle, c);
    m_previous->setLook(QStringLiteral("skip-previous"), QStringLiteral("REW"), kCyan, big, false, c);
    m_play->setLook(skin_glyphs::play(d.isPlaying), d.isPlaying ? QStringLiteral("PAUSE") : QStringLiteral("PLAY"), kBlack,
                    c ? 34 : 42, false, c);
    m_play->setAccessibleName(skin_glyphs::playName(d.isPlaying));
    m_next->setLook(QStringLiteral("skip-next"), QStringLiteral("FF"), kCyan, big, false, c);
    m_repeat->setLook(skin_glyphs::repeat(d.repeatMode), QStringLiteral("REP"), skin_glyphs::repeatColor(d.repeatMode), small,
                      d.repeatMode != RepeatMode::none, c);
    m_volume->setLook(skin_glyphs::volume(d.volume), QStringLiteral("VOL"), kYellow, small, false, c);
    m_slider->showValue(std::clamp(d.volume, 0.0, 1.0));
    showSeek(m_seek);
}

void VhsSkin::apply(const Changes& c) {
    if (c.song) songTexts();
    values();
    if (c.song) {
        // The song menu belongs to the song it was opened for.
        if (m_menu) {
            m_menu->hide();
            m_menu->deleteLater();
            m_menu = nullptr;
        }
    }
    if (c.song || c.gif || c.slider || c.flags) relayout();
    else placeCounters();
}

void VhsSkin::placeCounters() {
    // A time display grows when an hour passes: keep it on its right edge.
    m_headerTime->move(std::max(0, m_headerRight - m_headerTime->width()), m_headerTime->y());
    m_trackTime->move(std::max(m_trackLeft, m_trackRight - m_trackTime->width()), m_trackTime->y());
}

void VhsSkin::resizeEvent(QResizeEvent*) { relayout(); }

namespace {
// The part of a rounded housing sure to be opaque: its fill less the
// corners and the antialiased edge.
QRegion solidPart(const QRect& box, double radius) {
    const QRect b = box.adjusted(2, 2, -2, -2);
    const int r = int(std::ceil(radius));
    return QRegion(b.adjusted(r, 0, -r, 0)) + QRegion(b.adjusted(0, r, 0, -r));
}
}  // namespace

void VhsSkin::coverRoom() {
    // Every housing's fill is opaque (the tab panel's body lets 7 % through:
    // the glows' flicker there stays under one step of a colour channel).
    QRegion covered, hidden;
    const QMargins housing(kPanelL, kPanelT, kPanelR, kPanelB);
    for (const QWidget* w : findChildren<QWidget*>()) {
        if (!w->isVisibleTo(this)) continue;
        const QRect box = boxOf(w);
        if (auto* panel = dynamic_cast<const VhsPanel*>(w)) hidden += solidPart(box - housing, panel->radius());
        else if (w == m_header) hidden += solidPart(box - housing, 8);
        else if (w == m_tabPanel) covered += solidPart(box - housing, 10);
        else if (w == m_cassette) hidden += solidPart(m_cassette->body().toAlignedRect().translated(box.topLeft()), 10);
    }
    // The tab panel's body is not wholly opaque: the room is drawn under it.
    m_room->setCovered(covered + hidden, hidden);
}

QRegion VhsSkin::coverOverlayRepaint() const { return m_coverOverlay->lastDirty; }

QRegion VhsSkin::roomRepaints() {
    const QRegion r = m_room->reached;
    m_room->reached = QRegion();
    return r;
}

QRegion VhsSkin::housingsSolid() const {
    QRegion r;
    for (const QWidget* w : {static_cast<QWidget*>(m_header), static_cast<QWidget*>(m_infoPanel),
                             static_cast<QWidget*>(m_trackPanel), static_cast<QWidget*>(m_keyPanel)})
        if (w->isVisibleTo(this)) r += solidPart(boxOf(w) - QMargins(kPanelL, kPanelT, kPanelR, kPanelB), 10);
    return r;
}

void VhsSkin::relayout() {
    m_room->setGeometry(rect());
    m_room->lower();
    m_kept->setGeometry(rect());
    m_landscape = flags().isLandscape;
    if (m_landscape) _buildLandscape();
    else _buildPortrait();
    m_glass->place(size());
    coverRoom();
    tick();
}

int VhsSkin::_buildVCRHeader(int left, int top, int width, bool c) {
    m_header->setState(data().isPlaying, c);
    m_header->setGeometry(left, top, std::max(0, width), m_header->preferredHeight());
    m_headerTime->setText(formatPlaybackDurationMs(data().position), c);
    const int right = width - kPanelR - (c ? 8 : 12) - (c ? 10 : 12) - (c ? 7 : 10);
    m_headerRight = right;
    m_headerTime->move(std::max(0, right - m_headerTime->width()), (m_header->height() - kPanelB + kPanelT - m_headerTime->height()) / 2);
    // A narrow strip: the clock would lie over the lamp and its word; the
    // counter under the screen still tells the time.
    m_headerTime->setVisible(m_headerTime->x() >= int(std::ceil(m_header->contentRight())) + 6);
    return m_header->height();
}

void VhsSkin::_buildCassetteCover(int s, bool c) {
    m_screen = s;
    m_cassette->setup(s, c);
    const QRect screen = m_cassette->screenRect();
    m_screenBox->setGeometry(screen);
    const PlayerSkinData& d = data();
    // A picture address has no source: the artwork shows in its place.
    m_coverSlot.update(d, s, m_screenBox, true);
    m_cover = m_coverSlot.widget();
    if (m_cover) {
        m_cover->setGeometry(0, 0, s, s);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(0, 0, s, s), 4, 4);
        m_cover->setMask(QRegion(clip.toFillPolygon().toPolygon()));
    }
    m_coverOverlay->setGeometry(0, 0, s, s);
    m_coverOverlay->raise();
    const QRectF b = m_cassette->body();
    const int mini = c ? 28 : 32;
    const int side = c ? 13 : 18, top = c ? 42 : 48;
    m_gif->move(int(b.left()) + side, int(b.top()) + top);
    m_heart->move(int(b.right()) - side - mini, int(b.top()) + top);
    // A small cassette (a short window): the picture key stands under the
    // GIF one, clear of the heart.
    if (m_gif->x() + 2 * mini > m_heart->x()) m_picture->move(m_gif->x(), m_gif->y() + mini + 2);
    else m_picture->move(m_gif->x() + mini, m_gif->y());
    if (m_menu && m_menu->property("compact").toBool() != c) {
        m_menu->hide();
        m_menu->deleteLater();
        m_menu = nullptr;
    }
    if (!m_menu) {
        m_menu = skinSongMenu(new VhsMenuGlyph(c), d, m_cassette);
        m_menu->setObjectName(QStringLiteral("vhsSongMenu"));
        m_menu->setProperty("compact", c);
        m_menu->show();
    }
    // Never over the heart, however low the cassette.
    const int menuY = std::max(m_heart->y() + mini + 2, int(b.bottom()) - (c ? 39 : 47) - mini);
    m_menu->setGeometry(int(b.right()) - side - mini, menuY, mini, mini);
    for (QWidget* w : {static_cast<QWidget*>(m_gif), static_cast<QWidget*>(m_picture), static_cast<QWidget*>(m_heart),
                       static_cast<QWidget*>(m_menu)})
        w->raise();
}

QSize VhsSkin::_buildSongInfo(int width, bool c, bool alignLeft) {
    const int mx = c ? 10 : 14, my = c ? 8 : 12;
    const double size = c ? 16 : 22;
    SkinTextLook base;
    base.style.family = QStringLiteral("monospace");
    base.style.size = size;
    base.style.weight = 900;
    base.style.letterSpacing = glitchSpacing(size);
    base.style.lineHeight = 1.1;
    base.style.color = kLight;
    base.style.shadows = {TextShadow{alpha(Qt::black, 0.6), QPointF(0, 2), 6}};
    base.maxLines = c ? 1 : 2;
    base.upperCase = true;
    base.align = (alignLeft ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignTop;
    SkinTextLook magenta = base, cyan = base;
    magenta.style.color = alpha(kMagenta, 0.55);
    magenta.style.shadows.clear();
    cyan.style.color = alpha(kCyan, 0.5);
    cyan.style.shadows.clear();
    m_title[0]->setLook(magenta);
    m_title[1]->setLook(cyan);
    m_title[2]->setLook(base);
    SkinTextLook al;
    al.style.family = QStringLiteral("monospace");
    al.style.size = 11;
    al.style.weight = 700;
    al.style.letterSpacing = 2.4;
    al.style.color = kYellow;
    al.align = base.align;
    m_album->setLook(al);
    const bool album = !c && !m_album->text().isEmpty();
    m_album->setVisible(album);

    // As wide as the widest line (portrait), at most the room given.
    const int chrome = 2 * mx + kPanelL + kPanelR;
    const int room = std::max(0, width - chrome);
    int inner = room;
    if (!alignLeft) {
        const QString title = data().song ? data().song->title.toUpper() : QString();
        double widest = QFontMetricsF(base.style.font()).horizontalAdvance(title) + 4;
        if (m_artists) widest = std::max<double>(widest, m_artists->sizeHint().width());
        if (album) widest = std::max<double>(widest, QFontMetricsF(al.style.font()).horizontalAdvance(m_album->text()) + 4);
        inner = std::min(room, int(std::ceil(widest)));
    }
    int y = kPanelT + my;
    const int th = m_title[2]->heightForWidth(inner);
    for (int i = 0; i < 3; ++i) m_title[i]->setGeometry(kPanelL + mx + (i == 0 ? 1 : i == 1 ? -1 : 0), y, inner, th);
    m_title[2]->raise();
    y += th;
    if (m_artists) {
        y += c ? 4 : 6;
        const int ah = std::max(16, m_artists->sizeHint().height());
        m_artists->setGeometry(kPanelL + mx, y, inner, ah);
        y += ah;
    }
    if (album) {
        y += 5;
        const int ah = m_album->heightForWidth(inner);
        m_album->setGeometry(kPanelL + mx, y, inner, ah);
        y += ah;
    }
    y += my + kPanelB;
    return QSize(inner + chrome, y);
}

int VhsSkin::_buildProgressAndCounter(int left, int top, int width, bool c) {
    const int ml = c ? 10 : 14, mt = c ? 6 : 8, mb = c ? 7 : 9;
    m_trackPanel->setGeometry(left, top, std::max(0, width), 10);
    m_trackTime->setText(formatPlaybackDurationMs(data().position) + QStringLiteral(" / ") +
                             formatPlaybackDurationMs(data().duration), c);
    const int inner = std::max(0, width - kPanelL - kPanelR - 2 * ml);
    int y = kPanelT + mt;
    const int rowH = m_trackTime->height();
    m_trackLeft = kPanelL + ml;
    m_trackRight = kPanelL + ml + inner;
    m_trackTime->move(kPanelL + ml + std::max(0, inner - m_trackTime->width()), y);
    m_trackPanel->setProperty("counterBlock", QRect(kPanelL + ml, y, inner, rowH));
    y += rowH + (c ? 4 : 7);
    m_seek->setGeometry(kPanelL + ml, y, inner, LoopableProgressBar::kHeight);
    y += LoopableProgressBar::kHeight + mb + kPanelB;
    m_trackPanel->resize(std::max(0, width), y);
    // The "TRACKING AUTO" block is painted by a small label child.
    auto* block = m_trackPanel->findChild<SkinText*>(QStringLiteral("vhsCounterBlock"));
    if (!block) {
        block = new SkinText({}, m_trackPanel);
        block->setObjectName(QStringLiteral("vhsCounterBlock"));
        block->show();
    }
    SkinTextLook bl;
    bl.style.family = QStringLiteral("monospace");
    bl.style.size = c ? 10 : 11;
    bl.style.weight = 900;
    bl.style.letterSpacing = c ? 0 : 1.2;
    bl.style.color = kYellow;
    block->setLook(bl);
    block->setText(c ? QStringLiteral("AUTO") : QStringLiteral("TRACKING AUTO"));
    block->setGeometry(kPanelL + ml, kPanelT + mt, std::max(0, inner - m_trackTime->width() - 6), rowH);
    return y;
}

int VhsSkin::_buildControls(int left, int top, int width, bool c) {
    const int mx = c ? 6 : 10, my = c ? 6 : 8;
    const int small = c ? 5 : 8, play = c ? 6 : 9;
    // Key widgets carry their shadow's room; gaps are between the boxes.
    const int pad = 2 * VhsKey::kPad;
    const QList<VhsKey*> keys{m_shuffle, m_previous, m_play, m_next, m_repeat, m_volume};
    const QList<int> gaps{small, play, play, small, small};
    int rowW = 0, rowH = 0;
    for (VhsKey* k : keys) {
        rowW += k->boxWidth();
        rowH = std::max(rowH, k->height());
    }
    for (int g : gaps) rowW += g;
    const int avail = std::max(0, width - 2 * (c ? 6 : 12) - 2 * mx - kPanelL - kPanelR - pad);
    // Wider than the room: the gaps and the keys' boxes narrow alike (the
    // keys never overlap, the row never leaves the panel).
    const double squeeze = rowW > avail && rowW > 0 ? double(avail) / rowW : 1.0;
    for (VhsKey* k : keys) k->setSqueeze(squeeze);
    int placedW = 0;
    for (int i = 0; i < keys.size(); ++i)
        placedW += keys[i]->width() - pad + (i < gaps.size() ? int(std::floor(gaps[i] * squeeze)) : 0);
    const int panelW = placedW + pad + 2 * mx + kPanelL + kPanelR;
    const int panelH = rowH + 2 * my + kPanelT + kPanelB;
    m_keyPanel->setGeometry(left + (width - panelW) / 2, top, panelW, panelH);
    int x = kPanelL + mx;
    for (int i = 0; i < keys.size(); ++i) {
        VhsKey* k = keys[i];
        k->move(x, kPanelT + my + (rowH - k->height()) / 2);
        x += k->width() - pad + (i < gaps.size() ? int(std::floor(gaps[i] * squeeze)) : 0);
    }
    int used = panelH;
    m_sliderPanel->setVisible(data().showVolumeSlider);
    if (data().showVolumeSlider) {
        used += c ? 5 : 8;
        const int sw = std::min(width, c ? 150 : 210);
        m_sliderPanel->setGeometry(left + (width - sw) / 2, top + used, sw, 24 + kPanelT + kPanelB);
        m_slider->setGeometry(kPanelL + 10, kPanelT + 2, std::max(0, sw - kPanelL - kPanelR - 20), 20);
        used += m_sliderPanel->height();
    }
    return used;
}

void VhsSkin::_buildTabPanel(const QRect& box) {
    m_tabPanel->setGeometry(box);
    const int w = std::max(0, box.width() - kPanelL - kPanelR);
    const int h = std::max(0, box.height() - kPanelT - kPanelB);
    const int tw = std::max(0, (w - 8) / 3);
    for (int i = 0; i < m_tabs.size(); ++i) m_tabs[i]->setGeometry(kPanelL + 4 + i * tw, kPanelT + 4, tw, 34);
    m_panelArea->setGeometry(kPanelL + 1, kPanelT + 42, std::max(0, w - 2), std::max(0, h - 43));
    QPainterPath body;
    body.addRoundedRect(QRectF(0, -10, m_panelArea->width(), m_panelArea->height() + 10), 9, 9);
    if (m_panelArea->width() > 0 && m_panelArea->height() > 0)
        m_panelArea->setMask(QRegion(body.toFillPolygon().toPolygon()));
    m_scanlines->setGeometry(m_panelArea->geometry());
    m_scanlines->raise();
    if (panels()) panels()->fit();
}

void VhsSkin::_buildPortrait() {
    const int W = width(), H = height();
    const PortraitMetrics m = portraitMetrics(H, flags().isShortScreen);
    const bool c = m.compact;
    m_compact = c;
    if (m_artistsCompact != c) songTexts();
    values();
    if (auto* frame = findChild<VhsPanel*>(QStringLiteral("vhsRecorder"))) frame->hide();
    const int g = c ? 6 : 10;
    int y = c ? 4 : 8;
    y += _buildVCRHeader(c ? 8 : 12, y, W - 2 * (c ? 8 : 12), c) + g - kPanelB;
    // The info, seek and key blocks are fixed; the screen gives way when
    // the window is too low for them and a usable tab panel.
    const QSize info = _buildSongInfo(W - 2 * 14, c, false);
    const int seekH = _buildProgressAndCounter(c ? 12 : 20, 0, W - 2 * (c ? 12 : 20), c);
    const int keysH = _buildControls(0, 0, W, c);
    const int fixed = y + (c ? 7 : 11) + info.height() + g + seekH + g + keysH + g + 120 + (c ? 6 : 10);
    const QSize cas0 = cassetteSize(m.screen, c);
    const int s = px(skinClamp(m.screen, 60, m.screen - std::max(0, fixed + cas0.height() - H)));
    _buildCassetteCover(s, c);
    m_cassette->move((W - m_cassette->width()) / 2, y - VhsCassette::kPad);
    y += cassetteSize(s, c).height() + (c ? 7 : 11);
    m_infoPanel->setGeometry((W - info.width()) / 2, y, info.width(), info.height());
    y += info.height() + g - kPanelB;
    m_trackPanel->move(c ? 12 : 20, y);
    y += seekH + g - kPanelB;
    _buildControls(0, y, W, c);
    y += keysH + g - kPanelB;
    const int side = c ? 8 : 12;
    _buildTabPanel(QRect(side, y, std::max(0, W - 2 * side), std::max(0, H - y - (c ? 6 : 10) + kPanelB)));
}

void VhsSkin::_buildLandscape() {
    const int W = width(), H = height();
    const LandscapeMetrics m = landscapeMetrics(W, H);
    m_compact = false;
    if (m_artistsCompact) songTexts();
    values();
    const int margin = 10;
    int y = margin;
    y += _buildVCRHeader(margin, y, W - 2 * margin, false) + 10 - kPanelB;
    const int rowH = std::max(0, H - margin - y);
    const int P = px(m.panelWidth);
    const int panelW = std::max(0, W - 2 * margin - 10 - P);
    // The recorder panel: cassette beside the song texts, then the seek
    // panel and the keys, centred; the screen gives way in low windows.
    const int innerX = margin + kPanelL + 16;
    const int innerW = std::max(0, panelW - kPanelL - kPanelR - 32);
    const int seekH = _buildProgressAndCounter(innerX, 0, innerW, false);
    const int keysH = _buildControls(innerX, 0, innerW, false);
    const int room = rowH - kPanelT - kPanelB - 32 - 16 - seekH - 12 - keysH;
    const QSize cas0 = cassetteSize(m.screen, false);
    const double widthRoom = innerW - 18 - 120 - 46;
    const int s = px(skinClamp(m.screen, 60, std::min(m.screen - std::max(0, cas0.height() - room), widthRoom)));
    _buildCassetteCover(s, false);
    const QSize cas = cassetteSize(s, false);
    const int infoW = std::max(0, innerW - cas.width() - 18);
    const QSize info = _buildSongInfo(infoW, false, true);
    const int topRow = std::max(cas.height(), info.height());
    const int column = topRow + 16 + seekH + 12 + keysH;
    auto* frame = findChild<VhsPanel*>(QStringLiteral("vhsRecorder"));
    if (!frame) {
        frame = new VhsPanel(10, m_kept);
        frame->setObjectName(QStringLiteral("vhsRecorder"));
        frame->show();
    }
    frame->setGeometry(margin, y, panelW, rowH);
    frame->show();
    frame->stackUnder(m_header);
    int cy = y + std::max(kPanelT + 16, (rowH - column) / 2);
    m_cassette->move(innerX - VhsCassette::kPad, cy + (topRow - cas.height()) / 2 - VhsCassette::kPad);
    m_infoPanel->setGeometry(innerX + cas.width() + 18, cy + (topRow - info.height()) / 2, info.width(), info.height());
    cy += topRow + 16;
    m_trackPanel->move(innerX, cy);
    cy += seekH + 12 - kPanelB;
    _buildControls(innerX, cy, innerW, false);
    _buildTabPanel(QRect(W - margin - P, y, P, rowH));
}
