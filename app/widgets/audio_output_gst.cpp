#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/audio/gstaudiobasesink.h>
#include <gst/gst.h>

#include "widgets/audio_output_gst.h"

#include "platform/logging.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

namespace {
// With nothing to play the mixer goes on with silence this long, so the
// device plays out what it holds, and then stops feeding it; the next start
// begins a fresh stream, without that silence in front of it.
constexpr std::int64_t kDrainFrames = GstAudioOutput::kRate * 3 / 10;
// Silence at the head of a new stream to the sound server.
constexpr std::int64_t kLeadInFrames = GstAudioOutput::kChunkFrames;
constexpr gint64 kDeviceLatencyUs = GstAudioOutput::kDeviceLatencyUs;
constexpr gint64 kDeviceCapacityUs = GstAudioOutput::kDeviceCapacityUs;
// Silence in front of the first notes in a stream opened ahead of a start.
constexpr int kWarmHeadFrames = GstAudioOutput::kRate * 4 / 1000;
// How far ahead of the sample the device plays a cut puts the next chunk:
// time enough for it to reach the sound server before that sample is due.
// The mixer never waits inside the sink (waitForRoomLocked), so the chunk
// goes out as soon as it is mixed.
constexpr std::int64_t kCutAheadNs = GstAudioOutput::kCutAheadUs * GST_USECOND;
// The same from where a device stopped by a pause stands, when it starts
// again for another voice: what it held is all still there to be replaced,
// and the paused song should not sound on for long before the new start.
constexpr std::int64_t kRestartCutAheadNs = 10 * GST_MSECOND;
// Longest wait for a playing voice's next decoded samples before the mixer
// gives the others their turn (a stream that stalls).
constexpr std::int64_t kUnderrunWaitUs = 20 * 1000;
constexpr std::int64_t kSteppedClockUnderrunWaitUs = 2 * 1000 * 1000;

std::int64_t framesToNs(std::int64_t frames) {
    return std::int64_t(gst_util_uint64_scale_int(guint64(frames), GST_SECOND, GstAudioOutput::kRate));
}

// Names the event of a user's change that makes the device let go of what it holds.
constexpr const char* kDeviceFlushName = "vexa-device-flush";

// On the sound server's stream the flush is the stream's own: corked and
// flushed in the sink's streaming thread, right before the buffer of the new
// sound, which starts the stream again. What the server has not yet played
// is dropped, so the change is heard as soon as the new buffer arrives
// instead of after the device's buffer (a write back over held frames
// reaches only so far behind what the server already took).
GstPadProbeReturn flushSoundServerStream(GstPad*, GstPadProbeInfo* info, gpointer sink) {
    if (!GstAudioOutput::isDeviceFlush(GST_PAD_PROBE_INFO_EVENT(info))) return GST_PAD_PROBE_OK;
    if (GstAudioRingBuffer* ring = GST_AUDIO_BASE_SINK(sink)->ringbuffer) {
        gst_audio_ring_buffer_set_flushing(ring, TRUE);
        gst_audio_ring_buffer_set_flushing(ring, FALSE);
    }
    return GST_PAD_PROBE_DROP;
}

// The system's default device through the sound server, or a sink that
// swallows samples in real time when no server answers.
GstElement* makeDefaultSink(QString* name) {
    if (GstElement* pulse = gst_element_factory_make("pulsesink", nullptr)) {
        // Reaching READY connects to the server: a missing one fails here,
        // at once, instead of leaving the output waiting.
        if (gst_element_set_state(pulse, GST_STATE_READY) == GST_STATE_CHANGE_SUCCESS) {
            gst_element_set_state(pulse, GST_STATE_NULL);
            // A buffer whose time goes back over what the device holds is
            // written where its time says, at once: that is how a cut
            // replaces the held samples without closing the stream.
            g_object_set(pulse, "buffer-time", kDeviceCapacityUs, "latency-time", kDeviceLatencyUs, "discont-wait",
                         guint64(0), nullptr);
            GstPad* pad = gst_element_get_static_pad(pulse, "sink");
            gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, &flushSoundServerStream, pulse, nullptr);
            gst_object_unref(pad);
            *name = QStringLiteral("pulsesink");
            return pulse;
        }
        gst_element_set_state(pulse, GST_STATE_NULL);
        gst_object_unref(pulse);
    }
    VWARN << QStringLiteral("⚠️ [AUDIO] Sin servidor de sonido: la reproducción continúa en silencio");
    GstElement* silent = gst_element_factory_make("fakesink", nullptr);
    g_object_set(silent, "sync", TRUE, nullptr);
    *name = QStringLiteral("fakesink");
    return silent;
}

// Nobody reads the output pipeline's bus: every message is released as it
// is posted (a queued one would stay for the life of the process, and a
// state change posts some each time the device's stream opens or closes).
GstBusSyncReply releaseOutputMessage(GstBus*, GstMessage* message, gpointer) {
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        VWARN << QStringLiteral("⚠️ [AUDIO] Error de la salida de sonido: ") +
                     (error ? QString::fromUtf8(error->message) : QString());
        if (error) g_error_free(error);
    }
    gst_message_unref(message);
    return GST_BUS_DROP;
}

}  // namespace

void AudioVoice::dropPending() {
    if (early) gst_sample_unref(std::exchange(early, nullptr));
    if (!pending) return;
    gst_buffer_unref(pending);
    pending = nullptr;
    pendingFrames = pendingOffset = 0;
    pendingReachesEnd = false;
}

AudioVoice::~AudioVoice() {
    dropPending();
    if (sink) gst_object_unref(sink);
}

