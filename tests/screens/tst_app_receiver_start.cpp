// The remote receiver switch as a user left it: stored "on", the app started
// as the host starts it, against the stand-in. The receiver is on from the
// first announcement of the device and stays on once the start has settled.
#include "core/service_registry.h"
#include "platform/http.h"
#include "main.h"
#include "platform/preferences_store.h"
#include "services/remote_playback_service.h"
#include "servicios/settings_notifier.h"
#include "servicios/vexa_services.h"
#include "support/event_barrier.h"
#include "support/signed_in.h"
#include "support/test_env.h"

#include <QtTest>

namespace {
const QString kApi = QStringLiteral("/api/v3/remoto");

QList<bool> announcedSwitches() {
    QList<bool> out;
    for (const auto& r : TestEnv::server().requestsTo(kApi + "/dispositivos/heartbeat"))
        if (r.method == "POST") out << r.json().value_or(Json::object()).value("receiverEnabled", false);
    return out;
}
int gets(const QString& path) {
    int n = 0;
    for (const auto& r : TestEnv::server().requestsTo(path)) n += r.method == "GET";
    return n;
}
}  // namespace

class TestAppReceiverStart : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        // No case here is about the server's time limits: a machine busy on
        // every core must not turn a slow answer into a failed load.
        Http::setTimeScaleForTests(4.0);
        TestEnv::server();
        TestEnv::resetAll();
    }

    void aStoredReceiverSwitchIsAppliedFromTheStart() {
        auto api = VexaService::create();
        signInAs(api, QStringLiteral("1"));
        QVERIFY(PreferencesStore::instance().setBool(QLatin1String(SettingsNotifier::kRemoteReceiverEnabled), true));
        QWidget window;
        window.resize(1280, 720);
        window.show();
        QCOMPARE(app::start({}, &window), 0);
        auto settings = ServiceRegistry::global().get<SettingsNotifier>();
        QVERIFY(settings);
        // The bootstrap has read the settings, and the service's start has
        // listed the devices (after applying the switch and announcing the
        // device) and then read the sessions of this receiver.
        QVERIFY(waitUntil([&] { return settings->remoteReceiverEnabled; }, 20000));
        QVERIFY(waitUntil([] { return gets(kApi + "/dispositivos") >= 1; }, 20000));
        QVERIFY(waitUntil([] { return gets(kApi + "/receptor") >= 1; }, 20000));
        QVERIFY(drainPostedEvents());
        auto& service = RemotePlaybackService::instance();
        QVERIFY(service.receiverEnabled);
        const QList<bool> announced = announcedSwitches();
        QVERIFY(!announced.isEmpty());
        QCOMPARE(announced, QList<bool>(announced.size(), true));
    }
};

QTEST_MAIN(TestAppReceiverStart)
#include "tst_app_receiver_start.moc"
