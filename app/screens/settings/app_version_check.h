#pragma once
#include "platform/json.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <optional>

// The version row of the settings hub: the installed version against the
// one the server's app configuration names, compared number by number.
namespace version_check {

// Each "."-separated piece read from its digits alone (none: 0); an absent
// or blank version is [0].
QList<qint64> parseVersionParts(const std::optional<QString>& version);
// The first differing part decides; missing parts count as 0.
bool isRemoteVersionNewer(const std::optional<QString>& installed, const std::optional<QString>& remote);

struct Info {
    QString installed;
    std::optional<QString> latest;
    std::optional<QString> updateUrl;
    std::optional<QString> androidUrl;
    std::optional<QString> downloadUrl;
    std::optional<QString> message;
    bool updateAvailable = false;
};

// The values of an app configuration answer (its "configuracion" object
// when present, else the answer itself). None, with the reason in `error`,
// when a value is there but is not text.
std::optional<Info> readConfig(const Json& answer, const QString& installed, QString* error = nullptr);

QString rowTitle(const Info& info);
QString rowSubtitle(const Info& info);
bool showsUpdateButton(const Info& info);
// The first present of the download, update and Android links.
std::optional<QString> updateLink(const Info& info);
// Opens the update link in the browser only when it is an https address
// with a host; false when nothing was opened.
bool openUpdateLink(const Info& info);
// What the user is told when the update link was not opened: nothing
// without a link, the refusal of an address that is not https with a host,
// else that the browser could not open it.
QString unopenedLinkMessage(const Info& info);

// The installed version (without build number).
QString installedVersion();
// Asks the server; on any failure the answer holds the installed version only.
QCoro::Task<Info> check(QString installed);

}  // namespace version_check
