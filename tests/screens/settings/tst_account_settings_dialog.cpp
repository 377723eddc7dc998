// "Ajustes de mi cuenta" in the signed-in client's own window (the app's
// start, a stand-in session): opened from the hub's account row, read from
// the stand-in's profile and social profile, saved through the social calls
// over HTTP, and the locally saved profile afterwards.
#include "core/navigator.h"
#include "core/service_registry.h"
#include "main.h"
#include "platform/json.h"
#include "screens/account_settings_dialog.h"
#include "screens/desktop/desktop_shell.h"
#include "screens/screen_manager.h"
#include "screens/settings_screen.h"
#include "services/network_health_service.h"
#include "services/social_sharing_service.h"
#include "services/window_layout_mode_controller.h"
#include "servicios/vexa_services.h"
#include "support/signed_in.h"
#include "support/test_env.h"
#include "utils/url_launcher.h"
#include "widgets/snack_bar_host.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {
// The same id stands inside kSocialPath, in the canned social bodies and in the "@5" expected when
// there is no profile, so these have to change together.
const QString kUser = QStringLiteral("5");  // pedro, "Pedro Sánchez Mora"
const QString kProfilePath = QStringLiteral("/api/v3/usuario/perfil");
const QString kSocialPath = QStringLiteral("/api/v3/social/perfiles/5");
const QString kNamePath = QStringLiteral("/api/v3/social/mi-cuenta");
const QString kPrivacyPath = QStringLiteral("/api/v3/social/mi-perfil/privacidad");
// Limit for the waits in these cases. The two waits given 2000 instead are ones whose running out
// is tolerated.
constexpr int kWait = 30000;

// Searches the whole tree below root and skips hidden instances, so a page kept alive behind
// another is not mistaken for the one in front. Null while there is none, which lets it serve as a
// wait condition. T needs its own Q_OBJECT, because findChildren matches by meta-object.
template <class T>
T* shown(QWidget* root) {
    for (T* w : root->findChildren<T*>())
        if (w->isVisible()) return w;
    return nullptr;
}

// A body that does not parse becomes an empty object, so the lookups made on it give their
// defaults and the comparison fails on those.
Json bodyOf(const StandinRequest& r) { return json::parse(r.body).value_or(Json::object()); }
}  // namespace

// One window and one start of the app serve all the cases, so each case first brings them back to
// a known state. desktopHub() comes first and freshServerSide() after it, so requests made while
// the hub loads are wiped before counting begins. Then faults are set, and only after that is the
// dialog opened, since opening it reads the profile.
class TestAccountSettingsDialog : public QObject {
    Q_OBJECT
    QWidget* window = nullptr;
    // Texts of the snack bars in the order shown, emptied by freshServerSide(). The listened list
    // below remembers which hosts are already connected; its QPointers turn null when a host dies,
    // so a new host at a reused address still gets its connection.
    QStringList snacks;
    QList<QPointer<SnackBarHost>> listened;

