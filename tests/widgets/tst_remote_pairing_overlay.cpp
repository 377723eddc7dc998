/*
 * Drives the pairing overlay through a fake playback service. A test publishes pending requests or
 * a remote state on the service's notifiers, waits for the dialog this brings up, works its
 * widgets, and compares the answers and commands the fake has recorded. A fresh fake is installed
 * before each test builds its OverlayHost, and removed after that host is gone. Dialogs come and
 * go through the event loop, so a change is awaited by polling, while the absence of one is
 * checked after draining the posted events.
 */
#include "services/network_health_service.h"
#include "services/remote_playback_service.h"
#include "services/window_layout_mode_controller.h"
#include "support/event_barrier.h"
#include "support/overlay_host.h"
#include "widgets/remote_pairing_overlay.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>

namespace {
// A remote service with a session of its own making: records every answer
// and command; commands succeed unless told otherwise.
class FakeRemoteService : public RemotePlaybackService {
public:
    // Answers and commands share this list in the order they arrive. A command that asked for a
    // refreshed state gets the suffix " fresh", so a submit is recorded as "remote_search_submit
    // fresh" and a preview as plain "remote_search_update".
    QStringList calls;
    // Filled by sendCommand alone: approvals and rejections add to calls but not here, so the two
    // lists line up only while no pairing request has been answered.
    QList<Json> payloads;
    // Read at each command. A command that is made to fail is still recorded in both lists.
    bool commandsSucceed = true;
    bool hasActiveSession() const override { return true; }
    // A QCoro task starts at once and this body never awaits, so the call is already recorded when
    // the caller gets the task back.
    QCoro::Task<bool> sendCommand(QString action, Json payload, bool refreshState) override {
        calls << action + (refreshState ? QStringLiteral(" fresh") : QString());
        payloads << payload;
        co_return commandsSucceed;
    }
    QCoro::Task<void> approveRequest(QString requestId, bool alwaysTrust, QString scope) override {
        // Gives lines such as "approve r9 trust queue_only". The arg() overload taking several
        // strings fills all markers in one pass, so a percent sign inside an id is not expanded
        // again.
        calls << QStringLiteral("approve %1 %2 %3").arg(requestId, alwaysTrust ? "trust" : "once", scope);
        // The list changes before the task completes, so the overlay is told of the shorter list
        // while its own answer is still in progress.
        drop(requestId);
        co_return;
    }
    QCoro::Task<void> rejectRequest(QString requestId) override {
        calls << QStringLiteral("reject ") + requestId;
        drop(requestId);
        co_return;
    }
    // As the relay does after an answer: the server lists the request no more.
    void drop(const QString& requestId) {
        // Publishes a rebuilt list with a single setValue, keeping the order of the remaining
        // requests. An id that is not in the list leaves the contents as they were.
        QList<RemotePairRequest> left;
        for (const RemotePairRequest& r : pendingRequestsNotifier.value())
            if (r.requestId != requestId) left << r;
        pendingRequestsNotifier.setValue(left);
    }
};

// The user id is derived from the request id, so "r2" belongs to user "u-r2"; the account lines
// checked below rely on that.
RemotePairRequest pairRequest(const QString& id, const QString& name, const QString& username) {
    RemotePairRequest r;
    r.requestId = id;
    r.controllerUserId = QStringLiteral("u-") + id;
    r.controllerName = name;
    r.controllerUsername = username;
    r.controllerType = QStringLiteral("android");
    return r;
}

// Builds a new state object on each call. Two calls with the same id therefore give distinct
// pointers carrying the same request, which is how a repeated state is imitated.
std::shared_ptr<const RemotePlaybackState> withTextRequest(const QString& id, const QString& type = QStringLiteral("search"),
                                                           const QString& initial = QString()) {
    RemotePlaybackState s;
    RemoteTextInputRequest t;
    t.id = id;
    t.type = type;
    t.title = QStringLiteral("Buscar en Vexa TV");
    t.hint = QStringLiteral("Canción, artista o álbum");
    t.initialValue = initial;
    s.textInputRequest = t;
    return std::make_shared<const RemotePlaybackState>(s);
}
}  // namespace

// Qt Test runs init before and cleanup after each test function, and again for each data row, so
// no row sees the calls of another.
class TestRemotePairingOverlay : public QObject {
    Q_OBJECT
    FakeRemoteService* fake = nullptr;

private Q_SLOTS:
    void init() {
        TestEnv::resetAll();
        NetworkHealthService::resetForTests();
        WindowLayoutModeController::resetForTests();
        auto service = std::make_unique<FakeRemoteService>();
        // Taken before the move, which empties the unique_ptr. The pointer is for looking only:
        // the service slot owns the fake until cleanup replaces it.
        fake = service.get();
        RemotePlaybackService::setInstance(std::move(service));
    }
    void cleanup() {
        // The test's OverlayHost is a local variable and is already destroyed here, so the overlay
        // goes before the service it listens to.
        RemotePlaybackService::setInstance(nullptr);
        fake = nullptr;
    }

