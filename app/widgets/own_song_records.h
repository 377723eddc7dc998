#pragma once
#include "widgets/song.h"

// Songs read back from records the client wrote itself (the saved queue, the
// favourites store, the downloads index and its notes): unlike
// `Song::fromJson`, which reads maps of the server, other people or a paired
// device, these keep the local paths and offline fields they hold.
namespace own_records {
SongPtr song(const Json& map, QString* error = nullptr);
// A list of them; an item that cannot be read is skipped with a log line.
SongList songs(const Json& list);
}  // namespace own_records
