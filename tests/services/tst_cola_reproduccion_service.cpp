// The queue file: its keys in order, writes one after another, a crash in
// the middle of a write, and the restore with its relinking to local files,
// index clamp, radio state and damaged files.
#include "core/app_hooks.h"
#include "core/app_wiring.h"
#include "platform/clock.h"
#include "platform/json.h"
#include "platform/preferences_store.h"
#include "platform/user_notices.h"
#include "platform/whole_file.h"
#include "reproductores/playback_controller.h"
#include "reproductores/playback_hooks.h"
#include "services/cola_reproduccion_service.h"
#include "services/network_health_service.h"
#include "services/remote_playback_service.h"
#include "support/log_capture.h"
#include "support/playback_fixtures.h"
#include "support/recording_engine.h"
#include "support/test_env.h"
#include "utils/app_directories.h"
#include "utils/app_version.h"
#include "widgets/audio_selector.h"

#include <QDir>
#include <cerrno>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTimer>

using namespace playback_fixtures;

namespace {
// Handed to setMusicDirectory() as the music folder. The service's own files lie one level down,
// in vexa_music.
QString root() { return QDir(TestEnv::dir()).filePath(QStringLiteral("datos")); }
QString dataDir() { return root() + QStringLiteral("/vexa_music"); }
QString queuePath() { return dataDir() + QStringLiteral("/colareproduccion.json"); }

// Tests count on missing parent folders being created by the write, as for fuera/linked/5.mp3,
// whose folders nobody makes beforehand.
void writeFile(const QString& path, const QByteArray& bytes) { QVERIFY(writeWholeFile(path, bytes).ok()); }

// A missing or broken file gives a null Json instead of a failure, so a test that needs a whole
// file has to check what it got.
Json readQueueFile() {
    const auto bytes = readWholeFile(queuePath());
    if (!bytes) return Json();
    return json::parse(bytes.value()).value_or(Json());
}

// Json iterates in insertion order, so this list shows the order of the keys in the file and not a
// sorted one.
QStringList keysOf(const Json& map) {
    QStringList out;
    for (auto it = map.begin(); it != map.end(); ++it) out << fromStd(it.key());
    return out;
}

// A saved song as the file holds it.
Json savedSong(const QString& id) {
    // The relinking test looks for media.example in the restored songs: finding it would mean that
    // this saved address was reused.
    Json j = song(id)->toJson();
    j["mediaKey"] = toStd(QStringLiteral("https://media.example/saved/") + id + QStringLiteral(".mp3"));
    return j;
}

// A valid queue file with the same keys that saveWritesTheKeysInOrder() expects; tests then spoil
// single fields of it. The index is written as given, without a check against the ids, so that one
// outside the list can be saved too.
Json document(const QStringList& ids, int index) {
    Json d = Json::object();
    d["appVersion"] = toStd(AppVersion::version());
    d["currentIndex"] = index;
    d["currentPositionMs"] = 4321;
    d["isRadioMode"] = false;
    d["radioFeedback"] = 0;
    d["radioSongId"] = nullptr;
    d["radioFeedbackBySong"] = Json::object();
    d["queue"] = Json::array();
    for (const QString& id : ids) d["queue"].push_back(savedSong(id));
    return d;
}

// Few songs with long titles: most of a save is writing the file.
constexpr int kHelperSongs = 40;

// The helper process: writes two different queues in turn for ever,
// telling its parent after each completed write.
int saveLoop(int argc, char** argv) {
    // A process of its own needs its own application object. argv[2] is the parent's test folder:
    // the music directory is the same one the parent uses, so both see one queue file, while the
    // preferences go to a separate store.
    QCoreApplication app(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[2]);
    PreferencesStore::openInstanceAt(folder + QStringLiteral("/prefs-helper"));
    AppDirectories::setMusicDirectory(folder + QStringLiteral("/datos"));
    // Queue 0 holds a0 to a39 and is saved with index 0, queue 1 holds b0 to b39 with index 1.
    // Letter and index together tell which queue a file came from, and a mixture of the two would
    // show.
    SongList queues[2];
    for (int q = 0; q < 2; ++q)
        for (int i = 0; i < kHelperSongs; ++i) {
            SongPtr s = song(QStringLiteral("%1%2").arg(q ? 'b' : 'a').arg(i));
            // Forty titles of 400000 characters make a file of about 16 million bytes, which gives
            // the parent time to kill the process in the middle of a write.
            s->title = QString(400000, QLatin1Char(q ? 'B' : 'A'));
            queues[q] << s;
        }
    PlaybackController& c = PlaybackController::instance();
    QTextStream out(stdout);
    for (int n = 0;; ++n) {
        c.queue = queues[n % 2];
        c.currentIndex = n % 2;
        // Qt::endl also flushes, so the parent reads the line when the write is about to start and
        // not when a buffer happens to fill.
        out << "saving " << n << Qt::endl;
        // Waiting here keeps the writes apart: once "saving 1" is printed, write 0 is complete. A
        // failed save ends the process, and the parent's wait for more output then fails.
        if (!await(QueueService::instance().saveQueue(false)).ok()) return 1;
        out << "saved " << n << Qt::endl;
    }
}
// The helper process: a queue with autosave on, then the program ends
// before any autosave would have run.
int endWithQueue(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[2]);
    PreferencesStore::openInstanceAt(folder + QStringLiteral("/prefs-helper"));
    AppDirectories::setMusicDirectory(folder + QStringLiteral("/datos"));
    PlaybackController& c = PlaybackController::instance();
    c.queue = songs({"5", "6"});
    c.currentIndex = 1;
    QueueService::instance().startAutoSave();
    // This fires on the first turn of the event loop, long before the 20 s of the autosave. No
    // save is asked for here, so a queue file can only come from the write made as the program
    // ends.
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    return app.exec();
}
}  // namespace

