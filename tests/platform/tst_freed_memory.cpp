#include "platform/freed_memory.h"

#include "support/test_env.h"

#include <QtTest>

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
};

QTEST_MAIN(TestFreedMemory)
#include "tst_freed_memory.moc"
