// The client against a hostile server and a hostile local user, measured:
// a song answer naming local files (files of this machine opened), a cover
// of 5,600 x 5,600 (resident peak), a cover compressed so far it never ends
// (time until it is given up), data files replaced by links to /dev/zero
// (bytes read, time), and a name of 2,000 emoji (time to lay it out in one
// line). The stand-in runs on a thread of its own.
#include "../tests/support/resident_memory.h"
#include "../tests/support/threaded_standin.h"
#include "platform/preferences_store.h"
#include "platform/whole_file.h"
#include "services/artwork_cache.h"
#include "services/media_source_resolver.h"
#include "servicios/vexa_services.h"
#include "utils/app_directories.h"
#include "widgets/one_line_text.h"
#include "widgets/song.h"

#include <QCoro/QCoroTask>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QTemporaryDir>
#include <cstdio>

#include <sys/inotify.h>
#include <unistd.h>

namespace {
constexpr qint64 kMB = 1024 * 1024;

int openedIn(int fd) {
    int count = 0;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        for (char* at = buffer; at < buffer + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            ++count;
            at += sizeof(inotify_event) + event->len;
        }
    }
    return count;
}

// The stand-in answers `path` with `body` from now on.
void answer(ThreadedStandin& server, const QString& path, StandinBehaviour b) {
    server.run([&server, path, b] { server.server().setBehaviour(path, b); });
}

