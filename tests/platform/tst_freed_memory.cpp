#include "platform/freed_memory.h"

#include "support/resident_memory.h"
#include "support/test_env.h"

#include <QtTest>
#include <cstdlib>
#include <cstring>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

class TestFreedMemory : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // One trim waits for the work to settle (the timer's setting), however
    // many times it is asked for meanwhile.
    void requestsMergeIntoOneTrimAfterTheWorkSettles() {
        QCOMPARE(freed_memory::delayMs(), freed_memory::kSettleMs);
        const int done = freed_memory::trims();
        freed_memory::returnSoon();
        freed_memory::returnSoon();
        QVERIFY(freed_memory::pending());
        QCOMPARE(freed_memory::trims(), done);
        freed_memory::trimNow();
        QVERIFY(!freed_memory::pending());
        QCOMPARE(freed_memory::trims(), done + 1);
    }

#if defined(__GLIBC__)
    // A large block goes back to the system when it is freed, also after a
    // larger one was freed before (glibc would then take it from the heap,
    // where it stays resident).
    void largeBlocksAreMappedOnTheirOwn() {
        if (!resident_memory::figuresMeanWhatTheProgramHolds())
            QSKIP("the sanitizer's own allocator serves every block; glibc's figures say nothing here");
        constexpr size_t kBig = 24u * 1024 * 1024, kLater = 4u * 1024 * 1024;
        // Through pointers the compiler cannot see into, so the blocks are
        // really allocated (an unused malloc may be left out).
        void* (*volatile malloc)(size_t) = std::malloc;
        void (*volatile free)(void*) = std::free;
        void* big = malloc(kBig);
        QVERIFY(big);
        std::memset(big, 1, kBig);
        free(big);
        const size_t mappedBefore = mallinfo2().hblkhd;
        void* later = malloc(kLater);
        QVERIFY(later);
        std::memset(later, 1, kLater);
        QVERIFY(mallinfo2().hblkhd >= mappedBefore + kLater);
        free(later);
        QCOMPARE(mallinfo2().hblkhd, mappedBefore);
    }
#endif
};

QTEST_MAIN(TestFreedMemory)
#include "tst_freed_memory.moc"
