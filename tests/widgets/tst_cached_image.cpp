/*
 * Drives a CachedImage against the local test server and checks what it shows and what its loaded
 * signal reports. setSource returns while the fetch is still under way, so the tests create the
 * signal spy first and let the event loop run until the answer comes. The artwork folder and the
 * memory cache are shared by the process and are prepared anew before each test.
 */
#include "services/artwork_cache.h"
#include "support/test_env.h"
#include "widgets/cached_image.h"

#include <QtTest>

class TestCachedImage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        TestEnv::resetAll();
        ArtworkCacheManager::setRootFolderForTests(TestEnv::dir() + QStringLiteral("/artwork"));
        // A picture kept from an earlier test could otherwise be shown at once, without the
        // placeholder phase.
        ImageMemoryCache::instance().clear();
    }

    void placeholderThenTheImage() {
        CachedImage image;
        image.resize(120, 120);
        image.show();
        QSignalSpy loaded(&image, &CachedImage::loaded);
        image.setSource(TestEnv::server().baseUrl() + QStringLiteral("/media/covers/1.jpg"));
        QVERIFY(!image.isLoaded());  // the placeholder while it loads
        QVERIFY(loaded.wait());
        QCOMPARE(loaded.first().first().toBool(), true);
        QVERIFY(image.isLoaded());
        // The picture, not the placeholder's flat colour, fills the middle.
        const QImage shot = image.grab().toImage();
        QVERIFY(shot.pixelColor(60, 60) != QColor::fromRgba(0xFF1A1D24));
    }

    void failureKeepsThePlaceholderAndALateAnswerIsDropped() {
        CachedImage image;
        image.resize(80, 80);
        QSignalSpy loaded(&image, &CachedImage::loaded);
        image.setSource(TestEnv::server().baseUrl() + QStringLiteral("/media/covers/no-existe.jpg"));
        QVERIFY(loaded.wait());
        QCOMPARE(loaded.first().first().toBool(), false);
        QVERIFY(!image.isLoaded());

        StandinBehaviour slow;
        slow.delayMs = 300;
        TestEnv::server().setBehaviour(QStringLiteral("/media/covers/2.jpg"), slow);
        loaded.clear();
        image.setSource(TestEnv::server().baseUrl() + QStringLiteral("/media/covers/2.jpg"));
        image.setSource(QString());
        // 800 ms outlasts the 300 ms delay, so an answer for the abandoned source would arrive
        // within this wait.
        QVERIFY(!loaded.wait(800));
        QVERIFY(!image.isLoaded());
    }
};

QTEST_MAIN(TestCachedImage)
#include "tst_cached_image.moc"
