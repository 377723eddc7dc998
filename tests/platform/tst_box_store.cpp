#include "platform/box_store.h"
#include "support/test_env.h"

#include <QDir>
#include <QTemporaryDir>

class TestBoxStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void openPutReadInKeyOrder() {
        QTemporaryDir dir;
        auto box = Box::open("favoritos_7", dir.path());
        QVERIFY(box && box->isOpen());
        QVERIFY(box->isEmpty());
        QVERIFY(box->putAll({{"b", Json{{"id", "b"}}}, {"a", Json{{"id", "a"}}}, {"c", Json{{"id", "c"}}}}));
        QCOMPARE(box->size(), 3);
        const auto values = box->values();
        QCOMPARE(values.size(), 3);
        QCOMPARE(values[0]["id"].get<std::string>(), std::string("a"));
        QCOMPARE(values[2]["id"].get<std::string>(), std::string("c"));
        box->close();
        auto again = Box::open("favoritos_7", dir.path());
        QCOMPARE(again->keys(), (QStringList{"a", "b", "c"}));
    }

    void replaceAllIsOneTransaction() {
        QTemporaryDir dir;
        auto box = Box::open("b", dir.path());
        QVERIFY(box->putAll({{"x", Json{{"v", 1}}}}));
        QVERIFY(box->replaceAll({{"y", Json{{"v", 2}}}, {"z", Json{{"v", 3}}}}));
        QCOMPARE(box->keys(), (QStringList{"y", "z"}));
        QVERIFY(box->clear());
        QVERIFY(box->isEmpty());
    }

    void nameCannotLeaveFolder() {
        QTemporaryDir dir;
        QDir(dir.path()).mkdir("inner");
        auto box = Box::open("../escape", QDir(dir.path()).filePath("inner"));
        QVERIFY(box);
        QVERIFY(box->put("k", Json{{"a", 1}}));
        QCOMPARE(QDir(dir.path()).entryList({"*.sqlite"}, QDir::Files).size(), 0);
        QCOMPARE(QDir(dir.path() + "/inner").entryList({"*.box.sqlite"}, QDir::Files).size(), 1);
    }

    void keysAreBound() {
        QTemporaryDir dir;
        auto box = Box::open("b", dir.path());
        const QString evil = "1'; DELETE FROM entries; --";
        QVERIFY(box->put("keep", Json{{"a", 1}}));
        QVERIFY(box->put(evil, Json{{"a", 2}}));
        QVERIFY(box->remove(evil));
        QCOMPARE(box->keys(), QStringList{"keep"});
    }
};

QTEST_GUILESS_MAIN(TestBoxStore)
#include "tst_box_store.moc"
