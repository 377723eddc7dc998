// The crossfade as the listener gets it, recorded on the GStreamer output's
// collecting sink in real time: a 10 s song fades over the configured 5 s
// into an 8 s song. Reports how long both were heard together, how many of
// the 50 ms steps reached the device as levels of their own, how far the
// levels strayed from the steps, and whether any sample of either song was
// lost.
#include "support/crossfade_analysis.h"
#include "support/sample_capture.h"
#include "platform/preferences_store.h"
#include "widgets/audio_output_gst.h"
#include "widgets/audio_pc.h"
#include "widgets/audio_player_gst.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdio>

using namespace sample_capture;

namespace {
// Waits for an engine task and drops its result: the wrapper makes it a Task<void>, and takes it
// by value so that it lives in the coroutine's frame while awaited.
void run(QCoro::Task<EngineResult>&& task) {
    auto drop = [](QCoro::Task<EngineResult> t) -> QCoro::Task<void> { co_await std::move(t); };
    QCoro::waitFor(drop(std::move(task)));
}
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    PreferencesStore::openInstanceAt(QDir(dir.path()).filePath(QStringLiteral("prefs")));
    GstAudioOutput::ensureGstreamer();
    const int rate = GstAudioOutput::kRate;
    const int chunk = GstAudioOutput::kChunkFrames;
    constexpr int kFadeSeconds = 5;
    // These frames go into the two songs' clips and stay here as the reference: the last frame of
    // `b` marks the end of playback, and the analysis compares the recording with both.
    const Frames a = tone(rate * 10, 8), b = tone(rate * 8, 9);
    const QString pathA = clipPath(dir.path(), QStringLiteral("a.wav"), a);
    const QString pathB = clipPath(dir.path(), QStringLiteral("b.wav"), b);

    Capture capture;
    auto output = GstAudioOutput::create(capture.sink);
    qint64 fadeLength = 0;
    {
        // The engine lives only in this block, so it is gone before the recording is analysed. The
        // players it makes share the one output, and so the one collecting sink.
        PcAudioService engine([output] { return std::make_unique<GstAudioPlayer>(output); });
        run(engine.init());
        QCoro::waitFor(engine.setCrossfadeDuration(kFadeSeconds * 1000));
        const SongList q{localSong("1", pathA), localSong("2", pathB)};
        run(engine.playQueueList(q, 0));
        bool faded = false;
        const bool done = capture.run([&] {
            if (engine.isCrossfading()) {
                faded = true;
                // Read while the fade runs, since this is the length the engine planned, which the
                // report prints beside the configured 5 s.
                fadeLength = engine.crossfadeLengthMs();
            }
            // Goes on only once a fade was seen, has ended and playback has stopped; without
            // `faded`, a stop before any fade would get through.
            if (!faded || engine.isCrossfading() || engine.isPlaying) return false;
            std::lock_guard lock(capture.mutex);
            const Frames& got = capture.samples;
            // A stopped engine does not prove that the last samples arrived, so the final frame of
            // `b` is looked for among the newest `chunk` frames, backwards, as silence may follow
            // it. With 1000 stereo frames and a chunk of 100, f runs from 999 to 900. The bound is
            // written as a sum because subtracting from an unsigned count smaller than a chunk
            // would wrap.
            for (size_t f = got.size() / 2; f-- > 0 && f + chunk + 1 > got.size() / 2;)
                if (got[f * 2] == b[b.size() - 2] && got[f * 2 + 1] == b[b.size() - 1]) return true;
            return false;
        });
        if (!done) {
            std::fprintf(stderr, "the crossfade did not play through\n");
            return 1;
        }
    }
    // Held to the end of main, because the analysis reads the captured samples in place.
    std::lock_guard lock(capture.mutex);
    const crossfade_analysis::Report r =
        crossfade_analysis::analyse(capture.samples, a, b, chunk, rate, fadeLength);
    const double msPerFrame = 1000.0 / rate;
    std::printf("crossfade of %d s, planned fade %lld ms in %d steps\n", kFadeSeconds,
                static_cast<long long>(fadeLength), r.steps);
    std::printf("  result:                          %s\n",
                r.failure.isEmpty() ? "clean" : qPrintable(r.failure));
    std::printf("  outgoing alone before the fade:  %.0f ms (every sample)\n", r.alone * msPerFrame);
    // bothHeard counts chunks, not frames, hence the extra factor: 100 chunks of 480 frames at
    // 48000 Hz would be 1000 ms.
    std::printf("  both songs above 20 %%:           %.0f ms\n", r.bothHeard * chunk * msPerFrame);
    std::printf("  incoming reached full level:     %.0f ms after it started\n",
                (r.fadeOver + chunk - r.startB) * msPerFrame);
    std::printf("  step levels that reached device: %d of %d\n", r.levels, r.steps);
    std::printf("  worst level off the steps:       %.4f\n", r.worstGrid);
    std::printf("  worst buffer off the two songs:  %.2f (sample units, rms)\n", r.worstRms);
    std::printf("  incoming samples after the fade: %lld of %lld\n", static_cast<long long>(r.incomingTail),
                static_cast<long long>(r.incomingRest));
    // Only a failure found by the analysis changes the exit code; the figures printed above do not
    // affect it by themselves.
    return r.failure.isEmpty() ? 0 : 1;
}
