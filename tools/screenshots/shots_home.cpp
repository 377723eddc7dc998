// The phone home (phone size, a narrow desktop window, the compact width and
// the wide desktop page) and the explore page at the three display-mode
// sizes, after a real sign-in. The signed-in user has a listening history:
// the stand-in answers its most played and recent songs from the catalogue.
#include "real_window.h"
#include "screens/explorar_screen.h"
#include "screens/home_screen.h"
#include "standin_catalogue.h"

namespace {
Json songsOf(StandinServer& server, int from, int count, int playsFrom) {
    Json list = Json::array();
    const QList<Json> songs = server.catalogue().mostPlayedSongs(from + count);
    for (int i = from; i < songs.size(); ++i) {
        Json s = songs[i];
        if (playsFrom > 0) s["total_reproducciones"] = playsFrom - i * 3;
        list.push_back(s);
    }
    return Json{{"success", true}, {"canciones", list}};
}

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
    StandinServer& server = w.server();
    const Json most = songsOf(server, 0, 8, 48);
    const Json recent = songsOf(server, 4, 10, 0);
    server.on("GET", QStringLiteral("/api/v3/usuario/mas-escuchadas"),
              [most](StandinRequest&) { return StandinReply::json(most); });
    server.on("GET", QStringLiteral("/api/v3/usuario/recientes"),
              [recent](StandinRequest&) { return StandinReply::json(recent); });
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
