#pragma once
// What the GStreamer backend hands to the device, for tests that look at
// every sample: test tones that tell clips and places apart, WAV files of
// them, and a collecting sink on a test clock that the test steps.
#include <gst/app/gstappsink.h>
#include <gst/base/gstbasesink.h>
#include <gst/check/gsttestclock.h>
#include <gst/gst.h>

#include "widgets/audio_output_gst.h"
#include "widgets/song.h"

#include <QCoreApplication>
#include <algorithm>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QtEndian>
#include <QtTest>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

// The captures step a test clock, so no figure depends on real time; this
// only stops a run that hangs. It is generous: the sanitizer build on a
// machine busy on every core steps the clock many times slower.
inline constexpr qint64 kHangGuardMs = 240000;

namespace sample_capture {
using Frames = std::vector<std::int16_t>;  // interleaved stereo

// A tone whose every sample is non-zero and tells its clip and place apart.
inline Frames tone(int frames, int seed) {
    Frames out(size_t(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        const int a = 1000 + (i * (37 + seed)) % 15000;
        const int b = 1000 + (i * (53 + seed)) % 15000;
        out[size_t(i) * 2] = std::int16_t(seed % 2 ? -a : a);
        out[size_t(i) * 2 + 1] = std::int16_t(seed % 2 ? b : -b);
    }
    return out;
}

inline void writeWav(const QString& path, const Frames& samples) {
    QByteArray data(reinterpret_cast<const char*>(samples.data()), qsizetype(samples.size() * 2));
    auto le32 = [](quint32 v) {
        QByteArray b(4, 0);
        qToLittleEndian(v, b.data());
        return b;
    };
    auto le16 = [](quint16 v) {
        QByteArray b(2, 0);
        qToLittleEndian(v, b.data());
        return b;
    };
    QByteArray wav = "RIFF" + le32(quint32(36 + data.size())) + "WAVEfmt " + le32(16) + le16(1) + le16(2) +
                     le32(GstAudioOutput::kRate) + le32(GstAudioOutput::kRate * 4) + le16(4) + le16(16) + "data" +
                     le32(quint32(data.size())) + data;
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(wav);
}

// The collecting sink: every sample the output renders, and whether the
// buffers' times follow each other without a hole.
struct Capture {
    GstTestClock* clock = GST_TEST_CLOCK(gst_test_clock_new());
    GstElement* sink = gst_element_factory_make("appsink", "collector");
    std::mutex mutex;
    Frames samples;
    qint64 timeHoles = 0;
    GstClockTime nextPts = GST_CLOCK_TIME_NONE;

    Capture() {
        g_object_set(sink, "sync", TRUE, nullptr);
        GstAppSinkCallbacks callbacks{};
        callbacks.new_sample = [](GstAppSink* s, gpointer data) {
            auto* self = static_cast<Capture*>(data);
            GstSample* sample = gst_app_sink_pull_sample(s);
            if (!sample) return GST_FLOW_OK;
            GstBuffer* buffer = gst_sample_get_buffer(sample);
            GstMapInfo map;
            if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
                std::lock_guard lock(self->mutex);
                const auto* p = reinterpret_cast<const std::int16_t*>(map.data);
                self->samples.insert(self->samples.end(), p, p + map.size / 2);
                gst_buffer_unmap(buffer, &map);
            }
            std::lock_guard lock(self->mutex);
            if (GST_CLOCK_TIME_IS_VALID(self->nextPts) && GST_BUFFER_PTS(buffer) != self->nextPts) ++self->timeHoles;
            self->nextPts = GST_BUFFER_PTS(buffer) + GST_BUFFER_DURATION(buffer);
            gst_sample_unref(sample);
            return GST_FLOW_OK;
        };
        gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, this, nullptr);
    }
    ~Capture() { gst_object_unref(clock); }

