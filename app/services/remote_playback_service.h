#pragma once
#include "platform/json.h"
#include "widgets/repeat_mode.h"
#include "widgets/song.h"

#include "platform/notifier.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <optional>

// A receiver (a TV-style device) asks the controlling user for a text, such
// as a search; `id` is echoed as "requestId" in the remote search commands.
struct RemoteTextInputRequest {
    QString id;
    QString type = QStringLiteral("text");
    QString title = QStringLiteral("Escribir en el dispositivo");
    QString hint;
    QString initialValue;
    bool operator==(const RemoteTextInputRequest&) const = default;
};

// A pairing request another device sent to this receiver.
struct RemotePairRequest {
    QString requestId;
    QString controllerUserId;
    QString controllerName;
    QString controllerUsername;
    QString controllerType;
    bool operator==(const RemotePairRequest&) const = default;
};

// The playback state of the device this one controls, as last read.
struct RemotePlaybackState {
    SongList queue;
    int currentIndex = 0;
    bool isPlaying = false;
    qint64 positionMs = 0;
    qint64 durationMs = 0;
    bool isShuffle = false;
    RepeatMode repeatMode = RepeatMode::none;
    double volume = 1.0;
    std::optional<RemoteTextInputRequest> textInputRequest;
    bool operator==(const RemotePlaybackState&) const = default;
};

// Remote control of another device of the user through the server. While
// this device controls one (`hasActiveSession`), playback operations send
// commands instead of acting locally. This base has no session and sends
// nothing; the relay that pairs devices replaces the instance.
class RemotePlaybackService : public QObject {
    Q_OBJECT
public:
    static RemotePlaybackService& instance();
    // Puts another service in place (the relay, or a test's fake session);
    // null puts the session-less base back.
    static void setInstance(std::unique_ptr<RemotePlaybackService> replacement);
    // Fires after setInstance put another service in place, so listeners of
    // the notifiers below can follow the new instance.
    static NotifierBase& instanceReplaced();

    // The pairing requests waiting for this receiver's answer, newest first.
    ValueNotifier<QList<RemotePairRequest>> pendingRequestsNotifier;
    // The controlled device's last state; none without a session.
    ValueNotifier<std::optional<RemotePlaybackState>> remoteStateNotifier;

    virtual bool hasActiveSession() const { return false; }
    // Sends one command to the controlled device; true when the server took it.
    virtual QCoro::Task<bool> sendCommand(QString action, Json payload = Json::object(), bool refreshState = true);
    // Answers a pairing request: approved with the trust flag and the
    // permission scope ("full_control" or "queue_only"), or refused.
    virtual QCoro::Task<void> approveRequest(QString requestId, bool alwaysTrust, QString permissionScope);
    virtual QCoro::Task<void> rejectRequest(QString requestId);
};