    // Requests are asked in list order, not by id: r2 stands first and is asked first.
    void twoRequestsAreAskedOneAfterTheOther() {
        OverlayHost h;
        fake->pendingRequestsNotifier.setValue(
            {pairRequest(QStringLiteral("r2"), QStringLiteral("Teléfono de Ana"), QStringLiteral("ana")),
             pairRequest(QStringLiteral("r1"), QStringLiteral("Tableta"), QString())});
        QVERIFY(waitUntil([&] { return h.topDialog<RemotePairingDialog>() != nullptr; }));
        auto* dialog = h.topDialog<RemotePairingDialog>();
        // Two levels are the page underneath and the dialog; a depth of 1 at the end means the
        // dialog has closed and no other has opened.
        QCOMPARE(h.navigator()->depth(), 2);
        // A click beside the dialog must not close it, because a pairing request needs an explicit
        // yes or no.
        QVERIFY(!h.navigator()->top()->options().barrierDismissible);
        QCOMPARE(dialog->titleLabel()->text(), QStringLiteral("Solicitud de control remoto"));
        const QStringList texts = [&] {
            QStringList t;
            for (QLabel* l : dialog->findChildren<QLabel*>()) t << l->text();
            return t;
        }();
        QVERIFY(texts.contains(QStringLiteral("Teléfono de Ana quiere conectarse a este dispositivo.")));
        // Who asks: the account's name and its id.
        QVERIFY(texts.contains(QStringLiteral("Cuenta: ana (ID u-r2)")));
        QVERIFY(texts.contains(QStringLiteral("Dispositivo: android")));
        // Full control is preselected.
        QCOMPARE(dialog->scopeBox()->currentData().toString(), QStringLiteral("full_control"));
        QCOMPARE(dialog->scopeBox()->currentText(), QStringLiteral("Control total"));
        QVERIFY(!dialog->trustBox()->isChecked());
        // Refused: the first request is answered, the second asked at once.
        QTest::mouseClick(dialog->rejectButton(), Qt::LeftButton);
        // The old dialog may be deleted by now, so its pointer is only compared and not followed.
        QVERIFY(waitUntil([&] {
            auto* next = h.topDialog<RemotePairingDialog>();
            return next && next != dialog;
        }));
        // Still a single entry: bringing up the second dialog must not answer anything by itself.
        QCOMPARE(fake->calls, QStringList{QStringLiteral("reject r2")});
        // Without a user name the account is its id.
        auto* second = h.topDialog<RemotePairingDialog>();
        QCOMPARE(second->findChild<QLabel*>(QStringLiteral("pairAccount"))->text(), QStringLiteral("Cuenta: u-r1"));
        QTest::mouseClick(second->approveButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return fake->calls.size() == 2; }));
        QCOMPARE(fake->calls.last(), QStringLiteral("approve r1 once full_control"));
        QVERIFY(waitUntil([&] { return !h.overlay<RemotePairingOverlay>()->requestInDialog(); }));
        // Gives a dialog that was wrongly queued the chance to appear before the depth is checked.
        drainPostedEvents();
        QCOMPARE(h.navigator()->depth(), 1);
    }

    // An index of -1 leaves the scope box untouched, 0 is full control and 1 is queue only. The
    // rows with -1 and 0 must send the same text, which ties the preselected entry to full
    // control.
    void whatIsChosenIsWhatIsSent_data() {
        QTest::addColumn<int>("scopeIndex");
        QTest::addColumn<bool>("trust");
        QTest::addColumn<QString>("sent");
        QTest::newRow("preselected") << -1 << false << "approve r9 once full_control";
        QTest::newRow("queue only, trusted") << 1 << true << "approve r9 trust queue_only";
        QTest::newRow("full control") << 0 << false << "approve r9 once full_control";
        QTest::newRow("full control, trusted") << 0 << true << "approve r9 trust full_control";
    }
    void whatIsChosenIsWhatIsSent() {
        QFETCH(int, scopeIndex);
        QFETCH(bool, trust);
        QFETCH(QString, sent);
        OverlayHost h;
        fake->pendingRequestsNotifier.setValue({pairRequest(QStringLiteral("r9"), QStringLiteral("PC"), QStringLiteral("leo"))});
        QVERIFY(waitUntil([&] { return h.topDialog<RemotePairingDialog>() != nullptr; }));
        auto* dialog = h.topDialog<RemotePairingDialog>();
        // setCurrentIndex(-1) would clear the selection instead of keeping the default, so the
        // untouched row skips the call.
        if (scopeIndex >= 0) dialog->scopeBox()->setCurrentIndex(scopeIndex);
        // The sentence beside the box toggles it too.
        if (trust) QTest::mouseClick(dialog->findChild<ClickableLabel*>(), Qt::LeftButton);
        QCOMPARE(dialog->trustBox()->isChecked(), trust);
        // A new list while the dialog is open does not open a second one.
        fake->pendingRequestsNotifier.setValue({pairRequest(QStringLiteral("r10"), QStringLiteral("Otro"), QString()),
                                                pairRequest(QStringLiteral("r9"), QStringLiteral("PC"), QStringLiteral("leo"))});
        // The overlay has now seen r10 at the head of the list; the depth must stay at 2 and the
        // open dialog must still answer for r9.
        drainPostedEvents();
        QCOMPARE(h.navigator()->depth(), 2);
        // Takes r10 out again before answering. Approving r9 then empties the list; with r10 left
        // in it, another dialog would follow and the final depth could not be 1.
        fake->pendingRequestsNotifier.setValue({pairRequest(QStringLiteral("r9"), QStringLiteral("PC"), QStringLiteral("leo"))});
        QTest::mouseClick(dialog->approveButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return !fake->calls.isEmpty(); }));
        QCOMPARE(fake->calls, QStringList{sent});
        QVERIFY(waitUntil([&] { return !h.overlay<RemotePairingOverlay>()->requestInDialog(); }));
        QCOMPARE(h.navigator()->depth(), 1);
    }

    void aTextRequestPreviewsAfterTheDelayAndSubmits() {
        OverlayHost h;
        fake->remoteStateNotifier.setValue(withTextRequest(QStringLiteral("t1"), QStringLiteral("search"), QStringLiteral("ro")));
        QVERIFY(waitUntil([&] { return h.topDialog<RemoteTextInputDialog>() != nullptr; }));
        auto* dialog = h.topDialog<RemoteTextInputDialog>();
        QCOMPARE(dialog->titleLabel()->text(), QStringLiteral("Buscar en Vexa TV"));
        QCOMPARE(dialog->field()->text(), QStringLiteral("ro"));
        // The cursor stands after the initial "ro", so the keys typed next are appended: "ro" and
        // "sali" give "rosali".
        QCOMPARE(dialog->field()->cursorPosition(), 2);
        QCOMPARE(dialog->field()->placeholderText(), QStringLiteral("Canción, artista o álbum"));
        QCOMPARE(dialog->focusWidget(), dialog->field());
        // Four quick keys: one update, after the last one.
        QElapsedTimer typed;
        QTest::keyClicks(dialog->field(), QStringLiteral("sali"));
        // Started after the last key, so the measured time begins slightly later than the
        // overlay's own delay. The 20 ms allowance below covers that gap and the timer's
        // imprecision.
        typed.start();
        QVERIFY(waitUntil([&] { return !fake->calls.isEmpty(); }));
        QVERIFY(typed.elapsed() >= RemotePairingOverlay::kPreviewMs - 20);
        // One entry for four keys shows that each key restarts the delay instead of adding an
        // update of its own.
        QCOMPARE(fake->calls, QStringList{QStringLiteral("remote_search_update")});
        QCOMPARE(fake->payloads.last(), (Json{{"requestId", "t1"}, {"value", "rosali"}}));
        // Confirmed with the keyboard's action: the trimmed text, waiting for a fresh state.
        QTest::keyClicks(dialog->field(), QStringLiteral("a  "));
        // The field holds "rosalia" and two spaces here; the payload must carry the word without
        // them. Return arrives before the preview delay for these last keys has run out.
        QTest::keyClick(dialog->field(), Qt::Key_Return);
        QVERIFY(waitUntil([&] { return fake->calls.contains(QStringLiteral("remote_search_submit fresh")); }));
        QCOMPARE(fake->payloads.last(), (Json{{"requestId", "t1"}, {"value", "rosalia"}}));
        // The pending preview went with the dialog.
        QVERIFY(waitUntil([&] { return !h.overlay<RemotePairingOverlay>()->textRequestInDialog(); }));
        drainPostedEvents();
        // A timer still running here could send an update for a request that has already been
        // submitted.
        for (QTimer* t : h.overlay<RemotePairingOverlay>()->findChildren<QTimer*>()) QVERIFY(!t->isActive());
        QCOMPARE(h.app()->snackBars()->currentText(), QString());
        // The same request in the next states does not reopen the dialog.
        RemotePlaybackState again = *withTextRequest(QStringLiteral("t1"));
        // Changes something unrelated to the request, as playback progress would, so the overlay
        // gets a different state that still carries t1.
        again.positionMs = 1234;
        fake->remoteStateNotifier.setValue(std::make_shared<const RemotePlaybackState>(again));
        drainPostedEvents();
        QCOMPARE(h.navigator()->depth(), 1);
        QCOMPARE(h.overlay<RemotePairingOverlay>()->handledTextRequests(), QStringList{QStringLiteral("t1")});
    }

    void cancelAndEmptyConfirmationAreCancels_data() {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("cancelled") << false;
        QTest::newRow("confirmed with spaces") << true;
    }
    // Both buttons must end in the same command. Three spaces trim to nothing, so confirming them
    // counts as a cancel and no submit may be recorded.
    void cancelAndEmptyConfirmationAreCancels() {
        QFETCH(bool, confirm);
        OverlayHost h;
        fake->remoteStateNotifier.setValue(withTextRequest(QStringLiteral("t2")));
        QVERIFY(waitUntil([&] { return h.topDialog<RemoteTextInputDialog>() != nullptr; }));
        auto* dialog = h.topDialog<RemoteTextInputDialog>();
        dialog->field()->setText(QStringLiteral("   "));
        QTest::mouseClick(confirm ? dialog->searchButton() : dialog->cancelButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return fake->calls.contains(QStringLiteral("remote_search_cancel")); }));
        // A cancel names the request and carries no value.
        QCOMPARE(fake->payloads.last(), (Json{{"requestId", "t2"}}));
        QVERIFY(!fake->calls.contains(QStringLiteral("remote_search_submit fresh")));
        QVERIFY(waitUntil([&] { return !h.overlay<RemotePairingOverlay>()->textRequestInDialog(); }));
        drainPostedEvents();
        QCOMPARE(h.app()->snackBars()->currentText(), QString());
    }

    void aFailedSubmitSaysSo() {
        OverlayHost h;
        fake->commandsSucceed = false;
        fake->remoteStateNotifier.setValue(withTextRequest(QStringLiteral("t3")));
        QVERIFY(waitUntil([&] { return h.topDialog<RemoteTextInputDialog>() != nullptr; }));
        // Connected before the click, so the message cannot be missed; the signal's first argument
        // is its text.
        QSignalSpy shown(h.app()->snackBars(), &SnackBarHost::shown);
        auto* dialog = h.topDialog<RemoteTextInputDialog>();
        dialog->field()->setText(QStringLiteral("jazz"));
        QTest::mouseClick(dialog->searchButton(), Qt::LeftButton);
        QVERIFY(shown.wait());
        QCOMPARE(shown.first().first().toString(), RemotePairingOverlay::kSendFailed);
    }

    // Three states that must open nothing: a request of another type, a search with an empty id,
    // and a state without a request. Draining after each one lets the overlay see them separately.
    void otherTextRequestsAreIgnored() {
        OverlayHost h;
        fake->remoteStateNotifier.setValue(withTextRequest(QStringLiteral("t4"), QStringLiteral("text")));
        drainPostedEvents();
        fake->remoteStateNotifier.setValue(withTextRequest(QString()));
        drainPostedEvents();
        fake->remoteStateNotifier.setValue(std::make_shared<const RemotePlaybackState>());
        drainPostedEvents();
        QCOMPARE(h.navigator()->depth(), 1);
        QVERIFY(fake->calls.isEmpty());
    }

    // Runs 22 requests, n0 to n21, each opened and cancelled in turn.
    void atMostTwentyHandledIdsAreKept() {
        OverlayHost h;
        auto* overlay = h.overlay<RemotePairingOverlay>();
        for (int i = 0; i < 22; ++i) {
            fake->remoteStateNotifier.setValue(withTextRequest(QStringLiteral("n%1").arg(i)));
            QVERIFY(waitUntil([&] { return h.topDialog<RemoteTextInputDialog>() != nullptr; }));
            QTest::mouseClick(h.topDialog<RemoteTextInputDialog>()->cancelButton(), Qt::LeftButton);
            // Waits for the overlay to let go of this request before the next is published, so the
            // next round does not pick up the old dialog.
            QVERIFY(waitUntil([&] { return !overlay->textRequestInDialog(); }));
        }
        QCOMPARE(overlay->handledTextRequests().size(), RemotePairingOverlay::kMaxHandledTextRequests);
        // The oldest ids are dropped first: of 22 handled, n0 and n1 are gone and n2 leads the 20
        // that remain.
        QCOMPARE(overlay->handledTextRequests().first(), QStringLiteral("n2"));
    }

};

// Supplies main() with a QApplication, which widgets need. The moc include after it is required
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestRemotePairingOverlay)
#include "tst_remote_pairing_overlay.moc"