namespace {
// The plugins that find and decode the formats we play are loaded once, on
// a thread of their own, as soon as GStreamer starts. Otherwise the first
// songs pay for it between the click and the sound: a plugin loads in tens
// of milliseconds, and each load makes every player's decoding rebuild its
// list of elements (several milliseconds) on its next song.
class DecoderWarmer {
public:
    DecoderWarmer() : m_thread([this] {
        run();
        m_done = true;
    }) {}
    ~DecoderWarmer() {
        m_stop = true;
        m_thread.join();
    }
    bool done() const { return m_done; }

private:
    void run() {
        static const char* const kExtensions[] = {"mp3", "flac", "wav", "ogg", "oga", "opus"};
        GList* finders = gst_type_find_factory_get_list();
        for (GList* f = finders; f && !m_stop; f = f->next) {
            auto* finder = GST_TYPE_FIND_FACTORY(f->data);
            const gchar* const* extensions = gst_type_find_factory_get_extensions(finder);
            bool ours = false;
            for (int i = 0; extensions && extensions[i] && !ours; ++i)
                for (const char* e : kExtensions) ours = ours || g_ascii_strcasecmp(extensions[i], e) == 0;
            if (ours) loadFeature(GST_PLUGIN_FEATURE(finder));
        }
        gst_plugin_feature_list_free(finders);

        // The steps from a file or stream of each format to raw samples, the
        // way the decoding picks them: the best-ranked demuxer or parser for
        // what is found, the best-ranked decoder for what is parsed.
        constexpr auto kUnpack = GST_ELEMENT_FACTORY_TYPE_DEMUXER | GST_ELEMENT_FACTORY_TYPE_PARSER;
        constexpr auto kDecode = GST_ELEMENT_FACTORY_TYPE_DECODER;
        static const std::pair<GstElementFactoryListType, const char*> kSteps[] = {
            {kUnpack, "application/x-id3"},
            {kUnpack, "audio/mpeg, mpegversion=(int)1, layer=(int)3, parsed=(boolean)false"},
            {kDecode, "audio/mpeg, mpegversion=(int)1, layer=(int)3, parsed=(boolean)true"},
            {kUnpack, "audio/x-flac"},
            {kDecode, "audio/x-flac, framed=(boolean)true"},
            {kUnpack, "audio/x-wav"},
            {kUnpack, "application/ogg"},
            {kUnpack, "audio/x-vorbis"},
            {kDecode, "audio/x-vorbis"},
            {kUnpack, "audio/x-opus"},
            {kDecode, "audio/x-opus"},
        };
        GList* unpackers = byRank(kUnpack);
        GList* decoders = byRank(kDecode);
        for (const auto& [kind, step] : kSteps) {
            if (m_stop) break;
            GstCaps* caps = gst_caps_from_string(step);
            GList* able = gst_element_factory_list_filter(kind == kDecode ? decoders : unpackers, caps, GST_PAD_SINK, FALSE);
            if (able) loadFeature(GST_PLUGIN_FEATURE(able->data));
            gst_plugin_feature_list_free(able);
            gst_caps_unref(caps);
        }
        gst_plugin_feature_list_free(unpackers);
        gst_plugin_feature_list_free(decoders);
        if (m_stop) return;
        // The songs of the service come in through an appsrc (our own HTTP
        // layer fetches them); each player's own chain has a volume element.
        GList* sources = byRank(GST_ELEMENT_FACTORY_TYPE_SRC);
        for (const char* protocol : {"appsrc"})
            for (GList* f = sources; f; f = f->next)
                if (readsProtocol(GST_ELEMENT_FACTORY(f->data), protocol)) {
                    loadFeature(GST_PLUGIN_FEATURE(f->data));
                    break;
                }
        gst_plugin_feature_list_free(sources);
        if (GstElementFactory* volume = gst_element_factory_find("volume")) {
            loadFeature(GST_PLUGIN_FEATURE(volume));
            gst_object_unref(volume);
        }
    }
    // The elements of a kind, best-ranked first.
    static GList* byRank(GstElementFactoryListType kind) {
        return g_list_sort(gst_element_factory_list_get_elements(kind, GST_RANK_MARGINAL),
                           gst_plugin_feature_rank_compare_func);
    }
    static bool readsProtocol(GstElementFactory* factory, const char* protocol) {
        if (gst_element_factory_get_uri_type(factory) != GST_URI_SRC) return false;
        const gchar* const* protocols = gst_element_factory_get_uri_protocols(factory);
        for (int i = 0; protocols && protocols[i]; ++i)
            if (g_ascii_strcasecmp(protocols[i], protocol) == 0) return true;
        return false;
    }
    static void loadFeature(GstPluginFeature* feature) {
        if (GstPluginFeature* loaded = gst_plugin_feature_load(feature)) gst_object_unref(loaded);
    }

    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};
// MP3, the format of nearly every song, decodes with mpg123 rather than with
// the libav decoder of the same rank, which wins the tie by name: the same
// samples, without mapping libav's codec libraries (over 30 MB resident)
// into the process.
void preferLightMp3Decoder() {
    GstPluginFeature* light = GST_PLUGIN_FEATURE(gst_element_factory_find("mpg123audiodec"));
    if (!light) return;
    if (GstPluginFeature* heavy = GST_PLUGIN_FEATURE(gst_element_factory_find("avdec_mp3"))) {
        const guint rank = gst_plugin_feature_get_rank(heavy);
        if (gst_plugin_feature_get_rank(light) <= rank) gst_plugin_feature_set_rank(light, rank + 1);
        gst_object_unref(heavy);
    }
    gst_object_unref(light);
}
const DecoderWarmer* s_warmer = nullptr;  // set with the warm-up's start
}  // namespace

void GstAudioOutput::ensureGstreamer() {
    static const bool ready = [] {
        gst_init(nullptr, nullptr);
        preferLightMp3Decoder();
        return true;
    }();
    Q_UNUSED(ready);
    // Joined at exit: the process does not end in the middle of a plugin load.
    static DecoderWarmer warmer;
    s_warmer = &warmer;
}

