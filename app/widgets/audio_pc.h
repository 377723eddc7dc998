#pragma once
#include "platform/step_timer.h"
#include "widgets/audio_base.h"

#include <functional>
#include <memory>
#include <optional>

// The desktop audio engine: an active player that sounds and a standby
// player loaded in advance, at volume 0, with the next song of the queue, so
// that moving on to it is a swap and a resume instead of a load.
class PcAudioService : public AudioServiceBase {
    Q_OBJECT
public:
    using PlayerFactory = std::function<std::unique_ptr<AudioPlayer>()>;
    // Without a factory the players are GStreamer players on the process's
    // one audio output.
    explicit PcAudioService(PlayerFactory factory = {}, QObject* parent = nullptr);
    ~PcAudioService() override;

    QCoro::Task<EngineResult> init() override;
    QCoro::Task<EngineResult> playQueueList(SongList queue, int index) override;
    QCoro::Task<EngineResult> playSongAtIndex(int index) override;
    QCoro::Task<EngineResult> updateQueue(SongList queue, int index, bool keepCurrentSong = true) override;
    QCoro::Task<EngineResult> adoptQueue(SongList queue) override;
    QCoro::Task<EngineResult> skipNext() override;
    QCoro::Task<EngineResult> seek(qint64 positionMs) override;
    QCoro::Task<EngineResult> togglePlayPause() override;
    QCoro::Task<EngineResult> setVolume(double volume) override;
    QCoro::Task<void> setCrossfadeDuration(qint64 durationMs) override;
    void refreshTemporarySource(SongPtr song) override;
    SongList engineQueue() const override { return _queue; }
    bool lastStartFailed() const override { return _lastStartFailed; }

    // The MIME type announced for a stream URL, from its path's extension.
    static std::optional<QString> _remoteMimeType(const QString& url);

    // Read access for diagnostics, tests and benchmarks.
    AudioPlayer* activePlayer() const { return _player.get(); }
    AudioPlayer* standbyPlayer() const { return _standbyPlayer.get(); }
    const std::optional<QString>& primedSongId() const { return _primedSongId; }
    int engineCurrentIndex() const { return _currentIndex; }
    bool isStartingTrack() const { return _isStartingTrack; }
    bool isCrossfading() const { return _isCrossfading; }
    // Length of the running fade in milliseconds (0 when none runs).
    qint64 crossfadeLengthMs() const { return _isCrossfading ? _crossfadeLengthMs : 0; }
    qint64 crossfadeElapsedMs() const { return _crossfadeElapsedMs; }
    // While a fade is held by a pause, no step advances it.
    bool isCrossfadeHeld() const { return _crossfadeHeld; }
    StepTimer* crossfadeTimer() const { return _crossfadeTimer.get(); }
    // The fade's steps come from this timer (tests hand in a manual one).
    void setCrossfadeStepTimer(std::unique_ptr<StepTimer> timer);

    // Length of a fade that starts with `remainingMs` of the outgoing song
    // left and a configured length of `lengthMs`: it ends 60 to 180 ms before
    // the outgoing song does.
    static qint64 fadeLengthFor(qint64 remainingMs, qint64 lengthMs);

Q_SIGNALS:
    // A priming of the standby player ended (loaded or not).
    void primingSettled();

private:
    AudioPlayer* followedPlayer() const;
    void attachListeners(AudioPlayer* player);
    QCoro::Task<void> _handleCompletion(AudioPlayer* player);
    QCoro::Task<void> _playIndex(int index, int attempts = 0);
    QCoro::Task<void> _primeNextTrack(int index);
    QCoro::Task<PlayerResult> _setRemoteSource(AudioPlayer* player, QString url);
    QCoro::Task<PlayerResult> _setSource(AudioPlayer* player, QString source, bool isLocal);
    QCoro::Task<bool> _retryCurrentSongAsCompatibleMp3(SongPtr song);
    void publishPlaying(bool playing);
    // Offline only a song with its file at hand can sound: the engine never
    // moves on (primes, fades, ends into) a stream then.
    static bool _canSoundNow(const Song& song);
    // The first index after `index` whose song can sound now, going round
    // to the start (and to `index` itself last) when `wrap`; -1 when none.
    int _followingIndex(int index, bool wrap) const;
    // Names the standby player as the active one's successor when the end
    // of track will move on to the song it holds; else no successor.
    void _armGaplessChange();
    // Crossfade entry points: the test run on every position event and the
    // cancellation every repositioning operation runs first.
    void _maybeStartCrossfade(qint64 positionMs);
    QCoro::Task<void> _cancelCrossfade();
    QCoro::Task<void> _startCrossfade();
    void _crossfadeStep();
    QCoro::Task<void> _finishCrossfade(int number);
    void _startStepTimer();
    QCoro::Task<EngineResult> _toggleDuringCrossfade();
    // Volumes of both players for the fade's progress t (0..1), not awaited.
    void _applyFadeVolumes();

    PlayerFactory _factory;
    std::unique_ptr<AudioPlayer> _player;
    std::unique_ptr<AudioPlayer> _standbyPlayer;
    SongList _queue;
    int _currentIndex = 0;
    std::optional<qint64> _lastCompletionAt;
    bool _isStartingTrack = false;
    bool _isHandlingCompletion = false;
    bool _isInitialized = false;
    qint64 _crossfadeDuration = 0;
    std::unique_ptr<StepTimer> _crossfadeTimer;
    bool _isCrossfading = false;
    bool _isFinishingCrossfade = false;
    int _crossfadeGeneration = 0;
    std::optional<int> _crossfadeTargetIndex;
    // The running fade: its number, its progress, and the two songs by
    // object, so that a queue change during the fade finds them again by id
    // and the song that sounds is the one published.
    int _crossfadeNumber = 0;
    qint64 _crossfadeElapsedMs = 0;
    qint64 _crossfadeLengthMs = 1;
    SongPtr _crossfadeOutgoingSong;
    SongPtr _crossfadeTargetSong;
    bool _crossfadeHeld = false;
    double _volume = 1.0;
    std::optional<QString> _primedSongId;
    int _primeGeneration = 0;
    bool _lastStartFailed = false;
    // Where Play takes up after a run of failed starts: the song whose
    // source broke while it played, at the position it reached, or else the
    // last song tried, from its start.
    struct ResumePoint {
        QString songId;
        qint64 positionMs = 0;
    };
    std::optional<ResumePoint> _brokenAt;
    std::optional<ResumePoint> _resumeAfterFailure;
    QCoro::Task<EngineResult> _restartAfterFailure();
};
