#include "platform/http.h"
#include "support/test_env.h"

class TestHttp : public QObject {
    Q_OBJECT
    QUrl url(const QString& path) { return QUrl(TestEnv::server().baseUrl() + path); }

private Q_SLOTS:
    void initTestCase() { TestEnv::server(); }
    // Qt Test calls this before each test function and each data row, so a behaviour set on the
    // shared server does not reach the next one. The time scale is 1.0 because tests here weigh
    // server delays against time-outs in milliseconds, such as 600 against 100.
    void init() {
        TestEnv::resetAll();
        Http::setTimeScaleForTests(1.0);
    }

    void decoding_data() {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");  // "<fail>" when decoding fails
        // The accented letter takes two bytes in UTF-8, so these 8 bytes are 7 characters as UTF-8
        // and 8 as Latin-1. The two readings can't be confused in the rows below.
        const QByteArray utf8 = QString("canción").toUtf8();
        QTest::newRow("json no charset is utf-8") << QByteArray("application/json") << utf8 << "canción";
        QTest::newRow("declared utf-8") << QByteArray("text/plain; charset=UTF-8") << utf8 << "canción";
        QTest::newRow("declared latin1") << QByteArray("application/json; charset=iso-8859-1")
                                         << QByteArray("canci\xf3n") << "canción";
        QTest::newRow("no type is latin1") << QByteArray("-") << utf8 << QString::fromLatin1(utf8);
        QTest::newRow("text no charset latin1") << QByteArray("text/html") << utf8 << QString::fromLatin1(utf8);
        // The byte 0xFF occurs nowhere in valid UTF-8. Decoding has to fail rather than fall back
        // to Latin-1 or put in replacement characters.
        QTest::newRow("invalid utf-8 fails") << QByteArray("application/json") << QByteArray("\xff\xfe{") << "<fail>";
        QTest::newRow("unknown charset is latin1") << QByteArray("application/json; charset=x-nada") << utf8
                                                   << QString::fromLatin1(utf8);
        QTest::newRow("quoted charset") << QByteArray("text/plain; charset=\"utf-8\"") << utf8 << "canción";
        QTest::newRow("json type any case") << QByteArray("Application/JSON") << utf8 << "canción";
        // 0xC3 opens a two-byte sequence and the body ends there, so a truncated character counts
        // as invalid too.
        QTest::newRow("declared utf-8 invalid fails") << QByteArray("text/plain; charset=utf-8")
                                                      << QByteArray("a\xc3") << "<fail>";
    }
    void decoding() {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        StandinBehaviour b;
        b.status = 200;
        b.body = body;
        b.contentType = contentType;
        TestEnv::server().setBehaviour("/api/v3/dec", b);
        HttpRequest r;
        r.url = url("/api/v3/dec");
        const HttpResponse resp = await(Http::send(r));
        QCOMPARE(resp.status, 200);
        // text() is empty when decoding fails; value_or turns that into the marker, so one column
        // covers both outcomes.
        QCOMPARE(resp.text().value_or("<fail>"), text);
    }

    void statusIsNotTransportError() {
        HttpRequest r;
        r.url = url("/api/v3/does-not-exist");
        const HttpResponse resp = await(Http::send(r));
        QCOMPARE(resp.status, 404);
        QVERIFY(!resp.isTransportError());
    }

    void errorStatusesAreAnswers_data() {
        QTest::addColumn<int>("status");
        // Qt's network classes report 4xx and 5xx replies as errors, so the HTTP layer has to tell
        // them from a lost connection and still hand over the body.
        for (int s : {400, 401, 403, 405, 409, 422, 500, 503}) QTest::newRow(qPrintable(QString::number(s))) << s;
    }
    void errorStatusesAreAnswers() {
        QFETCH(int, status);
        StandinBehaviour b;
        b.status = status;
        b.body = R"({"error":"x"})";
        TestEnv::server().setBehaviour("/api/v3/app/config", b);
        HttpRequest r;
        r.method = "POST";
        r.url = url("/api/v3/app/config");
        const HttpResponse resp = await(Http::send(r));
        QCOMPARE(resp.status, status);
        QVERIFY2(!resp.isTransportError(), qPrintable(resp.error));
        QCOMPARE(resp.body, QByteArray(R"({"error":"x"})"));
    }

