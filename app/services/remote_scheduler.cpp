/*
 * Turns start requests into heap QTimers, held by id in m_timers until they fire once, are
 * cancelled or the scheduler is destroyed; sleep suspends a coroutine on a one-shot timer of the
 * same interface.
 */
#include "services/remote_scheduler.h"

#include "platform/await_signal.h"

#include <QPointer>
#include <QTimer>
#include <memory>

QCoro::Task<void> RemoteScheduler::sleep(qint64 delayMs) {
    auto waker = std::make_unique<RemoteSchedulerWaker>();
    QPointer<RemoteSchedulerWaker> target(waker.get());
    // The timer can outlive a destroyed coroutine, whose frame owns the waker; the QPointer is
    // then null and the tick does nothing.
    const Id id = startOnce(delayMs, [target] {
        if (target) Q_EMIT target->fired();
    });
    Q_UNUSED(id);
    co_await signalOrTimeout(waker.get(), &RemoteSchedulerWaker::fired, std::nullopt);
}

QtRemoteScheduler::~QtRemoteScheduler() {
    for (QObject* t : std::as_const(m_timers)) delete t;
}

RemoteScheduler::Id QtRemoteScheduler::start(qint64 ms, bool once, std::function<void()> fn) {
    const Id id = m_next++;
    auto* timer = new QTimer;
    timer->setSingleShot(once);
    timer->setInterval(int(ms));
    QObject::connect(timer, &QTimer::timeout, timer, [this, id, once, fn = std::move(fn)] {
        // The entry leaves the map before fn runs, so isActive is already false inside it;
        // deleteLater keeps this closure alive while fn runs.
        if (once) {
            if (QObject* t = m_timers.take(id)) t->deleteLater();
        }
        fn();
    });
    m_timers.insert(id, timer);
    timer->start();
    return id;
}

RemoteScheduler::Id QtRemoteScheduler::startPeriodic(qint64 periodMs, std::function<void()> tick) {
    return start(periodMs, false, std::move(tick));
}

RemoteScheduler::Id QtRemoteScheduler::startOnce(qint64 delayMs, std::function<void()> fire) {
    return start(delayMs, true, std::move(fire));
}

void QtRemoteScheduler::cancel(Id id) {
    if (QObject* t = m_timers.take(id)) t->deleteLater();
}

bool QtRemoteScheduler::isActive(Id id) const { return m_timers.contains(id); }
