// The playback controller over the real engine on scripted players: the play
// road's five cases, source checks, the busy guard, transport, throttled
// position, queue edits and the remote-session branch of each operation.
#include "core/app_hooks.h"
#include "core/app_wiring.h"
#include "platform/clock.h"
#include "platform/detach.h"
#include "platform/preferences_store.h"
#include "platform/step_timer.h"
#include "reproductores/playback_controller.h"
#include "reproductores/playback_hooks.h"
#include "services/network_health_service.h"
#include "servicios/vexa_services.h"
#include "services/remote_playback_service.h"
#include "support/log_capture.h"
#include "support/playback_fixtures.h"
#include "support/recording_engine.h"
#include "support/remote_fixtures.h"
#include "support/signed_in.h"
#include "servicios/vexa_services.h"
#include "support/test_env.h"
#include "widgets/audio_selector.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

using namespace playback_fixtures;

namespace {
// A device under control: every operation becomes a recorded command.
class FakeRemoteSession : public RemotePlaybackService {
public:
    // sendCommand appends to both lists at once, so payloads[i] belongs to commands[i]. Tests
    // compare these strings as bare action names, such as "play_song", and read the arguments from
    // payloads.
    QStringList commands;  // "action {payload}"
    QList<Json> payloads;
    // Reporting a session at all times is enough to send the controller down its remote branch; no
    // device has to be connected first.
    bool hasActiveSession() const override { return true; }
    // The body has no suspension point, so the command is recorded as soon as the call is made.
    // The result is true, so the controller sees each command as delivered; the last argument is
    // ignored.
    QCoro::Task<bool> sendCommand(QString action, Json payload, bool) override {
        commands << action;
        payloads << payload;
        co_return true;
    }
};

// Turns a list into its ids joined by commas, such as "1,2,3". Comparisons through it look at ids
// and order, not at whether the records are the same objects.
QString ids(const SongList& l) { return songIdsKey(l); }
}  // namespace

// Each test gets a reset controller on a real engine whose players are scripted. A test drives the
// controller, or fires player events from below, then compares three records: the operations the
// engine received (engine->ops), the notifier changes in order (changes) and the number of queue
// saves (saves). startOn clears these after its own start, so most expected lists hold the tested
// step alone.
class TestPlaybackController : public QObject {
    Q_OBJECT
    std::unique_ptr<FakeAudioBackend> backend;
    // Not owned: the global audio service holds the engine, and this pointer is valid from init
    // until cleanup hands that service a null. The engine in turn works on the raw backend
    // pointer, so the backend has to outlive it.
    RecordingEngine* engine = nullptr;
    QStringList changes;  // notifier changes, in order
    // Counts calls of the saveQueue hook installed in init. Starting playback saves once; plain
    // queue edits leave it at 0.
    int saves = 0;
    // Not owned: set by useRemote, which hands the object itself to RemotePlaybackService. It is
    // null in tests that never call useRemote.
    FakeRemoteSession* remote = nullptr;

    PlaybackController& c() { return PlaybackController::instance(); }

    // Records changes as "song:2", "queue:1,2,3" or "playing:1", with "song:-" when there is no
    // song. The value is read at the moment of the signal, so the list shows both the order of the
    // changes and what a listener would have seen at each one.
    void watch() {
        auto& pc = c();
        connect(&pc.currentSongNotifier, &NotifierBase::changed, this, [this, &pc] {
            changes << "song:" + (pc.currentSongNotifier.value() ? pc.currentSongNotifier.value()->id : "-");
        });
        connect(&pc.queueNotifier, &NotifierBase::changed, this,
                [this, &pc] { changes << "queue:" + ids(pc.queueNotifier.value()); });
        connect(&pc.isPlayingNotifier, &NotifierBase::changed, this,
                [this, &pc] { changes << QString("playing:") + (pc.isPlayingNotifier.value() ? "1" : "0"); });
    }
    // Leaves notifier values, the engine's state and failOnce as they are; only the records of
    // past activity are dropped.
    void clearLogs() {
        changes.clear();
        engine->ops.clear();
        backend->calls.clear();
        saves = 0;
    }
    // Brings the player to a known playing state and wipes the traces of getting there. QCOMPARE
    // and QVERIFY return from this helper alone when they fail: the calling test goes on, with the
    // logs uncleared. It needs a song that can really start, so tests call it before they go
    // offline or install a remote session.
    void startOn(const SongList& q, int index) {
        await(c().playSong(q[index], index, q));
        QCOMPARE(c().currentSongNotifier.value(), q[index]);
        QVERIFY(engine->isPlaying);
        clearLogs();
    }
    void useRemote() {
        // The raw pointer is taken before the move, because afterwards the service owns the object
        // and r is empty.
        auto r = std::make_unique<FakeRemoteSession>();
        remote = r.get();
        RemotePlaybackService::setInstance(std::move(r));
    }
    // Makes a three-byte file in the test directory, enough for checks that a download exists,
    // since the scripted players decode nothing. The QFile is closed when the function returns, so
    // the bytes are on disk before the caller uses the path.
    static QString writeFile(const QString& name) {
        const QString path = QDir(TestEnv::dir()).filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("ID3");
        return path;
    }

private Q_SLOTS:
    void initTestCase() { TestEnv::server(); }
    // The order matters. Shared state is reset first, then a new backend and engine are installed
    // and initialized, and only then does the controller attach its listeners, which have to
    // follow this engine. watch and clearLogs come last, so nothing from the set-up shows in the
    // records.
    void init() {
        TestEnv::resetAll();
        NetworkHealthService::resetForTests();
        RemotePlaybackService::setInstance(nullptr);
        remote = nullptr;
        PlaybackController::resetForTests();
        backend = std::make_unique<FakeAudioBackend>();
        auto e = std::make_unique<RecordingEngine>(backend.get());
        engine = e.get();
        setAudioServiceGlobalForTests(std::move(e));
        QVERIFY(await(initializeAudio()).ok());
        // Replacing the whole struct drops every hook an earlier test may have set, not only
        // saveQueue.
        PlaybackHooks::instance() = PlaybackHooks();
        // Each save made through the hook has to carry a false flag. When it does not, QVERIFY
        // leaves the lambda before the count, so saves also stays behind.
        PlaybackHooks::instance().saveQueue = [this](bool sendUserData) {
            QVERIFY(!sendUserData);
            ++saves;
        };
        c().initializeListeners();
        c().initializeListeners();  // a second call registers nothing more
        watch();
        clearLogs();
    }
    // Takes things down in reverse: the controller first, then the engine through the global
    // service, and the backend last, since the engine uses it by raw pointer. The hooks are
    // cleared too, because they can capture this object or a local of the finished test, as the
    // window hook in engineSongChangesMoveTheIndex does.
    void cleanup() {
        PlaybackController::resetForTests();
        PlaybackHooks::instance() = PlaybackHooks();
        RemotePlaybackService::setInstance(nullptr);
        setAudioServiceGlobalForTests(nullptr);
        engine = nullptr;
        backend.reset();
    }

    // A sign-out (the session saved empty, as every sign-out path does)
    // empties the player: the next user sees no song of the last one.
    void signOutClearsThePlayerAndTheQueue() {
        AppHooks hooks;
        // Connects the app's services through the hooks, which is what lets the saveAuth below
        // reach the player. The hooks object is local and stays alive for the whole test.
        wireAppServices(hooks);
        const SongList q = songs({"1", "2", "3"});
        startOn(q, 1);
        QVERIFY(await(VexaService::create()->saveAuth(QString(), QString())));
        // Waits instead of checking at once, as the player may be emptied after saveAuth has
        // already finished.
        QVERIFY(waitUntil([&] { return !c().currentSongNotifier.value(); }));
        QVERIFY(c().queue.isEmpty());
        QVERIFY(c().queueNotifier.value().isEmpty());
        QVERIFY(!c().isPlayingNotifier.value());
        QVERIFY(!engine->isPlaying);
        // The engine keeps a current song of its own, which can differ from the one the controller
        // shows, so both have to be empty.
        QVERIFY(!engine->currentSongNotifier.value());
        QCOMPARE(c().positionNotifier.value(), 0);
    }

    // ---- the play road ----