    size_t frames() {
        std::lock_guard lock(mutex);
        return samples.size() / 2;
    }
    size_t soundingFrames() {
        std::lock_guard lock(mutex);
        size_t n = 0;
        for (size_t i = 0; i + 1 < samples.size(); i += 2) n += samples[i] != 0 || samples[i + 1] != 0;
        return n;
    }
    // Runs the loop and lets the device clock go on, one buffer at a time,
    // until `done` holds (or a generous real-time guard passes).
    bool run(const std::function<bool()>& done) {
        QElapsedTimer guard;
        guard.start();
        while (!done()) {
            if (guard.elapsed() > kHangGuardMs) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
            GstClockID id = nullptr;
            if (gst_test_clock_peek_next_pending_id(clock, &id)) {
                gst_clock_id_unref(id);
                gst_test_clock_crank(clock);
            }
        }
        return true;
    }
    // The last `count` frames that reached the sink are silent: what a
    // voice mixed before it ended has arrived (the output follows it with
    // silence).
    bool endsSilent(size_t count = GstAudioOutput::kChunkFrames) {
        std::lock_guard lock(mutex);
        if (samples.size() / 2 < count) return false;
        return std::all_of(samples.end() - std::ptrdiff_t(count * 2), samples.end(), [](std::int16_t v) { return v == 0; });
    }
    // Waits until the sink is held by the clock again: every buffer the
    // clock let go has then reached `samples`, and none follows until the
    // next step. Only while more sound is coming (at the end nothing waits).
    bool settle() {
        QElapsedTimer guard;
        guard.start();
        for (;;) {
            GstClockID id = nullptr;
            if (gst_test_clock_peek_next_pending_id(clock, &id)) {
                gst_clock_id_unref(id);
                return true;
            }
            if (guard.elapsed() > kHangGuardMs) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        }
    }
};

// A sink that behaves as a sound device: it takes what it is given up to
// the real device's buffer (GstAudioOutput::kDeviceCapacityUs) ahead of the sound, writes each buffer where its time
// says (over what it holds, never over what has played) and plays at the
// pace of the test clock, which run() moves on while the device is full.
struct DeviceCapture {
    static constexpr GstClockTime kHeld = GstClockTime(GstAudioOutput::kDeviceCapacityUs) * GST_USECOND;
    GstTestClock* clock = GST_TEST_CLOCK(gst_test_clock_new());
    GstElement* sink = gst_element_factory_make("appsink", "device");
    std::mutex mutex;
    Frames timeline;  // every frame where it was written, as it sounds
    Frames given;     // the same as written, before the device's volume
    double volume = 1.0;
    bool full = false;  // the device waits for the sound to move on
    int flushes = 0;    // times the device let go of what it held
    // Stopped (a pause, or opened ahead of a start) and given nothing since
    // it was told to play: a sound server's stream starts on its next
    // buffer, and its clock stands still until then.
    bool standing = true;
    // Every buffer given: the frame it starts at and its length in frames.
    std::vector<std::pair<size_t, size_t>> buffers;
    std::condition_variable moved;

