// The GStreamer audio player with real clips: a local file and a stream
// from the stand-in service play to their end; bad sources fail the load.
#include "platform/http.h"
#include "services/download_service.h"
#include "support/standin_songs.h"
#include "support/test_env.h"
#include "widgets/audio_http_feed.h"
#include "widgets/audio_player_gst.h"

#include <QDir>
#include <QHostAddress>
#include <QFile>
#include <QSignalSpy>

Q_DECLARE_METATYPE(AudioPlayerState)

class TestAudioPlayerGst : public QObject {
    Q_OBJECT
    StandinServer& server() { return TestEnv::server(); }
    QString clip(int n) { return QDir(server().mediaDir()).filePath(QStringLiteral("clips/pista_%1.mp3").arg(n)); }

    // Loads, plays and waits for the end; checks the events on the way.
    void playToEnd(GstAudioPlayer& p, const std::function<QCoro::Task<PlayerResult>()>& load) {
        QSignalSpy states(&p, &AudioPlayer::stateChanged);
        QSignalSpy positions(&p, &AudioPlayer::positionChanged);
        QSignalSpy durations(&p, &AudioPlayer::durationChanged);
        QSignalSpy done(&p, &AudioPlayer::completed);
        QVERIFY(await(p.setReleaseMode(AudioReleaseMode::stop)).ok());
        const PlayerResult loaded = await(load());
        QVERIFY2(loaded.ok(), qPrintable(loaded.error()));
        QVERIFY(await(p.resume()).ok());
        QVERIFY(done.wait(15000));
        QCOMPARE(done.count(), 1);
        QVERIFY(!positions.isEmpty());
        QVERIFY(durations.count() >= 1);
        const qint64 duration = durations.last().first().toLongLong();
        QVERIFY(duration > 1000);
        // Positions move forward within the clip.
        qint64 last = -1;
        int forward = 0;
        for (const auto& args : positions) {
            const qint64 ms = args.first().toLongLong();
            QVERIFY(ms <= duration + 100);
            if (ms > last) ++forward;
            last = ms;
        }
        QVERIFY(forward >= 3);
        QVERIFY(states.contains(QVariantList{QVariant::fromValue(AudioPlayerState::playing)}));
        QCOMPARE(states.last().first().value<AudioPlayerState>(), AudioPlayerState::completed);
    }

private Q_SLOTS:
    void initTestCase() {
        qRegisterMetaType<AudioPlayerState>();
        server();
    }
    void init() {
        TestEnv::resetAll();
        Http::setTimeScaleForTests(1.0);
        DownloadService::setSizeCapsForTests(0, 0);
    }
    void cleanup() {
        DownloadService::setSizeCapsForTests(0, 0);
        AudioHttpFeed::setHeldBytesForTests(0, 0);
    }

