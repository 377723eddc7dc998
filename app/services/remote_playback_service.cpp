// The frame of remote control: identity, heartbeat, devices, pairing
// requests, trusted controllers and the receiver switch.
#include "services/remote_playback_service.h"

#include "platform/clock.h"
#include "platform/detach.h"
#include "platform/http.h"
#include "platform/logging.h"
#include "platform/preferences_store.h"
#include "platform/secure_store.h"
#include "reproductores/playback_controller.h"
#include "servicios/vexa_services.h"
#include "services/app_api_config.h"
#include "utils/app_version.h"

#include <QHostInfo>
#include <QNetworkInterface>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSysInfo>
#include <algorithm>

namespace {
// Holds the one service of the process. A static inside a function is built at first use, so the
// slot is ready even for code that runs during static initialization. It starts out null, and
// instance() fills it.
std::unique_ptr<RemotePlaybackService>& slot() {
    static std::unique_ptr<RemotePlaybackService> service;
    return service;
}

// The id is looked up under this name at start-up. With another name _ensureIdentity would find
// nothing and generate a new id, so the server would see a new device.
const QString kDeviceIdKey = QStringLiteral("remotePlaybackDeviceId");

class PreferencesDeviceStore : public RemoteDeviceStore {
public:
    std::optional<QString> text(const QString& key) const override {
        return PreferencesStore::instance().getString(key);
    }
    void setText(const QString& key, const QString& value) override {
        PreferencesStore::instance().setString(key, value);
    }
    void remove(const QString& key) override { PreferencesStore::instance().remove(key); }
    // A failed read comes back as nullopt, just like a missing token, so the caller cannot tell a
    // store error from having no saved session.
    QCoro::Task<std::optional<QString>> readToken() override {
        auto r = co_await SecureStore::instance().read(QStringLiteral("remotePlaybackSessionToken"));
        co_return r.ok ? r.value : std::nullopt;
    }
    // The token is taken by value because a coroutine's reference parameter could dangle once the
    // caller goes on while the write is suspended.
    QCoro::Task<bool> writeToken(QString token) override {
        co_return co_await SecureStore::instance().write(QStringLiteral("remotePlaybackSessionToken"), token);
    }
    QCoro::Task<bool> removeToken() override {
        co_return co_await SecureStore::instance().remove(QStringLiteral("remotePlaybackSessionToken"));
    }
};

class ControllerTarget : public RemotePlaybackTarget {
    // The controller is looked up at each call and no pointer to it is kept, so these objects
    // carry no state and several of them behave as one.
    static PlaybackController& c() { return PlaybackController::instance(); }

public:
    SongList queue() const override { return c().queue; }
    int currentIndex() const override { return c().currentIndex; }
    bool isPlaying() const override { return c().isPlayingNotifier.value(); }
    qint64 positionMs() const override { return c().positionNotifier.value(); }
    qint64 durationMs() const override { return c().durationNotifier.value(); }
    bool isShuffle() const override { return c().isShuffle; }
    RepeatMode repeatMode() const override { return c().repeatMode(); }
    double volume() const override { return c().volume(); }
    bool hasCurrentSong() const override { return c().currentSongNotifier.value() != nullptr; }
    void onVolumeChanged(QObject* context, std::function<void()> fn) override {
        // Passing the context ties the connection to that object's life: Qt drops it when the
        // context is destroyed, so a callback that captured the object is not run afterwards.
        QObject::connect(&c().volumeNotifier, &NotifierBase::changed, context, std::move(fn));
    }
    QCoro::Task<void> togglePlayPause() override { return c().togglePlayPause(); }
    QCoro::Task<void> toggleShuffle() override { return c().toggleShuffle(); }
    void toggleRepeat() override { c().toggleRepeat(); }
    QCoro::Task<void> next() override { return c().next(); }
    QCoro::Task<void> previous() override { return c().previous(); }
    QCoro::Task<void> seek(qint64 positionMs) override { return c().seek(positionMs); }
    QCoro::Task<void> setVolume(double volume, bool propagateRemote) override {
        return c().setVolume(volume, propagateRemote);
    }
    QCoro::Task<void> addToQueue(SongPtr song) override { return c().addToQueue(std::move(song)); }
    QCoro::Task<void> playNext(SongPtr song) override { return c().playNext(std::move(song)); }
    QCoro::Task<void> removeFromQueue(SongPtr song) override { return c().removeFromQueue(std::move(song)); }
    QCoro::Task<void> playSong(SongPtr song, int index, SongList queue) override {
        return c().playSong(std::move(song), index, std::move(queue));
    }
    QCoro::Task<void> applyQueueLocally(SongList queue, int index, qint64 positionMs, RepeatMode repeatMode,
                                        bool shouldPlay, double volume, bool isShuffle) override {
        return c().applyQueueLocally(std::move(queue), index, positionMs, repeatMode, shouldPlay, volume, isShuffle);
    }
    void applyRemoteMirrorState(const RemotePlaybackState& state) override { c().applyRemoteMirrorState(state); }
    void clearRemoteMirrorState() override { c().clearRemoteMirrorState(); }
    QCoro::Task<void> pauseLocalPlayback() override { return c().pauseLocalPlayback(); }
};

// For log lines. The text goes through redactSecrets here, so callers can append a server's answer
// to a warning without doing that themselves.
QString bodyText(const HttpResponse& r) { return redactSecrets(QString::fromUtf8(r.body)); }

// Gives an object whatever the body holds: an empty body, broken JSON or a list such as [1] all
// become {}. Callers can look up keys at once, but cannot tell such a reply from one that lacks
// the key.
Json replyJson(const HttpResponse& r) {
    auto parsed = json::parse(r.body);
    return parsed && parsed->is_object() ? *parsed : Json::object();
}

// The objects of a reply's list; absent means empty.
QList<Json> objectsOf(const Json& reply, const char* key) {
    QList<Json> out;
    const Json* list = json::present(reply, key);
    if (!list || !list->is_array()) return out;
    // Entries of another kind are skipped without failing the list: [{"a":1}, null, 5] gives one
    // element.
    for (const Json& item : *list)
        if (item.is_object()) out << item;
    return out;
}
}  // namespace

