/*
 * Downloads the songs that follow the current one into a per-user cache folder and points each
 * song's mediaKeyTemporary at its file. updateWindow() drives it: it links files already on disk,
 * deletes those no queue song claims, waits briefly, then fetches the window one song at a time
 * through _downloadSong(). The names built by _fileName() are the only index, so linking, cleanup
 * and download must agree on them. Each call with a non-empty queue raises _generation, and older
 * work ends at its next check of that number. Coroutines also hold a QPointer, since the service
 * can be destroyed while they wait.
 */
#include "services/temporary_audio_preload_service.h"
#include "platform/await_signal.h"

#include "platform/http.h"
#include "platform/logging.h"
#include "services/media_source_resolver.h"
#include "utils/app_directories.h"

#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QStandardPaths>
#include <algorithm>
#include <memory>

namespace {
constexpr int kMaxPreloadCount = 20;
// A body that stops arriving for this long ends the download.
constexpr int kChunkTimeoutMs = 30000;

std::unique_ptr<TemporaryAudioPreloadService>& slot() {
    static std::unique_ptr<TemporaryAudioPreloadService> s;
    return s;
}

// The execute bit is what lets the owner enter a folder; group and others get nothing.
constexpr QFileDevice::Permissions kOwnerOnly =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// A folder of our own: created when missing, a real folder (not a link),
// readable only by the user.
Result<QString> ownerOnlyFolder(const QString& path) {
    const QFileInfo info(path);
    // Tested first because exists() and isDir() follow links, so a link to a folder would pass
    // both.
    if (info.isSymLink()) return Result<QString>::failure(QStringLiteral("la carpeta es un enlace: ") + path);
    if (!info.exists() && !QDir().mkpath(path))
        return Result<QString>::failure(QStringLiteral("FileSystemException: no se pudo crear la carpeta ") + path);
    if (!QFileInfo(path).isDir()) return Result<QString>::failure(QStringLiteral("no es una carpeta: ") + path);
    // Applied to an existing folder as well, which tightens one made earlier with wider
    // permissions.
    if (!QFile::setPermissions(path, kOwnerOnly))
        return Result<QString>::failure(QStringLiteral("no se pudieron fijar los permisos de ") + path);
    return path;
}

// Regular files of the folder (not links, not sub-folders).
bool isOwnFile(const QFileInfo& info) { return !info.isSymLink() && info.isFile(); }
}  // namespace

TemporaryAudioPreloadService& TemporaryAudioPreloadService::instance() {
    if (!slot()) slot().reset(new TemporaryAudioPreloadService());
    return *slot();
}

// Destroying the service turns the QPointers of suspended downloads null, so they return without
// touching its members.
void TemporaryAudioPreloadService::resetForTests() { slot().reset(); }

Result<QString> TemporaryAudioPreloadService::_directory() {
    // The remembered path counts only while the folder exists; if the cache is emptied during a
    // run, the next call builds both levels again.
    if (_cachedDirectory && QFileInfo(*_cachedDirectory).isDir()) return *_cachedDirectory;
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (base.isEmpty()) return Result<QString>::failure(QStringLiteral("no hay carpeta de caché del usuario"));
    if (!QDir().mkpath(base))
        return Result<QString>::failure(QStringLiteral("FileSystemException: no se pudo crear la carpeta ") + base);
    const auto app = ownerOnlyFolder(base + QStringLiteral("/vexa_music"));
    if (!app) return app;
    const auto dir = ownerOnlyFolder(app.value() + QStringLiteral("/audio_preload"));
    if (!dir) return dir;
    _cachedDirectory = dir.value();
    return dir;
}

// The format becomes part of a path, so only a-z and 0-9 survive: ".M4A" gives "m4a", "../x" gives
// "x", and a missing format gives "mp3".
QString TemporaryAudioPreloadService::_safeExtension(const std::optional<QString>& format) {
    QString out;
    for (const QChar c : format.value_or(QString()).toLower())
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            out += c;
    return out.isEmpty() ? QStringLiteral("mp3") : out;
}

// An id that is not a plain file component gives no name, and such a song is neither linked nor
// downloaded. Medium and low quality ignore the song's format: id 42 with "flac" still ends in
// ".mp3". The quality is in the name so that files of another quality do not match.
std::optional<QString> TemporaryAudioPreloadService::_fileName(const Song& song, AudioQualityPreference quality) {
    if (!AppDirectories::isPlainFileComponent(song.id)) return std::nullopt;
    const bool mp3 = quality == AudioQualityPreference::medium || quality == AudioQualityPreference::low;
    const QString extension = mp3 ? QStringLiteral("mp3") : _safeExtension(song.audioFormat);
    return song.id + QStringLiteral("_v3_") + memberName(quality) + QLatin1Char('.') + extension;
}

