/*
 * Reduces a picture to a few representative colours and picks a dominant, a vibrant and a light
 * vibrant one. The image is scaled down, its pixels are counted into coarse colour bins, a median
 * cut groups the bins into boxes, and each box is averaged into a swatch for best() to score. No
 * state is kept between calls, so extractions can run on pool threads side by side.
 */
#include "theme/palette_extractor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {
// Colours are counted with 5 bits per channel.
constexpr int kBits = 5;
// 32 levels per channel, so 32768 possible bins.
constexpr int kLevels = 1 << kBits;

struct Bin {
    int r, g, b;  // 0..31
    int count;
};

struct Swatch {
    QColor color;
    int population;
    float saturation;
    float lightness;
};

// A box of the median cut: a range of bins, with its extent per channel.
struct Box {
    int begin, end;  // [begin, end) into the bins
    int minC[3], maxC[3];
    long population = 0;

    int channel(const Bin& b, int c) const { return c == 0 ? b.r : (c == 1 ? b.g : b.b); }
    // Must run whenever begin or end is set, as volume() and longestChannel() rely on the extents.
    // They start out of range so that the first bin replaces both.
    void fit(const std::vector<Bin>& bins) {
        for (int c = 0; c < 3; ++c) {
            minC[c] = kLevels;
            maxC[c] = -1;
        }
        population = 0;
        for (int i = begin; i < end; ++i) {
            for (int c = 0; c < 3; ++c) {
                const int v = channel(bins[i], c);
                minC[c] = std::min(minC[c], v);
                maxC[c] = std::max(maxC[c], v);
            }
            population += bins[i].count;
        }
    }
    long volume() const {
        // Extents include both ends, hence the + 1: a box with a single bin has volume 1.
        return long(maxC[0] - minC[0] + 1) * (maxC[1] - minC[1] + 1) * (maxC[2] - minC[2] + 1);
    }
    bool canSplit() const { return end - begin > 1; }
    int longestChannel() const {
        int best = 0;
        // On a tie the earlier channel wins, red before green before blue.
        for (int c = 1; c < 3; ++c)
            if (maxC[c] - minC[c] > maxC[best] - minC[best]) best = c;
        return best;
    }
};

QImage sampled(const QImage& image) {
    const qint64 area = qint64(image.width()) * image.height();
    const qint64 target = qint64(PaletteExtractor::kSampleSide) * PaletteExtractor::kSampleSide;
    QImage small = image;
    // Only shrinks. The scale is the root of the area ratio: four times the target area gives 0.5,
    // half of each side.
    if (area > target) {
        const double scale = std::sqrt(double(target) / double(area));
        const int w = std::max(1, int(std::lround(image.width() * scale)));
        const int h = std::max(1, int(std::lround(image.height() * scale)));
        small = image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    // countColors reads each row as QRgb values, which needs this 32-bit format without
    // premultiplied alpha.
    return small.convertToFormat(QImage::Format_ARGB32);
}

std::vector<Bin> countColors(const QImage& image) {
    std::vector<int> histogram(kLevels * kLevels * kLevels, 0);
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            if (qAlpha(p) < 128) continue;  // transparent parts are not part of the picture
            // Packs three 5-bit levels into 15 bits: (255, 128, 0) gives levels 31, 16, 0 and
            // index 31 * 1024 + 16 * 32 = 32256. The loop below unpacks it with the same shifts.
            const int index = ((qRed(p) >> 3) << (2 * kBits)) | ((qGreen(p) >> 3) << kBits) | (qBlue(p) >> 3);
            ++histogram[index];
        }
    }
    std::vector<Bin> bins;
    for (int i = 0; i < int(histogram.size()); ++i) {
        if (histogram[i] == 0) continue;
        bins.push_back({i >> (2 * kBits), (i >> kBits) & (kLevels - 1), i & (kLevels - 1), histogram[i]});
    }
    return bins;
}

