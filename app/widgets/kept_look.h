#pragma once
#include <QPixmap>
#include <QRegion>
#include <functional>

class QPainter;
class QWidget;

// A still part over a moving backdrop repaints many times a second: drawn
// once into a picture of its box and copied into each repaint, it costs a
// copy instead of its drawing.
namespace kept_look {
// A transparent picture of `size` (in device-independent pixels) at `dpr`,
// for a layer drawn once and copied.
QPixmap canvas(QSize size, qreal dpr);
// Runs `paint` once for each rectangle of `region`, clipped to it. The
// repaint of a few small moving parts hands a widget a clip of many
// rectangles; under such a clip the raster engine fills span by span and
// gives any fill of more than about a hundred rows to helper threads (a
// wake-up of each for a few pixels), while under one rectangle it copies.
void perRect(QPainter& p, const QRegion& region, const std::function<void(const QRect&)>& paint);
// `look` copied into `region` only, in bands of at most `kCopyRows` rows;
// the picture's top left lies at `origin` (a picture of the widget's
// whole box: the widget's own top left).
constexpr int kCopyRows = 48;
void copyLook(QPainter& p, const QRegion& region, const QPixmap& look, QPoint origin = {});
// Paints `w` from `look`, drawn afresh by `paint` (onto a clear picture of
// the widget's size) when the size changed or `stale` holds, then copied
// into `region`: a still part over a moving backdrop repaints as a copy.
// Answers whether it drew afresh.
bool paintFromLook(QWidget* w, const QRegion& region, QPixmap& look, bool stale, const std::function<void(QPainter&)>& paint);
}  // namespace kept_look
