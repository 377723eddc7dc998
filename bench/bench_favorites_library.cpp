// The favourites library with 100,000 favourites, as the user meets it:
// - a keystroke in the search: the debounced query applied and the list
//   model refilled (what the screen does when the debounce fires), against a
//   plain QSortFilterProxyModel filtering the same titles, artists and
//   albums on the same data in the same run;
// - the first page: the screen built with the list and its first frame
//   painted, in each of the three layouts;
// - scrolling: one frame per step through the phone cards and the grid.
#include "platform/preferences_store.h"
#include "platform/step_timer.h"
#include "presentation/debounce_timer.h"
#include "presentation/my_music_library.h"
#include "screens/my_music_screen.h"
#include "services/favorites_service.h"
#include "utils/app_directories.h"
#include "widgets/song_list_model.h"
#include "widgets/told_size.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QListView>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
constexpr int kSongs = 100000;

// The samples come in by value, so sorting them here leaves the caller's list in the order it was
// measured. At least one sample is needed, because the median, the p95 and the maximum are read by
// index without an emptiness test.
void report(const char* what, std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    // With 50 samples the median is element 25, the upper of the two middle ones, and the p95 is
    // element 47, since 47.5 is cut down.
    std::printf("%-58s n=%4zu  median %7.3f ms  p95 %7.3f ms  max %7.3f ms\n", what, ms.size(), ms[ms.size() / 2],
                ms[size_t(ms.size() * 0.95)], ms.back());
}

// Everything is derived from the index, with no random part, so each run measures the same titles,
// artists and albums.
SongList makeSongs() {
    static const char* words[] = {"Canción", "Amor", "Noche", "Mar", "Corazón", "Sol", "Luna", "Fuego", "Camino",
                                  "Rock",    "Baile", "Lluvia", "Cielo", "Río", "Verano", "Invierno"};
    SongList songs;
    songs.reserve(kSongs);
    for (int i = 0; i < kSongs; ++i) {
        Song::Init init;
        init.id = QString::number(i + 1);
        init.mediaKey = QStringLiteral("/media/canciones/") + init.id + QStringLiteral(".mp3");
        // The first word changes with every song and the second every 16 songs, so a pair returns
        // after 256. The number keeps titles distinct: 16 gives "Canción Amor 16" and 17 gives
        // "Amor Amor 17".
        init.title = QString::fromUtf8(words[i % 16]) + QLatin1Char(' ') + QString::fromUtf8(words[(i / 16) % 16]) +
                     QLatin1Char(' ') + QString::number(i);
        SongPtr s = Song::make(init);
        // About 102 songs share an artist and about 20 share an album.
        s->artist_es = QStringList{QStringLiteral("Artista %1").arg(i % 977)};
        s->album = QStringLiteral("Álbum %1").arg(i % 5003);
        songs << s;
    }
    return songs;
}

// Each query extends the one before, as typing does. They carry no accent while the titles say
// "Canción", so from "cancio" on the case-only proxy finds no row, and the two timings cover
// different results.
const QStringList kTyped = {QStringLiteral("c"),      QStringLiteral("ca"),      QStringLiteral("can"),
                            QStringLiteral("canc"),   QStringLiteral("canci"),   QStringLiteral("cancio"),
                            QStringLiteral("cancion"), QStringLiteral("cancion 1"), QStringLiteral("cancion 12"),
                            QStringLiteral("cancion 123")};
}  // namespace