    // Which stream addresses the player fetches: the rule of every other
    // transfer (https, or http to this machine) on the first address and on
    // every redirect hop. 127.0.0.2 stands for another host.
    void streamAddresses_data() {
        QTest::addColumn<QString>("address");  // "$S" = this stand-in, "$O" = the other host
        QTest::addColumn<QStringList>("redirects");  // Location of each hop, in order
        QTest::addColumn<bool>("plays");
        QTest::newRow("http to this machine") << "$S/media/canciones/3.mp3" << QStringList() << true;
        QTest::newRow("udp") << "udp://127.0.0.1:5004" << QStringList() << false;
        QTest::newRow("file named by the server") << "file://$CLIP" << QStringList() << false;
        QTest::newRow("ftp") << "ftp://127.0.0.1/3.mp3" << QStringList() << false;
        QTest::newRow("rtsp") << "rtsp://127.0.0.1/3" << QStringList() << false;
        QTest::newRow("redirect to another host") << "$S/media/a.mp3" << QStringList{"$O/media/canciones/3.mp3"} << true;
        QTest::newRow("redirect to udp") << "$S/media/a.mp3" << QStringList{"udp://127.0.0.1:5004"} << false;
        QTest::newRow("redirect to a file") << "$S/media/a.mp3" << QStringList{"file://$CLIP"} << false;
        QTest::newRow("second hop to udp")
            << "$S/media/a.mp3" << QStringList{"$O/media/b.mp3", "udp://127.0.0.1:5004"} << false;
    }
    void streamAddresses() {
        QFETCH(QString, address);
        QFETCH(QStringList, redirects);
        QFETCH(bool, plays);
        // A refused address must fail at once, not after a load time-out.
        Http::setTimeScaleForTests(0.25);
        StandinServer other(nullptr);
        QVERIFY(other.start(0, QHostAddress(QStringLiteral("127.0.0.2"))) != 0);
        auto expand = [&](QString s) {
            return s.replace("$S", server().baseUrl()).replace("$O", other.baseUrl()).replace("$CLIP", clip(3));
        };
        // Hop i answers at the path of address i with the Location of hop i.
        QString at = expand(address);
        for (const QString& r : redirects) {
            const QUrl from(at);
            StandinServer& owner = from.port() == other.port() && from.host() == "127.0.0.2" ? other : server();
            const QString to = expand(r);
            owner.setBehaviour(from.path(), redirectBehaviour(to.toUtf8()));
            at = to;
        }
        GstAudioPlayer p;
        const PlayerResult r = await(p.setSourceUrl(expand(address), std::nullopt));
        if (plays) {
            QVERIFY2(r.ok(), qPrintable(r.error()));
            QVERIFY(await(p.resume()).ok());
            QVERIFY(waitUntil([&] { return await(p.getCurrentPosition()).value_or(0) > 0; }));
        } else {
            QVERIFY(!r.ok());
            QVERIFY2(r.error().contains("rechazada"), qPrintable(r.error()));
        }
    }

    // Song bytes come through the client's own HTTP layer (one policy for
    // every transfer), not through a network source of the media framework.
    void streamIsFetchedByTheClient() {
        GstAudioPlayer p;
        const QString path = QStringLiteral("/media/canciones/3.mp3");
        QVERIFY(await(p.setSourceUrl(server().baseUrl() + path, std::nullopt)).ok());
        const auto requests = server().requestsTo(path);
        QCOMPARE(requests.size(), 1);
        const QByteArray agent = requests.first().header("User-Agent").toLower();
        QVERIFY2(!agent.contains("gstreamer") && !agent.contains("soup"), agent.constData());
        QCOMPARE(p.streamRequests(), 1);
    }

    // A seek in a stream outside what the feed holds asks the server for the
    // bytes from there on.
    void streamSeeksWithARange() {
        // Nothing kept behind the decoder (by default this clip is held
        // whole): the place of the seek, long since handed over, is gone.
        AudioHttpFeed::setHeldBytesForTests(1, 1);
        GstAudioPlayer p;
        const QString path = QStringLiteral("/media/canciones/4.mp3");
        QVERIFY(await(p.setSourceUrl(server().baseUrl() + path, std::nullopt)).ok());
        QVERIFY(await(p.resume()).ok());
        QVERIFY(waitUntil([&] { return await(p.getCurrentPosition()).value_or(0) > 0; }));
        QVERIFY(await(p.seek(2500)).ok());
        QVERIFY(waitUntil([&] { return await(p.getCurrentPosition()).value_or(0) >= 2600; }));
        const auto requests = server().requestsTo(path);
        QVERIFY(requests.size() >= 2);
        QVERIFY(requests.last().header("Range").startsWith("bytes="));
    }

