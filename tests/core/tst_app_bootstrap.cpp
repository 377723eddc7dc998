#include "core/app_bootstrap.h"
#include "platform/await_signal.h"
#include "core/app_wiring.h"
#include "core/desktop_window_setup.h"
#include "core/qt_window_manager.h"
#include "platform/whole_file.h"
#include "services/downloads_index.h"
#include "services/downloads_refresh_notifier.h"
#include "services/favorites_service.h"
#include "services/offline_metadata_cache.h"
#include "utils/app_directories.h"
#include "platform/preferences_store.h"
#include "services/config_service.h"
#include "services/liquid_glass_controller.h"
#include "services/window_layout_mode_controller.h"
#include "servicios/settings_notifier.h"
#include "support/log_capture.h"
#include "support/recording_window_manager.h"
#include "support/test_env.h"
#include "theme/app_color_notifier.h"

#include <QCoro/QCoroTimer>
#include <QtTest>
#include <stdexcept>

namespace {
// Holds everything a BootstrapContext points to, so it has to outlive the run. The hooks capture
// this, which means that a copied or moved Fixture would still write into the log of the first
// one.
struct Fixture {
    AppColorNotifier colors;
    LiquidGlassController glass{false};
    SettingsNotifier settings;
    RecordingWindowManager wm;
    AppHooks hooks;
    QStringList log;
    // Empty until the volume hook runs, which keeps "never called" apart from an applied volume of
    // 0.0.
    std::optional<double> volume;

    // Builds a hook that logs its start, waits if asked, logs its end and then returns the error.
    // A failing step therefore leaves both entries in the log; an empty error means success. The
    // captures live in the lambda object and not in the coroutine frame, so that object has to
    // stay alive while the step is suspended.
    StartupStep step(const QString& name, QString error = QString(), int waitMs = 0) {
        return [this, name, error, waitMs]() -> QCoro::Task<QString> {
            log << name + QStringLiteral(" start");
            if (waitMs > 0) co_await sleepMs(waitMs);
            log << name + QStringLiteral(" end");
            co_return error;
        };
    }
    Fixture() {
        // The 30 ms wait makes this the one default step that suspends, which gives the other
        // loads time to start and finish before "audio end" is logged.
        hooks.initializeAudio = step("audio", {}, 30);
        hooks.loadOfflineMetadataCache = step("cache");
        hooks.initFavorites = step("favorites");
        hooks.verifyDownloads = step("downloads");
        hooks.initializePlaybackListeners = [this] { log << "listeners"; };
        // Returns a null song, so there is no current song at the start. The callback it is given
        // is dropped and never called.
        hooks.followCurrentSong = [this](std::function<void(SongPtr)>) {
            log << "colour listener";
            return SongPtr();
        };
        hooks.setEngineVolume = [this](double v) -> QCoro::Task<QString> {
            volume = v;
            log << "volume";
            co_return QString();
        };
        hooks.initMediaControls = step("media controls");
        hooks.startPresenceReports = [this] { log << "presence"; };
    }
    // Uses the recording window manager unless the test passes one of its own. The context is a
    // local full of pointers, which works because await() comes back with the report before the
    // context goes out of scope.
    BootstrapReport run(DesktopWindowManager* windows = nullptr) {
        BootstrapContext c{&colors, &glass, &settings, windows ? windows : &wm, &hooks, QStringLiteral("1.1.23")};
        return await(_bootstrapDeferredStartup(c));
    }
};
}  // namespace

