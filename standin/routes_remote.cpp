// Remote control relay: devices announce themselves with heartbeats,
// controllers ask receivers for a session, commands and states travel
// through here. Two simulated devices are listed for every account: a TV
// that approves at once and plays along with the commands it gets, and a
// speaker that rejects every request.
#include "standin_route_helpers.h"
#include "standin_routes.h"
#include "standin_server.h"

#include <QDateTime>
#include <QRandomGenerator>

using namespace standin;

namespace {
// These two ids are special cases in the device list and in the request and command handlers, so
// they must differ from the ids of real devices.
const QString kSimTv = QStringLiteral("standin-tv");
const QString kSimSpeaker = QStringLiteral("standin-speaker");

// A device as its latest heartbeat described it. The playback state is passed on as the JSON it
// came in; only the simulated TV's is read and changed here. Devices stay listed until a reset,
// however old lastSeen is.
struct Device {
    QString id, name, type, platform, userId, username;
    Json localIp;
    bool receiverEnabled = false;
    Json state = Json::object();
    QString lastSeen;
};
// One approved link from a controller to a receiver. The token is its key, and commands wait here
// until the receiver collects them.
struct Session {
    QString token, controllerDeviceId, receiverDeviceId, scope;
    QString controllerName, controllerUsername, controllerUserId, controllerType;
    QList<Json> commands;
};
// A receiver's standing approval of one controller, with the scope that later requests get. There
// is at most one per pair of devices.
struct Trusted {
    qint64 id = 0;
    QString receiverDeviceId, controllerDeviceId, controllerName, controllerUsername, controllerUserId, scope;
};
// The whole relay, held in memory. Requests and trusted devices draw their ids from the same
// counter.
struct Relay {
    QMap<QString, Device> devices;
    QMap<QString, Json> requests;  // request id -> request
    // The map sorts its text ids, which puts "10" before "2"; this list keeps the order of
    // creation.
    QStringList requestOrder;
    QMap<QString, Session> sessions;
    QList<Trusted> trusted;
    qint64 nextId = 1;
    void reset() { *this = Relay(); }
};

// A single instance for the whole process, made on first use. That is why the handlers capture
// nothing, and why servers in the same process would share their devices.
Relay& relay() {
    static Relay r;
    return r;
}

// Joins four random 32-bit numbers as hex into 32 characters. The padding keeps the length fixed:
// 0x1f becomes "0000001f".
QString randomToken() {
    QString t;
    for (int i = 0; i < 4; ++i) t += QString::number(QRandomGenerator::system()->generate(), 16).rightJustified(8, '0');
    return t;
}
QString now() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs); }
// A text field of the body, or an empty string when it is missing or of another type. Handlers
// therefore need just isEmpty() to refuse it; a numeric deviceId counts as missing.
QString str(const Json& body, const char* key) {
    return body.is_object() && body.contains(key) && body[key].is_string() ? QString::fromStdString(body[key].get<std::string>())
                                                                          : QString();
}
// A missing body or one that is not an object becomes an empty object, so handlers can look up
// fields without testing the body first.
Json bodyOf(const StandinRequest& r) {
    auto j = r.json();
    return j && j->is_object() ? *j : Json::object();
}

// simulate() reads queue, currentIndex and isPlaying without checking them, so they must exist
// here with these types.
Json simulatedState(const QString& id, const QString& name) {
    Json s = Json::object();
    s["receiverDeviceId"] = id.toStdString();
    s["receiverName"] = name.toStdString();
    s["queue"] = Json::array();
    s["currentIndex"] = 0;
    s["isPlaying"] = false;
    s["positionMs"] = 0;
    s["durationMs"] = 0;
    s["isShuffle"] = false;
    s["repeatMode"] = "none";
    s["volume"] = 1.0;
    return s;
}

// Adds the TV and the speaker if they are not there yet. The heartbeat and the device list call
// it, so after a reset they return with the next such call; a request sent to them earlier gets
// 404.
void ensureSimulated(const QString& userId) {
    Relay& r = relay();
    for (auto [id, name, type] : {std::tuple{kSimTv, QStringLiteral("Sala TV"), QStringLiteral("smart tv")},
                                  std::tuple{kSimSpeaker, QStringLiteral("Altavoz cocina"), QStringLiteral("altavoz")}}) {
        // An existing device keeps its state and its first account; calls from later users do not
        // change them.
        if (r.devices.contains(id)) continue;
        Device d;
        d.id = id;
        d.name = name;
        d.type = type;
        d.platform = QStringLiteral("standin");
        d.userId = userId;
        d.receiverEnabled = true;
        d.state = simulatedState(id, name);
        d.lastSeen = now();
        r.devices.insert(id, d);
    }
}

