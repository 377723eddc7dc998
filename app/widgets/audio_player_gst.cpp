#include <gst/app/gstappsink.h>
#include <gst/audio/audio.h>
#include <gst/gst.h>

#include "widgets/audio_player_gst.h"

#include "platform/await_signal.h"
#include "platform/http.h"
#include "platform/logging.h"
#include "widgets/audio_http_feed.h"
#include "widgets/audio_output_gst.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <algorithm>
#include <cstring>
#include <utility>

namespace {
// playbin's flag for decoding the audio streams only.
constexpr guint kPlayAudioOnly = 0x2;
// Decoded buffers a player keeps ready ahead of the sound.
constexpr guint kQueuedBuffers = 64;

using State = AudioVoice::State;

GstBusSyncReply forwardMessage(GstBus*, GstMessage* message, gpointer data);

// The MP3 parser marks the encoder delay at a song's start for clipping.
// Where the delay is longer than a frame (MPEG-2 Layer III: 576 samples a
// frame, LAME's delay 1105), a whole frame is clipped, and mpg123audiodec
// then asks GstAudioDecoder for an output buffer of zero bytes (the
// "size > 0" assertion at every song start). Each such frame keeps one
// sample and the next frame clips one more, so the same samples come out
// (only the first one differs, inside the encoder delay) and no empty
// buffer is asked for. The LAME/Xing header frame decodes to nothing and is
// left alone.
int samplesPerMpegFrame(const guint8 head[4]) {
    if (head[0] != 0xFF || (head[1] & 0xE0) != 0xE0) return 0;
    const int version = (head[1] >> 3) & 3;  // 3: MPEG-1
    const int layer = (head[1] >> 1) & 3;    // 1: Layer III, 2: II, 3: I
    if (layer == 3) return 384;
    if (layer == 2) return 1152;
    if (layer == 1) return version == 3 ? 1152 : 576;
    return 0;
}

bool isHeaderFrame(GstBuffer* buffer) {
    guint8 bytes[64];
    const gsize n = gst_buffer_extract(buffer, 0, bytes, sizeof bytes);
    for (gsize i = 4; i + 4 <= n; ++i)
        if (!memcmp(bytes + i, "Info", 4) || !memcmp(bytes + i, "Xing", 4)) return true;
    return false;
}

GstPadProbeReturn keepClippedFramesAudible(GstPad*, GstPadProbeInfo* info, gpointer data) {
    auto* carry = static_cast<guint64*>(data);
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_EVENT_FLUSH) {
        if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_FLUSH_STOP) *carry = 0;
        return GST_PAD_PROBE_OK;
    }
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    const GstAudioClippingMeta* meta = gst_buffer_get_audio_clipping_meta(buffer);
    const bool samples = meta && meta->format == GST_FORMAT_DEFAULT;
    if (!samples && *carry == 0) return GST_PAD_PROBE_OK;
    guint8 head[4];
    if (gst_buffer_extract(buffer, 0, head, 4) != 4 || isHeaderFrame(buffer)) return GST_PAD_PROBE_OK;
    const guint64 frame = guint64(samplesPerMpegFrame(head));
    guint64 start = (samples ? meta->start : 0) + std::exchange(*carry, 0);
    const guint64 end = samples ? meta->end : 0;
    if (frame > 0 && start > 0 && end < frame && start + end >= frame) {
        const guint64 kept = frame - 1 - end;
        *carry = start - kept;
        start = kept;
    }
    if (start == (samples ? meta->start : 0)) return GST_PAD_PROBE_OK;
    buffer = gst_buffer_make_writable(buffer);
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
    if (GstAudioClippingMeta* writable = gst_buffer_get_audio_clipping_meta(buffer); writable && samples) {
        writable->start = start;
    } else {
        gst_buffer_add_audio_clipping_meta(buffer, GST_FORMAT_DEFAULT, start, end);
    }
    return GST_PAD_PROBE_OK;
}

