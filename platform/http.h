#pragma once
#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

struct MultipartPart {
    QByteArray name;          // form field name
    QByteArray data;          // field value or file bytes
    QString fileName;         // non-empty: a file part
    QByteArray contentType;   // of a file part; empty: the part declares none
};

struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    HttpHeaders headers;
    QByteArray body;
    QList<MultipartPart> multipart;   // non-empty: sent as multipart/form-data
    std::optional<int> timeoutMs;     // time for the whole response; none: wait as long as the connection lasts
    // When the time-out runs out, answer as if the server had sent status 408
    // with the body "Timeout" instead of failing.
    bool substitute408OnTimeout = false;
    // The largest body accepted (bytes, after decompression). A larger answer
    // is a failure, and its transfer stops as soon as it passes the limit.
    // Streams count nothing here; their reader sets its own cap.
    qint64 maxBodyBytes = kDefaultMaxBodyBytes;
    // False: only redirects within the request's origin are followed (the
    // API's rule, so a password or a bearer token never reaches another
    // host). True: redirects to any allowed address are followed (media and
    // covers may sit on a content network); credentials never go to another
    // origin: HttpStream drops them there, Http::send refuses such a hop.
    bool crossOriginRedirects = false;

    // Non-empty: the SHA-1s (pieceDigests) of an earlier answer's body. A
    // 200 answer is then compared with it piece by piece as it arrives and
    // not kept, so learning that a large answer is unchanged never holds it
    // whole: the reply says `sameAsExpected` (empty body), or
    // `differedFromExpected` when a piece or the length differs (the
    // transfer stops there; ask again without this to read the body).
    QByteArray expectedPieceDigests;

    static constexpr qint64 kDefaultMaxBodyBytes = 4LL * 1024 * 1024;
    static constexpr qsizetype kComparedPieceBytes = 256 * 1024;
    // The body's pieces of kComparedPieceBytes (the last one shorter), each
    // one's SHA-1 after the other.
    static QByteArray pieceDigests(QByteArrayView body);

    void addHeader(const QByteArray& name, const QByteArray& value) { headers.append(qMakePair(name, value)); }
};

struct HttpResponse {
    int status = 0;          // 0 when no answer arrived
    QByteArray body;
    HttpHeaders headers;
    QString error;           // transport failure text; empty when the server answered
    bool timedOut = false;
    // Only with HttpRequest::expectedPieceDigests and a 200 answer.
    bool sameAsExpected = false;
    bool differedFromExpected = false;

    bool isTransportError() const { return !error.isEmpty(); }
    bool isOk() const { return error.isEmpty() && status == 200; }
    QByteArray header(const QByteArray& name) const;
    // Decodes the body by the declared charset: a known named charset is
    // used; "application/json" without one is UTF-8; anything else, or no
    // Content-Type at all, is Latin-1. Bytes invalid in that encoding: nullopt.
    std::optional<QString> text() const;
    // The raw bytes decoded as UTF-8 (nullopt when they are not valid UTF-8).
    std::optional<QString> utf8Text() const;
};

// The one HTTP client of the process: a shared QNetworkAccessManager and a
// request helper with per-call time-outs. Only https is spoken, except with
// loopback hosts (the local stand-in service and tests), on the first
// address and on every redirect; certificates are always verified.
class Http {
public:
    static QNetworkAccessManager& manager();
    static QCoro::Task<HttpResponse> send(HttpRequest request);
    static bool isAllowedUrl(const QUrl& url);
    static bool isLoopbackHost(const QString& host);

    // Test hook: every time-out is multiplied by this factor.
    static void setTimeScaleForTests(double factor);
    static int scaled(int ms);

    // Text of a timeout error ("TimeoutException ...") and of a refused URL.
    static QString timeoutError(int ms);

    // Builds the QNetworkRequest/QNetworkReply for a request (shared by send
    // and HttpStream). Null with `error` set when the URL is refused.
    // `handBackRedirects`: every 3xx is the reply's answer (Http::send
    // follows each hop itself); otherwise Qt follows same-origin redirects
    // and a request with crossOriginRedirects hands them back to HttpStream.
    static QNetworkReply* start(const HttpRequest& request, QString* error, bool handBackRedirects = false);
    static HttpResponse responseFrom(QNetworkReply* reply, bool readBody);
    static QString transportErrorText(QNetworkReply* reply);
    // Text of an answer refused for its size.
    static QString tooLargeError(qint64 limit);
    // Redirects a stream follows before it fails.
    static constexpr int kMaxRedirects = 5;
};

// A streamed response: the head and the body chunks are awaited one by one,
// each with its own time-out. Used for downloads and the reachability probe.
class HttpStream : public QObject {
    Q_OBJECT
public:
    explicit HttpStream(HttpRequest request, QObject* parent = nullptr);
    ~HttpStream() override;

    // Waits for the status line and headers (of the last hop, when the
    // request follows redirects). False on time-out or failure.
    QCoro::Task<bool> waitForHead(std::optional<int> timeoutMs);
    // The next chunk of the body (at most about kReadBufferBytes: the reply
    // reads no further ahead, so memory stays flat whatever the size); an
    // empty array at the end of the body; nullopt on time-out or failure
    // (see error()). With a 2xx status any error the reply reports, such as
    // a body that fails to decompress, is a failure.
    QCoro::Task<std::optional<QByteArray>> nextChunk(std::optional<int> timeoutMs);
    static constexpr qint64 kReadBufferBytes = 256 * 1024;
    // The rest of the body, all of it within one time-out; nullopt on
    // time-out or transport failure (see error()).
    QCoro::Task<std::optional<QByteArray>> readAll(std::optional<int> timeoutMs);

    int status() const;
    qint64 contentLength() const;  // -1 when not declared
    QByteArray header(const QByteArray& name) const;
    QString error() const { return m_error; }
    bool timedOut() const { return m_timedOut; }
    void abort();

    QUrl url() const;  // of the current hop

Q_SIGNALS:
    void wake();

private:
    void attach(QNetworkReply* reply);
    // Replaces the reply by a request to the redirect's target. False with
    // error() set when the target is refused or there were too many hops.
    bool followRedirect();

    HttpRequest m_request;
    int m_redirects = 0;
    QPointer<QNetworkReply> m_reply;
    QString m_error;
    bool m_timedOut = false;
    bool m_finished = false;
};