// Reorders bins in place. Boxes are index ranges into it, and sorting only inside the range of the
// box being split keeps the other boxes valid.
std::vector<Swatch> medianCut(std::vector<Bin>& bins) {
    std::vector<Box> boxes;
    if (bins.empty()) return {};
    Box first{0, int(bins.size()), {}, {}};
    first.fit(bins);
    boxes.push_back(first);
    while (int(boxes.size()) < PaletteExtractor::kMaxSwatches) {
        // Split the largest box that can be split.
        int pick = -1;
        for (int i = 0; i < int(boxes.size()); ++i) {
            if (!boxes[i].canSplit()) continue;
            if (pick < 0 || boxes[i].volume() > boxes[pick].volume()) pick = i;
        }
        // Every box is down to one bin: the picture has fewer distinct bins than kMaxSwatches, and
        // each becomes its own swatch.
        if (pick < 0) break;
        Box box = boxes[pick];
        const int c = box.longestChannel();
        std::sort(bins.begin() + box.begin, bins.begin() + box.end,
                  [&box, c](const Bin& a, const Bin& b) { return box.channel(a, c) < box.channel(b, c); });
        // Cut at the population median, keeping at least one bin on each side.
        long half = box.population / 2, running = 0;
        int cut = box.begin;
        // Counts 5, 1, 1, 1 have half = 4 and cut after the first bin. Counts 1, 1, 1, 5 reach
        // only 3 before the loop limit stops the cut in front of the last bin.
        while (cut < box.end - 1) {
            running += bins[cut].count;
            ++cut;
            if (running >= half) break;
        }
        Box low{box.begin, cut, {}, {}}, high{cut, box.end, {}, {}};
        low.fit(bins);
        high.fit(bins);
        boxes[pick] = low;
        boxes.push_back(high);
    }
    std::vector<Swatch> swatches;
    for (const Box& box : boxes) {
        // Weighted by pixel count, so a rare shade hardly shifts the average of its box.
        double r = 0, g = 0, b = 0;
        for (int i = box.begin; i < box.end; ++i) {
            r += double(bins[i].r) * bins[i].count;
            g += double(bins[i].g) * bins[i].count;
            b += double(bins[i].b) * bins[i].count;
        }
        // Not zero: a box holds at least one bin, and a bin at least one pixel.
        const double n = double(box.population);
        // Back from 5 bits to 8, to the middle of the level.
        auto level = [n](double sum) { return std::clamp(int(std::lround(sum / n * 255.0 / (kLevels - 1))), 0, 255); };
        // Level 31 becomes 255 and level 16 becomes 132 (16 * 255 / 31 = 131.6).
        const QColor color(level(r), level(g), level(b));
        const QColor hsl = color.toHsl();
        swatches.push_back({color, int(box.population), float(std::max(0.0f, hsl.hslSaturationF())), hsl.lightnessF()});
    }
    return swatches;
}

struct Target {
    float minS, targetS, minL, targetL, maxL;
};

// Swatches outside the limits of t are left out, the rest are scored up to 1. With a target of
// saturation 1.0 and lightness 0.5, a swatch at 0.8 and 0.5 with half the largest population gets
// 0.192 + 0.52 + 0.12 = 0.832.
std::optional<QColor> best(const std::vector<Swatch>& swatches, const Target& t, int maxPopulation,
                           const std::optional<QColor>& taken) {
    const Swatch* pick = nullptr;
    double pickScore = -1;
    for (const Swatch& s : swatches) {
        if (s.saturation < t.minS || s.lightness < t.minL || s.lightness > t.maxL) continue;
        if (taken && *taken == s.color) continue;
        // Closeness to the target saturation and lightness counts most,
        // how much of the picture has the colour counts as well.
        const double score = 0.24 * (1.0 - std::abs(s.saturation - t.targetS)) +
                             0.52 * (1.0 - std::abs(s.lightness - t.targetL)) +
                             0.24 * (double(s.population) / double(maxPopulation));
        // Strictly greater, so the earlier swatch wins a tie.
        if (score > pickScore) {
            pickScore = score;
            pick = &s;
        }
    }
    if (!pick) return std::nullopt;
    return pick->color;
}
}  // namespace

namespace PaletteExtractor {
CoverPalette extract(const QImage& image) {
    CoverPalette palette;
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) return palette;
    std::vector<Bin> bins = countColors(sampled(image));
    const std::vector<Swatch> swatches = medianCut(bins);
    // Happens when no pixel is opaque enough to be counted; the palette stays empty.
    if (swatches.empty()) return palette;
    const auto dominant =
        std::max_element(swatches.begin(), swatches.end(),
                         [](const Swatch& a, const Swatch& b) { return a.population < b.population; });
    palette.dominant = dominant->color;
    // The dominant swatch has the largest population, which keeps the population share in the
    // score at 1 or less.
    palette.vibrant = best(swatches, {0.35f, 1.0f, 0.3f, 0.5f, 0.7f}, dominant->population, std::nullopt);
    // Comes after vibrant and excludes its colour: both accept lightness from 0.55 to 0.7, so one
    // swatch could win twice.
    palette.lightVibrant = best(swatches, {0.35f, 1.0f, 0.55f, 0.74f, 1.0f}, dominant->population, palette.vibrant);
    return palette;
}

CoverPalette extractFromFile(const QString& path) {
    QImage image;
    // A file that cannot be loaded gives a palette without a dominant colour, which
    // AppColorNotifier tests for.
    if (!image.load(path)) return {};
    return extract(image);
}
}  // namespace PaletteExtractor