    void playRoadCases_data() {
        // action selects the call made in playRoadCases; the other columns are the exact engine
        // operations, notifier changes and final index. In an operation "@1" is the zero-based
        // start index, and "keep" marks an update under which the sounding song goes on.
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("engineOps");
        QTest::addColumn<QStringList>("notifierChanges");
        QTest::addColumn<int>("expectedIndex");
        // Nothing reaches the engine and no notifier fires, yet playRoadCases still expects one
        // save, as on the other roads.
        QTest::newRow("A same song, same queue, playing")
            << "A" << QStringList{} << QStringList{} << 0;
        // Resuming through playSong is a full start from the queue, not a toggle; only the playing
        // flag changes, because song and queue are the same as before.
        QTest::newRow("B same song, same queue, paused")
            << "B" << QStringList{"playQueueList 1,2,3 @0"} << QStringList{"playing:1"} << 0;
        // Song 1 sits at index 1 of 4,1,5, and the sound is not restarted: the queue is swapped
        // around the playing song, so neither the song nor the playing flag changes.
        QTest::newRow("C same song, other queue")
            << "C" << QStringList{"updateQueue 4,1,5 @1 keep"} << QStringList{"queue:4,1,5"} << 1;
        // The engine already holds this list, so an index is enough and the queue is not sent or
        // announced again.
        QTest::newRow("D other song, same queue")
            << "D" << QStringList{"playSongAtIndex 1"} << QStringList{"song:2"} << 1;
        // The new song is announced before the new queue, and the playing flag drops to 0 and
        // rises to 1 again around the load. The list fixes this order for the listeners.
        QTest::newRow("E other song, other queue")
            << "E" << QStringList{"playQueueList 4,5 @1"}
            << QStringList{"song:5", "queue:4,5", "playing:0", "playing:1"} << 1;
    }
    void playRoadCases() {
        QFETCH(QString, action);
        QFETCH(QStringList, engineOps);
        QFETCH(QStringList, notifierChanges);
        QFETCH(int, expectedIndex);
        const SongList q = songs({"1", "2", "3"});
        startOn(q, 0);
        // The pause is part of the set-up, so its engine operation and its "playing:0" are cleared
        // before the measured call.
        if (action == "B") {
            await(c().togglePlayPause());
            QVERIFY(!c().isPlayingNotifier.value());
            clearLogs();
        }
        // With no queue given, playSong works on the queue the controller already has.
        if (action == "A" || action == "B") await(c().playSong(q[0], 0));
        // The index passed is 0 although the song is second in the new list. The expected index is
        // 1, so the place comes from finding the id, not from the argument.
        if (action == "C") await(c().playSong(q[0], 0, SongList{song("4"), q[0], song("5")}));
        if (action == "D") await(c().playSong(q[1], 1));
        if (action == "E") await(c().playSong(song("5"), 1, songs({"4", "5"})));
        QCOMPARE(engine->ops, engineOps);
        QCOMPARE(changes, notifierChanges);
        QCOMPARE(c().currentIndex, expectedIndex);
        QCOMPARE(saves, 1);
        QVERIFY(c().isPlayingNotifier.value());
        QVERIFY(engine->isPlaying);
        // The busy flag has to be down again after each road, including A, which does no work. If
        // it stayed up, later requests would wait and then be dropped.
        QVERIFY(!c()._isBusy);
    }

    void caseCFallsBackToAReloadAtTheSamePosition() {
        const SongList q = songs({"1", "2"});
        startOn(q, 0);
        // Gives the engine a place to return to; the reload would otherwise start the song from
        // zero and the final seek would prove nothing.
        engine->active()->firePosition(1500);
        engine->ops.clear();
        // Makes the next updateQueue fail once. The controller then falls back to loading the
        // whole new queue at the song's new index (9,1 @1) and seeks to 1500 ms, so the listener
        // stays at the same place.
        engine->failOnce << "updateQueue";
        await(c().playSong(q[0], 0, SongList{song("9"), q[0]}));
        QCOMPARE(engine->ops, (QStringList{"updateQueue FAILED", "playQueueList 9,1 @1", "seek 1500"}));
        QCOMPARE(ids(c().queue), QStringLiteral("9,1"));
    }

    void songNotInTheGivenQueuePlaysItsFirstSong() {
        // Neither the id 7 nor the index 3 exists in a list of two, so the start falls back to
        // index 0, song 4.
        await(c().playSong(song("7"), 3, songs({"4", "5"})));
        QCOMPARE(c().currentSongNotifier.value()->id, QStringLiteral("4"));
        QCOMPARE(c().currentIndex, 0);
    }

    // Queues are compared by their ids. The later calls do not pass the radio flag again: the mode
    // lasts while the ids stay "1,2", even with new records, and ends when they become "2,3".
    void sameIdsKeepRadioModeOtherQueueEndsIt() {
        const SongList q = songs({"1", "2"});
        await(c().playSong(q[0], 0, q, true));
        QVERIFY(c().radioModeNotifier.value());
        await(c().playSong(q[1], 1, songs({"1", "2"})));  // same ids, other records
        QVERIFY(c().radioModeNotifier.value());
        await(c().playSong(q[1], 0, songs({"2", "3"})));
        QVERIFY(!c().radioModeNotifier.value());
    }

    void duplicateIdChoosesTheFirstOccurrence() {
        const SongList q{song("1"), song("2"), song("1")};
        // The caller points at the third entry, but the id lookup stops at the first match: index
        // 0 and the record q[0], not the q[2] that was passed.
        await(c().playSong(q[2], 2, q));
        QCOMPARE(c().currentIndex, 0);
        QCOMPARE(c().currentSongNotifier.value(), q[0]);
    }

    void unplayableSongLeavesThePreviousOneShown() {
        const SongList q = songs({"1", "2"});
        startOn(q, 0);
        // Gives the shown song a position and a length, so the checks below can tell whether the
        // refused song has reset them.
        engine->active()->firePosition(1200);
        engine->active()->fireDuration(3000);
        Song::Init init;
        // The id is not a number and no media key is set, so no stream address can be made for
        // this song and no file stands in for it.
        init.id = QStringLiteral("abc");
        init.title = QStringLiteral("Sin fuente");
        const SongPtr bad = Song::make(init);
        const SongList withBad{q[0], q[1], bad};
        await(c().setQueue(withBad, 0));  // same ids reach the road unfiltered
        clearLogs();
        // Read back rather than taken as 1200, because the published position is throttled and may
        // differ from the last report.
        const qint64 position = c().positionNotifier.value();
        await(c().playSong(bad, 2));
        QCOMPARE(c().currentSongNotifier.value(), q[0]);
        QCOMPARE(c().currentIndex, 0);
        QCOMPARE(c().positionNotifier.value(), position);
        QCOMPARE(c().durationNotifier.value(), 3000);
        QVERIFY(engine->ops.isEmpty());
        // The refused attempt leaves the song's key empty, so a later check does not take it for a
        // prepared one.
        QCOMPARE(bad->mediaKey(), QString());
        // Online, a non-numeric id without a media key never enters a new queue.
        await(c().playSong(bad, 0, SongList{bad, song("8")}));
        QCOMPARE(ids(c().queue), QStringLiteral("8"));
    }

    // Neither song has a file, so the start ends before the engine is asked for anything and no
    // stream address is written into the songs. The count of 0 shows that offline mode chosen by
    // hand does not probe the server.
    void offlineOnlyWithoutFilesPlaysNothing() {
        QVERIFY(NetworkHealthService::instance().setManualOfflineOnly(true));
        const SongList q = songs({"1", "2"});
        await(c().playSong(q[0], 0, q));
        QVERIFY(!c().isPlayingNotifier.value());
        QVERIFY(engine->ops.isEmpty());
        QCOMPARE(q[0]->mediaKey(), QString());
        QCOMPARE(q[1]->mediaKey(), QString());
        QCOMPARE(TestEnv::server().countRequests("/api/v3/app/config"), 0);
    }

    void offlineOnlyPlaysDownloadedFiles() {
        QVERIFY(NetworkHealthService::instance().setManualOfflineOnly(true));
        const SongList q = songs({"1", "2", "3"});
        q[1]->mediaKeyOffline = writeFile("2.mp3");
        await(c().playSong(q[1], 1, q));
        // The queue is cut down to what has a file, so song 2, asked for at index 1 of three, ends
        // up alone in it.
        QCOMPARE(ids(c().queue), QStringLiteral("2"));
        // The media key becomes the absolute path of the downloaded file, and the same path is
        // what the player receives in the next check.
        QCOMPARE(q[1]->mediaKey(), QFileInfo(*q[1]->mediaKeyOffline).absoluteFilePath());
        QVERIFY(backend->calls.contains("A.setSourceDeviceFile " + q[1]->mediaKey()));
        QVERIFY(c().isPlayingNotifier.value());
    }

    // Offline, a tap on a song that was never downloaded plays nothing (not
    // the first downloaded song of the list) and says why.
    void offlineATapOnASongNotDownloadedPlaysNothingAndSaysSo() {
        const SongList before = songs({"8", "9"});
        startOn(before, 0);
        // Goes offline only after startOn, because songs 8 and 9 have no file and would be refused
        // in this mode.
        QVERIFY(NetworkHealthService::instance().setManualOfflineOnly(true));
        const SongList q = songs({"1", "2", "3"});
        q[1]->mediaKeyOffline = writeFile("2.mp3");
        QSignalSpy problems(&c(), &PlaybackController::playbackProblem);
        await(c().playSong(q[2], 2, q));
        // One tap gives one message, and the earlier song, its queue and the engine stay as they
        // were.
        QCOMPARE(problems.count(), 1);
        QCOMPARE(problems.first().first().toString(), PlaybackController::notDownloadedOfflineText());
        QCOMPARE(c().currentSongNotifier.value(), before[0]);
        QCOMPARE(ids(c().queue), QStringLiteral("8,9"));
        QVERIFY(engine->ops.isEmpty());
        QVERIFY(!backend->calls.contains("A.setSourceDeviceFile " + QFileInfo(*q[1]->mediaKeyOffline).absoluteFilePath()));
        // The downloaded one still plays when it is the one asked for.
        await(c().playSong(q[1], 1, q));
        QCOMPARE(c().currentSongNotifier.value(), q[1]);
        QCOMPARE(problems.count(), 1);
    }

