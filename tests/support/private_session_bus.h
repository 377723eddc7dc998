#pragma once
// A private D-Bus session bus for one test process, without any activatable
// service: nothing answers for the Secret Service unless the test provides
// it. Start it before anything in the process connects to the session bus.
#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

class PrivateSessionBus {
public:
    PrivateSessionBus() = default;
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    // Starts the daemon and points DBUS_SESSION_BUS_ADDRESS at it. False
    // (with `error`) when the daemon could not be started.
    bool start(QString* error);
    QString address() const { return m_address; }

    // Owns org.freedesktop.secrets on this bus and never answers any call:
    // a keyring that is present but hung.
    bool addHungSecretService(QString* error);

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
    std::unique_ptr<QObject> m_hung;
};