void onElementAdded(GstBin*, GstBin*, GstElement* element, gpointer) {
    GstElementFactory* factory = gst_element_get_factory(element);
    if (!factory || g_strcmp0(GST_OBJECT_NAME(factory), "mpg123audiodec") != 0) return;
    GstPad* sink = gst_element_get_static_pad(element, "sink");
    if (!sink) return;
    gst_pad_add_probe(sink, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_FLUSH),
                      &keepClippedFramesAudible, new guint64(0), [](gpointer p) { delete static_cast<guint64*>(p); });
    gst_object_unref(sink);
}

void onSourceSetup(GstElement*, GstElement* source, gpointer data) {
    static_cast<GstAudioPlayer*>(data)->setUpSource(source);
}

// Network songs reach the decoder through our own HTTP layer.
constexpr const char* kFedUri = "appsrc://";
}  // namespace

GstAudioPlayer::GstAudioPlayer(std::shared_ptr<GstAudioOutput> output, QObject* parent)
    : AudioPlayer(parent), m_output(output ? std::move(output) : GstAudioOutput::shared()) {
    GstAudioOutput::ensureGstreamer();
    m_voice = m_output->addVoice();
    m_pipeline = gst_element_factory_make("playbin", nullptr);
    g_object_set(m_pipeline, "flags", kPlayAudioOnly, nullptr);
    g_signal_connect(m_pipeline, "deep-element-added", G_CALLBACK(&onElementAdded), nullptr);

    // Every source reaches the mixer in the one format it adds up.
    GstElement* bin = gst_bin_new(nullptr);
    GstElement* convert = gst_element_factory_make("audioconvert", nullptr);
    GstElement* resample = gst_element_factory_make("audioresample", nullptr);
    GstElement* sink = gst_element_factory_make("appsink", nullptr);
    GstCaps* caps = gst_caps_from_string(GstAudioOutput::mixCaps().toUtf8().constData());
    g_object_set(sink, "caps", caps, "sync", FALSE, "max-buffers", kQueuedBuffers, "drop", FALSE,
                 "enable-last-sample", FALSE, nullptr);
    gst_caps_unref(caps);
    gst_bin_add_many(GST_BIN(bin), convert, resample, sink, nullptr);
    gst_element_link_many(convert, resample, sink, nullptr);
    GstPad* pad = gst_element_get_static_pad(convert, "sink");
    gst_element_add_pad(bin, gst_ghost_pad_new("sink", pad));
    gst_object_unref(pad);
    g_object_set(m_pipeline, "audio-sink", bin, nullptr);

    GstBus* bus = gst_element_get_bus(m_pipeline);
    gst_bus_set_sync_handler(bus, &forwardMessage, this, nullptr);
    gst_object_unref(bus);
    g_signal_connect(m_pipeline, "source-setup", G_CALLBACK(&onSourceSetup), this);

    m_output->withLock([&] {
        m_voice->sink = GST_APP_SINK(gst_object_ref(sink));
        m_voice->notify = [this](bool completedNow) {
            // Runs on the mixer's thread, under the output's lock, while this
            // player exists (its destructor removes the voice first).
            QMetaObject::invokeMethod(
                this, [this, completedNow] { onVoiceEvent(completedNow); }, Qt::QueuedConnection);
        };
    });
    m_positionTimer.setInterval(kPositionIntervalMs);
    connect(&m_positionTimer, &QTimer::timeout, this, [this] { Q_EMIT positionChanged(positionMs()); });
}

GstAudioPlayer::~GstAudioPlayer() {
    ++m_loadGeneration;
    // The mixer lets go of the voice and the feed of the source before the
    // pipeline stops, with no lock of ours held while it does: a streaming
    // thread that still runs finds nothing of this player to call into.
    m_output->removeVoice(m_voice);
    if (m_feed) m_feed->detachSource();
    gst_element_set_state(m_pipeline, GST_STATE_NULL);
    m_feed.reset();
    GstBus* bus = gst_element_get_bus(m_pipeline);
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    gst_object_unref(m_pipeline);
    m_output->settle(true);
}

