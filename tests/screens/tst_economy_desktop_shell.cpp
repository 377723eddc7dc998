/*
 * Runs the economy shell inside a real AppFrame, with a test server behind it and a playback rig
 * in place of real sound. For each test, init() resets the stored state and signs user 2 in; a
 * test then seeds favourites or server behaviour and only afterwards builds a Shown, because the
 * shell starts loading as soon as it is built. Input goes in as clicks, typing or values set on
 * PlaybackController's notifiers, which are shared by the whole process. Results are read from
 * labels, models and the server's request log, after a signal or condition has been awaited.
 */
#include "core/app_frame.h"
#include "core/desktop_window_manager.h"
#include "core/navigator.h"
#include "core/service_registry.h"
#include "platform/preferences_store.h"
#include "reproductores/playback_controller.h"
#include "screens/desktop/economy_desktop_shell.h"
#include "services/favorites_service.h"
#include "services/network_health_service.h"
#include "services/window_layout_mode_controller.h"
#include "servicios/vexa_services.h"
#include "standin_catalogue.h"
#include "support/playback_rig.h"
#include "support/recording_window_manager.h"
#include "support/test_env.h"
#include "widgets/song_context_menu.h"
#include "utils/app_directories.h"
#include "widgets/audio_quality_badge.h"
#include "widgets/snack_bar_host.h"
#include "widgets/song_list_model.h"

#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QtTest>

namespace {
// The catalogue is the server's own, so titles compared later are the ones it answers with. The
// result is dereferenced unchecked: the id must exist there.
SongPtr song(qint64 id) { return Song::fromJson(*TestEnv::server().catalogue().song(id)); }

// Builds a song that the server does not know, for ids it would never hand out.
SongPtr made(const QString& id, const QString& title) {
    Song::Init in;
    in.id = id;
    in.title = title;
    return Song::make(std::move(in));
}

// Holds one complete window. Members are destroyed in reverse order, so the frame goes before the
// registry attached to it and the window manager. The shell belongs to the frame's page stack; the
// QPointer only watches it and turns null when it is deleted.
struct Shown {
    ServiceRegistry registry;
    std::shared_ptr<RecordingWindowManager> windows = std::make_shared<RecordingWindowManager>();
    AppFrame frame;
    QPointer<EconomyDesktopShell> shell;
    explicit Shown(QSize size = {1100, 750}, bool waitForFavourites = true, bool giveUser = true) {
        // The services and the root navigator must be in place before the shell is created, so
        // that it finds the recording window manager and not a real one.
        registry.addInstance<DesktopWindowManager>(windows);
        registry.attachTo(&frame);
        setRootNavigator(frame.navigator());
        frame.resize(size);
        shell = new EconomyDesktopShell;
        // Set before the shell enters the navigator. With giveUser false nothing is set, and the
        // shell has to take the user from the saved session.
        if (giveUser) shell->setUserId(QStringLiteral("2"));
        frame.navigator()->replaceFirst(shell);
        frame.show();
        QApplication::processEvents();
        if (waitForFavourites) {
            QSignalSpy loaded(shell.data(), &EconomyDesktopShell::favoritesLoaded);
            // The result is ignored: if no signal comes, the constructor goes on after 5 s and the
            // test's own checks decide.
            loaded.wait(5000);
        }
    }
    QString snack() const { return frame.snackBars()->currentText(); }
    // Returns null when no label has that object name, so a test unsure of the label has to check
    // it first.
    QLabel* label(const char* name) const { return shell->findChild<QLabel*>(QString::fromLatin1(name)); }
    QRect rowRect(QListView* view, int row) const { return view->visualRect(view->model()->index(row, 0)); }
    // Clicks 140 px from the row's left edge at mid-height, so the row must be laid out and wider
    // than that.
    void tapRowText(QListView* view, int row) {
        const QRect r = rowRect(view, row);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(r.left() + 140, r.center().y()));
    }
    // Asks the delegate for the heart's rectangle, so the click follows the painted layout if that
    // changes.
    void tapRowHeart(QListView* view, int row) {
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, SongRowDelegate::favoriteRect(rowRect(view, row)).center());
    }
    // The spy exists before the first key, so even a quick answer is counted. False means that no
    // search ended within 5 s. Callers open the search section first.
    bool search(const QString& letters) {
        QSignalSpy finished(shell.data(), &EconomyDesktopShell::searchFinished);
        QTest::keyClicks(shell->searchField(), letters);
        return finished.wait(5000);
    }
};
}  // namespace

