#include "interfaces/skin_aero.h"
#include "interfaces/skin_paint.h"
#include "theme/app_icons.h"
#include "widgets/glass_backdrop.h"
#include "widgets/kept_subtree.h"
#include "widgets/progress_bar.h"
#include "widgets/song_context_menu.h"

#include <QMoveEvent>
#include <QPaintEvent>
#include <QPointer>
#include <QResizeEvent>
#include <QPainter>
#include <QRadialGradient>
#include <algorithm>
#include <array>
#include <cmath>

using skin_paint::rounded;
using skin_paint::softBox;

namespace {
QColor rgba(QRgb v) { return QColor::fromRgba(v); }
using skin_units::px;
constexpr double kTau = 6.283185307179586;
constexpr int kScale = 8;  // the shared blur is made at 1/8 of the size
// Rows per fill of what moves on a tick (see skin_paint::inBands): the
// sky's repaint misses the content box and the glass's middles, so its rows
// hold about two pieces; a glass card's fills are rectangles (the corners
// are cut by masks). 40 rows keep a fill under Qt's ~96 spans, and fewer
// fills cost less than more, smaller ones (16 rows: a fifth more a step).
constexpr int kSkyRows = 40;
constexpr int kGlassRows = 40;

const QColor kAccent = rgba(0xFF56B7FF);
const QColor kCyan = rgba(0xFF8CE7FF);
const QColor kSecond = rgba(0xDDEAF7FF);
const QColor kDim = rgba(0xA8B7D3EA);

// The two aurora bands at phase t on a w x h canvas, built once per step
// and filled band of rows by band of rows (a fill outside a band's rows is
// skipped). Each band's curves are flattened into an outline once, when
// built: a filled curve is flattened again at every fill, and a step fills
// each band in a dozen bands of rows. The outline follows the curve within
// a fraction of a pixel, so the unsmoothed edge moves by at most a pixel
// at a few points of a faint band.
struct Aurora {
    QPainterPath upper, lower;
    QPolygonF upperOutline, lowerOutline;
    QRectF upperBox, lowerBox;
    QLinearGradient ug, lg;
    // `outlines` (if given) counts the outlines made from the curves.
    Aurora(double t, double w, double h, int* outlines = nullptr);
    void paint(QPainter& p, const QRectF& rows = {}) const {
        const QPen pen = p.pen();
        const QBrush brush = p.brush();
        p.setPen(Qt::NoPen);
        if (rows.isNull() || rows.intersects(upperBox)) fill(p, upperOutline, ug);
        if (rows.isNull() || rows.intersects(lowerBox)) fill(p, lowerOutline, lg);
        p.setPen(pen);
        p.setBrush(brush);
    }

private:
    static void fill(QPainter& p, const QPolygonF& outline, const QLinearGradient& g) {
        p.setBrush(g);
        p.drawPolygon(outline, Qt::WindingFill);
    }
};

Aurora::Aurora(double t, double w, double h, int* outlines) {
    const double s = AeroSkin::sway(t);
    const double a = kTau * t;
    upper.moveTo(-0.2 * w, 0.22 * h);
    upper.cubicTo(QPointF((s + 0.15) * w, (0.06 + 0.025 * std::sin(a)) * h), QPointF(0.55 * w, 0.34 * h), QPointF(1.2 * w, 0.16 * h));
    upper.lineTo(1.2 * w, 0.36 * h);
    upper.cubicTo(QPointF(0.55 * w, 0.52 * h), QPointF(0.18 * w, 0.28 * h), QPointF(-0.2 * w, 0.42 * h));
    upper.closeSubpath();
    upperBox = upper.boundingRect().adjusted(-1, -1, 1, 1);
    ug = QLinearGradient(0, 0, w, 0);
    ug.setColorAt(0, rgba(0x14FFFFFF));
    ug.setColorAt(0.5, rgba(0x1F56B7FF));
    ug.setColorAt(1, rgba(0x0056B7FF));
    lower.moveTo(-0.1 * w, 0.72 * h);
    lower.cubicTo(QPointF(0.25 * w, (0.56 + 0.025 * std::cos(a)) * h), QPointF(0.72 * w, 0.84 * h), QPointF(1.1 * w, 0.6 * h));
    lower.lineTo(1.1 * w, 0.88 * h);
    lower.cubicTo(QPointF(0.72 * w, 0.98 * h), QPointF(0.25 * w, 0.78 * h), QPointF(-0.1 * w, 0.94 * h));
    lower.closeSubpath();
    lowerBox = lower.boundingRect().adjusted(-1, -1, 1, 1);
    lg = QLinearGradient(0, 0, w, 0);
    lg.setColorAt(0, rgba(0x008CE7FF));
    lg.setColorAt(0.5, rgba(0x1A8CE7FF));
    lg.setColorAt(1, rgba(0x0DFFFFFF));
    upperOutline = upper.toFillPolygon();
    lowerOutline = lower.toFillPolygon();
    if (outlines) *outlines += 2;
}

// The still layers of the sky: gradient, the fixed glow, the shade and the
// streaks (the moving glow and the bands are drawn per frame).
void paintStill(QPainter& p, double w, double h) {
    QLinearGradient sky(0, 0, w, h);
    sky.setColorAt(0, rgba(0xFF06142A));
    sky.setColorAt(0.52, rgba(0xFF0B2A50));
    sky.setColorAt(1, rgba(0xFF020711));
    p.fillRect(QRectF(0, 0, w, h), sky);
    const double side = std::max(1.0, std::min(w, h));
    QRadialGradient g4(QPointF(w * 0.94, h * 0.96), 1.05 * side);
    g4.setColorAt(0, rgba(0x298CE7FF));
    g4.setColorAt(1, rgba(0x008CE7FF));
    p.fillRect(QRectF(0, 0, w, h), g4);
    QLinearGradient shade(0, 0, 0, h);
    shade.setColorAt(0, rgba(0x0AFFFFFF));
    shade.setColorAt(0.45, rgba(0x00000000));
    shade.setColorAt(1, rgba(0x52000000));
    p.fillRect(QRectF(0, 0, w, h), shade);
    const double unit = w / std::max(1.0, w);
    p.setPen(QPen(rgba(0x09FFFFFF), unit));
    for (double y = 0.12 * h; y < h; y += 32 * unit) p.drawLine(QPointF(0, y), QPointF(w, y - 18 * unit));
}

// The four corners of a rounded box as coverage masks, made once per box:
// a corner's pixels are drawn into a small picture, cut by its mask and laid
// on, where a clip to the rounded shape rasterised the shape at every paint
// (a fifth of a step). Between the corners the shape is rectangles.
class RoundedCorners {
public:
    // Draws `fill` (into a painter with `p`'s coordinates) inside the
    // rounded `box`, in the rows of `rows` (or all of it). `shapeClips`
    // counts the paints that clipped to the shape itself (a box off whole
    // pixels).
    // What the fill shows: the sky's step (-1 between steps), the sky's
    // blur generation and where the box lies over the sky. A corner of a
    // step is cut once and kept while these stay.
    struct Shown {
        int step = -1, generation = -1;
        QPoint where;
    };
    void fill(QPainter& p, const QRectF& box, double radius, const QRect& rows, int& shapeClips, const Shown& shown,
              const std::function<void(QPainter&)>& fill) {
        const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
        const auto whole = [dpr](double v) { return v * dpr == std::floor(v * dpr); };
        const int R = int(std::ceil(radius));
        const QRect b = box.toRect();
        const QRect band = rows.isNull() ? b : rows & b;
        if (band.isEmpty()) return;
        if (!whole(box.left()) || !whole(box.top()) || !whole(box.right()) || !whole(box.bottom()) || 2 * R > b.width() ||
            2 * R > b.height()) {
            ++shapeClips;
            p.save();
            if (!rows.isNull()) p.setClipRect(rows, Qt::IntersectClip);
            p.setClipPath(rounded(box, radius), Qt::IntersectClip);
            fill(p);
            p.restore();
            return;
        }
        const QRect straight(b.left(), b.top() + R, b.width(), b.height() - 2 * R);
        const QRect top(b.left() + R, b.top(), b.width() - 2 * R, R), bottom(b.left() + R, b.bottom() + 1 - R, b.width() - 2 * R, R);
        for (const QRect& r : {straight, top, bottom}) {
            const QRect part = r & band;
            if (part.isEmpty()) continue;
            p.save();
            p.setClipRect(part, Qt::IntersectClip);
            fill(p);
            p.restore();
        }
        if (m_box != box || m_radius != radius || m_dpr != dpr) makeMasks(box, radius, R, dpr);
        if (shown.generation != m_shown.generation || shown.where != m_shown.where) {
            m_shown = shown;
            m_steps.assign(AeroSkin::kSteps, {});
        }
        const QRect corners[4] = {QRect(b.left(), b.top(), R, R), QRect(b.right() + 1 - R, b.top(), R, R),
                                  QRect(b.left(), b.bottom() + 1 - R, R, R), QRect(b.right() + 1 - R, b.bottom() + 1 - R, R, R)};
        for (int i = 0; i < 4; ++i) {
            const QRect part = corners[i] & band;
            if (part.isEmpty()) continue;
            const bool keep = shown.step >= 0 && shown.step < int(m_steps.size());
            QImage& piece = keep ? m_steps[size_t(shown.step)][size_t(i)] : m_piece;
            if (!keep || piece.isNull()) {
                piece = QImage(m_masks[i].size(), QImage::Format_ARGB32_Premultiplied);
                piece.setDevicePixelRatio(dpr);
                piece.fill(Qt::transparent);
                QPainter c(&piece);
                c.translate(-corners[i].topLeft());
                fill(c);
                c.resetTransform();
                c.setCompositionMode(QPainter::CompositionMode_DestinationIn);
                c.drawImage(0, 0, m_masks[i]);
                c.end();
                ++cuts;
            }
            p.save();
            p.setClipRect(part, Qt::IntersectClip);
            p.drawImage(corners[i].topLeft(), piece);
            p.restore();
        }
    }

private:
    void makeMasks(const QRectF& box, double radius, int R, qreal dpr) {
        m_box = box;
        m_radius = radius;
        m_dpr = dpr;
        const QRect b = box.toRect();
        const QPoint at[4] = {b.topLeft(), QPoint(b.right() + 1 - R, b.top()), QPoint(b.left(), b.bottom() + 1 - R),
                              QPoint(b.right() + 1 - R, b.bottom() + 1 - R)};
        for (int i = 0; i < 4; ++i) {
            m_masks[i] = QImage(QSize(R, R) * dpr, QImage::Format_ARGB32_Premultiplied);
            m_masks[i].setDevicePixelRatio(dpr);
            m_masks[i].fill(Qt::transparent);
            QPainter m(&m_masks[i]);
            m.setRenderHint(QPainter::Antialiasing);
            m.translate(-at[i]);
            m.fillPath(rounded(box, radius), Qt::white);
        }
        m_steps.assign(AeroSkin::kSteps, {});
    }

public:
    int cuts = 0;
    qint64 bytes() const {
        qint64 n = 0;
        for (const auto& step : m_steps)
            for (const QImage& i : step) n += i.sizeInBytes();
        return n;
    }

private:
    QRectF m_box;
    double m_radius = -1;
    qreal m_dpr = 0;
    Shown m_shown;
    QImage m_masks[4], m_piece;
    std::vector<std::array<QImage, 4>> m_steps;
};

// A glass surface drawn in bands of `kGlassRows` rows of `area`: in each,
// `under`, then `inside` in the rounded `box`, then `over`. The rows of the
// box's corners stand as one band each, so a corner is drawn once a paint.
void glassBands(QPainter& p, const QRect& area, const QRectF& box, double radius, RoundedCorners& corners, int& shapeClips,
                const RoundedCorners::Shown& shown, const std::function<void(const QRect&)>& under, const std::function<void(QPainter&)>& inside,
                const std::function<void(const QRect&)>& over) {
    const int R = int(std::ceil(radius));
    const int top = int(std::floor(box.top())), bottom = int(std::ceil(box.bottom()));
    for (int y = area.top(); y <= area.bottom();) {
        int next = y + kGlassRows;
        if (y >= top && y < top + R) next = top + R;
        else if (y >= bottom - R && y < bottom) next = bottom;
        else
            for (int edge : {top, bottom - R})
                if (edge > y && edge < next) next = edge;
        next = std::min(next, area.bottom() + 1);
        const QRect band(area.left(), y, area.width(), next - y);
        y = next;
        p.save();
        p.setClipRect(band, Qt::IntersectClip);
        under(band);
        if (QRectF(band).intersects(box)) corners.fill(p, box, radius, band, shapeClips, shown, inside);
        over(band);
        p.restore();
    }
}

// The pixels that the rounded `box` covers whole: its rows between the
// corners and its columns between them (whatever lies under them is drawn
// over by an opaque fill and never shows).
QRegion solidInside(const QRectF& box, double radius) {
    const auto whole = [](double l, double t, double r, double b) {
        const int L = int(std::ceil(l)), T = int(std::ceil(t)), R = int(std::floor(r)), B = int(std::floor(b));
        return R > L && B > T ? QRect(L, T, R - L, B - T) : QRect();
    };
    return QRegion(whole(box.left(), box.top() + radius, box.right(), box.bottom() - radius)) +
           whole(box.left() + radius, box.top(), box.right() - radius, box.bottom());
}

// Fills the whole of the painter's device with `brush`, whatever its
// transform.
void fillAll(QPainter& p, const QBrush& brush) {
    p.fillRect(p.transform().inverted().mapRect(QRectF(QPointF(), QSizeF(p.device()->width(), p.device()->height()))), brush);
}

// The pieces of `whole` around `hole`, cut into bands of `kGlassRows` rows
// (a shadow or a rim whose middle is clear is drawn only at its edges).
std::vector<QRect> ringPieces(const QRect& whole, const QRegion& hole) {
    std::vector<QRect> pieces;
    for (const QRect& r : QRegion(whole) - hole)
        for (int y = r.top(); y <= r.bottom(); y += kGlassRows)
            pieces.push_back(QRect(r.left(), y, r.width(), std::min(kGlassRows, r.bottom() + 1 - y)));
    return pieces;
}

// Draws the picture `pm` (its corner at the origin) in the `pieces` inside
// `area`. A layer under the glass's inside is drawn whole before it and one
// over it whole after it: each pixel sees the layers in the same order.
void drawPieces(QPainter& p, const QPixmap& pm, const QRect& area, const std::vector<QRect>& pieces) {
    const qreal dpr = pm.devicePixelRatio();
    for (const QRect& piece : pieces) {
        const QRect r = piece & area;
        if (!r.isEmpty()) p.drawPixmap(QRectF(r), pm, QRectF(QPointF(r.topLeft()) * dpr, QSizeF(r.size()) * dpr));
    }
}
}  // namespace

