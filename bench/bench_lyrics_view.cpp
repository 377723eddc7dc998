// The synchronised lyrics panel following the play position: a 300-line
// song with timed words in a phone-sized panel (scrolling list), the
// position advanced as playback does and the panel repainted after each
// step, centring animations included. Each frame is the position step plus
// the synchronous repaint of the panel, as a user sees it.
#include "platform/preferences_store.h"
#include "timed_song_300.h"
#include "widgets/synced_lyrics_view.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QTemporaryDir dir;
    PreferencesStore::openInstanceAt(QDir(dir.path()).filePath(QStringLiteral("prefs")));

    qint64 position = 0;
    LyricsPanelHooks hooks;
    auto song = Song::make(Song::Init{.id = QStringLiteral("1"), .title = QStringLiteral("Larga")});
    hooks.currentSong = [&] { return song; };
    hooks.position = [&] { return position; };
    hooks.onSeek = [](qint64) {};
    const Json map = timedSong300();
    hooks.fetch = [&map](QString) -> QCoro::Task<std::optional<Json>> {
        const std::optional<Json> copy = map;
        co_return copy;
    };
    LyricsPanelState state(hooks);
    SyncedLyricsView view(&state);
    view.resize(430, 800);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view))
        std::fprintf(stderr, "the panel was never shown\n");
    QElapsedTimer wait;
    wait.start();
    while (state.lines.size() != 300 && wait.elapsed() < 5000)
        QCoreApplication::processEvents();
    if (state.lines.size() != 300) {
        std::fprintf(stderr, "the lyrics never loaded\n");
        return 1;
    }
    QElapsedTimer shown;
    shown.start();
    view.repaint();
    const double firstMs = shown.nsecsElapsed() / 1e6;
    // What the start-up left posted (window exposure, polish) is not a frame.
    QElapsedTimer settle;
    settle.start();
    QCoreApplication::processEvents();
    const double settleMs = settle.nsecsElapsed() / 1e6;

    // 16 ms steps through 60 s, then 100 ms steps to the end of the song
    // (each step may start a 400 ms centring animation, which runs on).
    std::vector<double> ms;
    auto frame = [&](qint64 pos) {
        QElapsedTimer t;
        t.start();
        position = pos;
        view.refreshPosition();
        QCoreApplication::processEvents();
        view.repaint();
        ms.push_back(t.nsecsElapsed() / 1e6);
        if (ms.back() > 12 && qEnvironmentVariableIsSet("VEXA_BENCH_VERBOSE"))
            std::fprintf(stderr, "slow frame at %lld ms: %.2f ms\n", static_cast<long long>(pos), ms.back());
    };
    for (qint64 p = 0; p < 60000; p += 16)
        frame(p);
    for (qint64 p = 60000; p < 900000; p += 100)
        frame(p);
    std::sort(ms.begin(), ms.end());
    const double over16 = double(std::count_if(ms.begin(), ms.end(), [](double v) { return v > 16; }));
    std::printf("lyrics panel, 300 timed lines with words, %zu frames: median %.2f ms, p95 %.2f ms, p99 %.2f ms, "
                "max %.2f ms, frames over 16 ms: %.0f\n",
                ms.size(), ms[ms.size() / 2], ms[size_t(ms.size() * 0.95)], ms[size_t(ms.size() * 0.99)], ms.back(),
                over16);
    std::printf("lyrics panel, showing the 300 loaded lines (the window's start-up events included): %.2f ms\n",
                firstMs + settleMs);
    return 0;
}
