// Two clients of one account paired through the stand-in over real HTTP:
// this process's playback controller drives a second device, which runs
// the commands and reports its state back.
#include "platform/clock.h"
#include "platform/detach.h"
#include "reproductores/playback_controller.h"
#include "servicios/vexa_services.h"
#include "support/event_barrier.h"
#include "support/playback_fixtures.h"
#include "support/playback_rig.h"
#include "support/remote_fixtures.h"
#include "support/signed_in.h"
#include "support/test_env.h"

namespace {
const QString kApi = QStringLiteral("/api/v3/remoto");

int count(const QByteArray& method, const QString& path) { return countRequests(method, path); }

QStringList sentActions() {
    QStringList out;
    for (const auto& r : TestEnv::server().requestsTo(kApi + "/comandos"))
        if (r.method == "POST") out << QString::fromStdString(r.json().value_or(Json::object()).value("action", ""));
    return out;
}
}  // namespace

class TestRemotePlaybackTwoClients : public QObject {
    Q_OBJECT
    PlaybackRig rig;
    ManualRemoteScheduler* controllerTimers = nullptr;
    MemoryDeviceStore* controllerStore = nullptr;

    PlaybackController& pc() { return PlaybackController::instance(); }
    RemotePlaybackService& controller() { return RemotePlaybackService::instance(); }

    // Runs one command-poll pass of the receiver and waits for its end.
    void receiverPass(RemoteDevice& rx) { await(rx.service->_pullRemoteCommands()); }

    // Starts a local operation that becomes a command, lets the receiver
    // run it, and lets the controller read the state that comes back.
    // `waitMs`: a large state takes seconds to read on a loaded machine.
    void drive(RemoteDevice& rx, QCoro::Task<void>&& operation, int commandsBefore, int waitMs = 5000) {
        bool done = false;
        auto run = [](QCoro::Task<void> t, bool* d) -> QCoro::Task<void> {
            co_await std::move(t);
            *d = true;
        };
        detach(run(std::move(operation), &done));
        QVERIFY(waitUntil([&] { return sentActions().size() == commandsBefore + 1; }));
        receiverPass(rx);
        // The command waits 500 ms for a fresh state before it returns.
        QVERIFY(waitUntil([&] { return controllerTimers->pendingOnce() >= 1; }));
        controllerTimers->advance(500);
        QVERIFY(waitUntil([&] { return done; }, waitMs));
    }

    // Pairs this process, as controller, with the receiver `rx` under
    // `scope`, through the real request, poll and approval exchange.
    void pair(RemoteDevice& rx, const QString& scope) {
        // The controller finds the receiver and asks for control.
        QList<RemoteDiscoveredDevice> devices = controller().devicesNotifier.value();
        const auto found = std::find_if(devices.begin(), devices.end(),
                                        [](const RemoteDiscoveredDevice& d) { return d.deviceId == "tv-dormitorio"; });
        QVERIFY(found != devices.end());
        QVERIFY(found->sameAccount);
        bool paired = false, finished = false;
        auto connect = [](QCoro::Task<bool> t, bool* ok, bool* end) -> QCoro::Task<void> {
            *ok = co_await std::move(t);
            *end = true;
        };
        detach(connect(controller().connectToDevice(*found), &paired, &finished));
        QVERIFY(waitUntil([] { return count("POST", kApi + "/solicitudes") == 1; }));

        // The receiver sees the request on its 5 s poll; the controller polls
        // every second, and the receiver approves before the third poll.
        rx.timers->advance(5000);
        QVERIFY(waitUntil([&] { return rx.service->pendingRequestsNotifier.value().size() == 1; }));
        const RemotePairRequest request = rx.service->pendingRequestsNotifier.value().first();
        QCOMPARE(request.controllerName, controller().deviceName);
        for (int poll = 1; poll <= 2; ++poll) {
            QVERIFY(waitUntil([&] { return controllerTimers->pendingOnce() == 1; }));
            controllerTimers->advance(1000);
            QVERIFY(waitUntil([&] { return count("GET", kApi + "/solicitudes/" + request.requestId) == poll; }));
        }
        await(rx.service->approveRequest(request.requestId, false, scope));
        QCOMPARE(rx.service->acceptedSessionTokens().size(), 1);
        QVERIFY(waitUntil([&] { return controllerTimers->pendingOnce() == 1; }));
        controllerTimers->advance(1000);
        QVERIFY(waitUntil([&] { return finished; }));
        QVERIFY(paired);
        QCOMPARE(count("GET", kApi + "/solicitudes/" + request.requestId), 3);
        QVERIFY(controller().hasActiveSession());
        QCOMPARE(controller().activeSessionNotifier.value()->permissionScope, scope);
    }

private slots:
    void initTestCase() { TestEnv::server(); }
    void init() {
        TestEnv::resetAll();
        Clock::setFixedForTests(1'767'000'000'000);
        QVERIFY(rig.setUp());
        auto api = VexaService::create();
        signInAs(api, QStringLiteral("1"));
        api->saveAuthUsername(QStringLiteral("ana"));
        auto timers = std::make_unique<ManualRemoteScheduler>();
        controllerTimers = timers.get();
        auto store = std::make_unique<MemoryDeviceStore>();
        controllerStore = store.get();
        store->setText(QStringLiteral("remotePlaybackDeviceId"), QStringLiteral("pc-salon"));
        RemotePlaybackService::setInstance(
            std::make_unique<RemotePlaybackService>(std::move(timers), nullptr, std::move(store)));
    }
    void cleanup() {
        drainPostedEvents();
        RemotePlaybackService::setInstance(nullptr);
        rig.tearDown();
    }

