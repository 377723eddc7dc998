/*
 * Picks a local file for a song's audio or cover when one exists, and otherwise builds a URL that
 * carries the chosen quality. For audio, the base address passes through the quality query step
 * and then the extension step. Both URL builders share one helper that normalizes the address,
 * decodes its query into a list with unique keys, edits that list and encodes it again. The size
 * estimates use the same bitrates that go into the audio query.
 */
#include "services/media_source_resolver.h"
#include "platform/preferences_store.h"
#include "services/app_api_config.h"
#include "servicios/settings_notifier.h"

#include <QFileInfo>
#include <QUrl>
#include <QUrlQuery>
#include <cmath>

namespace {
PreferencesStore& prefs() { return PreferencesStore::instance(); }

bool isExistingFile(const std::optional<QString>& path) {
    if (!path || path->isEmpty()) return false;
    const QFileInfo fi(*path);
    return fi.exists() && fi.isFile();
}

// Applied to every preference before a URL is resolved here, so those URLs name a concrete
// quality. The "auto" branches of the builders serve direct callers that pass automatic.
AudioQualityPreference effective(AudioQualityPreference p) {
    return p == AudioQualityPreference::automatic ? AudioQualityPreference::high : p;
}
CoverQualityPreference effective(CoverQualityPreference p) {
    return p == CoverQualityPreference::automatic ? CoverQualityPreference::high : p;
}

// The query keys of a URL as an ordered list with one value per key: the
// first occurrence keeps its place, the last value wins.
using QueryList = QList<QPair<QString, QString>>;

QueryList decodedQuery(const QUrl& url) {
    QueryList out;
    // Query values are form-encoded: a bare "+" is a space (a plus sign
    // travels as %2B), so it must not come back as a literal plus.
    QString raw = url.query(QUrl::FullyEncoded);
    raw.replace(QLatin1Char('+'), QLatin1String("%20"));
    const QUrlQuery q(raw);
    for (const auto& [key, value] : q.queryItems(QUrl::FullyDecoded)) {
        // "a=1&b=2&a=3" becomes a=3, b=2. The later edits rely on keys being unique, as they stop
        // at the first match.
        bool replaced = false;
        for (auto& entry : out)
            if (entry.first == key) {
                entry.second = value;
                replaced = true;
            }
        if (!replaced) out.append({key, value});
    }
    return out;
}

void setQueryValue(QueryList& query, const QString& key, const QString& value) {
    for (auto& entry : query)
        if (entry.first == key) {
            entry.second = value;
            return;
        }
    query.append({key, value});
}

bool hasQueryKey(const QueryList& query, const QString& key) {
    for (const auto& entry : query)
        if (entry.first == key) return true;
    return false;
}

// Normalises, then lets `edit` change the decoded query, and rebuilds the
// query with standard percent-encoding. Text that is no URL passes unchanged.
template <class Edit>
QString withEditedQuery(const QString& url, Edit edit) {
    const QString normalized = AppApiConfig::normalizeMediaUrl(url);
    // An empty text is an empty reference that still takes the query.
    QUrl parsed = normalized.isEmpty() ? QUrl() : QUrl(normalized, QUrl::StrictMode);
    if (!normalized.isEmpty() && !parsed.isValid()) return normalized;
    QueryList query = decodedQuery(parsed);
    edit(query);
    QStringList parts;
    // Keys and values are encoded separately, so a value "x&y=z" travels as "x%26y%3Dz" and cannot
    // split into another pair. A key without a value comes back with an equals sign: "k" becomes
    // "k=".
    for (const auto& [key, value] : query)
        parts << QString::fromLatin1(QUrl::toPercentEncoding(key)) + QLatin1Char('=') +
                     QString::fromLatin1(QUrl::toPercentEncoding(value));
    parsed.setQuery(parts.join(QLatin1Char('&')), QUrl::StrictMode);
    return parsed.toString(QUrl::FullyEncoded);
}
}  // namespace

