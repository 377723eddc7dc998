/*
 * Answers text commands from standard input with facts about the live widgets, printed to standard
 * output. A socket notifier on the event loop collects the input into lines and passes each to
 * answer(), which looks a widget up, lists the named ones or runs a census. Since all of this
 * happens in the loop's own turns, the widgets can be read without locks. A census spans two
 * commands, so its counts live in g_census between them.
 */
#include "widget_locator.h"

#include <QApplication>
#include <QMap>
#include <QPaintEvent>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <utility>
#include <unistd.h>

namespace host {
namespace {
// isVisible() stays true for a widget scrolled or clipped wholly out of its parents; the empty
// visible region rules that one out.
bool shown(const QWidget* w) { return w->isVisible() && !w->visibleRegion().isEmpty() && w->window()->isVisible(); }

// "class" goes by inherits(), so a base class matches too: "class QAbstractButton" can find a
// QPushButton. Any other verb compares the whole name, case included.
QWidget* find(const QByteArray& verb, const QString& name) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible()) continue;
        QList<QWidget*> all = top->findChildren<QWidget*>();
        // findChildren() leaves out the widget it is called on, so the window itself is put first.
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

// What the window does each second while nothing is asked of it: the paint
// events per widget (with their area) and the timer events per object,
// counted between "census start" and "census stop".
class Census : public QObject {
public:
    struct Count {
        qint64 events = 0, pixels = 0;
    };
    QMap<QByteArray, Count> paints, timers;
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint && o->isWidgetType()) {
            Count& c = paints[label(o)];
            ++c.events;
            // Sums the rectangles that make up the region, not its bounding box: pieces of 100x20
            // and 10x10 count as 2100 pixels.
            for (const QRect& r : static_cast<QPaintEvent*>(e)->region()) c.pixels += qint64(r.width()) * r.height();
        } else if (e->type() == QEvent::Timer) {
            ++timers[label(o)].events;
        }
        // False lets the event go on to its receiver; true would stop painting and timers
        // throughout the application.
        return false;
    }
    // The key is text, not a pointer, so a count can still be printed after its object is gone.
    // Objects with equal labels share one count. A nameless 16 ms timer owned by a plain QWidget
    // reads "QTimer every 16 ms in QWidget".
    static QByteArray label(QObject* o) {
        QByteArray l = o->metaObject()->className();
        QString name = o->objectName();
        if (auto* w = qobject_cast<QWidget*>(o); w && !w->accessibleName().isEmpty()) name = w->accessibleName();
        if (!name.isEmpty()) l += " '" + name.left(40).toUtf8() + "'";
        if (auto* t = qobject_cast<QTimer*>(o)) l += " every " + QByteArray::number(t->interval()) + " ms";
        if (o->parent()) l += QByteArray(" in ") + o->parent()->metaObject()->className();
        return l;
    }
};
Census* g_census = nullptr;

void census(const QByteArray& what) {
    if (what == "start") {
        // A second start drops the running counts; deleting the old filter also takes it off the
        // application.
        delete g_census;
        g_census = new Census;
        qApp->installEventFilter(g_census);
    } else if (g_census) {
        for (auto it = g_census->paints.cbegin(); it != g_census->paints.cend(); ++it)
            std::printf("PAINT %lld %lld %s\n", it->events, it->pixels, it.key().constData());
        for (auto it = g_census->timers.cbegin(); it != g_census->timers.cend(); ++it)
            std::printf("TIMER %lld %s\n", it->events, it.key().constData());
        // Leaves null behind, so another stop without a start prints just the closing line.
        delete std::exchange(g_census, nullptr);
    }
    std::printf("WIDGET none\n");
    std::fflush(stdout);
}

void answer(const QByteArray& line) {
    if (line.startsWith("census ")) return census(line.mid(7));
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
    // Only the first blank splits, so names may hold blanks: "where Play all" gives "where" and
    // "Play all". A line without a blank is never looked up.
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
    // The buffer lives as long as the notifier, which goes with its owner.
    QObject::connect(notifier, &QObject::destroyed, [pending] { delete pending; });
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier, pending] {
        char buffer[512];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        // At end of input the descriptor stays readable, so an enabled notifier would fire without
        // end.
        if (n <= 0) {
            notifier->setEnabled(false);
            return;
        }
        pending->append(buffer, n);
        qsizetype end;
        // One read may end inside a line or bring several. With "where Pl" nothing is answered
        // yet; once "ay\n" arrives, "where Play" is, and any rest stays for the next read.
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