    // A queue prepared online (its streams resolved) and then the network
    // goes: a tap on one of its songs that is not downloaded plays nothing.
    void offlineATapInAQueuePreparedOnlinePlaysNothing() {
        const SongList q = songs({"1", "2", "3"});
        startOn(q, 0);
        // The stream of the third song resolved as the preload window does.
        q[2]->setMediaKey(resolvedUrl(QStringLiteral("3"), false));
        // The "quality=" part marks an address that has been resolved, the same mark
        // _hasPreparedPlaybackSource looks for. The test needs it, to show that a prepared stream
        // does not count as playable offline.
        QVERIFY(q[2]->mediaKey().contains(QLatin1String("quality=")));
        QVERIFY(NetworkHealthService::instance().setManualOfflineOnly(true));
        QSignalSpy problems(&c(), &PlaybackController::playbackProblem);
        await(c().playSong(q[2], 2, q));
        QCOMPARE(problems.count(), 1);
        QCOMPARE(c().currentSongNotifier.value(), q[0]);
        QVERIFY(engine->ops.isEmpty());
    }

    // A queue started online and then the network goes: when a song ends
    // (or fades into the next) the engine moves on only to a downloaded
    // song, and stops when none follows; a stream never sounds offline.
    void offlineTheEngineMovesOnOnlyToADownloadedSong_data() {
        QTest::addColumn<bool>("byAFade");
        QTest::addColumn<bool>("laterOneDownloaded");
        QTest::newRow("at the end, a downloaded song later") << false << true;
        QTest::newRow("at the end, none downloaded after") << false << false;
        QTest::newRow("by a fade, a downloaded song later") << true << true;
        QTest::newRow("by a fade, none downloaded after") << true << false;
    }
    void offlineTheEngineMovesOnOnlyToADownloadedSong() {
        QFETCH(bool, byAFade);
        QFETCH(bool, laterOneDownloaded);
        engine->setCrossfadeStepTimer(std::make_unique<ManualStepTimer>());
        // A 2000 ms fade on a song of 184000 ms opens at 182000 ms, which is why the position
        // fired later in these rows is 182500.
        if (byAFade) await(engine->setCrossfadeDuration(2000));
        const SongList q = songs({"1", "2", "3"});
        // The file belongs to song 3, not to the song that comes next, so the engine has to pass
        // over song 2 to reach it.
        const QString file = laterOneDownloaded ? writeFile("3.mp3") : QString();
        if (laterOneDownloaded) q[2]->mediaKeyOffline = file;
        startOn(q, 0);
        // The next song was primed from its stream while online.
        waitUntil([this] { return engine->primedSongId().has_value(); });
        // Song 2 is loaded and ready from its stream when the network goes. This is the hard case:
        // the engine has to leave aside the player it has already primed.
        QCOMPARE(*engine->primedSongId(), QStringLiteral("2"));
        // The song that sounds already goes on (its stream is buffered);
        // no other stream may start.
        const QString already = engine->active()->source();
        QVERIFY(NetworkHealthService::instance().setManualOfflineOnly(true));
        // Cleared after the priming, so any setSourceUrl counted below belongs to the time
        // offline.
        clearLogs();
        Clock::setFixedForTests(1'700'000'000'000);
        engine->active()->fireDuration(184000);
        engine->active()->firePosition(byAFade ? 182500 : 183900);
        // Without a fade under way the end has to be reported by hand. That covers the rows at the
        // end, and also a fade that does not begin because nothing downloaded follows.
        if (!engine->isCrossfading()) engine->active()->fireCompletion();
        QCoreApplication::processEvents();
        // Collects what plays apart from the old song, which may still be sounding during a fade.
        // What remains is song 3's file or nothing.
        QStringList sounding;
        for (FakeAudioPlayer* p : backend->players)
            if (p->state() == AudioPlayerState::playing && p->source() != already) sounding << p->source();
        // Streams are opened with setSourceUrl and files with setSourceDeviceFile, so an empty
        // list means that no stream was opened after the switch.
        QVERIFY(backend->callsOf("setSourceUrl").isEmpty());
        if (laterOneDownloaded) {
            QCOMPARE(c().currentSongNotifier.value(), q[2]);
            QCOMPARE(sounding, QStringList{QFileInfo(file).absoluteFilePath()});
        } else {
            QCOMPARE(c().currentSongNotifier.value(), q[0]);
            QCOMPARE(sounding, QStringList());
            QVERIFY(!c().isPlayingNotifier.value());
        }
    }

    void sourceCheckAndPreparation() {
        // Builds a song with an id and the given key only, so the answer can depend on nothing but
        // the key.
        auto withKey = [](const QString& key) {
            Song::Init init;
            init.id = QStringLiteral("x");
            init.mediaKey = key;
            return Song(init);
        };
        // A key of blanks counts as no key.
        QVERIFY(!PlaybackController::_hasPreparedPlaybackSource(withKey("  ")));
        QVERIFY(PlaybackController::_hasPreparedPlaybackSource(withKey("/datos/1.mp3")));
        QVERIFY(PlaybackController::_hasPreparedPlaybackSource(withKey("HTTP://h/1.mp3")));  // case-sensitive prefix
        // A plain http address without the quality part is not a resolved stream and has to be
        // prepared again, while the https one below, with "quality=high", is ready as it stands.
        QVERIFY(!PlaybackController::_hasPreparedPlaybackSource(withKey("http://h/1.mp3")));
        QVERIFY(PlaybackController::_hasPreparedPlaybackSource(withKey("https://h/1.mp3?quality=high")));
        // Only the current song and the preload count ahead get a source.
        const SongList q = songs({"1", "2", "3"});
        // The queue is set directly, without playing, so no source has been prepared by a start
        // before the calls under test.
        c().queue = q;
        await(c().prepareQueueSources(1));
        QCOMPARE(q[1]->mediaKey(), resolvedUrl("2", false));
        // Preparing from index 1 stops at that song under the preferences as reset: song 3 still
        // has no resolved address.
        QVERIFY(!q[2]->mediaKey().contains("quality"));
        PreferencesStore::instance().setBool("temporaryAudioPreloadV2Initialized", true);
        // Five ahead of index 0 goes past the end of a list of three. The window stops at the last
        // song, which now gets its address.
        PreferencesStore::instance().setInt("preloadQueueCount", 5);
        await(c().prepareQueueSources(0));
        QCOMPARE(q[2]->mediaKey(), resolvedUrl("3", false));
    }

    // In automatic offline mode the check probes the server first, and a good answer ends the
    // mode; the stream may then be used. In manual mode the user's choice holds and no request is
    // sent.
    void offlineOnlySourceCheckProbesFirst_data() {
        QTest::addColumn<bool>("manual");
        QTest::addColumn<QString>("songId");
        QTest::addColumn<bool>("playable");
        QTest::addColumn<int>("probes");
        QTest::newRow("automatic, stream id: probe ends the mode") << false << "12" << true << 1;
        QTest::newRow("automatic, no stream key: probe still runs") << false << "abc" << false << 1;
        QTest::newRow("manual: no probe") << true << "12" << false << 0;
    }
    void offlineOnlySourceCheckProbesFirst() {
        QFETCH(bool, manual);
        QFETCH(QString, songId);
        QFETCH(bool, playable);
        QFETCH(int, probes);
        auto& health = NetworkHealthService::instance();
        health.initializeState();
        QVERIFY(health.setOfflineOnlyState(true, manual));
        Song::Init init;
        init.id = songId;
        init.title = QStringLiteral("Prueba");
        const SongPtr s = Song::make(init);
        // Id 12 can be turned into a stream address once the mode is over. Id "abc" cannot, so the
        // answer is false although the probe succeeded.
        QCOMPARE(await(c().isSongPlayable(s)), playable);
        QCOMPARE(TestEnv::server().countRequests("/api/v3/app/config"), probes);
        QCOMPARE(health.isOfflineOnly(), manual);  // a good probe leaves the automatic mode
        // The check also prepares the song: the media key is filled exactly in the row where it
        // answers true.
        QCOMPARE(s->mediaKey().isEmpty(), !playable);
    }

    void sourceAndTimingLogLines() {
        PreferencesStore::instance().setBool("temporaryAudioPreloadV2Initialized", true);
        PreferencesStore::instance().setInt("preloadQueueCount", 1);
        const SongList q = songs({"1", "2", "3"});
        startOn(q, 0);
        LogCapture log;
        await(c().playSong(q[1], 1));  // case D
        // The song number in this line counts from one (3/3), while the window in the next check
        // counts from zero (2-2). Starting song 2 reports only the song preloaded after it.
        QCOMPARE(log.startingWith("🎧 [SOURCE] "), (QStringList{QStringLiteral("🎧 [SOURCE] 3/3 Canción 3: REMOTA")}));
        QCOMPARE(log.startingWith("Precarga preparada: "),
                 QStringList{QStringLiteral("Precarga preparada: indices 2-2 (1 canciones)")});
        const QStringList timing = log.startingWith("[PLAYBACK WINDOWS] ");
        QCOMPARE(timing.size(), 1);
        // The durations are real time and vary from run to run, so only the form of the line is
        // checked.
        QVERIFY2(QRegularExpression(QStringLiteral(
                     "^\\[PLAYBACK WINDOWS\\] Canción 2: fuente \\d+ ms, motor \\d+ ms, total \\d+ ms$"))
                     .match(timing.first())
                     .hasMatch(),
                 qPrintable(timing.first()));
        log.lines.clear();
        // Changes the queue and the index by hand, so the call without an argument has to take its
        // start from currentIndex. With one song to preload it reports songs 1 and 2 out of 4, the
        // current one included.
        c().queue << song("4");
        c().currentIndex = 0;
        await(c().prepareQueueSources());
        QCOMPARE(log.startingWith("🎧 [SOURCE] "), (QStringList{QStringLiteral("🎧 [SOURCE] 1/4 Canción 1: REMOTA"),
                                                              QStringLiteral("🎧 [SOURCE] 2/4 Canción 2: REMOTA")}));
    }