MediaSourceResolver& MediaSourceResolver::instance() {
    // Allocated once and never deleted, so the resolver stays usable while other static objects
    // are destroyed at exit.
    static auto* resolver = new MediaSourceResolver();
    return *resolver;
}

bool MediaSourceResolver::hasLocalAudio(const Song& song) const { return isExistingFile(song.mediaKeyOffline); }
bool MediaSourceResolver::hasLocalCover(const Song& song) const { return isExistingFile(song.thumbOffline); }

QString MediaSourceResolver::resolveAudioSource(const Song& song, bool forDownload, bool ignoreTemporary,
                                                std::optional<AudioQualityPreference> overridePreference) const {
    // The check also proves that the optional holds a value, which the dereference needs. This
    // path is returned as stored, whereas the temporary one is made absolute.
    if (hasLocalAudio(song)) return *song.mediaKeyOffline;
    if (!ignoreTemporary && isExistingFile(song.mediaKeyTemporary))
        return QFileInfo(*song.mediaKeyTemporary).absoluteFilePath();

    // An override of automatic also ends as high. value_or evaluates its argument first, so the
    // stored preference is read even when an override is given.
    const AudioQualityPreference preference = effective(
        overridePreference.value_or(forDownload ? loadDownloadQualityPreference() : loadStreamQualityPreference()));

    QString base = song.reconstructedMediaKey().trimmed();
    if (base.isEmpty()) {
        bool numeric = false;
        // An empty, non-numeric or overflowing id leaves `numeric` false and `base` empty.
        const qint64 id = song.id.trimmed().toLongLong(&numeric);
        if (numeric) base = AppApiConfig::fallbackAudio(id);
    }
    // The extension step changes only the path, so the quality query added before it survives.
    // With an empty base there is no path, and the text comes back with its query alone.
    return _withExpectedAudioExtension(_buildAudioVariantUrl(base, preference), song);
}

std::optional<ResolvedCoverSource> MediaSourceResolver::resolveCoverSource(
    const Song& song, std::optional<CoverQualityPreference> overridePreference) const {
    if (hasLocalCover(song)) return ResolvedCoverSource{*song.thumbOffline, true};
    // Reached only without a usable local cover; an absent or empty cover address then means that
    // there is no source at all.
    if (!song.thumb || song.thumb->isEmpty()) return std::nullopt;
    const CoverQualityPreference preference = effective(overridePreference.value_or(
        parseCoverQuality(prefs().getString(SettingsNotifier::kCoverQualityPreference))));
    return ResolvedCoverSource{_buildCoverVariantUrl(*song.thumb, preference), false};
}

AudioQualityPreference MediaSourceResolver::loadStreamQualityPreference() const {
    return parseAudioQuality(prefs().getString(SettingsNotifier::kStreamQualityPreference));
}
AudioQualityPreference MediaSourceResolver::loadDownloadQualityPreference() const {
    return parseAudioQuality(prefs().getString(SettingsNotifier::kDownloadQualityPreference));
}
AudioQualityPreference MediaSourceResolver::effectiveStreamQuality() const {
    return effective(loadStreamQualityPreference());
}
AudioQualityPreference MediaSourceResolver::effectiveDownloadQuality() const {
    return effective(loadDownloadQualityPreference());
}
CoverQualityPreference MediaSourceResolver::effectiveCoverQuality() const {
    return effective(parseCoverQuality(prefs().getString(SettingsNotifier::kCoverQualityPreference)));
}

int MediaSourceResolver::loadPreloadQueueCount() const {
    // The stored flag is optional, and comparing it with true treats a missing value like false.
    if (prefs().getBool(SettingsNotifier::kPreloadInitialized) != true) return 0;
    const qint64 stored = prefs().getInt(SettingsNotifier::kPreloadQueueCount).value_or(0);
    // Clamped while still 64-bit. Narrowing first could wrap a huge stored number into a plausible
    // count.
    return static_cast<int>(std::clamp<qint64>(stored, 0, SettingsNotifier::kMaxPreloadQueueCount));
}

