#include "platform/clock.h"
#include "platform/pure_work.h"
#include "platform/secure_store.h"
#include "services/app_api_config.h"
#include "servicios/vexa_services.h"
#include "support/signed_in.h"
#include "support/json_lists.h"
#include "support/test_env.h"

#include <QFile>

namespace {
// Only the id is set and the other fields keep their defaults. That is enough for reorderPlaylist,
// whose expected bodies hold nothing of a song but its id.
SongPtr songWithId(const QString& id) {
    Song::Init init;
    init.id = id;
    return Song::make(init);
}
}  // namespace

class TestVexaServicePlaylists : public QObject {
    Q_OBJECT
    StandinServer& server() { return TestEnv::server(); }
    // Replaced in init, so a name or session saved on the service object by one test is not on the
    // object the next one uses.
    VexaServicePtr api;

    // The handler runs later, when the request arrives, so status and body are captured by value;
    // references would dangle once this method has returned. A second call for the same method and
    // path takes over from the first, which outsidePlaylistImport relies on.
    void answer(const QByteArray& method, const QString& path, int status, const QByteArray& body) {
        server().on(method, path, [status, body](StandinRequest&) {
            return StandinReply::text(body, status, "application/json");
        });
    }

private Q_SLOTS:
    void initTestCase() { server(); }
    // The order matters: the environment is reset before the service is created, and signInAs
    // needs the created service. QtTest calls this before each test function and each data row, so
    // rows do not build on one another.
    void init() {
        TestEnv::resetAll();
        Http::setTimeScaleForTests(1.0);
        api = VexaService::create();
        signInAs(api, "1");  // ana
    }
    // QtTest calls this even after a failed check, so a route replaced by answer() is put back
    // although the test returned early.
    void cleanup() { server().restoreDefaultRoutes(); }

    void communityPlaylistsAreFixedAndCapped() {
        Json list = Json::array();
        list.push_back(Json::parse(R"({"id":1,"creador":"lola"})"));
        list.push_back(Json::parse(R"({"id":2,"songs":[{"id":5}]})"));
        list.push_back(7);  // not a playlist: skipped
        // The two maps above and these 73 make 75 playlists, 76 entries with the stray 7. The
        // result must hold exactly 60, which also shows that the 7 is dropped before the cut:
        // cutting first would leave 59.
        for (int i = 3; i <= 75; ++i) list.push_back(Json{{"id", i}});
        answer("GET", "/api/v3/playlists/comunidad", 200, Json{{"playlists", list}}.dump().c_str());
        const auto r = await(api->fetchPlaylistsAleatorias());
        QVERIFY(r.ok());
        QCOMPARE(r->size(), size_t(60));
        // The first entry has only "creador", which must be copied to both name keys, and no
        // songs, which must become an empty list. The second has only "songs", which must turn up
        // under "canciones" too.
        QCOMPARE((*r)[0]["usuario"], Json("lola"));
        QCOMPARE((*r)[0]["username"], Json("lola"));
        QCOMPARE((*r)[0]["canciones"], Json::array());
        QCOMPARE((*r)[1]["canciones"], Json::parse(R"([{"id":5}])"));
        QCOMPARE((*r)[1]["songs"], (*r)[1]["canciones"]);
    }

    void communityFailureReachesCaller() {
        answer("GET", "/api/v3/playlists/comunidad", 500, "{}");
        // A refused community list is an error result with the status in its text, not an empty
        // list, so a caller can tell failure from having nothing to show.
        const auto r = await(api->fetchPlaylistsAleatorias());
        QVERIFY(!r.ok());
        QCOMPARE(r.error(), QString("Error al obtener playlists de comunidad: 500"));
        // the real service: only public playlists, with their owner's name
        server().restoreDefaultRoutes();
        const auto real = await(api->fetchPlaylistsAleatorias());
        // The check for a non-empty list keeps the loop below from passing without looking at a
        // single playlist.
        QVERIFY(real.ok() && !real->empty());
        for (const Json& p : *real) QVERIFY(p["publica"].get<bool>() && p.contains("usuario"));
    }

