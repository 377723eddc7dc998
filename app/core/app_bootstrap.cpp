#include "core/app_bootstrap.h"
#include "platform/detach.h"
#include "platform/freed_memory.h"
#include "platform/logging.h"
#include "platform/preferences_store.h"
#include "services/config_service.h"
#include "services/liquid_glass_controller.h"
#include "services/platform_integrations.h"
#include "services/window_layout_mode_controller.h"
#include "servicios/settings_notifier.h"
#include "theme/app_color_notifier.h"

#include <exception>
#include <vector>

namespace {
// Runs a step and turns a thrown exception into its error text.
QCoro::Task<QString> guarded(StartupStep step) {
    if (!step) co_return QString();
    try {
        co_return co_await step();
    } catch (const std::exception& e) {
        co_return QString::fromUtf8(e.what());
    } catch (...) {
        co_return QStringLiteral("error desconocido");
    }
}

StartupStep fromVoid(std::function<QCoro::Task<void>()> f) {
    return [f]() -> QCoro::Task<QString> {
        co_await f();
        co_return QString();
    };
}

StartupStep fromSync(std::function<void()> f) {
    return [f]() -> QCoro::Task<QString> {
        f();
        co_return QString();
    };
}

QCoro::Task<QString> runStage1(BootstrapContext c) {
    AppHooks& hooks = *c.hooks;
    std::vector<StartupStep> steps{
        hooks.initializeAudio,
        fromSync([] {}),  // the system back action: nothing to set on the desktop
        fromVoid([] { return IOSHomeIntegrationService::instance().initialize(); }),
        fromVoid([] { return MacOSMediaIntegrationService::instance().initialize(); }),
        hooks.loadOfflineMetadataCache,
        fromVoid([colors = c.colors] { return colors->loadSavedColors(); }),
        fromSync([glass = c.glass] { glass->load(); }),
        // Only a failure of the configuration request is logged and nothing
        // below uses its answer: it is started here and not waited for, so
        // a slow server never holds up the window set-up of stage 2.
        fromSync([] { detach(ConfigService::load()); }),
        fromSync([] { WindowLayoutModeController::load(); }),
        hooks.initFavorites,
        fromVoid([settings = c.settings] { return settings->loadFromPrefs(); }),
    };
    // All eleven start at once; the first failure to happen is reported
    // after all of them have completed.
    auto failures = std::make_shared<QStringList>();
    std::vector<QCoro::Task<void>> running;
    running.reserve(steps.size());
    for (auto& step : steps) {
        running.push_back([](StartupStep s, std::shared_ptr<QStringList> failed) -> QCoro::Task<void> {
            const QString error = co_await guarded(std::move(s));
            if (!error.isEmpty()) failed->append(error);
        }(step, failures));
    }
    for (auto& task : running) co_await std::move(task);
    if (!failures->isEmpty()) co_return failures->first();

    if (QString e = co_await guarded(hooks.verifyDownloads); !e.isEmpty()) co_return e;
    if (hooks.initializePlaybackListeners) hooks.initializePlaybackListeners();
    if (hooks.followCurrentSong) {
        QPointer<AppColorNotifier> colors(c.colors);
        const SongPtr current = hooks.followCurrentSong([colors](SongPtr song) {
            if (colors) detach(colors->updateFromCurrentSong(song));
        });
        detach(c.colors->updateFromCurrentSong(current));
    }
    co_await _initGlobalVolume(c.hooks);
    co_return QString();
}

QCoro::Task<QString> runStage2(BootstrapContext c, BootstrapReport* report) {
    if (c.windowManager) {
        DesktopWindowSetupOptions options;
        options.appVersion = c.appVersion;
        report->windowPersistence = setUpDesktopWindow(*c.windowManager, options).persistence;
    }
    // Until the media controls exist there is nothing to start, and the log
    // says so rather than reporting a start that did not happen.
    if (c.hooks->initMediaControls) {
        if (QString e = co_await guarded(c.hooks->initMediaControls); !e.isEmpty()) co_return e;
        VLOG << "SMTC inicializado correctamente";
    } else {
        VLOG << "Controles multimedia del sistema no disponibles";
    }
    VLOG << "Modo de escritorio inicializado";
    co_return QString();
}
}  // namespace

void followReceiverSetting(SettingsNotifier* settings, AppHooks* hooks) {
    // The notifier speaks for every setting: only a change of the receiver
    // switch itself reaches the remote service, so a slider drag or any
    // other change sends no remote request.
    auto last = std::make_shared<bool>(settings->remoteReceiverEnabled);
    QObject::connect(settings, &NotifierBase::changed, settings, [settings, hooks, last] {
        if (settings->remoteReceiverEnabled == *last) return;
        *last = settings->remoteReceiverEnabled;
        if (hooks->remoteSetReceiverEnabled) hooks->remoteSetReceiverEnabled(settings->remoteReceiverEnabled);
    });
}

double storedPlayerVolume() {
    const double v = PreferencesStore::instance().getDouble(QStringLiteral("player_volume")).value_or(1.0);
    if (std::isnan(v)) return 1.0;
    return std::clamp(v, 0.0, 1.0);
}

QCoro::Task<void> _initGlobalVolume(AppHooks* hooks) {
    const double volume = storedPlayerVolume();
    if (!hooks || !hooks->setEngineVolume) co_return;
    const auto setVolume = hooks->setEngineVolume;
    const QString error = co_await guarded([setVolume, volume] { return setVolume(volume); });
    if (!error.isEmpty()) VWARN << "Error al inicializar volumen: " + error;
}

QCoro::Task<BootstrapReport> _bootstrapDeferredStartup(BootstrapContext context) {
    BootstrapReport report;
    report.stage1Error = co_await runStage1(context);
    if (!report.stage1Error.isEmpty()) VWARN << "Error en bootstrap diferido: " + report.stage1Error;
    report.stage2Error = co_await runStage2(context, &report);
    if (!report.stage2Error.isEmpty()) VWARN << "Error inicializando Windows mode: " + report.stage2Error;
    if (context.hooks->startPresenceReports) {
        context.hooks->startPresenceReports();
        report.stage3Ran = true;
    } else {
        VLOG << "Informe de presencia no disponible";
    }
    // What the start-up read and parsed is freed by now.
    freed_memory::returnSoon();
    co_return report;
}
