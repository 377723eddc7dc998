#include "widgets/audio_pc.h"

#include "platform/clock.h"
#include "platform/detach.h"
#include "platform/logging.h"
#include "services/app_api_config.h"
#include "services/media_source_resolver.h"
#include "services/network_health_service.h"
#include "widgets/audio_output_gst.h"
#include "widgets/audio_player_gst.h"

#include <QPointer>
#include <QUrl>
#include <algorithm>

namespace {
// End-of-track events closer together than this are one event.
constexpr qint64 kCompletionGuardMs = 700;
// An end this far before the song's length is a cut source, not its end.
constexpr qint64 kBrokenEndMarginMs = 3000;

// Both players of the engine sound through one output, so that one can
// take over from the other sample for sample, or both sound at once.
PcAudioService::PlayerFactory gstPlayers() {
    return [output = std::shared_ptr<GstAudioOutput>()]() mutable {
        if (!output) output = GstAudioOutput::shared();
        return std::unique_ptr<AudioPlayer>(new GstAudioPlayer(output));
    };
}
}  // namespace

PcAudioService::PcAudioService(PlayerFactory factory, QObject* parent)
    : AudioServiceBase(parent), _factory(factory ? std::move(factory) : gstPlayers()),
      _player(_factory()), _standbyPlayer(_factory()) {
    setCrossfadeStepTimer(StepTimer::createReal());
}

PcAudioService::~PcAudioService() = default;

AudioPlayer* PcAudioService::followedPlayer() const {
    return _isCrossfading ? _standbyPlayer.get() : _player.get();
}

void PcAudioService::publishPlaying(bool playing) {
    isPlaying = playing;
    isPlayingNotifier.setValue(playing);
}

QCoro::Task<EngineResult> PcAudioService::init() {
    if (_isInitialized) co_return Unit{};
    _isInitialized = true;
    QPointer<PcAudioService> self(this);
    for (AudioPlayer* p : {_player.get(), _standbyPlayer.get()}) {
        const auto r = co_await p->setReleaseMode(AudioReleaseMode::stop);
        if (!self) co_return EngineResult::failure(QStringLiteral("motor destruido"));
        if (!r) co_return EngineResult::failure(r.error());
    }
    // A volume that cannot be set now is set again by the next start.
    if (co_await _player->setVolume(volumeNotifier.value()) && self) co_await _standbyPlayer->setVolume(0);
    if (!self) co_return EngineResult::failure(QStringLiteral("motor destruido"));
    attachListeners(_player.get());
    attachListeners(_standbyPlayer.get());
    co_return Unit{};
}

void PcAudioService::attachListeners(AudioPlayer* p) {
    connect(p, &AudioPlayer::stateChanged, this, [this, p](AudioPlayerState s) {
        if (p != followedPlayer()) return;
        publishPlaying(s == AudioPlayerState::playing);
    });
    connect(p, &AudioPlayer::positionChanged, this, [this, p](qint64 ms) {
        if (p != followedPlayer()) return;
        positionNotifier.setValue(ms);
        Q_EMIT positionStream(ms);
        _maybeStartCrossfade(ms);
        _armGaplessChange();
    });
    connect(p, &AudioPlayer::durationChanged, this, [this, p](qint64 ms) {
        if (p != followedPlayer()) return;
        durationNotifier.setValue(ms);
    });
    connect(p, &AudioPlayer::completed, this, [this, p] { detach(_handleCompletion(p)); });
}

