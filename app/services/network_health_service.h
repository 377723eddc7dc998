#pragma once
#include "platform/notifier.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

// The outcome of one reachability probe.
struct NetworkHealthResult {
    bool ok = false;    // a status from 200 to 399 arrived, and the first body chunk too
    bool slow = false;  // ok but slow (or timed out)
    std::chrono::milliseconds latency{0};  // start of the request to the first chunk (or the failure)
    // "ok", "internet_lento", "http_<status>", "timeout_<n>s" or the kind of
    // the failure ("SocketException", ...). Only for diagnosis.
    QString reason;

    bool operator==(const NetworkHealthResult&) const = default;
};

// Decides whether the client may use the network for media and catalogue
// data: probes "/app/config" (one probe in flight, shared by every caller,
// answers kept 45 s after success and 4 s after failure) and keeps the
// offline-only mode, either switched on by the user (manual, never left by
// probes) or by itself after three failed probes in a row (automatic, left on
// the next good one). Reached through instance(); lives for the process.
//
// The store-only operations answer at once (the preferences store is
// synchronous); the probing ones are coroutines. Nothing here fails: every
// problem of a probe becomes a result that is not ok.
class NetworkHealthService : public QObject {
    Q_OBJECT
public:
    static NetworkHealthService& instance();
    // Tests: drop the instance (probes still running finish on the old one,
    // unseen) so the next instance() starts from nothing.
    static void resetForTests();

    static constexpr const char* kOfflineOnlyKey = "offlineOnly";
    static constexpr const char* kOfflineOnlyManualKey = "offlineOnlyManual";
    static constexpr int kFreshAfterSuccessMs = 45000;
    static constexpr int kFreshAfterFailureMs = 4000;
    static constexpr int kMediaProbeCapMs = 4000;
    static constexpr int kSlowAfterMs = 6000;
    static constexpr int kFailuresForAutomaticOffline = 3;
    // A server that has not answered a single probe for this long is gone,
    // even while the machine's network looks fine.
    static constexpr int kServerGoneAfterMs = 60000;

    // Result of the latest probe (also of one that did not change the mode).
    ValueNotifier<std::optional<NetworkHealthResult>> lastResult;
    // Offline-only mode on (manual or automatic).
    ValueNotifier<bool> offlineOnly{false};
    // The mode is on and was switched on automatically.
    ValueNotifier<bool> offlineOnlyAutomatic{false};

    // Loads the stored flags once; later calls do nothing.
    void initializeState();
    // After initializeState: the offline-only mode.
    bool isOfflineOnly();
    // After initializeState, read afresh from the store: the stored manual
    // flag when present, else the stored offline flag (false when missing).
    bool isManualOfflineOnly();
    // The user's switch.
    bool setManualOfflineOnly(bool value);
    // Stores both flags (offline, then offline && manual), then sets
    // lastResult (when given), offlineOnly and offlineOnlyAutomatic. False
    // (and nothing changed in memory) when the store refused the write.
    bool setOfflineOnlyState(bool offline, bool manual, const std::optional<NetworkHealthResult>& result = std::nullopt);

    // The probe with its cache and sharing. `force` skips the cache but still
    // joins a probe already running (whatever its time-out).
    QCoro::Task<NetworkHealthResult> checkHealth(int timeoutMs, bool force = false);
    // Whether online media may be used now: false in manual offline-only
    // mode without a request; otherwise one probe of at most 4 s, which may
    // switch the automatic mode on (third failure in a row) or off (ok).
    QCoro::Task<bool> canUseOnlineMedia(int timeoutMs = 10000);
    // Automatic mode on and the result ok: switches the mode off.
    void restoreOnlineIfAutoOffline(const NetworkHealthResult& result);
    // A failed result: switches the automatic mode on once three probes in a
    // row have failed (never over the manual mode); else only lastResult.
    void forceOfflineBecauseSlow(const NetworkHealthResult& result);

    int consecutiveFailures() const { return _consecutiveFailures; }
    // Clock::nowMs() of the first failure of the current run of failed
    // probes; none after a good one.
    std::optional<qint64> failingSince() const { return _failingSince; }
    // Every probe for at least kServerGoneAfterMs (and more than one) failed.
    bool serverGone() const;

private:
    NetworkHealthService() = default;
    struct Probe;
    QCoro::Task<void> _runProbe(std::shared_ptr<Probe> probe, int timeoutMs);
    static QCoro::Task<NetworkHealthResult> _checkHealthInternal(int timeoutMs);
    void _remember(const NetworkHealthResult& result);
    void _loadOfflineFlags();

    std::optional<NetworkHealthResult> _cachedResult;
    std::optional<qint64> _cachedAt;  // Clock::nowMs() of _cachedResult
    std::shared_ptr<Probe> _inFlightProbe;
    bool _initialized = false;
    int _consecutiveFailures = 0;
    std::optional<qint64> _failingSince;
};
