// Small helpers shared by the picture generators in this folder: a soft
// blur for glows and a deterministic grain. Header-only, so each generator
// still builds from one command line.
#pragma once
#include <QImage>
#include <QPainterPath>
#include <QRandomGenerator>
#include <algorithm>
#include <vector>

namespace picture_tools {

// A closed triangle (ears, spikes, pots).
inline QPainterPath triangle(QPointF a, QPointF b, QPointF c) {
    QPainterPath path(a);
    path.lineTo(b);
    path.lineTo(c);
    path.closeSubpath();
    return path;
}

// Three box blurs in a row approximate a Gaussian of about `radius`.
// Works on premultiplied ARGB, so soft edges over transparency stay clean.
inline QImage blurred(const QImage& source, int radius) {
    QImage img = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (radius < 1) return img;
    const int w = img.width(), h = img.height();
    std::vector<int> acc(4);
    std::vector<QRgb> line(std::max(w, h));
    auto pass = [&](bool horizontal) {
        const int n = horizontal ? w : h, lines = horizontal ? h : w;
        for (int l = 0; l < lines; ++l) {
            auto px = [&](int i) -> QRgb& {
                return horizontal ? reinterpret_cast<QRgb*>(img.scanLine(l))[i] : reinterpret_cast<QRgb*>(img.scanLine(i))[l];
            };
            for (int i = 0; i < n; ++i) line[i] = px(i);
            long a = 0, r = 0, g = 0, b = 0;
            auto add = [&](QRgb c, int s) { a += s * qAlpha(c); r += s * qRed(c); g += s * qGreen(c); b += s * qBlue(c); };
            for (int i = -radius; i <= radius; ++i) add(line[std::clamp(i, 0, n - 1)], 1);
            const int span = 2 * radius + 1;
            for (int i = 0; i < n; ++i) {
                px(i) = qRgba(int(r / span), int(g / span), int(b / span), int(a / span));
                add(line[std::clamp(i - radius, 0, n - 1)], -1);
                add(line[std::clamp(i + radius + 1, 0, n - 1)], 1);
            }
        }
    };
    for (int k = 0; k < 3; ++k) {
        pass(true);
        pass(false);
    }
    return img;
}

// A fixed-seed grain of +-amount on each channel (keeps gradients from
// banding; small, so the JPEG stays small).
inline void grain(QImage& img, int amount, quint32 seed) {
    QRandomGenerator rng(seed);
    for (int y = 0; y < img.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const int d = int(rng.bounded(2 * amount + 1)) - amount;
            const QRgb c = row[x];
            row[x] = qRgba(std::clamp(qRed(c) + d, 0, 255), std::clamp(qGreen(c) + d, 0, 255), std::clamp(qBlue(c) + d, 0, 255),
                           qAlpha(c));
        }
    }
}

}  // namespace picture_tools
