#include "platform/detach.h"
#include "platform/await_signal.h"
#include "platform/step_timer.h"
#include "platform/freed_memory.h"
#include "presentation/my_music_library.h"
#include "core/app_lifecycle.h"
#include "services/download_service.h"
#include "services/downloads_index.h"
#include "services/favorites_service.h"
#include "services/network_health_service.h"
#include "services/offline_metadata_cache.h"
#include "servicios/vexa_services.h"
#include "standin_catalogue.h"
#include "standin_media_size.h"
#include "support/event_barrier.h"
#include "support/favorites_fixtures.h"
#include "support/test_env.h"
#include "utils/app_directories.h"

#include <QCoro/QCoroTimer>
#include <QDir>
#include <QFile>
#include <QtTest>

// The root and music paths are set anew by init(), so a test may delete the folder without harming
// the next one.
class TestMyMusicLibrary : public QObject {
    Q_OBJECT
    QString root, music;
    StandinServer& server() { return TestEnv::server(); }
    void signIn(const QString& user) { QVERIFY(await(VexaService::create()->saveAuth(server().issueToken(user), user))); }

    // The two raw pointers are borrowed. The library owns both timers, so they are valid only as
    // long as the library member is.
    struct Rig {
        ManualStepTimer* timer = nullptr;
        ManualDebounceTimer* debounce = nullptr;
        std::unique_ptr<MyMusicLibrary> library;
        QList<SongList> played;
    };
    // A library on the app's services, with a manual refresh timer and
    // search debounce; `online` answers the connectivity question.
    std::unique_ptr<Rig> rig(const QString& user, bool online, std::function<void(MyMusicCalls&)> adjust = {}) {
        // The rig lives on the heap because the play call keeps its address; returned by value, it
        // could move and leave that pointer dangling.
        auto r = std::make_unique<Rig>();
        MyMusicCalls calls = MyMusicCalls::forApp();
        // Connectivity is fixed when the rig is made, while offline-only is asked of the live
        // service at each call, so a test can switch it later.
        calls.isOnline = [online] { return online; };
        calls.isOfflineOnly = [] { return NetworkHealthService::instance().isOfflineOnly(); };
        Rig* raw = r.get();
        // Nothing is played. The queue is recorded so that a test can check which songs were
        // handed over, and in what order.
        calls.play = [raw](SongPtr, int, SongList queue) -> QCoro::Task<void> {
            raw->played << queue;
            co_return;
        };
        // This runs after the defaults above and before the calls are moved into the library, so a
        // test can replace any of them, but only up to this point.
        if (adjust) adjust(calls);
        auto timer = std::make_unique<ManualStepTimer>();
        auto debounce = std::make_unique<ManualDebounceTimer>();
        // The pointers have to be taken before the moves below, which leave the local owners
        // empty.
        r->timer = timer.get();
        r->debounce = debounce.get();
        r->library = std::make_unique<MyMusicLibrary>(user, std::move(calls), std::move(timer), std::move(debounce));
        return r;
    }
    // The spy exists before open(), so a signal sent during the call isn't lost. The favourites
    // may still change after initFinished, hence the second wait. The result is false if either
    // wait runs out.
    bool started(MyMusicLibrary& library, int favourites) {
        QSignalSpy done(&library, &MyMusicLibrary::initFinished);
        library.open();
        if (!done.wait(10000)) return false;
        return waitUntil([&] { return library.favorites().size() == favourites; }, 5000);
    }

private Q_SLOTS:
    void initTestCase() { server(); }
    void init() {
        TestEnv::resetAll();
        NetworkHealthService::resetForTests();
        FavoritesService::resetForTests();
        OfflineMetadataCache::instance().clear();
        root = TestEnv::dir() + QStringLiteral("/datos");
        music = root + QStringLiteral("/vexa_music");
        AppDirectories::setMusicDirectory(root);
        QDir().mkpath(music);
        // These counters are static and outlive any library, so a batch in one test would
        // otherwise add to the totals checked in another.
        DownloadService::completedDownloads = 0;
        DownloadService::totalDownloads = 0;
    }

