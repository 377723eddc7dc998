// The glass-desktop, frosted-sky and neon-terminal skins of the full player
// in a real window after a real sign-in, playing a stand-in song with a long
// title, two artists and an album, on repeat one and in the favourites: a
// phone-sized window (430 x 932), a low wide one (880 x 600) and a desktop
// one (1280 x 720); the boot sequences have ended when each is saved. Also
// one frame of each boot sequence, caught on the stepped clock.
#include "real_window.h"
#include "interfaces/skin_kit.h"
#include "platform/preferences_store.h"
#include "reproductores/full_player.h"
#include "reproductores/playback_controller.h"
#include "services/favorites_service.h"
#include "servicios/settings_notifier.h"
#include "core/service_registry.h"

int main(int argc, char** argv) {
    shots::FreshHome home;
    QApplication app(argc, argv);
    shots::SignedInWindow w(app.arguments());
    const SongList songs = w.signInOnPhone();
    if (songs.isEmpty()) return 1;
    int at = -1;
    for (int i = 0; i < songs.size(); ++i) {
        const SongPtr& s = songs[i];
        if (!s->artist_es || s->artist_es->size() < 2 || !s->album) continue;
        if (at < 0 || s->title.size() > songs[at]->title.size()) at = i;
    }
    if (at < 0) at = 0;
    PlaybackController::instance().toggleRepeat();  // none -> one
    QCoro::waitFor(PlaybackController::instance().playSong(songs[at], at, songs));
    ScreenManager* shell = w.shell();
    if (!shots::waitFor([&] { return shell->phoneShell() && shell->phoneShell()->miniPlayer(); })) return 1;
    shell->openFullPlayer();
    FullPlayer* full = shell->phoneShell() ? shell->phoneShell()->fullPlayer() : nullptr;
    if (!full) return 1;
    QCoro::waitFor(FavoritesService::addToFavorites(full->config().userId, songs[at], {}));
    shell->closeFullPlayer();
    shots::settle(500);
    if (auto settings = ServiceRegistry::of(&w.window()).get<SettingsNotifier>()) settings->setFullEffects(true);

    for (PlayerSkin skin : {PlayerSkin::w7a, PlayerSkin::aero, PlayerSkin::cyber}) {
        const QString name = player_skins::memberName(skin);
        PreferencesStore::instance().setString(QString::fromLatin1(FullPlayer::kSkinKey), name);
        for (QSize size : {QSize(430, 932), QSize(880, 600), QSize(1280, 720)}) {
            if (!w.setMode(AppDisplayMode::mobile, size)) return 1;
            shell->openFullPlayer();
            full = shell->phoneShell() ? shell->phoneShell()->fullPlayer() : nullptr;
            if (!full || !shots::waitFor([&] { return full->skinRead(); })) return 1;
            w.save(QStringLiteral("skin_%1_%2x%3").arg(name).arg(size.width()).arg(size.height()), 2500);
            shell->closeFullPlayer();
            shots::settle(400);
        }
    }
    // A frame inside each boot sequence: the clock stepped by hand.
    if (!w.setMode(AppDisplayMode::mobile, QSize(430, 932))) return 1;
    for (const auto& [skin, ms] : {std::pair{PlayerSkin::w7a, 700}, std::pair{PlayerSkin::cyber, 450}}) {
        const QString name = player_skins::memberName(skin);
        PreferencesStore::instance().setString(QString::fromLatin1(FullPlayer::kSkinKey), name);
        SkinClock::setManualForTests(true);
        shell->openFullPlayer();
        full = shell->phoneShell() ? shell->phoneShell()->fullPlayer() : nullptr;
        if (!full || !shots::waitFor([&] { return full->skinRead(); })) return 1;
        shots::settle(300);
        full->skinClock()->step(ms);
        w.save(QStringLiteral("skin_%1_boot_%2ms").arg(name).arg(ms), 200);
        SkinClock::setManualForTests(false);
        shell->closeFullPlayer();
        shots::settle(400);
    }
    return 0;
}
