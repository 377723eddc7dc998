#include "platform/clock.h"
#include "platform/preferences_store.h"
#include "services/network_health_service.h"
#include "services/offline_lyrics_service.h"
#include "services/window_layout_mode_controller.h"
#include "servicios/vexa_services.h"
#include "standin_artists.h"
#include "support/json_lists.h"
#include "support/signed_in.h"
#include "services/app_api_config.h"
#include "support/test_env.h"
#include "utils/app_directories.h"

namespace {
constexpr qint64 kStart = 1'700'000'000'000;
// The LL suffix makes the product 64 bits wide. One day is 86'400'000 ms, and the 30 days used
// below come to 2'592'000'000, more than a 32-bit int can hold.
constexpr qint64 kDayMs = 24LL * 3600 * 1000;

// Decoded in full so that accents and spaces can be written plainly in the expected text, as in
// "q=LUCÍA Berrocal".
QString queryOf(const StandinRequest& r) { return r.query.toString(QUrl::FullyDecoded); }

// The smallest song the tests use: an id, a title and an audio address derived from the id, so
// song(8) points to /media/canciones/8.mp3.
Json song(int id, const char* title = "T") {
    return Json{{"id", id}, {"titulo", title}, {"audio_url", "/media/canciones/" + std::to_string(id) + ".mp3"}};
}

// One page in the service's shape. has_more is what tells the client to ask for the next page.
QByteArray page(const Json& songs, bool hasMore) {
    return QByteArray::fromStdString(Json{{"success", true}, {"canciones", songs}, {"has_more", hasMore}}.dump());
}
}  // namespace

class TestVexaServiceArtists : public QObject {
    Q_OBJECT
    StandinServer& server() { return TestEnv::server(); }
    // Made anew by init() for every row. This member is the owner that matters in the test that
    // lets the instance expire, so no other copy may be kept there.
    VexaServicePtr api;

    // Gives one fixed answer for a path whatever the query says, so a paged call gets the same
    // page again and again. A second call for the same path takes the place of the first.
    void answer(const QString& path, const QByteArray& body, int status = 200) {
        StandinBehaviour b;
        b.status = status;
        b.body = body;
        server().setBehaviour(path, b);
    }
    // Pages of an artist served in order, one list per page number.
    void servePages(qint64 artistId, QList<QPair<Json, bool>> pages, int failingPage = 0) {
        server().on("GET", QStringLiteral("/api/v3/artistas/%1/canciones").arg(artistId),
                    [pages, failingPage](StandinRequest& r) {
                        // Page numbers start at 1. A missing or unreadable number gives 0, which
                        // equals the default failingPage, so such a request is answered with 500
                        // and does not pass unnoticed.
                        const int p = r.queryValue("pagina").toInt();
                        if (p == failingPage) return StandinReply::json(Json{{"error", "caído"}}, 500);
                        // Beyond the last page the answer is a success with an empty list and no
                        // has_more.
                        if (p < 1 || p > pages.size()) return StandinReply::json(Json{{"success", true}, {"canciones", Json::array()}});
                        StandinReply reply;
                        reply.body = page(pages[p - 1].first, pages[p - 1].second);
                        return reply;
                    });
    }

private Q_SLOTS:
    void initTestCase() { server(); }
    void init() {
        TestEnv::resetAll();
        NetworkHealthService::resetForTests();
        WindowLayoutModeController::resetForTests();
        Http::setTimeScaleForTests(1.0);
        // From here on time moves only when a test advances it, so an entry can be exactly at its
        // limit or one millisecond past it.
        Clock::setFixedForTests(kStart);
        AppDirectories::setMusicDirectory(TestEnv::dir());
        api = VexaService::create();
        signInAs(api, "1");
    }
    void cleanup() { server().restoreDefaultRoutes(); }

