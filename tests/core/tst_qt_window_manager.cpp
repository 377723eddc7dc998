#include "core/qt_window_manager.h"
#include "support/test_env.h"

#include <QCursor>
#include <QScreen>
#include <QWindow>
#include <QtTest>

namespace {
struct CountingListener : WindowListener {
    int resizes = 0, closes = 0;
    void onWindowResize() override { ++resizes; }
    void onWindowClose() override { ++closes; }
};
}  // namespace

class TestQtWindowManager : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void edges_data() {
        QTest::addColumn<QPoint>("pos");
        QTest::addColumn<int>("edges");
        QTest::newRow("inside") << QPoint(50, 50) << 0;
        QTest::newRow("left") << QPoint(2, 50) << int(Qt::LeftEdge);
        QTest::newRow("right") << QPoint(197, 50) << int(Qt::RightEdge);
        QTest::newRow("top") << QPoint(50, 0) << int(Qt::TopEdge);
        QTest::newRow("bottom right corner") << QPoint(199, 99) << int(Qt::RightEdge | Qt::BottomEdge);
        QTest::newRow("top left corner") << QPoint(1, 1) << int(Qt::LeftEdge | Qt::TopEdge);
        QTest::newRow("outside") << QPoint(-1, 50) << 0;
    }
    void edges() {
        QFETCH(QPoint, pos);
        QFETCH(int, edges);
        QCOMPARE(int(QtWindowManager::edgesAt(pos, QSize(200, 100))), edges);
    }

    void drivesTheRealWindow() {
        QWidget window;
        window.resize(800, 600);
        window.show();
        QtWindowManager wm(&window);
        CountingListener listener;
        wm.addListener(&listener);
        bool ready = false;
        wm.waitUntilReadyToShow(WindowOptions{}, [&] { ready = true; });
        QVERIFY(waitUntil([&] { return ready; }));
        QVERIFY(window.windowFlags().testFlag(Qt::FramelessWindowHint));
        wm.setFrameless();
        QVERIFY(window.isVisible());  // changing flags keeps the window shown
        wm.setMinimumSize(QSize(220, 48));
        wm.setMaximumSize(QSize(10000, 10000));
        QCOMPARE(window.minimumSize(), QSize(220, 48));
        wm.setSize(QSize(1100, 750), false);
        QCOMPARE(wm.size(), QSize(1100, 750));
        QVERIFY(listener.resizes >= 1);
        wm.setAlwaysOnTop(true);
        QVERIFY(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        wm.setAlwaysOnTop(false);
        QVERIFY(!window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        wm.close();
        QCOMPARE(listener.closes, 1);
        wm.removeListener(&listener);
    }

    // The options' normal state is for a window not yet on screen: one the
    // user maximised (or sent to full screen) while the app started keeps
    // that state and is not re-centred.
    void readyKeepsTheStateOfAWindowOnScreen_data() {
        QTest::addColumn<int>("state");
        QTest::newRow("maximised") << int(Qt::WindowMaximized);
        QTest::newRow("full screen") << int(Qt::WindowFullScreen);
    }
    void readyKeepsTheStateOfAWindowOnScreen() {
        QFETCH(int, state);
        QWidget window;
        window.resize(800, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.setWindowState(Qt::WindowStates(state));
        QtWindowManager wm(&window);
        bool ready = false;
        wm.waitUntilReadyToShow(WindowOptions{}, [&] { ready = true; });
        QVERIFY(waitUntil([&] { return ready; }));
        QCOMPARE(int(window.windowState()), state);
        QVERIFY(wm.isShown());
    }

    // A window not yet shown gets the normal state, and is not shown by it.
    void readyGivesAHiddenWindowTheNormalState() {
        QWidget window;
        window.resize(800, 600);
        window.setWindowState(Qt::WindowMaximized);
        QtWindowManager wm(&window);
        QVERIFY(!wm.isShown());
        bool ready = false;
        wm.waitUntilReadyToShow(WindowOptions{}, [&] { ready = true; });
        QVERIFY(waitUntil([&] { return ready; }));
        QCOMPARE(int(window.windowState()), int(Qt::WindowNoState));
        QVERIFY(!window.isVisible());
    }

    // Leaving the taskbar makes the window a tool window (the type Qt marks
    // for the window system as one taskbars leave out, at every map of the
    // window) and coming back makes it a normal window again, which still
    // ends the application when it closes.
    void skipTaskbarMakesAToolWindowAndBack() {
        QWidget window;
        window.resize(640, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QtWindowManager wm(&window);
        wm.setFrameless();
        wm.setAlwaysOnTop(true);
        QVERIFY(window.testAttribute(Qt::WA_QuitOnClose));
        wm.setSkipTaskbar(true);
        QCOMPARE(window.windowType(), Qt::Tool);
        QVERIFY(window.isVisible());
        QVERIFY(window.windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(window.windowHandle());
        QCOMPARE(window.windowHandle()->type(), Qt::Tool);
        wm.setSkipTaskbar(false);
        QCOMPARE(window.windowType(), Qt::Window);
        QVERIFY(window.isVisible());
        QVERIFY(window.windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(window.testAttribute(Qt::WA_QuitOnClose));
    }

    // Bounds larger than the screen (saved on a larger display) are fitted
    // into the available area of the screen the window lands on.
    void oversizedBoundsAreFittedIntoTheScreen() {
        QWidget window;
        window.setGeometry(QRect(QPoint(-1500, -1200), QSize(4000, 3000)));
        window.show();
        QtWindowManager wm(&window);
        wm.setFrameless();
        wm.setMinimumSize(QSize(322, 48));
        wm.setSize(QSize(4000, 3000), false);
        wm.align(WindowAlignment::Center);
        QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
        if (!screen) screen = QGuiApplication::primaryScreen();
        const QRect area = screen->availableGeometry();
        QVERIFY2(area.contains(window.geometry()), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                  .arg(window.x())
                                                                  .arg(window.y())
                                                                  .arg(window.width())
                                                                  .arg(window.height())));
        QCOMPARE(window.size(), area.size());
    }

    // A frameless window is placed by its own geometry: the window itself,
    // not a stale decoration around it, lands centred or in the corner.
    void alignsTheFramelessWindowItself_data() {
        QTest::addColumn<bool>("centre");
        QTest::newRow("centre") << true;
        QTest::newRow("bottom-right") << false;
    }
    void alignsTheFramelessWindowItself() {
        QFETCH(bool, centre);
        QWidget window;
        window.resize(640, 400);
        window.show();
        QtWindowManager wm(&window);
        wm.setFrameless();
        wm.setSize(QSize(350, 120), false);
        wm.align(centre ? WindowAlignment::Center : WindowAlignment::BottomRight);
        QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
        if (!screen) screen = QGuiApplication::primaryScreen();
        const QRect area = screen->availableGeometry();
        const QRect placed = window.geometry();
        QCOMPARE(placed.size(), QSize(350, 120));
        if (centre) {
            QCOMPARE(placed.topLeft(), area.center() - QPoint(175, 60));
        } else {
            QCOMPARE(placed.right(), area.right());
            QCOMPARE(placed.bottom(), area.bottom());
        }
    }
};

QTEST_MAIN(TestQtWindowManager)
#include "tst_qt_window_manager.moc"
