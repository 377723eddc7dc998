// A data file replaced by a link to a device (/dev/zero never ends), a pipe,
// or grown past its bound is refused by its reader before it is read whole:
// the downloads index at start and the saved queue at sign-in read nothing
// of it, and the memory stays where it was.
#include "platform/whole_file.h"
#include "services/cola_reproduccion_service.h"
#include "services/downloads_index.h"
#include "support/resident_memory.h"
#include "support/test_env.h"
#include "utils/app_directories.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>

#include <sys/stat.h>

namespace {
struct Reader {
    std::function<QString()> path;
    std::function<bool()> read;  // true: the reader took the file as data
};

Reader indexReader() {
    return {[] { return AppDirectories::indexFilePath().value(); }, [] { return DownloadsIndex::read().ok(); }};
}
Reader queueReader() {
    return {[] { return QueueService::instance()._getFilePath().value(); },
            [] {
                // A refused queue file is set aside and the start goes on with an
                // empty queue: no song comes from it.
                await(QueueService::instance().loadQueue());
                return QFileInfo::exists(QueueService::instance()._getFilePath().value());
            }};
}
}  // namespace
Q_DECLARE_METATYPE(Reader)

class TestDataFilesBounded : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { TestEnv::server(); }
    void init() {
        TestEnv::resetAll();
        QueueService::resetForTests();
        AppDirectories::setMusicDirectory(QDir(TestEnv::dir()).filePath(QStringLiteral("datos")));
    }
    void cleanup() { QueueService::resetForTests(); }

    void aDeviceOrAPipeAtADataFileIsNotRead_data() {
        QTest::addColumn<Reader>("reader");
        QTest::addColumn<QString>("kind");
        QTest::newRow("downloads index, /dev/zero") << indexReader() << "zero";
        QTest::newRow("downloads index, pipe") << indexReader() << "pipe";
        QTest::newRow("saved queue, /dev/zero") << queueReader() << "zero";
        QTest::newRow("downloads index, over its bound") << indexReader() << "huge";
    }
    void aDeviceOrAPipeAtADataFileIsNotRead() {
        QFETCH(Reader, reader);
        QFETCH(QString, kind);
        const QString path = reader.path();
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile::remove(path);
        if (kind == QLatin1String("zero")) {
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        } else if (kind == QLatin1String("pipe")) {
            // Nobody ever writes to it: a read would wait for ever.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else {
            QFile big(path);
            QVERIFY(big.open(QIODevice::WriteOnly));
            QVERIFY(big.resize(kDefaultReadBoundBytes + 1));  // sparse: no disk used
        }
        const qint64 before = resident_memory::currentBytes();
        resident_memory::resetPeakResident();
        QVERIFY(!reader.read());
        if (resident_memory::figuresMeanWhatTheProgramHolds())
            QVERIFY2(resident_memory::peakBytes() - before < 32LL * 1024 * 1024,
                     qPrintable(QString::number((resident_memory::peakBytes() - before) / 1024 / 1024)));
        const Result<QByteArray> direct = readWholeFile(path);
        QVERIFY(!direct);
        QVERIFY(direct.error().startsWith(QStringLiteral("FileSystemException")));
    }

    // A file within its bound is read whole; a link to one is read too.
    void aRegularFileWithinItsBoundIsRead() {
        const QString file = QDir(TestEnv::dir()).filePath(QStringLiteral("datos.json"));
        QVERIFY(writeWholeFile(file, "[1,2,3]").ok());
        QCOMPARE(readWholeFile(file).value(), QByteArray("[1,2,3]"));
        QVERIFY(!readWholeFile(file, 3).ok());
        const QString link = QDir(TestEnv::dir()).filePath(QStringLiteral("enlace.json"));
        QVERIFY(QFile::link(file, link));
        QCOMPARE(readWholeFile(link).value(), QByteArray("[1,2,3]"));
    }
};

QTEST_MAIN(TestDataFilesBounded)
#include "tst_data_files_bounded.moc"
