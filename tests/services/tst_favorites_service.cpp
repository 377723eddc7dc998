#include "platform/box_store.h"
#include "platform/clock.h"
#include "platform/freed_memory.h"
#include "platform/preferences_store.h"
#include "platform/secure_store.h"
#include "services/artwork_cache.h"
#include "platform/user_notices.h"
#include "services/download_service.h"
#include "services/downloads_index.h"
#include "services/favorites_service.h"
#include "services/network_health_service.h"
#include "services/offline_metadata_cache.h"
#include "servicios/vexa_services.h"
#include "standin_catalogue.h"
#include "standin_media_size.h"
#include "support/event_barrier.h"
#include "support/test_env.h"
#include "utils/app_directories.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>

class TestFavoritesService : public QObject {
    Q_OBJECT
    QString root;
    StandinServer& server() { return TestEnv::server(); }
    PreferencesStore& prefs() { return PreferencesStore::instance(); }
    static SongPtr song(qint64 id) { return Song::fromJson(*TestEnv::server().catalogue().song(id)); }
    static QString ids(const SongList& songs) { return songIdsKey(songs); }
    QString boxIds() { return ids(FavoritesService::loadFavoritesLocally(prefs().getString(FavoritesService::kScopeKey).value_or(""))); }
    void signIn(const QString& user) { QVERIFY(await(VexaService::create()->saveAuth(server().issueToken(user), user))); }
    void serverSnapshot(const QByteArray& body) {
        StandinBehaviour b;
        b.body = body;
        server().setBehaviour("/api/v3/usuario/favoritos", b, "GET");
    }
    // Drops the favourites box's table behind the open box, so its next
    // write fails (permissions do not stop the root user the tests may run as).
    bool breakFavouritesBox() {
        const QString path = QDir(root).filePath(Box::fileNameFor(FavoritesService::kBoxName));
        bool dropped = false;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("saboteur"));
            db.setDatabaseName(path);
            dropped = db.open() && QSqlQuery(db).exec(QStringLiteral("DROP TABLE entries"));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("saboteur"));
        return dropped;
    }
    // A song of the large library's kind: the first catalogue song under
    // another id and title.
    static SongPtr numbered(qint64 id) {
        Json j = *TestEnv::server().catalogue().song(1);
        j["id"] = id;
        j["titulo"] = "Pieza " + std::to_string(id);
        return Song::fromJson(j);
    }
    static SongList numberedSongs(int count) {
        SongList out;
        for (int i = 0; i < count; ++i) out << numbered(2000001 + i);
        return out;
    }
    static QByteArray answerOf(const SongList& songs, int version) {
        Json list = Json::array();
        for (const SongPtr& s : songs) list.push_back(Json{{"id", s->id.toLongLong()}, {"titulo", toStd(s->title)}});
        return json::dump(Json{{"canciones", list}, {"favoritosVersion", version}});
    }
    // What a fresh start reads from the box, record for record, against
    // `expected` in the box's key order.
    void readAfterARestartIs(SongList expected) {
        FavoritesService::resetForTests();
        std::sort(expected.begin(), expected.end(), [](const SongPtr& a, const SongPtr& b) { return a->id.toUtf8() < b->id.toUtf8(); });
        const SongList read = FavoritesService::loadFavoritesLocally("2");
        QCOMPARE(ids(read), ids(expected));
        for (int i = 0; i < read.size(); ++i) {
            Json want = expected[i]->toJson();
            want["isFavorite"] = true;
            QCOMPARE(json::dumpText(read[i]->toJson()), json::dumpText(want));
        }
    }
    bool published(const QString& expected) {
        return waitUntil([&] { return ids(FavoritesNotifier::notifier().value()) == expected; }, 3000);
    }

