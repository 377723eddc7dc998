/*
 * Picks a route for each HTTP request, runs its handler and shapes the reply, with optional fault
 * rules laid over it. Work is split in two: accept() resolves the route, captured parameters and
 * fault rule on arrival and logs the request, and answer() later turns the stored Exchange into a
 * reply. Sign-in tokens sit in a map that can be mirrored to a session file together with accounts
 * added since the catalogue was loaded. Routes, rules, log, tokens and connections are plain
 * members without locks, so calls belong on the thread that runs the server's event loop.
 */
#include "standin_server.h"

#include "standin_catalogue.h"
#include "standin_connection.h"
#include "standin_body_source.h"
#include "standin_routes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

Q_LOGGING_CATEGORY(lcStandin, "vexa.standin", QtInfoMsg)

#ifndef STANDIN_SOURCE_DIR
#define STANDIN_SOURCE_DIR "."
#endif

QByteArray standinReasonPhrase(int status) {
    // A code outside the table still gets a phrase, so a behaviour may use any number. answer()
    // also uses the phrase as the error text of a forced status.
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 413: return "Payload Too Large";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "Unknown";
    }
}

// ---- StandinRequest -------------------------------------------------------

QByteArray StandinRequest::header(const QByteArray& name) const {
    // Repeats are joined in arrival order: "a" and then "b" give "a, b". A null result means that
    // the header is absent.
    QByteArray out;
    bool found = false;
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        // Tests the flag rather than the text, so an empty first value still counts: "" and then
        // "b" give ", b".
        if (found)
            out += ", ";
        out += value;
        found = true;
    }
    if (found && out.isNull())
        out = QByteArray("");  // present but empty: distinguishable from absent
    return out;
}

bool StandinRequest::hasHeader(const QByteArray& name) const {
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

std::optional<Json> StandinRequest::json() const {
    if (body.trimmed().isEmpty())
        return std::nullopt;
    // The last argument turns exceptions off, so malformed input yields a discarded value instead
    // of a throw. A body of just null is valid JSON and comes back as a JSON null, not as nullopt.
    Json j = Json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    if (j.is_discarded())
        return std::nullopt;
    return j;
}

QString StandinRequest::bearerToken() const {
    const QByteArray value = header("Authorization").trimmed();
    // "bearer " has seven characters, and at least one more must follow. "Bearer abc" passes and
    // mid(7) leaves "abc"; a bare "Bearer " was trimmed to six characters above and gives no
    // token.
    if (value.size() <= 7 || !value.left(7).toLower().startsWith("bearer "))
        return {};
    return QString::fromLatin1(value.mid(7).trimmed());
}

QString StandinRequest::queryValue(const QString& key, const QString& fallback) const {
    // The fallback stands in only for a missing key: "?q=" has the key and so returns an empty
    // string.
    if (!query.hasQueryItem(key))
        return fallback;
    return query.queryItemValue(key, QUrl::FullyDecoded);
}

bool StandinRequest::hasQuery(const QString& key) const {
    return query.hasQueryItem(key);
}

// ---- StandinReply ---------------------------------------------------------

StandinReply StandinReply::json(const Json& j, int status) {
    StandinReply r;
    r.status = status;
    // Compact output. The replace handler substitutes invalid UTF-8 in strings, where the default
    // handler would throw.
    r.body = QByteArray::fromStdString(j.dump(-1, ' ', false, Json::error_handler_t::replace));
    return r;
}

StandinReply StandinReply::text(const QByteArray& body, int status, QByteArray contentType) {
    StandinReply r;
    r.status = status;
    r.body = body;
    r.contentType = std::move(contentType);
    return r;
}

StandinReply StandinReply::file(const QString& path, QByteArray contentType) {
    // Shared, because a mapping lasts only as long as its QFile: the reply may have to own the
    // file after this function returns.
    auto f = std::make_shared<QFile>(path);
    if (!f->open(QIODevice::ReadOnly))
        return notFound();
    StandinReply r;
    // A long file (a song) is mapped, not read: the answer starts at once,
    // as a server sends a file, instead of after reading all of it.
    constexpr qint64 kMapFrom = 1024 * 1024;
    if (f->size() >= kMapFrom) {
        if (uchar* mapped = f->map(0, f->size())) {
            // fromRawData() does not copy, so these bytes are valid only while bodyKeeper holds
            // the file.
            r.body = QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), f->size());
            r.bodyKeeper = f;
        }
    }
    // Covers both files below the limit and files whose mapping failed. The body then owns its
    // bytes and the QFile can go at return.
    if (!r.bodyKeeper)
        r.body = f->readAll();
    r.contentType = std::move(contentType);
    // applyRange() looks for this header; without it a Range request on the reply would get the
    // whole body.
    r.headers.append(QPair<QByteArray, QByteArray>{"Accept-Ranges", "bytes"});
    return r;
}

