#include "core/app_wiring.h"
#include "core/app_hooks.h"
#include "reproductores/playback_controller.h"
#include "widgets/audio_selector.h"

void wireAppServices(AppHooks& hooks) {
    hooks.initializeAudio = []() -> QCoro::Task<QString> {
        const EngineResult r = co_await initializeAudio();
        co_return r ? QString() : r.error();
    };
    hooks.initializePlaybackListeners = [] { PlaybackController::instance().initializeListeners(); };
    hooks.followCurrentSong = [](std::function<void(SongPtr)> listener) {
        auto& controller = PlaybackController::instance();
        QObject::connect(&controller.currentSongNotifier, &NotifierBase::changed, &controller.currentSongNotifier,
                         [listener, &controller] { listener(controller.currentSongNotifier.value()); });
        return controller.currentSongNotifier.value();
    };
    hooks.setEngineVolume = [](double volume) -> QCoro::Task<void> {
        AudioServiceBase& engine = audioServiceGlobal();
        co_await engine.setVolume(volume);
        engine.volumeNotifier.setValue(volume);
    };
    hooks.hasCurrentSong = [] { return PlaybackController::instance().currentSongNotifier.value() != nullptr; };
}
