/*
 * Checks that a saved play queue comes back when the signed-in shell opens, using the real
 * controller and queue service over a test engine. A case first prepares what an earlier run left
 * behind (a queue file, readable or not, a mini player flag, or nothing), then shows a ShellRig
 * and waits for the restore to have its effect. Results are read from the log, the controller, the
 * engine's list of operations and the preferences. The services are process-wide singletons, so
 * init() puts them back to a known state before a case starts.
 */
#include "core/app_frame.h"
#include "core/app_hooks.h"
#include "core/desktop_window_setup.h"
#include "core/navigator.h"
#include "core/service_registry.h"
#include "platform/preferences_store.h"
#include "reproductores/playback_controller.h"
#include "screens/screen_manager.h"
#include "services/app_api_config.h"
#include "services/cola_reproduccion_service.h"
#include "services/connectivity_service.h"
#include "services/liquid_glass_controller.h"
#include "services/network_health_service.h"
#include "services/window_layout_mode_controller.h"
#include "servicios/settings_notifier.h"
#include "support/log_capture.h"
#include "support/recording_window_manager.h"
#include "support/playback_fixtures.h"
#include "support/playback_rig.h"
#include "support/test_env.h"
#include "theme/app_color_notifier.h"
#include "utils/app_directories.h"

#include <QFile>
#include <QSignalSpy>
#include <QtTest>

namespace {
const QString kMiniKey = QString::fromLatin1(DesktopWindowPersistence::kMiniActiveKey);

// The signed-in root in a window like the app's.
struct ShellRig {
    // Declared before the frame, so that the frame and the widgets in it are destroyed while the
    // registry and its services still exist.
    ServiceRegistry registry;
    std::shared_ptr<ConnectivityService> connectivity = std::make_shared<ConnectivityService>(new ManualConnectivitySource());
    std::unique_ptr<AppFrame> frame;
    ScreenManager* manager = nullptr;
    ShellRig() {
        WindowLayoutModeController::setMode(AppDisplayMode::mobile);
        registry.addInstance(connectivity);
        registry.addInstance(std::make_shared<SettingsNotifier>());
        registry.addInstance(std::make_shared<LiquidGlassController>(false));
        registry.addInstance(std::make_shared<AppColorNotifier>());
        frame = std::make_unique<AppFrame>();
        registry.attachTo(frame.get());
        frame->resize(420, 800);
        // Made here but placed in the frame only by show(): between the two, a case can attach its
        // spy or add another service before the restore can begin.
        manager = new ScreenManager(QStringLiteral("1"));
    }
    void show() {
        frame->navigator()->replaceFirst(manager);
        frame->show();
    }
};

QStringList idsOf(const SongList& list) {
    QStringList out;
    for (const SongPtr& s : list) out << s->id;
    return out;
}
}  // namespace

class TestQueueRestore : public QObject {
    Q_OBJECT
    PlaybackRig rig;

    // Writes the queue file of a 3-song queue playing its second song, then
    // starts the controller and the engine afresh as a new run would.
    void saveThreeSongQueue() {
        // Songs of the music server's library: their sources come back from
        // the library part ids once the saved stream address is dropped.
        SongList q;
        for (const char* id : {"1", "2", "3"}) {
            Song::Init in;
            in.id = QString::fromLatin1(id);
            in.title = QStringLiteral("Canción ") + in.id;
            in.mediaKey = AppApiConfig::media(QStringLiteral("/library/parts/") + in.id + QStringLiteral("/1/file.mp3"));
            q << Song::make(std::move(in));
        }
        await(PlaybackController::instance().playSong(q[1], 1, q));
        QVERIFY(await(QueueService::instance().saveQueue(false)).ok());
        // The queue file stays on disk while the controller, the engine and the service forget
        // everything. A queue still in memory would make the shell skip the restore, as
        // aSecondShellFindsTheQueueLoaded shows.
        rig.tearDown();
        QueueService::resetForTests();
        QVERIFY(rig.setUp());
    }
    static int starts(const QStringList& ops) {
        int n = 0;
        for (const QString& op : ops) n += op.startsWith(QLatin1String("playQueueList")) ? 1 : 0;
        return n;
    }

private Q_SLOTS:
    void initTestCase() { TestEnv::server(); }
    void init() {
        TestEnv::resetAll();
        WindowLayoutModeController::resetForTests();
        AppDirectories::setMusicDirectory(TestEnv::dir() + QStringLiteral("/datos"));
        QueueService::resetForTests();
        QVERIFY(rig.setUp());
        // An empty hook leaves the work to the manager's own restore through the queue service,
        // which is what these cases observe.
        AppHooks::instance().restorePersistentQueue = nullptr;
        AppHooks::instance().restoreMiniPlayerWindow = nullptr;
    }
    void cleanup() {
        // miniWindowReopensAfterTheRestore installs a lambda that refers to its local list. It
        // must not outlive that case, or a later shell would call into a dead variable.
        AppHooks::instance().restoreMiniPlayerWindow = nullptr;
        NetworkHealthService::resetForTests();
        rig.tearDown();
    }

