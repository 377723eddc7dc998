#include "core/media_startup.h"

#include "core/first_frame.h"
#include "platform/await_signal.h"
#include "platform/pure_work.h"
#include "widgets/audio_output_gst.h"

#include <QCoro/QCoroFuture>
#include <QCoreApplication>
#include <QFuture>
#include <QPointer>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>
#include <atomic>

namespace media_startup {
namespace {
// Outside the QObject below, which goes with the application: the set-up
// may still be running on the pool when the program ends, and writes this.
std::atomic<bool> g_finished{false};

// Says when the set-up began and when it was done (on the UI thread).
class Progress : public QObject {
    Q_OBJECT
public:
    static Progress& instance() {
        static auto* p = new Progress(QCoreApplication::instance());
        return *p;
    }
    std::optional<QFuture<void>> running;
Q_SIGNALS:
    void begun();

private:
    using QObject::QObject;
};
}  // namespace

void begin() {
    Progress& p = Progress::instance();
    if (p.running) return;
    // GStreamer's own initialisation is safe off the UI thread; a UI-thread
    // call that comes meanwhile (a play before the set-up is done) waits for
    // this one to end instead of starting a second.
    p.running = QtConcurrent::run(pure_work::pool(), [] {
        GstAudioOutput::ensureGstreamer();
        g_finished = true;
    });
    Q_EMIT p.begun();
}

void beginOnceShown(QWidget* view) {
    if (begun() || !view) return;
    // A view just made current may be visible and not drawn yet: its
    // own paint is waited for.
    runAfterNextPaint(view, [] { begin(); });
}

bool begun() { return Progress::instance().running.has_value(); }
bool done() { return g_finished; }

QCoro::Task<void> ready(int waitForScreenMs) {
    Progress& p = Progress::instance();
    if (!p.running) co_await signalOrTimeout(&p, &Progress::begun, waitForScreenMs);
    begin();
    QFuture<void> running = *p.running;
    co_await running;
}
}  // namespace media_startup

#include "media_startup.moc"
