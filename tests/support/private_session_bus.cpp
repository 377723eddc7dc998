/*
 * Runs a throwaway dbus-daemon as a child process and makes it this process's session bus, then
 * can put a service on it that accepts calls without replying. start() comes first, because
 * addHungSecretService() connects to the address start() read from the daemon. The destructor
 * undoes both, and also cleans up after a start that failed halfway.
 */
#include "support/private_session_bus.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QFile>

namespace {
// Takes every call to any path and keeps it unanswered.
class SwallowingObject : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
        m_held.append(message);
        // True marks the call as handled, so Qt sends no error reply of its own and the caller
        // keeps waiting.
        return true;
    }

private:
    QList<QDBusMessage> m_held;
};

const char* kHungConnection = "vexa-tests-hung-secret-service";
}  // namespace

PrivateSessionBus::~PrivateSessionBus() {
    if (m_hung) {
        // The named connection outlives the local copy that opened it, so it is closed by name,
        // and before the object registered on it is deleted.
        QDBusConnection::disconnectFromBus(QString::fromLatin1(kHungConnection));
        m_hung.reset();
    }
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }
}

bool PrivateSessionBus::start(QString* error) {
    if (!m_dir.isValid()) {
        *error = QStringLiteral("no temporary folder");
        return false;
    }
    // No <servicedir>: the bus starts nothing on demand, so a missing Secret
    // Service stays missing (the desktop's own bus would start a keyring).
    const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
    QFile f(config);
    if (!f.open(QIODevice::WriteOnly)) {
        *error = f.errorString();
        return false;
    }
    f.write(QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http:\/\/www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
                .arg(m_dir.path())
                .toUtf8());
    // Closing flushes the buffered text, so the daemon reads a complete configuration.
    f.close();
    // With --nofork the daemon stays the direct child that the destructor can kill;
    // --print-address=1 writes its address to standard output, which is read below.
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!m_daemon.waitForStarted(10000)) {
        *error = QStringLiteral("dbus-daemon: ") + m_daemon.errorString();
        return false;
    }
    // Output may arrive in pieces, so this waits for a whole line; the ten seconds apply to each
    // wait, not to the loop.
    while (!m_daemon.canReadLine()) {
        if (!m_daemon.waitForReadyRead(10000)) {
            *error = QStringLiteral("dbus-daemon printed no address: ") + QString::fromUtf8(m_daemon.readAllStandardError());
            return false;
        }
    }
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
    return true;
}

bool PrivateSessionBus::addHungSecretService(QString* error) {
    QDBusConnection bus = QDBusConnection::connectToBus(m_address, QString::fromLatin1(kHungConnection));
    if (!bus.isConnected()) {
        *error = bus.lastError().message();
        return false;
    }
    auto* object = new SwallowingObject();
    m_hung.reset(object);
    // SubPath routes calls for every path below "/" here too. Registering the object before the
    // name means a client that sees the name owned already meets the silent object.
    if (!bus.registerVirtualObject(QStringLiteral("/"), object, QDBusConnection::SubPath)) {
        *error = QStringLiteral("could not register the hung object");
        return false;
    }
    if (!bus.registerService(QStringLiteral("org.freedesktop.secrets"))) {
        *error = bus.lastError().message();
        return false;
    }
    return true;
}