QCoro::Task<SongList> surprise() { co_return co_await VexaService::create()->getSurpriseSongs(); }
QCoro::Task<QImage> load(QString url) { co_return co_await ArtworkCacheManager::balanced().loadImage(url); }
}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ThreadedStandin server;
    if (!server.isListening()) return 1;
    qputenv("VEXA_BASE_URL", (server.baseUrl() + QStringLiteral("/api/v3/")).toUtf8());
    QTemporaryDir dir;
    PreferencesStore::openInstanceAt(dir.filePath(QStringLiteral("prefs")));
    AppDirectories::setMusicDirectory(dir.filePath(QStringLiteral("root")));
    ArtworkCacheManager::setRootFolderForTests(dir.filePath(QStringLiteral("cache")));

    // 1. A song answer naming files of this machine in every field.
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    QDir().mkpath(elsewhere);
    const QString audio = elsewhere + QStringLiteral("/private.mp3");
    const QString cover = elsewhere + QStringLiteral("/private.jpg");
    {
        QFile a(audio), c(cover);
        a.open(QIODevice::WriteOnly);
        a.write(QByteArray(4096, 'x'));
        QImage img(64, 64, QImage::Format_RGB32);
        img.fill(Qt::red);
        img.save(cover, "JPEG");
    }
    Json canciones = Json::array();
    for (int i = 1; i <= 50; ++i)
        canciones.push_back(Json{{"id", i},
                                 {"titulo", "x"},
                                 {"audio_url", toStd(audio)},
                                 {"mediaKeyOffline", toStd(audio)},
                                 {"thumbOffline", toStd(cover)},
                                 {"portada_url", toStd(i % 2 ? cover : QUrl::fromLocalFile(cover).toString())}});
    {
        StandinBehaviour b;
        b.status = 200;
        b.body = QByteArray::fromStdString(Json{{"success", true}, {"canciones", canciones}}.dump());
        b.contentType = "application/json";
        answer(server, QStringLiteral("/api/v3/usuario/sorprendeme"), b);
    }
    const int watch = inotify_init1(IN_NONBLOCK);
    inotify_add_watch(watch, QFile::encodeName(elsewhere).constData(), IN_OPEN | IN_ACCESS);
    const SongList songs = QCoro::waitFor(surprise());
    int local = 0;
    for (const SongPtr& s : songs) {
        if (s->mediaKeyOffline || s->thumbOffline) ++local;
        if (const auto c = MediaSourceResolver::instance().resolveCoverSource(*s)) QCoro::waitFor(load(c->source));
    }
    std::printf("%-52s %d songs, %d with local paths, %d files opened\n", "song answer naming local files",
                int(songs.size()), local, openedIn(watch));
    ::close(watch);

    // 2. A cover of 5,600 x 5,600.
    {
        QImage big(5600, 5600, QImage::Format_RGB32);
        big.fill(QColor(20, 80, 140));
        QByteArray jpeg;
        QBuffer out(&jpeg);
        out.open(QIODevice::WriteOnly);
        big.save(&out, "JPEG", 50);
        big = QImage();
        StandinBehaviour b;
        b.status = 200;
        b.body = jpeg;
        b.contentType = "image/jpeg";
        answer(server, QStringLiteral("/media/covers/9.jpg"), b);
        const qint64 before = resident_memory::currentBytes();
        resident_memory::resetPeakResident();
        const QImage shown = QCoro::waitFor(load(server.baseUrl() + QStringLiteral("/media/covers/9.jpg")));
        std::printf("%-52s %zu KB sent, decoded %dx%d (%lld MB kept), peak +%lld MB\n", "cover of 5600 x 5600",
                    size_t(jpeg.size() / 1024), shown.width(), shown.height(), qint64(shown.sizeInBytes()) / kMB,
                    (resident_memory::peakBytes() - before) / kMB);
        // The same bytes decoded whole, as covers were before.
        const qint64 again = resident_memory::currentBytes();
        resident_memory::resetPeakResident();
        const QImage whole = QImage::fromData(jpeg);
        std::printf("%-52s decoded %dx%d (%lld MB kept), peak +%lld MB\n", "  the same decoded whole (for comparison)",
                    whole.width(), whole.height(), qint64(whole.sizeInBytes()) / kMB,
                    (resident_memory::peakBytes() - again) / kMB);
    }

    // 3. A cover compressed so far that it never ends.
    {
        StandinBehaviour b;
        b.status = 200;
        b.contentType = "image/jpeg";
        b.gzip = true;
        b.generatedBodyBytes = 64LL * 1024 * kMB;
        answer(server, QStringLiteral("/media/covers/7.jpg"), b);
        QElapsedTimer t;
        t.start();
        const QImage none = QCoro::waitFor(load(server.baseUrl() + QStringLiteral("/media/covers/7.jpg")));
        std::printf("%-52s %s after %.2f s\n", "cover compressed without end", none.isNull() ? "given up" : "shown",
                    t.nsecsElapsed() / 1e9);
    }

    // 4. Data files replaced by links to /dev/zero.
    {
        const QString index = AppDirectories::indexFilePath().value();
        QDir().mkpath(QFileInfo(index).absolutePath());
        QFile::link(QStringLiteral("/dev/zero"), index);
        QElapsedTimer t;
        t.start();
        const Result<QByteArray> read = readWholeFile(index);
        std::printf("%-52s %s, %lld bytes read, %.3f s\n", "canciones.json linked to /dev/zero",
                    read ? "read" : "refused", read ? qint64(read->size()) : 0LL, t.nsecsElapsed() / 1e9);
    }

    // 5. A name of 2,000 emoji in one line.
    {
        QString many;
        for (int i = 0; i < 2000; ++i) many += QStringLiteral("😀");
        {
            QLabel warm(QStringLiteral("😀 a"));  // fonts loaded before anything is timed
            warm.sizeHint();
        }
        QElapsedTimer t;
        QLabel whole;
        t.start();
        whole.setText(many);  // the name as it was shown before
        const QSize wholeHint = whole.sizeHint();
        const double shapedWhole = t.nsecsElapsed() / 1e6;
        QLabel label;
        t.restart();
        label.setText(one_line::text(many));
        const QSize hint = label.sizeHint();
        const double cut = t.nsecsElapsed() / 1e6;
        std::printf("%-52s cut first %.1f ms (%d px), laid out whole %.1f ms (%d px)\n", "name of 2000 emoji", cut,
                    hint.width(), shapedWhole, wholeHint.width());
    }
    return 0;
}