std::shared_ptr<RemotePlaybackTarget> playbackControllerTarget() { return std::make_shared<ControllerTarget>(); }
std::unique_ptr<RemoteDeviceStore> preferencesDeviceStore() { return std::make_unique<PreferencesDeviceStore>(); }

// The reference goes stale when setInstance replaces the service, because the old object is
// destroyed there. Code that keeps it across a wait or a later event needs a QPointer or must
// follow instanceReplaced().
RemotePlaybackService& RemotePlaybackService::instance() {
    if (!slot()) slot() = std::make_unique<RemotePlaybackService>();
    return *slot();
}

void RemotePlaybackService::setInstance(std::unique_ptr<RemotePlaybackService> replacement) {
    // The swap comes before the notification, so a listener that calls instance() reaches the new
    // service. After a null replacement the slot is empty and that call builds the default one.
    slot() = std::move(replacement);
    instanceReplaced().notifyListeners();
}

NotifierBase& RemotePlaybackService::instanceReplaced() {
    // Allocated once and not deleted, so it is still there for listeners that disconnect during
    // static destruction. It lives outside the service because a notifier inside it would go away
    // with the instance being replaced.
    static auto* notifier = new NotifierBase();
    return *notifier;
}

RemotePlaybackService::RemotePlaybackService(std::unique_ptr<RemoteScheduler> scheduler,
                                             std::shared_ptr<RemotePlaybackTarget> target,
                                             std::unique_ptr<RemoteDeviceStore> store)
    : _scheduler(scheduler ? std::move(scheduler) : std::make_unique<QtRemoteScheduler>()),
      _target(target ? std::move(target) : playbackControllerTarget()),
      _store(store ? std::move(store) : preferencesDeviceStore()) {}

// Does not wait for suspended coroutines. Those below that need members after a wait hold a
// QPointer to the service, test it on resuming and return if it is null.
RemotePlaybackService::~RemotePlaybackService() = default;

