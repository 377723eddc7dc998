/*
 * Sends HTTP requests over one shared QNetworkAccessManager and hands back either a whole answer
 * or a stream. Http::start checks the address and builds the Qt request for both ways. Http::send
 * loops over the redirect hops under one deadline and drains each reply as it arrives; HttpStream
 * owns one reply at a time and turns its signals into wake, on which its coroutines wait. A stream
 * follows redirects that may leave the origin only inside waitForHead, so that call has to come
 * before the body is read. Failures are reported as error text, not thrown.
 */
#include "platform/http.h"
#include "platform/logging.h"

#include "platform/await_signal.h"
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStringDecoder>
#include <algorithm>
#include <chrono>
#include <cmath>

namespace {
// Factor applied by Http::scaled to the waits; the timeout texts still name the unscaled
// milliseconds.
double g_timeScale = 1.0;

// The first match wins when a header is repeated, and a missing header reads the same as an empty
// one.
QByteArray headerOf(const HttpHeaders& headers, const QByteArray& name) {
    for (const auto& [k, v] : headers)
        if (k.compare(name, Qt::CaseInsensitive) == 0) return v;
    return {};
}

// No timeout stays no timeout; only a given wait is scaled.
std::optional<int> scaledWait(std::optional<int> ms) {
    if (!ms) return std::nullopt;
    return Http::scaled(*ms);
}

// An explicit port wins; otherwise https counts as 443 and everything else as 80. This makes an
// https address without a port and the same one with port 443 one origin.
int defaultPort(const QUrl& url) { return url.port(url.scheme().toLower() == QLatin1String("https") ? 443 : 80); }

bool sameOrigin(const QUrl& a, const QUrl& b) {
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && defaultPort(a) == defaultPort(b);
}

// 304 is left out on purpose of the check: it is a final answer for a cached copy and names no new
// target.
bool isRedirectStatus(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool is2xx(int status) { return status >= 200 && status < 300; }

// Headers that carry the caller's credentials: they stay with their origin.
bool isCredentialHeader(const QByteArray& name) {
    return name.compare("Authorization", Qt::CaseInsensitive) == 0 ||
           name.compare("Proxy-Authorization", Qt::CaseInsensitive) == 0 ||
           name.compare("Cookie", Qt::CaseInsensitive) == 0;
}
}  // namespace

QByteArray HttpResponse::header(const QByteArray& name) const { return headerOf(headers, name); }

namespace {
QByteArray sha1(QByteArrayView bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1); }
constexpr qsizetype kDigestBytes = 20;
constexpr qsizetype kPiece = HttpRequest::kComparedPieceBytes;
}  // namespace

// Digests of consecutive pieces, 20 bytes each, joined without separators, so the digest of piece
// i starts at i * 20. A body of two and a half pieces gives three digests (60 bytes), the last
// over the short rest; an empty body gives an empty result. Http::send relies on this layout when
// it compares an answer.
QByteArray HttpRequest::pieceDigests(QByteArrayView body) {
    QByteArray out;
    out.reserve((body.size() / kPiece + 1) * kDigestBytes);
    for (qsizetype at = 0; at < body.size(); at += kPiece)
        out += sha1(body.sliced(at, std::min(kPiece, body.size() - at)));
    return out;
}

// Decodes the body by the charset of its Content-Type. Without a charset, JSON is read as UTF-8
// and anything else as Latin-1; null means the bytes do not fit the chosen encoding.
std::optional<QString> HttpResponse::text() const {
    const QByteArray type = header("Content-Type");
    QByteArray charset;
    const QList<QByteArray> parts = type.split(';');
    // Part 0 is the media type, so parameters start at 1. For text/html; charset="utf-8" the
    // second part is trimmed, its first 8 characters are skipped and the quotes removed, leaving
    // utf-8. The last charset wins if several are given.
    for (int i = 1; i < parts.size(); ++i) {
        const QByteArray p = parts[i].trimmed();
        if (p.toLower().startsWith("charset=")) {
            charset = p.mid(8).trimmed();
            if (charset.startsWith('"') && charset.endsWith('"') && charset.size() >= 2)
                charset = charset.mid(1, charset.size() - 2);
        }
    }
    const QByteArray mime = parts.value(0).trimmed().toLower();
    if (charset.isEmpty() && mime == "application/json") charset = "utf-8";
    QStringDecoder decoder(QStringConverter::Latin1);
    if (!charset.isEmpty()) {
        // Stateless makes a sequence cut off at the end of the body an error instead of input kept
        // for a next call. A charset name Qt does not know leaves the Latin-1 decoder in place.
        QStringDecoder named(charset.constData(), QStringConverter::Flag::Stateless);
        if (named.isValid()) decoder = std::move(named);
    }
    QString out = decoder.decode(body);
    if (decoder.hasError()) return std::nullopt;
    return out;
}

