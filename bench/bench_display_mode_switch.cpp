// Switching the display mode after a real sign-in: the title bar's mode
// change rebuilds only the navigator's first route (title bar, session gate,
// shell). Measures, over several rounds of pc -> economy -> mobile -> pc on a
// 1280 x 720 window, the time until the new first route is built and the
// time until the new shell of the signed-in user is on screen, in process
// against the stand-in of the service.
//
// With "--screenshots DIR" it also saves what the user sees: every shell at
// the three display-mode window sizes (1280 x 720, 1100 x 750, 430 x 932)
// with the glass look off and on, a current song in the mini player, and the
// desktop page kit with a grid of the stand-in's songs. Run it under an X
// server (xvfb-run -a, QT_QPA_PLATFORM=xcb) for real windows.
#include "core/navigator.h"
#include "core/service_registry.h"
#include "auth/login_screen.h"
#include "main.h"
#include "platform/detach.h"
#include "platform/json.h"
#include "reproductores/playback_controller.h"
#include "screens/desktop/desktop_page_scaffold.h"
#include "screens/desktop/desktop_song_grid.h"
#include "screens/mobile_app_tutorial.h"
#include "screens/screen_manager.h"
#include "services/liquid_glass_controller.h"
#include "services/window_layout_mode_controller.h"
#include "servicios/vexa_services.h"
#include "standin_server.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QCoro/QCoroTask>
#include <algorithm>
#include <cstdio>

