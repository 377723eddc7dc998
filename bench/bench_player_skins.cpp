// The drawn skins of the full player after a real sign-in, a stand-in song
// playing, on a phone-style window of 430 x 932 and of 1600 x 1000. For
// each skin: the median and worst time of one frame (the clock stepped by
// 16 ms, then the window repainted), the process's share of a core over 5 s
// with the animation running, and with effects off the frames the clock
// emitted and the share of a core over 5 s (the skin should draw nothing).
// The song is the catalogue's first, at its full length (four minutes, so
// a skin that ends its songs with a show spends a window in it only when
// asked to): the song repeats (repeat one)
// and restarts from its start before each skin, so the running window is
// the steady animation a listener sees for most of a song. A second window
// of 8 s from 6 s before the end measures a song's last seconds (the
// ending shows of the skins that have one, then the restart); the printout
// gives the share of each window that had playback running. Then 10 s
// paused with effects on; the end prints a table of every skin's playing
// and paused share beside modern's in the same run.
#include "../tools/screenshots/real_window.h"
#include "core/service_registry.h"
#include "interfaces/skin_gd.h"
#include "interfaces/skin_kit.h"
#include "platform/preferences_store.h"
#include "reproductores/full_player.h"
#include "reproductores/playback_controller.h"
#include "servicios/settings_notifier.h"
#include "monitor_recorder.h"
#include "support/sample_capture.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QPaintEvent>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <map>
#include <sys/resource.h>
#include <ctime>
#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>

namespace {
double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The share of one core the process used over `ms` of the event loop (a
// real wait: the loop sleeps when nothing is due).
// `playingShare` (if given) gets the share of 100 ms samples that found the
// song playing.
// `probe` (if given) is sampled alike; `probeShare` gets the share that held.
double coreShare(int ms, double* playingShare = nullptr, const std::function<bool()>& probe = {},
                 double* probeShare = nullptr) {
    QElapsedTimer wall;
    wall.start();
    const double c0 = cpuSeconds();
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    int samples = 0, playing = 0, held = 0;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        ++samples;
        if (PlaybackController::instance().isPlayingNotifier.value()) ++playing;
        if (probe && probe()) ++held;
    });
    if (playingShare) sampler.start(100);
    loop.exec();
    if (playingShare) *playingShare = samples ? 100.0 * playing / samples : 0.0;
    if (probeShare) *probeShare = samples ? 100.0 * held / samples : 0.0;
    return 100.0 * (cpuSeconds() - c0) / (double(wall.nsecsElapsed()) / 1e9);
}

// VEXA_BENCH_CENSUS=1 (or a number of rows): what the event loop delivered while the animation
// ran: paint events (count and painted pixels) per widget class, timer and
// update-request events per receiver class.
class Census : public QObject {
public:
    struct Count {
        long long events = 0, pixels = 0;
    };
    std::map<QString, Count> paints, timers, updates;
    bool eventFilter(QObject* o, QEvent* e) override {
        // The dynamic type names the skins' own painters (most carry no
        // meta-object of their own).
        int status = 0;
        char* demangled = abi::__cxa_demangle(typeid(*o).name(), nullptr, nullptr, &status);
        const QString cls = QString::fromLatin1(status == 0 && demangled ? demangled : o->metaObject()->className());
        std::free(demangled);
        const QString key = o->objectName().isEmpty() ? cls : cls + QLatin1Char('#') + o->objectName();
        if (e->type() == QEvent::Paint) {
            Count& c = paints[key];
            ++c.events;
            for (const QRect& r : static_cast<QPaintEvent*>(e)->region()) c.pixels += (long long)r.width() * r.height();
        } else if (e->type() == QEvent::Timer) {
            ++timers[key].events;
        } else if (e->type() == QEvent::UpdateRequest) {
            ++updates[key].events;
        }
        return false;
    }
    static void print(const char* what, const std::map<QString, Count>& m, double seconds) {
        std::vector<std::pair<QString, Count>> v(m.begin(), m.end());
        std::sort(v.begin(), v.end(), [](const auto& a, const auto& b) {
            return a.second.pixels != b.second.pixels ? a.second.pixels > b.second.pixels : a.second.events > b.second.events;
        });
        long long total = 0, px = 0;
        for (const auto& [k, c] : v) total += c.events, px += c.pixels;
        std::printf("  census %s: %.1f/s, %.2f Mpx/s\n", what, total / seconds, px / seconds / 1e6);
        // VEXA_BENCH_CENSUS=N above 1 prints N rows instead of 14.
        const int census = qEnvironmentVariableIntValue("VEXA_BENCH_CENSUS");
        const size_t rows = census > 1 ? size_t(census) : 14;
        for (size_t i = 0; i < v.size() && i < rows; ++i)
            std::printf("    %-48s %7.1f/s %8.3f Mpx/s\n", qPrintable(v[i].first), v[i].second.events / seconds,
                        v[i].second.pixels / seconds / 1e6);
    }
};

