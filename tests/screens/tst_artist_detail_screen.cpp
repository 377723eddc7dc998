// The artist page in an offscreen window against the stand-in over HTTP:
// the start-up error and its retry, the banner's figures and its collapse,
// the three tabs and their states, the in-page song search, the favourite
// button, the album sheet and the album card menu, the song lists' keys.
#include "screens/artist_detail_screen.h"
#include "core/navigator.h"
#include "screens/search_result_views.h"
#include "services/app_api_config.h"
#include "servicios/vexa_services.h"
#include "standin_artists.h"
#include "support/event_barrier.h"
#include "core/service_registry.h"
#include "support/grab_contrast.h"
#include "support/list_rows.h"
#include "theme/app_color_notifier.h"
#include "support/paints_after_arrival.h"
#include "support/signed_in.h"
#include "support/test_env.h"
#include "theme/app_colors.h"
#include "platform/box_store.h"
#include "utils/app_directories.h"
#include "widgets/album_context_menu.h"
#include "widgets/cached_image.h"
#include "widgets/glass_backdrop.h"
#include "widgets/media_sheet.h"
#include "widgets/song_list_model.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

namespace {
const QString kDetail = QStringLiteral("/api/v3/artistas/detalle");
// Artist that init() installs afresh for every test with 161 songs, so tests can rely on exact
// counts.
const QString kGenerated = QStringLiteral("Coral Generado");

// One call of the page's play callback: the song, its position and the queue it was played from.
// The index starts at -1, which no real row has.
struct Played {
    SongPtr song;
    int index = -1;
    SongList queue;
};
// Stands in for the player. It is a free coroutine taking its arguments by value, so its frame
// holds its own reference to the list and depends on no lambda's captures. It never awaits, so the
// record is complete by the time the task ends.
QCoro::Task<void> recordPlay(std::shared_ptr<QList<Played>> played, SongPtr song, int index, SongList queue) {
    *played << Played{song, index, queue};
    co_return;
}
}  // namespace

class TstArtistDetailScreen : public QObject {
    Q_OBJECT
    StandinServer& server() { return TestEnv::server(); }
    // Must be set before open(), which builds the page's calls from it. init() makes a new one for
    // every test.
    VexaServicePtr api;
    // Shared with the play callback rather than owned by the test alone, so a play that ends late
    // still has a list to write to. init() replaces the list, so such a play cannot show up in the
    // next test.
    std::shared_ptr<QList<Played>> played;
    // The window that carries the page. open() replaces it, so a page pointer from an earlier
    // open() must not be used after a second one.
    std::unique_ptr<AppNavigator> nav;
    // Counts calls of the page's close callback. The callback only counts, so the page stays on
    // screen and a test can press several closing buttons in a row.
    int closed = 0;
    // The window root's services, as the app's root carries them (optional).
    ServiceRegistry* root = nullptr;

    // Builds a new window around one artist page and shows it. It returns while the page may still
    // be loading, so callers go through started() first. The registry, when a test set one, is
    // attached before the page is created, so that the page can find its services from the start.
    ArtistDetailScreen* open(const QString& name, QSize size = QSize(1100, 800)) {
        ArtistPageCalls calls = ArtistPageCalls::forService(api);
        auto p = played;
        calls.play = [p](SongPtr song, int index, SongList queue) { return recordPlay(p, song, index, queue); };
        nav = std::make_unique<AppNavigator>();
        if (root) root->attachTo(nav.get());
        nav->resize(size);
        auto* page = new ArtistDetailScreen(name, [this] { ++closed; }, 0, calls);
        nav->replaceFirst(page);
        nav->show();
        // A window that is not exposed only leaves a warning here; the test goes on, and its own
        // waits and checks decide the result.
        if (!QTest::qWaitForWindowExposed(nav.get())) qWarning("window not exposed");
        return page;
    }
    // True as soon as loading has ended, whether in the page or in the error view. Tests that care
    // which of the two came up check body() as well.
    bool started(ArtistDetailScreen* page) {
        return waitUntil([&] { return page->body() != ArtistDetailScreen::Body::loading; });
    }

private slots:
    void initTestCase() { server(); }
    // The reset comes first, so that the sign-in and the generated artist are laid on a clean
    // state.
    void init() {
        TestEnv::resetAll();
        api = VexaService::create();
        signInAs(api, QStringLiteral("1"));
        played = std::make_shared<QList<Played>>();
        closed = 0;
        setStandinGeneratedArtist(server(), 900, kGenerated, 161);
    }
    // The window goes first, while the rest of the state it was built on is still there. Clearing
    // root matters because it points at a registry local to one test: left set, the next open()
    // would attach an object that is gone. The colour reset undoes applyPrimary().
    void cleanup() {
        nav.reset();
        root = nullptr;
        AppColors::resetForTests();
        server().clearBehaviours();
    }

