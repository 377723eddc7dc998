// What the GStreamer backend hands to the device, sample for sample: the
// output renders into a collecting sink on a test clock, which the test
// steps, so a wait of a minute costs no real minute.
#include <gst/app/gstappsink.h>
#include <gst/check/gsttestclock.h>
#include <gst/gst.h>

#include "support/log_capture.h"
#include "support/sample_capture.h"
#include "support/test_env.h"
#include "widgets/audio_output_gst.h"
#include "widgets/audio_pc.h"
#include "widgets/audio_player_gst.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QtEndian>
#include <mutex>
#include <thread>

using namespace sample_capture;

Q_DECLARE_METATYPE(AudioPlayerState)

class TestAudioOutputSamples : public QObject {
    Q_OBJECT
    QString clipPath(const QString& name, const Frames& samples) {
        const QString path = QDir(TestEnv::dir()).filePath(name);
        writeWav(path, samples);
        return path;
    }
    static SongPtr localSong(const QString& id, const QString& path) {
        Song::Init init;
        init.id = id;
        init.title = QStringLiteral("Tono ") + id;
        init.mediaKeyOffline = path;
        return Song::make(init);
    }

    static void playWithNextPrimed(PcAudioService& engine, const SongList& q) {
        QVERIFY(await(engine.init()).ok());
        QSignalSpy primed(&engine, &PcAudioService::primingSettled);
        QVERIFY(await(engine.playQueueList(q, 0)).ok());
        QVERIFY(primed.count() > 0 || primed.wait(10000));
    }

private Q_SLOTS:
    void initTestCase() {
        qRegisterMetaType<AudioPlayerState>();
        // The shared environment is set before GStreamer's threads read it.
        TestEnv::server();
        GstAudioOutput::ensureGstreamer();
    }
    void init() { TestEnv::resetAll(); }

    void deviceBufferLetsAPauseBeHeardSoon() {
        // A pause feeds the device silence behind what it already holds:
        // the song stops once that has played out, so the buffer is short
        // (a person notices more than about 50 ms), yet what it holds when
        // the mixer adds the next buffer stays tens of milliseconds deep, so
        // a busy machine does not starve it; while the song plays on
        // unchanged (larger buffers) that floor is no shallower.
        constexpr std::int64_t chunkUs = 1000000LL * GstAudioOutput::kChunkFrames / GstAudioOutput::kRate;
        constexpr std::int64_t steadyChunkUs = 1000000LL * GstAudioOutput::kSteadyChunkFrames / GstAudioOutput::kRate;
        QVERIFY(GstAudioOutput::kDeviceBufferUs <= 50 * 1000);
        QVERIFY(GstAudioOutput::kDeviceBufferUs - chunkUs >= 40 * 1000);
        QVERIFY(GstAudioOutput::kSteadyAheadUs - steadyChunkUs >= GstAudioOutput::kDeviceBufferUs - chunkUs);
        QVERIFY(GstAudioOutput::kSteadyAheadUs <= GstAudioOutput::kDeviceCapacityUs);
        // The sound server's stream has a request's room when the next
        // larger buffer comes, and the part it keeps in its own device (what
        // a flush cannot take back) stays short.
        QVERIFY(steadyChunkUs >= GstAudioOutput::kDeviceLatencyUs);
        QVERIFY((GstAudioOutput::kDeviceCapacityUs - 2 * GstAudioOutput::kDeviceLatencyUs) / 2 <= 15 * 1000);
        // A cut stamps the next buffer a little ahead of the sound: it must
        // land inside what the device holds (at least its buffer less the
        // chunk the mixer waits to fit in).
        QVERIFY(GstAudioOutput::kCutAheadUs > 0);
        QVERIFY(GstAudioOutput::kDeviceBufferUs > GstAudioOutput::kCutAheadUs + 1000000LL * GstAudioOutput::kChunkFrames / GstAudioOutput::kRate);
    }

    void theSoundServerHasAskedForEachLargerBufferWhenItIsMixed() {
        // While a song plays on unchanged the mixer waits on the clock for
        // each larger buffer, and the sink must then take it at once: a wait
        // inside the sink for the server's next request wakes the mixer a
        // second time per buffer. The server asks for room a request
        // (kDeviceLatencyUs) at a time once that much has played, so up to a
        // request of played room is not asked for yet; what it keeps in its
        // own device has left the stream. When the next buffer is mixed the
        // stream holds the steady depth less that buffer and less what the
        // server keeps; the room asked for must hold the whole buffer.
        constexpr std::int64_t steadyChunkUs = 1000000LL * GstAudioOutput::kSteadyChunkFrames / GstAudioOutput::kRate;
        constexpr std::int64_t keptByServer = (GstAudioOutput::kDeviceCapacityUs - 2 * GstAudioOutput::kDeviceLatencyUs) / 2;
        constexpr std::int64_t heldInStream = GstAudioOutput::kSteadyAheadUs - steadyChunkUs - keptByServer;
        constexpr std::int64_t askedFor = GstAudioOutput::kDeviceCapacityUs - heldInStream - GstAudioOutput::kDeviceLatencyUs;
        QVERIFY2(askedFor >= steadyChunkUs, qPrintable(QStringLiteral("%1 us asked for, %2 us to write").arg(askedFor).arg(steadyChunkUs)));
        // And it asks once per larger buffer, not more often.
        QVERIFY(GstAudioOutput::kDeviceLatencyUs >= steadyChunkUs);
    }

