// The controller's instance, the play road and the preparation of sources.
#include "reproductores/playback_controller.h"
#include "platform/await_signal.h"

#include "platform/detach.h"
#include "platform/logging.h"
#include "reproductores/playback_hooks.h"
#include "services/media_source_resolver.h"
#include "services/network_health_service.h"
#include "services/remote_playback_service.h"
#include "widgets/audio_selector.h"

#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QPointer>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>
#include <chrono>

namespace {
// The static sits inside a function, so it is built on first use, and the unique_ptr can be
// emptied and refilled. A reference taken from instance() therefore dies with resetForTests().
std::unique_ptr<PlaybackController>& slot() {
    static std::unique_ptr<PlaybackController> controller;
    return controller;
}

// Polls of the busy flag before a request gives up.
constexpr int kBusyPollMs = 25;
constexpr int kPlaySongBusyPolls = 60;
constexpr int kOnlineMediaProbeMs = 4000;

// Only a whole decimal number that fits a qint64 passes: " 42 " is accepted after trimming, while
// "a42", an empty id or an overflowing number leave ok false.
bool hasIntegerId(const Song& s) {
    bool ok = false;
    s.id.trimmed().toLongLong(&ok);
    return ok;
}

bool hasStreamKey(const Song& s) { return !s.reconstructedMediaKey().isEmpty() || hasIntegerId(s); }

// The "same queue" tests in playSong compare this value, so a list holding other Song objects can
// still count as the queue already loaded.
QString queueSignature(const SongList& list) { return songIdsKey(list); }
}  // namespace

// Clears the busy flag at every exit of a local start.
class PlaybackController::BusyGuard {
public:
    // Holds a QPointer because the guard lives in a coroutine frame that can outlast the
    // controller; the destructor then finds null and writes nothing.
    explicit BusyGuard(QPointer<PlaybackController> c) : m_c(std::move(c)) {}
    ~BusyGuard() {
        if (m_c) m_c->_isBusy = false;
    }

private:
    QPointer<PlaybackController> m_c;
};

PlaybackController& PlaybackController::instance() {
    // Built on demand, also after a reset. Plain new is used because the constructor is private
    // and std::make_unique could not reach it.
    if (!slot()) slot().reset(new PlaybackController());
    return *slot();
}

void PlaybackController::resetForTests() { slot().reset(); }

PlaybackController::PlaybackController() = default;

AudioServiceBase& PlaybackController::engine() { return audioServiceGlobal(); }

// queueNotifier keeps a list of its own, so an edit of queue stays invisible to listeners until
// this is called again. The entries are still the same song objects; only the list storage is
// separate.
void PlaybackController::_publishQueue() {
    SongList copy = queue;
    copy.detach();
    queueNotifier.setValue(std::move(copy));
}

QCoro::Task<bool> PlaybackController::_sendRemote(QString action, Json payload) {
    co_return co_await RemotePlaybackService::instance().sendCommand(action, std::move(payload));
}

void PlaybackController::_persistPlaybackContext() { PlaybackHooks::instance().callSaveQueue(false); }

void PlaybackController::_activateTemporaryAudioSource(SongPtr song) { engine().refreshTemporarySource(song); }

std::optional<QString> PlaybackController::_resolveLocalSongPath(const Song& song) {
    return song.existingLocalPlaybackPath();
}

// A non-empty key that is not an http(s) URL counts as prepared without looking at the disk. A URL
// counts only when its query has a "quality" item: one ending in "?quality=high" passes, the same
// URL without it has to be resolved again.
bool PlaybackController::_hasPreparedPlaybackSource(const Song& song) {
    const QString key = song.mediaKey().trimmed();
    if (key.isEmpty()) return false;
    if (!key.startsWith(QLatin1String("http://")) && !key.startsWith(QLatin1String("https://"))) return true;
    const QUrl url(key);
    return url.isValid() && QUrlQuery(url).hasQueryItem(QStringLiteral("quality"));
}

