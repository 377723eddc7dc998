#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include "widgets/audio_http_feed.h"

#include "platform/await_signal.h"
#include "platform/detach.h"
#include "platform/logging.h"
#include "services/download_service.h"

#include <QElapsedTimer>
#include <QPointer>
#include <mutex>

// What the appsrc's callbacks share with the feed. The lock is recursive: a
// push on the feed's thread may call enough-data back on that same thread.
// appsrc calls its callbacks without its own lock held, so this lock is
// always the outer one.
struct AudioFeedControl {
    std::recursive_mutex lock;
    QObject* target = nullptr;   // the feed, while it listens
    GstElement* appsrc = nullptr;  // referenced while attached
    bool wanted = true;
    quint64 seekSerial = 0;
    qint64 seekOffset = 0;

    ~AudioFeedControl() {
        if (appsrc) gst_object_unref(appsrc);
    }
    // Called under the lock.
    void poke() {
        if (QObject* t = target)
            QMetaObject::invokeMethod(
                t, [t] { Q_EMIT static_cast<AudioHttpFeed*>(t)->wake(); }, Qt::QueuedConnection);
    }
};

namespace {
using ControlRef = std::shared_ptr<AudioFeedControl>;

AudioFeedControl& controlOf(gpointer data) { return **static_cast<ControlRef*>(data); }

void onNeedData(GstAppSrc*, guint, gpointer data) {
    AudioFeedControl& c = controlOf(data);
    std::lock_guard guard(c.lock);
    c.wanted = true;
    c.poke();
}

void onEnoughData(GstAppSrc*, gpointer data) {
    AudioFeedControl& c = controlOf(data);
    std::lock_guard guard(c.lock);
    c.wanted = false;
}

gboolean onSeekData(GstAppSrc*, guint64 offset, gpointer data) {
    AudioFeedControl& c = controlOf(data);
    std::lock_guard guard(c.lock);
    // appsrc drops what it queued once this returns; whatever the feed still
    // holds from the old place carries the old serial and is not pushed.
    ++c.seekSerial;
    c.seekOffset = qint64(offset);
    c.wanted = true;
    c.poke();
    return TRUE;
}

void releaseControl(gpointer data) { delete static_cast<ControlRef*>(data); }

bool isSuccess(int status) { return status == 200 || status == 206; }

// "bytes 123-456/789" starts at 123.
std::optional<qint64> rangeStart(const QByteArray& contentRange) {
    QByteArray v = contentRange.trimmed();
    if (!v.toLower().startsWith("bytes ")) return std::nullopt;
    v = v.mid(6).trimmed();
    const int dash = v.indexOf('-');
    if (dash <= 0) return std::nullopt;
    bool ok = false;
    const qint64 first = v.left(dash).toLongLong(&ok);
    return ok ? std::optional<qint64>(first) : std::nullopt;
}
}  // namespace

AudioHttpFeed::AudioHttpFeed(QUrl url, QObject* parent)
    : QObject(parent), m_url(std::move(url)), m_control(std::make_shared<AudioFeedControl>()) {
    m_control->target = this;
}

AudioHttpFeed::~AudioHttpFeed() {
    detachSource();
    m_stream.reset();
}

HttpRequest AudioHttpFeed::requestFrom(qint64 offset) const {
    HttpRequest r;
    r.url = m_url;
    // Media may sit on a content network; each hop passes the address rule.
    r.crossOriginRedirects = true;
    // Offsets count the bytes as stored: no transfer coding on top.
    r.addHeader("Accept-Encoding", "identity");
    if (offset > 0) r.addHeader("Range", "bytes=" + QByteArray::number(offset) + '-');
    return r;
}