// One measured window: the share of a core over `ms` and of the window with
// the song playing, with the census printed when asked for.
double measuredWindow(QApplication& app, int ms, double* playingShare, const std::function<bool()>& probe = {},
                      double* probeShare = nullptr) {
    Census census;
    const bool counting = qEnvironmentVariableIntValue("VEXA_BENCH_CENSUS") != 0;
    if (counting) app.installEventFilter(&census);
    timespec m0{}, m1{};
    clock_gettime(CLOCK_MONOTONIC, &m0);
    const double share = coreShare(ms, playingShare, probe, probeShare);
    clock_gettime(CLOCK_MONOTONIC, &m1);
    // For profiles of one window alone (perf -k CLOCK_MONOTONIC --time).
    if (qEnvironmentVariableIntValue("VEXA_BENCH_MARKS"))
        std::printf("  window %ld.%06ld,%ld.%06ld\n", long(m0.tv_sec), long(m0.tv_nsec / 1000), long(m1.tv_sec),
                    long(m1.tv_nsec / 1000));
    if (counting) {
        app.removeEventFilter(&census);
        Census::print("paints", census.paints, ms / 1000.0);
        Census::print("timers", census.timers, ms / 1000.0);
        Census::print("update requests", census.updates, ms / 1000.0);
    }
    return share;
}
}  // namespace

