#pragma once
// The whole UI root (the real first page under the overlays) in a host
// widget with a registry of its own, so every test function starts with
// fresh settings and a connectivity service driven by hand.
#include "auth/auth_wrapper.h"
#include "core/desktop_window_manager.h"
#include "core/navigator.h"
#include "core/service_registry.h"
#include "screens/tessu_music_app.h"
#include "services/connectivity_service.h"
#include "services/liquid_glass_controller.h"
#include "servicios/settings_notifier.h"
#include "servicios/vexa_services.h"
#include "support/recording_window_manager.h"
#include "support/test_env.h"
#include "theme/app_color_notifier.h"
#include "theme/app_theme.h"
#include "widgets/snack_bar_host.h"

#include <QVBoxLayout>
#include <QWidget>

struct OverlayHost {
    ServiceRegistry registry;
    std::shared_ptr<SettingsNotifier> settings = std::make_shared<SettingsNotifier>();
    ManualConnectivitySource* source = new ManualConnectivitySource();
    std::shared_ptr<ConnectivityService> connectivity = std::make_shared<ConnectivityService>(source);
    QWidget host;
    TessuMusicAppWrapper* root = nullptr;

    explicit OverlayHost(QSize size = QSize(1280, 720)) {
        await(settings->loadFromPrefs());
        registry.addInstance(std::make_shared<AppColorNotifier>());
        registry.addInstance(std::make_shared<LiquidGlassController>(false));
        registry.addInstance<DesktopWindowManager>(std::make_shared<RecordingWindowManager>());
        registry.add<VexaService>([] { return VexaService::create(); });
        registry.addInstance(connectivity);
        registry.addInstance(settings);
        registry.add<AppThemeController>([] { return std::make_shared<AppThemeController>(); });
        registry.attachTo(&host);
        auto* layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        root = new TessuMusicAppWrapper(&host);
        layout->addWidget(root);
        host.resize(size);
        host.show();
    }
    ~OverlayHost() { connectivity->dispose(); }
    TessuMusicApp* app() const { return root->app(); }
    // The session gate has left its loading view (the sign-in page, without a session).
    bool waitForFirstPage() const {
        return waitUntil([&] {
            MainWithCustomBar* frame = app()->mainFrame();
            return frame && frame->authWrapper()->view() == AuthWrapper::View::Login;
        });
    }
    AppNavigator* navigator() const { return app()->navigator(); }
    // The banners are built once the window's first frame is painted.
    template <class T> T* overlay() const {
        T* found = nullptr;
        waitUntil([&] { return (found = app()->findChild<T*>()) != nullptr; });
        return found;
    }
    // The content of the top route when it is a dialog of type T.
    template <class T> T* topDialog() const {
        Route* top = navigator()->top();
        return top && top->kind() == RouteKind::Dialog ? qobject_cast<T*>(top->content()) : nullptr;
    }
};
