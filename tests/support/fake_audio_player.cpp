/*
 * Plays nothing: the command coroutines write a line to the backend's shared log, then change
 * plain fields or fail as the backend's switches say. Commands are logged before those switches
 * are checked, so refused ones show up in the log too. Both source setters go through one load
 * step, the only place here that can wait. Position, duration and completion move on only when a
 * test fires them.
 */
#include "support/fake_audio_player.h"

#include "platform/await_signal.h"

#include <algorithm>

// The caller owns the player; the backend keeps a bare pointer, which dangles once that owner
// deletes it. Names follow the list's size: with two players listed, the next is 'A' + 2, "C". The
// returned function captures the backend, which must outlive it.
std::function<std::unique_ptr<AudioPlayer>()> FakeAudioBackend::factory() {
    return [this]() -> std::unique_ptr<AudioPlayer> {
        auto* p = new FakeAudioPlayer(QString(QChar(char16_t(u'A' + players.size()))), this);
        players.append(p);
        return std::unique_ptr<AudioPlayer>(p);
    };
}

void FakeAudioPlayer::log(const QString& call) { m_backend->calls << (m_name + QLatin1Char('.') + call); }

// Repeating the current state emits nothing, so stopping a stopped player is silent.
void FakeAudioPlayer::setState(AudioPlayerState s) {
    if (m_state == s) return;
    m_state = s;
    Q_EMIT stateChanged(s);
}

QCoro::Task<PlayerResult> FakeAudioPlayer::setReleaseMode(AudioReleaseMode mode) {
    log(QStringLiteral("setReleaseMode %1").arg(int(mode)));
    co_return playerOk();
}

QCoro::Task<PlayerResult> FakeAudioPlayer::setVolume(double volume) {
    log(QStringLiteral("setVolume %1").arg(std::clamp(volume, 0.0, 1.0)));
    // A refused volume leaves the previous one in place.
    if (m_backend->failVolume) co_return PlayerResult::failure(QStringLiteral("volumen rechazado"));
    m_volume = std::clamp(volume, 0.0, 1.0);
    co_return playerOk();
}

QCoro::Task<PlayerResult> FakeAudioPlayer::load(QString kind, QString source) {
    if (m_backend->holdLoads) co_await signalOrTimeout(m_backend, &FakeAudioBackend::released, std::nullopt);
    // Checked after the hold, so a test can still choose the outcome while a load waits.
    for (const QString& bad : m_backend->failingSources)
        if (source.contains(bad)) {
            // With no source, later resume and setEndPosition calls fail until a load succeeds;
            // state and position stay as they were.
            m_source.clear();
            co_return PlayerResult::failure(QStringLiteral("fuente rechazada: ") + source);
        }
    m_source = source;
    m_position = 0;
    // An end position belongs to one source, so it must be set again after each load.
    m_end.reset();
    m_duration.reset();
    setState(AudioPlayerState::stopped);
    Q_UNUSED(kind);
    co_return playerOk();
}

QCoro::Task<PlayerResult> FakeAudioPlayer::setSourceDeviceFile(QString path) {
    log(QStringLiteral("setSourceDeviceFile ") + path);
    m_mime.reset();
    co_return co_await load(QStringLiteral("file"), path);
}

QCoro::Task<PlayerResult> FakeAudioPlayer::setSourceUrl(QString url, std::optional<QString> mimeType) {
    log(QStringLiteral("setSourceUrl ") + url + QLatin1Char(' ') + mimeType.value_or(QStringLiteral("-")));
    m_mime = mimeType;
    co_return co_await load(QStringLiteral("url"), url);
}

QCoro::Task<PlayerResult> FakeAudioPlayer::resume() {
    log(QStringLiteral("resume"));
    if (m_source.isEmpty() || m_backend->failResume) co_return PlayerResult::failure(QStringLiteral("resume rechazado"));
    setState(AudioPlayerState::playing);
    co_return playerOk();
}

QCoro::Task<PlayerResult> FakeAudioPlayer::pause() {
    log(QStringLiteral("pause"));
    if (m_state == AudioPlayerState::playing) setState(AudioPlayerState::paused);
    co_return playerOk();
}

QCoro::Task<PlayerResult> FakeAudioPlayer::stop() {
    log(QStringLiteral("stop"));
    // Source and end position survive a stop, so resume works without a new load.
    m_position = 0;
    setState(AudioPlayerState::stopped);
    co_return playerOk();
}

QCoro::Task<PlayerResult> FakeAudioPlayer::seek(qint64 positionMs) {
    log(QStringLiteral("seek %1").arg(positionMs));
    m_position = positionMs;
    co_return playerOk();
}

QCoro::Task<PlayerResult> FakeAudioPlayer::setEndPosition(std::optional<qint64> endMs) {
    log(QStringLiteral("setEndPosition ") + (endMs ? QString::number(*endMs) : QStringLiteral("-")));
    if (m_source.isEmpty()) co_return PlayerResult::failure(QStringLiteral("Sin fuente de audio"));
    m_end = endMs;
    co_return playerOk();
}

QCoro::Task<std::optional<qint64>> FakeAudioPlayer::getCurrentPosition() { co_return m_position; }
QCoro::Task<std::optional<qint64>> FakeAudioPlayer::getDuration() { co_return m_duration; }