StandinReply StandinReply::notFound() {
    return json(Json{{"error", "not found"}}, 404);
}

StandinReply& StandinReply::withHeader(const QByteArray& name, const QByteArray& value) {
    headers.append(QPair<QByteArray, QByteArray>{name, value});
    return *this;
}

QByteArray StandinReply::header(const QByteArray& name) const {
    // Returns the first match alone, without joining repeats as StandinRequest::header() does. A
    // null value becomes an empty one, so that null still means absent.
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value.isNull() ? QByteArray("") : value;
    return {};
}

// ---- StandinServer --------------------------------------------------------

StandinServer::StandinServer(QObject* parent) : QObject(parent) {
    QString root = qEnvironmentVariable("VEXA_STANDIN_ROOT");
    if (root.isEmpty())
        root = QStringLiteral(STANDIN_SOURCE_DIR);
    init(QDir(root).filePath(QStringLiteral("data")), QDir(root).filePath(QStringLiteral("media")));
}

StandinServer::StandinServer(QObject* parent, const QString& rootDir) : QObject(parent) {
    init(QDir(rootDir).filePath(QStringLiteral("data")), QDir(rootDir).filePath(QStringLiteral("media")));
}

StandinServer::~StandinServer() {
    // Connections report back to us while they close, so they go first.
    m_tcp->close();
    // Emptying the member first means that connectionClosed(), called during the deletes, finds
    // nothing to remove: the list being walked stays unchanged and no count signal leaves a server
    // under destruction.
    const QList<StandinConnection*> open = std::exchange(m_connections, {});
    qDeleteAll(open);
}

void StandinServer::init(const QString& dataDir, const QString& mediaDir) {
    m_dataDir = dataDir;
    m_mediaDir = mediaDir;
    m_mediaToken = QString::fromLatin1(kDefaultMediaToken);
    // Created before registerAllRoutes() below, which is handed this server and may already ask
    // for the catalogue.
    m_catalogue = std::make_unique<StandinCatalogue>(dataDir, mediaDir);
    m_tcp = new QTcpServer(this);
    connect(m_tcp, &QTcpServer::newConnection, this, [this] {
        // One signal can stand for several waiting sockets, so the queue is drained each time.
        while (m_tcp->hasPendingConnections()) {
            QTcpSocket* socket = m_tcp->nextPendingConnection();
            // Ids start at 1 and rise by one for each connection; connectionsAccepted() derives
            // its count from that.
            auto* c = new StandinConnection(this, socket, m_nextConnectionId++, m_idleTimeoutMs);
            m_connections.append(c);
            emit connectionCountChanged(openConnections());
        }
    });
    registerAllRoutes(*this);
}

quint16 StandinServer::start(quint16 port) {
    return start(port, QHostAddress(QHostAddress::LocalHost));
}

