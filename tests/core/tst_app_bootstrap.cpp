#include "core/app_bootstrap.h"
#include "platform/preferences_store.h"
#include "services/config_service.h"
#include "services/liquid_glass_controller.h"
#include "services/window_layout_mode_controller.h"
#include "servicios/settings_notifier.h"
#include "support/recording_window_manager.h"
#include "support/test_env.h"
#include "theme/app_color_notifier.h"

#include <QCoro/QCoroTimer>
#include <QtTest>
#include <stdexcept>

namespace {
struct Fixture {
    AppColorNotifier colors;
    LiquidGlassController glass{false};
    SettingsNotifier settings;
    RecordingWindowManager wm;
    AppHooks hooks;
    QStringList log;
    std::optional<double> volume;

    StartupStep step(const QString& name, QString error = QString(), int waitMs = 0) {
        return [this, name, error, waitMs]() -> QCoro::Task<QString> {
            log << name + QStringLiteral(" start");
            if (waitMs > 0) co_await QCoro::sleepFor(std::chrono::milliseconds(waitMs));
            log << name + QStringLiteral(" end");
            co_return error;
        };
    }
    Fixture() {
        hooks.initializeAudio = step("audio", {}, 30);
        hooks.loadOfflineMetadataCache = step("cache");
        hooks.initFavorites = step("favorites");
        hooks.verifyDownloads = step("downloads");
        hooks.initializePlaybackListeners = [this] { log << "listeners"; };
        hooks.followCurrentSong = [this](std::function<void(SongPtr)>) {
            log << "colour listener";
            return SongPtr();
        };
        hooks.setEngineVolume = [this](double v) -> QCoro::Task<void> {
            volume = v;
            log << "volume";
            co_return;
        };
        hooks.initMediaControls = step("media controls");
        hooks.startPresenceReports = [this] { log << "presence"; };
    }
    BootstrapReport run() {
        BootstrapContext c{&colors, &glass, &settings, &wm, &hooks, QStringLiteral("1.1.23")};
        return await(_bootstrapDeferredStartup(c));
    }
};
}  // namespace

class TestAppBootstrap : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        TestEnv::resetAll();
        ConfigService::resetForTests();
        WindowLayoutModeController::resetForTests();
    }

    void everythingRunsInOrder() {
        Fixture f;
        PreferencesStore::instance().setString("desktop_display_mode", "economy");
        const BootstrapReport r = f.run();
        QVERIFY(r.stage1Error.isEmpty());
        QVERIFY(r.stage2Error.isEmpty());
        QVERIFY(r.stage3Ran);
        // The eleven loads overlap: the cache starts before the engine is done.
        QVERIFY(f.log.indexOf("cache start") < f.log.indexOf("audio end"));
        const int lastLoad = std::max(f.log.indexOf("audio end"), f.log.indexOf("favorites end"));
        QVERIFY(lastLoad < f.log.indexOf("downloads start"));
        QStringList tail = f.log.mid(f.log.indexOf("downloads start"));
        QCOMPARE(tail, QStringList({"downloads start", "downloads end", "listeners", "colour listener", "volume",
                                    "media controls start", "media controls end", "presence"}));
        QVERIFY(f.wm.frameless);
        QCOMPARE(WindowLayoutModeController::currentMode(), AppDisplayMode::economy);
        QCOMPARE(TestEnv::server().countRequests("/api/v3/app/config"), 1);
        QVERIFY(r.windowPersistence);
    }

    void failureInStageOneSkipsOnlyItsRest_data() {
        QTest::addColumn<bool>("throws");
        QTest::newRow("failure value") << false;
        QTest::newRow("exception") << true;
    }
    void failureInStageOneSkipsOnlyItsRest() {
        QFETCH(bool, throws);
        Fixture f;
        if (throws) {
            f.hooks.initFavorites = []() -> QCoro::Task<QString> {
                throw std::runtime_error("favoritos rotos");
                co_return QString();
            };
        } else {
            f.hooks.initFavorites = f.step("favorites", QStringLiteral("favoritos rotos"));
        }
        const BootstrapReport r = f.run();
        QCOMPARE(r.stage1Error, QStringLiteral("favoritos rotos"));
        for (const char* skipped : {"downloads start", "listeners", "colour listener", "volume"})
            QVERIFY2(!f.log.contains(skipped), skipped);
        // All eleven still completed before the failure was reported.
        QVERIFY(f.log.contains("audio end"));
        QVERIFY(f.wm.frameless);
        QVERIFY(f.log.contains("media controls end"));
        QCOMPARE(f.log.last(), QStringLiteral("presence"));
    }

    void failureInStageTwoStillStartsPresence() {
        Fixture f;
        f.hooks.initMediaControls = f.step("media controls", QStringLiteral("sin SMTC"));
        const BootstrapReport r = f.run();
        QVERIFY(r.stage1Error.isEmpty());
        QCOMPARE(r.stage2Error, QStringLiteral("sin SMTC"));
        QCOMPARE(f.log.last(), QStringLiteral("presence"));
    }

    void storedVolume_data() {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<double>("applied");
        QTest::newRow("too loud") << QVariant(1.7) << 1.0;
        QTest::newRow("negative") << QVariant(-0.2) << 0.0;
        QTest::newRow("missing") << QVariant() << 1.0;
        QTest::newRow("in range") << QVariant(0.35) << 0.35;
    }
    void storedVolume() {
        QFETCH(QVariant, stored);
        QFETCH(double, applied);
        if (stored.isValid()) PreferencesStore::instance().setDouble("player_volume", stored.toDouble());
        Fixture f;
        f.run();
        QVERIFY(f.volume);
        QCOMPARE(*f.volume, applied);
    }

    void receiverFollowsEverySettingsChange() {
        PreferencesStore::instance().setBool(SettingsNotifier::kRemoteReceiverEnabled, true);
        Fixture f;
        QList<bool> applied;
        f.hooks.remoteSetReceiverEnabled = [&](bool on) { applied << on; };
        followReceiverSetting(&f.settings, &f.hooks);
        QCOMPARE(f.settings.remoteReceiverEnabled, false);  // the default until loaded
        f.run();
        QVERIFY(!applied.isEmpty());
        QCOMPARE(applied.last(), true);
        // Any later change re-applies the switch with the current value.
        applied.clear();
        f.settings.setCrossfadeSeconds(4);
        QVERIFY(waitUntil([&] { return !applied.isEmpty(); }));
        QCOMPARE(applied.last(), true);
    }
};

QTEST_MAIN(TestAppBootstrap)
#include "tst_app_bootstrap.moc"
