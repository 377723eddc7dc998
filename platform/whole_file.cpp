/*
 * Replaces files whole through a temporary file and reads them back within a size bound. A write
 * goes through open, write and commit in that order, and the first failure ends it with the old
 * target still in place. Failures travel as text: fixed cause words are chosen from the errno and
 * embedded there, and userCause later searches for the same words to pick the sentence for the
 * user. Two process-wide atomics let tests inject faults into these steps.
 */
#include "platform/whole_file.h"
#include "platform/logging.h"
#include "platform/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {
// -1 means no simulated limit, while 0 is a disk that is already full.
std::atomic<qint64> g_spaceLeftForTests{-1};
std::atomic<int> g_openErrorForTests{0};

// Fixed words of a failure text, so the cause survives being passed along as
// text and can be told to the user.
const QString kDiskFull = QStringLiteral("disco lleno");
const QString kNotWritable = QStringLiteral("carpeta no escribible");
const QString kInUse = QStringLiteral("archivo en uso");

QString causeWords(int error) {
    switch (error) {
        case ENOSPC:
        case EDQUOT:
            return kDiskFull;
        case EROFS:
        case EACCES:
        case EPERM:
            return kNotWritable;
        case EBUSY:
        case ETXTBSY:
        case EAGAIN:
            return kInUse;
        default:
            return {};
    }
}

// For ENOSPC the text reads "FileSystemException: disco lleno: ", then the system's message and
// the path in parentheses. With error 0 there are no cause words and `what` takes the place of the
// system's message; otherwise `what` is ignored.
QString failureText(int error, const QString& what, const QString& path) {
    const QString words = causeWords(error);
    const QString system = error ? QString::fromLocal8Bit(std::strerror(error)) : what;
    return QStringLiteral("FileSystemException: ") + (words.isEmpty() ? QString() : words + QStringLiteral(": ")) +
           system + QStringLiteral(" (") + path + QLatin1Char(')');
}
}  // namespace

AtomicFile::AtomicFile(const QString& path) : m_path(path), m_file(path) {}

// Leaving scope without a commit keeps the old target, which is what lets writeWholeFile return
// early.
AtomicFile::~AtomicFile() {
    if (m_file.isOpen()) m_file.cancelWriting();
}

// The error comes in as a value because the calls made here may change errno.
Result<Unit> AtomicFile::fail(int error, const QString& what) {
    const QString text = failureText(error, what, m_path);
    // cancelWriting leaves the QSaveFile open but marked, so a later commit discards the temporary
    // file and fails.
    if (m_file.isOpen()) m_file.cancelWriting();
    VWARN << "❌ " + text;
    return Result<Unit>::failure(text);
}

Result<Unit> AtomicFile::open() {
    if (const auto link = private_files::refuseLink(m_path)) return Result<Unit>::failure(*link);
    if (const int error = g_openErrorForTests.load()) return fail(error, {});
    // Cleared so that a stale value from an earlier call is not reported as the cause; if it is
    // still 0 after a failure, Qt's own text is used.
    errno = 0;
    // Unbuffered: each write reaches the file layer at once and its
    // outcome is known before the rename.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return fail(errno, m_file.errorString());
    private_files::restrictOpenFile(m_file);
    return Unit{};
}

Result<Unit> AtomicFile::write(const QByteArray& bytes) {
    if (!m_file.isOpen()) return Result<Unit>::failure(failureText(0, QStringLiteral("no abierto"), m_path));
    QByteArray taken = bytes;
    bool full = false;
    // With 10 bytes left and 25 given, 10 are written, the counter drops to 0 and the call then
    // fails with ENOSPC, after a partial write as on a real full disk.
    if (qint64 left = g_spaceLeftForTests.load(); left >= 0) {
        if (left < taken.size()) {
            taken.truncate(left);
            full = true;
        }
        g_spaceLeftForTests = left - taken.size();
    }
    errno = 0;
    const qint64 written = taken.isEmpty() ? 0 : m_file.write(taken);
    const int error = errno;
    // A short write can leave errno at 0; EIO then stands in, so the failure still carries a
    // system error.
    if (written != taken.size()) return fail(error ? error : EIO, m_file.errorString());
    if (full) return fail(ENOSPC, {});
    return Unit{};
}

