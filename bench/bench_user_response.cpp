// The client as a listener meets it, beside references started the same way
// in the same run: the real vexa_music under an X server of its own and the
// private sound server of scripts/bench, signed in through its window
// against an in-process stand-in, driven with xdotool (clicks and keys), and
// heard from the null sink's monitor.
//   - start, timed at the X server from exec: the window's first damage
//     (its first paint there) and the moment its picture settled (grabs
//     every 15 ms compared with the settled picture, animated tiles left
//     out), for the sign-in card of a fresh home and the signed-in home of
//     a warm one, against a minimal Qt Widgets program (reference_window,
//     only QtWidgets linked);
//   - click on a song to its first sample (first play after start and a
//     later one), "next" to the new song's first sample, pause to silence,
//     Space again to its sound, a click on the seek bar to the new place's
//     audio, a click on the volume slider to the first sample at the new
//     level: against a
//     default playbin (its own sink and buffers) in a process of its own
//     playing the same stream (its volume: playbin's own `volume`
//     property). The recorder is checked first on a known event: a
//     pulsesink's pause corks its stream, silent within a few ms;
//   - CPU over 20 s playing and 20 s paused at 1600 x 1000, against the same
//     playbin; the sign-in screen's CPU doing nothing, with its X server's;
//   - resident memory after scripted use (skips, searches, screens opened
//     and closed) at two points.
// No desktop player is measured beside them unless one is installed (none
// is on the build machine).
// Every song the stand-in hands out plays one WAV whose left channel holds a
// constant level and whose right channel a level that grows with the
// position, so each recorded sample says where in the song it comes from,
// whatever the volume.
//   bench_user_response [--runs N] [--use-minutes A,B] [--no-first-frame]
//       [--start-only]
//       (defaults 5 and 1,3; --no-first-frame: only the response, CPU and
//       memory figures; --start-only: only the start figures)
//   bench_user_response --idle-memory [--runs N]   (only the signed-in
//       client at rest: resident memory, its anonymous and file-backed
//       parts and the threads over the runs, beside the reference window's and a
//       default playbin's at rest; the largest mappings, the heap among them,
//       of each run; VEXA_BENCH_SMAPS=FOLDER keeps each run's smaps for
//       bench/smaps_breakdown.py; VEXA_BENCH_WRAP=PROGRAM runs the
//       client under PROGRAM, here and in the warm first frames)
//   bench_user_response --large-library [--runs N] [--rest-seconds S]
//       (the stand-in's user with 100,000 favourites: click -> list on
//       screen, resident memory and idle CPU with the list open, beside a
//       plain list view of 100,000 rows)
//   bench_user_response --memory-run MINUTES [--rest-minutes R]
//       (a fresh home signed in, MINUTES of scripted use: searches, lists
//       opened, songs played and skipped, the full player, the settings;
//       then R minutes at rest (default 10); resident memory every minute)
//   bench_user_response --reference       (the playbin, commands on stdin)
//   bench_user_response --login-cpu [--runs N]   (only the sign-in screen
//       of a fresh home doing nothing, 10 s a run, and its X server's,
//       beside the reference window's over the same time, still and
//       showing the same motion, and the dots alone: reference_window
//       --dots [still])
//   bench_user_response --playing-cpu [--runs N]   (only playing on the
//       signed-in desktop home at 1600 x 1000: the client's CPU by thread,
//       the X server's, the rectangles sent to it, the window's paints and
//       timers, beside a default playbin's CPU)
//   VEXA_BENCH_PAUSED_PROBE="exec perf record -g -p {pid} -o FILE": a
//       command run beside the client's paused CPU figure
//   VEXA_BENCH_LOGIN_PROBE: the same beside the sign-in screen's figure
#include "measure_support.h"
#include "monitor_recorder.h"
#include "standin_server.h"
#include "xvfb_client.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <unistd.h>
#include <vector>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <X11/XF86keysym.h>
#include "screen_watch.h"
// Xlib's macros that collide with Qt's names.
#undef Expose
#undef KeyPress
#undef KeyRelease
#undef None
#undef Bool
#undef Status
#undef Unsorted
#undef FocusIn
#undef FocusOut
#undef FontChange
#undef CursorShape
#undef Always

namespace {
constexpr int kRate = 44100;
constexpr int kQuiet = 300;
constexpr double kSongSeconds = 60.0;
constexpr double kLevel = 12000.0;

std::int64_t nowNs() {
    GstClock* c = gst_system_clock_obtain();
    const auto t = std::int64_t(gst_clock_get_time(c));
    gst_object_unref(c);
    return t;
}

// One turn of the event loop, sleeping until something happens (a 2 ms
// tick started in main wakes it), so the bench costs little CPU beside the
// programs it measures; the stand-in answers on this thread.
// The X server watch, pumped at every turn while a start is watched.
bench::ScreenWatch& watch() {
    static bench::ScreenWatch w;
    return w;
}
void turn() {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    watch().pump();
}
void spin(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) turn();
}

double rssMb(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

// Left: a constant level; right: a level that tells the position.
QByteArray positionWav(double seconds) {
    const int frames = int(kRate * seconds);
    QByteArray pcm(frames * 4, Qt::Uninitialized);
    auto* out = reinterpret_cast<qint16*>(pcm.data());
    for (int i = 0; i < frames; ++i) {
        out[2 * i] = qint16(kLevel);
        out[2 * i + 1] = qint16(std::lround(kLevel * (0.05 + 0.9 * i / double(frames))));
    }
    return bench::stereoWav(pcm, kRate);
}

// The position a recorded frame comes from (seconds), or -1 for silence.
double positionOf(qint16 l, qint16 r) {
    if (std::abs(l) <= kQuiet) return -1;
    return ((double(r) / double(l)) - 0.05) / 0.9 * kSongSeconds;
}

// Records the monitor of the default sink; each frame's time is its
// capture time on the system clock.
struct Recorder : bench::MonitorRecorder {
    bool start() { return MonitorRecorder::start(turn); }
    // Milliseconds from `since` to the first frame after it that `match`
    // accepts (given its index); waits up to `ms` for it to be recorded.
    // `ahead`: the frames after the candidate that `match` looks at.
    std::optional<double> waitFor(std::int64_t since, const std::function<bool(qint64)>& match, int ms, int ahead = 0) {
        qint64 i = 0;
        {
            std::lock_guard lock(mutex);
            i = indexAt(since);
        }
        std::optional<qint64> found;
        QElapsedTimer t;
        t.start();
        while (!found && t.elapsed() < ms) {
            {
                std::lock_guard lock(mutex);
                for (; i + ahead < qint64(left.size()); ++i)
                    if (match(i)) {
                        found = i;
                        break;
                    }
            }
            if (!found) turn();
        }
        if (!found) return std::nullopt;
        // The frame's time once the second of chunks after it has arrived
        // (the lower envelope needs them).
        t.restart();
        for (;;) {
            {
                std::lock_guard lock(mutex);
                if (coveredPast(*found, kRate) || t.elapsed() > 3000) return (timeOf(*found) - since) / 1e6;
            }
            turn();
        }
    }
    double positionAt(qint64 i) const { return positionOf(left[size_t(i)], right[size_t(i)]); }
    bool silentFrom(qint64 i, int frames) const {
        if (i + frames > qint64(left.size())) return false;
        for (qint64 k = i; k < i + frames; ++k)
            if (std::abs(left[size_t(k)]) > kQuiet) return false;
        return true;
    }
    // Position jumps and drop-outs between two times: a stretch of silence
    // inside sounding audio, or a step of the position other than its run.
    int glitchesBetween(std::int64_t from, std::int64_t to) {
        std::lock_guard lock(mutex);
        const qint64 a = indexAt(from), b = std::min<qint64>(indexAt(to), qint64(left.size()));
        int glitches = 0;
        double last = -2;
        for (qint64 i = a; i < b; i += 441) {
            const double p = positionAt(i);
            if (last >= 0 && (p < 0 || std::abs(p - last - 0.01) > 0.05)) ++glitches;
            last = p;
        }
        return glitches;
    }
};

// One figure over the runs.
struct Series {
    std::vector<double> v;
    int missing = 0;
    void add(std::optional<double> x) {
        if (x) v.push_back(*x);
        else ++missing;
    }
    QString text(const char* unit = "ms", int digits = 1) const {
        if (v.empty()) return QStringLiteral("none (%1 missing)").arg(missing);
        std::vector<double> s = v;
        std::sort(s.begin(), s.end());
        QString t = QStringLiteral("min %1 / median %2 / max %3 %4")
                        .arg(s.front(), 0, 'f', digits)
                        .arg(s[s.size() / 2], 0, 'f', digits)
                        .arg(s.back(), 0, 'f', digits)
                        .arg(QLatin1String(unit));
        if (missing) t += QStringLiteral(" (%1 missing)").arg(missing);
        return t;
    }
};

void row(const char* what, const Series& ours, const Series& ref, const char* unit = "ms", int digits = 1) {
    std::printf("  %-34s vexa_music %-44s reference %s\n", what, qPrintable(ours.text(unit, digits)), qPrintable(ref.text(unit, digits)));
    std::fflush(stdout);
}

// ---- the references, in processes of their own ----------------------------

// A default playbin (its own sink and buffers, nothing of ours); commands
// on stdin: "play URI", "pause", "resume", "seek SECONDS", "volume LINEAR",
// "quit".
int runReference(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    gst_init(nullptr, nullptr);
    GstElement* bin = gst_element_factory_make("playbin", nullptr);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[512];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            QCoreApplication::quit();
            return;
        }
        pending.append(buffer, n);
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(end).trimmed();
            pending.remove(0, end + 1);
            if (line.startsWith("play ")) {
                gst_element_set_state(bin, GST_STATE_READY);
                g_object_set(bin, "uri", line.mid(5).constData(), nullptr);
                gst_element_set_state(bin, GST_STATE_PLAYING);
            } else if (line == "pause") {
                gst_element_set_state(bin, GST_STATE_PAUSED);
            } else if (line == "resume") {
                gst_element_set_state(bin, GST_STATE_PLAYING);
            } else if (line.startsWith("seek ")) {
                gst_element_seek_simple(bin, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                        gint64(line.mid(5).toDouble() * GST_SECOND));
            } else if (line.startsWith("volume ")) {
                g_object_set(bin, "volume", line.mid(7).toDouble(), nullptr);
            } else if (line == "quit") {
                QCoreApplication::quit();
            }
        }
    });
    const int code = app.exec();
    gst_element_set_state(bin, GST_STATE_NULL);
    gst_object_unref(bin);
    return code;
}