QCoro::Task<HttpResponse> RemotePlaybackService::_request(QByteArray method, QString path, Json query,
                                                          std::optional<Json> body) {
    return _requestText(std::move(method), std::move(path), std::move(query),
                        body ? std::optional<QByteArray>(json::dump(*body)) : std::nullopt);
}

// Takes a body that is already text, which lets _heartbeat send the queue's kept text without
// parsing it again. The time and size limits are set here, so they cover the requests made through
// _request too.
QCoro::Task<HttpResponse> RemotePlaybackService::_requestText(QByteArray method, QString path, Json query,
                                                              std::optional<QByteArray> body) {
    HttpRequest req;
    req.method = method;
    req.url = AppApiConfig::api(path, query);
    req.timeoutMs = kRequestTimeoutMs;
    req.maxBodyBytes = kMaxReplyBytes;
    if (body) {
        req.addHeader("Content-Type", "application/json");
        req.body = std::move(*body);
    }
    co_return co_await Http::send(std::move(req));
}

QCoro::Task<HttpResponse> RemotePlaybackService::_getForThisDevice(QString path) {
    Json q = Json::object();
    q["deviceId"] = toStd(deviceId);
    return _request("GET", path, q, std::nullopt);
}

// This is a plain function, not a coroutine: the path is built and the body copied before it
// returns, so the references need not outlive the call.
QCoro::Task<HttpResponse> RemotePlaybackService::_resolveRequest(const QString& requestId, const Json& body) {
    return _request("POST", QStringLiteral("/remoto/solicitudes/") + AppApiConfig::segment(requestId) +
                                QStringLiteral("/resolver"),
                    Json(), body);
}

// ----------------------------------------------------------------- start-up

QCoro::Task<void> RemotePlaybackService::initialize(bool enabled) {
    // The service may be destroyed during any of the waits below. The pointer then turns null, and
    // going on would touch freed members, hence the test after each wait that is followed by more
    // work.
    QPointer<RemotePlaybackService> self(this);
    // A repeated call applies the switch and nothing else. The volume connection and the timers
    // are set up once.
    if (_initialized) {
        co_await setReceiverEnabled(enabled);
        co_return;
    }
    // Remembers the count so that a switch made during the waits can be noticed. Example: the
    // count is 0 here and the start was called with true; setReceiverEnabled(false) during the
    // waits makes it 1, and the comparison below then takes false.
    const quint64 switchesAtStart = _receiverSwitches;
    // The identity comes first because the later steps depend on it: without a deviceId _heartbeat
    // posts nothing and refreshDevices empties its list.
    co_await _ensureIdentity();
    if (!self) co_return;
    _loadDeviceContext();
    co_await refreshAuthContext();
    if (!self) co_return;
    if (_initialized) {  // a second start overtook this one
        co_await setReceiverEnabled(enabled);
        co_return;
    }
    // There is no wait between the test above and this line, so of two overlapping starts just one
    // gets past it. A wait in between would let both connect the volume callback.
    _initialized = true;
    _target->onVolumeChanged(this, [this] { _scheduleReceiverStatePush(); });
    _startBackgroundTimers();
    // A switch applied while this start waited is newer than the value the
    // start was called with (the stored setting, read after the start began).
    if (_receiverSwitches != switchesAtStart) enabled = receiverEnabled;
    co_await setReceiverEnabled(enabled);
    if (!self) co_return;
    co_await _heartbeat();
    if (!self) co_return;
    co_await refreshDevices();
    if (!self) co_return;
    co_await _refreshIncomingSessions();
    if (!self) co_return;
    co_await _restoreActiveSession();
}

// An id stored earlier is reused, so the device stays the same for the server across restarts. An
// empty stored text counts as none.
QCoro::Task<void> RemotePlaybackService::_ensureIdentity() {
    const QString stored = _store->text(kDeviceIdKey).value_or(QString());
    if (!stored.isEmpty()) {
        deviceId = stored;
        co_return;
    }
    deviceId = _generateId();
    _store->setText(kDeviceIdKey, deviceId);
}

