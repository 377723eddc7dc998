/*
 * Loads the settings into plain fields and writes each change back to the preference store. Most
 * setters go through storeBool() or storeEnum(), which set the field, store it and then notify if
 * it changed. The crossfade length also travels to the audio engine through pushCrossfade(), which
 * picks the registered hook, an engine that can be used now, or a wait in the background.
 * Offline-only and economy mode belong to other services, whose notifiers report changes back to
 * this class.
 */
#include "servicios/settings_notifier.h"
#include "core/media_startup.h"
#include "platform/detach.h"
#include "platform/logging.h"
#include "platform/preferences_store.h"
#include "services/network_health_service.h"
#include "services/window_layout_mode_controller.h"
#include "widgets/audio_selector.h"

#include <QPointer>
#include <algorithm>
#include <cmath>

namespace {
SettingsNotifier::CrossfadeHook& crossfadeHook() {
    // Built on first use, so an engine can register whatever the order of static initialisation.
    // An empty function means that none is registered.
    static SettingsNotifier::CrossfadeHook hook;
    return hook;
}

PreferencesStore& prefs() { return PreferencesStore::instance(); }

bool readBool(const char* key, bool fallback) { return prefs().getBool(key).value_or(fallback); }

// Hands the crossfade length to the audio engine. Before any engine has
// registered, the process-wide engine is created for it (it registers
// itself), so a stored crossfade is never lost to a load that ran first. The
// engine is made only once the media framework is set up off the UI thread:
// until then the push waits in the background and hands over the latest
// length asked for, and the settings' load does not wait for it.
std::optional<int>& waitingCrossfade() {
    // Doubles as a flag: a value here means that a background push is already waiting and will
    // pick it up.
    static std::optional<int> seconds;
    return seconds;
}

QCoro::Task<void> pushCrossfade(int seconds) {
    // Works on a copy of the hook, which stays alive through the co_await even if
    // setCrossfadeHook() replaces the registered one meanwhile.
    if (auto hook = crossfadeHook()) {
        waitingCrossfade().reset();  // this length is newer than a waiting one
        co_await hook(seconds);
        co_return;
    }
    if (audioServiceMade() || media_startup::done()) {
        // The engine takes milliseconds: 5 seconds become 5000.
        co_await audioServiceGlobal().setCrossfadeDuration(qint64(seconds) * 1000);
        co_return;
    }
    // Only the first caller starts a waiter; later ones just replace the number. Asking for 5 and
    // then 10 before the framework is ready gives one hand-over, of 10.
    const bool first = !waitingCrossfade();
    waitingCrossfade() = seconds;
    if (!first) co_return;
    // The lambda must capture nothing: the closure is gone after this statement while its
    // coroutine runs on, so a captured value would dangle after the first suspension. The length
    // is read from the static slot instead.
    detach([]() -> QCoro::Task<void> {
        co_await media_startup::ready();
        // Emptied before the hand-over, so a length put there meanwhile is not wiped. It is
        // already empty when a push through the hook overtook this one during the wait.
        const std::optional<int> latest = std::exchange(waitingCrossfade(), std::nullopt);
        if (!latest) co_return;
        // Looked up again, because an engine may have registered since the wait began.
        if (auto hook = crossfadeHook()) co_await hook(*latest);
        else co_await audioServiceGlobal().setCrossfadeDuration(qint64(*latest) * 1000);
    }());
}

int readClamped(const char* key, int low, int high) {
    // Clamps in 64 bits before narrowing, so a stored 5000000000 becomes `high` and does not wrap
    // to some other int. A missing key starts as 0.
    const qint64 v = prefs().getInt(key).value_or(0);
    return static_cast<int>(std::clamp<qint64>(v, low, high));
}
}  // namespace

void SettingsNotifier::setCrossfadeHook(CrossfadeHook hook) { crossfadeHook() = std::move(hook); }
bool SettingsNotifier::hasCrossfadeHook() { return static_cast<bool>(crossfadeHook()); }

SettingsNotifier::SettingsNotifier(QObject* parent) : NotifierBase(parent) {
    // Connected here and not in loadFromPrefs(), so a mode change reaches the screens even before
    // the settings are loaded.
    m_displayModeListener = connect(&WindowLayoutModeController::displayMode(), &NotifierBase::changed, this,
                                    [this] { _onDisplayModeChanged(); });
}

SettingsNotifier::~SettingsNotifier() { dispose(); }

// Can run more than once, as the destructor calls it again: disconnecting a connection that is
// already gone, or was never made, does nothing.
void SettingsNotifier::dispose() {
    disconnect(m_displayModeListener);
    disconnect(m_offlineListener);
}

