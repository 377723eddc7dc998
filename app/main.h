#pragma once
#include <QStringList>

#if defined(_WIN32)
#define VEXA_APP_ENTRY extern "C" __declspec(dllexport)
#else
#define VEXA_APP_ENTRY extern "C" __attribute__((visibility("default")))
#endif

// Entry routine of the app module, called by the host once the Qt
// application and the main window exist. `argv` holds the command-line
// arguments without the program name, as UTF-8. Returns 0 when the UI was
// started.
VEXA_APP_ENTRY int vexaAppMain(int argc, const char* const* argv);

class QWidget;

namespace app {
// The same entry for callers that link the module directly (tests): builds
// the UI into `window` (the host's main window when null, else a window of
// its own) and starts the deferred bootstrap.
int start(const QStringList& arguments, QWidget* window = nullptr);
// The arguments as they may be logged: links (which can carry share tokens)
// are replaced by a mark.
QString loggableArguments(const QStringList& arguments);
}  // namespace app
