// The HTTP layer against a server that misbehaves on purpose: bodies of any
// size, gzip bombs and broken gzip, redirects to other hosts and to http.
#include "platform/http.h"
#include "support/log_capture.h"
#include "support/resident_memory.h"
#include "support/standin_songs.h"
#include "support/test_env.h"
#include "support/threaded_standin.h"

namespace {
constexpr qint64 kMB = 1024 * 1024;
constexpr qint64 kHuge = 2048 * kMB;  // produced on the fly, never sent whole

QCoro::Task<HttpResponse> get(QUrl url, HttpHeaders headers = {}, QByteArray method = "GET") {
    HttpRequest r;
    r.method = method;
    r.url = url;
    r.headers = headers;
    if (method == "POST") r.body = "{\"username\":\"ana\",\"password\":\"secreta\"}";
    r.timeoutMs = 20000;
    return Http::send(r);
}

// Every chunk of a stream until its end; nullopt on failure.
QCoro::Task<std::optional<QByteArray>> readAll(HttpStream* stream) {
    QByteArray all;
    while (true) {
        const std::optional<QByteArray> chunk = co_await stream->nextChunk(5000);
        if (!chunk) co_return std::nullopt;
        if (chunk->isEmpty()) co_return all;
        all += *chunk;
    }
}
}  // namespace

class TestHttpHostileServer : public QObject {
    Q_OBJECT
    StandinServer& server() { return TestEnv::server(); }
    QUrl url(const QString& path) { return QUrl(server().baseUrl() + path); }

private Q_SLOTS:
    void initTestCase() { server(); }
    void init() {
        TestEnv::resetAll();
        Http::setTimeScaleForTests(1.0);
    }