    // Three favourites are saved locally but only song 1 has an audio file, so the list and the
    // play queue must both shrink to that one.
    void offlineListsOnlyTheDownloadedSongAndPlaysItWithoutAFetch() {
        signIn("1");
        QVERIFY(FavoritesService::saveFavoritesLocally(
                    {favoriteSong("1", "Girasoles"), favoriteSong("3", "Marea"), favoriteSong("13", "Faro")}, "1")
                    .ok());
        QVERIFY(writeSmallFile(music + "/1.mp3"));
        server().clearRequests();
        auto r = rig("1", false);
        QVERIFY(started(*r->library, 3));
        QCOMPARE(songIds(r->library->visibleSongs()), QStringList{"1"});
        await(r->library->_playVisibleFavorites(false));
        QCOMPARE(r->played.size(), 1);
        QCOMPARE(songIds(r->played.first()), QStringList{"1"});
        // Shuffle of one song plays that song.
        await(r->library->_playVisibleFavorites(true));
        QCOMPARE(songIds(r->played.last()), QStringList{"1"});
        // Work still queued gets its turn before the count, so a fetch that was merely late would
        // show up.
        QVERIFY(drainPostedEvents());
        QCOMPARE(server().countRequests("/api/v3/usuario/favoritos*"), 0);
        // Offline-only while online: the same filter, and still no fetch.
        auto online = rig("1", true);
        // Offline-only is switched on before the library opens, because opening while online would
        // already be free to fetch.
        QVERIFY(NetworkHealthService::instance().setManualOfflineOnly(true));
        QVERIFY(started(*online->library, 3));
        QCOMPARE(songIds(online->library->visibleSongs()), QStringList{"1"});
        // The timer does run in this mode, and its tick is accepted; it just must not lead to a
        // request.
        QVERIFY(online->timer->fire());
        QVERIFY(drainPostedEvents());
        QCOMPARE(server().countRequests("/api/v3/usuario/favoritos*"), 0);
    }

    // Of the five entries made here only "123" counts. The others fail on a different extension,
    // on its upper-case spelling, on being a folder, and on lying in a subfolder.
    void theDownloadedSetCountsOnlyMp3FilesInTheFolder() {
        QVERIFY(writeSmallFile(music + "/123.mp3"));
        QVERIFY(writeSmallFile(music + "/123.jpg"));
        QVERIFY(writeSmallFile(music + "/456.MP3"));
        QDir().mkpath(music + "/x.mp3");
        QVERIFY(writeSmallFile(music + "/covers/789.mp3"));
        auto r = rig("1", false);
        // The result says whether the set differs from the one held before, not whether the
        // reading worked.
        QVERIFY(r->library->_refreshDownloadedSet());
        QCOMPARE(r->library->downloadedIds(), QSet<QString>{"123"});
        QVERIFY(!r->library->_refreshDownloadedSet());  // the same set: no change
        QFile::remove(music + "/123.mp3");
        QVERIFY(r->library->_refreshDownloadedSet());
        QVERIFY(r->library->downloadedIds().isEmpty());
        // A missing folder changes nothing.
        QVERIFY(writeSmallFile(music + "/5.mp3"));
        QVERIFY(r->library->_refreshDownloadedSet());
        QVERIFY(QDir(music).removeRecursively());
        QVERIFY(!r->library->_refreshDownloadedSet());
        // The file of song 5 is gone along with the folder, yet its id stays: a folder that can't
        // be read is no proof that the downloads were deleted.
        QCOMPARE(r->library->downloadedIds(), QSet<QString>{"5"});
    }

