// Queue edits, the whole-state loads of the remote relay and the mirror of a
// controlled device.
#include "reproductores/playback_controller.h"

#include "platform/logging.h"
#include "services/remote_playback_service.h"

#include <QPointer>
#include <QSet>
#include <algorithm>

namespace {
// The edits that check this send one command and return, leaving the local queue, index and engine
// as they are.
bool remoteActive() { return RemotePlaybackService::instance().hasActiveSession(); }

// Dereferences song, so callers must have ruled out null first.
Json songPayload(const SongPtr& song) {
    Json payload = Json::object();
    payload["song"] = remote_songs::toPeerJson(*song);
    return payload;
}
}  // namespace

// Two steps: hand the edited list to the engine in place, and only if that fails reload it and
// seek back. Callers read the position before their first co_await, because it can move while
// sources are prepared. The warning appears only when both steps fail, and it carries both errors.
QCoro::Task<void> PlaybackController::_refreshEngineQueue(QString operation, qint64 rememberedPositionMs) {
    QPointer<PlaybackController> self(this);
    AudioServiceBase& audio = engine();
    const auto r = co_await audio.updateQueue(queue, currentIndex, true);
    if (!self || r) co_return;
    auto fallback = co_await audio.playQueueList(queue, currentIndex);
    if (self && fallback && rememberedPositionMs > 0) fallback = co_await audio.seek(rememberedPositionMs);
    if (!self || fallback) co_return;
    const QString what = operation == QLatin1String("updateQueueFromUI")
                             ? QStringLiteral("updateQueueFromUI: error actualizando cola: ")
                             : operation + QStringLiteral(": error sincronizando cola: ");
    VWARN << what + r.error() + QStringLiteral("; fallback error: ") + fallback.error();
}

// The caller decides list, index, position and playing flag; shuffle and repeat mode come from
// this controller's current state.
Json PlaybackController::_replaceQueuePayload(const SongList& songs, int index, qint64 positionMs,
                                              bool shouldPlay) const {
    Json payload = Json::object();
    payload["queue"] = remote_songs::listToPeerJson(songs);
    payload["index"] = index;
    payload["positionMs"] = positionMs;
    payload["shouldPlay"] = shouldPlay;
    payload["isShuffle"] = isShuffle;
    payload["repeatMode"] = repeatModeName(repeatMode()).toStdString();
    return payload;
}

// A song already in the queue is moved to the end, not duplicated. With [A, B, C] and B current,
// adding A gives [B, C, A] and the index drops from 1 to 0, still on B.
QCoro::Task<void> PlaybackController::addToQueue(SongPtr song) {
    if (!song) co_return;
    if (remoteActive()) {
        co_await _sendRemote(QStringLiteral("add_to_queue"), songPayload(song));
        co_return;
    }
    const qint64 position = positionNotifier.value();
    const int p = indexOfSongId(queue, song->id);
    if (p >= 0) {
        queue.removeAt(p);
        // When the current song itself is moved, the index becomes the size after removal, which
        // is the slot the append below fills: [A, B, C] with B current becomes [A, C, B] with
        // index 2.
        if (p < currentIndex) --currentIndex;
        else if (p == currentIndex) currentIndex = queue.size();
    }
    queue.append(song);
    _publishQueue();
    QPointer<PlaybackController> self(this);
    co_await prepareQueueSources();
    if (!self) co_return;
    if (currentSongNotifier.value()) {
        co_await _refreshEngineQueue(QStringLiteral("addToQueue"), position);
    } else {
        // No song is current: the engine must still hold this queue, or a
        // later start by index would play a position of a stale list.
        co_await engine().adoptQueue(queue);
    }
}

// Places the song right after the current one, moving it if it is already queued. The index is
// adjusted so that it keeps pointing at the same current song.
QCoro::Task<void> PlaybackController::playNext(SongPtr song) {
    if (!song) co_return;
    if (remoteActive()) {
        co_await _sendRemote(QStringLiteral("play_next"), songPayload(song));
        co_return;
    }
    const qint64 position = positionNotifier.value();
    const int target = currentIndex + 1;
    const int p = indexOfSongId(queue, song->id);
    if (p < 0) {
        // The insertion point would lie beyond the end, as with an empty queue: size 0, target 1.
        // Appending does the job, and addToQueue also publishes and updates the engine.
        if (queue.size() < target) {
            co_await addToQueue(song);
            co_return;
        }
        queue.insert(target, song);
    } else {
        queue.removeAt(p);
        if (p < target) {
            // Removing an earlier entry shifts the rest left by one, so the target shifts too. [A,
            // B, C, D] with C current and A asked for: remove A, insert at 2, giving [B, C, A, D]
            // with index 1. For the current song itself this puts it back where it was.
            queue.insert(std::min<qsizetype>(target - 1, queue.size()), song);
            if (p < currentIndex) --currentIndex;
        } else {
            // The song came from the target or later, so nothing before the target moved: [A, B,
            // C, D] with A current and D asked for gives [A, D, B, C].
            queue.insert(std::min<qsizetype>(target, queue.size()), song);
        }
    }
    _publishQueue();
    QPointer<PlaybackController> self(this);
    co_await prepareQueueSources();
    if (!self) co_return;
    if (currentSongNotifier.value()) co_await _refreshEngineQueue(QStringLiteral("playNext"), position);
    else co_await engine().adoptQueue(queue);
}

