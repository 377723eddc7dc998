// What the signed-in shells open from their own controls, from a real
// window after a real sign-in: the song menu's playlist dialog from the
// economy shell's favourites, the desktop player panel with its mini player
// button, a playlist inside the desktop playlists section, the full player
// with an A-B loop, and the explore place.
#include "real_window.h"

#include "interfaces/skin_modern.h"
#include "platform/json.h"
#include "reproductores/full_player.h"
#include "reproductores/playback_controller.h"
#include "screens/desktop/desktop_home_experience.h"
#include "screens/desktop/desktop_shell.h"
#include "screens/desktop/economy_desktop_shell.h"
#include "screens/playlists_screen.h"
#include "standin_catalogue.h"
#include "widgets/song_context_menu.h"

#include <QListView>

namespace {
void clearRoutes() {
    while (rootNavigatorKey() && rootNavigatorKey()->depth() > 1) rootNavigatorKey()->pop();
}
}  // namespace

int main(int argc, char** argv) {
    shots::FreshHome home;
    QApplication app(argc, argv);
    shots::SignedInWindow w(app.arguments());
    if (!w.signIn()) return 1;
    const qint64 mine = w.server().catalogue().createPlaylist(Json{{"nombre", "Mañanas de domingo"}, {"usuario_id", 5}, {"publica", true},
                                               {"portada_url", "/media/covers/3.jpg"},
                                               {"canciones", Json{2, 4, 9, 11, 14, 20}}});
    const SongList songs = w.catalogueSongs(QStringLiteral("a"), 12);
    if (!songs.isEmpty()) {
        bool started = false;
        detach([](SongList queue, bool* done) -> QCoro::Task<void> {
            co_await PlaybackController::instance().playSong(queue.first(), 0, queue);
            *done = true;
        }(songs, &started));
        shots::waitFor([&] { return started; });
    }

    // Economy shell: the song menu's "Añadir a una playlist" on a favourite.
    if (w.setMode(AppDisplayMode::economy)) {
        auto* shell = qobject_cast<EconomyDesktopShell*>(w.shell()->shellWidget());
        QListView* view = shell ? shell->favoritesView() : nullptr;
        if (view && shots::waitFor([&] { return view->model() && view->model()->rowCount() > 0; })) {
            const QRect row = view->visualRect(view->model()->index(0, 0));
            QTest::mousePress(view->viewport(), Qt::RightButton, {}, row.center());
            SongContextMenu* menu = nullptr;
            if (shots::waitFor([&] { return (menu = w.window().findChild<SongContextMenu*>()) && menu->isVisible(); })) {
                w.save(QStringLiteral("wiring_song_menu_economy"), 400);
                QTest::mouseClick(menu->entry(QStringLiteral("add_to_playlist")), Qt::LeftButton);
                w.save(QStringLiteral("wiring_add_to_playlist_economy"), 1500);
            }
        }
        clearRoutes();
    }

    // Full desktop: the player panel (with "Mini reproductor") and a
    // playlist inside the playlists section.
    if (w.setMode(AppDisplayMode::pc)) {
        w.save(QStringLiteral("wiring_desktop_player_panel_pc"), 1500);
        if (auto* shell = qobject_cast<DesktopShell*>(w.shell()->shellWidget())) {
            shell->_openSection(4);
            PlaylistsScreen* list = nullptr;
            shots::waitFor([&] { return (list = qobject_cast<PlaylistsScreen*>(shell->home()->embeddedBody())); });
            shots::settle(1200);
            if (list) {
                list->_navigateToPlaylistDetail(Json{{"id", mine}, {"nombre", "Mañanas de domingo"}, {"usuario_id", 5}});
                w.save(QStringLiteral("wiring_playlist_in_section_pc"), 2000);
            }
            shell->_openSection(0);
        }
    }

    // Phone shell: the full player with an A-B loop, and the explore place.
    if (w.setMode(AppDisplayMode::mobile)) {
        ScreenManager* manager = w.shell();
        manager->openFullPlayer();
        FullPlayer* player = nullptr;
        shots::waitFor([&] { return (player = manager->phoneShell()->fullPlayer()); });
        auto& pc = PlaybackController::instance();
        const qint64 duration = pc.durationNotifier.value();
        pc.setLoopStart(duration > 0 ? duration / 4 : 30000);
        pc.setLoopEnd(duration > 0 ? duration * 3 / 5 : 90000);
        w.save(QStringLiteral("wiring_full_player_ab_loop_mobile"), 1500);
        pc.clearLoop();
        manager->closeFullPlayer();
        shots::settle(400);
        detach(manager->_onTabChanged(1));
        w.save(QStringLiteral("wiring_explore_place_mobile"), 2500);
    }
    return 0;
}