void TemporaryAudioPreloadService::_attachExistingFiles(const QString& dir, const SongList& songs,
                                                       AudioQualityPreference quality) {
    const QDir folder(dir);
    if (!folder.exists()) return;
    QHash<QString, SongPtr> byId;
    QSet<QString> expected;
    for (const SongPtr& s : songs) {
        byId.insert(s->id, s);
        if (const auto name = _fileName(*s, quality)) expected.insert(*name);
    }
    const QFileInfoList entries = folder.entryInfoList(QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        // A link found here is nobody's download: never attached.
        if (!isOwnFile(entry)) continue;
        const QString name = entry.fileName();
        if (name.endsWith(QLatin1String(".part")) || !expected.contains(name)) continue;
        const QString id = name.section(QLatin1Char('_'), 0, 0).section(QLatin1Char('.'), 0, 0);
        const auto it = byId.constFind(id);
        if (it == byId.constEnd()) continue;
        // A file that is too short stays unlinked, yet the cleanup keeps it because its name is
        // expected; _downloadSong() replaces it when the song enters the window.
        if (entry.size() < kMinValidBytes) continue;
        it.value()->mediaKeyTemporary = entry.absoluteFilePath();
    }
}

void TemporaryAudioPreloadService::_removeFilesExcept(const QString& dir, const QSet<QString>& names) {
    const QDir folder(dir);
    if (!folder.exists()) return;
    // The System filter makes Qt list dangling links too, which Files alone leaves out.
    const QFileInfoList entries = folder.entryInfoList(QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        // A link is removed as a link: what it points to is left alone.
        if (entry.isSymLink()) {
            QFile::remove(entry.filePath());
            continue;
        }
        if (!entry.isFile()) continue;
        // Partial files go even when their song is still queued. One belonging to an overtaken
        // download can vanish here, since that download will not rename it any more.
        if (!names.contains(entry.fileName()) || entry.filePath().endsWith(QLatin1String(".part")))
            QFile::remove(entry.filePath());
    }
}

QCoro::Task<void> TemporaryAudioPreloadService::updateWindow(SongList queue, int currentIndex, ReadyCallback onReady) {
    // An empty queue leaves _generation alone: a running window continues, and this call emits no
    // windowSettled.
    if (queue.isEmpty()) co_return;
    const int generation = ++_generation;
    QPointer<TemporaryAudioPreloadService> self(this);
    auto settled = [&] {
        if (self) Q_EMIT windowSettled(generation);
    };
    // A stored count of 50 becomes 20; a negative one becomes 0, which switches preloading off and
    // empties the folder below.
    const int count = std::clamp(MediaSourceResolver::instance().loadPreloadQueueCount(), 0, kMaxPreloadCount);
    const auto dirResult = _directory();
    if (!dirResult) {
        VWARN << QStringLiteral("Precarga temporal sin carpeta: ") + dirResult.error();
        co_return settled();
    }
    const QString dir = dirResult.value();

    if (count == 0) {
        for (const SongPtr& s : queue) s->mediaKeyTemporary.reset();
        _removeFilesExcept(dir, {});
        co_return settled();
    }

    // With index 4, ten songs and a count of 3, the window is indexes 5 to 7. At index 9 the start
    // is 10 and the window is empty: it does not wrap round. Index -1 starts at the first song.
    const int first = std::clamp(currentIndex + 1, 0, int(queue.size()));
    const SongList window = queue.mid(first, count);
    const AudioQualityPreference quality = MediaSourceResolver::instance().effectiveStreamQuality();
    // Names come from the whole queue, not just the window, so files of songs already passed
    // survive for a jump back.
    QSet<QString> keep;
    for (const SongPtr& s : queue)
        if (const auto name = _fileName(*s, quality)) keep.insert(*name);
    _attachExistingFiles(dir, queue, quality);
    _removeFilesExcept(dir, keep);

    // Quick skips each raise _generation during this wait, so only the last of them goes on to the
    // network. The linking and cleanup above have already run for every one.
    co_await sleepMs(kSettleMs);
    if (!self || generation != _generation) co_return settled();

    for (const SongPtr& song : window) {
        if (!self || generation != _generation) co_return settled();
        if (song->existingLocalPlaybackPath()) continue;
        const bool ready = co_await _downloadSong(dir, song, quality, generation);
        if (!self) co_return;
        // _downloadSong() also answers true for a file that was already there, so onReady can come
        // without a transfer. An overtaken window no longer reports.
        if (ready && generation == _generation && onReady) onReady(song);
    }
    settled();
}

