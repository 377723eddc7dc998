#pragma once
#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

// Icons of the bundled Material Design Icons set (SVG files under
// app/theme/icons, named as in the set, e.g. "music-note"). To add one, copy
// its SVG from the set into that folder and list it in app_resources.qrc.
namespace AppIcons {
// The icon drawn in `color`, `size` logical pixels square, at the device
// pixel ratio given. A name that is not bundled gives a null pixmap.
QPixmap pixmap(const QString& name, const QColor& color, int size, qreal devicePixelRatio = 1.0);
QIcon icon(const QString& name, const QColor& color, int size);
bool exists(const QString& name);
// The app's logo, kept once for the process at 128 px (a 64 px box on a 2x
// screen), decoded without going through QPixmapCache, which would keep
// the file's 256 px copy (256 KB) beside it.
const QPixmap& logo();
// Starts decoding the logo on the app's pool, for the first screen to find
// it done (its decode and scaling were a few ms of the first paint).
void prepareLogo();
}  // namespace AppIcons
