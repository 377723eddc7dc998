// The crossfade on the real GStreamer players, checked on every sample the
// output hands to the device: before the fade only the outgoing song, during
// it both songs at the levels of the fade's steps, after it only the
// incoming song, and no sample of either skipped on the way.
#include "support/crossfade_analysis.h"
#include "support/log_capture.h"
#include "support/sample_capture.h"
#include "support/test_env.h"
#include "widgets/audio_output_gst.h"
#include "widgets/audio_pc.h"
#include "widgets/audio_player_gst.h"

#include <QDir>
#include <QSignalSpy>
#include <chrono>
#include <thread>

using namespace sample_capture;

namespace {
constexpr int kChunk = GstAudioOutput::kChunkFrames;

// Lets the mixer hand two buffers to the device after every single volume
// change, as a busy machine may between the two players' volumes of one
// fade step.
class PlayerWithSlowVolume : public GstAudioPlayer {
public:
    PlayerWithSlowVolume(std::shared_ptr<GstAudioOutput> output, Capture& capture)
        : GstAudioPlayer(std::move(output)), m_capture(capture) {}
    QCoro::Task<PlayerResult> setVolume(double volume) override {
        PlayerResult r = co_await GstAudioPlayer::setVolume(volume);
        const size_t from = m_capture.frames();
        for (int i = 0; i < 2000 && m_capture.frames() < from + 2 * kChunk; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        co_return r;
    }

private:
    Capture& m_capture;
};
}  // namespace

class TestAudioCrossfadeSamples : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { GstAudioOutput::ensureGstreamer(); }
    void init() { TestEnv::resetAll(); }

