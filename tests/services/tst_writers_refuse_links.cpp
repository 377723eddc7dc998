// A symbolic link planted at the name of a file the client writes (a
// downloaded song, its cover, the downloads index, the queue) is never
// written through: the writer reports failure and the link's target keeps
// its content.
#include "platform/box_store.h"
#include "platform/preferences_store.h"
#include "platform/whole_file.h"
#include "reproductores/playback_controller.h"
#include "services/artwork_cache.h"
#include "services/cola_reproduccion_service.h"
#include "services/download_service.h"
#include "services/downloads_index.h"
#include "services/offline_metadata_cache.h"
#include "standin_media_size.h"
#include "support/log_capture.h"
#include "support/playback_fixtures.h"
#include "support/playback_rig.h"
#include "support/standin_songs.h"
#include "support/test_env.h"
#include "utils/app_directories.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>
#include <functional>

namespace {
constexpr qint64 kAudioBytes = 400 * 1024;
constexpr qint64 kCoverBytes = 80 * 1024;
// Content placed behind the links. The tests compare it byte for byte after a refused write, so
// even an appended or truncated victim would show.
const QByteArray kVictim = "[{\"id\":\"ajeno\",\"title\":\"no tocar\"}]\n";

// init() makes this the music directory, and dataDir() is the folder below it that the tests swap
// for a link.
QString root() { return QDir(TestEnv::dir()).filePath(QStringLiteral("datos")); }
QString dataDir() { return root() + QStringLiteral("/vexa_music"); }

// Each writer: where it writes, and the write itself (true: reported done).
struct Writer {
    // A function rather than a finished path: QtTest calls a _data slot before init(), so the rows
    // are built before the music directory has been set for them. The path is worked out only when
    // the test body asks.
    std::function<QString()> target;
    std::function<bool()> write;
};

// The id in the target path and the song being written must agree: catalogueSong(1) is stored
// under id "1". The same holds for the cover below.
Writer songWriter() {
    return {[] { return AppDirectories::songFilePath(QStringLiteral("1")).value(); },
            [] { return await(DownloadService::downloadSongWithProgress(catalogueSong(1))); }};
}
Writer coverWriter() {
    return {[] { return AppDirectories::coverFilePath(QStringLiteral("1")).value(); },
            [] { return await(DownloadService::downloadCover(catalogueSong(1))); }};
}
Writer indexWriter() {
    return {[] { return AppDirectories::indexFilePath().value(); },
            [] { return DownloadsIndex::upsert(*catalogueSong(1)).ok(); }};
}
// The write refills the controller each time it is called, so the second, refused save starts from
// the same two songs as the first one. The index and the current song both point at the first
// entry, which keeps the controller's state consistent.
Writer queueWriter() {
    return {[] { return QueueService::instance()._getFilePath().value(); },
            [] {
                PlaybackController& c = PlaybackController::instance();
                c.queue = playback_fixtures::songs({"1", "2"});
                c.currentIndex = 0;
                c.currentSongNotifier.setValue(c.queue[0]);
                return await(QueueService::instance().saveQueue(false)).ok();
            }};
}
}  // namespace
// QFETCH and addColumn carry a Writer inside a QVariant, which needs this declaration. It
// specialises a Qt template, so it has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(Writer)

class TestWritersRefuseLinks : public QObject {
    Q_OBJECT
    PlaybackRig rig;

private Q_SLOTS:
    void initTestCase() { TestEnv::server(); }
    // Runs before every data row, not once per test function. If the rig fails to set up, QVERIFY
    // leaves here and QtTest skips the test body.
    void init() {
        TestEnv::resetAll();
        QVERIFY(rig.setUp());
        QueueService::resetForTests();
        setStandinMinimumMediaBytes(TestEnv::server(), kAudioBytes, kCoverBytes);
        AppDirectories::setMusicDirectory(root());
        OfflineMetadataCache::instance().clear();
    }
    // Undoes init() in reverse: the queue service is reset while the rig is still up.
    void cleanup() {
        QueueService::resetForTests();
        rig.tearDown();
    }

