/*
 * Turns audio into a list of 32-bit Chromaprint items and measures how far two such lists differ.
 * A file or a block of bytes becomes the source of a GStreamer pipeline, which is run to its end
 * to collect mono 16-bit PCM, and that PCM is fed to Chromaprint. A failure on the way travels on
 * as an empty value instead of an error. The cached variant sits on top, with a map shared between
 * threads under a mutex and an optional copy on disk.
 */
#include "standin_fingerprint.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QSaveFile>
#include <algorithm>
#include <cstring>
#include <bit>
#include <chromaprint.h>
#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

namespace standin {
namespace {

// Everything is decoded to one fixed format first, so a clip and a recording
// of it go through the same steps whatever their source rate.
constexpr int kDecodeRate = 44100;
// Chromaprint is told the samples run at a quarter of their rate: the audio
// is slowed down four times (and lowered two octaves, which leaves its chroma
// as it was). The catalogue's clips last only a few seconds; at their real
// speed they give a handful of fingerprint items, slowed down some sixty.
constexpr int kDeclaredRate = kDecodeRate / 4;
// A decoder that neither ends nor fails is given up after this many polls.
constexpr int kMaxIdlePolls = 100;

// Takes over the caller's reference to the pipeline and drops it on every path, so the pipeline
// must not be used afterwards. A failed start, an error on the bus or a long silence discards the
// PCM gathered so far, so a partly decoded clip is never fingerprinted.
QByteArray decodeWith(GstElement* pipeline) {
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    GstBus* bus = gst_element_get_bus(pipeline);
    QByteArray pcm;
    bool failed = gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE;
    int idle = 0;
    while (!failed) {
        GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 100 * GST_MSECOND);
        if (sample) {
            idle = 0;
            GstBuffer* buffer = gst_sample_get_buffer(sample);
            GstMapInfo map;
            if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
                pcm.append(reinterpret_cast<const char*>(map.data), qsizetype(map.size));
                gst_buffer_unmap(buffer, &map);
            }
            gst_sample_unref(sample);
            continue;
        }
        if (gst_app_sink_is_eos(GST_APP_SINK(sink))) break;
        if (GstMessage* error = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR)) {
            gst_message_unref(error);
            failed = true;
            break;
        }
        // Each empty pull waits up to 100 ms, so 100 in a row give up after about 10 seconds. A
        // sample sets the count back to zero, so a long decode that keeps delivering is not cut
        // off.
        if (++idle >= kMaxIdlePolls) failed = true;
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(bus);
    gst_object_unref(sink);
    gst_object_unref(pipeline);
    return failed ? QByteArray() : pcm;
}

GstElement* makePipeline(const char* source) {
    if (!gst_is_initialized()) gst_init(nullptr, nullptr);
    const QByteArray description =
        QByteArray(source) +
        " ! decodebin ! audioconvert ! audioresample ! audio/x-raw,format=S16LE,layout=interleaved,channels=1,rate=" +
        QByteArray::number(kDecodeRate) + " ! appsink name=sink sync=false";
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.constData(), &error);
    // The parser can report an error and still return a partly built pipeline, so that one has to
    // be released as well.
    if (error) {
        g_error_free(error);
        if (pipeline) gst_object_unref(pipeline);
        return nullptr;
    }
    return pipeline;
}

Fingerprint fingerprintOfPcm(const QByteArray& pcm) {
    if (pcm.isEmpty()) return {};
    ChromaprintContext* ctx = chromaprint_new(CHROMAPRINT_ALGORITHM_DEFAULT);
    if (!ctx) return {};
    Fingerprint out;
    // The feed call counts samples, not bytes, hence the division by two. Finishing comes before
    // reading the result because it flushes what Chromaprint still buffers.
    if (chromaprint_start(ctx, kDeclaredRate, 1) &&
        chromaprint_feed(ctx, reinterpret_cast<const int16_t*>(pcm.constData()), int(pcm.size() / 2)) &&
        chromaprint_finish(ctx)) {
        uint32_t* raw = nullptr;
        int size = 0;
        if (chromaprint_get_raw_fingerprint(ctx, &raw, &size) && raw) {
            out.reserve(size);
            for (int i = 0; i < size; ++i) out.append(raw[i]);
            chromaprint_dealloc(raw);
        }
    }
    chromaprint_free(ctx);
    return out;
}
}  // namespace

