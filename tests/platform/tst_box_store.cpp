/*
 * Writes JSON entries to a Box on disk and reads them back, checking key order, whole replacement,
 * changes that fail part-way, and names and keys with awkward characters. Tests that must know
 * what really landed close the box and open the same name again, so the answer comes from the
 * stored file and not from the first object. Each test makes its own temporary folder, which lets
 * box names repeat without sharing entries. The statement allowance in the failure test is static,
 * so it outlives a box and has to be lifted again.
 */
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
        // Written as b, a, c so that key order differs from the order of writing: a box that kept
        // the latter would give "b" at index 0.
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

    // A change of many entries lands whole or not at all: a statement that
    // fails part-way (a full disk, say) leaves every entry as it was, and a
    // later open reads exactly what the last change that landed wrote.
    void aChangeThatFailsPartWayLeavesTheBoxAsItWas_data() {
        QTest::addColumn<int>("statementsBeforeTheFailure");
        QTest::addColumn<bool>("clearFirst");
        // The change below is two removals followed by five writes. An allowance of 0 stops the
        // first removal, 2 lets both removals through and stops the first write, and 4 stops the
        // third write. With clearFirst, 1 lets the emptying through and stops what follows it.
        QTest::newRow("the first removal") << 0 << false;
        QTest::newRow("after the removals") << 2 << false;
        QTest::newRow("among the writes") << 4 << false;
        QTest::newRow("after emptying it") << 1 << true;
    }
    void aChangeThatFailsPartWayLeavesTheBoxAsItWas() {
        QFETCH(int, statementsBeforeTheFailure);
        QFETCH(bool, clearFirst);
        QTemporaryDir dir;
        auto box = Box::open("favoritos_8", dir.path());
        QList<QPair<QString, Json>> before;
        for (int i = 0; i < 6; ++i) before.append({QString::number(i), Json{{"id", i}, {"v", "antes"}}});
        QVERIFY(box->putAll(before));
        int made = 0;
        // Index 0 to 4 becomes key "4" to "8": "4" and "5" replace entries that exist, "6" to "8"
        // are new. The counter shows how often an entry was asked for.
        const auto entryAt = [&](int i) {
            ++made;
            return QPair<QString, Json>(QString::number(i + 4), Json{{"id", i + 4}, {"v", "después"}});
        };
        Box::setStatementsLeftForTests(statementsBeforeTheFailure);
        QVERIFY(!box->applyChanges({"0", "1"}, 5, entryAt, clearFirst));
        // -1 lifts the limit. It has to come before the box is used again, or the second
        // applyChanges would fail as well.
        Box::setStatementsLeftForTests(-1);
        QVERIFY(made <= 5);
        box->close();
        auto again = Box::open("favoritos_8", dir.path());
        QCOMPARE(again->keys(), (QStringList{"0", "1", "2", "3", "4", "5"}));
        const QList<Json> values = again->values();
        // Keys are single digits, so key order is also number order and values[i] lines up with
        // before[i].
        for (int i = 0; i < 6; ++i) QCOMPARE(values[i], before[i].second);
        // The same change lands once nothing fails, each entry made once.
        made = 0;
        QVERIFY(again->applyChanges({"0", "1"}, 5, entryAt, clearFirst));
        QCOMPARE(made, 5);
        again->close();
        auto after = Box::open("favoritos_8", dir.path());
        // Emptying first leaves just the five written keys. Otherwise "2" and "3" survive too,
        // being neither removed nor overwritten.
        const QStringList expected = clearFirst ? QStringList{"4", "5", "6", "7", "8"}
                                                : QStringList{"2", "3", "4", "5", "6", "7", "8"};
        QCOMPARE(after->keys(), expected);
        QCOMPARE(after->values().last(), (Json{{"id", 8}, {"v", "después"}}));
    }

    // Values are read one at a time in key order; the reader may stop early.
    void valuesOneAtATime() {
        QTemporaryDir dir;
        auto box = Box::open("b", dir.path());
        QVERIFY(box->putAll({{"b", Json{{"n", 2}}}, {"a", Json{{"n", 1}}}, {"c", Json{{"n", 3}}}}));
        QList<int> seen;
        QVERIFY(box->forEachValue([&](Json&& v) {
            seen << v["n"].get<int>();
            // True asks for the next value. After the first, 1 < 2 goes on; after the second, 2 <
            // 2 is false and "c" is not delivered. Stopping early still counts as success.
            return seen.size() < 2;
        }));
        QCOMPARE(seen, (QList<int>{1, 2}));
    }

    void nameCannotLeaveFolder() {
        QTemporaryDir dir;
        QDir(dir.path()).mkdir("inner");
        auto box = Box::open("../escape", QDir(dir.path()).filePath("inner"));
        QVERIFY(box);
        QVERIFY(box->put("k", Json{{"a", 1}}));
        // The listing does not descend into subfolders, so the file in "inner" is not counted
        // here. The name is accepted, not refused, but its "../" must not move the file up.
        QCOMPARE(QDir(dir.path()).entryList({"*.sqlite"}, QDir::Files).size(), 0);
        QCOMPARE(QDir(dir.path() + "/inner").entryList({"*.box.sqlite"}, QDir::Files).size(), 1);
    }

    void keysAreBound() {
        QTemporaryDir dir;
        auto box = Box::open("b", dir.path());
        // Pasted into a statement's text, the quote would end the literal and the DELETE would
        // take "keep" with it. As a bound value it is a plain key that can be written and removed
        // like another.
        const QString evil = "1'; DELETE FROM entries; --";
        QVERIFY(box->put("keep", Json{{"a", 1}}));
        QVERIFY(box->put(evil, Json{{"a", 2}}));
        QVERIFY(box->remove(evil));
        QCOMPARE(box->keys(), QStringList{"keep"});
    }
};

QTEST_GUILESS_MAIN(TestBoxStore)
#include "tst_box_store.moc"
