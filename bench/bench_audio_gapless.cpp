// What the listener hears at a change of song, measured from the sound
// server: the output of the default device (scripts/bench starts a private
// PulseAudio server whose default sink is a null sink) is recorded from the
// sink's monitor while our engine, and then a plain playbin on the same
// files, play tone clips: WAV, FLAC and MP3, local files and streams from the
// stand-in. For each case it prints the silence at the join (samples), the
// audio lost from either song (ms) and the time from the call to the first
// audible sample (ms).
//   bench_audio_gapless [--quick]   (--quick or VEXA_BENCH_QUICK=1 leaves out
//   the 60 s waits)
#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include "monitor_recorder.h"
#include "platform/preferences_store.h"
#include "services/app_api_config.h"
#include "standin_server.h"
#include "widgets/audio_output_gst.h"
#include "widgets/audio_pc.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>

namespace {
constexpr int kRate = 44100;
constexpr int kQuiet = 300;  // |sample| at or below this is silence
constexpr double kAmp1 = 0.3, kAmp2 = 0.6;

std::int64_t nowNs() {
    GstClock* c = gst_system_clock_obtain();
    const auto t = std::int64_t(gst_clock_get_time(c));
    gst_object_unref(c);
    return t;
}

void spin(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}
bool spinUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Records the monitor of the default sink (the left channel is read).
struct Recorder : bench::MonitorRecorder {
    void start() {
        MonitorRecorder::start([] { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); });
        spin(200);
    }
};

// The recording cut into the sounding stretches of clip 1 and clip 2.
struct Heard {
    qint64 firstAudible = -1;  // index of the first audible sample
    qint64 join = -1;          // first sample of clip 2's loudness
    qint64 silenceAtJoin = 0;  // longest quiet run between clip 1's start and clip 2
    qint64 clip1End = -1, clip2Start = -1, lastAudible = -1;
    qint64 quietInside = 0;    // longest quiet run inside clip 2 after its start
};

Heard analyse(const std::vector<std::int16_t>& x, bool twoClips) {
    Heard h;
    const qint64 n = qint64(x.size());
    for (qint64 i = 0; i < n; ++i)
        if (std::abs(x[size_t(i)]) > kQuiet) {
            h.firstAudible = i;
            break;
        }
    for (qint64 i = n - 1; i >= 0; --i)
        if (std::abs(x[size_t(i)]) > kQuiet) {
            h.lastAudible = i;
            break;
        }
    if (h.firstAudible < 0) return h;
    if (!twoClips) return h;
    const int threshold = int(32767 * (kAmp1 + kAmp2) / 2);
    // Clip 2's loudness, held: a lone spike (a decoder's click) is no join.
    auto loud = [&](qint64 i) { return std::abs(x[size_t(i)]) > threshold; };
    for (qint64 i = h.firstAudible; i + 100 < n; ++i) {
        if (!loud(i)) continue;
        int held = 0;
        for (qint64 k = i + 1; k <= i + 100; ++k) held += loud(k);
        if (held >= 20) {
            h.join = i;
            break;
        }
    }
    if (h.join < 0) return h;
    // Back from the join to the last sample of clip 1 over any quiet run.
    qint64 i = h.join;
    // Step back over clip 2's first rising quarter period.
    while (i > h.firstAudible && std::abs(x[size_t(i)]) > kQuiet) --i;
    qint64 quietEnd = i;
    while (i > h.firstAudible && std::abs(x[size_t(i)]) <= kQuiet) --i;
    const qint64 run = quietEnd - i;
    h.silenceAtJoin = run > 2 ? run : 0;  // a sine crosses zero in one or two samples
    h.clip1End = run > 2 ? i + 1 : h.join;
    h.clip2Start = run > 2 ? quietEnd + 1 : h.join;
    return h;
}

QString clipPath(const QString& dir, const QString& name) { return QDir(dir).filePath(name); }

