#pragma once
// A scripted audio player for tests that must control timing: every call is
// recorded in the backend's log, sources can be made to fail, loads can be
// held until the test releases them, and the test fires the position,
// duration and completion events itself.
#include "widgets/audio_player.h"

#include <QObject>
#include <QStringList>
#include <memory>
#include <functional>

class FakeAudioBackend;

class FakeAudioPlayer : public AudioPlayer {
    Q_OBJECT
public:
    FakeAudioPlayer(QString name, FakeAudioBackend* backend) : m_name(std::move(name)), m_backend(backend) {}

    QCoro::Task<PlayerResult> setReleaseMode(AudioReleaseMode mode) override;
    QCoro::Task<PlayerResult> setVolume(double volume) override;
    QCoro::Task<PlayerResult> setSourceDeviceFile(QString path) override;
    QCoro::Task<PlayerResult> setSourceUrl(QString url, std::optional<QString> mimeType) override;
    QCoro::Task<PlayerResult> resume() override;
    QCoro::Task<PlayerResult> pause() override;
    QCoro::Task<PlayerResult> stop() override;
    QCoro::Task<PlayerResult> seek(qint64 positionMs) override;
    QCoro::Task<PlayerResult> setEndPosition(std::optional<qint64> endMs) override;
    QCoro::Task<std::optional<qint64>> getCurrentPosition() override;
    QCoro::Task<std::optional<qint64>> getDuration() override;

    // Test drive.
    // Like a real player, one that plays past its end position stops there
    // and completes.
    void firePosition(qint64 ms) {
        if (m_end && m_state == AudioPlayerState::playing && ms >= *m_end) {
            m_position = *m_end;
            Q_EMIT positionChanged(*m_end);
            fireCompletion();
            return;
        }
        m_position = ms;
        Q_EMIT positionChanged(ms);
    }
    void fireDuration(qint64 ms) {
        m_duration = ms;
        Q_EMIT durationChanged(ms);
    }
    void fireCompletion() {
        m_state = AudioPlayerState::completed;
        Q_EMIT stateChanged(m_state);
        Q_EMIT completed();
    }

    const QString& name() const { return m_name; }
    const QString& source() const { return m_source; }
    std::optional<QString> mimeType() const { return m_mime; }
    double volume() const { return m_volume; }
    AudioPlayerState state() const { return m_state; }
    std::optional<qint64> endPosition() const { return m_end; }
    qint64 position() const { return m_position; }

private:
    QCoro::Task<PlayerResult> load(QString kind, QString source);
    void setState(AudioPlayerState s);
    void log(const QString& call);

    QString m_name;
    FakeAudioBackend* m_backend;
    QString m_source;
    std::optional<QString> m_mime;
    double m_volume = 1.0;
    qint64 m_position = 0;
    std::optional<qint64> m_duration;
    std::optional<qint64> m_end;
    AudioPlayerState m_state = AudioPlayerState::stopped;
};

class FakeAudioBackend : public QObject {
    Q_OBJECT
public:
    // Factory for PcAudioService: players are named "A", "B", ...
    std::function<std::unique_ptr<AudioPlayer>()> factory();

    FakeAudioPlayer* player(int i) const { return players.value(i); }
    // Calls since the last clear, as "A.resume", "B.setSourceUrl <url> <mime>".
    QStringList calls;
    // A source whose text contains one of these fails to load.
    QStringList failingSources;
    // Resumes fail while set.
    bool failResume = false;
    // Volume calls fail while set.
    bool failVolume = false;
    // Loads wait for release() while set.
    bool holdLoads = false;
    QList<FakeAudioPlayer*> players;

    void release() { Q_EMIT released(); }
    QStringList callsOf(const QString& what) const { return calls.filter(what); }

Q_SIGNALS:
    void released();
};