    void missingSoundServerFallsBackToASilentSinkWithOneLine() {
        // The test machine has no sound server at this address.
        GstAudioOutput::waitForDecoderWarmUp();
        qputenv("PULSE_SERVER", "unix:/nonexistent/vexa-no-server");
        LogCapture log;
        const auto output = GstAudioOutput::shared();
        QCOMPARE(output->sinkName(), QStringLiteral("fakesink"));
        QCOMPARE(log.startingWith(QStringLiteral("⚠️ [AUDIO]")).size(), 1);
        // It still plays, in real time, into nothing: a clip ends.
        GstAudioPlayer p(output);
        QVERIFY(await(p.setSourceDeviceFile(clipPath("corto.wav", tone(4410, 1)))).ok());
        QSignalSpy done(&p, &AudioPlayer::completed);
        QVERIFY(await(p.resume()).ok());
        QVERIFY(done.wait(10000));
        qunsetenv("PULSE_SERVER");
    }

    void automaticChangeIsSampleExact_data() {
        QTest::addColumn<int>("firstFrames");
        QTest::newRow("standby waits half a second") << GstAudioOutput::kRate / 2;
        QTest::newRow("standby waits 30 s") << GstAudioOutput::kRate * 30;
    }
    void automaticChangeIsSampleExact() {
        QFETCH(int, firstFrames);
        const Frames a = tone(firstFrames, 0), b = tone(GstAudioOutput::kRate / 2, 1);
        Capture capture;
        auto output = GstAudioOutput::create(capture.sink, GST_CLOCK(capture.clock));
        {
            PcAudioService engine([output] { return std::make_unique<GstAudioPlayer>(output); });
            QVERIFY(await(engine.init()).ok());
            SongList q{localSong("1", clipPath("a.wav", a)), localSong("2", clipPath("b.wav", b))};
            QSignalSpy primed(&engine, &PcAudioService::primingSettled);
            QVERIFY(await(engine.playQueueList(q, 0)).ok());
            QVERIFY(primed.count() > 0 || primed.wait(10000));
            QCOMPARE(engine.primedSongId().value_or(QString()), QStringLiteral("2"));
            const size_t total = (a.size() + b.size()) / 2;
            QVERIFY(capture.run([&] { return capture.frames() >= total && !engine.isPlaying; }));
            QCOMPARE(engine.currentSongNotifier.value(), q[1]);
        }
        std::lock_guard lock(capture.mutex);
        const qint64 start = firstSound(capture.samples);
        QCOMPARE(start, 0);
        QCOMPARE(matching(capture.samples, start, a), qint64(a.size() / 2));
        QCOMPARE(matching(capture.samples, start + qint64(a.size() / 2), b), qint64(b.size() / 2));
        QCOMPARE(capture.timeHoles, 0);
    }

    void mp3SongsFollowEachOtherAtTheirExactLength() {
        // The service's songs are MP3: the decoder must drop the encoder's
        // delay and padding (tens of milliseconds of silence per song), so
        // the next song starts where the last one's notes end.
        const QString clips = QDir(TestEnv::server().mediaDir()).filePath(QStringLiteral("clips"));
        const SongList q{localSong("1", QDir(clips).filePath(QStringLiteral("pista_1.mp3"))),
                         localSong("2", QDir(clips).filePath(QStringLiteral("pista_2.mp3")))};
        // Their lengths in the catalogue: 3000 ms and 2000 ms.
        const qint64 expected = GstAudioOutput::kRate * 5;
        Capture capture;
        auto output = GstAudioOutput::create(capture.sink, GST_CLOCK(capture.clock));
        {
            PcAudioService engine([output] { return std::make_unique<GstAudioPlayer>(output); });
            playWithNextPrimed(engine, q);
            // The engine hears of the end once the last notes are mixed; they
            // reach the sink a step of the clock later.
            QVERIFY(capture.run([&] {
                return engine.currentSongNotifier.value() == q[1] && !engine.isPlaying && capture.endsSilent();
            }));
        }
        std::lock_guard lock(capture.mutex);
        const qint64 first = firstSound(capture.samples);
        qint64 last = qint64(capture.samples.size() / 2) - 1;
        while (last > first && capture.samples[size_t(last) * 2] == 0 && capture.samples[size_t(last) * 2 + 1] == 0)
            --last;
        QVERIFY(first >= 0);
        // The notes fade in and out, so their first and last samples may be
        // quiet: a few milliseconds either way, against 50 ms of padding.
        const qint64 span = last - first + 1;
        QVERIFY2(std::abs(span - expected) <= GstAudioOutput::kRate / 200,
                 qPrintable(QStringLiteral("%1 frames sounded, %2 expected").arg(span).arg(expected)));
    }

    void aQueuePlayedAfterAnEndedOneSoundsWhole() {
        // The players that ended the first queue load the second one.
        const Frames a = tone(GstAudioOutput::kRate / 4, 6), b = tone(GstAudioOutput::kRate / 4, 7);
        Capture capture;
        auto output = GstAudioOutput::create(capture.sink, GST_CLOCK(capture.clock));
        const size_t once = (a.size() + b.size()) / 2;
        {
            PcAudioService engine([output] { return std::make_unique<GstAudioPlayer>(output); });
            QVERIFY(await(engine.init()).ok());
            for (int round = 1; round <= 2; ++round) {
                SongList q{localSong("1", clipPath("a.wav", a)), localSong("2", clipPath("b.wav", b))};
                QSignalSpy primed(&engine, &PcAudioService::primingSettled);
                QVERIFY(await(engine.playQueueList(q, 0)).ok());
                QVERIFY(primed.count() > 0 || primed.wait(10000));
                QVERIFY(capture.run([&] { return capture.soundingFrames() >= once * size_t(round) && !engine.isPlaying; }));
            }
        }
        std::lock_guard lock(capture.mutex);
        const Frames sounding = soundingOnly(capture.samples);
        QCOMPARE(qint64(sounding.size() / 2), qint64(once * 2));
        for (qint64 start : {qint64(0), qint64(once)}) {
            QCOMPARE(matching(sounding, start, a), qint64(a.size() / 2));
            QCOMPARE(matching(sounding, start + qint64(a.size() / 2), b), qint64(b.size() / 2));
        }
    }

