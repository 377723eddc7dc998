#pragma once
#include "platform/notifier.h"
#include "services/network_health_service.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <memory>

// Where "the machine's network connectivity changed" comes from. Only the
// fact of a change matters, never the kind of connection.
class ConnectivitySource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
Q_SIGNALS:
    void changed();
};

// The system's events through QNetworkInformation when a backend loads;
// without one it simply never fires.
class SystemConnectivitySource : public ConnectivitySource {
    Q_OBJECT
public:
    explicit SystemConnectivitySource(QObject* parent = nullptr);
    bool hasBackend() const { return m_backend; }

private:
    bool m_backend = false;
};

// A source driven by hand (tests, or a caller that learns of changes in
// another way).
class ManualConnectivitySource : public ConnectivitySource {
    Q_OBJECT
public:
    using ConnectivitySource::ConnectivitySource;
    void emitChange() { Q_EMIT changed(); }
};

// The app-wide online/slow indicator the UI observes (changed() of the
// notifier base). Probes through NetworkHealthService at start and on every
// connectivity change, re-probes every 12 s while the server is unreachable,
// and offers reconnect() to the offline banner and the app-resume handler.
// While online it also watches the server itself (a probe every 15 s): a
// server that failed every probe for a minute makes it offline and switches
// the automatic offline-only mode on; the first good probe ends both. Every
// failed check counts toward that mode as any probe does.
// Created by the root of the UI tree; lives for the process.
class ConnectivityService : public NotifierBase {
    Q_OBJECT
public:
    static constexpr int kCheckTimeoutMs = 10000;
    static constexpr int kReconnectTimeoutMs = 12000;
    static constexpr int kRetryIntervalMs = 12000;
    static constexpr int kWatchIntervalMs = 15000;

    // Takes ownership of `source`; none: the system's source.
    explicit ConnectivityService(ConnectivitySource* source = nullptr, QObject* parent = nullptr);
    ~ConnectivityService() override;

    bool isOnline() const { return m_isOnline; }
    bool isSlow() const { return m_isSlow; }
    ConnectivitySource* source() const { return _connectivity; }

    // A forced probe (it still joins one already running); updates the state,
    // notifies always, and answers whether the server was reachable.
    QCoro::Task<bool> reconnect();
    // Stops listening and retrying.
    void dispose();

    // The check run at start, on connectivity events and by the retry timer.
    // A check while another one runs is dropped.
    QCoro::Task<void> _checkInternet();

    // What the watch timer runs while online: a probe that skips the cache;
    // a failure counts, and turns offline once the server is gone.
    QCoro::Task<void> _watchServer();
    bool isWatching() const { return _watchTimer.isActive(); }
    int watchIntervalMs() const { return _watchTimer.interval(); }

    bool isRetrying() const { return _reconnectTimer != nullptr; }
    bool isChecking() const { return _checking; }
    // Tests: the retry period (12 s otherwise).
    void setRetryIntervalForTests(int ms) { m_retryIntervalMs = ms; }

private:
    void _startAutomaticReconnect();
    void _stopAutomaticReconnect();
    void _applyWatch();

    QPointer<ConnectivitySource> _connectivity;
    QMetaObject::Connection _subscription;
    QTimer* _reconnectTimer = nullptr;
    QTimer _watchTimer;
    bool _checking = false;
    bool _disposed = false;
    bool m_isOnline = true;
    bool m_isSlow = false;
    int m_retryIntervalMs = kRetryIntervalMs;
};
