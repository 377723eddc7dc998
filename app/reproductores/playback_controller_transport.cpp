// Transport operations, the engine listeners and the A-B loop.
#include "reproductores/playback_controller.h"
#include "platform/await_signal.h"

#include "platform/clock.h"
#include "platform/detach.h"
#include "platform/logging.h"
#include "reproductores/playback_hooks.h"
#include "services/remote_playback_service.h"

#include <QCoro/QCoroTimer>
#include <QPointer>
#include <QRandomGenerator>
#include <algorithm>
#include <chrono>
#include <random>

namespace {
// Together with the poll count below this bounds the wait in previous(): 120 polls of 25 ms, about
// 3 seconds.
constexpr int kBusyPollMs = 25;
constexpr int kPreviousBusyPolls = 120;
// A paced position closer than this to the one already shown is not published.
constexpr qint64 kMinPositionStepMs = 250;
constexpr qint64 kMinLoopMs = 300;
constexpr qint64 kLoopSeekGuardMs = 300;
constexpr qint64 kLoopLandingMs = 10;

bool remoteActive() { return RemotePlaybackService::instance().hasActiveSession(); }

// The optional keeps "no song" distinct from a song whose id is empty, so comparing two results
// also detects a change to or from no song.
std::optional<QString> idOf(const SongPtr& s) {
    if (!s) return std::nullopt;
    return s->id;
}
}  // namespace

// With an active remote session the command is only forwarded and local state stays as it is.
// Otherwise repeat-one starts the same song again, and the other modes look for the next playable
// song, wrapping to the start only with repeat-all.
QCoro::Task<void> PlaybackController::next() {
    VLOG << "⏭️ next: " << (currentIndex + 1) << "/" << queue.size();
    if (remoteActive()) {
        co_await _sendRemote(QStringLiteral("next"));
        co_return;
    }
    clearLoop();
    if (queue.isEmpty()) co_return;
    if (repeatMode() == RepeatMode::one) {
        // The index is clamped because it may lie outside the queue, which is known here to hold
        // at least one song.
        const int i = std::clamp(currentIndex, 0, int(queue.size()) - 1);
        co_await playSong(queue[i], i);
        co_return;
    }
    QPointer<PlaybackController> self(this);
    const int target = co_await _findPlayableIndex(currentIndex + 1, 1, repeatMode() == RepeatMode::all);
    if (!self) co_return;
    if (target < 0) {
        isPlayingNotifier.setValue(false);
        VLOG << "No se encontro una siguiente cancion reproducible.";
        co_return;
    }
    // Copied before playSong, so the log line after that await needs only locals and does not
    // touch the controller.
    const int length = queue.size();
    co_await playSong(queue[target], target);
    VLOG << "⏭️ siguiente: " << (target + 1) << "/" << length;
}

// Unlike next(), this first waits for a running start to finish, and it has no special case for
// repeat-one: it steps back to another song in that mode too.
QCoro::Task<void> PlaybackController::previous() {
    VLOG << "⏮️ previous: " << (currentIndex + 1) << "/" << queue.size();
    if (remoteActive()) {
        co_await _sendRemote(QStringLiteral("previous"));
        co_return;
    }
    clearLoop();
    if (queue.isEmpty()) co_return;
    QPointer<PlaybackController> self(this);
    for (int i = 0; i < kPreviousBusyPolls && _isBusy; ++i) {
        co_await sleepMs(kBusyPollMs);
        if (!self) co_return;
    }
    // If the controller is still busy after the last poll, the request is dropped. The queue is
    // checked again because it may have been emptied during the wait.
    if (_isBusy || queue.isEmpty()) co_return;
    if (const SongPtr current = currentSongNotifier.value()) {
        // The step back counts from currentIndex, so the index is first aligned with the song on
        // show. A song that is not in the queue leaves it unchanged.
        const int at = indexOfSongId(queue, current->id);
        if (at >= 0) currentIndex = at;
    }
    const int target = co_await _findPlayableIndex(currentIndex - 1, -1, repeatMode() == RepeatMode::all);
    if (!self) co_return;
    if (target < 0) {
        isPlayingNotifier.setValue(false);
        VLOG << "No se encontro una cancion anterior reproducible.";
        co_return;
    }
    const int length = queue.size();
    co_await playSong(queue[target], target, SongList(queue));
    VLOG << "⏮️ anterior: " << (target + 1) << "/" << length;
}

