/*
 * Converts preference enums to text and back through one constant table per enum. memberName and
 * the parse functions read the same table, so each listed value survives a round trip:
 * AudioQualityPreference::low gives "low", which parses to low again. Unknown or absent text never
 * fails but yields a fixed default for that enum.
 */
#include "domain/app_preference_enums.h"

#include <array>
#include <utility>

namespace {
template <class E, std::size_t N>
using Names = std::array<std::pair<E, const char*>, N>;

// The names are the accepted text form: changing one makes text written with the old spelling
// parse as the fallback. The count must match the rows, since a spare row would hold a null name
// that equals empty text.
constexpr Names<AppDisplayMode, 3> kDisplayModes{{
    {AppDisplayMode::pc, "pc"}, {AppDisplayMode::mobile, "mobile"}, {AppDisplayMode::economy, "economy"}}};
constexpr Names<AudioQualityPreference, 4> kAudioQualities{{{AudioQualityPreference::automatic, "automatic"},
                                                            {AudioQualityPreference::high, "high"},
                                                            {AudioQualityPreference::medium, "medium"},
                                                            {AudioQualityPreference::low, "low"}}};
constexpr Names<CoverQualityPreference, 4> kCoverQualities{{{CoverQualityPreference::automatic, "automatic"},
                                                            {CoverQualityPreference::high, "high"},
                                                            {CoverQualityPreference::medium, "medium"},
                                                            {CoverQualityPreference::low, "low"}}};
constexpr Names<CacheAggressiveness, 3> kAggressiveness{{{CacheAggressiveness::relaxed, "relaxed"},
                                                         {CacheAggressiveness::balanced, "balanced"},
                                                         {CacheAggressiveness::aggressive, "aggressive"}}};

// A value without a row gives a null QString, so a new enum member needs its row here too.
template <class E, std::size_t N>
QString nameIn(const Names<E, N>& names, E v) {
    for (const auto& [member, name] : names)
        if (member == v) return QString::fromLatin1(name);
    return {};
}

// The match is exact and case-sensitive, with no trimming: for cover quality "high" gives high,
// while "High" or " high" gives the fallback, as does nullopt.
template <class E, std::size_t N>
E parseIn(const Names<E, N>& names, const std::optional<QString>& text, E fallback) {
    if (!text) return fallback;
    for (const auto& [member, name] : names)
        if (*text == QLatin1String(name)) return member;
    return fallback;
}
}  // namespace

QString memberName(AppDisplayMode v) { return nameIn(kDisplayModes, v); }
QString memberName(AudioQualityPreference v) { return nameIn(kAudioQualities, v); }
QString memberName(CoverQualityPreference v) { return nameIn(kCoverQualities, v); }
QString memberName(CacheAggressiveness v) { return nameIn(kAggressiveness, v); }

// The prefixed form is for output only. AppDisplayMode::mobile becomes "AppDisplayMode.mobile",
// which parseAppDisplayMode does not recognise and would turn into pc; use memberName for text
// that is to be parsed again.
QString printedName(AppDisplayMode v) { return QStringLiteral("AppDisplayMode.") + memberName(v); }
QString printedName(AudioQualityPreference v) { return QStringLiteral("AudioQualityPreference.") + memberName(v); }
QString printedName(CoverQualityPreference v) { return QStringLiteral("CoverQualityPreference.") + memberName(v); }
QString printedName(CacheAggressiveness v) { return QStringLiteral("CacheAggressiveness.") + memberName(v); }

AppDisplayMode parseAppDisplayMode(const std::optional<QString>& text) {
    return parseIn(kDisplayModes, text, AppDisplayMode::pc);
}
AudioQualityPreference parseAudioQuality(const std::optional<QString>& text) {
    return parseIn(kAudioQualities, text, AudioQualityPreference::automatic);
}
CoverQualityPreference parseCoverQuality(const std::optional<QString>& text) {
    return parseIn(kCoverQualities, text, CoverQualityPreference::automatic);
}
CacheAggressiveness parseCacheAggressiveness(const std::optional<QString>& text) {
    // This enum has no automatic member, so the middle setting serves as the default.
    return parseIn(kAggressiveness, text, CacheAggressiveness::balanced);
}