    void repeatOneNeverHandsOverToThePrimedSong() {
        const Frames a = tone(GstAudioOutput::kRate / 4, 8), b = tone(GstAudioOutput::kRate / 4, 9);
        Capture capture;
        auto output = GstAudioOutput::create(capture.sink, GST_CLOCK(capture.clock));
        {
            PcAudioService engine([output] { return std::make_unique<GstAudioPlayer>(output); });
            QVERIFY(await(engine.init()).ok());
            engine.repeatMode = RepeatMode::one;
            SongList q{localSong("1", clipPath("a.wav", a)), localSong("2", clipPath("b.wav", b))};
            QSignalSpy primed(&engine, &PcAudioService::primingSettled);
            QVERIFY(await(engine.playQueueList(q, 0)).ok());
            QVERIFY(primed.count() > 0 || primed.wait(10000));
            QVERIFY(capture.run([&] { return capture.soundingFrames() >= a.size(); }));
            QCOMPARE(engine.currentSongNotifier.value(), q[0]);
        }
        std::lock_guard lock(capture.mutex);
        const Frames sounding = soundingOnly(capture.samples);
        // The song again from its start, never the primed next one.
        QCOMPARE(matching(sounding, 0, a), qint64(a.size() / 2));
        QVERIFY(matching(sounding, qint64(a.size() / 2), a) > 0);
        QCOMPARE(matching(sounding, qint64(a.size() / 2), b), qint64(0));
    }

    void pauseAndResumeLoseAndAddNothing() {
        const Frames a = tone(GstAudioOutput::kRate, 2);
        size_t pausedAt = 0;
        Capture capture;
        auto output = GstAudioOutput::create(capture.sink, GST_CLOCK(capture.clock));
        {
            GstAudioPlayer p(output);
            QVERIFY(await(p.setSourceDeviceFile(clipPath("a.wav", a))).ok());
            QVERIFY(await(p.resume()).ok());
            QVERIFY(capture.run([&] { return capture.frames() >= size_t(GstAudioOutput::kRate / 3); }));
            QVERIFY(await(p.pause()).ok());
            pausedAt = capture.frames();
            // A minute goes by on the device's clock while paused.
            gst_test_clock_advance_time(capture.clock, 60 * GST_SECOND);
            QCoreApplication::processEvents();
            QVERIFY(await(p.resume()).ok());
            QSignalSpy done(&p, &AudioPlayer::completed);
            QVERIFY(capture.run([&] { return done.count() > 0 && capture.frames() >= a.size() / 2; }));
        }
        std::lock_guard lock(capture.mutex);
        // The device may have been fed silence while paused, never a sample
        // of the song twice or not at all.
        dropPauseSilence(capture.samples, pausedAt, 4 * GstAudioOutput::kChunkFrames);
        QCOMPARE(firstSound(capture.samples), 0);
        QCOMPARE(matching(capture.samples, 0, a), qint64(a.size() / 2));
    }

    void aUserNextIsHeardAtOnce() {
        // What the device still holds of the song the user leaves is dropped:
        // the next song follows the last frame already played.
        const Frames a = tone(GstAudioOutput::kRate, 10), b = tone(GstAudioOutput::kRate / 2, 11);
        Capture capture;
        auto output = GstAudioOutput::create(capture.sink, GST_CLOCK(capture.clock));
        qint64 heard = 0;
        {
            PcAudioService engine([output] { return std::make_unique<GstAudioPlayer>(output); });
            const SongList q{localSong("1", clipPath("a.wav", a)), localSong("2", clipPath("b.wav", b))};
            playWithNextPrimed(engine, q);
            QVERIFY(capture.run([&] { return capture.frames() >= size_t(GstAudioOutput::kRate / 3); }));
            // The clock stands still: once a step let go just before the last
            // look has landed, nothing more reaches the sink meanwhile.
            QVERIFY(capture.settle());
            heard = qint64(capture.frames());
            if (QTest::currentTestFailed()) return;
            QVERIFY(await(engine.skipNext()).ok());
            QCOMPARE(engine.currentSongNotifier.value(), q[1]);
            QVERIFY(capture.run([&] { return capture.frames() >= size_t(heard) + b.size() / 2 && !engine.isPlaying; }));
        }
        std::lock_guard lock(capture.mutex);
        QCOMPARE(matching(capture.samples, 0, a), heard);
        QCOMPARE(matching(capture.samples, heard, b), qint64(b.size() / 2));
    }

