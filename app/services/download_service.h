#pragma once
#include "platform/notifier.h"
#include "platform/result.h"
#include "widgets/song.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>

enum class AudioQualityPreference;
enum class CoverQualityPreference;

// Observable download progress of one song: 0..1 of the announced length.
class DownloadProgress : public NotifierBase {
    Q_OBJECT
public:
    explicit DownloadProgress(QString songId) : m_songId(std::move(songId)) {}
    const QString& songId() const { return m_songId; }
    double progress() const { return m_progress; }
    bool isDownloading() const { return m_downloading; }
    void start();   // 0, downloading
    void finish();  // 1, not downloading (after every attempt)
    void setProgress(double value);

private:
    QString m_songId;
    double m_progress = 0;
    bool m_downloading = false;
};

// The download manager: static operations and state only.
//
// Audio is streamed into {root}/vexa_music/{id}.mp3 and covers into
// covers/{id}.jpg, through a bounded read buffer, so memory stays flat
// whatever the size of the answer. A transfer is written to a temporary file beside the
// target and renamed over it only when it was answered 200, arrived whole and
// is what it claims to be (audio about as long as the song, an image), so an
// error page, a cut connection or a killed process never leaves a file that
// is taken for the song, and a short song is never refused for its size. A second download of a
// song (or its cover) that is already running joins the running one.
class DownloadService {
public:
    static DownloadProgress& getDownloader(const QString& songId);
    static QList<DownloadProgress*> allDownloaders();

    // Progress of the running batch (read by progress displays).
    static int completedDownloads;
    static int totalDownloads;
    // Topic of the notice that a download could not be written (full disk,
    // read-only folder); it stands until a download lands.
    static inline const QString kDiskNoticeTopic = QStringLiteral("descarga-disco");

    // Audio with the song's remote address in the download quality, up to two
    // attempts, then the index record and (when the setting asks) the lyrics.
    // True when the audio is in place and recorded.
    static QCoro::Task<bool> downloadSongWithProgress(SongPtr song);
    // The same from `url` (quality applied), always replacing the file.
    static QCoro::Task<bool> downloadSongWithUrl(SongPtr song, QString url);
    // Cover with the resolver's source (nothing for a local cover).
    static QCoro::Task<bool> downloadCover(SongPtr song);
    static QCoro::Task<bool> downloadCoverWithUrl(SongPtr song, QString url);
    // Each song's audio and cover, then verification of the batch, the index
    // merged with the batch, and the playback routes refreshed.
    static QCoro::Task<void> downloadAllSongs(SongList songs);
    using VerifyProgress = std::function<void(int done, int total, const SongPtr& song)>;
    // Repairs songs that lost one of their two files, rewrites the index from
    // the list and refreshes the playback routes. A repair that fails counts
    // as a missing file and the pass goes on. The failure text when the index
    // could not be written, none on success.
    //
    // `KeepRecords`: instead of replacing the index with the list, only the
    // verified keys of each song's record change (DownloadsIndex::
    // applyVerified), so the fields the pass does not check and the songs
    // it was not given stay. One pass runs at a time: a second one asked for
    // meanwhile answers kVerificationBusy at once and changes nothing.
    enum class IndexUpdate { Rewrite, KeepRecords };
    static inline const QString kVerificationBusy = QStringLiteral("Ya hay una verificación en curso");
    static QCoro::Task<std::optional<QString>> verifyAllDownloadsAndUpdateJson(
        SongList songs, VerifyProgress onProgress = {}, IndexUpdate update = IndexUpdate::Rewrite);
    static bool isVerifying();
    // True when at least one file was deleted; lyrics and index records of
    // the id go as well, and the download lists are refreshed.
    static bool deleteDownloadedSong(Song& song);

    // A download writes its song's record beside the audio ("<id>.mp3" +
    // this) before the audio lands, and removes it once the index lists it.
    static constexpr const char* kPendingSuffix = ".pendiente.json";
    // At start: every audio file left with such a record and missing from
    // the index is listed (or removed when it is not the song); the records
    // go. Answers how many songs were listed.
    static int adoptUnrecordedDownloads();

    // A batch ("Descargar todo") tells over every screen how many of its
    // songs could not be downloaded.
    static QString failedBatchText(int failed, int total);
    static void reportFailedBatch(int failed, int total);

    static Result<QString> getMusicDirectory();
    static Result<Unit> _updateSongOfflineStatus(const Song& song,
                                                 std::optional<CoverQualityPreference> coverQuality = std::nullopt);

    // Nothing when the file holds the song (its audio, and for MP3 about its
    // declared length) or a cover image; else why not.
    static std::optional<QString> _judgeAudioFile(const QString& path, const Song& song);
    static std::optional<QString> _judgeCoverFile(const QString& path);

    // Time a transfer may stay silent (head or next chunk) before it fails.
    static constexpr int kStallTimeoutMs = 60000;
    static constexpr int kBatchPauseMs = 100;
    // A transfer that receives less than kMinimumWindowBytes in any window
    // of kRateWindowMs fails: a drip of a byte a second would otherwise keep
    // the stall timer from ever running out. (Scaled like request time-outs.)
    static constexpr int kRateWindowMs = 30000;
    static constexpr qint64 kMinimumWindowBytes = 16 * 1024;
    // Largest audio and cover files accepted: a larger answer (declared or
    // received) is refused and nothing is kept.
    static constexpr qint64 kMaxAudioBytes = 400LL * 1024 * 1024;
    static constexpr qint64 kMaxCoverBytes = 5LL * 1024 * 1024;
    static qint64 maxAudioBytes();
    static qint64 maxCoverBytes();
    // Test hook: other caps (0 restores the defaults).
    static void setSizeCapsForTests(qint64 audioBytes, qint64 coverBytes);

private:
    static QCoro::Task<bool> _tryDownloadSong(SongPtr song, std::optional<QString> url);
    static QCoro::Task<bool> _download(SongPtr song, std::optional<QString> url);
    static QCoro::Task<bool> _downloadCover(SongPtr song, std::optional<QString> url);
    static QCoro::Task<void> _downloadLyricsIfEnabled(SongPtr song);
};
