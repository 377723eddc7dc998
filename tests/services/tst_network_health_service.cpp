#include "platform/clock.h"
#include "platform/http.h"
#include "platform/preferences_store.h"
#include "services/app_api_config.h"
#include "services/connectivity_service.h"
#include "services/network_health_service.h"
#include "support/test_env.h"

#include <QTcpServer>
#include <QTcpSocket>

namespace {
// Behaviours, replaced routes and the request count must share this one path; a behaviour set on
// another path would leave the probe with the default answer.
const QString kProbePath = QStringLiteral("/api/v3/app/config");
}

// For a data-driven test, Qt Test runs init() and cleanup() around each row, so a row starts with
// no cached result and no failures carried over from the row before.
class TestNetworkHealthService : public QObject {
    Q_OBJECT
    StandinServer& server() { return TestEnv::server(); }
    PreferencesStore& prefs() { return PreferencesStore::instance(); }
    // Looked up anew on each call, so no test keeps a reference across the reset in init().
    NetworkHealthService& health() { return NetworkHealthService::instance(); }
    // The expected counts in the tests start at zero, so they rely on init() having emptied the
    // server's request log.
    int probes() { return server().countRequests(kProbePath); }

    // The behaviour stays in force for later probes too, until it is cleared; a test that wants
    // recovery calls clearBehaviours() itself. The default 503 gives the reason "http_503".
    void failProbes(int status = 503) {
        StandinBehaviour b;
        b.status = status;
        server().setBehaviour(kProbePath, b);
    }
    // Blocks until the verdict is there, whether it comes from the cache or from a real probe.
    // With force the cached result is passed over.
    NetworkHealthResult check(int timeoutMs = 4000, bool force = false) {
        return await(health().checkHealth(timeoutMs, force));
    }

private Q_SLOTS:
    void initTestCase() { server(); }
    // health() is not called here, which leaves storedFlags() free to fill the store before its
    // own first use of the service. Only differences from the fixed clock value matter to the
    // tests.
    void init() {
        TestEnv::resetAll();
        NetworkHealthService::resetForTests();
        Http::setTimeScaleForTests(1.0);
        Clock::setFixedForTests(1'700'000'000'000);
    }
    // Runs after a failed check as well, since a failing macro just returns from the test
    // function. Without it the shortened limits of the timeout tests could outlast their test.
    void cleanup() { Http::setTimeScaleForTests(1.0); }

    // Both tasks are created before either is awaited, and the 80 ms delay keeps the first probe
    // in flight while the second call arrives. Force skips a cached answer but does not start a
    // second request, so the count stays at 1.
    void concurrentCallersShareOneProbe() {
        StandinBehaviour slow;
        slow.delayMs = 80;
        server().setBehaviour(kProbePath, slow);
        auto first = health().checkHealth(4000);
        auto forced = health().checkHealth(10000, true);  // joins the running probe all the same
        const NetworkHealthResult a = await(std::move(first));
        const NetworkHealthResult b = await(std::move(forced));
        QCOMPARE(probes(), 1);
        QVERIFY(a.ok);
        QCOMPARE(a, b);
        // The first value() reads the notifier, the second opens the optional inside it, which is
        // empty as long as nothing was probed.
        QCOMPARE(health().lastResult.value().value(), a);
    }

