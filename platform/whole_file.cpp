#include "platform/whole_file.h"
#include "platform/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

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
    if (!private_files::makeFolder(folder))
        return Result<Unit>::failure(QStringLiteral("FileSystemException: no se pudo crear ") + folder);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return Result<Unit>::failure(QStringLiteral("FileSystemException: ") + file.errorString() + QStringLiteral(" (") + path + QLatin1Char(')'));
    private_files::restrictOpenFile(file);
    if (file.write(bytes) != bytes.size()) {
        const QString error = file.errorString();
        file.cancelWriting();
        return Result<Unit>::failure(QStringLiteral("FileSystemException: ") + error + QStringLiteral(" (") + path + QLatin1Char(')'));
    }
    if (!file.commit())
        return Result<Unit>::failure(QStringLiteral("FileSystemException: ") + file.errorString() + QStringLiteral(" (") + path + QLatin1Char(')'));
    return Unit{};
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
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return failure(QStringLiteral("no es un archivo normal"));
    }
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
    QByteArray bytes = file.read(maxBytes + 1);
    if (bytes.size() > maxBytes) return failure(QStringLiteral("archivo demasiado grande"));
    return bytes;
}
