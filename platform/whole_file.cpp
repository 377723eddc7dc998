#include "platform/whole_file.h"
#include "platform/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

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

Result<QByteArray> readWholeFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Result<QByteArray>::failure(QStringLiteral("FileSystemException: ") + file.errorString() + QStringLiteral(" (") + path + QLatin1Char(')'));
    return file.readAll();
}
