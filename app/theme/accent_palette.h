#pragma once
#include <QColor>
#include <QList>
#include <QString>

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

// The colour's name as a person says it, for a screen reader: a picker of
// colours read as codes ("#2196F3") tells nobody which is which. Colours
// outside the palette read as their code.
inline QString spokenName(const QColor& colour) {
    struct Named {
        QRgb rgb;
        const char* name;
    };
    static const Named names[] = {
        {0xFF2196F3, "Azul"},          {0xFF5F9EA0, "Azul cadete"},    {0xFF6495ED, "Azul aciano"},
        {0xFF03A9F4, "Azul claro"},    {0xFF3F51B5, "Índigo"},         {0xFF00BCD4, "Cian"},
        {0xFFF44336, "Rojo"},          {0xFFA0000D, "Rojo oscuro"},    {0xFFFF6347, "Tomate"},
        {0xFFA52A2A, "Caoba"},         {0xFF4CAF50, "Verde"},          {0xFF00A008, "Verde intenso"},
        {0xFF63A000, "Verde hierba"},  {0xFF009688, "Verde azulado"},  {0xFF8BC34A, "Verde claro"},
        {0xFFCDDC39, "Lima"},          {0xFFFF9800, "Naranja"},        {0xFFFF5722, "Naranja intenso"},
        {0xFFF08080, "Coral claro"},   {0xFFFFC107, "Ámbar"},          {0xFFF4A460, "Arena"},
        {0xFF9C27B0, "Púrpura"},       {0xFF673AB7, "Morado"},         {0xFF795548, "Marrón"},
        {0xFFFF4081, "Rosa intenso"},  {0xFFE91E63, "Rosa"},           {0xFFFFD740, "Amarillo"},
        {0xFF607D8B, "Gris azulado"},  {0xFFD2B48C, "Canela"},         {0xFFFFF5EE, "Blanco concha"},
    };
    for (const Named& n : names)
        if (n.rgb == colour.rgba()) return QString::fromUtf8(n.name);
    return QStringLiteral("Color ") + colour.name(QColor::HexRgb).toUpper();
}

// What a swatch of the picker reads: the colour's name, and whether it is
// the chosen one.
inline QString swatchName(const QColor& colour, bool chosen) {
    return spokenName(colour) + (chosen ? QStringLiteral(", elegido") : QString());
}
}  // namespace accent_palette