private Q_SLOTS:
    void initTestCase() { server(); }
    void init() {
        TestEnv::resetAll();
        NetworkHealthService::resetForTests();
        FavoritesService::resetForTests();
        UserNotices::resetForTests();
        OfflineMetadataCache::instance().clear();
        root = TestEnv::dir() + "/raiz";
        AppDirectories::setMusicDirectory(root);
        signIn("2");
    }

    // The large library of user 5: every cover it names loads as an image,
    // through the cover cache as the lists load them.
    void everyCoverOfTheLargeLibraryLoads() {
        signIn("5");
        ArtworkCacheManager::setRootFolderForTests(TestEnv::dir() + "/portadas");
        const Json favourites = await(VexaService::create()->getFavorites("5"));
        const SongList songs = Song::listFromJson(favourites);
        QCOMPARE(songs.size(), 250);
        QSet<QString> covers;
        for (const SongPtr& s : songs) {
            QVERIFY(s->thumb && !s->thumb->isEmpty());
            covers.insert(*s->thumb);
        }
        QVERIFY(covers.size() > 1);
        for (const QString& url : covers) {
            const QImage image = await(ArtworkCacheManager::fromPreference(CacheAggressiveness::balanced).loadImage(url));
            QVERIFY2(!image.isNull(), qPrintable(url));
        }
    }

    // User 6 of the stand-in has 100,000 favourites (the very large library
    // of the benchmarks); its list moves on with a change like any other.
    void theHugeLibraryHasAHundredThousandSongs() {
        signIn("6");
        // The in-process stand-in builds a 22 MB answer on this thread; under
        // the sanitizers that alone outlasts the list's time-out.
        Http::setTimeScaleForTests(8.0);
        const Json favourites = await(VexaService::create()->getFavorites("6"));
        Http::setTimeScaleForTests(1.0);
        const SongList songs = Song::listFromJson(favourites);
        QCOMPARE(songs.size(), 100000);
        QCOMPARE(songs.first()->id, QString("2000001"));
        QCOMPARE(songs.last()->id, QString("2100000"));
        QVERIFY(songs.last()->thumb && !songs.last()->thumb->isEmpty());
        QVERIFY(await(FavoritesService::updateFavoritesOnServer("6", "3", "add")));
        const auto after = await(FavoritesService::syncFromServer("6"));
        QVERIFY(after);
        QCOMPARE(after->size(), 100001);
        QCOMPARE(after->last()->id, QString("3"));
    }

    void damagedBoxIsSetAsideOnceAndRefilledFromTheServer() {
        QVERIFY(await(FavoritesService::addToFavorites("2", song(3), {})));
        FavoritesService::resetForTests();
        const QString path = QDir(root).filePath(Box::fileNameFor(FavoritesService::kBoxName));
        QFile::remove(path + "-wal");
        QFile::remove(path + "-shm");
        const QByteArray garbage(8192, '\x5a');
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(garbage);
        }
        Clock::setFixedForTests(5000);
        // The start-up step that opens the box.
        QVERIFY(FavoritesService::init().ok());
        // The server's list fills the new box (the sync runs on its own).
        QVERIFY(waitUntil([&] { return boxIds() == "3"; }, 5000));
        const QString aside = path + ".corrupt-5000";
        QFile kept(aside);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), garbage);
        // Local saves work again, and the next start finds a sound box.
        QVERIFY(await(FavoritesService::addToFavorites("2", song(4), FavoritesService::loadFavoritesLocally("2"))));
        QCOMPARE(boxIds(), QString("3,4"));
        FavoritesService::resetForTests();
        QVERIFY(FavoritesService::init().ok());
        QCOMPARE(QDir(root).entryList({"*.corrupt-*"}, QDir::Files).size(), 1);
    }

    void addAndRemoveReachTheServerFirst() {
        QVERIFY(await(FavoritesService::addToFavorites("2", song(3), {})));
        const StandinRequest post = server().requestsTo("/api/v3/usuario/favoritos").last();
        QCOMPARE(post.method, QByteArray("POST"));
        QCOMPARE(post.header("Cache-Control"), QByteArray("no-cache"));
        QCOMPARE(post.body, QByteArray(R"({"userId":"2","cancionId":3,"song_id":3,"songId":3,"accion":"agregar","action":"add"})"));
        QCOMPARE(boxIds(), QString("3"));
        QVERIFY(published("3"));
        QCOMPARE(prefs().getInt(FavoritesService::versionKey("2")).value_or(-1), 1);
        // The server refuses: nothing changes locally.
        StandinBehaviour refuse;
        refuse.status = 500;
        server().setBehaviour("/api/v3/usuario/favoritos*", refuse);
        QVERIFY(!await(FavoritesService::addToFavorites("2", song(4), FavoritesService::cachedFavorites())));
        QVERIFY(!await(FavoritesService::removeFromFavorites("2", song(3), FavoritesService::cachedFavorites())));
        QCOMPARE(boxIds(), QString("3"));
        // A reply that contradicts the change fails it.
        StandinBehaviour contradicts;
        contradicts.body = R"({"success":true,"esFavorito":false})";
        server().setBehaviour("/api/v3/usuario/favoritos*", contradicts);
        QVERIFY(!await(FavoritesService::addToFavorites("2", song(4), FavoritesService::cachedFavorites())));
        server().clearBehaviours();
        QVERIFY(await(FavoritesService::removeFromFavorites("2", song(3), FavoritesService::cachedFavorites())));
        QCOMPARE(server().requestsTo("/api/v3/usuario/favoritos/3").last().method, QByteArray("DELETE"));
        QCOMPARE(boxIds(), QString());
    }

    // The server took the change but the favourites box refused the write:
    // the caller is told. The toggle answers the state still stored, and
    // shows the server's list all the same.
    void localSaveFailureReachesTheCaller() {
        QVERIFY(FavoritesService::saveFavoritesLocally({song(1)}, "2").ok());
        QVERIFY(breakFavouritesBox());
        QVERIFY(!await(FavoritesService::addToFavorites("2", song(3), {song(1)})));
        QVERIFY(!await(FavoritesService::removeFromFavorites("2", song(1), {song(1)})));
        QCOMPARE(server().countRequests("/api/v3/usuario/favoritos*"), 2);
        QVERIFY(!await(FavoritesService::toggleFavoriteSimple(song(4), "2")));
        QVERIFY(published("1,4"));
        // The screen is told, once for the run of failures.
        QCOMPARE(UserNotices::instance().history(), QStringList{FavoritesService::kSaveFailedNotice});
    }

    // An add or a removal in a large library writes that one song: with the
    // store allowed a single statement per change, each lands, and a fresh
    // start reads back exactly the list shown.
    void aChangeWritesOnlyTheSongThatChanged() {
        const SongList many = numberedSongs(400);
        QVERIFY(FavoritesService::saveFavoritesLocally(many, "2").ok());
        Box::setStatementsLeftForTests(1);
        const bool added = await(FavoritesService::addToFavorites("2", song(3), many));
        Box::setStatementsLeftForTests(1);
        const bool removed = await(FavoritesService::removeFromFavorites("2", many[7], FavoritesService::loadFavoritesLocally("2")));
        Box::setStatementsLeftForTests(-1);
        QVERIFY(added);
        QVERIFY(removed);
        SongList expected = many;
        expected.removeAt(7);
        expected << song(3);
        readAfterARestartIs(expected);
    }

    // A new answer of the server writes only the songs that differ and
    // removes the ones that are gone (here three statements for a list of
    // 300); what a restart reads is that answer's list.
    void aChangedAnswerWritesOnlyTheDifference() {
        SongList first = numberedSongs(300);
        serverSnapshot(answerOf(first, 3));
        const auto applied = await(FavoritesService::syncFromServer("2"));
        QVERIFY(applied);
        SongList second = numberedSongs(300);
        second[10]->title = QStringLiteral("Pieza renombrada");
        second.removeAt(20);
        second << numbered(2000900);
        serverSnapshot(answerOf(second, 4));
        Box::setStatementsLeftForTests(3);
        const auto changed = await(FavoritesService::syncFromServer("2"));
        Box::setStatementsLeftForTests(-1);
        QVERIFY(changed);
        QCOMPARE(changed->size(), 300);
        readAfterARestartIs(*changed);
        QCOMPARE(FavoritesService::loadFavoritesLocally("2")[10]->title, QStringLiteral("Pieza renombrada"));
    }

    // A change whose write fails keeps the box's old list whole: a restart
    // reads exactly what was there; the next save writes the list whole and
    // lands.
    void aFailedChangeKeepsTheOldListWhole() {
        const SongList many = numberedSongs(60);
        QVERIFY(FavoritesService::saveFavoritesLocally(many, "2").ok());
        Box::setStatementsLeftForTests(0);
        const bool added = await(FavoritesService::addToFavorites("2", song(3), many));
        Box::setStatementsLeftForTests(-1);
        QVERIFY(!added);
        QCOMPARE(UserNotices::instance().history(), QStringList{FavoritesService::kSaveFailedNotice});
        readAfterARestartIs(many);
        SongList next = many;
        next << song(3);
        QVERIFY(FavoritesService::saveFavoritesLocally(next, "2").ok());
        readAfterARestartIs(next);
    }

    // A favourites store that cannot be opened (its folder cannot be made)
    // is an error of init, which the start-up reports.
    void initReportsAStoreThatCannotBeOpened() {
        QFile blocker(TestEnv::dir() + "/archivo");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        AppDirectories::setMusicDirectory(blocker.fileName() + "/raiz");
        const Result<Unit> opened = FavoritesService::init();
        QVERIFY(!opened.ok());
        QVERIFY(!opened.error().isEmpty());
        AppDirectories::setMusicDirectory(root);
        FavoritesService::resetForTests();
        QVERIFY(FavoritesService::init().ok());
    }

    void serverReplies_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<qint64>("version");  // stored afterwards, -1: none
        QTest::newRow("empty body, 201") << "add" << 201 << QByteArray() << true << qint64(-1);
        QTest::newRow("English flag contradicts") << "add" << 200 << QByteArray(R"({"isFavorite":false})") << false << qint64(-1);
        QTest::newRow("removal agrees, English version") << "remove" << 200
                                                         << QByteArray(R"({"esFavorito":false,"favoritesVersion":7})") << true << qint64(7);
        QTest::newRow("quitar contradicted") << "quitar" << 200 << QByteArray(R"({"esFavorito":true,"favoritosVersion":8})") << false << qint64(-1);
        QTest::newRow("success false") << "add" << 200 << QByteArray(R"({"success":false})") << false << qint64(-1);
        QTest::newRow("not JSON") << "add" << 200 << QByteArray("<html>") << false << qint64(-1);
        QTest::newRow("not an object") << "add" << 200 << QByteArray("[]") << true << qint64(-1);
        QTest::newRow("other success status") << "add" << 202 << QByteArray("{}") << false << qint64(-1);
    }
    void serverReplies() {
        QFETCH(QString, action);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, accepted);
        QFETCH(qint64, version);
        StandinBehaviour b;
        b.status = status;
        b.body = body;
        server().setBehaviour("/api/v3/usuario/favoritos*", b);
        QCOMPARE(await(FavoritesService::updateFavoritesOnServer(" 2 ", "3", action)), accepted);
        QCOMPARE(prefs().getInt(FavoritesService::versionKey("2")).value_or(-1), version);
        if (action != "add") {
            const StandinRequest del = server().requestsTo("/api/v3/usuario/favoritos/3").last();
            QCOMPARE(del.method, QByteArray("DELETE"));
            QCOMPARE(del.queryValue("userId"), QString(" 2 "));  // as the caller gave it
            QCOMPARE(del.header("Content-Type"), QByteArray("application/json"));
            QCOMPARE(del.header("Cache-Control"), QByteArray("no-cache"));
        }
    }

    void invalidIdsAndOfflineOnlySendNothing() {
        server().clearRequests();
        QVERIFY(!await(FavoritesService::updateFavoritesOnServer("2", "abc", "add")));
        QVERIFY(!await(FavoritesService::updateFavoritesOnServer("2", "0", "add")));
        QVERIFY(!await(FavoritesService::updateFavoritesOnServer("  ", "3", "add")));
        QCOMPARE(server().countRequests("/api/v3/usuario/favoritos*"), 0);
        QVERIFY(FavoritesService::saveFavoritesLocally({song(2)}, "2").ok());
        QVERIFY(NetworkHealthService::instance().setManualOfflineOnly(true));
        QVERIFY(!await(FavoritesService::toggleFavoriteSimple(song(5), "2")));
        QVERIFY(await(FavoritesService::isFavorite(song(2), "2")));  // from the box
        QVERIFY(!await(FavoritesService::syncFromServer("2")));
        // Any sync started above has sent its request before a later one
        // through the same client comes back.
        QVERIFY(drainPostedEvents());
        auto api = VexaService::create();
        QCOMPARE(await(api->_send("GET", api->_api("/app/config"), std::nullopt, {})).status, 200);
        QCOMPARE(server().countRequests("/api/v3/usuario/favoritos*"), 0);
    }

    void removingDeletesTheDownload() {
        setStandinMinimumMediaBytes(server(), 400 * 1024, 80 * 1024);
        auto s = song(2);
        QVERIFY(await(DownloadService::downloadSongWithProgress(s)));
        QVERIFY(await(DownloadService::downloadCover(s)));
        QVERIFY(await(FavoritesService::addToFavorites("2", s, {})));
        QVERIFY(!await(FavoritesService::toggleFavoriteSimple(s, "2")));  // now removed
        QVERIFY(!QFile::exists(root + "/vexa_music/2.mp3"));
        QVERIFY(!QFile::exists(root + "/vexa_music/covers/2.jpg"));
        QVERIFY(!QFile::exists(root + "/vexa_music/lyrics/2.json"));
        QCOMPARE(DownloadsIndex::read().value().size(), size_t(0));
        QCOMPARE(boxIds(), QString());
    }

    void snapshotVersions_data() {
        QTest::addColumn<QByteArray>("snapshot");
        QTest::addColumn<qint64>("stored");  // -1: none stored
        QTest::addColumn<bool>("applied");
        QTest::newRow("older") << QByteArray(R"({"canciones":[{"id":4}],"favoritosVersion":4})") << qint64(5) << false;
        QTest::newRow("same") << QByteArray(R"({"canciones":[{"id":4}],"favoritosVersion":5})") << qint64(5) << true;
        QTest::newRow("no version, stored 3") << QByteArray(R"({"favorites":[{"id":4}]})") << qint64(3) << false;
        QTest::newRow("no version, none stored") << QByteArray(R"({"favorites":[{"id":4}]})") << qint64(-1) << true;
        QTest::newRow("no version, stored 0") << QByteArray(R"({"canciones":[{"id":4}]})") << qint64(0) << true;
        QTest::newRow("refused") << QByteArray(R"({"success":false,"canciones":[{"id":4}]})") << qint64(-1) << false;
        QTest::newRow("not a map") << QByteArray(R"({"canciones":[3]})") << qint64(-1) << false;
        // A song list that is not a list is no snapshot, however new its
        // version: applying it as empty would wipe the stored favourites.
        QTest::newRow("songs as a map") << QByteArray(R"({"canciones":{"4":{"id":4}},"favoritosVersion":9})") << qint64(5) << false;
        QTest::newRow("songs as a text") << QByteArray(R"({"canciones":"4","favoritosVersion":9})") << qint64(5) << false;
        QTest::newRow("songs null") << QByteArray(R"({"canciones":null,"favorites":"x","favoritosVersion":9})") << qint64(5) << false;
        QTest::newRow("no song list") << QByteArray(R"({"success":true,"favoritosVersion":9})") << qint64(-1) << false;
    }
    // A list read from the box is published after the frame; a change saved
    // before that frame must not be undone by the older list landing after it.
    void anOlderListNeverLandsAfterANewerOne() {
        QVERIFY(FavoritesService::saveFavoritesLocally({song(1), song(3)}, "2").ok());
        QVERIFY(published("1,3"));
        QStringList seen;
        QObject context;
        QObject::connect(&FavoritesNotifier::notifier(), &NotifierBase::changed, &context,
                         [&] { seen << ids(FavoritesNotifier::notifier().value()); });
        FavoritesService::loadFavoritesLocally("2");                       // queues "1,3"
        QVERIFY(FavoritesService::saveFavoritesLocally({song(1)}, "2").ok());  // queues "1"
        FavoritesNotifier::notifier().setValue({song(1)});                  // as a screen does at once
        QVERIFY(published("1"));
        QCoreApplication::processEvents();
        QVERIFY2(!seen.contains("1,3"), qPrintable(seen.join(" | ")));
        QCOMPARE(ids(FavoritesNotifier::notifier().value()), QStringLiteral("1"));
    }

    void snapshotVersions() {
        QFETCH(QByteArray, snapshot);
        QFETCH(qint64, stored);
        QFETCH(bool, applied);
        QVERIFY(FavoritesService::saveFavoritesLocally({song(1)}, "2", stored >= 0 ? std::optional(stored) : std::nullopt).ok());
        serverSnapshot(snapshot);
        const auto result = await(FavoritesService::syncFromServer("2"));
        QCOMPARE(result.has_value(), applied);
        QCOMPARE(boxIds(), applied ? QString("4") : QString("1"));
        if (!applied) QCOMPARE(prefs().getInt(FavoritesService::versionKey("2")).value_or(-1), stored);
        const StandinRequest get = server().requestsTo("/api/v3/usuario/favoritos").last();
        QCOMPARE(get.header("Pragma"), QByteArray("no-cache"));
        QCOMPARE(get.queryValue("userId"), QString("2"));
    }

    void toggleDuringSnapshotDiscardsIt() {
        QVERIFY(await(FavoritesService::addToFavorites("2", song(1), {})));
        StandinBehaviour slow;
        slow.delayMs = 400;
        server().setBehaviour("/api/v3/usuario/favoritos", slow, "GET");
        auto sync = FavoritesService::syncFromServer("2");
        QVERIFY(waitUntil([&] { return server().countRequests("/api/v3/usuario/favoritos") >= 2; }));
        QVERIFY(await(FavoritesService::toggleFavoriteSimple(song(2), "2")));
        QVERIFY(!await(std::move(sync)));
        QCOMPARE(boxIds(), QString("1,2"));
    }

    void reuseWindow() {
        Clock::setFixedForTests(1'700'000'000'000);
        QVERIFY(await(FavoritesService::syncFromServer("2")));
        const int before = server().countRequests("/api/v3/usuario/favoritos");
        Clock::advanceForTests(10'000);
        QVERIFY(await(FavoritesService::syncFromServer("2", false)));
        QCOMPARE(server().countRequests("/api/v3/usuario/favoritos"), before);
        Clock::advanceForTests(6'000);
        QVERIFY(await(FavoritesService::syncFromServer("2", false)));
        QCOMPARE(server().countRequests("/api/v3/usuario/favoritos"), before + 1);
    }

    // The same answer again is neither written to the box nor published
    // anew (a very large library's refresh rewrote the whole list every
    // 30 s); after a change made here, or with another answer, it applies.
    void theSameAnswerAgainChangesNothing() {
        serverSnapshot(R"({"canciones":[{"id":4},{"id":7}],"favoritosVersion":6})");
        QVERIFY(await(FavoritesService::syncFromServer("2")));
        QVERIFY(published("4,7"));
        QVERIFY(drainPostedEvents());
        int publications = 0;
        QObject context;
        QObject::connect(&FavoritesNotifier::notifier(), &NotifierBase::changed, &context, [&] { ++publications; });
        const auto again = await(FavoritesService::syncFromServer("2"));
        QVERIFY(again);
        QCOMPARE(ids(*again), QString("4,7"));
        QVERIFY(drainPostedEvents());
        QCOMPARE(publications, 0);
        QVERIFY(FavoritesService::saveFavoritesLocally({song(1)}, "2").ok());
        QCOMPARE(boxIds(), QString("1"));
        QVERIFY(await(FavoritesService::syncFromServer("2")));
        QCOMPARE(boxIds(), QString("4,7"));
        serverSnapshot(R"({"canciones":[{"id":4}],"favoritosVersion":7})");
        QVERIFY(await(FavoritesService::syncFromServer("2")));
        QCOMPARE(boxIds(), QString("4"));
        QVERIFY(published("4"));
    }

    // Learning that the answer is the one already applied still reads the
    // whole body (megabytes for a large library): that memory goes back to
    // the system too, not only after an answer that was applied.
    void theSameAnswerAgainGivesItsMemoryBack() {
        serverSnapshot(R"({"canciones":[{"id":4},{"id":7}],"favoritosVersion":6})");
        QVERIFY(await(FavoritesService::syncFromServer("2")));
        freed_memory::trimNow();
        QVERIFY(!freed_memory::pending());
        const int trims = freed_memory::trims();
        QVERIFY(await(FavoritesService::syncFromServer("2")));
        // Trimmed at once, and again once the transfer has let go of its part.
        QCOMPARE(freed_memory::trims(), trims + 1);
        QVERIFY(freed_memory::pending());
    }

    // A large answer is compared with the applied one piece by piece as it
    // arrives: unchanged, it publishes nothing; changed only in its last
    // piece, it is read again and applied.
    void aLargeAnswerChangedOnlyAtItsEndIsApplied() {
        SongList many = numberedSongs(15000);
        const QByteArray first = answerOf(many, 3);
        QVERIFY(first.size() > 2 * HttpRequest::kComparedPieceBytes);
        serverSnapshot(first);
        QVERIFY(await(FavoritesService::syncFromServer("2")));
        QVERIFY(drainPostedEvents());
        int publications = 0;
        QObject context;
        QObject::connect(&FavoritesNotifier::notifier(), &NotifierBase::changed, &context, [&] { ++publications; });
        const auto same = await(FavoritesService::syncFromServer("2"));
        QVERIFY(same);
        QCOMPARE(same->size(), 15000);
        QVERIFY(drainPostedEvents());
        QCOMPARE(publications, 0);
        many.last()->title = QStringLiteral("Pieza final renombrada");
        serverSnapshot(answerOf(many, 3));
        const auto changed = await(FavoritesService::syncFromServer("2"));
        QVERIFY(changed);
        QCOMPARE(changed->last()->title, QStringLiteral("Pieza final renombrada"));
        QVERIFY(drainPostedEvents());
        QCOMPARE(publications, 1);
    }

    // Syncs asked for while one runs for the same user (a slow start-up's,
    // the library's on opening, its refresh) wait for it: the list is
    // fetched and parsed once, and each of them gets it.
    void syncsAskedTogetherFetchOnce() {
        serverSnapshot(R"({"canciones":[{"id":4},{"id":7}],"favoritosVersion":6})");
        const QString path = QStringLiteral("/api/v3/usuario/favoritos");
        const auto before = server().requestsTo(path).size();
        auto first = FavoritesService::syncFromServer("2", true);
        auto second = FavoritesService::syncFromServer("2", true);
        auto third = FavoritesService::syncFromServer("2", false);
        const auto a = await(std::move(first));
        const auto b = await(std::move(second));
        const auto c = await(std::move(third));
        QVERIFY(a && b && c);
        QCOMPARE(ids(*a), QString("4,7"));
        QCOMPARE(ids(*b), QString("4,7"));
        QCOMPARE(ids(*c), QString("4,7"));
        QCOMPARE(server().requestsTo(path).size() - before, 1);
        // Once it has ended, a forced sync fetches again.
        QVERIFY(await(FavoritesService::syncFromServer("2", true)));
        QCOMPARE(server().requestsTo(path).size() - before, 2);
    }

    // A list read again after it was saved or read is the one the box
    // holds: one song per id (its last record), in the box's key order.
    void aListReadAgainIsTheBoxs() {
        SongPtr renamed = song(9);
        renamed->title = QStringLiteral("Otra vez");
        QVERIFY(FavoritesService::saveFavoritesLocally({song(9), song(10), song(3), renamed}, "2").ok());
        for (int read = 0; read < 2; ++read) {
            const SongList songs = FavoritesService::loadFavoritesLocally("2");
            QCOMPARE(ids(songs), QString("10,3,9"));
            QCOMPARE(songs[2]->title, QStringLiteral("Otra vez"));
        }
    }

    void overlappingTogglesApplyInOrder() {
        auto a = FavoritesService::toggleFavoriteSimple(song(5), "2");
        auto b = FavoritesService::toggleFavoriteSimple(song(6), "2");
        auto c = FavoritesService::toggleFavoriteSimple(song(5), "2");
        QVERIFY(await(std::move(a)));
        QVERIFY(await(std::move(b)));
        QVERIFY(!await(std::move(c)));
        QCOMPARE(boxIds(), QString("6"));
        QVERIFY(published("6"));
        // The server agrees.
        signIn("2");
        const auto snap = await(FavoritesService::syncFromServer("2"));
        QCOMPARE(ids(*snap), QString("6"));
    }

    void userScope() {
        QVERIFY(FavoritesService::saveFavoritesLocally({song(9), song(10)}, "A").ok());
        QCOMPARE(ids(FavoritesService::loadFavoritesLocally("A")), QString("10,9"));  // key order as text
        QVERIFY(published("10,9"));
        QCOMPARE(ids(FavoritesService::loadFavoritesLocally(" B ")), QString());
        QCOMPARE(FavoritesNotifier::notifier().value().size(), 0);  // cleared at once
        QCOMPARE(prefs().getString(FavoritesService::kScopeKey).value_or(""), QString("B"));
        // The earlier publication for A never shows for B: it was posted
        // before anything posted now.
        QVERIFY(drainPostedEvents());
        QCOMPARE(FavoritesNotifier::notifier().value().size(), 0);
        // A toggle for another user never builds on the list held for the
        // previous one.
        QVERIFY(FavoritesService::saveFavoritesLocally({song(1)}, "B").ok());
        QVERIFY(await(FavoritesService::toggleFavoriteSimple(song(3), "2")));
        QCOMPARE(boxIds(), QString("3"));
        QVERIFY(published("3"));
        // An empty stored id clears nothing.
        QVERIFY(FavoritesService::saveFavoritesLocally({song(1)}, "B").ok());
        prefs().setString(FavoritesService::kScopeKey, "");
        QCOMPARE(ids(FavoritesService::loadFavoritesLocally("C")), QString("1"));
    }

    void firstStartImportsTheIndex() {
        QVERIFY(DownloadsIndex::write(Json::parse(R"([{"id":"3","title":"c","isFavorite":false},{"id":"1","title":"a"},{"id":"2","title":"b"}])")).ok());
        FavoritesService::init();
        const SongList songs = FavoritesService::loadFavoritesLocally("1");
        QCOMPARE(ids(songs), QString("1,2,3"));
        QVERIFY(songs[2]->isFavorite);
        // A box with entries is not seeded again.
        QVERIFY(DownloadsIndex::write(Json::parse(R"([{"id":"7","title":"z"}])")).ok());
        FavoritesService::init();
        QCOMPARE(boxIds(), QString("1,2,3"));
        QVERIFY(QFile::exists(root + "/favorites_songs.box.sqlite"));
    }

    void unauthorisedSnapshotIsNotApplied() {
        QVERIFY(FavoritesService::saveFavoritesLocally({song(1)}, "3").ok());
        QVERIFY(!await(FavoritesService::syncFromServer("3")));  // signed in as 2
        QCOMPARE(boxIds(), QString("1"));
    }
};

QTEST_GUILESS_MAIN(TestFavoritesService)
#include "tst_favorites_service.moc"
