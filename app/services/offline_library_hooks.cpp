#include "services/offline_library_hooks.h"

namespace {
QCoro::Task<bool> answer(bool value) { co_return value; }
}  // namespace

std::function<QCoro::Task<bool>()>& OfflineLibraryHooks::isOfflineOnly() {
    static std::function<QCoro::Task<bool>()> hook = [] { return answer(false); };
    return hook;
}

std::function<QCoro::Task<bool>()>& OfflineLibraryHooks::canUseOnlineMedia() {
    static std::function<QCoro::Task<bool>()> hook = [] { return answer(true); };
    return hook;
}

std::function<void(const SongList&)>& OfflineLibraryHooks::refreshDownloadRoutes() {
    static std::function<void(const SongList&)> hook = [](const SongList&) {};
    return hook;
}
