// The settings hub in the signed-in client's own window (the app's start,
// a stand-in session): where each shell places it, its switches, the
// crossfade menu, the version row and its taps, the developer-only switch,
// the glass panels, the pages it opens, and sign-out.
#include "auth/login_screen.h"
#include "core/navigator.h"
#include "core/service_registry.h"
#include "main.h"
#include "platform/detach.h"
#include "platform/preferences_store.h"
#include "platform/secure_store.h"
#include "auth/music_onboarding_screen.h"
#include "platform/http.h"
#include "screens/desktop/desktop_shell.h"
#include "screens/desktop/economy_desktop_shell.h"
#include "screens/mobile_app_tutorial.h"
#include "screens/screen_manager.h"
#include "screens/settings/interface_settings_screen.h"
#include "screens/settings/my_reports_sheet.h"
#include "screens/settings/network_playback_settings_screen.h"
#include "screens/settings/player_skin_settings_screen.h"
#include "screens/offline_library_settings.h"
#include "screens/settings_screen.h"
#include "screens/social_profile_screen.h"
#include "screens/tessu_music_app.h"
#include "services/liquid_glass_controller.h"
#include "services/network_health_service.h"
#include "services/window_layout_mode_controller.h"
#include "servicios/settings_notifier.h"
#include "servicios/vexa_services.h"
#include "standin_catalogue.h"
#include "support/signed_in.h"
#include "support/test_env.h"
#include "theme/app_color_notifier.h"
#include "utils/url_launcher.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include "widgets/snack_bar_host.h"
#include <QtTest>

namespace {
const QString kUser = QStringLiteral("5");
// An upper limit for each wait and not a delay: a wait ends as soon as its condition holds.
constexpr int kWait = 30000;

// Returns the first visible descendant of the type, or null. Hidden ones are skipped because a
// widget can stay in the tree while another page covers it.
template <class T>
T* shown(QWidget* root) {
    for (T* w : root->findChildren<T*>())
        if (w->isVisible()) return w;
    return nullptr;
}

// A case that puts its own route in a hub gives the hub the app's routes
// back: the hub outlives the case, its lambdas the case's locals.
struct RoutesBack {
    SettingsScreen* hub;
    // Being a destructor, this also runs when a failed QVERIFY returns from the case early.
    ~RoutesBack() { hub->routes() = SettingsHubRoutes::app(); }
};

// A null widget marks the case as failed, but QVERIFY returns only from this helper, so the caller
// carries on with its next statement.
void click(QWidget* w) {
    QVERIFY(w);
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
}
}  // namespace

// All cases share one window and one session, made once in initTestCase; nothing is reset between
// them. Qt Test runs the slots in the order they are declared, so a setting left changed by one
// case is seen by the next, and the sign-out case, which ends the session, has to stay last.
class TestSettingsScreen : public QObject {
    Q_OBJECT
    QWidget* window = nullptr;