    DeviceCapture() {
        g_object_set(sink, "sync", FALSE, nullptr);
        GstAppSinkCallbacks callbacks{};
        callbacks.new_sample = [](GstAppSink* s, gpointer data) {
            auto* self = static_cast<DeviceCapture*>(data);
            GstSample* sample = gst_app_sink_pull_sample(s);
            if (!sample) return GST_FLOW_OK;
            GstBuffer* buffer = gst_sample_get_buffer(sample);
            const GstClockTime pts = GST_BUFFER_PTS(buffer);
            if (GST_STATE_TARGET(s) == GST_STATE_PLAYING) {
                std::lock_guard lock(self->mutex);
                self->standing = false;
            }
            GstMapInfo map;
            if (GST_CLOCK_TIME_IS_VALID(pts) && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
                std::lock_guard lock(self->mutex);
                const auto* p = reinterpret_cast<const std::int16_t*>(map.data);
                const size_t first = size_t(gst_util_uint64_scale_round(pts, GstAudioOutput::kRate, GST_SECOND));
                const size_t count = map.size / 4;
                const size_t played = self->playedLocked();
                self->buffers.emplace_back(first, count);
                if (self->timeline.size() < (first + count) * 2) {
                    self->timeline.resize((first + count) * 2, 0);
                    self->given.resize((first + count) * 2, 0);
                }
                for (size_t f = std::max(first, played); f < first + count; ++f)
                    for (size_t c = 0; c < 2; ++c) {
                        self->given[f * 2 + c] = p[(f - first) * 2 + c];
                        self->timeline[f * 2 + c] = self->atVolume(p[(f - first) * 2 + c]);
                    }
                gst_buffer_unmap(buffer, &map);
            }
            const GstClockTime end = pts + GST_BUFFER_DURATION(buffer);
            gst_sample_unref(sample);
            // Full: wait for the sound to move on (or for the stream to stop).
            std::unique_lock lock(self->mutex);
            while (GST_STATE_TARGET(s) == GST_STATE_PLAYING && !GST_BASE_SINK(s)->flushing &&
                   end > self->playedTimeLocked() + kHeld) {
                self->full = true;
                self->moved.wait_for(lock, std::chrono::milliseconds(1));
            }
            self->full = false;
            return GST_FLOW_OK;
        };
        gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, this, nullptr);
        // A flush of the device (a user's change) drops what it holds and has
        // not played; what comes next is written where its time says, with
        // silence up to it.
        GstPad* pad = gst_element_get_static_pad(sink, "sink");
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, [](GstPad*, GstPadProbeInfo* info, gpointer data) {
            if (!GstAudioOutput::isDeviceFlush(GST_PAD_PROBE_INFO_EVENT(info))) return GST_PAD_PROBE_OK;
            auto* self = static_cast<DeviceCapture*>(data);
            std::lock_guard lock(self->mutex);
            self->timeline.resize(std::min(self->timeline.size(), self->playedLocked() * 2));
            self->given.resize(self->timeline.size());
            ++self->flushes;
            return GST_PAD_PROBE_DROP;
        }, this, nullptr);
        gst_object_unref(pad);
    }
    ~DeviceCapture() { gst_object_unref(clock); }

    // The device's own volume (a sound server's stream volume), for
    // GstAudioOutput::create: it applies to every frame not played yet,
    // those it holds included.
    std::function<void(double)> volumeControl() {
        return [this](double v) {
            std::lock_guard lock(mutex);
            volume = v;
            for (size_t i = playedLocked() * 2; i < given.size(); ++i) timeline[i] = atVolume(given[i]);
        };
    }
    std::int16_t atVolume(std::int16_t sample) const {
        return volume == 1.0 ? sample : std::int16_t(std::clamp<long>(std::lround(sample * volume), -32768, 32767));
    }

    GstClockTime playedTimeLocked() const {
        // A device stopped in the middle of its stream (PLAYING -> PAUSED)
        // plays nothing meanwhile: it stands where the pipeline's running
        // time stood when it stopped.
        if (auto* pipeline = GST_ELEMENT_CAST(GST_OBJECT_PARENT(sink));
            pipeline && GST_STATE_TARGET(pipeline) == GST_STATE_PAUSED && GST_STATE(pipeline) >= GST_STATE_PAUSED) {
            const GstClockTime stoppedAt = gst_element_get_start_time(pipeline);
            if (GST_CLOCK_TIME_IS_VALID(stoppedAt) && stoppedAt > 0) return stoppedAt;
        }
        const GstClockTime now = gst_clock_get_time(GST_CLOCK(clock));
        const GstClockTime base = gst_element_get_base_time(sink);
        return now > base ? now - base : 0;
    }
    size_t playedLocked() const {
        return size_t(gst_util_uint64_scale(playedTimeLocked(), GstAudioOutput::kRate, GST_SECOND));
    }
    size_t played() {
        std::lock_guard lock(mutex);
        return playedLocked();
    }
    // Frames given to the device and not played yet.
    size_t held() {
        std::lock_guard lock(mutex);
        const size_t p = playedLocked(), written = timeline.size() / 2;
        return written > p ? written - p : 0;
    }
    // Lets `ms` go by on the device's clock whether or not the device plays
    // (a listener waiting through a pause), turning the loop meanwhile.
    void pass(int ms) {
        for (int i = 0; i < ms; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            std::lock_guard lock(mutex);
            noteStoppedLocked();
            gst_test_clock_advance_time(clock, GST_MSECOND);
            releaseDueWait();
            moved.notify_all();
        }
    }
    void noteStoppedLocked() {
        if (auto* pipeline = GST_ELEMENT_CAST(GST_OBJECT_PARENT(sink)); pipeline && GST_STATE_TARGET(pipeline) != GST_STATE_PLAYING)
            standing = true;
    }
    // The mixer waits on the clock for room on the device: its wait is let
    // go once the clock has reached it. True while one is waiting.
    bool releaseDueWait() {
        GstClockID waiting = nullptr;
        if (!gst_test_clock_peek_next_pending_id(clock, &waiting)) return false;
        const GstClockTime at = gst_clock_id_get_time(waiting);
        gst_clock_id_unref(waiting);
        if (at > gst_clock_get_time(GST_CLOCK(clock))) return true;
        if (GstClockID done = gst_test_clock_process_next_clock_id(clock)) gst_clock_id_unref(done);
        return false;
    }
    // Runs the loop; while the device is full the sound moves on, until `done` holds (or a real-time guard passes).
    bool run(const std::function<bool()>& done) {
        QElapsedTimer guard;
        guard.start();
        while (!done()) {
            if (guard.elapsed() > kHangGuardMs) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            // A millisecond at a time, each after the device looked again:
            // the sound never runs past what the device was given. It moves
            // on too while the mixer waits on the clock for room.
            std::lock_guard lock(mutex);
            const bool waiting = releaseDueWait();
            noteStoppedLocked();
            if (standing || (!full && !waiting)) continue;
            full = false;
            gst_test_clock_advance_time(clock, GST_MSECOND);
            moved.notify_all();
        }
        return true;
    }
};

