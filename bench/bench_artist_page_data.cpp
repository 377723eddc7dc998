// The artist page's data for an artist with 20,000 songs, from the stand-in
// over loopback: the start-up load (detail to the first view), the full
// song list turned into songs and made unique, and the album grouping, timed
// per chunk: the UI thread's longest stretch between two pauses must stay
// under one 16 ms frame.
#include "platform/preferences_store.h"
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
#include <memory>
#include <vector>

namespace {
struct Chunks {
    QElapsedTimer sinceResume;
    std::vector<double> ms;
};
QCoro::Task<void> timedPause(std::shared_ptr<Chunks> c, int ms) {
    c->ms.push_back(c->sinceResume.nsecsElapsed() / 1e6);
    co_await QCoro::sleepFor(std::chrono::milliseconds(ms));
    c->sinceResume.restart();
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

    ArtistPageData page(QStringLiteral("Artista Masivo"), calls);
    QElapsedTimer t;
    t.start();
    QCoro::waitFor(page.start());
    const double startMs = t.nsecsElapsed() / 1e6;

    // The list itself, then the grouping that follows it.
    double listMs = 0;
    QObject::connect(&page, &ArtistPageData::albumsChanged, &page, [&](int grouped) {
        if (grouped == 0) {
            listMs = t.nsecsElapsed() / 1e6;
            chunks->sinceResume.start();
        }
    });
    t.restart();
    QCoro::waitFor(page.loadSongs());
    const double totalMs = t.nsecsElapsed() / 1e6;
    chunks->ms.push_back(chunks->sinceResume.nsecsElapsed() / 1e6);  // the last chunk
    std::sort(chunks->ms.begin(), chunks->ms.end());
    std::printf("artist page data, %d songs, %zu albums\n", int(page.allSongs().size()), size_t(page.albums().size()));
    std::printf("  start-up (detail to first view)  %8.1f ms (target < 100 ms)\n", startMs);
    std::printf("  full song list (20 pages)        %8.1f ms\n", listMs);
    std::printf("  list and grouping together       %8.1f ms\n", totalMs);
    std::printf("  grouping chunks: %zu, median %.2f ms, max %.2f ms (target < 16 ms)\n", chunks->ms.size(),
                chunks->ms[chunks->ms.size() / 2], chunks->ms.back());
    return startMs < 100 && chunks->ms.back() < 16 ? 0 : 1;
}
