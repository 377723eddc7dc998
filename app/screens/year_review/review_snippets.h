#pragma once
#include "platform/json.h"
#include "platform/result.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

class AudioPlayer;
class ReviewPauses;

// The short snippets under the review's pages, on a player of the review's
// own (on the app's one audio output): one 12-second snippet for a page with
// one song, 5-second snippets of each song in turn for a page with several,
// each with a 420 ms fade-in and a 480 ms fade-out. Every new request, mute,
// year change and the closing move the generation on; a loop, snippet or
// fade that sees a newer generation ends, so at most one loop drives the
// player and an older one never stops or fades a newer one.
//
// The hand-over with the main playback: it is paused only when it plays
// here, and resumed on close only when the review paused it and it is still
// paused. While this device controls another one, the review leaves the
// main playback alone (nothing is sent to the other device).
class ReviewSnippets : public QObject {
    Q_OBJECT
public:
    using Playable = std::function<QCoro::Task<Result<Json>>(Json song)>;
    using SongsOf = std::function<QList<Json>(int index)>;

    static constexpr int kOneSongMs = 12000;
    static constexpr int kManySongsMs = 5000;
    static constexpr int kFadeInMs = 420;
    static constexpr int kFadeOutMs = 480;
    static constexpr int kFirstDelayMs = 900;
    static constexpr int kFailurePauseMs = 350;
    static constexpr int kFadeSteps = 8;

    ReviewSnippets(ReviewPauses* pauses, Playable playable, SongsOf songsOf, QObject* parent = nullptr);
    ~ReviewSnippets() override;

    // Opening: pause the main playback when it plays, then after 900 ms the
    // snippets of the page `currentIndex()` answers then.
    QCoro::Task<void> prepare(std::function<int()> currentIndex);
    // The snippets of page `index` (page change, year change, unmuting).
    QCoro::Task<void> playForStory(int index);
    // The mute button: flips the snippets on or off.
    void toggle(int currentIndex);
    // Ends every running loop (a year change) and waits for the player to stop.
    QCoro::Task<void> interrupt();
    // Closing: ends the loops, releases the player and gives the main
    // playback back when the review paused it. Idempotent.
    void close();

    bool audioEnabled() const { return m_enabled; }
    bool pausedMainPlayback() const { return m_pausedMain; }
    int generation() const { return m_generation; }
    const std::optional<Json>& nowPlaying() const { return m_nowPlaying; }
    AudioPlayer* player() const { return m_player.get(); }
    // Start position of turn `turn` for a source of `durationMs`.
    static qint64 startPositionMs(qint64 durationMs, int lengthMs, int turn);

    // Tests: the player the next instances take (null: the real one).
    static void setPlayerFactoryForTests(std::function<std::unique_ptr<AudioPlayer>()> factory);

Q_SIGNALS:
    void nowPlayingChanged();
    void audioEnabledChanged();

private:
    int bump();
    void setNowPlaying(std::optional<Json> song);
    QCoro::Task<void> playSnippet(Json song, int lengthMs, int generation, int turn);
    QCoro::Task<void> fade(int durationMs, int generation, double from, double to);
    bool current(int generation) const { return !m_closed && m_generation == generation && m_enabled; }

    ReviewPauses* m_pauses;
    Playable m_playable;
    SongsOf m_songsOf;
    std::unique_ptr<AudioPlayer> m_player;
    // Destroyed on every generation change: cuts the pending waits short.
    QObject* m_token = nullptr;
    bool m_enabled = true;
    bool m_pausedMain = false;
    bool m_closed = false;
    int m_generation = 0;
    std::optional<Json> m_nowPlaying;
};