// Joins a random 32-bit number and the time in milliseconds times 1000, both in hexadecimal
// without padding or separator, so the length varies. Example: random 255 at time 1 ms gives "ff"
// and "3e8", so "ff3e8". The random part tells apart ids made in the same millisecond.
QString RemotePlaybackService::_generateId() {
    const quint32 random = QRandomGenerator::system()->generate();
    const qint64 micros = Clock::nowMs() * 1000;
    return QString::number(random, 16) + QString::number(micros, 16);
}

void RemotePlaybackService::_loadDeviceContext() {
    deviceName = QHostInfo::localHostName();
    deviceType = QStringLiteral("PC");
    platform = QStringLiteral("windows");
    const QString version = AppVersion::version();
    // An empty version becomes nullopt, which _heartbeatBody sends as JSON null instead of an
    // empty text.
    appVersion = version.isEmpty() ? std::nullopt : std::optional<QString>(version);
    localIp = _detectLocalIp();
    const QString computer = QSysInfo::machineHostName();
    // Trimming serves the test alone: a name of spaces becomes "PC", while a name with spaces
    // around it is kept as it is.
    deviceName = computer.trimmed().isEmpty() ? QStringLiteral("PC") : computer;
    const QString product = QSysInfo::prettyProductName();
    deviceType = product.trimmed().isEmpty() ? QStringLiteral("PC") : product;
}

std::optional<QString> RemotePlaybackService::_pickLocalIp(const QStringList& addresses) {
    // Covers the private range 172.16. to 172.31. and no more. An address starting with 172.32.
    // does not match and can only be the fallback; the closing dot keeps 172.160. from matching as
    // 172.16.
    static const QRegularExpression private172(QStringLiteral("^172\\.(1[6-9]|2[0-9]|3[01])\\."));
    std::optional<QString> other;
    for (const QString& a : addresses) {
        // Link-local and loopback addresses are passed over before the fallback is chosen, so a
        // list with nothing else gives nullopt.
        if (a.startsWith(QLatin1String("169.254.")) || a.startsWith(QLatin1String("127."))) continue;
        if (a.startsWith(QLatin1String("10.")) || a.startsWith(QLatin1String("192.168.")) ||
            private172.match(a).hasMatch())
            return a;
        // The list can hold IPv6 text as well. It matches none of the private prefixes, so it can
        // be picked here but not ahead of a private IPv4 address.
        if (!other) other = a;
    }
    return other;
}

// The order of the list matters to _pickLocalIp: with two private addresses, the one on the
// interface the system lists first wins.
std::optional<QString> RemotePlaybackService::_detectLocalIp() {
    QStringList addresses;
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces())
        for (const QNetworkAddressEntry& e : iface.addressEntries()) {
            if (e.ip().isLoopback()) continue;
            addresses << e.ip().toString();
        }
    return _pickLocalIp(addresses);
}

// Reads the saved account again, so a login or a change of user reaches the next request without a
// restart. Both values are fetched before either member is assigned, so no other coroutine sees
// the new userId with the old username.
QCoro::Task<void> RemotePlaybackService::refreshAuthContext() {
    QPointer<RemotePlaybackService> self(this);
    auto api = VexaService::create();
    co_await api->loadSavedAuth();
    const QString user = co_await api->getSavedSelectedUser();
    const QString name = co_await api->getSavedUsername();
    if (!self) co_return;
    userId = user;
    username = name.trimmed();
}

// Takes the id by reference to set it to 0, the value for no timer. Cancelling twice is therefore
// harmless.
void RemotePlaybackService::_cancelTimer(RemoteScheduler::Id& id) {
    if (id) _scheduler->cancel(id);
    id = 0;
}

