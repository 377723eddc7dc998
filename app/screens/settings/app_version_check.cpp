/*
 * Fetches the server's app configuration, decides number by number whether it names a newer
 * version than the installed one, and turns the outcome into the texts and the link of a settings
 * row. check gets the answer and hands it to readConfig, which fills an Info; the row and link
 * functions then work from that Info alone and keep no state. A failed request or an unreadable
 * answer gives an Info with just the installed version, which the row shows as up to date.
 */
#include "screens/settings/app_version_check.h"
#include "build_settings.h"
#include "platform/http.h"
#include "platform/logging.h"
#include "services/app_api_config.h"
#include "utils/app_version.h"
#include "utils/url_launcher.h"

#include <QUrl>

namespace version_check {

QList<qint64> parseVersionParts(const std::optional<QString>& version) {
    if (!version || version->trimmed().isEmpty()) return {0};
    QList<qint64> parts;
    // Empty pieces are kept, so "1..2" gives [1, 0, 2]. Digits around other characters are joined:
    // "v2.0b1" gives [2, 1].
    for (const QString& piece : version->split(QLatin1Char('.'))) {
        QString digits;
        for (QChar c : piece)
            if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits += c;
        // Runs too long for a number are read as far as they fit.
        bool ok = false;
        // Eighteen digits always fit a qint64. A piece without digits fails the conversion and
        // counts as 0.
        const qint64 n = digits.left(18).toLongLong(&ok);
        parts << (ok ? n : 0);
    }
    return parts;
}

bool isRemoteVersionNewer(const std::optional<QString>& installed, const std::optional<QString>& remote) {
    const QList<qint64> a = parseVersionParts(installed), b = parseVersionParts(remote);
    const qsizetype n = std::max(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const qint64 x = i < a.size() ? a[i] : 0;
        const qint64 y = i < b.size() ? b[i] : 0;
        // "1.9" is older than "1.10" because 9 < 10, while "1.2" and "1.2.0" tie through the
        // padding and are not newer.
        if (x < y) return true;
        if (x > y) return false;
    }
    return false;
}

namespace {
// The first of `keys` that is present and not null; a value that is not
// text makes the whole answer unreadable.
bool firstText(const Json& map, std::initializer_list<const char*> keys, std::optional<QString>* out, QString* error) {
    for (const char* key : keys) {
        const auto it = map.find(key);
        // Null counts as absent and lets the next key try; an empty text is taken and ends the
        // search.
        if (it == map.end() || it->is_null()) continue;
        if (!it->is_string()) {
            if (error) *error = QStringLiteral("el valor de ") + QLatin1String(key) + QStringLiteral(" no es texto");
            return false;
        }
        *out = QString::fromStdString(it->get<std::string>());
        return true;
    }
    *out = std::nullopt;
    // Finding no key is a success with an empty value, so the caller can tell it from a value of
    // the wrong type.
    return true;
}
}  // namespace

std::optional<Info> readConfig(const Json& answer, const QString& installed, QString* error) {
    if (!answer.is_object()) {
        if (error) *error = QStringLiteral("la respuesta no es un objeto");
        return std::nullopt;
    }
    const auto inner = answer.find("configuracion");
    // A null "configuracion" falls back to the outer object, while a text or a list there is
    // refused below.
    const Json& map = inner != answer.end() && !inner->is_null() ? *inner : answer;
    if (!map.is_object()) {
        if (error) *error = QStringLiteral("configuracion no es un objeto");
        return std::nullopt;
    }
    Info info;
    info.installed = installed;
    // The order of the keys is their priority. The first group that fails ends the reading, so
    // `error` names the first bad key.
    if (!firstText(map, {"latest_version", "version_actual", "versionActual"}, &info.latest, error) ||
        !firstText(map, {"url", "update_url"}, &info.updateUrl, error) ||
        !firstText(map, {"urlandroid", "url_android"}, &info.androidUrl, error) ||
        !firstText(map, {"url_descarga", "download_url"}, &info.downloadUrl, error) ||
        !firstText(map, {"mensaje", "message"}, &info.message, error))
        return std::nullopt;
    // An absent latest version reads as [0], which is never newer, so no update is offered.
    info.updateAvailable = isRemoteVersionNewer(installed, info.latest);
    return info;
}

QString rowTitle(const Info& info) {
    return QStringLiteral("Version ") + (info.installed.isEmpty() ? QStringLiteral("Cargando...") : info.installed);
}

QString rowSubtitle(const Info& info) {
    const QString latest = info.latest.value_or(QString());
    if (!info.updateAvailable || latest.isEmpty()) return QStringLiteral("Estas en la ultima version disponible.");
    if (!info.message || info.message->trimmed().isEmpty()) return QStringLiteral("Hay una nueva version: ") + latest;
    return *info.message + QLatin1Char('\n') + QStringLiteral("Version disponible: ") + latest;
}

bool showsUpdateButton(const Info& info) {
    return info.updateAvailable && (info.downloadUrl || info.updateUrl || info.androidUrl);
}

std::optional<QString> updateLink(const Info& info) {
    if (info.downloadUrl) return info.downloadUrl;
    if (info.updateUrl) return info.updateUrl;
    return info.androidUrl;
}

namespace {
// Only a secure web address with a host reaches the browser: a file, a
// custom handler or plain http from the server is never opened.
bool safeLink(const QUrl& url) {
    // "https:/path" has the right scheme but no host, so it fails the last test.
    return url.isValid() && url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 && !url.host().isEmpty();
}
}  // namespace

// Meant for use after openUpdateLink returned false: it repeats the same tests in the same order,
// so a link that passes them leaves the browser as the cause.
QString unopenedLinkMessage(const Info& info) {
    const std::optional<QString> link = updateLink(info);
    if (!link || link->trimmed().isEmpty()) return QString();
    if (!safeLink(QUrl(*link, QUrl::TolerantMode)))
        return QStringLiteral("El enlace de actualización no es seguro (solo https) y no se abrió.");
    return QStringLiteral("No se pudo abrir el enlace, intente mas tarde.");
}

bool openUpdateLink(const Info& info) {
    const std::optional<QString> link = updateLink(info);
    if (!link || link->trimmed().isEmpty()) return false;
    // Parsed in the same mode as in unopenedLinkMessage, or the two could judge one link
    // differently.
    const QUrl url(*link, QUrl::TolerantMode);
    if (!safeLink(url)) {
        VWARN << QStringLiteral("⚠️ Enlace de actualizacion no abierto (solo https con servidor)");
        return false;
    }
    return UrlLauncher::open(url);
}

QString installedVersion() {
    const QString v = AppVersion::version();
    // Without the host's version record (the module run by another
    // program), the version it was built as.
    return v.isEmpty() ? QStringLiteral(VEXA_APP_VERSION) : v;
}

// `installed` is taken by value because the coroutine reads it again after waiting for the server,
// when a caller's string could be gone.
QCoro::Task<Info> check(QString installed) {
    Info fallback;
    fallback.installed = installed;
    HttpRequest request;
    request.url = AppApiConfig::api(QStringLiteral("/app/config"));
    const HttpResponse r = co_await Http::send(std::move(request));
    if (r.isTransportError()) {
        VLOG << QStringLiteral("Error verificando versión: ") + r.error;
        co_return fallback;
    }
    if (r.status != 200) co_return fallback;
    const std::optional<Json> decoded = json::parse(r.body);
    if (!decoded) {
        VLOG << QStringLiteral("Error verificando versión: respuesta no valida");
        co_return fallback;
    }
    QString error;
    // One value of the wrong type discards the whole configuration, the version included.
    const std::optional<Info> info = readConfig(*decoded, installed, &error);
    if (!info) {
        VLOG << QStringLiteral("Error verificando versión: ") + error;
        co_return fallback;
    }
    co_return *info;
}

}  // namespace version_check
