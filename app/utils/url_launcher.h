#pragma once
#include <QUrl>
#include <functional>

// Opens a web address outside the app (the system browser). Only http and
// https addresses are opened. Tests install a handler that records instead.
namespace UrlLauncher {
bool open(const QUrl& url);
void setHandlerForTests(std::function<bool(const QUrl&)> handler);
}  // namespace UrlLauncher
