// Local stand-in for the Vexa music service: a small HTTP/1.1 server on
// loopback that answers the REST API under /api/v3 and serves media files.
//
// Everything runs on the event loop of the thread that owns the server, so a
// test can drive a client and this server from the same thread: nothing here
// ever blocks, delays are timers.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QUrlQuery>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTcpServer;
class StandinCatalogue;
class StandinConnection;

using Json = nlohmann::ordered_json;

struct StandinRequest {
    QByteArray method;            // "GET", "POST", ...
    QString path;                 // fully decoded path, e.g. "/api/v3/app/config"
    QByteArray rawPath;           // path as received (still percent-encoded), without query
    QUrlQuery query;              // query parameters in the order received
    QList<QPair<QByteArray, QByteArray>> headers;  // as received
    QByteArray body;
    QMap<QString, QString> params;  // captured {name} path segments (decoded)
    qint64 receivedAtMs = 0;        // QDateTime::currentMSecsSinceEpoch() when fully received
    QByteArray httpVersion;         // "HTTP/1.1"
    quint64 connectionId = 0;       // same value for requests that arrived on one TCP connection

    // Value of a header, case-insensitive; repeated headers are joined with ", ".
    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
    // Body parsed as ordered JSON; nullopt when empty or not JSON.
    std::optional<Json> json() const;
    // Token of "Authorization: Bearer X"; empty when there is none.
    QString bearerToken() const;
    // Fully decoded query value ('+' counts as a space, as in HTML forms).
    QString queryValue(const QString& key, const QString& fallback = QString()) const;
    bool hasQuery(const QString& key) const;
};

struct StandinReply {
    int status = 200;
    QByteArray contentType = "application/json";  // empty = send no Content-Type header
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;  // extra headers
    // Keeps alive what `body` points into (a mapped file), while any copy of
    // the reply or of its body is being sent.
    std::shared_ptr<const void> bodyKeeper;

    static StandinReply json(const Json& j, int status = 200);
    static StandinReply text(const QByteArray& body, int status, QByteArray contentType = "text/plain");
    // Whole file, marked "Accept-Ranges: bytes" so that the server answers Range
    // requests on it with 206 slices. A missing file gives 404 {"error":"not found"}.
    static StandinReply file(const QString& path, QByteArray contentType);
    static StandinReply notFound();  // 404 {"error":"not found"}

    StandinReply& withHeader(const QByteArray& name, const QByteArray& value);
    QByteArray header(const QByteArray& name) const;  // case-insensitive, first match
};

// Fault injection for matching requests.
struct StandinBehaviour {
    int status = 0;                // != 0: answer with this status (body `body`, or {"error":"..."} when body is empty);
                                   // the route does not run
    QByteArray body;               // overrides the body (e.g. malformed JSON "{not json")
    QByteArray contentType;        // overrides the content type when non-empty; "-" = send no Content-Type
    int delayMs = 0;               // wait this long before sending anything
    int headThenPauseMs = 0;       // send status line + headers, then wait this long before the first body byte
    int cutBodyAfterBytes = -1;    // send only this many body bytes, then close the connection
    bool resetConnection = false;  // close the socket (TCP reset) without answering; the route does not run
    bool omitContentLength = false;  // no Content-Length: the body ends when the server closes the connection
    bool chunked = false;          // send the body with Transfer-Encoding: chunked (no Content-Length, connection kept)
    int times = -1;                // how many matching requests it applies to (-1 = until cleared)
    QList<QPair<QByteArray, QByteArray>> headers;  // extra headers, e.g. the Location of a 3xx or a Content-Encoding
    // >= 0: the body is `body` followed by spaces up to this many bytes in
    // all, produced while the socket drains, so a body of gigabytes costs
    // the server no memory. Declared with Content-Length unless gzip,
    // chunked or omitContentLength say otherwise.
    qint64 generatedBodyBytes = -1;
    // The body is sent gzip-compressed with "Content-Encoding: gzip"; a
    // generated body is compressed as it is produced (a gzip bomb). Sent
    // close-delimited (or chunked), since its compressed length is not known.
    bool gzip = false;
    // > 0 with gzip: only this many bytes of the compressed stream are sent,
    // in a message that is itself complete (its Content-Length matches).
    int gzipCutAfterBytes = -1;
    int dripBytes = 0;       // > 0: the body leaves this many bytes at a time,
    int dripIntervalMs = 0;  // one piece every this many milliseconds
};

