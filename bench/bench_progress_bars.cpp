// The seek bars painting one frame each as the position moves: the
// waveform seek row inside the loop bar (with a loop set, so the band, the
// dots and the playhead are drawn too) and the desktop waveform progress.
// A frame is the new position plus the synchronous repaint of the bar.
#include "platform/preferences_store.h"
#include "reproductores/playback_controller.h"
#include "widgets/progress_bar.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {
void report(const char* what, std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    std::printf("%s, %zu frames: median %.3f ms, p95 %.3f ms, max %.3f ms\n", what, ms.size(), ms[ms.size() / 2],
                ms[size_t(ms.size() * 0.95)], ms.back());
}

std::vector<double> frames(QWidget& w, const std::function<void(qint64)>& move) {
    std::vector<double> ms;
    for (qint64 p = 0; p < 240000; p += 120) {
        QElapsedTimer t;
        t.start();
        move(p);
        w.repaint();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    return ms;
}
}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QTemporaryDir dir;
    PreferencesStore::openInstanceAt(QDir(dir.path()).filePath(QStringLiteral("prefs")));
    auto& pc = PlaybackController::instance();

    LoopableProgressBar loop({.position = 0, .duration = 240000, .onSeek = [](qint64) {}, .showWaveform = true,
                              .waveformSeed = 987654});
    loop.resize(900, LoopableProgressBar::kHeight);
    loop.show();
    if (!QTest::qWaitForWindowExposed(&loop))
        std::fprintf(stderr, "the loop bar was never shown\n");
    pc.setLoopStart(30000);
    pc.setLoopEnd(200000);
    report("waveform seek bar with an A-B loop, 900 px", frames(loop, [&](qint64 p) {
               pc.rawPositionNotifier.setValue(p);
           }));

    DesktopWaveformProgress desk({.songKey = QStringLiteral("12345"), .position = 0, .duration = 240000,
                                  .activeColor = QColor(0x21, 0x96, 0xF3), .onSeek = [](qint64) {}, .compact = false});
    desk.resize(900, 58);
    desk.show();
    if (!QTest::qWaitForWindowExposed(&desk))
        std::fprintf(stderr, "the desktop bar was never shown\n");
    DesktopWaveformProgress::Fields f{.songKey = QStringLiteral("12345"), .position = 0, .duration = 240000,
                                      .activeColor = QColor(0x21, 0x96, 0xF3), .onSeek = [](qint64) {}, .compact = false};
    report("desktop waveform progress, 900 x 58 px", frames(desk, [&](qint64 p) {
               f.position = p;
               desk.setFields(f);
           }));
    return 0;
}
