#include "platform/clock.h"
#include "servicios/music_taste_profile.h"
#include "servicios/vexa_services.h"
#include "support/json_lists.h"
#include "support/signed_in.h"
#include "support/test_env.h"

namespace {
// The LL suffix keeps the arithmetic in 64 bits: 40 days is 3,456,000,000 ms, more than a 32-bit
// int can hold.
constexpr qint64 kDayMs = 24LL * 3600 * 1000;
// Consecutive ids starting at from: range(1, 10) gives 1 to 10, and a count of zero or less gives
// an empty list.
QList<qint64> range(int from, int count) {
    QList<qint64> out;
    for (int i = 0; i < count; ++i) out << from + i;
    return out;
}
}  // namespace

class TestVexaServiceTaste : public QObject {
    Q_OBJECT
    StandinServer& server() { return TestEnv::server(); }
    // Replaced before every test and data row, so a session or in-memory state held by one
    // instance does not reach the next.
    VexaServicePtr api;
    // Also the prefix of the catalogue and favourite routes, which the tests build by appending to
    // it.
    const QString profilePath = "/api/v3/usuario/preferencias-musicales";

private Q_SLOTS:
    void initTestCase() { server(); }
    // Qt Test runs this before each test function and again before each data row. The reset comes
    // before the service is created and signed in, so the new session is not wiped by it.
    void init() {
        TestEnv::resetAll();
        // Undoes the shortened time-outs of saveFailures, which would otherwise carry over into
        // later tests.
        Http::setTimeScaleForTests(1.0);
        api = VexaService::create();
        signInAs(api, "1");
    }
    // Qt Test calls this even when a check has failed and returned early, so a replaced route
    // cannot leak into the next row.
    void cleanup() { server().restoreDefaultRoutes(); }