// ---- driving the client -----------------------------------------------------

struct Stage {
    bench::ClientStage stage;
    // Our connections go before the X server does (it ends with the stage):
    // Xlib ends the process when its server goes away under it.
    ~Stage() {
        if (x) XCloseDisplay(x);
        watch().close();
    }
    QString songPath;
    QTemporaryDir media;

    bool start() {
        if (!stage.start()) return false;
        songPath = media.filePath(QStringLiteral("song.wav"));
        QFile f(songPath);
        if (!f.open(QIODevice::WriteOnly)) return false;
        f.write(positionWav(kSongSeconds));
        f.close();
        // Every song of the catalogue sounds as this one.
        const QString path = songPath;
        auto song = [path](StandinRequest&) { return StandinReply::file(path, "audio/wav"); };
        stage.server.on("GET", QStringLiteral("/media/canciones/{file}"), song);
        stage.server.on("GET", QStringLiteral("/media/reproduciendo/{file}"), song);
        stage.server.on("GET", QStringLiteral("/library/parts/{song}/{part}/{file}"), song);
        stage.server.on("GET", QStringLiteral("/media/precarga/{size}/{file}"), song);
        return true;
    }
    QString songUri(int id) const { return QStringLiteral("%1/media/canciones/%2.wav").arg(stage.server.baseUrl()).arg(id); }
    QProcessEnvironment env(const QString& home) const {
        QProcessEnvironment e = bench::clientEnvironment(stage.display, home, stage.server.apiBaseUrl());
        e.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
        e.insert(QStringLiteral("VEXA_REPORT_WIDGETS"), QStringLiteral("1"));
        e.insert(QStringLiteral("VEXA_MEDIA_ACCESS_TOKEN"), QStringLiteral("STANDINMEDIATOKEN001"));
        return e;
    }
    // Timed input goes through XTest on a connection of our own: the time
    // taken is when the X server has the event (after XSync).
    Display* x = nullptr;
    std::int64_t press(QPoint at) {
        if (!x) x = XOpenDisplay(stage.display.toLatin1().constData());
        XTestFakeMotionEvent(x, -1, at.x(), at.y(), 0);
        XSync(x, False);
        spin(100);  // the pointer arrives before the press, as a hand's does
        XTestFakeButtonEvent(x, 1, True, 0);
        XSync(x, False);
        const std::int64_t t = nowNs();
        XTestFakeButtonEvent(x, 1, False, 0);
        XSync(x, False);
        return t;
    }
    std::int64_t keyPress(KeySym sym) {
        if (!x) x = XOpenDisplay(stage.display.toLatin1().constData());
        const KeyCode code = XKeysymToKeycode(x, sym);
        XTestFakeKeyEvent(x, code, True, 0);
        XSync(x, False);
        const std::int64_t t = nowNs();
        XTestFakeKeyEvent(x, code, False, 0);
        XSync(x, False);
        return t;
    }
    // xdotool against our X server, for what is not timed.
    bool xdo(const QStringList& args) {
        QProcess p;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("DISPLAY"), stage.display);
        p.setProcessEnvironment(e);
        p.start(QStringLiteral("xdotool"), args);
        while (p.state() != QProcess::NotRunning) turn();
        return p.exitCode() == 0;
    }
};

// The sign-in card's fields: what must be drawn and still for the card to
// be on screen (its background moves).
const QStringList kCardFields{QStringLiteral("Usuario"), QStringLiteral("Contraseña")};

// One running client: its process, its answers about where widgets are.
struct Client {
    Stage& s;
    QProcess p;
    QByteArray out;
    bool firstFrame = false;
    explicit Client(Stage& st) : s(st) {}
    ~Client() { quit(); }
    void pump() {
        out += p.readAllStandardOutput();
        qsizetype end;
        while ((end = out.indexOf("FIRST_FRAME\n")) >= 0) {
            firstFrame = true;
            out.remove(end, 12);
        }
    }
    // Milliseconds from exec to the window's first damage at the X server
    // (its first paint there), or nothing. `reportsFrame`: the program
    // also says FIRST_FRAME itself (ours), which is waited for too.
    std::optional<double> start(const QString& program, const QStringList& args, const QString& home, bool reportsFrame = true) {
        p.setProcessEnvironment(s.env(home));
        p.setProcessChannelMode(QProcess::SeparateChannels);
        // VEXA_BENCH_CLIENT_LOG=FILE keeps the programs' log (appended).
        const QString log = qEnvironmentVariable("VEXA_BENCH_CLIENT_LOG");
        p.setStandardErrorFile(log.isEmpty() ? QProcess::nullDevice() : log, QIODevice::Append);
        watch().open(s.stage.display);
        watch().arm(nowNs);
        t0 = nowNs();
        p.start(program, args);
        while ((!watch().firstDamageNs() || (reportsFrame && !firstFrame)) && (nowNs() - t0) < 20 * GST_SECOND) {
            turn();
            pump();
        }
        if (!watch().firstDamageNs()) {
            watch().disarm();
            return std::nullopt;
        }
        return (*watch().firstDamageNs() - t0) / 1e6;
    }
    // After start: milliseconds from exec until the window's picture
    // settled (every tile but the animated ones as in the end) once
    // `readyWidget` exists (empty: at once), or nothing. Stops the watch.
    // `within`: only the pixels of these widgets count (the sign-in card's
    // fields over an animated background).
    std::optional<double> settled(const QString& readyWidget, const QStringList& within = {}) {
        std::optional<double> out;
        if (readyWidget.isEmpty() || where("where", readyWidget, 20000)) {
            QRect area;
            for (const QString& name : within)
                if (auto r = where("where", name, 5000)) area |= r->translated(-watch().origin());
            QElapsedTimer t;
            t.start();
            while (t.elapsed() < 20000 && p.state() == QProcess::Running) {
                if (auto at = watch().settledNs(1000, area)) {
                    out = (*at - t0) / 1e6;
                    break;
                }
                turn();
                pump();
            }
        }
        // VEXA_BENCH_TIMELINE: when the picture changed on the way to
        // settling (ms from exec, grabs every 15 ms), for the client's log.
        if (qEnvironmentVariableIsSet("VEXA_BENCH_TIMELINE")) {
            QStringList changes;
            for (std::int64_t since = t0; auto at = watch().changedAfterNs(since, {}); since = *at + 1)
                changes << QString::number((*at - t0) / 1e6, 'f', 0);
            std::printf("  picture changed at (ms from exec): %s\n", qPrintable(changes.join(QStringLiteral(", "))));
        }
        watch().disarm();
        watch().clearGrabs();
        return out;
    }
    std::int64_t t0 = 0;
    // Questions sent whose answer has not been read: a client too busy to
    // answer within a question's time answers later, and that late answer
    // must not be taken for the next question's.
    int unanswered = 0;
    std::optional<QRect> where(const QByteArray& verb, const QString& name, int ms = 15000) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms && p.state() == QProcess::Running) {
            p.write(verb + ' ' + name.toUtf8() + '\n');
            ++unanswered;
            QByteArray line;
            while (unanswered > 0 && t.elapsed() < ms) {
                turn();
                pump();
                const qsizetype at = out.indexOf("WIDGET");
                const qsizetype end = at >= 0 ? out.indexOf('\n', at) : -1;
                if (end > at) {
                    line = out.mid(at, end - at);
                    out.remove(0, end + 1);
                    --unanswered;
                }
            }
            if (unanswered > 0) line.clear();
            const QList<QByteArray> f = line.split(' ');
            if (f.size() == 5) return QRect(f[1].toInt(), f[2].toInt(), f[3].toInt(), f[4].toInt());
            spin(200);
        }
        return std::nullopt;
    }
    bool click(QPoint at) {
        return s.xdo({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
                      QStringLiteral("1")});
    }
    bool clickWidget(const QString& name, double fx = 0.5, double fy = 0.5) {
        const auto r = where("where", name);
        if (!r) return false;
        return click(QPoint(r->x() + int(r->width() * fx), r->y() + int(r->height() * fy)));
    }
    bool key(const QString& keys) { return s.xdo({QStringLiteral("key"), keys}); }
    bool type(const QString& text) { return s.xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text}); }
    bool signIn() {
        if (!typeCredentials(QStringLiteral("pedro"), QStringLiteral("pedro999"))) return false;
        return songList().has_value();
    }
    bool typeCredentials(const QString& user, const QString& password) {
        if (!clickWidget(QStringLiteral("Usuario"))) return false;
        type(user);
        if (!clickWidget(QStringLiteral("Contraseña"))) return false;
        type(password);
        key(QStringLiteral("Return"));
        return true;
    }
    // The first of `names` shown, polled until `ms` have passed.
    std::optional<QRect> whereAny(const QStringList& names, int ms) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms && p.state() == QProcess::Running) {
            for (const QString& n : names)
                if (auto r = where("where", n, 300)) return r;
            spin(50);
        }
        return std::nullopt;
    }
    // The desktop home's song list, with an artist's songs (the most played
    // of a new account are none).
    std::optional<QRect> songList() {
        if (!where("where", kArtist, 30000)) return std::nullopt;
        spin(500);
        clickWidget(kArtist);
        return where("where", QStringLiteral("Canciones"), 15000);
    }
    static inline const QString kArtist = QStringLiteral("Lucía Berrocal");
    void quit() {
        if (p.state() == QProcess::NotRunning) return;
        p.terminate();
        if (!p.waitForFinished(5000)) {
            p.kill();
            p.waitForFinished();
        }
    }
};

