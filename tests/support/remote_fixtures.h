/*
 * Lets a test drive a RemotePlaybackService whose playback, storage and timers are test objects.
 * RemoteDevice::make builds these parts, passes them to the service and keeps a way to reach each
 * one, so the test can prepare state, act on the service, then read the recorded calls and fields.
 * The coroutines here never wait, and a QCoro task starts at once, so their effects are in place
 * when the call returns.
 */
#pragma once
// A second device for remote-control tests: a playback that only records
// what it is asked to do (and keeps a simple queue), a device store in
// memory, and the pieces to build a `RemotePlaybackService` on them with
// hand-moved timers.
#include "platform/notifier.h"
#include "services/remote_playback_service.h"
#include "support/manual_remote_scheduler.h"
#include "support/test_env.h"

#include <QStringList>

class SimulatedPlayback : public RemotePlaybackTarget {
    static QString b(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }

public:
    SongList songs;
    int index = 0;
    bool playing = false;
    qint64 position = 0;
    bool shuffle = false;
    RepeatMode repeat = RepeatMode::none;
    // A notifier rather than a plain double, so that onVolumeChanged has a signal to connect to.
    ValueNotifier<double> volumeValue{1.0};
    QStringList calls;  // "next", "setVolume 0.4", "applyQueueLocally 3 0 ..."
    bool mirrorCleared = false;
    int mirrors = 0;

    SongList queue() const override { return songs; }
    int currentIndex() const override { return index; }
    bool isPlaying() const override { return playing; }
    qint64 positionMs() const override { return position; }
    qint64 durationMs() const override { return 180000; }
    bool isShuffle() const override { return shuffle; }
    RepeatMode repeatMode() const override { return repeat; }
    double volume() const override { return volumeValue.value(); }
    bool hasCurrentSong() const override { return !songs.isEmpty(); }
    void onVolumeChanged(QObject* context, std::function<void()> fn) override {
        // With context as the receiver, Qt drops the connection when that object is destroyed, so
        // fn is not called after that.
        QObject::connect(&volumeValue, &NotifierBase::changed, context, std::move(fn));
    }

    QCoro::Task<void> togglePlayPause() override {
        calls << QStringLiteral("togglePlayPause");
        playing = !playing;
        co_return;
    }
    QCoro::Task<void> toggleShuffle() override {
        calls << QStringLiteral("toggleShuffle");
        shuffle = !shuffle;
        co_return;
    }
    // Only logged: repeat changes through applyQueueLocally, or when a test sets it.
    void toggleRepeat() override { calls << QStringLiteral("toggleRepeat"); }
    QCoro::Task<void> next() override {
        calls << QStringLiteral("next");
        // Stops at the last song without wrapping, whatever repeat says: with three songs, index 2
        // stays 2. The call is logged all the same.
        if (index + 1 < songs.size()) ++index;
        co_return;
    }
    QCoro::Task<void> previous() override {
        calls << QStringLiteral("previous");
        if (index > 0) --index;
        co_return;
    }
    QCoro::Task<void> seek(qint64 positionMs) override {
        calls << QStringLiteral("seek %1").arg(positionMs);
        position = positionMs;
        co_return;
    }
    QCoro::Task<void> setVolume(double volume, bool propagateRemote) override {
        // Gives for example "setVolume 0.4 true"; propagateRemote has no other effect here.
        calls << QStringLiteral("setVolume %1 ").arg(volume) + b(propagateRemote);
        volumeValue.setValue(volume);
        co_return;
    }
    QCoro::Task<void> addToQueue(SongPtr song) override {
        calls << QStringLiteral("addToQueue ") + song->id;
        songs << song;
        co_return;
    }
    QCoro::Task<void> playNext(SongPtr song) override {
        calls << QStringLiteral("playNext ") + song->id;
        // The cap keeps the position inside the list: on an empty queue index + 1 is 1 but the
        // size is 0, so the song goes in at 0. With three songs and index 2 it is appended at 3.
        songs.insert(std::min<qsizetype>(index + 1, songs.size()), song);
        co_return;
    }
    QCoro::Task<void> removeFromQueue(SongPtr song) override {
        // Only logged; songs and index keep their values, so a test checks the entry, not the
        // queue.
        calls << QStringLiteral("removeFromQueue ") + song->id;
        co_return;
    }
    QCoro::Task<void> playSong(SongPtr song, int i, SongList queue) override {
        calls << QStringLiteral("playSong %1 %2 %3").arg(song->id).arg(i).arg(songIdsKey(queue));
        songs = queue;
        // The place is looked up by id, and i is only logged. A negative lookup result becomes 0.
        index = std::max(0, indexOfSongId(queue, song->id));
        playing = true;
        co_return;
    }
    QCoro::Task<void> applyQueueLocally(SongList queue, int i, qint64 positionMs, RepeatMode mode, bool shouldPlay,
                                        double volume, bool isShuffle) override {
        calls << QStringLiteral("applyQueueLocally %1 %2 %3 %4 %5 %6 %7")
                     .arg(songIdsKey(queue))
                     .arg(i)
                     .arg(positionMs)
                     .arg(repeatModeName(mode))
                     .arg(b(shouldPlay))
                     .arg(volume)
                     .arg(b(isShuffle));
        songs = queue;
        index = i;
        position = positionMs;
        repeat = mode;
        playing = shouldPlay;
        shuffle = isShuffle;
        // Set last, so code called on the volume change already sees the new queue and position.
        volumeValue.setValue(volume);
        co_return;
    }
    void applyRemoteMirrorState(const RemotePlaybackState&) override { ++mirrors; }
    void clearRemoteMirrorState() override { mirrorCleared = true; }
    QCoro::Task<void> pauseLocalPlayback() override {
        calls << QStringLiteral("pauseLocalPlayback");
        playing = false;
        co_return;
    }
};