// Three outcomes when a song is current: removing an earlier or later song keeps it playing,
// removing the current one starts its neighbour, and removing the last one left empties the
// player. An id that is not queued changes nothing.
QCoro::Task<void> PlaybackController::removeFromQueue(SongPtr song) {
    if (!song) co_return;
    if (remoteActive()) {
        co_await _sendRemote(QStringLiteral("remove_from_queue"), songPayload(song));
        co_return;
    }
    const int p = indexOfSongId(queue, song->id);
    if (p < 0) co_return;
    // Read before the engine is touched, so that playback can be resumed below if the update
    // leaves the engine stopped.
    const bool wasPlaying = isPlayingNotifier.value();
    queue.removeAt(p);
    QPointer<PlaybackController> self(this);
    AudioServiceBase& audio = engine();
    if (!currentSongNotifier.value()) {
        // Nothing is current, so nothing is removed from under the listener
        // and nothing starts: the engine only takes the edited list, so a
        // later start by index finds these songs.
        if (p < currentIndex) --currentIndex;
        _publishQueue();
        co_await audio.adoptQueue(queue);
        co_return;
    }
    if (p < currentIndex) {
        --currentIndex;
    } else if (p == currentIndex) {
        if (!queue.isEmpty()) {
            // After the removal the same index names the following song. If the removed one was
            // last, the clamp steps back: removing index 2 of three songs gives 1.
            const int c = std::clamp(currentIndex, 0, int(queue.size()) - 1);
            _publishQueue();
            co_await audio.updateQueue(queue, c, true);
            // The queue can change while the engine works, so emptiness and range are checked
            // again before indexing.
            if (!self || queue.isEmpty()) co_return;
            const int at = std::clamp(c, 0, int(queue.size()) - 1);
            co_await playSong(queue[at], at);
            co_return;
        }
        currentSongNotifier.setValue(nullptr);
        // togglePlayPause flips the state, so it is called only while sounding; on a paused engine
        // it would start playback.
        if (audio.isPlaying) co_await audio.togglePlayPause();
        if (!self) co_return;
        isPlayingNotifier.setValue(false);
        _publishQueue();
        co_return;
    }
    _publishQueue();
    auto r = co_await audio.updateQueue(queue, currentIndex, true);
    if (!self) co_return;
    if (r && wasPlaying && !audio.isPlaying) r = co_await audio.togglePlayPause();
    if (self && !r) VWARN << QStringLiteral("removeFromQueue error: ") + r.error();
}

// Replaces the queue with the order given by the screen; an empty list is ignored. currentSongId
// matters only for a remote session: locally the place is found from the song on show.
QCoro::Task<void> PlaybackController::updateQueueFromUI(SongList songs, std::optional<QString> currentSongId) {
    if (songs.isEmpty()) co_return;
    const SongPtr current = currentSongNotifier.value();
    if (remoteActive()) {
        int index = -1;
        // The index sent is that of the named song, else that of the song on show, else 0.
        if (currentSongId) index = indexOfSongId(songs, *currentSongId);
        if (index < 0 && current) index = indexOfSongId(songs, current->id);
        Json payload = _replaceQueuePayload(songs, std::max(index, 0), positionNotifier.value(),
                                            isPlayingNotifier.value());
        co_await _sendRemote(QStringLiteral("replace_queue"), std::move(payload));
        co_return;
    }
    const qint64 position = positionNotifier.value();
    SongList unique;
    QSet<QString> seen;
    // Nulls and repeated ids are dropped, keeping the first of each: ids 1, 2, 1, 3 become 1, 2,
    // 3. Positions are looked up by id, so a repeated id would make the current index ambiguous.
    for (const SongPtr& s : songs) {
        if (!s || seen.contains(s->id)) continue;
        seen.insert(s->id);
        unique << s;
    }
    queue = unique;
    _publishQueue();
    // Searches the cleaned list, not songs, because dropped entries shift the positions. A current
    // song that is no longer in the list gives 0.
    currentIndex = current ? std::max(indexOfSongId(queue, current->id), 0) : 0;
    QPointer<PlaybackController> self(this);
    co_await prepareQueueSources();
    if (!self) co_return;
    co_await _refreshEngineQueue(QStringLiteral("updateQueueFromUI"), position);
}

