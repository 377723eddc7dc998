/*
 * Runs the loading dialog and the coroutine helper that shows it while a task works. Apart from
 * the rotation test, the tests put a plain label in an AppFrame as its first route, give
 * runWithMusicLoadingDialog a callable that returns a task, and drain the outcome with await. They
 * then compare the value or exception and the navigator's depth, where 1 means that only the label
 * is left. The dialog's time scale is static state shared by the tests, so init puts it back to
 * 1.0 before each one.
 */
#include "core/app_frame.h"
#include "platform/await_signal.h"
#include "core/navigator.h"
#include "support/screenshots.h"
#include "support/test_env.h"
#include "widgets/music_loading_dialog.h"

#include <QLabel>
#include <QPointer>
#include <QtTest>
#include <QCoro/QCoroTimer>
#include <stdexcept>

namespace {
// Both arguments are taken by value, so they live in the coroutine frame while sleepMs is
// suspended.
QCoro::Task<int> valueAfter(int ms, int value) {
    co_await sleepMs(ms);
    co_return value;
}
// The co_await makes this a coroutine, so the exception is stored in the task and surfaces where
// the task is awaited, not at the call.
QCoro::Task<int> failAfter(int ms) {
    co_await sleepMs(ms);
    throw std::runtime_error("radio no disponible");
}
// Null covers two cases: a navigator without routes, and a top route whose content is some other
// widget.
MusicLoadingDialog* shownDialog(AppNavigator* nav) {
    Route* top = nav->top();
    return top ? qobject_cast<MusicLoadingDialog*>(top->content()) : nullptr;
}
}  // namespace

