#pragma once
#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

typedef struct _GstElement GstElement;
typedef struct _GstClock GstClock;
typedef struct _GstAppSink GstAppSink;
typedef struct _GstBuffer GstBuffer;
typedef struct _GstSample GstSample;
typedef struct _GstEvent GstEvent;
typedef struct _GstPad GstPad;

// One sounding source as the output's mixer sees it: the decoded samples
// waiting in its player's sink, where it stands, its volume, and the source
// that takes over, sample for sample, when it ends. Fields are guarded by
// the output's lock.
struct AudioVoice {
    enum class State { empty, ready, playing, paused, completed, stopped };
    // Owned reference to the decoding pipeline's sink (null while empty).
    GstAppSink* sink = nullptr;
    State state = State::empty;
    // Bumped on every seek or new source: samples pulled for an older
    // number are dropped.
    quint64 generation = 0;
    GstBuffer* pending = nullptr;  // mapped samples not mixed yet
    GstSample* early = nullptr;    // taken from the sink before the mix that uses it
    int pendingFrames = 0;
    int pendingOffset = 0;
    std::int64_t pendingStartNs = 0;  // stream time of the pending buffer's first frame
    std::int64_t positionNs = 0;      // stream time of the next frame to mix
    // Stream time where the source ends for this voice (-1: its own end):
    // the mixer takes no frame from there on and ends the voice on it.
    std::int64_t endNs = -1;
    bool pendingReachesEnd = false;  // the pending buffer was cut at endNs
    double volume = 1.0;
    double lastGain = 1.0;
    bool failed = false;  // the decoding stopped with an error: ends at the next underrun
    std::weak_ptr<AudioVoice> next;
    // Told (from the mixing thread, under the lock) when the voice ends or a
    // predecessor hands over to it; it posts the news to its own thread.
    std::function<void(bool completedNow)> notify;
    // Lets go of the samples taken from the sink and not mixed yet.
    void dropPending();
    ~AudioVoice();
};

// The one output of a process (or of a test): a pipeline from an
// application source, fed by a mixer that adds up every playing voice, to
// the system's default sound device. Voices never wait on a clock of their
// own: a primed voice holds its first decoded samples until the mixer takes
// them, so it starts exactly where its predecessor's last sample ended, how
// long it waited does not matter. Without a sound server the output plays
// in real time into a silent sink.
class GstAudioOutput : public std::enable_shared_from_this<GstAudioOutput> {
public:
    static constexpr int kRate = 44100;
    static constexpr int kChannels = 2;
    static constexpr int kChunkFrames = 441;  // 10 ms per mixed buffer
    // What the mixer keeps ahead of the sound while several voices sound
    // (a fade) or none. A pause fed silence (beside another voice) is heard
    // once the device has played out what it holds, so it is as short as
    // plays without underruns on a loaded machine (bench_user_response:
    // pause to silence, drop-outs).
    static constexpr std::int64_t kDeviceBufferUs = 50 * 1000;
    // The sound server's stream: how much it holds and how much it asks for
    // at a time. One voice alone fills it after a change (a stream stopped
    // or flushed starts again only once full; a user's change flushes it and
    // is heard at once, so the depth does not delay it). It asks for room a
    // larger buffer at a time, so it wakes once per buffer, and the part the
    // server keeps in its own device, about (buffer - 2 requests) / 2,
    // stays 15 ms as with 50/10.
    static constexpr std::int64_t kDeviceCapacityUs = 110 * 1000;
    static constexpr std::int64_t kDeviceLatencyUs = 40 * 1000;
    // While one voice plays on unchanged the mixer wakes less often: larger
    // buffers; the floor, what the device holds when the next is added,
    // stays as deep as after a change.
    static constexpr int kSteadyChunkFrames = 4 * kChunkFrames;  // 40 ms
    // How far ahead of the sound those larger buffers go: less than the
    // stream holds, so that when the mixer adds one the server has already
    // asked for all of it (it asks a request at a time, once that much has
    // played) and the mixer never waits a second time inside the sink.
    static constexpr std::int64_t kSteadyAheadUs = 80 * 1000;
    // Mixed sound without a change before the larger buffers begin.
    static constexpr int kSteadyAfterFrames = kRate * 3 / 10;
    // How far ahead of the sound a user's change (a cut) is written, after
    // the device let go of what it held: time enough for the buffer to
    // reach the sound server before that sample is due.
    static constexpr std::int64_t kCutAheadUs = 4 * 1000;

