// Tests of the stand-in server, driven through QNetworkAccessManager (and a raw
// QTcpSocket where exact bytes on the wire matter). Server and clients share
// this thread's event loop; every wait is on a signal.
#include "standin_catalogue.h"
#include "standin_fingerprint.h"
#include "standin_server.h"
#include "standin_song_synth.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTcpSocket>
#include <QTest>

#include <memory>

// Compares JSON values through their serialisation (QCOMPARE cannot take Json).
#define JSON_EQ(actual, expected) \
    QCOMPARE(QString::fromStdString(Json(actual).dump()), QString::fromStdString(Json(expected).dump()))

namespace {

// Parses without exceptions: the final `false` makes malformed input come back as a discarded
// value instead of a throw. Such a value is not an object, so checks like is_object() or
// contains() then fail the test cleanly.
Json parse(const QByteArray& bytes) {
    return Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
}

// A file that cannot be opened gives empty bytes, the same as an empty file. A test that depends
// on real content has to check for it, as rangeRequests does with its size check.
QByteArray readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

struct RawResponse {
    QByteArray head;
    QByteArray body;
    bool complete = false;  // head terminator seen
};

// Cuts a raw answer at the first blank line. For "HTTP/1.1 200 OK\r\n\r\nabc" the terminator is
// found at 15, so the head is the first 15 bytes and the body starts at 19. Later blank lines stay
// in the body, which matters for pipelined answers and binary media.
RawResponse splitRaw(const QByteArray& bytes) {
    RawResponse r;
    const qsizetype end = bytes.indexOf("\r\n\r\n");
    // Without a terminator the answer stopped inside the head: what came is kept as the head and
    // `complete` stays false, so a caller can tell this from a complete head with an empty body.
    if (end < 0) {
        r.head = bytes;
        return r;
    }
    r.head = bytes.left(end);
    r.body = bytes.mid(end + 4);
    r.complete = true;
    return r;
}

// Looks for a header by name, whatever its case. Splitting at '\n' leaves a '\r' on each line,
// which trimmed() removes. The ':' is part of the match so that a longer name starting with the
// same letters does not count.
bool headHas(const QByteArray& head, const QByteArray& name) {
    for (const QByteArray& line : head.split('\n'))
        if (line.trimmed().toLower().startsWith(name.toLower() + ':'))
            return true;
    return false;
}

// Returns the value of the first header of that name, with its own case kept. For "Content-Length:
// 100" the name has 14 characters, so mid(15) skips the colon too and gives " 100", trimmed to
// "100". A missing header gives a null array.
QByteArray headValue(const QByteArray& head, const QByteArray& name) {
    for (const QByteArray& line : head.split('\n')) {
        const QByteArray l = line.trimmed();
        if (l.toLower().startsWith(name.toLower() + ':'))
            return l.mid(name.size() + 1).trimmed();
    }
    return {};
}

// 16-bit mono samples of a file at 22050 Hz, as a player decodes it.
QByteArray decodedPcm(const QString& path) {
    // GStreamer has to be initialised before any pipeline is parsed. The check allows several
    // tests of one run to call this function.
    if (!gst_is_initialized()) gst_init(nullptr, nullptr);
    // The caps after audioresample force one format whatever the file holds, so byte counts
    // convert directly to time. With sync=false the sink does not wait for the clock: a
    // four-minute song is decoded as fast as the machine can, not in four minutes.
    GstElement* pipeline = gst_parse_launch(
        "filesrc name=src ! decodebin ! audioconvert ! audioresample "
        "! audio/x-raw,format=S16LE,channels=1,rate=22050 ! appsink name=sink sync=false",
        nullptr);
    if (!pipeline) return {};
    GstElement* src = gst_bin_get_by_name(GST_BIN(pipeline), "src");
    // The path is set as a property and not written into the pipeline text, where spaces or quotes
    // in it would be read as pipeline syntax. The encoded name is a temporary that lives until the
    // end of this statement, and the property keeps its own copy.
    g_object_set(src, "location", QFile::encodeName(path).constData(), nullptr);
    // gst_bin_get_by_name hands out a reference of its own, so it is given back here. The one for
    // the sink is held until the pipeline has stopped, because the loop below keeps using it.
    gst_object_unref(src);
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    QByteArray pcm;
    // Each pull blocks until a sample is ready and gives null at the end of the stream, which ends
    // the loop. The sample belongs to this code and is released on each pass. Its buffer is
    // borrowed from it, so it must be unmapped before the sample goes.
    while (GstSample* sample = gst_app_sink_pull_sample(GST_APP_SINK(sink))) {
        GstMapInfo map;
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            pcm.append(reinterpret_cast<const char*>(map.data), qsizetype(map.size));
            gst_buffer_unmap(buffer, &map);
        }
        gst_sample_unref(sample);
    }
    // A pipeline has to be back in the NULL state before its last reference is dropped; otherwise
    // its elements would be destroyed while still running.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(sink);
    gst_object_unref(pipeline);
    return pcm;
}

// Two bytes make a sample and 22050 samples a second. A song of 240 s decodes to 10584000 bytes,
// 5292000 samples, and gives 240000 ms. The product with 1000 passes the 32-bit range, so the sum
// is done in qsizetype and narrowed to int at the end. Fractions of a millisecond are cut off.
int decodedMs(const QString& path) { return int(decodedPcm(path).size() / 2 * 1000 / 22050); }

// A WAV file of 16-bit mono samples at 22050 Hz.
QByteArray wavOf(const QByteArray& pcm) {
    // Writes the low n bytes of v, lowest first, as WAV wants its numbers whatever the machine's
    // byte order. 22050 is 0x5622, so le(22050, 4) gives 22 56 00 00.
    auto le = [](quint32 v, int n) {
        QByteArray b;
        for (int i = 0; i < n; ++i) b.append(char((v >> (8 * i)) & 0xff));
        return b;
    };
    // The RIFF size counts what follows it: 4 bytes of "WAVE", 24 of the format chunk and 8 of the
    // data chunk's header make 36, plus the samples. The format fields are PCM, one channel, the
    // rate, 44100 bytes a second (22050 times 2), 2 bytes a frame and 16 bits a sample. They must
    // agree with the caps used in decodedPcm.
    return "RIFF" + le(quint32(36 + pcm.size()), 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(22050, 4) +
           le(44100, 4) + le(2, 2) + le(16, 2) + "data" + le(quint32(pcm.size()), 4) + pcm;
}

}  // namespace

// Qt Test runs each private slot as a test, with init() before and cleanup() after it, and takes
// the rows of a test from the slot of the same name ending in _data. Every test therefore begins
// with a fresh server, an empty request log and a client with no open connections, which is why
// exact counts can be compared.
class TstStandinServer : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<StandinServer> server;
    // Replies are created as children of this manager while the tests hold them in unique_ptr. A
    // reply must therefore be gone before the manager is: in most tests it dies with the test's
    // scope, before cleanup() runs.
    std::unique_ptr<QNetworkAccessManager> nam;

    QUrl url(const QString& pathAndQuery) const {
        // The text is taken as already encoded, so "%2F" or "%2B" written in a test goes out as
        // such and is not decoded or encoded again. Strict mode makes a malformed address invalid
        // instead of repairing it. Paths start with '/', as the base URL has none at its end.
        return QUrl::fromEncoded((server->baseUrl() + pathAndQuery).toUtf8(), QUrl::StrictMode);
    }

    // Sends and waits for the reply to finish. The reply is owned by the caller.
    std::unique_ptr<QNetworkReply> send(const QByteArray& verb, const QString& pathAndQuery,
                                        const QList<QPair<QByteArray, QByteArray>>& headers = {},
                                        const QByteArray& body = {}) {
        QNetworkRequest req(url(pathAndQuery));
        for (const auto& [k, v] : headers)
            req.setRawHeader(k, v);
        std::unique_ptr<QNetworkReply> reply(nam->sendCustomRequest(req, verb, body));
        // The result of the wait is not passed on. A reply that timed out shows up in the caller
        // as status 0, so the caller's own comparison fails. After a normal finish the body is
        // still buffered in the reply and can be read at leisure.
        waitFinished(reply.get());
        return reply;
    }

    std::unique_ptr<QNetworkReply> get(const QString& pathAndQuery,
                                       const QList<QPair<QByteArray, QByteArray>>& headers = {}) {
        return send("GET", pathAndQuery, headers);
    }

    // A reply that has already finished will not emit the signal again, so that case is answered
    // first; a spy made too late would sit out the whole timeout. The wait runs the event loop,
    // which is also what lets the server in this thread do its work.
    static bool waitFinished(QNetworkReply* reply, int timeoutMs = 10000) {
        if (reply->isFinished())
            return true;
        QSignalSpy spy(reply, &QNetworkReply::finished);
        return spy.wait(timeoutMs);
    }

    // Gives 0 when no status line was received, for example after a reset or a timeout, because
    // the attribute is then an invalid QVariant. No expected status can be mistaken for it.
    static int status(QNetworkReply* r) {
        return r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }

    // Opens a connection, sends `bytes`, and collects everything the server
    // sends until it closes the connection (or the timeout passes).
    QByteArray rawExchange(const QByteArray& bytes, bool* closed = nullptr, int timeoutMs = 5000) {
        QTcpSocket s;
        // The spy exists before connectToHost, so a connection made quickly is not missed. The
        // state is looked at before waiting for the same reason.
        QSignalSpy connected(&s, &QTcpSocket::connected);
        s.connectToHost(QHostAddress(QHostAddress::LocalHost), server->port());
        if (s.state() != QAbstractSocket::ConnectedState && !connected.wait(timeoutMs))
            return {};
        QByteArray got;
        // Data is gathered as it arrives, while the wait below runs the event loop. The socket is
        // the context object as well, so the connection ends with it and the lambda does not
        // outlive `got`.
        connect(&s, &QTcpSocket::readyRead, &s, [&] { got += s.readAll(); });
        // Made before the request is written, so that the close cannot come before anyone listens
        // for it.
        QSignalSpy disconnected(&s, &QTcpSocket::disconnected);
        s.write(bytes);
        const bool wasClosed = disconnected.wait(timeoutMs);
        // Picks up bytes that were still in the socket's buffer when the close was signalled.
        // Without it the tail of an answer could be lost and exact body comparisons would fail.
        got += s.readAll();
        // False means the timeout passed with the connection still open. A test of a kept-alive
        // exchange therefore needs a "Connection: close" in its last request, or it waits for the
        // full timeout. When no connection could be made, the flag is not written.
        if (closed)
            *closed = wasClosed;
        return got;
    }

