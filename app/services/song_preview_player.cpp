/*
 * Plays one song preview at a time on its own audio voice and trades pauses with the main
 * playback. toggle() asks SocialSharingService for a playable address, loads it into the voice and
 * starts it; the voice's signals then feed the notifiers, and its natural end returns through
 * stop(true). Suspended starts compare their number with m_start to learn that a newer start or a
 * stop overtook them, while m_pausedMain holds the pause still owed to the main playback. The
 * object may be deleted during an await, so coroutines that use members afterwards check a
 * QPointer first.
 */
#include "services/song_preview_player.h"
#include "platform/detach.h"
#include "platform/logging.h"
#include "reproductores/playback_controller.h"
#include "services/remote_playback_service.h"
#include "services/social_sharing_service.h"
#include "widgets/audio_output_gst.h"
#include "widgets/audio_player_gst.h"

#include <QPointer>

namespace {
SongPreviewPlayer* g_instance = nullptr;
SongPreviewPlayer::PlayerFactory g_factory;

// While this device controls another one the main playback is that device's
// music: a preview leaves it alone.
bool remoteActive() { return RemotePlaybackService::instance().hasActiveSession(); }
PlaybackController& mainPlayback() { return PlaybackController::instance(); }

QString textOf(const Json& map, const char* key) {
    return map.is_object() && map.contains(key) ? json::text(map[key]) : QString();
}
}  // namespace

SongPreviewPlayer& SongPreviewPlayer::instance() {
    if (!g_instance) g_instance = new SongPreviewPlayer();
    return *g_instance;
}

void SongPreviewPlayer::resetForTests() {
    delete g_instance;
    g_instance = nullptr;
}

std::unique_ptr<AudioPlayer> SongPreviewPlayer::makeAudioPlayer() {
    if (g_factory) return g_factory();
    return std::make_unique<GstAudioPlayer>(GstAudioOutput::shared());
}

void SongPreviewPlayer::setPlayerFactoryForTests(PlayerFactory factory) { g_factory = std::move(factory); }

// A null `id` falls through to `songId`, but an unreadable one does not: {"id": "abc", "songId":
// 7} gives none, while " 42 " gives 42.
std::optional<qint64> SongPreviewPlayer::songIdOf(const Json& song) {
    if (!song.is_object()) return std::nullopt;
    const Json* value = nullptr;
    if (song.contains("id") && !song["id"].is_null()) value = &song["id"];
    else if (song.contains("songId") && !song["songId"].is_null()) value = &song["songId"];
    if (!value) return std::nullopt;
    bool ok = false;
    const qint64 id = json::text(*value).trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(id) : std::nullopt;
}

SongPreviewPlayer::SongPreviewPlayer() {
    for (NotifierBase* n : std::initializer_list<NotifierBase*>{&currentSongId, &position, &duration, &playing})
        connect(n, &NotifierBase::changed, this, &SongPreviewPlayer::changed);
}

// The voice is made for the first preview, so a stop asked for by a place
// change before any preview costs no decoder.
AudioPlayer& SongPreviewPlayer::ensurePlayer() {
    if (m_player) return *m_player;
    m_player = makeAudioPlayer();
    // Dropped while nothing is loaded, so a late report cannot move the position that
    // clearValues() reset.
    connect(m_player.get(), &AudioPlayer::positionChanged, this, [this](qint64 ms) {
        if (currentSongId.value()) position.setValue(ms);
    });
    // A length of 0 is ignored, which keeps the song map's own duration until the voice knows
    // better.
    connect(m_player.get(), &AudioPlayer::durationChanged, this, [this](qint64 ms) {
        if (currentSongId.value() && ms > 0) duration.setValue(ms);
    });
    connect(m_player.get(), &AudioPlayer::stateChanged, this,
            [this](AudioPlayerState s) { playing.setValue(s == AudioPlayerState::playing); });
    connect(m_player.get(), &AudioPlayer::completed, this, [this] { detach(stop(true)); });
    return *m_player;
}

// Connects once per controller. The QPointer turns null when a controller is destroyed, so its
// successor gets connected by the next toggle().
void SongPreviewPlayer::watchMainPlayback() {
    PlaybackController* pc = &mainPlayback();
    if (m_watched == pc) return;
    m_watched = pc;
    connect(&pc->isPlayingNotifier, &NotifierBase::changed, this, &SongPreviewPlayer::onMainPlayback);
}

void SongPreviewPlayer::onMainPlayback() {
    if (m_stopping || !currentSongId.value() || remoteActive()) return;
    if (mainPlayback().isPlayingNotifier.value()) detach(stop(false));
}

