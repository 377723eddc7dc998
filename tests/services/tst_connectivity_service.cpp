#include "platform/clock.h"
#include "platform/http.h"
#include "platform/preferences_store.h"
#include "services/connectivity_service.h"
#include "support/test_env.h"

namespace {
const QString kProbePath = QStringLiteral("/api/v3/app/config");

QStringList g_logged;
// A plain function, as the Qt message handler is a function pointer and can't carry a capture;
// hence the global list. It passes nothing on to the handler it replaces.
void captureLog(QtMsgType, const QMessageLogContext&, const QString& text) { g_logged << text; }
// Keeps the state lines in the order they were logged, so that other messages don't upset the
// exact comparisons.
QStringList stateLines() {
    QStringList out;
    for (const QString& line : g_logged)
        if (line.startsWith(QLatin1String("Estado de internet:"))) out << line;
    return out;
}
}  // namespace

class TestConnectivityService : public QObject {
    Q_OBJECT
    QtMessageHandler m_previousHandler = nullptr;
    StandinServer& server() { return TestEnv::server(); }
    NetworkHealthService& health() { return NetworkHealthService::instance(); }
    int probes() { return server().countRequests(kProbePath); }
    // The server still answers, but with a 503: a reply that isn't a success counts as offline
    // too.
    void failProbes() {
        StandinBehaviour b;
        b.status = 503;
        server().setBehaviour(kProbePath, b);
    }
    // Waits for the end of the running check, whatever its result; the caller must still look at
    // isOnline().
    static bool settle(ConnectivityService& c) {
        return waitUntil([&c] { return !c.isChecking(); });
    }

private Q_SLOTS:
    void initTestCase() { server(); }
    void init() {
        TestEnv::resetAll();
        NetworkHealthService::resetForTests();
        Clock::setFixedForTests(1'700'000'000'000);
        g_logged.clear();
        m_previousHandler = qInstallMessageHandler(captureLog);
    }
    // Qt Test calls this after a failed test too, so the capturing handler never outlives its
    // test.
    void cleanup() { qInstallMessageHandler(m_previousHandler); }

    void startsOptimisticAndStaysQuietWhenOnline() {
        ConnectivityService c(new ManualConnectivitySource());
        // The check is running already, but its result arrives only once settle() lets events
        // through, so a spy attached here misses none of it.
        QSignalSpy spy(&c, &NotifierBase::changed);
        QVERIFY(c.isOnline());
        QVERIFY(c.isChecking());
        QVERIFY(settle(c));
        QCOMPARE(probes(), 1);
        QVERIFY(c.isOnline());
        QVERIFY(!c.isSlow());
        QVERIFY(!c.isRetrying());
        QCOMPARE(spy.count(), 0);  // same state as before: no log, no notification
        QCOMPARE(stateLines(), QStringList());
    }

    void unreachableServerRetriesUntilBack() {
        failProbes();
        ConnectivityService c(new ManualConnectivitySource());
        // Set before the first check ends, because that failure is what starts the retry.
        c.setRetryIntervalForTests(30);
        QSignalSpy spy(&c, &NotifierBase::changed);
        QVERIFY(settle(c));
        QVERIFY(!c.isOnline());
        QVERIFY(c.isRetrying());
        QCOMPARE(spy.count(), 1);

        // The retry timer, not an event, notices the server coming back.
        server().clearBehaviours();
        Clock::advanceForTests(4000);
        QVERIFY(waitUntil([&] { return c.isOnline(); }));
        QVERIFY(!c.isRetrying());
        QCOMPARE(spy.count(), 2);
        QCOMPARE(stateLines(), (QStringList{"Estado de internet: online=false lento=false",
                                            "Estado de internet: online=true lento=false"}));
    }

    // The machine's network stays up (no connectivity event) while the
    // server stops answering: the watch notices it after a minute.
    void aServerGoneForAMinuteTurnsOfflineAndTheFirstGoodProbeBack() {
        ConnectivityService c(new ManualConnectivitySource());  // the system events never fire here
        QVERIFY(settle(c));
        QVERIFY(c.isOnline());
        QVERIFY(c.isWatching());
        QCOMPARE(c.watchIntervalMs(), ConnectivityService::kWatchIntervalMs);
        QSignalSpy spy(&c, &NotifierBase::changed);

        StandinBehaviour gone;
        gone.resetConnection = true;
        server().setBehaviour(kProbePath, gone);
        // The first check has probed already, so the ticks are counted from here and not from
        // zero.
        const int before = probes();
        // Ticks of the watch 15 s apart: 0, 15, 30, 45 s of failures.
        for (int tick = 0; tick < 4; ++tick) {
            // Called directly in place of waiting for the timer. The first failure falls at 0 s
            // and the loop leaves the clock at 60 s, so the call after it is the first to see a
            // full minute of failures.
            await(c._watchServer());
            QVERIFY2(c.isOnline(), qPrintable(QString::number(tick)));
            QVERIFY(!health().offlineOnly.value());
            Clock::advanceForTests(15000);
        }
        // Every tick probes, the cache is skipped (a reset kept-alive
        // connection may be tried twice by the network layer).
        QVERIFY(probes() >= before + 4);
        QCOMPARE(spy.count(), 0);
        await(c._watchServer());  // 60 s of failures
        QVERIFY(!c.isOnline());
        QVERIFY(health().offlineOnly.value());
        QVERIFY(health().offlineOnlyAutomatic.value());
        // The watch and the retry take turns: the watch runs while online, the retry while
        // offline.
        QVERIFY(!c.isWatching());
        QVERIFY(c.isRetrying());
        QCOMPARE(spy.count(), 1);

        // Back on the first good probe of the retry.
        server().clearBehaviours();
        Clock::advanceForTests(ConnectivityService::kRetryIntervalMs);
        await(c._checkInternet());
        QVERIFY(c.isOnline());
        QVERIFY(!health().offlineOnly.value());
        QVERIFY(c.isWatching());
        QCOMPARE(spy.count(), 2);
    }