// Returns the first playable index from start in the direction of step, or -1. With 4 songs and
// wrap on, start 4 with step 1 continues at 0, and start -1 with step -1 continues at 3. Without
// wrap both return -1 at once.
QCoro::Task<int> PlaybackController::_findPlayableIndex(int start, int step, bool wrap) {
    if (queue.isEmpty()) co_return -1;
    QPointer<PlaybackController> self(this);
    int position = start;
    // The size is read again on each pass, since the queue can change during the await. Limiting
    // the attempts to that size ends a wrapping search in which no song is playable.
    for (int attempt = 0; attempt < queue.size(); ++attempt) {
        if (position < 0 || position >= queue.size()) {
            if (!wrap) co_return -1;
            position = step < 1 ? int(queue.size()) - 1 : 0;
        }
        const bool playable = co_await isSongPlayable(queue[position]);
        if (!self) co_return -1;
        if (playable) co_return position;
        position += step;
    }
    co_return -1;
}

QCoro::Task<void> PlaybackController::togglePlayPause() {
    if (remoteActive()) {
        co_await _sendRemote(QStringLiteral("toggle_play_pause"));
        co_return;
    }
    QPointer<PlaybackController> self(this);
    // A song on show that the engine does not hold (the queue left by a
    // remote session) is started, not the engine's own one resumed.
    if (const SongPtr shown = currentSongNotifier.value(); shown && !engine().isPlaying && !showsEngineSong()) {
        co_await playSong(shown, currentIndex);
        co_return;
    }
    const auto r = co_await engine().togglePlayPause();
    if (!self) co_return;
    if (!r) {
        VWARN << "❌ togglePlayPause error: " << r.error();
        co_return;
    }
    // The state is read back from the engine rather than flipped here, so the notifier shows what
    // the toggle really led to.
    isPlayingNotifier.setValue(engine().isPlaying);
}

// The shown position moves only after the engine has accepted the seek; on an error it keeps its
// old value. For a remote session only the command is sent.
QCoro::Task<void> PlaybackController::seek(qint64 positionMs) {
    if (remoteActive()) {
        Json payload = Json::object();
        payload["positionMs"] = positionMs;
        co_await _sendRemote(QStringLiteral("seek"), std::move(payload));
        co_return;
    }
    QPointer<PlaybackController> self(this);
    const auto r = co_await engine().seek(positionMs);
    if (!self) co_return;
    if (!r) {
        VWARN << "❌ seek error: " << r.error();
        co_return;
    }
    positionNotifier.setValue(positionMs);
}

QCoro::Task<void> PlaybackController::setVolume(double volume, bool propagateRemote) {
    // Values outside the range are pulled in, so 1.4 becomes 1.0, and the notifier, the remote
    // side and the engine all get the same number.
    const double v = std::clamp(volume, 0.0, 1.0);
    volumeNotifier.setValue(v);
    // With propagateRemote false the volume goes to the local engine even during a remote session.
    if (remoteActive() && propagateRemote) {
        Json payload = Json::object();
        payload["volume"] = v;
        co_await _sendRemote(QStringLiteral("set_volume"), std::move(payload));
        co_return;
    }
    co_await engine().setVolume(v);  // a failure changes nothing here
}

