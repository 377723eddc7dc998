#pragma once
// The channel between two starts of the client for one user: the first
// start listens on a local socket; a later start that carries a link hands
// the link over (one line of UTF-8) and exits, so the running client opens
// it. Shared by the host program (the sending side) and the app (the
// listening side), so it is header-only on Qt Core and Network.
//
// The socket lives in a folder only this user can enter (the session's
// runtime folder), never under a guessable name in the shared temporary
// folder, and both ends check that the other end runs as the same user: a
// link is never handed to, or taken from, another account.
#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QString>
#include <cerrno>
#include <functional>
#include <optional>

#if defined(Q_OS_UNIX)
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace instance_channel {
// Longest message accepted; longer ones are dropped whole.
inline constexpr int kMaxMessageBytes = 8192;

// The user this process runs as; tests replace it to play another user.
inline std::function<qint64()>& ownUserIdProvider() {
    static std::function<qint64()> provider;
    return provider;
}
inline qint64 ownUserId() {
    if (const auto& provider = ownUserIdProvider()) return provider();
#if defined(Q_OS_UNIX)
    return qint64(::getuid());
#else
    return 0;
#endif
}

// The user at the other end of a connected local socket; nothing where
// the system does not tell.
inline std::optional<qint64> peerUserId(qintptr descriptor) {
#if defined(Q_OS_LINUX)
    struct ucred credential {};
    socklen_t size = sizeof credential;
    if (::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credential, &size) != 0 || size != sizeof credential)
        return std::nullopt;
    return qint64(credential.uid);
#elif defined(Q_OS_UNIX)
    uid_t uid = 0;
    gid_t gid = 0;
    if (::getpeereid(int(descriptor), &uid, &gid) != 0) return std::nullopt;
    return qint64(uid);
#else
    Q_UNUSED(descriptor);
    return std::nullopt;
#endif
}

// Whether the other end of `descriptor` runs as `ownUid`. On Unix an
// unknown peer is refused; on Windows the named pipe's own access rules
// (current user only) decide, so the check passes there.
inline bool peerIsSameUser(qintptr descriptor, qint64 ownUid) {
#if defined(Q_OS_UNIX)
    const std::optional<qint64> peer = peerUserId(descriptor);
    return peer && *peer == ownUid;
#else
    Q_UNUSED(descriptor);
    Q_UNUSED(ownUid);
    return true;
#endif
}
inline bool peerIsSameUser(qintptr descriptor) { return peerIsSameUser(descriptor, ownUserId()); }

// Makes `path` a folder only its owner can enter: created 0700 when
// missing; an existing one must be a real folder (not a link) of this user,
// and is tightened to 0700.
inline bool makeOwnerOnlyFolder(const QString& path) {
#if defined(Q_OS_UNIX)
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || qint64(st.st_uid) != ownUserId()) return false;
    if ((st.st_mode & 077) != 0 && ::chmod(native.constData(), 0700) != 0) return false;
    return true;
#else
    return QDir().mkpath(path);
#endif
}

// The folder that holds the socket: "vexa-music" in the session's runtime
// folder ($XDG_RUNTIME_DIR), or, without one, "instance" in the user's own
// cache folder for the client. Empty when neither can be made owner-only.
inline QString folder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QFileInfo(runtime).isDir()) {
        const QString mine = QDir(runtime).filePath(QStringLiteral("vexa-music"));
        if (makeOwnerOnlyFolder(mine)) return mine;
    }
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty() || !QDir().mkpath(cache)) return {};
    const QString app = QDir(cache).filePath(QStringLiteral("vexa_music"));
    const QString mine = QDir(app).filePath(QStringLiteral("instance"));
    if (makeOwnerOnlyFolder(app) && makeOwnerOnlyFolder(mine)) return mine;
    return {};
}

// The socket: one per user (named from the home folder, for several
// installations side by side), or the value of VEXA_INSTANCE_NAME (tests).
// Empty when there is no private folder for it.
inline QString name() {
    const QString forced = qEnvironmentVariable("VEXA_INSTANCE_NAME");
    if (!forced.isEmpty()) return forced;
#if defined(Q_OS_UNIX)
    const QString dir = folder();
    if (dir.isEmpty()) return {};
    const QByteArray who = QDir::homePath().toUtf8();
    return QDir(dir).filePath(QStringLiteral("links-") +
                              QString::fromLatin1(QCryptographicHash::hash(who, QCryptographicHash::Sha256).toHex().left(16)));
#else
    // A named pipe, current user only (QLocalServer::UserAccessOption).
    const QByteArray who = QDir::homePath().toUtf8();
    return QStringLiteral("vexa-music-") +
           QString::fromLatin1(QCryptographicHash::hash(who, QCryptographicHash::Sha256).toHex().left(16));
#endif
}

// An argument that is a link the client opens.
inline bool isLink(const QString& argument) {
    return argument.startsWith(QLatin1String("vexamusic:"), Qt::CaseInsensitive) ||
           argument.startsWith(QLatin1String("https://"), Qt::CaseInsensitive) ||
           argument.startsWith(QLatin1String("http://"), Qt::CaseInsensitive);
}

// Whether `link` fits in one message of the channel.
inline bool fits(const QString& link) { return link.toUtf8().size() + 1 <= kMaxMessageBytes; }

enum class HandOver {
    Delivered,       // the running client has the link
    NoListener,      // nobody listens: this start becomes the client
    TooLong,         // the link does not fit in a message
    ForeignListener  // the name is held by another user: nothing was sent
};

// What a start without a link sends: the running client brings its window
// to the front, and the start ends (one client per profile). Not a link, so
// never opened as one.
inline constexpr const char* kRaiseMessage = "vexa-instance:raise";

inline HandOver sendLine(const QString& line, int timeoutMs);

// Hands `link` to the running client of this user.
inline HandOver handOver(const QString& link, int timeoutMs = 3000) {
    if (!fits(link)) return HandOver::TooLong;
    return sendLine(link, timeoutMs);
}

// Asks the running client of this user to show its window.
inline HandOver raiseRunning(int timeoutMs = 3000) { return sendLine(QString::fromLatin1(kRaiseMessage), timeoutMs); }

inline HandOver sendLine(const QString& link, int timeoutMs) {
    const QString server = name();
    if (server.isEmpty()) return HandOver::NoListener;
    QLocalSocket socket;
    socket.connectToServer(server);
    if (!socket.waitForConnected(timeoutMs)) return HandOver::NoListener;
    if (!peerIsSameUser(socket.socketDescriptor())) {
        socket.abort();
        return HandOver::ForeignListener;
    }
    socket.write(link.toUtf8() + '\n');
    if (!socket.waitForBytesWritten(timeoutMs)) return HandOver::NoListener;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(timeoutMs);
    return HandOver::Delivered;
}
}  // namespace instance_channel
