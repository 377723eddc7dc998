#pragma once
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QCoreApplication>
#include <chrono>
#include <coroutine>
#include <optional>

namespace await_detail {
// Lives on the heap while one wait is pending; whichever comes first (the
// signal, the time-out, or the sender's destruction) settles it once. The
// coroutine is resumed from the event loop, never from inside the signal's
// emission, so the resumed code may freely connect, emit or delete.
class Waiter : public QObject {
public:
    Waiter(std::coroutine_handle<> h, bool* result) : m_handle(h), m_result(result) {}
    void settle(bool fired) {
        if (m_done) return;
        m_done = true;
        *m_result = fired;
        QObject::disconnect(m_signal);
        QObject::disconnect(m_destroyed);
        m_timer.stop();
        auto h = m_handle;
        QMetaObject::invokeMethod(QCoreApplication::instance(), [h] { h.resume(); }, Qt::QueuedConnection);
        deleteLater();
    }
    QMetaObject::Connection m_signal;
    QMetaObject::Connection m_destroyed;
    QTimer m_timer;

private:
    std::coroutine_handle<> m_handle;
    bool* m_result;
    bool m_done = false;
};
}  // namespace await_detail

// co_await signalOrTimeout(obj, &Obj::signal, ms): true when the signal came,
// false on time-out or when `obj` was destroyed first. No time-out: waits for
// the signal (or the destruction) only.
template <class Sender, class Signal>
class signalOrTimeout {
public:
    signalOrTimeout(Sender* sender, Signal signal, std::optional<int> timeoutMs)
        : m_sender(sender), m_signal(signal), m_timeout(timeoutMs) {}
    bool await_ready() const noexcept { return !m_sender; }
    void await_suspend(std::coroutine_handle<> h) {
        auto* w = new await_detail::Waiter(h, &m_result);
        w->m_signal = QObject::connect(m_sender, m_signal, w, [w] { w->settle(true); });
        w->m_destroyed = QObject::connect(m_sender, &QObject::destroyed, w, [w] { w->settle(false); });
        if (m_timeout) {
            w->m_timer.setSingleShot(true);
            QObject::connect(&w->m_timer, &QTimer::timeout, w, [w] { w->settle(false); });
            w->m_timer.start(*m_timeout);
        }
    }
    bool await_resume() const noexcept { return m_result; }

private:
    QPointer<Sender> m_sender;
    Signal m_signal;
    std::optional<int> m_timeout;
    bool m_result = false;
};

// co_await sleepMs(ms): resumes the coroutine from the event loop after `ms`
// milliseconds (0: on the loop's next turn). QCoro's own sleepFor awaits the
// timer's private signal through a lambda that binds a reference to the null
// argument Qt passes for it, which is undefined behaviour.
class sleepMs {
public:
    explicit sleepMs(int ms) : m_ms(ms) {}
    explicit sleepMs(std::chrono::milliseconds ms) : m_ms(int(ms.count())) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const {
        QTimer::singleShot(m_ms, Qt::PreciseTimer, QCoreApplication::instance(), [h] { h.resume(); });
    }
    void await_resume() const noexcept {}

private:
    int m_ms;
};
