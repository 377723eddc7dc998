// The explore page's data against the stand-in over HTTP: the number
// format, the artists derived from the trends, the two page caches and
// their ages, a network failure that must not be kept as fresh data, and a
// forced refresh.
#include "platform/clock.h"
#include "platform/preferences_store.h"
#include "presentation/explore_data.h"
#include "services/app_api_config.h"
#include "servicios/vexa_services.h"
#include "support/signed_in.h"
#include "support/test_env.h"

#include <QSignalSpy>
#include <QtTest>

using namespace explore_rules;

namespace {
// The signed-in user and the user given to each page must be the same.
const QString kUser = QStringLiteral("7");
const QString kTrends = QStringLiteral("/api/v3/explorar/tendencias");
const QString kTopArtists = QStringLiteral("/api/v3/artistas/mas-escuchados");
const QString kArtists = QStringLiteral("/api/v3/artistas");
constexpr qint64 kMinute = 60000;

QStringList namesOf(const QList<Json>& artists) {
    QStringList out;
    for (const Json& a : artists) out << json::text(a["nombre"]);
    return out;
}
// Writes a cache entry as if the page had stored it ageMs ago. Clock is fixed in init(), so the
// age is exact when the page reads it and a limit can be tested to the millisecond.
void storeCache(const QString& dataKey, const QString& timeKey, const QString& json, qint64 ageMs) {
    PreferencesStore::instance().setString(dataKey, json);
    PreferencesStore::instance().setInt(timeKey, Clock::nowMs() - ageMs);
}
// Replaces a GET route with a fixed body. The handler keeps its own copy because it is called
// after this function has returned.
void answer(const QString& path, const Json& body) {
    TestEnv::server().on("GET", path, [body](StandinRequest&) { return StandinReply::json(body); });
}
}  // namespace

