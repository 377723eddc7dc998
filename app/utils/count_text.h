#pragma once
#include <QString>

// "1 canción", "3 canciones": a number with its word in the number it
// takes in Spanish (singular only for one).
inline QString countText(qsizetype n, const QString& one, const QString& many) {
    return QString::number(n) + QLatin1Char(' ') + (n == 1 ? one : many);
}
