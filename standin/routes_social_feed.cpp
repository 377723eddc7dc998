// The following feed: publications of the people a user follows (and the
// user's own), their likes and comments, and the social view of a playlist.
#include "standin_catalogue.h"
#include "standin_route_helpers.h"
#include "standin_social_world.h"

using namespace standin;
using namespace standin::social;

namespace {
std::string s(const QString& t) { return t.toStdString(); }

Json content(StandinServer& server, const Publication& p) { return publishedContent(server, p.tipo, p.referenciaId); }

// `me` is the viewer, not the author, and decides `meGustaMio` and `esMia`, so the same
// publication gives different JSON to different users. `agregadosFavoritos` is derived from the id
// rather than counted (id 7 gives 1), and `fecha` is the same for all publications.
Json publicationJson(StandinServer& server, const World& w, const Publication& p, const QString& me) {
    // The feed reads `usuario`, `meGustaMio` and the counts `meGusta`,
    // `comentarios`, `agregadosFavoritos`; `autor` and `meGustas` stay for
    // older readers.
    return Json{{"id", p.id},
                {"usuario", userCard(server, w, p.autor)},
                {"autor", userCard(server, w, p.autor)},
                {"tipo", s(p.tipo)},
                {"referenciaId", p.referenciaId},
                {"texto", s(p.texto)},
                {"contenido", content(server, p)},
                {"meGustas", p.meGusta.size()},
                {"meGusta", p.meGusta.size()},
                {"meGustaMio", p.meGusta.contains(me)},
                {"comentarios", p.comentarios.size()},
                {"agregadosFavoritos", p.id % 3},
                {"esMia", p.autor == me},
                {"fecha", "2026-12-31T09:00:00Z"}};
}

// The publication a viewer may see (their own or a followed person's).
Publication* visible(World& w, const QString& idText, const QString& me) {
    // Returns null alike for an id that isn't a number, an unknown id and a publication the viewer
    // may not see, so callers answer 404 without revealing which it was. The pointer leads into
    // `w.publications` itself: edits through it are lasting, and it must not be used after that
    // list changes.
    bool okId = false;
    const qint64 id = idText.toLongLong(&okId);
    if (!okId) return nullptr;
    // The follow pair is ordered (follower, followed), so being followed by the author is not
    // enough to see the publication.
    for (Publication& p : w.publications)
        if (p.id == id && (p.autor == me || w.follows.contains(qMakePair(me, p.autor)))) return &p;
    return nullptr;
}
}  // namespace

