// What the running client writes to its diagnostic output: every message,
// Qt's own included, passes through the secret redaction.
#include "main.h"
#include "platform/secure_store.h"
#include "support/test_env.h"

#include <QLoggingCategory>
#include <QTemporaryFile>
#include <QtTest>

#include <cstdio>
#include <unistd.h>

namespace {
Q_LOGGING_CATEGORY(lcQtLike, "qt.gui.test")

// Sends this process's standard error into a file while it lives.
class StderrCapture {
public:
    StderrCapture() {
        m_file.open();
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        ::dup2(m_file.handle(), STDERR_FILENO);
    }
    ~StderrCapture() { restore(); }
    QByteArray text() {
        restore();
        m_file.seek(0);
        return m_file.readAll();
    }

private:
    void restore() {
        if (m_saved < 0) return;
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }
    QTemporaryFile m_file;
    int m_saved = -1;
};
}  // namespace

class TestAppOutput : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        TestEnv::resetAll();
        await(SecureStore::instance().remove(QStringLiteral("token")));
    }

    void qtMessagesAreRedactedOnceTheAppRuns() {
        QWidget window;
        window.resize(1280, 720);
        QCOMPARE(app::start({}, &window), 0);
        StderrCapture capture;
        // What Qt prints when no browser can open a recovery link.
        qCWarning(lcQtLike, "Unable to detect a web browser to launch '%s'",
                  "http://127.0.0.1:1/restablecer?token=SECRETO1");
        qWarning("Authorization: Bearer SECRETO2");
        qDebug() << R"({"password":"SECRETO3"})";
        const QByteArray out = capture.text();
        QVERIFY2(!out.contains("SECRETO"), out.constData());
        QVERIFY2(out.contains("restablecer?token=***"), out.constData());
        QVERIFY2(out.contains("Bearer ***"), out.constData());
    }
};

QTEST_MAIN(TestAppOutput)
#include "tst_app_output.moc"
