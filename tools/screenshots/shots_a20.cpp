// The player screens in a real window, playing a stand-in song: the mini
// player bar, and the full player with its queue, history and lyrics tabs,
// on a phone-sized window and on a wide one.
#include "real_window.h"
#include "interfaces/skin_modern.h"
#include "reproductores/full_player.h"
#include "reproductores/mini_player.h"
#include "reproductores/mini_player_window.h"
#include "reproductores/playback_controller.h"

int main(int argc, char** argv) {
    shots::FreshHome home;
    QApplication app(argc, argv);
    shots::SignedInWindow w(app.arguments());
    const SongList songs = w.signInOnPhone();
    if (songs.size() < 2) return 1;
    // The stand-in's clips last a few seconds: the song repeats so every
    // picture shows the same one (with its timed lyrics).
    int at = 1;
    while (at < songs.size() && songs[at]->id.toLongLong() % 5 == 0) ++at;
    PlaybackController::instance().toggleRepeat();
    QCoro::waitFor(PlaybackController::instance().playSong(songs[at], at, songs));
    ScreenManager* shell = w.shell();
    if (!shots::waitFor([&] { return shell->phoneShell() && shell->phoneShell()->miniPlayer(); })) return 1;
    w.save(QStringLiteral("player_mini_bar_mobile"), 2500);

    auto shootPlayer = [&](const QString& suffix) {
        shell->openFullPlayer();
        FullPlayer* full = shell->phoneShell() ? shell->phoneShell()->fullPlayer() : nullptr;
        if (!full) return;
        auto* skin = qobject_cast<ModernSkin*>(full->skinView());
        if (!skin) return;
        w.save(QStringLiteral("player_full_") + suffix, 2000);
        skin->showTab(SkinPanelHost::Queue);
        w.save(QStringLiteral("player_queue_") + suffix, 1200);
        skin->showTab(SkinPanelHost::History);
        w.save(QStringLiteral("player_history_") + suffix, 1500);
        skin->showTab(SkinPanelHost::Lyrics);
        w.save(QStringLiteral("player_lyrics_") + suffix, 2500);
        shell->closeFullPlayer();
    };
    shootPlayer(QStringLiteral("mobile"));
    // A wide phone-style window: player and panel side by side.
    if (w.setMode(AppDisplayMode::mobile, QSize(1100, 750))) {
        w.save(QStringLiteral("player_mini_bar_wide"), 1500);
        shootPlayer(QStringLiteral("wide"));
    }
    // The small player window in both styles, with its panel.
    if (!w.setMode(AppDisplayMode::mobile, QSize(430, 932))) return 1;
    MiniPlayer* bar = shell->phoneShell() ? shell->phoneShell()->miniPlayer() : nullptr;
    if (!bar || !bar->config().onOpenMiniWindow) return 1;
    bar->config().onOpenMiniWindow();
    MiniPlayerWindow* mini = nullptr;
    if (!shots::waitFor([&] { return (mini = w.window().findChild<MiniPlayerWindow*>()) != nullptr; })) return 1;
    w.save(QStringLiteral("player_mini_window_glass"), 1500);
    QCoro::waitFor(mini->_togglePanel(0));
    w.save(QStringLiteral("player_mini_window_glass_queue"), 1200);
    QCoro::waitFor(mini->_togglePanel(1));
    w.save(QStringLiteral("player_mini_window_glass_lyrics"), 1500);
    QCoro::waitFor(mini->_closePanel());
    QCoro::waitFor(mini->_switchSkin());
    w.save(QStringLiteral("player_mini_window_taskbar"), 1200);
    QCoro::waitFor(mini->_togglePanel(0));
    w.save(QStringLiteral("player_mini_window_taskbar_queue"), 1200);
    QCoro::waitFor(mini->_closePanel());
    QCoro::waitFor(mini->_switchSkin());
    QCoro::waitFor(mini->_restoreWindow());
    w.save(QStringLiteral("player_after_mini_window"), 800);
    return 0;
}
