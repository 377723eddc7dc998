// The keyboard in a real window after a real sign-in, read through the
// accessibility bus as a screen reader reads it: from the window's first
// control, each Tab press prints the focused control's role, name and box
// (AT-SPI, tools/a11y/focus_walk.py) and a picture shows the focus ring;
// at 1600 x 1000 (desktop) and 430 x 932 (phone).
#include "real_window.h"

#include <QProcess>

namespace {
QString focusedThroughAtSpi() {
    QProcess walker;
    walker.setProcessChannelMode(QProcess::MergedChannels);
    // build/bin/ -> the checkout's tools/a11y/.
    const QString script = QCoreApplication::applicationDirPath() + QStringLiteral("/../../tools/a11y/focus_walk.py");
    // Debian's own interpreter, which holds python3-pyatspi.
    walker.start(QStringLiteral("/usr/bin/python3"), {script, QCoreApplication::applicationName()});
    // The client answers the reader's questions from its own event loop.
    shots::waitFor([&] { return walker.state() == QProcess::NotRunning; });
    return QString::fromUtf8(walker.readAll()).trimmed();
}
}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QProcess bus;
    bus.start(QStringLiteral("/usr/libexec/at-spi-bus-launcher"), {QStringLiteral("--launch-immediately")});
    shots::FreshHome home;
    QApplication app(argc, argv);
    shots::settle(1000);
    shots::SignedInWindow w(app.arguments());
    if (!w.signIn()) return 1;
    int status = 0;
    for (const auto& [mode, size, name] : {std::tuple{AppDisplayMode::pc, QSize(1600, 1000), "desktop"},
                                           std::tuple{AppDisplayMode::mobile, QSize(430, 932), "phone"}}) {
        if (!w.setMode(mode, size)) return 1;
        shots::settle(2500);
        if (QWidget* f = QApplication::focusWidget()) f->clearFocus();
        std::printf("== %s %dx%d\n", name, size.width(), size.height());
        QStringList seen;
        bool listSaved = false;
        for (int step = 1; step <= 60; ++step) {
            QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &w.window();
            QTest::keyClick(target, Qt::Key_Tab);
            shots::settle(50);
            const QString line = focusedThroughAtSpi();
            std::printf("%2d %s\n", step, qPrintable(line));
            std::fflush(stdout);
            // A reader that sees no focused control (or no reader at all).
            if (line == QLatin1String("none") || !line.contains(QLatin1String(" @"))) status = 1;
            if (seen.contains(line)) break;
            seen << line;
            if (step == 8) w.save(QStringLiteral("keyboard_focus_ring_") + QString::fromLatin1(name), 200);
            // The first strip of cards the walk reaches, its current card ringed.
            if (!listSaved && line.startsWith(QLatin1String("list:"))) {
                listSaved = true;
                w.save(QStringLiteral("keyboard_focus_strip_") + QString::fromLatin1(name), 200);
            }
        }
    }
    bus.terminate();
    bus.waitForFinished(3000);
    return status;
}
