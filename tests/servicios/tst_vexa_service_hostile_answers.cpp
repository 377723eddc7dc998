// Sign-in and registration against answers a broken or hostile server may
// give: unreadable bodies, oversized ones, values of impossible length.
#include "platform/preferences_store.h"
#include "platform/secure_store.h"
#include "servicios/vexa_services.h"
#include "support/test_env.h"
#include "utils/user_error_message.h"

namespace {
// Handed to userErrorMessage as the sentence for refused credentials. Getting the default sentence
// back instead shows that the error was not taken for a wrong password.
const QString kWrongPassword = QStringLiteral("Credenciales incorrectas");

// Joins the pieces without escaping, so the arguments must not hold quotes or backslashes. `extra`
// goes inside `usuario` right after the user name and must therefore start with a comma, as in
// `,"foto":"f"`.
QByteArray answerWith(const QByteArray& token, const QByteArray& userId, const QByteArray& name,
                      const QByteArray& extra = {}) {
    return "{\"success\":true,\"token\":\"" + token + "\",\"userId\":\"" + userId + "\",\"usuario\":{\"username\":\"" +
           name + '"' + extra + "}}";
}
}  // namespace

class TestVexaServiceHostileAnswers : public QObject {
    Q_OBJECT
    StandinServer& server() { return TestEnv::server(); }
    PreferencesStore& prefs() { return PreferencesStore::instance(); }

    // Nothing of the session or the profile was stored.
    void verifyNothingStored(const VexaServicePtr& api) {
        // QCOMPARE treats a null and an empty QString as equal, so either one passes as no token.
        QCOMPARE(await(api->getSavedToken()), QString());
        QCOMPARE(await(api->getSavedSelectedUser()), QString());
        QVERIFY(!prefs().contains("username"));
        QVERIFY(!prefs().contains("usuario_username"));
    }

    // Sign-in and registration both answered with `b`: each fails as a
    // server failure (the default sentence, not wrong credentials), and
    // nothing is stored.
    void verifyRefusedAsServerFailure(const VexaServicePtr& api, const StandinBehaviour& b) {
        // Both paths are set before the first call, because one `b` has to serve the sign-in and
        // the registration.
        for (const char* path : {"/api/v3/auth/login", "/api/v3/auth/register"})
            server().setBehaviour(QString::fromLatin1(path), b);
        const Result<bool> login = await(api->login("ana", "secreta"));
        QVERIFY(!login);
        QCOMPARE(userErrorMessage(login.error(), kWrongPassword), kDefaultUserErrorFallback);
        const Result<bool> registration = await(api->registerUser("ana", "secreta", "600111222"));
        QVERIFY(!registration);
        QCOMPARE(userErrorMessage(registration.error(), kWrongPassword), kDefaultUserErrorFallback);
        // Checked after both calls, so a value left behind by either of them is found.
        verifyNothingStored(api);
    }

private Q_SLOTS:
    void initTestCase() { server(); }
    void init() {
        TestEnv::resetAll();
        Http::setTimeScaleForTests(1.0);
        // Each row of implausibleValuesStoreNothing ends with a successful sign-in. A token left
        // from it would make the next check for an empty store fail.
        await(SecureStore::instance().remove("token"));
    }