int main(int argc, char** argv) {
    shots::FreshHome home;
    QApplication app(argc, argv);
    shots::SignedInWindow w(app.arguments());
    if (!w.server().useFullLengthSongs() || !w.signIn()) return 1;
    // VEXA_BENCH_POOL=N gives Qt's global pool N threads instead of the
    // app's one (N = the cores to measure as Qt sets it by itself).
    if (qEnvironmentVariableIsSet("VEXA_BENCH_POOL"))
        QThreadPool::globalInstance()->setMaxThreadCount(qEnvironmentVariableIntValue("VEXA_BENCH_POOL"));
    if (!w.setMode(AppDisplayMode::mobile, QSize(430, 932))) return 1;
    const SongList songs = w.catalogueSongs();
    if (songs.isEmpty()) return 1;
    QCoro::waitFor(PlaybackController::instance().playSong(songs.first(), 0, songs));
    while (PlaybackController::instance().repeatMode() != RepeatMode::one) PlaybackController::instance().toggleRepeat();
    ScreenManager* shell = w.shell();
    if (!shots::waitFor([&] { return shell->phoneShell() && shell->phoneShell()->miniPlayer(); })) return 1;

    // Stored names given on the command line measure only those skins.
    QList<PlayerSkin> skins{PlayerSkin::modern, PlayerSkin::wmp, PlayerSkin::noventas, PlayerSkin::gd, PlayerSkin::mobileFocus,
                             PlayerSkin::w7a, PlayerSkin::aero, PlayerSkin::cyber,
                             PlayerSkin::mys, PlayerSkin::medieval, PlayerSkin::gatos};
    QList<PlayerSkin> chosen;
    for (const QString& arg : app.arguments().mid(1))
        if (player_skins::memberName(player_skins::parsePlayerSkin(arg)) == arg) chosen << player_skins::parsePlayerSkin(arg);
    if (!chosen.isEmpty()) skins = chosen;
    const QList<QSize> sizes{QSize(430, 932), QSize(1600, 1000)};
    // VEXA_BENCH_QUICK=1 measures only the playing and paused windows.
    const bool quick = qEnvironmentVariableIntValue("VEXA_BENCH_QUICK") != 0;
    const int pausedMs = 10000;
    struct Row {
        QString name;
        QSize size;
        double playing, paused;
    };
    std::vector<Row> table;
    const auto printTable = [&table] {
        std::printf("\n%-12s %-10s %10s %8s %10s %8s\n", "skin", "window", "playing %", "x modern", "paused %",
                    "- modern");
        for (const Row& r : table) {
            const Row* modern = nullptr;
            for (const Row& m : table)
                if (m.name == QLatin1String("modern") && m.size == r.size) modern = &m;
            const double ratio = modern && modern->playing > 0 ? r.playing / modern->playing : 0;
            const double diff = modern ? r.paused - modern->paused : 0;
            std::printf("%-12s %4dx%-5d %10.1f %8.2f %10.1f %+8.1f\n", qPrintable(r.name), r.size.width(),
                        r.size.height(), r.playing, ratio, r.paused, diff);
        }
        // The process may end without flushing its buffers.
        std::fflush(stdout);
    };
    for (QSize size : sizes) {
        if (!w.setMode(AppDisplayMode::mobile, size)) return 1;
        for (PlayerSkin skin : skins) {
            const QString name = player_skins::memberName(skin);
            // VEXA_BENCH_SKINS (member names, comma-separated) picks skins.
            const QStringList only = qEnvironmentVariable("VEXA_BENCH_SKINS").split(QLatin1Char(','), Qt::SkipEmptyParts);
            if (!only.isEmpty() && !only.contains(name)) continue;
            PreferencesStore::instance().setString(QString::fromLatin1(FullPlayer::kSkinKey), name);
            auto settings = ServiceRegistry::of(&w.window()).get<SettingsNotifier>();
            if (settings) settings->setFullEffects(true);
            // The same song from its start for every skin.
            QCoro::waitFor(PlaybackController::instance().playSong(songs.first(), 0, songs));
            shell->openFullPlayer();
            FullPlayer* full = shell->phoneShell() ? shell->phoneShell()->fullPlayer() : nullptr;
            if (!full || !shots::waitFor([&] { return full->skinRead(); })) return 1;
            shots::settle(800);

            // Frames: the clock stepped by hand, the window drawn at once.
            SkinClock::setManualForTests(true);
            full->skinClock()->setWanted(true);
            QList<double> frames;
            for (int i = 0; i < 120; ++i) {
                QElapsedTimer t;
                t.start();
                full->skinClock()->step(16);
                w.window().repaint();
                frames << t.nsecsElapsed() / 1e6;
            }
            std::sort(frames.begin(), frames.end());
            SkinClock::setManualForTests(false);
            full->setConfig(full->config());  // the clock runs on its own again
            double playingShare = 0;
            const double running = measuredWindow(app, 5000, &playingShare);
            std::printf("%s %dx%d: frame median %.2f ms, max %.2f ms; animation running %.1f %% of a core "
                        "(song playing %.0f %% of the window, repeat one)\n",
                        qPrintable(name), size.width(), size.height(), frames[frames.size() / 2], frames.last(), running,
                        playingShare);
            // Paused with effects on, the window shown: only what the skin
            // animates while paused should cost anything.
            QCoro::waitFor(PlaybackController::instance().togglePlayPause());
            shots::settle(800);
            const double paused = measuredWindow(app, pausedMs, nullptr);
            std::printf("%s %dx%d: paused, effects on, %.1f %% of a core over %d s\n", qPrintable(name), size.width(),
                        size.height(), paused, pausedMs / 1000);
            table.push_back({name, size, running, paused});
            QCoro::waitFor(PlaybackController::instance().togglePlayPause());
            shots::settle(300);
            if (quick) {
                shell->closeFullPlayer();
                shots::settle(300);
                continue;
            }
            // The song's last seconds: from 6 s before its end over 8 s
            // (the ending, then the song again from its start).
            PlaybackController& pc = PlaybackController::instance();
            shots::waitFor([&] { return pc.durationNotifier.value() > 0; });
            const qint64 duration = pc.durationNotifier.value();
            if (duration > 8000) {
                QCoro::waitFor(pc.seek(duration - 6000));
                shots::waitFor([&] { return pc.positionNotifier.value() >= duration - 6500; });
                double endingPlaying = 0, showing = 0;
                // The level-run look tells when its ending (flight or
                // explosion) is on screen.
                const auto endingShown = [full] {
                    auto* gd = qobject_cast<GeometryDashSkin*>(full->skinView());
                    return gd && gd->effectsLayer()->isVisible();
                };
                const double ending = measuredWindow(app, 8000, &endingPlaying, endingShown, &showing);
                std::printf("%s %dx%d: song's last 6 s and 2 s of the next run %.1f %% of a core "
                            "(song playing %.0f %%, an ending show on screen %.0f %% of the window)\n",
                            qPrintable(name), size.width(), size.height(), ending, endingPlaying, showing);
            }
            shell->closeFullPlayer();
            shots::settle(300);

            // Effects off: the clock stands still.
            if (settings) settings->setFullEffects(false);
            shell->openFullPlayer();
            full = shell->phoneShell() ? shell->phoneShell()->fullPlayer() : nullptr;
            if (!full || !shots::waitFor([&] { return full->skinRead(); })) return 1;
            QCoro::waitFor(PlaybackController::instance().togglePlayPause());  // no position updates either
            shots::settle(800);
            const int before = full->skinClock()->framesEmitted();
            const double idle = coreShare(5000);
            std::printf("%s %dx%d effects off: %d clock frames in 5 s, %.1f %% of a core\n", qPrintable(name),
                        size.width(), size.height(), full->skinClock()->framesEmitted() - before, idle);
            QCoro::waitFor(PlaybackController::instance().togglePlayPause());
            shell->closeFullPlayer();
            shots::settle(300);
        }
    }
    printTable();
    return 0;
}
