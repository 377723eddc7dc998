// The phone-style focus look's motions in the real full player after a real
// sign-in, a stand-in song playing, rich effects on: the time of one frame
// (the clock stepped by 16 ms, then the window repainted) while it stands
// (only the sheet's arrow bounces: the reference), while the sheet opens and
// closes (cross-fade, height, the softened band behind it), while the cover
// shows and leaves its lyrics (box size, dim layer) and while the cover is
// dragged and springs back (hints, disc turn); the time of each change
// itself (the pictures it makes); and the share of a core over 5 s with the
// real clock while the sheet opens and closes every 600 ms.
#include "../tools/screenshots/real_window.h"
#include "measure_support.h"
#include "core/service_registry.h"
#include "interfaces/skin_kit.h"
#include "interfaces/skin_mobile_focus.h"
#include "platform/preferences_store.h"
#include "reproductores/full_player.h"
#include "reproductores/playback_controller.h"
#include "servicios/settings_notifier.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <unistd.h>

namespace {
struct Figures {
    QList<double> frames, changes;
    void print(const char* what, QSize size) {
        std::sort(frames.begin(), frames.end());
        std::sort(changes.begin(), changes.end());
        auto at = [](const QList<double>& v, double q) { return v.isEmpty() ? 0.0 : v[int(q * (v.size() - 1))]; };
        std::printf("%dx%d %s: frame min %.2f median %.2f max %.2f ms (%d frames)", size.width(), size.height(), what,
                    at(frames, 0), at(frames, 0.5), at(frames, 1), int(frames.size()));
        if (!changes.isEmpty())
            std::printf("; change min %.2f median %.2f max %.2f ms", at(changes, 0), at(changes, 0.5), at(changes, 1));
        std::printf("\n");
    }
};
}  // namespace

int main(int argc, char** argv) {
    shots::FreshHome home;
    QApplication app(argc, argv);
    shots::SignedInWindow w(app.arguments());
    const SongList songs = w.signInOnPhone();
    if (songs.isEmpty()) return 1;
    QCoro::waitFor(PlaybackController::instance().playSong(songs.first(), 0, songs));
    ScreenManager* shell = w.shell();
    if (!shots::waitFor([&] { return shell->phoneShell() && shell->phoneShell()->miniPlayer(); })) return 1;
    PreferencesStore::instance().setString(QString::fromLatin1(FullPlayer::kSkinKey), QStringLiteral("mobileFocus"));
    if (auto settings = ServiceRegistry::of(&w.window()).get<SettingsNotifier>()) settings->setFullEffects(true);

    for (QSize size : {QSize(430, 932), QSize(1600, 1000)}) {
        if (!w.setMode(AppDisplayMode::mobile, size)) return 1;
        shell->openFullPlayer();
        FullPlayer* full = shell->phoneShell() ? shell->phoneShell()->fullPlayer() : nullptr;
        if (!full || !shots::waitFor([&] { return full->skinRead(); })) return 1;
        shots::settle(800);
        auto* skin = full->findChild<MobileFocusSkin*>();
        if (!skin || !skin->richEffects()) return 1;
        const bool portrait = !skin->flags().isLandscape;

        SkinClock::setManualForTests(true);
        SkinClock* clock = full->skinClock();
        clock->setWanted(true);
        auto frame = [&](Figures& f) {
            QElapsedTimer t;
            t.start();
            clock->step(16);
            skin->window()->repaint();
            f.frames << t.nsecsElapsed() / 1e6;
        };
        auto change = [&](Figures& f, const std::function<void()>& fn) {
            QElapsedTimer t;
            t.start();
            fn();
            QCoreApplication::processEvents();
            skin->window()->repaint();
            f.changes << t.nsecsElapsed() / 1e6;
        };

        Figures standing;
        for (int i = 0; i < 120; ++i) frame(standing);
        standing.print("standing (arrow bounce)", size);

        if (portrait) {
            Figures sheet;
            for (int round = 0; round < 6; ++round) {
                change(sheet, [&] { skin->setModulesOpen(true); });
                for (int i = 0; i < 20; ++i) frame(sheet);
                change(sheet, [&] { skin->setModulesOpen(false); });
                for (int i = 0; i < 20; ++i) frame(sheet);
            }
            sheet.print("sheet opening and closing", size);
        }

        Figures lyrics;
        for (int round = 0; round < 6; ++round) {
            change(lyrics, [&] { skin->coverTapped(); });
            for (int i = 0; i < 25; ++i) frame(lyrics);
            change(lyrics, [&] { skin->closeCoverLyrics(); });
            for (int i = 0; i < 25; ++i) frame(lyrics);
        }
        lyrics.print("cover lyrics in and out (box, dim)", size);

        Figures drag;
        for (int round = 0; round < 6; ++round) {
            skin->coverDragStarted();
            // A drag short of a swipe: the hints light up and the disc turns.
            for (int i = 0; i < 9; ++i) {
                QElapsedTimer t;
                t.start();
                skin->coverDragged(round % 2 ? -8 : 8);
                clock->step(16);
                skin->window()->repaint();
                drag.frames << t.nsecsElapsed() / 1e6;
            }
            skin->coverDragEnded(0);
            for (int i = 0; i < 40; ++i) frame(drag);
        }
        drag.print("cover dragged and springing back (hints, turn)", size);

        // The real clock while the sheet (portrait) or the cover's lyrics
        // (landscape) come and go every 600 ms.
        SkinClock::setManualForTests(false);
        full->setConfig(full->config());
        QTimer flip;
        bool open = false;
        QObject::connect(&flip, &QTimer::timeout, skin, [&] {
            open = !open;
            if (portrait) skin->setModulesOpen(open);
            else if (open) skin->coverTapped();
            else skin->closeCoverLyrics();
        });
        flip.start(600);
        QElapsedTimer wall;
        wall.start();
        const double c0 = bench::cpuSeconds(getpid());
        QEventLoop loop;
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        loop.exec();
        flip.stop();
        std::printf("%dx%d changing every 600 ms: %.1f %% of a core\n", size.width(), size.height(),
                    100.0 * (bench::cpuSeconds(getpid()) - c0) / (double(wall.nsecsElapsed()) / 1e9));
        shell->closeFullPlayer();
        shots::settle(300);
    }
    return 0;
}
