/*
 * Records sound from a GStreamer source element into a 16-bit PCM WAV file. start() creates the
 * file, writes a header with a zero length and runs a pipeline that converts the input and ends in
 * an appsink. Its callback, onSample(), appends samples on the streaming thread, sharing the file
 * state with the caller's thread under Impl::lock. stop() ends that thread, writes the real length
 * into the header and hands over the path, while release() and the destructor discard an
 * unfinished recording. The audio_recording helpers choose the folder and file name and build the
 * header.
 */
#include "services/audio_recorder.h"

#include "platform/logging.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <QDir>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QtEndian>

#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// A recording never grows past this (the page records 6 s): a stuck stop
// cannot fill the disk.
constexpr quint32 kMaxDataSeconds = 60;

// mkpath() also succeeds on an existing folder, so the result is checked. lstat() does not follow
// a symbolic link in the last position, so a link is refused even when it points to a folder, as
// is a folder of another user. The mode is then set to 0700 whatever it was before.
bool ownerOnlyFolder(const QString& path) {
    if (path.isEmpty() || !QDir().mkpath(path)) return false;
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return false;
    return ::chmod(QFile::encodeName(path).constData(), 0700) == 0;
}

// write() may take only part of the data: if it accepts 600 of 1000 bytes, the loop goes on with
// the other 400. An interrupted call is repeated. On false, part of the data may already be in the
// file.
bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}
}  // namespace

namespace audio_recording {

// Tries the session's runtime folder first, then the user's cache folder. An empty result means
// neither could be made owner-only, and callers must then not record.
QString privateFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir()) {
        const QString folder = runtime + QStringLiteral("/vexa_music");
        if (ownerOnlyFolder(folder)) return folder;
    }
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (!cache.isEmpty()) {
        const QString folder = cache + QStringLiteral("/vexa_music/identify");
        // The parent is handled first, so both levels end up owner-only and not just the innermost
        // one.
        if (ownerOnlyFolder(QFileInfo(folder).path()) && ownerOnlyFolder(folder)) return folder;
    }
    return QString();
}

QString newRecordingPath() {
    const QString folder = privateFolder();
    if (folder.isEmpty()) return QString();
    const quint64 a = QRandomGenerator::system()->generate64();
    const quint64 b = QRandomGenerator::system()->generate64();
    // Each number is padded to 16 hex digits, so 255 gives "00000000000000ff" and the random part
    // is always 32 characters long. arg() runs on the file name before the folder is joined, so a
    // "%1" in the folder's path is not replaced.
    return folder + QStringLiteral("/identify-%1%2.wav").arg(a, 16, 16, QLatin1Char('0')).arg(b, 16, 16, QLatin1Char('0'));
}