class TestMusicLoadingDialog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The rotation test sets the scale to 0.02, and that value would otherwise carry over into the
    // tests after it.
    void init() { MusicLoadingDialog::setTimeScaleForTests(1.0); }

    // Each expected list holds the first message and three later samples. With a, b, c the fourth
    // sample wraps round to a.
    void messagesRotateInOrder_data() {
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("three") << QStringList{"a", "b", "c"} << QStringList{"a", "b", "c", "a"};
        QTest::newRow("one never changes") << QStringList{"solo"} << QStringList{"solo", "solo", "solo", "solo"};
        // Without messages the dialog shows its fallback text, and all four samples must read the
        // same.
        QTest::newRow("empty list")
            << QStringList{} << QStringList(4, MusicLoadingDialog::kFallbackMessage);
    }
    void messagesRotateInOrder() {
        QFETCH(QStringList, messages);
        QFETCH(QStringList, expected);
        // Set ahead of the constructor, so the dialog is never built at the scale of 1.0 left by
        // init.
        MusicLoadingDialog::setTimeScaleForTests(0.02);
        MusicLoadingDialog dialog(QStringLiteral("Creando radio"), messages, QColor(Qt::red), QStringLiteral("radio"));
        QSignalSpy changed(&dialog, &MusicLoadingDialog::messageChanged);
        QStringList seen{dialog.currentMessage()};
        // Starts at 1 because the message shown on construction is already in the list.
        for (int i = 1; i < 4; ++i) {
            // With two or more messages each step waits for one change. With none or one there is
            // no signal to wait for, so a fixed pause gives an unwanted change the chance to show.
            if (messages.size() > 1) QVERIFY(changed.wait());
            else QTest::qWait(40);
            seen << dialog.currentMessage();
        }
        QCOMPARE(seen, expected);
        if (messages.size() <= 1) QCOMPARE(changed.count(), 0);
    }

    void returnsTheResultAndClosesTheDialog() {
        AppFrame frame;
        frame.resize(900, 700);
        frame.show();
        setRootNavigator(frame.navigator());
        frame.navigator()->replaceFirst(new QLabel(QStringLiteral("home")));
        bool sawDialog = false;
        auto task = runWithMusicLoadingDialog<int>(&frame, QStringLiteral("Creando tu radio"),
                                                   {QStringLiteral("Buscando canciones..."), QStringLiteral("Casi listo")},
                                                   QColor(0xFF, 0x57, 0x2F), QStringLiteral("radio"),
                                                   [&]() -> QCoro::Task<int> {
                                                       // The dialog exists before the task starts.
                                                       sawDialog = shownDialog(frame.navigator()) != nullptr;
                                                       if (sawDialog) Screenshots::save(&frame, "music_loading_dialog");
                                                       // The lambda has no co_await of its own, so it is an
                                                       // ordinary function: it runs to its end when called
                                                       // and hands on the task of valueAfter.
                                                       return valueAfter(30, 42);
                                                   });
        QCOMPARE(await(std::move(task)), 42);
        QVERIFY(sawDialog);
        QCOMPARE(frame.navigator()->depth(), 1);
        // The root navigator is global while the frame lives on this stack, so the pointer is
        // cleared before the frame goes.
        setRootNavigator(nullptr);
    }

    void rethrowsAfterClosing() {
        AppFrame frame;
        frame.resize(900, 700);
        frame.show();
        frame.navigator()->replaceFirst(new QLabel(QStringLiteral("home")));
        auto task = runWithMusicLoadingDialog<int>(&frame, QStringLiteral("Radio"), {}, QColor(Qt::red),
                                                   QStringLiteral("radio"), [] { return failAfter(20); });
        // The waiting helper of the test cannot see an exception itself: catch
        // it inside a coroutine of our own.
        auto caught = [](QCoro::Task<int> t) -> QCoro::Task<QString> {
            try {
                // The task came in by value, so this coroutine owns it across the suspension. If
                // it ends without throwing, the empty string below makes the comparison fail.
                co_await std::move(t);
            } catch (const std::runtime_error& e) {
                co_return QString::fromUtf8(e.what());
            }
            co_return QString();
        };
        QCOMPARE(await(caught(std::move(task))), QStringLiteral("radio no disponible"));
        QCOMPARE(frame.navigator()->depth(), 1);
    }

    void cannotBeDismissedAndClosesAtOnceForAnInstantTask() {
        AppFrame frame;
        frame.resize(900, 700);
        frame.show();
        AppNavigator* nav = frame.navigator();
        nav->replaceFirst(new QLabel(QStringLiteral("home")));
        bool dismissedEarly = false;
        auto task = runWithMusicLoadingDialog<int>(&frame, QStringLiteral("Radio"), {"a"}, QColor(Qt::red),
                                                   QStringLiteral("radio"), [&]() -> QCoro::Task<int> {
                                                       // Three ways out are tried while the dialog is up: a
                                                       // click near the host's corner, Escape and maybePop.
                                                       // Depth 2 is the label plus the dialog. The outcome
                                                       // goes into a flag because QVERIFY returns without a
                                                       // value and cannot be used in a lambda that returns
                                                       // a task.
                                                       Route* r = nav->top();
                                                       QTest::mouseClick(r->host(), Qt::LeftButton, {}, QPoint(5, 5));
                                                       QTest::keyClick(r->content(), Qt::Key_Escape);
                                                       nav->maybePop();
                                                       dismissedEarly = nav->depth() != 2;
                                                       return valueAfter(10, 7);
                                                   });
        QCOMPARE(await(std::move(task)), 7);
        QVERIFY(!dismissedEarly);
        QCOMPARE(nav->depth(), 1);

        // This task ends without ever suspending, so the helper has to take down its route with no
        // wait in between.
        auto instant = runWithMusicLoadingDialog<QString>(
            &frame, QStringLiteral("Radio"), {}, QColor(Qt::red), QStringLiteral("radio"),
            []() -> QCoro::Task<QString> { co_return QStringLiteral("ya"); });
        QCOMPARE(await(std::move(instant)), QStringLiteral("ya"));
        QCOMPARE(nav->depth(), 1);
    }

    void screenGoingAwayTakesTheDialogAndTheResultStillArrives() {
        // On the heap because the callable below deletes it while the helper is still running.
        auto* frame = new AppFrame();
        frame->resize(900, 700);
        frame->show();
        frame->navigator()->replaceFirst(new QLabel(QStringLiteral("home")));
        QPointer<MusicLoadingDialog> dialog;
        auto task = runWithMusicLoadingDialog<int>(frame, QStringLiteral("Radio"), {"a", "b"}, QColor(Qt::red),
                                                   QStringLiteral("radio"), [&]() -> QCoro::Task<int> {
                                                       dialog = shownDialog(frame->navigator());
                                                       // The dialog goes with the frame before the task is
                                                       // awaited. The helper must notice that and still
                                                       // deliver the 9.
                                                       delete frame;
                                                       return valueAfter(20, 9);
                                                   });
        QCOMPARE(await(std::move(task)), 9);
        QVERIFY(dialog.isNull());
    }

    void closesOnlyItsOwnRoute() {
        AppFrame frame;
        frame.resize(900, 700);
        frame.show();
        AppNavigator* nav = frame.navigator();
        nav->replaceFirst(new QLabel(QStringLiteral("home")));
        Route* above = nullptr;
        auto task = runWithMusicLoadingDialog<int>(&frame, QStringLiteral("Radio"), {}, QColor(Qt::red),
                                                   QStringLiteral("radio"), [&]() -> QCoro::Task<int> {
                                                       // Puts another route over the dialog, so the depth
                                                       // goes 1, 2, 3 and back to 2. Simply popping the top
                                                       // one would close this route and leave the dialog.
                                                       above = nav->push(new QLabel(QStringLiteral("otra")),
                                                                         RouteKind::Dialog);
                                                       return valueAfter(10, 1);
                                                   });
        QCOMPARE(await(std::move(task)), 1);
        QCOMPARE(nav->depth(), 2);
        QCOMPARE(nav->top(), above);
    }
};

QTEST_MAIN(TestMusicLoadingDialog)
#include "tst_music_loading_dialog.moc"