// Null when the pair is not trusted. The pointer leads into the relay's list, so it must not be
// used after that list has changed.
const Trusted* trustOf(const QString& receiver, const QString& controller) {
    for (const Trusted& t : relay().trusted)
        if (t.receiverDeviceId == receiver && t.controllerDeviceId == controller) return &t;
    return nullptr;
}

// The session as the receiver sees it, token included, since the receiver needs it to fetch
// commands and post its state.
Json sessionJson(const Session& s) {
    Json j = Json::object();
    j["controller_name"] = s.controllerName.toStdString();
    j["controller_username"] = s.controllerUsername.toStdString();
    j["controller_user_id"] = s.controllerUserId.toStdString();
    j["controller_type"] = s.controllerType.toStdString();
    j["controller_device_id"] = s.controllerDeviceId.toStdString();
    j["session_token"] = s.token.toStdString();
    j["permission_scope"] = s.scope.toStdString();
    return j;
}

// Opens a session for a request and marks it approved.
void approve(Json& request, const QString& scope) {
    // The request must already hold the device ids and the controller's details as text, because
    // they are read without a check.
    Session s;
    s.token = randomToken();
    s.controllerDeviceId = QString::fromStdString(request["controller_device_id"].get<std::string>());
    s.receiverDeviceId = QString::fromStdString(request["receiver_device_id"].get<std::string>());
    s.scope = scope;
    s.controllerName = QString::fromStdString(request["controller_name"].get<std::string>());
    s.controllerUsername = QString::fromStdString(request["controller_username"].get<std::string>());
    s.controllerUserId = QString::fromStdString(request["controller_user_id"].get<std::string>());
    s.controllerType = QString::fromStdString(request["controller_type"].get<std::string>());
    relay().sessions.insert(s.token, s);
    // The request is changed in place. This is how a controller that polls its request learns of
    // the approval and gets its token.
    request["status"] = "approved";
    request["permission_scope"] = scope.toStdString();
    request["session_token"] = s.token.toStdString();
}

// The simulated TV follows the commands it is sent.
void simulate(Device& d, const QString& action, const Json& payload) {
    Json& s = d.state;
    const int size = int(s["queue"].size());
    // Stops at the last song: with 3 songs and index 2, min(2, 3) stays 2. An empty queue leaves
    // the index alone, as size - 1 would be -1.
    if (action == QLatin1String("next") && size > 0) s["currentIndex"] = std::min(size - 1, s["currentIndex"].get<int>() + 1);
    // Stops at the first song, so at index 0 it stays there.
    if (action == QLatin1String("previous")) s["currentIndex"] = std::max(0, s["currentIndex"].get<int>() - 1);
    if (action == QLatin1String("toggle_play_pause")) s["isPlaying"] = !s["isPlaying"].get<bool>();
    if (action == QLatin1String("set_volume") && payload.contains("volume") && payload["volume"].is_number())
        s["volume"] = payload["volume"];
    // Replaces the queue and sets position and playback with it; without "index" and "shouldPlay"
    // it starts at the first song and plays.
    if (action == QLatin1String("replace_queue") && payload.contains("queue") && payload["queue"].is_array()) {
        s["queue"] = payload["queue"];
        s["currentIndex"] = payload.value("index", 0);
        s["isPlaying"] = payload.value("shouldPlay", true);
    }
    // Appends without touching the index or playback. An action that matches none of these names
    // changes nothing.
    if (action == QLatin1String("add_to_queue") && payload.contains("song") && payload["song"].is_object())
        s["queue"].push_back(payload["song"]);
}
}  // namespace

