#pragma once
#include "widgets/audio_player.h"

#include <QMediaPlayer>
#include <memory>

class QAudioOutput;

// The audio player on Qt Multimedia (GStreamer on Linux): one QMediaPlayer
// with its own QAudioOutput on the default output device. Without a sound
// device GStreamer still plays, in real time, into a null sink, so tests and
// benchmarks hear nothing but see every event.
class QtAudioPlayer : public AudioPlayer {
    Q_OBJECT
public:
    explicit QtAudioPlayer(QObject* parent = nullptr);
    ~QtAudioPlayer() override;

    QCoro::Task<PlayerResult> setReleaseMode(AudioReleaseMode mode) override;
    QCoro::Task<PlayerResult> setVolume(double volume) override;
    QCoro::Task<PlayerResult> setSourceDeviceFile(QString path) override;
    QCoro::Task<PlayerResult> setSourceUrl(QString url, std::optional<QString> mimeType) override;
    QCoro::Task<PlayerResult> resume() override;
    QCoro::Task<PlayerResult> pause() override;
    QCoro::Task<PlayerResult> stop() override;
    QCoro::Task<PlayerResult> seek(qint64 positionMs) override;
    QCoro::Task<std::optional<qint64>> getCurrentPosition() override;
    QCoro::Task<std::optional<qint64>> getDuration() override;

    // The MIME type announced with the last URL source (GStreamer finds the
    // format by itself; the hint is kept for diagnostics).
    std::optional<QString> lastMimeType() const { return m_mimeType; }
    // Longest wait for a source to load (scaled like request time-outs).
    static constexpr int kLoadTimeoutMs = 20000;

Q_SIGNALS:
    void loadSettled();

private:
    QCoro::Task<PlayerResult> load(QUrl url);
    void onStatus(QMediaPlayer::MediaStatus status);

    QMediaPlayer* m_player;
    QAudioOutput* m_output;
    AudioReleaseMode m_releaseMode = AudioReleaseMode::release;
    std::optional<QString> m_mimeType;
    QString m_lastError;
    quint64 m_loadGeneration = 0;
};
