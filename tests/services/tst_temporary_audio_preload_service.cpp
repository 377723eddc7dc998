// The preload window against the stand-in: files fetched after the settle,
// bursts of window updates collapsing into the last one, the size floor,
// attaching and removing files, and a folder private to the user.
#include "core/app_hooks.h"
#include "core/app_wiring.h"
#include "platform/preferences_store.h"
#include "platform/whole_file.h"
#include "services/app_api_config.h"
#include "services/temporary_audio_preload_service.h"
#include "servicios/settings_notifier.h"
#include "reproductores/playback_controller.h"
#include "reproductores/playback_hooks.h"
#include "services/network_health_service.h"
#include "services/remote_playback_service.h"
#include "support/log_capture.h"
#include "support/recording_engine.h"
#include "widgets/audio_selector.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
// The test's own cache root. init() exports it as XDG_CACHE_HOME, which is how the service comes
// to write under the paths built here.
QString cacheRoot() { return QDir(TestEnv::dir()).filePath(QStringLiteral("cache")); }
QString preloadDir() { return cacheRoot() + QStringLiteral("/vexa_music/audio_preload"); }
// Songs from sized() carry no audio format and no test here sets a quality, so the names end in
// "_v3_high.mp3". "2" gives "2_v3_high.mp3".
QString fileOf(const QString& id) { return preloadDir() + QLatin1Char('/') + id + QStringLiteral("_v3_high.mp3"); }

// A song whose stream answers `bytes` bytes (`query` added to its address).
SongPtr sized(const QString& id, qint64 bytes = 70000, const QString& query = QString()) {
    Song::Init init;
    init.id = id;
    init.title = QStringLiteral("Canción ") + id;
    // The size is filled in first, then id and query in a single call, so a percent sign in either
    // is not taken for a placeholder. 65536, "2" and "?respuesta=206" give
    // "/media/precarga/65536/2.mp3?respuesta=206".
    init.mediaKey = AppApiConfig::serviceBaseUrl() + QStringLiteral("/media/precarga/%1/%2.mp3%3").arg(bytes).arg(id, query);
    return Song::make(init);
}

// Ids start at 1 while indexes start at 0, so q[1] is song "2". The expectations below rely on
// this shift.
SongList sizedSongs(int n) {
    SongList out;
    for (int i = 1; i <= n; ++i) out << sized(QString::number(i));
    return out;
}

void setCount(int count) {
    auto& prefs = PreferencesStore::instance();
    prefs.setBool(SettingsNotifier::kPreloadInitialized, true);
    // The count can change between two updates on one service:
    // countZeroEmptiesTheFolderAndEveryTemporaryPath goes from 2 to 0 that way.
    prefs.setInt(SettingsNotifier::kPreloadQueueCount, count);
}

// Only the size matters to these tests, not the content. Tests that write into the preload folder
// make sure it exists first.
void writeBytes(const QString& path, qint64 size) { QVERIFY(writeWholeFile(path, QByteArray(size, 'x')).ok()); }

// Ids whose audio the stand-in was asked for, in order.
QStringList requestedIds() {
    // "/media/precarga/70000/2.mp3" is cut to "2.mp3" and then to "2". A song fetched twice is
    // listed twice, so comparing the list also rules out repeated downloads.
    QStringList out;
    for (const StandinRequest& r : TestEnv::server().requestsTo(QStringLiteral("/media/precarga/*")))
        out << r.path.section(QLatin1Char('/'), -1).section(QLatin1Char('.'), 0, 0);
    return out;
}

QStringList filesInFolder() {
    // Hidden and system entries are included so that dot files and broken links cannot go
    // unnoticed. Sorting by name makes the list comparable, and a folder that does not exist gives
    // an empty list.
    return QDir(preloadDir()).entryList(QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}
}  // namespace

