#pragma once
// The timers of remote control behind one small interface, so that tests
// move time by hand instead of waiting: periodic and one-shot timers and the
// pauses of the pairing poll and of the wait for a fresh state.
#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <functional>

class RemoteScheduler {
public:
    using Id = int;
    virtual ~RemoteScheduler() = default;
    // A periodic timer whose first tick comes one period after the start.
    virtual Id startPeriodic(qint64 periodMs, std::function<void()> tick) = 0;
    virtual Id startOnce(qint64 delayMs, std::function<void()> fire) = 0;
    // Stops a timer; unknown or finished ids are ignored.
    virtual void cancel(Id id) = 0;
    virtual bool isActive(Id id) const = 0;
    // Resumes after the delay, from the event loop.
    QCoro::Task<void> sleep(qint64 delayMs);
};

// One wake-up of `RemoteScheduler::sleep`.
class RemoteSchedulerWaker : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void fired();
};

// Real timers on the event loop.
class QtRemoteScheduler : public RemoteScheduler {
public:
    ~QtRemoteScheduler() override;
    Id startPeriodic(qint64 periodMs, std::function<void()> tick) override;
    Id startOnce(qint64 delayMs, std::function<void()> fire) override;
    void cancel(Id id) override;
    bool isActive(Id id) const override;

private:
    Id start(qint64 ms, bool once, std::function<void()> fn);
    QHash<Id, QObject*> m_timers;
    Id m_next = 1;
};
