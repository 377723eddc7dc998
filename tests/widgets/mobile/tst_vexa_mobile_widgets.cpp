/*
 * Drives the mobile widgets and the tutorial as a user and the app's services would, and checks
 * colours, effects, selection and paging. Most widget tests build a Host, whose registry hands the
 * glass and settings services to the widgets inside its window; some add a colour service to it. A
 * test then changes a service or sends mouse events and reads the result from the widget's getters
 * or from a grab of its pixels. The tutorial tests need no Host and work on a MobileAppTutorial
 * alone.
 */
#include "core/service_registry.h"
#include "screens/mobile_app_tutorial.h"
#include "services/liquid_glass_controller.h"
#include "servicios/settings_notifier.h"
#include "support/grab_contrast.h"
#include "support/test_env.h"
#include "theme/app_color_notifier.h"
#include "theme/app_colors.h"
#include "widgets/mobile/vexa_mobile_widgets.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

namespace {
// A phone-sized window with its services. The members are destroyed in reverse order, so the
// window and the widgets it owns go before the registry they are attached to; keep the window
// last.
struct Host {
    ServiceRegistry registry;
    // Kept as a member so that a test can switch glass on or off after the window is made.
    std::shared_ptr<LiquidGlassController> glass = std::make_shared<LiquidGlassController>(true);
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    Host() {
        registry.addInstance(glass);
        registry.addInstance(std::make_shared<SettingsNotifier>());
        registry.attachTo(window.get());
        window->resize(430, 932);
    }
};
}  // namespace