// Needs a successful open first. A file system that does not support syncing (EINVAL or ENOTSUP)
// does not fail the commit; any other fsync error does, before the rename.
Result<Unit> AtomicFile::commit() {
    if (!m_file.isOpen()) return Result<Unit>::failure(failureText(0, QStringLiteral("no abierto"), m_path));
    errno = 0;
    if (!m_file.flush()) return fail(errno ? errno : EIO, m_file.errorString());
    // The data on the disk before the name points at it: a full or failing
    // disk can still refuse here (delayed allocation), and then the old file
    // must stay.
    if (const int fd = m_file.handle(); fd >= 0 && ::fsync(fd) != 0 && errno != EINVAL && errno != ENOTSUP)
        return fail(errno, {});
    errno = 0;
    // QSaveFile closes itself here and removes its temporary file on failure, so nothing is left
    // for fail() to cancel.
    if (!m_file.commit()) {
        const int error = errno;
        const QString text = failureText(error, m_file.errorString(), m_path);
        VWARN << "❌ " + text;
        return Result<Unit>::failure(text);
    }
    return Unit{};
}

void AtomicFile::cancel() {
    if (m_file.isOpen()) m_file.cancelWriting();
}

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

Result<Unit> writeWholeFile(const QString& path, const QByteArray& bytes) {
    if (const auto link = private_files::refuseLink(path)) return Result<Unit>::failure(*link);
    const QString folder = QFileInfo(path).absolutePath();
    // Done before the open, because the temporary file is created in this same folder.
    if (!private_files::makeFolder(folder))
        return Result<Unit>::failure(failureText(errno, QStringLiteral("no se pudo crear ") + folder, path));
    AtomicFile file(path);
    if (auto opened = file.open(); !opened) return opened;
    if (auto written = file.write(bytes); !written) return written;
    return file.commit();
}

Result<QByteArray> readWholeFile(const QString& path, qint64 maxBytes) {
    const auto failure = [&](const QString& why) {
        return Result<QByteArray>::failure(QStringLiteral("FileSystemException: ") + why + QStringLiteral(" (") + path + QLatin1Char(')'));
    };
    QFile file;
#ifdef Q_OS_UNIX
    // Opened without waiting (a pipe would block), then judged by what was
    // opened, so nothing can be swapped in between the check and the read.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return failure(QString::fromLocal8Bit(std::strerror(errno)));
    struct stat st {};
    // O_NONBLOCK lets a pipe or device open, so this test on the descriptor is what turns it away.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return failure(QStringLiteral("no es un archivo normal"));
    }
    // Once this succeeds the QFile owns the descriptor and closes it on every later return; before
    // that, each failure closes it by hand.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return failure(file.errorString());
    }
#else
    file.setFileName(path);
    if (!QFileInfo(path).isFile()) return failure(QStringLiteral("no es un archivo normal"));
    if (!file.open(QIODevice::ReadOnly)) return failure(file.errorString());
#endif
    if (file.size() > maxBytes) return failure(QStringLiteral("archivo demasiado grande"));
    // The file may have grown since size() was asked, so one byte past the bound is requested:
    // with maxBytes 100, receiving 101 bytes shows it is too large.
    QByteArray bytes = file.read(maxBytes + 1);
    if (bytes.size() > maxBytes) return failure(QStringLiteral("archivo demasiado grande"));
    return bytes;
}

namespace whole_file {
bool isDiskFull(const QString& failureText) { return failureText.contains(kDiskFull); }

QString userCause(const QString& failureText) {
    if (isDiskFull(failureText)) return QStringLiteral("el disco está lleno");
    if (failureText.contains(kNotWritable)) return QStringLiteral("la carpeta no se puede escribir");
    if (failureText.contains(kInUse)) return QStringLiteral("otro programa tiene el archivo en uso");
    return QStringLiteral("no se pudo escribir en el disco");
}

QString notice(const QString& lead, const QString& failureText) {
    return lead + QStringLiteral(": ") + userCause(failureText) + QLatin1Char('.');
}

void setSpaceLeftForTests(qint64 bytes) { g_spaceLeftForTests = bytes < 0 ? -1 : bytes; }
void setOpenErrorForTests(int error) { g_openErrorForTests = error; }
}  // namespace whole_file
