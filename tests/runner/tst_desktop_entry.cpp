// The desktop entry beside the program: valid for the desktop's tools and
// registering the client as the handler of "vexamusic:" links.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

class TestDesktopEntry : public QObject {
    Q_OBJECT
    QString path() const { return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("vexa_music.desktop")); }

private Q_SLOTS:
    void validatesCleanly() {
        const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
        QVERIFY2(!validator.isEmpty(), "desktop-file-validate (desktop-file-utils) is missing: run scripts/setup");
        QVERIFY(QFile::exists(path()));
        QProcess p;
        p.start(validator, {path()});
        QVERIFY(p.waitForFinished(30000));
        const QByteArray out = p.readAllStandardOutput() + p.readAllStandardError();
        QVERIFY2(p.exitCode() == 0, out.constData());
        // Hints and warnings count too: the file must be clean.
        QVERIFY2(out.trimmed().isEmpty(), out.constData());
    }

    void handlesTheSchemeAndTakesTheLink() {
        QFile f(path());
        QVERIFY(f.open(QIODevice::ReadOnly | QIODevice::Text));
        QMap<QString, QString> keys;
        for (const QByteArray& raw : f.readAll().split('\n')) {
            const QString line = QString::fromUtf8(raw).trimmed();
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            if (eq > 0) keys.insert(line.left(eq), line.mid(eq + 1));
        }
        QVERIFY(keys.value(QStringLiteral("MimeType")).split(QLatin1Char(';')).contains(QStringLiteral("x-scheme-handler/vexamusic")));
        // The link reaches the program as its argument.
        QCOMPARE(keys.value(QStringLiteral("Exec")), QStringLiteral("vexa_music %u"));
        QCOMPARE(keys.value(QStringLiteral("Type")), QStringLiteral("Application"));
    }
};

QTEST_GUILESS_MAIN(TestDesktopEntry)
#include "tst_desktop_entry.moc"
