/*
 * Keeps the list of downloaded songs in one JSON file and changes it by whole-file rewrites.
 * Changes other than a full replacement read the array, edit it in memory and write it back, so a
 * failure on the way leaves the file untouched. Records are matched by a text id, which lets a
 * numeric id and its string form count as the same song. Writes meet in one helper that also
 * raises or clears the user notice. Reading can also run on a pool thread, with the path resolved
 * beforehand.
 */
#include "services/downloads_index.h"
#include "platform/pure_work.h"
#include "platform/clock.h"
#include "platform/logging.h"
#include "platform/user_notices.h"
#include "platform/whole_file.h"
#include "utils/app_directories.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>

namespace {
// Handing out a reference to one function-local static lets the setter and readFile share the same
// observer without an initialisation-order problem. It starts empty, which means no observer.
std::function<void(bool)>& parseObserver() {
    static std::function<void(bool)> observer;
    return observer;
}
}  // namespace

// An empty function switches the observer off. Set it while no pool read is running, because
// readFile looks at the same object there without a lock.
void DownloadsIndex::setParseObserverForTests(std::function<void(bool onUiThread)> observer) {
    parseObserver() = std::move(observer);
}

QFuture<DownloadsIndex::ReadOutcome> DownloadsIndex::readOffThread() {
    const auto path = AppDirectories::indexFilePath();
    // An unresolved path still gives a finished future, so callers handle one kind of answer:
    // `array` unset and `error` filled.
    if (!path) {
        ReadOutcome failed;
        failed.error = path.error();
        return QtFuture::makeReadyFuture(failed);
    }
    // The lambda owns a copy of the path, so the worker does not depend on this stack frame.
    return QtConcurrent::run(pure_work::pool(), [file = path.value()] {
        ReadOutcome out;
        // readFile answers an empty array both for no file and for a blank one, so the difference
        // is recorded here: no file gives `missing` true, a file of spaces gives false.
        out.missing = !QFileInfo::exists(file);
        auto read = readFile(file);
        if (read)
            out.array = std::move(read.value());
        else
            out.error = read.error();
        return out;
    });
}

Result<Json> DownloadsIndex::readFile(const QString& path) {
    // Returns ahead of the observer, so a missing file is not counted as a parse.
    if (!QFileInfo::exists(path)) return Json::array();
    if (parseObserver()) {
        // Without an application object there is no UI thread to compare with, and the answer is
        // false.
        const bool onUi = QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
        parseObserver()(onUi);
    }
    const auto bytes = readWholeFile(path);
    if (!bytes) return Result<Json>::failure(bytes.error());
    // Empty text is not valid JSON, so it has to be caught before the parser or a blank file would
    // be a failure.
    if (bytes->trimmed().isEmpty()) return Json::array();
    auto parsed = json::parse(bytes.value());
    if (!parsed) return Result<Json>::failure(QStringLiteral("FormatException: canciones.json no es JSON válido"));
    if (!parsed->is_array())
        return Result<Json>::failure(QStringLiteral("FormatException: canciones.json no contiene una lista"));
    // `*parsed` is not a plain local name, so without the move the whole array would be copied.
    return std::move(*parsed);
}

Result<Json> DownloadsIndex::read() {
    const auto path = AppDirectories::indexFilePath();
    if (!path) return Result<Json>::failure(path.error());
    return readFile(path.value());
}

namespace {
// Every change of the index ends here: a failed write is told over every
// screen (once, until a write succeeds), since songs shown as downloaded
// would not be listed at the next start.
Result<Unit> writeIndexFile(const QString& path, const QByteArray& bytes) {
    auto written = writeWholeFile(path, bytes);
    // Success and failure use the same topic, which is how a later good write takes back the
    // notice of an earlier failed one.
    if (written)
        UserNotices::instance().resolve(user_notice::kDownloadsIndexTopic);
    else
        UserNotices::instance().post(user_notice::kDownloadsIndexTopic, 
                                     whole_file::notice(DownloadsIndex::kWriteFailedLead, written.error()));
    return written;
}
}  // namespace

