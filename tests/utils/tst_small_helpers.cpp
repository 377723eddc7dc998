/*
 * Checks helpers that turn input into text or a decision, and the service that loads the app's
 * configuration. The wording and duration tests are tables: a _data slot fills the rows and the
 * slot of the same name compares one call per row. The configuration tests talk to the test
 * server, and each one resets both the environment and the service first, since a load is
 * remembered for the rest of the process. A test then sets the server's behaviour and the log
 * lines it expects before it starts the load.
 */
#include "platform/http.h"
#include "services/config_service.h"
#include "support/test_env.h"
#include "utils/format_playback_duration.h"
#include "utils/user_error_message.h"
#include "utils/web_download_gate.h"

class TestSmallHelpers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void errorWording_data() {
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("expected");
        const QString slow = "El servidor tardó demasiado en responder. Inténtalo de nuevo.";
        const QString net = "No pudimos conectarnos. Revisa tu conexión e inténtalo de nuevo.";
        const QString auth = "Tu sesión ya no es válida. Vuelve a iniciar sesión.";
        const QString fallback = "No pudimos completar la operación. Inténtalo de nuevo.";
        // A null string gets the same general sentence as text that matches no rule.
        QTest::newRow("absent") << QString() << fallback;
        QTest::newRow("unmatched") << "algo raro" << fallback;
        QTest::newRow("Timeout any case") << "TimeoutException after 10000 ms" << slow;
        QTest::newRow("timed out") << "the operation timed out" << slow;
        QTest::newRow("failed host lookup") << "SocketException: Failed host lookup: 'x'" << net;
        QTest::newRow("network") << "Network is unreachable" << net;
        QTest::newRow("401") << "HTTP 401" << auth;
        QTest::newRow("403") << "status 403" << auth;
        QTest::newRow("unauthorized") << "Unauthorized" << auth;
        // This row and the ones like it fix the order of the rules: time limits first, then
        // network, then session. "timeout and 401" fits two rules and must get the time limit
        // wording.
        QTest::newRow("timeout before 401") << "timeout and 401" << slow;
        QTest::newRow("timeout before refused") << "Connection refused after timeout" << slow;
        QTest::newRow("socket before 401") << "SocketException 401" << net;
        QTest::newRow("host lookup any case") << "HOST LOOKUP failed" << net;
        QTest::newRow("failed host") << "Failed host x" << net;
        QTest::newRow("connection") << "CONNECTION closed" << net;
        QTest::newRow("timed out before network") << "network timed out" << slow;
        QTest::newRow("403 inside text") << "código 403: prohibido" << auth;
        // The two spellings part at the s or z, so the match must stop before that letter and
        // ignore case.
        QTest::newRow("unauthor prefix") << "UNAUTHORISED" << auth;
    }
    void errorWording() {
        QFETCH(QString, error);
        QFETCH(QString, expected);
        QCOMPARE(userErrorMessage(error), expected);
    }
    // A second argument replaces the general sentence when no rule matches.
    void callerFallback() { QCOMPARE(userErrorMessage("zzz", "Otra cosa."), QString("Otra cosa.")); }

    void durations_data() {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << qint64(0) << "00:00";
        QTest::newRow("negative") << qint64(-5000) << "00:00";
        // Part seconds are cut off, not rounded: 59900 / 1000 gives 59, where rounding would show
        // 01:00.
        QTest::newRow("59.9 s") << qint64(59900) << "00:59";
        QTest::newRow("3:07") << qint64(187000) << "03:07";
        QTest::newRow("3599 s") << qint64(3599000) << "59:59";
        // The hour field appears from 3600 s on and has no leading zero, while 3599 s is still 59
        // * 60 + 59, or 59:59.
        QTest::newRow("one hour") << qint64(3600000) << "1:00:00";
        QTest::newRow("1:02:03") << qint64(3723000) << "1:02:03";
        QTest::newRow("ten hours") << qint64(36005000) << "10:00:05";
    }
    void durations() {
        QFETCH(qint64, ms);
        QFETCH(QString, expected);
        QCOMPARE(formatPlaybackDurationMs(ms), expected);
    }

    void gateAllows() { QCOMPARE(await(WebDownloadGate::interceptOrAllow()), false); }

    void configLoadedOncePerProcess() {
        auto& server = TestEnv::server();
        TestEnv::resetAll();
        ConfigService::resetForTests();
        auto first = ConfigService::load();
        // Started before the first load is awaited, so the two overlap. The third load comes after
        // both are done, so a count of one covers joining a running request as well as reusing a
        // finished one.
        auto second = ConfigService::load();
        await(std::move(first));
        await(std::move(second));
        await(ConfigService::load());
        QCOMPARE(server.countRequests("/api/v3/app/config"), 1);
    }

    void configFailuresLogged_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("reset");
        QTest::addColumn<QString>("line");  // a regular expression of the whole log line
        QTest::newRow("status") << 503 << false << "^ERROR: API /app/config no respondio correctamente: 503$";
        QTest::newRow("not found") << 404 << false << "^ERROR: API /app/config no respondio correctamente: 404$";
        // A reset connection yields no HTTP status, and its error text can vary, so the pattern
        // only asks for some text after the colon.
        QTest::newRow("connection reset") << 0 << true << "^ERROR cargando config: \\S.*";
    }
    void configFailuresLogged() {
        QFETCH(int, status);
        QFETCH(bool, reset);
        QFETCH(QString, line);
        auto& server = TestEnv::server();
        TestEnv::resetAll();
        ConfigService::resetForTests();
        StandinBehaviour b;
        b.status = status;
        b.resetConnection = reset;
        server.setBehaviour("/api/v3/app/config", b);
        // Must come before the load. Qt Test also fails the test if the expected message never
        // arrives, so this line is the check that the failure was logged.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(line));
        await(ConfigService::load());
        // The network stack may resend a GET once on a reset reused connection.
        QVERIFY(server.countRequests("/api/v3/app/config") >= 1);
    }
    void configFetchHasATimeLimit() {
        auto& server = TestEnv::server();
        TestEnv::resetAll();
        ConfigService::resetForTests();
        StandinBehaviour hung;
        hung.delayMs = 600000;
        server.setBehaviour("/api/v3/app/config", hung);
        // 8 s become 80 ms; the server would answer after ten minutes.
        Http::setTimeScaleForTests(0.01);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^ERROR cargando config: .*Timeout"));
        await(ConfigService::load());
        // The scale is shared by the whole process, so it goes back to normal for the tests that
        // follow.
        Http::setTimeScaleForTests(1.0);
    }
    void configSuccessLogsNothing() {
        TestEnv::server();
        TestEnv::resetAll();
        ConfigService::resetForTests();
        // Set before the load, as it only catches warnings logged from here on.
        QTest::failOnWarning(QRegularExpression("ERROR"));
        await(ConfigService::load());
    }
};

QTEST_GUILESS_MAIN(TestSmallHelpers)
#include "tst_small_helpers.moc"
