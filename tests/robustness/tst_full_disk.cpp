// A write that cannot be completed keeps the old file whole and is told.
//
// Two ways of filling the disk: the file layer answering "no space left"
// after a given number of bytes (every machine), and a real small tmpfs
// mounted in a user namespace (`unshare -rm`), where this program runs
// again with VEXA_FULL_DISK_MOUNT set and its cases inside; that part is
// skipped, saying why, where the namespace cannot be made.
#include "core/app_frame.h"
#include "platform/preferences_store.h"
#include "presentation/playlist_page_data.h"
#include "platform/user_notices.h"
#include "servicios/vexa_services.h"
#include "platform/whole_file.h"
#include "services/download_service.h"
#include "services/downloads_index.h"
#include "services/favorites_service.h"
#include "services/network_health_service.h"
#include "services/offline_lyrics_service.h"
#include "services/offline_metadata_cache.h"
#include "services/offline_playlist_copy.h"
#include "standin_media_size.h"
#include "support/log_capture.h"
#include "support/standin_songs.h"
#include "support/test_env.h"
#include "utils/app_directories.h"
#include "widgets/snack_bar_host.h"

#include <QApplication>
#include <QDir>
#include <QProcess>

namespace {
const char* const kMountVariable = "VEXA_FULL_DISK_MOUNT";
const char* const kKindVariable = "VEXA_FULL_DISK_KIND";

SongList someSongs(int count, const QString& prefix) {
    SongList out;
    for (int i = 1; i <= count; ++i) {
        Song::Init init;
        init.id = QString::number(i);
        init.title = prefix + QStringLiteral(" canción número %1 con un título largo").arg(i);
        init.artist = QStringLiteral("Artista %1").arg(i);
        out << Song::make(std::move(init));
    }
    return out;
}

QByteArray fileBytes(const QString& path) { return readWholeFile(path).valueOr(QByteArrayLiteral("<no se pudo leer>")); }

// Names in the folder other than the ones given: the temporary files of a
// refused write must be gone.
QStringList leftovers(const QString& folder, const QStringList& expected) {
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : expected) names.removeAll(name);
    return names;
}

// After TestEnv::resetAll(), which gives the test a fresh temporary folder:
// a root taken before it would lie in the folder it just removed, and what
// is written there would outlive the test.
void prepare(const QString& root) {
    NetworkHealthService::resetForTests();
    OfflineMetadataCache::instance().clear();
    AppDirectories::setMusicDirectory(root);
    setStandinMinimumMediaBytes(TestEnv::server(), 0, 0);
}

QString shownNotice() {
    AppFrame frame;
    return frame.snackBars()->currentText();
}

// Fills what is left of the file system holding `folder`.
bool fillDisk(const QString& folder) {
    QFile filler(QDir(folder).filePath(QStringLiteral("relleno")));
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return false;
    const QByteArray block(4096, 'x');
    while (filler.write(block) == block.size()) {
    }
    // A tmpfs may still take a few bytes in a page of its own.
    const QByteArray byte(1, 'x');
    while (filler.write(byte) == 1) {
    }
    return true;
}
}  // namespace