quint16 StandinServer::start(quint16 port, const QHostAddress& host) {
    // A QTcpServer that is already listening cannot listen again, so a second start() closes it
    // first. Connections accepted earlier stay open.
    if (m_tcp->isListening())
        m_tcp->close();
    m_host = host;
    if (!m_tcp->listen(host, port)) {
        qCWarning(lcStandin).noquote() << "cannot listen on" << host.toString() << port << m_tcp->errorString();
        return 0;
    }
    // Asks the socket for the port, since a requested port of 0 lets the system choose one.
    return m_tcp->serverPort();
}

void StandinServer::stop() {
    // Listening ends first, so no new client is let in while the open connections are being
    // closed.
    m_tcp->close();
    closeConnections();
}

bool StandinServer::isListening() const {
    return m_tcp->isListening();
}

quint16 StandinServer::port() const {
    return m_tcp->isListening() ? m_tcp->serverPort() : 0;
}

QString StandinServer::baseUrl() const {
    QHostAddress h = m_host;
    // A wildcard address is one to listen on, not to connect to, so the URL names loopback
    // instead. A null host, as before the first start(), is handled the same way.
    if (h.isNull() || h == QHostAddress::Any || h == QHostAddress::AnyIPv4)
        h = QHostAddress(QHostAddress::LocalHost);
    else if (h == QHostAddress::AnyIPv6)
        h = QHostAddress(QHostAddress::LocalHostIPv6);
    const QString hostText = h.protocol() == QAbstractSocket::IPv6Protocol ? QLatin1Char('[') + h.toString() + QLatin1Char(']')
                                                                          : h.toString();
    return QStringLiteral("http://%1:%2").arg(hostText).arg(port());
}

QString StandinServer::apiBaseUrl() const {
    return baseUrl() + QStringLiteral("/api/v3");
}

// ---- routes ---------------------------------------------------------------

std::vector<StandinServer::Segment> StandinServer::parsePattern(const QString& pattern) {
    std::vector<Segment> out;
    // The leading "/" yields an empty first part, which is dropped here and for the request path
    // in accept(), so both lists line up. A trailing "/" leaves an empty last segment, so "/a/"
    // and "/a" are different.
    QStringList parts = pattern.split(QLatin1Char('/'));
    if (!parts.isEmpty() && parts.first().isEmpty())
        parts.removeFirst();
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString& p = parts[i];
        Segment s;
        const qsizetype open = p.indexOf(QLatin1Char('{'));
        const qsizetype close = p.indexOf(QLatin1Char('}'), open + 1);
        // A "*" is special only as the whole last segment; anywhere else it is literal text.
        if (p == QLatin1String("*") && i == parts.size() - 1) {
            s.kind = Segment::Rest;
        } else if (open >= 0 && close > open + 1) {
            // "{id}.mp3" has open 0 and close 3, which gives an empty prefix, the name "id" and
            // the suffix ".mp3". Only the first pair of braces is read, and "{}" has no name and
            // so stays literal.
            s.kind = Segment::Capture;
            s.literal = p.left(open);
            s.name = p.mid(open + 1, close - open - 1);
            s.suffix = p.mid(close + 1);
        } else {
            s.literal = p;
        }
        out.push_back(std::move(s));
    }
    return out;
}

bool StandinServer::matchRoute(const Route& route, const QStringList& segments, QMap<QString, QString>* params,
                               QList<int>* score) {
    // Adds one score per segment, left to right: 3 for a literal, 2 for a capture with prefix or
    // suffix, 1 for a bare capture, 0 for the final "*". A failed match may leave both outputs
    // partly filled, so each call needs fresh ones.
    const auto& ps = route.segments;
    for (size_t i = 0; i < ps.size(); ++i) {
        const Segment& p = ps[i];
        const qsizetype at = static_cast<qsizetype>(i);
        if (p.kind == Segment::Rest) {
            params->insert(QStringLiteral("*"), segments.mid(at).join(QLatin1Char('/')));
            score->append(0);
            return true;
        }
        if (at >= segments.size())
            return false;
        const QString& s = segments[at];
        if (p.kind == Segment::Literal) {
            if (s != p.literal)
                return false;
            score->append(3);
        } else {
            const qsizetype affix = p.literal.size() + p.suffix.size();
            // Requires at least one captured character and keeps prefix and suffix from
            // overlapping. For "{id}.mp3" the affix is 4: "12.mp3" captures "12", while ".mp3" is
            // refused.
            if (s.size() <= affix || !s.startsWith(p.literal) || !s.endsWith(p.suffix))
                return false;
            params->insert(p.name, s.mid(p.literal.size(), s.size() - affix));
            score->append(affix > 0 ? 2 : 1);
        }
    }
    // The path may still have segments left over, which means no match.
    return static_cast<qsizetype>(ps.size()) == segments.size();
}

