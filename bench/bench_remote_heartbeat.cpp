// The remote-control heartbeat of a device playing a 100,000-song queue: the
// time and memory of making its body the way it used to be made (the whole
// queue turned into JSON and written out every 10 s) and the way it is made
// now (the queue's text kept until the queue changes), and its size.
#include "services/remote_playback_records.h"
#include "support/playback_fixtures.h"
#include "support/remote_fixtures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cstdio>

namespace {
constexpr int kSongs = 100000;
constexpr int kRounds = 5;

// Resident and peak resident memory of this process, in MB.
double statusMb(const char* key) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

double medianOf(QList<double> v) {
    std::sort(v.begin(), v.end());
    return v.value(v.size() / 2);
}
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    auto playback = std::make_shared<SimulatedPlayback>();
    playback->songs.reserve(kSongs);
    for (int i = 1; i <= kSongs; ++i) playback->songs << playback_fixtures::song(QString::number(i));
    playback->index = kSongs / 2;
    auto store = std::make_unique<MemoryDeviceStore>();
    store->setText(QStringLiteral("remotePlaybackDeviceId"), QStringLiteral("tv-dormitorio"));
    RemotePlaybackService service(std::make_unique<ManualRemoteScheduler>(), playback, std::move(store));
    service.deviceId = QStringLiteral("tv-dormitorio");
    service.userId = QStringLiteral("1");
    const double baseMb = statusMb("VmRSS:");

    // Now: the first heartbeat makes the queue's text, the next ones reuse it.
    QElapsedTimer t;
    t.start();
    qsizetype newBytes = service._bodyWithQueue(service._heartbeatBody()).size();
    const double firstMs = t.nsecsElapsed() / 1e6;
    QList<double> newMs;
    for (int r = 0; r < kRounds; ++r) {
        t.restart();
        newBytes = service._bodyWithQueue(service._heartbeatBody()).size();
        newMs << t.nsecsElapsed() / 1e6;
    }
    const double keptMb = statusMb("VmRSS:") - baseMb;
    const double newPeakMb = statusMb("VmHWM:") - baseMb;

    // The way it was: the whole document as JSON, then its text (measured
    // second, so its peak is told apart from the kept text).
    QList<double> oldMs;
    qsizetype oldBytes = 0;
    for (int r = 0; r < kRounds; ++r) {
        QElapsedTimer t;
        t.start();
        Json body = service._heartbeatBody();
        body["playbackState"]["queue"] = remote_songs::listToPeerJson(playback->songs);
        oldBytes = json::dump(body).size();
        oldMs << t.nsecsElapsed() / 1e6;
    }
    const double oldPeakMb = statusMb("VmHWM:") - baseMb - keptMb;

    std::printf("heartbeat body with %d songs: %.1f MB (before %.1f MB)\n", kSongs, newBytes / 1e6, oldBytes / 1e6);
    std::printf("before, every heartbeat:    %.1f ms (median of %d), peak +%.0f MB resident over the kept text\n",
                medianOf(oldMs), kRounds, oldPeakMb);
    std::printf("now, first heartbeat:       %.1f ms\n", firstMs);
    std::printf("now, unchanged queue:       %.1f ms (median of %d), +%.0f MB resident after, peak +%.0f MB\n",
                medianOf(newMs), kRounds, keptMb, newPeakMb);
    return oldBytes == newBytes ? 0 : 1;
}
