#include "app_module_preload.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>

namespace host {
AppModulePreload::AppModulePreload(const QString& path) {
    if (path.isEmpty()) return;
    // Qt takes the first thread that asks for its thread data as the main
    // one: this thread asks before the loading thread can.
    (void)QThread::currentThread();
    m_library.setFileName(path);
    m_thread = std::thread([this] { m_loaded = m_library.load(); });
}

AppModulePreload::~AppModulePreload() { wait(); }

bool AppModulePreload::wait() {
    if (m_thread.joinable()) m_thread.join();
    return m_loaded;
}

QString appModulePathBesideProgram() {
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    if (!self.isSymLink()) return {};
    const QString program = self.symLinkTarget();
    if (program.isEmpty()) return {};
    return QDir(QFileInfo(program).absolutePath()).filePath(QStringLiteral("app"));
}
}  // namespace host
