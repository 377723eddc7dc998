#pragma once
#include "platform/json.h"
#include "platform/notifier.h"
#include "services/remote_playback_records.h"
#include "services/remote_scheduler.h"
#include "widgets/repeat_mode.h"
#include "widgets/song.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QSet>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <memory>
#include <optional>

struct HttpResponse;

// What remote control needs of the local playback: the state it reports and
// mirrors and the operations pulled commands run. The default is the
// process's `PlaybackController`.
class RemotePlaybackTarget {
public:
    virtual ~RemotePlaybackTarget() = default;
    virtual SongList queue() const = 0;
    virtual int currentIndex() const = 0;
    virtual bool isPlaying() const = 0;
    virtual qint64 positionMs() const = 0;
    virtual qint64 durationMs() const = 0;
    virtual bool isShuffle() const = 0;
    virtual RepeatMode repeatMode() const = 0;
    virtual double volume() const = 0;
    virtual bool hasCurrentSong() const = 0;
    // Calls `fn` (with `context` alive) after every volume change.
    virtual void onVolumeChanged(QObject* context, std::function<void()> fn) = 0;

    virtual QCoro::Task<void> togglePlayPause() = 0;
    virtual QCoro::Task<void> toggleShuffle() = 0;
    virtual void toggleRepeat() = 0;
    virtual QCoro::Task<void> next() = 0;
    virtual QCoro::Task<void> previous() = 0;
    virtual QCoro::Task<void> seek(qint64 positionMs) = 0;
    virtual QCoro::Task<void> setVolume(double volume, bool propagateRemote) = 0;
    virtual QCoro::Task<void> addToQueue(SongPtr song) = 0;
    virtual QCoro::Task<void> playNext(SongPtr song) = 0;
    virtual QCoro::Task<void> removeFromQueue(SongPtr song) = 0;
    virtual QCoro::Task<void> playSong(SongPtr song, int index, SongList queue) = 0;
    virtual QCoro::Task<void> applyQueueLocally(SongList queue, int index, qint64 positionMs, RepeatMode repeatMode,
                                                bool shouldPlay, double volume, bool isShuffle) = 0;
    virtual void applyRemoteMirrorState(const RemotePlaybackState& state) = 0;
    virtual void clearRemoteMirrorState() = 0;
    virtual QCoro::Task<void> pauseLocalPlayback() = 0;
};
std::shared_ptr<RemotePlaybackTarget> playbackControllerTarget();

// Where the device identity and the saved controller session live: the
// preferences store and, for the token, the protected credential store.
class RemoteDeviceStore {
public:
    virtual ~RemoteDeviceStore() = default;
    virtual std::optional<QString> text(const QString& key) const = 0;
    virtual void setText(const QString& key, const QString& value) = 0;
    virtual void remove(const QString& key) = 0;
    virtual QCoro::Task<std::optional<QString>> readToken() = 0;
    virtual QCoro::Task<bool> writeToken(QString token) = 0;
    virtual QCoro::Task<bool> removeToken() = 0;
};
std::unique_ptr<RemoteDeviceStore> preferencesDeviceStore();

// Remote control of and by the user's other devices, with the music service
// as the only channel. While this device controls a receiver
// (`hasActiveSession`), playback operations become commands sent with
// `sendCommand`, and the receiver's state is mirrored into the controller.
// While the receiver role is on, paired controllers' commands are pulled and
// run on the local playback, and its state is posted back.
class RemotePlaybackService : public QObject {
    Q_OBJECT
public:
    static RemotePlaybackService& instance();
    // Puts another service in place (a second device in tests, or a fake
    // session); null puts a fresh default service back.
    static void setInstance(std::unique_ptr<RemotePlaybackService> replacement);
    // Fires after setInstance put another service in place, so listeners of
    // the notifiers can follow the new instance.
    static NotifierBase& instanceReplaced();

    // Defaults: real timers, the process's playback controller, the
    // preferences and credential stores. Nothing runs before `initialize`.
    explicit RemotePlaybackService(std::unique_ptr<RemoteScheduler> scheduler = nullptr,
                                   std::shared_ptr<RemotePlaybackTarget> target = nullptr,
                                   std::unique_ptr<RemoteDeviceStore> store = nullptr);
    ~RemotePlaybackService() override;

