// What a screen reader reads in the signed-in window: every control shown
// by each shell (full desktop at 1280 x 720, economy at 1100 x 750, phone at
// 430 x 932) and by the sign-in screen has a name in the window's accessible
// tree, and the rows of the song lists read as their titles.
#include "auth/login_screen.h"
#include "platform/http.h"
#include "main.h"
#include "core/navigator.h"
#include "platform/detach.h"
#include "platform/secure_store.h"
#include "screens/desktop/desktop_shell.h"
#include "screens/desktop/economy_desktop_shell.h"
#include "screens/screen_manager.h"
#include "services/network_health_service.h"
#include "services/window_layout_mode_controller.h"
#include "servicios/vexa_services.h"
#include "standin_catalogue.h"
#include "support/playback_rig.h"
#include "support/shell_places.h"
#include "support/test_env.h"

#include <QAccessible>
#include <QListView>
#include <QtTest>

namespace {
// The list's own role counts as a control, but its items fall to the default and are not reported
// by unnamedControls; songRowsReadAsTheirTitles looks at the rows instead.
bool isControl(QAccessible::Role role) {
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::Slider:
    case QAccessible::SpinBox:
    case QAccessible::EditableText:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::Link:
    case QAccessible::PageTab:
    case QAccessible::List:
        return true;
    default: return false;
    }
}

// Every control of the accessible tree under `root` that is on screen and
// has no name: "role class objectName".
QStringList unnamedControls(QWidget* root) {
    QStringList out;
    // A stack replaces recursion: the last node is taken off and its children are put on. A root
    // without an interface gives a null node, which the first check in the loop drops.
    QList<QAccessibleInterface*> todo{QAccessible::queryAccessibleInterface(root)};
    while (!todo.isEmpty()) {
        QAccessibleInterface* node = todo.takeLast();
        if (!node || !node->isValid()) continue;
        // Leaves before the children are pushed, so the whole subtree under a hidden or offscreen
        // node is skipped.
        if (node->state().invisible || node->state().offscreen) continue;
        const QAccessible::Role role = node->role();
        // A name made of spaces alone counts as missing.
        if (isControl(role) && node->text(QAccessible::Name).trimmed().isEmpty()) {
            // Parts of a widget, such as the items of a view, can have an interface without a
            // QObject; those print "?" and an empty object name. An unnamed push button of class
            // QToolButton called menu would read "43 QToolButton menu".
            QObject* o = node->object();
            out << QStringLiteral("%1 %2 %3").arg(int(role)).arg(o ? o->metaObject()->className() : "?",
                                                                  o ? o->objectName() : QString());
        }
        // Named controls and plain containers are opened up as well, since an unnamed control may
        // sit inside either.
        for (int i = 0; i < node->childCount(); ++i) todo << node->child(i);
    }
    return out;
}

// The names the accessible tree gives the rows of a list.
QStringList rowNames(QListView* list) {
    QStringList out;
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(list);
    if (!node) return out;
    for (int i = 0; i < node->childCount(); ++i) {
        QAccessibleInterface* row = node->child(i);
        // Rows are painted by the view and have no QObject, which tells them from child widgets.
        // Scroll bars are also left out by role.
        if (row && row->role() != QAccessible::ScrollBar && row->object() == nullptr)
            out << row->text(QAccessible::Name);
    }
    return out;
}
}  // namespace

// The cases depend on their order. The first creates the window and leaves it on the sign-in
// screen, the next signs in through it, and the later ones reuse that session. A later case run
// alone stops at its check of the window.
class TestAccessibleNames : public QObject {
    Q_OBJECT
    PlaybackRig rig;
    // Stays null until theSignInScreenNamesItsControls creates it. manager() uses it without a
    // check, so callers verify it first.
    QWidget* window = nullptr;

