// The transfers of the download manager: audio attempts, covers, the batch
// and the verification pass.
#include "platform/private_files.h"
#include "widgets/own_song_records.h"
#include "platform/whole_file.h"
#include "domain/app_preference_enums.h"
#include "platform/await_signal.h"
#include "platform/clock.h"
#include "platform/http.h"
#include "platform/logging.h"
#include "platform/user_notices.h"
#include "services/download_service.h"
#include "services/downloads_index.h"
#include "services/media_file_check.h"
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
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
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

// The first caller for a key inserts its job before `run` starts, so a later caller finds it,
// waits and returns the same result without starting anything. The entry exists only while the
// transfer runs: a call after that starts afresh.
QCoro::Task<bool> joinOrRun(QString key, std::function<QCoro::Task<bool>()> run) {
    if (std::shared_ptr<Job> job = jobs().value(key)) {
        while (!job->finished) co_await signalOrTimeout(&job->done, &NotifierBase::changed, std::nullopt);
        co_return job->result;
    }
    auto job = std::make_shared<Job>();
    jobs().insert(key, job);
    const bool result = co_await run();
    // The order matters. Waiters test `finished` when woken and then read `result`, so both are
    // set before the notification. The key is removed before it too, so a waiter that wakes and
    // asks for the same target again starts a new run instead of joining one that is over.
    job->result = result;
    job->finished = true;
    jobs().remove(key);
    job->done.notifyListeners();
    co_return result;
}

// A download that could not be written is the disk's fault, not the
// network's: the user is told the real cause (once, until a download lands).
bool isFileFailure(const QString& error) { return error.startsWith(QStringLiteral("FileSystemException")); }

void tellWriteFailure(const QString& title, const QString& error) {
    VWARN << "❌ No se pudo guardar la descarga de " + title + ": " + error;
    UserNotices::instance().post(DownloadService::kDiskNoticeTopic,
                                 QStringLiteral("No se pudo guardar la descarga: ") + whole_file::userCause(error) + QLatin1Char('.'));
}

bool isHttpSource(const QString& source) {
    return source.startsWith(QLatin1String("http://")) || source.startsWith(QLatin1String("https://"));
}

// For audio at /m/7.mp3 this gives /m/7.mp3.pendiente.json; adoptUnrecordedDownloads() builds the
// same name to match a note with its audio.
QString pendingRecordPath(const QString& audioPath) { return audioPath + QLatin1String(DownloadService::kPendingSuffix); }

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
    // A refused file leaves `error` empty, while a bad status fills both `error` and `badStatus`.
    // A caller must therefore look at `refused` as well as `error`, and test `badStatus` first if
    // it treats that case differently.
    std::optional<QString> error;
    std::optional<int> badStatus;    // the final answer was not 200
    std::optional<QString> refused;  // complete, but not what it claims to be
    qint64 bytes = 0;
};

using Judge = std::function<std::optional<QString>(const media_file_check::Sniffer&)>;