QCoro::Task<void> PcAudioService::_handleCompletion(AudioPlayer* p) {
    if (p != _player.get() || _isCrossfading) co_return;
    if (_isHandlingCompletion) co_return;
    const qint64 now = Clock::nowMs();
    if (_lastCompletionAt && now - *_lastCompletionAt < kCompletionGuardMs) co_return;
    _isHandlingCompletion = true;
    _lastCompletionAt = now;
    // A song that ends well before its length had its source cut (the
    // server went away): Play after the failed starts that follow takes it
    // up where it stopped.
    if (const SongPtr ended = currentSongNotifier.value()) {
        const qint64 at = positionNotifier.value();
        const qint64 length = durationNotifier.value();
        if (length > 0 && at > 0 && at < length - kBrokenEndMarginMs)
            _brokenAt = ResumePoint{ended->id, at};
        else
            _brokenAt.reset();
    }
    QPointer<PcAudioService> self(this);
    EngineResult result = Unit{};
    switch (repeatMode) {
    case RepeatMode::all: result = co_await skipNext(); break;
    case RepeatMode::one: co_await _playIndex(_currentIndex); break;
    case RepeatMode::none:
        if (_followingIndex(_currentIndex, false) >= 0) result = co_await skipNext();
        else publishPlaying(false);
        break;
    }
    if (!self) co_return;
    _isHandlingCompletion = false;
    // Nobody awaits an end-of-track event: its failure ends here.
    if (!result) VWARN << QStringLiteral("PcAudioService: error al terminar la pista: ") + result.error();
}

QCoro::Task<PlayerResult> PcAudioService::_setRemoteSource(AudioPlayer* player, QString url) {
    co_return co_await player->setSourceUrl(url, _remoteMimeType(url));
}

QCoro::Task<PlayerResult> PcAudioService::_setSource(AudioPlayer* player, QString source, bool isLocal) {
    if (isLocal) co_return co_await player->setSourceDeviceFile(source);
    co_return co_await _setRemoteSource(player, source);
}

std::optional<QString> PcAudioService::_remoteMimeType(const QString& url) {
    const QUrl parsed(url);
    const QString path = parsed.isValid() ? parsed.path().toLower() : QString();
    static const std::pair<const char*, const char*> kTypes[] = {
        {".flac", "audio/flac"}, {".wav", "audio/wav"}, {".m4a", "audio/mp4"},  {".alac", "audio/mp4"},
        {".opus", "audio/ogg"},  {".ogg", "audio/ogg"}, {".oga", "audio/ogg"},  {".aac", "audio/aac"},
        {".aif", "audio/aiff"},  {".aiff", "audio/aiff"}, {".mp3", "audio/mpeg"},
    };
    for (const auto& [ending, type] : kTypes)
        if (path.endsWith(QLatin1String(ending))) return QString::fromLatin1(type);
    return std::nullopt;
}