    void pairedClientDrivesTheOther_data() {
        QTest::addColumn<QString>("scope");
        QTest::newRow("full control") << "full_control";
        QTest::newRow("queue only") << "queue_only";
    }
    void pairedClientDrivesTheOther() {
        QFETCH(QString, scope);
        const bool full = scope == QLatin1String("full_control");
        // The local device plays songs 1..3.
        const SongList local = playback_fixtures::songs({"1", "2", "3"});
        await(pc().playSong(local[0], 0, local));
        QVERIFY(rig.engine->isPlaying);
        QVERIFY(pc().isPlayingNotifier.value());

        // The second device is on as a receiver and playing its own song.
        RemoteDevice rx = RemoteDevice::make(QStringLiteral("tv-dormitorio"));
        rx.playback->songs = playback_fixtures::songs({"9"});
        rx.playback->playing = true;
        await(rx.service->initialize(true));
        await(controller().initialize(false));

        pair(rx, scope);
        if (QTest::currentTestFailed()) return;

        // The local playback paused; the handoff went only under full control.
        QVERIFY(!rig.engine->isPlaying);
        QCOMPARE(sentActions(), full ? QStringList{"replace_queue"} : QStringList{});
        receiverPass(rx);
        if (full) {
            QCOMPARE(rx.playback->calls.value(0), QStringLiteral("applyQueueLocally 1,2,3 0 0 none true 1 false"));
            QCOMPARE(songIdsKey(rx.playback->songs), QStringLiteral("1,2,3"));
        } else {
            QCOMPARE(songIdsKey(rx.playback->songs), QStringLiteral("9"));
        }

        // The controller mirrors what the receiver reports.
        controllerTimers->advance(500);
        QVERIFY(waitUntil([&] { return songIdsKey(pc().queue) == songIdsKey(rx.playback->songs); }));
        const int before = sentActions().size();
        rx.playback->calls.clear();
        const QStringList enginesOps = rig.engine->ops;

        if (full) {
            drive(rx, pc().togglePlayPause(), before);  // the receiver was playing: now paused
            drive(rx, pc().next(), before + 1);
            drive(rx, pc().setVolume(0.4), before + 2);
            QCOMPARE(rx.playback->calls, (QStringList{"togglePlayPause", "next", "setVolume 0.4 false"}));
            QCOMPARE(sentActions().mid(before), (QStringList{"toggle_play_pause", "next", "set_volume"}));
            // The mirror follows the receiver.
            QCOMPARE(pc().currentIndex, 1);
            QCOMPARE(pc().currentSongNotifier.value()->id, QStringLiteral("2"));
            QCOMPARE(pc().isPlayingNotifier.value(), rx.playback->playing);
            QCOMPARE(pc().volume(), 0.4);
        } else {
            // The refused actions send nothing and run nothing.
            await(pc().togglePlayPause());
            await(pc().next());
            await(pc().setVolume(0.4));
            QCOMPARE(sentActions().size(), before);
            // Adding a song is allowed.
            drive(rx, pc().addToQueue(playback_fixtures::song("5")), before);
            QCOMPARE(rx.playback->calls, QStringList{"addToQueue 5"});
            QCOMPARE(songIdsKey(pc().queue), QStringLiteral("9,5"));
        }
        // The local engine was left alone throughout.
        QCOMPARE(rig.engine->ops, enginesOps);

        // Ending the session from the controller: the receiver drops it at
        // its next poll.
        await(controller().disconnect());
        QVERIFY(!controller().hasActiveSession());
        receiverPass(rx);
        QVERIFY(rx.service->acceptedSessionTokens().isEmpty());
    }

