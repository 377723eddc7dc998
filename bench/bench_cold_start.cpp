// Start-up figures of the client: the time from launching vexa_music to its
// first frame on screen (the host prints "FIRST_FRAME" then), over several
// cold starts with a fresh home folder each, and the resident memory of the
// client after 10 s idle on the sign-in screen. Runs under an X server of its
// own (Xvfb) unless DISPLAY names one; the client talks to an in-process
// stand-in of the service.
#include "standin_server.h"
#include "xvfb_client.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>

namespace {
long rssKb(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = 5;
    bench::ClientStage stage;
    if (!stage.start()) return 1;
    StandinServer& server = stage.server;
    QProcess& xvfb = stage.xvfb;
    const QString display = stage.display;
    const QString client = stage.client;
    std::vector<double> times;
    long idleRss = -1;
    for (int run = 0; run < runs; ++run) {
        QTemporaryDir home;
        const QProcessEnvironment env = bench::clientEnvironment(display, home.path(), server.apiBaseUrl());
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::SeparateChannels);
        QElapsedTimer t;
        t.start();
        p.start(client, {});
        bool shown = false;
        while (!shown && t.elapsed() < 20000) {
            // The stand-in answers on this thread: keep its loop turning.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            p.waitForReadyRead(5);
            while (p.canReadLine()) {
                if (p.readLine().startsWith("FIRST_FRAME")) shown = true;
            }
        }
        const double ms = t.nsecsElapsed() / 1e6;
        if (!shown) {
            std::fprintf(stderr, "run %d: no first frame (%s)\n", run + 1, p.readAllStandardError().constData());
            p.kill();
            p.waitForFinished();
            return 1;
        }
        times.push_back(ms);
        std::printf("run %d: first frame after %.0f ms\n", run + 1, ms);
        if (run == runs - 1) {
            QElapsedTimer idle;
            idle.start();
            while (idle.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            idleRss = rssKb(p.processId());
        }
        p.terminate();
        if (!p.waitForFinished(5000)) {
            p.kill();
            p.waitForFinished();
        }
    }
    std::sort(times.begin(), times.end());
    std::printf("cold start to first frame: min %.0f ms, median %.0f ms, max %.0f ms (%d runs)\n", times.front(),
                times[times.size() / 2], times.back(), runs);
    std::printf("resident memory after 10 s idle on the sign-in screen: %.1f MB\n", idleRss / 1024.0);
    if (xvfb.state() != QProcess::NotRunning) {
        xvfb.terminate();
        xvfb.waitForFinished(3000);
    }
    return 0;
}
