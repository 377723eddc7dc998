// Radio mode: the radio start and queue, the endless extension and the
// ratings of radio songs.
#include "reproductores/playback_controller.h"

#include "platform/detach.h"
#include "platform/logging.h"
#include "reproductores/playback_hooks.h"
#include "servicios/settings_notifier.h"
#include "servicios/vexa_services.h"

#include <QSet>
#include <algorithm>

namespace {
// The infinite radio asks for more when at most this many songs follow the
// current one.
constexpr int kExtendWhenLeft = 10;

// Clears the extension flag at every exit of an extension.
class ExtendingGuard {
public:
    // The pointer is a QPointer because the controller can be destroyed while an extension waits
    // for its answer; the destructor then finds it null and writes nothing.
    explicit ExtendingGuard(QPointer<PlaybackController> c) : m_c(std::move(c)) {
        if (m_c) m_c->_isExtendingRadio = true;
    }
    ~ExtendingGuard() {
        if (m_c) m_c->_isExtendingRadio = false;
    }

private:
    QPointer<PlaybackController> m_c;
};
}  // namespace

// Asks the service for a radio built on the song and plays the answer as a new queue. An empty
// answer falls back to playing the song alone, as a queue of one.
QCoro::Task<void> PlaybackController::startRadioFromSong(SongPtr song, QPointer<QWidget> context) {
    if (!song) co_return;
    clearLoop();
    QPointer<PlaybackController> self(this);
    auto api = VexaService::create();
    const SongList radio = co_await api->startRadioCancion(song, context);
    if (!self) co_return;
    if (!radio.isEmpty()) {
        co_await startRadioQueue(radio);
        co_return;
    }
    co_await playSong(song, 0, SongList{song});
}

QCoro::Task<bool> PlaybackController::startRadioQueue(SongList songs) {
    if (songs.isEmpty()) co_return false;
    clearLoop();
    SongList withMedia;
    // Songs without a media key are dropped before duplicates are removed, so a copy that cannot
    // be played never displaces a playable one with the same id.
    for (const SongPtr& s : songs)
        if (s && !s->mediaKey().isEmpty()) withMedia << s;
    const SongList kept = uniqueSongsById(withMedia);
    if (kept.isEmpty()) co_return false;
    radioModeNotifier.setValue(true);
    radioFeedbackNotifier.setValue(0);
    queue = kept;
    currentIndex = 0;
    _publishQueue();
    // The first song is shown before the engine is asked to start, so the display does not wait
    // for the awaits below.
    currentSongNotifier.setValue(queue.first());
    QPointer<PlaybackController> self(this);
    co_await isSongPlayable(queue.first());
    // The queue can be emptied during the await above, for instance by clearForSignOut, so it is
    // checked again before the engine gets it.
    if (!self || queue.isEmpty()) co_return false;
    AudioServiceBase& audio = engine();
    const auto started = co_await audio.playQueueList(queue, 0);
    if (!self) co_return false;
    if (!started) VWARN << QStringLiteral("❌ startRadioQueue error: ") + started.error();
    // Only a start that left a song sounding shows playback as on.
    const bool sounding = started && !audio.lastStartFailed();
    isPlayingNotifier.setValue(sounding);
    detach(prepareQueueSources(1));
    PlaybackHooks::instance().callUpdatePreloadWindow(queue, 0, [self](SongPtr s) {
        if (self) self->_activateTemporaryAudioSource(s);
    });
    _persistPlaybackContext();
    co_return sounding;
}

// Appends new songs when the radio runs low. With 25 songs and index 14, 25 - 14 - 1 = 10 songs
// follow and it extends; at index 13 there are 11 and it returns.
QCoro::Task<void> PlaybackController::_maybeExtendInfiniteRadio() {
    if (_isExtendingRadio || !radioModeNotifier.value() || queue.isEmpty() || currentIndex < 0) co_return;
    if (queue.size() - currentIndex - 1 > kExtendWhenLeft) co_return;
    if (!SettingsNotifier::loadInfiniteRadioPreference()) co_return;
    QPointer<PlaybackController> self(this);
    // The flag goes up before the first await, so a second call made while this one waits returns
    // at its first check. The guard lives until the coroutine ends, which covers each early return
    // below.
    const ExtendingGuard guard(self);
    SongPtr seed = currentSongNotifier.value();
    if (!seed) seed = queue.value(std::min(currentIndex, int(queue.size()) - 1));
    QStringList queued;
    for (const SongPtr& s : queue) queued << s->id;
    auto api = VexaService::create();
    const SongList answer = co_await api->getRadioContinuation(seed, queued);
    if (!self || answer.isEmpty()) co_return;
    // Starts with the ids already queued and grows with each accepted song, so a song repeated
    // inside the answer is also added once only.
    QSet<QString> known(queued.begin(), queued.end());
    SongList added;
    for (const SongPtr& s : answer) {
        if (!s || s->mediaKey().isEmpty() || known.contains(s->id)) continue;
        known.insert(s->id);
        added << s;
    }
    if (added.isEmpty()) co_return;
    queue << added;
    _publishQueue();
    co_await prepareQueueSources(currentIndex);
    if (!self) co_return;
    // currentIndex is read again here rather than saved earlier, because the current song may have
    // changed during the awaits.
    const auto r = co_await engine().updateQueue(queue, currentIndex, true);
    if (!self) co_return;
    if (!r) VWARN << QStringLiteral("No se pudo sincronizar la extension de radio: ") + r.error();
    _persistPlaybackContext();
    VLOG << QStringLiteral("Radio infinita: %1 canciones agregadas; total %2.").arg(added.size()).arg(queue.size());
}

// Returns true once the service has accepted the rating, whatever then happens to playback;
// outside radio mode, or without a song, nothing is sent.
QCoro::Task<bool> PlaybackController::rateCurrentRadio(bool liked) {
    const SongPtr current = currentSongNotifier.value();
    if (!radioModeNotifier.value() || !current) co_return false;
    QPointer<PlaybackController> self(this);
    auto api = VexaService::create();
    const bool accepted = co_await api->sendRadioFeedback(liked, current->id);
    if (!self || !accepted) co_return false;
    const int value = liked ? 1 : -1;
    radioFeedbackNotifier.setValue(value);
    // Kept by song id so that _syncCurrentSong can show the rating again when the song comes back.
    _radioFeedbackBySong.insert(current->id, value);
    _persistPlaybackContext();
    if (liked) co_return true;
    // A dislike skips the song: the one that followed it plays next.
    SongList rest = queue;
    const int p = indexOfSongId(rest, current->id);
    if (p >= 0) rest.removeAt(p);
    if (!rest.isEmpty()) {
        // After the removal the following song sits at the old index. With 5 songs and p = 2,
        // index 2 now holds the former index 3. With p = 4 the clamp gives 3, the new last song. A
        // song not found (p = -1) gives 0.
        const int next = std::clamp(std::max(p, 0), 0, int(rest.size()) - 1);
        co_await playSong(rest[next], next, rest, true);
        co_return true;
    }
    // The disliked song was the only one left, so there is nothing to skip to and radio mode ends.
    queue = rest;
    _publishQueue();
    radioModeNotifier.setValue(false);
    _persistPlaybackContext();
    co_return true;
}

void PlaybackController::restoreRadioFeedback(const QHash<QString, int>& ratings) { _radioFeedbackBySong = ratings; }