    // A receiver playing a large queue: its heartbeat lands, the controller
    // mirrors the whole queue at the right song, and a command from the
    // controller leaves the receiver's queue whole. 10,000 songs make a
    // state of about 6.7 MB, past the 4 MB an ordinary answer may take (the
    // 100,000 of the benchmark, 67 MB, are too slow for the sanitizer build).
    void largeQueueReachesTheControllerWhole() {
        constexpr int kSongs = 10000, kAt = 4199;
        RemoteDevice rx = RemoteDevice::make(QStringLiteral("tv-dormitorio"));
        rx.playback->songs.reserve(kSongs);
        for (int i = 1; i <= kSongs; ++i) rx.playback->songs << playback_fixtures::song(QString::number(i));
        rx.playback->index = kAt;
        rx.playback->playing = true;
        await(rx.service->initialize(true));
        await(controller().initialize(false));
        // Switching the receiver and starting up each send one, on both.
        QCOMPARE(count("POST", kApi + "/dispositivos/heartbeat"), 4);

        pair(rx, QStringLiteral("full_control"));
        if (QTest::currentTestFailed()) return;
        // Nothing played here, so nothing was handed over.
        QCOMPARE(sentActions(), QStringList{});

        // The controller's first read is what the receiver's heartbeat said.
        controllerTimers->advance(500);
        QVERIFY(waitUntil([&] { return pc().queue.size() == kSongs; }, 60000));
        QCOMPARE(pc().currentIndex, kAt);
        QCOMPARE(pc().currentSongNotifier.value()->id, QString::number(kAt + 1));
        QCOMPARE(pc().queue.last()->id, QString::number(kSongs));

        drive(rx, pc().next(), 0, 60000);
        QCOMPARE(rx.playback->calls, QStringList{"next"});
        QCOMPARE(rx.playback->songs.size(), kSongs);
        QCOMPARE(pc().currentIndex, kAt + 1);
        QCOMPARE(pc().queue.size(), kSongs);
        QCOMPARE(pc().currentSongNotifier.value()->id, QString::number(kAt + 2));

        await(controller().disconnect());
    }

    // The kept queue text follows the queue: a song replaced in place, or
    // one taken away, goes out with the next heartbeat.
    void heartbeatFollowsTheQueue() {
        RemoteDevice rx = RemoteDevice::make(QStringLiteral("tv-dormitorio"));
        rx.playback->songs = playback_fixtures::songs({"1", "2", "3"});
        await(rx.service->initialize(true));
        const auto lastQueue = [] {
            const auto sent = TestEnv::server().requestsTo(kApi + "/dispositivos/heartbeat");
            QStringList ids;
            if (sent.isEmpty()) return ids;
            const Json body = sent.last().json().value_or(Json::object());
            for (const Json& song : body["playbackState"]["queue"]) ids << QString::fromStdString(song.value("id", ""));
            return ids;
        };
        QCOMPARE(lastQueue(), (QStringList{"1", "2", "3"}));
        rx.playback->songs[1] = playback_fixtures::song(QStringLiteral("7"));
        await(rx.service->_heartbeat());
        QCOMPARE(lastQueue(), (QStringList{"1", "7", "3"}));
        rx.playback->songs.removeFirst();
        await(rx.service->_heartbeat());
        QCOMPARE(lastQueue(), (QStringList{"7", "3"}));
        rx.playback->songs.clear();
        await(rx.service->_heartbeat());
        QCOMPARE(lastQueue(), QStringList{});
    }
};

QTEST_MAIN(TestRemotePlaybackTwoClients)
#include "tst_remote_playback_two_clients.moc"
