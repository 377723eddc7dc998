#include "widgets/kept_look.h"

#include <algorithm>

#include <QPainter>
#include <QWidget>

namespace kept_look {

void perRect(QPainter& p, const QRegion& region, const std::function<void(const QRect&)>& paint) {
    const bool clipped = p.hasClipping();
    const QRegion before = clipped ? p.clipRegion() : QRegion();
    for (const QRect& r : region) {
        p.setClipRect(r);
        paint(r);
    }
    if (clipped) p.setClipRegion(before);
    else p.setClipping(false);
}

void copyLook(QPainter& p, const QRegion& region, const QPixmap& look, QPoint origin) {
    const qreal dpr = look.devicePixelRatio();
    // Band by band, with no clip: Qt's raster painter hands a copy of about
    // a hundred rows or more to its thread pool in pieces, and on an
    // animation step the wake-ups cost more than the copy; a band's target
    // and source rectangles bound it as a clip would.
    for (const QRect& r : region) {
        for (int y = r.top(); y <= r.bottom(); y += kCopyRows) {
            const QRect band(r.left(), y, r.width(), std::min(kCopyRows, r.bottom() + 1 - y));
            const QPoint at = band.topLeft() - origin;
            p.drawPixmap(QRectF(band), look, QRectF(at.x() * dpr, at.y() * dpr, band.width() * dpr, band.height() * dpr));
        }
    }
}

bool paintFromLook(QWidget* w, const QRegion& region, QPixmap& look, bool stale, const std::function<void(QPainter&)>& paint) {
    const qreal dpr = w->devicePixelRatioF();
    const bool fresh = stale || look.size() != w->size() * dpr;
    if (fresh) {
        look = canvas(w->size(), dpr);
        QPainter c(&look);
        paint(c);
    }
    QPainter p(w);
    copyLook(p, region, look);
    return fresh;
}

QPixmap canvas(QSize size, qreal dpr) {
    QPixmap pm(size * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    return pm;
}

}  // namespace kept_look
