#pragma once
#include "platform/json.h"
#include "platform/result.h"
#include "widgets/song.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QTimer>
#include <memory>
#include <optional>

// The play queue and its playback context kept across restarts in
// "colareproduccion.json" in the data directory: written whole on request
// (one write after another, in the order asked), every 20 s while the
// autosave runs, and read once at start, with the songs relinked to the
// downloaded files of this machine. A write that would give the file what
// it holds already is left out.
class QueueService : public QObject {
    Q_OBJECT
public:
    static QueueService& instance();
    // Tests: a fresh instance (timer and chain go with the old one).
    static void resetForTests();

    // Writes the controller's state as it is when this write's turn comes.
    // With `sendUserData` the presence report starts after the write.
    QCoro::Task<Result<Unit>> saveQueue(bool sendUserData = true);
    // The same for callers that do not show the result themselves (the
    // autosave, the playback hook): a failure is told over every screen.
    QCoro::Task<void> saveQueueAndTell(bool sendUserData = true);
    // (Re)starts the 20 s autosave.
    void startAutoSave();
    bool isAutoSaving() const { return _autoSaveTimer != nullptr; }
    // Restores the saved queue into the controller without playing. Only a
    // data directory that cannot be resolved or created reaches the caller.
    QCoro::Task<Result<Unit>> loadQueue();

    // Position last written, or read by the restore.
    qint64 currentPositionMs = 0;

    // {data root}/vexa_music/colareproduccion.json; the folder is created.
    Result<QString> _getFilePath() const;
    // The document of the controller's current state.
    Json _buildDocument();
    // Its parts: everything but the songs (an empty "queue"), and the songs.
    Json _buildHead();
    Json _buildSongs();
    // Gives each restored song its local audio and cover as found on disk
    // now, and drops the saved stream address.
    static void _refreshQueueRoutes(const SongList& songs);
    // Where an unreadable queue file was moved to at the last restore (empty
    // when none was).
    QString setAsideFile() const { return _setAsideFile; }

    static constexpr const char* kFileName = "colareproduccion.json";
    static constexpr int kAutoSaveMs = 20000;
    // Told over every screen when a write of the queue file fails (once,
    // until a write succeeds again), with its cause ("...: el disco está
    // lleno.", "...: la carpeta no se puede escribir.").
    static inline const QString kSaveFailedLead = QStringLiteral("No se pudo guardar tu cola de reproducción");

    // A queue whose records take more than this is written by the autosave
    // only every kLargeQueueAutoSaveMs while nothing but the place in the
    // song changed (a change of song or queue, a save asked for and the end
    // of the program still write at once).
    static constexpr qsizetype kLargeQueueBytes = 1 << 20;
    static constexpr qint64 kLargeQueueAutoSaveMs = 120000;

Q_SIGNALS:
    // A write of the queue file has finished (ok or not).
    void writeFinished();

private:
    QueueService() = default;
    QCoro::Task<Result<Unit>> _save(bool sendUserData, bool periodic);
    QCoro::Task<void> _saveAndTell(bool sendUserData, bool periodic);
    Result<Unit> _writeQueue(bool sendUserData, bool periodic = false);
    // An unreadable file is moved (or copied) aside under a free name so the
    // next save does not destroy it; saving stays on in any case.
    void _keepAside(const QString& path);

    std::unique_ptr<QTimer> _autoSaveTimer;
    int _nextTicket = 0;
    int _servedTicket = 0;
    QString _setAsideFile;
    // What the last write that landed wrote: the document without its songs
    // (and that again with the place at 0), the songs' ids, its size and
    // when it landed.
    QByteArray _writtenHead;
    QByteArray _writtenPlaceless;
    QString _writtenSongsKey;
    qint64 _writtenSize = -1;
    std::optional<qint64> _writtenAt;
    const QString _directoryName = QStringLiteral("vexa_music");
    const QString _fileName = QString::fromLatin1(kFileName);
};