void GstAudioOutput::waitForDecoderWarmUp() {
    ensureGstreamer();
    while (!s_warmer->done()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

bool GstAudioOutput::isDeviceFlush(GstEvent* event) {
    if (!event || GST_EVENT_TYPE(event) != GST_EVENT_CUSTOM_DOWNSTREAM) return false;
    const GstStructure* s = gst_event_get_structure(event);
    return s && gst_structure_has_name(s, kDeviceFlushName);
}

QString GstAudioOutput::mixCaps() {
    return QStringLiteral("audio/x-raw,format=S16LE,layout=interleaved,rate=%1,channels=%2").arg(kRate).arg(kChannels);
}

std::shared_ptr<GstAudioOutput> GstAudioOutput::shared() {
    static std::weak_ptr<GstAudioOutput> held;
    static std::mutex guard;
    std::lock_guard lock(guard);
    if (auto out = held.lock()) return out;
    ensureGstreamer();
    QString name;
    GstElement* sink = makeDefaultSink(&name);
    std::shared_ptr<GstAudioOutput> out(new GstAudioOutput(sink, nullptr));
    out->m_sinkName = name;
    if (name == QLatin1String("pulsesink")) {
        out->m_leadInFrames = kLeadInFrames;
        out->m_canCut = true;
        // The stream's volume: the server applies it to what it holds as
        // well (the sink lives as long as the output's pipeline).
        out->m_setDeviceVolume = [sink](double volume) { g_object_set(sink, "volume", volume, nullptr); };
    }
    held = out;
    return out;
}

std::shared_ptr<GstAudioOutput> GstAudioOutput::create(GstElement* sink, GstClock* clock, bool placesByTime,
                                                       std::function<void(double)> deviceVolume) {
    ensureGstreamer();
    std::shared_ptr<GstAudioOutput> out(new GstAudioOutput(sink, clock));
    out->m_sinkName = QString::fromUtf8(GST_OBJECT_NAME(sink));
    out->m_canCut = placesByTime;
    out->m_setDeviceVolume = std::move(deviceVolume);
    return out;
}

GstAudioOutput::GstAudioOutput(GstElement* sink, GstClock* clock)
    : m_underrunWaitUs(clock ? kSteppedClockUnderrunWaitUs : kUnderrunWaitUs) {
    build(sink, clock);
}

void GstAudioOutput::build(GstElement* sink, GstClock* clock) {
    m_pipeline = gst_pipeline_new("vexa-output");
    GstBus* bus = gst_element_get_bus(m_pipeline);
    gst_bus_set_sync_handler(bus, &releaseOutputMessage, nullptr, nullptr);
    gst_object_unref(bus);
    m_appsrc = gst_element_factory_make("appsrc", "mix");
    GstElement* convert = gst_element_factory_make("audioconvert", nullptr);
    GstElement* resample = gst_element_factory_make("audioresample", nullptr);
    GstCaps* caps = gst_caps_from_string(mixCaps().toUtf8().constData());
    g_object_set(m_appsrc, "caps", caps, "format", GST_FORMAT_TIME, "is-live", FALSE, "block", FALSE, "max-bytes",
                 guint64(kChunkFrames * kChannels * 2), nullptr);
    gst_caps_unref(caps);
    g_signal_connect(m_appsrc, "need-data", G_CALLBACK(&GstAudioOutput::onNeedData), this);
    m_srcPad = gst_element_get_static_pad(m_appsrc, "src");
    gst_bin_add_many(GST_BIN(m_pipeline), m_appsrc, convert, resample, sink, nullptr);
    gst_element_link_many(m_appsrc, convert, resample, sink, nullptr);
    if (clock) gst_pipeline_use_clock(GST_PIPELINE(m_pipeline), clock);
}

GstAudioOutput::~GstAudioOutput() {
    {
        std::lock_guard lock(m_mutex);
        m_shutdown = true;
        wakeFromRoomWaitLocked();
    }
    m_wake.notify_all();
    gst_element_set_state(m_pipeline, GST_STATE_NULL);
    gst_object_unref(m_srcPad);
    gst_object_unref(m_pipeline);
    for (auto& v : m_voices) v->dropPending();
}

std::shared_ptr<AudioVoice> GstAudioOutput::addVoice() {
    auto v = std::make_shared<AudioVoice>();
    std::lock_guard lock(m_mutex);
    m_voices.push_back(v);
    return v;
}

void GstAudioOutput::removeVoice(const std::shared_ptr<AudioVoice>& voice) {
    {
        std::lock_guard lock(m_mutex);
        // Another voice made later at the same address is not the paused one.
        if (m_pausedVoice == voice.get()) m_pausedVoice = nullptr;
        voice->state = AudioVoice::State::empty;
        voice->notify = nullptr;
        voice->dropPending();
        m_voices.erase(std::remove(m_voices.begin(), m_voices.end(), voice), m_voices.end());
    }
    m_wake.notify_all();
}

void GstAudioOutput::withLock(const std::function<void()>& change) {
    {
        std::lock_guard lock(m_mutex);
        change();
    }
    m_wake.notify_all();
}

bool GstAudioOutput::anyPlayingLocked() const {
    return std::any_of(m_voices.begin(), m_voices.end(),
                       [](const auto& v) { return v->state == AudioVoice::State::playing; });
}

void GstAudioOutput::setPipelineState(int state) {
    m_targetState = state;
    const bool downToReady = state <= GST_STATE_READY;
    {
        // The source's thread may sit in the mixer's wait: let it go, so the
        // state change can stop that thread (and a stopped device's clock
        // does not keep it waiting for room).
        std::lock_guard lock(m_mutex);
        if (downToReady) m_interrupt = true;
        wakeFromRoomWaitLocked();
    }
    if (downToReady) m_wake.notify_all();
    gst_element_set_state(m_pipeline, GstState(state));
    if (downToReady) {
        std::lock_guard lock(m_mutex);
        m_interrupt = false;
        m_frames = 0;
        m_changedAt = 0;
        m_lastPlaying = 0;
        m_resumeKick = false;
        m_lastAheadUs = kDeviceBufferUs;
        m_silentFrames = 0;
        m_cutAt = -1;
        m_pausedHeld = false;
        m_stopPending = false;
        m_restartPending = false;
        m_pausedVoice = nullptr;
        m_discont = false;
        m_flushDevice = false;
        m_warmStart = false;
        m_drained = false;
        m_historyFrom = m_historyEnd = 0;
        m_replay.clear();
        m_replayGain.clear();
        m_replayOffset = 0;
    }
}

void GstAudioOutput::ensureRunning() {
    bool drained = false;
    {
        std::lock_guard lock(m_mutex);
        drained = m_drained;
    }
    // After a drained stop the device holds nothing: a fresh stream starts
    // at once, instead of behind the device's buffer of silence.
    if (drained && m_targetState == GST_STATE_PLAYING) setPipelineState(GST_STATE_READY);
    if (m_targetState != GST_STATE_PLAYING) setPipelineState(GST_STATE_PLAYING);
    m_wake.notify_all();
}

std::int64_t GstAudioOutput::leadInLocked() const {
    // A stream opened ahead of a start waits with nothing in it: a chunk of
    // silence waiting there would hold the start back by a buffer.
    return m_warmStart ? 0 : m_leadInFrames;
}

void GstAudioOutput::warmUp() {
    if (!m_canCut) return;
    bool drained = false, stale = false;
    {
        std::lock_guard lock(m_mutex);
        drained = m_drained && !anyPlayingLocked();
        // A device stopped by a pause keeps what it holds while that place
        // can still resume (a standby loaded meanwhile leaves it alone).
        if (m_pausedHeld && !heldPauseIsStaleLocked()) return;
        stale = m_pausedHeld;
    }
    if (stale) setPipelineState(GST_STATE_READY);
    if (m_targetState == GST_STATE_PLAYING && !drained) return;
    if (m_targetState == GST_STATE_PAUSED) return;
    if (m_targetState == GST_STATE_PLAYING) setPipelineState(GST_STATE_READY);
    {
        std::lock_guard lock(m_mutex);
        m_warmStart = true;
    }
    setPipelineState(GST_STATE_PAUSED);
}

void GstAudioOutput::settle(bool dropHeld) {
    bool drop = false;
    {
        std::lock_guard lock(m_mutex);
        drop = dropHeld && !anyPlayingLocked() && m_targetState == GST_STATE_PLAYING;
        // A song stopped or replaced by the user: what the device still holds
        // of it must not sound after the user's action.
        if (drop && cutLocked(false)) drop = false;
        // What a pause kept of a place that will not resume goes too.
        if (m_pausedHeld && heldPauseIsStaleLocked()) drop = true;
    }
    if (drop) setPipelineState(GST_STATE_READY);
    m_wake.notify_all();
}

void GstAudioOutput::closeDrained() {
    bool idle = false;
    {
        std::lock_guard lock(m_mutex);
        idle = m_drained && !anyPlayingLocked();
    }
    if (idle && m_targetState == GST_STATE_PLAYING) setPipelineState(GST_STATE_READY);
}

bool GstAudioOutput::heldPauseIsStaleLocked() const {
    const auto it = std::find_if(m_voices.begin(), m_voices.end(), [&](const auto& v) { return v.get() == m_pausedVoice; });
    return it == m_voices.end() || (*it)->state != AudioVoice::State::paused || (*it)->generation != m_pausedGeneration;
}

bool GstAudioOutput::pauseVoice(const std::shared_ptr<AudioVoice>& voice) {
    bool stopDevice = false;
    {
        std::lock_guard lock(m_mutex);
        if (voice->state != AudioVoice::State::playing) return false;
        voice->state = AudioVoice::State::paused;
        // Fed silence, a sound server plays out its whole buffer of the song
        // first (40 ms and more on a null sink); stopped, it falls silent in
        // a few milliseconds and keeps what it holds for the resume. Only for
        // the one voice that sounds: a fade or a second voice plays on.
        stopDevice = m_canCut && !m_drained && m_targetState == GST_STATE_PLAYING && !anyPlayingLocked();
        if (stopDevice) {
            m_pausedHeld = true;
            m_pausedVoice = voice.get();
            m_pausedGeneration = voice->generation;
            m_stopPending = true;
        }
    }
    if (stopDevice) {
        // The device stops once the event loop turns. A start of another
        // voice in the same turn (the engine's "next" pauses the song it
        // leaves first) then cuts on the running device instead of
        // stopping it and starting it again, which the sound server takes
        // tens of milliseconds to hear; meanwhile the mixer pushes nothing.
        std::weak_ptr<GstAudioOutput> weak = weak_from_this();
        if (auto* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [weak] {
                if (auto self = weak.lock()) self->stopPaused();
            }, Qt::QueuedConnection);
        else
            stopPaused();
    }
    m_wake.notify_all();
    return true;
}

void GstAudioOutput::stopPaused() {
    {
        std::lock_guard lock(m_mutex);
        if (!m_stopPending) return;
        m_stopPending = false;
    }
    setPipelineState(GST_STATE_PAUSED);
}

void GstAudioOutput::prepareStart(const std::shared_ptr<AudioVoice>& voice, bool fromPause, bool alone) {
    bool fresh = false, restart = false;
    double deviceVolume = -1;
    {
        std::lock_guard lock(m_mutex);
        // A voice that starts alone sounds at full scale on a device with a
        // volume of its own: the device takes its volume (what it holds is
        // the same voice at it, or goes with the start's cut).
        if (m_setDeviceVolume && alone &&
            std::none_of(m_voices.begin(), m_voices.end(),
                         [&](const auto& v) { return v != voice && v->state == AudioVoice::State::playing; }))
            deviceVolume = setDeviceVolumeLocked(voice->volume);
    }
    if (deviceVolume >= 0) m_setDeviceVolume(deviceVolume);
    {
        std::lock_guard lock(m_mutex);
        if (m_pausedHeld) {
            // The device stopped at a pause holds the song's next frames: the
            // same place resuming plays them first (ensureRunning restarts
            // the device). A place that will not resume (a seek, a stop, a
            // new source) starts on a fresh stream, none of them heard.
            // Another voice starting beside the paused one (a change to the
            // primed song) restarts the device and replaces them as if it had
            // played on.
            const bool same = fromPause && voice.get() == m_pausedVoice && voice->generation == m_pausedGeneration;
            // Not stopped yet: the device still plays what it holds, and the
            // start goes on from it as if no pause had come.
            const bool running = std::exchange(m_stopPending, false);
            fresh = !running && (heldPauseIsStaleLocked() || voice.get() == m_pausedVoice);
            restart = !same && !fresh && !running;
            // From the device's restart to its cut the mixer pushes nothing:
            // a chunk of silence slipped in there would sit in front of the
            // cut, and the cut could land only behind it, with that much
            // more of the paused song sounding before the new one.
            m_restartPending = restart;
            m_pausedHeld = false;
            m_pausedVoice = nullptr;
            if (same) {
                // A sound server's stream stopped by a pause starts again
                // only on its next buffer, and its clock stands still till
                // then: that buffer goes without waiting for room (the
                // clock would never give it), and short, as after any change.
                m_resumeKick = true;
                m_changedAt = m_frames;
                return;
            }
        }
    }
    if (fresh) {
        setPipelineState(GST_STATE_READY);
        return;
    }
    // Where the stopped device stands: its running time when it stopped (its
    // clock may not say so again before it has taken a new buffer).
    std::int64_t stoodAtNs = -1;
    if (restart) {
        const GstClockTime stood = gst_element_get_start_time(m_pipeline);
        if (GST_CLOCK_TIME_IS_VALID(stood)) stoodAtNs = std::int64_t(stood);
        setPipelineState(GST_STATE_PLAYING);
    }
    bool flush = false;
    {
        std::lock_guard lock(m_mutex);
        m_restartPending = false;
        const bool others = std::any_of(m_voices.begin(), m_voices.end(), [&](const auto& v) {
            return v != voice && v->state == AudioVoice::State::playing;
        });
        // Another voice that sounds keeps its samples (a fade). A resumed
        // pause keeps them too while the device still holds some of the
        // paused song: they play out first, then the song goes on.
        flush = !others && m_targetState == GST_STATE_PLAYING && (!fromPause || m_silentFrames >= heldFramesLocked());
        // The start replaces what the device holds from a little ahead of
        // the sound on, or starts right where a song the user stopped was
        // cut, when that is still ahead: the next song begins at its last
        // sample.
        if (flush && cutLocked(true, stoodAtNs)) {
            flush = false;
            m_retarget = stoodAtNs < 0;
            // Until the voice is marked playing, a chunk of silence mixed now
            // would land on the cut and open a gap before the new sound.
            m_startPending = true;
        }
    }
    // Otherwise the start would sound only after the device has played out
    // what it holds (silence, or the song the user left).
    if (flush) setPipelineState(GST_STATE_READY);
}

std::int64_t GstAudioOutput::cutTargetLocked(std::int64_t stoodAtNs) const {
    if (stoodAtNs >= 0) {
        const auto ahead = std::int64_t(gst_util_uint64_scale_int_ceil(guint64(stoodAtNs + kRestartCutAheadNs), kRate, GST_SECOND));
        // The cut waits behind what was pushed before it, and the restarted
        // device takes each of those only once it has room for it: the cut
        // lands no earlier than a device's buffer before the end of them.
        const std::int64_t behindPushed = m_frames - m_lastAheadUs * kRate / 1000000;
        return std::max(ahead, behindPushed);
    }
    GstClock* clock = gst_element_get_clock(m_pipeline);
    if (!clock) return -1;
    const GstClockTime now = gst_clock_get_time(clock);
    gst_object_unref(clock);
    const GstClockTime base = gst_element_get_base_time(m_pipeline);
    if (!GST_CLOCK_TIME_IS_VALID(now) || now < base) return -1;
    const auto playing = std::int64_t(now - base);
    return std::int64_t(gst_util_uint64_scale_int_ceil(guint64(playing + kCutAheadNs), kRate, GST_SECOND));
}

bool GstAudioOutput::cutLocked(bool forStart, std::int64_t stoodAtNs) {
    if (!m_canCut || m_drained || m_targetState != GST_STATE_PLAYING) return false;
    std::int64_t target = cutTargetLocked(stoodAtNs);
    if (target < 0) return false;
    if (forStart && m_cutAt >= target) target = m_cutAt;
    if (target < m_frames) {
        m_frames = target;
        m_discont = true;
        m_flushDevice = true;
    }
    // What comes now replaces the held frames from here on.
    m_historyEnd = std::max(m_historyFrom, std::min(m_historyEnd, m_frames));
    m_replay.clear();
    m_replayGain.clear();
    m_replayOffset = 0;
    m_cutAt = forStart ? -1 : m_frames;
    m_changedAt = m_frames;
    wakeFromRoomWaitLocked();
    return true;
}

bool GstAudioOutput::steadyLocked() const {
    // Only a device that can be cut: anywhere else a change waits behind
    // what was pushed, so buffers stay short.
    if (!m_canCut || m_discont || m_replayOffset < m_replayGain.size()) return false;
    if (m_frames - m_changedAt < kSteadyAfterFrames) return false;
    size_t playing = 0;
    for (const auto& v : m_voices)
        if (v->state == AudioVoice::State::playing && (++playing > 1 || v->lastGain != v->volume)) return false;
    // A voice that started or stopped since the last buffer is a change.
    return playing == m_lastPlaying;
}

std::int64_t GstAudioOutput::aheadUsLocked() const {
    if (!m_canCut) return kDeviceBufferUs;
    const auto playing = std::count_if(m_voices.begin(), m_voices.end(),
                                       [](const auto& v) { return v->state == AudioVoice::State::playing; });
    if (playing != 1) return kDeviceBufferUs;
    // Running on unchanged the stream need not be full (it is started); after
    // a change it is filled, so a stream stopped or flushed starts again.
    return steadyLocked() ? kSteadyAheadUs : kDeviceCapacityUs;
}

std::int64_t GstAudioOutput::heldFramesLocked() const {
    // The device's buffer, the source's queue and the buffer on its way.
    const int chunk = m_lastAheadUs > kDeviceBufferUs ? kSteadyChunkFrames : kChunkFrames;  // at most
    return m_lastAheadUs * kRate / 1000000 + 2 * chunk;
}

bool GstAudioOutput::waitForRoomLocked(std::unique_lock<std::mutex>& lock) {
    if (!m_canCut || m_targetState != GST_STATE_PLAYING || m_resumeKick) return false;
    // The next chunk fits once the sound is within a device's buffer of its end.
    const std::int64_t dueRunning = framesToNs(m_frames + chunkFramesLocked()) - aheadUsLocked() * std::int64_t(GST_USECOND);
    if (dueRunning <= 0) return false;
    GstClock* clock = gst_element_get_clock(m_pipeline);
    if (!clock) return false;
    const GstClockTime base = gst_element_get_base_time(m_pipeline);
    const GstClockTime now = gst_clock_get_time(clock);
    const GstClockTime due = base + GstClockTime(dueRunning);
    if (!GST_CLOCK_TIME_IS_VALID(base) || !GST_CLOCK_TIME_IS_VALID(now) || now >= due) {
        gst_object_unref(clock);
        return false;
    }
    GstClockID id = gst_clock_new_single_shot_id(clock, due);
    gst_object_unref(clock);
    m_roomWait = id;
    lock.unlock();
    gst_clock_id_wait(id, nullptr);
    lock.lock();
    m_roomWait = nullptr;
    gst_clock_id_unref(id);
    return true;
}

void GstAudioOutput::wakeFromRoomWaitLocked() {
    if (m_roomWait) gst_clock_id_unschedule(m_roomWait);
}

bool GstAudioOutput::changeVolume(const std::shared_ptr<AudioVoice>& voice, double volume) {
    bool replayed = false;
    double deviceVolume = -1;
    {
        std::lock_guard lock(m_mutex);
        if (m_setDeviceVolume) {
            const bool others = std::any_of(m_voices.begin(), m_voices.end(), [&](const auto& v) {
                return v != voice && v->state == AudioVoice::State::playing;
            });
            const bool sounds = voice->state == AudioVoice::State::playing ||
                                (m_pausedHeld && m_pausedVoice == voice.get() && voice->state == AudioVoice::State::paused);
            if (sounds && !others) {
                // What a muted device holds was mixed silent: it goes, and
                // the voice is heard again at once.
                const bool unmuted = m_deviceVolume == 0 && volume > 0 && voice->state == AudioVoice::State::playing;
                deviceVolume = setDeviceVolumeLocked(volume);
                replayed = true;
                if (unmuted) cutLocked(true);
            } else if (others && volume > m_deviceVolume) {
                // Beside others no gain goes above full scale: the device
                // rises (what it holds of every voice with it).
                deviceVolume = setDeviceVolumeLocked(volume);
            }
        } else {
            replayed = replayAtVolumeLocked(voice, volume);
        }
        voice->volume = volume;
        // A voice that does not sound starts at its volume, without a glide;
        // one whose held frames were given again (or that the device's volume
        // carries) goes on at the new volume.
        if (voice->state != AudioVoice::State::playing || replayed) voice->lastGain = volume;
    }
    if (deviceVolume >= 0) m_setDeviceVolume(deviceVolume);
    m_wake.notify_all();
    return replayed;
}

double GstAudioOutput::setDeviceVolumeLocked(double volume) {
    if (volume == m_deviceVolume) return -1;
    m_deviceVolume = volume;
    return volume;
}

double GstAudioOutput::mixGainLocked(double volume) const {
    if (!m_setDeviceVolume) return volume;
    return m_deviceVolume > 0 ? volume / m_deviceVolume : 0.0;
}

bool GstAudioOutput::replayAtVolumeLocked(const std::shared_ptr<AudioVoice>& voice, double volume) {
    if (!m_canCut || m_drained || m_mixing || m_targetState != GST_STATE_PLAYING) return false;
    if (voice->state != AudioVoice::State::playing || voice->lastGain != voice->volume) return false;
    // The same volume again (a song change sets it anew): what the device
    // holds is already at it, nothing is given again.
    if (volume == voice->volume) return true;
    for (const auto& v : m_voices)
        if (v != voice && v->state == AudioVoice::State::playing) return false;
    const std::int64_t target = cutTargetLocked();
    if (target < 0) return false;
    // Samples being given again are given again from where they stand.
    if (m_replayOffset < m_replayGain.size()) return false;
    if (target >= m_frames) return false;  // nothing held past the cut: the next chunk glides
    if (m_historyEnd != m_frames || target < m_historyFrom) return false;
    const int count = int(m_frames - target);
    std::vector<std::int16_t> samples(static_cast<size_t>(count) * kChannels);
    std::vector<float> gains(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const size_t ring = size_t((target + i) % kHistoryFrames);
        const float g = m_historyGain[ring];
        const std::int16_t* src = &m_history[ring * kChannels];
        // From the old gain to the new over a few milliseconds: no step.
        const double step = std::min(1.0, double(i + 1) / kVolumeGlideFrames);
        const double to = g + (volume - g) * step;
        for (int c = 0; c < kChannels; ++c) {
            if (g < 0 || (g == 0 && src[c] != 0)) return false;
            const double s = g > 0 ? src[c] * (to / g) : 0.0;
            samples[size_t(i) * kChannels + size_t(c)] = std::int16_t(std::clamp<long>(std::lround(s), -32768, 32767));
        }
        gains[size_t(i)] = g > 0 ? float(to) : 0.0f;
    }
    m_replay = std::move(samples);
    m_replayGain = std::move(gains);
    m_replayOffset = 0;
    m_frames = target;
    m_historyEnd = target;
    m_changedAt = target;
    // Written over what the device holds, without a flush: the frames up to
    // the replay sound on, so the level changes without a gap.
    m_discont = true;
    wakeFromRoomWaitLocked();
    return true;
}

void GstAudioOutput::rememberLocked(const std::int16_t* samples, int frames, const float* gains, float gain) {
    if (m_historyEnd != m_frames) m_historyFrom = m_historyEnd = m_frames;
    for (int i = 0; i < frames; ++i) {
        const size_t ring = size_t((m_frames + i) % kHistoryFrames);
        std::memcpy(&m_history[ring * kChannels], samples + size_t(i) * kChannels, sizeof(std::int16_t) * kChannels);
        m_historyGain[ring] = gains ? gains[i] : gain;
    }
    m_historyEnd = m_frames + frames;
    m_historyFrom = std::max(m_historyFrom, m_historyEnd - kHistoryFrames);
}

void GstAudioOutput::pushReplayLocked(std::unique_lock<std::mutex>& lock) {
    const int n = int(std::min<size_t>(size_t(kChunkFrames), m_replayGain.size() - m_replayOffset));
    const std::int16_t* samples = m_replay.data() + m_replayOffset * kChannels;
    GstBuffer* out = gst_buffer_new_allocate(nullptr, gsize(n) * kChannels * 2, nullptr);
    gst_buffer_fill(out, 0, samples, gsize(n) * kChannels * 2);
    GST_BUFFER_PTS(out) = GstClockTime(framesToNs(m_frames));
    GST_BUFFER_DURATION(out) = GstClockTime(framesToNs(m_frames + n) - framesToNs(m_frames));
    if (m_discont) GST_BUFFER_FLAG_SET(out, GST_BUFFER_FLAG_DISCONT);
    m_discont = false;
    const bool flush = std::exchange(m_flushDevice, false);
    rememberLocked(samples, n, m_replayGain.data() + m_replayOffset, 0);
    m_replayOffset += size_t(n);
    m_frames += n;
    if (m_replayOffset >= m_replayGain.size()) {
        m_replay.clear();
        m_replayGain.clear();
        m_replayOffset = 0;
    }
    lock.unlock();
    pushOut(out, flush);
}

void GstAudioOutput::onNeedData(GstElement*, unsigned, void* self) { static_cast<GstAudioOutput*>(self)->produce(); }

void GstAudioOutput::produce() {
    std::unique_lock lock(m_mutex);
    // Nothing plays (a pause beside another voice included): the device gets
    // silence until it has played out, then nothing. A device stopped by a
    // pause gets nothing: it keeps what it holds for the resume. On a device
    // every chunk waits until it fits (waitForRoomLocked), so the mixer never
    // blocks in the sink and a cut made meanwhile goes out at once.
    for (;;) {
        if (m_shutdown || m_interrupt) {
            m_startPending = false;
            break;
        }
        // Held frames given again at a new volume go first, where they were.
        if (m_replayOffset < m_replayGain.size()) {
            if (waitForRoomLocked(lock)) continue;
            pushReplayLocked(lock);
            return;
        }
        if (anyPlayingLocked()) {
            if (waitForRoomLocked(lock)) continue;
            m_startPending = false;
            break;
        }
        if (m_startPending) {
            // The start that made the cut follows at once; waited for once
            // only, so a start that fails does not hold the device.
            m_startPending = false;
            m_wake.wait_for(lock, std::chrono::milliseconds(500),
                            [&] { return m_shutdown || m_interrupt || anyPlayingLocked(); });
            continue;
        }
        // Opened ahead of a start (warmUp), stopped (or about to be) by a
        // pause (pauseVoice) or restarting from one for another voice: nothing is pushed until
        // a voice plays, so no silence comes before the song.
        const bool waitingStart = m_targetState == GST_STATE_PAUSED || m_pausedHeld || m_restartPending;
        if (!waitingStart && m_silentFrames < kDrainFrames) {
            if (waitForRoomLocked(lock)) continue;
            break;
        }
        if (!waitingStart && !m_drained) {
            m_drained = true;
            // The stream is closed, not left starving: a sound server may
            // keep a starved stream's last samples and play them much later.
            std::weak_ptr<GstAudioOutput> weak = weak_from_this();
            if (auto* app = QCoreApplication::instance())
                QMetaObject::invokeMethod(app, [weak] {
                    if (auto self = weak.lock()) self->closeDrained();
                }, Qt::QueuedConnection);
        }
        m_wake.wait_for(lock, std::chrono::milliseconds(50));
    }
    if (m_shutdown || m_interrupt) return;
    if (std::exchange(m_retarget, false) && !retargetLocked(lock)) return;

    const int chunk = chunkFramesLocked();
    const std::int64_t ahead = aheadUsLocked();
    std::vector<std::int32_t> acc(size_t(chunk) * kChannels, 0);
    std::vector<std::shared_ptr<AudioVoice>> playing;
    // A sound server drops the first milliseconds of a new stream while it
    // starts it: those are silence, not the song's first notes.
    const bool leadIn = m_frames < leadInLocked();
    for (const auto& v : m_voices)
        if (!leadIn && v->state == AudioVoice::State::playing) playing.push_back(v);
    // The first chunk of a stream opened ahead of a start has no lead-in in
    // front of it; on a sink that eats a new stream's head (one with a
    // lead-in) it begins with a little silence instead of the first notes.
    const int from = (m_warmStart && m_frames == 0 && m_leadInFrames > 0) ? kWarmHeadFrames : 0;
    // The one voice's gain when it stays the same over the chunk (a
    // successor that takes over continues at it): such a chunk can be given
    // again at another volume.
    float chunkGain = 0;
    if (playing.size() == 1)
        chunkGain = playing[0]->lastGain == playing[0]->volume ? float(mixGainLocked(playing[0]->volume)) : -1.0f;
    else if (playing.size() > 1) chunkGain = -1.0f;
    m_mixing = true;
    for (const auto& v : playing)
        if (v->state == AudioVoice::State::playing) mixVoice(lock, v, acc, from, chunk);
    m_mixing = false;
    if (playing.size() != m_lastPlaying) {
        m_lastPlaying = playing.size();
        m_changedAt = m_frames;
    }
    if (leadIn) {
    } else if (playing.empty()) {
        m_silentFrames += chunk;
    } else {
        m_cutAt = -1;
        m_silentFrames = 0;
        m_drained = false;
    }

    GstBuffer* out = gst_buffer_new_allocate(nullptr, gsize(chunk) * kChannels * 2, nullptr);
    GstMapInfo map;
    gst_buffer_map(out, &map, GST_MAP_WRITE);
    auto* dst = reinterpret_cast<std::int16_t*>(map.data);
    for (size_t i = 0; i < acc.size(); ++i) dst[i] = std::int16_t(std::clamp<std::int32_t>(acc[i], -32768, 32767));
    rememberLocked(dst, chunk, nullptr, chunkGain);
    gst_buffer_unmap(out, &map);
    GST_BUFFER_PTS(out) = GstClockTime(framesToNs(m_frames));
    GST_BUFFER_DURATION(out) = GstClockTime(framesToNs(m_frames + chunk) - framesToNs(m_frames));
    if (m_discont) GST_BUFFER_FLAG_SET(out, GST_BUFFER_FLAG_DISCONT);
    m_discont = false;
    const bool flush = std::exchange(m_flushDevice, false);
    m_frames += chunk;
    m_lastAheadUs = ahead;
    m_resumeKick = false;
    lock.unlock();
    pushOut(out, flush);
}

void GstAudioOutput::pushOut(GstBuffer* out, bool flushFirst) {
    // Runs in the source's thread with nothing of it downstream: the flush
    // reaches the device right in front of the buffer.
    if (flushFirst)
        gst_pad_push_event(m_srcPad, gst_event_new_custom(GST_EVENT_CUSTOM_DOWNSTREAM, gst_structure_new_empty(kDeviceFlushName)));
    gst_app_src_push_buffer(GST_APP_SRC(m_appsrc), out);
}

bool GstAudioOutput::retargetLocked(std::unique_lock<std::mutex>& lock) {
    // A start's first samples may still be on their way (a seek refills the
    // decoder, a network song asks for the new place): the cut takes its
    // place once they are here, a little ahead of the sound then, instead
    // of where the sound was when the start was asked for, which the device
    // may have played past meanwhile (the flush left silence up to there).
    for (const auto& v : std::vector<std::shared_ptr<AudioVoice>>(m_voices)) {
        if (v->state != AudioVoice::State::playing || v->pending || v->early || !v->sink || v->failed) continue;
        const quint64 generation = v->generation;
        GstAppSink* sink = GST_APP_SINK(gst_object_ref(v->sink));
        lock.unlock();
        GstSample* sample = gst_app_sink_try_pull_sample(sink, GstClockTime(m_underrunWaitUs) * GST_USECOND);
        lock.lock();
        if (sample && v->state == AudioVoice::State::playing && v->generation == generation && v->sink == sink && !v->early)
            v->early = sample;
        else if (sample)
            gst_sample_unref(sample);
        gst_object_unref(sink);
        if (m_shutdown || m_interrupt) return false;
    }
    if (m_discont) {
        const std::int64_t target = cutTargetLocked();
        if (target > m_frames) {
            m_frames = target;
            m_historyFrom = m_historyEnd = target;
            m_changedAt = target;
        }
    }
    return true;
}

void GstAudioOutput::mixVoice(std::unique_lock<std::mutex>& lock, const std::shared_ptr<AudioVoice>& v,
                              std::vector<std::int32_t>& acc, int from, int to) {
    int pos = from;
    // Gains against the device's own volume (full scale for a voice that
    // sounds alone on a device with one).
    const double g0 = mixGainLocked(v->lastGain), g1 = mixGainLocked(v->volume);
    const int span = std::max(1, to - from);
    while (pos < to && v->state == AudioVoice::State::playing) {
        if (!v->pending) {
            const quint64 generation = v->generation;
            GstAppSink* sink = v->sink;
            GstSample* sample = v->early ? std::exchange(v->early, nullptr) : gst_app_sink_try_pull_sample(sink, 0);
            if (!sample && !gst_app_sink_is_eos(sink) && !v->failed) {
                // The decoder is behind (a slow stream): wait a little for it.
                gst_object_ref(sink);
                lock.unlock();
                sample = gst_app_sink_try_pull_sample(sink, GstClockTime(m_underrunWaitUs) * GST_USECOND);
                lock.lock();
                gst_object_unref(sink);
                if (v->state != AudioVoice::State::playing || v->generation != generation || v->sink != sink) {
                    if (sample) gst_sample_unref(sample);
                    return;
                }
            }
            if (!sample) {
                if (gst_app_sink_is_eos(sink) || v->failed) finishVoice(lock, v, acc, pos, to);
                return;  // a stall: this voice sounds again with its next samples
            }
            GstBuffer* buffer = gst_sample_get_buffer(sample);
            const GstSegment* segment = gst_sample_get_segment(sample);
            if (buffer && gst_buffer_get_size(buffer) >= size_t(kChannels) * 2) {
                v->pending = gst_buffer_ref(buffer);
                v->pendingFrames = int(gst_buffer_get_size(buffer) / (size_t(kChannels) * 2));
                v->pendingOffset = 0;
                const GstClockTime pts = GST_BUFFER_PTS(buffer);
                guint64 streamTime = GST_CLOCK_TIME_NONE;
                if (segment && GST_CLOCK_TIME_IS_VALID(pts))
                    streamTime = gst_segment_to_stream_time(segment, GST_FORMAT_TIME, pts);
                v->pendingStartNs = GST_CLOCK_TIME_IS_VALID(streamTime) ? std::int64_t(streamTime) : v->positionNs;
                if (v->endNs >= 0) {
                    // An early end: the frames from it on are never mixed,
                    // whatever the decoder's buffers hold past it.
                    const std::int64_t left = v->endNs > v->pendingStartNs
                                                  ? std::int64_t(gst_util_uint64_scale_round(
                                                        guint64(v->endNs - v->pendingStartNs), kRate, GST_SECOND))
                                                  : 0;
                    if (left <= v->pendingFrames) {
                        v->pendingFrames = int(left);
                        v->pendingReachesEnd = true;
                    }
                }
            }
            gst_sample_unref(sample);
            if (v->pending && v->pendingReachesEnd && v->pendingOffset >= v->pendingFrames) {
                v->dropPending();
                v->positionNs = v->endNs;
                finishVoice(lock, v, acc, pos, to);
                return;
            }
            continue;
        }
        const int n = std::min(v->pendingFrames - v->pendingOffset, to - pos);
        GstMapInfo map;
        if (gst_buffer_map(v->pending, &map, GST_MAP_READ)) {
            // A decoder may hand out samples at any byte address (a WAV
            // body cut where the network chunk ended): read them unaligned.
            const guint8* bytes = map.data + size_t(v->pendingOffset) * kChannels * 2;
            auto src = [bytes](int i) {
                std::int16_t sample;
                std::memcpy(&sample, bytes + size_t(i) * 2, sizeof sample);
                return sample;
            };
            std::int32_t* dst = acc.data() + size_t(pos) * kChannels;
            if (g0 == 1.0 && g1 == 1.0) {
                for (int i = 0; i < n * kChannels; ++i) dst[i] += src(i);
            } else {
                // Volume changes glide over the chunk instead of stepping.
                for (int f = 0; f < n; ++f) {
                    const double g = g0 + (g1 - g0) * double(pos - from + f) / span;
                    for (int c = 0; c < kChannels; ++c)
                        dst[f * kChannels + c] += std::int32_t(std::lround(src(f * kChannels + c) * g));
                }
            }
            gst_buffer_unmap(v->pending, &map);
        }
        v->pendingOffset += n;
        pos += n;
        v->positionNs = v->pendingStartNs + framesToNs(v->pendingOffset);
        if (v->pendingOffset >= v->pendingFrames) {
            const bool atEnd = v->pendingReachesEnd;
            v->dropPending();
            if (atEnd) {
                // The early end: the voice ends on this very frame.
                v->positionNs = v->endNs;
                finishVoice(lock, v, acc, pos, to);
                return;
            }
        }
    }
    v->lastGain = v->volume;
}

void GstAudioOutput::finishVoice(std::unique_lock<std::mutex>& lock, const std::shared_ptr<AudioVoice>& v,
                                 std::vector<std::int32_t>& acc, int from, int to) {
    v->state = AudioVoice::State::completed;
    v->lastGain = v->volume;
    if (v->notify) v->notify(true);
    auto next = v->next.lock();
    if (!next || next->state != AudioVoice::State::ready ||
        std::find(m_voices.begin(), m_voices.end(), next) == m_voices.end())
        return;
    // The successor continues in this voice's place, at its volume, from
    // the very next frame.
    next->state = AudioVoice::State::playing;
    next->volume = next->lastGain = v->volume;
    if (next->notify) next->notify(false);
    mixVoice(lock, next, acc, from, to);
}
