// The lyrics panel's state reading the service's answer: small answers are
// read in place; the lyrics of tens of thousands of lines or a text of
// megabytes are decoded and split into lines on Qt's thread pool, with the
// same result, and the state takes them back on the UI thread.
#include "platform/pure_work.h"
#include "services/network_health_service.h"
#include "support/test_env.h"
#include "utils/app_directories.h"
#include "widgets/lyrics_panel_state.h"

#include <QCoreApplication>
#include <QMutex>
#include <QTest>

namespace {
Json timedLines(int n) {
    Json lines = Json::array();
    for (int i = 0; i < n; ++i)
        lines.push_back(Json{{"tiempo_ms", i * 1000}, {"fin_ms", i * 1000 + 900}, {"texto", "línea " + std::to_string(i + 1)}});
    return Json{{"sincronizada", true}, {"letra", ""}, {"lineas", lines}};
}

Json plainText(qsizetype bytes) {
    std::string text;
    text.reserve(size_t(bytes) + 64);
    for (int i = 0; qsizetype(text.size()) < bytes; ++i) text += "verso número " + std::to_string(i) + " de la canción\n";
    return Json{{"sincronizada", false}, {"letra", text}, {"lineas", Json::array()}};
}

// Threads on which each piece of work ran, in order.
struct ThreadLog {
    QMutex mutex;
    QList<QPair<QString, QThread*>> entries;
    QList<QPair<QString, QThread*>> taken() {
        QMutexLocker lock(&mutex);
        return entries;
    }
};
}  // namespace

class TestLyricsPanelState : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { TestEnv::server(); }
    void init() {
        TestEnv::resetAll();
        NetworkHealthService::resetForTests();
        AppDirectories::setMusicDirectory(TestEnv::dir() + "/raiz");
    }
    void cleanup() { pure_work::setThreadProbeForTests({}); }

    void largeAnswersAreReadOffTheUiThread_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("expectedLines");
        QTest::addColumn<bool>("offUiThread");
        QTest::newRow("3 timed lines") << "timed 3" << 3 << false;
        QTest::newRow("50,000 timed lines") << "timed 50000" << 50000 << true;
        QTest::newRow("a short text") << "text 2000" << -1 << false;
        // (a lyrics answer is capped at 4 MB)
        QTest::newRow("a text of 3 MB") << "text 3145728" << -1 << true;
    }
    void largeAnswersAreReadOffTheUiThread() {
        QFETCH(QString, kind);
        QFETCH(int, expectedLines);
        QFETCH(bool, offUiThread);
        const QStringList parts = kind.split(QLatin1Char(' '));
        const Json map = parts[0] == QLatin1String("timed") ? timedLines(parts[1].toInt()) : plainText(parts[1].toLongLong());
        StandinBehaviour b;
        b.body = QByteArray::fromStdString(map.dump());
        TestEnv::server().setBehaviour(QStringLiteral("/api/v3/canciones/7/letra"), b);

        ThreadLog log;
        pure_work::setThreadProbeForTests([&log](const char* what, QThread* thread) {
            QMutexLocker lock(&log.mutex);
            log.entries << qMakePair(QString::fromLatin1(what), thread);
        });
        LyricsPanelHooks hooks = LyricsPanelHooks::defaults();
        const SongPtr song = Song::make(Song::Init{.id = QStringLiteral("7"), .title = QStringLiteral("Larga")});
        hooks.currentSong = [song] { return song; };
        LyricsPanelState state(hooks);
        state.lyricsSongId = song->id;
        await(state._fetchLetra(song->id));
        pure_work::setThreadProbeForTests({});

        // The same lines as reading the map in place.
        const LyricsDocument expected = synced_lyrics::parse(map);
        if (expected.lines.size() > 0 && expectedLines < 0) expectedLines = int(expected.lines.size());
        QCOMPARE(state.lines.size(), qsizetype(expectedLines));
        QCOMPARE(state.synced, expected.synced);
        QVERIFY(synced_lyrics::offlineMap(state.lines, state.synced) == synced_lyrics::offlineMap(expected.lines, expected.synced));
        QVERIFY(!state.loading);
        QCOMPARE(state.fetchesFinished, 1);

        // The decoding of the answer, then the reading of its lines.
        QThread* ui = QCoreApplication::instance()->thread();
        const auto entries = log.taken();
        QStringList steps;
        for (const auto& [what, thread] : entries) {
            steps << what;
            QVERIFY2((thread != ui) == offUiThread, qPrintable(what));
        }
        QCOMPARE(steps, (QStringList{"json", "lyrics"}));
    }
};

QTEST_MAIN(TestLyricsPanelState)
#include "tst_lyrics_panel_state.moc"
