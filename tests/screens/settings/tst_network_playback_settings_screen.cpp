// The network page: the estimate and slider texts, each setting through its
// setter, and the remote rows from the real remote service against the
// stand-in (receivers, connecting, trusted controllers, the receiver switch).
#include "core/app_frame.h"
#include "core/navigator.h"
#include "core/service_registry.h"
#include "platform/clock.h"
#include "platform/detach.h"
#include "platform/preferences_store.h"
#include "screens/settings/network_playback_settings_screen.h"
#include "services/remote_playback_service.h"
#include "servicios/settings_notifier.h"
#include "servicios/vexa_services.h"
#include "support/event_barrier.h"
#include "support/remote_fixtures.h"
#include "support/signed_in.h"
#include "support/test_env.h"
#include "support/unwritable_preferences.h"
#include "theme/app_color_notifier.h"
#include "widgets/snack_bar_host.h"

#include <QAccessible>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QtTest>

Q_DECLARE_METATYPE(AudioQualityPreference)
Q_DECLARE_METATYPE(CoverQualityPreference)

namespace {
const QString kApi = QStringLiteral("/api/v3/remoto");

// A fixed 200 answer with a raw body. The remaining fields of the behaviour keep their defaults.
StandinBehaviour answer(const QByteArray& body) {
    StandinBehaviour b;
    b.status = 200;
    b.body = body;
    return b;
}

// Starts a task without waiting for it and returns a holder that stays empty until the task
// finishes. It serves calls that can end only after the test itself does something more, such as a
// connection that needs approval; awaiting one of those in place would never return.
template <class T>
std::shared_ptr<std::optional<T>> start(QCoro::Task<T>&& task) {
    auto out = std::make_shared<std::optional<T>>();
    // The task and the holder are parameters, not captures. A coroutine keeps its parameters in
    // its own frame, whereas captures live in the lambda object, which is gone when start()
    // returns while the task may still be running.
    auto run = [](QCoro::Task<T> t, std::shared_ptr<std::optional<T>> o) -> QCoro::Task<void> { *o = co_await std::move(t); };
    detach(run(std::move(task), out));
    return out;
}

// Keeps the rows' order, so comparing the list also checks the sorting.
QStringList titles(const QList<SettingsOptionTile*>& rows) {
    QStringList out;
    for (auto* r : rows) out << r->title();
    return out;
}

// The services stand before the frame, so the frame and its page are destroyed first and can still
// reach them while closing. The page pointer stays null until open() and is a plain view of a
// widget pushed on the navigator.
struct Frame {
    ServiceRegistry registry;
    std::shared_ptr<SettingsNotifier> settings = std::make_shared<SettingsNotifier>();
    std::unique_ptr<AppFrame> frame;
    NetworkPlaybackSettingsScreen* page = nullptr;
    // The services are registered before the frame is built and attached, so they are there for
    // any widget that looks them up. The blank first page gives the settings page something to be
    // pushed onto.
    Frame() {
        registry.addInstance(settings);
        registry.addInstance(std::make_shared<AppColorNotifier>());
        frame = std::make_unique<AppFrame>();
        registry.attachTo(frame.get());
        frame->navigator()->replaceFirst(new QWidget);
        frame->resize(900, 1200);
        frame->show();
    }
    // Returns once the page reports its first refresh. The extra round of events lets work posted
    // by that refresh run before the rows are read. Anything the page should find on opening, such
    // as a server answer, has to be set up before this call.
    void open() {
        page = new NetworkPlaybackSettingsScreen;
        frame->navigator()->push(page, RouteKind::Page);
        waitUntil([&] { return page->refreshedOnce(); }, 20000);
        QCoreApplication::processEvents();
    }
    SnackBarHost* snacks() const { return frame->findChild<SnackBarHost*>(); }
};
}  // namespace

