#include "core/app_frame.h"
#include "core/navigator.h"
#include "core/service_registry.h"
#include "platform/detach.h"
#include "platform/preferences_store.h"
#include "reproductores/mini_player_window.h"
#include "reproductores/playback_controller.h"
#include "services/liquid_glass_controller.h"
#include "servicios/settings_notifier.h"
#include "support/playback_fixtures.h"
#include "support/playback_rig.h"
#include "support/recording_window_manager.h"
#include "support/test_env.h"
#include "theme/app_color_notifier.h"

#include <QToolButton>
#include <QtTest>

namespace {
struct WindowRig {
    ServiceRegistry registry;
    std::shared_ptr<RecordingWindowManager> windows = std::make_shared<RecordingWindowManager>();
    std::unique_ptr<AppFrame> frame;
    WindowRig() {
        registry.addInstance(std::make_shared<SettingsNotifier>());
        registry.addInstance(std::make_shared<LiquidGlassController>(false));
        registry.addInstance(std::make_shared<AppColorNotifier>());
        registry.addInstance<DesktopWindowManager>(windows);
        frame = std::make_unique<AppFrame>();
        registry.attachTo(frame.get());
        frame->resize(1100, 750);
        // The screen that opens the mode lies under it.
        frame->navigator()->replaceFirst(new QWidget);
        frame->show();
    }
    MiniPlayerWindow* mini() const { return frame->findChild<MiniPlayerWindow*>(); }
    QStringList shapeCalls() const {
        QStringList out;
        for (const QString& c : windows->calls)
            if (c.startsWith(QLatin1String("setSize")) || c.startsWith(QLatin1String("align"))) out << c;
        return out;
    }
};
const QString kActive = QString::fromLatin1(MiniPlayerWindow::kActiveKey);
}  // namespace

class TestMiniPlayerWindow : public QObject {
    Q_OBJECT
    PlaybackRig rig;

private Q_SLOTS:
    void initTestCase() { TestEnv::server(); }
    void init() {
        TestEnv::resetAll();
        QVERIFY(rig.setUp());
        const SongList q = playback_fixtures::songs({"1", "2"});
        await(PlaybackController::instance().playSong(q[0], 0, q));
    }
    void cleanup() { rig.tearDown(); }

    void theFlagIsStoredBeforeTheRouteIsPushed() {
        WindowRig r;
        bool flagAtPush = false;
        QObject::connect(r.frame->navigator(), &AppNavigator::routesChanged, r.frame.get(), [&] {
            if (r.mini()) flagAtPush = PreferencesStore::instance().getBool(kActive).value_or(false);
        });
        detach(MiniPlayerWindow::open(QPointer<QWidget>(r.frame->navigator()), {}));
        QTRY_VERIFY(r.mini());
        QVERIFY(flagAtPush);
    }

    void theTwoShapes_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("size");
        QTest::addColumn<QString>("align");
        QTest::newRow("absent: glass") << QString() << "setSize 350x120" << "align bottomRight";
        QTest::newRow("taskbar") << "taskbar" << "setSize 560x56" << "align bottomCenter";
        QTest::newRow("a style not shown: glass") << "aero" << "setSize 350x120" << "align bottomRight";
    }
    void theTwoShapes() {
        QFETCH(QString, stored);
        QFETCH(QString, size);
        QFETCH(QString, align);
        if (!stored.isEmpty()) QVERIFY(PreferencesStore::instance().setString(MiniPlayerWindow::kSkinKey, stored));
        WindowRig r;
        detach(MiniPlayerWindow::open(QPointer<QWidget>(r.frame->navigator()), {}));
        QTRY_VERIFY(r.mini());
        QCoreApplication::processEvents();
        const QStringList calls = r.shapeCalls();
        QVERIFY(calls.size() >= 2);
        QCOMPARE(calls[calls.size() - 2], size);
        QCOMPARE(calls.last(), align);
        QVERIFY(r.windows->calls.contains(QStringLiteral("setAlwaysOnTop 1")));
    }

    void theStyleButtonStoresAndReshapes() {
        WindowRig r;
        detach(MiniPlayerWindow::open(QPointer<QWidget>(r.frame->navigator()), {}));
        QTRY_VERIFY(r.mini());
        r.mini()->button(QStringLiteral("style"))->click();
        QCOMPARE(PreferencesStore::instance().getString(MiniPlayerWindow::kSkinKey), std::optional<QString>(QStringLiteral("taskbar")));
        QCOMPARE(r.shapeCalls().last(), QStringLiteral("align bottomCenter"));
        r.mini()->button(QStringLiteral("style"))->click();
        QCOMPARE(PreferencesStore::instance().getString(MiniPlayerWindow::kSkinKey), std::optional<QString>(QStringLiteral("glass")));
        QCOMPARE(r.shapeCalls().last(), QStringLiteral("align bottomRight"));
    }

    void thePanelGrowsAndFoldsBack() {
        WindowRig r;
        detach(MiniPlayerWindow::open(QPointer<QWidget>(r.frame->navigator()), {}));
        QTRY_VERIFY(r.mini());
        await(r.mini()->_togglePanel(0));
        QVERIFY(r.mini()->panelOpen());
        QVERIFY(r.windows->calls.contains(QStringLiteral("setSize 350x300 animated")));
        await(r.mini()->_togglePanel(1));
        QCOMPARE(r.mini()->panelTab(), 1);
        QVERIFY(r.mini()->panelOpen());
        await(r.mini()->_togglePanel(1));
        QVERIFY(!r.mini()->panelOpen());
        QCOMPARE(r.shapeCalls()[r.shapeCalls().size() - 2], QStringLiteral("setSize 350x120"));
    }

    void theWayBackWorksInBothStylesAndClearsTheFlagFirst() {
        for (const char* style : {"glass", "taskbar"}) {
            QVERIFY(PreferencesStore::instance().setString(MiniPlayerWindow::kSkinKey, QString::fromLatin1(style)));
            WindowRig r;
            detach(MiniPlayerWindow::open(QPointer<QWidget>(r.frame->navigator()), {}));
            QTRY_VERIFY(r.mini());
            QVERIFY(r.mini()->button(QStringLiteral("expand"))->isVisibleTo(r.mini()));
            QTRY_VERIFY(r.shapeCalls().size() >= 4);  // both start-up shapes applied
            r.windows->calls.clear();
            r.mini()->button(QStringLiteral("expand"))->click();
            QTRY_VERIFY(!r.mini());
            QCOMPARE(PreferencesStore::instance().getBool(kActive), std::optional<bool>(false));
            QCOMPARE(r.shapeCalls(), (QStringList{QStringLiteral("setSize 1100x750"), QStringLiteral("align center")}));
        }
    }

    void aVolumeJustBeforeLeavingIsStored() {
        WindowRig r;
        detach(MiniPlayerWindow::open(QPointer<QWidget>(r.frame->navigator()), {}));
        QTRY_VERIFY(r.mini());
        r.mini()->_applyVolume(1.4);
        QCOMPARE(PlaybackController::instance().volume(), 1.0);
        r.mini()->_applyVolume(0.4);
        r.mini()->button(QStringLiteral("expand"))->click();
        QTRY_VERIFY(!r.mini());
        QCOMPARE(PreferencesStore::instance().getDouble(MiniPlayerWindow::kVolumeKey), std::optional<double>(0.4));
    }
};

QTEST_MAIN(TestMiniPlayerWindow)
#include "tst_mini_player_window.moc"
