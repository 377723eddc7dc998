// What shows over every screen, after a real sign-in against the stand-in:
// the received-content dialog of an opened link (a song at the three
// display-mode sizes; each other kind of share and a song being tried at the
// desktop size) and the offline banner.
#include "real_window.h"

#include "core/deep_link_receiver.h"
#include "services/network_health_service.h"
#include "widgets/shared_content_dialog.h"

namespace {
// The dialog on top (closed ones may linger until their deferred deletion).
SharedContentDialog* topSharedDialog() {
    AppNavigator* nav = rootNavigatorKey();
    Route* top = nav ? nav->top() : nullptr;
    return top ? qobject_cast<SharedContentDialog*>(top->content()) : nullptr;
}
}  // namespace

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

    // The received-content dialog for each kind of share, at the desktop size.
    if (w.setMode(AppDisplayMode::pc)) {
        for (const char* token : {"listaDemo_2", "resumenDemo", "otroDemo"}) {
            shots::clearRoutes();
            DeepLinkReceiver::instance().deliver(QStringLiteral("vexamusic://share/") + QString::fromLatin1(token));
            shots::waitFor([&] { return topSharedDialog() != nullptr; });
            w.save(QStringLiteral("shared_dialog_") + QString::fromLatin1(token), 1500);
        }
        // A song being tried: the way back is offered.
        shots::clearRoutes();
        DeepLinkReceiver::instance().deliver(QStringLiteral("vexamusic://share/cancionDemo-1"));
        shots::waitFor([&] { return topSharedDialog() != nullptr; });
        if (SharedContentDialog* d = topSharedDialog()) {
            d->playButton()->click();
            shots::waitFor([&] { return d->isTried() && !d->isBusy(); });
        }
        w.save(QStringLiteral("shared_dialog_song_tried"), 1500);
        if (SharedContentDialog* d = topSharedDialog()) d->closeButton()->click();
        shots::settle(600);
    }
    shots::clearRoutes();

    NetworkHealthService::instance().setManualOfflineOnly(true);
    w.saveAtModeSizes(QStringLiteral("offline_banner_manual"), nullptr);
    NetworkHealthService::instance().setManualOfflineOnly(false);
    return 0;
}