// The scheduler belongs to the service. The timers member only borrows it and is renewed by each
// init(), so it must not be used once cleanup() has removed the service.
class TestNetworkPlaybackSettingsScreen : public QObject {
    Q_OBJECT
    ManualRemoteScheduler* timers = nullptr;
    // Looks the instance up on each call, because init() installs a new one for each test and data
    // row.
    RemotePlaybackService& remote() { return RemotePlaybackService::instance(); }

private Q_SLOTS:
    void initTestCase() { TestEnv::server(); }
    void init() {
        TestEnv::resetAll();
        // With the clock standing still, results do not depend on when the test runs.
        Clock::setFixedForTests(1'767'000'000'000);
        auto api = VexaService::create();
        signInAs(api, QStringLiteral("1"));
        api->saveAuthUsername(QStringLiteral("ana"));
        auto t = std::make_unique<ManualRemoteScheduler>();
        // The plain pointer has to be taken before the scheduler is moved into the service below.
        timers = t.get();
        auto store = std::make_unique<MemoryDeviceStore>();
        // Stored before the identity is loaded, so this service is known as "rx". The
        // trusted-controller test addresses it by that id.
        store->setText(QStringLiteral("remotePlaybackDeviceId"), QStringLiteral("rx"));
        RemotePlaybackService::setInstance(
            std::make_unique<RemotePlaybackService>(std::move(t), std::make_shared<SimulatedPlayback>(), std::move(store)));
        // The identity comes first and the device context after it; the second device in the
        // trusted-controller test is set up in the same order.
        await(remote()._ensureIdentity());
        remote()._loadDeviceContext();
    }
    void cleanup() {
        // Work already posted runs while the service still exists. Left in the queue, it would run
        // after the instance has been taken away.
        drainPostedEvents();
        RemotePlaybackService::setInstance(nullptr);
    }

    // The megabytes follow from the bit rate with 1 MB as 1048576 bytes: 220 kbps for 60 seconds
    // is 1,650,000 bytes, or 1.57 MB; 320 kbps gives 2.29 and 160 kbps gives 1.14. Automatic
    // shares the medium figures and differs only in its opening word.
    void audioEstimates_data() {
        QTest::addColumn<AudioQualityPreference>("pref");
        QTest::addColumn<QString>("text");
        QTest::newRow("automatic") << AudioQualityPreference::automatic << "Auto aprox 220 kbps · 1.57 MB por minuto";
        QTest::newRow("high") << AudioQualityPreference::high << "Aprox 320 kbps · 2.29 MB por minuto";
        QTest::newRow("medium") << AudioQualityPreference::medium << "Aprox 220 kbps · 1.57 MB por minuto";
        QTest::newRow("low") << AudioQualityPreference::low << "Aprox 160 kbps · 1.14 MB por minuto";
    }
    void audioEstimates() {
        QFETCH(AudioQualityPreference, pref);
        QFETCH(QString, text);
        QCOMPARE(NetworkPlaybackSettingsScreen::audioEstimate(pref), text);
        // Shown under both quality rows after a choice.
        Frame f;
        f.open();
        // Set while the page is already open and read back without a wait, so the rows must follow
        // the notifier at once.
        f.settings->setStreamQualityPreference(pref);
        f.settings->setDownloadQualityPreference(pref);
        QCOMPARE(f.page->row("Calidad de streaming")->subtitle(), text);
        QCOMPARE(f.page->row("Calidad de descargas")->subtitle(), text);
    }

    void coverEstimates_data() {
        QTest::addColumn<CoverQualityPreference>("pref");
        QTest::addColumn<QString>("text");
        // Automatic uses the medium size, 140 KB, as it does for audio.
        QTest::newRow("automatic") << CoverQualityPreference::automatic << "Auto aprox 140 KB por caratula descargada";
        QTest::newRow("high") << CoverQualityPreference::high << "Aprox 280 KB por caratula descargada";
        QTest::newRow("medium") << CoverQualityPreference::medium << "Aprox 140 KB por caratula descargada";
        QTest::newRow("low") << CoverQualityPreference::low << "Aprox 60 KB por caratula descargada";
    }
    void coverEstimates() {
        QFETCH(CoverQualityPreference, pref);
        QFETCH(QString, text);
        QCOMPARE(NetworkPlaybackSettingsScreen::coverEstimate(pref), text);
    }