class TestEconomyDesktopShell : public QObject {
    Q_OBJECT
    PlaybackRig rig;
    // Stores a token that the server issued itself, so later requests are accepted as coming from
    // this user.
    void signIn(const QString& user) {
        QVERIFY(await(VexaService::create()->saveAuth(TestEnv::server().issueToken(user), user)));
    }
    // Adds the songs one by one through the real service, because each call needs the list as it
    // stands; it is read back from the local copy every time. The order of the ids becomes the
    // order of the list. The request log is cleared at the end so that a test counts only its own
    // traffic.
    void favourites(std::initializer_list<qint64> ids) {
        SongList list;
        for (qint64 id : ids) {
            QVERIFY(await(FavoritesService::addToFavorites(QStringLiteral("2"), song(id), list)));
            list = FavoritesService::loadFavoritesLocally(QStringLiteral("2"));
        }
        TestEnv::server().clearRequests();
    }

private Q_SLOTS:
    void initTestCase() { TestEnv::server(); }
    void init() {
        TestEnv::resetAll();
        AppDirectories::setMusicDirectory(TestEnv::dir() + QStringLiteral("/datos"));
        NetworkHealthService::resetForTests();
        WindowLayoutModeController::resetForTests();
        FavoritesService::resetForTests();
        QVERIFY(rig.setUp());
        // Comes after the resets, so the session stored here is the one each test starts with.
        signIn(QStringLiteral("2"));
    }
    void cleanup() { rig.tearDown(); }

    // Hours appear only when there are any: 3725000 ms is 3725 s, or 1 h, 2 min and 5 s, giving
    // "1:02:05". Fractions of a second are cut, not rounded. 100 hours stop at "99:59:59" and
    // negative values at "0:00".
    void timeFormat_data() {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("59 s") << qint64(59000) << "0:59";
        QTest::newRow("fraction truncated") << qint64(59999) << "0:59";
        QTest::newRow("one hour and a bit") << qint64(3725000) << "1:02:05";
        QTest::newRow("100 hours") << qint64(360000000) << "99:59:59";
        QTest::newRow("negative") << qint64(-5000) << "0:00";
        QTest::newRow("zero") << qint64(0) << "0:00";
        QTest::newRow("ten minutes") << qint64(600000) << "10:00";
    }
    void timeFormat() {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(EconomyDesktopShell::_time(ms), text);
    }

    // Each row is another shape of the same two lines. In the first, " Uno " is trimmed, the empty
    // text is dropped and the entry with only tiempo_ms has no text to show, which leaves Uno and
    // Dos. An empty list does not count as an answer: letra is tried next.
    void lyricsFormsGiveTheSameLines_data() {
        QTest::addColumn<QString>("data");
        QTest::newRow("maps with texto") << R"({"lineas":[{"texto":" Uno "},{"texto":""},{"texto":"Dos"},{"tiempo_ms":5}]})";
        QTest::newRow("maps with text and linea") << R"({"lines":[{"text":"Uno"},{"linea":"Dos"}]})";
        QTest::newRow("plain strings") << R"({"lines":["Uno","  ","Dos"]})";
        QTest::newRow("one letra with Windows breaks") << R"({"letra":"Uno\r\n\r\n  Dos  \r\n"})";
        QTest::newRow("empty list falls back to letra") << R"({"lineas":[],"letra":"Uno\nDos"})";
        QTest::newRow("lyrics key") << R"({"lyrics":"Uno\nDos"})";
    }
    void lyricsFormsGiveTheSameLines() {
        QFETCH(QString, data);
        QCOMPARE(EconomyDesktopShell::lyricLinesFrom(json::parse(data.toUtf8())), (QStringList{"Uno", "Dos"}));
        QVERIFY(EconomyDesktopShell::lyricLinesFrom(std::nullopt).isEmpty());
        // A string where a list belongs gives no lines; it is not taken as the lyrics themselves.
        QVERIFY(EconomyDesktopShell::lyricLinesFrom(json::parse(QByteArray(R"({"lineas":"no"})"))).isEmpty());
    }

    void searchResultsSkipUnusableSongs() {
        // Of the five entries, the second has the text "null" as its id, the third a blank title,
        // and the fourth is a bare string and no object. Only 1 and 3 can be shown, and one bad
        // entry does not spoil the rest.
        const Json answer = *json::parse(QByteArray(
            R"({"success":true,"canciones":[{"id":1,"titulo":"Uno"},{"id":"null","titulo":"Nulo"},{"id":2,"titulo":"   "},"x",{"id":3,"titulo":"Tres"}]})"));
        QCOMPARE(songIdsKey(EconomyDesktopShell::searchResultsFrom(answer)), QStringLiteral("1,3"));
        QVERIFY(EconomyDesktopShell::searchResultsFrom(*json::parse(QByteArray(R"({"success":true})"))).isEmpty());
    }

