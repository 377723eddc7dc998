// The search page in every state and the artist page (banner open and
// collapsed, each tab) at the three display-mode sizes, after a real
// sign-in against the stand-in.
#include "real_window.h"

#include "platform/detach.h"
#include "presentation/search_flow_controller.h"
#include "screens/artist_detail_screen.h"
#include "screens/search_screen.h"
#include "standin_artists.h"
#include "screens/search_result_views.h"
#include "widgets/media_sheet.h"
#include <QApplication>
#include <QContextMenuEvent>

#include <QLineEdit>
#include <QListView>

namespace {
// The search endpoint that the "searching" picture slows down.
const QString kCombined = QStringLiteral("/api/v3/buscar-con-playlists");

// Ignores the query and the limit and returns the failure as a value, not as an exception, so the
// page handles it as an ordinary failed result.
QCoro::Task<Result<Json>> failingFirstPage(QString, int) {
    co_return Result<Json>::failure(QStringLiteral("SocketException: conexión rechazada"));
}

// Types `text` into the page's box and presses Enter.
void enter(SearchScreen* page, const QString& text) {
    // The box takes the focus first, then the text is set in one go and Return starts the search.
    page->searchBox()->setFocus();
    page->searchBox()->setText(text);
    QTest::keyClick(page->searchBox(), Qt::Key_Return);
}

// Pops whatever an earlier picture left above the shell (a sheet).
bool settledSearch(SearchScreen* page) {
    // Waits until the flow has no search running and gives false if that takes too long. Call it
    // after enter, since with no search started it returns at once.
    return shots::waitFor([&] { return !page->flow()->isSearching(); });
}
}  // namespace

