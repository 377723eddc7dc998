// The receiver role: accepted controller sessions, pulled commands run on
// the local playback, and the state posted back.
#include "platform/clock.h"
#include "platform/detach.h"
#include "platform/http.h"
#include "platform/logging.h"
#include "services/remote_playback_service.h"

#include <QPointer>
#include <cmath>
#include <limits>

namespace {
// Reads a whole number from a command a peer sent, so nothing about its kind or range is assumed.
// A missing value, a non-number or one that does not fit gives the fallback, and a fraction is cut
// toward zero: 1500.9 becomes 1500.
qint64 intIn(const Json& payload, const char* key, qint64 fallback) {
    const Json* v = json::present(payload, key);
    if (!v || !v->is_number()) return fallback;
    if (v->is_number_float()) {
        const double d = std::trunc(v->get<double>());
        // The bound 9.0e18 lies just below the qint64 limit of about 9.22e18. Casting a double
        // outside the range is undefined, so the test has to come before the cast.
        return std::isfinite(d) && std::abs(d) < 9.0e18 ? qint64(d) : fallback;
    }
    // An unsigned value above the qint64 maximum would come out of the read below as a negative
    // number.
    if (v->is_number_unsigned() && v->get<quint64>() > quint64(std::numeric_limits<qint64>::max())) return fallback;
    return v->get<qint64>();
}
// Nothing is returned for a missing or unusable volume, so callers can tell that from a real 0.0.
// Finite values are clamped: 1.7 gives 1.0 and -0.2 gives 0.0.
std::optional<double> volumeIn(const Json& payload) {
    const Json* v = json::present(payload, "volume");
    if (!v || !v->is_number()) return std::nullopt;
    const double d = v->get<double>();
    if (!std::isfinite(d)) return std::nullopt;
    return std::clamp(d, 0.0, 1.0);
}
// An empty list stands for a missing key, a value that is not an array, and an array without one
// readable song. Callers therefore test only for emptiness.
SongList songsIn(const Json& payload, const char* key) {
    SongList out;
    const Json* list = json::present(payload, key);
    if (!list || !list->is_array()) return out;
    for (const Json& item : *list)
        if (SongPtr s = remote_songs::fromPeerJson(item)) out << s;
    return out;
}
SongPtr songIn(const Json& payload) {
    const Json* s = json::present(payload, "song");
    return s && s->is_object() ? remote_songs::fromPeerJson(*s) : nullptr;
}
}  // namespace

// A token with no stored scope gets the narrow one, so a session that was just dropped cannot run
// full control actions.
QString RemotePlaybackService::_scopeOf(const QString& token) const {
    return remote_scope::normalize(_sessionScopes.value(token, remote_scope::queueOnly));
}

// Removes every local trace of a session: token, scope and both published values. It sends nothing
// to the server, and it does not suppress the token, so a later refresh that still lists it brings
// it back.
void RemotePlaybackService::_dropIncomingToken(const QString& token) {
    _acceptedSessionTokens.removeAll(token);
    _sessionScopes.remove(token);
    const auto current = incomingSessionNotifier.value();
    if (current && current->sessionToken == token) incomingSessionNotifier.setValue(std::nullopt);
    QList<IncomingRemoteSession> rest;
    for (const auto& s : incomingSessionsNotifier.value())
        if (s.sessionToken != token) rest << s;
    // The filter can only remove entries, so equal sizes mean an unchanged list and listeners are
    // not notified for nothing.
    if (rest.size() != incomingSessionsNotifier.value().size()) incomingSessionsNotifier.setValue(rest);
}

// Each value is the time in milliseconds until which its token is kept out. Erasing returns the
// next iterator, so the loop advances by itself only for entries that stay.
void RemotePlaybackService::_pruneSuppressedTokens() {
    const qint64 now = Clock::nowMs();
    for (auto it = _suppressedTokens.begin(); it != _suppressedTokens.end();) {
        if (it.value() < now)
            it = _suppressedTokens.erase(it);
        else
            ++it;
    }
}