    void aSongPlayingOnUnchangedGoesOutInLargerBuffers() {
        // Every buffer wakes the mixer, the device's thread and the sound
        // server: while one song plays on unchanged the buffers are larger
        // (and the device kept deeper), and the join into the next song
        // stays exact to the sample.
        const Frames a = tone(GstAudioOutput::kRate * 2, 30), b = tone(GstAudioOutput::kRate, 31);
        DeviceCapture device;
        auto output = GstAudioOutput::create(device.sink, GST_CLOCK(device.clock), true);
        {
            PcAudioService engine([output] { return std::make_unique<GstAudioPlayer>(output); });
            const SongList q{localSong("1", clipPath("a.wav", a)), localSong("2", clipPath("b.wav", b))};
            playWithNextPrimed(engine, q);
            QVERIFY(device.run([&] {
                return engine.currentSongNotifier.value() == q[1] && !engine.isPlaying &&
                       device.played() >= (a.size() + b.size()) / 2;
            }));
        }
        std::lock_guard lock(device.mutex);
        const qint64 start = firstSound(device.timeline);
        QVERIFY(start >= 0);
        QCOMPARE(matching(device.timeline, start, a), qint64(a.size() / 2));
        QCOMPARE(matching(device.timeline, start + qint64(a.size() / 2), b), qint64(b.size() / 2));
        // From half a second into the first song to the end of the second,
        // the sound went out in buffers of 40 ms, not 10 ms.
        const size_t from = size_t(start) + GstAudioOutput::kRate / 2;
        const size_t to = size_t(start) + (a.size() + b.size()) / 2;
        size_t count = 0;
        for (const auto& [first, frames] : device.buffers)
            if (first >= from && first + frames <= to) {
                ++count;
                QVERIFY2(frames == size_t(GstAudioOutput::kSteadyChunkFrames),
                         qPrintable(QStringLiteral("a buffer of %1 frames at %2").arg(frames).arg(first)));
            }
        const size_t wanted = (to - from) / size_t(GstAudioOutput::kSteadyChunkFrames);
        QVERIFY2(count + 1 >= wanted, qPrintable(QStringLiteral("%1 buffers, %2 wanted").arg(count).arg(wanted)));
    }

    void aChangeByTheUserReplacesWhatTheDeviceHolds_data() {
        QTest::addColumn<bool>("seek");
        QTest::addColumn<bool>("steady");
        QTest::newRow("user next") << false << false;
        QTest::newRow("seek") << true << false;
        QTest::newRow("user next, larger buffers") << false << true;
        QTest::newRow("seek, larger buffers") << true << true;
    }
    void aChangeByTheUserReplacesWhatTheDeviceHolds() {
        // A device holds some hundredths of a second of the song ahead of the sound.
        // The user's change flushes it: nothing of the old sound after the
        // frame playing now, and the new sound a few milliseconds after it,
        // whole, with at most that much silence in between. The same once
        // the song played on long enough for the larger, deeper buffers.
        QFETCH(bool, seek);
        QFETCH(bool, steady);
        const int seconds = steady ? 3 : 1;
        const int playFor = steady ? GstAudioOutput::kRate * 6 / 5 : GstAudioOutput::kRate / 5;
        const int seekMs = steady ? 2000 : 500;
        const Frames a = tone(GstAudioOutput::kRate * seconds, 20), b = tone(GstAudioOutput::kRate / 2, 21);
        const Frames tail(a.begin() + qsizetype(GstAudioOutput::kRate) * seekMs / 500, a.end());  // a from the seek on
        const Frames& after = seek ? tail : b;
        DeviceCapture device;
        auto output = GstAudioOutput::create(device.sink, GST_CLOCK(device.clock), true);
        qint64 played = 0;
        {
            PcAudioService engine([output] { return std::make_unique<GstAudioPlayer>(output); });
            const SongList q{localSong("1", clipPath("a.wav", a)), localSong("2", clipPath("b.wav", b))};
            playWithNextPrimed(engine, q);
            QVERIFY(device.run([&] { return device.played() >= size_t(playFor) && device.held() >= size_t(GstAudioOutput::kRate / 25); }));
            // The clock stands still while the change is made.
            played = qint64(device.played());
            if (seek) QVERIFY(await(engine.seek(seekMs)).ok());
            else QVERIFY(await(engine.skipNext()).ok());
            QVERIFY(device.run([&] {
                return !engine.isPlaying && device.played() >= size_t(played) + after.size() / 2 + 1000;
            }));
        }
        std::lock_guard lock(device.mutex);
        QVERIFY(device.flushes > 0);
        const qint64 cut = matching(device.timeline, 0, a);
        QVERIFY2(cut >= played, qPrintable(QStringLiteral("cut %1, played %2").arg(cut).arg(played)));
        // The change is heard within about a hundredth of a second: it does
        // not wait behind a chunk the device is still taking.
        const qint64 start = firstSoundFrom(device.timeline, cut);
        const QString where = QStringLiteral("cut %1, new sound at %2, played %3").arg(cut).arg(start).arg(played);
        QVERIFY2(start >= cut && start <= played + GstAudioOutput::kRate * 12 / 1000, qPrintable(where));
        QCOMPARE(matching(device.timeline, start, after), qint64(after.size() / 2));
    }