// ---------------------------------------------------------------------------
// The sky: still layers cached per size, the moving glow from a cached
// sprite, the bands per frame; and the one blurred copy per frame at 1/8 of
// the size that every glass surface draws from.

class AeroSky;

// A glass surface the sky draws itself, over its own layers and under
// every widget: what it shows moves with the sky at every step, so as a
// widget it would repaint, with Qt's pass over it, at every step; drawn by
// the sky it costs only its drawing, and the still widgets over it stay in
// one kept picture. Surfaces are drawn in the order they were made.
class AeroSurface {
public:
    explicit AeroSurface(AeroSky* sky);
    virtual ~AeroSurface() = default;
    void setGeometry(const QRect& r);
    void setGeometry(int x, int y, int w, int h) { setGeometry(QRect(x, y, w, h)); }
    QRect geometry() const { return m_geometry; }
    QRect rect() const { return QRect(QPoint(), m_geometry.size()); }
    QPoint pos() const { return m_geometry.topLeft(); }
    QSize size() const { return m_geometry.size(); }
    void setVisible(bool on);
    void show() { setVisible(true); }
    void hide() { setVisible(false); }
    bool isVisible() const { return m_visible; }
    // Draws the part `area` (its own coordinates) into `p`, whose origin
    // stands at its corner.
    virtual void paint(QPainter& p, const QRect& area) = 0;
    // The part (in the sky's coordinates) its opaque fill covers whole:
    // the sky need not be drawn there.
    virtual QRegion solid() const { return {}; }
    int paints = 0, shapeClips = 0;

protected:
    AeroSky* m_sky;

private:
    QRect m_geometry;
    bool m_visible = true;
};

// A widget whose lowest layer (a shadow, a halo, the blurred sky in its
// shape) the sky draws under it: the widget itself draws only what stays
// still, so it can live in the kept picture.
class AeroBase {
public:
    virtual ~AeroBase() = default;
    // Draws that layer into `p`, whose origin stands at the widget's corner.
    virtual void paintBase(QPainter& p) = 0;
};

class AeroSky : public QWidget {
public:
    explicit AeroSky(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("aeroSky"));
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void addSurface(AeroSurface* s) { m_surfaces.append(s); }
    // `widget` (a descendant of the sky's parent) draws its base through
    // `base`; the sky follows its moves, size and visibility.
    void addBase(QWidget* widget, AeroBase* base) {
        m_bases.append({widget, base});
        widget->installEventFilter(this);
    }
    // The widget's box in the sky's coordinates, drawn again.
    void updateUnder(const QWidget* widget) { update(boxOf(widget, widget->pos())); }
    void setPhase(double t, const QRegion& dirty) {
        if (t == m_t) return;
        m_t = t;
        update(dirty);
    }
    double phase() const { return m_t; }
    // Which of the cycle's drawn steps the phase is, or -1 between them.
    int step() const {
        const int k = int(std::lround(m_t * AeroSkin::kSteps));
        return k >= 0 && k < AeroSkin::kSteps && double(k) / AeroSkin::kSteps == m_t ? k : -1;
    }
    qint64 keptBytes() const { return m_blur.sizeInBytes() + m_smallStill.sizeInBytes(); }
    // What a glass fill at `where` over the sky shows now.
    RoundedCorners::Shown shown(QPoint where) const { return {step(), m_blurGeneration, where}; }
    // Changes whenever the kept blurred steps are made afresh (a new size).
    int blurGeneration() const { return m_blurGeneration; }
    // The size of the blurred sky.
    QSize blurSize() const { return QSize(std::max(1, width() / kScale), std::max(1, height() / kScale)); }
    // The blurred sky at this frame (made on first use per frame; the glass
    // keeps the parts it shows for each step, so after one cycle it is
    // seldom made).
    const QImage& blurred() const {
        const QSize small = blurSize();
        // The still layers at this size are drawn once.
        if (m_smallStill.size() != small) {
            m_smallStill = QImage(small, QImage::Format_ARGB32_Premultiplied);
            QPainter s(&m_smallStill);
            s.setRenderHint(QPainter::Antialiasing);
            paintStill(s, small.width(), small.height());
            m_blur = QImage();
        }
        if (m_blurFor != m_t || m_blur.isNull()) {
            QImage img = m_smallStill.copy();
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing);
            paintMoving(p, small.width(), small.height(), Aurora(m_t, small.width(), small.height()));
            p.end();
            // Opaque: drawn on without blending.
            m_blur = GlassBackdrop::blurred(img, 16.0 / kScale).convertToFormat(QImage::Format_RGB32);
            m_blurFor = m_t;
            ++blurRenders;
        }
        return m_blur;
    }
    // Draws the blurred sky under `box` (in this widget's coordinates) into
    // `p`, whose origin lies at `origin` of this widget.
    void drawBlurred(QPainter& p, const QRectF& box, QPointF origin) const {
        const QImage& b = blurred();
        const double sx = double(b.width()) / std::max(1, width()), sy = double(b.height()) / std::max(1, height());
        const QRectF src(box.left() * sx, box.top() * sy, box.width() * sx, box.height() * sy);
        p.save();
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(box.translated(-origin), b, src);
        p.restore();
    }
    QColor blurredAt(QPoint pt) const {
        const QImage& b = blurred();
        return b.pixelColor(std::clamp(pt.x() / kScale, 0, b.width() - 1), std::clamp(pt.y() / kScale, 0, b.height() - 1));
    }
    QColor skyAt(QPoint pt) {
        ensureStill();
        return m_still.toImage().pixelColor(std::clamp(pt.x(), 0, width() - 1), std::clamp(pt.y(), 0, height() - 1));
    }
    mutable int blurRenders = 0;
    int paints = 0, auroraOutlines = 0;
    // Where the last paint drew the sky's own layers (for tests).
    QRegion skyDrawn;