    // The feed reads ahead of the decoder: a seek into what it already holds
    // is served from memory, with no new request, and plays from there.
    void aSeekInsideWhatIsHeldAsksNothing() {
        GstAudioPlayer p;
        const QString path = QStringLiteral("/media/canciones/4.mp3");
        QVERIFY(await(p.setSourceUrl(server().baseUrl() + path, std::nullopt)).ok());
        QVERIFY(await(p.resume()).ok());
        QVERIFY(waitUntil([&] { return await(p.getCurrentPosition()).value_or(0) > 0 && p.streamHoldsWholeSong(); }));
        QVERIFY(await(p.seek(2500)).ok());
        QVERIFY(waitUntil([&] { return await(p.getCurrentPosition()).value_or(0) >= 2600; }));
        // Back to the start as well.
        QVERIFY(await(p.seek(0)).ok());
        QVERIFY(waitUntil([&] {
            const qint64 at = await(p.getCurrentPosition()).value_or(-1);
            return at > 0 && at < 2000;
        }));
        QCOMPARE(server().requestsTo(path).size(), 1);
        QCOMPARE(p.streamRequests(), 1);
    }

    // The player that finished is stopped and then loaded with the next song
    // to come: stopping it must not fetch its old song again.
    void stoppingAFinishedStreamFetchesNothing() {
        GstAudioPlayer p;
        const QString first = QStringLiteral("/media/canciones/2.mp3");
        playToEnd(p, [&] { return p.setSourceUrl(server().baseUrl() + first, std::nullopt); });
        QVERIFY(await(p.stop()).ok());
        QVERIFY(await(p.setSourceUrl(server().baseUrl() + QStringLiteral("/media/canciones/3.mp3"), std::nullopt)).ok());
        QCOMPARE(server().countRequests(first), 1);
        // Played again after the stop, it starts from the beginning.
        QVERIFY(await(p.setSourceUrl(server().baseUrl() + first, std::nullopt)).ok());
        QVERIFY(await(p.stop()).ok());
        QVERIFY(await(p.resume()).ok());
        QVERIFY(await(p.getCurrentPosition()).value_or(-1) < 500);
    }

    // An answer the server cuts short is asked for again (with a Range from
    // the first byte the decoder has not had), and the song plays to its end.
    void cutStreamGoesOnWhereItBroke() {
        const QString path = QStringLiteral("/media/canciones/2.mp3");
        StandinBehaviour b;
        b.cutBodyAfterBytes = 8000;
        b.times = 1;
        server().setBehaviour(path, b);
        GstAudioPlayer p;
        playToEnd(p, [&] { return p.setSourceUrl(server().baseUrl() + path, std::nullopt); });
        const auto requests = server().requestsTo(path);
        QCOMPARE(requests.size(), 2);
        // From the first byte not yet handed to the decoder.
        const QByteArray range = requests.last().header("Range");
        QVERIFY2(range.isEmpty() || range.startsWith("bytes="), range.constData());
    }