    // A screen reader's Toggle flips the switch without a click: the
    // setting follows and is saved, as with the pointer.
    void screenReaderToggleSaves_data() {
        // The key does double duty: it is where the saved value is looked up, and it tells the
        // test which notifier field to compare.
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("diskRefuses");
        QTest::newRow("explore") << "Mostrar Explorar" << SettingsNotifier::kExploreEnabled << false;
        QTest::newRow("lyrics") << "Guardar letras con las descargas" << SettingsNotifier::kDownloadLyricsWithSongs << false;
        // A disk that cannot keep it: the change holds for this run.
        QTest::newRow("lyrics, disk refuses") << "Guardar letras con las descargas"
                                              << SettingsNotifier::kDownloadLyricsWithSongs << true;
    }
    void screenReaderToggleSaves() {
        QFETCH(QString, title);
        QFETCH(QString, key);
        QFETCH(bool, diskRefuses);
        Frame f;
        f.open();
        // Done after the page has opened, so only the later writes meet the disk that refuses.
        if (diskRefuses) QVERIFY(openUnwritablePreferences());
        SettingsSwitch* sw = switchOf(f.page->row(title));
        QVERIFY(sw);
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(sw);
        // The interface is tested before its action interface is asked for, since either may be
        // null.
        QVERIFY(iface && iface->actionInterface());
        QVERIFY(iface->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
        // Two rounds cover both directions and bring the switch back to where it began. Reading
        // the state at the start of each round keeps the test free of the setting's default.
        for (int round = 0; round < 2; ++round) {
            const bool before = sw->isChecked();
            iface->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
            QCOMPARE(sw->isChecked(), !before);
            // Holds for the refusing disk as well: the store must answer with the new value during
            // this run even though it could not be written.
            QCOMPARE(PreferencesStore::instance().getBool(key), std::optional<bool>(!before));
            const bool held = key == SettingsNotifier::kExploreEnabled ? f.settings->exploreEnabled : f.settings->downloadLyricsWithSongs;
            QCOMPARE(held, !before);
        }
    }

    // A choice from the streaming drop-down goes through the setter.
    void dropDownStoresTheChoice() {
        Frame f;
        f.open();
        auto* button = f.page->findChild<QPushButton*>();
        QPushButton* stream = nullptr;
        // Found by accessible name, because the button's visible text is the current choice and
        // changes during the test.
        for (auto* b : f.page->findChildren<QPushButton*>())
            if (b->accessibleName() == QStringLiteral("Calidad de streaming")) stream = b;
        Q_UNUSED(button);
        QVERIFY(stream);
        QCOMPARE(stream->text(), QStringLiteral("Automatica"));
        stream->click();
        QWidget* menu = nullptr;
        // The menu exists only after the click, so the lambda looks it up on each poll and keeps
        // the pointer as soon as it is found.
        QVERIFY(waitUntil([&] { return (menu = f.frame->findChild<QWidget*>(QStringLiteral("settingsChoiceMenu"))) != nullptr; }));
        QStringList labels;
        QPushButton* low = nullptr;
        for (auto* b : menu->findChildren<QPushButton*>()) {
            labels << b->text();
            if (b->text() == QStringLiteral("Baja")) low = b;
        }
        // Pins the order of the choices too. A mismatch ends the test here, so "Baja" is known to
        // have been found before it is clicked.
        QCOMPARE(labels, (QStringList{"Automatica", "Alta", "Media", "Baja"}));
        low->click();
        QVERIFY(waitUntil([&] { return f.settings->streamQualityPreference == AudioQualityPreference::low; }));
        // The choice is stored as a word, not as an index. A missing key becomes an empty string
        // and fails the comparison.
        QCOMPARE(PreferencesStore::instance().getString(SettingsNotifier::kStreamQualityPreference).value_or(QString()),
                 QStringLiteral("low"));
        QCOMPARE(stream->text(), QStringLiteral("Baja"));
        // These two rows were not touched and must still show the texts of their defaults.
        QCOMPARE(f.page->row("Politica de cache de caratulas")->subtitle(),
                 QStringLiteral("Equilibrio entre uso de disco y rapidez visual."));
        QCOMPARE(f.page->row("Cache de detalle de artista")->subtitle(), QStringLiteral("7 dias"));
    }

    // The slider's texts; a drag stores its final value and sends no remote
    // request on the way.
    void sliderTextsAndDrag() {
        Frame f;
        f.open();
        QSlider* slider = f.page->preloadSlider();
        SettingsOptionTile* row = f.page->row("Caché temporal de siguientes canciones");
        // Zero is the "off" position and has a sentence of its own instead of a count.
        QCOMPARE(row->subtitle(), QStringLiteral("Desactivada. La canción actual siempre tiene prioridad."));
        slider->setFocus();
        // One arrow key is one single step, 0 to 1, and it is stored without any drag. One is also
        // the only count with singular wording.
        QTest::keyClick(slider, Qt::Key_Right);
        QCOMPARE(f.settings->preloadQueueCount, 1);
        QCOMPARE(row->subtitle(), QStringLiteral("1 canción completa · ventana móvil"));
        QCOMPARE(f.page->sliderLabel()->text(), QStringLiteral("1 canción"));
        // Forgets the requests made while opening, so the counts below belong to the drag alone.
        TestEnv::server().clearRequests();
        // A drag over many steps: press on the handle, move, release.
        slider->setSliderDown(true);
        // Moves the handle while it is held down, as a pointer would, through 13 positions from 2
        // to 14. The label has to stay visible during this.
        for (int v = 2; v <= 14; ++v) slider->setSliderPosition(v);
        QVERIFY(f.page->sliderLabel()->isVisible());
        slider->setSliderDown(false);
        QCOMPARE(f.settings->preloadQueueCount, 14);
        // The fallback of -1 cannot be mistaken for a slider value, so a key that was never
        // written fails clearly.
        QCOMPARE(PreferencesStore::instance().getInt(SettingsNotifier::kPreloadQueueCount).value_or(-1), 14);
        QCOMPARE(row->subtitle(), QStringLiteral("14 canciones completas · ventana móvil"));
        // Gives a request posted by the release the chance to go out before the requests are
        // counted.
        QCoreApplication::processEvents();
        QCOMPARE(TestEnv::server().requestsTo(kApi + "/*").size(), 0);
        QCOMPARE(TestEnv::server().requestsTo(kApi + "/receptor*").size(), 0);
        // A change made without key or drag has to reach the text as well, here back to the "off"
        // sentence.
        slider->setValue(0);
        QCOMPARE(row->subtitle(), QStringLiteral("Desactivada. La canción actual siempre tiene prioridad."));
    }

    // The explore switch's line is whole Spanish (no letter lost).
    void exploreRowReadsWhole() {
        Frame f;
        f.open();
        // Checked first because the next line dereferences the row.
        QVERIFY(f.page->row("Mostrar Explorar"));
        QCOMPARE(f.page->row("Mostrar Explorar")->subtitle(),
                 QStringLiteral("Si se apaga, se oculta la pestaña y no carga explorar."));
    }

    void nothingVisibleShowsTheEmptyRows() {
        // Set before opening, since the page asks for the devices while it opens.
        TestEnv::server().setBehaviour(kApi + "/dispositivos", answer(R"({"devices": []})"), "GET");
        Frame f;
        f.open();
        // An empty list still leaves a placeholder row, so code that counts rows must not take one
        // row to mean one device.
        QCOMPARE(titles(f.page->remoteRows()), (QStringList{"Sin sesion remota activa", "Sin receptores visibles"}));
        QCOMPARE(titles(f.page->trustedRows()), QStringList{"Sin dispositivos confiables"});
        // A lower bound only: how often the page refreshes its list is not fixed here.
        QVERIFY(countRequests("GET", kApi + "/dispositivos") >= 1);
    }

    // Icons and types of the receivers the server lists.
    void receiversShowTheirKind() {
        TestEnv::server().setBehaviour(kApi + "/dispositivos", answer(R"({"devices": [
            {"device_id": "a", "device_name": "Torre", "device_type": "PC", "same_account": true},
            {"device_id": "b", "device_name": "Portatil", "device_type": "laptop", "platform": "MacOS", "same_account": true},
            {"device_id": "c", "device_name": "Oficina", "device_type": "equipo", "platform": "WINDOWS"},
            {"device_id": "d", "device_name": "Movil", "device_type": "", "same_account": true}]})"), "GET");
        Frame f;
        f.open();
        QList<SettingsOptionTile*> rows = f.page->remoteRows();
        // The session row comes first, then devices of the same account by name, then the others.
        // By name alone "Oficina" would stand before "Portatil"; it comes last because it lacks
        // same_account. The server's order is not kept.
        QCOMPARE(titles(rows), (QStringList{"Sin sesion remota activa", "Movil", "Portatil", "Torre", "Oficina"}));
        QHash<QString, SettingsOptionTile*> byName;
        for (auto* r : rows) byName[r->title()] = r;
        // The spelling of the type may vary: "PC" in capitals and "laptop" in small letters both
        // give the monitor, while an empty type without a platform gives the phone.
        QCOMPARE(byName["Torre"]->icon(), QStringLiteral("monitor"));
        QCOMPARE(byName["Portatil"]->icon(), QStringLiteral("monitor"));
        QCOMPARE(byName["Oficina"]->icon(), QStringLiteral("monitor"));
        QCOMPARE(byName["Movil"]->icon(), QStringLiteral("cellphone"));
        // An empty type is still named, as "Dispositivo". The second half of the line depends on
        // whether the device is on the same account.
        QCOMPARE(byName["Movil"]->subtitle(), QStringLiteral("Dispositivo · Misma cuenta, requiere aprobacion visual"));
        QCOMPARE(byName["Oficina"]->subtitle(), QStringLiteral("Equipo · Requiere aprobacion del receptor"));
    }

