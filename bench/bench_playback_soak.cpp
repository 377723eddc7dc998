// Playback soak: the real engine and playback controller, with the system
// media controls speaking MPRIS on a private session bus, play short
// streamed clips from a stand-in on its own thread: first a run of
// automatic changes (each clip plays to its end and the next one takes
// over), then a run of quick skips sent as MPRIS Next over D-Bus by a
// second connection. Prints resident memory after the first 100 changes and
// at the end. The run happens in a child process, so a crash is reported
// (with its signal) instead of ending the benchmark silently.
//   bench_playback_soak [--changes N] [--skips N] [--clip-ms MS]
//   (defaults 2000, 2000, 750; VEXA_BENCH_QUICK=1: 200, 200). The engine
//   takes ends of track closer than 700 ms apart for one, so a clip lasts
//   longer than that; the automatic run takes changes x clip time.
// Build it with ASan/UBSan for the crash figure (see docs/ARCHITECTURE.md).
#include "platform/detach.h"
#include "reproductores/playback_controller.h"
#include "reproductores/smtc_controller.h"
#include "measure_support.h"
#include "standin_server.h"
#include "widgets/audio_pc.h"
#include "widgets/audio_selector.h"
#include "widgets/song.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <functional>

namespace {
constexpr int kRate = 44100;
constexpr int kFirstChanges = 100;

qint64 residentBytes() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

// A stereo 16-bit WAV tone of `ms` milliseconds.
QByteArray toneWav(int ms, double hz) {
    const int frames = kRate * ms / 1000;
    QByteArray pcm(frames * 4, Qt::Uninitialized);
    auto* out = reinterpret_cast<qint16*>(pcm.data());
    for (int i = 0; i < frames; ++i) {
        const auto v = qint16(std::lround(8000.0 * std::sin(2.0 * M_PI * hz * i / kRate)));
        out[2 * i] = out[2 * i + 1] = v;
    }
    return bench::stereoWav(pcm, kRate);
}

// The stand-in on a thread of its own, serving the clip at every /soak/ address.
class SoakStandin {
public:
    explicit SoakStandin(const QString& clipPath) {
        m_thread.start();
        m_side.moveToThread(&m_thread);
        run([this, clipPath] {
            m_server = new StandinServer();
            m_server->on("GET", QStringLiteral("/soak/*"),
                         [clipPath](StandinRequest&) { return StandinReply::file(clipPath, "audio/wav"); });
            m_port = m_server->start(0);
        });
    }
    ~SoakStandin() {
        run([this] { delete m_server; });
        m_thread.quit();
        m_thread.wait();
    }
    void run(const std::function<void()>& fn) { QMetaObject::invokeMethod(&m_side, fn, Qt::BlockingQueuedConnection); }
    quint16 port() const { return m_port; }
    // The request log would grow with the run and blur the client's figures.
    void forget() {
        run([this] { m_server->clearRequests(); });
    }

private:
    QThread m_thread;
    QObject m_side;
    StandinServer* m_server = nullptr;
    quint16 m_port = 0;
};

// Runs the event loop until `done`, sleeping between events (a tick wakes
// it at least every 5 ms), so the bench itself burns no CPU while it waits.
bool spinUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    QTimer tick;
    tick.start(5);
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

int valueOf(const QStringList& args, const QString& name, int fallback) {
    const int i = args.indexOf(name);
    return i >= 0 && i + 1 < args.size() ? args[i + 1].toInt() : fallback;
}

int runSoak(const QStringList& args) {
    const bool quick = qEnvironmentVariableIntValue("VEXA_BENCH_QUICK") == 1;
    const int changes = valueOf(args, QStringLiteral("--changes"), quick ? 200 : 2000);
    const int skips = valueOf(args, QStringLiteral("--skips"), quick ? 200 : 2000);
    const int clipMs = valueOf(args, QStringLiteral("--clip-ms"), 750);

    QTemporaryDir dir;
    const QString clipPath = dir.filePath(QStringLiteral("clip.wav"));
    {
        QFile f(clipPath);
        if (!f.open(QIODevice::WriteOnly)) return 2;
        f.write(toneWav(clipMs, 440.0));
    }
    SoakStandin standin(clipPath);
    if (!standin.port()) {
        std::printf("stand-in did not start\n");
        return 2;
    }

    auto engine = std::make_unique<PcAudioService>();
    PcAudioService* pc = engine.get();
    setAudioServiceGlobalForTests(std::move(engine));
    bool started = false;
    detach([](bool* done) -> QCoro::Task<void> {
        co_await initializeAudio();
        *done = true;
    }(&started));
    if (!spinUntil([&] { return started; }, 20000)) return 2;
    PlaybackController& controller = PlaybackController::instance();
    controller.initializeListeners();
    QString smtcError = QStringLiteral("?");
    bool smtcDone = false;
    detach([](QString* error, bool* done) -> QCoro::Task<void> {
        *error = co_await SMTCController::instance().init();
        *done = true;
    }(&smtcError, &smtcDone));
    if (!spinUntil([&] { return smtcDone; }, 20000) || !smtcError.isEmpty()) {
        std::printf("media controls did not start: %s\n", qPrintable(smtcError));
        return 2;
    }

    // One queue long enough for both runs; each song has its own address.
    const int total = changes + skips + 2;
    SongList queue;
    for (int i = 1; i <= total; ++i) {
        Json m = {{"id", i},
                  {"title", QStringLiteral("Clip %1").arg(i).toStdString()},
                  {"mediaKey", QStringLiteral("http://127.0.0.1:%1/soak/%2.wav").arg(standin.port()).arg(i).toStdString()}};
        queue.append(Song::fromJson(m));
    }
    int seen = 0;
    SongPtr last;
    auto current = [&] { return pc->currentSongNotifier.value(); };
    auto countChange = [&] {
        const SongPtr now = current();
        if (now && now != last) {
            last = now;
            ++seen;
            return true;
        }
        return false;
    };
    detach(controller.playSong(queue[0], 0, queue));
    if (!spinUntil([&] { return current() == queue[0]; }, 20000)) {
        std::printf("the first clip did not start\n");
        return 3;
    }
    countChange();

    qint64 rssAfterFirst = -1;
    QElapsedTimer clock;
    clock.start();
    // Automatic changes: every clip plays out and the next takes over.
    while (seen - 1 < changes) {
        if (!spinUntil(countChange, 20000)) {
            std::printf("stalled after %d automatic changes\n", seen - 1);
            return 3;
        }
        if (seen - 1 == kFirstChanges) rssAfterFirst = residentBytes();
        if ((seen - 1) % 100 == 0) standin.forget();
    }
    const qint64 autoMs = clock.elapsed();

    // Quick skips through MPRIS, from a connection of another client.
    QDBusConnection remote = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("soak-remote"));
    clock.restart();
    int skipped = 0;
    while (skipped < skips) {
        const QDBusMessage next = QDBusMessage::createMethodCall(
            QStringLiteral("org.mpris.MediaPlayer2.vexa"), QStringLiteral("/org/mpris/MediaPlayer2"),
            QStringLiteral("org.mpris.MediaPlayer2.Player"), QStringLiteral("Next"));
        remote.asyncCall(next);
        if (!spinUntil(countChange, 20000)) {
            std::printf("stalled after %d skips\n", skipped);
            return 3;
        }
        ++skipped;
        if (skipped % 100 == 0) standin.forget();
    }
    const qint64 skipMs = clock.elapsed();
    const qint64 rssEnd = residentBytes();
    std::printf("automatic changes: %d in %.1f s; MPRIS skips: %d in %.1f s\n", changes, autoMs / 1000.0, skipped,
                skipMs / 1000.0);
    std::printf("resident memory after %d changes: %.1f MB; after %d: %.1f MB (%+.1f MB)\n", kFirstChanges,
                rssAfterFirst / 1048576.0, changes + skipped, rssEnd / 1048576.0,
                (rssEnd - rssAfterFirst) / 1048576.0);
    std::fflush(stdout);
    detach(controller.pauseLocalPlayback());
    SMTCController::resetForTests();
    PlaybackController::resetForTests();
    setAudioServiceGlobalForTests(nullptr);
    return 0;
}
}  // namespace

int main(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    if (args.contains(QStringLiteral("--child"))) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return runSoak(args);
    }
    QCoreApplication app(argc, argv);
    // The child gets a private session bus and its own home, so neither the
    // desktop's media controls nor its settings are touched.
    QTemporaryDir home;
    QProcess bus;
    bus.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1"});
    if (!bus.waitForStarted() || !bus.waitForReadyRead(10000)) {
        std::printf("bench_playback_soak: no dbus-daemon\n");
        return 0;
    }
    const QString address = QString::fromUtf8(bus.readLine()).trimmed();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), QStringList(args) << QStringLiteral("--child"));
    child.waitForFinished(-1);
    bus.kill();
    bus.waitForFinished();
    if (child.exitStatus() == QProcess::CrashExit)
        std::printf("crashes: 1 (the run ended by a signal)\n");
    else if (child.exitCode() != 0)
        std::printf("crashes: 0; the run failed (exit %d)\n", child.exitCode());
    else
        std::printf("crashes: 0\n");
    return 0;
}