void registerRemoteRoutes(StandinServer& server) {
    server.onReset([] { relay().reset(); });
    const QString base = QStringLiteral("/api/v3/remoto");

    server.on("POST", base + QStringLiteral("/dispositivos/heartbeat"), [](StandinRequest& r) {
        const Json b = bodyOf(r);
        const QString id = str(b, "deviceId"), user = str(b, "userId");
        if (id.isEmpty() || user.isEmpty()) return badRequest(QStringLiteral("Falta deviceId o userId"));
        // Runs before the device's own record is written, so an account's first heartbeat already
        // brings the simulated devices in.
        ensureSimulated(user);
        // operator[] creates the record on the first heartbeat; later ones overwrite it. Text
        // fields missing from the body become empty and do not keep their old value.
        Device& d = relay().devices[id];
        d.id = id;
        d.userId = user;
        d.username = str(b, "username");
        d.name = str(b, "deviceName");
        d.type = str(b, "deviceType");
        d.platform = str(b, "platform");
        d.localIp = b.contains("localIp") ? b["localIp"] : Json(nullptr);
        d.receiverEnabled = b.contains("receiverEnabled") && b["receiverEnabled"].is_boolean() && b["receiverEnabled"].get<bool>();
        // The playback state is the exception: a heartbeat without one leaves the last known state
        // in place.
        if (b.contains("playbackState") && b["playbackState"].is_object()) d.state = b["playbackState"];
        d.lastSeen = now();
        return ok();
    });

    server.on("GET", base + QStringLiteral("/dispositivos"), [](StandinRequest& r) {
        const QString me = r.queryValue(QStringLiteral("deviceId"));
        const QString user = r.queryValue(QStringLiteral("userId"));
        if (!user.isEmpty()) ensureSimulated(user);
        Json list = Json::array();
        for (const Device& d : std::as_const(relay().devices)) {
            if (d.id == me) continue;
            // With a userId the list holds that account's devices plus the two simulated ones,
            // which show up for everyone. Without one it is not narrowed by account.
            if (!user.isEmpty() && d.userId != user && d.id != kSimTv && d.id != kSimSpeaker) continue;
            // Trust is looked up with the listed device as receiver and the asking device as
            // controller; the opposite direction does not count.
            const Trusted* t = trustOf(d.id, me);
            Json j = Json::object();
            j["device_id"] = d.id.toStdString();
            j["device_name"] = d.name.toStdString();
            j["device_type"] = d.type.toStdString();
            j["platform"] = d.platform.toStdString();
            j["local_endpoint"] = d.localIp;
            j["user_id"] = d.userId.toStdString();
            // The simulated devices belong to the first account that brought them in. If that was
            // user 5, user 7 sees the TV with same_account false.
            j["same_account"] = !user.isEmpty() && d.userId == user;
            j["trusted"] = t != nullptr;
            j["trusted_permission_scope"] = t ? Json(t->scope.toStdString()) : Json(nullptr);
            j["last_seen"] = d.lastSeen.toStdString();
            j["requires_approval"] = t == nullptr;
            list.push_back(j);
        }
        Json out = Json::object();
        out["devices"] = list;
        return ok(out);
    });

    server.on("POST", base + QStringLiteral("/solicitudes"), [](StandinRequest& r) {
        const Json b = bodyOf(r);
        const QString receiver = str(b, "receiverDeviceId"), controller = str(b, "controllerDeviceId");
        if (receiver.isEmpty() || controller.isEmpty()) return badRequest(QStringLiteral("Faltan dispositivos"));
        if (!relay().devices.contains(receiver)) return StandinReply::json(Json{{"success", false}}, 404);
        const Device& rd = relay().devices[receiver];
        Json q = Json::object();
        // Kept as text, because the id comes back as text in the path of later calls.
        const QString id = QString::number(relay().nextId++);
        q["request_id"] = id.toStdString();
        q["controller_user_id"] = str(b, "userId").toStdString();
        q["controller_name"] = str(b, "controllerName").toStdString();
        q["controller_username"] = str(b, "controllerUsername").toStdString();
        q["controller_type"] = str(b, "controllerType").toStdString();
        q["controller_device_id"] = controller.toStdString();
        q["receiver_device_id"] = receiver.toStdString();
        q["receiver_user_id"] = rd.userId.toStdString();
        q["receiver_name"] = rd.name.toStdString();
        q["created_at"] = now().toStdString();
        q["status"] = "pending";
        q["permission_scope"] = "full_control";
        q["session_token"] = nullptr;
        // 202 means the answer is still to be read from "status", 200 that a session is open. The
        // speaker's rejection also goes out with 202.
        int status = 202;
        if (receiver == kSimTv) {
            approve(q, QStringLiteral("full_control"));
            status = 200;
        } else if (receiver == kSimSpeaker) {
            // Decided before trust is looked at, so the speaker refuses trusted controllers as
            // well.
            q["status"] = "rejected";
        } else if (const Trusted* t = trustOf(receiver, controller)) {
            // The scope remembered with the trust replaces the "full_control" set above.
            approve(q, t->scope);
            q["auto_approved"] = true;
            status = 200;
        }
        // Stored after the decision because the map takes a copy; an approval made later on q
        // would not reach it.
        relay().requests.insert(id, q);
        relay().requestOrder << id;
        Json out = Json::object();
        out["success"] = true;
        out["request"] = q;
        return StandinReply::json(out, status);
    });

    server.on("GET", base + QStringLiteral("/solicitudes/{id}"), [](StandinRequest& r) {
        const QString id = r.params.value(QStringLiteral("id"));
        // Tested first, since operator[] would add an empty request for an unknown id.
        if (!relay().requests.contains(id)) return StandinReply::notFound();
        Json out = Json::object();
        out["request"] = relay().requests[id];
        return ok(out);
    });

    server.on("GET", base + QStringLiteral("/solicitudes"), [](StandinRequest& r) {
        const QString me = r.queryValue(QStringLiteral("deviceId"));
        Json list = Json::array();
        for (const QString& id : std::as_const(relay().requestOrder)) {
            const Json& q = relay().requests[id];
            // Requests leave this list once resolved; their outcome stays readable by id.
            if (q["receiver_device_id"] == me.toStdString() && q["status"] == "pending") list.push_back(q);
        }
        Json out = Json::object();
        out["requests"] = list;
        return ok(out);
    });

    server.on("POST", base + QStringLiteral("/solicitudes/{id}/resolver"), [](StandinRequest& r) {
        const QString id = r.params.value(QStringLiteral("id"));
        if (!relay().requests.contains(id)) return StandinReply::notFound();
        // A reference into the map, so the decision below changes the stored request that the
        // controller polls.
        Json& q = relay().requests[id];
        const Json b = bodyOf(r);
        // Only the device the request was addressed to may resolve it.
        if (q["receiver_device_id"] != str(b, "deviceId").toStdString())
            return StandinReply::json(Json{{"success", false}}, 403);
        // A request is resolved once. A second answer gets 409 and cannot open another session or
        // turn a rejection around.
        if (q["status"] != "pending") return StandinReply::json(Json{{"success", false}}, 409);
        // Approval needs a real boolean true; a missing or differently typed field rejects the
        // request.
        const bool approved = b.contains("approved") && b["approved"].is_boolean() && b["approved"].get<bool>();
        if (!approved) {
            q["status"] = "rejected";
        } else {
            // Anything but the exact text "full_control", a missing scope included, gives the
            // narrower "queue_only".
            const QString scope = str(b, "permissionScope") == QLatin1String("full_control")
                                      ? QStringLiteral("full_control")
                                      : QStringLiteral("queue_only");
            approve(q, scope);
            if (b.contains("alwaysTrust") && b["alwaysTrust"].is_boolean() && b["alwaysTrust"].get<bool>()) {
                Trusted t;
                // Shares the counter with requests: if request 1 is trusted, the trust gets 2 and
                // the next request 3.
                t.id = relay().nextId++;
                t.receiverDeviceId = QString::fromStdString(q["receiver_device_id"].get<std::string>());
                t.controllerDeviceId = QString::fromStdString(q["controller_device_id"].get<std::string>());
                t.controllerName = QString::fromStdString(q["controller_name"].get<std::string>());
                t.controllerUsername = QString::fromStdString(q["controller_username"].get<std::string>());
                t.controllerUserId = QString::fromStdString(q["controller_user_id"].get<std::string>());
                t.scope = scope;
                // The pair's older entry goes first, so trustOf finds the new scope and not the
                // earlier one.
                relay().trusted.removeIf([&](const Trusted& o) {
                    return o.receiverDeviceId == t.receiverDeviceId && o.controllerDeviceId == t.controllerDeviceId;
                });
                relay().trusted << t;
            }
        }
        Json out = Json::object();
        out["request"] = q;
        return ok(out);
    });

    server.on("GET", base + QStringLiteral("/confiables"), [](StandinRequest& r) {
        const QString me = r.queryValue(QStringLiteral("deviceId"));
        Json list = Json::array();
        for (const Trusted& t : std::as_const(relay().trusted)) {
            if (t.receiverDeviceId != me) continue;
            Json j = Json::object();
            j["id"] = t.id;
            j["receiver_device_id"] = t.receiverDeviceId.toStdString();
            j["controller_device_id"] = t.controllerDeviceId.toStdString();
            j["controller_name"] = t.controllerName.toStdString();
            j["controller_username"] = t.controllerUsername.toStdString();
            j["controller_user_id"] = t.controllerUserId.toStdString();
            j["permission_scope"] = t.scope.toStdString();
            j["updated_at"] = now().toStdString();
            list.push_back(j);
        }
        Json out = Json::object();
        out["devices"] = list;
        return ok(out);
    });

    server.on("DELETE", base + QStringLiteral("/confiables/{id}"), [](StandinRequest& r) {
        const auto id = intOf(r.params.value(QStringLiteral("id")));
        const QString me = r.queryValue(QStringLiteral("deviceId"));
        // The entry must belong to the asking receiver; another device's entry, or an id that is
        // not a number, removes nothing and gives 404. Sessions already open go on.
        const auto removed = relay().trusted.removeIf(
            [&](const Trusted& t) { return id && t.id == *id && t.receiverDeviceId == me; });
        return removed ? ok() : StandinReply::notFound();
    });

    server.on("GET", base + QStringLiteral("/receptor"), [](StandinRequest& r) {
        const QString me = r.queryValue(QStringLiteral("deviceId"));
        Json list = Json::array();
        // This is how a receiver finds out that a controller is connected and which token to use
        // with the command and state routes.
        for (const Session& s : std::as_const(relay().sessions))
            if (s.receiverDeviceId == me) list.push_back(sessionJson(s));
        Json out = Json::object();
        out["sessions"] = list;
        return ok(out);
    });

    server.on("GET", base + QStringLiteral("/comandos"), [](StandinRequest& r) {
        const QString token = r.queryValue(QStringLiteral("token"));
        if (!relay().sessions.contains(token)) return StandinReply::notFound();
        // Must be a reference: clearing a copy would leave the stored queue full, and the same
        // commands would be delivered again.
        Session& s = relay().sessions[token];
        if (s.receiverDeviceId != r.queryValue(QStringLiteral("deviceId")))
            return StandinReply::json(Json{{"success", false}}, 403);
        Json list = Json::array();
        for (const Json& c : std::as_const(s.commands)) list.push_back(c);
        s.commands.clear();  // each command is handed over once
        Json out = Json::object();
        out["commands"] = list;
        return ok(out);
    });

    server.on("POST", base + QStringLiteral("/comandos"), [](StandinRequest& r) {
        const Json b = bodyOf(r);
        const QString token = str(b, "token");
        if (!relay().sessions.contains(token)) return StandinReply::notFound();
        Session& s = relay().sessions[token];
        // Knowing the token is not enough; the controller must also name the device the session
        // was opened for.
        if (s.controllerDeviceId != str(b, "controllerDeviceId"))
            return StandinReply::json(Json{{"success", false}}, 403);
        const QString action = str(b, "action");
        // A missing payload becomes an empty object, so simulate() can call contains() on it.
        const Json payload = b.contains("payload") && b["payload"].is_object() ? b["payload"] : Json::object();
        // No client collects commands for the TV, so they are applied to its state at once and not
        // queued.
        if (s.receiverDeviceId == kSimTv) {
            simulate(relay().devices[kSimTv], action, payload);
        } else {
            Json c = Json::object();
            c["action"] = action.toStdString();
            c["payload"] = payload;
            s.commands << c;
        }
        return ok();
    });

    server.on("POST", base + QStringLiteral("/estado"), [](StandinRequest& r) {
        const Json b = bodyOf(r);
        const QString token = str(b, "token");
        if (!relay().sessions.contains(token)) return StandinReply::notFound();
        const Session& s = relay().sessions[token];
        if (s.receiverDeviceId != str(b, "deviceId")) return StandinReply::json(Json{{"success", false}}, 403);
        // Replaces the receiver's whole state. A heartbeat writes the same field, so the later of
        // the two wins.
        if (b.contains("state") && b["state"].is_object()) relay().devices[s.receiverDeviceId].state = b["state"];
        return ok();
    });

    server.on("GET", base + QStringLiteral("/estado"), [](StandinRequest& r) {
        const QString token = r.queryValue(QStringLiteral("token"));
        if (!relay().sessions.contains(token)) return StandinReply::notFound();
        Json out = Json::object();
        // Read from the device and not from the session, so controllers of the same receiver see
        // the same state. For the TV it shows the effect of the commands sent so far.
        out["state"] = relay().devices[relay().sessions[token].receiverDeviceId].state;
        return ok(out);
    });

    server.on("POST", base + QStringLiteral("/desconectar"), [](StandinRequest& r) {
        const Json b = bodyOf(r);
        // Succeeds for an unknown token too, so either side can disconnect twice. Commands still
        // waiting go with the session, while the request record and any trust remain.
        relay().sessions.remove(str(b, "token"));
        return ok();
    });
}