// The cases run inside the namespace, on the real small file system: what
// a session saved there before the disk became full (or read-only).
class FullDiskInside : public QObject {
    Q_OBJECT
    QString mount = qEnvironmentVariable(kMountVariable);
    QString kind = qEnvironmentVariable(kKindVariable);
    QByteArray oldIndex, oldLyrics;
    QString music() const { return mount + QStringLiteral("/vexa_music"); }
    QString index() const { return music() + QStringLiteral("/canciones.json"); }
    QString lyrics() const { return AppDirectories::lyricsFilePath(QStringLiteral("1")).value(); }
    QString prefsFolder() const { return mount + QStringLiteral("/preferencias"); }
    bool full() const { return kind == QLatin1String("lleno"); }
    QString cause() const { return full() ? QStringLiteral("el disco está lleno") : QStringLiteral("el disco no admite escritura"); }

private Q_SLOTS:
    void initTestCase() {
        TestEnv::server();
        TestEnv::resetAll();
        prepare(mount);
        {
            PreferencesStore saved(prefsFolder());
            QVERIFY(saved.isOpen());
            QVERIFY(saved.setString("userId", "7"));
            QVERIFY(saved.setString("tema", "oscuro"));
        }
        QVERIFY(DownloadsIndex::rewrite(someSongs(8, QStringLiteral("vieja"))).ok());
        QVERIFY(OfflineLyricsService().save(QStringLiteral("1"), Json{{"letra", "la letra de antes"}}));
        QVERIFY(FavoritesService::saveFavoritesLocally(someSongs(5, QStringLiteral("favorita")), QStringLiteral("7")).ok());
        FavoritesService::resetForTests();  // the next start opens the box anew
        oldIndex = fileBytes(index());
        oldLyrics = fileBytes(lyrics());
        QVERIFY(oldIndex.size() > 1000);
        QVERIFY(oldIndex.size() < 16 * 1024);  // below QSaveFile's buffer: written only at its commit
        if (full())
            QVERIFY(fillDisk(mount));
        else
            QCOMPARE(QProcess::execute(QStringLiteral("mount"), {"-o", "remount,ro", mount}), 0);
    }
    void init() { UserNotices::resetForTests(); }

    // The first case to open the favourites box on the refusing disk: the
    // log says once that the box stays read-only because the disk refuses
    // writes, never that a whole box is unreadable, however many saves try
    // it for writing again.
    void aReadOnlyBoxIsLoggedOnceAsSuch() {
        FavoritesService::resetForTests();
        LogCapture log;
        QCOMPARE(FavoritesService::loadFavoritesLocally(QStringLiteral("7")).size(), 5);
        for (int i = 6; i <= 8; ++i)
            QVERIFY(!FavoritesService::saveFavoritesLocally(someSongs(i, QStringLiteral("favorita")), QStringLiteral("7")).ok());
        const QStringList unreadable = log.lines.filter(QStringLiteral("ilegible"));
        QVERIFY2(unreadable.isEmpty(), qPrintable(unreadable.join(QLatin1Char('\n'))));
        const QStringList readOnly = log.lines.filter(QStringLiteral("favorites_songs abierta solo para lectura"));
        QCOMPARE(readOnly.size(), 1);
        QVERIFY2(readOnly.first().contains(QStringLiteral("el disco no admite escrituras")), qPrintable(readOnly.first()));
        FavoritesService::resetForTests();
    }

    void oldFilesStayAndTheScreenSaysSo() {
        const Result<Unit> written = DownloadsIndex::rewrite(someSongs(9, QStringLiteral("nueva")));
        QVERIFY(!written.ok());
        QVERIFY2(written.error().contains(full() ? "disco lleno" : "carpeta no escribible"), qPrintable(written.error()));
        QCOMPARE(fileBytes(index()), oldIndex);
        QVERIFY(!OfflineLyricsService().save(QStringLiteral("1"), Json{{"letra", "otra"}}));
        QCOMPARE(fileBytes(lyrics()), oldLyrics);
        QCOMPARE(leftovers(music(), {"canciones.json"}), QStringList());
        const QString folderCause = full() ? QStringLiteral("el disco está lleno") : QStringLiteral("la carpeta no se puede escribir");
        QCOMPARE(shownNotice(), DownloadsIndex::kWriteFailedLead + QStringLiteral(": ") + folderCause + QLatin1Char('.'));

        // A download is told by its real cause, not as a network error.
        UserNotices::resetForTests();
        QVERIFY(!await(DownloadService::downloadSongWithProgress(catalogueSong(2))));
        QCOMPARE(shownNotice(), QStringLiteral("No se pudo guardar la descarga: ") + folderCause + QLatin1Char('.'));
        QCOMPARE(fileBytes(index()), oldIndex);
    }

