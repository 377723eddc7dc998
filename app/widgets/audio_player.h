#pragma once
#include "platform/result.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <optional>

// What a single audio player instance reports about itself.
enum class AudioPlayerState { stopped, playing, paused, completed };

// What a player does when its source reaches the end: start again (loop),
// stay loaded and stopped (stop), or let the source go (release).
enum class AudioReleaseMode { release, loop, stop };

using PlayerResult = Result<Unit>;
inline PlayerResult playerOk() { return Unit{}; }

// One independent audio player: a file or URL source, volume, transport,
// position and duration, and the events the engine follows. Calls that can
// fail answer a PlayerResult with the reason; a source the player cannot
// play fails the source call (or the resume that follows it). Times are in
// milliseconds.
class AudioPlayer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~AudioPlayer() override = default;

    virtual QCoro::Task<PlayerResult> setReleaseMode(AudioReleaseMode mode) = 0;
    // 0..1; values outside are clamped.
    virtual QCoro::Task<PlayerResult> setVolume(double volume) = 0;
    // Loads a file of this device. Completes once the player knows whether
    // it can play it.
    virtual QCoro::Task<PlayerResult> setSourceDeviceFile(QString path) = 0;
    // Loads a URL; the MIME type, when known, tells the player what to expect.
    virtual QCoro::Task<PlayerResult> setSourceUrl(QString url, std::optional<QString> mimeType) = 0;
    virtual QCoro::Task<PlayerResult> resume() = 0;
    virtual QCoro::Task<PlayerResult> pause() = 0;
    virtual QCoro::Task<PlayerResult> stop() = 0;
    virtual QCoro::Task<PlayerResult> seek(qint64 positionMs) = 0;
    // Ends the source at `endMs` (none: at its own end): the player stops on
    // that sample and reports completion, as if the source ended there. It
    // holds over seeks and pauses until changed; a new source clears it. A
    // player that cannot end early refuses.
    virtual QCoro::Task<PlayerResult> setEndPosition(std::optional<qint64> endMs) {
        Q_UNUSED(endMs);
        co_return PlayerResult::failure(QStringLiteral("Este reproductor no puede terminar antes del final"));
    }
    // Pause (resume) this player and `partner` between the same two samples:
    // the two songs of a crossfade stop and go on together, so no buffer
    // carries one of them without the other. A player that cannot do that
    // does one after the other (this one first).
    virtual QCoro::Task<PlayerResult> pauseAlongWith(AudioPlayer& partner) {
        PlayerResult r = co_await pause();
        if (r) r = co_await partner.pause();
        co_return r;
    }
    virtual QCoro::Task<PlayerResult> resumeAlongWith(AudioPlayer& partner) {
        PlayerResult r = co_await resume();
        if (r) r = co_await partner.resume();
        co_return r;
    }
    // Sets this player's volume and `partner`'s at once: a fade step moves
    // both songs between the same two buffers, so the mix never holds one
    // song at the new step and the other at the old. A player that cannot do
    // that sets one after the other (this one first).
    virtual QCoro::Task<PlayerResult> setVolumeAlongWith(AudioPlayer& partner, double volume, double partnerVolume) {
        PlayerResult r = co_await setVolume(volume);
        if (r) r = co_await partner.setVolume(partnerVolume);
        co_return r;
    }
    virtual QCoro::Task<std::optional<qint64>> getCurrentPosition() = 0;
    virtual QCoro::Task<std::optional<qint64>> getDuration() = 0;
    // Names the player that takes over, from the very next sample, when this
    // one's source ends while it plays (null: none). The successor must be
    // loaded and not yet started; it continues at this player's volume. A
    // player that cannot join sources ignores the call.
    virtual void setNextPlayer(AudioPlayer* next) { Q_UNUSED(next); }

Q_SIGNALS:
    void stateChanged(AudioPlayerState state);
    void positionChanged(qint64 positionMs);
    void durationChanged(qint64 durationMs);
    // The source played to its end.
    void completed();
};
