// The level-run skin in a real window after a real sign-in, at 430 x 932
// and 1600 x 1000: the steady run (the song playing, the cube riding the
// bar) and moments of the ending on a clock stepped by hand (the flight,
// the explosion under its flash, the explosion after the flash).
#include "real_window.h"
#include "interfaces/skin_gd.h"
#include "interfaces/skin_kit.h"
#include "platform/preferences_store.h"
#include "reproductores/full_player.h"
#include "reproductores/playback_controller.h"

int main(int argc, char** argv) {
    shots::FreshHome home;
    QApplication app(argc, argv);
    shots::SignedInWindow w(app.arguments());
    const SongList songs = w.signInOnPhone();
    if (songs.isEmpty()) return 1;
    PlaybackController& pc = PlaybackController::instance();
    while (pc.repeatMode() != RepeatMode::one) pc.toggleRepeat();
    PreferencesStore::instance().setString(QString::fromLatin1(FullPlayer::kSkinKey), QStringLiteral("gd"));
    ScreenManager* shell = w.shell();
    for (QSize size : {QSize(430, 932), QSize(1600, 1000)}) {
        const QString tag = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        if (!w.setMode(AppDisplayMode::mobile, size)) return 1;
        QCoro::waitFor(pc.playSong(songs.first(), 0, songs));
        shell->openFullPlayer();
        FullPlayer* full = shell->phoneShell() ? shell->phoneShell()->fullPlayer() : nullptr;
        if (!full || !shots::waitFor([&] { return full->skinRead(); })) return 1;
        auto* gd = qobject_cast<GeometryDashSkin*>(full->skinView());
        if (!gd) return 1;
        // The steady run: a moment mid-song (the stand-in's songs are short:
        // paused there so the bar shows the middle, then playing again).
        shots::waitFor([&] { return pc.durationNotifier.value() > 0; });
        const qint64 duration = pc.durationNotifier.value();
        QCoro::waitFor(pc.seek(duration / 2));
        shots::settle(300);
        w.save(QStringLiteral("skin_gd_steady_") + tag, 600);

        // The ending on a hand-stepped clock, paused near the end.
        SkinClock::setManualForTests(true);
        QCoro::waitFor(pc.togglePlayPause());
        QCoro::waitFor(pc.seek(duration - 150));
        if (!shots::waitFor([&] { return gd->cubeFlying(); }, 5000)) {
            std::fprintf(stderr, "the ending did not start\n");
            return 1;
        }
        full->skinClock()->step(300);  // half the flight
        w.save(QStringLiteral("skin_gd_flight_") + tag, 0);
        full->skinClock()->step(300 + 435);  // the explosion at 0.3, under its flash
        w.save(QStringLiteral("skin_gd_flash_") + tag, 0);
        full->skinClock()->step(435);  // the explosion at 0.6, the flash gone
        w.save(QStringLiteral("skin_gd_explosion_") + tag, 0);
        SkinClock::setManualForTests(false);
        QCoro::waitFor(pc.togglePlayPause());
        shell->closeFullPlayer();
        shots::settle(400);
    }
    return 0;
}
