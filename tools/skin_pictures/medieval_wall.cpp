// Draws the castle-hall look's wall: rows of rough-cut stone blocks of
// uneven sizes in dark mortar, each block with a worn edge, a light from the
// upper left, speckles and the odd crack, and writes it as a JPEG. Our own
// picture, so it is ours to ship.
//   g++ -std=c++20 -fPIC medieval_wall.cpp $(pkg-config --cflags --libs Qt6Gui) -o medieval_wall
//   QT_QPA_PLATFORM=offscreen ./medieval_wall fondo.jpg
#include "picture_tools.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>

namespace {
const int W = 1440, H = 1440;

double jitter(QRandomGenerator& rng, double span) { return rng.bounded(2 * span) - span; }

// A block's outline: its box with each corner pulled in a little and the
// edges bowed, so no two stones look cut by a machine.
QPainterPath stone(QRectF r, QRandomGenerator& rng) {
    const QPointF c[4] = {r.topLeft() + QPointF(jitter(rng, 4) + 4, jitter(rng, 3) + 3),
                          r.topRight() + QPointF(jitter(rng, 4) - 4, jitter(rng, 3) + 3),
                          r.bottomRight() + QPointF(jitter(rng, 4) - 4, jitter(rng, 3) - 3),
                          r.bottomLeft() + QPointF(jitter(rng, 4) + 4, jitter(rng, 3) - 3)};
    QPainterPath path(c[0]);
    for (int i = 0; i < 4; ++i) {
        const QPointF a = c[i], b = c[(i + 1) % 4];
        const QPointF mid = (a + b) / 2 + QPointF(jitter(rng, 3), jitter(rng, 3));
        path.quadTo(mid, b);
    }
    path.closeSubpath();
    return path;
}
}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QImage img(W, H, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(0x0c, 0x0a, 0x08));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QRandomGenerator rng(7);
    // Mortar: dark, a little uneven.
    for (int i = 0; i < 400; ++i) {
        const QPointF at(rng.bounded(double(W)), rng.bounded(double(H)));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x16, 0x12, 0x0e, 90));
        p.drawEllipse(at, 3 + rng.bounded(8.0), 2 + rng.bounded(4.0));
    }
    double y = -20;
    int row = 0;
    while (y < H) {
        const double rh = 78 + rng.bounded(34.0);
        double x = (row % 2 ? -60.0 : -10.0) - rng.bounded(40.0);
        while (x < W) {
            const double bw = 130 + rng.bounded(110.0);
            const QRectF box(x + 3, y + 3, bw - 6, rh - 6);
            const QPainterPath path = stone(box, rng);
            // The stone's own tone: grey-brown, some warmer, some colder.
            const int base = 58 + int(rng.bounded(34));
            const int warm = int(rng.bounded(14));
            const QColor tone(base + warm, base + warm / 2 - 2, base - 6 - warm / 2);
            QLinearGradient face(box.topLeft(), box.bottomRight());
            face.setColorAt(0, tone.lighter(128));
            face.setColorAt(0.55, tone);
            face.setColorAt(1, tone.darker(150));
            p.fillPath(path, face);
            p.save();
            p.setClipPath(path);
            // Weathering: soft patches and speckles inside the stone.
            for (int k = 0; k < 6; ++k) {
                const QPointF c(box.left() + rng.bounded(box.width()), box.top() + rng.bounded(box.height()));
                const double r = 14 + rng.bounded(36.0);
                QRadialGradient patch(c, r);
                const bool dark = rng.bounded(2) == 0;
                patch.setColorAt(0, dark ? QColor(0, 0, 0, 46) : QColor(255, 240, 220, 26));
                patch.setColorAt(1, QColor(0, 0, 0, 0));
                p.fillRect(box, patch);
            }
            for (int k = 0; k < 70; ++k) {
                const QPointF c(box.left() + rng.bounded(box.width()), box.top() + rng.bounded(box.height()));
                p.setPen(Qt::NoPen);
                p.setBrush(rng.bounded(3) == 0 ? QColor(255, 245, 230, 30) : QColor(0, 0, 0, 50));
                p.drawEllipse(c, 1.2, 1.2);
            }
            // Now and then a crack running across.
            if (rng.bounded(5) == 0) {
                QPainterPath crack(QPointF(box.left() + rng.bounded(box.width()), box.top()));
                QPointF at = crack.currentPosition();
                for (int k = 0; k < 5; ++k) {
                    at += QPointF(jitter(rng, 14), box.height() / 5);
                    crack.lineTo(at);
                }
                p.setPen(QPen(QColor(10, 8, 6, 170), 1.6));
                p.setBrush(Qt::NoBrush);
                p.drawPath(crack);
            }
            p.restore();
            // Worn edges: light on the upper left, shadow on the lower right.
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(QColor(255, 236, 210, 38), 2));
            p.drawPath(path.translated(-1, -1));
            p.setPen(QPen(QColor(0, 0, 0, 120), 2.5));
            p.drawPath(path.translated(1.2, 1.2));
            x += bw;
        }
        y += rh;
        ++row;
    }
    // Warm light from torches out of the picture on both sides, dark centre top.
    p.setCompositionMode(QPainter::CompositionMode_SoftLight);
    for (double fx : {0.1, 0.9}) {
        QRadialGradient torch(QPointF(fx * W, 0.45 * H), 0.55 * W);
        torch.setColorAt(0, QColor(255, 160, 70, 150));
        torch.setColorAt(1, QColor(0, 0, 0, 0));
        p.fillRect(img.rect(), torch);
    }
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    QRadialGradient vignette(QPointF(W / 2.0, H / 2.0), 0.75 * W);
    vignette.setColorAt(0.55, QColor(0, 0, 0, 0));
    vignette.setColorAt(1, QColor(0, 0, 0, 120));
    p.fillRect(img.rect(), vignette);
    p.end();
    return img.convertToFormat(QImage::Format_RGB32).save(QString::fromLocal8Bit(argc > 1 ? argv[1] : "fondo.jpg"), "JPG", 78) ? 0 : 1;
}
