/*
 * Runs PreferencesStore against real SQLite files in temporary folders, looking both at what a
 * live store answers and at what reached the disk. A second SQLite connection, opened and dropped
 * by the two helpers, takes the lock that makes the store fall back to memory or queue its
 * changes. Tests that care about the disk destroy a store or open another on the same folder,
 * since a live store can answer from memory. Notices, the retry delay and the thread probe are
 * shared by the whole process: notices are reset before each test, while the tests that change the
 * other two put them back themselves.
 */
#include "platform/preferences_store.h"
#include "platform/user_notices.h"
#include "platform/pure_work.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace {
// Another program's hold on the file: a connection named `name` inside a
// write transaction (`exclusive`: readers are kept out too).
bool holdFile(const QString& path, const QString& name, bool exclusive) {
    // Qt keeps the connection in its global table under `name`, so the open transaction, and with
    // it the lock, outlives this function until releaseFile looks the name up again.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(path);
    if (!db.open()) return false;
    QSqlQuery q(db);
    // In WAL mode BEGIN EXCLUSIVE alone still lets readers in; the exclusive locking mode keeps
    // them out there too.
    if (exclusive && !q.exec("PRAGMA locking_mode=EXCLUSIVE")) return false;
    // BEGIN IMMEDIATE takes the write lock at once but leaves readers alone. The insert needs the
    // prefs table, so a store must have created the file before this is called; on a new, empty
    // file it fails and the function returns false.
    return q.exec(exclusive ? "BEGIN EXCLUSIVE" : "BEGIN IMMEDIATE") &&
           q.exec("INSERT OR REPLACE INTO prefs(key, type, value) VALUES('other', 1, 'x')");
}
// Undoes the uncommitted 'other' row, so it never shows up in the store. Closing matters as well
// as the rollback: in exclusive locking mode SQLite keeps its file locks after a transaction ends.
void releaseFile(const QString& name) {
    {
        // The handle lives in an inner scope because removeDatabase warns about a connection still
        // in use while a QSqlDatabase copy exists.
        QSqlDatabase db = QSqlDatabase::database(name);
        QSqlQuery(db).exec("ROLLBACK");
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}
}  // namespace

class TestPreferencesStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QtTest calls this before each data row too, so the checks for exactly one notice count only
    // what the current row raised.
    void init() { UserNotices::resetForTests(); }

    // A store that cannot be opened for any reason but a damaged file keeps
    // the file where it is, runs from memory and tells the user.
    void unusableButNotDamagedFileStaysInPlace_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("notice");
        QTest::newRow("locked by another connection") << "lock" << "en uso";
        QTest::newRow("a folder in the file's place") << "folder" << "No se pudieron abrir tus preferencias";
    }
    void unusableButNotDamagedFileStaysInPlace() {
        QFETCH(QString, fault);
        QFETCH(QString, notice);
        QTemporaryDir dir;
        const QString path = QDir(dir.path()).filePath(PreferencesStore::kFileName);
        const QString locker = QStringLiteral("locker");
        if (fault == "lock") {
            {
                // Closed again before the lock is taken; it leaves behind the table holdFile
                // writes to and a value to look for afterwards.
                PreferencesStore s(dir.path());
                QVERIFY(s.setString("session", "kept"));
            }
            QVERIFY(holdFile(path, locker, true));
        } else {
            // SQLite cannot open a folder as a database, and the file inside keeps the folder from
            // being removed as an empty one.
            QVERIFY(QDir().mkpath(path));
            QFile inside(QDir(path).filePath("x"));
            QVERIFY(inside.open(QIODevice::WriteOnly));
        }
        {
            PreferencesStore s(dir.path());
            QVERIFY(!s.isOpen());
            // AllEntries also catches a folder that was moved aside, which the second row could
            // otherwise hide.
            QVERIFY(QDir(dir.path()).entryList({"*.corrupt-*"}, QDir::AllEntries).isEmpty());
            QVERIFY(QFileInfo::exists(path));
            QCOMPARE(UserNotices::instance().history().size(), 1);
            QVERIFY(UserNotices::instance().history().first().contains(notice));
            // Waiting to be shown by the window that comes next.
            QCOMPARE(UserNotices::instance().takePending(), UserNotices::instance().history());
            // The session goes on from memory.
            s.setString("k", "v");
            QCOMPARE(s.getString("k").value_or(""), QString("v"));
        }
        if (fault == "lock") {
            // The store that ran from memory is already gone, so this one reads "kept" from the
            // file itself, which shows the failed opening left its content alone.
            releaseFile(locker);
            PreferencesStore s(dir.path());
            QVERIFY(s.isOpen());
            QCOMPARE(s.getString("session").value_or(""), QString("kept"));
        }
    }

    // A file held at start is tried again at each change: once it is free,
    // what the session changed meanwhile reaches it.
    void heldFileIsRetriedAndGetsTheSessionsChanges() {
        QTemporaryDir dir;
        const QString path = QDir(dir.path()).filePath(PreferencesStore::kFileName);
        {
            PreferencesStore s(dir.path());
            QVERIFY(s.setString("session", "kept"));
            QVERIFY(s.setString("gone", "x"));
        }
        const QString locker = QStringLiteral("locker2");
        QVERIFY(holdFile(path, locker, true));
        PreferencesStore s(dir.path());
        QVERIFY(!s.isOpen());
        // False means the change did not reach the file, not that it was lost.
        QVERIFY(!s.setString("while held", "a"));
        // The removal has to be remembered even though this store could not read the file that
        // holds the key; otherwise "gone" would come back once the file opens.
        QVERIFY(!s.remove("gone"));
        releaseFile(locker);
        // This change triggers the new try. The result merges both sides: "session" comes from the
        // file, "while held" from memory, and the remembered removal deletes "gone".
        QVERIFY(s.setString("after", "b"));
        QVERIFY(s.isOpen());
        QCOMPARE(s.getString("session").value_or(""), QString("kept"));
        QCOMPARE(s.getString("while held").value_or(""), QString("a"));
        QVERIFY(!s.contains("gone"));
        QVERIFY(!UserNotices::instance().isStanding(user_notice::kPreferencesTopic));
        PreferencesStore again(dir.path());
        QCOMPARE(again.getString("session").value_or(""), QString("kept"));
        QCOMPARE(again.getString("while held").value_or(""), QString("a"));
        QCOMPARE(again.getString("after").value_or(""), QString("b"));
        QVERIFY(!again.contains("gone"));
    }

    // Another program takes the file while the session runs: a change is
    // kept in memory, the notice names the real cause, and the change is
    // written from the app's pool, over and over, until it lands.
    void changeWhileHeldLandsOnceFree() {
        QTemporaryDir dir;
        const QString path = QDir(dir.path()).filePath(PreferencesStore::kFileName);
        PreferencesStore::setRetryDelayForTests(20);
        PreferencesStore s(dir.path());
        QVERIFY(s.setString("session", "kept"));
        QList<QThread*> landedOn;
        // The probe is called for failed tries as well, so the list counts tries rather than
        // successful writes. It captures a local by reference and must be cleared before the test
        // returns.
        pure_work::setThreadProbeForTests([&landedOn](const char* what, QThread* thread) {
            if (QByteArray(what) == "preferencias") landedOn << thread;
        });
        const QString locker = QStringLiteral("locker3");
        // Not exclusive: the store already has the file open, and only its writes are blocked.
        QVERIFY(holdFile(path, locker, false));
        QVERIFY(!s.setString("theme", "oscuro"));
        QVERIFY(!s.setBool("switch", true));
        QVERIFY(!s.remove("session"));
        QCOMPARE(s.getString("theme").value_or(""), QString("oscuro"));
        // One waiting entry per changed key, a removal included: theme, switch and session make 3.
        // The three failures share a single notice.
        QCOMPARE(s.pendingWrites(), 3);
        QCOMPARE(UserNotices::instance().history().size(), 1);
        const QString notice = UserNotices::instance().history().first();
        QVERIFY2(notice.contains("en uso por otro programa") && !notice.contains("lleno"), qPrintable(notice));
        // Still held: tries are made and fail, and nothing is lost.
        QVERIFY(waitUntil([&] { return landedOn.size() >= 2; }, 20000));
        // After at least two failed tries the count is still 3, so a try neither drops entries nor
        // adds them twice.
        QCOMPARE(s.pendingWrites(), 3);
        releaseFile(locker);
        QVERIFY(waitUntil([&] { return s.pendingWrites() == 0; }, 20000));
        pure_work::setThreadProbeForTests({});
        for (QThread* t : landedOn) QVERIFY(t != QThread::currentThread());
        QVERIFY(!UserNotices::instance().isStanding(user_notice::kPreferencesTopic));
        QVERIFY(s.setString("after", "b"));
        PreferencesStore::setRetryDelayForTests(500);
        PreferencesStore again(dir.path());
        QCOMPARE(again.getString("theme").value_or(""), QString("oscuro"));
        QCOMPARE(again.getBool("switch").value_or(false), true);
        QVERIFY(!again.contains("session"));
        QCOMPARE(again.getString("after").value_or(""), QString("b"));
    }

    // The program ends while a change still waits for the file another
    // program held: freed by then, the change lands on the way out.
    void aChangeWaitingAtExitLands() {
        QTemporaryDir dir;
        const QString path = QDir(dir.path()).filePath(PreferencesStore::kFileName);
        PreferencesStore::setRetryDelayForTests(3600 * 1000);  // no retry of its own before the end
        {
            PreferencesStore s(dir.path());
            QVERIFY(s.setString("session", "kept"));
            const QString locker = QStringLiteral("locker-exit");
            QVERIFY(holdFile(path, locker, false));
            QVERIFY(!s.setString("theme", "oscuro"));
            QVERIFY(!s.remove("session"));
            QCOMPARE(s.pendingWrites(), 2);
            // Freed before the closing brace, where the store's destructor has the two waiting
            // changes left to write.
            releaseFile(locker);
        }
        PreferencesStore::setRetryDelayForTests(500);
        PreferencesStore again(dir.path());
        QCOMPARE(again.getString("theme").value_or(""), QString("oscuro"));
        QVERIFY(!again.contains("session"));
    }

    void typesSurviveReopen() {
        QTemporaryDir dir;
        {
            PreferencesStore s(dir.path());
            QVERIFY(s.isOpen());
            QVERIFY(s.setString("s", "héllo ✓"));
            // Well beyond the 32-bit maximum of 2147483647, so a narrowing anywhere on the way
            // would show.
            QVERIFY(s.setInt("i", 1234567890123));
            QVERIFY(s.setDouble("d", 0.75));
            QVERIFY(s.setBool("b", true));
            // The empty middle item would vanish if the list were stored in a form that skips
            // empty parts.
            QVERIFY(s.setStringList("l", {"a", "", "c"}));
            QVERIFY(s.setString("gone", "x"));
            QVERIFY(s.remove("gone"));
        }
        PreferencesStore s(dir.path());
        QCOMPARE(*s.getString("s"), QString("héllo ✓"));
        QCOMPARE(*s.getInt("i"), 1234567890123LL);
        QCOMPARE(*s.getDouble("d"), 0.75);
        QCOMPARE(*s.getBool("b"), true);
        QCOMPARE(*s.getStringList("l"), (QStringList{"a", "", "c"}));
        QVERIFY(!s.contains("gone"));
    }

    void wrongTypeReadsAsMissing() {
        QTemporaryDir dir;
        PreferencesStore s(dir.path());
        // Digits in a string are not parsed: "12" stays a string and getInt finds nothing.
        s.setString("n", "12");
        QVERIFY(!s.getInt("n"));
        QVERIFY(!s.getBool("n"));
        s.setInt("i", 3);
        QCOMPARE(*s.getDouble("i"), 3.0);  // integers read as reals
        QVERIFY(!s.getString("i"));
        s.setBool("i", false);  // a new type replaces the old one
        QCOMPARE(*s.getBool("i"), false);
    }

    void garbageFileMovedAside() {
        QTemporaryDir dir;
        const QString path = QDir(dir.path()).filePath(PreferencesStore::kFileName);
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // These bytes lack the header every SQLite database starts with, so the file counts as
        // damaged rather than busy.
        const QByteArray garbage(4096, '\x5a');
        f.write(garbage);
        f.close();
        // Both expectations must be set before the store is built, as the warnings come while it
        // opens. Each covers one message, and one that never arrives fails the test.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("dañadas"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(".*"));
        PreferencesStore s(dir.path());
        QVERIFY(s.isOpen());
        QVERIFY(s.keys().isEmpty());
        QVERIFY(s.setString("k", "v"));
        const QStringList aside = QDir(dir.path()).entryList({"*.corrupt-*"}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QFile kept(QDir(dir.path()).filePath(aside.first()));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), garbage);  // the user's old bytes are never overwritten
        QCOMPARE(UserNotices::instance().history().size(), 1);
        QVERIFY(UserNotices::instance().history().first().contains("dañadas"));
    }

    void largeValues() {
        QTemporaryDir dir;
        // Far larger than a database page, so each value spans many of them; five make 1.5 million
        // characters in total.
        const QString big(300000, QChar('x'));
        {
            PreferencesStore s(dir.path());
            for (int i = 0; i < 5; ++i) QVERIFY(s.setString(QString("cache_%1").arg(i), big));
        }
        PreferencesStore s(dir.path());
        QCOMPARE(s.getString("cache_4")->size(), big.size());
    }

    void keysAreData() {
        // Keys with SQL metacharacters are stored as data, never run as SQL.
        QTemporaryDir dir;
        PreferencesStore s(dir.path());
        // Pasted into a quoted SQL literal, the quote after k would end it, the DROP would delete
        // the table and the dashes would hide the rest. Reading "other" back shows the table
        // survived.
        const QString evil = "k'); DROP TABLE prefs; --";
        QVERIFY(s.setString(evil, "v"));
        QVERIFY(s.setString("other", "w"));
        s.reload();
        QCOMPARE(*s.getString(evil), QString("v"));
        QCOMPARE(*s.getString("other"), QString("w"));
    }
};

QTEST_GUILESS_MAIN(TestPreferencesStore)
#include "tst_preferences_store.moc"
