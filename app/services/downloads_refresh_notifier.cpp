/*
 * Tells listeners that the downloads changed, in two notifications around an optional cache
 * reload. The first goes out with the busy flag up and the old revision, the second with the flag
 * down and the new revision. The conditional entry point scans the music directory and goes
 * through the same refresh.
 */
#include "services/downloads_refresh_notifier.h"
#include "services/offline_metadata_cache.h"
#include "utils/app_directories.h"

#include <QDir>
#include <QFileInfo>

DownloadsRefreshNotifier& DownloadsRefreshNotifier::instance() {
    static DownloadsRefreshNotifier* notifier = new DownloadsRefreshNotifier();  // lives until the process ends
    return *notifier;
}

void DownloadsRefreshNotifier::refresh(bool reloadCache) {
    if (m_refreshing) return;
    m_refreshing = true;
    notifyListeners();
    if (reloadCache) OfflineMetadataCache::instance().loadCache();
    // The revision moves after the reload, so a listener that reacts to the new number finds the
    // reloaded cache.
    ++m_revision;
    // Cleared before the last notification, so a listener may ask for another refresh from there
    // without it being dropped.
    m_refreshing = false;
    notifyListeners();
}

void DownloadsRefreshNotifier::verifyAndRefreshIfStale(bool reloadCache) {
    const auto dir = AppDirectories::musicDirectory();
    if (!dir || !QDir(dir.value()).exists()) return;
    static const QStringList audio = {QStringLiteral(".mp3"), QStringLiteral(".m4a"), QStringLiteral(".aac"),
                                      QStringLiteral(".flac"), QStringLiteral(".ogg"), QStringLiteral(".opus"),
                                      QStringLiteral(".wav")};
    // Files only (links followed): a broken link, a pipe or a socket is no song.
    const QFileInfoList entries = QDir(dir.value()).entryInfoList(QDir::Files | QDir::Hidden);
    for (const QFileInfo& fi : entries) {
        const QString lower = fi.filePath().toLower();
        for (const QString& ext : audio)
            if (lower.endsWith(ext)) {
                // The first match is enough: "Song.MP3" is lowered, matches ".mp3" and ends the
                // scan with a single refresh.
                refresh(reloadCache);
                return;
            }
    }
}