// The queue service, the playback controller and the audio engine are shared by the whole process,
// so init() sets them up anew for every test and cleanup() takes them down. The tests watch the
// service through its futures, its writeFinished signal, the log and the queue file itself.
class TestQueueService : public QObject {
    Q_OBJECT
    std::unique_ptr<FakeAudioBackend> backend;
    // Counts the calls of the enviarDatosUsuario hook, the presence report. saveQueue(false) must
    // leave it alone; saveQueue() and the autosave must raise it.
    int reports = 0;

    PlaybackController& c() { return PlaybackController::instance(); }
    QueueService& service() { return QueueService::instance(); }

private Q_SLOTS:
    void initTestCase() { TestEnv::server(); }
    void init() {
        TestEnv::resetAll();
        NetworkHealthService::resetForTests();
        RemotePlaybackService::setInstance(nullptr);
        PlaybackController::resetForTests();
        QueueService::resetForTests();
        // The engine gets a bare pointer to the backend, which therefore has to outlive it.
        // cleanup() drops the engine, and the backend stays until the next init() replaces it.
        backend = std::make_unique<FakeAudioBackend>();
        setAudioServiceGlobalForTests(std::make_unique<RecordingEngine>(backend.get()));
        QVERIFY(await(initializeAudio()).ok());
        // The whole set is replaced, so no hook of an earlier test stays in place. Then only the
        // counting one is filled in.
        PlaybackHooks::instance() = PlaybackHooks();
        reports = 0;
        PlaybackHooks::instance().enviarDatosUsuario = [this] { ++reports; };
        AppDirectories::setMusicDirectory(root());
    }
    void cleanup() {
        QueueService::resetForTests();
        PlaybackController::resetForTests();
        PlaybackHooks::instance() = PlaybackHooks();
        setAudioServiceGlobalForTests(nullptr);
    }

    void saveWritesTheKeysInOrder() {
        const SongList q = songs({"1", "2", "3"});
        c().queue = q;
        c().currentIndex = 1;
        // radioSongId comes from this notifier and not from the queue at currentIndex: further
        // down the notifier is emptied while the index stays 1, and the saved id is null.
        c().currentSongNotifier.setValue(q[1]);
        c().positionNotifier.setValue(61234);
        c().radioModeNotifier.setValue(true);
        c().radioFeedbackNotifier.setValue(-1);
        // Song 3 is given before 2, and 99 is not in the queue. The file must drop 99 and list 2
        // before 3.
        c().restoreRadioFeedback({{"3", 1}, {"2", -1}, {"99", 1}});
        LogCapture log;
        QVERIFY(await(service().saveQueue(false)).ok());
        QCOMPARE(reports, 0);
        const QByteArray bytes = readWholeFile(queuePath()).value();
        QVERIFY(!bytes.contains('\n'));  // compact
        const Json doc = json::parse(bytes).value();
        QCOMPARE(keysOf(doc), (QStringList{"appVersion", "currentIndex", "currentPositionMs", "isRadioMode",
                                           "radioFeedback", "radioSongId", "radioFeedbackBySong", "queue"}));
        QCOMPARE(json::text(doc["appVersion"]), AppVersion::version());
        QCOMPARE(doc["currentIndex"], Json(1));
        QCOMPARE(doc["currentPositionMs"], Json(61234));
        QCOMPARE(doc["isRadioMode"], Json(true));
        QCOMPARE(doc["radioFeedback"], Json(-1));
        QCOMPARE(doc["radioSongId"], Json("2"));
        // Only ratings of queued songs, in queue order.
        QCOMPARE(json::dumpText(doc["radioFeedbackBySong"]), QStringLiteral(R"({"2":-1,"3":1})"));
        QCOMPARE(doc["queue"].size(), size_t(3));
        for (int i = 0; i < 3; ++i) QCOMPARE(doc["queue"][i], q[i]->toJson());
        // The service also keeps the position it has just saved, in the same field that a load
        // fills.
        QCOMPARE(service().currentPositionMs, 61234);
        QCOMPARE(log.startingWith("Cola y contexto"), QStringList{"Cola y contexto de reproducción guardados"});
        // With no current song the id is null; the default save asks for the
        // presence report.
        c().currentSongNotifier.setValue(nullptr);
        QVERIFY(await(service().saveQueue()).ok());
        QCOMPARE(readQueueFile()["radioSongId"], Json(nullptr));
        QCOMPARE(reports, 1);
    }

