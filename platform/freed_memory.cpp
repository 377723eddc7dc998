#include "platform/freed_memory.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {
int g_trims = 0;

void trim() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
    ++g_trims;
}

QTimer* timer() {
    static QPointer<QTimer> t;
    if (!t && QCoreApplication::instance()) {
        t = new QTimer(QCoreApplication::instance());
        t->setSingleShot(true);
        t->setInterval(freed_memory::kSettleMs);
        QObject::connect(t, &QTimer::timeout, &trim);
    }
    return t;
}
}  // namespace

void freed_memory::returnSoon() {
    QTimer* t = timer();
    if (!t || QThread::currentThread() != t->thread()) return;
    t->start();
}

void freed_memory::trimNow() {
    if (QTimer* t = timer(); t && QThread::currentThread() == t->thread()) t->stop();
    trim();
}

bool freed_memory::pending() {
    QTimer* t = timer();
    return t && t->isActive();
}

int freed_memory::delayMs() {
    QTimer* t = timer();
    return t ? t->interval() : 0;
}

int freed_memory::trims() { return g_trims; }
