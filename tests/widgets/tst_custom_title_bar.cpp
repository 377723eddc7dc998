/*
 * Exercises the custom title bar with real widgets and simulated mouse input. Most tests build a
 * Bar, where clicks travel from the title bar through the service registry to a recording window
 * manager whose flags and calls are then read. One test puts the real QtWindowManager in that
 * place, because tooltips and the maximised state need an actual window. The layout mode and the
 * preferences outlive a single test, so init() resets the environment and the mode controller
 * before each test and each data row.
 */
#include "core/service_registry.h"
#include "platform/preferences_store.h"
#include "services/window_layout_mode_controller.h"
#include "support/recording_window_manager.h"
#include "support/screenshots.h"
#include "support/test_env.h"
#include "widgets/accessible_names.h"
#include "widgets/custom_title_bar.h"

#include "core/qt_window_manager.h"

#include <QLabel>
#include <QToolTip>
#include <QVBoxLayout>
#include <QAccessible>
#include <QtTest>

namespace {
struct Bar {
    // Members are destroyed in reverse order, so the host and the title bar inside it go first,
    // while the registry and the window manager are still alive. The bar pointer owns nothing: the
    // host is the parent and deletes it.
    ServiceRegistry registry;
    std::shared_ptr<RecordingWindowManager> wm = std::make_shared<RecordingWindowManager>();
    QWidget host;
    CustomTitleBar* bar;
    Bar() {
        registry.addInstance<DesktopWindowManager>(wm);
        // The registry is filled and attached before the bar is created, so the window manager is
        // already there when the bar's constructor runs.
        registry.attachTo(&host);
        auto* col = new QVBoxLayout(&host);
        // Without margins the bar spans the full 1100 pixels of the host, which the width sums in
        // the tests count on.
        col->setContentsMargins(0, 0, 0, 0);
        bar = new CustomTitleBar(&host);
        col->addWidget(bar);
        col->addStretch();
        host.resize(1100, 120);
        host.show();
    }
};
}  // namespace

