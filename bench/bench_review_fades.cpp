// The yearly review's snippet fades as the listener hears them: the real
// ReviewSnippets plays a page of three songs (5-second snippets) and then a
// page of one song (12 seconds) on its own player of the app's GStreamer
// output, while the private sound server's monitor is recorded. The clip is
// a tone of constant level served by the stand-in, so the level heard changes only with the fades.
// For each snippet the fade-in and fade-out lengths are read off the
// recorded levels (the time a straight ramp fitted to the rising or falling
// part takes from silence to full level) and printed beside the lengths the
// code asks for.
#include "monitor_recorder.h"
#include "platform/detach.h"
#include "platform/preferences_store.h"
#include "screens/year_review/review_pauses.h"
#include "screens/year_review/review_snippets.h"
#include "standin_server.h"
#include "support/sample_capture.h"
#include "widgets/audio_output_gst.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {
constexpr int kRate = bench::MonitorRecorder::kRate;
constexpr int kWindow = 441;  // 10 ms of the recording: three whole periods of the tone
constexpr double kToneHz = 300;

using bench::spinFor;

// Length in ms of a straight ramp fitted (least squares) to the windows of
// `level` (0..1 of full) between 5 % and 95 %, from 0 to 1.
double fittedRampMs(const std::vector<double>& level, size_t from, size_t to) {
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (size_t i = from; i < to; ++i) {
        if (level[i] < 0.05 || level[i] > 0.95) continue;
        const double x = double(i) * kWindow * 1000.0 / kRate;
        n += 1;
        sx += x;
        sy += level[i];
        sxx += x * x;
        sxy += x * level[i];
    }
    if (n < 2) return 0;
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    return slope == 0 ? 0 : 1.0 / std::abs(slope);
}

struct Snippet {
    double fadeInMs = 0, fadeOutMs = 0, heardMs = 0;
};

// Splits the recording into sounding stretches and measures each one's fades.
std::vector<Snippet> analyse(const std::vector<std::int16_t>& samples) {
    const std::vector<double> rms = bench::rmsWindows(samples, kWindow);
    const double peak = rms.empty() ? 0 : *std::max_element(rms.begin(), rms.end());
    std::vector<Snippet> out;
    const double quiet = 0.01 * peak;
    for (size_t i = 0; i < rms.size();) {
        if (rms[i] <= quiet) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < rms.size() && rms[end] > quiet) ++end;
        // A stretch shorter than a second is not a snippet (a click).
        if ((end - i) * kWindow > size_t(kRate)) {
            // Full level: the median of the stretch's middle half.
            std::vector<double> middle(rms.begin() + long(i + (end - i) / 4), rms.begin() + long(end - (end - i) / 4));
            std::nth_element(middle.begin(), middle.begin() + long(middle.size() / 2), middle.end());
            const double full = middle[middle.size() / 2];
            std::vector<double> level(rms.size(), 0);
            for (size_t k = i; k < end; ++k) level[k] = std::min(1.5, rms[k] / full);
            const size_t mid = (i + end) / 2;
            // The edges take one quiet window on each side, where the fade
            // starts from or ends in silence.
            out.push_back({fittedRampMs(level, i > 0 ? i - 1 : i, mid), fittedRampMs(level, mid, std::min(end + 1, rms.size())),
                           double(end - i) * kWindow * 1000.0 / kRate});
        }
        i = end;
    }
    return out;
}
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    PreferencesStore::openInstanceAt(QDir(dir.path()).filePath(QStringLiteral("prefs")));
    if (qEnvironmentVariableIsEmpty("VEXA_BENCH_MONITOR")) {
        std::printf("review fades: no sound server to record (run through scripts/bench); skipped\n");
        return 0;
    }
    GstAudioOutput::ensureGstreamer();
    const QString clip = sample_capture::clipPath(dir.path(), QStringLiteral("tono.wav"), bench::constantTone(GstAudioOutput::kRate, 30, kToneHz));
    // Served over loopback like a song's audio (the player takes no file links).
    StandinServer server;
    if (server.start(0) == 0) {
        std::fprintf(stderr, "the stand-in service did not start\n");
        return 1;
    }
    server.on("GET", QStringLiteral("/tono.wav"), [clip](StandinRequest&) { return StandinReply::file(clip, "audio/wav"); });
    const QString url = server.baseUrl() + QStringLiteral("/tono.wav");

    ReviewPauses pauses;
    QList<QList<Json>> pages{{Json{{"id", 1}}, Json{{"id", 2}}, Json{{"id", 3}}}, {Json{{"id", 4}}}};
    // The three-song page plays once round: later turns answer a failure
    // (the loop then waits quietly), so exactly four snippets sound.
    int asked = 0;
    ReviewSnippets snippets(
        &pauses,
        [url, &asked](Json song) -> QCoro::Task<Result<Json>> {
            if (++asked > 3 && song["id"] != Json(4))
                co_return Result<Json>::failure(QStringLiteral("once round"));
            co_return Json{{"id", song["id"]}, {"audio_url", url.toStdString()}};
        },
        [&pages](int index) { return index >= 0 && index < int(pages.size()) ? pages[index] : QList<Json>(); });

    bench::MonitorRecorder rec;
    if (!rec.start([] { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); })) {
        std::printf("review fades: the monitor %s could not be recorded; skipped\n", qgetenv("VEXA_BENCH_MONITOR").constData());
        return 0;
    }
    spinFor(300);
    // Three songs: each 5-second snippet in turn, once round.
    {
        detach(snippets.playForStory(0));
        spinFor(3 * (ReviewSnippets::kManySongsMs + 700));  // three snippets and their loading
        QCoro::waitFor(snippets.interrupt());
    }
    spinFor(600);
    // One song: its 12-second snippet to the end.
    {
        detach(snippets.playForStory(1));
        spinFor(ReviewSnippets::kOneSongMs + 1500);
    }
    spinFor(400);
    rec.stop();
    snippets.close();

    std::vector<std::int16_t> left;
    {
        std::lock_guard lock(rec.mutex);
        left = rec.left;
    }
    const std::vector<Snippet> heard = analyse(left);
    std::printf("review snippet fades heard on %s (asked: fade-in %d ms, fade-out %d ms; limit 30 ms off)\n",
                qgetenv("VEXA_BENCH_MONITOR").constData(), ReviewSnippets::kFadeInMs, ReviewSnippets::kFadeOutMs);
    int bad = 0;
    for (size_t i = 0; i < heard.size(); ++i) {
        const Snippet& s = heard[i];
        const bool inOk = std::abs(s.fadeInMs - ReviewSnippets::kFadeInMs) <= 30;
        const bool outOk = std::abs(s.fadeOutMs - ReviewSnippets::kFadeOutMs) <= 30;
        bad += !inOk + !outOk;
        std::printf("  snippet %zu (%6.0f ms heard): fade-in %6.1f ms (asked %d)%s   fade-out %6.1f ms (asked %d)%s\n", i + 1,
                    s.heardMs, s.fadeInMs, ReviewSnippets::kFadeInMs, inOk ? "" : "  OFF", s.fadeOutMs,
                    ReviewSnippets::kFadeOutMs, outOk ? "" : "  OFF");
    }
    if (heard.size() != 4) std::printf("  expected 4 snippets, heard %zu\n", heard.size());
    return bad == 0 && heard.size() == 4 ? 0 : 1;
}