QCoro::Task<void> SongPreviewPlayer::pauseMainWhenPlaying() {
    if (m_pausedMain || remoteActive() || !mainPlayback().isPlayingNotifier.value()) co_return;
    // Set before the await, so a stop that runs during the pause already sees the debt. Moving
    // from one preview to another finds it set and keeps it.
    m_pausedMain = true;
    co_await mainPlayback().pauseLocalPlayback();
}

QCoro::Task<void> SongPreviewPlayer::giveBackMainPlayback() {
    const bool owed = m_pausedMain;
    // Cleared before the await so the debt is paid once. The playing check below matters because
    // togglePlayPause() would pause a main playback that already runs.
    m_pausedMain = false;
    if (owed && !remoteActive() && !mainPlayback().isPlayingNotifier.value()) co_await mainPlayback().togglePlayPause();
}

QCoro::Task<Result<Unit>> SongPreviewPlayer::failStart(QString error) {
    QPointer<SongPreviewPlayer> self(this);
    m_stopping = true;
    co_await ensurePlayer().stop();
    if (!self) co_return Result<Unit>::failure(error);
    // Cleared before the main playback resumes: onMainPlayback() then finds no loaded preview to
    // stop.
    clearValues();
    co_await giveBackMainPlayback();
    if (self) m_stopping = false;
    co_return Result<Unit>::failure(error);
}

void SongPreviewPlayer::clearValues() {
    currentSongId.setValue(std::nullopt);
    position.setValue(0);
    duration.setValue(0);
    playing.setValue(false);
}

QCoro::Task<Result<Unit>> SongPreviewPlayer::toggle(Json song) {
    QPointer<SongPreviewPlayer> self(this);
    watchMainPlayback();
    const std::optional<qint64> id = songIdOf(song);
    if (!id) co_return Result<Unit>::failure(kNoValidId);
    AudioPlayer& player = ensurePlayer();
    if (currentSongId.value() == id) {
        if (playing.value()) co_return co_await player.pause();
        co_return co_await player.resume();
    }
    // Example: start 4 waits for its address when another song is tapped, making m_start 5; the
    // answer for 4 then differs and is dropped, reported as success.
    const quint64 start = ++m_start;
    if (currentSongId.value()) {
        // Halts the voice directly: stop() would raise m_start, cancelling this very start, and
        // forget the pause owed to the main playback.
        co_await player.stop();
        if (!self) co_return Unit{};
    }
    co_await pauseMainWhenPlaying();
    if (!self) co_return Unit{};
    SocialSharingService service;
    auto ask = service.playableSong(song);
    const Result<Json> playable = co_await std::move(ask);
    // A later start or a stop came meanwhile: this answer is no longer wanted.
    if (!self || start != m_start) co_return Unit{};
    if (!playable) co_return co_await failStart(playable.error());
    const Json& map = playable.value();
    QString url = textOf(map, "audio_url");
    if (url.isEmpty()) url = textOf(map, "preview_url");
    if (url.isEmpty()) co_return co_await failStart(kNoAudio);
    // Set before loading, because the position and duration handlers ignore reports while no song
    // is current.
    currentSongId.setValue(id);
    position.setValue(0);
    duration.setValue(std::max<qint64>(0, map.contains("duration") ? json::toInt(map["duration"]).value_or(0) : 0));
    const std::optional<QString> mime = SocialSharingService::audioMimeType(map);
    auto load = player.setSourceUrl(url, mime);
    PlayerResult r = co_await std::move(load);
    if (!self || start != m_start) co_return Unit{};
    if (r) {
        auto go = player.resume();
        r = co_await std::move(go);
        if (!self || start != m_start) co_return Unit{};
    }
    if (!r) {
        VWARN << "❌ [PREVIEW] " << r.error();
        co_return co_await failStart(r.error());
    }
    co_return Unit{};
}

QCoro::Task<Result<Unit>> SongPreviewPlayer::seek(qint64 positionMs) {
    if (!currentSongId.value() || !m_player) co_return Unit{};
    co_return co_await m_player->seek(std::max<qint64>(0, positionMs));
}

QCoro::Task<Result<Unit>> SongPreviewPlayer::stop(bool resumeMainPlayback) {
    if (m_stopping) co_return Unit{};
    QPointer<SongPreviewPlayer> self(this);
    m_stopping = true;
    // Raised even when no song is loaded, so a toggle() still waiting for its address gives up
    // too.
    ++m_start;
    PlayerResult r = playerOk();
    if (m_player) {
        auto halt = m_player->stop();
        r = co_await std::move(halt);
        if (!self) co_return r;
    }
    clearValues();
    if (resumeMainPlayback) {
        co_await giveBackMainPlayback();
    } else {
        // The debt is forgotten, not postponed: a later preview's end will not resume the main
        // playback for it.
        m_pausedMain = false;
    }
    if (self) m_stopping = false;
    co_return r;
}