    void answersAreReadUpToTheirLimit_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<int>("framing");  // 0: Content-Length, 1: close-delimited, 2: chunked
        QTest::addColumn<bool>("gzip");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("2 GB declared") << kHuge << 0 << false << HttpRequest::kDefaultMaxBodyBytes << false;
        QTest::newRow("2 GB undeclared") << kHuge << 1 << false << HttpRequest::kDefaultMaxBodyBytes << false;
        QTest::newRow("2 GB chunked") << kHuge << 2 << false << HttpRequest::kDefaultMaxBodyBytes << false;
        QTest::newRow("gzip bomb of 2 GB") << kHuge << 1 << true << HttpRequest::kDefaultMaxBodyBytes << false;
        QTest::newRow("chunked gzip bomb") << kHuge << 2 << true << HttpRequest::kDefaultMaxBodyBytes << false;
        QTest::newRow("exactly the limit") << 64 * 1024LL << 1 << false << 64 * 1024LL << true;
        QTest::newRow("one byte over") << 64 * 1024LL + 1 << 1 << false << 64 * 1024LL << false;
        QTest::newRow("declared one byte over") << 64 * 1024LL + 1 << 0 << false << 64 * 1024LL << false;
        QTest::newRow("gzip within the limit") << 3 * kMB << 1 << true << HttpRequest::kDefaultMaxBodyBytes << true;
        QTest::newRow("a larger limit") << 6 * kMB << 2 << false << 8 * kMB << true;
    }
    void answersAreReadUpToTheirLimit() {
        QFETCH(qint64, bytes);
        QFETCH(int, framing);
        QFETCH(bool, gzip);
        QFETCH(qint64, limit);
        QFETCH(bool, accepted);
        StandinBehaviour b;
        b.status = 200;
        b.body = "{\"token\":\"";
        b.generatedBodyBytes = bytes;
        b.omitContentLength = framing == 1;
        b.chunked = framing == 2;
        b.gzip = gzip;
        server().setBehaviour("/api/v3/grande", b);
        HttpRequest r;
        r.url = url("/api/v3/grande");
        r.maxBodyBytes = limit;
        r.timeoutMs = 20000;
        LogCapture log;
        const HttpResponse resp = await(Http::send(r));
        if (accepted) {
            QVERIFY2(resp.isOk(), qPrintable(resp.error));
            QCOMPARE(resp.body.size(), bytes);
            return;
        }
        QCOMPARE(resp.error, Http::tooLargeError(limit));
        QCOMPARE(resp.status, 0);
        QVERIFY(resp.body.isEmpty());
        QCOMPARE(log.startingWith(QStringLiteral("❌ Respuesta demasiado grande")),
                 QStringList{QStringLiteral("❌ Respuesta demasiado grande (más de %1 bytes), descartada: %2")
                                 .arg(limit)
                                 .arg(r.url.toString())});
    }

    void residentSizeStaysNearBaselineAfterRefusedHugeAnswer() {
        ThreadedStandin fast;  // produces as fast as the loopback takes it
        QVERIFY(fast.isListening());
        // Warm up the connection and the allocator's pools first.
        StandinBehaviour small;
        small.status = 200;
        small.generatedBodyBytes = 3 * kMB;
        fast.setBehaviour("/api/v3/grande", small);
        HttpRequest r;
        r.url = QUrl(fast.baseUrl() + "/api/v3/grande");
        r.timeoutMs = 20000;
        QVERIFY(await(Http::send(r)).isOk());
        const qint64 baseline = resident_memory::currentBytes();
        resident_memory::resetPeakResident();
        StandinBehaviour huge;
        huge.status = 200;
        huge.generatedBodyBytes = kHuge;
        huge.omitContentLength = true;
        fast.setBehaviour("/api/v3/grande", huge);
        QCOMPARE(await(Http::send(r)).error, Http::tooLargeError(HttpRequest::kDefaultMaxBodyBytes));
        const qint64 settled = resident_memory::currentBytes();
        const qint64 peak = resident_memory::peakBytes();
        qInfo("baseline %lld MB, peak %lld MB, settled %lld MB", baseline / kMB, peak / kMB, settled / kMB);
        if (resident_memory::figuresMeanWhatTheProgramHolds()) {
            QVERIFY2(settled - baseline < 32 * kMB, "memory kept after a refused answer");
            QVERIFY2(peak - baseline < 64 * kMB, "memory used by a refused answer");
        }
    }

    void brokenGzipSuccessIsAFailure_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("gzipIt");
        QTest::addColumn<int>("gzipCut");
        QTest::newRow("not gzip at all") << QByteArray("esto no es gzip, aunque lo diga") << false << -1;
        QTest::newRow("gzip cut short") << QByteArray(200000, 'x') << true << 60;
    }
    void brokenGzipSuccessIsAFailure() {
        QFETCH(QByteArray, body);
        QFETCH(bool, gzipIt);
        QFETCH(int, gzipCut);
        StandinBehaviour b;
        b.status = 200;
        b.body = body;
        b.gzip = gzipIt;
        b.gzipCutAfterBytes = gzipCut;
        if (!gzipIt) b.headers.append(qMakePair(QByteArray("Content-Encoding"), QByteArray("gzip")));
        server().setBehaviour("/api/v3/roto", b);
        const HttpResponse resp = await(get(url("/api/v3/roto")));
        // Never the whole body as if nothing had happened.
        QVERIFY(!(resp.isOk() && resp.body == body));
        if (!gzipIt) QVERIFY2(resp.isTransportError(), "a body that fails to decompress must not pass as a 200");
    }

    void apiFollowsOnlySameOriginRedirects_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("method");
        QTest::newRow("302 GET") << 302 << QByteArray("GET");
        QTest::newRow("307 POST (the password)") << 307 << QByteArray("POST");
        QTest::newRow("308 POST") << 308 << QByteArray("POST");
    }
    void apiFollowsOnlySameOriginRedirects() {
        QFETCH(int, status);
        QFETCH(QByteArray, method);
        StandinServer other;
        QVERIFY(other.start() != 0);
        const HttpHeaders bearer{{"Authorization", "Bearer SECRETO"}};
        // Same origin: followed, to a working address.
        server().setBehaviour("/api/v3/viejo", redirectBehaviour("/api/v3/app/config", status));
        const HttpResponse same = await(get(url("/api/v3/viejo"), bearer));
        QVERIFY2(same.isOk(), qPrintable(same.error));
        QCOMPARE(server().requestsTo("/api/v3/app/config").last().header("Authorization"), QByteArray("Bearer SECRETO"));
        // Another origin (another port of the same host, then http elsewhere):
        // refused, and nothing reaches the other server.
        for (const QByteArray& target : {other.baseUrl().toUtf8() + "/api/v3/auth/login",
                                         QByteArray("http://vexa-ajeno.invalid/api/v3/auth/login")}) {
            server().setBehaviour("/api/v3/auth/login", redirectBehaviour(target, status));
            const HttpResponse away = await(get(url("/api/v3/auth/login"), bearer, method));
            QVERIFY2(away.isTransportError(), qPrintable(target));
            QVERIFY(!away.isOk());
        }
        QCOMPARE(other.requests().size(), 0);
        // A loop within the origin ends after kMaxRedirects hops, each sent
        // by us once the previous answer arrived (Qt resends a request once
        // by itself when a reused connection was closed under it, so a hop
        // may reach the server twice).
        server().setBehaviour("/api/v3/bucle", redirectBehaviour("/api/v3/bucle", status));
        const HttpResponse loop = await(get(url("/api/v3/bucle"), bearer, method));
        QVERIFY2(loop.error.contains("redirecciones"), qPrintable(loop.error));
        const int hops = server().countRequests("/api/v3/bucle");
        QVERIFY2(hops >= Http::kMaxRedirects + 1 && hops <= 2 * (Http::kMaxRedirects + 1), qPrintable(QString::number(hops)));
    }

    void sendFollowsRedirectsElsewhereOnlyWhenAsked() {
        StandinServer other;
        QVERIFY(other.start() != 0);
        auto send = [this](const QString& path, bool credentials) {
            HttpRequest r;
            r.url = url(path);
            r.crossOriginRedirects = true;
            r.timeoutMs = 5000;
            if (credentials) r.addHeader("Authorization", "Bearer SECRETO");
            return await(Http::send(r));
        };
        server().setBehaviour("/media/c", redirectBehaviour(other.baseUrl().toUtf8() + "/api/v3/app/config"));
        const HttpResponse away = send("/media/c", false);
        QVERIFY2(away.isOk(), qPrintable(away.error));
        QCOMPARE(other.requests().size(), 1);
        // With credentials the hop to another origin is refused, and the
        // other server sees nothing.
        const HttpResponse withToken = send("/media/c", true);
        QVERIFY(withToken.isTransportError());
        QVERIFY2(withToken.error.contains("otro origen"), qPrintable(withToken.error));
        QCOMPARE(other.requests().size(), 1);
        // Plain http on a host that is not loopback: refused.
        server().setBehaviour("/media/d", redirectBehaviour("http://vexa-cdn.invalid/x.jpg"));
        const HttpResponse insecure = send("/media/d", false);
        QVERIFY2(insecure.error.contains("https"), qPrintable(insecure.error));
        // A loop ends after kMaxRedirects hops, with that failure, and no hop
        // goes out after the call has ended. Qt's network stack sends an
        // idempotent request a second time by itself when the server closes a
        // reused connection under it (it happens on a loaded machine), so each
        // hop may reach the server twice.
        for (int round = 0; round < 5; ++round) {
            server().clearRequests();
            server().setBehaviour("/media/bucle", redirectBehaviour("/media/bucle"));
            const HttpResponse loop = send("/media/bucle", false);
            QVERIFY2(loop.error.contains("redirecciones"), qPrintable(QString::number(loop.status) + " " + loop.error));
            const int hops = server().countRequests("/media/bucle");
            QVERIFY2(hops >= Http::kMaxRedirects + 1 && hops <= 2 * (Http::kMaxRedirects + 1),
                     qPrintable(QString::number(hops)));
        }
    }

    void streamsFollowRedirectsWithoutCarryingCredentials() {
        StandinServer other;
        QVERIFY(other.start() != 0);
        auto stream = [](const QUrl& u) {
            HttpRequest r;
            r.url = u;
            r.crossOriginRedirects = true;
            r.addHeader("Authorization", "Bearer SECRETO");
            r.addHeader("Cookie", "sesion=SECRETO");
            return std::make_unique<HttpStream>(r);
        };
        // Same origin, two hops: the credentials stay with their origin.
        server().setBehaviour("/media/a", redirectBehaviour("/media/b", 301));
        server().setBehaviour("/media/b", redirectBehaviour(server().baseUrl().toUtf8() + "/api/v3/app/config", 307));
        auto same = stream(url("/media/a"));
        QVERIFY(await(same->waitForHead(5000)));
        QCOMPARE(same->status(), 200);
        QVERIFY(await(readAll(same.get())).has_value());
        QCOMPARE(server().requestsTo("/api/v3/app/config").last().header("Authorization"), QByteArray("Bearer SECRETO"));
        // Another origin: followed, with no credentials.
        server().setBehaviour("/media/c", redirectBehaviour(other.baseUrl().toUtf8() + "/api/v3/app/config"));
        auto away = stream(url("/media/c"));
        QVERIFY(await(away->waitForHead(5000)));
        QCOMPARE(away->status(), 200);
        QCOMPARE(away->url().port(), int(other.port()));
        QCOMPARE(other.requests().size(), 1);
        QVERIFY(!other.requests().first().hasHeader("Authorization"));
        QVERIFY(!other.requests().first().hasHeader("Cookie"));
        // To plain http on a host that is not loopback: refused before any
        // connection.
        server().setBehaviour("/media/d", redirectBehaviour("http://vexa-cdn.invalid/x.mp3"));
        auto insecure = stream(url("/media/d"));
        QVERIFY(!await(insecure->waitForHead(5000)));
        QVERIFY2(insecure->error().contains("https"), qPrintable(insecure->error()));
        // A loop ends after a few hops.
        server().setBehaviour("/media/bucle", redirectBehaviour("/media/bucle"));
        auto loop = stream(url("/media/bucle"));
        QVERIFY(!await(loop->waitForHead(5000)));
        QVERIFY(loop->error().contains("redirecciones"));
        // Each hop reaches the server once, or twice when Qt resends it on
        // a reused connection that was closed (see above).
        QVERIFY(server().countRequests("/media/bucle") >= Http::kMaxRedirects + 1);
        QVERIFY(server().countRequests("/media/bucle") <= 2 * (Http::kMaxRedirects + 1));
    }
};

QTEST_GUILESS_MAIN(TestHttpHostileServer)
#include "tst_http_hostile_server.moc"
