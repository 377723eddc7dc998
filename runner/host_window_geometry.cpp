/*
 * Cleans the company and product names for use as folder names, so "AC/DC: Live. " becomes "AC_DC_
 * Live".
 */
#include "host_window_geometry.h"

namespace host {
QString sanitizeFolderName(const QString& name) {
    QString out = name;
    for (QChar& c : out) {
        if (QStringLiteral("<>:\"/\\|?*").contains(c)) c = QLatin1Char('_');
    }
    while (!out.isEmpty() && out.back().isSpace()) out.chop(1);
    while (!out.isEmpty() && out.back() == QLatin1Char('.')) out.chop(1);
    return out.left(255);
}

DataFolderNames dataFolderNames(const QString& company, const QString& product, const QString& programBaseName) {
    DataFolderNames names;
    names.company = sanitizeFolderName(company);
    names.product = sanitizeFolderName(product);
    // Tested after the cleaning, so a product of nothing but dots, such as "...", also falls back
    // to the program's name.
    if (names.product.isEmpty()) names.product = programBaseName;
    return names;
}
}  // namespace host
