#include "services/network_health_service.h"
#include "services/window_layout_mode_controller.h"
#include "support/overlay_host.h"
#include "widgets/global_offline_banner.h"

#include <QPushButton>
#include <QtTest>

namespace {
// The automatic mode, as the probes leave it after a slow link or a lost server.
void switchOnAutomatically() { QVERIFY(NetworkHealthService::instance().setOfflineOnlyState(true, false)); }
}  // namespace

class TestGlobalOfflineBanner : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The health service is a single instance for the whole process, so a mode left on by one test
    // would show the strip in the next.
    void init() {
        TestEnv::resetAll();
        NetworkHealthService::resetForTests();
        WindowLayoutModeController::resetForTests();
    }

    void hiddenWhileTheModeIsOff() {
        OverlayHost h;
        auto* banner = h.overlay<GlobalOfflineBannerOverlay>();
        QVERIFY(banner);
        QVERIFY(banner->isHidden());
        QCOMPARE(banner->text(), QString());
        // Height 0 as well as hidden: while the mode is off the strip takes no room.
        QCOMPARE(banner->height(), 0);
    }

    // The last probe only matters to the automatic mode, where it chooses between the slow and the
    // no-server text. A manual mode reads the same with or without a server. The button follows
    // who switched the mode on: Desactivar for manual, Reconectar for automatic.
    void theThreeCases_data() {
        QTest::addColumn<bool>("automatic");
        QTest::addColumn<bool>("probeReaches");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("button");
        QTest::newRow("manual") << false << true << GlobalOfflineBannerOverlay::kManualText << "Desactivar";
        QTest::newRow("manual, server gone") << false << false << GlobalOfflineBannerOverlay::kManualText
                                             << "Desactivar";
        QTest::newRow("automatic, slow link") << true << true << GlobalOfflineBannerOverlay::kSlowText << "Reconectar";
        QTest::newRow("automatic, no server") << true << false << GlobalOfflineBannerOverlay::kNoServerText
                                              << "Reconectar";
    }
    void theThreeCases() {
        QFETCH(bool, automatic);
        QFETCH(bool, probeReaches);
        QFETCH(QString, text);
        QFETCH(QString, button);
        // The last probe's answer: the one the connectivity service makes at start.
        if (!probeReaches) TestEnv::server().setBehaviour("/api/v3/app/config", {.status = 503});
        // Built after the server's behaviour is set, because the first probe leaves as soon as the
        // host exists.
        OverlayHost h;
        QVERIFY(waitUntil([&] { return !h.connectivity->isChecking(); }));
        QCOMPARE(h.connectivity->isOnline(), probeReaches);
        if (automatic) {
            switchOnAutomatically();
        } else {
            QVERIFY(h.settings->setOfflineOnly(true));
        }
        auto* banner = h.overlay<GlobalOfflineBannerOverlay>();
        // Both ways end in this one settings flag, including the automatic one, which is set on
        // the health service.
        QVERIFY(h.settings->offlineOnly);
        QCOMPARE(banner->text(), text);
        QCOMPARE(banner->button()->text(), button);
        // Above every route, 40 from the top, centred and at most 760 wide.
        QVERIFY(banner->isVisible());
        QCOMPARE(banner->y(), 40);
        QVERIFY(banner->box()->width() <= 760);
        // One pixel of slack for whole-number geometry: a box 760 wide at x 120 in a strip 1000
        // wide spans 120 to 879, so its centre comes out as 499 against 500.
        QVERIFY(qAbs(banner->box()->geometry().center().x() - banner->width() / 2) <= 1);
    }

    void theButtonProbesOnceAndLeavesTheModeWhenTheServerAnswers_data() {
        QTest::addColumn<bool>("automatic");
        QTest::newRow("manual") << false;
        QTest::newRow("automatic") << true;
    }
    void theButtonProbesOnceAndLeavesTheModeWhenTheServerAnswers() {
        QFETCH(bool, automatic);
        OverlayHost h;
        // The start-up probe must be over before the requests are cleared below, or it would be
        // counted as the button's own.
        QVERIFY(waitUntil([&] { return !h.connectivity->isChecking(); }));
        if (automatic) {
            switchOnAutomatically();
        } else {
            QVERIFY(h.settings->setOfflineOnly(true));
        }
        auto* banner = h.overlay<GlobalOfflineBannerOverlay>();
        QVERIFY(banner->isVisible());
        TestEnv::server().clearRequests();
        QTest::mouseClick(banner->button(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return banner->isHidden(); }));
        QCOMPARE(TestEnv::server().countRequests("/api/v3/app/config"), 1);
        QVERIFY(!h.settings->offlineOnly);
        // The mode has to be off in the health service as well as in the settings, whichever of
        // them switched it on.
        QVERIFY(!NetworkHealthService::instance().isOfflineOnly());
        // Success is silent; the strip going away is the only sign.
        QCOMPARE(h.app()->snackBars()->currentText(), QString());
    }

    void anUnreachableServerKeepsTheModeAndSaysSo() {
        OverlayHost h;
        QVERIFY(waitUntil([&] { return !h.connectivity->isChecking(); }));
        QVERIFY(h.settings->setOfflineOnly(true));
        auto* banner = h.overlay<GlobalOfflineBannerOverlay>();
        // Set once the start-up probe is done, so the press is the first to meet the failure.
        TestEnv::server().setBehaviour("/api/v3/app/config", {.status = 503});
        TestEnv::server().clearRequests();
        QSignalSpy shown(h.app()->snackBars(), &SnackBarHost::shown);
        QTest::mouseClick(banner->button(), Qt::LeftButton);
        QVERIFY(shown.wait());
        QCOMPARE(shown.first().first().toString(), GlobalOfflineBannerOverlay::kStillOfflineText);
        QCOMPARE(TestEnv::server().countRequests("/api/v3/app/config"), 1);
        QVERIFY(h.settings->offlineOnly);
        QVERIFY(banner->isVisible());
        // Although the server is now out of reach, the text stays the manual one, since the mode
        // was switched on by hand.
        QCOMPARE(banner->text(), GlobalOfflineBannerOverlay::kManualText);
        // Each press is one new probe.
        h.app()->snackBars()->clear();
        QTest::mouseClick(banner->button(), Qt::LeftButton);
        QVERIFY(shown.wait());
        // The count runs on from the clearing before the first press, so the second press takes it
        // from 1 to 2.
        QCOMPARE(TestEnv::server().countRequests("/api/v3/app/config"), 2);
    }

    void drawnAboveDialogs() {
        OverlayHost h;
        QVERIFY(h.settings->setOfflineOnly(true));
        auto* banner = h.overlay<GlobalOfflineBannerOverlay>();
        // The dialog is pushed after the strip is up, so the strip must stay above routes opened
        // later.
        h.navigator()->push(new QWidget(), RouteKind::Dialog);
        // The box's geometry is relative to the strip; adding the strip's position gives the point
        // in the app's coordinates, which childAt() expects.
        const QPoint inBox = banner->box()->geometry().center() + banner->pos();
        QWidget* hit = h.app()->childAt(inBox);
        // childAt() returns the deepest widget, which may be the box or something in it, so a
        // descendant of the strip counts too.
        QVERIFY(hit == banner || banner->isAncestorOf(hit));
        // Beside the box the strip lets clicks through to the routes below.
        QWidget* beside = h.app()->childAt(QPoint(2, banner->y() + 10));
        QVERIFY(beside != banner && !banner->isAncestorOf(beside));
    }

};

QTEST_MAIN(TestGlobalOfflineBanner)
#include "tst_global_offline_banner.moc"
