// The controller role: pairing with a receiver, commands, the mirrored
// state and the saved session.
#include "platform/clock.h"
#include "platform/detach.h"
#include "platform/http.h"
#include "platform/logging.h"
#include "services/app_api_config.h"
#include "services/remote_playback_service.h"

#include <QPointer>

namespace {
// These keys hold the saved session except its token, which goes through separate store calls.
// Saving, clearing and restoring must use the same set: a key missing from the clearing would
// outlive its session.
const QString kReceiverDeviceIdKey = QStringLiteral("remotePlaybackReceiverDeviceId");
const QString kReceiverNameKey = QStringLiteral("remotePlaybackReceiverName");
const QString kReceiverUserIdKey = QStringLiteral("remotePlaybackReceiverUserId");
const QString kReceiverBaseUrlKey = QStringLiteral("remotePlaybackReceiverBaseUrl");
const QString kPermissionScopeKey = QStringLiteral("remotePlaybackPermissionScope");
// Takes the place of a base URL when the device gives no local endpoint, so code that reads a
// session's baseUrl cannot assume it is an address.
const QString kServerSyncedLabel = QStringLiteral("Sesion sincronizada por servidor");

// Gives an empty object when the reply has no usable "request"; `present` is how a caller tells
// that apart from a request that is really empty.
Json requestObject(const HttpResponse& r, bool* present = nullptr) {
    auto parsed = json::parse(r.body);
    const Json* req = parsed && parsed->is_object() ? json::present(*parsed, "request") : nullptr;
    if (present) *present = req && req->is_object();
    return req && req->is_object() ? *req : Json::object();
}

// Play state is a parameter of its own because a receiver being left gets its queue with playback
// off, while a new receiver gets the play state this device had.
Json replaceQueuePayload(const RemotePlaybackState& s, bool shouldPlay, bool withVolume) {
    Json p = Json::object();
    p["queue"] = remote_songs::listToPeerJson(s.queue);
    p["index"] = s.currentIndex;
    p["positionMs"] = s.positionMs;
    p["shouldPlay"] = shouldPlay;
    p["isShuffle"] = s.isShuffle;
    p["repeatMode"] = toStd(repeatModeName(s.repeatMode));
    if (withVolume) p["volume"] = s.volume;
    return p;
}
}  // namespace

QCoro::Task<bool> RemotePlaybackService::sendCommand(QString action, Json payload, bool refreshState) {
    // The service can be destroyed while the coroutine is suspended. QPointer then turns null, so
    // `self` is tested after a wait before any member is used. The other coroutines here follow
    // the same rule.
    QPointer<RemotePlaybackService> self(this);
    const auto session = activeSessionNotifier.value();
    if (!session || deviceId.isEmpty()) co_return false;
    // An action outside the session's scope is answered with false before any request is made.
    if (!_isRemoteActionAllowed(remote_scope::normalize(session->permissionScope), action)) co_return false;
    Json body = Json::object();
    body["token"] = toStd(session->token);
    body["controllerDeviceId"] = toStd(deviceId);
    body["action"] = toStd(action);
    body["payload"] = payload.is_object() ? payload : Json::object();
    auto task = _request("POST", QStringLiteral("/remoto/comandos"), Json(), body);
    const HttpResponse r = co_await std::move(task);
    if (!self || r.isTransportError() || r.status != 200) co_return false;
    if (refreshState) co_await _waitForRemoteStateRefresh();
    co_return true;
}

// Reads the state up to five times, kStatePollMs apart, and stops as soon as one is known. With a
// state already mirrored, the first round is the last one.
QCoro::Task<void> RemotePlaybackService::_waitForRemoteStateRefresh() {
    QPointer<RemotePlaybackService> self(this);
    for (int i = 0; i < 5; ++i) {
        co_await _scheduler->sleep(kStatePollMs);
        if (!self) co_return;
        co_await _fetchRemoteState();
        if (!self || remoteStateNotifier.value()) co_return;
    }
}

