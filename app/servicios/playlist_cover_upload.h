#pragma once
#include "servicios/vexa_services.h"

// `VexaService::subirPortadaPlaylist` for a picture already checked when it
// was picked (checked_upload): its bytes go up under its file name, the
// picked file is not read again.
QCoro::Task<std::optional<QString>> uploadCheckedPlaylistCover(VexaServicePtr api, QByteArray checkedBytes, QString fileName,
                                                               QString playlistId, QString userId);