void StandinServer::on(const QByteArray& method, const QString& pattern, Handler h) {
    const QByteArray m = method.toUpper();
    // Replacing in place keeps the route's position in the table, which accept() uses to settle
    // ties.
    for (Route& r : m_routes) {
        if (r.method == m && r.pattern == pattern) {
            r.handler = std::move(h);
            return;
        }
    }
    m_routes.push_back(Route{m, pattern, parsePattern(pattern), std::move(h)});
}

void StandinServer::removeRoute(const QByteArray& method, const QString& pattern) {
    const QByteArray m = method.toUpper();
    std::erase_if(m_routes, [&](const Route& r) { return r.method == m && r.pattern == pattern; });
}

void StandinServer::restoreDefaultRoutes() {
    // Route families register their reset callbacks with their routes.
    m_routes.clear();
    // If these were kept, registering the routes again would add the callbacks a second time and
    // reset() would run them twice.
    m_resetCallbacks.clear();
    registerAllRoutes(*this);
}

// ---- behaviours -----------------------------------------------------------

bool StandinServer::pathMatches(const QString& rule, const QString& path) {
    // The rest is a plain text prefix and not a segment match: "/api*" also covers "/apis", and
    // "*" alone covers every path.
    if (rule.endsWith(QLatin1Char('*')))
        return path.startsWith(QStringView(rule).chopped(1));
    return path == rule;
}

void StandinServer::setBehaviour(const QString& path, StandinBehaviour b, const QByteArray& method) {
    const QByteArray m = method.isEmpty() ? QByteArray("*") : method.toUpper();
    // Erasing and appending, rather than updating in place, moves a rule that is set again to the
    // end, where accept() looks first.
    std::erase_if(m_behaviours, [&](const BehaviourRule& r) { return r.path == path && r.method == m; });
    m_behaviours.push_back(BehaviourRule{path, m, b});
}

void StandinServer::clearBehaviours() {
    m_behaviours.clear();
}

// ---- request handling -----------------------------------------------------