    void aVolumeChangeIsHeardAtOnce_data() {
        QTest::addColumn<bool>("deviceVolume");
        QTest::newRow("the device's own volume") << true;
        QTest::newRow("held frames given again") << false;
    }
    void aVolumeChangeIsHeardAtOnce() {
        // The device holds a twentieth of a second mixed at the old volume.
        // The user's change is heard at once, nothing lost or repeated on the
        // way: on a device with a volume of its own (a sound server's
        // stream) from the frame playing now, in one step as the device
        // makes it; otherwise a few milliseconds after it, gliding from the
        // old level to the new without a step.
        QFETCH(bool, deviceVolume);
        const int frames = GstAudioOutput::kRate;
        Frames level(size_t(frames) * 2);
        for (int i = 0; i < frames; ++i) {
            level[size_t(i) * 2] = 12000;
            level[size_t(i) * 2 + 1] = std::int16_t(1000 + i % 10000);  // the position
        }
        DeviceCapture device;
        auto output = GstAudioOutput::create(device.sink, GST_CLOCK(device.clock), true,
                                             deviceVolume ? device.volumeControl() : std::function<void(double)>());
        qint64 played = 0;
        {
            GstAudioPlayer p(output);
            QVERIFY(await(p.setSourceDeviceFile(clipPath("level.wav", level))).ok());
            QVERIFY(await(p.resume()).ok());
            QVERIFY(device.run([&] { return device.played() >= size_t(GstAudioOutput::kRate / 5) && device.held() >= size_t(GstAudioOutput::kRate / 25); }));
            // The clock stands still while the change is made.
            played = qint64(device.played());
            QVERIFY(await(p.setVolume(0.25)).ok());
            QVERIFY(device.run([&] { return device.played() >= size_t(played + GstAudioOutput::kRate / 5); }));
        }
        std::lock_guard lock(device.mutex);
        const qint64 end = played + GstAudioOutput::kRate / 5;
        qint64 first = -1;  // the first frame at the new level
        int largestStep = 0;
        for (qint64 f = played; f < end; ++f) {
            const int l = device.timeline[size_t(f) * 2];
            if (first < 0 && std::abs(l - 3000) <= 2) first = f;
            if (f > played) largestStep = std::max(largestStep, std::abs(l - device.timeline[size_t(f - 1) * 2]));
            // Every frame comes from the song, in order, at whatever level.
            const int r = device.timeline[size_t(f) * 2 + 1];
            QVERIFY2(l >= 2990 && l <= 12000, qPrintable(QStringLiteral("frame %1: %2").arg(f).arg(l)));
            if (f > played) {
                const double ratio = double(r) / l, before = double(device.timeline[size_t(f - 1) * 2 + 1]) / device.timeline[size_t(f - 1) * 2];
                // The position goes on by one frame (or wraps round).
                const double step = (ratio - before) * 12000;
                QVERIFY2(std::abs(step - 1) <= 6 || step < -9000, qPrintable(QStringLiteral("frame %1: step %2").arg(f).arg(step)));
            }
        }
        QVERIFY2(first >= played, qPrintable(QStringLiteral("first %1, played %2").arg(first).arg(played)));
        if (deviceVolume) {
            // Every frame not played yet takes the device's new volume, and
            // the mixer adds no glide of its own on top.
            QCOMPARE(first, played);
            for (qint64 f = played; f < end; ++f)
                QVERIFY2(std::abs(device.timeline[size_t(f) * 2] - 3000) <= 1, qPrintable(QStringLiteral("frame %1").arg(f)));
            return;
        }
        // Heard within the cut's margin and the glide, not after what was held.
        QVERIFY2(first <= played + GstAudioOutput::kRate * 12 / 1000 + GstAudioOutput::kVolumeGlideFrames,
                 qPrintable(QStringLiteral("first %1, played %2, held %3").arg(first).arg(played).arg(GstAudioOutput::kRate / 20)));
        // The glide: no step larger than the change spread over it.
        QVERIFY2(largestStep <= (12000 - 3000) / GstAudioOutput::kVolumeGlideFrames + 2, qPrintable(QString::number(largestStep)));
    }

    // Starts `path` on `p` and runs until the device has played a fifth of a
    // second and holds a twenty-fifth ahead of the sound.
    static bool playUntilHeld(DeviceCapture& device, GstAudioPlayer& p, const QString& path) {
        if (!await(p.setSourceDeviceFile(path)).ok() || !await(p.resume()).ok()) return false;
        return device.run([&] {
            return device.played() >= size_t(GstAudioOutput::kRate / 5) && device.held() >= size_t(GstAudioOutput::kRate / 25);
        });
    }
    // The device plays as in DeviceCapture::run, but this thread's event
    // loop does not turn.
    static bool runWithoutEvents(DeviceCapture& device, const std::function<bool()>& done) {
        QElapsedTimer guard;
        guard.start();
        while (!done()) {
            if (guard.elapsed() > 20000) return false;
            {
                std::lock_guard lock(device.mutex);
                const bool waiting = device.releaseDueWait();
                if (device.full || waiting) {
                    device.full = false;
                    gst_test_clock_advance_time(device.clock, GST_MSECOND);
                    device.moved.notify_all();
                }
            }
            std::this_thread::yield();
        }
        return true;
    }
    // Frames of the device's timeline in [from, to) that sound.
    static qint64 soundingBetween(DeviceCapture& device, size_t from, size_t to) {
        std::lock_guard lock(device.mutex);
        qint64 n = 0;
        for (size_t f = from; f < to && f * 2 + 1 < device.timeline.size(); ++f)
            n += device.timeline[f * 2] != 0 || device.timeline[f * 2 + 1] != 0;
        return n;
    }

    void aPauseStopsTheSongAtOnceAndTheResumePlaysWhatTheDeviceHeld_data() {
        QTest::addColumn<int>("playFrames");
        QTest::newRow("a fifth of a second in") << GstAudioOutput::kRate / 5;
        QTest::newRow("with the larger buffers") << GstAudioOutput::kRate * 6 / 5;
    }
    void aPauseStopsTheSongAtOnceAndTheResumePlaysWhatTheDeviceHeld() {
        // The device holds some hundredths of a second of the song when the
        // user pauses. Nothing of the song sounds after the pause (fed
        // silence, the device would play out what it holds first); the
        // resume plays those held frames and goes on: the song sounds whole,
        // not a frame lost, repeated or broken by silence. The stopped
        // device's clock stands still until it is given a buffer again.
        QFETCH(int, playFrames);
        constexpr int kRate = GstAudioOutput::kRate;
        const Frames a = tone(kRate * 2, 6);
        DeviceCapture device;
        auto output = GstAudioOutput::create(device.sink, GST_CLOCK(device.clock), true);
        size_t played = 0, afterPause = 0;
        {
            GstAudioPlayer p(output);
            QVERIFY(await(p.setSourceDeviceFile(clipPath("a.wav", a))).ok());
            QVERIFY(await(p.resume()).ok());
            QVERIFY(device.run([&] { return device.played() >= size_t(playFrames) && device.held() >= size_t(kRate / 25); }));
            // The clock stands still while the pause is made.
            played = device.played();
            QVERIFY(await(p.pause()).ok());
            // A tenth of a second goes by while paused.
            device.pass(100);
            afterPause = device.played();
            QSignalSpy done(&p, &AudioPlayer::completed);
            QVERIFY(await(p.resume()).ok());
            QVERIFY(device.run([&] { return done.count() > 0; }));
            const size_t end = device.played() + size_t(kRate / 10);
            QVERIFY(device.run([&] { return device.played() >= end; }));
        }
        const QString where = QStringLiteral("paused at %1, %2 frames later").arg(played).arg(afterPause - played);
        QVERIFY2(afterPause >= played, qPrintable(where));
        QVERIFY2(soundingBetween(device, played, afterPause) == 0, qPrintable(where));
        std::lock_guard lock(device.mutex);
        QCOMPARE(matching(device.timeline, 0, a), qint64(a.size() / 2));
    }