    // Each row gives raw JSON and the ids that must survive parsing. In the first row 3, "4" and "
    // 8 " are kept, the last after trimming, while "x", null and both reals are dropped; 5.0 goes
    // too, although its value is whole. A value that is not a list gives an empty list instead of
    // an error, so "1,2" is not split.
    void integerLists_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QList<qint64>>("artists");
        QTest::addColumn<QList<qint64>>("genres");
        QTest::newRow("mixed items") << R"({"artistasIds":[3,"4","x",null,5.0,7.5," 8 "],"generosIds":[]})"
                                     << QList<qint64>{3, 4, 8} << QList<qint64>{};
        QTest::newRow("english keys") << R"({"artistIds":[1],"genreIds":["2"]})" << QList<qint64>{1}
                                      << QList<qint64>{2};
        QTest::newRow("spanish key wins") << R"({"artistasIds":[9],"artistIds":[1]})" << QList<qint64>{9}
                                          << QList<qint64>{};
        QTest::newRow("not a list") << R"({"artistasIds":"1,2","generosIds":{"a":1}})" << QList<qint64>{}
                                    << QList<qint64>{};
    }
    void integerLists() {
        QFETCH(QString, json);
        QFETCH(QList<qint64>, artists);
        QFETCH(QList<qint64>, genres);
        const auto p = MusicTasteProfile::fromJson(Json::parse(json.toStdString()));
        QCOMPARE(p.artistIds, artists);
        QCOMPARE(p.genreIds, genres);
    }

    // Pins how strictly each field is read. Completeness needs a JSON true, so the text "true"
    // does not count. Visibility accepts a boolean or the text "TRUE" but not the number 1. A
    // colour may be an integer, numeric text or a real, which is truncated: 12.9 becomes 12.
    void profileFields_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<qint64>("color");  // -1: none
        QTest::addColumn<bool>("visible");
        QTest::newRow("text true is not complete") << R"({"perfilCompleto":"true"})" << false << -1LL << false;
        QTest::newRow("english flag") << R"({"profileComplete":true})" << true << -1LL << false;
        QTest::newRow("int colour") << R"({"pesos":{"uiColor":255}})" << false << 255LL << false;
        QTest::newRow("text colour") << R"({"weights":{"ui_color":"12"}})" << false << 12LL << false;
        QTest::newRow("real colour") << R"({"pesos":{"uiColor":12.9}})" << false << 12LL << false;
        QTest::newRow("word colour") << R"({"pesos":{"uiColor":"blue"}})" << false << -1LL << false;
        QTest::newRow("TRUE text") << R"({"pesos":{"remoteReceiverEnabled":"TRUE"}})" << false << -1LL << true;
        QTest::newRow("number visibility") << R"({"pesos":{"mostrarDispositivo":1}})" << false << -1LL << false;
        QTest::newRow("bool visibility") << R"({"pesos":{"mostrarDispositivo":true}})" << false << -1LL << true;
    }
    void profileFields() {
        QFETCH(QString, json);
        QFETCH(bool, complete);
        QFETCH(qint64, color);
        QFETCH(bool, visible);
        const auto p = MusicTasteProfile::fromJson(Json::parse(json.toStdString()));
        QCOMPARE(p.profileComplete, complete);
        // The colour is optional; -1 stands for an absent one here, so no row may use -1 as a real
        // colour.
        QCOMPARE(p.preferredColorValue().value_or(-1), color);
        QCOMPARE(p.receiverVisible(), visible);
    }

    // Save on the service, read back with and without the catalogue.
    void saveAndRead() {
        // The colour is above the signed 32-bit maximum of 2147483647, so this value fails the
        // test if any step on the way narrows it to int.
        const Json weights = {{"uiColor", 4282339765LL}, {"remoteReceiverEnabled", true}};
        const auto saved = await(api->saveMusicTasteProfile(range(1, 10), range(1, 10), "1", weights));
        QVERIFY2(saved.ok(), qPrintable(saved.error()));
        QVERIFY(saved->profileComplete);
        QCOMPARE(saved->preferredColorValue().value_or(0), 4282339765LL);
        // Compared byte for byte, so the order of the keys and the lack of spaces matter as well
        // as the values. It has to run before the next read, because last() would then return that
        // request.
        QCOMPARE(server().requestsTo(profilePath).last().body,
                 QByteArray(R"({"userId":"1","artistasIds":[1,2,3,4,5,6,7,8,9,10],"generosIds":[1,2,3,4,5,6,7,8,9,10],)"
                            R"("pesos":{"uiColor":4282339765,"remoteReceiverEnabled":true}})"));
        // The save itself must have filled the cache, since no read has happened yet.
        QVERIFY(api->getCachedMusicTasteProfile("1"));
        const auto bare = await(api->getMusicTasteProfile("1", false));
        QVERIFY(bare.ok() && bare->availableArtists.empty());
        const auto req = server().requestsTo(profilePath).last();
        // With the catalogue off, neither a mode nor a limit is sent.
        QCOMPARE(req.query.toString(), QString("userId=1&includeCatalog=0"));
        QCOMPARE(req.header("Content-Type"), QByteArray("application/json"));  // asked for on this read too
        const auto full = await(api->getMusicTasteProfile("1", true, QString("ranked"), 40));
        QVERIFY(full.ok() && !full->availableArtists.empty() && !full->availableGenres.empty());
        QCOMPARE(server().requestsTo(profilePath).last().query.toString(),
                 QString("userId=1&includeCatalog=1&catalogMode=ranked&catalogLimit=40"));
    }

    // A failed read falls back to a stored profile whatever its age, whereas the quick cached read
    // applies an age limit. The same 40-day-old entry therefore serves the first and is refused by
    // the second.
    void failedReadUsesAnyOldProfile() {
        Clock::setFixedForTests(1'700'000'000'000);
        // Seeds the cache directly under the service's own key, stamped with the fixed time, so
        // the age is exactly what the clock is advanced by.
        api->_saveCache(VexaService::tasteProfileCacheKey("1"), Json::parse(R"({"artistasIds":[5],"perfilCompleto":true})"));
        Clock::advanceForTests(40 * kDayMs);
        StandinBehaviour b;
        b.status = 503;
        server().setBehaviour(profilePath, b);
        const auto r = await(api->getMusicTasteProfile("1", false));
        QVERIFY(r.ok());
        QCOMPARE(r->artistIds, QList<qint64>{5});
        QVERIFY(!api->getCachedMusicTasteProfile("1"));  // too old for the quick read
        // User "2" has nothing stored, so there is no fallback and the error surfaces with the
        // HTTP status in brackets.
        const auto none = await(api->getMusicTasteProfile("2", false));
        QVERIFY(!none.ok());
        QCOMPARE(none.error(), QString("No se pudo cargar preferencias musicales (503)"));
    }

    // An entry exactly 30 days old is still served; at 31 days it is not. A user id made only of
    // spaces yields no profile.
    void cachedProfileAge() {
        Clock::setFixedForTests(1'700'000'000'000);
        api->_saveCache(VexaService::tasteProfileCacheKey("1"), Json::parse(R"({"genreIds":[1]})"));
        Clock::advanceForTests(30 * kDayMs);
        QVERIFY(api->getCachedMusicTasteProfile("1"));
        Clock::advanceForTests(kDayMs);
        QVERIFY(!api->getCachedMusicTasteProfile("1"));
        QVERIFY(!api->getCachedMusicTasteProfile("   "));
    }

    // A server-supplied error text wins; JSON without one gives the general message, and a body
    // that is not JSON gets its own. The time-out row depends on its 400 ms delay, not on its
    // status or body.
    void saveFailures_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<QString>("error");
        QTest::newRow("time-out") << 0 << QByteArray() << 400 << "Timeout al guardar tu perfil musical";
        QTest::newRow("400 with error") << 400 << QByteArray(R"({"error":"Elige diez artistas"})") << 0
                                        << "Elige diez artistas";
        QTest::newRow("500 without error") << 500 << QByteArray(R"({"success":false})") << 0
                                           << "No se pudo guardar tu perfil musical";
        QTest::newRow("not JSON") << 502 << QByteArray("<html>") << 0
                                  << "El servidor no entregó una respuesta válida al guardar tu perfil";
    }
    void saveFailures() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, delayMs);
        QFETCH(QString, error);
        StandinBehaviour b;
        b.status = status;
        b.body = body;
        b.delayMs = delayMs;
        // Limited to POST, so only the save is affected and reads of the same path keep their
        // usual answer.
        server().setBehaviour(profilePath, b, "POST");
        // The 400 ms delay then outlasts the scaled limit, while rows with no delay have 100 ms to
        // answer.
        Http::setTimeScaleForTests(0.004);  // 25 s become 100 ms
        const auto r = await(api->saveMusicTasteProfile({1}, {2}, "1", Json::object()));
        QVERIFY(!r.ok());
        QCOMPARE(r.error(), error);
        // A save that failed must leave no profile in the cache, or the client would show choices
        // the server never accepted.
        QVERIFY(!api->getCachedMusicTasteProfile("1"));
    }

    void catalogueSearch() {
        // Trimmed, the text is a single character: the search succeeds with an empty list and, as
        // the next check shows, sends no request.
        QVERIFY(await(api->searchMusicTasteCatalog(" a ", "artistas"))->empty());
        QCOMPARE(server().countRequests(profilePath + "/catalogo"), 0);
        // The outer spaces are removed before sending, and plain "lucia" still finds the accented
        // name.
        const auto found = await(api->searchMusicTasteCatalog("  lucia ", "artistas"));
        QVERIFY(found.ok());
        QCOMPARE(found->size(), size_t(1));
        QCOMPARE((*found)[0]["nombre"], Json("Lucía Berrocal"));
        const auto req = server().requestsTo(profilePath + "/catalogo").last();
        QCOMPARE(req.query.toString(QUrl::FullyDecoded), QString("tipo=artistas&q=lucia&limite=40"));
        QCOMPARE(req.header("Content-Type"), QByteArray("application/json"));
        StandinBehaviour b;
        b.status = 500;
        server().setBehaviour(profilePath + "/catalogo", b);
        QCOMPARE(await(api->searchMusicTasteCatalog("rock", "generos")).error(),
                 QString("No se pudo buscar en el catálogo musical"));
    }

    // Success is assumed when the key is missing, but an explicit false fails even with status
    // 200. The last row asks for true and gets false, which shows that the result comes from the
    // answer, not from the requested value; an answer that is not a map counts as false.
    void favouriteArtist_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("favourite");
        QTest::addColumn<QString>("error");
        QTest::newRow("no success key") << 200 << QByteArray(R"({"favorito":true})") << true << true << "";
        QTest::newRow("success false") << 200 << QByteArray(R"({"success":false})") << false << false
                                       << "No se pudo actualizar el artista favorito";
        QTest::newRow("server error text") << 404 << QByteArray(R"({"error":"Artista desconocido"})") << false
                                           << false << "Artista desconocido";
        QTest::newRow("not a map") << 200 << QByteArray("[true]") << true << false << "";
    }
    void favouriteArtist() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, ok);
        QFETCH(bool, favourite);
        QFETCH(QString, error);
        StandinBehaviour b;
        b.status = status;
        b.body = body;
        server().setBehaviour(profilePath + "/artistas/3/favorito", b);
        const auto r = await(api->setArtistPreferenceFavorite(3, true, "1"));
        QCOMPARE(r.ok(), ok);
        // Value and error exclude each other, so only the one that exists is read.
        if (ok) QCOMPARE(*r, favourite);
        else QCOMPARE(r.error(), error);
    }

    void favouriteArtistOnTheService() {
        QCOMPARE(*await(api->setArtistPreferenceFavorite(3, true, "1")), true);
        QCOMPARE(await(api->getMusicTasteProfile("1"))->artistIds, QList<qint64>{3});
        QCOMPARE(*await(api->setArtistPreferenceFavorite(3, false, "1")), false);
        QVERIFY(await(api->getMusicTasteProfile("1"))->artistIds.isEmpty());
        QCOMPARE(server().requestsTo(profilePath + "/artistas/3/favorito").last().body,
                 QByteArray(R"({"userId":"1","favorito":false})"));
    }

    void blockedSongs() {
        // A second service with its own session, leaving the shared one signed in as user "1".
        auto carlos = VexaService::create();
        signInAs(carlos, "2");
        Clock::setFixedForTests(1'700'000'000'000);
        QCOMPARE(await(carlos->getBlockedSongIds("2")), (QSet<QString>{"1", "2"}));
        // Exactly ten minutes later the entry still counts as fresh; the request count of 1 proves
        // the second answer came from the cache. One more millisecond expires it.
        Clock::advanceForTests(600'000);
        QCOMPARE(await(carlos->getBlockedSongIds("2")), (QSet<QString>{"1", "2"}));
        QCOMPARE(server().countRequests("/api/v3/usuario/canciones-bloqueadas"), 1);
        // expired entry and a failed request: no stale fallback
        Clock::advanceForTests(1);
        StandinBehaviour b;
        b.status = 500;
        server().setBehaviour("/api/v3/usuario/canciones-bloqueadas", b);
        // An empty set, not an error, unlike the taste profile, which would return its old copy
        // here.
        QVERIFY(await(carlos->getBlockedSongIds("2")).isEmpty());
        // without the session the service refuses: nothing to filter
        QVERIFY(await(api->getBlockedSongIds("2")).isEmpty());
    }

    // Numeric and text ids both end up as text, so 12 and "13" give "12" and "13". Success must be
    // a JSON true; the text "true" discards the whole list.
    void blockedSongAnswers_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("mixed ids") << QByteArray(R"({"success":true,"blocked_song_ids":[12,"13"]})")
                                   << QStringList{"12", "13"};
        QTest::newRow("spanish key") << QByteArray(R"({"success":true,"canciones_bloqueadas":["7"]})")
                                     << QStringList{"7"};
        QTest::newRow("success not true") << QByteArray(R"({"success":"true","blocked_song_ids":[1]})")
                                          << QStringList{};
        QTest::newRow("not a list") << QByteArray(R"({"success":true,"blocked_song_ids":"1"})") << QStringList{};
    }
    void blockedSongAnswers() {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, ids);
        StandinBehaviour b;
        b.status = 200;
        b.body = body;
        server().setBehaviour("/api/v3/usuario/canciones-bloqueadas", b);
        const QSet<QString> got = await(api->getBlockedSongIds("1"));
        // Compared as sets, so neither order nor repeated ids matter.
        QCOMPARE(got, QSet<QString>(ids.begin(), ids.end()));
    }
    // The stand-in's taste answers, read with the client's own calls, carry
    // what the session gate and the onboarding's clouds read, each of the kind
    // they read it as (see firstMisfitKey): pedro's complete profile with its
    // catalogue, and a catalogue search.
    void tasteAnswersCarryTheKeysTheScreensRead_data() {
        // Names which answer to examine; the test body matches this text exactly, so a new row
        // needs a branch there too. Each key is written as a name, a colon and the kind expected
        // of its value.
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("offered artist") << "artist" << QStringList{"id:n", "nombre:s", "imagen_url:s"};
        QTest::newRow("offered genre") << "genre" << QStringList{"id:n", "nombre:s"};
        QTest::newRow("found artist") << "found artist" << QStringList{"id:n", "nombre:s", "imagen_url:s"};
        QTest::newRow("found genre") << "found genre" << QStringList{"id:n", "nombre:s"};
    }
    void tasteAnswersCarryTheKeysTheScreensRead() {
        QFETCH(QString, answer);
        QFETCH(QStringList, keys);
        // Signs the same service in again as another user, replacing the session made in the
        // setup.
        signInAs(api, "5");
        const Result<MusicTasteProfile> profile = await(api->getMusicTasteProfile("5", true, QStringLiteral("ranked"), 40));
        // Must pass before the first catalogue entries are indexed below, since a failed result
        // holds no profile to read.
        QVERIFY(profile.ok());
        // Complete as the session gate judges it.
        QVERIFY(profile->profileComplete && profile->artistIds.size() >= 10 && profile->genreIds.size() >= 10);
        Json map;
        if (answer == QLatin1String("artist")) map = profile->availableArtists[0];
        if (answer == QLatin1String("genre")) map = profile->availableGenres[0];
        if (answer == QLatin1String("found artist")) map = (*await(api->searchMusicTasteCatalog("lucia", "artistas")))[0];
        if (answer == QLatin1String("found genre")) map = (*await(api->searchMusicTasteCatalog("rock", "generos")))[0];
        // An empty text means every key fits; otherwise the text becomes the failure message.
        const QString misfit = keyMisfit(map, keys);
        QVERIFY2(misfit.isEmpty(), qPrintable(misfit));
    }
};

// Supplies main() with a core application, which gives an event loop without needing a display.
// The moc include after it is required because the Q_OBJECT class is declared in a source file
// rather than a header.
QTEST_GUILESS_MAIN(TestVexaServiceTaste)
#include "tst_vexa_service_taste.moc"
