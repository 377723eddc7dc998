#pragma once
#include "domain/app_preference_enums.h"
#include "platform/notifier.h"

#include <QCoro/QCoroTask>
#include <functional>

// The user's playback, visual, offline and quality settings: held in memory,
// each stored under its own preference key, listeners told through changed()
// of the notifier base. Setters set the field at once, then store it, then
// notify (only when the value really changed); a setter answers false, and
// does not notify, when the store refused the write.
//
// The offline-only mode is only mirrored here (it lives in
// NetworkHealthService) and the economy switch is forwarded to
// WindowLayoutModeController.
class SettingsNotifier : public NotifierBase {
    Q_OBJECT
public:
    // Keys.
    static constexpr const char* kEnableMiniEffects = "enableMiniEffects";
    static constexpr const char* kEnableFullEffects = "enableFullEffects";
    static constexpr const char* kReduceVisualEffects = "reduceVisualEffects";
    static constexpr const char* kExploreEnabled = "exploreEnabled";
    static constexpr const char* kRemoteReceiverEnabled = "remoteReceiverEnabled";
    static constexpr const char* kDownloadLyricsWithSongs = "downloadLyricsWithSongs";
    static constexpr const char* kPreloadQueueCount = "preloadQueueCount";
    static constexpr const char* kPreloadInitialized = "temporaryAudioPreloadV2Initialized";
    static constexpr const char* kCrossfadeSeconds = "crossfadeSeconds";
    static constexpr const char* kShowFullPlayerAudioDetails = "showFullPlayerAudioDetails";
    static constexpr const char* kInfiniteRadioEnabled = "infiniteRadioEnabled";
    static constexpr const char* kStreamQualityPreference = "streamQualityPreference";
    static constexpr const char* kDownloadQualityPreference = "downloadQualityPreference";
    static constexpr const char* kCoverQualityPreference = "coverQualityPreference";
    static constexpr const char* kCacheAggressiveness = "cacheAggressiveness";
    static constexpr const char* kArtistCacheTtlDays = "artistCacheTtlDays";

    static constexpr int kMaxPreloadQueueCount = 20;
    static constexpr int kMaxCrossfadeSeconds = 30;

    // Where the crossfade length goes: the audio engine registers itself
    // (setCrossfadeDuration of the global engine). While none is registered,
    // the value goes to the global engine directly, which creates it.
    using CrossfadeHook = std::function<QCoro::Task<void>(int seconds)>;
    static void setCrossfadeHook(CrossfadeHook hook);
    static bool hasCrossfadeHook();

    explicit SettingsNotifier(QObject* parent = nullptr);
    ~SettingsNotifier() override;

    // Fields, read directly by screens (only the setters change them).
    bool enableMiniEffects = true;
    bool enableFullEffects = true;
    bool offlineOnly = false;
    bool exploreEnabled = true;
    bool remoteReceiverEnabled = false;
    bool downloadLyricsWithSongs = true;
    int preloadQueueCount = 0;
    int crossfadeSeconds = 0;
    // How long an artist's page stays cached, in days; read, never written.
    int artistCacheTtlDays = 7;
    bool showFullPlayerAudioDetails = false;
    bool infiniteRadioEnabled = false;
    AudioQualityPreference streamQualityPreference = AudioQualityPreference::automatic;
    AudioQualityPreference downloadQualityPreference = AudioQualityPreference::automatic;
    CoverQualityPreference coverQualityPreference = CoverQualityPreference::automatic;
    CacheAggressiveness cacheAggressiveness = CacheAggressiveness::balanced;

    // The stored flag, or true in economy display mode. Screens use this.
    bool reduceVisualEffects() const;
    bool storedReduceVisualEffects() const { return _reduceVisualEffects; }

    // Loads every setting (once, by the deferred start-up), hands the
    // crossfade to the engine, starts mirroring the offline-only mode and
    // notifies.
    QCoro::Task<void> loadFromPrefs();

    bool setMiniEffects(bool value);
    bool setFullEffects(bool value);
    bool setReduceVisualEffects(bool value);
    bool setExploreEnabled(bool value);
    bool setRemoteReceiverEnabled(bool value);
    bool setDownloadLyricsWithSongs(bool value);
    bool setShowFullPlayerAudioDetails(bool value);
    bool setInfiniteRadioEnabled(bool value);
    bool setStreamQualityPreference(AudioQualityPreference value);
    bool setDownloadQualityPreference(AudioQualityPreference value);
    bool setCoverQualityPreference(CoverQualityPreference value);
    bool setCacheAggressiveness(CacheAggressiveness value);
    // Clamped to 0..20; also marks the count as initialised.
    bool setPreloadQueueCount(int value);
    // 0 or less -> 0; else the nearest multiple of 5 within 5..30. Stored,
    // handed to the engine, then notified.
    QCoro::Task<bool> setCrossfadeSeconds(int value);
    // The user's offline-only switch (manual mode).
    bool setOfflineOnly(bool value);
    // Economy on, or off to pc (never back to mobile).
    bool setDesktopEconomyMode(bool value);

    static int normalizeCrossfadeSeconds(int value);
    static AudioQualityPreference _parseAudioQuality(const std::optional<QString>& t) { return parseAudioQuality(t); }
    static CoverQualityPreference _parseCoverQuality(const std::optional<QString>& t) { return parseCoverQuality(t); }
    static CacheAggressiveness _parseCacheAggressiveness(const std::optional<QString>& t) {
        return parseCacheAggressiveness(t);
    }

    // Without an instance: the stored infinite-radio switch (false when
    // missing) and the lyrics-with-downloads switch (true when missing).
    static bool loadInfiniteRadioPreference();
    static bool loadDownloadLyricsPreference();

    void dispose();

private:
    void _onDisplayModeChanged();
    void _syncOfflineOnlyFromService();
    bool storeBool(const char* key, bool& field, bool value);
    template <class E>
    bool storeEnum(const char* key, E& field, E value);

    bool _reduceVisualEffects = false;
    QMetaObject::Connection m_displayModeListener;
    QMetaObject::Connection m_offlineListener;
};
