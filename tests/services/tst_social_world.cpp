// The social client walking the stand-in's social world over HTTP: the
// session bound to the user, conversations and their messages, people and
// friendship, the feed, the account's settings and the yearly video on disk.
#include "core/app_hooks.h"
#include "core/app_wiring.h"
#include "platform/http.h"
#include "platform/json.h"
#include "services/favorites_service.h"
#include "services/social_sharing_service.h"
#include "servicios/vexa_services.h"
#include "support/json_lists.h"
#include "support/signed_in.h"
#include "support/test_env.h"
#include "standin_catalogue.h"
#include "utils/user_error_message.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
using Service = SocialSharingService;
// Prefix of the one endpoint this suite overrides by hand, the yearly video's file. The other
// calls go through the client, which builds its own paths.
const QString kApi = QStringLiteral("/api/v3");
// Id of the account that init() signs in. A test that acts as somebody else has to sign in again,
// because naming a user other than the session's ends in a 403.
const QString kAna = QStringLiteral("1");

// Unwraps a result that the test needs in order to go on. A failure ends the whole test program
// through qFatal, so a call that is expected to fail must be awaited directly and its error()
// compared. The value is returned as a temporary: an expression such as must(...)["perfil"] has to
// be copied into a Json within the same statement, since a reference to it would dangle.
template <class T>
T must(Result<T>&& r) {
    // The error is passed as an argument and not as the format, so a percent sign in a server text
    // is printed and not interpreted.
    if (!r.ok()) qFatal("%s", qPrintable(r.error()));
    return std::move(r.value());
}

// Collects one field of each item in list order, so comparing the result checks order and length
// as well as values. An item without the key still takes a place, so it cannot go unnoticed.
// Numbers come out as their text: the feed's numeric ids 3, 2, 1 give "3", "2", "1".
QStringList texts(const Json& list, const char* key) {
    QStringList out;
    for (const Json& item : list) out << json::text(item.value(key, Json()));
    return out;
}

// Finds the first item whose field has this text, whatever the key is: an id, a tipo or a userId.
// Comparing as text lets "1" match the number 1 too. The pointer leads into the list, so it is
// valid only while that list lives: a temporary list may be used within one statement, otherwise
// the list needs a name.
const Json* byId(const Json& list, const char* key, const std::string& value) {
    for (const Json& item : list)
        if (json::text(item.value(key, Json())).toStdString() == value) return &item;
    // Callers that only ask whether an entry exists hand this pointer straight to QVERIFY, where
    // null is the failure.
    return nullptr;
}
}  // namespace

class TestSocialWorld : public QObject {
    Q_OBJECT
    StandinServer& server() { return TestEnv::server(); }
    Service s;
    QString videoFolder() { return TestEnv::dir() + QStringLiteral("/videos"); }

private Q_SLOTS:
    void initTestCase() { server(); }
    // The reset comes before the sign-in, so the session is made in the fresh world and not in the
    // one the previous test left. The video folder is redirected into the test directory here,
    // before any test can download.
    void init() {
        TestEnv::resetAll();
        Http::setTimeScaleForTests(1.0);
        Service::setVideoFolderForTests(videoFolder());
        signInAs(VexaService::create(), kAna);
    }
    // QtTest calls this after a failed row too, so a folder set by init() or by the test itself,
    // as the link test does, does not outlast it.
    void cleanup() { Service::setVideoFolderForTests(QString()); }

    // A client that names another user than its session's fails, with a
    // text the user is told as an invalid session.
    void theUserIsBoundToTheToken_data() {
        QTest::addColumn<QString>("op");
        // The operation's name serves both as row name and as value. QtTest stores a plain char
        // literal as a QString, which is why it fits the QString column.
        for (const char* op : {"conversations", "feed", "follow", "profile", "upload", "video", "counts", "summary"}) QTest::newRow(op) << op;
    }
    // The session is ana's from init(), while every call names carlos, id 2. One branch matches
    // per row. Were a row added without its branch, the error would stay empty and the check for
    // "403" would fail, so a forgotten operation cannot pass.
    void theUserIsBoundToTheToken() {
        QFETCH(QString, op);
        const QString carlos = QStringLiteral("2");
        QString error;
        if (op == QLatin1String("conversations")) error = await(s.conversations(carlos, QString())).error();
        if (op == QLatin1String("feed")) error = await(s.socialFeed(carlos)).error();
        if (op == QLatin1String("follow")) error = await(s.followUser(carlos, QStringLiteral("4"), true)).error();
        if (op == QLatin1String("profile")) error = await(s.socialProfile(carlos, QStringLiteral("3"))).error();
        if (op == QLatin1String("upload"))
            error = await(s.uploadSocialProfileImage(QByteArray("x"), QStringLiteral("a.jpg"), QStringLiteral("avatar"), QString(), carlos)).error();
        if (op == QLatin1String("video")) error = await(s.downloadAnnualVideo(carlos, 2026)).error();
        if (op == QLatin1String("counts")) error = await(s.socialPendingCounts(carlos)).error();
        if (op == QLatin1String("summary")) error = await(s.annualSummary(carlos)).error();
        QVERIFY2(error.startsWith(QLatin1String("403")), qPrintable(error));
        QCOMPARE(server().requests().last().method.isEmpty(), false);
        // The raw error keeps the status in front, which the check above relies on. The wording
        // for the user comes from a separate translation step, checked here on the same string.
        QCOMPARE(userErrorMessage(error), QStringLiteral("Tu sesión ya no es válida. Vuelve a iniciar sesión."));
        // This matters for the video row: a refused download must not leave a file. In the other
        // rows the folder is simply empty or absent, and an absent folder lists no files either.
        QVERIFY(QDir(videoFolder()).entryList(QDir::Files).isEmpty());
    }