// The frames of `got` that are not silent, in order.
inline Frames soundingOnly(const Frames& got) {
    Frames out;
    for (size_t i = 0; i + 1 < got.size(); i += 2)
        if (got[i] != 0 || got[i + 1] != 0) {
            out.push_back(got[i]);
            out.push_back(got[i + 1]);
        }
    return out;
}

// Where `clip` starts inside `got` (the first non-zero frame), or -1.
inline qint64 firstSound(const Frames& got) {
    for (size_t i = 0; i < got.size(); ++i)
        if (got[i] != 0) return qint64(i / 2);
    return -1;
}

// The first frame of `got` from frame `from` on that sounds (-1: none).
inline qint64 firstSoundFrom(const Frames& got, qint64 from) {
    for (size_t f = size_t(std::max<qint64>(0, from)); f * 2 + 1 < got.size(); ++f)
        if (got[f * 2] != 0 || got[f * 2 + 1] != 0) return qint64(f);
    return -1;
}

// The number of leading frames of `got` from frame `at` that equal `clip`.
inline qint64 matching(const Frames& got, qint64 at, const Frames& clip) {
    qint64 n = 0;
    const qint64 frames = qint64(clip.size() / 2);
    while (n < frames && size_t(at + n) * 2 + 1 < got.size() && got[size_t(at + n) * 2] == clip[size_t(n) * 2] &&
           got[size_t(at + n) * 2 + 1] == clip[size_t(n) * 2 + 1])
        ++n;
    return n;
}
// Removes from `got` the run of silent frames the device was fed during a
// pause: the first one that starts within `window` frames of `fromFrame`.
// Answers its length in frames (0 when there is none).
inline qint64 dropPauseSilence(Frames& got, size_t fromFrame, size_t window) {
    const size_t frames = got.size() / 2;
    auto silent = [&](size_t f) { return got[f * 2] == 0 && got[f * 2 + 1] == 0; };
    for (size_t f = fromFrame; f < std::min(frames, fromFrame + window); ++f) {
        if (!silent(f)) continue;
        size_t end = f;
        while (end < frames && silent(end)) ++end;
        got.erase(got.begin() + qsizetype(f * 2), got.begin() + qsizetype(end * 2));
        return qint64(end - f);
    }
    return 0;
}

// A WAV file of `samples` named `name` in `folder`; answers its path.
inline QString clipPath(const QString& folder, const QString& name, const Frames& samples) {
    const QString path = QDir(folder).filePath(name);
    writeWav(path, samples);
    return path;
}

// A song that plays from the file at `path`.
inline SongPtr localSong(const QString& id, const QString& path) {
    Song::Init init;
    init.id = id;
    init.title = QStringLiteral("Tono ") + id;
    init.mediaKeyOffline = path;
    return Song::make(init);
}
}  // namespace sample_capture
