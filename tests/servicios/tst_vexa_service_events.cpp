#include "platform/preferences_store.h"
#include "servicios/vexa_services.h"
#include "standin_catalogue.h"
#include "standin_route_helpers.h"
#include "support/decoded_audio.h"
#include "support/json_lists.h"
#include "support/log_capture.h"
#include "support/signed_in.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QFile>

namespace {
// Percent-encoding is undone so that the expected query can be written as plain text.
QString queryOf(const StandinRequest& r) { return r.query.toString(QUrl::FullyDecoded); }
QString bodyOf(const StandinRequest& r) { return QString::fromUtf8(r.body); }
}  // namespace

class TestVexaServiceEvents : public QObject {
    Q_OBJECT
    StandinServer& server() { return TestEnv::server(); }
    // Replaced in init for each test. Calls that take no user, such as getMyReports, rely on the
    // user signed in there.
    VexaServicePtr api;

    // Fixes the answer for a path whatever the request holds. It stays until another call for the
    // same path or clearBehaviours, so tests can switch answers midway.
    void answer(const QString& path, const QByteArray& body, int status = 200, QByteArray type = "application/json") {
        StandinBehaviour b;
        b.status = status;
        b.body = body;
        b.contentType = type;
        server().setBehaviour(path, b);
    }
    QString clipOf(qint64 songId) { return server().catalogue().songMediaPath(songId); }

private Q_SLOTS:
    void initTestCase() {
        // The version of the host program's version block, read on the first event.
        QCoreApplication::setApplicationVersion("1.1.23+3");
        server();
    }
    void init() {
        TestEnv::resetAll();
        // The time-out tests lower this static scale to 0.002; left so, later tests would time out
        // on ordinary answers.
        Http::setTimeScaleForTests(1.0);
        api = VexaService::create();
        signInAs(api, "1");
    }

    void eventBody_data() {
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("pais");
        QTest::addColumn<QString>("ciudad");
        // A fragment of the body with its trailing comma, because it is spliced between motivo and
        // versionApp.
        QTest::addColumn<QString>("expectedProfileKeys");
        QTest::newRow("full profile") << " Ana García " << "ana" << " España" << "Málaga "
                                      << R"("nombre":"Ana García","username":"ana","pais":"España","ciudad":"Málaga",)";
        // The trimmed username fills both keys. The blank country and city are left out
        // altogether, not sent as empty texts.
        QTest::newRow("username stands in for the name") << "  " << "  ana  " << "" << " "
                                                         << R"("nombre":"ana","username":"ana",)";
        QTest::newRow("nothing saved") << "" << "" << "" << "" << "";
    }
    void eventBody() {
        QFETCH(QString, nombre);
        QFETCH(QString, username);
        QFETCH(QString, pais);
        QFETCH(QString, ciudad);
        QFETCH(QString, expectedProfileKeys);
        auto& prefs = PreferencesStore::instance();
        // Written after init has signed in, so these values replace any profile the sign-in left.
        prefs.setString("usuario_nombre", nombre);
        prefs.setString("username", username);
        prefs.setString("usuario_pais", pais);
        prefs.setString("usuario_ciudad", ciudad);
        // 42 is no song of the stand-in's catalogue: the body is what matters here.
        await(api->reportarReproduccion("0042", "1", 180000.9, 1500.7));
        const StandinRequest r = server().requestsTo("/api/v3/reproduccion/finalizar").last();
        QCOMPARE(r.header("Content-Type"), QByteArray("application/json"));
        // "0042" goes out as the number 42 while userId stays text. Fractions are cut, not
        // rounded: 1500.7 becomes 1500. The version "1.1.23+3" loses everything from the plus
        // sign.
        QCOMPARE(bodyOf(r), R"({"userId":"1","cancionId":42,"posicionMs":1500,"duracionMs":180000,)"
                            R"("motivo":"finalizacion_valida",)" +
                                expectedProfileKeys + R"("versionApp":"1.1.23","dispositivo":"windows"})");
    }

