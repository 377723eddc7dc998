/*
 * Wraps the optional functions that playback borrows from its neighbours, held in one shared
 * object. Each method tests its function first and, when it is unset, answers with a neutral value
 * instead of calling an empty std::function, which would throw.
 */
#include "reproductores/playback_dependencies.h"

PlaybackDependencies& PlaybackDependencies::instance() {
    static PlaybackDependencies deps;
    return deps;
}

QCoro::Task<QString> PlaybackDependencies::resolve(SongPtr song, bool compatibleMp3) {
    if (!resolveAudioSource || !song) co_return QString();
    co_return co_await resolveAudioSource(std::move(song), compatibleMp3);
}

QCoro::Task<int> PlaybackDependencies::preloadQueueCount() {
    if (!loadPreloadQueueCount) co_return 0;
    co_return co_await loadPreloadQueueCount();
}

QCoro::Task<bool> PlaybackDependencies::offlineOnly() {
    if (!isOfflineOnly) co_return false;
    co_return co_await isOfflineOnly();
}

QCoro::Task<bool> PlaybackDependencies::onlineMediaAllowed(int timeoutMs) {
    if (!canUseOnlineMedia) co_return true;
    co_return co_await canUseOnlineMedia(timeoutMs);
}