class MemoryDeviceStore : public RemoteDeviceStore {
public:
    QHash<QString, QString> values;
    // Kept apart from values, so text() and remove() do not reach it.
    std::optional<QString> token;
    std::optional<QString> text(const QString& key) const override {
        // Tells a missing key from one stored with an empty text, since value() alone gives an
        // empty string for both.
        if (!values.contains(key)) return std::nullopt;
        return values.value(key);
    }
    void setText(const QString& key, const QString& value) override { values.insert(key, value); }
    void remove(const QString& key) override { values.remove(key); }
    QCoro::Task<std::optional<QString>> readToken() override { co_return token; }
    QCoro::Task<bool> writeToken(QString t) override {
        token = t;
        co_return true;
    }
    QCoro::Task<bool> removeToken() override {
        token.reset();
        co_return true;
    }
};

// Requests of that method the stand-in received on that exact path.
inline int countRequests(const QByteArray& method, const QString& path) {
    int n = 0;
    for (const auto& r : TestEnv::server().requestsTo(path))
        if (r.method == method) ++n;
    return n;
}

// One device: its service with the parts a test looks into.
struct RemoteDevice {
    // Borrowed, like store: make() moves the owning pointer into the service, so use it only while
    // the service lives.
    ManualRemoteScheduler* timers = nullptr;
    std::shared_ptr<SimulatedPlayback> playback;
    MemoryDeviceStore* store = nullptr;
    std::unique_ptr<RemotePlaybackService> service;

    static RemoteDevice make(const QString& deviceId = QString()) {
        RemoteDevice d;
        auto timers = std::make_unique<ManualRemoteScheduler>();
        // Taken before the move below, which leaves the local unique_ptr null.
        d.timers = timers.get();
        d.playback = std::make_shared<SimulatedPlayback>();
        auto store = std::make_unique<MemoryDeviceStore>();
        d.store = store.get();
        // Written before the service is built, so the id is in the store from the service's first
        // read. An empty deviceId leaves the key absent.
        if (!deviceId.isEmpty()) store->setText(QStringLiteral("remotePlaybackDeviceId"), deviceId);
        d.service = std::make_unique<RemotePlaybackService>(std::move(timers), d.playback, std::move(store));
        return d;
    }
};