    void ownPlaylistsNeedTheSession() {
        const Json mine = await(api->fetchPlaylistsByUser("1"));
        QVERIFY(!mine.empty());
        for (const Json& p : mine) {
            // The two owner keys differ in kind: usuario_id is a number, while userId is the text
            // passed to the call.
            QCOMPARE(p["usuario_id"], Json(1));
            QCOMPARE(p["userId"], Json("1"));  // filled in from the caller
            QVERIFY(p["songs"].is_array() && p["canciones"].is_array());
        }
        // Another user's list is refused: nothing leaks, the call gives an empty list.
        QVERIFY(await(api->fetchPlaylistsByUser("2")).empty());
        // The last request is the one for user 2. It did carry a token, so the empty list comes
        // from asking for another user and not from a missing session.
        QCOMPARE(server().requestsTo("/api/v3/playlists").last().bearerToken().isEmpty(), false);
        // One entry shows three rules: "songs" that is no list becomes an empty one, a userId
        // already there (99) is kept rather than overwritten with "1", and the missing "canciones"
        // is added at the end. The text comparison also fixes that key order.
        answer("GET", "/api/v3/playlists", 200, R"({"playlists":[{"id":1,"songs":"x","userId":99}]})");
        const Json fixed = await(api->fetchPlaylistsByUser("1"));
        QCOMPARE(QString::fromStdString(fixed.dump()), QString(R"([{"id":1,"songs":[],"userId":99,"canciones":[]}])"));
    }

