#pragma once
#include <QString>
#include <chrono>

// "mm:ss" under one hour, "h:mm:ss" from one hour on; negative spans are zero.
QString formatPlaybackDuration(std::chrono::milliseconds duration);
inline QString formatPlaybackDurationMs(qint64 ms) { return formatPlaybackDuration(std::chrono::milliseconds(ms)); }
// "m:ss" under one hour, "h:mm:ss" from one hour on, from whole seconds
// (negative counts as zero).
QString formatClockSeconds(qint64 seconds);