    void detailIsCachedByTrimmedLowerCaseName() {
        // The odd spacing and capitals are the point: the query is only trimmed, while the cache
        // key is lower-cased as well.
        const Result<Json> first = await(api->obtenerArtistaDetalle("  LUCÍA Berrocal "));
        QVERIFY(first.ok());
        QCOMPARE(queryOf(server().requestsTo("/api/v3/artistas/detalle").last()), QString("q=LUCÍA Berrocal"));
        QCOMPARE(jsonKeys(*first), (QStringList{"success", "id", "nombre", "cover", "coverUrl", "canciones", "albumes",
                                                "populares", "total_canciones", "total_reproducciones",
                                                "totalReproducciones"}));
        QCOMPARE((*first)["id"], Json(1));
        // Image addresses of the service come out absolute, as every other
        // media address (the stand-in, like the server, sends paths).
        const auto absolute = [](const char* path) { return Json(toStd(AppApiConfig::normalizeMediaUrl(path))); };
        // Checks the helper itself. If it returned paths unchanged, the comparisons below would
        // still agree with an answer that was never made absolute.
        QVERIFY(json::text(absolute("/media/covers/1.jpg")).startsWith(server().baseUrl()));
        QCOMPARE((*first)["cover"], absolute("/media/covers/artista_1.png"));
        QCOMPARE((*first)["coverUrl"], absolute("/media/covers/artista_1.png"));
        QCOMPARE((*first)["total_canciones"], Json(4));
        QCOMPARE((*first)["total_reproducciones"], Json(1520 + 870 + 2310 + 412));
        // Without this an empty list would skip the loop and its checks would pass unseen.
        QVERIFY(!(*first)["albumes"].empty());
        for (const Json& album : (*first)["albumes"]) {
            QCOMPARE(album["canciones"], Json::array());  // the album's songs are not kept
            QCOMPARE(album["nombre"], Json("Luz de Mediodía"));
            QCOMPARE(album["cover_url"], absolute("/media/covers/1.jpg"));
        }
        QCOMPARE(jsonIds((*first)["populares"]), (QStringList{"3", "1", "2", "4"}));
        auto& prefs = PreferencesStore::instance();
        // The same detail is saved under two keys, the lower-cased name and the artist's id as
        // text.
        QVERIFY(prefs.contains(VexaService::artistDetailCacheKey(QString("lucía berrocal"))));
        QVERIFY(prefs.contains(VexaService::artistDetailCacheKey("1")));

        // At exactly seven days the entry still counts as fresh, so the other spelling is served
        // from it and the count stays at 1. One millisecond more and the service is asked again.
        Clock::advanceForTests(7 * kDayMs);
        const Result<Json> again = await(api->obtenerArtistaDetalle("lucía berrocal"));
        QCOMPARE(*again, *first);
        QCOMPARE(server().countRequests("/api/v3/artistas/detalle"), 1);
        Clock::advanceForTests(1);
        await(api->obtenerArtistaDetalle("Lucía Berrocal"));
        QCOMPARE(server().countRequests("/api/v3/artistas/detalle"), 2);
    }

    void detailFailures() {
        QVERIFY(await(api->obtenerArtistaDetalle("Mateo Quiroga")).ok());
        // Well past the seven days, so the call does go to the service. Its 500 is then hidden by
        // the expired copy, which is better than no page at all.
        Clock::advanceForTests(30 * kDayMs);
        answer("/api/v3/artistas/detalle", R"({"error":"caído"})", 500);
        const Result<Json> old = await(api->obtenerArtistaDetalle("Mateo Quiroga"));
        QVERIFY(old.ok());
        QCOMPARE((*old)["nombre"], Json("Mateo Quiroga"));

        // A name never asked for before has no copy to fall back on, so here the error reaches the
        // caller.
        const Result<Json> none = await(api->obtenerArtistaDetalle("Nadie"));
        QCOMPARE(none.error(), QString("Error al obtener detalle del artista"));
        // The text "true" is not the boolean true. The answer counts as "not found" although it
        // contains an artist.
        answer("/api/v3/artistas/detalle", R"({"success":"true","artista":{"nombre":"X"}})");
        QCOMPARE(await(api->obtenerArtistaDetalle("Nadie")).error(), QString("Artista no encontrado"));
        answer("/api/v3/artistas/detalle", R"([1,2])");
        QVERIFY(!await(api->obtenerArtistaDetalle("Nadie")).ok());
    }