// Cycles none, one, all and back to none. The engine holds its own copy of the mode, so it must be
// set together with the notifier.
void PlaybackController::toggleRepeat() {
    if (remoteActive()) {
        detach(_sendRemote(QStringLiteral("toggle_repeat")));
        return;
    }
    RepeatMode nextMode = RepeatMode::none;
    switch (repeatMode()) {
    case RepeatMode::none: nextMode = RepeatMode::one; break;
    case RepeatMode::one: nextMode = RepeatMode::all; break;
    case RepeatMode::all: nextMode = RepeatMode::none; break;
    }
    repeatModeNotifier.setValue(nextMode);
    engine().repeatMode = nextMode;
}

// Puts the current song first and the others behind it in random order: A B C D with C playing
// becomes C followed by A, B and D in any order. The engine is asked to take the new queue without
// restarting the song.
QCoro::Task<void> PlaybackController::toggleShuffle() {
    if (remoteActive()) {
        co_await _sendRemote(QStringLiteral("toggle_shuffle"));
        co_return;
    }
    if (queue.isEmpty()) co_return;
    const SongPtr current = currentSongNotifier.value();
    // Position and playing state are read before any await, because the fallback below restarts
    // the song and needs the old values to restore them.
    const qint64 position = positionNotifier.value();
    const bool wasPlaying = isPlayingNotifier.value();
    SongList shuffled = queue;
    // Removal goes by id, so every copy of the current song leaves the list and the prepend below
    // puts exactly one back.
    if (current) shuffled.removeIf([&](const SongPtr& s) { return s && s->id == current->id; });
    std::shuffle(shuffled.begin(), shuffled.end(), *QRandomGenerator::global());
    if (current) shuffled.prepend(current);
    queue = shuffled;
    currentIndex = 0;
    _publishQueue();
    QPointer<PlaybackController> self(this);
    co_await prepareQueueSources();
    if (!self) co_return;
    AudioServiceBase& audio = engine();
    const auto r = co_await audio.updateQueue(queue, 0, true);
    if (!self) co_return;
    if (!r) {
        // The engine refused the new order, so the queue is started afresh, then moved to the old
        // position and set playing if it was before. Each step runs only if the one before it
        // worked, so fallback ends up holding the first error.
        auto fallback = co_await audio.playQueueList(queue, 0);
        if (self && fallback && current && position > 0) fallback = co_await audio.seek(position);
        if (self && fallback && wasPlaying && !audio.isPlaying) fallback = co_await audio.togglePlayPause();
        if (!self) co_return;
        if (!fallback)
            VWARN << QStringLiteral("toggleShuffle: error actualizando cola: ") + r.error() +
                         QStringLiteral("; fallback error: ") + fallback.error();
    }
    VLOG << "🔀 Orden aleatorio aplicado sin reiniciar: " << (current ? current->title : QString());
}

QCoro::Task<void> PlaybackController::pauseLocalPlayback() {
    QPointer<PlaybackController> self(this);
    // The engine offers a toggle here, so it is called only while playing; on a paused engine it
    // would start the sound.
    if (engine().isPlaying) {
        const auto r = co_await engine().togglePlayPause();
        if (!self) co_return;
        if (!r) VWARN << "❌ pauseLocalPlayback error: " << r.error();
    }
    isPlayingNotifier.setValue(false);
}

// During a remote session the local engine is left untouched, while the controller's own queue,
// song, positions and radio mode are cleared in either case.
QCoro::Task<void> PlaybackController::clearForSignOut() {
    QPointer<PlaybackController> self(this);
    if (!remoteActive()) {
        co_await pauseLocalPlayback();
        if (!self) co_return;
        AudioServiceBase& audio = engine();
        co_await audio.adoptQueue({});
        if (!self) co_return;
        // The engine's notifiers are emptied before the controller's, because the listeners copy
        // engine values across and a later change there would overwrite the cleared state.
        audio.currentSongNotifier.setValue(nullptr);
        audio.positionNotifier.setValue(0);
        audio.durationNotifier.setValue(0);
    }
    clearLoop();
    queue.clear();
    currentIndex = 0;
    _publishQueue();
    currentSongNotifier.setValue(nullptr);
    positionNotifier.setValue(0);
    rawPositionNotifier.setValue(0);
    durationNotifier.setValue(0);
    isPlayingNotifier.setValue(false);
    radioModeNotifier.setValue(false);
    VLOG << "Sesión cerrada: reproductor y cola vaciados";
}