    void eventPathsAndReasons_data() {
        // Picks the method to call in the conditional below: 0 start, 1 progress, otherwise
        // finish.
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("motivo");
        QTest::newRow("start") << 0 << "/api/v3/reproduccion/iniciar" << "inicio";
        QTest::newRow("progress") << 1 << "/api/v3/reproduccion/progreso" << "presencia_ligera";
        QTest::newRow("finish") << 2 << "/api/v3/reproduccion/finalizar" << "finalizacion_valida";
    }
    void eventPathsAndReasons() {
        QFETCH(int, which);
        QFETCH(QString, path);
        QFETCH(QString, motivo);
        const QString id = "7", user = "1";
        // Only the chosen branch runs, so each row sends a single event.
        const bool sent = which == 0   ? await(api->reportarInicioReproduccion(id, user, 2000, 0))
                          : which == 1 ? await(api->reportarProgresoReproduccion(id, user, 2000, 1000))
                                       : await(api->reportarReproduccion(id, user, 2000, 2000));
        QVERIFY(sent);
        const Json body = *server().requestsTo(path).last().json();
        QCOMPARE(body["motivo"], Json(motivo.toStdString()));
        QCOMPARE(body["cancionId"], Json(7));
    }

    void eventWithLettersSendsNothing() {
        // Has to exist before the calls, or their log lines would not be captured.
        LogCapture log;
        // "4a" is refused whole and not shortened to 4. Like the empty id below, it is turned down
        // before any request is made.
        QVERIFY(!await(api->reportarReproduccion("4a", "1", 1000, 1000)));
        QVERIFY(!await(api->reportarInicioReproduccion("", "1", 1000, 0)));
        // The wildcard covers the start, progress and finish paths together.
        QCOMPARE(server().countRequests("/api/v3/reproduccion/*"), 0);
        QVERIFY(log.lines.contains(QString("❌ No se pudo reportar reproducción: songId inválido 4a")));
    }

    void eventAnswers() {
        answer("/api/v3/reproduccion/finalizar", R"({"success":false})");
        QVERIFY(!await(api->reportarReproduccion("1", "1", 1000, 1000)));
        // Only the boolean true counts as success; the text "true" does not.
        answer("/api/v3/reproduccion/finalizar", R"({"success":"true"})");
        QVERIFY(!await(api->reportarReproduccion("1", "1", 1000, 1000)));
        // An answer that is not JSON also ends as false and does not throw out of the call.
        answer("/api/v3/reproduccion/finalizar", "no json");
        QVERIFY(!await(api->reportarReproduccion("1", "1", 1000, 1000)));
        server().clearBehaviours();
        QVERIFY(!await(api->reportarReproduccion("99999", "1", 1000, 1000)));  // the stand-in knows no such song
        QVERIFY(!await(api->reportarReproduccion("1", "2", 1000, 1000)));      // nor this session for user 2
    }

    void eventTimeOutAnswersFalse() {
        Http::setTimeScaleForTests(0.002);  // 8 s become 16 ms
        StandinBehaviour slow;
        // Far beyond the 16 ms limit, so the time-out comes first even on a slow machine.
        slow.delayMs = 500;
        server().setBehaviour("/api/v3/reproduccion/finalizar", slow);
        LogCapture log;
        QVERIFY(!await(api->reportarReproduccion("1", "1", 1000, 1000)));
        // The client's own time-out is logged in the form of a 408 status, and the path appears
        // without its /api/v3 prefix.
        QVERIFY(log.lines.contains(QString("❌ Error reportando /reproduccion/finalizar: 408 Timeout")));
    }

    void reportSongBody_data() {
        QTest::addColumn<QString>("mensaje");
        QTest::addColumn<QString>("songId");
        QTest::addColumn<QString>("expected");
        QTest::newRow("message trimmed") << "  se corta  " << "3"
                                         << R"({"cancionId":3,"userId":"1","tipo":"audio","mensaje":"se corta"})";
        // A blank message is replaced by the report's type. Song id "0" is a valid number and goes
        // out as 0, not null.
        QTest::newRow("blank message") << "   " << "0" << R"({"cancionId":0,"userId":"1","tipo":"audio","mensaje":"audio"})";
        // Unlike a playback event, a report with an unreadable id is still sent, with a null
        // cancionId.
        QTest::newRow("id not a number") << "x" << "abc" << R"({"cancionId":null,"userId":"1","tipo":"audio","mensaje":"x"})";
    }
    void reportSongBody() {
        QFETCH(QString, mensaje);
        QFETCH(QString, songId);
        QFETCH(QString, expected);
        QVERIFY(await(api->reportSong(mensaje, "audio", songId, "1")));
        QCOMPARE(bodyOf(server().requestsTo("/api/v3/reportes").last()), expected);
    }