    void restoreLogsEverySourceAndStartsOnce_data() {
        QTest::addColumn<bool>("offlineOnly");
        QTest::addColumn<QString>("word");
        QTest::newRow("online") << false << QStringLiteral("REMOTA");
        QTest::newRow("offline only") << true << QStringLiteral("SIN FUENTE");
    }
    void restoreLogsEverySourceAndStartsOnce() {
        QFETCH(bool, offlineOnly);
        QFETCH(QString, word);
        saveThreeSongQueue();
        if (offlineOnly) {
            NetworkHealthService::instance().initializeState();
            QVERIFY(NetworkHealthService::instance().setOfflineOnlyState(true, true));
        }
        // Capturing starts after the preparation, so the exact counts below cover just the lines
        // of the restore.
        LogCapture log;
        ShellRig shell;
        QSignalSpy restored(shell.manager, &ScreenManager::persistentQueueRestored);
        shell.show();
        // QSignalSpy::wait answers true only for a signal that arrives during the wait, so the
        // restore has to end on a later turn of the event loop than show().
        QVERIFY(restored.wait(5000));
        auto& c = PlaybackController::instance();
        QCOMPARE(idsOf(c.queue), (QStringList{"1", "2", "3"}));
        QCOMPARE(c.currentSongNotifier.value()->id, QStringLiteral("2"));
        const QStringList sources = log.startingWith(QStringLiteral("🔄 [QUEUE] Fuente "));
        QCOMPARE(sources.size(), 3);
        // With k = 0 the online row expects "Fuente 1/3 Canción 1: REMOTA": the lines come in
        // queue order, numbered from 1.
        for (int k = 0; k < 3; ++k)
            QCOMPARE(sources[k], QStringLiteral("🔄 [QUEUE] Fuente %1/3 Canción %2: %3").arg(k + 1).arg(k + 1).arg(word));
        QCOMPARE(log.startingWith(QStringLiteral("🔄 [QUEUE] Reconstruyendo fuentes: 3 canciones, offlineOnly=")).size(), 1);
        QCOMPARE(log.startingWith(QStringLiteral("▶️ [QUEUE] Reanudando automáticamente: 2/3 Canción 2")).size(), 1);
        // One start for the whole queue, not one per song. The play inside saveThreeSongQueue does
        // not count, since it went to the engine that was torn down.
        if (!offlineOnly) QCOMPARE(starts(rig.engine->ops), 1);
        QVERIFY(QueueService::instance().isAutoSaving());
    }

    void aSecondShellFindsTheQueueLoaded() {
        saveThreeSongQueue();
        {
            ShellRig shell;
            QSignalSpy restored(shell.manager, &ScreenManager::persistentQueueRestored);
            shell.show();
            QVERIFY(restored.wait(5000));
        }
        LogCapture log;
        ShellRig again;
        QSignalSpy restored(again.manager, &ScreenManager::persistentQueueRestored);
        again.show();
        // The signal comes even when the restore is skipped, so whoever waits for it is not left
        // waiting.
        QVERIFY(restored.wait(5000));
        QCOMPARE(log.startingWith(QStringLiteral("ℹ️ Cola ya inicializada, se omite.")).size(), 1);
        QCOMPARE(starts(rig.engine->ops), 1);
    }

    void noFileStillStartsTheAutosave() {
        LogCapture log;
        ShellRig shell;
        QSignalSpy restored(shell.manager, &ScreenManager::persistentQueueRestored);
        shell.show();
        QVERIFY(restored.wait(5000));
        QCOMPARE(log.startingWith(QStringLiteral("⚠️ No hay cola guardada.")).size(), 1);
        // Nothing to restore still counts as a finished restore: the signal is emitted and saving
        // is switched on, so that the first queue of this session can be stored.
        QVERIFY(QueueService::instance().isAutoSaving());
        QCOMPARE(starts(rig.engine->ops), 0);
    }

