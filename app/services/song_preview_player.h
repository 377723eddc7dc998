#pragma once
#include "platform/json.h"
#include "platform/notifier.h"
#include "platform/result.h"
#include "widgets/audio_player.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

class PlaybackController;

// The one player of short previews of songs that reach the listener through
// other people (a song card in a chat, a profile, the feed). Only one preview
// sounds at a time, on its own voice of the app's audio output, beside the
// main playback and without touching the play queue.
//
// Hand-over with the main playback: starting a preview pauses the main
// playback when it plays and remembers that; a preview that plays to its end
// resumes it once, only when a preview paused it and it is still paused. The
// main playback starting while a preview is loaded stops the preview for
// good; pausing the preview or an outside stop never resumes anything. A
// preview that fails to start is cleared and gives back the pause it took.
// While this device controls another one, previews play here only: the
// other device's music is never paused, resumed or replaced.
class SongPreviewPlayer : public QObject {
    Q_OBJECT
public:
    static inline const QString kNoValidId = QStringLiteral("Esta canción no tiene un identificador válido");
    static inline const QString kNoAudio = QStringLiteral("No hay audio disponible para esta canción");

    // Created on first use, alive until the process ends (tests: resetForTests).
    static SongPreviewPlayer& instance();
    static void resetForTests();

    // Every player of short previews (this one's and the share sheet's clip)
    // is made here: a voice of the shared output, or the tests' own.
    using PlayerFactory = std::function<std::unique_ptr<AudioPlayer>()>;
    static std::unique_ptr<AudioPlayer> makeAudioPlayer();
    static void setPlayerFactoryForTests(PlayerFactory factory);

    // The song's id: the text of `id`, else of `songId`, read as an integer.
    static std::optional<qint64> songIdOf(const Json& song);

    // Starts the preview of a song map (`id` or `songId`, `duration`), or
    // pauses / resumes it when it is the loaded one.
    QCoro::Task<Result<Unit>> toggle(Json song);
    QCoro::Task<Result<Unit>> seek(qint64 positionMs);
    // Stops the preview; with `resumeMainPlayback`, gives back the pause a
    // preview took. A stop that is running makes a second one return at once.
    QCoro::Task<Result<Unit>> stop(bool resumeMainPlayback = false);

    // The loaded song (none when stopped), its position and length in ms,
    // and whether it sounds.
    ValueNotifier<std::optional<qint64>> currentSongId;
    ValueNotifier<qint64> position{0};
    ValueNotifier<qint64> duration{0};
    ValueNotifier<bool> playing{false};

    bool owesMainPlayback() const { return m_pausedMain; }
    // A stop (or the clearing of a failed start) is running.
    bool isStopping() const { return m_stopping; }
    AudioPlayer* player() const { return m_player.get(); }

Q_SIGNALS:
    // Any of the four values changed.
    void changed();

private:
    SongPreviewPlayer();
    AudioPlayer& ensurePlayer();
    void watchMainPlayback();
    void onMainPlayback();
    void clearValues();
    QCoro::Task<void> pauseMainWhenPlaying();
    // Pays the pause a preview took, when the main playback is still paused.
    QCoro::Task<void> giveBackMainPlayback();
    QCoro::Task<Result<Unit>> failStart(QString error);

    std::unique_ptr<AudioPlayer> m_player;
    QPointer<PlaybackController> m_watched;
    bool m_pausedMain = false;
    bool m_stopping = false;
    // Counts starts, so a late token answer of an older start is dropped.
    quint64 m_start = 0;
};
