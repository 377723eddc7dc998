#pragma once
#include <QString>

// The application's version as the host's version block gives it (the
// product version "1.1.23+3"): the part before "+" is the version, the part
// after it the build number.
namespace AppVersion {
QString productVersion();
QString version();
QString buildNumber();
// The product's name as the version block gives it; the window's title and
// the title bar both show it.
QString productName();
}  // namespace AppVersion
