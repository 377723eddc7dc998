#pragma once
#include <QDateTime>
#include <functional>

// The one source of "now" for cache ages, stored times and windows measured
// in wall-clock time. Tests replace it so that ages are set, not waited for.
class Clock {
public:
    static qint64 nowMs();
    static QDateTime nowUtc();
    // ISO-8601 text of a UTC time with milliseconds and a trailing "Z".
    static QString isoUtc(const QDateTime& t);
    static QString nowIsoUtc() { return isoUtc(nowUtc()); }

    // Test hooks: a fixed time that only moves when advanced.
    static void setFixedForTests(qint64 ms);
    static void advanceForTests(qint64 ms);
    static void resetForTests();
};