// Ignores the declared charset: the body is either valid UTF-8 to its last byte or the result is
// null.
std::optional<QString> HttpResponse::utf8Text() const {
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString out = decoder.decode(body);
    if (decoder.hasError()) return std::nullopt;
    return out;
}

// Created on first use and never destroyed, so no network object is torn down during static
// destruction.
QNetworkAccessManager& Http::manager() {
    static QNetworkAccessManager* nam = [] {
        auto* m = new QNetworkAccessManager();
        m->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
        // Finished replies stay alive until this code calls deleteLater; send and HttpStream still
        // read status, headers and body after the finished signal.
        m->setAutoDeleteReplies(false);
        return m;
    }();
    return *nam;
}

void Http::setTimeScaleForTests(double factor) { g_timeScale = factor; }

int Http::scaled(int ms) { return std::max(1, static_cast<int>(std::lround(ms * g_timeScale))); }

QString Http::timeoutError(int ms) {
    return QStringLiteral("TimeoutException after %1 ms: Future not completed").arg(ms);
}

bool Http::isLoopbackHost(const QString& host) {
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

// Plain http is accepted for this machine only, https for any host. Redirect targets pass through
// the same check, so a hop cannot fall back to plain http elsewhere.
bool Http::isAllowedUrl(const QUrl& url) {
    if (!url.isValid()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https")) return true;
    return scheme == QLatin1String("http") && isLoopbackHost(url.host());
}

// Returns null, with the reason in error when it is given, if the address is refused; nothing has
// been sent then. Otherwise the caller owns the reply and must release it.
QNetworkReply* Http::start(const HttpRequest& request, QString* error, bool handBackRedirects) {
    if (!request.url.isValid()) {
        if (error) *error = QStringLiteral("FormatException: URL inválida");
        return nullptr;
    }
    if (!isAllowedUrl(request.url)) {
        if (error)
            *error = QStringLiteral("SocketException: conexión rechazada, se requiere https (%1)")
                         .arg(redactSecrets(request.url.toString()));
        return nullptr;
    }
    QNetworkRequest nr(request.url);
    // Every 3xx comes back to the caller, who checks the target and sends
    // the next hop itself (Http::send, and HttpStream for a request that may
    // leave the origin). A stream that stays within the origin lets Qt follow
    // (scheme, host and port never change, so every hop keeps the first
    // address's standing).
    QNetworkRequest::RedirectPolicy policy = QNetworkRequest::SameOriginRedirectPolicy;
    if (request.crossOriginRedirects || handBackRedirects) policy = QNetworkRequest::ManualRedirectPolicy;
    nr.setAttribute(QNetworkRequest::RedirectPolicyAttribute, policy);
    // Hops are counted by the callers (Qt's own limit answers a bogus
    // status without an error); this only backs them up.
    nr.setMaximumRedirectsAllowed(kMaxRedirects + 2);
    for (const auto& [k, v] : request.headers) nr.setRawHeader(k, v);

    auto& nam = manager();
    if (!request.multipart.isEmpty()) {
        auto* multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        for (const auto& part : request.multipart) {
            QHttpPart p;
            QByteArray disposition = "form-data; name=\"" + part.name + "\"";
            if (!part.fileName.isEmpty()) {
                disposition += "; filename=\"" + part.fileName.toUtf8() + "\"";
                // The content type of a part is used only when the part has a file name; a plain
                // form field goes out without one.
                if (!part.contentType.isEmpty()) p.setHeader(QNetworkRequest::ContentTypeHeader, part.contentType);
            }
            p.setHeader(QNetworkRequest::ContentDispositionHeader, disposition);
            p.setBody(part.data);
            multi->append(p);
        }
        QNetworkReply* reply = nam.sendCustomRequest(nr, request.method, multi);
        // Qt reads the parts while it sends, so they must live as long as the reply; as its child
        // they are freed together with it.
        multi->setParent(reply);
        return reply;
    }
    // Other methods go through the overload with a body even when it is empty.
    if (request.body.isEmpty() && (request.method == "GET" || request.method == "DELETE" || request.method == "HEAD"))
        return nam.sendCustomRequest(nr, request.method);
    return nam.sendCustomRequest(nr, request.method, request.body);
}

QString Http::tooLargeError(qint64 limit) {
    return QStringLiteral("HttpException: respuesta demasiado grande (más de %1 bytes)").arg(limit);
}

// Chooses the text by Qt's error code. It is also called for replies that did get a status, as
// when a success body turned out broken.
QString Http::transportErrorText(QNetworkReply* reply) {
    switch (reply->error()) {
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("SocketException: Failed host lookup: '%1'").arg(reply->url().host());
    case QNetworkReply::TimeoutError:
        return QStringLiteral("TimeoutException: %1").arg(reply->errorString());
    case QNetworkReply::OperationCanceledError:
        return QStringLiteral("ClientException: Connection closed before full header was received");
    case QNetworkReply::UnknownContentError:
        // With a 2xx status: the body itself was broken (failed to decompress).
        return QStringLiteral("HttpException: %1").arg(reply->errorString());
    default:
        return QStringLiteral("SocketException: %1 (connection error)").arg(reply->errorString());
    }
}

namespace {
// Failures below the HTTP layer (connection, TLS, proxy, protocol): the
// request did not get a complete answer, whatever status may have arrived.
bool isTransportFailure(QNetworkReply::NetworkError e) {
    // Qt groups its codes by hundreds: 200 to 299 are content errors and 400 upwards server
    // errors, both made from a real HTTP status. A 404 arrives as 203 and is an answer; a refused
    // connection is 1 and is a failure.
    return e != QNetworkReply::NoError && (e < 200 || (e >= 300 && e < 400));
}
}  // namespace

// Builds the response from a finished reply. A status of 0 means no status line came. A 404 or 500
// keeps error empty, as it is a complete answer; error is set only when the answer cannot be
// relied on. Http::send passes false for readBody because it has already taken the bytes out of
// the reply.
HttpResponse Http::responseFrom(QNetworkReply* reply, bool readBody) {
    HttpResponse r;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid()) {
        r.status = status.toInt();
        for (const auto& pair : reply->rawHeaderPairs()) r.headers.append(pair);
        if (readBody) r.body = reply->readAll();
    }
    // Qt reports an HTTP 400 as ProtocolInvalidOperationError, which sits
    // among the protocol failures: with a status line it is an answer.
    const bool answered400 = status.isValid() && reply->error() == QNetworkReply::ProtocolInvalidOperationError;
    // A success status with an error (a body that failed to decompress) is
    // no answer: the status alone would let a broken body pass.
    const bool brokenSuccess = status.isValid() && is2xx(r.status) && reply->error() != QNetworkReply::NoError;
    if (!status.isValid() || brokenSuccess || (isTransportFailure(reply->error()) && !answered400))
        r.error = transportErrorText(reply);
    // Qt can end a long redirect chain with an interim 1xx status and no
    // error: that is no answer either.
    else if (r.status < 200)
        r.error = QStringLiteral("ClientException: respuesta sin estado final (%1)").arg(r.status);
    return r;
}

QCoro::Task<HttpResponse> Http::send(HttpRequest request) {
    // Every hop of a redirect is a request of our own, sent only once the
    // previous answer has arrived and its target was checked: none goes out
    // after the call has ended, whatever the machine's load (Qt's own
    // following may still send hops after the reply was aborted).
    const std::optional<int> wait = scaledWait(request.timeoutMs);
    // One deadline for the whole call: every hop waits only for what the earlier hops left over.
    const QDeadlineTimer deadline = wait ? QDeadlineTimer(*wait) : QDeadlineTimer(QDeadlineTimer::Forever);
    // Worked out once, before the loop, since the headers are the same on each hop.
    const bool credentials =
        std::any_of(request.headers.begin(), request.headers.end(), [](const auto& h) { return isCredentialHeader(h.first); });
    const qint64 limit = request.maxBodyBytes;
    for (int hops = 0;; ++hops) {
        QString refused;
        QPointer<QNetworkReply> reply = start(request, &refused, true);
        if (!reply) co_return HttpResponse{0, {}, {}, refused, false};

        // The body is taken out of the reply as it arrives, so the reply
        // never holds more than its read buffer; an answer passing the limit
        // (declared or received) is aborted at once. A declared length is
        // made room for once (it is within the limit by then): grown by
        // appending, a 22 MB answer sat in a 32 MB block while it was parsed.
        // With expected pieces, a 200 body is compared as it comes and only
        // the piece not yet complete is kept.
        struct Intake {
            QByteArray body;
            bool tooLarge = false;
            bool reserved = false;
            int comparing = -1;  // unknown until the status is in
            qint64 compared = 0;  // bytes compared and let go
            bool differed = false;
        };
        // Shared with the drain lambda, which stays connected to the reply and may outlive this
        // pass of the loop.
        auto intake = std::make_shared<Intake>();
        reply->setReadBufferSize(HttpStream::kReadBufferBytes);
        QNetworkReply* raw = reply.data();
        const QByteArray expected = request.expectedPieceDigests;
        // Moves the bytes that have arrived from the reply into the intake. It runs on each signal
        // and once more after the end, and does nothing after a verdict was reached or the reply
        // was closed.
        auto drain = [raw, intake, limit, expected] {
            if (intake->tooLarge || intake->differed || !raw->isOpen()) return;
            const QVariant declared = raw->header(QNetworkRequest::ContentLengthHeader);
            // Bytes already compared and let go still count. With a limit of 100, 60 bytes taken
            // and 50 waiting make 110 and end the request; exactly 100 passes.
            if ((declared.isValid() && declared.toLongLong() > limit) ||
                intake->compared + intake->body.size() + raw->bytesAvailable() > limit) {
                // Set before abort(), which emits finished: the waiting coroutine must find the
                // verdict when it resumes.
                intake->tooLarge = true;
                raw->abort();
                return;
            }
            if (intake->comparing < 0) {
                const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
                // Only a 200 is compared. A redirect or an error answer has its body kept whole,
                // even when digests were given.
                if (status.isValid()) intake->comparing = !expected.isEmpty() && status.toInt() == 200 ? 1 : 0;
            }
            if (!intake->reserved && declared.isValid() && intake->comparing == 0) {
                intake->reserved = true;
                // A compressed answer declares its compressed length: room
                // for that much, the rest grows as it comes.
                intake->body.reserve(qsizetype(std::clamp<qint64>(declared.toLongLong(), 0, limit)));
            }
            // Reads straight into the end of the body. The read may yield less than announced, or
            // -1, so the length is cut back to what really came.
            if (const qint64 available = raw->bytesAvailable(); available > 0) {
                const qsizetype had = intake->body.size();
                intake->body.resize(had + qsizetype(available));
                const qint64 got = raw->read(intake->body.data() + had, available);
                intake->body.truncate(had + qsizetype(std::max<qint64>(0, got)));
            }
            if (intake->comparing != 1) return;
            qsizetype at = 0;
            for (; intake->body.size() - at >= kPiece; at += kPiece) {
                // Index of this piece in the whole body: with two pieces already let go and at = 0
                // it is piece 2, whose digest is bytes 40 to 59 of the expected ones.
                const qsizetype piece = qsizetype((intake->compared + at) / kPiece);
                // The length test comes first: it reports a body with more pieces than expected as
                // different, and it keeps sliced within the digests.
                if ((piece + 1) * kDigestBytes > expected.size() ||
                    sha1(QByteArrayView(intake->body).sliced(at, kPiece)) !=
                        QByteArrayView(expected).sliced(piece * kDigestBytes, kDigestBytes)) {
                    intake->differed = true;
                    intake->body = QByteArray();
                    raw->abort();
                    return;
                }
            }
            if (at > 0) {
                // Only whole pieces are let go, so compared stays a multiple of the piece size and
                // the index above stays exact.
                intake->compared += at;
                intake->body = intake->body.sliced(at);
            }
        };
        QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, drain);
        QObject::connect(raw, &QNetworkReply::readyRead, raw, drain);

        // A reply may already be finished here, and its signal would then never come again.
        if (!reply->isFinished()) {
            std::optional<int> left;
            if (wait) left = int(std::max<qint64>(0, deadline.remainingTime()));
            const bool done = co_await signalOrTimeout(reply.data(), &QNetworkReply::finished, left);
            // Looked at again after the wait, because the reply can finish at the same moment as
            // the time runs out; a finished answer is used.
            if (!done && reply && !reply->isFinished()) {
                // The late answer must never be used: drop the request entirely.
                if (reply) {
                    // Disconnected first, so that abort() cannot run drain or any other handler
                    // again.
                    reply->disconnect();
                    reply->abort();
                    reply->deleteLater();
                }
                HttpResponse r;
                r.timedOut = true;
                // The caller chooses how a timeout looks: as an ordinary 408 answer, or as an
                // error with status 0. timedOut is set in both cases.
                if (request.substitute408OnTimeout) {
                    r.status = 408;
                    r.body = "Timeout";
                } else {
                    r.error = timeoutError(*request.timeoutMs);
                }
                co_return r;
            }
        }
        // The QPointer is null if the reply was deleted while this coroutine was suspended.
        if (!reply) co_return HttpResponse{0, {}, {}, QStringLiteral("SocketException: connection lost"), false};
        // Takes what arrived since the last signal. This pass can still find the body too large or
        // different, so both verdicts are read only after it.
        drain();
        if (intake->tooLarge) {
            reply->deleteLater();
            VWARN << QStringLiteral("❌ Respuesta demasiado grande (más de %1 bytes), descartada: %2")
                         .arg(limit)
                         .arg(redactSecrets(request.url.toString()));
            co_return HttpResponse{0, {}, {}, tooLargeError(limit), false};
        }
        if (intake->differed) {
            reply->deleteLater();
            // A body that differs is reported without its bytes: status 200, no error, and the
            // flag.
            HttpResponse r;
            r.status = 200;
            r.differedFromExpected = true;
            co_return r;
        }
        HttpResponse r = responseFrom(reply, false);
        const QByteArray location = reply->rawHeader("Location");
        reply->deleteLater();
        if (intake->comparing == 1 && !r.isTransportError()) {
            // The last piece (shorter, or none) and the count of pieces.
            const QByteArray& tail = intake->body;
            const qsizetype pieces = qsizetype(intake->compared / kPiece) + (tail.isEmpty() ? 0 : 1);
            // With 60 bytes of digests, two compared pieces and a rest, pieces is 3 and 3 * 20
            // matches, so the rest is hashed against the digest at byte 40. Without a rest only 2
            // * 20 is reached and the body differs, being too short. The count is tested first, so
            // the slice is exactly one digest. Either way the response carries no body.
            r.sameAsExpected = pieces * kDigestBytes == expected.size() &&
                               (tail.isEmpty() || sha1(tail) == QByteArrayView(expected).sliced((pieces - 1) * kDigestBytes));
            r.differedFromExpected = !r.sameAsExpected;
            co_return r;
        }
        if (r.status != 0) {
            // A body without a declared length (chunked, or ended by the
            // close), or a shorter one than declared, gives its spare room
            // back before the caller holds it through a parse.
            if (intake->body.capacity() > intake->body.size()) intake->body.squeeze();
            r.body = std::move(intake->body);
        }
        // A redirect status without a Location cannot be followed and goes to the caller as it is.
        if (r.isTransportError() || !isRedirectStatus(r.status) || location.isEmpty()) co_return r;

        // A redirect: checked, then followed with a request of our own.
        const QUrl target = request.url.resolved(QUrl::fromEncoded(location));
        QString why;
        // hops counts the redirects already followed, so exactly kMaxRedirects of them are allowed
        // and the next is refused.
        if (hops + 1 > kMaxRedirects)
            why = QStringLiteral("HttpException: demasiadas redirecciones (%1)").arg(kMaxRedirects);
        else if (!isAllowedUrl(target))
            why = QStringLiteral("SocketException: redirección rechazada, se requiere https (%1)")
                      .arg(redactSecrets(target.toString()));
        else if ((credentials || !request.crossOriginRedirects) && !sameOrigin(request.url, target))
            why = QStringLiteral("SocketException: redirección a otro origen rechazada (%1)")
                      .arg(redactSecrets(target.toString()));
        if (!why.isEmpty()) co_return HttpResponse{0, {}, {}, why, false};
        // 303 asks for the result with a GET, and a POST answered by 301 or 302 is treated alike.
        // 307 and 308 repeat the method with its body.
        if (r.status == 303 || ((r.status == 301 || r.status == 302) && request.method == "POST")) {
            request.method = "GET";
            request.body.clear();
            request.multipart.clear();
        }
        request.url = target;
    }
}