    // Looked up afresh on each call, and null while no manager is visible; the start-up wait
    // relies on that null.
    ScreenManager* manager() const {
        for (ScreenManager* m : window->findChildren<ScreenManager*>())
            if (m->isVisible()) return m;
        return nullptr;
    }
    std::shared_ptr<SettingsNotifier> settings() const { return ServiceRegistry::of(window).get<SettingsNotifier>(); }
    AppNavigator* nav() const { return rootNavigatorKey(); }
    // Pops down to the bottom route, which holds the shell. Cases that compare the depth or look
    // for a visible page count on starting from there.
    void closePages() {
        while (nav() && nav()->depth() > 1) nav()->pop();
        QCoreApplication::processEvents();
    }
    // Sets size and mode, then polls until the manager's shell is of the wanted type and visible.
    // While the previous shell is still in place the cast gives null and the wait goes on; null is
    // also what the caller gets when time runs out.
    template <class Shell>
    Shell* shownShell(AppDisplayMode mode, QSize size) {
        window->resize(size);
        WindowLayoutModeController::setMode(mode);
        Shell* shell = nullptr;
        waitUntil([&] {
            ScreenManager* m = manager();
            shell = m ? qobject_cast<Shell*>(m->shellWidget()) : nullptr;
            return shell && shell->isVisible();
        }, kWait);
        return shell;
    }
    // The hub of the full desktop shell (its settings section).
    SettingsScreen* desktopHub() {
        // Pages left open by an earlier case are closed first, since they would lie over the shell
        // and hide its settings section.
        closePages();
        auto* desktop = shownShell<DesktopShell>(AppDisplayMode::pc, QSize(1280, 800));
        if (!desktop) return nullptr;
        desktop->_openSection(6);
        SettingsScreen* hub = nullptr;
        waitUntil([&] { return (hub = shown<SettingsScreen>(window)) != nullptr; }, kWait);
        // Waits for the hub's own start-up as well, so that a case does not click or compare while
        // the hub is still loading.
        if (hub) waitUntil([&] { return hub->startupFinished(); }, kWait);
        return hub;
    }
    // Null means that no page of this type became visible in time, so callers check the result
    // before they use it. A page of the type that is already visible is returned at once, which is
    // why cases close their pages between steps.
    template <class Page>
    Page* waitForPage() {
        Page* page = nullptr;
        waitUntil([&] { return (page = shown<Page>(window)) != nullptr; }, kWait);
        return page;
    }

private Q_SLOTS:
    void initTestCase() {
        TestEnv::server();
        TestEnv::resetAll();
        // No case here is about the server's time limits: a machine busy on
        // every core must not turn the start's taste-profile read (4 s) into
        // a failed gate.
        Http::setTimeScaleForTests(4.0);
        NetworkHealthService::resetForTests();
        WindowLayoutModeController::resetForTests();
        // Answers every link as opened, so no case starts a real browser. Cases that look at links
        // put in their own handler and bring this one back at the end.
        UrlLauncher::setHandlerForTests([](const QUrl&) { return true; });
        auto api = VexaService::create();
        // The session and the username have to be saved before the app starts, because the start
        // decides from them whether to show the shell or the login. "lucia" is the name the later
        // cases expect to find.
        signInAs(api, kUser);
        api->saveAuthUsername(QStringLiteral("lucia"));
        window = new QWidget;
        window->resize(1280, 800);
        window->show();
        QCOMPARE(app::start({}, window), 0);
        // The start returns before the shell is up; the first visible manager shows that the
        // signed-in client is really there.
        QVERIFY(waitUntil([&] { return manager() != nullptr; }, kWait));
    }
    void cleanupTestCase() {
        Http::setTimeScaleForTests(1.0);
        delete window;
        SettingsScreen::setDeveloperAccountNameForTests(std::nullopt);
    }
    // Runs after each data row, also after a failed one, so a developer name set for one row does
    // not show the developer switch in another.
    void cleanup() { SettingsScreen::setDeveloperAccountNameForTests(std::nullopt); }

    // The full desktop shell shows it as its settings section, the economy
    // shell pushes it from its rail, the phone shell reaches it from the
    // profile; the placeholder texts are gone.
    void everyShellReachesTheHub() {
        SettingsScreen* hub = desktopHub();
        QVERIFY(hub);
        // Here the hub is a section inside the shell, with nothing to go back to. Pushed as a page
        // by the other two shells it must have the button.
        QVERIFY(!hub->backButton());
        QCOMPARE(hub->titleLabel()->text(), QStringLiteral("Ajustes"));

        auto* economy = shownShell<EconomyDesktopShell>(AppDisplayMode::economy, QSize(1100, 750));
        QVERIFY(economy);
        QAbstractButton* railButton = nullptr;
        for (auto* b : economy->findChildren<QAbstractButton*>())
            if (b->toolTip() == QStringLiteral("Ajustes")) railButton = b;
        QVERIFY(railButton);
        railButton->click();
        SettingsScreen* page = waitForPage<SettingsScreen>();
        QVERIFY(page);
        QVERIFY(page->backButton());
        for (QLabel* l : window->findChildren<QLabel*>()) QVERIFY2(!l->text().contains(QStringLiteral("pronto")), qPrintable(l->text()));
        // Escape goes back to the shell.
        page->setFocus();
        QTest::keyClick(page, Qt::Key_Escape);
        QVERIFY(waitUntil([&] { return nav()->depth() == 1; }, kWait));

        auto* phone = shownShell<PhoneShellView>(AppDisplayMode::mobile, QSize(430, 900));
        QVERIFY(phone);
        // The tab change is asynchronous and detach lets it run on its own; the wait for the
        // profile below is what notices its end.
        detach(manager()->_onTabChanged(5));
        SocialProfileScreen* profile = waitForPage<SocialProfileScreen>();
        QVERIFY(profile);
        QVERIFY(profile->settingsButton());
        profile->settingsButton()->click();
        QVERIFY(waitForPage<SettingsScreen>());
        QVERIFY(waitForPage<SettingsScreen>()->backButton());
        closePages();
    }

