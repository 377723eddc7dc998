#include "core/app_wiring.h"
#include "core/app_hooks.h"
#include "platform/detach.h"
#include "reproductores/playback_controller.h"
#include "reproductores/playback_hooks.h"
#include "reproductores/smtc_controller.h"
#include "services/env_datos.h"
#include "services/downloads_refresh_notifier.h"
#include "services/favorites_service.h"
#include "services/offline_metadata_cache.h"
#include "services/remote_playback_service.h"
#include "utils/playback_reporter.h"
#include "widgets/audio_selector.h"

void wireAppServices(AppHooks& hooks) {
    hooks.initializeAudio = []() -> QCoro::Task<QString> {
        const EngineResult r = co_await initializeAudio();
        co_return r ? QString() : r.error();
    };
    // These two services report their own trouble in the log and never
    // fail their caller, so each step answers success once it has run.
    hooks.loadOfflineMetadataCache = []() -> QCoro::Task<QString> {
        OfflineMetadataCache::instance().loadCache();
        co_return QString();
    };
    // A favourites store that cannot be opened fails its start-up step.
    hooks.initFavorites = []() -> QCoro::Task<QString> {
        const Result<Unit> opened = FavoritesService::init();
        co_return opened ? QString() : opened.error();
    };
    hooks.verifyDownloads = []() -> QCoro::Task<QString> {
        DownloadsRefreshNotifier::instance().verifyAndRefreshIfStale();
        co_return QString();
    };
    hooks.refreshDownloads = [] { DownloadsRefreshNotifier::instance().refresh(); };
    hooks.initializePlaybackListeners = [] { PlaybackController::instance().initializeListeners(); };
    hooks.followCurrentSong = [](std::function<void(SongPtr)> listener) {
        auto& controller = PlaybackController::instance();
        QObject::connect(&controller.currentSongNotifier, &NotifierBase::changed, &controller.currentSongNotifier,
                         [listener, &controller] { listener(controller.currentSongNotifier.value()); });
        return controller.currentSongNotifier.value();
    };
    hooks.setEngineVolume = [](double volume) -> QCoro::Task<QString> {
        AudioServiceBase& engine = audioServiceGlobal();
        const EngineResult r = co_await engine.setVolume(volume);
        if (!r) co_return r.error();
        engine.volumeNotifier.setValue(volume);
        co_return QString();
    };
    hooks.hasCurrentSong = [] { return PlaybackController::instance().currentSongNotifier.value() != nullptr; };
    hooks.initMediaControls = [] { return SMTCController::instance().init(); };
    hooks.startPresenceReports = [] { EnvDatos::instance().startAutoSend(); };
    PlaybackHooks::instance().enviarDatosUsuario = [] { detach(EnvDatos::instance().enviarDatosUsuario()); };
    hooks.startPlaybackReports = [](const QString& userId) { PlaybackReporter::init(userId); };
    hooks.remoteInitialize = [](bool enabled) { detach(RemotePlaybackService::instance().initialize(enabled)); };
    hooks.remoteSetReceiverEnabled = [](bool enabled) {
        detach(RemotePlaybackService::instance().setReceiverEnabled(enabled));
    };
    hooks.remoteResumeConnection = [] { detach(RemotePlaybackService::instance().resumeConnection()); };
}
