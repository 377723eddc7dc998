// People: public profiles with their content tabs, followers and whom they
// follow, following and friendship, and the signed-in user's own profile,
// images, privacy and visible name.
#include "standin_catalogue.h"
#include "standin_route_helpers.h"
#include "standin_social_world.h"

using namespace standin;
using namespace standin::social;

namespace {
// Builds profiles and handles the relations between people, on the shared World and the server's
// catalogue. Follows and friend requests are directed pairs, friendships are undirected ones, and
// follower and following counts are worked out from the pairs on each request. profileJson() joins
// a person's card, the stored profile fields and these computed values into the view of the person
// asking. Edits write to the stored fields, and a new visible name also goes through
// keepVisibleName() to the account in the catalogue, so the next read shows the change in both
// places.
std::string s(const QString& t) { return t.toStdString(); }

// Puts the smaller id first so that a friendship has a single entry whoever asks. The comparison
// is numeric: "10" and "9" give ("9", "10") in either call order. It relies on the two ids being
// different numbers. Every access to friends has to go through this function, or a stored pair
// would not be found.
QPair<QString, QString> friendPair(const QString& a, const QString& b) {
    return a.toLongLong() < b.toLongLong() ? qMakePair(a, b) : qMakePair(b, a);
}

// A follow is stored as (follower, followed), so the followers of a person are the pairs with that
// id in second place.
int countFollowers(const World& w, const QString& id) {
    int n = 0;
    for (const auto& f : w.follows) n += f.second == id;
    return n;
}
// The mirror of countFollowers(): here the person stands in first place, as the one who follows.
int countFollowing(const World& w, const QString& id) {
    int n = 0;
    for (const auto& f : w.follows) n += f.first == id;
    return n;
}

// A request is stored as (sender, receiver), so the two lookups with swapped ids tell who asked
// whom. Friendship has no direction and is looked up through friendPair().
Json friendship(const World& w, const QString& me, const QString& other) {
    return Json{{"sonAmigos", w.friends.contains(friendPair(me, other))},
                {"solicitudRecibida", w.requests.contains(qMakePair(other, me))},
                {"solicitudMia", w.requests.contains(qMakePair(me, other))}};
}

// The publications a profile lists: each with its item and counters.
Json profilePublications(StandinServer& server, const World& w, const QString& me, const QString& id) {
    Json out = Json::array();
    // Publications are walked backwards, so the one added last is listed first.
    for (auto it = w.publications.crbegin(); it != w.publications.crend(); ++it) {
        const Publication& p = *it;
        if (p.autor != id) continue;
        Json item = publishedContent(server, p.tipo, p.referenciaId);
        // An item that yields no object is sent as an empty one, so "contenido" is an object in
        // every entry.
        if (!item.is_object()) item = Json::object();
        out.push_back(Json{{"id", p.id},
                           {"tipo", s(p.tipo)},
                           {"texto", s(p.texto)},
                           {"contenido", item},
                           {"meGusta", p.meGusta.size()},
                           {"comentarios", p.comentarios.size()},
                           {"agregadosFavoritos", 0},
                           {"esMia", p.autor == me},
                           {"puedeEliminar", p.autor == me}});
    }
    return out;
}

// What the person has favourited, in the order added, as the favourites
// routes hold it (the same list /usuario/favoritos gives its owner).
Json favouriteSongs(StandinServer& server, const QString& id) {
    return songsJson(server.catalogue(), server.catalogue().favouriteSongIds(id));
}

// A playlist without the "publica" flag counts as private and is left out. The owner gets the same
// filtered list here as everyone else.
Json publicPlaylists(StandinServer& server, const QString& id) {
    Json out = Json::array();
    for (const Json& p : server.catalogue().playlistsOfUser(id.toLongLong()))
        if (p.value("publica", false)) {
            // Listed without its songs, but with how many it holds.
            Json copy = p;
            // The count has to be taken before the songs are erased. A playlist without a song
            // list counts as 0.
            copy["canciones_count"] = copy.value("canciones", Json::array()).size();
            copy.erase("canciones");
            out.push_back(copy);
        }
    return out;
}

// The editor stores a family name; the profile names the choice.
std::string fontChoiceOf(const std::string& family) {
    static const std::pair<const char*, const char*> kChoices[] = {
        {"Nunito", "redonda"},   {"Barlow Condensed", "compacta"}, {"Orbitron", "techno"},
        {"Playfair Display", "elegante"}, {"Bebas Neue", "display"}, {"Cinzel", "leyenda"}};
    // Compares the whole name, with case: "Orbitron" gives "techno", but "orbitron" does not
    // match.
    for (const auto& [name, choice] : kChoices)
        if (family == name) return choice;
    // No stored font gives "clasica". A family outside the table is passed on unchanged, so a
    // value that is already a choice name also survives.
    return family.empty() ? "clasica" : family;
}

// Builds the profile in layers, where later ones win: the card, the stored fields, then the
// computed values. The order matters because the editor may store any key except "userId": a
// stored "seguidores" is overwritten by the real count below.
Json profileJson(StandinServer& server, const World& w, const QString& me, const QString& id) {
    Json p = userCard(server, w, id);
    const Json fields = w.profiles.value(id, Json::object());
    for (auto it = fields.begin(); it != fields.end(); ++it) p[it.key()] = it.value();
    // Runs after the stored fields are merged, so an address set in the editor is converted too. A
    // value that is not a string, such as null, is left as it is.
    for (const char* key : {"avatarUrl", "portadaUrl"})
        if (p.contains(key) && p[key].is_string()) p[key] = servedMediaUrl(server, p[key].get<std::string>());
    p["seguidores"] = countFollowers(w, id);
    p["seguidos"] = countFollowing(w, id);
    // Someone who never chose a setting shows whom they follow. The relations route uses the same
    // default, and the two must agree.
    p["mostrarSeguidos"] = w.showFollowing.value(id, true);
    p["esPropio"] = id == me;
    p["esMio"] = id == me;
    p["siguiendo"] = w.follows.contains(qMakePair(me, id));
    p["teSigue"] = w.follows.contains(qMakePair(id, me));
    // A person has no friendship with themselves, so their own profile goes without this key.
    if (id != me) p["amistad"] = friendship(w, me, id);
    // The names the profile screen reads, from what the editor stored.
    if (!p.contains("biografia")) p["biografia"] = fields.value("bio", std::string());
    // This and the biography are only filled in when the merged profile has no such key, so a
    // value stored directly under the screen's name takes precedence over the one derived from the
    // editor's.
    if (!p.contains("fuentePerfil")) p["fuentePerfil"] = fontChoiceOf(fields.value("fuente", std::string()));
    // The editor sends the song's id as the song map held it: a number, or
    // its text for a song taken from the search results.
    if (!p.contains("cancionIdentidad"))
        if (const auto songId = intOf(fields.value("cancionIdentidadId", Json())))
            if (const auto song = server.catalogue().song(*songId))
                p["cancionIdentidad"] = *song;
    // Counted directly, since building the full list would look up the content of each publication
    // just to get its size.
    int shared = 0;
    for (const Publication& pub : w.publications) shared += pub.autor == id;
    p["publicaciones"] = shared;
    p["favoritos"] = server.catalogue().favouriteSongIds(id).size();
    // Counts public playlists only, so the number matches the tab that lists them.
    p["playlists"] = publicPlaylists(server, id).size();
    return p;
}

// A saved visible name is the account's name too: the account's own
// profile (/usuario/perfil) reads it back.
void keepVisibleName(StandinServer& server, const QString& me, const QString& name) {
    const QString trimmed = name.trimmed();
    const auto id = intOf(me);
    // This is a copy of the account, so the changed name takes effect only through updateUser()
    // below.
    auto user = id ? server.catalogue().userById(*id) : std::nullopt;
    // A blank name or an unknown account is ignored without an error. The caller is not told, so a
    // route that must refuse a blank name has to check it first.
    if (trimmed.isEmpty() || !user) return;
    (*user)["nombre"] = trimmed.toStdString();
    server.catalogue().updateUser(*id, *user);
}

// Only the active accessory and the number of messages sent depend on the person; the other values
// are the same for everyone. The fixed best streak of 9 is also the lowest "mejor" the messaging
// routes report, and the next reward fits it: 9 days plus 5 to go makes 14.
Json rewards(const World& w, const QString& id) {
    int sent = 0;
    for (const Message& m : w.messages) sent += m.from == id;
    // One accessory a person: crown, aurora, flame, none, legend.
    static const char* kActive[] = {"corona", "aurora", "llama", "ninguno", "leyenda"};
    const qint64 n = id.toLongLong();
    // The range check protects the array access: ids 1 to 5 map to places 0 to 4, so id 3 gets
    // "llama". Other numbers, and text that is not a number and so converts to 0, get "ninguno".
    const char* active = n >= 1 && n <= 5 ? kActive[n - 1] : "ninguno";
    return Json{{"accesorioActivo", active},
                {"desbloqueados", Json::array({Json{{"id", "corona"}, {"nombre", "Corona"}},
                                               Json{{"id", "aurora"}, {"nombre", "Aurora"}},
                                               Json{{"id", "llama"}, {"nombre", "Llama"}}})},
                {"fuentes", Json::array({Json{{"id", "redonda"}, {"nombre", "Redonda"}},
                                         Json{{"id", "compacta"}, {"nombre", "Compacta"}},
                                         Json{{"id", "techno"}, {"nombre", "Techno"}},
                                         Json{{"id", "elegante"}, {"nombre", "Elegante"}},
                                         Json{{"id", "display"}, {"nombre", "Display"}},
                                         Json{{"id", "leyenda"}, {"nombre", "Leyenda"}}})},
                {"entradas", Json::array({Json{{"id", "desvanecer"}, {"nombre", "Desvanecer"}}})},
                {"estilos", Json::array({Json{{"id", "neon"}, {"nombre", "Neón intenso"}}})},
                {"mejor", 9},
                {"proximo", Json{{"dias", 14}, {"faltan", 5}, {"nombre", "Aura"}}},
                {"mensajes", sent},
                {"canciones", 3},
                {"playlists", 1}};
}
}  // namespace