QCoro::Task<void> PcAudioService::_playIndex(int index, int attempts) {
    if ((_isStartingTrack && attempts <= 0) || index < 0 || index >= _queue.size()) co_return;
    if (attempts <= 0) _lastStartFailed = false;
    _isStartingTrack = true;
    isLoadingNotifier.setValue(true);
    QPointer<PcAudioService> self(this);
    co_await _cancelCrossfade();
    if (!self) co_return;

    const SongPtr song = _queue[index];
    _currentIndex = index;
    // A new start: the length and position shown are this song's from its
    // first report, even when it is as long as the song before (a notifier
    // that kept the old value would never tell the new one).
    positionNotifier.setValue(0);
    durationNotifier.setValue(0);
    currentSongNotifier.setValue(song);
    QString error;

    if (_primedSongId && *_primedSongId == song->id) {
        // Gapless change: the standby player already holds this song.
        std::swap(_player, _standbyPlayer);
        _primedSongId.reset();
        ++_primeGeneration;
        _armGaplessChange();
        positionNotifier.setValue(0);
        durationNotifier.setValue(0);
        auto r = co_await _player->setVolume(_volume);
        // A change by the user: the song that sounded falls silent first,
        // so the new one starts on a device that lets go of it at once.
        if (self && r) co_await _standbyPlayer->pause();
        if (self && r) r = co_await _player->resume();
        if (!self) co_return;
        if (r) {
            publishPlaying(true);
            // The primed player told its duration while it was standby, when
            // nobody listened, and tells it no more: publish it now.
            const auto duration = co_await _player->getDuration();
            if (!self) co_return;
            if (duration) durationNotifier.setValue(*duration);
            detach(_standbyPlayer->stop());
            detach(_primeNextTrack(index));
            _isStartingTrack = false;
            isLoadingNotifier.setValue(false);
            co_return;
        }
        // The player that sounded before the swap must not go on unheard.
        detach(_standbyPlayer->stop());
        error = r.error();
    } else {
        PlayerResult r = Unit{};
        if (const auto local = song->existingLocalPlaybackPath()) {
            r = co_await _setSource(_player.get(), *local, true);
        } else {
            const QString url = AppApiConfig::normalizeMediaUrl(song->mediaKey());
            if (url.trimmed().isEmpty()) r = PlayerResult::failure(QStringLiteral("Media URL vacia para ") + song->id);
            else r = co_await _setRemoteSource(_player.get(), url);
        }
        if (self && r) r = co_await _player->resume();
        if (!self) co_return;
        if (r) detach(_primeNextTrack(index));
        else error = r.error();
    }

    _isStartingTrack = false;
    if (error.isNull()) {
        isLoadingNotifier.setValue(false);
        co_return;
    }
    VWARN << QStringLiteral("PcAudioService._playIndex error: ") + redactSecrets(error);
    const bool recovered = co_await _retryCurrentSongAsCompatibleMp3(song);
    if (!self) co_return;
    if (recovered) {
        isLoadingNotifier.setValue(false);
        co_return;
    }
    // Each failed start would otherwise try the next song, through a whole
    // queue of hundreds when the network is gone: a few, then stop.
    const qsizetype tries = std::min<qsizetype>(_queue.size(), kFailedStartsBeforeStop);
    const int following = _followingIndex(index, true);
    if (attempts + 1 < tries && following >= 0) {
        co_await _playIndex(following, attempts + 1);
    } else {
        _lastStartFailed = true;
        isLoadingNotifier.setValue(false);
        publishPlaying(false);
        // The song shown is the one Play starts again: the one whose source
        // broke while it played, else the last one tried.
        ResumePoint resume{_queue[std::clamp(_currentIndex, 0, int(_queue.size()) - 1)]->id, 0};
        if (_brokenAt && indexOfSongId(_queue, _brokenAt->songId) >= 0) resume = *_brokenAt;
        _resumeAfterFailure = resume;
        _currentIndex = indexOfSongId(_queue, resume.songId);
        currentSongNotifier.setValue(_queue[_currentIndex]);
        positionNotifier.setValue(resume.positionMs);
        Q_EMIT startsGaveUp();
    }
}

bool PcAudioService::_canSoundNow(const Song& song) {
    return !NetworkHealthService::instance().isOfflineOnly() || song.existingLocalPlaybackPath().has_value();
}

int PcAudioService::_followingIndex(int index, bool wrap) const {
    const int n = int(_queue.size());
    const int last = wrap ? n : n - 1 - index;
    for (int step = 1; step <= last; ++step) {
        const int i = (index + step) % n;
        if (i >= 0 && _queue[i] && _canSoundNow(*_queue[i])) return i;
    }
    return -1;
}

QCoro::Task<void> PcAudioService::_primeNextTrack(int index) {
    if (_isCrossfading || _queue.isEmpty()) co_return;
    const int next = _followingIndex(index, repeatMode == RepeatMode::all);
    if (next < 0) co_return;
    const SongPtr song = _queue[next];
    if (_primedSongId && *_primedSongId == song->id) co_return;
    const int generation = ++_primeGeneration;
    QPointer<PcAudioService> self(this);
    auto settle = [&] {
        if (self) Q_EMIT primingSettled();
    };

    QString source;
    bool isLocal = false;
    if (const auto local = song->existingLocalPlaybackPath()) {
        source = *local;
        isLocal = true;
    } else {
        source = AppApiConfig::normalizeMediaUrl(MediaSourceResolver::instance().resolveAudioSource(*song));
    }
    if (!self || generation != _primeGeneration) co_return settle();
    if (!isLocal) {
        song->setMediaKey(source);
        if (source.trimmed().isEmpty()) co_return settle();
    }

    // Each step re-checks the number: a swap meanwhile makes this player the
    // one that sounds, and it must not be reloaded.
    auto current = [&] { return self && generation == _primeGeneration; };
    PlayerResult r = co_await _standbyPlayer->stop();
    if (current() && r) r = co_await _standbyPlayer->setVolume(0);
    if (current() && r) r = co_await _setSource(_standbyPlayer.get(), source, isLocal);
    if (!current()) co_return settle();
    if (!r) {
        _primedSongId.reset();
        VWARN << QStringLiteral("No se pudo precargar ") + song->title + QStringLiteral(": ") + redactSecrets(r.error());
        co_return settle();
    }
    _primedSongId = song->id;
    _armGaplessChange();
    settle();
}

