// The share sheet's 30-second clip as the listener hears it: the real sheet
// for a 200-second song, whose audio is a tone of constant level served by
// the stand-in on loopback, plays its window ("Escuchar estos 30 segundos")
// at several starts on the app's GStreamer output while the private sound
// server's monitor is recorded. The heard length of each clip is read off
// the recording, from the first sample above a threshold to the last, and
// must be 30 s within 50 ms.
//
// Beside it, as the reference of the same run, the same song on a player of
// the same output ended the way a window used to be ended: paused on the
// first position report at or past its end.
#include "monitor_recorder.h"
#include "platform/detach.h"
#include "platform/preferences_store.h"
#include "standin_server.h"
#include "support/sample_capture.h"
#include "widgets/audio_output_gst.h"
#include "widgets/audio_player_gst.h"
#include "widgets/share_content_sheet.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {
constexpr int kRate = bench::MonitorRecorder::kRate;
constexpr double kToneHz = 300;
constexpr int kSongSeconds = 200;
constexpr double kClipMs = ShareContentSheet::kClipSeconds * 1000.0;
constexpr double kToleranceMs = 50;
// A sample this far from silence is heard (the tone's peak is 12000).
constexpr int kThreshold = 2000;

using bench::spinFor;
using bench::spinUntil;

// From the first sample above the threshold to the last, in ms (-1: silence).
double heardMs(bench::MonitorRecorder& rec) {
    std::lock_guard lock(rec.mutex);
    const auto loud = [](std::int16_t v) { return std::abs(int(v)) > kThreshold; };
    const auto first = std::find_if(rec.left.begin(), rec.left.end(), loud);
    if (first == rec.left.end()) return -1;
    const auto last = std::find_if(rec.left.rbegin(), rec.left.rend(), loud);
    const auto frames = std::distance(first, last.base());
    return double(frames) * 1000.0 / kRate;
}

// Runs a player call to its answer.
PlayerResult wait(QCoro::Task<PlayerResult>&& task) {
    auto wrap = [](QCoro::Task<PlayerResult> t) -> QCoro::Task<std::optional<PlayerResult>> { co_return co_await std::move(t); };
    return *QCoro::waitFor(wrap(std::move(task)));
}