// ---------------------------------------------------------------------------

HttpStream::HttpStream(HttpRequest request, QObject* parent) : QObject(parent), m_request(std::move(request)) {
    QString refused;
    QNetworkReply* reply = Http::start(m_request, &refused);
    if (!reply) {
        m_error = refused;
        m_finished = true;
        return;
    }
    attach(reply);
}

// Takes ownership of the reply and joins its signals into wake. It also serves the next hop of a
// redirect, so m_finished, which abort() has set, must be cleared here.
void HttpStream::attach(QNetworkReply* reply) {
    m_reply = reply;
    m_finished = false;
    m_reply->setParent(this);
    // Once the buffer is full Qt stops reading from the connection, so a slow reader holds back
    // the sender instead of filling memory.
    m_reply->setReadBufferSize(kReadBufferBytes);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &HttpStream::wake);
    connect(m_reply, &QNetworkReply::readyRead, this, &HttpStream::wake);
    connect(m_reply, &QNetworkReply::finished, this, [this] {
        // Set before wake is emitted, because a waiter resumed by it checks the flag to tell the
        // end from more data.
        m_finished = true;
        Q_EMIT wake();
    });
}

HttpStream::~HttpStream() { abort(); }

// Address of the current reply, which moves along with redirects; without a reply, that of the
// last request.
QUrl HttpStream::url() const { return m_reply ? m_reply->url() : m_request.url; }