// Tries the local file first, which needs neither network nor stream key, then the network state,
// then the stream key. The song object itself is changed on both outcomes, so everyone sharing it
// sees the new key.
QCoro::Task<bool> PlaybackController::isSongPlayable(SongPtr song) {
    if (!song) co_return false;
    if (const auto local = _resolveLocalSongPath(*song)) {
        song->setMediaKey(*local);
        co_return true;
    }
    // In offline-only mode the probe runs first, whatever the song: it is
    // also what may end an automatic offline-only mode.
    bool blocked = false;
    if (NetworkHealthService::instance().isOfflineOnly()) {
        const bool online = co_await NetworkHealthService::instance().canUseOnlineMedia(kOnlineMediaProbeMs);
        blocked = !online;
    }
    if (!blocked) blocked = !hasStreamKey(*song);
    if (blocked) {
        // An empty key makes _hasPreparedPlaybackSource return false, so a stale address is not
        // taken for a ready source on the next attempt.
        song->setMediaKey(QString());
        co_return false;
    }
    song->setMediaKey(MediaSourceResolver::instance().resolveAudioSource(*song));
    co_return true;
}

// Filters the songs and keeps their order. Online, a stream key or a stored offline key is enough
// and no key is changed; offline-only, the file must be found now. The result can be empty, which
// playSong handles.
QCoro::Task<SongList> PlaybackController::_buildPlayableQueue(SongList songs) {
    SongList out;
    if (songs.isEmpty()) co_return out;
    if (!NetworkHealthService::instance().isOfflineOnly()) {
        for (const SongPtr& s : songs)
            if (s && (hasStreamKey(*s) || !s->mediaKeyOffline.value_or(QString()).isEmpty())) out << s;
        co_return out;
    }
    // The keys are written on the shared song objects, so even a song left out of the result has
    // its key cleared.
    for (const SongPtr& s : songs) {
        if (!s) continue;
        if (const auto local = _resolveLocalSongPath(*s)) {
            s->setMediaKey(*local);
            out << s;
        } else {
            s->setMediaKey(QString());
        }
    }
    co_return out;
}

// Resolves sources for a window of the queue, starting at startIndex or else at the current song.
// Both ends are clamped: with 10 songs, a start of 8 and a preload count of 3, first is 8 and last
// is min(11, 9) = 9, so two songs are prepared. A start past the end falls back to the last song.
// A song with no source keeps the key it had.
QCoro::Task<void> PlaybackController::prepareQueueSources(std::optional<int> startIndex) {
    const bool offline = NetworkHealthService::instance().isOfflineOnly();
    if (queue.isEmpty()) co_return;
    const int n = queue.size();
    const int first = std::clamp(startIndex.value_or(currentIndex), 0, n - 1);
    const int last = std::clamp(first + MediaSourceResolver::instance().loadPreloadQueueCount(), 0, n - 1);
    const SongList range = queue.mid(first, last - first + 1);
    for (int i = 0; i < range.size(); ++i) {
        const SongPtr& s = range[i];
        QString verdict = QStringLiteral("SIN FUENTE");
        if (const auto local = _resolveLocalSongPath(*s)) {
            s->setMediaKey(*local);
            verdict = QStringLiteral("LOCAL");
        } else if (!offline && hasStreamKey(*s)) {
            s->setMediaKey(MediaSourceResolver::instance().resolveAudioSource(*s));
            verdict = QStringLiteral("REMOTA");
        }
        VLOG << QStringLiteral("🎧 [SOURCE] %1/%2 %3: %4").arg(first + i + 1).arg(n).arg(s->title, verdict);
    }
    VLOG << QStringLiteral("Precarga preparada: indices %1-%2 (%3 canciones)").arg(first).arg(last).arg(range.size());
}

