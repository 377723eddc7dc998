/*
 * Turns the engine's stream of positions into playback events. init connects the stream once, and
 * _onPosition compares each position with the one process-wide state to decide which event is due.
 * The sending runs in detached coroutines, so the handler updates its marks before it starts them
 * and the next position already sees them. Presence events are sent once and forgotten, while a
 * finished event is retried. The event calls must be plugged in through setEventCalls, as an event
 * without its call is not sent.
 */
#include "utils/playback_reporter.h"
#include "services/network_health_service.h"
#include "platform/await_signal.h"
#include "platform/clock.h"
#include "platform/http.h"
#include "platform/detach.h"
#include "platform/logging.h"
#include "platform/preferences_store.h"
#include "reproductores/playback_controller.h"
#include "widgets/audio_selector.h"

#include <QPointer>
#include <cmath>
#include <cstdlib>

namespace {
struct ReporterState {
    bool _initialized = false;
    QString _userId;  // of the first init; the events read the session instead
    // Becomes null when the controller is destroyed; _onPosition then ignores the stream.
    QPointer<PlaybackController> _ctrl;
    QMetaObject::Connection _positionSubscription;
    PlaybackReporter::EventCalls calls;
    SongPtr _lastSong;
    bool _finishedReported = false;
    quint64 play = 0;  // counts plays, so a late answer for an older play is recognised
    std::optional<qint64> _lastPresenceAt;
    qint64 _lastPresencePosition = 0;
    std::optional<qint64> _lastPosition;
    bool _presenceInFlight = false;
};

ReporterState& state() {
    // Never deleted, so coroutines and callbacks still running at exit find a valid state.
    static ReporterState* s = new ReporterState();
    return *s;
}
}  // namespace

void PlaybackReporter::setEventCalls(EventCalls calls) { state().calls = std::move(calls); }

void PlaybackReporter::init(const QString& userId) {
    ReporterState& s = state();
    if (s._initialized) return;
    s._initialized = true;
    s._userId = userId;
    s._ctrl = &PlaybackController::instance();
    _startPositionListener();
}

void PlaybackReporter::_startPositionListener() {
    ReporterState& s = state();
    // Dropping an earlier connection first keeps each position from being handled twice.
    QObject::disconnect(s._positionSubscription);
    AudioServiceBase& engine = audioServiceGlobal();
    s._positionSubscription =
        QObject::connect(&engine, &AudioServiceBase::positionStream, &engine,
                         [](qint64 positionMs) { PlaybackReporter::_onPosition(positionMs); });
}

void PlaybackReporter::resetForTests() {
    ReporterState& s = state();
    QObject::disconnect(s._positionSubscription);
    // The plugged-in calls outlive the reset; all other state starts afresh.
    EventCalls calls = s.calls;
    s = ReporterState();
    s.calls = calls;
}

QString PlaybackReporter::_currentUserId() {
    return PreferencesStore::instance().getString(QStringLiteral("userId")).value_or(QString());
}

