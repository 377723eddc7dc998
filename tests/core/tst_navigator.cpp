/*
 * Drives the window's route stack through real AppFrame objects. Most tests seed the navigator
 * with replaceFirst, push pages, dialogs or sheets over that first route, and then check depth,
 * visibility, focus or geometry. Awaited results go through a small coroutine that writes into the
 * test's own variables, so a test can see both the value and the moment it arrives. Frames are
 * local to a test, while UserNotices is one shared instance that has to be reset before its
 * history is counted. The last test leaves the navigator aside and checks how services are looked
 * up along the widget parent chain.
 */
#include "core/app_frame.h"
#include "core/navigator.h"
#include "core/service_registry.h"
#include "platform/preferences_store.h"
#include "platform/user_notices.h"
#include "support/test_env.h"
#include "widgets/snack_bar_host.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QPushButton>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// The object name matters as much as the text: it is how replaceFirstKeepsPushedRoutes tells which
// page is now the first.
QWidget* page(const QString& name) {
    auto* w = new QLabel(name);
    w->setObjectName(name);
    return w;
}
// The fixed size makes the centred position predictable: in an 800 x 600 frame the left edge is
// (800 - 200) / 2 = 300 and the top is (600 - 100) / 2 = 250.
QWidget* dialogBox(const QString& name) {
    auto* w = new QLabel(name);
    w->setObjectName(name);
    w->setFixedSize(200, 100);
    return w;
}
// Runs up to the co_await within the call itself, so the route is already on the stack when the
// caller gets the task back. The flag is set after the value, so once done is true the result can
// be read. Both pointers must outlive the route, not just the task.
QCoro::Task<void> pushAndRemember(AppNavigator* nav, QWidget* w, RouteKind kind, QVariant* out, bool* done) {
    *out = co_await nav->pushForResult(w, kind);
    *done = true;
}
}  // namespace

