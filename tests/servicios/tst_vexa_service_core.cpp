#include "platform/clock.h"
#include "platform/preferences_store.h"
#include "platform/secure_store.h"
#include "servicios/vexa_services.h"
#include "support/signed_in.h"
#include "support/test_env.h"
#include "support/unwritable_preferences.h"

class TestVexaServiceCore : public QObject {
    Q_OBJECT
    StandinServer& server() { return TestEnv::server(); }
    PreferencesStore& prefs() { return PreferencesStore::instance(); }
private Q_SLOTS:
    void initTestCase() { server(); }
    void init() {
        TestEnv::resetAll();
        // The scale is static and timeoutFallsBackLikeA408 lowers it to 0.01, so it has to be put
        // back before each test.
        Http::setTimeScaleForTests(1.0);
        // A token left by an earlier test would win over the plain preference, and
        // tokenMovesFromPlainPreference would read the wrong one.
        await(SecureStore::instance().remove("token"));
    }

    void tokenMovesFromPlainPreference() {
        prefs().setString("token", "legacy-token");
        auto api = VexaService::create();
        // This read does the move: it returns the plain value, stores it protected and removes the
        // preference.
        QCOMPARE(await(api->getSavedToken()), QString("legacy-token"));
        QVERIFY(!prefs().contains("token"));
        // Without this the read below could be answered from memory and would prove nothing about
        // the stored copy.
        SecureStore::instance().forgetCachedForTests();
        auto read = await(SecureStore::instance().read("token"));
        QCOMPARE(read.value.value_or("<none>"), QString("legacy-token"));
        QCOMPARE(await(VexaService::create()->getSavedToken()), QString("legacy-token"));
    }

    // A token already in the protected store wins; the plain copy is left
    // for the next saveAuth to remove.
    void protectedTokenWinsOverPlainOne() {
        // Made before either token is written, so getSavedToken has to look in the stores when it
        // is called.
        auto api = VexaService::create();
        QVERIFY(await(SecureStore::instance().write("token", "new-token")));
        prefs().setString("token", "old-token");
        QCOMPARE(await(api->getSavedToken()), QString("new-token"));
        QVERIFY(prefs().contains("token"));
        QVERIFY(await(api->saveAuth("t2", "3")));
        QVERIFY(!prefs().contains("token"));
        QCOMPARE(await(VexaService::create()->getSavedToken()), QString("t2"));
    }

    // A user id that cannot reach the disk is kept in memory for this run:
    // the session holds (the store has told the user).
    void saveAuthKeepsUnsavedUserIdForThisRun() {
        QVERIFY(openUnwritablePreferences());
        // Checks the precondition: with a store that still opens, the id would be saved normally
        // and the test would pass for the wrong reason.
        QVERIFY(!prefs().isOpen());
        auto api = VexaService::create();
        QVERIFY(await(api->saveAuth("tok", "42")));
        QCOMPARE(await(VexaService::create()->getSavedSelectedUser()), QString("42"));
    }

    void sessionRoundTrip() {
        auto api = VexaService::create();
        // Nothing saved reads as an empty string. QCOMPARE takes null and empty QStrings as equal.
        QCOMPARE(await(api->getSavedSelectedUser()), QString());
        QVERIFY(await(api->saveAuth("tok", "42")));
        api->saveAuthUsername("ana");
        auto other = VexaService::create();
        QCOMPARE(await(other->getSavedSelectedUser()), QString("42"));
        QCOMPARE(await(other->getSavedUsername()), QString("ana"));
        QVERIFY(!prefs().getString("token"));  // never in plain preferences
        // An empty token and id end the session for both services, while the username stays
        // because saveAuth does not clear it.
        QVERIFY(await(other->saveAuth("", "")));
        QCOMPARE(await(api->getSavedSelectedUser()), QString());
        QCOMPARE(await(api->getSavedToken()), QString());
        QCOMPARE(await(api->getSavedUsername()), QString("ana"));
    }