    void aPauseFollowedByAnotherChangeSoundsOnlyTheNewPlace_data() {
        QTest::addColumn<QString>("then");
        QTest::newRow("seek") << QStringLiteral("seek");
        QTest::newRow("stop") << QStringLiteral("stop");
        QTest::newRow("another song") << QStringLiteral("another song");
    }
    void aPauseFollowedByAnotherChangeSoundsOnlyTheNewPlace() {
        // What the device held at the pause belongs to that place: after a
        // seek, a stop or another song the resume sounds only the new place,
        // whole from its first frame, and nothing of the paused song sounded
        // after the pause.
        QFETCH(QString, then);
        constexpr int kRate = GstAudioOutput::kRate;
        const Frames a = tone(kRate * 2, 7), b = tone(kRate, 8);
        const Frames tail(a.begin() + kRate, a.end());  // a from 0.5 s on
        const Frames& after = then == QLatin1String("seek") ? tail : then == QLatin1String("stop") ? a : b;
        DeviceCapture device;
        auto output = GstAudioOutput::create(device.sink, GST_CLOCK(device.clock), true);
        size_t played = 0, afterPause = 0;
        qint64 heardAfterPause = -1;
        {
            GstAudioPlayer p(output);
            QVERIFY(playUntilHeld(device, p, clipPath("a.wav", a)));
            played = device.played();
            QVERIFY(await(p.pause()).ok());
            device.pass(50);
            afterPause = device.played();
            heardAfterPause = soundingBetween(device, played, afterPause);
            if (then == QLatin1String("seek")) QVERIFY(await(p.seek(500)).ok());
            else if (then == QLatin1String("stop")) QVERIFY(await(p.stop()).ok());
            else QVERIFY(await(p.setSourceDeviceFile(clipPath("b.wav", b))).ok());
            QSignalSpy done(&p, &AudioPlayer::completed);
            QVERIFY(await(p.resume()).ok());
            QVERIFY(device.run([&] { return done.count() > 0; }));
            const size_t end = device.played() + size_t(kRate / 10);
            QVERIFY(device.run([&] { return device.played() >= end; }));
        }
        const QString where = QStringLiteral("paused at %1, %2 frames later, %3 of them sounding").arg(played).arg(afterPause - played).arg(heardAfterPause);
        QVERIFY2(heardAfterPause == 0, qPrintable(where));
        std::lock_guard lock(device.mutex);
        // The new place, from a stream of its own or behind the old one's
        // last frame: only silence before it, then all of it.
        const qint64 start = firstSound(device.timeline);
        QVERIFY2(start >= 0, qPrintable(where));
        QCOMPARE(matching(device.timeline, start, after), qint64(after.size() / 2));
    }

    void aNextAfterAPauseSoundsNothingOfThePausedSong() {
        // The user pauses, waits, then goes to the next (primed) song: the
        // paused song's held frames do not sound before it (at most the few
        // milliseconds a restarted device needs to take the new song), and
        // the new song sounds whole, right behind.
        constexpr int kRate = GstAudioOutput::kRate;
        const Frames a = tone(kRate, 30), b = tone(kRate / 2, 31);
        DeviceCapture device;
        auto output = GstAudioOutput::create(device.sink, GST_CLOCK(device.clock), true);
        size_t played = 0, afterPause = 0;
        qint64 heardAfterPause = -1;
        {
            PcAudioService engine([output] { return std::make_unique<GstAudioPlayer>(output); });
            const SongList q{localSong("1", clipPath("a.wav", a)), localSong("2", clipPath("b.wav", b))};
            playWithNextPrimed(engine, q);
            QVERIFY(device.run([&] { return device.played() >= size_t(kRate / 5) && device.held() >= size_t(kRate / 25); }));
            played = device.played();
            QVERIFY(await(engine.togglePlayPause()).ok());
            device.pass(50);
            afterPause = device.played();
            heardAfterPause = soundingBetween(device, played, afterPause);
            QVERIFY(await(engine.skipNext()).ok());
            QCOMPARE(engine.currentSongNotifier.value(), q[1]);
            QVERIFY(device.run([&] { return !engine.isPlaying && device.played() >= afterPause + b.size() / 2 + 1000; }));
        }
        const QString where = QStringLiteral("paused at %1, %2 frames later, %3 of them sounding").arg(played).arg(afterPause - played).arg(heardAfterPause);
        std::lock_guard lock(device.mutex);
        const qint64 cut = matching(device.timeline, 0, a);
        QVERIFY2(heardAfterPause == 0, qPrintable(where));
        // Nothing of the paused song after the pause, and the new song
        // within a few milliseconds of the restart, whole.
        const qint64 start = firstSoundFrom(device.timeline, cut);
        QVERIFY2(cut >= qint64(afterPause) && start >= cut && start <= qint64(afterPause) + kRate * 12 / 1000,
                 qPrintable(where + QStringLiteral(", cut %1, new song at %2").arg(cut).arg(start)));
        QCOMPARE(matching(device.timeline, start, b), qint64(b.size() / 2));
    }

