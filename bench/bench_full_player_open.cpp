// Opening the full player from the mini player bar after a real sign-in,
// playing a stand-in song on a phone-sized window: the time from the tap on
// the bar until the window has painted the full player's first frame
// (built, laid out and drawn). Median and worst of 30 openings.
#include "../tools/screenshots/real_window.h"
#include "reproductores/full_player.h"
#include "reproductores/mini_player.h"
#include "reproductores/playback_controller.h"

#include <QElapsedTimer>
#include <algorithm>

int main(int argc, char** argv) {
    shots::FreshHome home;
    QApplication app(argc, argv);
    shots::SignedInWindow w(app.arguments());
    const SongList songs = w.signInOnPhone();
    if (songs.isEmpty()) return 1;
    QCoro::waitFor(PlaybackController::instance().playSong(songs.first(), 0, songs));
    ScreenManager* shell = w.shell();
    auto mini = [&]() -> MiniPlayer* { return shell && shell->phoneShell() ? shell->phoneShell()->miniPlayer() : nullptr; };
    if (!shots::waitFor([&] { return mini() != nullptr; })) return 1;
    shots::settle(1500);
    QList<double> times;
    for (int round = 0; round < 30; ++round) {
        MiniPlayer* bar = mini();
        if (!bar) return 1;
        const QPoint tap(bar->width() / 3, 12);
        QElapsedTimer t;
        t.start();
        QTest::mouseClick(bar, Qt::LeftButton, {}, tap);
        FullPlayer* full = shell->phoneShell()->fullPlayer();
        if (!full) return 1;
        w.window().repaint();
        times << t.nsecsElapsed() / 1e6;
        shots::settle(300);
        shell->closeFullPlayer();
        shots::settle(200);
    }
    std::sort(times.begin(), times.end());
    std::printf("open full player from mini bar, first frame: median %.2f ms, max %.2f ms (%lld openings)\n",
                times[times.size() / 2], times.last(), static_cast<long long>(times.size()));
    return 0;
}