    // The rows pin both windows to the millisecond: a good result serves for 45 s and a failed one
    // for 4 s, with the end excluded. At 44,999 ms the count stays 1, at 45,000 ms it is 2.
    void cacheWindows_data() {
        QTest::addColumn<bool>("serverUp");
        QTest::addColumn<qint64>("laterMs");
        QTest::addColumn<int>("expectedProbes");
        QTest::newRow("ok, 30 s later: cached") << true << 30'000LL << 1;
        QTest::newRow("ok, 44.999 s later: cached") << true << 44'999LL << 1;
        QTest::newRow("ok, 45 s later: probes") << true << 45'000LL << 2;
        QTest::newRow("ok, 50 s later: probes") << true << 50'000LL << 2;
        QTest::newRow("failed, 3 s later: cached") << false << 3'000LL << 1;
        QTest::newRow("failed, 3.999 s later: cached") << false << 3'999LL << 1;
        QTest::newRow("failed, 4 s later: probes") << false << 4'000LL << 2;
        QTest::newRow("failed, 5 s later: probes") << false << 5'000LL << 2;
    }
    // The expected count includes the first probe. For the 30 s row the course is 1 probe, then a
    // cached answer, then 2 after the forced call; for the 45 s row it is 1, 2, 3.
    void cacheWindows() {
        QFETCH(bool, serverUp);
        QFETCH(qint64, laterMs);
        QFETCH(int, expectedProbes);
        if (!serverUp) failProbes();
        const NetworkHealthResult first = check();
        QCOMPARE(first.ok, serverUp);
        Clock::advanceForTests(laterMs);
        const NetworkHealthResult second = check();
        QCOMPARE(probes(), expectedProbes);
        QCOMPARE(second.ok, serverUp);
        // A forced call never takes the cached answer.
        check(4000, true);
        QCOMPARE(probes(), expectedProbes + 1);
    }

