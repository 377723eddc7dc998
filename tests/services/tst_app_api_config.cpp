/*
 * Checks how AppApiConfig turns one base address into the service root, API addresses, media links
 * and path segments. Every test first puts a base in VEXA_BASE_URL and resets the config, which
 * otherwise keeps what it resolved; cleanup() removes the variable and resets again, so no base
 * reaches the next test. Tests with a _data function run once per row of its table. Expected
 * values are whole addresses written out as text, so a change in slashes, escaping or parameter
 * order fails a comparison.
 */
#include "services/app_api_config.h"
#include "support/test_env.h"

// The bases are resolved once per process from VEXA_BASE_URL; each row sets
// the variable and asks the config to resolve again.
class TestAppApiConfig : public QObject {
    Q_OBJECT
    void useBase(const QString& base) {
        // Set before the reset, so that whatever is resolved from then on comes from the new
        // value.
        qputenv("VEXA_BASE_URL", base.toUtf8());
        AppApiConfig::resetForTests();
    }

private Q_SLOTS:
    void cleanup() {
        qunsetenv("VEXA_BASE_URL");
        AppApiConfig::resetForTests();
    }

    void bases_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("api");
        QTest::newRow("api suffix slash") << "https://m.example.com/api/v3/" << "https://m.example.com"
                                          << "https://m.example.com/api/v3";
        // Blanks around the value and a run of trailing slashes must not hide the /api/v3 suffix
        // from the code that takes it off.
        QTest::newRow("many slashes") << " https://m.example.com/api/v3/// " << "https://m.example.com"
                                      << "https://m.example.com/api/v3";
        QTest::newRow("no suffix") << "https://m.example.com" << "https://m.example.com"
                                   << "https://m.example.com/api/v3";
        // Only /api/v3 counts as the suffix. Another path stays part of the service base, so /x/
        // gives /x and then /x/api/v3.
        QTest::newRow("no suffix slash") << "https://m.example.com/x/" << "https://m.example.com/x"
                                         << "https://m.example.com/x/api/v3";
    }
    void bases() {
        QFETCH(QString, base);
        QFETCH(QString, service);
        QFETCH(QString, api);
        useBase(base);
        QCOMPARE(AppApiConfig::serviceBaseUrl(), service);
        QCOMPARE(AppApiConfig::apiBaseUrl(), api);
    }

    void basesFixedForProcess() {
        useBase("https://a.example.com");
        QCOMPARE(AppApiConfig::serviceBaseUrl(), QString("https://a.example.com"));
        // Changed without a reset, so the next read must still answer with the first base.
        qputenv("VEXA_BASE_URL", "https://b.example.com");
        QCOMPARE(AppApiConfig::serviceBaseUrl(), QString("https://a.example.com"));
    }

    void queryRule() {
        useBase("https://m.example.com/api/v3");
        // A parameter with an empty value is dropped, and with none left there is no question mark
        // either. This path has no leading slash and the next ones do; both join the base with
        // exactly one.
        QCOMPARE(AppApiConfig::api("usuario/perfil", {{"userId", ""}}).toString(),
                 QString("https://m.example.com/api/v3/usuario/perfil"));
        Json q = Json::object();
        q["a"] = 1;
        q["b"] = nullptr;
        q["c"] = "";
        q["d"] = true;
        QCOMPARE(AppApiConfig::api("/x", q).toString(), QString("https://m.example.com/api/v3/x?a=1&d=true"));
        // The query replaces one written into the path; without a map the path's stays.
        QCOMPARE(AppApiConfig::api("/x?z=9", {{"a", "b c&d"}}).toString(QUrl::FullyEncoded),
                 QString("https://m.example.com/api/v3/x?a=b%20c%26d"));
        QCOMPARE(AppApiConfig::api("/x?z=9").toString(), QString("https://m.example.com/api/v3/x?z=9"));
        // An empty map counts as no map, so z=9 survives here, unlike in the case below.
        QCOMPARE(AppApiConfig::api("/x?z=9", Json::object()).toString(),
                 QString("https://m.example.com/api/v3/x?z=9"));
        // A map whose entries are all dropped still replaces the path's query.
        QCOMPARE(AppApiConfig::api("/x?z=9", {{"a", ""}}).toString(), QString("https://m.example.com/api/v3/x"));
        // These keys are not in alphabetical order, so the result also shows that parameters go
        // out in the order they were inserted. False and 0 are values, not blanks, and must be
        // sent.
        Json typed = Json::object();
        typed["n"] = -3;
        typed["r"] = 1.5;
        typed["f"] = false;
        typed["zero"] = 0;
        QCOMPARE(AppApiConfig::service("p", typed).toString(),
                 QString("https://m.example.com/p?n=-3&r=1.5&f=false&zero=0"));
    }

    void mediaQuery() {
        useBase("https://m.example.com/api/v3");
        const Json q = {{"calidad", "alta"}};
        // A URL with a scheme is only normalised: the query is not used.
        QCOMPARE(AppApiConfig::media("https://cdn.example/media/a.mp3?x=1", q),
                 QString("https://m.example.com/media/a.mp3?x=1"));
        // The path is not under /media/, so the foreign host stays, and calidad is still not
        // added.
        QCOMPARE(AppApiConfig::media("https://cdn.example/img/a.jpg", q), QString("https://cdn.example/img/a.jpg"));
        // A relative path does take the query, and it is joined to the service base, without
        // /api/v3.
        QCOMPARE(AppApiConfig::media("media/a.mp3", q), QString("https://m.example.com/media/a.mp3?calidad=alta"));
    }

    // Scheme, host and port come from the service base, and a path the base
    // carries is replaced, not prefixed.
    void normalizeOntoBaseWithPathAndPort() {
        useBase("http://127.0.0.1:8080/raiz/api/v3");
        QCOMPARE(AppApiConfig::normalizeMediaUrl("https://cdn.other.net/media/a.mp3?t=1"),
                 QString("http://127.0.0.1:8080/media/a.mp3?t=1"));
        // An address without a host is joined to the whole base, so /raiz stays here, while the
        // foreign address above ends up without it.
        QCOMPARE(AppApiConfig::normalizeMediaUrl("/media/a.mp3"), QString("http://127.0.0.1:8080/raiz/media/a.mp3"));
        QCOMPARE(AppApiConfig::absoluteUrl("covers/1.jpg").value_or("<none>"),
                 QString("http://127.0.0.1:8080/raiz/covers/1.jpg"));
    }

    // Each row gives one input and its two results. Normalising moves foreign /media/ addresses
    // and host-less /media/ or /api/v3 paths onto the base and leaves the rest alone; the absolute
    // form completes whatever has no host and never changes a foreign address.
    void mediaRules_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("normalized");
        QTest::addColumn<QString>("absolute");
        const QString s = "https://m.example.com";
        QTest::newRow("api path") << "/api/v3/canciones/1/letra" << s + "/api/v3/canciones/1/letra"
                                  << s + "/api/v3/canciones/1/letra";
        // The port 8443 goes away together with its host, while the query stays.
        QTest::newRow("foreign media") << "https://cdn.other.net:8443/media/a.mp3?t=1" << s + "/media/a.mp3?t=1"
                                       << "https://cdn.other.net:8443/media/a.mp3?t=1";
        QTest::newRow("foreign image") << "https://cdn.other.net/img/a.jpg" << "https://cdn.other.net/img/a.jpg"
                                       << "https://cdn.other.net/img/a.jpg";
        QTest::newRow("bare relative") << "covers/1.jpg" << "covers/1.jpg" << s + "/covers/1.jpg";
        QTest::newRow("media relative") << "/media/covers/1.jpg" << s + "/media/covers/1.jpg"
                                        << s + "/media/covers/1.jpg";
        QTest::newRow("other absolute path") << "/otros/1.jpg" << "/otros/1.jpg" << s + "/otros/1.jpg";
        // The match needs the slash after "media"; sharing the first letters is not enough.
        QTest::newRow("media prefix only") << "/mediax/1.jpg" << "/mediax/1.jpg" << s + "/mediax/1.jpg";
        QTest::newRow("foreign media no query") << "http://cdn.other.net/media/b.mp3" << s + "/media/b.mp3"
                                                << "http://cdn.other.net/media/b.mp3";
        QTest::newRow("foreign api path kept") << "https://cdn.other.net/api/v3/x" << "https://cdn.other.net/api/v3/x"
                                               << "https://cdn.other.net/api/v3/x";
        QTest::newRow("media query kept") << "/media/a.mp3?t=2" << s + "/media/a.mp3?t=2" << s + "/media/a.mp3?t=2";
        // Empty text stays empty when normalised, but its absolute form is the service base with a
        // slash, not a missing value.
        QTest::newRow("empty") << "" << "" << s + "/";
    }
    void mediaRules() {
        QFETCH(QString, input);
        QFETCH(QString, normalized);
        QFETCH(QString, absolute);
        useBase("https://m.example.com/api/v3");
        QCOMPARE(AppApiConfig::normalizeMediaUrl(input), normalized);
        QCOMPARE(AppApiConfig::absoluteUrl(input).value_or("<none>"), absolute);
    }

    void fallbackAudio() {
        useBase("https://m.example.com/api/v3");
        qputenv("VEXA_MEDIA_ACCESS_TOKEN", "ABCDEFGHIJ0123456789");
        AppApiConfig::resetForTests();
        QCOMPARE(AppApiConfig::fallbackAudio(42),
                 QString("https://m.example.com/media/reproduciendo/42.mp3?token=ABCDEFGHIJ0123456789"));
        // cleanup() removes only the base variable, so the token is taken out here, ahead of the
        // reset there.
        qunsetenv("VEXA_MEDIA_ACCESS_TOKEN");
    }

    void segmentsStayOneSegment_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("sent");  // the id as the server reads it
        // The dots are escaped twice: the text carries %252E%252E, and one decoding gives %2E%2E.
        // Escaped once, they would still be equivalent to "..", a step up to the parent folder.
        QTest::newRow("dotdot") << ".." << "%2E%2E";
        QTest::newRow("dot") << "." << "%2E";
        // An empty id travels as a lone percent sign, %25 in the text, so that two slashes never
        // meet.
        QTest::newRow("empty") << "" << "%";
        QTest::newRow("traversal") << "../x" << "../x";
        QTest::newRow("query") << "1?userId=2" << "1?userId=2";
        QTest::newRow("fragment") << "1#frag" << "1#frag";
        QTest::newRow("space") << "a b" << "a b";
    }
    void segmentsStayOneSegment() {
        QFETCH(QString, id);
        QFETCH(QString, sent);
        useBase("https://m.example.com/api/v3");
        // Parsed again from its text, as the request line carries it.
        const QUrl u(AppApiConfig::api("/canciones/" + AppApiConfig::segment(id) + "/letra").toString(QUrl::FullyEncoded));
        QVERIFY(u.isValid());
        QCOMPARE(u.query(), QString());
        QCOMPARE(u.fragment(), QString());
        // Split while still encoded: decoded first, the escaped slash of "../x" would become a
        // separator.
        const QStringList segments = u.path(QUrl::FullyEncoded).split('/');
        // The leading slash gives the empty first item. Six items show that the id neither added
        // nor removed a level.
        QCOMPARE(segments.size(), 6);  // "", api, v3, canciones, <id>, letra
        QVERIFY(segments[4] != "." && segments[4] != ".." && !segments[4].isEmpty());
        QCOMPARE(QUrl::fromPercentEncoding(segments[4].toUtf8()), sent);
        QCOMPARE(segments[5], QString("letra"));
    }
};

QTEST_GUILESS_MAIN(TestAppApiConfig)
#include "tst_app_api_config.moc"
