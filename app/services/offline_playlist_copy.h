#pragma once
// The offline copy of a playlist: one JSON file per playlist directly in the
// music folder, named "playlist_<id>.json", holding the playlist map as the
// playlist page has it (songs with their offline paths). The playlists
// section lists these files when the client is offline.
#include "platform/json.h"
#include "platform/result.h"

#include <QString>

namespace offline_playlist_copy {
// Whether a file name (not a path) is the name of a copy: "playlist_", a
// whole number, ".json".
bool isCopyFileName(const QString& fileName);
// The copy's path for a playlist map: only for an integer id (an integer,
// or a text that is one), inside the music folder.
Result<QString> pathFor(const Json& playlist);
// Writes the whole map (write, then rename). A failure is logged as
// "Error guardando JSON playlist: <error>" and answered; the caller tells it
// under kNoticeTopic, "<kWriteFailedLead>: <cause>.".
Result<Unit> write(const Json& playlist);
inline const QString kNoticeTopic = QStringLiteral("copia-playlist");
inline const QString kWriteFailedLead = QStringLiteral("No se pudo guardar la copia sin conexión de la playlist");
// Every copy of the music folder whose content is a JSON object, in file
// name order, without dropping those with no songs. Fails when the folder
// cannot be listed (it is never created here); a file that cannot be read
// or is not an object is logged and skipped.
Result<Json> readAll();
}  // namespace offline_playlist_copy