    void detailShapeFallbacks() {
        // The fallbacks at work: the id comes from the top level, the name from the trimmed
        // argument, and cover_url fills both cover keys. The play total 9 at the top level wins
        // over the 5 inside artista.
        answer("/api/v3/artistas/detalle", R"({"success":true,"id":77,"artista":{"cover_url":"/c.png",
            "totalReproducciones":5},"albumes":[{"titulo":"Uno","portada_url":"/u.jpg","canciones":[1]},7],
            "totalReproducciones":9})");
        const Json d = *await(api->obtenerArtistaDetalle(" Sin Nombre "));
        QCOMPARE(d["id"], Json(77));
        QCOMPARE(d["nombre"], Json("Sin Nombre"));
        QCOMPARE(d["cover"], Json("/c.png"));
        QCOMPARE(d["coverUrl"], Json("/c.png"));
        // The album entry 7 is no object and is dropped. The other keeps its own keys in order,
        // has its songs emptied, and gains nombre from titulo and cover_url from portada_url at
        // the end.
        QCOMPARE(d["albumes"].dump(),
                 std::string(R"([{"titulo":"Uno","portada_url":"/u.jpg","canciones":[],"nombre":"Uno","cover_url":"/u.jpg"}])"));
        QCOMPARE(d["total_canciones"], Json(0));
        QCOMPARE(d["total_reproducciones"], Json(9));
        QCOMPARE(d["totalReproducciones"], Json(9));
    }

    void mostPlayedOfArtistSkipsUnreadableCounts() {
        // Expected order is 3, 1, 4: 50.5 plays, then 5, then the song without a count, which is
        // kept and goes last. Song 2 is dropped because "muchas" is not a number.
        answer("/api/v3/artistas/detalle", R"({"success":true,"artista":{"id":3},"populares":[
            {"id":1,"audio_url":"/1.mp3","playCount":5},{"id":2,"audio_url":"/2.mp3","playCount":"muchas"},
            {"id":3,"audio_url":"/3.mp3","total_reproducciones":50.5},{"id":4,"audio_url":"/4.mp3"}]})");
        QCOMPARE(jsonIds(await(api->masreproducidasartista("Tres"))), (QStringList{"3", "1", "4"}));
        // A different name is used so that no saved detail can answer. The failure then becomes an
        // empty list, since this call has no error to return.
        answer("/api/v3/artistas/detalle", "{}", 500);
        QCOMPARE(await(api->masreproducidasartista("Otro")), Json::array());
    }

    void songPageCachedPerPageAndLimit() {
        // The arguments are artist, limit and page in that order, as the query on the line after
        // next shows.
        const Json first = await(api->obtenerCancionesArtistaPaginadas(1, 2, 1));
        QCOMPARE(jsonIds(first), (QStringList{"1", "2"}));
        QCOMPARE(queryOf(server().requestsTo("/api/v3/artistas/1/canciones").last()), QString("pagina=1&limite=2&userId=1"));
        // A filter of spaces does not narrow the page: the second two songs come back as they
        // would without one.
        QCOMPARE(jsonIds(await(api->obtenerCancionesArtistaPaginadas(1, 2, 2, "  "))), (QStringList{"3", "4"}));
        // The limit for song pages is 600 s, and an entry exactly that old is still used, so the
        // count stays at the two requests already made.
        Clock::advanceForTests(600'000);
        QCOMPARE(await(api->obtenerCancionesArtistaPaginadas(1, 2, 1)), first);
        QCOMPARE(server().countRequests("/api/v3/artistas/1/canciones"), 2);
        // Page, limit and filter are all part of the key, the filter being empty here. A change to
        // this format leaves previously saved pages unfound.
        QVERIFY(PreferencesStore::instance().contains("cache_artist_songs_v7_global_finalizar_1_1_p1_l2_"));
        Clock::advanceForTests(1);
        answer("/api/v3/artistas/1/canciones", "{}", 500);
        QCOMPARE(await(api->obtenerCancionesArtistaPaginadas(1, 2, 1)), first);  // stale entry
        // The limit of 3 has no entry of its own, and the saved page for limit 2 is not used in
        // its place. Both failed calls did reach the service, which brings the count from 2 to 4.
        QCOMPARE(await(api->obtenerCancionesArtistaPaginadas(1, 3, 1)), Json::array());
        QCOMPARE(server().countRequests("/api/v3/artistas/1/canciones"), 4);
        // A filter is trimmed for the query and lower-cased for the key.
        server().clearBehaviours();
        QCOMPARE(jsonIds(await(api->obtenerCancionesArtistaPaginadas(1, 10, 1, " Girasoles "))), QStringList{"1"});
        QCOMPARE(queryOf(server().requestsTo("/api/v3/artistas/1/canciones").last()),
                 QString("pagina=1&limite=10&userId=1&q=Girasoles"));
        QVERIFY(PreferencesStore::instance().contains("cache_artist_songs_v7_global_finalizar_1_1_p1_l10_girasoles"));
    }

    void combinedSearchUsesTheCachedPage() {
        // A callable member that must already be set by create(); calling it empty would throw.
        QVERIFY(api->artistSongsFirstPage);
        const Json a = await(api->artistSongsFirstPage(2, 3));
        const Json b = await(api->artistSongsFirstPage(2, 3));
        QCOMPARE(jsonIds(a), (QStringList{"5", "6", "7"}));
        QCOMPARE(a, b);
        // Two calls and one request: the hook goes through the same cache as the paged call.
        QCOMPARE(server().countRequests("/api/v3/artistas/2/canciones"), 1);
        // The hook does not keep its instance alive.
        std::weak_ptr<VexaService> weak = api;
        // The hook is copied out because the instance is about to go. If it held a strong
        // reference, the weak pointer would not expire.
        auto hook = api->artistSongsFirstPage;
        api.reset();
        QVERIFY(weak.expired());
        // With its instance gone the hook answers an empty list, even though this very page was
        // saved a moment ago.
        QCOMPARE(await(hook(2, 3)), Json::array());
    }

    void allSongsStopsAfterFiftyPages() {
        // Every page claims that more follow, so only the client's own cap ends the loop. At 1000
        // songs a page, 50 pages allow for 50'000 songs. The one song repeated on each page ends
        // up as a single entry.
        answer("/api/v3/artistas/7/canciones", page(Json::array({song(1)}), true));
        const Json all = await(api->obtenerTodasCancionesArtista(7));
        QCOMPARE(server().countRequests("/api/v3/artistas/7/canciones"), 50);
        QCOMPARE(jsonIds(all), QStringList{"1"});
        const auto requests = server().requestsTo("/api/v3/artistas/7/canciones");
        QCOMPARE(queryOf(requests.first()), QString("pagina=1&limite=1000&userId=1"));
        QCOMPARE(queryOf(requests.last()), QString("pagina=50&limite=1000&userId=1"));
    }

    void allSongsStopsAtAnEmptyPage() {
        // An empty page ends the loop although has_more is true; trusting the flag alone would
        // cost 50 requests.
        answer("/api/v3/artistas/7/canciones", page(Json::array(), true));
        QCOMPARE(await(api->obtenerTodasCancionesArtista(7)), Json::array());
        QCOMPARE(server().countRequests("/api/v3/artistas/7/canciones"), 1);
    }

    void allSongsOneEntryPerId() {
        // The same id with another title, served on the second page, to show which of the two
        // survives.
        Json again = song(7, "segunda");
        servePages(5, {{Json::array({song(7, "primera"), song(8), Json{{"titulo", "sin id"}, {"audio_url", "/x.mp3"}}}), true},
                       {Json::array({song(9), again}), false}});
        const Json all = await(api->obtenerTodasCancionesArtista(5));
        // A repeated id keeps its first place in the list but takes the later content, so 7 stays
        // in front with the title "segunda". The song without an id is left out.
        QCOMPARE(jsonIds(all), (QStringList{"7", "8", "9"}));
        QCOMPARE(all[0]["title"], Json("segunda"));
        QCOMPARE(server().countRequests("/api/v3/artistas/5/canciones"), 2);
        // Saved and fresh for 600 s.
        Clock::advanceForTests(600'000);
        QCOMPARE(await(api->obtenerTodasCancionesArtista(5)), all);
        QCOMPARE(server().countRequests("/api/v3/artistas/5/canciones"), 2);
    }

    void allSongsFailureKeepsWhatArrived() {
        // Page 3 fails after two good pages. The songs that arrived are returned, since part of a
        // long list is of more use than none.
        servePages(5, {{Json::array({song(1), song(2)}), true}, {Json::array({song(2)}), true}, {Json::array(), false}}, 3);
        const Json got = await(api->obtenerTodasCancionesArtista(5));
        QCOMPARE(jsonIds(got), (QStringList{"1", "2", "2"}));  // as they came, not made unique
        // A partial list must not be saved, or it would pass for the complete one until its time
        // ran out.
        QVERIFY(!PreferencesStore::instance().contains(VexaService::artistAllSongsCacheKey(5, "1", QString())));
        // An answer without success counts as a failed page too.
        server().restoreDefaultRoutes();
        // The number 1 is not the boolean true, so this first page counts as failed and nothing
        // has arrived to return.
        answer("/api/v3/artistas/5/canciones", R"({"success":1,"canciones":[]})");
        QCOMPARE(await(api->obtenerTodasCancionesArtista(5)), Json::array());
    }

    void allSongsOfAGeneratedArtist() {
        setStandinGeneratedArtist(server(), 900, "Masivo", 2500);
        const Json all = await(api->obtenerTodasCancionesArtista(900));
        QCOMPARE(all.size(), size_t(2500));
        // 2500 songs at 1000 a page make three requests, of 1000, 1000 and 500. The first and last
        // ids then show that order and ends survived the joining, as 1000000 + 2499 is 1002499.
        QCOMPARE(server().countRequests("/api/v3/artistas/900/canciones"), 3);
        QCOMPARE(json::text(all[0]["id"]), QString("1000000"));
        QCOMPARE(json::text(all[2499]["id"]), QString("1002499"));
    }

    void topTenCached() {
        const Json top = await(api->obtenerTop10Artista(4));
        QCOMPARE(jsonIds(top), (QStringList{"3", "13", "15", "14", "16"}));
        QCOMPARE(queryOf(server().requestsTo("/api/v3/artistas/4/top10").last()), QString("userId=1"));
        // One millisecond past the 600 s limit, so the service is asked, fails, and the saved list
        // is returned. Artist 5 below has no saved list and gets an empty one.
        Clock::advanceForTests(600'001);
        answer("/api/v3/artistas/4/top10", "oops", 503);
        QCOMPARE(await(api->obtenerTop10Artista(4)), top);
        answer("/api/v3/artistas/5/top10", "oops", 503);
        QCOMPARE(await(api->obtenerTop10Artista(5)), Json::array());
    }

    void bestArtistsFromTheCatalogue() {
        const Json best = await(api->getMejoresArtistas());
        QCOMPARE(best.size(), size_t(6));
        QCOMPARE(jsonKeys(best[0]),
                 (QStringList{"id", "nombre", "cover_url", "totalReproducciones", "total_reproducciones", "canciones"}));
        QCOMPARE(best[0]["nombre"], Json("Dúo Marejada"));  // 5149 plays, one of them shared with Lucía Berrocal
        // The id is text in this list, while the artist detail gives it as a number.
        QCOMPARE(best[0]["id"], Json("4"));
        QCOMPARE(best[0]["totalReproducciones"], Json(5149));
        for (const Json& a : best) {
            const QString cover = json::text(a["cover_url"]);
            QVERIFY2(cover.isEmpty() || cover.startsWith(QLatin1String("http")), qPrintable(cover));
        }
        QCOMPARE(queryOf(server().requestsTo("/api/v3/artistas/mas-escuchados").last()), QString("limite=15&pagina=1"));
        // The plain artist list is only a second source, and it is not asked when the ranking
        // already has plays.
        QCOMPARE(server().countRequests("/api/v3/artistas"), 0);
        QCOMPARE(await(api->getMejoresArtistas()), best);
        QCOMPARE(server().countRequests("/api/v3/artistas/mas-escuchados"), 1);
        // This list stays fresh for a day, much longer than the song pages.
        Clock::advanceForTests(kDayMs + 1);
        await(api->getMejoresArtistas());
        QCOMPARE(server().countRequests("/api/v3/artistas/mas-escuchados"), 2);
    }

    // The ranking is used if any of its artists has plays, otherwise the plain list if that has
    // some. When neither has, the ranking is kept unless it is empty. Only a list with plays is
    // saved, so an answer without them is not held on to for a day.
    void bestArtistsPlaysRule_data() {
        QTest::addColumn<QByteArray>("primary");
        QTest::addColumn<QByteArray>("secondary");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("saved");
        // Only "Cero" is usable here: the unknown-artist name is matched regardless of case and
        // surrounding spaces, and an entry without a name is dropped.
        const QByteArray noPlays = R"({"artistas":[{"nombre":"Cero","reproducciones":0},{"nombre":" DESCONOCIDO "},{"id":4}]})";
        // Other key names are read too, and the text "12" counts as plays. "Otra" has none but
        // stays, because one artist with plays is enough for the whole list.
        const QByteArray plays = R"({"artists":[{"name":"Con","plays":"12"},{"nombre":"Otra"}]})";
        QTest::newRow("secondary has plays") << noPlays << plays << QStringList{"Con", "Otra"} << true;
        QTest::newRow("neither has plays") << noPlays << QByteArray(R"({"data":[{"nombre":"Sec"}]})") << QStringList{"Cero"}
                                           << false;
        QTest::newRow("empty primary") << QByteArray("{}") << QByteArray(R"([{"nombre":"Lista"}])") << QStringList{"Lista"}
                                       << false;
        QTest::newRow("primary has plays") << QByteArray(R"({"artistas":[{"nombre":"P","totalReproducciones":3}]})")
                                           << plays << QStringList{"P"} << true;
    }
    void bestArtistsPlaysRule() {
        QFETCH(QByteArray, primary);
        QFETCH(QByteArray, secondary);
        QFETCH(QStringList, names);
        QFETCH(bool, saved);
        answer("/api/v3/artistas/mas-escuchados", primary);
        answer("/api/v3/artistas", secondary);
        QStringList got;
        for (const Json& a : await(api->getMejoresArtistas())) got << json::text(a["nombre"]);
        QCOMPARE(got, names);
        QCOMPARE(PreferencesStore::instance().contains(VexaService::kTopArtistsCacheKey), saved);
    }

    void bestArtistsConnectionFailureEndsTheCall() {
        StandinBehaviour reset;
        reset.resetConnection = true;
        server().setBehaviour("/api/v3/artistas/mas-escuchados", reset);
        QCOMPARE(await(api->getMejoresArtistas()), Json::array());
        // A dropped connection ends the call at once, unlike an empty ranking, which leads on to
        // the plain list.
        QCOMPARE(server().countRequests("/api/v3/artistas"), 0);
    }

    void alternatives() {
        // The stand-in's versions of a song: itself, a live take, a remaster.
        const SongList alts = await(api->getSongAlternatives("5"));
        QCOMPARE(alts.size(), 3);
        QCOMPARE(alts[0]->id, QString("5"));
        QCOMPARE(alts[1]->id, QString("5051"));
        QCOMPARE(queryOf(server().requestsTo("/api/v3/canciones/5/alternativas").last()), QString("limite=40"));
        // The 3 is not an object and the second title is a number, so only the first item can be
        // read.
        answer("/api/v3/canciones/5/alternativas", R"({"success":true,"alternativas":[{"id":"9","titulo":"Sí"},3,
            {"id":"10","titulo":12}]})");
        const SongList some = await(api->getSongAlternatives("5"));
        QCOMPARE(some.size(), 1);  // the badly typed item alone is left out
        QCOMPARE(some[0]->title, QString("Sí"));
        // An object where the list should be gives no versions and no error.
        answer("/api/v3/canciones/5/alternativas", R"({"success":true,"alternativas":{}})");
        QVERIFY(await(api->getSongAlternatives("5")).isEmpty());
    }

    void idsTravelAsOneSegment() {
        await(api->getSongAlternatives("a/b?c"));
        // The raw path shows what was sent: the slash and the question mark are encoded, so an id
        // cannot add a path step or start a query.
        QCOMPARE(server().requests().last().rawPath, QByteArray("/api/v3/canciones/a%2Fb%3Fc/alternativas"));
        await(api->getLyrics("x y#1"));
        QCOMPARE(server().requests().last().rawPath, QByteArray("/api/v3/canciones/x%20y%231/letra"));
        // A dot segment would be read as a path step whatever its encoding: nothing is asked.
        const int before = server().requests().size();
        QVERIFY(!await(api->getLyrics("..")));
        QVERIFY(await(api->getSongAlternatives(".")).isEmpty());
        // Compares the total of all requests, so a call to any other path would be noticed too.
        QCOMPARE(server().requests().size(), before);
    }

    void lyricsAndTheOfflineCopy() {
        // Differs from the service in sincronizada, which lets the next check tell the two sources
        // apart.
        const Json saved = {{"letra", "guardada"}, {"sincronizada", false}};
        QVERIFY(OfflineLyricsService().save("2", saved));
        const auto online = await(api->getLyrics("2"));
        QVERIFY(online);
        QCOMPARE((*online)["sincronizada"], Json(true));  // the server's answer wins
        answer("/api/v3/canciones/2/letra", R"({"success":false})", 404);
        QCOMPARE((*await(api->getLyrics("2")))["letra"], Json("guardada"));
        QVERIFY(!await(api->getLyrics("99")));  // unknown to the stand-in, nothing offline
        // An empty object is a valid answer and wins over the offline copy. The array further down
        // is not, and falls back to it.
        answer("/api/v3/canciones/2/letra", "{}");
        QCOMPARE(*await(api->getLyrics("2")), Json::object());
        answer("/api/v3/canciones/2/letra", "[1]");
        QCOMPARE((*await(api->getLyrics("2")))["letra"], Json("guardada"));
        // A null is taken as the service saying there are no lyrics, so nothing is returned even
        // though an offline copy exists.
        answer("/api/v3/canciones/2/letra", "null");
        QVERIFY(!await(api->getLyrics("2")));
    }

    void offlineOnlyAsksNothing() {
        QVERIFY(NetworkHealthService::instance().setManualOfflineOnly(true));
        QVERIFY(OfflineLyricsService().save("2", Json{{"letra", "guardada"}}));
        // Cleared after the switch to offline, so the count below covers only the two calls made
        // in that mode.
        server().clearRequests();
        QVERIFY(await(api->getSongAlternatives("5")).isEmpty());
        QCOMPARE((*await(api->getLyrics("2")))["letra"], Json("guardada"));
        QCOMPARE(server().countRequests("/api/v3/canciones/*"), 0);
    }
    // The stand-in's artist answers, read with the client's own calls, carry
    // the keys the artist page, the explore page and the other-versions
    // sheet read, each of the kind they read it as (see firstMisfitKey).
    void artistAnswersCarryTheKeysTheScreensRead_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("keys");
        // Shared by the three rows whose answers are songs, which must all have the same shape for
        // the screens.
        const QStringList song{"id:s", "title:s", "artist:s", "artist_es:a", "album:s", "duration:n", "thumb:s", "mediaKey:s", "playCount:n"};
        QTest::newRow("detail") << "detail"
                                << QStringList{"id:n", "nombre:s", "cover:s", "coverUrl:s", "albumes:a", "populares:a",
                                               "total_canciones:n", "total_reproducciones:n", "totalReproducciones:n"};
        QTest::newRow("detail album") << "album" << QStringList{"nombre:s", "cover_url:s", "canciones:a"};
        QTest::newRow("popular song") << "popular" << song;
        QTest::newRow("song page") << "page" << song;
        QTest::newRow("top ten") << "top" << song;
        QTest::newRow("top artist") << "top artist"
                                    << QStringList{"id:s", "nombre:s", "cover_url:s", "totalReproducciones:n", "total_reproducciones:n", "canciones:n"};
        QTest::newRow("other version") << "version" << QStringList{"id:s", "title:s", "artist:s", "album:s", "year:n", "duration:n", "thumb:s", "mediaKey:s"};
    }
    void artistAnswersCarryTheKeysTheScreensRead() {
        QFETCH(QString, answer);
        QFETCH(QStringList, keys);
        // An empty answer or one that is no list gives null in place of a read past the end, and
        // the key check then reports it.
        const auto first = [](const Json& list) { return list.is_array() && !list.empty() ? list[0] : Json(); };
        const QString name = QStringLiteral("Lucía Berrocal");
        Json map;
        if (answer == QLatin1String("detail")) map = *await(api->obtenerArtistaDetalle(name));
        if (answer == QLatin1String("album")) map = first((*await(api->obtenerArtistaDetalle(name)))["albumes"]);
        if (answer == QLatin1String("popular")) map = first((*await(api->obtenerArtistaDetalle(name)))["populares"]);
        if (answer == QLatin1String("page")) map = first(await(api->obtenerCancionesArtistaPaginadas(1, 20)));
        if (answer == QLatin1String("top")) map = first(await(api->obtenerTop10Artista(1)));
        if (answer == QLatin1String("top artist")) map = first(await(api->getMejoresArtistas()));
        if (answer == QLatin1String("version")) {
            const SongList versions = await(api->getSongAlternatives(QStringLiteral("1")));
            QCOMPARE(versions.size(), 3);
            // This call returns song objects, so one is turned back into a map first. The entry at
            // 1 is used because the one at 0 is the song itself, not another version.
            map = versions[1]->toJson();
        }
        const QString misfit = keyMisfit(map, keys);
        QVERIFY2(misfit.isEmpty(), qPrintable(misfit));
    }
};

// Runs on a QCoreApplication, since the network and the timers need an event loop but nothing is
// drawn.
QTEST_GUILESS_MAIN(TestVexaServiceArtists)
#include "tst_vexa_service_artists.moc"
