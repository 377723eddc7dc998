/*
 * Renders widgets to PNG files, either at their current size or once per display-mode size, with
 * every picture going through the same show, settle and grab steps.
 */
#include "support/screenshots.h"
#include "support/test_env.h"

#include <QApplication>
#include <QDir>
#include <QWidget>

namespace Screenshots {
const QList<ModeSize>& modeSizes() {
    static const QList<ModeSize> sizes{{QStringLiteral("pc"), QSize(1280, 720)},
                                       {QStringLiteral("economy"), QSize(1100, 750)},
                                       {QStringLiteral("mobile"), QSize(430, 932)}};
    return sizes;
}

QString save(QWidget* widget, const QString& name) {
    if (!widget->isVisible()) widget->show();
    // Handling one round of events can post further ones, such as layout requests after a resize,
    // so a second round runs before the grab.
    QApplication::processEvents();
    QApplication::processEvents();
    const QString path = QDir(TestEnv::outputDir()).filePath(name + QStringLiteral(".png"));
    widget->grab().save(path);
    return path;
}

QStringList saveAtModeSizes(QWidget* widget, const QString& name) {
    QStringList files;
    const QSize before = widget->size();
    for (const auto& m : modeSizes()) {
        widget->resize(m.size);
        files << save(widget, name + QLatin1Char('_') + m.mode);
    }
    // Each pass leaves its own size behind, so the caller's size is put back; a widget that was
    // hidden stays shown.
    widget->resize(before);
    return files;
}
}  // namespace Screenshots