// Reads the receiver's state once and mirrors it into the notifier and the target. Most failures
// simply return and keep the last known state, so that a later read can try again.
QCoro::Task<void> RemotePlaybackService::_fetchRemoteState() {
    QPointer<RemotePlaybackService> self(this);
    const auto session = activeSessionNotifier.value();
    if (!session) co_return;
    PollGuard guard(this, &RemotePlaybackService::_stateReadRunning);
    // Reads of one session are applied in the order they were made: a late
    // answer to an older read never replaces a newer state.
    const quint64 generation = ++_sessionGeneration;
    Json q = Json::object();
    q["token"] = toStd(session->token);
    auto task = _request("GET", QStringLiteral("/remoto/estado"), q, std::nullopt);
    const HttpResponse r = co_await std::move(task);
    // The counter also moves when a session starts or ends, so an answer that belongs to an
    // earlier session is dropped here as well.
    if (!self || generation != _sessionGeneration) co_return;
    if (activeSessionNotifier.value() != session) co_return;
    if (r.isTransportError()) co_return;
    // These two statuses are taken as the end of the session, so the stored copy goes too and the
    // next start does not restore it. Any other status leaves the session alone.
    if (r.status == 403 || r.status == 404) {
        _endControllerSessionLocally();
        co_await _clearSavedActiveSession();
        co_return;
    }
    if (r.status != 200) co_return;
    auto parsed = json::parse(r.body);
    if (!parsed || !parsed->is_object()) co_return;
    const Json* stateJson = json::present(*parsed, "state");
    auto state = RemotePlaybackState::fromJson(stateJson ? *stateJson : Json::object());
    if (!state) co_return;
    // The state is shared and constant: whoever holds the pointer keeps this snapshot after the
    // notifier moves on. switchPlaybackToDevice() and resumePlaybackOnThisDevice() need that,
    // because disconnect() sets the notifier to null before they apply the queue.
    auto shared = std::make_shared<const RemotePlaybackState>(std::move(*state));
    remoteStateNotifier.setValue(shared);
    _target->applyRemoteMirrorState(*shared);
}

// Changes memory only; callers clear the stored session themselves. Moving the generation on makes
// a read still in flight discard its answer, which could otherwise bring a state back after the
// session ended.
void RemotePlaybackService::_endControllerSessionLocally() {
    _cancelTimer(_statePollingTimer);
    ++_sessionGeneration;
    activeSessionNotifier.setValue(std::nullopt);
    remoteStateNotifier.setValue(nullptr);
}

void RemotePlaybackService::_startStatePolling() {
    // Cancelling first keeps a single timer when polling is started again for another session.
    _cancelTimer(_statePollingTimer);
    _statePollingTimer = _scheduler->startPeriodic(kStatePollMs, [this] {
        // One read in flight: a tick that finds the last read running waits
        // for the next one.
        if (!_stateReadRunning) detach(_fetchRemoteState());
    });
}

