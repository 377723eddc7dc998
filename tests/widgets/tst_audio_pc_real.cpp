// The engine on real GStreamer players: a local clip and a clip streamed
// from the stand-in play to their end, each followed by the next song.
#include "support/playback_fixtures.h"
#include "support/test_env.h"
#include "widgets/audio_pc.h"

#include <QDir>
#include <glib.h>
#include <QSignalSpy>

using namespace playback_fixtures;

class TestAudioPcReal : public QObject {
    Q_OBJECT
    QString clip(int n) {
        return QDir(TestEnv::server().mediaDir()).filePath(QStringLiteral("clips/pista_%1.mp3").arg(n));
    }

private Q_SLOTS:
    void initTestCase() { TestEnv::server(); }
    void init() {
        TestEnv::resetAll();
    }

    void localThenStreamedClipPlayThroughGapless() {
        PcAudioService engine;
        QVERIFY(await(engine.init()).ok());
        // Song 2 is downloaded (local clip); song 5 streams; song 6 ends the queue.
        SongList q = songs({"2", "5", "6"});
        q[0]->mediaKeyOffline = clip(2);
        QSignalSpy primed(&engine, &PcAudioService::primingSettled);
        QSignalSpy positions(&engine, &AudioServiceBase::positionStream);

        QVERIFY(await(engine.playQueueList(q, 0)).ok());
        QCOMPARE(engine.currentSongNotifier.value(), q[0]);
        QVERIFY(primed.count() > 0 || primed.wait(10000));
        QCOMPARE(engine.primedSongId().value_or(""), QStringLiteral("5"));
        AudioPlayer* standbyBefore = engine.standbyPlayer();

        // The local clip ends; the primed stream takes over by a swap.
        QVERIFY(waitUntil([&] { return engine.currentSongNotifier.value() == q[1]; }, 15000));
        QCOMPARE(engine.activePlayer(), standbyBefore);
        positions.clear();
        QVERIFY(positions.wait(5000));
        QVERIFY(waitUntil([&] { return engine.isPlaying; }, 5000));
        QVERIFY(engine.durationNotifier.value() > 1000 || waitUntil([&] { return engine.durationNotifier.value() > 1000; }));

        // The stream ends; the last song starts and then plays to its end.
        QVERIFY(waitUntil([&] { return engine.currentSongNotifier.value() == q[2]; }, 15000));
        QVERIFY(waitUntil([&] { return engine.isPlaying; }, 5000));
        QVERIFY(waitUntil([&] { return !engine.isPlaying; }, 15000));
        QCOMPARE(engine.currentSongNotifier.value(), q[2]);
        QVERIFY(TestEnv::server().countRequests(QStringLiteral("/media/canciones/5.mp3")) >= 1);
    }

    // A song's start asks the decoder for no empty buffer: GStreamer's
    // audio library says nothing critical, and the clip still plays through.
    void songStartsAskTheDecoderForNoEmptyBuffer() {
        int criticals = 0;
        const guint handler = g_log_set_handler(
            "GStreamer-Audio", GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING),
            [](const gchar*, GLogLevelFlags, const gchar* message, gpointer count) {
                ++*static_cast<int*>(count);
                qWarning("%s", message);
            },
            &criticals);
        {
            PcAudioService engine;
            QVERIFY(await(engine.init()).ok());
            SongList q = songs({"2", "5"});
            q[0]->mediaKeyOffline = clip(2);
            QVERIFY(await(engine.playQueueList(q, 0)).ok());
            QVERIFY(waitUntil([&] { return engine.currentSongNotifier.value() == q[1] && engine.isPlaying; }, 15000));
            QVERIFY(await(engine.seek(0)).ok());
            QVERIFY(waitUntil([&] { return engine.positionNotifier.value() > 300; }, 10000));
        }
        g_log_remove_handler("GStreamer-Audio", handler);
        QCOMPARE(criticals, 0);
    }

    // At a song change the player that finished is stopped and primed with
    // the song after next: it fetches nothing of its old song on the way.
    void songChangeRequestsNothingForTheFinishedSong() {
        PcAudioService engine;
        QVERIFY(await(engine.init()).ok());
        SongList q = songs({"5", "6", "7"});
        QVERIFY(await(engine.playQueueList(q, 0)).ok());
        QVERIFY(waitUntil([&] { return engine.currentSongNotifier.value() == q[1]; }, 15000));
        QVERIFY(waitUntil([&] { return engine.primedSongId().value_or("") == QStringLiteral("7"); }, 10000));
        QCOMPARE(TestEnv::server().countRequests(QStringLiteral("/media/canciones/5.mp3")), 1);
        QCOMPARE(TestEnv::server().countRequests(QStringLiteral("/media/canciones/7.mp3")), 1);
    }
};

QTEST_MAIN(TestAudioPcReal)
#include "tst_audio_pc_real.moc"