    // The order of the calls counts. The unread total of 2 is taken before the chat with carlos is
    // opened, because opening it marks his messages as read and the total at the end is 1. Listing
    // the inbox, even filtered, changes nothing, or the last figure would be lower.
    void conversationsCarryTextImageAndSongMessages() {
        const Json list = must(await(s.conversations(kAna, QString())));
        const Json& conversations = list["conversaciones"];
        QCOMPARE(conversations.size(), size_t(2));
        QCOMPARE(list.value("noLeidos", 0), 2);
        // The search text has blanks around it on purpose: one of the two conversations must still
        // match.
        const Json filtered = must(await(s.conversations(kAna, QStringLiteral(" luc "))));
        QCOMPARE(filtered["conversaciones"].size(), size_t(1));

        const Json chat = must(await(s.conversation(kAna, QStringLiteral("2"))));
        QCOMPARE(texts(chat["mensajes"], "tipo"), (QStringList{"texto", "cancion", "imagen"}));
        QCOMPARE(chat["racha"].value("actual", 0), 5);
        QCOMPARE(chat["racha"].value("nivel", 0), 1);
        QCOMPARE(chat["usuario"].value("username", std::string()), std::string("carlos"));
        // Positions are fixed by the tipo check above: index 1 is the song, which answers message
        // 1, and index 2 is the image.
        const Json& song = chat["mensajes"][1];
        QCOMPARE(song["cancion"].value("id", 0), 3);
        QCOMPARE(song.value("respondeAId", 0), 1);
        QVERIFY(chat["mensajes"][2].value("imagenUrl", std::string()).find("/media/covers/2.jpg") != std::string::npos);

        // Reacting changes the counters the answer gives back.
        const Json on = must(await(s.reactToMessage(true, 2, QStringLiteral("corazon"), kAna)));
        QCOMPARE((*byId(on, "tipo", "corazon")).value("total", 0), 2);
        const Json off = must(await(s.reactToMessage(false, 2, QStringLiteral("corazon"), kAna)));
        QCOMPARE((*byId(off, "tipo", "corazon")).value("total", 0), 1);

        // A new message goes to the end of the conversation.
        const Json sent = must(await(s.sendMessage(QStringLiteral(" ¿quedamos? "), QStringLiteral("2"), 3, kAna)));
        QCOMPARE(sent["mensaje"].value("mensaje", std::string()), std::string("¿quedamos?"));
        QCOMPARE(sent["racha"].value("actual", 0), 5);
        const Json after = must(await(s.conversation(kAna, QStringLiteral("2"))));
        QCOMPARE(after["mensajes"].size(), size_t(4));
        // The other person's messages were read by opening the chat.
        QCOMPARE(must(await(s.conversations(kAna, QString()))).value("noLeidos", 0), 1);
    }

    // The recipient decides the shape of the answer. With one, the share holds a link, the chat
    // message that carries it and the streak with that person. Without one, it holds the link and
    // no message. The recipient is given by username, not by id, and an unknown name fails the
    // whole call with a text fit to show.
    void aShareToAPersonBecomesAChatMessage() {
        Service::ShareOptions options;
        options.recipient = QStringLiteral("carlos");
        options.message = QStringLiteral("escucha");
        options.previewStartSeconds = 20;
        const Json answer = must(await(s.createShare(Json(5), QStringLiteral("cancion"), kAna, options)));
        const QString url = QString::fromStdString(answer["enlace"].value("url", std::string()));
        QVERIFY(url.startsWith(server().baseUrl()));
        QCOMPARE(answer["enlace"]["contenido"].value("titulo", std::string()), std::string("Polvo y Carretera"));
        QCOMPARE(answer["mensaje"].value("tipo", std::string()), std::string("cancion"));
        QCOMPARE(answer["racha"].value("actual", 0), 5);
        // The same call shares a playlist: the second argument says what kind of thing the id 2
        // belongs to, and the link then carries the playlist's five songs.
        const Json link = must(await(s.createShare(Json(2), QStringLiteral("playlist"), kAna)));
        QCOMPARE(link["enlace"]["contenido"]["canciones"].size(), size_t(5));
        QVERIFY(!link.contains("mensaje"));
        const Result<Json> nobody = await(s.createShare(Json(5), QStringLiteral("cancion"), kAna,
                                                        Service::ShareOptions{.recipient = QStringLiteral("nadie")}));
        QCOMPARE(nobody.error(), QStringLiteral("Usuario no encontrado"));
    }

    // Four entries with three unread means one was already read. Fetching the list does not mark
    // anything; only the explicit call brings the unread count to 0.
    void activityIsReadOnce() {
        const Json activity = must(await(s.socialActivity(kAna)));
        QCOMPARE(activity["actividad"].size(), size_t(4));
        QCOMPARE(activity.value("noLeidas", 0), 3);
        QVERIFY(await(s.markSocialActivityRead(kAna)).ok());
        QCOMPARE(must(await(s.socialActivity(kAna))).value("noLeidas", 0), 0);
    }

