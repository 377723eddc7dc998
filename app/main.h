#pragma once
#include <QStringList>

#if defined(_WIN32)
#define VEXA_APP_ENTRY extern "C" __declspec(dllexport)
#else
#define VEXA_APP_ENTRY extern "C" __attribute__((visibility("default")))
#endif

// Entry routine of the app module, called by the host once the Qt
// application exists. `argv` holds the command-line arguments without the
// program name, as UTF-8. Returns 0 when the UI was started.
VEXA_APP_ENTRY int vexaAppMain(int argc, const char* const* argv);

namespace app {
// The same entry for callers that link the module directly (tests).
int start(const QStringList& arguments);
}
