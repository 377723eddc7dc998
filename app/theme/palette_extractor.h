#pragma once
#include <QColor>
#include <QImage>
#include <optional>

// Finds the characteristic colours of a picture (a song cover): the image is
// scaled down, its colours are reduced to a few representative swatches by
// median cut, and three are picked from them. Pure computation on a copy of
// the image, safe to run on any thread.
struct CoverPalette {
    std::optional<QColor> vibrant;       // saturated, of medium lightness
    std::optional<QColor> lightVibrant;  // saturated and light
    std::optional<QColor> dominant;      // the most common swatch

    // The accent candidate: vibrant, else light vibrant, else dominant.
    std::optional<QColor> accent() const {
        if (vibrant) return vibrant;
        if (lightVibrant) return lightVibrant;
        return dominant;
    }
};

namespace PaletteExtractor {
// Side of the square whose area the image is scaled down to before counting.
inline constexpr int kSampleSide = 112;
// Number of swatches the colours are reduced to.
inline constexpr int kMaxSwatches = 16;

CoverPalette extract(const QImage& image);
// Reads and decodes the file first; an empty palette when it cannot be read.
CoverPalette extractFromFile(const QString& path);
}  // namespace PaletteExtractor
