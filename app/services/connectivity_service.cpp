/*
 * Tracks whether the server can be reached and notifies listeners. System network changes and,
 * while offline, a retry timer run `_checkInternet`; while online, a watch timer runs
 * `_watchServer`. Those two share `_checking`, so one is skipped while the other awaits its
 * answer, whereas `reconnect` ignores the flag. Results also go to NetworkHealthService, which
 * handles the automatic offline mode.
 */
#include "services/connectivity_service.h"
#include "platform/logging.h"

#include <QNetworkInformation>

SystemConnectivitySource::SystemConnectivitySource(QObject* parent) : ConnectivitySource(parent) {
    // Not every machine has a backend (no NetworkManager, a container): then
    // only the start-up check and the retries run.
    m_backend = QNetworkInformation::loadDefaultBackend() || QNetworkInformation::instance();
    if (auto* info = QNetworkInformation::instance()) {
        connect(info, &QNetworkInformation::reachabilityChanged, this, &ConnectivitySource::changed);
        connect(info, &QNetworkInformation::transportMediumChanged, this, &ConnectivitySource::changed);
    }
}

// Takes ownership of `source`, or creates the system one when it is null. The first check starts
// here, before any network change is signalled.
ConnectivityService::ConnectivityService(ConnectivitySource* source, QObject* parent)
    : NotifierBase(parent), _connectivity(source ? source : new SystemConnectivitySource()) {
    _connectivity->setParent(this);
    _subscription = connect(_connectivity, &ConnectivitySource::changed, this, [this] { _checkInternet(); });
    _watchTimer.setInterval(kWatchIntervalMs);
    connect(&_watchTimer, &QTimer::timeout, this, [this] { _watchServer(); });
    _checkInternet();
}

ConnectivityService::~ConnectivityService() { dispose(); }

// Can run twice, since the destructor calls it again after an explicit call. `_disposed` keeps
// `_applyWatch` from starting the watch when a probe ends later.
void ConnectivityService::dispose() {
    disconnect(_subscription);
    _stopAutomaticReconnect();
    _watchTimer.stop();
    _disposed = true;
}

void ConnectivityService::_applyWatch() {
    // The watch runs only while online; offline, the retry timer probes.
    if (m_isOnline && !_disposed) {
        // Calling `start()` on a running QTimer begins its interval anew, so an active watch is
        // left to run on.
        if (!_watchTimer.isActive()) _watchTimer.start();
    } else {
        _watchTimer.stop();
    }
}

QCoro::Task<void> ConnectivityService::_watchServer() {
    if (_checking || !m_isOnline) co_return;
    QPointer<ConnectivityService> self(this);
    _checking = true;
    NetworkHealthService& health = NetworkHealthService::instance();
    const NetworkHealthResult result = co_await health.checkHealth(kCheckTimeoutMs, true);
    if (!self) co_return;
    _checking = false;
    // `m_isOnline` is tested again because `reconnect` may have changed it during the wait.
    if (result.ok || !m_isOnline) {
        health.restoreOnlineIfAutoOffline(result);
        co_return;
    }
    // One failed probe is a blip; a server that has answered none for a
    // minute is gone, whatever the machine's network says.
    if (!health.serverGone()) co_return;
    VWARN << "⚠️ El servidor no responde desde hace más de un minuto";
    m_isOnline = false;
    m_isSlow = false;
    health.forceOfflineBecauseSlow(result);
    _startAutomaticReconnect();
    _applyWatch();
    VLOG << QStringLiteral("Estado de internet: online=false lento=false");
    notifyListeners();
}

QCoro::Task<void> ConnectivityService::_checkInternet() {
    // A burst of network signals during a check leads to no further probes.
    if (_checking) co_return;
    QPointer<ConnectivityService> self(this);
    _checking = true;
    // The state before the probe, kept so that listeners are told only of a real change.
    const bool wasOnline = m_isOnline;
    const bool wasSlow = m_isSlow;

    const NetworkHealthResult result = co_await NetworkHealthService::instance().checkHealth(kCheckTimeoutMs);
    if (!self) co_return;
    m_isOnline = result.ok;
    m_isSlow = result.slow;
    NetworkHealthService::instance().restoreOnlineIfAutoOffline(result);
    // Failed checks count toward the automatic offline-only mode like any
    // probe (three in a row, or a minute of them).
    NetworkHealthService::instance().forceOfflineBecauseSlow(result);
    if (m_isOnline)
        _stopAutomaticReconnect();
    else
        _startAutomaticReconnect();

    _checking = false;
    _applyWatch();
    if (m_isOnline != wasOnline || m_isSlow != wasSlow) {
        VLOG << QStringLiteral("Estado de internet: online=%1 lento=%2")
                    .arg(m_isOnline ? QStringLiteral("true") : QStringLiteral("false"),
                         m_isSlow ? QStringLiteral("true") : QStringLiteral("false"));
        notifyListeners();
    }
}

// Unlike the background checks, this notifies even when nothing changed, so a caller's view always
// gets an update.
QCoro::Task<bool> ConnectivityService::reconnect() {
    QPointer<ConnectivityService> self(this);
    const NetworkHealthResult result =
        co_await NetworkHealthService::instance().checkHealth(kReconnectTimeoutMs, true);
    // If the service is gone the caller still gets the probe's answer, but no member is touched.
    if (!self) co_return result.ok;
    m_isOnline = result.ok;
    m_isSlow = result.slow;
    if (result.ok) {
        NetworkHealthService::instance().restoreOnlineIfAutoOffline(result);
        _stopAutomaticReconnect();
    } else {
        NetworkHealthService::instance().forceOfflineBecauseSlow(result);
        _startAutomaticReconnect();
    }
    _applyWatch();
    notifyListeners();
    co_return result.ok;
}

void ConnectivityService::_startAutomaticReconnect() {
    // Repeated failures keep the running timer, so its interval is not pushed back by each one.
    if (_reconnectTimer) return;
    _reconnectTimer = new QTimer(this);
    _reconnectTimer->setInterval(m_retryIntervalMs);
    connect(_reconnectTimer, &QTimer::timeout, this, [this] { _checkInternet(); });
    _reconnectTimer->start();
}

void ConnectivityService::_stopAutomaticReconnect() {
    if (!_reconnectTimer) return;
    _reconnectTimer->stop();
    // This can run inside the timer's own timeout, where deleting it at once would be invalid. The
    // pointer is cleared now so that a new timer can be started before the old one is gone.
    _reconnectTimer->deleteLater();
    _reconnectTimer = nullptr;
}