// Replaces the current reply with one for its Location. On false the stream has no reply any more
// and m_error says why. The target passes the address check inside Http::start.
bool HttpStream::followRedirect() {
    const int status = this->status();
    const QUrl from = m_reply->url();
    const QUrl target = from.resolved(QUrl::fromEncoded(m_reply->rawHeader("Location")));
    // Drops the reply, so status, address and Location had to be read before this.
    abort();
    if (++m_redirects > Http::kMaxRedirects) {
        m_error = QStringLiteral("HttpException: demasiadas redirecciones (%1)").arg(Http::kMaxRedirects);
        return false;
    }
    // Unlike Http::send, which refuses such a hop, the stream goes on without the credentials.
    // They are removed from the stored request, so a later hop back to the first origin does not
    // carry them either.
    if (!sameOrigin(from, target))
        m_request.headers.removeIf([](const auto& h) { return isCredentialHeader(h.first); });
    if (status == 303 || ((status == 301 || status == 302) && m_request.method == "POST")) {
        m_request.method = "GET";
        m_request.body.clear();
        m_request.multipart.clear();
    }
    m_request.url = target;
    QString refused;
    QNetworkReply* next = Http::start(m_request, &refused);
    if (!next) {
        m_error = refused;
        return false;
    }
    attach(next);
    return true;
}

