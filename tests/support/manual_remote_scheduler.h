#pragma once
// Remote-control timers moved by hand: `advance(ms)` fires every timer that
// falls due, in time order, and moves the fixed test clock along with it.
#include "platform/clock.h"
#include "services/remote_scheduler.h"

#include <QMap>
#include <algorithm>

class ManualRemoteScheduler : public RemoteScheduler {
public:
    struct Entry {
        qint64 due = 0;
        qint64 period = 0;  // 0: one-shot
        std::function<void()> fn;
    };

    Id startPeriodic(qint64 periodMs, std::function<void()> tick) override {
        return add(periodMs, periodMs, std::move(tick));
    }
    Id startOnce(qint64 delayMs, std::function<void()> fire) override { return add(delayMs, 0, std::move(fire)); }
    void cancel(Id id) override { m_entries.remove(id); }
    bool isActive(Id id) const override { return m_entries.contains(id); }

    // Periods of the running periodic timers, sorted.
    QList<qint64> periods() const {
        QList<qint64> out;
        for (const Entry& e : m_entries)
            if (e.period > 0) out << e.period;
        std::sort(out.begin(), out.end());
        return out;
    }
    qint64 now() const { return m_now; }
    // One-shot timers waiting (pauses of a pairing poll, a pending push).
    int pendingOnce() const {
        int n = 0;
        for (const Entry& e : m_entries)
            if (e.period == 0) ++n;
        return n;
    }

    void advance(qint64 ms) {
        const qint64 target = m_now + ms;
        for (;;) {
            Id next = 0;
            qint64 due = target + 1;
            for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
                if (it->due < due) {
                    due = it->due;
                    next = it.key();
                }
            if (!next) break;
            Clock::advanceForTests(due - m_now);
            m_now = due;
            Entry e = m_entries.value(next);
            if (e.period > 0)
                m_entries[next].due += e.period;
            else
                m_entries.remove(next);
            e.fn();
        }
        Clock::advanceForTests(target - m_now);
        m_now = target;
    }

private:
    Id add(qint64 delay, qint64 period, std::function<void()> fn) {
        const Id id = m_next++;
        m_entries.insert(id, Entry{m_now + delay, period, std::move(fn)});
        return id;
    }
    QMap<Id, Entry> m_entries;
    Id m_next = 1;
    qint64 m_now = 0;
};