StandinServer::Exchange StandinServer::accept(StandinRequest&& request) {
    Exchange ex;

    // Match on decoded segments of the raw path so that an encoded "/" stays
    // inside its segment.
    QStringList segments;
    {
        QList<QByteArray> raw = request.rawPath.split('/');
        if (!raw.isEmpty() && raw.first().isEmpty())
            raw.removeFirst();
        for (const QByteArray& s : raw)
            segments << QUrl::fromPercentEncoding(s);
    }
    const Route* best = nullptr;
    QList<int> bestScore;
    int bestMethodRank = -1;
    QMap<QString, QString> bestParams;
    QByteArrayList allowed;
    for (const Route& r : m_routes) {
        QMap<QString, QString> params;
        QList<int> score;
        if (!matchRoute(r, segments, &params, &score))
            continue;
        // Ranks the method fit: 2 for the same method, 1 for HEAD served by a GET route, 0 for a
        // "*" route, -1 for none.
        int methodRank = -1;
        if (r.method == request.method)
            methodRank = 2;
        else if (request.method == "HEAD" && r.method == "GET")
            methodRank = 1;
        else if (r.method == "*")
            methodRank = 0;
        // The path fits but the method does not. The method is remembered for the Allow header, in
        // case no other route takes the request.
        if (methodRank < 0) {
            if (!allowed.contains(r.method))
                allowed << r.method;
            continue;
        }
        // Scores compare element by element, so the path decides before the method: for
        // "/x/populares" a literal route scores {3,3} and beats "/x/{id}" with {3,1}. With equal
        // scores the better method rank wins, and with that equal too, the later route in the
        // table.
        if (!best || bestScore < score || (score == bestScore && methodRank >= bestMethodRank)) {
            best = &r;
            bestScore = std::move(score);
            bestMethodRank = methodRank;
            bestParams = std::move(params);
        }
    }
    if (best) {
        // The handler is copied, so removing or replacing the route before the answer does not
        // touch this exchange.
        ex.handler = best->handler;
        request.params = std::move(bestParams);
    } else if (!allowed.isEmpty()) {
        // Only paths known under other methods get 405; otherwise the default of 404 stands.
        ex.noRouteStatus = 405;
        ex.allowedMethods = allowed.join(", ");
    }

    // A rule set for GET applies to HEAD as well, just as HEAD falls back to GET routes.
    const QByteArray behaviourMethod = request.method == "HEAD" ? QByteArray("GET") : request.method;
    // Walks from the newest rule to the oldest and stops at the first that fits, so at most one
    // rule applies.
    for (auto it = m_behaviours.rbegin(); it != m_behaviours.rend(); ++it) {
        if (it->behaviour.times == 0 || !pathMatches(it->path, request.path))
            continue;
        if (it->method != "*" && it->method != request.method && it->method != behaviourMethod)
            continue;
        ex.behaviour = it->behaviour;
        // With times = 2 the first match leaves 1, and the second leaves 0 and erases the rule; -1
        // is not counted down. erase() takes a forward iterator, and next(it).base() is the one
        // for the same element. It invalidates the loop's iterator, so the loop must end here.
        if (it->behaviour.times > 0 && --it->behaviour.times == 0)
            m_behaviours.erase(std::next(it).base());
        break;
    }

    ex.request = std::move(request);
    // Logged before the signal, so a slot that reads requests() finds this request. The copy has
    // the captured parameters but no changes that the handler makes to its request later.
    m_log.append(ex.request);
    qCDebug(lcStandin).noquote() << ex.request.method << ex.request.rawPath
                                 << (ex.behaviour ? "(behaviour)" : "");
    emit requestReceived(QString::fromLatin1(ex.request.method), ex.request.path);
    return ex;
}

