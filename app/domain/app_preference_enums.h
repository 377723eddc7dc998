#pragma once
#include <QString>
#include <optional>

// The four enumerations kept in the preferences store by member name. A
// stored text maps back only when it equals a member name exactly (same
// letter case); anything else, or nothing stored, gives the default.

enum class AppDisplayMode { pc, mobile, economy };
enum class AudioQualityPreference { automatic, high, medium, low };
enum class CoverQualityPreference { automatic, high, medium, low };
enum class CacheAggressiveness { relaxed, balanced, aggressive };

// Member name as stored ("economy", "automatic", ...).
QString memberName(AppDisplayMode v);
QString memberName(AudioQualityPreference v);
QString memberName(CoverQualityPreference v);
QString memberName(CacheAggressiveness v);

// Printed form: the enumeration's name, a point and the member name
// ("AppDisplayMode.economy").
QString printedName(AppDisplayMode v);
QString printedName(AudioQualityPreference v);
QString printedName(CoverQualityPreference v);
QString printedName(CacheAggressiveness v);

// Exact, case-sensitive match in declaration order; none or no match gives
// the default (pc, automatic, automatic, balanced).
AppDisplayMode parseAppDisplayMode(const std::optional<QString>& text);
AudioQualityPreference parseAudioQuality(const std::optional<QString>& text);
CoverQualityPreference parseCoverQuality(const std::optional<QString>& text);
CacheAggressiveness parseCacheAggressiveness(const std::optional<QString>& text);
