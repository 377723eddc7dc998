#include "utils/url_launcher.h"

#include <QDesktopServices>

namespace {
std::function<bool(const QUrl&)> g_handler;
}

namespace UrlLauncher {
bool open(const QUrl& url) {
    if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))) return false;
    if (g_handler) return g_handler(url);
    return QDesktopServices::openUrl(url);
}
void setHandlerForTests(std::function<bool(const QUrl&)> handler) { g_handler = std::move(handler); }
}  // namespace UrlLauncher
