// The GStreamer audio player with real clips: a local file and a stream
// from the stand-in service play to their end; bad sources fail the load.
#include "platform/http.h"
#include "support/test_env.h"
#include "widgets/audio_player_gst.h"

#include <QDir>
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
