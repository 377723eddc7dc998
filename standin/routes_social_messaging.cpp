// Conversations, messages with text, image and song, reactions, the streak
// between two people, the activity list and shares.
#include "standin_catalogue.h"
#include "standin_route_helpers.h"
#include "standin_routes.h"
#include "standin_social_world.h"

using namespace standin;
using namespace standin::social;

namespace {
// Answers messaging and sharing requests out of one shared World and the server's catalogue. A
// handler that needs a user first calls refuse, which either supplies the answer to return or
// fills in the caller's id. A send, or a share with a recipient, takes an id from nextId, appends
// a Message and then lets streak() lengthen the pair's streak. Reads walk that same message list,
// and messageJson() turns a message into the view of the person asking. Opening a conversation
// marks its incoming messages as read, which lowers the unread counts of the inbox and the badges.
std::string s(const QString& t) { return t.toStdString(); }

// Direction does not matter here: a message counts for the pair whichever of the two sent it.
// Callers check from and to themselves when they need only the incoming ones.
bool between(const Message& m, const QString& a, const QString& b) {
    return (m.from == a && m.to == b) || (m.from == b && m.to == a);
}

// The streak of a pair (the seed's days; 0 for the rest), with its level,
// the next reward and the accessory in use. `grow`: a send of this pair,
// which lengthens the streaks that grow at their first send and tells the
// reward it reached.
Json streak(World& w, const QString& a, const QString& b, bool grow = false) {
    const QString key = pairKey(a, b);
    // The thresholds must stay in ascending order, because the loops below count how many are
    // reached and use that count as an index. The descriptions array runs parallel to this one, so
    // a new level needs an entry in both.
    const Json levels = Json::array({Json{{"dias", 3}, {"nombre", "Chispa"}}, Json{{"dias", 7}, {"nombre", "Llama"}},
                                     Json{{"dias", 30}, {"nombre", "Fuego eterno"}}});
    const Json descriptions = Json::array({"Una chispa junto a tus mensajes.", "Tus mensajes arden con una llama.",
                                           "Un fuego que no se apaga."});
    std::optional<int> unlocked;
    if (grow && w.growOnSend.contains(key) && !w.grown.contains(key)) {
        // Remembering the pair in grown limits this growth to one send; later sends by either
        // person only read the streak.
        w.grown.insert(key);
        const int days = ++w.streaks[key];
        // Only an exact hit counts as unlocked, so a reward is announced by the send that reaches
        // it and not again. Growing from 6 to 7 days sets unlocked to 1, the second level, while
        // growing from 7 to 8 leaves it unset.
        for (size_t i = 0; i < levels.size(); ++i)
            if (levels[i].value("dias", 0) == days) unlocked = int(i);
    }
    const int days = w.streaks.value(key, 0);
    int level = 0;
    // Stays null once the last threshold is reached, and "proximo" is then sent as null.
    Json next;
    for (const Json& l : levels) {
        // Counts the thresholds reached and keeps the first one not reached as the next reward.
        // With 7 days the level is 2, and next holds 30 days with 23 to go.
        if (days >= l.value("dias", 0)) ++level;
        else if (next.is_null()) next = Json{{"dias", l.value("dias", 0)}, {"faltan", l.value("dias", 0) - days}, {"nombre", l.value("nombre", "")}};
    }
    Json r = {{"actual", days}, {"mejor", std::max(days, 9)}, {"nivel", level}, {"niveles", levels},
              {"accesorioActivo", level > 0 ? levels[size_t(level - 1)].value("nombre", std::string()) : std::string("ninguno")}};
    // The accessory is the level's name in lower case, so "Llama" is sent as "llama". The cast is
    // needed because tolower is undefined for negative char values.
    for (auto& c : r["accesorioActivo"].get_ref<std::string&>()) c = char(std::tolower(static_cast<unsigned char>(c)));
    r["proximo"] = next;
    if (unlocked)
        r["nuevoDesbloqueo"] = Json{{"dias", levels[size_t(*unlocked)]["dias"]}, {"nombre", levels[size_t(*unlocked)]["nombre"]},
                                    {"descripcion", descriptions[size_t(*unlocked)]}};
    return r;
}

Json messageJson(const StandinServer& server, const World& w, const Message& m, const QString& viewer) {
    // Switching a reaction off leaves its kind in the map with an empty set, so empty sets are
    // skipped here instead of being reported with a total of 0.
    Json reactions = Json::array();
    for (auto it = m.reacciones.begin(); it != m.reacciones.end(); ++it)
        if (!it->isEmpty())
            reactions.push_back(Json{{"tipo", s(it.key())}, {"total", it->size()}, {"mia", it->contains(viewer)},
                                     {"mio", it->contains(viewer)}});
    // The result depends on the viewer: the same message has "esMio" true for its sender and false
    // for its recipient. The date is the same for all messages, so their order can be told only
    // from their place in the list.
    Json j = {{"id", m.id},      {"remitenteId", s(m.from)}, {"destinatarioId", s(m.to)}, {"esMio", m.from == viewer},
              {"tipo", s(m.tipo)}, {"mensaje", s(m.texto)},  {"leido", m.leido},          {"reacciones", reactions},
              {"fecha", "2026-12-31T10:00:00Z"}};
    // The seed may run before the server has its address: a path is served here.
    if (!m.imagenUrl.isEmpty()) j["imagenUrl"] = s(m.imagenUrl.startsWith(QLatin1Char('/')) ? server.baseUrl() + m.imagenUrl : m.imagenUrl);
    // A song message stores only the song, so its link is built here on each read.
    if (!m.cancion.is_null()) {
        j["cancion"] = m.cancion;
        j["enlace"] = Json{{"tipo", "cancion"}, {"interno", true}, {"contenido", m.cancion}};
    }
    // A stored link replaces one built from the song above, so this has to come second.
    if (!m.enlace.is_null()) j["enlace"] = m.enlace;
    j["direccion"] = m.from == viewer ? "enviado" : "recibido";
    // The id of the quoted message is sent even when the search below finds no such message; only
    // "respondeA" is then left out.
    j["respondeAId"] = m.respondeAId ? Json(*m.respondeAId) : Json();
    if (m.respondeAId)
        for (const Message& q : w.messages)
            if (q.id == *m.respondeAId) j["respondeA"] = Json{{"id", q.id}, {"mensaje", s(q.texto)}, {"tipo", s(q.tipo)}};
    return j;
}

// A song or playlist as a share carries it.
std::optional<Json> sharedContent(StandinServer& server, const QString& kind, const Json& ref, const QString& me) {
    // Empty when the reference cannot be read as an integer. The song and playlist branches then
    // return nothing, which the share route answers with a 404.
    const auto id = intOf(ref);
    StandinCatalogue& c = server.catalogue();
    if (kind == QLatin1String("cancion")) return id ? sharedSong(server, *id) : std::nullopt;
    if (kind == QLatin1String("playlist")) {
        const auto p = id ? c.playlist(*id) : std::nullopt;
        if (!p) return std::nullopt;
        QList<qint64> ids;
        // Keeps the playlist's own order and drops entries that are not readable as ids.
        for (const Json& v : p->value("canciones", Json::array()))
            if (const auto n = intOf(v)) ids << *n;
        return Json{{"id", *id},
                    {"titulo", p->value("nombre", std::string())},
                    {"artista", "Playlist"},
                    {"portada_url", p->value("portada_url", std::string())},
                    {"canciones", songsJson(c, ids)}};
    }
    if (kind == QLatin1String("resumen_anual")) {
        // A yearly summary can be shared only by the person it belongs to. The reference may come
        // as text or as a number: for user "5", both "5" and 5 match, and anything else returns
        // nothing.
        if (!(ref.is_string() ? QString::fromStdString(ref.get<std::string>()) == me : (id && QString::number(*id) == me))) return std::nullopt;
        return Json{{"id", s(me)}, {"titulo", "Mi año en música"}, {"artista", ""}, {"portada_url", "/media/covers/4.jpg"}};
    }
    return std::nullopt;
}
}  // namespace