// The old timers are cancelled first, so a second call does not leave two running for one poll.
// The state polling timer is left alone, since _startStatePolling belongs to a controlling
// session.
void RemotePlaybackService::_startBackgroundTimers() {
    _cancelTimer(_heartbeatTimer);
    _cancelTimer(_deviceListTimer);
    _cancelTimer(_receiverPollTimer);
    _cancelTimer(_commandPollTimer);
    _heartbeatTimer = _scheduler->startPeriodic(kHeartbeatMs, [this] {
        // The flag holds back timer ticks only. Direct calls, such as those from resumeConnection,
        // do not test it and run at once.
        if (!_heartbeatRunning) detach(_heartbeat());
    });
    _deviceListTimer = _scheduler->startPeriodic(kDeviceListMs, [this] {
        if (!_deviceListRunning) detach(refreshDevices());
    });
    // One timer serves two polls with separate flags, so a slow request of one does not hold up
    // the other. The timer keeps running while the receiver is off; _refreshPendingRequests tests
    // the switch itself.
    _receiverPollTimer = _scheduler->startPeriodic(kReceiverPollMs, [this] {
        if (!_pendingRunning) detach(_refreshPendingRequests());
        if (!_incomingRunning) detach(_refreshIncomingSessions());
    });
    _commandPollTimer = _scheduler->startPeriodic(kCommandPollMs, [this] {
        if (!_commandPassRunning) detach(_pullRemoteCommands());
    });
}

// ------------------------------------------------------------ heartbeat

Json RemotePlaybackService::_heartbeatBody() const {
    Json body = Json::object();
    body["userId"] = toStd(userId);
    body["username"] = toStd(username);
    body["deviceId"] = toStd(deviceId);
    body["deviceName"] = toStd(deviceName);
    body["deviceType"] = toStd(deviceType);
    body["platform"] = toStd(platform);
    body["appVersion"] = appVersion ? Json(toStd(*appVersion)) : Json(nullptr);
    body["receiverEnabled"] = receiverEnabled;
    body["localIp"] = localIp ? Json(toStd(*localIp)) : Json(nullptr);
    // The snapshot's queue is empty at this point. The body has to go through _bodyWithQueue
    // before sending, or the server would be told that nothing is queued.
    body["playbackState"] = _snapshotPlaybackState();
    return body;
}

QCoro::Task<void> RemotePlaybackService::_heartbeat() {
    QPointer<RemotePlaybackService> self(this);
    // Sets the running flag now and clears it on every way out, including the early returns. The
    // guard holds a QPointer of its own, so clearing is skipped when the service went away during
    // the request.
    PollGuard guard(this, &RemotePlaybackService::_heartbeatRunning);
    co_await refreshAuthContext();
    // With no user or no device id there is nothing to report under, and the post is left out
    // until a later tick finds both.
    if (!self || userId.isEmpty() || deviceId.isEmpty()) co_return;
    auto task = _requestText("POST", QStringLiteral("/remoto/dispositivos/heartbeat"), Json(),
                             _bodyWithQueue(_heartbeatBody()));
    const HttpResponse r = co_await std::move(task);
    // A failure is logged and not retried here; the next tick, at most 10 s later, sends a fresh
    // state. Nothing below uses a member, so the service is not tested again.
    if (r.isTransportError()) {
        VWARN << QStringLiteral("❌ Error enviando heartbeat remoto: ") + redactSecrets(r.error);
    } else if (r.status != 200) {
        VWARN << QStringLiteral("⚠️ remoto/heartbeat ") + QString::number(r.status) + QStringLiteral(": ") +
                     bodyText(r);
    }
}

// -------------------------------------------------------------- devices

QCoro::Task<void> RemotePlaybackService::refreshDevices() {
    // A transport error or a status other than 200 leaves the last list in place, so a short
    // outage does not empty the screen. A 200 reply without a usable "devices" list does publish
    // an empty one.
    QPointer<RemotePlaybackService> self(this);
    PollGuard guard(this, &RemotePlaybackService::_deviceListRunning);
    if (deviceId.isEmpty()) {
        devicesNotifier.setValue({});
        co_return;
    }
    co_await refreshAuthContext();
    if (!self) co_return;
    Json q = Json::object();
    if (!userId.isEmpty()) q["userId"] = toStd(userId);
    if (!username.isEmpty()) q["username"] = toStd(username);
    q["deviceId"] = toStd(deviceId);
    auto task = _request("GET", QStringLiteral("/remoto/dispositivos"), q, std::nullopt);
    const HttpResponse r = co_await std::move(task);
    if (!self || r.isTransportError()) co_return;
    if (r.status != 200) {
        VWARN << QStringLiteral("⚠️ remoto/dispositivos respondió ") + QString::number(r.status) +
                     QStringLiteral(": ") + bodyText(r);
        co_return;
    }
    QList<RemoteDiscoveredDevice> devices;
    // The temporary reply is gone before the loop body runs. That is fine because objectsOf
    // returns copies, not pointers into it.
    for (const Json& item : objectsOf(replyJson(r), "devices")) devices << RemoteDiscoveredDevice::fromJson(item);
    // Own account first, then trusted, then by name. Example: untrusted "bob" of the same account
    // comes before trusted "Zed" and "anna" of another account, and "Zed" comes before "anna"
    // because capitals have lower codes.
    std::stable_sort(devices.begin(), devices.end(), [](const RemoteDiscoveredDevice& a, const RemoteDiscoveredDevice& b) {
        if (a.sameAccount != b.sameAccount) return a.sameAccount;
        if (a.trusted != b.trusted) return a.trusted;
        return a.deviceName < b.deviceName;  // character codes: upper case first
    });
    devicesNotifier.setValue(devices);
}

