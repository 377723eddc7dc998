/*
 * Prepares a queue through the engine's own updateQueue.
 */
#include "widgets/audio_base.h"

QCoro::Task<EngineResult> AudioServiceBase::prepareQueue(SongList queue, int index) {
    // An empty queue succeeds without reaching updateQueue.
    if (queue.isEmpty()) co_return Unit{};
    co_return co_await updateQueue(std::move(queue), index, false);
}