int main(int argc, char** argv) {
    // Qt reads the platform name when QApplication is constructed, so this must come first. A name
    // already set in the environment is kept.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    // Line buffering shows each result as soon as it is ready, even when the output goes to a
    // pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QTemporaryDir dir;
    PreferencesStore::openInstanceAt(QDir(dir.path()).filePath(QStringLiteral("prefs")));
    AppDirectories::setMusicDirectory(dir.path());
    QDir().mkpath(dir.path() + QStringLiteral("/vexa_music"));
    const SongList songs = makeSongs();

    // The calls hold a reference to songs, so the list must outlive each library and screen built
    // from them.
    auto callsWith = [&songs] {
        MyMusicCalls calls = MyMusicCalls::forApp();
        calls.isOnline = [] { return true; };
        calls.isOfflineOnly = [] { return false; };
        // The list is both published through the notifier and returned, straight from memory, so
        // no file reading enters the figures.
        calls.loadLocal = [&songs](const QString&) {
            FavoritesNotifier::notifier().setValue(songs);
            return songs;
        };
        // Finishes at once without a list, which keeps the network out of the run.
        calls.sync = [](QString, bool) -> QCoro::Task<std::optional<SongList>> { co_return std::nullopt; };
        return calls;
    };

    // ---- search keystrokes --------------------------------------------------
    {
        auto debounce = std::make_unique<ManualDebounceTimer>();
        // Ownership moves into the library on the next line. This pointer is kept to fire the
        // timer by hand and is valid while the library lives.
        ManualDebounceTimer* d = debounce.get();
        MyMusicLibrary library(QStringLiteral("1"), callsWith(), std::make_unique<ManualStepTimer>(), std::move(debounce));
        library.open();
        QCoreApplication::processEvents();
        SongListModel model;
        // The search keys are made on the event loop after the list arrives.
        QElapsedTimer keys;
        keys.start();
        while (!library.searchKeysReady()) {
            QCoreApplication::processEvents();
            // After 3 s the wait is given up with a line on the progress made, and the
            // measurements go on.
            if (keys.elapsed() > 3000) {
                std::printf("keys %d of %d, list %lld\n", library.searchKeysMade(), library.searchKeysWanted(), (long long)library.favorites().size());
                break;
            }
        }
        std::printf("search keys for %d favourites made ahead in %.1f ms (in slices on the event loop)\n", kSongs,
                    keys.nsecsElapsed() / 1e6);
        std::vector<double> ours;
        // Five rounds of ten queries give 50 samples. Each later round starts by going from
        // "cancion 123" back to "c", so a widening search is timed too.
        for (int round = 0; round < 5; ++round)
            for (const QString& q : kTyped) {
                QElapsedTimer t;
                t.start();
                library._onSearch(q);
                // Firing by hand leaves the debounce delay itself out of the time.
                d->fire();
                model.setSongs(library.visibleSongs());
                ours.push_back(t.nsecsElapsed() / 1e6);
            }
        report("keystroke: library filter (accent/case folded) + model", ours);

        // Title, artists and album share one cell, so a single filter column covers all three. The
        // line breaks between them stop a query from matching across two fields.
        QStandardItemModel plain;
        plain.setColumnCount(1);
        QList<QStandardItem*> items;
        items.reserve(kSongs);
        for (const SongPtr& s : songs)
            items << new QStandardItem(s->title + QLatin1Char('\n') + s->artist_es->join(QLatin1Char(' ')) +
                                       QLatin1Char('\n') + *s->album);
        for (QStandardItem* it : items) plain.appendRow(it);
        QSortFilterProxyModel proxy;
        proxy.setSourceModel(&plain);
        proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
        std::vector<double> theirs;
        for (int round = 0; round < 5; ++round)
            for (const QString& q : kTyped) {
                QElapsedTimer t;
                t.start();
                // The row count is asked for inside the timed span because the proxy builds its
                // row mapping on first use.
                proxy.setFilterFixedString(q);
                (void)proxy.rowCount();
                theirs.push_back(t.nsecsElapsed() / 1e6);
            }
        report("keystroke: plain QSortFilterProxyModel (case only)", theirs);
        library.close();
    }

    // ---- first page and scrolling ---------------------------------------------
    // A running app has its fonts, icons and styles loaded before the user
    // opens the library: one small page shown and deleted first keeps that
    // one-time loading out of the first-page figures.
    {
        QWidget warm;
        ToldSize::tell(&warm, QSize(430, 900));
        warm.resize(430, 900);
        MyMusicCalls calls = callsWith();
        // Twenty songs are enough to load what is shared, and the other calls stay as they were.
        calls.loadLocal = [&songs](const QString&) {
            const SongList few = songs.mid(0, 20);
            FavoritesNotifier::notifier().setValue(few);
            return few;
        };
        auto* screen = new MyMusicScreen(QStringLiteral("1"), false, calls, std::make_unique<ManualStepTimer>(),
                                         std::make_unique<ManualDebounceTimer>(), &warm);
        screen->resize(warm.size());
        warm.show();
        screen->rebuild();
        warm.repaint();
        // Deleting the screen takes it out of its parent's children, so the host does not delete
        // it again.
        delete screen;
    }
    struct Case {
        const char* name;
        int width;
        bool embedded;
    };
    for (const Case& c : {Case{"phone cards, 430 px", 430, false}, Case{"desktop page grid, 1400 px", 1400, false},
                          Case{"embedded list, 1200 px", 1200, true}}) {
        QWidget host;
        ToldSize::tell(&host, QSize(c.width, 900));
        host.resize(c.width, 900);
        QElapsedTimer first;
        // The clock starts before the constructor, so building, layout, filling and the first
        // paint all count. The wait for the window to be exposed falls outside.
        first.start();
        auto* screen = new MyMusicScreen(QStringLiteral("1"), c.embedded, callsWith(), std::make_unique<ManualStepTimer>(),
                                         std::make_unique<ManualDebounceTimer>(), &host);
        screen->resize(host.size());
        host.show();
        screen->rebuild();
        // Unlike update(), repaint() paints before it returns, so the frame is finished when the
        // clock is read.
        host.repaint();
        const double firstMs = first.nsecsElapsed() / 1e6;
        QTest::qWaitForWindowExposed(&host);
        std::printf("first page, %s: %.1f ms (%lld songs listed)\n", c.name, firstMs, (long long)screen->shownSongs().size());
        // The embedded case is tested first, as its 1200 px would otherwise pick the grid.
        QListView* view = c.embedded ? screen->embeddedList() : c.width < 980 ? screen->phoneList() : screen->desktopGrid();
        // Let the first covers arrive, then scroll.
        QTest::qWait(200);
        std::vector<double> frames;
        QScrollBar* bar = view->verticalScrollBar();
        for (int step = 0; step < 400; ++step) {
            QElapsedTimer t;
            t.start();
            // The scroll bar clamps at its maximum, so a short list would stay at its end for the
            // remaining steps.
            bar->setValue(bar->value() + 47);
            view->viewport()->repaint();
            frames.push_back(t.nsecsElapsed() / 1e6);
        }
        // A long jump, as dragging the scroll bar does.
        for (int step = 0; step < 50; ++step) {
            QElapsedTimer t;
            t.start();
            // Dividing first keeps the product within the maximum. A maximum of 10,030 gives jumps
            // of 200, from 0 to 9,800.
            bar->setValue(bar->maximum() / 50 * step);
            view->viewport()->repaint();
            frames.push_back(t.nsecsElapsed() / 1e6);
        }
        const std::string label = std::string("scroll frame, ") + c.name;
        // The 400 small steps and 50 jumps are reported together. The p95 is element 427 of 450,
        // so slow jumps can decide it.
        report(label.c_str(), frames);
        delete screen;
    }
    return 0;
}