// ------------------------------------------------------ pending requests

QCoro::Task<void> RemotePlaybackService::_refreshPendingRequests() {
    QPointer<RemotePlaybackService> self(this);
    PollGuard guard(this, &RemotePlaybackService::_pendingRunning);
    if (!receiverEnabled || deviceId.isEmpty()) {
        pendingRequestsNotifier.setValue({});
        co_return;
    }
    auto task = _getForThisDevice(QStringLiteral("/remoto/solicitudes"));
    const HttpResponse r = co_await std::move(task);
    // The switch is tested again because it may have been turned off while the request ran; a late
    // reply would otherwise fill the list on a device that has stopped receiving.
    if (!self || !r.isOk() || !receiverEnabled) co_return;
    QList<RemotePairRequest> requests;
    for (const Json& item : objectsOf(replyJson(r), "requests")) requests << RemotePairRequest::fromJson(item);
    // Newest first. Requests with the same time keep the server's order, so they do not change
    // places between polls.
    std::stable_sort(requests.begin(), requests.end(),
                     [](const RemotePairRequest& a, const RemotePairRequest& b) { return a.createdAt > b.createdAt; });
    pendingRequestsNotifier.setValue(requests);
}

QCoro::Task<void> RemotePlaybackService::approveRequest(QString requestId, bool alwaysTrust, QString permissionScope) {
    QPointer<RemotePlaybackService> self(this);
    if (deviceId.isEmpty()) co_return;
    // The normalized scope is both sent and kept in _sessionScopes, so the server and this device
    // work from the same value.
    const QString scope = remote_scope::normalize(permissionScope);
    Json body = Json::object();
    body["deviceId"] = toStd(deviceId);
    body["approved"] = true;
    body["permissionScope"] = toStd(scope);
    body["alwaysTrust"] = alwaysTrust;
    auto task = _resolveRequest(requestId, body);
    const HttpResponse r = co_await std::move(task);
    // A refused or failed approval changes nothing here: no token is accepted and the lists are
    // not read again.
    if (!self || r.isTransportError() || r.status != 200) co_return;
    // The reply is kept in a named value: `req` points into it.
    const Json reply = replyJson(r);
    const Json* req = json::present(reply, "request");
    // A missing or malformed "request" is read as an empty object, and a request without a token
    // falls through to the refreshes below.
    const RemotePairRequest request = RemotePairRequest::fromJson(req && req->is_object() ? *req : Json::object());
    const QString token = request.sessionToken.value_or(QString());
    // The receiver may have been switched off during the request, in which case the new token is
    // not taken up.
    if (!token.isEmpty() && receiverEnabled) {
        // A token still in the suppressed set would keep its controller hidden, so approval lifts
        // that first. The contains test then keeps the list free of duplicates, and insert
        // replaces an older scope for the same token.
        _suppressedTokens.remove(token);
        if (!_acceptedSessionTokens.contains(token)) _acceptedSessionTokens << token;
        _sessionScopes.insert(token, scope);
    }
    co_await _refreshIncomingSessions();
    if (!self) co_return;
    co_await _refreshPendingRequests();
    if (!self) co_return;
    co_await refreshTrustedDevices();
}

