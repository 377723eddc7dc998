#pragma once
// Maintenance of what lies in the data folder itself ("vexa_music"), not
// through the downloads index: the list of downloaded songs built from the
// audio files on disk, the deletion of every file of the folder, and the
// diagnostics report. The settings screens of the offline library use them.
#include "platform/result.h"
#include "widgets/song.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace local_downloads {

// The id of an audio file: the last segment of its path, cut at the first
// ".mp3" (so "123.mp3" is 123, while "song.MP3" keeps its whole name).
QString songIdOfFile(const QString& path);

// The playing time in whole milliseconds that the file's own headers and
// tags give (TagLib), or nothing when they give none. Reads only the
// headers, never decodes the audio.
std::optional<qint64> taggedDurationMs(const QString& path);

// What an audio file tells of itself: its playing time and the quality its
// average bit rate gives (from its headers, through TagLib), its size and
// its modification time.
struct AudioFileFacts {
    std::optional<qint64> durationMs;
    std::optional<QString> quality;  // "high", "medium" or "low"
    qint64 bytes = 0;
    QDateTime modified;
};
AudioFileFacts audioFileFacts(const QString& path);
// The quality whose asked-for bit rate is nearest to `kbps`; none for 0.
std::optional<QString> qualityOfBitrate(int kbps);

// The downloaded songs found on disk: every regular file below the data
// folder whose name ends in ".mp3" in any letter case, in the order of
// their paths. Symbolic links are neither followed nor listed, so nothing
// outside the folder becomes a song (a delete from the list would reach
// it). Title, artist, album, cover and favourite flag come from the
// offline records (reloaded first); durations from the tags, read on a
// pool thread. An empty list when the folder does not exist; a failure
// when it cannot be listed.
QCoro::Task<Result<SongList>> loadSongsFromDisk();

struct DeleteAllOutcome {
    bool folderMissing = false;
    int total = 0;    // files and links found below the folder
    int deleted = 0;
    int failed = 0;   // could not be deleted (the run went on)
    QStringList failedPaths;
};
using DeleteProgress = std::function<void(int deleted, int failed, int total)>;

// Deletes every file below the data folder, one after the other with a
// pause of `pauseMs` between them, telling each step. A symbolic link is
// removed itself and never followed; a file whose real location is not
// inside the folder is left alone and counted as failed; a file that
// cannot be deleted is counted and the run goes on. Folders stay. Then
// the offline records, the favourites' offline paths, the playback routes
// and the download lists are told.
QCoro::Task<DeleteAllOutcome> deleteAllDownloads(DeleteProgress onProgress = {}, int pauseMs = 40);

// The text of the diagnostics dialog "Debug Descargas": counts of the
// folder's entries and, per song of the index (or of the audio files when
// the index is unreadable or empty), whether its audio and cover exist.
QString diagnosticsReport();

// Tests: what removes one file (the real remove by default); a file the
// test's own user cannot be kept from deleting needs a stand-in here.
void setRemoverForTests(std::function<bool(const QString& path)> remover);

}  // namespace local_downloads
