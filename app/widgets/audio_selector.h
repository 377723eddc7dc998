#pragma once
#include "widgets/audio_base.h"

#include <QCoro/QCoroTask>
#include <memory>

// The process-wide audio engine, created on first use (the desktop engine
// with GStreamer players); it also receives the crossfade setting.
AudioServiceBase& audioServiceGlobal();
// The engine has been made (or put in place by a test).
bool audioServiceMade();
// Runs the engine's init once during start-up.
QCoro::Task<EngineResult> initializeAudio();
// Tests and benchmarks: put an engine of their own in place (null: the next
// use creates the default engine again).
void setAudioServiceGlobalForTests(std::unique_ptr<AudioServiceBase> engine);