QCoro::Task<bool> AudioHttpFeed::open(std::optional<int> timeoutMs) {
    QPointer<AudioHttpFeed> self(this);
    m_stream = std::make_unique<HttpStream>(requestFrom(0));
    ++m_requests;
    HttpStream* stream = m_stream.get();
    const bool head = co_await stream->waitForHead(timeoutMs);
    if (!self) co_return false;
    if (!head) {
        m_error = stream->error().isEmpty() ? Http::timeoutError(timeoutMs.value_or(0)) : stream->error();
        co_return false;
    }
    if (stream->status() != 200) {
        m_error = QStringLiteral("HttpException: status %1").arg(stream->status());
        co_return false;
    }
    if (const QByteArray encoding = stream->header("Content-Encoding").trimmed().toLower();
        !encoding.isEmpty() && encoding != "identity") {
        m_error = QStringLiteral("HttpException: codificación de contenido no pedida (%1)")
                      .arg(QString::fromLatin1(encoding.left(40)));
        co_return false;
    }
    const qint64 cap = DownloadService::maxAudioBytes();
    if (stream->contentLength() > cap) {
        m_error = Http::tooLargeError(cap);
        co_return false;
    }
    m_size = stream->contentLength();
    co_return true;
}

void AudioHttpFeed::attachSource(GstElement* appsrc) {
    {
        std::lock_guard guard(m_control->lock);
        if (m_control->appsrc) gst_object_unref(m_control->appsrc);
        m_control->appsrc = GST_ELEMENT(gst_object_ref(appsrc));
        // Nothing goes in before the source asks: it starts with a seek to
        // its start, which drops whatever was queued before.
        m_control->wanted = false;
    }
    // Without a declared size the decoder cannot seek in bytes: a plain stream.
    const bool seekable = m_size > 0;
    g_object_set(appsrc, "format", GST_FORMAT_BYTES, "stream-type",
                 seekable ? GST_APP_STREAM_TYPE_SEEKABLE : GST_APP_STREAM_TYPE_STREAM, "size", gint64(m_size),
                 "max-bytes", guint64(kQueuedBytes), "block", FALSE, "emit-signals", FALSE, nullptr);
    GstAppSrcCallbacks callbacks{};
    callbacks.need_data = &onNeedData;
    callbacks.enough_data = &onEnoughData;
    callbacks.seek_data = &onSeekData;
    gst_app_src_set_callbacks(GST_APP_SRC(appsrc), &callbacks, new ControlRef(m_control), &releaseControl);
    if (!m_running) {
        m_running = true;
        detach(run());
    }
}

void AudioHttpFeed::detachSource() {
    std::lock_guard guard(m_control->lock);
    m_control->target = nullptr;
    if (m_control->appsrc) {
        gst_object_unref(m_control->appsrc);
        m_control->appsrc = nullptr;
    }
}

QCoro::Task<bool> AudioHttpFeed::startAt(qint64 offset) {
    QPointer<AudioHttpFeed> self(this);
    m_stream.reset();
    m_stream = std::make_unique<HttpStream>(requestFrom(offset));
    ++m_requests;
    HttpStream* stream = m_stream.get();
    const bool head = co_await stream->waitForHead(kStallTimeoutMs);
    if (!self || stream != m_stream.get()) co_return false;
    if (!head) {
        fail(stream->error().isEmpty() ? Http::timeoutError(kStallTimeoutMs) : stream->error());
        co_return false;
    }
    const int status = stream->status();
    if (!isSuccess(status)) {
        fail(QStringLiteral("HttpException: status %1").arg(status));
        co_return false;
    }
    m_offset = offset;
    m_skip = 0;
    if (status == 206) {
        if (rangeStart(stream->header("Content-Range")) != offset) {
            fail(QStringLiteral("HttpException: rango distinto del pedido"));
            co_return false;
        }
    } else if (offset > 0) {
        // The whole body again: what lies before the offset is dropped.
        m_skip = offset;
    }
    co_return true;
}

void AudioHttpFeed::fail(const QString& error) {
    if (m_failed) return;
    m_failed = true;
    m_error = error;
    m_stream.reset();
    VWARN << QStringLiteral("Flujo de audio interrumpido: ") + redactSecrets(error);
    Q_EMIT failed(error);
}

