#include "standin_social_world.h"
#include "standin_catalogue.h"
#include "standin_route_helpers.h"
#include "standin_routes.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>

namespace standin::social {

namespace {
std::string s(const QString& t) { return t.toStdString(); }

// Ids and kinds are plain ASCII, so Latin-1 reads them; the text has accents and emoji and must be
// read as UTF-8. Fields not set here keep their defaults: unread, no reply, no image, null song
// and link.
Message message(qint64 id, const char* from, const char* to, const char* tipo, const char* texto) {
    Message m;
    m.id = id;
    m.from = QString::fromLatin1(from);
    m.to = QString::fromLatin1(to);
    m.tipo = QString::fromLatin1(tipo);
    m.texto = QString::fromUtf8(texto);
    return m;
}

// pedro's chats: one of five mixed messages with carlos (text, a reply, an
// image, a song kept in the chat, a playlist, reactions; a streak of six
// days that reaches "Llama" at the next send), 200 texts with lucía and
// 5,000 with demo, for long lists.
template <class SongOf>
void seedPedro(StandinServer& server, World& w, const SongOf& song) {
    // The id grows before use, so this chat takes 101 to 105. The two long chats below start from
    // 1,000,000 and 2,000,000, which keeps the three ranges apart.
    qint64 id = 100;
    Message a = message(++id, "2", "5", "texto", "¿Vienes al concierto del sábado? 🎸");
    a.leido = true;
    Message b = message(++id, "5", "2", "texto", "¡Claro! Llevo la lista para el camino");
    // A reply points at its message by id, so the message it answers has to be built first.
    b.respondeAId = a.id;
    b.leido = true;
    b.reacciones[QStringLiteral("corazon")] = {QStringLiteral("2")};
    Message c = message(++id, "2", "5", "imagen", "Así quedó el escenario");
    c.imagenUrl = QStringLiteral("/media/covers/5.jpg");
    c.reacciones[QStringLiteral("fuego")] = {QStringLiteral("2"), QStringLiteral("5")};
    c.reacciones[QStringLiteral("sorpresa")] = {QStringLiteral("5")};
    c.leido = true;
    Message d = message(++id, "5", "2", "cancion", "Esta va primero");
    d.cancion = song(4);
    d.leido = true;
    Message e = message(++id, "2", "5", "compartido", "");
    // A catalogue without playlist 2 must not stop the seeding: the share then falls back to a
    // fixed title and an empty cover.
    const std::optional<Json> list = server.catalogue().playlist(2);
    // The catalogue names a playlist under "nombre", while the share carries the same name under
    // "titulo".
    e.enlace = Json{{"tipo", "playlist"},
                    {"contenido", Json{{"id", 2},
                                       {"titulo", list ? list->value("nombre", std::string()) : std::string("Playlist")},
                                       {"artista", ""},
                                       {"portada_url", list ? list->value("portada_url", std::string()) : std::string()}}}};
    w.messages << a << b << c << d << e;
    const char* lines[] = {"¿Qué escuchas hoy?", "Un disco de jazz de los 60", "Pásame el enlace", "Ahí va", "Gracias 🙌",
                           "Esta canción me recuerda al verano pasado y a aquel viaje largo por la costa"};
    id = 1000000;
    for (int i = 0; i < 200; ++i) {
        // Speakers take turns: user 3 writes at even i, user 5 at odd i.
        Message m = message(++id, i % 2 ? "5" : "3", i % 2 ? "3" : "5", "texto", lines[i % 6]);
        // The last two stay unread. Index 198 goes from 3 to 5 and index 199 from 5 to 3, so both
        // sides have one unread message.
        m.leido = i < 198;
        w.messages << m;
    }
    id = 2000000;
    for (int i = 0; i < 5000; ++i) {
        // User 5 writes when i is a multiple of 3 and user 4 otherwise, which gives runs of two
        // messages from the same person.
        Message m = message(++id, i % 3 ? "4" : "5", i % 3 ? "5" : "4", "texto", lines[i % 6]);
        // The six lines repeat, so a running number from 1 to 5000 keeps the texts distinct and
        // shows the position in the list.
        m.texto += QStringLiteral(" · %1").arg(i + 1);
        m.leido = true;
        w.messages << m;
    }
}

// Seeded entries share one fixed date, so the world looks the same after a reset; tell() stamps
// the real time instead. Both must write the same keys.
Json activityEntry(qint64 id, const char* para, const char* tipo, const char* quien, const char* texto, bool leida) {
    return Json{{"id", id},       {"para", para},   {"tipo", tipo}, {"usuarioId", quien},
                {"texto", texto}, {"leida", leida}, {"fecha", "2026-12-30T18:00:00Z"}};
}
}  // namespace

// The username is written into the text when the event happens, so a later change of name leaves
// old entries as they were.
void World::tell(const StandinServer& server, const QString& to, const char* tipo, const QString& from) {
    if (to == from) return;
    const std::string who = userCard(server, *this, from).value("username", std::string());
    const std::string kind = tipo;
    // Only follows and comments have wording of their own; other kinds, "me_gusta" among them,
    // read as a like.
    const std::string text = kind == "seguimiento"  ? who + " empezó a seguirte"
                             : kind == "comentario" ? who + " comentó tu publicación"
                                                    : "A " + who + " le gustó tu publicación";
    // The new id is the last entry's plus one, or 1 in an empty list; after the eight seeded
    // entries it is 9. This gives unique ids only while the list stays in ascending id order with
    // new entries at its end.
    activity << Json{{"id", activity.isEmpty() ? qint64(1) : activity.last().value("id", qint64(0)) + 1},
                     {"para", to.toStdString()},
                     {"tipo", kind},
                     {"usuarioId", from.toStdString()},
                     {"texto", text},
                     {"leida", false},
                     {"fecha", QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString()}};
}

// Assigning a fresh World first drops what the routes added since the last seed: images, shares,
// video counters and streak growth marks. The rest then fills empty containers, with users first
// because the profile loop walks them.
void World::seed(StandinServer& server) {
    *this = World();
    // Ids are numbers in the catalogue and decimal strings everywhere in the world.
    for (const Json& u : server.catalogue().users()) users << QString::number(u.value("id", qint64(0)));
    const auto pair = [](const char* a, const char* b) { return qMakePair(QString::fromLatin1(a), QString::fromLatin1(b)); };
    // ana and carlos follow each other and are friends; lucía and ana follow
    // each other and lucía has asked for friendship; demo follows ana without
    // being followed back; pedro follows ana and hides whom he follows.
    follows = {pair("1", "2"), pair("2", "1"), pair("1", "3"), pair("3", "1"),
               pair("3", "4"), pair("4", "1"), pair("5", "1"), pair("2", "5")};
    // A friendship is stored once with the lower id first, unlike follows and requests, where the
    // order of the pair carries the direction.
    friends = {pair("1", "2")};
    requests = {pair("3", "1")};
    const char* bios[] = {"Siempre con auriculares.", "Rock de carretera y café.", "Pop por la mañana, jazz por la noche.",
                          "Cuenta de pruebas.", "Escucho de todo."};
    // Each person writes their name in another family.
    const char* fonts[] = {"Orbitron", "Nunito", "Playfair Display", "Cinzel", "Bebas Neue", "Barlow Condensed"};
    // Bios exist for the first five users and later ones get an empty one. Fonts and pictures wrap
    // after six: the user at index 6 gets cover 1 and the first font again.
    for (int i = 0; i < users.size(); ++i) {
        const QString id = users[i];
        const std::optional<Json> u = server.catalogue().userById(id.toLongLong());
        Json p = {{"nombreVisible", u ? u->value("nombre", std::string()) : std::string()},
                  {"bio", i < 5 ? bios[i] : ""},
                  // Made absolute when served: the world may be seeded before
                  // the server has its port.
                  {"avatarUrl", "/media/covers/" + std::to_string(i % 6 + 1) + ".jpg"},
                  {"portadaUrl", "/media/covers/artista_" + std::to_string(i % 6 + 1) + ".png"},
                  {"cancionIdentidadId", i + 1},
                  {"fuente", fonts[i % 6]}};
        profiles.insert(id, p);
        // The setting is stored for each user, so a lookup finds an entry even for those who hide
        // nothing.
        showFollowing.insert(id, id != QLatin1String("5"));
    }
    // An unknown song becomes an empty object rather than null, so a song message holds an object
    // whatever the catalogue contains.
    const auto song = [&](qint64 id) { return sharedSong(server, id).value_or(Json::object()); };
    Message m1 = message(1, "2", "1", "texto", "¿Has escuchado lo nuevo de Lucía Berrocal?");
    m1.leido = true;
    Message m2 = message(2, "1", "2", "cancion", "Esta es la que te decía");
    m2.cancion = song(3);
    m2.respondeAId = 1;
    m2.leido = true;
    m2.reacciones[QStringLiteral("corazon")] = {QStringLiteral("2")};
    Message m3 = message(3, "2", "1", "imagen", "Mira la portada del vinilo");
    m3.imagenUrl = server.baseUrl() + QStringLiteral("/media/covers/2.jpg");
    m3.reacciones[QStringLiteral("risa")] = {QStringLiteral("1")};
    m3.reacciones[QStringLiteral("fuego")] = {QStringLiteral("1"), QStringLiteral("2")};
    Message m4 = message(4, "3", "1", "texto", "¡Hola, Ana! ¿Me pasas tu lista de jazz?");
    Message m5 = message(5, "4", "2", "texto", "Hola, Carlos");
    // This replaces the whole list, so it has to come before seedPedro, which appends to it.
    messages = {m1, m2, m3, m4, m5};
    seedPedro(server, *this, song);
    // Keys go through pairKey, so naming "5" before "2" still files the streak under "2|5".
    streaks = {{pairKey(QStringLiteral("1"), QStringLiteral("2")), 5}, {pairKey(QStringLiteral("1"), QStringLiteral("3")), 1},
               {pairKey(QStringLiteral("5"), QStringLiteral("2")), 6}, {pairKey(QStringLiteral("5"), QStringLiteral("3")), 2}};
    growOnSend = {pairKey(QStringLiteral("5"), QStringLiteral("2"))};
    // The kinds the activity tab words: "seguimiento", "comentario",
    // "favorito"; any other reads as a like.
    activity = {activityEntry(1, "1", "seguimiento", "5", "pedro empezó a seguirte", false),
                activityEntry(2, "1", "me_gusta", "2", "A carlos le gustó tu publicación", false),
                activityEntry(3, "1", "comentario", "3", "lucia comentó tu publicación", true),
                activityEntry(4, "1", "favorito", "3", "lucia agregó tu canción a favoritos", false),
                activityEntry(5, "2", "seguimiento", "1", "ana empezó a seguirte", true),
                activityEntry(6, "5", "comentario", "1", "ana comentó tu publicación", false),
                activityEntry(7, "5", "favorito", "2", "carlos agregó tu canción a favoritos", false),
                activityEntry(8, "5", "seguimiento", "3", "lucia empezó a seguirte", true)};
    // The braces follow the field order of Publication: id, author, kind, item id, text, likes,
    // comments. Here user 2 publishes song 5, liked by users 1 and 3.
    Publication p1{1, QStringLiteral("2"), QStringLiteral("cancion"), 5, QStringLiteral("Para la carretera"),
                   {QStringLiteral("1"), QStringLiteral("3")}, {}};
    p1.comentarios << Json{{"id", 1}, {"autorId", "1"}, {"texto", "¡Temazo!"}}
                   << Json{{"id", 2}, {"autorId", "3"}, {"texto", "La escucho cada mañana"}};
    // The kind decides what the item id refers to: this 2 is a playlist, while the other four
    // publications point at songs.
    Publication p2{2, QStringLiteral("3"), QStringLiteral("playlist"), 2, QStringLiteral("Mi lista de la semana"), {}, {}};
    Publication p3{3, QStringLiteral("1"), QStringLiteral("cancion"), 1, QString(), {QStringLiteral("2")}, {}};
    Publication p4{4, QStringLiteral("4"), QStringLiteral("cancion"), 9, QStringLiteral("Descubrimiento del día"), {}, {}};
    Publication p5{5, QStringLiteral("5"), QStringLiteral("cancion"), 12, QStringLiteral("Solo para mis seguidores"), {}, {}};
    publications = {p1, p2, p3, p4, p5};
}

// The multipart body is parsed only when the query and the JSON body gave no id. The result is
// empty when none of them names a user.
QString socialUserId(const StandinRequest& r) {
    const QString fromQueryOrBody = requestUserId(r);
    if (!fromQueryOrBody.isEmpty()) return fromQueryOrBody;
    // A part with a file name is an upload, so it is not taken for the form field even if it is
    // called "userId".
    for (const FormPart& part : parseMultipart(r))
        if (part.name == QLatin1String("userId") && part.fileName.isEmpty()) return QString::fromUtf8(part.data);
    return QString();
}

StandinReply failure(int status, const QString& text) {
    return StandinReply::json(Json{{"success", false}, {"error", s(text)}}, status);
}

// Returns the reply to send, or nothing when the request may go on; *userId is written only in
// that second case.
std::optional<StandinReply> refuse(const StandinServer& server, const StandinRequest& r, QString* userId) {
    const QString owner = server.userIdForToken(r.bearerToken());
    if (owner.isEmpty()) return failure(401, QStringLiteral("Sesión no válida"));
    // The token is judged before the claimed id, so a request with neither gets 401. A valid token
    // without a userId gets 403, because the empty id differs from the owner.
    const QString claimed = socialUserId(r);
    if (claimed != owner) return failure(403, QStringLiteral("403: el usuario no corresponde a la sesión"));
    *userId = owner;
    return std::nullopt;
}

bool knownUser(const World& w, const QString& id) { return w.users.contains(id); }

// rfind with position 0 tests only the start of the text. Addresses that are already absolute, and
// empty ones, come back unchanged.
std::string servedMediaUrl(const StandinServer& server, const std::string& url) {
    return url.rfind("/media/", 0) == 0 ? server.baseUrl().toStdString() + url : url;
}
// The order is that of text, not of numbers: "9" and "10" give "10|9". That is enough for a stable
// key, but a key written by hand with the smaller number first could miss its entry.
QString pairKey(const QString& a, const QString& b) { return a < b ? a + QLatin1Char('|') + b : b + QLatin1Char('|') + a; }


// The username comes from the catalogue, the visible name and the picture from the world's
// profile, so profile edits show up in the next card. An unknown id still yields a card, with
// empty texts.
Json userCard(const StandinServer& server, const World& w, const QString& id) {
    const std::optional<Json> u = server.catalogue().userById(id.toLongLong());
    const Json p = w.profiles.value(id, Json::object());
    return Json{{"userId", s(id)},
                {"username", u ? u->value("username", std::string()) : std::string()},
                {"nombre", p.value("nombreVisible", std::string())},
                {"avatarUrl", servedMediaUrl(server, p.value("avatarUrl", std::string()))}};
}

namespace {
// The yearly review's video: rendering after the start, ready at the
// second status read; the file is a real three-second MP4.
void registerReviewRoutes(StandinServer& server, std::shared_ptr<World> w) {
    // One entry for a person and a year, such as "1/2026". The start, status and file handlers
    // must build it alike, so they each hold a copy of this function.
    const auto key = [](const QString& user, int year) { return user + QLatin1Char('/') + QString::number(year); };
    server.on("POST", QStringLiteral("/api/v3/usuario/resumen-anual/visto"), [&server](StandinRequest& r) {
        QString me;
        if (auto no = refuse(server, r, &me)) return *no;
        // A body that is not JSON counts as an empty object, so it gets the same 400 as one
        // without the year.
        if (!intOf(r.json().value_or(Json::object()).value("anio", Json()))) return failure(400, QStringLiteral("Falta el año"));
        return ok();
    });
    server.on("POST", QStringLiteral("/api/v3/usuario/resumen-anual/video"), [&server, w, key](StandinRequest& r) {
        QString me;
        if (auto no = refuse(server, r, &me)) return *no;
        const auto year = intOf(r.json().value_or(Json::object()).value("anio", Json()));
        if (!year) return failure(400, QStringLiteral("Falta el año"));
        // insert overwrites, so starting again puts the count back to 0 and the video has to be
        // waited for anew.
        w->videoPolls.insert(key(me, int(*year)), 0);
        return ok(Json{{"status", "rendering"}, {"progress", 5}, {"stage", "Reuniendo tus canciones"}});
    });
    server.on("GET", QStringLiteral("/api/v3/usuario/resumen-anual/video/estado"), [&server, w, key](StandinRequest& r) {
        QString me;
        if (auto no = refuse(server, r, &me)) return *no;
        const QString k = key(me, intQuery(r, QStringLiteral("anio"), 0));
        // This test comes before the increment because operator[] would create a missing entry and
        // make a video nobody asked for look started.
        if (!w->videoPolls.contains(k)) return ok(Json{{"status", "none"}, {"progress", 0}});
        // The first read makes the count 1 and answers "rendering"; the second makes it 2 and
        // answers "ready", as do later reads.
        const int polls = ++w->videoPolls[k];
        if (polls < 2) return ok(Json{{"status", "rendering"}, {"progress", 50}, {"stage", "Montando tus historias"}});
        return ok(Json{{"status", "ready"}, {"progress", 100}});
    });
    server.on("GET", QStringLiteral("/api/v3/usuario/resumen-anual/video/archivo"), [&server, w, key](StandinRequest& r) {
        QString me;
        if (auto no = refuse(server, r, &me)) return *no;
        const QString k = key(me, intQuery(r, QStringLiteral("anio"), 0));
        // value() reads without creating an entry, and asking for the file does not count as a
        // status read. A video never started and one not yet ready both give 404.
        if (w->videoPolls.value(k, 0) < 2) return failure(404, QStringLiteral("El video aún no está listo"));
        return StandinReply::file(server.mediaDir() + QStringLiteral("/video/resumen_anual.mp4"), "video/mp4");
    });
    // Images sent in chats and uploaded to profiles.
    server.on("GET", QStringLiteral("/media/social/{name}"), [w](StandinRequest& r) {
        const QString name = r.params.value(QStringLiteral("name"));
        if (!w->images.contains(name)) return StandinReply::notFound();
        // The type follows the name alone: whatever does not end in lowercase ".png" is sent as
        // JPEG.
        const QByteArray type = name.endsWith(QLatin1String(".png")) ? "image/png" : "image/jpeg";
        return StandinReply::text(w->images.value(name), 200, type);
    });
}
}  // namespace

}  // namespace standin::social

