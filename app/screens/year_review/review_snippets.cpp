/*
 * Drives the review's own player through coroutines: prepare() leads to playForStory(), which
 * loops over playSnippet(), which uses fade() for the volume. They share a generation number and a
 * token object, both replaced by bump(). After an await the object may be gone, closed or
 * overtaken by a newer request, so the code checks its guarded self pointer first and the
 * generation next, before it goes on with the player.
 */
#include "screens/year_review/review_snippets.h"
#include "platform/detach.h"
#include "platform/logging.h"
#include "reproductores/playback_controller.h"
#include "screens/year_review/review_pauses.h"
#include "services/remote_playback_service.h"
#include "widgets/audio_output_gst.h"
#include "widgets/audio_player_gst.h"

#include <cmath>

namespace {
// A function-local static, so the replacement factory exists from its first use and is shared by
// all instances made later.
std::function<std::unique_ptr<AudioPlayer>()>& factory() {
    static std::function<std::unique_ptr<AudioPlayer>()> f;
    return f;
}
std::unique_ptr<AudioPlayer> makePlayer() {
    if (factory()) return factory()();
    return std::unique_ptr<AudioPlayer>(new GstAudioPlayer(GstAudioOutput::shared()));
}
}  // namespace

void ReviewSnippets::setPlayerFactoryForTests(std::function<std::unique_ptr<AudioPlayer>()> f) { factory() = std::move(f); }

ReviewSnippets::ReviewSnippets(ReviewPauses* pauses, Playable playable, SongsOf songsOf, QObject* parent)
    : QObject(parent), m_pauses(pauses), m_playable(std::move(playable)), m_songsOf(std::move(songsOf)),
      m_player(makePlayer()), m_token(new QObject(this)) {}

ReviewSnippets::~ReviewSnippets() { close(); }

// The four start points are 38, 46, 54 and 62 percent of the room left once the snippet's length
// is taken off, so the snippet still fits before the end. For 200000 ms, a length of 5000 and turn
// 1: 195000 * 0.46 = 89700. A source that is shorter than the snippet, or of unknown length (0),
// starts at 0.
qint64 ReviewSnippets::startPositionMs(qint64 durationMs, int lengthMs, int turn) {
    const double room = double(std::max<qint64>(0, durationMs - lengthMs));
    return qint64(std::llround(room * (0.38 + 0.08 * (turn % 4))));
}

// The number goes up before the token is deleted, so whatever reacts to the token's destruction
// already sees the new generation. The new token belongs to the new generation's waits.
int ReviewSnippets::bump() {
    ++m_generation;
    delete m_token;
    m_token = new QObject(this);
    return m_generation;
}

void ReviewSnippets::setNowPlaying(std::optional<Json> song) {
    // An equal song sends no signal, so listeners hear only of real changes.
    if (m_nowPlaying == song) return;
    m_nowPlaying = std::move(song);
    Q_EMIT nowPlayingChanged();
}

QCoro::Task<void> ReviewSnippets::prepare(std::function<int()> currentIndex) {
    QPointer<ReviewSnippets> self(this);
    co_await m_player->setReleaseMode(AudioReleaseMode::stop);
    if (!self || m_closed) co_return;
    PlaybackController& pc = PlaybackController::instance();
    // While this device plays on another one, the main playback is that
    // device's: the review neither pauses nor resumes it.
    if (!RemotePlaybackService::instance().hasActiveSession() && pc.isPlayingNotifier.value()) {
        // Set before the await, because close() can run while the pause is under way and reads
        // this flag.
        m_pausedMain = true;
        co_await pc.pauseLocalPlayback();
        if (!self || m_closed) co_return;
    }
    // The token is this object, not m_token, so a generation change does not cut the opening
    // delay. The page index is asked for only afterwards, so the snippets fit the page shown by
    // then.
    co_await m_pauses->wait(kFirstDelayMs, this);
    if (!self || m_closed) co_return;
    co_await playForStory(currentIndex());
}

QCoro::Task<void> ReviewSnippets::playForStory(int index) {
    QPointer<ReviewSnippets> self(this);
    if (m_closed) co_return;
    // The generation moves on even while muted, which ends any older loop before the player is
    // stopped.
    const int g = bump();
    co_await m_player->stop();
    if (!self || m_closed || !m_enabled) co_return;
    const QList<Json> songs = m_songsOf(index);
    if (songs.isEmpty()) {
        setNowPlaying(std::nullopt);
        co_return;
    }
    const int n = int(songs.size());
    const int length = n == 1 ? kOneSongMs : kManySongsMs;
    // The turn keeps counting across passes, so a repeated song can start elsewhere: with three
    // songs, turn 3 plays the first one again, from 62 percent instead of 38. A single song is
    // played once.
    for (int turn = 0; self && current(g); ++turn) {
        co_await playSnippet(songs[turn % n], length, g, turn);
        if (n == 1) break;
    }
}