    void timeoutRules() {
        StandinBehaviour slow;
        slow.delayMs = 600;
        TestEnv::server().setBehaviour("/api/v3/app/config", slow);
        HttpRequest r;
        r.url = url("/api/v3/app/config");
        r.timeoutMs = 100;
        // The same late answer, due at 600 ms against a limit of 100, gives two results. With this
        // flag the caller gets a made-up 408 that passes as an answer; without it, a transport
        // error that mentions the time-out.
        r.substitute408OnTimeout = true;
        HttpResponse substitute = await(Http::send(r));
        QCOMPARE(substitute.status, 408);
        QCOMPARE(substitute.body, QByteArray("Timeout"));
        QVERIFY(!substitute.isTransportError());
        r.substitute408OnTimeout = false;
        HttpResponse failed = await(Http::send(r));
        QVERIFY(failed.isTransportError());
        QVERIFY(failed.error.contains("Timeout"));
    }

    void connectionRefused() {
        HttpRequest r;
        // Port 1 on loopback normally has no listener, so the connection is refused at once
        // instead of running into the time-out.
        r.url = QUrl("http://127.0.0.1:1/api/v3/x");
        const HttpResponse resp = await(Http::send(r));
        QVERIFY(resp.isTransportError());
        QVERIFY(resp.error.contains("SocketException"));
    }

