#pragma once
#include <QColor>
#include <QString>

// The accent colour of the whole UI and the text colour that contrasts with
// it. Screens read `primary` and `textColor` when they build; they change
// only through these operations. Stored as 32-bit ARGB integers.
class AppColors {
public:
    static constexpr const char* kPrimaryColorKey = "primaryColor";
    static constexpr const char* kTextColorKey = "textColor";

    static QColor defaultPrimary() { return QColor::fromRgba(0xFF2196F3); }  // Material blue 500
    static QColor defaultText() { return QColor::fromRgba(0xFFFFFFFF); }

    static QColor primary;
    static QColor textColor;

    // Replaces each colour that is stored; the text colour is taken as
    // stored. False when the store could not be read.
    static bool loadColors();
    // Sets the accent and its contrasting text colour, without storing.
    static void applyPrimary(const QColor& color);
    // applyPrimary, then stores both colours; false when a store failed.
    static bool setPrimary(const QColor& color);
    // Black on light accents, white on dark ones (perceived luminance).
    static QColor _getContrastingTextColor(const QColor& color);

    static qint64 toArgb(const QColor& color) { return qint64(quint32(color.rgba())); }
    static QColor fromArgb(qint64 value) { return QColor::fromRgba(QRgb(quint32(value))); }

    // Tests: back to the initial colours.
    static void resetForTests();
};
