#pragma once
#include <QLibrary>
#include <QString>
#include <thread>

namespace host {
// The app module loaded on a thread of its own from the top of `main`, so
// the loader's work for it (its libraries, its relocations against Qt, its
// static initialisers) runs beside the toolkit's start and the display
// connection instead of after them. The host's own `QLibrary` for the same
// path then finds it loaded; a module that failed here is simply loaded
// (and its failure reported) there as before.
//
// The module's static initialisers only build colours and strings,
// register its resources (under Qt's lock) and set the allocator's limit:
// none of them needs the application object or the window's thread.
class AppModulePreload {
public:
    // An empty path starts nothing.
    explicit AppModulePreload(const QString& path);
    ~AppModulePreload();
    AppModulePreload(const AppModulePreload&) = delete;
    AppModulePreload& operator=(const AppModulePreload&) = delete;

    // Waits for the load; true when the module is in memory.
    bool wait();

private:
    QLibrary m_library;
    std::thread m_thread;
    bool m_loaded = false;
};

// The app module's path beside the running program, known before the Qt
// application exists (from /proc/self/exe); empty where that cannot be
// told, and the host then loads the module only when it needs it.
QString appModulePathBesideProgram();
}  // namespace host