    // Null while the sign-in screen is up, which is how the cases tell whether they still have to
    // sign in.
    ScreenManager* manager() const {
        for (ScreenManager* m : window->findChildren<ScreenManager*>())
            if (m->isVisible()) return m;
        return nullptr;
    }

private Q_SLOTS:
    void initTestCase() {
        // No case here is about the server's time limits: a machine busy on
        // every core must not turn a slow answer into a failed load.
        Http::setTimeScaleForTests(4.0);
        TestEnv::server();
        TestEnv::resetAll();
        NetworkHealthService::resetForTests();
        WindowLayoutModeController::resetForTests();
        QVERIFY(rig.setUp());
        // Set before any window exists, so the first request for the most played songs already
        // gets this fixed answer.
        TestEnv::server().on("GET", QStringLiteral("/api/v3/usuario/mas-escuchadas"),
                             [](StandinRequest&) { return StandinReply::json(mostPlayedAnswer()); });
    }
    void cleanupTestCase() {
        // Null if no case got as far as creating the window; delete then does nothing.
        delete window;
        rig.tearDown();
    }

    void theSignInScreenNamesItsControls() {
        // Awaited before the start, so that no stored token is left to take the client past the
        // sign-in screen.
        await(SecureStore::instance().remove(QStringLiteral("token")));
        window = new QWidget;
        window->resize(1280, 720);
        window->show();
        QCOMPARE(app::start({}, window), 0);
        LoginScreen* screen = nullptr;
        // Looks the screen up again on each poll and keeps the pointer. The parentheses matter:
        // without them the result of the && would be assigned.
        QVERIFY(waitUntil([&] { return (screen = window->findChild<LoginScreen*>()) && screen->isVisible(); }, 10000));
        // Even a wait of zero runs the event loop once, so events already pending are handled
        // before the tree is read.
        QTest::qWait(0);
        const QStringList unnamed = unnamedControls(window);
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral("; "))));
    }

    void everyShellNamesItsControls_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QSize>("size");
        QTest::newRow("desktop") << int(AppDisplayMode::pc) << QSize(1280, 720);
        QTest::newRow("economy") << int(AppDisplayMode::economy) << QSize(1100, 750);
        QTest::newRow("phone") << int(AppDisplayMode::mobile) << QSize(430, 932);
    }
    // Signs in if no manager is shown, then switches shell. It reports failure through its result
    // because QVERIFY returns without a value and so does not fit a function that returns bool.
    bool showShell(AppDisplayMode mode, QSize size) {
        if (!manager()) {
            auto* screen = window->findChild<LoginScreen*>();
            if (!screen) return false;
            screen->userField(LoginScreen::SignIn)->setText(QStringLiteral("pedro"));
            screen->passwordField(LoginScreen::SignIn)->setText(QStringLiteral("pedro999"));
            QTest::mouseClick(screen->actionButton(LoginScreen::SignIn), Qt::LeftButton);
            if (!waitUntil([&] { return manager() != nullptr; }, 30000)) return false;
        }
        window->resize(size);
        WindowLayoutModeController::setMode(mode);
        // The expected shell comes from the program's own rule, given the mode and the width asked
        // for, so a change of that rule needs no change here.
        const ScreenManager::Shell wanted = ScreenManager::chooseShell(mode, size.width());
        return waitUntil([&] {
            ScreenManager* m = manager();
            // Comparing the kind of shell keeps the wait from ending on the one left by the row
            // before.
            return m && m->shell() == wanted && m->shellWidget() && m->shellWidget()->isVisible();
        }, 15000);
    }

    void everyShellNamesItsControls() {
        QFETCH(int, mode);
        QFETCH(QSize, size);
        QVERIFY(window);
        // The first row that finds no manager signs in; the rows after it go straight to the
        // resize.
        if (!manager()) {
            // A real sign-in through the sign-in screen.
            auto* screen = window->findChild<LoginScreen*>();
            QVERIFY(screen);
            screen->userField(LoginScreen::SignIn)->setText(QStringLiteral("pedro"));
            screen->passwordField(LoginScreen::SignIn)->setText(QStringLiteral("pedro999"));
            QTest::mouseClick(screen->actionButton(LoginScreen::SignIn), Qt::LeftButton);
            QVERIFY(waitUntil([&] { return manager() != nullptr; }, 30000));
        }
        window->resize(size);
        WindowLayoutModeController::setMode(AppDisplayMode(mode));
        const ScreenManager::Shell wanted = ScreenManager::chooseShell(AppDisplayMode(mode), size.width());
        QVERIFY(waitUntil([&] {
            ScreenManager* m = manager();
            return m && m->shell() == wanted && m->shellWidget() && m->shellWidget()->isVisible();
        }, 15000));
        // The lists have their songs.
        QVERIFY(waitUntil([&] {
            // One visible list with a row is enough. Waiting for all of them would hang on a list
            // that is rightly empty.
            for (QListView* l : window->findChildren<QListView*>())
                if (l->isVisible() && l->model() && l->model()->rowCount() > 0) return true;
            return false;
        }, 15000));
        QTest::qWait(0);
        const QStringList unnamed = unnamedControls(window);
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral("; "))));
    }

    // Every place of every shell, once it has settled: each control shown
    // has a name (the header buttons of "Mi música", the hub's chevrons,
    // the rail, the playlist cards, the mini player's controls).
    void everyPlaceNamesItsControls_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QSize>("size");
        // An index handed to openShellPlace. Its range depends on the shell: 0 to 6 on the
        // desktop, 0 to 3 in economy, 0 to 5 on the phone.
        QTest::addColumn<int>("place");
        for (int i = 0; i <= 6; ++i)
            QTest::addRow("desktop %d", i) << int(AppDisplayMode::pc) << QSize(1280, 720) << i;
        for (int i = 0; i <= 3; ++i)
            QTest::addRow("economy %d", i) << int(AppDisplayMode::economy) << QSize(1100, 750) << i;
        for (int i = 0; i <= 5; ++i)
            QTest::addRow("phone %d", i) << int(AppDisplayMode::mobile) << QSize(430, 932) << i;
        // The same phone places with the sides swapped: the mode stays mobile, but chooseShell now
        // gets a width of 932 instead of 430.
        for (int i = 0; i <= 5; ++i)
            QTest::addRow("phone lying %d", i) << int(AppDisplayMode::mobile) << QSize(932, 430) << i;
    }
    void everyPlaceNamesItsControls() {
        QFETCH(int, mode);
        QFETCH(QSize, size);
        QFETCH(int, place);
        QVERIFY(window);
        QVERIFY(showShell(AppDisplayMode(mode), size));
        // A page pushed earlier could cover the place to be checked, so the stack is first taken
        // back to its bottom page. The loop also copes with there being no navigator.
        AppNavigator* nav = AppNavigator::of(manager());
        while (nav && nav->depth() > 1) nav->pop();
        openShellPlace(manager(), place);
        // The place loads what it shows from the stand-in.
        QTest::qWait(1500);
        // The names are collected while the place is open but judged after the pages are popped. A
        // failing QVERIFY2 returns at once and would leave those pages on the stack.
        const QStringList unnamed = unnamedControls(window);
        while (nav && nav->depth() > 1) nav->pop();
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral("; "))));
    }

    void songRowsReadAsTheirTitles() {
        QVERIFY(window);
        window->resize(1280, 720);
        WindowLayoutModeController::setMode(AppDisplayMode::pc);
        // Filled in by the wait, which sets it back to null on any poll where the shell is not a
        // DesktopShell.
        QListView* list = nullptr;
        QVERIFY(waitUntil([&] {
            ScreenManager* m = manager();
            auto* shell = m ? qobject_cast<DesktopShell*>(m->shellWidget()) : nullptr;
            list = shell ? shell->findChild<QListView*>(QStringLiteral("desktopResultsList")) : nullptr;
            // Two rows are asked for because the same number of names is expected from the tree
            // below.
            return list && list->isVisible() && list->model()->rowCount() >= 2;
        }, 15000));
        const QStringList names = rowNames(list);
        // Also protects names.first(), which must not be called on an empty list.
        QVERIFY(names.size() >= 2);
        QCOMPARE(names.first(), list->model()->index(0, 0).data(Qt::DisplayRole).toString());
        // Needed besides the comparison: an empty name and an empty title would be equal.
        QVERIFY(!names.first().isEmpty());
    }
};

QTEST_MAIN(TestAccessibleNames)
#include "tst_accessible_names.moc"