namespace {
// A message handed on to the player's thread, released with the call that
// carries it even when that call never runs (the player died first).
using HeldMessage = std::shared_ptr<GstMessage>;

GstBusSyncReply forwardMessage(GstBus*, GstMessage* message, gpointer data) {
    // The bus hands the message over: a dropped one is ours to release. Kept,
    // each would hold its source element (and so a whole decoding chain) for
    // good, on every load.
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ERROR:
    case GST_MESSAGE_ASYNC_DONE:
    case GST_MESSAGE_DURATION_CHANGED: break;
    default: gst_message_unref(message); return GST_BUS_DROP;
    }
    auto* player = static_cast<GstAudioPlayer*>(data);
    // Stamped with the load it belongs to: news of an older source that
    // arrives after a new load started must not settle the new one.
    const quint64 load = player->loadGeneration();
    HeldMessage held(message, &gst_message_unref);
    QMetaObject::invokeMethod(
        player, [player, held, load] { player->handleBusMessage(held.get(), load); }, Qt::QueuedConnection);
    return GST_BUS_DROP;
}
}  // namespace

void GstAudioPlayer::setUpSource(GstElement* source) {
    // Runs inside our own state change, on this player's thread.
    if (m_feed && g_str_has_prefix(G_OBJECT_TYPE_NAME(source), "GstAppSrc")) m_feed->attachSource(source);
}

int GstAudioPlayer::streamRequests() const { return m_feed ? m_feed->requestsStarted() : 0; }

bool GstAudioPlayer::streamHoldsWholeSong() const { return m_feed && m_feed->holdsWholeSong(); }

void GstAudioPlayer::dropFeed() {
    if (m_feed) m_feed->detachSource();
}

void GstAudioPlayer::onFeedFailed(const QString& error) {
    if (!m_loaded) {
        m_lastError = error;
        Q_EMIT loadSettled();
    } else {
        m_output->withLock([&] { m_voice->failed = true; });
    }
}

void GstAudioPlayer::handleBusMessage(GstMessage* message, quint64 load) {
    if (load == m_loadGeneration) onMessage(message);
}

void GstAudioPlayer::onMessage(GstMessage* message) {
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ERROR: {
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        const QString text = error ? QString::fromUtf8(error->message) : QStringLiteral("error de GStreamer");
        if (error) g_error_free(error);
        if (!m_loaded) {
            m_lastError = text;
            Q_EMIT loadSettled();
        } else {
            // The source broke while playing: the voice ends where its
            // samples end, as if the song had.
            m_output->withLock([&] { m_voice->failed = true; });
        }
        break;
    }
    case GST_MESSAGE_ASYNC_DONE: {
        GstState current = GST_STATE_NULL, pending = GST_STATE_VOID_PENDING;
        gst_element_get_state(m_pipeline, &current, &pending, 0);
        if (current >= GST_STATE_PAUSED) {
            m_prerolled = true;
            Q_EMIT loadSettled();
        }
        if (m_loaded) queryDuration();
        break;
    }
    case GST_MESSAGE_DURATION_CHANGED:
        if (m_loaded) queryDuration();
        break;
    default: break;
    }
}

void GstAudioPlayer::queryDuration() {
    gint64 ns = 0;
    if (!gst_element_query_duration(m_pipeline, GST_FORMAT_TIME, &ns) || ns <= 0) return;
    const qint64 ms = ns / GST_MSECOND;
    if (ms == m_durationMs) return;
    m_durationMs = ms;
    Q_EMIT durationChanged(ms);
}

qint64 GstAudioPlayer::positionMs() const {
    std::int64_t ns = 0;
    m_output->withLock([&] { ns = m_voice->positionNs; });
    return qint64(ns / GST_MSECOND);
}

