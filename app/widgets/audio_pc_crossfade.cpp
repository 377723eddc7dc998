// The crossfade of the desktop engine: shortly before the current song ends
// the next one starts on the standby player and the volume moves linearly
// from one player to the other in 50 ms steps; then the players swap roles.
#include "platform/detach.h"
#include "platform/logging.h"
#include "services/app_api_config.h"
#include "widgets/audio_pc.h"

#include <QPointer>
#include <algorithm>

namespace {
constexpr int kCrossfadeStepMs = 50;
constexpr qint64 kMaxCrossfadeSeconds = 30;
}  // namespace

void PcAudioService::setCrossfadeStepTimer(std::unique_ptr<StepTimer> timer) {
    if (_crossfadeTimer) _crossfadeTimer->stop();
    _crossfadeTimer = std::move(timer);
    connect(_crossfadeTimer.get(), &StepTimer::tick, this, &PcAudioService::_crossfadeStep);
}

qint64 PcAudioService::fadeLengthFor(qint64 remainingMs, qint64 lengthMs) {
    const qint64 remaining = std::max<qint64>(remainingMs, 1);
    const qint64 guard = std::clamp<qint64>(remaining / 3, 60, 180);
    const qint64 room = std::max<qint64>(remaining - guard, 1);
    return std::max<qint64>(std::min(lengthMs, room), 1);
}

QCoro::Task<void> PcAudioService::setCrossfadeDuration(qint64 durationMs) {
    const qint64 seconds = std::clamp<qint64>(durationMs / 1000, 0, kMaxCrossfadeSeconds);
    _crossfadeDuration = seconds * 1000;
    if (seconds == 0) co_await _cancelCrossfade();
}

void PcAudioService::_maybeStartCrossfade(qint64 positionMs) {
    if (_crossfadeDuration <= 0 || _isCrossfading || _isFinishingCrossfade || !isPlaying ||
        repeatMode == RepeatMode::one || _queue.isEmpty())
        return;
    const qint64 duration = durationNotifier.value();
    if (duration <= 0 || positionMs <= 0) return;
    const qint64 remaining = duration - positionMs;
    if (remaining > 0 && remaining <= _crossfadeDuration) detach(_startCrossfade());
}

QCoro::Task<void> PcAudioService::_startCrossfade() {
    if (_isCrossfading || _isFinishingCrossfade || _crossfadeDuration <= 0) co_return;
    const int target = _followingIndex(_currentIndex, repeatMode == RepeatMode::all);
    if (target < 0) co_return;
    _isCrossfading = true;
    // The standby player sounds from now on: it is nobody's successor.
    _armGaplessChange();
    const int number = ++_crossfadeGeneration;
    _crossfadeNumber = number;
    _crossfadeTargetIndex = target;
    _crossfadeHeld = false;
    _crossfadeElapsedMs = 0;
    const SongPtr song = _queue[target];
    _crossfadeTargetSong = song;
    _crossfadeOutgoingSong = currentSongNotifier.value();
    if (!_crossfadeOutgoingSong && _currentIndex >= 0 && _currentIndex < _queue.size())
        _crossfadeOutgoingSong = _queue[_currentIndex];
    const qint64 remaining = durationNotifier.value() - positionNotifier.value();

    currentSongNotifier.setValue(song);
    positionNotifier.setValue(0);
    durationNotifier.setValue(0);

    QPointer<PcAudioService> self(this);
    // A cancellation (or a newer fade) while this one waits ends it here:
    // the cancellation has already put everything back.
    auto current = [&] { return self && _isCrossfading && number == _crossfadeGeneration; };
    PlayerResult r = Unit{};
    if (!_primedSongId || *_primedSongId != song->id) {
        ++_primeGeneration;
        bool isLocal = false;
        QString source;
        if (const auto local = song->existingLocalPlaybackPath()) {
            source = *local;
            isLocal = true;
        } else {
            source = AppApiConfig::normalizeMediaUrl(song->mediaKey());
        }
        if (source.trimmed().isEmpty()) {
            r = PlayerResult::failure(QStringLiteral("Media URL vacia para ") + song->id);
        } else {
            r = co_await _standbyPlayer->stop();
            if (!current()) co_return;
            if (r) r = co_await _setSource(_standbyPlayer.get(), source, isLocal);
            if (!current()) co_return;
        }
    }
    if (r) {
        _primedSongId.reset();
        r = co_await _standbyPlayer->setVolume(0);
        if (!current()) co_return;
        if (r) r = co_await _standbyPlayer->resume();
        if (!current()) co_return;
    }
    if (r) {
        const auto pos = co_await _standbyPlayer->getCurrentPosition();
        if (!current()) co_return;
        const auto dur = co_await _standbyPlayer->getDuration();
        if (!current()) co_return;
        positionNotifier.setValue(pos.value_or(0));
        durationNotifier.setValue(dur.value_or(0));
        _crossfadeLengthMs = fadeLengthFor(remaining, _crossfadeDuration);
        _crossfadeElapsedMs = 0;
        _startStepTimer();
        VLOG << QStringLiteral("Crossfade escritorio iniciado: %1 s").arg(_crossfadeDuration / 1000);
        co_return;
    }
    VWARN << QStringLiteral("No se pudo iniciar crossfade de escritorio: ") + redactSecrets(r.error());
    co_await _cancelCrossfade();
}

void PcAudioService::_startStepTimer() {
    _crossfadeTimer->stop();
    _crossfadeTimer->start(kCrossfadeStepMs);
}

