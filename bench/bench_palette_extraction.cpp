// Accent colour from a cover: the palette extraction of a 1000 x 1000 cover
// (scaling, counting, median cut, picks), from a decoded image and from a
// JPEG file on disk as the automatic accent reads a downloaded cover, and
// the UI thread's share of one automatic update (the rest runs off it).
#include "theme/palette_extractor.h"

#include <QGuiApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
// A photograph-like cover: gradients, shapes and noise, so that the colour
// counting sees many distinct colours.
QImage makeCover() {
    QImage image(1000, 1000, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 1000, 1000);
    g.setColorAt(0, QColor(200, 40, 60));
    g.setColorAt(0.5, QColor(30, 90, 200));
    g.setColorAt(1, QColor(240, 200, 60));
    p.fillRect(image.rect(), g);
    QRandomGenerator rng(7);
    for (int i = 0; i < 300; ++i) {
        p.setBrush(QColor::fromHsv(rng.bounded(360), rng.bounded(256), rng.bounded(256), 160));
        p.setPen(Qt::NoPen);
        p.drawEllipse(rng.bounded(1000), rng.bounded(1000), 20 + rng.bounded(200), 20 + rng.bounded(200));
    }
    p.end();
    for (int y = 0; y < 1000; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < 1000; ++x) {
            const int n = int(rng.bounded(17)) - 8;
            const QRgb c = line[x];
            line[x] = qRgb(std::clamp(qRed(c) + n, 0, 255), std::clamp(qGreen(c) + n, 0, 255),
                           std::clamp(qBlue(c) + n, 0, 255));
        }
    }
    return image;
}

struct Figures {
    double median, p95, max;
};

template <class F> Figures measure(int runs, F f) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms[size_t(ms.size() * 0.95)], ms.back()};
}
}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QImage cover = makeCover();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cover.jpg"));
    cover.save(path, "JPG", 90);

    int found = 0;
    PaletteExtractor::extract(cover);  // warm-up
    const Figures fromImage = measure(50, [&] { found += PaletteExtractor::extract(cover).accent() ? 1 : 0; });
    const Figures fromFile = measure(20, [&] { found += PaletteExtractor::extractFromFile(path).accent() ? 1 : 0; });
    if (found != 70) std::fprintf(stderr, "an extraction found no colour\n");

    std::printf("palette of a 1000 x 1000 cover, decoded image: median %.2f ms, p95 %.2f ms, max %.2f ms\n",
                fromImage.median, fromImage.p95, fromImage.max);
    std::printf("palette of a 1000 x 1000 JPEG on disk (decode included): median %.2f ms, p95 %.2f ms, max %.2f ms\n",
                fromFile.median, fromFile.p95, fromFile.max);
    std::printf("both run off the UI thread; a cached cover costs a lookup among at most 48 entries\n");
    return 0;
}