// The window to the desktop home's size: frameless and without a window
// manager, xdotool sizes it directly.
void sizeWindow(Stage& s, Client& c) {
    s.xdo({QStringLiteral("search"), QStringLiteral("--pid"), QString::number(c.p.processId()), QStringLiteral("--onlyvisible"),
           QStringLiteral("--name"), QStringLiteral("."), QStringLiteral("windowsize"), QStringLiteral("%@"),
           QStringLiteral("1600"), QStringLiteral("1000"), QStringLiteral("windowmove"), QStringLiteral("%@"), QStringLiteral("0"),
           QStringLiteral("0")});
    spin(1500);
}

// The machine's load averages (1, 5 and 15 minutes) as /proc gives them.
QByteArray machineLoad() {
    QFile f(QStringLiteral("/proc/loadavg"));
    f.open(QIODevice::ReadOnly);
    return f.readAll().trimmed();
}

// Signs a home in through the window, sized as the desktop home, so every
// later start of it is warm and signed in.
bool signInWarmHome(Stage& s, const QString& home) {
    Client c(s);
    c.start(s.stage.client, {}, home);
    c.settled(QStringLiteral("Usuario"), kCardFields);
    sizeWindow(s, c);
    if (!c.signIn()) {
        std::printf("the sign-in through the window did not reach the home\n");
        return false;
    }
    spin(2000);
    return true;
}

struct Response {
    Series firstPlay, laterPlay, next, pause, resume, seek, volume, cpuPlaying, cpuPaused, glitches;
};

std::optional<double> firstSound(Recorder& rec, std::int64_t t0) {
    return rec.waitFor(t0, [&](qint64 i) { return rec.positionAt(i) >= 0 && rec.positionAt(i) < 1.0; }, 5000);
}
// Any sound, wherever in the song (a resume goes on where it stood).
std::optional<double> anySound(Recorder& rec, std::int64_t t0) {
    return rec.waitFor(t0, [&](qint64 i) { return rec.positionAt(i) >= 0; }, 5000);
}
std::optional<double> silence(Recorder& rec, std::int64_t t0) {
    return rec.waitFor(t0, [&](qint64 i) { return rec.silentFrom(i, kRate / 20); }, 5000, kRate / 20);
}
std::optional<double> soundNear(Recorder& rec, std::int64_t t0, double target) {
    return rec.waitFor(t0, [&](qint64 i) { return std::abs(rec.positionAt(i) - target) < 1.5; }, 5000);
}
// A volume change given at t0: the left channel's level before it and where
// it settles 300 ms later; milliseconds from t0 to the first frame within a
// tenth of the change from the settled level (a glide counts when it is
// nearly there).
std::optional<double> newLevel(Recorder& rec, std::int64_t t0) {
    spin(600);
    std::lock_guard lock(rec.mutex);
    auto levelAt = [&](std::int64_t ns) {
        const qint64 i = rec.indexAt(ns);
        if (i + 441 > qint64(rec.left.size())) return -1.0;
        std::vector<int> v;
        for (qint64 k = i; k < i + 441; ++k) v.push_back(std::abs(rec.left[size_t(k)]));
        std::nth_element(v.begin(), v.begin() + 220, v.end());
        return double(v[220]);
    };
    const double before = levelAt(t0 - 20 * GST_MSECOND), after = levelAt(t0 + 300 * GST_MSECOND);
    if (before < kQuiet || after < kQuiet || std::abs(before - after) < 0.1 * before) return std::nullopt;
    const double tolerance = 0.1 * std::abs(before - after);
    const qint64 end = std::min<qint64>(rec.indexAt(t0 + 300 * GST_MSECOND), qint64(rec.left.size()));
    for (qint64 i = rec.indexAt(t0); i < end; ++i)
        if (std::abs(std::abs(rec.left[size_t(i)]) - after) < tolerance) return (rec.timeOf(i) - t0) / 1e6;
    return std::nullopt;
}
// The recorder on a known event: a pulsesink paused corks its stream,
// which falls silent within a few ms (0-5 expected).
std::optional<double> corkCheck(Recorder& rec) {
    GstElement* p = gst_parse_launch("audiotestsrc wave=sine freq=440 volume=0.5 ! "
                                     "audio/x-raw,rate=44100,channels=2 ! pulsesink",
                                     nullptr);
    if (!p) return std::nullopt;
    gst_element_set_state(p, GST_STATE_PLAYING);
    spin(1500);
    const std::int64_t t0 = nowNs();
    gst_element_set_state(p, GST_STATE_PAUSED);
    const auto out = silence(rec, t0);
    gst_element_set_state(p, GST_STATE_NULL);
    gst_object_unref(p);
    return out;
}
double cpuOver(qint64 pid, int ms) {
    const double c0 = bench::cpuSeconds(pid);
    const std::int64_t t0 = nowNs();
    spin(ms);
    return 100.0 * (bench::cpuSeconds(pid) - c0) / ((nowNs() - t0) / 1e9);
}

// The run time of each thread of a process (ns, from schedstat, finer than
// the clock ticks of stat), by thread id, with the thread's name.
struct ThreadTime {
    QString name;
    double ns = 0;
};
std::map<qint64, ThreadTime> threadTimes(qint64 pid) {
    std::map<qint64, ThreadTime> out;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(tid + QStringLiteral("/comm"))), stat(tasks.filePath(tid + QStringLiteral("/schedstat")));
        if (!comm.open(QIODevice::ReadOnly) || !stat.open(QIODevice::ReadOnly)) continue;
        out[tid.toLongLong()] = {QString::fromUtf8(comm.readAll().trimmed()), stat.readAll().split(' ').value(0).toDouble()};
    }
    return out;
}
double totalNs(const std::map<qint64, ThreadTime>& t) {
    double sum = 0;
    for (const auto& [tid, v] : t) sum += v.ns;
    return sum;
}

