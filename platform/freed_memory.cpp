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

#if defined(__GLIBC__)
// Blocks from this size on are mapped on their own, so freeing one gives
// it back at once. glibc would otherwise raise that limit to the largest
// block freed so far: after the first large answer every later one (the
// 22 MB favourites read again each 30 s, its growing read buffer, its
// parse) came from the heap and stayed resident until the next trim.
[[maybe_unused]] const bool g_largeBlocksMapped = [] { return mallopt(M_MMAP_THRESHOLD, int(freed_memory::kMappedBlockBytes)) == 1; }();
#endif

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