    // E starts from an empty player, while D and B need a song that started well before the
    // sources begin to fail.
    void startWhereEverySongFailsDoesNotShowPlayback_data() {
        QTest::addColumn<QString>("road");
        QTest::newRow("E, new queue") << "E";
        QTest::newRow("D, same queue") << "D";
        QTest::newRow("B, paused current song") << "B";
    }
    void startWhereEverySongFailsDoesNotShowPlayback() {
        QFETCH(QString, road);
        const SongList q = songs({"1", "2", "3"});
        if (road != "E") {
            startOn(q, 0);
            if (road == "B") await(c().togglePlayPause());
        }
        // Any source containing this path fails to load, which covers the stream of each song in
        // the queue, so the engine finds nothing to move on to.
        backend->failingSources = {"/media/canciones/"};
        backend->failResume = true;  // the primed song fails too
        if (road == "E") await(c().playSong(q[1], 1, q));
        if (road == "D") await(c().playSong(q[1], 1));
        if (road == "B") await(c().playSong(q[0], 0));
        QVERIFY(!engine->isPlaying);
        QVERIFY(!c().isPlayingNotifier.value());
        QCOMPARE(saves, 1);  // the queue file is still written
        QVERIFY(!c()._isBusy);
    }

    void aLongQueueThatFailsGivesUpAfterAFewWithOneMessage() {
        SongList q;
        for (int i = 1; i <= 200; ++i) q << song(QString::number(i));
        backend->failingSources = {"/media/canciones/"};
        QSignalSpy problems(&c(), &PlaybackController::playbackProblem);
        await(c().playSong(q[0], 0, q));
        // The limit comes from the count of failed starts, with two source calls for each, and not
        // from the queue's length: 200 songs must not mean 200 tries. The filter takes calls that
        // load an address as well as calls that load a file.
        QCOMPARE(backend->calls.filter("setSource").size(), 2 * AudioServiceBase::kFailedStartsBeforeStop);
        QVERIFY(!c().isPlayingNotifier.value());
        QCOMPARE(problems.count(), 1);
        QCOMPARE(problems.first().first().toString(), PlaybackController::startsGaveUpText());
    }

    void busyRequestIsDroppedAfterSixtyPolls() {
        const SongList q = songs({"1", "2", "3"});
        // Loads stay pending until release, which keeps the first playSong suspended inside its
        // busy section.
        backend->holdLoads = true;
        bool firstDone = false;
        // The coroutine uses the lambda's captures after it resumes, so the lambda is kept in a
        // named local that lives until firstDone is seen. A temporary would be gone by then.
        auto first = [&]() -> QCoro::Task<void> {
            co_await c().playSong(q[0], 0, q);
            firstDone = true;
        };
        detach(first());
        QVERIFY(c()._isBusy);
        await(c().playSong(q[2], 2, q));  // waits 60 × 25 ms, then gives up
        // The second request gave up without lowering the flag, which still belongs to the first.
        QVERIFY(c()._isBusy);
        // Holding is switched off before the release, so loads that follow in the resumed start do
        // not get stuck as well.
        backend->holdLoads = false;
        backend->release();
        QVERIFY(waitUntil([&] { return firstDone; }));
        QCOMPARE(c().currentSongNotifier.value(), q[0]);
        // The dropped request left no operation behind: it neither runs nor queues up after the
        // first one.
        QCOMPARE(engine->ops, QStringList{"playQueueList 1,2,3 @0"});
        QVERIFY(!c()._isBusy);
    }

    void remoteSessionSendsPlaySongOnly() {
        useRemote();
        const SongList q = songs({"1", "2"});
        // A local change of song clears the loop, as abLoopJumpsBack shows. Setting it here proves
        // that the remote branch goes past that local work.
        c().setLoopStart(1000);
        await(c().playSong(q[1], 1, q, true));
        QCOMPARE(remote->commands, QStringList{"play_song"});
        const Json& p = remote->payloads.first();
        // Dumping the value and removing quotes makes the check hold whether the id is sent as a
        // number or as text.
        QCOMPARE(QString::fromStdString(p["song"]["id"].dump()).remove('"'), QStringLiteral("2"));
        QCOMPARE(p["index"].get<int>(), 1);
        QCOMPARE(p["queue"].size(), size_t(2));
        QVERIFY(c().radioModeNotifier.value());
        QCOMPARE(c().loopStart.value_or(-1), 1000);  // the loop stays
        QVERIFY(engine->ops.isEmpty());
        // Sending the command does not show the song here; the local player stays empty even
        // though the radio flag is set at once.
        QVERIFY(!c().currentSongNotifier.value());
    }

    // ---- transport ----

    void nextAndPreviousUnderTheRepeatModes_data() {
        QTest::addColumn<QString>("op");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("start");
        QTest::addColumn<QString>("expectedSong");
        QTest::addColumn<bool>("playing");
        // The modes travel through the table as int and are cast back in the test, which avoids
        // registering the enum with the test data system.
        const int none = int(RepeatMode::none), one = int(RepeatMode::one), all = int(RepeatMode::all);
        QTest::newRow("next, none, middle") << "next" << none << 1 << "3" << true;
        // At the end with no repeat the last song stays on show and only the playing flag goes
        // off.
        QTest::newRow("next, none, last") << "next" << none << 2 << "3" << false;
        QTest::newRow("next, all, last") << "next" << all << 2 << "1" << true;
        // Repeat-one keeps next on the same song: the start index 1 is song 2, and song 2 is the
        // result.
        QTest::newRow("next, one") << "next" << one << 1 << "2" << true;
        QTest::newRow("previous, none, middle") << "previous" << none << 1 << "1" << true;
        // Previous at the first song does not restart it: the song stays and the playing flag goes
        // off, as next does at the other end.
        QTest::newRow("previous, none, first") << "previous" << none << 0 << "1" << false;
        QTest::newRow("previous, all, first") << "previous" << all << 0 << "3" << true;
        // Unlike next, previous does leave the song under repeat-one.
        QTest::newRow("previous, one, middle") << "previous" << one << 1 << "1" << true;
    }
    void nextAndPreviousUnderTheRepeatModes() {
        QFETCH(QString, op);
        QFETCH(int, mode);
        QFETCH(int, start);
        QFETCH(QString, expectedSong);
        QFETCH(bool, playing);
        const SongList q = songs({"1", "2", "3"});
        startOn(q, start);
        while (c().repeatMode() != RepeatMode(mode)) c().toggleRepeat();
        // The mode is held by the controller and by the engine, and the two have to agree, since
        // the engine moves on by itself when a song ends.
        QCOMPARE(engine->repeatMode, RepeatMode(mode));
        if (op == "next") await(c().next());
        else await(c().previous());
        QCOMPARE(c().currentSongNotifier.value()->id, expectedSong);
        QCOMPARE(c().isPlayingNotifier.value(), playing);
        if (!playing) QVERIFY(engine->ops.isEmpty());  // the engine is not told to stop
        // Next under repeat-one asks for the same song in the same queue while it plays, which is
        // case A of the play road, so the engine hears nothing.
        if (mode == int(RepeatMode::one) && op == "next") QVERIFY(engine->ops.isEmpty());
    }

    // The paused counterpart of the repeat-one row above: the same song in the same queue, now not
    // playing, takes case B and starts from the queue again.
    void nextWithRepeatOneWhilePausedRestartsTheSong() {
        const SongList q = songs({"1", "2"});
        startOn(q, 0);
        c().toggleRepeat();
        await(c().togglePlayPause());
        engine->ops.clear();
        await(c().next());
        QCOMPARE(engine->ops, QStringList{"playQueueList 1,2 @0"});
        QVERIFY(c().isPlayingNotifier.value());
    }

    void nextPassesOverSongsThatCannotPlay() {
        QVERIFY(NetworkHealthService::instance().setManualOfflineOnly(true));
        const SongList q = songs({"1", "2", "3"});
        q[0]->mediaKeyOffline = writeFile("1.mp3");
        q[2]->mediaKeyOffline = writeFile("3.mp3");
        await(c().playSong(q[0], 0, q));
        QCOMPARE(ids(c().queue), QStringLiteral("1,3"));
        c().queue = q;  // a queue restored with a song that has no file
        // The index is still 0, which is song 1 in both lists. Next tries song 2, finds no file
        // and goes on to song 3; the call after that finds nothing further and ends playback.
        await(c().next());
        QCOMPARE(c().currentSongNotifier.value(), q[2]);
        await(c().next());
        QVERIFY(!c().isPlayingNotifier.value());
    }

    // The cycle is none, one, all, none. Some steps are read from the controller and some from the
    // engine, so a mode that reached just one of them would show.
    void toggleRepeatCycles() {
        c().toggleRepeat();
        QCOMPARE(c().repeatMode(), RepeatMode::one);
        c().toggleRepeat();
        QCOMPARE(engine->repeatMode, RepeatMode::all);
        c().toggleRepeat();
        QCOMPARE(c().repeatMode(), RepeatMode::none);
        QCOMPARE(engine->repeatMode, RepeatMode::none);
    }

