#include "auth/auth_wrapper.h"
#include "auth/login_screen.h"
#include "servicios/session_events.h"
#include "core/app_hooks.h"
#include "core/app_lifecycle.h"
#include "core/navigator.h"
#include "core/service_registry.h"
#include "platform/secure_store.h"
#include "screens/placeholder_screens.h"
#include "screens/tessu_music_app.h"
#include "services/connectivity_service.h"
#include "services/liquid_glass_controller.h"
#include "services/window_layout_mode_controller.h"
#include "servicios/vexa_services.h"
#include "support/recording_window_manager.h"
#include "support/screenshots.h"
#include "support/test_env.h"
#include "theme/app_color_notifier.h"
#include "theme/app_theme.h"
#include "widgets/custom_title_bar.h"
#include "widgets/music_loading_dialog.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

namespace {
// The registry outlives the single tests, so the flag keeps a second call from registering
// everything again. The window manager is a recording one and connectivity has a manual source, so
// neither depends on the desktop or the network state of the machine.
void registerServices() {
    static bool done = false;
    if (done) return;
    done = true;
    ServiceRegistry& r = ServiceRegistry::global();
    r.addInstance(std::make_shared<AppColorNotifier>());
    r.addInstance(std::make_shared<LiquidGlassController>(false));
    r.addInstance<DesktopWindowManager>(std::make_shared<RecordingWindowManager>());
    r.add<VexaService>([] { return VexaService::create(); });
    r.add<ConnectivityService>([] { return std::make_shared<ConnectivityService>(new ManualConnectivitySource()); });
    r.add<AppThemeController>([] { return std::make_shared<AppThemeController>(); });
}

// Gives the gate of the present main frame, or null without a frame. The result is stale after a
// display-mode change; code that must notice this holds it in a QPointer.
AuthWrapper* gateOf(TessuMusicApp* app) { return app->mainFrame() ? app->mainFrame()->authWrapper() : nullptr; }
}  // namespace

