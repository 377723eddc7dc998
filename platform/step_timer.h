#pragma once
#include <QObject>
#include <functional>
#include <memory>

// A periodic tick source. The engine's fades count their time in ticks, so a
// test that drives the ticks itself decides exactly how far a fade has gone
// without waiting for real time to pass.
class StepTimer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~StepTimer() override = default;

    virtual void start(int periodMs) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;

    // The real one, on a QTimer of the event loop.
    static std::unique_ptr<StepTimer> createReal();

Q_SIGNALS:
    void tick();
};

// Ticks only when the owner calls fire(), and only while started.
class ManualStepTimer : public StepTimer {
    Q_OBJECT
public:
    using StepTimer::StepTimer;
    void start(int periodMs) override {
        m_periodMs = periodMs;
        m_active = true;
    }
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }
    int periodMs() const { return m_periodMs; }
    // One period passes; answers whether a tick was delivered.
    bool fire() {
        if (!m_active) return false;
        Q_EMIT tick();
        return true;
    }

private:
    bool m_active = false;
    int m_periodMs = 0;
};