    void anUnknownNameShowsTheErrorViewAndItsRetry() {
        ArtistDetailScreen* page = open(QStringLiteral("Nadie Que Exista"));
        QVERIFY(started(page));
        QCOMPARE(page->body(), ArtistDetailScreen::Body::error);
        QVERIFY(page->retryButton()->isVisible());
        const int before = server().countRequests(kDetail);
        page->retryButton()->click();
        // The error view of the first load is still a finished state, so started() alone could
        // pass at once. Waiting for the request count to grow ties the checks below to the second
        // load.
        QVERIFY(waitUntil([&] { return server().countRequests(kDetail) > before; }));
        QVERIFY(started(page));
        QCOMPARE(page->body(), ArtistDetailScreen::Body::error);
    }

    void theBannerShowsTheFiguresAndTheButtonsClose() {
        ArtistDetailScreen* page = open(kGenerated);
        QVERIFY(started(page));
        QCOMPARE(page->body(), ArtistDetailScreen::Body::page);
        QStringList pills = page->pillTexts();
        // Before the songs are loaded the albums pill carries the bare word without a number; the
        // count is checked further down, once the load is over.
        QCOMPARE(pills.value(1), QStringLiteral("Álbumes"));
        // After the song load the songs pill counts the loaded songs.
        page->selectTab(1);
        QVERIFY(waitUntil([&] { return page->data()->songsLoaded() && page->tabState(1) == "content"; }, 10000));
        pills = page->pillTexts();
        QCOMPARE(pills.value(0), QStringLiteral("161 canciones"));
        QCOMPARE(pills.value(1), QString::number(page->data()->albums().size()) + QStringLiteral(" álbumes"));
        // Both buttons go to the same callback, so one click on each gives 2.
        page->findChild<QPushButton*>(QStringLiteral("artistBack"))->click();
        page->findChild<QPushButton*>(QStringLiteral("artistClose"))->click();
        QCOMPARE(closed, 2);
    }

    // The hero card's cover is a child widget filling the card: the badge,
    // the title, the plays and the play mark must still show in its grab.
    void theTopHeroCardShowsItsTextsOverTheCover() {
        ArtistDetailScreen* page = open(QStringLiteral("Mateo Quiroga"));
        QVERIFY(started(page));
        QWidget* hero = page->heroCard();
        // A filled accessible name shows that the card has its song. The width check makes sure
        // the layout has run and that the columns scanned below, up to 299, lie inside the card.
        QVERIFY(waitUntil([&] { return !hero->accessibleName().isEmpty() && hero->width() > 300; }, 10000));
        QVERIFY(drainPostedEvents());
        const QImage shot = grab_contrast::grabOf(hero);
        auto at = [&](int x, int y) { return grab_contrast::at(shot, x, y); };
        using grab_contrast::near;
        const QColor accent = UiLook::accent(page);
        // The badge's rounded left end and the play mark beside its icon.
        QVERIFY2(near(at(20, 28), accent), qPrintable(at(20, 28).name()));
        // The play mark is measured from the right and bottom edges, so the point follows the
        // card's size: in a card 500 wide and 200 high it is (433, 153).
        QVERIFY2(near(at(hero->width() - 67, hero->height() - 47), accent),
                 qPrintable(at(hero->width() - 67, hero->height() - 47).name()));
        // The title is drawn in white in its band.
        int whites = 0;
        // The band is 282 by 50 pixels. Counting light pixels in it, instead of probing one point,
        // keeps the check independent of the font and of the exact letter shapes.
        for (int y = 60; y < 110; ++y)
            for (int x = 18; x < 300; ++x)
                if (at(x, y).lightness() > 230) ++whites;
        QVERIFY2(whites > 40, qPrintable(QString::number(whites)));
    }

