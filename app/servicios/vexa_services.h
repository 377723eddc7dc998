#pragma once
#include "platform/http.h"
#include "platform/json.h"
#include "platform/result.h"
#include "widgets/song.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

// The REST client of the music service. Any number of instances may exist;
// they share the session and the response cache through the preferences store
// and the protected credential store, which every call reads again.
//
// Instances are created with create() and held by shared pointer: each call
// keeps its instance alive until it completes, so a screen that goes away
// while a call is in flight leaves nothing dangling.
//
// The calls are grouped by family, each family in its own source file
// (vexa_services_<family>.cpp); this file declares them all.
class VexaService : public std::enable_shared_from_this<VexaService> {
public:
    static std::shared_ptr<VexaService> create();

    // ---- session -----------------------------------------------------------
    QCoro::Task<void> init();
    void loadSavedApiUrl();
    QCoro::Task<void> loadSavedAuth();
    QCoro::Task<QString> getSavedSelectedUser();
    QCoro::Task<QString> getSavedUsername();
    QCoro::Task<QString> getSavedToken();
    // Returns false when the token or the user id did not reach its store.
    QCoro::Task<bool> saveAuth(QString token, QString userId);
    void saveAuthUsername(const QString& username);

    QString token;
    QString apiBaseUrl;

    // ---- request frame -----------------------------------------------------
    struct CallOptions {
        std::optional<int> timeoutMs;  // none: wait as long as the connection lasts
        bool rule408 = false;          // a time-out becomes the 408 "Timeout" response
    };
    QUrl _api(const QString& path, const Json& query = Json()) const;
    // Sends one request of this client: JSON body with "Content-Type:
    // application/json", the saved session token as a bearer header, the
    // call's time-out rule. Never throws; transport failures are in the
    // response's error.
    QCoro::Task<HttpResponse> _send(const QByteArray& method, const QUrl& url, const std::optional<Json>& body,
                                    CallOptions options);
    // Multipart variant (one file part with text fields).
    QCoro::Task<HttpResponse> _sendMultipart(const QByteArray& method, const QUrl& url, QList<MultipartPart> parts,
                                             CallOptions options);
    // Decodes a response body (by declared charset, or as UTF-8 when the call
    // says so) and parses it as JSON; nullopt with `error` set on failure.
    static std::optional<Json> _decodeJson(const HttpResponse& r, bool forceUtf8 = false, QString* error = nullptr);

    // ---- response cache ----------------------------------------------------
    std::optional<Json> _readCacheRaw(const QString& key, qint64 maxAgeMs, bool ignoreExpiration = false) const;
    std::optional<Json> _readCacheMap(const QString& key, qint64 maxAgeMs, bool ignoreExpiration = false) const;
    std::optional<Json> _readCacheListMap(const QString& key, qint64 maxAgeMs, bool ignoreExpiration = false) const;
    void _saveCache(const QString& key, const Json& value) const;
    static QString _cacheTimeKey(const QString& key) { return key + QStringLiteral("_time"); }
    // The cached-call pattern: a fresh entry answers without a request;
    // otherwise `fetch` runs, and its value (when it gives one) is stored and
    // returned; when it gives none, an entry of any age is returned, else none.
    using CacheFetch = std::function<QCoro::Task<std::optional<Json>>()>;
    QCoro::Task<std::optional<Json>> _cachedCall(QString key, qint64 freshAgeMs, CacheFetch fetch);

    // ---- song maps ---------------------------------------------------------
    static Json _normalizarCancion(const Json& map);
    static Json _normalizarCanciones(const Json& value);  // array of canonical maps

    // ---- account and profile ------------------------------------------------
    // ---- playlists and favourite lists -------------------------------------
    // ---- search, history and explore ---------------------------------------
    // ---- artists, alternatives and lyrics ----------------------------------
    // ---- radio, recommendations and song lists -----------------------------
    // ---- taste profile and blocked songs -----------------------------------
    // ---- playback events, reports and identification -----------------------

    VexaService(const VexaService&) = delete;
    VexaService& operator=(const VexaService&) = delete;

protected:
    VexaService();

private:
    // The request is built before the first suspension, so the frame owns
    // everything it needs.
    QCoro::Task<HttpResponse> _sendRequest(HttpRequest request);
    std::optional<QString> _userId;
    std::optional<QString> _username;
};

using VexaServicePtr = std::shared_ptr<VexaService>;
