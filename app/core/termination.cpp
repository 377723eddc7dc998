/*
 * Turns termination signals into a normal window close on the Qt event loop. The handler writes a
 * byte to one end of a socket pair, and a notifier on the other end wakes the loop, where Qt calls
 * are allowed.
 */
#include "core/termination.h"
#include "platform/logging.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int g_pipe[2] = {-1, -1};
QPointer<QWidget> g_window;

void onSignal(int) {
    const char byte = 1;
    // Only async-signal-safe work here.
    [[maybe_unused]] const auto written = ::write(g_pipe[0], &byte, 1);
}
}  // namespace

namespace termination {
void closeOnTermination(QWidget* window) {
    g_window = window;
    if (g_pipe[0] >= 0) return;
    // The pair and its notifier exist before any handler can write. Non-blocking ends keep the
    // handler from stalling and let the drain loop finish: three pending signals give three bytes,
    // one read, then a failed read and one close.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_pipe) != 0) return;
    auto* notifier = new QSocketNotifier(g_pipe[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char bytes[16];
        while (::read(g_pipe[1], bytes, sizeof bytes) > 0) {
        }
        VLOG << "Fin pedido por el sistema: se cierra como al cerrar la ventana";
        if (g_window && g_window->isVisible())
            g_window->close();
        else
            QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
}
}  // namespace termination