    void bothSongsSoundAtTheLevelsOfTheSteps_data() {
        QTest::addColumn<bool>("pauseMidFade");
        QTest::addColumn<bool>("mixerBetweenChanges");
        QTest::addColumn<bool>("mixerBetweenVolumes");
        QTest::newRow("straight through") << false << false << false;
        QTest::newRow("paused in the middle") << true << false << false;
        // A busy machine may run the mixer right after the first of the two
        // players changed: here it always does.
        QTest::newRow("paused in the middle, mixer running between the players") << true << true << false;
        QTest::newRow("straight through, mixer running between the volumes of a step") << false << false << true;
    }
    void bothSongsSoundAtTheLevelsOfTheSteps() {
        QFETCH(bool, pauseMidFade);
        QFETCH(bool, mixerBetweenChanges);
        QFETCH(bool, mixerBetweenVolumes);
        const int rate = GstAudioOutput::kRate;
        const Frames a = tone(rate * 5 / 2, 6), b = tone(rate * 2, 7);
        Capture capture;
        // Real time on the collecting sink: the fade's 50 ms steps and the
        // players' position events run on their own timers.
        auto output = GstAudioOutput::create(capture.sink);
        qint64 fadeLength = 0;
        size_t pausedAtFrame = 0;
        QStringList started;
        {
            // While armed, a player's report of a pause or a start holds the
            // UI thread until the mixer has handed two more buffers to the
            // device (bounded: the device runs in real time).
            bool armed = false;
            auto holdForTheMixer = [&](AudioPlayerState state) {
                if (!armed || (state != AudioPlayerState::paused && state != AudioPlayerState::playing)) return;
                const size_t from = capture.frames();
                for (int i = 0; i < 2000 && capture.frames() < from + 2 * kChunk; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            };
            PcAudioService engine([output, &holdForTheMixer, &capture, mixerBetweenChanges, mixerBetweenVolumes] {
                auto player = mixerBetweenVolumes ? std::make_unique<PlayerWithSlowVolume>(output, capture)
                                                  : std::make_unique<GstAudioPlayer>(output);
                if (mixerBetweenChanges)
                    QObject::connect(player.get(), &AudioPlayer::stateChanged, player.get(), holdForTheMixer);
                return player;
            });
            QVERIFY(await(engine.init()).ok());
            await(engine.setCrossfadeDuration(1000));
            const SongList q{localSong("1", clipPath(TestEnv::dir(), "a.wav", a)),
                             localSong("2", clipPath(TestEnv::dir(), "b.wav", b))};
            QSignalSpy primed(&engine, &PcAudioService::primingSettled);
            LogCapture log;
            QVERIFY(await(engine.playQueueList(q, 0)).ok());
            QVERIFY(primed.count() > 0 || primed.wait(10000));
            bool faded = false;
            // Done once the incoming song's last notes reached the sink: the
            // last frame that sounds is its last one. (The device goes on with
            // silence meanwhile, as much as a busy machine keeps this thread
            // from looking.)
            size_t lastOfB = b.size() / 2;
            while (lastOfB > 0 && b[lastOfB * 2 - 2] == 0 && b[lastOfB * 2 - 1] == 0) --lastOfB;
            auto lastFrameOfBArrived = [&] {
                std::lock_guard lock(capture.mutex);
                const Frames& got = capture.samples;
                size_t f = got.size() / 2;
                while (f > 0 && got[f * 2 - 2] == 0 && got[f * 2 - 1] == 0) --f;
                return f > 0 && lastOfB > 0 && got[f * 2 - 2] == b[lastOfB * 2 - 2] && got[f * 2 - 1] == b[lastOfB * 2 - 1];
            };
            if (pauseMidFade) {
                QVERIFY(capture.run([&] { return engine.isCrossfading() && engine.crossfadeElapsedMs() >= 300; }));
                const size_t beforePause = capture.frames();
                armed = true;
                QVERIFY(await(engine.togglePlayPause()).ok());
                armed = false;
                // Held, the pause's silence may begin before the call returns.
                pausedAtFrame = mixerBetweenChanges ? beforePause : capture.frames();
                QVERIFY(!engine.isPlaying);
                const qint64 held = engine.crossfadeElapsedMs();
                // Neither song sounds while paused, and the fade holds.
                // (Buffers already on their way may still arrive first.)
                size_t frames = capture.frames();
                for (int i = 0; i < 20; ++i) {
                    QTest::qWait(100);
                    if (capture.frames() == frames) break;
                    frames = capture.frames();
                }
                QTest::qWait(400);
                QCOMPARE(capture.frames(), frames);
                QCOMPARE(engine.crossfadeElapsedMs(), held);
                QVERIFY(engine.isCrossfading());
                armed = true;
                QVERIFY(await(engine.togglePlayPause()).ok());
                armed = false;
                QVERIFY(engine.isPlaying);
            }
            QVERIFY(capture.run([&] {
                if (engine.isCrossfading()) {
                    faded = true;
                    fadeLength = engine.crossfadeLengthMs();
                }
                return faded && !engine.isCrossfading() && !engine.isPlaying && lastFrameOfBArrived();
            }));
            QCOMPARE(engine.currentSongNotifier.value(), q[1]);
            QCOMPARE(engine.engineCurrentIndex(), 1);
            started = log.startingWith(QStringLiteral("Crossfade escritorio iniciado: "));
        }
        QCOMPARE(started, QStringList{QStringLiteral("Crossfade escritorio iniciado: 1 s")});
        // Started with up to 1 s left (position events every 100 ms, later
        // on a busy machine): the fade ends 180 ms before the outgoing song
        // would.
        QVERIFY2(fadeLength >= 300 && fadeLength <= 820, qPrintable(QString::number(fadeLength)));

        std::lock_guard lock(capture.mutex);
        // The device went on with silence while paused (at most the buffers
        // on their way): the fade goes on after it.
        if (pauseMidFade) dropPauseSilence(capture.samples, pausedAtFrame, (mixerBetweenChanges ? 8 : 4) * kChunk);
        // How soon the first note sounds is the start's matter, not the
        // fade's: on a machine busy on every core the device may take a
        // silent buffer or two before the decoder's first samples.
        const qint64 lead = firstSound(capture.samples);
        QVERIFY2(lead >= 0 && lead <= 4 * kChunk, qPrintable(QString::number(lead)));
        capture.samples.erase(capture.samples.begin(), capture.samples.begin() + lead * 2);
        const Frames& out = capture.samples;
        const crossfade_analysis::Report r = crossfade_analysis::analyse(out, a, b, kChunk, rate, fadeLength);
        QVERIFY2(r.failure.isEmpty(), qPrintable(r.failure));
        // The outgoing song sounded alone, sample for sample, until the fade.
        QVERIFY(r.alone > rate);
        // Both songs were heard together over a good part of the fade.
        QVERIFY2(r.bothHeard * kChunk >= rate * fadeLength / 1000 / 3, qPrintable(QString::number(r.bothHeard)));
        // Most steps reached the device as a level of their own (a late
        // timer may let two steps share one buffer), the last one at full.
        QVERIFY2(r.levels >= r.steps / 3, qPrintable(QStringLiteral("%1 of %2").arg(r.levels).arg(r.steps)));
        // The fade's steps run on a timer that a busy machine may fire late,
        // so the fade may take longer than its length: a good part of the
        // incoming song still follows it alone.
        QVERIFY2(r.incomingRest > rate / 4, qPrintable(QString::number(r.incomingRest)));
        // After the incoming song's end, silence.
        for (qint64 f = r.startB + qint64(b.size() / 2); f < qint64(out.size() / 2); ++f)
            QVERIFY(out[size_t(f * 2)] == 0 && out[size_t(f * 2 + 1)] == 0);
    }
};

QTEST_MAIN(TestAudioCrossfadeSamples)
#include "tst_audio_crossfade_samples.moc"
