// The transfers of the download manager: audio attempts, covers, the batch
// and the verification pass.
#include "platform/private_files.h"
#include "domain/app_preference_enums.h"
#include "platform/await_signal.h"
#include "platform/clock.h"
#include "platform/http.h"
#include "platform/logging.h"
#include "services/download_service.h"
#include "services/downloads_index.h"
#include "services/media_source_resolver.h"
#include "services/network_health_service.h"
#include "services/offline_library_hooks.h"
#include "services/offline_lyrics_service.h"
#include "services/offline_metadata_cache.h"
#include "servicios/settings_notifier.h"
#include "utils/app_directories.h"

#include <QCoro/QCoroTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QTimer>
#include <cmath>

namespace {

// One running transfer per target; later requests for it wait for its result.
struct Job {
    NotifierBase done;
    bool finished = false;
    bool result = false;
};

QHash<QString, std::shared_ptr<Job>>& jobs() {
    static QHash<QString, std::shared_ptr<Job>> running;
    return running;
}

QCoro::Task<bool> joinOrRun(QString key, std::function<QCoro::Task<bool>()> run) {
    if (std::shared_ptr<Job> job = jobs().value(key)) {
        while (!job->finished) co_await signalOrTimeout(&job->done, &NotifierBase::changed, std::nullopt);
        co_return job->result;
    }
    auto job = std::make_shared<Job>();
    jobs().insert(key, job);
    const bool result = co_await run();
    job->result = result;
    job->finished = true;
    jobs().remove(key);
    job->done.notifyListeners();
    co_return result;
}

bool isHttpSource(const QString& source) {
    return source.startsWith(QLatin1String("http://")) || source.startsWith(QLatin1String("https://"));
}

qint64 audioFloor(AudioQualityPreference q) {
    switch (q) {
    case AudioQualityPreference::high: return 327680;
    case AudioQualityPreference::low: return 153600;
    default: return 225280;  // medium, and automatic counted as medium
    }
}

qint64 coverFloor(CoverQualityPreference q) {
    switch (q) {
    case CoverQualityPreference::high: return 76800;
    case CoverQualityPreference::low: return 16384;
    default: return 36864;
    }
}

AudioQualityPreference floorQuality(AudioQualityPreference q) {
    return q == AudioQualityPreference::automatic ? AudioQualityPreference::medium : q;
}
CoverQualityPreference floorQuality(CoverQualityPreference q) {
    return q == CoverQualityPreference::automatic ? CoverQualityPreference::medium : q;
}

qint64 g_maxAudioBytes = 0;
qint64 g_maxCoverBytes = 0;

// Media are taken as the server stores them: a compressed transfer could not
// be checked against its length, and a body that fails to decompress would
// be kept for the song.
HttpRequest getRequest(const QString& url) {
    HttpRequest request;
    request.url = QUrl(url);
    request.addHeader("Accept-Encoding", "identity");
    request.crossOriginRedirects = true;
    return request;
}

// The failure text of a transfer, or nothing when the file was written.
struct Transfer {
    std::optional<QString> error;
    std::optional<int> badStatus;    // the final answer was not 200
    std::optional<qint64> tooSmall;  // bytes received when below the minimum
    qint64 bytes = 0;
};

// Streams the body into a temporary file beside `target` and renames it over
// the target only when the answer was 200, uncompressed, complete, at least
// `minimum` and at most `cap` bytes, and came at the minimum rate.
QCoro::Task<Transfer> streamToFile(QString source, QString target, qint64 minimum, qint64 cap,
                                   DownloadProgress* progress) {
    Transfer out;
    HttpStream stream(getRequest(source));
    if (!co_await stream.waitForHead(DownloadService::kStallTimeoutMs)) {
        out.error = stream.error().isEmpty() ? Http::timeoutError(DownloadService::kStallTimeoutMs) : stream.error();
        co_return out;
    }
    if (const int status = stream.status(); status != 200) {
        stream.abort();
        out.badStatus = status;
        out.error = QStringLiteral("HttpException: status %1").arg(status);
        co_return out;
    }
    if (const QByteArray encoding = stream.header("Content-Encoding").trimmed().toLower();
        !encoding.isEmpty() && encoding != "identity") {
        stream.abort();
        out.error = QStringLiteral("HttpException: codificación de contenido no pedida (%1)")
                        .arg(QString::fromLatin1(encoding.left(40)));
        co_return out;
    }
    if (stream.contentLength() > cap) {
        stream.abort();
        out.error = Http::tooLargeError(cap);
        co_return out;
    }
    if (const auto link = private_files::refuseLink(target)) {
        stream.abort();
        out.error = *link;
        co_return out;
    }
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly)) {
        stream.abort();
        out.error = QStringLiteral("FileSystemException: ") + file.errorString();
        co_return out;
    }
    private_files::restrictOpenFile(file);
    const qint64 total = std::max<qint64>(0, stream.contentLength());
    qint64 received = 0;
    const qint64 window = Http::scaled(DownloadService::kRateWindowMs);
    QElapsedTimer windowClock;
    windowClock.start();
    qint64 windowStartBytes = 0;
    while (true) {
        const std::optional<QByteArray> chunk = co_await stream.nextChunk(DownloadService::kStallTimeoutMs);
        if (!chunk) {
            file.cancelWriting();
            out.error = stream.error().isEmpty() ? Http::timeoutError(DownloadService::kStallTimeoutMs) : stream.error();
            co_return out;
        }
        if (chunk->isEmpty()) break;
        if (file.write(*chunk) != chunk->size()) {
            file.cancelWriting();
            stream.abort();
            out.error = QStringLiteral("FileSystemException: ") + file.errorString();
            co_return out;
        }
        received += chunk->size();
        if (received > cap) {
            file.cancelWriting();
            stream.abort();
            out.error = Http::tooLargeError(cap);
            co_return out;
        }
        if (windowClock.elapsed() >= window) {
            if (received - windowStartBytes < DownloadService::kMinimumWindowBytes) {
                file.cancelWriting();
                stream.abort();
                out.error = QStringLiteral("TimeoutException: transferencia demasiado lenta (%1 bytes en %2 ms)")
                                .arg(received - windowStartBytes)
                                .arg(windowClock.elapsed());
                co_return out;
            }
            windowClock.restart();
            windowStartBytes = received;
        }
        if (total > 0 && progress) progress->setProgress(std::min(1.0, double(received) / double(total)));
    }
    if (total > 0 && received != total) {
        file.cancelWriting();
        out.error = QStringLiteral("HttpException: cuerpo incompleto (%1 de %2 bytes)").arg(received).arg(total);
        co_return out;
    }
    if (received < minimum) {
        file.cancelWriting();
        out.tooSmall = received;
        co_return out;
    }
    if (!file.commit()) {
        out.error = QStringLiteral("FileSystemException: ") + file.errorString();
        co_return out;
    }
    out.bytes = QFileInfo(target).size();
    co_return out;
}

}  // namespace

