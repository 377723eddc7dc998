#include "platform/clock.h"
#include "platform/preferences_store.h"
#include "servicios/vexa_services.h"
#include "support/signed_in.h"
#include "support/json_lists.h"
#include "support/test_env.h"

namespace {
// The full shape of a search result. It is compared as a list, so the order of the keys is checked
// along with their presence.
const QStringList kSearchKeys = {"success", "modo", "canciones", "canciones_total", "canciones_has_more",
                                 "canciones_next_offset", "canciones_loaded", "playlists", "artistas", "albumes",
                                 "atajos", "recomendados", "query_original", "query_resuelta", "sugerencias",
                                 "mejor_coincidencia", "elegidas_por_usuarios", "top_10_mas_escuchadas",
                                 "otras_coincidencias"};
// The shorter shape, without paging and extra sections. It is given for a blank query, and for a
// search whose connection fails with no stored entry to use.
const QStringList kShortKeys = {"success", "modo", "canciones", "playlists", "artistas",
                                "albumes", "atajos", "recomendados", "query_original", "query_resuelta"};
const QString kCombined = "/api/v3/buscar-con-playlists";
}  // namespace

class TestVexaServiceSearch : public QObject {
    Q_OBJECT
    StandinServer& server() { return TestEnv::server(); }
    // Signed in as user 1 by init. Tests about blocked songs create a second client for user 2
    // instead.
    VexaServicePtr api;

    // Answers of the combined search by request: A (offset), B (expandir 0), C (expandir 1).
    void answerChain(const Json& a, const Json& b, const Json& c) {
        // The handler outlives this call, so the three answers are captured by value.
        server().on("GET", kCombined, [a, b, c](StandinRequest& r) {
            // Only the first request of the chain carries an offset, which is why it is tested
            // before expandir.
            if (r.hasQuery("offset")) return StandinReply::json(a);
            return StandinReply::json(r.queryValue("expandir") == "1" ? c : b);
        });
    }
    // Gives the whole query string, so a comparison covers the order of the parameters and shows
    // any that should not be there.
    QString queryOf(const StandinRequest& r) { return r.query.toString(QUrl::FullyDecoded); }

private Q_SLOTS:
    void initTestCase() { server(); }
    void init() {
        TestEnv::resetAll();
        // The scale is static and one test below shrinks it, so real time is set again for each
        // test.
        Http::setTimeScaleForTests(1.0);
        api = VexaService::create();
        signInAs(api, "1");
    }
    void cleanup() { server().restoreDefaultRoutes(); }