    void twoSavesAtOnceAreWrittenInTurnWithTheLatestState() {
        c().queue = songs({"1", "2"});
        c().currentIndex = 0;
        QSignalSpy finished(&service(), &QueueService::writeFinished);
        LogCapture log;
        // Neither call writes anything yet, as the missing file below shows. The writes run once
        // await() lets the event loop turn, so both find the queue that is set after the calls.
        auto first = service().saveQueue(false);
        auto second = service().saveQueue(true);
        // Each write reads the state when its turn comes, not when asked.
        c().queue = songs({"7", "8", "9"});
        c().currentIndex = 2;
        QVERIFY(!QFile::exists(queuePath()));
        // The second save is awaited first on purpose: as the writes go in turn, the first must be
        // done by then too.
        QVERIFY(await(std::move(second)).ok());
        QVERIFY(await(std::move(first)).ok());
        // Both saves are announced and logged, although they find the same queue. Only the second
        // asked for the report, so it is counted once.
        QCOMPARE(finished.count(), 2);
        QCOMPARE(log.startingWith("Cola y contexto").size(), 2);
        QCOMPARE(reports, 1);
        const Json doc = readQueueFile();
        QCOMPARE(doc["currentIndex"], Json(2));
        QCOMPARE(doc["queue"].size(), size_t(3));
    }

    void playbackChangesReachTheFileWithoutAReport() {
        AppHooks hooks;
        wireAppServices(hooks);
        // Changed after the wiring, so that these two settings win over whatever it filled in: no
        // preloading, and the report goes to the counter.
        PlaybackHooks::instance().updatePreloadWindow = nullptr;
        PlaybackHooks::instance().enviarDatosUsuario = [this] { ++reports; };
        c().initializeListeners();
        const SongList q = songs({"1", "2", "3"});
        QSignalSpy finished(&service(), &QueueService::writeFinished);
        // The test never calls saveQueue() itself; the save has to come from the change of song,
        // through the wired hook.
        await(c().playSong(q[1], 1, q));
        QTRY_VERIFY(finished.count() > 0);
        // The first finished write may come before the song is set, so the file is read again
        // until it names song 2.
        QTRY_COMPARE(json::text(readQueueFile()["radioSongId"]), QStringLiteral("2"));
        QCOMPARE(readQueueFile()["currentIndex"], Json(1));
        QCOMPARE(readQueueFile()["queue"].size(), size_t(3));
        QCOMPARE(reports, 0);
    }

    void autosaveSavesEveryTwentySecondsWithTheReport() {
        c().queue = songs({"1"});
        service().startAutoSave();
        service().startAutoSave();  // a second start replaces the first
        // The timers are children of the service, so a timer left over from the first start would
        // be found here as well, and would mean two saves per interval.
        const auto timers = service().findChildren<QTimer*>();
        QCOMPARE(timers.size(), 1);
        QCOMPARE(timers[0]->interval(), 20000);
        QVERIFY(timers[0]->isActive());
        QSignalSpy finished(&service(), &QueueService::writeFinished);
        // Raises the timer's signal by hand, so that the test does not have to sit through 20 s.
        QVERIFY(QMetaObject::invokeMethod(timers[0], "timeout"));
        QVERIFY(finished.wait());
        QCOMPARE(reports, 1);
        QCOMPARE(readQueueFile()["queue"].size(), size_t(1));
    }