namespace {

// Answers "Range: bytes=..." on a whole-body 200 reply with a 206 slice, or 416
// when it cannot be satisfied. Multiple ranges and malformed ones are ignored
// (the whole body is sent), which HTTP allows.
void applyRange(const StandinRequest& req, StandinReply& reply) {
    // Works only on a reply that offers ranges and still has its full 200 body, so error replies
    // pass through unchanged.
    if ((req.method != "GET" && req.method != "HEAD") || reply.status != 200 ||
        reply.header("Accept-Ranges").trimmed() != "bytes" || !req.hasHeader("Range"))
        return;
    const QByteArray rangeHeader = req.header("Range").trimmed();
    if (!rangeHeader.startsWith("bytes=") || rangeHeader.contains(','))
        return;
    const QByteArray range = rangeHeader.mid(6).trimmed();
    const qsizetype dash = range.indexOf('-');
    if (dash < 0)
        return;
    const qint64 size = reply.body.size();
    const QByteArray firstText = range.left(dash).trimmed();
    const QByteArray lastText = range.mid(dash + 1).trimmed();
    qint64 first = 0;
    qint64 last = size - 1;
    bool ok = true;
    // The suffix form asks for the last bytes: "bytes=-200" on 1000 bytes gives 800 to 999. A
    // suffix longer than the body starts at 0.
    if (firstText.isEmpty()) {
        const qint64 suffix = lastText.toLongLong(&ok);
        if (!ok || lastText.isEmpty())
            return;
        if (suffix <= 0)
            first = size;  // unsatisfiable
        else
            first = qMax<qint64>(0, size - suffix);
    } else {
        first = firstText.toLongLong(&ok);
        if (!ok || first < 0)
            return;
        // An open end runs to the last byte, and an end past it is cut back: on 1000 bytes, both
        // "900-" and "900-5000" give 900 to 999.
        if (!lastText.isEmpty()) {
            last = lastText.toLongLong(&ok);
            if (!ok || last < first)
                return;
            last = qMin(last, size - 1);
        }
    }
    if (first >= size) {
        reply.status = 416;
        reply.body.clear();
        reply.contentType.clear();
        reply.headers.append(QPair<QByteArray, QByteArray>{"Content-Range", "bytes */" + QByteArray::number(size)});
        return;
    }
    reply.status = 206;
    // Both ends are inclusive, hence the + 1: 200 to 299 is mid(200, 100). A range over the whole
    // body may still point into a mapped file, which bodyKeeper keeps alive.
    reply.body = reply.body.mid(first, last - first + 1);
    reply.headers.append(QPair<QByteArray, QByteArray>{"Content-Range", "bytes " + QByteArray::number(first) + '-' + QByteArray::number(last) + '/' +
                                               QByteArray::number(size)});
}

}  // namespace

StandinReply StandinServer::answer(Exchange& ex) {
    const std::optional<StandinBehaviour>& b = ex.behaviour;
    StandinReply reply;
    if (b && b->resetConnection) {
        return reply;  // never answered: the route does not run, so it has no side effects
    }
    // A forced status is checked before the handler, so the route has no side effects. The body
    // built here stands unless the behaviour brings its own below.
    if (b && b->status != 0) {
        reply = StandinReply::json(Json{{"error", standinReasonPhrase(b->status).toStdString()}}, b->status);
    } else if (ex.handler) {
        // Turns a standard exception into a 500 reply, so that it does not unwind through the
        // event loop. applyRange() then leaves that reply alone, as its status is not 200.
        try {
            reply = ex.handler(ex.request);
        } catch (const std::exception& e) {
            qCWarning(lcStandin).noquote() << "handler for" << ex.request.path << "threw:" << e.what();
            reply = StandinReply::json(Json{{"error", std::string("internal error: ") + e.what()}}, 500);
        }
        applyRange(ex.request, reply);
    } else if (ex.noRouteStatus == 405) {
        reply = StandinReply::json(Json{{"error", "method not allowed"}}, 405);
        reply.headers.append(QPair<QByteArray, QByteArray>{"Allow", ex.allowedMethods});
    } else {
        reply = StandinReply::notFound();
    }
    // Applied to whichever reply was chosen above, so a behaviour works on a path without a route
    // too. An empty body or content type in it means no override.
    if (b) {
        if (!b->body.isEmpty())
            reply.body = b->body;
        if (b->contentType == "-")
            reply.contentType.clear();
        else if (!b->contentType.isEmpty())
            reply.contentType = b->contentType;
        // Appended, not replaced: a header the reply already has with the same name stays in the
        // list.
        for (const auto& header : b->headers) reply.headers.append(header);
        if (b->gzip) reply.headers.append(QPair<QByteArray, QByteArray>{"Content-Encoding", "gzip"});
        // Padding only adds to the body, so the declared length is the larger of the two: a
        // 20-byte body padded to 1000 declares 1000, and a 2000-byte body declares 2000.
        if (b->generatedBodyBytes >= 0 && !b->gzip)
            reply.headers.append(QPair<QByteArray, QByteArray>{
                "Content-Length", QByteArray::number(std::max<qint64>(b->generatedBodyBytes, reply.body.size()))});
        // A generated body is not complete at this point, so only a plain one is compressed here.
        // The cut comes after compression, so the client gets a gzip stream that breaks off.
        if (b->gzip && b->generatedBodyBytes < 0) {
            reply.body = standinGzip(reply.body);
            if (b->gzipCutAfterBytes >= 0) reply.body.truncate(b->gzipCutAfterBytes);
        }
    }
    return reply;
}