// The handlers share one World through their copies of the pointer, so a like or comment made by
// one is seen by the next. The server is captured by reference and must outlive them. Each handler
// calls `refuse` first, which either supplies the reply to send back or leaves the caller's id in
// `me`.
void standin::social::registerFeedRoutes(StandinServer& server, std::shared_ptr<World> w) {
    server.on("GET", QStringLiteral("/api/v3/social/feed"), [&server, w](StandinRequest& r) {
        QString me;
        if (auto no = refuse(server, r, &me)) return *no;
        Json list = Json::array();
        // New publications are appended, so walking backwards lists the latest first. The test is
        // the same one `visible` applies; the two must change together, or the feed would show
        // items that can't be liked or opened.
        for (auto it = w->publications.crbegin(); it != w->publications.crend(); ++it)
            if (it->autor == me || w->follows.contains(qMakePair(me, it->autor)))
                list.push_back(publicationJson(server, *w, *it, me));
        return ok(Json{{"publicaciones", list}});
    });

    server.on("POST", QStringLiteral("/api/v3/social/publicaciones"), [&server, w](StandinRequest& r) {
        QString me;
        if (auto no = refuse(server, r, &me)) return *no;
        const Json body = r.json().value_or(Json::object());
        Publication p;
        // Publications and comments draw from the same counter. The id is taken before the checks
        // below, so a refused request leaves a gap: with the counter at 10, a refusal uses 11 and
        // the next publication gets 12.
        p.id = ++w->nextId;
        p.autor = me;
        p.tipo = QString::fromStdString(body.value("tipo", std::string()));
        // A missing or unreadable reference becomes 0 and is left to the content check below to
        // accept or refuse.
        p.referenciaId = intOf(body.value("referenciaId", Json())).value_or(0);
        p.texto = QString::fromStdString(body.value("texto", std::string()));
        if (body.value("audiencia", std::string()) != "seguidores")
            return failure(400, QStringLiteral("Audiencia no válida"));
        // Must run before the append, so that a publication whose type and reference lead to no
        // content isn't stored.
        if (content(server, p).is_null()) return failure(404, QStringLiteral("No se encontró lo que quieres publicar"));
        w->publications << p;
        return ok(Json{{"publicacion", publicationJson(server, *w, p, me)}});
    });

    server.on("DELETE", QStringLiteral("/api/v3/social/publicaciones/{id}"), [&server, w](StandinRequest& r) {
        QString me;
        if (auto no = refuse(server, r, &me)) return *no;
        Publication* p = visible(*w, r.params.value(QStringLiteral("id")), me);
        // `visible` also lets through publications of followed people, so authorship needs its own
        // test here. Someone else's publication gets the same 404 as a missing one.
        if (!p || p->autor != me) return failure(404, QStringLiteral("Publicación no encontrada"));
        // The id is copied out because `p` points into the list that `removeIf` is about to
        // rearrange.
        const qint64 id = p->id;
        w->publications.removeIf([id](const Publication& x) { return x.id == id; });
        return ok();
    });

    server.on("POST", QStringLiteral("/api/v3/social/publicaciones/{id}/me-gusta"), [&server, w](StandinRequest& r) {
        QString me;
        if (auto no = refuse(server, r, &me)) return *no;
        Publication* p = visible(*w, r.params.value(QStringLiteral("id")), me);
        if (!p) return failure(404, QStringLiteral("Publicación no encontrada"));
        // An absent field comes back as null and fails the boolean test, as does the text "true",
        // so a malformed request isn't taken for an unlike.
        const Json like = r.json().value_or(Json::object()).value("meGusta", Json());
        if (!like.is_boolean()) return failure(400, QStringLiteral("Falta meGusta"));
        // Only the change from not liked to liked notifies the author; repeating a like changes
        // nothing and sends nothing. Removing a like that isn't there is harmless.
        if (like.get<bool>() && !p->meGusta.contains(me)) {
            p->meGusta.insert(me);
            w->tell(server, p->autor, "me_gusta", me);
        } else if (!like.get<bool>()) {
            p->meGusta.remove(me);
        }
        // Here `meGusta` is the caller's own like as a boolean, whereas in the publication JSON
        // the same name holds the count.
        return ok(Json{{"meGusta", p->meGusta.contains(me)}, {"meGustas", p->meGusta.size()}});
    });

    server.on("GET", QStringLiteral("/api/v3/social/publicaciones/{id}/comentarios"), [&server, w](StandinRequest& r) {
        QString me;
        if (auto no = refuse(server, r, &me)) return *no;
        Publication* p = visible(*w, r.params.value(QStringLiteral("id")), me);
        if (!p) return failure(404, QStringLiteral("Publicación no encontrada"));
        Json list = Json::array();
        for (const Json& c : p->comentarios) {
            // Works on a copy, so the author card and the viewer's flags stay out of the stored
            // comment, which keeps just the author's id.
            Json entry = c;
            const QString author = QString::fromStdString(c.value("autorId", std::string()));
            entry["autor"] = userCard(server, *w, author);
            entry["usuario"] = entry["autor"];
            entry["comentario"] = c.value("texto", std::string());
            entry["esMio"] = author == me;
            // The names the profile's comment sheet reads.
            entry["comentario"] = c.value("texto", std::string());
            entry["usuario"] = entry["autor"];
            // The publication's author may remove other people's comments under it. The DELETE
            // handler below applies the same rule, so the two have to stay in step.
            entry["puedeEliminar"] = author == me || p->autor == me;
            list.push_back(entry);
        }
        return ok(Json{{"comentarios", list}});
    });

    server.on("POST", QStringLiteral("/api/v3/social/publicaciones/{id}/comentarios"), [&server, w](StandinRequest& r) {
        QString me;
        if (auto no = refuse(server, r, &me)) return *no;
        Publication* p = visible(*w, r.params.value(QStringLiteral("id")), me);
        if (!p) return failure(404, QStringLiteral("Publicación no encontrada"));
        const std::string text = r.json().value_or(Json::object()).value("comentario", std::string());
        // Trimming serves only this test; the text is stored as sent, outer spaces included.
        if (QString::fromStdString(text).trimmed().isEmpty()) return failure(400, QStringLiteral("El comentario está vacío"));
        // The id is drawn after the checks, so a refused comment doesn't use one up. This short
        // form is also what the answer carries, without the card and flags that the GET adds.
        const Json c = {{"id", ++w->nextId}, {"autorId", s(me)}, {"texto", text}};
        p->comentarios << c;
        w->tell(server, p->autor, "comentario", me);
        return ok(Json{{"comentario", c}});
    });

    server.on("DELETE", QStringLiteral("/api/v3/social/publicaciones/{id}/comentarios/{cid}"), [&server, w](StandinRequest& r) {
        QString me;
        if (auto no = refuse(server, r, &me)) return *no;
        Publication* p = visible(*w, r.params.value(QStringLiteral("id")), me);
        const auto cid = intOf(r.params.value(QStringLiteral("cid")));
        if (!p || !cid) return failure(404, QStringLiteral("Comentario no encontrado"));
        for (int i = 0; i < p->comentarios.size(); ++i) {
            const Json& c = p->comentarios[i];
            if (c.value("id", qint64(-1)) != *cid) continue;
            // Allowed for the comment's author or the publication's author; anyone else gets the
            // same 404 as for an unknown comment.
            if (c.value("autorId", std::string()) != s(me) && p->autor != me)
                return failure(404, QStringLiteral("Comentario no encontrado"));
            // `c` refers to the element being removed and is invalid from here on. Returning at
            // once also avoids going on with shifted indexes.
            p->comentarios.removeAt(i);
            return ok();
        }
        return failure(404, QStringLiteral("Comentario no encontrado"));
    });

    server.on("GET", QStringLiteral("/api/v3/social/playlists/{id}"), [&server, w](StandinRequest& r) {
        QString me;
        if (auto no = refuse(server, r, &me)) return *no;
        const auto id = intOf(r.params.value(QStringLiteral("id")));
        // An id that can't be read skips the catalogue and joins the not-found case.
        std::optional<Json> p = id ? server.catalogue().playlist(*id) : std::nullopt;
        if (!p) return failure(404, QStringLiteral("Playlist no encontrada"));
        const QString owner = QString::number(p->value("usuario_id", qint64(0)));
        // A private playlist opens only for its owner, and others get the same answer as for one
        // that doesn't exist. Following the owner makes no difference here.
        if (!p->value("publica", false) && owner != me) return failure(404, QStringLiteral("Playlist no encontrada"));
        // Entries that don't read as integers are skipped rather than failing the whole playlist.
        QList<qint64> ids;
        for (const Json& v : p->value("canciones", Json::array()))
            if (const auto n = intOf(v)) ids << *n;
        // The playlist page reads the title ("nombre", else "titulo"), the
        // owner by id (text) and by name, as the playlist routes give them.
        Json out = *p;
        out["titulo"] = out.value("nombre", std::string());
        // Replaces the plain song ids copied from the catalogue entry with full songs; `out` is a
        // copy, so the catalogue keeps its ids.
        out["canciones"] = songsJson(server.catalogue(), ids);
        out["userId"] = owner.toStdString();
        out["username"] = userCard(server, *w, owner).value("username", std::string());
        return ok(Json{{"playlist", out}});
    });
}