qint64 DownloadService::maxAudioBytes() { return g_maxAudioBytes > 0 ? g_maxAudioBytes : kMaxAudioBytes; }
qint64 DownloadService::maxCoverBytes() { return g_maxCoverBytes > 0 ? g_maxCoverBytes : kMaxCoverBytes; }
void DownloadService::setSizeCapsForTests(qint64 audioBytes, qint64 coverBytes) {
    g_maxAudioBytes = audioBytes;
    g_maxCoverBytes = coverBytes;
}

qint64 DownloadService::_minimumValidAudioBytes(const Song& song, AudioQualityPreference quality) {
    const AudioQualityPreference q = floorQuality(quality);
    const qint64 duration = song.duration && *song.duration > 0 ? *song.duration : 180000;
    const double share = 0.28 * double(MediaSourceResolver::approximateAudioBytesForDuration(q, duration));
    return std::max(audioFloor(q), qint64(std::llround(share)));
}

qint64 DownloadService::_minimumValidCoverBytes(CoverQualityPreference quality) {
    const CoverQualityPreference q = floorQuality(quality);
    const double share = 0.22 * double(MediaSourceResolver::approximateCoverBytes(q));
    return std::max(coverFloor(q), qint64(std::llround(share)));
}

Result<Unit> DownloadService::_updateSongOfflineStatus(const Song& song, std::optional<CoverQualityPreference> coverQuality) {
    return DownloadsIndex::upsert(song, coverQuality ? std::optional<QString>(memberName(*coverQuality)) : std::nullopt);
}

