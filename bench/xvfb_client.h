#pragma once
// Shared by the benchmarks that run the real client: an X server of their
// own (Xvfb) unless DISPLAY names one, and the client's environment with a
// fresh home folder pointed at an in-process stand-in.
#include "standin_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QThread>
#include <cstdio>

namespace bench {
inline QString startXvfb(QProcess& xvfb, const QString& screen = QStringLiteral("1600x1000x24")) {
    for (int n = 90; n < 120; ++n) {
        if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n))) continue;
        xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral(":%1").arg(n), QStringLiteral("-screen"), QStringLiteral("0"),
                                            screen, QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (!xvfb.waitForStarted(5000)) return {};
        for (int i = 0; i < 100 && !QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)); ++i)
            QThread::msleep(50);
        return QStringLiteral(":%1").arg(n);
    }
    return {};
}

inline QProcessEnvironment clientEnvironment(const QString& display, const QString& home, const QString& apiBaseUrl) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.insert(QStringLiteral("VEXA_BASE_URL"), apiBaseUrl);
    env.insert(QStringLiteral("VEXA_REPORT_FIRST_FRAME"), QStringLiteral("1"));
    return env;
}
// The stand-in, the X server and the client program's path.
struct ClientStage {
    StandinServer server;
    QProcess xvfb;
    QString display;
    QString client;
    // Ended, not killed: a killed X server leaves its socket and lock behind
    // and the display is skipped by every later start.
    ~ClientStage() {
        if (xvfb.state() == QProcess::NotRunning) return;
        xvfb.terminate();
        if (!xvfb.waitForFinished(3000)) {
            xvfb.kill();
            xvfb.waitForFinished(1000);
        }
    }
    bool start() {
        if (server.start(0) == 0) {
            std::fprintf(stderr, "the stand-in did not start\n");
            return false;
        }
        display = qEnvironmentVariable("DISPLAY");
        if (display.isEmpty()) display = startXvfb(xvfb);
        if (display.isEmpty()) {
            std::fprintf(stderr, "no X server (install xvfb)\n");
            return false;
        }
        client = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("vexa_music"));
        return true;
    }
};
}  // namespace bench
