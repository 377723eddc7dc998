/*
 * Checks the favourites screen by building it inside a bare host widget and reading back its
 * layout, its texts and the effects of real clicks, keys and drags. Most tests go through host(),
 * which swaps the network-facing calls for local lambdas and gives the screen hand-driven timers,
 * so that time and server replies are under the test's control. init() rebuilds the song list and
 * its mp3 files before each test and data row; a test then edits the list and calls host(), in
 * that order, because the screen takes its copy there. The offline test builds the screen with its
 * app constructor instead, and the tests of playback put a PlaybackRig up first and read the
 * engine's recorded operations.
 */
#include "core/app_frame.h"
#include "core/navigator.h"
#include "core/service_registry.h"
#include "services/connectivity_service.h"
#include "servicios/settings_notifier.h"
#include "support/playback_rig.h"
#include "platform/detach.h"
#include "platform/step_timer.h"
#include "presentation/debounce_timer.h"
#include "presentation/my_music_library.h"
#include "screens/my_music_parts.h"
#include "screens/my_music_screen.h"
#include "services/download_service.h"
#include "services/favorites_service.h"
#include "services/network_health_service.h"
#include "services/offline_metadata_cache.h"
#include "servicios/vexa_services.h"
#include "support/event_barrier.h"
#include "support/favorites_fixtures.h"
#include "support/pull_gestures.h"
#include "support/test_env.h"
#include "utils/app_directories.h"
#include "widgets/song_list_model.h"
#include "widgets/pull_to_refresh.h"
#include "widgets/song_swipe_actions.h"
#include "widgets/told_size.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QAccessible>
#include <QtTest>

// QtTest finds the private slots through the meta-object and runs them in declaration order. A
// slot named like another plus "_data" fills the table for that other one, which then runs once
// per row and picks its values up by column name with QFETCH.
class TestMyMusicScreen : public QObject {
    Q_OBJECT
    QString root, music;
    // What the next host() call will load. Tests append to it or replace it before that call; a
    // later change does not reach a screen that already exists.
    SongList favourites;
    QList<SongPtr> singles;
    // Not owned: the timer moves into the screen, and each host() call points this at the newest
    // one. Use it while that screen is alive.
    ManualDebounceTimer* debounce = nullptr;

    StandinServer& server() { return TestEnv::server(); }

