#pragma once
#include "widgets/kept_look.h"
#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QRegion>
#include <functional>

class QPainter;
class QWidget;

// Painting helpers of the glass skins (Windows 7, Aero, Cyberpunk): soft
// shadows and glows drawn as widening translucent outlines, frosted copies
// made at low resolution, and icons painted in place.
namespace skin_paint {
// A soft shadow or glow around a rounded box (cheap: a few outlines; callers
// draw it into a cached layer, not on every frame).
void softBox(QPainter& p, const QRectF& box, double radius, QColor color, double blur, QPointF offset = {});
// `image` blurred with a gaussian of about `sigma` pixels, worked out at a
// quarter of the size and scaled back (a backdrop needs no sharper result).
QImage frosted(const QImage& image, double sigma);
// `source` scaled to cover `size` (cropped, never distorted).
QImage coverScaled(const QImage& source, QSize size);
// A bundled icon in `color` centred in `box`.
void icon(QPainter& p, const QString& name, const QColor& color, const QRectF& box);
// `text` in `color` over a glow: four copies in `glow` moved `reach` pixels
// left, right, up and down (an invalid `glow` draws the text alone).
void glowText(QPainter& p, const QRectF& box, int flags, const QString& text, const QColor& color, const QColor& glow,
              double reach = 1);
// The four copies alone, in the painter's pen: one ring of a glow (a wider
// glow lays a fainter ring further out).
void glowRing(QPainter& p, const QRectF& box, int flags, const QString& text, double reach);
void glowRing(QPainter& p, QPointF baseline, const QString& text, double reach);
// The kept-look helpers (a still part drawn once and copied), shared with
// widgets outside the skins.
using kept_look::canvas;
using kept_look::copyLook;
using kept_look::paintFromLook;
using kept_look::perRect;
// A rounded-rectangle path.
QPainterPath rounded(const QRectF& box, double radius);
// A sheet rising from the bottom edge: `box` with its two top corners
// rounded by `radius` (quadratic curves) and a square bottom.
QPainterPath topRounded(const QRectF& box, double radius);
// Qt's raster painter hands a fill of about 96 spans (rows, or pieces of
// rows under a shaped clip) or more to its thread pool in pieces, and on an
// animation frame the wake-ups cost more than the fill. `inBands` calls
// `draw` once per band of `rows` rows of `area`, the painter clipped to it,
// so a large moving layer is drawn in small fills (same pixels).
void inBands(QPainter& p, const QRect& area, int rows, const std::function<void()>& draw);
// A cubic Bézier timing curve through (x1, y1) and (x2, y2), at `t` (0..1).
double bezier(double x1, double y1, double x2, double y2, double t);
// `t` mapped onto the part a..b: 0 before, 1 after.
double part(double t, double a, double b);
}  // namespace skin_paint

class SkinClock;

// A one-shot start-up sequence on the host's clock. It starts at the first
// tick after the view met the clock and runs `durationMs`. While the clock
// stands (effects off) the sequence shows its end; once the view was drawn
// that way, it stays ended (a clock enabled later does not replay it).
class SkinBootSequence {
public:
    explicit SkinBootSequence(qint64 durationMs) : m_duration(durationMs) {}
    // Called on each tick: remembers where the sequence started.
    void tick(const SkinClock* clock);
    // Called when the view paints: a standing clock ends the sequence.
    void painted(const SkinClock* clock);
    // 0..1; 1 once ended or while the clock stands.
    double value(const SkinClock* clock) const;
    // Elapsed ms since the start (0 while the clock stands).
    qint64 elapsed(const SkinClock* clock) const;
    bool done() const { return m_done; }
    void finish() { m_done = true; }

private:
    qint64 m_duration;
    qint64 m_start = 0;
    bool m_started = false;
    bool m_done = false;
};
