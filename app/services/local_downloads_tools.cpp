/*
 * Works on the music folder itself in three ways: it builds the song list from the audio files,
 * empties the folder, and writes a text report on its contents. Listing reads files and tags on a
 * pool thread, then joins each file with its offline record by the id cut from the file name.
 * Deleting first gathers everything it needs, removes the files one by one, and only then tells
 * the records, favourites, playback and download lists. Links are not followed in any of the
 * walks.
 */
#include "services/local_downloads_tools.h"
#include "widgets/own_song_records.h"
#include "platform/pure_work.h"

#include "platform/await_signal.h"
#include "platform/json.h"
#include "platform/logging.h"
#include "platform/clock.h"
#include "domain/app_preference_enums.h"
#include "services/media_source_resolver.h"
#include "services/downloads_index.h"
#include "services/downloads_refresh_notifier.h"
#include "services/favorites_service.h"
#include "services/offline_library_hooks.h"
#include "services/offline_metadata_cache.h"
#include "utils/app_directories.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent>

#include <taglib/audioproperties.h>
#include <taglib/fileref.h>

namespace local_downloads {
namespace {

// Holds the replacement for the real file removal; while it is empty, files are removed through
// Qt.
std::function<bool(const QString&)>& remover() {
    static std::function<bool(const QString&)> fn;
    return fn;
}

bool removeOne(const QString& path) {
    if (remover()) return remover()(path);
    return QFile::remove(path);
}

// A missing record, a missing key and a value that is not a string all give nothing, so callers
// need just one fallback. An empty string is still returned as a value.
std::optional<QString> textOf(const std::optional<Json>& record, const char* key) {
    if (!record) return std::nullopt;
    const Json* v = json::present(*record, key);
    if (!v || !v->is_string()) return std::nullopt;
    return fromStd(v->get<std::string>());
}

bool favouriteOf(const std::optional<Json>& record) {
    if (!record) return false;
    const Json* v = json::present(*record, "isFavorite");
    return v && v->is_boolean() && v->get<bool>();
}

// Regular files below `dir`, walked without following links.
QStringList audioFilesBelow(const QString& dir, bool anyCase) {
    QStringList out;
    // Without the flag for following links, the iterator does not enter linked folders, so a link
    // that points back up cannot make the walk endless.
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        // The filter still lets through links that name files, hence the separate test for them.
        if (info.isSymLink() || !info.isFile()) continue;
        const bool audio = anyCase ? path.toLower().endsWith(QLatin1String(".mp3")) : path.endsWith(QLatin1String(".mp3"));
        if (audio) out << path;
    }
    // The file system's own order changes from one folder to another: the
    // list follows the paths' order instead.
    std::sort(out.begin(), out.end());
    return out;
}

QString coverFallback(const QString& dir, const QString& id) { return dir + QStringLiteral("/covers/") + id + QStringLiteral(".jpg"); }

// Compares resolved paths, so links and ".." on the way cannot hide the real place. The slash
// matters: with the root "/data/music", the file "/data/music2/a.mp3" would otherwise pass. A path
// that does not exist resolves to an empty string and counts as outside.
bool insideFolder(const QString& canonicalRoot, const QString& path) {
    const QString real = QFileInfo(path).canonicalFilePath();
    return !real.isEmpty() && real.startsWith(canonicalRoot + QLatin1Char('/'));
}

}  // namespace

void setRemoverForTests(std::function<bool(const QString&)> fn) { remover() = std::move(fn); }

QString songIdOfFile(const QString& path) {
    const QString name = path.section(QLatin1Char('/'), -1);
    // Cuts at the first match, not the last: "7.mp3.mp3" gives "7". A name without the lower-case
    // ending is returned whole.
    const int cut = name.indexOf(QLatin1String(".mp3"));
    return cut < 0 ? name : name.left(cut);
}

std::optional<qint64> taggedDurationMs(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    TagLib::FileRef file(name.constData(), true, TagLib::AudioProperties::Average);
    if (file.isNull() || !file.audioProperties()) return std::nullopt;
    const int ms = file.audioProperties()->lengthInMilliseconds();
    // A length of zero means the headers gave no usable time, so it is reported as unknown and not
    // as a song of no length.
    if (ms <= 0) return std::nullopt;
    return qint64(ms);
}

// With rates of 160, 220 and 320 the limits are 190 and 270: 270 gives high, 269 and 190 give
// medium, 189 gives low. Zero or less means the rate is unknown, and no quality is claimed.
std::optional<QString> qualityOfBitrate(int kbps) {
    if (kbps <= 0) return std::nullopt;
    // Halfway between the rates each quality is asked for (160, 220, 320).
    const auto high = MediaSourceResolver::bitrateForAudioPreference(AudioQualityPreference::high);
    const auto medium = MediaSourceResolver::bitrateForAudioPreference(AudioQualityPreference::medium);
    const auto low = MediaSourceResolver::bitrateForAudioPreference(AudioQualityPreference::low);
    if (kbps >= (high + medium) / 2) return memberName(AudioQualityPreference::high);
    if (kbps >= (medium + low) / 2) return memberName(AudioQualityPreference::medium);
    return memberName(AudioQualityPreference::low);
}