    // A large queue (a whole library played) is not turned into records and
    // written again every 20 s while only the place in the song moves: the
    // autosave writes that place every two minutes, a change of song at once,
    // and a restart restores the queue whole. What the file holds already is
    // not written again, whatever the queue's size.
    void aLargeQueueIsWrittenWhenItChanges() {
        // With a fixed clock only the time added by the test passes, so the two-minute rule can be
        // tried on either side of its limit.
        Clock::setFixedForTests(1'000'000);
        SongList q;
        for (int i = 0; i < 3000; ++i) q << song(QString::number(100000 + i));
        c().queue = q;
        c().currentIndex = 5;
        c().positionNotifier.setValue(1000);
        QVERIFY(await(service().saveQueue(false)).ok());
        // Makes sure that 3000 songs are enough for this test: below kLargeQueueBytes the rules
        // for a large queue would not be the ones under test.
        QVERIFY(QFileInfo(queuePath()).size() >= QueueService::kLargeQueueBytes);
        service().startAutoSave();
        QTimer* autosave = service().findChildren<QTimer*>().value(0);
        QVERIFY(autosave);
        QSignalSpy finished(&service(), &QueueService::writeFinished);
        // One turn of the autosave. writeFinished comes even when the file is left as it is, so it
        // can be waited for in both cases; whether something was written is seen by comparing the
        // file.
        const auto tick = [&] {
            finished.clear();
            QVERIFY(QMetaObject::invokeMethod(autosave, "timeout"));
            QVERIFY(finished.wait());
        };
        const QByteArray written = readWholeFile(queuePath()).value();
        c().positionNotifier.setValue(21000);
        Clock::advanceForTests(QueueService::kAutoSaveMs);
        tick();
        // The position went from 1000 to 21000 and 20 s passed, less than two minutes, so the file
        // must be the same byte for byte.
        QCOMPARE(readWholeFile(queuePath()).value(), written);
        QCOMPARE(reports, 1);  // the presence report still goes
        // Now two more minutes have passed, and the position alone is enough for a write: 21000 +
        // 120000 = 141000.
        Clock::advanceForTests(QueueService::kLargeQueueAutoSaveMs);
        c().positionNotifier.setValue(141000);
        tick();
        QCOMPARE(readQueueFile()["currentPositionMs"], Json(141000));
        // A change of song is written at once.
        c().currentIndex = 6;
        c().positionNotifier.setValue(2000);
        // Only 20 s since the last write, so it is the new index and not the time that causes this
        // one.
        Clock::advanceForTests(QueueService::kAutoSaveMs);
        tick();
        QCOMPARE(readQueueFile()["currentIndex"], Json(6));
        QCOMPARE(readQueueFile()["currentPositionMs"], Json(2000));
        // Nothing changed: the file is left as it is, the save succeeds.
        const QByteArray held = readWholeFile(queuePath()).value();
        QVERIFY(await(service().saveQueue(false)).ok());
        QCOMPARE(readWholeFile(queuePath()).value(), held);
        // A restart restores the queue whole, at its song and place.
        QueueService::resetForTests();
        // Controller and service both start afresh, so everything compared below can only come
        // from the file.
        PlaybackController::resetForTests();
        QVERIFY(await(service().loadQueue()).ok());
        QCOMPARE(c().queue.size(), 3000);
        QCOMPARE(songIdsKey(c().queue), songIdsKey(q));
        QCOMPARE(c().currentIndex, 6);
        QCOMPARE(service().currentPositionMs, 2000);
        Clock::resetForTests();
    }

    // A save that finds the file gone or changed by someone else writes it
    // again, even when the queue did not change.
    void aSaveWritesAFileThatWentAway() {
        c().queue = songs({"1", "2"});
        QVERIFY(await(service().saveQueue(false)).ok());
        // A service that compared the queue only with what it last wrote would skip the next save
        // and leave no file at all.
        QVERIFY(QFile::remove(queuePath()));
        QVERIFY(await(service().saveQueue(false)).ok());
        QCOMPARE(readQueueFile()["queue"].size(), size_t(2));
        // This time a file exists, but with other content than the service wrote, so finding one
        // there is not enough to skip the write.
        writeFile(queuePath(), "{}");
        QVERIFY(await(service().saveQueue(false)).ok());
        QCOMPARE(readQueueFile()["queue"].size(), size_t(2));
    }