// The CPU of two processes over the same time (a client and the X server
// that draws for it), from their threads' run times: the clock ticks of
// stat make 0.1 % steps over 10 s, as large as the figures.
std::pair<double, double> cpuOverBoth(qint64 a, qint64 b, int ms) {
    const double a0 = totalNs(threadTimes(a)), b0 = totalNs(threadTimes(b));
    const std::int64_t t0 = nowNs();
    spin(ms);
    const double seconds = (nowNs() - t0) / 1e9;
    return {100.0 * (totalNs(threadTimes(a)) - a0) / 1e9 / seconds, 100.0 * (totalNs(threadTimes(b)) - b0) / 1e9 / seconds};
}
QString referenceWindow() { return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("reference_window")); }

// One run of the client: start on a signed-in home, then the user's steps.
void clientRun(Stage& s, Recorder& rec, const QString& home, Response& r, bool cpu) {
    Client c(s);
    if (!c.start(s.stage.client, {}, home)) {
        std::printf("  client: no first frame\n");
        return;
    }
    sizeWindow(s, c);
    auto list = c.songList();
    if (!list) {
        std::printf("  client: no song list\n");
        return;
    }
    auto rowAt = [&](int n) { return QPoint(list->x() + list->width() / 3, list->y() + 30 + 64 * n); };
    spin(1000);
    // First play after start.
    std::int64_t t0 = s.press(rowAt(0));
    r.firstPlay.add(firstSound(rec, t0));
    spin(3000);
    // Next (the media key, which the window takes).
    t0 = s.keyPress(XF86XK_AudioNext);
    r.next.add(firstSound(rec, t0));
    spin(2500);
    // Seek: a click at 70 % of the waveform.
    if (auto bar = c.where("class", QStringLiteral("DesktopWaveformProgress"))) {
        t0 = s.press(QPoint(bar->x() + int(bar->width() * 0.7), bar->y() + bar->height() / 2));
        r.seek.add(soundNear(rec, t0, kSongSeconds * 0.7));
    } else {
        r.seek.add(std::nullopt);
    }
    spin(2500);
    // Volume: a click on the slider's track down to a quarter, then back up
    // near the top (where the next run starts).
    if (auto slider = c.where("class", QStringLiteral("VolumeSlider"))) {
        for (double at : {0.25, 0.95}) {
            t0 = s.press(QPoint(slider->x() + int(slider->width() * at), slider->y() + slider->height() / 2));
            r.volume.add(newLevel(rec, t0));
            spin(700);
        }
    } else {
        r.volume.add(std::nullopt);
    }
    spin(1000);
    // Pause with Space.
    t0 = s.keyPress(XK_space);
    r.pause.add(silence(rec, t0));
    spin(1500);
    // Space again: the song goes on; then paused again for the next step.
    t0 = s.keyPress(XK_space);
    r.resume.add(anySound(rec, t0));
    spin(1500);
    s.keyPress(XK_space);
    spin(1500);
    // A later click on another song, from silence.
    t0 = s.press(rowAt(2));
    r.laterPlay.add(firstSound(rec, t0));
    spin(2000);
    if (cpu) {
        const std::int64_t from = nowNs();
        r.cpuPlaying.v.push_back(cpuOver(c.p.processId(), 20000));
        r.glitches.v.push_back(rec.glitchesBetween(from, nowNs() - 200 * GST_MSECOND));
        c.key(QStringLiteral("space"));
        spin(1500);
        // VEXA_BENCH_PAUSED_PROBE: a command run beside the paused figure
        // ("{pid}" is the client's), stopped at its end: `exec perf record
        // -g -p {pid} -o FILE` says what still wakes while paused.
        QProcess probe;
        if (const QString cmd = qEnvironmentVariable("VEXA_BENCH_PAUSED_PROBE"); !cmd.isEmpty())
            probe.start(QStringLiteral("sh"), {QStringLiteral("-c"), QString(cmd).replace(QStringLiteral("{pid}"), QString::number(c.p.processId()))});
        r.cpuPaused.v.push_back(cpuOver(c.p.processId(), 20000));
        if (probe.state() != QProcess::NotRunning) {
            probe.terminate();
            if (!probe.waitForFinished(10000)) probe.kill();
        }
    }
}

void referenceRun(Stage& s, Recorder& rec, Response& r, bool cpu) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--reference")});
    if (!p.waitForStarted(5000)) return;
    spin(1000);
    auto send = [&](const QString& line) {
        const std::int64_t t = nowNs();
        p.write(line.toUtf8() + '\n');
        p.waitForBytesWritten(1000);
        return t;
    };
    r.firstPlay.add(firstSound(rec, send(QStringLiteral("play ") + s.songUri(1))));
    spin(3000);
    r.next.add(firstSound(rec, send(QStringLiteral("play ") + s.songUri(2))));
    spin(2500);
    r.seek.add(soundNear(rec, send(QStringLiteral("seek %1").arg(kSongSeconds * 0.7)), kSongSeconds * 0.7));
    spin(2500);
    for (double v : {0.25, 0.95}) {
        r.volume.add(newLevel(rec, send(QStringLiteral("volume %1").arg(v))));
        spin(700);
    }
    spin(1000);
    r.pause.add(silence(rec, send(QStringLiteral("pause"))));
    spin(1500);
    r.resume.add(anySound(rec, send(QStringLiteral("resume"))));
    spin(1500);
    send(QStringLiteral("pause"));
    spin(1500);
    r.laterPlay.add(firstSound(rec, send(QStringLiteral("play ") + s.songUri(3))));
    spin(2000);
    if (cpu) {
        const std::int64_t from = nowNs();
        r.cpuPlaying.v.push_back(cpuOver(p.processId(), 20000));
        r.glitches.v.push_back(rec.glitchesBetween(from, nowNs() - 200 * GST_MSECOND));
        send(QStringLiteral("pause"));
        spin(1500);
        r.cpuPaused.v.push_back(cpuOver(p.processId(), 20000));
    }
    send(QStringLiteral("quit"));
    if (!p.waitForFinished(5000)) p.kill();
    p.waitForFinished();
}

// Scripted use: screens opened and closed, searches, skips; resident
// memory at each of the given minutes.
void scriptedUse(Stage& s, const QString& home, const QList<int>& minutes) {
    Client c(s);
    if (!c.start(s.stage.client, {}, home)) return;
    sizeWindow(s, c);
    auto list = c.songList();
    if (!list) return;
    c.click(QPoint(list->x() + list->width() / 3, list->y() + 30));
    QElapsedTimer t;
    t.start();
    const QStringList queries{QStringLiteral("amor"), QStringLiteral("noche"), QStringLiteral("luna"), QStringLiteral("mar")};
    int step = 0;
    for (int m : minutes) {
        while (t.elapsed() < qint64(m) * 60000 && c.p.state() == QProcess::Running) {
            switch (step++ % 6) {
            case 0: c.key(QStringLiteral("XF86AudioNext")); break;
            case 1:
                c.key(QStringLiteral("ctrl+f"));
                spin(400);
                c.type(queries[step % queries.size()]);
                c.key(QStringLiteral("Return"));
                break;
            case 2: c.key(QStringLiteral("Escape")); break;
            case 3: c.clickWidget(QStringLiteral("Explorar")); break;
            case 4: c.clickWidget(QStringLiteral("Playlists")); break;
            case 5: c.clickWidget(QStringLiteral("Inicio")); break;
            }
            spin(1500);
        }
        std::printf("  resident memory after %d min of scripted use: %.1f MB (%d steps)\n", m, rssMb(c.p.processId()), step);
        std::fflush(stdout);
    }
}

// The long memory run: a fresh home signed in through the window, then
// `useMinutes` of scripted use (searches, the favourites, the playlists and
// explore pages opened, songs played and skipped, the full player opened in
// the phone layout and closed, the settings opened) and `restMinutes` left
// alone; resident memory at every minute of both.
void resizeWindow(Stage& s, Client& c, int w, int h) {
    s.xdo({QStringLiteral("search"), QStringLiteral("--pid"), QString::number(c.p.processId()), QStringLiteral("--onlyvisible"),
           QStringLiteral("--name"), QStringLiteral("."), QStringLiteral("windowsize"), QStringLiteral("%@"), QString::number(w),
           QString::number(h)});
}

// The wrapped client's children killed where it stands, so a heap
// profiler's "still allocated" is what the client held at that moment.
void killWrapped(Client& c) {
    QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("kill -KILL $(cat /proc/%1/task/*/children)").arg(c.p.processId())});
    spin(5000);
}