class TestAppBootstrap : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QtTest calls this before each test function and again before each data row, so no row sees
    // the preferences or server requests of the row before it.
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
        // The later of the two ends counts as the end of the loads. With the default hooks
        // favourites finish at once and audio after 30 ms, so this is normally the position of
        // "audio end".
        const int lastLoad = std::max(f.log.indexOf("audio end"), f.log.indexOf("favorites end"));
        QVERIFY(lastLoad < f.log.indexOf("downloads start"));
        // Takes the log from the downloads check to its end and compares it whole, so an extra,
        // repeated or swapped entry after that point fails the test as well.
        QStringList tail = f.log.mid(f.log.indexOf("downloads start"));
        QCOMPARE(tail, QStringList({"downloads start", "downloads end", "listeners", "colour listener", "volume",
                                    "media controls start", "media controls end", "presence"}));
        QVERIFY(f.wm.frameless);
        QCOMPARE(WindowLayoutModeController::currentMode(), AppDisplayMode::economy);
        // The configuration request is started, not waited for.
        QVERIFY(waitUntil([] { return TestEnv::server().countRequests("/api/v3/app/config") == 1; }));
        QVERIFY(r.windowPersistence);
    }

    // The real window through the start: shaped before its first show, shown,
    // then maximised or moved by its user before the deferred start-up's
    // window set-up runs. The set-up keeps what the user did.
    void windowKeepsWhatItsUserDidDuringTheStart_data() {
        QTest::addColumn<bool>("maximise");
        QTest::newRow("maximised") << true;
        QTest::newRow("moved") << false;
    }
    void windowKeepsWhatItsUserDidDuringTheStart() {
        QFETCH(bool, maximise);
        Fixture f;
        QWidget window;
        QtWindowManager windows(&window);
        // The shaping has to come before showNormal(), as in a real start; the run below then
        // meets a window that is already on screen.
        shapeDesktopWindowBeforeShow(windows, QStringLiteral("1.1.23"));
        window.showNormal();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // An offset from the current position makes sure that the move changes something wherever
        // the window system first placed the window.
        const QPoint placed = window.pos() + QPoint(37, 23);
        if (maximise) window.showMaximized();
        else window.move(placed);
        // The window system applies the user's change on its own turn.
        QTest::qWait(50);
        // The baseline is read after the wait and is not taken from placed, so the test compares
        // with what the window system really granted, even if it adjusted the requested position.
        const QRect before = window.geometry();
        const BootstrapReport r = f.run(&windows);
        QVERIFY(r.stage2Error.isEmpty());
        // The set-up's ready callback runs on a later turn of the event loop.
        QTest::qWait(100);
        QCOMPARE(window.isMaximized(), maximise);
        QCOMPARE(window.geometry(), before);
        QVERIFY(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    }

    void hungConfigurationServerHoldsNothingUp() {
        // The server takes the configuration request and does not answer.
        StandinBehaviour hung;
        // Two minutes is far beyond the 10 s limit below. If any stage waited for this answer,
        // done would still be false when waitUntil() gives up.
        hung.delayMs = 120000;
        TestEnv::server().setBehaviour("/api/v3/app/config", hung);
        Fixture f;
        // The context is built by hand because this test sets its own time limit instead of
        // blocking in run().
        BootstrapContext c{&f.colors, &f.glass, &f.settings, &f.wm, &f.hooks, QStringLiteral("1.1.23")};
        bool done = false;
        BootstrapReport report;
        // The coroutine reaches its captures through the lambda object, so the lambda is kept in a
        // named local. Calling a temporary would leave dangling captures after the first
        // suspension.
        auto run = [&]() -> QCoro::Task<void> {
            report = co_await _bootstrapDeferredStartup(c);
            done = true;
        };
        auto task = run();
        // The window is set up and the later stages run while the request
        // still waits for its answer.
        QVERIFY(waitUntil([&] { return done; }, 10000));
        QVERIFY(f.wm.frameless);
        QVERIFY(report.stage3Ran);
        QCOMPARE(TestEnv::server().countRequests("/api/v3/app/config"), 1);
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
            // The co_return is never reached, but it makes the lambda a coroutine. The exception
            // is then stored in the task and appears when the task is awaited; without it the
            // throw would leave the call itself before any task existed.
            f.hooks.initFavorites = []() -> QCoro::Task<QString> {
                throw std::runtime_error("favoritos rotos");
                co_return QString();
            };
        } else {
            f.hooks.initFavorites = f.step("favorites", QStringLiteral("favoritos rotos"));
        }
        // Both rows expect the same text: a returned error and the what() of an exception end up
        // in stage1Error alike.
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

    // Favourites fail at once and audio fails 30 ms later, so the report must hold "favoritos
    // rotos". The later "audio roto" does not replace it, although the audio step is still run to
    // its end.
    void firstFailureToHappenIsReported() {
        Fixture f;
        f.hooks.initializeAudio = f.step("audio", QStringLiteral("audio roto"), 30);
        f.hooks.initFavorites = f.step("favorites", QStringLiteral("favoritos rotos"));
        // ignoreMessage() also works as a check: QtTest fails the test if this exact warning does
        // not arrive.
        QTest::ignoreMessage(QtWarningMsg, "Error en bootstrap diferido: favoritos rotos");
        const BootstrapReport r = f.run();
        QCOMPARE(r.stage1Error, QStringLiteral("favoritos rotos"));
        QVERIFY(f.log.contains("audio end"));
    }

    // The step logs its end and then returns the error, so the failure is a value and not an
    // exception. It lands in stage2Error, leaves stage1Error empty and does not keep "presence"
    // from being the last entry.
    void failureInStageTwoStillStartsPresence() {
        Fixture f;
        f.hooks.initMediaControls = f.step("media controls", QStringLiteral("sin SMTC"));
        const BootstrapReport r = f.run();
        QVERIFY(r.stage1Error.isEmpty());
        QCOMPARE(r.stage2Error, QStringLiteral("sin SMTC"));
        QCOMPARE(f.log.last(), QStringLiteral("presence"));
    }

    void wiredServicesLoadTheDownloads() {
        const QString root = TestEnv::dir() + QStringLiteral("/musica");
        AppDirectories::setMusicDirectory(root);
        FavoritesService::resetForTests();
        OfflineMetadataCache::instance().clear();
        // The index lists two songs but only 5.mp3 gets a file, so the counts of 2 below come from
        // the index and not from the files on disk.
        QVERIFY(DownloadsIndex::write(Json::parse(R"([{"id":"5","title":"e"},{"id":"9","title":"n"}])")).ok());
        QVERIFY(writeWholeFile(root + QStringLiteral("/vexa_music/5.mp3"), QByteArray(3, 'a')).ok());
        AppHooks wired;
        wireAppServices(wired);
        Fixture f;
        // Just these three hooks are the wired ones. The others keep recording, so no real audio
        // engine or media controls are needed.
        f.hooks.loadOfflineMetadataCache = wired.loadOfflineMetadataCache;
        f.hooks.initFavorites = wired.initFavorites;
        f.hooks.verifyDownloads = wired.verifyDownloads;
        auto& downloads = DownloadsRefreshNotifier::instance();
        // The revision is a process-wide counter that earlier tests may have raised, so the checks
        // compare with this value and not with fixed numbers.
        const int before = downloads.revision();
        const BootstrapReport r = f.run();
        QVERIFY(r.stage1Error.isEmpty());
        // The downloads index is in memory and seeded the empty favourites store.
        QCOMPARE(OfflineMetadataCache::instance().size(), 2);
        QVERIFY(OfflineMetadataCache::instance().getOfflineData("9"));
        QCOMPARE(FavoritesService::loadFavoritesLocally("1").size(), 2);
        // The music folder holds audio, so the check refreshed the lists.
        QCOMPARE(downloads.revision(), before + 1);
        // Coming back to the foreground refreshes them again.
        QVERIFY(wired.refreshDownloads);
        wired.refreshDownloads();
        QCOMPARE(downloads.revision(), before + 2);
        FavoritesService::resetForTests();
    }

    // The real favourites service whose store cannot be opened (its folder
    // cannot be made) fails its step: the rest of stage 1 is skipped.
    void wiredFavouritesThatCannotOpenSkipTheRestOfStageOne() {
        // An ordinary file takes the place of a parent folder. The music directory is then set to
        // a path below that file, where no folder can be made.
        QFile blocker(TestEnv::dir() + QStringLiteral("/archivo"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        AppDirectories::setMusicDirectory(blocker.fileName() + QStringLiteral("/raiz"));
        FavoritesService::resetForTests();
        AppHooks wired;
        wireAppServices(wired);
        Fixture f;
        f.hooks.initFavorites = wired.initFavorites;
        LogCapture log;
        const BootstrapReport r = f.run();
        // Checks only that there is an error, since its wording comes from the favourites store.
        // The captured log must hold exactly one warning with the bootstrap prefix.
        QVERIFY(!r.stage1Error.isEmpty());
        QCOMPARE(log.startingWith(QStringLiteral("Error en bootstrap diferido: ")).size(), 1);
        for (const char* skipped : {"downloads start", "listeners", "colour listener", "volume"})
            QVERIFY2(!f.log.contains(skipped), skipped);
        QVERIFY(f.log.contains("media controls end"));
        FavoritesService::resetForTests();
    }

    // Services that do not exist yet are not reported as started.
    void absentServicesAreNotReportedAsStarted() {
        AppHooks wired;
        wireAppServices(wired);
        Fixture f;
        f.hooks.initMediaControls = wired.initMediaControls;
        f.hooks.startPresenceReports = wired.startPresenceReports;
        LogCapture log;
        const BootstrapReport r = f.run();
        QVERIFY(r.stage2Error.isEmpty());
        // The expectations follow what wireAppServices() really set, so the test holds whether or
        // not the service is wired. An unset hook is no error: stage2Error stays empty and the log
        // says the controls are unavailable.
        if (!wired.initMediaControls) {
            QVERIFY(!log.lines.contains(QStringLiteral("SMTC inicializado correctamente")));
            QVERIFY(log.lines.contains(QStringLiteral("Controles multimedia del sistema no disponibles")));
        }
        QVERIFY(log.lines.contains(QStringLiteral("Modo de escritorio inicializado")));
        QCOMPARE(r.stage3Ran, bool(wired.startPresenceReports));
        if (!wired.startPresenceReports) QVERIFY(log.lines.contains(QStringLiteral("Informe de presencia no disponible")));
        // With the services present, both are reported.
        Fixture present;
        // A second capture collects the lines of this run, so the success message cannot be
        // mistaken for one from the run above.
        LogCapture again;
        QVERIFY(present.run().stage3Ran);
        QVERIFY(again.lines.contains(QStringLiteral("SMTC inicializado correctamente")));
    }

    void storedVolume_data() {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<double>("applied");
        // Stored values are limited to 0.0 to 1.0: 1.7 is applied as 1.0 and -0.2 as 0.0. A
        // missing value gives full volume.
        QTest::newRow("too loud") << QVariant(1.7) << 1.0;
        QTest::newRow("negative") << QVariant(-0.2) << 0.0;
        QTest::newRow("missing") << QVariant() << 1.0;
        QTest::newRow("in range") << QVariant(0.35) << 0.35;
    }
    void storedVolume() {
        QFETCH(QVariant, stored);
        QFETCH(double, applied);
        // The invalid QVariant of the "missing" row writes nothing, so the key is really absent
        // and not stored as 0.
        if (stored.isValid()) PreferencesStore::instance().setDouble("player_volume", stored.toDouble());
        Fixture f;
        f.run();
        QVERIFY(f.volume);
        QCOMPARE(*f.volume, applied);
    }

    void failingVolumeIsLoggedAndStageOneEnds_data() {
        QTest::addColumn<bool>("throws");
        QTest::newRow("failure value") << false;
        QTest::newRow("exception") << true;
    }
    void failingVolumeIsLoggedAndStageOneEnds() {
        QFETCH(bool, throws);
        Fixture f;
        // The co_return makes this a coroutine for both rows, so the exception also travels
        // through the task. Either way the failure is logged under its own message and stage1Error
        // stays empty.
        f.hooks.setEngineVolume = [throws](double) -> QCoro::Task<QString> {
            if (throws) throw std::runtime_error("motor sin volumen");
            co_return QStringLiteral("motor sin volumen");
        };
        QTest::ignoreMessage(QtWarningMsg, "Error al inicializar volumen: motor sin volumen");
        const BootstrapReport r = f.run();
        QVERIFY(r.stage1Error.isEmpty());
        QVERIFY(f.log.contains("media controls end"));
    }

    void receiverFollowsOnlyItsOwnSwitch() {
        PreferencesStore::instance().setBool(SettingsNotifier::kRemoteReceiverEnabled, true);
        Fixture f;
        QList<bool> applied;
        f.hooks.remoteSetReceiverEnabled = [&](bool on) { applied << on; };
        followReceiverSetting(&f.settings, &f.hooks);
        // The stored value is true but the notifier still says false, so the single true recorded
        // after the run comes from loading the settings during the start.
        QCOMPARE(f.settings.remoteReceiverEnabled, false);  // the default until loaded
        f.run();
        QCOMPARE(applied, QList<bool>{true});
        // Other settings (a slider dragged over twenty steps, the crossfade)
        // send nothing to the remote service.
        applied.clear();
        for (int n = 0; n <= SettingsNotifier::kMaxPreloadQueueCount; ++n) f.settings.setPreloadQueueCount(n);
        await(f.settings.setCrossfadeSeconds(5));
        f.settings.setExploreEnabled(false);
        // Delivers events that are still queued, so a late call to the hook would be recorded
        // before the check for an empty list.
        QCoreApplication::processEvents();
        QVERIFY(applied.isEmpty());
        // Shows that the slider changes did take effect; without this, an empty list could also
        // mean that nothing had changed.
        QCOMPARE(f.settings.preloadQueueCount, SettingsNotifier::kMaxPreloadQueueCount);
        // The switch itself still reaches it, once per change.
        f.settings.setRemoteReceiverEnabled(false);
        // The second false is no change and must not be sent again, hence one entry in the list
        // and not two.
        f.settings.setRemoteReceiverEnabled(false);
        QCOMPARE(applied, QList<bool>{false});
    }
};

QTEST_MAIN(TestAppBootstrap)
#include "tst_app_bootstrap.moc"
