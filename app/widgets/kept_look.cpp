#include "widgets/kept_look.h"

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

void copyLook(QPainter& p, const QRegion& region, const QPixmap& look) {
    const qreal dpr = look.devicePixelRatio();
    const auto copy = [&](const QRect& r) {
        p.drawPixmap(QRectF(r), look, QRectF(r.x() * dpr, r.y() * dpr, r.width() * dpr, r.height() * dpr));
    };
    // A low rectangle goes span by span on the calling thread: only the
    // tall ones need a clip of their own (which costs a region's
    // intersection each).
    QRegion tall;
    for (const QRect& r : region) {
        if (r.height() < 64) copy(r);
        else tall += r;
    }
    if (!tall.isEmpty()) perRect(p, tall, copy);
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