    // The window may hold more than one manager, and only the visible one counts. Null while none
    // is showing, so callers poll it.
    ScreenManager* manager() const {
        for (ScreenManager* m : window->findChildren<ScreenManager*>())
            if (m->isVisible()) return m;
        return nullptr;
    }
    AppNavigator* nav() const { return rootNavigatorKey(); }
    // Pops down to the first route, which stays: a depth of 3 takes two pops. Events are then run
    // so that work queued by the pops is done before the next step.
    void closePages() {
        while (nav() && nav()->depth() > 1) nav()->pop();
        QCoreApplication::processEvents();
    }
    // Leads the shared window to the settings hub in its desktop form. Leftover pages go first,
    // then size and mode are set, and the shell is polled for because it need not be there when
    // setMode returns. Null means that the shell or the hub did not turn up in time.
    SettingsScreen* desktopHub() {
        closePages();
        window->resize(1280, 800);
        WindowLayoutModeController::setMode(AppDisplayMode::pc);
        DesktopShell* desktop = nullptr;
        waitUntil([&] {
            // Both are looked up again on each poll, since the manager may swap its shell while
            // the mode changes; a pointer kept from an earlier poll could be stale.
            ScreenManager* m = manager();
            desktop = m ? qobject_cast<DesktopShell*>(m->shellWidget()) : nullptr;
            return desktop && desktop->isVisible();
        }, kWait);
        if (!desktop) return nullptr;
        // The section is given by index, and 6 has to be the one that brings up a SettingsScreen,
        // which the next wait looks for.
        desktop->_openSection(6);
        SettingsScreen* hub = nullptr;
        waitUntil([&] { return (hub = shown<SettingsScreen>(window)) != nullptr; }, kWait);
        if (hub) waitUntil([&] { return hub->startupFinished(); }, kWait);
        return hub;
    }
    // The account row of the hub, tapped as a person would.
    AccountSettingsDialog* openFromHub(SettingsScreen* hub) {
        // The row is found by its visible title, so changing that label makes this return null and
        // the calling case fail.
        SettingsOptionTile* row = hub->row(QStringLiteral("Ajustes de mi cuenta"));
        if (!row) return nullptr;
        QTest::mouseClick(row, Qt::LeftButton, Qt::NoModifier, row->rect().center());
        // The dialog this click opened is the top route: an earlier case's
        // read may still open its own late (the network layer retries a
        // dropped read once), under it.
        AccountSettingsDialog* dialog = nullptr;
        waitUntil([&] {
            Route* top = nav() ? nav()->top() : nullptr;
            // The cast gives null as long as another page is on top, so the wait goes on until the
            // dialog itself is the top route and visible.
            dialog = top ? qobject_cast<AccountSettingsDialog*>(top->content()) : nullptr;
            return dialog && dialog->isVisible();
        }, kWait);
        return dialog;
    }
    // Connects only hosts not seen before, so it can run in every case on the shared window. A
    // second connection to one host would record each text twice and break the exact list
    // comparison in accountCases().
    void listenToSnacks() {
        for (SnackBarHost* host : window->findChildren<SnackBarHost*>()) {
            if (listened.contains(host)) continue;
            listened << host;
            connect(host, &SnackBarHost::shown, this, [this](const QString& t) { snacks << t; });
        }
    }
    // The stand-in back to pedro showing whom he follows, nothing recorded.
    void freshServerSide() {
        // The order matters: faults left on the server would hit the two restoring calls, so they
        // go first. The recorded requests are cleared last, because the restoring calls are saves
        // themselves and would otherwise be counted as the dialog's.
        TestEnv::server().clearBehaviours();
        auto restoring = SocialSharingService().updateSocialPrivacy(kUser, true);
        QVERIFY(await(std::move(restoring)).ok());
        // The service keeps a saved name: each case starts from the account's own.
        auto renaming = SocialSharingService().updateVisibleName(kUser, QStringLiteral("Pedro Sánchez Mora"));
        QVERIFY(await(std::move(renaming)).ok());
        TestEnv::server().clearRequests();
        snacks.clear();
    }

private Q_SLOTS:
    void initTestCase() {
        TestEnv::server();
        TestEnv::resetAll();
        NetworkHealthService::resetForTests();
        WindowLayoutModeController::resetForTests();
        // Takes the place of the real link opening for the whole run and reports success, so no
        // browser starts.
        UrlLauncher::setHandlerForTests([](const QUrl&) { return true; });
        auto api = VexaService::create();
        // The session has to exist before app::start(), so that the app comes up already signed in
        // as this account.
        signInAs(api, kUser);
        api->saveAuthUsername(QStringLiteral("pedro"));
        window = new QWidget;
        window->resize(1280, 800);
        window->show();
        QCOMPARE(app::start({}, window), 0);
        // A start that returns 0 does not mean that the screens are up yet, so the first case
        // waits for a visible manager here.
        QVERIFY(waitUntil([&] { return manager() != nullptr; }, kWait));
    }
    void cleanupTestCase() { delete window; }
    // QtTest runs this after each data row, failed ones included, so a dialog left open by a
    // failed check or a fault still set does not reach the next row.
    void cleanup() {
        closePages();
        TestEnv::server().clearBehaviours();
    }