    // Text on the accent takes the accent's contrasting colour: on a light
    // cyan the filled "Reproducir" is dark, on a deep blue it stays white.
    void textOnTheAccentIsReadable_data() {
        QTest::addColumn<QColor>("accent");
        QTest::newRow("cyan") << QColor(0x4D, 0xD0, 0xE1);
        QTest::newRow("blue") << QColor(0x15, 0x65, 0xC0);
    }
    void textOnTheAccentIsReadable() {
        QFETCH(QColor, accent);
        // Set before the page is opened, so the page is built with this accent; cleanup() puts the
        // colours back.
        AppColors::applyPrimary(accent);
        ArtistDetailScreen* page = open(kGenerated);
        QVERIFY(started(page));
        QCOMPARE(UiLook::accent(page).rgb(), accent.rgb());
        QPushButton* play = page->playButton();
        QVERIFY(waitUntil([&] { return play->isVisible() && play->width() > 60; }));
        const QImage shot = grab_contrast::grabOf(play);
        // The inset leaves out the button's edges and corners, where pixels from outside the fill
        // could pass for contrasting text.
        const QRect inside = play->rect().adjusted(20, 10, -20, -10);
        QVERIFY2(grab_contrast::strongestContrast(shot, inside, accent) >= 4.5, qPrintable(play->text()));
    }

    // A new accent (the next song's cover) recolours the page already on
    // screen: the hero card's badge and play mark, the filled "Reproducir"
    // with its readable text, and the favourite button when it is filled.
    void anAccentChangeRecoloursTheHeroAndTheBanner() {
        ServiceRegistry registry;
        auto colours = std::make_shared<AppColorNotifier>();
        registry.addInstance<AppColorNotifier>(colours);
        // Must be set before open(), which reads it. The registry is a local of this test, so the
        // window has to be destroyed before the function returns.
        root = &registry;
        // The page starts on blue, so that finding cyan later can only come from the change made
        // while it is on screen.
        colours->setColor(QColor(0x15, 0x65, 0xC0));
        ArtistDetailScreen* page = open(QStringLiteral("Mateo Quiroga"));
        QVERIFY(started(page));
        QWidget* hero = page->heroCard();
        QPushButton* play = page->playButton();
        QVERIFY(waitUntil([&] { return !hero->accessibleName().isEmpty() && hero->width() > 300 && play->width() > 60; },
                          10000));
        const QColor cyan(0x4D, 0xD0, 0xE1);
        colours->setColor(cyan);
        QVERIFY(drainPostedEvents());
        QCOMPARE(UiLook::accent(page).rgb(), cyan.rgb());
        const QImage heroShot = grab_contrast::grabOf(hero);
        using grab_contrast::near;
        const QColor badge = grab_contrast::at(heroShot, 20, 28);
        QVERIFY2(near(badge, cyan), qPrintable(badge.name()));
        const QColor mark = grab_contrast::at(heroShot, hero->width() - 67, hero->height() - 47);
        QVERIFY2(near(mark, cyan), qPrintable(mark.name()));
        const QImage playShot = grab_contrast::grabOf(play);
        // Sampled near the left edge at half height, where the fill shows and the centred label
        // does not reach.
        const QColor fill = grab_contrast::at(playShot, 6, play->height() / 2);
        QVERIFY2(near(fill, cyan), qPrintable(fill.name()));
        QVERIFY2(grab_contrast::strongestContrast(playShot, play->rect().adjusted(20, 10, -20, -10), cyan) >= 4.5,
                 qPrintable(play->text()));
        nav.reset();  // before the registry it carries goes
    }

