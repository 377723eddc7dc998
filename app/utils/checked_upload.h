#pragma once
#include "platform/result.h"
#include <QByteArray>
#include <QImage>
#include <QString>

// Every picture the client uploads (a chat image, the profile's avatar and
// cover, a playlist cover) is checked once, when it is picked, and what was
// checked is what leaves: the file is read once, within a bound, must be a
// regular file that decodes as a picture, and is encoded again, so its
// metadata (the place it was taken, the camera, comments) stays here. The
// upload sends these bytes; the path is never read a second time, so a file
// swapped in after the pick is never sent.
namespace checked_upload {
// The most a picked file may weigh.
inline constexpr qint64 kMaxBytes = 15LL * 1024 * 1024;
// The most pixels a picked picture may have (a 40-megapixel photo passes);
// it is sent at most 4096 pixels on its long side.
inline constexpr qint64 kMaxPixels = 48LL * 1000 * 1000;

struct Picture {
    QByteArray bytes;        // the picture encoded again (PNG for a PNG or a transparent one, else JPEG)
    QString fileName;        // the picked file's name with the extension of `bytes`
    QByteArray contentType;  // "image/jpeg" or "image/png"
    QImage image;            // the decoded picture, for a preview
};

// The checked picture of the file at `path`, or a failure ("ImageCheck" or
// "FileSystemException" text, never one userErrorMessage reads as a server's
// fault) that the caller turns into its own message.
Result<Picture> fromFile(const QString& path);
// The same for bytes already in memory (named `fileName`).
Result<Picture> fromBytes(const QByteArray& bytes, const QString& fileName);
}  // namespace checked_upload