void PlaybackReporter::_onPosition(qint64 p) {
    ReporterState& s = state();
    if (!s._ctrl) return;
    PlaybackController& ctrl = *s._ctrl;
    const SongPtr song = ctrl.currentSongNotifier.value();
    if (!song) return;
    const qint64 duration = ctrl.durationNotifier.value();
    // A zero duration would pass both finish tests below at once and report a listen that never
    // took place.
    if (duration == 0) return;

    const bool otherSong = !s._lastSong || s._lastSong->id != song->id;
    // A fall from 45000 to 800 ms is a restart, while 1500 to 800 is not; the gap between the
    // limits keeps small jumps near the beginning from counting as new plays.
    const bool restarted = p <= 1000 && (!s._lastPosition || *s._lastPosition > 2000);
    if (otherSong || restarted) {
        s._lastSong = song;
        s._finishedReported = false;
        ++s.play;
        // Starting the interval here puts the first progress event at least 30 s after the start
        // event.
        s._lastPresenceAt = Clock::nowMs();
        s._lastPresencePosition = p;
        detach(_reportPresence(song, p, duration, true));
        VLOG << QStringLiteral("🔄 Canción nueva o reinicio de posición, reseteando reporte");
    }
    s._lastPosition = p;

    const qint64 now = Clock::nowMs();
    // Both time and position must have moved on, so a stalled stream sends nothing; the distance
    // is absolute, so seeking backwards counts as well.
    if (!s._presenceInFlight && ctrl.isPlayingNotifier.value() &&
        (!s._lastPresenceAt || now - *s._lastPresenceAt >= kProgressEveryMs) &&
        std::llabs(p - s._lastPresencePosition) >= kProgressMinMoveMs) {
        s._lastPresenceAt = now;
        s._lastPresencePosition = p;
        detach(_reportPresence(song, p, duration, false));
    }

    // The shorter limit wins: a 20 s song needs 14 s, a 200 s song only 30 s. The 20 s song is
    // within its last 8 s from 12 s on, but is reported at 14 s.
    const bool validListen = p >= std::llround(0.7 * double(duration)) || p >= kValidListenMs;
    if (s.calls.finished && !s._finishedReported && duration - p <= kFinishWithinMs && validListen) {
        // Set before sending, so later positions of this play start no second report; retries
        // belong to _reportFinished.
        s._finishedReported = true;
        VLOG << QStringLiteral("📡 Reportando reproducción finalizada canción ") + song->id;
        detach(_reportFinished(song, p, duration));
    }
}

QCoro::Task<void> PlaybackReporter::_reportPresence(SongPtr song, qint64 positionMs, qint64 durationMs, bool start) {
    ReporterState& s = state();
    const QString userId = _currentUserId();
    if (s._presenceInFlight || userId.isEmpty()) co_return;
    // What plays now is of no use to the server once it is back.
    if (NetworkHealthService::instance().isOfflineOnly()) co_return;
    // A copy, so the callable stays alive during the wait even if setEventCalls replaces it.
    const EventCall call = start ? s.calls.start : s.calls.progress;
    if (!call) co_return;
    s._presenceInFlight = true;
    try {
        QCoro::Task<bool> sending = call(song->id, userId, durationMs, positionMs);
        co_await std::move(sending);
    } catch (...) {
    }
    // Reached after an exception too, because a flag left set would block every later presence
    // event.
    s._presenceInFlight = false;
}

QCoro::Task<void> PlaybackReporter::_reportFinished(SongPtr song, qint64 positionMs, qint64 durationMs) {
    // The listen belongs to the account signed in when it ended, even when
    // the report waits for the network or for a retry.
    const QString userId = _currentUserId();
    int pauseMs = kFinishedFirstRetryMs;
    // Time spent offline uses up no attempt, since the wait comes before the send.
    for (int attempt = 1;; ++attempt) {
        // Offline the report waits for the connection instead of being
        // refused over and over.
        while (NetworkHealthService::instance().isOfflineOnly())
            co_await signalOrTimeout(&NetworkHealthService::instance().offlineOnly, &NotifierBase::changed, 60000);
        const EventCall call = state().calls.finished;
        if (!call) co_return;
        bool ok = false;
        try {
            QCoro::Task<bool> sending = call(song->id, userId, durationMs, positionMs);
            ok = co_await std::move(sending);
        } catch (...) {
            ok = false;
        }
        if (ok) {
            VLOG << QStringLiteral("✅ Reporte exitoso para ") + song->id;
            co_return;
        }
        VLOG << QStringLiteral("❌ Falló el reporte para ") + song->id;
        // Sent again after a growing pause, never from the next position
        // event: a refusing server would otherwise get one per event.
        if (attempt >= kFinishedAttempts) co_return;
        co_await sleepMs(Http::scaled(pauseMs));
        pauseMs *= 2;
    }
}
