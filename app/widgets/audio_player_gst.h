#pragma once
#include "widgets/audio_player.h"

#include <QTimer>
#include <QUrl>
#include <atomic>
#include <memory>

class AudioHttpFeed;
class GstAudioOutput;
struct AudioVoice;
typedef struct _GstElement GstElement;
typedef struct _GstMessage GstMessage;

// The audio player on GStreamer: a decoding pipeline per player whose
// samples go, converted to the output's format, to a voice of a shared
// output (GstAudioOutput). The decoder runs ahead of the sound into a short
// queue and waits there; the output's mixer takes the samples as the device
// needs them. So a loaded, never started player sounds from its first
// sample whenever it is started, and a player named as the next one starts
// on the sample after this one's last.
class GstAudioPlayer : public AudioPlayer {
    Q_OBJECT
public:
    explicit GstAudioPlayer(std::shared_ptr<GstAudioOutput> output = {}, QObject* parent = nullptr);
    ~GstAudioPlayer() override;

    QCoro::Task<PlayerResult> setReleaseMode(AudioReleaseMode mode) override;
    QCoro::Task<PlayerResult> setVolume(double volume) override;
    QCoro::Task<PlayerResult> setSourceDeviceFile(QString path) override;
    QCoro::Task<PlayerResult> setSourceUrl(QString url, std::optional<QString> mimeType) override;
    QCoro::Task<PlayerResult> resume() override;
    QCoro::Task<PlayerResult> pause() override;
    QCoro::Task<PlayerResult> stop() override;
    QCoro::Task<PlayerResult> seek(qint64 positionMs) override;
    // The mixer ends the voice on the end's sample; the decoding pipeline is
    // told too (a seek's stop), so it reads nothing past it from the next
    // seek on.
    QCoro::Task<PlayerResult> setEndPosition(std::optional<qint64> endMs) override;
    std::optional<qint64> endPosition() const { return m_endMs; }
    // With a partner on the same output, both voices change under one lock
    // of the mixer.
    QCoro::Task<PlayerResult> pauseAlongWith(AudioPlayer& partner) override;
    QCoro::Task<PlayerResult> resumeAlongWith(AudioPlayer& partner) override;
    QCoro::Task<PlayerResult> setVolumeAlongWith(AudioPlayer& partner, double volume, double partnerVolume) override;
    QCoro::Task<std::optional<qint64>> getCurrentPosition() override;
    QCoro::Task<std::optional<qint64>> getDuration() override;
    void setNextPlayer(AudioPlayer* next) override;

    // The MIME type announced with the last URL source (GStreamer finds the
    // format by itself; the hint is kept for diagnostics).
    std::optional<QString> lastMimeType() const { return m_mimeType; }
    const std::shared_ptr<GstAudioOutput>& output() const { return m_output; }
    // Longest wait for a source to load (scaled like request time-outs).
    static constexpr int kLoadTimeoutMs = 20000;
    // Position events while playing, this often.
    static constexpr int kPositionIntervalMs = 100;
    // Takes a message of the decoding pipeline's bus (forwarded to this
    // player's thread; the caller keeps and releases it).
    // `load` is the load the message was posted under.
    void handleBusMessage(GstMessage* message, quint64 load);
    quint64 loadGeneration() const { return m_loadGeneration; }
    // Called by playbin (source-setup) with the source of a new load.
    void setUpSource(GstElement* source);
    // Requests the current network source has made (none for a file).
    int streamRequests() const;
    // The current network source holds the whole song in memory.
    bool streamHoldsWholeSong() const;

Q_SIGNALS:
    void loadSettled();

private:
    QCoro::Task<PlayerResult> load(QUrl url);
    void onMessage(GstMessage* message);
    void onVoiceEvent(bool completedNow);
    void unload(bool dropHeld);
    void dropFeed();
    void onFeedFailed(const QString& error);
    bool seekTo(qint64 positionMs);
    void queryDuration();
    qint64 positionMs() const;

    std::shared_ptr<GstAudioOutput> m_output;
    std::shared_ptr<AudioVoice> m_voice;
    GstElement* m_pipeline = nullptr;
    QTimer m_positionTimer;
    AudioReleaseMode m_releaseMode = AudioReleaseMode::release;
    std::optional<QString> m_mimeType;
    // The network song being fed into the pipeline (none for a file).
    std::unique_ptr<AudioHttpFeed> m_feed;
    QString m_lastError;
    bool m_loaded = false;
    bool m_prerolled = false;
    // A stopped player that had moved plays from the start when resumed;
    // stopping itself moves nothing (and so fetches nothing).
    bool m_rewindOnResume = false;
    qint64 m_durationMs = 0;
    std::optional<qint64> m_endMs;
    std::atomic<quint64> m_loadGeneration{0};
};
