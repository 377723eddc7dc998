#include "platform/pure_work.h"

#include <QMutex>

namespace {
QMutex& probeMutex() {
    static QMutex m;
    return m;
}
std::function<void(const char*, QThread*)>& probe() {
    static std::function<void(const char*, QThread*)> p;
    return p;
}
}  // namespace

void pure_work::setThreadProbeForTests(std::function<void(const char*, QThread*)> p) {
    QMutexLocker lock(&probeMutex());
    probe() = std::move(p);
}

void pure_work::reportThread(const char* what) {
    QMutexLocker lock(&probeMutex());
    if (probe()) probe()(what, QThread::currentThread());
}