bool encode(const QString& path, double seconds, double freq, double amp, const QString& format) {
    if (format == QLatin1String("mp3")) {
        // The MP3 encoder every listener's files come from writes the
        // encoder's delay and padding in its Info tag, and decoders trim them:
        // without the tag every player would sound the padding's silence.
        const QString wav = path + QStringLiteral(".wav");
        if (!encode(wav, seconds, freq, amp, QStringLiteral("wav"))) return false;
        const int rc = QProcess::execute(QStringLiteral("lame"), {QStringLiteral("--silent"), QStringLiteral("--cbr"),
                                                                 QStringLiteral("-b"), QStringLiteral("192"), wav, path});
        QFile::remove(wav);
        return rc == 0;
    }
    const int buffers = int(seconds * 100);
    QString enc;
    if (format == QLatin1String("wav")) enc = QStringLiteral("wavenc");
    else enc = QStringLiteral("flacenc");
    const QString desc = QStringLiteral(
                             "audiotestsrc wave=sine freq=%1 volume=%2 samplesperbuffer=441 num-buffers=%3 ! "
                             "audio/x-raw,format=S16LE,rate=44100,channels=2 ! %4 ! filesink location=%5")
                             .arg(freq)
                             .arg(amp)
                             .arg(buffers)
                             .arg(enc, path);
    GstElement* p = gst_parse_launch(desc.toUtf8().constData(), nullptr);
    if (!p) return false;
    gst_element_set_state(p, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(p);
    GstMessage* m = gst_bus_timed_pop_filtered(bus, 60 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool ok = m && GST_MESSAGE_TYPE(m) == GST_MESSAGE_EOS;
    if (m) gst_message_unref(m);
    gst_object_unref(bus);
    gst_element_set_state(p, GST_STATE_NULL);
    gst_object_unref(p);
    return ok;
}

enum class Case { autoChange, next, pause };

struct Row {
    QString name;
    qint64 silence = -1;
    double lost1 = 0, lost2 = 0, click = 0, second = 0;
};

// One player under test: ours or playbin.
struct Subject {
    virtual ~Subject() = default;
    virtual void play(const QString& a, const QString& b) = 0;  // b empty: one song
    virtual void next() = 0;
    virtual void togglePause() = 0;
    virtual bool ended() = 0;
    virtual void reset() = 0;
};

SongPtr song(const QString& id, const QString& source) {
    Song::Init init;
    init.id = id;
    init.title = QStringLiteral("Tono ") + id;
    if (source.startsWith(QLatin1String("http"))) init.mediaKey = source;
    else init.mediaKeyOffline = source;
    return Song::make(init);
}

QCoro::Task<void> drop(QCoro::Task<EngineResult> t) { co_await std::move(t); }

struct Ours : Subject {
    PcAudioService engine;
    Ours() {
        QCoro::waitFor(drop(engine.init()));
        if (qEnvironmentVariableIsSet("VEXA_BENCH_TRACE")) {
            QObject::connect(&engine.isPlayingNotifier, &NotifierBase::changed, [this] {
                std::printf("  [%lld] playing=%d\n", (long long)(nowNs() / 1000000), int(engine.isPlaying));
            });
            QObject::connect(&engine.currentSongNotifier, &NotifierBase::changed, [this] {
                const auto s = engine.currentSongNotifier.value();
                std::printf("  [%lld] song=%s\n", (long long)(nowNs() / 1000000), s ? qPrintable(s->id) : "-");
            });
        }
    }
    void play(const QString& a, const QString& b) override {
        SongList q{song(QStringLiteral("a"), a)};
        if (!b.isEmpty()) q << song(QStringLiteral("b"), b);
        QCoro::waitFor(drop(engine.playQueueList(q, 0)));
    }
    void next() override {
        if (qEnvironmentVariableIsSet("VEXA_BENCH_TRACE")) std::printf("  [%lld] next\n", (long long)(nowNs() / 1000000));
        QCoro::waitFor(drop(engine.skipNext()));
    }
    void togglePause() override { QCoro::waitFor(drop(engine.togglePlayPause())); }
    bool ended() override {
        const auto q = engine.engineQueue();
        return !engine.isPlaying && !q.isEmpty() && engine.currentSongNotifier.value() == q.last();
    }
    void reset() override {}
};

struct Playbin : Subject {
    GstElement* bin = gst_element_factory_make("playbin", nullptr);
    std::mutex mutex;
    QString queued;
    bool paused = false;
    Playbin() {
        g_object_set(bin, "flags", 0x2, nullptr);
        g_signal_connect(bin, "about-to-finish", G_CALLBACK(+[](GstElement* e, gpointer data) {
                             auto* self = static_cast<Playbin*>(data);
                             std::lock_guard lock(self->mutex);
                             if (self->queued.isEmpty()) return;
                             g_object_set(e, "uri", self->queued.toUtf8().constData(), nullptr);
                             self->queued.clear();
                         }),
                         this);
    }
    ~Playbin() override {
        gst_element_set_state(bin, GST_STATE_NULL);
        gst_object_unref(bin);
    }
    static QString uri(const QString& s) { return s.startsWith(QLatin1String("http")) ? s : QUrl::fromLocalFile(s).toString(); }
    // Drops the end of stream of an earlier case still waiting on the bus.
    void forgetMessages() {
        GstBus* bus = gst_element_get_bus(bin);
        gst_bus_set_flushing(bus, TRUE);
        gst_bus_set_flushing(bus, FALSE);
        gst_object_unref(bus);
    }
    void play(const QString& a, const QString& b) override {
        gst_element_set_state(bin, GST_STATE_READY);
        forgetMessages();
        {
            std::lock_guard lock(mutex);
            queued = b.isEmpty() ? QString() : uri(b);
        }
        g_object_set(bin, "uri", uri(a).toUtf8().constData(), nullptr);
        gst_element_set_state(bin, GST_STATE_PLAYING);
    }
    void next() override {
        QString b;
        {
            std::lock_guard lock(mutex);
            b = queued;
            queued.clear();
        }
        gst_element_set_state(bin, GST_STATE_READY);
        forgetMessages();
        g_object_set(bin, "uri", b.toUtf8().constData(), nullptr);
        gst_element_set_state(bin, GST_STATE_PLAYING);
    }
    void togglePause() override {
        paused = !paused;
        gst_element_set_state(bin, paused ? GST_STATE_PAUSED : GST_STATE_PLAYING);
    }
    bool ended() override {
        GstBus* bus = gst_element_get_bus(bin);
        GstMessage* m = gst_bus_pop_filtered(bus, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        gst_object_unref(bus);
        if (!m) return false;
        gst_message_unref(m);
        return true;
    }
    void reset() override {
        gst_element_set_state(bin, GST_STATE_READY);
        paused = false;
    }
};

Row measure(const QString& label, Subject& s, Case c, const QString& a, double lenA, const QString& b, double lenB) {
    Recorder rec;
    rec.start();
    Row row;
    const std::int64_t clickNs = nowNs();
    std::int64_t secondNs = 0;
    if (c == Case::autoChange) {
        s.play(a, b);
        spinUntil([&] { return s.ended(); }, int((lenA + lenB) * 1000) + 20000);
    } else if (c == Case::next) {
        s.play(a, b);
        spin(1500);
        secondNs = nowNs();
        s.next();
        spinUntil([&] { return s.ended(); }, int(lenB * 1000) + 20000);
    } else {
        s.play(a, QString());
        spin(1000);
        s.togglePause();
        spin(10000);
        secondNs = nowNs();
        s.togglePause();
        spinUntil([&] { return s.ended(); }, int(lenA * 1000) + 20000);
    }
    spin(500);
    rec.stop();
    s.reset();
    std::lock_guard lock(rec.mutex);
    // VEXA_BENCH_DUMP=<folder> keeps each recording (left channel, raw S16LE).
    if (const QString dump = qEnvironmentVariable("VEXA_BENCH_DUMP"); !dump.isEmpty()) {
        QFile f(QDir(dump).filePath(QString(label).replace(QRegularExpression(QStringLiteral("[^a-z0-9]+")), QStringLiteral("_")) + QStringLiteral(".raw")));
        if (f.open(QIODevice::WriteOnly)) f.write(reinterpret_cast<const char*>(rec.left.data()), qint64(rec.left.size() * 2));
    }
    const Heard h = analyse(rec.left, c != Case::pause);
    if (h.firstAudible < 0) return row;
    row.click = double(rec.timeOf(h.firstAudible) - clickNs) / 1e6;
    if (c == Case::autoChange && h.join >= 0) {
        row.silence = h.silenceAtJoin;
        row.lost1 = lenA * 1000 - double(h.clip1End - h.firstAudible) * 1000 / kRate;
        row.lost2 = lenB * 1000 - double(h.lastAudible + 1 - h.clip2Start) * 1000 / kRate;
    } else if (c == Case::next && h.join >= 0) {
        row.silence = h.silenceAtJoin;
        row.lost2 = lenB * 1000 - double(h.lastAudible + 1 - h.clip2Start) * 1000 / kRate;
        row.second = double(rec.timeOf(h.clip2Start) - secondNs) / 1e6;
    } else if (c == Case::pause) {
        // Everything audible, less the pause, is the clip: what is missing
        // or added is the pause's inexactness.
        qint64 audible = 0, longestQuiet = 0, run = 0, resumeAt = -1;
        for (qint64 i = h.firstAudible; i <= h.lastAudible; ++i) {
            if (std::abs(rec.left[size_t(i)]) > kQuiet) {
                if (run > longestQuiet) {
                    longestQuiet = run;
                    resumeAt = i;
                }
                run = 0;
                ++audible;
            } else {
                ++run;
            }
        }
        // Quiet samples that are zero crossings of the tone count as heard.
        const qint64 heard = h.lastAudible + 1 - h.firstAudible - longestQuiet;
        Q_UNUSED(audible);
        row.lost1 = lenA * 1000 - double(heard) * 1000 / kRate;
        if (resumeAt >= 0) row.second = double(rec.timeOf(resumeAt) - secondNs) / 1e6;
        row.silence = longestQuiet;
    }
    return row;
}

void print(const QString& subject, const QString& what, const Row& r, Case c) {
    const char* second = c == Case::next ? "next->audible" : c == Case::pause ? "resume->audible" : "";
    if (c == Case::pause)
        std::printf("%-8s %-34s pause gap %8lld samples  lost/added %7.1f ms  click->audible %6.1f ms  %s %6.1f ms\n",
                    qPrintable(subject), qPrintable(what), static_cast<long long>(r.silence), r.lost1, r.click,
                    second, r.second);
    else
        std::printf("%-8s %-34s join silence %6lld samples  lost 1: %7.1f ms  lost 2: %7.1f ms  click->audible %6.1f ms %s%s\n",
                    qPrintable(subject), qPrintable(what), static_cast<long long>(r.silence), r.lost1, r.lost2, r.click,
                    second, c == Case::next ? qPrintable(QStringLiteral(" %1 ms").arg(r.second, 0, 'f', 1)) : "");
    std::fflush(stdout);
}
}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("VEXA_BENCH_MONITOR")) {
        std::printf("bench_audio_gapless: no recording source (scripts/bench starts the sound server)\n");
        return 0;
    }
    const bool quick = app.arguments().contains(QStringLiteral("--quick")) ||
                       qEnvironmentVariableIntValue("VEXA_BENCH_QUICK") == 1;
    GstAudioOutput::ensureGstreamer();
    QTemporaryDir dir;
    PreferencesStore::openInstanceAt(QDir(dir.path()).filePath(QStringLiteral("prefs")));
    const QString root = dir.path();
    // The clips of the format being measured, by name; the engine's resolver
    // names every stream ".mp3", so the extension asked for is not used.
    QString currentFormat;
    std::mutex formatLock;
    // The stand-in plays a remote service: it serves from a thread of its
    // own, so reading and sending a long clip never holds up the engine's
    // thread, as a server on another machine would not. It is gone before
    // the names its route reads.
    QThread serverThread;
    serverThread.start();
    QObject serverContext;
    serverContext.moveToThread(&serverThread);
    std::unique_ptr<StandinServer> server;
    QMetaObject::invokeMethod(
        &serverContext,
        [&] {
            server = std::make_unique<StandinServer>();
            if (server->start(0) == 0) {
                server.reset();
                return;
            }
            server->on("GET", QStringLiteral("/bench/{file}"), [&root, &currentFormat, &formatLock](StandinRequest& r) {
                const QString stem = r.params.value(QStringLiteral("file")).section(QLatin1Char('.'), 0, 0);
                if (stem.isEmpty() || stem.contains(QLatin1Char('/'))) return StandinReply::notFound();
                QString format;
                {
                    std::lock_guard lock(formatLock);
                    format = currentFormat;
                }
                const QByteArray type = format == QLatin1String("wav")    ? "audio/wav"
                                        : format == QLatin1String("flac") ? "audio/flac"
                                                                          : "audio/mpeg";
                return StandinReply::file(QDir(root).filePath(stem + "." + format), type);
            });
        },
        Qt::BlockingQueuedConnection);
    auto stopServer = qScopeGuard([&] {
        QMetaObject::invokeMethod(&serverContext, [&] { server.reset(); }, Qt::BlockingQueuedConnection);
        serverThread.quit();
        serverThread.wait();
    });
    if (!server) return 1;
    qputenv("VEXA_BASE_URL", (server->apiBaseUrl() + QStringLiteral("/")).toUtf8());
    AppApiConfig::resetForTests();

    QStringList formats{QStringLiteral("wav"), QStringLiteral("flac"), QStringLiteral("mp3")};
    // VEXA_BENCH_FORMATS=wav,mp3 measures only those.
    if (const QString only = qEnvironmentVariable("VEXA_BENCH_FORMATS"); !only.isEmpty())
        formats = only.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& f : formats) {
        bool ok = encode(clipPath(root, "a3." + f), 3, 440, kAmp1, f) && encode(clipPath(root, "b3." + f), 3, 660, kAmp2, f);
        if (!quick) ok = ok && encode(clipPath(root, "a60." + f), 60, 440, kAmp1, f);
        if (!ok) {
            std::printf("could not encode the %s clips\n", qPrintable(f));
            return 1;
        }
    }
    std::printf("recording %s; silence = run of |sample| <= %d at 44.1 kHz\n", qgetenv("VEXA_BENCH_MONITOR").constData(),
                kQuiet);
    Ours ours;
    Playbin playbin;
    struct Plan {
        QString what;
        Case c;
        QString a;
        double lenA;
    };
    for (const QString& where : {QStringLiteral("local"), QStringLiteral("stream")}) {
        for (const QString& f : formats) {
            {
                std::lock_guard lock(formatLock);
                currentFormat = f;
            }
            auto src = [&](const QString& name) {
                return where == QLatin1String("local") ? clipPath(root, name + "." + f)
                                                       : server->baseUrl() + "/bench/" + name + "." + f;
            };
            QList<Plan> plans{{QStringLiteral("auto change, standby waited 3 s"), Case::autoChange, src("a3"), 3},
                              {QStringLiteral("user next mid-song"), Case::next, src("a3"), 3},
                              {QStringLiteral("pause 10 s, resume"), Case::pause, src("a3"), 3}};
            if (!quick) plans.insert(1, {QStringLiteral("auto change, standby waited 60 s"), Case::autoChange, src("a60"), 60});
            // Warm: decoders and the device are loaded once before measuring,
            // with the monitor recorded as during a measure: a null sink that
            // nobody records may hold what it was given and sound it later.
            Recorder warmRecorder;
            warmRecorder.start();
            for (Subject* s : {static_cast<Subject*>(&ours), static_cast<Subject*>(&playbin)}) {
                s->play(src("b3"), QString());
                spin(300);
                s->togglePause();
                s->reset();
                spin(500);
            }
            warmRecorder.stop();
            for (const Plan& p : plans) {
                const QString what = f + " " + where + ": " + p.what;
                for (Subject* s : {static_cast<Subject*>(&ours), static_cast<Subject*>(&playbin)}) {
                    const QString who = s == &ours ? QStringLiteral("vexa") : QStringLiteral("playbin");
                    const Row r = measure(who + " " + what, *s, p.c, p.a, p.lenA, src("b3"), 3);
                    print(who, what, r, p.c);
                }
            }
        }
    }
    return 0;
}
