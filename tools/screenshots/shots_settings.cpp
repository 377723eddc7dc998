// The settings hub and its pages after a real sign-in: the hub in the full
// desktop shell with the glass look off and on, the look, skin and network
// pages, the reports sheet, the crossfade menu, and the hub as the economy
// shell's and the phone shell's page.
#include "core/service_registry.h"
#include "real_window.h"
#include "screens/desktop/desktop_shell.h"
#include "screens/desktop/economy_desktop_shell.h"
#include "screens/settings/interface_settings_screen.h"
#include "screens/settings/my_reports_sheet.h"
#include "screens/settings/network_playback_settings_screen.h"
#include "screens/settings/player_skin_settings_screen.h"
#include "screens/settings_screen.h"
#include "screens/social_profile_screen.h"
#include "services/liquid_glass_controller.h"
#include "standin_server.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

namespace {
// Polls until a visible T turns up under the window. The lambda stores its find in page on each
// poll, so a wait that ends without a match returns null, and callers have to test the result
// before using it.
template <class T>
T* shownPage(QWidget& window) {
    T* page = nullptr;
    shots::waitFor([&] { return (page = shots::visibleChild<T>(window)) != nullptr; });
    return page;
}
}  // namespace

int main(int argc, char** argv) {
    // Declared before the application and the window, so it is destroyed after both of them.
    shots::FreshHome home;
    QApplication app(argc, argv);
    // Set before the window exists, so each hub built below finds the name already in place.
    SettingsScreen::setDeveloperAccountNameForTests(QStringLiteral("pedro"));
    shots::SignedInWindow w(app.arguments());
    if (!w.signIn()) return 1;
    // One controller serves the whole run. Each block below that turns the glass on turns it off
    // again, so the next page starts without it.
    auto glass = ServiceRegistry::of(&w.window()).get<LiquidGlassController>();

    if (!w.setMode(AppDisplayMode::pc)) return 1;
    auto* desktop = shots::visibleChild<DesktopShell>(w.window());
    if (!desktop) return 1;
    // The shell builds the page itself, and the hub is then looked up among the visible widgets.
    // That way the shots show it where the shell places it.
    desktop->_openSection(6);
    SettingsScreen* hub = shownPage<SettingsScreen>(w.window());
    if (!hub) {
        std::fprintf(stderr, "no hub\n");
        return 1;
    }
    shots::waitFor([&] { return hub->startupFinished(); });
    // Switched off explicitly, so the first shot does not depend on the state the controller
    // starts in.
    glass->setEnabled(false);
    w.save(QStringLiteral("settings_hub_pc_glass_off"));
    glass->setEnabled(true);
    w.save(QStringLiteral("settings_hub_pc_glass_on"));
    hub->scrollArea()->verticalScrollBar()->setValue(hub->scrollArea()->verticalScrollBar()->maximum());
    w.save(QStringLiteral("settings_hub_pc_glass_on_bottom"));
    // The scroll position is left at the bottom, so this shot and the one before it differ only in
    // the glass.
    glass->setEnabled(false);
    w.save(QStringLiteral("settings_hub_pc_bottom"));
    // The menu has to stay open through the save. The routes are cleared right after it, so the
    // next page does not open over the menu.
    hub->crossfadePill()->click();
    w.save(QStringLiteral("settings_crossfade_menu"));
    shots::clearRoutes();

    // openPage() returns the route that closePage() needs. The variable r is reused for three
    // pages, so each must be closed before the next one overwrites it.
    Route* r = w.openPage(new InterfaceSettingsScreen);
    w.save(QStringLiteral("settings_interface_pc"));
    // No pointer to the new screen was kept, so it is looked up again to reach its scroll area.
    if (auto* page = shots::visibleChild<InterfaceSettingsScreen>(w.window())) {
        page->scrollArea()->verticalScrollBar()->setValue(page->scrollArea()->verticalScrollBar()->maximum());
        w.save(QStringLiteral("settings_interface_pc_bottom"));
    }
    glass->setEnabled(true);
    w.save(QStringLiteral("settings_interface_pc_bottom_glass_on"));
    glass->setEnabled(false);
    w.closePage(r);

    r = w.openPage(new PlayerSkinSettingsScreen);
    w.save(QStringLiteral("settings_player_skin_pc"));
    w.closePage(r);

    r = w.openPage(new NetworkPlaybackSettingsScreen);
    // Without this wait the shot could catch the page before its first refresh has finished.
    if (auto* page = shots::visibleChild<NetworkPlaybackSettingsScreen>(w.window()))
        shots::waitFor([&] { return page->refreshedOnce(); });
    w.save(QStringLiteral("settings_network_pc"));
    if (auto* page = shots::visibleChild<NetworkPlaybackSettingsScreen>(w.window())) {
        // The maximum is read after the refresh wait, so whatever the refresh added to the page's
        // height counts.
        page->scrollArea()->verticalScrollBar()->setValue(page->scrollArea()->verticalScrollBar()->maximum());
        w.save(QStringLiteral("settings_network_pc_bottom"));
    }
    w.closePage(r);

    // The demo account has reports of its own: an account without any.
    w.server().on("GET", QStringLiteral("/api/v3/usuario/reportes"),
                  [](StandinRequest&) { return StandinReply::json(Json{{"reportes", Json::array()}}); });
    // The empty reply has to be registered before the sheet opens and asks for its reports. The
    // hub pointer is still good here because the display mode has not changed since it was found;
    // it is not used after the mode changes further down.
    showMyReports(hub);
    if (auto* sheet = shownPage<MyReportsSheet>(w.window())) {
        // Leaving Loading is enough to go on, whichever state follows, a failed load included.
        shots::waitFor([&] { return sheet->state() != MyReportsSheet::State::Loading; });
        w.save(QStringLiteral("settings_my_reports_empty_pc"));
    }
    shots::clearRoutes();
    // Reports in every state, one of them expanded.
    w.server().on("GET", QStringLiteral("/api/v3/usuario/reportes"), [](StandinRequest&) {
        Json list = Json::array();
        // Appends one report to the list captured by reference. The id is the list's size before
        // the append plus one, so the four calls below give ids 1 to 4.
        const auto report = [&list](const char* song, const char* reason, const char* details, const char* state,
                                    const char* answer, const char* date) {
            std::string text = std::string("Motivo: ") + reason + "\n";
            // Empty details leave the line out: the first report gets a "Motivo: Audio cortado"
            // line and a details line, the second only "Motivo: Letra incorrecta".
            if (*details) text += std::string("Detalles adicionales: ") + details + "\n";
            Json r{{"id", int(list.size()) + 1},
                   {"titulo", std::string("[Reporte] Canción '") + song + "' reportada"},
                   {"descripcion", text},
                   {"etiquetas", "id:1"},
                   {"estado", state},
                   {"respuesta_admin", answer}};
            // An empty date leaves the key out instead of sending an empty string, so "Luz de
            // Faro" arrives with no "fecha" at all.
            if (*date) r["fecha"] = date;
            list.push_back(r);
        };
        // The four calls cover four states and three date cases: the HTTP style, none, and ISO
        // 8601. Only this first report has both details and an answer.
        report("Bailando con la Sombra", "Audio cortado", "Se corta al minuto 2.", "Cerrado",
               "Subimos de nuevo el archivo. Gracias por avisar.", "Tue, 02 Jan 2024 18:05:00 GMT");
        report("Marea Alta", "Letra incorrecta", "", "En curso", "", "Fri, 15 Mar 2024 09:30:00 GMT");
        report("Luz de Faro", "Otro", "", "Pendiente", "", "");
        report("Noche Clara", "Duplicada", "", "Rechazado", "", "2024-03-20T10:00:00Z");
        return StandinReply::json(Json{{"reportes", list}});
    });
    showMyReports(hub);
    if (auto* sheet = shownPage<MyReportsSheet>(w.window())) {
        shots::waitFor([&] { return sheet->state() != MyReportsSheet::State::Loading; });
        // Expands row 0 before the save. The model is tested first because the wait above does not
        // promise that the load succeeded.
        if (sheet->model()) sheet->model()->toggle(0);
        w.save(QStringLiteral("settings_my_reports_pc"));
    }
    shots::clearRoutes();

    // The economy shell's page, from its rail.
    if (w.setMode(AppDisplayMode::economy)) {
        // From here on, a mode that cannot be set or a widget that is not found just skips its
        // shots and the run still returns 0, while the desktop part above returns 1 for a missing
        // shell or hub.
        if (auto* economy = shots::visibleChild<EconomyDesktopShell>(w.window())) {
            // The button is recognised by its Spanish tooltip, so rewording that text would leave
            // the settings page unopened.
            for (auto* b : economy->findChildren<QAbstractButton*>())
                if (b->toolTip() == QStringLiteral("Ajustes")) {
                    b->click();
                    // Stops right after the click: the list is a snapshot, and switching pages may
                    // delete buttons that are still in it.
                    break;
                }
            if (SettingsScreen* page = shownPage<SettingsScreen>(w.window())) {
                shots::waitFor([&] { return page->startupFinished(); });
                w.save(QStringLiteral("settings_hub_economy"));
            }
        }
        shots::clearRoutes();
    }
    // The phone shell: the profile leads to the hub.
    if (w.setMode(AppDisplayMode::mobile)) {
        // The tab change is started without being awaited; shownPage() does the waiting for the
        // profile to appear.
        detach(w.shell()->_onTabChanged(5));
        if (auto* profile = shownPage<SocialProfileScreen>(w.window())) {
            if (profile->settingsButton()) profile->settingsButton()->click();
            if (SettingsScreen* page = shownPage<SettingsScreen>(w.window())) {
                shots::waitFor([&] { return page->startupFinished(); });
                w.save(QStringLiteral("settings_hub_mobile"));
                glass->setEnabled(true);
                w.save(QStringLiteral("settings_hub_mobile_glass_on"));
                glass->setEnabled(false);
            }
        }
        // Takes down what the profile opened, so the pages below are shown over the shell and not
        // over the hub.
        shots::clearRoutes();
        Route* skins = w.openPage(new PlayerSkinSettingsScreen);
        w.save(QStringLiteral("settings_player_skin_mobile"));
        w.closePage(skins);
        Route* look = w.openPage(new InterfaceSettingsScreen);
        w.save(QStringLiteral("settings_interface_mobile"));
        w.closePage(look);
    }
    return 0;
}
