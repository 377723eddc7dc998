#pragma once
#include <QString>

// The one rule for media addresses (covers, avatars, pictures, audio) that
// come from the server or from other people, and the one test for a local
// file the client may open by a name it was given.
namespace media_address {
// An http(s) address (a "/media/..." path moved onto the service base, as
// `AppApiConfig::normalizeMediaUrl` does), or a relative one resolved against
// the service base. Anything else answers empty and is never opened nor
// requested: another scheme (file:, data:, qrc:, ftp:), an address without a
// host, "~/..." and "//host", and a rooted path into this machine's own
// folders (the system's top folders such as /etc, /home, /tmp, /usr, the
// user's home, the temporary folder, the data root), which names a file here
// rather than a resource of the service.
QString fromOutside(const QString& raw);
// Whether `path` is a regular file inside {data root}/vexa_music once every
// link on its way is resolved: our own downloads (songs and covers), the
// only local files opened by a name that came with a record.
bool isOwnFile(const QString& path);
}  // namespace media_address
