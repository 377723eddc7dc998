#include "platform/private_files.h"
#include "platform/logging.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QStringList>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace private_files {
namespace {
constexpr QFileDevice::Permissions kOwnerFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions kOwnerFolder = kOwnerFile | QFileDevice::ExeOwner;
}  // namespace

bool makeFolder(const QString& folder, bool tightenExisting) {
    const QString absolute = QFileInfo(folder).absoluteFilePath();
    QStringList missing;
    for (QString p = absolute; !p.isEmpty() && !QFileInfo::exists(p);) {
        missing.prepend(p);
        const QString parent = QFileInfo(p).absolutePath();
        if (parent == p) break;
        p = parent;
    }
    const bool existed = missing.isEmpty();
    for (const QString& p : missing) {
        if (!QDir().mkdir(p) && !QFileInfo(p).isDir()) return false;
        QFile::setPermissions(p, kOwnerFolder);
    }
    if (existed && tightenExisting) QFile::setPermissions(absolute, kOwnerFolder);
    return QFileInfo(absolute).isDir();
}

void restrictFile(const QString& path) {
    if (QFileInfo::exists(path)) QFile::setPermissions(path, kOwnerFile);
}

bool prepareDatabaseFile(const QString& path) {
    if (!QFileInfo::exists(path)) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) return false;
        file.close();
    }
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")})
        restrictFile(path + suffix);
    return true;
}

void restrictOpenFile(QFileDevice& file) {
#ifdef Q_OS_UNIX
    if (file.handle() >= 0) ::fchmod(file.handle(), S_IRUSR | S_IWUSR);
#else
    Q_UNUSED(file);
#endif
}
std::optional<QString> refuseLink(const QString& path) {
    if (!QFileInfo(path).isSymLink()) return std::nullopt;
    const QString error = QStringLiteral("FileSystemException: el destino es un enlace simbólico (") + path + QLatin1Char(')');
    VWARN << QStringLiteral("❌ No se escribe a través de un enlace: ") + path;
    return error;
}
}  // namespace private_files