    void killedDuringASaveLeavesTheOldOrTheNewQueue() {
        constexpr int kRounds = 16;
        for (int round = 0; round < kRounds; ++round) {
            QProcess helper;
            // The helper's error output goes on to the test's own, while its standard output stays
            // readable here for counting the lines.
            helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            helper.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--save-loop"), TestEnv::dir()});
            QVERIFY(helper.waitForStarted());
            // Killed at a different moment of a later write in each round,
            // after at least one whole write.
            int saving = 0;
            while (saving < 2) {
                QVERIFY(helper.waitForReadyRead(30000));
                while (helper.canReadLine())
                    if (helper.readLine().startsWith("saving")) ++saving;
            }
            // The waits are 0, 4, 8 and so on up to 28 ms, then repeat: round 3 waits 12 ms, round
            // 8 not at all.
            if (round % 8) QTest::qWait((round % 8) * 4);
            // On Unix this is a signal the helper cannot catch, so the write made at the end of a
            // program gets no chance to repair anything.
            helper.kill();
            QVERIFY(helper.waitForFinished());
            const Json doc = readQueueFile();
            QVERIFY2(doc.is_object(), "the queue file is not whole");
            // The first id tells which of the two queues this is. All other ids must start with
            // the same letter and the index must fit it, 0 for a and 1 for b; otherwise the file
            // is a mixture.
            const QString first = json::text(doc["queue"][0]["id"]);
            QVERIFY(first == "a0" || first == "b0");
            QCOMPARE(doc["queue"].size(), size_t(kHelperSongs));
            for (const Json& s : doc["queue"]) QCOMPARE(json::text(s["id"]).at(0), first.at(0));
            QCOMPARE(doc["currentIndex"], Json(first == "a0" ? 0 : 1));
            // Every round checks the file, but only the last one loads it too. An empty
            // setAsideFile() then shows that the load accepted it.
            if (round < kRounds - 1) continue;
            // And it restores.
            QueueService::resetForTests();
            QVERIFY(await(service().loadQueue()).ok());
            QCOMPARE(c().queue.size(), kHelperSongs);
            QVERIFY(service().setAsideFile().isEmpty());
        }
    }

    void restoreRelinksSongsToTheFilesThatExistNow() {
        // 1: next to the index; 2: moved into a subfolder (other letter case);
        // 3: only the index knows it; 4: its download is gone; 5: a folder
        // link that must not be entered leads to a file of that name.
        QDir().mkpath(dataDir() + "/sub/deeper");
        writeFile(dataDir() + "/1.mp3", "ID3");
        writeFile(dataDir() + "/sub/deeper/2.MP3", "ID3");
        const QString elsewhere = QDir(TestEnv::dir()).filePath("fuera");
        writeFile(elsewhere + "/3.mp3", "ID3");
        writeFile(elsewhere + "/linked/5.mp3", "ID3");
        QVERIFY(QFile::link(elsewhere + "/linked", dataDir() + "/enlace"));
        writeFile(dataDir() + "/covers/1.jpg", "JPG");
        Json index = Json::array();
        Json r3 = Json::object();
        // A number here, while the queue holds its ids as text: the lookup must still match 3 with
        // "3".
        r3["id"] = 3;
        r3["mediaKeyOffline"] = toStd(elsewhere + "/3.mp3");
        index.push_back(r3);
        Json r4 = Json::object();
        r4["id"] = "4";
        r4["mediaKeyOffline"] = toStd(dataDir() + "/borrado/4.mp3");
        index.push_back(r4);
        writeFile(dataDir() + "/canciones.json", json::dump(index));
        Json doc = document({"1", "2", "3", "4", "5"}, 1);
        // This file is never created, yet both the index and the queue name it. Neither may be
        // believed without a look at the disk.
        doc["queue"][3]["mediaKeyOffline"] = toStd(dataDir() + "/borrado/4.mp3");
        writeFile(queuePath(), json::dump(doc));

        LogCapture log;
        QVERIFY(await(service().loadQueue()).ok());
        const SongList q = c().queue;
        // Songs that lost their file stay in the queue, in their old places.
        QCOMPARE(songIdsKey(q), QStringLiteral("1,2,3,4,5"));
        QCOMPARE(q[0]->mediaKeyOffline.value_or(""), QFileInfo(dataDir() + "/1.mp3").absoluteFilePath());
        QCOMPARE(q[1]->mediaKeyOffline.value_or(""), QFileInfo(dataDir() + "/sub/deeper/2.MP3").absoluteFilePath());
        QCOMPARE(q[2]->mediaKeyOffline.value_or(""), QFileInfo(elsewhere + "/3.mp3").absoluteFilePath());
        QVERIFY(!q[3]->mediaKeyOffline);
        QVERIFY(!q[4]->mediaKeyOffline);
        QCOMPARE(q[0]->thumbOffline.value_or(""), dataDir() + "/covers/1.jpg");
        // Only covers/1.jpg was written, so song 2 has a local file but no local cover.
        QVERIFY(!q[1]->thumbOffline);
        // A saved stream address is never reused: songs without a file resolve afresh.
        QVERIFY(!q[3]->mediaKey().contains("media.example"));
        QVERIFY(!q[4]->mediaKey().contains("media.example"));
        // One line for each of the five songs; the two checks after it pick out a song found in a
        // new place and one left without a file.
        QCOMPARE(log.startingWith("🧾 [QUEUE] Ruta ").size(), 5);
        QCOMPARE(log.startingWith("🧾 [QUEUE] Ruta Canción 2: LOCAL ACTUALIZADA").size(), 1);
        QCOMPARE(log.startingWith("🧾 [QUEUE] Ruta Canción 4: REMOTA").size(), 1);
        QCOMPARE(c().currentIndex, 1);
        QCOMPARE(c().currentSongNotifier.value(), q[1]);
        QCOMPARE(service().currentPositionMs, 4321);
        // A restore brings back the song and the place in it, but does not start the sound.
        QVERIFY(!c().isPlayingNotifier.value());
    }