void StandinServer::notifySent(const StandinRequest& r, int status) {
    emit replySent(QString::fromLatin1(r.method), r.path, status);
}

void StandinServer::connectionClosed(StandinConnection* c) {
    // Signals only if the connection was still listed, so a repeated call changes nothing.
    if (m_connections.removeOne(c))
        emit connectionCountChanged(openConnections());
}

// ---- request log ----------------------------------------------------------

QList<StandinRequest> StandinServer::requests() const {
    return m_log;
}

QList<StandinRequest> StandinServer::requestsTo(const QString& path) const {
    QList<StandinRequest> out;
    for (const StandinRequest& r : m_log)
        if (pathMatches(path, r.path))
            out << r;
    return out;
}

int StandinServer::countRequests(const QString& path) const {
    int n = 0;
    for (const StandinRequest& r : m_log)
        if (pathMatches(path, r.path))
            ++n;
    return n;
}

void StandinServer::clearRequests() {
    m_log.clear();
}

// ---- state ----------------------------------------------------------------

StandinCatalogue& StandinServer::catalogue() {
    return *m_catalogue;
}

const StandinCatalogue& StandinServer::catalogue() const {
    return *m_catalogue;
}

QString StandinServer::dataDir() const {
    return m_dataDir;
}

QString StandinServer::mediaDir() const {
    return m_mediaDir;
}

QString StandinServer::issueToken(const QString& userId) {
    QByteArray bytes(24, Qt::Uninitialized);
    // 24 bytes fill exactly six 32-bit words. They encode to 32 characters without padding, and
    // the URL alphabet lets the token stand in a query unescaped.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    const QString token =
        QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    m_tokens.insert(token, userId);
    saveSessions();
    return token;
}

namespace {
std::optional<qint64> integerField(const Json& map, const char* key) {
    // A missing field, a string such as "7" and a fraction all give nullopt, so callers need no
    // exception handling.
    const auto it = map.find(key);
    if (it == map.end() || !it->is_number_integer()) return std::nullopt;
    return it->get<qint64>();
}
}  // namespace

// The file holds the accounts registered since the catalogue was loaded and
// the tokens issued: {"accounts": [user, ...], "tokens": {token: userId}}.
// Both are kept together, so a restart never brings back a session of an
// account it forgot; it is readable by its owner only, as it holds tokens.
void StandinServer::setSessionFile(const QString& path) {
    // Set before the file is opened, so a first run without a file still saves from the next
    // change on.
    m_sessionFile = path;
    m_catalogueUserIds.clear();
    // Must run before the saved accounts are added below. Otherwise their ids would count as
    // catalogue users, and saveSessions() would drop them from the file.
    for (const Json& u : catalogue().users())
        if (const auto id = integerField(u, "id")) m_catalogueUserIds.insert(*id);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return;
    // Parses without exceptions. Malformed text gives a discarded value, which is no object and so
    // is ignored like a missing file.
    const Json j = Json::parse(f.readAll().toStdString(), nullptr, false);
    if (!j.is_object()) return;
    // Accounts go in before the tokens, because a token is accepted only if its user can be found
    // in the catalogue.
    if (const auto accounts = j.find("accounts"); accounts != j.end() && accounts->is_array())
        for (const Json& user : *accounts) catalogue().addUser(user);
    const auto tokens = j.find("tokens");
    if (tokens == j.end() || !tokens->is_object()) return;
    for (auto it = tokens->begin(); it != tokens->end(); ++it) {
        if (!it->is_string()) continue;
        const QString userId = QString::fromStdString(it->get<std::string>());
        bool numeric = false;
        const qint64 id = userId.toLongLong(&numeric);
        // Drops tokens whose user id is not a number or is not known to the catalogue.
        if (numeric && catalogue().userById(id)) m_tokens.insert(QString::fromStdString(it.key()), userId);
    }
}