    // A host told `width` x 800 holding the screen; the favourites come
    // from `favourites`, downloads write a file.
    std::unique_ptr<QWidget> host(int width, bool embedded, MyMusicScreen** out) {
        // The returned pointer owns the host, and the host owns the screen as its child, so the
        // raw pointer in `out` dies with it. Callers keep `h` to the end of the test even where
        // they never read it.
        auto h = std::make_unique<QWidget>();
        // The width is told before the screen exists, so its first layout is already the one under
        // test. The told width is what the layout tests vary; the real widget is capped at 1400.
        ToldSize::tell(h.get(), QSize(width, 800));
        h->resize(std::min(width, 1400), 800);
        // Starts from the app's own calls and replaces those that ask for connectivity, the server
        // or a download. A call added to MyMusicCalls keeps its app behaviour here until it is
        // overridden too.
        MyMusicCalls calls = MyMusicCalls::forApp();
        calls.isOnline = [] { return true; };
        calls.isOfflineOnly = [] { return false; };
        // Answers with no list, so a refresh runs to its end and the favourites stay those of
        // loadLocal.
        calls.sync = [](QString, bool) -> QCoro::Task<std::optional<SongList>> { co_return std::nullopt; };
        // A copy, since the lambda below outlives this call. theCountsAndTheSortToggle replaces
        // `favourites` while its first screen is still open.
        const SongList list = favourites;
        // Publishes the list in the shared notifier as well as returning it, so code that asks the
        // notifier whether a song is a favourite agrees with the rows.
        calls.loadLocal = [list](const QString&) {
            FavoritesNotifier::notifier().setValue(list);
            return list;
        };
        // Writes <id>.mp3 into the music folder before reporting success, because the library
        // tells downloaded songs by what lies there. It never suspends, so the whole download can
        // be over before the click that began it returns.
        calls.downloadSong = [this](SongPtr s) -> QCoro::Task<bool> {
            singles << s;
            writeSmallFile(music + "/" + s->id + ".mp3");
            co_return true;
        };
        calls.downloadCover = [](SongPtr) -> QCoro::Task<bool> { co_return false; };
        auto d = std::make_unique<ManualDebounceTimer>();
        // Taken before the move below, which leaves `d` empty.
        debounce = d.get();
        auto* screen = new MyMusicScreen(QStringLiteral("1"), embedded, std::move(calls),
                                         std::make_unique<ManualStepTimer>(), std::move(d), h.get());
        screen->setGeometry(0, 0, h->width(), h->height());
        *out = screen;
        h->show();
        QTest::qWaitForWindowExposed(h.get());
        // Loading is asynchronous, so this waits up to 3 s for the count to match. The outcome is
        // not checked here; a list that did not arrive shows up in the caller's own comparisons.
        waitUntil([&] { return screen->library()->favorites().size() == list.size(); }, 3000);
        screen->rebuild();
        return h;
    }

private Q_SLOTS:
    void initTestCase() { server(); }
    // Runs before every test and every data row. The shared services are reset first, then the
    // folders are pointed at this test's directory. A failed QVERIFY in here makes QtTest skip the
    // test function itself.
    void init() {
        TestEnv::resetAll();
        NetworkHealthService::resetForTests();
        FavoritesService::resetForTests();
        OfflineMetadataCache::instance().clear();
        root = TestEnv::dir() + QStringLiteral("/datos");
        music = root + QStringLiteral("/vexa_music");
        AppDirectories::setMusicDirectory(root);
        QDir().mkpath(music);
        singles.clear();
        // The ids in list order are 1, 3, 13, while by title they are 13, 1, 3 (Faro, Girasoles,
        // Marea), so a sort is visible in the order. Only the first song has a named artist.
        favourites = {favoriteSong("1", "Girasoles", {"Lucía Berrocal"}), favoriteSong("3", "Marea"), favoriteSong("13", "Faro")};
        // With a file each, the three count as downloaded. A song that a test appends has none and
        // is still to be downloaded.
        for (const SongPtr& s : favourites) QVERIFY(writeSmallFile(music + "/" + s->id + ".mp3"));
    }