    void theAlbumGridFollowsTheGrouping() {
        ArtistDetailScreen* page = open(kGenerated);
        QVERIFY(started(page));
        // Until the tab is chosen it reads as empty and not as loading: choosing it is what starts
        // the song load.
        QCOMPARE(page->tabState(1), QStringLiteral("empty"));
        // Created before the tab is selected, so that the first signal, the one for the emptied
        // list, is counted too.
        QSignalSpy chunks(page->data(), &ArtistPageData::albumsChanged);
        page->selectTab(1);
        QCOMPARE(page->currentTab(), 1);
        QVERIFY(waitUntil([&] { return page->tabState(1) == "loading"; }));
        // 161 songs: emptied, then chunks of 80, 80 and 1.
        QVERIFY(waitUntil([&] { return chunks.count() == 4; }, 10000));
        QVERIFY(drainPostedEvents());
        QCOMPARE(page->tabState(1), QStringLiteral("content"));
        QCOMPARE(page->albumModel()->rowCount(), int(page->data()->albums().size()));
        QCOMPARE(page->albumModel()->cardAt(0).title, page->data()->albums().first().first);
        QVERIFY(page->albumGrid()->isVisible());
        // Each album is a pair of its title and its songs. The sheet is opened directly here; the
        // route through a tap on a card is covered by the long press test.
        MediaSheet* sheet = page->_showAlbumModal(page->data()->albums().first().first, page->data()->albums().first().second);
        QVERIFY(sheet);
        QCOMPARE(sheet->fraction(), 0.82);
        QCOMPARE(sheet->countLabel()->text(),
                 QString::number(page->data()->albums().first().second.size()) + QStringLiteral(" canciones"));
        sheet->playAll(false);
        QVERIFY(waitUntil([&] { return !played->isEmpty(); }));
        QCOMPARE(played->first().index, 0);
        QCOMPARE(played->first().queue.size(), page->data()->albums().first().second.size());
    }

    // The pointer never moves over the page: the album covers load through
    // the grid's window and repaint it as they arrive; the banner takes the
    // artist's image, whose address the service sends as a path.
    void theAlbumCoversAndTheBannerImageLoad() {
        ArtistDetailScreen* page = open(QStringLiteral("Lucía Berrocal"));
        auto* covers = page->albumGrid()->findChild<SongCoverThumbnails*>();
        QVERIFY(covers);
        // Set up before the page has finished loading, so that no cover arriving early is missed.
        PaintsAfterArrival watch(covers, page->albumGrid()->viewport());
        QVERIFY(started(page));
        QCOMPARE(page->body(), ArtistDetailScreen::Body::page);
        bool banner = false;
        // The page holds several images, so all are searched. The expected path goes through the
        // same normalisation, since the page holds a full address and not the path that was sent.
        for (CachedImage* image : page->findChildren<CachedImage*>())
            if (image->source() == AppApiConfig::normalizeMediaUrl(QStringLiteral("/media/covers/artista_1.png"))) banner = true;
        QVERIFY(banner);
        page->selectTab(1);
        QVERIFY(waitUntil([&] { return page->tabState(1) == "content"; }, 10000));
        QVERIFY(page->albumModel()->rowCount() > 0);
        QVERIFY(waitUntil([&] { return watch.paints > 0; }, 10000));
        QVERIFY(waitUntil([&] { return covers->pendingCount() == 0; }));
        const QString cover = page->albumModel()->cardAt(0).cover;
        QVERIFY2(cover.startsWith(QLatin1String("http")), qPrintable(cover));
        // An empty pending count does not tell success from failure, so the cover is also checked
        // not to have failed.
        QVERIFY(!covers->hasFailed(cover));
    }

