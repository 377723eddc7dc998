/*
 * Builds the paths of the offline music files from a folder held in the preferences. The id-based
 * paths check the id first, then go through musicFile and musicDirectory down to the root lookup.
 * A failure at any of these steps comes back in place of a path, so callers must test the result
 * before using it.
 */
#include "utils/app_directories.h"
#include "platform/private_files.h"
#include "platform/preferences_store.h"

#include <QDir>
#include <QStandardPaths>

Result<QString> AppDirectories::getApplicationDocumentsDirectoryCustom() {
    const std::optional<QString> custom = PreferencesStore::instance().getString(QString::fromLatin1(kCustomRootKey));
    // An empty preference counts as none, so passing an empty path to setMusicDirectory brings
    // back the Documents folder.
    if (custom && !custom->isEmpty()) {
        // Asking for a path can therefore create the root on disk; the folders below it are not
        // created here.
        if (!QDir(*custom).exists() && !private_files::makeFolder(*custom))
            return Result<QString>::failure(QStringLiteral("FileSystemException: no se pudo crear la carpeta ") + *custom);
        return *custom;
    }
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString AppDirectories::getCurrentMusicPath() {
    const auto root = getApplicationDocumentsDirectoryCustom();
    if (root) return root.value();
    // Reached only when the custom folder could not be created, so the preference holds the text
    // to show.
    return PreferencesStore::instance().getString(QString::fromLatin1(kCustomRootKey)).value_or(QString());
}

void AppDirectories::setMusicDirectory(const QString& path) {
    PreferencesStore::instance().setString(QString::fromLatin1(kCustomRootKey), path);
}

Result<QString> AppDirectories::musicDirectory() {
    const auto root = getApplicationDocumentsDirectoryCustom();
    if (!root) return root;
    return root.value() + QStringLiteral("/vexa_music");
}

bool AppDirectories::isPlainFileComponent(const QString& id) {
    return !id.isEmpty() && id != QLatin1String(".") && id != QLatin1String("..") && !id.contains(QLatin1Char('/')) &&
           !id.contains(QLatin1Char('\\')) && !id.contains(QChar(0));
}

QString AppDirectories::invalidIdError(const QString& id) {
    return QStringLiteral("Identificador de canción no válido para un archivo: \"%1\"").arg(id);
}

Result<QString> AppDirectories::musicFile(const QString& rel) {
    const auto dir = musicDirectory();
    if (!dir) return dir;
    return dir.value() + QLatin1Char('/') + rel;
}

namespace {
Result<QString> idFile(const QString& id, const QString& prefix, const QString& suffix) {
    // The bare id is checked before the prefix adds its own slash: "12" becomes covers/12.jpg,
    // while "../12" is refused.
    if (!AppDirectories::isPlainFileComponent(id)) return Result<QString>::failure(AppDirectories::invalidIdError(id));
    return AppDirectories::musicFile(prefix + id + suffix);
}
}  // namespace

Result<QString> AppDirectories::songFilePath(const QString& id) { return idFile(id, QString(), QStringLiteral(".mp3")); }
Result<QString> AppDirectories::coverFilePath(const QString& id) {
    return idFile(id, QStringLiteral("covers/"), QStringLiteral(".jpg"));
}
Result<QString> AppDirectories::lyricsFilePath(const QString& id) {
    return idFile(id, QStringLiteral("lyrics/"), QStringLiteral(".json"));
}
Result<QString> AppDirectories::indexFilePath() { return musicFile(QStringLiteral("canciones.json")); }
