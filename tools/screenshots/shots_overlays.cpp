// What shows over every screen: the shared-song dialog of an opened link and
// the offline banner, at the three display-mode sizes, after a real sign-in
// against the stand-in.
#include "real_window.h"

#include "core/deep_link_receiver.h"
#include "services/network_health_service.h"
#include "widgets/shared_content_dialog.h"

int main(int argc, char** argv) {
    shots::FreshHome home;
    QApplication app(argc, argv);
    shots::SignedInWindow w(app.arguments());
    if (!w.signIn()) return 1;

    w.saveAtModeSizes(QStringLiteral("shared_song_dialog"), [&](AppDisplayMode) -> Route* {
        shots::clearRoutes();
        DeepLinkReceiver::instance().deliver(QStringLiteral("vexamusic://share/cancionDemo-1"));
        shots::waitFor([&] { return w.window().findChild<SharedContentDialog*>() != nullptr; });
        shots::settle(1200);  // the cover from the stand-in
        return nullptr;
    });
    shots::clearRoutes();

    NetworkHealthService::instance().setManualOfflineOnly(true);
    w.saveAtModeSizes(QStringLiteral("offline_banner_manual"), nullptr);
    NetworkHealthService::instance().setManualOfflineOnly(false);
    return 0;
}
