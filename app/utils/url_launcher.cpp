/*
 * Passes addresses to the desktop, or to the installed handler in its place. Web addresses are
 * filtered by scheme before either sees them.
 */
#include "utils/url_launcher.h"

#include <QDesktopServices>
#include <QUrlQuery>

namespace {
std::function<bool(const QUrl&)> g_handler;
}

namespace UrlLauncher {
bool open(const QUrl& url) {
    if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))) return false;
    if (g_handler) return g_handler(url);
    return QDesktopServices::openUrl(url);
}
bool openMail(const QString& subject, const QString& body) {
    QUrl url(QStringLiteral("mailto:"));
    QUrlQuery query;
    // Encoded beforehand so the text cannot split the query: "a&b" goes in as a%26b.
    query.addQueryItem(QStringLiteral("subject"), QString::fromLatin1(QUrl::toPercentEncoding(subject)));
    query.addQueryItem(QStringLiteral("body"), QString::fromLatin1(QUrl::toPercentEncoding(body)));
    url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    if (g_handler) return g_handler(url);
    return QDesktopServices::openUrl(url);
}
void setHandlerForTests(std::function<bool(const QUrl&)> handler) { g_handler = std::move(handler); }
}  // namespace UrlLauncher