    // "Mi música" opens on the favourites saved before: the box is read as
    // it stands although it cannot be opened for writing, and a change
    // that cannot be kept is told.
    void favouritesAreReadAndAFailedSaveIsTold() {
        const SongList kept = FavoritesService::loadFavoritesLocally(QStringLiteral("7"));
        QCOMPARE(kept.size(), 5);
        QCOMPARE(kept.first()->title, someSongs(1, QStringLiteral("favorita")).first()->title);
        // The same list again (a sync that brings nothing new) needs no
        // write: it is no failure and tells nothing.
        QVERIFY(FavoritesService::saveFavoritesLocally(kept, QStringLiteral("7")).ok());
        QVERIFY(UserNotices::instance().history().isEmpty());
        QVERIFY(!FavoritesService::saveFavoritesLocally(someSongs(6, QStringLiteral("favorita")), QStringLiteral("7")).ok());
        QCOMPARE(shownNotice(), FavoritesService::kSaveFailedNotice);
        QCOMPARE(FavoritesService::loadFavoritesLocally(QStringLiteral("7")).size(), 5);
        FavoritesService::resetForTests();
    }

    // The saved preferences are read although nothing can be written; the
    // session runs on them from memory, told once, and a sign-in is kept.
    void preferencesAreReadAndTheSessionKept() {
        PreferencesStore::openInstanceAt(prefsFolder());
        auto& prefs = PreferencesStore::instance();
        QCOMPARE(prefs.getString("userId").value_or(""), QString("7"));
        QCOMPARE(prefs.getString("tema").value_or(""), QString("oscuro"));
        QVERIFY(!prefs.setString("tema", "claro"));
        QCOMPARE(prefs.getString("tema").value_or(""), QString("claro"));
        const Result<bool> signedIn = await(VexaService::create()->login(QStringLiteral("pedro"), QStringLiteral("pedro999")));
        QVERIFY2(signedIn.ok() && signedIn.value(), qPrintable(signedIn.error()));
        QVERIFY(prefs.getString("userId").value_or("7") != QStringLiteral("7"));
        QCOMPARE(UserNotices::instance().history().size(), 1);
        const QString notice = UserNotices::instance().history().first();
        QVERIFY2(notice.contains(cause()) && notice.contains("Los cambios de esta sesión no se guardarán"), qPrintable(notice));
        QCOMPARE(shownNotice(), notice);
    }

    // Once the disk takes writes again, the favourites box opened read-only
    // at the start is opened for writing by the next save: the rest of the
    // session keeps its changes.
    void favouritesSaveLandsOnceTheDiskIsFree() {
        prepare(mount);  // the data root again, in the preferences opened above
        FavoritesService::resetForTests();
        QCOMPARE(FavoritesService::loadFavoritesLocally(QStringLiteral("7")).size(), 5);
        QVERIFY(!FavoritesService::saveFavoritesLocally(someSongs(6, QStringLiteral("favorita")), QStringLiteral("7")).ok());
        if (full())
            QVERIFY(QFile::remove(QDir(mount).filePath(QStringLiteral("relleno"))));
        else
            QCOMPARE(QProcess::execute(QStringLiteral("mount"), {"-o", "remount,rw", mount}), 0);
        const Result<Unit> saved = FavoritesService::saveFavoritesLocally(someSongs(7, QStringLiteral("favorita")), QStringLiteral("7"));
        QVERIFY2(saved.ok(), qPrintable(saved.error()));
        QVERIFY(!UserNotices::instance().isStanding(user_notice::kFavoritesTopic));
        FavoritesService::resetForTests();
        QCOMPARE(FavoritesService::loadFavoritesLocally(QStringLiteral("7")).size(), 7);
        FavoritesService::resetForTests();
    }
};