// Each test sets a count, builds a queue and calls updateWindow() with the index of the current
// song. The call attaches files already on disk before it returns, while downloads wait for the
// settle and end with the task. Tests that look at the first stage therefore hold the task and
// await it later. Requests, files, temporary paths and ready calls are then checked against each
// other.
class TestTemporaryAudioPreload : public QObject {
    Q_OBJECT
    QStringList ready;
    TemporaryAudioPreloadService& service() { return TemporaryAudioPreloadService::instance(); }
    // The callback writes to a member, which init() clears, so the list holds the ids reported
    // during one test in the order they came.
    TemporaryAudioPreloadService::ReadyCallback onReady() {
        return [this](SongPtr s) { ready << s->id; };
    }

private Q_SLOTS:
    void initTestCase() { TestEnv::server(); }
    void init() {
        TestEnv::resetAll();
        // Set before the service is reset and before any window is updated, so that no file lands
        // in the real cache of whoever runs the tests.
        qputenv("XDG_CACHE_HOME", cacheRoot().toLocal8Bit());
        TemporaryAudioPreloadService::resetForTests();
        ready.clear();
    }
    void cleanup() { TemporaryAudioPreloadService::resetForTests(); }

    void countTwoFetchesTheNextTwoSongsAfterTheSettle() {
        setCount(2);
        const SongList q = sizedSongs(4);
        LogCapture log;
        // The task is kept instead of awaited, so that the state right after the call can be
        // checked.
        auto task = service().updateWindow(q, 0, onReady());
        // Nothing is fetched before the settle.
        QVERIFY(requestedIds().isEmpty());
        await(std::move(task));
        QCOMPARE(requestedIds(), (QStringList{"2", "3"}));
        QCOMPARE(filesInFolder(), (QStringList{"2_v3_high.mp3", "3_v3_high.mp3"}));
        QCOMPARE(q[1]->mediaKeyTemporary.value_or(""), fileOf("2"));
        QCOMPARE(q[2]->mediaKeyTemporary.value_or(""), fileOf("3"));
        QVERIFY(!q[0]->mediaKeyTemporary);  // the current song is never preloaded
        QVERIFY(!q[3]->mediaKeyTemporary);
        QCOMPARE(QFileInfo(fileOf("2")).size(), 70000);
        QCOMPARE(ready, (QStringList{"2", "3"}));
        QCOMPARE(log.startingWith("Precarga temporal lista: ").size(), 2);
        // A second window over the same queue finds the files and fetches nothing.
        TestEnv::server().reset();
        // New song objects are needed: those in q already carry their temporary paths, which would
        // hide whether the second update attached anything.
        const SongList fresh = sizedSongs(4);
        await(service().updateWindow(fresh, 0, onReady()));
        QVERIFY(requestedIds().isEmpty());
        QCOMPARE(fresh[1]->mediaKeyTemporary.value_or(""), fileOf("2"));
        QCOMPARE(fresh[2]->mediaKeyTemporary.value_or(""), fileOf("3"));
    }

    void folderIsPrivateToTheUser() {
        setCount(1);
        await(service().updateWindow(sizedSongs(2), 0, onReady()));
        const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
        for (const QString& d : {preloadDir(), cacheRoot() + QStringLiteral("/vexa_music")}) {
            const QFileInfo info(d);
            QVERIFY(info.isDir());
            // Qt reports the rights of the current user in bits of their own, next to those of the
            // owner. They are masked out, and any right of the group or of others left over makes
            // the comparison fail.
            QCOMPARE(info.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
                     ownerOnly);
        }
        QVERIFY(!preloadDir().startsWith(QDir::tempPath() + QStringLiteral("/vexa_music")));
        // Shows that the service really used the folder whose rights were just checked.
        QCOMPARE(filesInFolder(), QStringList{"2_v3_high.mp3"});
    }

    void folderThatIsALinkIsRefused() {
        setCount(1);
        const QString elsewhere = QDir(TestEnv::dir()).filePath(QStringLiteral("ajena"));
        QVERIFY(QDir().mkpath(elsewhere));
        // Only the parent is created, because the link itself has to take the name of the preload
        // folder.
        QVERIFY(QDir().mkpath(cacheRoot() + QStringLiteral("/vexa_music")));
        QVERIFY(QFile::link(elsewhere, preloadDir()));
        LogCapture log;
        await(service().updateWindow(sizedSongs(2), 0, onReady()));
        QCOMPARE(log.startingWith("Precarga temporal sin carpeta: ").size(), 1);
        // With a count of 1, song 2 would normally be fetched. Without a usable folder the
        // download is not even asked for, and nothing is written through the link.
        QVERIFY(requestedIds().isEmpty());
        QVERIFY(QDir(elsewhere).isEmpty());
    }

