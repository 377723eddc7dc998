/*
 * Wraps the engine's operations so that each is written to one shared log, in call order, and then
 * passed on to the real implementation. Operations that consult fail() first can instead return a
 * failure without reaching the base class. A test fills failOnce beforehand and compares ops
 * afterwards.
 */
#pragma once
// The real two-player engine on scripted fake players, recording each
// operation the controller calls on it (ids of the queue, index) and able to
// make a chosen operation fail once.
#include "support/fake_audio_player.h"
#include "widgets/audio_pc.h"

#include <QSet>

class RecordingEngine : public PcAudioService {
public:
    explicit RecordingEngine(FakeAudioBackend* backend) : PcAudioService(backend->factory()), backend(backend) {}

    // Not owned: PlaybackRig drops the engine before it resets the backend.
    FakeAudioBackend* backend;
    QStringList ops;
    // Names must match the method exactly, such as "seek"; adoptQueue and setVolume do not look
    // here.
    QSet<QString> failOnce;  // operation names

    // The cast is unchecked and relies on the players coming from the backend's factory.
    FakeAudioPlayer* active() const { return static_cast<FakeAudioPlayer*>(activePlayer()); }

    QCoro::Task<EngineResult> playQueueList(SongList q, int index) override {
        if (auto f = fail("playQueueList")) co_return *f;
        // The ids are logged before the move below hands the list over.
        ops << QStringLiteral("playQueueList %1 @%2").arg(songIdsKey(q)).arg(index);
        co_return co_await PcAudioService::playQueueList(std::move(q), index);
    }
    QCoro::Task<EngineResult> playSongAtIndex(int index) override {
        if (auto f = fail("playSongAtIndex")) co_return *f;
        ops << QStringLiteral("playSongAtIndex %1").arg(index);
        co_return co_await PcAudioService::playSongAtIndex(index);
    }
    QCoro::Task<EngineResult> updateQueue(SongList q, int index, bool keep) override {
        if (auto f = fail("updateQueue")) co_return *f;
        // Index 2 ends the entry with "@2", or "@2 keep" when keep is set.
        ops << QStringLiteral("updateQueue %1 @%2%3").arg(songIdsKey(q)).arg(index).arg(keep ? " keep" : "");
        co_return co_await PcAudioService::updateQueue(std::move(q), index, keep);
    }
    QCoro::Task<EngineResult> adoptQueue(SongList q) override {
        ops << QStringLiteral("adoptQueue %1").arg(songIdsKey(q));
        co_return co_await PcAudioService::adoptQueue(std::move(q));
    }
    QCoro::Task<EngineResult> seek(qint64 ms) override {
        if (auto f = fail("seek")) co_return *f;
        ops << QStringLiteral("seek %1").arg(ms);
        co_return co_await PcAudioService::seek(ms);
    }
    QCoro::Task<EngineResult> togglePlayPause() override {
        if (auto f = fail("togglePlayPause")) co_return *f;
        ops << QStringLiteral("togglePlayPause");
        co_return co_await PcAudioService::togglePlayPause();
    }
    QCoro::Task<EngineResult> setVolume(double v) override {
        ops << QStringLiteral("setVolume %1").arg(v);
        co_return co_await PcAudioService::setVolume(v);
    }

private:
    std::optional<EngineResult> fail(const QString& op) {
        // remove() is true only if the name was present, and it uses the name up: with "seek" in
        // the set, the first seek logs "seek FAILED" and the second runs normally.
        if (!failOnce.remove(op)) return std::nullopt;
        ops << op + QStringLiteral(" FAILED");
        return EngineResult::failure(op + QStringLiteral(" fallo de prueba"));
    }
};