QCoro::Task<bool> DownloadService::_tryDownloadSong(SongPtr song, std::optional<QString> url) {
    DownloadProgress& progress = getDownloader(song->id);
    progress.start();
    const QString& title = song->title;
    auto& resolver = MediaSourceResolver::instance();
    const AudioQualityPreference quality = resolver.effectiveDownloadQuality();
    const auto target = AppDirectories::songFilePath(song->id);
    if (!target || !private_files::makeFolder(QFileInfo(target.value()).absolutePath())) {
        progress.finish();
        VWARN << "URL invalida para " + title + ": " + (target ? QStringLiteral("carpeta no disponible") : target.error());
        co_return false;
    }
    if (private_files::refuseLink(target.value())) {
        progress.finish();
        co_return false;
    }
    const qint64 minimum = _minimumValidAudioBytes(*song, quality);
    const QFileInfo existing(target.value());
    if (!url && existing.isFile() && existing.size() >= minimum &&
        (!song->offlineAudioQuality || *song->offlineAudioQuality == memberName(quality))) {
        progress.finish();
        VLOG << "Ya descargada sin forzar: " + title;
        co_return true;
    }
    QString source;
    if (url) {
        if (url->isEmpty()) {
            progress.finish();
            VWARN << "URL invalida para " + title + ": " + *url;
            co_return false;
        }
        source = MediaSourceResolver::_buildAudioVariantUrl(*url, quality);
    } else {
        // Always the remote address: a downloaded or preloaded copy of the
        // song is no source for a new download (it may be another quality).
        Song remote = *song;
        remote.mediaKeyOffline.reset();
        remote.mediaKeyTemporary.reset();
        source = resolver.resolveAudioSource(remote, true, true, quality);
    }
    if (!co_await NetworkHealthService::instance().canUseOnlineMedia()) {
        progress.finish();
        VWARN << "Descarga omitida por modo offline o internet lento";
        co_return false;
    }
    if (!url && !isHttpSource(source)) {
        progress.finish();
        VWARN << "URL invalida para " + title + ": " + redactSecrets(source);
        co_return false;
    }
    const QString targetPath = target.value();
    auto transfer = streamToFile(source, targetPath, minimum, maxAudioBytes(), &progress);
    const Transfer t = co_await std::move(transfer);
    if (t.tooSmall) {
        progress.finish();
        VWARN << QStringLiteral("Archivo muy pequeno para %1: %2 KB").arg(title).arg(*t.tooSmall / 1024);
        co_return false;
    }
    if (t.error) {
        progress.finish();
        VWARN << "Error de red al descargar " + title + ": " + redactSecrets(*t.error);
        co_return false;
    }
    song->offlineAudioQuality = memberName(quality);
    song->offlineAudioBytes = t.bytes;
    song->offlineDownloadedAt = Clock::nowIsoUtc();
    progress.finish();
    co_return true;
}

QCoro::Task<bool> DownloadService::_download(SongPtr song, std::optional<QString> url) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto attemptTask = _tryDownloadSong(song, url);
        if (!co_await std::move(attemptTask)) continue;
        if (auto recorded = _updateSongOfflineStatus(*song); !recorded) {
            VWARN << "❌ No se pudo registrar la descarga de " + song->title + ": " + recorded.error();
            co_return false;
        }
        auto lyrics = _downloadLyricsIfEnabled(song);
        co_await std::move(lyrics);
        co_return true;
    }
    VWARN << "Fallaron los intentos de descarga: " + song->title;
    co_return false;
}

QCoro::Task<bool> DownloadService::downloadSongWithProgress(SongPtr song) {
    if (!song) co_return false;
    // Key and job are locals: GCC 12 destroys temporaries of a co_await
    // expression twice.
    const QString key = QStringLiteral("audio:") + song->id;
    std::function<QCoro::Task<bool>()> run = [song] { return _download(song, std::nullopt); };
    auto job = joinOrRun(key, std::move(run));
    co_return co_await std::move(job);
}

