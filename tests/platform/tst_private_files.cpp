// The client's own databases and files hold personal data: only their
// owner may read them, and the folders the client makes are owner-only.
#include "platform/box_store.h"
#include "platform/preferences_store.h"
#include "platform/private_files.h"
#include "platform/whole_file.h"
#include "support/test_env.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtTest>

namespace {
// Permission bits as the system has them (the "user" bits of Qt mirror the
// owner's for the current user, so they are left out).
QFileDevice::Permissions bits(const QString& path) {
    return QFileInfo(path).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
}
const auto kOwnerFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
const auto kOwnerFolder = kOwnerFile | QFileDevice::ExeOwner;
}  // namespace

class TestPrivateFiles : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { TestEnv::resetAll(); }

    void preferencesDatabaseIsOwnerOnly() {
        const QString folder = TestEnv::dir() + QStringLiteral("/datos/app");
        PreferencesStore::openInstanceAt(folder);
        auto& prefs = PreferencesStore::instance();
        QVERIFY(prefs.isOpen());
        QVERIFY(prefs.setString(QStringLiteral("usuario_correo"), QStringLiteral("ana@example.com")));
        QCOMPARE(bits(folder), kOwnerFolder);
        QCOMPARE(bits(TestEnv::dir() + QStringLiteral("/datos")), kOwnerFolder);
        const QStringList files = QDir(folder).entryList(QDir::Files);
        QVERIFY(!files.isEmpty());
        for (const QString& f : files) QVERIFY2(bits(QDir(folder).filePath(f)) == kOwnerFile, qPrintable(f));
    }

    // An older install made them readable by everyone: opening tightens them.
    void existingPreferencesAreTightened() {
        const QString folder = TestEnv::dir() + QStringLiteral("/antiguas");
        PreferencesStore::openInstanceAt(folder);
        QVERIFY(PreferencesStore::instance().setString(QStringLiteral("k"), QStringLiteral("v")));
        const QString db = QDir(folder).filePath(QDir(folder).entryList(QDir::Files).constFirst());
        QFile::setPermissions(folder, kOwnerFolder | QFileDevice::ReadOther | QFileDevice::ExeOther);
        for (const QString& f : QDir(folder).entryList(QDir::Files))
            QFile::setPermissions(QDir(folder).filePath(f), kOwnerFile | QFileDevice::ReadOther);
        PreferencesStore::openInstanceAt(folder);
        QCOMPARE(PreferencesStore::instance().getString(QStringLiteral("k")).value_or(QString()), QStringLiteral("v"));
        QCOMPARE(bits(folder), kOwnerFolder);
        QCOMPARE(bits(db), kOwnerFile);
    }

    // An unreadable database is moved aside; the new one is owner-only too.
    void replacementOfAnUnreadableDatabaseIsOwnerOnly() {
        const QString folder = TestEnv::dir() + QStringLiteral("/rotas");
        QVERIFY(QDir().mkpath(folder));
        const QString path = QDir(folder).filePath(PreferencesStore::kFileName);
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, '\x5a'));
        f.close();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(".*"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(".*"));
        PreferencesStore store(folder);
        QVERIFY(store.isOpen());
        QVERIFY(store.setString(QStringLiteral("k"), QStringLiteral("v")));
        QCOMPARE(bits(path), kOwnerFile);
    }

    // The favourites box sits at the data root, which may be the user's own
    // documents folder: that folder keeps its permissions, the box is
    // owner-only, and folders made for it are owner-only.
    void boxFilesAreOwnerOnly() {
        const QString existing = TestEnv::dir() + QStringLiteral("/documentos");
        QVERIFY(QDir().mkpath(existing));
        const auto shared = kOwnerFolder | QFileDevice::ReadOther | QFileDevice::ExeOther;
        QFile::setPermissions(existing, shared);
        {
            auto box = Box::open(QStringLiteral("favorites_songs"), existing);
            QVERIFY(box);
            QVERIFY(box->put(QStringLiteral("1"), Json{{"id", "1"}}));
            for (const QString& f : QDir(existing).entryList(QDir::Files))
                QVERIFY2(bits(QDir(existing).filePath(f)) == kOwnerFile, qPrintable(f));
        }
        QCOMPARE(bits(existing), shared);
        const QString made = existing + QStringLiteral("/nueva/caja");
        QVERIFY(Box::open(QStringLiteral("otra"), made));
        QCOMPARE(bits(made), kOwnerFolder);
        QCOMPARE(bits(existing + QStringLiteral("/nueva")), kOwnerFolder);
    }

    void wholeFilesAndTheirFoldersAreOwnerOnly() {
        const QString path = TestEnv::dir() + QStringLiteral("/raiz/vexa_music/canciones.json");
        QVERIFY(writeWholeFile(path, QByteArrayLiteral("[]")).ok());
        QCOMPARE(bits(path), kOwnerFile);
        QCOMPARE(bits(QFileInfo(path).absolutePath()), kOwnerFolder);
        // A rewrite keeps it owner-only.
        QVERIFY(writeWholeFile(path, QByteArrayLiteral("[1]")).ok());
        QCOMPARE(bits(path), kOwnerFile);
    }
};

QTEST_GUILESS_MAIN(TestPrivateFiles)
#include "tst_private_files.moc"