    void volumeIsClamped_data() {
        QTest::addColumn<double>("given");
        QTest::addColumn<double>("published");
        QTest::newRow("above") << 1.7 << 1.0;
        QTest::newRow("below") << -0.2 << 0.0;
        QTest::newRow("inside") << 0.35 << 0.35;
    }
    void volumeIsClamped() {
        QFETCH(double, given);
        QFETCH(double, published);
        await(c().setVolume(given));
        QCOMPARE(c().volumeNotifier.value(), published);
        QCOMPARE(engine->volumeNotifier.value(), published);
        // The engine is given the limited value, not the one passed in: 1.7 arrives as "setVolume
        // 1".
        QCOMPARE(engine->ops, QStringList{QStringLiteral("setVolume %1").arg(published)});
    }

    void publishedPositionChangesAtMostEvery500ms() {
        const SongList q = songs({"1", "2"});
        startOn(q, 0);
        // The throttle reads this clock, so fixing it lets the test decide exactly which reports
        // fall into a new 500 ms window.
        Clock::setFixedForTests(1'700'000'000'000);
        QStringList raw, published;
        connect(&c().rawPositionNotifier, &NotifierBase::changed, this,
                [&] { raw << QString::number(c().rawPositionNotifier.value()); });
        connect(&c().positionNotifier, &NotifierBase::changed, this,
                [&] { published << QString::number(c().positionNotifier.value()); });
        // Each report is 100 ms ahead of the clock: 100 at time 0, 600 at time 500 and 1100 at
        // time 1000. The first is too small a move from zero, which leaves 600 and 1100 to be
        // published.
        for (int ms = 100; ms <= 1500; ms += 100) {
            engine->active()->firePosition(ms);
            Clock::advanceForTests(100);
        }
        // The raw notifier passes on all 15 reports; only the other one is throttled.
        QCOMPARE(raw.size(), 15);
        // Considered at 0, 500 and 1000 ms; the first move was under 250 ms.
        QCOMPARE(published, (QStringList{"600", "1100"}));
        // A move under 250 ms is not published, even in a new window; a seek
        // is, at once.
        Clock::advanceForTests(600);
        engine->active()->firePosition(1200);
        QCOMPARE(c().positionNotifier.value(), 1100);
        // The move from 1100 to 1220 is also under 250 ms, so this shows that a seek does not go
        // through the throttle.
        await(c().seek(1220));
        QCOMPARE(c().positionNotifier.value(), 1220);
        QVERIFY(engine->ops.contains("seek 1220"));
    }

    void toggleShuffleKeepsTheSongInFront() {
        const SongList q{song("1"), song("2"), song("3"), song("4")};
        const SongList withTwice{q[0], q[1], q[2], q[1], q[3]};
        startOn(q, 0);
        // The current song is listed at 1 and 3. The shuffle takes out both entries and puts one
        // in front, so five entries become four.
        await(c().playSong(q[1], 1, withTwice));  // current song listed twice
        engine->ops.clear();
        await(c().toggleShuffle());
        QCOMPARE(c().queue.size(), 4);
        QCOMPARE(c().queue.first(), q[1]);
        QCOMPARE(c().currentIndex, 0);
        QCOMPARE(engine->ops.size(), 1);
        // The order behind the first song is random, so the expected text is built from the queue
        // the controller ended up with. What is tested is that the engine got the same order, with
        // the sound kept.
        QVERIFY(engine->ops.first().startsWith("updateQueue " + ids(c().queue) + " @0 keep"));
        QVERIFY(engine->isPlaying);
        // The shuffle reorders the queue once and leaves this flag alone.
        QVERIFY(!c().isShuffle);
    }

    void pauseLocalPlaybackPausesTheEngine() {
        startOn(songs({"1"}), 0);
        // With a session active togglePlayPause would send a command to the device.
        // pauseLocalPlayback has to act on the engine here and send nothing.
        useRemote();
        await(c().pauseLocalPlayback());
        QVERIFY(!engine->isPlaying);
        QVERIFY(!c().isPlayingNotifier.value());
        QVERIFY(remote->commands.isEmpty());
    }

    // The payload column is the exact JSON text, except for the word "song", which tells the test
    // to expect an object with that single key.
    void remoteCommandsOfTheTransport_data() {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("payload");
        QTest::newRow("next") << "next" << "next" << "{}";
        QTest::newRow("previous") << "previous" << "previous" << "{}";
        QTest::newRow("toggle") << "toggle" << "toggle_play_pause" << "{}";
        QTest::newRow("seek") << "seek" << "seek" << R"({"positionMs":61234})";
        // The test asks for 1.7; the value is limited to 1.0 before it is sent.
        QTest::newRow("volume") << "volume" << "set_volume" << R"({"volume":1.0})";
        QTest::newRow("repeat") << "repeat" << "toggle_repeat" << "{}";
        QTest::newRow("shuffle") << "shuffle" << "toggle_shuffle" << "{}";
        QTest::newRow("add") << "add" << "add_to_queue" << "song";
        QTest::newRow("play next") << "playNext" << "play_next" << "song";
        QTest::newRow("remove") << "remove" << "remove_from_queue" << "song";
    }
    void remoteCommandsOfTheTransport() {
        QFETCH(QString, op);
        QFETCH(QString, action);
        QFETCH(QString, payload);
        // The local song is started before the session is installed, since playSong would
        // otherwise go to the device and leave no local queue to compare.
        startOn(songs({"1", "2"}), 0);
        useRemote();
        const SongPtr s = song("9");
        if (op == "next") await(c().next());
        if (op == "previous") await(c().previous());
        if (op == "toggle") await(c().togglePlayPause());
        if (op == "seek") await(c().seek(61234));
        if (op == "volume") await(c().setVolume(1.7));
        if (op == "repeat") c().toggleRepeat();
        if (op == "shuffle") await(c().toggleShuffle());
        if (op == "add") await(c().addToQueue(s));
        if (op == "playNext") await(c().playNext(s));
        if (op == "remove") await(c().removeFromQueue(c().queue[1]));
        // toggleRepeat returns nothing to await, so its command may arrive a little later than the
        // call.
        QVERIFY(waitUntil([&] { return !remote->commands.isEmpty(); }));
        QCOMPARE(remote->commands, QStringList{action});
        const Json& sent = remote->payloads.first();
        if (payload == "song") QVERIFY(sent.contains("song") && sent.size() == 1);
        else QCOMPARE(QString::fromStdString(sent.dump()), payload);
        // The local engine, queue and repeat mode stay as they were; the command alone carries the
        // change.
        QVERIFY(engine->ops.isEmpty());
        QCOMPARE(ids(c().queue), QStringLiteral("1,2"));
        QCOMPARE(c().repeatMode(), RepeatMode::none);
        if (op == "volume") QCOMPARE(c().volumeNotifier.value(), 1.0);  // also published here
    }

    void volumeWithoutPropagationStaysLocal() {
        useRemote();
        // The second argument set to false keeps the volume on this device even while a session is
        // active.
        await(c().setVolume(0.5, false));
        QVERIFY(remote->commands.isEmpty());
        QCOMPARE(engine->volumeNotifier.value(), 0.5);
    }

    // ---- queue edits ----

    void addToQueueMovesASongToTheEnd() {
        const SongList q = songs({"1", "2", "3", "4"});
        startOn(q, 2);
        // Taking song 1 out from before the current one moves the current index from 2 to 1, and
        // the engine is updated without a break in the sound.
        await(c().addToQueue(q[0]));  // before the current song
        QCOMPARE(ids(c().queue), QStringLiteral("2,3,4,1"));
        QCOMPARE(c().currentIndex, 1);
        QCOMPARE(engine->ops, QStringList{"updateQueue 2,3,4,1 @1 keep"});
        QCOMPARE(engine->engineCurrentIndex(), 1);
        QCOMPARE(c().currentSongNotifier.value(), q[2]);
        // Moving the playing song itself is allowed: 2,3,4,1 becomes 2,4,1,3, the index follows it
        // to 3 and it goes on playing.
        await(c().addToQueue(q[2]));  // the current song itself
        QCOMPARE(ids(c().queue), QStringLiteral("2,4,1,3"));
        QCOMPARE(c().currentIndex, 3);
        QCOMPARE(saves, 0);
        QCOMPARE(changes.filter("song:").size(), 0);
    }

    void updateQueueFailureReloadsAtTheSamePosition() {
        startOn(songs({"1", "2"}), 0);
        engine->active()->firePosition(900);
        engine->ops.clear();
        engine->failOnce << "updateQueue";
        await(c().addToQueue(song("5")));
        // The same fallback as case C of the play road: a failed update becomes a full load at the
        // current index, then a seek back to 900 ms.
        QCOMPARE(engine->ops, (QStringList{"updateQueue FAILED", "playQueueList 1,2,5 @0", "seek 900"}));
    }