void standin::social::registerPeopleRoutes(StandinServer& server, std::shared_ptr<World> w) {
    server.on("GET", QStringLiteral("/api/v3/social/perfiles"), [&server, w](StandinRequest& r) {
        QString me;
        if (auto no = refuse(server, r, &me)) return *no;
        const QString q = r.queryValue(QStringLiteral("q")).trimmed().toLower();
        Json list = Json::array();
        for (const QString& id : w->users) {
            if (id == me) continue;
            // The whole profile is built before the search, so the match runs on the names as they
            // are shown, after stored fields have been merged.
            const Json p = profileJson(server, *w, me, id);
            const QString name = QString::fromStdString(p.value("username", "") + " " + p.value("nombre", ""));
            if (q.isEmpty() || name.toLower().contains(q)) list.push_back(p);
        }
        return ok(Json{{"perfiles", list}});
    });

    server.on("GET", QStringLiteral("/api/v3/social/perfiles/{id}"), [&server, w](StandinRequest& r) {
        QString me;
        if (auto no = refuse(server, r, &me)) return *no;
        const QString id = r.params.value(QStringLiteral("id"));
        if (!knownUser(*w, id)) return failure(404, QStringLiteral("Perfil no encontrado"));
        // Friendship is given beside the profile as well as inside it. For the caller's own id
        // only this outer one is present.
        Json answer = {{"perfil", profileJson(server, *w, me, id)},
                       {"recompensas", rewards(*w, id)},
                       {"amistad", friendship(*w, me, id)}};
        // The full profile also carries its content lists.
        if (r.queryValue(QStringLiteral("ligero")) != QLatin1String("1")) {
            // The same builders as in the content route, but here the lists are sent whole,
            // without a limit. With "ligero" set to 1 these three keys are absent, not empty.
            answer["contenido"] = profilePublications(server, *w, me, id);
            answer["favoritos"] = favouriteSongs(server, id);
            answer["playlists"] = publicPlaylists(server, id);
        }
        return ok(answer);
    });

    server.on("GET", QStringLiteral("/api/v3/social/perfiles/{id}/contenido"), [&server, w](StandinRequest& r) {
        QString me;
        if (auto no = refuse(server, r, &me)) return *no;
        const QString id = r.params.value(QStringLiteral("id"));
        if (!knownUser(*w, id)) return failure(404, QStringLiteral("Perfil no encontrado"));
        const QString kind = r.queryValue(QStringLiteral("tipo"));
        Json items;
        if (kind == QLatin1String("compartidos")) items = profilePublications(server, *w, me, id);
        else if (kind == QLatin1String("favoritos")) items = favouriteSongs(server, id);
        else if (kind == QLatin1String("playlists")) items = publicPlaylists(server, id);
        else return failure(400, QStringLiteral("Tipo de contenido no válido"));
        // At least one item is allowed through, so a limit of 0 or below acts as 1. Surplus items
        // are dropped from the end: of 25 publications with a limit of 20, the five oldest go.
        const int limit = std::max(1, intQuery(r, QStringLiteral("limite"), 20));
        while (int(items.size()) > limit) items.erase(items.end() - 1);
        return ok(Json{{"items", items}, {"pagina", intQuery(r, QStringLiteral("pagina"), 1)}});
    });

    server.on("GET", QStringLiteral("/api/v3/social/perfiles/{id}/relaciones"), [&server, w](StandinRequest& r) {
        QString me;
        if (auto no = refuse(server, r, &me)) return *no;
        const QString id = r.params.value(QStringLiteral("id"));
        if (!knownUser(*w, id)) return failure(404, QStringLiteral("Perfil no encontrado"));
        const QString kind = r.queryValue(QStringLiteral("tipo"));
        if (kind != QLatin1String("seguidores") && kind != QLatin1String("seguidos"))
            return failure(400, QStringLiteral("Tipo de relación no válido"));
        const bool followers = kind == QLatin1String("seguidores");
        // The setting hides whom a person follows, never their followers, and never from the
        // person themselves. The answer is a success with "oculto" set, so a hidden list can be
        // told from an empty one.
        if (!followers && id != me && !w->showFollowing.value(id, true))
            return ok(Json{{"usuarios", Json::array()}, {"oculto", true}});
        Json list = Json::array();
        for (const QString& other : w->users) {
            // The pair is read in opposite directions: for followers the other person comes first,
            // for followed people the profile's owner does.
            const bool related = followers ? w->follows.contains(qMakePair(other, id)) : w->follows.contains(qMakePair(id, other));
            if (!related) continue;
            Json card = userCard(server, *w, other);
            // Says whether the caller follows this person, which is separate from how the person
            // relates to the profile being viewed.
            card["siguiendo"] = w->follows.contains(qMakePair(me, other));
            list.push_back(card);
        }
        return ok(Json{{"usuarios", list}});
    });

    server.on("POST", QStringLiteral("/api/v3/social/perfiles/{id}/seguir"), [&server, w](StandinRequest& r) {
        QString me;
        if (auto no = refuse(server, r, &me)) return *no;
        const QString id = r.params.value(QStringLiteral("id"));
        if (!knownUser(*w, id)) return failure(404, QStringLiteral("Perfil no encontrado"));
        if (id == me) return failure(400, QStringLiteral("No puedes seguirte a ti mismo"));
        const Json body = r.json().value_or(Json::object());
        const Json follow = body.value("seguir", Json());
        // Only a JSON boolean is accepted. An absent key reads as null and is refused here, as are
        // 1 and "true", so a malformed request can't be taken for an unfollow.
        if (!follow.is_boolean()) return failure(400, QStringLiteral("Falta seguir"));
        // The notice goes out only when the pair is new, so repeating a follow does not tell the
        // person twice. Unfollowing someone who is not followed changes nothing.
        if (follow.get<bool>() && !w->follows.contains(qMakePair(me, id))) {
            w->follows.insert(qMakePair(me, id));
            w->tell(server, id, "seguimiento", me);
        } else if (!follow.get<bool>()) {
            w->follows.remove(qMakePair(me, id));
        }
        // Read back after the change, so the button and the counter show the state actually
        // stored.
        return ok(Json{{"siguiendo", w->follows.contains(qMakePair(me, id))}, {"seguidores", countFollowers(*w, id)}});
    });

    server.on("POST", QStringLiteral("/api/v3/social/perfiles/{id}/amistad"), [&server, w](StandinRequest& r) {
        QString me;
        if (auto no = refuse(server, r, &me)) return *no;
        const QString id = r.params.value(QStringLiteral("id"));
        if (!knownUser(*w, id) || id == me) return failure(404, QStringLiteral("Perfil no encontrado"));
        const QString action = QString::fromStdString(r.json().value_or(Json::object()).value("accion", std::string()));
        if (action == QLatin1String("solicitar")) {
            // Asking someone who has already asked the caller works as accepting: their request is
            // removed and the friendship made, so no two crossing requests are left open.
            // Otherwise a request is added, unless the two are already friends.
            if (w->requests.contains(qMakePair(id, me))) {
                w->requests.remove(qMakePair(id, me));
                w->friends.insert(friendPair(me, id));
            } else if (!w->friends.contains(friendPair(me, id))) {
                w->requests.insert(qMakePair(me, id));
            }
        } else if (action == QLatin1String("cancelar")) {
            // Withdraws only the caller's own request; one received from the other person stays.
            w->requests.remove(qMakePair(me, id));
        } else if (action == QLatin1String("aceptar")) {
            // The removal doubles as the check: it reports whether a request from the other person
            // existed. Without one the answer is 409, so nobody can become a friend by accepting
            // alone.
            if (!w->requests.remove(qMakePair(id, me))) return failure(409, QStringLiteral("No hay solicitud que aceptar"));
            w->friends.insert(friendPair(me, id));
        } else if (action == QLatin1String("eliminar")) {
            // Either of the two can end the friendship, as friendPair() gives the same entry for
            // both. If there was none, the call still succeeds.
            w->friends.remove(friendPair(me, id));
        } else {
            return failure(400, QStringLiteral("Acción de amistad no válida"));
        }
        return ok(Json{{"amistad", friendship(*w, me, id)}});
    });

    server.on("PUT", QStringLiteral("/api/v3/social/mi-perfil"), [&server, w](StandinRequest& r) {
        QString me;
        if (auto no = refuse(server, r, &me)) return *no;
        Json& p = w->profiles[me];
        const Json body = r.json().value_or(Json::object());
        // Merges key by key, so fields not sent keep their stored value. "userId" is skipped
        // because stored fields are laid over the card, where it could replace the person's
        // identity.
        for (auto it = body.begin(); it != body.end(); ++it)
            if (it.key() != "userId") p[it.key()] = it.value();
        // The loop above has already stored the name in the profile; this also passes it to the
        // account. A value that is not text is not passed on.
        if (const auto name = body.find("nombreVisible"); name != body.end() && name->is_string())
            keepVisibleName(server, me, QString::fromStdString(name->get<std::string>()));
        return ok(Json{{"perfil", profileJson(server, *w, me, me)}});
    });

    server.on("POST", QStringLiteral("/api/v3/social/mi-perfil/media/{kind}"), [&server, w](StandinRequest& r) {
        QString me;
        if (auto no = refuse(server, r, &me)) return *no;
        const QString kind = r.params.value(QStringLiteral("kind"));
        if (kind != QLatin1String("avatar") && kind != QLatin1String("portada"))
            return failure(400, QStringLiteral("Tipo de imagen no válido"));
        for (const FormPart& part : parseMultipart(r)) {
            if (part.name != QLatin1String("archivo")) continue;
            // The counter gives each upload its own name, such as avatar_3_88.jpg for user 3, so a
            // new image does not overwrite the previous one.
            const QString name = QStringLiteral("%1_%2_%3.jpg").arg(kind, me).arg(++w->nextId);
            w->images.insert(name, part.data);
            // Returns at the first matching part, so further files in the form are ignored. The
            // profile itself is not changed here: the address reaches it when it is saved through
            // the profile route.
            return ok(Json{{"url", server.baseUrl().toStdString() + "/media/social/" + s(name)}});
        }
        return failure(400, QStringLiteral("Falta el archivo"));
    });

    server.on("PUT", QStringLiteral("/api/v3/social/mi-perfil/privacidad"), [&server, w](StandinRequest& r) {
        QString me;
        if (auto no = refuse(server, r, &me)) return *no;
        const Json v = r.json().value_or(Json::object()).value("mostrarSeguidos", Json());
        // As with following, an absent or non-boolean value is refused, so a faulty request can't
        // change who sees the list.
        if (!v.is_boolean()) return failure(400, QStringLiteral("Falta mostrarSeguidos"));
        w->showFollowing[me] = v.get<bool>();
        return ok(Json{{"mostrarSeguidos", v.get<bool>()}});
    });

    server.on("PUT", QStringLiteral("/api/v3/social/mi-cuenta"), [&server, w](StandinRequest& r) {
        QString me;
        if (auto no = refuse(server, r, &me)) return *no;
        const QString name = QString::fromStdString(r.json().value_or(Json::object()).value("nombreVisible", std::string()));
        // Checked here because keepVisibleName() would ignore a blank name silently, after the
        // profile had already taken it.
        if (name.trimmed().isEmpty()) return failure(400, QStringLiteral("El nombre no puede estar vacío"));
        // The profile and the account are separate stores, so the name has to be written to both.
        w->profiles[me]["nombreVisible"] = s(name);
        keepVisibleName(server, me, name);
        return ok(Json{{"usuario", userCard(server, *w, me)}});
    });
}
