// Full-length songs: made from each song's recipe into the song cache, then
// handed to the catalogue (StandinServer::useFullLengthSongs).
#include "standin_catalogue.h"
#include "standin_fingerprint.h"
#include "standin_server.h"
#include "standin_song_synth.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QThread>

#include <gst/gst.h>

#include <algorithm>
#include <atomic>
#include <thread>

Q_LOGGING_CATEGORY(lcFullLength, "vexa.standin.songs")

namespace {

struct Job {
    qint64 id = 0;
    standin::SongRecipe recipe;
    QString path;
    qint64 samples = 0;
    QString error;
};

}  // namespace

std::optional<standin::SongRecipe> standin::catalogueSongRecipe(const StandinCatalogue& c, qint64 songId) {
    std::optional<Json> song = c.song(songId);
    if (!song) return std::nullopt;
    (*song)["_cancion"] = c.songRecipe(songId);
    return songRecipeOf(*song);
}

QString StandinServer::songCacheDir() {
    const QString env = qEnvironmentVariable("VEXA_STANDIN_CACHE");
    return env.isEmpty() ? QStringLiteral(STANDIN_CACHE_DIR) : env;
}

bool StandinServer::useFullLengthSongs(const QList<qint64>& songIds) {
    StandinCatalogue& c = *m_catalogue;
    QList<qint64> ids = songIds;
    if (ids.isEmpty())
        for (const Json& s : c.songs()) ids << s.at("id").get<qint64>();
    const QString dir = QDir(songCacheDir()).filePath(QStringLiteral("canciones"));
    std::vector<Job> jobs;
    for (qint64 id : ids) {
        const auto recipe = standin::catalogueSongRecipe(c, id);
        if (!recipe) continue;
        Job job;
        job.id = id;
        job.recipe = *recipe;
        job.path = QDir(dir).filePath(QStringLiteral("%1-%2.mp3").arg(id).arg(standin::songRecipeKey(*recipe)));
        job.samples = standin::songMp3Samples(job.path);
        jobs.push_back(std::move(job));
    }
    // GStreamer reads (or first builds) its plugin registry once, here,
    // before several threads ask it for encoders at the same moment.
    if (!gst_is_initialized()) gst_init(nullptr, nullptr);
    // The songs not made yet, several at once.
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i = next++; i < jobs.size(); i = next++) {
            Job& job = jobs[i];
            if (job.samples <= 0)
                job.samples = standin::encodeSongMp3(standin::synthesizeSong(job.recipe), job.path, &job.error);
            // Identification compares a recording with every song: their
            // fingerprints are ready before the first one asks.
            if (job.samples > 0) standin::cachedFingerprintOfFile(job.path, true);
        }
    };
    const int workers = std::clamp(QThread::idealThreadCount(), 1, 4);
    std::vector<std::thread> threads;
    for (int i = 1; i < workers; ++i) threads.emplace_back(work);
    work();
    for (std::thread& t : threads) t.join();
    bool allMade = true;
    for (const Job& job : jobs) {
        if (job.samples <= 0) {
            qCWarning(lcFullLength).noquote() << "song" << job.id << "could not be made:" << job.error;
            allMade = false;
            continue;
        }
        c.setFullLength(job.id, {job.path, QFileInfo(job.path).size(), standin::songSamplesMs(job.samples)});
    }
    c.reload();
    return allMade;
}
