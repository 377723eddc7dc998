#pragma once
// Shared fixture of the test executables: a stand-in service started once per
// process on a free loopback port (the client's base URL points at it), a
// fresh preferences store in a temporary folder for every test function,
// the injectable clock and the HTTP time scale.
#include <QCoro/QCoroTask>
#include <QString>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "standin_server.h"

class TestEnv {
public:
    // The process-wide stand-in (started on first use). The client's base
    // URL is set to it before anything reads it.
    static StandinServer& server();
    // A fresh temporary data folder, a new preferences store in it, a reset
    // clock and stand-in, an emptied keychain cache. Call from init().
    static void resetAll();
    // Temporary folder of the current test function.
    static QString dir();
    // Folder where screenshots and other artefacts for people are kept.
    static QString outputDir();
};

// Runs a task to completion on the current thread's event loop.
template <class T>
T await(QCoro::Task<T>&& task) {
    if constexpr (std::is_default_constructible_v<T>) {
        return QCoro::waitFor(std::move(task));
    } else {
        // waitFor needs a default value; Result<T> has none.
        auto wrap = [](QCoro::Task<T> t) -> QCoro::Task<std::optional<T>> { co_return co_await std::move(t); };
        return *QCoro::waitFor(wrap(std::move(task)));
    }
}
inline void await(QCoro::Task<void>&& task) { QCoro::waitFor(std::move(task)); }

// Waits on the event loop until `pred` holds or `ms` pass (signals and
// timers keep running meanwhile).
bool waitUntil(const std::function<bool()>& pred, int ms = 5000);