    // Walks the friendship through its states using friendshipAction, which turns the relation
    // into the next step on offer. lucía's request is waiting, so it says "aceptar"; once accepted
    // it says "eliminar". With user 4 there is nothing yet, so ana sends "solicitar" and the offer
    // becomes "cancelar". The action sent to the server and the action read from the answer use
    // the same words.
    void peopleFollowAndBefriendEachOther() {
        // A search of blanks alone counts as no filter and lists people, while "car" in the next
        // search narrows them to one.
        const Json people = must(await(s.searchPublicProfiles(kAna, QStringLiteral("  "))));
        QCOMPARE(people.size(), size_t(5));  // everyone but ana
        QCOMPARE(must(await(s.searchUsers(kAna, QStringLiteral("car")))).size(), size_t(1));

        const Json lucia = must(await(s.socialProfile(kAna, QStringLiteral("3"))));
        QVERIFY(lucia["perfil"].value("siguiendo", false));
        QVERIFY(lucia["perfil"].value("teSigue", false));
        QVERIFY(lucia["recompensas"].is_object());
        QVERIFY(!lucia.contains("favoritos"));  // the light profile
        QCOMPARE(Service::friendshipAction(lucia["amistad"]), QStringLiteral("aceptar"));
        const Json friends = must(await(s.updateFriendship(kAna, QStringLiteral("3"), QStringLiteral("aceptar"))));
        QVERIFY(friends.value("sonAmigos", false));
        QCOMPARE(Service::friendshipAction(friends), QStringLiteral("eliminar"));
        const Json asked = must(await(s.updateFriendship(kAna, QStringLiteral("4"), QStringLiteral("solicitar"))));
        QCOMPARE(Service::friendshipAction(asked), QStringLiteral("cancelar"));

        // demo follows ana without being followed back.
        QVERIFY(!must(await(s.socialProfile(kAna, QStringLiteral("4"))))["perfil"].value("siguiendo", true));
        // The call answers with the state after it, true once following and false once stopped, so
        // the negated check further down expects success and not an error. The follower list is
        // read between the two, while ana is still in it.
        QVERIFY(must(await(s.followUser(kAna, QStringLiteral("4"), true))));
        const Json followers = must(await(s.socialProfileRelationships(kAna, QStringLiteral("4"), QStringLiteral("seguidores"))));
        QVERIFY(byId(followers, "userId", "1"));
        QVERIFY(!must(await(s.followUser(kAna, QStringLiteral("4"), false))));
        // pedro hides whom he follows.
        QCOMPARE(must(await(s.socialProfileRelationships(kAna, QStringLiteral("5"), QStringLiteral("seguidos")))).size(), size_t(0));
        // The control for the hidden list above: the same request for carlos gives two people, so
        // the zero comes from pedro's setting and not from the request.
        QCOMPARE(must(await(s.socialProfileRelationships(kAna, QStringLiteral("2"), QStringLiteral("seguidos")))).size(), size_t(2));
        const Result<Json> stranger = await(s.socialProfile(kAna, QStringLiteral("99")));
        QCOMPARE(stranger.error(), QStringLiteral("Perfil no encontrado"));
    }

