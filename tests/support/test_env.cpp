#include "support/test_env.h"
#include "platform/clock.h"
#include "platform/preferences_store.h"
#include "platform/user_notices.h"
#include "platform/secure_store.h"
#include "services/app_api_config.h"

#include <QCoreApplication>
#include <QDir>

namespace {
std::unique_ptr<StandinServer> g_server;
std::unique_ptr<QTemporaryDir> g_dir;
std::unique_ptr<QTemporaryDir> g_home;
}  // namespace

StandinServer& TestEnv::server() {
    if (!g_server) {
        g_server = std::make_unique<StandinServer>();
        // Its databases and sockets must go while the application still exists.
        qAddPostRoutine([] {
            g_server.reset();
            g_dir.reset();
            g_home.reset();
        });
        // A home folder of this executable's own: the suite runs test
        // programs side by side under one HOME, and what the app keeps in
        // the documents folder (the saved queue, the liked songs, the
        // downloads) must not pass from one program to another.
        g_home = std::make_unique<QTemporaryDir>();
        qputenv("HOME", g_home->path().toUtf8());
        if (g_server->start(0) == 0) qFatal("the stand-in service did not start");
        qputenv("VEXA_BASE_URL", (g_server->apiBaseUrl() + QStringLiteral("/")).toUtf8());
        qputenv("VEXA_MEDIA_ACCESS_TOKEN", StandinServer::kDefaultMediaToken);
        AppApiConfig::resetForTests();
        // Each test executable keeps its secrets under its own service name,
        // so executables running in parallel never see each other's entries.
        SecureStore::setServiceNameForTests(QStringLiteral("vexa-tests-") + QCoreApplication::applicationName());
    }
    return *g_server;
}

void TestEnv::resetAll() {
    server().reset();
    g_dir = std::make_unique<QTemporaryDir>();
    // Notices of an earlier test neither stand nor wait for this one's window.
    UserNotices::resetForTests();
    PreferencesStore::openInstanceAt(QDir(g_dir->path()).filePath(QStringLiteral("prefs")));
    Clock::resetForTests();
    SecureStore::instance().forgetCachedForTests();
}

QString TestEnv::dir() {
    if (!g_dir) g_dir = std::make_unique<QTemporaryDir>();
    return g_dir->path();
}

QString TestEnv::outputDir() {
    QString d = qEnvironmentVariable("VEXA_TEST_OUTPUT");
    if (d.isEmpty()) d = QDir::temp().filePath(QStringLiteral("vexa-test-output"));
    QDir().mkpath(d);
    return d;
}

bool waitUntil(const std::function<bool()>& pred, int ms) { return QTest::qWaitFor(pred, ms); }