protected:
    void paintEvent(QPaintEvent* e) override {
        ++paints;
        ensureStill();
        QPainter p(this);
        const qreal dpr = devicePixelRatioF();
        // Under a glass surface's opaque fill the sky never shows: its
        // layers are drawn only around the glass.
        QRegion sky = e->region();
        for (const AeroSurface* s : std::as_const(m_surfaces))
            if (s->isVisible()) sky -= s->solid();
        skyDrawn = sky;
        const QRect skyBox = sky.boundingRect();
        if (!sky.isEmpty()) {
            p.setClipRegion(sky);
            const Aurora aurora(m_t, width(), height(), &auroraOutlines);
            int y = skyBox.top();
            skin_paint::inBands(p, skyBox, kSkyRows, [&] {
                const QRect rows(skyBox.left(), y, skyBox.width(), std::min(kSkyRows, skyBox.bottom() + 1 - y));
                y += kSkyRows;
                p.drawPixmap(rows, m_still, QRectF(QPointF(rows.topLeft()) * dpr, QSizeF(rows.size()) * dpr));
                // The bands are faint (alpha at most 0.12): their edges need no
                // antialiasing, which halves the frame.
                paintMoving(p, width(), height(), aurora, rows);
            });
        }
        p.setClipRegion(e->region());
        // The glass over the sky, then the widgets' bases, each inside its
        // own box (the clip keeps the repaint's region).
        p.setRenderHint(QPainter::Antialiasing);
        for (AeroSurface* s : std::as_const(m_surfaces)) {
            const QRect area = e->rect() & s->geometry();
            if (!s->isVisible() || area.isEmpty()) continue;
            p.save();
            p.translate(s->pos());
            s->paint(p, area.translated(-s->pos()));
            p.restore();
        }
        for (const Base& b : std::as_const(m_bases)) {
            if (!b.widget || !b.widget->isVisibleTo(parentWidget())) continue;
            const QRect box = boxOf(b.widget, b.widget->pos());
            if (!e->rect().intersects(box)) continue;
            p.save();
            p.translate(box.topLeft());
            p.setClipRect(QRect(QPoint(), box.size()), Qt::IntersectClip);
            b.base->paintBase(p);
            p.restore();
        }
    }
    void resizeEvent(QResizeEvent*) override { ++m_blurGeneration; }
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* w = qobject_cast<QWidget*>(watched);
        switch (w ? event->type() : QEvent::None) {
        case QEvent::Move:
            update(QRegion(boxOf(w, static_cast<QMoveEvent*>(event)->oldPos())) + boxOf(w, w->pos()));
            break;
        case QEvent::Resize: {
            const QRect now = boxOf(w, w->pos());
            update(QRegion(now) + QRect(now.topLeft(), static_cast<QResizeEvent*>(event)->oldSize()));
            break;
        }
        case QEvent::Show:
        case QEvent::Hide:
            update(boxOf(w, w->pos()));
            break;
        default:
            break;
        }
        return false;
    }

private:
    // `w`'s box in the sky's coordinates had it its corner at `at` (in its
    // parent's coordinates).
    QRect boxOf(const QWidget* w, QPoint at) const {
        const QWidget* parent = w->parentWidget();
        if (!parent || !parentWidget()) return {};
        return QRect(parent->mapTo(parentWidget(), at) - pos(), w->size());
    }
    struct Base {
        QPointer<QWidget> widget;
        AeroBase* base;
    };
    QList<AeroSurface*> m_surfaces;
    QList<Base> m_bases;
    void ensureStill() {
        const qreal dpr = devicePixelRatioF();
        if (m_still.size() == size() * dpr && !m_still.isNull()) return;
        m_still = QPixmap(size().expandedTo(QSize(1, 1)) * dpr);
        m_still.setDevicePixelRatio(dpr);
        QPainter p(&m_still);
        p.setRenderHint(QPainter::Antialiasing);
        paintStill(p, width(), height());
        // The moving glow's sprite: a radial fade drawn once, small, and
        // stretched over its box when painted.
        const int side = std::max(1, std::min(width(), height()));
        m_glow = QImage(2 * side, 2 * side, QImage::Format_ARGB32_Premultiplied);
        m_glow.fill(Qt::transparent);
        QPainter g(&m_glow);
        QRadialGradient rg(QPointF(side, side), side);
        rg.setColorAt(0, rgba(0x3D56B7FF));
        rg.setColorAt(1, rgba(0x0056B7FF));
        g.fillRect(m_glow.rect(), rg);
    }
    // The bands, then the moving glow; `rows` (if given) is the band of rows
    // the painter's clip keeps.
    void paintMoving(QPainter& p, double w, double h, const Aurora& aurora, const QRect& rows = {}) const {
        aurora.paint(p, rows);
        const double side = std::min(w, h);
        const QPointF centre((sway(m_t) - 0.55 + 1) / 2 * w, (1 - 0.72) / 2 * h);
        const QRectF box(centre.x() - side, centre.y() - side, 2 * side, 2 * side);
        if (!m_glow.isNull()) {
            if (m_glow.width() == px(box.width())) {
                p.drawImage(box.topLeft(), m_glow);
            } else {
                p.save();
                p.setRenderHint(QPainter::SmoothPixmapTransform);
                p.drawImage(box, m_glow);
                p.restore();
            }
        }
    }
    static double sway(double t) { return AeroSkin::sway(t); }
    double m_t = 0;
    QPixmap m_still;
    QImage m_glow;
    mutable QImage m_blur, m_smallStill;
    mutable double m_blurFor = -1;
    int m_blurGeneration = 0;
};

AeroSurface::AeroSurface(AeroSky* sky) : m_sky(sky) { sky->addSurface(this); }

void AeroSurface::setGeometry(const QRect& r) {
    if (r == m_geometry) return;
    if (m_visible) m_sky->update(QRegion(m_geometry) + r);
    m_geometry = r;
}

void AeroSurface::setVisible(bool on) {
    if (on == m_visible) return;
    m_visible = on;
    m_sky->update(m_geometry);
}

// The blurred sky under a glass surface (or key) with the surface's tint
// (if any) laid over it at the blur's own resolution, kept per step (1/64 of
// the surface's pixels a step). The tint is a smooth
// gradient, so laying it on before the up-scale gives the pixels of laying
// it on after (within a level of rounding) for 1/64 of the work, and the
// whole inside of the glass is one up-scaled picture a step.
class AeroTintedBlur {
public:
    // Draws the blurred sky under `box` (in the sky's coordinates) into
    // `p`, whose origin lies at `origin` of the sky; `tint` paints the tint
    // in those coordinates translated by -origin.
    void draw(QPainter& p, const AeroSky* sky, const QRectF& box, QPointF origin, const std::function<void(QPainter&)>& tint) {
        const QSize bs = sky->blurSize();
        const double sx = double(bs.width()) / std::max(1, sky->width()), sy = double(bs.height()) / std::max(1, sky->height());
        const QRectF src(box.left() * sx, box.top() * sy, box.width() * sx, box.height() * sy);
        // The up-scale reads only inside the source's whole pixels; one
        // more around them keeps the tint's edge off what it reads.
        const QRect part = src.toAlignedRect().adjusted(-1, -1, 1, 1) & QRect(QPoint(), bs);
        if (box != m_box || part != m_part || sky->blurGeneration() != m_generation) {
            m_box = box;
            m_part = part;
            m_generation = sky->blurGeneration();
            m_steps.assign(AeroSkin::kSteps, QImage());
            m_between = QImage();
        }
        const int k = sky->step();
        if (k < 0 && m_betweenFor != sky->phase()) m_between = QImage();
        QImage& img = k >= 0 ? m_steps[size_t(k)] : m_between;
        if (img.isNull()) {
            if (part.isEmpty()) return;
            img = sky->blurred().copy(part);
            if (tint) {
                QPainter t(&img);
                t.translate(-part.x(), -part.y());
                t.scale(sx, sy);
                t.translate(origin);
                tint(t);
            }
            if (k < 0) m_betweenFor = sky->phase();
            ++renders;
        }
        p.save();
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(box.translated(-origin), img, src.translated(-QPointF(part.topLeft())));
        p.restore();
    }
    int renders = 0;
    qint64 bytes() const {
        qint64 n = m_between.sizeInBytes();
        for (const QImage& i : m_steps) n += i.sizeInBytes();
        return n;
    }

private:
    std::vector<QImage> m_steps;
    QImage m_between;
    double m_betweenFor = -1;
    QRectF m_box;
    QRect m_part;
    int m_generation = -1;
};

// Where `w` lies over the sky (the sky covers the skin from its corner).
QPoint skyOffset(const QWidget* w, const QWidget* sky) {
    const QWidget* skin = sky->parentWidget();
    if (!skin || !skin->isAncestorOf(w)) return {};
    return w->mapTo(skin, QPoint(0, 0)) - sky->pos();
}

// A glass card: the blurred sky inside its rounded shape, the tint, the
// border and the shadow (the shadow and rim cached per size). It takes no
// input: the content lies over it as its own widgets.
class AeroGlass : public AeroSurface {
public:
    static constexpr int kPad = 14;  // room for the shadow
    AeroGlass(AeroSky* sky, bool compact, double radius) : AeroSurface(sky), m_compact(compact), m_radius(radius) {}
    // Which look: a card, the tab panel, or the tab bar inside it.
    enum Kind { Card, Panel };
    Kind kind = Card;
    void setBox(QRect box) { setGeometry(box.adjusted(-kPad, -kPad, kPad, kPad)); }
    QRect box() const { return geometry().adjusted(kPad, kPad, -kPad, -kPad); }
    QRegion solid() const override { return solidInside(QRectF(box()), m_radius); }
    int tintRenders() const { return m_blur.renders; }
    qint64 keptBytes() const { return m_blur.bytes() + m_corners.bytes(); }
    int cornerCuts() const { return m_corners.cuts; }