// May be called repeatedly. The signals are cut before the reply is aborted, so ending it emits no
// wake, which matters when the destructor calls this.
void HttpStream::abort() {
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    m_finished = true;
}

// 0 until the status line has arrived, and again once the reply is gone.
int HttpStream::status() const {
    return m_reply ? m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0;
}

// -1 when the length is unknown, which keeps it apart from a declared length of 0.
qint64 HttpStream::contentLength() const {
    if (!m_reply) return -1;
    const QVariant v = m_reply->header(QNetworkRequest::ContentLengthHeader);
    return v.isValid() ? v.toLongLong() : -1;
}

QByteArray HttpStream::header(const QByteArray& name) const {
    return m_reply ? m_reply->rawHeader(name) : QByteArray();
}

// Waits until the status and headers of the final answer are in; true also for statuses such as
// 404. The timeout covers one wait, so it starts afresh after each wake and for each hop.
QCoro::Task<bool> HttpStream::waitForHead(std::optional<int> timeoutMs) {
    QPointer<HttpStream> self(this);
    while (true) {
        while (m_reply && !m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid() && !m_finished) {
            const bool woke = co_await signalOrTimeout(this, &HttpStream::wake, scaledWait(timeoutMs));
            // The stream may have been deleted during the wait; no member may be touched before
            // this check.
            if (!self) co_return false;
            // The head can arrive just as the time runs out, so a timeout counts only if there is
            // still no status.
            if (!woke && !m_finished && m_reply &&
                !m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
                m_timedOut = true;
                m_error = Http::timeoutError(timeoutMs.value_or(0));
                co_return false;
            }
        }
        if (!m_reply) co_return false;
        if (!m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
            m_error = Http::transportErrorText(m_reply);
            co_return false;
        }
        // Without crossOriginRedirects whatever status stands here is final for this method, a 3xx
        // included.
        if (!m_request.crossOriginRedirects || !isRedirectStatus(status()) || m_reply->rawHeader("Location").isEmpty())
            co_return true;
        if (!followRedirect()) co_return false;
    }
}

