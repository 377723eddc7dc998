// The home page's data against the stand-in over HTTP: the overlap between
// most played and recents in both arrival orders, the play-count order, a
// failed most-played load, the yearly summary's open-by-itself rule, the
// badge counts, the timer and closing the page while loaders run.
#include "presentation/home_data.h"
#include "services/social_sharing_service.h"
#include "servicios/vexa_services.h"
#include "standin_catalogue.h"
#include "support/signed_in.h"
#include "support/test_env.h"

#include <QSignalSpy>
#include <QtTest>
#include <memory>

namespace {
// The same id signs the user in before a test and is handed to the HomeData objects built here, so
// requests and page belong to one user.
const QString kUser = QStringLiteral("7");
// These paths serve twice: as the routes whose replies are replaced, and as the key for slowing,
// failing or counting requests. They have to match what the client asks for, or a replaced reply
// would go unnoticed.
const QString kMostPlayed = QStringLiteral("/api/v3/usuario/mas-escuchadas");
const QString kRecents = QStringLiteral("/api/v3/usuario/recientes");
const QString kSeeds = QStringLiteral("/api/v3/usuario/radios-inicio");
const QString kSummary = QStringLiteral("/api/v3/usuario/resumen-anual");
const QString kCounts = QStringLiteral("/api/v3/social/pendientes");

// Catalogue songs by id, with a play count where one is given (-1: none).
Json songsReply(const QList<qint64>& ids, const QList<qint64>& plays = {}) {
    // Builds a reply in the order of the ids, which matters because the tests compare order as
    // well as content. An empty id list gives an empty "canciones" array and still reports
    // success.
    Json list = Json::array();
    for (int i = 0; i < ids.size(); ++i) {
        // The song is copied out of the catalogue, so erasing and setting keys below does not
        // alter the catalogue's own entry. The result is dereferenced unchecked, so the ids passed
        // in must exist there.
        Json song = *TestEnv::server().catalogue().song(ids[i]);
        // Play counts the catalogue may carry under these three keys are dropped first. One left
        // behind would take part in the ordering and upset the expected lists.
        song.erase("playCount");
        song.erase("reproducciones");
        song.erase("total_reproducciones");
        // The plays list may be shorter than the ids, and by default it is empty, so no song gets
        // a count. A count of 0 is written out, while -1 leaves the key absent.
        if (i < plays.size() && plays[i] >= 0) song["total_reproducciones"] = plays[i];
        list.push_back(song);
    }
    return Json{{"success", true}, {"canciones", list}};
}

// The handler holds the shared pointer and reads the Json when a request comes in. A test can
// therefore assign a new value to the body between two loads and get a different reply without
// registering the route again.
void answer(const QString& path, std::shared_ptr<Json> body) {
    TestEnv::server().on("GET", path, [body](StandinRequest&) { return StandinReply::json(*body); });
}

QStringList idsOf(const SongList& songs) {
    QStringList out;
    for (const auto& s : songs) out << s->id;
    return out;
}
// Song ids are text on the client side, so the numeric ids of the rows are converted before they
// are compared.
QStringList texts(const QList<qint64>& ids) {
    QStringList out;
    for (qint64 id : ids) out << QString::number(id);
    return out;
}
}  // namespace

