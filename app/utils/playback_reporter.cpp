#include "utils/playback_reporter.h"
#include "platform/clock.h"
#include "platform/detach.h"
#include "platform/logging.h"
#include "platform/preferences_store.h"
#include "reproductores/playback_controller.h"
#include "widgets/audio_selector.h"

#include <cmath>
#include <cstdlib>

namespace {
struct ReporterState {
    bool initialized = false;
    QString userId;  // of the first init; the events read the session instead
    QMetaObject::Connection subscription;
    PlaybackReporter::EventCalls calls;
    SongPtr lastSong;
    bool finishedReported = false;
    quint64 play = 0;  // counts plays, so a late answer for an older play is recognised
    std::optional<qint64> lastPresenceAt;
    qint64 lastPresencePosition = 0;
    std::optional<qint64> lastPosition;
    bool presenceInFlight = false;
};

ReporterState& state() {
    static ReporterState* s = new ReporterState();
    return *s;
}
}  // namespace

void PlaybackReporter::setEventCalls(EventCalls calls) { state().calls = std::move(calls); }

void PlaybackReporter::init(const QString& userId) {
    ReporterState& s = state();
    if (s.initialized) return;
    s.initialized = true;
    s.userId = userId;
    QObject::disconnect(s.subscription);
    AudioServiceBase& engine = audioServiceGlobal();
    s.subscription = QObject::connect(&engine, &AudioServiceBase::positionStream, &engine,
                                      [](qint64 positionMs) { PlaybackReporter::_onPosition(positionMs); });
}

void PlaybackReporter::resetForTests() {
    ReporterState& s = state();
    QObject::disconnect(s.subscription);
    EventCalls calls = s.calls;
    s = ReporterState();
    s.calls = calls;
}

QString PlaybackReporter::_currentUserId() {
    return PreferencesStore::instance().getString(QStringLiteral("userId")).value_or(QString());
}

void PlaybackReporter::_onPosition(qint64 p) {
    ReporterState& s = state();
    PlaybackController& ctrl = PlaybackController::instance();
    const SongPtr song = ctrl.currentSongNotifier.value();
    if (!song) return;
    const qint64 duration = ctrl.durationNotifier.value();
    if (duration == 0) return;

    const bool otherSong = !s.lastSong || s.lastSong->id != song->id;
    const bool restarted = p <= 1000 && (!s.lastPosition || *s.lastPosition > 2000);
    if (otherSong || restarted) {
        s.lastSong = song;
        s.finishedReported = false;
        ++s.play;
        s.lastPresenceAt = Clock::nowMs();
        s.lastPresencePosition = p;
        detach(_reportPresence(song, p, duration, true));
        VLOG << QStringLiteral("🔄 Canción nueva o reinicio de posición, reseteando reporte");
    }
    s.lastPosition = p;

    const qint64 now = Clock::nowMs();
    if (!s.presenceInFlight && ctrl.isPlayingNotifier.value() &&
        (!s.lastPresenceAt || now - *s.lastPresenceAt >= kProgressEveryMs) &&
        std::llabs(p - s.lastPresencePosition) >= kProgressMinMoveMs) {
        s.lastPresenceAt = now;
        s.lastPresencePosition = p;
        detach(_reportPresence(song, p, duration, false));
    }

    const bool validListen = p >= std::llround(0.7 * double(duration)) || p >= kValidListenMs;
    if (s.calls.finished && !s.finishedReported && duration - p <= kFinishWithinMs && validListen) {
        s.finishedReported = true;
        VLOG << QStringLiteral("📡 Reportando reproducción finalizada canción ") + song->id;
        detach(_reportFinished(song, p, duration, s.play));
    }
}

QCoro::Task<void> PlaybackReporter::_reportPresence(SongPtr song, qint64 positionMs, qint64 durationMs, bool start) {
    ReporterState& s = state();
    const QString userId = _currentUserId();
    if (s.presenceInFlight || userId.isEmpty()) co_return;
    const EventCall call = start ? s.calls.start : s.calls.progress;
    if (!call) co_return;
    s.presenceInFlight = true;
    try {
        co_await call(song->id, userId, durationMs, positionMs);
    } catch (...) {
    }
    s.presenceInFlight = false;
}

QCoro::Task<void> PlaybackReporter::_reportFinished(SongPtr song, qint64 positionMs, qint64 durationMs,
                                                    quint64 play) {
    ReporterState& s = state();
    const EventCall call = s.calls.finished;
    bool ok = false;
    try {
        ok = co_await call(song->id, _currentUserId(), durationMs, positionMs);
    } catch (...) {
        ok = false;
    }
    if (ok) {
        VLOG << QStringLiteral("✅ Reporte exitoso para ") + song->id;
        co_return;
    }
    VLOG << QStringLiteral("❌ Falló el reporte para ") + song->id;
    // Re-armed, so the next position event that still qualifies sends it again.
    if (s.play == play) s.finishedReported = false;
}
