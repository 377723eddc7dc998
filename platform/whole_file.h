#pragma once
#include "platform/result.h"
#include <QByteArray>
#include <QSaveFile>
#include <QString>

// A file replaced whole: the bytes go unbuffered into a temporary file beside
// the target, every byte is checked to have been taken, the data is synced,
// and only then does a rename put it over the target. A full disk, a
// read-only folder or an I/O error leaves the old file as it was and answers
// the failure (QSaveFile alone would rename a file whose buffered bytes
// never reached the disk and call that a success).
class AtomicFile {
public:
    explicit AtomicFile(const QString& path);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Opens the temporary file (owner-only); a planted link at the target is
    // refused. Does not make the folder.
    Result<Unit> open();
    // All of `bytes` or a failure; after a failure the write is cancelled.
    Result<Unit> write(const QByteArray& bytes);
    // Syncs and renames over the target; after it the object is closed.
    Result<Unit> commit();
    // Drops the temporary file, keeping the old target.
    void cancel();
    const QString& path() const { return m_path; }

private:
    Result<Unit> fail(int error, const QString& what);
    QString m_path;
    QSaveFile m_file;
};

// Whole-file writes through AtomicFile. The folder is created with its
// parents when missing.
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

namespace whole_file {
// The cause of a write failure as the user is told it, in Spanish: "el
// disco está lleno", "la carpeta no se puede escribir", "otro programa tiene
// el archivo en uso", or a general text.
QString userCause(const QString& failureText);
// "<lead>: <cause>." — what a writer tells over every screen.
QString notice(const QString& lead, const QString& failureText);
// True when the failure text comes from a full disk.
bool isDiskFull(const QString& failureText);
// Tests: the file layer takes only `bytes` more bytes across every atomic
// write, then answers "no space left" (ENOSPC) as a full disk does; a
// negative value ends the fault.
void setSpaceLeftForTests(qint64 bytes);
// Tests: every atomic write fails at its open with this system error (as a
// read-only disk or a file held elsewhere answers); 0 ends the fault.
void setOpenErrorForTests(int error);
}  // namespace whole_file
