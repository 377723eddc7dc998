// The app as it starts: Qt's global thread pool, where the raster painter
// sends the pieces of its tall fills, keeps one thread, and the app's own
// work (parses, folder walks, palettes) runs on a pool of its own, so a
// long parse never holds up a frame's fills.
#include "main.h"
#include "platform/pure_work.h"
#include "services/network_health_service.h"
#include "services/window_layout_mode_controller.h"
#include "support/test_env.h"

#include <QDBusConnection>
#include <QLibrary>
#include <QPainter>
#include <QThreadPool>
#include <atomic>
#include <QtTest>

class TestPaintingPool : public QObject {
    Q_OBJECT
    QWidget* window = nullptr;
    std::atomic<QThread*> fontsLookedUpOn{nullptr};
    std::atomic<QThread*> keyringPreparedOn{nullptr};

private Q_SLOTS:
    void initTestCase() {
        TestEnv::server();
        TestEnv::resetAll();
        NetworkHealthService::resetForTests();
        WindowLayoutModeController::resetForTests();
        window = new QWidget;
        window->resize(430, 932);
        window->show();
        pure_work::setThreadProbeForTests([this](const char* what, QThread* thread) {
            if (QByteArray(what) == "fuentes de la primera pantalla") fontsLookedUpOn = thread;
            if (QByteArray(what) == "bus de sesión y llavero") keyringPreparedOn = thread;
        });
        QCOMPARE(app::start({}, window), 0);
    }
    void cleanupTestCase() {
        pure_work::setThreadProbeForTests({});
        delete window;
    }

    // The font database the first screen's fonts come from is filled on the
    // app's pool while the start builds the window, not on its way to the
    // first frame.
    void theFirstScreensFontsAreLookedUpOnThePool() {
        QVERIFY(waitUntil([&] { return fontsLookedUpOn != nullptr; }));
        QThread* thread = fontsLookedUpOn;
        QVERIFY(thread != QThread::currentThread());
        QVERIFY(!QThreadPool::globalInstance()->contains(thread));
    }

    // The session bus's connection and the keyring's client library are
    // made ready on the app's pool from the top of the start: on the
    // window's thread they held the title bar's first label (the
    // accessibility bridge connects to the bus) and the session read's first
    // job, just before the first expose.
    void theSessionBusAndTheKeyringArePreparedOnThePool() {
        QVERIFY(waitUntil([&] { return keyringPreparedOn != nullptr; }));
        QThread* thread = keyringPreparedOn;
        QVERIFY(thread != QThread::currentThread());
        QVERIFY(!QThreadPool::globalInstance()->contains(thread));
        // The library stays loaded, so the keychain's own load by the same
        // name finds it, and the bus is the one the keychain uses.
        // (The keychain package needs libsecret: it is on every machine
        // that builds the client.)
        QVERIFY(waitUntil([] { return QLibrary(QStringLiteral("secret-1"), 0).isLoaded(); }));
        QVERIFY(QDBusConnection::sessionBus().isConnected());
    }

    void theGlobalPoolKeepsOneThread() { QCOMPARE(QThreadPool::globalInstance()->maxThreadCount(), 1); }

    void appWorkRunsOffTheGlobalPool() {
        QThread* ran = nullptr;
        QFuture<int> f = pure_work::onPool("probe", [&ran] {
            ran = QThread::currentThread();
            return 1;
        });
        // Awaited as the app awaits its futures: `waitForFinished` would run
        // a task still queued for an idle pool thread on this thread itself
        // (the start's logo decode leaves such a thread).
        QVERIFY(waitUntil([&] { return f.isFinished(); }));
        QVERIFY(ran);
        QVERIFY(ran != QThread::currentThread());
        QVERIFY(!QThreadPool::globalInstance()->contains(ran));
        QVERIFY(pure_work::pool()->contains(ran) || pure_work::pool()->activeThreadCount() == 0);
    }

    // A frame's kind of fill (a tall picture under a clip of several
    // rectangles) still paints every pixel it should with one pool thread.
    void aTallClippedFillStillPaints() {
        QImage target(400, 900, QImage::Format_ARGB32_Premultiplied);
        target.fill(Qt::black);
        QImage source(400, 900, QImage::Format_ARGB32_Premultiplied);
        source.fill(QColor(255, 0, 0, 128));
        QRegion clip;
        for (int y = 0; y < 900; y += 9) clip += QRect((y * 7) % 300, y, 60, 3);
        {
            QPainter p(&target);
            p.setClipRegion(clip);
            p.drawImage(0, 0, source);
        }
        for (const QRect& r : clip) {
            QCOMPARE(qRed(target.pixel(r.center())), 128);
            QCOMPARE(qRed(target.pixel(r.right() + 1 < 400 ? r.right() + 1 : r.left() - 1, r.top())), 0);
        }
    }
};

QTEST_MAIN(TestPaintingPool)
#include "tst_painting_pool.moc"
