// The favourites library without the server, after a real sign-in (the
// stand-in's user with 250 favourites): two favourites are downloaded, then
// the server stops answering; the window's connectivity notices it and
// "Mi música" lists only the downloaded songs (desktop list and phone
// cards), and a tap plays one without a request. Also the economy shell's
// favourites after a switch into the mode while the server works.
#include "core/service_registry.h"
#include "presentation/my_music_library.h"
#include "real_window.h"
#include "reproductores/playback_controller.h"
#include "screens/desktop/desktop_shell.h"
#include "screens/desktop/economy_desktop_shell.h"
#include "screens/my_music_screen.h"
#include "services/connectivity_service.h"
#include "services/favorites_service.h"
#include "standin_media_size.h"

#include <QLabel>
#include <QListView>

namespace {
MyMusicScreen* shownLibrary(QWidget& window) { return shots::visibleChild<MyMusicScreen>(window); }
}  // namespace

int main(int argc, char** argv) {
    shots::FreshHome home;
    QApplication app(argc, argv);
    shots::SignedInWindow w(app.arguments());
    if (!w.signIn()) return 1;
    const QString user = w.shell()->userId();

    // The economy shell, entered from the desktop shell while the server works.
    if (w.setMode(AppDisplayMode::economy)) {
        EconomyDesktopShell* economy = shots::visibleChild<EconomyDesktopShell>(w.window());
        shots::waitFor([&] { return economy && !economy->isLoadingFavorites(); });
        auto* error = economy ? economy->findChild<QLabel*>(QStringLiteral("favoritesError")) : nullptr;
        std::printf("economy favourites: %d songs, error shown: %s\n", economy ? int(economy->favorites().size()) : -1,
                    error && !error->isHidden() ? qPrintable(error->text()) : "no");
        w.save(QStringLiteral("economy_favorites_after_switch"), 900);
    }

    // Two favourites downloaded while online (song-sized files).
    setStandinMinimumMediaBytes(w.server(), 400 * 1024, 80 * 1024);
    if (!w.setMode(AppDisplayMode::pc)) {
        std::fprintf(stderr, "the desktop shell did not appear\n");
        return 1;
    }
    if (auto* desktop = shots::visibleChild<DesktopShell>(w.window())) desktop->_openSection(3);
    shots::waitFor([&] { MyMusicScreen* s = shownLibrary(w.window()); return s && s->shownSongs().size() > 100; });
    MyMusicScreen* library = shownLibrary(w.window());
    if (!library) {
        std::fprintf(stderr, "no library on screen\n");
        return 1;
    }
    const SongList all = library->shownSongs();
    for (int i = 0; i < 2 && i < all.size(); ++i) {
        bool done = false;
        QObject context;
        QObject::connect(library->library(), &MyMusicLibrary::singleDownloadFinished, &context, [&] { done = true; });
        detach(library->library()->_downloadSingle(all[i]));
        shots::waitFor([&] { return done; }, 30000);
    }

    // The server stops answering; the window's connectivity check says so.
    StandinBehaviour gone;
    gone.resetConnection = true;
    w.server().setBehaviour(QStringLiteral("/api/v3/*"), gone);
    w.server().setBehaviour(QStringLiteral("/media/*"), gone);
    auto connectivity = ServiceRegistry::of(&w.window()).get<ConnectivityService>();
    if (connectivity) {
        // Three failed checks: offline, and the automatic offline-only mode.
        bool checked = false;
        detach([](bool* checked, std::shared_ptr<ConnectivityService> c) -> QCoro::Task<void> {
            for (int i = 0; i < NetworkHealthService::kFailuresForAutomaticOffline; ++i) co_await c->reconnect();
            *checked = true;
        }(&checked, connectivity));
        shots::waitFor([&] { return checked; }, 30000);
    }
    shots::waitFor([&] { MyMusicScreen* s = shownLibrary(w.window()); return s && s->shownSongs().size() <= 2; });
    library = shownLibrary(w.window());
    std::printf("offline library: %d songs shown of %d favourites\n", library ? int(library->shownSongs().size()) : -1,
                int(FavoritesNotifier::notifier().value().size()));
    w.save(QStringLiteral("offline_my_music_pc"), 1200);

    // One tap plays a downloaded song; nothing goes to the server.
    w.server().clearRequests();
    if (library && !library->shownSongs().isEmpty() && library->embeddedList()) {
        QListView* list = library->embeddedList();
        const QRect row = list->visualRect(list->model()->index(0, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(row.left() + row.width() / 3, row.center().y()));
        shots::waitFor([&] { return PlaybackController::instance().isPlayingNotifier.value(); }, 10000);
    }
    shots::settle(800);
    std::printf("offline tap: playing %s, %d requests to the server\n",
                PlaybackController::instance().isPlayingNotifier.value() ? "yes" : "no",
                int(w.server().requests().size()));
    for (const StandinRequest& r : w.server().requests()) std::printf("  request while offline: %s %s\n", r.method.constData(), qPrintable(r.path));
    w.save(QStringLiteral("offline_my_music_playing_pc"), 600);

    if (w.setMode(AppDisplayMode::mobile)) {
        if (ScreenManager* m = w.shell()) detach(m->_onTabChanged(3));
        shots::settle(800);
        w.save(QStringLiteral("offline_my_music_mobile"), 900);
    }
    return 0;
}
