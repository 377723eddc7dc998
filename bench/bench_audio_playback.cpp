// Playback latency on the real GStreamer players (headless, no sound server):
//  - gapless change: from the end of one clip to the first position event of
//    the next, primed song (local files, then streams from the stand-in);
//  - start: from playSong to the first position event, and to the playing
//    state (local file, stream).
// The stand-in service runs in-process on loopback.
#include "platform/preferences_store.h"
#include "reproductores/playback_controller.h"
#include "services/app_api_config.h"
#include "standin_server.h"
#include "widgets/audio_pc.h"
#include "widgets/audio_selector.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>

namespace {
StandinServer* g_server = nullptr;

SongPtr makeSong(const QString& id, const QString& localClip = QString()) {
    Song::Init init;
    init.id = id;
    init.title = QStringLiteral("Pista ") + id;
    init.mediaKey = AppApiConfig::serviceBaseUrl() + QStringLiteral("/media/canciones/") + id + QStringLiteral(".mp3");
    if (!localClip.isEmpty())
        init.mediaKeyOffline = QDir(g_server->mediaDir()).filePath(QStringLiteral("clips/") + localClip);
    return Song::make(init);
}

// Waits for an engine operation (its result is not needed here).
void run(QCoro::Task<EngineResult>&& task) {
    auto drop = [](QCoro::Task<EngineResult> t) -> QCoro::Task<void> { co_await std::move(t); };
    QCoro::waitFor(drop(std::move(task)));
}

// Runs the loop until `done` holds or `ms` pass; false on time-out.
bool spin(const std::function<bool()>& done, int ms = 20000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void report(const char* what, QList<double> v) {
    if (v.isEmpty()) {
        std::printf("%-44s no samples\n", what);
        return;
    }
    std::sort(v.begin(), v.end());
    std::printf("%-44s median %7.1f ms   min %7.1f   max %7.1f   (n=%lld)\n", what, v[v.size() / 2], v.first(),
                v.last(), static_cast<long long>(v.size()));
}

// Plays the queue through; for each change of song after an end of track,
// the time from that end to the first position of the new song.
QList<double> gaplessChanges(AudioServiceBase& engine, const SongList& queue) {
    QList<double> out;
    QElapsedTimer clock;
    clock.start();
    std::optional<qint64> endedAt;
    SongPtr lastSounding, endedSong;
    auto* pc = dynamic_cast<PcAudioService*>(&engine);
    QList<QMetaObject::Connection> links;
    // The engine handles the end of track first (the swap happens inside
    // that emission), so the ended song is the one that last reported a
    // position.
    for (AudioPlayer* p : {pc->activePlayer(), pc->standbyPlayer()})
        links << QObject::connect(p, &AudioPlayer::completed, [&] {
            if (endedAt) return;
            endedAt = clock.nsecsElapsed();
            endedSong = lastSounding;
        });
    links << QObject::connect(&engine, &AudioServiceBase::positionStream, [&](qint64 ms) {
        const SongPtr now = engine.currentSongNotifier.value();
        if (endedAt && now != endedSong && ms > 0) {
            out << (clock.nsecsElapsed() - *endedAt) / 1e6;
            endedAt.reset();
        }
        if (!endedAt) lastSounding = now;
    });
    run(engine.playQueueList(queue, 0));
    spin([&] { return !engine.isPlaying && engine.currentSongNotifier.value() == queue.last(); }, 60000);
    for (const auto& l : links) QObject::disconnect(l);
    return out;
}

// playSong on a fresh one-song-per-request queue until the first position.
QList<double> startTimes(const QList<SongList>& queues, QList<double>* toPlaying) {
    QList<double> out;
    auto& c = PlaybackController::instance();
    AudioServiceBase& engine = audioServiceGlobal();
    for (const SongList& q : queues) {
        bool seen = false;
        bool playingSeen = false;
        QElapsedTimer t;
        auto playing = QObject::connect(&engine.isPlayingNotifier, &NotifierBase::changed, [&] {
            if (!playingSeen && engine.isPlayingNotifier.value() && engine.currentSongNotifier.value() == q.first()) {
                playingSeen = true;
                *toPlaying << t.nsecsElapsed() / 1e6;
            }
        });
        auto link = QObject::connect(&engine, &AudioServiceBase::positionStream, [&](qint64 ms) {
            if (!seen && ms > 0 && engine.currentSongNotifier.value() == q.first()) {
                seen = true;
                out << t.nsecsElapsed() / 1e6;
            }
        });
        t.start();
        QCoro::waitFor(c.playSong(q.first(), 0, q));
        spin([&] { return seen; });
        QObject::disconnect(link);
        QObject::disconnect(playing);
        QCoro::waitFor(c.pauseLocalPlayback());
    }
    return out;
}
}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    PreferencesStore::openInstanceAt(QDir(dir.path()).filePath(QStringLiteral("prefs")));
    StandinServer server;
    g_server = &server;
    if (server.start(0) == 0) {
        std::fprintf(stderr, "the stand-in service did not start\n");
        return 1;
    }
    qputenv("VEXA_BASE_URL", (server.apiBaseUrl() + QStringLiteral("/")).toUtf8());
    qputenv("VEXA_MEDIA_ACCESS_TOKEN", StandinServer::kDefaultMediaToken);
    AppApiConfig::resetForTests();

    AudioServiceBase& engine = audioServiceGlobal();
    run(initializeAudio());
    PlaybackController::instance().initializeListeners();

    const SongList local{makeSong("1", "pista_1.mp3"), makeSong("2", "pista_2.mp3"), makeSong("5", "pista_5.mp3"),
                         makeSong("2", "pista_2.mp3")};
    const SongList streamed{makeSong("2"), makeSong("5"), makeSong("2"), makeSong("5")};
    const QList<double> gaplessLocal = gaplessChanges(engine, local);
    const QList<double> gaplessStream = gaplessChanges(engine, streamed);

    QList<SongList> localStarts, streamStarts;
    for (int i = 0; i < 6; ++i) {
        const QString id = QString::number(1 + i % 6);
        localStarts << SongList{makeSong(id, QStringLiteral("pista_%1.mp3").arg(id))};
        streamStarts << SongList{makeSong(id)};
    }
    QList<double> playingLocal, playingStream;
    const QList<double> startLocal = startTimes(localStarts, &playingLocal);
    const QList<double> startStream = startTimes(streamStarts, &playingStream);

    report("gapless change, local files (end -> position)", gaplessLocal);
    report("gapless change, streams (end -> position)", gaplessStream);
    report("playSong -> first position, local file", startLocal);
    report("playSong -> first position, stream", startStream);
    report("playSong -> playing state, local file", playingLocal);
    report("playSong -> playing state, stream", playingStream);
    PlaybackController::resetForTests();
    setAudioServiceGlobalForTests(nullptr);
    return 0;
}
