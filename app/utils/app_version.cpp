/*
 * Splits the version set on QCoreApplication at its first plus sign; without one, the build number
 * is empty.
 */
#include "utils/app_version.h"

#include "build_settings.h"

#include <QCoreApplication>

namespace AppVersion {
QString productVersion() { return QCoreApplication::applicationVersion(); }
QString version() { return productVersion().section(QLatin1Char('+'), 0, 0); }
QString buildNumber() { return productVersion().section(QLatin1Char('+'), 1); }
QString productName() { return QStringLiteral(VEXA_PRODUCT_NAME); }
}  // namespace AppVersion
