// What the community and conversation screens read from the server's maps:
// previews, activity texts, streak lines, reaction signs and toggles,
// quotes, image addresses and the song picker's lines.
#include "platform/json.h"
#include "presentation/messaging_rules.h"
#include "support/test_env.h"

#include <QtTest>

// QTest::addColumn<Json> and QFETCH(Json, ...) pass cells through Qt's meta-type system, which
// learns of the type here. The macro has to stand at global scope, so it can't move into the
// anonymous namespace below.
Q_DECLARE_METATYPE(Json)

namespace {
Json parse(const char* text) { return Json::parse(text); }
}  // namespace

class TstMessagingRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this before each row of a data-driven test, not just once per function, so no
    // row sees state left by the row before it.
    void init() { TestEnv::resetAll(); }

    void previews_data() {
        QTest::addColumn<Json>("entry");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("playlist");
        // Traced: "direccion" is "enviado", so the text opens with "Tu: "; the link's "titulo"
        // gives "Mix"; the link's "tipo" sets the playlist flag.
        QTest::newRow("own playlist Mix") << parse(R"({"ultimoMensaje":{"direccion":"enviado","enlace":{"tipo":"playlist","contenido":{"titulo":"Mix"}}}})")
                                          << QStringLiteral("Tu: Mix") << true;
        QTest::newRow("text") << parse(R"({"ultimoMensaje":{"mensaje":"hola"}})") << QStringLiteral("hola") << false;
        QTest::newRow("song without title") << parse(R"({"ultimoMensaje":{"enlace":{"tipo":"cancion"}}})")
                                            << QStringLiteral("Cancion compartida") << false;
        QTest::newRow("playlist without title") << parse(R"({"ultimoMensaje":{"enlace":{"tipo":"playlist"}}})")
                                                << QStringLiteral("Playlist compartida") << true;
        // With no last message at all the preview still has a text, the same one an untitled song
        // gets, so the row is never blank.
        QTest::newRow("nothing") << parse(R"({})") << QStringLiteral("Cancion compartida") << false;
        // A list where a map belongs, and a string for "usuario", count as missing. The preview
        // must neither throw nor differ from the row above.
        QTest::newRow("wrong shapes") << parse(R"({"ultimoMensaje":[1],"usuario":"x"})") << QStringLiteral("Cancion compartida") << false;
    }
    void previews() {
        QFETCH(Json, entry);
        QFETCH(QString, text);
        QFETCH(bool, playlist);
        const auto p = messaging::conversationPreview(entry);
        QCOMPARE(p.text, text);
        QCOMPARE(p.playlist, playlist);
    }

    void activityTexts_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("seguimiento") << "seguimiento" << "comenzo a seguirte";
        QTest::newRow("comentario") << "comentario" << "comento lo que compartiste";
        QTest::newRow("favorito") << "favorito" << "agrego tu cancion a favoritos";
        QTest::newRow("other") << "me_gusta" << "le dio Me gusta a lo que compartiste";
        // An empty kind reads exactly like "me_gusta", so an activity that comes without a kind
        // still gets a full sentence.
        QTest::newRow("none") << "" << "le dio Me gusta a lo que compartiste";
    }
    void activityTexts() {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QCOMPARE(messaging::activityAction(kind), text);
    }

    void names_data() {
        QTest::addColumn<Json>("person");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initial");
        QTest::addColumn<QString>("id");
        // "userId" wins over "username" as the id, and the number 7 becomes the text "7". The
        // initial is upper-cased while the name itself is left as it came.
        QTest::newRow("full") << parse(R"({"userId":7,"username":"ana","nombre":"ana garcía"})") << "ana garcía" << "A" << "7";
        QTest::newRow("username only") << parse(R"({"username":"émile"})") << "émile" << "É" << "émile";
        // The raw literal hands the escape to the JSON parser, which yields "e" followed by
        // U+0301. The initial has to keep both code units, since taking the first alone would drop
        // the accent. With neither "userId" nor "username" the id is empty.
        QTest::newRow("combining mark") << parse(R"({"nombre":"e\u0301va"})") << QString::fromUtf8("e\u0301va") << QString::fromUtf8("E\u0301") << "";
        // The guitar is one character but two UTF-16 units, so an initial made of a single QChar
        // would be half a surrogate pair.
        QTest::newRow("emoji") << parse(R"({"nombre":"🎸 Rock"})") << "🎸 Rock" << "🎸" << "";
        QTest::newRow("nothing") << parse(R"({})") << "Usuario" << "U" << "";
        // Another person's name is one line: no direction override, no line
        // break, and cut before it is shaped.
        QTest::newRow("direction override")
            << parse(R"({"nombre":"Carlos \u202eziur solraC"})") << QStringLiteral("Carlos ziur solraC") << "C" << "";
        QTest::newRow("line breaks") << parse(R"({"nombre":"Ana\nRacha: 99\r\u2028días"})")
                                     << QStringLiteral("Ana Racha: 99  días") << "A" << "";
        // The limit counts whole characters, not code units: 2000 emoji are cut to 64 (128 units
        // in UTF-16), and then one U+2026 is added to show that something was left out.
        QString many;
        for (int i = 0; i < 2000; ++i) many += QStringLiteral("🎸");
        QString cut;
        for (int i = 0; i < 64; ++i) cut += QStringLiteral("🎸");
        QTest::newRow("two thousand emoji") << Json{{"nombre", many.toStdString()}} << cut + QChar(0x2026) << "🎸" << "";
    }
    void names() {
        QFETCH(Json, person);
        QFETCH(QString, name);
        QFETCH(QString, initial);
        QFETCH(QString, id);
        QCOMPARE(messaging::displayName(person, QStringLiteral("Usuario")), name);
        // The initial is taken from the name as displayed, after cleaning and fallback, so a
        // person without a name gets the "U" of "Usuario".
        QCOMPARE(messaging::initialOf(messaging::displayName(person, QStringLiteral("Usuario"))), initial);
        QCOMPARE(messaging::personId(person), id);
        // Only an empty name gives the note sign. The check doesn't depend on the row and simply
        // repeats for each one.
        QCOMPARE(messaging::initialOf(QString()), QStringLiteral("♪"));
    }

    void streakLines_data() {
        QTest::addColumn<Json>("streak");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("next");
        QTest::addColumn<QString>("accessory");
        QTest::addColumn<QString>("sheet");
        // One day is not yet a streak to show, so the row mark and the title stay empty while the
        // next unlock is still announced. "CHISPA" here is the default accessory, not the name in
        // "proximo"; the last row gets it too, without any "proximo".
        QTest::newRow("1 day, default accessory") << parse(R"({"actual":1,"proximo":{"nombre":"Chispa","faltan":2}})") << ""
                                                  << "" << "2 días para Chispa" << "CHISPA" << "Siguiente desbloqueo: Chispa";
        // 2.9 is truncated to 2 days, not rounded to 3. "ninguno" is a real choice and shows the
        // plain sign, unlike an absent accessory, which falls back to the default.
        QTest::newRow("2 days, ninguno") << parse(R"({"actual":2.9,"accesorioActivo":"ninguno"})") << "🔥 2"
                                         << "🔥 Racha de 2 dias" << "Nivel máximo desbloqueado" << "✨" << "";
        // A count sent as the text "5" is read as a number. Without a name the two lines differ:
        // the banner ends after "para ", and the sheet says "nuevo efecto".
        QTest::newRow("next without name") << parse(R"({"actual":"5","proximo":{"faltan":1},"accesorioActivo":"llama"})")
                                           << "🔥 5" << "🔥 Racha de 5 dias" << "1 días para " << "LLAMA"
                                           << "Siguiente desbloqueo: nuevo efecto";
        QTest::newRow("missing") << parse(R"({})") << "" << "" << "Nivel máximo desbloqueado" << "CHISPA" << "";
    }
    void streakLines() {
        QFETCH(Json, streak);
        QFETCH(QString, row);
        QFETCH(QString, title);
        QFETCH(QString, next);
        QFETCH(QString, accessory);
        QFETCH(QString, sheet);
        QCOMPARE(messaging::rowStreakMark(streak), row);
        QCOMPARE(messaging::titleStreakLine(streak), title);
        QCOMPARE(messaging::bannerNextLine(streak), next);
        QCOMPARE(messaging::accessoryLabel(streak), accessory);
        QCOMPARE(messaging::sheetNextLine(streak), sheet);
    }

    void reactions_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("sign");
        QTest::addColumn<bool>("adds");
        QTest::newRow("own heart") << "corazon" << "❤️" << false;
        QTest::newRow("laugh") << "risa" << "😂" << true;
        // The message below carries "mio" as the text "true" for this kind. Only a real boolean
        // marks a reaction as one's own, so tapping it adds rather than removes.
        QTest::newRow("surprise, mio not a bool") << "sorpresa" << "😮" << true;
        // This kind is absent from the message's reactions, and so are the two after it; an absent
        // kind is always an addition.
        QTest::newRow("applause") << "aplauso" << "👏" << true;
        QTest::newRow("fire") << "fuego" << "🔥" << true;
        QTest::newRow("other kind") << "guiño" << "✨" << true;
    }
    void reactions() {
        QFETCH(QString, kind);
        QFETCH(QString, sign);
        QFETCH(bool, adds);
        const Json message = parse(R"({"id":1,"reacciones":[{"tipo":"corazon","total":2,"mio":true},{"tipo":"risa","total":1,"mio":false},
                                     {"tipo":"sorpresa","total":1,"mio":"true"}]})");
        QCOMPARE(messaging::reactionSign(kind), sign);
        QCOMPARE(messaging::reactionAdds(message, kind), adds);
        // The number of kinds is fixed here, so a change to the list has to change this check as
        // well.
        QCOMPARE(messaging::reactionKinds().size(), 5);
    }

    void quotesAndLinks() {
        // The quote tries the message's text, then its kind, then a fixed word. The reply banner
        // has a fixed word of its own for an empty message.
        QCOMPARE(messaging::quoteText(parse(R"({"mensaje":"hola"})")), QStringLiteral("hola"));
        QCOMPARE(messaging::quoteText(parse(R"({"tipo":"imagen"})")), QStringLiteral("imagen"));
        QCOMPARE(messaging::quoteText(parse(R"({})")), QStringLiteral("Mensaje"));
        QCOMPARE(messaging::replyBannerText(parse(R"({})")), QStringLiteral("Contenido"));
        QVERIFY(messaging::isPlayableSong(parse(R"({"enlace":{"tipo":"cancion","contenido":{"id":3}}})")));
        // A song link is playable only with an id in its content; a title is not enough, and an id
        // under a playlist doesn't count.
        QVERIFY(!messaging::isPlayableSong(parse(R"({"enlace":{"tipo":"cancion","contenido":{"titulo":"x"}}})")));
        QVERIFY(!messaging::isPlayableSong(parse(R"({"enlace":{"tipo":"playlist","contenido":{"id":3}}})")));
        // A fractional id is truncated to 12. A missing id gives no value rather than 0, so
        // callers can tell the two apart.
        QCOMPARE(messaging::messageId(parse(R"({"id":12.7})")), std::optional<qint64>(12));
        QCOMPARE(messaging::messageId(parse(R"({})")), std::nullopt);
    }

    void imageAddresses_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("loads");
        QTest::newRow("https") << "https://cdn.example.com/a.jpg" << true;
        QTest::newRow("http") << "http://127.0.0.1:8080/a.png" << true;
        // The scheme is compared without regard to case.
        QTest::newRow("upper case scheme") << "HTTPS://cdn.example.com/a.jpg" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("plain path") << "/dev/zero" << false;
        QTest::newRow("qrc") << "qrc:/icons/a.png" << false;
        QTest::newRow("data") << "data:image/png;base64,AAAA" << false;
        // Three slashes leave the host empty, so the right scheme alone is not enough.
        QTest::newRow("no host") << "https:///a.png" << false;
        QTest::newRow("empty") << "" << false;
        // A relative media address is the service's: it loads from there.
        QTest::newRow("relative media path") << "/media/social/1.jpg" << true;
        // This starts with a slash just like the media path above, so a leading slash does not by
        // itself make an address the service's.
        QTest::newRow("home path") << "/home/someone/.ssh/id_rsa" << false;
        QTest::newRow("tilde path") << "~/.bashrc" << false;
        // Two leading slashes name another host instead of a path on the service, so this must not
        // pass as a relative address.
        QTest::newRow("network path") << "//127.0.0.2/a.jpg" << false;
    }
    void imageAddresses() {
        QFETCH(QString, url);
        QFETCH(bool, loads);
        QCOMPARE(messaging::isLoadableImageUrl(url), loads);
    }

    void pickerLines_data() {
        QTest::addColumn<Json>("song");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("artist");
        QTest::newRow("artistas list") << parse(R"({"titulo":"A","artistas":["Uno","Dos"]})") << "A" << "Uno, Dos";
        // "title" works as well as "titulo", and artists may be maps with a "nombre" instead of
        // plain strings.
        QTest::newRow("artistas maps") << parse(R"({"title":"B","artistas":[{"nombre":"Uno"}]})") << "B" << "Uno";
        QTest::newRow("artist text") << parse(R"({"artist":"X"})") << "Canción" << "X";
        QTest::newRow("nothing") << parse(R"({})") << "Canción" << "Artista desconocido";
    }
    void pickerLines() {
        QFETCH(Json, song);
        QFETCH(QString, title);
        QFETCH(QString, artist);
        QCOMPARE(messaging::songTitle(song), title);
        QCOMPARE(messaging::songArtist(song), artist);
    }
};

// The test class is defined in this .cpp, so the code moc generates for it has to be included
// here, after the class.
QTEST_MAIN(TstMessagingRules)
#include "tst_messaging_rules.moc"
