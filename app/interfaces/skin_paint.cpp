/*
 * Stateless drawing helpers, followed by the clock arithmetic of the start-up sequence. The
 * painting helpers work straight on the caller's QPainter, while frosted and coverScaled return
 * new pictures. In SkinBootSequence, tick fixes the start, painted ends the sequence if the clock
 * stands, and value turns the time since the start into progress.
 */
#include "interfaces/skin_paint.h"
#include "theme/app_icons.h"
#include "widgets/glass_backdrop.h"

#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace skin_paint {

// Six boxes are laid over each other, widest first, so the opacity builds up towards the middle
// without a real blur. With blur 12 they grow by 12, 10, 8, 6, 4 and 2 px. The factor 1.4 makes up
// for translucent layers covering less than their sum: at alpha 0.6 each box gets 0.14, and six of
// them give 1 - 0.86^6, about 0.6.
void softBox(QPainter& p, const QRectF& box, double radius, QColor color, double blur, QPointF offset) {
    const int steps = 6;
    p.save();
    p.setPen(Qt::NoPen);
    for (int i = steps; i >= 1; --i) {
        const double grow = blur * i / steps;
        QColor c = color;
        c.setAlphaF(float(std::min(1.0, color.alphaF() / steps * 1.4)));
        p.setBrush(c);
        p.drawRoundedRect(box.translated(offset).adjusted(-grow, -grow, grow, grow), radius + grow, radius + grow);
    }
    p.restore();
}

QImage frosted(const QImage& image, double sigma) {
    if (image.isNull()) return image;
    const QSize full = image.size();
    const QSize small(std::max(1, full.width() / 4), std::max(1, full.height() / 4));
    QImage low = image.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                     .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The blur shrinks with the picture: a sigma of 20 becomes 5 here. The floor of 1 makes any
    // sigma below 4 act like 4.
    low = GlassBackdrop::blurred(low, std::max(1.0, sigma / 4));
    return low.scaled(full, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage coverScaled(const QImage& source, QSize size) {
    if (source.isNull() || size.isEmpty()) return {};
    // The scaled picture covers `size`, so the centred copy cuts only the overhang: 300x200 into
    // 100x100 becomes 150x100 and loses 25 px at each side.
    const QImage s = source.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    return s.copy((s.width() - size.width()) / 2, (s.height() - size.height()) / 2, size.width(), size.height());
}

void icon(QPainter& p, const QString& name, const QColor& color, const QRectF& box) {
    const int edge = std::max(1, int(std::lround(std::min(box.width(), box.height()))));
    const QPixmap px = AppIcons::pixmap(name, color, edge, p.device() ? p.device()->devicePixelRatioF() : 1.0);
    if (px.isNull()) return;
    p.drawPixmap(QRectF(box.center().x() - edge / 2.0, box.center().y() - edge / 2.0, edge, edge), px, QRectF());
}

void glowText(QPainter& p, const QRectF& box, int flags, const QString& text, const QColor& color, const QColor& glow,
              double reach) {
    if (glow.isValid()) {
        p.setPen(glow);
        glowRing(p, box, flags, text, reach);
    }
    p.setPen(color);
    p.drawText(box, flags, text);
}

void glowRing(QPainter& p, const QRectF& box, int flags, const QString& text, double reach) {
    for (const QPointF d : {QPointF(reach, 0), QPointF(-reach, 0), QPointF(0, reach), QPointF(0, -reach)})
        p.drawText(box.translated(d), flags, text);
}

void glowRing(QPainter& p, QPointF baseline, const QString& text, double reach) {
    for (const QPointF d : {QPointF(reach, 0), QPointF(-reach, 0), QPointF(0, reach), QPointF(0, -reach)})
        p.drawText(baseline + d, text);
}

QPainterPath rounded(const QRectF& box, double radius) {
    QPainterPath path;
    path.addRoundedRect(box, radius, radius);
    return path;
}

QPainterPath topRounded(const QRectF& b, double r) {
    QPainterPath path;
    path.moveTo(b.left(), b.bottom());
    path.lineTo(b.left(), b.top() + r);
    path.quadTo(b.left(), b.top(), b.left() + r, b.top());
    path.lineTo(b.right() - r, b.top());
    path.quadTo(b.right(), b.top(), b.right(), b.top() + r);
    path.lineTo(b.right(), b.bottom());
    path.closeSubpath();
    return path;
}

void inBands(QPainter& p, const QRect& area, int rows, const std::function<void()>& draw) {
    rows = std::max(1, rows);
    for (int y = area.top(); y <= area.bottom(); y += rows) {
        p.save();
        // Clips intersect, so without the save and restore the second band would be cut by the
        // first and come out empty. 100 rows in bands of 40 give 40, 40 and 20.
        p.setClipRect(QRect(area.left(), y, area.width(), std::min(rows, area.bottom() + 1 - y)), Qt::IntersectClip);
        draw();
        p.restore();
    }
}

double bezier(double x1, double y1, double x2, double y2, double t) {
    if (t <= 0) return 0;
    if (t >= 1) return 1;
    // Solve x(u) = t by bisection, then answer y(u).
    auto at = [](double a, double b, double u) {
        const double v = 1 - u;
        return 3 * v * v * u * a + 3 * v * u * u * b + u * u * u;
    };
    // Halving the range works only while x(u) rises steadily, which holds for x1 and x2 within
    // 0..1.
    double lo = 0, hi = 1, u = t;
    for (int i = 0; i < 40; ++i) {
        u = (lo + hi) / 2;
        if (at(x1, x2, u) < t) lo = u;
        else hi = u;
    }
    return at(y1, y2, u);
}

double part(double t, double a, double b) {
    if (t <= a) return 0;
    if (t >= b) return 1;
    return (t - a) / (b - a);
}
}  // namespace skin_paint

#include "interfaces/skin_kit.h"

void SkinBootSequence::tick(const SkinClock* clock) {
    if (!clock || m_started) return;
    m_started = true;
    m_start = clock->elapsedMs();
}

void SkinBootSequence::painted(const SkinClock* clock) {
    if (!clock || !clock->isEnabled()) m_done = true;
}

double SkinBootSequence::value(const SkinClock* clock) const {
    if (m_done || !clock || !clock->isEnabled()) return 1.0;
    // Until the first tick elapsed is 0, so a running clock shows the beginning. With a duration
    // of 2000 and a start at 500, a clock at 1500 gives 0.5.
    return std::clamp(double(elapsed(clock)) / double(m_duration), 0.0, 1.0);
}

qint64 SkinBootSequence::elapsed(const SkinClock* clock) const {
    return clock && m_started ? std::max<qint64>(0, clock->elapsedMs() - m_start) : 0;
}