int main(int argc, char** argv) {
    shots::FreshHome home;
    QApplication app(argc, argv);
    shots::SignedInWindow w(app.arguments());
    if (!w.signIn()) return 1;
    // Added before any search, because the paging pictures and the later artist pictures look this
    // artist up by name.
    setStandinGeneratedArtist(w.server(), 900, QStringLiteral("Coral Generado"), 161);
    const QString user = w.shell()->userId();
    // Recent searches for the idle view.
    {
        // This page is never opened as a route. It only runs three searches under the same user,
        // so that the pages built later find them as recent ones.
        SearchScreen seed(user);
        for (const QString& t : {QStringLiteral("luz de luna"), QStringLiteral("flamenco"), QStringLiteral("Lucía")}) {
            enter(&seed, t);
            settledSearch(&seed);
        }
        // Still inside the block, so the seeding page is alive while its last work finishes.
        shots::settle(600);
    }

    // Builds a new page for each size, so no state carries over from the previous picture. prepare
    // may be null when the page needs nothing more.
    auto searchShot = [&](const QString& name, const std::function<void(SearchScreen*)>& prepare) {
        w.saveAtModeSizes(name, [&](AppDisplayMode) -> Route* {
            shots::clearRoutes();
            auto* page = new SearchScreen(user);
            Route* r = w.openPage(page);
            shots::waitFor([&] { return !page->flow()->recentSearches().isEmpty(); }, 3000);
            if (prepare) prepare(page);
            return r;
        });
    };

    searchShot(QStringLiteral("search_idle"), nullptr);
    searchShot(QStringLiteral("search_no_results"), [](SearchScreen* page) {
        enter(page, QStringLiteral("zzqxw"));
        settledSearch(page);
    });
    searchShot(QStringLiteral("search_one_letter"), [](SearchScreen* page) {
        page->searchBox()->setFocus();
        // Typed without Return, unlike enter, to show the page before a search is submitted.
        QTest::keyClicks(page->searchBox(), QStringLiteral("z"));
    });
    searchShot(QStringLiteral("search_searching"), [&](SearchScreen* page) {
        // The answer is held back for 6000, far longer than the 300 settled below, so the picture
        // catches the search still running.
        w.server().setBehaviour(kCombined, StandinBehaviour{.delayMs = 6000});
        enter(page, QStringLiteral("Mateo"));
        shots::settle(300);
    });
    // Without this the searches below would be held back too.
    w.server().clearBehaviours();
    const QStringList tabs = {QStringLiteral("songs"), QStringLiteral("artists"), QStringLiteral("albums"),
                              QStringLiteral("playlists")};
    // The index serves both the file name and the chip, so the names above must keep the order of
    // the chips: 2 is albums in both.
    for (int tab = 0; tab < 4; ++tab) {
        searchShot(QStringLiteral("search_results_") + tabs[tab], [tab](SearchScreen* page) {
            enter(page, QStringLiteral("a"));
            settledSearch(page);
            shots::settle(300);
            page->tabChip(tab)->click();
        });
    }
    searchShot(QStringLiteral("search_paging"), [](SearchScreen* page) {
        enter(page, QStringLiteral("Coral Generado"));
        settledSearch(page);
        shots::settle(300);
        // Reaching the end asks for more songs. Once they have arrived the old end is no longer
        // the bottom, so the view is scrolled again.
        page->songsView()->scrollToBottom();
        shots::waitFor([&] { return !page->flow()->isLoadingMoreSongs(); }, 3000);
        page->songsView()->scrollToBottom();
    });
    // The failed first page: no saved results for it.
    w.saveAtModeSizes(QStringLiteral("search_error"), [&](AppDisplayMode) -> Route* {
            shots::clearRoutes();
        SearchCalls calls = SearchCalls::forService(VexaService::create());
        // Just the first page is replaced; the other calls remain those of the real service.
        calls.firstPage = [](QString q, int limit) { return failingFirstPage(q, limit); };
        auto* page = new SearchScreen(user, calls, nullptr);
        Route* r = w.openPage(page);
        enter(page, QStringLiteral("Lucía"));
        settledSearch(page);
        return r;
    });
    // The albums tab after a search, then what `over` opens on it.
    auto albumsTabShot = [&](const QString& name, const std::function<void(SearchScreen*)>& over) {
        w.saveAtModeSizes(name, [&](AppDisplayMode) -> Route* {
            shots::clearRoutes();
            auto* page = new SearchScreen(user);
            Route* r = w.openPage(page);
            enter(page, QStringLiteral("a"));
            settledSearch(page);
            page->tabChip(2)->click();
            // Called without a null check, so every caller must pass a function, unlike prepare in
            // searchShot.
            over(page);
            return r;
        });
    };
    // The album sheet over the albums tab.
    Route* sheetRoute = nullptr;
    albumsTabShot(QStringLiteral("search_album_sheet"), [&](SearchScreen* page) {
        const Json albums = page->mergedAlbums();
        // With no albums nothing opens, and the picture shows the tab alone.
        if (!albums.empty()) page->_showPlaylistModal(albums.at(0));
        sheetRoute = rootNavigatorKey()->top();
    });
    // The add-to-playlist menu of an album card, opened by a secondary click.
    albumsTabShot(QStringLiteral("search_album_menu"), [](SearchScreen* page) {
        shots::settle(300);
        SearchGridView* grid = page->gridView(2);
        // An empty grid has no card to click, so the picture is taken without a menu.
        if (grid->model()->rowCount() == 0) return;
        const QPoint at = grid->visualRect(grid->model()->index(0, 0)).center();
        // The position is in the viewport's coordinates, and the global one is derived from it.
        // The event goes to the viewport, where a scroll area receives its mouse and menu events.
        QContextMenuEvent click(QContextMenuEvent::Mouse, at, grid->viewport()->mapToGlobal(at));
        QApplication::sendEvent(grid->viewport(), &click);
        // The menu is recognised by its route name, because the page's own route is on top until
        // it opens.
        shots::waitFor([] { return rootNavigatorKey()->top()->options().name == QStringLiteral("album_menu"); });
    });

    // The artist page: one with plays for the top tab, one with many songs.
    QString artist = QStringLiteral("Mateo Quiroga");
    // The artist's name is captured by reference, so the assignment further down changes which
    // page the later calls open. Moving a call across that line changes its artist.
    auto artistShot = [&](const QString& name, const std::function<void(ArtistDetailScreen*)>& prepare) {
        w.saveAtModeSizes(name, [&](AppDisplayMode) -> Route* {
            shots::clearRoutes();
            auto* page = new ArtistDetailScreen(artist, [] {}, 0);
            Route* r = w.openPage(page);
            // Any state other than loading ends this wait, an error included. The top list loads
            // separately and gets its own wait of at most 3000.
            shots::waitFor([&] { return page->body() != ArtistDetailScreen::Body::loading; });
            shots::waitFor([&] { return !page->data()->loadingTop(); }, 3000);
            if (prepare) prepare(page);
            return r;
        });
    };
    artistShot(QStringLiteral("artist_top"), nullptr);
    // A value far beyond the banner's height, to ask for the full collapse; the songs picture uses
    // 200 for a smaller one.
    artistShot(QStringLiteral("artist_top_collapsed"), [](ArtistDetailScreen* page) { page->setCollapse(10000); });
    artist = QStringLiteral("Coral Generado");
    artistShot(QStringLiteral("artist_albums"), [](ArtistDetailScreen* page) {
        page->selectTab(1);
        // The tab's content must be there before the collapse or the album sheet that some of
        // these pictures add.
        shots::waitFor([&] { return page->tabState(1) == QStringLiteral("content"); });
        shots::settle(400);
    });
    artistShot(QStringLiteral("artist_albums_collapsed"), [](ArtistDetailScreen* page) {
        page->selectTab(1);
        shots::waitFor([&] { return page->tabState(1) == QStringLiteral("content"); });
        shots::settle(400);
        page->setCollapse(10000);
    });
    artistShot(QStringLiteral("artist_songs"), [](ArtistDetailScreen* page) {
        page->selectTab(2);
        shots::waitFor([&] { return page->tabState(2) == QStringLiteral("content"); });
        page->setCollapse(200);
    });
    artistShot(QStringLiteral("artist_songs_filtered"), [](ArtistDetailScreen* page) {
        page->selectTab(2);
        shots::waitFor([&] { return page->tabState(2) == QStringLiteral("content"); });
        page->setCollapse(10000);
        page->songSearch()->setText(QStringLiteral("zzz"));
    });
    artistShot(QStringLiteral("artist_album_sheet"), [](ArtistDetailScreen* page) {
        page->selectTab(1);
        shots::waitFor([&] { return page->tabState(1) == QStringLiteral("content"); });
        const auto& albums = page->data()->albums();
        // The first album's pair supplies both arguments. An artist without albums is pictured
        // with no sheet.
        if (!albums.isEmpty()) page->_showAlbumModal(albums.first().first, albums.first().second);
    });
    w.saveAtModeSizes(QStringLiteral("artist_error"), [&](AppDisplayMode) -> Route* {
            shots::clearRoutes();
        auto* page = new ArtistDetailScreen(QStringLiteral("Nadie Que Exista"), [] {}, 0);
        Route* r = w.openPage(page);
        // Only the end of loading is awaited here. artistShot is not used because it would open
        // the page of the captured artist.
        shots::waitFor([&] { return page->body() != ArtistDetailScreen::Body::loading; });
        return r;
    });
    shots::clearRoutes();
    (void)sheetRoute;
    return 0;
}
