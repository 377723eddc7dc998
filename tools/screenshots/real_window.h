#pragma once
// The real client in a real window for screenshots: a throw-away home
// folder, the stand-in of the service in process, the app started into a
// top-level window, a real sign-in through the sign-in screen, and helpers
// to switch the display mode and window size, open a page over the shell
// and save what is on screen. Run the programs through scripts/screenshots
// (an X server of its own and an unlocked keyring in a private D-Bus
// session), which hands them the folder to write into.
#include "auth/login_screen.h"
#include "core/navigator.h"
#include "core/service_registry.h"
#include "main.h"
#include "platform/detach.h"
#include "platform/json.h"
#include "screens/screen_manager.h"
#include "services/window_layout_mode_controller.h"
#include "servicios/vexa_services.h"
#include "standin_server.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QCoro/QCoroTask>
#include <cstdio>
#include <functional>
#include <memory>

namespace shots {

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

inline void settle(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

inline QString modeName(AppDisplayMode m) {
    return m == AppDisplayMode::pc ? QStringLiteral("pc") : m == AppDisplayMode::economy ? QStringLiteral("economy")
                                                                                         : QStringLiteral("mobile");
}

// The window size each display mode is shown at.
inline QSize modeSize(AppDisplayMode m) {
    return m == AppDisplayMode::pc ? QSize(1280, 720) : m == AppDisplayMode::economy ? QSize(1100, 750)
                                                                                     : QSize(430, 932);
}

// Closes every page and dialog above the signed-in shell.
inline void clearRoutes() {
    while (rootNavigatorKey() && rootNavigatorKey()->depth() > 1) rootNavigatorKey()->pop();
}

// The first visible widget of type T inside `window`: a mode switch leaves
// the previous shell around for a moment, hidden.
template <class T>
T* visibleChild(QWidget& window) {
    for (T* w : window.findChildren<T*>())
        if (w->isVisible()) return w;
    return nullptr;
}

// Must be made before the QApplication: it points HOME and the XDG folders
// at a fresh temporary folder.
class FreshHome {
public:
    FreshHome() {
        qputenv("HOME", dir_.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (dir_.path() + "/config").toUtf8());
        qputenv("XDG_DATA_HOME", (dir_.path() + "/data").toUtf8());
        qputenv("XDG_CACHE_HOME", (dir_.path() + "/cache").toUtf8());
    }
    QString path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
};

class SignedInWindow {
public:
    // The folder the pictures go to: the first argument, else
    // docs/screenshots of the working folder.
    explicit SignedInWindow(const QStringList& args)
        : outDir_(args.size() > 1 ? args[1] : QDir::current().filePath(QStringLiteral("docs/screenshots"))) {
        QDir().mkpath(outDir_);
    }

    StandinServer& server() { return server_; }
    QWidget& window() { return window_; }
    const QString& outDir() const { return outDir_; }

    // Starts the stand-in and the app, signs in as the given stand-in user
    // and waits for the signed-in shell. False (with a line on stderr) when
    // any step fails.
    bool signIn(const QString& user = QStringLiteral("pedro"), const QString& password = QStringLiteral("pedro999"),
                AppDisplayMode mode = AppDisplayMode::pc) {
        if (server_.start(0) == 0) return fail("the stand-in did not start");
        qputenv("VEXA_BASE_URL", server_.apiBaseUrl().toUtf8());
        qputenv("VEXA_MEDIA_ACCESS_TOKEN", "STANDINMEDIATOKEN001");
        window_.resize(modeSize(mode));
        window_.show();
        app::start({}, &window_);
        WindowLayoutModeController::setMode(mode);
        LoginScreen* login = nullptr;
        if (!waitFor([&] { return (login = window_.findChild<LoginScreen*>()) && login->isVisible(); }))
            return fail("no sign-in screen");
        login->userField(LoginScreen::SignIn)->setText(user);
        login->passwordField(LoginScreen::SignIn)->setText(password);
        QTest::mouseClick(login->actionButton(LoginScreen::SignIn), Qt::LeftButton);
        if (!waitFor([&] { return shell() != nullptr; }, 30000))
            return fail("the sign-in did not reach the signed-in shell");
        settle(500);
        return true;
    }

    // The visible signed-in shell.
    ScreenManager* shell() {
        for (ScreenManager* m : window_.findChildren<ScreenManager*>())
            if (m->isVisible()) return m;
        return nullptr;
    }

    // Switches the display mode, gives the window the mode's size (or the
    // given one) and waits until the matching shell is on screen.
    bool setMode(AppDisplayMode mode, QSize size = {}) {
        if (!size.isValid()) size = modeSize(mode);
        WindowLayoutModeController::setMode(mode);
        window_.resize(size);
        const bool ok = waitFor([&] {
            ScreenManager* m = shell();
            return m && m->shell() == ScreenManager::chooseShell(mode, size.width()) && m->shellWidget() &&
                   m->shellWidget()->isVisible();
        });
        settle(400);
        return ok;
    }

    // Pushes a page over the shell on the root navigator; returns its route
    // so the caller can remove it with closePage.
    Route* openPage(QWidget* page, RouteKind kind = RouteKind::Page) {
        Route* r = rootNavigatorKey()->push(page, kind);
        settle(300);
        return r;
    }
    void closePage(Route* route) {
        if (route) rootNavigatorKey()->removeRoute(route);
        settle(200);
    }

    // Saves the window as NAME.png in the output folder; settles first so
    // covers and animations have arrived.
    void save(const QString& name, int settleMs = 900) {
        settle(settleMs);
        const QString file = QDir(outDir_).filePath(name + QStringLiteral(".png"));
        window_.grab().save(file);
        std::printf("saved %s\n", qPrintable(file));
    }

    // For each display mode at its size: switch, let `open` bring the
    // screen up (it may return a route to close afterwards), and save
    // NAME_<mode>.png.
    void saveAtModeSizes(const QString& name, const std::function<Route*(AppDisplayMode)>& open) {
        for (AppDisplayMode mode : {AppDisplayMode::pc, AppDisplayMode::economy, AppDisplayMode::mobile}) {
            if (!setMode(mode)) {
                std::fprintf(stderr, "mode %s: the shell did not appear\n", qPrintable(modeName(mode)));
                continue;
            }
            Route* route = open ? open(mode) : nullptr;
            save(name + QLatin1Char('_') + modeName(mode));
            closePage(route);
        }
    }

    // Signs in, shows the phone mode at 430 x 932 and answers the
    // catalogue's songs: empty (with a line on stderr) when a step fails.
    SongList signInOnPhone() {
        if (!signIn() || !setMode(AppDisplayMode::mobile, QSize(430, 932))) return {};
        SongList songs = catalogueSongs();
        if (songs.isEmpty()) fail("the catalogue has no songs");
        return songs;
    }

    // Songs of the stand-in's catalogue for a query, fetched through the
    // client's own call.
    SongList catalogueSongs(const QString& query = QStringLiteral("a"), int limit = 30) {
        SongList songs;
        bool done = false;
        auto task = [](SongList* out, bool* done, QString q, int n) -> QCoro::Task<void> {
            auto api = VexaService::create();
            const Result<Json> r = co_await api->buscarCancionesPagina(n, q, 0);
            if (r) {
                const Json& body = r.value();
                Json list = body.is_array() ? body : Json::array();
                for (const char* key : {"canciones", "songs", "data", "results"})
                    if (body.is_object() && body.contains(key) && body[key].is_array()) list = body[key];
                *out = Song::listFromJson(list);
            }
            *done = true;
        }(&songs, &done, query, limit);
        waitFor([&] { return done; });
        return songs;
    }

private:
    bool fail(const char* why) {
        std::fprintf(stderr, "%s\n", why);
        return false;
    }

    QString outDir_;
    StandinServer server_;
    QWidget window_;
};

}  // namespace shots
