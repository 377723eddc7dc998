// vexa_standin: runs the stand-in music service as a process, for demos and
// manual runs of the client.
//
//   vexa_standin [--port N] [--host 127.0.0.1] [--root DIR] [--media-token T] [--full-size-media] [--short-clips]
//                [--sessions FILE] [--verbose]
//
// Songs play at their full length (made into the song cache on the first
// start); --short-clips serves the few-second clips the tests use instead.
//
// Prints "STANDIN_URL http://HOST:PORT" once listening, then serves until
// SIGINT or SIGTERM.
#include "standin_catalogue.h"
#include "standin_media_size.h"
#include "standin_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

#ifdef Q_OS_UNIX
// A connected socket pair: the signal handler writes to end 0, the event loop reads from end 1.
int g_signalPipe[2] = {-1, -1};

void onSignal(int) {
    // Only async-signal-safe work here: wake the event loop through the pipe.
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[0], &c, 1);
}

// When the pair cannot be made, no handler is installed and both signals keep their default
// action: the process ends at once, without the server's stop() in main().
void installSignalHandlers(QCoreApplication& app) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalPipe[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [notifier] {
        // One signal is enough to quit. Only one byte is read, so without this a second signal's
        // byte would fire the notifier again.
        notifier->setEnabled(false);
        char c;
        [[maybe_unused]] const ssize_t n = ::read(g_signalPipe[1], &c, 1);
        QCoreApplication::quit();
    });
    // Installed last, because the handler may run from here on and needs the pair to be open.
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    // System calls that a signal interrupts are resumed where possible instead of failing with
    // EINTR.
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
}
#else
void installSignalHandlers(QCoreApplication&) {}
#endif

}  // namespace

// Ends with 2 for an invalid port or address, 1 when the catalogue cannot be loaded or the address
// cannot be listened on, and 0 after SIGINT or SIGTERM.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vexa_standin"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Local stand-in of the Vexa music service."));
    parser.addHelpOption();
    const QCommandLineOption portOpt(QStringLiteral("port"), QStringLiteral("Port to listen on (0 = any free port)."),
                                     QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption hostOpt(QStringLiteral("host"), QStringLiteral("Address to listen on."),
                                     QStringLiteral("ADDRESS"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption rootOpt(QStringLiteral("root"),
                                     QStringLiteral("Directory holding data/ and media/ (default: the source tree)."),
                                     QStringLiteral("DIR"));
    const QCommandLineOption tokenOpt(QStringLiteral("media-token"),
                                      QStringLiteral("Token required by /media/reproduciendo/ URLs."),
                                      QStringLiteral("TOKEN"));
    const QCommandLineOption verboseOpt(QStringLiteral("verbose"), QStringLiteral("Log every request to stderr."));
    const QCommandLineOption fullSizeOpt(QStringLiteral("full-size-media"),
                                         QStringLiteral("Pad served audio and covers to sizes a client keeps as downloads."));
    const QCommandLineOption sessionsOpt(QStringLiteral("sessions"),
                                         QStringLiteral("File that keeps issued sign-in tokens across restarts."),
                                         QStringLiteral("FILE"));
    const QCommandLineOption shortClipsOpt(QStringLiteral("short-clips"),
                                           QStringLiteral("Serve the few-second test clips instead of full-length songs."));
    parser.addOptions({portOpt, hostOpt, rootOpt, tokenOpt, verboseOpt, fullSizeOpt, sessionsOpt, shortClipsOpt});
    // For --help or an unknown option this prints its text and exits the process itself, so
    // nothing below runs.
    parser.process(app);

    bool ok = false;
    const uint port = parser.value(portOpt).toUInt(&ok);
    // The range is checked here because start() gets a quint16: 70000 parses well as a uint but
    // would be cut to 4464. Text such as "abc" or "-1" fails the parse.
    if (!ok || port > 65535) {
        std::fprintf(stderr, "vexa_standin: invalid --port %s\n", qPrintable(parser.value(portOpt)));
        return 2;
    }
    // QHostAddress reads numeric addresses and looks up no names, so "localhost" is refused here.
    const QHostAddress host(parser.value(hostOpt));
    if (host.isNull()) {
        std::fprintf(stderr, "vexa_standin: invalid --host %s\n", qPrintable(parser.value(hostOpt)));
        return 2;
    }
    if (parser.isSet(verboseOpt))
        QLoggingCategory::setFilterRules(QStringLiteral("vexa.standin.debug=true"));

    // From here a signal no longer kills the process: its byte waits in the socket pair until the
    // event loop runs, so one that comes during the loading below takes effect at exec().
    installSignalHandlers(app);

    std::unique_ptr<StandinServer> server = parser.isSet(rootOpt)
                                                ? std::make_unique<StandinServer>(nullptr, parser.value(rootOpt))
                                                : std::make_unique<StandinServer>();
    if (!server->catalogue().isLoaded()) {
        std::fprintf(stderr, "vexa_standin: cannot load the catalogue: %s\n",
                     qPrintable(server->catalogue().lastError()));
        return 1;
    }
    // Not fatal: the server still starts when full-length songs are missing. This and the settings
    // below come before start(), so no request is answered under other settings.
    if (!parser.isSet(shortClipsOpt) && !server->useFullLengthSongs())
        std::fprintf(stderr, "vexa_standin: some songs play their short clip (see the warnings above)\n");
    if (parser.isSet(tokenOpt))
        server->setMediaAccessToken(parser.value(tokenOpt));
    if (parser.isSet(sessionsOpt))
        server->setSessionFile(parser.value(sessionsOpt));
    if (parser.isSet(fullSizeOpt))
        setStandinMinimumMediaBytes(*server, 400 * 1024, 80 * 1024);
    // A result of 0 means failure, even when port 0 was asked for to get any free port.
    if (server->start(static_cast<quint16>(port), host) == 0) {
        std::fprintf(stderr, "vexa_standin: cannot listen on %s:%u\n", qPrintable(host.toString()), port);
        return 1;
    }
    // With port 0 this line is how a caller learns the address in use. It is flushed because
    // output to a pipe is buffered, and a program waiting for the line would otherwise hang.
    std::printf("STANDIN_URL %s\n", qPrintable(server->baseUrl()));
    std::fflush(stdout);

    // Returns once the notifier calls quit(), so the server is stopped in the ordinary flow and
    // not inside a signal handler. Declared after app, it is also destroyed before it.
    const int rc = app.exec();
    server->stop();
    return rc;
}
