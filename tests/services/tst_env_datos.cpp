// The presence report against the stand-in: the record's keys and values in
// their order, the no-song and odd-song cases, the offline and signed-out
// cases that send nothing, and the reports at start and on song changes.
#include "core/app_hooks.h"
#include "core/app_wiring.h"
#include "platform/preferences_store.h"
#include "reproductores/playback_controller.h"
#include "services/env_datos.h"
#include "services/network_health_service.h"
#include "support/log_capture.h"
#include "support/playback_rig.h"
#include "support/signed_in.h"
#include "support/test_env.h"
#include "utils/app_version.h"
#include "widgets/audio_selector.h"

#include <QRegularExpression>
#include <QSysInfo>
#include <QtTest>

namespace {
const QString kPath = QStringLiteral("/api/v3/usuario/perfil");

class ScriptedLookup : public HostLookup {
public:
    HostLookupAnswer answer;
    int calls = 0;
    QCoro::Task<HostLookupAnswer> lookup(QString) override {
        ++calls;
        co_return answer;
    }
};

QStringList keysOf(const Json& map) {
    QStringList keys;
    for (auto it = map.begin(); it != map.end(); ++it) keys << QString::fromStdString(it.key());
    return keys;
}

SongPtr song(const QString& id, const QString& title, std::optional<QStringList> artists) {
    Song::Init init;
    init.id = id;
    init.title = title;
    init.artist_es = artists;
    return Song::make(init);
}
}  // namespace

class TestEnvDatos : public QObject {
    Q_OBJECT
    PlaybackRig rig;
    RecordingEngine* engine = nullptr;

    StandinServer& server() { return TestEnv::server(); }
    QList<Json> bodies() {
        QList<Json> out;
        for (const StandinRequest& r : server().requestsTo(kPath))
            if (r.method == "PUT") out << r.json().value_or(Json());
        return out;
    }
    void signIn() {
        auto api = VexaService::create();
        signInAs(api, QStringLiteral("1"));
        api->saveAuthUsername(QStringLiteral("ana"));
    }
    Json sendOne() {
        await(EnvDatos::instance().enviarDatosUsuario());
        const QList<Json> b = bodies();
        return b.isEmpty() ? Json() : b.last();
    }

private Q_SLOTS:
    void initTestCase() { server(); }
    void init() {
        TestEnv::resetAll();
        QVERIFY(rig.setUp());
        engine = rig.engine;
        // The real resolver, on a name every machine knows.
        PreferencesStore::instance().setString(EnvDatos::kProbeHostKey, QStringLiteral("localhost"));
        EnvDatos::instance().setHostLookupForTests(nullptr);
        server().clearRequests();
    }
    void cleanup() {
        EnvDatos::instance().setHostLookupForTests(nullptr);
        rig.tearDown();
        engine = nullptr;
    }

