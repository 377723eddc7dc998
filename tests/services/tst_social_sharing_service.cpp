// The social client against the stand-in over HTTP: the answer rule, the
// headers and identity of every call, the bodies, uploads, the path segments,
// the time limits and the answers of the wrong shape.
#include "platform/http.h"
#include "platform/json.h"
#include "services/app_api_config.h"
#include "services/social_sharing_service.h"
#include "servicios/vexa_services.h"
#include "standin_route_helpers.h"
#include "support/log_capture.h"
#include "support/signed_in.h"
#include "support/test_env.h"
#include "utils/user_error_message.h"

#include <QFile>
#include <QTcpServer>

#include <functional>

namespace {
using Service = SocialSharingService;
const QString kApi = QStringLiteral("/api/v3");

// One call of the client, run to its end; answers the failure text (empty
// on success).
using Runner = std::function<QString(Service&, const QString& user)>;

// Runs the task to its end and keeps only the failure text, dropping the value. Success and a
// failure with an empty text would look alike, so tests that need the value or the exact outcome
// await the Result themselves.
template <class T>
QString errorOf(QCoro::Task<Result<T>>&& task) {
    // QCoro tasks can only be moved, so the named parameter has to be moved again to reach
    // await().
    const Result<T> r = await(std::move(task));
    return r.ok() ? QString() : r.error();
}

// Where a call puts its userId. headersAndIdentity() also derives the expected token and content
// type from it: None means no identity at all, so no bearer token, no content type and an empty
// body.
enum class Carrier { Query, JsonBody, Form, None };

struct Op {
    const char* name;
    QByteArray method;
    QString path;  // decoded, under /api/v3
    Carrier user;
    Runner run;
};

// The table behind the header, timeout and wrong-shape tests, built anew at each call. Names must
// be unique, because operation() returns the first match and the names also label test rows. A new
// entry gets its signed-in and signed-out checks without further work.
QList<Op> operations() {
    // The two upload lambdas capture this by value, since the returned table outlives this
    // function and a reference would dangle.
    const QString img = QStringLiteral("a.png");
    return {
        {"conversations", "GET", "/mensajeria/conversaciones", Carrier::Query,
         [](Service& s, const QString& u) { return errorOf(s.conversations(u, QStringLiteral("ca"))); }},
        {"conversation", "GET", "/mensajeria/conversacion/2", Carrier::Query,
         [](Service& s, const QString& u) { return errorOf(s.conversation(u, QStringLiteral("2"))); }},
        {"sendMessage", "POST", "/mensajeria/conversacion/2/mensajes", Carrier::JsonBody,
         [](Service& s, const QString& u) { return errorOf(s.sendMessage(QStringLiteral("hola"), QStringLiteral("2"), std::nullopt, u)); }},
        {"sendMessageImage", "POST", "/mensajeria/conversacion/2/mensajes", Carrier::Form,
         [img](Service& s, const QString& u) {
             // The empty fifth argument is the file path; with none given, the image comes from
             // the bytes. The hex escape stops at P, which is not a hex digit, so the data is four
             // bytes: 0x89, P, N, G.
             return errorOf(s.sendMessageImage(QByteArray("\x89PNG"), QString(), img, QStringLiteral("2"), QString(), std::nullopt, u));
         }},
        {"reactToMessage", "POST", "/mensajeria/3/reacciones", Carrier::JsonBody,
         [](Service& s, const QString& u) { return errorOf(s.reactToMessage(true, 3, QStringLiteral("corazon"), u)); }},
        {"searchUsers", "GET", "/mensajeria/usuarios", Carrier::Query,
         [](Service& s, const QString& u) { return errorOf(s.searchUsers(u, QStringLiteral("a"))); }},
        {"socialActivity", "GET", "/social/actividad", Carrier::Query,
         [](Service& s, const QString& u) { return errorOf(s.socialActivity(u)); }},
        {"markSocialActivityRead", "POST", "/social/actividad/leer", Carrier::JsonBody,
         [](Service& s, const QString& u) { return errorOf(s.markSocialActivityRead(u)); }},
        {"socialPendingCounts", "GET", "/social/pendientes", Carrier::Query,
         [](Service& s, const QString& u) { return errorOf(s.socialPendingCounts(u)); }},
        {"createShare", "POST", "/compartir", Carrier::JsonBody,
         [](Service& s, const QString& u) { return errorOf(s.createShare(Json(3), QStringLiteral("cancion"), u)); }},
        {"publicShare", "GET", "/compartir/cancionDemo-1/datos", Carrier::None,
         [](Service& s, const QString&) { return errorOf(s.publicShare(QStringLiteral("cancionDemo-1"))); }},
        {"playableSong", "GET", "/canciones/4/media-token", Carrier::None,
         [](Service& s, const QString&) { return errorOf(s.playableSong(Json{{"id", 4}})); }},
        {"searchPublicProfiles", "GET", "/social/perfiles", Carrier::Query,
         [](Service& s, const QString& u) { return errorOf(s.searchPublicProfiles(u, QStringLiteral("l"))); }},
        {"socialProfile", "GET", "/social/perfiles/3", Carrier::Query,
         [](Service& s, const QString& u) { return errorOf(s.socialProfile(u, QStringLiteral("3"))); }},
        {"socialProfileContent", "GET", "/social/perfiles/3/contenido", Carrier::Query,
         [](Service& s, const QString& u) { return errorOf(s.socialProfileContent(u, QStringLiteral("3"), QStringLiteral("favoritos"))); }},
        {"socialProfileRelationships", "GET", "/social/perfiles/3/relaciones", Carrier::Query,
         [](Service& s, const QString& u) { return errorOf(s.socialProfileRelationships(u, QStringLiteral("3"), QStringLiteral("seguidores"))); }},
        {"followUser", "POST", "/social/perfiles/4/seguir", Carrier::JsonBody,
         [](Service& s, const QString& u) { return errorOf(s.followUser(u, QStringLiteral("4"), true)); }},
        {"updateFriendship", "POST", "/social/perfiles/3/amistad", Carrier::JsonBody,
         [](Service& s, const QString& u) { return errorOf(s.updateFriendship(u, QStringLiteral("3"), QStringLiteral("aceptar"))); }},
        {"updateSocialProfile", "PUT", "/social/mi-perfil", Carrier::JsonBody,
         [](Service& s, const QString& u) { return errorOf(s.updateSocialProfile(u, Json{{"bio", "x"}})); }},
        {"uploadSocialProfileImage", "POST", "/social/mi-perfil/media/avatar", Carrier::Form,
         [img](Service& s, const QString& u) {
             // The third argument names the kind of picture and becomes the last segment of the
             // path, here avatar.
             return errorOf(s.uploadSocialProfileImage(QByteArray("\x89PNG"), img, QStringLiteral("avatar"), QString(), u));
         }},
        {"updateSocialPrivacy", "PUT", "/social/mi-perfil/privacidad", Carrier::JsonBody,
         [](Service& s, const QString& u) { return errorOf(s.updateSocialPrivacy(u, false)); }},
        {"updateVisibleName", "PUT", "/social/mi-cuenta", Carrier::JsonBody,
         [](Service& s, const QString& u) { return errorOf(s.updateVisibleName(u, QStringLiteral("Ana"))); }},
        {"socialFeed", "GET", "/social/feed", Carrier::Query,
         [](Service& s, const QString& u) { return errorOf(s.socialFeed(u)); }},
        {"publishContent", "POST", "/social/publicaciones", Carrier::JsonBody,
         [](Service& s, const QString& u) { return errorOf(s.publishContent(2, QStringLiteral("x"), QStringLiteral("cancion"), u)); }},
        {"deletePublication", "DELETE", "/social/publicaciones/3", Carrier::JsonBody,
         [](Service& s, const QString& u) { return errorOf(s.deletePublication(u, QStringLiteral("3"))); }},
        {"likePublication", "POST", "/social/publicaciones/1/me-gusta", Carrier::JsonBody,
         [](Service& s, const QString& u) { return errorOf(s.likePublication(u, 1, true)); }},
        {"publicationComments", "GET", "/social/publicaciones/1/comentarios", Carrier::Query,
         [](Service& s, const QString& u) { return errorOf(s.publicationComments(u, QStringLiteral("1"))); }},
        {"commentPublication", "POST", "/social/publicaciones/1/comentarios", Carrier::JsonBody,
         [](Service& s, const QString& u) { return errorOf(s.commentPublication(u, QStringLiteral("1"), QStringLiteral("bien"))); }},
        {"deletePublicationComment", "DELETE", "/social/publicaciones/1/comentarios/1", Carrier::JsonBody,
         [](Service& s, const QString& u) { return errorOf(s.deletePublicationComment(u, QStringLiteral("1"), 1)); }},
        {"socialPlaylistDetail", "GET", "/social/playlists/2", Carrier::Query,
         [](Service& s, const QString& u) { return errorOf(s.socialPlaylistDetail(u, 2)); }},
        {"playlistCollaboration", "GET", "/playlists/1/colaboracion", Carrier::Query,
         [](Service& s, const QString& u) { return errorOf(s.playlistCollaboration(u, QStringLiteral("1"))); }},
        {"updatePlaylistCollaboration", "PUT", "/playlists/1/colaboracion", Carrier::JsonBody,
         [](Service& s, const QString& u) {
             // The order of arguments here is mode, playlist id, user, then invited users. Mode
             // and id are both text, so swapping them would still compile.
             return errorOf(s.updatePlaylistCollaboration(QStringLiteral("publica"), QStringLiteral("1"), u, {}));
         }},
        {"annualSummary", "GET", "/usuario/resumen-anual", Carrier::Query,
         [](Service& s, const QString& u) { return errorOf(s.annualSummary(u)); }},
        {"markAnnualSeen", "POST", "/usuario/resumen-anual/visto", Carrier::JsonBody,
         [](Service& s, const QString& u) { return errorOf(s.markAnnualSeen(u, 2026)); }},
        {"startAnnualVideo", "POST", "/usuario/resumen-anual/video", Carrier::JsonBody,
         [](Service& s, const QString& u) { return errorOf(s.startAnnualVideo(u, 2026)); }},
        {"annualVideoStatus", "GET", "/usuario/resumen-anual/video/estado", Carrier::Query,
         [](Service& s, const QString& u) { return errorOf(s.annualVideoStatus(u, 2026)); }},
        {"downloadAnnualVideo", "GET", "/usuario/resumen-anual/video/archivo", Carrier::Query,
         [](Service& s, const QString& u) { return errorOf(s.downloadAnnualVideo(u, 2026)); }},
    };
}

// Answers a copy, because the table is a temporary that dies with this function. An unknown name
// gives nullopt, and the tests dereference the answer unchecked, so the names they pass must exist
// in operations().
std::optional<Op> operation(const QString& name) {
    // The range-for keeps the temporary list alive until the loop ends.
    for (const Op& op : operations())
        if (QLatin1String(op.name) == name) return op;
    return std::nullopt;
}

// Reads a plain text field of a multipart body. Parts with a file name are skipped, so an uploaded
// file cannot be taken for a field of the same name. A missing field and an empty one both answer
// an empty string.
QString formField(const StandinRequest& r, const QString& name) {
    for (const standin::FormPart& p : standin::parseMultipart(r))
        if (p.name == name && p.fileName.isEmpty()) return QString::fromUtf8(p.data);
    return QString();
}

// Normalises one body for comparison by parsing it and writing it out again, so spacing and the
// way characters are escaped make no difference. A body that does not parse becomes a marked text
// holding the raw bytes, which makes the failed comparison readable.
QString sameJson(const QByteArray& body) {
    const std::optional<Json> j = json::parse(body);
    return j ? json::dumpText(*j) : QStringLiteral("<no JSON: %1>").arg(QString::fromUtf8(body));
}
}  // namespace

