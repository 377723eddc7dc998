/*
 * Turns JSON from the server and from peers into the remote control records, and songs into JSON
 * for peers and back. Text and flag readers fall back to defaults, whereas readInt reports a wrong
 * kind, which lets the playback state and trusted device readers refuse a whole record. The scope
 * and repeat mode helpers map free text onto a few known values. Songs pass through remote_songs
 * in both directions: toPeerJson strips what is local before sending, and fromPeerJson filters
 * what arrives, also for the queue inside a playback state.
 */
#include "services/remote_playback_records.h"

#include "platform/clock.h"
#include "services/app_api_config.h"

#include <QUrl>
#include <cmath>
#include <limits>

namespace {
QString textOr(const Json& map, const char* key, const QString& fallback) {
    const Json* v = map.is_object() ? json::present(map, key) : nullptr;
    return v ? json::text(*v) : fallback;
}
// Keeps a missing value apart from an empty text, which textOr cannot do when its fallback is
// empty.
std::optional<QString> optText(const Json& map, const char* key) {
    const Json* v = map.is_object() ? json::present(map, key) : nullptr;
    if (!v) return std::nullopt;
    return json::text(*v);
}
// Only a JSON true counts; the number 1 and the text "true" both give false.
bool flag(const Json& map, const char* key) {
    const Json* v = map.is_object() ? json::present(map, key) : nullptr;
    return v && v->is_boolean() && v->get<bool>();
}
// The user id stands in only when the username is missing. A username that is present but empty is
// returned as it is.
QString usernameOf(const Json& map) {
    if (auto u = optText(map, "controller_username")) return *u;
    return textOr(map, "controller_user_id", QString());
}
// "Ana" with " ana1 " gives "Ana (ana1)", and a blank username gives the bare name without empty
// brackets.
QString withTrimmedUsername(const QString& name, const QString& username) {
    const QString u = username.trimmed();
    return u.isEmpty() ? name : name + QStringLiteral(" (") + u + QLatin1Char(')');
}
// A number truncated to an integer; wrong kinds fail the whole read.
bool readInt(const Json& map, const char* key, qint64& out) {
    const Json* v = json::present(map, key);
    // A missing key is a success that leaves out untouched, so the caller's default stands. Only a
    // value that is present but unusable returns false.
    if (!v) return true;
    if (!v->is_number()) return false;
    if (v->is_number_float()) {
        const double d = std::trunc(v->get<double>());
        if (!std::isfinite(d) || std::abs(d) > 9.0e18) return false;
        out = qint64(d);
    } else if (v->is_number_unsigned() && v->get<quint64>() > quint64(std::numeric_limits<qint64>::max())) {
        return false;
    } else {
        out = v->get<qint64>();
    }
    return true;
}
}  // namespace

QString remote_scope::normalize(const QString& scope) { return scope == fullControl ? fullControl : queueOnly; }

bool _isRemoteActionAllowed(const QString& scope, const QString& action) {
    if (scope == remote_scope::fullControl) return true;
    // What queue_only may do: add songs and take part in a text search. Every other action, such
    // as seek or remove_from_queue, needs full control, and a new action stays refused for the
    // narrow scope until it is listed here.
    static const QStringList allowed = {QStringLiteral("add_to_queue"), QStringLiteral("play_next"),
                                        QStringLiteral("remote_search_update"), QStringLiteral("remote_search_submit"),
                                        QStringLiteral("remote_search_cancel")};
    return allowed.contains(action);
}

RepeatMode _parseRepeatMode(const QString& text) {
    if (text == QLatin1String("one")) return RepeatMode::one;
    if (text == QLatin1String("all")) return RepeatMode::all;
    return RepeatMode::none;
}

RemoteTextInputRequest RemoteTextInputRequest::fromJson(const Json& map) {
    RemoteTextInputRequest r;
    // Passing the member itself as the fallback keeps the default declared in the struct when the
    // key is missing. The other readers below use the same pattern.
    r.id = textOr(map, "id", r.id);
    r.type = textOr(map, "type", r.type);
    r.title = textOr(map, "title", r.title);
    r.hint = textOr(map, "hint", r.hint);
    r.initialValue = textOr(map, "initialValue", r.initialValue);
    return r;
}

