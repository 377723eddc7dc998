#pragma once
// The playback controller on the real engine with scripted players, set up
// fresh for one test function: the controller, the remote session and the
// playback hooks reset, the engine started and followed by the controller.
#include "reproductores/playback_controller.h"
#include "reproductores/playback_hooks.h"
#include "services/network_health_service.h"
#include "services/remote_playback_service.h"
#include "support/recording_engine.h"
#include "support/test_env.h"
#include "widgets/audio_selector.h"

struct PlaybackRig {
    std::unique_ptr<FakeAudioBackend> backend;
    RecordingEngine* engine = nullptr;

    // Call after TestEnv::resetAll(); answers false when the engine did not start.
    bool setUp() {
        NetworkHealthService::resetForTests();
        RemotePlaybackService::setInstance(nullptr);
        PlaybackController::resetForTests();
        backend = std::make_unique<FakeAudioBackend>();
        auto e = std::make_unique<RecordingEngine>(backend.get());
        engine = e.get();
        setAudioServiceGlobalForTests(std::move(e));
        if (!await(initializeAudio()).ok()) return false;
        PlaybackHooks::instance() = PlaybackHooks();
        PlaybackController::instance().initializeListeners();
        return true;
    }
    void tearDown() {
        PlaybackController::resetForTests();
        setAudioServiceGlobalForTests(nullptr);
        engine = nullptr;
        backend.reset();
    }
};
