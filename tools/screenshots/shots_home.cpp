// The phone home (phone size, a narrow desktop window, the compact width and
// the wide desktop page) and the explore page at the three display-mode
// sizes, after a real sign-in as the demo account, whose listening history
// (the stand-in's data/history.json) fills the most played and recent songs.
#include "real_window.h"
#include "screens/explorar_screen.h"
#include "screens/home_screen.h"

namespace {
QString signedInUser() {
    QString user;
    bool done = false;
    auto task = [](QString* out, bool* done) -> QCoro::Task<void> {
        auto api = VexaService::create();
        *out = co_await api->getSavedSelectedUser();
        *done = true;
    }(&user, &done);
    shots::waitFor([&] { return done; });
    return user;
}
}  // namespace

int main(int argc, char** argv) {
    shots::FreshHome home;
    QApplication app(argc, argv);
    shots::SignedInWindow w(app.arguments());
    if (!w.signIn()) return 1;
    const QString user = signedInUser();

    auto openHome = [&](AppDisplayMode) -> Route* {
        Route* r = w.openPage(new HomeScreen(user));
        shots::settle(1500);
        return r;
    };
    // The phone home: the phone shell's size, the compact width and a
    // desktop window narrower than the desktop page.
    if (w.setMode(AppDisplayMode::mobile)) {
        Route* r = openHome(AppDisplayMode::mobile);
        w.save(QStringLiteral("home_mobile"));
        shots::settle(200);
        w.closePage(r);
    }
    if (w.setMode(AppDisplayMode::mobile, QSize(390, 844))) {
        Route* r = openHome(AppDisplayMode::mobile);
        w.save(QStringLiteral("home_mobile_compact"));
        w.closePage(r);
    }
    if (w.setMode(AppDisplayMode::pc, QSize(900, 760))) {
        Route* r = openHome(AppDisplayMode::pc);
        w.save(QStringLiteral("home_pc_narrow"));
        w.closePage(r);
    }
    if (w.setMode(AppDisplayMode::pc)) {
        Route* r = openHome(AppDisplayMode::pc);
        w.save(QStringLiteral("home_pc_wide"));
        w.closePage(r);
    }

    w.saveAtModeSizes(QStringLiteral("explore"), [&](AppDisplayMode) -> Route* {
        Route* r = w.openPage(new ExplorarScreen(user));
        shots::settle(1500);
        return r;
    });
    return 0;
}
