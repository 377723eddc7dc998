#include "screens/spotify_playlist_screen.h"
#include "platform/await_signal.h"
#include "services/favorites_service.h"
#include "services/network_health_service.h"
#include "servicios/vexa_services.h"
#include "platform/detach.h"
#include "reproductores/playback_controller.h"
#include "widgets/accessible_names.h"
#include "support/event_barrier.h"
#include "support/test_env.h"

#include <QAccessible>
#include <QCoro/QCoroSignal>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

namespace {
// Builds one imported entry. The title goes both at the top level and inside the vexa map, and the
// audio address is derived from the id: "3" gives /media/canciones/3.mp3. An entry marked
// unavailable still carries its vexa map, so only the flag tells the two kinds apart.
Json item(const char* id, const char* title, bool available = true) {
    Json v = {{"id", id}, {"audio_url", std::string("/media/canciones/") + id + ".mp3"}, {"titulo", title}};
    return Json{{"disponibleEnVexa", available}, {"name", title}, {"vexa", v}};
}
}  // namespace

class TestSpotifyPlaylistScreen : public QObject {
    Q_OBJECT
    QStringList added, removed, played;
    // Ids for which the fake add and remove answer false. The call is still recorded first, so a
    // refused id appears in added or removed as well.
    QSet<QString> refuse;
    QTimer gate;  // holds the favourites load until it fires
    // Read when the load starts, so it must be set before the page is built.
    bool holdFavorites = false;
    // What the fake load returns. It is read after the gate has fired, not when the load begins.
    SongList loadedFavorites;