QCoro::Task<void> AudioHttpFeed::run() {
    QPointer<AudioHttpFeed> self(this);
    quint64 served = 0;
    bool ended = false;
    int resumes = 0;
    const qint64 cap = DownloadService::maxAudioBytes();
    qint64 windowBytes = 0;
    qint64 waitedMs = 0;
    const qint64 window = Http::scaled(kRateWindowMs);
    while (self && !m_failed) {
        bool wanted = false, seek = false;
        qint64 seekOffset = 0;
        {
            std::lock_guard guard(m_control->lock);
            if (!m_control->target) co_return;
            if (m_control->seekSerial != served) {
                served = m_control->seekSerial;
                seekOffset = m_control->seekOffset;
                seek = true;
            }
            wanted = m_control->wanted;
        }
        // A seek to where the current answer is (the source's own seek to
        // its start) needs no new request.
        if (seek && m_stream && !ended && seekOffset == m_offset && m_skip == 0) seek = false;
        if (seek) {
            ended = false;
            if (!co_await startAt(seekOffset)) co_return;
            if (!self) co_return;
            continue;
        }
        if (ended || !wanted || !m_stream) {
            co_await signalOrTimeout(this, &AudioHttpFeed::wake, std::nullopt);
            continue;
        }
        HttpStream* stream = m_stream.get();
        QElapsedTimer waited;
        waited.start();
        const std::optional<QByteArray> chunk = co_await stream->nextChunk(kStallTimeoutMs);
        if (!self) co_return;
        if (stream != m_stream.get()) continue;
        // An answer cut short (a connection the server dropped while the
        // song was paused, say) goes on from where it broke, a few times.
        const bool cutShort = m_size > 0 && m_offset < m_size && (!chunk ? !stream->timedOut() : chunk->isEmpty());
        if (cutShort && resumes < kMaxResumes) {
            ++resumes;
            if (!co_await startAt(m_offset)) co_return;
            if (!self) co_return;
            continue;
        }
        if (!chunk) {
            fail(stream->error().isEmpty() ? Http::timeoutError(kStallTimeoutMs) : stream->error());
            co_return;
        }
        if (!chunk->isEmpty()) resumes = 0;
        waitedMs += waited.elapsed();
        windowBytes += chunk->size();
        m_received += chunk->size();
        if (m_received > cap) {
            fail(Http::tooLargeError(cap));
            co_return;
        }
        if (waitedMs >= window) {
            if (windowBytes < kMinimumWindowBytes) {
                fail(QStringLiteral("TimeoutException: transferencia demasiado lenta (%1 bytes en %2 ms)")
                         .arg(windowBytes)
                         .arg(waitedMs));
                co_return;
            }
            waitedMs = 0;
            windowBytes = 0;
        }
        QByteArray bytes = *chunk;
        if (m_skip > 0 && !bytes.isEmpty()) {
            const qint64 drop = std::min<qint64>(m_skip, bytes.size());
            m_skip -= drop;
            bytes.remove(0, drop);
            if (bytes.isEmpty()) continue;
        }
        std::lock_guard guard(m_control->lock);
        if (!m_control->appsrc || m_control->seekSerial != served) {
            // Taken from the answer but not wanted there any more.
            m_offset += bytes.size();
            continue;
        }
        auto* src = GST_APP_SRC(m_control->appsrc);
        if (chunk->isEmpty()) {
            ended = true;
            if (m_size > 0 && m_offset != m_size) {
                // The body ended before its declared length.
                const QString why =
                    QStringLiteral("HttpException: cuerpo incompleto (%1 de %2 bytes)").arg(m_offset).arg(m_size);
                fail(why);
                co_return;
            }
            gst_app_src_end_of_stream(src);
            continue;
        }
        GstBuffer* buffer = gst_buffer_new_memdup(bytes.constData(), gsize(bytes.size()));
        GST_BUFFER_OFFSET(buffer) = guint64(m_offset);
        m_offset += bytes.size();
        // Refused only while the pipeline flushes (a seek, a teardown):
        // the seek's own request brings the bytes again.
        gst_app_src_push_buffer(src, buffer);
    }
}