    void onlyHttpsOrLoopback_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https") << "https://api.example.com/x" << true;
        // Plain http passes for loopback hosts only, while https may go to a remote one. Other
        // schemes are refused even on loopback, as the ftp row shows.
        QTest::newRow("plain http remote") << "http://api.example.com/x" << false;
        QTest::newRow("loopback") << "http://127.0.0.1:8080/x" << true;
        QTest::newRow("localhost") << "http://localhost:8080/x" << true;
        QTest::newRow("ipv6 loopback") << "http://[::1]:8080/x" << true;
        QTest::newRow("ftp") << "ftp://127.0.0.1/x" << false;
    }
    void onlyHttpsOrLoopback() {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        QCOMPARE(Http::isAllowedUrl(QUrl(url)), allowed);
    }
    void refusedUrlMakesNoRequest() {
        HttpRequest r;
        r.url = QUrl("http://api.example.com/x");
        const HttpResponse resp = await(Http::send(r));
        // A refused address comes back as an ordinary transport error, so callers handle it as
        // they do a network failure.
        QVERIFY(resp.isTransportError());
    }

    void streamHeadThenSlowBody() {
        StandinBehaviour b;
        b.headThenPauseMs = 400;
        TestEnv::server().setBehaviour("/api/v3/app/config", b);
        HttpRequest r;
        r.url = url("/api/v3/app/config");
        HttpStream stream(r);
        QVERIFY(await(stream.waitForHead(2000)));
        QCOMPARE(stream.status(), 200);
        // The head is already there but the body is held back for 400 ms, so a wait of 100 gives
        // nullopt. timedOut() then tells the caller that the cause was the clock.
        auto chunk = await(stream.nextChunk(100));
        QVERIFY(!chunk);
        QVERIFY(stream.timedOut());
    }

    void streamWholeBody() {
        HttpRequest r;
        r.url = url("/api/v3/app/config");
        HttpStream stream(r);
        QVERIFY(await(stream.waitForHead(2000)));
        QByteArray all;
        for (;;) {
            auto c = await(stream.nextChunk(2000));
            // nextChunk has three results: nullopt for failure, an empty chunk for the end, and
            // bytes otherwise. Failure must be ruled out before the value is looked at.
            QVERIFY(c);
            if (c->isEmpty()) break;
            all += *c;
        }
        QVERIFY(all.startsWith("{"));
    }

    void streamCutBodyIsFailure() {
        StandinBehaviour b;
        b.cutBodyAfterBytes = 3;
        TestEnv::server().setBehaviour("/api/v3/app/config", b);
        HttpRequest r;
        r.url = url("/api/v3/app/config");
        HttpStream stream(r);
        QVERIFY(await(stream.waitForHead(2000)));
        bool failed = false;
        // The bytes sent before the cut may arrive as a good chunk first, so the failure can come
        // on a later call. Reaching the empty chunk would mean the cut body passed as complete,
        // and leaves failed false.
        for (int i = 0; i < 10; ++i) {
            auto c = await(stream.nextChunk(2000));
            if (!c) {
                failed = true;
                break;
            }
            if (c->isEmpty()) break;
        }
        QVERIFY(failed);
    }

    // The whole rest of the body within one time-out: a body cut off or
    // stalled past it fails, a complete one (chunked too) arrives whole.
    void streamReadAll_data() {
        QTest::addColumn<int>("pauseMs");
        QTest::addColumn<int>("cutAfter");
        QTest::addColumn<bool>("chunked");
        QTest::addColumn<bool>("whole");
        QTest::newRow("whole") << 0 << -1 << false << true;
        QTest::newRow("chunked") << 0 << -1 << true << true;
        // The pause of 600 ms is well past the 150 that readAll is given. In the other rows -1
        // means no cut and 0 no pause.
        QTest::newRow("stalled") << 600 << -1 << false << false;
        QTest::newRow("cut") << 0 << 3 << false << false;
    }
    void streamReadAll() {
        QFETCH(int, pauseMs);
        QFETCH(int, cutAfter);
        QFETCH(bool, chunked);
        QFETCH(bool, whole);
        StandinBehaviour b;
        b.headThenPauseMs = pauseMs;
        b.cutBodyAfterBytes = cutAfter;
        b.chunked = chunked;
        TestEnv::server().setBehaviour("/api/v3/app/config", b);
        HttpRequest r;
        r.url = url("/api/v3/app/config");
        HttpStream stream(r);
        QVERIFY(await(stream.waitForHead(2000)));
        const auto body = await(stream.readAll(150));
        QCOMPARE(body.has_value(), whole);
        if (whole) QVERIFY(body->startsWith("{") && body->endsWith("}"));
        else QVERIFY(!stream.error().isEmpty());
        // A stalled body and a cut one both fail, but only the stalled one may report a time-out.
        QCOMPARE(stream.timedOut(), pauseMs > 0);
    }

    // A large answer arrives in many pieces: the body is one block of its
    // own size (made ahead from a declared length, trimmed after one read to
    // its end), not a buffer grown by doubling that holds up to twice the
    // answer while it is parsed.
    void largeBodyHoldsNoSpareRoom_data() {
        QTest::addColumn<bool>("chunked");
        QTest::addColumn<bool>("omitLength");
        QTest::newRow("declared length") << false << false;
        QTest::newRow("chunked") << true << false;
        QTest::newRow("until the connection closes") << false << true;
    }
    void largeBodyHoldsNoSpareRoom() {
        QFETCH(bool, chunked);
        QFETCH(bool, omitLength);
        // 3,145,745 bytes, deliberately not a round size: a buffer grown by doubling would end
        // with a larger capacity, such as 4 MB, and the last check would catch it.
        constexpr qint64 kBytes = 3 * 1024 * 1024 + 17;
        StandinBehaviour b;
        b.status = 200;
        b.body = "{}";
        b.generatedBodyBytes = kBytes;
        b.chunked = chunked;
        b.omitContentLength = omitLength;
        TestEnv::server().setBehaviour("/api/v3/big", b);
        HttpRequest r;
        r.url = url("/api/v3/big");
        // Above the body's 3 MB, so that the size limit does not end the read.
        r.maxBodyBytes = 8 * 1024 * 1024;
        const HttpResponse resp = await(Http::send(r));
        QVERIFY2(resp.isOk(), qPrintable(resp.error + QString::number(resp.status)));
        QCOMPARE(resp.body.size(), kBytes);
        QVERIFY(resp.body.startsWith("{}"));
        QCOMPARE(resp.body.capacity(), resp.body.size());
    }

    // An answer compared with an earlier one's pieces is not kept: the
    // same body says so with an empty body; one that differs anywhere, or
    // is longer or shorter, says it differed (and is no failure); an answer
    // that is not a 200 is read as usual.
    void bodyComparedWithExpectedPieces_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("changeAt");   // -1: the same bytes
        QTest::addColumn<int>("extraBytes");  // added (> 0) or cut (< 0) at the end
        QTest::addColumn<bool>("same");
        QTest::newRow("same body") << 200 << -1 << 0 << true;
        // Offset 5 within the third piece, so the first two pieces match and the difference shows
        // up only after part of the body has been accepted.
        QTest::newRow("third piece differs") << 200 << int(2 * HttpRequest::kComparedPieceBytes + 5) << 0 << false;
        // The body is 716,840 bytes long and this changes the one at 716,803, close to the end.
        QTest::newRow("last piece differs") << 200 << 700 * 1024 + 3 << 0 << false;
        QTest::newRow("longer") << 200 << -1 << 9 << false;
        QTest::newRow("shorter") << 200 << -1 << -9 << false;
        // Leaves exactly two whole pieces. Each one received matches its digest, so only the
        // missing remainder can show that the body differs.
        QTest::newRow("cut at a piece's end") << 200 << -1 << -(700 * 1024 + 40 - 2 * int(HttpRequest::kComparedPieceBytes)) << false;
        // The bytes are the same, yet sameAsExpected stays false: the comparison applies to a 200
        // only.
        QTest::newRow("not a 200") << 503 << -1 << 0 << false;
    }
    void bodyComparedWithExpectedPieces() {
        QFETCH(int, status);
        QFETCH(int, changeAt);
        QFETCH(int, extraBytes);
        QFETCH(bool, same);
        QByteArray earlier(700 * 1024 + 40, 'x');
        // Letters scattered through the filler keep the pieces from being alike, as equal pieces
        // would have equal digests. For example, index 997 gets 'j', since 997 % 26 is 9.
        for (int i = 0; i < earlier.size(); i += 997) earlier[i] = char('a' + i % 26);
        QByteArray now = earlier;
        if (changeAt >= 0) now[changeAt] = '#';
        if (extraBytes > 0) now += QByteArray(extraBytes, 'y');
        // extraBytes is negative here, so -9 chops 9 bytes.
        if (extraBytes < 0) now.chop(-extraBytes);
        StandinBehaviour b;
        b.status = status;
        b.body = now;
        TestEnv::server().setBehaviour("/api/v3/list", b);
        HttpRequest r;
        r.url = url("/api/v3/list");
        r.expectedPieceDigests = HttpRequest::pieceDigests(earlier);
        const HttpResponse resp = await(Http::send(r));
        QVERIFY2(!resp.isTransportError(), qPrintable(resp.error));
        QCOMPARE(resp.status, status);
        QCOMPARE(resp.sameAsExpected, same);
        // For a 503 neither flag is set, so "not the same" alone does not mean that the body
        // differed.
        QCOMPARE(resp.differedFromExpected, status == 200 && !same);
        // Even when the body differed it is not handed over, so a caller that needs the new
        // content can't take it from this response.
        if (status == 200) QVERIFY(resp.body.isEmpty());
        else QCOMPARE(resp.body, now);
    }

    void multipartPartWithoutType() {
        HttpRequest r;
        r.method = "POST";
        r.url = url("/api/v3/upload");
        // The empty last field is the part's content type. The part must then go out with no type
        // line instead of a guessed one.
        r.multipart = {{"file", "RAW", "audio.m4a", {}}};
        TestEnv::server().on("POST", "/api/v3/upload", [](StandinRequest&) { return StandinReply::json({}); });
        QCOMPARE(await(Http::send(r)).status, 200);
        // Only valid once the request has been awaited: first() needs a recorded request.
        const QByteArray body = TestEnv::server().requestsTo("/api/v3/upload").first().body;
        QVERIFY(body.contains("name=\"file\"; filename=\"audio.m4a\""));
        // Looks at the body alone. The request's own multipart Content-Type is a header and does
        // not count.
        QVERIFY(!body.contains("Content-Type"));
    }

    void multipartFields() {
        TestEnv::server().on("POST", "/api/v3/upload", [](StandinRequest& req) {
            return StandinReply::json({{"type", req.header("Content-Type").toStdString()},
                                       {"size", req.body.size()}});
        });
        HttpRequest r;
        r.method = "POST";
        r.url = url("/api/v3/upload");
        // A plain field has neither file name nor type; the second part has both. One body
        // therefore carries both kinds.
        r.multipart = {{"user_id", "7", {}, {}}, {"portada", "PNGDATA", "c.png", "image/png"}};
        const HttpResponse resp = await(Http::send(r));
        QCOMPARE(resp.status, 200);
        const QByteArray body = TestEnv::server().requestsTo("/api/v3/upload").first().body;
        QVERIFY(body.contains("name=\"user_id\""));
        QVERIFY(body.contains("name=\"portada\"; filename=\"c.png\""));
        QVERIFY(body.contains("PNGDATA"));
    }
};

QTEST_GUILESS_MAIN(TestHttp)
#include "tst_http.moc"
