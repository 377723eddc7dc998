#pragma once
#include <QColor>
#include <QList>

// The fixed accent colours offered to the user, in the order they are
// shown (the interface settings and the welcome's colour step share it).
namespace accent_palette {
inline const QList<QColor>& colors() {
    static const QList<QColor> list = [] {
        const QRgb values[] = {0xFF2196F3, 0xFF5F9EA0, 0xFF6495ED, 0xFF03A9F4, 0xFF3F51B5, 0xFF00BCD4, 0xFFF44336,
                               0xFFA0000D, 0xFFFF6347, 0xFFA52A2A, 0xFF4CAF50, 0xFF00A008, 0xFF63A000, 0xFF009688,
                               0xFF8BC34A, 0xFFCDDC39, 0xFFFF9800, 0xFFFF5722, 0xFFF08080, 0xFFFFC107, 0xFFF4A460,
                               0xFF9C27B0, 0xFF673AB7, 0xFF795548, 0xFFFF4081, 0xFFE91E63, 0xFFFFD740, 0xFF607D8B,
                               0xFFD2B48C, 0xFFFFF5EE};
        QList<QColor> out;
        for (QRgb v : values) out << QColor::fromRgba(v);
        return out;
    }();
    return list;
}
}  // namespace accent_palette
