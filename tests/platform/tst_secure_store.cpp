#include "platform/secure_store.h"
#include "support/test_env.h"

class TestSecureStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        SecureStore::setServiceNameForTests("vexa-tests-secure-store");
    }
    void writeReadRemove() {
        auto& store = SecureStore::instance();
        QVERIFY(await(store.write("k1", "s3cr3t")));
        store.forgetCachedForTests();
        auto r = await(store.read("k1"));
        QVERIFY(r.ok);
        QCOMPARE(r.value.value_or("<none>"), QString("s3cr3t"));
        if (!store.usingMemoryFallback()) {
            // It really reached the keychain: a fresh read after forgetting finds it.
            QVERIFY(await(store.remove("k1")));
            store.forgetCachedForTests();
            auto gone = await(store.read("k1"));
            QVERIFY(gone.ok);
            QVERIFY(!gone.value);
        }
    }
    void missingIsAbsentNotError() {
        auto r = await(SecureStore::instance().read("never-written"));
        QVERIFY(r.ok);
        QVERIFY(!r.value);
    }
    void keychainIsReal() {
        // The test environment provides a Secret Service; without one this
        // would silently fall back to memory.
        if (qEnvironmentVariableIsSet("VEXA_TEST_REQUIRE_KEYRING")) QVERIFY(!SecureStore::instance().usingMemoryFallback());
    }
};

QTEST_GUILESS_MAIN(TestSecureStore)
#include "tst_secure_store.moc"
