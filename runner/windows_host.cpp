/*
 * Gives the process a console for its output and opens and closes COM on the calling thread.
 */
#include "windows_host.h"

#ifdef _WIN32
#include <windows.h>
#include <objbase.h>
#include <cstdio>
#include <io.h>
#include <iostream>

namespace host {
namespace {
void openDebugConsole() {
    if (!::AllocConsole()) return;
    FILE* unused = nullptr;
    if (freopen_s(&unused, "CONOUT$", "w", stdout)) _dup2(_fileno(stdout), 1);
    if (freopen_s(&unused, "CONOUT$", "w", stderr)) _dup2(_fileno(stdout), 2);
    std::ios::sync_with_stdio();
}
}  // namespace

// A new console opens only when the parent has none to attach to and a debugger is present, so an
// ordinary desktop start shows no console window.
void attachDiagnosticConsole() {
    if (!::AttachConsole(ATTACH_PARENT_PROCESS) && ::IsDebuggerPresent()) openDebugConsole();
}
void initializeCom() { (void)::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
void uninitializeCom() { ::CoUninitialize(); }
}  // namespace host
#else
namespace host {
void attachDiagnosticConsole() {}
void initializeCom() {}
void uninitializeCom() {}
}  // namespace host
#endif
