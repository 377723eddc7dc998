#pragma once
struct AppHooks;

// Connects the start-up hooks to the services that exist: the audio engine,
// the playback controller, the offline metadata cache, the favourites store,
// the downloads refresh, the system media controls, the presence report and
// the playback reports. The rest stay empty until their services
// register themselves.
void wireAppServices(AppHooks& hooks);
