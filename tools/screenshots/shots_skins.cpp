// The full player's drawn skins in a real window after a real sign-in,
// playing a stand-in song with a long title, two artists and an album, on
// repeat one and in the favourites: each skin on a phone-sized window
// (430 x 932), a short one (430 x 640) and a low wide one (880 x 600).
#include "real_window.h"
#include "interfaces/skin_kit.h"
#include "interfaces/skin_mobile_focus.h"
#include "platform/preferences_store.h"
#include "reproductores/full_player.h"
#include "reproductores/playback_controller.h"
#include "services/favorites_service.h"

int main(int argc, char** argv) {
    shots::FreshHome home;
    QApplication app(argc, argv);
    shots::SignedInWindow w(app.arguments());
    const SongList songs = w.signInOnPhone();
    if (songs.isEmpty()) return 1;
    // The song with the longest title among those with two artists and an album.
    int at = -1;
    for (int i = 0; i < songs.size(); ++i) {
        const SongPtr& s = songs[i];
        if (!s->artist_es || s->artist_es->size() < 2 || !s->album) continue;
        if (at < 0 || s->title.size() > songs[at]->title.size()) at = i;
    }
    if (at < 0) at = 0;
    std::printf("fixture song %s: %s\n", qPrintable(songs[at]->id), qPrintable(songs[at]->title));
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

    // VEXA_SHOT_SKINS=a,b limits the run to those members.
    const QStringList only = qEnvironmentVariable("VEXA_SHOT_SKINS").split(QLatin1Char(','), Qt::SkipEmptyParts);
    auto shoot = [&](PlayerSkin skin, QSize size) {
        const QString name = player_skins::memberName(skin);
        if (!only.isEmpty() && !only.contains(name)) return true;
        PreferencesStore::instance().setString(QString::fromLatin1(FullPlayer::kSkinKey), name);
        if (!w.setMode(AppDisplayMode::mobile, size)) return false;
        shell->openFullPlayer();
        full = shell->phoneShell() ? shell->phoneShell()->fullPlayer() : nullptr;
        if (!full || !shots::waitFor([&] { return full->skinRead(); })) return false;
        w.save(QStringLiteral("skin_%1_%2x%3").arg(name).arg(size.width()).arg(size.height()), 2500);
        shell->closeFullPlayer();
        shots::settle(400);
        return true;
    };
    // VEXA_SHOT_SIZES=430x932,1600x1000 shoots the members VEXA_SHOT_SKINS
    // names (any member) at those sizes only.
    const QStringList sizes = qEnvironmentVariable("VEXA_SHOT_SIZES").split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (!sizes.isEmpty()) {
        for (const QString& name : only)
            for (const QString& size : sizes) {
                const QStringList wh = size.split(QLatin1Char('x'));
                if (wh.size() != 2) return 1;
                if (!shoot(player_skins::parsePlayerSkin(name), QSize(wh[0].toInt(), wh[1].toInt()))) return 1;
            }
        return 0;
    }
    for (PlayerSkin skin : {PlayerSkin::modern, PlayerSkin::wmp, PlayerSkin::noventas, PlayerSkin::gd, PlayerSkin::mobileFocus})
        for (QSize size : {QSize(430, 932), QSize(880, 600)})
            if (!shoot(skin, size)) return 1;
    // Every skin on a short phone (430 x 640).
    for (int m = 0; m <= int(PlayerSkin::mobileFocus); ++m)
        if (!shoot(PlayerSkin(m), QSize(430, 640))) return 1;
    // The media player, profile page, castle hall and cat café also at a desktop size.
    if (!shoot(PlayerSkin::wmp, QSize(1280, 720))) return 1;
    for (PlayerSkin skin : {PlayerSkin::mys, PlayerSkin::medieval, PlayerSkin::gatos})
        for (QSize size : {QSize(430, 932), QSize(880, 600), QSize(1280, 720)})
            if (!shoot(skin, size)) return 1;
    // The focus look with its sheet opened from the "Módulos" pill (over the
    // softened band behind it) and with the lyrics in its cover (over the
    // dim layer).
    if (only.isEmpty() || only.contains(QStringLiteral("mobileFocus"))) {
        PreferencesStore::instance().setString(QString::fromLatin1(FullPlayer::kSkinKey), QStringLiteral("mobileFocus"));
        if (!w.setMode(AppDisplayMode::mobile, QSize(430, 932))) return 1;
        shell->openFullPlayer();
        full = shell->phoneShell() ? shell->phoneShell()->fullPlayer() : nullptr;
        if (!full || !shots::waitFor([&] { return full->skinRead(); })) return 1;
        auto* focus = full->findChild<MobileFocusSkin*>();
        if (!focus || !focus->control(QStringLiteral("modules"))) return 1;
        focus->control(QStringLiteral("modules"))->click();
        w.save(QStringLiteral("skin_mobileFocus_open_430x932"), 1500);
        focus->control(QStringLiteral("handle"))->click();
        shots::settle(600);
        focus->coverTapped();
        w.save(QStringLiteral("skin_mobileFocus_lyrics_430x932"), 1500);
        shell->closeFullPlayer();
        shots::settle(400);
    }
    return 0;
}