    void aSecondaryClickOnAnAlbumCardOffersItsSongs() {
        ArtistDetailScreen* page = open(kGenerated);
        QVERIFY(started(page));
        page->selectTab(1);
        QVERIFY(waitUntil([&] { return page->tabState(1) == "content"; }, 10000));
        QVERIFY(drainPostedEvents());
        // The albums are grouped a chunk at a time: the card is clicked once
        // every song has found its album.
        QVERIFY(waitUntil([&] {
            qsizetype grouped = 0;
            for (const auto& album : page->data()->albums()) grouped += album.second.size();
            return page->data()->songsLoaded() && grouped == page->data()->allSongs().size();
        }, 10000));
        // The last card is used because a menu that wrongly took the first album would go
        // unnoticed on row 0. It may lie below the visible part, hence the scroll before its
        // position is read.
        const int row = int(page->data()->albums().size()) - 1;
        QVERIFY(row >= 0);
        auto offered = std::make_shared<Json>();
        // Replaces the real picker with one that keeps the songs it is given and answers with no
        // choice, so nothing further happens to them. It is taken out again only after it has run.
        AlbumContextMenuWrapper::setPicker([offered](QPointer<QWidget>, Json songs, QString)
                                               -> QCoro::Task<std::optional<AlbumContextMenuWrapper::Choice>> {
            *offered = std::move(songs);
            co_return std::nullopt;
        });
        SearchGridView* grid = page->albumGrid();
        QVERIFY(grid->isVisible());
        grid->scrollTo(page->albumModel()->index(row));
        const QPoint at = grid->visualRect(page->albumModel()->index(row)).center();
        QContextMenuEvent click(QContextMenuEvent::Mouse, at, grid->viewport()->mapToGlobal(at));
        QVERIFY(QApplication::sendEvent(grid->viewport(), &click));
        QVERIFY(waitUntil([&] { return nav->top()->options().name == QStringLiteral("album_menu"); }));
        nav->top()->content()->findChild<QPushButton*>()->click();
        // The value starts as null and becomes an array only when the picker has been called, so
        // this waits for the call itself.
        QVERIFY(waitUntil([&] { return offered->is_array(); }));
        AlbumContextMenuWrapper::setPicker({});
        // The songs of the card that was clicked, not of another.
        const SongList& songs = page->data()->albums().at(row).second;
        QCOMPARE(int(offered->size()), int(songs.size()));
        for (int i = 0; i < int(songs.size()); ++i)
            QCOMPARE(json::text((*offered)[size_t(i)]["id"]), songs.at(i)->id);
    }

