/*
 * Probes the service over HTTP, remembers the answer for a while and keeps the stored offline mode
 * in step with it. A media check returns at once in manual offline mode; otherwise it takes a
 * cached, running or new probe and lets the result lift or set the automatic mode. A finished
 * probe updates the cache and the failure counters before its waiting callers resume, because the
 * decision to go offline reads those counters. Probe results leave a manual offline choice in
 * place.
 */
#include "services/network_health_service.h"
#include "platform/await_signal.h"
#include "platform/clock.h"
#include "platform/http.h"
#include "platform/logging.h"
#include "platform/preferences_store.h"
#include "services/app_api_config.h"

#include <QElapsedTimer>
#include <QPointer>

namespace {
NetworkHealthService* g_instance = nullptr;

QString failureKind(const QString& error) {
    // Error texts of the HTTP layer start with the kind ("SocketException: ...").
    const int colon = error.indexOf(QLatin1Char(':'));
    // "SocketException: refused" gives "SocketException". Text without a colon, or with one at the
    // very start, is kept whole.
    const QString kind = (colon > 0 ? error.left(colon) : error).trimmed();
    return kind.isEmpty() ? QStringLiteral("ClientException") : kind;
}
}  // namespace

// One probe shared by every caller that asks while it runs.
struct NetworkHealthService::Probe {
    // Notified after `result` is set. The running coroutine and its waiters share ownership of the
    // probe, so it can outlive the service.
    NotifierBase done;
    std::optional<NetworkHealthResult> result;
};

NetworkHealthService& NetworkHealthService::instance() {
    if (!g_instance) g_instance = new NetworkHealthService();
    return *g_instance;
}

void NetworkHealthService::resetForTests() {
    // Deletion waits for the event loop, while the cleared pointer makes the next instance() call
    // build a new service at once.
    if (g_instance) g_instance->deleteLater();
    g_instance = nullptr;
}

void NetworkHealthService::_loadOfflineFlags() {
    auto& prefs = PreferencesStore::instance();
    const bool offline = prefs.getBool(kOfflineOnlyKey).value_or(false);
    const bool manual = prefs.getBool(kOfflineOnlyManualKey).value_or(false);
    offlineOnly.setValue(offline);
    offlineOnlyAutomatic.setValue(offline && !manual);
}

void NetworkHealthService::initializeState() {
    if (_initialized) return;
    // Set before loading, so that a call back into here while the flags are being set returns at
    // once.
    _initialized = true;
    _loadOfflineFlags();
}

bool NetworkHealthService::isOfflineOnly() {
    initializeState();
    return offlineOnly.value();
}

bool NetworkHealthService::isManualOfflineOnly() {
    initializeState();
    auto& prefs = PreferencesStore::instance();
    // With no manual key stored, a stored offline flag counts as manual, and a good probe will not
    // lift it.
    if (prefs.contains(kOfflineOnlyManualKey)) return prefs.getBool(kOfflineOnlyManualKey).value_or(false);
    return prefs.getBool(kOfflineOnlyKey).value_or(false);
}

bool NetworkHealthService::setManualOfflineOnly(bool value) { return setOfflineOnlyState(value, value); }

// Manual is stored only together with offline, so (false, true) writes false to both keys. After a
// failed write the notifiers keep their old values and the caller gets false.
bool NetworkHealthService::setOfflineOnlyState(bool offline, bool manual,
                                               const std::optional<NetworkHealthResult>& result) {
    initializeState();
    auto& prefs = PreferencesStore::instance();
    // Both keys reach the disk before anyone hears of the change.
    if (!prefs.setBool(kOfflineOnlyKey, offline) || !prefs.setBool(kOfflineOnlyManualKey, offline && manual)) {
        VWARN << "⚠️ No se pudo guardar el modo sin conexión";
        return false;
    }
    // Set before the mode flags, so whoever reacts to the mode change can already read the result
    // behind it.
    if (result) lastResult.setValue(result);
    offlineOnly.setValue(offline);
    offlineOnlyAutomatic.setValue(offline && !manual);
    return true;
}

QCoro::Task<NetworkHealthResult> NetworkHealthService::checkHealth(int timeoutMs, bool force) {
    const qint64 window =
        (_cachedResult && _cachedResult->ok) ? kFreshAfterSuccessMs : kFreshAfterFailureMs;
    // `force` skips the cached answer but still joins a probe that is already running, with the
    // timeout given by the caller that started it.
    if (!force && _cachedResult && _cachedAt && Clock::nowMs() - *_cachedAt < window) co_return *_cachedResult;

    std::shared_ptr<Probe> probe = _inFlightProbe;
    if (!probe) {
        // Stored before the probe starts, because a QCoro task runs at once up to its first
        // suspension. If it finished inside the call, an assignment made afterwards would leave a
        // finished probe marked as running.
        probe = _inFlightProbe = std::make_shared<Probe>();
        _runProbe(probe, timeoutMs);  // runs on its own; every caller waits for `done`
    }
    // A probe that already has its result has also sent its notification, so waiting for it now
    // would miss it.
    if (!probe->result) co_await signalOrTimeout(&probe->done, &NotifierBase::changed, std::nullopt);
    co_return probe->result.value_or(NetworkHealthResult{false, false, {}, QStringLiteral("ClientException")});
}

