#include "platform/clock.h"
#include "platform/preferences_store.h"
#include "servicios/vexa_services.h"
#include "support/signed_in.h"
#include "support/json_lists.h"
#include "support/test_env.h"

namespace {
// Each block must carry a text under `nombre`, since the value is converted to a string here. A
// block without a name is expected to arrive with an empty one, as blockRules shows.
QStringList names(const Json& blocks) {
    QStringList out;
    for (const Json& b : blocks) out << QString::fromStdString(b["nombre"]);
    return out;
}
}  // namespace

// Qt Test runs init() before each test and once more for each data row, so no test may count on
// the clock, server answers or cache entries of an earlier one.
class TestVexaServiceExplore : public QObject {
    Q_OBJECT
    StandinServer& server() { return TestEnv::server(); }
    VexaServicePtr api;

    void answer(const QString& path, const QByteArray& body) {
        StandinBehaviour b;
        b.status = 200;
        b.body = body;
        server().setBehaviour(path, b);
    }

private Q_SLOTS:
    void initTestCase() { server(); }
    void init() {
        TestEnv::resetAll();
        // highlights() shortens HTTP time to 0.01. Without setting it back, later tests would run
        // with its tiny time-outs.
        Http::setTimeScaleForTests(1.0);
        api = VexaService::create();
        signInAs(api, "1");
    }

    void sectionsInParallelThenCached() {
        // The clock has to stand still before the first call, because the age limit below is
        // checked to the millisecond.
        Clock::setFixedForTests(1'700'000'000'000);
        const Json data = await(api->getExploreData());
        // The years appear under three keys: `por_anio`, `por_año`, and the latter's UTF-8 bytes
        // read as Latin-1, where the two bytes of ñ become two characters. Readers of any of these
        // spellings find the list.
        QCOMPARE(jsonKeys(data), (QStringList{"success", "recientes", "nuevos_lanzamientos", "populares", "tendencias",
                                          "por_genero", "por_anio", "por_año", QString::fromLatin1("por_a\xC3\xB1o"),
                                          "limits"}));
        QCOMPARE(data["recientes"].size(), size_t(20));
        // New releases repeat the recent songs and trends repeat the popular ones. That is why
        // four section requests, counted below, fill all the lists.
        QCOMPARE(data["nuevos_lanzamientos"], data["recientes"]);
        QCOMPARE(data["tendencias"], data["populares"]);
        QCOMPARE(data["por_año"], data["por_anio"]);
        // Comparing the dumped text fixes the order of the keys as well as their values.
        QCOMPARE(data["limits"].dump(),
                 std::string(R"({"recientes":20,"populares":20,"generos":5,"anios":5,"canciones_bloque":0})"));
        QCOMPARE(data["por_genero"].size(), size_t(5));
        QCOMPARE(server().countRequests("/api/v3/explorar"), 0);  // no section came back empty
        for (const char* path : {"recientes", "tendencias", "generos", "anios"})
            QCOMPARE(server().countRequests(QString("/api/v3/explorar/") + path), 1);
        QCOMPARE(server().requestsTo("/api/v3/explorar/generos").last().query.toString(),
                 QString("limite=5&limite_canciones=0"));
        // 21,600,000 ms are 6 hours. An entry of exactly that age still answers, so the count
        // stays at 1; one millisecond more and the sections are asked for again.
        Clock::advanceForTests(21'600'000);
        QCOMPARE(await(api->getExploreData()), data);
        QCOMPARE(server().countRequests("/api/v3/explorar/recientes"), 1);
        Clock::advanceForTests(1);
        await(api->getExploreData());
        QCOMPARE(server().countRequests("/api/v3/explorar/recientes"), 2);
    }

