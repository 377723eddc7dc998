// Remote control against the stand-in relay, with the timers moved by
// hand: identity, heartbeat, timers, devices, pairing, the saved session,
// the scope rule on both sides, the receiver's command passes and the
// faults that must not happen (re-admitted controllers, pushes while off,
// overlapping polls, tokens in the log).
#include "platform/clock.h"
#include "platform/detach.h"
#include "platform/http.h"
#include "platform/preferences_store.h"
#include "reproductores/playback_controller.h"
#include "servicios/vexa_services.h"
#include "support/event_barrier.h"
#include "support/json_lists.h"
#include "support/log_capture.h"
#include "support/playback_fixtures.h"
#include "support/remote_fixtures.h"
#include "support/signed_in.h"
#include "support/test_env.h"

namespace {
// Common prefix of the relay's routes; the behaviours, the counts and the body lookups below are
// all built on it.
const QString kApi = QStringLiteral("/api/v3/remoto");

// Starts a task without waiting for it, so a test can move the timers while the task is suspended.
// The shared optional stays empty until the task ends; tests poll has_value() and then read the
// result with a double dereference.
template <class T>
std::shared_ptr<std::optional<T>> start(QCoro::Task<T>&& task) {
    auto out = std::make_shared<std::optional<T>>();
    // The lambda captures nothing and takes the task and the result holder by value, so both live
    // in the coroutine's frame after this function has returned.
    auto run = [](QCoro::Task<T> t, std::shared_ptr<std::optional<T>> o) -> QCoro::Task<void> {
        *o = co_await std::move(t);
    };
    detach(run(std::move(task), out));
    return out;
}

int count(const QByteArray& method, const QString& path) { return countRequests(method, path); }

// Goes through the requests in the order of the log and keeps the latest with that method. With no
// match, or with a body that is not JSON, it returns a null value.
Json bodyOfLast(const QByteArray& method, const QString& path) {
    Json last;
    for (const auto& r : TestEnv::server().requestsTo(path))
        if (r.method == method) last = r.json().value_or(Json());
    return last;
}

// With times at -1 the answer stays in force, with 1 it serves a single request and the next one
// gets whatever else is set for the route.
StandinBehaviour answer(const QByteArray& body, int times = -1, int status = 200) {
    StandinBehaviour b;
    b.status = status;
    b.body = body;
    b.times = times;
    return b;
}

// Takes pairs of token and scope. An empty scope leaves the key out of the JSON, which the session
// reader takes as full control, so "" here is not the same as sending an empty scope.
QByteArray sessionsBody(const QList<QPair<QString, QString>>& tokensAndScopes) {
    Json list = Json::array();
    for (const auto& [token, scope] : tokensAndScopes) {
        Json s = Json::object();
        s["controller_name"] = "Portátil";
        s["session_token"] = toStd(token);
        if (!scope.isEmpty()) s["permission_scope"] = toStd(scope);
        list.push_back(s);
    }
    Json out = Json::object();
    out["sessions"] = list;
    return QByteArray::fromStdString(out.dump());
}

QByteArray commandsBody(const Json& commands) {
    Json out = Json::object();
    out["commands"] = commands;
    return QByteArray::fromStdString(out.dump());
}

// A null payload leaves the key out, while an empty object sends it empty; the tests use both
// forms.
Json command(const char* action, Json payload = Json()) {
    Json c = Json::object();
    c["action"] = action;
    if (!payload.is_null()) c["payload"] = payload;
    return c;
}

Json songPayload(const QString& id) {
    Json p = Json::object();
    p["song"] = playback_fixtures::song(id)->toJson();
    return p;
}
}  // namespace

// Each RemoteDevice bundles a service with its own recording playback, hand-moved timers and
// secret store, so one test can hold a controller "ctl" and a receiver "rx" that meet at the
// shared relay. The playback's calls list is the record of what a command really did.
class TestRemotePlaybackService : public QObject {
    Q_OBJECT

    // A receiver with the switch on and the given listed sessions accepted.
    RemoteDevice receiverWith(const QList<QPair<QString, QString>>& sessions) {
        RemoteDevice rx = RemoteDevice::make(QStringLiteral("rx"));
        await(rx.service->_ensureIdentity());
        rx.service->receiverEnabled = true;
        // The session list is answered this way once; a later refresh meets the relay's own route
        // unless the test sets another answer.
        TestEnv::server().setBehaviour(kApi + "/receptor", answer(sessionsBody(sessions), 1), "GET");
        await(rx.service->_refreshIncomingSessions());
        // The raw pointer is captured rather than the local device: the service object stays where
        // it is when the device is handed back to the caller.
        RemotePlaybackService* service = rx.service.get();
        rx.playback->onVolumeChanged(service, [service] { service->_scheduleReceiverStatePush(); });
        return rx;
    }

    // A controller whose saved session is restored with that scope.
    RemoteDevice controllerWithSession(std::optional<QString> scope, const QString& token = QStringLiteral("tok-ctl")) {
        RemoteDevice c = RemoteDevice::make(QStringLiteral("ctl"));
        await(c.service->_ensureIdentity());
        // Token and receiver id are what makes a session restorable, so both must be in the store
        // before the restore call.
        c.store->token = token;
        c.store->setText(QStringLiteral("remotePlaybackReceiverDeviceId"), QStringLiteral("rx"));
        if (scope) c.store->setText(QStringLiteral("remotePlaybackPermissionScope"), *scope);
        // Restoring reads the receiver's state first, and a 403 there would drop the session. This
        // answer stays in force, so tests that need another state must set their own.
        TestEnv::server().setBehaviour(kApi + "/estado", answer(R"({"state": {"currentIndex": 0}})"), "GET");
        await(c.service->_restoreActiveSession());
        return c;
    }

private slots:
    void initTestCase() { TestEnv::server(); }
    void init() {
        TestEnv::resetAll();
        // Fixed so that the 30 s hiding of a disconnected controller and the fallback time of
        // requests can be checked exactly.
        Clock::setFixedForTests(1'767'000'000'000);
        auto api = VexaService::create();
        signInAs(api, QStringLiteral("1"));
        // Stored with blanks around it on purpose: the heartbeat test expects the plain "ana".
        api->saveAuthUsername(QStringLiteral("  ana  "));
    }
    // Delivers events that tasks left behind before the next test resets the shared state they
    // might touch. The time scale is put back because one test shortens the request limits.
    void cleanup() {
        drainPostedEvents();
        Http::setTimeScaleForTests(1.0);
    }