QCoro::Task<void> NetworkHealthService::_runProbe(std::shared_ptr<Probe> probe, int timeoutMs) {
    // The service may be destroyed during the await. The waiters still get the result then, but
    // nothing is remembered.
    QPointer<NetworkHealthService> self(this);
    const NetworkHealthResult result = co_await _checkHealthInternal(timeoutMs);
    if (self) {
        // Comes before the notification below, so that resumed callers see this failure already
        // counted.
        self->_remember(result);
        if (self->_inFlightProbe == probe) self->_inFlightProbe.reset();
    }
    probe->result = result;
    probe->done.notifyListeners();
}

QCoro::Task<NetworkHealthResult> NetworkHealthService::_checkHealthInternal(int timeoutMs) {
    // Latency is measured on the app's clock, so tests decide how long an
    // answer took instead of racing real time against the thresholds.
    const qint64 startedAt = Clock::nowMs();
    HttpRequest request;
    request.url = AppApiConfig::api(QStringLiteral("/app/config"));
    auto stream = std::make_unique<HttpStream>(request);

    const auto elapsed = [startedAt] { return std::chrono::milliseconds(std::max<qint64>(0, Clock::nowMs() - startedAt)); };
    const auto failed = [&](const HttpStream& s) {
        NetworkHealthResult r;
        r.latency = elapsed();
        if (s.timedOut()) {
            r.slow = true;
            // Whole seconds, cut off: 2500 ms gives "timeout_2s".
            r.reason = QStringLiteral("timeout_%1s").arg(timeoutMs / 1000);
        } else {
            r.reason = failureKind(s.error());
        }
        return r;
    };

    NetworkHealthResult result;
    if (!co_await stream->waitForHead(timeoutMs)) {
        result = failed(*stream);
    } else {
        const int status = stream->status();
        // The head and the first chunk each get the full timeout, so an answer can take longer
        // than timeoutMs in total. With a timeout of 3000, two waits of 2000 ms end as ok but
        // slow.
        const std::optional<QByteArray> chunk = co_await stream->nextChunk(timeoutMs);
        if (!chunk) {
            result = failed(*stream);
        } else if (chunk->isEmpty() && status != 204 && status != 304) {
            // The head came but the body ended before its first byte. (204
            // and 304 carry no body by definition: their end is the answer.)
            result.latency = elapsed();
            result.reason = QStringLiteral("ClientException");
        } else {
            result.latency = elapsed();
            // Redirects and 304 count as reachable; 404 gives the reason "http_404". An answer
            // that is merely slow stays ok and so never forces offline mode.
            result.ok = status >= 200 && status <= 399;
            const qint64 ms = result.latency.count();
            result.slow = result.ok && (ms >= timeoutMs || ms > kSlowAfterMs);
            result.reason = result.slow ? QStringLiteral("internet_lento")
                            : result.ok ? QStringLiteral("ok")
                                        : QStringLiteral("http_%1").arg(status);
        }
    }
    // The first chunk settles the answer, so the rest of the body is not awaited.
    stream->abort();
    if (!result.ok || result.slow)
        VLOG << "⚠️ Prueba de red:" << result.reason << result.latency.count() << "ms";
    co_return result;
}

void NetworkHealthService::_remember(const NetworkHealthResult& result) {
    _consecutiveFailures = result.ok ? 0 : _consecutiveFailures + 1;
    // Keeps the time of the first failure in an unbroken run; later failures leave it alone and a
    // success clears it.
    if (result.ok) _failingSince.reset();
    else if (!_failingSince) _failingSince = Clock::nowMs();
    _cachedResult = result;
    _cachedAt = Clock::nowMs();
    lastResult.setValue(result);
}

QCoro::Task<bool> NetworkHealthService::canUseOnlineMedia(int timeoutMs) {
    QPointer<NetworkHealthService> self(this);
    if (isManualOfflineOnly()) co_return false;
    const NetworkHealthResult result =
        co_await checkHealth(std::min(timeoutMs, kMediaProbeCapMs), offlineOnlyAutomatic.value());
    if (!self) co_return result.ok;
    if (result.ok) {
        restoreOnlineIfAutoOffline(result);
        co_return true;
    }
    // The caller is refused for this call even when the failure is not yet enough to change the
    // mode.
    forceOfflineBecauseSlow(result);
    co_return false;
}

void NetworkHealthService::restoreOnlineIfAutoOffline(const NetworkHealthResult& result) {
    if (!result.ok || !isOfflineOnly() || isManualOfflineOnly()) return;
    VLOG << "✅ Servidor alcanzable: se desactiva el modo sin conexión automático";
    setOfflineOnlyState(false, false, result);
}

bool NetworkHealthService::serverGone() const {
    // Needs at least two failures in a row as well as the elapsed time, so one old failure does
    // not count as a lost server.
    return _failingSince && _consecutiveFailures > 1 && Clock::nowMs() - *_failingSince >= kServerGoneAfterMs;
}

void NetworkHealthService::forceOfflineBecauseSlow(const NetworkHealthResult& result) {
    if (result.ok) return;
    // Either enough failures in a row or a long enough failing run switches the mode; before that
    // only the result is published. Callers that shared one probe add a single failure, because
    // counting happens in _remember.
    if (isManualOfflineOnly() || (_consecutiveFailures < kFailuresForAutomaticOffline && !serverGone())) {
        lastResult.setValue(result);
        return;
    }
    VWARN << "⚠️ Servidor inalcanzable: se activa el modo sin conexión automático (" + result.reason + ")";
    setOfflineOnlyState(true, false, result);
}
