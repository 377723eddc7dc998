#pragma once
#include "platform/json.h"
#include <QString>
#include <QUrl>

// The two base URLs of the music service and the rules by which every part
// of the client builds request and media URLs. The default base URL and the
// media access token come from the build settings; VEXA_BASE_URL and
// VEXA_MEDIA_ACCESS_TOKEN in the environment override them. Both are read
// once, at first use, and stay fixed for the life of the process.
class AppApiConfig {
public:
    static QString defaultBaseUrl();
    static QString serviceBaseUrl();
    static QString apiBaseUrl();
    // The host name of the service: the host whose name lookup tells whether
    // the service can be reached at all.
    static QString serviceHost();
    static QString mediaAccessToken();

    // Request URLs on the API base and on the service base. The query map's
    // entries with an absent or empty value are left out; the others replace
    // the query of the path, as text, in map order. An invalid result is the
    // caller's format error (QUrl::isValid() is false).
    static QUrl api(const QString& path, const Json& query = Json());
    static QUrl service(const QString& path, const Json& query = Json());
    static QString media(const QString& path, const Json& query = Json());
    static QString normalizeMediaUrl(const QString& url);
    // Absolute URL for any relative path; nullopt when it cannot be built.
    static std::optional<QString> absoluteUrl(const QString& url);
    static QString fallbackAudio(qint64 songId);

    // Joins base + path and applies the query rule (shared with VexaService).
    static QUrl build(const QString& base, const QString& path, const Json& query);
    // One path segment built from an id: percent-encoded so that "/", "?",
    // "#" or ".." in the id cannot change which path is requested.
    static QString segment(const QString& id);

    // Test hook: forget the resolved bases so the next use reads them again.
    static void resetForTests();
};
