#pragma once
// Reads colours off a widget's grab: the pixel at a logical point, and the
// strongest contrast any pixel of a logical area has against a colour (so a
// test can tell that the text drawn on a fill is readable).
#include "theme/app_color_notifier.h"

#include <QColor>
#include <QImage>
#include <QRect>
#include <QWidget>

namespace grab_contrast {
inline QImage grabOf(QWidget* w) { return w->grab().toImage().convertToFormat(QImage::Format_ARGB32); }

inline QColor at(const QImage& shot, int x, int y) {
    const qreal dpr = shot.devicePixelRatio();
    return QColor(shot.pixel(int(x * dpr), int(y * dpr)));
}

inline double strongestContrast(const QImage& shot, const QRect& area, const QColor& against) {
    double best = 1.0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            best = std::max(best, AppColorNotifier::contrastRatio(at(shot, x, y), against));
    return best;
}

inline bool near(const QColor& a, const QColor& b, int tolerance = 16) {
    return std::abs(a.red() - b.red()) < tolerance && std::abs(a.green() - b.green()) < tolerance &&
           std::abs(a.blue() - b.blue()) < tolerance;
}

// The share of pixels (0 to 1) in which two grabs of one size differ by
// more than `tolerance` in some channel: 1 for grabs of different sizes.
inline double differingShare(const QImage& a, const QImage& b, int tolerance = 8) {
    if (a.size() != b.size() || a.isNull()) return 1.0;
    const QImage x = a.convertToFormat(QImage::Format_ARGB32), y = b.convertToFormat(QImage::Format_ARGB32);
    qint64 differ = 0;
    for (int r = 0; r < x.height(); ++r)
        for (int c = 0; c < x.width(); ++c) differ += near(QColor(x.pixel(c, r)), QColor(y.pixel(c, r)), tolerance) ? 0 : 1;
    return double(differ) / (double(x.width()) * x.height());
}
}  // namespace grab_contrast