namespace {
// Polls instead of blocking: the condition is tested first, so one that already holds returns
// without running any event, and between tests the loop gets slices of up to 5 ms. Whatever the
// condition waits for is delivered on this same thread, so a plain sleep would never see it
// change. Returns false once more than ms milliseconds have passed.
template <class F>
bool waitFor(F done, int ms = 15000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Runs the event loop for the whole time, with no condition to end it early, so timers, animations
// and replies go on as they would for a user.
void settle(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// A widget is visible only if its ancestors are too, so a manager inside a hidden page is passed
// over. Null means none is on screen, as before the sign-in; the pointer is only borrowed and can
// go stale at the next mode change.
ScreenManager* signedInRoot(QWidget* window) {
    for (ScreenManager* m : window->findChildren<ScreenManager*>())
        if (m->isVisible()) return m;
    return nullptr;
}

// The width counts as well as the mode, so callers pass the width the window has, or is being
// given, for that switch.
ScreenManager::Shell expectedShell(AppDisplayMode mode, int width) { return ScreenManager::chooseShell(mode, width); }

SongList standinSongs() {
    SongList songs;
    bool done = false;
    // The coroutine takes its targets as parameters because those are copied into its frame.
    // Captures would live in the lambda object, a temporary that is gone once this statement ends,
    // while the coroutine is still suspended.
    auto task = [](SongList* out, bool* done) -> QCoro::Task<void> {
        auto api = VexaService::create();
        auto call = api->buscarCancionesPagina(30, QStringLiteral("a"), 0);
        const Result<Json> r = co_await call;
        // A failed request leaves the list empty but still ends the wait, so callers have to
        // handle an empty result.
        if (r) {
            const Json& body = r.value();
            // The body may be a bare array or an object holding the array under one of these keys;
            // for {"songs": [...]} the inner array is taken. If several keys hold arrays the last
            // one in this order wins, and any other shape gives no songs.
            Json list = body.is_array() ? body : Json::array();
            for (const char* key : {"canciones", "songs", "data", "results"})
                if (body.is_object() && body.contains(key) && body[key].is_array()) list = body[key];
            *out = Song::listFromJson(list);
        }
        *done = true;
    }(&songs, &done);
    waitFor([&] { return done; });
    return songs;
}

QString modeName(AppDisplayMode m) {
    return m == AppDisplayMode::pc ? QStringLiteral("pc") : m == AppDisplayMode::economy ? QStringLiteral("economy")
                                                                                         : QStringLiteral("mobile");
}
}  // namespace

int main(int argc, char** argv) {
    // Declared before the application, the server and the window, so it is destroyed after them
    // and the folders outlast everything that may still write there. The variables are set before
    // QApplication exists, so paths looked up from then on fall inside it.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toUtf8());
    QApplication app(argc, argv);
    QString shotDir;
    const QStringList args = app.arguments();
    const int at = int(args.indexOf(QStringLiteral("--screenshots")));
    // If the option comes last with no folder after it, shotDir stays empty and the screenshot
    // part is skipped.
    if (at >= 0 && at + 1 < args.size()) shotDir = args[at + 1];

    StandinServer server;
    if (server.start(0) == 0) {
        std::fprintf(stderr, "the stand-in did not start\n");
        return 1;
    }
    // The address is known only once the server runs, and it has to be in place before app::start
    // builds the application.
    qputenv("VEXA_BASE_URL", server.apiBaseUrl().toUtf8());
    qputenv("VEXA_MEDIA_ACCESS_TOKEN", "STANDINMEDIATOKEN001");

    QWidget window;
    window.resize(1280, 720);
    window.show();
    app::start({}, &window);

    // A real sign-in through the sign-in screen.
    LoginScreen* login = nullptr;
    // The condition itself stores the pointer, so after a successful wait login is the visible
    // screen that the lines below fill in.
    if (!waitFor([&] { return (login = window.findChild<LoginScreen*>()) && login->isVisible(); })) {
        std::fprintf(stderr, "no sign-in screen\n");
        return 1;
    }
    login->userField(LoginScreen::SignIn)->setText(QStringLiteral("pedro"));
    login->passwordField(LoginScreen::SignIn)->setText(QStringLiteral("pedro999"));
    QTest::mouseClick(login->actionButton(LoginScreen::SignIn), Qt::LeftButton);
    if (!waitFor([&] { return signedInRoot(&window) != nullptr; }, 30000)) {
        std::fprintf(stderr, "the sign-in did not reach the signed-in shell\n");
        return 1;
    }
    // Lets work left over from the sign-in run out, so it is not charged to the first measured
    // switch.
    settle(500);

    // Starting at economy and ending at pc makes each step a real change, also from one round to
    // the next. Eight rounds of three give 24 samples in each list.
    const QList<AppDisplayMode> cycle{AppDisplayMode::economy, AppDisplayMode::mobile, AppDisplayMode::pc};
    std::vector<double> built, shown;
    const int rounds = 8;
    for (int round = 0; round < rounds; ++round) {
        for (AppDisplayMode mode : cycle) {
            // Taken before the switch: the old shell can still be visible and of the expected
            // kind, and comparing with this pointer keeps it from passing as the new one.
            ScreenManager* before = signedInRoot(&window);
            QElapsedTimer t;
            t.start();
            WindowLayoutModeController::setMode(mode);
            // Covers only what setMode does before it returns. The same timer runs on, so the
            // second time includes this one.
            built.push_back(t.nsecsElapsed() / 1e6);
            const bool ok = waitFor([&] {
                ScreenManager* m = signedInRoot(&window);
                return m && m != before && m->shell() == expectedShell(mode, window.width()) && m->shellWidget() &&
                       m->shellWidget()->isVisible();
            });
            QCoreApplication::processEvents();  // the frame that shows it
            shown.push_back(t.nsecsElapsed() / 1e6);
            if (!ok) {
                std::fprintf(stderr, "mode %s: the new shell did not appear\n", qPrintable(modeName(mode)));
                return 1;
            }
            // Outside both measured times; late work from this switch stays out of the next.
            settle(50);
        }
    }
    // Takes the samples by value, so sorting leaves the caller's order alone. The list must not be
    // empty. The median is the element at size / 2: index 12 of 24 switches, index 2 of 5 runs.
    auto report = [](const char* what, std::vector<double> v, const char* unit = "switches") {
        std::sort(v.begin(), v.end());
        std::printf("%s: min %.1f ms, median %.1f ms, max %.1f ms (%zu %s)\n", what, v.front(), v[v.size() / 2],
                    v.back(), v.size(), unit);
    };
    report("display-mode switch, first route rebuilt", built);
    report("display-mode switch, new signed-in shell on screen", shown);

    // A song grid over 10,000 songs (a large favourites list) builds only
    // the cards it shows: time until it is laid out and drawn.
    {
        // The songs are made once, before any timer starts, so the runs time the grid alone.
        SongList many;
        many.reserve(10000);
        for (int i = 0; i < 10000; ++i) {
            Song::Init init;
            init.id = QString::number(i + 1);
            init.title = QStringLiteral("Canción %1").arg(i + 1);
            init.artist = QStringLiteral("Artista");
            many << Song::make(init);
        }
        std::vector<double> opens;
        for (int run = 0; run < 5; ++run) {
            QElapsedTimer t;
            t.start();
            auto* grid = new DesktopSongGridSection(QStringLiteral("Favoritos"), QStringLiteral("Todos"), many,
                                                    QStringLiteral("5"));
            // The grid gets the full height its 10,000 songs need, not that of a window.
            grid->resize(1200, grid->heightForWidth(1200));
            grid->show();
            // Draws at once instead of queueing a paint, so the time includes the drawing. The
            // grid has no parent, hence the delete after the sample is taken.
            grid->repaint();
            opens.push_back(t.nsecsElapsed() / 1e6);
            delete grid;
        }
        report("song grid over 10,000 songs, built and drawn", opens, "runs");
    }

    if (!shotDir.isEmpty()) {
        QDir().mkpath(shotDir);
        const SongList songs = standinSongs();
        if (!songs.isEmpty()) {
            detach(PlaybackController::instance().playSong(songs.first(), 0, songs));
        }
        settle(2500);
        auto glass = ServiceRegistry::global().get<LiquidGlassController>();
        const QList<QSize> sizes{QSize(1280, 720), QSize(1100, 750), QSize(430, 932)};
        // Two glass states, three modes and three sizes give 18 shell pictures, such as
        // shell_pc_1280x720_glass-off.png. Each mode is taken at all three sizes, not just the one
        // that suits it.
        for (bool on : {false, true}) {
            glass->setEnabled(on);
            for (AppDisplayMode mode : {AppDisplayMode::pc, AppDisplayMode::economy, AppDisplayMode::mobile}) {
                WindowLayoutModeController::setMode(mode);
                for (const QSize& size : sizes) {
                    window.resize(size);
                    // The result is not checked: after a timeout the picture is still taken and
                    // the run goes on.
                    waitFor([&] {
                        ScreenManager* m = signedInRoot(&window);
                        return m && m->shell() == expectedShell(mode, size.width());
                    });
                    settle(900);
                    const QString name = QStringLiteral("shell_%1_%2x%3_glass-%4.png")
                                             .arg(modeName(mode))
                                             .arg(size.width())
                                             .arg(size.height())
                                             .arg(on ? QStringLiteral("on") : QStringLiteral("off"));
                    window.grab().save(QDir(shotDir).filePath(name));
                    std::printf("saved %s\n", qPrintable(name));
                }
            }
            // The phone shell on the explore place (its segments), and the
            // tutorial over everything.
            WindowLayoutModeController::setMode(AppDisplayMode::mobile);
            window.resize(430, 932);
            waitFor([&] { return signedInRoot(&window) != nullptr; });
            settle(300);
            // Looked up again because the mode change may have replaced the manager; null if the
            // wait above timed out.
            if (ScreenManager* m = signedInRoot(&window)) detach(m->_onTabChanged(1));
            settle(600);
            window.grab().save(QDir(shotDir).filePath(
                QStringLiteral("shell_mobile_explore_430x932_glass-%1.png").arg(on ? QStringLiteral("on") : QStringLiteral("off"))));
            // Only in the first pass: these file names carry no glass state, so a second pass
            // would overwrite them.
            if (!on) {
                auto* tutorial = new MobileAppTutorial([] {});
                Route* tutorialRoute = rootNavigatorKey()->push(tutorial, RouteKind::Page);
                settle(300);
                window.grab().save(QDir(shotDir).filePath(QStringLiteral("tutorial_page1_430x932.png")));
                // Pages count from zero, so 4 is the one saved as page5.
                tutorial->goToPage(4);
                settle(600);
                window.grab().save(QDir(shotDir).filePath(QStringLiteral("tutorial_page5_430x932.png")));
                rootNavigatorKey()->removeRoute(tutorialRoute);
                settle(200);
            }
            // The desktop page kit with a grid of the stand-in's songs.
            WindowLayoutModeController::setMode(AppDisplayMode::pc);
            window.resize(1280, 720);
            settle(300);
            DesktopPageScaffold::Config config;
            config.title = QStringLiteral("Para ti");
            config.subtitle = QStringLiteral("Canciones del catálogo");
            config.icon = QStringLiteral("music-note");
            auto* body = new DesktopSongGridSection(QStringLiteral("Recomendadas"), QStringLiteral("Según lo que escuchas"),
                                                    songs, QStringLiteral("5"));
            // A plain widget without a layout, so nothing sizes the grid inside it; that is done
            // by hand further down.
            auto* scroll = new QWidget;
            body->setParent(scroll);
            config.body = scroll;
            auto* page = new DesktopPageScaffold(config);
            Route* route = rootNavigatorKey()->push(page, RouteKind::Page);
            settle(300);
            // Has to come after the push and the wait, when the page has given this widget its
            // real width; the grid's height follows from that width.
            body->setGeometry(0, 0, scroll->width(), body->heightForWidth(scroll->width()));
            settle(2000);
            window.grab().save(QDir(shotDir).filePath(
                QStringLiteral("kit_song_grid_1280x720_glass-%1.png").arg(on ? QStringLiteral("on") : QStringLiteral("off"))));
            // Takes the page away again so the next glass pass photographs the shell and not this
            // page.
            rootNavigatorKey()->removeRoute(route);
            settle(200);
        }
    }
    return 0;
}
