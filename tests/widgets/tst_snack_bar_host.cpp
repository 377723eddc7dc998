/*
 * Checks the queue of short messages in a window: one shows at a time, the next follows on a
 * timeout or on hideCurrent(), and clear() drops everything. Each test builds its own AppFrame and
 * takes the host from it. showSnackBar() reaches the same host from a widget inside the window.
 */
#include "core/app_frame.h"
#include "core/navigator.h"
#include "support/test_env.h"
#include "widgets/snack_bar_host.h"

#include <QLabel>
#include <QtTest>

class TestSnackBarHost : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void queuedOneAfterAnother() {
        AppFrame frame;
        frame.resize(800, 600);
        frame.show();
        SnackBarHost* host = frame.snackBars();
        QSignalSpy shown(host, &SnackBarHost::shown);
        host->show(QStringLiteral("uno"), 50);
        host->show(QStringLiteral("dos"), 50);
        QCOMPARE(host->currentText(), QStringLiteral("uno"));
        QCOMPARE(host->queuedCount(), 1);
        QVERIFY(host->isVisible());
        // The first message was shown during show() itself, so this waits for the second, and the
        // count below is 2.
        QVERIFY(shown.wait());
        QCOMPARE(host->currentText(), QStringLiteral("dos"));
        QCOMPARE(shown.count(), 2);
        QSignalSpy hidden(host, &SnackBarHost::hidden);
        QVERIFY(hidden.wait());
        QVERIFY(!host->isVisible());
        QVERIFY(host->currentText().isEmpty());
    }

    void hideCurrentShowsTheNextAtOnce() {
        AppFrame frame;
        frame.resize(800, 600);
        frame.show();
        SnackBarHost* host = frame.snackBars();
        host->show(QStringLiteral("uno"));
        host->show(QStringLiteral("dos"));
        host->hideCurrent();
        QCOMPARE(host->currentText(), QStringLiteral("dos"));
        // Drops the visible message as well as the waiting ones.
        host->clear();
        QVERIFY(host->currentText().isEmpty());
        QCOMPARE(host->queuedCount(), 0);
    }

    void foundFromAnyWidgetOfTheWindow() {
        AppFrame frame;
        frame.resize(800, 600);
        frame.show();
        frame.navigator()->replaceFirst(new QLabel(QStringLiteral("home")));
        Route* r = frame.navigator()->push(new QLabel(QStringLiteral("dialog")), RouteKind::Dialog);
        // The message goes in through the dialog's content and must come out at the frame's own
        // host, with its tags as literal text.
        showSnackBar(r->content(), QStringLiteral("<b>no es html</b>"));
        QCOMPARE(frame.snackBars()->currentText(), QStringLiteral("<b>no es html</b>"));
        auto* label = frame.snackBars()->findChild<QLabel*>();
        QCOMPARE(label->textFormat(), Qt::PlainText);
        // A widget outside any window gives up quietly.
        QLabel loose;
        showSnackBar(&loose, QStringLiteral("nada"));
    }
};

QTEST_MAIN(TestSnackBarHost)
#include "tst_snack_bar_host.moc"
