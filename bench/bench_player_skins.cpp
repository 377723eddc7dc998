// The drawn skins of the full player after a real sign-in, a stand-in song
// playing, on a phone-style window of 430 x 932 and of 1600 x 1000. For
// each skin: the median and worst time of one frame (the clock stepped by
// 16 ms, then the window repainted), the process's share of a core over 5 s
// with the animation running, and with effects off the frames the clock
// emitted and the share of a core over 5 s (the skin should draw nothing).
#include "../tools/screenshots/real_window.h"
#include "core/service_registry.h"
#include "interfaces/skin_kit.h"
#include "platform/preferences_store.h"
#include "reproductores/full_player.h"
#include "reproductores/playback_controller.h"
#include "servicios/settings_notifier.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <sys/resource.h>

namespace {
double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The share of one core the process used over `ms` of the event loop (a
// real wait: the loop sleeps when nothing is due).
double coreShare(int ms) {
    QElapsedTimer wall;
    wall.start();
    const double c0 = cpuSeconds();
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return 100.0 * (cpuSeconds() - c0) / (double(wall.nsecsElapsed()) / 1e9);
}
}  // namespace

int main(int argc, char** argv) {
    shots::FreshHome home;
    QApplication app(argc, argv);
    shots::SignedInWindow w(app.arguments());
    if (!w.signIn()) return 1;
    if (!w.setMode(AppDisplayMode::mobile, QSize(430, 932))) return 1;
    const SongList songs = w.catalogueSongs();
    if (songs.isEmpty()) return 1;
    QCoro::waitFor(PlaybackController::instance().playSong(songs.first(), 0, songs));
    ScreenManager* shell = w.shell();
    if (!shots::waitFor([&] { return shell->phoneShell() && shell->phoneShell()->miniPlayer(); })) return 1;

    // Stored names given on the command line measure only those skins.
    QList<PlayerSkin> skins{PlayerSkin::modern, PlayerSkin::wmp, PlayerSkin::noventas, PlayerSkin::gd, PlayerSkin::mobileFocus,
                             PlayerSkin::w7a, PlayerSkin::aero, PlayerSkin::cyber,
                             PlayerSkin::mys, PlayerSkin::medieval, PlayerSkin::gatos};
    QList<PlayerSkin> chosen;
    for (const QString& arg : app.arguments().mid(1))
        if (player_skins::memberName(player_skins::parsePlayerSkin(arg)) == arg) chosen << player_skins::parsePlayerSkin(arg);
    if (!chosen.isEmpty()) skins = chosen;
    const QList<QSize> sizes{QSize(430, 932), QSize(1600, 1000)};
    for (QSize size : sizes) {
        if (!w.setMode(AppDisplayMode::mobile, size)) return 1;
        for (PlayerSkin skin : skins) {
            const QString name = player_skins::memberName(skin);
            // VEXA_BENCH_SKINS (member names, comma-separated) picks skins.
            const QStringList only = qEnvironmentVariable("VEXA_BENCH_SKINS").split(QLatin1Char(','), Qt::SkipEmptyParts);
            if (!only.isEmpty() && !only.contains(name)) continue;
            PreferencesStore::instance().setString(QString::fromLatin1(FullPlayer::kSkinKey), name);
            auto settings = ServiceRegistry::of(&w.window()).get<SettingsNotifier>();
            if (settings) settings->setFullEffects(true);
            shell->openFullPlayer();
            FullPlayer* full = shell->phoneShell() ? shell->phoneShell()->fullPlayer() : nullptr;
            if (!full || !shots::waitFor([&] { return full->skinRead(); })) return 1;
            shots::settle(800);

            // Frames: the clock stepped by hand, the window drawn at once.
            SkinClock::setManualForTests(true);
            full->skinClock()->setWanted(true);
            QList<double> frames;
            for (int i = 0; i < 120; ++i) {
                QElapsedTimer t;
                t.start();
                full->skinClock()->step(16);
                w.window().repaint();
                frames << t.nsecsElapsed() / 1e6;
            }
            std::sort(frames.begin(), frames.end());
            SkinClock::setManualForTests(false);
            full->setConfig(full->config());  // the clock runs on its own again
            const double running = coreShare(5000);
            std::printf("%s %dx%d: frame median %.2f ms, max %.2f ms; animation running %.1f %% of a core\n",
                        qPrintable(name), size.width(), size.height(), frames[frames.size() / 2], frames.last(), running);
            shell->closeFullPlayer();
            shots::settle(300);

            // Effects off: the clock stands still.
            if (settings) settings->setFullEffects(false);
            shell->openFullPlayer();
            full = shell->phoneShell() ? shell->phoneShell()->fullPlayer() : nullptr;
            if (!full || !shots::waitFor([&] { return full->skinRead(); })) return 1;
            QCoro::waitFor(PlaybackController::instance().togglePlayPause());  // no position updates either
            shots::settle(800);
            const int before = full->skinClock()->framesEmitted();
            const double idle = coreShare(5000);
            std::printf("%s %dx%d effects off: %d clock frames in 5 s, %.1f %% of a core\n", qPrintable(name),
                        size.width(), size.height(), full->skinClock()->framesEmitted() - before, idle);
            QCoro::waitFor(PlaybackController::instance().togglePlayPause());
            shell->closeFullPlayer();
            shots::settle(300);
        }
    }
    return 0;
}