class TstHomeData : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before each test function and each data row. Replies replaced by answer()
    // stay registered until the default routes are restored, so without that step one row's data
    // would reach the next.
    void init() {
        TestEnv::resetAll();
        TestEnv::server().restoreDefaultRoutes();
        signInAs(VexaService::create(), kUser);
    }

    // The expected column describes the recents only; most played must stay {1, 2, 3} in every
    // row. The shared songs leave the recents in either order, except where that would empty
    // recents arriving second.
    void theOverlapIsRemovedByWhicheverArrivesSecond_data() {
        QTest::addColumn<QList<qint64>>("most");
        QTest::addColumn<QList<qint64>>("recent");
        QTest::addColumn<bool>("recentsFirst");
        QTest::addColumn<QList<qint64>>("expected");
        const QList<qint64> most{1, 2, 3};
        // Most played is already there when recents {2, 1} arrive. Filtering would leave nothing,
        // so the list is kept whole. In the next row the same recents are on the page first, and
        // the later most played does empty them.
        QTest::newRow("all shared, most played first: recents keep all") << most << QList<qint64>{2, 1} << false
                                                                        << QList<qint64>{2, 1};
        QTest::newRow("all shared, recents first: emptied") << most << QList<qint64>{2, 1} << true << QList<qint64>{};
        QTest::newRow("some shared, most played first") << most << QList<qint64>{4, 2, 5} << false << QList<qint64>{4, 5};
        QTest::newRow("some shared, recents first") << most << QList<qint64>{4, 2, 5} << true << QList<qint64>{4, 5};
    }
    void theOverlapIsRemovedByWhicheverArrivesSecond() {
        QFETCH(QList<qint64>, most);
        QFETCH(QList<qint64>, recent);
        QFETCH(bool, recentsFirst);
        QFETCH(QList<qint64>, expected);
        answer(kMostPlayed, std::make_shared<Json>(songsReply(most)));
        answer(kRecents, std::make_shared<Json>(songsReply(recent)));
        // Holding back most played by half a second makes recents arrive first. The other rows
        // rely on the usual arrival order, and the comparison of arrivals below fails if that
        // order was not the one the row is about.
        if (recentsFirst) {
            StandinBehaviour slow;
            slow.delayMs = 500;
            TestEnv::server().setBehaviour(kMostPlayed, slow);
        }
        HomeData home(kUser);
        QSignalSpy ready(&home, &HomeData::sectionsReady);
        QStringList arrivals;
        // The two signals are written down in the order they fire, which is what tells the rows
        // apart.
        connect(&home, &HomeData::mostPlayedApplied, this, [&] { arrivals << "most"; });
        connect(&home, &HomeData::recentsApplied, this, [&] { arrivals << "recent"; });
        home._loadMusicData();
        // No event loop has run since the load was started, so this checks that the three flags go
        // up at once and not only when a reply comes in.
        QVERIFY(home.loadingMostPlayed() && home.loadingRecents() && home.loadingRadioSeeds());
        QVERIFY(ready.wait(5000));
        // The three loaders are most played, recents and radio seeds; sectionsReady is expected
        // only once they have all ended.
        QCOMPARE(home.completedLoaders(), 3);
        QCOMPARE(arrivals, recentsFirst ? (QStringList{"recent", "most"}) : (QStringList{"most", "recent"}));
        QCOMPARE(idsOf(home.mostPlayed()), texts(most));
        QCOMPARE(idsOf(home.recentSongs()), texts(expected));
        QVERIFY(!home.loadingMostPlayed() && !home.loadingRecents() && !home.loadingRadioSeeds());
        // Home asks for 50 recents.
        QCOMPARE(TestEnv::server().requestsTo(kRecents).first().queryValue("limite"), QStringLiteral("50"));
    }

    // The counts are 5, none, 5 and 9 for songs 1 to 4. Song 4 leads with 9, songs 1 and 3 tie at
    // 5 and keep the reply's order, and song 2 without a count comes last: 4, 1, 3, 2.
    void mostPlayedIsOrderedByPlayCountKeepingTies() {
        answer(kMostPlayed, std::make_shared<Json>(songsReply({1, 2, 3, 4}, {5, -1, 5, 9})));
        answer(kRecents, std::make_shared<Json>(songsReply({})));
        HomeData home(kUser);
        QSignalSpy done(&home, &HomeData::mostPlayedApplied);
        home._loadMusicData();
        QVERIFY(done.wait(5000));
        QCOMPARE(idsOf(home.mostPlayed()), (QStringList{"4", "1", "3", "2"}));
    }

    void theRecentsCacheIsKeptPerLimit() {
        auto api = VexaService::create();
        answer(kRecents, std::make_shared<Json>(songsReply({1, 2})));
        QCOMPARE(await(api->obtenerRecientesServidor(kUser, 24)).size(), 2);
        answer(kRecents, std::make_shared<Json>(songsReply({1, 2, 3})));
        // A list saved for 24 is not what a call for 50 answers.
        QCOMPARE(await(api->obtenerRecientesServidor(kUser, 50)).size(), 3);
        // The route now answers three songs, so getting two back shows that the list saved for 24
        // was used. The request count below confirms it: three calls, two requests.
        QCOMPARE(await(api->obtenerRecientesServidor(kUser, 24)).size(), 2);
        QCOMPARE(TestEnv::server().requestsTo(kRecents).size(), 2);
    }

    void aFailedMostPlayedLoadEndsItsPlaceholderAndARefreshRetries() {
        answer(kMostPlayed, std::make_shared<Json>(songsReply({1, 2})));
        StandinBehaviour drop;
        // The connection is cut instead of an error status being sent, so the loader has no reply
        // to read.
        drop.resetConnection = true;
        TestEnv::server().setBehaviour(kMostPlayed, drop);
        HomeData home(kUser);
        QSignalSpy failed(&home, &HomeData::mostPlayedFailed);
        QSignalSpy ready(&home, &HomeData::sectionsReady);
        home._loadMusicData();
        // The spy's wait looks for a new emission, so the order of the two waits matters:
        // mostPlayedFailed has to come before sectionsReady, or the second wait would time out.
        QVERIFY(failed.wait(5000));
        QVERIFY(!home.loadingMostPlayed());
        QVERIFY(home.mostPlayed().isEmpty());
        QVERIFY(ready.wait(5000));  // the run still completes

        // Only the dropped connection is lifted. The reply registered at the top is still in
        // place, so the refresh on the same object receives songs 1 and 2.
        TestEnv::server().clearBehaviours();
        QSignalSpy done(&home, &HomeData::mostPlayedApplied);
        home._loadMusicData();
        QVERIFY(home.loadingMostPlayed());
        QVERIFY(done.wait(5000));
        QCOMPARE(idsOf(home.mostPlayed()), (QStringList{"1", "2"}));
    }

    // The replies of a row are loaded one after another into the same page. The opens column
    // counts over the whole sequence, while the summary and the years are what remains after the
    // last reply.
    void theYearlySummaryOpensItselfOncePerVersion_data() {
        QTest::addColumn<QStringList>("replies");
        QTest::addColumn<int>("opens");
        QTest::addColumn<bool>("summaryShown");
        QTest::addColumn<QList<int>>("years");
        const QString v3 = R"({"disponible":true,"nuevo":true,"version":3,"resumen":{"anio":2026}})";
        const QString v4 = R"({"disponible":true,"nuevo":true,"version":4,"resumen":{"anio":2026}})";
        QTest::newRow("new version 3 opens once") << QStringList{v3} << 1 << true << QList<int>{};
        QTest::newRow("the same version again does not") << QStringList{v3, v3} << 1 << true << QList<int>{};
        QTest::newRow("version 4 opens again") << QStringList{v3, v3, v4} << 2 << true << QList<int>{};
        QTest::newRow("not new never opens")
            << QStringList{R"({"disponible":true,"nuevo":false,"version":3,"resumen":{"anio":2026}})"} << 0 << true
            << QList<int>{};
        // Version 5 is newer than 3 and marked new, yet availability decides first: nothing opens
        // and the summary from the first reply is removed.
        QTest::newRow("new but not available: nothing, summary cleared")
            << QStringList{v3, R"({"disponible":false,"nuevo":true,"version":5,"resumen":{"anio":2026}})"} << 1
            << false << QList<int>{};
        // The first reply has no version and opens as version 1. The second names version 1
        // outright and is taken as the same one, so the total stays at one.
        QTest::newRow("no version counts as 1")
            << QStringList{R"({"disponible":true,"nuevo":true,"resumen":{"anio":2026}})",
                           R"({"disponible":true,"nuevo":true,"version":1,"resumen":{"anio":2026}})"}
            << 1 << true << QList<int>{};
        // The text "2023" is dropped while 2022.0 is accepted as 2022. The reply has no "nuevo"
        // key, which counts as not new, so nothing opens.
        QTest::newRow("only number years")
            << QStringList{R"({"disponible":true,"resumen":{"anio":2026},"aniosDisponibles":[2024,"2023",2022.0]})"}
            << 0 << true << QList<int>{2024, 2022};
        // The reply is checked as a whole before any of it is applied. Its "disponible":false
        // would clear the summary and its list would add 2020, yet neither happens because the
        // version is unreadable.
        QTest::newRow("a version that is no number changes nothing")
            << QStringList{v3, R"({"disponible":false,"nuevo":true,"version":"x","aniosDisponibles":[2020]})"} << 1
            << true << QList<int>{};
        // The text in place of the list voids the whole reply, so the summary survives
        // "disponible":false and 2025 stays.
        QTest::newRow("years that are no list change nothing")
            << QStringList{R"({"disponible":true,"resumen":{"anio":2026},"aniosDisponibles":[2025]})",
                           R"({"disponible":false,"aniosDisponibles":"2024"})"}
            << 0 << true << QList<int>{2025};
    }
    void theYearlySummaryOpensItselfOncePerVersion() {
        QFETCH(QStringList, replies);
        QFETCH(int, opens);
        QFETCH(bool, summaryShown);
        QFETCH(QList<int>, years);
        auto body = std::make_shared<Json>();
        answer(kSummary, body);
        HomeData home(kUser);
        QSignalSpy opened(&home, &HomeData::summaryAutoOpenRequested);
        for (const QString& reply : replies) {
            *body = *json::parse(reply);
            // Each load is awaited before the body is replaced, so no reply is skipped and the
            // page can compare a version with the one it opened before.
            await(home._loadSocialHighlights());
        }
        QCOMPARE(opened.size(), opens);
        QCOMPARE(home.annualSummary().has_value(), summaryShown);
        QCOMPARE(home.availableYears(), years);
    }

    // A failed request differs from a reply that says the summary is unavailable: the failure is
    // signalled once and the summary stays, where such a reply would clear it.
    void aFailedSummaryKeepsWhatWasShown() {
        auto body = std::make_shared<Json>(*json::parse(QStringLiteral(R"({"disponible":true,"version":2,"resumen":{"anio":2026}})")));
        answer(kSummary, body);
        HomeData home(kUser);
        await(home._loadSocialHighlights());
        QVERIFY(home.annualSummary());
        StandinBehaviour refused;
        refused.status = 500;
        TestEnv::server().setBehaviour(kSummary, refused);
        QSignalSpy failed(&home, &HomeData::summaryFailed);
        await(home._loadSocialHighlights());
        QCOMPARE(failed.size(), 1);
        QVERIFY(home.annualSummary());
    }

    void badgeCounts_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("messages");
        QTest::addColumn<int>("activity");
        // Each row starts from the counts 4 and 6.
        QTest::newRow("real and null") << R"({"mensajes":2.0,"actividad":null})" << 2 << 0;
        QTest::newRow("both missing") << R"({})" << 0 << 0;
        // A text in "mensajes" stops the update before the activity count is touched, so the valid
        // 1 is not applied either. The next row fails later: messages already became 1 and only
        // activity keeps its 6.
        QTest::newRow("messages as text: both kept") << R"({"mensajes":"3","actividad":1})" << 4 << 6;
        QTest::newRow("activity as text: only it kept") << R"({"mensajes":1,"actividad":"x"})" << 1 << 6;
        QTest::newRow("plain numbers") << R"({"mensajes":3,"actividad":2})" << 3 << 2;
    }
    void badgeCounts() {
        QFETCH(QString, reply);
        QFETCH(int, messages);
        QFETCH(int, activity);
        // The first load sets counts that differ from 0, so a row that keeps them can be told from
        // one that sets them to 0.
        auto body = std::make_shared<Json>(Json{{"mensajes", 4}, {"actividad", 6}});
        answer(kCounts, body);
        HomeData home(kUser);
        auto service = std::make_shared<SocialSharingService>();
        await(home._loadPendingSocialCounts(service));
        QCOMPARE(home.pendingMessages(), 4);
        *body = *json::parse(reply);
        await(home._loadPendingSocialCounts(service));
        QCOMPARE(home.pendingMessages(), messages);
        QCOMPARE(home.pendingActivity(), activity);
    }

    void closingStopsTheTimerAndLateLoadersChangeNothing() {
        answer(kMostPlayed, std::make_shared<Json>(songsReply({1, 2})));
        answer(kRecents, std::make_shared<Json>(songsReply({3})));
        HomeData home(kUser);
        home.initState();
        QVERIFY(home.socialCountsTimer()->isActive());
        QCOMPARE(home.socialCountsTimer()->interval(), 60000);
        QSignalSpy changed(&home, &HomeData::changed);
        home._loadMusicData();
        // The page is closed while its requests are still under way, which is the case under test.
        // The HomeData object itself stays alive, so its state can be inspected afterwards.
        home.dispose();
        QVERIFY(!home.socialCountsTimer()->isActive());
        // Counted after closing, since starting the loaders may itself report changes; only what
        // is added later would be wrong.
        const int changesAtClose = int(changed.size());
        // A page opened just after runs the same loaders; once it is ready
        // the closed page's replies have come back too.
        HomeData later(kUser);
        QSignalSpy laterReady(&later, &HomeData::sectionsReady);
        later._loadMusicData();
        QVERIFY(laterReady.wait(5000));
        QCOMPARE(idsOf(later.mostPlayed()), (QStringList{"1", "2"}));
        QCOMPARE(int(changed.size()), changesAtClose);
        QVERIFY(home.mostPlayed().isEmpty() && home.recentSongs().isEmpty());
        // The flags stay up because a late reply may not even end its own placeholder once the
        // page is closed.
        QVERIFY(home.loadingMostPlayed() && home.loadingRecents() && home.loadingRadioSeeds());
    }

    // An id counts only if it is a positive whole number, given as a number or as text with spaces
    // around it. Zero, negative, non-numeric and missing ids give none, which the comparison folds
    // to 0.
    void radioSeedIds_data() {
        QTest::addColumn<QString>("seed");
        QTest::addColumn<qint64>("id");  // 0: none
        QTest::newRow("zero text") << R"({"id":"0","nombre":"A"})" << qint64(0);
        QTest::newRow("letters") << R"({"id":"abc","nombre":"A"})" << qint64(0);
        QTest::newRow("missing") << R"({"nombre":"A"})" << qint64(0);
        QTest::newRow("negative") << R"({"id":-3})" << qint64(0);
        QTest::newRow("number") << R"({"id":12})" << qint64(12);
        QTest::newRow("number text") << R"({"id":" 7 "})" << qint64(7);
    }
    void radioSeedIds() {
        QFETCH(QString, seed);
        QFETCH(qint64, id);
        QCOMPARE(home_rules::radioSeedId(*json::parse(seed)).value_or(0), id);
    }
};

QTEST_MAIN(TstHomeData)
#include "tst_home_data.moc"