    void aPauseBesideAnotherVoiceLeavesTheDeviceAlone() {
        // With another voice sounding (two players, a crossfade) the device
        // plays on and plays out what it holds of both.
        constexpr int kRate = GstAudioOutput::kRate;
        const Frames a = tone(kRate * 2, 4), b = tone(kRate * 2, 5);
        DeviceCapture device;
        auto output = GstAudioOutput::create(device.sink, GST_CLOCK(device.clock), true);
        qint64 played = 0;
        Frames held;
        {
            GstAudioPlayer p1(output), p2(output);
            QVERIFY(await(p1.setSourceDeviceFile(clipPath("a.wav", a))).ok());
            QVERIFY(await(p2.setSourceDeviceFile(clipPath("b.wav", b))).ok());
            QVERIFY(await(p1.setVolume(0.5)).ok());
            QVERIFY(await(p2.setVolume(0.5)).ok());
            QVERIFY(await(p1.resume()).ok());
            QVERIFY(await(p2.resume()).ok());
            QVERIFY(device.run([&] { return device.played() >= size_t(kRate / 5) && device.held() >= size_t(kRate / 25); }));
            {
                std::lock_guard lock(device.mutex);
                played = qint64(device.playedLocked());
                held.assign(device.timeline.begin() + played * 2, device.timeline.end());
            }
            QVERIFY(await(p1.pause()).ok());
            QVERIFY(device.run([&] { return device.played() >= size_t(played + kRate / 10); }));
        }
        std::lock_guard lock(device.mutex);
        QCOMPARE(matching(device.timeline, played, held), qint64(held.size() / 2));
    }

    void aSeekIsHeardAtOnce() {
        const Frames a = tone(GstAudioOutput::kRate, 12);
        const Frames tail(a.begin() + GstAudioOutput::kRate, a.end());  // from 0.5 s on
        Capture capture;
        auto output = GstAudioOutput::create(capture.sink, GST_CLOCK(capture.clock));
        qint64 heard = 0;
        {
            GstAudioPlayer p(output);
            QVERIFY(await(p.setSourceDeviceFile(clipPath("a.wav", a))).ok());
            QVERIFY(await(p.resume()).ok());
            QVERIFY(capture.run([&] { return capture.frames() >= size_t(GstAudioOutput::kRate / 5); }));
            // A step let go just before the last look may still be on its way.
            QVERIFY(capture.settle());
            heard = qint64(capture.frames());
            QVERIFY(await(p.seek(500)).ok());
            QSignalSpy done(&p, &AudioPlayer::completed);
            QVERIFY(capture.run([&] { return done.count() > 0 && capture.frames() >= size_t(heard) + tail.size() / 2; }));
        }
        std::lock_guard lock(capture.mutex);
        // How soon the first sample sounds is another case's matter: on a
        // busy machine the device may have taken a silent buffer first.
        const qint64 start = firstSound(capture.samples);
        QVERIFY(start >= 0 && start < heard);
        QCOMPARE(matching(capture.samples, start, a), heard - start);
        QCOMPARE(matching(capture.samples, heard, tail), qint64(tail.size() / 2));
    }

    // A streamed song held in memory: a seek is heard within about a
    // hundredth of a second of device time, with the player's event loop
    // standing still meanwhile (a busy window, a network answer still on
    // its way). The decoder takes the new place's bytes on its own thread.
    void aSeekInAStreamIsHeardWithoutTheEventLoop() {
        const Frames a = tone(GstAudioOutput::kRate * 2, 31);
        const Frames tail(a.begin() + GstAudioOutput::kRate * 2, a.end());  // from 1 s on
        const QString path = clipPath("flujo.wav", a);
        const QString route = QStringLiteral("/media/pruebas/flujo.wav");
        TestEnv::server().on("GET", route, [path](StandinRequest&) { return StandinReply::file(path, "audio/wav"); });
        DeviceCapture device;
        auto output = GstAudioOutput::create(device.sink, GST_CLOCK(device.clock), true);
        qint64 played = 0;
        {
            GstAudioPlayer p(output);
            QVERIFY(await(p.setSourceUrl(TestEnv::server().baseUrl() + route, std::nullopt)).ok());
            QVERIFY(await(p.resume()).ok());
            QVERIFY(device.run([&] {
                return device.played() >= size_t(GstAudioOutput::kRate / 5) && device.held() >= size_t(GstAudioOutput::kRate / 25) &&
                       p.streamHoldsWholeSong();
            }));
            played = qint64(device.played());
            // The seek completes at once; from here no event is handled
            // until the device has played 40 ms more.
            auto seeking = p.seek(1000);
            QVERIFY(seeking.isReady());
            QVERIFY(runWithoutEvents(device, [&] { return device.played() >= size_t(played) + GstAudioOutput::kRate / 25; }));
            QVERIFY(await(std::move(seeking)).ok());
            QVERIFY(device.run([&] { return device.played() >= size_t(played) + GstAudioOutput::kRate / 2; }));
        }
        std::lock_guard lock(device.mutex);
        const qint64 start = firstSoundFrom(device.timeline, played);
        const QString where = QStringLiteral("played %1, new place at %2").arg(played).arg(start);
        QVERIFY2(start >= played && start <= played + GstAudioOutput::kRate * 12 / 1000, qPrintable(where));
        QVERIFY2(matching(device.timeline, start, tail) >= GstAudioOutput::kRate / 4, qPrintable(where));
        TestEnv::server().removeRoute("GET", route);
    }