    // One failed check is enough for isOnline() to turn false, but the shared offline-only mode
    // waits for the third in a row: the constructor's check and the two made here. A single good
    // check ends both.
    void threeFailedChecksSwitchTheAutomaticOfflineModeOn() {
        failProbes();
        ConnectivityService c(new ManualConnectivitySource());
        QVERIFY(settle(c));
        QVERIFY(!c.isOnline());
        QVERIFY(!health().offlineOnly.value());
        Clock::advanceForTests(ConnectivityService::kRetryIntervalMs);
        await(c._checkInternet());
        QVERIFY(!health().offlineOnly.value());
        Clock::advanceForTests(ConnectivityService::kRetryIntervalMs);
        await(c._checkInternet());
        QVERIFY(health().offlineOnly.value());
        QVERIFY(health().offlineOnlyAutomatic.value());
        server().clearBehaviours();
        Clock::advanceForTests(ConnectivityService::kRetryIntervalMs);
        await(c._checkInternet());
        QVERIFY(c.isOnline());
        QVERIFY(!health().offlineOnly.value());
    }

    void eventDuringACheckIsDropped() {
        StandinBehaviour slow;
        // Keeps the first check open long enough for both events to arrive during it.
        slow.delayMs = 100;
        server().setBehaviour(kProbePath, slow);
        auto* source = new ManualConnectivitySource();
        ConnectivityService c(source);
        source->emitChange();
        source->emitChange();
        QVERIFY(settle(c));
        QCOMPARE(probes(), 1);
        // Once settled, an event checks again (here answered from the cache).
        Clock::advanceForTests(46000);
        source->emitChange();
        QVERIFY(settle(c));
        QCOMPARE(probes(), 2);
    }

    void checkEndsAutomaticOfflineMode() {
        // The mode is on before the service exists, so the constructor's own check is what ends
        // it, and the stored preference must follow.
        QVERIFY(health().setOfflineOnlyState(true, false));
        ConnectivityService c(new ManualConnectivitySource());
        QVERIFY(settle(c));
        QVERIFY(!health().offlineOnly.value());
        QCOMPARE(PreferencesStore::instance().getBool("offlineOnly"), std::optional<bool>(false));
    }

    void reconnectForcesAProbeAndAlwaysNotifies() {
        ConnectivityService c(new ManualConnectivitySource());
        QVERIFY(settle(c));
        QSignalSpy spy(&c, &NotifierBase::changed);
        QVERIFY(await(c.reconnect()));  // the cached ok result is not used
        QCOMPARE(probes(), 2);
        // The state was online before and after, which an ordinary check passes over in silence;
        // reconnect() notifies all the same.
        QCOMPARE(spy.count(), 1);

        failProbes();
        // A minute of real time, so the retry timer can't slip in a probe or a notification before
        // the next reconnect().
        c.setRetryIntervalForTests(60000);
        QVERIFY(!await(c.reconnect()));
        QVERIFY(!c.isOnline());
        QVERIFY(c.isRetrying());
        QCOMPARE(spy.count(), 2);

        server().clearBehaviours();
        QVERIFY(health().setOfflineOnlyState(true, false));
        QVERIFY(await(c.reconnect()));
        QVERIFY(!c.isRetrying());
        QVERIFY(!health().offlineOnly.value());
    }

    void disposeStopsRetrying() {
        failProbes();
        auto* source = new ManualConnectivitySource();
        ConnectivityService c(source);
        QVERIFY(settle(c));
        QVERIFY(c.isRetrying());
        c.dispose();
        QVERIFY(!c.isRetrying());
        Clock::advanceForTests(5000);
        source->emitChange();
        // An event marks the service as checking before emitChange() returns, so looking straight
        // away is enough to show that none began.
        QVERIFY(!c.isChecking());
        QCOMPARE(probes(), 1);
    }

    void systemSourceWithOrWithoutBackend() {
        // Whatever this machine offers, the service starts and checks.
        ConnectivityService c;
        // Without an argument the service makes its own source, the one that listens to the
        // system.
        QVERIFY(qobject_cast<SystemConnectivitySource*>(c.source()));
        QVERIFY(settle(c));
        QVERIFY(c.isOnline());
    }
};

QTEST_GUILESS_MAIN(TestConnectivityService)
#include "tst_connectivity_service.moc"