void PcAudioService::_armGaplessChange() {
    // The end of track moves on to the primed song unless the song repeats,
    // a fade already joins the two, or the primed song is not the one that
    // follows any more. Re-checked on every position event, so a change of
    // the repeat mode or the queue is seen in time.
    AudioPlayer* next = nullptr;
    if (_primedSongId && !_isCrossfading && repeatMode != RepeatMode::one && !_queue.isEmpty()) {
        const int index = _followingIndex(_currentIndex, repeatMode == RepeatMode::all);
        if (index >= 0 && _queue[index]->id == *_primedSongId) next = _standbyPlayer.get();
    }
    _player->setNextPlayer(next);
    _standbyPlayer->setNextPlayer(nullptr);
}

void PcAudioService::refreshTemporarySource(SongPtr song) {
    if (!song || !_primedSongId || *_primedSongId != song->id) return;
    _primedSongId.reset();
    ++_primeGeneration;
    _armGaplessChange();
    detach(_primeNextTrack(_currentIndex));
}

QCoro::Task<bool> PcAudioService::_retryCurrentSongAsCompatibleMp3(SongPtr song) {
    QPointer<PcAudioService> self(this);
    const QString url = AppApiConfig::normalizeMediaUrl(
        MediaSourceResolver::instance().resolveAudioSource(*song, false, true, AudioQualityPreference::medium));
    if (url.trimmed().isEmpty()) co_return false;
    song->mediaKeyTemporary.reset();
    song->setMediaKey(url);
    auto r = co_await _setRemoteSource(_player.get(), url);
    if (self && r) r = co_await _player->resume();
    if (!self) co_return false;
    if (!r) {
        VWARN << QStringLiteral("Fallback MP3 incompatible para ") + song->title + QStringLiteral(": ") +
                     redactSecrets(r.error());
        co_return false;
    }
    publishPlaying(true);
    detach(_primeNextTrack(_currentIndex));
    VLOG << QStringLiteral("Reproduccion recuperada con MP3 compatible: ") + song->title;
    co_return true;
}

QCoro::Task<EngineResult> PcAudioService::playQueueList(SongList queue, int index) {
    _lastStartFailed = false;
    _resumeAfterFailure.reset();
    co_await _cancelCrossfade();
    _queue = std::move(queue);
    _currentIndex = index;
    co_await _playIndex(index);
    co_return Unit{};
}

QCoro::Task<EngineResult> PcAudioService::playSongAtIndex(int index) {
    _lastStartFailed = false;
    _resumeAfterFailure.reset();
    co_await _cancelCrossfade();
    if (index < 0 || index >= _queue.size()) co_return Unit{};
    const SongPtr current = currentSongNotifier.value();
    if (!current || current->id != _queue[index]->id) {
        co_await _playIndex(index);
        co_return Unit{};
    }
    if (isPlaying) {
        VLOG << QStringLiteral("▶️ [PLAY] ya suena: ") + current->title;
        co_return Unit{};
    }
    co_return co_await _player->resume();
}