class StandinServer : public QObject {
    Q_OBJECT
public:
    // Loads the catalogue from the seed files in the source tree (or from
    // $VEXA_STANDIN_ROOT/data and $VEXA_STANDIN_ROOT/media when that is set).
    explicit StandinServer(QObject* parent = nullptr);
    // Same, with seed data in rootDir/data and media in rootDir/media.
    StandinServer(QObject* parent, const QString& rootDir);
    ~StandinServer() override;

    // Listen on 127.0.0.1 (or `host`); returns the port, 0 on failure.
    quint16 start(quint16 port = 0);
    quint16 start(quint16 port, const QHostAddress& host);
    void stop();  // stop listening and close every connection
    bool isListening() const;
    quint16 port() const;
    QString baseUrl() const;     // "http://127.0.0.1:PORT": media lives under it
    QString apiBaseUrl() const;  // baseUrl() + "/api/v3"

    using Handler = std::function<StandinReply(StandinRequest&)>;
    // Register a route. The pattern is matched segment by segment against the
    // decoded segments of the request path (so "%2F" inside a segment stays in
    // that segment):
    //   "/api/v3/canciones/{id}/letra"   {id} captures one whole segment
    //   "/media/canciones/{id}.mp3"      a capture may have a literal prefix/suffix
    //   "/media/*"                       a final "*" matches the rest (params["*"])
    // Literal segments win over captures, so "/x/populares" beats "/x/{id}".
    // method is "GET", "POST", "PUT", "PATCH", "DELETE" or "*" (any); HEAD falls
    // back to the GET route. Registering the same method+pattern again replaces
    // the earlier handler.
    void on(const QByteArray& method, const QString& pattern, Handler h);
    void removeRoute(const QByteArray& method, const QString& pattern);
    // Drops every route and onReset callback and registers the built-in ones again.
    void restoreDefaultRoutes();

    // Fault injection for requests whose decoded path equals `path` (or, when
    // `path` ends with "*", starts with it). Setting one for the same path and
    // method again replaces it; the most recently set matching one applies.
    void setBehaviour(const QString& path, StandinBehaviour b, const QByteArray& method = "*");
    void clearBehaviours();

    // Request log in arrival order: every request, including the ones answered
    // by a behaviour, a 404 or a 405.
    QList<StandinRequest> requests() const;
    QList<StandinRequest> requestsTo(const QString& path) const;  // exact decoded path; "prefix*" allowed
    int countRequests(const QString& path) const;
    void clearRequests();

    StandinCatalogue& catalogue();
    const StandinCatalogue& catalogue() const;

    // Songs of real length: every catalogue song with a recipe (or only
    // `songIds`) plays its full-length audio, made from the recipe into the
    // song cache the first time (a few seconds for the whole catalogue,
    // several songs at once) and read from there afterwards; their records
    // declare that audio's `duracion` and `tamano_bytes`. Without this call
    // songs play their short clips, which is what most tests want. Kept by
    // reset(). False (with a warning) when a song could not be made; the
    // songs that could still play their full length.
    bool useFullLengthSongs(const QList<qint64>& songIds = {});
    // Where full-length songs are kept: $VEXA_STANDIN_CACHE, else the build
    // tree's "standin-cache" folder.
    static QString songCacheDir();
    QString dataDir() const;
    QString mediaDir() const;