    void onlyEmptyYearsComeFromTheLegacyAnswer() {
        // An empty section is what sets off the request for the whole explore answer. Just the
        // years are emptied, so the genres must still be those of their own section.
        answer("/api/v3/explorar/anios", R"({"por_anio":[]})");
        const Json data = await(api->getExploreData());
        QCOMPARE(server().countRequests("/api/v3/explorar"), 1);
        QCOMPARE(server().requestsTo("/api/v3/explorar").last().query.toString(),
                 QString("limite_generos=5&limite_anios=5&limite_canciones_bloque=12&limite_recientes=20&limite_populares=20"));
        // Five years, newest first, taken from the whole answer.
        QCOMPARE(names(data["por_anio"]), (QStringList{"2022", "2021", "2020", "2019", "2018"}));
        for (const Json& y : data["por_anio"]) QVERIFY(!y["canciones_random"].empty());  // 12 a block there
        for (const Json& g : data["por_genero"]) QVERIFY(g["canciones_random"].empty());  // sections ask for none
    }

    // Feeds irregular blocks through the normalising and sorting. Years go newest first: "2020"
    // sent as text becomes the number 2020 and also replaces the name "x", while "1998" is read
    // from the name. The bare 7 is dropped. Blocks without a year count as 0 and stay last, in the
    // order sent, even the empty object.
    void blockRules() {
        answer("/api/v3/explorar/anios", R"({"por_anio":[{"nombre":"1998"},{"titulo":"Sin fecha"},7,
            {"anio":"2020","nombre":"x","canciones":[{"id":1,"audio_url":"/1.mp3"},{"id":2,"audio_url":"/2.mp3"}]},{}]})");
        answer("/api/v3/explorar/generos", R"({"generos":[{"nombre":"rock","canciones":3},
            {"nombre":"Blues","canciones":"3"},{"titulo":"Pop","canciones":9}]})");
        const Json data = await(api->getExploreData());
        const Json years = data["por_anio"];
        QCOMPARE(names(years), (QStringList{"2020", "1998", "Sin fecha", ""}));
        QCOMPARE(years[0]["year"], Json(2020));
        QCOMPARE(years[0]["anio"], Json(2020));
        QCOMPARE(years[1]["year"], Json(1998));
        QCOMPARE(years[2]["year"], Json(0));
        QCOMPARE(jsonIds(years[0]["canciones_random"]), (QStringList{"1", "2"}));
        QCOMPARE(years[0]["canciones_items"], years[0]["canciones_random"]);
        // Genres go by song count, largest first: 9, then the two with 3. The text "3" ranks equal
        // to the number 3, and the tie is settled by name, so Blues passes rock although it was
        // sent later.
        QCOMPARE(names(data["por_genero"]), (QStringList{"Pop", "Blues", "rock"}));
        QCOMPARE(data["por_genero"][1]["canciones"], Json("3"));  // the count is kept as sent
    }

    // A year whose songs are all blocked keeps its place with empty lists. Here 2021 loses songs 1
    // and 2 but still stands before 2019, which keeps song 5.
    void blockedSongsLeaveEmptyBlocksInPlace() {
        auto carlos = VexaService::create();
        signInAs(carlos, "2");  // songs 1 and 2 blocked
        answer("/api/v3/explorar/anios", R"({"por_anio":[{"year":2021,"canciones":[{"id":1,"audio_url":"/1.mp3"},
            {"id":2,"audio_url":"/2.mp3"}]},{"year":2019,"canciones":[{"id":5,"audio_url":"/5.mp3"}]}]})");
        const Json data = await(carlos->getExploreData());
        QCOMPARE(names(data["por_anio"]), (QStringList{"2021", "2019"}));
        QVERIFY(data["por_anio"][0]["canciones_random"].empty());
        QVERIFY(data["por_anio"][0]["canciones_items"].empty());
        QCOMPARE(jsonIds(data["por_anio"][1]["canciones_items"]), QStringList{"5"});
        for (const char* list : {"recientes", "populares"})
            for (const QString& id : jsonIds(data[list])) QVERIFY(id != "1" && id != "2");
        QCOMPARE(server().countRequests("/api/v3/usuario/canciones-bloqueadas"), 1);  // then from its cache
    }

    void deadServerGivesEmptyUnsavedData() {
        StandinBehaviour down;
        down.resetConnection = true;
        // The pattern takes in the whole explore answer as well as its sections, so the fallback
        // fails too.
        server().setBehaviour("/api/v3/explorar*", down);
        const Json data = await(api->getExploreData());
        QCOMPARE(data["success"], Json(true));
        QVERIFY(data["recientes"].empty() && data["por_genero"].empty());
        // Storing the empty result would let it answer later calls from the cache after the server
        // is back.
        QVERIFY(!PreferencesStore::instance().contains(VexaService::exploreCacheKey("1")));
        // The full key text is fixed here because entries already stored are found by it; a
        // changed key leaves them unread.
        QCOMPARE(VexaService::exploreCacheKey("1"),
                 QString("cache_explore_data_v7_finalizar_local_v9_lazy_covers_1_g5_a5_b12"));
    }

    void highlights() {
        const Json h = await(api->getExploreHighlights());
        QCOMPARE(jsonKeys(h), QStringList{"populares"});
        QCOMPARE(h["populares"].size(), size_t(24));  // all the server sent for 30
        QCOMPARE(server().requestsTo("/api/v3/explorar/tendencias").last().query.toString(), QString("limite=30"));
        StandinBehaviour b;
        b.status = 500;
        server().setBehaviour("/api/v3/explorar/tendencias", b);
        // A server error gives an empty list, not the 24 songs of the call before.
        QVERIFY(await(api->getExploreHighlights())["populares"].empty());
        b.status = 0;
        // The answer comes after 300 ms, well past the 60 ms that the scaled time-out allows.
        b.delayMs = 300;
        server().setBehaviour("/api/v3/explorar/tendencias", b);
        Http::setTimeScaleForTests(0.01);  // 6 s become 60 ms
        QVERIFY(await(api->getExploreHighlights())["populares"].empty());
        QVERIFY(!await(api->getRandomGif()));
    }
    // The stand-in's explore sections, read with the client's own call, carry
    // the keys the search suggestions and the explore blocks read, each of
    // the kind they read it as (see firstMisfitKey).
    void exploreAnswersCarryTheKeysTheScreensRead_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("keys");
        // Each entry is a key and the kind of its value, such as `duration:n` for a number,
        // `title:s` for text and `canciones_items:a` for a list.
        const QStringList song{"id:s", "title:s", "artist:s", "album:s", "duration:n", "thumb:s", "mediaKey:s", "playCount:n"};
        QTest::newRow("recent song") << "recientes" << song;
        QTest::newRow("trending song") << "populares" << song;
        QTest::newRow("genre block") << "por_genero" << QStringList{"id:n", "nombre:s", "canciones:n", "canciones_random:a", "canciones_items:a"};
        QTest::newRow("year block") << "por_anio" << QStringList{"year:n", "anio:n", "nombre:s", "canciones_random:a", "canciones_items:a"};
    }
    void exploreAnswersCarryTheKeysTheScreensRead() {
        // Inside this test `answer` is the data column and hides the helper method of the same
        // name.
        QFETCH(QString, answer);
        QFETCH(QStringList, keys);
        const Json list = await(api->getExploreData())[answer.toStdString()];
        // Has to come before `list[0]`, which may not be read from an empty list. A missing
        // section also stops here, and the message shows what came instead.
        QVERIFY2(list.is_array() && !list.empty(), list.dump().c_str());
        const QString misfit = keyMisfit(list[0], keys);
        QVERIFY2(misfit.isEmpty(), qPrintable(misfit));
    }
};

QTEST_GUILESS_MAIN(TestVexaServiceExplore)
#include "tst_vexa_service_explore.moc"