int memoryRun(Stage& s, int useMinutes, int restMinutes) {
    QTemporaryDir home;
    Client c(s);
    // VEXA_BENCH_WRAP runs the client under a tool (heaptrack), killed at
    // the end of the rest.
    const QString wrap = qEnvironmentVariable("VEXA_BENCH_WRAP");
    if (!(wrap.isEmpty() ? c.start(s.stage.client, {}, home.path()) : c.start(wrap, {s.stage.client}, home.path()))) return 1;
    c.settled(QStringLiteral("Usuario"), kCardFields);
    sizeWindow(s, c);
    if (!c.signIn()) {
        std::printf("the sign-in through the window did not reach the home\n");
        return 1;
    }
    const qint64 pid = c.p.processId();
    int step = 0;
    auto playFromHome = [&] {
        if (auto list = c.songList()) c.click(QPoint(list->x() + list->width() / 3, list->y() + 30 + 64 * ((step / 10) % 3)));
    };
    playFromHome();
    const QStringList queries{QStringLiteral("amor"), QStringLiteral("noche"), QStringLiteral("luna"), QStringLiteral("mar"),
                              QStringLiteral("Lucía")};
    std::vector<double> curve;  // resident at the end of each minute
    QElapsedTimer t;
    t.start();
    auto sample = [&](int minute, const char* phase) {
        curve.push_back(rssMb(pid));
        std::printf("  minute %d (%s): %.1f MB%s\n", minute, phase, curve.back(),
                    step ? qPrintable(QStringLiteral(", %1 steps").arg(step)) : "");
        std::fflush(stdout);
    };
    for (int m = 1; m <= useMinutes && c.p.state() == QProcess::Running; ++m) {
        while (t.elapsed() < qint64(m) * 60000 && c.p.state() == QProcess::Running) {
            switch (step++ % 10) {
            case 0: c.key(QStringLiteral("XF86AudioNext")); break;
            case 1:
                c.clickWidget(QStringLiteral("Buscar"));
                spin(600);
                c.key(QStringLiteral("ctrl+f"));
                spin(300);
                c.type(queries[(step / 10) % queries.size()]);
                c.key(QStringLiteral("Return"));
                break;
            case 2: c.clickWidget(QStringLiteral("Favoritos")); break;
            case 3: c.clickWidget(QStringLiteral("Playlists")); break;
            case 4: c.clickWidget(QStringLiteral("Explorar")); break;
            case 5:
                // The full player lives in the phone layout: the window
                // narrowed, the bar's title tapped, Escape, and wide again.
                resizeWindow(s, c, 420, 860);
                spin(1500);
                if (auto bar = c.where("class", QStringLiteral("MiniPlayer"), 3000)) {
                    c.click(QPoint(bar->x() + bar->width() / 3, bar->y() + 12));
                    spin(1500);
                    c.key(QStringLiteral("Escape"));
                }
                spin(500);
                resizeWindow(s, c, 1600, 1000);
                break;
            case 6: c.clickWidget(QStringLiteral("Ajustes")); break;
            case 7: c.clickWidget(QStringLiteral("Inicio")); break;
            case 8: playFromHome(); break;
            case 9: c.key(QStringLiteral("XF86AudioNext")); break;
            }
            spin(1500);
        }
        sample(m, "use");
    }
    c.clickWidget(QStringLiteral("Inicio"));
    const qint64 restFrom = t.elapsed();
    for (int m = 1; m <= restMinutes && c.p.state() == QProcess::Running; ++m) {
        while (t.elapsed() < restFrom + qint64(m) * 60000) spin(1000);
        sample(useMinutes + m, "rest");
    }
    if (!wrap.isEmpty()) killWrapped(c);
    if (curve.empty()) return 1;
    QFile load(QStringLiteral("/proc/loadavg"));
    load.open(QIODevice::ReadOnly);
    std::printf("resident memory, %d min of use then %d min at rest (machine load %s):\n", useMinutes, restMinutes,
                load.readAll().trimmed().constData());
    QStringList points;
    for (size_t i = 0; i < curve.size(); ++i)
        if (i == 0 || (i + 1) % 5 == 0 || i + 1 == curve.size()) points << QStringLiteral("%1 min %2").arg(i + 1).arg(curve[i], 0, 'f', 1);
    std::printf("  %s\n", qPrintable(points.join(QStringLiteral(" | "))));
    const double peakUse = *std::max_element(curve.begin(), curve.begin() + std::min<size_t>(curve.size(), size_t(useMinutes)));
    std::printf("  first minute %.1f MB, peak in use %.1f MB (+%.1f), end of rest %.1f MB (+%.1f)\n", curve.front(), peakUse,
                peakUse - curve.front(), curve.back(), curve.back() - curve.front());
    return 0;
}

// One field of /proc/PID/smaps_rollup (or status), in MB.
double procFieldMb(qint64 pid, const char* file, const QByteArray& field) {
    QFile f(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(file)));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field + ':')) return line.mid(field.size() + 1).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

// The mappings (by file, [heap], [anon]...) that hold most resident memory.
QString largestMappings(qint64 pid, int count) {
    QFile f(QStringLiteral("/proc/%1/smaps").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return {};
    QMap<QString, double> byName;
    QString name;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QList<QByteArray> w = line.simplified().split(' ');
        if (w.size() >= 5 && w[0].contains('-') && !w[0].endsWith(':')) name = w.size() >= 6 ? QString::fromLocal8Bit(w[5]) : QStringLiteral("[anon]");
        else if (line.startsWith("Rss:")) byName[name] += w.value(1).toDouble() / 1024.0;
    }
    QList<QPair<double, QString>> sorted;
    for (auto it = byName.begin(); it != byName.end(); ++it) sorted.append({it.value(), it.key()});
    std::sort(sorted.begin(), sorted.end(), [](auto& a, auto& b) { return a.first > b.first; });
    QStringList out;
    for (int i = 0; i < std::min<int>(count, int(sorted.size())); ++i)
        out << QStringLiteral("%1 %2").arg(sorted[i].second.section(QLatin1Char('/'), -1)).arg(sorted[i].first, 0, 'f', 1);
    return out.join(QStringLiteral(", "));
}

// A fresh home signed in through the window, then left alone: what the
// client keeps resident at rest.
int idleMemory(Stage& s, int runs) {
    Series rss, anon, file, threads, emptyWindow, playbin;
    for (int run = 0; run < runs; ++run) {
        QTemporaryDir home;
        Client c(s);
        // VEXA_BENCH_WRAP runs the client under a tool (heaptrack, say).
        const QString wrap = qEnvironmentVariable("VEXA_BENCH_WRAP");
        if (!(wrap.isEmpty() ? c.start(s.stage.client, {}, home.path()) : c.start(wrap, {s.stage.client}, home.path()))) continue;
        sizeWindow(s, c);
        if (!c.signIn()) {
            std::printf("  run %d: the sign-in through the window did not reach the home\n", run);
            continue;
        }
        // VEXA_BENCH_IDLE_MS: a longer rest, to look at the client from outside.
        spin(qEnvironmentVariableIsSet("VEXA_BENCH_IDLE_MS") ? qEnvironmentVariableIntValue("VEXA_BENCH_IDLE_MS") : 10000);
        const qint64 pid = c.p.processId();
        rss.v.push_back(procFieldMb(pid, "smaps_rollup", "Rss"));
        anon.v.push_back(procFieldMb(pid, "smaps_rollup", "Anonymous"));
        file.v.push_back(procFieldMb(pid, "status", "RssFile"));
        threads.v.push_back(procFieldMb(pid, "status", "Threads") * 1024.0);
        std::printf("  run %d largest: %s\n", run, qPrintable(largestMappings(pid, 24)));
        std::fflush(stdout);
        // VEXA_BENCH_SMAPS=FOLDER keeps each run's smaps for
        // bench/smaps_breakdown.py.
        if (const QString dir = qEnvironmentVariable("VEXA_BENCH_SMAPS"); !dir.isEmpty()) {
            QFile from(QStringLiteral("/proc/%1/smaps").arg(pid)), to(QStringLiteral("%1/vexa-%2.smaps").arg(dir).arg(run));
            if (from.open(QIODevice::ReadOnly) && to.open(QIODevice::WriteOnly)) to.write(from.readAll());
        }
        c.quit();
        // The references at rest, started the same way: the reference window at
        // the desktop home's size, and a bare playbin that has played nothing.
        Client e(s);
        if (e.start(referenceWindow(), {QStringLiteral("1600x1000")}, home.path(), false)) {
            e.settled({});
            spin(10000);
            emptyWindow.v.push_back(procFieldMb(e.p.processId(), "smaps_rollup", "Rss"));
        }
        e.quit();
        QProcess bin;
        bin.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--reference")});
        if (bin.waitForStarted(5000)) {
            spin(10000);
            playbin.v.push_back(procFieldMb(bin.processId(), "smaps_rollup", "Rss"));
            bin.write("quit\n");
            bin.waitForFinished(3000);
        }
    }
    std::printf("signed-in client at rest, 10 s after the home, %d runs:\n", runs);
    row("resident", rss, emptyWindow, "MB");
    std::printf("  (reference above: a minimal Qt Widgets window 1600 x 1000; a bare playbin at rest: %s)\n",
                qPrintable(playbin.text("MB")));
    std::printf("  anonymous %s\n", qPrintable(anon.text("MB")));
    std::printf("  file-backed %s\n", qPrintable(file.text("MB")));
    std::printf("  threads %s\n", qPrintable(threads.text("")));
    return 0;
}

