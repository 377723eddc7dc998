// The taste onboarding's bubble cloud: frame times of panning and zooming a
// cloud of 100 bubbles (each frame painted for real, offscreen), the time a
// search keystroke takes from the new text to the painted relayout, and
// the processor share the onboarding costs while it sits still with
// effects reduced (welcome step and artist step).
#include "auth/music_onboarding_screen.h"
#include "auth/onboarding_bubble_cloud.h"
#include "auth/onboarding_rules.h"
#include "core/service_registry.h"
#include "servicios/settings_notifier.h"
#include "servicios/vexa_services.h"
#include "standin_server.h"
#include "theme/app_color_notifier.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QEventLoop>
#include <QImage>
#include <QCoro/QCoroTask>
#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace {
// Processor time of this whole process, all threads included, or -1 if it cannot be read. Callers
// use the difference of two readings.
double cpuSeconds() {
    QFile f(QStringLiteral("/proc/self/stat"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray text = f.readAll();
    // The process name stands in parentheses and may itself hold spaces or brackets, so the split
    // starts after the last one. The first item is then field 3 of the line, which puts utime (14)
    // at index 11 and stime (15) at 12. With 100 ticks a second, 250 + 50 ticks are 3.0 s.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) return -1;
    return (fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

// Runs the event loop for `ms`, sleeping while there is nothing to do.
void turn(int ms) {
    // A blocking loop instead of repeated polling, because the wait is part of the measured time
    // and polling would be counted as the screen's cost.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// One frame of the cloud, painted for real into an image of its size.
void paintFrame(QWidget& w, QImage& into) {
    // The image is reused for every frame, so without the fill anything see-through would blend
    // with the frame before.
    into.fill(Qt::black);
    w.render(&into);
}

// The zeros are what an empty list of samples yields.
struct Figures {
    double max = 0, p99 = 0, median = 0;
};
// Sorts its own copy. With 300 samples the p99 is the one at index 297 and the median the one at
// 150; with 120 samples they are at 118 and 60.
Figures figuresOf(QList<double> ms) {
    std::sort(ms.begin(), ms.end());
    Figures f;
    if (ms.isEmpty()) return f;
    f.max = ms.last();
    f.p99 = ms[std::min<qsizetype>(ms.size() - 1, qsizetype(ms.size() * 0.99))];
    f.median = ms[ms.size() / 2];
    return f;
}

// Names are a word and the id: id 1 gives "Brisa 1" and id 10 "Aurora 10". The words are UTF-8,
// which matters for the accented one.
QList<Json> catalogue(int n) {
    static const char* words[] = {"Aurora", "Brisa", "Cometa", "Delta", "Eco", "Faro", "Gala", "Halo", "Índigo", "Jade"};
    QList<Json> out;
    for (int i = 1; i <= n; ++i)
        out << Json{{"id", i}, {"nombre", QStringLiteral("%1 %2").arg(QString::fromUtf8(words[i % 10])).arg(i).toStdString()}};
    return out;
}

// An item without a readable id gets id 0. The selected mark comes from `chosen` alone, so callers
// pass the same ids wherever a selection is needed.
QList<OnboardingBubbleCloud::Bubble> bubblesOf(const QList<Json>& items, const QList<qint64>& chosen) {
    QList<OnboardingBubbleCloud::Bubble> out;
    for (const Json& j : items) {
        OnboardingBubbleCloud::Bubble b;
        b.id = onboarding::itemId(j).value_or(0);
        b.name = onboarding::itemName(j);
        b.selected = chosen.contains(b.id);
        out << b;
    }
    return out;
}
}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    // Set before the application object and the services exist, so that whatever looks up a home
    // or XDG folder later finds the temporary one and the user's own settings stay untouched.
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toUtf8());
    QApplication app(argc, argv);

    // 1. Pan and zoom a cloud of 100 bubbles, painting every frame.
    for (auto [w, h] : {std::pair{1280, 720}, {430, 932}}) {
        OnboardingBubbleCloud cloud(OnboardingBubbleCloud::Kind::genres);
        // The cloud gets only part of the window: 1240 x 360 for the wide one and 390 x 466 for
        // the narrow one. The size class below is still decided from the full window.
        cloud.resize(w - 40, h / 2);
        cloud.setSizeClass(onboarding::isCompact({w, h}), onboarding::isVeryCompact({w, h}));
        cloud.show();
        const QList<Json> items = catalogue(100);
        // Switched off before the bubbles arrive, so no running animation moves them between the
        // timed frames.
        cloud.setAnimationsEnabled(false);
        cloud.setBubbles(bubblesOf(items, {3, 7, 11, 15}));
        cloud.centreNow();
        QImage frame(cloud.size(), QImage::Format_ARGB32_Premultiplied);
        paintFrame(cloud, frame);  // pictures of the bubbles made once
        QList<double> pan, zoom;
        QElapsedTimer t;
        for (int i = 0; i < 300; ++i) {
            t.start();
            // The sideways direction turns every 30 frames and the vertical one every 20, so the
            // movement is 180 px one way and back, and 80 px down and back. The bubbles stay near
            // the view instead of drifting out, which would leave empty frames to paint.
            cloud.panBy(QPointF(i % 60 < 30 ? 6 : -6, i % 40 < 20 ? 4 : -4));
            paintFrame(cloud, frame);
            pan << t.nsecsElapsed() / 1e6;
        }
        for (int i = 0; i < 300; ++i) {
            t.start();
            // 25 steps of 1.02 ask for about 1.64 times the size, and 25 steps of the inverse lead
            // back, so the 300 frames make six full cycles.
            cloud.zoomAt(cloud.rect().center(), i % 50 < 25 ? 1.02 : 1 / 1.02);
            paintFrame(cloud, frame);
            zoom << t.nsecsElapsed() / 1e6;
        }
        const Figures p = figuresOf(pan), z = figuresOf(zoom);
        std::printf("cloud of 100 bubbles at %dx%d: pan frame median %.2f ms, p99 %.2f ms, max %.2f ms; zoom frame "
                    "median %.2f ms, p99 %.2f ms, max %.2f ms\n",
                    w, h, p.median, p.p99, p.max, z.median, z.p99, z.max);

        // 2. A search keystroke: the new query filters the list, the cloud
        // takes the new bubbles and paints.
        QList<double> keys;
        // Every second query is empty, so the cloud keeps changing between a filtered list and the
        // full one, and no step repeats the query before it. The six queries go round 20 times.
        const QStringList queries = {QStringLiteral("a"), QString(), QStringLiteral("i"), QString(),
                                     QStringLiteral("e"), QString()};
        for (int i = 0; i < 120; ++i) {
            const QString q = queries[i % queries.size()];
            t.start();
            // The time covers filtering, building the bubbles, laying them out and painting, which
            // is all that stands between the new text and the picture.
            const QList<Json> shown = onboarding::cloudList(items, {}, q, {3, 7, 11, 15});
            cloud.setBubbles(bubblesOf(shown, {3, 7, 11, 15}));
            paintFrame(cloud, frame);
            keys << t.nsecsElapsed() / 1e6;
        }
        const Figures k = figuresOf(keys);
        std::printf("search keystroke relayout (100 items) at %dx%d: median %.2f ms, p99 %.2f ms, max %.2f ms\n", w, h,
                    k.median, k.p99, k.max);
    }

    // 3. The real onboarding against the stand-in, effects reduced, idle.
    StandinServer server;
    if (server.start(0) == 0) {
        std::fprintf(stderr, "the stand-in did not start\n");
        return 1;
    }
    // Set before the service is created, so the address is there from its first use.
    qputenv("VEXA_BASE_URL", server.apiBaseUrl().toUtf8());
    auto api = VexaService::create();
    bool signedIn = false;
    // The coroutine captures nothing and takes all it needs as parameters. These are copied into
    // its frame and live as long as it does, while captures would belong to the lambda object.
    // `done` points at a local of main, which outlives the wait below.
    auto signIn = [](std::shared_ptr<VexaService> api, QString token, bool* done) -> QCoro::Task<void> {
        co_await api->saveAuth(token, QStringLiteral("3"));
        *done = true;
    };
    auto task = signIn(api, server.issueToken(QStringLiteral("3")), &signedIn);
    QElapsedTimer wait;
    wait.start();
    while (!signedIn && wait.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

    ServiceRegistry registry;
    auto settings = std::make_shared<SettingsNotifier>();
    // Done before the screen is built, so it appears with effects already reduced and the first
    // figure holds no animation.
    settings->setReduceVisualEffects(true);
    registry.addInstance<SettingsNotifier>(settings);
    registry.addInstance<AppColorNotifier>(std::make_shared<AppColorNotifier>());
    QWidget root;
    registry.attachTo(&root);
    root.resize(1280, 720);
    auto* screen = new MusicOnboardingScreen(QStringLiteral("3"), QStringLiteral("Lucía"), [] {},
                                             MusicOnboardingScreen::Calls::forApp(), &root);
    screen->resize(root.size());
    root.show();
    // start() on a running timer begins again from zero, so the screen has its own 10 s to load.
    wait.start();
    while (screen->isLoading() && wait.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    for (int stepShown : {0, 1}) {
        if (stepShown == 1) screen->nextStep();
        // Time for the step change and its late events to pass before the first reading.
        turn(1500);
        const double c0 = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        turn(5000);
        const double share = 100.0 * (cpuSeconds() - c0) / (wall.nsecsElapsed() / 1e9);
        std::printf("onboarding idle with effects reduced, %s step: %.2f %% of a core (over 5 s)\n",
                    stepShown == 0 ? "welcome" : "artist", share);
    }
    // The welcome card animating, for comparison.
    settings->setReduceVisualEffects(false);
    // The loop above ended on the artist step, so one step back shows the welcome card again, now
    // with effects on. The second that follows keeps the change itself out of the figure.
    screen->previousStep();
    turn(1000);
    const double c0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    turn(3000);
    std::printf("welcome step animating (effects on): %.1f %% of a core (over 3 s)\n",
                100.0 * (cpuSeconds() - c0) / (wall.nsecsElapsed() / 1e9));
    return 0;
}
