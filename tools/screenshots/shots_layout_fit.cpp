// Boxes that follow their contents, in a real window after a real sign-in:
// the desktop player panel after a switch to economy and back (its cover at
// full size, drawn for its box, and the quality chip with its details), and
// the library title at 1600 x 1000, and the search results, artist and
// playlist headers on a 430 px phone, where the buttons wrap instead of
// cutting their labels.
#include "real_window.h"
#include "reproductores/playback_controller.h"
#include "standin_catalogue.h"
#include "screens/artist_detail_screen.h"
#include "screens/desktop/desktop_home_experience.h"
#include "screens/desktop/desktop_home_panels.h"
#include "screens/desktop/desktop_shell.h"
#include "screens/my_music_screen.h"
#include "screens/playlist_detail_screen.h"
#include "screens/search_screen.h"

#include <QEventLoop>
#include <QTimer>

namespace {
DesktopHomeExperience* frameOf(QWidget& window) {
    for (auto* h : window.findChildren<DesktopHomeExperience*>())
        if (h->isVisible()) return h;
    return nullptr;
}
}  // namespace

int main(int argc, char** argv) {
    shots::FreshHome fresh;
    QApplication app(argc, argv);
    shots::SignedInWindow w(app.arguments());
    if (!w.signIn()) return 1;
    const QString out =
        app.arguments().size() > 1 ? app.arguments()[1] : QDir::current().filePath(QStringLiteral("docs/screenshots"));
    const SongList songs = w.catalogueSongs(QStringLiteral("a"), 12);
    if (!songs.isEmpty()) {
        QEventLoop loop;
        auto task = [](SongList s, QEventLoop* l) -> QCoro::Task<void> {
            co_await PlaybackController::instance().playSong(s.first(), 0, s);
            l->quit();
        }(songs, &loop);
        QTimer::singleShot(15000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    auto savePart = [&](QWidget* part, const QString& name) {
        shots::settle(1200);
        const QString file = QDir(out).filePath(name + QStringLiteral(".png"));
        part->grab().save(file);
        std::printf("saved %s\n", qPrintable(file));
    };

    if (!w.setMode(AppDisplayMode::pc, QSize(1280, 720))) return 1;
    w.setMode(AppDisplayMode::economy, QSize(1100, 750));
    w.save(QStringLiteral("fit_economy_1100x750"), 1500);
    w.setMode(AppDisplayMode::pc, QSize(1280, 720));
    if (DesktopHomeExperience* home = frameOf(w.window())) {
        w.save(QStringLiteral("fit_pc_after_economy_1280x720"), 1500);
        savePart(home->playerPanel(), QStringLiteral("fit_player_panel_after_economy"));
    }
    w.setMode(AppDisplayMode::pc, QSize(1600, 1000));
    if (DesktopHomeExperience* home = frameOf(w.window()))
        savePart(home->playerPanel(), QStringLiteral("fit_player_panel_1600x1000"));

    // The library section at 1600 x 1000: its title beside its actions. The
    // shell shown now (an earlier one may still wait for its deletion).
    DesktopShell* desktop = nullptr;
    shots::waitFor([&] {
        for (DesktopShell* d : w.window().findChildren<DesktopShell*>())
            if (d->isVisible()) desktop = d;
        return desktop != nullptr;
    });
    if (desktop) {
        desktop->_openSection(3);
        shots::waitFor([&] {
            for (MyMusicScreen* s : w.window().findChildren<MyMusicScreen*>())
                if (s->isVisible()) return true;
            return false;
        });
        w.save(QStringLiteral("fit_my_music_1600x1000"), 2000);
        desktop->_openSection(0);
    }

    // The economy shell's library at 1600 x 1000: "Mi musica" beside its count.
    if (w.setMode(AppDisplayMode::economy, QSize(1600, 1000))) w.save(QStringLiteral("fit_economy_my_music_1600x1000"), 2000);

    w.setMode(AppDisplayMode::mobile, QSize(430, 932));
    {
        auto* search = new SearchScreen(QStringLiteral("5"));
        search->initialQuery = QStringLiteral("a");
        Route* r = w.openPage(search);
        w.save(QStringLiteral("fit_search_results_430"), 3000);
        w.closePage(r);
    }
    const QString artist = songs.isEmpty() || !songs.first()->artist ? QStringLiteral("Artista") : *songs.first()->artist;
    {
        Route* r = w.openPage(new ArtistDetailScreen(artist, [] {}, 0));
        w.save(QStringLiteral("fit_artist_header_430"), 2500);
        w.closePage(r);
    }
    {
        const qint64 id = w.server().catalogue().createPlaylist(
            Json{{"nombre", "Para correr"}, {"usuario_id", 5}, {"publica", true}, {"canciones", Json{5, 6, 7}}});
        Route* r = w.openPage(new PlaylistDetailScreen(std::make_shared<Json>(Json{{"id", id}, {"userId", "5"}}),
                                                       QStringLiteral("5")));
        w.save(QStringLiteral("fit_playlist_header_430"), 2500);
        w.closePage(r);
    }
    return 0;
}