class TestNavigator : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // What a store could not keep is told over the window, also when it
    // happened before the window existed.
    void storageNoticesReachTheSnackBars() {
        // The history is shared by the whole process; a notice left from earlier would break the
        // exact count of 1 below.
        UserNotices::resetForTests();
        QTemporaryDir dir;
        // Creating a child folder "x" turns the store's own file name into a directory, so opening
        // it as a file has to fail.
        QVERIFY(QDir().mkpath(QDir(dir.path()).filePath(QString::fromLatin1(PreferencesStore::kFileName)) + "/x"));
        PreferencesStore broken(dir.path());  // a folder in the file's place
        QVERIFY(!broken.isOpen());
        QCOMPARE(UserNotices::instance().history().size(), 1);
        AppFrame frame;
        QCOMPARE(frame.snackBars()->currentText(), UserNotices::instance().history().first());
        QVERIFY(UserNotices::instance().post(QStringLiteral("t"), QStringLiteral("otra")));
        // The first notice is still on show, so the second one waits in the queue and appears only
        // once hideCurrent makes room.
        QCOMPARE(frame.snackBars()->queuedCount(), 1);
        frame.snackBars()->hideCurrent();
        QCOMPARE(frame.snackBars()->currentText(), QStringLiteral("otra"));
    }

    void pushPopAndAwaitedResult_data() {
        // The kind travels as an int, which QTest columns handle without registering the enum, and
        // is cast back when the route is pushed.
        QTest::addColumn<int>("kind");
        QTest::newRow("page") << int(RouteKind::Page);
        QTest::newRow("dialog") << int(RouteKind::Dialog);
        QTest::newRow("bottom sheet") << int(RouteKind::BottomSheet);
    }
    void pushPopAndAwaitedResult() {
        QFETCH(int, kind);
        AppFrame frame;
        frame.resize(800, 600);
        frame.show();
        AppNavigator* nav = frame.navigator();
        nav->replaceFirst(page("home"));
        QVariant result;
        bool done = false;
        auto task = pushAndRemember(nav, dialogBox("second"), RouteKind(kind), &result, &done);
        QCOMPARE(nav->depth(), 2);
        QVERIFY(!done);
        QVERIFY(nav->pop(QStringLiteral("elegido")));
        // The awaiting coroutine may resume through the event loop, so the flag is waited for
        // instead of being read straight after pop.
        QVERIFY(waitUntil([&] { return done; }));
        QCOMPARE(result.toString(), QStringLiteral("elegido"));
        QCOMPARE(nav->depth(), 1);
        QVERIFY(!nav->pop());  // the first route never goes
    }

    void pagesCoverPagesButDialogsLeaveThemVisible() {
        AppFrame frame;
        frame.resize(800, 600);
        frame.show();
        AppNavigator* nav = frame.navigator();
        nav->replaceFirst(page("home"));
        QWidget* home = nav->first()->host();
        nav->push(dialogBox("dialog"), RouteKind::Dialog);
        QVERIFY(home->isVisible());
        Route* p = nav->push(page("detail"));
        QVERIFY(!home->isVisible());
        QCOMPARE(p->host()->geometry(), QRect(0, 0, 800, 600));
        // Takes off only the detail page. The dialog pushed before it stays open, and the first
        // page shows again beneath it.
        nav->pop();
        QVERIFY(home->isVisible());
    }

    // Tab and Shift+Tab walk the controls of an open dialog or sheet and
    // come round inside it: the page under it and the window's title bar
    // are out of reach until it closes.
    void tabStaysInsideAnOpenDialog_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("forward");
        QTest::newRow("dialog, Tab") << int(RouteKind::Dialog) << true;
        QTest::newRow("dialog, Shift+Tab") << int(RouteKind::Dialog) << false;
        QTest::newRow("sheet, Tab") << int(RouteKind::BottomSheet) << true;
    }
    void tabStaysInsideAnOpenDialog() {
        QFETCH(int, kind);
        QFETCH(bool, forward);
        AppFrame frame;
        frame.resize(800, 600);
        frame.show();
        QApplication::setActiveWindow(&frame);
        // QApplication::focusWidget() is null while no window of the program is active, so the
        // focus checks below depend on this wait.
        QVERIFY(QTest::qWaitForWindowActive(&frame));
        AppNavigator* nav = frame.navigator();
        auto* home = new QWidget;
        auto* under = new QPushButton(QStringLiteral("Debajo"), home);
        under->setObjectName(QStringLiteral("under"));
        // Made after the other button, so it follows it in Qt's default Tab order; the last check
        // of this test relies on that.
        auto* beside = new QPushButton(QStringLiteral("Al lado"), home);
        beside->setGeometry(0, 60, 100, 30);
        nav->replaceFirst(home);
        auto* box = new QWidget;
        box->setFixedSize(300, 120);
        auto* row = new QHBoxLayout(box);
        QList<QPushButton*> inside;
        for (const char* name : {"uno", "dos", "tres"}) {
            auto* b = new QPushButton(QString::fromLatin1(name), box);
            b->setObjectName(QString::fromLatin1(name));
            row->addWidget(b);
            inside << b;
        }
        Route* r = nav->push(box, RouteKind(kind));
        inside.first()->setFocus(Qt::OtherFocusReason);
        QSet<QWidget*> reached;
        // Seven presses over three buttons go round more than twice. Forward from "uno" that is
        // dos, tres, uno, dos, tres, uno, dos, so the wrap at the end is crossed as well.
        for (int i = 0; i < 7; ++i) {
            QWidget* now = QApplication::focusWidget();
            QVERIFY(now);
            QTest::keyClick(now, Qt::Key_Tab, forward ? Qt::NoModifier : Qt::ShiftModifier);
            QWidget* next = QApplication::focusWidget();
            QVERIFY2(next && r->host()->isAncestorOf(next),
                     qPrintable(next ? next->objectName() + QStringLiteral(" / ") +
                                           QString::fromLatin1(next->metaObject()->className())
                                     : QStringLiteral("nothing")));
            reached.insert(next);
        }
        // Staying inside is not enough: focus stuck on a single button would pass the loop, so
        // each button must also have been visited.
        for (QPushButton* b : inside) QVERIFY2(reached.contains(b), qPrintable(b->objectName()));
        // Closed, the page's controls take Tab again.
        nav->pop();
        // Focus is set by hand so that the check does not depend on where closing the dialog
        // leaves it.
        under->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(under, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), beside);
    }

    void barrierTapDismissesOnlyWhenAllowed_data() {
        QTest::addColumn<bool>("dismissible");
        QTest::newRow("dismissible") << true;
        QTest::newRow("not dismissible") << false;
    }
    void barrierTapDismissesOnlyWhenAllowed() {
        QFETCH(bool, dismissible);
        AppFrame frame;
        frame.resize(800, 600);
        frame.show();
        AppNavigator* nav = frame.navigator();
        nav->replaceFirst(page("home"));
        RouteOptions options;
        options.barrierDismissible = dismissible;
        Route* r = nav->push(dialogBox("d"), RouteKind::Dialog, options);
        QCOMPARE(r->content()->geometry(), QRect(300, 250, 200, 100));  // centred
        // The point (10, 10) lies outside the content's rectangle, which starts at (300, 250), so
        // the click lands on the barrier.
        QTest::mouseClick(r->host(), Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(nav->depth(), dismissible ? 1 : 2);
        // A click on the content itself never dismisses.
        if (!dismissible) {
            // Without a position, mouseClick hits the middle of the widget. The route is used
            // again only in the case where it is still on the stack.
            QTest::mouseClick(r->content(), Qt::LeftButton);
            QCOMPARE(nav->depth(), 2);
        }
    }

    void backActionRespectsTheRoute() {
        AppFrame frame;
        frame.resize(800, 600);
        frame.show();
        AppNavigator* nav = frame.navigator();
        nav->replaceFirst(page("home"));
        RouteOptions stay;
        stay.popOnBack = false;
        Route* locked = nav->push(dialogBox("locked"), RouteKind::Dialog, stay);
        QTest::keyClick(locked->content(), Qt::Key_Escape);
        QCOMPARE(nav->depth(), 2);
        // Depth goes from 2 to 3 here and Escape brings it back to 2; the check on top() then
        // shows that the upper dialog went and the locked one stayed.
        Route* open = nav->push(dialogBox("open"), RouteKind::Dialog);
        QTest::keyClick(open->content(), Qt::Key_Escape);
        QCOMPARE(nav->depth(), 2);
        QCOMPARE(nav->top(), locked);
    }

    void replaceFirstKeepsPushedRoutes() {
        AppFrame frame;
        frame.resize(800, 600);
        frame.show();
        AppNavigator* nav = frame.navigator();
        nav->replaceFirst(page("windows-pc"));
        // A QPointer turns null when its widget is deleted, which shows that the replaced page is
        // destroyed and not merely hidden. The deletion may come later, hence the wait below.
        QPointer<QWidget> oldFirst = nav->first()->content();
        Route* dialog = nav->push(dialogBox("open dialog"), RouteKind::Dialog);
        nav->replaceFirst(page("windows-economy"));
        QCOMPARE(nav->depth(), 2);
        QCOMPARE(nav->top(), dialog);
        QCOMPARE(nav->first()->content()->objectName(), QStringLiteral("windows-economy"));
        QVERIFY(waitUntil([&] { return oldFirst.isNull(); }));
        QVERIFY(dialog->host()->isVisible());
        // Signing out resets everything to a new first route.
        nav->resetTo(page("login"));
        // Unlike replaceFirst, which left the depth at 2, the reset drops the open dialog too.
        QCOMPARE(nav->depth(), 1);
        QCOMPARE(nav->first()->content()->objectName(), QStringLiteral("login"));
    }

    void routesCompleteWhenTheNavigatorGoes() {
        // Starts as a valid value, so an invalid one at the end proves that the coroutine wrote to
        // it.
        QVariant result = QStringLiteral("untouched");
        bool done = false;
        {
            // At the end of this scope the task handle goes first and the frame after it, with the
            // route still open. The result and the flag live outside because the coroutine writes
            // to them during or after that teardown.
            AppFrame frame;
            frame.navigator()->replaceFirst(page("home"));
            auto task = pushAndRemember(frame.navigator(), page("x"), RouteKind::Page, &result, &done);
            Q_UNUSED(task);
        }
        QVERIFY(waitUntil([&] { return done; }));
        QVERIFY(!result.isValid());
    }

    void overlaysStayAboveDialogsAndSnackBarsAboveAll() {
        AppFrame frame;
        frame.resize(800, 600);
        frame.show();
        frame.navigator()->replaceFirst(page("home"));
        auto* banner = new QLabel(QStringLiteral("Sin conexión"));
        banner->setFixedHeight(30);
        frame.addOverlay(banner, LayerStack::topBanner(40));
        Route* dialog = frame.navigator()->push(dialogBox("d"), RouteKind::Dialog);
        Q_UNUSED(dialog);
        // The banner keeps its height of 30, starts 40 down and takes the frame's full width, so
        // it covers y from 40 to 69; the point at y = 50 below is inside it.
        QCOMPARE(banner->geometry(), QRect(0, 40, 800, 30));
        // What lies under a point of the banner is the banner, not the
        // dialog's barrier pushed after it.
        QCOMPARE(frame.childAt(QPoint(400, 50)), banner);
        // Outside the banner, the barrier takes the clicks.
        QVERIFY(frame.childAt(QPoint(400, 500)) != banner);
        frame.snackBars()->show(QStringLiteral("Hola"));
        // Lets pending layout and show events run before the bar's geometry is read.
        QApplication::processEvents();
        const QRect snack = frame.snackBars()->geometry();
        QVERIFY(snack.bottom() < 600 && snack.height() > 0);
        // childAt returns the deepest widget at the point, so a label inside the bar counts as
        // well as the bar itself.
        QVERIFY(frame.snackBars()->isAncestorOf(frame.childAt(snack.center())) ||
                frame.childAt(snack.center()) == frame.snackBars());
    }

    void registryLookupWalksUpToTheNearestHost() {
        struct Thing {
            int n;
        };
        // Declared before the widgets they are attached to, so they are destroyed after them.
        ServiceRegistry outer, inner;
        int created = 0;
        outer.add<Thing>([&] {
            ++created;
            return std::make_shared<Thing>(Thing{1});
        });
        inner.addInstance(std::make_shared<Thing>(Thing{2}));
        QWidget root;
        outer.attachTo(&root);
        auto* middle = new QWidget(&root);
        auto* leaf = new QWidget(middle);
        QCOMPARE(created, 0);  // created on first read
        QCOMPARE(ServiceRegistry::of(leaf).get<Thing>()->n, 1);
        QCOMPARE(ServiceRegistry::of(leaf).get<Thing>().get(), ServiceRegistry::of(&root).get<Thing>().get());
        // Three reads, through the leaf and through the root, ran the factory once: the object is
        // kept and shared.
        QCOMPARE(created, 1);
        inner.attachTo(middle);
        // The same leaf now finds the registry on its parent before the one on the root, so an
        // earlier lookup does not pin the answer.
        QCOMPARE(ServiceRegistry::of(leaf).get<Thing>()->n, 2);
        // Neither registry holds this type, and the lookup gives a null pointer.
        QVERIFY(!ServiceRegistry::of(leaf).get<QString>());
    }
};

QTEST_MAIN(TestNavigator)
#include "tst_navigator.moc"