    // The process-wide output on the default device (created on first use).
    static std::shared_ptr<GstAudioOutput> shared();
    // An output into the given sink (the test's sample collector), on the
    // given clock when one is given. With `placesByTime` the sink behaves as
    // a sound device: it holds what it is given ahead of the sound and
    // writes each buffer where its time says, so held samples are replaced
    // by going back in time instead of restarting the stream. With
    // `deviceVolume` the device has a volume of its own (a sound server's
    // stream volume), applied to what it holds too.
    static std::shared_ptr<GstAudioOutput> create(GstElement* sink, GstClock* clock = nullptr,
                                                  bool placesByTime = false,
                                                  std::function<void(double)> deviceVolume = {});
    ~GstAudioOutput();

    // Caps every decoding branch converts to before the mixer.
    static QString mixCaps();
    // Makes sure GStreamer is initialised.
    static void ensureGstreamer();
    // Returns once the decoders have been loaded on their own thread. The
    // environment may be changed only then: the loads read it (setenv while
    // another thread reads it is undefined).
    static void waitForDecoderWarmUp();

    std::shared_ptr<AudioVoice> addVoice();
    void removeVoice(const std::shared_ptr<AudioVoice>& voice);

    // Runs a change of voices under the lock and wakes the mixer.
    void withLock(const std::function<void()>& change);
    // A voice started playing: the output runs.
    void ensureRunning();
    // A song is being loaded to be played: an idle output goes to PAUSED
    // now, beside the decoding, and is fed nothing until a voice plays, so
    // the start is not delayed by the stream's opening or by silence in
    // front of it.
    void warmUp();
    // A voice stopped or was replaced: with `dropHeld` and nothing else
    // playing, what the device still holds is dropped (and always what a
    // pause kept of a song that will not resume from there).
    void settle(bool dropHeld);
    // The user paused `voice` (false: it was not playing). When it sounds
    // alone on a sound device, the device itself stops at once, keeping what
    // it holds of the song, and the resume plays that first: silence within
    // the server's own reaction instead of after the device's buffer.
    // Otherwise (a fade, a second voice, a plain sink) the mixer feeds the
    // device silence behind what it holds.
    bool pauseVoice(const std::shared_ptr<AudioVoice>& voice);
    // Called before the user's start (play, resume, seek) of `voice`: when
    // no other voice sounds, drops what the device still holds, so the start
    // is heard at once. A resumed pause keeps it while some of the paused
    // song is still in it (a device stopped by the pause: always, when the
    // same place of the same voice resumes).
    // `alone`: no other voice starts with it (a paused fade resumes both).
    void prepareStart(const std::shared_ptr<AudioVoice>& voice, bool fromPause, bool alone = true);
    // The user changed `voice`'s volume. On a device with a volume of its
    // own, a voice that sounds alone sets it (what the device holds takes it
    // at once, the mixer adds that voice at full scale); while several sound
    // their gains stay in the mixer, relative to the device's volume. Where
    // the device has none but can be written over and the voice sounds
    // alone, what the device holds from a little ahead of the sound on is
    // given again at the new volume (a glide of a few milliseconds from the
    // old). Otherwise the next mixed chunk glides to it. True when the
    // change reached what the device holds.
    bool changeVolume(const std::shared_ptr<AudioVoice>& voice, double volume);
    // Frames of the glide from the old volume to the new.
    static constexpr int kVolumeGlideFrames = kRate * 3 / 1000;
    // Name of the sink that plays (for logs and tests).
    QString sinkName() const { return m_sinkName; }
    // The event a user's change sends to the device, in order with the
    // samples, right before the first buffer of the new sound: the device
    // drops what it holds and has not played (the sound server's stream
    // flush), so the change does not wait behind it.
    static bool isDeviceFlush(GstEvent* event);

private:
    explicit GstAudioOutput(GstElement* sink, GstClock* clock);
    void build(GstElement* sink, GstClock* clock);
    static void onNeedData(GstElement* appsrc, unsigned length, void* self);
    void produce();
    bool anyPlayingLocked() const;
    // Mixes frames [from, to) of the chunk from the voice; on its end hands
    // the rest of the chunk to its successor.
    void mixVoice(std::unique_lock<std::mutex>& lock, const std::shared_ptr<AudioVoice>& v, std::vector<std::int32_t>& acc,
                  int from, int to);
    void finishVoice(std::unique_lock<std::mutex>& lock, const std::shared_ptr<AudioVoice>& v,
                     std::vector<std::int32_t>& acc, int from, int to);
    void setPipelineState(int state);
    // Closes the device's stream once it has played out and is fed no more.
    void closeDrained();
    // Stops the device for the pause that asked for it, unless a start
    // came first.
    void stopPaused();
    // Drops what the device holds from a little ahead of the sample it plays
    // now: the stream stays open and the next mixed chunk takes that place.
    // False when this output cannot (a sink that is not an audio device).
    // With `forStart`, a song that starts right after a stopped one takes the
    // place where that one was cut, when it is still ahead of the sound.
    // With `stoodAtNs` (a device stopped by a pause, starting again) the cut
    // goes a little ahead of where it stood instead of where its clock is.
    bool cutLocked(bool forStart, std::int64_t stoodAtNs = -1);
    // The first frame a buffer pushed now can still replace: a little ahead
    // of the sample the device plays (-1 while the pipeline has no clock).
    std::int64_t cutTargetLocked(std::int64_t stoodAtNs = -1) const;
    // Silence that opens the current stream.
    std::int64_t leadInLocked() const;
    // Keeps what was just pushed and at which gain of its one voice.
    void rememberLocked(const std::int16_t* samples, int frames, const float* gains, float gain);
    // Hands a mixed buffer to the source (the lock let go), after a flush of
    // the device when it goes back over what the device holds.
    void pushOut(GstBuffer* out, bool flushFirst);
    // Pushes the next chunk of samples given again (see changeVolume).
    void pushReplayLocked(std::unique_lock<std::mutex>& lock);
    // On a device, waits (the lock let go) until it has room for the next
    // chunk, so the mixer never blocks inside the sink: a cut made then
    // reaches the device at once. True when it waited (look again).
    bool waitForRoomLocked(std::unique_lock<std::mutex>& lock);
    // Waits (the lock let go) for the first samples of a start's voices and
    // moves the start's cut to where the sound is then; false when the
    // output stops meanwhile.
    bool retargetLocked(std::unique_lock<std::mutex>& lock);
    void wakeFromRoomWaitLocked();
    bool replayAtVolumeLocked(const std::shared_ptr<AudioVoice>& voice, double volume);
    // Sets the device's volume (and the mixer's scale against it); answers
    // the value to hand to the device, or -1 when it stays.
    double setDeviceVolumeLocked(double volume);
    // The gain the mixer adds a voice of this volume at, against the device's.
    double mixGainLocked(double volume) const;
    // The device was stopped by a pause and what it holds belongs to no
    // paused place any more (the voice went, moved, stopped or got a new
    // source).
    bool heldPauseIsStaleLocked() const;