QCoro::Task<void> RemotePlaybackService::rejectRequest(QString requestId) {
    QPointer<RemotePlaybackService> self(this);
    if (deviceId.isEmpty()) co_return;
    Json body = Json::object();
    body["deviceId"] = toStd(deviceId);
    body["approved"] = false;
    auto task = _resolveRequest(requestId, body);
    const HttpResponse r = co_await std::move(task);
    // Unlike approveRequest, this refreshes after any HTTP status. A request the server no longer
    // knows thus leaves the list too.
    if (!self || r.isTransportError()) co_return;
    co_await _refreshIncomingSessions();
    if (!self) co_return;
    co_await _refreshPendingRequests();
}

// ------------------------------------------------------ trusted controllers

QCoro::Task<void> RemotePlaybackService::refreshTrustedDevices() {
    QPointer<RemotePlaybackService> self(this);
    if (!receiverEnabled || deviceId.isEmpty()) {
        trustedDevicesNotifier.setValue({});
        co_return;
    }
    auto task = _getForThisDevice(QStringLiteral("/remoto/confiables"));
    const HttpResponse r = co_await std::move(task);
    if (!self || !r.isOk() || !receiverEnabled) co_return;
    QList<RemoteTrustedDevice> devices;
    for (const Json& item : objectsOf(replyJson(r), "devices")) {
        auto d = RemoteTrustedDevice::fromJson(item);
        if (!d) co_return;  // one unreadable entry: the list stays as it was
        devices << *d;
    }
    trustedDevicesNotifier.setValue(devices);
}

// The entry is not taken out locally. The list is read again after any HTTP answer, so it shows
// what the server holds; with the receiver off, refreshTrustedDevices empties it instead.
QCoro::Task<void> RemotePlaybackService::removeTrustedDevice(qint64 id) {
    QPointer<RemotePlaybackService> self(this);
    if (deviceId.isEmpty()) co_return;
    Json q = Json::object();
    q["deviceId"] = toStd(deviceId);
    auto task = _request("DELETE", QStringLiteral("/remoto/confiables/") + QString::number(id), q, std::nullopt);
    const HttpResponse r = co_await std::move(task);
    if (!self || r.isTransportError()) co_return;
    co_await refreshTrustedDevices();
}

// ------------------------------------------------------ receiver switch

QCoro::Task<void> RemotePlaybackService::setReceiverEnabled(bool enabled) {
    QPointer<RemotePlaybackService> self(this);
    // The count, the field and the notifier change before the first wait. A suspended initialize
    // can then notice the switch, and polls waiting for a reply see the new value when they
    // resume.
    ++_receiverSwitches;
    receiverEnabled = enabled;
    receiverEnabledNotifier.setValue(enabled);
    // Switching off only stops listing and polling: the accepted sessions
    // stay, so switching on again gives the controllers their sessions back.
    if (!enabled) _cancelTimer(_statePushTimer);
    co_await refreshAuthContext();
    if (!self) co_return;
    // Tells the server about the switch now instead of at the next periodic heartbeat, up to 10 s
    // later.
    co_await _heartbeat();
    if (!self) co_return;
    co_await _refreshIncomingSessions();
    if (!self) co_return;
    // Tests the member, not the parameter, because another switch may have come during the waits.
    // Example: a call with true is overtaken by one with false; on resuming, the first call finds
    // false and empties the list.
    if (receiverEnabled)
        co_await refreshTrustedDevices();
    else
        trustedDevicesNotifier.setValue({});
}

QCoro::Task<void> RemotePlaybackService::resumeConnection() {
    QPointer<RemotePlaybackService> self(this);
    co_await refreshAuthContext();
    if (!self) co_return;
    co_await _heartbeat();
    if (!self) co_return;
    co_await refreshDevices();
    if (!self) co_return;
    co_await _refreshIncomingSessions();
    // The session can end during either wait, so it is tested after both. Without the second test,
    // state polling would start for a session that is already over.
    if (!self || !hasActiveSession()) co_return;
    co_await _fetchRemoteState();
    if (!self || !hasActiveSession()) co_return;
    _startStatePolling();
}
