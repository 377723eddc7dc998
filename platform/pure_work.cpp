/*
 * Keeps a lazily built thread pool apart from Qt's global one, and a replaceable probe guarded by
 * one mutex.
 */
#include "platform/pure_work.h"

#include <QMutex>
#include <QThreadPool>

namespace {
QMutex& probeMutex() {
    static QMutex m;
    return m;
}
Q_GLOBAL_STATIC(QThreadPool, g_workPool)
std::function<void(const char*, QThread*)>& probe() {
    static std::function<void(const char*, QThread*)> p;
    return p;
}
}  // namespace

void pure_work::setThreadProbeForTests(std::function<void(const char*, QThread*)> p) {
    QMutexLocker lock(&probeMutex());
    probe() = std::move(p);
}

// The probe runs with the non-recursive mutex held, so it must not call this function or
// setThreadProbeForTests.
void pure_work::reportThread(const char* what) {
    QMutexLocker lock(&probeMutex());
    if (probe()) probe()(what, QThread::currentThread());
}

QThreadPool* pure_work::pool() { return g_workPool(); }

void pure_work::limitPaintingPool() { QThreadPool::globalInstance()->setMaxThreadCount(1); }