    void freshShellShowsTheLocalListThenTheSyncedOne() {
        favourites({3});
        {
            // Before the event loop runs: nothing loaded yet.
            EconomyDesktopShell fresh;
            QCOMPARE(fresh.findChild<QLabel*>("favoritesTitle")->text(), QStringLiteral("Mi musica"));
            // Zero takes the plural; a single song gives "1 canción", as checked below with one
            // favourite.
            QCOMPARE(fresh.findChild<QLabel*>("favoritesCount")->text(), QStringLiteral("0 canciones"));
            // The constructor already marks the list as loading, so an empty first view is not
            // taken for a user without favourites.
            QVERIFY(fresh.isLoadingFavorites());
            QVERIFY(fresh.findChild<QStackedWidget*>() != nullptr);
        }
        Shown shown;
        // One song: the word stays plural.
        QCOMPARE(shown.label("favoritesCount")->text(), QStringLiteral("1 canción"));
        QCOMPARE(shown.shell->favoritesModel()->rowCount(), 1);
        QVERIFY(shown.shell->favoritesView()->isVisible());
        QVERIFY(shown.label("favoritesError")->isHidden());
        // Sections 0 and 2 show the same list under their own titles.
        QTest::mouseClick(shown.shell->railButton(QStringLiteral("Favoritos")), Qt::LeftButton);
        QCOMPARE(shown.label("favoritesTitle")->text(), QStringLiteral("Favoritos"));
        QCOMPARE(shown.shell->favoritesModel()->rowCount(), 1);
        QTest::mouseClick(shown.shell->railButton(QStringLiteral("Buscar")), Qt::LeftButton);
        QCOMPARE(shown.shell->selectedIndex(), 1);
        QVERIFY(shown.shell->searchField()->isVisible());
    }

    // As the app builds it: no user handed in, the session names it. Each
    // switch into the mode builds a new shell.
    void theSessionsUserReachesTheSongMenusAndSwitchesShowNoError() {
        favourites({3, 5});
        // Each pass destroys its shell and builds another, so the second and third start from
        // whatever the one before left in the services.
        for (int pass = 0; pass < 3; ++pass) {
            Shown shown({1100, 750}, true, false);
            QCOMPARE(songIdsKey(shown.shell->favorites()), QStringLiteral("3,5"));
            QVERIFY2(shown.label("favoritesError")->isHidden(), qPrintable(shown.label("favoritesError")->text()));
            const auto menus = shown.shell->findChildren<SongListMenus*>();
            QVERIFY(!menus.isEmpty());
            // Every menu helper in the shell needs the user id, not only the one of the favourites
            // list; the session's user must reach them all.
            for (SongListMenus* m : menus) QCOMPARE(m->userId(), QStringLiteral("2"));
        }
    }

    void failedSyncKeepsTheCopy() {
        // Saved in the local copy only, with nothing sent to the server: song 4 can come from
        // nowhere else once the request below fails.
        FavoritesService::saveFavoritesLocally({song(4)}, QStringLiteral("2"));
        StandinBehaviour down;
        down.status = 500;
        // Only GET fails; other methods on the same path keep their normal answers.
        TestEnv::server().setBehaviour("/api/v3/usuario/favoritos", down, "GET");
        Shown shown;
        QCOMPARE(shown.label("favoritesError")->text(),
                 QStringLiteral("No se pudieron actualizar los favoritos. Se conserva la copia disponible."));
        QCOMPARE(songIdsKey(shown.shell->favorites()), QStringLiteral("4"));
    }

    void rowTapPlaysTheWholeListAndMarksTheRow() {
        favourites({3, 5, 7, 8});
        Shown shown;
        QCOMPARE(shown.shell->favoritesModel()->rowCount(), 4);
        // Row 2 counts from 0 and is song 7. The queue must still begin with 3 and 5: a tap
        // chooses the starting point in the whole list and does not cut off what comes before.
        shown.tapRowText(shown.shell->favoritesView(), 2);
        QVERIFY(waitUntil([] {
            const SongPtr c = PlaybackController::instance().currentSongNotifier.value();
            return c && c->id == QLatin1String("7");
        }));
        QCOMPARE(songIdsKey(PlaybackController::instance().queueNotifier.value()), QStringLiteral("3,5,7,8"));
        const QModelIndex third = shown.shell->favoritesModel()->index(2, 0);
        QVERIFY(third.data(SongListModel::CurrentRole).toBool());
        QVERIFY(!shown.shell->favoritesModel()->index(1, 0).data(SongListModel::CurrentRole).toBool());
    }

