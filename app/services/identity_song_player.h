#pragma once
// A profile's identity song: played quietly on a voice of the app's one audio
// output, beside the main playback, with the hand-over to it. Starting it
// pauses the main playback only when that is playing here, and the song owes
// one resume, paid when it is stopped or released only while the main
// playback is still paused. While this device controls another one, the
// main playback is left alone entirely: no pause, no resume, no command.
#include "platform/json.h"
#include "widgets/audio_player.h"

#include <QObject>
#include <QCoro/QCoroTask>
#include <functional>
#include <memory>

class IdentitySongPlayer : public QObject {
    Q_OBJECT
public:
    static constexpr double kVolume = 0.16;

    // The main playback as the identity song sees it. The app's own is the
    // playback controller (and the remote-control session); tests hand in
    // their own.
    struct MainPlayback {
        virtual ~MainPlayback() = default;
        virtual bool isPlaying() const = 0;
        virtual bool remoteSession() const = 0;
        virtual QCoro::Task<void> pause() = 0;   // this device only
        virtual QCoro::Task<void> resume() = 0;  // one toggle
    };
    static std::shared_ptr<MainPlayback> appMainPlayback();
    using PlayerFactory = std::function<std::unique_ptr<AudioPlayer>()>;
    // The player the next identity song is made with (empty: a voice of the
    // app's shared output).
    static void setPlayerFactoryForTests(PlayerFactory factory);
    static void setMainPlaybackForTests(std::shared_ptr<MainPlayback> main);
    // The song's address: the media-token answer (empty when it has none).
    using PlayableCall = std::function<QCoro::Task<Result<Json>>(Json song)>;
    static void setPlayableCallForTests(PlayableCall call);

    explicit IdentitySongPlayer(QObject* parent = nullptr);
    // Releases the player, then pays the resume it owes when the main
    // playback is still paused.
    ~IdentitySongPlayer() override;

    // Starts `song` (a song map); never fails. Nothing plays without an
    // audio address.
    QCoro::Task<void> start(Json song);
    // The card's button: stop (and pay the resume) when on, else start.
    QCoro::Task<void> toggle(Json song);
    // Stops the sound and keeps both flags (a reload starts it again).
    QCoro::Task<void> stopSound();

    bool playing() const { return m_playing; }
    bool pausedMainPlayback() const { return m_pausedMain; }
    AudioPlayer* player() const { return m_player.get(); }

Q_SIGNALS:
    void playingChanged(bool playing);

private:
    AudioPlayer& ensurePlayer();
    std::shared_ptr<MainPlayback> m_main;
    std::unique_ptr<AudioPlayer> m_player;
    bool m_playing = false;
    bool m_pausedMain = false;
    bool m_busy = false;
};
