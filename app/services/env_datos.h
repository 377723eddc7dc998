#pragma once
#include "platform/json.h"
#include "services/host_lookup.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <memory>

// Keeps the server informed about who uses the client, on which computer
// and what is playing: a small now-playing record is put to the user
// profile endpoint at start, at every change of the current song and after
// each write of the play queue that asks for it. Reports are independent of
// each other; every failure ends quietly with a log line.
class EnvDatos {
public:
    static constexpr const char* kPath = "/usuario/perfil";
    // The host whose lookup proves that the computer is online (a setting;
    // the service's own host when unset, this name when the service has none).
    static constexpr const char* kProbeHostKey = "presenceProbeHost";
    static constexpr const char* kDefaultProbeHost = "example.com";

    static EnvDatos& instance();

    // Sends one report now, then one at every change of the current song.
    // Only the first call registers the listener.
    void startAutoSend();
    // One report; never fails.
    QCoro::Task<void> enviarDatosUsuario();

    // The presence record for the current state (keys in the server's order).
    static Json buildRecord(const QString& userId, const QString& username, const QString& device);
    static QString probeHost();

    // Tests: another lookup (null: the system resolver again).
    void setHostLookupForTests(std::shared_ptr<HostLookup> lookup);

private:
    EnvDatos() = default;
    void _onSongChanged();

    std::shared_ptr<HostLookup> m_lookup;
    bool m_listening = false;
};