private slots:
    // A failed check here makes Qt Test skip the test itself, so the tests can take a loaded
    // catalogue and a listening server for granted. start() returns 0 when it could not listen.
    void init() {
        server = std::make_unique<StandinServer>();
        QVERIFY(server->catalogue().isLoaded());
        QVERIFY(server->start() != 0);
        nam = std::make_unique<QNetworkAccessManager>();
    }

    // The client goes first, so its connections are dropped while the server still exists.
    void cleanup() {
        nam.reset();
        server.reset();
    }

    void urls() {
        QVERIFY(server->port() != 0);
        QCOMPARE(server->baseUrl(), QStringLiteral("http://127.0.0.1:%1").arg(server->port()));
        QCOMPARE(server->apiBaseUrl(), server->baseUrl() + QStringLiteral("/api/v3"));
    }

    void jsonRoute() {
        auto r = get(QStringLiteral("/api/v3/app/config"));
        QCOMPARE(r->error(), QNetworkReply::NoError);
        QCOMPARE(status(r.get()), 200);
        QCOMPARE(r->rawHeader("Content-Type"), QByteArray("application/json"));
        const QByteArray body = r->readAll();
        // The announced length is compared with the bytes received, which would catch a length
        // counted in characters instead of encoded bytes.
        QCOMPARE(r->rawHeader("Content-Length").toInt(), body.size());
        const Json j = parse(body);
        QVERIFY(j.is_object());
        // The keys are collected in iteration order and compared as a list. The expected order is
        // not alphabetical, so this holds only while Json keeps the order of insertion; a sorted
        // map type would fail here.
        std::vector<std::string> keys;
        for (auto it = j.begin(); it != j.end(); ++it)
            keys.push_back(it.key());
        QCOMPARE(keys, (std::vector<std::string>{"version_minima", "version_actual", "mensaje", "mantenimiento"}));
        QCOMPARE(j["version_minima"].get<std::string>(), std::string("1.0.0"));
        QCOMPARE(j["mantenimiento"].get<bool>(), false);
    }

    void notFoundAndWrongMethod() {
        auto r = get(QStringLiteral("/api/v3/no/existe"));
        QCOMPARE(status(r.get()), 404);
        QCOMPARE(r->rawHeader("Content-Type"), QByteArray("application/json"));
        JSON_EQ(parse(r->readAll()), Json({{"error", "not found"}}));

        // The path is known but not for this verb, so the answer is 405 with the allowed verbs, in
        // contrast to the 404 for a path without a route.
        auto m = send("DELETE", QStringLiteral("/api/v3/app/config"));
        QCOMPARE(status(m.get()), 405);
        QCOMPARE(m->rawHeader("Allow"), QByteArray("GET"));

        // Refused requests are logged like others, and the count goes by path: the DELETE is
        // counted for the config path although no handler took it.
        QCOMPARE(server->countRequests(QStringLiteral("/api/v3/no/existe")), 1);
        QCOMPARE(server->countRequests(QStringLiteral("/api/v3/app/config")), 1);
    }

    void requestLog() {
        // The clock is read on both sides of the exchange, so that the logged arrival time can be
        // checked against a closed interval further down. The spy must exist before the request is
        // sent.
        QSignalSpy received(server.get(), &StandinServer::requestReceived);
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        // The query holds the awkward cases at once: a key given twice, an order that is not
        // alphabetical, a '+' that stands for a space and a "%2B" that stands for a real plus. No
        // route has this path, so the answer is 404 and the log is what is tested.
        auto r = send("POST", QStringLiteral("/api/v3/eco?b=2&a=1&a=3&texto=hola+mundo&signo=1%2B1"),
                      {{"X-Prueba", "valor"}, {"Authorization", "Bearer abc.def"}, {"Content-Type", "application/json"}},
                      R"({"k": 1, "lista": [true]})");
        QCOMPARE(status(r.get()), 404);
        const qint64 after = QDateTime::currentMSecsSinceEpoch();

        QCOMPARE(received.count(), 1);
        QCOMPARE(received.first().at(0).toString(), QStringLiteral("POST"));
        // The path in the signal comes without the query string.
        QCOMPARE(received.first().at(1).toString(), QStringLiteral("/api/v3/eco"));

        const QList<StandinRequest> log = server->requests();
        QCOMPARE(log.size(), 1);
        const StandinRequest& q = log.first();
        QCOMPARE(q.method, QByteArray("POST"));
        QCOMPARE(q.path, QStringLiteral("/api/v3/eco"));
        QCOMPARE(q.rawPath, QByteArray("/api/v3/eco"));
        QCOMPARE(q.httpVersion, QByteArray("HTTP/1.1"));
        // Five items: b, a, a, texto, signo. They stay in the order sent and the second `a` does
        // not replace the first.
        const auto items = q.query.queryItems(QUrl::FullyDecoded);
        QCOMPARE(items.size(), 5);
        QCOMPARE(items[0], qMakePair(QStringLiteral("b"), QStringLiteral("2")));
        QCOMPARE(items[1], qMakePair(QStringLiteral("a"), QStringLiteral("1")));
        QCOMPARE(items[2], qMakePair(QStringLiteral("a"), QStringLiteral("3")));
        // QUrlQuery leaves a '+' as it is, so turning it into a space is the server's own work. It
        // has to happen before "%2B" is decoded: the other way round, "1%2B1" would first become
        // "1+1" and then "1 1".
        QCOMPARE(q.queryValue(QStringLiteral("texto")), QStringLiteral("hola mundo"));
        QCOMPARE(q.queryValue(QStringLiteral("signo")), QStringLiteral("1+1"));
        QCOMPARE(q.queryValue(QStringLiteral("nada"), QStringLiteral("x")), QStringLiteral("x"));
        QCOMPARE(q.header("x-prueba"), QByteArray("valor"));
        QCOMPARE(q.header("X-PRUEBA"), QByteArray("valor"));
        // A missing header is null and not merely empty, so it can be told from a header sent with
        // no value.
        QVERIFY(q.header("X-Ausente").isNull());
        QVERIFY(!q.hasHeader("X-Ausente"));
        QCOMPARE(q.bearerToken(), QStringLiteral("abc.def"));
        QCOMPARE(q.body, QByteArray(R"({"k": 1, "lista": [true]})"));
        const auto j = q.json();
        QVERIFY(j.has_value());
        QCOMPARE((*j)["k"].get<int>(), 1);
        QVERIFY(q.receivedAtMs >= before && q.receivedAtMs <= after);
        QVERIFY(q.connectionId != 0);
        // Lookup ignores case, but the list itself keeps the names as the client spelled them.
        bool sawHeader = false;
        for (const auto& [k, v] : q.headers)
            sawHeader |= (k == "X-Prueba" && v == "valor");
        QVERIFY(sawHeader);

        QCOMPARE(server->requestsTo(QStringLiteral("/api/v3/eco")).size(), 1);
        // A pattern ending in '*' matches by prefix, while a plain one has to match the whole
        // path: "/api/v3/ec" does not count "/api/v3/eco".
        QCOMPARE(server->countRequests(QStringLiteral("/api/v3/*")), 1);
        QCOMPARE(server->countRequests(QStringLiteral("/api/v3/ec")), 0);
        server->clearRequests();
        QVERIFY(server->requests().isEmpty());
    }

    // A body that is not JSON gives an empty optional, not an exception, and a request without an
    // Authorization header gives an empty token. The request is logged in either case.
    void requestWithoutJsonBody() {
        auto r = send("POST", QStringLiteral("/api/v3/eco"), {}, "{not json");
        QCOMPARE(server->requests().size(), 1);
        QVERIFY(!server->requests().first().json().has_value());
        QVERIFY(server->requests().first().bearerToken().isEmpty());
    }

    // A behaviour with times = 1 is used up by the first matching request, and the next one gets
    // the route's normal answer. With a status and no body set, the server fills in a JSON error
    // that carries the reason phrase of that status.
    void behaviourStatusOnce() {
        StandinBehaviour b;
        b.status = 500;
        b.times = 1;
        server->setBehaviour(QStringLiteral("/api/v3/app/config"), b);

        auto first = get(QStringLiteral("/api/v3/app/config"));
        QCOMPARE(status(first.get()), 500);
        QCOMPARE(first->rawHeader("Content-Type"), QByteArray("application/json"));
        JSON_EQ(parse(first->readAll()), Json({{"error", "Internal Server Error"}}));

        auto second = get(QStringLiteral("/api/v3/app/config"));
        QCOMPARE(status(second.get()), 200);
        QVERIFY(parse(second->readAll()).contains("version_actual"));
        QCOMPARE(server->countRequests(QStringLiteral("/api/v3/app/config")), 2);
    }

    void behaviourBodyAndContentType() {
        StandinBehaviour b;
        // With a body but no status set, the answer keeps 200. The content type "-" is a special
        // value that leaves the header out altogether, as the check on hasRawHeader shows.
        b.body = "{not json";
        b.contentType = "-";
        server->setBehaviour(QStringLiteral("/api/v3/app/*"), b, "GET");

        auto r = get(QStringLiteral("/api/v3/app/config"));
        QCOMPARE(status(r.get()), 200);
        QVERIFY(!r->hasRawHeader("Content-Type"));
        QCOMPARE(r->readAll(), QByteArray("{not json"));

        // Set for GET only: a POST is not affected.
        auto p = send("POST", QStringLiteral("/api/v3/app/config"));
        // The 405 comes from the ordinary route handling, which shows that the GET behaviour was
        // passed over.
        QCOMPARE(status(p.get()), 405);

        StandinBehaviour t;
        t.status = 503;
        t.body = "<html>caído</html>";
        t.contentType = "text/html";
        server->setBehaviour(QStringLiteral("/api/v3/app/config"), t);
        auto h = get(QStringLiteral("/api/v3/app/config"));
        QCOMPARE(status(h.get()), 503);
        QCOMPARE(h->rawHeader("Content-Type"), QByteArray("text/html"));
        QCOMPARE(h->readAll(), QByteArray("<html>caído</html>"));

        server->clearBehaviours();
        auto n = get(QStringLiteral("/api/v3/app/config"));
        QCOMPARE(status(n.get()), 200);
        QCOMPARE(n->rawHeader("Content-Type"), QByteArray("application/json"));
    }

    void delay() {
        StandinBehaviour b;
        b.delayMs = 300;
        server->setBehaviour(QStringLiteral("/api/v3/app/config"), b);
        // Started before the request is sent, so the measured time includes the exchange itself.
        // For the delayed path it serves as a lower bound, and a slow machine cannot make that
        // check fail.
        QElapsedTimer t;
        t.start();
        auto r = get(QStringLiteral("/api/v3/app/config"));
        QCOMPARE(status(r.get()), 200);
        QVERIFY2(t.elapsed() >= 300, qPrintable(QString::number(t.elapsed())));

        // Other paths are not delayed.
        t.restart();
        auto other = get(QStringLiteral("/api/v3/busqueda/populares"));
        QCOMPARE(status(other.get()), 200);
        QVERIFY2(t.elapsed() < 300, qPrintable(QString::number(t.elapsed())));
    }

    void headThenPause() {
        StandinBehaviour b;
        b.headThenPauseMs = 400;
        server->setBehaviour(QStringLiteral("/media/canciones/1.mp3"), b);

        QElapsedTimer t;
        t.start();
        // Sent without the get() helper, because that one runs the event loop until the reply is
        // finished. The slots below must be connected before the loop runs, or the moment the head
        // arrives would be missed.
        std::unique_ptr<QNetworkReply> r(nam->get(QNetworkRequest(url(QStringLiteral("/media/canciones/1.mp3")))));
        // -1 stands for "not seen yet". Since a real time may be 0, the slots test for a negative
        // value and so record the first occurrence only.
        qint64 metaAt = -1;
        qint64 firstDataAt = -1;
        qint64 bytesAtMeta = -1;
        int statusAtMeta = 0;
        connect(r.get(), &QNetworkReply::metaDataChanged, this, [&] {
            if (metaAt < 0) {
                metaAt = t.elapsed();
                // Read inside the slot, at the moment the head is announced. A value of 0 shows
                // that the head travelled alone, without a first piece of the body behind it.
                bytesAtMeta = r->bytesAvailable();
                statusAtMeta = status(r.get());
            }
        });
        connect(r.get(), &QNetworkReply::readyRead, this, [&] {
            if (firstDataAt < 0)
                firstDataAt = t.elapsed();
        });
        QVERIFY(waitFinished(r.get()));
        const qint64 finishedAt = t.elapsed();
        QCOMPARE(r->error(), QNetworkReply::NoError);
        QVERIFY(metaAt >= 0);
        QCOMPARE(statusAtMeta, 200);
        QCOMPARE(bytesAtMeta, 0);
        // The gap is measured at the client, where a head noticed late shortens it: a head sent at
        // 0 and seen at 20 ms leaves 380 ms of a 400 ms pause. The bound of 350 allows for that.
        // If no data came at all, firstDataAt is still -1 and the check fails.
        QVERIFY2(firstDataAt - metaAt >= 350,
                 qPrintable(QStringLiteral("meta %1 data %2 finished %3").arg(metaAt).arg(firstDataAt).arg(finishedAt)));
        QCOMPARE(r->readAll(), readFile(server->catalogue().songMediaPath(1)));
    }

    void cutBody() {
        StandinBehaviour b;
        b.cutBodyAfterBytes = 100;
        server->setBehaviour(QStringLiteral("/media/canciones/1.mp3"), b);
        const QByteArray file = readFile(server->catalogue().songMediaPath(1));

        // On the wire: the full Content-Length is announced, 100 bytes follow, then the close.
        bool closed = false;
        // The request does not ask for a close, so the close seen here is the effect of the cut
        // and not of ordinary connection handling.
        const RawResponse raw = splitRaw(rawExchange("GET /media/canciones/1.mp3 HTTP/1.1\r\nHost: x\r\n\r\n", &closed));
        QVERIFY(closed);
        QVERIFY(raw.complete);
        QVERIFY(raw.head.startsWith("HTTP/1.1 200 OK"));
        QCOMPARE(headValue(raw.head, "Content-Length").toLongLong(), file.size());
        QCOMPARE(raw.body, file.left(100));

        // Through Qt: the download fails.
        auto r = get(QStringLiteral("/media/canciones/1.mp3"));
        // Qt compares what it received with the announced Content-Length. A close before that many
        // bytes is an error to it, unlike the close that ends a body without a length in
        // omitContentLength.
        QCOMPARE(r->error(), QNetworkReply::RemoteHostClosedError);
    }

    void resetConnection() {
        StandinBehaviour b;
        b.resetConnection = true;
        server->setBehaviour(QStringLiteral("/api/v3/app/config"), b);

        bool closed = false;
        // Done over a raw socket first, where it can be seen that not one byte of an answer
        // arrives before the connection dies.
        const QByteArray got = rawExchange("GET /api/v3/app/config HTTP/1.1\r\nHost: x\r\n\r\n", &closed);
        QVERIFY(closed);
        QVERIFY(got.isEmpty());

        // Qt resends once on its own when a connection dies before any answer
        // byte, so a lasting reset is what a client sees as an error.
        auto r = get(QStringLiteral("/api/v3/app/config"));
        QCOMPARE(r->error(), QNetworkReply::RemoteHostClosedError);
        // One request came from the raw exchange and at least two from Qt, the first attempt and
        // its resend. The bound is open above, so it does not depend on how often Qt tries.
        QVERIFY(server->countRequests(QStringLiteral("/api/v3/app/config")) >= 3);

        // The server itself is fine afterwards.
        server->clearBehaviours();
        auto ok = get(QStringLiteral("/api/v3/app/config"));
        QCOMPARE(status(ok.get()), 200);
    }

    // Shows which behaviours keep a route's handler from running. An error status and a reset take
    // the place of the handler, so its side effects do not happen; a delay only postpones it. A
    // test can thus resend after a failure and find the state changed once.
    void behavioursAndRouteSideEffects() {
        int calls = 0;
        // The counter is captured by reference, so it has to live as long as requests can reach
        // this route, which here is until the end of the test.
        server->on("POST", QStringLiteral("/api/v3/contador"), [&calls](StandinRequest&) {
            ++calls;
            return StandinReply::json(Json{{"llamadas", calls}}, 201);
        });
        StandinBehaviour fail;
        fail.status = 500;
        fail.times = 1;
        server->setBehaviour(QStringLiteral("/api/v3/contador"), fail);
        QCOMPARE(status(send("POST", QStringLiteral("/api/v3/contador")).get()), 500);
        QCOMPARE(calls, 0);

        StandinBehaviour reset;
        reset.resetConnection = true;
        reset.times = 1;
        server->setBehaviour(QStringLiteral("/api/v3/contador"), reset);
        bool closed = false;
        // A raw socket sends exactly once, so no resend by Qt can add to the count at the end.
        // "Content-Length: 0" tells the server that the POST is complete with its head.
        QVERIFY(rawExchange("POST /api/v3/contador HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n", &closed).isEmpty());
        QVERIFY(closed);
        QCOMPARE(calls, 0);

        StandinBehaviour slow;
        slow.delayMs = 50;
        slow.times = 1;
        server->setBehaviour(QStringLiteral("/api/v3/contador"), slow);
        auto r = send("POST", QStringLiteral("/api/v3/contador"));
        QCOMPARE(status(r.get()), 201);
        QCOMPARE(calls, 1);
        // The failed, the reset and the delayed request are all logged, although the handler ran
        // for one of them. The log counts what arrived and `calls` counts what was carried out.
        QCOMPARE(server->countRequests(QStringLiteral("/api/v3/contador")), 3);
    }

    // With times = 1 the reset hits the first attempt and Qt's own resend gets the normal answer.
    // The client sees a plain success, and the count of 2 in the log is the trace of what
    // happened. To make a client see an error, the reset has to last, as in resetConnection.
    void singleResetIsRetriedByQt() {
        StandinBehaviour b;
        b.resetConnection = true;
        b.times = 1;
        server->setBehaviour(QStringLiteral("/api/v3/app/config"), b);
        auto r = get(QStringLiteral("/api/v3/app/config"));
        QCOMPARE(r->error(), QNetworkReply::NoError);
        QCOMPARE(status(r.get()), 200);
        QCOMPARE(server->countRequests(QStringLiteral("/api/v3/app/config")), 2);
    }

    // The two settings combine: the server holds the request for the delay and then drops the
    // connection, still without sending a byte.
    void resetAfterDelay() {
        StandinBehaviour b;
        b.resetConnection = true;
        b.delayMs = 200;
        server->setBehaviour(QStringLiteral("/api/v3/app/config"), b);
        QElapsedTimer t;
        t.start();
        bool closed = false;
        const QByteArray got = rawExchange("GET /api/v3/app/config HTTP/1.1\r\nHost: x\r\n\r\n", &closed);
        QVERIFY(closed);
        QVERIFY(got.isEmpty());
        QVERIFY(t.elapsed() >= 200);
    }

    // With neither a length nor chunking, the close of the connection is what marks the end of the
    // body. The answer therefore has to say "Connection: close", and Qt accepts that close as a
    // normal end.
    void omitContentLength() {
        StandinBehaviour b;
        b.omitContentLength = true;
        server->setBehaviour(QStringLiteral("/media/canciones/2.mp3"), b);
        const QByteArray file = readFile(server->catalogue().songMediaPath(2));

        bool closed = false;
        const RawResponse raw = splitRaw(rawExchange("GET /media/canciones/2.mp3 HTTP/1.1\r\nHost: x\r\n\r\n", &closed));
        QVERIFY(closed);
        QVERIFY(!headHas(raw.head, "Content-Length"));
        QVERIFY(!headHas(raw.head, "Transfer-Encoding"));
        QCOMPARE(headValue(raw.head, "Connection"), QByteArray("close"));
        QCOMPARE(raw.body, file);

        auto r = get(QStringLiteral("/media/canciones/2.mp3"));
        QCOMPARE(r->error(), QNetworkReply::NoError);
        QVERIFY(!r->hasRawHeader("Content-Length"));
        QCOMPARE(r->readAll(), file);
    }

    void chunkedBody() {
        StandinBehaviour b;
        b.chunked = true;
        server->setBehaviour(QStringLiteral("/api/v3/app/config"), b);
        auto r = get(QStringLiteral("/api/v3/app/config"));
        QCOMPARE(r->error(), QNetworkReply::NoError);
        // Qt takes the chunk framing off before handing over the body, so the missing
        // Content-Length is what shows here that the body was not sent in the ordinary way.
        QVERIFY(!r->hasRawHeader("Content-Length"));
        QVERIFY(parse(r->readAll()).contains("version_minima"));
        // The connection stays usable.
        auto again = get(QStringLiteral("/api/v3/busqueda/populares"));
        QCOMPARE(status(again.get()), 200);
        // The last chunk marks the end of the body, so no close is needed. A count of 1 shows that
        // the second request went over the same connection, and that no stray framing bytes were
        // left on it.
        QCOMPARE(server->connectionsAccepted(), quint64(1));
    }

    void rangeRequests_data() {
        QTest::addColumn<bool>("longFile");
        QTest::newRow("seed clip") << false;
        // A song-sized file is sent from a mapping, piece by piece.
        QTest::newRow("long file") << true;
    }
    void rangeRequests() {
        QFETCH(bool, longFile);
        QTemporaryDir dir;
        QString path = server->catalogue().songMediaPath(1);
        // This name hides the url() helper inside this test. get() is a member of its own and
        // still calls the helper.
        QString url = QStringLiteral("/media/canciones/1.mp3");
        if (longFile) {
            path = dir.filePath(QStringLiteral("long.mp3"));
            // 3 MiB plus 17 is 3145745, an odd number, so the last piece is a short one for any
            // even piece size. That covers the end of a transfer made in pieces.
            QByteArray bytes(3 * 1024 * 1024 + 17, Qt::Uninitialized);
            // i * 131 alone repeats every 256 bytes, so a piece sent from a wrong offset could
            // look right. The slow term i / 977 breaks the repetition: byte 0 is 0, while byte
            // 1024 is 1.
            for (qsizetype i = 0; i < bytes.size(); ++i) bytes[i] = char((i * 131 + i / 977) & 0xff);
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(bytes);
            // Closing writes out what is still buffered, so the server and readFile below see the
            // whole file. The temporary folder is declared at the top of the test and so outlives
            // the exchanges.
            out.close();
            url = QStringLiteral("/test/long.mp3");
            // The path is captured by value, because the handler is kept in the server and runs
            // after this block has ended.
            server->on("GET", url, [path](StandinRequest&) { return StandinReply::file(path, "audio/mpeg"); });
            // A dripped answer first, on the same connection: the long file
            // after it still goes out at the socket's pace.
            server->on("GET", QStringLiteral("/test/drip"),
                       [](StandinRequest&) { return StandinReply::text(QByteArray(200, 'x'), 200); });
            // The 200 bytes go out in steps of 64, 64, 64 and 8, so the drip is still a sequence
            // of several writes when it hands over the connection.
            StandinBehaviour drip;
            drip.dripBytes = 64;
            drip.dripIntervalMs = 1;
            server->setBehaviour(QStringLiteral("/test/drip"), drip);
            auto dripped = get(QStringLiteral("/test/drip"));
            QCOMPARE(status(dripped.get()), 200);
            QCOMPARE(dripped->readAll(), QByteArray(200, 'x'));
        }
        const QByteArray file = readFile(path);
        // The ranges below reach offset 1000, so the file has to be longer than that. The check
        // also stops the test when the file could not be read.
        QVERIFY(file.size() > 1000);
        const QByteArray size = QByteArray::number(file.size());

        auto whole = get(url);
        QCOMPARE(status(whole.get()), 200);
        QCOMPARE(whole->rawHeader("Content-Type"), QByteArray("audio/mpeg"));
        QCOMPARE(whole->rawHeader("Accept-Ranges"), QByteArray("bytes"));
        QCOMPARE(whole->readAll(), file);

        // Both ends of a range are included: 100-199 is 100 bytes, which is mid(100, 100). The
        // total after the slash is the size of the whole file, not of the slice.
        auto mid = get(url, {{"Range", "bytes=100-199"}});
        QCOMPARE(status(mid.get()), 206);
        QCOMPARE(mid->rawHeader("Content-Range"), "bytes 100-199/" + size);
        QCOMPARE(mid->rawHeader("Content-Length"), QByteArray("100"));
        QCOMPARE(mid->rawHeader("Content-Type"), QByteArray("audio/mpeg"));
        QCOMPARE(mid->readAll(), file.mid(100, 100));

        // An open end means up to the last byte, whose index is the size minus one. For the long
        // file that is 3145744.
        auto open = get(url, {{"Range", "bytes=1000-"}});
        QCOMPARE(status(open.get()), 206);
        QCOMPARE(open->rawHeader("Content-Range"),
                 "bytes 1000-" + QByteArray::number(file.size() - 1) + '/' + size);
        QCOMPARE(open->readAll(), file.mid(1000));

        // A number after a bare '-' counts from the end, so this asks for the last 50 bytes and
        // not for bytes 0 to 50.
        auto suffix = get(url, {{"Range", "bytes=-50"}});
        QCOMPARE(status(suffix.get()), 206);
        QCOMPARE(suffix->readAll(), file.right(50));

        auto beyond = get(url, {{"Range", "bytes=" + size + "-"}});
        QCOMPARE(status(beyond.get()), 416);
        QCOMPARE(beyond->rawHeader("Content-Range"), "bytes */" + size);

        // An end past the last byte is cut back to it and is no error. The answer is 206 even
        // though it carries the whole file, because a range was asked for.
        auto past = get(url, {{"Range", "bytes=0-99999999"}});
        QCOMPARE(status(past.get()), 206);
        QCOMPARE(past->readAll(), file);

        // All of it went over one kept-alive connection.
        QCOMPARE(server->connectionsAccepted(), quint64(1));
    }

    // The sizes sit on both sides of 65536, where the checks below change, and include bodies too
    // small for a clip and one with no bytes at all.
    void preloadBodiesOfAnExactSize_data() {
        QTest::addColumn<int>("bytes");
        QTest::newRow("one under the floor") << 65535;
        QTest::newRow("at the floor") << 65536;
        QTest::newRow("one over") << 65537;
        QTest::newRow("smaller than the clip") << 100;
        QTest::newRow("empty") << 0;
    }
    void preloadBodiesOfAnExactSize() {
        QFETCH(int, bytes);
        const QString path = QStringLiteral("/media/precarga/%1/7.mp3").arg(bytes);
        auto whole = get(path);
        QCOMPARE(status(whole.get()), 200);
        QCOMPARE(whole->rawHeader("Content-Type"), QByteArray("audio/mpeg"));
        QCOMPARE(whole->rawHeader("Accept-Ranges"), QByteArray("bytes"));
        const QByteArray body = whole->readAll();
        QCOMPARE(body.size(), bytes);
        // A body shorter than three bytes cannot hold the tag's mark, so the empty row is left
        // out. The 100-byte row must still begin with it.
        if (bytes >= 3) QVERIFY(body.startsWith("ID3"));
        // From this size on the end of the body is compared with the clip. Smaller bodies are
        // checked for their exact length and their first bytes.
        if (bytes >= 65536) {
            // The seed clip follows the padding tag, whole.
            const QByteArray clip = readFile(QDir(server->mediaDir()).filePath(QStringLiteral("clips/pista_1.mp3")));
            QVERIFY(body.endsWith(clip));
        }
        // Asked for a range: that slice, as 206.
        if (bytes >= 200) {
            auto slice = get(path, {{"Range", "bytes=100-199"}});
            QCOMPARE(status(slice.get()), 206);
            QCOMPARE(slice->rawHeader("Content-Range"), "bytes 100-199/" + QByteArray::number(bytes));
            QCOMPARE(slice->readAll(), body.mid(100, 100));
        }
        // Not asked, answered as 206 anyway.
        auto partial = get(path + QStringLiteral("?respuesta=206"));
        // This holds for each row, the empty body included: the status follows the query parameter
        // and not the presence of a Range header.
        QCOMPARE(status(partial.get()), 206);
        QCOMPARE(partial->readAll(), body);
    }

    // A size that is no number, a negative one and one beyond a 32-bit int (99999999999 against
    // 2147483647) are all answered with 404, not with an error of the server or an oversized body.
    void preloadBodyOfABadSizeIsNotFound() {
        for (const char* p : {"/media/precarga/x/7.mp3", "/media/precarga/-1/7.mp3", "/media/precarga/99999999999/7.mp3"})
            QCOMPARE(status(get(QString::fromLatin1(p)).get()), 404);
    }

    void headRequest() {
        const QByteArray file = readFile(server->catalogue().songMediaPath(3));
        std::unique_ptr<QNetworkReply> r(nam->head(QNetworkRequest(url(QStringLiteral("/media/canciones/3.mp3")))));
        QVERIFY(waitFinished(r.get()));
        QCOMPARE(r->error(), QNetworkReply::NoError);
        QCOMPARE(status(r.get()), 200);
        // A HEAD answer announces the length a GET would have but sends no body. The plain GET
        // after it would go wrong if body bytes had been left on a reused connection.
        QCOMPARE(r->rawHeader("Content-Length").toLongLong(), file.size());
        QVERIFY(r->readAll().isEmpty());
        auto after = get(QStringLiteral("/api/v3/app/config"));
        QCOMPARE(status(after.get()), 200);
    }

    void mediaRoutes() {
        // Every song has its own URL, whichever clip plays behind it.
        auto song = get(QStringLiteral("/media/canciones/24.mp3?calidad=alta"));
        QCOMPARE(status(song.get()), 200);
        QCOMPARE(song->rawHeader("Content-Type"), QByteArray("audio/mpeg"));
        QCOMPARE(song->readAll(), readFile(server->catalogue().songMediaPath(24)));
        // Three ways to miss: an extension other than the song's own, an id that is not in the
        // catalogue, and an id that is not a number.
        QCOMPARE(status(get(QStringLiteral("/media/canciones/24.ogg")).get()), 404);
        QCOMPARE(status(get(QStringLiteral("/media/canciones/999.mp3")).get()), 404);
        QCOMPARE(status(get(QStringLiteral("/media/canciones/uno.mp3")).get()), 404);

        // The 5 in this path picks the song; the body is that of song 5, with the number and the
        // query after it making no difference to it.
        auto part = get(QStringLiteral("/library/parts/5/4711/file.mp3?quality=320"));
        QCOMPARE(status(part.get()), 200);
        QCOMPARE(part->rawHeader("Content-Type"), QByteArray("audio/mpeg"));
        QCOMPARE(part->readAll(), readFile(server->catalogue().songMediaPath(5)));

        auto jpg = get(QStringLiteral("/media/covers/1.jpg"));
        QCOMPARE(status(jpg.get()), 200);
        QCOMPARE(jpg->rawHeader("Content-Type"), QByteArray("image/jpeg"));
        // Checks the first bytes as well as the header, so a wrong file under the right content
        // type is caught. In "\x89PNG" the escape ends at the P, which is not a hex digit.
        QVERIFY(jpg->readAll().startsWith("\xFF\xD8"));
        auto png = get(QStringLiteral("/media/covers/artista_2.png"));
        QCOMPARE(png->rawHeader("Content-Type"), QByteArray("image/png"));
        QVERIFY(png->readAll().startsWith("\x89PNG"));
        // Decoded, the name is "../../data/users.json", which points out of the covers folder. The
        // encoded slashes keep it one segment, so it reaches the covers route as a single name and
        // has to be refused there.
        QCOMPARE(status(get(QStringLiteral("/media/covers/..%2F..%2Fdata%2Fusers.json")).get()), 404);
        QCOMPARE(status(get(QStringLiteral("/media/covers/99.jpg")).get()), 404);
    }

    void mediaToken() {
        QCOMPARE(server->mediaAccessToken(), QStringLiteral("STANDINMEDIATOKEN001"));
        const QByteArray file = readFile(server->catalogue().songMediaPath(4));

        auto ok = get(QStringLiteral("/media/reproduciendo/4.mp3?token=STANDINMEDIATOKEN001&calidad=baja"));
        QCOMPARE(status(ok.get()), 200);
        QCOMPARE(ok->rawHeader("Content-Type"), QByteArray("audio/mpeg"));
        QCOMPARE(ok->readAll(), file);

        auto ranged = get(QStringLiteral("/media/reproduciendo/4.mp3?token=STANDINMEDIATOKEN001"),
                          {{"Range", "bytes=10-19"}});
        QCOMPARE(status(ranged.get()), 206);
        QCOMPARE(ranged->readAll(), file.mid(10, 10));

        // A wrong token and a missing one get the same 403, so a client cannot tell the two apart.
        QCOMPARE(status(get(QStringLiteral("/media/reproduciendo/4.mp3?token=WRONGTOKEN0000000000")).get()), 403);
        QCOMPARE(status(get(QStringLiteral("/media/reproduciendo/4.mp3")).get()), 403);

        // The new token counts from the next request on, and the old one stops working at the same
        // moment; the server does not accept both.
        server->setMediaAccessToken(QStringLiteral("ABCDEFGHIJ0123456789"));
        QCOMPARE(status(get(QStringLiteral("/media/reproduciendo/4.mp3?token=STANDINMEDIATOKEN001")).get()), 403);
        QCOMPARE(status(get(QStringLiteral("/media/reproduciendo/4.mp3?token=ABCDEFGHIJ0123456789")).get()), 200);
    }

    void keepAlive() {
        auto a = get(QStringLiteral("/api/v3/app/config"));
        // Sent after the first reply has finished, so Qt has an idle connection to use again. Sent
        // side by side, the two would go over separate connections.
        auto b = get(QStringLiteral("/api/v3/busqueda/populares"));
        QCOMPARE(status(a.get()), 200);
        QCOMPARE(status(b.get()), 200);
        QCOMPARE(a->rawHeader("Connection"), QByteArray("keep-alive"));
        QCOMPARE(server->connectionsAccepted(), quint64(1));
        const auto log = server->requests();
        QCOMPARE(log.size(), 2);
        QCOMPARE(log[0].connectionId, log[1].connectionId);
    }

    void pipelining() {
        // Three requests are written at once, before any answer. The server must answer them one
        // by one and in order, the 404 included. The last one asks for the close, which is what
        // ends rawExchange before its timeout.
        bool closed = false;
        const QByteArray got = rawExchange("GET /api/v3/app/config HTTP/1.1\r\nHost: x\r\n\r\n"
                                           "GET /api/v3/no/existe HTTP/1.1\r\nHost: x\r\n\r\n"
                                           "GET /api/v3/busqueda/populares?limite=1 HTTP/1.1\r\nHost: x\r\n"
                                           "Connection: close\r\n\r\n",
                                           &closed);
        QVERIFY(closed);
        const qsizetype first = got.indexOf("HTTP/1.1 200 OK");
        const qsizetype second = got.indexOf("HTTP/1.1 404 Not Found");
        // The search starts just after the first match, so it finds the status line of the third
        // answer and not the first one again.
        const qsizetype third = got.indexOf("HTTP/1.1 200 OK", first + 1);
        QVERIFY(first == 0);
        QVERIFY(second > first);
        QVERIFY(third > second);
        // The stream ends with the closing brace of the third answer's JSON, so the last body was
        // sent out before the connection was closed.
        QVERIFY(got.endsWith("}"));
        QCOMPARE(server->requests().size(), 3);
        QCOMPARE(server->requests()[2].path, QStringLiteral("/api/v3/busqueda/populares"));
    }

    void closedConnectionIsHandled() {
        auto a = get(QStringLiteral("/api/v3/app/config"));
        QCOMPARE(status(a.get()), 200);
        QCOMPARE(server->openConnections(), 1);

        QSignalSpy changed(server.get(), &StandinServer::connectionCountChanged);
        server->closeConnections();
        // The connections may be gone at once or after a turn of the event loop. Waiting without
        // looking first would time out when the signal has already passed.
        if (server->openConnections() != 0)
            QVERIFY(changed.wait());
        QCOMPARE(server->openConnections(), 0);

        auto b = get(QStringLiteral("/api/v3/app/config"));
        QCOMPARE(b->error(), QNetworkReply::NoError);
        QCOMPARE(status(b.get()), 200);
        // The client has to notice that its idle connection is dead and open another; the count of
        // 2 shows that it did, without an error reaching the caller.
        QCOMPARE(server->connectionsAccepted(), quint64(2));
    }

    void idleTimeout() {
        // Set before the first request, so the connection opened next is subject to it.
        server->setIdleTimeoutMs(150);
        auto a = get(QStringLiteral("/api/v3/app/config"));
        QCOMPARE(status(a.get()), 200);
        QSignalSpy changed(server.get(), &StandinServer::connectionCountChanged);
        // The connection may already be closed here, in which case no further signal would come
        // and the wait would fail.
        if (server->openConnections() != 0)
            QVERIFY(changed.wait(3000));
        QCOMPARE(server->openConnections(), 0);
    }

    void clientGoesAwayMidReply() {
        StandinBehaviour b;
        b.delayMs = 200;
        server->setBehaviour(QStringLiteral("/api/v3/app/config"), b);
        QSignalSpy received(server.get(), &StandinServer::requestReceived);
        std::unique_ptr<QNetworkReply> r(nam->get(QNetworkRequest(url(QStringLiteral("/api/v3/app/config")))));
        // Waits until the server has the request, so the abort falls into the 200 ms delay, when
        // an answer is planned but not yet sent.
        QVERIFY(received.wait());
        r->abort();
        // The reply is a child of the manager. It has to be released before nam.reset() below;
        // otherwise the manager would delete it first and the unique_ptr a second time.
        r.reset();
        nam.reset();  // drops its connections
        QSignalSpy sent(server.get(), &StandinServer::replySent);
        QSignalSpy changed(server.get(), &StandinServer::connectionCountChanged);
        if (server->openConnections() != 0)
            QVERIFY(changed.wait());
        // get() and cleanup() work on this member, so a new manager takes the place of the dropped
        // one before the next request. That request shows that the planned answer to the vanished
        // client did no harm.
        nam = std::make_unique<QNetworkAccessManager>();
        server->clearBehaviours();
        auto ok = get(QStringLiteral("/api/v3/app/config"));
        QCOMPARE(status(ok.get()), 200);
    }

    void percentEncodedSegments() {
        server->on("GET", QStringLiteral("/api/v3/prueba/{id}/detalle"), [](StandinRequest& r) {
            return StandinReply::json(Json{{"id", r.params.value(QStringLiteral("id")).toStdString()}});
        });
        auto r = get(QStringLiteral("/api/v3/prueba/a%2Fb%20c/detalle"));
        QCOMPARE(status(r.get()), 200);
        JSON_EQ(parse(r->readAll()), Json({{"id", "a/b c"}}));
        const StandinRequest q = server->requests().last();
        // The raw path is what was on the wire and the plain path its decoded form. Once decoded,
        // the slash inside the id looks like a separator, so the matching of segments has to
        // happen on the raw path.
        QCOMPARE(q.rawPath, QByteArray("/api/v3/prueba/a%2Fb%20c/detalle"));
        QCOMPARE(q.path, QStringLiteral("/api/v3/prueba/a/b c/detalle"));
        QCOMPARE(q.params.value(QStringLiteral("id")), QStringLiteral("a/b c"));

        auto u = get(QStringLiteral("/api/v3/prueba/canci%C3%B3n/detalle"));
        // The two bytes C3 B3 are one letter in UTF-8, so the segment has to be decoded to bytes
        // first and then read as UTF-8.
        JSON_EQ(parse(u->readAll()), Json({{"id", "canción"}}));

        // An encoded slash never splits a segment into two.
        QCOMPARE(status(get(QStringLiteral("/api/v3/prueba/a%2Fb/c/detalle")).get()), 404);
    }

    void routeOverrideAndPrecedence() {
        server->on("GET", QStringLiteral("/api/v3/cosas/{id}"), [](StandinRequest& r) {
            return StandinReply::json(Json{{"cual", "id"}, {"id", r.params.value(QStringLiteral("id")).toStdString()}});
        });
        // Both patterns match this path. The one with the literal word answers, though the pattern
        // with the placeholder was registered before it.
        server->on("GET", QStringLiteral("/api/v3/cosas/populares"), [](StandinRequest&) {
            return StandinReply::json(Json{{"cual", "populares"}});
        });
        // The verb "*" takes any method, which the PUT below uses. The '*' at the end of the path
        // takes the rest, slashes included, and hands it over under the name "*": here "x/y.txt".
        server->on("*", QStringLiteral("/api/v3/archivos/*"), [](StandinRequest& r) {
            return StandinReply::json(Json{{"resto", r.params.value(QStringLiteral("*")).toStdString()}});
        });
        // A placeholder may share its segment with fixed text: for "42.json" the id is "42",
        // without the extension.
        server->on("GET", QStringLiteral("/api/v3/pistas/{id}.json"), [](StandinRequest& r) {
            return StandinReply::json(Json{{"id", r.params.value(QStringLiteral("id")).toStdString()}});
        });
        JSON_EQ(parse(get(QStringLiteral("/api/v3/cosas/populares"))->readAll())["cual"], Json("populares"));
        JSON_EQ(parse(get(QStringLiteral("/api/v3/cosas/7"))->readAll())["id"], Json("7"));
        JSON_EQ(parse(send("PUT", QStringLiteral("/api/v3/archivos/x/y.txt"))->readAll())["resto"], Json("x/y.txt"));
        JSON_EQ(parse(get(QStringLiteral("/api/v3/pistas/42.json"))->readAll())["id"], Json("42"));

        // Registering a built-in path again replaces its answer. restoreDefaultRoutes() further
        // down brings the built-in one back and also removes the routes added here, hence the 404
        // for cosas/7.
        server->on("GET", QStringLiteral("/api/v3/app/config"), [](StandinRequest&) {
            return StandinReply::text("soy una tetera", 418);
        });
        auto overridden = get(QStringLiteral("/api/v3/app/config"));
        QCOMPARE(status(overridden.get()), 418);
        QCOMPARE(overridden->rawHeader("Content-Type"), QByteArray("text/plain"));
        QCOMPARE(overridden->readAll(), QByteArray("soy una tetera"));

        server->restoreDefaultRoutes();
        QCOMPARE(status(get(QStringLiteral("/api/v3/app/config")).get()), 200);
        QCOMPARE(status(get(QStringLiteral("/api/v3/cosas/7")).get()), 404);
    }

    void handlerExceptionGives500() {
        server->on("GET", QStringLiteral("/api/v3/roto"), [](StandinRequest& r) {
            return StandinReply::json(r.json().value().at("falta"));  // throws: no body
        });
        // Has to be set before the request. It keeps the expected warning out of the output and
        // also makes the test fail if the warning does not come. The request has no body, so
        // json() is empty and value() throws inside the handler.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("handler for /api/v3/roto threw")));
        auto r = get(QStringLiteral("/api/v3/roto"));
        QCOMPARE(status(r.get()), 500);
        // The exception is turned into an answer and does not leave the event loop, so later
        // requests are served as before.
        auto after = get(QStringLiteral("/api/v3/app/config"));
        QCOMPARE(status(after.get()), 200);
    }

    void searchSongs() {
        auto r = get(QStringLiteral("/api/v3/buscar/canciones?q=cancion&offset=0&limite=10"));
        QCOMPARE(status(r.get()), 200);
        Json j = parse(r->readAll());
        JSON_EQ(j["success"], Json(true));
        JSON_EQ(j["query"], Json("cancion"));
        QCOMPARE(j["total"].get<int>(), 1);
        // The query has no accent and the title has one, so matching ignores accents. With a
        // single hit there is no further page, and next_offset is null instead of a number.
        JSON_EQ(j["canciones"][0]["titulo"], Json("Canción para Violeta"));
        JSON_EQ(j["next_offset"], Json(nullptr));
        JSON_EQ(j["has_more"], Json(false));
        std::vector<std::string> keys;
        for (auto it = j.begin(); it != j.end(); ++it)
            keys.push_back(it.key());
        QCOMPARE(keys, (std::vector<std::string>{"success", "query", "canciones", "total", "offset", "next_offset",
                                                 "has_more"}));

        // Song records keep the seed's key order and carry nothing internal.
        std::vector<std::string> songKeys;
        for (auto it = j["canciones"][0].begin(); it != j["canciones"][0].end(); ++it)
            songKeys.push_back(it.key());
        QCOMPARE(songKeys, (std::vector<std::string>{"id", "titulo", "artistas", "album", "generos", "duracion",
                                                     "portada_url", "audio_url", "anio", "total_reproducciones",
                                                     "formato", "bitrate_kbps", "tamano_bytes"}));

        // By artist name, case-insensitively, via the "query" key.
        auto byArtist = get(QStringLiteral("/api/v3/buscar/canciones?query=MAREJADA"));
        j = parse(byArtist->readAll());
        QCOMPARE(j["total"].get<int>(), 5);  // four of their own and one collaboration

        auto paged = get(QStringLiteral("/api/v3/buscar/canciones?q=a&offset=5&limite=5"));
        j = parse(paged->readAll());
        // More than 10 matches are needed for the next checks to hold: the page from 5 with 5
        // songs ends at 10, so next_offset is 10 and has_more is true only if something lies
        // beyond that.
        QVERIFY(j["total"].get<int>() > 10);
        QCOMPARE(j["canciones"].size(), size_t(5));
        JSON_EQ(j["offset"], Json(5));
        JSON_EQ(j["next_offset"], Json(10));
        JSON_EQ(j["has_more"], Json(true));

        auto spaced = get(QStringLiteral("/api/v3/buscar/canciones?q=hilo+de%20seda"));
        // The query mixes the two spellings of a space, '+' and "%20". Both have to be decoded for
        // the title to be found.
        QCOMPARE(parse(spaced->readAll())["total"].get<int>(), 1);

        // A limit that is not a number is refused with 422; it is not replaced with a default.
        QCOMPARE(status(get(QStringLiteral("/api/v3/buscar/canciones?q=a&limite=muchos")).get()), 422);
        auto none = get(QStringLiteral("/api/v3/buscar/canciones?q=zzzz"));
        j = parse(none->readAll());
        QCOMPARE(j["total"].get<int>(), 0);
        // No match still gives an array, so a client can loop over it without a check for null.
        QVERIFY(j["canciones"].is_array() && j["canciones"].empty());
    }

    void popularTerms() {
        auto r = get(QStringLiteral("/api/v3/busqueda/populares?limite=3"));
        QCOMPARE(status(r.get()), 200);
        const Json j = parse(r->readAll());
        for (const char* key : {"ranking_global", "trending_dia", "trending_semana"}) {
            QVERIFY(j.contains(key));
            // The limit applies to each of the three lists on its own, not to their sum.
            QCOMPARE(j[key].size(), size_t(3));
            QVERIFY(j[key][0]["termino"].is_string());
            QVERIFY(j[key][0]["total"].is_number_integer());
        }
        const Json all = parse(get(QStringLiteral("/api/v3/busqueda/populares"))->readAll());
        // Without a limit more than three entries come back, which shows that the 3 above was the
        // effect of the parameter.
        QVERIFY(all["ranking_global"].size() > 3);
    }

    // A song made to its full length declares what is served: its length as
    // a player decodes it, its size as the file and the answer carry; its
    // lyrics run through it; it sounds like no other; the same recipe makes
    // the same bytes again; a song not asked for keeps its clip.
    void fullLengthSongsDeclareWhatTheyServe() {
        QVERIFY(server->useFullLengthSongs({1, 7}));
        // The reference is used again after server->reset() below, so reset() has to restore the
        // catalogue in place and not put a new object there.
        StandinCatalogue& c = server->catalogue();
        for (qint64 id : {1, 7}) {
            const Json s = *c.song(id);
            const int declared = s["duracion"].get<int>();
            QVERIFY2(declared >= 120000 && declared <= 300000, qPrintable(QString::number(declared)));
            const QString path = c.songMediaPath(id);
            QCOMPARE(s["tamano_bytes"].get<qint64>(), QFileInfo(path).size());
            const auto reply = get(QStringLiteral("/media/canciones/%1.mp3").arg(id));
            QCOMPARE(status(reply.get()), 200);
            QCOMPARE(qint64(reply->readAll().size()), s["tamano_bytes"].get<qint64>());
            // What a player decodes, to the millisecond: the encoder's delay and padding are trimmed.
            QVERIFY2(std::abs(decodedMs(path) - declared) <= 1, qPrintable(QStringLiteral("%1 vs %2").arg(decodedMs(path)).arg(declared)));

            const Json lyrics = parse(get(QStringLiteral("/api/v3/canciones/%1/letra").arg(id))->readAll());
            QVERIFY(lyrics["sincronizada"].get<bool>());
            const Json& lines = lyrics["lineas"];
            QVERIFY2(lines.size() >= 30, qPrintable(QString::number(lines.size())));
            // The end of each line is carried to the next pass, so lines may touch but not overlap
            // or go backwards, and each has a length above zero. After the loop it holds the end
            // of the last line.
            int previousEnd = 0;
            for (const Json& l : lines) {
                QVERIFY(l["tiempo_ms"].get<int>() >= previousEnd);
                QVERIFY(l["fin_ms"].get<int>() > l["tiempo_ms"].get<int>());
                previousEnd = l["fin_ms"].get<int>();
            }
            QVERIFY(lines[0]["tiempo_ms"].get<int>() > 5000);  // an instrumental intro first
            // The last line ends before the song does, but within its last 30 seconds. For the
            // song of 240000 ms that is between 210000 and 240000, which catches lyrics that stop
            // halfway.
            QVERIFY(previousEnd < declared && previousEnd > declared - 30000);
        }
        QCOMPARE((*c.song(1))["duracion"].get<int>(), 240000);  // the four-minute song of the demo, as its recipe says
        // Song 2 was not in the list given to useFullLengthSongs, so it still declares its short
        // clip and plays it.
        QCOMPARE((*c.song(2))["duracion"].get<int>(), 2000);
        QVERIFY(c.songMediaPath(2).endsWith(QLatin1String("clips/pista_2.mp3")));

        const auto one = standin::fingerprintOfFile(c.songMediaPath(1));
        const auto seven = standin::fingerprintOfFile(c.songMediaPath(7));
        QVERIFY(!one.isEmpty() && !seven.isEmpty());
        // A stretch of 400 values from the middle is looked up in a whole song. In its own song
        // hardly a bit differs; in the other one nearly a third or more do. Unrelated bits differ
        // about half the time, so the two limits leave a wide gap between a match and none.
        QVERIFY(*standin::bitErrorRate(one.mid(2000, 400), one) < 0.01);
        QVERIFY2(*standin::bitErrorRate(seven.mid(2000, 400), one) > 0.3,
                 qPrintable(QString::number(*standin::bitErrorRate(seven.mid(2000, 400), one))));

        server->reset();
        // A reset brings back the seed's state but keeps the full-length songs.
        QCOMPARE((*c.song(1))["duracion"].get<int>() / 1000, 240);

        const QByteArray made = readFile(c.songMediaPath(7));
        QTemporaryDir elsewhere;
        // Points the second server at an empty cache folder, so it has to make the song anew and
        // cannot pick up the file the first one left. The variable is set before that server is
        // built and removed once the song is made, so later tests do not see it.
        qputenv("VEXA_STANDIN_CACHE", elsewhere.path().toUtf8());
        StandinServer again;
        QVERIFY(again.useFullLengthSongs({7}));
        qunsetenv("VEXA_STANDIN_CACHE");
        // Confirms that the file is in the new folder; otherwise the comparison below could be of
        // one file with itself.
        QVERIFY(again.catalogue().songMediaPath(7).startsWith(elsewhere.path()));
        QVERIFY(readFile(again.catalogue().songMediaPath(7)) == made);
    }

    // Identification knows a full-length song from a few seconds of its middle.
    void aFullLengthSongIsRecognisedFromAFewSeconds() {
        QVERIFY(server->useFullLengthSongs({1, 7}));
        const QByteArray pcm = decodedPcm(server->catalogue().songMediaPath(7));
        // At 2 bytes a sample the cut starts at byte 4189500 and takes 352800 bytes. The start is
        // an even number, so it falls on a whole sample. The songs last at least 120 s, so the
        // stretch up to 1:43 lies inside.
        const QByteArray heard = wavOf(pcm.mid(2 * 22050 * 95, 2 * 22050 * 8));  // 8 s from 1:35
        const QString token = server->issueToken(QStringLiteral("1"));
        const QByteArray boundary = "vexa-muestra";
        // Each part has its own headers, an empty line and its content, and the last boundary ends
        // with two more dashes. The line breaks have to be "\r\n", and the boundary must be the
        // one named in the request's Content-Type.
        const QByteArray body = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"userId\"\r\n\r\n1\r\n--" +
                                boundary +
                                "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"muestra.wav\"\r\n"
                                "Content-Type: audio/wav\r\n\r\n" +
                                heard + "\r\n--" + boundary + "--\r\n";
        const auto reply = send("POST", QStringLiteral("/api/v3/identificar-audio"),
                                {{"Authorization", "Bearer " + token.toUtf8()},
                                 {"Content-Type", "multipart/form-data; boundary=" + boundary}},
                                body);
        QCOMPARE(status(reply.get()), 200);
        const Json answer = parse(reply->readAll());
        // A missing "found" counts as false, and the whole answer is printed on failure, which
        // shows what the server made of the sample.
        QVERIFY2(answer.value("found", false), answer.dump().c_str());
        QCOMPARE(answer["song"]["id"].get<qint64>(), qint64(7));
    }

    // Every seed song has a recipe of its own, two to five minutes long.
    void everySongHasItsOwnRecipe() {
        QSet<QString> keys;
        for (const Json& s : server->catalogue().songs()) {
            const auto recipe = standin::catalogueSongRecipe(server->catalogue(), s["id"].get<qint64>());
            QVERIFY(recipe);
            QVERIFY(recipe->durationMs >= 120000 && recipe->durationMs <= 300000);
            // A set keeps equal keys once, so 24 entries at the end mean that no two of the 24
            // songs share a recipe.
            keys.insert(standin::songRecipeKey(*recipe));
            QVERIFY(!s.contains("_cancion"));
        }
        QCOMPARE(keys.size(), 24);
    }

    // The 250 songs of the large favourites are songs of the catalogue:
    // found by id, added to a playlist, with their seed song's lyrics.
    void largeLibrarySongsAreFoundById() {
        const auto song = server->catalogue().song(50001);
        QVERIFY(song);
        QCOMPARE(QString::fromStdString((*song)["titulo"].get<std::string>()), QStringLiteral("Favorita 1"));
        JSON_EQ((*song)["duracion"], (*server->catalogue().song(1))["duracion"]);
        // These songs can be looked up by id but are left out of the count, so listings and their
        // totals stay at the 24 seed songs.
        QCOMPARE(server->catalogue().songCount(), 24);  // not listed
        // The token is for user 1, the same one that the request names in userId.
        const QString token = server->issueToken(QStringLiteral("1"));
        const auto added = send("POST", QStringLiteral("/api/v3/playlists/1/canciones?userId=1"),
                                {{"Authorization", "Bearer " + token.toUtf8()}, {"Content-Type", "application/json"}},
                                R"({"cancionId": 50001})");
        QCOMPARE(status(added.get()), 200);
        QVERIFY(server->catalogue().playlistSongIds(1).contains(50001));
        QCOMPARE(status(get(QStringLiteral("/api/v3/canciones/50001/letra")).get()), 200);
    }

    // Checks the seed data against itself and against the media files, so that a changed clip or
    // record is noticed here and not in some other test. The fixed counts have to be updated
    // together with the seed.
    void seedIsConsistent() {
        StandinCatalogue& c = server->catalogue();
        QCOMPARE(c.songCount(), 24);
        QCOMPARE(c.users().size(), 6);
        QCOMPARE(c.artists().size(), 6);
        QCOMPARE(c.genres().size(), 5);
        QCOMPARE(c.albums().size(), 6);
        QCOMPARE(c.playlists().size(), 4);
        for (const Json& s : c.songs()) {
            const qint64 id = s["id"].get<qint64>();
            const QString path = c.songMediaPath(id);
            QVERIFY2(QFileInfo::exists(path), qPrintable(path));
            // Size and format are declared in the seed but belong to the file, so a clip that is
            // made again needs its record changed too.
            QCOMPARE(s["tamano_bytes"].get<qint64>(), QFileInfo(path).size());
            QCOMPARE(QString::fromStdString(s["formato"].get<std::string>()), QFileInfo(path).suffix());
            QCOMPARE(QString::fromStdString(s["audio_url"].get<std::string>()),
                     QStringLiteral("/media/canciones/%1.%2").arg(id).arg(QFileInfo(path).suffix()));
            const QString cover = QString::fromStdString(s["portada_url"].get<std::string>());
            QVERIFY(cover.startsWith(QLatin1String("/media/covers/")));
            // mid(6) takes off "/media": "/media/covers/1.jpg" becomes "/covers/1.jpg", which is
            // appended to the media folder.
            QVERIFY(QFileInfo::exists(server->mediaDir() + cover.mid(6)));
            QVERIFY(s["duracion"].get<int>() >= 2000 && s["duracion"].get<int>() <= 4200);
            QVERIFY(!s.contains("_clip"));
        }
        for (const Json& a : c.artists())
            QVERIFY(!c.songsByArtist(a["id"].get<qint64>()).isEmpty());
        for (const Json& al : c.albums())
            QCOMPARE(c.songsByAlbum(al["id"].get<qint64>()).size(), 4);
        QCOMPARE(c.songsByGenre(QStringLiteral("electronica")).size(), 5);
        // Compared as a list, so the order of the songs in the playlist counts as well.
        QCOMPARE(c.playlistSongIds(1), (QList<qint64>{1, 3, 13, 17, 21}));
    }

    void catalogueUsersAndPlaylists() {
        StandinCatalogue& c = server->catalogue();
        // User names are found whatever their case, and a login may be the name or the e-mail
        // address.
        QVERIFY(c.userByUsername(QStringLiteral("ANA")).has_value());
        QVERIFY(c.userByEmail(QStringLiteral("ana@example.com")).has_value());
        QVERIFY(c.userByLogin(QStringLiteral("ana@example.com")).has_value());
        QVERIFY(c.checkCredentials(QStringLiteral("ana"), QStringLiteral("ana12345")).has_value());
        QVERIFY(!c.checkCredentials(QStringLiteral("ana"), QStringLiteral("mala")).has_value());
        // The full user record holds the password for checkCredentials; publicUser is the form
        // without it.
        QVERIFY(!StandinCatalogue::publicUser(*c.userById(1)).contains("password"));

        Json nuevo = {{"username", "nueva"}, {"email", "nueva@example.com"}, {"password", "x"}};
        const qint64 id = c.addUser(nuevo);
        // The new id follows the six seed users. A second account with the same data is refused
        // with -1 and does not change the count.
        QCOMPARE(id, qint64(7));
        QCOMPARE(c.addUser(nuevo), qint64(-1));  // taken
        // The id was not in the data handed in, yet it comes first in the stored record, as in an
        // object whose keys keep their order.
        QCOMPARE(c.userById(id)->begin().key(), std::string("id"));

        // A value that looks like SQL is just data.
        Json raro = {{"username", "x'); DROP TABLE users; --"}, {"email", "raro@example.com"}};
        QVERIFY(c.addUser(raro) > 0);
        // Six seed users and two added ones; the refused duplicate is not among them.
        QCOMPARE(c.users().size(), 8);

        const qint64 pid = c.createPlaylist(Json{{"nombre", "Nueva"}, {"usuario_id", 2}});
        QVERIFY(pid > 4);
        QVERIFY(c.addSongToPlaylist(pid, 3));
        QVERIFY(c.addSongToPlaylist(pid, 1));
        // A song already in the playlist and one that the catalogue does not know are both
        // refused, and the list below shows no trace of them.
        QVERIFY(!c.addSongToPlaylist(pid, 1));
        QVERIFY(!c.addSongToPlaylist(pid, 999));
        // The songs stay in the order they were added, 3 before 1, and are not sorted by id.
        JSON_EQ(c.playlist(pid)->at("canciones"), Json({3, 1}));
        QVERIFY(c.removeSongFromPlaylist(pid, 3));
        QCOMPARE(c.playlistSongIds(pid), QList<qint64>{1});
        // One playlist of the seed and the one made here.
        QCOMPARE(c.playlistsOfUser(2).size(), 2);
        QVERIFY(c.deletePlaylist(pid));
        QVERIFY(!c.playlist(pid).has_value());
    }

    void tokens() {
        const QString t1 = server->issueToken(QStringLiteral("1"));
        const QString t2 = server->issueToken(QStringLiteral("1"));
        QVERIFY(t1.size() >= 32);
        // A second token for the same user is a new one and does not end the first: t1 still leads
        // to its user afterwards.
        QVERIFY(t1 != t2);
        QCOMPARE(server->userIdForToken(t1), QStringLiteral("1"));
        QVERIFY(server->userIdForToken(QStringLiteral("nope")).isEmpty());

        // A request built by hand, without the network. Its header name is in lower case, so this
        // also relies on the lookup ignoring case.
        StandinRequest r;
        r.headers.append(QPair<QByteArray, QByteArray>{"authorization", "Bearer " + t1.toLatin1()});
        QVERIFY(server->isAuthorizedFor(r, QStringLiteral("1")));
        // The token is valid but belongs to user 1. It is not enough to be logged in; the token
        // has to be that of the user asked about.
        QVERIFY(!server->isAuthorizedFor(r, QStringLiteral("2")));
        StandinRequest none;
        QVERIFY(!server->isAuthorizedFor(none, QStringLiteral("1")));

        const StandinReply u = StandinServer::unauthorized();
        QCOMPARE(u.status, 401);
        JSON_EQ(parse(u.body), Json({{"success", false}, {"message", "No autorizado"}}));

        server->revokeToken(t2);
        QVERIFY(server->userIdForToken(t2).isEmpty());
    }

    void sessionsSurviveARestart() {
        QTemporaryDir dir;
        // The folder "state" does not exist yet, so the server has to create it before it can
        // save.
        const QString file = dir.filePath(QStringLiteral("state/sessions.json"));
        QString kept;
        QString revoked;
        {
            StandinServer first;
            first.setSessionFile(file);
            kept = first.issueToken(QStringLiteral("5"));
            revoked = first.issueToken(QStringLiteral("5"));
            // The file has to record the revocation as well; otherwise the token would come back
            // to life with the next server.
            first.revokeToken(revoked);
        }
        // The block above has ended, so the first server is gone and the second knows nothing but
        // what the file holds.
        StandinServer second;
        second.setSessionFile(file);
        QCOMPARE(second.userIdForToken(kept), QStringLiteral("5"));
        QVERIFY(second.userIdForToken(revoked).isEmpty());
    }

    // A registered account and its session are kept together, in a file
    // (and a folder it made) that only its owner can read.
    void registeredAccountsSurviveARestartWithTheirSessions() {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("state/sessions.json"));
        QString token;
        qint64 id = -1;
        {
            StandinServer first;
            first.setSessionFile(file);
            // The session file is set before the account is made, so both the account and its
            // token are written to it.
            id = first.catalogue().addUser(Json{{"username", "nueva_cuenta"},
                                                {"email", "nueva_cuenta@registro.example"},
                                                {"password", "clave123"},
                                                {"telefono", "5511112222"}});
            QVERIFY(id > 0);
            token = first.issueToken(QString::number(id));
        }
        const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        // Besides the owner's flags, Qt reports what the current user may do. Those flags are
        // masked out, so the comparison is of owner, group and others: any right for the last two
        // would make it fail.
        QCOMPARE(QFile::permissions(file) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser), ownerOnly);
        // The folder needs the execute right too, since without it its owner could not open the
        // files inside.
        QCOMPARE(QFileInfo(QFileInfo(file).absolutePath()).permissions() &
                     ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
                 ownerOnly | QFileDevice::ExeOwner);
        StandinServer second;
        second.setSessionFile(file);
        QCOMPARE(second.userIdForToken(token), QString::number(id));
        QVERIFY(second.catalogue().checkCredentials(QStringLiteral("nueva_cuenta"), QStringLiteral("clave123")));
        // Loading did not double the account, and the catalogue's own users
        // stay out of the file.
        second.issueToken(QString::number(id));
        StandinServer third;
        third.setSessionFile(file);
        // The third server reads what the second wrote after loading. Had the loading added the
        // account twice, the two counts would differ or the file would hold more than one account.
        QCOMPARE(third.catalogue().users().size(), second.catalogue().users().size());
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const Json saved = Json::parse(f.readAll().toStdString());
        QCOMPARE(saved["accounts"].size(), size_t(1));
    }

    // A session whose account the file does not hold is not brought back.
    void sessionsOfUnknownAccountsAreDropped() {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("sessions.json"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(R"({"accounts":[],"tokens":{"huerfano":"987654","bueno":"5"}})");
        // Closed before the server is given the file, so the text is written out by the time it is
        // read.
        f.close();
        // This local server hides the fixture's member of the same name for the rest of the test.
        StandinServer server;
        server.setSessionFile(file);
        QVERIFY(server.userIdForToken(QStringLiteral("huerfano")).isEmpty());
        // The file lists no accounts, but user 5 is one of the catalogue's own, so this session is
        // kept. The other one names a user found in neither place and is dropped.
        QCOMPARE(server.userIdForToken(QStringLiteral("bueno")), QStringLiteral("5"));
    }

    void resetRestoresState() {
        int callbacks = 0;
        // Captured by reference; the reset below happens while the counter is still in scope.
        server->onReset([&callbacks] { ++callbacks; });
        const qint64 before = server->catalogue().song(1)->at("total_reproducciones").get<qint64>();
        QCOMPARE(server->catalogue().incrementPlayCount(1), before + 1);
        QCOMPARE(server->catalogue().song(1)->at("total_reproducciones").get<qint64>(), before + 1);
        const QString token = server->issueToken(QStringLiteral("2"));
        server->setMediaAccessToken(QStringLiteral("OTRO"));
        StandinBehaviour b;
        b.status = 500;
        server->setBehaviour(QStringLiteral("/api/v3/app/config"), b);
        // Shows that the behaviour is in force before the reset, so the 200 at the end is the work
        // of reset() and not of a behaviour that did not match.
        QCOMPARE(status(get(QStringLiteral("/api/v3/app/config")).get()), 500);

        server->reset();
        QCOMPARE(callbacks, 1);
        // Checked before the next request is sent, since that one would be logged again.
        QVERIFY(server->requests().isEmpty());
        QVERIFY(server->userIdForToken(token).isEmpty());
        QCOMPARE(server->mediaAccessToken(), QStringLiteral("STANDINMEDIATOKEN001"));
        QCOMPARE(server->catalogue().song(1)->at("total_reproducciones").get<qint64>(), before);
        QCOMPARE(status(get(QStringLiteral("/api/v3/app/config")).get()), 200);
    }

    void rawRequestEdgeCases() {
        // Chunked request body, then a request expecting 100-continue.
        server->on("POST", QStringLiteral("/api/v3/eco"), [](StandinRequest& r) {
            return StandinReply::text(r.body, 200, "application/octet-stream");
        });
        bool closed = false;
        // The chunks are "hola " with its space and "mundo", 5 bytes each, and the chunk of size 0
        // ends the body. The second request follows in the same write, so the server has to stop
        // reading exactly there, and the 3 announced bytes "abc" are then the next body.
        const QByteArray got = rawExchange("POST /api/v3/eco HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
                                           "5\r\nhola \r\n5\r\nmundo\r\n0\r\n\r\n"
                                           "POST /api/v3/eco HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n"
                                           "Connection: close\r\n\r\nabc",
                                           &closed);
        QVERIFY(closed);
        // The handler sends the body back, so the joined text without chunk sizes has to stand
        // right after the head of the first answer.
        QVERIFY(got.contains("\r\n\r\nhola mundo"));
        QVERIFY(got.endsWith("\r\n\r\nabc"));
        QCOMPARE(server->requests().size(), 2);
        QCOMPARE(server->requests()[0].body, QByteArray("hola mundo"));

        // Garbage gets a 400 and a close.
        const QByteArray bad = rawExchange("ESTO NO ES HTTP\r\n\r\n", &closed);
        QVERIFY(closed);
        // The close is part of the answer: after a line it cannot read, the server has no way to
        // tell where a next request would start.
        QVERIFY(bad.startsWith("HTTP/1.1 400"));

        // HTTP/1.0 without keep-alive is closed after the answer.
        const QByteArray old = rawExchange("GET /api/v3/app/config HTTP/1.0\r\n\r\n", &closed);
        QVERIFY(closed);
        QVERIFY(old.startsWith("HTTP/1.1 200 OK"));
    }

    void missingSeedIsReported() {
        // The warning is given while the server is being built, so it has to be announced before
        // that line. A missing seed does not throw: the catalogue stays empty, with isLoaded()
        // false and the name of the file in lastError().
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot read seed file")));
        StandinServer broken(nullptr, QStringLiteral("/nonexistent/standin"));
        QVERIFY(!broken.catalogue().isLoaded());
        QVERIFY(broken.catalogue().lastError().contains(QLatin1String("artists.json")));
        QCOMPARE(broken.catalogue().songCount(), 0);
    }

    void twoServersAtOnce() {
        StandinServer other;
        QVERIFY(other.catalogue().isLoaded());
        QVERIFY(other.start() != 0);
        QVERIFY(other.port() != server->port());
        // Raises the count in one server only. The comparison after it would fail if the two
        // catalogues shared their records.
        other.catalogue().incrementPlayCount(2);
        QVERIFY(other.catalogue().song(2)->at("total_reproducciones") !=
                server->catalogue().song(2)->at("total_reproducciones"));
        // Sent through the manager directly, because get() builds its addresses from the fixture's
        // own server.
        std::unique_ptr<QNetworkReply> r(
            nam->get(QNetworkRequest(QUrl(other.apiBaseUrl() + QStringLiteral("/app/config")))));
        QVERIFY(waitFinished(r.get()));
        QCOMPARE(status(r.get()), 200);
        QCOMPARE(other.requests().size(), 1);
        QVERIFY(server->requests().isEmpty());
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The include below brings in the
// code moc generates for the class, which a Q_OBJECT class defined in a .cpp file needs.
QTEST_GUILESS_MAIN(TstStandinServer)
#include "tst_standin_server.moc"