class TestTessuMusicApp : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { registerServices(); }
    void init() {
        TestEnv::resetAll();
        // A token left by an earlier test would take the gate past the sign-in screen that most
        // tests wait for first.
        await(SecureStore::instance().remove(QStringLiteral("token")));
        WindowLayoutModeController::resetForTests();
    }

    void displayModeRebuildsOnlyTheFirstRoute() {
        TessuMusicAppWrapper root;
        root.resize(1100, 750);
        root.show();
        TessuMusicApp* app = root.app();
        QCOMPARE(rootNavigatorKey(), app->navigator());
        QCOMPARE(app->mainFrame()->objectName(), QStringLiteral("windows-pc"));
        QVERIFY(waitUntil([&] { return gateOf(app)->view() == AuthWrapper::View::Login; }));
        // The dialog is a second route above the main frame. It must survive the mode change
        // untouched, which the depth of 2 and the unchanged top route confirm below.
        Route* dialog = app->navigator()->push(new QLabel(QStringLiteral("diálogo")), RouteKind::Dialog);
        // A QPointer turns null when the object is destroyed, so the test can follow the old gate
        // without touching freed memory.
        QPointer<AuthWrapper> oldGate = gateOf(app);
        QTest::mouseClick(app->mainFrame()->titleBar()->modeButton(AppDisplayMode::economy), Qt::LeftButton);
        QCOMPARE(app->mainFrame()->objectName(), QStringLiteral("windows-economy"));
        QVERIFY(gateOf(app) != oldGate);
        // Waits because the old gate need not be destroyed within the click itself.
        QVERIFY(waitUntil([&] { return oldGate.isNull(); }));
        QCOMPARE(app->navigator()->depth(), 2);
        QCOMPARE(app->navigator()->top(), dialog);
        QVERIFY(app->mainFrame()->titleBar()->modeButton(AppDisplayMode::economy)->isActive());
        // Setting the same mode again changes nothing on screen.
        MainWithCustomBar* frame = app->mainFrame();
        // An unchanged frame pointer shows that no rebuild took place; a rebuild would also have
        // thrown away the gate and what it was showing.
        WindowLayoutModeController::setMode(AppDisplayMode::economy);
        QCOMPARE(app->mainFrame(), frame);
    }

    // A display-mode change while a sign-in is under way: the new gate reads
    // the stores before the sign-in has saved its session. The rows force
    // the two orders: the new gate shows the sign-in screen before the
    // server answers, or it is built while the session is being written.
    void modeChangeDuringSignInKeepsTheSession_data() {
        QTest::addColumn<bool>("duringTheWrite");
        QTest::newRow("answer after the new gate settled") << false;
        QTest::newRow("new gate built during the session write") << true;
    }
    // The sign-in is started from the old gate's screen, but the gate that replaces it must end up
    // signed in. In the first row it has already settled on the sign-in screen and has to react to
    // the later save; in the second it comes into being halfway through that save.
    void modeChangeDuringSignInKeepsTheSession() {
        QFETCH(bool, duringTheWrite);
        TessuMusicAppWrapper root;
        root.resize(1100, 750);
        root.show();
        TessuMusicApp* app = root.app();
        QVERIFY(waitUntil([&] { return gateOf(app)->view() == AuthWrapper::View::Login; }));
        auto* login = qobject_cast<LoginScreen*>(gateOf(app)->currentView());
        QVERIFY(login);
        if (!duringTheWrite) {
            // Holding back one login reply for three seconds gives the new gate time to read the
            // stores and settle before any session exists.
            StandinBehaviour slow;
            slow.delayMs = 3000;
            slow.times = 1;
            TestEnv::server().setBehaviour(QStringLiteral("/api/v3/auth/login"), slow);
        }
        QSignalSpy saved(&SessionEvents::instance(), &SessionEvents::sessionSaved);
        QPointer<AuthWrapper> newGate;
        // The frame is replaced within the click, so the lookup right after it already returns the
        // new gate.
        auto changeMode = [&] {
            QTest::mouseClick(app->mainFrame()->titleBar()->modeButton(AppDisplayMode::mobile), Qt::LeftButton);
            newGate = gateOf(app);
        };
        QMetaObject::Connection atWrite;
        if (duringTheWrite)
            atWrite = connect(&SessionEvents::instance(), &SessionEvents::saveStarted, this, [&] {
                // Only the first save changes the mode; another one must not replace the gate
                // under test.
                if (!newGate) changeMode();
            });
        login->userField(LoginScreen::SignIn)->setText(QStringLiteral("pedro"));
        login->passwordField(LoginScreen::SignIn)->setText(QStringLiteral("pedro999"));
        QTest::mouseClick(login->actionButton(LoginScreen::SignIn), Qt::LeftButton);
        if (!duringTheWrite) {
            // Confirms that the request is still open, so the mode change really falls in the
            // middle of the sign-in.
            QVERIFY(login->isBusy());
            changeMode();
            QVERIFY(waitUntil([&] { return newGate && newGate->view() == AuthWrapper::View::Login; }));
            // The order is forced: the new gate settled with no session.
            QCOMPARE(saved.count(), 0);
        }
        QVERIFY(waitUntil([&] { return bool(newGate); }));
        QVERIFY(waitUntil([&] { return newGate && newGate->view() == AuthWrapper::View::SignedIn; }));
        QCOMPARE(newGate->userId(), QStringLiteral("5"));
        QVERIFY(!newGate->token().isEmpty());
        // The gate that signed in is still the one on screen: taking over the session did not lead
        // to another rebuild.
        QCOMPARE(gateOf(app), newGate.data());
        // The slot refers to local variables by reference, so it must not stay connected once they
        // go out of scope. In the row that never connected, the handle is empty and this does
        // nothing.
        disconnect(atWrite);
    }

    void bannersLieAboveDialogsInTheirOrder() {
        TessuMusicAppWrapper root;
        root.resize(1100, 750);
        root.show();
        TessuMusicApp* app = root.app();
        auto* update = new QLabel(QStringLiteral("Actualización disponible"));
        // Fixed heights make the overlap predictable: the offline banner covers y 40 to 69 and the
        // update banner y 42 to 81.
        update->setFixedHeight(40);
        auto* offline = new QLabel(QStringLiteral("Sin conexión"));
        offline->setFixedHeight(30);
        // The offline banner is set first and the dialog is pushed last, so the stacking checked
        // below cannot come from the order of the calls.
        app->setOverlay(TessuMusicApp::Overlay::OfflineBanner, offline);
        app->setOverlay(TessuMusicApp::Overlay::UpdateBanner, update);
        app->navigator()->push(new QLabel(QStringLiteral("diálogo")), RouteKind::Dialog);
        QCOMPARE(offline->y(), 40);
        QCOMPARE(update->y(), 42);
        // Where they overlap, the offline banner is on top; both over the dialog.
        QCOMPARE(app->childAt(QPoint(300, 50)), offline);
        QCOMPARE(app->childAt(QPoint(300, 78)), update);
    }

    void resumeRefreshesEachServiceOnce() {
        int downloads = 0, remote = 0;
        AppHooks::instance().refreshDownloads = [&] { ++downloads; };
        AppHooks::instance().remoteResumeConnection = [&] { ++remote; };
        TessuMusicAppWrapper root;
        root.show();
        const QString probe = QStringLiteral("*");
        TestEnv::server().clearRequests();
        // The connectivity service may exist already (the offline banner
        // reads it when the root is built): its forced probe notifies once done.
        auto connectivity = ServiceRegistry::global().get<ConnectivityService>();
        // Created before the resume, so the notification of the probe cannot arrive unseen.
        QSignalSpy probed(connectivity.get(), &NotifierBase::changed);
        AppLifecycle::instance().notifyResumed();
        // Both hooks have run by the time notifyResumed returns; no events are processed in
        // between.
        QCOMPARE(downloads, 1);
        QCOMPARE(remote, 1);
        QVERIFY(probed.wait());
        QVERIFY(TestEnv::server().countRequests(probe) >= 1);
        // The hooks are global and their lambdas refer to local counters, so they are emptied
        // before those counters disappear.
        AppHooks::instance().refreshDownloads = {};
        AppHooks::instance().remoteResumeConnection = {};
    }

    void firstFrameChecksTheDownloadsOnce() {
        int checks = 0;
        AppHooks::instance().verifyDownloads = [&]() -> QCoro::Task<QString> {
            ++checks;
            co_return QString();
        };
        {
            // The inner block destroys the window before the hook is emptied and while the counter
            // still exists.
            TessuMusicAppWrapper root;
            QApplication::processEvents();
            QCOMPARE(checks, 0);  // not before the first frame
            root.show();
            QVERIFY(waitUntil([&] { return checks > 0; }));
            AppLifecycle::instance().notifyResumed();
            auto connectivity = ServiceRegistry::global().get<ConnectivityService>();
            // Waits for the check started by the resume to end, so a second download check set off
            // along the way would be counted.
            QVERIFY(waitUntil([&] { return !connectivity->isChecking(); }));
            QCOMPARE(checks, 1);
        }
        AppHooks::instance().verifyDownloads = {};
    }

    void signingInShowsThePlaceholderAndSigningOutTheLogin() {
        TessuMusicAppWrapper root;
        root.resize(1280, 720);
        root.show();
        TessuMusicApp* app = root.app();
        QVERIFY(waitUntil([&] { return gateOf(app)->view() == AuthWrapper::View::Login; }));
        Screenshots::save(&root, QStringLiteral("app_login"));
        // An empty token and user id are no session, and the gate must not leave the sign-in
        // screen for them.
        await(gateOf(app)->onSignedIn(QString(), QString()));  // nothing to hand over: stays on login
        QCOMPARE(gateOf(app)->view(), AuthWrapper::View::Login);
        auto api = VexaService::create();
        // Signs in through the service and not through the form, so the token is in the store
        // before the gate is told about it.
        QVERIFY(*await(api->login(QStringLiteral("pedro"), QStringLiteral("pedro999"))));
        const QString token = await(api->getSavedToken());
        await(gateOf(app)->onSignedIn(token, QStringLiteral("5")));
        QCOMPARE(gateOf(app)->view(), AuthWrapper::View::SignedIn);
        auto* placeholder = qobject_cast<SignedInPlaceholder*>(gateOf(app)->currentView());
        QVERIFY(placeholder);
        Screenshots::save(&root, QStringLiteral("app_signed_in"));
        // The lookup names no button and takes the first one found, so the sign-out button has to
        // stay first in the placeholder.
        QTest::mouseClick(placeholder->findChild<QPushButton*>(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return gateOf(app) && gateOf(app)->view() == AuthWrapper::View::Login; }));
        // Signing out must leave no page or dialog above the first route, and the stored token
        // must be gone as well.
        QCOMPARE(app->navigator()->depth(), 1);
        QVERIFY(await(api->getSavedToken()).isEmpty());
    }

    // A page pushed over the main frame opens below the title bar: the bar
    // is still drawn and a press on it in the window reaches its buttons.
    void pagesOpenBelowTheTitleBar_data() {
        QTest::addColumn<AppDisplayMode>("mode");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<AppDisplayMode>("pressed");
        // The pressed mode differs from the starting one in each row; with equal modes the final
        // check would pass even if the click were lost.
        QTest::newRow("pc 1100x750") << AppDisplayMode::pc << QSize(1100, 750) << AppDisplayMode::economy;
        QTest::newRow("phone 430x932") << AppDisplayMode::mobile << QSize(430, 932) << AppDisplayMode::pc;
        QTest::newRow("phone 800x900") << AppDisplayMode::mobile << QSize(800, 900) << AppDisplayMode::economy;
        QTest::newRow("economy 1280x720") << AppDisplayMode::economy << QSize(1280, 720) << AppDisplayMode::mobile;
    }
    void pagesOpenBelowTheTitleBar() {
        QFETCH(AppDisplayMode, mode);
        QFETCH(QSize, size);
        QFETCH(AppDisplayMode, pressed);
        // Set before the window exists, so the first frame is already built in this mode.
        WindowLayoutModeController::setMode(mode);
        TessuMusicAppWrapper root;
        root.resize(size);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        TessuMusicApp* app = root.app();
        QVERIFY(waitUntil([&] { return gateOf(app)->view() == AuthWrapper::View::Login; }));
        auto* page = new QWidget;
        // Without filling its background a plain widget would let the frame below show through,
        // and the colour sample could not tell whether the page is there.
        page->setAutoFillBackground(true);
        QPalette pal = page->palette();
        pal.setColor(QPalette::Window, QColor(0x20, 0xA0, 0x40));
        page->setPalette(pal);
        app->navigator()->push(page, RouteKind::Page);
        QCoreApplication::processEvents();
        const QImage shot = root.grab().toImage();
        // Samples the last row of the title bar and then a point just below it. A page that opened
        // at the top of the window would turn the first sample green.
        QCOMPARE(shot.pixelColor(4, CustomTitleBar::kHeight - 1), QColor(0xB9, 0x1C, 0x1C));
        QCOMPARE(shot.pixelColor(4, CustomTitleBar::kHeight + 4), QColor(0x20, 0xA0, 0x40));
        // The session gate under the page is hidden, as a covered page is.
        QVERIFY(!gateOf(app)->isVisible());
        QWidget* button = app->mainFrame()->titleBar()->modeButton(pressed);
        QVERIFY(button->isVisible());
        // The click goes to the window and not to the button, so Qt finds the target by position.
        // Sent to the button directly, it would arrive even with a page covering it.
        QTest::mouseClick(root.windowHandle(), Qt::LeftButton, {}, button->mapTo(&root, button->rect().center()));
        QCOMPARE(WindowLayoutModeController::currentMode(), pressed);
        QCOMPARE(app->navigator()->top()->content(), page);
        // The click replaced the frame, so this is a new gate, and it too has to stay hidden until
        // the page is popped.
        QVERIFY(!gateOf(app)->isVisible());
        app->navigator()->pop();
        QVERIFY(gateOf(app)->isVisible());
    }

    // The radio's wait dialog over the signed-in page, in the app's window,
    // at the three display-mode sizes.
    void radioWaitDialogOverTheSignedInPage() {
        TessuMusicAppWrapper root;
        root.resize(1280, 720);
        root.show();
        TessuMusicApp* app = root.app();
        QVERIFY(waitUntil([&] { return gateOf(app)->view() == AuthWrapper::View::Login; }));
        auto api = VexaService::create();
        QVERIFY(*await(api->login(QStringLiteral("pedro"), QStringLiteral("pedro999"))));
        await(gateOf(app)->onSignedIn(await(api->getSavedToken()), QStringLiteral("5")));
        QWidget* page = gateOf(app)->currentView();
        StandinBehaviour slow;
        // Keeps the dialog open long enough to be found and captured at three window sizes before
        // the reply closes it.
        slow.delayMs = 3000;
        TestEnv::server().setBehaviour(QStringLiteral("/api/v3/radio/cancion/1"), slow);
        Song::Init seed;
        seed.id = QStringLiteral("1");
        seed.title = QStringLiteral("Girasoles en Marzo");
        seed.mediaKey = QStringLiteral("http://127.0.0.1/media/canciones/1.mp3");
        // Started but not awaited yet, because the dialog exists only while the request is
        // running; the result is collected after the screenshots.
        auto task = api->startRadioCancion(Song::make(seed), page);
        QVERIFY(waitUntil([&] { return qobject_cast<MusicLoadingDialog*>(app->navigator()->top()->content()); }));
        QCOMPARE(Screenshots::saveAtModeSizes(&root, QStringLiteral("radio_wait_dialog")).size(), 3);
        QCOMPARE(await(std::move(task)).size(), 101);
        // Only the first route is left, so the dialog has closed by the time the task delivers its
        // songs.
        QCOMPARE(app->navigator()->depth(), 1);
    }
};

// With Qt Widgets in the build, this macro creates the QApplication that the windows above need.
QTEST_MAIN(TestTessuMusicApp)
#include "tst_tessu_music_app.moc"