void PlaybackController::initializeListeners() {
    // A second call would connect every listener again and handle each engine report twice.
    if (_listenersInitialized) return;
    _listenersInitialized = true;
    _positionUpdateInterval = 500;
    AudioServiceBase& audio = engine();
    connect(&audio.currentSongNotifier, &NotifierBase::changed, this,
            [this, &audio] { _syncCurrentSong(audio.currentSongNotifier.value()); });
    connect(&audio.isPlayingNotifier, &NotifierBase::changed, this,
            [this, &audio] { isPlayingNotifier.setValue(audio.isPlayingNotifier.value()); });
    connect(&audio.positionNotifier, &NotifierBase::changed, this,
            [this, &audio] { _onEnginePosition(audio.positionNotifier.value()); });
    connect(&audio.durationNotifier, &NotifierBase::changed, this,
            [this, &audio] { durationNotifier.setValue(audio.durationNotifier.value()); });
    connect(&audio.isLoadingNotifier, &NotifierBase::changed, this,
            [this, &audio] { isLoadingNotifier.setValue(audio.isLoadingNotifier.value()); });
    auto copyVolume = [this, &audio] { volumeNotifier.setValue(std::clamp(audio.volumeNotifier.value(), 0.0, 1.0)); };
    connect(&audio.volumeNotifier, &NotifierBase::changed, this, copyVolume);
    // The signal reports only later changes, so the volume the engine already has is copied once
    // by hand.
    copyVolume();
    // One message for a whole run of failed starts, not one per song.
    connect(&audio, &AudioServiceBase::startsGaveUp, this, [this] { Q_EMIT playbackProblem(startsGaveUpText()); });
}

QString PlaybackController::startsGaveUpText() {
    return QStringLiteral("No se pudo reproducir: revisa tu conexión a internet");
}

QString PlaybackController::notDownloadedOfflineText() {
    return QStringLiteral("Sin conexión: solo puedes escuchar canciones descargadas");
}

// Each report reaches rawPositionNotifier and the loop check, while positionNotifier is paced.
// After a shown report at time 0, those at 200 and 400 ms are held back and one at 600 ms passes
// the 500 ms interval.
void PlaybackController::_onEnginePosition(qint64 p) {
    rawPositionNotifier.setValue(p);
    _handleABLoop(p);
    // The zero of a new start is no report of the song yet: it sets no pace,
    // so the song's first real report shows at once.
    if (p <= 0 && !_lastPositionUpdate) return;
    const qint64 now = Clock::nowMs();
    if (_lastPositionUpdate && now - *_lastPositionUpdate < _positionUpdateInterval) return;
    // The time is stamped even if the step below is too small to publish. With 10000 on show, a
    // report of 10200 changes nothing, and the next candidate still has to wait a full interval.
    _lastPositionUpdate = now;
    if (std::abs(p - positionNotifier.value()) >= kMinPositionStepMs) positionNotifier.setValue(p);
}