void PcAudioService::_applyFadeVolumes() {
    const double t = std::clamp(double(_crossfadeElapsedMs) / double(std::max<qint64>(_crossfadeLengthMs, 1)), 0.0, 1.0);
    detach(_player->setVolumeAlongWith(*_standbyPlayer, _volume * (1.0 - t), _volume * t));
}

void PcAudioService::_crossfadeStep() {
    if (!_isCrossfading || _crossfadeGeneration != _crossfadeNumber || _isFinishingCrossfade) {
        _crossfadeTimer->stop();
        return;
    }
    _crossfadeElapsedMs += kCrossfadeStepMs;
    _applyFadeVolumes();
    if (_crossfadeElapsedMs >= _crossfadeLengthMs) {
        _crossfadeTimer->stop();
        detach(_finishCrossfade(_crossfadeNumber));
    }
}

QCoro::Task<void> PcAudioService::_finishCrossfade(int number) {
    if (!_isCrossfading || _isFinishingCrossfade || number != _crossfadeGeneration) co_return;
    _isFinishingCrossfade = true;
    QPointer<PcAudioService> self(this);
    const auto stopped = co_await _player->stop();
    if (!self) co_return;
    if (!_isCrossfading || number != _crossfadeGeneration) {
        _isFinishingCrossfade = false;
        co_return;
    }
    // The outgoing player is silent by now; a refused stop must not leave the
    // engine fading for ever, so the swap goes on.
    if (!stopped) VWARN << QStringLiteral("PcAudioService: no se pudo detener la pista saliente: ") + stopped.error();

    std::swap(_player, _standbyPlayer);
    const SongPtr incoming = _crossfadeTargetSong;
    int index = _crossfadeTargetIndex.value_or(-1);
    if (incoming && (index < 0 || index >= _queue.size() || _queue[index]->id != incoming->id))
        index = indexOfSongId(_queue, incoming->id);
    if (index >= 0) _currentIndex = index;
    _isCrossfading = false;
    _crossfadeTargetIndex.reset();
    _crossfadeTargetSong.reset();
    _crossfadeOutgoingSong.reset();
    _armGaplessChange();
    if (incoming) currentSongNotifier.setValue(incoming);

    const auto pos = co_await _player->getCurrentPosition();
    if (!self) co_return;
    const auto dur = co_await _player->getDuration();
    if (!self) co_return;
    positionNotifier.setValue(pos.value_or(0));
    durationNotifier.setValue(dur.value_or(0));
    auto r = co_await _player->setVolume(_volume);
    if (self && r) r = co_await _standbyPlayer->setVolume(0);
    if (!self) co_return;
    // A pause during the fade holds the incoming song paused after the swap.
    publishPlaying(!_crossfadeHeld);
    _crossfadeHeld = false;
    detach(_primeNextTrack(_currentIndex));
    _isFinishingCrossfade = false;
    if (!r) VWARN << QStringLiteral("PcAudioService: volumen tras el crossfade: ") + r.error();
}

QCoro::Task<EngineResult> PcAudioService::_toggleDuringCrossfade() {
    QPointer<PcAudioService> self(this);
    const int number = _crossfadeGeneration;
    PlayerResult r = Unit{};
    if (!_crossfadeHeld) {
        // Both songs stop sounding and the fade holds where it is. They stop
        // between the same two samples: a buffer with only the outgoing song
        // in it would be heard as the incoming one dropping out.
        _crossfadeHeld = true;
        _crossfadeTimer->stop();
        if (_isFinishingCrossfade)
            r = co_await _standbyPlayer->pause();
        else
            r = co_await _standbyPlayer->pauseAlongWith(*_player);
    } else {
        // And they go on together, each at the level where the fade held.
        _crossfadeHeld = false;
        if (_isFinishingCrossfade)
            r = co_await _standbyPlayer->resume();
        else
            r = co_await _player->resumeAlongWith(*_standbyPlayer);
        if (self && r && _isCrossfading && !_isFinishingCrossfade && number == _crossfadeGeneration)
            _startStepTimer();
    }
    if (!self) co_return Unit{};
    if (!r) co_return EngineResult::failure(r.error());
    co_return Unit{};
}

QCoro::Task<void> PcAudioService::_cancelCrossfade() {
    _crossfadeTimer->stop();
    if (!_isCrossfading) co_return;
    ++_crossfadeGeneration;
    _isCrossfading = false;
    _crossfadeHeld = false;
    _armGaplessChange();
    const SongPtr outgoing = _crossfadeOutgoingSong;
    _crossfadeOutgoingSong.reset();
    _crossfadeTargetSong.reset();
    QPointer<PcAudioService> self(this);
    // Failures here are swallowed: the outgoing song keeps playing and is
    // what must be published again.
    co_await _standbyPlayer->stop();
    if (!self) co_return;
    co_await _standbyPlayer->setVolume(0);
    if (!self) co_return;
    co_await _player->setVolume(_volume);
    if (!self) co_return;
    // A newer fade started meanwhile owns the published song and the target.
    if (_isCrossfading) co_return;
    if (_crossfadeTargetIndex) {
        SongPtr song = outgoing;
        if (song) {
            const int found = indexOfSongId(_queue, song->id);
            if (found >= 0) _currentIndex = found;
        } else if (_currentIndex >= 0 && _currentIndex < _queue.size()) {
            song = _queue[_currentIndex];
        }
        if (song) {
            currentSongNotifier.setValue(song);
            const auto pos = co_await _player->getCurrentPosition();
            if (!self) co_return;
            const auto dur = co_await _player->getDuration();
            if (!self || _isCrossfading) co_return;
            positionNotifier.setValue(pos.value_or(0));
            durationNotifier.setValue(dur.value_or(0));
        }
    }
    _crossfadeTargetIndex.reset();
}