    void paint(QPainter& p, const QRect& area) override {
        ++paints;
        const qreal dpr = m_sky->devicePixelRatioF();
        const QRectF inner = QRectF(rect()).adjusted(kPad, kPad, -kPad, -kPad);
        if (m_frame.size() != size() * dpr) {
            m_frame = QPixmap(size() * dpr);
            m_frame.setDevicePixelRatio(dpr);
            m_frame.fill(Qt::transparent);
            QPainter f(&m_frame);
            f.setRenderHint(QPainter::Antialiasing);
            if (kind == Panel) softBox(f, inner, m_radius, rgba(0x6B000000), 9, QPointF(0, 8));
            else if (m_compact) softBox(f, inner, m_radius, rgba(0x38000000), 5, QPointF(0, 4));
            else softBox(f, inner, m_radius, rgba(0x61000000), 9, QPointF(0, 8));
            // Cut the card's own shape out of its shadow.
            f.setCompositionMode(QPainter::CompositionMode_Clear);
            f.fillPath(rounded(inner, m_radius), Qt::transparent);
            f.setCompositionMode(QPainter::CompositionMode_SourceOver);
            m_rim = QPixmap(size() * dpr);
            m_rim.setDevicePixelRatio(dpr);
            m_rim.fill(Qt::transparent);
            QPainter t(&m_rim);
            t.setRenderHint(QPainter::Antialiasing);
            t.setPen(QPen(rgba(0x55D5F1FF), kind == Panel ? 0.9 : 0.85));
            t.drawPath(rounded(inner.adjusted(0.5, 0.5, -0.5, -0.5), m_radius));
        }
        // The shadow lies only around the card and the rim along its edge:
        // neither is drawn over the middle.
        if (m_piecesFor != size()) {
            m_piecesFor = size();
            m_shadowPieces = ringPieces(rect(), solidInside(inner, m_radius));
            m_rimPieces = ringPieces(rect(), solidInside(inner.adjusted(2, 2, -2, -2), m_radius));
        }
        drawPieces(p, m_frame, area, m_shadowPieces);
        glassBands(
            p, area, inner, m_radius, m_corners, shapeClips, m_sky->shown(pos()), [](const QRect&) {},
            [&](QPainter& q) { m_blur.draw(q, m_sky, QRectF(inner).translated(pos()), pos(), [&](QPainter& t) { paintTint(t, inner); }); },
            [](const QRect&) {});
        drawPieces(p, m_rim, area, m_rimPieces);
    }

private:
    // The tint over the blurred sky, as a gradient over the card's box.
    void paintTint(QPainter& t, const QRectF& inner) const {
        QLinearGradient g(inner.topLeft(), inner.bottomRight());
        if (kind == Panel) {
            g.setColorAt(0, rgba(0x772B6FA5));
            g.setColorAt(0.42, rgba(0xAA06172D));
            g.setColorAt(1, rgba(0xE6030A16));
        } else if (m_compact) {
            g.setColorAt(0, rgba(0x663B87BD));
            g.setColorAt(0.5, rgba(0x99081730));
            g.setColorAt(1, rgba(0xAA020711));
        } else {
            g.setColorAt(0, rgba(0x774F9DD0));
            g.setColorAt(0.5, rgba(0x99081730));
            g.setColorAt(1, rgba(0xCC020711));
        }
        fillAll(t, g);
    }
    bool m_compact;
    double m_radius;
    QPixmap m_frame, m_rim;
    QSize m_piecesFor;
    std::vector<QRect> m_shadowPieces, m_rimPieces;
    AeroTintedBlur m_blur;
    RoundedCorners m_corners;
};

// The glass keys of the control row, the mini buttons on the cover and the
// three-dot glyph of the song menu. The sky draws a key of the control row
// (shadow or glow, the blurred sky in its shape, its glass), in the row's
// order with the play key's halo between them; the key itself draws only
// its pressed and focused looks. The mini keys over the cover's picture
// draw all of it themselves.
class AeroButton : public QAbstractButton, public AeroBase {
public:
    enum Kind { Control, Mini, MenuGlyph };
    AeroButton(AeroSky* sky, Kind kind, const QString& name, std::function<void()> action, QWidget* parent)
        : QAbstractButton(parent), m_sky(sky), m_kind(kind), m_action(std::move(action)) {
        setAccessibleName(name);
        setToolTip(name);
        if (kind == MenuGlyph) {
            setAttribute(Qt::WA_TransparentForMouseEvents);
        } else {
            setCursor(Qt::PointingHandCursor);
            setFocusPolicy(Qt::TabFocus);
        }
        connect(this, &QAbstractButton::clicked, this, [this] {
            if (m_action) m_action();
        });
        if (kind == Control) sky->addBase(this, this);
    }
    void setLook(const QString& glyph, const QColor& color, int iconSize, bool active, bool glow = false) {
        if (glyph == m_glyph && color == m_color && iconSize == m_icon && active == m_active && glow == m_glow) return;
        // A new look of the same size fades in (150 ms for the glass keys,
        // 160 ms for the mini keys) from the layers drawn for the old one.
        if (!m_over.isNull() && iconSize == m_icon && isVisible() && m_kind != MenuGlyph) {
            SkinView* view = SkinView::enclosing(this);
            if (view && view->startFade(this, m_kind == Control ? AeroSkin::kKeyFadeMs : AeroSkin::kMiniFadeMs)) {
                m_fromUnder = m_under;
                m_fromOver = m_over;
            }
        }
        m_glyph = glyph;
        m_color = color;
        m_icon = iconSize;
        m_active = active;
        m_glow = glow;
        m_pixmap = AppIcons::pixmap(glyph, color, iconSize, devicePixelRatioF());
        m_dirtyLook = true;
        update();
        if (m_kind == Control) m_sky->updateUnder(this);
    }
    bool active() const { return m_active; }
    QString glyph() const { return m_glyph; }
    QColor glyphColor() const { return m_color; }
    bool compact = false;
    bool isFading() const { return !m_fromOver.isNull(); }
    qint64 keptBytes() const { return m_corners.bytes() + m_blur.bytes(); }
    int cornerCuts() const { return m_corners.cuts; }

    void paintBase(QPainter& p) override {
        const Shape s = shape();
        ensureLooks(s);
        const double t = fade();
        paintLayers(p, s, t);
        if (t >= 1.0) m_fromUnder = m_fromOver = QPixmap();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // The glass's blurred sky changes per frame; its shadow, tint,
        // sheen, border and icon are drawn once per size and look.
        const Shape s = shape();
        ensureLooks(s);
        const double t = fade();
        if (t >= 1.0) m_fromUnder = m_fromOver = QPixmap();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (m_kind != Control) paintLayers(p, s, t);
        if (isDown()) p.fillPath(rounded(s.box, s.radius), QColor(255, 255, 255, 40));
        if (hasFocus()) {
            p.setPen(QPen(QColor(255, 255, 255, 170), 1, Qt::DotLine));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(s.box.adjusted(2, 2, -2, -2), s.radius - 2, s.radius - 2);
        }
    }

private:
    struct Shape {
        QRectF box;
        double radius;
    };
    Shape shape() const {
        if (m_kind == Control) {
            const double side = m_icon + (compact ? 14 : 18);
            return {QRectF((width() - side) / 2, (height() - side) / 2, side, side), compact ? 10.0 : 12.0};
        }
        return {QRectF(rect()).adjusted(2, 2, -2, -2), 9.0};
    }
    double fade() const {
        SkinView* view = m_fromOver.isNull() ? nullptr : SkinView::enclosing(this);
        return view ? view->fadeProgress(this) : 1.0;
    }
    static void layer(QPainter& p, const QPixmap& from, const QPixmap& to, double t) {
        if (from.isNull()) return p.drawPixmap(0, 0, to);
        p.setOpacity(1 - t);
        p.drawPixmap(0, 0, from);
        p.setOpacity(t);
        p.drawPixmap(0, 0, to);
        p.setOpacity(1);
    }
    // Shadow or glow, the blurred sky inside the key's shape, the glass.
    void paintLayers(QPainter& p, const Shape& s, double t) const {
        layer(p, m_fromUnder, m_under, t);
        const QPoint at = skyOffset(this, m_sky);
        int clips = 0;
        m_corners.fill(p, s.box, s.radius, {}, clips, m_sky->shown(at), [&](QPainter& q) { m_blur.draw(q, m_sky, s.box.translated(at), at, {}); });
        layer(p, m_fromOver, m_over, t);
    }
    void ensureLooks(const Shape& s) {
        const qreal dpr = devicePixelRatioF();
        if (!m_over.isNull() && m_over.size() == size() * dpr && !m_dirtyLook) return;
        const QRectF b = s.box;
        const double radius = s.radius;
        m_dirtyLook = false;
        m_under = QPixmap(size() * dpr);
        m_under.setDevicePixelRatio(dpr);
        m_under.fill(Qt::transparent);
        QPainter u(&m_under);
        u.setRenderHint(QPainter::Antialiasing);
        if (m_kind == Control) {
            if (m_active) softBox(u, b, radius, rgba(0x5556B7FF), 6);
            else softBox(u, b, radius, rgba(0x2A000000), 3.5, QPointF(0, 3));
        } else if (m_glow) {
            QColor g = m_color;
            g.setAlphaF(0.55f);
            softBox(u, b, radius, g, 6);
        } else {
            softBox(u, b, radius, rgba(0x30000000), 4, QPointF(0, 3));
        }
        m_over = QPixmap(size() * dpr);
        m_over.setDevicePixelRatio(dpr);
        m_over.fill(Qt::transparent);
        QPainter o(&m_over);
        o.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(b.topLeft(), b.bottomRight());
        if (m_kind != Control) {
            g.setColorAt(0, rgba(0x99DDF4FF));
            g.setColorAt(0.5, rgba(0x665B9CCA));
            g.setColorAt(1, rgba(0x77112238));
        } else if (m_active) {
            g.setColorAt(0, rgba(0xCCBFEFFF));
            g.setColorAt(0.5, rgba(0x9956B7FF));
            g.setColorAt(1, rgba(0x8820609C));
        } else {
            g.setColorAt(0, rgba(0x88D8F2FF));
            g.setColorAt(0.5, rgba(0x664C9FDA));
            g.setColorAt(1, rgba(0x55204A76));
        }
        o.fillPath(rounded(b, radius), g);
        if (m_kind == Control) {
            const QRectF sheen(b.left() + 4, b.top() + 2, b.width() - 8, 0.34 * b.height());
            QLinearGradient sg(sheen.topLeft(), sheen.bottomLeft());
            sg.setColorAt(0, rgba(0x66FFFFFF));
            sg.setColorAt(1, rgba(0x00FFFFFF));
            o.fillPath(rounded(sheen, sheen.height() / 2), sg);
        }
        o.setPen(QPen(m_kind == Control && m_active ? rgba(0xAAD5F1FF) : rgba(0x99D4ECFF), m_kind == Control && m_active ? 1.1 : 0.85));
        o.setBrush(Qt::NoBrush);
        o.drawRoundedRect(b.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        const QRectF ic(b.center().x() - m_icon / 2.0, b.center().y() - m_icon / 2.0, m_icon, m_icon);
        o.drawPixmap(ic, m_pixmap, QRectF());
    }

    QPixmap m_fromUnder, m_fromOver;
    AeroSky* m_sky;
    Kind m_kind;
    std::function<void()> m_action;
    QString m_glyph;
    QColor m_color;
    int m_icon = 16;
    bool m_active = false, m_glow = false, m_dirtyLook = true;
    QPixmap m_pixmap, m_under, m_over;
    mutable RoundedCorners m_corners;
    mutable AeroTintedBlur m_blur;
};

// The play key: a glass disc with its pulsing halo (the halo a cached
// sprite drawn at the pulse's opacity and size). The halo changes at every
// step of the sky, and the keys beside it lie over and under it: the sky
// draws halo and disc, the key only its pressed and focused looks.
class AeroPlayButton : public QAbstractButton, public AeroBase {
public:
    AeroPlayButton(AeroSky* sky, std::function<void()> action, QWidget* parent)
        : QAbstractButton(parent), m_sky(sky), m_action(std::move(action)) {
        setAccessibleName(QStringLiteral("Reproducir"));
        setToolTip(QStringLiteral("Reproducir o pausar"));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        connect(this, &QAbstractButton::clicked, this, [this] {
            if (m_action) m_action();
        });
        sky->addBase(this, this);
    }
    void setLook(const QString& glyph, int iconSize, bool compact) {
        if (glyph == m_glyph && iconSize == m_icon && compact == m_compact) return;
        m_glyph = glyph;
        m_icon = iconSize;
        m_compact = compact;
        m_pixmap = AppIcons::pixmap(glyph, Qt::white, iconSize, devicePixelRatioF());
        m_sky->updateUnder(this);
    }
    int diameter() const { return m_icon + (m_compact ? 25 : 31); }
    void setPulse(double g) {
        if (g == m_g) return;
        m_g = g;
        m_sky->updateUnder(this);
    }
    QString glyph() const { return m_glyph; }
    int paints = 0;

