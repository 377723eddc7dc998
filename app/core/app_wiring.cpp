#include "core/app_wiring.h"
#include "core/app_hooks.h"
#include "platform/detach.h"
#include "reproductores/playback_controller.h"
#include "reproductores/playback_hooks.h"
#include "services/cola_reproduccion_service.h"
#include "services/temporary_audio_preload_service.h"
#include "services/downloads_refresh_notifier.h"
#include "services/favorites_service.h"
#include "services/offline_metadata_cache.h"
#include "widgets/audio_selector.h"

void wireAppServices(AppHooks& hooks) {
    hooks.initializeAudio = []() -> QCoro::Task<QString> {
        const EngineResult r = co_await initializeAudio();
        co_return r ? QString() : r.error();
    };
    // These three services report their own trouble in the log and never
    // fail their caller, so each step answers success once it has run.
    hooks.loadOfflineMetadataCache = []() -> QCoro::Task<QString> {
        OfflineMetadataCache::instance().loadCache();
        co_return QString();
    };
    hooks.initFavorites = []() -> QCoro::Task<QString> {
        FavoritesService::init();
        co_return QString();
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
    PlaybackHooks::instance().saveQueue = [](bool sendUserData) {
        detach(QueueService::instance().saveQueue(sendUserData));
    };
    PlaybackHooks::instance().updatePreloadWindow = [](const SongList& queue, int index,
                                                       std::function<void(SongPtr)> onReady) {
        detach(TemporaryAudioPreloadService::instance().updateWindow(queue, index, std::move(onReady)));
    };
}