    ValueNotifier<QList<RemoteDiscoveredDevice>> devicesNotifier;
    ValueNotifier<QList<RemotePairRequest>> pendingRequestsNotifier;
    ValueNotifier<std::optional<RemoteSession>> activeSessionNotifier;
    ValueNotifier<std::optional<IncomingRemoteSession>> incomingSessionNotifier;
    ValueNotifier<QList<IncomingRemoteSession>> incomingSessionsNotifier;
    ValueNotifier<QList<RemoteTrustedDevice>> trustedDevicesNotifier;
    ValueNotifier<std::shared_ptr<const RemotePlaybackState>> remoteStateNotifier;
    ValueNotifier<bool> receiverEnabledNotifier{false};

    static constexpr qint64 kHeartbeatMs = 10000;
    static constexpr qint64 kDeviceListMs = 20000;
    static constexpr qint64 kReceiverPollMs = 5000;
    static constexpr qint64 kStatePollMs = 500;
    static constexpr qint64 kCommandPollMs = 500;
    static constexpr qint64 kStatePushDelayMs = 250;
    static constexpr qint64 kPairPollMs = 1000;
    static constexpr qint64 kPairWaitMs = 60000;
    static constexpr qint64 kSuppressMs = 30000;
    // Time limit of every remote request, so stalled ones do not pile up.
    static constexpr int kRequestTimeoutMs = 10000;
    // Largest answer of a remote request: a state document or a command
    // carries the whole queue, about 700 bytes a song (100,000 songs: 67 MB).
    static constexpr qint64 kMaxReplyBytes = 256LL * 1024 * 1024;

    QString deviceId;
    QString deviceName;
    QString deviceType;
    QString platform;
    std::optional<QString> appVersion;
    QString userId;
    QString username;
    std::optional<QString> localIp;
    bool receiverEnabled = false;

    // Frame, identity and devices.
    QCoro::Task<void> initialize(bool receiverEnabled);
    QCoro::Task<void> setReceiverEnabled(bool enabled);
    QCoro::Task<void> refreshAuthContext();
    QCoro::Task<void> refreshDevices();
    QCoro::Task<void> refreshTrustedDevices();
    QCoro::Task<void> removeTrustedDevice(qint64 id);
    // Virtual so the pairing overlay can be tested against a fake service.
    virtual QCoro::Task<void> approveRequest(QString requestId, bool alwaysTrust = false,
                                             QString permissionScope = QStringLiteral("full_control"));
    virtual QCoro::Task<void> rejectRequest(QString requestId);
    QCoro::Task<void> resumeConnection();

    // Controller role.
    virtual bool hasActiveSession() const { return activeSessionNotifier.value().has_value(); }
    // Sends one command to the controlled device; true when the server took it.
    virtual QCoro::Task<bool> sendCommand(QString action, Json payload = Json::object(), bool refreshState = true);
    QCoro::Task<bool> connectToDevice(RemoteDiscoveredDevice device);
    QCoro::Task<bool> switchPlaybackToDevice(RemoteDiscoveredDevice device);
    QCoro::Task<void> disconnect();
    QCoro::Task<void> resumePlaybackOnThisDevice();

    // Receiver role.
    QCoro::Task<void> disconnectIncomingController(std::optional<QString> token = std::nullopt);
    QStringList acceptedSessionTokens() const { return _acceptedSessionTokens; }

