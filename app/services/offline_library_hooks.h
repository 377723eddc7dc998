#pragma once
#include "widgets/song.h"
#include <functional>

// Calls of the offline library into playback, which is owned elsewhere. The
// playback controller sets the hook once at start-up (tests set their own);
// until then it does nothing.
struct OfflineLibraryHooks {
    // The playback controller re-reads the local files of these songs.
    static std::function<void(const SongList&)>& refreshDownloadRoutes();
};