// Replaces the published sessions with the server's list, less the suppressed ones. A failed
// request or an unreadable body leaves the last published list in place, while a readable document
// without sessions empties it.
QCoro::Task<void> RemotePlaybackService::_refreshIncomingSessions() {
    QPointer<RemotePlaybackService> self(this);
    PollGuard guard(this, &RemotePlaybackService::_incomingRunning);
    if (!receiverEnabled || deviceId.isEmpty()) {
        incomingSessionNotifier.setValue(std::nullopt);
        incomingSessionsNotifier.setValue({});
        co_return;
    }
    auto task = _getForThisDevice(QStringLiteral("/remoto/receptor"));
    const HttpResponse r = co_await std::move(task);
    // The service may have been destroyed or the receiver switched off during the wait, so self is
    // tested before any member is read.
    if (!self || !r.isOk() || !receiverEnabled) co_return;
    auto parsed = json::parse(r.body);
    if (!parsed || !parsed->is_object()) co_return;
    QList<IncomingRemoteSession> listed;
    if (const Json* list = json::present(*parsed, "sessions"); list && list->is_array())
        for (const Json& item : *list) {
            if (!item.is_object()) continue;
            IncomingRemoteSession s = IncomingRemoteSession::fromJson(item);
            if (!s.sessionToken.isEmpty()) listed << s;
        }
    // A session the user disconnected stays out for a short while; one the
    // server still lists after that is the controller's again.
    _pruneSuppressedTokens();
    QList<IncomingRemoteSession> visible;
    for (const auto& s : listed) {
        if (_suppressedTokens.contains(s.sessionToken)) continue;
        // This pass only adds tokens. One that has left the server's list is not removed here; it
        // goes when its command pull is answered with 403 or 404.
        if (!_acceptedSessionTokens.contains(s.sessionToken)) _acceptedSessionTokens << s.sessionToken;
        // The scope is overwritten on every refresh, and _pullRemoteCommands looks it up for each
        // command, so a changed permission applies from the next command on.
        _sessionScopes.insert(s.sessionToken, remote_scope::normalize(s.permissionScope));
        visible << s;
    }
    incomingSessionsNotifier.setValue(visible);
    incomingSessionNotifier.setValue(visible.isEmpty() ? std::nullopt
                                                       : std::optional<IncomingRemoteSession>(visible.first()));
}

// Asks the server for the commands of each accepted session in turn and runs them in the order
// received. After every wait it checks that the service still exists, then that the receiver and
// the session are still active.
QCoro::Task<void> RemotePlaybackService::_pullRemoteCommands() {
    QPointer<RemotePlaybackService> self(this);
    if (!receiverEnabled || deviceId.isEmpty() || _acceptedSessionTokens.isEmpty()) co_return;
    // One pass at a time: commands of two passes never interleave.
    PollGuard guard(this, &RemotePlaybackService::_commandPassRunning);
    // A copy is walked because the accepted list can change during the waits below, for instance
    // through _dropIncomingToken. The contains test then skips tokens dropped since the copy was
    // made.
    const QStringList tokens = _acceptedSessionTokens;
    for (const QString& token : tokens) {
        if (!receiverEnabled) co_return;
        if (!_acceptedSessionTokens.contains(token)) continue;
        Json q = Json::object();
        q["token"] = toStd(token);
        q["deviceId"] = toStd(deviceId);
        auto task = _request("GET", QStringLiteral("/remoto/comandos"), q, std::nullopt);
        const HttpResponse r = co_await std::move(task);
        if (!self) co_return;
        if (r.isTransportError()) continue;
        // These two answers mean the server no longer honours the session, so it is forgotten.
        // Transport errors and other statuses say nothing about the session, which stays accepted.
        if (r.status == 403 || r.status == 404) {
            _dropIncomingToken(token);
            continue;
        }
        if (r.status != 200) continue;
        auto parsed = json::parse(r.body);
        if (!parsed || !parsed->is_object()) continue;
        QList<Json> commands;
        if (const Json* list = json::present(*parsed, "commands"); list && list->is_array())
            for (const Json& item : *list)
                if (item.is_object()) commands << item;
        bool failed = false;
        for (const Json& command : commands) {
            const Json* a = json::present(command, "action");
            const QString action = a ? json::text(*a) : QString();
            const Json* p = json::present(command, "payload");
            // A payload of the wrong kind ends this session's batch: later commands in it do not
            // run and no state is posted. Commands before it have already taken effect.
            if (p && !p->is_object()) {
                failed = true;
                break;
            }
            // A command outside the scope is skipped without counting as a failure, so with seek
            // followed by add_to_queue in a queue_only session, only the song is added.
            if (!_isRemoteActionAllowed(_scopeOf(token), action)) continue;
            auto run = _executeCommand(action, p ? *p : Json::object());
            const bool ok = co_await std::move(run);
            if (!self) co_return;
            if (!ok) {
                failed = true;
                break;
            }
            // The command just run may have been a disconnect_session for this very token, or the
            // user may have switched the receiver off meanwhile. The rest of the batch is then
            // abandoned.
            if (!receiverEnabled || !_acceptedSessionTokens.contains(token)) break;
        }
        // The state goes out once per batch, not once per command: five commands in one answer
        // lead to one post here.
        if (!failed && !commands.isEmpty() && receiverEnabled) {
            co_await _pushReceiverState(token);
            if (!self) co_return;
        }
    }
}

