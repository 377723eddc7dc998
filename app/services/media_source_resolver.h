#pragma once
#include "domain/app_preference_enums.h"
#include "widgets/song.h"

#include <QString>
#include <optional>

// Where a cover comes from.
struct ResolvedCoverSource {
    QString source;  // local file path or cover URL
    bool isLocal = false;
    bool operator==(const ResolvedCoverSource&) const = default;
};

// Decides where a song's audio and cover come from: the downloaded file,
// then the temporary preloaded file, then a media URL carrying the chosen
// quality. No state of its own: every call reads the preferences afresh, so
// a changed setting applies to the next resolution. Everything here answers
// at once (the preferences store and the file checks are synchronous).
class MediaSourceResolver {
public:
    static MediaSourceResolver& instance();

    // A local path or a media URL. A song with no media key, no library path
    // and a non-numeric id gives a text that is no playable address (only the
    // quality query); callers treat it as "no stream".
    QString resolveAudioSource(const Song& song, bool forDownload = false, bool ignoreTemporary = false,
                               std::optional<AudioQualityPreference> overridePreference = std::nullopt) const;
    // None when the song has neither a usable local cover nor a cover URL.
    std::optional<ResolvedCoverSource> resolveCoverSource(
        const Song& song, std::optional<CoverQualityPreference> overridePreference = std::nullopt) const;

    bool hasLocalAudio(const Song& song) const;
    bool hasLocalCover(const Song& song) const;

    // As stored (automatic included).
    AudioQualityPreference loadStreamQualityPreference() const;
    AudioQualityPreference loadDownloadQualityPreference() const;
    // Automatic replaced by high.
    AudioQualityPreference effectiveStreamQuality() const;
    AudioQualityPreference effectiveDownloadQuality() const;
    CoverQualityPreference effectiveCoverQuality() const;
    // 0 until the count was initialised, else the stored count in 0..20.
    int loadPreloadQueueCount() const;

    static int bitrateForAudioPreference(AudioQualityPreference preference);
    static qint64 approximateAudioBytesPerMinute(AudioQualityPreference preference);
    static qint64 approximateAudioBytesForDuration(AudioQualityPreference preference, qint64 durationMs);
    static qint64 approximateCoverBytes(CoverQualityPreference preference);

    // The quality query of a preference applied to a media or cover URL
    // (normalised onto the service base first). Also used by the downloads.
    static QString _buildAudioVariantUrl(const QString& url, AudioQualityPreference preference);
    static QString _buildCoverVariantUrl(const QString& url, CoverQualityPreference preference);
    // The last path segment's extension becomes "mp3".
    static QString _withExpectedAudioExtension(const QString& url, const Song& song);

private:
    MediaSourceResolver() = default;
};