class TestFullDisk : public QObject {
    Q_OBJECT
    QString root;
    QString music() const { return root + QStringLiteral("/vexa_music"); }

private Q_SLOTS:
    void initTestCase() { TestEnv::server(); }
    void init() {
        TestEnv::resetAll();
        root = TestEnv::dir() + QStringLiteral("/datos");
        prepare(root);
    }
    void cleanup() { whole_file::setSpaceLeftForTests(-1); }

    // The file layer takes `space` bytes and then answers "no space left":
    // each writer keeps its old file and answers the failure.
    void shortWriteKeepsTheOldFile_data() {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<qint64>("space");
        for (const char* writer : {"índice", "letra", "archivo"}) {
            QTest::addRow("%s, nada de espacio", writer) << QString::fromUtf8(writer) << qint64(0);
            QTest::addRow("%s, diez bytes", writer) << QString::fromUtf8(writer) << qint64(10);
        }
        QTest::newRow("archivo, falta el último byte") << QStringLiteral("archivo") << qint64(4999);
    }
    void shortWriteKeepsTheOldFile() {
        QFETCH(QString, writer);
        QFETCH(qint64, space);
        QString path;
        std::function<bool()> write;
        if (writer == QStringLiteral("índice")) {
            path = music() + QStringLiteral("/canciones.json");
            QVERIFY(DownloadsIndex::rewrite(someSongs(4, QStringLiteral("vieja"))).ok());
            write = [] { return DownloadsIndex::rewrite(someSongs(6, QStringLiteral("nueva"))).ok(); };
        } else if (writer == QStringLiteral("letra")) {
            path = AppDirectories::lyricsFilePath(QStringLiteral("1")).value();
            QVERIFY(OfflineLyricsService().save(QStringLiteral("1"), Json{{"letra", "antes"}}));
            write = [] { return OfflineLyricsService().save(QStringLiteral("1"), Json{{"letra", std::string(3000, 'l')}}); };
        } else {
            path = music() + QStringLiteral("/cola.json");
            QVERIFY(writeWholeFile(path, QByteArrayLiteral("[\"la cola de antes\"]")).ok());
            write = [path] { return writeWholeFile(path, QByteArray(5000, 'n')).ok(); };
        }
        const QByteArray before = fileBytes(path);
        whole_file::setSpaceLeftForTests(space);
        QVERIFY(!write());
        QCOMPARE(fileBytes(path), before);
        QCOMPARE(leftovers(QFileInfo(path).absolutePath(), {QFileInfo(path).fileName()}), QStringList());
        whole_file::setSpaceLeftForTests(-1);
        QVERIFY(write());
        QVERIFY(fileBytes(path) != before);
    }

    // The index's failure reaches the window; a download that could not be
    // written names the full disk.
    void theScreenSaysSo() {
        QVERIFY(DownloadsIndex::rewrite(someSongs(4, QStringLiteral("vieja"))).ok());
        whole_file::setSpaceLeftForTests(100);
        QVERIFY(!DownloadsIndex::rewrite(someSongs(6, QStringLiteral("nueva"))).ok());
        QCOMPARE(shownNotice(), DownloadsIndex::kWriteFailedLead + QStringLiteral(": el disco está lleno."));

        UserNotices::resetForTests();
        QVERIFY(!await(DownloadService::downloadSongWithProgress(catalogueSong(3))));
        QCOMPARE(shownNotice(), QStringLiteral("No se pudo guardar la descarga: el disco está lleno."));
        QVERIFY(!QFileInfo::exists(music() + QStringLiteral("/3.mp3")));
        QCOMPARE(leftovers(music(), {"canciones.json"}), QStringList());

        whole_file::setSpaceLeftForTests(-1);
        QVERIFY(await(DownloadService::downloadSongWithProgress(catalogueSong(3))));
        QVERIFY(!UserNotices::instance().isStanding(DownloadService::kDiskNoticeTopic));
    }