std::optional<RemotePlaybackState> RemotePlaybackState::fromJson(const Json& map) {
    if (!map.is_object()) return std::nullopt;
    RemotePlaybackState s;
    if (const Json* q = json::present(map, "queue")) {
        if (!q->is_array()) return std::nullopt;
        for (const Json& item : *q) {
            // A bad entry costs only that entry, while a queue that is not an array refuses the
            // whole state.
            if (!item.is_object()) continue;
            if (SongPtr song = remote_songs::fromPeerJson(item)) s.queue << song;
        }
    }
    qint64 index = 0;
    if (!readInt(map, "currentIndex", index) || !readInt(map, "positionMs", s.positionMs) ||
        !readInt(map, "durationMs", s.durationMs))
        return std::nullopt;
    // The index is read at full width and then clamped, so 5000000000 becomes 2147483647 instead
    // of wrapping to an unrelated position.
    s.currentIndex = int(std::clamp<qint64>(index, INT_MIN, INT_MAX));
    s.isPlaying = flag(map, "isPlaying");
    s.isShuffle = flag(map, "isShuffle");
    s.repeatMode = _parseRepeatMode(textOr(map, "repeatMode", QString()));
    if (const Json* v = json::present(map, "volume")) {
        if (!v->is_number()) return std::nullopt;
        const double d = v->get<double>();
        // A missing volume keeps the default 1.0, a non-number refuses the state, and a finite
        // number is clamped, so 1.4 gives 1.0.
        s.volume = std::isfinite(d) ? std::clamp(d, 0.0, 1.0) : 1.0;
    }
    if (const Json* t = json::present(map, "textInputRequest"); t && t->is_object())
        s.textInputRequest = RemoteTextInputRequest::fromJson(*t);
    return s;
}

// The order of the tests matters: trust outranks the shared account, and a trusted device whose
// scope is missing or unknown gets the text for adding songs only.
QString RemoteDiscoveredDevice::connectionHint() const {
    if (trusted && trustedPermissionScope == remote_scope::fullControl)
        return QStringLiteral("Acceso automatico con control total");
    if (trusted) return QStringLiteral("Acceso automatico solo para agregar canciones");
    if (sameAccount) return QStringLiteral("Misma cuenta, requiere aprobacion visual");
    return QStringLiteral("Requiere aprobacion del receptor");
}

QString RemoteDiscoveredDevice::displayType() const {
    QString t = deviceType.trimmed().toLower();
    // This return also protects the access to the first character below. Otherwise " TABLET " is
    // shown as "Tablet".
    if (t.isEmpty()) return QStringLiteral("Dispositivo");
    t[0] = t[0].toUpper();
    return t;
}

RemoteDiscoveredDevice RemoteDiscoveredDevice::fromJson(const Json& map) {
    RemoteDiscoveredDevice d;
    d.deviceId = textOr(map, "device_id", QString());
    d.deviceName = textOr(map, "device_name", d.deviceName);
    d.deviceType = textOr(map, "device_type", d.deviceType);
    d.platform = textOr(map, "platform", QString());
    d.localEndpoint = optText(map, "local_endpoint");
    d.sameAccount = flag(map, "same_account");
    d.trusted = flag(map, "trusted");
    d.trustedPermissionScope = optText(map, "trusted_permission_scope");
    return d;
}

RemotePairRequest RemotePairRequest::fromJson(const Json& map) {
    RemotePairRequest r;
    r.requestId = textOr(map, "request_id", QString());
    r.controllerUserId = textOr(map, "controller_user_id", QString());
    r.controllerName = textOr(map, "controller_name", r.controllerName);
    r.controllerUsername = usernameOf(map);
    r.controllerType = textOr(map, "controller_type", r.controllerType);
    r.receiverUserId = textOr(map, "receiver_user_id", QString());
    const QDateTime parsed = QDateTime::fromString(textOr(map, "created_at", QString()), Qt::ISODateWithMs);
    // A missing or unreadable creation time is replaced by the current time, so the request still
    // carries a usable date.
    r.createdAt = parsed.isValid() ? parsed : Clock::nowUtc();
    r.status = textOr(map, "status", r.status);
    r.permissionScope = textOr(map, "permission_scope", r.permissionScope);
    r.sessionToken = optText(map, "session_token");
    return r;
}

QString RemoteTrustedDevice::displayName() const { return withTrimmedUsername(controllerName, controllerUsername); }

