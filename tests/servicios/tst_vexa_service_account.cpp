#include "platform/preferences_store.h"
#include "platform/secure_store.h"
#include "servicios/vexa_services.h"
#include "support/json_lists.h"
#include "support/signed_in.h"
#include "support/test_env.h"
#include "support/unwritable_preferences.h"

// Qt Test finds the private slots by name: a slot ending in _data fills the table for the slot of
// the same name, and init() and cleanup() run around every row of that table, not once per slot.
class TestVexaServiceAccount : public QObject {
    Q_OBJECT
    StandinServer& server() { return TestEnv::server(); }
    // Gives the raw stored keys, so a check can tell a key that is absent from one the service
    // reads back as empty text.
    PreferencesStore& prefs() { return PreferencesStore::instance(); }

    // Replaces the login route with one fixed answer. The status and body are captured by value
    // because the handler runs later, when the request arrives, and the caller's references may be
    // gone by then.
    void answerLoginWith(int status, const QByteArray& body) {
        server().on("POST", "/api/v3/auth/login", [status, body](StandinRequest&) {
            return StandinReply::text(body, status, "application/json");
        });
    }

private Q_SLOTS:
    void initTestCase() { server(); }
    void init() {
        TestEnv::resetAll();
        Http::setTimeScaleForTests(1.0);
        // The token is kept in the secure store, apart from the preferences, and is removed by
        // name. One left by an earlier row would make the checks for an empty token fail.
        await(SecureStore::instance().remove("token"));
    }
    // Qt Test calls this even after a failed check, so a replaced route cannot change the result
    // of the next row.
    void cleanup() { server().restoreDefaultRoutes(); }

