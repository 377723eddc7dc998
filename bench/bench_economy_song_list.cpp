// The economy shell with 10,000 favourites, after the start-up has read the
// favourites store (timed separately): the time from building the shell
// until its list is drawn with every row in the model, then a scroll through
// the list one wheel step (3 rows) at a time, each step drawn at once; the
// slowest and the average step. Covers come from the stand-in while the list
// scrolls; the thumbnail and artwork caches stay within their limits.
#include "core/app_frame.h"
#include "core/navigator.h"
#include "platform/preferences_store.h"
#include "screens/desktop/economy_desktop_shell.h"
#include "services/artwork_cache.h"
#include "services/favorites_service.h"
#include "standin_server.h"
#include "utils/app_directories.h"
#include "widgets/song_list_model.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QScrollBar>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {
SongList makeSongs(int n, const QString& base) {
    SongList songs;
    songs.reserve(n);
    for (int i = 1; i <= n; ++i) {
        Song::Init in;
        in.id = QString::number(i);
        in.title = QStringLiteral("Canción número %1").arg(i);
        in.artist = QStringLiteral("Artista %1").arg(i % 97);
        in.duration = 180000 + i;
        in.mediaKey = base + QStringLiteral("/media/canciones/%1.mp3").arg(1 + i % 24);
        in.thumb = base + QStringLiteral("/media/covers/%1.jpg").arg(1 + i % 6);
        songs.append(Song::make(in));
    }
    return songs;
}
double ms(const QElapsedTimer& t) { return t.nsecsElapsed() / 1e6; }
}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    StandinServer server;
    if (server.start(0) == 0) return 1;
    qputenv("VEXA_BASE_URL", (server.apiBaseUrl() + QStringLiteral("/")).toUtf8());
    QTemporaryDir dir;
    PreferencesStore::openInstanceAt(dir.filePath(QStringLiteral("prefs")));
    AppDirectories::setMusicDirectory(dir.filePath(QStringLiteral("root")));
    ArtworkCacheManager::setRootFolderForTests(dir.filePath(QStringLiteral("covers")));
    const SongList songs = makeSongs(10000, server.baseUrl());
    if (!FavoritesService::saveFavoritesLocally(songs, QStringLiteral("2"), 1).ok()) return 1;

    QElapsedTimer readTimer;
    readTimer.start();
    const int stored = int(FavoritesService::loadFavoritesLocally(QStringLiteral("2")).size());
    const double readMs = ms(readTimer);
    // As after the start-up: the store's list is published.
    QApplication::processEvents();
    AppFrame frame;
    frame.resize(1100, 750);
    frame.show();
    QApplication::processEvents();

    QElapsedTimer t;
    t.start();
    auto* shell = new EconomyDesktopShell;
    shell->setUserId(QStringLiteral("2"));
    frame.navigator()->replaceFirst(shell);
    QListView* list = shell->favoritesView();
    while (shell->favoritesModel()->rowCount() < 10000 && t.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    frame.repaint();
    const double openMs = ms(t);

    QScrollBar* bar = list->verticalScrollBar();
    const int step = 3 * SongRowDelegate::kRowHeight;
    double worst = 0, total = 0;
    int frames = 0;
    for (int value = 0; value <= bar->maximum() && frames < 600; value += step) {
        QElapsedTimer f;
        f.start();
        bar->setValue(value);
        list->viewport()->repaint();
        const double one = ms(f);
        worst = std::max(worst, one);
        total += one;
        ++frames;
        QApplication::processEvents();  // cover answers land between frames
    }
    std::printf("economy list, 10000 favourites: open %.1f ms (target < 100)\n", openMs);
    std::printf("reading the %d stored favourites at start-up (before opening): %.1f ms\n", stored, readMs);
    std::printf("scroll: %d frames, slowest %.2f ms, average %.2f ms (target: none over 16)\n", frames, worst,
                total / std::max(1, frames));
    std::printf("decoded images in memory: %d (limit %d)\n", ImageMemoryCache::instance().count(),
                ImageMemoryCache::kDefaultMaxImages);
    return 0;
}