QCoro::Task<bool> DownloadService::downloadSongWithUrl(SongPtr song, QString url) {
    if (!song) co_return false;
    const QString key = QStringLiteral("audio:") + song->id;
    std::function<QCoro::Task<bool>()> run = [song, url] { return _download(song, url); };
    auto job = joinOrRun(key, std::move(run));
    co_return co_await std::move(job);
}

QCoro::Task<void> DownloadService::_downloadLyricsIfEnabled(SongPtr song) {
    if (!SettingsNotifier::loadDownloadLyricsPreference()) co_return;
    OfflineLyricsService lyrics;
    const QString id = song->id;
    auto fetch = lyrics.download(id);
    co_await std::move(fetch);
}

QCoro::Task<bool> DownloadService::_downloadCover(SongPtr song, std::optional<QString> url) {
    const QString& title = song->title;
    const CoverQualityPreference quality = MediaSourceResolver::instance().effectiveCoverQuality();
    QString source;
    if (url) {
        if (url->isEmpty()) co_return false;
    } else {
        const auto resolved = MediaSourceResolver::instance().resolveCoverSource(*song, quality);
        if (!resolved || resolved->isLocal || resolved->source.isEmpty()) co_return false;
        source = resolved->source;
    }
    const auto target = AppDirectories::coverFilePath(song->id);
    if (!target || !private_files::makeFolder(QFileInfo(target.value()).absolutePath())) {
        VWARN << "Error al descargar caratula " + title + ": " + (target ? QStringLiteral("carpeta no disponible") : target.error());
        co_return false;
    }
    if (private_files::refuseLink(target.value())) co_return false;
    const qint64 minimum = _minimumValidCoverBytes(quality);
    const QFileInfo existing(target.value());
    if (existing.isFile() && existing.size() >= minimum &&
        (!song->offlineCoverQuality || *song->offlineCoverQuality == memberName(quality)))
        co_return true;
    if (url) source = MediaSourceResolver::_buildCoverVariantUrl(*url, quality);

    const QString targetPath = target.value();
    auto transfer = streamToFile(source, targetPath, minimum, maxCoverBytes(), nullptr);
    const Transfer t = co_await std::move(transfer);
    if (t.badStatus) {
        if (url) VWARN << QStringLiteral("Fallo cover %1, status %2").arg(title).arg(*t.badStatus);
        co_return false;
    }
    if (t.tooSmall) {
        if (url) VWARN << "Cover demasiado pequeno para " + title;
        co_return false;
    }
    if (t.error) {
        VWARN << "Error al descargar caratula " + title + ": " + redactSecrets(*t.error);
        co_return false;
    }
    song->offlineCoverQuality = memberName(quality);
    song->offlineCoverBytes = t.bytes;
    if (!song->offlineDownloadedAt) song->offlineDownloadedAt = Clock::nowIsoUtc();
    if (auto recorded = _updateSongOfflineStatus(*song, quality); !recorded) {
        VWARN << "Error al descargar caratula " + title + ": " + recorded.error();
        co_return false;
    }
    if (url) VLOG << "Cover descargado: " + title;
    co_return true;
}

QCoro::Task<bool> DownloadService::downloadCover(SongPtr song) {
    if (!song) co_return false;
    const QString key = QStringLiteral("cover:") + song->id;
    std::function<QCoro::Task<bool>()> run = [song] { return _downloadCover(song, std::nullopt); };
    auto job = joinOrRun(key, std::move(run));
    co_return co_await std::move(job);
}

QCoro::Task<bool> DownloadService::downloadCoverWithUrl(SongPtr song, QString url) {
    if (!song) co_return false;
    const QString key = QStringLiteral("cover:") + song->id;
    std::function<QCoro::Task<bool>()> run = [song, url] { return _downloadCover(song, url); };
    auto job = joinOrRun(key, std::move(run));
    co_return co_await std::move(job);
}

