// The remote-control records: readers with their fallbacks, display
// getters, the scope rule, the state document reader and what songs from
// and to a peer may carry.
#include "platform/clock.h"
#include "services/app_api_config.h"
#include "services/remote_playback_records.h"
#include "services/remote_playback_service.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>

// Most checks feed JSON text to a static reader and compare the record's fields and derived
// labels. The readers need no session or pairing, but the song checks build addresses from the
// configuration, so the server is set up first.
class TestRemotePlaybackRecords : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestEnv::server(); }
    void init() { TestEnv::resetAll(); }

    // The names of the rows are built from scope and action, so a failure tells which pair broke.
    // "FULL_CONTROL" stands for a scope in the wrong case, which must refuse rather than be taken
    // as full control.
    void scopeRule_data() {
        QTest::addColumn<QString>("scope");
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("allowed");
        for (const char* a : {"toggle_play_pause", "next", "seek", "set_volume", "remove_from_queue", "play_song",
                              "replace_queue", "disconnect_session", "previous", "toggle_shuffle"}) {
            QTest::addRow("full %s", a) << "full_control" << a << true;
            QTest::addRow("queue %s", a) << "queue_only" << a << false;
            QTest::addRow("unknown scope %s", a) << "FULL_CONTROL" << a << false;
            QTest::addRow("empty scope %s", a) << "" << a << false;
        }
        for (const char* a :
             {"add_to_queue", "play_next", "remote_search_update", "remote_search_submit", "remote_search_cancel"})
            QTest::addRow("queue %s", a) << "queue_only" << a << true;
    }
    // Checked with the normalized and the raw scope, so the rule gives the same answer whether or
    // not the caller normalized first.
    void scopeRule() {
        QFETCH(QString, scope);
        QFETCH(QString, action);
        QFETCH(bool, allowed);
        QCOMPARE(_isRemoteActionAllowed(remote_scope::normalize(scope), action), allowed);
        QCOMPARE(_isRemoteActionAllowed(scope, action), allowed);
    }

    // A number is accepted as an id and becomes text, 7 to "7". The type is trimmed and recased: "
    // SMART tv " gives "Smart tv". Trust without a scope is described as adding songs only.
    void deviceReaderAndGetters() {
        const auto d = RemoteDiscoveredDevice::fromJson(Json::parse(R"({"device_id": 7, "device_type": "  SMART tv ",
            "same_account": "true", "trusted": true})"));
        QCOMPARE(d.deviceId, QStringLiteral("7"));
        QCOMPARE(d.deviceName, QStringLiteral("Dispositivo"));
        QCOMPARE(d.displayType(), QStringLiteral("Smart tv"));
        QVERIFY(!d.sameAccount);  // only a JSON true
        QCOMPARE(d.connectionHint(), QStringLiteral("Acceso automatico solo para agregar canciones"));
        RemoteDiscoveredDevice blank = RemoteDiscoveredDevice::fromJson(Json::parse(R"({"device_type": "   "})"));
        QCOMPARE(blank.displayType(), QStringLiteral("Dispositivo"));
        QCOMPARE(blank.connectionHint(), QStringLiteral("Requiere aprobacion del receptor"));
        // The same record is changed step by step to show the precedence of the hints: once
        // trusted is set, its text wins although sameAccount is still true.
        blank.sameAccount = true;
        QCOMPARE(blank.connectionHint(), QStringLiteral("Misma cuenta, requiere aprobacion visual"));
        blank.trusted = true;
        blank.trustedPermissionScope = QStringLiteral("full_control");
        QCOMPARE(blank.connectionHint(), QStringLiteral("Acceso automatico con control total"));
    }

    void requestAndTrustedReaders() {
        // An unreadable created_at falls back to the current time, which can be compared exactly
        // only with a fixed clock.
        Clock::setFixedForTests(1'700'000'000'000);
        const auto r = RemotePairRequest::fromJson(Json::parse(R"({"request_id": "9", "controller_username": null,
            "controller_user_id": "u5", "created_at": "ayer"})"));
        QCOMPARE(r.controllerUsername, QStringLiteral("u5"));
        QCOMPARE(r.controllerName, QStringLiteral("Controlador"));
        QCOMPARE(r.permissionScope, QStringLiteral("full_control"));  // a request without a scope asks for full control
        QCOMPARE(r.status, QStringLiteral("pending"));
        QCOMPARE(r.createdAt.toMSecsSinceEpoch(), qint64(1'700'000'000'000));
        QVERIFY(!r.sessionToken);
        // The fraction of the id is cut off, 4.9 to 4, and the username is trimmed before it goes
        // into the label. A missing scope means queue_only here, while a pairing request or an
        // incoming session without one means full control.
        const auto t = RemoteTrustedDevice::fromJson(Json::parse(R"({"id": 4.9, "controller_name": "Portátil",
            "controller_username": "  ana  "})"));
        QVERIFY(t);
        QCOMPARE(t->id, qint64(4));
        QCOMPARE(t->permissionScope, QStringLiteral("queue_only"));
        QCOMPARE(t->displayName(), QStringLiteral("Portátil (ana)"));
        // An id that is no number gives no record at all, so callers must test the optional before
        // using it.
        QVERIFY(!RemoteTrustedDevice::fromJson(Json::parse(R"({"id": "x"})")));
        const auto s = IncomingRemoteSession::fromJson(Json::parse(R"({"controller_user_id": 12})"));
        QCOMPARE(s.controllerLabel(), QStringLiteral("Controlador (12)"));
        QCOMPARE(s.permissionScope, QStringLiteral("full_control"));
    }

    // Out-of-range volumes are clamped, 1.5 to 1.0 and -0.2 to 0.0, and an unknown repeat name
    // falls back to none. A wrong type for the index or the queue rejects the whole document; for
    // those rows the last two columns are not looked at.
    void stateReader_data() {
        QTest::addColumn<QByteArray>("doc");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QString>("repeat");
        QTest::addColumn<double>("volume");
        QTest::newRow("empty") << QByteArray("{}") << true << "none" << 1.0;
        QTest::newRow("capital repeat") << QByteArray(R"({"repeatMode": "ONE"})") << true << "none" << 1.0;
        QTest::newRow("all") << QByteArray(R"({"repeatMode": "all", "volume": 1.5})") << true << "all" << 1.0;
        QTest::newRow("negative volume") << QByteArray(R"({"volume": -0.2})") << true << "none" << 0.0;
        QTest::newRow("text index") << QByteArray(R"({"currentIndex": "2"})") << false << "none" << 1.0;
        QTest::newRow("queue not a list") << QByteArray(R"({"queue": {}})") << false << "none" << 1.0;
    }
    void stateReader() {
        QFETCH(QByteArray, doc);
        QFETCH(bool, readable);
        QFETCH(QString, repeat);
        QFETCH(double, volume);
        const auto s = RemotePlaybackState::fromJson(Json::parse(doc.toStdString()));
        QCOMPARE(bool(s), readable);
        // An unreadable document ends the test here, before the empty optional would be
        // dereferenced.
        if (!s) return;
        QCOMPARE(repeatModeName(s->repeatMode), repeat);
        QCOMPARE(s->volume, volume);
        QVERIFY(s->queue.isEmpty());
        QVERIFY(!s->isPlaying);
        QVERIFY(!s->textInputRequest);
    }

    void localAddress_data() {
        QTest::addColumn<QStringList>("addresses");
        QTest::addColumn<QString>("picked");
        QTest::newRow("private wins") << QStringList{"127.0.0.1", "169.254.3.4", "203.0.113.7", "172.20.1.5"}
                                      << "172.20.1.5";
        QTest::newRow("outside 172 range") << QStringList{"172.32.0.1"} << "172.32.0.1";
        QTest::newRow("loopback only") << QStringList{"127.0.0.1"} << "";
        QTest::newRow("ipv6 fallback") << QStringList{"fe80::1", "8.8.8.8"} << "fe80::1";
    }
    void localAddress() {
        QFETCH(QStringList, addresses);
        QFETCH(QString, picked);
        QCOMPARE(RemotePlaybackService::_pickLocalIp(addresses).value_or(QString()), picked);
    }

    // A peer's song never brings a path of this disk, nor a media address of
    // another host; the songs this device sends carry no local paths.
    void peerSongsCarryNoLocalPaths() {
        // The file really exists, so the paths below are dropped because they come from a peer and
        // not because nothing is found there.
        const QString local = TestEnv::dir() + QStringLiteral("/secreto.mp3");
        QFile f(local);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("ID3");
        f.close();
        Json in = Json::object();
        in["id"] = "5";
        in["title"] = "x";
        in["mediaKey"] = "https://otro.example/robado.mp3";
        in["mediaKeyOffline"] = toStd(local);
        in["mediaKeyTemporary"] = toStd(local);
        in["thumbOffline"] = toStd(local);
        in["thumb"] = "https://otro.example/c.jpg";
        SongPtr s = remote_songs::fromPeerJson(in);
        QVERIFY(s);
        QVERIFY(!s->mediaKeyOffline);
        QVERIFY(!s->mediaKeyTemporary);
        QVERIFY(!s->thumbOffline);
        QVERIFY(!s->thumb);
        // The address on another host is replaced by the service's own address for id 5, so the
        // song stays playable.
        QCOMPARE(s->mediaKey(), AppApiConfig::fallbackAudio(5));

        // An address on the service's own host is kept as it is, which shows that the replacement
        // above depends on the host.
        in["mediaKey"] = toStd(AppApiConfig::serviceBaseUrl() + "/media/canciones/5.mp3");
        QCOMPARE(remote_songs::fromPeerJson(in)->mediaKey(), AppApiConfig::serviceBaseUrl() + "/media/canciones/5.mp3");

        Song::Init init;
        init.id = QStringLiteral("6");
        init.mediaKey = local;
        init.mediaKeyOffline = local;
        init.thumbOffline = local;
        const Json out = remote_songs::toPeerJson(Song(init));
        // Searches the whole serialized song, so the path would be found under any key, not just
        // the known ones.
        QVERIFY(!QString::fromStdString(out.dump()).contains(QStringLiteral("secreto")));
    }
};

QTEST_MAIN(TestRemotePlaybackRecords)
#include "tst_remote_playback_records.moc"