// Streams the body into a temporary file beside `target` and renames it over
// the target only when the answer was 200, uncompressed, complete (as long
// as it declared), at most `cap` bytes, came at the minimum rate and passed
// `judge`.
QCoro::Task<Transfer> streamToFile(QString source, QString target, Judge judge, qint64 cap,
                                   DownloadProgress* progress) {
    // Everything that can be told from the head (status, encoding, declared length) is settled
    // before the temporary file is opened, so an answer rejected there writes nothing. After that
    // the body is counted, sniffed and timed as it arrives, and the target is replaced only by the
    // commit at the end; until then a file already there stays as it was.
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
    // Catches only a length the server declared; an absent one passes here, and the count of
    // received bytes in the loop enforces the cap.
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
    AtomicFile file(target);
    if (auto opened = file.open(); !opened) {
        stream.abort();
        out.error = opened.error();
        co_return out;
    }
    // Zero stands for an unknown length. It switches off both the progress reports and the
    // completeness check after the loop.
    const qint64 total = std::max<qint64>(0, stream.contentLength());
    qint64 received = 0;
    // The rate is measured over consecutive windows, and a window is closed by the first chunk
    // that arrives after its time is up; total silence is left to the time-out of nextChunk().
    // With the unscaled values, 10000 bytes in 30 seconds fail (16384 are needed), while 20000
    // pass and the next window starts counting from there.
    const qint64 window = Http::scaled(DownloadService::kRateWindowMs);
    QElapsedTimer windowClock;
    windowClock.start();
    qint64 windowStartBytes = 0;
    media_file_check::Sniffer sniffer;
    while (true) {
        const std::optional<QByteArray> chunk = co_await stream.nextChunk(DownloadService::kStallTimeoutMs);
        // No value means the stream failed or stayed silent too long; an empty chunk, tested next,
        // is the normal end of the body.
        if (!chunk) {
            file.cancel();
            out.error = stream.error().isEmpty() ? Http::timeoutError(DownloadService::kStallTimeoutMs) : stream.error();
            co_return out;
        }
        if (chunk->isEmpty()) break;
        if (auto written = file.write(*chunk); !written) {
            stream.abort();
            out.error = written.error();
            co_return out;
        }
        received += chunk->size();
        sniffer.feed(*chunk);
        if (received > cap) {
            file.cancel();
            stream.abort();
            out.error = Http::tooLargeError(cap);
            co_return out;
        }
        if (windowClock.elapsed() >= window) {
            if (received - windowStartBytes < DownloadService::kMinimumWindowBytes) {
                file.cancel();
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
    // Differences in both directions fail. With 5000 bytes declared, a body of 4200 was cut short
    // and one of 5100 does not match its head either.
    if (total > 0 && received != total) {
        file.cancel();
        out.error = QStringLiteral("HttpException: cuerpo incompleto (%1 de %2 bytes)").arg(received).arg(total);
        co_return out;
    }
    // Judged only when the whole body is in, and before the commit, so a refusal cannot replace a
    // file already at the target. No value from `judge` means accepted.
    if (auto reason = judge(sniffer)) {
        file.cancel();
        out.refused = *reason;
        co_return out;
    }
    if (auto committed = file.commit(); !committed) {
        out.error = committed.error();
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

// The answer is a reason to reject, so no value means the file is good, and callers negate it. A
// file that cannot be read is rejected, and a song without a known duration is judged with 0.
std::optional<QString> DownloadService::_judgeAudioFile(const QString& path, const Song& song) {
    const auto bytes = media_file_check::sniffFile(path);
    if (!bytes) return QStringLiteral("no se pudo leer ") + path;
    return media_file_check::judgeAudio(*bytes, song.duration.value_or(0));
}

std::optional<QString> DownloadService::_judgeCoverFile(const QString& path) {
    const auto bytes = media_file_check::sniffFile(path);
    if (!bytes) return QStringLiteral("no se pudo leer ") + path;
    return media_file_check::judgeCover(*bytes);
}

Result<Unit> DownloadService::_updateSongOfflineStatus(const Song& song, std::optional<CoverQualityPreference> coverQuality) {
    return DownloadsIndex::upsert(song, coverQuality ? std::optional<QString>(memberName(*coverQuality)) : std::nullopt);
}

// One attempt at the audio. start() is matched by finish() before every return, so the display
// does not stay in the downloading state; since finish() also sets the progress to 1 after a
// failure, only the returned value tells success. Nothing is put in the index here: _download()
// does that once this returns true.
QCoro::Task<bool> DownloadService::_tryDownloadSong(SongPtr song, std::optional<QString> url) {
    DownloadProgress& progress = getDownloader(song->id);
    progress.start();
    const QString& title = song->title;
    auto& resolver = MediaSourceResolver::instance();
    const AudioQualityPreference quality = resolver.effectiveDownloadQuality();
    const auto target = AppDirectories::songFilePath(song->id);
    if (!target) {
        progress.finish();
        VWARN << "URL invalida para " + title + ": " + target.error();
        co_return false;
    }
    // A link on the way is refused before any folder is made through it.
    if (private_files::refuseLink(target.value())) {
        progress.finish();
        co_return false;
    }
    if (!private_files::makeFolder(QFileInfo(target.value()).absolutePath())) {
        progress.finish();
        tellWriteFailure(title, QStringLiteral("FileSystemException: carpeta no escribible (") + target.value() + QLatin1Char(')'));
        co_return false;
    }
    const QFileInfo existing(target.value());
    // A file already there is kept only when no address was given, it passes the audio check, and
    // its recorded quality is the wanted one or unknown. A song recorded in another quality is
    // fetched again over the old file.
    if (!url && existing.isFile() && !_judgeAudioFile(target.value(), *song) &&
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
    // Asked after the check for an existing file, so a song already in place succeeds while
    // offline too.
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
    // Written before the audio can land: a process killed between the audio
    // and the index leaves this record, and the next start lists the song.
    {
        // The note carries the quality being fetched because adoption records the song from the
        // note alone. Failing to write it is only logged: the download goes on, but a process
        // killed before the index is written would then leave audio that adoption, which looks for
        // notes, does not find.
        Song pending = *song;
        pending.offlineAudioQuality = memberName(quality);
        if (auto noted = writeWholeFile(pendingRecordPath(targetPath), json::dump(pending.toJson())); !noted)
            VWARN << "⚠️ No se pudo anotar la descarga en curso de " + title + ": " + noted.error();
    }
    const qint64 declaredMs = song->duration.value_or(0);
    Judge judge = [declaredMs](const media_file_check::Sniffer& bytes) {
        return media_file_check::judgeAudio(bytes, declaredMs);
    };
    auto transfer = streamToFile(source, targetPath, std::move(judge), maxAudioBytes(), &progress);
    const Transfer t = co_await std::move(transfer);
    // No new audio landed, so the note has nothing to announce. After a success it stays until
    // _download() has written the index record.
    if (t.refused || t.error) QFile::remove(pendingRecordPath(targetPath));
    if (t.refused) {
        progress.finish();
        VWARN << QStringLiteral("Descarga rechazada para %1: %2").arg(title, *t.refused);
        co_return false;
    }
    if (t.error) {
        progress.finish();
        if (isFileFailure(*t.error))
            tellWriteFailure(title, *t.error);
        else
            VWARN << "Error de red al descargar " + title + ": " + redactSecrets(*t.error);
        co_return false;
    }
    // Reached only with the new file in place: the disk notice ends, and the song's fields change
    // now, so that a failed attempt leaves them as they were.
    UserNotices::instance().resolve(kDiskNoticeTopic);
    song->offlineAudioQuality = memberName(quality);
    song->offlineAudioBytes = t.bytes;
    song->offlineDownloadedAt = Clock::nowIsoUtc();
    progress.finish();
    co_return true;
}

// Any failed attempt is retried once, without a pause. A failure to write the index is not: the
// audio is in place by then, and another transfer would bring nothing new.
QCoro::Task<bool> DownloadService::_download(SongPtr song, std::optional<QString> url) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto attemptTask = _tryDownloadSong(song, url);
        if (!co_await std::move(attemptTask)) continue;
        if (auto recorded = _updateSongOfflineStatus(*song); !recorded) {
            // The pending record stays: the next start lists the song.
            VWARN << "❌ No se pudo registrar la descarga de " + song->title + ": " + recorded.error();
            co_return false;
        }
        // The note goes only after the index lists the song. Were it removed earlier, a process
        // killed in between would leave audio that neither the index nor a note mentions.
        if (const auto audio = AppDirectories::songFilePath(song->id)) QFile::remove(pendingRecordPath(audio.value()));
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
    // Same key as downloadSongWithProgress(): while either one is running for this song, a call to
    // the other joins it, and an address given by the joining call is not used.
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

// The cover's counterpart of _tryDownloadSong(), with one attempt, no progress and no note for
// adoption. It writes its own index record, so a cover fetched by itself is listed without help
// from the audio download.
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
    // A link on the way is refused before any folder is made through it.
    if (target && private_files::refuseLink(target.value())) co_return false;
    if (!target || !private_files::makeFolder(QFileInfo(target.value()).absolutePath())) {
        VWARN << "Error al descargar caratula " + title + ": " + (target ? QStringLiteral("carpeta no disponible") : target.error());
        co_return false;
    }
    const QFileInfo existing(target.value());
    // Unlike the audio, a cover that passes its check in a matching or unknown quality is kept
    // even when an address was given.
    if (existing.isFile() && !_judgeCoverFile(target.value()) &&
        (!song->offlineCoverQuality || *song->offlineCoverQuality == memberName(quality)))
        co_return true;
    if (url) source = MediaSourceResolver::_buildCoverVariantUrl(*url, quality);

    const QString targetPath = target.value();
    Judge judge = [](const media_file_check::Sniffer& bytes) { return media_file_check::judgeCover(bytes); };
    auto transfer = streamToFile(source, targetPath, std::move(judge), maxCoverBytes(), nullptr);
    const Transfer t = co_await std::move(transfer);
    // Tested before `error` because a bad status fills that too. Without an explicit address, a
    // missing or refused cover is passed over without a warning; other transfer failures are
    // logged in both cases.
    if (t.badStatus) {
        if (url) VWARN << QStringLiteral("Fallo cover %1, status %2").arg(title).arg(*t.badStatus);
        co_return false;
    }
    if (t.refused) {
        if (url) VWARN << "Cover rechazado para " + title + ": " + *t.refused;
        co_return false;
    }
    if (t.error) {
        VWARN << "Error al descargar caratula " + title + ": " + redactSecrets(*t.error);
        co_return false;
    }
    song->offlineCoverQuality = memberName(quality);
    song->offlineCoverBytes = t.bytes;
    // Kept when already set, so a cover fetched after the audio does not move the date of the
    // download.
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
        // Suppose the song records /old/7.jpg, which is gone, and the repair writes the cover in
        // the current library. The recorded path still fails the test, so `path` switches to the
        // new file and the answer becomes true. With no file in either place `path` is left alone
        // and the answer is false.
        if (!present(path) && own && QFileInfo(own.value()).isFile()) path = own.value();
        return present(path);
    };
    // A repair needs exactly one surviving file plus a remote source for the other. With both
    // files gone nothing is fetched, and the song's offline paths and sizes stay as they came.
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
    // The cached record can only add the favourite mark; an absent or false value does not clear
    // one the song already has.
    if (const auto record = OfflineMetadataCache::instance().getOfflineData(song->id)) {
        const Json* f = json::present(*record, "isFavorite");
        if (f && f->is_boolean() && f->get<bool>()) song->isFavorite = true;
    }
}
}  // namespace

namespace {
bool& verificationRunning() {
    static bool running = false;
    return running;
}
// Marks the one pass that runs; cleared however the pass ends.
struct VerificationTurn {
    VerificationTurn() { verificationRunning() = true; }
    ~VerificationTurn() { verificationRunning() = false; }
    VerificationTurn(const VerificationTurn&) = delete;
    VerificationTurn& operator=(const VerificationTurn&) = delete;
};
}  // namespace

bool DownloadService::isVerifying() { return verificationRunning(); }

QCoro::Task<std::optional<QString>> DownloadService::verifyAllDownloadsAndUpdateJson(SongList songs, VerifyProgress onProgress,
                                                                                 IndexUpdate update) {
    // No await stands between this test and the turn taken on the next line, so a second pass
    // cannot slip in there. The turn lives in the coroutine's frame, so isVerifying() stays true
    // across the awaits, and the early returns release it.
    if (verificationRunning()) co_return kVerificationBusy;
    VerificationTurn turn;
    const auto dir = AppDirectories::musicDirectory();
    if (!dir) co_return dir.error();
    private_files::makeFolder(dir.value());
    OfflineMetadataCache::instance().loadCache();
    Repairs repairs;
    const int total = songs.size();
    int done = 0;
    for (const SongPtr& song : songs) {
        // Counted before the null test so the numbers match positions in the list: with three
        // entries and the second null, the callback gets 1 of 3 and then 3 of 3.
        ++done;
        if (!song) continue;
        auto verify = verifyOne(song, &repairs);
        co_await std::move(verify);
        if (onProgress) onProgress(done, total, song);
    }
    // The index is written once, after the whole list has been checked. If that fails the routes
    // are not refreshed and the error text is the answer, though repaired files remain on disk.
    const Result<Unit> written =
        update == IndexUpdate::KeepRecords ? DownloadsIndex::applyVerified(songs) : DownloadsIndex::rewrite(songs);
    if (!written) {
        VWARN << "❌ No se pudo reescribir canciones.json: " + written.error();
        co_return written.error();
    }
    OfflineLibraryHooks::refreshDownloadRoutes()(songs);
    VLOG << QStringLiteral("Verificacion completada. MP3 reparados: %1, Covers reparados: %2").arg(repairs.audio).arg(repairs.covers);
    co_return std::nullopt;
}

// Songs are fetched one after another, and the results of the single downloads are not looked at.
// The counter therefore tells songs processed, not songs that succeeded, and null entries advance
// it too, so that it ends at the total.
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
    // Gives a song that ended up with just one of its files another try, and fills in the paths
    // and sizes before the songs are handed to merge().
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

// Works from the notes, not from the audio files: audio without a note is not touched. A note is
// kept for another start only when its song could not be written to the index.
int DownloadService::adoptUnrecordedDownloads() {
    const auto dir = AppDirectories::musicDirectory();
    if (!dir || !QFileInfo(dir.value()).isDir()) return 0;
    const QString suffix = QLatin1String(kPendingSuffix);
    const QFileInfoList pending =
        QDir(dir.value()).entryInfoList({QLatin1Char('*') + suffix}, QDir::Files | QDir::Hidden, QDir::Name);
    if (pending.isEmpty()) return 0;
    QSet<QString> recorded;
    if (const auto index = DownloadsIndex::read())
        for (const Json& record : index.value())
            if (auto id = DownloadsIndex::recordId(record)) recorded.insert(*id);
    int adopted = 0;
    for (const QFileInfo& info : pending) {
        const QString notePath = info.filePath();
        constexpr qint64 kMaxNoteBytes = 1024 * 1024;  // one song's record
        // Each step that fails here (too large, unreadable, not an object, no usable song) ends in
        // a null `song`. The match below is then false, and the note is deleted without touching
        // any audio.
        const auto bytes = readWholeFile(notePath, kMaxNoteBytes);
        const auto parsed = bytes ? json::parse(bytes.value()) : std::nullopt;
        SongPtr song = parsed && parsed->is_object() ? own_records::song(*parsed) : nullptr;
        // Say the note is 7.mp3.pendiente.json but its record holds id 9: the path built from the
        // id belongs to 9.mp3, the comparison fails and only the note is removed, so one song's
        // note cannot condemn another's file.
        const auto audio = song ? AppDirectories::songFilePath(song->id) : Result<QString>::failure(QString());
        // The note must name the file it sits beside; anything else is dropped.
        const bool matches = audio && audio.value() + suffix == notePath;
        if (matches && !recorded.contains(song->id) && QFileInfo(audio.value()).isFile()) {
            if (const auto refused = _judgeAudioFile(audio.value(), *song)) {
                VWARN << "⚠️ Descarga sin registrar descartada: " + *refused;
                // The audio goes as well as the note, since a file that is not the song would
                // otherwise stay under its name.
                QFile::remove(audio.value());
            } else if (auto written = _updateSongOfflineStatus(*song); written) {
                VLOG << "✅ Descarga sin registrar recuperada: " + song->title;
                recorded.insert(song->id);
                ++adopted;
            } else {
                VWARN << "❌ No se pudo registrar la descarga de " + song->title + ": " + written.error();
                continue;  // the note stays for the next start
            }
        }
        QFile::remove(notePath);
    }
    return adopted;
}
