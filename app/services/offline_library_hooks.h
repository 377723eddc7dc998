#pragma once
#include "widgets/song.h"
#include <QCoro/QCoroTask>
#include <functional>

// Calls of the offline library into app state and playback that are owned
// elsewhere. Each hook is set once at start-up by its owner (or by tests);
// until then it has the harmless default given here.
struct OfflineLibraryHooks {
    // Offline-only mode is on (no request may be sent). Default: off.
    static std::function<QCoro::Task<bool>()>& isOfflineOnly();
    // Online media may be used now (the gate before a download). Default: yes.
    static std::function<QCoro::Task<bool>()>& canUseOnlineMedia();
    // The playback controller re-reads the local files of these songs.
    static std::function<void(const SongList&)>& refreshDownloadRoutes();
};
