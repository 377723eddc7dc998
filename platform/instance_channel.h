#pragma once
// The channel between two starts of the client for one user: the first
// start listens on a local socket; a later start that carries a link hands
// the link over (one line of UTF-8) and exits, so the running client opens
// it. Shared by the host program (the sending side) and the app (the
// listening side), so it is header-only on Qt Core and Network.
#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QLocalSocket>
#include <QString>

namespace instance_channel {
// Longest message accepted; longer ones are dropped whole.
inline constexpr int kMaxMessageBytes = 8192;

// The socket name: one per user (from the home folder), or the value of
// VEXA_INSTANCE_NAME (tests, side-by-side installations).
inline QString name() {
    const QString forced = qEnvironmentVariable("VEXA_INSTANCE_NAME");
    if (!forced.isEmpty()) return forced;
    const QByteArray who = QDir::homePath().toUtf8();
    return QStringLiteral("vexa-music-") +
           QString::fromLatin1(QCryptographicHash::hash(who, QCryptographicHash::Sha256).toHex().left(16));
}

// An argument that is a link the client opens.
inline bool isLink(const QString& argument) {
    return argument.startsWith(QLatin1String("vexamusic:"), Qt::CaseInsensitive) ||
           argument.startsWith(QLatin1String("https://"), Qt::CaseInsensitive) ||
           argument.startsWith(QLatin1String("http://"), Qt::CaseInsensitive);
}

// Hands `link` to the running client; false when none listens (or the link
// is too long to send).
inline bool handOver(const QString& link, int timeoutMs = 3000) {
    const QByteArray message = link.toUtf8() + '\n';
    if (message.size() > kMaxMessageBytes) return false;
    QLocalSocket socket;
    socket.connectToServer(name());
    if (!socket.waitForConnected(timeoutMs)) return false;
    socket.write(message);
    if (!socket.waitForBytesWritten(timeoutMs)) return false;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(timeoutMs);
    return true;
}
}  // namespace instance_channel
