#pragma once
#include "platform/http.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QUrl>
#include <memory>
#include <optional>

typedef struct _GstElement GstElement;
struct AudioFeedControl;

// The bytes of a network song, fetched by the process's own HTTP layer and
// pushed into the decoding pipeline's appsrc. So a song follows the rules of
// every other transfer (allowed address on every hop, size cap, minimum
// rate, bounded read buffer), and no GStreamer network thread exists that a
// teardown could race.
//
// The feed reads ahead of the decoder into memory (kReadAheadBytes, and
// keeps kKeptBehindBytes behind it), and the appsrc takes its bytes from
// there on its own streaming thread when it asks: the decoder never waits
// on this thread's event loop for bytes already here, and a seek inside
// what is held needs no request. A seek elsewhere becomes a Range request
// from that place on.
//
// Lives on the player's thread. The appsrc's callbacks run on streaming
// threads (or inside a seek on this thread): they push what is held and
// note what they want in the shared control; the feed is woken through the
// event loop only for the network.
class AudioHttpFeed : public QObject {
    Q_OBJECT
public:
    explicit AudioHttpFeed(QUrl url, QObject* parent = nullptr);
    ~AudioHttpFeed() override;

    // Sends the first request and waits for its head. False with error() set
    // when the address is refused, the answer is not audio we take (status,
    // encoding, size) or no head came in time.
    QCoro::Task<bool> open(std::optional<int> timeoutMs);
    QString error() const { return m_error; }
    qint64 size() const { return m_size; }

    // Configures a fresh appsrc (from playbin's source-setup, on the thread
    // that changes the pipeline's state) and starts pushing into it.
    void attachSource(GstElement* appsrc);
    // From here no callback of the appsrc reaches this feed and nothing more
    // is pushed: call before the pipeline goes to READY or NULL.
    void detachSource();

    // Requests this feed has started (the first one, one per seek outside
    // what it holds, one per resumed cut answer).
    int requestsStarted() const { return m_requests; }
    // After a seek of the pipeline, on this thread: a seek outside what is
    // held is asked for at once instead of at the next turn of the event loop.
    void afterSeek();
    // The song's bytes are all in memory (a seek anywhere asks nothing).
    bool holdsWholeSong() const;

    // A song stream that waits this long (in all) for less than
    // kMinimumWindowBytes fails: a drip would keep each read's stall timer
    // from ever running out. Scaled like request time-outs.
    static constexpr int kRateWindowMs = 10000;
    static constexpr qint64 kMinimumWindowBytes = 16 * 1024;
    // Longest silence of one read before the stream fails.
    static constexpr int kStallTimeoutMs = 20000;
    // Times in a row an answer cut short is asked for again from where it
    // broke before the stream fails.
    static constexpr int kMaxResumes = 3;
    // Bytes the appsrc queues before it asks for no more.
    static constexpr quint64 kQueuedBytes = 256 * 1024;
    // How far the feed reads ahead of the decoder, and what it keeps of the
    // bytes the decoder already had (a seek back a little). A whole song of
    // most MP3s; about 50 s of CD-quality WAV.
    static constexpr qint64 kReadAheadBytes = 8 * 1024 * 1024;
    static constexpr qint64 kKeptBehindBytes = 2 * 1024 * 1024;
    // Test hook: other read-ahead and kept bytes (0 restores the defaults).
    static void setHeldBytesForTests(qint64 ahead, qint64 behind);

Q_SIGNALS:
    void wake();
    // The stream broke after the head (transport, size, rate, cut body).
    void failed(QString error);

private:
    HttpRequest requestFrom(qint64 offset) const;
    // Sends a request from `offset` on (the answer's head is checked by
    // startAt).
    void sendFrom(qint64 offset);
    QCoro::Task<bool> startAt(qint64 offset);
    QCoro::Task<void> run();
    void fail(const QString& error);

    QUrl m_url;
    std::unique_ptr<HttpStream> m_stream;
    std::shared_ptr<AudioFeedControl> m_control;
    QString m_error;
    qint64 m_size = -1;
    qint64 m_offset = 0;    // in the song, of the next byte the current answer gives
    qint64 m_sentAt = -1;   // offset of a request sent and not yet checked (-1: none)
    qint64 m_skip = 0;      // bytes to drop first (a server that ignored Range)
    qint64 m_received = 0;  // bytes of the body taken in, every request together
    int m_requests = 0;
    bool m_running = false;
    bool m_failed = false;
    bool m_idle = false;  // run() waits for a wake, no read under way
};