class TestSocialSharingService : public QObject {
    Q_OBJECT
    StandinServer& server() { return TestEnv::server(); }
    QString token;

    // Signs in through a VexaService of its own, not through the client under test. The client
    // still finds the session, even when it was created earlier; theTokenIsReadForEveryRequest()
    // depends on this.
    void signIn(const QString& user = QStringLiteral("1")) { token = signInAs(VexaService::create(), user); }
    QList<StandinRequest> apiRequests() {
        QList<StandinRequest> out;
        for (const StandinRequest& r : server().requests())
            if (r.path.startsWith(kApi + QStringLiteral("/")) && !r.path.endsWith(QLatin1String("/usuario/sesion")))
                out << r;
        return out;
    }

private Q_SLOTS:
    void initTestCase() { server(); }
    void init() {
        TestEnv::resetAll();
        // The scale belongs to Http as a whole, not to one client. If the 0.005 of the timeout
        // test stayed in force, a limit of 20 s would be 100 ms in every later test.
        Http::setTimeScaleForTests(1.0);
        // Downloads go below the test directory, which also lets the timeout test list the folder
        // and see whether a file was left behind.
        Service::setVideoFolderForTests(TestEnv::dir() + QStringLiteral("/videos"));
        // The keychain outlives a test function: start signed out.
        QVERIFY(await(VexaService::create()->saveAuth(QString(), QString())));
        // Keeps the member in step with the keychain that was just emptied.
        token.clear();
    }
    // Runs even when a check has ended the test function early, so a test may change these
    // settings without restoring them on each way out.
    void cleanup() {
        Http::setTimeScaleForTests(1.0);
        Service::setVideoFolderForTests(QString());
    }

    // ---- The answer rule