    void profilesHaveContentTabs_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("count");
        QTest::newRow("shared") << "compartidos" << 1;
        QTest::newRow("favourites") << "favoritos" << 0;  // carlos has favourited nothing
        QTest::newRow("playlists") << "playlists" << 1;
    }
    // All rows look at carlos's profile through ana's session, so this also shows that another
    // person's tabs can be read.
    void profilesHaveContentTabs() {
        QFETCH(QString, kind);
        QFETCH(int, count);
        const Json items = must(await(s.socialProfileContent(kAna, QStringLiteral("2"), kind)));
        QCOMPARE(int(items.size()), count);
        // A listed playlist says how many songs it holds.
        if (kind == QLatin1String("playlists"))
            QCOMPARE(items[0].value("canciones_count", -1), int(server().catalogue().playlistSongIds(2).size()));
    }

    // Every social answer, read with the client's own calls, carries the
    // keys its screens read, each of the kind they read it as ("key:t", see
    // firstMisfitKey).
    void theSocialAnswersCarryTheKeysTheScreensRead_data() {
        // The first column only names an answer; the test function below has a matching branch
        // that knows how to fetch it. A new row needs both. The row title is free text for the
        // report and need not equal the column.
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("feed publication") << "publication"
                                          << QStringList{"id:n", "usuario:o", "contenido:o", "tipo:s", "texto:s", "meGustaMio:b",
                                                         "meGusta:n", "comentarios:n", "agregadosFavoritos:n"};
        QTest::newRow("published playlist") << "published playlist" << QStringList{"id:n", "titulo:s", "descripcion:s", "canciones_count:n"};
        QTest::newRow("playlist on a profile") << "profile playlist" << QStringList{"id:n", "titulo:s", "descripcion:s", "canciones_count:n"};
        QTest::newRow("publication author") << "author" << QStringList{"userId:s", "username:s", "nombre:s", "avatarUrl:s"};
        QTest::newRow("comment") << "comment" << QStringList{"id:n", "usuario:o", "comentario:s"};
        QTest::newRow("profile") << "profile"
                                 << QStringList{"esMio:b", "nombre:s", "username:s", "userId:s", "biografia:s", "avatarUrl:s",
                                                "fuentePerfil:s", "seguidores:n", "seguidos:n", "publicaciones:n", "favoritos:n",
                                                "playlists:n", "mostrarSeguidos:b", "siguiendo:b", "amistad:o"};
        QTest::newRow("friendship") << "friendship" << QStringList{"sonAmigos:b", "solicitudRecibida:b", "solicitudMia:b"};
        QTest::newRow("rewards") << "rewards"
                                 << QStringList{"accesorioActivo:s", "desbloqueados:a", "mejor:n", "proximo:o", "fuentes:a",
                                                "entradas:a", "estilos:a", "mensajes:n", "canciones:n", "playlists:n"};
        QTest::newRow("public profile") << "person" << QStringList{"userId:s", "username:s", "nombre:s", "avatarUrl:s", "amistad:o"};
        QTest::newRow("relationship") << "relation" << QStringList{"userId:s", "username:s", "nombre:s", "avatarUrl:s"};
        QTest::newRow("inbox") << "inbox" << QStringList{"conversaciones:a", "noLeidos:n"};
        QTest::newRow("inbox entry") << "inbox entry" << QStringList{"usuario:o", "ultimoMensaje:o", "racha:o", "noLeidos:n"};
        QTest::newRow("conversation") << "conversation" << QStringList{"mensajes:a", "usuario:o", "racha:o"};
        QTest::newRow("message") << "message" << QStringList{"id:n", "direccion:s", "mensaje:s", "reacciones:a"};
        // A shared song shows its length on the card before its preview loads.
        const QStringList song{"id:n", "titulo:s", "artista:s", "portada_url:s", "duration:n"};
        QTest::newRow("song in a message") << "message song" << song;
        QTest::newRow("published song") << "published song" << QStringList{"id:n", "titulo:s", "portada_url:s", "duration:n"};
        QTest::newRow("activity") << "activity" << QStringList{"actividad:a", "noLeidas:n"};
        QTest::newRow("activity entry") << "activity entry" << QStringList{"tipo:s", "leida:b", "usuario:o"};
        QTest::newRow("badges") << "badges" << QStringList{"mensajes:n", "actividad:n"};
        QTest::newRow("yearly review") << "review"
                                       << QStringList{"disponible:b", "resumen:o", "resumenAnterior:o", "aniosDisponibles:a", "version:n", "nuevo:b"};
        QTest::newRow("playlist") << "playlist" << QStringList{"id:n", "nombre:s", "titulo:s", "userId:s", "username:s", "canciones:a"};
        // Also used twice: the link its maker receives and the one anybody reads by its token must
        // have the same keys.
        const QStringList link{"tipo:s", "contenido:o", "remitente:o", "url:s"};
        QTest::newRow("share") << "share" << link;
        QTest::newRow("shared song") << "shared song" << song;
        QTest::newRow("shared playlist") << "shared playlist" << QStringList{"id:n", "titulo:s", "portada_url:s", "canciones:a"};
        QTest::newRow("public share") << "public share" << link;
        QTest::newRow("playable shared song") << "playable" << QStringList{"id:n", "titulo:s", "audio_url:s", "audio_format:s", "mime_type:s", "portada_url:s"};
    }
    // Fetches the one answer the row names and copies the part to be checked into map. Each branch
    // makes its own requests, so rows do not depend on one another. Lookups into a temporary list,
    // as for the published playlist, work because the copy is made before the statement ends.
    void theSocialAnswersCarryTheKeysTheScreensRead() {
        QFETCH(QString, answer);
        QFETCH(QStringList, keys);
        const QString carlos = QStringLiteral("2");
        Json map;
        if (answer == QLatin1String("publication")) map = must(await(s.socialFeed(kAna)))[0];
        if (answer == QLatin1String("published playlist")) map = (*byId(must(await(s.socialFeed(kAna))), "tipo", "playlist"))["contenido"];
        if (answer == QLatin1String("profile playlist"))
            map = (*byId(must(await(s.socialProfileContent(kAna, QStringLiteral("3"), QStringLiteral("compartidos")))), "tipo", "playlist"))["contenido"];
        if (answer == QLatin1String("author")) map = must(await(s.socialFeed(kAna)))[0]["usuario"];
        if (answer == QLatin1String("comment")) map = must(await(s.publicationComments(kAna, QStringLiteral("1"))))[0];
        if (answer == QLatin1String("profile")) map = must(await(s.socialProfile(kAna, carlos)))["perfil"];
        if (answer == QLatin1String("friendship")) map = must(await(s.socialProfile(kAna, carlos)))["perfil"]["amistad"];
        if (answer == QLatin1String("rewards")) map = must(await(s.socialProfile(kAna, carlos)))["recompensas"];
        if (answer == QLatin1String("person")) map = must(await(s.searchPublicProfiles(kAna, QString())))[0];
        if (answer == QLatin1String("relation"))
            map = must(await(s.socialProfileRelationships(kAna, carlos, QStringLiteral("seguidos"))))[0];
        if (answer == QLatin1String("inbox")) map = must(await(s.conversations(kAna, QString())));
        if (answer == QLatin1String("inbox entry")) map = must(await(s.conversations(kAna, QString())))["conversaciones"][0];
        if (answer == QLatin1String("conversation")) map = must(await(s.conversation(kAna, carlos)));
        if (answer == QLatin1String("message")) map = must(await(s.conversation(kAna, carlos)))["mensajes"][0];
        if (answer == QLatin1String("message song")) {
            // The list gets a name here because the pointer from byId is used in later statements,
            // after a temporary would be gone. The QVERIFY gives a plain failure if the seed has
            // no song message.
            const Json messages = must(await(s.conversation(kAna, carlos)))["mensajes"];
            const Json* song = byId(messages, "tipo", "cancion");
            QVERIFY(song);
            map = (*song)["enlace"]["contenido"];
        }
        if (answer == QLatin1String("published song")) {
            const Json feed = must(await(s.socialFeed(kAna)));
            const Json* song = byId(feed, "tipo", "cancion");
            QVERIFY(song);
            map = (*song)["contenido"];
        }
        if (answer == QLatin1String("activity")) map = must(await(s.socialActivity(kAna)));
        if (answer == QLatin1String("activity entry")) map = must(await(s.socialActivity(kAna)))["actividad"][0];
        if (answer == QLatin1String("badges")) map = must(await(s.socialPendingCounts(kAna)));
        if (answer == QLatin1String("review")) map = must(await(s.annualSummary(kAna)));
        if (answer == QLatin1String("playlist")) map = must(await(s.socialPlaylistDetail(kAna, 2)));
        if (answer == QLatin1String("share")) map = must(await(s.createShare(Json(5), QStringLiteral("cancion"), kAna)))["enlace"];
        if (answer == QLatin1String("shared song"))
            map = must(await(s.createShare(Json(5), QStringLiteral("cancion"), kAna)))["enlace"]["contenido"];
        if (answer == QLatin1String("shared playlist"))
            map = must(await(s.createShare(Json(2), QStringLiteral("playlist"), kAna)))["enlace"]["contenido"];
        if (answer == QLatin1String("public share")) {
            const Json made = must(await(s.createShare(Json(5), QStringLiteral("cancion"), kAna)))["enlace"];
            // The token is taken from a share made just before, since the reset world need not
            // hold one. The public call is given the token alone, without a user id.
            map = must(await(s.publicShare(json::text(made["token"]))))["enlace"];
        }
        // Two steps in one: the song as a share describes it is handed to playableSong, whose
        // answer must add what a player needs, such as audio_url and mime_type.
        if (answer == QLatin1String("playable"))
            map = must(await(s.playableSong(must(await(s.createShare(Json(5), QStringLiteral("cancion"), kAna)))["enlace"]["contenido"])));
        // Empty means that all keys fit. Otherwise the text describes the misfit and becomes the
        // failure message.
        const QString misfit = keyMisfit(map, keys);
        QVERIFY2(misfit.isEmpty(), qPrintable(misfit));
    }

    // A profile's favourites are what the person favourited: its tab lists
    // them and its count follows them as songs are added and removed.
    void aProfileListsWhatThePersonFavourited_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QStringList>("seed");
        QTest::newRow("ana, her own three") << "1" << QStringList{"1", "3", "13"};
        QTest::newRow("carlos, none yet") << "2" << QStringList{};
    }
    void aProfileListsWhatThePersonFavourited() {
        QFETCH(QString, target);
        QFETCH(QStringList, seed);
        // Both helpers ask the server at each call and keep nothing, so the same expressions can
        // be compared before and after the change. They read as ana, so ana's session has to be
        // active whenever they are called.
        const auto favourites = [&] { return texts(must(await(s.socialProfileContent(kAna, target, QStringLiteral("favoritos")))), "id"); };
        const auto count = [&] { return must(await(s.socialProfile(kAna, target)))["perfil"].value("favoritos", -1); };
        QCOMPARE(favourites(), seed);
        QCOMPARE(count(), int(seed.size()));
        const auto api = VexaService::create();
        // Favourites are added by their owner, so the session moves to the target and then back to
        // ana, or the helpers would be refused. For ana the list goes from 1, 3, 13 to 1, 3, 13, 8
        // and the count from 3 to 4; for carlos it goes from nothing to 8 and from 0 to 1. The new
        // song comes last.
        signInAs(api, target);
        QVERIFY(await(FavoritesService::addToFavorites(target, Song::fromJson(*server().catalogue().song(8)), {})));
        signInAs(api, kAna);
        QCOMPARE(favourites(), seed + QStringList{"8"});
        QCOMPARE(count(), int(seed.size()) + 1);
    }

    void theOwnProfileAndAccountChange() {
        QVERIFY(await(s.updateSocialProfile(kAna, Json{{"bio", "Nueva bio"}, {"fuente", "Cinzel"}})).ok());
        const Json me = must(await(s.socialProfile(kAna, kAna)));
        QCOMPARE(me["perfil"].value("bio", std::string()), std::string("Nueva bio"));
        QCOMPARE(me["perfil"].value("fuente", std::string()), std::string("Cinzel"));
        // The answer is the setting now in force, not a sign of success: false after switching
        // off, true after switching on again. A failed call would stop in must().
        QVERIFY(!must(await(s.updateSocialPrivacy(kAna, false))));
        QVERIFY(must(await(s.updateSocialPrivacy(kAna, true))));
        const Json renamed = must(await(s.updateVisibleName(kAna, QStringLiteral("  Ana G. "))));
        QCOMPARE(renamed["usuario"].value("nombre", std::string()), std::string("Ana G."));
        // A name of blanks is empty once trimmed and is refused, whereas the name before it only
        // lost its outer blanks.
        QCOMPARE(await(s.updateVisibleName(kAna, QStringLiteral("   "))).error(), QStringLiteral("El nombre no puede estar vacío"));
        // The last hex escape ends at the j because j is no hex digit. A text starting with a
        // letter from a to f would be swallowed into the escape and change the bytes.
        const QString avatar = must(await(s.uploadSocialProfileImage(QByteArray("\xff\xd8\xff\xe0jpeg"), QStringLiteral("yo.jpg"),
                                                                     QStringLiteral("avatar"), QString(), kAna)));
        // The upload answers with a complete address. It is fetched with a bare request, not
        // through the client, and must return the uploaded bytes unchanged.
        HttpRequest get;
        get.url = QUrl(avatar);
        get.timeoutMs = 20000;
        QCOMPARE(await(Http::send(get)).body, QByteArray("\xff\xd8\xff\xe0jpeg"));
    }

    // The demo account's activity tab has entries of the kinds the tab
    // words, two of them unread.
    void theDemoAccountHasActivity() {
        // The activity of user 5 can only be read in that user's own session, so ana's from init()
        // is replaced.
        signInAs(VexaService::create(), QStringLiteral("5"));
        const Json activity = must(await(s.socialActivity(QStringLiteral("5"))));
        QCOMPARE(activity.value("noLeidas", -1), 2);
        QCOMPARE(texts(activity["actividad"], "tipo"), (QStringList{"comentario", "favorito", "seguimiento"}));
        // The badge is counted by another call than the tab, and both must arrive at the same 2.
        QCOMPARE(must(await(s.socialPendingCounts(QStringLiteral("5")))).value("actividad", -1), 2);
    }

    // A comment, a like or a follow reaches the other person's activity tab
    // as an unread entry of its kind; what one does to one's own does not.
    void whatPeopleDoReachesTheActivityTab_data() {
        // An action is a verb and a target in one string, split by the test below. For "comment 1"
        // the verb is "comment" and the target "1"; the target is a publication for comments and
        // likes, and a user for follows.
        QTest::addColumn<QString>("actor");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("owner");
        QTest::addColumn<QString>("tipo");  // empty: no entry
        QTest::newRow("ana comments on carlos's song") << "1" << "comment 1" << "2" << "comentario";
        QTest::newRow("lucía likes ana's song") << "3" << "like 3" << "1" << "me_gusta";
        QTest::newRow("ana follows pedro") << "1" << "follow 5" << "5" << "seguimiento";
        QTest::newRow("ana comments on her own song") << "1" << "comment 3" << "1" << "";
    }
    void whatPeopleDoReachesTheActivityTab() {
        QFETCH(QString, actor);
        QFETCH(QString, action);
        QFETCH(QString, owner);
        QFETCH(QString, tipo);
        // Reads the owner's tab and leaves the owner signed in. This is why the actor signs in
        // after the first reading and why the second reading can follow the action directly.
        // Reading does not mark entries as read, so before and after can be compared.
        const auto activityOf = [&] {
            signInAs(VexaService::create(), owner);
            return must(await(s.socialActivity(owner)));
        };
        const Json before = activityOf();
        signInAs(VexaService::create(), actor);
        const QString verb = action.section(QLatin1Char(' '), 0, 0), target = action.section(QLatin1Char(' '), 1);
        if (verb == QLatin1String("comment")) QVERIFY(await(s.commentPublication(actor, target, QStringLiteral("¡Qué bien suena!"))).ok());
        if (verb == QLatin1String("like")) QVERIFY(must(await(s.likePublication(actor, target.toLongLong(), true))));
        if (verb == QLatin1String("follow")) QVERIFY(must(await(s.followUser(actor, target, true))));
        const Json after = activityOf();
        if (tipo.isEmpty()) {
            // The whole answer is compared, so for one's own publication neither an entry nor a
            // changed counter nor a changed read mark may appear.
            QCOMPARE(after, before);
            return;
        }
        QCOMPARE(after["actividad"].size(), before["actividad"].size() + 1);
        // If the key were missing in both answers this would compare -1 with 0 and fail, so the
        // defaults cannot hide its absence.
        QCOMPARE(after.value("noLeidas", -1), before.value("noLeidas", -1) + 1);
        // New entries are added at the end of the list, so the last one is the one just caused. It
        // must name the actor, not the owner.
        const Json entry = after["actividad"].back();
        QCOMPARE(json::text(entry["tipo"]), tipo);
        QCOMPARE(json::text(entry["usuario"]["userId"]), actor);
        QCOMPARE(entry["leida"], Json(false));
    }

    // The home's badges count what the inbox and the activity tab hold
    // unread, and follow them when they are read.
    void theHomeBadgesCountWhatIsUnread() {
        const Json counts = must(await(s.socialPendingCounts(kAna)));
        const Json inbox = must(await(s.conversations(kAna, QString())));
        const Json activity = must(await(s.socialActivity(kAna)));
        QVERIFY(counts["mensajes"].is_number_integer() && counts["actividad"].is_number_integer());
        int unreadChats = 0;
        // The badge is compared with the sum over the chats and not with a fixed number, so the
        // two calls have to agree whatever the seeded messages are.
        for (const Json& c : inbox["conversaciones"]) unreadChats += c.value("noLeidos", 0);
        QCOMPARE(counts.value("mensajes", -1), unreadChats);
        // The two defaults differ on purpose. With equal ones, a key missing from both answers
        // would pass as a match.
        QCOMPARE(counts.value("actividad", -1), activity.value("noLeidas", -2));
        QCOMPARE(counts.value("actividad", -1), 3);
        QVERIFY(await(s.markSocialActivityRead(kAna)).ok());
        QCOMPARE(must(await(s.socialPendingCounts(kAna))).value("actividad", -1), 0);
        signInAs(VexaService::create(), QStringLiteral("4"));  // demo: no unread activity
        QCOMPARE(must(await(s.socialPendingCounts(QStringLiteral("4")))).value("actividad", -1), 0);
    }

    // The editor sends the identity song's id as the song map held it: a
    // number, or its text for a song from the search results. Either is kept;
    // null takes the song away.
    void theIdentitySongIsKeptAsNumberOrText_data() {
        // The column holds JSON source, because the type is what is tested: the raw literal with
        // inner quotes parses to a string, 8 to a number and null to null. In the second column 0
        // means that no song is to remain.
        QTest::addColumn<QString>("sent");
        QTest::addColumn<int>("kept");
        QTest::newRow("text") << R"("7")" << 7;
        QTest::newRow("number") << "8" << 8;
        QTest::newRow("null") << "null" << 0;
    }
    void theIdentitySongIsKeptAsNumberOrText() {
        QFETCH(QString, sent);
        QFETCH(int, kept);
        QVERIFY(await(s.updateSocialProfile(kAna, Json{{"cancionIdentidadId", Json::parse(sent.toStdString())}})).ok());
        const Json me = must(await(s.socialProfile(kAna, kAna)))["perfil"];
        // After null the key is gone from the profile altogether; it is not there with an empty
        // value.
        if (!kept) {
            QVERIFY(!me.contains("cancionIdentidad"));
            return;
        }
        QVERIFY(me["cancionIdentidad"].is_object());
        // The comparison is made on text, so "7" sent as a string and 8 sent as a number are
        // checked alike, whichever type the answer uses for the id.
        QCOMPARE(json::text(me["cancionIdentidad"]["id"]), QString::number(kept));
    }

    // The editor's option lists grow with the rewards: each a list of maps
    // with `id` and `nombre`, the font ids being the name fonts the profile
    // knows.
    void rewardsAreMapsWithIdAndName() {
        const Json rewards = must(await(s.socialProfile(kAna, kAna)))["recompensas"];
        for (const char* key : {"estilos", "fuentes", "entradas", "desbloqueados"}) {
            // The check for emptiness is needed because the loop below would pass without testing
            // anything on an empty list. The key is the message, so a failure says which of the
            // four lists is wrong.
            QVERIFY2(rewards[key].is_array() && !rewards[key].empty(), key);
            for (const Json& entry : rewards[key]) {
                // This must come before the lookups by name, which are only meaningful on an
                // object.
                QVERIFY2(entry.is_object(), key);
                QVERIFY2(entry["id"].is_string() && entry["nombre"].is_string(), key);
            }
        }
        QVERIFY(byId(rewards["fuentes"], "id", "techno"));
        QVERIFY(byId(rewards["fuentes"], "id", "display"));  // pedro's own font
        // What the editor saves is what the profile reads back.
        QVERIFY(await(s.updateSocialProfile(kAna, Json{{"fuentePerfil", "techno"}, {"entradaPerfil", "desvanecer"}})).ok());
        const Json me = must(await(s.socialProfile(kAna, kAna)))["perfil"];
        QCOMPARE(json::text(me["fuentePerfil"]), QStringLiteral("techno"));
        QCOMPARE(json::text(me["entradaPerfil"]), QStringLiteral("desvanecer"));
    }

    // A saved visible name is the account's name: its own profile reads it back.
    void theAccountProfileReadsBackTheVisibleName() {
        // The client object is kept here, unlike in init(), because the second half asks it
        // directly for the account's profile. The name is saved through the social client and read
        // through the account call, so the test fails if the two keep separate names.
        const auto api = VexaService::create();
        signInAs(api, kAna);
        QVERIFY(await(s.updateVisibleName(kAna, QStringLiteral("  Ana G. "))).ok());
        const auto profile = await(api->fetchUserProfile(kAna));
        // The result has two layers: the call may fail, or succeed without a profile. Both are
        // checked before the double dereference opens them.
        QVERIFY(profile.ok() && profile->has_value());
        QCOMPARE(json::text((**profile)["nombre"]), QStringLiteral("Ana G."));
        // The profile editor is a second way to set the same name, under the key nombreVisible.
        // The last save wins in the account too.
        QVERIFY(await(s.updateSocialProfile(kAna, Json{{"nombreVisible", "Ana del editor"}})).ok());
        QCOMPARE(json::text((**await(api->fetchUserProfile(kAna)))["nombre"]), QStringLiteral("Ana del editor"));
    }

    // A song of the large favourites is a catalogue song: it can be shared.
    void aLargeLibrarySongCanBeShared() {
        const Json share = must(await(s.createShare(Json(50001), QStringLiteral("cancion"), kAna)));
        QVERIFY2(share.is_object(), share.dump().c_str());
    }

    void theFeedHasLikesAndComments() {
        const Json feed = must(await(s.socialFeed(kAna)));
        // Own publications and those of carlos and lucía, not of demo or pedro.
        QCOMPARE(texts(feed, "id"), (QStringList{"3", "2", "1"}));
        const Json& first = *byId(feed, "id", "1");
        // Both keys carry the total number of likes, while meGustaMio tells whether ana's is among
        // them.
        QCOMPARE(first.value("meGustas", 0), 2);
        QCOMPARE(first.value("meGusta", 0), 2);
        QVERIFY(first.value("meGustaMio", false));
        // As with following, the answer is the new state. Ana's like is seeded, so it is taken
        // away first and then given back.
        QVERIFY(!must(await(s.likePublication(kAna, 1, false))));
        QVERIFY(must(await(s.likePublication(kAna, 1, true))));
        QCOMPARE(must(await(s.publicationComments(kAna, QStringLiteral("1")))).size(), size_t(2));
        QVERIFY(await(s.commentPublication(kAna, QStringLiteral("1"), QStringLiteral(" ¡Otra vez! "))).ok());
        const Json comments = must(await(s.publicationComments(kAna, QStringLiteral("1"))));
        QCOMPARE(comments.back().value("texto", std::string()), std::string("¡Otra vez!"));
        // The id of the new comment is known only from the server's answer. The comment stands
        // last, after the two seeded ones, and deleting it by that id brings the count back to 2.
        const qint64 mine = comments.back().value("id", qint64(0));
        QVERIFY(await(s.deletePublicationComment(kAna, QStringLiteral("1"), mine)).ok());
        QCOMPARE(must(await(s.publicationComments(kAna, QStringLiteral("1")))).size(), size_t(2));

        QVERIFY(await(s.publishContent(7, QString(), QStringLiteral("cancion"), kAna)).ok());
        const Json more = must(await(s.socialFeed(kAna)));
        QCOMPARE(more.size(), size_t(4));
        // The feed runs from newest to oldest, so the publication just made is at index 0.
        // Deleting it returns the feed from 4 entries to 3.
        QVERIFY(await(s.deletePublication(kAna, json::text(more[0]["id"]))).ok());
        QCOMPARE(must(await(s.socialFeed(kAna))).size(), size_t(3));
        // Someone else's publication cannot be deleted.
        QCOMPARE(await(s.deletePublication(kAna, QStringLiteral("1"))).error(), QStringLiteral("Publicación no encontrada"));

        const Json playlist = must(await(s.socialPlaylistDetail(kAna, 2)));
        QCOMPARE(playlist["canciones"].size(), size_t(5));
        QCOMPARE(playlist.value("username", std::string()), std::string("carlos"));
        QCOMPARE(playlist.value("userId", std::string()), std::string("2"));
    }

    // ---- The yearly video

    void theYearlyVideoIsSavedPrivately() {
        // Rendering is a sequence driven by calls: the start and the first status both say
        // "rendering", and the second status says "ready". Every status call moves it on, so an
        // extra one here would change what the following line sees.
        const Json started = must(await(s.startAnnualVideo(kAna, 2026)));
        QCOMPARE(started.value("status", std::string()), std::string("rendering"));
        QCOMPARE(must(await(s.annualVideoStatus(kAna, 2026))).value("status", std::string()), std::string("rendering"));
        QCOMPARE(must(await(s.annualVideoStatus(kAna, 2026))).value("status", std::string()), std::string("ready"));
        const QString path = must(await(s.downloadAnnualVideo(kAna, 2026)));
        QCOMPARE(path, videoFolder() + QStringLiteral("/Mi-2026-en-Vexa-Rodiz.mp4"));
        QFile served(server().mediaDir() + QStringLiteral("/video/resumen_anual.mp4"));
        QVERIFY(served.open(QIODevice::ReadOnly));
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // Compared byte for byte with the file the server hands out, so a shortened or altered
        // copy fails.
        QCOMPARE(saved.readAll(), served.readAll());
        // Masks out the bits for group and others and expects none to be left, so only the owner
        // can read or write the video. The folder gets a similar check below, which keeps others
        // from listing or entering it.
        QCOMPARE(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                 QFileDevice::Permissions());
        QCOMPARE(QFileInfo(videoFolder()).permissions() & (QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup),
                 QFileDevice::Permissions());
        // The next start leaves no video behind.
        AppHooks hooks;
        // Wiring the services is what the application does at startup, and that step clears the
        // saved videos. Hidden files are listed too, so a leftover under a dot name would be
        // noticed.
        wireAppServices(hooks);
        QVERIFY(!QFile::exists(path));
        QVERIFY(QDir(videoFolder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }

    // Two columns have special values. Status 0 leaves the server's normal behaviour, which is
    // "not ready" as no rendering was started, and -2 asks for the cut transfer. An error of "*"
    // accepts any text, and cutAfter is used only by the cut row.
    void theVideoCallRefusesWhatIsNotAVideo_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("cutAfter");
        QTest::addColumn<QString>("error");
        const QString notVideo = Service::kNotAVideo;
        QTest::newRow("not ready: 404") << 0 << QByteArray() << QByteArray() << -1 << "El video aún no está listo";
        QTest::newRow("404 without error") << 404 << QByteArray() << QByteArray("{}") << -1 << Service::kRequestFailed;
        QTest::newRow("500 HTML") << 500 << QByteArray("text/html") << QByteArray("<html>x</html>") << -1 << Service::invalidAnswer(500);
        QTest::newRow("200 HTML page") << 200 << QByteArray("text/html") << QByteArray("<html><body>error</body></html>") << -1 << notVideo;
        // The same page as in the row before but labelled as a video: the content type alone must
        // not get a body accepted, the bytes have to look right as well.
        QTest::newRow("200 HTML labelled video") << 200 << QByteArray("video/mp4") << QByteArray("<html><body>error</body></html>") << -1 << notVideo;
        QTest::newRow("200 JSON") << 200 << QByteArray("application/json") << QByteArray(R"({"success":true})") << -1 << notVideo;
        QTest::newRow("200 empty") << 200 << QByteArray("video/mp4") << QByteArray(" ") << -1 << notVideo;
        QTest::newRow("cut transfer") << -2 << QByteArray() << QByteArray() << 4000 << "*";
    }
    void theVideoCallRefusesWhatIsNotAVideo() {
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(int, cutAfter);
        QFETCH(QString, error);
        // An earlier video of the year is left as it was.
        QVERIFY(QDir().mkpath(videoFolder()));
        const QString path = videoFolder() + QStringLiteral("/Mi-2026-en-Vexa-Rodiz.mp4");
        {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old");
        }
        const QString file = kApi + QStringLiteral("/usuario/resumen-anual/video/archivo");
        if (status == -2) {
            // The service's own video, its head promising the whole file,
            // the connection closed after `cutAfter` bytes: one request,
            // with no rendering to wait for first.
            QFile video(server().mediaDir() + QStringLiteral("/video/resumen_anual.mp4"));
            QVERIFY(video.open(QIODevice::ReadOnly));
            StandinBehaviour b;
            b.status = 200;
            b.contentType = "video/mp4";
            b.body = video.readAll();
            // Guards the test itself: if the served video were no longer than 4000 bytes, nothing
            // would be cut and the row would prove nothing.
            QVERIFY(b.body.size() > cutAfter);
            b.cutBodyAfterBytes = cutAfter;
            server().setBehaviour(file, b);
        } else if (status) {
            StandinBehaviour b;
            b.status = status;
            b.contentType = contentType;
            b.body = body;
            server().setBehaviour(file, b);
        }
        const Result<QString> r = await(s.downloadAnnualVideo(kAna, 2026));
        QVERIFY(!r.ok());
        if (error != QLatin1String("*")) QCOMPARE(r.error(), error);
        QFile kept(path);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("old"));
        // The earlier file must be the only one in the folder, hidden ones included, so a failed
        // download may not leave a partial file beside it.
        QCOMPARE(QDir(videoFolder()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Mi-2026-en-Vexa-Rodiz.mp4")});
    }

    void theVideoIsNeverWrittenThroughALink() {
        // The start and two status calls make the video ready first. Without them the download
        // would fail as "not ready" and never reach the link.
        must(await(s.startAnnualVideo(kAna, 2026)));
        must(await(s.annualVideoStatus(kAna, 2026)));
        must(await(s.annualVideoStatus(kAna, 2026)));
        QVERIFY(QDir().mkpath(videoFolder()));
        const QString victim = TestEnv::dir() + QStringLiteral("/victim.txt");
        {
            QFile f(victim);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("keep me");
        }
        const QString path = videoFolder() + QStringLiteral("/Mi-2026-en-Vexa-Rodiz.mp4");
        // The link sits exactly where the video would be saved. Writing through it would replace
        // the contents of victim.txt, so its text is read again after the refusal.
        QVERIFY(QFile::link(victim, path));
        const Result<QString> r = await(s.downloadAnnualVideo(kAna, 2026));
        QVERIFY(!r.ok());
        QCOMPARE(r.error(), Service::kVideoNotSaved);
        QFile f(victim);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("keep me"));
        // A link in place of the folder is refused too.
        const QString elsewhere = TestEnv::dir() + QStringLiteral("/elsewhere");
        QVERIFY(QDir().mkpath(elsewhere));
        const QString linkedFolder = TestEnv::dir() + QStringLiteral("/linked");
        QVERIFY(QFile::link(elsewhere, linkedFolder));
        // The video is still ready from the calls above, so only the folder can be the reason for
        // the refusal. The directory behind the link must stay empty.
        Service::setVideoFolderForTests(linkedFolder);
        QCOMPARE(await(s.downloadAnnualVideo(kAna, 2026)).error(), Service::kVideoNotSaved);
        QVERIFY(QDir(elsewhere).entryList(QDir::Files).isEmpty());
    }
};

// The guiless main gives the test a core application with an event loop and needs no display. The
// class is declared in this source file, so its moc output has to be included after it.
QTEST_GUILESS_MAIN(TestSocialWorld)
#include "tst_social_world.moc"
