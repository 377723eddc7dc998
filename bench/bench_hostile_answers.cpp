// Resident memory while the client meets answers of 2 GB: a sign-in answer
// (refused at its limit), a gzip bomb, song downloads refused by their size
// and one streamed whole to disk with the cap lifted. For each: the resident
// size before, the peak during, the size settled after, and the time.
// The stand-in runs on a thread of its own, so it produces as fast as the
// loopback takes, whatever the client's pace (as a real server would).
#include "../tests/support/resident_memory.h"
#include "../tests/support/threaded_standin.h"
#include "platform/http.h"
#include "platform/preferences_store.h"
#include "services/download_service.h"
#include "services/offline_library_hooks.h"
#include "servicios/vexa_services.h"
#include "standin_media_size.h"
#include "standin_server.h"
#include "utils/app_directories.h"

#include <QCoro/QCoroTask>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

namespace {
constexpr qint64 kMB = 1024 * 1024;
constexpr qint64 kBody = 2048 * kMB;

QCoro::Task<bool> signIn(VexaServicePtr api) {
    const Result<bool> r = co_await api->login(QStringLiteral("ana"), QStringLiteral("secreta"));
    co_return r && *r;
}

QCoro::Task<bool> downloadSong(SongPtr song, QString url) {
    co_return co_await DownloadService::downloadSongWithUrl(song, url);
}

void measure(const char* what, const std::function<bool()>& run) {
    const qint64 before = resident_memory::currentBytes();
    resident_memory::resetPeakResident();
    QElapsedTimer t;
    t.start();
    const bool ok = run();
    const double seconds = t.nsecsElapsed() / 1e9;
    const qint64 peak = resident_memory::peakBytes();
    const qint64 settled = resident_memory::currentBytes();
    std::printf("%-44s %-9s before %4lld MB  peak %4lld MB (+%lld)  settled %4lld MB (%+lld)  %.2f s\n", what,
                ok ? "accepted" : "refused", before / kMB, peak / kMB, (peak - before) / kMB, settled / kMB,
                (settled - before) / kMB, seconds);
}
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ThreadedStandin server;
    if (!server.isListening()) return 1;
    server.run([&server] { setStandinMinimumMediaBytes(server.server(), 400 * 1024, 80 * 1024); });
    qputenv("VEXA_BASE_URL", (server.baseUrl() + QStringLiteral("/api/v3/")).toUtf8());
    QTemporaryDir dir;
    PreferencesStore::openInstanceAt(dir.filePath(QStringLiteral("prefs")));
    AppDirectories::setMusicDirectory(dir.filePath(QStringLiteral("root")));
    OfflineLibraryHooks::refreshDownloadRoutes() = [](const SongList&) {};

    // Warm-up: a normal sign-in attempt and a normal download.
    auto api = VexaService::create();
    QCoro::waitFor(signIn(api));
    Song::Init in;
    in.id = QStringLiteral("1");
    in.title = QStringLiteral("Canción");
    auto song = Song::make(in);
    const QString mediaPath = QStringLiteral("/media/canciones/1.mp3");
    const QString mediaUrl = server.baseUrl() + mediaPath;
    QCoro::waitFor(downloadSong(song, mediaUrl));

    auto huge = [](bool declared, bool gzip) {
        StandinBehaviour b;
        b.status = 200;
        b.body = R"({"userId":"7","token":")";
        b.generatedBodyBytes = kBody;
        b.omitContentLength = !declared;
        b.gzip = gzip;
        return b;
    };
    std::printf("bodies of %lld MB, produced on the fly by the stand-in on its own thread\n", kBody / kMB);
    server.setBehaviour(QStringLiteral("/api/v3/auth/login"), huge(true, false));
    measure("sign-in answer, declared length", [&] { return QCoro::waitFor(signIn(api)); });
    server.setBehaviour(QStringLiteral("/api/v3/auth/login"), huge(false, false));
    measure("sign-in answer, undeclared length", [&] { return QCoro::waitFor(signIn(api)); });
    server.setBehaviour(QStringLiteral("/api/v3/auth/login"), huge(false, true));
    measure("sign-in answer, gzip bomb", [&] { return QCoro::waitFor(signIn(api)); });

    StandinBehaviour media = huge(true, false);
    media.body = "ID3";
    server.setBehaviour(mediaPath, media);
    measure("song download, declared length", [&] { return QCoro::waitFor(downloadSong(song, mediaUrl)); });
    media.omitContentLength = true;
    server.setBehaviour(mediaPath, media);
    measure("song download, undeclared (refused at cap)", [&] { return QCoro::waitFor(downloadSong(song, mediaUrl)); });
    DownloadService::setSizeCapsForTests(3 * kBody, 0);
    measure("song download, cap lifted, streamed whole", [&] { return QCoro::waitFor(downloadSong(song, mediaUrl)); });
    std::printf("  file written: %lld MB\n", QFileInfo(dir.filePath(QStringLiteral("root/vexa_music/1.mp3"))).size() / kMB);
    return 0;
}