// Loads a queue without starting it: the engine gets prepareQueue instead of playQueueList, and
// the remote command carries position 0 and shouldPlay false. Locally the index is clamped, so 7
// in a three-song list selects index 2.
QCoro::Task<void> PlaybackController::setQueue(SongList songs, int index) {
    if (songs.isEmpty()) co_return;
    if (remoteActive()) {
        co_await _sendRemote(QStringLiteral("replace_queue"), _replaceQueuePayload(songs, index, 0, false));
        co_return;
    }
    queue = songs;
    currentIndex = std::clamp(index, 0, int(queue.size()) - 1);
    _publishQueue();
    currentSongNotifier.setValue(queue[currentIndex]);
    QPointer<PlaybackController> self(this);
    co_await prepareQueueSources();
    if (!self) co_return;
    const auto r = co_await engine().prepareQueue(queue, currentIndex);
    if (!self) co_return;
    if (!r) VWARN << "setQueue: error preparando cola: " << r.error();
    isPlayingNotifier.setValue(false);
    _persistPlaybackContext();
}

// Makes song current, hands the queue to the engine and brings its playing state in line with the
// one on show. A song missing from the queue gives index 0.
QCoro::Task<void> PlaybackController::syncQueueWithAudioService(SongPtr song) {
    if (queue.isEmpty() || !song) co_return;
    const qint64 position = positionNotifier.value();
    currentIndex = std::max(indexOfSongId(queue, song->id), 0);
    _publishQueue();
    currentSongNotifier.setValue(song);
    QPointer<PlaybackController> self(this);
    co_await prepareQueueSources();
    if (!self) co_return;
    const bool shouldPlay = isPlayingNotifier.value();
    AudioServiceBase& audio = engine();
    auto r = co_await audio.updateQueue(queue, currentIndex, true);
    // A toggle is correct only when the two states differ; called when they agree, it would break
    // the match.
    if (self && r && shouldPlay != audio.isPlaying) r = co_await audio.togglePlayPause();
    if (!self || r) co_return;
    auto fallback = co_await audio.playQueueList(queue, currentIndex);
    if (self && fallback && position > 0) fallback = co_await audio.seek(position);
    // The reload can leave the engine sounding although playback was paused, so it is toggled back
    // off.
    if (self && fallback && !shouldPlay && audio.isPlaying) fallback = co_await audio.togglePlayPause();
    if (self && !fallback)
        VWARN << QStringLiteral("syncQueueWithAudioService: error actualizando cola: ") + r.error() +
                     QStringLiteral("; fallback error: ") + fallback.error();
}

// Matches by id and copies the download fields into the queue's own song objects, so pointers held
// elsewhere, such as the current song, see them too. Without a match, neither the engine nor the
// saved context is touched.
QCoro::Task<void> PlaybackController::refreshDownloadRoutes(SongList songs) {
    if (queue.isEmpty()) co_return;
    QHash<QString, SongPtr> byId;
    for (const SongPtr& s : songs)
        if (s) byId.insert(s->id, s);
    bool matched = false;
    for (const SongPtr& s : queue) {
        const SongPtr fresh = s ? byId.value(s->id) : nullptr;
        if (!fresh) continue;
        matched = true;
        // The very same object already has the new values. It still counts as a match, so the
        // engine gets refreshed.
        if (fresh == s) continue;
        s->mediaKeyOffline = fresh->mediaKeyOffline;
        s->thumbOffline = fresh->thumbOffline;
        s->offlineAudioBytes = fresh->offlineAudioBytes;
        s->offlineCoverBytes = fresh->offlineCoverBytes;
        s->offlineDownloadedAt = fresh->offlineDownloadedAt;
        s->setMediaKey(fresh->mediaKey());
    }
    if (!matched) co_return;
    const SongPtr current = currentSongNotifier.value();
    if (current) {
        const int at = indexOfSongId(queue, current->id);
        if (at >= 0) currentIndex = at;
    }
    _publishQueue();
    QPointer<PlaybackController> self(this);
    // With no current song, the one at the clamped index is used, and the call below then puts it
    // on show as current.
    const SongPtr target = current ? current : queue.value(std::clamp(currentIndex, 0, int(queue.size()) - 1));
    co_await syncQueueWithAudioService(target);
    if (self) _persistPlaybackContext();
}