    // The unreadable file is kept aside, and the session's queue is saved
    // from then on: one bad file must not cost the user every later queue.
    void anUnreadableFileIsKeptAsideAndSavingGoesOn() {
        const QString path = QueueService::instance()._getFilePath().value();
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("{\"queue\": [ roto");
        f.close();
        ShellRig shell;
        QSignalSpy restored(shell.manager, &ScreenManager::persistentQueueRestored);
        shell.show();
        QVERIFY(restored.wait(5000));
        QVERIFY(QueueService::instance().isAutoSaving());
        const QString aside = QueueService::instance().setAsideFile();
        QVERIFY(!aside.isEmpty());
        PlaybackController::instance().queue = {Song::make({.id = "9", .title = "Nueva"})};
        QVERIFY(await(QueueService::instance().saveQueue()).ok());
        QVERIFY(QFileInfo(path).isFile());
        QFile kept(aside);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        // Byte for byte the same after a successful save, so the new queue went to the usual path
        // and not over the kept copy.
        QCOMPARE(kept.readAll(), QByteArray("{\"queue\": [ roto"));
    }

    void miniWindowReopensAfterTheRestore() {
        saveThreeSongQueue();
        QVERIFY(PreferencesStore::instance().setBool(kMiniKey, true));
        QStringList seen;
        // The recorded id shows the order: "2" if the queue was already back when the window was
        // reopened, "none" if the window came first.
        AppHooks::instance().restoreMiniPlayerWindow = [&seen]() -> QCoro::Task<void> {
            const SongPtr current = PlaybackController::instance().currentSongNotifier.value();
            seen << (current ? current->id : QStringLiteral("none"));
            co_return;
        };
        ShellRig shell;
        shell.show();
        QTRY_COMPARE_WITH_TIMEOUT(seen, QStringList{QStringLiteral("2")}, 5000);
        QCOMPARE(PreferencesStore::instance().getBool(kMiniKey), std::optional<bool>(true));
    }

    void storedMiniModeComesBackAtStartAfterTheQueue() {
        saveThreeSongQueue();
        auto& prefs = PreferencesStore::instance();
        QVERIFY(prefs.setBool(kMiniKey, true));
        // The stored version equals the one passed to setUpDesktopWindow below; with that match
        // the flag survives the window step.
        QVERIFY(prefs.setString(QString::fromLatin1(DesktopWindowPersistence::kMiniVersionKey), QStringLiteral("2.0.0")));
        // The start-up's window step runs long before the signed-in shell:
        // no song is current yet.
        auto windows = std::make_shared<RecordingWindowManager>();
        QVERIFY(!PlaybackController::instance().currentSongNotifier.value());
        const DesktopWindowSetup setup = setUpDesktopWindow(*windows, {QStringLiteral("2.0.0")});
        QVERIFY(setup.startInMiniPlayer);
        QCOMPARE(prefs.getBool(kMiniKey), std::optional<bool>(true));
        ShellRig shell;
        shell.registry.addInstance<DesktopWindowManager>(windows);
        shell.show();
        QVERIFY(waitUntil([&] {
            Route* top = shell.frame->navigator()->top();
            return top && top->options().name == QStringLiteral("/mini-player");
        }, 5000));
        QCOMPARE(PlaybackController::instance().currentSongNotifier.value()->id, QStringLiteral("2"));
        QCOMPARE(prefs.getBool(kMiniKey), std::optional<bool>(true));
        QVERIFY(windows->calls.contains(QStringLiteral("setSize 350x120")));
    }

    void miniFlagNotReenteredIsClearedAndTheNormalBoundsApply() {
        QVERIFY(PreferencesStore::instance().setBool(kMiniKey, true));
        auto windows = std::make_shared<RecordingWindowManager>();
        ShellRig shell;
        shell.registry.addInstance<DesktopWindowManager>(windows);
        shell.show();
        // No queue was saved, so no song can bring the mini player back and the flag is cleared.
        // The window calls below are checked without waiting, so they must be recorded by the time
        // the flag reads false.
        QTRY_COMPARE_WITH_TIMEOUT(PreferencesStore::instance().getBool(kMiniKey), std::optional<bool>(false), 5000);
        QVERIFY(windows->calls.contains(QStringLiteral("setSize 1100x750")));
        QCOMPARE(windows->calls.last(), QStringLiteral("align center"));
    }
};

QTEST_MAIN(TestQueueRestore)
#include "tst_queue_restore.moc"
