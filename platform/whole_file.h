#pragma once
#include "platform/result.h"
#include <QByteArray>
#include <QString>

// Whole-file writes through QSaveFile: the bytes go to a temporary file next
// to the target, are flushed, and replace the target by a rename, so a crash
// leaves the old or the new content, never a truncated file. The folder is
// created with its parents when missing.
Result<Unit> writeWholeFile(const QString& path, const QByteArray& bytes);
// The whole file; failure text when it cannot be read.
Result<QByteArray> readWholeFile(const QString& path);
