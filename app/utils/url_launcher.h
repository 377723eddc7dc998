#pragma once
#include <QUrl>
#include <functional>

// Opens a web address outside the app (the system browser). Only http and
// https addresses are opened. Tests install a handler that records instead.
namespace UrlLauncher {
bool open(const QUrl& url);
// Starts a new mail in the user's mail program with `subject` and `body`
// (a "mailto:" address without a recipient; the handler sees it too).
bool openMail(const QString& subject, const QString& body);
void setHandlerForTests(std::function<bool(const QUrl&)> handler);
}  // namespace UrlLauncher