// Both parameters are taken by value because the coroutine outlives the statement that calls it; a
// reference to the caller's temporary empty payload would dangle at the first wait. Unknown
// actions and commands without a usable song return true, so they do not stop the batch.
QCoro::Task<bool> RemotePlaybackService::_executeCommand(QString action, Json payload) {
    RemotePlaybackTarget& t = *_target;
    if (action == QLatin1String("toggle_play_pause")) {
        co_await t.togglePlayPause();
    } else if (action == QLatin1String("toggle_shuffle")) {
        co_await t.toggleShuffle();
    } else if (action == QLatin1String("toggle_repeat")) {
        t.toggleRepeat();
    } else if (action == QLatin1String("next")) {
        co_await t.next();
    } else if (action == QLatin1String("previous")) {
        co_await t.previous();
    } else if (action == QLatin1String("seek")) {
        co_await t.seek(std::max<qint64>(0, intIn(payload, "positionMs", 0)));
    } else if (action == QLatin1String("set_volume")) {
        // Without a volume the current one stays (rather than full volume).
        if (auto v = volumeIn(payload)) co_await t.setVolume(*v, false);
    } else if (action == QLatin1String("add_to_queue") || action == QLatin1String("play_next") ||
               action == QLatin1String("remove_from_queue")) {
        SongPtr song = songIn(payload);
        if (!song) co_return true;
        if (action == QLatin1String("add_to_queue"))
            co_await t.addToQueue(song);
        else if (action == QLatin1String("play_next"))
            co_await t.playNext(song);
        else
            co_await t.removeFromQueue(song);
    } else if (action == QLatin1String("play_song")) {
        SongList queue = songsIn(payload, "queue");
        SongPtr song = songIn(payload);
        // Song and queue complete each other. A queue without a song starts from its first entry,
        // and a song without a queue becomes a queue of one, so playSong gets a song and a
        // non-empty queue.
        if (!song && !queue.isEmpty()) song = queue.first();
        if (!song) co_return true;
        if (queue.isEmpty()) queue = {song};
        co_await t.playSong(song, int(intIn(payload, "index", 0)), queue);
    } else if (action == QLatin1String("replace_queue")) {
        const SongList queue = songsIn(payload, "queue");
        // An empty or unreadable queue leaves the current playback as it is instead of clearing
        // it.
        if (queue.isEmpty()) co_return true;
        const Json* sp = json::present(payload, "shouldPlay");
        // Playback starts unless the payload holds a literal false; a missing value or one of
        // another kind counts as true. Shuffle below works the other way round and needs a literal
        // true.
        const bool shouldPlay = !(sp && sp->is_boolean() && !sp->get<bool>());
        const Json* rm = json::present(payload, "repeatMode");
        const Json* sh = json::present(payload, "isShuffle");
        const double volume = volumeIn(payload).value_or(t.volume());
        co_await t.applyQueueLocally(queue, int(intIn(payload, "index", 0)), std::max<qint64>(0, intIn(payload, "positionMs", 0)),
                                     _parseRepeatMode(rm ? json::text(*rm) : QString()), shouldPlay, volume,
                                     sh && sh->is_boolean() && sh->get<bool>());
    } else if (action == QLatin1String("disconnect_session")) {
        const Json* tk = json::present(payload, "token");
        const QString token = tk ? json::text(*tk) : QString();
        if (!token.isEmpty()) _dropIncomingToken(token);
    }
    co_return true;
}