void GstAudioPlayer::onVoiceEvent(bool completedNow) {
    if (!completedNow) {
        // A predecessor handed over to this player.
        m_positionTimer.start();
        Q_EMIT stateChanged(AudioPlayerState::playing);
        return;
    }
    m_positionTimer.stop();
    Q_EMIT positionChanged(positionMs());
    Q_EMIT stateChanged(AudioPlayerState::completed);
    Q_EMIT completed();
    if (m_releaseMode == AudioReleaseMode::loop) {
        seekTo(0);
        m_output->withLock([&] { m_voice->state = State::playing; });
        m_output->ensureRunning();
        m_positionTimer.start();
    } else if (m_releaseMode == AudioReleaseMode::release) {
        // What the device holds of the song's end plays out.
        unload(false);
    }
}

void GstAudioPlayer::unload(bool dropHeld) {
    m_loaded = false;
    m_prerolled = false;
    m_positionTimer.stop();
    auto forget = [&] {
        m_voice->state = State::empty;
        ++m_voice->generation;
        m_voice->failed = false;
        m_voice->positionNs = 0;
        m_voice->endNs = -1;
        m_voice->dropPending();
    };
    m_output->withLock(forget);
    m_endMs.reset();
    m_rewindOnResume = false;
    dropFeed();
    gst_element_set_state(m_pipeline, GST_STATE_READY);
    m_feed.reset();
    // Whatever the mixer took out before the flush belongs to the old source.
    m_output->withLock(forget);
    // Messages of the old source that are still on their way are dropped.
    ++m_loadGeneration;
    m_output->settle(dropHeld);
}

bool GstAudioPlayer::seekTo(qint64 positionMs) {
    const std::int64_t ns = std::max<qint64>(0, positionMs) * GST_MSECOND;
    auto reset = [&] {
        ++m_voice->generation;
        m_voice->dropPending();
        m_voice->positionNs = ns;
    };
    m_output->withLock(reset);
    // An early end goes with the seek as the segment's stop: the decoder
    // ends the stream there instead of reading on.
    const bool stops = m_endMs.has_value();
    const std::int64_t stopNs = stops ? std::max<qint64>(0, *m_endMs) * GST_MSECOND : -1;
    const bool ok = gst_element_seek(m_pipeline, 1.0, GST_FORMAT_TIME,
                                     GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), GST_SEEK_TYPE_SET, ns,
                                     stops ? GST_SEEK_TYPE_SET : GST_SEEK_TYPE_NONE, stopNs);
    // A seek outside what the feed holds asks for the new place now.
    if (m_feed) m_feed->afterSeek();
    m_output->withLock(reset);
    return ok;
}

QCoro::Task<PlayerResult> GstAudioPlayer::setReleaseMode(AudioReleaseMode mode) {
    m_releaseMode = mode;
    co_return playerOk();
}

QCoro::Task<PlayerResult> GstAudioPlayer::setVolume(double volume) {
    m_output->changeVolume(m_voice, std::clamp(volume, 0.0, 1.0));
    co_return playerOk();
}

QCoro::Task<PlayerResult> GstAudioPlayer::setVolumeAlongWith(AudioPlayer& partner, double volume, double partnerVolume) {
    auto* other = qobject_cast<GstAudioPlayer*>(&partner);
    if (!other || other == this || other->m_output != m_output)
        co_return co_await AudioPlayer::setVolumeAlongWith(partner, volume, partnerVolume);
    GstAudioPlayer* const players[] = {this, other};
    const double volumes[] = {std::clamp(volume, 0.0, 1.0), std::clamp(partnerVolume, 0.0, 1.0)};
    // One lock: the mixer sees both at the old levels or both at the new.
    m_output->withLock([&] {
        for (int i = 0; i < 2; ++i) {
            AudioVoice& v = *players[i]->m_voice;
            v.volume = volumes[i];
            if (v.state != State::playing) v.lastGain = volumes[i];
        }
    });
    co_return playerOk();
}

