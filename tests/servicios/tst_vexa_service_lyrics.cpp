#include "platform/http.h"
#include "services/network_health_service.h"
#include "services/offline_lyrics_service.h"
#include "servicios/vexa_services.h"
#include "support/json_lists.h"
#include "support/log_capture.h"
#include "support/test_env.h"
#include "utils/app_directories.h"

class TestVexaServiceLyrics : public QObject {
    Q_OBJECT
    static Json offlineCopy() {
        return Json{{"sincronizada", false}, {"letra", "copia guardada"}, {"lineas", Json::array()}};
    }

private Q_SLOTS:
    void initTestCase() { TestEnv::server(); }
    void init() {
        TestEnv::resetAll();
        NetworkHealthService::resetForTests();
        AppDirectories::setMusicDirectory(TestEnv::dir() + "/raiz");
    }
    void cleanup() { Http::setTimeScaleForTests(1.0); }

    void serverAnswer() {
        const std::optional<Json> map = await(VexaService::create()->getLyrics(QStringLiteral("1")));
        QVERIFY(map);
        QCOMPARE((*map)["lineas"].size(), size_t(3));
        QCOMPARE((*map)["sincronizada"].get<bool>(), true);
    }

    // Every answer but a 200 map falls back to the offline copy; the time
    // limit, a dropped connection and a body that is no map are logged.
    void fallsBackToTheOfflineCopy_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("logged");
        QTest::newRow("404") << "404" << false;
        QTest::newRow("500") << "500" << false;
        // A time-out arrives as a 408 answer: like any other status, no log.
        QTest::newRow("time limit") << "late" << false;
        QTest::newRow("connection reset") << "reset" << true;
        QTest::newRow("a list body") << "list" << true;
        QTest::newRow("not json") << "garbage" << true;
    }
    void fallsBackToTheOfflineCopy() {
        QFETCH(QString, fault);
        QFETCH(bool, logged);
        QVERIFY(OfflineLyricsService().save(QStringLiteral("2"), offlineCopy()));
        StandinBehaviour b;
        if (fault == "404" || fault == "500")
            b.status = fault.toInt();
        if (fault == "late") {
            Http::setTimeScaleForTests(0.02);
            b.delayMs = 1000;
        }
        b.resetConnection = fault == "reset";
        if (fault == "list")
            b.body = "[1,2]";
        if (fault == "garbage")
            b.body = "{not json";
        TestEnv::server().setBehaviour(QStringLiteral("/api/v3/canciones/2/letra"), b);
        LogCapture log;
        const std::optional<Json> map = await(VexaService::create()->getLyrics(QStringLiteral("2")));
        QVERIFY(map);
        QCOMPARE((*map)["letra"].get<std::string>(), std::string("copia guardada"));
        QCOMPARE(log.startingWith(QStringLiteral("Error lyrics: ")).size(), logged ? 1 : 0);
        // Without a copy the same fault gives none.
        QVERIFY(OfflineLyricsService().remove(QStringLiteral("2")).ok());
        QVERIFY(!await(VexaService::create()->getLyrics(QStringLiteral("2"))));
    }

    // In offline-only mode the copy answers and nothing is asked.
    void offlineOnlyAsksNothing() {
        QVERIFY(NetworkHealthService::instance().setOfflineOnlyState(true, true));
        QVERIFY(!await(VexaService::create()->getLyrics(QStringLiteral("3"))));
        QVERIFY(OfflineLyricsService().save(QStringLiteral("3"), offlineCopy()));
        QVERIFY(await(VexaService::create()->getLyrics(QStringLiteral("3"))));
        QVERIFY(TestEnv::server().requestsTo(QStringLiteral("/api/v3/canciones/3/letra")).isEmpty());
    }

    // An id is one percent-encoded path segment.
    void idIsOneSegment() {
        (void)await(VexaService::create()->getLyrics(QStringLiteral("../1?x=#")));
        const auto reqs = TestEnv::server().requestsTo(QStringLiteral("/api/v3/canciones/*"));
        QCOMPARE(reqs.size(), 1);
        QCOMPARE(reqs[0].rawPath, QByteArray("/api/v3/canciones/..%2F1%3Fx%3D%23/letra"));
    }
    // The stand-in's lyrics, read with the client's own call, carry the keys
    // the lyrics views read, each of the kind they read it as (see
    // firstMisfitKey): a sung song and one without lyrics.
    void lyricsAnswersCarryTheKeysTheScreensRead_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("lyrics") << "lyrics" << QStringList{"letra:s", "sincronizada:b", "lineas:a"};
        QTest::newRow("timed line") << "line" << QStringList{"tiempo_ms:n", "fin_ms:n", "texto:s"};
        QTest::newRow("no lyrics") << "none" << QStringList{"letra:s", "sincronizada:b", "lineas:a"};
    }
    void lyricsAnswersCarryTheKeysTheScreensRead() {
        QFETCH(QString, answer);
        QFETCH(QStringList, keys);
        const QString id = answer == QLatin1String("none") ? QStringLiteral("5") : QStringLiteral("1");
        const std::optional<Json> lyrics = await(VexaService::create()->getLyrics(id));
        QVERIFY(lyrics);
        const Json map = answer == QLatin1String("line") ? (*lyrics)["lineas"][0] : *lyrics;
        const QString misfit = keyMisfit(map, keys);
        QVERIFY2(misfit.isEmpty(), qPrintable(misfit));
    }
};

QTEST_MAIN(TestVexaServiceLyrics)
#include "tst_vexa_service_lyrics.moc"
