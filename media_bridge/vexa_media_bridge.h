/* The system media controls bridge: a shared library with a plain C
 * interface that the app module loads at run time. On Linux it publishes an
 * MPRIS2 player on the session bus; on Windows it drives the system media
 * transport controls. Texts are UTF-8; the bridge copies everything it is
 * given and frees what it allocates. All calls are made on the thread that
 * runs the application's event loop, and button presses are reported on it.
 */
#ifndef VEXA_MEDIA_BRIDGE_H
#define VEXA_MEDIA_BRIDGE_H

#include <stdint.h>

#if defined(_WIN32)
#define VEXA_MEDIA_BRIDGE_API __declspec(dllexport)
#else
#define VEXA_MEDIA_BRIDGE_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define VEXA_MEDIA_BRIDGE_VERSION 1

typedef struct VexaMediaControls VexaMediaControls;

typedef struct VexaMediaMetadata {
    const char* title;
    const char* artist;
    const char* album;
    const char* album_artist;
    const char* thumbnail; /* a cover URL or a local file path; NULL for none */
} VexaMediaMetadata;

typedef struct VexaMediaTimeline {
    int64_t start_ms;
    int64_t end_ms;
    int64_t position_ms;
    int64_t min_seek_ms;
    int64_t max_seek_ms;
    int has_max_seek; /* 0: no maximum seek */
} VexaMediaTimeline;

enum { VEXA_MEDIA_PAUSED = 0, VEXA_MEDIA_PLAYING = 1 };

enum {
    VEXA_MEDIA_BUTTON_PLAY = 0,
    VEXA_MEDIA_BUTTON_PAUSE = 1,
    VEXA_MEDIA_BUTTON_NEXT = 2,
    VEXA_MEDIA_BUTTON_PREVIOUS = 3,
    VEXA_MEDIA_BUTTON_FAST_FORWARD = 4,
    VEXA_MEDIA_BUTTON_REWIND = 5,
    VEXA_MEDIA_BUTTON_STOP = 6,
    VEXA_MEDIA_BUTTON_RECORD = 7,
    VEXA_MEDIA_BUTTON_CHANNEL_UP = 8,
    VEXA_MEDIA_BUTTON_CHANNEL_DOWN = 9
};

typedef void (*VexaMediaButtonCallback)(void* context, int button);
/* A request to move playback to `position_ms` of the current song. */
typedef void (*VexaMediaSeekCallback)(void* context, int64_t position_ms);

/* The interface version this library speaks (VEXA_MEDIA_BRIDGE_VERSION). */
VEXA_MEDIA_BRIDGE_API int vexa_media_bridge_version(void);
/* Prepares the bridge (connects to the system service). 0 on success. */
VEXA_MEDIA_BRIDGE_API int vexa_media_initialize(void);
/* Text of the last failure, owned by the bridge ("" when none). */
VEXA_MEDIA_BRIDGE_API const char* vexa_media_last_error(void);
/* Creates the controls, enabled with the bridge's default buttons; NULL on
 * failure. `callback` receives every button press with `context`. */
VEXA_MEDIA_BRIDGE_API VexaMediaControls* vexa_media_create(const VexaMediaMetadata* metadata,
                                                           const VexaMediaTimeline* timeline,
                                                           VexaMediaButtonCallback callback, void* context);
VEXA_MEDIA_BRIDGE_API void vexa_media_update_metadata(VexaMediaControls* controls, const VexaMediaMetadata* metadata);
VEXA_MEDIA_BRIDGE_API void vexa_media_update_timeline(VexaMediaControls* controls, const VexaMediaTimeline* timeline);
VEXA_MEDIA_BRIDGE_API void vexa_media_set_playback_status(VexaMediaControls* controls, int status);
/* Optional (a bridge may lack these two): seek requests from the system go
 * to `callback`; without one the controls offer no seeking. */
VEXA_MEDIA_BRIDGE_API void vexa_media_set_seek_callback(VexaMediaControls* controls, VexaMediaSeekCallback callback,
                                                        void* context);
/* The playback position as the player has it now, as often as it is known;
 * between two reports a playing song's position advances with the clock. */
VEXA_MEDIA_BRIDGE_API void vexa_media_update_position(VexaMediaControls* controls, int64_t position_ms);
/* Hides the controls for good; later updates are accepted and ignored. */
VEXA_MEDIA_BRIDGE_API void vexa_media_disable(VexaMediaControls* controls);
VEXA_MEDIA_BRIDGE_API void vexa_media_destroy(VexaMediaControls* controls);

#ifdef __cplusplus
}
#endif

#endif