    void aLinkAtTheTargetIsRefused_data() {
        QTest::addColumn<Writer>("writer");
        QTest::newRow("downloaded song") << songWriter();
        QTest::newRow("downloaded cover") << coverWriter();
        QTest::newRow("downloads index") << indexWriter();
        QTest::newRow("queue file") << queueWriter();
    }
    // Runs the same writer twice, first on a free name and then with a link in the file's place,
    // so the link is the only difference between success and refusal.
    void aLinkAtTheTargetIsRefused() {
        QFETCH(Writer, writer);
        // Without a link the writer works, so a refusal below is the link's.
        QVERIFY(writer.write());
        const QString target = writer.target();
        // Removing the file also proves that the first write landed at this path, since remove()
        // fails on a missing file. The name has to be free because QFile::link() does not replace
        // an existing file.
        QVERIFY(QFile::remove(target));
        const QString victim = TestEnv::dir() + QStringLiteral("/victima.txt");
        QFile::remove(victim);
        QVERIFY(writeWholeFile(victim, kVictim).ok());
        QVERIFY(QFile::link(victim, target));
        LogCapture log;
        QVERIFY(!writer.write());
        QCOMPARE(readWholeFile(victim).value(), kVictim);
        // The link must still be there: a writer that swapped it for a regular file would spare
        // the victim but would not have refused.
        QVERIFY(QFileInfo(target).isSymLink());
        QCOMPARE(log.startingWith(QStringLiteral("❌ No se escribe a través de un enlace")).size() > 0, true);
    }

    // A dangling link is refused too (the write would create its target).
    void aDanglingLinkIsRefused() {
        const QString target = AppDirectories::indexFilePath().value();
        // No write has run in this test, so the folder that will hold the link has to be made by
        // hand.
        QVERIFY(QDir().mkpath(QFileInfo(target).absolutePath()));
        const QString victim = TestEnv::dir() + QStringLiteral("/no_existe.txt");
        QFile::remove(victim);
        QVERIFY(QFile::link(victim, target));
        QVERIFY(!DownloadsIndex::upsert(*catalogueSong(1)).ok());
        // The check goes to the target's own path, where a write through the link would have
        // created a file.
        QVERIFY(!QFileInfo::exists(victim));
    }