Result<Unit> DownloadsIndex::write(const Json& array) {
    const auto path = AppDirectories::indexFilePath();
    // No write was tried here, so the caller gets the error but no user notice is posted.
    if (!path) return Result<Unit>::failure(path.error());
    return writeIndexFile(path.value(), json::dump(array));
}

std::optional<QString> DownloadsIndex::recordId(const Json& record) {
    if (!record.is_object()) return std::nullopt;
    const Json* id = json::present(record, "id");
    if (!id) return std::nullopt;
    if (id->is_string()) return fromStd(id->get<std::string>());
    // The number 7 becomes "7" and so matches a record whose id is the string "7".
    if (id->is_number_integer() || id->is_number_unsigned()) return json::text(*id);
    if (id->is_number_float()) {
        const double d = id->get<double>();
        // A whole float counts as an integer id: 12.0 gives "12", while 12.5 gives nothing. The
        // bound keeps the value where doubles hold integers exactly and the cast to qint64 cannot
        // overflow.
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15) return QString::number(static_cast<qint64>(d));
    }
    return std::nullopt;
}

// Both paths are resolved before anything is built, so an error returns no half-filled record.
// What the disk holds decides the offline paths and sizes, over whatever the song itself carries.
Result<DownloadedSongRecord> DownloadsIndex::recordFor(const Song& song, const std::optional<QString>& coverQuality) {
    const auto audioPath = AppDirectories::songFilePath(song.id);
    if (!audioPath) return Result<DownloadedSongRecord>::failure(audioPath.error());
    const auto coverPath = AppDirectories::coverFilePath(song.id);
    if (!coverPath) return Result<DownloadedSongRecord>::failure(coverPath.error());

    Json record = song.toJson();
    const QFileInfo audio(audioPath.value());
    if (audio.isFile()) {
        record["mediaKeyOffline"] = toStd(audioPath.value());
        record["offlineAudioBytes"] = audio.size();
        record["offlineAudioQuality"] = song.offlineAudioQuality ? Json(toStd(*song.offlineAudioQuality)) : Json();
    } else {
        record["mediaKeyOffline"] = nullptr;
    }
    const QFileInfo cover(coverPath.value());
    if (cover.isFile()) {
        record["thumbOffline"] = toStd(coverPath.value());
        record["offlineCoverBytes"] = cover.size();
        // The quality passed by the caller wins; the song's own value is the fallback, and with
        // neither the key is written as null.
        const std::optional<QString> quality = coverQuality ? coverQuality : song.offlineCoverQuality;
        record["offlineCoverQuality"] = quality ? Json(toStd(*quality)) : Json();
    } else {
        record["thumbOffline"] = nullptr;
    }
    // A song that already has a download time keeps it, so a repeated upsert does not make it look
    // newly downloaded.
    record["offlineDownloadedAt"] = toStd(song.offlineDownloadedAt.value_or(Clock::nowIsoUtc()));
    return record;
}

namespace {
// Replaces the first record with the same id, or appends.
void putRecord(Json& array, const QString& id, Json record) {
    for (Json& element : array) {
        // A record without a usable id compares unequal to any text, even an empty one, so it is
        // passed over and stays in place.
        if (DownloadsIndex::recordId(element) == id) {
            element = std::move(record);
            return;
        }
    }
    array.push_back(std::move(record));
}
}  // namespace

Result<Unit> DownloadsIndex::upsert(const Song& song, const std::optional<QString>& coverQuality) {
    auto array = read();
    if (!array) return Result<Unit>::failure(array.error());
    // One element that is not an object, as in [{...}, 5], refuses the whole upsert before the
    // file is touched.
    for (const Json& element : array.value())
        if (!element.is_object())
            return Result<Unit>::failure(QStringLiteral("FormatException: canciones.json contiene un elemento que no es un objeto"));
    auto record = recordFor(song, coverQuality);
    if (!record) return Result<Unit>::failure(record.error());
    putRecord(array.value(), song.id, std::move(record.value()));
    return write(array.value());
}