    void favouritePlaylistAnswers_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("expected");  // "error": the failure reaches the caller
        // Where the list is found decides what happens to it. A bare list and one under "data"
        // pass through as they are, while one under "playlists" has its song keys filled in, so
        // [1] in "songs" also appears as "canciones". A null or an unknown map counts as no
        // favourites, but a value of the wrong kind under a known key is an error.
        QTest::newRow("bare list") << QByteArray(R"([{"id":1,"songs":[]}])") << QByteArray(R"([{"id":1,"songs":[]}])");
        QTest::newRow("playlists null") << QByteArray(R"({"playlists":null})") << QByteArray("[]");
        QTest::newRow("playlists fixed") << QByteArray(R"({"playlists":[{"id":2,"songs":[1]}]})")
                                         << QByteArray(R"([{"id":2,"songs":[1],"canciones":[1]}])");
        QTest::newRow("data unfixed") << QByteArray(R"({"data":[{"id":3}]})") << QByteArray(R"([{"id":3}])");
        QTest::newRow("other") << QByteArray(R"({"x":1})") << QByteArray("[]");
        QTest::newRow("playlists not a list") << QByteArray(R"({"playlists":{"id":1}})") << QByteArray("error");
        QTest::newRow("data not a list") << QByteArray(R"({"data":{"id":3}})") << QByteArray("error");
    }
    void favouritePlaylistAnswers() {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, expected);
        answer("GET", "/api/v3/usuario/playlists-favoritas", 200, body);
        const auto r = await(api->fetchFavoritePlaylistsComplete("1"));
        // The marker cannot be mistaken for a dumped map or list, since it is not JSON. Returning
        // here keeps the lines below from reading a value out of a failed result.
        if (expected == "error") {
            QVERIFY(!r.ok());
            return;
        }
        QVERIFY(r.ok());
        QCOMPARE(QString::fromStdString(r->dump()), QString::fromUtf8(expected));
    }

    void favouritePlaylistRoundTrip() {
        QCOMPARE(*await(api->updateFavoritePlaylist("1", "2", "agregar")), true);
        auto favs = await(api->fetchFavoritePlaylistsComplete("1"));
        QVERIFY(favs.ok());
        QCOMPARE(favs->size(), size_t(1));
        QCOMPARE((*favs)[0]["id"], Json(2));
        QCOMPARE((*favs)[0]["songs"], (*favs)[0]["canciones"]);
        QCOMPARE(*await(api->updateFavoritePlaylist("1", "2", "quitar")), true);
        QVERIFY(await(api->fetchFavoritePlaylistsComplete("1"))->empty());
        // The reads of the list go to this same path, so first() is needed to pick the POST that
        // came before them. The playlist id is passed as the text "2" but sent as the number 2,
        // and the username is empty because this test saves none.
        const auto post = server().requestsTo("/api/v3/usuario/playlists-favoritas").first();
        QCOMPARE(post.body, QByteArray(R"({"userId":"1","username":"","playlistId":2,"accion":"agregar"})"));
        QCOMPARE(post.header("Content-Type"), QByteArray("application/json"));
        // The removal carries the user in the query, without a body or a content type.
        const auto removal = server().requestsTo("/api/v3/usuario/playlists-favoritas/2").last();
        QCOMPARE(removal.method, QByteArray("DELETE"));
        QCOMPARE(removal.queryValue("userId"), QString("1"));
        QVERIFY(removal.body.isEmpty());
        QVERIFY(removal.header("Content-Type").isEmpty());
    }

    void detailNormalisesSongs() {
        const auto d = await(api->fetchPlaylistDetail(QString("1")));
        QVERIFY(d);
        QCOMPARE((*d)["nombre"], Json("Favoritas de Ana"));
        QCOMPARE(jsonIds((*d)["canciones"]), (QStringList{"1", "3", "13", "17", "21"}));
        QCOMPARE((*d)["songs"], (*d)["canciones"]);
        QVERIFY(QString::fromStdString((*d)["canciones"][0]["mediaKey"]).startsWith(server().baseUrl()));
        // The second song has no audio_url and must be left out, so only id 1 remains.
        answer("GET", "/api/v3/playlists/9", 200,
               R"({"playlist":{"id":9},"canciones":[{"id":1,"audio_url":"/a.mp3"},{"id":2}]})");
        QCOMPARE(jsonIds((*await(api->fetchPlaylistDetail(QString("9"))))["canciones"]), QStringList{"1"});
        QVERIFY(!await(api->fetchPlaylistDetail(std::nullopt)));
        QVERIFY(!await(api->fetchPlaylistDetail(QString("404"))));
        answer("GET", "/api/v3/playlists/8", 200, R"({"playlist":"ocho","canciones":[{"id":1,"audio_url":"/a.mp3"}]})");
        // This must come before the call that logs. QtTest also fails the test if an expected
        // message never arrives, so the line checks that the warning is really written.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Error cargando detalle de playlist 8"));
        QVERIFY(!await(api->fetchPlaylistDetail(QString("8"))));
    }

    // A detail with a text field of 10 MB is decoded on the thread pool, a
    // small one in place; both give the same map.
    void aLargeDetailIsDecodedOffTheUiThread_data() {
        QTest::addColumn<int>("descriptionBytes");
        QTest::addColumn<bool>("offUiThread");
        // The two sizes lie far on either side of the limit for decoding in place: 40 bytes
        // against 10 * 1024 * 1024 = 10,485,760. The exact limit is not pinned down here.
        QTest::newRow("short description") << 40 << false;
        QTest::newRow("description of 10 MB") << 10 * 1024 * 1024 << true;
    }
    void aLargeDetailIsDecodedOffTheUiThread() {
        QFETCH(int, descriptionBytes);
        QFETCH(bool, offUiThread);
        const std::string description(size_t(descriptionBytes), 'x');
        Json body = Json::parse(R"({"playlist":{"id":7,"nombre":"Larga"},"canciones":[{"id":1,"audio_url":"/a.mp3"}]})");
        body["playlist"]["descripcion"] = description;
        answer("GET", "/api/v3/playlists/7", 200, QByteArray::fromStdString(body.dump()));
        QList<QThread*> threads;
        // The probe holds a reference to the local list, so it has to be removed before this
        // function returns. That is done right after the call and ahead of the first QVERIFY,
        // because a failing check returns at once.
        pure_work::setThreadProbeForTests([&threads](const char*, QThread* t) { threads << t; });
        const auto d = await(api->fetchPlaylistDetail(QString("7")));
        pure_work::setThreadProbeForTests({});
        QVERIFY(d);
        QCOMPARE((*d)["descripcion"].get<std::string>().size(), description.size());
        QCOMPARE(jsonIds((*d)["canciones"]), QStringList{"1"});
        // Exactly one piece of work may be reported, for the small body as well, where it must
        // have run on the application's own thread.
        QCOMPARE(threads.size(), 1);
        QCOMPARE(threads.first() != QCoreApplication::instance()->thread(), offUiThread);
    }

    // The songs of the large favourites are catalogue songs: one goes into a
    // playlist and comes back in its detail.
    void aLargeLibrarySongGoesIntoAPlaylist() {
        // The arguments are the action, the playlist, the song and the user. Here the playlist and
        // the user both happen to be "1".
        QVERIFY(await(api->actualizarPlaylistCanciones("agregar", "1", "50001", "1")));
        const auto detail = await(api->fetchPlaylistDetail(QStringLiteral("1")));
        QVERIFY(detail);
        QStringList ids;
        for (const Json& song : (*detail).value("canciones", Json::array())) ids << json::text(song.value("id", Json()));
        QVERIFY2(ids.contains(QLatin1String("50001")), qPrintable(ids.join(QLatin1Char(','))));
    }

    void idsStayOneSegment_data() {
        QTest::addColumn<QString>("id");
        // Each id would change the address if it were pasted in unescaped: the dots would climb
        // out of the playlists path, "?" would start a query and "#" would cut off the rest.
        QTest::newRow("dot dot") << "../../usuario/perfil";
        QTest::newRow("query") << "1?userId=2";
        QTest::newRow("fragment") << "1#x";
    }
    void idsStayOneSegment() {
        QFETCH(QString, id);
        // Drops whatever init has sent, so that the two calls below account for the whole log and
        // can be read by index.
        server().clearRequests();
        QVERIFY(!await(api->fetchPlaylistDetail(id)));
        await(api->actualizarPlaylistCanciones("quitar", "1", id, "1"));
        const auto log = server().requests();
        QCOMPARE(log.size(), 2);
        // The path is compared in decoded form. With "1?userId=2" left unescaped it would end at
        // "1" and the remainder would be read as a query; that is also why the userId of the
        // second request is checked to be the caller's "1".
        QCOMPARE(log[0].path, "/api/v3/playlists/" + id);
        QCOMPARE(log[1].path, "/api/v3/playlists/1/canciones/" + id);
        QCOMPARE(log[1].queryValue("userId"), QString("1"));
        QCOMPARE(log[1].header("Content-Type"), QByteArray("application/json"));
        QVERIFY(log[1].body.isEmpty());
    }

    void createdPlaylistAnswers_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("expected");  // empty: absent
        // With only an id in the answer, the map is built from that id and the requested title,
        // stored under two keys. A "playlist" or "data" map is returned unchanged, so its own name
        // "S" stays. An empty 200 body still counts as created, only without an id.
        QTest::newRow("201 with id") << 201 << QByteArray(R"({"success":true,"playlistId":5})")
                                     << QByteArray(R"({"id":5,"titulo":"Ruta","nombre":"Ruta"})");
        QTest::newRow("playlist map") << 200 << QByteArray(R"({"playlist":{"id":6,"nombre":"S"}})")
                                      << QByteArray(R"({"id":6,"nombre":"S"})");
        QTest::newRow("data map") << 200 << QByteArray(R"({"data":{"id":8}})") << QByteArray(R"({"id":8})");
        QTest::newRow("empty body") << 200 << QByteArray() << QByteArray(R"({"titulo":"Ruta","nombre":"Ruta"})");
        QTest::newRow("refused") << 400 << QByteArray(R"({"success":false})") << QByteArray();
    }
    void createdPlaylistAnswers() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, expected);
        answer("POST", "/api/v3/playlists", status, body);
        // The username in the request body comes from this saved name; in the tests that save none
        // it goes out as an empty text.
        api->saveAuthUsername("ana");
        VexaService::NewPlaylist p;
        p.cancionesIds = Json::array({3, 1});
        p.descripcion = "d";
        p.publica = true;
        p.titulo = "Ruta";
        p.userId = "1";
        const auto r = await(api->crearPlaylistPropiaDesdeExplorarDetallada(p));
        // A refusal with status 400 is still an ok result that holds no playlist. Hence the two
        // levels to unwrap: first the result, then the optional inside it.
        QVERIFY2(r.ok(), qPrintable(r.error()));
        QCOMPARE(r->has_value(), !expected.isEmpty());
        if (r->has_value()) QCOMPARE(QString::fromStdString((**r).dump()), QString::fromUtf8(expected));
        QCOMPARE(server().requestsTo("/api/v3/playlists").last().body,
                 QByteArray(R"({"userId":"1","username":"ana","titulo":"Ruta","descripcion":"d","publica":true,)"
                            R"("colaborativa":false,"canciones":[3,1],"tags":[]})"));
    }

    // Create, edit, add and remove a song, reorder, delete: on the service.
    void playlistLifecycle() {
        const VexaService::NewPlaylist np{Json::array({2}), false, "", false, "Mía", "1"};
        const auto created = await(api->crearPlaylistPropiaDesdeExplorarDetallada(np));
        QVERIFY(created.ok() && created->has_value());
        const QString id = json::text((**created)["id"]);
        // Only options that are set are sent: the body checked below has the title and the
        // hashtags and no key for anything else. The id goes into it as a number.
        VexaService::PlaylistOptions o;
        o.titulo = "Mía 2";
        o.hashtags = QStringList{"rock"};
        QCOMPARE(*await(api->actualizarPlaylistOpciones(id, "1", o)), true);
        QCOMPARE(server().requestsTo("/api/v3/playlists/" + id).last().body,
                 QByteArray(R"({"userId":"1","username":"","playlistId":)") + id.toUtf8() +
                     R"(,"titulo":"Mía 2","hashtags":["rock"]})");
        QCOMPARE(*await(api->actualizarPlaylistPublica(id, true, "1")), true);
        QVERIFY(await(api->actualizarPlaylistCanciones("agregar", id, "5", "1")));
        QVERIFY(!await(api->actualizarPlaylistCanciones("agregar", id, "5", "1")));  // already there
        // The playlist holds 2 and then 5 at this point. "abc" is no number and "0" is not
        // positive, so both are left out and [5,2] is sent, which the detail must then show in
        // that order.
        const QList<SongPtr> order{songWithId("5"), songWithId("abc"), songWithId("0"), songWithId("2")};
        QVERIFY(await(api->reorderPlaylist(id, order)));
        QCOMPARE(server().requestsTo("/api/v3/playlists/" + id + "/reordenar").last().body,
                 QByteArray(R"({"playlistId":)") + id.toUtf8() + R"(,"orden":[5,2]})");
        auto detail = await(api->fetchPlaylistDetail(id));
        QCOMPARE((*detail)["nombre"], Json("Mía 2"));
        QCOMPARE(jsonIds((*detail)["canciones"]), (QStringList{"5", "2"}));
        QVERIFY(await(api->actualizarPlaylistCanciones("quitar", id, "5", "1")));
        QCOMPARE(*await(api->eliminarPlaylist(id, "1")), true);
        const auto deletion = server().requestsTo("/api/v3/playlists/" + id).last();
        QCOMPARE(deletion.method, QByteArray("DELETE"));
        QCOMPARE(deletion.header("Content-Type"), QByteArray("application/json"));
        QVERIFY(deletion.body.isEmpty());
        QVERIFY(!await(api->fetchPlaylistDetail(id)));
        // someone else's playlist cannot be deleted
        QCOMPARE(*await(api->eliminarPlaylist("2", "1")), false);
    }

    void reorderSendsOnlyPositiveIntegers() {
        // An empty body with status 200 is enough for the call to report success.
        answer("POST", "/api/v3/playlists/4/reordenar", 200, "");
        const QList<SongPtr> order{songWithId("12"), songWithId("abc"), songWithId("0")};
        QVERIFY(await(api->reorderPlaylist("4", order)));
        QCOMPARE(server().requestsTo("/api/v3/playlists/4/reordenar").last().body,
                 QByteArray(R"({"playlistId":4,"orden":[12]})"));
    }

    void coverUploadIsMultipart() {
        const QString path = QDir(TestEnv::dir()).filePath("portada.png");
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        // The text is stored in the PNG file itself. Sending the file's bytes as they are would
        // carry it along, and the search for "40.4168" further down would find it.
        picture.setText(QStringLiteral("Location"), QStringLiteral("40.4168,-3.7038"));
        QVERIFY(picture.save(path, "PNG"));
        const auto url = await(api->subirPortadaPlaylist(path, "1", "1"));
        QCOMPARE(url.value_or(""), server().baseUrl() + "/media/covers/playlist_1.jpg");
        const auto req = server().requestsTo("/api/v3/playlists/1/portada").last();
        QVERIFY(req.header("Content-Type").startsWith("multipart/form-data"));
        QVERIFY(req.body.contains("name=\"userId\"\r\n\r\n1\r\n"));
        QVERIFY(req.body.contains("name=\"imagen\"; filename=\"portada.png\""));
        // The part is labelled as plain bytes even though the file name ends in .png, so the
        // signature check that follows is what shows the content to be a PNG.
        QVERIFY(req.body.contains("Content-Type: application/octet-stream"));
        // The picture went up encoded again: the same pixels, no metadata.
        QVERIFY(req.body.contains("\x89PNG"));
        QVERIFY(!req.body.contains("40.4168"));
        // A file that is not a picture is not uploaded as one.
        const QString text = QDir(TestEnv::dir()).filePath("notas.png");
        // The name ends in .png but the content is text, so a check of the suffix alone would let
        // it through. The count taken before the call shows that no request was sent at all.
        QFile notes(text);
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("solo texto");
        notes.close();
        const int before = server().requestsTo("/api/v3/playlists/1/portada").size();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Excepcion subiendo portada playlist: "));
        QVERIFY(!await(api->subirPortadaPlaylist(text, "1", "1")));
        QCOMPARE(server().requestsTo("/api/v3/playlists/1/portada").size(), before);
        // not the owner, and a missing file
        QVERIFY(!await(api->subirPortadaPlaylist(path, "2", "1")));
        // One ignoreMessage call covers one message, so it is repeated for each upload that is
        // expected to warn.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Excepcion subiendo portada playlist: "));
        QVERIFY(!await(api->subirPortadaPlaylist(path + ".none", "1", "1")));
        // The upload itself is answered with 200, but no address can be read from this body, so
        // the call gives none and warns.
        answer("POST", "/api/v3/playlists/1/portada", 200, "<html>");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Excepcion subiendo portada playlist: "));
        QVERIFY(!await(api->subirPortadaPlaylist(path, "1", "1")));
    }

    void reactions() {
        auto r = await(api->setPlaylistReaction("2", "1", 1));
        QVERIFY(r.ok());
        QCOMPARE((*r)["arriba"], Json(1));
        auto read = await(api->fetchPlaylistReaction("2", "1"));
        QCOMPARE(QString::fromStdString(read->dump()), QString(R"({"arriba":1,"abajo":0,"mio":1})"));
        // After signing out, setting a reaction gives only success false, without counts. Reading
        // gives zeros although one reaction was recorded above, so a caller cannot tell a refused
        // read from a playlist nobody has reacted to.
        await(api->saveAuth("", ""));  // signed out: the service refuses
        QCOMPARE(QString::fromStdString(await(api->setPlaylistReaction("2", "1", -1))->dump()),
                 QString(R"({"success":false})"));
        QCOMPARE(QString::fromStdString(await(api->fetchPlaylistReaction("2", "1"))->dump()),
                 QString(R"({"arriba":0,"abajo":0,"mio":0})"));
    }

    void playlistPlayIsCounted() {
        QCOMPARE(*await(api->registrarReproduccionPlaylist("3")), true);
        QCOMPARE(server().requestsTo("/api/v3/reproduccion/progreso").last().body, QByteArray(R"({"id":3})"));
    }

    void favouriteSongsAreCached() {
        // The clock is fixed before the first read so that the age of the cached copy is known
        // exactly. After 600,000 ms, ten minutes, the copy must still answer by itself, and the
        // request count stays at 1.
        Clock::setFixedForTests(1'700'000'000'000);
        const Json first = await(api->getFavorites("1"));
        QCOMPARE(jsonIds(first), (QStringList{"1", "3", "13"}));
        for (const Json& s : first) QCOMPARE(s["isFavorite"], Json(true));
        Clock::advanceForTests(600'000);
        QCOMPARE(await(api->getFavorites("1")), first);
        QCOMPARE(server().countRequests("/api/v3/usuario/favoritos"), 1);
        // The LL suffix matters: 90 days are 7,776,000,000 ms, more than a 32-bit int can hold.
        Clock::advanceForTests(90LL * 24 * 3600 * 1000);  // months later, the service is down
        StandinBehaviour down;
        down.resetConnection = true;
        server().setBehaviour("/api/v3/usuario/favoritos", down);
        QCOMPARE(await(api->getFavorites("1")), first);
        // An equal list alone would also pass if the copy never expired. The higher count proves
        // that the service was asked again and the old copy used only after that failed; "at least
        // 2" leaves room for repeated attempts.
        QCOMPARE(server().countRequests("/api/v3/usuario/favoritos") >= 2, true);
        QVERIFY(await(api->getFavorites("7")).empty());  // nothing cached for that user
    }

    void outsidePlaylistImport() {
        const Json started = await(api->importarPlaylistSpotify("https://open.spotify.com/playlist/abc", "1"));
        QCOMPARE(started["success"], Json(true));
        // The address must go out with plain slashes. The replace turns the escaped ones in this
        // literal into plain ones before the comparison.
        QCOMPARE(server().requestsTo("/api/v3/spotify/catalogo/auditorias").last().body,
                 QByteArray(R"({"url":"https:\/\/open.spotify.com/playlist/abc","usuario_id":"1"})").replace("\\/", "/"));
        const auto audit = await(api->obtenerAuditoriaSpotify(QString::fromStdString(started["id"])));
        QVERIFY(audit);
        QCOMPARE((*audit)["estado"], Json("completado"));  // the word that ends the onboarding's polling
        QVERIFY(!await(api->obtenerAuditoriaSpotify("../x")));
        // The error text is taken from the body even with a refusing status. The text "yes" is not
        // a bool, so success becomes false.
        answer("POST", "/api/v3/spotify/catalogo/auditorias", 422, R"({"success":"yes","error":"URL"})");
        QCOMPARE(QString::fromStdString(await(api->importarPlaylistSpotify("x")).dump()),
                 QString(R"({"success":false,"error":"URL"})"));
        // A list is not an answer map, so the call reports failure with its own message despite
        // the 200.
        answer("POST", "/api/v3/spotify/catalogo/auditorias", 200, R"([1])");
        QCOMPARE(QString::fromStdString(await(api->importarPlaylistSpotify("x")).dump()),
                 QString(R"({"success":false,"error":"Respuesta inválida del servidor"})"));
    }
    // The stand-in's playlist answers, read with the client's own calls,
    // carry the keys the playlist screens read, each of the kind they read
    // it as ("key:t": n number, s text, b bool, a list).
    void playlistAnswersCarryTheKeysTheScreensRead_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("keys");
        // These keys are shared by the four playlist rows. Ids differ in kind between levels: a
        // playlist's is a number, a song's inside a detail is text.
        const QStringList listed{"id:n", "nombre:s", "descripcion:s", "publica:b", "portada_url:s", "canciones:a", "songs:a"};
        QTest::newRow("community") << "community" << listed + QStringList{"usuario:s", "username:s"};
        QTest::newRow("own") << "own" << listed + QStringList{"userId:s", "usuario:s"};
        QTest::newRow("favourite") << "favourite" << listed + QStringList{"usuario:s"};
        QTest::newRow("detail") << "detail" << listed;
        QTest::newRow("detail song") << "detail song" << QStringList{"id:s", "titulo:s", "artistas:a", "portada_url:s", "audio_url:s", "duracion:n"};
        QTest::newRow("reaction") << "reaction" << QStringList{"arriba:n", "abajo:n", "mio:n"};
        QTest::newRow("reaction set") << "reaction set" << QStringList{"success:b", "arriba:n", "abajo:n", "mio:n"};
    }
    void playlistAnswersCarryTheKeysTheScreensRead() {
        QFETCH(QString, answer);
        QFETCH(QStringList, keys);
        Json map;
        // The element is copied into map within the statement, while the temporary answer it
        // belongs to is still alive.
        if (answer == QLatin1String("community")) map = (*await(api->fetchPlaylistsAleatorias()))[0];
        if (answer == QLatin1String("own")) map = await(api->fetchPlaylistsByUser("1"))[0];
        if (answer == QLatin1String("favourite")) {
            // The favourites start out empty after init's reset, so one is added first; without it
            // there would be no element 0 to read.
            QVERIFY(*await(api->updateFavoritePlaylist("1", "2", "agregar")));
            map = (*await(api->fetchFavoritePlaylistsComplete("1")))[0];
        }
        if (answer == QLatin1String("detail")) map = await(api->fetchPlaylistDetail(QStringLiteral("1"))).value_or(Json());
        if (answer == QLatin1String("detail song")) map = (*await(api->fetchPlaylistDetail(QStringLiteral("1"))))["canciones"][0];
        if (answer == QLatin1String("reaction")) map = *await(api->fetchPlaylistReaction("2", "1"));
        if (answer == QLatin1String("reaction set")) map = *await(api->setPlaylistReaction("2", "1", 1));
        const QString misfit = keyMisfit(map, keys);
        QVERIFY2(misfit.isEmpty(), qPrintable(misfit));
    }
};

// The guiless main makes a QCoreApplication, which is enough because QImage needs no GUI
// application, and whose thread the decoding test compares with. The .moc include below is needed
// because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TestVexaServicePlaylists)
#include "tst_vexa_service_playlists.moc"