    void twoPlayersSoundAtOnceEachAtItsVolume() {
        const int frames = GstAudioOutput::kRate / 2;
        const Frames a = tone(frames, 4), b = tone(frames, 5);
        Capture capture;
        auto output = GstAudioOutput::create(capture.sink, GST_CLOCK(capture.clock));
        {
            GstAudioPlayer p1(output), p2(output);
            QVERIFY(await(p1.setSourceDeviceFile(clipPath("a.wav", a))).ok());
            QVERIFY(await(p2.setSourceDeviceFile(clipPath("b.wav", b))).ok());
            QVERIFY(await(p1.setVolume(0.25)).ok());
            QVERIFY(await(p2.setVolume(0.5)).ok());
            // Both start before the device takes the first buffer.
            QVERIFY(await(p1.resume()).ok());
            QVERIFY(await(p2.resume()).ok());
            QVERIFY(capture.run([&] { return capture.frames() >= size_t(frames); }));
        }
        // The second may join one mixed buffer later than the first: find
        // where, then every frame from there is the weighted sum.
        std::lock_guard lock(capture.mutex);
        auto mismatches = [&](qint64 delay) {
            qint64 off = 0;
            for (qint64 f = delay; f < frames; ++f)
                for (int c = 0; c < 2; ++c) {
                    const double want = a[size_t(f * 2 + c)] * 0.25 + b[size_t((f - delay) * 2 + c)] * 0.5;
                    if (std::abs(capture.samples[size_t(f * 2 + c)] - want) > 1.5) ++off;
                }
            return off;
        };
        qint64 best = -1;
        for (qint64 delay = 0; delay <= 10 * GstAudioOutput::kChunkFrames; delay += GstAudioOutput::kChunkFrames)
            if (mismatches(delay) == 0) {
                best = delay;
                break;
            }
        QVERIFY(best >= 0);
    }

    // An end position ends the source on that sample: exactly the frames
    // from the start to the end sound, the player completes there and
    // reports the end as its place; a rewind to the start plays the same
    // window again. An end past the source's own end changes nothing.
    void anEndPositionEndsOnItsSample_data() {
        QTest::addColumn<int>("startMs");
        QTest::addColumn<int>("endMs");
        QTest::newRow("from the start") << 0 << 1000;
        QTest::newRow("in the middle") << 1250 << 2250;
        QTest::newRow("a buffer's width") << 600 << 610;
        QTest::newRow("past the source's end") << 2000 << 9000;
    }
    void anEndPositionEndsOnItsSample() {
        QFETCH(int, startMs);
        QFETCH(int, endMs);
        const int sourceFrames = GstAudioOutput::kRate * 3;
        const Frames a = tone(sourceFrames, 4);
        const qint64 first = qint64(startMs) * GstAudioOutput::kRate / 1000;
        const qint64 last = std::min<qint64>(sourceFrames, qint64(endMs) * GstAudioOutput::kRate / 1000);
        const Frames window(a.begin() + qsizetype(first * 2), a.begin() + qsizetype(last * 2));
        const qint64 frames = last - first;
        Capture capture;
        auto output = GstAudioOutput::create(capture.sink, GST_CLOCK(capture.clock));
        {
            GstAudioPlayer p(output);
            QVERIFY(await(p.setSourceDeviceFile(clipPath("ventana.wav", a))).ok());
            QVERIFY(await(p.setReleaseMode(AudioReleaseMode::stop)).ok());
            QVERIFY(await(p.setEndPosition(endMs)).ok());
            QCOMPARE(p.endPosition(), std::optional<qint64>(endMs));
            QVERIFY(await(p.seek(startMs)).ok());
            QSignalSpy states(&p, &AudioPlayer::stateChanged);
            QSignalSpy done(&p, &AudioPlayer::completed);
            // The end is told as it is mixed, before its chunk reaches the
            // sink: wait for the window and the silence after it to land.
            auto landed = [&](int ends, size_t from) {
                return capture.run([&] {
                    return done.count() >= ends && capture.soundingFrames() >= size_t(ends * frames) &&
                           capture.frames() >= from + size_t(frames) + GstAudioOutput::kChunkFrames &&
                           capture.endsSilent();
                });
            };
            QVERIFY(await(p.resume()).ok());
            QVERIFY(landed(1, 0));
            QCOMPARE(done.count(), 1);
            QCOMPARE(states.last().first().value<AudioPlayerState>(), AudioPlayerState::completed);
            QCOMPARE(await(p.getCurrentPosition()), std::optional<qint64>(endMs < 3000 ? endMs : 3000));
            QCOMPARE(qint64(capture.soundingFrames()), frames);
            // Rewound to its start, the window plays again, the end kept.
            QVERIFY(await(p.seek(startMs)).ok());
            QCOMPARE(p.endPosition(), std::optional<qint64>(endMs));
            const size_t before = capture.frames();
            QVERIFY(await(p.resume()).ok());
            QVERIFY(landed(2, before));
            QCOMPARE(qint64(capture.soundingFrames()), 2 * frames);
            // A new source plays to its own end.
            QVERIFY(await(p.setSourceDeviceFile(clipPath("ventana.wav", a))).ok());
            QCOMPARE(p.endPosition(), std::nullopt);
        }
        std::lock_guard lock(capture.mutex);
        const Frames heard = soundingOnly(capture.samples);
        QCOMPARE(qint64(heard.size() / 2), 2 * frames);
        QCOMPARE(matching(heard, 0, window), frames);
        QCOMPARE(matching(heard, frames, window), frames);
    }
};

QTEST_MAIN(TestAudioOutputSamples)
#include "tst_audio_output_samples.moc"
