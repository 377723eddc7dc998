#pragma once
// Audio as the microphone recorder writes it: 16-bit PCM, 44.1 kHz stereo,
// decoded from a media file with GStreamer, plus helpers that make a room
// recording of it (a late start, noise mixed in).
#include "services/audio_recorder.h"

#include <QByteArray>
#include <QFile>
#include <QRandomGenerator>
#include <QString>
#include <QtGlobal>
#include <QtMath>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>

namespace decoded_audio {

inline constexpr int kRate = 44100;
inline constexpr int kChannels = 2;

// Interleaved S16LE samples of the whole file; empty when it cannot be read.
inline QByteArray decodeFile(const QString& path) {
    if (!gst_is_initialized()) gst_init(nullptr, nullptr);
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(
        "filesrc name=src ! decodebin ! audioconvert ! audioresample ! "
        "audio/x-raw,format=S16LE,layout=interleaved,rate=44100,channels=2 ! appsink name=sink sync=false",
        &error);
    if (error) {
        g_error_free(error);
        if (pipeline) gst_object_unref(pipeline);
        return {};
    }
    GstElement* src = gst_bin_get_by_name(GST_BIN(pipeline), "src");
    g_object_set(src, "location", QFile::encodeName(path).constData(), nullptr);
    gst_object_unref(src);
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    QByteArray pcm;
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE) {
        while (GstSample* sample = gst_app_sink_pull_sample(GST_APP_SINK(sink))) {
            GstBuffer* buffer = gst_sample_get_buffer(sample);
            GstMapInfo map;
            if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
                pcm.append(reinterpret_cast<const char*>(map.data), qsizetype(map.size));
                gst_buffer_unmap(buffer, &map);
            }
            gst_sample_unref(sample);
        }
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(sink);
    gst_object_unref(pipeline);
    return pcm;
}

inline qsizetype bytesOfMs(int ms) { return qsizetype(kRate) * ms / 1000 * kChannels * 2; }

// `seconds` of a room: `lead` ms of noise, then `pcm` (scaled by `gain`), then
// noise, with noise of amplitude `noise` (0..1 of full scale) over all of it.
// The noise comes from a fixed seed, so every run hears the same room.
inline QByteArray roomRecording(const QByteArray& pcm, int leadMs, int totalMs, double gain, double noise,
                                quint32 seed = 31) {
    QRandomGenerator random(seed);
    const qsizetype total = bytesOfMs(totalMs) / 2;
    const qsizetype lead = bytesOfMs(leadMs) / 2;
    const auto* in = reinterpret_cast<const qint16*>(pcm.constData());
    const qsizetype inCount = pcm.size() / 2;
    QByteArray out(total * 2, Qt::Uninitialized);
    auto* o = reinterpret_cast<qint16*>(out.data());
    for (qsizetype i = 0; i < total; ++i) {
        double v = (random.generateDouble() * 2.0 - 1.0) * noise * 32767.0;
        const qsizetype j = i - lead;
        if (j >= 0 && j < inCount) v += in[j] * gain;
        o[i] = qint16(qBound(-32768.0, v, 32767.0));
    }
    return out;
}

// A steady tone, for a sound that is in no catalogue.
inline QByteArray tone(double hz, int ms, double amplitude) {
    const qsizetype frames = bytesOfMs(ms) / (2 * kChannels);
    QByteArray out(frames * 2 * kChannels, Qt::Uninitialized);
    auto* o = reinterpret_cast<qint16*>(out.data());
    for (qsizetype f = 0; f < frames; ++f) {
        const auto v = qint16(amplitude * 32767.0 * qSin(2.0 * M_PI * hz * double(f) / kRate));
        for (int c = 0; c < kChannels; ++c) o[f * kChannels + c] = v;
    }
    return out;
}

// Writes `pcm` as the recorder's WAV file.
inline bool writeWav(const QString& path, const QByteArray& pcm) {
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly)) return false;
    out.write(audio_recording::wavHeader(kRate, kChannels, quint32(pcm.size())));
    out.write(pcm);
    return out.error() == QFile::NoError;
}

}  // namespace decoded_audio
