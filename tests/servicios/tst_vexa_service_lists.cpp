/*
 * Checks how VexaService fetches, caches, shuffles and filters its song lists: personal mix,
 * random, recommended, most played, recent and surprise songs. Each test starts at one fixed time
 * with the process-wide copy of the personal mix cleared and a new service signed in as user 1. It
 * then changes server answers, stored entries or the clock, and tells from the returned ids and
 * the request counts whether memory, the preferences or the server answered. The lists differ in
 * their age limits and in which failures they report, so a rule seen in one test does not hold for
 * the others.
 */
#include "platform/clock.h"
#include "platform/preferences_store.h"
#include "servicios/vexa_services.h"
#include "standin_catalogue.h"
#include "support/json_lists.h"
#include "support/signed_in.h"
#include "support/test_env.h"

namespace {
// Every age in these tests is counted from this moment, since the clock moves only when a test
// advances it.
constexpr qint64 kStart = 1'700'000'000'000;

// Fully decoded, so the expected queries can be written as plain text without percent signs.
QString queryOf(const StandinRequest& r) { return r.query.toString(QUrl::FullyDecoded); }

QStringList idsOf(const SongList& songs) {
    QStringList out;
    for (const SongPtr& s : songs) out << s->id;
    return out;
}
// Compares the ids as numbers; as text, "10" would come before "2" and never match range(). The
// list is taken by value, so the caller's order is untouched.
QStringList sorted(QStringList l) {
    std::sort(l.begin(), l.end(), [](const QString& a, const QString& b) { return a.toLongLong() < b.toLongLong(); });
    return l;
}
QStringList range(int from, int to) {
    QStringList out;
    for (int i = from; i <= to; ++i) out << QString::number(i);
    return out;
}
// The tests pass ids from 101 up, outside the catalogue's 1 to 24, so a result shows at once
// whether it came from the stored copy or from the server.
SongList storedSongs(std::initializer_list<int> ids) {
    SongList out;
    for (int id : ids) {
        Song::Init in;
        in.id = QString::number(id);
        in.title = QStringLiteral("Guardada %1").arg(id);
        in.mediaKey = QStringLiteral("https://example.org/%1.mp3").arg(id);
        out << Song::make(in);
    }
    return out;
}
}  // namespace

class TestVexaServiceLists : public QObject {
    Q_OBJECT
    StandinServer& server() { return TestEnv::server(); }
    VexaServicePtr api;
    const QString kPersonal = QStringLiteral("/api/v3/usuario/recomendaciones-personalizadas");

    // A status other than 200 stands for a server that replies but fails. Several lists treat that
    // differently from a lost connection, for which there is dropConnections.
    void answer(const QString& path, const QByteArray& body, int status = 200) {
        StandinBehaviour b;
        b.status = status;
        b.body = body;
        server().setBehaviour(path, b);
    }
    void dropConnections(const QString& path) {
        StandinBehaviour b;
        b.resetConnection = true;
        server().setBehaviour(path, b);
    }
    // Writes the two entries the service reads for user 1: the songs, and under the same key with
    // `_time` the moment of saving. At the starting time an age of 599,999 gives
    // 1,699,999,400,001.
    void storePersonalCopy(const SongList& songs, qint64 ageMs) {
        auto& prefs = PreferencesStore::instance();
        const QString key = VexaService::personalizedCacheKey("1");
        prefs.setString(key, json::dumpText(Song::listToJson(songs)));
        prefs.setInt(key + "_time", Clock::nowMs() - ageMs);
    }

private Q_SLOTS:
    void initTestCase() { server(); }
    void init() {
        TestEnv::resetAll();
        Http::setTimeScaleForTests(1.0);
        Clock::setFixedForTests(kStart);
        // These are static and outlive each service instance. Left alone, the songs of the
        // previous test would answer and no request would be counted.
        VexaService::_personalizedMemorySongs.reset();
        VexaService::_personalizedMemoryTime.reset();
        VexaService::_personalizedMemoryUserId.reset();
        api = VexaService::create();
        signInAs(api, "1");
    }