    // The second service has no device id of its own yet and must find the stored one. Two direct
    // calls of the generator must differ, so the equality comes from the store and not from a
    // constant.
    void deviceIdIsMadeOnceFromTheSecureSourceAndKept() {
        RemotePlaybackService first;
        await(first._ensureIdentity());
        const QString id = first.deviceId;
        QVERIFY(!id.isEmpty());
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]+$")).match(id).hasMatch());
        QCOMPARE(PreferencesStore::instance().getString(QStringLiteral("remotePlaybackDeviceId")).value_or(""), id);
        RemotePlaybackService second;
        await(second._ensureIdentity());
        QCOMPARE(second.deviceId, id);
        QVERIFY(RemotePlaybackService::_generateId() != RemotePlaybackService::_generateId());
    }

    void heartbeatSendsItsKeysInOrderAndNoLocalPaths() {
        RemoteDevice d = RemoteDevice::make(QStringLiteral("dev-1"));
        await(d.service->_ensureIdentity());
        d.service->_loadDeviceContext();
        Song::Init init;
        init.id = QStringLiteral("3");
        // The file path is put in the main media key, not in the offline one, so the heartbeat
        // must also clean that field.
        init.mediaKey = TestEnv::dir() + QStringLiteral("/local.mp3");
        d.playback->songs = {Song::make(init)};
        await(d.service->_heartbeat());
        const Json body = bodyOfLast("POST", kApi + "/dispositivos/heartbeat");
        QStringList keys;
        // The order of iteration is the order in which the keys were added, so comparing the lists
        // checks the sequence as well as the names. A key added to the heartbeat must be added
        // here at the same place.
        for (auto it = body.begin(); it != body.end(); ++it) keys << QString::fromStdString(it.key());
        QCOMPARE(keys, (QStringList{"userId", "username", "deviceId", "deviceName", "deviceType", "platform",
                                    "appVersion", "receiverEnabled", "localIp", "playbackState"}));
        QCOMPARE(body["userId"], "1");
        QCOMPARE(body["username"], "ana");
        QCOMPARE(body["deviceId"], "dev-1");
        QStringList stateKeys;
        for (auto it = body["playbackState"].begin(); it != body["playbackState"].end(); ++it)
            stateKeys << QString::fromStdString(it.key());
        QCOMPARE(stateKeys, (QStringList{"receiverDeviceId", "receiverName", "queue", "currentIndex", "isPlaying",
                                         "positionMs", "durationMs", "isShuffle", "repeatMode", "volume"}));
        QVERIFY(!QString::fromStdString(body.dump()).contains(TestEnv::dir()));
    }

    void heartbeatNeedsASignedInUser() {
        // Clearing the preferences takes away the sign-in made in init(), so the identity exists
        // but there is no user to report.
        PreferencesStore::instance().clear();
        RemoteDevice d = RemoteDevice::make(QStringLiteral("dev-1"));
        await(d.service->_ensureIdentity());
        await(d.service->_heartbeat());
        QCOMPARE(count("POST", kApi + "/dispositivos/heartbeat"), 0);
    }

    void timersFireAtTheirPeriods() {
        RemoteDevice d = RemoteDevice::make(QStringLiteral("dev-1"));
        await(d.service->initialize(true));
        // The four periods in ms: 500 for the fast polls, 5000 for sessions and pairing requests,
        // 10000 for the heartbeat and 20000 for the device list.
        QCOMPARE(d.timers->periods(), (QList<qint64>{500, 5000, 10000, 20000}));
        // Starting the service sends requests of its own, which must not count as timer ticks.
        TestEnv::server().clearRequests();
        d.timers->advance(5000);
        QVERIFY(waitUntil([] { return count("GET", kApi + "/receptor") == 1 && count("GET", kApi + "/solicitudes") == 1; }));
        // A tick is skipped while its poll is still running, so the test waits for idle before it
        // moves the timers again; otherwise the second count could stay short.
        QVERIFY(waitUntil([&] { return d.service->_pollsIdle(); }));
        QCOMPARE(count("POST", kApi + "/dispositivos/heartbeat"), 0);
        // Now 10 s in all: the heartbeat fires for the first time and the 5 s polls for the
        // second, while the device list is not yet due.
        d.timers->advance(5000);
        QVERIFY(waitUntil([] { return count("POST", kApi + "/dispositivos/heartbeat") == 1; }));
        QVERIFY(waitUntil([] { return count("GET", kApi + "/receptor") == 2 && count("GET", kApi + "/solicitudes") == 2; }));
        drainPostedEvents();
        QCOMPARE(count("GET", kApi + "/dispositivos"), 0);
        QVERIFY(waitUntil([&] { return d.service->_pollsIdle(); }));
        // Reaches 20 s, which brings the first device list and the second heartbeat.
        d.timers->advance(10000);
        QVERIFY(waitUntil([] { return count("GET", kApi + "/dispositivos") == 1; }));
        QVERIFY(waitUntil([] { return count("POST", kApi + "/dispositivos/heartbeat") == 2; }));
        // A second start only applies the receiver switch.
        TestEnv::server().clearRequests();
        await(d.service->initialize(false));
        QVERIFY(!d.service->receiverEnabled);
        QCOMPARE(count("GET", kApi + "/dispositivos"), 0);
        // The same four periods, not eight: a second start must not add another set of timers.
        QCOMPARE(d.timers->periods(), (QList<qint64>{500, 5000, 10000, 20000}));
    }

    // Within the same account trusted devices come first, then the name decides with case: "Beta"
    // sorts before "alpha" because capitals have lower codes. Trust does not lift a device of
    // another account, so "a" is last. The bare 7 in the list is skipped.
    void deviceListIsSortedSameAccountThenTrustedThenByName() {
        RemoteDevice d = RemoteDevice::make(QStringLiteral("dev-1"));
        await(d.service->_ensureIdentity());
        TestEnv::server().setBehaviour(kApi + "/dispositivos", answer(R"({"devices": [
            {"device_id": "a", "device_name": "otra cuenta", "trusted": true},
            {"device_id": "b", "device_name": "zeta", "same_account": true},
            {"device_id": "c", "device_name": "alpha", "same_account": true, "trusted": true},
            {"device_id": "d", "device_name": "Beta", "same_account": true, "trusted": true}, 7]})"), "GET");
        await(d.service->refreshDevices());
        QStringList ids;
        for (const auto& dev : d.service->devicesNotifier.value()) ids << dev.deviceId;
        QCOMPARE(ids, (QStringList{"d", "c", "b", "a"}));
        // A failed refresh keeps the last list instead of emptying it, so the four devices remain.
        TestEnv::server().setBehaviour(kApi + "/dispositivos", answer("{}", -1, 500), "GET");
        await(d.service->refreshDevices());
        QCOMPARE(d.service->devicesNotifier.value().size(), 4);
    }

    void pairingRefusedGivesFalse() {
        RemoteDevice c = RemoteDevice::make(QStringLiteral("ctl"));
        await(c.service->_ensureIdentity());
        await(c.service->refreshDevices());
        RemoteDiscoveredDevice speaker;
        speaker.deviceId = QStringLiteral("standin-speaker");
        auto result = start(c.service->connectToDevice(speaker));
        // One pending single-shot timer means that the request has been sent and the controller is
        // waiting to ask for the answer. Moving the timers earlier would have nothing to fire.
        QVERIFY(waitUntil([&] { return c.timers->pendingOnce() == 1; }));
        c.timers->advance(1000);
        QVERIFY(waitUntil([&] { return result->has_value(); }));
        QCOMPARE(**result, false);
        QVERIFY(!c.service->hasActiveSession());
    }

    void pairingWithoutAnswerGivesUpAfterSixtySeconds() {
        RemoteDevice rx = RemoteDevice::make(QStringLiteral("rx"));
        await(rx.service->_ensureIdentity());
        // The heartbeat makes "rx" known to the relay, so the request is accepted and stays
        // unanswered instead of failing for an unknown target.
        await(rx.service->_heartbeat());
        RemoteDevice c = RemoteDevice::make(QStringLiteral("ctl"));
        await(c.service->_ensureIdentity());
        RemoteDiscoveredDevice target;
        target.deviceId = QStringLiteral("rx");
        LogCapture log;
        auto result = start(c.service->connectToDevice(target));
        int polls = 0;
        // The bound of 70 lies above the expected 60, so a wait that never gives up ends the loop
        // and fails below instead of hanging. Each round waits for the next timer or the result,
        // then moves one second.
        while (polls < 70) {
            QVERIFY(waitUntil([&] { return result->has_value() || c.timers->pendingOnce() == 1; }));
            if (result->has_value()) break;
            c.timers->advance(1000);
            ++polls;
        }
        QVERIFY(waitUntil([&] { return result->has_value(); }));
        QCOMPARE(**result, false);
        // One poll a second for sixty seconds, and a single log line for giving up.
        QCOMPARE(count("GET", kApi + "/solicitudes/1"), 60);
        QCOMPARE(log.startingWith(QStringLiteral("❌ remoto: solicitud 1 agotó espera sin aprobarse")).size(), 1);
    }

    void trustedReceiverApprovesAtOnce() {
        RemoteDevice c = RemoteDevice::make(QStringLiteral("ctl"));
        await(c.service->_ensureIdentity());
        c.playback->songs = playback_fixtures::songs({"1", "2"});
        RemoteDiscoveredDevice tv;
        tv.deviceId = QStringLiteral("standin-tv");
        tv.deviceName = QStringLiteral("Sala TV");
        await(c.service->refreshDevices());
        QVERIFY(await(c.service->connectToDevice(tv)));
        QVERIFY(c.service->hasActiveSession());
        QCOMPARE(c.service->activeSessionNotifier.value()->baseUrl, QStringLiteral("Sesion sincronizada por servidor"));
        QCOMPARE(c.service->activeSessionNotifier.value()->permissionScope, QStringLiteral("full_control"));
        // The approval came with the first answer, so the request was never polled.
        QCOMPARE(count("GET", kApi + "/solicitudes/1"), 0);
        QVERIFY(c.store->token && !c.store->token->isEmpty());
        QCOMPARE(c.store->text("remotePlaybackReceiverDeviceId").value_or(""), QStringLiteral("standin-tv"));
        // The local queue went over and the local playback paused.
        QCOMPARE(bodyOfLast("POST", kApi + "/comandos")["action"], "replace_queue");
        QVERIFY(c.playback->calls.contains("pauseLocalPlayback"));
        // After connecting, the local playback mirrors the receiver; disconnecting must undo that,
        // delete the token and tell the relay once.
        QVERIFY(c.playback->mirrors >= 1);
        await(c.service->disconnect());
        QVERIFY(!c.service->hasActiveSession());
        QVERIFY(!c.store->token);
        QCOMPARE(count("POST", kApi + "/desconectar"), 1);
        QVERIFY(c.playback->mirrorCleared);
    }

    void connectingWithAnEmptyQueueSendsNoHandoff() {
        RemoteDevice c = RemoteDevice::make(QStringLiteral("ctl"));
        await(c.service->_ensureIdentity());
        RemoteDiscoveredDevice tv;
        tv.deviceId = QStringLiteral("standin-tv");
        QVERIFY(await(c.service->connectToDevice(tv)));
        // There is nothing to hand over, so no command goes out, yet the local playback still
        // pauses because control has moved to the receiver.
        QCOMPARE(count("POST", kApi + "/comandos"), 0);
        QCOMPARE(c.playback->calls, QStringList{"pauseLocalPlayback"});
    }

    void resumingBringsTheReceiversQueueBack() {
        RemoteDevice c = RemoteDevice::make(QStringLiteral("ctl"));
        await(c.service->_ensureIdentity());
        c.playback->songs = playback_fixtures::songs({"1", "2"});
        c.playback->playing = true;
        RemoteDiscoveredDevice tv;
        tv.deviceId = QStringLiteral("standin-tv");
        QVERIFY(await(c.service->connectToDevice(tv)));
        // Resuming takes the queue from the last known remote state, so this must be fetched
        // before; the size check below makes sure it has arrived.
        await(c.service->_fetchRemoteState());  // the TV now plays 1,2
        QCOMPARE(c.service->remoteStateNotifier.value()->queue.size(), 2);
        c.playback->calls.clear();
        // start() needs a task with a value to put into its optional, so the call without a result
        // is wrapped to return true. The service goes in as a parameter, not as a capture, since
        // the lambda is gone while the coroutine still runs.
        auto done = start([](RemotePlaybackService* s) -> QCoro::Task<bool> {
            co_await s->resumePlaybackOnThisDevice();
            co_return true;
        }(c.service.get()));
        QVERIFY(waitUntil([&] { return c.timers->pendingOnce() == 1; }));
        c.timers->advance(500);  // the command waits for a fresh state
        QVERIFY(waitUntil([&] { return done->has_value(); }));
        const Json sent = bodyOfLast("POST", kApi + "/comandos");
        QCOMPARE(sent["action"], "replace_queue");
        // The receiver is paused by sending its queue back with shouldPlay false, before the
        // session ends.
        QCOMPARE(sent["payload"]["shouldPlay"], false);
        QVERIFY(!c.service->hasActiveSession());
        // The queue 1,2 starts here at index 0 and position 0, playing and at volume 1, because
        // the receiver was playing.
        QCOMPARE(c.playback->calls, QStringList{"applyQueueLocally 1,2 0 0 none true 1 false"});
    }

    // Every command this device sends to the one it controls carries songs
    // without this machine's file paths: a downloaded song goes out with
    // its service address only.
    void commandsCarryNoLocalPaths_data() {
        // The first column names the controller method to call, the second the action expected on
        // the wire. Both ways of changing the queue as a whole end in replace_queue.
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("action");
        QTest::newRow("play a song") << "playSong" << "play_song";
        QTest::newRow("add to the queue") << "addToQueue" << "add_to_queue";
        QTest::newRow("play next") << "playNext" << "play_next";
        QTest::newRow("remove from the queue") << "removeFromQueue" << "remove_from_queue";
        QTest::newRow("queue edited") << "updateQueueFromUI" << "replace_queue";
        QTest::newRow("queue set") << "setQueue" << "replace_queue";
    }
    void commandsCarryNoLocalPaths() {
        QFETCH(QString, operation);
        QFETCH(QString, action);
        const QString folder = TestEnv::dir() + QStringLiteral("/Descargas");
        Song::Init init;
        init.id = QStringLiteral("7");
        init.title = QStringLiteral("Bajada");
        init.mediaKey = folder + QStringLiteral("/7.mp3");
        init.mediaKeyOffline = folder + QStringLiteral("/7.mp3");
        init.thumb = folder + QStringLiteral("/7.jpg");
        init.thumbOffline = folder + QStringLiteral("/7.jpg");
        // The song carries the folder in four fields and gets a temporary path below, so a leak
        // through one of the five is found in the text search.
        const SongPtr local = Song::make(init);
        local->mediaKeyTemporary = folder + QStringLiteral("/7.part");
        const SongList queue{local, playback_fixtures::song(QStringLiteral("2"))};

        RemoteDevice c = controllerWithSession(QStringLiteral("full_control"));
        // Taken before the service is moved away on the next line, so the test does not have to
        // reach the timers through it.
        ManualRemoteScheduler* timers = c.timers;
        // The playback controller finds the remote service through the shared instance, so the
        // prepared one must be installed before the controller is used.
        RemotePlaybackService::setInstance(std::move(c.service));
        // Runs on a failed check too. The controller is reset before the remote instance it uses
        // is taken away, and since the guard is declared after the device, it runs before the
        // device is destroyed.
        const auto restore = qScopeGuard([] {
            PlaybackController::resetForTests();
            RemotePlaybackService::setInstance(nullptr);
        });
        TestEnv::server().setBehaviour(kApi + "/comandos", answer(R"({"success": true})"), "POST");
        TestEnv::server().clearRequests();
        PlaybackController& pc = PlaybackController::instance();
        // Song, queue and operation are passed by value into the coroutine, so they stay valid
        // while it waits for the timer.
        auto done = start([](PlaybackController* pc, QString op, SongPtr song, SongList q) -> QCoro::Task<bool> {
            if (op == QLatin1String("playSong")) co_await pc->playSong(song, 0, q);
            else if (op == QLatin1String("addToQueue")) co_await pc->addToQueue(song);
            else if (op == QLatin1String("playNext")) co_await pc->playNext(song);
            else if (op == QLatin1String("removeFromQueue")) co_await pc->removeFromQueue(song);
            else if (op == QLatin1String("updateQueueFromUI")) co_await pc->updateQueueFromUI(q, song->id);
            else co_await pc->setQueue(q, 0);
            co_return true;
        }(&pc, operation, local, queue));
        // Each operation is held back by one timer after sending its command. Waiting for that
        // timer first makes sure the command has been sent before the clock moves.
        QVERIFY(waitUntil([&] { return timers->pendingOnce() == 1; }));
        timers->advance(RemotePlaybackService::kStatePollMs);  // the command waits for a fresh state
        QVERIFY(waitUntil([&] { return done->has_value(); }));

        const Json sent = bodyOfLast("POST", kApi + "/comandos");
        QCOMPARE(sent["action"], toStd(action));
        const QString text = QString::fromStdString(sent.dump());
        QVERIFY2(!text.contains(folder), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("7.part")), qPrintable(text));
        // Commands about one song carry it under "song"; those about the queue carry a list, where
        // the local song stands first.
        const Json& song = sent["payload"].contains("song") ? sent["payload"]["song"] : sent["payload"]["queue"][0];
        QCOMPARE(song["id"], "7");
        // The path is replaced rather than dropped: the receiver gets the service address built
        // from id 7 and can play the song.
        QCOMPARE(QString::fromStdString(song["mediaKey"].get<std::string>()), AppApiConfig::fallbackAudio(7));
    }

    // Switching: the old receiver pauses, the playback goes on here, and a
    // refused pairing with the new device leaves it that way.
    void switchingToARefusingDeviceKeepsPlayingHere() {
        RemoteDevice c = RemoteDevice::make(QStringLiteral("ctl"));
        await(c.service->_ensureIdentity());
        c.playback->songs = playback_fixtures::songs({"1", "2"});
        c.playback->playing = true;
        RemoteDiscoveredDevice tv;
        tv.deviceId = QStringLiteral("standin-tv");
        QVERIFY(await(c.service->connectToDevice(tv)));
        // The switch carries on with the queue the receiver reported, so the state has to be known
        // before it starts.
        await(c.service->_fetchRemoteState());
        c.playback->calls.clear();
        RemoteDiscoveredDevice speaker;
        speaker.deviceId = QStringLiteral("standin-speaker");
        auto result = start(c.service->switchPlaybackToDevice(speaker));
        QVERIFY(waitUntil([&] { return c.timers->pendingOnce() == 1; }));
        c.timers->advance(500);  // the pause command waits for a fresh state
        // Waiting for the pairing request shows that the flow has left the first timer behind; the
        // timer awaited next is then the one for the speaker's answer.
        QVERIFY(waitUntil([&] { return count("POST", kApi + "/solicitudes") == 1; }));
        QVERIFY(waitUntil([&] { return c.timers->pendingOnce() == 1; }));
        c.timers->advance(1000);  // the speaker's answer: rejected
        QVERIFY(waitUntil([&] { return result->has_value(); }));
        QCOMPARE(**result, false);
        QVERIFY(!c.service->hasActiveSession());
        QCOMPARE(count("POST", kApi + "/desconectar"), 1);
        // Playback came back to this device before the pairing was tried, and the refusal adds no
        // further call, so the music simply goes on here.
        QCOMPARE(c.playback->calls, QStringList{"applyQueueLocally 1,2 0 0 none true 1 false"});
    }

    void alwaysTrustLetsTheNextRequestThroughWithItsScope() {
        RemoteDevice rx = RemoteDevice::make(QStringLiteral("rx"));
        await(rx.service->_ensureIdentity());
        await(rx.service->setReceiverEnabled(true));
        RemoteDevice c = RemoteDevice::make(QStringLiteral("ctl"));
        await(c.service->_ensureIdentity());
        // Loads the device name, which the trusted entry on the receiver must show together with
        // the user name.
        c.service->_loadDeviceContext();
        RemoteDiscoveredDevice target;
        target.deviceId = QStringLiteral("rx");
        auto first = start(c.service->connectToDevice(target));
        QVERIFY(waitUntil([&] { return c.timers->pendingOnce() == 1; }));
        // The receiver's timers are not moved in this test, so its request poll is called by hand
        // between two polls of the controller.
        await(rx.service->_refreshPendingRequests());
        QCOMPARE(rx.service->pendingRequestsNotifier.value().size(), 1);
        const QString id = rx.service->pendingRequestsNotifier.value().first().requestId;
        // The second argument asks to trust the device from now on, the third sets what it may do.
        // The scope chosen by the receiver is what the controller's session ends up with.
        await(rx.service->approveRequest(id, true, QStringLiteral("queue_only")));
        QVERIFY(rx.service->pendingRequestsNotifier.value().isEmpty());
        QCOMPARE(rx.service->trustedDevicesNotifier.value().size(), 1);
        QCOMPARE(rx.service->trustedDevicesNotifier.value().first().displayName(), c.service->deviceName + " (ana)");
        c.timers->advance(1000);
        QVERIFY(waitUntil([&] { return first->has_value(); }));
        QVERIFY(**first);
        QCOMPARE(c.service->activeSessionNotifier.value()->permissionScope, QStringLiteral("queue_only"));
        await(c.service->disconnect());
        // Trusted now: the next request comes back approved, without a poll.
        TestEnv::server().clearRequests();
        QVERIFY(await(c.service->connectToDevice(target)));
        QCOMPARE(c.service->activeSessionNotifier.value()->permissionScope, QStringLiteral("queue_only"));
        // The pattern covers whatever id the new request got, so a poll under another number would
        // be noticed too.
        QCOMPARE(countRequests("GET", kApi + "/solicitudes/*"), 0);
        // Removing trust goes by the id of the trusted entry, not by the device id.
        await(rx.service->removeTrustedDevice(rx.service->trustedDevicesNotifier.value().first().id));
        QVERIFY(rx.service->trustedDevicesNotifier.value().isEmpty());
    }

    void approvalWithoutATokenIsPolledOn() {
        RemoteDevice rx = RemoteDevice::make(QStringLiteral("rx"));
        await(rx.service->_ensureIdentity());
        await(rx.service->setReceiverEnabled(true));
        RemoteDevice c = RemoteDevice::make(QStringLiteral("ctl"));
        await(c.service->_ensureIdentity());
        RemoteDiscoveredDevice target;
        target.deviceId = QStringLiteral("rx");
        LogCapture log;
        auto result = start(c.service->connectToDevice(target));
        QVERIFY(waitUntil([&] { return c.timers->pendingOnce() == 1; }));
        // A single answer that says approved but has an empty token. It cannot open a session, so
        // the controller must treat it like a pending one; the following poll gets the relay's
        // real status.
        TestEnv::server().setBehaviour(kApi + "/solicitudes/1",
                                       answer(R"({"request": {"request_id": "1", "status": "approved", "session_token": ""}})", 1),
                                       "GET");
        c.timers->advance(1000);
        QVERIFY(waitUntil([&] { return c.timers->pendingOnce() == 1; }));
        QVERIFY(!result->has_value());
        // Ends the wait in a definite way: the next poll reads the rejection, which gives two
        // polls in all and one log line.
        await(rx.service->rejectRequest(QStringLiteral("1")));
        c.timers->advance(1000);
        QVERIFY(waitUntil([&] { return result->has_value(); }));
        QCOMPARE(**result, false);
        QCOMPARE(count("GET", kApi + "/solicitudes/1"), 2);
        QCOMPARE(log.startingWith(QStringLiteral("❌ remoto: solicitud 1 rechazada")).size(), 1);
    }

    void pendingRequestsAreNewestFirst() {
        RemoteDevice rx = RemoteDevice::make(QStringLiteral("rx"));
        await(rx.service->_ensureIdentity());
        rx.service->receiverEnabled = true;
        TestEnv::server().setBehaviour(kApi + "/solicitudes", answer(R"({"requests": [
            {"request_id": "a", "created_at": "2025-01-01T10:00:00Z"},
            {"request_id": "b"},
            {"request_id": "c", "created_at": "2025-06-01T10:00:00Z"}]})"), "GET");
        await(rx.service->_refreshPendingRequests());
        QStringList ids;
        for (const auto& r : rx.service->pendingRequestsNotifier.value()) ids << r.requestId;
        // "b" has no creation time and gets the current one, which the fixed clock puts after the
        // other two, so it comes first.
        QCOMPARE(ids, (QStringList{"b", "c", "a"}));
        // With the receiver off, a refresh empties the list although the relay would still return
        // the three requests.
        rx.service->receiverEnabled = false;
        await(rx.service->_refreshPendingRequests());
        QVERIFY(rx.service->pendingRequestsNotifier.value().isEmpty());
    }

    // A late answer to an older read never replaces a newer state.
    void anOlderStateIsNeverAppliedAfterANewerOne() {
        RemoteDevice c = controllerWithSession(QStringLiteral("full_control"));
        const QString one = QString::fromStdString(playback_fixtures::song("1")->toJson().dump());
        const QString two = QString::fromStdString(playback_fixtures::song("2")->toJson().dump());
        // Set for every method as the lasting answer with two songs. The single slow answer set
        // for GET below is served first, and the next read falls through to this one.
        TestEnv::server().setBehaviour(kApi + "/estado", answer(("{\"state\": {\"queue\": [" + one + "," + two + "]}}").toUtf8()), "*");
        StandinBehaviour slowOld = answer(("{\"state\": {\"queue\": [" + one + "]}}").toUtf8(), 1);
        slowOld.delayMs = 300;
        TestEnv::server().setBehaviour(kApi + "/estado", slowOld, "GET");
        TestEnv::server().clearRequests();
        auto older = start([](RemotePlaybackService* s) -> QCoro::Task<bool> {
            co_await s->_fetchRemoteState();
            co_return true;
        }(c.service.get()));
        // The older read must have reached the server before the newer starts, otherwise the newer
        // one would get the slow answer and the test would check nothing.
        QVERIFY(waitUntil([] { return count("GET", kApi + "/estado") == 1; }));
        await(c.service->_fetchRemoteState());
        QCOMPARE(c.service->remoteStateNotifier.value()->queue.size(), 2);
        QVERIFY(waitUntil([&] { return older->has_value(); }));
        // By now the delayed answer with one song has arrived; a queue still two songs long shows
        // that it was dropped.
        QCOMPARE(c.service->remoteStateNotifier.value()->queue.size(), 2);
    }

    void savedSessionRestoresAsActive() {
        RemoteDevice c = controllerWithSession(std::nullopt);
        QVERIFY(c.service->hasActiveSession());
        // No name was stored with the session, so a fallback name appears.
        QCOMPARE(c.service->activeSessionNotifier.value()->receiverName, QStringLiteral("Vexa Rodiz TV"));
        QVERIFY(c.service->remoteStateNotifier.value());
        QCOMPARE(c.playback->mirrors, 1);
        QVERIFY(c.timers->periods().contains(500));
    }

    void firstStateReadAnswered403ClearsTheSavedSession() {
        RemoteDevice c = RemoteDevice::make(QStringLiteral("ctl"));
        await(c.service->_ensureIdentity());
        c.store->token = QStringLiteral("tok-gone");
        c.store->setText(QStringLiteral("remotePlaybackReceiverDeviceId"), QStringLiteral("rx"));
        // Here the relay no longer accepts the token. The session is wiped from the store without
        // a disconnect request, which could not succeed with that token, and no poll is left
        // running.
        TestEnv::server().setBehaviour(kApi + "/estado", answer("{}", -1, 403), "GET");
        await(c.service->_restoreActiveSession());
        QVERIFY(!c.service->hasActiveSession());
        QVERIFY(!c.store->token);
        QVERIFY(!c.store->text("remotePlaybackReceiverDeviceId"));
        QCOMPARE(count("POST", kApi + "/desconectar"), 0);
        QCOMPARE(c.timers->periods(), QList<qint64>{});
    }

    // The scope stored with a session is matched exactly, so wrong case and an empty text are held
    // to the queue-only rights. That differs from a missing scope in an incoming session list.
    void queueOnlyRefusesWithoutARequest_data() {
        QTest::addColumn<QString>("storedScope");
        QTest::newRow("queue_only") << "queue_only";
        QTest::newRow("unknown scope") << "Full_Control";
        QTest::newRow("empty scope") << "";
    }
    void queueOnlyRefusesWithoutARequest() {
        QFETCH(QString, storedScope);
        RemoteDevice c = controllerWithSession(storedScope);
        QVERIFY(c.service->hasActiveSession());
        TestEnv::server().clearRequests();
        for (const char* refused :
             {"toggle_play_pause", "next", "seek", "set_volume", "remove_from_queue", "play_song", "replace_queue"})
            QVERIFY2(!await(c.service->sendCommand(QString::fromLatin1(refused), Json::object(), false)), refused);
        QCOMPARE(count("POST", kApi + "/comandos"), 0);
        TestEnv::server().setBehaviour(kApi + "/comandos", answer(R"({"success": true})"), "POST");
        for (const char* allowed :
             {"add_to_queue", "play_next", "remote_search_update", "remote_search_submit", "remote_search_cancel"})
            QVERIFY2(await(c.service->sendCommand(QString::fromLatin1(allowed), Json::object(), false)), allowed);
        // One request for each of the five allowed actions; the bodies name the session by token
        // and the sender by device id.
        QCOMPARE(count("POST", kApi + "/comandos"), 5);
        const Json sent = bodyOfLast("POST", kApi + "/comandos");
        QCOMPARE(sent["token"], "tok-ctl");
        QCOMPARE(sent["controllerDeviceId"], "ctl");
    }

    // Receiver: commands of one pass run in order; the state goes back once.
    void batchOfTwoNextRunsTwiceAndPushesOnce() {
        RemoteDevice rx = receiverWith({{"t1", "full_control"}});
        QCOMPARE(rx.service->acceptedSessionTokens(), QStringList{"t1"});
        QCOMPARE(rx.service->incomingSessionNotifier.value()->sessionToken, QStringLiteral("t1"));
        rx.playback->songs = playback_fixtures::songs({"1", "2", "3"});
        // Starting at index 0, two steps lead to index 2. The single push carries that final
        // index, so the controller does not see the step in between.
        Json cmds = Json::array({command("next"), command("next")});
        TestEnv::server().setBehaviour(kApi + "/comandos", answer(commandsBody(cmds), 1), "GET");
        await(rx.service->_pullRemoteCommands());
        QCOMPARE(rx.playback->calls, (QStringList{"next", "next"}));
        QCOMPARE(count("POST", kApi + "/estado"), 1);
        const Json pushed = bodyOfLast("POST", kApi + "/estado");
        QCOMPARE(pushed["token"], "t1");
        QCOMPARE(pushed["state"]["currentIndex"], 2);
    }

    void a404DropsOnlyThatSession() {
        RemoteDevice rx = receiverWith({{"t1", "full_control"}, {"t2", "full_control"}});
        // The first poll (t1) is answered 404, the next (t2) with one command.
        TestEnv::server().setBehaviour(kApi + "/comandos", answer(commandsBody(Json::array({command("next")}))), "*");
        TestEnv::server().setBehaviour(kApi + "/comandos", answer("{}", 1, 404), "GET");
        await(rx.service->_pullRemoteCommands());
        // A 404 says that this session has ended. The other token stays accepted and its command
        // still runs in the same pass.
        QCOMPARE(rx.service->acceptedSessionTokens(), QStringList{"t2"});
        QCOMPARE(rx.service->incomingSessionsNotifier.value().size(), 1);
        QVERIFY(!rx.service->incomingSessionNotifier.value());  // it named t1
        QCOMPARE(rx.service->incomingSessionsNotifier.value().first().sessionToken, QStringLiteral("t2"));
        QCOMPARE(rx.playback->calls, QStringList{"next"});
    }

    void aBadPayloadStopsTheBatchWithoutPush() {
        RemoteDevice rx = receiverWith({{"t1", "full_control"}});
        Json bad = command("seek");
        // A list where an object is expected. The command before it has already run, the one after
        // it is dropped, and the pass ends without sending the state.
        bad["payload"] = Json::array({1});
        TestEnv::server().setBehaviour(kApi + "/comandos",
                                       answer(commandsBody(Json::array({command("next"), bad, command("next")})), 1), "GET");
        await(rx.service->_pullRemoteCommands());
        QCOMPARE(rx.playback->calls, QStringList{"next"});
        QCOMPARE(count("POST", kApi + "/estado"), 0);
    }

    void receiverScopeRule_data() {
        QTest::addColumn<QString>("listedScope");
        QTest::addColumn<bool>("full");
        QTest::newRow("queue_only") << "queue_only" << false;
        QTest::newRow("unknown") << "todo" << false;
        // A session listed without a scope was approved in full.
        QTest::newRow("missing") << "" << true;
    }
    void receiverScopeRule() {
        QFETCH(QString, listedScope);
        QFETCH(bool, full);
        RemoteDevice rx = receiverWith({{"t1", listedScope}});
        // The command names its own session's token, so running it ends the very session the batch
        // came from.
        Json disconnect = Json::object();
        disconnect["token"] = "t1";
        Json cmds = Json::array({command("next"), command("disconnect_session", disconnect),
                                 command("add_to_queue", songPayload("7"))});
        TestEnv::server().setBehaviour(kApi + "/comandos", answer(commandsBody(cmds), 1), "GET");
        await(rx.service->_pullRemoteCommands());
        if (full) {
            // Everything runs; the session's own end stops the batch.
            QCOMPARE(rx.playback->calls, QStringList{"next"});
            QVERIFY(rx.service->acceptedSessionTokens().isEmpty());
            return;
        }
        // With restricted rights a refused command is skipped and the batch goes on: "next" and
        // the disconnect do nothing, the song is added and the session stays.
        QCOMPARE(rx.playback->calls, QStringList{"addToQueue 7"});
        QCOMPARE(rx.service->acceptedSessionTokens(), QStringList{"t1"});
    }

    void commandsWithoutAVolumeKeepTheCurrentVolume() {
        RemoteDevice rx = receiverWith({{"t1", "full_control"}});
        // Sets a volume other than the default, so keeping it can be told from falling back to 1.
        // The call list is cleared because this call is recorded too.
        await(rx.playback->setVolume(0.3, true));
        rx.playback->calls.clear();
        Json replace = Json::object();
        replace["queue"] = Json::array({playback_fixtures::song("4")->toJson()});
        // A copy of the first payload, so the changes below do not alter the one already built.
        Json pause = replace;
        pause["shouldPlay"] = false;
        pause["volume"] = 0.8;
        Json cmds = Json::array({command("replace_queue", replace), command("set_volume"),
                                 command("replace_queue", Json::object()), command("replace_queue", pause)});
        TestEnv::server().setBehaviour(kApi + "/comandos", answer(commandsBody(cmds), 1), "GET");
        await(rx.service->_pullRemoteCommands());
        // Two of the four commands leave a trace. set_volume without a volume and replace_queue
        // without a queue do nothing; the first replacement keeps 0.3 and plays, the last takes
        // 0.8 and stays paused.
        QCOMPARE(rx.playback->calls, (QStringList{"applyQueueLocally 4 0 0 none true 0.3 false",
                                                  "applyQueueLocally 4 0 0 none false 0.8 false"}));
    }

    void playSongFallsBackToTheQueue() {
        RemoteDevice rx = receiverWith({{"t1", "full_control"}});
        Json withQueue = Json::object();
        withQueue["queue"] = Json::array({playback_fixtures::song("8")->toJson(), playback_fixtures::song("9")->toJson()});
        Json cmds = Json::array({command("play_song", Json::object()), command("play_song", withQueue),
                                 command("play_song", songPayload("5"))});
        TestEnv::server().setBehaviour(kApi + "/comandos", answer(commandsBody(cmds), 1), "GET");
        await(rx.service->_pullRemoteCommands());
        // The first command has neither song nor queue and is ignored. The second plays the first
        // song of its queue, 8 at index 0. The third has just a song, which becomes a queue of
        // one.
        QCOMPARE(rx.playback->calls, (QStringList{"playSong 8 0 8,9", "playSong 5 0 5"}));
    }

    void aDisconnectedControllerIsHiddenThirtySecondsThenAcceptedAgain() {
        RemoteDevice rx = receiverWith({{"t1", "full_control"}, {"t2", "full_control"}});
        const QByteArray both = sessionsBody({{"t1", "full_control"}, {"t2", "full_control"}});
        // The relay goes on listing both sessions, so it is the receiver's own memory of the
        // disconnect that hides the first one.
        TestEnv::server().setBehaviour(kApi + "/receptor", answer(both), "GET");
        await(rx.service->disconnectIncomingController(QStringLiteral("t1")));
        QCOMPARE(count("POST", kApi + "/desconectar"), 1);
        QCOMPARE(rx.service->acceptedSessionTokens(), QStringList{"t2"});
        // Still listed by the server: hidden for 30 s.
        Clock::advanceForTests(29'000);
        await(rx.service->_refreshIncomingSessions());
        QCOMPARE(rx.service->acceptedSessionTokens(), QStringList{"t2"});
        QCOMPARE(rx.service->incomingSessionsNotifier.value().size(), 1);
        // Exactly 30 s after the disconnect the session is still hidden; one more millisecond is
        // needed.
        Clock::advanceForTests(1'000);
        await(rx.service->_refreshIncomingSessions());
        QCOMPARE(rx.service->incomingSessionsNotifier.value().size(), 1);
        // After that, a session the server still lists is accepted again.
        Clock::advanceForTests(1);
        await(rx.service->_refreshIncomingSessions());
        // The session returns at the end of the list, after the one that was never dropped, so the
        // order differs from the one the relay sends.
        QCOMPARE(rx.service->acceptedSessionTokens(), (QStringList{"t2", "t1"}));
        QCOMPARE(rx.service->incomingSessionsNotifier.value().size(), 2);
    }

    void switchingOffKeepsSessionsForTheNextSwitchOn() {
        RemoteDevice rx = receiverWith({{"t1", "full_control"}});
        await(rx.service->setReceiverEnabled(false));
        // Switching off empties what the interface shows but keeps the accepted tokens, which are
        // what the command poll needs after switching on again.
        QCOMPARE(rx.service->acceptedSessionTokens(), QStringList{"t1"});
        QVERIFY(rx.service->incomingSessionsNotifier.value().isEmpty());
        QVERIFY(!rx.service->incomingSessionNotifier.value());
        QVERIFY(rx.service->trustedDevicesNotifier.value().isEmpty());
        TestEnv::server().clearRequests();
        await(rx.service->_pullRemoteCommands());
        // Lets queued events run first, so a request that was merely late would be counted.
        QVERIFY(drainPostedEvents());
        QCOMPARE(count("GET", kApi + "/comandos"), 0);
        // On again: the kept session is polled, even before the server lists it.
        TestEnv::server().setBehaviour(kApi + "/receptor", answer(R"({"sessions": []})"), "GET");
        await(rx.service->setReceiverEnabled(true));
        QCOMPARE(rx.service->acceptedSessionTokens(), QStringList{"t1"});
        TestEnv::server().setBehaviour(kApi + "/comandos", answer(commandsBody(Json::array({command("next")})), 1), "GET");
        await(rx.service->_pullRemoteCommands());
        QCOMPARE(count("GET", kApi + "/comandos"), 1);
        QCOMPARE(rx.playback->calls, QStringList{"next"});
    }

    void volumeChangesPushTheStateOnceAfterTheBurst() {
        RemoteDevice rx = receiverWith({{"t1", "full_control"}});
        TestEnv::server().clearRequests();
        // The three changes are 100 ms apart. 300 ms after the first one nothing has been sent;
        // 250 ms more brings a single push with the last value 0.3, not one push for each change.
        for (double v : {0.1, 0.2, 0.3}) {
            await(rx.playback->setVolume(v, true));
            rx.timers->advance(100);
        }
        QVERIFY(drainPostedEvents());
        QCOMPARE(count("POST", kApi + "/estado"), 0);
        rx.timers->advance(250);
        QVERIFY(waitUntil([] { return count("POST", kApi + "/estado") == 1; }));
        QCOMPARE(bodyOfLast("POST", kApi + "/estado")["state"]["volume"], 0.3);
    }

    // A slow poll is never joined by a second one; a stalled one times out.
    void pollsKeepOneRequestInFlightAndTimeOut() {
        Http::setTimeScaleForTests(0.02);  // the 10 s limit becomes 200 ms
        RemoteDevice rx = receiverWith({{"t1", "full_control"}});
        // The helper starts no timers, and this test needs the real 500 ms tick to show that it
        // does not start a second poll.
        rx.service->_startBackgroundTimers();
        StandinBehaviour stall;
        stall.delayMs = 2000;
        TestEnv::server().setBehaviour(kApi + "/comandos", stall, "GET");
        TestEnv::server().clearRequests();
        rx.timers->advance(500);
        QVERIFY(waitUntil([] { return count("GET", kApi + "/comandos") == 1; }));
        // Two more ticks pass while the first request hangs. The drain gives a wrongly started
        // poll the chance to reach the server before the count is taken.
        rx.timers->advance(500);
        rx.timers->advance(500);
        QVERIFY(drainPostedEvents());
        QCOMPARE(count("GET", kApi + "/comandos"), 1);
        // The time limit ends the stalled pass, so the next tick polls again.
        QVERIFY(waitUntil([&] {
            // Moved inside the wait, because the real moment at which the limit ends the stalled
            // request is not known; each try offers another tick until one finds the poll free.
            rx.timers->advance(500);
            return count("GET", kApi + "/comandos") == 2;
        }));

        // The same rule for the controller's side, where the state is what is polled. Its timer
        // was already started when the saved session was restored.
        RemoteDevice c = controllerWithSession(QStringLiteral("full_control"));
        TestEnv::server().setBehaviour(kApi + "/estado", stall, "GET");
        TestEnv::server().clearRequests();
        c.timers->advance(500);
        QVERIFY(waitUntil([] { return count("GET", kApi + "/estado") == 1; }));
        c.timers->advance(500);
        QVERIFY(drainPostedEvents());
        QCOMPARE(count("GET", kApi + "/estado"), 1);
    }

    void sessionTokenNeverReachesTheLog() {
        const QString token = QStringLiteral("tok-secreto-123");
        // Opened before the session is restored, so lines written during the restore are searched
        // as well.
        LogCapture log;
        RemoteDevice c = controllerWithSession(QStringLiteral("full_control"), token);
        // The faked error body repeats the token both as a JSON value and inside an address with a
        // query, so logging either the body or the address would show it.
        QByteArray echo = "{\"token\": \"" + token.toUtf8() + "\", \"url\": \"/remoto/estado?token=" + token.toUtf8() + "\"}";
        TestEnv::server().setBehaviour(kApi + "/dispositivos/heartbeat", answer(echo, -1, 500), "POST");
        TestEnv::server().setBehaviour(kApi + "/dispositivos", answer(echo, -1, 500), "GET");
        TestEnv::server().setBehaviour(kApi + "/estado", answer(echo, -1, 500), "GET");
        TestEnv::server().setBehaviour(kApi + "/comandos", answer(echo, -1, 500), "POST");
        await(c.service->_heartbeat());
        await(c.service->refreshDevices());
        await(c.service->_fetchRemoteState());
        QVERIFY(!await(c.service->sendCommand(QStringLiteral("next"), Json::object(), false)));
        // With no captured line the loop below would pass without checking anything.
        QVERIFY(!log.lines.isEmpty());
        for (const QString& line : log.lines) QVERIFY2(!line.contains(token), qPrintable(line));
    }
    // The relay's device list and pairing request, as the client asks for
    // them, carry the keys the records read, each of the kind they read it as
    // (see firstMisfitKey); the records take the answer's values, not their
    // fallbacks.
    void relayAnswersCarryTheKeysTheRecordsRead_data() {
        // Each key is written as name and kind: "s" for a text, "b" for a true or false value. A
        // key added to a record's reader should be added here as well.
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("device") << "device"
                                << QStringList{"device_id:s", "device_name:s", "device_type:s", "platform:s", "same_account:b", "trusted:b"};
        QTest::newRow("pairing request") << "request"
                                         << QStringList{"request_id:s", "controller_user_id:s", "controller_name:s", "controller_username:s",
                                                        "controller_type:s", "receiver_user_id:s", "created_at:s", "status:s",
                                                        "permission_scope:s", "session_token:s"};
    }
    void relayAnswersCarryTheKeysTheRecordsRead() {
        // This local name hides the helper function of the same name, so the helper cannot be
        // called inside this test.
        QFETCH(QString, answer);
        QFETCH(QStringList, keys);
        RemoteDevice c = RemoteDevice::make(QStringLiteral("ctl"));
        await(c.service->_ensureIdentity());
        await(c.service->refreshDevices());
        const auto* tv = [&]() -> const RemoteDiscoveredDevice* {
            for (const auto& d : c.service->devicesNotifier.value())
                if (d.deviceId == QLatin1String("standin-tv")) return &d;
            return nullptr;
        }();
        QVERIFY(tv);
        QCOMPARE(tv->deviceName, QStringLiteral("Sala TV"));
        QVERIFY(tv->sameAccount);
        // The same request again, read as it comes.
        QString path = kApi + "/dispositivos";
        if (answer == QLatin1String("request")) {
            // The TV approves at once, so the request exists on the relay under the id 1 when it
            // is read back below.
            QVERIFY(await(c.service->connectToDevice(*tv)));
            path = kApi + "/solicitudes/1";
        }
        const QList<StandinRequest> asked = TestEnv::server().requestsTo(kApi + "/dispositivos");
        HttpRequest get;
        get.url = QUrl(TestEnv::server().baseUrl() + path);
        // The client's own query is reused, so the relay answers this direct request in the same
        // way as it answered the service. The path of a single request is asked without one.
        if (answer == QLatin1String("device")) get.url.setQuery(asked.last().query);
        const Json body = Json::parse(await(Http::send(get)).body.toStdString(), nullptr, false);
        Json map;
        if (answer == QLatin1String("device"))
            for (const Json& d : body.value("devices", Json::array()))
                if (d.value("device_id", std::string()) == "standin-tv") map = d;
        if (answer == QLatin1String("request")) map = body.value("request", Json());
        // Stops with the whole answer as the message when the expected entry was not found and the
        // value is still null.
        QVERIFY2(map.is_object(), body.dump().c_str());
        const QString misfit = keyMisfit(map, keys);
        QVERIFY2(misfit.isEmpty(), qPrintable(misfit));
        // The last step closes the session that the pairing row opened; the device row opened
        // none.
        await(c.service->disconnect());
    }
};

QTEST_MAIN(TestRemotePlaybackService)
#include "tst_remote_playback_service.moc"
