#pragma once
#include <QTimer>
#include <functional>

// A one-shot timer a controller restarts on every keystroke. Tests hand a
// controller a manual one and fire it themselves.
class DebounceTimer {
public:
    virtual ~DebounceTimer() = default;
    virtual void start(int ms, std::function<void()> fire) = 0;
    virtual void cancel() = 0;
    virtual bool isActive() const = 0;
};

class QtDebounceTimer : public DebounceTimer {
public:
    QtDebounceTimer() {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (auto f = std::move(m_fire)) f();
        });
    }
    void start(int ms, std::function<void()> fire) override {
        m_fire = std::move(fire);
        m_timer.start(ms);
    }
    void cancel() override {
        m_timer.stop();
        m_fire = nullptr;
    }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
    std::function<void()> m_fire;
};

// Fires only when the owner calls fire(); remembers the delay it was started
// with. For tests and benchmarks that decide when a debounce ends.
class ManualDebounceTimer : public DebounceTimer {
public:
    void start(int ms, std::function<void()> fire) override {
        lastMs = ms;
        m_fire = std::move(fire);
    }
    void cancel() override { m_fire = nullptr; }
    bool isActive() const override { return bool(m_fire); }
    void fire() {
        if (auto f = std::move(m_fire)) f();
    }
    int lastMs = 0;

private:
    std::function<void()> m_fire;
};