namespace {
struct Repairs {
    int audio = 0;
    int covers = 0;
};

// The per-song steps of verification: repairs a song that lost one of its
// two files (a repair that did not produce its file counts as missing),
// then takes the paths and sizes from the files that are there.
QCoro::Task<void> verifyOne(SongPtr song, Repairs* repairs) {
    std::optional<QString> audioPath, coverPath;
    if (song->mediaKeyOffline && !song->mediaKeyOffline->isEmpty())
        audioPath = song->mediaKeyOffline;
    else if (auto p = AppDirectories::songFilePath(song->id))
        audioPath = p.value();
    if (song->thumbOffline && !song->thumbOffline->isEmpty())
        coverPath = song->thumbOffline;
    else if (auto p = AppDirectories::coverFilePath(song->id))
        coverPath = p.value();
    auto present = [](const std::optional<QString>& p) { return p && QFileInfo(*p).isFile(); };
    bool hasAudio = present(audioPath);
    bool hasCover = present(coverPath);
    // A repair writes to the song's own place under the data root; when the
    // recorded path pointed elsewhere (an old root), the repaired file is
    // the one that is recorded.
    auto repaired = [&present](std::optional<QString>& path, const Result<QString>& own) {
        if (!present(path) && own && QFileInfo(own.value()).isFile()) path = own.value();
        return present(path);
    };
    if (hasAudio && !hasCover && song->thumb && !song->thumb->isEmpty()) {
        auto repair = DownloadService::downloadCover(song);
        co_await std::move(repair);
        hasCover = repaired(coverPath, AppDirectories::coverFilePath(song->id));
        if (hasCover) ++repairs->covers;
    } else if (!hasAudio && hasCover && !song->mediaKey().isEmpty()) {
        auto repair = DownloadService::downloadSongWithProgress(song);
        co_await std::move(repair);
        hasAudio = repaired(audioPath, AppDirectories::songFilePath(song->id));
        if (hasAudio) ++repairs->audio;
    }
    if (hasAudio) {
        song->mediaKeyOffline = *audioPath;
        song->offlineAudioBytes = QFileInfo(*audioPath).size();
    }
    if (hasCover) {
        song->thumbOffline = *coverPath;
        song->offlineCoverBytes = QFileInfo(*coverPath).size();
    }
    if (const auto record = OfflineMetadataCache::instance().getOfflineData(song->id)) {
        const Json* f = json::present(*record, "isFavorite");
        if (f && f->is_boolean() && f->get<bool>()) song->isFavorite = true;
    }
}
}  // namespace

QCoro::Task<std::optional<QString>> DownloadService::verifyAllDownloadsAndUpdateJson(SongList songs, VerifyProgress onProgress) {
    const auto dir = AppDirectories::musicDirectory();
    if (!dir) co_return dir.error();
    private_files::makeFolder(dir.value());
    OfflineMetadataCache::instance().loadCache();
    Repairs repairs;
    const int total = songs.size();
    int done = 0;
    for (const SongPtr& song : songs) {
        ++done;
        if (!song) continue;
        auto verify = verifyOne(song, &repairs);
        co_await std::move(verify);
        if (onProgress) onProgress(done, total, song);
    }
    if (auto written = DownloadsIndex::rewrite(songs); !written) {
        VWARN << "❌ No se pudo reescribir canciones.json: " + written.error();
        co_return written.error();
    }
    OfflineLibraryHooks::refreshDownloadRoutes()(songs);
    VLOG << QStringLiteral("Verificacion completada. MP3 reparados: %1, Covers reparados: %2").arg(repairs.audio).arg(repairs.covers);
    co_return std::nullopt;
}

QCoro::Task<void> DownloadService::downloadAllSongs(SongList songs) {
    completedDownloads = 0;
    totalDownloads = songs.size();
    for (const SongPtr& song : songs) {
        if (song) {
            auto audio = downloadSongWithProgress(song);
            co_await std::move(audio);
            auto cover = downloadCover(song);
            co_await std::move(cover);
        }
        ++completedDownloads;
        VLOG << QStringLiteral("Descargando %1/%2").arg(completedDownloads).arg(totalDownloads);
        QTimer pause;
        pause.setSingleShot(true);
        pause.start(kBatchPauseMs);
        co_await pause;
    }
    Repairs repairs;
    for (const SongPtr& song : songs) {
        if (!song) continue;
        auto verify = verifyOne(song, &repairs);
        co_await std::move(verify);
    }
    if (auto merged = DownloadsIndex::merge(songs); !merged)
        VWARN << "❌ No se pudo actualizar canciones.json: " + merged.error();
    OfflineLibraryHooks::refreshDownloadRoutes()(songs);
    VLOG << "Verificacion final de descargas completada";
}