// In kbit/s. Automatic falls into the default with medium and gives 220, whereas effective() would
// turn it into high and so 320; convert first when the figure must match a resolved URL.
int MediaSourceResolver::bitrateForAudioPreference(AudioQualityPreference preference) {
    switch (preference) {
    case AudioQualityPreference::high: return 320;
    case AudioQualityPreference::low: return 160;
    default: return 220;
    }
}

qint64 MediaSourceResolver::approximateAudioBytesPerMinute(AudioQualityPreference preference) {
    // High gives 320 * 1000 / 8 * 60 = 2400000 bytes a minute, low 1200000.
    return std::llround(bitrateForAudioPreference(preference) * 1000.0 / 8.0 * 60.0);
}

qint64 MediaSourceResolver::approximateAudioBytesForDuration(AudioQualityPreference preference, qint64 durationMs) {
    // An unknown length (0 or less) counts as one minute. At high, 210000 ms is 3.5 minutes and
    // gives 8400000 bytes.
    const double minutes = durationMs > 0 ? durationMs / 60000.0 : 1.0;
    return std::llround(approximateAudioBytesPerMinute(preference) * minutes);
}

// The figures are 280 KiB for high, 60 KiB for low and 140 KiB for everything else.
qint64 MediaSourceResolver::approximateCoverBytes(CoverQualityPreference preference) {
    switch (preference) {
    case CoverQualityPreference::high: return 286720;
    case CoverQualityPreference::low: return 61440;
    default: return 143360;
    }
}

// A concrete preference overwrites the values already in the URL: with high, "?quality=low&x=1"
// becomes "?quality=high&x=1&bitrate=320". Automatic keeps an existing quality and sets no
// bitrate.
QString MediaSourceResolver::_buildAudioVariantUrl(const QString& url, AudioQualityPreference preference) {
    return withEditedQuery(url, [preference](QueryList& q) {
        const QString quality = QStringLiteral("quality");
        if (preference == AudioQualityPreference::automatic) {
            if (!hasQueryKey(q, quality)) q.append({quality, QStringLiteral("auto")});
            return;
        }
        // The member names are the query values ("high", "medium", "low").
        setQueryValue(q, quality, memberName(preference));
        setQueryValue(q, QStringLiteral("bitrate"), QString::number(bitrateForAudioPreference(preference)));
    });
}

// Follows the audio rule with one key: a concrete preference replaces cover_quality, while
// automatic adds "auto" only when the key is missing.
QString MediaSourceResolver::_buildCoverVariantUrl(const QString& url, CoverQualityPreference preference) {
    return withEditedQuery(url, [preference](QueryList& q) {
        const QString key = QStringLiteral("cover_quality");
        if (preference != CoverQualityPreference::automatic)
            setQueryValue(q, key, memberName(preference));
        else if (!hasQueryKey(q, key))
            q.append({key, QStringLiteral("auto")});
    });
}

QString MediaSourceResolver::_withExpectedAudioExtension(const QString& url, const Song& song) {
    Q_UNUSED(song);  // every source format is announced as mp3
    QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid()) return url;
    // Works on the encoded path, where a slash inside a name stays "%2F" and is not taken for a
    // separator. setPath below gets the same encoded form in strict mode, so its percent signs are
    // not encoded twice.
    const QString path = parsed.path(QUrl::FullyEncoded);
    const int slash = static_cast<int>(path.lastIndexOf(QLatin1Char('/')));
    const QString last = path.mid(slash + 1);
    if (path.isEmpty() || last.isEmpty()) return url;
    // Only the text after the last dot is replaced: "my.song.flac" becomes "my.song.mp3". A name
    // without a dot is left alone.
    const int dot = static_cast<int>(last.lastIndexOf(QLatin1Char('.')));
    if (dot < 0) return url;
    parsed.setPath(path.left(slash + 1) + last.left(dot + 1) + QStringLiteral("mp3"), QUrl::StrictMode);
    return parsed.toString(QUrl::FullyEncoded);
}