    void personalTwoCallsOneRequest() {
        // The limit sent is 150, but the catalogue holds 24 songs, so all of them come back. They
        // are sorted for the comparison because the mix is shuffled.
        const Result<SongList> first = await(api->getPersonalizedRandomSongs());
        QVERIFY(first.ok());
        QCOMPARE(server().countRequests(kPersonal), 1);
        QCOMPARE(queryOf(server().requestsTo(kPersonal).last()), QString("userId=1&limite=150"));
        QCOMPARE(sorted(idsOf(*first)), range(1, 24));
        // Another instance, nine minutes later: the process-wide copy answers.
        Clock::advanceForTests(599'999);
        // The new instance is not signed in here: it finds user 1 in the stored session and the
        // songs in the static copy.
        const Result<SongList> second = await(VexaService::create()->getPersonalizedRandomSongs());
        QCOMPARE(sorted(idsOf(*second)), range(1, 24));
        QCOMPARE(server().countRequests(kPersonal), 1);
        // Shuffled each time: 24 songs in the server's order twenty times is out of the question.
        QStringList serverOrder;
        for (const Json& s : server().catalogue().mostPlayedSongs(-1)) serverOrder << json::text(s["id"]);
        // One differing order is enough and ends the loop.
        bool reordered = false;
        for (int i = 0; i < 20 && !reordered; ++i)
            reordered = idsOf(*await(api->getPersonalizedRandomSongs())) != serverOrder;
        QVERIFY(reordered);
        // What the radio feedback clears: the next call asks again once the stored copy is old.
        VexaService::_personalizedMemorySongs.reset();
        VexaService::_personalizedMemoryTime.reset();
        // The stored copy is now exactly 600,000 ms old and no longer fresh. Without this step it
        // would answer in place of the cleared memory, and the count would stay at 1.
        Clock::advanceForTests(1);
        await(api->getPersonalizedRandomSongs());
        QCOMPARE(server().countRequests(kPersonal), 2);
    }

    void personalMemoryBelongsToOneUser() {
        await(api->getPersonalizedRandomSongs());
        // The clock does not move, so the second request can only come from the change of user.
        signInAs(api, "2");
        await(api->getPersonalizedRandomSongs());
        QCOMPARE(server().countRequests(kPersonal), 2);
        QCOMPARE(queryOf(server().requestsTo(kPersonal).last()), QString("userId=2&limite=150"));
        QCOMPARE(VexaService::_personalizedMemoryUserId, std::optional<QString>("2"));
    }

    void personalStoredCopyBoundary_data() {
        QTest::addColumn<qint64>("age");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("requests");
        QTest::addColumn<bool>("stored");
        // The limit is exclusive: 599,999 ms is still fresh, 600,000 ms is not.
        QTest::newRow("599 999 ms: used") << qint64(599'999) << 200 << 0 << true;
        QTest::newRow("600 000 ms: asked again") << qint64(600'000) << 200 << 1 << false;
        QTest::newRow("600 000 ms, failed: used") << qint64(600'000) << 500 << 1 << true;
        // 7 × 86,400,000 ms. Once the request has failed, the age of the stored copy no longer
        // matters.
        QTest::newRow("a week, time-out: used") << qint64(604'800'000) << 408 << 1 << true;
    }
    void personalStoredCopyBoundary() {
        QFETCH(qint64, age);
        QFETCH(int, status);
        QFETCH(int, requests);
        QFETCH(bool, stored);
        storePersonalCopy(storedSongs({101, 102, 103}), age);
        if (status != 200) answer(kPersonal, "{}", status);
        const Result<SongList> got = await(api->getPersonalizedRandomSongs());
        QVERIFY(got.ok());
        QCOMPARE(server().countRequests(kPersonal), requests);
        QCOMPARE(sorted(idsOf(*got)), stored ? (QStringList{"101", "102", "103"}) : range(1, 24));
        // Random songs are the last resort; with a stored copy at hand they must not be asked for.
        QCOMPARE(server().countRequests("/api/v3/canciones"), 0);
    }

    // With no stored copy, a failing mix is replaced by 150 random songs. If those fail too, the
    // result is an empty list and not an error.
    void personalFallsBackToRandomSongs() {
        answer(kPersonal, "{}", 503);
        const Result<SongList> got = await(api->getPersonalizedRandomSongs());
        QCOMPARE(sorted(idsOf(*got)), range(1, 24));
        QCOMPARE(queryOf(server().requestsTo("/api/v3/canciones").last()), QString("limite=150&aleatorio=1"));
        // The replacement is not remembered as the personal mix, so the next call tries the real
        // one again.
        QVERIFY(!VexaService::_personalizedMemorySongs);
        answer("/api/v3/canciones", "{}", 500);
        // The first fallback filled this entry. Unless it is removed, it would answer for the
        // failing server and the list would not be empty.
        PreferencesStore::instance().remove(VexaService::randomSongsCacheKey("1", 150));
        QVERIFY(await(api->getPersonalizedRandomSongs())->isEmpty());
    }

    void personalConnectionFailuresReachTheCaller() {
        dropConnections(kPersonal);
        // At 700,000 ms the copy is too old to answer by itself, so the request is made. Unlike
        // after a 500, it does not cover up a lost connection or an unreadable body: both come
        // back as errors.
        storePersonalCopy(storedSongs({101}), 700'000);
        QVERIFY(!await(api->getPersonalizedRandomSongs()).ok());
        answer(kPersonal, "{no json");
        QVERIFY(!await(api->getPersonalizedRandomSongs()).ok());
    }

    void personalMixIsCutTo150AndBadItemsSkipped() {
        Json songs = Json::array();
        for (int i = 1; i <= 200; ++i) songs.push_back(Json{{"id", i}, {"titulo", "T"}, {"audio_url", "/a.mp3"}});
        // Index 5 is the song with id 6. A number as title makes it unreadable, and it is left out
        // without spoiling the other 199.
        songs[5]["titulo"] = 7;  // one unreadable song
        answer(kPersonal, QByteArray::fromStdString(Json{{"canciones", songs}}.dump()));
        const SongList got = *await(api->getPersonalizedRandomSongs());
        QCOMPARE(got.size(), 150);
        QVERIFY(!idsOf(got).contains("6"));
        // Memory keeps all 199 readable songs; the cut to 150 is made on the list handed out, so
        // later calls can draw on the rest.
        QCOMPARE(VexaService::_personalizedMemorySongs->size(), 199);
    }

    void randomSongsPerLimitAndBlockedFilter() {
        const Json r120 = await(api->getRandomSongs(120));
        QCOMPARE(r120.size(), size_t(24));
        QCOMPARE(queryOf(server().requestsTo("/api/v3/canciones").last()), QString("limite=120&aleatorio=1"));
        // Another limit has its own entry, hence a second request although the first list is still
        // fresh.
        await(api->getRandomSongs(150));
        QCOMPARE(server().countRequests("/api/v3/canciones"), 2);
        // A fresh entry goes through the current blocked songs again.
        PreferencesStore::instance().remove(VexaService::blockedSongsCacheKey("1"));
        // One id is a number and the other a text; both must take effect, which leaves 24 − 2 = 22
        // songs.
        answer("/api/v3/usuario/canciones-bloqueadas", R"({"success":true,"blocked_song_ids":[2,"3"]})");
        // Here the limit is inclusive: at exactly 600,000 ms the entry still answers, whereas the
        // personal mix is already asked for again at that age.
        Clock::advanceForTests(600'000);
        const Json filtered = await(api->getRandomSongs(120));
        QCOMPARE(filtered.size(), size_t(22));
        QVERIFY(!jsonIds(filtered).contains("2") && !jsonIds(filtered).contains("3"));
        QCOMPARE(server().countRequests("/api/v3/canciones"), 2);
        // A stale entry comes back as stored.
        Clock::advanceForTests(1);
        answer("/api/v3/canciones", "{}", 500);
        QCOMPARE(await(api->getRandomSongs(120)), r120);
        // Nothing was ever stored for a limit of 7, so the failure leaves an empty list.
        QCOMPARE(await(api->getRandomSongs(7)), Json::array());
    }

    void randomSongsTakesAPlainList() {
        // The songs may come as a bare list without an object around them. Song 5 has no audio
        // address and is dropped.
        answer("/api/v3/canciones", R"([{"id":4,"audio_url":"/4.mp3"},{"id":5}])");
        QCOMPARE(jsonIds(await(api->getRandomSongs(10))), QStringList{"4"});
    }

    void recommendedWithoutSuccessGivesTheStaleEntry() {
        const Result<Json> first = await(api->getRecommendedTracks("1"));
        QVERIFY(first.ok());
        QCOMPARE(first->size(), size_t(20));
        QCOMPARE(queryOf(server().requestsTo("/api/v3/recomendaciones").last()), QString("userId=1"));
        // Exactly 30 minutes: the entry still answers and the count stays at 1. One more
        // millisecond makes it stale.
        Clock::advanceForTests(1'800'000);
        QCOMPARE(*await(api->getRecommendedTracks("1")), *first);
        QCOMPARE(server().countRequests("/api/v3/recomendaciones"), 1);
        Clock::advanceForTests(1);
        // The answer holds a song but no `success`, so it is not accepted and the older entry is
        // returned, although the request was made.
        answer("/api/v3/recomendaciones", R"({"canciones":[{"id":1,"audio_url":"/1.mp3"}]})");
        QCOMPARE(*await(api->getRecommendedTracks("1")), *first);
        QCOMPARE(server().countRequests("/api/v3/recomendaciones"), 2);
        // User 2 has no older entry to fall back on, which gives an empty list rather than an
        // error.
        QCOMPARE(*await(api->getRecommendedTracks("2")), Json::array());
    }

    void recommendedAndMostPlayedFailuresReachTheCaller_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("recommended") << "/api/v3/recomendaciones";
        QTest::newRow("most played") << "/api/v3/usuario/mas-escuchadas";
    }
    void recommendedAndMostPlayedFailuresReachTheCaller() {
        QFETCH(QString, path);
        // Each call sends a new request under the answer set just before it. None of them
        // succeeds, so no cache entry can step in.
        auto call = [&] {
            return path.contains("mas-escuchadas") ? await(api->getMostPlayedTracks("1"))
                                                   : await(api->getRecommendedTracks("1"));
        };
        dropConnections(path);
        QVERIFY(!call().ok());
        answer(path, "<html>");
        QVERIFY(!call().ok());
        // Valid JSON, but a list where an object is expected, counts as a failure just like a page
        // of HTML.
        answer(path, "[1]");
        QVERIFY(!call().ok());
        // A server error, in contrast, counts as a reply: the result is ok and holds an empty
        // list.
        answer(path, "{}", 500);
        QCOMPARE(*call(), Json::array());
    }

    void mostPlayedFromFinishedPlays() {
        // Song 5 is played twice and song 9 once, which gives the order 5, 9. The plays are
        // reported through the service itself, so the list has something to count.
        for (const char* id : {"5", "5", "9"}) QVERIFY(await(api->reportarReproduccion(id, "1", 1000, 1000)));
        const Result<Json> top = await(api->getMostPlayedTracks("1"));
        QCOMPARE(jsonIds(*top), (QStringList{"5", "9"}));
        QCOMPARE(queryOf(server().requestsTo("/api/v3/usuario/mas-escuchadas").last()), QString("userId=1&limite=30"));
        QVERIFY(PreferencesStore::instance().contains("cache_most_played_v3_local1"));
    }

    // Each limit has its own cache entry: a list fetched with 50 never
    // answers a call for 24, nor the other way round.
    void recentSongsCachedPerLimit() {
        // Started in the order 1, 2, 3, the songs come back newest first.
        for (const char* id : {"1", "2", "3"}) QVERIFY(await(api->reportarInicioReproduccion(id, "1", 1000, 0)));
        const SongList fifty = await(api->obtenerRecientesServidor("1", 50));
        QCOMPARE(idsOf(fifty), (QStringList{"3", "2", "1"}));
        QCOMPARE(queryOf(server().requestsTo("/api/v3/usuario/recientes").last()), QString("userId=1&limite=50"));
        QVERIFY(VexaService::recentCacheKey("1", 50) != VexaService::recentCacheKey("1", 24));
        QCOMPARE(idsOf(await(api->obtenerRecientesServidor("1", 24))), idsOf(fifty));
        QCOMPARE(server().countRequests("/api/v3/usuario/recientes"), 2);
        QCOMPARE(queryOf(server().requestsTo("/api/v3/usuario/recientes").last()), QString("userId=1&limite=24"));
        // Within the fresh window each limit answers from its own entry.
        Clock::advanceForTests(1'800'000);
        QCOMPARE(idsOf(await(api->obtenerRecientesServidor("1", 24))), idsOf(fifty));
        QCOMPARE(idsOf(await(api->obtenerRecientesServidor("1", 50))), idsOf(fifty));
        QCOMPARE(server().countRequests("/api/v3/usuario/recientes"), 2);
        Clock::advanceForTests(1);
        // `canciones` is an object instead of a list, so the answer is unusable despite its
        // `success`, and the stored songs are returned.
        answer("/api/v3/usuario/recientes", R"({"success":true,"canciones":{}})");
        QCOMPARE(idsOf(await(api->obtenerRecientesServidor("1", 24))), idsOf(fifty));
        // This call returns a plain list and has no way to report an error: a lost connection also
        // ends in the stored songs, or in an empty list for user 7, who has none.
        dropConnections("/api/v3/usuario/recientes");
        QCOMPARE(idsOf(await(api->obtenerRecientesServidor("1", 24))), idsOf(fifty));
        QVERIFY(await(api->obtenerRecientesServidor("7", 24)).isEmpty());
    }

    void surpriseSongs() {
        const SongList first = await(api->getSurpriseSongs());
        QCOMPARE(first.size(), 24);
        QCOMPARE(first[0]->id, QString("20"));  // the server's order: least played first
        QCOMPARE(queryOf(server().requestsTo("/api/v3/usuario/sorprendeme").last()), QString("userId=1&limite=150"));
        auto& prefs = PreferencesStore::instance();
        const QString key = VexaService::surpriseCacheKey("1");
        const QString stored = *prefs.getString(key);
        // A successful empty answer leaves the older entry alone.
        answer("/api/v3/usuario/sorprendeme", R"({"canciones":[]})");
        // The clock has not moved, yet the new empty answer is returned: the stored songs serve as
        // a substitute after failures, not as a cache that saves requests.
        QVERIFY(await(api->getSurpriseSongs()).isEmpty());
        QCOMPARE(*prefs.getString(key), stored);
        // A failure gives the stored songs, shuffled.
        answer("/api/v3/usuario/sorprendeme", "{}", 500);
        QCOMPARE(sorted(idsOf(await(api->getSurpriseSongs()))), range(1, 24));
        // A list at the top level is not the expected object and is handled like a failure.
        answer("/api/v3/usuario/sorprendeme", "[1,2]");
        QCOMPARE(sorted(idsOf(await(api->getSurpriseSongs()))), range(1, 24));
        prefs.remove(key);
        QVERIFY(await(api->getSurpriseSongs()).isEmpty());
    }
    // The stand-in's song lists, read with the client's own calls, carry the
    // keys the home screens, the desktop home and the history tab read, each
    // of the kind they read it as (see firstMisfitKey): canonical song maps
    // or, for the lists given as songs, the songs' records.
    void listAnswersCarryTheKeysTheScreensRead_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("keys");
        // Two shapes are checked: song maps also carry the artists as a list in `artist_es`, while
        // songs turned to JSON by toJson() carry `year`.
        const QStringList map{"id:s", "title:s", "artist:s", "artist_es:a", "album:s", "duration:n", "thumb:s", "mediaKey:s", "playCount:n"};
        const QStringList song{"id:s", "title:s", "artist:s", "album:s", "duration:n", "thumb:s", "mediaKey:s", "playCount:n", "year:n"};
        QTest::newRow("random") << "random" << map;
        QTest::newRow("recommended") << "recommended" << map;
        QTest::newRow("most played") << "most played" << map;
        QTest::newRow("personal mix") << "personal" << song;
        QTest::newRow("surprise") << "surprise" << song;
        QTest::newRow("recently played") << "recent" << song;
    }
    void listAnswersCarryTheKeysTheScreensRead() {
        // Must equal one of the six names compared below; with any other, `map` would stay null.
        // It also hides the helper method `answer` in this test.
        QFETCH(QString, answer);
        QFETCH(QStringList, keys);
        // A new user has no history. These plays give the most played and recent lists something
        // to return.
        for (const char* id : {"5", "9"}) QVERIFY(await(api->reportarReproduccion(id, "1", 1000, 1000)));
        // Gives a null value for an empty list, because element 0 of it may not be read. The key
        // check then runs on that null value.
        const auto first = [](const Json& list) { return list.is_array() && !list.empty() ? list[0] : Json(); };
        const auto firstSong = [](const SongList& songs) { return songs.isEmpty() ? Json() : songs[0]->toJson(); };
        Json map;
        if (answer == QLatin1String("random")) map = first(await(api->getRandomSongs(20)));
        if (answer == QLatin1String("recommended")) map = first(*await(api->getRecommendedTracks("1")));
        if (answer == QLatin1String("most played")) map = first(*await(api->getMostPlayedTracks("1")));
        if (answer == QLatin1String("personal")) map = firstSong(*await(api->getPersonalizedRandomSongs()));
        if (answer == QLatin1String("surprise")) map = firstSong(await(api->getSurpriseSongs()));
        if (answer == QLatin1String("recent")) map = firstSong(await(api->obtenerRecientesServidor("1", 50)));
        const QString misfit = keyMisfit(map, keys);
        QVERIFY2(misfit.isEmpty(), qPrintable(misfit));
    }
};

QTEST_GUILESS_MAIN(TestVexaServiceLists)
#include "tst_vexa_service_lists.moc"
