// What the running client writes to its diagnostic output: every message,
// Qt's own included, passes through the secret redaction.
#include "main.h"
#include "platform/http.h"
#include "platform/logging.h"
#include "platform/secure_store.h"
#include "support/log_capture.h"
#include "support/test_env.h"

#include <QLoggingCategory>
#include <QProcess>
#include <QtTest>
#include <cstdio>
#include <cstdlib>

namespace {
Q_LOGGING_CATEGORY(lcQtLike, "qt.gui.test")

void emitSecrets() {
    // What Qt prints when no browser can open a recovery link.
    qCWarning(lcQtLike, "Unable to detect a web browser to launch '%s'",
              "http://127.0.0.1:1/restablecer?token=SECRETO1");
    qWarning("Authorization: Bearer SECRETO2");
    qDebug() << R"({"password":"SECRETO3"})";
}

// A copy of this program started with VEXA_REDACT_AT_EXIT writes, at the
// very end of the process (after every static object is destroyed), what
// the redaction makes of a secret, and ends.
void redactAtTheEnd() {
    const QByteArray out = redactSecrets(QStringLiteral("Authorization: Bearer SECRETO9")).toUtf8();
    std::fputs(out.constData(), stdout);
    std::fflush(stdout);
}
const bool g_endProbe = [] {
    if (!std::getenv("VEXA_REDACT_AT_EXIT")) return false;
    // Registered before the redaction's first use, so it runs after the
    // redaction's own objects would be destroyed.
    std::atexit(&redactAtTheEnd);
    redactSecrets(QStringLiteral("?token=x"));
    std::exit(0);
}();
}  // namespace

class TestAppOutput : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        // No case here is about the server's time limits: a machine busy on
        // every core must not turn a slow answer into a failed load.
        Http::setTimeScaleForTests(4.0);
        TestEnv::resetAll();
        await(SecureStore::instance().remove(QStringLiteral("token")));
    }

    // The app's start puts the redaction in front of whatever handles the
    // process's messages (here the capture, standing for the default
    // output).
    void qtMessagesAreRedactedOnceTheAppRuns() {
        LogCapture output;
        QWidget window;
        window.resize(1280, 720);
        QCOMPARE(app::start({}, &window), 0);
        output.lines.clear();
        emitSecrets();
        installRedactingMessageHandler();  // a second installation changes nothing
        emitSecrets();
        const QString all = output.lines.join(QLatin1Char('\n'));
        QCOMPARE(output.lines.size(), 6);
        QVERIFY2(!all.contains(QStringLiteral("SECRETO")), qPrintable(all));
        QCOMPARE(output.lines.filter(QStringLiteral("restablecer?token=***")).size(), 2);
        QCOMPARE(output.lines.filter(QStringLiteral("Bearer ***")).size(), 2);
    }

    // A message logged while the process ends (a signal's last words, a
    // warning from a destructor) is redacted as well.
    void messagesAtTheProcessEndAreRedactedToo() {
        QProcess probe;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VEXA_REDACT_AT_EXIT"), QStringLiteral("1"));
        probe.setProcessEnvironment(env);
        probe.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(probe.waitForFinished(60000));
        const QString out = QString::fromUtf8(probe.readAllStandardOutput());
        QCOMPARE(out, QStringLiteral("Authorization: Bearer ***"));
        QCOMPARE(probe.exitCode(), 0);
    }
};

QTEST_MAIN(TestAppOutput)
#include "tst_app_output.moc"
