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

// False in the AddressSanitizer build: freed memory waits in the
// sanitizer's quarantine (hundreds of MB) before it is reused, so resident
// size there says nothing about what the program holds. The plain build
// checks the figures.
constexpr bool figuresMeanWhatTheProgramHolds() {
#if defined(__SANITIZE_ADDRESS__)
    return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return false;
#else
    return true;
#endif
#else
    return true;
#endif
}

}  // namespace resident_memory