Json RemotePlaybackService::_snapshotPlaybackState() const {
    Json s = Json::object();
    s["receiverDeviceId"] = toStd(deviceId);
    s["receiverName"] = toStd(deviceName);
    // The queue has to stay an empty array here, since _bodyWithQueue looks for exactly that text
    // and puts the songs in its place.
    s["queue"] = Json::array();
    s["currentIndex"] = _target->currentIndex();
    s["isPlaying"] = _target->isPlaying();
    s["positionMs"] = _target->positionMs();
    s["durationMs"] = _target->durationMs();
    s["isShuffle"] = _target->isShuffle();
    s["repeatMode"] = toStd(repeatModeName(_target->repeatMode()));
    s["volume"] = _target->volume();
    return s;
}

// Serializing a long queue is the costly part of a state post, so its text is kept between calls
// and only the small remainder is written each time.
QByteArray RemotePlaybackService::_bodyWithQueue(const Json& body) const {
    const SongList songs = _target->queue();
    // Same songs in the same order (a shared list compares at once). A field
    // changed in place on a song (its resolved address, its favourite mark)
    // goes out with the next change of the queue: the side that plays a song
    // resolves its address itself.
    if (!_queueTextKept || songs != _queueTextSongs) {
        QByteArray text("[");
        for (const SongPtr& song : songs) {
            if (!song) continue;
            // The text holds more than the opening bracket only once a song has been written, so a
            // null entry at the start leaves no stray comma.
            if (text.size() > 1) text += ',';
            text += json::dump(remote_songs::toPeerJson(*song));
        }
        text += ']';
        _queueText = std::move(text);
        _queueTextSongs = songs;
        // Without this flag a first call with an empty queue would match the initially empty song
        // list and insert a text that was never built, instead of [].
        _queueTextKept = true;
    }
    // Only the document's own key can read `"queue":[]`: inside a JSON text
    // every quote is escaped.
    static const QByteArray hole("\"queue\":[]");
    QByteArray out = json::dump(body);
    const qsizetype at = out.indexOf(hole);
    // The pattern is 10 bytes long and its last two are the brackets. Found at offset 40, bytes 48
    // and 49 are replaced and the key before them stays.
    if (at >= 0) out.replace(at + hole.size() - 2, 2, _queueText);
    return out;
}

QCoro::Task<void> RemotePlaybackService::_pushReceiverState(QString token) {
    if (deviceId.isEmpty() || !receiverEnabled) co_return;  // nothing is posted while the receiver is off
    Json body = Json::object();
    body["token"] = toStd(token);
    body["deviceId"] = toStd(deviceId);
    body["state"] = _snapshotPlaybackState();
    auto task = _requestText("POST", QStringLiteral("/remoto/estado"), Json(), _bodyWithQueue(body));
    // The answer is not looked at, so a failed post is not repeated here. No member is used after
    // the wait, which is why this method needs no self check.
    co_await std::move(task);
}

// Every call restarts the delay, so a burst of changes ends in a single post, sent once
// kStatePushDelayMs has passed without another call.
void RemotePlaybackService::_scheduleReceiverStatePush() {
    if (_acceptedSessionTokens.isEmpty() || !receiverEnabled) return;
    _cancelTimer(_statePushTimer);
    _statePushTimer = _scheduler->startOnce(kStatePushDelayMs, [this] {
        _statePushTimer = 0;
        detach(_pushReceiverStateToAllSessions());
    });
}

QCoro::Task<void> RemotePlaybackService::_pushReceiverStateToAllSessions() {
    QPointer<RemotePlaybackService> self(this);
    const QStringList tokens = _acceptedSessionTokens;
    for (const QString& token : tokens) {
        co_await _pushReceiverState(token);
        if (!self) co_return;
    }
}

// Without a token the currently published session is meant. A token given as empty text does not
// fall back to it and ends the call.
QCoro::Task<void> RemotePlaybackService::disconnectIncomingController(std::optional<QString> token) {
    QPointer<RemotePlaybackService> self(this);
    QString t = token.value_or(QString());
    if (!token) {
        const auto current = incomingSessionNotifier.value();
        if (current) t = current->sessionToken;
    }
    if (t.isEmpty()) co_return;
    // Suppression comes before the first wait: a refresh that runs while the revocation is under
    // way could still find the session listed and would accept it again.
    _suppressedTokens.insert(t, Clock::nowMs() + kSuppressMs);
    co_await _revokeRemoteSession(t);
    if (!self) co_return;
    // The session is dropped here whatever the revocation gave. The refresh that follows publishes
    // the sessions that remain and makes the first of them the current one.
    _dropIncomingToken(t);
    co_await _refreshIncomingSessions();
}