    void playNextPlacesTheSongRightAfterTheCurrentOne_data() {
        QTest::addColumn<QString>("songId");
        QTest::addColumn<QString>("expectedQueue");
        QTest::addColumn<int>("expectedIndex");
        QTest::newRow("new song") << "9" << "1,2,3,9,4" << 2;
        // Song 1 leaves index 0, so the current song 3 drops from index 2 to 1, and song 1 goes in
        // at 2.
        QTest::newRow("queued before the current one") << "1" << "2,3,1,4" << 1;
        QTest::newRow("queued after") << "4" << "1,2,3,4" << 2;
        // Asking for the current song to come next changes nothing; it is not queued a second
        // time.
        QTest::newRow("the current song") << "3" << "1,2,3,4" << 2;
    }
    void playNextPlacesTheSongRightAfterTheCurrentOne() {
        QFETCH(QString, songId);
        QFETCH(QString, expectedQueue);
        QFETCH(int, expectedIndex);
        const SongList q = songs({"1", "2", "3", "4"});
        startOn(q, 2);
        // A queued song is passed as the record already in the queue, and an unknown id as a new
        // record.
        const int at = indexOfSongId(q, songId);
        await(c().playNext(at >= 0 ? q[at] : song(songId)));
        QCOMPARE(ids(c().queue), expectedQueue);
        QCOMPARE(c().currentIndex, expectedIndex);
        QCOMPARE(c().currentSongNotifier.value(), q[2]);
        QCOMPARE(engine->engineCurrentIndex(), expectedIndex);
    }

    void editsWithoutACurrentSongReachTheEngine() {
        // Once the engine played another list, the queue is rebuilt from
        // nothing: starting by index must play the song asked for.
        startOn(songs({"7", "8"}), 0);
        await(c().removeFromQueue(c().queue[1]));
        // The song that follows was removed first, so removing the current one finds nothing to
        // start and the player ends up empty.
        await(c().removeFromQueue(c().queue[0]));
        QVERIFY(!c().currentSongNotifier.value());
        const SongList added = songs({"1", "2", "3"});
        await(c().playNext(added[0]));  // empty queue: appended
        await(c().addToQueue(added[1]));
        await(c().addToQueue(added[2]));
        QCOMPARE(ids(c().queue), QStringLiteral("1,2,3"));
        QCOMPARE(ids(engine->engineQueue()), QStringLiteral("1,2,3"));
        engine->ops.clear();
        await(c().playSong(added[1], 1));
        // Starting by index is right only because the edits above also reached the engine; with
        // its old list, index 1 would be another song.
        QCOMPARE(engine->ops, QStringList{"playSongAtIndex 1"});
        QCOMPARE(engine->currentSongNotifier.value(), added[1]);
        QCOMPARE(c().currentSongNotifier.value(), added[1]);
        // Looks at the address actually loaded, since the song notifiers could agree while the
        // player sounds something else.
        QVERIFY(engine->active()->source().contains("/2.mp3"));
    }

    void removingWithoutACurrentSongStartsNothing() {
        startOn(songs({"7"}), 0);
        await(c().removeFromQueue(c().queue[0]));
        const SongList added = songs({"1", "2", "3"});
        for (const SongPtr& s : added) await(c().addToQueue(s));
        clearLogs();
        // The entry at the index is not a current song: removing it starts nothing.
        await(c().removeFromQueue(added[0]));
        QCOMPARE(ids(c().queueNotifier.value()), QStringLiteral("2,3"));
        QVERIFY(!c().currentSongNotifier.value());
        QVERIFY(!c().isPlayingNotifier.value());
        QVERIFY(!engine->isPlaying);
        // adoptQueue hands the engine the new list without loading or playing anything, as is
        // fitting when there is no current song.
        QCOMPARE(engine->ops, QStringList{"adoptQueue 2,3"});
        QVERIFY(backend->callsOf("setSource").isEmpty());
        await(c().removeFromQueue(added[2]));
        QCOMPARE(ids(engine->engineQueue()), QStringLiteral("2"));
        // Once 1 and 3 are gone, song 2 is at index 0, and the engine's list has followed both
        // removals.
        await(c().playSong(added[1], 0));
        QCOMPARE(engine->currentSongNotifier.value(), added[1]);
        QVERIFY(engine->active()->source().contains("/2.mp3"));
    }

    void failedFallbacksAreLogged_data() {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QStringList>("fail");
        QTest::addColumn<QString>("line");
        // Both the update and the reload that replaces it have to fail before the combined line is
        // written.
        const QStringList both{"updateQueue", "playQueueList"};
        const QString errors = "updateQueue fallo de prueba; fallback error: playQueueList fallo de prueba";
        QTest::newRow("addToQueue") << "addToQueue" << both << "addToQueue: error sincronizando cola: " + errors;
        QTest::newRow("playNext") << "playNext" << both << "playNext: error sincronizando cola: " + errors;
        QTest::newRow("updateQueueFromUI")
            << "updateQueueFromUI" << both << "updateQueueFromUI: error actualizando cola: " + errors;
        QTest::newRow("playSong, same song")
            << "playSong" << both << "playSong(sameSong): error sincronizando cola: " + errors;
        QTest::newRow("toggleShuffle") << "toggleShuffle" << both << "toggleShuffle: error actualizando cola: " + errors;
        QTest::newRow("syncQueueWithAudioService")
            << "sync" << both << "syncQueueWithAudioService: error actualizando cola: " + errors;
        // removeFromQueue does not try a reload, so a single failure already gives its line.
        QTest::newRow("removeFromQueue, no reload")
            << "remove" << QStringList{"updateQueue"} << "removeFromQueue error: updateQueue fallo de prueba";
    }
    void failedFallbacksAreLogged() {
        QFETCH(QString, op);
        QFETCH(QStringList, fail);
        QFETCH(QString, line);
        const SongList q = songs({"1", "2", "3"});
        startOn(q, 1);
        for (const QString& f : fail) engine->failOnce << f;
        LogCapture log;
        if (op == "addToQueue") await(c().addToQueue(song("9")));
        if (op == "playNext") await(c().playNext(song("9")));
        if (op == "updateQueueFromUI") await(c().updateQueueFromUI(SongList{q[2], q[1], q[0]}, q[1]->id));
        // The same song with another queue, case C of the play road, is the one that goes through
        // updateQueue.
        if (op == "playSong") await(c().playSong(q[1], 0, SongList{q[1], song("9")}));
        if (op == "toggleShuffle") await(c().toggleShuffle());
        if (op == "sync") await(c().syncQueueWithAudioService(q[1]));
        if (op == "remove") await(c().removeFromQueue(q[0]));
        // Keeps the operation's name from the expected line: "removeFromQueue error: ..." gives
        // "removeFromQueue". All log lines with that start are then compared, so an extra one
        // would show as well.
        const QString prefix = line.section(QLatin1Char(':'), 0, 0).section(QLatin1Char(' '), 0, 0);
        QCOMPARE(log.startingWith(prefix), QStringList{line});
        // An armed failure is used up when its operation is called, so an empty list shows that
        // each expected attempt was really made.
        QVERIFY(engine->failOnce.isEmpty());
        QCOMPARE(c().currentSongNotifier.value(), q[1]);  // the edit stays, the song too
    }

    void transportFailuresLeaveTheNotifiers() {
        startOn(songs({"1", "2"}), 0);
        // One failure is armed for each of the two operations below. The notifiers change only
        // after the engine has succeeded, so they keep the old playing flag and position.
        engine->failOnce << "togglePlayPause" << "seek";
        const qint64 position = c().positionNotifier.value();
        LogCapture log;
        await(c().togglePlayPause());
        QVERIFY(c().isPlayingNotifier.value());
        await(c().seek(2000));
        QCOMPARE(c().positionNotifier.value(), position);
        QCOMPARE(log.lines.filter("fallo de prueba").size(), 2);
    }

    void removingTheCurrentSongStartsTheNextOne() {
        const SongList q = songs({"1", "2", "3"});
        startOn(q, 1);
        await(c().removeFromQueue(q[1]));
        QCOMPARE(ids(c().queueNotifier.value()), QStringLiteral("1,3"));
        QCOMPARE(c().currentSongNotifier.value(), q[2]);
        // The next song moves into the place of the removed one, so the index stays 1 while the
        // song changes from 2 to 3.
        QCOMPARE(c().currentIndex, 1);
        QVERIFY(engine->isPlaying);
        QCOMPARE(engine->currentSongNotifier.value(), q[2]);
    }

    void removingTheOnlySongPausesTheEngine() {
        const SongList q = songs({"1"});
        startOn(q, 0);
        // With no song left to move on to, the engine is paused and the controller shows no song
        // and an empty queue.
        await(c().removeFromQueue(q[0]));
        QVERIFY(!c().currentSongNotifier.value());
        QVERIFY(!c().isPlayingNotifier.value());
        QVERIFY(!engine->isPlaying);
        QVERIFY(c().queueNotifier.value().isEmpty());
        await(c().removeFromQueue(song("5")));  // not queued: nothing
    }

    void removingAnotherSongKeepsPlaying() {
        const SongList q = songs({"1", "2", "3"});
        startOn(q, 2);
        await(c().removeFromQueue(q[0]));
        QCOMPARE(c().currentIndex, 1);
        // Removing an entry before the current song moves its index from 2 to 1, and the sound
        // goes on.
        QCOMPARE(engine->ops, QStringList{"updateQueue 2,3 @1 keep"});
        QVERIFY(engine->isPlaying);
    }

