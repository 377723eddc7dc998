#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include "widgets/audio_http_feed.h"

#include "platform/await_signal.h"
#include "platform/detach.h"
#include "platform/logging.h"
#include "services/download_service.h"

#include <QElapsedTimer>
#include <QPointer>
#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>

namespace {
std::atomic<qint64> g_readAheadBytes{AudioHttpFeed::kReadAheadBytes};
std::atomic<qint64> g_keptBehindBytes{AudioHttpFeed::kKeptBehindBytes};
// Bytes handed to the appsrc in one buffer.
constexpr qint64 kPushBytes = 64 * 1024;
}  // namespace

// What the appsrc's callbacks share with the feed: the bytes of the song
// read so far (one contiguous stretch) and where the decoder reads. The lock
// is recursive: a push may call enough-data back on the same thread. appsrc
// calls its callbacks without its own lock held, so this lock is always the
// outer one.
struct AudioFeedControl {
    struct Piece {
        qint64 at = 0;
        QByteArray bytes;
    };
    std::recursive_mutex lock;
    QObject* target = nullptr;   // the feed, while it listens
    GstElement* appsrc = nullptr;  // referenced while attached
    std::deque<Piece> held;      // [heldFrom(), heldEnd) of the song
    qint64 heldEnd = 0;
    qint64 keptFrom = 0;         // what lies before is let go (pieces go whole)
    qint64 readAt = 0;           // the next byte the decoder gets
    bool bodyEnded = false;      // the song ends at heldEnd
    bool eosSent = false;
    bool wanted = false;         // the appsrc asked and was not given enough
    bool fetchPending = false;   // readAt lies outside what is held
    bool networkWaits = false;   // the feed reads no further until woken

    ~AudioFeedControl() {
        if (appsrc) gst_object_unref(appsrc);
    }
    qint64 heldFrom() const { return held.empty() ? heldEnd : std::max(held.front().at, keptFrom); }
    bool holds(qint64 offset) const { return offset >= heldFrom() && offset <= heldEnd; }
    bool wantsMoreLocked() const {
        return !bodyEnded && !fetchPending && heldEnd - readAt < g_readAheadBytes.load();
    }
    // The decoder moved outside what is held: what is held goes and the
    // bytes come from `at` on. Called under the lock.
    bool takeFetchLocked(qint64& at) {
        if (!fetchPending) return false;
        at = readAt;
        held.clear();
        heldEnd = at;
        keptFrom = at;
        bodyEnded = false;
        fetchPending = false;
        return true;
    }
    // Called under the lock.
    void poke() {
        if (QObject* t = target)
            QMetaObject::invokeMethod(
                t, [t] { Q_EMIT static_cast<AudioHttpFeed*>(t)->wake(); }, Qt::QueuedConnection);
    }
    // Hands the appsrc what it asked for from the held bytes, on whichever
    // thread holds the lock (its own streaming thread when it asks, the
    // feed's when new bytes come in). Called under the lock.
    void serveLocked() {
        while (appsrc && wanted && !fetchPending && readAt < heldEnd) {
            auto piece = std::upper_bound(held.begin(), held.end(), readAt,
                                          [](qint64 at, const Piece& p) { return at < p.at; });
            if (piece == held.begin()) break;
            --piece;
            const qint64 into = readAt - piece->at;
            const qint64 n = std::min<qint64>(kPushBytes, piece->bytes.size() - into);
            if (n <= 0) break;
            // The buffer shares the piece's bytes: no copy, and they live
            // as long as the buffer does.
            auto* keep = new QByteArray(piece->bytes);
            GstBuffer* buffer = gst_buffer_new_wrapped_full(
                GST_MEMORY_FLAG_READONLY, const_cast<char*>(keep->constData()), gsize(keep->size()), gsize(into),
                gsize(n), keep, [](gpointer p) { delete static_cast<QByteArray*>(p); });
            GST_BUFFER_OFFSET(buffer) = guint64(readAt);
            // Refused only while the source flushes (a seek under way, a
            // teardown): the bytes stay where they are for its next ask.
            if (gst_app_src_push_buffer(GST_APP_SRC(appsrc), buffer) != GST_FLOW_OK) break;
            readAt += n;
        }
        if (appsrc && wanted && bodyEnded && readAt >= heldEnd && !eosSent) {
            eosSent = true;
            gst_app_src_end_of_stream(GST_APP_SRC(appsrc));
        }
        // What lies well behind the decoder goes.
        keptFrom = std::max(keptFrom, readAt - g_keptBehindBytes.load());
        while (!held.empty() && held.front().at + held.front().bytes.size() <= keptFrom) held.pop_front();
        if (networkWaits && wantsMoreLocked()) {
            networkWaits = false;
            poke();
        }
    }
};