// The sign-in screen's CPU alone, each run a fresh home, with the X
// server's over the same time, beside the reference window's (what any
// idle window costs here).
int loginCpu(Stage& s, int runs) {
    std::printf("machine load (1, 5, 15 min) before: %s\n", machineLoad().constData());
    std::vector<double> ours, oursX, ref, refX, movingRef, movingRefX, dotsRef, dotsRefX;
    for (int run = 0; run < runs; ++run) {
        QTemporaryDir home, refHome;
        {
            Client c(s);
            if (!c.start(s.stage.client, {}, home.path())) continue;
            c.settled(QStringLiteral("Usuario"), kCardFields);
            spin(3000);
            QProcess probe;
            if (const QString cmd = qEnvironmentVariable("VEXA_BENCH_LOGIN_PROBE"); !cmd.isEmpty())
                probe.start(QStringLiteral("sh"), {QStringLiteral("-c"), QString(cmd).replace(QStringLiteral("{pid}"), QString::number(c.p.processId()))});
            const auto both = cpuOverBoth(c.p.processId(), s.stage.xvfb.processId(), 10000);
            ours.push_back(both.first);
            oursX.push_back(both.second);
            if (probe.state() != QProcess::NotRunning) {
                probe.terminate();
                if (!probe.waitForFinished(10000)) probe.kill();
            }
            c.quit();
        }
        {
            Client e(s);
            if (!e.start(referenceWindow(), {QStringLiteral("1280x720")}, refHome.path(), false)) continue;
            e.settled({});
            spin(2000);
            const auto both = cpuOverBoth(e.p.processId(), s.stage.xvfb.processId(), 10000);
            ref.push_back(both.first);
            refX.push_back(both.second);
        }
        // The same window showing the screen's motion (the dots at ten
        // frames a second, a whole-window step every 2/3 s), and the dots
        // alone.
        for (const bool still : {false, true}) {
            Client m(s);
            QStringList args{QStringLiteral("1280x720"), QStringLiteral("--dots")};
            if (still) args << QStringLiteral("still");
            if (!m.start(referenceWindow(), args, refHome.path(), false)) continue;
            // It never settles: the watch of its first frame stops at once.
            watch().disarm();
            watch().clearGrabs();
            spin(3000);
            const auto moving = cpuOverBoth(m.p.processId(), s.stage.xvfb.processId(), 10000);
            (still ? dotsRef : movingRef).push_back(moving.first);
            (still ? dotsRefX : movingRefX).push_back(moving.second);
        }
    }
    // Two decimals: the figures sit near the targets.
    auto text = [](std::vector<double> v) {
        if (v.empty()) return QStringLiteral("none");
        std::sort(v.begin(), v.end());
        return QStringLiteral("min %1 / median %2 / max %3 %").arg(v.front(), 0, 'f', 2).arg(v[v.size() / 2], 0, 'f', 2).arg(v.back(), 0, 'f', 2);
    };
    std::printf("sign-in screen doing nothing, %d runs of 10 s, CPU of a core:\n", runs);
    std::printf("  vexa_music %s, its X server %s\n", qPrintable(text(ours)), qPrintable(text(oursX)));
    std::printf("  reference window %s, its X server %s\n", qPrintable(text(ref)), qPrintable(text(refX)));
    std::printf("  reference window with the same motion %s, its X server %s\n", qPrintable(text(movingRef)), qPrintable(text(movingRefX)));
    std::printf("  reference window with the dots alone %s, its X server %s\n", qPrintable(text(dotsRef)), qPrintable(text(dotsRefX)));
    std::printf("machine load (1, 5, 15 min) after: %s\n", machineLoad().constData());
    return 0;
}

// The rectangles a window sends the X server (each damage rectangle as it
// comes, not merged), counted with their pixels and where they were.
struct DamageCount {
    Display* x = nullptr;
    int event = 0;
    Damage damage = 0;
    qint64 rects = 0, pixels = 0;
    QMap<QString, int> places;
    ~DamageCount() {
        if (x) XCloseDisplay(x);
    }
    bool open(const QString& display, Window window) {
        x = XOpenDisplay(display.toLatin1().constData());
        int error = 0;
        if (!x || !window || !XDamageQueryExtension(x, &event, &error)) return false;
        damage = XDamageCreate(x, window, XDamageReportRawRectangles);
        XSync(x, False);
        while (XPending(x)) {
            XEvent e;
            XNextEvent(x, &e);
        }
        return true;
    }
    void pump() {
        if (!x) return;
        while (XPending(x)) {
            XEvent e;
            XNextEvent(x, &e);
            if (e.type != event + XDamageNotify) continue;
            const auto* d = reinterpret_cast<XDamageNotifyEvent*>(&e);
            ++rects;
            pixels += qint64(d->area.width) * d->area.height;
            ++places[QStringLiteral("%1x%2+%3+%4").arg(d->area.width).arg(d->area.height).arg(d->area.x).arg(d->area.y)];
        }
    }
};