    // "Conectar" on the stand-in's simulated receivers: the TV accepts, the
    // speaker refuses; each answer is told in a snack bar.
    void connectTellsTheOutcome() {
        Frame f;
        f.open();
        QPushButton* tv = nullptr;
        QPushButton* speaker = nullptr;
        for (auto* r : f.page->remoteRows()) {
            // The cast gives null for a row whose trailing widget is no button, so only rows that
            // offer an action are used.
            auto* b = qobject_cast<QPushButton*>(r->trailing());
            if (r->title() == QStringLiteral("Sala TV")) tv = b;
            if (r->title() == QStringLiteral("Altavoz cocina")) speaker = b;
        }
        QVERIFY(tv && speaker);
        QCOMPARE(tv->text(), QStringLiteral("Conectar"));
        // Listening starts before the first click, and the spy keeps counting through both
        // attempts.
        QSignalSpy shown(f.snacks(), &SnackBarHost::shown);
        speaker->click();
        // The attempt must have set its timer before time is advanced; advancing earlier would
        // find nothing to fire.
        QVERIFY(waitUntil([&] { return timers->pendingOnce() >= 1; }));
        timers->advance(1000);
        QVERIFY(waitUntil([&] { return shown.size() == 1; }, 20000));
        QCOMPARE(shown.at(0).at(0).toString(), QStringLiteral("No se pudo conectar a Altavoz cocina"));
        f.snacks()->hideCurrent();
        // The region may have been rebuilt meanwhile (a new device list).
        QCoreApplication::processEvents();
        // The earlier pointer may belong to a row that has since been deleted, so the button is
        // looked up again.
        tv = nullptr;
        for (auto* r : f.page->remoteRows())
            if (r->title() == QStringLiteral("Sala TV")) tv = qobject_cast<QPushButton*>(r->trailing());
        QVERIFY(tv);
        tv->click();
        // Accepting may take more than one timer round, so each poll advances the scheduler
        // whenever something is pending, until the second message appears.
        QVERIFY(waitUntil([&] {
            if (timers->pendingOnce() >= 1) timers->advance(1000);
            return shown.size() == 2;
        }, 20000));
        QCOMPARE(shown.at(1).at(0).toString(), QStringLiteral("Conectado a Sala TV"));
        // The snack bar and the row are updated separately, so the row gets a wait of its own.
        QVERIFY(waitUntil([&] { return f.page->remoteRows().first()->title() == QStringLiteral("Controlando: Sala TV"); }));
        // The session's address and its reach, joined by a middle dot.
        QVERIFY2(f.page->remoteRows().first()->subtitle().endsWith(QStringLiteral(" · control total")) ||
                     f.page->remoteRows().first()->subtitle().endsWith(QStringLiteral(" · solo agregar canciones")),
                 qPrintable(f.page->remoteRows().first()->subtitle()));
        // Ends the session through the service instead of the page, and the page must notice by
        // itself.
        await(remote().disconnect());
        QVERIFY(waitUntil([&] { return f.page->remoteRows().first()->title() == QStringLiteral("Sin sesion remota activa"); }));
    }