    void theSearchFoldsCaseAndAccentsAfterTheDebounce_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("capitals") << "ROCK" << QStringList{"1", "2", "3"};
        QTest::newRow("no accent finds accent") << "cancion" << QStringList{"4"};
        QTest::newRow("accent finds no accent") << "ÁLBUM" << QStringList{"5"};
        QTest::newRow("artist names") << "lucía" << QStringList{"6"};
        // Song 7 carries "Solo Texto" only as its artist text, and that field isn't part of the
        // search key.
        QTest::newRow("artist text is not searched") << "solo texto" << QStringList{};
        QTest::newRow("empty shows all") << "" << QStringList{"1", "2", "3", "4", "5", "6", "7"};
        // One letter may hit several fields or songs: title in 1, 5 and 6, artist in 2, album in
        // 3. Each song must be listed once, in the list's order.
        QTest::newRow("one letter in many songs") << "r" << QStringList{"1", "2", "3", "5", "6"};
        // Song 4 ends in "cuna" and song 5 begins with "Otra". A match that runs over the border
        // between two neighbouring songs must not count.
        QTest::newRow("never across two songs") << "cunaotra" << QStringList{};
        // Song 2 has the title "Balada" and the artist "Los Rockeros". The space typed here must
        // not bridge the gap between fields.
        QTest::newRow("never across two fields") << "balada los" << QStringList{};
    }
    void theSearchFoldsCaseAndAccentsAfterTheDebounce() {
        QFETCH(QString, typed);
        QFETCH(QStringList, expected);
        const SongList songs = {favoriteSong("1", "Rock del barrio"), favoriteSong("2", "Balada", {"Los Rockeros"}),
                                favoriteSong("3", "Lenta", {}, "Rock suave"), favoriteSong("4", "Canción de cuna"),
                                favoriteSong("5", "Otra", {}, "Album blanco"), favoriteSong("6", "Mar", {"Lucia Berrocal"}),
                                favoriteSong("7", "Viento", {}, {}, "Solo Texto")};
        auto r = rig("1", false, [songs](MyMusicCalls& c) {
            c.loadLocal = [songs](const QString&) {
                FavoritesNotifier::notifier().setValue(songs);
                return songs;
            };
        });
        QVERIFY(started(*r->library, 7));
        // Keys are made after opening, so wait for them; the search below is meant to run on the
        // finished keys.
        QTRY_VERIFY(r->library->searchKeysReady());
        r->library->_onSearch(typed);
        QCOMPARE(r->debounce->lastMs, 300);
        // Nothing changes before the debounce fires.
        QCOMPARE(r->library->visibleSongs().size(), 0);  // offline, nothing downloaded
        // With files for all seven songs the downloaded filter no longer hides anything, so the
        // result below depends on the search alone. The typed text is still waiting at this point,
        // which is why all seven show first.
        for (const SongPtr& s : songs) QVERIFY(writeSmallFile(music + "/" + s->id + ".mp3"));
        r->library->_refreshDownloadedSet();
        QCOMPARE(r->library->visibleSongs().size(), 7);
        r->debounce->fire();
        // The query is kept lower-cased but with its accents: "ÁLBUM" is held as "álbum". Folding
        // the accents is left to the matching.
        QCOMPARE(r->library->searchQuery(), typed.toLower());
        QCOMPARE(songIds(r->library->visibleSongs()), expected);
    }

    // By code unit "b" (0x62) comes before "z" (0x7A) and "á" (0xE1) after both, so "ábaco" goes
    // last. Without lower-casing, "Zeta" with its 0x5A would come before "beta". A second toggle
    // brings back the order in which the songs were loaded.
    void aToZIsPlainCodeUnitOrderOfLowerCasedTitles() {
        const SongList songs = {favoriteSong("1", "ábaco"), favoriteSong("2", "Zeta"), favoriteSong("3", "beta")};
        auto r = rig("1", true, [songs](MyMusicCalls& c) {
            c.loadLocal = [songs](const QString&) {
                FavoritesNotifier::notifier().setValue(songs);
                return songs;
            };
            // The rig is online, so a sync that brings no list keeps the server from replacing the
            // three songs.
            c.sync = [](QString, bool) -> QCoro::Task<std::optional<SongList>> { co_return std::nullopt; };
        });
        QVERIFY(started(*r->library, 3));
        QCOMPARE(songIds(r->library->visibleSongs()), (QStringList{"1", "2", "3"}));
        r->library->toggleSort();
        QCOMPARE(songIds(r->library->visibleSongs()), (QStringList{"3", "2", "1"}));
        r->library->toggleSort();
        QCOMPARE(songIds(r->library->visibleSongs()), (QStringList{"1", "2", "3"}));
    }

    // Counts requests and finished refreshes side by side, so both a doubled refresh and a skipped
    // one would be noticed.
    void eachTickRefreshesOnceAndATickDuringARefreshIsDropped() {
        signIn("1");
        auto r = rig("1", true);
        QVERIFY(started(*r->library, 3));
        QVERIFY(drainPostedEvents());
        server().clearRequests();
        QSignalSpy refreshed(r->library.get(), &MyMusicLibrary::refreshFinished);
        QCOMPARE(r->timer->periodMs(), 30000);
        QVERIFY(r->timer->fire());
        QVERIFY(refreshed.wait(5000));
        QCOMPARE(server().countRequests("/api/v3/usuario/favoritos*"), 1);
        QVERIFY(r->timer->fire());
        QVERIFY(refreshed.wait(5000));
        QCOMPARE(server().countRequests("/api/v3/usuario/favoritos*"), 2);
        // A slow answer: the tick and the resume that come meanwhile are dropped.
        StandinBehaviour slow;
        slow.delayMs = 300;
        // Only the next answer is slow; the refresh at the end of the test gets a normal one.
        slow.times = 1;
        server().setBehaviour("/api/v3/usuario/favoritos", slow, "GET");
        QVERIFY(r->timer->fire());
        // Wait until the slow refresh is really running. Otherwise the next tick could come before
        // it and start a refresh of its own.
        QVERIFY(waitUntil([&] { return r->library->isRefreshing(); }, 2000));
        QVERIFY(r->timer->fire());
        AppLifecycle::instance().notifyResumed();
        QVERIFY(refreshed.wait(5000));
        QVERIFY(drainPostedEvents());
        // Two quick refreshes and the slow one make three. The tick and the resume in between are
        // dropped, not queued, or more would follow once the slow one ends.
        QCOMPARE(server().countRequests("/api/v3/usuario/favoritos*"), 3);
        QCOMPARE(refreshed.count(), 3);
        // The resume alone refreshes.
        AppLifecycle::instance().notifyResumed();
        QVERIFY(refreshed.wait(5000));
        QCOMPARE(server().countRequests("/api/v3/usuario/favoritos*"), 4);
    }

    void afterCloseNoTickRefreshesAndNoListenerIsLeft() {
        signIn("1");
        // Two downloaders exist before the library opens, so it has something to listen to and the
        // zero after closing means something.
        DownloadService::getDownloader("3");
        DownloadService::getDownloader("13");
        auto r = rig("1", true);
        QVERIFY(started(*r->library, 3));
        QCOMPARE(r->library->downloadListenerCount(), DownloadService::allDownloaders().size());
        QVERIFY(drainPostedEvents());
        r->library->close();
        server().clearRequests();
        QCOMPARE(r->library->downloadListenerCount(), 0);
        QVERIFY(!r->timer->fire());  // stopped
        AppLifecycle::instance().notifyResumed();
        QSignalSpy changed(r->library.get(), &MyMusicLibrary::changed);
        // The file and the finished download are what a listening library would react to, so one
        // left connected would signal a change or add "3" to its set.
        QVERIFY(writeSmallFile(music + "/3.mp3"));
        DownloadService::getDownloader("3").start();
        DownloadService::getDownloader("3").finish();
        QVERIFY(drainPostedEvents());
        QCOMPARE(server().countRequests("/api/v3/usuario/favoritos*"), 0);
        QCOMPARE(changed.count(), 0);
        QVERIFY(!r->library->downloadedIds().contains("3"));
    }

    // A closed library keeps no search keys (megabytes for a large one) and
    // asks for the freed memory to go back; opened again it makes them anew.
    void closingLetsTheSearchKeysGo() {
        signIn("1");
        auto r = rig("1", true);
        QVERIFY(started(*r->library, 3));
        QTRY_VERIFY(r->library->searchKeysReady());
        // Clears what opening may have left to trim, so that pending() below can only come from
        // close().
        freed_memory::trimNow();
        r->library->close();
        QCOMPARE(r->library->searchKeysMade(), 0);
        QVERIFY(freed_memory::pending());
        // The same object is opened a second time: close() must leave it reusable.
        QVERIFY(started(*r->library, 3));
        QTRY_VERIFY(r->library->searchKeysReady());
        QCOMPARE(r->library->searchKeysMade(), 3);
    }

    // The keys of a large library are made by appending slice after slice;
    // once made they keep no room for more (up to as much again).
    void madeSearchKeysKeepNoSpareRoom() {
        SongList many;
        for (int i = 0; i < 9000; ++i)
            many << Song::make({.id = QString::number(2000001 + i), .title = QStringLiteral("Pieza %1").arg(i + 1),
                                .album = QStringLiteral("Archivo %1").arg(i / 40 + 1),
                                .artist_es = QStringList{QStringLiteral("Intérprete %1").arg(i % 97 + 1)}});
        auto r = rig("1", true, [&](MyMusicCalls& c) {
            c.loadLocal = [many](const QString&) {
                FavoritesNotifier::notifier().setValue(many);
                return many;
            };
            // Without a sync call the library stays with the local list even though it is online,
            // so no server answer disturbs the count of 9000.
            c.sync = nullptr;
        });
        QVERIFY(started(*r->library, 9000));
        // Taken before the keys are finished, so the single trim that follows the last slice shows
        // as a difference of exactly one.
        const int trims = freed_memory::trims();
        QTRY_VERIFY(r->library->searchKeysReady());
        QCOMPARE(r->library->searchKeySpareBytes(), 0);
        // What the slices and the list's first showing let go of goes back
        // to the system once the last slice is made, not 5 s later.
        QCOMPARE(freed_memory::trims(), trims + 1);
        r->library->_onSearch(QStringLiteral("pieza 8999"));
        r->debounce->fire();
        // Titles run from 1 to 9000, so no longer number begins with 8999 and just one song can
        // match.
        QCOMPARE(r->library->visibleSongs().size(), 1);
    }

    // A key is held as UTF-8 (one byte for each letter of a plain title, not
    // two) and its place in four bytes: a large library's keys are megabytes
    // while its list is open. Folded accents still find their songs.
    void madeSearchKeysTakeOneByteALetter() {
        SongList many;
        qsizetype letters = 0;
        for (int i = 0; i < 9000; ++i) {
            many << Song::make({.id = QString::number(3000001 + i), .title = QStringLiteral("Pieza %1").arg(i + 1),
                                .album = QStringLiteral("Archivo %1").arg(i / 40 + 1),
                                .artist_es = QStringList{QStringLiteral("Interprete %1").arg(i % 97 + 1)}});
            // Each song is allowed three bytes beyond its letters. The texts are plain ASCII, so
            // UTF-8 needs as many bytes as there are letters.
            letters += many.last()->title.size() + many.last()->album->size() + many.last()->artist_es->first().size() + 3;
        }
        many << Song::make({.id = QStringLiteral("3100000"), .title = QStringLiteral("Canción Ñandú"),
                            .artist_es = QStringList{QStringLiteral("Ángela")}});
        auto r = rig("1", true, [&](MyMusicCalls& c) {
            c.loadLocal = [many](const QString&) {
                FavoritesNotifier::notifier().setValue(many);
                return many;
            };
            c.sync = nullptr;
        });
        QVERIFY(started(*r->library, 9001));
        QTRY_VERIFY(r->library->searchKeysReady());
        // The bound, piece by piece: the counted letters, 64 bytes that cover the accented song
        // added after the loop, and four bytes for each of 9002 places, one more than the 9001
        // songs. Keys of two bytes a letter would go well past it.
        QVERIFY2(r->library->searchKeyBytes() <= letters + 64 + 4 * 9002,
                 qPrintable(QStringLiteral("%1 bytes for %2 letters").arg(r->library->searchKeyBytes()).arg(letters)));
        r->library->_onSearch(QStringLiteral("CANCION nandu"));
        r->debounce->fire();
        QCOMPARE(r->library->visibleSongs().size(), 1);
        QCOMPARE(r->library->visibleSongs().first()->id, QStringLiteral("3100000"));
        r->library->_onSearch(QStringLiteral("angela"));
        r->debounce->fire();
        QCOMPARE(r->library->visibleSongs().size(), 1);
        r->library->_onSearch(QStringLiteral("interprete 97"));
        r->debounce->fire();
        // Artist 97 falls on i = 96, 193 and so on up to 8923, which is 92 songs; 9000 / 97 in
        // whole numbers is 92 too. No artist number goes above 97, so nothing longer matches.
        QCOMPARE(r->library->visibleSongs().size(), 9000 / 97);
    }

    // Each song is a different case: 1 has audio and cover but an old path, 3 has audio alone, 13
    // has a cover alone, and 77 is already in the index without being passed in.
    void theLocalFileCheckRepairsPathsAndWritesOnlyPresentSongs() {
        // A downloaded song that is not a favourite keeps its record.
        const SongPtr other = favoriteSong("77", "Ajena");
        other->mediaKeyOffline = music + "/77.mp3";
        QVERIFY(writeSmallFile(music + "/77.mp3"));
        QVERIFY(DownloadsIndex::merge({other}).ok());
        QVERIFY(writeSmallFile(music + "/1.mp3"));
        QVERIFY(writeSmallFile(music + "/covers/1.jpg"));
        QVERIFY(writeSmallFile(music + "/3.mp3"));
        QVERIFY(writeSmallFile(music + "/covers/13.jpg"));
        const SongPtr moved = favoriteSong("1", "Movida");
        // The path points to another root, but the file for this id is in the current folder, so
        // the path is replaced rather than cleared.
        moved->mediaKeyOffline = QStringLiteral("/otra/raiz/vexa_music/1.mp3");
        const SongPtr plain = favoriteSong("3", "Sin portada");
        const SongPtr absent = favoriteSong("13", "Sin audio");
        absent->mediaKeyOffline = music + "/13.mp3";
        auto r = rig("1", false);
        r->library->_verifyLocalFiles({moved, plain, absent});
        QCOMPARE(*moved->mediaKeyOffline, music + "/1.mp3");
        QVERIFY(moved->isFavorite);
        QCOMPARE(*moved->thumbOffline, music + "/covers/1.jpg");
        QCOMPARE(*plain->mediaKeyOffline, music + "/3.mp3");
        QVERIFY(!plain->thumbOffline);
        // The stored path is inside the right folder, yet no file is there, so it is cleared. The
        // cover is judged separately and is still filled in.
        QVERIFY(!absent->mediaKeyOffline);
        QCOMPARE(*absent->thumbOffline, music + "/covers/13.jpg");
        const Json index = DownloadsIndex::read().value();
        QStringList ids;
        // The order matters as well: the record already there stays first, and the checked songs
        // follow in the order they were passed.
        for (const Json& rec : index) ids << DownloadsIndex::recordId(rec).value_or(QString());
        // The song without audio is no download, so it gets no record.
        QCOMPARE(ids, (QStringList{"77", "1", "3"}));
        for (const Json& rec : index)
            if (DownloadsIndex::recordId(rec) == QStringLiteral("1"))
                QCOMPARE(QString::fromStdString(rec["mediaKeyOffline"].get<std::string>()), music + "/1.mp3");
        // Without the music folder nothing is changed or written.
        QVERIFY(QDir(music).removeRecursively());
        const SongPtr later = favoriteSong("1", "Movida");
        // The same kind of foreign path was repaired above. Here the folder itself is missing,
        // which says nothing about single files, so the path has to stay.
        later->mediaKeyOffline = QStringLiteral("/otra/1.mp3");
        r->library->_verifyLocalFiles({later});
        QCOMPARE(*later->mediaKeyOffline, QStringLiteral("/otra/1.mp3"));
        QVERIFY(!QFile::exists(music + "/canciones.json"));
    }

    void aRandomChoiceFetchesThatManyDistinctSongsOneAtATime() {
        signIn("5");
        setStandinMinimumMediaBytes(server(), 400 * 1024, 80 * 1024);
        // Declared before the rig because the calls below hold references to these. Locals are
        // destroyed in reverse order, so the library goes first.
        int inFlight = 0, most = 0;
        QStringList fetched;
        std::optional<int> offeredCount;
        auto r = rig("5", true, [&](MyMusicCalls& c) {
            c.chooseDownload = [&](int count) -> QCoro::Task<std::optional<int>> {
                offeredCount = count;
                co_return 200;
            };
            // Wraps the real download to watch it: the counter goes up before the transfer and
            // down after it, so two overlapping downloads would raise "most" to 2.
            c.downloadSong = [&](SongPtr s) -> QCoro::Task<bool> {
                ++inFlight;
                most = std::max(most, inFlight);
                fetched << s->id;
                auto real = DownloadService::downloadSongWithProgress(s);
                const bool ok = co_await std::move(real);
                --inFlight;
                co_return ok;
            };
            // Covers are faked, so the requests counted at the end are for songs alone.
            c.downloadCover = [](SongPtr) -> QCoro::Task<bool> { co_return true; };
        });
        QVERIFY(started(*r->library, 250));
        QSignalSpy steps(r->library.get(), &MyMusicLibrary::downloadStepFinished);
        QSignalSpy finished(r->library.get(), &MyMusicLibrary::batchFinished);
        // The batch runs on while the test waits, and the spies above are in place before it
        // starts. The library reports itself busy as soon as the call returns.
        detach(r->library->_downloadAll());
        QVERIFY(r->library->isDownloading());
        QVERIFY(finished.wait(120000));
        QCOMPARE(offeredCount, std::optional<int>(250));
        QCOMPARE(fetched.size(), 200);
        // A set drops repeats, so 200 here means no song was picked twice.
        QCOMPARE(QSet<QString>(fetched.begin(), fetched.end()).size(), 200);
        QCOMPARE(most, 1);
        QCOMPARE(steps.count(), 200);
        QCOMPARE(DownloadService::completedDownloads, 200);
        QCOMPARE(DownloadService::totalDownloads, 200);
        QVERIFY(!r->library->isDownloading());
        QCOMPARE(r->library->downloadedIds().size(), 200);
        QCOMPARE(server().countRequests("/media/canciones/*"), 200);
    }

    void aChoiceAboveTheCountFetchesAllInOrder() {
        SongList thirty;
        for (int i = 1; i <= 30; ++i) thirty << favoriteSong(QString::number(50000 + i), QStringLiteral("F %1").arg(i));
        QStringList fetched;
        QList<int> offered;
        auto r = rig("5", false, [&](MyMusicCalls& c) {
            c.loadLocal = [thirty](const QString&) {
                FavoritesNotifier::notifier().setValue(thirty);
                return thirty;
            };
            c.chooseDownload = [&](int count) -> QCoro::Task<std::optional<int>> {
                offered << count;
                // The first offer is dismissed and the second answered with 100, more than the 30
                // songs there are.
                co_return offered.size() == 1 ? std::optional<int>() : std::optional<int>(100);
            };
            c.downloadSong = [&](SongPtr s) -> QCoro::Task<bool> {
                fetched << s->id;
                // The fake download has to leave a file behind, because the downloaded set checked
                // at the end is read from the folder.
                writeSmallFile(music + "/" + s->id + ".mp3");
                co_return true;
            };
            c.downloadCover = [](SongPtr) -> QCoro::Task<bool> { co_return false; };
        });
        QVERIFY(started(*r->library, 30));
        // Dismissing the sheet starts nothing.
        await(r->library->_downloadAll());
        QVERIFY(fetched.isEmpty());
        QSignalSpy steps(r->library.get(), &MyMusicLibrary::downloadStepFinished);
        // A search does not narrow the batch.
        r->library->_onSearch(QStringLiteral("F 1"));
        r->debounce->fire();
        await(r->library->_downloadAll());
        QCOMPARE(offered, (QList<int>{30, 30}));
        // When the choice covers everything there is no random pick: the songs come in the list's
        // own order.
        QCOMPARE(fetched, songIds(thirty));
        QCOMPARE(steps.count(), 30);
        // Steps are counted from 1, so the first report already means one song done.
        QCOMPARE(steps.first().at(0).toInt(), 1);
        QCOMPARE(r->library->downloadedIds().size(), 30);
    }

    void aSecondBatchWhileOneRunsIsRefused() {
        const SongList two = {favoriteSong("1", "a"), favoriteSong("2", "b")};
        int calls = 0;
        auto r = rig("1", false, [&](MyMusicCalls& c) {
            c.downloadSong = [&](SongPtr) -> QCoro::Task<bool> {
                ++calls;
                // The pause keeps the first batch unfinished while the second is asked for;
                // without it the first could be over before then.
                co_await sleepMs(5);
                co_return true;
            };
            c.downloadCover = [](SongPtr) -> QCoro::Task<bool> { co_return true; };
        });
        QSignalSpy finished(r->library.get(), &MyMusicLibrary::batchFinished);
        detach(r->library->_downloadSongs(two));
        await(r->library->_downloadSongs(two));  // refused at once
        QVERIFY(finished.wait(5000));
        // Two songs from the first batch and none from the second, which would have brought the
        // count to 4. The refused batch sends no finished signal either.
        QCOMPARE(calls, 2);
        QCOMPARE(finished.count(), 1);
    }

    void theProgressTexts_data() {
        QTest::addColumn<int>("done");
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("desktop");
        QTest::newRow("first of three") << 1 << 3 << "1 / 3 descargadas" << "1 / 3 (33%)";
        // The percentage is rounded to the nearest whole number: 66.67 becomes 67, and 33.33 in
        // the row above becomes 33.
        QTest::newRow("second of three") << 2 << 3 << "2 / 3 descargadas" << "2 / 3 (67%)";
        QTest::newRow("all") << 3 << 3 << "3 / 3 descargadas" << "3 / 3 (100%)";
        // A total of zero gives 0% and must not reach the division.
        QTest::newRow("no batch") << 0 << 0 << "0 / 0 descargadas" << "0 / 0 (0%)";
    }
    void theProgressTexts() {
        QFETCH(int, done);
        QFETCH(int, total);
        QFETCH(QString, phone);
        QFETCH(QString, desktop);
        QCOMPARE(MyMusicLibrary::phoneProgressText(done, total), phone);
        QCOMPARE(MyMusicLibrary::desktopProgressText(done, total), desktop);
    }
};

QTEST_MAIN(TestMyMusicLibrary)
#include "tst_my_music_library.moc"
