#pragma once
// Records what the private sound server plays: the monitor of its default
// sink (VEXA_BENCH_MONITOR), both channels as 16-bit samples, each frame
// timed on the system clock, so a recorded sample can be set beside the
// moment of the input that caused it.
//
// A frame's time comes from when the chunks holding it and the ones after
// it reached us, not from the source's first timestamp. The sink renders a
// block at a time and its monitor hands the block over as it is rendered,
// in chunks that reach us together: the block's first frame sounds when its
// first chunk arrives (less the delivery), the others after it at the
// rate. Each block so bounds the time of its frames from above, and the
// lowest of those bounds over the following two seconds (the lower
// envelope: the delivery that took least) gives the frame's time. The
// source's own stamps, anchored once, carried its start-up offset (tens of
// ms) and drifted with its buffer.
#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <cmath>
#include <cstdint>
#include <algorithm>
#include <climits>
#include <functional>
#include <mutex>
#include <vector>

namespace bench {
// A tone of one level (peak 12000) at `rate`, interleaved stereo: what is
// heard of it changes only with the player's fades and ends.
inline std::vector<std::int16_t> constantTone(int rate, int seconds, double hz) {
    const int frames = rate * seconds;
    std::vector<std::int16_t> out(size_t(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        const auto v = std::int16_t(std::lround(12000 * std::sin(2 * M_PI * hz * i / rate)));
        out[size_t(i) * 2] = v;
        out[size_t(i) * 2 + 1] = v;
    }
    return out;
}

// The loudness (root mean square) of every `window` samples in turn.
inline std::vector<double> rmsWindows(const std::vector<std::int16_t>& samples, size_t window) {
    std::vector<double> rms;
    for (size_t i = 0; i + window <= samples.size(); i += window) {
        double s = 0;
        for (size_t k = i; k < i + window; ++k) s += double(samples[k]) * samples[k];
        rms.push_back(std::sqrt(s / double(window)));
    }
    return rms;
}

// Turns the event loop for `ms`, or until `done` holds (false: it did not).
inline void spinFor(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}
inline bool spinUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

struct MonitorRecorder {
    static constexpr int kRate = 44100;
    GstElement* pipeline = nullptr;
    std::mutex mutex;
    std::vector<std::int16_t> left, right;
    std::int64_t firstNs = -1;  // capture time of the first frame
    // Per chunk as it arrived: the index one past its last frame, the
    // system clock at its arrival, and the first frame and arrival of the
    // block it came in (chunks that arrived within a millisecond of the one
    // before).
    struct Chunk {
        std::int64_t end;
        std::int64_t arrivalNs;
        std::int64_t blockStart;
        std::int64_t blockArrivalNs;
    };
    static constexpr std::int64_t kSameBlockNs = 1'000'000;
    std::vector<Chunk> chunks;
    static constexpr std::int64_t kEnvelopeFrames = 2 * kRate;

    // Starts recording and waits (turning `turn` meanwhile) until the first
    // frame has come; false when the monitor cannot be recorded.
    bool start(const std::function<void()>& turn, int waitMs = 5000) {
        stop();
        {
            std::lock_guard lock(mutex);
            left.clear();
            right.clear();
            chunks.clear();
            firstNs = -1;
        }
        const QByteArray device = qgetenv("VEXA_BENCH_MONITOR");
        const QString desc = QStringLiteral(
                                 "pulsesrc device=%1 buffer-time=2000000 latency-time=5000 ! queue max-size-time=0 "
                                 "max-size-bytes=0 max-size-buffers=0 ! audioconvert ! "
                                 "audio/x-raw,format=S16LE,rate=44100,channels=2,layout=interleaved ! "
                                 "appsink name=rec sync=false emit-signals=false")
                                 .arg(QString::fromUtf8(device));
        pipeline = gst_parse_launch(desc.toUtf8().constData(), nullptr);
        if (!pipeline) return false;
        GstClock* clock = gst_system_clock_obtain();
        gst_pipeline_use_clock(GST_PIPELINE(pipeline), clock);
        gst_object_unref(clock);
        GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "rec");
        GstAppSinkCallbacks cb{};
        cb.new_sample = [](GstAppSink* s, gpointer data) {
            auto* self = static_cast<MonitorRecorder*>(data);
            GstSample* sample = gst_app_sink_pull_sample(s);
            if (!sample) return GST_FLOW_OK;
            GstBuffer* b = gst_sample_get_buffer(sample);
            GstMapInfo map;
            gst_buffer_map(b, &map, GST_MAP_READ);
            GstClock* system = gst_system_clock_obtain();
            const auto arrival = std::int64_t(gst_clock_get_time(system));
            gst_object_unref(system);
            std::lock_guard lock(self->mutex);
            const auto* p = reinterpret_cast<const std::int16_t*>(map.data);
            for (size_t i = 0; i + 1 < map.size / 2; i += 2) {
                self->left.push_back(p[i]);
                self->right.push_back(p[i + 1]);
            }
            const std::int64_t end = std::int64_t(self->left.size());
            if (!self->chunks.empty() && arrival - self->chunks.back().arrivalNs < kSameBlockNs) {
                const Chunk& last = self->chunks.back();
                self->chunks.push_back({end, arrival, last.blockStart, last.blockArrivalNs});
            } else {
                const std::int64_t start = self->chunks.empty() ? 0 : self->chunks.back().end;
                self->chunks.push_back({end, arrival, start, arrival});
            }
            if (self->firstNs < 0) self->firstNs = self->offsetAt(self->chunks.size() - 1);
            gst_buffer_unmap(b, &map);
            gst_sample_unref(sample);
            return GST_FLOW_OK;
        };
        gst_app_sink_set_callbacks(GST_APP_SINK(sink), &cb, this, nullptr);
        gst_object_unref(sink);
        gst_element_set_state(pipeline, GST_STATE_PLAYING);
        QElapsedTimer t;
        t.start();
        for (;;) {
            {
                std::lock_guard lock(mutex);
                if (firstNs >= 0) return true;
            }
            if (t.elapsed() > waitMs) return false;
            turn();
        }
    }
    void stop() {
        if (!pipeline) return;
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
        pipeline = nullptr;
    }
    ~MonitorRecorder() { stop(); }
    // The system clock at frame 0 as the blocks from chunk `c` on tell it
    // (the lowest of the next two seconds: each block's arrival less the
    // frames before it). Callers hold the mutex (or the recording stopped).
    std::int64_t offsetAt(size_t c) const {
        std::int64_t best = INT64_MAX;
        const std::int64_t until = chunks[c].end + kEnvelopeFrames;
        for (size_t k = c; k < chunks.size() && chunks[k].end <= until; ++k)
            best = std::min(best, chunks[k].blockArrivalNs - chunks[k].blockStart * GST_SECOND / kRate);
        return best;
    }
    // The chunk that holds frame `index` (the last one past the end).
    size_t chunkOf(std::int64_t index) const {
        auto it = std::upper_bound(chunks.begin(), chunks.end(), index, [](std::int64_t i, const Chunk& c) { return i < c.end; });
        return it == chunks.end() ? chunks.size() - 1 : size_t(it - chunks.begin());
    }
    std::int64_t timeOf(std::int64_t index) const {
        if (chunks.empty()) return firstNs + index * GST_SECOND / kRate;
        return offsetAt(chunkOf(index)) + index * GST_SECOND / kRate;
    }
    std::int64_t indexAt(std::int64_t ns) const {
        if (chunks.empty()) return std::max<std::int64_t>(0, (ns - firstNs) * kRate / GST_SECOND);
        // The first chunk that arrived at or after `ns` holds (or follows)
        // the frame played then.
        auto it = std::lower_bound(chunks.begin(), chunks.end(), ns, [](const Chunk& c, std::int64_t t) { return c.arrivalNs < t; });
        const size_t c = it == chunks.end() ? chunks.size() - 1 : size_t(it - chunks.begin());
        return std::max<std::int64_t>(0, (ns - offsetAt(c)) * kRate / GST_SECOND);
    }
    // True once frames up to `index` and `framesAfter` more have arrived, so
    // the envelope at `index` has the chunks it needs.
    bool coveredPast(std::int64_t index, std::int64_t framesAfter) const { return std::int64_t(left.size()) >= index + framesAfter; }
};
}  // namespace bench