    void burstOfUpdatesDownloadsOnlyTheLastWindow() {
        setCount(2);
        const SongList q = sizedSongs(6);
        // The three calls follow each other without an await, so each comes within the settle of
        // the one before. Alone, the windows would be songs 2 and 3, 3 and 4, and 5 and 6.
        auto first = service().updateWindow(q, 0, onReady());
        auto second = service().updateWindow(q, 1, onReady());
        auto third = service().updateWindow(q, 3, onReady());
        // The tasks that were overtaken have to finish as well. One left hanging would block here.
        await(std::move(first));
        await(std::move(second));
        await(std::move(third));
        QCOMPARE(requestedIds(), (QStringList{"5", "6"}));
        QCOMPARE(filesInFolder(), (QStringList{"5_v3_high.mp3", "6_v3_high.mp3"}));
        QCOMPARE(ready, (QStringList{"5", "6"}));
    }

    void countZeroEmptiesTheFolderAndEveryTemporaryPath() {
        setCount(2);
        const SongList q = sizedSongs(3);
        await(service().updateWindow(q, 0, onReady()));
        QCOMPARE(filesInFolder().size(), 2);
        // A file that the service did not name itself also has to go when the count is zero.
        writeBytes(preloadDir() + QStringLiteral("/otro.bin"), 10);
        // A link planted in the folder goes; what it points to stays.
        const QString outside = QDir(TestEnv::dir()).filePath(QStringLiteral("fuera.mp3"));
        writeBytes(outside, 70000);
        QVERIFY(QFile::link(outside, preloadDir() + QStringLiteral("/enlace.mp3")));
        setCount(0);
        await(service().updateWindow(q, 0, onReady()));
        QVERIFY(filesInFolder().isEmpty());
        for (const SongPtr& s : q) QVERIFY(!s->mediaKeyTemporary);
        // Removing the link must not follow it: the file outside keeps its 70000 bytes.
        QCOMPARE(QFileInfo(outside).size(), 70000);
    }