// Gives the next bytes as they come: a non-empty array is data, an empty one the regular end, null
// a failure or timeout. The timeout limits the silence between chunks, not the whole transfer.
QCoro::Task<std::optional<QByteArray>> HttpStream::nextChunk(std::optional<int> timeoutMs) {
    QPointer<HttpStream> self(this);
    while (m_reply) {
        // Tested before the bytes are handed out, so a success body that failed to decompress ends
        // as an error and not as a short but regular one.
        if (is2xx(status()) && m_reply->error() != QNetworkReply::NoError) {
            m_error = Http::transportErrorText(m_reply);
            co_return std::nullopt;
        }
        // Waiting bytes come before the end is looked at; a reply that has finished can still hold
        // its last ones.
        if (m_reply->bytesAvailable() > 0) co_return m_reply->readAll();
        if (m_finished) {
            if (isTransportFailure(m_reply->error())) {
                m_error = Http::transportErrorText(m_reply);
                co_return std::nullopt;
            }
            co_return QByteArray();
        }
        const bool woke = co_await signalOrTimeout(this, &HttpStream::wake, scaledWait(timeoutMs));
        if (!self) co_return std::nullopt;
        // Data or the end may have come together with the timeout; the loop then goes round once
        // more and delivers it.
        if (!woke && !m_finished && m_reply && m_reply->bytesAvailable() == 0) {
            m_timedOut = true;
            m_error = Http::timeoutError(timeoutMs.value_or(0));
            co_return std::nullopt;
        }
    }
    co_return std::nullopt;
}

