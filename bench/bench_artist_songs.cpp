// All songs of an artist with 20,000 songs, fetched page by page from the
// stand-in (20 pages of 1000 over loopback), normalised, made unique and
// saved to the response cache; then the same call answered from the cache.
// Peak memory is the process's resident high-water mark during each call
// (the stand-in runs in this process and builds one page at a time).
#include "platform/preferences_store.h"
#include "servicios/vexa_services.h"
#include "standin_artists.h"
#include "standin_server.h"

#include <QCoro/QCoroTask>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

namespace {
constexpr qint64 kArtistId = 900;
constexpr int kSongs = 20000;

// A line of /proc/self/status in kB ("VmHWM", "VmRSS"); -1 when unreadable.
long statusKb(const char* field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(QByteArray(field) + ':')) return line.mid(qstrlen(field) + 1).trimmed().split(' ').value(0).toLong();
    return -1;
}
// Starts a new high-water mark at the current resident size.
void resetPeak() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

struct Figures {
    double ms = 0;
    long rssBeforeKb = 0, peakKb = 0;
    size_t count = 0;
};

Figures measure(const VexaServicePtr& api) {
    Figures f;
    f.rssBeforeKb = statusKb("VmRSS");
    resetPeak();
    QElapsedTimer t;
    t.start();
    const Json songs = QCoro::waitFor(api->obtenerTodasCancionesArtista(kArtistId));
    f.ms = t.nsecsElapsed() / 1e6;
    f.peakKb = statusKb("VmHWM");
    f.count = songs.size();
    return f;
}

void print(const char* what, const Figures& f) {
    std::printf("  %-26s %8.1f ms   %zu songs   resident before %.1f MB, peak %.1f MB (+%.1f MB)\n", what, f.ms, f.count,
                f.rssBeforeKb / 1024.0, f.peakKb / 1024.0, (f.peakKb - f.rssBeforeKb) / 1024.0);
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
    setStandinGeneratedArtist(server, kArtistId, QStringLiteral("Artista Masivo"), kSongs);

    auto api = VexaService::create();
    const Figures network = measure(api);
    const Figures cached = measure(api);
    const qint64 requests = server.countRequests(QStringLiteral("/api/v3/artistas/%1/canciones").arg(kArtistId));
    const qint64 cacheBytes =
        PreferencesStore::instance().getString(VexaService::artistAllSongsCacheKey(kArtistId, "1", QString()))
            .value_or(QString()).toUtf8().size();
    std::printf("all songs of an artist with %d songs (%lld page requests, cache entry %.1f MB)\n", kSongs,
                static_cast<long long>(requests), cacheBytes / 1e6);
    print("from the stand-in:", network);
    print("from the fresh cache:", cached);

    // The parts of the first call that do not depend on the network.
    Json raw = Json::array();
    for (const Json& s : QCoro::waitFor(api->obtenerTodasCancionesArtista(kArtistId))) {
        Json m = s;
        m.erase("mediaKey");
        m.erase("thumb");
        m["audio_url"] = "/media/canciones/" + json::text(s["id"]).toStdString() + ".mp3";
        m["portada_url"] = "/media/covers/1.jpg";
        raw.push_back(std::move(m));
    }
    QElapsedTimer t;
    t.start();
    const Json normalized = VexaService::_normalizarCanciones(raw);
    const double normalizeMs = t.nsecsElapsed() / 1e6;
    t.restart();
    api->_saveCache(QStringLiteral("bench_artist_songs_copy"), normalized);
    const double saveMs = t.nsecsElapsed() / 1e6;
    std::printf("  the same work without the network: normalising 20000 server maps %.1f ms, saving them to the cache %.1f ms\n",
                normalizeMs, saveMs);
    if (network.count != static_cast<size_t>(kSongs) || cached.count != network.count) {
        std::fprintf(stderr, "unexpected song count\n");
        return 1;
    }
    return 0;
}