    // A folder below the data folder replaced by a link (or the data folder
    // itself) is not followed: nothing lands where the link points.
    void aLinkedFolderBelowTheDataFolderIsRefused_data() {
        QTest::addColumn<Writer>("writer");
        QTest::addColumn<QString>("folder");
        QTest::newRow("covers folder") << coverWriter() << QStringLiteral("/covers");
        // An empty folder leaves dataDir() unchanged below, so the link takes the place of the
        // data folder itself.
        QTest::newRow("data folder, cover") << coverWriter() << QString();
        QTest::newRow("data folder, song") << songWriter() << QString();
        QTest::newRow("data folder, index") << indexWriter() << QString();
    }
    void aLinkedFolderBelowTheDataFolderIsRefused() {
        QFETCH(Writer, writer);
        QFETCH(QString, folder);
        // Besides proving that the writer works, this first write creates the folder that is then
        // replaced.
        QVERIFY(writer.write());
        const QString linked = dataDir() + folder;
        QVERIFY(QDir(linked).removeRecursively());
        const QString elsewhere = TestEnv::dir() + QStringLiteral("/otra_carpeta");
        QVERIFY(QDir().mkpath(elsewhere));
        QVERIFY(QFile::link(elsewhere, linked));
        LogCapture log;
        QVERIFY(!writer.write());
        // Hidden entries are listed too, so a leftover dot-file would also fail the test.
        QCOMPARE(QDir(elsewhere).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
        QVERIFY(log.startingWith(QStringLiteral("❌ No se escribe a través de un enlace")).size() > 0);
    }

    // The two SQLite stores refuse a link at their name: an existing target
    // keeps its mode and content; a dangling one gets no database, -wal or
    // -shm where it points.
    void aStoreRefusesALinkAtItsName_data() {
        QTest::addColumn<QString>("store");
        QTest::addColumn<bool>("dangling");
        QTest::newRow("favourites box, existing target") << "box" << false;
        QTest::newRow("favourites box, dangling") << "box" << true;
        QTest::newRow("preferences, existing target") << "preferences" << false;
        QTest::newRow("preferences, dangling") << "preferences" << true;
    }
    void aStoreRefusesALinkAtItsName() {
        QFETCH(QString, store);
        QFETCH(bool, dangling);
        const QString folder = TestEnv::dir() + QStringLiteral("/almacen");
        QVERIFY(QDir().mkpath(folder));
        // The name comes from each store's own helper or constant, so the link sits exactly where
        // the store will look for its database.
        const QString name = store == QLatin1String("box") ? QDir(folder).filePath(Box::fileNameFor(QStringLiteral("liked_songs")))
                                                          : QDir(folder).filePath(QString::fromLatin1(PreferencesStore::kFileName));
        const QString victim = TestEnv::dir() + QStringLiteral("/ajeno.db");
        if (!dangling) {
            QVERIFY(writeWholeFile(victim, kVictim).ok());
            // Group and others may read the victim, so a store that tightened the mode through the
            // link would be noticed.
            QVERIFY(QFile::setPermissions(victim, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                                      QFileDevice::ReadOther));
        }
        // Read back rather than reusing the flags set above, because QFileInfo also reports the
        // current user's rights. In the dangling rows there is no file and the value goes unused.
        const QFileDevice::Permissions before = QFileInfo(victim).permissions();
        QVERIFY(QFile::link(victim, name));
        LogCapture log;
        if (store == QLatin1String("box")) {
            // Box::open() reports refusal through its result, while a PreferencesStore is always
            // constructed and has to be asked whether it is open.
            QVERIFY(!Box::open(QStringLiteral("liked_songs"), folder));
        } else {
            PreferencesStore prefs(folder);
            QVERIFY(!prefs.isOpen());
        }
        QVERIFY(QFileInfo(name).isSymLink());
        if (dangling) {
            // The empty suffix stands for the database file itself, next to the two side files
            // SQLite may create.
            for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
                QVERIFY2(!QFileInfo::exists(victim + suffix), qPrintable(victim + suffix));
        } else {
            QCOMPARE(readWholeFile(victim).value(), kVictim);
            QCOMPARE(QFileInfo(victim).permissions(), before);
        }
    }

    // The folders the client makes for its data and its cover store are
    // owner-only.
    void dataFoldersAreOwnerOnly() {
        // These two calls come first because they are what makes the client create its folders.
        QVERIFY(QueueService::instance()._getFilePath().ok());
        QVERIFY(await(DownloadService::downloadCover(catalogueSong(1))));
        const auto owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
        ArtworkCacheManager::setRootFolderForTests(TestEnv::dir() + QStringLiteral("/cache/portadas"));
        const QString artwork = ArtworkCacheManager::balanced().folder();
        for (const QString& dir : {dataDir(), dataDir() + QStringLiteral("/covers"), artwork,
                                   QFileInfo(artwork).absolutePath()}) {
            const QFileDevice::Permissions p = QFileInfo(dir).permissions();
            // Removes the rights an owner may hold and requires nothing to be left. Mode 0700
            // leaves 0, while 0755 leaves the read and execute bits of group and others. The User
            // flags are let through because Qt reports the current user's rights in them as well.
            QVERIFY2((p & ~(owner | QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser)) == 0,
                     qPrintable(dir));
        }
    }
};

QTEST_MAIN(TestWritersRefuseLinks)
#include "tst_writers_refuse_links.moc"