class TestCustomTitleBar : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        TestEnv::resetAll();
        WindowLayoutModeController::resetForTests();
    }

    // With the app's naming of icon buttons by their tooltips at work (as
    // in the running client), the window's close button keeps the name its
    // bar gave it, through its first show and a later tooltip change.
    void theCloseButtonKeepsItsNameWhenTooltipsNameButtons() {
        // Switched on before the buttons exist, so that their first show already happens with the
        // naming at work.
        nameIconButtonsByTheirToolTips();
        Bar b;
        QVERIFY(QTest::qWaitForWindowExposed(&b.host));
        QCoreApplication::processEvents();
        // Asks for the accessible interface anew on each call, so the second check reads the name
        // as it stands after the tooltip change.
        auto name = [&] { return QAccessible::queryAccessibleInterface(b.bar->closeButton())->text(QAccessible::Name); };
        QCOMPARE(name(), QStringLiteral("Cerrar ventana"));
        b.bar->closeButton()->setToolTip(QStringLiteral("Cerrar"));
        QCOMPARE(name(), QStringLiteral("Cerrar ventana"));
        // The minimise button shows the contrast: its accessible name is the same text as its
        // tooltip.
        QCOMPARE(QAccessible::queryAccessibleInterface(b.bar->minimizeButton())->text(QAccessible::Name),
                 QStringLiteral("Minimizar"));
    }

    void layoutAndTooltips() {
        Bar b;
        QCOMPARE(b.bar->height(), 36);
        const QStringList tips{b.bar->modeButton(AppDisplayMode::pc)->toolTip(),
                               b.bar->modeButton(AppDisplayMode::mobile)->toolTip(),
                               b.bar->modeButton(AppDisplayMode::economy)->toolTip(), b.bar->minimizeButton()->toolTip(),
                               b.bar->maximizeButton()->toolTip(), b.bar->closeButton()->toolTip()};
        QCOMPARE(tips, QStringList({"Modo PC", "Modo celular", "Modo directo y ahorro", "Minimizar", "Maximizar",
                                    "Cerrar"}));
        // The window's close button reads apart from any dialog's "Cerrar".
        QAccessibleInterface* close = QAccessible::queryAccessibleInterface(b.bar->closeButton());
        QVERIFY(close);
        QCOMPARE(close->text(QAccessible::Name), QStringLiteral("Cerrar ventana"));
        QCOMPARE(b.bar->modeButton(AppDisplayMode::pc)->width(), 48);
        QCOMPARE(b.bar->closeButton()->width(), 44);
        // The buttons sit at the right end, the drag area takes the rest.
        QCOMPARE(b.bar->closeButton()->geometry().right(), b.bar->width() - 1);
        // Three mode buttons of 48 and three window buttons of 44 take 276 pixels, which leaves
        // 824 of 1100 for dragging.
        QCOMPARE(b.bar->dragArea()->width(), b.bar->width() - 3 * 48 - 3 * 44);
        QVERIFY(b.bar->modeButton(AppDisplayMode::pc)->isActive());
        Screenshots::save(b.bar, QStringLiteral("title_bar"));
    }

    // On the real frameless window (also while it is not the active one, as
    // under Xvfb without a window manager): hovering a button shows its
    // tooltip, and
    // the maximise button shows the restore icon while maximised.
    void framelessWindowShowsTooltipsAndTheRestoreIcon() {
        QWidget window;
        ServiceRegistry registry;
        auto wm = std::make_shared<QtWindowManager>(&window);
        registry.addInstance<DesktopWindowManager>(wm);
        registry.attachTo(&window);
        auto* col = new QVBoxLayout(&window);
        col->setContentsMargins(0, 0, 0, 0);
        auto* bar = new CustomTitleBar(&window);
        col->addWidget(bar);
        col->addStretch();
        wm->setFrameless();
        window.resize(700, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Another window has the focus (after the frameless switch re-created
        // the native window, or with no window manager to activate it).
        QWidget other;
        other.setGeometry(900, 500, 100, 100);
        other.show();
        other.activateWindow();
        // Hovering starts only once the window has really lost the focus; otherwise the tooltips
        // might be tested on an active window.
        QVERIFY(waitUntil([&] { return !window.isActiveWindow(); }));
        for (TitleBarButton* button : {bar->minimizeButton(), bar->modeButton(AppDisplayMode::economy)}) {
            QToolTip::hideText();
            QTest::mouseMove(button, QPoint(10, 10));
            // The second move goes to a different point, so the pointer is seen moving inside the
            // button and not just arriving on it.
            QTest::mouseMove(button, QPoint(12, 12));
            // The text is compared along with the visibility, so a tooltip left from the previous
            // button cannot satisfy the wait.
            QVERIFY2(waitUntil([&] { return QToolTip::isVisible() && QToolTip::text() == button->toolTip(); }),
                     qPrintable(button->toolTip()));
        }
        QCOMPARE(bar->maximizeButton()->content(), QStringLiteral("square-outline"));
        QTest::mouseClick(bar->maximizeButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return window.isMaximized(); }));
        // Read as soon as the window reports itself maximised, with no further wait: the icon has
        // to change together with the state.
        QCOMPARE(bar->maximizeButton()->content(), QStringLiteral("window-restore"));
        QTest::mouseClick(bar->maximizeButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return !window.isMaximized(); }));
        QCOMPARE(bar->maximizeButton()->content(), QStringLiteral("square-outline"));
    }

    void narrowTitleIsCutWithAnEllipsis_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("cut");
        QTest::newRow("wide") << 1100 << false;
        // The sum is 354 pixels. The six buttons take 276 of them and the 12, 18 and 8 another 38,
        // so 40 remain, too few for the whole title.
        QTest::newRow("narrow") << 3 * 48 + 3 * 44 + 12 + 18 + 8 + 40 << true;
    }
    void narrowTitleIsCutWithAnEllipsis() {
        QFETCH(int, width);
        QFETCH(bool, cut);
        Bar b;
        b.host.resize(width, 120);
        // Lets the resize reach the layout and the bar before the title's text is read.
        QApplication::processEvents();
        auto* title = b.bar->findChild<QLabel*>(QStringLiteral("titleBarTitle"));
        QVERIFY(title);
        if (cut) {
            QVERIFY(title->text().endsWith(QChar(0x2026)));
            // Without its last character, the ellipsis, the text must be the beginning of the full
            // title: "Vexa R…" gives "Vexa R", which passes.
            QVERIFY(QStringLiteral("Vexa Rodiz").startsWith(title->text().chopped(1)));
        } else {
            QCOMPARE(title->text(), QStringLiteral("Vexa Rodiz"));
        }
    }

    void doubleClickAndMaximizeToggleTheSameWay() {
        Bar b;
        // The double click and the maximise button must act on the same state, so both are run
        // through a full cycle, each starting from a window that is not maximised.
        QTest::mouseDClick(b.bar->dragArea(), Qt::LeftButton);
        QVERIFY(b.wm->maximized);
        QTest::mouseDClick(b.bar->dragArea(), Qt::LeftButton);
        QVERIFY(!b.wm->maximized);
        QTest::mouseClick(b.bar->maximizeButton(), Qt::LeftButton);
        QVERIFY(b.wm->maximized);
        QTest::mouseClick(b.bar->maximizeButton(), Qt::LeftButton);
        QVERIFY(!b.wm->maximized);
        QTest::mouseClick(b.bar->minimizeButton(), Qt::LeftButton);
        QVERIFY(b.wm->minimized);
        QTest::mouseClick(b.bar->closeButton(), Qt::LeftButton);
        QVERIFY(b.wm->closed);
    }

    void dragStartsAWindowMove() {
        Bar b;
        QTest::mousePress(b.bar->dragArea(), Qt::LeftButton, {}, QPoint(200, 10));
        // Built by hand to carry the held button: a move changes no button, hence NoButton, while
        // the set of pressed buttons still contains the left one. Going from x 200 to 230 covers
        // 30 pixels, more than Qt's default drag distance of 10.
        QMouseEvent move(QEvent::MouseMove, QPointF(230, 12), b.bar->dragArea()->mapToGlobal(QPointF(230, 12)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(b.bar->dragArea(), &move);
        QTest::mouseRelease(b.bar->dragArea(), Qt::LeftButton, {}, QPoint(230, 12));
        QCOMPARE(b.wm->calls.count("startDragging"), 1);
    }

    void modeButtonsSetAndStoreTheMode_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("desktop");
        QTest::newRow("ECO") << int(AppDisplayMode::economy) << "economy" << false;
        QTest::newRow("CEL") << int(AppDisplayMode::mobile) << "mobile" << false;
        // init() runs before this row too, and a new bar starts in PC mode, so this clicks the
        // mode that is already active; both preferences must be stored all the same.
        QTest::newRow("PC again") << int(AppDisplayMode::pc) << "pc" << true;
    }
    void modeButtonsSetAndStoreTheMode() {
        QFETCH(int, mode);
        QFETCH(QString, stored);
        QFETCH(bool, desktop);
        Bar b;
        TitleBarButton* button = b.bar->modeButton(AppDisplayMode(mode));
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(int(WindowLayoutModeController::currentMode()), mode);
        QVERIFY(button->isActive());
        for (auto m : {AppDisplayMode::pc, AppDisplayMode::mobile, AppDisplayMode::economy}) {
            if (int(m) != mode) QVERIFY(!b.bar->modeButton(m)->isActive());
        }
        auto& prefs = PreferencesStore::instance();
        // Compared as optionals, so a preference that was never written fails the test and cannot
        // pass for a default value.
        QCOMPARE(prefs.getString("desktop_display_mode"), std::optional<QString>(stored));
        QCOMPARE(prefs.getBool("desktop_mode_enabled"), std::optional<bool>(desktop));
    }
};

QTEST_MAIN(TestCustomTitleBar)
#include "tst_custom_title_bar.moc"
