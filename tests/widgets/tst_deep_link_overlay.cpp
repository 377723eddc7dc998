/*
 * Follows shared links from their arrival to the dialog or message they end in. A link comes in
 * through the DeepLinkReceiver singleton, by a direct deliver(), the start arguments or a second
 * process on the local channel. The overlay in an OverlayHost then extracts the token,
 * SocialSharingService fetches the content from the test server, and a SharedContentDialog or a
 * snack bar shows the outcome. Requests are counted on the server, since much of what is checked
 * is that a link causes none or just one. The tests with a channel set its name in the environment
 * before listening and clear it at the end.
 */
#include "core/deep_link_receiver.h"
#include "main.h"
#include "platform/instance_channel.h"
#include "services/network_health_service.h"
#include "services/social_sharing_service.h"
#include "services/window_layout_mode_controller.h"
#include "support/log_capture.h"
#include "support/overlay_host.h"
#include "widgets/deep_link_overlay.h"
#include "support/event_barrier.h"
#include "widgets/cached_image.h"
#include "widgets/shared_content_dialog.h"

#include <QLabel>
#include <QLocalSocket>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QUuid>
#include <QtTest>

namespace {
// For the token "tok" this gives /api/v3/compartir/tok/datos.
QString sharePath(const QString& token) { return QStringLiteral("/api/v3/compartir/") + token + QStringLiteral("/datos"); }
// Counts by wildcard over all tokens, so a request made for an unexpected token shows up as well.
int shareRequests() { return TestEnv::server().countRequests(QStringLiteral("/api/v3/compartir/*")); }
}  // namespace