bool SettingsNotifier::reduceVisualEffects() const {
    // Economy mode overrides the stored switch without changing it, so the user's own choice is
    // back once that mode ends.
    return _reduceVisualEffects || WindowLayoutModeController::isEconomyMode();
}

// No field changes here, but reduceVisualEffects() depends on the mode, so its readers have to be
// told.
void SettingsNotifier::_onDisplayModeChanged() { notifyListeners(); }

void SettingsNotifier::_syncOfflineOnlyFromService() {
    const bool value = NetworkHealthService::instance().offlineOnly.value();
    // Lets the service's listener and setOfflineOnly() both call this for one change while
    // listeners hear of it once.
    if (value == offlineOnly) return;
    offlineOnly = value;
    notifyListeners();
}

QCoro::Task<void> SettingsNotifier::loadFromPrefs() {
    // Guards the co_await below: the object may be destroyed while the engine takes the crossfade,
    // and no member may be touched after that.
    QPointer<SettingsNotifier> self(this);
    auto& health = NetworkHealthService::instance();
    health.initializeState();

    enableMiniEffects = readBool(kEnableMiniEffects, true);
    enableFullEffects = readBool(kEnableFullEffects, true);
    _reduceVisualEffects = readBool(kReduceVisualEffects, false);
    offlineOnly = health.offlineOnly.value();
    exploreEnabled = readBool(kExploreEnabled, true);
    remoteReceiverEnabled = readBool(kRemoteReceiverEnabled, false);
    downloadLyricsWithSongs = readBool(kDownloadLyricsWithSongs, true);

    // A count stored before the flag existed is reset to 0 once.
    if (prefs().getBool(kPreloadInitialized) == true) {
        // Needs a stored true; a missing flag goes to the reset just as false does.
        preloadQueueCount = readClamped(kPreloadQueueCount, 0, kMaxPreloadQueueCount);
    } else {
        preloadQueueCount = 0;
        // The count goes first and || stops at a failure, so the flag is not set unless the 0 was
        // accepted. After a failed write the next load tries again.
        if (!prefs().setInt(kPreloadQueueCount, 0) || !prefs().setBool(kPreloadInitialized, true))
            VWARN << "⚠️ No se pudo guardar la precarga inicial";
    }

    crossfadeSeconds = readClamped(kCrossfadeSeconds, 0, kMaxCrossfadeSeconds);
    showFullPlayerAudioDetails = readBool(kShowFullPlayerAudioDetails, false);
    infiniteRadioEnabled = readBool(kInfiniteRadioEnabled, false);
    artistCacheTtlDays = int(prefs().getInt(kArtistCacheTtlDays).value_or(7));

    // The quality fields below keep their earlier values, and listeners hear nothing of the load,
    // until this finishes.
    co_await pushCrossfade(crossfadeSeconds);
    if (!self) co_return;

    streamQualityPreference = _parseAudioQuality(prefs().getString(kStreamQualityPreference));
    downloadQualityPreference = _parseAudioQuality(prefs().getString(kDownloadQualityPreference));
    coverQualityPreference = _parseCoverQuality(prefs().getString(kCoverQualityPreference));
    cacheAggressiveness = _parseCacheAggressiveness(prefs().getString(kCacheAggressiveness));

    // Drops the listener of an earlier load, so a repeated one does not leave two connections.
    disconnect(m_offlineListener);
    m_offlineListener =
        connect(&health.offlineOnly, &NotifierBase::changed, this, [this] { _syncOfflineOnlyFromService(); });
    notifyListeners();
}

// A value the disk could not keep (full, read-only, held by another
// program) still holds for this session: the store keeps it in memory and
// has told the user, so the screens follow it. The answer says whether it
// reached the disk.
bool SettingsNotifier::storeBool(const char* key, bool& field, bool value) {
    // Compared before the assignment, as afterwards the two are equal. The store is written even
    // without a change, so setting the same value again can retry a failed write.
    const bool changed = field != value;
    field = value;
    const bool stored = prefs().setBool(key, value);
    if (changed) notifyListeners();
    return stored;
}

template <class E>
bool SettingsNotifier::storeEnum(const char* key, E& field, E value) {
    const bool changed = field != value;
    field = value;
    // Stores the member's name, not its number, so reordering the enum does not change the meaning
    // of saved settings.
    const bool stored = prefs().setString(key, memberName(value));
    if (changed) notifyListeners();
    return stored;
}

