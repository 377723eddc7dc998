#pragma once
// Resident memory of this process, read from /proc (Linux): the current
// size, and the peak since the last resetPeakResident().
#include <QFile>
#include <QtGlobal>

namespace resident_memory {

inline qint64 statusField(const char* name) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray key = QByteArray(name) + ':';
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

inline qint64 currentBytes() { return statusField("VmRSS"); }
inline qint64 peakBytes() { return statusField("VmHWM"); }
// Starts a new peak from the current size ("5" to clear_refs).
inline void resetPeakResident() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

}  // namespace resident_memory
