// The favourites library after a real sign-in (the stand-in's user with
// 250 favourites): the embedded list of the desktop shell, the desktop page
// with its grid, the phone cards in the phone shell, the swipe panes of a
// card, the download choice sheet, and the imported-playlist results page.
#include "presentation/my_music_library.h"
#include "real_window.h"
#include "screens/desktop/desktop_shell.h"
#include "screens/my_music_parts.h"
#include "screens/my_music_screen.h"
#include "screens/spotify_playlist_screen.h"
#include "widgets/song_swipe_actions.h"

#include <QListView>

namespace {
MyMusicScreen* shownLibrary(QWidget& window) {
    for (MyMusicScreen* s : window.findChildren<MyMusicScreen*>())
        if (s->isVisible()) return s;
    return nullptr;
}

Json importedItems(const SongList& songs) {
    Json items = Json::array();
    int i = 0;
    for (const SongPtr& s : songs) {
        Json item = {{"name", toStd(s->title)}, {"artists", Json::array({toStd(s->artist.value_or(QString()))})}};
        if (i % 4 != 3) {
            item["disponibleEnVexa"] = true;
            item["vexa"] = {{"id", toStd(s->id)},
                            {"audio_url", toStd(s->mediaKey())},
                            {"titulo", toStd(s->title)},
                            {"artista", toStd(s->artist_es ? s->artist_es->join(QStringLiteral(", ")) : QString())},
                            {"portada_url", toStd(s->thumb.value_or(QString()))},
                            {"album", toStd(s->album.value_or(QString()))}};
        } else {
            item["disponibleEnVexa"] = false;
        }
        items.push_back(item);
        ++i;
    }
    return items;
}
}  // namespace

int main(int argc, char** argv) {
    shots::FreshHome home;
    QApplication app(argc, argv);
    shots::SignedInWindow w(app.arguments());
    if (!w.signIn()) return 1;

    // Desktop shell: the library section shows the embedded list.
    if (w.setMode(AppDisplayMode::pc)) {
        if (auto* desktop = w.window().findChild<DesktopShell*>()) desktop->_openSection(3);
        shots::waitFor([&] { MyMusicScreen* s = shownLibrary(w.window()); return s && s->shownSongs().size() > 100; });
        w.save(QStringLiteral("favorites_library_embedded_pc"), 1500);
        // The desktop page with its grid, over the shell at full width.
        Route* page = w.openPage(new MyMusicScreen(QStringLiteral("5"), false));
        shots::waitFor([&] { MyMusicScreen* s = shownLibrary(w.window()); return s && s->layout() == MyMusicScreen::Layout::DesktopPage && s->shownSongs().size() > 100; });
        w.save(QStringLiteral("favorites_library_desktop_page"), 1800);
        if (MyMusicScreen* s = shownLibrary(w.window())) {
            s->searchBar()->setText(QStringLiteral("favorita 1"));
            shots::settle(500);
            w.save(QStringLiteral("favorites_library_desktop_search"), 900);
            s->searchBar()->setText(QStringLiteral("nada parecido"));
            shots::settle(500);
            w.save(QStringLiteral("favorites_library_desktop_empty"), 500);
            s->searchBar()->clear();
            shots::settle(400);
            detach(s->library()->_downloadAll());
            w.save(QStringLiteral("favorites_download_sheet"), 700);
            rootNavigatorKey()->pop();
            shots::settle(300);
        }
        w.closePage(page);
        // A wider window: larger tiles.
        w.window().resize(1440, 900);
        Route* wide = w.openPage(new MyMusicScreen(QStringLiteral("5"), false));
        w.save(QStringLiteral("favorites_library_desktop_page_1440"), 1800);
        w.closePage(wide);
    }

    // Phone shell: the library place shows the phone cards.
    if (w.setMode(AppDisplayMode::mobile)) {
        if (ScreenManager* m = w.shell()) detach(m->_onTabChanged(3));
        shots::waitFor([&] { MyMusicScreen* s = shownLibrary(w.window()); return s && s->shownSongs().size() > 100; });
        w.save(QStringLiteral("favorites_library_phone"), 1800);
        if (MyMusicScreen* s = shownLibrary(w.window())) {
            s->swipeRows()->openEnd(s->phoneList()->model()->index(1, 0));
            w.save(QStringLiteral("favorites_swipe_panes"), 400);
            s->swipeRows()->closeAll();
        }
    }

    // The imported-playlist results page, on a phone and on the desktop.
    const SongList songs = w.catalogueSongs(QStringLiteral("a"), 16);
    for (AppDisplayMode mode : {AppDisplayMode::mobile, AppDisplayMode::pc}) {
        if (!w.setMode(mode)) continue;
        auto* page = new SpotifyPlaylistScreen(importedItems(songs));
        Route* r = w.openPage(page);
        shots::waitFor([&] { return page->favoritesLoaded(); });
        detach(page->_play(1));
        w.save(QStringLiteral("imported_playlist_") + shots::modeName(mode), 1500);
        w.closePage(r);
    }
    return 0;
}
