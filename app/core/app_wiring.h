#pragma once
struct AppHooks;

// Connects the start-up hooks to the services that exist: the audio engine
// and the playback controller. The rest stay empty until their services
// register themselves.
void wireAppServices(AppHooks& hooks);
