/*
 * Delays a callback until a widget has painted on screen: an event filter sees a visible paint and
 * queues a zero timer, so the callback runs after that paint has been handled. Both entry points
 * share one watcher, owned by the widget, that deletes itself after firing.
 */
#include "core/first_frame.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {
class FirstFrameWatcher : public QObject {
public:
    FirstFrameWatcher(QWidget* window, std::function<void()> fn) : QObject(window), m_fn(std::move(fn)) {
        window->installEventFilter(this);
        // Should the window never paint (hidden for good), start anyway.
        QTimer::singleShot(3000, this, [this] { fire(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Off-screen renders (a grab of the hidden window) do not count.
        if (event->type() == QEvent::Paint && static_cast<QWidget*>(watched)->isVisible())
            QTimer::singleShot(0, this, [this] { fire(); });
        return false;
    }

private:
    void fire() {
        // Several paints and the three-second timer may each queue a call; the emptied m_fn lets
        // one through.
        if (!m_fn) return;
        auto fn = std::move(m_fn);
        m_fn = nullptr;
        fn();
        deleteLater();
    }
    std::function<void()> m_fn;
};
}  // namespace

void runAfterFirstFrame(QWidget* window, std::function<void()> fn) {
    if (window->isVisible() && !window->testAttribute(Qt::WA_PendingUpdate)) {
        QTimer::singleShot(0, window, std::move(fn));
        return;
    }
    new FirstFrameWatcher(window, std::move(fn));
}

void runAfterNextPaint(QWidget* widget, std::function<void()> fn) { new FirstFrameWatcher(widget, std::move(fn)); }