    void recordKeysInOrder() {
        signIn();
        PlaybackController::instance().currentSongNotifier.setValue(
            song(QStringLiteral("0042"), QStringLiteral("Luna"), QStringList{QStringLiteral("Ana"), QStringLiteral("Bea")}));
        engine->isPlaying = true;
        LogCapture log;
        const Json body = sendOne();
        QCOMPARE(keysOf(body), (QStringList{"userId", "nombre", "username", "version", "versionApp", "dispositivo",
                                            "cancionId", "songId", "cancion", "artista", "status", "timestamp"}));
        QCOMPARE(body["userId"], Json("1"));
        QCOMPARE(body["nombre"], Json("ana"));
        QCOMPARE(body["username"], Json("ana"));
        QCOMPARE(body["version"], Json(AppVersion::version().toStdString()));
        QCOMPARE(body["versionApp"], Json(AppVersion::version().toStdString()));
        QCOMPARE(body["dispositivo"], Json(QSysInfo::machineHostName().toStdString()));
        QCOMPARE(body["cancionId"], Json(42));
        QCOMPARE(body["songId"], Json(42));
        QCOMPARE(body["cancion"], Json("Luna"));
        QCOMPARE(body["artista"], (Json{"Ana", "Bea"}));
        QCOMPARE(body["status"], Json("playing"));
        const QString stamp = QString::fromStdString(body["timestamp"].get<std::string>());
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}$")).match(stamp).hasMatch(),
                 qPrintable(stamp));
        QVERIFY(log.lines.contains(QStringLiteral("usuarioId=1, nombre=ana")));
        QVERIFY(log.lines.contains(QStringLiteral("✅ Datos enviados correctamente")));
        QCOMPARE(server().requestsTo(kPath).last().header("Content-Type"), QByteArray("application/json"));
    }

    void songCases_data() {
        QTest::addColumn<SongPtr>("current");
        QTest::addColumn<bool>("hasIds");
        QTest::addColumn<QString>("cancion");
        QTest::addColumn<QString>("artista");  // JSON text
        QTest::newRow("no song") << SongPtr() << false << "N/A" << "\"N/A\"";
        QTest::newRow("id not an integer") << song("abc", "Sol", QStringList{"Ana"}) << false << "Sol" << "[\"Ana\"]";
        QTest::newRow("empty title, no artist list") << song("7", "", std::nullopt) << true << "" << "\"N/A\"";
    }
    void songCases() {
        QFETCH(SongPtr, current);
        QFETCH(bool, hasIds);
        QFETCH(QString, cancion);
        QFETCH(QString, artista);
        signIn();
        PlaybackController::instance().currentSongNotifier.setValue(current);
        const Json body = sendOne();
        QCOMPARE(body.contains("cancionId"), hasIds);
        QCOMPARE(body.contains("songId"), hasIds);
        QCOMPARE(body["cancion"], Json(cancion.toStdString()));
        QCOMPARE(QString::fromStdString(body["artista"].dump()), artista);
        QCOMPARE(body["status"], Json("paused"));
    }

    void nothingSent_data() {
        QTest::addColumn<bool>("lookupFails");
        QTest::addColumn<bool>("hasAddress");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("withUsername");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("lookup fails") << true << false << true << true << "❌ Sin conexión, no se envió nada";
        QTest::newRow("no address") << false << false << true << true << "";
        QTest::newRow("user id without username") << false << true << true << false << "usuarioId=1, nombre=null";
        QTest::newRow("signed out") << false << true << false << false << "usuarioId=null, nombre=null";
    }
    void nothingSent() {
        QFETCH(bool, lookupFails);
        QFETCH(bool, hasAddress);
        QFETCH(bool, signedIn);
        QFETCH(bool, withUsername);
        QFETCH(QString, logLine);
        if (signedIn) {
            auto api = VexaService::create();
            signInAs(api, QStringLiteral("1"));
            if (withUsername) api->saveAuthUsername(QStringLiteral("ana"));
        }
        auto lookup = std::make_shared<ScriptedLookup>();
        lookup->answer.failed = lookupFails;
        if (hasAddress) lookup->answer.addresses << QStringLiteral("127.0.0.1");
        EnvDatos::instance().setHostLookupForTests(lookup);
        server().clearRequests();
        LogCapture log;
        await(EnvDatos::instance().enviarDatosUsuario());
        QCOMPARE(lookup->calls, 1);
        QCOMPARE(server().requests().size(), 0);  // the server is not contacted at all
        if (!logLine.isEmpty()) QVERIFY2(log.lines.contains(logLine), qPrintable(log.lines.join('\n')));
        QVERIFY(!log.lines.contains(QStringLiteral("✅ Datos enviados correctamente")));
    }

    void offlineOnlySendsNothingEvenWhenTheNameResolves() {
        auto api = VexaService::create();
        signInAs(api, QStringLiteral("1"));
        api->saveAuthUsername(QStringLiteral("ana"));
        auto lookup = std::make_shared<ScriptedLookup>();
        lookup->answer.addresses << QStringLiteral("127.0.0.1");
        EnvDatos::instance().setHostLookupForTests(lookup);
        QVERIFY(NetworkHealthService::instance().setManualOfflineOnly(true));
        server().clearRequests();
        LogCapture log;
        await(EnvDatos::instance().enviarDatosUsuario());
        QCOMPARE(server().requests().size(), 0);
        QVERIFY(log.lines.contains(QStringLiteral("❌ Sin conexión, no se envió nada")));
    }

    void refusedReportOnlyLogs() {
        signIn();
        server().setBehaviour(kPath, {.status = 500});
        LogCapture log;
        await(EnvDatos::instance().enviarDatosUsuario());
        QVERIFY(log.lines.contains(QStringLiteral("❌ Error enviando datos: 500")));
        server().setBehaviour(kPath, {});
    }

    void reportsAtStartAndOnSongChanges() {
        signIn();
        AppHooks hooks;
        wireAppServices(hooks);
        QVERIFY(hooks.startPresenceReports && PlaybackHooks::instance().enviarDatosUsuario);
        hooks.startPresenceReports();
        QVERIFY(waitUntil([this] { return bodies().size() == 1; }));
        PlaybackController::instance().currentSongNotifier.setValue(song("5", "Mar", QStringList{"Ana"}));
        QVERIFY(waitUntil([this] { return bodies().size() == 2; }));
        QCOMPARE(bodies().last()["cancionId"], Json(5));
        // A queue write that asks for it.
        PlaybackHooks::instance().callEnviarDatosUsuario();
        QVERIFY(waitUntil([this] { return bodies().size() == 3; }));
    }
};

QTEST_MAIN(TestEnvDatos)
#include "tst_env_datos.moc"