AudioFileFacts audioFileFacts(const QString& path) {
    AudioFileFacts out;
    const QFileInfo info(path);
    // Size and date are filled in before the tags are tried, so a file that TagLib cannot read
    // still returns them.
    out.bytes = info.size();
    out.modified = info.lastModified();
    const QByteArray name = QFile::encodeName(path);
    TagLib::FileRef file(name.constData(), true, TagLib::AudioProperties::Average);
    if (file.isNull() || !file.audioProperties()) return out;
    if (const int ms = file.audioProperties()->lengthInMilliseconds(); ms > 0) out.durationMs = ms;
    out.quality = qualityOfBitrate(file.audioProperties()->bitrate());
    return out;
}

QCoro::Task<Result<SongList>> loadSongsFromDisk() {
    const auto dirResult = AppDirectories::musicDirectory();
    if (!dirResult) co_return Result<SongList>::failure(dirResult.error());
    const QString dir = dirResult.value();
    const QFileInfo dirInfo(dir);
    // A folder that is not there yet simply means no downloads; a path that exists but is no
    // readable folder is an error the caller gets to see.
    if (!dirInfo.exists()) co_return SongList{};
    if (!dirInfo.isDir() || !dirInfo.isReadable())
        co_return Result<SongList>::failure(QStringLiteral("No se pudo leer la carpeta ") + dir);
    OfflineMetadataCache::instance().loadCache();

    // The walk and the tag reads touch only files: both on a pool thread.
    struct Found {
        QString path;
        AudioFileFacts facts;
    };
    // The folder is captured by value because the work runs on another thread. Only plain file
    // facts come back; the offline records are consulted and the songs built after the wait,
    // outside the pool.
    QFuture<QList<Found>> walk = QtConcurrent::run(pure_work::pool(), [dir] {
        QList<Found> out;
        for (const QString& path : audioFilesBelow(dir, true)) out.append({path, audioFileFacts(path)});
        return out;
    });
    const QList<Found> found = co_await walk;

    SongList songs;
    for (const Found& f : found) {
        const QString id = songIdOfFile(f.path);
        const std::optional<Json> record = OfflineMetadataCache::instance().getOfflineData(id);
        const QString title = textOf(record, "title").value_or(QString());
        Song::Init init;
        init.id = id;
        // The id stands in both for a missing title and for one stored empty.
        init.title = title.isEmpty() ? id : title;
        init.artist = textOf(record, "artist").value_or(QString());
        init.album = textOf(record, "album").value_or(QString());
        init.mediaKeyOffline = f.path;
        // The fallback is only the place where the cover is expected; whether the file exists is
        // not checked here.
        init.thumbOffline = textOf(record, "thumbOffline").value_or(coverFallback(dir, id));
        init.duration = f.facts.durationMs;
        if (f.facts.durationMs)
            VLOG << QStringLiteral("⏱️ Duración de %1: %2 s").arg(id).arg(*f.facts.durationMs / 1000);
        // A record lost with the index is rebuilt from what the file itself
        // tells: its size, its date and the quality its bit rate gives.
        init.offlineAudioQuality = textOf(record, "offlineAudioQuality");
        if (!init.offlineAudioQuality) init.offlineAudioQuality = f.facts.quality;
        init.offlineAudioBytes = f.facts.bytes;
        init.offlineDownloadedAt = textOf(record, "offlineDownloadedAt");
        // The file's modification time serves as the download date only when the record has none,
        // and is written in the same text field.
        if (!init.offlineDownloadedAt && f.facts.modified.isValid()) init.offlineDownloadedAt = Clock::isoUtc(f.facts.modified);
        SongPtr song = Song::make(std::move(init));
        song->isFavorite = favouriteOf(record);
        songs.append(song);
    }
    co_return songs;
}