    void paintBase(QPainter& p) override {
        const QRectF disc = discBox();
        const double D = disc.width();
        const qreal dpr = devicePixelRatioF();
        if (m_halo.size() != size() * dpr || m_haloDiameter != D) {
            m_haloDiameter = D;
            m_halo = QPixmap(size() * dpr);
            m_halo.setDevicePixelRatio(dpr);
            m_halo.fill(Qt::transparent);
            QPainter h(&m_halo);
            h.setRenderHint(QPainter::Antialiasing);
            softBox(h, disc.adjusted(-4, -4, 4, 4), D / 2 + 4, rgba(0xFF56B7FF), 12);
        }
        p.setOpacity(0.5 * (0.28 + 0.22 * m_g));
        p.drawPixmap(0, 0, m_halo);
        p.setOpacity(1);
        // The disc's fill is opaque, so no sky shows through it: the disc
        // is drawn once per size and glyph.
        if (m_disc.size() != size() * dpr || m_discGlyph != m_glyph) {
            m_discGlyph = m_glyph;
            m_disc = QPixmap(size() * dpr);
            m_disc.setDevicePixelRatio(dpr);
            m_disc.fill(Qt::transparent);
            QPainter d(&m_disc);
            d.setRenderHint(QPainter::Antialiasing);
            softBox(d, disc, D / 2, rgba(0x40000000), 4, QPointF(0, 5));
            QRadialGradient g(QPointF(disc.center().x() - 0.35 * D / 2, disc.center().y() - 0.45 * D / 2), 1.1 * D / 2);
            g.setColorAt(0, Qt::white);
            g.setColorAt(0.15, rgba(0xFF88DAFF));
            g.setColorAt(0.42, rgba(0xFF2E91E2));
            g.setColorAt(0.72, rgba(0xFF07509E));
            g.setColorAt(1, rgba(0xFF032D60));
            d.setPen(Qt::NoPen);
            d.setBrush(g);
            d.drawEllipse(disc);
            const QRectF sheen(disc.left() + 9, disc.top() + 5, D - 18, 0.33 * D);
            QLinearGradient sg(sheen.topLeft(), sheen.bottomLeft());
            sg.setColorAt(0, rgba(0x88FFFFFF));
            sg.setColorAt(0.5, rgba(0x22FFFFFF));
            sg.setColorAt(1, rgba(0x00FFFFFF));
            d.fillPath(rounded(sheen, sheen.height() / 2), sg);
            d.setPen(QPen(rgba(0xDDE9F8FF), 1.6));
            d.setBrush(Qt::NoBrush);
            d.drawEllipse(disc.adjusted(0.8, 0.8, -0.8, -0.8));
            const double shift = m_glyph == QLatin1String("play") ? 3 : 0;
            d.drawPixmap(QRectF(disc.center().x() - m_icon / 2.0 + shift, disc.center().y() - m_icon / 2.0, m_icon, m_icon), m_pixmap,
                         QRectF());
        }
        p.drawPixmap(0, 0, m_disc);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        ++paints;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF disc = discBox();
        if (isDown()) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, 40));
            p.drawEllipse(disc);
        }
        if (hasFocus()) {
            p.setPen(QPen(QColor(255, 255, 255, 200), 1, Qt::DotLine));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(disc.adjusted(4, 4, -4, -4));
        }
    }

private:
    AeroSky* m_sky;
    std::function<void()> m_action;
    QString m_glyph;
    int m_icon = 31;
    bool m_compact = false;
    QRectF discBox() const {
        const double D = diameter();
        return QRectF(width() / 2.0 - D / 2, height() / 2.0 - D / 2, D, D);
    }
    double m_g = 0, m_haloDiameter = 0;
    QString m_discGlyph;
    QPixmap m_pixmap, m_halo, m_disc;
};

// The cover block: halo and drop shadow (a cached sprite drawn at the
// phase's strength), the glass frame over the blurred sky and the plate;
// the picture and its gloss lie over it as widgets.
class AeroCoverBlock : public AeroSurface {
public:
    static constexpr int kPad = 26;
    explicit AeroCoverBlock(AeroSky* sky) : AeroSurface(sky) {}
    int edge = 150;
    QRegion solid() const override { return solidInside(frame().translated(pos()), 22); }
    // `hidden` (in the sky's coordinates) is not drawn again.
    void setPhase(double t, const QRegion& hidden) {
        if (t == m_t) return;
        m_t = t;
        // Not under an opaque picture: that would repaint it too.
        if (isVisible()) m_sky->update(QRegion(geometry()) - hidden);
    }

    void paint(QPainter& p, const QRect& area) override {
        ++paints;
        const qreal dpr = m_sky->devicePixelRatioF();
        const QPointF mid = QRectF(rect()).center();
        auto square = [&](double side) { return QRectF(mid.x() - side / 2, mid.y() - side / 2, side, side); };
        if (m_sprite.size() != size() * dpr) {
            m_sprite = QPixmap(size() * dpr);
            m_sprite.setDevicePixelRatio(dpr);
            m_sprite.fill(Qt::transparent);
            QPainter s(&m_sprite);
            s.setRenderHint(QPainter::Antialiasing);
            softBox(s, square(edge + 24), 24, rgba(0xFF56B7FF), 16);
            m_shadow = QPixmap(size() * dpr);
            m_shadow.setDevicePixelRatio(dpr);
            m_shadow.fill(Qt::transparent);
            QPainter d(&m_shadow);
            d.setRenderHint(QPainter::Antialiasing);
            softBox(d, square(edge + 24), 24, rgba(0x66000000), 11, QPointF(0, 10));
            softBox(d, square(edge + 5), 17, rgba(0x40000000), 6, QPointF(0, 6));
        }
        const QRectF frame = this->frame();
        if (m_over.size() != size() * dpr) {
            m_over = QPixmap(size() * dpr);
            m_over.setDevicePixelRatio(dpr);
            m_over.fill(Qt::transparent);
            QPainter o(&m_over);
            o.setRenderHint(QPainter::Antialiasing);
            o.setPen(QPen(rgba(0xAAD5F1FF), 1.35));
            o.drawRoundedRect(frame.adjusted(0.7, 0.7, -0.7, -0.7), 22, 22);
            o.setPen(QPen(rgba(0x2EFFFFFF), 1));
            o.drawRoundedRect(square(edge + 5), 17, 17);
        }
        // Shadow and halo lie around the frame, never seen under its middle.
        if (m_piecesFor != size()) {
            m_piecesFor = size();
            m_pieces = ringPieces(rect(), solidInside(frame, 22));
        }
        drawPieces(p, m_shadow, area, m_pieces);
        p.setOpacity(0.5 * (0.26 + 0.13 * m_t));
        drawPieces(p, m_sprite, area, m_pieces);
        p.setOpacity(1);
        glassBands(
            p, area, frame, 22, m_corners, shapeClips, m_sky->shown(pos()), [](const QRect&) {},
            [&](QPainter& q) {
                m_blur.draw(q, m_sky, frame.translated(pos()), pos(), [&](QPainter& t) {
                    QLinearGradient g(frame.topLeft(), frame.bottomRight());
                    g.setColorAt(0, rgba(0xB8FFFFFF));
                    g.setColorAt(0.38, rgba(0x774EA9DF));
                    g.setColorAt(0.68, rgba(0x33102F52));
                    g.setColorAt(1, rgba(0xAA020B17));
                    fillAll(t, g);
                });
            },
            [&](const QRect&) { p.drawPixmap(0, 0, m_over); });
    }
    int tintRenders() const { return m_blur.renders; }
    qint64 keptBytes() const { return m_blur.bytes() + m_corners.bytes(); }
    int cornerCuts() const { return m_corners.cuts; }

private:
    QRectF frame() const {
        const QPointF mid = QRectF(rect()).center();
        const double side = edge + 14;
        return QRectF(mid.x() - side / 2, mid.y() - side / 2, side, side);
    }
    AeroTintedBlur m_blur;
    RoundedCorners m_corners;
    QSize m_piecesFor;
    std::vector<QRect> m_pieces;
    double m_t = -1;
    QPixmap m_sprite, m_shadow, m_over;
};

// The gloss over the picture: sheen, diagonal streak and inner rim.
class AeroGloss : public SkinStillLayer {
public:
    explicit AeroGloss(QWidget* parent) : SkinStillLayer(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintStill(QPainter& p) override {
        p.setRenderHint(QPainter::Antialiasing);
        const double c = width();
        p.setClipPath(rounded(QRectF(rect()), 15));
        QLinearGradient sheen(0, 0, 0, 0.42 * c);
        sheen.setColorAt(0, rgba(0x70FFFFFF));
        sheen.setColorAt(0.5, rgba(0x20FFFFFF));
        sheen.setColorAt(1, rgba(0x00FFFFFF));
        p.fillRect(QRectF(0, 0, c, 0.42 * c), sheen);
        p.save();
        const QRectF streak(-0.28 * c, -0.15 * c, 0.52 * c, 1.4 * c);
        p.translate(streak.center());
        p.rotate(-0.45 * 180 / M_PI);
        const QRectF local(-streak.width() / 2, -streak.height() / 2, streak.width(), streak.height());
        QLinearGradient sg(local.topLeft(), local.topRight());
        sg.setColorAt(0, rgba(0x00FFFFFF));
        sg.setColorAt(0.5, rgba(0x26FFFFFF));
        sg.setColorAt(1, rgba(0x00FFFFFF));
        p.fillRect(local, sg);
        p.restore();
        p.setPen(QPen(rgba(0x1FFFFFFF), 1));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 15, 15);
    }
};

