// Memory of repeated song loads on the real GStreamer players: two players
// on one output take turns, each turn load -> resume -> ~50 ms of sound ->
// stop, with a local WAV clip. Prints resident memory after the first 100
// loads and at the end, and the growth per load in between.
//   bench_player_reload [--loads N] [--play-ms MS]   (defaults 1500, 50)
#include "platform/await_signal.h"
#include "support/resident_memory.h"
#include "support/sample_capture.h"
#include "widgets/audio_output_gst.h"
#include "widgets/audio_player_gst.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

namespace {
constexpr int kFirstLoads = 100;

QCoro::Task<int> soak(QString clip, int loads, int playMs) {
    GstAudioPlayer a, b;
    GstAudioPlayer* players[] = {&a, &b};
    qint64 after100 = -1;
    int failures = 0;
    for (int i = 0; i < loads; ++i) {
        GstAudioPlayer& p = *players[i % 2];
        if (!(co_await p.setSourceDeviceFile(clip)).ok() || !(co_await p.resume()).ok()) ++failures;
        co_await sleepMs(playMs);
        co_await p.stop();
        if (i + 1 == kFirstLoads) after100 = resident_memory::currentBytes();
    }
    const qint64 end = resident_memory::currentBytes();
    std::printf("loads %d, failures %d\n", loads, failures);
    std::printf("resident after %d loads: %.1f MB\n", kFirstLoads, after100 / 1e6);
    std::printf("resident after %d loads: %.1f MB\n", loads, end / 1e6);
    if (loads > kFirstLoads && after100 > 0)
        std::printf("growth per load after the first %d: %.1f KB\n", kFirstLoads,
                    (end - after100) / 1e3 / (loads - kFirstLoads));
    co_return failures;
}
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int loads = 1500, playMs = 50;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--loads")) loads = args[i + 1].toInt();
        if (args[i] == QLatin1String("--play-ms")) playMs = args[i + 1].toInt();
    }
    QTemporaryDir dir;
    const QString clip = QDir(dir.path()).filePath(QStringLiteral("clip.wav"));
    sample_capture::writeWav(clip, sample_capture::tone(GstAudioOutput::kRate * 2, 1));
    if (!QFile::exists(clip)) return 1;
    const int failures = QCoro::waitFor(soak(clip, loads, playMs));
    return failures == 0 ? 0 : 1;
}
