/*
 * Keeps one observable progress object per song id for the life of the process, and removes a
 * downloaded song from disk together with its lyrics, its index record and its offline fields. A
 * deletion gathers candidate paths from the song itself and from the app's own layout, deletes
 * only those that resolve inside the library folder, and refreshes the download lists last, after
 * the index record and the song's paths have been dropped. The rest words and posts the notice for
 * a batch with failures.
 */
#include "services/download_service.h"
#include "platform/logging.h"
#include "platform/user_notices.h"
#include "services/downloads_index.h"
#include "services/downloads_refresh_notifier.h"
#include "services/offline_lyrics_service.h"
#include "utils/app_directories.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

void DownloadProgress::start() {
    m_progress = 0;
    m_downloading = true;
    notifyListeners();
}

void DownloadProgress::finish() {
    m_progress = 1;
    m_downloading = false;
    notifyListeners();
}

void DownloadProgress::setProgress(double value) {
    // Transfers report here chunk by chunk, so an unchanged value returns without waking the
    // listeners.
    if (value == m_progress) return;
    m_progress = value;
    notifyListeners();
}

int DownloadService::completedDownloads = 0;
int DownloadService::totalDownloads = 0;

namespace {
struct Registry {
    QHash<QString, DownloadProgress*> byId;
    // Creation order, which the hash does not keep.
    QList<DownloadProgress*> inOrder;
};
Registry& registry() {
    static Registry r;  // entries live until the process ends
    return r;
}

// True when `path` names a file inside the library folder. Stored paths can
// come from server maps; a file elsewhere is never the library's to delete.
bool insideLibrary(const QString& path) {
    const auto dir = AppDirectories::musicDirectory();
    if (!dir) return false;
    // Canonical paths have links and ".." resolved, and are empty for a path that does not exist,
    // which counts as outside. The added slash keeps a sibling folder out: with root /m/music, the
    // file /m/music2/a.mp3 does not match.
    const QString root = QFileInfo(dir.value()).canonicalFilePath();
    const QString file = QFileInfo(path).canonicalFilePath();
    if (root.isEmpty() || file.isEmpty()) return false;
    return file.startsWith(root + QLatin1Char('/'));
}
}  // namespace

DownloadProgress& DownloadService::getDownloader(const QString& songId) {
    Registry& r = registry();
    if (DownloadProgress* p = r.byId.value(songId)) return *p;
    auto* p = new DownloadProgress(songId);
    r.byId.insert(songId, p);
    r.inOrder.append(p);
    return *p;
}

QList<DownloadProgress*> DownloadService::allDownloaders() { return registry().inOrder; }

Result<QString> DownloadService::getMusicDirectory() { return AppDirectories::musicDirectory(); }

bool DownloadService::deleteDownloadedSong(Song& song) {
    QStringList candidates;
    if (song.mediaKeyOffline && !song.mediaKeyOffline->trimmed().isEmpty()) candidates << *song.mediaKeyOffline;
    if (auto p = AppDirectories::songFilePath(song.id)) {
        candidates << p.value();
        // A record left by a download that was cut off must not bring the
        // song back at the next start.
        QFile::remove(p.value() + QLatin1String(kPendingSuffix));
    }
    if (song.thumbOffline && !song.thumbOffline->trimmed().isEmpty()) candidates << *song.thumbOffline;
    if (auto p = AppDirectories::coverFilePath(song.id)) candidates << p.value();
    bool deleted = false;
    // The stored path and the app's own path can be the same file; after the first removal the
    // second no longer exists and is skipped. A path outside the library does not stop the others.
    for (const QString& path : candidates) {
        QFile file(path);
        if (!file.exists()) continue;
        if (!insideLibrary(path)) {
            VWARN << "⚠️ No se borra un archivo fuera de la biblioteca: " + path;
            continue;
        }
        if (file.remove())
            deleted = true;
        else
            VWARN << "⚠️ No se pudo borrar " + path + ": " + file.errorString();
    }
    // Runs even when no file was deleted, so lyrics and index records left without their audio go
    // too.
    if (auto removed = OfflineLyricsService().remove(song.id); !removed)
        VWARN << "⚠️ No se pudo borrar la letra offline: " + removed.error();
    DownloadsIndex::remove(song.id);
    song.mediaKeyOffline.reset();
    song.thumbOffline.reset();
    DownloadsRefreshNotifier::instance().refresh();
    return deleted;
}

QString DownloadService::failedBatchText(int failed, int total) {
    return QStringLiteral("No se pudieron descargar %1 de %2 canciones.").arg(failed).arg(total);
}

void DownloadService::reportFailedBatch(int failed, int total) {
    // Each batch tells its own result, even when the last one said the same.
    const QString topic = QStringLiteral("descarga-lote");
    UserNotices::instance().resolve(topic);
    UserNotices::instance().post(topic, failedBatchText(failed, total));
}
