#pragma once
// The records of remote control: devices of the account, pairing requests,
// trusted controllers, the controller's session, the receiver's accepted
// sessions and the playback state document that travels between them.
#include "platform/json.h"
#include "widgets/repeat_mode.h"
#include "widgets/song.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace remote_scope {
inline const QString fullControl = QStringLiteral("full_control");
inline const QString queueOnly = QStringLiteral("queue_only");
// Only the exact text "full_control" grants full control; anything else,
// missing or unknown, is the narrow scope.
QString normalize(const QString& scope);
}  // namespace remote_scope

// True when a session of that scope may run the action (checked before
// sending and again before running).
bool _isRemoteActionAllowed(const QString& scope, const QString& action);
// "one" and "all" exactly; any other text is none.
RepeatMode _parseRepeatMode(const QString& text);

// A receiver asks the controller's user to type a text (a search) for it.
struct RemoteTextInputRequest {
    QString id;
    QString type = QStringLiteral("text");
    QString title = QStringLiteral("Escribir en el dispositivo");
    QString hint;
    QString initialValue;
    static RemoteTextInputRequest fromJson(const Json& map);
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
    // None when a value has the wrong kind (the caller keeps its old state).
    static std::optional<RemotePlaybackState> fromJson(const Json& map);
};

// The session in which this device controls a receiver.
struct RemoteSession {
    QString receiverDeviceId;
    QString receiverName;
    QString receiverUserId;
    QString baseUrl;  // a label only; nothing connects to it
    QString token;
    QString permissionScope;
    bool canControlFully() const { return permissionScope == remote_scope::fullControl; }
    bool operator==(const RemoteSession&) const = default;
};

struct RemoteDiscoveredDevice {
    QString deviceId;
    QString deviceName = QStringLiteral("Dispositivo");
    QString deviceType = QStringLiteral("dispositivo");
    QString platform;
    std::optional<QString> localEndpoint;
    bool sameAccount = false;
    bool trusted = false;
    std::optional<QString> trustedPermissionScope;

    QString connectionHint() const;
    QString displayType() const;
    static RemoteDiscoveredDevice fromJson(const Json& map);
    bool operator==(const RemoteDiscoveredDevice&) const = default;
};

struct RemotePairRequest {
    QString requestId;
    QString controllerUserId;
    QString controllerName = QStringLiteral("Controlador");
    QString controllerUsername;
    QString controllerType = QStringLiteral("dispositivo");
    QString receiverUserId;
    QDateTime createdAt;
    QString status = QStringLiteral("pending");
    // A request that names no scope asks for full control, as the pairing
    // dialog offers it first.
    QString permissionScope = QStringLiteral("full_control");
    std::optional<QString> sessionToken;
    static RemotePairRequest fromJson(const Json& map);
    bool operator==(const RemotePairRequest&) const = default;
};

struct RemoteTrustedDevice {
    qint64 id = 0;
    QString controllerName = QStringLiteral("Dispositivo");
    QString controllerUsername;
    QString permissionScope = QStringLiteral("queue_only");
    QString displayName() const;
    // None when `id` is not a number (the whole list is then refused).
    static std::optional<RemoteTrustedDevice> fromJson(const Json& map);
    bool operator==(const RemoteTrustedDevice&) const = default;
};

// A controller session accepted by this receiver.
struct IncomingRemoteSession {
    QString controllerName = QStringLiteral("Controlador");
    QString controllerUsername;
    QString controllerType = QStringLiteral("dispositivo");
    QString sessionToken;
    QString permissionScope = QStringLiteral("full_control");  // a listed session without one was approved in full
    QString controllerLabel() const;
    static IncomingRemoteSession fromJson(const Json& map);
    bool operator==(const IncomingRemoteSession&) const = default;
};

namespace remote_songs {
// A song as sent to a peer: no local file paths (a local media key or cover
// becomes absent), so nothing of this machine's disk leaves it.
Json toPeerJson(const Song& song);
Json listToPeerJson(const SongList& songs);
// A song from a peer: its offline and temporary paths are dropped (the
// source is resolved here from the id), and media and cover addresses are
// kept only on the service's own host. Null when the map is unreadable.
SongPtr fromPeerJson(const Json& map);
}  // namespace remote_songs
