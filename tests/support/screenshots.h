#pragma once
// Saves pictures of widgets for people to look at: PNG files in
// TestEnv::outputDir(), one per display-mode size.
#include <QSize>
#include <QString>
#include <QStringList>

class QWidget;

namespace Screenshots {
struct ModeSize {
    QString mode;
    QSize size;
};
// The sizes screens are shown at: the full desktop window, the economy
// window, and the phone frame (every phone-style screen is told 430 x 932).
const QList<ModeSize>& modeSizes();
// Resizes `widget` to each mode size, lets it lay out and paint, and saves
// "<name>_<mode>.png". Answers the files written.
QStringList saveAtModeSizes(QWidget* widget, const QString& name);
// Saves the widget at its current size as "<name>.png"; answers the path.
QString save(QWidget* widget, const QString& name);
}  // namespace Screenshots