void DownloadsIndex::remove(const QString& id) {
    const auto path = AppDirectories::indexFilePath();
    if (!path) {
        VWARN << "No se pudo actualizar canciones.json: " + path.error();
        return;
    }
    // Going on with an empty list would create the file, so a missing index ends the removal here.
    if (!QFileInfo::exists(path.value())) return;
    const auto bytes = readWholeFile(path.value());
    if (!bytes) {
        VWARN << "No se pudo actualizar canciones.json: " + bytes.error();
        return;
    }
    auto parsed = json::parse(bytes.value());
    if (!parsed) {
        // An unreadable index is left for the user's next verification.
        VWARN << "No se pudo actualizar canciones.json: FormatException: JSON inválido";
        return;
    }
    if (!parsed->is_array()) {
        // Writing an empty list over it would lose whatever the file holds.
        VWARN << "No se pudo actualizar canciones.json: FormatException: canciones.json no contiene una lista";
        return;
    }
    Json kept = Json::array();
    // The checks must come before `element["id"]`, since indexing a non-object throws and indexing
    // an absent key would insert it. Elements that are not objects or have no id are kept.
    for (Json& element : *parsed)
        if (!(element.is_object() && element.contains("id") && json::text(element["id"]) == id))
            kept.push_back(std::move(element));
    const auto written = writeIndexFile(path.value(), json::dump(kept));
    if (!written) VWARN << "No se pudo actualizar canciones.json: " + written.error();
}

// The current file is not read first, so even an unreadable index can be replaced this way.
Result<Unit> DownloadsIndex::rewrite(const SongList& songs) { return write(Song::listToJson(songs)); }

// The batch costs one read and one write. Null entries are skipped, and when an id occurs twice in
// `songs` the later one wins. Records take the song's stored form as it is, without the disk check
// of recordFor.
Result<Unit> DownloadsIndex::merge(const SongList& songs) {
    auto array = read();
    if (!array) return Result<Unit>::failure(array.error());
    for (const auto& song : songs)
        if (song) putRecord(array.value(), song->id, song->toJson());
    return write(array.value());
}

Result<Unit> DownloadsIndex::applyVerified(const SongList& songs) {
    auto current = read();
    if (!current) return Result<Unit>::failure(current.error());
    Json array = std::move(current.value());
    // Maps each id to its first position, so duplicates resolve as in putRecord: ids "7" and 7 at
    // positions 0 and 1 give "7" → 0. Positions stay valid because the loop below only appends.
    QHash<QString, int> at;
    for (int i = 0; i < int(array.size()); ++i)
        if (auto id = recordId(array[size_t(i)]); id && !at.contains(*id)) at.insert(*id, i);
    const auto textOrNull = [](const std::optional<QString>& v) { return v ? Json(toStd(*v)) : Json(); };
    const auto numberOrNull = [](const std::optional<qint64>& v) { return v ? Json(*v) : Json(); };
    for (const SongPtr& song : songs) {
        if (!song) continue;
        const auto found = at.constFind(song->id);
        if (found == at.constEnd()) {
            // The size before the append is the new record's position: with 3 records it is 3.
            // Registering it makes a repeat of the song update that record instead of adding
            // another.
            at.insert(song->id, int(array.size()));
            array.push_back(song->toJson());
            continue;
        }
        // Use this reference within this pass only, since a later append may move the array's
        // storage.
        Json& record = array[size_t(*found)];
        const bool hasAudio = song->mediaKeyOffline && QFileInfo(*song->mediaKeyOffline).isFile();
        const bool hasCover = song->thumbOffline && QFileInfo(*song->thumbOffline).isFile();
        // Without an audio file the stored audio keys stay as they were, whereas the cover keys
        // below are always overwritten.
        if (hasAudio) {
            record["mediaKeyOffline"] = textOrNull(song->mediaKeyOffline);
            record["offlineAudioBytes"] = numberOrNull(song->offlineAudioBytes);
        }
        record["thumbOffline"] = hasCover ? textOrNull(song->thumbOffline) : Json();
        record["offlineCoverBytes"] = hasCover ? numberOrNull(song->offlineCoverBytes) : Json();
    }
    return write(array);
}