    void theLayoutFollowsTheToldWidth_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("embedded");
        QTest::addColumn<int>("layout");
        using L = MyMusicScreen::Layout;
        // 979 and 980 are the two sides of the switch: below 980 both kinds of screen use the
        // phone layout, and from 980 the embedded flag decides between Embedded and DesktopPage.
        QTest::newRow("embedded 979") << 979 << true << int(L::Phone);
        QTest::newRow("embedded 980") << 980 << true << int(L::Embedded);
        QTest::newRow("page 979") << 979 << false << int(L::Phone);
        QTest::newRow("page 980") << 980 << false << int(L::DesktopPage);
        QTest::newRow("phone frame") << 430 << true << int(L::Phone);
        QTest::newRow("wide page 1400") << 1400 << false << int(L::DesktopPage);
    }
    void theLayoutFollowsTheToldWidth() {
        QFETCH(int, width);
        QFETCH(bool, embedded);
        QFETCH(int, layout);
        MyMusicScreen* screen = nullptr;
        auto h = host(width, embedded, &screen);
        QCOMPARE(int(screen->layout()), layout);
        QCOMPARE(songIds(screen->shownSongs()), (QStringList{"1", "3", "13"}));
        // Told another width, the screen switches while it stays open.
        ToldSize::tell(h.get(), QSize(width >= 980 ? 600 : 1200, 800));
        // Resizing to an unchanged size sends no event, hence the extra pixel. The host has no
        // layout manager, so the screen has to be resized by hand. The row for 980 is told 600 and
        // must turn into Phone; the row for 979 is told 1200 and must leave it.
        h->resize(h->width() + 1, 800);
        screen->resize(h->size());
        QCOMPARE(screen->layout() == MyMusicScreen::Layout::Phone, width >= 980);
    }

    // The phone layout's title ("Mi musica" and the count) keeps its whole
    // text however narrow the page (the desktop home's middle panel at
    // 1600 x 1000 is one): the actions go below it when both do not fit.
    void theTitleKeepsItsWholeText_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("songs");
        QTest::newRow("phone 430, 3 songs") << 430 << 3;
        QTest::newRow("panel 360, 250 songs") << 360 << 250;
        QTest::newRow("panel 300, 250 songs") << 300 << 250;
    }
    void theTitleKeepsItsWholeText() {
        QFETCH(int, width);
        QFETCH(int, songs);
        // Fills up to the wanted count. The arguments are evaluated before the append, so the
        // fourth song gets id 1003 and title "Canción 3"; starting at 1000 keeps the ids apart
        // from those of init().
        while (favourites.size() < songs)
            favourites << favoriteSong(QString::number(1000 + favourites.size()), QStringLiteral("Canción %1").arg(favourites.size()));
        MyMusicScreen* screen = nullptr;
        auto h = host(width, true, &screen);
        QCOMPARE(screen->layout(), MyMusicScreen::Layout::Phone);
        QLabel* count = screen->countLabel();
        QCOMPARE(count->text(), QStringLiteral("(%1)").arg(songs));
        QLabel* title = nullptr;
        // The title has no accessor, so it is found by its exact text, trailing space included.
        // Hidden labels are passed over.
        for (QLabel* l : screen->findChildren<QLabel*>())
            if (l->isVisible() && l->text() == QLatin1String("Mi musica ")) title = l;
        QVERIFY(title);
        // Retries while the layout settles. The checks after it read the geometry once and depend
        // on this wait.
        QTRY_VERIFY(count->width() >= count->sizeHint().width());
        QVERIFY2(title->width() >= title->sizeHint().width(),
                 qPrintable(QStringLiteral("%1 < %2").arg(title->width()).arg(title->sizeHint().width())));
        // Title, count and buttons may have different parents, so their boxes are all mapped into
        // the screen's coordinates before they are compared.
        const QRect page(QPoint(0, 0), screen->size());
        const QRect titleBox(title->mapTo(screen, QPoint(0, 0)), title->size());
        const QRect countBox(count->mapTo(screen, QPoint(0, 0)), count->size());
        QVERIFY(page.contains(titleBox) && page.contains(countBox));
        QVERIFY(!titleBox.intersects(countBox));
        // Each action must lie wholly inside the page and touch neither the title nor the count,
        // whether it ended up beside them or below.
        for (const char* role : {"play", "shuffle", "download", "sort"}) {
            QPushButton* b = screen->button(role);
            QVERIFY2(b && b->isVisible(), role);
            const QRect box(b->mapTo(screen, QPoint(0, 0)), b->size());
            QVERIFY2(page.contains(box) && !box.intersects(titleBox) && !box.intersects(countBox), role);
        }
    }

    void whileLoadingAWideWindowShowsOnlyTheIndicator() {
        using L = MyMusicScreen::Layout;
        // The last argument says that loading is under way. It outranks the width, as the result
        // is the same for 1200 and for the narrow 600.
        QCOMPARE(MyMusicScreen::layoutFor(1200, true, true), L::Loading);
        QCOMPARE(MyMusicScreen::layoutFor(1200, false, true), L::Loading);
        QCOMPARE(MyMusicScreen::layoutFor(600, false, true), L::Loading);
    }

    void theGridTilesGrowFrom1320() {
        QCOMPARE(MyMusicScreen::tileSizeFor(1319), QSize(156, 208));
        QCOMPARE(MyMusicScreen::tileSizeFor(1320), QSize(172, 226));
        MyMusicScreen* screen = nullptr;
        auto h = host(1320, false, &screen);
        // A grid cell is the tile plus 12 in each direction: 172 + 12 = 184 and 226 + 12 = 238.
        QCOMPARE(screen->desktopGrid()->gridSize(), QSize(184, 238));
        QCOMPARE(screen->countLabel()->text(), QStringLiteral("3 canciones"));
    }

    void theCountsAndTheSortToggle() {
        MyMusicScreen* screen = nullptr;
        auto h = host(1200, false, &screen);
        QPushButton* sort = screen->button("sort");
        // The tooltip names the order that the next click brings, not the current one: "A-Z" while
        // the list is in its own order, "Orden normal" once it is sorted.
        QCOMPARE(sort->toolTip(), QStringLiteral("A-Z"));
        QTest::mouseClick(sort, Qt::LeftButton);
        QCOMPARE(sort->toolTip(), QStringLiteral("Orden normal"));
        QCOMPARE(songIds(screen->shownSongs()), (QStringList{"13", "1", "3"}));  // Faro, Girasoles, Marea
        QCOMPARE(screen->button("play")->toolTip(), QStringLiteral("Reproducir todo"));
        QCOMPARE(screen->button("shuffle")->toolTip(), QStringLiteral("Aleatorio"));
        QCOMPARE(screen->button("download")->toolTip(), QStringLiteral("Descargar todo"));
        // The count text has a singular form, and the phone layout shows just the number in
        // brackets, so one song is enough to tell all three forms apart.
        favourites = {favourites.first()};
        MyMusicScreen* single = nullptr;
        auto h2 = host(1200, false, &single);
        QCOMPARE(single->countLabel()->text(), QStringLiteral("1 canción"));
        MyMusicScreen* phone = nullptr;
        auto h3 = host(430, false, &phone);
        QCOMPARE(phone->countLabel()->text(), QStringLiteral("(1)"));
    }

    void anEmbeddedSearchThatMatchesNothingDisablesTheActions() {
        MyMusicScreen* screen = nullptr;
        auto h = host(1100, true, &screen);
        QVERIFY(screen->button("play")->isEnabled());
        QTest::keyClicks(screen->searchBar(), QStringLiteral("zzz"));
        QCOMPARE(screen->shownSongs().size(), 3);  // before the debounce
        // The manual timer does not run out by itself. Until this call the typed text has no
        // effect on the list, which is why all three songs are still there just above.
        debounce->fire();
        QVERIFY(screen->shownSongs().isEmpty());
        // A search without a match shows the same text as an account without favourites.
        QCOMPARE(screen->emptyText(), QStringLiteral("Aun no tienes favoritos"));
        QVERIFY(!screen->button("play")->isEnabled());
        QVERIFY(!screen->button("shuffle")->isEnabled());
        QVERIFY(!screen->button("download")->isEnabled());
        // Sorting stays available with nothing shown, unlike the three actions that need songs.
        QVERIFY(screen->button("sort")->isEnabled());
        QCOMPARE(screen->searchBar()->placeholderText(), QStringLiteral("Buscar en favoritos..."));
    }

    void theEmptyTextsOfEachLayout_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("embedded");
        QTest::addColumn<QString>("text");
        QTest::newRow("phone") << 430 << false << "Aun no tienes favoritos";
        // The comparison is exact, and the desktop page is the layout whose text carries the
        // accent on "Aún".
        QTest::newRow("page") << 1200 << false << "Aún no tienes favoritos";
        QTest::newRow("embedded") << 1200 << true << "Aun no tienes favoritos";
    }
    void theEmptyTextsOfEachLayout() {
        QFETCH(int, width);
        QFETCH(bool, embedded);
        QFETCH(QString, text);
        favourites.clear();
        MyMusicScreen* screen = nullptr;
        auto h = host(width, embedded, &screen);
        QCOMPARE(screen->emptyText(), text);
    }

    void aRowDownloadEndsWithTheCheckInsteadOfTheButton() {
        // No file is written for this song, so among the four rows it is the one with a download
        // button, at index 3.
        favourites << favoriteSong("20", "Por bajar");
        MyMusicScreen* screen = nullptr;
        auto h = host(430, false, &screen);
        QListView* list = screen->phoneList();
        const QModelIndex row = list->model()->index(3, 0);
        // The click below goes to viewport coordinates, so the row has to be scrolled into view
        // before its rectangle is taken.
        list->scrollTo(row);
        const QRect rect = list->visualRect(row);
        auto* delegate = qobject_cast<FavoriteCardDelegate*>(list->itemDelegate());
        QVERIFY(delegate->showsDownloadButton(*favourites.last()));
        QVERIFY(!delegate->showsDownloadButton(*favourites.first()));
        QSignalSpy done(screen->library(), &MyMusicLibrary::singleDownloadFinished);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, FavoriteCardDelegate::downloadRect(rect).center());
        // The download can finish inside the click. wait() returns true only for a further signal,
        // so the count is looked at first; waiting alone would then time out.
        QVERIFY(done.count() == 1 || done.wait());
        QCOMPARE(songIds(singles), QStringList{"20"});
        QVERIFY(screen->library()->downloadedIds().contains("20"));
        QVERIFY(!delegate->showsDownloadButton(*favourites.last()));
        QVERIFY(!screen->library()->isDownloading());  // a single download is no batch
    }

    void anUnknownArtistIsOneTappableName() {
        const SongPtr bare = favoriteSong("9", "Sin artista");
        // Hit testing works from the same rectangles: the centre of the placeholder name must come
        // back as an Artist hit, so the name can be tapped although the song lists no artist.
        const auto rects = FavoriteCardDelegate::artistRects(QRect(0, 0, 400, 94), *bare);
        QCOMPARE(rects.size(), 1);
        QCOMPARE(rects.first().second, QStringLiteral("Artista desconocido"));
        const auto hit = FavoriteCardDelegate::hitAt(QRect(0, 0, 400, 94), *bare, true, rects.first().first.center());
        QCOMPARE(hit.part, FavoriteCardDelegate::Part::Artist);
        QCOMPARE(my_music::embeddedArtistText(*bare), QStringLiteral("Artista desconocido"));
        // With no artist list, the plain artist text is used ahead of the placeholder.
        bare->artist = QStringLiteral("Texto suelto");
        QCOMPARE(my_music::embeddedArtistText(*bare), QStringLiteral("Texto suelto"));
    }

    void aCoverFileThatIsGoneShowsThePlaceholder() {
        const SongPtr s = favoriteSong("9", "x");
        s->thumb = QStringLiteral("https://example.invalid/c.jpg");
        QCOMPARE(my_music::coverSourceFor(*s), QStringLiteral("https://example.invalid/c.jpg"));
        // No such file is created, and the path is still returned: the choice goes by the field
        // being set and does not look at the disk. The offline path wins over the web address.
        s->thumbOffline = music + QStringLiteral("/covers/borrada.jpg");
        // The local file is what is asked for: it fails, and the placeholder shows.
        QCOMPARE(my_music::coverSourceFor(*s), music + QStringLiteral("/covers/borrada.jpg"));
        s->thumbOffline.reset();
        // A relative path with no offline file is no usable source, so the result is empty.
        s->thumb = QStringLiteral("/relativa.jpg");
        QVERIFY(my_music::coverSourceFor(*s).isEmpty());
    }

    void theSwipePanesOfAFavouriteCard() {
        // Fifteen rows in all, enough for the list to scroll, which the end of this test needs.
        for (int i = 0; i < 12; ++i) favourites << favoriteSong(QString::number(100 + i), QStringLiteral("Relleno %1").arg(i));
        MyMusicScreen* screen = nullptr;
        auto h = host(430, false, &screen);
        SlidableSongRows* swipe = screen->swipeRows();
        QListView* list = screen->phoneList();
        const QModelIndex first = list->model()->index(0, 0);
        const QList<SongSwipeAction> actions = SongSlidableWrapper::endActions(*favourites.first());
        QStringList labels;
        for (const auto& a : actions) labels << a.label;
        QCOMPARE(labels, (QStringList{"Quitar", "Siguiente", "Radio"}));
        // The first end action depends on the song: "Quitar" for a favourite, "Fav" for song 99,
        // which is not in the list.
        QCOMPARE(SongSlidableWrapper::endActions(*favoriteSong("99", "otra")).first().label, QStringLiteral("Fav"));
        // The library's rows have no remove action: the start side reveals nothing.
        swipe->openStart(first);
        QVERIFY(!swipe->openRow().isValid());
        // A drag from the end side opens the three actions at 75 % of the card.
        const QRect row = list->visualRect(first);
        QTest::mousePress(list->viewport(), Qt::LeftButton, {}, row.center());
        // Eleven moves, from 10 to 260 pixels to the left, so the drag grows in steps as a
        // finger's would. The events are built by hand to carry the held left button: Qt reports a
        // drag move with no button of its own and the held one in the button mask.
        for (int dx = 10; dx <= 260; dx += 25) {
            QMouseEvent move(QEvent::MouseMove, QPointF(row.center().x() - dx, row.center().y()),
                             list->viewport()->mapToGlobal(QPointF(row.center().x() - dx, row.center().y())),
                             Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(list->viewport(), &move);
        }
        // Released where the last move ended, so the release adds no movement.
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, QPoint(row.center().x() - 260, row.center().y()));
        QCOMPARE(swipe->openRow(), QPersistentModelIndex(first));
        // Negative because the card moves left. The cast drops the fraction: a pane 398 wide would
        // give -298, from 298.5.
        QCOMPARE(swipe->offsetFor(first), -int(swipe->paneRowFor(first).width() * 0.75));
        const auto rects = swipe->actionRects(swipe->paneRowFor(first), *favourites.first(), swipe->offsetFor(first));
        QCOMPARE(rects.size(), 3);
        // Scrolling closes it.
        QVERIFY(list->verticalScrollBar()->maximum() > 0);
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->value() + 30);
        QVERIFY(!swipe->openRow().isValid());
    }

    void removingASongThatIsNeitherFavouriteNorQueuedSendsNothing() {
        QVERIFY(await(VexaService::create()->saveAuth(server().issueToken("1"), "1")));
        FavoritesNotifier::notifier().setValue({favoriteSong("3", "Marea")});
        SongSlidableWrapper::Options options;
        options.song = favoriteSong("44", "Ajena");
        options.userId = "1";
        options.isQueueItem = false;
        options.showRemoveAction = true;
        QCOMPARE(SongSlidableWrapper::startAction(options)->label, QStringLiteral("Eliminar"));
        // Drops what the setup may have sent, so that the count below belongs to the removal
        // alone.
        server().clearRequests();
        await(SongSlidableWrapper::run(QStringLiteral("quitar"), options, nullptr));
        // Lets work that was posted for later run first; a request sent late would otherwise
        // escape the count.
        QVERIFY(drainPostedEvents());
        QCOMPARE(server().countRequests("/api/v3/usuario/favoritos*"), 0);
        // A favourite is removed on the server.
        QVERIFY(FavoritesService::saveFavoritesLocally({favoriteSong("3", "Marea")}, "1").ok());
        FavoritesNotifier::notifier().setValue({favoriteSong("3", "Marea")});
        options.song = favoriteSong("3", "Marea");
        await(SongSlidableWrapper::run(QStringLiteral("quitar"), options, nullptr));
        QCOMPARE(server().requestsTo("/api/v3/usuario/favoritos/3").size(), 1);
        QVERIFY(!SongSlidableWrapper::isFavorite(*options.song));
        // The same action is labelled by where the row stands: "Quitar" in the queue, "Eliminar"
        // elsewhere.
        options.isQueueItem = true;
        QCOMPARE(SongSlidableWrapper::startAction(options)->label, QStringLiteral("Quitar"));
    }

    void theDownloadChoiceSheet() {
        // The choices are not trimmed to the count: with 250 songs the sheet still offers 500. The
        // labels are compared in order, which follows the order in which the buttons were added to
        // their parent.
        std::unique_ptr<QWidget> sheet(buildDownloadChoiceSheet(250, Qt::red));
        QStringList labels;
        for (auto* b : sheet->findChildren<QPushButton*>()) labels << b->text();
        QCOMPARE(labels, (QStringList{"Descargar todo", "Descargar 100 aleatorias", "Descargar 200 aleatorias",
                                      "Descargar 500 aleatorias"}));
        QStringList texts;
        for (auto* l : sheet->findChildren<QLabel*>()) texts << l->text();
        QVERIFY(texts.contains(QStringLiteral("Descargar favoritos")));
        QVERIFY(texts.contains(QStringLiteral("250 canciones disponibles")));
    }

    // Built as the shells build it (user and layout only): with the server
    // unreachable the window's connectivity says offline, and the library
    // must hear it from there.
    void offlineTheAppsScreenListsAndPlaysOnlyDownloadedSongsWithoutARequest() {
        PlaybackRig rig;
        QVERIFY(rig.setUp());
        // Leaves 1.mp3 as the one downloaded file, so song 1 is the only row expected later.
        QVERIFY(QFile::remove(music + "/3.mp3"));
        QVERIFY(QFile::remove(music + "/13.mp3"));
        // This screen gets no replaced calls and reads the stored favourites, so they have to be
        // saved for the same user id, "1".
        QVERIFY(FavoritesService::saveFavoritesLocally(favourites, QStringLiteral("1")).ok());
        StandinBehaviour gone;
        // The connectivity check gets its connection reset, which is how the service comes to
        // report offline. The behaviour must be set before the service is created.
        gone.resetConnection = true;
        server().setBehaviour(QStringLiteral("/api/v3/app/config"), gone);

        QWidget host;
        ServiceRegistry registry;
        auto connectivity = std::make_shared<ConnectivityService>(new ManualConnectivitySource());
        registry.addInstance(connectivity);
        registry.addInstance(std::make_shared<SettingsNotifier>());
        // The services hang on the host, the screen's parent, so this has to happen before the
        // screen is constructed.
        registry.attachTo(&host);
        // Waits for the check to be over as well as for the offline answer, so that no probe of it
        // is still running when requests are counted.
        QVERIFY(waitUntil([&] { return !connectivity->isOnline() && !connectivity->isChecking(); }));
        ToldSize::tell(&host, QSize(430, 800));
        host.resize(430, 800);
        auto* screen = new MyMusicScreen(QStringLiteral("1"), false, &host);
        screen->setGeometry(0, 0, 430, 800);
        host.show();
        QVERIFY(waitUntil([&] { return screen->library()->favorites().size() == 3; }));
        QVERIFY(waitUntil([&] { return !screen->library()->downloadedIds().isEmpty(); }));
        // From here to the end not one request may reach the server. That covers the rebuild, the
        // refresh, the tap and the playback.
        server().clearRequests();
        screen->rebuild();
        QCOMPARE(songIds(screen->shownSongs()), QStringList{"1"});

        // The periodic refresh stays off the network while offline.
        await(screen->library()->_refreshFromServer());
        // One tap on the card.
        QListView* list = screen->phoneList();
        QVERIFY(list && list->isVisible());
        const QRect card = list->visualRect(list->model()->index(0, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(card.left() + card.width() / 3, card.center().y()));
        QVERIFY(waitUntil([&] { return rig.engine->ops.size() > 0; }));
        QCOMPARE(rig.engine->ops.first(), QStringLiteral("playQueueList 1 @0"));
        QVERIFY(waitUntil([&] { return PlaybackController::instance().isPlayingNotifier.value(); }));
        // Gives a delayed request the chance to show up before the count is read.
        drainPostedEvents();
        QCOMPARE(server().requests().size(), 0);
        rig.tearDown();
    }

    // The favourites list is reached by Tab from the control before it;
    // the arrows move a ringed current card and Enter plays it.
    // The library's tab strip reads as a strip of tabs with the one shown,
    // never as a second "Favoritos" beside the side rail's button.
    void theTabStripReadsAsTabs_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("embedded");
        QTest::newRow("desktop page") << 1400 << false;
        QTest::newRow("embedded") << 1200 << true;
    }
    void theTabStripReadsAsTabs() {
        QFETCH(int, width);
        QFETCH(bool, embedded);
        MyMusicScreen* screen = nullptr;
        auto h = host(width, embedded, &screen);
        // The screen may hold a strip for more than one layout. Hidden ones are skipped, and
        // exactly one has to be visible.
        int seen = 0;
        for (QWidget* strip : screen->findChildren<QWidget*>(QStringLiteral("libraryTabs"))) {
            if (!strip->isVisible()) continue;
            ++seen;
            QAccessibleInterface* node = QAccessible::queryAccessibleInterface(strip);
            QVERIFY(node);
            QCOMPARE(node->text(QAccessible::Name), QStringLiteral("Pestañas de la biblioteca: Favoritos"));
        }
        QCOMPARE(seen, 1);
    }

    void tabReachesTheFavouritesAndEnterPlays() {
        PlaybackRig rig;
        QVERIFY(rig.setUp());
        MyMusicScreen* screen = nullptr;
        auto h = host(430, false, &screen);
        QListView* list = screen->phoneList();
        QVERIFY(list && list->isVisible() && list->model()->rowCount() >= 2);
        QVERIFY(list->focusPolicy() & Qt::TabFocus);
        // Qt reports a focus widget only for the active window, so focus checks made earlier would
        // fail.
        QVERIFY(QTest::qWaitForWindowActive(h.get()));
        // Walks back to the nearest visible control that takes Tab. The focus chain is a ring, so
        // hidden widgets and those without a tab stop have to be stepped over.
        QWidget* before = list->previousInFocusChain();
        while (before && (!(before->focusPolicy() & Qt::TabFocus) || !before->isVisible())) before = before->previousInFocusChain();
        QVERIFY(before);
        before->setFocus(Qt::TabFocusReason);
        QTest::keyClick(before, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(list));
        QVERIFY(list->currentIndex().isValid());
        // The ring is drawn by the delegate and has no property to read, so the picture before the
        // Down key is compared with the one after it.
        const QImage first = list->viewport()->grab().toImage();
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->currentIndex().row(), 1);
        QVERIFY(first != list->viewport()->grab().toImage());
        QTest::keyClick(list, Qt::Key_Return);
        QVERIFY(waitUntil([&] { return rig.engine->ops.size() > 0; }));
        // Checks that a queue was started, without fixing which song or position it begins with.
        QVERIFY2(rig.engine->ops.first().startsWith(QStringLiteral("playQueueList")), qPrintable(rig.engine->ops.first()));
        rig.tearDown();
    }

    void theSheetHandsBackTheTappedChoiceOrNothing() {
        AppFrame frame;
        // The navigator gets a first page, so its depth is 1 and an open sheet makes it 2.
        frame.navigator()->replaceFirst(new QWidget);
        frame.resize(430, 900);
        frame.show();
        // Neither a choice nor empty, so a result that was never written cannot pass for one.
        std::optional<int> chosen = -7;
        bool done = false;
        // The coroutine reaches the locals through this lambda by reference. Both must outlive it,
        // which the waits on `done` ensure.
        auto run = [&]() -> QCoro::Task<void> {
            chosen = co_await showDownloadChoiceSheet(frame.navigator(), 250, Qt::red);
            done = true;
        };
        // Started without waiting, since the sheet answers only after the tap that follows in this
        // same function.
        detach(run());
        QVERIFY(waitUntil([&] { return frame.navigator()->depth() == 2; }));
        auto* choice = frame.navigator()->top()->content()->findChild<QPushButton*>("downloadChoice_200");
        QVERIFY(choice);
        QTest::mouseClick(choice, Qt::LeftButton);
        QVERIFY(waitUntil([&] { return done; }));
        QCOMPARE(chosen, std::optional<int>(200));
        done = false;
        detach(run());
        QVERIFY(waitUntil([&] { return frame.navigator()->depth() == 2; }));
        // Closes the sheet without a choice. `chosen` still holds 200 from the first run, so
        // finding it empty shows that the result was overwritten.
        frame.navigator()->pop();
        QVERIFY(waitUntil([&] { return done; }));
        QVERIFY(!chosen);
    }

    void pullPastTheTopRefreshes_data() { addPullGestureRows(); }
    void pullPastTheTopRefreshes() {
        QFETCH(int, width);
        QFETCH(QString, gesture);
        QFETCH(bool, refreshes);
        MyMusicScreen* screen = nullptr;
        auto h = host(width, false, &screen);
        // Uses the same 980 boundary as the layout; the list of the other layout would not be the
        // visible one.
        QListView* list = width < 980 ? screen->phoneList() : screen->desktopGrid();
        QVERIFY(list);
        QVERIFY(waitUntil([&] { return list->isVisible(); }));
        auto* pull = list->findChild<PullToRefresh*>();
        QVERIFY(pull);
        QSignalSpy asked(pull, &PullToRefresh::refreshRequested);
        QSignalSpy done(screen->library(), &MyMusicLibrary::refreshFinished);
        // F5 goes the keyboard way. Of the wheel gestures, "notches" sends two steps and the
        // others one.
        if (gesture == QLatin1String("F5")) pressF5(list);
        else wheelUp(list, gesture == QLatin1String("notches") ? 2 : 1);
        // Read straight after the gesture: the request signal has to come during it, and at most
        // once.
        QCOMPARE(asked.count(), refreshes ? 1 : 0);
        if (refreshes) QVERIFY(done.count() > 0 || done.wait(5000));
    }
};

// The class is declared in this source file and uses Q_OBJECT, so the moc output has to be
// included after it; without that the test does not link.
QTEST_MAIN(TestMyMusicScreen)
#include "tst_my_music_screen.moc"