    void aLongPressOpensTheMenuInsteadOfTheSheet() {
        ArtistDetailScreen* page = open(kGenerated);
        QVERIFY(started(page));
        page->selectTab(1);
        QVERIFY(waitUntil([&] { return page->tabState(1) == "content"; }, 10000));
        QVERIFY(drainPostedEvents());
        SearchGridView* grid = page->albumGrid();
        const QPoint at = grid->visualRect(page->albumModel()->index(0)).center();
        QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, at);
        // The button is still held down here; the wait keeps the event loop running so that the
        // press can become a long one.
        QVERIFY(waitUntil([&] { return nav->top()->options().name == QStringLiteral("album_menu"); }));
        QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, at);
        QVERIFY(drainPostedEvents());
        // Depth 2 is the page plus the menu. Had the release also counted as a tap, the album
        // sheet would have been a third entry.
        QCOMPARE(nav->depth(), 2);
        QVERIFY(nav->pop());
        // A plain tap afterwards still opens the album.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
        QVERIFY(waitUntil([&] { return nav->depth() == 2; }));
        QVERIFY(nav->top()->options().name != QStringLiteral("album_menu"));
    }

    void theSongSearchFiltersInThePage() {
        ArtistDetailScreen* page = open(kGenerated);
        QVERIFY(started(page));
        page->selectTab(2);
        QVERIFY(waitUntil([&] { return page->tabState(2) == "content"; }, 10000));
        QCOMPARE(page->songModel()->rowCount(), 161);
        QTest::keyClicks(page->songSearch(), QStringLiteral("zzzz"));
        QCOMPARE(page->tabState(2), QStringLiteral("empty"));
        const SongPtr second = page->data()->allSongs().at(1);
        page->songSearch()->setText(second->title);
        QCOMPARE(page->tabState(2), QStringLiteral("content"));
        // Other titles may contain the searched one, so the number of hits is not fixed; only the
        // first row's match is checked.
        QVERIFY(page->songModel()->rowCount() >= 1);
        QCOMPARE(page->songModel()->songAt(0)->title.contains(second->title, Qt::CaseInsensitive), true);
        // A tap plays from the filtered list.
        QListView* view = page->songList();
        const QRect rect = view->visualRect(view->model()->index(0, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(rect.left() + 30, rect.center().y()));
        QVERIFY(waitUntil([&] { return !played->isEmpty(); }));
        // Index and queue refer to the filtered rows, not to the artist's full list of 161.
        QCOMPARE(played->first().index, 0);
        QCOMPARE(played->first().queue.size(), page->songModel()->rowCount());
        page->songSearch()->clear();
        QCOMPARE(page->songModel()->rowCount(), 161);
    }

    void theBannerCollapsesBeforeTheListScrolls() {
        ArtistDetailScreen* page = open(kGenerated);
        QVERIFY(started(page));
        page->selectTab(2);
        QVERIFY(waitUntil([&] { return page->tabState(2) == "content"; }, 10000));
        QCOMPARE(page->bannerHeight(), ArtistDetailScreen::kBannerHeight);
        QWidget* viewport = page->songList()->viewport();
        // Ten notches are more than the banner needs to collapse. The height must stop exactly at
        // the pinned one, and what is left of the movement goes to the list.
        for (int i = 0; i < 10; ++i) {
            QWheelEvent down(QPointF(50, 50), viewport->mapToGlobal(QPointF(50, 50)), QPoint(0, -120), QPoint(0, -120),
                             Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(viewport, &down);
        }
        QCOMPARE(page->bannerHeight(), ArtistDetailScreen::kPinnedHeight);
        // Once collapsed the list itself scrolls; back at its top, the
        // banner opens again.
        QVERIFY(page->songList()->verticalScrollBar()->value() > 0);
        page->songList()->scrollToTop();
        QWheelEvent up(QPointF(50, 50), viewport->mapToGlobal(QPointF(50, 50)), QPoint(0, 120), QPoint(0, 120),
                       Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewport, &up);
        QVERIFY(page->bannerHeight() > ArtistDetailScreen::kPinnedHeight);
    }

    // On a phone the banner's buttons keep their whole labels, before and
    // after the favourite label grows ("En tus favoritos").
    void theBannerButtonsKeepTheirLabelsOnAPhone() {
        ArtistDetailScreen* page = open(kGenerated, QSize(430, 932));
        QVERIFY(started(page));
        QVERIFY(waitUntil([&] { return !page->data()->favoriteBusy(); }));
        // Whole, inside the banner, and apart from each other.
        auto whole = [&] {
            QList<QRect> seen;
            for (QPushButton* b : {page->playButton(), page->shuffleButton(), page->favoriteButton()}) {
                const QRect r(b->mapTo(page, QPoint(0, 0)), b->size());
                if (b->width() < b->sizeHint().width()) return false;
                if (r.right() >= page->width() || r.bottom() >= page->bannerHeight()) return false;
                for (const QRect& o : seen)
                    if (o.intersects(r)) return false;
                seen << r;
            }
            return true;
        };
        QVERIFY(whole());
        QSignalSpy message(page->data(), &ArtistPageData::message);
        page->favoriteButton()->click();
        QVERIFY(message.wait(5000));
        // Lets the layout take in the new label before the buttons are measured again.
        QCoreApplication::processEvents();
        QVERIFY(whole());
    }

    // Every song list of the page answers the keyboard: the list taking the
    // focus rings its first row, the arrows move the ring (the page scrolls
    // to keep it in sight) and Enter plays that row with its list as the
    // queue. Down from the in-page search goes into the songs it found.
    void theArrowsAndEnterPlayTheSongLists() {
        const QString artist = QStringLiteral("Mateo Quiroga");
        {
            // Three of the artist's songs are the user's favourites.
            ArtistDetailScreen* first = open(artist);
            QVERIFY(started(first));
            QVERIFY(waitUntil([&] { return first->data()->topSongs().size() >= 3; }, 10000));
            const Result<QString> folder = AppDirectories::getApplicationDocumentsDirectoryCustom();
            QVERIFY(folder.ok());
            auto box = Box::open(QStringLiteral("liked_songs"), *folder);
            QVERIFY(box);
            for (int i = 0; i < 3; ++i) {
                const SongPtr s = first->data()->topSongs().at(i);
                QVERIFY(box->put(s->id, s->toJson()));
            }
        }
        ArtistDetailScreen* page = open(artist, QSize(1100, 700));
        nav->activateWindow();
        // A widget only has the keyboard focus while its window is active, so the focus checks
        // below depend on this.
        QVERIFY(QTest::qWaitForWindowActive(nav.get()));
        QVERIFY(started(page));
        QVERIFY(waitUntil([&] { return page->tabState(0) == QLatin1String("content"); }, 10000));
        auto enter = [](QWidget* w) { QTest::keyClick(w, Qt::Key_Return); };
        // The record is never cleared in this test, so a wait is only meaningful if its index
        // differs from the play before. The order used here, the last row (at least 2), then 1,
        // then 2, keeps to that.
        auto lastPlayed = [&](int index) {
            return waitUntil([&] { return !played->isEmpty() && played->last().index == index; });
        };

        // The top ten.
        QListView* top = page->topList();
        QVERIFY(top->isVisible());
        const int rows = top->model()->rowCount();
        QVERIFY(rows >= 3);
        // Taken before the list has the focus, to compare with the same row once it is current.
        const QImage plain = rowPicture(top, top->model()->index(0, 0));
        top->setFocus(Qt::TabFocusReason);
        QVERIFY(top->hasFocus());
        QCOMPARE(top->currentIndex().row(), 0);
        QVERIFY2(rowPicture(top, top->currentIndex()) != plain, "the current row shows no ring");
        // The focus has already put the ring on row 0, so ten rows need nine presses to reach the
        // last.
        for (int i = 0; i < rows - 1; ++i) QTest::keyClick(top, Qt::Key_Down);
        QCOMPARE(top->currentIndex().row(), rows - 1);
        QVERIFY(rowInSight(top, top->currentIndex()));
        enter(top);
        QVERIFY(lastPlayed(rows - 1));
        QCOMPARE(played->last().song->id, page->data()->topSongs().at(rows - 1)->id);
        QCOMPARE(played->last().queue.size(), rows);

        // The favourites' strip, left to right.
        QVERIFY(page->likedSection()->isVisible());
        auto* liked = page->likedSection()->findChild<QListView*>();
        QVERIFY(liked);
        QCOMPARE(liked->model()->rowCount(), 3);
        const QImage plainCard = rowPicture(liked, liked->model()->index(0, 0));
        liked->setFocus(Qt::TabFocusReason);
        QCOMPARE(liked->currentIndex().row(), 0);
        QVERIFY2(rowPicture(liked, liked->currentIndex()) != plainCard, "the current card shows no ring");
        QTest::keyClick(liked, Qt::Key_Right);
        QCOMPARE(liked->currentIndex().row(), 1);
        enter(liked);
        QVERIFY(lastPlayed(1));
        QCOMPARE(played->last().queue.size(), 3);

        // All the songs, reached from the search field.
        page->selectTab(2);
        QVERIFY(waitUntil([&] { return page->data()->songsLoaded() && page->tabState(2) == QLatin1String("content"); },
                          10000));
        page->songSearch()->setFocus(Qt::TabFocusReason);
        // This first Down only moves the focus to row 0 of the list; the two that follow lead to
        // row 2.
        QTest::keyClick(page->songSearch(), Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), page->songList());
        QCOMPARE(page->songList()->currentIndex().row(), 0);
        QTest::keyClick(page->songList(), Qt::Key_Down);
        QTest::keyClick(page->songList(), Qt::Key_Down);
        QCOMPARE(page->songList()->currentIndex().row(), 2);
        const QString third = page->songModel()->songAt(page->songModel()->index(2, 0))->id;
        enter(page->songList());
        QVERIFY(lastPlayed(2));
        QCOMPARE(played->last().song->id, third);
    }

    void theFavouriteButtonFollowsTheState() {
        ArtistDetailScreen* page = open(kGenerated);
        QVERIFY(started(page));
        QVERIFY(waitUntil([&] { return !page->data()->favoriteBusy(); }));
        // The starting state is read and not assumed, so the test holds whether or not the artist
        // is already a favourite.
        const bool before = page->data()->isFavorite();
        QCOMPARE(page->favoriteButton()->text(), before ? QStringLiteral("En tus favoritos") : QStringLiteral("Mi favorito"));
        QSignalSpy message(page->data(), &ArtistPageData::message);
        page->favoriteButton()->click();
        // The button is disabled within the click itself, which blocks a second request until the
        // message of the first one arrives.
        QVERIFY(!page->favoriteButton()->isEnabled());
        QVERIFY(message.wait(5000));
        QVERIFY(page->favoriteButton()->isEnabled());
        QCOMPARE(page->favoriteButton()->text(),
                 page->data()->isFavorite() ? QStringLiteral("En tus favoritos") : QStringLiteral("Mi favorito"));
    }
};

QTEST_MAIN(TstArtistDetailScreen)
#include "tst_artist_detail_screen.moc"