    // A controller trusted on the server shows; the receiver switch off
    // stores the setting, tells the service and empties the list.
    void receiverOffEmptiesTheTrustedList() {
        Frame f;
        // The saved setting and the service's own switch are separate states, so both are turned
        // on before the page opens.
        f.settings->setRemoteReceiverEnabled(true);
        await(remote().setReceiverEnabled(true));
        // A second device with its own service and its own timers plays the controller, while the
        // service under test is the receiver.
        RemoteDevice c = RemoteDevice::make(QStringLiteral("ctl"));
        await(c.service->_ensureIdentity());
        c.service->_loadDeviceContext();
        RemoteDiscoveredDevice target;
        // The id that init() stored for this service, so the request reaches the receiver in this
        // test.
        target.deviceId = QStringLiteral("rx");
        // Started, not awaited: it can finish only after the approval given further down in this
        // same function.
        auto first = start(c.service->connectToDevice(target));
        // A pending timer shows that the controller is now waiting, so the receiver can go and
        // look for the request.
        QVERIFY(waitUntil([&] { return c.timers->pendingOnce() == 1; }));
        await(remote()._refreshPendingRequests());
        QCOMPARE(remote().pendingRequestsNotifier.value().size(), 1);
        // The scope given here is the one the page later shows as "Control total guardado".
        await(remote().approveRequest(remote().pendingRequestsNotifier.value().first().requestId, true,
                                      QStringLiteral("full_control")));
        // Advances the controller's own scheduler, not the receiver's, so its waiting connection
        // goes on and sees the approval.
        c.timers->advance(1000);
        QVERIFY(waitUntil([&] { return first->has_value(); }));
        f.open();
        // The row count alone is not enough, since the placeholder is also a single row; its title
        // has to differ too.
        QVERIFY(waitUntil([&] { return titles(f.page->trustedRows()).size() == 1 &&
                                       titles(f.page->trustedRows()).first() != "Sin dispositivos confiables"; }));
        QCOMPARE(f.page->trustedRows().first()->subtitle(), QStringLiteral("Control total guardado"));
        SettingsSwitch* sw = switchOf(f.page->row("Permitir control remoto en esta red"));
        QVERIFY(sw->isChecked());
        sw->click();
        QVERIFY(waitUntil([&] { return titles(f.page->trustedRows()) == QStringList{"Sin dispositivos confiables"}; }, 20000));
        // After one click the notifier, the stored preference, the service and the switch must all
        // agree that the receiver is off.
        QVERIFY(!f.settings->remoteReceiverEnabled);
        QCOMPARE(PreferencesStore::instance().getBool(SettingsNotifier::kRemoteReceiverEnabled), std::optional<bool>(false));
        QVERIFY(!remote().receiverEnabled);
        QVERIFY(!sw->isChecked());
        // The controller disconnects while its service is still alive, before the local device
        // goes out of scope.
        await(c.service->disconnect());
    }
};

// As this .cpp declares a Q_OBJECT class, its moc output is included right after this line.
QTEST_MAIN(TestNetworkPlaybackSettingsScreen)
#include "tst_network_playback_settings_screen.moc"
