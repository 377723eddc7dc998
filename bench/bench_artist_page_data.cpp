// The artist page's data for an artist with 20,000 songs, from the stand-in
// over loopback: the start-up load (detail to the first view), the full
// song list turned into songs and made unique, and the album grouping, timed
// per chunk: the UI thread's longest stretch between two pauses must stay
// under one 16 ms frame.
#include "platform/preferences_store.h"
#include "platform/await_signal.h"
#include "presentation/artist_page_data.h"
#include "servicios/vexa_services.h"
#include "standin_artists.h"
#include "standin_server.h"

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

namespace {
// CPU time of this thread (a busy machine's wall clock also counts the
// time other processes held the core).
double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}
struct Chunks {
    QElapsedTimer sinceResume;
    double cpuAtResume = 0;
    std::vector<double> ms, cpu;
    void resumed() {
        sinceResume.restart();
        cpuAtResume = threadCpuMs();
    }
    void paused() {
        ms.push_back(sinceResume.nsecsElapsed() / 1e6);
        cpu.push_back(threadCpuMs() - cpuAtResume);
    }
};
QCoro::Task<void> timedPause(std::shared_ptr<Chunks> c, int ms) {
    c->paused();
    co_await sleepMs(ms);
    c->resumed();
}
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    StandinServer server;
    if (server.start(0) == 0) return 1;
    qputenv("VEXA_BASE_URL", (server.apiBaseUrl() + QStringLiteral("/")).toUtf8());
    QTemporaryDir dir;
    PreferencesStore::openInstanceAt(dir.filePath(QStringLiteral("prefs")));
    PreferencesStore::instance().setString(QStringLiteral("userId"), QStringLiteral("1"));
    constexpr int kSongs = 20000;
    setStandinGeneratedArtist(server, 900, QStringLiteral("Artista Masivo"), kSongs);

    auto api = VexaService::create();
    auto chunks = std::make_shared<Chunks>();
    ArtistPageCalls calls = ArtistPageCalls::forService(api);
    calls.pause = [chunks](int ms) { return timedPause(chunks, ms); };
    calls.play = [](SongPtr, int, SongList) -> QCoro::Task<void> { co_return; };
    // When the list arrives: from then to the first grouping the UI thread
    // turns maps into songs in one go.
    auto arrived = std::make_shared<double>(0);
    const ArtistPageCalls real = calls;
    calls.allSongs = [real, arrived, chunks](qint64 id) -> QCoro::Task<Json> {
        return [](ArtistPageCalls real, std::shared_ptr<double> arrived, std::shared_ptr<Chunks> chunks,
                  qint64 id) -> QCoro::Task<Json> {
            auto call = real.allSongs(id);
            Json songs = co_await std::move(call);
            *arrived = threadCpuMs();
            chunks->resumed();
            co_return songs;
        }(real, arrived, chunks, id);
    };

    ArtistPageData page(QStringLiteral("Artista Masivo"), calls);
    QElapsedTimer t;
    t.start();
    QCoro::waitFor(page.start());
    const double startMs = t.nsecsElapsed() / 1e6;

    // The list itself, then the grouping that follows it.
    double listMs = 0, convertCpuMs = 0;
    QObject::connect(&page, &ArtistPageData::albumsChanged, &page, [&](int grouped) {
        if (grouped == 0) {
            listMs = t.nsecsElapsed() / 1e6;
            convertCpuMs = threadCpuMs() - *arrived;
        }
    });
    t.restart();
    QCoro::waitFor(page._loadSongs());
    const double totalMs = t.nsecsElapsed() / 1e6;
    chunks->paused();  // the last chunk
    const auto worst = std::max_element(chunks->cpu.begin(), chunks->cpu.end());
    std::printf("  longest stretch: number %d of %zu\n", int(worst - chunks->cpu.begin()) + 1, chunks->cpu.size());
    std::sort(chunks->ms.begin(), chunks->ms.end());
    std::sort(chunks->cpu.begin(), chunks->cpu.end());
    std::printf("artist page data, %d songs, %zu albums\n", int(page.allSongs().size()), size_t(page.albums().size()));
    std::printf("  start-up (detail to first view)  %8.1f ms (target < 100 ms)\n", startMs);
    std::printf("  full song list (20 pages)        %8.1f ms\n", listMs);
    std::printf("  maps to songs in slices, all     %8.1f ms CPU\n", convertCpuMs);
    std::printf("  list and grouping together       %8.1f ms\n", totalMs);
    std::printf("  UI-thread stretches between turns of the event loop (slices, chunks): %zu, median %.2f ms, max %.2f ms (target < 16 ms)\n", chunks->ms.size(),
                chunks->ms[chunks->ms.size() / 2], chunks->ms.back());
    std::printf("  the same in thread CPU time: median %.2f ms, p99 %.2f ms, max %.2f ms\n",
                chunks->cpu[chunks->cpu.size() / 2], chunks->cpu[size_t(chunks->cpu.size() * 0.99)], chunks->cpu.back());
    std::printf("  targets %s\n", startMs < 100 && chunks->cpu.back() < 16 ? "met" : "missed");
    return 0;
}
