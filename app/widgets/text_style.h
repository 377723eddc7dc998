#pragma once
#include <QColor>
#include <QFont>
#include <QList>
#include <QPointF>

// One shadow under painted text: a blurred copy in `color`, moved by `offset`.
struct TextShadow {
    QColor color;
    QPointF offset;
    double blur = 0;
    bool operator==(const TextShadow&) const = default;
};

// How a painted line of text looks: size in logical pixels, a CSS-like
// weight, the line height as a factor of the size, the colour and shadows.
struct TextStyle {
    double size = 14;
    int weight = 400;
    double lineHeight = 1.0;
    QColor color = Qt::white;
    QList<TextShadow> shadows;
    double letterSpacing = 0;
    // A generic family ("monospace") instead of the bundled font; empty: bundled.
    QString family;
    bool italic = false;
    bool underline = false;

    // The bundled font at this size and weight (letter spacing applied).
    QFont font() const;
    TextStyle withColor(const QColor& c) const { TextStyle s = *this; s.color = c; return s; }
    TextStyle withWeight(int w) const { TextStyle s = *this; s.weight = w; return s; }
    TextStyle withShadows(QList<TextShadow> sh) const { TextStyle s = *this; s.shadows = std::move(sh); return s; }
    bool operator==(const TextStyle&) const = default;
};

// `c` with its alpha replaced by `alpha` (0..1).
inline QColor withAlpha(QColor c, double alpha) {
    c.setAlphaF(float(alpha));
    return c;
}