// Answers true only when mediaKeyTemporary points at a file of sufficient size. The body goes to a
// ".part" file that takes the final name at the end, so a cut transfer never sits under a name
// that gets linked. From there on `error` steers the flow: each step runs only while it is empty,
// and one warning at the end covers them all.
QCoro::Task<bool> TemporaryAudioPreloadService::_downloadSong(QString dir, SongPtr song, AudioQualityPreference quality,
                                                              int generation) {
    if (song->mediaKeyOffline && !song->mediaKeyOffline->isEmpty()) co_return false;
    const auto name = _fileName(*song, quality);
    if (!name) co_return false;
    const QString url = MediaSourceResolver::instance().resolveAudioSource(*song, false, true, quality);
    if (!url.startsWith(QLatin1String("http://")) && !url.startsWith(QLatin1String("https://"))) co_return false;

    const QString target = dir + QLatin1Char('/') + *name;
    const QString partial = target + QStringLiteral(".part");
    const QFileInfo existing(target);
    if (isOwnFile(existing) && existing.size() >= kMinValidBytes) {
        song->mediaKeyTemporary = existing.absoluteFilePath();
        co_return true;
    }

    QPointer<TemporaryAudioPreloadService> self(this);
    auto current = [&] { return self && generation == _generation; };
    QString error;
    bool ready = false;
    {
        QFile file(partial);
        if (!QDir().mkpath(dir)) error = QStringLiteral("no se pudo crear la carpeta");
        // exists() follows links and is false for a dangling one, hence the second test. Anything
        // left at this path would make the NewOnly open fail.
        if (error.isEmpty() && (QFileInfo::exists(partial) || QFileInfo(partial).isSymLink())) QFile::remove(partial);
        HttpRequest request;
        request.url = QUrl(url);
        std::unique_ptr<HttpStream> stream;
        if (error.isEmpty()) {
            stream = std::make_unique<HttpStream>(request);
            const bool head = co_await stream->waitForHead(Http::scaled(kChunkTimeoutMs));
            if (!self) co_return false;
            if (!head) error = stream->error().isEmpty() ? Http::timeoutError(kChunkTimeoutMs) : stream->error();
            else if (stream->status() != 200 && stream->status() != 206)
                error = QStringLiteral("HTTP %1").arg(stream->status());
        }
        // NewOnly: the partial file is always one this download created.
        if (error.isEmpty() && stream && !file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            error = file.errorString();
        bool stopped = false;
        while (error.isEmpty() && !stopped) {
            // No value means a failure or a time-out; an empty chunk means the body ended
            // normally.
            const std::optional<QByteArray> chunk = co_await stream->nextChunk(Http::scaled(kChunkTimeoutMs));
            if (!self) co_return false;
            if (!chunk) {
                error = stream->error().isEmpty() ? Http::timeoutError(kChunkTimeoutMs) : stream->error();
                break;
            }
            if (chunk->isEmpty()) break;
            // Being overtaken is not an error: `stopped` prevents the rename while `error` stays
            // empty, so nothing is logged and the partial file is removed below.
            if (!current()) {
                stream->abort();
                stopped = true;
                break;
            }
            if (file.write(*chunk) != chunk->size()) {
                error = file.errorString();
                break;
            }
            co_await sleepMs(kChunkPauseMs);
            if (!self) co_return false;
        }
        if (file.isOpen()) {
            // Flushed and closed before the size is read, as buffered bytes would be missing from
            // it. A full disk may show up only here.
            if (!file.flush() && error.isEmpty()) error = file.errorString();
            file.close();
        }
        // There is no await after this check, so no newer window can slip in before the rename and
        // the link are done.
        if (error.isEmpty() && !stopped && current()) {
            const qint64 size = QFileInfo(partial).size();
            if (size < kMinValidBytes) error = QStringLiteral("archivo demasiado corto (%1 bytes)").arg(size);
            else {
                // QFile::rename() does not overwrite, so a short file or a link at the target must
                // go first.
                if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) QFile::remove(target);
                if (QFile::rename(partial, target)) {
                    song->mediaKeyTemporary = QFileInfo(target).absoluteFilePath();
                    VLOG << QStringLiteral("Precarga temporal lista: ") + song->title;
                    ready = true;
                } else {
                    error = QStringLiteral("no se pudo renombrar el archivo parcial");
                }
            }
        }
    }
    if (!error.isEmpty())
        VWARN << QStringLiteral("Precarga temporal omitida para ") + song->title + QStringLiteral(": ") +
                     redactSecrets(error);
    // After a successful rename nothing is left here; this serves failed and overtaken downloads.
    if (QFileInfo::exists(partial) || QFileInfo(partial).isSymLink()) QFile::remove(partial);
    co_return ready;
}
