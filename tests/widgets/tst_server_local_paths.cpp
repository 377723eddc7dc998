// A server that names files of this machine in a song answer (as its audio,
// its cover or its "downloaded" copies) gets none of them opened, and no
// request of the client names them. The answer arrives through the real
// service call; the songs then go where a screen sends them: the cover
// through the resolver and the artwork cache, the audio through the
// playback controller's check and the media resolver.
#include "reproductores/playback_controller.h"
#include "servicios/vexa_services.h"
#include "services/app_api_config.h"
#include "services/artwork_cache.h"
#include "services/media_source_resolver.h"
#include "services/network_health_service.h"
#include "services/offline_metadata_cache.h"
#include "services/window_layout_mode_controller.h"
#include "support/test_env.h"
#include "utils/app_directories.h"
#include "widgets/song.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {
// Counts every open of a file in a folder (inotify, so nothing of the client
// is replaced to see it).
class OpenWatch {
public:
    explicit OpenWatch(const QString& folder) {
        m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd >= 0) inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_OPEN | IN_ACCESS);
    }
    ~OpenWatch() {
        if (m_fd >= 0) ::close(m_fd);
    }
    bool valid() const { return m_fd >= 0; }
    QStringList opened() {
        QStringList names;
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n <= 0) break;
            for (char* at = buffer; at < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                names << (event->len ? QString::fromLocal8Bit(event->name) : QStringLiteral("(folder)"));
                at += sizeof(inotify_event) + event->len;
            }
        }
        return names;
    }

private:
    int m_fd = -1;
};
}  // namespace

class TestServerLocalPaths : public QObject {
    Q_OBJECT
    QString m_elsewhere;

    Json songNaming(int id, const QString& audio, const QString& cover) const {
        Json m = Json::object();
        m["id"] = id;
        m["titulo"] = toStd(QStringLiteral("Canción %1").arg(id));
        m["artista"] = "Alguien";
        m["duracion"] = 2500;
        m["audio_url"] = toStd(audio);
        m["mediaKeyOffline"] = toStd(audio);
        m["mediaKeyTemporary"] = toStd(audio);
        m["thumbOffline"] = toStd(cover);
        m["portada_url"] = toStd(cover);
        m["offlineAudioBytes"] = 12345;
        return m;
    }

private Q_SLOTS:
    void initTestCase() { TestEnv::server(); }
    void init() {
        TestEnv::resetAll();
        NetworkHealthService::resetForTests();
        WindowLayoutModeController::resetForTests();
        OfflineMetadataCache::instance().clear();
        ArtworkCacheManager::setRootFolderForTests(QDir(TestEnv::dir()).filePath(QStringLiteral("cache")));
        ImageMemoryCache::instance().clear();
        m_elsewhere = QDir(TestEnv::dir()).filePath(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkpath(m_elsewhere));
    }

    void aSongAnswerNamingLocalFilesOpensNoneOfThem() {
        // A real song and a real picture outside the data folder: if the
        // client opened them, they would play and show.
        const QString audio = QDir(m_elsewhere).filePath(QStringLiteral("private.mp3"));
        const QString cover = QDir(m_elsewhere).filePath(QStringLiteral("private.jpg"));
        const QString missing = QDir(m_elsewhere).filePath(QStringLiteral("absent.mp3"));
        QVERIFY(QFile::copy(QDir(TestEnv::server().mediaDir()).filePath(QStringLiteral("clips/pista_1.mp3")), audio));
        QVERIFY(QFile::copy(QDir(TestEnv::server().mediaDir()).filePath(QStringLiteral("covers/1.jpg")), cover));
        const QString data = AppDirectories::musicDirectory().value();
        QVERIFY2(!audio.startsWith(data + QLatin1Char('/')), qPrintable(data));

        Json canciones = Json::array();
        canciones.push_back(songNaming(1, audio, cover));
        canciones.push_back(songNaming(2, QUrl::fromLocalFile(audio).toString(), QUrl::fromLocalFile(cover).toString()));
        canciones.push_back(songNaming(3, missing, missing + QStringLiteral(".jpg")));
        StandinBehaviour answer;
        answer.status = 200;
        answer.body = QByteArray::fromStdString(Json{{"success", true}, {"canciones", canciones}}.dump());
        answer.contentType = "application/json";
        TestEnv::server().setBehaviour(QStringLiteral("/api/v3/usuario/sorprendeme"), answer);

        OpenWatch watch(m_elsewhere);
        QVERIFY(watch.valid());
        const SongList songs = await(VexaService::create()->getSurpriseSongs());
        QCOMPARE(songs.size(), 3);
        for (const SongPtr& song : songs) {
            QVERIFY2(!song->mediaKeyOffline && !song->thumbOffline && !song->offlineAudioBytes, qPrintable(song->id));
            QVERIFY(!song->existingLocalPlaybackPath());
            if (const auto source = MediaSourceResolver::instance().resolveCoverSource(*song)) {
                QVERIFY(!source->isLocal);
                QVERIFY(await(ArtworkCacheManager::balanced().loadImage(source->source)).isNull());
            }
            await(PlaybackController::instance().isSongPlayable(song));
            const QString key = song->mediaKey();
            QVERIFY2(key.isEmpty() || key.startsWith(AppApiConfig::serviceBaseUrl()), qPrintable(key));
        }
        // The pictures a screen would show straight from the answer's text.
        for (const QString& named : {cover, QUrl::fromLocalFile(cover).toString()})
            QVERIFY(await(ArtworkCacheManager::balanced().loadImage(named)).isNull());

        QCOMPARE(watch.opened(), QStringList());
        for (const StandinRequest& request : TestEnv::server().requests()) {
            QVERIFY2(!request.path.contains(m_elsewhere), qPrintable(request.path));
            QVERIFY2(!request.path.contains(QLatin1String("private.")), qPrintable(request.path));
            QVERIFY2(!request.path.contains(QLatin1String("absent.")), qPrintable(request.path));
        }
    }

    // Our own downloaded cover is still shown from the data folder.
    void aDownloadedCoverStillLoadsFromTheDataFolder() {
        const QString own = AppDirectories::coverFilePath(QStringLiteral("7")).value();
        QVERIFY(QDir().mkpath(QFileInfo(own).absolutePath()));
        QVERIFY(QFile::copy(QDir(TestEnv::server().mediaDir()).filePath(QStringLiteral("covers/1.jpg")), own));
        QVERIFY(!await(ArtworkCacheManager::balanced().loadImage(own)).isNull());
        // A link inside the data folder to a picture elsewhere is not ours.
        const QString outside = QDir(m_elsewhere).filePath(QStringLiteral("linked.jpg"));
        QVERIFY(QFile::copy(own, outside));
        const QString link = AppDirectories::coverFilePath(QStringLiteral("8")).value();
        QVERIFY(QFile::link(outside, link));
        ImageMemoryCache::instance().clear();
        QVERIFY(await(ArtworkCacheManager::balanced().loadImage(link)).isNull());
    }
};

QTEST_MAIN(TestServerLocalPaths)
#include "tst_server_local_paths.moc"
