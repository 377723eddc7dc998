// Draws the cat-café look's six floating stickers as looping animated GIFs:
// a cat that blinks, a cat that waves, a paw print with a beating heart, a
// heart with sparkles, a cat that tilts its head and a sleeping cat with
// rising z's. Each is 12 frames of 96 x 96 at 150 ms: a sticker's pace,
// and few enough frames a second that the faint stickers cost little to
// repaint. Our own pictures, so they are ours to ship.
//   g++ -std=c++20 -fPIC cat_stickers.cpp $(pkg-config --cflags --libs Qt6Gui) -o cat_stickers
//   QT_QPA_PLATFORM=offscreen ./cat_stickers imagenes/    (writes gato_1.gif .. gato_6.gif)
#include "gif_writer.h"
#include "picture_tools.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <functional>

namespace {
const int kSide = 96, kFrames = 12, kDelayMs = 150;
const QColor kWhite(0xFF, 0xFF, 0xFF), kLine(0x7A, 0x4A, 0x6E), kPink(0xFF, 0x6F, 0xB5), kBlush(0xFF, 0xB7, 0xD8),
    kLilac(0xB9, 0x9C, 0xFF), kYellow(0xFF, 0xD8, 0x6B);

QPainterPath heartPath(QPointF c, double s) {
    QPainterPath h(QPointF(c.x(), c.y() + 0.5 * s));
    h.cubicTo(c.x() - s, c.y() - 0.2 * s, c.x() - 0.5 * s, c.y() - 0.9 * s, c.x(), c.y() - 0.4 * s);
    h.cubicTo(c.x() + 0.5 * s, c.y() - 0.9 * s, c.x() + s, c.y() - 0.2 * s, c.x(), c.y() + 0.5 * s);
    return h;
}

// A round cat head at `c` (radius r): ears, face, eyes open by `open`
// (0 shut, 1 open), blush and a small mouth.
void catHead(QPainter& p, QPointF c, double r, double open) {
    p.setPen(QPen(kLine, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(kWhite);
    for (int side : {-1, 1})
        p.drawPath(picture_tools::triangle(c + QPointF(side * 0.35 * r, -0.8 * r), c + QPointF(side * 0.85 * r, -1.25 * r),
                                           c + QPointF(side * 0.95 * r, -0.35 * r)));
    p.drawEllipse(c, r, 0.86 * r);
    p.setPen(Qt::NoPen);
    p.setBrush(kBlush);
    for (int side : {-1, 1}) {
        p.drawPath(picture_tools::triangle(c + QPointF(side * 0.48 * r, -0.82 * r), c + QPointF(side * 0.8 * r, -1.08 * r),
                                           c + QPointF(side * 0.84 * r, -0.55 * r)));
        p.drawEllipse(c + QPointF(side * 0.58 * r, 0.25 * r), 0.16 * r, 0.1 * r);
    }
    p.setBrush(kLine);
    p.setPen(QPen(kLine, 2.4, Qt::SolidLine, Qt::RoundCap));
    for (int side : {-1, 1}) {
        const QPointF e = c + QPointF(side * 0.36 * r, -0.05 * r);
        if (open > 0.2) p.drawEllipse(e, 0.11 * r, 0.14 * r * open);
        else p.drawLine(e - QPointF(0.12 * r, 0), e + QPointF(0.12 * r, 0));
    }
    p.setBrush(Qt::NoBrush);
    QPainterPath mouth(c + QPointF(-0.14 * r, 0.2 * r));
    mouth.quadTo(c + QPointF(-0.07 * r, 0.3 * r), c + QPointF(0, 0.2 * r));
    mouth.quadTo(c + QPointF(0.07 * r, 0.3 * r), c + QPointF(0.14 * r, 0.2 * r));
    p.drawPath(mouth);
}

void paw(QPainter& p, QPointF c, double k, QColor fill) {
    p.setPen(QPen(kLine, 2.2));
    p.setBrush(fill);
    p.drawEllipse(QPointF(c.x(), c.y() + 6 * k), 7.2 * k, 6.4 * k);
    for (QPointF t : {QPointF(-7.5, -1.5), QPointF(-2.2, -6.5), QPointF(3.5, -6.2), QPointF(8.2, -0.5)})
        p.drawEllipse(c + t * k, 3.4 * k, 3.8 * k);
}

void sparkle(QPainter& p, QPointF c, double s, QColor colour) {
    QPainterPath star(QPointF(c.x(), c.y() - s));
    star.quadTo(c, QPointF(c.x() + s, c.y()));
    star.quadTo(c, QPointF(c.x(), c.y() + s));
    star.quadTo(c, QPointF(c.x() - s, c.y()));
    star.quadTo(c, QPointF(c.x(), c.y() - s));
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPath(star);
}

// Frame t of a loop runs from 0 to 1; `wave` goes 0 -> 1 -> 0 over it.
double wave(double t) { return 0.5 - 0.5 * std::cos(2 * M_PI * t); }

using Draw = std::function<void(QPainter&, double)>;

const Draw kStickers[6] = {
    // 1: a cat that blinks once a loop.
    [](QPainter& p, double t) {
        const double open = t > 0.7 && t < 0.9 ? std::abs(t - 0.8) * 10 : 1.0;
        catHead(p, QPointF(48, 54), 32, open);
    },
    // 2: a cat waving a paw.
    [](QPainter& p, double t) {
        catHead(p, QPointF(38, 58), 27, 1);
        p.save();
        p.translate(80, 78);
        p.rotate(-30 + 40 * wave(t));
        paw(p, QPointF(0, -22), 1.3, kWhite);
        p.restore();
    },
    // 3: a paw print and a heart that beats above it.
    [](QPainter& p, double t) {
        paw(p, QPointF(42, 56), 2.6, kBlush);
        const double s = 16 + 6 * wave(t);
        p.setPen(QPen(kLine, 2));
        p.setBrush(kPink);
        p.drawPath(heartPath(QPointF(74, 26), s));
    },
    // 4: a heart with sparkles that twinkle in turn.
    [](QPainter& p, double t) {
        p.setPen(QPen(kLine, 2.4));
        p.setBrush(kPink);
        p.drawPath(heartPath(QPointF(48, 52), 34 + 4 * wave(t)));
        const QPointF at[3] = {QPointF(18, 20), QPointF(80, 24), QPointF(78, 78)};
        for (int i = 0; i < 3; ++i) sparkle(p, at[i], 4 + 6 * wave(std::fmod(t + i / 3.0, 1.0)), i == 1 ? kLilac : kYellow);
    },
    // 5: a cat that tilts its head from side to side.
    [](QPainter& p, double t) {
        p.save();
        p.translate(48, 58);
        p.rotate(14 * std::sin(2 * M_PI * t));
        catHead(p, QPointF(0, 0), 30, 1);
        p.restore();
    },
    // 6: a sleeping cat with z's rising.
    [](QPainter& p, double t) {
        catHead(p, QPointF(42, 60), 28, 0);
        QFont f;
        f.setPixelSize(16);
        f.setBold(true);
        p.setFont(f);
        for (int i = 0; i < 2; ++i) {
            const double u = std::fmod(t + i * 0.5, 1.0);
            QColor c = kLilac;
            c.setAlphaF(u < 0.8 ? 1.0 : (1.0 - u) * 5);
            p.setPen(c);
            p.drawText(QPointF(66 + 10 * u, 36 - 24 * u), QStringLiteral("z"));
        }
    },
};
}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QDir out(QString::fromLocal8Bit(argc > 1 ? argv[1] : "."));
    for (int n = 0; n < 6; ++n) {
        QList<QImage> frames;
        for (int i = 0; i < kFrames; ++i) {
            QImage img(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
            img.fill(Qt::transparent);
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing);
            kStickers[n](p, double(i) / kFrames);
            p.end();
            frames << img;
        }
        const QString path = out.filePath(QStringLiteral("gato_%1.gif").arg(n + 1));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(gif_writer::encode(frames, kDelayMs)) < 0) return 1;
        f.close();
        // Read it back the way the app will: every frame must be there.
        QImageReader check(path);
        int read = 0;
        while (check.canRead() && !check.read().isNull()) ++read;
        if (read != kFrames) {
            qWarning("%s: %d frames read back", qPrintable(path), read);
            return 1;
        }
    }
    return 0;
}
