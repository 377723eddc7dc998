/*
 * Formats time spans as clock text; fractions of a second are dropped and hours never wrap into
 * days.
 */
#include "utils/format_playback_duration.h"

#include <algorithm>

QString formatPlaybackDuration(std::chrono::milliseconds duration) {
    // Integer division cuts instead of rounding: 59999 ms gives 59 and shows as 00:59.
    const qint64 total = duration.count() < 0 ? 0 : duration.count() / 1000;
    const qint64 hours = total / 3600;
    const qint64 minutes = (total % 3600) / 60;
    const qint64 seconds = total % 60;
    auto two = [](qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    if (hours == 0) return two(minutes) + QLatin1Char(':') + two(seconds);
    return QString::number(hours) + QLatin1Char(':') + two(minutes) + QLatin1Char(':') + two(seconds);
}

QString formatClockSeconds(qint64 seconds) {
    seconds = std::max<qint64>(0, seconds);
    // 3725 s splits into 1, 2 and 5, shown as 1:02:05.
    const qint64 h = seconds / 3600, m = (seconds / 60) % 60, s = seconds % 60;
    if (h > 0) return QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QLatin1Char('0'));
}