    void updateQueueFromUIKeepsFirstOccurrences() {
        const SongList q = songs({"1", "2", "3"});
        startOn(q, 1);
        // The second 3 is dropped, so 3,2,3,1 becomes 3,2,1 and the current song 2 stays at index
        // 1.
        await(c().updateQueueFromUI(SongList{q[2], q[1], q[2], q[0]}, q[1]->id));
        QCOMPARE(ids(c().queue), QStringLiteral("3,2,1"));
        QCOMPARE(c().currentIndex, 1);
        await(c().updateQueueFromUI(SongList{q[0], q[2]}, std::nullopt));
        QCOMPARE(c().currentIndex, 0);  // the current song is missing
        QCOMPARE(saves, 0);
        // An empty list is ignored: the queue from the edit before, 1,3, stays.
        await(c().updateQueueFromUI(SongList{}, std::nullopt));
        QCOMPARE(ids(c().queue), QStringLiteral("1,3"));
    }

    void remoteReplaceQueuePayloads() {
        const SongList q = songs({"1", "2", "3", "4", "5"});
        startOn(q, 1);
        engine->active()->firePosition(4321);
        useRemote();
        // No current id is given, so the index is that of the song on show: song 2 is first found
        // at 1 in 4,2,2. The remote side gets the list with its repeats.
        await(c().updateQueueFromUI(SongList{q[3], q[1], q[1]}, std::nullopt));
        await(c().setQueue(q, 99));
        QCOMPARE(remote->commands, (QStringList{"replace_queue", "replace_queue"}));
        const Json& ui = remote->payloads[0];
        QStringList keys;
        for (auto it = ui.begin(); it != ui.end(); ++it) keys << QString::fromStdString(it.key());
        // The keys are compared in order, which holds because this Json type keeps the order of
        // insertion.
        QCOMPARE(keys, (QStringList{"queue", "index", "positionMs", "shouldPlay", "isShuffle", "repeatMode"}));
        QCOMPARE(ui["queue"].size(), size_t(3));  // duplicates included
        QCOMPARE(ui["index"].get<int>(), 1);
        // The command carries the published position, which is throttled, so it is compared with
        // the notifier and not with 4321.
        QCOMPARE(ui["positionMs"].get<qint64>(), c().positionNotifier.value());
        QCOMPARE(ui["shouldPlay"].get<bool>(), true);
        QCOMPARE(ui["repeatMode"].get<std::string>(), std::string("none"));
        const Json& set = remote->payloads[1];
        // The index goes out as given; the limiting to the last song seen in
        // setQueueLoadsWithoutPlaying is done only for a local queue.
        QCOMPARE(set["index"].get<int>(), 99);
        QCOMPARE(set["positionMs"].get<int>(), 0);
        QCOMPARE(set["shouldPlay"].get<bool>(), false);
    }

    void setQueueLoadsWithoutPlaying() {
        const SongList q = songs({"1", "2", "3", "4", "5"});
        await(c().setQueue(q, 99));
        // Index 99 is limited to the last of five songs, index 4.
        QCOMPARE(c().currentIndex, 4);
        QCOMPARE(c().currentSongNotifier.value(), q[4]);
        QVERIFY(!c().isPlayingNotifier.value());
        QVERIFY(!engine->isPlaying);
        // There is no "keep" here: the engine takes the list and the index without loading a
        // source, so a restored queue costs no network until the user presses play.
        QCOMPARE(engine->ops, QStringList{"updateQueue 1,2,3,4,5 @4"});
        QVERIFY(backend->callsOf("setSource").isEmpty());
        QCOMPARE(saves, 1);
        // The next start of that song is a full start from the queue.
        await(c().playSong(q[4], 4));
        QCOMPARE(engine->ops.last(), QStringLiteral("playQueueList 1,2,3,4,5 @4"));
        QVERIFY(engine->isPlaying);
    }

    void applyQueueLocallyEndsInTheAskedState() {
        const SongList q = songs({"1", "2", "3"});
        c().toggleRepeat();  // one
        // The arguments run: queue, index, position in ms, repeat mode (none given here), whether
        // to play, volume and shuffle.
        await(c().applyQueueLocally(q, 1, 2500, std::nullopt, false, 0.6, true));
        QCOMPARE(c().currentSongNotifier.value(), q[1]);
        QVERIFY(!c().isPlayingNotifier.value());
        QVERIFY(!engine->isPlaying);
        QCOMPARE(c().positionNotifier.value(), 2500);
        QCOMPARE(c().repeatMode(), RepeatMode::one);  // not given: unchanged
        QVERIFY(c().isShuffle);
        QCOMPARE(engine->volumeNotifier.value(), 0.6);
        // The queue is loaded by starting it. Volume and place are set next, and the pause comes
        // last, since a song that was never started would have no place to seek to.
        QCOMPARE(engine->ops, (QStringList{"playQueueList 1,2,3 @1", "setVolume 0.6", "seek 2500", "togglePlayPause"}));
        await(c().applyQueueLocally(q, 0, 0, RepeatMode::all, true, 1.0, false));
        QVERIFY(engine->isPlaying);
        QCOMPARE(engine->repeatMode, RepeatMode::all);
    }

    void remoteMirrorShowsTheOtherDevice() {
        RemotePlaybackState state;
        state.queue = songs({"4", "5"});
        // Beyond the end of a list of two, so it is limited to index 1, song 5.
        state.currentIndex = 7;
        state.isPlaying = true;
        state.positionMs = 3000;
        state.durationMs = 9000;
        state.repeatMode = RepeatMode::all;
        state.volume = 0.3;
        c().applyRemoteMirrorState(state);
        QCOMPARE(c().currentIndex, 1);
        QCOMPARE(c().currentSongNotifier.value()->id, QStringLiteral("5"));
        QCOMPARE(c().durationNotifier.value(), 9000);
        QCOMPARE(c().volumeNotifier.value(), 0.3);
        QVERIFY(engine->ops.isEmpty());
        // Ending the mirror turns the playing flag off but keeps the other device's song on show.
        // The empty state applied afterwards is what clears it.
        c().clearRemoteMirrorState();
        QVERIFY(!c().isPlayingNotifier.value());
        QCOMPARE(c().currentSongNotifier.value()->id, QStringLiteral("5"));
        c().applyRemoteMirrorState(RemotePlaybackState{});
        QVERIFY(!c().currentSongNotifier.value());
        QCOMPARE(c().currentIndex, 0);
    }

    // Volume 40 %, a session with the stand-in's TV (at 100 % there), then
    // back: the controller shows the 40 % the engine
    // still plays at, and asking for 100 % reaches the engine.
    void leavingASessionPutsBackTheLocalVolumeAndState_data() {
        QTest::addColumn<bool>("sameSong");
        QTest::newRow("the mirror shows another song") << false;
        QTest::newRow("the mirror shows the engine's song") << true;
    }
    void leavingASessionPutsBackTheLocalVolumeAndState() {
        QFETCH(bool, sameSong);
        signInAs(VexaService::create(), QStringLiteral("1"));
        const SongList q = songs({"1", "2"});
        startOn(q, 0);
        await(c().setVolume(0.4));
        engine->active()->fireDuration(200000);
        engine->active()->firePosition(12000);
        QCOMPARE(engine->active()->volume(), 0.4);
        auto store = std::make_unique<MemoryDeviceStore>();
        store->setText(QStringLiteral("remotePlaybackDeviceId"), QStringLiteral("ctl"));
        // Uses the real service instead of FakeRemoteSession, because connecting and disconnecting
        // have to run their own steps on the controller. The scheduler and the store are test
        // versions, and the device id was put into the store beforehand.
        RemotePlaybackService::setInstance(
            std::make_unique<RemotePlaybackService>(std::make_unique<ManualRemoteScheduler>(), nullptr, std::move(store)));
        RemotePlaybackService& relay = RemotePlaybackService::instance();
        await(relay._ensureIdentity());
        RemoteDiscoveredDevice tv;
        tv.deviceId = QStringLiteral("standin-tv");
        tv.deviceName = QStringLiteral("Sala TV");
        QVERIFY(await(relay.connectToDevice(tv)));
        // Connecting to a device silences the local engine, so the two do not sound together.
        QVERIFY(!engine->isPlaying);
        // The TV plays at 100 %: the mirror shows its state.
        RemotePlaybackState shown;
        shown.queue = sameSong ? q : songs({"7", "8"});
        // Different from the 200000 ms the engine reported. In the row with the same song this
        // record is the engine's own, so the final check shows which of the two lengths is used.
        shown.queue[0]->duration = 150000;
        shown.isPlaying = true;
        shown.positionMs = 90000;
        shown.durationMs = 150000;
        shown.volume = 1.0;
        c().applyRemoteMirrorState(shown);
        // The mirrored volume is only shown: the controller says 1.0 while the engine's player
        // stays at 0.4.
        QCOMPARE(engine->active()->volume(), 0.4);
        await(relay.disconnect());
        QVERIFY(!relay.hasActiveSession());
        QCOMPARE(c().volumeNotifier.value(), 0.4);
        QVERIFY(!c().isPlayingNotifier.value());
        // The engine's place and length where its song shows; the shown
        // song's own length from zero where another one does.
        QCOMPARE(c().positionNotifier.value(), sameSong ? engine->positionNotifier.value() : 0);
        QCOMPARE(c().durationNotifier.value(), sameSong ? 200000 : 150000);
        await(c().setVolume(1.0));
        // If the controller had gone on taking 1.0 as the current volume, this request could look
        // like no change. The check is on the player itself.
        QCOMPARE(engine->active()->volume(), 1.0);
        QCOMPARE(c().volumeNotifier.value(), 1.0);
    }