// Posts a pairing request, then polls it until it is approved, rejected or out of time. An empty
// result covers every failure, with the reason in the log. The reply texts logged here pass
// through redactSecrets(), since a reply of this endpoint can carry a session token.
QCoro::Task<std::optional<RemotePairRequest>> RemotePlaybackService::_awaitApproval(RemoteDiscoveredDevice device) {
    QPointer<RemotePlaybackService> self(this);
    Json body = Json::object();
    body["userId"] = toStd(userId);
    body["receiverDeviceId"] = toStd(device.deviceId);
    body["controllerDeviceId"] = toStd(deviceId);
    body["controllerName"] = toStd(deviceName);
    body["controllerType"] = toStd(deviceType);
    body["controllerUsername"] = toStd(username);
    auto task = _request("POST", QStringLiteral("/remoto/solicitudes"), Json(), body);
    const HttpResponse r = co_await std::move(task);
    if (!self) co_return std::nullopt;
    auto fail = [&](const QString& why) {
        VWARN << QStringLiteral("❌ Error conectando remoto a ") + device.deviceName + QStringLiteral(": ") + why;
    };
    if (r.isTransportError()) {
        fail(redactSecrets(r.error));
        co_return std::nullopt;
    }
    if (r.status != 200 && r.status != 202) {
        VWARN << QStringLiteral("❌ remoto/solicitudes ") + QString::number(r.status) + QStringLiteral(" ") +
                     redactSecrets(QString::fromUtf8(r.body));
        co_return std::nullopt;
    }
    RemotePairRequest request = RemotePairRequest::fromJson(requestObject(r));
    if (request.requestId.isEmpty()) {
        VWARN << QStringLiteral("❌ remoto: la solicitud no devolvió request_id válido");
        co_return std::nullopt;
    }
    // "approved" without a token does not count, and polling goes on. connectToDevice() relies on
    // this when it dereferences sessionToken without a test.
    auto approved = [](const RemotePairRequest& q) {
        return q.status == QLatin1String("approved") && !q.sessionToken.value_or(QString()).isEmpty();
    };
    if (approved(request)) co_return request;
    const QString id = request.requestId;
    const qint64 started = Clock::nowMs();
    // The time is tested before the sleep, so the last poll can end somewhat later than
    // kPairWaitMs.
    while (Clock::nowMs() - started < kPairWaitMs) {
        co_await _scheduler->sleep(kPairPollMs);
        if (!self) co_return std::nullopt;
        auto poll = _request("GET", QStringLiteral("/remoto/solicitudes/") + AppApiConfig::segment(id), Json(),
                             std::nullopt);
        const HttpResponse p = co_await std::move(poll);
        if (!self) co_return std::nullopt;
        if (p.isTransportError()) {
            fail(redactSecrets(p.error));
            co_return std::nullopt;
        }
        if (p.status != 200) {
            VWARN << QStringLiteral("⚠️ remoto/solicitudes/") + id + QStringLiteral(" ") + QString::number(p.status) +
                         QStringLiteral(": ") + redactSecrets(QString::fromUtf8(p.body));
            // A poll with another status is tried again until the time is up, unlike a transport
            // error or a reply without a request, which end the wait at once.
            continue;
        }
        bool present = false;
        const Json obj = requestObject(p, &present);
        if (!present) {
            fail(QStringLiteral("respuesta sin request"));
            co_return std::nullopt;
        }
        const RemotePairRequest polled = RemotePairRequest::fromJson(obj);
        if (approved(polled)) co_return polled;
        if (polled.status == QLatin1String("rejected")) {
            VWARN << QStringLiteral("❌ remoto: solicitud ") + id + QStringLiteral(" rechazada");
            co_return std::nullopt;
        }
    }
    VWARN << QStringLiteral("❌ remoto: solicitud ") + id + QStringLiteral(" agotó espera sin aprobarse");
    co_return std::nullopt;
}