    // The values are written as JSON text, so one column can hold every kind of value.
    void integerRule_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("int") << "7" << 7LL;
        // Cut toward zero; rounding down would give -4.
        QTest::newRow("negative real") << "-3.9" << -3LL;
        QTest::newRow("text") << "\"57\"" << 57LL;
        // Text counts only when all of it is an integer, so this gives 0 and not 5, although the
        // plain number -3.9 is cut to -3.
        QTest::newRow("text real") << "\"5.5\"" << 0LL;
        QTest::newRow("word") << "\"abc\"" << 0LL;
        QTest::newRow("null") << "null" << 0LL;
        QTest::newRow("bool") << "true" << 0LL;
        QTest::newRow("list") << "[1]" << 0LL;
    }
    void integerRule() {
        QFETCH(QString, value);
        QFETCH(qint64, expected);
        QCOMPARE(VexaService::toInt(Json::parse(value.toStdString())), expected);
    }

    // An empty first answer leads through B and C to the songs of the first
    // three artists with a positive id, fetched side by side.
    void chainToArtistSongs_data() {
        // The search sends the limit as it was given, but the artist pages use it held between 1
        // and 200.
        QTest::addColumn<int>("songLimit");
        QTest::addColumn<QString>("perArtist");
        QTest::newRow("60") << 60 << "60";
        QTest::newRow("0 gives 1") << 0 << "1";
        QTest::newRow("500 gives 200") << 500 << "200";
    }
    void chainToArtistSongs() {
        QFETCH(int, songLimit);
        QFETCH(QString, perArtist);
        // The first three usable ids are 1, 4 and 6. "abc" is not a number and is passed over, the
        // text "6" under artistId counts, and the last two artists come too late to be fetched.
        const Json artists = Json::parse(R"([{"id":1,"nombre":"Lucía Berrocal"},{"id":"abc","nombre":"Sin id"},
            {"id":4,"nombre":"Dúo Marejada"},{"artistId":"6","nombre":"Cuarteto Almendra"},{"id":2,"nombre":"Cuarto"},
            {"id":3}])");
        // The first answer is empty, the second has artists but no songs, and the third adds no
        // songs either, which is what sends the client on to the artist pages.
        answerChain(Json::object(), Json{{"artistas", artists}},
                    Json{{"artistas", artists}, {"query_resuelta", Json::array({"lucia"})}});
        const Json r = await(api->buscarConPlaylists("Lucia", songLimit));
        QStringList order;
        // Only the steps that run one after the other are collected in order. The artist pages run
        // side by side, so their order of arrival is not fixed.
        for (const auto& req : server().requests())
            if (req.path.startsWith("/api/v3/buscar") || req.path.startsWith("/api/v3/canciones/filtrar"))
                order << queryOf(req);
        // The raw limit appears here, even 0 or 500.
        const QString q = "q=Lucia&query=Lucia&limite=" + QString::number(songLimit);
        QCOMPARE(order, (QStringList{q + "&offset=0", q + "&expandir=0", q + "&expandir=1"}));
        QSet<QString> artistPages;
        for (const auto& req : server().requestsTo("/api/v3/artistas/*")) {
            QCOMPARE(queryOf(req), "pagina=1&limite=" + perArtist + "&userId=1");
            artistPages << req.path;
        }
        QCOMPARE(artistPages, (QSet<QString>{"/api/v3/artistas/1/canciones", "/api/v3/artistas/4/canciones",
                                             "/api/v3/artistas/6/canciones"}));
        // The artist pages brought songs, so the song filter, the last resort, is not asked.
        QCOMPARE(server().countRequests("/api/v3/canciones/filtrar"), 0);
        // The ids depend on the page size, so they are compared for one row only.
        if (songLimit == 60)  // artist 1, then 4 (song 3 already listed), then 6
            QCOMPARE(jsonIds(r["canciones"]), (QStringList{"1", "2", "3", "4", "13", "14", "15", "16", "18", "21", "22",
                                                       "23", "24"}));
        // Taken from the expanded answer, the only one of the three that has it.
        QCOMPARE(r["query_resuelta"], Json::array({"lucia"}));
        QStringList names;
        for (const Json& a : r["artistas"]) names << QString::fromStdString(a["nombre"]);
        // Sorted by name, not in the order sent. Artists without a usable id are still listed, but
        // the sixth entry, which has no name, is dropped.
        QCOMPARE(names, (QStringList{"Cuarteto Almendra", "Cuarto", "Dúo Marejada", "Lucía Berrocal", "Sin id"}));
        QCOMPARE(jsonKeys(r), kSearchKeys);
    }

    void installedArtistPageIsUsed() {
        answerChain(Json::object(), Json::parse(R"({"artistas":[{"id":9,"nombre":"Nueve"}]})"),
                    Json::parse(R"({"artistas":[{"id":9,"nombre":"Nueve"}]})"));
        // When this function is set, the search calls it instead of requesting the artist's page.
        // It captures nothing, because a coroutine's captures live in the lambda object and could
        // be gone when it resumes; its parameters are copied into the coroutine itself.
        api->artistSongsFirstPage = [](qint64 id, int pageSize) -> QCoro::Task<Json> {
            Json song = {{"id", id * 100 + pageSize}, {"mediaKey", "/m.mp3"}};
            co_return Json::array({song});
        };
        const Json r = await(api->buscarConPlaylists("nueve", 7));
        // 9 * 100 + 7 = 907, which proves that both the artist id and the page size were handed
        // over.
        QCOMPARE(jsonIds(r["canciones"]), QStringList{"907"});
        QCOMPARE(server().countRequests("/api/v3/artistas/*"), 0);
    }

    // When the second answer brings nothing at all, the expanded request is skipped and the client
    // goes straight to the song filter.
    void chainToSongFilter() {
        answerChain(Json::object(), Json::object(), Json::object());
        // The spaces around the word are trimmed before it is sent, and also in query_original.
        const Json r = await(api->buscarConPlaylists("  girasoles ", 30));
        QStringList order;
        // Leaves out requests about the user, which are not steps of the search.
        for (const auto& req : server().requests())
            if (!req.path.startsWith("/api/v3/usuario")) order << req.path + "?" + queryOf(req);
        QCOMPARE(order, (QStringList{kCombined + "?q=girasoles&query=girasoles&limite=30&offset=0",
                                     kCombined + "?q=girasoles&query=girasoles&limite=30&expandir=0",
                                     "/api/v3/canciones/filtrar?q=girasoles&limite=30&estado=activa"}));
        QCOMPARE(jsonIds(r["canciones"]), QStringList{"1"});
        QCOMPARE(r["query_original"], Json("girasoles"));
    }

    void expandedAnswerMergesEmbeddedSongs() {
        // A null "albumes" counts as absent: the albums are read from "albums".
        const Json c = Json::parse(R"({"canciones":[{"id":5,"titulo":"primera","audio_url":"/a5.mp3"}],
            "albumes":null,"albums":[{"titulo":"Disco","portada_url":"/media/covers/2.jpg","canciones":[
                {"id":9,"audio_url":"/a9.mp3"},{"id":5,"titulo":"última","audio_url":"/a5.mp3"}]}]})");
        // The second answer has an album but no songs, and that is enough to ask for the expanded
        // one.
        answerChain(Json::object(), Json::parse(R"({"albums":[{"titulo":"Disco"}]})"), c);
        const Json r = await(api->buscarConPlaylists("disco", 60));
        // Song 5 is in the main list and again inside the album. It keeps its first place, while
        // the later record supplies the title; song 9 comes from the album alone.
        QCOMPARE(jsonIds(r["canciones"]), (QStringList{"5", "9"}));
        QCOMPARE(r["canciones"][0]["title"], Json("última"));
        const Json album = r["albumes"][0];
        QCOMPARE(album["nombre"], Json("Disco"));
        // The relative cover path is completed with the server's address, and the same address is
        // stored under all three cover keys.
        QCOMPARE(album["thumb"], Json(toStd(server().baseUrl() + "/media/covers/2.jpg")));
        QCOMPARE(album["cover"], album["thumb"]);
        QCOMPARE(album["cover_url"], album["thumb"]);
    }

    // When A brings content its extra sections are used, except shortcuts and
    // recommendations; items are normalised and sorted.
    void primaryAnswerShapesTheResult() {
        // Badly typed on purpose: total, has_more and next_offset are text, lists hold bare
        // numbers, and some items have no name.
        const Json a = Json::parse(R"({"canciones":[{"id":2,"audio_url":"/b.mp3"}],"total":"57","has_more":"true",
            "next_offset":"abc","atajos":[{"x":1}],"recomendados":[{"y":1}],"sugerencias":[{"s":1},3],
            "playlists":[{"id":1},{"titulo":"b"},{"nombre":"A"}],"artistas":[{"id":2},{"name":"Zoe","canciones":[1,2]}],
            "albumes":[{"album":"Uno"}],"albums":[{"titulo":"no leído"}]})");
        answerChain(a, Json::object(), Json::object());
        const Json r = await(api->buscarConPlaylists("x", 60));
        // Content in the first answer ends the chain after one request.
        QCOMPARE(server().countRequests(kCombined), 1);
        QCOMPARE(jsonKeys(r), kSearchKeys);
        QCOMPARE(r["canciones_total"], Json(57));
        // The text "true" is not a boolean and counts as false. Beside it, "57" is read as 57 and
        // "abc" as 0, by the integer rule above.
        QCOMPARE(r["canciones_has_more"], Json(false));
        QCOMPARE(r["canciones_next_offset"], Json(0));
        QCOMPARE(r["canciones_loaded"], Json(1));
        QCOMPARE(r["atajos"], Json::array());
        QCOMPARE(r["recomendados"], Json::array());
        // The bare 3 is not an object and is dropped.
        QCOMPARE(r["sugerencias"], Json::parse(R"([{"s":1}])"));
        QStringList playlists;
        for (const Json& p : r["playlists"]) playlists << QString::fromStdString(p["nombre"]);
        // Sorted without regard to case; otherwise "b" would come last. The playlist that has only
        // an id gets the default name "Playlist".
        QCOMPARE(playlists, (QStringList{"A", "b", "Playlist"}));
        // The artist without a name is left out. The numbers in Zoe's song list are not song
        // records, so her list ends up empty and her count is 0.
        QCOMPARE(r["artistas"].size(), size_t(1));
        QCOMPARE(r["artistas"][0]["canciones_count"], Json(0));
        QCOMPARE(r["artistas"][0]["canciones"], Json::array());
        // A list is present under "albumes", so "albums" is not read at all.
        QCOMPARE(r["albumes"].size(), size_t(1));
        // The answer has no resolved query, so the typed one stands in for it as a list of one.
        QCOMPARE(r["query_resuelta"], Json::array({"x"}));
    }

    void casingAndSpacingShareAnEntry() {
        const Json first = await(api->buscarConPlaylists("Lucía  Berrocal", 60));
        QVERIFY(!first["canciones"].empty());
        // The count is taken here instead of assumed, because the test is about the second search
        // adding no request.
        const int requests = server().countRequests(kCombined);
        QCOMPARE(await(api->buscarConPlaylists("  LUCÍA Berrocal ", 60)), first);
        QCOMPARE(server().countRequests(kCombined), requests);
        // The limit is part of the key, so the same words with another limit are searched anew.
        await(api->buscarConPlaylists("lucía berrocal", 200));
        QVERIFY(server().countRequests(kCombined) > requests);
        // The query part is trimmed and put in lower case, accented letters included, and the run
        // of space and tab becomes one space.
        QCOMPARE(VexaService::searchCacheKey("1", 60, "  LUCÍA \t Berrocal "),
                 QString("buscar_con_playlists_v14_1_60_lucía berrocal"));
    }

    void emptyCachedEntryIsIgnored() {
        // The entry has no songs, and its artist list holds a number instead of a record. It is
        // fresh, but must not be returned as an answer.
        api->_saveCache(VexaService::searchCacheKey("1", 60, "almendra"),
                        Json{{"canciones", Json::array()}, {"artistas", Json::array({1})}});
        const Json r = await(api->buscarConPlaylists("almendra", 60));
        QVERIFY(server().countRequests(kCombined) >= 1);
        QVERIFY(!r["artistas"].empty());
    }

    void connectionFailureReturnsOldEntry() {
        // Fixes the time at which the entry is stored, so that its age later is exactly 31 days.
        Clock::setFixedForTests(1'700'000'000'000);
        const Json first = await(api->buscarConPlaylists("carretera", 60));
        QVERIFY(!first["canciones"].empty());
        Clock::advanceForTests(31LL * 24 * 3600 * 1000);
        StandinBehaviour down;
        down.resetConnection = true;
        server().setBehaviour(kCombined, down);
        // With the connection dropped, the stored entry comes back unchanged despite its age.
        QCOMPARE(await(api->buscarConPlaylists("carretera", 60)), first);
        // Nothing is stored for these words, so the result is the short empty shape, still marked
        // as a search and not as suggestions.
        const Json none = await(api->buscarConPlaylists("otra cosa", 60));
        QCOMPARE(jsonKeys(none), kShortKeys);
        QCOMPARE(none["modo"], Json("busqueda"));
        QCOMPARE(none["query_resuelta"], Json::array({"otra cosa"}));
    }

    void timeoutsEverywhereGiveAnEmptyUncachedResult() {
        StandinBehaviour slow;
        slow.delayMs = 300;
        // The pattern covers the whole API, so the later steps of the chain run out of time like
        // the first.
        server().setBehaviour("/api/v3/*", slow);
        // Each second of a time limit becomes 2 ms, so even a limit of 100 s would end before the
        // 300 ms delay.
        Http::setTimeScaleForTests(0.002);
        const Json r = await(api->buscarConPlaylists("rock", 60));
        // Time-outs lead to the full shape with success set, whereas a dropped connection with no
        // entry gives the short one.
        QCOMPARE(jsonKeys(r), kSearchKeys);
        QCOMPARE(r["success"], Json(true));
        QVERIFY(r["canciones"].empty() && r["artistas"].empty());
        // Storing this empty result would hide the real one once the server is quick again.
        QVERIFY(!PreferencesStore::instance().contains(VexaService::searchCacheKey("1", 60, "rock")));
    }

    // Songs blocked by the signed-in user are taken out before the result is handed back, and the
    // loaded count is that of the songs left.
    void blockedSongsAreRemoved() {
        auto carlos = VexaService::create();
        signInAs(carlos, "2");  // has blocked songs 1 and 2
        const Json r = await(carlos->buscarConPlaylists("lucía berrocal", 60));
        const QStringList got = jsonIds(r["canciones"]);
        QVERIFY(got.contains("3") && got.contains("4"));
        QVERIFY(!got.contains("1") && !got.contains("2"));
        QCOMPARE(r["canciones_loaded"], Json(got.size()));
    }

    // A cached result comes back as it was stored, even with songs blocked since.
    void cachedResultIsNotFilteredAgain() {
        auto carlos = VexaService::create();
        signInAs(carlos, "2");  // has blocked songs 1 and 2
        // The stored song 1 is one that this user has blocked, so filtering on reading would leave
        // the list empty.
        const Json stored = {{"success", true},
                             {"modo", "busqueda"},
                             {"canciones", Json::parse(R"([{"id":"1","mediaKey":"http:\/\/x/1.mp3"}])")}};
        carlos->_saveCache(VexaService::searchCacheKey("2", 60, "mareas"), stored);
        // The capital in the query is lowered for the key, so the entry stored under "mareas" is
        // found.
        QCOMPARE(await(carlos->buscarConPlaylists("Mareas", 60)), stored);
        QCOMPARE(server().countRequests(kCombined), 0);
    }

    // The suggestions take the explore data's second key when the first is null.
    void suggestionsReadTheExploreAliases() {
        const Json song7 = Json::parse(R"({"id":7,"mediaKey":"/7.mp3"})");
        const Json song8 = Json::parse(R"({"id":8,"mediaKey":"/8.mp3"})");
        // Written straight into the explore cache, so the suggestions are built from known data:
        // recientes and populares are null, and the song under each second key has to come
        // through.
        api->_saveCache(VexaService::exploreCacheKey("1"),
                        Json{{"success", true},
                             {"recientes", nullptr},
                             {"nuevos_lanzamientos", Json::array({song7})},
                             {"populares", nullptr},
                             {"tendencias", Json::array({song8})}});
        const Json r = await(api->buscarConPlaylists(""));
        QCOMPARE(jsonIds(r["canciones"]), QStringList{"7"});
        QCOMPARE(jsonIds(r["recomendados"]), QStringList{"8"});
    }

    // A query of spaces alone never reaches the combined search. The suggestions take its place,
    // built with a single request for search suggestions.
    void blankQueryGivesSuggestions() {
        const Json r = await(api->buscarConPlaylists("   "));
        QCOMPARE(jsonKeys(r), kShortKeys);
        QCOMPARE(r["modo"], Json("sugerencias"));
        // The text is kept as typed, three spaces included, while the resolved query is an empty
        // list.
        QCOMPARE(r["query_original"], Json("   "));
        QCOMPARE(r["query_resuelta"], Json::array());
        QVERIFY(!r["canciones"].empty() && !r["recomendados"].empty());
        QCOMPARE(r["artistas"].size(), size_t(3));
        QCOMPARE(server().countRequests(kCombined), 0);
        QCOMPARE(server().countRequests("/api/v3/buscar/sugerencias"), 1);
        StandinBehaviour down;
        down.resetConnection = true;
        server().setBehaviour("/api/v3/buscar/sugerencias", down);
        // The call still returns the suggestion shape when its request is dropped, with no songs
        // in it.
        const Json failed = await(api->buscarConPlaylists(""));
        QCOMPARE(jsonKeys(failed), kShortKeys);
        QCOMPARE(failed["modo"], Json("sugerencias"));
        QVERIFY(failed["canciones"].empty());
    }

    // ---- song pages ----

    void blankPageMakesNoRequest() {
        // The arguments are the limit, the query and the offset. The offset of 40 is echoed in the
        // answer, though no request is made.
        const auto r = await(api->buscarCancionesPagina(20, "  ", 40));
        QVERIFY(r.ok());
        // Compared as text, which fixes the order of the keys and the difference between null and
        // 0 for next_offset.
        QCOMPARE(QString::fromStdString(r->dump()),
                 QString(R"({"success":true,"query":"  ","canciones":[],"total":0,"offset":40,"next_offset":null,"has_more":false})"));
        QCOMPARE(server().countRequests("/api/v3/buscar/canciones"), 0);
    }

    void pageAnswers_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");
        const QByteArray song = R"({"id":1,"audio_url":"/a.mp3"})";
        // The answer names no offset, so the 5 that was asked for is used. A null next_offset
        // stays null, meaning there is no next page.
        QTest::newRow("text total") << QByteArray(R"({"success":true,"canciones":[)" + song + R"(],"total":"57","next_offset":null,"has_more":"true"})")
                                    << R"({"success":true,"total":57,"next_offset":null,"has_more":false,"offset":5})";
        // Song 2 has no audio address and is dropped, so the missing total is counted as 1. The
        // answer's own offset "3" wins over the 5 asked for, and a next_offset that is not a
        // number becomes 0, not null.
        QTest::newRow("no total") << QByteArray(R"({"canciones":[)" + song + R"(,{"id":2}],"offset":"3","next_offset":"abc","has_more":true})")
                                  << R"({"total":1,"offset":3,"next_offset":0,"has_more":true})";
    }
    void pageAnswers() {
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        StandinBehaviour b;
        b.status = 200;
        b.body = body;
        server().setBehaviour("/api/v3/buscar/canciones", b);
        const auto r = await(api->buscarCancionesPagina(10, " jazz ", 5));
        QVERIFY(r.ok());
        const Json want = Json::parse(expected.toStdString());
        // Compares only the keys a row lists; the others in the answer are left alone.
        for (auto it = want.begin(); it != want.end(); ++it) QCOMPARE((*r)[it.key()], *it);
        QCOMPARE(jsonIds((*r)["canciones"]), QStringList{"1"});
        QCOMPARE(queryOf(server().requestsTo("/api/v3/buscar/canciones").last()),
                 QString("q=jazz&query=jazz&offset=5&limite=10"));
    }

    // Without a total, the total counts the songs left after the blocked ones.
    void pageTotalCountsSongsAfterBlocking() {
        auto carlos = VexaService::create();
        signInAs(carlos, "2");  // has blocked songs 1 and 2
        StandinBehaviour b;
        b.status = 200;
        // Three songs arrive and two of them are blocked, so the counted total is 1. Counting
        // before the filter would give 3.
        b.body = R"({"canciones":[{"id":1,"audio_url":"/1.mp3"},{"id":3,"audio_url":"/3.mp3"},{"id":2,"audio_url":"/2.mp3"}]})";
        server().setBehaviour("/api/v3/buscar/canciones", b);
        const auto r = await(carlos->buscarCancionesPagina(10, "jazz"));
        QVERIFY(r.ok());
        QCOMPARE(jsonIds((*r)["canciones"]), QStringList{"3"});
        QCOMPARE((*r)["total"], Json(1));
    }

    // Tells two kinds of failure apart: an error status gives a value with success false, while a
    // body of the wrong shape gives a result without a value.
    void pageFailures() {
        StandinBehaviour b;
        b.status = 503;
        server().setBehaviour("/api/v3/buscar/canciones", b);
        const auto failed = await(api->buscarCancionesPagina(10, "jazz", 20));
        // The asked offset is kept, so the caller can try the same page again. The query key of
        // the blank answer is absent here.
        QCOMPARE(QString::fromStdString(failed->dump()),
                 QString(R"({"success":false,"canciones":[],"total":0,"offset":20,"next_offset":null,"has_more":false})"));
        b.status = 200;
        b.body = "[1,2]";
        server().setBehaviour("/api/v3/buscar/canciones", b);
        QVERIFY(!await(api->buscarCancionesPagina(10, "jazz")).ok());
        server().clearBehaviours();
        const auto real = await(api->buscarCancionesPagina(2, "a", 0));
        QVERIFY(real.ok());
        QCOMPARE((*real)["canciones"].size(), size_t(2));
        // More than two catalogue songs match "a", so a page of two has to announce another.
        QCOMPARE((*real)["has_more"], Json(true));
    }

    // ---- history and popular searches ----

    void historyRoundTrip() {
        QVERIFY(await(api->guardarBusqueda("1", "jazz")));
        QVERIFY(await(api->guardarBusqueda("1", "bolero")));
        // Saving and reading share one path, so the first logged request is the save of "jazz" and
        // the last one is the read.
        QCOMPARE(server().requestsTo("/api/v3/busqueda/historial").first().body,
                 QByteArray(R"({"user_id":"1","termino":"jazz"})"));
        const Json h = await(api->getBusquedaHistorial("1"));
        QCOMPARE(h.size(), size_t(2));
        QCOMPARE(jsonKeys(h[0]), (QStringList{"termino", "fecha"}));
        // The search saved last comes first.
        QCOMPARE(h[0]["termino"], Json("bolero"));
        QCOMPARE(queryOf(server().requestsTo("/api/v3/busqueda/historial").last()), QString("user_id=1&limite=20"));
        QVERIFY(await(api->getBusquedaHistorial("2")).empty());  // not this session's user
    }

    void historyAnswers_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("count");
        // The body holds a valid entry, so the count of 0 shows that the status is looked at
        // before the body.
        QTest::newRow("404") << 404 << QByteArray(R"({"historial":[{"termino":"a"}]})") << 0;
        QTest::newRow("null") << 200 << QByteArray(R"({"historial":null})") << 0;
        // The number 7 is skipped without losing the entry before it, and the unknown key "x" does
        // no harm.
        QTest::newRow("odd item skipped") << 200 << QByteArray(R"({"historial":[{"termino":"a","fecha":"f","x":1},7]})") << 1;
    }
    void historyAnswers() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, count);
        StandinBehaviour b;
        b.status = status;
        b.body = body;
        server().setBehaviour("/api/v3/busqueda/historial", b);
        QCOMPARE(await(api->getBusquedaHistorial("1")).size(), size_t(count));
    }

    // 201 is a success status too, yet the save counts as done only with the status the client
    // expects.
    void savingAnswered201IsFalse() {
        StandinBehaviour b;
        b.status = 201;
        b.body = "{}";
        server().setBehaviour("/api/v3/busqueda/historial", b);
        QVERIFY(!await(api->guardarBusqueda("1", "jazz")));
    }

    void searchAction() {
        await(api->registrarAccionBusqueda("7", "mareas"));
        // The song id stays text here, even when it is a number.
        QCOMPARE(server().requestsTo("/api/v3/busqueda/accion").last().body,
                 QByteArray(R"({"termino_busqueda":"mareas","tipo_resultado":"cancion","referencia_cancion":"7"})"));
    }

    void popularSearches() {
        const Json real = await(api->getBusquedasPopulares());
        QCOMPARE(jsonKeys(real), (QStringList{"ranking", "trending_dia", "trending_semana"}));
        QCOMPARE(real["ranking"].size(), size_t(10));
        QCOMPARE(real["ranking"][0]["termino"], Json("flamenco"));
        StandinBehaviour b;
        b.status = 200;
        // The 2 in trending_dia is not an object and is dropped, and the missing trending_semana
        // becomes an empty list, so all three keys are there to read.
        b.body = R"({"ranking":[{"a":1}],"trending_dia":[{"d":1},2]})";
        server().setBehaviour("/api/v3/busqueda/populares", b);
        const Json odd = await(api->getBusquedasPopulares());
        QCOMPARE(QString::fromStdString(odd.dump()),
                 QString(R"({"ranking":[],"trending_dia":[{"d":1}],"trending_semana":[]})"));
        // An object where a list belongs gives an empty list and is not wrapped into one.
        b.body = R"({"ranking_global":[{"a":1}],"trending_dia":{"d":1}})";
        server().setBehaviour("/api/v3/busqueda/populares", b);
        QCOMPARE(QString::fromStdString(await(api->getBusquedasPopulares()).dump()),
                 QString(R"({"ranking":[],"trending_dia":[],"trending_semana":[]})"));
    }
    // The stand-in's search answers, read with the client's own calls, carry
    // the keys the search screens read, each of the kind they read it as
    // (see firstMisfitKey).
    void searchAnswersCarryTheKeysTheScreensRead_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("keys");
        // next_offset has to be a number here, so the row needs a page that has another one after
        // it; the limit of 2 used below provides that.
        QTest::newRow("song page") << "page" << QStringList{"success:b", "query:s", "canciones:a", "total:n", "offset:n", "next_offset:n", "has_more:b"};
        // Songs of a page keep the server's key names next to the client's own, and these are the
        // ones read here.
        QTest::newRow("found song") << "song" << QStringList{"id:s", "titulo:s", "artistas:a", "portada_url:s", "audio_url:s", "duracion:n"};
        QTest::newRow("history entry") << "history" << QStringList{"termino:s", "fecha:s"};
        QTest::newRow("popular searches") << "popular" << QStringList{"ranking:a", "trending_dia:a", "trending_semana:a"};
        QTest::newRow("explore highlights") << "highlights" << QStringList{"populares:a"};
    }
    void searchAnswersCarryTheKeysTheScreensRead() {
        QFETCH(QString, answer);
        QFETCH(QStringList, keys);
        Json map;
        if (answer == QLatin1String("page")) map = *await(api->buscarCancionesPagina(2, QStringLiteral("a")));
        if (answer == QLatin1String("song")) map = (*await(api->buscarCancionesPagina(2, QStringLiteral("a"))))["canciones"][0];
        if (answer == QLatin1String("history")) {
            // A new test starts without history, so one search is saved before the first entry is
            // read.
            QVERIFY(await(api->guardarBusqueda(QStringLiteral("1"), QStringLiteral("girasoles"))));
            map = await(api->getBusquedaHistorial(QStringLiteral("1")))[0];
        }
        if (answer == QLatin1String("popular")) {
            map = await(api->getBusquedasPopulares());
            // An empty list would satisfy the check of the kinds, so the content is checked
            // separately.
            QVERIFY(!map["ranking"].empty() && !map["trending_dia"].empty() && !map["trending_semana"].empty());
        }
        if (answer == QLatin1String("highlights")) {
            map = await(api->getExploreHighlights());
            QVERIFY(!map["populares"].empty());
        }
        const QString misfit = keyMisfit(map, keys);
        QVERIFY2(misfit.isEmpty(), qPrintable(misfit));
    }
};

// Nothing here shows a widget, so the tests run with the core application object alone and need no
// display.
QTEST_GUILESS_MAIN(TestVexaServiceSearch)
#include "tst_vexa_service_search.moc"
