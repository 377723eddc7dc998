#pragma once
#include "platform/json.h"
#include "platform/result.h"
#include "widgets/song.h"

#include <QFuture>
#include <QString>
#include <functional>
#include <optional>

// One record of the index: a song in the stored form of Song::toJson.
using DownloadedSongRecord = Json;

// The downloads index "canciones.json" under the music directory: a compact
// JSON array of records in the stored form of Song::toJson.
//
// Every writer reads the whole file, changes it and writes it back through a
// write-then-rename. The read-change-write of each operation here is one
// synchronous step on the UI thread with no suspension in between, so two
// downloads that finish together are applied one after the other and neither
// loses the other's record.
class DownloadsIndex {
public:
    // Told over every screen when a write of the index fails, with its cause
    // ("...: el disco está lleno.").
    static inline const QString kWriteFailedLead = QStringLiteral("No se pudo actualizar la lista de descargas");
    // The decoded array: a missing file or blank text gives an empty array;
    // text that is not JSON, or JSON that is not an array, is a failure.
    static Result<Json> read();
    static Result<Json> readFile(const QString& path);
    // The same read and parse on a pool thread, so a large index never holds
    // up the UI thread (the start-up reads it this way, once, for all of its
    // steps). The path is resolved on the calling thread. A missing file
    // answers an empty array with `missing` set.
    struct ReadOutcome {
        std::optional<Json> array;
        QString error;
        bool missing = false;
    };
    static QFuture<ReadOutcome> readOffThread();
    // Tests: called at every parse of the file, with whether it ran on the
    // UI thread.
    static void setParseObserverForTests(std::function<void(bool onUiThread)> observer);
    // Replaces the file with this array (compact UTF-8).
    static Result<Unit> write(const Json& array);

    // Identity of a record: its `id` text, or the decimal text of a numeric
    // id. Nothing for a non-object, a missing or null id, or an id of any
    // other kind.
    static std::optional<QString> recordId(const Json& record);

    // Upsert of one song after a download: the record is the song's stored
    // form with the offline keys taken from the files on disk; the first
    // record with the same id is replaced, else it is appended. The song is
    // not changed. Nothing is written when it fails.
    static Result<Unit> upsert(const Song& song, const std::optional<QString>& coverQuality = std::nullopt);
    // Removes every record of that id. A missing file stays missing; failures
    // are logged and leave the file as it was.
    static void remove(const QString& id);
    // Replaces the file with the stored forms of these songs, in order.
    static Result<Unit> rewrite(const SongList& songs);
    // Each song replaces the first record with its id or is appended; every
    // other record stays.
    static Result<Unit> merge(const SongList& songs);
    // What a verification pass found, written into the records it checked:
    // the offline audio and cover paths and sizes (a missing cover clears
    // them). Every other key of those records, and every record of another
    // song, stays as it was; a song without a record is appended in its
    // stored form.
    static Result<Unit> applyVerified(const SongList& songs);

    // The record that the upsert writes for a song (exposed for the batch).
    static Result<DownloadedSongRecord> recordFor(const Song& song, const std::optional<QString>& coverQuality);
};
