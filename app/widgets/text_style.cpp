/*
 * Turns a style into a QFont, leaving out colour, line height and shadows.
 */
#include "widgets/text_style.h"
#include "theme/app_theme.h"

QFont TextStyle::font() const {
    QFont f = AppFonts::font(qMax(1, qRound(size)), weight);
    // Qt rejects pixel sizes below 1, so a size of 0.3, which rounds to 0, becomes 1.
    f.setPixelSize(qMax(1, qRound(size)));
    if (!family.isEmpty()) {
        f.setFamily(family);
        if (family == QLatin1String("monospace")) f.setStyleHint(QFont::Monospace);
    }
    if (italic) f.setItalic(true);
    if (underline) f.setUnderline(true);
    if (letterSpacing != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return f;
}