    // Status 0 without a reset means that no behaviour is set and the server's default route
    // answers. The reason column shows the three families: "ok", "http_" plus the code, and an
    // exception name when no usable answer came.
    void verdicts_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("reset");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("slow");
        QTest::addColumn<QString>("reason");
        QTest::newRow("200") << 0 << QByteArray() << false << true << false << "ok";
        QTest::newRow("304 is ok") << 304 << QByteArray("{}") << false << true << false << "ok";
        // The verdict is about reachability, so a body that is no JSON still counts as ok. An
        // empty body with status 200 does not, as the row further down shows.
        QTest::newRow("200 with garbage body still reachable")
            << 200 << QByteArray("\x01\x02garbage") << false << true << false << "ok";
        QTest::newRow("404") << 404 << QByteArray() << false << false << false << "http_404";
        QTest::newRow("503") << 503 << QByteArray() << false << false << false << "http_503";
        QTest::newRow("200 without body") << 200 << QByteArray("") << false << false << false << "ClientException";
        QTest::newRow("reset connection") << 0 << QByteArray() << true << false << false << "SocketException";
    }
    void verdicts() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, reset);
        QFETCH(bool, ok);
        QFETCH(bool, slow);
        QFETCH(QString, reason);
        // Rows with status 0 and no reset skip this block and meet the default route.
        if (status != 0 || reset) {
            StandinBehaviour b;
            b.status = status;
            b.body = body;
            b.resetConnection = reset;
            if (status == 200 && body.isEmpty()) {
                // An empty answer: the route's body is replaced by nothing.
                server().on("GET", kProbePath, [](StandinRequest&) { return StandinReply::text("", 200); });
                // Back to default values, so that the test below finds neither a status nor a
                // reset and sets no behaviour over the route that was just replaced.
                b = StandinBehaviour{};
            }
            if (b.status || b.resetConnection) server().setBehaviour(kProbePath, b);
        }
        const NetworkHealthResult r = check();
        // Done before the comparisons, because a failing QCOMPARE returns at once and would leave
        // the replaced route to the next row.
        server().restoreDefaultRoutes();
        QCOMPARE(r.ok, ok);
        QCOMPARE(r.slow, slow);
        QCOMPARE(r.reason, reason);
        // init() starts the count at zero, so one failed check makes exactly 1 and a good one
        // leaves 0.
        QCOMPARE(health().consecutiveFailures(), ok ? 0 : 1);
    }

    void garbageInsteadOfHttp() {
        // A peer that answers bytes that are no HTTP response at all.
        QTcpServer peer;
        // With no port given the system picks a free one, which is read back below to build the
        // address.
        QVERIFY(peer.listen(QHostAddress::LocalHost));
        connect(&peer, &QTcpServer::newConnection, &peer, [&peer] {
            QTcpSocket* s = peer.nextPendingConnection();
            connect(s, &QTcpSocket::readyRead, s, [s] {
                // The request is read away before closing, because closing a socket with unread
                // data can send a reset, and that would exercise the "reset connection" case
                // instead of this one.
                s->readAll();
                s->write("\x16\x03garbage that is not http\r\n\r\n");
                s->disconnectFromHost();
            });
        });
        // The variable is changed first and the configuration reset after it, so that the next
        // read picks up the peer's address.
        qputenv("VEXA_BASE_URL", QStringLiteral("http://127.0.0.1:%1/api/v3/").arg(peer.serverPort()).toUtf8());
        AppApiConfig::resetForTests();
        const NetworkHealthResult r = check();
        // Put back before the checks: a failing one returns early, and later tests would be aimed
        // at a peer that is destroyed with this function.
        qputenv("VEXA_BASE_URL", (server().apiBaseUrl() + QStringLiteral("/")).toUtf8());
        AppApiConfig::resetForTests();
        QVERIFY(!r.ok);
        QVERIFY(!r.slow);
        QVERIFY(!r.reason.isEmpty());
        // No status line was read, so the reason must not look like an HTTP status.
        QVERIFY(!r.reason.startsWith(QLatin1String("http_")));
    }

    // How long the answer took is set on the app's clock by the server's
    // route, so the verdict never depends on how fast this machine runs.
    void slowAnswers_data() {
        // For a 10 s limit the edge of "slow" lies above 6 s and at or below 7 s. The rows with a
        // 4 s limit show that reaching or passing the limit on the app's clock is slow but still
        // ok, as long as no real wait ran out.
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<int>("tookMs");
        QTest::addColumn<bool>("slow");
        QTest::addColumn<QString>("reason");
        QTest::newRow("5 s of 10: ok") << 10000 << 5000 << false << "ok";
        QTest::newRow("6 s of 10: not yet slow") << 10000 << 6000 << false << "ok";
        QTest::newRow("7 s of 10: ok but slow") << 10000 << 7000 << true << "internet_lento";
        QTest::newRow("5 s of 4, each wait in time: slow") << 4000 << 5000 << true << "internet_lento";
        QTest::newRow("exactly the limit: slow") << 4000 << 4000 << true << "internet_lento";
    }
    void slowAnswers() {
        QFETCH(int, timeoutMs);
        QFETCH(int, tookMs);
        QFETCH(bool, slow);
        QFETCH(QString, reason);
        // The handler moves the clock while the request is under way, so the service reads a start
        // and an end exactly tookMs apart. The body must not be empty, since that would turn the
        // answer into a failure.
        server().on("GET", kProbePath, [tookMs](StandinRequest&) {
            Clock::advanceForTests(tookMs);
            return StandinReply::json(Json{{"success", true}});
        });
        const NetworkHealthResult r = check(timeoutMs);
        server().restoreDefaultRoutes();
        // Slow is a remark on a good answer here: even the 5 s of 4 row stays ok and differs just
        // in its flag and reason.
        QVERIFY(r.ok);
        QCOMPARE(r.slow, slow);
        QCOMPARE(r.reason, reason);
        QCOMPARE(qint64(r.latency.count()), qint64(tookMs));
    }

    // A head or a first chunk that never comes within the limit: the
    // server holds it far longer than the (shortened) limit.
    void timeouts_data() {
        // The reason names the limit as asked for, not the scaled wait: 4000 gives "timeout_4s"
        // although the test really waits about 40 ms.
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<bool>("headHeld");
        QTest::addColumn<QString>("reason");
        QTest::newRow("head too late") << 4000 << true << "timeout_4s";
        QTest::newRow("first chunk too late") << 4000 << false << "timeout_4s";
        QTest::newRow("10 s probe times out") << 10000 << true << "timeout_10s";
    }
    void timeouts() {
        QFETCH(int, timeoutMs);
        QFETCH(bool, headHeld);
        QFETCH(QString, reason);
        Http::setTimeScaleForTests(0.01);  // limits of 40 and 100 ms
        // The conditional below yields the field itself, so one assignment sets either delayMs,
        // which holds back the head, or headThenPauseMs, which sends the head and then holds back
        // the body.
        StandinBehaviour b;
        (headHeld ? b.delayMs : b.headThenPauseMs) = 30000;
        server().setBehaviour(kProbePath, b);
        const NetworkHealthResult r = check(timeoutMs);
        QVERIFY(!r.ok);
        // A timeout is both not ok and slow, unlike an HTTP error such as 503, which is not ok and
        // not slow.
        QVERIFY(r.slow);
        QCOMPARE(r.reason, reason);
    }

    // The media question probes with the smaller of the asked limit and 4 s: 10000 becomes 4 s,
    // 2000 stays 2 s.
    void mediaProbeTimeoutIsCapped_data() {
        QTest::addColumn<int>("asked");
        QTest::addColumn<QString>("reason");
        QTest::newRow("default 10 s probes with 4 s") << 10000 << "timeout_4s";
        QTest::newRow("2 s probes with 2 s") << 2000 << "timeout_2s";
    }
    void mediaProbeTimeoutIsCapped() {
        QFETCH(int, asked);
        QFETCH(QString, reason);
        // The limits shrink to 200 ms for 4 s and 100 ms for 2 s. An uncapped 10 s would be 500 ms
        // and also run out before the 3000 ms delay, so it is the reason text that proves the cap.
        Http::setTimeScaleForTests(0.05);
        StandinBehaviour b;
        b.delayMs = 3000;
        server().setBehaviour(kProbePath, b);
        QVERIFY(!await(health().canUseOnlineMedia(asked)));
        QCOMPARE(health().lastResult.value()->reason, reason);
    }

    void threeFailuresSwitchAutomaticModeOnAndGoodProbeOff() {
        QSignalSpy automatic(&health().offlineOnlyAutomatic, &NotifierBase::changed);
        // Both keys are stored before any notifier changes, and the result
        // comes before the mode flags.
        QStringList heard;
        // The fallbacks are the opposite of what is expected at the switch: a missing
        // "offlineOnly" reads 0 and a missing "offlineOnlyManual" reads 1. So "1/0" can appear
        // only when both keys are really stored.
        const auto record = [&](const char* name) {
            heard << QStringLiteral("%1 stored=%2/%3")
                         .arg(QLatin1String(name))
                         .arg(prefs().getBool("offlineOnly").value_or(false))
                         .arg(prefs().getBool("offlineOnlyManual").value_or(true));
        };
        connect(&health().lastResult, &NotifierBase::changed, this, [&] { record("result"); });
        connect(&health().offlineOnly, &NotifierBase::changed, this, [&] { record("offline"); });
        connect(&health().offlineOnlyAutomatic, &NotifierBase::changed, this, [&] { record("automatic"); });
        failProbes();
        check();
        // 5 s is past the 4 s window of a failed result, so the next check is a real probe and
        // counts as another failure in a row.
        Clock::advanceForTests(5000);
        check();
        Clock::advanceForTests(5000);
        QVERIFY(!health().offlineOnly.value());
        QVERIFY(!await(health().canUseOnlineMedia()));  // the third failure in a row
        QCOMPARE(probes(), 3);
        QVERIFY(health().offlineOnly.value());
        QVERIFY(health().offlineOnlyAutomatic.value());
        QCOMPARE(prefs().getBool("offlineOnly"), std::optional<bool>(true));
        QCOMPARE(prefs().getBool("offlineOnlyManual"), std::optional<bool>(false));
        QCOMPARE(automatic.count(), 1);
        // The probe's result is heard first; the switch stores, then flips the flags.
        QCOMPARE(heard.mid(heard.size() - 2), (QStringList{"offline stored=1/0", "automatic stored=1/0"}));
        heard.clear();

        // While automatic, the cache is bypassed, and a good probe ends the mode.
        server().clearBehaviours();
        // The clock has not moved since the third failure, so a cached answer would still say no.
        // A yes proves that the automatic mode asked the server again.
        QVERIFY(await(health().canUseOnlineMedia()));
        QCOMPARE(probes(), 4);
        QVERIFY(!health().offlineOnly.value());
        QVERIFY(!health().offlineOnlyAutomatic.value());
        QCOMPARE(prefs().getBool("offlineOnly"), std::optional<bool>(false));
        QCOMPARE(prefs().getBool("offlineOnlyManual"), std::optional<bool>(false));
        QCOMPARE(health().consecutiveFailures(), 0);
        // The result is announced while the old flags are still stored; both mode notifiers then
        // see the keys already at 0/0.
        QCOMPARE(heard, (QStringList{"result stored=1/0", "offline stored=0/0", "automatic stored=0/0"}));
        // The lambdas refer to locals of this function but are connected with the test object as
        // context, which lives on. Left connected, they would write to destroyed variables in
        // later tests.
        disconnect(&health().lastResult, nullptr, this, nullptr);
        disconnect(&health().offlineOnly, nullptr, this, nullptr);
        disconnect(&health().offlineOnlyAutomatic, nullptr, this, nullptr);
    }

    void automaticModeProbesDespiteFreshOkCache() {
        check();  // a fresh ok result
        // The second argument says whether the mode is manual; false makes it the automatic one.
        // The clock stands still, so the second probe cannot come from an expired result.
        QVERIFY(health().setOfflineOnlyState(true, false));
        QVERIFY(health().offlineOnlyAutomatic.value());
        QVERIFY(await(health().canUseOnlineMedia()));
        QCOMPARE(probes(), 2);
        QVERIFY(!health().offlineOnly.value());
    }

    // In the first row one failure plus a fresh one makes two, short of three. In the second row
    // two failures are followed 1 s later by a cached one, which must not count as the third, so
    // the probes stay at 2.
    void tooFewFailuresOnlyUpdateLastResult_data() {
        QTest::addColumn<qint64>("gapBeforeMediaCheck");
        QTest::addColumn<int>("earlierFailures");
        QTest::addColumn<int>("expectedProbes");
        QTest::newRow("fresh failure after one earlier") << 5000LL << 1 << 2;
        QTest::newRow("cached failure within 4 s of the second") << 1000LL << 2 << 2;
    }
    void tooFewFailuresOnlyUpdateLastResult() {
        QFETCH(qint64, gapBeforeMediaCheck);
        QFETCH(int, earlierFailures);
        QFETCH(int, expectedProbes);
        failProbes();
        for (int i = 0; i < earlierFailures; ++i) {
            // The clock moves between checks but not after the last, so the age of the last
            // failure is exactly the gap of the row.
            if (i) Clock::advanceForTests(5000);
            check();
        }
        Clock::advanceForTests(gapBeforeMediaCheck);
        QSignalSpy last(&health().lastResult, &NotifierBase::changed);
        QVERIFY(!await(health().canUseOnlineMedia()));
        QCOMPARE(probes(), expectedProbes);
        QVERIFY(!health().offlineOnly.value());
        // Below the threshold the key is not even written as false.
        QVERIFY(!prefs().contains("offlineOnly"));
        QVERIFY(health().lastResult.value().has_value());
        QVERIFY(!health().lastResult.value()->ok);
    }

    void manualModeNeedsNoProbeAndIsNeverLeft() {
        QVERIFY(health().setManualOfflineOnly(true));
        QCOMPARE(prefs().getBool("offlineOnlyManual"), std::optional<bool>(true));
        QVERIFY(!await(health().canUseOnlineMedia()));
        QCOMPARE(probes(), 0);
        QVERIFY(!health().offlineOnlyAutomatic.value());

        // A direct check still probes in manual mode and comes back good; neither handing that
        // result to the restore call nor a successful reconnect may end what the user switched on.
        const NetworkHealthResult good = check();
        QVERIFY(good.ok);
        health().restoreOnlineIfAutoOffline(good);
        QVERIFY(health().offlineOnly.value());

        ConnectivityService connectivity(new ManualConnectivitySource());
        QVERIFY(await(connectivity.reconnect()));
        QVERIFY(health().offlineOnly.value());
        QVERIFY(health().isManualOfflineOnly());

        // Manual failures never become the automatic mode either.
        failProbes();
        // Four rounds, each past the 4 s window, are more than the three failures that would start
        // the automatic mode, so the threshold alone cannot explain that it stays off.
        for (int i = 0; i < 4; ++i) {
            Clock::advanceForTests(5000);
            await(health().canUseOnlineMedia());
        }
        QVERIFY(!health().offlineOnlyAutomatic.value());
        QVERIFY(health().setManualOfflineOnly(false));
        QVERIFY(!health().offlineOnly.value());
        QCOMPARE(prefs().getBool("offlineOnlyManual"), std::optional<bool>(false));
    }

    void storedFlags_data() {
        QTest::addColumn<QVariant>("offline");  // invalid: missing; a string: wrong type
        QTest::addColumn<QVariant>("manual");
        QTest::addColumn<bool>("offlineOnly");
        QTest::addColumn<bool>("automatic");
        QTest::addColumn<bool>("isManual");
        QTest::newRow("empty store") << QVariant() << QVariant() << false << false << false;
        QTest::newRow("manual") << QVariant(true) << QVariant(true) << true << false << true;
        QTest::newRow("automatic") << QVariant(true) << QVariant(false) << true << true << false;
        // With the manual key missing, both the automatic flag and isManual come out true. The two
        // are separate readings of the store with their own fallback, so one cannot be derived by
        // negating the other.
        QTest::newRow("older version: no manual key") << QVariant(true) << QVariant() << true << true << true;
        QTest::newRow("text where a flag is kept") << QVariant("true") << QVariant("yes") << false << false << false;
    }
    void storedFlags() {
        QFETCH(QVariant, offline);
        QFETCH(QVariant, manual);
        QFETCH(bool, offlineOnly);
        QFETCH(bool, automatic);
        QFETCH(bool, isManual);
        // A bool is stored as a bool, another valid value as text, and an invalid QVariant leaves
        // the key absent. Text is not converted on reading: "true" does not switch the mode on.
        const auto put = [this](const char* key, const QVariant& v) {
            if (v.typeId() == QMetaType::Bool) prefs().setBool(key, v.toBool());
            else if (v.isValid()) prefs().setString(key, v.toString());
        };
        put("offlineOnly", offline);
        put("offlineOnlyManual", manual);
        // This is the first use of the service in the test, after both keys are in place.
        QCOMPARE(health().isOfflineOnly(), offlineOnly);
        QCOMPARE(health().offlineOnlyAutomatic.value(), automatic);
        QCOMPARE(health().isManualOfflineOnly(), isManual);
        // Where isManual holds, media is refused without a request, also in the row whose
        // automatic flag is true, so the manual reading wins there.
        if (isManual) {
            QVERIFY(!await(health().canUseOnlineMedia()));
            QCOMPARE(probes(), 0);
        }
    }
};

// Builds a main() with a core application, enough for sockets and the event loop without a
// display. The moc include is needed because the class with Q_OBJECT is defined in this source
// file.
QTEST_GUILESS_MAIN(TestNetworkHealthService)
#include "tst_network_health_service.moc"