    // Sessions: sign-in routes issue tokens with this.
    QString issueToken(const QString& userId);  // random token (system CSPRNG) bound to the user
    QString userIdForToken(const QString& token) const;  // empty when unknown
    void revokeToken(const QString& token);
    // Keeps the registered accounts and the issued tokens in `path` (loaded
    // now, rewritten on every change), so a stand-in run as a program
    // remembers accounts and sign-ins across restarts as the real service
    // does. Tests leave it unset.
    void setSessionFile(const QString& path);
    // True when the request carries "Authorization: Bearer <token>" issued for userId.
    bool isAuthorizedFor(const StandinRequest& r, const QString& userId) const;
    // 401 {"success":false,"message":"No autorizado"}
    static StandinReply unauthorized();

    // Token that /media/reproduciendo/... requires in its "token" query key.
    static constexpr const char* kDefaultMediaToken = "STANDINMEDIATOKEN001";
    void setMediaAccessToken(const QString& token);
    QString mediaAccessToken() const;

    // Connections closed by the server when idle this long (0 = never). Default 60 s.
    void setIdleTimeoutMs(int ms);
    int idleTimeoutMs() const;
    // Close every open connection now (queued requests on them are dropped),
    // e.g. to check that a client copes with a kept-alive connection going away.
    void closeConnections();
    int openConnections() const;
    quint64 connectionsAccepted() const;

    // Route families that keep state outside the catalogue register a callback
    // here so that reset() returns them to their initial state too.
    void onReset(std::function<void()> callback);
    // Clear behaviours, request log and issued tokens, restore the default media
    // token, reload the catalogue from the seed and run the onReset callbacks.
    // Routes (including overrides by tests) are kept.
    void reset();

signals:
    // A request has been fully received (and logged).
    void requestReceived(const QString& method, const QString& path);
    // The last byte of the answer to a request has been handed to the socket
    // (not emitted for requests answered with a reset).
    void replySent(const QString& method, const QString& path, int status);
    // A connection was accepted or has closed; `open` is openConnections().
    void connectionCountChanged(int open);

private:
    void saveSessions() const;
    QString m_sessionFile;
    QSet<qint64> m_catalogueUserIds;  // users of the loaded catalogue, not saved with the sessions
    friend class StandinConnection;

    struct Segment {
        enum Kind { Literal, Capture, Rest } kind = Literal;
        QString literal;  // Literal: the text; Capture: prefix
        QString name;
        QString suffix;
    };
    struct Route {
        QByteArray method;
        QString pattern;
        std::vector<Segment> segments;
        Handler handler;
    };
    struct BehaviourRule {
        QString path;
        QByteArray method;
        StandinBehaviour behaviour;
    };

public:
    // Work for one received request, resolved at arrival time (route, captured
    // parameters and behaviour), answered later in the connection's order.
    struct Exchange {
        StandinRequest request;
        std::optional<StandinBehaviour> behaviour;
        Handler handler;  // empty: no route
        int noRouteStatus = 404;
        QByteArray allowedMethods;  // for 405
    };

private:
    void init(const QString& dataDir, const QString& mediaDir);
    Exchange accept(StandinRequest&& request);
    StandinReply answer(Exchange& exchange);
    void connectionClosed(StandinConnection* c);
    void notifySent(const StandinRequest& r, int status);
    static std::vector<Segment> parsePattern(const QString& pattern);
    static bool matchRoute(const Route& route, const QStringList& segments, QMap<QString, QString>* params,
                           QList<int>* score);
    static bool pathMatches(const QString& rule, const QString& path);

    std::unique_ptr<StandinCatalogue> m_catalogue;
    QString m_dataDir;
    QString m_mediaDir;
    QTcpServer* m_tcp = nullptr;
    QHostAddress m_host;
    std::vector<Route> m_routes;
    std::vector<BehaviourRule> m_behaviours;
    QList<StandinRequest> m_log;
    QHash<QString, QString> m_tokens;
    QString m_mediaToken;
    QList<StandinConnection*> m_connections;
    quint64 m_nextConnectionId = 1;
    int m_idleTimeoutMs = 60000;
    std::vector<std::function<void()>> m_resetCallbacks;
};