QCoro::Task<void> PlaybackController::playSong(SongPtr song, int index, std::optional<SongList> queueArg,
                                               std::optional<bool> radioMode) {
    if (!song) co_return;
    VLOG << "▶️ [PLAY] playSong: " << song->title << " (" << song->id << ") indice " << index << ", cola "
         << (queueArg ? queueArg->size() : queue.size());
    // An explicit radioMode wins. Without one, only a different queue turns radio off; replaying
    // within the same queue, or passing none, leaves the mode as it was.
    if (radioMode) radioModeNotifier.setValue(*radioMode);
    else if (queueArg && queueSignature(*queueArg) != queueSignature(queue)) radioModeNotifier.setValue(false);

    // With a remote session the command replaces the whole local start: the busy flag, the queue
    // and the engine are not touched.
    if (RemotePlaybackService::instance().hasActiveSession()) {
        Json payload = Json::object();
        payload["song"] = remote_songs::toPeerJson(*song);
        payload["index"] = index;
        payload["queue"] = remote_songs::listToPeerJson(queueArg ? *queueArg : queue);
        co_await _sendRemote(QStringLiteral("play_song"), std::move(payload));
        co_return;
    }

    clearLoop();
    QPointer<PlaybackController> self(this);
    for (int i = 0; i < kPlaySongBusyPolls && _isBusy; ++i) {
        co_await sleepMs(kBusyPollMs);
        if (!self) co_return;
    }
    // Still busy after the wait: the request is dropped. The guard does not exist yet, so this
    // return cannot clear the flag of the start that owns it.
    if (_isBusy) co_return;
    // There is no co_await between the check above and this line, so no other request on the same
    // event loop can slip in between.
    _isBusy = true;
    const BusyGuard guard(self);

    QElapsedTimer total;
    total.start();
    // Kept for the rollback below: the new song is put on show before its source is known to be
    // usable.
    const SongPtr previousSong = currentSongNotifier.value();
    const int previousIndex = currentIndex;
    const qint64 previousPosition = positionNotifier.value();
    const qint64 previousDuration = durationNotifier.value();

    const SongList candidates = queueArg ? *queueArg : queue;
    // When the ids match, the controller's own list is kept, unfiltered, and the caller's list is
    // only used for comparison.
    SongList playable = queue;
    if (queueSignature(candidates) != queueSignature(queue)) {
        playable = co_await _buildPlayableQueue(candidates);
        if (!self) co_return;
    }
    // Offline, a song that was asked for but left out as not downloaded
    // plays nothing: another (downloaded) song must not sound in its place.
    if (indexOfSongId(playable, song->id) < 0 && indexOfSongId(candidates, song->id) >= 0 &&
        NetworkHealthService::instance().isOfflineOnly()) {
        VLOG << "⚠️ No se puede reproducir " << song->title << ": no está descargada";
        Q_EMIT playbackProblem(notDownloadedOfflineText());
        co_return;
    }
    if (playable.isEmpty()) {
        VLOG << "No hay canciones reproducibles en la cola actual";
        isPlayingNotifier.setValue(false);
        co_return;
    }

    int p = indexOfSongId(playable, song->id);
    // A song that is not in the playable list gives way to the first one. From here on, chosen is
    // what plays and what the messages name, not song.
    if (p < 0) p = 0;
    const SongPtr chosen = playable[p];
    const bool songChanged = !previousSong || previousSong->id != chosen->id;
    if (songChanged) {
        currentIndex = p;
        currentSongNotifier.setValue(chosen);
        positionNotifier.setValue(0);
        durationNotifier.setValue(0);
        // The new song's first report is not held back by the old one's pace.
        _lastPositionUpdate.reset();
    }

    QElapsedTimer sourceTimer;
    sourceTimer.start();
    bool ready = _hasPreparedPlaybackSource(*chosen);
    // A stream prepared while online is no source offline: the song must
    // pass the offline check (its file, or the probe) like any other.
    if (ready && NetworkHealthService::instance().isOfflineOnly() && !_resolveLocalSongPath(*chosen) &&
        (chosen->mediaKey().startsWith(QLatin1String("http://")) || chosen->mediaKey().startsWith(QLatin1String("https://"))))
        ready = false;
    // Resolution can wait on the network probe, up to kOnlineMediaProbeMs, so it is skipped when
    // the source is already prepared.
    if (!ready) {
        ready = co_await isSongPlayable(chosen);
        if (!self) co_return;
    }
    const qint64 sourceMs = sourceTimer.elapsed();
    VLOG << "▶️ [PLAY] fuente de " << chosen->title << ": " << (ready ? "lista" : "no disponible");
    if (!ready) {
        VLOG << "⚠️ No se puede reproducir " << chosen->title;
        // Without the network a song that was never downloaded cannot sound:
        // say so instead of doing nothing.
        if (NetworkHealthService::instance().isOfflineOnly()) Q_EMIT playbackProblem(notDownloadedOfflineText());
        // Undoes the early switch, so the screens return to the song, position and length they
        // showed before the request.
        if (songChanged) {
            currentIndex = previousIndex;
            currentSongNotifier.setValue(previousSong);
            positionNotifier.setValue(previousPosition);
            durationNotifier.setValue(previousDuration);
        }
        co_return;
    }

    // These two flags choose the road. Same song and queue: leave it playing or start it again.
    // Same song, new queue: swap the list around it. New song, same queue: jump to its index. Both
    // new: load everything.
    const bool sameSong = !songChanged;
    const bool sameQueue = queueSignature(playable) == queueSignature(queue);
    AudioServiceBase& audio = engine();

    if (sameSong && sameQueue) {
        // Asking for the song that is already sounding does not restart it; only the playback
        // context is saved.
        if (audio.isPlaying) {  // A
            _persistPlaybackContext();
            co_return;
        }
        currentIndex = p;  // B
        currentSongNotifier.setValue(chosen);
        const auto r = co_await audio.playQueueList(queue, currentIndex);
        if (!self) co_return;
        if (!r) {
            VWARN << "❌ playSong error: " << r.error();
            co_return;
        }
        // Only a start that left a song sounding shows playback as on.
        isPlayingNotifier.setValue(!audio.lastStartFailed());
        detach(prepareQueueSources(p + 1));
        _persistPlaybackContext();
        co_return;
    }

    if (sameSong) {  // C
        queue = playable;
        currentIndex = p;
        _publishQueue();
        // Sources are written before the list goes to the engine, so the songs it receives already
        // carry their keys.
        co_await prepareQueueSources();
        if (!self) co_return;
        const qint64 position = positionNotifier.value();
        const auto r = co_await audio.updateQueue(queue, currentIndex, true);
        if (!self) co_return;
        if (!r) {
            // If the engine refuses the swap, the whole list is loaded again and the saved
            // position is sought, so the listener stays at the same place.
            auto fallback = co_await audio.playQueueList(queue, currentIndex);
            if (self && fallback && position > 0) fallback = co_await audio.seek(position);
            if (!self) co_return;
            if (!fallback)
                VWARN << QStringLiteral("playSong(sameSong): error sincronizando cola: ") + r.error() +
                             QStringLiteral("; fallback error: ") + fallback.error();
        }
        _persistPlaybackContext();
        co_return;
    }

    QElapsedTimer engineTimer;
    engineTimer.start();
    // Starts out as success, so when the engine already holds this queue the adoption step is
    // skipped and the jump still runs.
    EngineResult started = Unit{};
    if (sameQueue) {  // D
        currentIndex = p;
        currentSongNotifier.setValue(chosen);
        // The engine starts a position of its own list: it must be this
        // queue (a mirrored or edited queue may not have reached it).
        if (queueSignature(audio.engineQueue()) != queueSignature(queue)) started = co_await audio.adoptQueue(queue);
        if (self && started) started = co_await audio.playSongAtIndex(p);
    } else {  // E
        queue = playable;
        currentIndex = p;
        currentSongNotifier.setValue(chosen);
        _publishQueue();
        started = co_await audio.playQueueList(queue, currentIndex);
    }
    if (!self) co_return;
    if (!started) {
        VWARN << "❌ playSong error: " << started.error();
        co_return;
    }
    const qint64 engineMs = engineTimer.elapsed();
    isPlayingNotifier.setValue(!audio.lastStartFailed());
    // Detached, so this start does not await its result. The chosen song already has its source,
    // hence p + 1; for the last song the clamp brings the window back to it.
    detach(prepareQueueSources(p + 1));
    // The hook receives a callback that may run later, so it captures the QPointer and does
    // nothing once the controller is gone.
    PlaybackHooks::instance().callUpdatePreloadWindow(queue, p, [self](SongPtr s) {
        if (self) self->_activateTemporaryAudioSource(s);
    });
    _persistPlaybackContext();
    VLOG << QStringLiteral("[PLAYBACK WINDOWS] ") + chosen->title + QStringLiteral(": fuente ") +
                QString::number(sourceMs) + QStringLiteral(" ms, motor ") + QString::number(engineMs) +
                QStringLiteral(" ms, total ") + QString::number(total.elapsed()) + QStringLiteral(" ms");
}
