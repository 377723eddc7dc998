#pragma once
// The real client in a test's top-level window, signed in through its own
// sign-in screen against the stand-in: the window's shell at a display mode
// and size, and the shell's places opened the way their controls open them.
#include "auth/login_screen.h"
#include "core/navigator.h"
#include "platform/detach.h"
#include "platform/http.h"
#include "screens/desktop/desktop_shell.h"
#include "screens/desktop/economy_desktop_shell.h"
#include "screens/screen_manager.h"
#include "services/network_health_service.h"
#include "services/window_layout_mode_controller.h"
#include "standin_catalogue.h"
#include "support/playback_rig.h"
#include "support/shell_places.h"
#include "support/test_env.h"

#include <QAbstractButton>
#include <QtTest>

namespace signed_in_window {
// For initTestCase: no case is about the server's time limits (a machine
// busy on every core must not turn a slow answer into a failed load), a
// fresh stand-in, the engine on scripted players.
inline bool prepare(PlaybackRig& rig) {
    Http::setTimeScaleForTests(4.0);
    TestEnv::server();
    TestEnv::resetAll();
    NetworkHealthService::resetForTests();
    WindowLayoutModeController::resetForTests();
    if (!rig.setUp()) return false;
    TestEnv::server().on("GET", QStringLiteral("/api/v3/usuario/mas-escuchadas"),
                         [](StandinRequest&) { return StandinReply::json(mostPlayedAnswer()); });
    return true;
}

inline ScreenManager* manager(QWidget* window) {
    for (ScreenManager* m : window->findChildren<ScreenManager*>())
        if (m->isVisible()) return m;
    return nullptr;
}

// Signs in as pedro through the sign-in screen, unless already signed in,
// then gives the window the mode and size and waits for the matching shell.
inline bool showShell(QWidget* window, AppDisplayMode mode, QSize size) {
    if (AppNavigator* nav = rootNavigatorKey())
        while (nav->depth() > 1) nav->pop();
    if (!manager(window)) {
        auto* screen = window->findChild<LoginScreen*>();
        if (!screen) return false;
        screen->userField(LoginScreen::SignIn)->setText(QStringLiteral("pedro"));
        screen->passwordField(LoginScreen::SignIn)->setText(QStringLiteral("pedro999"));
        QTest::mouseClick(screen->actionButton(LoginScreen::SignIn), Qt::LeftButton);
        if (!waitUntil([&] { return manager(window) != nullptr; }, 30000)) return false;
    }
    window->resize(size);
    WindowLayoutModeController::setMode(mode);
    const ScreenManager::Shell wanted = ScreenManager::chooseShell(mode, size.width());
    return waitUntil([&] {
        ScreenManager* m = manager(window);
        return m && m->shell() == wanted && m->shellWidget() && m->shellWidget()->isVisible();
    }, 15000);
}

// Opens place `place` of the shown shell, nothing pushed over it.
inline void openPlace(QWidget* window, int place) {
    AppNavigator* nav = rootNavigatorKey();
    while (nav && nav->depth() > 1) nav->pop();
    if (ScreenManager* m = manager(window)) openShellPlace(m, place);
}
}  // namespace signed_in_window