    void theAnswerRule_data() {
        // The test fetches columns by these names, while each row streams its values by position;
        // a row must keep this order and these types.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QString>("error");  // empty: success
        // A map without a success key counts as success, provided the status is a good one.
        QTest::newRow("200 map") << 200 << QByteArray(R"({"actividad":[]})") << QByteArray() << "";
        // This is valid JSON, yet the answer as a whole must be a map, so a list fails as an
        // invalid answer.
        QTest::newRow("200 JSON list") << 200 << QByteArray("[1,2]") << QByteArray() << Service::invalidAnswer(200);
        // A body that is no JSON is reported as an invalid answer with its status, here 502, and
        // not with the general failure sentence that a readable map would give.
        QTest::newRow("502 HTML page") << 502 << QByteArray("<html><body>Bad gateway</body></html>")
                                       << QByteArray("text/html") << Service::invalidAnswer(502);
        QTest::newRow("200 empty body") << 200 << QByteArray(" ") << QByteArray() << Service::invalidAnswer(200);
        // A 200 can still be a refusal: success false turns it into a failure. The next row shows
        // that the server's own error text replaces the general sentence when there is one.
        QTest::newRow("success false") << 200 << QByteArray(R"({"success":false})") << QByteArray()
                                       << Service::kRequestFailed;
        QTest::newRow("success false with error") << 200 << QByteArray(R"({"success":false,"error":"No puedes"})")
                                                  << QByteArray() << "No puedes";
        // Only the boolean false refuses. The text "false" and, in the next row, null leave the
        // answer a success.
        QTest::newRow("success text false") << 200 << QByteArray(R"({"success":"false"})") << QByteArray() << "";
        QTest::newRow("success null") << 200 << QByteArray(R"({"success":null})") << QByteArray() << "";
        // The server's own text wins even at 401; the session sentence is used only when the
        // answer brings no error text.
        QTest::newRow("401 with error") << 401 << QByteArray(R"({"error":"Token caducado"})") << QByteArray()
                                        << "Token caducado";
        // The same blank body gives invalidAnswer(200) under status 200. At 401 the status decides
        // first, so the user hears about the session and not about a malformed answer.
        QTest::newRow("401 blank body") << 401 << QByteArray(" ") << QByteArray() << Service::kSessionExpired;
        QTest::newRow("401 map without error") << 401 << QByteArray(R"({"message":"x"})") << QByteArray()
                                               << Service::kSessionExpired;
        QTest::newRow("404 empty map") << 404 << QByteArray("{}") << QByteArray() << Service::kRequestFailed;
        // An error key holding null counts as no error text, just like the empty map above.
        QTest::newRow("404 error null") << 404 << QByteArray(R"({"error":null})") << QByteArray()
                                        << Service::kRequestFailed;
        QTest::newRow("500 with error") << 500 << QByteArray(R"({"error":"Fallo interno"})") << QByteArray()
                                        << "Fallo interno";
        QTest::newRow("message is not read") << 400 << QByteArray(R"({"message":"x"})") << QByteArray()
                                             << Service::kRequestFailed;
    }
    // socialActivity() serves as the probe: a single GET whose planted status, body and content
    // type pass through the answer rule. The expected error is empty in the success rows, which is
    // what errorOf() gives for them.
    void theAnswerRule() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(QString, error);
        signIn();
        StandinBehaviour b;
        b.status = status;
        b.body = body;
        b.contentType = contentType;
        server().setBehaviour(kApi + QStringLiteral("/social/actividad"), b);
        Service s;
        QCOMPARE(errorOf(s.socialActivity(QStringLiteral("1"))), error);
    }

    // One bad UTF-8 byte in one person's name spoils that name (replacement
    // characters), not the whole inbox.
    void aBadByteInOneNameSpoilsOnlyThatName() {
        signIn();
        StandinBehaviour b;
        b.status = 200;
        b.contentType = "application/json";
        // Raw string literals do not process escapes, so the two bad bytes are spliced in from an
        // ordinary literal. Neither 0xFF nor 0xFE can occur in valid UTF-8, and both land between
        // "Ana " and " Ruiz".
        b.body = QByteArray(R"({"conversaciones":[{"usuario":{"id":"2","nombreVisible":"Ana )") + QByteArray("\xff\xfe") +
                 QByteArray(R"( Ruiz"}},{"usuario":{"id":"3","nombreVisible":"Luis"}}],"noLeidos":1})");
        server().setBehaviour(kApi + QStringLiteral("/mensajeria/conversaciones"), b);
        Service s;
        const Result<Json> answer = await(s.conversations(QStringLiteral("1"), QString()));
        QVERIFY2(answer, qPrintable(answer.error()));
        const Json& list = (*answer)["conversaciones"];
        // size() is unsigned and QCOMPARE wants both sides of one type, hence the cast.
        QCOMPARE(int(list.size()), 2);
        // Each bad byte becomes one U+FFFD, so two bytes give two replacement characters and the
        // text around them survives.
        QCOMPARE(json::text(list[0]["usuario"]["nombreVisible"]), QStringLiteral("Ana \uFFFD\uFFFD Ruiz"));
        QCOMPARE(json::text(list[1]["usuario"]["nombreVisible"]), QStringLiteral("Luis"));
    }

    void aClosedPortGivesTheNoConnectionSentence() {
        signIn();
        quint16 port = 0;
        {
            // Listening without a port number lets the system pick a free one. The inner block
            // then destroys the socket, so nothing listens there when the request goes out; while
            // the probe lived, the connection would be accepted and the call would hang instead of
            // being refused.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            port = probe.serverPort();
        }
        // Kept so that the address can be put back before the first check on the result. A failing
        // QVERIFY returns at once, and later tests would otherwise call the dead port.
        const QByteArray before = qgetenv("VEXA_BASE_URL");
        qputenv("VEXA_BASE_URL", QStringLiteral("http://127.0.0.1:%1/api/v3/").arg(port).toUtf8());
        // Follows each change of the variable, here and after restoring it, so that an address the
        // configuration has already read is not used any longer.
        AppApiConfig::resetForTests();
        Service s;
        const QString error = errorOf(s.socialFeed(QStringLiteral("1")));
        qputenv("VEXA_BASE_URL", before);
        AppApiConfig::resetForTests();
        QVERIFY(!error.isEmpty());
        // The client's raw error only has to be present; the sentence shown to the user is made
        // from it by userErrorMessage().
        QCOMPARE(userErrorMessage(error), QStringLiteral("No pudimos conectarnos. Revisa tu conexión e inténtalo de nuevo."));
    }

    // ---- Headers and identity of every call

    void headersAndIdentity_data() {
        // Each operation gives two rows, one per sign-in state. A row carries only the name, and
        // the test looks the operation up again by it.
        QTest::addColumn<QString>("op");
        QTest::addColumn<bool>("signedIn");
        for (const Op& op : operations()) {
            QTest::newRow(qPrintable(QStringLiteral("%1, signed in").arg(op.name))) << QString::fromLatin1(op.name) << true;
            QTest::newRow(qPrintable(QStringLiteral("%1, signed out").arg(op.name))) << QString::fromLatin1(op.name) << false;
        }
    }
    void headersAndIdentity() {
        QFETCH(QString, op);
        QFETCH(bool, signedIn);
        const Op o = *operation(op);
        if (signedIn) signIn();
        // Forgets whatever signing in may have sent, so the single request expected below can only
        // come from the call.
        server().clearRequests();
        Service s;
        // The failure text is dropped on purpose: a signed-out call may well be refused, and only
        // the request it sent matters here.
        o.run(s, QStringLiteral("1"));
        const QList<StandinRequest> sent = apiRequests();
        // Exactly one request also means no retry and no follow-up read, for instance no fallback
        // in socialProfileContent().
        QCOMPARE(sent.size(), 1);
        const StandinRequest& r = sent.first();
        QCOMPARE(r.method, o.method);
        QCOMPARE(r.path, kApi + o.path);
        // The token is expected only when the call has an identity and someone is signed in. For
        // Carrier::None it must be absent even while signed in.
        const bool own = o.user != Carrier::None;
        QCOMPARE(r.hasHeader("Authorization"), own && signedIn);
        if (own && signedIn) QCOMPARE(r.bearerToken(), token);
        const QByteArray type = r.header("Content-Type");
        // The multipart type is followed by a boundary parameter, so only its beginning can be
        // compared. Every other call with an identity must say application/json, including the
        // GETs that carry their userId in the query.
        if (o.user == Carrier::Form) QVERIFY2(type.startsWith("multipart/form-data"), type.constData());
        else if (own) QCOMPARE(type, QByteArray("application/json"));
        else QVERIFY2(type.isEmpty(), type.constData());
        switch (o.user) {
        case Carrier::Query:
            QCOMPARE(r.queryValue(QStringLiteral("userId")), QStringLiteral("1"));
            break;
        case Carrier::JsonBody:
            // The id must travel once: a JSON call may not repeat it in the address.
            QVERIFY(!r.hasQuery(QStringLiteral("userId")));
            // The id is the text "1", not a number. A body that is no JSON is replaced by an empty
            // map, so it fails this comparison and the function returns before the next line
            // dereferences r.json().
            QCOMPARE(QString::fromStdString(r.json().value_or(Json::object()).value("userId", std::string())), QStringLiteral("1"));
            // userId has to be the first key of the body, ahead of keys that would sort before it,
            // such as tipo.
            QCOMPARE(r.json()->begin().key(), std::string("userId"));
            break;
        case Carrier::Form:
            QCOMPARE(formField(r, QStringLiteral("userId")), QStringLiteral("1"));
            break;
        case Carrier::None:
            // Two calls reach this case: publicShare sends no query at all, and playableSong sends
            // just compatible=1.
            QVERIFY(r.query.isEmpty() || r.query.query() == QStringLiteral("compatible=1"));
            QVERIFY(r.body.isEmpty());
            break;
        }
    }

    // A sign-in after the instance was made counts from its next request.
    void theTokenIsReadForEveryRequest() {
        // Made before the sign-in on purpose. A client that read the token in its constructor
        // would send the second request without one, and the last check would fail.
        Service s;
        errorOf(s.socialFeed(QStringLiteral("1")));
        signIn();
        errorOf(s.socialFeed(QStringLiteral("1")));
        const QList<StandinRequest> sent = server().requestsTo(kApi + QStringLiteral("/social/feed"));
        QCOMPARE(sent.size(), 2);
        QVERIFY(!sent[0].hasHeader("Authorization"));
        QCOMPARE(sent[1].bearerToken(), token);
    }

    // ---- Bodies

    void jsonBodies_data() {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("body");
        // The preview start is clamped to the range of a day: -5 becomes 0 here, and 100000
        // becomes 86400 (24 x 60 x 60) in the next row.
        QTest::newRow("song share below 0") << "song-5" << "/compartir"
                                            << R"({"userId":"1","tipo":"cancion","referenciaId":3,"previewInicioSegundos":0})";
        QTest::newRow("song share above a day") << "song-100000" << "/compartir"
                                                << R"({"userId":"1","tipo":"cancion","referenciaId":3,"previewInicioSegundos":86400})";
        // The call does pass a preview start of 30, but only a song keeps it. The reference stays
        // the text "2", because it was handed over as JSON text and not as a number.
        QTest::newRow("playlist share has no preview") << "playlist" << "/compartir"
                                                       << R"({"userId":"1","tipo":"playlist","referenciaId":"2"})";
        // A message or recipient made of spaces and tabs is left out of the body entirely and not
        // sent as an empty text; the preview of 12 shows that the other fields still go.
        QTest::newRow("blank message and recipient") << "blanks" << "/compartir"
                                                     << R"({"userId":"1","tipo":"cancion","referenciaId":3,"previewInicioSegundos":12})";
        // The text fields are trimmed: "  escucha esto " and " carlos " arrive without their outer
        // spaces.
        QTest::newRow("every share field, in order")
            << "all" << "/compartir"
            << R"({"userId":"1","tipo":"cancion","referenciaId":3,"destinatario":"carlos","mensaje":"escucha esto","anio":2025,"previewInicioSegundos":30})";
        // The year is kept, while the preview start of 9 is dropped because this is no song.
        QTest::newRow("yearly review share") << "review" << "/compartir"
                                             << R"({"userId":"1","tipo":"resumen_anual","referenciaId":"1","anio":2025})";
        // Without a reply the key is missing altogether instead of being null.
        QTest::newRow("message trimmed, no reply") << "message" << "/mensajeria/conversacion/2/mensajes"
                                                   << R"({"userId":"1","mensaje":"hola"})";
        QTest::newRow("message with reply") << "reply" << "/mensajeria/conversacion/2/mensajes"
                                            << R"({"userId":"1","mensaje":"sí","respondeAId":3})";
        QTest::newRow("reaction") << "react" << "/mensajeria/3/reacciones"
                                  << R"({"userId":"1","tipo":"corazon","activa":false})";
        // Unlike the blank message of a share, an empty text is sent here as "". The audience is
        // seguidores although the call names none.
        QTest::newRow("publication with empty text") << "publish" << "/social/publicaciones"
                                                     << R"({"userId":"1","tipo":"cancion","referenciaId":2,"texto":"","audiencia":"seguidores"})";
        // The fields follow userId in the order in which the caller's map lists them.
        QTest::newRow("profile fields in their order") << "profile" << "/social/mi-perfil"
                                                       << R"({"userId":"1","bio":"b","fuente":"Orbitron","zoom":1.5})";
        QTest::newRow("visible name trimmed") << "name" << "/social/mi-cuenta" << R"({"userId":"1","nombreVisible":"Ana G"})";
        QTest::newRow("comment trimmed") << "comment" << "/social/publicaciones/1/comentarios"
                                         << R"({"userId":"1","comentario":"bien"})";
        // These DELETE requests have a JSON body, and it carries the userId.
        QTest::newRow("DELETE of a publication") << "delete" << "/social/publicaciones/3" << R"({"userId":"1"})";
        QTest::newRow("DELETE of a comment") << "deleteComment" << "/social/publicaciones/1/comentarios/1"
                                             << R"({"userId":"1"})";
        QTest::newRow("friendship") << "friend" << "/social/perfiles/3/amistad" << R"({"userId":"1","accion":"aceptar"})";
        QTest::newRow("follow") << "follow" << "/social/perfiles/4/seguir" << R"({"userId":"1","seguir":true})";
        QTest::newRow("seen") << "seen" << "/usuario/resumen-anual/visto" << R"({"userId":"1","anio":2025})";
        QTest::newRow("collaboration") << "collab" << "/playlists/1/colaboracion"
                                       << R"({"userId":"1","modo":"invitacion","usuarios":["carlos"]})";
    }
    // Runs the one call its row names, then compares the whole body. Every field must match, so an
    // extra key fails as surely as a missing one.
    void jsonBodies() {
        QFETCH(QString, call);
        QFETCH(QString, path);
        QFETCH(QString, body);
        signIn();
        Service s;
        const QString me = QStringLiteral("1");
        using Opts = Service::ShareOptions;
        // One branch matches per row. A row whose name matches none sends nothing and fails at the
        // count of requests below.
        if (call == QLatin1String("song-5")) errorOf(s.createShare(Json(3), QStringLiteral("cancion"), me, Opts{.previewStartSeconds = -5}));
        if (call == QLatin1String("song-100000"))
            errorOf(s.createShare(Json(3), QStringLiteral("cancion"), me, Opts{.previewStartSeconds = 100000}));
        if (call == QLatin1String("playlist"))
            errorOf(s.createShare(Json("2"), QStringLiteral("playlist"), me, Opts{.previewStartSeconds = 30}));
        if (call == QLatin1String("blanks"))
            errorOf(s.createShare(Json(3), QStringLiteral("cancion"), me,
                                  Opts{.message = QStringLiteral("   "), .previewStartSeconds = 12, .recipient = QStringLiteral(" \t")}));
        // C++20 requires designated initialisers in the order the struct declares them, so
        // message, previewStartSeconds, recipient and year cannot be rearranged here. The order of
        // the JSON keys is the client's own and differs from it.
        if (call == QLatin1String("all"))
            errorOf(s.createShare(Json(3), QStringLiteral("cancion"), me,
                                  Opts{.message = QStringLiteral("  escucha esto "), .previewStartSeconds = 30,
                                       .recipient = QStringLiteral(" carlos "), .year = 2025}));
        if (call == QLatin1String("review"))
            errorOf(s.createShare(Json("1"), QStringLiteral("resumen_anual"), me, Opts{.previewStartSeconds = 9, .year = 2025}));
        if (call == QLatin1String("message")) errorOf(s.sendMessage(QStringLiteral("  hola \n"), QStringLiteral("2"), std::nullopt, me));
        if (call == QLatin1String("reply")) errorOf(s.sendMessage(QStringLiteral("sí"), QStringLiteral("2"), 3, me));
        if (call == QLatin1String("react")) errorOf(s.reactToMessage(false, 3, QStringLiteral("corazon"), me));
        if (call == QLatin1String("publish")) errorOf(s.publishContent(2, QString(), QStringLiteral("cancion"), me));
        if (call == QLatin1String("profile"))
            errorOf(s.updateSocialProfile(me, Json{{"bio", "b"}, {"fuente", "Orbitron"}, {"zoom", 1.5}}));
        if (call == QLatin1String("name")) errorOf(s.updateVisibleName(me, QStringLiteral("  Ana G ")));
        if (call == QLatin1String("comment")) errorOf(s.commentPublication(me, QStringLiteral("1"), QStringLiteral(" bien ")));
        if (call == QLatin1String("delete")) errorOf(s.deletePublication(me, QStringLiteral("3")));
        if (call == QLatin1String("deleteComment")) errorOf(s.deletePublicationComment(me, QStringLiteral("1"), 1));
        if (call == QLatin1String("friend")) errorOf(s.updateFriendship(me, QStringLiteral("3"), QStringLiteral("aceptar")));
        if (call == QLatin1String("follow")) errorOf(s.followUser(me, QStringLiteral("4"), true));
        if (call == QLatin1String("seen")) errorOf(s.markAnnualSeen(me, 2025));
        if (call == QLatin1String("collab"))
            errorOf(s.updatePlaylistCollaboration(QStringLiteral("invitacion"), QStringLiteral("1"), me, {QStringLiteral("carlos")}));
        // Looks at the expected path alone; a call that went to another address shows up as a
        // count of 0.
        const QList<StandinRequest> sent = server().requestsTo(kApi + path);
        QCOMPARE(sent.size(), 1);
        // Both sides go through sameJson(), so the expected text in the table need not match the
        // client's spacing.
        QCOMPARE(sameJson(sent.first().body), sameJson(body.toUtf8()));
    }

    // `call` is a word followed directly by the search text, blanks included: "conv ca " searches
    // for " ca ", and "conv  " for two spaces.
    void queriesLeaveBlankValuesOut_data() {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("query");
        QTest::newRow("conversations trims") << "conv  " << "userId=1";
        QTest::newRow("conversations with text") << "conv ca " << "userId=1&q=ca";
        // Only this search keeps the blank: " a" is sent as %20a, whereas the conversation search
        // turns " ca " into ca. An empty text is left out in both.
        QTest::newRow("people search keeps blanks") << "users a" << "userId=1&q=%20a";
        QTest::newRow("people search without text") << "users" << "userId=1";
        QTest::newRow("profile search trims") << "profiles   " << "userId=1";
        QTest::newRow("summary without year") << "summary" << "userId=1";
        QTest::newRow("summary of a year") << "summary2024" << "userId=1&anio=2024";
        // An ordinary profile read asks for the light form. The full form, without ligero, appears
        // as the fallback in profileContentFallsBackOnlyOn404().
        QTest::newRow("light profile") << "profile" << "userId=1&ligero=1";
        // The call names neither page nor size, so 1 and 20 are the client's defaults.
        QTest::newRow("content's first page") << "content" << "userId=1&tipo=playlists&pagina=1&limite=20";
    }
    void queriesLeaveBlankValuesOut() {
        QFETCH(QString, call);
        QFETCH(QString, query);
        signIn();
        Service s;
        const QString me = QStringLiteral("1");
        // mid(4) skips "conv" and passes the remainder untouched, so any trimming seen in the
        // query was done by the client.
        if (call.startsWith(QLatin1String("conv"))) errorOf(s.conversations(me, call.mid(4)));
        if (call.startsWith(QLatin1String("users"))) errorOf(s.searchUsers(me, call.mid(5)));
        // The row "profile" does not begin with "profiles", and "profiles   " is not equal to
        // "profile", so these two branches never run together.
        if (call.startsWith(QLatin1String("profiles"))) errorOf(s.searchPublicProfiles(me, call.mid(8)));
        if (call == QLatin1String("summary")) errorOf(s.annualSummary(me));
        if (call == QLatin1String("summary2024")) errorOf(s.annualSummary(me, 2024));
        if (call == QLatin1String("profile")) errorOf(s.socialProfile(me, QStringLiteral("2")));
        if (call == QLatin1String("content")) errorOf(s.socialProfileContent(me, QStringLiteral("2"), QStringLiteral("playlists")));
        const QList<StandinRequest> sent = apiRequests();
        QCOMPARE(sent.size(), 1);
        // The fully encoded form keeps %20 visible where a decoded query would show a plain space.
        // Comparing the whole text also fixes the order of the parameters.
        QCOMPARE(sent.first().query.query(QUrl::FullyEncoded), query);
    }

    // ---- Uploads

    void theChatImageGoesAsMultipart_data() {
        QTest::addColumn<bool>("fromPath");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");
        // Both sources are given here, and the path wins: the file on disk must arrive, not the
        // word ignored.
        QTest::newRow("from a path, bytes ignored") << true << QByteArray("ignored") << "";
        QTest::newRow("from bytes") << false << QByteArray("\x89PNG-bytes") << "";
        // With neither source, the call fails before anything is sent. An empty profile image is
        // treated differently, as the next table shows.
        QTest::newRow("empty bytes and no path") << false << QByteArray() << Service::kChatImageUnreadable;
    }
    void theChatImageGoesAsMultipart() {
        QFETCH(bool, fromPath);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        signIn();
        // A file given by path goes through the one upload check: a real
        // picture, sent encoded again.
        QImage onDisk(6, 4, QImage::Format_RGB32);
        // One flat colour in a known format is enough, since the test later compares pixels. The
        // file is written for every row but used only when fromPath is set.
        onDisk.fill(QColor(10, 200, 30));
        const QString path = TestEnv::dir() + QStringLiteral("/foto.png");
        QVERIFY(onDisk.save(path, "PNG"));
        Service s;
        // Here the text has outer spaces and there is a reply to message 3; both must show up as
        // form fields, the text trimmed.
        const Result<Json> r = await(s.sendMessageImage(bytes, QStringLiteral("  mira "), QStringLiteral("foto.png"),
                                                        QStringLiteral("2"), fromPath ? path : QString(), 3,
                                                        QStringLiteral("1")));
        const QList<StandinRequest> sent = apiRequests();
        // An unreadable image must be caught locally, so the check is not only the error but also
        // that no request was sent.
        if (!error.isEmpty()) {
            QVERIFY(!r.ok());
            QCOMPARE(r.error(), error);
            QCOMPARE(sent.size(), 0);
            return;
        }
        QVERIFY2(r.ok(), qPrintable(r.error()));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(formField(sent.first(), QStringLiteral("mensaje")), QStringLiteral("mira"));
        QCOMPARE(formField(sent.first(), QStringLiteral("respondeAId")), QStringLiteral("3"));
        QByteArray file;
        QString fileName;
        for (const standin::FormPart& p : standin::parseMultipart(sent.first()))
            if (p.name == QLatin1String("archivo")) {
                file = p.data;
                fileName = p.fileName;
            }
        // A file from disk is encoded again, so its bytes may differ while PNG, being lossless,
        // keeps the pixels; the pixels are compared after bringing both to one format. Image bytes
        // handed over directly must arrive unchanged.
        if (fromPath) QCOMPARE(QImage::fromData(file).convertToFormat(QImage::Format_RGB32), onDisk);
        else QCOMPARE(file, bytes);
        QCOMPARE(fileName, QStringLiteral("foto.png"));
        // The stand-in keeps the image and serves it where the message says.
        const QString url = QString::fromStdString((*r)["mensaje"].value("imagenUrl", std::string()));
        QVERIFY(url.startsWith(server().baseUrl() + QStringLiteral("/media/social/")));
    }

    void theProfileImageUpload_data() {
        QTest::addColumn<bool>("noBytes");
        QTest::addColumn<QByteArray>("answer");  // empty: the stand-in's own
        QTest::addColumn<QString>("result");     // "<ERR>" + text for a failure
        QTest::newRow("stand-in keeps it") << false << QByteArray() << "media";
        QTest::newRow("empty bytes are an empty file") << false << QByteArray("-") << "media";
        QTest::newRow("no bytes, no path") << true << QByteArray() << "<ERR>" + Service::kProfileImageUnreadable;
        // A good answer without a usable url is still a success and gives an empty text, so
        // callers must be ready for one.
        QTest::newRow("answer without url") << false << QByteArray(R"({"success":true})") << "";
        QTest::newRow("url null") << false << QByteArray(R"({"url":null})") << "";
    }
    void theProfileImageUpload() {
        QFETCH(bool, noBytes);
        QFETCH(QByteArray, answer);
        QFETCH(QString, result);
        signIn();
        const bool emptyFile = answer == "-";
        if (!answer.isEmpty() && !emptyFile) {
            StandinBehaviour b;
            b.status = 200;
            b.body = answer;
            server().setBehaviour(kApi + QStringLiteral("/social/mi-perfil/media/portada"), b);
        }
        // No bytes and zero bytes are different inputs: an unset optional fails with
        // kProfileImageUnreadable, while an empty QByteArray is uploaded as an empty file.
        std::optional<QByteArray> bytes;
        if (!noBytes) bytes = emptyFile ? QByteArray() : QByteArray("\xff\xd8\xff-jpeg");
        Service s;
        const Result<QString> r = await(s.uploadSocialProfileImage(bytes, QStringLiteral("p.jpg"), QStringLiteral("portada"),
                                                                   QString(), QStringLiteral("1")));
        if (result.startsWith(QLatin1String("<ERR>"))) {
            QVERIFY(!r.ok());
            // mid(5) removes the five characters of the "<ERR>" marker.
            QCOMPARE(r.error(), result.mid(5));
            QCOMPARE(apiRequests().size(), 0);
            return;
        }
        QVERIFY2(r.ok(), qPrintable(r.error()));
        // The address names the kind of picture and the user, portada and 1; what follows varies
        // and is not checked.
        if (result == QLatin1String("media")) QVERIFY(r->startsWith(server().baseUrl() + QStringLiteral("/media/social/portada_1_")));
        else QCOMPARE(*r, result);
        QCOMPARE(apiRequests().size(), 1);
    }

    // ---- Profile content and its fallback

    void profileContentFallsBackOnlyOn404_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("fullKey");  // the full profile's list the answer must equal
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("target");  // ana (1) is the one who has favourited songs
        QTest::newRow("shared, 404") << "compartidos" << 404 << "contenido" << "" << "2";
        QTest::newRow("favourites, 404") << "favoritos" << 404 << "favoritos" << "" << "1";
        QTest::newRow("playlists, 404") << "playlists" << 404 << "playlists" << "" << "2";
        // A server error is passed on as a failure. Only 404 makes the client read the full
        // profile instead.
        QTest::newRow("shared, 500") << "compartidos" << 500 << "" << Service::kRequestFailed << "2";
        QTest::newRow("served") << "favoritos" << 0 << "favoritos" << "" << "1";
    }
    // Breaks the content route with the row's status, makes the call, and checks both the value
    // and whether the full profile was read. For 404 the value must equal what the working route
    // gives.
    void profileContentFallsBackOnlyOn404() {
        QFETCH(QString, kind);
        QFETCH(int, status);
        QFETCH(QString, fullKey);
        QFETCH(QString, error);
        QFETCH(QString, target);
        signIn();
        const QString content = kApi + QStringLiteral("/social/perfiles/") + target + QStringLiteral("/contenido");
        if (status) {
            StandinBehaviour b;
            b.status = status;
            b.body = "{}";
            server().setBehaviour(content, b);
        }
        Service s;
        const Result<Json> r = await(s.socialProfileContent(QStringLiteral("1"), target, kind));
        const int fullReads = server().countRequests(kApi + QStringLiteral("/social/perfiles/") + target);
        // One read of the full profile after a 404, none otherwise: not after a 500, nor when the
        // content route answers.
        QCOMPARE(fullReads, status == 404 ? 1 : 0);
        if (!error.isEmpty()) {
            QVERIFY(!r.ok());
            QCOMPARE(r.error(), error);
            return;
        }
        QVERIFY2(r.ok(), qPrintable(r.error()));
        // With the planted answer gone, the same call reaches the working content route, and its
        // answer is the yardstick for the one from the fallback.
        server().clearBehaviours();
        const Result<Json> full = await(Service().socialProfileContent(QStringLiteral("1"), target, kind));
        QVERIFY(full.ok());
        // Two empty lists would compare equal and prove nothing, so the target profile must have
        // content of this kind.
        QVERIFY(!r->empty());
        QCOMPARE(json::dumpText(*r), json::dumpText(*full));
        if (status == 404) {
            const StandinRequest fallback = server().requestsTo(kApi + QStringLiteral("/social/perfiles/") + target).first();
            // The fallback must leave out ligero=1, which an ordinary profile read sends: it needs
            // the profile with its lists.
            QCOMPARE(fallback.query.query(), QStringLiteral("userId=1"));
        }
        Q_UNUSED(fullKey);
    }

    // ---- Path segments

    void pathValuesStayOneSegment_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("rawSegment");  // empty: no request at all
        // With the slashes encoded, the whole value stays one segment. Sent as they are, they
        // would let the value lead to a different route.
        QTest::newRow("slash") << "2/../../usuario/perfil" << "2%2F..%2F..%2Fusuario%2Fperfil";
        QTest::newRow("question mark") << "2?userId=9" << "2%3FuserId%3D9";
        QTest::newRow("hash") << "2#x" << "2%23x";
        // Percent-encoding does not help here: dots are ordinary characters, and a segment of one
        // or two dots is removed when a URL is normalised. Such values are refused before any
        // request, while "a..b" below is a plain name.
        QTest::newRow("dot dot") << ".." << "";
        QTest::newRow("dot") << "." << "";
        QTest::newRow("dots inside") << "a..b" << "a..b";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("plain") << "carlos" << "carlos";
    }
    void pathValuesStayOneSegment() {
        QFETCH(QString, value);
        QFETCH(QString, rawSegment);
        signIn();
        const QString me = QStringLiteral("1");
        // One client method that puts a caller's value into its path, with the fixed text on
        // either side of it. The lambdas capture by reference, which is fine because the client
        // and the row's value outlive the loop.
        struct Case {
            QString prefix, suffix;
            std::function<QString()> run;
        };
        Service s;
        const QList<Case> cases = {
            {"/mensajeria/conversacion/", "", [&] { return errorOf(s.conversation(me, value)); }},
            {"/mensajeria/conversacion/", "/mensajes", [&] { return errorOf(s.sendMessage(QStringLiteral("x"), value, std::nullopt, me)); }},
            {"/social/perfiles/", "", [&] { return errorOf(s.socialProfile(me, value)); }},
            {"/social/perfiles/", "/seguir", [&] { return errorOf(s.followUser(me, value, true)); }},
            {"/social/perfiles/", "/relaciones", [&] { return errorOf(s.socialProfileRelationships(me, value, QStringLiteral("seguidores"))); }},
            {"/social/publicaciones/", "", [&] { return errorOf(s.deletePublication(me, value)); }},
            {"/social/publicaciones/", "/comentarios", [&] { return errorOf(s.publicationComments(me, value)); }},
            {"/playlists/", "/colaboracion", [&] { return errorOf(s.playlistCollaboration(me, value)); }},
            {"/social/mi-perfil/media/", "", [&] { return errorOf(s.uploadSocialProfileImage(QByteArray("x"), QStringLiteral("a.jpg"), value, QString(), me)); }},
            {"/canciones/", "/media-token", [&] { return errorOf(s.playableSong(Json{{"id", toStd(value)}})); }},
        };
        // Every method is tried with the same value, and the record is cleared each time so that
        // each request is judged alone.
        for (const Case& c : cases) {
            server().clearRequests();
            const QString error = c.run();
            const QList<StandinRequest> sent = apiRequests();
            if (rawSegment.isEmpty()) {
                // value(0) gives a default entry when the list is empty, so building the message
                // cannot read past the end.
                QVERIFY2(sent.isEmpty(), qPrintable(c.prefix + c.suffix + QStringLiteral(" sent ") + QString::fromLatin1(sent.value(0).rawPath)));
                QVERIFY(!error.isEmpty());
                continue;
            }
            QCOMPARE(sent.size(), 1);
            // The raw path is compared because decoding turns %2F back into a slash, and a
            // properly encoded value would then look like several segments.
            QCOMPARE(QString::fromLatin1(sent.first().rawPath), kApi + c.prefix + rawSegment + c.suffix);
        }
        // Share tokens from links never leave the strict pattern.
        server().clearRequests();
        // Of the values in the table only carlos fits the token pattern. Even "a..b", a good path
        // segment above, is refused here without a request.
        const QString shareError = errorOf(s.publicShare(value));
        if (value == QLatin1String("carlos")) {
            QCOMPARE(apiRequests().size(), 1);
        } else {
            QCOMPARE(shareError, Service::kInvalidShareToken);
            QCOMPARE(apiRequests().size(), 0);
        }
    }

    // A token is 1 to 128 characters long; the rows on both sides of the limit pin it at exactly
    // 128.
    void shareTokenPattern_data() {
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("valid");
        QTest::newRow("letters, digits, _ and -") << "aZ09_-" << true;
        QTest::newRow("128 characters") << QString(128, QLatin1Char('a')) << true;
        QTest::newRow("129 characters") << QString(129, QLatin1Char('a')) << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("dot") << "a.b" << false;
        // A percent sign is refused, so a slash that was encoded beforehand cannot slip through.
        QTest::newRow("percent") << "a%2F" << false;
        QTest::newRow("space") << "a b" << false;
        // Only ASCII letters count; a check built on Unicode letter classes would let this one
        // pass.
        QTest::newRow("non-ASCII letter") << "añ" << false;
    }
    void shareTokenPattern() {
        QFETCH(QString, token);
        QFETCH(bool, valid);
        QCOMPARE(Service::isValidShareToken(token), valid);
    }

    // ---- The token stays at home

    void theTokenNeverLeavesTheServiceHost() {
        signIn();
        // A redirect of a social answer to another origin is not followed.
        const QString other = QStringLiteral("http://localhost:%1%2/social/feed-elsewhere").arg(server().port()).arg(kApi);
        StandinBehaviour b;
        b.status = 302;
        b.body = "{}";
        b.headers = {{"Location", other.toUtf8()}};
        server().setBehaviour(kApi + QStringLiteral("/social/feed"), b);
        // Starts before the first call and lives to the end of the function, so it gathers the log
        // of all the failures provoked below.
        LogCapture log;
        Service s;
        const QString error = errorOf(s.socialFeed(QStringLiteral("1")));
        QVERIFY(!error.isEmpty());
        QCOMPARE(server().countRequests(kApi + QStringLiteral("/social/feed-elsewhere")), 0);
        // Failures of every kind never carry the token, in the text or the log.
        StandinBehaviour reset;
        // A broken connection fails in the transport, without an answer to read, which is a
        // different way to an error text than the redirect above.
        reset.resetConnection = true;
        server().setBehaviour(kApi + QStringLiteral("/social/actividad"), reset);
        const QString resetError = errorOf(s.socialActivity(QStringLiteral("1")));
        // Asks for the conversations of user 2 while user 1 is signed in.
        const QString refused = errorOf(s.conversations(QStringLiteral("2"), QString()));
        // These checks need a token that is not empty: every string contains the empty one, so
        // they would fail had signIn() not filled it.
        for (const QString& e : {error, resetError, refused}) QVERIFY2(!e.contains(token), qPrintable(e));
        for (const QString& line : log.lines) QVERIFY2(!line.contains(token), qPrintable(line));
        // Cover and audio addresses that a shared song hands out are fetched
        // by other parts; the lookup that gives them carries nothing of ours.
        server().clearRequests();
        // Both lookups have to succeed, so that the loop below examines real requests. It goes
        // through all recorded requests, not just those apiRequests() keeps, and the session is
        // still signed in, so a token was there to be sent.
        QVERIFY(await(s.playableSong(Json{{"id", 4}})).ok());
        QVERIFY(await(s.publicShare(QStringLiteral("cancionDemo-1"))).ok());
        for (const StandinRequest& r : server().requests()) {
            QVERIFY(!r.hasHeader("Authorization"));
            QVERIFY(!r.hasQuery(QStringLiteral("userId")));
        }
    }

    // ---- Playable songs

    void playableSongId_data() {
        QTest::addColumn<QByteArray>("song");
        QTest::addColumn<QString>("path");  // empty: fails before any request
        // The id has priority over songId whenever it is usable.
        QTest::newRow("id") << QByteArray(R"({"id":4,"songId":7})") << "/canciones/4/media-token";
        QTest::newRow("id as text") << QByteArray(R"({"id":"5"})") << "/canciones/5/media-token";
        QTest::newRow("songId when no id") << QByteArray(R"({"songId":7})") << "/canciones/7/media-token";
        QTest::newRow("songId when id is null") << QByteArray(R"({"id":null,"songId":"8"})") << "/canciones/8/media-token";
        // 6.0 is a whole number and becomes 6 in the path. In the next row 6.5 is not usable as an
        // id and is passed over in favour of songId, not rounded.
        QTest::newRow("whole real id") << QByteArray(R"({"id":6.0})") << "/canciones/6/media-token";
        QTest::newRow("fractional id falls to songId") << QByteArray(R"({"id":6.5,"songId":2})") << "/canciones/2/media-token";
        QTest::newRow("neither") << QByteArray(R"({"titulo":"x"})") << "";
        // A text of blanks is no id, and neither is a map, so both candidates fall away.
        QTest::newRow("blank id and a map as songId") << QByteArray(R"({"id":"  ","songId":{}})") << "";
    }
    // Nobody is signed in, because this lookup works without a user. With no usable id it must
    // fail before sending anything.
    void playableSongId() {
        QFETCH(QByteArray, song);
        QFETCH(QString, path);
        Service s;
        const Result<Json> r = await(s.playableSong(*json::parse(song)));
        const QList<StandinRequest> sent = apiRequests();
        if (path.isEmpty()) {
            QVERIFY(!r.ok());
            QCOMPARE(r.error(), Service::kMissingId);
            QCOMPARE(sent.size(), 0);
            return;
        }
        QVERIFY2(r.ok(), qPrintable(r.error()));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().path, kApi + path);
        QCOMPARE(sent.first().query.query(), QStringLiteral("compatible=1"));
    }

    // `expected` is the complete merged song: the caller's fields plus the four that the lookup
    // sets or fills in.
    void playableSongFields_data() {
        QTest::addColumn<QByteArray>("song");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QByteArray>("expected");
        // An answer with only the address gets mp3 and audio/mpeg as defaults, and a cover that
        // neither side has is set to null. The \/ in the text is JSON's optional escape for a
        // plain slash.
        QTest::newRow("defaults") << QByteArray(R"({"id":1,"titulo":"t"})") << QByteArray(R"({"audio_url":"http:\/\/a\/1.mp3"})")
                                  << QByteArray(R"({"id":1,"titulo":"t","audio_url":"http:\/\/a\/1.mp3","audio_format":"mp3","mime_type":"audio/mpeg","portada_url":null})");
        // The song's own cover wins over the one in the answer. An audio_url of null is passed on
        // and does not make the call fail.
        QTest::newRow("own cover kept") << QByteArray(R"({"id":1,"portada_url":"/mine.jpg"})")
                                        << QByteArray(R"({"audio_url":null,"audio_format":"flac","mime_type":"audio/flac","portada_url":"/theirs.jpg"})")
                                        << QByteArray(R"({"id":1,"portada_url":"/mine.jpg","audio_url":null,"audio_format":"flac","mime_type":"audio/flac"})");
        QTest::newRow("their cover when mine is null") << QByteArray(R"({"id":1,"portada_url":null})")
                                                       << QByteArray(R"({"portada_url":"/theirs.jpg"})")
                                                       << QByteArray(R"({"id":1,"portada_url":"/theirs.jpg","audio_url":null,"audio_format":"mp3","mime_type":"audio/mpeg"})");
    }
    void playableSongFields() {
        QFETCH(QByteArray, song);
        QFETCH(QByteArray, answer);
        QFETCH(QByteArray, expected);
        StandinBehaviour b;
        b.status = 200;
        b.body = answer;
        server().setBehaviour(kApi + QStringLiteral("/canciones/1/media-token"), b);
        const Result<Json> r = await(Service().playableSong(*json::parse(song)));
        QVERIFY2(r.ok(), qPrintable(r.error()));
        const Json want = *json::parse(expected);
        // Fields are compared by key, so their order is free. The size check after the loop
        // catches any extra field, which the loop alone would not notice.
        for (auto it = want.begin(); it != want.end(); ++it)
            QCOMPARE(json::dumpText((*r)[it.key()]), json::dumpText(it.value()));
        QCOMPARE(r->size(), want.size());
    }

    void thePlayableSongFromTheStandinPlays() {
        const Result<Json> r = await(Service().playableSong(Json{{"id", 2}, {"titulo", "Café de las Siete"}}));
        QVERIFY2(r.ok(), qPrintable(r.error()));
        const QString audio = QString::fromStdString(r->value("audio_url", std::string()));
        // Built by hand and sent straight through Http, since the song client only looks the
        // address up.
        HttpRequest get;
        get.url = QUrl(audio);
        get.timeoutMs = 20000;
        const HttpResponse media = await(Http::send(get));
        QCOMPARE(media.status, 200);
        // More than 1000 bytes shows that a media file came back and not a short error body.
        QVERIFY(media.body.size() > 1000);
        QCOMPARE(Service::audioMimeType(*r), QStringLiteral("audio/mpeg"));
    }

    void audioMimeType_data() {
        QTest::addColumn<QByteArray>("song");
        QTest::addColumn<QString>("type");  // empty: none
        // mime_type is trimmed and, when it is not blank, used as it stands.
        QTest::newRow("mime trimmed") << QByteArray(R"({"mime_type":" audio/flac "})") << "audio/flac";
        // The format is matched without regard to case.
        QTest::newRow("FLAC") << QByteArray(R"({"audio_format":"FLAC"})") << "audio/flac";
        QTest::newRow("wav") << QByteArray(R"({"audio_format":"wav"})") << "audio/wav";
        QTest::newRow("m4a") << QByteArray(R"({"audio_format":"m4a"})") << "audio/mp4";
        QTest::newRow("alac") << QByteArray(R"({"audio_format":"alac"})") << "audio/mp4";
        QTest::newRow("opus") << QByteArray(R"({"audio_format":"opus"})") << "audio/ogg";
        QTest::newRow("oga") << QByteArray(R"({"audio_format":"oga"})") << "audio/ogg";
        QTest::newRow("aac") << QByteArray(R"({"audio_format":"aac"})") << "audio/aac";
        QTest::newRow("aif") << QByteArray(R"({"audio_format":"aif"})") << "audio/aiff";
        QTest::newRow("mp3") << QByteArray(R"({"audio_format":"mp3"})") << "audio/mpeg";
        // A blank mime_type counts as missing, so the format decides.
        QTest::newRow("blank mime, format") << QByteArray(R"({"mime_type":"  ","audio_format":"ogg"})") << "audio/ogg";
        // The format is otherwise taken literally: a leading dot or, two rows down, a leading
        // space finds no type, although mime_type would be trimmed.
        QTest::newRow(".mp3") << QByteArray(R"({"audio_format":".mp3"})") << "";
        QTest::newRow("wma") << QByteArray(R"({"audio_format":"wma"})") << "";
        QTest::newRow("padded format") << QByteArray(R"({"audio_format":" mp3"})") << "";
        QTest::newRow("nothing") << QByteArray(R"({"mime_type":null})") << "";
    }
    void audioMimeType() {
        QFETCH(QByteArray, song);
        QFETCH(QString, type);
        // The function answers nothing for an unknown type, which becomes the empty text that the
        // table uses for "none".
        QCOMPARE(Service::audioMimeType(*json::parse(song)).value_or(QString()), type);
    }

    // ---- Time limits

    void aHungCallEndsWithTheSlowServerSentence_data() {
        // The sample covers JSON reads and writes, both uploads, the two calls without identity,
        // and the video download.
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("headOnly");  // the head arrives, the body never
        for (const char* name : {"socialFeed", "sendMessage", "sendMessageImage", "uploadSocialProfileImage",
                                 "publicShare", "playableSong", "downloadAnnualVideo"}) {
            const Op o = *operation(QString::fromLatin1(name));
            QTest::newRow(name) << QString::fromLatin1(name) << o.path << false;
        }
        // The download gets a second row because the time limit must also apply once the head has
        // arrived and the body stalls.
        QTest::newRow("downloadAnnualVideo, body hangs") << "downloadAnnualVideo" << operation(QStringLiteral("downloadAnnualVideo"))->path << true;
    }
    void aHungCallEndsWithTheSlowServerSentence() {
        QFETCH(QString, op);
        QFETCH(QString, path);
        QFETCH(bool, headOnly);
        signIn();
        StandinBehaviour b;
        // Both pauses are 600000 ms, ten minutes, far beyond any limit here, so only the client's
        // own time limit can end the call.
        if (headOnly) {
            b.status = 200;
            b.contentType = "video/mp4";
            b.headThenPauseMs = 600000;
        } else {
            b.delayMs = 600000;
        }
        server().setBehaviour(kApi + path, b);
        Http::setTimeScaleForTests(0.005);  // 20 s become 100 ms
        Service s;
        const QString error = operation(op)->run(s, QStringLiteral("1"));
        // The raw error contains the word Timeout, and userErrorMessage() turns it into the
        // sentence checked next.
        QVERIFY2(error.contains(QLatin1String("Timeout")), qPrintable(error));
        QCOMPARE(userErrorMessage(error), QStringLiteral("El servidor tardó demasiado en responder. Inténtalo de nuevo."));
        // A download cut short must leave nothing in the folder; hidden files are listed too, so a
        // partial file under a dotted name would be noticed. The other calls write no video and
        // pass trivially.
        QVERIFY(QDir(Service::videoFolder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
        // The stand-in would hold the delayed answers for ten minutes.
        server().closeConnections();
    }

    // ---- Answers of the wrong shape

    void wrongShapedAnswers_data() {
        // `op` supplies the path for the planted answer, while wrongShapedAnswers() makes the call
        // itself because it needs the value.
        QTest::addColumn<QString>("op");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("result");  // JSON text of the value, or "<ERR>" + failure
        QTest::newRow("list key holds a map") << "socialFeed" << QByteArray(R"({"publicaciones":{"id":1}})")
                                              << "<ERR>" + Service::invalidAnswer(200);
        QTest::newRow("list key holds text") << "socialFeed" << QByteArray(R"({"publicaciones":"[]"})")
                                             << "<ERR>" + Service::invalidAnswer(200);
        // Entries of the wrong type are dropped one by one and the good ones kept: of five entries
        // only the map remains.
        QTest::newRow("entries that are not maps") << "socialFeed" << QByteArray(R"({"publicaciones":[1,"x",null,[],{"id":2}]})")
                                                   << R"([{"id":2}])";
        // null, like the missing key in the next row, means an empty list. A value of another type
        // under the key is an invalid answer, as in the first two rows.
        QTest::newRow("list key null") << "socialFeed" << QByteArray(R"({"publicaciones":null})") << "[]";
        QTest::newRow("list key missing") << "searchUsers" << QByteArray(R"({"success":true})") << "[]";
        // Flags are strict: only the JSON value true gives true. Text, numbers and a missing key
        // all give false and are no failure.
        QTest::newRow("siguiendo as text") << "followUser" << QByteArray(R"({"siguiendo":"true"})") << "false";
        QTest::newRow("siguiendo as number") << "followUser" << QByteArray(R"({"siguiendo":1})") << "false";
        QTest::newRow("siguiendo missing") << "followUser" << QByteArray(R"({})") << "false";
        QTest::newRow("siguiendo true") << "followUser" << QByteArray(R"({"siguiendo":true})") << "true";
        QTest::newRow("meGusta fractional") << "likePublication" << QByteArray(R"({"meGusta":0.5})") << "false";
        // The call asks for true and the result is false, which shows that the flag is taken from
        // the answer and not from the request.
        QTest::newRow("privacy as text") << "updateSocialPrivacy" << QByteArray(R"({"mostrarSeguidos":"false"})") << "false";
        // Where one map is expected, a wrong or missing value gives an empty map. Reaction
        // counters are stricter: further down, a number in their place is a failure.
        QTest::newRow("amistad is a list") << "updateFriendship" << QByteArray(R"({"amistad":[true]})") << "{}";
        QTest::newRow("amistad missing") << "updateFriendship" << QByteArray(R"({"success":true})") << "{}";
        QTest::newRow("playlist is text") << "socialPlaylistDetail" << QByteArray(R"({"playlist":"x"})") << "{}";
        QTest::newRow("reaction counters of the wrong shape") << "reactToMessage" << QByteArray(R"({"reacciones":3})")
                                                              << "<ERR>" + Service::invalidAnswer(200);
        // A number is accepted here and turned into its text.
        QTest::newRow("url as a number") << "uploadSocialProfileImage" << QByteArray(R"({"url":5})") << "5";
        // 300 opening brackets with none closed are also no valid JSON, and must end as an
        // ordinary invalid answer.
        QTest::newRow("deeply nested answer") << "socialActivity" << QByteArray(300, '[') << "<ERR>" + Service::invalidAnswer(200);
    }
    // Plants the answer, makes the call with typed results, and reduces whatever comes back to one
    // text for the comparison.
    void wrongShapedAnswers() {
        QFETCH(QString, op);
        QFETCH(QByteArray, answer);
        QFETCH(QString, result);
        signIn();
        const Op o = *operation(op);
        StandinBehaviour b;
        b.status = 200;
        b.body = answer;
        server().setBehaviour(kApi + o.path, b);
        Service s;
        const QString me = QStringLiteral("1");
        QString value;
        QString error;
        // Fills exactly one of the two texts. No row expects an empty result, so a failure where a
        // value was due leaves `value` empty and the comparison at the end fails; the reverse case
        // works likewise through `error`.
        const auto take = [&](auto&& r, auto show) {
            if (r.ok()) value = show(*r);
            else error = r.error();
        };
        const auto jsonText = [](const Json& j) { return json::dumpText(j); };
        const auto boolText = [](bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); };
        // The Runner in the table would give only the error text, so the calls are written out
        // again. Their ids must agree with the table's path, such as 4 for followUser, or the
        // planted answer would not be reached.
        if (op == QLatin1String("socialFeed")) take(await(s.socialFeed(me)), jsonText);
        if (op == QLatin1String("searchUsers")) take(await(s.searchUsers(me, QString())), jsonText);
        if (op == QLatin1String("followUser")) take(await(s.followUser(me, QStringLiteral("4"), true)), boolText);
        if (op == QLatin1String("likePublication")) take(await(s.likePublication(me, 1, true)), boolText);
        if (op == QLatin1String("updateSocialPrivacy")) take(await(s.updateSocialPrivacy(me, true)), boolText);
        if (op == QLatin1String("updateFriendship")) take(await(s.updateFriendship(me, QStringLiteral("3"), QStringLiteral("aceptar"))), jsonText);
        if (op == QLatin1String("socialPlaylistDetail")) take(await(s.socialPlaylistDetail(me, 2)), jsonText);
        if (op == QLatin1String("reactToMessage")) take(await(s.reactToMessage(true, 3, QStringLiteral("corazon"), me)), jsonText);
        if (op == QLatin1String("socialActivity")) take(await(s.socialActivity(me)), jsonText);
        if (op == QLatin1String("uploadSocialProfileImage"))
            take(await(s.uploadSocialProfileImage(QByteArray("x"), QStringLiteral("a.jpg"), QStringLiteral("avatar"), QString(), me)),
                 [](const QString& t) { return t; });
        if (result.startsWith(QLatin1String("<ERR>"))) QCOMPARE(error, result.mid(5));
        else QCOMPARE(value, result);
    }
};

// Runs on a QCoreApplication, without a display. QImage needs no GUI application, so the image
// tests work under it.
QTEST_GUILESS_MAIN(TestSocialSharingService)
#include "tst_social_sharing_service.moc"
