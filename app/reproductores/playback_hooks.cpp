/*
 * Creates the shared hook registry on first use.
 */
#include "reproductores/playback_hooks.h"

PlaybackHooks& PlaybackHooks::instance() {
    static PlaybackHooks hooks;
    return hooks;
}