std::optional<RemoteTrustedDevice> RemoteTrustedDevice::fromJson(const Json& map) {
    RemoteTrustedDevice t;
    // A missing id passes and stays 0; only one that is present with the wrong kind or out of
    // range refuses the record.
    if (!readInt(map, "id", t.id)) return std::nullopt;
    t.controllerName = textOr(map, "controller_name", t.controllerName);
    t.controllerUsername = usernameOf(map);
    t.permissionScope = textOr(map, "permission_scope", t.permissionScope);
    return t;
}

QString IncomingRemoteSession::controllerLabel() const {
    return withTrimmedUsername(controllerName, controllerUsername);
}

IncomingRemoteSession IncomingRemoteSession::fromJson(const Json& map) {
    IncomingRemoteSession s;
    s.controllerName = textOr(map, "controller_name", s.controllerName);
    s.controllerUsername = usernameOf(map);
    s.controllerType = textOr(map, "controller_type", s.controllerType);
    // A session without a token is still returned, with an empty text; _refreshIncomingSessions
    // leaves such entries out.
    s.sessionToken = textOr(map, "session_token", QString());
    // The scope is kept as received. _refreshIncomingSessions normalizes it before storing, so a
    // missing scope ends as full_control through the default, while an unknown text ends as
    // queue_only.
    s.permissionScope = textOr(map, "permission_scope", s.permissionScope);
    return s;
}

namespace {
// Tells network addresses from local ones: a plain disk path has no scheme and a file address has
// the wrong one, so both give false.
bool isWebAddress(const QString& text) {
    const QUrl u(text);
    return u.isValid() && (u.scheme() == QLatin1String("http") || u.scheme() == QLatin1String("https")) &&
           !u.host().isEmpty();
}
// Scheme, host and port must all equal those of the service; a matching host alone is not enough.
// Empty text passes because it names no address to fetch. The port is -1 when none is written, so
// an explicit :443 does not match a base address without a port.
bool onServiceHost(const QString& text) {
    if (text.isEmpty()) return true;
    const QUrl u(text);
    const QUrl service(AppApiConfig::serviceBaseUrl());
    return isWebAddress(text) && u.scheme() == service.scheme() && u.host() == service.host() &&
           u.port(-1) == service.port(-1);
}
}  // namespace

Json remote_songs::toPeerJson(const Song& song) {
    Json j = song.toJson();
    j["mediaKeyOffline"] = nullptr;
    j["thumbOffline"] = nullptr;
    if (j.contains("mediaKeyTemporary")) j["mediaKeyTemporary"] = nullptr;
    // A local media key means nothing on another machine. With a positive numeric id it becomes
    // the service's audio address for that id; with any other id it is sent empty, since
    // toLongLong gives 0 for text that is not a number.
    if (!song.mediaKey().isEmpty() && !isWebAddress(song.mediaKey()))
        j["mediaKey"] = song.id.toLongLong() > 0 ? toStd(AppApiConfig::fallbackAudio(song.id.toLongLong())) : "";
    if (song.thumb && !isWebAddress(*song.thumb)) j["thumb"] = nullptr;
    return j;
}

Json remote_songs::listToPeerJson(const SongList& songs) {
    Json list = Json::array();
    for (const SongPtr& s : songs)
        if (s) list.push_back(toPeerJson(*s));
    return list;
}

SongPtr remote_songs::fromPeerJson(const Json& map) {
    if (!map.is_object()) return nullptr;
    Json clean = map;
    // The keys are removed from a copy before Song::fromJson sees them, so paths named by the peer
    // never reach the song reader.
    for (const char* key : {"mediaKeyOffline", "mediaKeyTemporary", "thumbOffline", "localPath", "filePath"})
        clean.erase(key);
    SongPtr song = Song::fromJson(clean);
    if (!song) return nullptr;
    // The offline fields now come only from this device's own records of
    // that id (the reader consults them); a temporary file is never taken.
    song->mediaKeyTemporary.reset();
    // An address on another host is replaced, not followed. Id "42" gets the service's audio
    // address for 42, while "abc" or "-3" leaves the media key empty.
    if (!onServiceHost(song->mediaKey())) {
        bool numeric = false;
        const qint64 id = song->id.toLongLong(&numeric);
        song->setMediaKey(numeric && id > 0 ? AppApiConfig::fallbackAudio(id) : QString());
    }
    // A cover has no address that can be derived from the id, so one from another host is simply
    // removed.
    if (song->thumb && !onServiceHost(*song->thumb)) song->thumb.reset();
    return song;
}