    void bearerHeaderSent() {
        auto api = VexaService::create();
        const QString token = server().issueToken("5");
        await(api->saveAuth(token, "5"));
        // _api adds the /api/v3 prefix, so "/app/config" arrives as "/api/v3/app/config".
        const HttpResponse r = await(api->_send("GET", api->_api("/app/config"), std::nullopt, {}));
        QCOMPARE(r.status, 200);
        const auto req = server().requestsTo("/api/v3/app/config").last();
        QCOMPARE(req.bearerToken(), token);
        QVERIFY(server().isAuthorizedFor(req, "5"));
    }

    void jsonBodyHeader() {
        server().on("POST", "/api/v3/echo", [](StandinRequest& r) { return StandinReply::json(*r.json()); });
        auto api = VexaService::create();
        // "z" stands before "a" so that a Json type that sorted its keys would fail the byte
        // comparison below.
        Json body = {{"z", 1}, {"a", 2}};
        const HttpResponse r = await(api->_send("POST", api->_api("/echo"), body, {}));
        QCOMPARE(r.status, 200);
        const auto req = server().requestsTo("/api/v3/echo").last();
        QCOMPARE(req.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(req.body, QByteArray(R"({"z":1,"a":2})"));  // key order kept
    }

    // An entry is fresh while its age is at most the limit: at 600000 ms a limit of 600000 passes
    // and 599999 fails, and one millisecond later 600000 fails too.
    void cacheFreshnessBoundary() {
        auto api = VexaService::create();
        // The clock is fixed before the save so that the entry's age is known to the millisecond.
        Clock::setFixedForTests(1'000'000'000);
        api->_saveCache("k", Json{{"a", 1}});
        Clock::advanceForTests(600'000);
        QVERIFY(api->_readCacheRaw("k", 600'000));
        QVERIFY(!api->_readCacheRaw("k", 599'999));
        Clock::advanceForTests(1);
        QVERIFY(!api->_readCacheRaw("k", 600'000));
        // The third argument ignores age, so even a limit of 0 returns the entry.
        QVERIFY(api->_readCacheRaw("k", 0, true));
    }

    void cacheWithoutTimeNeverFresh() {
        auto api = VexaService::create();
        // Only the value is written, with no "k_time" beside it. No age can be worked out, so even
        // a very long limit refuses the entry.
        prefs().setString("k", "[1]");
        QVERIFY(!api->_readCacheRaw("k", 1'000'000'000));
        QVERIFY(api->_readCacheRaw("k", 0, true));
    }

    void invalidCacheReadsAbsent() {
        auto api = VexaService::create();
        prefs().setString("bad", "{not json");
        // A valid save time leaves the broken JSON as the only ground for refusal.
        prefs().setInt("bad_time", Clock::nowMs());
        // Has to come before the call that warns; QTest also fails the test if the message never
        // arrives.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Cache inválido"));
        QVERIFY(!api->_readCacheRaw("bad", 10'000));
        // The missing "num_time" would not matter when age is ignored, so it is the integer in
        // place of text that gets refused.
        prefs().setInt("num", 5);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Cache inválido"));
        QVERIFY(!api->_readCacheRaw("num", 10'000, true));
    }

    // A save time of another kind is an invalid entry, whatever the age asked.
    void cacheTimeOfWrongKind_data() {
        QTest::addColumn<bool>("ignoreExpiration");
        QTest::newRow("fresh read") << false;
        QTest::newRow("stale read") << true;
    }
    void cacheTimeOfWrongKind() {
        QFETCH(bool, ignoreExpiration);
        auto api = VexaService::create();
        prefs().setString("k", R"({"a":1})");
        // Stricter than a missing time, which still allows a stale read.
        prefs().setString("k_time", "ayer");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("⚠️.*Cache inválido.*k"));
        QVERIFY(!api->_readCacheRaw("k", 1'000'000'000, ignoreExpiration));
    }

    void cacheSaveFailureIsLogged() {
        QVERIFY(openUnwritablePreferences());
        auto api = VexaService::create();
        // The pattern wants the key and then the cause, since the log is the only sign of the
        // failure that this test sees.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("⚠️.*No se pudo guardar cache.*mi_clave.*preferencias"));
        api->_saveCache("mi_clave", Json{{"a", 1}});
    }

    void listMapDropsNonMaps() {
        auto api = VexaService::create();
        // The 5 is dropped and the two maps remain; one bad element does not void the list.
        api->_saveCache("l", Json::parse(R"([{"a":1},5,{"b":2}])"));
        auto l = api->_readCacheListMap("l", 10'000);
        QVERIFY(l);
        QCOMPARE(l->size(), size_t(2));
        // The same entry read as a map is absent, because its top level is a list.
        QVERIFY(!api->_readCacheMap("l", 10'000));
    }

    void timeoutFallsBackLikeA408_data() {
        QTest::addColumn<bool>("realStatus");
        QTest::newRow("time-out") << false;
        QTest::newRow("server 408") << true;
    }
    // A cached call of the client (the favourite songs: fresh window, 408
    // rule, else the stale copy) treats its own time-out as a 408 answer.
    void timeoutFallsBackLikeA408() {
        QFETCH(bool, realStatus);
        auto api = VexaService::create();
        signInAs(api, "1");
        Clock::setFixedForTests(2'000'000'000);
        const Json stored = await(api->getFavorites("1"));
        QVERIFY(!stored.empty());
        Clock::advanceForTests(3'600'000);  // stale for its 10-minute fresh age
        StandinBehaviour b;
        if (realStatus) {
            b.status = 408;
            b.body = "Timeout";
        } else {
            b.status = 200;
            // A valid but empty list: if the late answer were accepted, the result would differ
            // from the stored songs, which are known not to be empty.
            b.body = R"({"success":true,"canciones":[]})";
            b.delayMs = 400;
        }
        server().setBehaviour("/api/v3/usuario/favoritos", b);
        // Lowered only after the first fetch, which has to succeed within the normal limit.
        Http::setTimeScaleForTests(0.01);  // the 8 s time-out becomes 80 ms
        QCOMPARE(await(api->getFavorites("1")), stored);
        // One request filled the cache and one failed, so the second call did ask the server and
        // did not retry.
        QCOMPARE(server().countRequests("/api/v3/usuario/favoritos"), 2);
    }

    void normaliser_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        // Keys already present keep their place and missing ones are appended, so the order in the
        // expected text matters.
        QTest::newRow("numeric id")
            << R"({"id":7,"mediaKey":"https:\/\/x.example/a.mp3"})"
            << R"({"id":"7","mediaKey":"https:\/\/x.example/a.mp3","key":"7","title":"","album":"Desconocido","artist_es":[],"artist":"","genre_es":[],"genre":"","duration":null,"thumb":null,"playCount":0})";
        // The id comes from key 9, the null album gets the default, the artists join as "A, B",
        // and total_reproducciones (3) beats reproducciones (99).
        QTest::newRow("key only")
            << R"({"key":9,"titulo":"T","album":null,"artistas":[{"nombre":"A"},{"nombre":"B"}],"generos":" Pop ","total_reproducciones":3,"reproducciones":99})"
            << R"({"key":"9","titulo":"T","album":"Desconocido","artistas":[{"nombre":"A"},{"nombre":"B"}],"generos":" Pop ","total_reproducciones":3,"reproducciones":99,"id":"9","title":"T","artist_es":["A","B"],"artist":"A, B","genre_es":["Pop"],"genre":"Pop","duration":null,"thumb":null,"mediaKey":"","playCount":3})";
        // An existing artist is not rebuilt from artist_es, even when the two differ.
        QTest::newRow("artist kept")
            << R"({"id":1,"artist":"Solo","artistas":["X"],"duracion":5})"
            << R"({"id":"1","artist":"Solo","artistas":["X"],"duracion":5,"key":"1","title":"","album":"Desconocido","artist_es":["X"],"genre_es":[],"genre":"","duration":5,"thumb":null,"mediaKey":"","playCount":0})";
        // An empty id still counts as present and overwrites key 4. Nulls fall through to the next
        // alias: duracion gives way to duracion_ms (9), and playCount to total_reproducciones (2).
        QTest::newRow("fallback keys")
            << R"({"id":"","key":4,"title":null,"titulo":"Tu","genero":"Son","duracion":null,"duracion_ms":9,"playCount":null,"total_reproducciones":2,"artist_es":[{"nombre":null,"name":"N"},{"name":"  "}]})"
            << R"({"id":"","key":"","title":"Tu","titulo":"Tu","genero":"Son","duracion":null,"duracion_ms":9,"playCount":2,"total_reproducciones":2,"artist_es":["N"],"album":"Desconocido","artist":"N","genre_es":[],"genre":"Son","duration":9,"thumb":null,"mediaKey":""})";
        // Empty texts, unlike nulls, block the aliases portada_url and audio_url.
        QTest::newRow("empty thumb and media win")
            << R"({"thumb":"","portada_url":"/media/p.jpg","mediaKey":"","audio_url":"/media/a.mp3","artista_es":" Bea ","generos":5})"
            << R"({"thumb":"","portada_url":"/media/p.jpg","mediaKey":"","audio_url":"/media/a.mp3","artista_es":" Bea ","generos":5,"id":"","key":"","title":"","album":"Desconocido","artist_es":["Bea"],"artist":"Bea","genre_es":[],"genre":"","duration":null,"playCount":0})";
    }
    void normaliser() {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        const Json out = VexaService::_normalizarCancion(Json::parse(input.toStdString()));
        // Parsing and dumping the expected text evens out escapes such as \/ but keeps the key
        // order under test.
        QCOMPARE(QString::fromStdString(out.dump()), QString::fromStdString(Json::parse(expected.toStdString()).dump()));
    }

    void normaliserMediaOnServiceBase() {
        const Json out = VexaService::_normalizarCancion(
            Json::parse(R"({"id":1,"portada_url":"/media/c/1.jpg","audio_url":"https:\/\/cdn.example/media/a.mp3"})"));
        const QString base = TestEnv::server().baseUrl();
        QCOMPARE(QString::fromStdString(out["thumb"]), base + "/media/c/1.jpg");
        // A /media/ path on another host is moved to the service's own base; the rows above show
        // that an address without /media/ stays as given.
        QCOMPARE(QString::fromStdString(out["mediaKey"]), base + "/media/a.mp3");
    }

    void normaliserListFilter() {
        // Only songs with both an id and media after normalising stay. Song 2 fails on its empty
        // mediaKey, the third on its empty id, the fourth has no id, and 5 is no object. The last
        // gets id "6" from key and its media from audio_url.
        const Json list = Json::parse(R"([
            {"id":1,"mediaKey":"https:\/\/x.example/1.mp3"},
            {"id":2,"mediaKey":"","audio_url":"https:\/\/x.example/2.mp3"},
            {"id":"","key":3,"mediaKey":"https:\/\/x.example/3.mp3"},
            {"mediaKey":"https:\/\/x.example/4.mp3"},
            5,
            {"key":6,"audio_url":"/media/6.mp3"}])");
        const Json out = VexaService::_normalizarCanciones(list);
        QStringList ids;
        for (const Json& m : out) ids << QString::fromStdString(m["id"]);
        QCOMPARE(ids, (QStringList{"1", "6"}));
        QVERIFY(VexaService::_normalizarCanciones(Json{{"a", 1}}).empty());
    }
};

// Runs the tests with a QCoreApplication and no GUI. The .moc include below is needed because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestVexaServiceCore)
#include "tst_vexa_service_core.moc"