// The window's picture at the X server, written as a PNG (to compare looks).
bool saveWindow(Display* x, Window w, const QString& path) {
    XWindowAttributes a;
    if (!x || !w || !XGetWindowAttributes(x, w, &a)) return false;
    XImage* image = XGetImage(x, w, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    if (!image) return false;
    QImage out(a.width, a.height, QImage::Format_RGB32);
    for (int y = 0; y < a.height; ++y)
        std::memcpy(out.scanLine(y), image->data + std::ptrdiff_t(y) * image->bytes_per_line, size_t(a.width) * 4);
    XDestroyImage(image);
    return out.save(path);
}

// Playing on the signed-in desktop home at 1600 x 1000, doing nothing else:
// the client's CPU over 20 s split by thread (the window's thread, the
// audio's), the X server's, the rectangles the window sent it, then over
// 10 s what the window painted and which timers fired (the host's census);
// beside a default playbin playing the same stream over the same time.
// VEXA_BENCH_PLAYING_PROBE: a command run beside the client's figure
// ("{pid}" is the client's, "{display}" its X server), e.g. `exec perf
// record -g -p {pid} -o FILE`; VEXA_BENCH_GRAB=FILE ("{run}" the round's
// number) keeps the window's picture after each round.
int playingCpu(Stage& s, int runs) {
    QTemporaryDir home;
    if (!signInWarmHome(s, home.path())) return 1;
    std::printf("machine load (1, 5, 15 min) before: %s\n", machineLoad().constData());
    Series client, window, audio, xserver, rects, pixels, ref;
    for (int run = 0; run < runs; ++run) {
        {
            Client c(s);
            if (!c.start(s.stage.client, {}, home.path())) continue;
            const Window w = watch().window();
            watch().disarm();  // no grabs while measuring: they cost the X server
            sizeWindow(s, c);
            auto list = c.songList();
            if (!list) {
                std::printf("  client: no song list\n");
                continue;
            }
            c.click(QPoint(list->x() + list->width() / 3, list->y() + 30));
            spin(4000);
            DamageCount damage;
            damage.open(s.stage.display, w);
            QProcess probe;
            if (const QString cmd = qEnvironmentVariable("VEXA_BENCH_PLAYING_PROBE"); !cmd.isEmpty())
                probe.start(QStringLiteral("sh"), {QStringLiteral("-c"), QString(cmd)
                                                                           .replace(QStringLiteral("{pid}"), QString::number(c.p.processId()))
                                                                           .replace(QStringLiteral("{display}"), s.stage.display)});
            const auto t0 = threadTimes(c.p.processId());
            const double x0 = totalNs(threadTimes(s.stage.xvfb.processId()));
            const std::int64_t w0 = nowNs();
            QElapsedTimer t;
            t.start();
            while (t.elapsed() < 20000) {
                turn();
                damage.pump();
            }
            const auto t1 = threadTimes(c.p.processId());
            const double seconds = (nowNs() - w0) / 1e9;
            const double x1 = totalNs(threadTimes(s.stage.xvfb.processId()));
            if (probe.state() != QProcess::NotRunning) {
                probe.terminate();
                if (!probe.waitForFinished(10000)) probe.kill();
            }
            // VEXA_BENCH_GRAB=FILE: the window's picture after the run.
            if (const QString grab = qEnvironmentVariable("VEXA_BENCH_GRAB"); !grab.isEmpty())
                saveWindow(damage.x, w, QString(grab).replace(QStringLiteral("{run}"), QString::number(run + 1)));
            const qint64 main = c.p.processId();
            double mainNs = 0;
            QMap<QString, double> byName;
            for (const auto& [tid, v] : t1) {
                const double before = t0.count(tid) ? t0.at(tid).ns : 0;
                if (tid == main) mainNs = v.ns - before;
                else byName[v.name] += v.ns - before;
            }
            client.v.push_back(100.0 * (totalNs(t1) - totalNs(t0)) / 1e9 / seconds);
            window.v.push_back(100.0 * mainNs / 1e9 / seconds);
            audio.v.push_back(client.v.back() - window.v.back());
            xserver.v.push_back(100.0 * (x1 - x0) / 1e9 / seconds);
            rects.v.push_back(damage.rects / seconds);
            pixels.v.push_back(damage.pixels / seconds / 1000.0);
            std::printf("  round %d: client %.2f %% (window thread %.2f %%), X server %.2f %%, %.1f rectangles/s, %.0f kpixels/s\n",
                        run + 1, client.v.back(), window.v.back(), xserver.v.back(), rects.v.back(), pixels.v.back());
            std::printf("    other threads:");
            for (auto it = byName.cbegin(); it != byName.cend(); ++it)
                if (it.value() / 1e9 / seconds >= 0.0001) std::printf(" %s %.2f %%", qPrintable(it.key()), 100.0 * it.value() / 1e9 / seconds);
            std::printf("\n    rectangles by place (per s):");
            QList<std::pair<int, QString>> places;
            for (auto it = damage.places.cbegin(); it != damage.places.cend(); ++it) places.append({it.value(), it.key()});
            std::sort(places.begin(), places.end(), std::greater<>());
            for (qsizetype i = 0; i < std::min<qsizetype>(places.size(), 8); ++i)
                std::printf(" %s %.1f", qPrintable(places[i].second), places[i].first / seconds);
            std::printf("\n");
            for (const char* cls : {"DesktopWaveformProgress", "DesktopPlayerPanel", "DesktopLyricsList", "VolumeSlider"})
                if (auto r = c.where("class", QString::fromLatin1(cls), 2000))
                    std::printf("    %s at %dx%d+%d+%d\n", cls, r->width(), r->height(), r->x(), r->y());
            // What the window painted and which timers fired, over 10 s.
            if (run == runs - 1) {
                auto census = [&](const QByteArray& verb) {
                    c.out.clear();
                    c.p.write("census " + verb + '\n');
                    QElapsedTimer wait;
                    wait.start();
                    while (!c.out.contains("WIDGET none") && wait.elapsed() < 5000) {
                        turn();
                        c.out += c.p.readAllStandardOutput();
                    }
                    return c.out;
                };
                census("start");
                spin(10000);
                std::printf("    over 10 s (events, pixels):\n");
                for (const QByteArray& line : census("stop").split('\n'))
                    if (line.startsWith("PAINT") || line.startsWith("TIMER")) std::printf("      %s\n", line.constData());
            }
        }
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--reference")});
        if (!p.waitForStarted(5000)) continue;
        spin(1000);
        p.write((QStringLiteral("play ") + s.songUri(1) + QLatin1Char('\n')).toUtf8());
        spin(4000);
        ref.v.push_back(cpuOver(p.processId(), 20000));
        p.write("quit\n");
        if (!p.waitForFinished(5000)) p.kill();
        p.waitForFinished();
    }
    std::printf("playing on the desktop home 1600 x 1000, %d rounds of 20 s (reference: a default playbin, same stream):\n", runs);
    row("client CPU", client, ref, "%", 2);
    std::printf("  %-34s %s\n", "  of which the window thread", qPrintable(window.text("%", 2)));
    std::printf("  %-34s %s\n", "  of which the other threads", qPrintable(audio.text("%", 2)));
    std::printf("  %-34s %s\n", "X server CPU", qPrintable(xserver.text("%", 2)));
    std::printf("  %-34s %s\n", "damage rectangles a second", qPrintable(rects.text("")));
    std::printf("  %-34s %s\n", "damaged kilopixels a second", qPrintable(pixels.text("")));
    std::printf("machine load (1, 5, 15 min) after: %s\n", machineLoad().constData());
    return 0;
}

// The very large library (the stand-in's user 6, 100,000 favourites),
// signed in on a fresh home at 1600 x 1000: the click on "Favoritos" to the
// list settled on screen (at the X server), resident memory with the list
// open (at once and after `restMs`), the CPU with it open doing nothing,
// and after it was closed; beside a plain QListView of 100,000 rows
// (reference_window --list) at rest.
// Waits (pumping the client) for the picture to settle after the input at
// `t0`: the time to the settled picture and to its first change, in ms.
std::pair<std::optional<double>, std::optional<double>> untilSettled(Client& c, std::int64_t t0) {
    std::optional<double> settled;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 30000) {
        if (auto at = watch().settledNs(1000)) {
            settled = (*at - t0) / 1e6;
            break;
        }
        turn();
        c.pump();
    }
    const auto first = watch().changedAfterNs(t0);
    return {settled, first ? std::optional<double>((*first - t0) / 1e6) : std::nullopt};
}

int largeLibrary(Stage& s, int runs, int restMs) {
    // VEXA_BENCH_WAIT_SCALE: longer waits for a client slowed by a tool
    // (heaptrack), so it still reaches each step.
    const int scale = std::max(1, qEnvironmentVariableIntValue("VEXA_BENCH_WAIT_SCALE"));
    Series shown, firstChange, searched, searchFirst, rssHome, rssOpen, rssLater, cpuOpen, rssClosed, refRss, refCpu;
    for (int run = 0; run < runs; ++run) {
        QTemporaryDir home;
        Client c(s);
        // VEXA_BENCH_WRAP runs the client under a tool (heaptrack, say).
        const QString wrap = qEnvironmentVariable("VEXA_BENCH_WRAP");
        if (!(wrap.isEmpty() ? c.start(s.stage.client, {}, home.path()) : c.start(wrap, {s.stage.client}, home.path()))) continue;
        c.settled(QStringLiteral("Usuario"), kCardFields);
        sizeWindow(s, c);
        if (!c.typeCredentials(QStringLiteral("coleccionista"), QStringLiteral("cienmil100")) ||
            !c.where("where", QStringLiteral("Favoritos"), 30000 * scale)) {
            std::printf("  run %d: the sign-in did not reach the home\n", run);
            continue;
        }
        spin(15000 * scale);  // the start-up's favourites sync has landed
        rssHome.v.push_back(rssMb(c.p.processId()));
        const auto at = c.where("where", QStringLiteral("Favoritos"));
        if (!at) continue;
        watch().armOn(nowNs);
        const std::int64_t t0 = s.press(at->center());
        if (c.whereAny({QStringLiteral("favoritesGrid"), QStringLiteral("favoritesList"), QStringLiteral("favoritesCards")}, 30000 * scale)) {
            const auto [settled, first] = untilSettled(c, t0);
            shown.add(settled);
            firstChange.add(first);
        }
        watch().disarm();
        watch().clearGrabs();
        spin(3000 * scale);
        rssOpen.v.push_back(rssMb(c.p.processId()));
        // VEXA_BENCH_SMAPS=FOLDER keeps the smaps with the list open.
        if (const QString dir = qEnvironmentVariable("VEXA_BENCH_SMAPS"); !dir.isEmpty()) {
            QFile from(QStringLiteral("/proc/%1/smaps").arg(c.p.processId())), to(QStringLiteral("%1/vexa-open-%2.smaps").arg(dir).arg(run));
            if (from.open(QIODevice::ReadOnly) && to.open(QIODevice::WriteOnly)) to.write(from.readAll());
        }
        // VEXA_BENCH_STOP_OPEN: the wrapped client's children are killed
        // here, so a heap profiler's "still allocated" is the open list's.
        if (qEnvironmentVariableIsSet("VEXA_BENCH_STOP_OPEN")) {
            killWrapped(c);
            continue;
        }
        cpuOpen.v.push_back(cpuOver(c.p.processId(), 20000));
        spin(std::max(0, restMs - 20000));
        rssLater.v.push_back(rssMb(c.p.processId()));
        // A search in the open list: the last key of "pieza 99999" to the
        // one matching song settled on screen (the search's 300 ms pause
        // after typing included).
        if (c.clickWidget(QStringLiteral("favoritesSearch")) && c.type(QStringLiteral("pieza 9999"))) {
            spin(2000);
            watch().armOn(nowNs);
            const std::int64_t k0 = s.keyPress(XK_9);
            const auto [settled, first] = untilSettled(c, k0);
            searched.add(settled);
            searchFirst.add(first);
            watch().disarm();
            watch().clearGrabs();
        }
        c.clickWidget(QStringLiteral("Inicio"));
        spin(8000);  // past the freed-memory trim
        rssClosed.v.push_back(rssMb(c.p.processId()));
        c.quit();
        QTemporaryDir refHome;
        Client e(s);
        if (e.start(referenceWindow(), {QStringLiteral("1600x1000"), QStringLiteral("--list"), QStringLiteral("100000")}, refHome.path(), false)) {
            e.settled({});
            spin(3000);
            refRss.v.push_back(rssMb(e.p.processId()));
            refCpu.v.push_back(cpuOver(e.p.processId(), 20000));
        }
    }
    std::printf("100,000 favourites, %d runs (reference: a plain QListView of 100,000 rows at rest):\n", runs);
    row("click -> list settled on screen", shown, Series{});
    row("click -> first change on screen", firstChange, Series{});
    row("last key of a search -> list settled on screen", searched, Series{});
    row("last key of a search -> first change on screen", searchFirst, Series{});
    row("resident, home, list never opened", rssHome, Series{}, "MB");
    row("resident, list open", rssOpen, refRss, "MB");
    std::printf("  resident, list open %d s later: %s\n", restMs / 1000, qPrintable(rssLater.text("MB")));
    row("CPU with the list open, idle 20 s", cpuOpen, refCpu, "%");
    row("resident, list closed (home again)", rssClosed, Series{}, "MB");
    return 0;
}

