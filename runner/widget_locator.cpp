#include "widget_locator.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>
#include <cstdio>
#include <unistd.h>

namespace host {
namespace {
bool shown(const QWidget* w) { return w->isVisible() && !w->visibleRegion().isEmpty() && w->window()->isVisible(); }

QWidget* find(const QByteArray& verb, const QString& name) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible()) continue;
        QList<QWidget*> all = top->findChildren<QWidget*>();
        all.prepend(top);
        for (QWidget* w : all) {
            if (!shown(w)) continue;
            if (verb == "class" ? w->inherits(name.toLatin1().constData())
                                : (w->accessibleName() == name || w->objectName() == name))
                return w;
        }
    }
    return nullptr;
}

void answer(const QByteArray& line) {
    if (line == "names") {
        // Every visible widget's class and names, for the bench's author.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible())
                for (QWidget* w : top->findChildren<QWidget*>())
                    if (shown(w) && !(w->accessibleName().isEmpty() && w->objectName().isEmpty()))
                        std::printf("NAME %s '%s' '%s'\n", w->metaObject()->className(),
                                    w->accessibleName().toUtf8().constData(), w->objectName().toUtf8().constData());
        std::printf("WIDGET none\n");
        std::fflush(stdout);
        return;
    }
    const qsizetype space = line.indexOf(' ');
    const QByteArray verb = line.left(space);
    const QString name = QString::fromUtf8(line.mid(space + 1)).trimmed();
    QWidget* w = space > 0 ? find(verb, name) : nullptr;
    if (!w) {
        std::printf("WIDGET none\n");
    } else {
        const QPoint at = w->mapToGlobal(QPoint(0, 0));
        std::printf("WIDGET %d %d %d %d\n", at.x(), at.y(), w->width(), w->height());
    }
    std::fflush(stdout);
}
}  // namespace

void startWidgetLocator(QObject* owner) {
#ifdef Q_OS_UNIX
    if (!qEnvironmentVariableIsSet("VEXA_REPORT_WIDGETS")) return;
    auto* notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, owner);
    auto* pending = new QByteArray;
    QObject::connect(notifier, &QObject::destroyed, [pending] { delete pending; });
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier, pending] {
        char buffer[512];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            notifier->setEnabled(false);
            return;
        }
        pending->append(buffer, n);
        qsizetype end;
        while ((end = pending->indexOf('\n')) >= 0) {
            answer(pending->left(end).trimmed());
            pending->remove(0, end + 1);
        }
    });
#else
    (void)owner;
#endif
}
}  // namespace host
