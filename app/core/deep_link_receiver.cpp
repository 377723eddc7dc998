/*
 * Gathers links from two sources: the start arguments, held until taken once, and a local socket
 * that later starts write to. listen() first probes the name for a live owner, then clears a
 * leftover socket and accepts connections. An accepted connection is checked for the same user,
 * buffered up to a newline, and ends in linkReceived or raiseRequested. The start link is not
 * emitted, so the caller has to fetch it with takeInitialLink().
 */
#include "core/deep_link_receiver.h"
#include "platform/instance_channel.h"
#include "platform/logging.h"

#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QUrl>

DeepLinkReceiver& DeepLinkReceiver::instance() {
    static auto* receiver = new DeepLinkReceiver();
    return *receiver;
}

QString DeepLinkReceiver::loggableHost(const QString& link) {
    const QUrl url(link);
    const QString host = url.host();
    return host.isEmpty() ? QStringLiteral("(sin host)") : host.left(64);
}

void DeepLinkReceiver::setStartArguments(const QStringList& arguments) {
    // Cleared first, so a list without a link leaves none from an earlier call.
    m_initial.reset();
    for (const QString& a : arguments) {
        if (instance_channel::isLink(a)) {
            m_initial = a;
            return;
        }
    }
}

std::optional<QString> DeepLinkReceiver::takeInitialLink() {
    std::optional<QString> link = std::move(m_initial);
    // A moved-from optional still counts as holding a value; this reset makes the second call
    // answer nothing.
    m_initial.reset();
    return link;
}

bool DeepLinkReceiver::isListening() const { return m_server && m_server->isListening(); }

void DeepLinkReceiver::stopListening() {
    if (m_server) m_server->close();
    // The QPointer turns null by itself here, so listen() can be called again afterwards.
    delete m_server;
}

bool DeepLinkReceiver::listen() {
    if (isListening()) return true;
    const QString name = instance_channel::name();
    if (name.isEmpty()) {
        VWARN << QStringLiteral("⚠️ Sin carpeta privada para el canal de enlaces: se sigue sin él");
        return false;
    }
    // Someone answers on the name: another client of this user (it keeps
    // the links), or another user (never handed a link; this client goes on
    // without the channel). Asked before listening, because listening with
    // access options replaces whatever socket holds the name.
    {
        QLocalSocket probe;
        probe.connectToServer(name);
        // Blocks the caller for up to 500 ms; a refused connection ends the wait sooner.
        if (probe.waitForConnected(500)) {
            // Asked before abort() closes the descriptor; the answer only picks the log text.
            const bool ours = instance_channel::peerIsSameUser(probe.socketDescriptor());
            probe.abort();
            VWARN << (ours ? QStringLiteral("⚠️ Otro cliente recibe ya los enlaces de este usuario")
                           : QStringLiteral("⚠️ El canal de enlaces está ocupado por otro usuario: se sigue sin él"));
            return false;
        }
    }
    // A socket left behind by a client of ours that ended without closing
    // it is removed; one of another user is left alone.
    const QFileInfo stale(name);
    // exists() follows symbolic links, so a dangling one is noticed only through isSymLink().
    if ((stale.exists() || stale.isSymLink()) && stale.ownerId() != uint(instance_channel::ownUserId())) {
        VWARN << QStringLiteral("⚠️ El canal de enlaces pertenece a otro usuario: se sigue sin él");
        return false;
    }
    QLocalServer::removeServer(name);
    auto* server = new QLocalServer(this);
    // Only this user may connect.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(name)) {
        VWARN << QStringLiteral("⚠️ No se pudo escuchar enlaces entrantes: ") + server->errorString();
        delete server;
        return false;
    }
    // Stored only after listen() succeeded, so a failed attempt leaves no server behind.
    m_server = server;
    connect(server, &QLocalServer::newConnection, this, &DeepLinkReceiver::acceptConnections);
    return true;
}

void DeepLinkReceiver::acceptConnections() {
    // One signal may stand for several waiting connections, and a slot run from take() may have
    // stopped the server, hence the check at each turn.
    while (m_server && m_server->hasPendingConnections()) {
        QLocalSocket* socket = m_server->nextPendingConnection();
        if (!instance_channel::peerIsSameUser(socket->socketDescriptor())) {
            VWARN << QStringLiteral("⚠️ Conexión de otro usuario al canal de enlaces: rechazada");
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto buffer = std::make_shared<QByteArray>();
        auto take = [this, socket, buffer] {
            // A message may arrive in pieces: without a newline the bytes stay in the shared
            // buffer for the next readyRead.
            buffer->append(socket->readAll());
            if (buffer->size() > instance_channel::kMaxMessageBytes) {
                VWARN << QStringLiteral("⚠️ Mensaje de otro inicio demasiado largo: descartado");
                buffer->clear();
                socket->abort();
                return;
            }
            const qsizetype end = buffer->indexOf('\n');
            if (end < 0) return;
            const QString link = QString::fromUtf8(buffer->left(end)).trimmed();
            // Text after the first newline is dropped with the rest, so one read yields at most
            // one message.
            buffer->clear();
            socket->disconnectFromServer();
            if (link == QLatin1String(instance_channel::kRaiseMessage)) {
                VLOG << QStringLiteral("🪟 Otro inicio pidió mostrar esta ventana");
                Q_EMIT raiseRequested();
            } else if (instance_channel::isLink(link)) {
                deliver(link);
            }
        };
        connect(socket, &QLocalSocket::readyRead, this, take);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // Bytes that came before readyRead was connected may raise no further signal, so they are
        // read here.
        if (socket->bytesAvailable() > 0) take();
    }
}

void DeepLinkReceiver::deliver(const QString& link) {
    VLOG << QStringLiteral("🔗 Enlace recibido (host: ") + loggableHost(link) + QLatin1Char(')');
    Q_EMIT linkReceived(link);
}
