#pragma once
#include "widgets/song.h"
#include <functional>

// Where the offline library tells playback about changed downloads. By
// default it asks the playback controller to re-read the local files of
// these songs (not awaited); tests put their own observer in its place.
struct OfflineLibraryHooks {
    static std::function<void(const SongList&)>& refreshDownloadRoutes();
};