    void accountCases_data() {
        QTest::addColumn<QString>("fault");    // what the stand-in does differently
        QTest::addColumn<QString>("typed");    // "-": the field as it opened
        QTest::addColumn<bool>("toggle");      // flip the switch before closing
        QTest::addColumn<QString>("closing");  // save, enter, cancel, escape, outside
        QTest::addColumn<QString>("startName");
        QTest::addColumn<QString>("startUser");
        QTest::addColumn<bool>("startSwitch");
        QTest::addColumn<int>("nameSends");
        QTest::addColumn<QString>("sentName");
        QTest::addColumn<int>("privacySends");
        QTest::addColumn<bool>("sentFollowing");
        QTest::addColumn<QString>("snack");
        QTest::addColumn<QString>("savedName");  // "Antes": nothing stored

        const QString ok = account_settings::kSaved;
        // What has to remain of 61 typed characters: the field drops the last one, the counter
        // reads 60/60, and these sixty are sent and stored.
        const QString sixty(60, QLatin1Char('a'));
        // Saving does not compare with what was loaded: an untouched dialog still sends one name
        // and one privacy request.
        QTest::newRow("Guardar sin cambios envía lo mismo")
            << "" << "-" << false << "save" << "Pedro Sánchez Mora" << "@pedro" << true << 1 << "Pedro Sánchez Mora" << 1 << true
            << ok << "Pedro Sánchez Mora";
        QTest::newRow("nombre nuevo y privacidad apagada")
            << "" << "Pedrito" << true << "save" << "Pedro Sánchez Mora" << "@pedro" << true << 1 << "Pedrito" << 1
            << false << ok << "Pedrito";
        QTest::newRow("Enter en el campo guarda")
            << "" << "Pedro S." << false << "enter" << "Pedro Sánchez Mora" << "@pedro" << true << 1 << "Pedro S." << 1
            << true << ok << "Pedro S.";
        // The field keeps the blanks while typing, so its counter reads 10/60; only the five
        // letters are sent and stored.
        QTest::newRow("espacios alrededor no se envían")
            << "" << "   Pedro  " << false << "save" << "Pedro Sánchez Mora" << "@pedro" << true << 1 << "Pedro" << 1
            << true << ok << "Pedro";
        QTest::newRow("61 caracteres no se pueden escribir")
            << "" << QString(61, QLatin1Char('a')) << false << "save" << "Pedro Sánchez Mora" << "@pedro" << true << 1
            << sixty << 1 << true << ok << sixty;
        // The switch is flipped here as well, so this row also shows that a changed switch sends
        // nothing until the dialog is saved.
        QTest::newRow("Cancelar no guarda") << "" << "Otro" << true << "cancel" << "Pedro Sánchez Mora" << "@pedro" << true
                                            << 0 << "" << 0 << true << "" << "Antes";
        QTest::newRow("Escape no guarda") << "" << "Otro" << false << "escape" << "Pedro Sánchez Mora" << "@pedro" << true
                                          << 0 << "" << 0 << true << "" << "Antes";
        QTest::newRow("tocar fuera no guarda") << "" << "Otro" << false << "outside" << "Pedro Sánchez Mora" << "@pedro"
                                               << true << 0 << "" << 0 << true << "" << "Antes";
        // This row and the next differ in the answer only: a missing key and a null both have to
        // read as on, while an explicit false in the row after them reads as off.
        QTest::newRow("mostrarSeguidos ausente: encendido")
            << "social-absent" << "-" << false << "cancel" << "Pedro Sánchez Mora" << "@pedro" << true << 0 << "" << 0
            << true << "" << "Antes";
        QTest::newRow("mostrarSeguidos nulo: encendido")
            << "social-null" << "-" << false << "cancel" << "Pedro Sánchez Mora" << "@pedro" << true << 0 << "" << 0
            << true << "" << "Antes";
        // The switch starts off and is not touched, so saving must send false back and not the
        // default of on.
        QTest::newRow("mostrarSeguidos false: apagado")
            << "social-false" << "-" << false << "save" << "Pedro Sánchez Mora" << "@pedro" << false << 1 << "Pedro Sánchez Mora"
            << 1 << false << ok << "Pedro Sánchez Mora";
        // A failed read of the social profile does not keep the dialog from opening; the switch
        // falls back to on.
        QTest::newRow("perfil social ilegible: encendido")
            << "social-500" << "-" << false << "cancel" << "Pedro Sánchez Mora" << "@pedro" << true << 0 << "" << 0 << true
            << "" << "Antes";
        // A 404 still opens the dialog, with an empty name, a counter of 0/60 and the id in place
        // of the user name. A dropped connection, by contrast, opens nothing.
        QTest::newRow("sin perfil: nombre vacío, usuario del id")
            << "profile-404" << "-" << false << "cancel" << "" << "@5" << true << 0 << "" << 0 << true << ""
            << "Antes";
        // The empty name does go out once, and it is the refusal that stops the save. The flipped
        // switch is therefore not sent, and the local profile keeps its old name.
        QTest::newRow("nombre vacío rechazado: no se envía la privacidad")
            << "" << "" << true << "save" << "Pedro Sánchez Mora" << "@pedro" << true << 1 << "" << 0 << true
            << account_settings::kSaveFallback << "Antes";
        // Qt's network layer tries a PUT whose connection was dropped once
        // more by itself: two requests reach the stand-in.
        QTest::newRow("nombre sin conexión")
            << "name-reset" << "Pedrito" << false << "save" << "Pedro Sánchez Mora" << "@pedro" << true << 2 << "Pedrito"
            << 0 << true << "No pudimos conectarnos. Revisa tu conexión e inténtalo de nuevo." << "Antes";
        // The name is on the server once the privacy call fails: the user is
        // told that only the name was saved, and the local profile has it.
        QTest::newRow("privacidad falla tras guardar el nombre")
            << "privacy-500" << "Pedrito" << true << "save" << "Pedro Sánchez Mora" << "@pedro" << true << 1 << "Pedrito"
            << 1 << false << account_settings::onlyNameSaved(QStringLiteral("Error interno")) << "Pedrito";
    }
    void accountCases() {
        QFETCH(QString, fault);
        QFETCH(QString, typed);
        QFETCH(bool, toggle);
        QFETCH(QString, closing);
        QFETCH(QString, startName);
        QFETCH(QString, startUser);
        QFETCH(bool, startSwitch);
        QFETCH(int, nameSends);
        QFETCH(QString, sentName);
        QFETCH(int, privacySends);
        QFETCH(bool, sentFollowing);
        QFETCH(QString, snack);
        QFETCH(QString, savedName);

        SettingsScreen* hub = desktopHub();
        QVERIFY(hub);
        freshServerSide();
        listenToSnacks();
        auto api = ServiceRegistry::of(window).get<VexaService>();
        QVERIFY(api);
        // A marker no row types or expects from the server. If it is still there at the end,
        // nothing was stored locally; if not, the save wrote the name.
        api->saveUserProfile(Json{{"nombre", "Antes"}});

        StandinServer& server = TestEnv::server();
        StandinBehaviour answer;
        // The body stays empty unless one of the three social faults is set, and that emptiness
        // decides below whether this answer is installed. A row names one fault at most, so the
        // other paths keep their normal answers.
        answer.status = 200;
        if (fault == QLatin1String("social-absent")) answer.body = R"({"perfil":{"userId":"5"}})";
        if (fault == QLatin1String("social-null")) answer.body = R"({"perfil":{"userId":"5","mostrarSeguidos":null}})";
        if (fault == QLatin1String("social-false")) answer.body = R"({"perfil":{"userId":"5","mostrarSeguidos":false}})";
        if (!answer.body.isEmpty()) server.setBehaviour(kSocialPath, answer, "GET");
        StandinBehaviour failing;
        failing.status = 500;
        // Shared by the failing read and the failing privacy save. In the latter, its error text
        // has to come back inside the snack built by onlyNameSaved().
        failing.body = R"({"success":false,"error":"Error interno"})";
        if (fault == QLatin1String("social-500")) server.setBehaviour(kSocialPath, failing, "GET");
        if (fault == QLatin1String("privacy-500")) server.setBehaviour(kPrivacyPath, failing, "PUT");
        StandinBehaviour missing;
        missing.status = 404;
        if (fault == QLatin1String("profile-404")) server.setBehaviour(kProfilePath, missing, "GET");
        StandinBehaviour reset;
        reset.resetConnection = true;
        // Faults on PUT are installed before opening too, but lie idle until the dialog is saved.
        if (fault == QLatin1String("name-reset")) server.setBehaviour(kNamePath, reset, "PUT");

        AccountSettingsDialog* dialog = openFromHub(hub);
        QVERIFY(dialog);
        QCOMPARE(dialog->titleLabel()->text(), QStringLiteral("Ajustes de mi cuenta"));
        QCOMPARE(dialog->nameField()->text(), startName);
        QCOMPARE(dialog->usernameLine()->text(), QStringLiteral("Usuario de acceso: ") + startUser);
        // A label left on its default format guesses whether its text is markup. The user name
        // comes from the account, so plain text makes it show literally.
        QCOMPARE(dialog->usernameLine()->textFormat(), Qt::PlainText);
        QCOMPARE(switchOf(dialog->followingRow())->isChecked(), startSwitch);
        // The full name of the account gives 18/60, and the case without a profile gives 0/60.
        QCOMPARE(dialog->counterLabel()->text(), QStringLiteral("%1/60").arg(startName.size()));

        // A dash leaves the field as it opened, whereas an empty string still runs this block: it
        // clears the field and types nothing, which is how the empty name is made.
        if (typed != QLatin1String("-")) {
            dialog->nameField()->setFocus();
            dialog->nameField()->selectAll();
            QTest::keyClick(dialog->nameField(), Qt::Key_Backspace);
            QTest::keyClicks(dialog->nameField(), typed);
            QVERIFY(dialog->nameField()->text().size() <= AccountSettingsDialog::kNameMaxLength);
            QCOMPARE(dialog->counterLabel()->text(), QStringLiteral("%1/60").arg(dialog->nameField()->text().size()));
        }
        if (toggle) {
            switchOf(dialog->followingRow())->click();
            QCOMPARE(switchOf(dialog->followingRow())->isChecked(), !startSwitch);
            // The dialog's own value must follow the switch at once, before anything is saved.
            QCOMPARE(dialog->showFollowing(), !startSwitch);
        }
        QCOMPARE(server.requestsTo(kNamePath).size(), 0);  // nothing is sent before closing

        // The dialog may be deleted once it closes. From the closing action on, only this guard is
        // asked; a deleted dialog and a hidden one both count as closed.
        QPointer<AccountSettingsDialog> guard(dialog);
        if (closing == QLatin1String("save")) {
            QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        } else if (closing == QLatin1String("enter")) {
            QTest::keyClick(dialog->nameField(), Qt::Key_Return);
        } else if (closing == QLatin1String("cancel")) {
            QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        } else if (closing == QLatin1String("escape")) {
            QTest::keyClick(dialog->nameField(), Qt::Key_Escape);
        } else {
            // The click goes to the route's host close to its top left corner, a spot expected to
            // lie outside the dialog.
            Route* route = nav()->routeOf(dialog);
            QVERIFY(route && route->host());
            QTest::mouseClick(route->host(), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
        }
        QVERIFY(waitUntil([&] { return !guard || !guard->isVisible(); }, kWait));

        // The snack marks the end of a save, successful or not, so the requests are counted only
        // after it has come. For the dropped connection, that is after the repeated request.
        if (nameSends > 0) {
            QVERIFY(waitUntil([&] { return !snacks.isEmpty(); }, kWait));
            // Comparing the whole list also fails on a second or repeated snack, not just on a
            // wrong text.
            QCOMPARE(snacks, QStringList{snack});
        } else {
            // A round trip after the close: any save would have started by now.
            QVERIFY(await(SocialSharingService().socialFeed(kUser)).ok());
            // Runs what is still queued, so that a late snack would be seen by the next check.
            QCoreApplication::processEvents();
            QVERIFY(snacks.isEmpty());
        }
        const QList<StandinRequest> names = server.requestsTo(kNamePath);
        QCOMPARE(names.size(), nameSends);
        // The default of "?" tells a missing key from an empty name; with an empty default, the
        // row that sends "" would pass even without the key.
        if (nameSends > 0) QCOMPARE(QString::fromStdString(bodyOf(names.first()).value("nombreVisible", "?")), sentName);
        const QList<StandinRequest> privacy = server.requestsTo(kPrivacyPath);
        QCOMPARE(privacy.size(), privacySends);
        // Compared as JSON values with null as the default, so neither a missing key nor the text
        // "true" passes for a boolean.
        if (privacySends > 0) QCOMPARE(bodyOf(privacy.first()).value("mostrarSeguidos", Json()), Json(sentFollowing));
        // The local name follows the name request alone: it changes even when the privacy call
        // fails afterwards, and stays as seeded when the name was refused or did not arrive.
        QCOMPARE(json::text(api->getSavedUserProfile().value("nombre", Json())), savedName);
    }

    // A transport failure of the profile request opens nothing and says
    // nothing.
    void unreachableProfileOpensNothing() {
        SettingsScreen* hub = desktopHub();
        QVERIFY(hub);
        freshServerSide();
        listenToSnacks();
        StandinBehaviour reset;
        reset.resetConnection = true;
        TestEnv::server().setBehaviour(kProfilePath, reset, "GET");
        SettingsOptionTile* row = hub->row(QStringLiteral("Ajustes de mi cuenta"));
        QVERIFY(row);
        // Taken before the tap, so that any route pushed by it shows up as a difference at the
        // end.
        const int depth = nav()->depth();
        row->tap();
        QVERIFY(waitUntil([&] { return !TestEnv::server().requestsTo(kProfilePath).isEmpty(); }, kWait));
        // The network layer may ask once more after a dropped connection:
        // that read is dropped too (the fault stays on the profile's path
        // until the case ends), so no dialog opens late over a later case.
        waitUntil([&] { return TestEnv::server().requestsTo(kProfilePath).size() >= 2; }, 2000);
        // A later request to the stand-in answers after the failed one.
        QVERIFY(await(SocialSharingService().socialProfile(kUser, kUser)).ok());
        // Gives a dialog opened by the failed answer the chance to appear before the checks that
        // there is none.
        QCoreApplication::processEvents();
        // The depth catches a route that was pushed but is not visible, and the next check a
        // visible dialog however it was opened.
        QCOMPARE(nav()->depth(), depth);
        QVERIFY(!shown<AccountSettingsDialog>(window));
        QCOMPARE(TestEnv::server().requestsTo(kNamePath).size(), 0);
        QVERIFY(snacks.isEmpty());
    }

    // Tab walks the name, the switch and the buttons, each with a name for
    // screen readers; Escape closes.
    void keyboardAndAccessibleNames() {
        SettingsScreen* hub = desktopHub();
        QVERIFY(hub);
        freshServerSide();
        // Keyboard focus exists only in the active window, so without this neither hasFocus() nor
        // focusWidget() below could be relied on.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        AccountSettingsDialog* dialog = openFromHub(hub);
        QVERIFY(dialog);
        // The field has the keyboard when the dialog opens; a click puts it
        // back should anything of the loaded window have taken it since.
        if (!waitUntil([&] { return dialog->nameField()->hasFocus(); }, 2000))
            QTest::mouseClick(dialog->nameField(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return dialog->nameField()->hasFocus(); }, kWait));
        QList<QWidget*> visited;
        // Six steps for four required controls: if those are the only stops, the fifth and sixth
        // see the first two again. Each stop must lie inside the dialog, so the walk also fails if
        // Tab leads out to the page behind.
        for (int i = 0; i < 6; ++i) {
            QWidget* focus = QApplication::focusWidget();
            QVERIFY(focus);
            QVERIFY2(dialog->isAncestorOf(focus), qPrintable(focus->metaObject()->className()));
            QVERIFY2(!focus->accessibleName().isEmpty(), qPrintable(focus->metaObject()->className()));
            if (!visited.contains(focus)) visited << focus;
            QTest::keyClick(focus, Qt::Key_Tab);
        }
        QVERIFY(visited.contains(dialog->nameField()));
        QVERIFY(visited.contains(switchOf(dialog->followingRow())));
        QVERIFY(visited.contains(dialog->cancelButton()));
        QVERIFY(visited.contains(dialog->saveButton()));
        QPointer<AccountSettingsDialog> guard(dialog);
        // The key is sent to the field directly, wherever the six Tabs have left the focus.
        QTest::keyClick(dialog->nameField(), Qt::Key_Escape);
        QVERIFY(waitUntil([&] { return !guard || !guard->isVisible(); }, kWait));
        QCOMPARE(TestEnv::server().requestsTo(kNamePath).size(), 0);
    }
};

// Supplies main() with a QApplication, which widgets need. The moc include after it is required
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestAccountSettingsDialog)
#include "tst_account_settings_dialog.moc"