int valueOf(const QStringList& args, const QString& name, int fallback) {
    const int i = args.indexOf(name);
    return i >= 0 && i + 1 < args.size() ? args[i + 1].toInt() : fallback;
}
}  // namespace

int main(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    if (args.contains(QStringLiteral("--reference"))) return runReference(argc, argv);
    QCoreApplication app(argc, argv);
    gst_init(nullptr, nullptr);
    QTimer tick;
    tick.start(2);
    const int runs = valueOf(args, QStringLiteral("--runs"), 5);
    QList<int> minutes{1, 3};
    if (const int i = args.indexOf(QStringLiteral("--use-minutes")); i >= 0 && i + 1 < args.size()) {
        minutes.clear();
        for (const QString& m : args[i + 1].split(QLatin1Char(','))) minutes << m.toInt();
    }
    Stage s;
    if (!s.start()) return 1;
    if (args.contains(QStringLiteral("--idle-memory"))) return idleMemory(s, runs);
    if (args.contains(QStringLiteral("--login-cpu"))) return loginCpu(s, runs);
    if (args.contains(QStringLiteral("--playing-cpu"))) return playingCpu(s, runs);
    if (args.contains(QStringLiteral("--memory-run")))
        return memoryRun(s, valueOf(args, QStringLiteral("--memory-run"), 30), valueOf(args, QStringLiteral("--rest-minutes"), 10));
    if (args.contains(QStringLiteral("--large-library")))
        return largeLibrary(s, runs, valueOf(args, QStringLiteral("--rest-seconds"), 120) * 1000);
    QFile load(QStringLiteral("/proc/loadavg"));
    load.open(QIODevice::ReadOnly);
    std::printf("machine load (1, 5, 15 min): %s", load.readAll().constData());

    // Starts, fresh homes then a warm one, each beside the reference
    // window in the same round; the sign-in screen's CPU on the last one.
    Series freshOurs, freshRef, freshCard, warmOurs, warmRef, warmHome, login, loginX;
    const int frameRuns = args.contains(QStringLiteral("--no-first-frame")) ? 0 : runs;
    const QString reference = referenceWindow();
    for (int run = 0; run < frameRuns; ++run) {
        QTemporaryDir home, refHome;
        Client c(s);
        freshOurs.add(c.start(s.stage.client, {}, home.path()));
        freshCard.add(c.settled(QStringLiteral("Usuario"), kCardFields));
        if (run == runs - 1) {
            spin(5000);
            const auto both = cpuOverBoth(c.p.processId(), s.stage.xvfb.processId(), 10000);
            login.v.push_back(both.first);
            loginX.v.push_back(both.second);
        }
        c.quit();
        Client e(s);
        freshRef.add(e.start(reference, {QStringLiteral("1280x720")}, refHome.path(), false));
        e.settled({});
    }
    // One signed-in home, warm for every later start (its window keeps the
    // desktop home's 1600 x 1000, so its reference opens at that size).
    QTemporaryDir home;
    if (!signInWarmHome(s, home.path())) return 1;
    for (int run = 0; run < frameRuns; ++run) {
        {
            Client c(s);
            // VEXA_BENCH_WRAP runs the warm starts under a tool too (a
            // profiler: the figure then includes the tool's own start).
            const QString wrap = qEnvironmentVariable("VEXA_BENCH_WRAP");
            warmOurs.add(wrap.isEmpty() ? c.start(s.stage.client, {}, home.path())
                                        : c.start(wrap, {s.stage.client}, home.path()));
            warmHome.add(c.settled(Client::kArtist));
        }
        QTemporaryDir refHome;
        Client e(s);
        warmRef.add(e.start(reference, {QStringLiteral("1600x1000")}, refHome.path(), false));
        e.settled({});
    }
    if (frameRuns > 0) {
        std::printf("start, from exec, at the X server (reference: a minimal Qt Widgets window, only QtWidgets linked), %d runs:\n",
                    runs);
        row("first paint, fresh home (splash)", freshOurs, freshRef);
        row("sign-in card settled, fresh home", freshCard, freshRef);
        row("first paint, warm home", warmOurs, warmRef);
        row("signed-in home settled, warm", warmHome, warmRef);
        std::printf("  sign-in screen doing nothing: vexa_music %s, X server %s of a core\n", qPrintable(login.text("%")),
                    qPrintable(loginX.text("%")));
        std::fflush(stdout);
    }

    if (args.contains(QStringLiteral("--start-only"))) return 0;
    const QByteArray monitor = qgetenv("VEXA_BENCH_MONITOR");
    if (monitor.isEmpty()) {
        std::printf("no private sound server: response and CPU figures skipped\n");
        return 0;
    }
    Recorder rec;
    if (!rec.start()) {
        std::printf("the monitor could not be recorded\n");
        return 1;
    }
    Series cork;
    for (int run = 0; run < 3; ++run) cork.add(corkCheck(rec));
    std::printf("recorder check, a corked pulsesink -> silence (0-5 ms expected): %s\n", qPrintable(cork.text()));
    Response ours, ref;
    for (int run = 0; run < runs; ++run) {
        const bool cpu = run < 2;
        clientRun(s, rec, home.path(), ours, cpu);
        referenceRun(s, rec, ref, cpu);
    }
    rec.stop();
    QSet<QString> media;
    for (const StandinRequest& r : s.stage.server.requests())
        if (r.path.contains(QLatin1String("/media/")) && !r.path.contains(QLatin1String("/covers/")))
            media.insert(r.path.section(QLatin1Char('/'), 0, -2));
    std::printf("audio asked for under: %s\n", qPrintable(QStringList(media.values()).join(QStringLiteral(", "))));
    std::printf("response, from the input to what the sink played (reference: a default playbin, same stream), %d runs:\n",
                runs);
    row("click -> first sample, first play", ours.firstPlay, ref.firstPlay);
    row("click -> first sample, later", ours.laterPlay, ref.laterPlay);
    row("next -> new song's first sample", ours.next, ref.next);
    row("pause -> silence", ours.pause, ref.pause);
    row("play from pause -> sound", ours.resume, ref.resume);
    row("seek click -> new place's audio", ours.seek, ref.seek);
    row("volume click -> first sample at it", ours.volume, ref.volume);
    std::printf("CPU, 1600 x 1000 desktop home (reference: the same playbin):\n");
    row("playing, 20 s", ours.cpuPlaying, ref.cpuPlaying, "%");
    row("paused, 20 s", ours.cpuPaused, ref.cpuPaused, "%");
    row("glitches while playing, 20 s", ours.glitches, ref.glitches, "");
    QFile load2(QStringLiteral("/proc/loadavg"));
    load2.open(QIODevice::ReadOnly);
    std::printf("machine load (1, 5, 15 min): %s", load2.readAll().constData());
    std::printf("memory:\n");
    scriptedUse(s, home.path(), minutes);
    if (s.x) XCloseDisplay(std::exchange(s.x, nullptr));
    watch().close();
    if (s.stage.xvfb.state() != QProcess::NotRunning) {
        s.stage.xvfb.terminate();
        s.stage.xvfb.waitForFinished(3000);
    }
    return 0;
}
