/*
 * Checks the desktop window set-up against a window manager that records each request as text, so
 * a test can compare the exact order of the calls. setUpDesktopWindow() prepares the window,
 * restores its shape from the preferences and returns the persistence object that saves later
 * changes. Tests that look at saving keep this returned value, change the window through the
 * recorder and either wait for the delayed save or force it with saveNow(). Sizes, flags and the
 * version go through the shared preferences, which init() resets before each test and data row.
 */
#include "core/desktop_window_setup.h"
#include "platform/preferences_store.h"
#include "support/recording_window_manager.h"
#include "support/test_env.h"

#include <QtTest>

namespace {
// What every set-up asks of the window before it shows or sizes it.
QStringList setUpCalls() {
    // The minimum is asked from the code under test, so a change of that limit does not break the
    // call lists. The maximum is fixed at 10000x10000.
    const QSize minimum = desktopWindowMinimumSize();
    return {"ensureInitialized", "waitUntilReadyToShow center=1 titleBarHidden=1", "setFrameless", "setAlwaysOnTop 0",
            "setResizable 1", QStringLiteral("setMinimumSize %1x%2").arg(minimum.width()).arg(minimum.height()),
            "setMaximumSize 10000x10000"};
}
}  // namespace

class TestDesktopWindowSetup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { TestEnv::resetAll(); }

    // Each row gives the stored preferences, the calls expected after "show" and whether the mini
    // player is to be active afterwards.
    void restore_data() {
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<QStringList>("expectedTail");
        QTest::addColumn<bool>("miniAfter");

        const QStringList normalDefault{"setSize 1100x750", "align center", "focus"};
        QTest::newRow("first start") << QVariantMap{} << normalDefault << false;
        // Each side is raised on its own: 500 becomes 720 and 400 becomes 520.
        QTest::newRow("too small stored size")
            << QVariantMap{{"desktop_window_width", 500.0}, {"desktop_window_height", 400.0}}
            << QStringList{"setSize 720x520", "align center", "focus"} << false;
        QTest::newRow("stored size kept")
            << QVariantMap{{"desktop_window_width", 1300.0}, {"desktop_window_height", 800.0}}
            << QStringList{"setSize 1300x800", "align center", "focus"} << false;
        // Both sides are cut to the maximum, so 20000x12000 becomes 10000x10000 and loses its
        // proportions.
        QTest::newRow("huge size clamped")
            << QVariantMap{{"desktop_window_width", 20000.0}, {"desktop_window_height", 12000.0}}
            << QStringList{"setSize 10000x10000", "align center", "focus"} << false;
        // A stored size counts only if both sides are there. A width of 1300 alone is dropped and
        // the full default of 1100x750 is used.
        QTest::newRow("width only") << QVariantMap{{"desktop_window_width", 1300.0}} << normalDefault
                                    << false;
        // A window stored as maximised comes back at the default size: the stored 1300x800 is not
        // used, and no maximise call is expected.
        QTest::newRow("maximised stored")
            << QVariantMap{{"desktop_window_width", 1300.0},
                           {"desktop_window_height", 800.0},
                           {"desktop_window_maximized", true}} << normalDefault << false;
        // No song is current this early (the queue comes back after sign-in):
        // the small shape is kept for the restore that follows it.
        QTest::newRow("mini, same version")
            << QVariantMap{{"desktop_mini_player_active", true}, {"desktop_mini_player_app_version", "1.1.23"}}
            << QStringList{"setSize 350x120", "align bottomRight", "focus"} << true;
        // The mini player is restored only for the version that stored it. Here 1.1.22 differs
        // from the running 1.1.23, so the normal window is used and the stored flag ends up false.
        QTest::newRow("mini, older version")
            << QVariantMap{{"desktop_mini_player_active", true}, {"desktop_mini_player_app_version", "1.1.22"}}
            << normalDefault << false;
    }
    void restore() {
        QFETCH(QVariantMap, stored);
        QFETCH(QStringList, expectedTail);
        QFETCH(bool, miniAfter);
        auto& prefs = PreferencesStore::instance();
        // The type of the value picks the setter, so the rows have to write sizes as 500.0. A
        // plain 500 would be an int and would be stored as a string.
        for (auto it = stored.begin(); it != stored.end(); ++it) {
            if (it.value().typeId() == QMetaType::Bool) prefs.setBool(it.key(), it.value().toBool());
            else if (it.value().typeId() == QMetaType::Double) prefs.setDouble(it.key(), it.value().toDouble());
            else prefs.setString(it.key(), it.value().toString());
        }
        RecordingWindowManager wm;
        DesktopWindowSetupOptions options{QStringLiteral("1.1.23")};
        const DesktopWindowSetup setup = setUpDesktopWindow(wm, options);

        // Compares the complete list, so an additional call or a changed order fails too. "show"
        // stands between the common calls and the sizing.
        QCOMPARE(wm.calls, setUpCalls() + QStringList{"show"} + expectedTail);
        QCOMPARE(setup.startInMiniPlayer, miniAfter);
        QCOMPARE(prefs.getBool("desktop_mini_player_active").value_or(false), miniAfter);
        // Holds for all rows: the running version is stored even on a first start and replaces an
        // older one.
        QCOMPARE(prefs.getString("desktop_mini_player_app_version"), std::optional<QString>("1.1.23"));
        QVERIFY(wm.frameless);
    }

    // The host shows the window at its first frame; by the time the set-up
    // runs its user may have maximised it or gone on to another program. A
    // window on screen is neither shown, raised nor activated again, and a
    // maximised one is given no size (which would take it out of that state).
    void windowOnScreenIsLeftAsItsUserHasIt_data() {
        QTest::addColumn<bool>("maximised");
        QTest::addColumn<QStringList>("expectedTail");
        QTest::newRow("maximised") << true << QStringList{};
        // A normal window that is already shown still gets its size and alignment; what is missing
        // compared with a first start is "show" and "focus".
        QTest::newRow("normal") << false << QStringList{"setSize 1100x750", "align center"};
    }
    void windowOnScreenIsLeftAsItsUserHasIt() {
        QFETCH(bool, maximised);
        QFETCH(QStringList, expectedTail);
        RecordingWindowManager wm;
        wm.shown = true;
        wm.maximized = maximised;
        setUpDesktopWindow(wm, {QStringLiteral("1.0.0")});
        QCOMPARE(wm.calls, setUpCalls() + expectedTail);
        QCOMPARE(wm.maximized, maximised);
    }

    void readyCallbackRunsLater() {
        RecordingWindowManager wm;
        // The recorder now holds the ready callback back until runReady(), so the test can see
        // that nothing touches the frame before then. The returned set-up is not kept, so the
        // callback runs after that value is gone.
        wm.readyAtOnce = false;
        setUpDesktopWindow(wm, {QStringLiteral("1.0.0")});
        QVERIFY(!wm.called("setFrameless"));
        wm.runReady();
        QVERIFY(wm.called("setFrameless"));
        QCOMPARE(wm.calls.last(), QStringLiteral("focus"));
    }

    void burstOfResizesGivesOneSave() {
        RecordingWindowManager wm;
        auto setup = setUpDesktopWindow(wm, {QStringLiteral("1.0.0")});
        auto& prefs = PreferencesStore::instance();
        QSignalSpy saved(setup.persistence.get(), &DesktopWindowPersistence::saved);
        // The restore sets 1100x750, which itself starts a delayed save. It has to finish and be
        // cleared first, or it would be counted with the burst below.
        QVERIFY(saved.wait());  // the restore's own resize
        saved.clear();
        // Six resizes, from 900 to 1000 in steps of 20, without going back to the event loop. The
        // stored width therefore stays 1100 until the one save writes the last value, 1000.
        for (int w = 900; w <= 1000; w += 20) wm.userResize(QSize(w, 700));
        QVERIFY(setup.persistence->savePending());
        QCOMPARE(prefs.getDouble("desktop_window_width"), std::optional<double>(1100));
        QVERIFY(saved.wait());
        QCOMPARE(saved.count(), 1);
        QCOMPARE(prefs.getDouble("desktop_window_width"), std::optional<double>(1000));
        QCOMPARE(prefs.getDouble("desktop_window_height"), std::optional<double>(700));
        QCOMPARE(prefs.getBool("desktop_window_maximized"), std::optional<bool>(false));
        // wait() returns false when it times out. Twice the save delay is long enough for a second
        // save to show itself if one had been scheduled.
        QVERIFY(!saved.wait(DesktopWindowPersistence::kSaveDelayMs * 2));
    }

    void maximiseWritesOnlyTheFlag() {
        RecordingWindowManager wm;
        auto setup = setUpDesktopWindow(wm, {QStringLiteral("1.0.0")});
        // Saves the restored 1100x750 at once, which gives the checks below a known stored size
        // without waiting for the delay.
        setup.persistence->saveNow();
        auto& prefs = PreferencesStore::instance();
        // The recorder reports a screen-filling size together with the maximised state. The stored
        // width must stay 1100, so that 1920 is not taken for the size the user chose.
        wm.currentSize = QSize(1920, 1080);
        wm.maximize();
        setup.persistence->saveNow();
        QCOMPARE(prefs.getBool("desktop_window_maximized"), std::optional<bool>(true));
        QCOMPARE(prefs.getDouble("desktop_window_width"), std::optional<double>(1100));
        // The size is set before unmaximize(), so the next save finds a normal window of 1000x640
        // and writes the size again along with the cleared flag.
        wm.currentSize = QSize(1000, 640);
        wm.unmaximize();
        setup.persistence->saveNow();
        QCOMPARE(prefs.getBool("desktop_window_maximized"), std::optional<bool>(false));
        QCOMPARE(prefs.getDouble("desktop_window_width"), std::optional<double>(1000));
    }

    void nothingSavedWhileMiniPlayerActive() {
        RecordingWindowManager wm;
        auto setup = setUpDesktopWindow(wm, {QStringLiteral("1.0.0")});
        setup.persistence->saveNow();
        auto& prefs = PreferencesStore::instance();
        // The flag is set after the first save, so 1100 is already stored. Even an explicit
        // saveNow() must then leave it alone, or the mini player's 350 would become the width of
        // the normal window.
        prefs.setBool("desktop_mini_player_active", true);
        wm.userResize(QSize(350, 120));
        setup.persistence->saveNow();
        QCOMPARE(prefs.getDouble("desktop_window_width"), std::optional<double>(1100));
    }

    void closeSavesAtOnce() {
        RecordingWindowManager wm;
        auto setup = setUpDesktopWindow(wm, {QStringLiteral("1.0.0")});
        wm.userResize(QSize(1234, 777));
        QVERIFY(setup.persistence->savePending());
        // No event loop runs between this call and the checks, so the save has to happen inside
        // close() itself. A save left to the timer might never run once the program is ending.
        wm.close();
        QVERIFY(!setup.persistence->savePending());
        auto& prefs = PreferencesStore::instance();
        QCOMPARE(prefs.getDouble("desktop_window_width"), std::optional<double>(1234));
        QCOMPARE(prefs.getDouble("desktop_window_height"), std::optional<double>(777));
    }
};

QTEST_MAIN(TestDesktopWindowSetup)
#include "tst_desktop_window_setup.moc"