struct Run {
    QString how;
    int startS = 0;
    double ms = -1;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}
}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QTemporaryDir dir;
    PreferencesStore::openInstanceAt(QDir(dir.path()).filePath(QStringLiteral("prefs")));
    if (qEnvironmentVariableIsEmpty("VEXA_BENCH_MONITOR")) {
        std::printf("share clip: no sound server to record (run through scripts/bench); skipped\n");
        return 0;
    }
    GstAudioOutput::ensureGstreamer();
    const QString song = sample_capture::clipPath(dir.path(), QStringLiteral("tono.wav"),
                                                  bench::constantTone(GstAudioOutput::kRate, kSongSeconds, kToneHz));
    StandinServer server;
    if (server.start(0) == 0) {
        std::fprintf(stderr, "the stand-in service did not start\n");
        return 1;
    }
    qputenv("VEXA_BASE_URL", server.apiBaseUrl().toUtf8());
    const QString url = server.baseUrl() + QStringLiteral("/media/tono.wav");
    server.on("GET", QStringLiteral("/media/tono.wav"), [song](StandinRequest&) { return StandinReply::file(song, "audio/wav"); });
    // The song's audio address, as the service hands it to a shared song.
    server.on("GET", QStringLiteral("/api/v3/canciones/{id}/media-token"), [url](StandinRequest&) {
        return StandinReply::json(Json{{"audio_url", url.toStdString()}, {"audio_format", "wav"}, {"mime_type", "audio/wav"}});
    });

    const int repeats = std::max(1, qEnvironmentVariableIntValue("VEXA_BENCH_SHARE_REPEATS") ?: 2);
    const int starts[] = {0, 57, 170};
    std::vector<Run> runs;
    bench::MonitorRecorder rec;
    auto record = [&]() {
        if (rec.start([] { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); })) return true;
        std::printf("share clip: the monitor %s could not be recorded; skipped\n", qgetenv("VEXA_BENCH_MONITOR").constData());
        return false;
    };

    // The sheet: its own button plays the window, which ends by itself.
    for (int round = 0; round < repeats; ++round) {
        for (const int start : starts) {
            ShareContentSheet sheet(QStringLiteral("777"), QStringLiteral("Tono"), QStringLiteral("cancion"),
                                    QStringLiteral("1"), qint64(kSongSeconds) * 1000);
            sheet.startSlider()->setValue(start);
            if (sheet.roundedPreviewStart() != start) {
                std::printf("share clip: the slider gave start %d for %d\n", sheet.roundedPreviewStart(), start);
                return 1;
            }
            if (!record()) return 0;
            spinFor(200);
            sheet.clipButton()->click();
            const bool began = spinUntil([&] { return sheet.isClipPlaying(); }, 20000);
            const bool ended = began && spinUntil([&] { return !sheet.isClipPlaying(); }, int(kClipMs) + 20000);
            spinFor(500);  // what the device holds plays out
            rec.stop();
            if (!ended) std::printf("  the window at %d s did not %s\n", start, began ? "end" : "start");
            runs.push_back({QStringLiteral("sheet"), start, ended ? heardMs(rec) : -1});
            std::printf("  sheet, window at %3d s: heard %9.1f ms\n", start, runs.back().ms);
        }
    }

    // The reference: the window ended on the first position report past it.
    for (const int start : starts) {
        GstAudioPlayer player(GstAudioOutput::shared());
        const qint64 endMs = qint64(start) * 1000 + qint64(kClipMs);
        bool paused = false;
        QObject::connect(&player, &AudioPlayer::positionChanged, &player, [&](qint64 ms) {
            if (paused || ms / 1000 < endMs / 1000) return;
            paused = true;
            detach(player.pause());
        });
        if (!wait(player.setSourceUrl(url, std::nullopt)) || !wait(player.seek(qint64(start) * 1000))) {
            std::printf("  the reference song did not load\n");
            return 1;
        }
        if (!record()) return 0;
        spinFor(200);
        wait(player.resume());
        const bool ended = spinUntil([&] { return paused; }, int(kClipMs) + 20000);
        spinFor(500);
        rec.stop();
        wait(player.stop());
        runs.push_back({QStringLiteral("report"), start, ended ? heardMs(rec) : -1});
        std::printf("  position report check, window at %3d s: heard %9.1f ms\n", start, runs.back().ms);
    }

    std::printf("share clip heard on %s: %d ms asked, %g ms allowed off\n", qgetenv("VEXA_BENCH_MONITOR").constData(),
                int(kClipMs), kToleranceMs);
    int bad = 0;
    for (const QString& how : {QStringLiteral("sheet"), QStringLiteral("report")}) {
        std::vector<double> off;
        for (const Run& r : runs) {
            if (r.how != how) continue;
            off.push_back(r.ms - kClipMs);
            if (how == QLatin1String("sheet") && (r.ms < 0 || std::abs(r.ms - kClipMs) > kToleranceMs)) {
                ++bad;
                std::printf("  OFF: sheet window at %d s heard %.1f ms\n", r.startS, r.ms);
            }
        }
        if (off.empty()) continue;
        std::printf("  %-32s runs %zu  off by min %+7.1f  median %+7.1f  max %+7.1f ms\n",
                    how == QLatin1String("sheet") ? "sheet (ends on its sample):" : "reference (100 ms reports):",
                    off.size(), *std::min_element(off.begin(), off.end()), median(off),
                    *std::max_element(off.begin(), off.end()));
    }
    return bad == 0 ? 0 : 1;
}
