#pragma once
#include "platform/result.h"
#include <QByteArray>
#include <QString>

// Whole-file writes through QSaveFile: the bytes go to a temporary file next
// to the target, are flushed, and replace the target by a rename, so a crash
// leaves the old or the new content, never a truncated file. The folder is
// created with its parents when missing.
Result<Unit> writeWholeFile(const QString& path, const QByteArray& bytes);
// Largest data file read by default: far above any index, queue or lyrics
// file the client writes, far below what would hurt the memory.
inline constexpr qint64 kDefaultReadBoundBytes = 64LL * 1024 * 1024;
// The whole file; failure text when it cannot be read. Only a regular file
// is read (a link is followed to its target, which must be one): a device,
// a pipe or a folder planted at the name is refused before a byte is read,
// and so is a file larger than `maxBytes`, of which no more than the bound
// is ever read.
Result<QByteArray> readWholeFile(const QString& path, qint64 maxBytes = kDefaultReadBoundBytes);