    // The lyrics saved beside a download and a playlist's offline copy are
    // written with nobody waiting on screen: their failure is told over
    // every screen with its cause, once, and a write that lands clears it.
    void unwatchedWritesAreTold() {
        const Json playlist{{"id", 5}, {"nombre", "Para el viaje"}, {"canciones", Json::array()}};
        whole_file::setSpaceLeftForTests(0);
        QVERIFY(!OfflineLyricsService().save(QStringLiteral("1"), Json{{"letra", "la letra"}}));
        QCOMPARE(shownNotice(), QStringLiteral("No se pudo guardar la letra para usar sin conexión: el disco está lleno."));
        QVERIFY(!OfflineLyricsService().save(QStringLiteral("2"), Json{{"letra", "otra letra"}}));
        PlaylistPageData::savePlaylistJson(playlist);
        QCOMPARE(shownNotice(), QStringLiteral("No se pudo guardar la copia sin conexión de la playlist: el disco está lleno."));
        PlaylistPageData::savePlaylistJson(playlist);
        QCOMPARE(UserNotices::instance().history().size(), 2);
        QVERIFY(!QFileInfo::exists(music() + QStringLiteral("/playlist_5.json")));

        whole_file::setSpaceLeftForTests(-1);
        QVERIFY(OfflineLyricsService().save(QStringLiteral("1"), Json{{"letra", "la letra"}}));
        PlaylistPageData::savePlaylistJson(playlist);
        QVERIFY(QFileInfo::exists(music() + QStringLiteral("/playlist_5.json")));
        QVERIFY(!UserNotices::instance().isStanding(OfflineLyricsService::kNoticeTopic));
        QVERIFY(!UserNotices::instance().isStanding(offline_playlist_copy::kNoticeTopic));
    }

    // The same on a real small file system, full and then read-only.
    void realSmallFileSystem_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("lleno") << QStringLiteral("lleno");
        QTest::newRow("solo lectura") << QStringLiteral("solo-lectura");
    }
    void realSmallFileSystem() {
        QFETCH(QString, kind);
        QTemporaryDir mount;
        const QString script = QStringLiteral("mount -t tmpfs -o size=192k,mode=0700 vexa-prueba \"$0\" && exec \"$1\"");
        // The namespace and the mount alone first: where they cannot be
        // made, the case is skipped with the system's reason.
        QProcess probe;
        probe.start(QStringLiteral("unshare"), {"-rm", "--", "sh", "-c", "mount -t tmpfs -o size=64k vexa-prueba \"$0\"", mount.path()});
        if (!probe.waitForFinished(30000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
            QSKIP(qPrintable(QStringLiteral("no se puede montar un tmpfs en un espacio de nombres de usuario (unshare -rm): ") +
                             QString::fromLocal8Bit(probe.readAllStandardError()).trimmed() + probe.errorString()));
        QProcess inside;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kMountVariable), mount.path());
        env.insert(QString::fromLatin1(kKindVariable), kind);
        inside.setProcessEnvironment(env);
        inside.setProcessChannelMode(QProcess::MergedChannels);
        inside.start(QStringLiteral("unshare"), {"-rm", "--", "sh", "-c", script, mount.path(), QCoreApplication::applicationFilePath()});
        QVERIFY(inside.waitForFinished(240000));
        const QByteArray output = inside.readAll();
        QVERIFY2(inside.exitStatus() == QProcess::NormalExit && inside.exitCode() == 0, output.constData());
        for (const char* name : {"aReadOnlyBoxIsLoggedOnceAsSuch", "oldFilesStayAndTheScreenSaysSo", "favouritesAreReadAndAFailedSaveIsTold",
                                 "preferencesAreReadAndTheSessionKept",
                                 "favouritesSaveLandsOnceTheDiskIsFree"})
            QVERIFY2(output.contains(QByteArray("PASS   : FullDiskInside::") + name + "()"), output.constData());
    }
};

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    if (qEnvironmentVariableIsSet(kMountVariable)) {
        FullDiskInside inside;
        return QTest::qExec(&inside, argc, argv);
    }
    TestFullDisk test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_full_disk.moc"