// Fails with -1 if anything already exists at the path, a symbolic link included, so no existing
// file is overwritten. The caller owns the descriptor, which child programs do not inherit across
// exec.
int openExclusively(const QString& path) {
    if (path.isEmpty()) return -1;
    return ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

// Builds the 44-byte header for 16-bit little-endian samples. For 44100 Hz mono, the block is 2
// bytes and the byte rate 88200.
QByteArray wavHeader(int sampleRate, int channels, quint32 dataBytes) {
    QByteArray h(44, '\0');
    char* p = h.data();
    auto u32 = [&](int at, quint32 v) { qToLittleEndian<quint32>(v, p + at); };
    auto u16 = [&](int at, quint16 v) { qToLittleEndian<quint16>(v, p + at); };
    const quint16 blockAlign = quint16(channels * 2);
    memcpy(p, "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36, plus the data. One second at
    // 88200 bytes gives 88236.
    u32(4, 36 + dataBytes);
    memcpy(p + 8, "WAVEfmt ", 8);
    u32(16, 16);
    u16(20, 1);  // PCM
    u16(22, quint16(channels));
    u32(24, quint32(sampleRate));
    u32(28, quint32(sampleRate) * blockAlign);
    u16(32, blockAlign);
    u16(34, 16);
    memcpy(p + 36, "data", 4);
    u32(40, dataBytes);
    return h;
}

}  // namespace audio_recording

struct GstAudioRecorder::Impl {
    QByteArray source;
    // Not null exactly while a recording is running; isRecording() and stop() rely on this.
    GstElement* pipeline = nullptr;
    std::mutex lock;  // the streaming thread writes, the UI thread stops
    int fd = -1;
    QString path;
    AudioRecorderConfig config;
    // Never exceeds maxBytes, so the unsigned subtraction in onSample() cannot wrap.
    quint32 dataBytes = 0;
    quint32 maxBytes = 0;
    // Stays set until the next start(): after one failed write nothing more is written, and stop()
    // rejects the file.
    bool failed = false;

    // Runs on the streaming thread. Once the size limit is reached, further samples are dropped
    // but the flow still returns OK, so the recording keeps its first part and stop() succeeds.
    static GstFlowReturn onSample(GstAppSink* sink, gpointer user) {
        auto* self = static_cast<Impl*>(user);
        GstSample* sample = gst_app_sink_pull_sample(sink);
        if (!sample) return GST_FLOW_EOS;
        if (GstBuffer* buffer = gst_sample_get_buffer(sample)) {
            GstMapInfo map;
            if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
                std::lock_guard<std::mutex> guard(self->lock);
                if (self->fd >= 0 && !self->failed) {
                    const quint32 room = self->maxBytes - self->dataBytes;
                    const quint32 n = quint32(qMin<gsize>(map.size, room));
                    if (n > 0 && writeAll(self->fd, reinterpret_cast<const char*>(map.data), n))
                        self->dataBytes += n;
                    else if (n > 0)
                        self->failed = true;
                }
                gst_buffer_unmap(buffer, &map);
            }
        }
        // A pulled sample belongs to the caller, so it is released here on each path that got one.
        gst_sample_unref(sample);
        return GST_FLOW_OK;
    }

    // Must be called without holding `lock`: the state change waits for the streaming thread,
    // which may itself be waiting for the lock in onSample(), and both would hang. Once it
    // returns, no further sample is written.
    void teardown() {
        if (pipeline) {
            gst_element_set_state(pipeline, GST_STATE_NULL);  // joins the streaming thread
            gst_object_unref(pipeline);
            pipeline = nullptr;
        }
    }
    void discard() {
        teardown();
        std::lock_guard<std::mutex> guard(lock);
        // The file is deleted only while its descriptor is open. stop() closes it and clears the
        // path, so a finished recording survives a later release().
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
            QFile::remove(path);
        }
        path.clear();
    }
};

GstAudioRecorder::GstAudioRecorder(QByteArray source) : d(std::make_unique<Impl>()) {
    d->source = std::move(source);
    if (!gst_is_initialized()) gst_init(nullptr, nullptr);
}

GstAudioRecorder::~GstAudioRecorder() { release(); }

bool GstAudioRecorder::hasPermission() {
    GstElement* src = gst_element_factory_make(d->source.constData(), nullptr);
    if (!src) return false;
    // Reaching READY connects to the sound server: no server, no microphone.
    const bool ok = gst_element_set_state(src, GST_STATE_READY) == GST_STATE_CHANGE_SUCCESS;
    // GStreamer requires an element to be back in the NULL state before its last reference is
    // dropped.
    gst_element_set_state(src, GST_STATE_NULL);
    gst_object_unref(src);
    return ok;
}

bool GstAudioRecorder::isRecording() const { return d->pipeline != nullptr; }

