// The sign-in screen of a fresh home in a real window at 1280 x 720, its
// moving background caught at two places of its period (the glow left of
// the middle and, after its step up, right of it), read back from the X
// server as the user sees it.
#include "real_window.h"
#include "platform/clock.h"

#include <cmath>

#include <QScreen>
#include <QWindow>

int main(int argc, char** argv) {
    shots::FreshHome home;
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString outDir = args.size() > 1 ? args[1] : QDir::current().filePath(QStringLiteral("docs/screenshots"));
    QDir().mkpath(outDir);
    StandinServer server;
    if (server.start(0) == 0) return 1;
    qputenv("VEXA_BASE_URL", server.apiBaseUrl().toUtf8());
    QWidget window;
    window.resize(1280, 720);
    window.show();
    app::start({}, &window);
    WindowLayoutModeController::setMode(AppDisplayMode::pc);
    LoginScreen* login = nullptr;
    if (!shots::waitFor([&] { return (login = window.findChild<LoginScreen*>()) && login->isVisible(); })) return 1;
    // The start fits the window to the screen: the size asked for, after it.
    window.resize(1280, 720);
    shots::settle(500);
    // A prefix names the pictures (to compare two builds).
    const QString prefix = qEnvironmentVariable("VEXA_SHOTS_PREFIX", QStringLiteral("login_1280x720"));
    // The clock stops and is stepped to each place of the period, so two
    // builds give pictures of the same moment (to compare them pixel by
    // pixel).
    Clock::setFixedForTests(Clock::nowMs());
    shots::settle(300);
    for (double at : {0.30, 0.80}) {
        const double ahead = std::fmod(at - login->ambient() + 1.0, 1.0);
        Clock::advanceForTests(std::llround(ahead * LoginScreen::kAmbientPeriodMs));
        login->ambientFrameForTests();
        shots::settle(300);
        const QString file = QDir(outDir).filePath(QStringLiteral("%1_%2.png").arg(prefix).arg(int(at * 100)));
        window.windowHandle()->screen()->grabWindow(window.winId()).save(file);
        std::printf("saved %s\n", qPrintable(file));
    }
    return 0;
}
