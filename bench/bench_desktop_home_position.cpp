// The full desktop frame (1600 x 900, every panel shown) while a 300-line
// song with timed words plays: each position update is the controller's
// notifier changing, then the event loop painting what that dirtied. A
// frame's time is the update plus its paint, as the user gets it; the
// widgets that received a paint are counted, so a rebuild of the rest of
// the frame would show. CPU is measured over real time with the updates
// coming from a timer, at the controller's rate (500 ms) and at 100 ms.
#include "core/app_frame.h"
#include "core/navigator.h"
#include "platform/preferences_store.h"
#include "timed_song_300.h"
#include "reproductores/playback_controller.h"
#include "screens/desktop/desktop_home_experience.h"
#include "screens/desktop/desktop_home_panels.h"
#include "widgets/progress_bar.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

double cpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

// Counts the paint events each kind of widget receives.
class PaintCounter : public QObject {
public:
    QMap<QString, int> counts;
    bool on = false;
    bool eventFilter(QObject* o, QEvent* e) override {
        if (on && e->type() == QEvent::Paint && o->isWidgetType()) {
            QString name = QString::fromLatin1(o->metaObject()->className());
            if (o->objectName() == QLatin1String("qt_scrollarea_viewport") && o->parent())
                name = QString::fromLatin1(o->parent()->metaObject()->className()) + QStringLiteral(" viewport");
            ++counts[name];
        }
        return false;
    }
};
}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    // No server: the frame's own loads fail at once, the lists are set below.
    qputenv("VEXA_BASE_URL", "http://127.0.0.1:9");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    PreferencesStore::openInstanceAt(QDir(dir.path()).filePath(QStringLiteral("prefs")));

    qint64 position = 0;
    auto song = Song::make(Song::Init{.id = QStringLiteral("1"), .title = QStringLiteral("Larga"),
                                      .artist = QStringLiteral("Artista"), .duration = 900000});
    const Json map = timedSong300();
    DesktopHomeExperience::lyricsHooksFactory() = [&] {
        LyricsPanelHooks hooks;
        hooks.currentSong = [&] { return song; };
        hooks.position = [&] { return position; };
        hooks.onSeek = [](qint64) {};
        hooks.fetch = [&map](QString) -> QCoro::Task<std::optional<Json>> {
            const std::optional<Json> copy = map;
            co_return copy;
        };
        return hooks;
    };
    AppFrame frame;
    setRootNavigator(frame.navigator());
    frame.resize(1600, 900);
    DesktopHomeExperience::Config config;
    config.userId = QStringLiteral("2");
    config.accentColor = QColor(0x1D, 0xB9, 0x54);
    auto* home = new DesktopHomeExperience(config);
    frame.navigator()->replaceFirst(home);
    frame.show();
    if (!QTest::qWaitForWindowExposed(&frame)) std::fprintf(stderr, "the frame was never shown\n");
    auto& pc = PlaybackController::instance();
    pc.durationNotifier.setValue(900000);
    pc.currentSongNotifier.setValue(song);
    QElapsedTimer wait;
    wait.start();
    while ((home->lyrics()->lines.size() != 300 || home->loadsFinished() < 6) && wait.elapsed() < 8000)
        QCoreApplication::processEvents();
    if (home->lyrics()->lines.size() != 300) {
        std::fprintf(stderr, "the lyrics never loaded\n");
        return 1;
    }
    QTest::qWait(300);

    PaintCounter counter;
    app.installEventFilter(&counter);
    std::vector<double> ms, lineChanges;
    DesktopLyricsList* list = home->rightPanel()->lyricsPanel()->list();
    auto frameAt = [&](qint64 pos) {
        const int before = list->activeIndex();
        QElapsedTimer t;
        t.start();
        position = pos;
        pc.positionNotifier.setValue(pos);
        QCoreApplication::processEvents();
        ms.push_back(t.nsecsElapsed() / 1e6);
        if (list->activeIndex() != before) lineChanges.push_back(ms.back());
    };
    // Let the first scroll animation finish, then count from a still frame.
    frameAt(1000);
    QTest::qWait(400);
    counter.on = true;
    const int buildsBefore = home->playerPanel()->fullBuilds();
    int updates = 0;
    for (qint64 p = 1100; p < 900000; p += 250, ++updates) {
        frameAt(p);
        // The scroll animation to a new line runs between updates, as it would.
        if (p % 3000 < 250) QTest::qWait(0);
    }
    counter.on = false;
    std::sort(ms.begin(), ms.end());
    std::printf("desktop frame 1600x900, 300 timed lines, %d position updates: median %.2f ms, p95 %.2f ms, "
                "p99 %.2f ms, max %.2f ms (update and its paint)\n",
                updates, ms[ms.size() / 2], ms[size_t(ms.size() * 0.95)], ms[size_t(ms.size() * 0.99)], ms.back());
    std::sort(lineChanges.begin(), lineChanges.end());
    if (!lineChanges.empty())
        std::printf("  of which %zu changed the active line: median %.2f ms, max %.2f ms\n", lineChanges.size(),
                    lineChanges[lineChanges.size() / 2], lineChanges.back());
    std::printf("paint events per widget kind during the updates:\n");
    for (auto it = counter.counts.cbegin(); it != counter.counts.cend(); ++it)
        std::printf("  %-44s %d\n", qPrintable(it.key()), it.value());
    std::printf("player panel rebuilds during the updates: %d\n", home->playerPanel()->fullBuilds() - buildsBefore);

    for (int interval : {500, 100}) {
        QTimer timer;
        qint64 p = 2000;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            p += interval;
            position = p;
            pc.positionNotifier.setValue(p);
        });
        const double cpu0 = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        timer.start(interval);
        QTest::qWait(8000);
        timer.stop();
        const double cpu = cpuSeconds() - cpu0;
        std::printf("CPU while playing, updates every %d ms: %.1f %% of a core over %.1f s\n", interval,
                    100.0 * cpu / (wall.nsecsElapsed() / 1e9), wall.nsecsElapsed() / 1e9);
    }
    return 0;
}
