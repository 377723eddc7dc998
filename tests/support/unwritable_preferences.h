#pragma once
// Re-opens the process-wide preferences store where no folder can be made
// (below a plain file), so every write fails. TestEnv::resetAll() in the
// next init() opens a working store again.
#include "platform/preferences_store.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>

inline bool openUnwritablePreferences() {
    QFile blocker(QDir(TestEnv::dir()).filePath("not-a-folder"));
    if (!blocker.open(QIODevice::WriteOnly)) return false;
    blocker.close();
    PreferencesStore::openInstanceAt(QDir(blocker.fileName()).filePath("prefs"));
    return !PreferencesStore::instance().isOpen();
}