Fingerprint fingerprintOfFile(const QString& path) {
    if (!QFile::exists(path)) return {};
    GstElement* pipeline = makePipeline("filesrc name=src");
    if (!pipeline) return {};
    GstElement* src = gst_bin_get_by_name(GST_BIN(pipeline), "src");
    // Setting the path as a property keeps it out of the parsed description, where spaces or
    // quotes would need escaping.
    g_object_set(src, "location", QFile::encodeName(path).constData(), nullptr);
    gst_object_unref(src);
    return fingerprintOfPcm(decodeWith(pipeline));
}

Fingerprint fingerprintOfBytes(const QByteArray& audio) {
    if (audio.isEmpty()) return {};
    GstElement* pipeline = makePipeline("appsrc name=src");
    if (!pipeline) return {};
    GstElement* src = gst_bin_get_by_name(GST_BIN(pipeline), "src");
    // The whole upload is queued before the pipeline starts, then its end.
    auto* copy = new QByteArray(audio);
    // The buffer wraps the heap copy without copying it again, and its release callback deletes
    // that copy. The bytes therefore live as long as GStreamer holds the buffer, whatever the
    // caller does with its own array. Pushing hands the buffer's reference to the appsrc.
    GstBuffer* buffer = gst_buffer_new_wrapped_full(
        GST_MEMORY_FLAG_READONLY, copy->data(), gsize(copy->size()), 0, gsize(copy->size()), copy,
        [](gpointer data) { delete static_cast<QByteArray*>(data); });
    g_object_set(src, "max-bytes", guint64(audio.size()) + 1, nullptr);
    gst_app_src_push_buffer(GST_APP_SRC(src), buffer);
    gst_app_src_end_of_stream(GST_APP_SRC(src));
    gst_object_unref(src);
    return fingerprintOfPcm(decodeWith(pipeline));
}

Fingerprint cachedFingerprintOfFile(const QString& path, bool keepOnDisk) {
    static QMutex lock;
    static QHash<QString, Fingerprint> cache;
    {
        QMutexLocker guard(&lock);
        if (const auto it = cache.constFind(path); it != cache.constEnd()) return *it;
    }
    Fingerprint fp;
    QFile kept(path + QStringLiteral(".huella"));
    if (keepOnDisk && kept.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = kept.readAll();
        fp.resize(qsizetype(bytes.size() / 4));
        memcpy(fp.data(), bytes.constData(), size_t(fp.size()) * 4);
    }
    // An absent, unreadable or empty kept file ends up here and is made again. An empty result is
    // not written to disk, but it does enter the map below, so this process does not retry that
    // path.
    if (fp.isEmpty()) {
        fp = fingerprintOfFile(path);
        if (keepOnDisk && !fp.isEmpty()) {
            QSaveFile out(kept.fileName());
            if (out.open(QIODevice::WriteOnly)) {
                out.write(reinterpret_cast<const char*>(fp.constData()), qint64(fp.size()) * 4);
                out.commit();
            }
        }
    }
    // The mutex is not held while decoding, so threads working on different songs do not wait for
    // each other.
    QMutexLocker guard(&lock);
    cache.insert(path, fp);
    return fp;
}

std::optional<double> bitErrorRate(const Fingerprint& clip, const Fingerprint& recording) {
    const int a = int(clip.size());
    const int b = int(recording.size());
    // Offsets run over every possible overlap and this floor drops the short ones, where a few
    // items could agree by chance. With 60 and 200 items it is 45, so offsets -15 to 155 count.
    // The floor is at least 1, so an empty fingerprint yields no rate and the division never sees
    // zero.
    const int minOverlap = std::max(1, std::min(a, b) * 3 / 4);
    std::optional<double> best;
    for (int offset = -a + 1; offset < b; ++offset) {
        const int from = std::max(0, -offset);
        const int to = std::min(a, b - offset);
        const int overlap = to - from;
        if (overlap < minOverlap) continue;
        int bits = 0;
        for (int k = from; k < to; ++k) bits += std::popcount(clip[k] ^ recording[k + offset]);
        const double rate = double(bits) / (32.0 * overlap);
        if (!best || rate < *best) best = rate;
    }
    return best;
}

}  // namespace standin
