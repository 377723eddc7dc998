// Pages opened over the phone shell keep the window's title bar above them:
// an artist's page and the manual search (with its back control), in the
// phone window at 430 x 932 and 800 x 900.
#include "real_window.h"

#include "screens/artist_detail_screen.h"
#include "screens/search_screen.h"

int main(int argc, char** argv) {
    shots::FreshHome home;
    QApplication app(argc, argv);
    shots::SignedInWindow w(app.arguments());
    if (!w.signIn()) return 1;
    const SongList songs = w.catalogueSongs();
    const QString artistName =
        !songs.isEmpty() && songs.first()->artist ? *songs.first()->artist : QStringLiteral("Coro Norte");
    for (QSize size : {QSize(430, 932), QSize(800, 900)}) {
        if (!w.setMode(AppDisplayMode::mobile, size)) return 1;
        const QString suffix = QStringLiteral("_%1x%2").arg(size.width()).arg(size.height());
        Route* artist = w.openPage(new ArtistDetailScreen(artistName, [] {
            if (AppNavigator* nav = rootNavigatorKey()) nav->maybePop();
        }, 0));
        w.save(QStringLiteral("page_title_bar_artist") + suffix, 1500);
        w.closePage(artist);
        auto* search = new SearchScreen(QStringLiteral("5"));
        search->initialQuery = QStringLiteral("Coro");
        search->showBackControl();
        Route* manual = w.openPage(search);
        w.save(QStringLiteral("page_title_bar_manual_search") + suffix, 1500);
        w.closePage(manual);
    }
    return 0;
}
