// Draws the glass-desktop look's wallpaper: a deep blue field with soft
// ribbons of light sweeping across it, a bright glow on the upper left and
// a few out-of-focus lights, and writes it as a JPEG. Our own picture, so
// it is ours to ship.
//   g++ -std=c++20 -fPIC w7_wallpaper.cpp $(pkg-config --cflags --libs Qt6Gui) -o w7_wallpaper
//   QT_QPA_PLATFORM=offscreen ./w7_wallpaper wallpaper.jpg
#include "picture_tools.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>

namespace {
const int W = 1920, H = 1200;

// One ribbon: a band between two wavy edges, filled with a gradient that
// fades in along its length, drawn on its own layer and blurred.
QImage ribbon(double y0, double amp, double phase, double thick, QColor core, int blur) {
    QImage layer(W, H, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    QPainter p(&layer);
    p.setRenderHint(QPainter::Antialiasing);
    auto edge = [&](double x, double off) {
        const double t = x / W;
        return y0 + amp * std::sin(2.2 * t * M_PI + phase) + 0.35 * amp * std::sin(5.1 * t * M_PI + 2 * phase) +
               off * (0.55 + 0.45 * std::sin(3.0 * t * M_PI + phase));
    };
    // The upper edge left to right (the sheen follows it), then the lower back.
    QPainterPath sheen;
    sheen.moveTo(-40, edge(-40, 0));
    for (int x = -40; x <= W + 40; x += 16) sheen.lineTo(x, edge(x, 0));
    QPainterPath band = sheen;
    for (int x = W + 40; x >= -40; x -= 16) band.lineTo(x, edge(x, thick));
    band.closeSubpath();
    QLinearGradient g(0, 0, W, 0);
    QColor clear = core;
    clear.setAlpha(0);
    g.setColorAt(0, clear);
    g.setColorAt(0.3, core);
    g.setColorAt(0.7, core);
    g.setColorAt(1, clear);
    p.fillPath(band, g);
    // A thin bright line along the upper edge: the ribbon's sheen.
    QColor light(230, 248, 255, core.alpha());
    QLinearGradient sg(0, 0, W, 0);
    QColor lc = light;
    lc.setAlpha(0);
    sg.setColorAt(0, lc);
    sg.setColorAt(0.45, light);
    sg.setColorAt(1, lc);
    p.strokePath(sheen, QPen(QBrush(sg), 5));
    p.end();
    return picture_tools::blurred(layer, blur);
}
}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QImage img(W, H, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The field: light blue up left, deep navy at the far corner.
    QRadialGradient field(QPointF(W * 0.32, H * 0.3), W * 0.95);
    field.setColorAt(0, QColor(0x4f, 0xb4, 0xf0));
    field.setColorAt(0.3, QColor(0x1c, 0x6d, 0xbc));
    field.setColorAt(0.65, QColor(0x0a, 0x3c, 0x7c));
    field.setColorAt(1, QColor(0x03, 0x14, 0x33));
    p.fillRect(img.rect(), field);
    // Ribbons of light, back to front: wide and faint, then narrower and brighter.
    p.setCompositionMode(QPainter::CompositionMode_Screen);
    p.drawImage(0, 0, ribbon(H * 0.50, 150, 0.4, 260, QColor(40, 140, 220, 90), 40));
    p.drawImage(0, 0, ribbon(H * 0.58, 120, 1.3, 150, QColor(80, 200, 255, 110), 22));
    p.drawImage(0, 0, ribbon(H * 0.63, 90, 2.1, 70, QColor(150, 230, 255, 120), 12));
    p.drawImage(0, 0, ribbon(H * 0.40, 110, 3.0, 60, QColor(110, 255, 220, 60), 14));
    p.drawImage(0, 0, ribbon(H * 0.72, 70, 4.2, 40, QColor(200, 240, 255, 110), 6));
    // The glow where the light comes from.
    QRadialGradient sun(QPointF(W * 0.3, H * 0.36), H * 0.45);
    sun.setColorAt(0, QColor(210, 245, 255, 120));
    sun.setColorAt(0.4, QColor(120, 200, 255, 40));
    sun.setColorAt(1, QColor(0, 0, 0, 0));
    p.fillRect(img.rect(), sun);
    // Out-of-focus lights, fixed by the seed.
    QRandomGenerator rng(7);
    for (int i = 0; i < 34; ++i) {
        const double x = rng.bounded(double(W)), y = H * 0.2 + rng.bounded(H * 0.7);
        const double r = 6 + rng.bounded(30.0);
        QRadialGradient b(QPointF(x, y), r);
        const int a = 20 + int(rng.bounded(50));
        b.setColorAt(0, QColor(200, 240, 255, a));
        b.setColorAt(0.7, QColor(150, 220, 255, a / 2));
        b.setColorAt(1, QColor(0, 0, 0, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(b);
        p.drawEllipse(QPointF(x, y), r, r);
    }
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // Darker along the bottom, where the taskbar stands.
    QLinearGradient foot(0, H * 0.7, 0, H);
    foot.setColorAt(0, QColor(0, 0, 0, 0));
    foot.setColorAt(1, QColor(0, 8, 24, 110));
    p.fillRect(img.rect(), foot);
    p.end();
    picture_tools::grain(img, 2, 43);
    return img.convertToFormat(QImage::Format_RGB32).save(QString::fromLocal8Bit(argc > 1 ? argv[1] : "wallpaper.jpg"), "JPG", 84)
               ? 0
               : 1;
}
