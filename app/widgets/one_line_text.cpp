/*
 * Shortens a string first, then filters it one UTF-16 unit at a time; isolated() wraps the
 * filtered result.
 */
#include "widgets/one_line_text.h"

#include <QTextBoundaryFinder>

namespace one_line {
QString text(const QString& text) {
    QString cut = text;
    // Cut by characters as shown (grapheme clusters) before anything else.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int clusters = 0;
    for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary()) {
        if (++clusters == kMaxCharacters) {
            // Exactly 64 clusters stay whole; a 65th brings the cut and the ellipsis.
            if (at < text.size()) cut = text.left(at) + QChar(0x2026);
            break;
        }
    }
    QString out;
    out.reserve(cut.size());
    for (const QChar c : cut) {
        const char16_t u = c.unicode();
        const bool directionControl = (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
        if (directionControl) continue;
        const bool lineOrControl = u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029;
        out += lineOrControl ? QChar(u' ') : c;
    }
    return out;
}

// text() has already dropped U+2069, so a name cannot close the isolate early.
QString isolated(const QString& shown) { return QChar(0x2068) + text(shown) + QChar(0x2069); }
}  // namespace one_line
