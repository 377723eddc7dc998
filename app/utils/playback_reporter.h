#pragma once
#include "widgets/song.h"

#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <QString>
#include <functional>
#include <optional>

// Tells the server what the signed-in user listens to, from the audio
// engine's position events alone: a start event when a song begins (or
// starts again from its beginning), a light progress event about every 30 s
// of playing, and one finished event once a valid listen reaches its last
// 8 s. The user is read from the session at each event, so after a sign-out
// and a sign-in as someone else plays go to the account signed in now.
class PlaybackReporter {
public:
    // One playback event: (song id, user id, duration ms, position ms) ->
    // accepted. The API client's event calls are plugged in here.
    using EventCall = std::function<QCoro::Task<bool>(QString songId, QString userId, qint64 durationMs,
                                                      qint64 positionMs)>;
    struct EventCalls {
        EventCall start;     // "inicio"
        EventCall progress;  // "presencia_ligera"
        EventCall finished;  // "finalizacion_valida"
    };
    static void setEventCalls(EventCalls calls);

    static constexpr qint64 kProgressEveryMs = 30000;
    static constexpr qint64 kProgressMinMoveMs = 8000;
    static constexpr qint64 kFinishWithinMs = 8000;
    static constexpr qint64 kValidListenMs = 30000;
    // A refused finished event is sent again after 2, 4 and 8 s (scaled
    // like request time-outs), then given up: one listen, at most four sends.
    static constexpr int kFinishedAttempts = 4;
    static constexpr int kFinishedFirstRetryMs = 2000;

    // Subscribes once per process to the engine's position stream.
    static void init(const QString& userId);
    // Tests: forget the state and the subscription.
    static void resetForTests();

    // The position handler (public for tests of its rules).
    static void _onPosition(qint64 positionMs);

private:
    static void _startPositionListener();
    static QCoro::Task<void> _reportPresence(SongPtr song, qint64 positionMs, qint64 durationMs, bool start);
    static QCoro::Task<void> _reportFinished(SongPtr song, qint64 positionMs, qint64 durationMs);
    static QString _currentUserId();
};
