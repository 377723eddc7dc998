#pragma once
#include "platform/json.h"
#include "platform/notifier.h"
#include "widgets/audio_base.h"
#include "widgets/repeat_mode.h"
#include "widgets/song.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <optional>

class QWidget;

struct RemotePlaybackState;

// The one owner of what plays: the working queue, the current position in
// it and the observable playback values every player screen reads. Screens
// call these operations; the controller drives the global audio engine (or,
// while this device controls another one, sends remote commands instead).
// Times are milliseconds.
class PlaybackController : public QObject {
    Q_OBJECT
public:
    static PlaybackController& instance();
    // Tests: drop the instance (its listeners go with it).
    static void resetForTests();

    // State, in the order screens and the relay read it.
    SongList queue;
    int currentIndex = 0;
    bool isShuffle = false;
    ValueNotifier<RepeatMode> repeatModeNotifier{RepeatMode::none};
    ValueNotifier<qint64> durationNotifier{0};
    ValueNotifier<double> volumeNotifier{1.0};
    bool _listenersInitialized = false;
    bool _isBusy = false;
    ValueNotifier<SongList> queueNotifier;
    ValueNotifier<SongPtr> currentSongNotifier{nullptr};
    ValueNotifier<qint64> positionNotifier{0};
    ValueNotifier<bool> isPlayingNotifier{false};
    ValueNotifier<bool> radioModeNotifier{false};
    ValueNotifier<int> radioFeedbackNotifier{0};
    QHash<QString, int> _radioFeedbackBySong;
    bool _isExtendingRadio = false;
    qint64 _positionUpdateInterval = 500;
    std::optional<qint64> _lastPositionUpdate;
    std::optional<qint64> loopStart;
    std::optional<qint64> loopEnd;
    bool _loopActive = false;
    ValueNotifier<std::optional<qint64>> loopStartNotifier;
    ValueNotifier<std::optional<qint64>> loopEndNotifier;
    ValueNotifier<bool> loopActiveNotifier{false};
    ValueNotifier<qint64> rawPositionNotifier{0};
    // The engine is starting a song (its source still loading).
    ValueNotifier<bool> isLoadingNotifier{false};
    std::optional<qint64> _lastLoopSeek;

    double volume() const { return volumeNotifier.value(); }
    RepeatMode repeatMode() const { return repeatModeNotifier.value(); }

    // The play road. `index` is only logged and sent to a controlled device;
    // the song is found in the queue by id.
    QCoro::Task<void> playSong(SongPtr song, int index, std::optional<SongList> queue = std::nullopt,
                               std::optional<bool> radioMode = std::nullopt);
    // Decides the song's source and writes it as its media key.
    QCoro::Task<bool> isSongPlayable(SongPtr song);
    QCoro::Task<void> prepareQueueSources(std::optional<int> startIndex = std::nullopt);
    QCoro::Task<SongList> _buildPlayableQueue(SongList songs);
    static bool _hasPreparedPlaybackSource(const Song& song);
    static std::optional<QString> _resolveLocalSongPath(const Song& song);
    void _activateTemporaryAudioSource(SongPtr song);
    void _persistPlaybackContext();

    // Transport.
    QCoro::Task<void> next();
    QCoro::Task<void> previous();
    QCoro::Task<void> togglePlayPause();
    QCoro::Task<void> seek(qint64 positionMs);
    QCoro::Task<void> setVolume(double volume, bool propagateRemote = true);
    void toggleRepeat();
    QCoro::Task<void> toggleShuffle();
    QCoro::Task<void> pauseLocalPlayback();
    // After a sign-out: nothing of the signed-out user stays in the player
    // (playback stops, the queue and the current song are emptied), so the
    // next user neither sees it nor reports it as playing.
    QCoro::Task<void> clearForSignOut();
    QCoro::Task<int> _findPlayableIndex(int start, int step, bool wrap);
    void initializeListeners();

    // Radio mode. `context` is the screen that asked for the radio: its
    // window shows the wait dialog and the messages while it exists.
    QCoro::Task<void> startRadioFromSong(SongPtr song, QPointer<QWidget> context);
    // True when the first song of the radio started.
    QCoro::Task<bool> startRadioQueue(SongList songs);
    // Asks for more related songs when few follow the current one (and the
    // infinite-radio setting is on); one request at a time.
    QCoro::Task<void> _maybeExtendInfiniteRadio();
    // True when the server took the rating; a dislike also skips the song.
    QCoro::Task<bool> rateCurrentRadio(bool liked);
    // The ratings by song id (-1 or 1) that the queue file keeps.
    void restoreRadioFeedback(const QHash<QString, int>& ratings);
    QHash<QString, int> radioFeedbackSnapshot() const { return _radioFeedbackBySong; }

    // A-B loop.
    void setLoopStart(qint64 positionMs);
    void setLoopEnd(qint64 positionMs);
    void clearLoop();
    void _activateLoop();
    void _handleABLoop(qint64 positionMs);

    // Queue edits.
    QCoro::Task<void> addToQueue(SongPtr song);
    QCoro::Task<void> playNext(SongPtr song);
    QCoro::Task<void> removeFromQueue(SongPtr song);
    QCoro::Task<void> updateQueueFromUI(SongList songs, std::optional<QString> currentSongId);
    QCoro::Task<void> setQueue(SongList songs, int index);
    QCoro::Task<void> syncQueueWithAudioService(SongPtr song);
    // The downloads check hands over the songs whose files it just verified.
    QCoro::Task<void> refreshDownloadRoutes(SongList songs);
    QCoro::Task<void> applyQueueLocally(SongList queue, int currentIndex, qint64 positionMs,
                                        std::optional<RepeatMode> repeatMode, bool shouldPlay, double volume,
                                        bool isShuffle);
    void applyRemoteMirrorState(const RemotePlaybackState& state);
    void clearRemoteMirrorState();

    // The texts of playbackProblem.
    static QString startsGaveUpText();
    static QString notDownloadedOfflineText();

Q_SIGNALS:
    // Something the user asked to play cannot sound; the window shows the
    // text once (the root puts it in a snack bar).
    void playbackProblem(const QString& text);

private:
    class BusyGuard;
    PlaybackController();
    static AudioServiceBase& engine();
    // The song on show is the one the engine holds (not a mirrored one).
    bool showsEngineSong() const;
    void _publishQueue();
    void _syncCurrentSong(SongPtr song);
    void _onEnginePosition(qint64 positionMs);
    // With both points set: on when B is after A (and far enough), else off.
    void _loopPointsChanged();
    QCoro::Task<bool> _sendRemote(QString action, Json payload = Json::object());
    // The engine takes the edited queue and plays on; a failure reloads it
    // at the same position.
    QCoro::Task<void> _refreshEngineQueue(QString operation, qint64 rememberedPositionMs);
    Json _replaceQueuePayload(const SongList& songs, int index, qint64 positionMs, bool shouldPlay) const;
};