class TstExploreData : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // answer() changes routes, so they are put back before each test and each data row. The clock
    // must be fixed before storeCache() works out a time from it.
    void init() {
        TestEnv::resetAll();
        TestEnv::server().restoreDefaultRoutes();
        Clock::setFixedForTests(1'800'000'000'000);
        signInAs(VexaService::create(), kUser);
    }

    // The values are JSON text, so numbers, strings and null go through the same parser. The unit
    // is chosen before rounding: 9999 is 9.999 thousand and gives "10.0K", 999999 gives "1000K"
    // and not "1.0M". The decimal is gone at 25000 and at twelve million.
    void numberFormat_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("999") << "999" << "999";
        QTest::newRow("1500") << "1500" << "1.5K";
        QTest::newRow("9999") << "9999" << "10.0K";
        QTest::newRow("25000") << "25000" << "25K";
        QTest::newRow("999999") << "999999" << "1000K";
        QTest::newRow("1000000") << "1000000" << "1.0M";
        QTest::newRow("2345678") << "2345678" << "2.3M";
        QTest::newRow("twelve million") << "12000000" << "12M";
        QTest::newRow("numeric text") << R"("2500")" << "2.5K";
        QTest::newRow("real") << "1234.9" << "1.2K";
        QTest::newRow("text") << R"("muchas")" << "0";
        QTest::newRow("null") << "null" << "0";
    }
    void numberFormat() {
        QFETCH(QString, value);
        QFETCH(QString, text);
        QCOMPARE(formatNumber(*json::parse(value)), text);
    }

    void artistsAreDerivedFromTheTrends_data() {
        QTest::addColumn<QString>("explore");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<qint64>>("plays");
        QTest::addColumn<QList<qint64>>("songs");
        // "Ana, Beto" credits both names with 10 plays. The later "ana" adds 5 to the first, which
        // gives 15 plays over 2 songs and keeps the spelling seen first.
        QTest::newRow("merged case-insensitively, unknown dropped")
            << R"({"populares":[{"artist":"Ana, Beto","plays":10},{"artista":"ana","reproducciones":5},
                  {"artist":"Desconocido","plays":7}]})"
            << QStringList{"Ana", "Beto"} << QList<qint64>{15, 10} << QList<qint64>{2, 1};
        // The plays are not shared out: Caro and Dani each get the full 4, which is also read from
        // text.
        QTest::newRow("a list of two names counts both")
            << R"({"populares":[{"artistas":["Caro","Dani"],"playCount":"4"}]})" << QStringList{"Caro", "Dani"}
            << QList<qint64>{4, 4} << QList<qint64>{1, 1};
        // The -5 counts as 0 for E, F, G and H. "[h]" loses its brackets and joins H, which then
        // has 2 plays from 2 songs and moves to the front. The blank name yields no artist,
        // however many plays it has.
        QTest::newRow("all separators, recents and new releases, no negative plays")
            << R"({"populares":[{"artist":"E; F / G | H","plays":-5}],"recientes":[{"artist":"[h]","plays":2}],
                  "nuevos_lanzamientos":[{"artist":"  ","plays":100}]})"
            << QStringList{"H", "E", "F", "G"} << QList<qint64>{2, 0, 0, 0} << QList<qint64>{2, 1, 1, 1};
    }
    void artistsAreDerivedFromTheTrends() {
        QFETCH(QString, explore);
        QFETCH(QStringList, names);
        QFETCH(QList<qint64>, plays);
        QFETCH(QList<qint64>, songs);
        const QList<Json> artists = deriveArtists(*json::parse(explore));
        QCOMPARE(namesOf(artists), names);
        for (int i = 0; i < artists.size(); ++i) {
            QCOMPARE(artists[i]["totalReproducciones"].get<qint64>(), plays[i]);
            // Both spellings of the key must carry the same number, whichever one a reader of the
            // map uses.
            QCOMPARE(artists[i]["total_reproducciones"].get<qint64>(), plays[i]);
            QCOMPARE(artists[i]["canciones"].get<qint64>(), songs[i]);
        }
    }

    void derivedArtistsTakeTheFirstPicture() {
        const auto artists = deriveArtists(*json::parse(QStringLiteral(
            R"({"populares":[{"artist":"Ana","plays":1},{"artist":"Ana","thumb":"http:\/\/x\/a.jpg"},
                {"artist":"Ana","cover_url":"http:\/\/x\/b.jpg"}]})")));
        // The first entry has no picture, so the second one's "thumb" is taken and the third comes
        // too late. The result is stored under "cover_url" whichever key it came from.
        QCOMPARE(json::text(artists.value(0)["cover_url"]), QStringLiteral("http://x/a.jpg"));
    }

    void artistPicturePathsBecomeAbsolute() {
        const QString absolute = AppApiConfig::normalizeMediaUrl(QStringLiteral("/media/covers/artista_1.png"));
        // Makes sure the expected value really is a full address; if it were still the bare path,
        // the comparisons below would pass with nothing converted.
        QVERIFY(absolute.startsWith(QLatin1String("http")));
        const auto derived = deriveArtists(*json::parse(QStringLiteral(
            R"({"populares":[{"artist":"Ana","thumb":"/media/covers/artista_1.png"}]})")));
        QCOMPARE(json::text(derived.value(0)["cover_url"]), absolute);
        const auto fromServer = artistsFromServer(*json::parse(QStringLiteral(
            R"([{"id":1,"nombre":"Ana","imagen_url":"/media/covers/artista_1.png"}])")));
        QCOMPARE(json::text(fromServer.value(0)["cover_url"]), absolute);
    }

    // The limit itself is no longer fresh: 59 minutes is served from the cache, exactly 60 is not.
    void theTrendsCacheIsFreshForUnderAnHour_data() {
        QTest::addColumn<qint64>("age");
        QTest::addColumn<int>("requests");
        QTest::newRow("59 minutes: no request") << 59 * kMinute << 0;
        QTest::newRow("60 minutes: asked again") << 60 * kMinute << 1;
    }
    void theTrendsCacheIsFreshForUnderAnHour() {
        QFETCH(qint64, age);
        QFETCH(int, requests);
        storeCache(kExploreDataKey, kExploreTimeKey, R"({"populares":[{"id":"9","titulo":"Guardada"}]})", age);
        ExploreData page(kUser);
        await(page._loadExplore(false));
        QCOMPARE(int(TestEnv::server().requestsTo(kTrends).size()), requests);
        QVERIFY(!page.exploreLoading());
        QVERIFY(!page.trendingMaps().isEmpty());
        // Id 9 exists in the stored entry, so finding it shows that the list came from the cache
        // and that the page did not merely skip the request.
        if (requests == 0) QCOMPARE(json::text(page.trendingMaps()[0]["id"]), QStringLiteral("9"));
    }

    void aNetworkFailureIsNotCachedAsFreshData() {
        StandinBehaviour drop;
        // The connection breaks instead of returning a status, so the page meets a network failure
        // and not an error answer.
        drop.resetConnection = true;
        TestEnv::server().setBehaviour(kTrends, drop);
        ExploreData page(kUser);
        await(page._loadExplore(false));
        QVERIFY(page.exploreError());
        QVERIFY(!page.exploreLoading());
        // A stored result here would count as fresh for the next hour and hide the server after
        // the connection is back.
        QVERIFY(!PreferencesStore::instance().getString(kExploreDataKey));
        // Back online, the next opening asks the server again.
        TestEnv::server().clearBehaviours();
        // Counted first because the failed load may have left requests in the log; the second load
        // has to add to that number.
        const auto askedBefore = TestEnv::server().requestsTo(kTrends).size();
        ExploreData reopened(kUser);
        await(reopened._loadExplore(false));
        QVERIFY(!reopened.exploreError());
        QVERIFY(!reopened.trendingMaps().isEmpty());
        QVERIFY(TestEnv::server().requestsTo(kTrends).size() > askedBefore);
    }

    void anEmptyTrendsAnswerIsCachedForTheHour() {
        answer(kTrends, Json{{"success", true}, {"populares", Json::array()}});
        ExploreData page(kUser);
        await(page._loadExplore(false));
        QVERIFY(!page.exploreError());
        // An empty list from a successful answer is a valid result, so its time is stored. The
        // fixed clock allows an exact comparison.
        QCOMPARE(PreferencesStore::instance().getInt(kExploreTimeKey), std::optional<qint64>(Clock::nowMs()));
    }

    void theArtistsCacheAndItsEmptyList_data() {
        QTest::addColumn<QString>("cached");
        QTest::addColumn<qint64>("age");
        QTest::addColumn<bool>("asked");
        QTest::newRow("fresh list: no request") << R"([{"id":1,"nombre":"Guardado"}])" << 6 * 24 * 60 * kMinute
                                                << false;
        QTest::newRow("seven days: asked") << R"([{"id":1,"nombre":"Guardado"}])" << 7 * 24 * 60 * kMinute << true;
        // One minute old and so well within the seven days, but an empty list is not accepted from
        // the cache.
        QTest::newRow("fresh but empty: removed and asked") << "[]" << kMinute << true;
    }
    void theArtistsCacheAndItsEmptyList() {
        QFETCH(QString, cached);
        QFETCH(qint64, age);
        QFETCH(bool, asked);
        storeCache(kArtistsDataKey, kArtistsTimeKey, cached, age);
        ExploreData page(kUser);
        await(page._loadTopArtists(false));
        QCOMPARE(!TestEnv::server().requestsTo(kTopArtists).isEmpty(), asked);
        QVERIFY(!page.topArtists().isEmpty());
        QVERIFY(!page.artistsError());
        // "Guardado" exists just in the stored entry, so its presence or absence tells which
        // source filled the list.
        if (!asked) QCOMPARE(namesOf(page.topArtists()), QStringList{"Guardado"});
        else QVERIFY(!namesOf(page.topArtists()).contains("Guardado"));
    }

    void artistsWithoutNamesGiveWayToTheTrends() {
        const Json nameless = Json{{"success", true},
                                   {"artistas", Json::array({Json{{"id", 1}, {"totalReproducciones", 50}}})}};
        // Both artist routes get the nameless list; a usable name from either one would keep the
        // page from turning to the trends.
        answer(kTopArtists, nameless);
        answer(kArtists, nameless);
        answer(kTrends, *json::parse(QStringLiteral(R"({"success":true,"populares":[{"id":"1","titulo":"T","artista":"Zoe","playCount":3,"audio_url":"http:\/\/127.0.0.1\/media\/1.mp3"}]})")));
        ExploreData page(kUser);
        // The trends are loaded first, so that the artist load finds something to derive names
        // from.
        await(page._loadExplore(false));
        await(page._loadTopArtists(false));
        QCOMPARE(namesOf(page.topArtists()), QStringList{"Zoe"});
        // The list derived from the trends is kept in the artists cache like one from the server.
        QVERIFY(PreferencesStore::instance().getString(kArtistsDataKey));
    }

    void noArtistsAtAllSayWhy() {
        const Json none = Json{{"success", true}, {"artistas", Json::array()}};
        answer(kTopArtists, none);
        answer(kArtists, none);
        ExploreData page(kUser);
        // _loadExplore is not called here, so this page has no trends to fall back on. The failure
        // must leave no cache entry behind.
        await(page._loadTopArtists(false));
        QCOMPARE(page.artistsError().value_or(QString()), QStringLiteral("No llegaron artistas desde la API."));
        QVERIFY(!PreferencesStore::instance().getString(kArtistsDataKey));
    }

    void aRefreshShowsTheSkeletonThenTheServersList() {
        storeCache(kArtistsDataKey, kArtistsTimeKey, R"([{"id":1,"nombre":"Guardado"}])", kMinute);
        ExploreData page(kUser);
        await(page._loadTopArtists(false));
        QCOMPARE(namesOf(page.topArtists()), QStringList{"Guardado"});
        bool sawSkeleton = false;
        // The skeleton is a passing state, loading with an empty list, which is over by the end of
        // the refresh. It has to be caught inside the signal and remembered.
        connect(&page, &ExploreData::changed, this, [&] {
            if (page.artistsLoading() && page.topArtists().isEmpty()) sawSkeleton = true;
        });
        QSignalSpy done(&page, &ExploreData::artistsFinished);
        await(page._refresh());
        // wait() needs a signal that arrives after it was called, so the artists finish after
        // _refresh has already returned.
        QVERIFY(done.wait(5000));
        QVERIFY(sawSkeleton);
        QVERIFY(!page.topArtists().isEmpty());
        // The stored list was one minute old and still fresh, so its absence shows that a refresh
        // passes over the cache.
        QVERIFY(!namesOf(page.topArtists()).contains("Guardado"));
    }

    void aClosedPageChangesNothing() {
        ExploreData page(kUser);
        QSignalSpy changed(&page, &ExploreData::changed);
        // The task is kept instead of awaited, so the page can be disposed of while its load is
        // under way.
        auto load = page._loadExplore(false);
        page.dispose();
        await(std::move(load));
        QVERIFY(page.trendingMaps().isEmpty());
        // The loading flag stays set: after dispose() the late answer may not even clear it, let
        // alone fill the list.
        QVERIFY(page.exploreLoading());
    }
};

QTEST_MAIN(TstExploreData)
#include "tst_explore_data.moc"
