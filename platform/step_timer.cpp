/*
 * Backs the tick interface with a QTimer whose timeout is forwarded straight to tick, so ticks
 * arrive only while the timer's thread runs an event loop.
 */
#include "platform/step_timer.h"

#include <QTimer>

namespace {
class QtStepTimer : public StepTimer {
public:
    QtStepTimer() {
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, &StepTimer::tick);
    }
    void start(int periodMs) override { m_timer.start(periodMs); }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};
}  // namespace

std::unique_ptr<StepTimer> StepTimer::createReal() { return std::make_unique<QtStepTimer>(); }
