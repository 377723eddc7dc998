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
    // SQLite opens through a link planted at the name (or at a journal's),
    // and the permissions below would change the link's target: refused.
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")})
        if (refuseLink(path + suffix)) return false;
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
    // The name itself, and every folder on the way below the data folder
    // (the folder named kDataFolderName, itself included): a linked
    // "vexa_music/covers" would send the covers wherever the link points.
    // The folders above it are the user's (a linked Documents is theirs).
    QString linked;
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (QFileInfo(absolute).isSymLink()) linked = absolute;
    const int data = absolute.lastIndexOf(QLatin1Char('/') + QLatin1String(kDataFolderName) + QLatin1Char('/'));
    if (linked.isEmpty() && data >= 0) {
        for (int at = absolute.indexOf(QLatin1Char('/'), data + 1); at > 0; at = absolute.indexOf(QLatin1Char('/'), at + 1)) {
            const QString folder = absolute.left(at);
            if (QFileInfo(folder).isSymLink()) {
                linked = folder;
                break;
            }
        }
    }
    if (linked.isEmpty()) return std::nullopt;
    const QString error = QStringLiteral("FileSystemException: el destino es un enlace simbólico (") + linked + QLatin1Char(')');
    VWARN << QStringLiteral("❌ No se escribe a través de un enlace: ") + linked;
    return error;
}
}  // namespace private_files
