#pragma once
#include "platform/notifier.h"
#include "widgets/audio_player.h"
#include "widgets/repeat_mode.h"
#include "widgets/song.h"

#include <QCoro/QCoroTask>
#include <QObject>

using EngineResult = Result<Unit>;

// The audio engine as the rest of the client sees it: a queue and an index,
// transport operations, and the observable state the playback controller
// mirrors. Operations whose failure reaches the caller answer EngineResult.
// Times are milliseconds.
class AudioServiceBase : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~AudioServiceBase() override = default;

    virtual QCoro::Task<EngineResult> init() = 0;
    virtual QCoro::Task<EngineResult> playQueueList(SongList queue, int index) = 0;
    virtual QCoro::Task<EngineResult> playSongAtIndex(int index) = 0;
    virtual QCoro::Task<EngineResult> updateQueue(SongList queue, int index, bool keepCurrentSong = true) = 0;
    // Takes the list as the engine's queue and changes nothing else (no
    // current song, index or player is touched).
    virtual QCoro::Task<EngineResult> adoptQueue(SongList queue) = 0;
    virtual QCoro::Task<EngineResult> skipNext() = 0;
    virtual QCoro::Task<EngineResult> seek(qint64 positionMs) = 0;
    virtual QCoro::Task<EngineResult> togglePlayPause() = 0;
    virtual QCoro::Task<EngineResult> setVolume(double volume) = 0;
    virtual QCoro::Task<void> setCrossfadeDuration(qint64 durationMs) = 0;
    virtual void refreshTemporarySource(SongPtr song) = 0;
    // The list the engine plays from.
    virtual SongList engineQueue() const = 0;
    // The last start request ended with every song of the queue failing, so
    // nothing plays (start failures never reach the caller otherwise).
    virtual bool lastStartFailed() const { return false; }

    // Loads a queue and names its current song without playing.
    QCoro::Task<EngineResult> prepareQueue(SongList queue, int index);

    bool isPlaying = false;
    RepeatMode repeatMode = RepeatMode::none;
    ValueNotifier<bool> isPlayingNotifier{false};
    ValueNotifier<qint64> positionNotifier{0};
    ValueNotifier<qint64> durationNotifier{0};
    ValueNotifier<SongPtr> currentSongNotifier{nullptr};
    ValueNotifier<double> volumeNotifier{1.0};
    // A song is being started: its source is loading (a slow server keeps
    // it on until the first bytes come or the start fails).
    ValueNotifier<bool> isLoadingNotifier{false};

    // A run of songs failing to start one after another gave up: the engine
    // stops after a few instead of trying the whole queue. Once per run.
    static constexpr int kFailedStartsBeforeStop = 3;

Q_SIGNALS:
    // Every position event of the followed player, unthrottled.
    void positionStream(qint64 positionMs);
    // The engine stopped after a run of failed starts (see above).
    void startsGaveUp();
};
