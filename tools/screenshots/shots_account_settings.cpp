// "Ajustes de mi cuenta" after a real sign-in: opened from the hub's account
// row in the full desktop shell and at the phone size, with a new name typed,
// and the message after the save.
#include "core/service_registry.h"
#include "real_window.h"
#include "screens/account_settings_dialog.h"
#include "screens/desktop/desktop_shell.h"
#include "screens/settings/settings_blocks.h"
#include "screens/settings_screen.h"
#include "servicios/vexa_services.h"

#include <QLineEdit>
#include <QPushButton>

namespace {
AccountSettingsDialog* openFromRow(SettingsScreen* hub, QWidget& window) {
    SettingsOptionTile* row = hub->row(QStringLiteral("Ajustes de mi cuenta"));
    if (!row) return nullptr;
    row->tap();
    AccountSettingsDialog* dialog = nullptr;
    shots::waitFor([&] { return (dialog = shots::visibleChild<AccountSettingsDialog>(window)) != nullptr; });
    return dialog;
}

SettingsScreen* desktopHub(shots::SignedInWindow& w) {
    if (!w.setMode(AppDisplayMode::pc)) return nullptr;
    auto* desktop = shots::visibleChild<DesktopShell>(w.window());
    if (!desktop) return nullptr;
    desktop->_openSection(6);
    SettingsScreen* hub = nullptr;
    shots::waitFor([&] { return (hub = shots::visibleChild<SettingsScreen>(w.window())) != nullptr; });
    if (hub) shots::waitFor([&] { return hub->startupFinished(); });
    return hub;
}
}  // namespace

int main(int argc, char** argv) {
    shots::FreshHome home;
    QApplication app(argc, argv);
    shots::SignedInWindow w(app.arguments());
    if (!w.signIn()) return 1;
    SettingsScreen* hub = desktopHub(w);
    if (!hub) {
        std::fprintf(stderr, "no hub\n");
        return 1;
    }
    AccountSettingsDialog* dialog = openFromRow(hub, w.window());
    if (!dialog) {
        std::fprintf(stderr, "no account dialog\n");
        return 1;
    }
    w.save(QStringLiteral("account_settings_pc"));
    dialog->nameField()->setText(QStringLiteral("Pedro del Sur"));
    switchOf(dialog->followingRow())->click();
    w.save(QStringLiteral("account_settings_pc_edited"));
    dialog->saveButton()->click();
    w.save(QStringLiteral("account_settings_pc_saved"), 1500);
    shots::clearRoutes();

    // At the phone size the hub is a page of the profile; the dialog is the
    // same, opened over the narrow window.
    if (!w.setMode(AppDisplayMode::mobile)) return 1;
    auto* page = new SettingsScreen(QStringLiteral("5"), ServiceRegistry::of(&w.window()).get<VexaService>(), nullptr, true);
    w.openPage(page);
    shots::waitFor([&] { return page->startupFinished(); });
    if (!openFromRow(page, w.window())) return 1;
    w.save(QStringLiteral("account_settings_mobile"));
    shots::clearRoutes();
    return 0;
}
