#include "services/offline_library_hooks.h"

std::function<void(const SongList&)>& OfflineLibraryHooks::refreshDownloadRoutes() {
    static std::function<void(const SongList&)> hook = [](const SongList&) {};
    return hook;
}