void StandinServer::saveSessions() const {
    // Without a session file, accounts and tokens live in memory only.
    if (m_sessionFile.isEmpty()) return;
    Json accounts = Json::array();
    for (const Json& u : catalogue().users()) {
        const auto id = integerField(u, "id");
        // Saves only users that were not in the catalogue when setSessionFile() ran; a user
        // without an integer id is skipped.
        if (id && !m_catalogueUserIds.contains(*id)) accounts.push_back(u);
    }
    Json tokens = Json::object();
    for (auto it = m_tokens.constBegin(); it != m_tokens.constEnd(); ++it) tokens[it.key().toStdString()] = it.value().toStdString();
    const Json j = {{"accounts", accounts}, {"tokens", tokens}};
    const QString folder = QFileInfo(m_sessionFile).absolutePath();
    // Restricts only a folder created here; one that already exists keeps its permissions.
    if (!QFileInfo::exists(folder)) {
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // QSaveFile writes to a temporary file, so an interrupted save leaves the earlier file whole.
    QSaveFile f(m_sessionFile);
    if (!f.open(QIODevice::WriteOnly)) return;
    // The temporary file, renamed into place on commit.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    f.write(QByteArray::fromStdString(j.dump()));
    f.commit();
}

QString StandinServer::userIdForToken(const QString& token) const {
    return m_tokens.value(token);
}

void StandinServer::revokeToken(const QString& token) {
    m_tokens.remove(token);
    saveSessions();
}

bool StandinServer::isAuthorizedFor(const StandinRequest& r, const QString& userId) const {
    const QString token = r.bearerToken();
    // The test for an empty userId matters: an unknown token looks up as an empty string, which
    // would otherwise equal an empty id.
    return !token.isEmpty() && !userId.isEmpty() && m_tokens.value(token) == userId;
}

StandinReply StandinServer::unauthorized() {
    return StandinReply::json(Json{{"success", false}, {"message", "No autorizado"}}, 401);
}

void StandinServer::setMediaAccessToken(const QString& token) {
    m_mediaToken = token;
}

QString StandinServer::mediaAccessToken() const {
    return m_mediaToken;
}

void StandinServer::setIdleTimeoutMs(int ms) {
    // Negative values become 0, which means no timeout. Open connections are updated here, and
    // later ones get the value when they are created.
    m_idleTimeoutMs = qMax(0, ms);
    for (StandinConnection* c : std::as_const(m_connections))
        c->setIdleTimeoutMs(m_idleTimeoutMs);
}

int StandinServer::idleTimeoutMs() const {
    return m_idleTimeoutMs;
}

void StandinServer::closeConnections() {
    // Iterates over a copy, because a closing connection reports to connectionClosed(), which
    // removes it from m_connections.
    const QList<StandinConnection*> open = m_connections;
    for (StandinConnection* c : open)
        c->closeGracefully();
}

int StandinServer::openConnections() const {
    return static_cast<int>(m_connections.size());
}

quint64 StandinServer::connectionsAccepted() const {
    // The next id is one above the last one given: after three connections it is 4, so the count
    // is 3. Closed connections are included.
    return m_nextConnectionId - 1;
}

void StandinServer::onReset(std::function<void()> callback) {
    m_resetCallbacks.push_back(std::move(callback));
}

void StandinServer::reset() {
    clearBehaviours();
    clearRequests();
    m_tokens.clear();
    m_mediaToken = QString::fromLatin1(kDefaultMediaToken);
    m_catalogue->reload();
    // Runs last, so the callbacks see the reloaded catalogue and the cleared tokens.
    for (const auto& cb : m_resetCallbacks)
        cb();
}