    void reportSongFailures() {
        answer("/api/v3/reportes", R"({"success":false})");
        QVERIFY(!await(api->reportSong("m", "t", "1", "1")));
        // The status alone decides here: the body is valid JSON.
        answer("/api/v3/reportes", "{}", 500);
        QVERIFY(!await(api->reportSong("m", "t", "1", "1")));
        // Lowered only now, so that the two answers above arrive within the normal limit.
        Http::setTimeScaleForTests(0.002);
        StandinBehaviour slow;
        slow.delayMs = 500;
        server().setBehaviour("/api/v3/reportes", slow);
        QVERIFY(!await(api->reportSong("m", "t", "1", "1")));
    }

    void myReportsFromTheStandin() {
        // The message has two lines on purpose: only the first comes back in "details" below.
        QVERIFY(await(api->reportSong("Se corta\nal final", "audio_defectuoso", "3", "1")));
        const Json reports = await(api->getMyReports());
        // The user comes from the session and the limit from the client, as the call has no
        // arguments.
        QCOMPARE(queryOf(server().requestsTo("/api/v3/usuario/reportes").last()), QString("userId=1&limite=50"));
        QCOMPARE(server().requestsTo("/api/v3/usuario/reportes").last().header("Content-Type"),
                 QByteArray("application/json"));
        QCOMPARE(reports.size(), size_t(1));
        QCOMPARE(reports[0].dump(), std::string(R"({"id":1,"song_title":"Bailando con la Sombra","reason":"audio_defectuoso",)"
                                                R"("details":"Se corta","status":"Pendiente","admin_response":"",)") +
                                        R"("reported_at":")" + reports[0]["reported_at"].get<std::string>() +
                                        R"(","song_id":"3"})");
    }

    void reportRecords_data() {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("record");
        // With no structured keys the record is dug out of the texts: the song from between the
        // quotes in the title, reason and details from their labelled lines up to the line end,
        // and the id from the "id:77" tag.
        QTest::newRow("free texts") << R"({"id":5,"titulo":"[Reporte] Canción 'Luna' reportada por ana",
            "descripcion":"Motivo:  Audio malo \nDetalles adicionales:  se corta \nmás","etiquetas":"a,id:77,b"})"
                                    << R"({"id":5,"song_title":"Luna","reason":"Audio malo","details":"se corta","status":"unknown","admin_response":"","reported_at":null,"song_id":"77"})";
        // Each field has an order of preference: song_title before cancion and the title, reason
        // before tipo and the description, song_id 9 before cancion_id 8 and the tag. The id keeps
        // its kind, a number here but a text when it comes from a tag.
        QTest::newRow("structured keys win") << R"({"id":6,"song_title":"Sol","cancion":"x","reason":"r","tipo":"t",
            "titulo":"[Reporte] Canción 'Luna' reportada","descripcion":"Motivo: m","estado":"revisado",
            "respuesta_admin":"ok","respuesta_clie":"no","creado_en":"2025-01-01","song_id":9,"cancion_id":8,"etiquetas":"id:1"})"
                                             << R"({"id":6,"song_title":"Sol","reason":"r","details":"","status":"En curso","admin_response":"ok","reported_at":"2025-01-01","song_id":9})";
        // Missing id and time become null, while the other fields get a default text, so every key
        // is present.
        QTest::newRow("nothing to read") << R"({})"
                                         << R"({"id":null,"song_title":"Desconocida","reason":"No especificado","details":"","status":"unknown","admin_response":"","reported_at":null,"song_id":""})";
        // mensaje is searched for the labelled details when descripcion is absent, and "resuelto"
        // becomes "Cerrado".
        QTest::newRow("aliases") << R"({"cancion":"Mar","tipo":"letra","mensaje":"Detalles adicionales: d","estado":"resuelto",
            "respuesta_clie":"hecho","fecha":"f","cancion_id":"4"})"
                                 << R"({"id":null,"song_title":"Mar","reason":"letra","details":"d","status":"Cerrado","admin_response":"hecho","reported_at":"f","song_id":"4"})";
        // A status with no translation of its own can pass through unchanged.
        QTest::newRow("kept status") << R"({"estado":"Rechazado"})"
                                     << R"({"id":null,"song_title":"Desconocida","reason":"No especificado","details":"","status":"Rechazado","admin_response":"","reported_at":null,"song_id":""})";
        // Case matters: "revisado" becomes "En curso" above, but "Revisado" ends as "unknown".
        QTest::newRow("capitalised word") << R"({"estado":"Revisado"})"
                                          << R"({"id":null,"song_title":"Desconocida","reason":"No especificado","details":"","status":"unknown","admin_response":"","reported_at":null,"song_id":""})";
        // A field of the wrong kind voids the whole record as null, which getMyReports then leaves
        // out.
        QTest::newRow("title not a text") << R"({"titulo":12})" << "null";
        QTest::newRow("tags not a text") << R"({"etiquetas":["id:1"]})" << "null";
    }
    void reportRecords() {
        // This local hides the member function server() for the rest of the test.
        QFETCH(QString, server);
        QFETCH(QString, record);
        QCOMPARE(QString::fromStdString(VexaService::reportRecord(*json::parse(server)).dump()), record);
    }

    void oneUnreadableReportIsLeftOut() {
        // The first report gives a null record and 7 is no object, so only id 2 is left. The list
        // is accepted under "reports" as well as "reportes".
        answer("/api/v3/usuario/reportes", R"({"reports":[{"titulo":12},7,{"id":2,"estado":"pendiente"}]})");
        const Json reports = await(api->getMyReports());
        QCOMPARE(jsonIds(reports), QStringList{"2"});
        // A single object in place of the list is not wrapped; it reads as no reports.
        answer("/api/v3/usuario/reportes", R"({"reportes":{"id":1}})");
        QCOMPARE(await(api->getMyReports()), Json::array());
        // The body holds a readable report, yet the 500 status makes the result empty.
        answer("/api/v3/usuario/reportes", R"({"reportes":[{"id":1}]})", 500);
        QCOMPARE(await(api->getMyReports()), Json::array());
    }

    void identificationUploadsTheRecording_data() {
        QTest::addColumn<bool>("beta");
        QTest::newRow("identify") << false;
        QTest::newRow("beta") << true;
    }
    void identificationUploadsTheRecording() {
        QFETCH(bool, beta);
        // A recording that holds the clip of song 4, in another container.
        QFile clip(clipOf(4));
        QVERIFY(clip.open(QIODevice::ReadOnly));
        const QByteArray recording = QByteArray("ftypM4A ") + clip.readAll();
        const QString path = TestEnv::dir() + "/grabacion.wav";
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(recording);
        // Closing flushes the buffered bytes; the client opens the file by its path and could
        // otherwise upload a short one.
        out.close();

        const auto answerMap = await(beta ? api->identificarAudioBeta(path) : api->identificarAudio(path));
        QVERIFY(answerMap);
        QCOMPARE((*answerMap)["found"], Json(true));
        QCOMPARE((*answerMap)["song"]["id"], Json(4));
        // The engine name shows which of the two endpoints answered.
        QCOMPARE((*answerMap)["match_engine"], Json(beta ? "beta" : "huella"));
        const QString endpoint = beta ? "/api/v3/identificar-audio-beta" : "/api/v3/identificar-audio";
        const StandinRequest r = server().requestsTo(endpoint).last();
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(queryOf(r), QString("compact=1"));
        // The boundary is generated for the request, so only the start of the header can be
        // compared.
        QVERIFY(r.header("Content-Type").startsWith("multipart/form-data; boundary="));
        const QList<standin::FormPart> parts = standin::parseMultipart(r);
        QCOMPARE(parts.size(), 2);
        // The order of the parts is checked too: the user first, then the file.
        QCOMPARE(parts[0].name, QString("userId"));
        QCOMPARE(parts[0].data, QByteArray("1"));
        QCOMPARE(parts[1].name, QString("file"));
        // The part is called audio.m4a although the file on disk is grabacion.wav, so the local
        // name is not sent.
        QCOMPARE(parts[1].fileName, QString("audio.m4a"));
        QCOMPARE(parts[1].contentType, QByteArray());
        // The recording is uploaded byte for byte, including the prefix added above.
        QCOMPARE(parts[1].data, recording);
    }

    // Six seconds of the microphone, written as the recorder writes them,
    // while a catalogue song plays in the room: it starts a moment after the
    // recording, quieter than full scale, with noise over everything.
    void identificationBySound_data() {
        QTest::addColumn<qint64>("playedSong");  // 0: no catalogue song plays
        QTest::addColumn<int>("leadMs");
        QTest::addColumn<double>("gain");
        QTest::addColumn<double>("noise");
        QTest::addColumn<double>("toneHz");  // 0: none
        QTest::addColumn<qint64>("expected");  // 0: no match
        QTest::newRow("song 1, 1.5 s late") << qint64(1) << 1500 << 0.7 << 0.05 << 0.0 << qint64(1);
        QTest::newRow("song 2, 1 s late") << qint64(2) << 1000 << 0.5 << 0.08 << 0.0 << qint64(2);
        QTest::newRow("song 3, 2 s late") << qint64(3) << 2000 << 0.8 << 0.05 << 0.0 << qint64(3);
        // Songs that share one clip cannot be told apart by sound, so the first with that clip is
        // expected: 4 for song 9, and 12 for song 24 below.
        QTest::newRow("song 9 plays the clip of song 4") << qint64(9) << 1300 << 0.6 << 0.1 << 0.0 << qint64(4);
        QTest::newRow("song 5, a quiet clip") << qint64(5) << 1700 << 0.9 << 0.06 << 0.0 << qint64(5);
        QTest::newRow("song 24, first with its clip is 12") << qint64(24) << 1100 << 0.7 << 0.05 << 0.0 << qint64(12);
        QTest::newRow("only noise") << qint64(0) << 0 << 0.0 << 0.1 << 0.0 << qint64(0);
        // Tones have to be refused as well as noise: a steady pitch must not pass for a song.
        QTest::newRow("a steady tone") << qint64(0) << 0 << 0.0 << 0.02 << 440.0 << qint64(0);
        QTest::newRow("a low tone") << qint64(0) << 0 << 0.0 << 0.02 << 196.0 << qint64(0);
    }
    void identificationBySound() {
        QFETCH(qint64, playedSong);
        QFETCH(int, leadMs);
        QFETCH(double, gain);
        QFETCH(double, noise);
        QFETCH(double, toneHz);
        QFETCH(qint64, expected);
        // Stays empty in the noise row, so the recording then holds noise alone.
        QByteArray played;
        if (playedSong) {
            played = decoded_audio::decodeFile(clipOf(playedSong));
            // Stops here if the clip cannot be decoded; otherwise it would show up later as a
            // puzzling missed match.
            QVERIFY(!played.isEmpty());
        } else if (toneHz > 0) {
            played = decoded_audio::tone(toneHz, 6000, 0.3);
            // The tone rows carry a gain of 0.0, which would silence the tone.
            gain = 1.0;
        }
        const QString path = TestEnv::dir() + "/microfono.wav";
        QVERIFY(decoded_audio::writeWav(path, decoded_audio::roomRecording(played, leadMs, 6000, gain, noise)));

        const auto answerMap = await(api->identificarAudio(path));
        QVERIFY(answerMap);
        // No match is still an answer: the optional has a value and "found" is false.
        QCOMPARE((*answerMap)["found"], Json(expected != 0));
        if (expected) QCOMPARE((*answerMap)["song"]["id"], Json(expected));
        else QCOMPARE((*answerMap)["song"], Json());
    }

    void identificationWithoutMatchOrFile() {
        const QString path = TestEnv::dir() + "/ruido.m4a";
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(QByteArray(4000, 'r'));
        out.close();
        const auto none = await(api->identificarAudio(path));
        QCOMPARE((*none)["found"], Json(false));
        // Finding nothing is a success; "success" turns false only when the service fails, as in
        // the tests below.
        QCOMPARE((*none)["success"], Json(true));
        // A missing file gives an empty optional and sends nothing, so the request count stays at
        // the one made above.
        QVERIFY(!await(api->identificarAudio(TestEnv::dir() + "/no_existe.m4a")));
        QCOMPARE(server().countRequests("/api/v3/identificar-audio"), 1);
    }

    void identificationFailures_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QString>("expected");
        // The server's own user_message is kept, the status goes into "error" and the raw answer
        // into "body".
        QTest::newRow("500 with a message")
            << 500 << QByteArray(R"({"user_message":"Vuelve a intentarlo"})") << QByteArray("application/json")
            << QString::fromStdString(Json{{"success", false}, {"found", false}, {"user_message", "Vuelve a intentarlo"},
                                           {"error", "HTTP 500"}, {"body", R"({"user_message":"Vuelve a intentarlo"})"}}
                                          .dump());
        // HTML offers no message to take over, so the default text is used, while the page is
        // still kept in "body".
        QTest::newRow("500 with html") << 500 << QByteArray("<html>caído</html>") << QByteArray("text/html; charset=utf-8")
                                       << R"({"success":false,"found":false,"user_message":"Servicio no disponible por el momento.","error":"HTTP 500","body":"<html>caído</html>"})";
        // An empty expected text sends this row to the looser checks at the end of the test, which
        // do not fix the wording of "error".
        QTest::newRow("200 with a list") << 200 << QByteArray("[1]") << QByteArray("application/json") << "";
    }
    void identificationFailures() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, type);
        QFETCH(QString, expected);
        answer("/api/v3/identificar-audio", body, status, type);
        // Any readable file would do, because the answer is fixed; the clip only gets the call
        // past opening the file.
        const auto got = await(api->identificarAudio(clipOf(1)));
        QVERIFY(got);
        if (!expected.isEmpty()) {
            QCOMPARE(QString::fromStdString(got->dump()), expected);
            return;
        }
        // An unusable 200 answer carries no "body" key, unlike the HTTP errors above.
        QCOMPARE(jsonKeys(*got), (QStringList{"success", "found", "user_message", "error"}));
        QCOMPARE((*got)["success"], Json(false));
        QCOMPARE((*got)["user_message"], Json("Servicio no disponible por el momento."));
    }

    void identificationHeadTimeOut() {
        Http::setTimeScaleForTests(0.002);  // 35 s become 70 ms
        StandinBehaviour slow;
        slow.delayMs = 1500;
        server().setBehaviour("/api/v3/identificar-audio", slow);
        const auto got = await(api->identificarAudio(clipOf(1)));
        // A time-out still gives a map describing the failure; the empty optional is what a
        // missing file gives.
        QVERIFY(got);
        QCOMPARE(jsonKeys(*got), (QStringList{"success", "found", "user_message", "error"}));
        QCOMPARE((*got)["success"], Json(false));
        QCOMPARE((*got)["found"], Json(false));
        QCOMPARE((*got)["user_message"], Json("Servicio no disponible por el momento."));
        // This wording belongs to waiting for the head; identificationBodyTimeOut checks that a
        // stalled body does not use it.
        QVERIFY(QString::fromStdString((*got)["error"]).contains("Tiempo agotado identificando audio"));
    }

    void identificationBodyTimeOut() {
        Http::setTimeScaleForTests(0.002);  // the body's 10 s become 20 ms
        StandinBehaviour stalled;
        // The head arrives at once and the body stalls for 1500 ms, so the 70 ms limit on the head
        // is met and the 20 ms one on the body runs out.
        stalled.headThenPauseMs = 1500;
        server().setBehaviour("/api/v3/identificar-audio", stalled);
        const auto got = await(api->identificarAudio(clipOf(1)));
        QCOMPARE((*got)["success"], Json(false));
        // The head's time-out text contains "identificando", so its absence shows that the other
        // limit ended the call.
        QVERIFY(!QString::fromStdString((*got)["error"]).contains("identificando"));
    }

    void foundSongsRoundTrip() {
        // The leading zeros test the conversion: "0003" is sent as the number 3 and comes back as
        // the id "3".
        const SongPtr song = Song::fromJson(Json{{"id", "0003"}, {"titulo", "Tres"}});
        const Json payload = {{"matchEngine", "huella"}, {"possibleMatch", false}, {"detectedTitle", "Tres"},
                              {"detectedArtist", "X"}};
        QVERIFY(await(api->recordFoundSong(payload, QStringLiteral("elegida"), song,
                                           QStringLiteral("reconocimiento_audio"), 0.75)));
        QCOMPARE(bodyOf(server().requestsTo("/api/v3/usuario/canciones-encontradas").last()),
                 QString(R"({"userId":"1","cancionId":3,"origen":"reconocimiento_audio","motivo":"elegida","score":0.75,)"
                         R"("payload":{"matchEngine":"huella","possibleMatch":false,"detectedTitle":"Tres","detectedArtist":"X"}})"));
        // A null song and a score left out are sent as explicit nulls, so the body has the same
        // keys in both cases.
        QVERIFY(await(api->recordFoundSong(Json::object(), QStringLiteral("radio_inicio"), nullptr, QStringLiteral("radio"))));
        QCOMPARE(bodyOf(server().requestsTo("/api/v3/usuario/canciones-encontradas").last()),
                 QString(R"({"userId":"1","cancionId":null,"origen":"radio","motivo":"radio_inicio","score":null,"payload":{}})"));

        const QList<FoundSongHistoryEntry> history = await(api->getFoundSongsHistory());
        QCOMPARE(queryOf(server().requestsTo("/api/v3/usuario/canciones-encontradas").last()), QString("userId=1&limite=80"));
        QCOMPARE(history.size(), 2);
        // The newest entry comes first: the radio find was recorded second.
        QCOMPARE(history[0].source, QString("radio"));
        // A find recorded without a song stays in the history with a null song, so callers have to
        // check before using it.
        QVERIFY(!history[0].song);
        QCOMPARE(history[1].source, QString("reconocimiento_audio"));
        QCOMPARE(history[1].reason, QString("elegida"));
        QCOMPARE(history[1].song->id, QString("3"));

        answer("/api/v3/usuario/canciones-encontradas", "{}", 500);
        QVERIFY(!await(api->recordFoundSong(payload, QStringLiteral("m"), song, QStringLiteral("radio"))));
    }

    void foundSongsHistoryParsing_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("sources");
        // The text and the number are skipped. The numeric source 7 is read as the text "7", and
        // the English key names work as well as origen.
        QTest::newRow("only objects") << QByteArray(R"({"historial":["x",3,{"source":7,"reason":"r"}]})") << QStringList{"7"};
        // An object in place of the list gives an empty history, as do a missing key and an answer
        // that is not JSON.
        QTest::newRow("not a list") << QByteArray(R"({"historial":{"origen":"radio"}})") << QStringList{};
        QTest::newRow("absent") << QByteArray(R"({"success":true})") << QStringList{};
        QTest::newRow("not json") << QByteArray("<html>") << QStringList{};
        // A song that cannot be read, a text or an object whose titulo is a list, costs the entry
        // its song but not its place in the history.
        QTest::newRow("song of the wrong kind")
            << QByteArray(R"({"historial":[{"origen":"radio","cancion":"3"},{"origen":"b","cancion":{"id":4,"titulo":[]}}]})")
            << QStringList{"radio", "b"};
    }
    void foundSongsHistoryParsing() {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, sources);
        answer("/api/v3/usuario/canciones-encontradas", body);
        QStringList got;
        for (const auto& e : await(api->getFoundSongsHistory())) {
            got << e.source;
            // No row holds a readable song, so this applies to every entry returned.
            QVERIFY(!e.song);
        }
        QCOMPARE(got, sources);
    }
    // The demo account starts with a history of its own: songs it heard for
    // the home's lists, songs it found, and reports, one of them answered.
    void theDemoAccountStartsWithAHistory() {
        // Replaces the session of user 1 from init; getFoundSongsHistory and getMyReports follow
        // the signed-in user.
        signInAs(api, "5");
        const Result<Json> mostPlayed = await(api->getMostPlayedTracks("5"));
        QVERIFY(mostPlayed.ok());
        QCOMPARE(json::text((*mostPlayed)[0]["id"]), QStringLiteral("3"));
        QCOMPARE((*mostPlayed)[0]["playCount"], Json(4));  // heard four times by this user
        QCOMPARE((*mostPlayed)[1]["playCount"], Json(3));
        // Songs started and left come first, then the last heard to its end.
        const SongList recent = await(api->obtenerRecientesServidor("5", 50));
        QCOMPARE(recent.size(), 13);
        QCOMPARE(recent[0]->id, QStringLiteral("15"));
        QCOMPARE(recent[4]->id, QStringLiteral("19"));
        const QList<FoundSongHistoryEntry> found = await(api->getFoundSongsHistory());
        QCOMPARE(found.size(), 3);
        QCOMPARE(found[0].source, QStringLiteral("reconocimiento_audio"));
        QVERIFY(found[0].song);
        const Json reports = await(api->getMyReports());
        QCOMPARE(reports.size(), size_t(2));
        QCOMPARE(reports[1]["status"], Json("En curso"));
        QCOMPARE(reports[1]["admin_response"], Json("Gracias, ya lo estamos revisando."));
        // Another account's history is its own.
        signInAs(api, "1");
        // The same service object now reads as user 1 and has to show nothing of user 5's data.
        QVERIFY(await(api->getMyReports()).empty());
        QVERIFY(await(api->getFoundSongsHistory()).isEmpty());
    }

    // The stand-in's answers of this family, read with the client's own
    // calls, carry the keys the reports sheet, the identification page and
    // the found-songs history read, each of the kind they read it as (see
    // firstMisfitKey).
    void eventAnswersCarryTheKeysTheScreensRead_data() {
        // Names the branch of the test that fetches the map to check; a name with no branch would
        // leave the map null.
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("report") << "report"
                                << QStringList{"id:n", "song_title:s", "reason:s", "details:s", "status:s", "admin_response:s",
                                               "reported_at:s", "song_id:s"};
        QTest::newRow("identified") << "identified"
                                    << QStringList{"success:b", "found:b", "possible_match:b", "song:o", "score:n", "match_reasons:a",
                                                   "match_engine:s", "detected_title:s", "detected_artist:s", "user_message:s"};
        QTest::newRow("identified song") << "identified song" << QStringList{"id:s", "title:s", "artist:s", "duration:n", "thumb:s", "mediaKey:s"};
        QTest::newRow("not identified") << "not identified"
                                        << QStringList{"success:b", "found:b", "possible_match:b", "match_reasons:a", "user_message:s"};
        QTest::newRow("found song") << "found" << QStringList{"source:s", "reason:s", "id:s", "title:s", "artist:s", "mediaKey:s"};
    }
    void eventAnswersCarryTheKeysTheScreensRead() {
        // This local hides the member function answer(), so no fixed answers can be set by that
        // name here.
        QFETCH(QString, answer);
        QFETCH(QStringList, keys);
        // The file is closed when the lambda ends, so all the bytes are on disk before the caller
        // uses the path. Each call overwrites the same file.
        const auto recording = [&](const QByteArray& bytes) {
            const QString path = TestEnv::dir() + "/grabacion.m4a";
            QFile out(path);
            out.open(QIODevice::WriteOnly);
            out.write(bytes);
            return path;
        };
        // Falls back to empty bytes when the clip will not open, because QVERIFY returns without a
        // value and cannot be used in a lambda that returns one.
        const auto clipBytes = [&](qint64 id) {
            QFile clip(clipOf(id));
            return clip.open(QIODevice::ReadOnly) ? clip.readAll() : QByteArray();
        };
        Json map;
        if (answer == QLatin1String("report")) {
            QVERIFY(await(api->reportSong("Se corta", "audio_defectuoso", "3", "1")));
            map = await(api->getMyReports())[0];
        }
        // An empty optional becomes a null map, so the failure is reported by the key check
        // instead of by reading an absent value.
        if (answer == QLatin1String("identified")) map = await(api->identificarAudio(recording(clipBytes(4)))).value_or(Json());
        // The song goes through Song and back, so the keys checked are those the client's own type
        // gives, not the raw answer's.
        if (answer == QLatin1String("identified song"))
            map = Song::fromJson((*await(api->identificarAudio(recording(clipBytes(4)))))["song"])->toJson();
        if (answer == QLatin1String("not identified")) map = await(api->identificarAudio(recording(QByteArray(4000, 'r')))).value_or(Json());
        if (answer == QLatin1String("found")) {
            // The catalogue entry is normalised first, to give Song the keys it would have from
            // the client's own calls.
            const SongPtr song = Song::fromJson(VexaService::_normalizarCancion(*server().catalogue().song(3)));
            QVERIFY(await(api->recordFoundSong(Json::object(), QStringLiteral("elegida"), song, QStringLiteral("reconocimiento_audio"))));
            const QList<FoundSongHistoryEntry> history = await(api->getFoundSongsHistory());
            QCOMPARE(history.size(), 1);
            QVERIFY(history[0].song);
            map = history[0].song->toJson();
            // Source and reason belong to the entry and not to its song, so they are added to the
            // song's map to check all the keys in one pass.
            map["source"] = history[0].source.toStdString();
            map["reason"] = history[0].reason.toStdString();
        }
        // Empty when every key fits; otherwise the text becomes the failure message.
        const QString misfit = keyMisfit(map, keys);
        QVERIFY2(misfit.isEmpty(), qPrintable(misfit));
    }
};

QTEST_GUILESS_MAIN(TestVexaServiceEvents)
#include "tst_vexa_service_events.moc"