// "Reproduciendo ahora" in its capsule. The sky draws it: text drawn onto
// the sky itself, as it always was, and no widget of its own to repaint.
class AeroPill : public QWidget, public AeroBase {
public:
    AeroPill(AeroSky* sky, QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(QStringLiteral("aeroNowPlaying"));
        sky->addBase(this, this);
    }
    // The words as drawn: with an ellipsis when the capsule is narrower
    // than they are (a narrow landscape column), never cut.
    QString shownText() const {
        return QFontMetricsF(style().font()).elidedText(QStringLiteral("Reproduciendo ahora"), Qt::ElideRight, std::max(0, width() - 27 - 9));
    }
    static TextStyle style() {
        TextStyle s;
        s.size = 11;
        s.weight = 700;
        s.letterSpacing = 0.15;
        return s;
    }
    QSize sizeHint() const override {
        const int tw = int(std::ceil(QFontMetricsF(style().font()).horizontalAdvance(QStringLiteral("Reproduciendo ahora"))));
        return QSize(9 + 13 + 5 + tw + 9, 5 + 15 + 5);
    }

protected:
    void paintBase(QPainter& p) override {
        const QRectF b = QRectF(rect()).adjusted(0.4, 0.4, -0.4, -0.4);
        QLinearGradient g(b.topLeft(), b.topRight());
        g.setColorAt(0, rgba(0x8856B7FF));
        g.setColorAt(1, rgba(0x331A4D7A));
        p.setPen(QPen(rgba(0x2EFFFFFF), 0.8));
        p.setBrush(g);
        p.drawRoundedRect(b, b.height() / 2, b.height() / 2);
        skin_paint::icon(p, QStringLiteral("music-note"), kSecond, QRectF(9, (height() - 13) / 2.0, 13, 13));
        p.setFont(style().font());
        p.setPen(kSecond);
        p.drawText(QRectF(27, 0, width() - 27, height()), Qt::AlignLeft | Qt::AlignVCenter, shownText());
    }

protected:
    void paintEvent(QPaintEvent*) override {}
    void resizeEvent(QResizeEvent*) override { setProperty("shownText", shownText()); }
};

