// Preferences store figures: 1,000 writes of a 200 KB cache entry, 10,000
// small writes, and the cold load of a store holding 50 MB of cache.
#include "platform/preferences_store.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString big(200 * 1024, QChar('x'));
    double bigMs = 0, smallMs = 0, loadMs = 0;
    {
        PreferencesStore store(dir.path());
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < 1000; ++i) store.setString(QStringLiteral("cache_%1").arg(i % 250), big);
        bigMs = t.nsecsElapsed() / 1e6;
        t.restart();
        for (int i = 0; i < 10000; ++i) store.setInt(QStringLiteral("small_%1").arg(i % 500), i);
        smallMs = t.nsecsElapsed() / 1e6;
        // 250 distinct 200 KB entries: 50 MB of cache in the store.
    }
    {
        QElapsedTimer t;
        t.start();
        PreferencesStore store(dir.path());
        loadMs = t.nsecsElapsed() / 1e6;
        if (store.keys().size() < 750) std::fprintf(stderr, "unexpected key count\n");
    }
    std::printf("1000 writes of 200 KB: %.1f ms (%.3f ms each)\n", bigMs, bigMs / 1000);
    std::printf("10000 small writes:    %.1f ms (%.3f ms each)\n", smallMs, smallMs / 10000);
    std::printf("cold load of 50 MB:    %.1f ms\n", loadMs);
    return 0;
}
