/*
 * Serves one HTTP/1.x client socket: bytes collect in m_in, parseOne() cuts whole requests out of
 * them, the server accepts each one into m_queue, and processNext() answers them one at a time so
 * pipelined replies keep their order. A reply then passes through startReply(), writeHead() and
 * writeBodyAndFinish(), with pumpBody() feeding long, generated or dripped bodies, until finish()
 * clears m_busy and takes the next request. The optional behaviour attached to a request can
 * delay, pause, cut, drip, re-frame or reset its reply. Once m_closing is set new input is
 * discarded, and once m_dead is set the delayed callbacks return without touching the socket.
 */
#include "standin_connection.h"
#include "standin_body_source.h"

#include <QDateTime>
#include <algorithm>
#include <QLocale>
#include <QTcpSocket>
#include <QUrl>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#endif

namespace {

constexpr qsizetype kMaxHeaderBytes = 64 * 1024;
// A remote-control state document carries the device's whole queue, about
// 700 bytes a song: 100,000 songs are 67 MB, real records more.
constexpr qint64 kMaxBodyBytes = 256LL * 1024 * 1024;
// A produced body is written while less than this waits in the socket.
constexpr qint64 kPumpBacklog = 1024 * 1024;
constexpr qint64 kPumpPiece = 256 * 1024;

// The C locale keeps day and month names in English whatever the system language, and the time is
// taken in UTC so that the literal GMT is true.
QByteArray httpDate() {
    return QLocale::c()
        .toString(QDateTime::currentDateTimeUtc(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"))
        .toLatin1();
}

// Compares whole comma-separated items, ignoring case and surrounding spaces: "Upgrade,
// Keep-Alive" contains "keep-alive", while "closed" does not contain "close".
bool headerHasToken(const QByteArray& value, const QByteArray& token) {
    for (const QByteArray& part : value.split(','))
        if (part.trimmed().compare(token, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// HTTP gives these statuses no body, so writeHead() sends neither payload nor Content-Type for
// them.
bool statusHasNoBody(int status) {
    return (status >= 100 && status < 200) || status == 204 || status == 304;
}

}  // namespace

StandinConnection::StandinConnection(StandinServer* server, QTcpSocket* socket, quint64 id, int idleTimeoutMs)
    : QObject(server), m_server(server), m_socket(socket), m_id(id), m_idleTimeoutMs(idleTimeoutMs) {
    // The connection owns the socket from here on, and the socket is destroyed with it.
    m_socket->setParent(this);
    // Small writes (a lone header block before a pause) must leave at once.
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_idle.setSingleShot(true);
    // The state is checked again when the timer fires: a partly received request left in m_in
    // keeps the connection open.
    connect(&m_idle, &QTimer::timeout, this, [this] {
        if (!isBusy() && m_in.isEmpty())
            closeGracefully();
    });
    connect(m_socket, &QTcpSocket::readyRead, this, &StandinConnection::onReadyRead);
    connect(m_socket, &QTcpSocket::disconnected, this, &StandinConnection::onDisconnected);
    // Each time the socket hands bytes on, the body is topped up. A dripped body is left to the
    // m_drip timer, since refilling here would defeat its pace.
    connect(m_socket, &QTcpSocket::bytesWritten, this, [this] {
        if (m_source && m_dripBytes == 0) pumpBody();
    });
    connect(&m_drip, &QTimer::timeout, this, &StandinConnection::pumpBody);
    armIdleTimer();
    // Bytes that arrived before readyRead was connected raise no new signal, so they are picked up
    // by a queued call, which runs after the constructor has returned.
    if (m_socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &StandinConnection::onReadyRead, Qt::QueuedConnection);
}

// The signals are cut before abort(), otherwise a disconnected() emitted by it would run
// onDisconnected() on an object already being destroyed.
StandinConnection::~StandinConnection() {
    m_drip.stop();
    m_socket->disconnect(this);
    m_socket->abort();
}

void StandinConnection::setIdleTimeoutMs(int ms) {
    m_idleTimeoutMs = ms;
    armIdleTimer();
}

// Starts the countdown afresh on each call. A timeout of zero or less means an idle connection is
// never closed by the timer.
void StandinConnection::armIdleTimer() {
    if (m_idleTimeoutMs > 0 && !isBusy() && !m_dead && !m_closing)
        m_idle.start(m_idleTimeoutMs);
    else
        m_idle.stop();
}

// Drops the requests still waiting and any pending error, but not the bytes already written:
// disconnectFromHost() sends those before it closes. That is why callers may write a reply and
// call this straight away.
void StandinConnection::closeGracefully() {
    if (m_dead)
        return;
    m_closing = true;
    m_pendingError = 0;
    m_queue.clear();
    m_idle.stop();
    m_socket->disconnectFromHost();
}

// May be reached twice, from the socket's signal and from resetNow(); m_dead lets the first call
// alone do the work. Deletion is deferred because a method of this object may still be on the call
// stack.
void StandinConnection::onDisconnected() {
    if (m_dead)
        return;
    m_dead = true;
    m_closing = true;
    m_queue.clear();
    m_idle.stop();
    m_drip.stop();
    m_source.reset();
    m_server->connectionClosed(this);
    deleteLater();
}

void StandinConnection::onReadyRead() {
    if (m_dead)
        return;
    m_in.append(m_socket->readAll());
    if (m_closing || m_pendingError != 0) {
        m_in.clear();  // whatever follows a closing answer is never answered
        return;
    }
    m_idle.stop();
    // One read may hold several requests, or only part of one. All complete ones are accepted here
    // at once, though their answers are made later, in turn.
    for (;;) {
        StandinRequest request;
        int errorStatus = 0;
        const ParseResult r = parseOne(&request, &errorStatus);
        if (r == ParseResult::Incomplete)
            break;
        if (r == ParseResult::Error) {
            // Answer the requests before it first; nothing after it can be parsed.
            m_pendingError = errorStatus;
            m_in.clear();
            // With m_pendingError set, m_closing only stops further input; processNext() still
            // works through the queue and then writes the error.
            m_closing = true;
            break;
        }
        request.connectionId = m_id;
        m_queue.push_back(m_server->accept(std::move(request)));
        if (m_dead)  // a requestReceived slot may have closed everything
            return;
    }
    processNext();
}

// Takes one request off the front of m_in. Nothing is removed before the request is complete,
// apart from leading blank lines, so after Incomplete the next call parses the same request again
// from its start.
StandinConnection::ParseResult StandinConnection::parseOne(StandinRequest* out, int* errorStatus) {
    // Blank lines between requests are allowed and ignored.
    while (m_in.startsWith("\r\n"))
        m_in.remove(0, 2);
    if (m_in.isEmpty())
        return ParseResult::Incomplete;

    const qsizetype headerEnd = m_in.indexOf("\r\n\r\n");
    if (headerEnd < 0) {
        if (m_in.size() > kMaxHeaderBytes) {
            *errorStatus = 431;
            return ParseResult::Error;
        }
        return ParseResult::Incomplete;
    }
    const qsizetype bodyStart = headerEnd + 4;
    // Splitting at LF leaves a CR on the lines: trimmed() removes it from the request line, and
    // the loop below chops it from each header line.
    const QList<QByteArray> lines = m_in.left(headerEnd).split('\n');

    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() != 3 || requestLine[0].isEmpty() || requestLine[1].isEmpty() ||
        !requestLine[2].startsWith("HTTP/1.")) {
        *errorStatus = 400;
        return ParseResult::Error;
    }

    StandinRequest req;
    req.method = requestLine[0];
    req.httpVersion = requestLine[2];
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
        if (line.isEmpty())
            continue;
        const qsizetype colon = line.indexOf(':');
        // Rejects both a line without a colon (-1) and one with an empty name (0). The first colon
        // divides the line, so "Host: a:80" gives the value "a:80".
        if (colon <= 0) {
            *errorStatus = 400;
            return ParseResult::Error;
        }
        req.headers.append(QPair<QByteArray, QByteArray>{line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }

    // Body: chunked or Content-Length delimited.
    QByteArray body;
    qsizetype consumed = bodyStart;
    const QByteArray transferEncoding = req.header("Transfer-Encoding");
    if (!transferEncoding.isEmpty()) {
        if (!headerHasToken(transferEncoding, "chunked")) {
            *errorStatus = 501;
            return ParseResult::Error;
        }
        // Counting from bodyStart, "5\r\nhello\r\n0\r\n\r\n" goes like this: the data starts at 3,
        // 3 + 5 + 2 = 10 bytes must be present, pos moves to 10, the zero size line ends at 13,
        // and the closing blank line makes 15 bytes consumed.
        qsizetype pos = bodyStart;
        for (;;) {
            const qsizetype lineEnd = m_in.indexOf("\r\n", pos);
            if (lineEnd < 0)
                return ParseResult::Incomplete;
            QByteArray sizeField = m_in.mid(pos, lineEnd - pos);
            if (const qsizetype semi = sizeField.indexOf(';'); semi >= 0)
                sizeField.truncate(semi);
            bool ok = false;
            // Chunk sizes are hexadecimal and anything after a semicolon has been dropped, so
            // "1a;x=y" means 26 bytes.
            const qint64 chunkSize = sizeField.trimmed().toLongLong(&ok, 16);
            if (!ok || chunkSize < 0) {
                *errorStatus = 400;
                return ParseResult::Error;
            }
            if (body.size() + chunkSize > kMaxBodyBytes) {
                *errorStatus = 413;
                return ParseResult::Error;
            }
            pos = lineEnd + 2;
            if (chunkSize == 0) {
                // Optional trailer fields, then an empty line.
                if (m_in.mid(pos, 2) == "\r\n") {
                    consumed = pos + 2;
                } else {
                    const qsizetype trailerEnd = m_in.indexOf("\r\n\r\n", pos);
                    if (trailerEnd < 0)
                        return ParseResult::Incomplete;
                    consumed = trailerEnd + 4;
                }
                break;
            }
            if (m_in.size() < pos + chunkSize + 2)
                return ParseResult::Incomplete;
            body.append(m_in.mid(pos, chunkSize));
            pos += chunkSize + 2;
        }
    } else if (req.hasHeader("Content-Length")) {
        bool ok = false;
        const qint64 length = req.header("Content-Length").trimmed().toLongLong(&ok);
        if (!ok || length < 0) {
            *errorStatus = 400;
            return ParseResult::Error;
        }
        // The announced length is judged before the body is waited for, so an oversized upload is
        // refused without being buffered first.
        if (length > kMaxBodyBytes) {
            *errorStatus = 413;
            return ParseResult::Error;
        }
        if (m_in.size() < bodyStart + length) {
            // The client may be holding its body back until it gets this interim answer.
            // m_continueSent stops a repeat on every later read of the same request, and the
            // isBusy() test keeps the line out of the middle of another reply.
            if (!m_continueSent && !isBusy() && headerHasToken(req.header("Expect"), "100-continue")) {
                m_continueSent = true;
                m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
            }
            return ParseResult::Incomplete;
        }
        body = m_in.mid(bodyStart, length);
        consumed = bodyStart + length;
    }
    // The request is complete, so its bytes leave the buffer; what remains belongs to the next
    // one, which may need a 100 Continue of its own.
    m_in.remove(0, consumed);
    m_continueSent = false;

    // Request target: origin form "/p?q", or absolute form "http://host/p?q".
    QByteArray target = requestLine[1];
    if (const qsizetype hash = target.indexOf('#'); hash >= 0)
        target.truncate(hash);
    if (target.startsWith("http://") || target.startsWith("https://")) {
        const qsizetype slash = target.indexOf('/', target.indexOf("://") + 3);
        target = slash < 0 ? QByteArray("/") : target.mid(slash);
    }
    QByteArray rawQuery;
    // The query is split off before percent-decoding, so an encoded question mark stays in the
    // path: "/a%3Fb?x=1" gives rawPath "/a%3Fb", path "/a?b" and query "x=1".
    if (const qsizetype q = target.indexOf('?'); q >= 0) {
        rawQuery = target.mid(q + 1);
        target.truncate(q);
    }
    req.rawPath = target;
    req.path = QUrl::fromPercentEncoding(target);
    // Form-style query decoding, as web frameworks do: '+' is a space, a literal
    // plus arrives as %2B.
    rawQuery.replace('+', "%20");
    req.query = QUrlQuery(QString::fromUtf8(rawQuery));
    req.body = std::move(body);
    // Stamped when the request has been parsed whole, not when its first byte came in.
    req.receivedAtMs = QDateTime::currentMSecsSinceEpoch();
    *out = std::move(req);
    return ParseResult::Parsed;
}

// Starts the next reply unless one is under way; m_busy stays set through delays, pauses and
// pumping until finish(). A pending error waits until the queue is empty, while a plain close
// answers nothing more.
void StandinConnection::processNext() {
    if (m_dead || m_busy)
        return;
    if (m_queue.empty() && m_pendingError != 0) {
        writeErrorAndClose(m_pendingError);
        return;
    }
    if (m_queue.empty() || (m_closing && m_pendingError == 0)) {
        armIdleTimer();
        return;
    }
    m_busy = true;
    m_idle.stop();
    m_current = std::move(m_queue.front());
    m_queue.pop_front();

    // The answer is worked out before the delay, so whatever the handler changes takes effect at
    // once and only the reply is held back.
    StandinReply reply = m_server->answer(m_current);
    const int delay = m_current.behaviour ? m_current.behaviour->delayMs : 0;
    if (delay > 0) {
        QTimer::singleShot(delay, Qt::PreciseTimer, this,
                           [this, reply = std::move(reply)]() mutable { startReply(std::move(reply)); });
    } else {
        startReply(std::move(reply));
    }
}

void StandinConnection::startReply(StandinReply reply) {
    if (m_dead)
        return;
    const std::optional<StandinBehaviour>& b = m_current.behaviour;
    if (b && b->resetConnection) {
        resetNow();
        return;
    }
    writeHead(reply);
    const int pause = b ? b->headThenPauseMs : 0;
    if (pause > 0) {
        // Pushes the header block out now, so the client sees it during the pause and not together
        // with the body.
        m_socket->flush();
        QTimer::singleShot(pause, Qt::PreciseTimer, this, [this] { writeBodyAndFinish(); });
    } else {
        writeBodyAndFinish();
    }
}

void StandinConnection::writeHead(const StandinReply& reply) {
    const StandinRequest& req = m_current.request;
    const std::optional<StandinBehaviour>& b = m_current.behaviour;

    m_status = reply.status;
    const bool http10 = req.httpVersion == "HTTP/1.0";
    const QByteArray connectionHeader = req.header("Connection");
    // HTTP/1.0 closes unless the client asks for keep-alive; later versions stay open unless it
    // asks for close. A handler's own "Connection: close" overrides either.
    m_keepAlive = http10 ? headerHasToken(connectionHeader, "keep-alive") : !headerHasToken(connectionHeader, "close");
    if (headerHasToken(reply.header("Connection"), "close"))
        m_keepAlive = false;

    const bool isHead = req.method == "HEAD";
    // The order of these tests matters. Statuses without a body come first; chunked is not offered
    // to HTTP/1.0 clients, who get a body ended by closing instead; a generated gzip body also
    // ends by closing, as its compressed size is not known when the head is written.
    if (statusHasNoBody(reply.status))
        m_mode = BodyMode::None;
    else if (b && b->chunked && !http10)
        m_mode = BodyMode::Chunked;
    else if (b && (b->omitContentLength || b->chunked || (b->gzip && b->generatedBodyBytes >= 0)))
        m_mode = BodyMode::CloseDelimited;
    else
        m_mode = BodyMode::Length;
    // Here the end of the connection is what marks the end of the body, so it cannot be kept open.
    if (m_mode == BodyMode::CloseDelimited)
        m_keepAlive = false;
    m_payload = (isHead || m_mode == BodyMode::None) ? QByteArray() : reply.body;
    m_payloadKeeper = m_payload.isEmpty() ? nullptr : reply.bodyKeeper;

    auto handlerSets = [&reply](const QByteArray& name) { return !reply.header(name).isNull(); };

    QByteArray head;
    head.reserve(256);
    head += "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + standinReasonPhrase(reply.status) + "\r\n";
    head += "Date: " + httpDate() + "\r\n";
    head += "Server: vexa-standin\r\n";
    if (!reply.contentType.isEmpty() && m_mode != BodyMode::None)
        head += "Content-Type: " + reply.contentType + "\r\n";
    // The size comes from reply.body, not m_payload, so a HEAD request is told the length although
    // its payload is empty. A length set by the handler takes precedence and goes out with the
    // other headers below.
    if (m_mode == BodyMode::Length && !handlerSets("Content-Length"))
        head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    if (m_mode == BodyMode::Chunked && !isHead)
        head += "Transfer-Encoding: chunked\r\n";
    for (const auto& [name, value] : reply.headers) {
        // Framing headers are ours: a handler's own would contradict the body we send.
        if (name.compare("Connection", Qt::CaseInsensitive) == 0 ||
            name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0 ||
            (m_mode != BodyMode::Length && name.compare("Content-Length", Qt::CaseInsensitive) == 0))
            continue;
        head += name + ": " + value + "\r\n";
    }
    head += m_keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    head += "\r\n";
    m_socket->write(head);
}

void StandinConnection::writeBodyAndFinish() {
    if (m_dead)
        return;
    const std::optional<StandinBehaviour>& b = m_current.behaviour;
    const int cut = b ? b->cutBodyAfterBytes : -1;
    // A cut at or beyond the end is no cut. For a 200-byte body, 10 sends ten bytes and closes, 0
    // sends the head alone, and 200 sends everything normally.
    const bool cutting = cut >= 0 && cut < m_payload.size();
    const bool generated = b && b->generatedBodyBytes >= 0;
    const bool dripped = b && b->dripBytes > 0;
    // A long body (a song) goes out piece by piece as the socket takes it,
    // the way a server sends a file: its first bytes leave at once, not after
    // the whole body has been copied into the socket.
    const bool large = !cutting && m_payload.size() > kPumpBacklog;
    if ((generated || dripped || large) && m_mode != BodyMode::None && m_current.request.method != "HEAD") {
        if (generated)
            m_source = std::make_unique<StandinBodySource>(m_payload, b->generatedBodyBytes, b->gzip);
        else
            m_source = std::make_unique<StandinBodySource>(m_payload, m_payload.size(), false);
        m_payload.clear();
        m_dripBytes = dripped ? b->dripBytes : 0;
        // At least 1 ms, because a zero interval would make the timer fire on every turn of the
        // event loop. The first piece does not wait for it: pumpBody() is called right away.
        if (m_dripBytes > 0) m_drip.start(std::max(1, b->dripIntervalMs));
        pumpBody();
        return;
    }
    const QByteArray payload = cutting ? m_payload.left(cut) : m_payload;

    if (m_mode == BodyMode::Chunked && m_current.request.method != "HEAD") {
        QByteArray wire;
        // The chunk header states the full size even when the data is cut: 200 bytes cut at 10 go
        // out as "c8", ten bytes and no closing chunk, so the client can tell that the body broke
        // off.
        if (!m_payload.isEmpty())
            wire += QByteArray::number(m_payload.size(), 16) + "\r\n" + payload;
        if (!cutting) {
            // An empty body skips the data chunk and sends just the terminator, since a chunk of
            // size zero is itself the end mark.
            if (!m_payload.isEmpty())
                wire += "\r\n";
            wire += "0\r\n\r\n";
        }
        m_socket->write(wire);
    } else if (!payload.isEmpty()) {
        m_socket->write(payload);
    }
    m_payload.clear();
    finish(cutting || !m_keepAlive);
}

void StandinConnection::writePiece(const QByteArray& piece) {
    // In chunked mode an empty piece would be written as a zero-size chunk and end the body too
    // early.
    if (piece.isEmpty())
        return;
    if (m_mode == BodyMode::Chunked)
        m_socket->write(QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n");
    else
        m_socket->write(piece);
}

// Runs once per timer tick for a dripped body, otherwise whenever the socket reports progress. The
// backlog is tested before each piece, so up to 4 x 256 KiB = 1 MiB is added per call.
void StandinConnection::pumpBody() {
    if (m_dead || !m_source)
        return;
    if (m_dripBytes > 0) {
        writePiece(m_source->next(m_dripBytes));
    } else {
        // A few pieces per turn, so the loop also serves the other side.
        for (int i = 0; i < 4 && !m_source->atEnd() && m_socket->bytesToWrite() < kPumpBacklog; ++i)
            writePiece(m_source->next(kPumpPiece));
    }
    if (!m_source->atEnd())
        return;
    // The source and timer are cleared before finish(), which may start the next queued reply and
    // set up new ones.
    m_source.reset();
    m_drip.stop();
    if (m_mode == BodyMode::Chunked)
        m_socket->write("0\r\n\r\n");
    finish(!m_keepAlive);
}

// The request is copied out first because notifySent() needs it after m_current is cleared, and
// m_busy must be false or processNext() would return at once. With close set, the queue is emptied
// before processNext() looks at it. Sent means handed to the socket, not received by the client.
void StandinConnection::finish(bool close) {
    m_payloadKeeper.reset();
    const StandinRequest request = m_current.request;
    const int status = m_status;
    m_current = {};
    m_busy = false;
    if (close)
        closeGracefully();
    m_server->notifySent(request, status);
    processNext();
}

void StandinConnection::resetNow() {
#ifdef Q_OS_UNIX
    // Zero linger makes close() send a TCP RST instead of a FIN.
    const qintptr fd = m_socket->socketDescriptor();
    // The option has to be set while the descriptor is still open, so it comes before abort().
    if (fd >= 0) {
        struct linger lg;
        lg.l_onoff = 1;
        lg.l_linger = 0;
        ::setsockopt(static_cast<int>(fd), SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
    }
#endif
    m_current = {};
    m_busy = false;
    m_closing = true;
    m_queue.clear();
    m_socket->abort();
    // abort() does not always emit disconnected(); make sure we go away.
    onDisconnected();
}

// Builds the reply by hand, as there is no parsed request to give to the server. It is called once
// the earlier requests have been answered, and the connection ends with it.
void StandinConnection::writeErrorAndClose(int status) {
    const QByteArray body = "{\"error\":\"" + standinReasonPhrase(status).toLower() + "\"}";
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + standinReasonPhrase(status) + "\r\n";
    out += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
    m_socket->write(out);
    m_pendingError = 0;
    m_in.clear();
    closeGracefully();
}