// A tab of the panel's bar.
class AeroTab : public SkinTab {
public:
    AeroTab(const QString& label, const QString& glyph, QWidget* parent) : SkinTab(label, label, parent), m_glyph(glyph) {
        // The selection's look changes over 200 ms, easing out.
        setLookFadeMs(AeroSkin::kTabFadeMs, true);
        keepLook();
    }

protected:
    void paintLook(QPainter& p, bool on) override {
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF b = QRectF(rect()).adjusted(2, 0, -2, 0);
        if (on) softBox(p, b, 11, rgba(0x4056B7FF), 6);
        QLinearGradient g(b.topLeft(), b.bottomLeft());
        g.setColorAt(0, rgba(on ? 0xFF8DDBFF : 0x22FFFFFF));
        if (on) g.setColorAt(0.5, rgba(0xFF399AEA));
        g.setColorAt(1, rgba(on ? 0xFF0A5BAF : 0x111A4D7A));
        p.setPen(QPen(rgba(on ? 0xDDF0FBFF : 0x0FFFFFFF), on ? 0.9 : 0.6));
        p.setBrush(g);
        p.drawRoundedRect(b, 11, 11);
        if (on) {
            const QRectF sheen(b.left() + 7, b.top() + 2, b.width() - 14, 10);
            QLinearGradient sg(sheen.topLeft(), sheen.bottomLeft());
            sg.setColorAt(0, rgba(0x77FFFFFF));
            sg.setColorAt(1, rgba(0x00FFFFFF));
            p.fillPath(rounded(sheen, 8), sg);
        }
        if (hasFocus()) {
            p.setPen(QPen(QColor(255, 255, 255, 170), 1, Qt::DotLine));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(b.adjusted(2, 2, -2, -2), 9, 9);
        }
        TextStyle s;
        s.size = 12;
        s.weight = on ? 800 : 500;
        const QFont f = s.font();
        const double tw = QFontMetricsF(f).horizontalAdvance(text());
        const double need = 14 + 4 + tw;
        const double scale = std::min(1.0, (b.width() - 6) / std::max(1.0, need));
        p.translate(b.center());
        p.scale(scale, scale);
        const QColor ink = on ? QColor(Qt::white) : kDim;
        skin_paint::icon(p, m_glyph, ink, QRectF(-need / 2, -7, 14, 14));
        p.setFont(f);
        p.setPen(ink);
        p.drawText(QRectF(-need / 2 + 18, -height() / 2.0, tw + 2, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }

private:
    QString m_glyph;
};

// The panel's content box. Opaque, with a still copy of the glass behind it
// made at its size, so the lists inside never repaint on a tick.
class AeroContentBox : public QWidget {
public:
    AeroContentBox(AeroSky* sky, QWidget* parent) : QWidget(parent), m_sky(sky) {
        setObjectName(QStringLiteral("aeroContent"));
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    int paints = 0;

protected:
    void paintEvent(QPaintEvent* e) override {
        ++paints;
        skin_paint::paintFromLook(this, e->region(), m_cache, m_at != pos(), [this](QPainter& c) {
            m_at = pos();
            c.setRenderHint(QPainter::Antialiasing);
            m_sky->drawBlurred(c, QRectF(rect()).translated(pos()), pos());
            QLinearGradient g(0, 0, width(), height());
            g.setColorAt(0, rgba(0x772B6FA5));
            g.setColorAt(1, rgba(0xE6030A16));
            c.fillRect(rect(), g);
            c.fillPath(rounded(QRectF(rect()), 16), rgba(0x8A020711));
            c.setPen(QPen(rgba(0x14FFFFFF), 0.8));
            c.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
        });
    }

private:
    AeroSky* m_sky;
    QPixmap m_cache;
    QPoint m_at;
};

// ---------------------------------------------------------------------------

double AeroSkin::phaseAt(qint64 ms) { return double(std::max<qint64>(0, ms) % kShimmerMs) / kShimmerMs; }
double AeroSkin::shownPhase(double t) { return std::floor(t * kSteps) / kSteps; }
double AeroSkin::sway(double t) { return 0.18 * std::sin(kTau * t); }
QPointF AeroSkin::upperControl(double t, double w, double h) {
    return {(sway(t) + 0.15) * w, (0.06 + 0.025 * std::sin(kTau * t)) * h};
}
QPointF AeroSkin::lowerControl(double t, double w, double h) { return {0.25 * w, (0.56 + 0.025 * std::cos(kTau * t)) * h}; }

AeroSkin::Portrait AeroSkin::portrait(double h, bool q) {
    Portrait p;
    p.cover = q ? skinClamp(0.215 * h, 104, 156) : skinClamp(0.255 * h, 132, 210);
    p.titleSize = std::clamp(p.cover / 8.6, 15.0, 23.0);
    p.artistSize = std::clamp(p.cover / 15.4, 11.0, 15.0);
    p.titleLines = q ? 1 : 2;
    p.album = !q;
    return p;
}

AeroSkin::Landscape AeroSkin::landscape(double w, double h) {
    Landscape l;
    l.cover = skinClamp(0.58 * h, 126, 320);
    l.panel = skinClamp(0.42 * w, 320, 500);
    l.main = std::max(0.0, w - 36 - l.panel);
    return l;
}

AeroSkin::AeroSkin(const PlayerSkinData& data, bool isShortScreen, bool isLandscape, QWidget* parent)
    : SkinView(PlayerSkin::aero, data, SkinFlags{isLandscape, isShortScreen}, parent) {
    setObjectName(QStringLiteral("aeroSkin"));
    m_sky = new AeroSky(this);
    // The glass moves with the sky: the sky draws it. Every widget that
    // stays still over it lives in one kept picture; the mini keys on the
    // cover read the moving sky over the picture and stay outside.
    m_mainCard = std::make_unique<AeroGlass>(m_sky, false, 20);
    m_songCard = std::make_unique<AeroGlass>(m_sky, true, 20);
    m_progressCard = std::make_unique<AeroGlass>(m_sky, true, 17);
    m_controlCard = std::make_unique<AeroGlass>(m_sky, true, 20);
    m_volumeCard = std::make_unique<AeroGlass>(m_sky, true, 14);
    m_tabPanel = std::make_unique<AeroGlass>(m_sky, false, 22);
    m_tabPanel->kind = AeroGlass::Panel;
    m_coverBlock = std::make_unique<AeroCoverBlock>(m_sky);
    m_kept = new KeptSubtree(this);
    m_kept->setObjectName(QStringLiteral("aeroKept"));
    m_gloss = new AeroGloss(m_kept);
    std::tie(m_gif, m_picture, m_heart) = SkinCoverKeys<AeroButton>::build(this, [this](const QString& name, std::function<void()> action) {
        return new AeroButton(m_sky, AeroButton::Mini, name, std::move(action), this);
    }).tied();
    m_gif->setLook(QStringLiteral("file-gif-box"), kSecond, 16, false);
    m_picture->setLook(QStringLiteral("image"), kSecond, 16, false);
    m_pill = new AeroPill(m_sky, m_kept);
    m_title = new SkinText({}, m_kept);
    m_title->setObjectName(QStringLiteral("aeroTitle"));
    m_album = new SkinText({}, m_kept);
    m_album->setObjectName(QStringLiteral("aeroAlbum"));
    m_seek = new LoopableProgressBar(m_kept);
    const auto key = [this](const QString& name, auto call) {
        return new AeroButton(m_sky, AeroButton::Control, name, recordAction(call), m_kept);
    };
    m_shuffle = key(QStringLiteral("Aleatorio"), &PlayerSkinData::onShuffle);
    m_previous = key(QStringLiteral("Anterior"), &PlayerSkinData::onPrevious);
    m_play = new AeroPlayButton(m_sky, recordAction(&PlayerSkinData::onPlayPause), m_kept);
    m_next = key(QStringLiteral("Siguiente canción"), &PlayerSkinData::onNext);
    m_repeat = key(QStringLiteral("Repetir"), &PlayerSkinData::onRepeat);
    m_volume = key(QStringLiteral("Volumen"), &PlayerSkinData::onToggleVolumeSlider);
    m_slider = makeVolumeSlider({.filled = kAccent, .empty = rgba(0x77030A16), .trackHeight = 3, .thumbRadius = 6}, m_kept);
    m_tabs = skin_tabs::build<AeroTab>(QStringLiteral("aeroTab"), [this](int i) {
        auto* t = new AeroTab(skin_tabs::names()[i], skin_tabs::glyphs()[i], m_kept);
        connect(t, &QAbstractButton::clicked, this, [this, i] { showTab(i); });
        return t;
    });
    m_content = new AeroContentBox(m_sky, m_kept);
    m_panelArea = new QWidget(m_content);
    m_panelArea->setObjectName(QStringLiteral("aeroPanels"));
    // All three panels stay alive once built, keeping scroll and state.
    m_panels = new SkinPanelHost(m_panelArea, true);
    texts();
    artists();
    values();
    relayout();
    ownPanels(m_panels, {m_tabs.begin(), m_tabs.end()});
    showTab(0);
}



AeroSkin::~AeroSkin() = default;

QRect AeroSkin::songCardRect() const { return m_songCard->isVisible() ? m_songCard->box() : QRect(); }
QRect AeroSkin::tabPanelRect() const { return m_tabPanel->box(); }
QRect AeroSkin::mainCardRect() const { return m_mainCard->isVisible() ? m_mainCard->box() : QRect(); }
int AeroSkin::blurRenders() const { return m_sky->blurRenders; }
QColor AeroSkin::blurredAt(QPoint p) const { return m_sky->blurredAt(p); }
QColor AeroSkin::skyAt(QPoint p) const { return m_sky->skyAt(p); }
int AeroSkin::skyPaints() const { return m_sky->paints; }
int AeroSkin::auroraOutlines() const { return m_sky->auroraOutlines; }
QRegion AeroSkin::skyDrawnLastPaint() const { return m_sky->skyDrawn; }
int AeroSkin::glassTintRenders() const {
    int n = 0;
    for (const auto* g : {m_mainCard.get(), m_songCard.get(), m_progressCard.get(), m_controlCard.get(), m_volumeCard.get(), m_tabPanel.get()})
        n += g->tintRenders();
    return n + m_coverBlock->tintRenders();
}
qint64 AeroSkin::keptStepBytes() const {
    qint64 n = m_sky->keptBytes() + m_coverBlock->keptBytes();
    for (const AeroButton* b : {m_gif, m_picture, m_heart, m_shuffle, m_previous, m_next, m_repeat, m_volume}) n += b->keptBytes();
    for (const auto* g : {m_mainCard.get(), m_songCard.get(), m_progressCard.get(), m_controlCard.get(), m_volumeCard.get(), m_tabPanel.get()})
        n += g->keptBytes();
    return n;
}
int AeroSkin::glassCornerCuts() const {
    int n = m_coverBlock->cornerCuts();
    for (const auto* g : {m_mainCard.get(), m_songCard.get(), m_progressCard.get(), m_controlCard.get(), m_volumeCard.get(), m_tabPanel.get()})
        n += g->cornerCuts();
    for (const AeroButton* b : {m_gif, m_picture, m_heart, m_shuffle, m_previous, m_next, m_repeat, m_volume}) n += b->cornerCuts();
    return n;
}
QList<QRect> AeroSkin::glassBoxes() const {
    QList<QRect> boxes;
    for (const auto* g : {m_mainCard.get(), m_songCard.get(), m_progressCard.get(), m_controlCard.get(), m_volumeCard.get(), m_tabPanel.get()})
        if (g->isVisible()) boxes << g->box();
    return boxes;
}
int AeroSkin::glassPaints() const {
    int n = 0;
    for (const auto* g : {m_mainCard.get(), m_songCard.get(), m_progressCard.get(), m_controlCard.get(), m_volumeCard.get(), m_tabPanel.get()})
        n += g->paints;
    return n + m_coverBlock->paints;
}
int AeroSkin::glassShapeClips() const {
    int n = 0;
    for (const auto* g : {m_mainCard.get(), m_songCard.get(), m_progressCard.get(), m_controlCard.get(), m_volumeCard.get(), m_tabPanel.get()})
        n += g->shapeClips;
    return n + m_coverBlock->shapeClips;
}
int AeroSkin::contentPaints() const { return m_content->paints; }

QAbstractButton* AeroSkin::control(const QString& name) const {
    static const QStringList names{QStringLiteral("gif"),     QStringLiteral("picture"), QStringLiteral("favorite"),
                                   QStringLiteral("shuffle"), QStringLiteral("previous"), QStringLiteral("play"),
                                   QStringLiteral("next"),    QStringLiteral("repeat"),  QStringLiteral("volume")};
    const QList<QAbstractButton*> buttons{m_gif, m_picture, m_heart, m_shuffle, m_previous, m_play, m_next, m_repeat, m_volume};
    const int i = int(names.indexOf(name));
    return i >= 0 ? buttons[i] : nullptr;
}

double AeroSkin::phase() const { return m_clock ? phaseAt(m_clock->elapsedMs()) : 0.0; }

void AeroSkin::showTab(int panel) {
    if (panel < 0 || panel > 2) return;
    _selectedTab = panel;
    for (int i = 0; i < 3; ++i) m_tabs[i]->setChecked(i == panel);
    m_panels->show(panel, data());
}

void AeroSkin::clockTicked() {
    // The sky moves slowly (one sway per 3.2 s): it is drawn in 32 steps
    // per cycle, 10 a second, so most ticks of the clock draw nothing.
    const double t = shownPhase(phase());
    // The sky repaints everywhere but under the panel's still content box.
    QRegion dirty(m_sky->rect());
    if (m_content->isVisible()) dirty -= QRegion(m_content->geometry());
    // Nor under an opaque picture (it would repaint, scaled, every step).
    const QRect picture = m_coverSlot.hidesBehind() && m_cover ? m_cover->geometry() : QRect();
    dirty -= QRegion(picture);
    m_sky->setPhase(t, dirty);
    m_coverBlock->setPhase(t, QRegion(picture));
    m_play->setPulse(0.5 + 0.5 * std::sin(kTau * t));
    // A key changing its look fades its base too, which the sky draws.
    for (AeroButton* b : {m_shuffle, m_previous, m_next, m_repeat, m_volume})
        if (b->isFading()) m_sky->updateUnder(b);
}

void AeroSkin::texts() {
    const SongPtr& song = data().song;
    m_title->setText(song ? song->title : QString());
    m_album->setText(song && song->album ? song->album->trimmed() : QString());
}

void AeroSkin::artists() {
    // Built again only for a new song or orientation (never per update).
    TextStyle s;
    s.weight = 500;
    if (flags().isLandscape) {
        s.color = kDim;
        s.size = 13;
    } else {
        s.color = kSecond;
        s.size = portrait(height(), flags().isShortScreen).artistSize;
        s.shadows = {TextShadow{rgba(0xDD000000), QPointF(0, 0), 4}};
    }
    rebuildArtists(m_artists, s, QStringLiteral("aeroArtists"));
    // With the other still texts, in the kept picture.
    if (m_artists) {
        m_artists->setParent(m_kept);
        m_artists->show();
    }
}

void AeroSkin::values() {
    const PlayerSkinData& d = data();
    const bool q = flags().isShortScreen && !flags().isLandscape;
    for (AeroButton* b : {m_shuffle, m_previous, m_next, m_repeat, m_volume}) b->compact = q;
    const int small = q ? 17 : 21, big = q ? 21 : 27;
    m_shuffle->setLook(QStringLiteral("shuffle"), d.isShuffle ? kCyan : kDim, small, d.isShuffle);
    m_previous->setLook(QStringLiteral("skip-previous"), kSecond, big, false);
    m_next->setLook(QStringLiteral("skip-next"), kSecond, big, false);
    m_repeat->setLook(skin_glyphs::repeat(d.repeatMode), skin_glyphs::repeatColor(d.repeatMode), small, d.repeatMode != RepeatMode::none);
    m_volume->setLook(skin_glyphs::volume(d.volume), kSecond, small, false);
    m_play->setLook(skin_glyphs::play(d.isPlaying), q ? 25 : 31, q);
    m_play->setAccessibleName(skin_glyphs::playName(d.isPlaying));
    m_heart->setLook(skin_glyphs::heart(d.isFavorite), d.isFavorite ? rgba(0xFFFF5E9A) : kSecond, 16, false, d.isFavorite);
    m_heart->setAccessibleName(skin_glyphs::heartName(d.isFavorite));
    m_slider->showValue(std::clamp(d.volume, 0.0, 1.0));
    showSeek(m_seek);
}

void AeroSkin::apply(const Changes& ch) {
    if (ch.song) texts();
    if (ch.song || ch.flags) artists();
    values();
    if (ch.song || ch.gif || ch.slider || ch.flags) relayout();
}

void AeroSkin::resizeEvent(QResizeEvent*) { relayout(); }

void AeroSkin::raiseContent() {
    // The sky (with the glass) at the bottom, the still content over it,
    // the mini keys on the cover over that.
    m_sky->lower();
    m_kept->raise();
    for (QWidget* w : std::initializer_list<QWidget*>{m_cover, m_gloss, m_pill, m_title, m_album, m_artists, m_seek, m_shuffle,
                                                      m_previous, m_play, m_next, m_repeat, m_volume, m_slider, m_content,
                                                      m_tabs[0], m_tabs[1], m_tabs[2], m_gif, m_picture, m_heart, m_menu})
        if (w) w->raise();
}

void AeroSkin::relayout() {
    m_sky->setGeometry(rect());
    m_kept->setGeometry(rect());
    if (flags().isLandscape) _buildLandscape();
    else _buildPortrait();
    raiseContent();
    m_panels->fit();
}

void AeroSkin::_buildAeroCover(int c, QPoint topLeft) {
    // `topLeft` is the halo box's corner (edge c + 24).
    const PlayerSkinData& d = data();
    m_coverSlot.update(d, c, m_kept, true);
    m_cover = m_coverSlot.widget();
    m_coverEdge = c;
    const int halo = c + 24, pad = AeroCoverBlock::kPad;
    m_coverBlock->edge = c;
    m_coverBlock->setGeometry(topLeft.x() - pad, topLeft.y() - pad, halo + 2 * pad, halo + 2 * pad);
    const QRect pic(topLeft.x() + 12, topLeft.y() + 12, c, c);
    if (m_cover) m_cover->setGeometry(pic);
    m_gloss->setGeometry(pic);
    m_gif->setGeometry(topLeft.x() + 8, topLeft.y() + 8, 34, 34);
    m_picture->setGeometry(topLeft.x() + 8 + 36, topLeft.y() + 8, 34, 34);
    m_heart->setGeometry(topLeft.x() + halo - 8 - 34, topLeft.y() + 8, 34, 34);
    if (!m_menu) {
        auto* glyph = new AeroButton(m_sky, AeroButton::MenuGlyph, QStringLiteral("Más opciones"), nullptr, nullptr);
        glyph->setLook(QStringLiteral("dots-horizontal"), kSecond, 16, false);
        glyph->setFixedSize(34, 34);
        m_menu = skinSongMenu(glyph, d, this);
        m_menu->setObjectName(QStringLiteral("aeroSongMenu"));
        m_menu->show();
    }
    m_menu->setGeometry(topLeft.x() + halo - 8 - 34, topLeft.y() + halo - 8 - 34, 34, 34);
}

int AeroSkin::_buildSongInfo(int left, int top, int width, bool q, double c) {
    const Portrait m = portrait(height(), q);
    (void)c;
    SkinTextLook tl;
    tl.style.size = m.titleSize;
    tl.style.weight = 800;
    tl.style.letterSpacing = 0.1;
    tl.style.lineHeight = 1.12;
    tl.style.shadows = {TextShadow{rgba(0xDD000000), QPointF(0, 1), 5}};
    tl.glow = rgba(0x8056B7FF);
    tl.glowBlur = 12;
    tl.maxLines = m.titleLines;
    tl.align = Qt::AlignHCenter | Qt::AlignTop;
    m_title->setLook(tl);
    m_title->setGeometry(left, top, width, m_title->heightForWidth(width));
    int y = top + m_title->height();
    TextStyle as;
    as.color = kSecond;
    as.size = m.artistSize;
    as.weight = 500;
    as.shadows = {TextShadow{rgba(0xDD000000), QPointF(0, 0), 4}};
    if (data().song && data().song->artist_es) {
        y += 4;
        const int h = px(as.size * 1.3 + 6);
        if (m_artists) {
            const int w = std::min(width, std::max(1, m_artists->sizeHint().width()));
            m_artists->setGeometry(left + (width - w) / 2, y, w, h);
        }
        y += h;
    }
    const bool album = m.album && !m_album->text().isEmpty();
    m_album->setVisible(album);
    if (album) {
        SkinTextLook al;
        al.style.color = kDim;
        al.style.size = 12;
        al.style.weight = 500;
        al.align = Qt::AlignHCenter | Qt::AlignTop;
        m_album->setLook(al);
        y += 3;
        m_album->setGeometry(left, y, width, m_album->heightForWidth(width));
        y += m_album->height();
    }
    return y - top;
}

int AeroSkin::_buildLandscapeInfo(int left, int top, int width, bool place) {
    int y = top;
    const QSize ps = m_pill->sizeHint();
    if (place) m_pill->setGeometry(left, y, std::min(width, ps.width()), ps.height());
    y += ps.height() + 10;
    SkinTextLook tl;
    tl.style.size = 23;
    tl.style.weight = 800;
    tl.style.letterSpacing = 0.2;
    tl.style.lineHeight = 1.12;
    tl.style.shadows = {TextShadow{rgba(0xDD000000), QPointF(0, 1), 6}};
    tl.glow = rgba(0x8056B7FF);
    tl.glowBlur = 12;
    tl.maxLines = 3;
    tl.align = Qt::AlignLeft | Qt::AlignTop;
    m_title->setLook(tl);
    const int th = m_title->heightForWidth(width);
    if (place) m_title->setGeometry(left, y, width, th);
    y += th + 7;
    const bool album = !m_album->text().isEmpty();
    if (place) m_album->setVisible(album);
    if (album) {
        SkinTextLook al;
        al.style.color = kSecond;
        al.style.size = 14;
        al.style.weight = 500;
        al.align = Qt::AlignLeft | Qt::AlignTop;
        m_album->setLook(al);
        const int ah = m_album->heightForWidth(width);
        if (place) m_album->setGeometry(left, y, width, ah);
        y += ah;
    }
    if (data().song && data().song->artist_es) {
        y += 4;
        const int h = px(13 * 1.3 + 6);
        if (place && m_artists) m_artists->setGeometry(left, y, std::min(width, std::max(1, m_artists->sizeHint().width())), h);
        y += h;
    }
    return y - top;
}

int AeroSkin::_buildAeroControls(int left, int top, int width, bool q) {
    const int small = q ? 17 : 21, big = q ? 21 : 27, extra = q ? 14 : 18;
    const int D = m_play->diameter();
    const QList<QWidget*> row{m_shuffle, m_previous, m_play, m_next, m_repeat, m_volume};
    const QList<int> sides{small + extra, big + extra, D, big + extra, small + extra, small + extra};
    const int g1 = q ? 3 : 5, g2 = q ? 4 : 6;
    const QList<int> gaps{g1, g2, g2, g1, g1, 0};
    // Each key's widget leaves room around it for its glow or halo.
    for (int i = 0; i < row.size(); ++i) {
        const int glow = row[i] == m_play ? 11 : 5;
        row[i]->setFixedSize(sides[i] + 2 * glow, sides[i] + 2 * glow);
    }
    int rowW = 0;
    for (int i = 0; i < row.size(); ++i) rowW += sides[i] + gaps[i];
    const int margin = q ? 6 : 10, innerX = q ? 6 : 10, innerY = q ? 5 : 7;
    const int cardW = std::max(0, std::min(width - 2 * margin, rowW + 2 * innerX));
    const int cardH = D + 2 * innerY;
    const int cardX = left + (width - cardW) / 2;
    m_controlCard->setBox(QRect(cardX, top, cardW, cardH));
    // A row wider than the card closes up as a whole to fit.
    const double scale = rowW > 0 ? std::min(1.0, double(std::max(0, cardW - 2 * innerX)) / rowW) : 1.0;
    const double x0 = cardX + innerX + std::max(0, (cardW - 2 * innerX - rowW) / 2);
    const int cy = top + cardH / 2;
    double at = 0;
    for (int i = 0; i < row.size(); ++i) {
        const double cx = x0 + scale * (at + sides[i] / 2.0);
        row[i]->move(px(cx - row[i]->width() / 2.0), cy - row[i]->height() / 2);
        at += sides[i] + gaps[i];
    }
    int y = top + cardH;
    const bool vol = data().showVolumeSlider;
    m_volumeCard->setVisible(vol);
    m_slider->setVisible(vol);
    if (vol) {
        y += q ? 4 : 7;
        const int vw = std::min(q ? 138 : 190, std::max(0, width - 2 * margin));
        const QRect vc(left + (width - vw) / 2, y, vw, 28);
        m_volumeCard->setBox(vc);
        m_slider->setGeometry(vc.adjusted(10, 4, -10, -4));
        y += 28;
    }
    return y - top;
}

void AeroSkin::_buildGlassTabPanel(QRect box) {
    m_tabPanel->setBox(box);
    const QRect bar(box.left() + 8, box.top() + 8, std::max(0, box.width() - 16), 42);
    const int tw = std::max(0, (bar.width() - 8) / 3);
    for (int i = 0; i < 3; ++i) m_tabs[i]->setGeometry(bar.left() + 4 + i * tw, bar.top() + 4, tw, 34);
    const QRect content(box.left() + 8, bar.bottom() + 1 + 7, std::max(0, box.width() - 16), std::max(0, box.bottom() - 8 - bar.bottom() - 7));
    m_content->setGeometry(content);
    m_panelArea->setGeometry(m_content->rect().adjusted(2, 2, -2, -2));
}

void AeroSkin::_buildPortrait() {
    const int W = width(), H = height();
    const bool q = flags().isShortScreen;
    const Portrait m = portrait(H, q);
    const int c = px(m.cover);
    m_mainCard->hide();
    m_songCard->show();
    m_progressCard->show();
    m_pill->hide();
    int y = q ? 4 : 8;
    _buildAeroCover(c, QPoint((W - c - 24) / 2, y));
    y += c + 24 + (q ? 6 : 10);
    const int side = q ? 14 : 22;
    const int padX = q ? 12 : 16, padY = q ? 8 : 11;
    const int cardW = std::max(0, W - 2 * side);
    const int infoH = _buildSongInfo(side + padX, y + padY, std::max(0, cardW - 2 * padX), q, c);
    m_songCard->setBox(QRect(side, y, cardW, infoH + 2 * padY));
    y += infoH + 2 * padY + (q ? 4 : 8);
    const int shellH = LoopableProgressBar::kHeight + 12;
    m_progressCard->setBox(QRect(side, y, cardW, shellH));
    m_seek->setGeometry(side + 12, y + 6, std::max(0, cardW - 24), LoopableProgressBar::kHeight);
    y += shellH + (q ? 2 : 6);
    y += _buildAeroControls(0, y, W, q);
    y += q ? 5 : 8;
    const int pm = q ? 8 : 12;
    _buildGlassTabPanel(QRect(pm, y, std::max(0, W - 2 * pm), std::max(0, H - y - (q ? 6 : 10))));
}

void AeroSkin::_buildLandscape() {
    const int W = width(), H = height();
    const Landscape l = landscape(W, H);
    const int P = px(l.panel);
    const int mainW = std::max(0, px(l.main));
    m_mainCard->show();
    m_songCard->hide();
    m_progressCard->show();
    m_pill->show();
    const QRect main(12, 12, mainW, std::max(0, H - 24));
    m_mainCard->setBox(main);
    // The cover gives way before the column leaves the card.
    const int controlsH = m_play->diameter() + 14 + (data().showVolumeSlider ? 7 + 28 : 0);
    const int shellH = LoopableProgressBar::kHeight + 12;
    const int room = main.height() - 32 - 16 - shellH - 8 - controlsH;
    const int c = px(skinClamp(l.cover, 60, room - 24));
    const int infoX = main.left() + 16 + c + 24 + 18;
    const int infoW = std::max(0, main.right() - 16 - infoX);
    const int infoH = _buildLandscapeInfo(infoX, 0, infoW, false);
    const int rowH = std::max(c + 24, infoH);
    const int colH = rowH + 16 + shellH + 8 + controlsH;
    int y = main.top() + std::max(16, (main.height() - colH) / 2);
    _buildAeroCover(c, QPoint(main.left() + 16, y + (rowH - c - 24) / 2));
    _buildLandscapeInfo(infoX, y + (rowH - infoH) / 2, infoW, true);
    y += rowH + 16;
    const int shellW = std::max(0, main.width() - 32);
    m_progressCard->setBox(QRect(main.left() + 16, y, shellW, shellH));
    m_seek->setGeometry(main.left() + 28, y + 6, std::max(0, shellW - 24), LoopableProgressBar::kHeight);
    y += shellH + 8;
    _buildAeroControls(main.left() + 16, y, shellW, false);
    _buildGlassTabPanel(QRect(std::max(0, W - 12 - P), 12, std::min(P, std::max(0, W - 24)), std::max(0, H - 24)));
}