// Pairs with the device, makes it the active session, then moves local playback over to it. False
// means that no pairing came about or that the service went away meanwhile.
QCoro::Task<bool> RemotePlaybackService::connectToDevice(RemoteDiscoveredDevice device) {
    QPointer<RemotePlaybackService> self(this);
    co_await refreshAuthContext();
    if (!self || userId.isEmpty() || deviceId.isEmpty()) co_return false;
    co_await _heartbeat();
    if (!self) co_return false;
    co_await refreshDevices();
    if (!self) co_return false;
    auto pairing = _awaitApproval(device);
    const std::optional<RemotePairRequest> request = co_await std::move(pairing);
    if (!self || !request) co_return false;

    RemoteSession session;
    session.receiverDeviceId = device.deviceId;
    session.receiverName = device.deviceName;
    session.receiverUserId = request->receiverUserId;
    session.baseUrl = device.localEndpoint.value_or(kServerSyncedLabel);
    session.token = *request->sessionToken;
    session.permissionScope = remote_scope::normalize(request->permissionScope);
    // Moved on before the new session is published, so that reads still running for the previous
    // one drop their answers.
    ++_sessionGeneration;
    activeSessionNotifier.setValue(session);
    // Saved before the first read: if that read finds the session ended, it clears a copy that is
    // already written, and nothing stale is left behind.
    co_await _saveActiveSession(session);
    if (!self) co_return false;

    // Local playback is captured before _fetchRemoteState() passes the receiver's state to the
    // same target, so that what is handed over is this device's queue and not the mirrored one.
    RemotePlaybackState local;
    local.queue = _target->queue();
    local.currentIndex = _target->currentIndex();
    local.positionMs = _target->positionMs();
    local.isPlaying = _target->isPlaying();
    local.isShuffle = _target->isShuffle();
    local.repeatMode = _target->repeatMode();
    local.volume = _target->volume();
    const bool hadCurrentSong = _target->hasCurrentSong();

    co_await _fetchRemoteState();
    if (!self) co_return false;
    co_await _handoffLocalPlayback(local, hadCurrentSong);
    if (!self) co_return false;
    // The first read may already have ended the session with a 403 or 404, and then no timer may
    // start.
    if (hasActiveSession()) _startStatePolling();
    co_return true;
}

// Sends the local queue when there is a current song, then pauses here. The pause comes after the
// command and also runs when there was nothing to send.
QCoro::Task<void> RemotePlaybackService::_handoffLocalPlayback(RemotePlaybackState local, bool hadCurrentSong) {
    QPointer<RemotePlaybackService> self(this);
    if (!local.queue.isEmpty() && hadCurrentSong) {
        Json payload = replaceQueuePayload(local, local.isPlaying, true);
        // No wait for a fresh state is asked for, because connectToDevice() starts polling right
        // after this.
        co_await sendCommand(QStringLiteral("replace_queue"), std::move(payload), false);
        if (!self) co_return;
    }
    co_await _target->pauseLocalPlayback();
}

// Tells the server first, while the token is still at hand, then forgets the session in memory, in
// the store and in the target. The server's answer is not looked at, so leaving also works without
// a network.
QCoro::Task<void> RemotePlaybackService::disconnect() {
    QPointer<RemotePlaybackService> self(this);
    // Stopped before the first wait, so that no new tick reads the state while the session is
    // being revoked.
    _cancelTimer(_statePollingTimer);
    const auto session = activeSessionNotifier.value();
    if (session && !session->token.isEmpty()) {
        co_await _revokeRemoteSession(session->token);
        if (!self) co_return;
    }
    _endControllerSessionLocally();
    co_await _clearSavedActiveSession();
    if (!self) co_return;
    _target->clearRemoteMirrorState();
}

QCoro::Task<void> RemotePlaybackService::_revokeRemoteSession(QString token) {
    Json body = Json::object();
    body["token"] = toStd(token);
    if (!deviceId.isEmpty()) body["deviceId"] = toStd(deviceId);
    auto task = _request("POST", QStringLiteral("/remoto/desconectar"), Json(), body);
    co_await std::move(task);
}

// Moves playback by way of this device: the old receiver is stopped, its state is applied locally,
// and connectToDevice() hands the local queue to the new one. For a state playing index 3 at 42000
// ms, the old receiver gets that index and position with shouldPlay false, and the local player
// gets them with isPlaying true.
QCoro::Task<bool> RemotePlaybackService::switchPlaybackToDevice(RemoteDiscoveredDevice device) {
    QPointer<RemotePlaybackService> self(this);
    if (hasActiveSession()) {
        const auto state = remoteStateNotifier.value();
        if (state) {
            // Has to come before disconnect(), since sendCommand() needs the active session and
            // its token.
            co_await sendCommand(QStringLiteral("replace_queue"), replaceQueuePayload(*state, false, true));
            if (!self) co_return false;
        }
        co_await disconnect();
        if (!self) co_return false;
        if (state) {
            co_await _target->applyQueueLocally(state->queue, state->currentIndex, state->positionMs,
                                                state->repeatMode, state->isPlaying, state->volume, state->isShuffle);
            if (!self) co_return false;
        }
    }
    co_return co_await connectToDevice(std::move(device));
}