namespace {
using ControlRef = std::shared_ptr<AudioFeedControl>;

AudioFeedControl& controlOf(gpointer data) { return **static_cast<ControlRef*>(data); }

void onNeedData(GstAppSrc*, guint, gpointer data) {
    AudioFeedControl& c = controlOf(data);
    std::lock_guard guard(c.lock);
    c.wanted = true;
    c.serveLocked();
}

void onEnoughData(GstAppSrc*, gpointer data) {
    AudioFeedControl& c = controlOf(data);
    std::lock_guard guard(c.lock);
    c.wanted = false;
}

gboolean onSeekData(GstAppSrc*, guint64 offset, gpointer data) {
    AudioFeedControl& c = controlOf(data);
    std::lock_guard guard(c.lock);
    // appsrc drops what it queued once this returns (so nothing is pushed
    // here): the decoder asks again and gets the bytes from the new place,
    // from memory when they are held, else from a request from there on.
    c.readAt = qint64(offset);
    c.eosSent = false;
    c.wanted = true;
    c.fetchPending = !c.holds(c.readAt);
    if (c.fetchPending || c.networkWaits) {
        c.networkWaits = false;
        c.poke();
    }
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

void AudioHttpFeed::setHeldBytesForTests(qint64 ahead, qint64 behind) {
    g_readAheadBytes = ahead > 0 ? ahead : kReadAheadBytes;
    g_keptBehindBytes = behind > 0 ? behind : kKeptBehindBytes;
}

void AudioHttpFeed::sendFrom(qint64 offset) {
    m_stream.reset();
    m_stream = std::make_unique<HttpStream>(requestFrom(offset));
    ++m_requests;
    m_sentAt = offset;
}

bool AudioHttpFeed::holdsWholeSong() const {
    std::lock_guard guard(m_control->lock);
    return m_size > 0 && m_control->heldFrom() == 0 && m_control->heldEnd == m_size;
}

void AudioHttpFeed::afterSeek() {
    // Only while run() waits for a wake: a read under way keeps its stream
    // (run() asks from the new place when that read is back).
    if (!m_idle || m_failed) return;
    qint64 at = 0;
    {
        std::lock_guard guard(m_control->lock);
        if (!m_control->target || !m_control->takeFetchLocked(at)) return;
    }
    sendFrom(at);
    Q_EMIT wake();
}

QCoro::Task<bool> AudioHttpFeed::startAt(qint64 offset) {
    QPointer<AudioHttpFeed> self(this);
    if (m_sentAt != offset || !m_stream) sendFrom(offset);
    m_sentAt = -1;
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
    int resumes = 0;
    const qint64 cap = DownloadService::maxAudioBytes();
    qint64 windowBytes = 0;
    qint64 waitedMs = 0;
    const qint64 window = Http::scaled(kRateWindowMs);
    while (self && !m_failed) {
        bool more = false;
        {
            std::lock_guard guard(m_control->lock);
            if (!m_control->target) co_return;
            qint64 at = 0;
            if (m_control->takeFetchLocked(at)) sendFrom(at);
            more = m_sentAt < 0 && m_control->wantsMoreLocked() && m_stream;
            m_control->networkWaits = m_sentAt < 0 && !more;
        }
        if (m_sentAt >= 0) {
            // A request from a new place (sent here or right after the seek).
            if (!co_await startAt(m_sentAt)) co_return;
            if (!self) co_return;
            continue;
        }
        if (!more) {
            m_idle = true;
            co_await signalOrTimeout(this, &AudioHttpFeed::wake, std::nullopt);
            if (!self) co_return;
            m_idle = false;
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
        if (chunk->isEmpty() && m_size > 0 && m_offset != m_size) {
            // The body ended before its declared length.
            fail(QStringLiteral("HttpException: cuerpo incompleto (%1 de %2 bytes)").arg(m_offset).arg(m_size));
            co_return;
        }
        std::lock_guard guard(m_control->lock);
        if (!m_control->target) co_return;
        AudioFeedControl& c = *m_control;
        if (!c.fetchPending && c.heldEnd == m_offset) {
            if (chunk->isEmpty()) {
                c.bodyEnded = true;
            } else {
                c.held.push_back({m_offset, bytes});
                c.heldEnd += bytes.size();
            }
            // A seek just past what was held may now be inside it.
        }
        m_offset += bytes.size();
        c.serveLocked();
    }
}