QCoro::Task<DeleteAllOutcome> deleteAllDownloads(DeleteProgress onProgress, int pauseMs) {
    DeleteAllOutcome outcome;
    const auto dirResult = AppDirectories::musicDirectory();
    if (!dirResult || !QFileInfo(dirResult.value()).isDir()) {
        outcome.folderMissing = true;
        co_return outcome;
    }
    const QString dir = dirResult.value();
    // The root is resolved too, since it is compared with resolved file paths: if the folder were
    // itself reached through a link, the unresolved form would match none of its files.
    const QString root = QFileInfo(dir).canonicalFilePath();
    // The songs the index knew, to tell playback their files are gone.
    SongList known;
    // Read before the deletion, because the index file lies in the same folder and goes with the
    // rest. If it cannot be read, the list stays empty and the run continues.
    if (const auto index = DownloadsIndex::read()) known = own_records::songs(index.value());

    // Every entry, listed at once; links are entries of their own (removed,
    // never entered).
    QStringList files;
    // The list is complete before the first removal, so the iterator does not walk a tree that is
    // changing, and the total is known from the start.
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        // The link test comes first because isDir() looks through a link: a link to a folder would
        // otherwise be taken for a folder and left behind.
        if (info.isSymLink() || !info.isDir()) files << path;
    }
    outcome.total = files.size();
    // A first call with zeros lets the listener show the total before anything is removed.
    if (onProgress) onProgress(0, 0, outcome.total);
    for (const QString& path : files) {
        const QFileInfo info(path);
        bool ok = false;
        // Links are handled before the location test, which would resolve them to their target and
        // refuse any that point outside the folder.
        if (info.isSymLink()) {
            ok = removeOne(path);  // removes the link, not what it names
        } else if (!insideFolder(root, path)) {
            VWARN << "⚠️ No se borra un archivo fuera de la biblioteca: " + path;
        } else {
            ok = removeOne(path);
        }
        if (ok) {
            ++outcome.deleted;
        } else {
            ++outcome.failed;
            outcome.failedPaths << path;
            VWARN << "⚠️ No se pudo borrar " + path;
        }
        if (onProgress) onProgress(outcome.deleted, outcome.failed, outcome.total);
        if (pauseMs > 0) co_await sleepMs(pauseMs);
    }

    OfflineMetadataCache::instance().clear();
    // Favourites keep their records, not their local files.
    SongList favourites = FavoritesNotifier::notifier().value();
    bool changed = false;
    for (const SongPtr& s : favourites) {
        if (!s) continue;
        // A path is dropped only when its file is really gone, so a favourite whose file could not
        // be deleted keeps it. The flag spares listeners a new value when no favourite changed.
        if (s->mediaKeyOffline && !QFileInfo::exists(*s->mediaKeyOffline)) {
            s->mediaKeyOffline.reset();
            changed = true;
        }
        if (s->thumbOffline && !QFileInfo::exists(*s->thumbOffline)) {
            s->thumbOffline.reset();
            changed = true;
        }
    }
    if (changed) FavoritesNotifier::notifier().setValue(SongList(favourites.begin(), favourites.end()));
    OfflineLibraryHooks::refreshDownloadRoutes()(known);
    DownloadsRefreshNotifier::instance().refresh();
    VLOG << QStringLiteral("🗑️ Biblioteca local borrada: %1 de %2 archivos, %3 sin borrar")
                .arg(outcome.deleted)
                .arg(outcome.total)
                .arg(outcome.failed);
    co_return outcome;
}

QString diagnosticsReport() {
    const auto dirResult = AppDirectories::musicDirectory();
    // When the folder is unknown the path stays empty, the walk and the index are skipped, and the
    // report shows zero counts.
    const QString dir = dirResult ? dirResult.value() : QString();
    const bool exists = !dir.isEmpty() && QFileInfo(dir).isDir();
    int all = 0, mp3 = 0, jpg = 0;
    if (exists) {
        QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // Folders count here too: one folder holding a single .mp3 and a single .jpg gives a
            // total of 3, with 1 and 1. The endings are matched in lower case only.
            ++all;
            if (path.endsWith(QLatin1String(".mp3"))) ++mp3;
            if (path.endsWith(QLatin1String(".jpg"))) ++jpg;
        }
    }
    SongList songs;
    if (exists && QFileInfo::exists(dir + QStringLiteral("/canciones.json"))) {
        const auto index = DownloadsIndex::readFile(dir + QStringLiteral("/canciones.json"));
        if (index)
            songs = own_records::songs(index.value());
        else
            VWARN << "❌ Error leyendo canciones desde JSON: " + index.error();
    }
    // Also reached when the index was read but gave no songs, not just when reading it failed.
    if (songs.isEmpty() && exists) {
        for (const QString& path : audioFilesBelow(dir, false)) {
            const QString id = songIdOfFile(path);
            const auto record = OfflineMetadataCache::instance().getOfflineData(id);
            Song::Init init;
            init.id = id;
            init.title = textOf(record, "title").value_or(id);
            init.mediaKeyOffline = path;
            init.thumbOffline = textOf(record, "thumbOffline").value_or(coverFallback(dir, id));
            SongPtr song = Song::make(std::move(init));
            song->isFavorite = favouriteOf(record);
            songs.append(song);
        }
    }
    QString text = QStringLiteral("Total archivos: %1\nMP3: %2\nCovers: %3\n\n").arg(all).arg(mp3).arg(jpg);
    // A stored path wins, even if its file is missing; the expected place is tried only when none
    // is stored or it is empty.
    const auto present = [](const std::optional<QString>& path, const QString& fallback) {
        const QString p = path && !path->isEmpty() ? *path : fallback;
        return QFileInfo(p).isFile() ? QStringLiteral("Sí") : QStringLiteral("No");
    };
    for (const SongPtr& s : songs) {
        if (!s) continue;
        text += QStringLiteral("🎵 ") + s->title + QStringLiteral("\n   MP3: ") +
                present(s->mediaKeyOffline, dir + QLatin1Char('/') + s->id + QStringLiteral(".mp3")) +
                QStringLiteral("\n   Cover: ") + present(s->thumbOffline, coverFallback(dir, s->id)) +
                QStringLiteral("\n   isFavorite: ") + (s->isFavorite ? QStringLiteral("true") : QStringLiteral("false")) +
                QStringLiteral("\n\n");
    }
    return text;
}

}  // namespace local_downloads