    GstElement* m_pipeline = nullptr;
    GstElement* m_appsrc = nullptr;
    QString m_sinkName;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<std::shared_ptr<AudioVoice>> m_voices;
    // How long the mixer waits for a decoder that is behind before the voice
    // stalls for a buffer. A real device plays on meanwhile, so it is short;
    // a device on a clock of its own (a test's stepped clock) waits for the
    // mixer, so it is long and a busy machine cannot turn it into a stall.
    std::int64_t m_underrunWaitUs = 0;
    bool m_shutdown = false;
    bool m_interrupt = false;      // a state change waits for the mixer to leave its wait
    std::int64_t m_leadInFrames = 0;  // silence that opens each new stream
    bool m_warmStart = false;  // this stream was opened ahead of a start
    std::int64_t m_silentFrames = 0;  // silence pushed since the last voice stopped
    bool m_drained = false;           // the device played everything out and is fed no more
    bool m_startPending = false;      // a start's cut is made and its voice not yet playing
    bool m_retarget = false;          // that cut takes its place when the start's samples are here
    bool m_restartPending = false;    // a device stopped by a pause restarts, its cut not made yet
    bool m_stopPending = false;       // a pause will stop the device at the next turn of the event loop
    std::int64_t m_frames = 0;     // frames pushed since the output (re)started
    // Where the last cut of a stopped song put the stream, while only
    // silence followed it (-1 otherwise).
    std::int64_t m_cutAt = -1;
    // The device was stopped (PAUSED) by the pause of the one voice that
    // sounded; it holds that voice's next frames at `m_pausedGeneration`.
    // Only compared, never followed: the voice may be gone.
    bool m_pausedHeld = false;
    const AudioVoice* m_pausedVoice = nullptr;
    quint64 m_pausedGeneration = 0;
    bool m_canCut = false;         // the sink writes each buffer where its time says
    // The device's own volume (none: every gain is the mixer's).
    std::function<void(double)> m_setDeviceVolume;
    double m_deviceVolume = 1.0;
    bool m_discont = false;        // the next buffer goes back over held frames
    bool m_flushDevice = false;    // ... and the device lets go of what it holds first
    GstPad* m_srcPad = nullptr;    // the mixer's source pad (the flush goes out there)
    // The last frames pushed, [m_historyFrom, m_historyEnd) of the stream,
    // in a ring: their samples and the gain of the one voice they came from
    // (0 with no voice, so silence; -1 when several voices or a glide made
    // them, so they cannot be given again at another volume).
    static constexpr int kHistoryFrames = 8192;
    std::vector<std::int16_t> m_history = std::vector<std::int16_t>(size_t(kHistoryFrames) * kChannels, 0);
    std::vector<float> m_historyGain = std::vector<float>(size_t(kHistoryFrames), 0.0f);
    std::int64_t m_historyFrom = 0;
    std::int64_t m_historyEnd = 0;
    // Held frames given again at a new volume, pushed before anything new.
    std::vector<std::int16_t> m_replay;
    std::vector<float> m_replayGain;
    size_t m_replayOffset = 0;  // frames of m_replay already pushed
    // Frames of the next mixed buffer and how far ahead of the sound it may
    // go: larger and deeper once one voice played on unchanged for a while.
    bool steadyLocked() const;
    int chunkFramesLocked() const { return steadyLocked() ? kSteadyChunkFrames : kChunkFrames; }
    std::int64_t aheadUsLocked() const;
    // Most the device and the pipeline in front of it hold of what was pushed.
    std::int64_t heldFramesLocked() const;
    // Where the last change (a cut, a replay, a new stream, a voice that
    // started or ended) put the stream; buffers stay short for a while after.
    std::int64_t m_changedAt = 0;
    size_t m_lastPlaying = 0;        // voices mixed into the last buffer
    bool m_resumeKick = false;       // a device stopped by a pause resumes: the next buffer starts it
    std::int64_t m_lastAheadUs = kDeviceBufferUs;  // the depth the last buffer was pushed at
    void* m_roomWait = nullptr;  // the mixer's wait for room on the device's clock (a GstClockID)
    bool m_mixing = false;      // produce() is mixing (it may let go of the lock meanwhile)
    std::atomic<int> m_targetState{1};  // GST_STATE_NULL
};
