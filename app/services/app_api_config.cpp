/*
 * Derives a service base and an API base from one default base URL and builds request and media
 * addresses on them. serviceBaseUrl() strips a closing "/api/v3" from the default, and
 * apiBaseUrl() makes sure it is there. api() and service() pass their base to build(); media() and
 * absoluteUrl() send relative paths through service(). The resolved values are kept in
 * process-wide optionals, so a change to the environment after the first use has no effect until
 * resetForTests().
 */
#include "services/app_api_config.h"
#include "build_settings.h"

#include <QUrlQuery>
#include <optional>

namespace {
// An empty optional means "not resolved yet". A value that resolved to an empty string still
// counts as resolved and is not read again.
std::optional<QString> g_default;
std::optional<QString> g_service;
std::optional<QString> g_api;
std::optional<QString> g_token;

QString trimmedWithoutTrailingSlashes(QString s) {
    s = s.trimmed();
    while (s.endsWith(QLatin1Char('/'))) s.chop(1);
    return s;
}

bool hasScheme(const QString& text) {
    const QUrl u(text);
    return u.isValid() && !u.scheme().isEmpty();
}
}  // namespace

QString AppApiConfig::defaultBaseUrl() {
    if (!g_default) {
        // A variable that is set but empty counts as unset, so the build setting applies.
        const QByteArray env = qgetenv("VEXA_BASE_URL");
        g_default = env.isEmpty() ? QString::fromUtf8(VEXA_DEFAULT_BASE_URL) : QString::fromUtf8(env);
    }
    return *g_default;
}

QString AppApiConfig::mediaAccessToken() {
    if (!g_token) {
        const QByteArray env = qgetenv("VEXA_MEDIA_ACCESS_TOKEN");
        g_token = env.isEmpty() ? QString::fromUtf8(VEXA_MEDIA_ACCESS_TOKEN) : QString::fromUtf8(env);
    }
    return *g_token;
}

QString AppApiConfig::serviceBaseUrl() {
    if (!g_service) {
        const QString raw = defaultBaseUrl();
        const QString base = trimmedWithoutTrailingSlashes(raw);
        if (base.isEmpty())
            g_service = raw;
        else if (base.endsWith(QLatin1String("/api/v3")))
            g_service = base.left(base.size() - 7);
        else
            g_service = base;
    }
    return *g_service;
}

QString AppApiConfig::apiBaseUrl() {
    if (!g_api) {
        const QString base = trimmedWithoutTrailingSlashes(defaultBaseUrl());
        g_api = base.endsWith(QLatin1String("/api/v3")) ? base : serviceBaseUrl() + QStringLiteral("/api/v3");
    }
    return *g_api;
}

// The service and API bases are derived from the default, so clearing the default alone would
// leave them on the old value.
void AppApiConfig::resetForTests() {
    g_default.reset();
    g_service.reset();
    g_api.reset();
    g_token.reset();
}

QUrl AppApiConfig::build(const QString& base, const QString& path, const Json& query) {
    const QString p = path.startsWith(QLatin1Char('/')) ? path : QStringLiteral("/") + path;
    QUrl url(base + p);
    if (!url.isValid()) return QUrl();
    if (query.is_object() && !query.empty()) {
        QUrlQuery q;
        for (auto it = query.begin(); it != query.end(); ++it) {
            if (it->is_null()) continue;
            const QString text = json::text(*it);
            if (text.isEmpty()) continue;
            // The value is encoded before it is added, so a "&", "=" or "#" inside it stays part
            // of the value: "a&b" goes out as "a%26b". The key is added without this step.
            q.addQueryItem(QString::fromStdString(it.key()),
                           QString::fromUtf8(QUrl::toPercentEncoding(text)));
        }
        url.setQuery(q.query(QUrl::FullyEncoded), QUrl::StrictMode);
        // When all entries were skipped, a null query removes the "?" as well; an empty but
        // non-null one would leave it at the end of the URL.
        if (q.isEmpty()) url.setQuery(QString());
    }
    return url;
}

QString AppApiConfig::segment(const QString& id) {
    // Dots are unreserved: URL handling decodes "%2E" back to ".", so a
    // segment of "." or ".." would still be read as a path step, and an
    // empty one would merge two segments. Those ids go out with their
    // percent sign encoded once more: the server reads them as the literal
    // (unknown) ids "%2E%2E", "%2E" and "%", never as a step.
    if (id.isEmpty()) return QStringLiteral("%25");
    if (id == QLatin1String(".") || id == QLatin1String("..")) return QString(id).replace('.', QStringLiteral("%252E"));
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

QUrl AppApiConfig::api(const QString& path, const Json& query) { return build(apiBaseUrl(), path, query); }

QUrl AppApiConfig::service(const QString& path, const Json& query) {
    return build(serviceBaseUrl(), path, query);
}

// A path that already has a scheme ignores `query` and is only normalized.
QString AppApiConfig::media(const QString& path, const Json& query) {
    if (hasScheme(path)) return normalizeMediaUrl(path);
    const QUrl u = service(path, query);
    return u.isValid() ? u.toString(QUrl::FullyEncoded) : QString();
}

QString AppApiConfig::normalizeMediaUrl(const QString& url) {
    const QUrl u(url);
    if (!u.isValid()) return url;
    if (u.scheme().isEmpty()) {
        if (url.startsWith(QLatin1String("/media/")) || url.startsWith(QLatin1String("/api/v3/"))) {
            const QUrl s = service(url);
            return s.isValid() ? s.toString(QUrl::FullyEncoded) : url;
        }
        return url;
    }
    if (u.path().startsWith(QLatin1String("/media/"))) {
        QUrl base(serviceBaseUrl());
        // Path and query are copied in encoded form and set in strict mode, so an existing "%2F"
        // is neither decoded nor encoded again.
        base.setPath(u.path(QUrl::FullyEncoded), QUrl::StrictMode);
        base.setQuery(u.query(QUrl::FullyEncoded), QUrl::StrictMode);
        return base.toString(QUrl::FullyEncoded);
    }
    return url;
}

std::optional<QString> AppApiConfig::absoluteUrl(const QString& url) {
    // Unlike media(), an absolute URL is returned untouched, even when its path starts with
    // "/media/".
    if (hasScheme(url)) return url;
    if (url.startsWith(QLatin1String("/media/"))) {
        const QString m = media(url);
        if (m.isEmpty()) return std::nullopt;
        return m;
    }
    const QUrl s = service(url);
    if (!s.isValid()) return std::nullopt;
    return s.toString(QUrl::FullyEncoded);
}

QString AppApiConfig::fallbackAudio(qint64 songId) {
    Json q = Json::object();
    q["token"] = mediaAccessToken().toStdString();
    return media(QStringLiteral("/media/reproduciendo/") + QString::number(songId) + QStringLiteral(".mp3"), q);
}

QString AppApiConfig::serviceHost() { return QUrl(serviceBaseUrl()).host(); }