    // The lambdas capture the fixture, which outlives the pages the tests build. A test may
    // replace single members of the returned set before handing it to a page.
    SpotifyPlaylistScreen::Calls calls() {
        SpotifyPlaylistScreen::Calls c;
        c.userId = []() -> QCoro::Task<QString> { co_return QStringLiteral("1"); };
        c.loadFavorites = [this](QString) -> QCoro::Task<std::optional<SongList>> {
            // On resuming, the coroutine reaches the fixture through the lambda's own capture, so
            // that lambda must still exist when the gate fires.
            if (holdFavorites) co_await signalOrTimeout(&gate, &QTimer::timeout, std::nullopt);
            co_return std::optional<SongList>(loadedFavorites);
        };
        c.addFavorite = [this](SongPtr s, QString) -> QCoro::Task<bool> {
            added << s->id;
            co_return !refuse.contains(s->id);
        };
        c.removeFavorite = [this](SongPtr s, QString) -> QCoro::Task<bool> {
            removed << s->id;
            co_return !refuse.contains(s->id);
        };
        c.play = [this](SongPtr s) -> QCoro::Task<void> {
            played << s->id;
            co_return;
        };
        return c;
    }
    // Asks the flag first because a load that has already finished will not emit again, and a spy
    // made afterwards would wait its full three seconds for nothing. No events run between the
    // check and the spy, so the signal cannot slip through.
    static bool ready(SpotifyPlaylistScreen& page) {
        return page.favoritesLoaded() || QSignalSpy(&page, &SpotifyPlaylistScreen::favoritesReady).wait(3000);
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and each data row. The same fixture object
    // serves them all, so whatever one test leaves in the members would reach the next.
    void init() {
        TestEnv::resetAll();
        NetworkHealthService::resetForTests();
        FavoritesService::resetForTests();
        added.clear();
        removed.clear();
        played.clear();
        refuse.clear();
        holdFavorites = false;
        // One start must give one timeout; a repeating zero timer would keep firing through the
        // rest of the test.
        gate.setSingleShot(true);
        loadedFavorites.clear();
    }

    void nothingAvailableShowsTheCountsAndNoAction() {
        Json items = Json::array();
        // The four entries share one id on purpose or not, the total counts entries: four of these
        // plus the one below make 5.
        for (int i = 0; i < 4; ++i) items.push_back(item("1", "x", false));
        Json textTrue = item("2", "y");
        // The text "true" is not the boolean true, so this entry counts towards the total of 5 but
        // not as available.
        textTrue["disponibleEnVexa"] = "true";
        items.push_back(textTrue);
        SpotifyPlaylistScreen page(items, calls());
        QCOMPARE(page.headerText(), QStringLiteral("Se encontraron 0 / 5 canciones en Vexa Rodiz."));
        QCOMPARE(page.list()->model()->rowCount(), 0);
        QVERIFY(!page.addAllButton()->isEnabled());
    }

    void titlesAndSubtitles_data() {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("names") << QByteArray(R"({"name":"N","artists":["Ana","Luis"]})") << "N" << "Ana, Luis";
        QTest::newRow("pairs") << QByteArray(R"({"name":"N","artists":[["1","Ana"],["2","Luis"]]})") << "N" << "Ana, Luis";
        // Values in the vexa map win over the imported ones: T replaces N and Lucía replaces Ana.
        QTest::newRow("catalogue first") << QByteArray(R"({"name":"N","artists":["Ana"],"vexa":{"titulo":"T","artista":"Lucía"}})")
                                         << "T" << "Lucía";
        // Two fallbacks in one row: a missing name gives the text "Canción", and artists given as
        // plain text instead of a list give an empty subtitle.
        QTest::newRow("artists not a list") << QByteArray(R"({"artists":"Ana"})") << "Canción" << "";
        // A list where a map is expected is ignored, and the title falls back to the imported
        // name.
        QTest::newRow("vexa not a map") << QByteArray(R"({"name":"N","vexa":[1]})") << "N" << "";
    }
    void titlesAndSubtitles() {
        QFETCH(QByteArray, entry);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        const Json e = *json::parse(entry);
        QCOMPARE(SpotifyPlaylistScreen::titleOf(e), title);
        QCOMPARE(SpotifyPlaylistScreen::subtitleOf(e), subtitle);
        // The fallback title is for display only. The song built from an unnamed entry keeps an
        // empty title, hence the special case for "Canción".
        QCOMPARE(SpotifyPlaylistScreen::songOf(e, false, true)->title, title == "Canción" ? QString() : title);
    }

    void playingMovesThroughTheAvailableSongs() {
        Json noAudio = item("9", "Sin audio");
        // Still flagged as available, so it is counted in the header and takes a row, but there is
        // nothing to play.
        noAudio["vexa"].erase("audio_url");
        const Json items = Json::array({item("1", "a"), item("2", "b", false), item("3", "c"), noAudio});
        SpotifyPlaylistScreen page(items, calls());
        page.resize(430, 800);
        page.show();
        QCOMPARE(page.headerText(), QStringLiteral("Se encontraron 3 / 4 canciones en Vexa Rodiz."));
        QVERIFY(page.playerBar()->isHidden());
        // Indexes count the available songs only: 0 is "1", 1 is "3" and 2 is the entry without
        // audio. Song "2" has no index, which is why Next goes from "1" straight to "3".
        await(page._play(0));
        QCOMPARE(played, QStringList{"1"});
        QCOMPARE(page.currentIndex(), std::optional<int>(0));
        QVERIFY(!page.previousButton()->isEnabled());
        QVERIFY(page.nextButton()->isEnabled());
        QTest::mouseClick(page.nextButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return played.size() == 2; }));
        QCOMPARE(played.last(), QStringLiteral("3"));
        QVERIFY(page.previousButton()->isEnabled());
        // The last available song cannot be played: the index stays.
        await(page._play(2));
        QCOMPARE(played.size(), 2);
        QCOMPARE(page.currentIndex(), std::optional<int>(1));
        // With a single song the first row is also the last, so both neighbours are missing.
        SpotifyPlaylistScreen one(Json::array({item("1", "a")}), calls());
        await(one._play(0));
        QVERIFY(!one.previousButton()->isEnabled());
        QVERIFY(!one.nextButton()->isEnabled());
    }

    // The bar's play button reads what a press does: "Pausar" while the
    // player plays, "Reproducir" while it is paused.
    void thePlayButtonIsNamedAfterWhatItDoes() {
        nameIconButtonsByTheirToolTips();
        SpotifyPlaylistScreen page(Json::array({item("1", "a"), item("3", "c")}), calls());
        page.resize(430, 800);
        page.show();
        await(page._play(0));
        auto name = [&] { return QAccessible::queryAccessibleInterface(page.playPauseButton())->text(QAccessible::Name); };
        // The fake play only records an id and starts no playback, so the test moves the shared
        // notifier by hand to put the button in each state.
        auto& playing = PlaybackController::instance().isPlayingNotifier;
        playing.setValue(true);
        QCOMPARE(name(), QStringLiteral("Pausar"));
        playing.setValue(false);
        QCOMPARE(name(), QStringLiteral("Reproducir"));
    }

    // The found songs answer the keyboard: the list taking the focus rings
    // its first row, Down moves the ring and Enter plays that song.
    void theArrowsAndEnterPlayAFoundSong() {
        SpotifyPlaylistScreen page(Json::array({item("1", "a"), item("3", "c")}), calls());
        page.resize(430, 800);
        page.show();
        // A widget has keyboard focus only while its window is active, so without this wait the
        // focus check below could fail.
        page.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&page));
        auto* list = page.findChild<QListView*>(QStringLiteral("importedTracks"));
        QVERIFY(list);
        // Taken before the focus arrives, as the picture the ringed row is compared with.
        const QImage plain = list->viewport()->grab().toImage();
        list->setFocus(Qt::TabFocusReason);
        QVERIFY(list->hasFocus());
        QCOMPARE(list->currentIndex().row(), 0);
        QVERIFY2(list->viewport()->grab().toImage() != plain, "the current row shows no ring");
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->currentIndex().row(), 1);
        QTest::keyClick(list, Qt::Key_Return);
        QVERIFY(waitUntil([&] { return played == QStringList{"3"}; }));
    }

    void heartsWaitForTheFavouritesAndActOnTheStateTheyShow() {
        holdFavorites = true;
        loadedFavorites = {Song::make({QStringLiteral("2"), QString(), QStringLiteral("b")})};
        SpotifyPlaylistScreen page(Json::array({item("1", "a"), item("2", "b")}), calls());
        // Before the favourites are known a heart does nothing.
        await(page._toggleFavorite(1));
        QVERIFY(added.isEmpty() && removed.isEmpty());
        // The timer fires only once events are processed, which happens inside ready(), so the spy
        // there is already listening when the load goes on.
        gate.start(0);
        QVERIFY(ready(page));
        QCOMPARE(page.favoriteIds(), QSet<QString>{"2"});
        // A full heart removes, an empty one adds.
        await(page._toggleFavorite(1));
        QCOMPARE(removed, QStringList{"2"});
        QVERIFY(page.favoriteIds().isEmpty());
        await(page._toggleFavorite(1));
        QCOMPARE(added, QStringList{"2"});
        QVERIFY(page.favoriteIds().contains("2"));
        // A refused change keeps the heart as it was.
        refuse << "1";
        await(page._toggleFavorite(0));
        // Id "1" is in the list because the fake records before it refuses. The page did ask, and
        // the answer alone kept the heart empty.
        QCOMPARE(added, (QStringList{"2", "1"}));
        QVERIFY(!page.favoriteIds().contains("1"));
    }

    // The page closes while a heart or "add all" waits for the user: nothing
    // of the closed page is touched and nothing is sent for it.
    void closedWhileWaitingForTheUser_data() {
        QTest::addColumn<bool>("addAll");
        QTest::newRow("heart") << false;
        QTest::newRow("add all") << true;
    }
    void closedWhileWaitingForTheUser() {
        QFETCH(bool, addAll);
        QTimer userGate;
        userGate.setSingleShot(true);
        SpotifyPlaylistScreen::Calls c = calls();
        int asked = 0;
        // The favourites load gets the user at once; the next asks wait.
        c.userId = [&userGate, &asked]() -> QCoro::Task<QString> {
            if (asked++ > 0) co_await signalOrTimeout(&userGate, &QTimer::timeout, std::nullopt);
            co_return QStringLiteral("1");
        };
        // On the heap so that it can be destroyed while its coroutine is still suspended.
        auto* page = new SpotifyPlaylistScreen(Json::array({item("1", "a"), item("2", "b")}), c);
        QVERIFY(ready(*page));
        bool ended = false;
        // Captures nothing and takes the flag as a parameter. Parameters are copied into the
        // coroutine frame, so the wrapper stays valid after this lambda and the page are gone.
        auto run = [](QCoro::Task<void> t, bool* done) -> QCoro::Task<void> {
            co_await std::move(t);
            *done = true;
        };
        detach(run(addAll ? page->_addAllFavorites() : page->_toggleFavorite(0), &ended));
        // Shows that the action is really suspended on the second user request; had it run to its
        // end, deleting the page would test nothing.
        QVERIFY(!ended);
        delete page;
        userGate.start(0);
        QVERIFY(waitUntil([&] { return ended; }));
        // Lets calls that were merely queued run too, so the empty lists below cover late ones.
        QVERIFY(drainPostedEvents());
        QVERIFY(added.isEmpty());
        QVERIFY(removed.isEmpty());
    }

    // Song "1" is skipped as a favourite, "2" is accepted, "3" is refused and "4" is not
    // available. That makes two calls, one success and one failure, while the progress count
    // reaches 3 because skipped and refused songs advance it too.
    void addAllMarksOnlyTheSongsThatWereAdded() {
        loadedFavorites = {Song::make({QStringLiteral("1"), QString(), QStringLiteral("a")})};
        refuse << "3";
        SpotifyPlaylistScreen page(Json::array({item("1", "a"), item("2", "b"), item("3", "c"), item("4", "d", false)}),
                                   calls());
        QVERIFY(ready(page));
        QSignalSpy finished(&page, &SpotifyPlaylistScreen::addAllFinished);
        detach(page._addAllFavorites());
        // The fakes answer without waiting, so the run may be over before detach returns; waiting
        // alone would then miss the signal.
        QVERIFY(finished.count() == 1 || finished.wait());
        QVERIFY(!page.addAllButton()->isHidden());
        QCOMPARE(added, (QStringList{"2", "3"}));  // the favourite is skipped
        QCOMPARE(page.favoriteIds(), (QSet<QString>{"1", "2"}));
        QCOMPARE(finished.first().at(0).toInt(), 1);
        QCOMPARE(finished.first().at(1).toInt(), 1);
        QCOMPARE(page.addedCount(), 3);
        QVERIFY(!page.isAddingAll());
        // Everything already a favourite: no call, the bar still runs through.
        refuse.clear();
        // The first run retries only "3", which is now accepted. The second finds all three songs
        // among the favourites, so the list grows by one entry and not by two.
        await(page._addAllFavorites());
        await(page._addAllFavorites());
        QCOMPARE(added, (QStringList{"2", "3", "3"}));
        await(page._addAllFavorites());
        QCOMPARE(added.size(), 3);
        QCOMPARE(page.addedCount(), 3);
    }

    void addAllAgainstTheStandIn() {
        auto api = VexaService::create();
        // The session has to be stored before the page is built, since the page loads the
        // favourites of the saved user.
        QVERIFY(await(api->saveAuth(TestEnv::server().issueToken("1"), "1")));
        TestEnv::server().clearRequests();
        // Song "3" is already a favourite and is skipped, which leaves "5" and the unknown id as
        // the two requests behind the counts below.
        SpotifyPlaylistScreen page(Json::array({item("3", "Marea"), item("5", "c"), item("999999", "no existe")}));
        QVERIFY(ready(page));
        QCOMPARE(page.favoriteIds(), (QSet<QString>{"1", "3", "13"}));
        QSignalSpy finished(&page, &SpotifyPlaylistScreen::addAllFinished);
        detach(page._addAllFavorites());
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.first().at(0).toInt(), 1);  // 5 added
        QCOMPARE(finished.first().at(1).toInt(), 1);  // the unknown song refused
        QVERIFY(page.favoriteIds().contains("5"));
        QVERIFY(!page.favoriteIds().contains("999999"));
    }
};

// The test class is declared in this source file, so its moc output has to be included after it.
QTEST_MAIN(TestSpotifyPlaylistScreen)
#include "tst_spotify_playlist_screen.moc"