    // After a session the mirrored queue stays on show, at the song the other
    // device played, while the engine still holds its own: the shown length
    // is that song's own (not the engine's song's), and a play press starts
    // the song shown instead of resuming another one behind it.
    void afterASessionPlayStartsTheSongShown() {
        startOn(songs({"1", "2"}), 0);
        engine->active()->fireDuration(200000);
        engine->active()->firePosition(12000);
        await(c().togglePlayPause());
        QVERIFY(!engine->isPlaying);
        RemotePlaybackState state;
        state.queue = songs({"7", "8"});
        // The record needs a length of its own, as it is the one shown once the session is over;
        // the engine's 200000 ms belongs to song 1.
        state.queue[1]->duration = 150000;
        state.currentIndex = 1;
        state.isPlaying = true;
        state.positionMs = 90000;
        state.durationMs = 150000;
        c().applyRemoteMirrorState(state);
        c().clearRemoteMirrorState();
        // The controller and the engine disagree here on purpose: song 8 is on show and song 1 is
        // still paused in the engine. The play press further down has to bring them together.
        QCOMPARE(c().currentSongNotifier.value()->id, QStringLiteral("8"));
        QCOMPARE(engine->currentSongNotifier.value()->id, QStringLiteral("1"));
        QVERIFY(!c().isPlayingNotifier.value());
        QCOMPARE(c().durationNotifier.value(), 150000);
        QCOMPARE(c().positionNotifier.value(), 0);
        await(c().togglePlayPause());
        QCOMPARE(engine->currentSongNotifier.value()->id, QStringLiteral("8"));
        QVERIFY(engine->isPlaying);
        QVERIFY(c().isPlayingNotifier.value());
        QCOMPARE(c().currentSongNotifier.value()->id, QStringLiteral("8"));
    }

    // A session whose other device showed nothing leaves the song the engine
    // holds on show (its queue, length and place), not an empty player over
    // a song that a play press would resume.
    void afterAnEmptySessionTheEnginesSongShows() {
        const SongList q = songs({"1", "2"});
        startOn(q, 1);
        engine->active()->fireDuration(200000);
        engine->active()->firePosition(12000);
        await(c().togglePlayPause());
        RemotePlaybackState state;
        c().applyRemoteMirrorState(state);
        QVERIFY(!c().currentSongNotifier.value());
        // With nothing on show, ending the mirror takes song, index, queue, length and place back
        // from the engine.
        c().clearRemoteMirrorState();
        QVERIFY(c().currentSongNotifier.value());
        QCOMPARE(c().currentSongNotifier.value()->id, QStringLiteral("2"));
        QCOMPARE(c().currentIndex, 1);
        QCOMPARE(songIdsKey(c().queueNotifier.value()), QStringLiteral("1,2"));
        QCOMPARE(c().durationNotifier.value(), 200000);
        QCOMPARE(c().positionNotifier.value(), engine->positionNotifier.value());
    }

    void startAfterAMirrorPlaysTheSongAskedFor() {
        startOn(songs({"1", "2", "3"}), 0);
        RemotePlaybackState state;
        state.queue = songs({"7", "8", "9"});
        c().applyRemoteMirrorState(state);  // the engine still holds 1,2,3
        c().clearRemoteMirrorState();
        engine->ops.clear();
        await(c().playSong(c().queue[1], 1));
        // The controller's queue is already 7,8,9, so this is a start by index. The engine still
        // holds 1,2,3, where index 1 is song 2, so it has to adopt the shown list first.
        QCOMPARE(engine->ops, (QStringList{"adoptQueue 7,8,9", "playSongAtIndex 1"}));
        QCOMPARE(engine->currentSongNotifier.value()->id, QStringLiteral("8"));
        QVERIFY(engine->active()->source().contains("/8.mp3"));
    }

    void refreshDownloadRoutesCopiesOfflineFields() {
        const SongList q = songs({"1", "2"});
        startOn(q, 0);
        // Song 7 is not in the queue, so nothing is announced or saved.
        await(c().refreshDownloadRoutes(songs({"7"})));
        QVERIFY(changes.isEmpty());
        QCOMPARE(saves, 0);
        // A separate record with the same id. The refresh has to copy the download fields into the
        // queued record q[1], which the queue and the engine go on using.
        SongPtr fresh = song("2");
        fresh->mediaKeyOffline = writeFile("2.mp3");
        fresh->offlineAudioBytes = 3;
        await(c().refreshDownloadRoutes(SongList{fresh}));
        QCOMPARE(q[1]->mediaKeyOffline, fresh->mediaKeyOffline);
        QCOMPARE(q[1]->offlineAudioBytes.value_or(0), 3);
        QCOMPARE(changes.first(), QStringLiteral("queue:1,2"));
        QCOMPARE(saves, 1);
        QVERIFY(engine->isPlaying);
        // The engine is given the queue again so that it can use the new file for song 2, while
        // song 1 plays on.
        QCOMPARE(engine->ops.first(), QStringLiteral("updateQueue 1,2 @0 keep"));
    }

    void engineSongChangesMoveTheIndex() {
        QList<int> windows;
        PlaybackHooks::instance().updatePreloadWindow = [&](const SongList&, int index, auto) { windows << index; };
        const SongList q = songs({"1", "2", "3"});
        startOn(q, 0);
        // startOn reports windows of its own; they are dropped so that only the engine's own move
        // is counted.
        windows.clear();
        engine->active()->fireCompletion();  // the engine moves on by itself
        QCOMPARE(c().currentSongNotifier.value(), q[1]);
        QCOMPARE(c().currentIndex, 1);
        // One move gives one preload window, counted from the new index.
        QCOMPARE(windows, QList<int>{1});
        QVERIFY(c().isPlayingNotifier.value());
    }

    // Two songs of the same length: the second shows its own length and
    // position from its first report, started by the user or by the engine.
    void aSongAsLongAsTheOneBeforeShowsItsLength_data() {
        QTest::addColumn<bool>("byTheEngine");
        QTest::newRow("a tap on the next song") << false;
        QTest::newRow("the engine moves on at the end") << true;
    }
    void aSongAsLongAsTheOneBeforeShowsItsLength() {
        QFETCH(bool, byTheEngine);
        const SongList q = songs({"1", "2", "3"});
        startOn(q, 0);
        // The clock is moved by hand so that the new song's first report falls well inside the 500
        // ms window of the old one.
        Clock::setFixedForTests(1'700'000'000'000);
        engine->active()->fireDuration(184000);
        engine->active()->firePosition(3000);
        QCOMPARE(c().durationNotifier.value(), 184000);
        if (byTheEngine) {
            Clock::advanceForTests(100);
            engine->active()->fireCompletion();
        } else {
            await(c().playSong(q[1], 1));
        }
        QCOMPARE(c().currentSongNotifier.value(), q[1]);
        // The length goes back to 0 at the change of song. Without that, a second 184000 would
        // equal the old value and could not be told from the length left over from song 1.
        QCOMPARE(c().durationNotifier.value(), 0);
        QCOMPARE(c().positionNotifier.value(), 0);
        Clock::advanceForTests(100);
        engine->active()->fireDuration(184000);
        engine->active()->firePosition(300);
        QCOMPARE(c().durationNotifier.value(), 184000);
        // Only 100 ms have passed since the last step, yet 300 is published: the change of song
        // starts the throttle afresh instead of waiting out the old window.
        QCOMPARE(c().positionNotifier.value(), 300);
    }

    void abLoopJumpsBack() {
        startOn(songs({"1", "2"}), 0);
        Clock::setFixedForTests(1'700'000'000'000);
        c().setLoopStart(10000);
        // A loop of 200 ms is too short, so it stays off until the end is moved to 20000.
        c().setLoopEnd(10200);
        QVERIFY(!c().loopActiveNotifier.value());  // under 300 ms
        c().setLoopEnd(20000);
        QVERIFY(c().loopActiveNotifier.value());
        engine->ops.clear();
        // The jump comes 250 ms before the end: 19700 is still 300 ms away and does nothing, while
        // 19750 is exactly 250 ms away. The clock stands still between the two, so the loop reacts
        // to each report and not to the throttled position.
        engine->active()->firePosition(19700);
        QVERIFY(engine->ops.isEmpty());
        engine->active()->firePosition(19750);
        // The jump lands 10 ms after the start point, at 10010. It is started from a position
        // report and not awaited by the test, hence the wait.
        QVERIFY(waitUntil([&] { return engine->ops.contains("seek 10010"); }));
        QCOMPARE(c().positionNotifier.value(), 10010);
        c().setLoopStart(25000);  // B before A: off
        QVERIFY(!c().loopActiveNotifier.value());
        await(c().next());
        // Changing song removes both points, since they belong to the song they were set on.
        QVERIFY(!c().loopStart && !c().loopEnd);
    }
};

// Creates the application object, which gives timers and awaited calls their event loop, and runs
// the private slots. The moc include has to follow because the Q_OBJECT class is declared in this
// .cpp and not in a header.
QTEST_MAIN(TestPlaybackController)
#include "tst_playback_controller.moc"