bool SettingsNotifier::setMiniEffects(bool v) { return storeBool(kEnableMiniEffects, enableMiniEffects, v); }
bool SettingsNotifier::setFullEffects(bool v) { return storeBool(kEnableFullEffects, enableFullEffects, v); }
bool SettingsNotifier::setReduceVisualEffects(bool v) {
    return storeBool(kReduceVisualEffects, _reduceVisualEffects, v);
}
bool SettingsNotifier::setExploreEnabled(bool v) { return storeBool(kExploreEnabled, exploreEnabled, v); }
bool SettingsNotifier::setRemoteReceiverEnabled(bool v) {
    return storeBool(kRemoteReceiverEnabled, remoteReceiverEnabled, v);
}
bool SettingsNotifier::setDownloadLyricsWithSongs(bool v) {
    return storeBool(kDownloadLyricsWithSongs, downloadLyricsWithSongs, v);
}
bool SettingsNotifier::setShowFullPlayerAudioDetails(bool v) {
    return storeBool(kShowFullPlayerAudioDetails, showFullPlayerAudioDetails, v);
}
bool SettingsNotifier::setInfiniteRadioEnabled(bool v) {
    return storeBool(kInfiniteRadioEnabled, infiniteRadioEnabled, v);
}
bool SettingsNotifier::setStreamQualityPreference(AudioQualityPreference v) {
    return storeEnum(kStreamQualityPreference, streamQualityPreference, v);
}
bool SettingsNotifier::setDownloadQualityPreference(AudioQualityPreference v) {
    return storeEnum(kDownloadQualityPreference, downloadQualityPreference, v);
}
bool SettingsNotifier::setCoverQualityPreference(CoverQualityPreference v) {
    return storeEnum(kCoverQualityPreference, coverQualityPreference, v);
}
bool SettingsNotifier::setCacheAggressiveness(CacheAggressiveness v) {
    return storeEnum(kCacheAggressiveness, cacheAggressiveness, v);
}

bool SettingsNotifier::setPreloadQueueCount(int value) {
    value = std::clamp(value, 0, kMaxPreloadQueueCount);
    const bool changed = preloadQueueCount != value;
    preloadQueueCount = value;
    const bool storedCount = prefs().setInt(kPreloadQueueCount, value);
    // setBool() stands first so that it runs even when the count was refused; written the other
    // way round, && would skip it. Without the flag, the next load would reset the count to 0.
    const bool stored = prefs().setBool(kPreloadInitialized, true) && storedCount;
    if (changed) notifyListeners();
    return stored;
}

int SettingsNotifier::normalizeCrossfadeSeconds(int value) {
    if (value <= 0) return 0;
    // Rounds to the nearest step, then clamps: 12 gives 10, 13 gives 15 and 100 gives 30. The
    // lower bound of 5 keeps a small positive length from turning the crossfade off: 1 rounds to 0
    // and comes back as 5.
    const int rounded = static_cast<int>(std::lround(value / 5.0)) * 5;
    return std::clamp(rounded, 5, kMaxCrossfadeSeconds);
}

QCoro::Task<bool> SettingsNotifier::setCrossfadeSeconds(int value) {
    QPointer<SettingsNotifier> self(this);
    value = normalizeCrossfadeSeconds(value);
    const bool changed = crossfadeSeconds != value;
    crossfadeSeconds = value;
    const bool stored = prefs().setInt(kCrossfadeSeconds, value);
    // Pushed even when the length is unchanged. Field and store are already set, so if the object
    // dies during the wait the answer is still right and only the notification is left out.
    co_await pushCrossfade(value);
    if (!self) co_return stored;
    if (changed) notifyListeners();
    co_return stored;
}

bool SettingsNotifier::setOfflineOnly(bool value) {
    const bool stored = NetworkHealthService::instance().setManualOfflineOnly(value);
    // The listener (once loaded) may already have mirrored the change.
    _syncOfflineOnlyFromService();
    return stored;
}

bool SettingsNotifier::setDesktopEconomyMode(bool value) {
    // The mode notifier's change already reaches listeners through
    // _onDisplayModeChanged.
    return WindowLayoutModeController::setMode(value ? AppDisplayMode::economy : AppDisplayMode::pc);
}

// These fallbacks have to match the ones in loadFromPrefs(), or a loaded instance and these
// readers would disagree while the key is missing.
bool SettingsNotifier::loadInfiniteRadioPreference() { return readBool(kInfiniteRadioEnabled, false); }
bool SettingsNotifier::loadDownloadLyricsPreference() { return readBool(kDownloadLyricsWithSongs, true); }