class TestDeepLinkOverlay : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once for the whole class; the 10 ms retry keeps the waits for a navigator short.
    void initTestCase() { DeepLinkOverlay::setNavigatorRetryMsForTests(10); }
    void init() {
        TestEnv::resetAll();
        NetworkHealthService::resetForTests();
        WindowLayoutModeController::resetForTests();
        // The receiver lives as long as the process, so start arguments set by one test would
        // otherwise still be there for the next overlay.
        DeepLinkReceiver::instance().setStartArguments({});
    }

    void shareTokens_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("token");  // empty: ignored
        // The length limit is tested from both sides: exactly kMaxTokenLength characters pass, and
        // one more gets the link refused instead of cut.
        const QString longest(SocialSharingService::kMaxTokenLength, QLatin1Char('a'));
        QTest::newRow("scheme form") << "vexamusic://share/abc123" << "abc123";
        // Scheme and host are matched without regard to case, as QUrl lowercases them, but the
        // token must come through with its capitals intact.
        QTest::newRow("scheme form, capitals") << "VEXAMUSIC://SHARE/Ab_c-9" << "Ab_c-9";
        QTest::newRow("scheme form, trailing slash") << "vexamusic://share/abc123/" << "abc123";
        // In the scheme form "share" is the host, so the token is the first path segment and
        // anything after it is dropped.
        QTest::newRow("scheme form, more segments") << "vexamusic://share/abc/extra" << "abc";
        QTest::newRow("scheme form, query") << "vexamusic://share/abc?from=chat" << "abc";
        QTest::newRow("scheme form, fragment") << "vexamusic://share/abc#x" << "abc";
        QTest::newRow("other host") << "vexamusic://play/abc123" << "";
        QTest::newRow("no segment") << "vexamusic://share" << "";
        QTest::newRow("empty segment") << "vexamusic://share/" << "";
        QTest::newRow("web form") << "https://vexa.example/s/tok-1" << "tok-1";
        // The web form is recognised by its path alone: the first segment must be a lowercase "s"
        // and the second is the token, whatever the host or port.
        QTest::newRow("web form, any host and port") << "http://otro.host.example:8080/s/tok" << "tok";
        QTest::newRow("web form, trailing slash") << "https://vexa.example/s/tok/" << "tok";
        QTest::newRow("web form, query") << "https://vexa.example/s/tok?utm_source=x&a=%2F" << "tok";
        QTest::newRow("web form, s alone") << "https://vexa.example/s" << "";
        QTest::newRow("web form, s and slash") << "https://vexa.example/s/" << "";
        QTest::newRow("web form, other first segment") << "https://vexa.example/x/tok" << "";
        QTest::newRow("web form, capital S") << "https://vexa.example/S/tok" << "";
        QTest::newRow("web form, deeper") << "https://vexa.example/a/s/tok" << "";
        QTest::newRow("other scheme") << "ftp://vexa.example/s/tok" << "";
        QTest::newRow("dot dot") << "https://vexa.example/s/../admin" << "";
        QTest::newRow("dot dot in scheme form") << "vexamusic://share/../x" << "";
        // Escapes do not hide a character from the check: %2E%2E stands for two dots, %2F for a
        // slash, %25 for a percent sign and %00 for a NUL. Each makes the link refused, although
        // plain letters around it would be accepted.
        QTest::newRow("encoded dots") << "https://vexa.example/s/%2E%2E" << "";
        QTest::newRow("encoded slash") << "https://vexa.example/s/ab%2Fcd" << "";
        QTest::newRow("percent sign") << "vexamusic://share/ab%25cd" << "";
        QTest::newRow("encoded space") << "vexamusic://share/ab%20cd" << "";
        QTest::newRow("encoded nul") << "vexamusic://share/ab%00" << "";
        QTest::newRow("semicolon") << "https://vexa.example/s/tok;x=1" << "";
        QTest::newRow("non-ascii") << "https://vexa.example/s/tók" << "";
        QTest::newRow("longest token") << "vexamusic://share/" + longest << longest;
        QTest::newRow("over-long token") << "vexamusic://share/" + longest + "a" << "";
        QTest::newRow("not a link") << "share/abc" << "";
    }
    void shareTokens() {
        QFETCH(QString, link);
        QFETCH(QString, token);
        const std::optional<QString> got = DeepLinkOverlay::_shareToken(QUrl(link));
        // A refused link gives no value and is turned into an empty string here, to match the
        // empty token of its row.
        QCOMPARE(got.value_or(QString()), token);
    }

    void aRefusedLinkIsLoggedByItsHostOnly() {
        LogCapture log;
        QVERIFY(!DeepLinkOverlay::_shareToken(QUrl(QStringLiteral("https://trampa.example/s/secreto%2F..%2Fx"))));
        const QString all = log.lines.join(QLatin1Char('\n'));
        QVERIFY(all.contains(QStringLiteral("trampa.example")));
        // The word is the start of the refused token, so finding it in any captured line would
        // mean that more than the host was logged.
        QVERIFY(!all.contains(QStringLiteral("secreto")));
    }

    void aValidLinkFetchesOnceAndOpensTheDialog_data() {
        QTest::addColumn<QString>("link");
        QTest::newRow("scheme form") << "vexamusic://share/cancionDemo-1";
        QTest::newRow("web form") << "https://cualquier.example/s/cancionDemo-1/?ref=x";
    }
    void aValidLinkFetchesOnceAndOpensTheDialog() {
        QFETCH(QString, link);
        OverlayHost h;
        LogCapture log;
        DeepLinkReceiver::instance().deliver(link);
        // deliver() returns before the content is there; the dialog opens only once the fetch has
        // been answered through the event loop.
        QVERIFY(waitUntil([&] { return h.topDialog<SharedContentDialog>() != nullptr; }));
        auto* dialog = h.topDialog<SharedContentDialog>();
        QCOMPARE(dialog->itemTitle(), QStringLiteral("Girasoles en Marzo"));
        QCOMPARE(dialog->itemArtist(), QStringLiteral("Lucía Berrocal"));
        // Only the end is compared, because the beginning of the address depends on the test
        // server.
        QVERIFY(dialog->coverUrl().endsWith(QLatin1String("/media/covers/1.jpg")));
        QVERIFY(dialog->song());
        QCOMPARE(dialog->song()->id, QStringLiteral("1"));
        QVERIFY(dialog->playButton());
        // The title comes from the server's answer, so as plain text any markup in it is shown
        // literally and not rendered.
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("sharedTitle"))->textFormat(), Qt::PlainText);
        // Not closed by a tap beside it.
        QVERIFY(!h.navigator()->top()->options().barrierDismissible);
        const QList<StandinRequest> requests = TestEnv::server().requestsTo(sharePath(QStringLiteral("cancionDemo-1")));
        QCOMPARE(requests.size(), 1);
        // The share is fetched without the user's session, so nothing of it may be sent along.
        QVERIFY(!requests.first().hasHeader("Authorization"));
        // The check above counts requests for this token, this one those for any token; together
        // they rule out a stray second fetch.
        QCOMPARE(shareRequests(), 1);
        // The link itself is never logged, only its host.
        QVERIFY(!log.lines.join(QLatin1Char('\n')).contains(QStringLiteral("cancionDemo-1")));
    }

    void aPlaylistHasNoPlayAction() {
        OverlayHost h;
        DeepLinkReceiver::instance().deliver(QStringLiteral("vexamusic://share/listaDemo_2"));
        QVERIFY(waitUntil([&] { return h.topDialog<SharedContentDialog>() != nullptr; }));
        auto* dialog = h.topDialog<SharedContentDialog>();
        QCOMPARE(dialog->itemTitle(), QStringLiteral("Carretera"));
        QVERIFY(!dialog->playButton());
        QVERIFY(!dialog->song());
    }

    void theSameLinkTwiceOpensOneDialogAndAgainAfterItClosed() {
        OverlayHost h;
        const QString link = QStringLiteral("vexamusic://share/cancionDemo-1");
        DeepLinkReceiver::instance().deliver(link);
        // The second delivery comes while the first is still being handled, before any dialog
        // exists; the third, further down, comes while the dialog is open. Both must be ignored.
        DeepLinkReceiver::instance().deliver(link);
        QVERIFY(waitUntil([&] { return h.topDialog<SharedContentDialog>() != nullptr; }));
        DeepLinkReceiver::instance().deliver(link);
        // That nothing happens cannot be waited for as a condition, so the pending events are run
        // first and the counts are read afterwards.
        drainPostedEvents();
        // A depth of 2 is the page with one dialog above it, and 1 is the page alone.
        QCOMPARE(h.navigator()->depth(), 2);
        QCOMPARE(shareRequests(), 1);
        QTest::mouseClick(h.topDialog<SharedContentDialog>()->closeButton(), Qt::LeftButton);
        QCOMPARE(h.navigator()->depth(), 1);
        auto* overlay = h.overlay<DeepLinkOverlay>();
        // The token can stay marked as in progress for a moment after the dialog has closed, and
        // the same link delivered in that time would count as a repeat.
        QVERIFY(waitUntil([&] { return !overlay->isInProgress(QStringLiteral("cancionDemo-1")); }));
        DeepLinkReceiver::instance().deliver(link);
        QVERIFY(waitUntil([&] { return h.topDialog<SharedContentDialog>() != nullptr; }));
        QCOMPARE(shareRequests(), 2);
    }

    // A burst of links: one dialog at a time, a bounded number waiting, the
    // rest dropped with a log line; the window keeps painting its page.
    void aBurstOfLinksOpensOneDialogAtATime() {
        // Every link of the burst shares a playlist.
        StandinBehaviour shared;
        shared.status = 200;
        shared.body = QByteArray(R"({"success":true,"enlace":{"tipo":"playlist","contenido":{"id":2,"titulo":"Ráfaga","artista":"Lista"}}})");
        // The wildcard gives every link of the burst the same answer, while cancionDemo-1 keeps
        // its own and can be told apart by its title.
        TestEnv::server().setBehaviour(QStringLiteral("/api/v3/compartir/rafaga-*"), shared);
        OverlayHost h;
        QVERIFY(h.waitForFirstPage());
        LogCapture log;
        DeepLinkReceiver& receiver = DeepLinkReceiver::instance();
        // This link comes first and takes the dialog. Of the 199 that follow, kMaxQueuedLinks wait
        // and the rest are dropped.
        receiver.deliver(QStringLiteral("vexamusic://share/cancionDemo-1"));
        for (int i = 0; i < 199; ++i) receiver.deliver(QStringLiteral("vexamusic://share/rafaga-%1").arg(i));
        QVERIFY(waitUntil([&] { return h.topDialog<SharedContentDialog>() != nullptr; }));
        drainPostedEvents();
        QCOMPARE(h.navigator()->depth(), 2);
        auto* overlay = h.overlay<DeepLinkOverlay>();
        QCOMPARE(overlay->queuedCount(), DeepLinkOverlay::kMaxQueuedLinks);
        QCOMPARE(log.startingWith(QStringLiteral("⚠️ Demasiados enlaces compartidos a la vez")).size(),
                 199 - DeepLinkOverlay::kMaxQueuedLinks);
        // Waiting links are not fetched ahead of their turn, so up to here only the first has
        // reached the server.
        QCOMPARE(shareRequests(), 1);
        // The page under the one dialog still shows.
        const QImage shot = h.host.grab().toImage();
        // Samples one pixel in four in both directions and counts those with a grey value above 24
        // as lit, to tell a painted page from a dark, empty window.
        qint64 lit = 0;
        for (int y = 0; y < shot.height(); y += 4)
            for (int x = 0; x < shot.width(); x += 4)
                if (qGray(shot.pixel(x, y)) > 24) ++lit;
        // Adding 3 rounds the division up, to match the number of loop steps: a height of 10 is
        // sampled at 0, 4 and 8, and (10 + 3) / 4 is 3.
        const qint64 sampled = qint64((shot.height() + 3) / 4) * ((shot.width() + 3) / 4);
        // More than a fifth of the samples must be lit; the comparison multiplies by 5 to stay in
        // whole numbers.
        QVERIFY2(lit * 5 > sampled, qPrintable(QStringLiteral("%1 of %2 sampled pixels lit").arg(lit).arg(sampled)));
        // Closing it brings the next waiting link, in order, one dialog at a
        // time, until none waits.
        for (int i = 0; i < DeepLinkOverlay::kMaxQueuedLinks + 1; ++i) {
            // The click at the end of the previous pass has already removed its dialog, so
            // whatever is found here belongs to the next link. The loop makes one pass more than
            // the queue holds, for the link that never had to wait.
            QVERIFY(waitUntil([&] { return h.topDialog<SharedContentDialog>() != nullptr; }));
            QCOMPARE(h.navigator()->depth(), 2);
            QCOMPARE(h.topDialog<SharedContentDialog>()->itemTitle(),
                     i == 0 ? QStringLiteral("Girasoles en Marzo") : QStringLiteral("Ráfaga"));
            QTest::mouseClick(h.topDialog<SharedContentDialog>()->closeButton(), Qt::LeftButton);
        }
        // An empty queue is not yet the end, because the last link has left it but stays in
        // progress until its dialog is closed and the handling is over.
        QVERIFY(waitUntil([&] { return overlay->queuedCount() == 0 && !overlay->isInProgress(QStringLiteral("rafaga-4")); }));
        QCOMPARE(h.navigator()->depth(), 1);
        // One request for the first link and one for each that waited: the dropped links never
        // reached the server.
        QCOMPARE(shareRequests(), 1 + DeepLinkOverlay::kMaxQueuedLinks);
    }

    // A link too long for the channel is refused by the second start, which
    // ends without starting a client of its own.
    void aLinkTooLongToHandOverIsRefused() {
        // A fresh UUID in the name keeps this test off the channel of a running client or of
        // another test run.
        const QString name = QStringLiteral("vexa-test-") + QUuid::createUuid().toString(QUuid::Id128);
        // Set before listen(), which takes the channel's name from the environment. The second
        // process gets the same name through its own environment, and so finds this receiver.
        qputenv("VEXA_INSTANCE_NAME", name.toUtf8());
        DeepLinkReceiver& receiver = DeepLinkReceiver::instance();
        QVERIFY(receiver.listen());
        QSignalSpy received(&receiver, &DeepLinkReceiver::linkReceived);
        QProcess second;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VEXA_INSTANCE_NAME"), name);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        second.setProcessEnvironment(env);
        // The filler alone is as long as the largest message, so with the prefix the link exceeds
        // the limit whatever its value is.
        const QString link = QStringLiteral("vexamusic://share/") + QString(instance_channel::kMaxMessageBytes, QLatin1Char('a'));
        QVERIFY(!instance_channel::fits(link));
        // The client program is expected in the same folder as this test's own executable.
        second.start(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("vexa_music")), {link});
        QVERIFY(second.waitForStarted());
        QVERIFY(waitUntil([&] { return second.state() == QProcess::NotRunning; }, 15000));
        // The exit code means something only after a normal exit, so a crash is ruled out first; 2
        // is the code for a link refused as too long.
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 2);
        const QString err = QString::fromLocal8Bit(second.readAllStandardError());
        QVERIFY2(err.contains(QStringLiteral("Enlace demasiado largo")), qPrintable(err.left(400)));
        QVERIFY(!err.contains(QStringLiteral("main args")));
        drainPostedEvents();
        QCOMPARE(received.size(), 0);
        // The same refusal asked for directly in this process: handOver() reports the length as a
        // result of its own.
        QCOMPARE(instance_channel::handOver(link), instance_channel::HandOver::TooLong);
        receiver.stopListening();
        qunsetenv("VEXA_INSTANCE_NAME");
    }

    void aRefusedLinkMakesNoRequest() {
        OverlayHost h;
        auto* overlay = h.overlay<DeepLinkOverlay>();
        // Handled directly and awaited, so the work is finished when the counts are read and zero
        // requests is a final answer.
        await(overlay->_handleUri(QUrl(QStringLiteral("https://vexa.example/s/..%2F..%2Fusuarios"))));
        // The token here is a valid one; it is the host "play" that gets the link refused.
        await(overlay->_handleUri(QUrl(QStringLiteral("vexamusic://play/cancionDemo-1"))));
        QCOMPARE(shareRequests(), 0);
        QCOMPARE(h.navigator()->depth(), 1);
    }

    void failuresShowAMessage_data() {
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("reset");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown link") << "desconocido" << false << DeepLinkOverlay::kOpenFailed;
        QTest::newRow("expired link") << "caducado" << false << DeepLinkOverlay::kOpenFailed;
        // This token opens a dialog in other tests, so only the reset connection can make it fail
        // here.
        QTest::newRow("lost connection") << "cancionDemo-1" << true
                                         << "No pudimos conectarnos. Revisa tu conexión e inténtalo de nuevo.";
    }
    void failuresShowAMessage() {
        QFETCH(QString, token);
        QFETCH(bool, reset);
        QFETCH(QString, message);
        if (reset) TestEnv::server().setBehaviour(sharePath(token), {.resetConnection = true});
        OverlayHost h;
        QSignalSpy shown(h.app()->snackBars(), &SnackBarHost::shown);
        await(h.overlay<DeepLinkOverlay>()->_handleUri(QUrl(QStringLiteral("vexamusic://share/") + token)));
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().first().toString(), message);
        QCOMPARE(h.navigator()->depth(), 1);
        // A failed link must not stay marked as in progress, or trying it again would be ignored
        // as a repeat.
        QVERIFY(!h.overlay<DeepLinkOverlay>()->isInProgress(token));
    }

    void theSharingClientsAnswers_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");  // empty: success
        QTest::newRow("ok") << 200 << QByteArray(R"({"success":true,"enlace":{"titulo":"x"}})") << "";
        // An error text in the answer is passed on as it is and goes before the service's own
        // messages, even with a 401. Without one, a refusal gives kRequestFailed and a blank 401
        // gives kSessionExpired.
        QTest::newRow("success false with error") << 200 << QByteArray(R"({"success":false,"error":"Ya no existe"})")
                                                  << "Ya no existe";
        QTest::newRow("success false without error") << 200 << QByteArray(R"({"success":false})")
                                                     << SocialSharingService::kRequestFailed;
        QTest::newRow("401 with error") << 401 << QByteArray(R"({"error":"x"})") << "x";
        QTest::newRow("401 blank body") << 401 << QByteArray(" ") << SocialSharingService::kSessionExpired;
        QTest::newRow("410 with error") << 410 << QByteArray(R"({"error":"Caducó"})") << "Caducó";
        QTest::newRow("500 not json") << 500 << QByteArray("<html>") << SocialSharingService::invalidAnswer(500);
        // Valid JSON is not enough: an array is treated like text that cannot be parsed, and both
        // give the message built from the status, here 200.
        QTest::newRow("not an object") << 200 << QByteArray("[1,2]") << SocialSharingService::invalidAnswer(200);
        QTest::newRow("not json") << 200 << QByteArray("{oops") << SocialSharingService::invalidAnswer(200);
    }
    void theSharingClientsAnswers() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        StandinBehaviour b;
        b.status = status;
        b.body = body;
        TestEnv::server().setBehaviour(sharePath(QStringLiteral("tok")), b);
        SocialSharingService sharing;
        const Result<Json> r = await(sharing.publicShare(QStringLiteral("tok")));
        QCOMPARE(r.ok(), error.isEmpty());
        if (!r.ok()) QCOMPARE(r.error(), error);
        // A token outside the pattern never becomes a request.
        const Result<Json> bad = await(sharing.publicShare(QStringLiteral("../x")));
        QVERIFY(!bad.ok());
        // Still the one request of the first call; the refused token was stopped before the
        // network.
        QCOMPARE(shareRequests(), 1);
    }

    void theStartLinkOpensOverTheFirstScreen() {
        // Set before the host is created, since its overlay collects the initial link by itself.
        // The option in front shows that the link is found among other arguments and need not be
        // the first.
        DeepLinkReceiver::instance().setStartArguments(
            {QStringLiteral("--verbose"), QStringLiteral("https://vexa.example/s/cancionDemo-1")});
        OverlayHost h;
        QVERIFY(waitUntil([&] { return h.topDialog<SharedContentDialog>() != nullptr; }));
        QCOMPARE(shareRequests(), 1);
        // Handed out once.
        QVERIFY(!DeepLinkReceiver::instance().takeInitialLink());
        // The placeholder replaces the whole link, so neither its token nor its host appears in
        // logged arguments.
        QCOMPARE(app::loggableArguments({QStringLiteral("https://vexa.example/s/cancionDemo-1")}),
                 QStringLiteral("[<enlace>]"));
    }

    void aSecondStartHandsItsLinkToTheRunningClient() {
        const QString name = QStringLiteral("vexa-test-") + QUuid::createUuid().toString(QUuid::Id128);
        qputenv("VEXA_INSTANCE_NAME", name.toUtf8());
        DeepLinkReceiver& receiver = DeepLinkReceiver::instance();
        QVERIFY(receiver.listen());
        // The receiver is already listening and the overlay is in place before the second process
        // starts, so the link finds someone to take it.
        OverlayHost h;
        QProcess second;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VEXA_INSTANCE_NAME"), name);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        second.setProcessEnvironment(env);
        second.start(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("vexa_music")),
                     {QStringLiteral("vexamusic://share/cancionDemo-1")});
        QVERIFY(second.waitForStarted());
        // This process plays the running client as well as the parent, so it must keep its event
        // loop going to accept the link. A blocking waitForFinished() would stop that; the 15
        // seconds leave room for the start of a whole program.
        QVERIFY(waitUntil([&] { return h.topDialog<SharedContentDialog>() != nullptr; }, 15000));
        QVERIFY(waitUntil([&] { return second.state() == QProcess::NotRunning; }, 15000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        // 0 tells that the link was handed over, against the 2 of a link that is too long.
        QCOMPARE(second.exitCode(), 0);
        // It ended without starting a client of its own (no app output).
        QVERIFY(!second.readAllStandardError().contains("main args"));
        QCOMPARE(shareRequests(), 1);
        receiver.stopListening();
        qunsetenv("VEXA_INSTANCE_NAME");
    }

    void theChannelIgnoresWhatIsNotALink() {
        const QString name = QStringLiteral("vexa-test-") + QUuid::createUuid().toString(QUuid::Id128);
        qputenv("VEXA_INSTANCE_NAME", name.toUtf8());
        DeepLinkReceiver& receiver = DeepLinkReceiver::instance();
        QVERIFY(receiver.listen());
        QSignalSpy received(&receiver, &DeepLinkReceiver::linkReceived);
        // Opens a new connection for each message, as separate starts of the program would.
        const auto send = [&](const QByteArray& bytes) {
            QLocalSocket s;
            s.connectToServer(name);
            QVERIFY(s.waitForConnected(3000));
            s.write(bytes);
            s.flush();
            QVERIFY(waitUntil([&] { return s.state() == QLocalSocket::UnconnectedState || s.bytesToWrite() == 0; }));
            // Nothing here closes the socket, so this wait ends only when the listening side drops
            // the connection. The messages are thus sent strictly one after another.
            QVERIFY(waitUntil([&] { return s.state() == QLocalSocket::UnconnectedState; }));
        };
        send("rm -rf /\n");
        // Ten bytes over the limit and without a line end, so the receiver has to give up on its
        // size alone.
        send(QByteArray(instance_channel::kMaxMessageBytes + 10, 'a'));
        send("vexamusic://share/abc\n");
        // The valid link goes last on purpose: its arrival shows that the channel still works
        // after two bad messages, and being the only one shows that those were dropped. The line
        // end is not part of the link received.
        QCOMPARE(received.size(), 1);
        QCOMPARE(received.first().first().toString(), QStringLiteral("vexamusic://share/abc"));
        receiver.stopListening();
        qunsetenv("VEXA_INSTANCE_NAME");
    }

};

QTEST_MAIN(TestDeepLinkOverlay)
#include "tst_deep_link_overlay.moc"
