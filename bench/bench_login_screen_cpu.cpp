// Processor time the sign-in screen costs while it just sits there: the real
// client on a fresh home folder (so the sign-in screen shows) in its default
// window under an X server of its own, measured over 10 s after it settled,
// as a share of one core, for the client and for the X server that draws
// what the client sends.
#include "measure_support.h"
#include "standin_server.h"
#include "xvfb_client.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <unistd.h>

namespace {
// utime + stime of a process, in seconds.

void turn(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    bench::ClientStage stage;
    if (!stage.start()) return 1;
    QTemporaryDir home;
    QProcess p;
    p.setProcessEnvironment(bench::clientEnvironment(stage.display, home.path(), stage.server.apiBaseUrl()));
    p.start(stage.client, {});
    if (!p.waitForStarted(10000)) {
        std::fprintf(stderr, "the client did not start\n");
        return 1;
    }
    turn(5000);  // first frame, bootstrap, the sign-in screen settles
    const double measureS = 10.0;
    const double c0 = bench::cpuSeconds(p.processId());
    const double x0 = stage.xvfb.state() == QProcess::Running ? bench::cpuSeconds(stage.xvfb.processId()) : -1;
    QElapsedTimer wall;
    wall.start();
    turn(int(measureS * 1000));
    const double elapsed = wall.nsecsElapsed() / 1e9;
    const double c1 = bench::cpuSeconds(p.processId());
    const double x1 = stage.xvfb.state() == QProcess::Running ? bench::cpuSeconds(stage.xvfb.processId()) : -1;
    std::printf("sign-in screen, idle, default window: client %.1f %% of a core", 100.0 * (c1 - c0) / elapsed);
    if (x0 >= 0) std::printf(", X server %.1f %%", 100.0 * (x1 - x0) / elapsed);
    std::printf(" (over %.1f s)\n", elapsed);
    p.terminate();
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished();
    }
    if (stage.xvfb.state() != QProcess::NotRunning) {
        stage.xvfb.terminate();
        stage.xvfb.waitForFinished(3000);
    }
    return 0;
}
