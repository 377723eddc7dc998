/*
 * Holds the one audio engine of the process and creates it when it is first asked for. Every way
 * in goes through the same slot, and an engine put there also takes over the crossfade setting.
 * Start-up waits for the media framework before the engine is made.
 */
#include "widgets/audio_selector.h"

#include "core/media_startup.h"
#include "platform/logging.h"
#include "servicios/settings_notifier.h"
#include "widgets/audio_pc.h"

#include <exception>

namespace {
std::unique_ptr<AudioServiceBase>& slot() {
    static std::unique_ptr<AudioServiceBase> engine;
    return engine;
}

// A second failure is not caught here: the exception reaches the caller and the slot stays empty,
// so the next use tries again.
std::unique_ptr<AudioServiceBase> _createAudioService() {
    try {
        return std::make_unique<PcAudioService>();
    } catch (const std::exception& e) {
        VWARN << "⚠️ No se pudo crear el motor de audio, reintentando: " << e.what();
        return std::make_unique<PcAudioService>();
    }
}

void install(std::unique_ptr<AudioServiceBase> engine) {
    slot() = std::move(engine);
    if (!slot()) return;
    // The hook looks the engine up at each call, so it follows a replacement. 5 seconds become
    // 5000 ms.
    SettingsNotifier::setCrossfadeHook([](int seconds) -> QCoro::Task<void> {
        co_await audioServiceGlobal().setCrossfadeDuration(qint64(seconds) * 1000);
    });
}
}  // namespace

AudioServiceBase& audioServiceGlobal() {
    if (!slot()) install(_createAudioService());
    return *slot();
}

bool audioServiceMade() { return slot() != nullptr; }

QCoro::Task<EngineResult> initializeAudio() {
    // Made on the UI thread only once the media framework is set up on the
    // pool: the window never waits for its plug-in scan.
    if (!slot()) co_await media_startup::ready();
    co_return co_await audioServiceGlobal().init();
}

void setAudioServiceGlobalForTests(std::unique_ptr<AudioServiceBase> engine) { install(std::move(engine)); }
