/*
 * Hands out one process-wide hook by reference, so an assignment through it replaces what later
 * callers run.
 */
#include "services/offline_library_hooks.h"
#include "platform/detach.h"
#include "reproductores/playback_controller.h"

std::function<void(const SongList&)>& OfflineLibraryHooks::refreshDownloadRoutes() {
    static std::function<void(const SongList&)> hook = [](const SongList& songs) {
        detach(PlaybackController::instance().refreshDownloadRoutes(songs));
    };
    return hook;
}