QCoro::Task<PlayerResult> GstAudioPlayer::setSourceDeviceFile(QString path) {
    const QFileInfo fi(path);
    if (!fi.isFile()) co_return PlayerResult::failure(QStringLiteral("Archivo de audio no encontrado: ") + path);
    m_mimeType.reset();
    co_return co_await load(QUrl::fromLocalFile(fi.absoluteFilePath()));
}

QCoro::Task<PlayerResult> GstAudioPlayer::setSourceUrl(QString url, std::optional<QString> mimeType) {
    const QUrl parsed(url.trimmed(), QUrl::StrictMode);
    if (!parsed.isValid() || parsed.scheme().isEmpty())
        co_return PlayerResult::failure(QStringLiteral("URL de audio invalida: ") + url);
    // The rule of every other transfer: https, or http to this machine.
    if (!Http::isAllowedUrl(parsed))
        co_return PlayerResult::failure(QStringLiteral("Dirección de audio rechazada, se requiere https (%1)")
                                            .arg(redactSecrets(parsed.toString())));
    m_mimeType = std::move(mimeType);
    co_return co_await load(parsed);
}

QCoro::Task<PlayerResult> GstAudioPlayer::load(QUrl url) {
    const bool wasSounding = m_loaded;
    State before = State::empty;
    m_output->withLock([&] { before = m_voice->state; });
    // A song the user replaces stops at once; a standby loaded while the
    // other song is paused leaves the device alone.
    unload(before == State::playing);
    const quint64 generation = ++m_loadGeneration;
    QPointer<GstAudioPlayer> self(this);
    m_lastError.clear();
    m_durationMs = 0;
    if (wasSounding) Q_EMIT stateChanged(AudioPlayerState::stopped);
    QElapsedTimer elapsed;
    elapsed.start();
    const int timeoutMs = Http::scaled(kLoadTimeoutMs);
    QByteArray uri = url.toString(QUrl::FullyEncoded).toUtf8();
    if (!url.isLocalFile()) {
        auto feed = std::make_unique<AudioHttpFeed>(url);
        AudioHttpFeed* opening = feed.get();
        m_feed = std::move(feed);
        const bool opened = co_await opening->open(kLoadTimeoutMs);
        if (!self || generation != m_loadGeneration)
            co_return PlayerResult::failure(QStringLiteral("Carga de audio reemplazada"));
        if (!opened) {
            const QString why = opening->error();
            unload(false);
            co_return PlayerResult::failure(QStringLiteral("Fuente de audio no reproducible: ") + why);
        }
        connect(opening, &AudioHttpFeed::failed, this, &GstAudioPlayer::onFeedFailed, Qt::QueuedConnection);
        uri = kFedUri;
    }
    g_object_set(m_pipeline, "uri", uri.constData(), nullptr);
    if (gst_element_set_state(m_pipeline, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE && m_lastError.isEmpty())
        m_lastError = QStringLiteral("formato invalido");
    // The device's stream opens while the decoder loads the song.
    m_output->warmUp();
    for (;;) {
        if (!self || generation != m_loadGeneration)
            co_return PlayerResult::failure(QStringLiteral("Carga de audio reemplazada"));
        if (!m_lastError.isEmpty()) {
            const QString why = m_lastError;
            unload(false);
            co_return PlayerResult::failure(QStringLiteral("Fuente de audio no reproducible: ") + why);
        }
        if (m_prerolled) break;
        const qint64 left = timeoutMs - elapsed.elapsed();
        if (left <= 0) {
            unload(false);
            co_return PlayerResult::failure(Http::timeoutError(timeoutMs));
        }
        co_await signalOrTimeout(this, &GstAudioPlayer::loadSettled, static_cast<int>(left));
    }
    m_loaded = true;
    m_output->withLock([&] {
        m_voice->state = State::ready;
        ++m_voice->generation;
        m_voice->positionNs = 0;
        m_voice->failed = false;
        m_voice->lastGain = m_voice->volume;
    });
    // From here the decoder fills its queue and waits for the mixer.
    gst_element_set_state(m_pipeline, GST_STATE_PLAYING);
    queryDuration();
    co_return playerOk();
}

QCoro::Task<PlayerResult> GstAudioPlayer::resume() {
    if (!m_loaded) {
        const QString why = m_lastError.isEmpty() ? QStringLiteral("Sin fuente de audio")
                                                  : QStringLiteral("Fuente de audio no reproducible: ") + m_lastError;
        co_return PlayerResult::failure(why);
    }
    State state = State::empty;
    m_output->withLock([&] { state = m_voice->state; });
    if (state == State::playing) co_return playerOk();
    if (state == State::completed || (state == State::stopped && m_rewindOnResume)) seekTo(0);
    m_rewindOnResume = false;
    m_output->prepareStart(m_voice, state == State::paused);
    m_output->withLock([&] {
        m_voice->state = State::playing;
        m_voice->failed = false;
        m_voice->lastGain = m_voice->volume;
    });
    m_output->ensureRunning();
    m_positionTimer.start();
    Q_EMIT stateChanged(AudioPlayerState::playing);
    co_return playerOk();
}

QCoro::Task<PlayerResult> GstAudioPlayer::pause() {
    if (!m_output->pauseVoice(m_voice)) co_return playerOk();
    m_positionTimer.stop();
    Q_EMIT stateChanged(AudioPlayerState::paused);
    co_return playerOk();
}

QCoro::Task<PlayerResult> GstAudioPlayer::pauseAlongWith(AudioPlayer& partner) {
    auto* other = qobject_cast<GstAudioPlayer*>(&partner);
    if (!other || other == this || other->m_output != m_output) co_return co_await AudioPlayer::pauseAlongWith(partner);
    GstAudioPlayer* const players[] = {this, other};
    bool paused[] = {false, false};
    // One lock: the mixer sees both playing or both paused.
    m_output->withLock([&] {
        for (int i = 0; i < 2; ++i) {
            if (players[i]->m_voice->state != State::playing) continue;
            players[i]->m_voice->state = State::paused;
            paused[i] = true;
        }
    });
    QPointer<GstAudioPlayer> guards[] = {this, other};
    for (int i = 0; i < 2; ++i) {
        if (!paused[i] || !guards[i]) continue;
        players[i]->m_positionTimer.stop();
        Q_EMIT players[i]->stateChanged(AudioPlayerState::paused);
    }
    co_return playerOk();
}

QCoro::Task<PlayerResult> GstAudioPlayer::resumeAlongWith(AudioPlayer& partner) {
    auto* other = qobject_cast<GstAudioPlayer*>(&partner);
    if (!other || other == this || other->m_output != m_output) co_return co_await AudioPlayer::resumeAlongWith(partner);
    GstAudioPlayer* const players[] = {this, other};
    State states[] = {State::empty, State::empty};
    for (int i = 0; i < 2; ++i) {
        GstAudioPlayer* p = players[i];
        if (!p->m_loaded) {
            const QString why = p->m_lastError.isEmpty()
                                    ? QStringLiteral("Sin fuente de audio")
                                    : QStringLiteral("Fuente de audio no reproducible: ") + p->m_lastError;
            co_return PlayerResult::failure(why);
        }
        m_output->withLock([&] { states[i] = p->m_voice->state; });
    }
    bool starts[] = {false, false};
    for (int i = 0; i < 2; ++i) {
        if (states[i] == State::playing) continue;
        if (states[i] == State::completed) players[i]->seekTo(0);
        starts[i] = true;
    }
    if (!starts[0] && !starts[1]) co_return playerOk();
    // The device is readied once for the pair; then both voices sound from
    // the same buffer on.
    m_output->prepareStart(starts[0] ? m_voice : other->m_voice,
                           states[starts[0] ? 0 : 1] == State::paused, false);
    m_output->withLock([&] {
        for (int i = 0; i < 2; ++i) {
            if (!starts[i]) continue;
            AudioVoice& v = *players[i]->m_voice;
            v.state = State::playing;
            v.failed = false;
            v.lastGain = v.volume;
        }
    });
    m_output->ensureRunning();
    QPointer<GstAudioPlayer> guards[] = {this, other};
    for (int i = 0; i < 2; ++i) {
        if (!starts[i] || !guards[i]) continue;
        players[i]->m_positionTimer.start();
        Q_EMIT players[i]->stateChanged(AudioPlayerState::playing);
    }
    co_return playerOk();
}

QCoro::Task<PlayerResult> GstAudioPlayer::stop() {
    if (!m_loaded) co_return playerOk();
    bool changed = false, sounded = false;
    std::int64_t at = 0;
    m_output->withLock([&] {
        changed = m_voice->state != State::stopped;
        sounded = m_voice->state == State::playing || m_voice->state == State::paused;
        m_voice->state = State::stopped;
        at = m_voice->positionNs;
    });
    m_positionTimer.stop();
    if (at != 0) {
        // No seek here: a stopped player that is loaded anew next (the usual
        // fate of the one that finished) must not fetch its old song again.
        m_rewindOnResume = true;
        m_output->withLock([&] { m_voice->positionNs = 0; });
    }
    m_output->settle(sounded);
    if (changed) Q_EMIT stateChanged(AudioPlayerState::stopped);
    co_return playerOk();
}

QCoro::Task<PlayerResult> GstAudioPlayer::seek(qint64 positionMs) {
    if (!m_loaded) co_return PlayerResult::failure(QStringLiteral("Sin fuente de audio"));
    bool playing = false;
    m_output->withLock([&] {
        if (m_voice->state == State::completed) m_voice->state = State::stopped;
        playing = m_voice->state == State::playing;
    });
    // The mixer leaves the voice alone while its decoder moves, then the
    // device lets go of the samples from before the seek, so the new place
    // is heard at once and none of it goes where the old place was.
    if (playing) m_output->withLock([&] { m_voice->state = State::paused; });
    m_rewindOnResume = false;
    const bool moved = seekTo(positionMs);
    if (playing) {
        m_output->prepareStart(m_voice, false);
        m_output->withLock([&] { m_voice->state = State::playing; });
        m_output->ensureRunning();
    }
    if (!moved) co_return PlayerResult::failure(QStringLiteral("No se pudo mover la reproducción"));
    Q_EMIT positionChanged(std::max<qint64>(0, positionMs));
    co_return playerOk();
}

QCoro::Task<PlayerResult> GstAudioPlayer::setEndPosition(std::optional<qint64> endMs) {
    if (!m_loaded) co_return PlayerResult::failure(QStringLiteral("Sin fuente de audio"));
    if (endMs) endMs = std::max<qint64>(0, *endMs);
    m_endMs = endMs;
    m_output->withLock([&] { m_voice->endNs = endMs ? std::int64_t(*endMs) * GST_MSECOND : -1; });
    co_return playerOk();
}

QCoro::Task<std::optional<qint64>> GstAudioPlayer::getCurrentPosition() {
    if (!m_loaded) co_return std::nullopt;
    co_return positionMs();
}

QCoro::Task<std::optional<qint64>> GstAudioPlayer::getDuration() {
    if (!m_loaded || m_durationMs <= 0) co_return std::nullopt;
    co_return m_durationMs;
}

void GstAudioPlayer::setNextPlayer(AudioPlayer* next) {
    auto* other = qobject_cast<GstAudioPlayer*>(next);
    std::weak_ptr<AudioVoice> voice;
    if (other && other != this && other->m_output == m_output) voice = other->m_voice;
    m_output->withLock([&] { m_voice->next = voice; });
}