    void restoreClampsTheIndex_data() {
        QTest::addColumn<int>("saved");
        QTest::addColumn<int>("applied");
        // With three songs the last index is 2, so 7 comes down to 2 and -3 goes up to 0.
        QTest::newRow("beyond the list") << 7 << 2;
        QTest::newRow("negative") << -3 << 0;
        QTest::newRow("inside") << 1 << 1;
    }
    void restoreClampsTheIndex() {
        QFETCH(int, saved);
        QFETCH(int, applied);
        writeFile(queuePath(), json::dump(document({"1", "2", "3"}, saved)));
        QVERIFY(await(service().loadQueue()).ok());
        QCOMPARE(c().currentIndex, applied);
        // The ids run from "1" to "3", one ahead of the index: index 2 is song "3".
        QCOMPARE(c().currentSongNotifier.value()->id, QString::number(applied + 1));
    }

    // Song "2" is current in every row. With radio on, its entry in the map gives the rating;
    // without an entry, radioFeedback counts if radioSongId names that song. With radio off the
    // rating is 0.
    void restoreRadioState_data() {
        QTest::addColumn<bool>("radio");
        QTest::addColumn<QByteArray>("feedback");
        QTest::addColumn<QByteArray>("songId");
        QTest::addColumn<QByteArray>("ratings");
        QTest::addColumn<int>("rating");
        QTest::addColumn<QString>("map");
        QTest::newRow("rating of the current song") << true << QByteArray("0") << QByteArray("\"2\"")
                                                    << QByteArray(R"({"2":-1,"3":1})") << -1 << "2:-1,3:1";
        // Ratings are limited to the range from -1 to 1, so 3 becomes 1.
        QTest::newRow("saved rating 3 restores 1") << true << QByteArray("3") << QByteArray("\"2\"") << QByteArray("{}")
                                                   << 1 << "";
        QTest::newRow("rating as text restores 0") << true << QByteArray("\"1\"") << QByteArray("\"2\"")
                                                   << QByteArray("{}") << 0 << "";
        // The saved rating belongs to song 3, so it must not pass to song 2. The map is restored
        // all the same.
        QTest::newRow("another song's id") << true << QByteArray("1") << QByteArray("\"3\"")
                                           << QByteArray(R"({"3":1})") << 0 << "3:1";
        // The map keeps its rating of song 2 even though the current rating is 0.
        QTest::newRow("radio off") << false << QByteArray("1") << QByteArray("\"2\"") << QByteArray(R"({"2":1})")
                                   << 0 << "2:1";
        // Map values lose their fraction and are limited too: -2.5 gives -1 and 0.9 gives 0, while
        // text counts as 0. Song 4 is not in the queue, but its entry is kept.
        QTest::newRow("odd map values") << true << QByteArray("-7.9") << QByteArray("\"2\"")
                                        << QByteArray(R"({"2":-2.5,"3":"x","4":0.9})") << -1 << "2:-1,3:0,4:0";
        // A list in place of the map restores as an empty map, and the rating then comes from
        // radioFeedback, -7.9 limited to -1.
        QTest::newRow("map not a map") << true << QByteArray("-7.9") << QByteArray("\"2\"") << QByteArray("[1]") << -1
                                       << "";
    }
    void restoreRadioState() {
        QFETCH(bool, radio);
        QFETCH(QByteArray, feedback);
        QFETCH(QByteArray, songId);
        QFETCH(QByteArray, ratings);
        QFETCH(int, rating);
        QFETCH(QString, map);
        Json doc = document({"1", "2", "3"}, 1);
        doc["isRadioMode"] = radio;
        doc["radioFeedback"] = json::parse(feedback).value();
        doc["radioSongId"] = json::parse(songId).value();
        doc["radioFeedbackBySong"] = json::parse(ratings).value();
        writeFile(queuePath(), json::dump(doc));
        QVERIFY(await(service().loadQueue()).ok());
        QCOMPARE(c().radioModeNotifier.value(), radio);
        QCOMPARE(c().radioFeedbackNotifier.value(), rating);
        const auto restored = c().radioFeedbackSnapshot();
        QStringList entries;
        for (auto it = restored.begin(); it != restored.end(); ++it)
            entries << it.key() + ":" + QString::number(it.value());
        // The entries are sorted as text, so the comparison does not depend on the order in which
        // the snapshot lists them.
        entries.sort();
        QCOMPARE(entries.join(","), map);
    }