    void sizeFloorAndStatus_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("taken");
        // The floor is 65536 bytes and inclusive: 65535 is refused and 65536 taken. The status 206
        // is accepted like 200 but does not excuse a short body.
        QTest::newRow("one byte under the floor") << qint64(65535) << QString() << false;
        QTest::newRow("at the floor") << qint64(65536) << QString() << true;
        QTest::newRow("206 answer") << qint64(65536) << QStringLiteral("?respuesta=206") << true;
        QTest::newRow("206 answer under the floor") << qint64(65535) << QStringLiteral("?respuesta=206") << false;
        QTest::newRow("empty body") << qint64(0) << QString() << false;
    }
    void sizeFloorAndStatus() {
        QFETCH(qint64, bytes);
        QFETCH(QString, query);
        QFETCH(bool, taken);
        setCount(1);
        const SongList q{sized("1"), sized("2", bytes, query)};
        LogCapture log;
        await(service().updateWindow(q, 0, onReady()));
        // The request is made in every row, so the refusal depends on the answer and not on
        // anything known beforehand.
        QCOMPARE(requestedIds(), QStringList{"2"});
        QCOMPARE(bool(q[1]->mediaKeyTemporary), taken);
        QCOMPARE(filesInFolder(), taken ? QStringList{"2_v3_high.mp3"} : QStringList{});  // no partial file left
        QCOMPARE(ready, taken ? QStringList{"2"} : QStringList{});
        if (taken) QCOMPARE(QFileInfo(fileOf("2")).size(), bytes);
        else QCOMPARE(log.startingWith("Precarga temporal omitida para Canción 2: ").size(), 1);
    }

    void refusedStatusIsSkippedAndTheWindowGoesOn() {
        setCount(2);
        const SongList q = sizedSongs(3);
        // The path has to match the one sized() builds, including its default of 70000 bytes. If
        // that default changes, this line must change with it.
        TestEnv::server().setBehaviour(QStringLiteral("/media/precarga/70000/2.mp3"), StandinBehaviour{.status = 404});
        await(service().updateWindow(q, 0, onReady()));
        QVERIFY(!q[1]->mediaKeyTemporary);
        // One failed song does not end the window: song 3 comes after the refused one and is still
        // fetched.
        QCOMPARE(q[2]->mediaKeyTemporary.value_or(""), fileOf("3"));
        QCOMPARE(filesInFolder(), QStringList{"3_v3_high.mp3"});
    }

    void existingFilesAreAttachedAtOnce() {
        // The window is song 2 alone, so whatever happens to songs 3, 4 and 5 comes from the
        // attach step and not from a download.
        setCount(1);
        QVERIFY(QDir().mkpath(preloadDir()));
        writeBytes(fileOf("3"), 65536);
        // One byte under the floor: the file is not attached, yet it stays on disk because its
        // song is still queued.
        writeBytes(fileOf("4"), 65535);
        writeBytes(preloadDir() + QStringLiteral("/2_v3_medium.mp3"), 70000);  // another quality
        writeBytes(fileOf("9"), 70000);                                       // no longer queued
        writeBytes(fileOf("2") + QStringLiteral(".part"), 70000);
        const QString outside = QDir(TestEnv::dir()).filePath(QStringLiteral("fuera.mp3"));
        writeBytes(outside, 70000);
        // The link has the very name expected for song 5 and points to a file of sufficient size,
        // so being a link is the only reason to reject it.
        QVERIFY(QFile::link(outside, fileOf("5")));
        const SongList q = sizedSongs(5);
        auto task = service().updateWindow(q, 0, onReady());
        // Attached before the settle, for the whole queue, links excepted.
        QCOMPARE(q[2]->mediaKeyTemporary.value_or(""), fileOf("3"));
        QVERIFY(!q[3]->mediaKeyTemporary);
        QVERIFY(!q[4]->mediaKeyTemporary);
        // The cleaning is also done before the settle. Gone are the other quality, the song no
        // longer queued, the ".part" file and the link, while the file that the link pointed to is
        // intact.
        QCOMPARE(filesInFolder(), (QStringList{"3_v3_high.mp3", "4_v3_high.mp3"}));
        QCOMPARE(QFileInfo(outside).size(), 70000);
        await(std::move(task));
        // The window (song 2) is fetched again under the new quality's name.
        QCOMPARE(requestedIds(), QStringList{"2"});
        QCOMPARE(q[1]->mediaKeyTemporary.value_or(""), fileOf("2"));
    }

    void songsThatAreNotPreloaded() {
        // More than the queue can give: after the current song only three remain, and the window
        // simply ends with the queue.
        setCount(5);
        const SongList q = sizedSongs(4);
        // Downloaded once, file deleted since: neither played from disk nor preloaded.
        q[1]->mediaKeyOffline = QDir(TestEnv::dir()).filePath(QStringLiteral("borrado.mp3"));
        // A downloaded song keeps playing from its own file.
        const QString downloaded = QDir(TestEnv::dir()).filePath(QStringLiteral("3.mp3"));
        // This file has to exist, so that songs 2 and 3 cover both cases, an offline path without
        // its file and one with it. Both are left out, and song 4 is the only request.
        writeBytes(downloaded, 70000);
        q[2]->mediaKeyOffline = downloaded;
        await(service().updateWindow(q, 0, onReady()));
        QCOMPARE(requestedIds(), QStringList{"4"});
        // The last song has an empty window.
        TestEnv::server().reset();
        // Index 3 is the last of four songs, so nothing follows it.
        await(service().updateWindow(q, 3, onReady()));
        QVERIFY(requestedIds().isEmpty());
        await(service().updateWindow({}, 0, onReady()));  // an empty queue: nothing
    }

    void idWithAnUnderscoreGetsItsFileBackWithoutADownload() {
        setCount(1);
        QVERIFY(QDir().mkpath(preloadDir()));
        writeBytes(fileOf("a_b"), 70000);
        const SongList q{sized("1"), sized("a_b")};
        auto task = service().updateWindow(q, 0, onReady());
        QVERIFY(!q[1]->mediaKeyTemporary);  // the attach step cannot match it
        await(std::move(task));
        // Once the settle is over, the file is found under the name built from the song itself,
        // "a_b_v3_high.mp3". It must therefore have survived the cleaning, and the song is still
        // reported as ready.
        QVERIFY(requestedIds().isEmpty());
        QCOMPARE(q[1]->mediaKeyTemporary.value_or(""), fileOf("a_b"));
        QCOMPARE(ready, QStringList{"a_b"});
    }

    void playRoadPreloadsAndTheStandbyPlayerReloadsFromTheFile() {
        NetworkHealthService::resetForTests();
        RemotePlaybackService::setInstance(nullptr);
        PlaybackController::resetForTests();
        // Declared before the engine that uses it, and still alive when the engine is released at
        // the end of the test.
        FakeAudioBackend backend;
        auto owned = std::make_unique<RecordingEngine>(&backend);
        // The global takes the ownership of the engine, so this pointer is kept to question it
        // later.
        RecordingEngine* engine = owned.get();
        setAudioServiceGlobalForTests(std::move(owned));
        QVERIFY(await(initializeAudio()).ok());
        PlaybackHooks::instance() = PlaybackHooks();
        AppHooks hooks;
        wireAppServices(hooks);
        // Has to come after the wiring, which fills the hooks and would otherwise put this one
        // back.
        PlaybackHooks::instance().saveQueue = nullptr;  // the queue file is not under test here
        setCount(1);
        const SongList q = sizedSongs(3);
        PlaybackController& c = PlaybackController::instance();
        c.initializeListeners();
        await(c.playSong(q[0], 0, q));
        // Nothing here calls updateWindow(): playing song 1 has to lead to it through the wired
        // hooks. The long limit leaves room for the settle and the download.
        QTRY_VERIFY_WITH_TIMEOUT(q[1]->mediaKeyTemporary.has_value(), 10000);
        // The engine had primed song 2 from its stream; now from the file.
        const QString standby = static_cast<FakeAudioPlayer*>(engine->standbyPlayer())->name();
        // The reload comes after the temporary path is set, so it is polled for. The expected
        // entry is the player's name, the call and the path of the file.
        QTRY_VERIFY(backend.calls.contains(standby + ".setSourceDeviceFile " + fileOf("2")));
        QTRY_COMPARE(engine->primedSongId().value_or(""), QStringLiteral("2"));
        // The scripted players do not fetch the stream they are given, so the single request is
        // the preload's own.
        QCOMPARE(requestedIds(), QStringList{"2"});
        // The controller is reset first and the engine released last, so that the engine is still
        // there while the controller lets go.
        PlaybackController::resetForTests();
        PlaybackHooks::instance() = PlaybackHooks();
        setAudioServiceGlobalForTests(nullptr);
    }

    void fileNames_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("quality");
        QTest::addColumn<QString>("name");
        // Below the high quality the song's format is ignored: "flac" still gives an mp3 name.
        QTest::newRow("medium is mp3") << "123" << "flac" << int(AudioQualityPreference::medium) << "123_v3_medium.mp3";
        QTest::newRow("low is mp3") << "123" << "" << int(AudioQualityPreference::low) << "123_v3_low.mp3";
        QTest::newRow("high keeps the format") << "7" << "FLAC" << int(AudioQualityPreference::high) << "7_v3_high.flac";
        // Only letters and digits of the format survive here, so "../m4a!" becomes "m4a" and
        // cannot lead out of the folder. When nothing survives, as with "...", mp3 is used.
        QTest::newRow("format cleaned") << "7" << "../m4a!" << int(AudioQualityPreference::high) << "7_v3_high.m4a";
        QTest::newRow("nothing left") << "7" << "..." << int(AudioQualityPreference::high) << "7_v3_high.mp3";
        // An id that would act as a path gets no file name at all. The empty string expected here
        // stands for that missing value.
        QTest::newRow("id that is a path") << "../x" << "" << int(AudioQualityPreference::high) << "";
    }
    void fileNames() {
        QFETCH(QString, id);
        QFETCH(QString, format);
        QFETCH(int, quality);
        QFETCH(QString, name);
        Song::Init init;
        init.id = id;
        // An empty column leaves the format unset, so the "low is mp3" row covers a song without
        // one.
        if (!format.isEmpty()) init.audioFormat = format;
        const Song s(init);
        QCOMPARE(TemporaryAudioPreloadService::_fileName(s, AudioQualityPreference(quality)).value_or(""), name);
    }
};

// Runs on a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(TestTemporaryAudioPreload)
#include "tst_temporary_audio_preload_service.moc"
