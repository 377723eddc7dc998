#include "core/first_frame.h"
#include "platform/await_signal.h"
#include "platform/notifier.h"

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

namespace {
bool g_firstScreenDrawn = false;
NotifierBase& firstScreenNotifier() {
    static NotifierBase* n = new NotifierBase();  // lives until the process ends
    return *n;
}
}  // namespace

void markFirstScreenDrawn() {
    if (g_firstScreenDrawn) return;
    g_firstScreenDrawn = true;
    firstScreenNotifier().notifyListeners();
}

bool firstScreenDrawn() { return g_firstScreenDrawn; }

void resetFirstScreenForTests() { g_firstScreenDrawn = false; }

QCoro::Task<void> firstScreenDrawnOrAfter(int capMs) {
    if (g_firstScreenDrawn) co_return;
    co_await signalOrTimeout(&firstScreenNotifier(), &NotifierBase::changed, capMs);
}