QCoro::Task<void> ReviewSnippets::playSnippet(Json song, int length, int g, int turn) {
    QPointer<ReviewSnippets> self(this);
    // Taken at the start, while the loop's check of g still holds, so it is this generation's
    // token. After a bump it reads null, and a wait given null could not be cut short; hence the
    // check of current(g) just before the long hold.
    QPointer<QObject> token(m_token);
    QString failure;
    {
        const Result<Json> playable = co_await m_playable(song);
        if (!self || !current(g)) co_return;
        if (!playable) {
            failure = playable.error();
        } else {
            const Json& ready = *playable;
            const QString url = json::text(ready.is_object() && ready.contains("audio_url") ? ready["audio_url"] : Json());
            if (url.isEmpty()) co_return;
            const PlayerResult loaded = co_await m_player->setSourceUrl(url, std::nullopt);
            if (!self || !current(g)) co_return;
            if (!loaded) {
                failure = loaded.error();
            } else {
                const std::optional<qint64> duration = co_await m_player->getDuration();
                if (!self || !current(g)) co_return;
                // With no known duration the start falls back to 0.
                const qint64 start = startPositionMs(duration.value_or(0), length, turn);
                PlayerResult r = co_await m_player->seek(start);
                // Silenced before playback starts, so the sound comes in only through the fade.
                if (r && self && current(g)) r = co_await m_player->setVolume(0);
                if (!self) co_return;
                if (!r) {
                    failure = r.error();
                } else if (current(g)) {
                    // Not awaited: the fade-in runs alongside the start of playback.
                    detach(m_player->resume());
                    setNowPlaying(ready);
                    co_await fade(kFadeInMs, g, 0, 1);
                    if (!self) co_return;
                    // 900 is the two fades together (420 + 480), so the hold is 11100 ms of a
                    // 12-second snippet and 4100 ms of a 5-second one.
                    if (length - 900 > 0 && current(g)) co_await m_pauses->wait(length - 900, token);
                    if (!self) co_return;
                    // A newer request stops the player itself.
                    if (m_generation != g || m_closed) co_return;
                    co_await fade(kFadeOutMs, g, 1, 0);
                    if (!self || m_generation != g || m_closed) co_return;
                    co_await m_player->stop();
                    co_return;
                } else {
                    co_return;
                }
            }
        }
    }
    // Only a failed load, seek or volume change, or a song that could not be made playable, gets
    // here. The pause keeps a run of failing songs from being tried back to back.
    if (!self) co_return;
    VWARN << "Fragmento anual omitido: " << failure;
    co_await m_pauses->wait(kFailurePauseMs, token);
}

QCoro::Task<void> ReviewSnippets::fade(int duration, int g, double from, double to) {
    QPointer<ReviewSnippets> self(this);
    QPointer<QObject> token(m_token);
    // Integer division: 420 / 8 gives steps of 52 ms, so the fade-in waits 416 ms in all; the
    // fade-out has steps of 60 ms.
    const int step = duration / kFadeSteps;
    for (int i = 1; i <= kFadeSteps; ++i) {
        if (!self || !current(g)) co_return;
        // Counting from 1 skips the starting volume, which is already set, and reaches the target
        // exactly in the last step: 0.125, 0.25, up to 1 for a fade-in.
        co_await m_player->setVolume(from + (to - from) * i / kFadeSteps);
        if (!self || !current(g)) co_return;
        co_await m_pauses->wait(step, token);
    }
}

void ReviewSnippets::toggle(int currentIndex) {
    if (m_closed) return;
    m_enabled = !m_enabled;
    Q_EMIT audioEnabledChanged();
    if (m_enabled) {
        // playForStory() bumps the generation itself; the muting branch has to do it by hand.
        detach(playForStory(currentIndex));
    } else {
        bump();
        setNowPlaying(std::nullopt);
        detach(m_player->stop());
    }
}

QCoro::Task<void> ReviewSnippets::interrupt() {
    if (m_closed) co_return;
    // Leaves the mute state and the song shown as they are; a later playForStory() starts the next
    // loop.
    bump();
    co_await m_player->stop();
}

void ReviewSnippets::close() {
    if (m_closed) return;
    // Set before bump(), so coroutines woken by the token's death find the review closed and leave
    // the player alone.
    m_closed = true;
    bump();
    // The player goes now; a loop still waiting holds no reference to it
    // past its next check.
    if (m_player) {
        // Ownership passes to the detached coroutine, which must outlive this object to await the
        // stop. The lambda captures nothing and takes the player as an argument, because arguments
        // are copied into the coroutine's frame while captures would die with the temporary
        // lambda.
        AudioPlayer* p = m_player.release();
        detach([](AudioPlayer* p) -> QCoro::Task<void> {
            QPointer<AudioPlayer> player(p);
            co_await p->stop();
            if (player) player->deleteLater();
        }(p));
    }
    if (m_pausedMain) {
        // Cleared first, so the main playback is given back at most once.
        m_pausedMain = false;
        PlaybackController& pc = PlaybackController::instance();
        if (!RemotePlaybackService::instance().hasActiveSession() && !pc.isPlayingNotifier.value())
            detach(pc.togglePlayPause());
    }
}