class TestVexaMobileWidgets : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before each test and again before each row of a table, so no row sees the settings of
    // the one before.
    void init() { TestEnv::resetAll(); }

    void tintedSurfaceIgnoresTheAccentsOwnAlpha_data() {
        QTest::addColumn<QColor>("accent");
        QTest::addColumn<QColor>("expected");
        // 0.045 of the accent over 0xFF101724, rounded.
        QTest::newRow("red") << QColor(255, 0, 0) << QColor(27, 22, 34);
        // Half alpha must change nothing. If it counted, the weight would fall to about 0.023 and
        // red would come out near 21 instead of 0.045 * 255 + 0.955 * 16 = 26.8, rounded to 27.
        QTest::newRow("red at half alpha") << QColor(255, 0, 0, 128) << QColor(27, 22, 34);
        QTest::newRow("white") << QColor(255, 255, 255) << QColor(27, 33, 46);
    }
    void tintedSurfaceIgnoresTheAccentsOwnAlpha() {
        QFETCH(QColor, accent);
        QFETCH(QColor, expected);
        const QColor c = VexaMobileColors::tintedSurface(accent);
        // rgb() reports full alpha whatever the colour holds, so the alpha needs this check of its
        // own.
        QCOMPARE(c.alpha(), 255);
        QCOMPARE(c.rgb(), expected.rgb());
    }

    void reducedEffectsGiveTheFlatBackground() {
        VexaMobileBackground flat(QColor(255, 0, 0), true);
        flat.resize(100, 100);
        const QImage image = flat.grab().toImage();
        // Two opposite corners with the same colour rule out a gradient between them.
        QCOMPARE(image.pixelColor(0, 0).rgb(), QColor::fromRgba(VexaMobileBackground::kBase).rgb());
        QCOMPARE(image.pixelColor(99, 99).rgb(), QColor::fromRgba(VexaMobileBackground::kBase).rgb());
        VexaMobileBackground tinted(QColor(255, 0, 0), false);
        // With effects on, the accent tints the top: a red one lifts red above the 8 of
        // 0xFF080E19. At 0.42 and at the bottom the colours are fixed and the accent has no part
        // in them.
        QVERIFY(tinted.colorAt(0).red() > QColor::fromRgba(0xFF080E19).red());
        QCOMPARE(tinted.colorAt(0.42).rgb(), QColor::fromRgba(VexaMobileBackground::kBase).rgb());
        QCOMPARE(tinted.colorAt(1).rgb(), QColor::fromRgba(0xFF070B15).rgb());
    }

    // The shadow depends on reduced effects alone, while blur needs glass on and effects not
    // reduced.
    void theSurfaceDropsShadowAndBlurWithReducedEffects_data() {
        QTest::addColumn<bool>("glass");
        QTest::addColumn<bool>("reduce");
        QTest::addColumn<bool>("shadow");
        QTest::addColumn<bool>("blur");
        QTest::newRow("glass") << true << false << true << true;
        QTest::newRow("glass, reduced") << true << true << false << false;
        QTest::newRow("no glass") << false << false << true << false;
    }
    void theSurfaceDropsShadowAndBlurWithReducedEffects() {
        QFETCH(bool, glass);
        QFETCH(bool, reduce);
        QFETCH(bool, shadow);
        QFETCH(bool, blur);
        Host host;
        host.glass->setEnabled(glass);
        auto* surface = new VexaMobileSurface(new QLabel("x"), QColor(0, 200, 0), QMargins(8, 8, 8, 8), 18, reduce,
                                              host.window.get());
        QCOMPARE(surface->castsShadow(), shadow);
        QCOMPARE(surface->blurring(), blur);
        // With glass the fill is a thin white, alpha 19 of 255, whatever the accent and even with
        // reduced effects. Without glass it is the opaque tint, here (15, 31, 34) for the green
        // accent.
        QCOMPARE(surface->fillColor(), glass ? QColor(255, 255, 255, 19) : VexaMobileColors::tintedSurface(QColor(0, 200, 0)));
    }

    // A card built before it sits in a window (the segmented control's) takes
    // that window's accent and reduced effects from its first show, and each
    // later change in place: the same card, its tint and shadow redrawn.
    void theSurfaceFollowsTheAccentAndEffectsInPlace() {
        Host host;
        // With glass on the fill would be the translucent white, and the accent could not be read
        // from it.
        host.glass->setEnabled(false);
        auto colours = std::make_shared<AppColorNotifier>();
        colours->setColor(QColor(0x2E, 0x7D, 0x32));
        host.registry.addInstance(colours);
        auto settings = host.registry.get<SettingsNotifier>();
        // Made without a parent, and with a green accent and reduced effects that both differ from
        // the window's, so the checks after the show pass only if the window's values replaced
        // these.
        auto* surface = new VexaMobileSurface(new QLabel("x"), QColor(0, 200, 0), QMargins(8, 8, 8, 8), 18, true);
        auto* layout = new QVBoxLayout(host.window.get());
        // The layout moves the card into the window, which owns it from here on.
        layout->addWidget(surface);
        host.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(host.window.get()));
        // Shown: the window's accent and its effects (not reduced).
        QCOMPARE(surface->fillColor(), VexaMobileColors::tintedSurface(colours->color()));
        QVERIFY(surface->castsShadow());
        // The card keeps 5 px below its own margin of 8 as room for the shadow; the room goes away
        // with the shadow when effects are reduced.
        QCOMPARE(surface->layout()->contentsMargins().bottom(), 8 + 5);
        // Samples the painted card at mid-width, 4 px from the top. That is inside the 8 px
        // margin, so the label's text can't cover the point.
        auto tintAt = [&] {
            const QImage shot = grab_contrast::grabOf(surface);
            return QColor(shot.pixel(shot.width() / 2, 4));
        };
        QVERIFY2(grab_contrast::near(tintAt(), VexaMobileColors::tintedSurface(colours->color()), 3),
                 qPrintable(tintAt().name()));
        // No event loop runs between this change and the checks, so the card must take the new
        // accent within the call itself.
        colours->setColor(QColor(0xE9, 0x1E, 0x63));
        QCOMPARE(surface->accent(), colours->color());
        QCOMPARE(surface->fillColor(), VexaMobileColors::tintedSurface(colours->color()));
        QVERIFY2(grab_contrast::near(tintAt(), VexaMobileColors::tintedSurface(colours->color()), 3),
                 qPrintable(tintAt().name()));
        QVERIFY(settings->setReduceVisualEffects(true));
        QVERIFY(!surface->castsShadow());
        QCOMPARE(surface->layout()->contentsMargins().bottom(), 8);
        QVERIFY(settings->setReduceVisualEffects(false));
        QVERIFY(surface->castsShadow());
        // Effects are back on at this point, so glass is the one condition still missing for blur.
        host.glass->setEnabled(true);
        QVERIFY(surface->blurring());
    }

    // Segment 1 starts selected. A click on it must reach the callback just like a click on
    // another one, which lets the caller react to a second tap.
    void aTapOnTheSelectedSegmentStillReportsIt() {
        Host host;
        QList<int> taps;
        auto* control = new VexaMobileSegmentedControl({"Seguidos", "Explorar", "Personas"},
                                                       {"account-group", "compass", "account-search"}, 1,
                                                       [&taps](int i) { taps << i; }, QColor(0, 150, 255), true,
                                                       host.window.get());
        // The window has no layout, so the control gets its size by hand; the clicks land in the
        // middle of each segment.
        control->setGeometry(0, 0, 400, 60);
        host.window->show();
        QCOMPARE(control->segments().size(), 3);
        QTest::mouseClick(control->segments()[1], Qt::LeftButton);
        QTest::mouseClick(control->segments()[2], Qt::LeftButton);
        QCOMPARE(taps, (QList<int>{1, 2}));
        // The caller decides: nothing moved until it says so.
        QCOMPARE(control->selectedIndex(), 1);
        // A checkable Qt button normally checks itself when clicked, so these two lines make sure
        // the look stays with selectedIndex() until the caller moves it.
        QVERIFY(static_cast<QAbstractButton*>(control->segments()[1])->isChecked());
        QVERIFY(!static_cast<QAbstractButton*>(control->segments()[2])->isChecked());
        QCOMPARE(control->segments()[0]->accessibleName(), QStringLiteral("Seguidos"));
    }

    // The selected segment takes a new accent (the next song's cover) as it
    // comes: read when painted, not kept from the control's making.
    void theSelectedSegmentTakesTheNewAccent() {
        Host host;
        auto colours = std::make_shared<AppColorNotifier>();
        colours->setColor(QColor(0x2E, 0x7D, 0x32));
        host.registry.addInstance(colours);
        // The callback is null because this test never taps a segment.
        auto* control = new VexaMobileSegmentedControl({"Seguidos", "Explorar", "Personas"},
                                                       {"account-group", "compass", "account-search"}, 1, nullptr,
                                                       colours->color(), true, host.window.get());
        control->setGeometry(0, 0, 400, 60);
        host.window->show();
        QWidget* selected = control->segments()[1];
        auto iconAt = [&] {
            const QImage shot = grab_contrast::grabOf(selected);
            // The icon sits left of the label, centred; its most coloured pixel.
            QColor best(Qt::black);
            for (int y = 0; y < shot.height(); ++y)
                for (int x = 0; x < shot.width() / 2; ++x) {
                    const QColor c(shot.pixel(x, y));
                    // Saturation alone would pick dark pixels: a navy like (16, 23, 36) has a
                    // saturation of 142 with a value of only 36. The limit of 100 drops those and
                    // still admits the first accent, whose value is 125. If no pixel qualifies,
                    // the result stays black and the comparison fails.
                    if (c.hsvSaturation() > best.hsvSaturation() && c.value() > 100) best = c;
                }
            return best;
        };
        QVERIFY2(grab_contrast::near(iconAt(), colours->color(), 40), qPrintable(iconAt().name()));
        colours->setColor(QColor(0xE9, 0x1E, 0x63));
        // The wide tolerance of 40 leaves room for the blended edges of a small icon, yet the two
        // accents are far enough apart that the old one can't pass for the new.
        QVERIFY2(grab_contrast::near(iconAt(), colours->color(), 40),
                 qPrintable(iconAt().name() + " vs " + colours->color().name()));
    }

    // Finishing only calls the callback: the tutorial neither closes nor changes page, so the test
    // can go on after Skip and finish a second time with the last button.
    void skipOnTheFirstPageAndDoneOnTheLastFinishOnce() {
        int finished = 0;
        MobileAppTutorial tutorial([&finished] { ++finished; });
        tutorial.resize(430, 932);
        tutorial.show();
        QCOMPARE(MobileAppTutorial::pages().size(), 6);
        QVERIFY(tutorial.skipButton()->isVisible());
        QTest::mouseClick(tutorial.skipButton(), Qt::LeftButton);
        QCOMPARE(finished, 1);
        // Five clicks lead from page 0 to page 5, the last of six. They follow each other without
        // a wait, so currentPage() must count at once and not when a slide ends.
        for (int i = 0; i < 5; ++i) QTest::mouseClick(tutorial.nextButton(), Qt::LeftButton);
        QCOMPARE(tutorial.currentPage(), 5);
        QCOMPARE(finished, 1);
        QVERIFY(!tutorial.skipButton()->isVisible());
        QCOMPARE(tutorial.nextButton()->text(), QStringLiteral("Listo"));
        QTest::mouseClick(tutorial.nextButton(), Qt::LeftButton);
        QCOMPARE(finished, 2);
    }

    void theFirstCardFollowsThePrimaryColourAndTheOthersKeepTheirs() {
        // The primary colour is one value shared by the whole process, so it is kept here and put
        // back at the end.
        const QColor saved = AppColors::primary;
        AppColors::primary = QColor(10, 200, 30);
        MobileAppTutorial tutorial({});
        QCOMPARE(tutorial.cardAccent(0), QColor(10, 200, 30));
        QCOMPARE(tutorial.cardAccent(1), QColor::fromRgba(0xFF22C55E));
        QCOMPARE(tutorial.cardAccent(5), QColor::fromRgba(0xFFF97316));
        AppColors::primary = saved;
    }

    void aSwipeMovesAPageAndBlendsTheDots() {
        MobileAppTutorial tutorial({});
        tutorial.resize(430, 932);
        tutorial.show();
        // The drag runs from x = 400 to x = 185, which is 215 px to the left and half of the 430
        // px width, hence the position of 0.5.
        QTest::mousePress(&tutorial, Qt::LeftButton, {}, QPoint(400, 300));
        // A move event has no button of its own; the held left button goes in the buttons
        // argument, which marks it as a drag. sendEvent delivers it before returning, so the
        // position can be read right after.
        QMouseEvent move(QEvent::MouseMove, QPointF(185, 300), tutorial.mapToGlobal(QPointF(185, 300)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&tutorial, &move);
        QCOMPARE(tutorial.position(), 0.5);
        // A dot's blend falls with its distance from the position: at 0.5 dots 0 and 1 are both
        // half lit, and at 1.0 dot 1 is fully lit.
        QCOMPARE(tutorial.dotBlend(0), 0.5);
        QCOMPARE(tutorial.dotBlend(1), 0.5);
        QTest::mouseRelease(&tutorial, Qt::LeftButton, {}, QPoint(185, 300));
        // The page number changes on release, while the position may still be sliding to 1.0, so
        // the next check polls for it.
        QCOMPARE(tutorial.currentPage(), 1);
        QTRY_COMPARE(tutorial.position(), 1.0);
        QCOMPARE(tutorial.dotBlend(1), 1.0);
    }
};

QTEST_MAIN(TestVexaMobileWidgets)
#include "tst_vexa_mobile_widgets.moc"