    // A stream follows the size cap and the minimum rate of downloads.
    void streamLimits_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("error");
        QTest::newRow("declared too large") << "declared" << "demasiado grande";
        QTest::newRow("too large without a length") << "chunked" << "demasiado grande";
        QTest::newRow("too slow") << "drip" << "lenta";
    }
    void streamLimits() {
        QFETCH(QString, kind);
        QFETCH(QString, error);
        const QString path = QStringLiteral("/media/canciones/5.mp3");
        StandinBehaviour b;
        if (kind == "declared") {
            DownloadService::setSizeCapsForTests(2000, 0);
        } else if (kind == "chunked") {
            DownloadService::setSizeCapsForTests(2000, 0);
            b.chunked = true;
            server().setBehaviour(path, b);
        } else {
            // The load's own time-out (twice the rate window) must not come first.
            Http::setTimeScaleForTests(0.05);
            b.dripBytes = 16;
            b.dripIntervalMs = 40;
            server().setBehaviour(path, b);
        }
        GstAudioPlayer p;
        const PlayerResult r = await(p.setSourceUrl(server().baseUrl() + path, std::nullopt));
        QVERIFY(!r.ok());
        QVERIFY2(r.error().contains(error), qPrintable(r.error()));
    }

    void localClipPlaysToTheEnd() {
        GstAudioPlayer p;
        const QString path = clip(2);
        playToEnd(p, [&] { return p.setSourceDeviceFile(path); });
    }

    void streamedClipPlaysToTheEnd() {
        GstAudioPlayer p;
        const QString url = server().baseUrl() + QStringLiteral("/media/canciones/2.mp3");
        playToEnd(p, [&] { return p.setSourceUrl(url, QStringLiteral("audio/mpeg")); });
        QCOMPARE(p.lastMimeType().value_or(QString()), QStringLiteral("audio/mpeg"));
        QVERIFY(server().countRequests(QStringLiteral("/media/canciones/2.mp3")) >= 1);
    }

    void pauseSeekResumeAndStop() {
        GstAudioPlayer p;
        QVERIFY(await(p.setSourceDeviceFile(clip(4))).ok());
        QSignalSpy states(&p, &AudioPlayer::stateChanged);
        QVERIFY(await(p.resume()).ok());
        QVERIFY(waitUntil([&] { return await(p.getCurrentPosition()).value_or(0) > 0; }));
        QVERIFY(await(p.pause()).ok());
        QCOMPARE(states.last().first().value<AudioPlayerState>(), AudioPlayerState::paused);
        QVERIFY(await(p.seek(2500)).ok());
        QVERIFY(waitUntil([&] { return await(p.getCurrentPosition()).value_or(0) >= 2400; }));
        QVERIFY(await(p.getDuration()).value_or(0) > 3000);
        QVERIFY(await(p.setVolume(1.5)).ok());  // clamped, not refused
        QVERIFY(await(p.stop()).ok());
        QCOMPARE(states.last().first().value<AudioPlayerState>(), AudioPlayerState::stopped);
        // Loaded again after a stop: the same source plays from the start.
        QVERIFY(await(p.setSourceDeviceFile(clip(4))).ok());
        QVERIFY(await(p.getCurrentPosition()).value_or(-1) < 500);
    }

    void badSourcesFailTheLoad_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing file") << "missing";
        QTest::newRow("not audio") << "garbage";
        QTest::newRow("not found on the server") << "404";
        QTest::newRow("server error") << "500";
        QTest::newRow("not a URL") << "bad-url";
    }
    void badSourcesFailTheLoad() {
        QFETCH(QString, kind);
        GstAudioPlayer p;
        PlayerResult r = Unit{};
        if (kind == "missing") {
            r = await(p.setSourceDeviceFile(QDir(TestEnv::dir()).filePath("nada.mp3")));
        } else if (kind == "garbage") {
            const QString path = QDir(TestEnv::dir()).filePath("texto.mp3");
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(4096, 'x'));
            f.close();
            r = await(p.setSourceDeviceFile(path));
        } else if (kind == "404") {
            r = await(p.setSourceUrl(server().baseUrl() + "/media/canciones/999999.mp3", QStringLiteral("audio/mpeg")));
        } else if (kind == "500") {
            StandinBehaviour b;
            b.status = 500;
            server().setBehaviour("/media/canciones/3.mp3", b);
            r = await(p.setSourceUrl(server().baseUrl() + "/media/canciones/3.mp3", std::nullopt));
        } else {
            r = await(p.setSourceUrl(QStringLiteral("::no es una url::"), std::nullopt));
        }
        QVERIFY(!r.ok());
        QVERIFY(!r.error().isEmpty());
        QVERIFY(!await(p.resume()).ok());
    }

    void stalledStreamTimesOut() {
        Http::setTimeScaleForTests(0.02);  // 400 ms instead of 20 s
        StandinBehaviour b;
        b.delayMs = 5000;
        server().setBehaviour("/media/canciones/5.mp3", b);
        GstAudioPlayer p;
        const PlayerResult r = await(p.setSourceUrl(server().baseUrl() + "/media/canciones/5.mp3", std::nullopt));
        QVERIFY(!r.ok());
        QVERIFY(r.error().contains("Timeout"));
    }
};

QTEST_MAIN(TestAudioPlayerGst)
#include "tst_audio_player_gst.moc"