bool GstAudioRecorder::start(const QString& path, const AudioRecorderConfig& config) {
    // A second start leaves the running recording untouched, and its file is not created.
    if (d->pipeline) {
        VWARN << QStringLiteral("⚠️ [MIC] Ya hay una grabación en curso");
        return false;
    }
    const int fd = audio_recording::openExclusively(path);
    if (fd < 0) {
        VWARN << QStringLiteral("❌ [MIC] No se pudo crear el archivo de grabación");
        return false;
    }
    // The zero-length header reserves the first 44 bytes, so samples land behind it and stop() can
    // overwrite it in place.
    const QByteArray header = audio_recording::wavHeader(config.sampleRate, config.channels, 0);
    if (!writeAll(fd, header.constData(), size_t(header.size()))) {
        ::close(fd);
        QFile::remove(path);
        return false;
    }
    {
        // The state is complete before the pipeline exists, because samples may arrive as soon as
        // it plays. From here on the descriptor belongs to Impl, and the failure paths below use
        // discard() to close and delete the file.
        std::lock_guard<std::mutex> guard(d->lock);
        d->fd = fd;
        d->path = path;
        d->config = config;
        d->dataBytes = 0;
        // At 44100 Hz mono this is 60 * 44100 * 1 * 2 = 5,292,000 bytes.
        d->maxBytes = kMaxDataSeconds * quint32(config.sampleRate) * quint32(config.channels) * 2;
        d->failed = false;
    }
    GstElement* pipeline = gst_pipeline_new("vexa-recorder");
    GstElement* src = gst_element_factory_make(d->source.constData(), nullptr);
    GstElement* convert = gst_element_factory_make("audioconvert", nullptr);
    GstElement* resample = gst_element_factory_make("audioresample", nullptr);
    GstElement* sink = gst_element_factory_make("appsink", nullptr);
    if (!pipeline || !src || !convert || !resample || !sink) {
        // The elements are not in the pipeline yet, so each one is released separately. After
        // gst_bin_add_many() the pipeline owns them, and releasing it is enough.
        for (GstElement* e : {src, convert, resample, sink})
            if (e) gst_object_unref(e);
        if (pipeline) gst_object_unref(pipeline);
        d->discard();
        return false;
    }
    gst_bin_add_many(GST_BIN(pipeline), src, convert, resample, sink, nullptr);
    // The caps must match what wavHeader() declares; audioconvert and audioresample adapt whatever
    // the source delivers.
    GstCaps* caps = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "layout", G_TYPE_STRING,
                                        "interleaved", "rate", G_TYPE_INT, config.sampleRate, "channels", G_TYPE_INT,
                                        config.channels, nullptr);
    gst_app_sink_set_caps(GST_APP_SINK(sink), caps);
    gst_caps_unref(caps);
    // Samples are passed on as they arrive instead of being held back for the pipeline clock.
    g_object_set(sink, "sync", FALSE, nullptr);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = &Impl::onSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, d.get(), nullptr);
    // Set before linking and starting, so that discard() can take the pipeline down if either
    // fails.
    d->pipeline = pipeline;
    if (!gst_element_link_many(src, convert, resample, sink, nullptr) ||
        gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        VWARN << QStringLiteral("❌ [MIC] No se pudo iniciar la grabación");
        d->discard();
        return false;
    }
    VLOG << QStringLiteral("🎙️ [MIC] Grabando");
    return true;
}

std::optional<QString> GstAudioRecorder::stop() {
    if (!d->pipeline) return std::nullopt;
    // Comes before the lock is taken, as teardown() requires, and makes dataBytes final before it
    // goes into the header.
    d->teardown();
    std::lock_guard<std::mutex> guard(d->lock);
    const QByteArray header = audio_recording::wavHeader(d->config.sampleRate, d->config.channels, d->dataBytes);
    // pwrite() replaces the header at offset 0. Six seconds at 44100 Hz mono are 529,200 data
    // bytes, so the RIFF size becomes 529,236. fsync() has to succeed too before the path is
    // reported.
    const bool ok = !d->failed && ::pwrite(d->fd, header.constData(), size_t(header.size()), 0) == header.size() &&
                    ::fsync(d->fd) == 0;
    ::close(d->fd);
    d->fd = -1;
    const QString path = d->path;
    // With the path cleared, the file belongs to the caller, who has to delete it.
    d->path.clear();
    if (!ok) {
        QFile::remove(path);
        VWARN << QStringLiteral("❌ [MIC] La grabación no se pudo guardar");
        return std::nullopt;
    }
    VLOG << QStringLiteral("🎙️ [MIC] Grabación terminada: ") + QString::number(d->dataBytes) + QStringLiteral(" bytes");
    return path;
}

void GstAudioRecorder::release() { d->discard(); }