    // The first column is also the object name of the menu's button, which is how the test finds
    // it.
    void rowMenuEntries_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("label");
        QTest::newRow("next") << "next" << "Poner enseguida";
        QTest::newRow("queue") << "queue" << "Añadir a la cola";
        QTest::newRow("favorite") << "favorite" << "Cambiar favorito";
    }
    void rowMenuEntries() {
        QFETCH(QString, value);
        QFETCH(QString, label);
        favourites({3, 5});
        Shown shown;
        QListView* view = shown.shell->favoritesView();
        const QRect row = shown.rowRect(view, 1);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, SongRowDelegate::menuRect(row).center());
        QPushButton* entry = nullptr;
        // The entry is created in response to the click, so the lookup is repeated until it is
        // visible. It searches from the frame, as the menu need not be a child of the shell.
        QVERIFY(waitUntil([&] {
            entry = shown.frame.findChild<QPushButton*>(value);
            return entry && entry->isVisible();
        }));
        QCOMPARE(entry->text(), label);
        QSignalSpy toggled(shown.shell.data(), &EconomyDesktopShell::favoriteToggled);
        QTest::mouseClick(entry, Qt::LeftButton);
        if (value == QLatin1String("favorite")) {
            QVERIFY(toggled.wait(5000));
            QCOMPARE(songIdsKey(shown.shell->favorites()), QStringLiteral("3"));
        } else {
            // Covers both "next" and "queue": it checks that song 5 is in the queue, not at which
            // place.
            QVERIFY(waitUntil([] {
                return indexOfSongId(PlaybackController::instance().queueNotifier.value(), QStringLiteral("5")) >= 0;
            }));
        }
        // Depth 1 means that the menu has closed and left no page on the stack.
        QCOMPARE(shown.frame.navigator()->depth(), 1);
    }

    void favouriteTogglesChangeTheListAtOnce() {
        favourites({3, 5});
        Shown shown;
        QTest::mouseClick(shown.shell->railButton(QStringLiteral("Favoritos")), Qt::LeftButton);
        QSignalSpy toggled(shown.shell.data(), &EconomyDesktopShell::favoriteToggled);
        // Row 0 is song 3, already a favourite, so the heart removes it and leaves 5.
        shown.tapRowHeart(shown.shell->favoritesView(), 0);
        QVERIFY(toggled.wait(5000));
        QCOMPARE(songIdsKey(shown.shell->favorites()), QStringLiteral("5"));
        QCOMPARE(shown.shell->favoritesModel()->rowCount(), 1);
        // A search result marked as favourite goes to the end.
        QTest::mouseClick(shown.shell->railButton(QStringLiteral("Buscar")), Qt::LeftButton);
        QVERIFY(shown.search(QStringLiteral("Ventana")));
        QVERIFY(shown.shell->searchModel()->rowCount() >= 1);
        // Read before the tap, since the expected list is made from it. It must not be song 5,
        // which the toggle would remove instead of adding.
        const QString firstId = shown.shell->searchResults().first()->id;
        shown.tapRowHeart(shown.shell->searchView(), 0);
        QVERIFY(toggled.wait(5000));
        QCOMPARE(songIdsKey(shown.shell->favorites()), QStringLiteral("5,") + firstId);
    }

    // Put into an address as they are, the first two would change the path or add a query; the
    // others are no positive number. Each must be refused before a request is made.
    void favouriteToggleOnAnUnusualIdSendsNothing_data() {
        QTest::addColumn<QString>("id");
        QTest::newRow("path") << "../3";
        QTest::newRow("query") << "3?x=1";
        QTest::newRow("text") << "abc";
        QTest::newRow("negative") << "-3";
    }
    void favouriteToggleOnAnUnusualIdSendsNothing() {
        QFETCH(QString, id);
        Shown shown;
        // Loading the shell has already asked for the favourites; without this the count of 0
        // below could not hold.
        TestEnv::server().clearRequests();
        // Called directly, since no row of the shell would offer a song with such an id.
        await(shown.shell->_toggleFavorite(made(id, QStringLiteral("Rara"))));
        QCOMPARE(shown.snack(), QStringLiteral("No se pudo actualizar el favorito."));
        QCOMPARE(TestEnv::server().requestsTo("/api/v3/usuario/favoritos*").size(), 0);
        QVERIFY(shown.shell->favorites().isEmpty());
    }

    void threeFastLettersMakeOneSearch() {
        Shown shown;
        shown.shell->selectSection(1);
        TestEnv::server().clearRequests();
        // The keys arrive faster than the debounce runs out, so "m" and "ma" never leave and the
        // single request carries the whole word.
        QVERIFY(shown.search(QStringLiteral("mar")));
        const QList<StandinRequest> sent = TestEnv::server().requestsTo("/api/v3/buscar/canciones");
        QCOMPARE(sent.size(), 1);
        // The same text goes out under both q and query, and the two must agree.
        QCOMPARE(sent[0].queryValue("q"), QStringLiteral("mar"));
        QCOMPARE(sent[0].queryValue("query"), QStringLiteral("mar"));
        QCOMPARE(sent[0].queryValue("offset"), QStringLiteral("0"));
        QCOMPARE(sent[0].queryValue("limite"), QStringLiteral("100"));
        QVERIFY(!shown.shell->isSearching());
        QVERIFY(shown.shell->searchModel()->rowCount() >= 1);
        // Clearing the field empties everything at once, with no request.
        QTest::keyClicks(shown.shell->searchField(), QStringLiteral("x"));
        // The key has only started the debounce. Clearing the field must stop it as well as empty
        // the rows, or a search for "marx" would follow later.
        QVERIFY(shown.shell->isSearchPending());
        shown.shell->searchField()->clear();
        QVERIFY(!shown.shell->isSearchPending());
        QCOMPARE(shown.shell->searchModel()->rowCount(), 0);
        QCOMPARE(shown.label("searchEmpty")->text(), QStringLiteral("Escribe algo para buscar en todo Vexa Rodiz."));
        QVERIFY(shown.label("searchEmpty")->isVisible());
        QVERIFY(shown.shell->searchError().isEmpty());
        // Blanks behave as an empty field.
        QTest::keyClicks(shown.shell->searchField(), QStringLiteral("   "));
        QVERIFY(!shown.shell->isSearchPending());
        // Still the one request for "mar": neither the cancelled letter nor the blanks sent
        // anything.
        QCOMPARE(TestEnv::server().requestsTo("/api/v3/buscar/canciones").size(), 1);
    }

    void staleSearchAnswersAreDropped() {
        Shown shown;
        shown.shell->selectSection(1);
        StandinBehaviour slow;
        slow.delayMs = 1500;
        // Only the first request is slowed, so the second one, for "mar", overtakes it.
        slow.times = 1;
        TestEnv::server().setBehaviour("/api/v3/buscar/canciones", slow);
        QStringList finishedOrder;
        SongList atStale;
        bool searchingAtStale = false;
        // Records the state at the moment the late answer for "m" is reported. Looking only at the
        // end could miss results that were replaced for a short while.
        connect(shown.shell.data(), &EconomyDesktopShell::searchFinished, this, [&](const QString& q) {
            finishedOrder << q;
            if (q == QLatin1String("m")) {
                atStale = shown.shell->searchResults();
                searchingAtStale = shown.shell->isSearching();
            }
        });
        QTest::keyClicks(shown.shell->searchField(), QStringLiteral("m"));
        // Waits until the first request has really left. If "ar" were typed earlier, the debounce
        // would merge everything into one search and there would be no stale answer.
        QVERIFY(waitUntil([] { return TestEnv::server().countRequests("/api/v3/buscar/canciones") == 1; }));
        QVERIFY(shown.shell->isSearching());
        QTest::keyClicks(shown.shell->searchField(), QStringLiteral("ar"));
        QVERIFY(waitUntil([&] { return finishedOrder.size() == 2; }, 8000));
        // A dropped answer still emits searchFinished, so a listener has to compare the query
        // before it uses the results.
        QCOMPARE(finishedOrder, (QStringList{"mar", "m"}));
        const QString fresh = songIdsKey(shown.shell->searchResults());
        QVERIFY(!fresh.isEmpty());
        QCOMPARE(songIdsKey(atStale), fresh);  // the late answer changed nothing
        QVERIFY(!searchingAtStale);
        QVERIFY(!shown.shell->isSearching());
    }

    void failedSearchShowsTheErrorLine() {
        Shown shown;
        shown.shell->selectSection(1);
        StandinBehaviour down;
        down.status = 503;
        TestEnv::server().setBehaviour("/api/v3/buscar/canciones", down);
        // True although the server answers 503: a failed search also ends with searchFinished.
        QVERIFY(shown.search(QStringLiteral("mar")));
        QCOMPARE(shown.shell->searchError(), QStringLiteral("No se pudo completar la busqueda. Intenta otra vez."));
        QVERIFY(shown.label("searchError")->isVisible());
    }

    void delayedWorkChecksTheScreenStillExists() {
        {
            Shown shown;
            shown.shell->selectSection(1);
            TestEnv::server().clearRequests();
            QTest::keyClicks(shown.shell->searchField(), QStringLiteral("mar"));
            // Deletes the shell while the debounce is still pending; the frame and its registry
            // live on until the end of the block.
            delete shown.shell.data();
            QTest::qWait(0);
        }
        // The debounce went with the screen: the only request that follows is
        // the next screen's.
        {
            Shown shown;
            shown.shell->selectSection(1);
            StandinBehaviour slow;
            slow.delayMs = 300;
            TestEnv::server().setBehaviour("/api/v3/buscar/canciones", slow);
            QTest::keyClicks(shown.shell->searchField(), QStringLiteral("luz"));
            // This time the request is already on its way when the shell is deleted, so the answer
            // finds no receiver.
            QVERIFY(waitUntil([] { return TestEnv::server().countRequests("/api/v3/buscar/canciones") == 1; }));
            delete shown.shell.data();
        }
        // The answer arrives for a screen that is gone: nothing breaks. No
        // signal is left to wait for, so give it the answer's delay.
        QTest::qWait(500);
        // Had the first shell's timer survived, a request for "mar" would be counted too. The
        // query checked next shows whose request the single one is.
        QCOMPARE(TestEnv::server().countRequests("/api/v3/buscar/canciones"), 1);
        QCOMPARE(TestEnv::server().requestsTo("/api/v3/buscar/canciones").first().queryValue("q"), QStringLiteral("luz"));
    }

    // The expected time is duration times fraction: a tap at 0.25 of 180000 ms asks for 45000.
    void seekBarTaps_data() {
        QTest::addColumn<qint64>("duration");
        QTest::addColumn<double>("fraction");
        QTest::addColumn<qint64>("expected");  // -1: no seek
        QTest::newRow("middle") << qint64(200000) << 0.5 << qint64(100000);
        QTest::newRow("start") << qint64(200000) << 0.0 << qint64(0);
        QTest::newRow("quarter") << qint64(180000) << 0.25 << qint64(45000);
        QTest::newRow("length 0 ignores taps") << qint64(0) << 0.5 << qint64(-1);
    }
    void seekBarTaps() {
        QFETCH(qint64, duration);
        QFETCH(double, fraction);
        QFETCH(qint64, expected);
        Shown shown;
        // Set on the controller and not on the bar, so the way from notifier to bar is tested as
        // well.
        PlaybackController::instance().durationNotifier.setValue(duration);
        EconomySeekBar* bar = shown.shell->seekBar();
        QCOMPARE(bar->durationMs(), duration);
        QSignalSpy seeks(bar, &EconomySeekBar::seekRequested);
        const int x = int(std::round(bar->width() * fraction));
        // The press alone must ask for the seek; no release is sent.
        QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(x, bar->height() / 2));
        if (expected < 0) {
            QCOMPARE(seeks.count(), 0);
        } else {
            QCOMPARE(seeks.count(), 1);
            // A pixel stands for a span of time, so one pixel plus 1 ms is allowed. With a bar 400
            // px wide and 200000 ms, that is 500 + 1 ms. At an even width the middle falls on a
            // whole pixel, and the next line asks for the exact value.
            QVERIFY(std::abs(seeks.first().first().toLongLong() - expected) <= duration / bar->width() + 1);
            if (fraction == 0.5 && bar->width() % 2 == 0) QCOMPARE(seeks.first().first().toLongLong(), expected);
        }
    }

    // Two songs of the same length through the app's controller and engine:
    // the second shows its own length, not 0:00.
    void theSecondOfTwoEquallyLongSongsShowsItsLength() {
        favourites({3, 5});
        Shown shown;
        shown.tapRowText(shown.shell->favoritesView(), 0);
        // A player must be active before it can report anything, so the fake events wait for it.
        QVERIFY(waitUntil([&] { return rig.engine->isPlaying && rig.engine->active(); }));
        rig.engine->active()->fireDuration(184000);
        rig.engine->active()->firePosition(3000);
        QVERIFY(shown.label("totalTime"));
        QCOMPARE(shown.label("totalTime")->text(), QStringLiteral("3:04"));
        shown.tapRowText(shown.shell->favoritesView(), 1);
        // Waiting for the id alone could be too early: the playing flag shows that the second song
        // has started, so the events below reach its player.
        QVERIFY(waitUntil([] {
            const SongPtr c = PlaybackController::instance().currentSongNotifier.value();
            return c && c->id == QLatin1String("5") && PlaybackController::instance().isPlayingNotifier.value();
        }));
        // The same 184000 ms as before, which is 3 min 4 s. The label has to show it again even
        // though the number equals the last one reported.
        rig.engine->active()->fireDuration(184000);
        rig.engine->active()->firePosition(1000);
        QCOMPARE(shown.shell->seekBar()->durationMs(), 184000);
        QCOMPARE(shown.label("totalTime")->text(), QStringLiteral("3:04"));
    }

    // Offline the list holds the downloaded favourites only, as in the other
    // shells: every row shown can sound.
    void offlineTheFavouritesListShowsTheDownloadedOnes() {
        favourites({3, 5, 7});
        SongList stored = FavoritesService::loadFavoritesLocally(QStringLiteral("2"));
        QCOMPARE(stored.size(), 3);
        const QString file = TestEnv::dir() + QStringLiteral("/5.mp3");
        {
            // The inner block closes the file, so it exists with its content before a shell looks
            // for it.
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("ID3");
        }
        for (const SongPtr& s : stored)
            if (s->id == QLatin1String("5")) s->mediaKeyOffline = file;
        QVERIFY(FavoritesService::saveFavoritesLocally(stored, QStringLiteral("2")).ok());
        // Goes offline before the shell is built, so its very first list is already the reduced
        // one.
        QVERIFY(NetworkHealthService::instance().setManualOfflineOnly(true));
        Shown shown;
        QVERIFY(waitUntil([&] { return !shown.shell->isLoadingFavorites(); }));
        QCOMPARE(songIdsKey(shown.shell->favoritesModel()->songs()), QStringLiteral("5"));
        QCOMPARE(shown.label("favoritesCount")->text(), QStringLiteral("1 canción"));
        QVERIFY(NetworkHealthService::instance().setManualOfflineOnly(false));
        // All three rows return at once, with no wait: offline mode hides songs from the view but
        // does not drop them from the favourites.
        QCOMPARE(shown.shell->favoritesModel()->rowCount(), 3);
    }

    void queueViewShowsWhatFollows() {
        Shown shown;
        shown.shell->setShowQueue(true);
        auto& c = PlaybackController::instance();
        SongList queue;
        for (qint64 id : {1, 2, 3, 4, 5, 6, 7, 8, 9}) queue << song(id);
        c.queueNotifier.setValue(queue);
        // The ninth and last song is current, so nothing follows and the text for an empty queue
        // must show.
        c.currentSongNotifier.setValue(queue[8]);
        QApplication::processEvents();
        QLabel* none = shown.shell->findChild<QLabel*>(QStringLiteral("queueEmpty"));
        QVERIFY(none && none->isVisible());
        QCOMPARE(none->text(), QStringLiteral("No hay mas canciones en la cola."));
        // At most six songs are listed: after song 3 these are 4 to 9. When the current song is
        // null or not in the queue, the list starts from its beginning.
        QCOMPARE(songIdsKey(EconomyDesktopShell::nextSongs(queue[2], queue)), QStringLiteral("4,5,6,7,8,9"));
        QCOMPARE(songIdsKey(EconomyDesktopShell::nextSongs(song(20), queue)), QStringLiteral("1,2,3,4,5,6"));
        QCOMPARE(songIdsKey(EconomyDesktopShell::nextSongs(nullptr, queue)), QStringLiteral("1,2,3,4,5,6"));
        c.currentSongNotifier.setValue(song(20));
        // Rows replaced by the change wait for a deferred delete, which processEvents() does not
        // carry out here. Without this, findChildren() could return old rows along with the new.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QStringList titles;
        for (QLabel* l : shown.shell->findChildren<QLabel*>(QStringLiteral("queueRowTitle"))) titles << l->text();
        QStringList expected;
        for (int i = 0; i < 6; ++i) expected << queue[i]->title;
        QCOMPARE(titles, expected);
    }

    // The queue view shows what follows once: the rows of the song before are
    // gone from the screen as soon as the new ones are, and a change that
    // moves nothing in it (the volume) keeps the same rows. The lyrics tab
    // never shows the queue, also with nothing playing.
    void theQueueViewShowsEachRowOnce() {
        Shown shown;
        auto& c = PlaybackController::instance();
        c.currentSongNotifier.setValue(nullptr);
        QApplication::processEvents();
        QVERIFY(!shown.shell->findChild<QWidget*>(QStringLiteral("queueView"))->isVisible());
        QVERIFY(shown.label("lyricsEmpty")->isVisible());
        shown.shell->setShowQueue(true);
        SongList queue;
        for (qint64 id : {1, 2, 3}) queue << song(id);
        c.queueNotifier.setValue(queue);
        c.currentSongNotifier.setValue(queue[0]);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Counts visible labels only: a replaced row may still exist for a moment, but must no
        // longer be seen.
        auto shownTitles = [&] {
            QStringList out;
            for (QLabel* l : shown.shell->findChildren<QLabel*>(QStringLiteral("queueRowTitle")))
                if (l->isVisible()) out << l->text();
            return out;
        };
        QApplication::processEvents();
        QCOMPARE(shownTitles(), (QStringList{queue[1]->title, queue[2]->title}));
        const QList<QLabel*> rows = shown.shell->findChildren<QLabel*>(QStringLiteral("queueRowTitle"));
        c.volumeNotifier.setValue(0.3);
        // Compares pointers, not texts: the same label objects must remain, which shows that the
        // volume change did not rebuild the rows.
        QCOMPARE(shown.shell->findChildren<QLabel*>(QStringLiteral("queueRowTitle")), rows);
        // The rows of the song before leave with it: the new list only.
        c.currentSongNotifier.setValue(queue[1]);
        QApplication::processEvents();
        // Deferred deletes are not forced this time, so rows that still await destruction must
        // already be hidden.
        QCOMPARE(shownTitles(), QStringList{queue[2]->title});
    }

    void onlyTheNewestLyricsAreShown() {
        Shown shown;
        StandinBehaviour slow;
        slow.delayMs = 800;
        TestEnv::server().setBehaviour("/api/v3/canciones/1/letra", slow);
        auto& c = PlaybackController::instance();
        QSignalSpy lyrics(shown.shell.data(), &EconomyDesktopShell::lyricsFinished);
        c.currentSongNotifier.setValue(song(1));
        // The loading flag is set within setValue() itself, before any event is processed.
        QVERIFY(shown.shell->isLoadingLyrics());
        c.currentSongNotifier.setValue(song(2));
        QCOMPARE(shown.shell->lyricsSongId(), QStringLiteral("2"));
        QVERIFY(lyrics.wait(5000));
        // The first signal names song 2. Unlike searchFinished, lyricsFinished is not emitted for
        // an answer that has been overtaken.
        QCOMPARE(lyrics.first().first().toString(), QStringLiteral("2"));
        QVERIFY(!shown.shell->isLoadingLyrics());
        QCOMPARE(shown.shell->lyricLines().first(), song(2)->title);
        // The late answer for song 1 never lands.
        QVERIFY(waitUntil([] { return TestEnv::server().countRequests("/api/v3/canciones/1/letra") == 1; }));
        // Waits longer than the 800 ms delay, so the answer for song 1 has had time to arrive. The
        // wait is meant to run out.
        QVERIFY(!lyrics.wait(1200));
        QCOMPARE(shown.shell->lyricsSongId(), QStringLiteral("2"));
        // The label joins the lines with an empty line between them, so the part before the first
        // double break is line one, here the song's title.
        QCOMPARE(shown.label("lyricsText")->text().split("\n\n").first(), song(2)->title);
        // A song without lyrics says so in the lyrics tab; the queue stays in its own tab.
        c.currentSongNotifier.setValue(song(5));
        QVERIFY(lyrics.wait(5000));
        QVERIFY(shown.shell->lyricLines().isEmpty());
        QVERIFY(!shown.shell->findChild<QWidget*>(QStringLiteral("queueView"))->isVisible());
        QLabel* none = shown.label("lyricsEmpty");
        QVERIFY(none && none->isVisible());
        QCOMPARE(none->text(), QStringLiteral("Letra no disponible / La canción no tiene letra."));
        shown.shell->setShowQueue(true);
        QVERIFY(shown.shell->findChild<QWidget*>(QStringLiteral("queueView"))->isVisible());
    }

    void nowPlayingFollowsTheSettings() {
        Shown shown;
        QCOMPARE(shown.label("nowPlayingTitle")->text(), QStringLiteral("Nada en reproduccion"));
        QCOMPARE(shown.label("nowPlayingArtists")->text(), QStringLiteral("Busca una cancion para comenzar"));
        QVERIFY(!shown.shell->qualityBadge()->isVisible());
        auto* play = shown.shell->findChild<QAbstractButton*>(QStringLiteral("playPause"));
        QVERIFY(!play->isEnabled());
        PlaybackController::instance().currentSongNotifier.setValue(song(3));
        // Labels and buttons follow the notifier directly: no event loop runs between setting the
        // song and reading the title.
        QCOMPARE(shown.label("nowPlayingTitle")->text(), song(3)->title);
        QVERIFY(play->isEnabled());
        QVERIFY(shown.shell->qualityBadge()->isVisible());
        QVERIFY(shown.shell->qualityBadge()->isCompact());
    }

    void railActions() {
        Shown shown;
        QTest::mouseClick(shown.shell->railButton(QStringLiteral("Cerrar Vexa Rodiz")), Qt::LeftButton);
        // The recording window manager only notes the request, so the test's own window stays open
        // for the steps that follow.
        QVERIFY(shown.windows->closed);
        QTest::mouseClick(shown.shell->railButton(QStringLiteral("Ajustes")), Qt::LeftButton);
        QCOMPARE(shown.frame.navigator()->depth(), 2);
        shown.frame.navigator()->pop();
        // Economy mode is set first so that the click has something to change; otherwise pc could
        // already be the current mode.
        WindowLayoutModeController::setMode(AppDisplayMode::economy);
        QTest::mouseClick(shown.shell->railButton(QStringLiteral("Modo completo")), Qt::LeftButton);
        QCOMPARE(WindowLayoutModeController::currentMode(), AppDisplayMode::pc);
        // Signing out comes last because it destroys the shell that every other step needs.
        QTest::mouseClick(shown.shell->railButton(QStringLiteral("Cerrar sesion")), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return !shown.shell; }));
        QCOMPARE(await(VexaService::create()->getSavedToken()), QString());
        // The depth stays at 1: the page that follows takes the shell's place and does not lie on
        // top of it, so there is no way back to the closed session.
        QCOMPARE(shown.frame.navigator()->depth(), 1);
    }

};

QTEST_MAIN(TestEconomyDesktopShell)
#include "tst_economy_desktop_shell.moc"
