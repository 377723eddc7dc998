#pragma once
#include "domain/app_preference_enums.h"
#include "platform/result.h"
#include "widgets/song.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSet>
#include <functional>
#include <optional>

// Keeps the next few songs of the play queue as audio files in a private
// cache folder, so that they start from a local file instead of a stream.
// How many is the user's preload count (0 to 20). A ready file is recorded in
// the song's `mediaKeyTemporary`; the caller's callback then lets the engine
// reload its standby player from it.
class TemporaryAudioPreloadService : public QObject {
    Q_OBJECT
public:
    static TemporaryAudioPreloadService& instance();
    // Tests: a fresh instance (the folder is looked up again).
    static void resetForTests();

    using ReadyCallback = std::function<void(SongPtr)>;
    // Moves the window to the songs after `currentIndex`. A newer call makes
    // an older one stop at its next check.
    QCoro::Task<void> updateWindow(SongList queue, int currentIndex, ReadyCallback onReady);

    // Smallest file taken for a song; anything shorter is a failed download.
    static constexpr qint64 kMinValidBytes = 65536;
    // Time a window waits before downloading, so fast skipping makes one run.
    static constexpr int kSettleMs = 900;
    // Pause after each received chunk, so the download leaves room for the
    // stream that plays.
    static constexpr int kChunkPauseMs = 8;

    // The preload folder, created owner-only on first use: under the user's
    // own cache location, never in the shared temporary folder.
    Result<QString> _directory();
    // "<id>_v3_<quality>.<extension>"; none for an id that cannot name a file.
    static std::optional<QString> _fileName(const Song& song, AudioQualityPreference quality);
    static QString _safeExtension(const std::optional<QString>& format);
    static void _attachExistingFiles(const QString& dir, const SongList& songs, AudioQualityPreference quality);
    static void _removeFilesExcept(const QString& dir, const QSet<QString>& names);
    QCoro::Task<bool> _downloadSong(QString dir, SongPtr song, AudioQualityPreference quality, int generation);

    int generation() const { return _generation; }

Q_SIGNALS:
    // A window update ran to its end (or stopped because a newer one came).
    void windowSettled(int generation);

private:
    TemporaryAudioPreloadService() = default;
    int _generation = 0;
    std::optional<QString> _cachedDirectory;
};
