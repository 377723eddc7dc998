#pragma once
#include "core/app_hooks.h"
#include "core/desktop_window_setup.h"

#include <QCoro/QCoroTask>
#include <QStringList>
#include <memory>

class AppColorNotifier;
class LiquidGlassController;
class SettingsNotifier;
class DesktopWindowManager;

// What the deferred bootstrap works on; the entry routine fills it.
struct BootstrapContext {
    AppColorNotifier* colors = nullptr;
    LiquidGlassController* glass = nullptr;
    SettingsNotifier* settings = nullptr;
    DesktopWindowManager* windowManager = nullptr;  // none: no desktop window to set up
    AppHooks* hooks = nullptr;
    QString appVersion;
};

struct BootstrapReport {
    QString stage1Error;  // empty when stage 1 completed
    QString stage2Error;
    bool stage3Ran = false;  // the presence reports were started (only once they exist)
    std::shared_ptr<DesktopWindowPersistence> windowPersistence;
};

// Loads everything stored on disk or on the server after the first frame,
// in three stages: the eleven parallel loads and the playback wiring; the
// desktop window and the media controls; the presence reports. A failure in
// stage 1 or 2 is logged and skips the rest of that stage only.
QCoro::Task<BootstrapReport> _bootstrapDeferredStartup(BootstrapContext context);

// At every change notification of the settings, whatever changed, the
// remote receiver switch is applied again with the current value.
void followReceiverSetting(SettingsNotifier* settings, AppHooks* hooks);

// Reads "player_volume" (missing: 1.0), clamps it to 0..1 and applies it.
QCoro::Task<void> _initGlobalVolume(AppHooks* hooks);
double storedPlayerVolume();