    void badlyTypedSongIsSkippedAndTheRestRestores() {
        Json doc = document({"1", "2", "3", "4"}, 2);
        // Changed before the insertion below, while index 1 is still song 2.
        doc["queue"][1]["title"] = 5;  // a title must be text
        // The list is now 42, 1, 2, 3, 4 with the saved index 2. The number and song 2 are
        // skipped, so one kept song comes before that place, and the current one becomes song 3 at
        // the new index 1.
        doc["queue"].insert(doc["queue"].begin(), Json(42));
        writeFile(queuePath(), json::dump(doc));
        LogCapture log;
        QVERIFY(await(service().loadQueue()).ok());
        QCOMPARE(songIdsKey(c().queue), QStringLiteral("1,3,4"));
        QCOMPARE(log.startingWith("⚠️ [QUEUE] Canción ").size(), 2);
        // The saved index named "2" (skipped): the next kept song is current.
        QCOMPARE(c().currentSongNotifier.value()->id, QStringLiteral("3"));
        QVERIFY(service().setAsideFile().isEmpty());
    }

    void unreadableFileIsKeptAsideAndNotOverwritten_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not JSON") << QByteArray("{\"queue\": [");
        QTest::newRow("a list") << QByteArray("[1,2]");
        // From here on the rows are valid JSON objects with one field of the wrong type. That
        // refuses the whole file, unlike a badly typed song, which is left out alone.
        QTest::newRow("queue not a list") << QByteArray(R"({"queue":{"a":1}})");
        QTest::newRow("index as text") << QByteArray(R"({"currentIndex":"1","queue":[]})");
        QTest::newRow("position as real") << QByteArray(R"({"currentPositionMs":1.5,"queue":[]})");
    }
    void unreadableFileIsKeptAsideAndNotOverwritten() {
        QFETCH(QByteArray, content);
        writeFile(queuePath(), content);
        // The failed load leaves this queue in place: the save further down writes song 9.
        c().queue = songs({"9"});
        LogCapture log;
        // The load succeeds for its caller even so; the trouble shows in the log and in
        // setAsideFile().
        QVERIFY(await(service().loadQueue()).ok());
        QCOMPARE(log.startingWith("❌ Error cargando cola: ").size(), 1);
        QVERIFY(c().queueNotifier.value().isEmpty());
        const QString aside = service().setAsideFile();
        QVERIFY(aside.startsWith(queuePath() + ".ilegible-"));
        QCOMPARE(readWholeFile(aside).value(), content);
        // The autosave that follows writes a new file beside the kept one.
        QVERIFY(await(service().saveQueue()).ok());
        QCOMPARE(readWholeFile(aside).value(), content);
        QCOMPARE(json::text(readQueueFile()["queue"][0]["id"]), QStringLiteral("9"));
    }

    void fileWhoseAsideNameIsTakenIsKeptAndSavingGoesOn() {
        writeFile(queuePath(), "garbage");
        // The name it would be moved to is taken.
        Clock::setFixedForTests(1000);
        // A file inside turns the taken name into a folder that is not empty, which a rename
        // cannot replace. The clock stands at 1000, so the first name tried is .ilegible-1000 and
        // the next one adds -1.
        writeFile(queuePath() + ".ilegible-1000/ocupado", "x");
        LogCapture log;
        QVERIFY(await(service().loadQueue()).ok());
        QCOMPARE(service().setAsideFile(), queuePath() + ".ilegible-1000-1");
        QCOMPARE(readWholeFile(service().setAsideFile()).value(), QByteArray("garbage"));
        c().queue = songs({"9"});
        QVERIFY(await(service().saveQueue()).ok());
        QCOMPARE(json::text(readQueueFile()["queue"][0]["id"]), QStringLiteral("9"));
    }

    void failedWriteIsToldOnceUntilAWriteSucceeds() {
        UserNotices::resetForTests();
        // The playback hook as the app fills it.
        AppHooks hooks;
        wireAppServices(hooks);
        c().queue = songs({"9"});
        // Saves through the hook, as playback does. writeFinished comes after a failed write too,
        // and pending events are then run so that a notice can arrive before the history is read.
        auto save = [this] {
            QSignalSpy written(&service(), &QueueService::writeFinished);
            PlaybackHooks::instance().saveQueue(false);
            QVERIFY(written.wait(5000));
            QCoreApplication::processEvents();
        };
        // A folder in the file's place: the write fails for real, whoever runs it.
        writeFile(queuePath() + "/ocupado", "x");
        // Two failures in a row, which together may leave only one notice.
        save();
        save();
        QCOMPARE(UserNotices::instance().history(), QStringList{QueueService::kSaveFailedLead + ": no se pudo escribir en el disco."});
        // With the folder gone the next save works, and that makes the following failure news
        // again: two notices in all.
        QVERIFY(QDir(queuePath()).removeRecursively());
        save();
        QVERIFY(QFileInfo(queuePath()).isFile());
        // The saved file has to go first, because a folder of the same name cannot be created
        // beside it.
        QVERIFY(QFile::remove(queuePath()));
        writeFile(queuePath() + "/ocupado", "x");
        save();
        QCOMPARE(UserNotices::instance().history().size(), 2);
        PlaybackHooks::instance() = PlaybackHooks();
    }

    // The notice names what refused the write, as the preferences' do.
    void failedWriteNamesItsCause_data() {
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("cause");
        QTest::newRow("disco lleno") << int(ENOSPC) << QStringLiteral("el disco está lleno");
        // A read-only file system and a missing permission are told with the same words.
        QTest::newRow("solo lectura") << int(EROFS) << QStringLiteral("la carpeta no se puede escribir");
        QTest::newRow("sin permiso") << int(EACCES) << QStringLiteral("la carpeta no se puede escribir");
        QTest::newRow("en uso") << int(EBUSY) << QStringLiteral("otro programa tiene el archivo en uso");
    }
    void failedWriteNamesItsCause() {
        QFETCH(int, error);
        QFETCH(QString, cause);
        UserNotices::resetForTests();
        AppHooks hooks;
        wireAppServices(hooks);
        c().queue = songs({"9"});
        QSignalSpy written(&service(), &QueueService::writeFinished);
        // Makes the opening of the file fail with this code, so no full or read-only disk is
        // needed.
        whole_file::setOpenErrorForTests(error);
        PlaybackHooks::instance().saveQueue(false);
        // The result is kept and checked only after the error is cleared: a failing QVERIFY leaves
        // the function at once, and later writes would go on failing.
        const bool finished = written.wait(5000);
        whole_file::setOpenErrorForTests(0);
        QVERIFY(finished);
        QCoreApplication::processEvents();
        PlaybackHooks::instance() = PlaybackHooks();
        // The lead is written out here instead of taken from kSaveFailedLead, so a change to the
        // text the user sees is noticed.
        QCOMPARE(UserNotices::instance().history(),
                 QStringList{QStringLiteral("No se pudo guardar tu cola de reproducción: ") + cause + QLatin1Char('.')});
    }

    void missingFileOrEmptyQueue() {
        LogCapture log;
        QVERIFY(await(service().loadQueue()).ok());
        QCOMPARE(log.startingWith("📂 [QUEUE] No hay cola guardada").size(), 1);
        QVERIFY(QFileInfo(dataDir()).isDir());  // the path's folder is created
        // A file with an empty list is a valid one: there is nothing to play, but its saved
        // position of 4321 is still taken over.
        writeFile(queuePath(), json::dump(document({}, 0)));
        QVERIFY(await(service().loadQueue()).ok());
        QVERIFY(c().queue.isEmpty());
        QCOMPARE(service().currentPositionMs, 4321);
    }

    // The end of the program writes the queue at once.
    void endOfTheProgramWritesTheQueue() {
        QProcess helper;
        helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        helper.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--end-with-queue"), TestEnv::dir()});
        QVERIFY(helper.waitForFinished(60000));
        // Exit code 0 shows that the helper left through quit() and its event loop, the ordinary
        // way out, and was not cut short.
        QCOMPARE(helper.exitCode(), 0);
        const Json doc = readQueueFile();
        QCOMPARE(doc["queue"].size(), size_t(2));
        QCOMPARE(doc["currentIndex"], Json(1));
    }

    void fileOfAnotherVersionRestoresTheSame() {
        Json doc = document({"1", "2"}, 1);
        // Any text other than the running version will do. The restored queue is the same, and the
        // difference shows at the end of the log line.
        doc["appVersion"] = "0.0.1";
        writeFile(queuePath(), json::dump(doc));
        LogCapture log;
        QVERIFY(await(service().loadQueue()).ok());
        QCOMPARE(c().currentSongNotifier.value()->id, QStringLiteral("2"));
        QCOMPARE(log.startingWith("✅ [QUEUE] Cola restaurada").size(), 1);
        QVERIFY(log.startingWith("✅ [QUEUE] Cola restaurada")[0].endsWith("(cola conservada tras actualización)"));
    }
};

// The tests start this same program again as their helper process. The arguments are looked at
// before an application object is made, because each helper creates its own and Qt allows one at a
// time.
int main(int argc, char** argv) {
    if (argc >= 3 && QByteArray(argv[1]) == "--save-loop") return saveLoop(argc, argv);
    if (argc >= 3 && QByteArray(argv[1]) == "--end-with-queue") return endWithQueue(argc, argv);
    QCoreApplication app(argc, argv);
    TestQueueService test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_cola_reproduccion_service.moc"
