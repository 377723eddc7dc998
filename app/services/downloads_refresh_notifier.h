#pragma once
#include "platform/notifier.h"

// The signal that tells the download lists to reload: a refresh reloads the
// offline metadata cache, moves `revision` on and notifies. Listeners reload
// when `revision` changes and show a busy state while `isRefreshing` holds.
class DownloadsRefreshNotifier : public NotifierBase {
    Q_OBJECT
public:
    static DownloadsRefreshNotifier& instance();

    int revision() const { return m_revision; }
    bool isRefreshing() const { return m_refreshing; }

    // A refresh asked for while one runs (from a listener) is dropped.
    // `reloadCache` false: the cache is known to be current (the start-up
    // has just loaded it), only the lists are told.
    void refresh(bool reloadCache = true);
    // Refreshes when the music directory holds at least one audio file
    // directly (".mp3", ".m4a", ".aac", ".flac", ".ogg", ".opus", ".wav", any
    // letter case). Every failure is ignored.
    void verifyAndRefreshIfStale(bool reloadCache = true);

private:
    DownloadsRefreshNotifier() = default;
    int m_revision = 0;
    bool m_refreshing = false;
};