// Each handler that works on the World holds its own copy of the shared pointer, which keeps it
// alive as long as the routes exist. The server is captured by reference and must therefore
// outlive its handlers.
void standin::social::registerMessagingRoutes(StandinServer& server, std::shared_ptr<World> w) {
    server.on("GET", QStringLiteral("/api/v3/mensajeria/conversaciones"), [&server, w](StandinRequest& r) {
        QString me;
        if (auto no = refuse(server, r, &me)) return *no;
        const QString q = r.queryValue(QStringLiteral("q")).trimmed().toLower();
        Json list = Json::array();
        int unreadTotal = 0;
        // Conversations are not stored: they are worked out from the message list for each other
        // user. The answer follows the order of users, not the time of the last message.
        for (const QString& other : w->users) {
            if (other == me) continue;
            const Message* last = nullptr;
            int unread = 0;
            // The loop runs to the end on purpose. Sends append to the list, so the last match is
            // the newest message, and the unread count needs all of them. The pointer refers into
            // the list, so nothing may be appended before it is used.
            for (const Message& m : w->messages)
                if (between(m, me, other)) {
                    last = &m;
                    if (m.to == me && !m.leido) ++unread;
                }
            if (!last) continue;
            const Json card = userCard(server, *w, other);
            const QString name = QString::fromStdString(card.value("username", "") + " " + card.value("nombre", ""));
            // The query is matched against username and name joined by a space. A conversation
            // filtered out here is skipped before its unread messages are added, so the total
            // covers just the conversations returned.
            if (!q.isEmpty() && !name.toLower().contains(q)) continue;
            unreadTotal += unread;
            list.push_back(Json{{"usuario", card}, {"ultimoMensaje", messageJson(server, *w, *last, me)}, {"noLeidos", unread},
                                {"racha", streak(*w, me, other)}});
        }
        return ok(Json{{"conversaciones", list}, {"noLeidos", unreadTotal}});
    });

    server.on("GET", QStringLiteral("/api/v3/mensajeria/conversacion/{other}"), [&server, w](StandinRequest& r) {
        QString me;
        if (auto no = refuse(server, r, &me)) return *no;
        const QString other = r.params.value(QStringLiteral("other"));
        if (!knownUser(*w, other)) return failure(404, QStringLiteral("Usuario no encontrado"));
        Json list = Json::array();
        for (Message& m : w->messages)
            if (between(m, me, other)) {
                // Reading has a side effect, which is why the loop takes a mutable reference. Only
                // messages addressed to the caller are marked, and this happens before the
                // conversion so that the answer already shows them as read.
                if (m.to == me) m.leido = true;
                list.push_back(messageJson(server, *w, m, me));
            }
        return ok(Json{{"mensajes", list}, {"usuario", userCard(server, *w, other)}, {"racha", streak(*w, me, other)}});
    });

    server.on("POST", QStringLiteral("/api/v3/mensajeria/conversacion/{other}/mensajes"), [&server, w](StandinRequest& r) {
        QString me;
        if (auto no = refuse(server, r, &me)) return *no;
        const QString other = r.params.value(QStringLiteral("other"));
        if (!knownUser(*w, other) || other == me) return failure(404, QStringLiteral("Usuario no encontrado"));
        Message m;
        // Taken before the content is checked, so a refused send leaves a gap in the numbers.
        // Shares and profile images draw on the same counter: ids are unique but not consecutive.
        m.id = ++w->nextId;
        m.from = me;
        m.to = other;
        if (r.header("Content-Type").startsWith("multipart/form-data")) {
            QByteArray image;
            QString fileName;
            for (const FormPart& part : parseMultipart(r)) {
                if (part.name == QLatin1String("mensaje")) m.texto = QString::fromUtf8(part.data);
                if (part.name == QLatin1String("respondeAId")) m.respondeAId = intOf(QString::fromUtf8(part.data));
                if (part.name == QLatin1String("archivo")) {
                    image = part.data;
                    fileName = part.fileName;
                }
            }
            // Covers both a form without an "archivo" part and one whose part holds no bytes. The
            // caption, in contrast, may be empty.
            if (image.isEmpty()) return failure(400, QStringLiteral("Falta la imagen"));
            // The message id makes the name unique: message 41 is stored as chat_41.png if the
            // uploaded name ends in ".png", and otherwise as chat_41.jpg.
            const QString name = QStringLiteral("chat_%1%2").arg(m.id).arg(fileName.endsWith(QLatin1String(".png")) ? ".png" : ".jpg");
            w->images.insert(name, image);
            m.tipo = QStringLiteral("imagen");
            m.imagenUrl = server.baseUrl() + QStringLiteral("/media/social/") + name;
        } else {
            const Json body = r.json().value_or(Json::object());
            m.tipo = QStringLiteral("texto");
            m.texto = QString::fromStdString(body.value("mensaje", std::string()));
            if (body.contains("respondeAId")) m.respondeAId = intOf(body["respondeAId"]);
            // An absent "mensaje" reads as empty text and ends here too, as does one made only of
            // spaces.
            if (m.texto.trimmed().isEmpty()) return failure(400, QStringLiteral("El mensaje está vacío"));
        }
        w->messages << m;
        // Passing true marks this as a send, so the answer can carry a newly unlocked reward. The
        // read routes leave the flag off and never lengthen a streak.
        return ok(Json{{"mensaje", messageJson(server, *w, m, me)}, {"racha", streak(*w, me, other, true)}});
    });

    server.on("POST", QStringLiteral("/api/v3/mensajeria/{id}/reacciones"), [&server, w](StandinRequest& r) {
        QString me;
        if (auto no = refuse(server, r, &me)) return *no;
        const auto id = intOf(r.params.value(QStringLiteral("id")));
        const Json body = r.json().value_or(Json::object());
        const QString kind = QString::fromStdString(body.value("tipo", std::string()));
        if (kind.isEmpty()) return failure(400, QStringLiteral("Falta el tipo de reacción"));
        for (Message& m : w->messages) {
            // Only the two people of a conversation can react. A message between others is passed
            // over and gives the same 404 as an unknown id.
            if (!id || m.id != *id || (m.from != me && m.to != me)) continue;
            // Each kind holds a set of user ids, so sending the same state twice changes nothing,
            // and one person can hold several kinds at once. An absent "activa" counts as
            // switching off.
            if (body.value("activa", false)) m.reacciones[kind].insert(me);
            else m.reacciones[kind].remove(me);
            return ok(Json{{"reacciones", messageJson(server, *w, m, me)["reacciones"]}});
        }
        return failure(404, QStringLiteral("Mensaje no encontrado"));
    });

    // The home's badges: what the inbox and the activity tab would show as
    // unread right now.
    server.on("GET", QStringLiteral("/api/v3/social/pendientes"), [&server, w](StandinRequest& r) {
        QString me;
        if (auto no = refuse(server, r, &me)) return *no;
        int messages = 0, activity = 0;
        for (const Message& m : w->messages) messages += m.to == me && !m.leido;
        // An entry without "leida" counts as read, the same default the activity list uses, so
        // both report the same number.
        for (const Json& a : w->activity) activity += a.value("para", std::string()) == s(me) && !a.value("leida", true);
        return ok(Json{{"mensajes", messages}, {"actividad", activity}});
    });

    server.on("GET", QStringLiteral("/api/v3/social/actividad"), [&server, w](StandinRequest& r) {
        QString me;
        if (auto no = refuse(server, r, &me)) return *no;
        Json list = Json::array();
        int unread = 0;
        for (const Json& a : w->activity) {
            if (a.value("para", std::string()) != s(me)) continue;
            // Works on a copy, because "para" is removed from the answer but the stored entry
            // needs it to be found again.
            Json entry = a;
            entry.erase("para");
            entry["usuario"] = userCard(server, *w, QString::fromStdString(a.value("usuarioId", std::string())));
            if (!a.value("leida", true)) ++unread;
            list.push_back(entry);
        }
        return ok(Json{{"actividad", list}, {"noLeidas", unread}});
    });

    server.on("POST", QStringLiteral("/api/v3/social/actividad/leer"), [&server, w](StandinRequest& r) {
        QString me;
        if (auto no = refuse(server, r, &me)) return *no;
        // Marks all of the caller's entries at once and leaves those of other people alone.
        // Fetching the list does not do this.
        for (Json& a : w->activity)
            if (a.value("para", std::string()) == s(me)) a["leida"] = true;
        return ok();
    });

    server.on("POST", QStringLiteral("/api/v3/compartir"), [&server, w](StandinRequest& r) {
        QString me;
        if (auto no = refuse(server, r, &me)) return *no;
        const Json body = r.json().value_or(Json::object());
        const QString kind = QString::fromStdString(body.value("tipo", std::string()));
        const std::optional<Json> content = sharedContent(server, kind, body.value("referenciaId", Json()), me);
        if (!content) return failure(404, QStringLiteral("No se encontró lo que quieres compartir"));
        // The number also forms the token: 57 gives "comp57", and a message sent along with it
        // gets 58.
        const qint64 n = ++w->nextId;
        const std::string token = "comp" + std::to_string(n);
        const Json sender = userCard(server, *w, me);
        Json enlace = {{"token", token},
                       {"tipo", s(kind)},
                       {"contenido", *content},
                       {"remitente", Json{{"nombre", sender.value("nombre", std::string())}}},
                       {"mensaje", body.value("mensaje", Json())},
                       {"url", server.baseUrl().toStdString() + "/s/" + token}};
        // Must be set before the insert below, since the map keeps its own copy and the token
        // route answers from that.
        if (body.contains("previewInicioSegundos")) enlace["previewInicioSegundos"] = body["previewInicioSegundos"];
        w->shares.insert(QString::fromStdString(token), enlace);
        Json answer = {{"enlace", enlace}};
        if (body.contains("destinatario")) {
            // The recipient may be given as a user id or as a username.
            const QString to = QString::fromStdString(body.value("destinatario", std::string()));
            QString other;
            for (const QString& id : w->users)
                if (id == to || userCard(server, *w, id).value("username", std::string()) == s(to)) other = id;
            if (other.isEmpty() || other == me) return failure(404, QStringLiteral("Usuario no encontrado"));
            Message m;
            m.id = ++w->nextId;
            m.from = me;
            m.to = other;
            m.tipo = kind == QLatin1String("cancion") ? QStringLiteral("cancion") : QStringLiteral("compartido");
            m.texto = QString::fromStdString(body.value("mensaje", std::string()));
            // A song is kept as a song, so later reads rebuild a plain link from it. Other kinds
            // keep the whole share, token included.
            if (kind == QLatin1String("cancion")) m.cancion = *content;
            else m.enlace = enlace;
            w->messages << m;
            Json msg = messageJson(server, *w, m, me);
            // Gives the sender the full link with token and address, also for a song, whose
            // rebuilt link has neither. Setting "interno" touches only this answer and not the
            // stored share.
            msg["enlace"] = enlace;
            if (kind == QLatin1String("cancion")) msg["enlace"]["interno"] = true;
            answer["mensaje"] = msg;
            answer["racha"] = streak(*w, me, other, true);
        }
        return ok(answer);
    });

    // A share made above is readable by its token, without a session;
    // other tokens are the fixed demo ones.
    server.on("GET", QStringLiteral("/api/v3/compartir/{token}/datos"), [&server, w](StandinRequest& r) {
        const auto made = w->shares.constFind(r.params.value(QStringLiteral("token")));
        if (made != w->shares.constEnd()) return ok(Json{{"enlace", *made}});
        return demoShareData(server, r);
    });

    // What lets a shared song be heard: its audio address, without a session.
    server.on("GET", QStringLiteral("/api/v3/canciones/{id}/media-token"), [&server](StandinRequest& r) {
        const auto id = intOf(r.params.value(QStringLiteral("id")));
        // An id that is not a number and an id unknown to the catalogue end in the same 404.
        const auto song = id ? server.catalogue().song(*id) : std::nullopt;
        if (!song) return failure(404, QStringLiteral("Canción no encontrada"));
        return ok(Json{{"audio_url", server.baseUrl().toStdString() + song->value("audio_url", std::string())},
                       {"audio_format", song->value("formato", std::string("mp3"))},
                       {"mime_type", "audio/mpeg"},
                       {"portada_url", server.baseUrl().toStdString() + song->value("portada_url", std::string())},
                       {"expira", 600}});
    });
}