// Collects the rest of the body under a single deadline, unlike nextChunk, whose timeout restarts.
// Null on failure or timeout, and the bytes gathered so far are dropped.
QCoro::Task<std::optional<QByteArray>> HttpStream::readAll(std::optional<int> timeoutMs) {
    QPointer<HttpStream> self(this);
    QDeadlineTimer deadline = timeoutMs ? QDeadlineTimer(Http::scaled(*timeoutMs)) : QDeadlineTimer(QDeadlineTimer::Forever);
    QByteArray body;
    while (m_reply) {
        // Emptied on every pass: with a full read buffer the transfer would stall and finished
        // would not come.
        if (m_reply->bytesAvailable() > 0) body += m_reply->readAll();
        if (m_finished) {
            if (isTransportFailure(m_reply->error())) {
                m_error = Http::transportErrorText(m_reply);
                co_return std::nullopt;
            }
            co_return body;
        }
        if (timeoutMs && deadline.hasExpired()) {
            m_timedOut = true;
            m_error = Http::timeoutError(*timeoutMs);
            co_return std::nullopt;
        }
        std::optional<int> wait;
        // At least 1 ms, as the deadline can pass between the test above and this line.
        if (timeoutMs) wait = static_cast<int>(std::max<qint64>(1, deadline.remainingTime()));
        // The outcome is not needed: the next pass looks at the data, the end and the deadline
        // itself.
        co_await signalOrTimeout(this, &HttpStream::wake, wait);
        if (!self) co_return std::nullopt;
    }
    co_return std::nullopt;
}