void PlaybackController::_syncCurrentSong(SongPtr song) {
    // Ids are compared, not pointers, so a new object for the same song updates the notifier
    // without resetting position, duration or rating.
    const bool changed = idOf(currentSongNotifier.value()) != idOf(song);
    currentSongNotifier.setValue(song);
    if (changed) {
        // Another song: its own length and position from the engine's first
        // report, not held back by the pacing of the old song's reports.
        _lastPositionUpdate.reset();
        positionNotifier.setValue(engine().positionNotifier.value());
        durationNotifier.setValue(engine().durationNotifier.value());
        const bool rated = song && radioModeNotifier.value();
        // A song not rated before shows 0, as does any song outside radio mode.
        radioFeedbackNotifier.setValue(rated ? _radioFeedbackBySong.value(song->id, 0) : 0);
    }
    if (!song) return;
    const int at = indexOfSongId(queue, song->id);
    // A song outside the queue leaves currentIndex, the radio extension and the preload window
    // alone.
    if (at < 0) return;
    currentIndex = at;
    // Runs detached because it may wait for the network. Overlapping calls are harmless to the
    // queue, since the extension flag turns them away.
    detach(_maybeExtendInfiniteRadio());
    QPointer<PlaybackController> self(this);
    PlaybackHooks::instance().callUpdatePreloadWindow(queue, currentIndex, [self](SongPtr s) {
        if (self) self->_activateTemporaryAudioSource(s);
    });
}

void PlaybackController::setLoopStart(qint64 positionMs) {
    loopStart = positionMs;
    loopStartNotifier.setValue(positionMs);
    _loopPointsChanged();
}

void PlaybackController::setLoopEnd(qint64 positionMs) {
    loopEnd = positionMs;
    loopEndNotifier.setValue(positionMs);
    _loopPointsChanged();
}

// Nothing is decided until both points are set. An end at or before the start switches the loop
// off but keeps both points, so moving either one can still complete it.
void PlaybackController::_loopPointsChanged() {
    if (!loopStart || !loopEnd) return;
    if (*loopStart < *loopEnd) {
        _activateLoop();
        return;
    }
    _loopActive = false;
    loopActiveNotifier.setValue(false);
}

void PlaybackController::_activateLoop() {
    // The loop needs at least 300 ms: from 1000 to 1300 is accepted, from 1000 to 1200 is refused.
    if (loopStart && loopEnd && *loopEnd - *loopStart >= kMinLoopMs) {
        _loopActive = true;
        loopActiveNotifier.setValue(true);
        return;
    }
    VLOG << "⚠️ Bucle A-B demasiado corto; se ignora";
    _loopActive = false;
    loopActiveNotifier.setValue(false);
}

void PlaybackController::clearLoop() {
    loopStart.reset();
    loopEnd.reset();
    _loopActive = false;
    loopStartNotifier.setValue(std::nullopt);
    loopEndNotifier.setValue(std::nullopt);
    loopActiveNotifier.setValue(false);
}

// Jumps back to the start shortly before the end is reached. For a loop from 10000 to 13000 the
// length is 3000 and the margin 180, so a report of 12820 or more seeks to 10010.
void PlaybackController::_handleABLoop(qint64 positionMs) {
    if (!_loopActive || !loopStart || !loopEnd) return;
    const qint64 now = Clock::nowMs();
    // Reports from before the jump may still arrive while the seek is under way; without this
    // pause each of them would send another seek.
    if (_lastLoopSeek && now - *_lastLoopSeek < kLoopSeekGuardMs) return;
    const qint64 length = *loopEnd - *loopStart;
    const qint64 margin = length < 2000 ? 120 : (length < 5000 ? 180 : 250);
    if (positionMs < *loopEnd - margin) return;
    _lastLoopSeek = now;
    const qint64 landing = *loopStart + kLoopLandingMs;
    // The lambda captures nothing and takes its values as parameters. A coroutine keeps its
    // parameters in its own frame, whereas captures would vanish with the lambda while the
    // detached seek is still running.
    auto jump = [](AudioServiceBase& audio, qint64 to) -> QCoro::Task<void> {
        const auto r = co_await audio.seek(to);
        if (!r) VWARN << "AB Loop seek error: " << r.error();
    };
    detach(jump(engine(), landing));
    positionNotifier.setValue(landing);
}