    void malformedSuccessIsAServerFailure_data() {
        QTest::addColumn<QByteArray>("body");
        // -1 stands for no cut here, and likewise for no generated bytes in the next column.
        QTest::addColumn<int>("cutAfter");
        QTest::addColumn<qint64>("generated");
        QTest::newRow("not JSON") << QByteArray("<html>Bienvenido</html>") << -1 << qint64(-1);
        // The first 20 bytes are `{"success":true,"tok`, so the text breaks off inside a key.
        QTest::newRow("cut short") << answerWith("t1", "7", "ana") << 20 << qint64(-1);
        // 300 opened and 300 closed brackets are well-formed JSON, so a syntax check alone would
        // let this through.
        QTest::newRow("too deep") << QByteArray(300, '[') + QByteArray(300, ']') << -1 << qint64(-1);
        // Token and user id are there, but inside a list; the answer must be an object at its top
        // level.
        QTest::newRow("a list") << QByteArray("[{\"token\":\"t\",\"userId\":\"7\"}]") << -1 << qint64(-1);
        // The text stops inside the token's string and the server generates the bulk, 10 × 1024 ×
        // 1024 = 10,485,760 bytes, so the table need not hold it.
        QTest::newRow("10 MB token") << QByteArray("{\"userId\":\"7\",\"token\":\"") << -1 << qint64(10 * 1024 * 1024);
    }
    void malformedSuccessIsAServerFailure() {
        QFETCH(QByteArray, body);
        QFETCH(int, cutAfter);
        QFETCH(qint64, generated);
        StandinBehaviour b;
        b.status = 200;
        b.body = body;
        b.cutBodyAfterBytes = cutAfter;
        b.omitContentLength = cutAfter >= 0;  // the close ends the body: a short answer, not a lost connection
        b.generatedBodyBytes = generated;
        auto api = VexaService::create();
        verifyRefusedAsServerFailure(api, b);
        if (QTest::currentTestFailed()) return;
    }

    // One oversized value refuses the whole answer; the rest of the profile is not stored without
    // it. The rows are well-formed JSON with success true, so only the lengths can be the reason.
    void implausibleValuesStoreNothing_data() {
        QTest::addColumn<QByteArray>("body");
        const QByteArray longToken(20 * 1024, 't');
        const QByteArray longName(1000, 'n');
        QTest::newRow("20 KB token") << answerWith(longToken, "7", "ana");
        QTest::newRow("1000-character user name") << answerWith("t1", "7", longName);
        QTest::newRow("1000-character user id") << answerWith("t1", longName, "ana");
        QTest::newRow("10 KB profile value")
            << answerWith("t1", "7", "ana", ",\"foto\":\"" + QByteArray(10 * 1024, 'f') + '"');
        // Here the key is huge, 1,048,576 characters, and its value is just 1: the length of
        // profile keys counts as well as that of the values.
        QTest::newRow("1 MB profile key")
            << answerWith("t1", "7", "ana", ",\"" + QByteArray(1024 * 1024, 'k') + "\":1");
    }
    void implausibleValuesStoreNothing() {
        QFETCH(QByteArray, body);
        StandinBehaviour b;
        b.status = 200;
        b.body = body;
        auto api = VexaService::create();
        verifyRefusedAsServerFailure(api, b);
        // A failed QVERIFY inside a helper returns from that helper only. Without this line the
        // test would go on to the good sign-in after a failure.
        if (QTest::currentTestFailed()) return;
        // The same answer with plausible values signs in.
        b.body = answerWith(QByteArray(8 * 1024, 't'), "7", QByteArray(256, 'n'));
        server().setBehaviour("/api/v3/auth/login", b);
        QVERIFY(*await(api->login("ana", "secreta")));
        QCOMPARE(await(api->getSavedUsername()), QString(256, 'n'));
    }

    void largeListsHaveALargerLimit() {
        // Valid JSON of 6 MB (trailing blanks): over the default limit, within
        // the one of a playlist's songs.
        StandinBehaviour b;
        b.status = 200;
        b.body = "{\"playlist\":{\"id\":1,\"nombre\":\"Larga\"},\"canciones\":[]}";
        // 6 × 1024 × 1024 = 6,291,456 bytes. Blanks after the closing brace are allowed in JSON,
        // so size is all that can refuse this body.
        b.generatedBodyBytes = 6 * 1024 * 1024;
        server().setBehaviour("/api/v3/playlists/1", b);
        auto api = VexaService::create();
        const std::optional<Json> detail = await(api->fetchPlaylistDetail(QStringLiteral("1")));
        QVERIFY(detail.has_value());
        // One generated byte over the limit is enough: the result is then no value at all, not a
        // playlist with a shortened song list.
        b.generatedBodyBytes = VexaService::kLargeListBodyBytes + 1;
        server().setBehaviour("/api/v3/playlists/1", b);
        QVERIFY(!await(api->fetchPlaylistDetail(QStringLiteral("1"))).has_value());
    }
};

QTEST_GUILESS_MAIN(TestVexaServiceHostileAnswers)
#include "tst_vexa_service_hostile_answers.moc"