    // Switches on and off again, which checks both texts and icons and leaves offline mode off for
    // the cases that need the server.
    void offlineSwitchCallsTheSetting() {
        SettingsScreen* hub = desktopHub();
        QVERIFY(hub);
        SettingsOptionTile* row = hub->row(QStringLiteral("Modo offline"));
        QVERIFY(row);
        QCOMPARE(row->subtitle(), QStringLiteral("Desactivado · puedes explorar y sincronizar"));
        QCOMPARE(row->icon(), QStringLiteral("cloud-check-outline"));
        switchOf(row)->click();
        // Waits for the setting itself and not for the switch, since the switch could look right
        // without the value having changed.
        QVERIFY(waitUntil([&] { return settings()->offlineOnly; }, kWait));
        QCOMPARE(row->subtitle(), QStringLiteral("Activo · solo usa canciones descargadas"));
        QCOMPARE(row->icon(), QStringLiteral("cloud-off-outline"));
        QVERIFY(switchOf(row)->isChecked());
        switchOf(row)->click();
        QVERIFY(waitUntil([&] { return !settings()->offlineOnly; }, kWait));
        QVERIFY(!switchOf(row)->isChecked());
    }

    void crossfadeMenuStoresTheChoice_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("15 s") << "15 s" << 15 << "Cruza ambas canciones durante 15 segundos.";
        // "Desactivado" is stored as 0 seconds. The menu and the row's subtitle spell it out,
        // while the pill shows "0 s".
        QTest::newRow("Desactivado") << "Desactivado" << 0 << "Desactivado. La siguiente comienza al terminar la actual.";
        QTest::newRow("30 s") << "30 s" << 30 << "Cruza ambas canciones durante 30 segundos.";
    }
    void crossfadeMenuStoresTheChoice() {
        QFETCH(QString, entry);
        QFETCH(int, seconds);
        QFETCH(QString, subtitle);
        SettingsScreen* hub = desktopHub();
        QVERIFY(hub);
        hub->crossfadePill()->click();
        QWidget* menu = nullptr;
        // The menu is looked for by object name under the whole window, because it is not a child
        // of the hub that can be counted on.
        QVERIFY(waitUntil([&] { return (menu = window->findChild<QWidget*>(QStringLiteral("settingsChoiceMenu"))) != nullptr; }, kWait));
        QStringList labels;
        QPushButton* target = nullptr;
        QString current;
        for (QPushButton* b : menu->findChildren<QPushButton*>()) {
            labels << b->text();
            if (b->text() == entry) target = b;
            if (b->isChecked()) current = b->text();
        }
        QCOMPARE(labels, (QStringList{"Desactivado", "5 s", "10 s", "15 s", "20 s", "25 s", "30 s"}));
        QCOMPARE(menu->toolTip(), QStringLiteral("Duracion del fundido"));
        // The rows run on the same settings, so the entry marked now is the one stored by the row
        // before: the second row finds "15 s" checked, the third finds "Desactivado" because 0 was
        // stored.
        const int before = settings()->crossfadeSeconds;
        QCOMPARE(current, before == 0 ? QStringLiteral("Desactivado") : QString::number(before) + " s");
        QVERIFY(target);
        target->click();
        // The subtitle is part of the condition because the row may be refreshed a little after
        // the setting changes.
        QVERIFY(waitUntil([&] { return settings()->crossfadeSeconds == seconds && hub->row("Fundido entre canciones")->subtitle() == subtitle; }, kWait));
        QCOMPARE(hub->crossfadePill()->text(), QString::number(seconds) + " s");
        // The fallback of -1 keeps a missing value apart from a stored 0, which is the valid
        // choice for "Desactivado".
        QCOMPARE(PreferencesStore::instance().getInt(SettingsNotifier::kCrossfadeSeconds).value_or(-1), seconds);
    }

    void infiniteRadioAndCoverColourSwitches() {
        SettingsScreen* hub = desktopHub();
        QVERIFY(hub);
        // The starting value is read and not assumed, so the case only asks that the click inverts
        // it, whatever earlier cases left behind.
        const bool radio = settings()->infiniteRadioEnabled;
        switchOf(hub->row(QStringLiteral("Radio infinita")))->click();
        QVERIFY(waitUntil([&] { return settings()->infiniteRadioEnabled == !radio; }, kWait));
        QCOMPARE(switchOf(hub->row(QStringLiteral("Radio infinita")))->isChecked(), !radio);
        auto colors = ServiceRegistry::of(window).get<AppColorNotifier>();
        const bool automatic = colors->automatic();
        switchOf(hub->row(QStringLiteral("Colores automáticos de la portada")))->click();
        QVERIFY(waitUntil([&] { return colors->automatic() == !automatic; }, kWait));
        // The second click checks the way back and restores the colour setting for the cases that
        // follow.
        switchOf(hub->row(QStringLiteral("Colores automáticos de la portada")))->click();
        QVERIFY(waitUntil([&] { return colors->automatic() == automatic; }, kWait));
    }

    // The fifth and the tenth tap open the downloads diagnostics; the others
    // show nothing.
    void everyFifthVersionTapOpensTheDiagnostics() {
        SettingsScreen* hub = desktopHub();
        QVERIFY(hub);
        QList<int> openedAt;
        int tap = 0;
        // Declared after the locals that the route captures, so it is destroyed before them and
        // the hub never holds a route to dead variables.
        const RoutesBack back{hub};
        // Captures the loop counter by reference and so notes the number of the tap that opened
        // the tools. As the route is replaced, no page opens and the depth stays the same on every
        // tap.
        hub->routes().openLocalDownloadsTools = [&](QWidget*) { openedAt << tap; };
        const int depth = nav()->depth();
        for (tap = 1; tap <= 10; ++tap) {
            click(hub->versionRow());
            QCOMPARE(nav()->depth(), depth);
        }
        QCOMPARE(openedAt, (QList<int>{5, 10}));
        // The count starts again after an opening, so the five Enter presses below make exactly
        // one more: two entries become three.
        QCOMPARE(hub->versionTapCount(), 0);
        // Enter on the focused row counts too.
        hub->versionRow()->setFocus();
        for (int i = 0; i < 5; ++i) QTest::keyClick(hub->versionRow(), Qt::Key_Return);
        QCOMPARE(openedAt.size(), 3);
    }

    void developerSwitchShowsOnlyForTheDeveloperAccount_data() {
        QTest::addColumn<QString>("developer");
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("userId");
        QTest::addColumn<bool>("shown");
        // An empty developer name must match nobody, not even an account whose username is empty
        // as well; a plain comparison of the two would show the switch here.
        QTest::newRow("empty name, no username") << "" << "" << kUser << false;
        QTest::newRow("empty name, any username") << "" << "lucia" << kUser << false;
        // Case and surrounding blanks are ignored on comparison: "Lucia" and "  lUCIA " count as
        // the same account.
        QTest::newRow("case and blanks") << "Lucia" << "  lUCIA " << kUser << true;
        // The developer name may also be the user id. The username "otra" does not match, so only
        // the id, with its blanks trimmed, can make the switch appear.
        QTest::newRow("user id") << " 5 " << "otra" << kUser << true;
        QTest::newRow("someone else") << "pedro" << "lucia" << kUser << false;
    }
    void developerSwitchShowsOnlyForTheDeveloperAccount() {
        QFETCH(QString, developer);
        QFETCH(QString, username);
        QFETCH(QString, userId);
        QFETCH(bool, shown);
        SettingsScreen::setDeveloperAccountNameForTests(developer);
        auto api = VexaService::create();
        api->saveAuthUsername(username);
        closePages();
        // A new hub is built once the developer name and the username are in place, so its
        // start-up works with this row's values.
        auto* hub = new SettingsScreen(userId, api, nullptr, true);
        nav()->push(hub, RouteKind::Page);
        QVERIFY(waitUntil([&] { return hub->startupFinished(); }, kWait));
        QCOMPARE(hub->userChip()->label(), username);
        QCOMPARE(hub->tutorialRow()->isVisible(), shown);
        // The text repeats the configured name as it was given, not the username and not trimmed:
        // the first matching row reads "Lucia" although the account is saved as "  lUCIA ".
        if (shown)
            QCOMPARE(hub->tutorialRow()->subtitle(),
                     "Solo visible para " + developer +
                         ". Vuelve a mostrar la guía de Inicio, Explorar, Buscar y el reproductor.");
        // The saved username is shared by all cases, so the usual one is put back.
        api->saveAuthUsername(QStringLiteral("lucia"));
        closePages();
    }

    // This switch stores nothing: it reflects whether the tutorial preview is open, so closing the
    // preview by either way has to turn it off.
    void tutorialPreviewOpensAndItsSwitchFollows() {
        SettingsScreen::setDeveloperAccountNameForTests(QStringLiteral("lucia"));
        closePages();
        auto* hub = new SettingsScreen(kUser, VexaService::create(), nullptr, true);
        nav()->push(hub, RouteKind::Page);
        QVERIFY(waitUntil([&] { return hub->startupFinished(); }, kWait));
        QVERIFY(hub->tutorialRow()->isVisible());
        SettingsSwitch* sw = switchOf(hub->tutorialRow());
        QVERIFY(!sw->isChecked());
        sw->click();
        MobileAppTutorial* tutorial = waitForPage<MobileAppTutorial>();
        QVERIFY(tutorial);
        QVERIFY(hub->tutorialPreviewActive());
        QVERIFY(sw->isChecked());
        tutorial->skipButton()->click();
        QVERIFY(waitUntil([&] { return !hub->tutorialPreviewActive(); }, kWait));
        QVERIFY(!sw->isChecked());
        // Depth 2 is the shell with the hub on it: skipping has closed the tutorial alone and left
        // the page beneath it.
        QCOMPARE(nav()->depth(), 2);
        // Going back closes it the same way.
        sw->click();
        QVERIFY(waitForPage<MobileAppTutorial>());
        QVERIFY(nav()->maybePop());
        QVERIFY(waitUntil([&] { return !hub->tutorialPreviewActive(); }, kWait));
        closePages();
    }

    void welcomeAgainGetsTheProfileName() {
        SettingsScreen* hub = desktopHub();
        QVERIFY(hub);
        std::optional<QString> name;
        QString user;
        bool opened = false;
        // Stands after the captured variables so that the app's routes are back before those
        // variables go out of scope.
        const RoutesBack back{hub};
        hub->routes().openWelcome = [&](QWidget*, const QString& u, const std::optional<QString>& n) {
            opened = true;
            user = u;
            name = n;
        };
        click(hub->row(QStringLiteral("Volver a ver la bienvenida")));
        // The route is called only once the profile name has been obtained, so the click alone
        // does not prove anything yet.
        QVERIFY(waitUntil([&] { return opened; }, kWait));
        QCOMPARE(user, kUser);
        const Json expected = StandinCatalogue::publicUser(*TestEnv::server().catalogue().userById(5));
        QCOMPARE(name.value_or(QString()), QString::fromStdString(expected.value("nombre", std::string())));
    }

    // Through the app's own route the welcome opens as a page over the hub.
    void welcomeAgainOpensTheOnboarding() {
        SettingsScreen* hub = desktopHub();
        QVERIFY(hub);
        click(hub->row(QStringLiteral("Volver a ver la bienvenida")));
        QVERIFY(waitForPage<MusicOnboardingScreen>());
        closePages();
    }

    // Each row of the second panel opens its page above the shell.
    void rowsOpenTheirPages() {
        SettingsScreen* hub = desktopHub();
        QVERIFY(hub);
        click(hub->row(QStringLiteral("Interfaz y color")));
        QVERIFY(waitForPage<InterfaceSettingsScreen>());
        closePages();
        click(hub->row(QStringLiteral("Skin del reproductor")));
        QVERIFY(waitForPage<PlayerSkinSettingsScreen>());
        closePages();
        click(hub->row(QStringLiteral("Red, cache y control remoto")));
        QVERIFY(waitForPage<NetworkPlaybackSettingsScreen>());
        closePages();
        // The pages that live apart from the hub, through the app's own routes.
        click(hub->row(QStringLiteral("Canciones y verificacion")));
        QVERIFY(waitForPage<SongsSettingsScreen>());
        closePages();
        // The hub is fetched again after the pages are closed, which also waits until it is
        // visible and has finished starting.
        hub = desktopHub();
        QVERIFY(hub);
        // Five taps are enough because the count starts at 0 again after each opening. This time
        // the app's own route is in place, so the report really opens.
        for (int i = 0; i < 5; ++i) click(hub->versionRow());
        QVERIFY(waitUntil([&] {
            for (QWidget* w : window->findChildren<QWidget*>(QStringLiteral("downloadsReport")))
                if (w->isVisible()) return true;
            return false;
        }, kWait));
        closePages();
        hub = desktopHub();
        QVERIFY(hub);
        click(hub->row(QStringLiteral("Mis reportes")));
        MyReportsSheet* sheet = waitForPage<MyReportsSheet>();
        QVERIFY(sheet);
        // The sheet becomes visible before its reports have arrived; only the Loaded state shows
        // that the request worked.
        QVERIFY(waitUntil([&] { return sheet->state() == MyReportsSheet::State::Loaded; }, kWait));
        closePages();
        // Keyboard: Tab reaches a row, Enter opens it, Escape comes back.
        hub = desktopHub();
        SettingsOptionTile* row = hub->row(QStringLiteral("Interfaz y color"));
        row->setFocus();
        QTest::keyClick(row, Qt::Key_Return);
        InterfaceSettingsScreen* page = waitForPage<InterfaceSettingsScreen>();
        QVERIFY(page);
        page->setFocus();
        QTest::keyClick(page, Qt::Key_Escape);
        QVERIFY(waitUntil([&] { return nav()->depth() == 1; }, kWait));
        for (SettingsOptionTile* t : hub->findChildren<SettingsOptionTile*>())
            QVERIFY2(!t->accessibleName().isEmpty() || t->title().isEmpty(), qPrintable(t->title()));
    }

    // With glass on every panel blurs what lies behind it; off (or with
    // effects reduced) none does.
    void panelsBlurOnlyWithGlass() {
        SettingsScreen* hub = desktopHub();
        QVERIFY(hub);
        auto glass = ServiceRegistry::of(window).get<LiquidGlassController>();
        glass->setEnabled(true);
        // An empty list would let every loop below pass without checking anything.
        QVERIFY(!hub->surfaces().isEmpty());
        for (SettingsSurface* s : hub->surfaces()) QVERIFY(s->blurring());
        // Reduced effects win over glass, which stays enabled meanwhile: the blur goes and comes
        // back by this setting alone. The checks follow without a wait, so the panels have to
        // react before the setter returns.
        settings()->setReduceVisualEffects(true);
        for (SettingsSurface* s : hub->surfaces()) QVERIFY(!s->blurring());
        settings()->setReduceVisualEffects(false);
        for (SettingsSurface* s : hub->surfaces()) QVERIFY(s->blurring());
        glass->setEnabled(false);
        for (SettingsSurface* s : hub->surfaces()) QVERIFY(!s->blurring());
    }

    // A newer version from the server: the row says so and its button opens
    // the download address.
    void versionRowOffersANewerVersion() {
        // Set before the hub is built, because the hub asks for this address during its start-up.
        // The version is chosen to be higher than the installed one, or no update would be
        // offered.
        TestEnv::server().on("GET", QStringLiteral("/api/v3/app/config"), [](StandinRequest&) {
            return StandinReply::json(Json{{"configuracion",
                                            {{"version_actual", "99.0"},
                                             {"url_descarga", "https://descargas.example.org/vexa.zip"},
                                             {"mensaje", "Mejoras"}}}});
        });
        QList<QUrl> opened;
        UrlLauncher::setHandlerForTests([&](const QUrl& u) {
            opened << u;
            return true;
        });
        closePages();
        auto* hub = new SettingsScreen(kUser, VexaService::create(), nullptr, true);
        nav()->push(hub, RouteKind::Page);
        QVERIFY(waitUntil([&] { return hub->startupFinished(); }, kWait));
        QCOMPARE(hub->versionRow()->title(), "Version " + version_check::installedVersion());
        // The server's message comes first and the version on a second line; the title goes on
        // showing the installed version.
        QCOMPARE(hub->versionRow()->subtitle(), QStringLiteral("Mejoras\nVersion disponible: 99.0"));
        QVERIFY(hub->updateButton()->isVisible());
        hub->updateButton()->click();
        QCOMPARE(opened, (QList<QUrl>{QUrl("https://descargas.example.org/vexa.zip")}));
        // The handler above refers to a local list, so it is replaced before that list is
        // destroyed.
        UrlLauncher::setHandlerForTests([](const QUrl&) { return true; });
        closePages();
    }

    // A link the browser cannot open and a link that is not https both say
    // why nothing opened.
    void anUnopenedUpdateLinkIsTold_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("launcherOpens");
        QTest::addColumn<QString>("told");
        QTest::newRow("launcher fails") << "https://descargas.example.org/vexa.zip" << false
                                        << "No se pudo abrir el enlace, intente mas tarde.";
        // The launcher would accept this link, so the message can only come from the hub refusing
        // plain http.
        QTest::newRow("plain http refused") << "http://descargas.example.org/vexa.zip" << true
                                            << "El enlace de actualización no es seguro (solo https) y no se abrió.";
    }
    void anUnopenedUpdateLinkIsTold() {
        QFETCH(QString, link);
        QFETCH(bool, launcherOpens);
        QFETCH(QString, told);
        // The link is captured by value because the server keeps the handler after this function
        // has ended.
        TestEnv::server().on("GET", QStringLiteral("/api/v3/app/config"), [link](StandinRequest&) {
            return StandinReply::json(
                Json{{"configuracion", {{"version_actual", "99.0"}, {"url_descarga", link.toStdString()}}}});
        });
        int launched = 0;
        UrlLauncher::setHandlerForTests([&](const QUrl&) {
            ++launched;
            return launcherOpens;
        });
        closePages();
        auto* hub = new SettingsScreen(kUser, VexaService::create(), nullptr, true);
        nav()->push(hub, RouteKind::Page);
        QVERIFY(waitUntil([&] { return hub->startupFinished(); }, kWait));
        QVERIFY(hub->updateButton()->isVisible());
        hub->updateButton()->click();
        // The https link reaches the launcher once, even though it then reports failure; the http
        // link must be stopped before the launcher is called, so the count stays 0.
        QCOMPARE(launched, link.startsWith(QLatin1String("https:")) ? 1 : 0);
        SnackBarHost* snacks = window->findChild<SnackBarHost*>();
        QVERIFY(snacks);
        QVERIFY(waitUntil([&] { return snacks->currentText() == told; }));
        // Takes this row's message away so that it is not still on show when the next row waits
        // for its own.
        snacks->hideCurrent();
        UrlLauncher::setHandlerForTests([](const QUrl&) { return true; });
        closePages();
    }

    // Last: sign-out clears the session from the keyring and from memory and
    // leaves only the login screen, with no way back.
    void signOutEndsOnTheLoginWithNoWayBack() {
        SettingsScreen* hub = desktopHub();
        QVERIFY(hub);
        // Kept by the case because the hub is destroyed on sign-out, while the token in memory is
        // checked after that.
        auto service = hub->service();
        // Makes sure there is a saved token to begin with; without it the checks for an empty one
        // would prove nothing.
        QVERIFY(!await(VexaService::create()->getSavedToken()).isEmpty());
        // Offline works the same: the server is not asked.
        StandinBehaviour gone;
        // Requests under the v3 path now end in a reset connection, so a sign-out that depended on
        // an answer could not finish as expected.
        gone.resetConnection = true;
        TestEnv::server().setBehaviour(QStringLiteral("/api/v3/*"), gone);
        click(hub->row(QStringLiteral("Cerrar sesion")));
        LoginScreen* login = nullptr;
        QVERIFY(waitUntil([&] { return (login = shown<LoginScreen>(window)) != nullptr; }, kWait));
        QCOMPARE(nav()->depth(), 1);
        // The login is the bottom route, so there is nothing left to pop and the call must report
        // false.
        QVERIFY(!nav()->maybePop());
        // The search includes hidden widgets, so the hub has to be destroyed and not just covered
        // by the login.
        QVERIFY(waitUntil([&] { return window->findChildren<SettingsScreen*>().isEmpty(); }, kWait));
        QVERIFY(service->token.isEmpty());
        QVERIFY(await(VexaService::create()->getSavedToken()).isEmpty());
        // Drops the values held in memory, so that the read below shows what the store itself
        // still contains.
        SecureStore::instance().forgetCachedForTests();
        const SecureStore::ReadResult stored = await(SecureStore::instance().read(QStringLiteral("token")));
        // Checked on its own because a failed read may carry no value either and must not pass for
        // a cleared token.
        QVERIFY(stored.ok);
        // Both a removed entry and an empty one count as signed out; the same goes for the user id
        // below.
        QVERIFY(!stored.value || stored.value->isEmpty());
        QCOMPARE(PreferencesStore::instance().getString(QStringLiteral("userId")).value_or(QString()), QString());
    }
};

QTEST_MAIN(TestSettingsScreen)
#include "tst_settings_screen.moc"