    // Steps, public for the screens' refreshes and for tests.
    QCoro::Task<void> _ensureIdentity();
    static QString _generateId();
    void _loadDeviceContext();
    // The first private address, else the first other one, else none.
    static std::optional<QString> _pickLocalIp(const QStringList& addresses);
    static std::optional<QString> _detectLocalIp();
    QCoro::Task<void> _heartbeat();
    void _startBackgroundTimers();
    QCoro::Task<void> _refreshPendingRequests();
    QCoro::Task<void> _refreshIncomingSessions();
    // A disconnected controller is refused until the server stops listing
    // its session; then its entry goes.
    void _pruneSuppressedTokens();
    QCoro::Task<void> _pullRemoteCommands();
    QCoro::Task<bool> _executeCommand(QString action, Json payload);
    QCoro::Task<void> _pushReceiverState(QString token);
    QCoro::Task<void> _pushReceiverStateToAllSessions();
    void _scheduleReceiverStatePush();
    QCoro::Task<void> _fetchRemoteState();
    QCoro::Task<void> _waitForRemoteStateRefresh();
    void _startStatePolling();
    QCoro::Task<void> _restoreActiveSession();
    QCoro::Task<void> _saveActiveSession(RemoteSession session);
    QCoro::Task<void> _clearSavedActiveSession();
    QCoro::Task<void> _revokeRemoteSession(QString token);
    // The state document with `queue` left an empty list: `_bodyWithQueue`
    // puts the queue's kept text there.
    Json _snapshotPlaybackState() const;
    Json _heartbeatBody() const;
    // The text of `body` with this device's queue in its state document's
    // empty `queue`, from the text kept since the queue last changed.
    QByteArray _bodyWithQueue(const Json& body) const;
    RemotePlaybackTarget& target() const { return *_target; }
    // No periodic step is running (tests wait for it before the next tick).
    bool _pollsIdle() const {
        return !_heartbeatRunning && !_deviceListRunning && !_pendingRunning && !_incomingRunning &&
               !_commandPassRunning && !_stateReadRunning;
    }

private:
    // Marks a poll as running for the life of one pass.
    struct PollGuard {
        QPointer<RemotePlaybackService> owner;
        bool RemotePlaybackService::*flag;
        PollGuard(RemotePlaybackService* s, bool RemotePlaybackService::*f) : owner(s), flag(f) { s->*flag = true; }
        ~PollGuard() {
            if (owner) owner.data()->*flag = false;
        }
    };
    QCoro::Task<HttpResponse> _request(QByteArray method, QString path, Json query, std::optional<Json> body);
    QCoro::Task<HttpResponse> _requestText(QByteArray method, QString path, Json query,
                                           std::optional<QByteArray> body);
    // GET with this device's id as the only query key.
    QCoro::Task<HttpResponse> _getForThisDevice(QString path);
    QCoro::Task<HttpResponse> _resolveRequest(const QString& requestId, const Json& body);
    QCoro::Task<std::optional<RemotePairRequest>> _awaitApproval(RemoteDiscoveredDevice device);
    QCoro::Task<void> _handoffLocalPlayback(RemotePlaybackState local, bool hadCurrentSong);
    void _endControllerSessionLocally();
    void _dropIncomingToken(const QString& token);
    QString _scopeOf(const QString& token) const;
    void _cancelTimer(RemoteScheduler::Id& id);

    std::unique_ptr<RemoteScheduler> _scheduler;
    std::shared_ptr<RemotePlaybackTarget> _target;
    std::unique_ptr<RemoteDeviceStore> _store;

    RemoteScheduler::Id _heartbeatTimer = 0;
    RemoteScheduler::Id _deviceListTimer = 0;
    RemoteScheduler::Id _receiverPollTimer = 0;
    RemoteScheduler::Id _statePollingTimer = 0;
    RemoteScheduler::Id _commandPollTimer = 0;
    RemoteScheduler::Id _statePushTimer = 0;

    bool _initialized = false;
    quint64 _receiverSwitches = 0;  // calls of setReceiverEnabled so far
    QStringList _acceptedSessionTokens;      // in the order they were accepted
    QHash<QString, QString> _sessionScopes;  // token -> scope
    // Tokens the user disconnected -> the time until which they stay hidden.
    QHash<QString, qint64> _suppressedTokens;

    // One request in flight per poll: a tick that finds the last one running
    // is skipped.
    bool _heartbeatRunning = false;
    bool _deviceListRunning = false;
    bool _pendingRunning = false;
    bool _incomingRunning = false;
    bool _commandPassRunning = false;
    bool _stateReadRunning = false;
    quint64 _sessionGeneration = 0;
    // The queue's peer text, kept for the songs (by identity, in order) it
    // was made from: a heartbeat every 10 s does not turn a large queue into
    // JSON again while it stays the same.
    mutable SongList _queueTextSongs;
    mutable QByteArray _queueText;
    mutable bool _queueTextKept = false;
};
