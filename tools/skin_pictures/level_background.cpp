// Draws the level-run look's background picture (a dark level: a gradient
// sky, a faint block grid, light rays, a floor of blocks and spikes) and
// writes it as a JPEG. Made here, so the picture is ours to ship.
//   g++ -std=c++20 -fPIC level_background.cpp $(pkg-config --cflags --libs Qt6Gui) -o level_background
//   QT_QPA_PLATFORM=offscreen ./level_background fondo.jpg
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <cmath>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const int W = 1080, H = 1920;
    QImage img(W, H, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, H);
    sky.setColorAt(0, QColor(0x1a, 0x10, 0x3a));
    sky.setColorAt(0.55, QColor(0x24, 0x14, 0x52));
    sky.setColorAt(1, QColor(0x0c, 0x08, 0x1c));
    p.fillRect(img.rect(), sky);
    // Light rays from the top right.
    for (int i = 0; i < 7; ++i) {
        QPainterPath ray;
        const double a = 2.2 + i * 0.16;
        ray.moveTo(W * 0.9, -40);
        ray.lineTo(W * 0.9 + std::cos(a) * 2600, std::sin(a) * 2600);
        ray.lineTo(W * 0.9 + std::cos(a + 0.06) * 2600, std::sin(a + 0.06) * 2600);
        ray.closeSubpath();
        p.fillPath(ray, QColor(255, 255, 255, 10));
    }
    // The faint block grid of the level.
    p.setPen(QPen(QColor(120, 90, 255, 28), 2));
    for (int x = 0; x <= W; x += 90) p.drawLine(x, 0, x, H);
    for (int y = 0; y <= H; y += 90) p.drawLine(0, y, W, y);
    // Floating blocks.
    QRandomGenerator rng(11);
    for (int i = 0; i < 26; ++i) {
        const int gx = int(rng.bounded(12)), gy = int(rng.bounded(18));
        const QRect b(gx * 90 + 6, gy * 90 + 6, 78, 78);
        p.setPen(QPen(QColor(150, 120, 255, 70), 3));
        p.setBrush(QColor(60, 40, 140, 60));
        p.drawRect(b);
        p.setPen(QPen(QColor(150, 120, 255, 40), 2));
        p.drawRect(b.adjusted(16, 16, -16, -16));
    }
    // The floor with spikes.
    const int floorY = H - 260;
    QLinearGradient floor(0, floorY, 0, H);
    floor.setColorAt(0, QColor(0x3a, 0x22, 0x8a));
    floor.setColorAt(1, QColor(0x12, 0x0a, 0x2c));
    p.fillRect(QRect(0, floorY, W, H - floorY), floor);
    p.setPen(QPen(QColor(255, 255, 255, 160), 4));
    p.drawLine(0, floorY, W, floorY);
    for (int x = 60; x < W; x += 210) {
        QPainterPath spike;
        spike.moveTo(x, floorY);
        spike.lineTo(x + 36, floorY - 72);
        spike.lineTo(x + 72, floorY);
        spike.closeSubpath();
        p.fillPath(spike, QColor(0x10, 0x08, 0x20));
        p.strokePath(spike, QPen(QColor(255, 255, 255, 150), 3));
    }
    p.end();
    return img.save(QString::fromLocal8Bit(argc > 1 ? argv[1] : "fondo.jpg"), "JPG", 82) ? 0 : 1;
}
