#pragma once
#include "widgets/song.h"

#include <QCoro/QCoroTask>
#include <functional>

// What playback needs of its neighbours, in one place: source resolution,
// network health, and the features that hook into the play road later (the
// preload window, the persisted queue). A hook that is not registered does
// nothing (or gives the neutral answer given below), so playback works on
// its own and each neighbour plugs itself in when it exists.
class PlaybackDependencies {
public:
    static PlaybackDependencies& instance();

    // Source of a song: a local path or a stream URL with the quality query.
    // `compatibleMp3` asks for the medium-quality MPEG stream and ignores any
    // temporary file. Unset: empty text (no stream can be resolved).
    std::function<QCoro::Task<QString>(SongPtr song, bool compatibleMp3)> resolveAudioSource;
    // How many songs after the current one get their source prepared. Unset: 0.
    std::function<QCoro::Task<int>()> loadPreloadQueueCount;
    // Offline-only mode. Unset: false.
    std::function<QCoro::Task<bool>()> isOfflineOnly;
    // Whether online media may be used now. Unset: true.
    std::function<QCoro::Task<bool>(int timeoutMs)> canUseOnlineMedia;
    // Moves the temporary preload window; `onReady` is called for each song
    // whose temporary file is complete. Unset: nothing.
    std::function<void(const SongList& queue, int index, std::function<void(SongPtr)> onReady)> updatePreloadWindow;
    // Starts a write of the play-queue file. Unset: nothing.
    std::function<void(bool sendUserData)> saveQueue;

    // Calls with the neutral answers above when a hook is unset.
    QCoro::Task<QString> resolve(SongPtr song, bool compatibleMp3 = false);
    QCoro::Task<int> preloadQueueCount();
    QCoro::Task<bool> offlineOnly();
    QCoro::Task<bool> onlineMediaAllowed(int timeoutMs);
};