// Loads a complete state in a fixed order: queue and sources, engine start, repeat mode and
// volume, then seek, and last the play or pause correction. The seek needs a loaded song, so it
// follows the start, and both later steps are skipped once the engine has reported an error.
QCoro::Task<void> PlaybackController::applyQueueLocally(SongList songs, int index, qint64 positionMs,
                                                        std::optional<RepeatMode> mode, bool shouldPlay,
                                                        double volume, bool shuffle) {
    if (songs.isEmpty()) co_return;
    queue = songs;
    currentIndex = std::clamp(index, 0, int(queue.size()) - 1);
    currentSongNotifier.setValue(queue[currentIndex]);
    _publishQueue();
    QPointer<PlaybackController> self(this);
    co_await prepareQueueSources();
    if (!self) co_return;
    AudioServiceBase& audio = engine();
    auto r = co_await audio.playQueueList(queue, currentIndex);
    if (!self) co_return;
    isShuffle = shuffle;
    if (mode) {
        // Written twice because the engine has a repeat mode of its own beside the one the screens
        // read.
        repeatModeNotifier.setValue(*mode);
        audio.repeatMode = *mode;
    }
    // The false keeps this volume change from being propagated to a remote session.
    co_await setVolume(volume, false);
    if (!self) co_return;
    if (r && positionMs > 0) r = co_await audio.seek(positionMs);
    if (self && r && shouldPlay != audio.isPlaying) r = co_await audio.togglePlayPause();
    if (!self) co_return;
    if (!r) VWARN << "applyQueueLocally error: " << r.error();
    isPlayingNotifier.setValue(shouldPlay);
    positionNotifier.setValue(positionMs);
}

// Only the shown values change here; the engine is never called, which is what lets
// clearRemoteMirrorState read this device's own state back from it afterwards. An empty queue
// gives index 0 and no current song, and any other index is clamped into range.
void PlaybackController::applyRemoteMirrorState(const RemotePlaybackState& state) {
    queue = state.queue;
    currentIndex = queue.isEmpty() ? 0 : std::clamp(state.currentIndex, 0, int(queue.size()) - 1);
    isShuffle = state.isShuffle;
    repeatModeNotifier.setValue(state.repeatMode);
    volumeNotifier.setValue(state.volume);
    _publishQueue();
    currentSongNotifier.setValue(queue.isEmpty() ? nullptr : queue[currentIndex]);
    isPlayingNotifier.setValue(state.isPlaying);
    positionNotifier.setValue(state.positionMs);
    durationNotifier.setValue(state.durationMs);
}

void PlaybackController::clearRemoteMirrorState() {
    // The mirror showed the other device's volume, position and playing
    // flag; this device's engine kept its own all along. Showing the
    // mirrored ones after the session would make the slider lie (and a
    // click on the value it shows would change nothing).
    AudioServiceBase& audio = engine();
    isPlayingNotifier.setValue(audio.isPlaying);
    volumeNotifier.setValue(std::clamp(audio.volumeNotifier.value(), 0.0, 1.0));
    // The mirrored queue stays on show. When its song is the one the engine
    // holds, the engine's length and place are that song's; when it is
    // another, it shows its own length from the start (the engine's belong
    // to a song no longer shown).
    SongPtr shown = currentSongNotifier.value();
    // A mirror that showed nothing leaves the engine's own queue and song on
    // show: an empty player over a song a play press would resume lies too.
    if (const SongPtr held = audio.currentSongNotifier.value(); !shown && held) {
        queue = audio.engineQueue();
        // This runs before the empty check on purpose: if the engine's list is empty the lookup
        // fails and gives 0, which is the right index for the one-song list built next.
        currentIndex = std::max(0, indexOfSongId(queue, held->id));
        if (queue.isEmpty()) queue = SongList{held};
        _publishQueue();
        currentSongNotifier.setValue(held);
        shown = held;
    }
    if (!shown || showsEngineSong()) {
        durationNotifier.setValue(audio.durationNotifier.value());
        positionNotifier.setValue(audio.positionNotifier.value());
    } else {
        // A song without a known length shows 0.
        durationNotifier.setValue(shown->duration.value_or(0));
        positionNotifier.setValue(0);
    }
}

// Ids are compared as well as pointers, because a mirrored song can be a separate object for the
// same song. If either side has no song the answer is false, also when both are empty.
bool PlaybackController::showsEngineSong() const {
    const SongPtr shown = currentSongNotifier.value();
    const SongPtr held = engine().currentSongNotifier.value();
    return shown && held && (shown == held || shown->id == held->id);
}