QCoro::Task<void> RemotePlaybackService::resumePlaybackOnThisDevice() {
    QPointer<RemotePlaybackService> self(this);
    const auto state = remoteStateNotifier.value();
    // Without a mirrored state there is no queue to bring over, so the session is just closed.
    if (!state) {
        co_await disconnect();
        co_return;
    }
    co_await sendCommand(QStringLiteral("replace_queue"), replaceQueuePayload(*state, false, true));
    if (!self) co_return;
    co_await disconnect();
    if (!self) co_return;
    // Applied after disconnect(), so that clearing the mirror state does not follow the new local
    // queue.
    co_await _target->applyQueueLocally(state->queue, state->currentIndex, state->positionMs, state->repeatMode,
                                        state->isPlaying, state->volume, state->isShuffle);
}

QCoro::Task<void> RemotePlaybackService::_saveActiveSession(RemoteSession session) {
    QPointer<RemotePlaybackService> self(this);
    // The token is written first. If the service goes away before the receiver id is stored and no
    // older one exists, _restoreActiveSession() ignores the lone token.
    co_await _store->writeToken(session.token);
    if (!self) co_return;
    _store->setText(kReceiverDeviceIdKey, session.receiverDeviceId);
    _store->setText(kReceiverNameKey, session.receiverName);
    _store->setText(kReceiverUserIdKey, session.receiverUserId);
    _store->setText(kReceiverBaseUrlKey, session.baseUrl);
    _store->setText(kPermissionScopeKey, session.permissionScope);
}

QCoro::Task<void> RemotePlaybackService::_clearSavedActiveSession() {
    QPointer<RemotePlaybackService> self(this);
    // The token goes first, because _restoreActiveSession() does nothing without it, even if the
    // keys below were not removed.
    co_await _store->removeToken();
    if (!self) co_return;
    for (const QString& key :
         {kReceiverDeviceIdKey, kReceiverNameKey, kReceiverUserIdKey, kReceiverBaseUrlKey, kPermissionScopeKey})
        _store->remove(key);
}

QCoro::Task<void> RemotePlaybackService::_restoreActiveSession() {
    QPointer<RemotePlaybackService> self(this);
    if (hasActiveSession()) co_return;
    const QString token = (co_await _store->readToken()).value_or(QString()).trimmed();
    // Tested again because a connection may have been made while the token was being read; the
    // stored session must not replace it.
    if (!self || hasActiveSession()) co_return;
    const QString receiver = _store->text(kReceiverDeviceIdKey).value_or(QString()).trimmed();
    // The token and the receiver id are required; the other fields have defaults.
    if (token.isEmpty() || receiver.isEmpty()) co_return;
    RemoteSession session;
    session.receiverDeviceId = receiver;
    session.receiverName = _store->text(kReceiverNameKey).value_or(QStringLiteral("Vexa Rodiz TV"));
    session.receiverUserId = _store->text(kReceiverUserIdKey).value_or(QString());
    session.baseUrl = _store->text(kReceiverBaseUrlKey).value_or(kServerSyncedLabel);
    session.token = token;
    session.permissionScope = remote_scope::normalize(_store->text(kPermissionScopeKey).value_or(remote_scope::fullControl));
    ++_sessionGeneration;
    activeSessionNotifier.setValue(session);
    // This read checks the restored session with the server: a 403 or 404 ends it and clears the
    // stored copy, while a network failure keeps it and lets polling start.
    co_await _fetchRemoteState();
    if (!self) co_return;
    if (hasActiveSession()) _startStatePolling();
}
