// Offline library figures: load, upsert one record into and rewrite a
// downloads index of 10,000 records; sync 5,000 favourites into the box
// (clear and refill in one transaction) and read them back.
#include "platform/preferences_store.h"
#include "services/downloads_index.h"
#include "services/favorites_service.h"
#include "services/offline_metadata_cache.h"
#include "standin_server.h"
#include "utils/app_directories.h"

#include <QCoro/QCoroTask>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

namespace {
// Ids run from 1, so songs[k] has id k + 1. Artists repeat every 97 songs and albums every 311,
// and the cover uses the same remainder as the album, so songs of one album share a cover address,
// as in a real library.
SongList makeSongs(int n) {
    SongList songs;
    songs.reserve(n);
    for (int i = 1; i <= n; ++i) {
        Song::Init in;
        in.id = QString::number(i);
        in.title = QStringLiteral("Canción número %1").arg(i);
        in.artist = QStringLiteral("Artista %1").arg(i % 97);
        in.album = QStringLiteral("Álbum %1").arg(i % 311);
        in.duration = 180000 + i;
        in.mediaKey = QStringLiteral("https://example.org/media/canciones/%1.mp3").arg(i);
        in.thumb = QStringLiteral("https://example.org/media/covers/%1.jpg").arg(i % 311);
        in.offlineAudioQuality = QStringLiteral("high");
        in.offlineAudioBytes = 7200000;
        in.offlineDownloadedAt = QStringLiteral("2025-04-01T18:22:05.123Z");
        songs.append(Song::make(in));
    }
    return songs;
}

// Reads the clock without stopping it, and from nanoseconds, so fractions of a millisecond are
// kept. Each stage below therefore restarts the timer itself.
double ms(QElapsedTimer& t) { return t.nsecsElapsed() / 1e6; }
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    StandinServer server;
    // start() gives back the port, and 0 means it did not start.
    if (server.start(0) == 0) return 1;
    qputenv("VEXA_BASE_URL", (server.apiBaseUrl() + QStringLiteral("/")).toUtf8());
    QTemporaryDir dir;
    // Preferences and music folder are pointed into the temporary folder before any service is
    // used, so the run works on its own files.
    PreferencesStore::openInstanceAt(dir.filePath(QStringLiteral("prefs")));
    AppDirectories::setMusicDirectory(dir.filePath(QStringLiteral("root")));

    const SongList songs = makeSongs(10000);
    QElapsedTimer t;
    t.start();
    // This goes first because it writes the index that the load and the upserts work on.
    if (!DownloadsIndex::rewrite(songs).ok()) return 1;
    const double rewriteMs = ms(t);

    t.restart();
    OfflineMetadataCache::instance().loadCache();
    const double loadMs = ms(t);
    // A wrong count is only reported and the run goes on, while a step that returns an error ends
    // the program with 1.
    if (OfflineMetadataCache::instance().length() != 10000) std::fprintf(stderr, "unexpected cache size\n");

    t.restart();
    // The songs at 5000 to 5019, ids 5001 to 5020, are already in the index, so each call meets an
    // existing record in the middle of it. The mean is the total over 20: 240 ms would be printed
    // as 12 ms.
    const int upserts = 20;
    for (int i = 0; i < upserts; ++i)
        if (!DownloadsIndex::upsert(*songs[5000 + i]).ok()) return 1;
    const double upsertMs = ms(t) / upserts;

    const SongList favourites = songs.mid(0, 5000);
    t.restart();
    if (!FavoritesService::saveFavoritesLocally(favourites, QStringLiteral("1"), 1).ok()) return 1;
    const double syncMs = ms(t);
    t.restart();
    const SongList back = FavoritesService::loadFavoritesLocally(QStringLiteral("1"));
    const double readMs = ms(t);
    if (back.size() != 5000) std::fprintf(stderr, "unexpected favourites count\n");

    // The same 5,000 songs as a server snapshot: fetch, decode, check and
    // store through the sync.
    Json snapshot = Json::object();
    snapshot["success"] = true;
    snapshot["canciones"] = Song::listToJson(favourites);
    // Differs from the 1 handed to saveFavoritesLocally() above, so the snapshot does not repeat
    // the number of the local save.
    snapshot["favoritosVersion"] = 2;
    StandinBehaviour reply;
    reply.status = 200;
    reply.body = json::dump(snapshot);
    // Must be in place before the sync starts, since that is the answer its request gets.
    server.setBehaviour(QStringLiteral("/api/v3/usuario/favoritos"), reply, "GET");
    t.restart();
    const auto synced = QCoro::waitFor(FavoritesService::syncFromServer(QStringLiteral("1")));
    const double serverSyncMs = ms(t);
    if (!synced || synced->size() != 5000) std::fprintf(stderr, "server sync not applied\n");

    // Looked up after the upserts, so the printed size is that of the index as they left it, in
    // units of 1,000,000 bytes.
    QFileInfo index(dir.filePath(QStringLiteral("root/vexa_music/canciones.json")));
    std::printf("index of 10000 records (%.1f MB)\n", index.size() / 1e6);
    std::printf("  rewrite:                %.1f ms\n", rewriteMs);
    std::printf("  load into the cache:    %.1f ms\n", loadMs);
    std::printf("  upsert one record:      %.1f ms (mean of %d)\n", upsertMs, upserts);
    std::printf("favourites box, 5000 songs\n");
    std::printf("  save (clear + refill):  %.1f ms\n", syncMs);
    std::printf("  read back:              %.1f ms\n", readMs);
    std::printf("  sync from the server:   %.1f ms (%.1f MB snapshot over loopback)\n", serverSyncMs,
                reply.body.size() / 1e6);
    // Called while the temporary folder still exists, as `dir` removes it only when main returns.
    FavoritesService::resetForTests();
    return 0;
}