QCoro::Task<EngineResult> PcAudioService::updateQueue(SongList queue, int index, bool keepCurrentSong) {
    if (queue.isEmpty()) co_return Unit{};
    if (_isCrossfading && !_isFinishingCrossfade) {
        // During a fade the published song is the incoming one while the
        // index still names the outgoing one: find both again by id. When
        // the incoming song left the queue the fade ends and the outgoing
        // song, which keeps sounding, is current again.
        const int target = _crossfadeTargetSong ? indexOfSongId(queue, _crossfadeTargetSong->id) : -1;
        if (keepCurrentSong && target >= 0) {
            _queue = std::move(queue);
            const int outgoing = _crossfadeOutgoingSong ? indexOfSongId(_queue, _crossfadeOutgoingSong->id) : -1;
            _currentIndex = outgoing >= 0 ? outgoing : std::clamp(index, 0, int(_queue.size()) - 1);
            _crossfadeTargetIndex = target;
            co_return Unit{};
        }
        QPointer<PcAudioService> self(this);
        co_await _cancelCrossfade();
        if (!self) co_return Unit{};
    }
    const SongPtr current = currentSongNotifier.value();
    _queue = std::move(queue);
    const int clamped = std::clamp(index, 0, int(_queue.size()) - 1);
    if (!keepCurrentSong || !current) {
        _currentIndex = clamped;
        currentSongNotifier.setValue(_queue[clamped]);
    } else {
        const int found = indexOfSongId(_queue, current->id);
        _currentIndex = found >= 0 ? found : clamped;
    }
    co_return Unit{};
}

QCoro::Task<EngineResult> PcAudioService::adoptQueue(SongList queue) {
    _queue = std::move(queue);
    co_return Unit{};
}

QCoro::Task<EngineResult> PcAudioService::skipNext() {
    co_await _cancelCrossfade();
    if (_queue.isEmpty()) co_return Unit{};
    const int next = _followingIndex(_currentIndex, true);
    if (next < 0) {
        // Offline with nothing downloaded to move on to: the end is the end.
        publishPlaying(false);
        co_return Unit{};
    }
    co_await _playIndex(next);
    co_return Unit{};
}

QCoro::Task<EngineResult> PcAudioService::seek(qint64 positionMs) {
    co_await _cancelCrossfade();
    const auto r = co_await _player->seek(positionMs);
    if (!r) co_return EngineResult::failure(r.error());
    positionNotifier.setValue(positionMs);
    co_return Unit{};
}

QCoro::Task<EngineResult> PcAudioService::_restartAfterFailure() {
    const ResumePoint resume = *_resumeAfterFailure;
    _resumeAfterFailure.reset();
    const int index = indexOfSongId(_queue, resume.songId);
    if (index < 0) co_return Unit{};
    VLOG << QStringLiteral("▶️ [PLAY] de nuevo tras el fallo: ") + _queue[index]->title +
                QStringLiteral(" desde %1 ms").arg(resume.positionMs);
    QPointer<PcAudioService> self(this);
    co_await _playIndex(index);
    if (!self) co_return Unit{};
    if (_lastStartFailed) {
        // Failed again: the next Play tries the same place.
        if (!_resumeAfterFailure) _resumeAfterFailure = resume;
        co_return Unit{};
    }
    _brokenAt.reset();
    if (resume.positionMs > 0 && currentSongNotifier.value() && currentSongNotifier.value()->id == resume.songId)
        co_return co_await seek(resume.positionMs);
    co_return Unit{};
}

QCoro::Task<EngineResult> PcAudioService::togglePlayPause() {
    // Play after a run of failed starts (the server was gone) starts the
    // song shown again, from where it stopped.
    if (!isPlaying && _lastStartFailed && _resumeAfterFailure && !_isStartingTrack) co_return co_await _restartAfterFailure();
    if (_isCrossfading) co_return co_await _toggleDuringCrossfade();
    if (isPlaying) co_return co_await _player->pause();
    co_return co_await _player->resume();
}

QCoro::Task<EngineResult> PcAudioService::setVolume(double volume) {
    const double v = std::clamp(volume, 0.0, 1.0);
    _volume = v;
    if (_isCrossfading && !_isFinishingCrossfade) {
        // Both players sound: each keeps its share of the new volume.
        _applyFadeVolumes();
        volumeNotifier.setValue(v);
        co_return Unit{};
    }
    QPointer<PcAudioService> self(this);
    const auto r = co_await _player->setVolume(v);
    if (!self) co_return Unit{};
    if (!r) VWARN << QStringLiteral("PcAudioService.setVolume error: ") + r.error();
    volumeNotifier.setValue(v);
    co_return Unit{};
}