// The social routes share one world, seeded now and again at every reset.
void registerSocialProfileRoutes(StandinServer& server) {
    using namespace standin::social;
    // Ownership is shared with the handlers, which keep the world alive after this function
    // returns.
    auto world = std::make_shared<World>();
    world->seed(server);
    server.onReset([&server, world] { world->seed(server); });
    registerMessagingRoutes(server, world);
    registerPeopleRoutes(server, world);
    registerFeedRoutes(server, world);
    registerReviewRoutes(server, world);
}

std::optional<Json> standin::social::sharedSong(const StandinServer& server, qint64 id) {
    const std::optional<Json> song = server.catalogue().song(id);
    if (!song) return std::nullopt;
    const Json& artists = (*song)["artistas"];
    // The catalogue's "duracion" is carried as "duration". A song with an empty artist list gets
    // an empty artist name.
    return Json{{"id", id},
                {"titulo", song->value("titulo", std::string())},
                {"artista", artists.is_array() && !artists.empty() ? artists[0].value("nombre", std::string()) : ""},
                {"portada_url", song->value("portada_url", std::string())},
                {"duration", song->value("duracion", 0)}};
}

Json standin::social::publishedContent(const StandinServer& server, const QString& kind, qint64 id) {
    if (kind == QLatin1String("cancion")) {
        // The catalogue's record, with the length under the key the song card reads.
        Json song = server.catalogue().song(id).value_or(Json());
        // The check keeps an unknown song null; the original "duracion" stays beside the new key.
        if (song.is_object()) song["duration"] = song.value("duracion", 0);
        return song;
    }
    if (kind != QLatin1String("playlist")) return Json();
    Json pl = server.catalogue().playlist(id).value_or(Json());
    if (!pl.is_object()) return pl;
    // The count has to be taken before the songs are erased, or it would be 0.
    pl["canciones_count"] = pl.value("canciones", Json::array()).size();
    pl.erase("canciones");
    // A playlist that already has a "titulo" keeps it.
    if (!pl.contains("titulo")) pl["titulo"] = pl.value("nombre", std::string());
    return pl;
}
