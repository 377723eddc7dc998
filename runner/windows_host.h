#pragma once
// Process set-up that exists only on Windows: a console for diagnostics when
// the program is started from one or under a debugger, and COM for the
// system services the plug-ins use. Elsewhere these do nothing.
namespace host {
void attachDiagnosticConsole();
void initializeCom();
void uninitializeCom();
}  // namespace host
