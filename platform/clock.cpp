/*
 * Answers the current time from the system clock, or from a fixed value while a test has set one.
 */
#include "platform/clock.h"

namespace {
bool g_fixed = false;
qint64 g_fixedMs = 0;
}

qint64 Clock::nowMs() { return g_fixed ? g_fixedMs : QDateTime::currentMSecsSinceEpoch(); }

QDateTime Clock::nowUtc() { return QDateTime::fromMSecsSinceEpoch(nowMs(), Qt::UTC); }

QString Clock::isoUtc(const QDateTime& t) { return t.toUTC().toString(Qt::ISODateWithMs); }

void Clock::setFixedForTests(qint64 ms) { g_fixed = true; g_fixedMs = ms; }
void Clock::advanceForTests(qint64 ms) {
    // Advancing an unfixed clock first freezes it at the present moment.
    if (!g_fixed) setFixedForTests(QDateTime::currentMSecsSinceEpoch());
    g_fixedMs += ms;
}
void Clock::resetForTests() { g_fixed = false; }
