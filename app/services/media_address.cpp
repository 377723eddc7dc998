/*
 * Turns an address from outside into an http(s) URL or an empty string, and tests whether a path
 * is a regular file in the music directory. Text with a scheme must be a web address before and
 * after normalization; text without one is first compared with this machine's own folders, because
 * once joined to the service base a local path would look like any other web address.
 */
#include "services/media_address.h"
#include "services/app_api_config.h"
#include "utils/app_directories.h"
#include "platform/preferences_store.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace media_address {
namespace {
bool isWeb(const QString& address) {
    const QUrl url(address);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}
// A rooted path into this machine's own folders: the system's top folders,
// the user's home, the temporary folder and the data root. The service's
// paths ("/media/...", "/library/...", "/api/...") are none of these.
bool namesThisMachine(const QString& path) {
    if (!path.startsWith(QLatin1Char('/'))) return false;
    static const char* const kSystem[] = {"bin", "boot", "dev", "etc", "home", "lib", "lib32", "lib64", "mnt", "opt",
                                          "proc", "root", "run", "sbin", "snap", "srv", "sys", "tmp", "usr", "var"};
    // Compares the whole first segment: "/etc/hosts" gives "etc" and matches, while
    // "/homework/a.jpg" gives "homework" and does not match "home".
    const QString first = path.section(QLatin1Char('/'), 1, 1);
    for (const char* name : kSystem)
        if (first == QLatin1String(name)) return true;
    const auto inside = [&](const QString& folder) {
        const QString f = QDir::cleanPath(folder);
        // A folder of just "/" is ignored, since every rooted path lies below it. The added slash
        // keeps "/data/app2" from counting as inside "/data/app".
        return f.size() > 1 && (path == f || path.startsWith(f + QLatin1Char('/')));
    };
    // The chosen data root as stored (the default one lies in the home).
    const QString root = PreferencesStore::instance().getString(QString::fromLatin1(AppDirectories::kCustomRootKey)).value_or(QString());
    return inside(QDir::homePath()) || inside(QDir::tempPath()) || (!root.isEmpty() && inside(root));
}
}  // namespace

QString fromOutside(const QString& raw) {
    const QString text = raw.trimmed();
    if (text.isEmpty() || text.contains(QChar(0)) || text.contains(QLatin1Char('\\'))) return {};
    const QUrl parsed(text);
    if (parsed.isValid() && !parsed.scheme().isEmpty()) {
        if (!isWeb(text)) return {};
        const QString normal = AppApiConfig::normalizeMediaUrl(text);
        return isWeb(normal) ? normal : QString();
    }
    if (text.startsWith(QLatin1Char('~')) || text.startsWith(QLatin1String("//")) || namesThisMachine(text)) return {};
    const std::optional<QString> absolute = AppApiConfig::absoluteUrl(text);
    return absolute && isWeb(*absolute) ? *absolute : QString();
}

bool isOwnFile(const QString& path) {
    if (path.isEmpty() || !QDir::isAbsolutePath(path) || path.startsWith(QLatin1String("//"))) return false;
    const QFileInfo file(path);
    if (!file.isFile()) return false;
    const auto dir = AppDirectories::musicDirectory();
    if (!dir) return false;
    // canonicalFilePath() is empty for a folder that does not exist. Without the check on `base`
    // below, the prefix would shrink to "/" and match every absolute path.
    const QString base = QFileInfo(dir.value()).canonicalFilePath();
    const QString real = file.canonicalFilePath();
    return !base.isEmpty() && real.startsWith(base + QLatin1Char('/'));
}
}  // namespace media_address