    // The accepted rows fix where the user id is looked for: userId, user_id, then usuario.userId.
    // They also fix the saved name: usuario.username, else usuario.nombre, else the name that was
    // typed. The refused rows expect the earlier session "1", "previo", "previa" to be still
    // there.
    void signInAnswers_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("userId");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("profileUserId");  // "usuario_userId" afterwards
        QTest::addColumn<QString>("profileName");    // "usuario_username" afterwards ("-": none)
        // Both names are given and username wins over nombre. The usuario map holds no id of its
        // own, and the empty profileUserId column means that key is not compared.
        QTest::newRow("userId at the top")
            << 200 << QByteArray(R"({"token":"t1","userId":7,"usuario":{"username":"ana","nombre":"Ana G"}})") << true
            << "7" << "t1" << "ana" << "" << "ana";
        // An id sent as text counts like a number. With no usuario map, the saved profile is made
        // from the typed name and the id.
        QTest::newRow("only user_id") << 200 << QByteArray(R"({"token":"t2","user_id":"8"})") << true << "8" << "t2"
                                      << "tecleado" << "8" << "tecleado";
        // The name for the session falls back to nombre, giving "Nina", but the profile keeps the
        // map as it came and so has no username key.
        QTest::newRow("only usuario.userId")
            << 200 << QByteArray(R"({"token":"t3","usuario":{"userId":9,"nombre":"Nina"}})") << true << "9" << "t3"
            << "Nina" << "9" << "-";
        // The user id alone decides whether this is a sign-in. The missing token is saved as empty
        // text, so "previo" from the earlier session does not live on under the new user.
        QTest::newRow("no token") << 200 << QByteArray(R"({"userId":5})") << true << "5" << "" << "tecleado" << "5"
                                  << "tecleado";
        QTest::newRow("no user id") << 200 << QByteArray(R"({"token":"t4","usuario":{"username":"x"}})") << false
                                    << "1" << "previo" << "previa" << "" << "-";
        // Two spaces count as no id, which makes this row end like the one before it.
        QTest::newRow("blank user id") << 200 << QByteArray(R"({"token":"t5","userId":"  "})") << false << "1"
                                       << "previo" << "previa" << "" << "-";
        // An explicit false wins over the status and over a complete token and id. The rows above
        // show that leaving success out is not a refusal.
        QTest::newRow("success false with 200")
            << 200 << QByteArray(R"({"success":false,"token":"t6","userId":6})") << false << "1" << "previo"
            << "previa" << "" << "-";
        QTest::newRow("status 401") << 401 << QByteArray(R"({"success":false})") << false << "1" << "previo"
                                    << "previa" << "" << "-";
    }
    void signInAnswers() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, ok);
        QFETCH(QString, userId);
        QFETCH(QString, token);
        QFETCH(QString, username);
        QFETCH(QString, profileUserId);
        QFETCH(QString, profileName);
        auto api = VexaService::create();
        // An earlier session is saved first, so that a refused sign-in can be seen to leave it
        // alone and an accepted one to overwrite it.
        await(api->saveAuth("previo", "1"));
        api->saveAuthUsername("previa");
        answerLoginWith(status, body);
        const Result<bool> r = await(api->login("tecleado", "clave"));
        // A refusal is still a completed call: ok() holds for the 401 row too, and the value
        // inside carries the yes or no.
        QVERIFY(r.ok());
        QCOMPARE(*r, ok);
        // A second instance does the reading, so the values have to come from the stores and not
        // from fields of the instance that signed in.
        auto fresh = VexaService::create();
        QCOMPARE(await(fresh->getSavedSelectedUser()), userId);
        QCOMPARE(await(fresh->getSavedToken()), token);
        QCOMPARE(await(fresh->getSavedUsername()), username);
        if (!profileUserId.isEmpty()) QCOMPARE(prefs().getString("usuario_userId").value_or("-"), profileUserId);
        QCOMPARE(prefs().getString("usuario_username").value_or("-"), profileName);
        // Covers the usuario_userId key for refused rows, which the conditional comparison above
        // passes over because their expected value is empty.
        if (!ok) QVERIFY(!prefs().contains("usuario_username") && !prefs().contains("usuario_userId"));
        const auto req = server().requestsTo("/api/v3/auth/login").last();
        // Compared byte for byte, so the order of the two keys is part of the check, as is the
        // absence of any further field.
        QCOMPARE(req.body, QByteArray(R"({"username":"tecleado","password":"clave"})"));
    }

    // A session that the stores refused is not reported as a sign-in.
    void sessionThatCannotBeStoredIsKeptForThisRun_data() {
        QTest::addColumn<bool>("registration");
        QTest::newRow("sign-in") << false;
        QTest::newRow("registration") << true;
    }
    void sessionThatCannotBeStoredIsKeptForThisRun() {
        QFETCH(bool, registration);
        server().on("POST", registration ? "/api/v3/auth/register" : "/api/v3/auth/login", [](StandinRequest&) {
            return StandinReply::text(R"({"success":true,"token":"t","userId":5})", 200, "application/json");
        });
        // Has to succeed before the session is saved. With writable preferences the test would
        // pass without showing anything about a store that refuses.
        QVERIFY(openUnwritablePreferences());
        auto api = VexaService::create();
        const Result<bool> r = registration ? await(api->registerUser("nuevo", "secreto1", "600"))
                                            : await(api->login("ana", "clave"));
        // Signed in for this run: the store keeps the session in memory.
        QVERIFY2(r.ok() && r.value(), qPrintable(r.error()));
        // Read through another instance: the id "5" is shared by way of the store and does not
        // belong to the instance that signed in.
        QCOMPARE(await(VexaService::create()->getSavedSelectedUser()), QString("5"));
    }

    // These answers give a failed Result, unlike a refusal, which is a successful Result holding
    // false. A caller can thus tell "try again" from "wrong password".
    void signInFailuresReachTheCaller_data() {
        QTest::addColumn<bool>("reset");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("connection dropped") << true << QByteArray();
        QTest::newRow("not JSON") << false << QByteArray("{not json");
        // The id is readable, yet a usuario that is not a map spoils the whole answer. No
        // half-read session is saved.
        QTest::newRow("usuario is a text") << false << QByteArray(R"({"userId":1,"usuario":"ana"})");
    }
    void signInFailuresReachTheCaller() {
        QFETCH(bool, reset);
        QFETCH(QByteArray, body);
        StandinBehaviour b;
        b.resetConnection = reset;
        if (!reset) {
            b.status = 200;
            b.body = body;
        }
        server().setBehaviour("/api/v3/auth/login", b);
        auto api = VexaService::create();
        const Result<bool> r = await(api->login("ana", "ana12345"));
        QVERIFY(!r.ok());
        QVERIFY(!r.error().isEmpty());
        // Empty because init() cleared the stores and the failed call wrote nothing, not even the
        // id 1 of the last row.
        QCOMPARE(await(api->getSavedSelectedUser()), QString());
    }

    // The real sign-in: the issued token opens the user's profile.
    void signInThenProfile() {
        auto api = VexaService::create();
        QCOMPARE(*await(api->login("ana", "ana12345")), true);
        QCOMPARE(await(api->getSavedSelectedUser()), QString("1"));
        QCOMPARE(await(api->getSavedUsername()), QString("ana"));
        QCOMPARE(prefs().getString("usuario_nombre").value_or(""), QString("Ana García"));
        const auto profile = await(api->fetchUserProfile("1"));
        QVERIFY(profile.ok() && profile->has_value());
        // Two steps of unwrapping: the Result first, then the optional inside it, which is empty
        // when the service gives no profile.
        QCOMPARE(QString::fromStdString((**profile)["username"]), QString("ana"));
        QVERIFY(!(**profile).contains("password"));
        // Another user's profile is refused by the service.
        QVERIFY(!(*await(api->fetchUserProfile("2"))).has_value());
        // A wrong password after a good sign-in answers false and leaves user "1" signed in.
        QCOMPARE(*await(api->login("ana", "mala")), false);
        QCOMPARE(await(api->getSavedSelectedUser()), QString("1"));
    }

    // An id of spaces is answered locally as a success with no profile, so callers need not check
    // for a blank id and the service is not asked.
    void blankProfileIdMakesNoRequest() {
        auto api = VexaService::create();
        const auto r = await(api->fetchUserProfile("   "));
        QVERIFY(r.ok() && !r->has_value());
        QCOMPARE(server().countRequests("/api/v3/usuario/perfil"), 0);
    }

    // Registering and being signed in are separate outcomes. The call may answer true with no
    // session saved, and a session is saved only in the rows where success is true and an id was
    // found.
    void registrationAnswers_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("userId");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("profile");  // "usuario_username|usuario_telefono|usuario_userId" ("-": none)
        // The ok flag makes the registration count, but without success the token and id in the
        // same answer are ignored and nobody is signed in.
        QTest::newRow("ok without sign-in") << QByteArray(R"({"success":false,"ok":true,"token":"t","userId":3})")
                                            << true << "" << "" << "-|-|-";
        QTest::newRow("refused") << QByteArray(R"({"success":false})") << false << "" << "" << "-|-|-";
        // Registration does not accept user_id, though login does. With no id found the call
        // answers false despite success being true.
        QTest::newRow("user_id not read") << QByteArray(R"({"success":true,"token":"t","user_id":4})") << false << ""
                                          << "" << "-|-|-";
        // The usuario map is saved as it came: the typed phone and the id 12 are not added to it,
        // hence the two dashes.
        QTest::newRow("signed in")
            << QByteArray(R"({"success":true,"token":"t","userId":12,"usuario":{"username":"servidor"}})") << true
            << "12" << "t" << "servidor|-|-";
        // The id 13 is taken from the map when the top level has none, and the phone is the
        // service's "611", not the typed one.
        QTest::newRow("id in the user map, no token")
            << QByteArray(R"({"success":true,"usuario":{"userId":13,"telefono":"611"}})") << true << "13" << ""
            << "-|611|13";
        // Without a map the profile is built from what was typed plus the id, giving nuevo,
        // 600111222 and 14.
        QTest::newRow("no user map") << QByteArray(R"({"success":true,"token":"t2","userId":14})") << true << "14"
                                     << "t2" << "nuevo|600111222|14";
    }
    void registrationAnswers() {
        QFETCH(QByteArray, body);
        QFETCH(bool, ok);
        QFETCH(QString, userId);
        QFETCH(QString, token);
        QFETCH(QString, profile);
        server().on("POST", "/api/v3/auth/register",
                    [body](StandinRequest&) { return StandinReply::text(body, 200, "application/json"); });
        auto api = VexaService::create();
        QCOMPARE(*await(api->registerUser("nuevo", "secreto1", "600111222")), ok);
        QCOMPARE(await(api->getSavedSelectedUser()), userId);
        QCOMPARE(await(api->getSavedToken()), token);
        if (!userId.isEmpty()) QCOMPARE(await(api->getSavedUsername()), QString("nuevo"));  // the typed name
        QStringList saved;
        // The order of these keys must match the order used in the profile column, since the
        // values are joined and compared as one text.
        for (const char* key : {"usuario_username", "usuario_telefono", "usuario_userId"})
            saved << prefs().getString(key).value_or("-");
        QCOMPARE(saved.join('|'), profile);
        QCOMPARE(server().requestsTo("/api/v3/auth/register").last().body,
                 QByteArray(R"({"username":"nuevo","password":"secreto1","telefono":"600111222"})"));
    }

    // Registration against the service, then a recovery link for the phone.
    void registerThenRecover() {
        auto api = VexaService::create();
        QCOMPARE(*await(api->registerUser("marta", "secreto1", "600999888")), true);
        const QString id = await(api->getSavedSelectedUser());
        QVERIFY(!id.isEmpty());
        // The phone is read from the saved profile by a new instance, so registration must have
        // stored it.
        QCOMPARE(VexaService::create()->getSavedUserProfile()["telefono"].get<std::string>(), std::string("600999888"));
        const auto link = await(api->solicitarCodigoRecuperacion("600999888"));
        QVERIFY(link.ok() && link->has_value());
        QVERIFY(VexaService::isOpenableResetLink(**link));
        // An unknown phone is a completed call without a link, not an error.
        const auto unknown = await(api->solicitarCodigoRecuperacion("000"));
        QVERIFY(unknown.ok() && !unknown->has_value());
    }

    // Of these rows only the http link to the loopback host is accepted. Using https does not help
    // another host, and a bare token has neither scheme nor host.
    void resetLinks_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("openable");
        QTest::newRow("loopback") << "http://127.0.0.1:9/restablecer?token=1" << true;
        QTest::newRow("other host https") << "https://evil.example/reset" << false;
        QTest::newRow("other host http") << "http://evil.example/reset" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        // The host is the same as in the accepted row, but a user name stands in front of it and
        // the link is refused.
        QTest::newRow("user info") << "http://u@127.0.0.1/x" << false;
        QTest::newRow("plain token") << "abc123" << false;
    }
    void resetLinks() {
        QFETCH(QString, link);
        QFETCH(bool, openable);
        QCOMPARE(VexaService::isOpenableResetLink(link), openable);
    }

    void recoveryErrorNeverLogsTheBody() {
        StandinBehaviour b;
        b.status = 500;
        b.body = R"({"resetLink":"https://x.example/secret-link"})";
        server().setBehaviour("/api/v3/auth/recover", b);
        // Any warning that contains the text from the body fails the test, while the next line
        // demands the warning with the status. Together they require that the error is logged and
        // the link is not.
        QTest::failOnWarning(QRegularExpression("secret-link"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Recover error 500"));
        const auto r = await(VexaService::create()->solicitarCodigoRecuperacion("1"));
        QVERIFY(r.ok() && !r->has_value());
    }

    // A sign-in as another user leaves nothing of the earlier user's profile.
    void signInReplacesTheSavedProfileWhole() {
        auto api = VexaService::create();
        // Seeds a richer profile than the sign-in brings, so that keys such as plan would show if
        // the new profile were merely laid over the old.
        api->saveUserProfile(Json::parse(
            R"({"username":"otra","telefono":"5551234","fecha_registro":"2020-01-01","es_premium":true,"plan":"familiar"})"));
        const Result<bool> ok = await(api->login("pedro", "pedro999"));
        QVERIFY(ok && *ok);
        QVERIFY(!prefs().contains("usuario_plan"));
        QVERIFY(!prefs().contains("usuario_telefono"));
        // The phone is stored under two keys, with and without the usuario_ prefix, and both have
        // to go.
        QVERIFY(!prefs().contains("telefono"));
        QCOMPARE(prefs().getString("usuario_fecha_registro").value_or(""), QString("2024-09-10T21:45:00Z"));
        QCOMPARE(prefs().getString("usuario_es_premium").value_or(""), QString("false"));
        const Json view = api->getSavedUserProfile();
        QCOMPARE(QString::fromStdString(view.value("username", "")), QString("pedro"));
        // The fallback "x" tells the cases apart: the view does contain telefono, as empty text,
        // although no such key is stored.
        QCOMPARE(QString::fromStdString(view.value("telefono", "x")), QString(""));
    }

    void savedProfile() {
        auto api = VexaService::create();
        // Covers values that are not text: the number 600 is stored as "600", and a null leaves no
        // key behind.
        api->saveUserProfile(Json::parse(R"({"username":"srv","telefono":600,"nombre":"Ana","pais":null,"correo":"a@x"})"));
        QCOMPARE(prefs().getString("usuario_telefono").value_or(""), QString("600"));
        QCOMPARE(prefs().getString("telefono").value_or(""), QString("600"));
        QVERIFY(!prefs().contains("usuario_pais"));
        // A direct save adds to what is stored: the phone missing from this second map stays,
        // nombre is overwritten and ciudad is new. Only the sign-in path replaces the profile
        // whole.
        api->saveUserProfile(Json::parse(R"({"nombre":"Ana B","ciudad":"Lugo"})"));
        QCOMPARE(prefs().getString("telefono").value_or(""), QString("600"));
        api->saveAuthUsername("elegido");
        const Json view = api->getSavedUserProfile();
        // Comparing the text also fixes the key order. The username is "elegido", since the saved
        // session name wins over "srv", and pais reads as empty text.
        QCOMPARE(QString::fromStdString(view.dump()),
                 QString(R"({"username":"elegido","telefono":"600","nombre":"Ana B","correo":"a@x","pais":"","ciudad":"Lugo"})"));
        await(api->saveAuth("", ""));  // sign-out keeps the saved profile
        QCOMPARE(api->getSavedUserProfile(), view);
    }
    // The stand-in's account answers, read with the client's own calls,
    // carry the keys the account screens and the playback reports read, each
    // of the kind they read it as (see firstMisfitKey): the profile as the
    // service sends it, and the saved profile a sign-in leaves.
    void accountAnswersCarryTheKeysTheScreensRead_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("keys");
        // Each entry is a key and, after the colon, the kind its value must have.
        QTest::newRow("profile") << "profile" << QStringList{"username:s", "nombre:s", "correo:s", "pais:s", "ciudad:s"};
        QTest::newRow("saved profile") << "saved" << QStringList{"username:s", "nombre:s", "correo:s", "pais:s", "ciudad:s"};
    }
    void accountAnswersCarryTheKeysTheScreensRead() {
        QFETCH(QString, answer);
        QFETCH(QStringList, keys);
        auto api = VexaService::create();
        QVERIFY(*await(api->login("ana", "ana12345")));
        Json map;
        // A missing profile becomes a null value, so the failure is reported by the key check
        // below.
        if (answer == QLatin1String("profile")) map = (*await(api->fetchUserProfile("1"))).value_or(Json());
        if (answer == QLatin1String("saved")) {
            // A value the sign-in did not bring reads as empty text here.
            map = Json::object();
            const Json saved = api->getSavedUserProfile();
            for (const auto& [key, value] : saved.items())
                if (value.is_string() && !value.get<std::string>().empty()) map[key] = value;
        }
        const QString misfit = keyMisfit(map, keys);
        QVERIFY2(misfit.isEmpty(), qPrintable(misfit));
    }
};

// The tests need an event loop but no window, so a QCoreApplication is enough. The moc file is
// included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestVexaServiceAccount)
#include "tst_vexa_service_account.moc"
