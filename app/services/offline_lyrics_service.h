#pragma once
#include "platform/json.h"
#include "platform/result.h"
#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

// One lyrics file per song under {root}/vexa_music/lyrics/{id}.json: the
// lyrics map as saved, plus "songId" and the saving time "guardadaOfflineEn".
// Holds no state; the root is resolved on every call. An id that cannot be a
// file name has no lyrics file: saving it is refused and loading gives none.
class OfflineLyricsService {
public:
    // Writes the map (with the two keys set on top) in one write-then-rename;
    // the failure's text carries its cause (whole_file::userCause).
    Result<Unit> write(const QString& songId, const Json& lyrics);
    // The same for a save nobody shows (the one beside a download): a write
    // the disk refused is told over every screen, once until one lands.
    bool save(const QString& songId, const Json& lyrics);
    static inline const QString kNoticeTopic = QStringLiteral("letras");
    static inline const QString kSaveFailedLead = QStringLiteral("No se pudo guardar la letra para usar sin conexión");
    // None for a missing, blank, unreadable or malformed file, or one that
    // does not hold a JSON object.
    std::optional<Json> load(const QString& songId);
    bool exists(const QString& songId);
    // Deletes the file when it exists; a file that cannot be deleted is the
    // caller's failure.
    Result<Unit> remove(const QString& songId);
    // Fetches "/canciones/{id}/letra" (10 s) and saves the whole reply when it
    // holds a text or a non-empty line list. False otherwise; never throws.
    QCoro::Task<bool> download(QString songId);

    static constexpr int kDownloadTimeoutMs = 10000;

private:
    Result<QString> _fileFor(const QString& songId);
};
