/*
 * Plays one song on its own voice and keeps account of whether the main playback was paused for
 * it. Starting runs in a fixed order: stop the inline preview, ask for the audio address, pause
 * the main playback, set the volume, load, play. One busy flag covers starting and stopping, so a
 * second tap during either is dropped. Because the object can be destroyed during a wait, the
 * steps check a guarded pointer before touching members again.
 */
#include "services/identity_song_player.h"
#include "core/app_hooks.h"
#include "platform/detach.h"
#include "reproductores/playback_controller.h"
#include "services/remote_playback_service.h"
#include "services/social_sharing_service.h"
#include "widgets/audio_output_gst.h"
#include "widgets/audio_player_gst.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

namespace {
class ControllerPlayback : public IdentitySongPlayer::MainPlayback {
public:
    bool isPlaying() const override { return PlaybackController::instance().isPlayingNotifier.value(); }
    bool remoteSession() const override { return RemotePlaybackService::instance().hasActiveSession(); }
    QCoro::Task<void> pause() override { co_await PlaybackController::instance().pauseLocalPlayback(); }
    QCoro::Task<void> resume() override { co_await PlaybackController::instance().togglePlayPause(); }
};

// Empty until a test fills it; an empty function tests false, and the callers then take the app's
// own path. The two holders below work alike.
IdentitySongPlayer::PlayerFactory& factoryForTests() {
    static IdentitySongPlayer::PlayerFactory f;
    return f;
}
std::shared_ptr<IdentitySongPlayer::MainPlayback>& mainForTests() {
    static std::shared_ptr<IdentitySongPlayer::MainPlayback> m;
    return m;
}
IdentitySongPlayer::PlayableCall& playableForTests() {
    static IdentitySongPlayer::PlayableCall c;
    return c;
}

QCoro::Task<Result<Json>> playableOf(Json song) {
    if (playableForTests()) co_return co_await playableForTests()(std::move(song));
    // The service is a local of this coroutine, so it must be awaited here: handing its task back
    // unawaited would destroy the service before the task had finished.
    SocialSharingService social;
    co_return co_await social.playableSong(std::move(song));
}
}  // namespace

std::shared_ptr<IdentitySongPlayer::MainPlayback> IdentitySongPlayer::appMainPlayback() {
    if (mainForTests()) return mainForTests();
    return std::make_shared<ControllerPlayback>();
}

void IdentitySongPlayer::setPlayerFactoryForTests(PlayerFactory factory) { factoryForTests() = std::move(factory); }
void IdentitySongPlayer::setMainPlaybackForTests(std::shared_ptr<MainPlayback> main) { mainForTests() = std::move(main); }
void IdentitySongPlayer::setPlayableCallForTests(PlayableCall call) { playableForTests() = std::move(call); }

// The main playback is chosen once, at construction; a replacement set later reaches only players
// made after it.
IdentitySongPlayer::IdentitySongPlayer(QObject* parent) : QObject(parent), m_main(appMainPlayback()) {}

IdentitySongPlayer::~IdentitySongPlayer() {
    if (m_player) {
        // Release the voice: stopping is enough for the output to drop it.
        AudioPlayer* player = m_player.release();
        player->disconnect(this);
        // The player is passed as a parameter, not captured: a parameter is kept in the
        // coroutine's frame, while the lambda and its captures would be gone after the first
        // suspension.
        detach([](AudioPlayer* player) -> QCoro::Task<void> {
            co_await player->stop();
            player->deleteLater();
        }(player));
    }
    if (m_pausedMain && !m_main->isPlaying() && !m_main->remoteSession()) {
        // After the current event: the owner is being torn down (perhaps with
        // the shell around it), and the resume's notifications must not reach
        // half-destroyed widgets. The controller outlives the screen.
        std::shared_ptr<MainPlayback> main = m_main;
        QTimer::singleShot(0, QCoreApplication::instance(), [main] {
            // Asked again because the state may have changed before the timer fires, and resume is
            // a toggle: on a playback already running it would pause it.
            if (main->isPlaying() || main->remoteSession()) return;
            detach([](std::shared_ptr<MainPlayback> main) -> QCoro::Task<void> { co_await main->resume(); }(main));
        });
    }
}

// The player is made at the first start and reused by later ones, so the factory is consulted once
// for each object.
AudioPlayer& IdentitySongPlayer::ensurePlayer() {
    if (!m_player) {
        if (factoryForTests()) m_player = factoryForTests()();
        else m_player = std::make_unique<GstAudioPlayer>(GstAudioOutput::shared());
    }
    return *m_player;
}

QCoro::Task<void> IdentitySongPlayer::start(Json song) {
    if (!song.is_object() || m_busy) co_return;
    QPointer<IdentitySongPlayer> self(this);
    m_busy = true;
    // No inline preview plays on top; the main playback stays as it is.
    if (AppHooks::instance().stopSocialPreview) {
        auto stopped = AppHooks::instance().stopSocialPreview(false);
        co_await stopped;
        if (!self) co_return;
    }
    const Result<Json> playable = co_await playableOf(song);
    if (!self) co_return;
    const QString url = playable && playable->is_object() ? json::text(playable->value("audio_url", Json())) : QString();
    if (url.isEmpty()) {
        m_busy = false;
        co_return;
    }
    // This copy keeps the main playback alive through the pause even if the song player is
    // destroyed meanwhile.
    std::shared_ptr<MainPlayback> main = m_main;
    if (main->isPlaying() && !main->remoteSession()) {
        co_await main->pause();
        if (!self) co_return;
        // Set only when this start really paused something, so a main playback that was already
        // silent is not set going when the song stops.
        m_pausedMain = true;
    }
    AudioPlayer& player = ensurePlayer();
    auto volume = player.setVolume(kVolume);
    co_await volume;
    if (!self) co_return;
    auto load = player.setSourceUrl(url, SocialSharingService::audioMimeType(*playable));
    const PlayerResult loaded = co_await load;
    if (!self) co_return;
    if (!loaded) {
        m_busy = false;
        co_return;
    }
    auto play = m_player->resume();
    const PlayerResult started = co_await play;
    if (!self) co_return;
    m_busy = false;
    if (!started) co_return;
    m_playing = true;
    Q_EMIT playingChanged(true);
}

QCoro::Task<void> IdentitySongPlayer::stopSound() {
    // The playing flag stays set, so a toggle after this still takes the stopping path and pays
    // the resume.
    if (!m_player) co_return;
    QPointer<IdentitySongPlayer> self(this);
    co_await m_player->stop();
}

QCoro::Task<void> IdentitySongPlayer::toggle(Json song) {
    if (m_busy) co_return;
    if (!m_playing) {
        co_await start(std::move(song));
        co_return;
    }
    QPointer<IdentitySongPlayer> self(this);
    m_busy = true;
    if (m_player) {
        co_await m_player->stop();
        if (!self) co_return;
    }
    if (m_pausedMain) {
        // Cleared before the wait: if the object is destroyed while the resume runs, its
        // destructor finds no debt and does not send a second toggle that would undo the first.
        m_pausedMain = false;
        // Owed only while the main playback is still paused; a session with
        // another device that began meanwhile is not touched.
        if (!m_main->remoteSession() && !m_main->isPlaying()) {
            std::shared_ptr<MainPlayback> main = m_main;
            co_await main->resume();
            if (!self) co_return;
        }
    }
    m_busy = false;
    m_playing = false;
    Q_EMIT playingChanged(false);
}
