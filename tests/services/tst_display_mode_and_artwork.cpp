#include "platform/clock.h"
#include "platform/preferences_store.h"
#include "services/artwork_cache.h"
#include "services/liquid_glass_controller.h"
#include "services/platform_integrations.h"
#include "services/window_layout_mode_controller.h"
#include "support/log_capture.h"
#include "platform/http.h"
#include "support/picture_bytes.h"
#include "support/test_env.h"
#include "utils/app_directories.h"

#include <QBuffer>
#include <QDir>

namespace {
// ARGB32 takes four bytes a pixel, so an image weighs w * h * 4 bytes; the byte budgets below are
// worked out from that.
QImage solid(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(Qt::red);
    return img;
}
// 64 bits wide on purpose: 30 days are 2,592,000,000 ms, more than an int can hold.
constexpr qint64 kDayMs = 24LL * 60 * 60 * 1000;

QStringList g_logged;
void captureLog(QtMsgType, const QMessageLogContext&, const QString& text) { g_logged << text; }
}  // namespace

class TestDisplayModeAndArtwork : public QObject {
    Q_OBJECT
    PreferencesStore& prefs() { return PreferencesStore::instance(); }
    ImageMemoryCache& memory() { return ImageMemoryCache::instance(); }
    StandinServer& server() { return TestEnv::server(); }
    // The path has to match the one given to setBehaviour() or countRequests(), as
    // "/media/covers/1.jpg" does for cover(1).
    QString cover(int n) { return server().baseUrl() + QStringLiteral("/media/covers/%1.jpg").arg(n); }

private Q_SLOTS:
    void initTestCase() { server(); }
    void init() {
        TestEnv::resetAll();
        WindowLayoutModeController::resetForTests();
        // Several tests load the same addresses. An image left from an earlier one would be served
        // from memory, and the request counts would come out too low.
        memory().clear();
        // Keeps the stored covers inside the test folder, away from a real cache.
        ArtworkCacheManager::setRootFolderForTests(QDir(TestEnv::dir()).filePath("cache"));
        Clock::setFixedForTests(1'700'000'000'000);
    }

    void enumNamesRoundTrip() {
        for (auto m : {AppDisplayMode::pc, AppDisplayMode::mobile, AppDisplayMode::economy})
            QCOMPARE(parseAppDisplayMode(memberName(m)), m);
        for (auto q : {AudioQualityPreference::automatic, AudioQualityPreference::high, AudioQualityPreference::medium,
                       AudioQualityPreference::low}) {
            QCOMPARE(parseAudioQuality(memberName(q)), q);
            // The cast goes by position, so the two quality enums must list their members in the
            // same order.
            QCOMPARE(parseCoverQuality(memberName(q)), CoverQualityPreference(int(q)));
        }
        for (auto c : {CacheAggressiveness::relaxed, CacheAggressiveness::balanced, CacheAggressiveness::aggressive})
            QCOMPARE(parseCacheAggressiveness(memberName(c)), c);
        QCOMPARE(printedName(AppDisplayMode::economy), QString("AppDisplayMode.economy"));
        QCOMPARE(printedName(CacheAggressiveness::relaxed), QString("CacheAggressiveness.relaxed"));
        // A missing or unknown name falls back to a default in place of failing. Case matters:
        // "Economy" isn't "economy", and so gives pc.
        QCOMPARE(parseAppDisplayMode(std::nullopt), AppDisplayMode::pc);
        QCOMPARE(parseAppDisplayMode(QString("Economy")), AppDisplayMode::pc);
        QCOMPARE(parseCacheAggressiveness(QString("")), CacheAggressiveness::balanced);
    }

    // The order of precedence: a non-empty text name decides alone, even when it is unknown;
    // without one the boolean flag decides, true for pc and false for mobile; without either the
    // mode is pc.
    void loadChoosesTheMode_data() {
        QTest::addColumn<QVariant>("name");     // desktop_display_mode; invalid: missing
        QTest::addColumn<QVariant>("desktop");  // desktop_mode_enabled; invalid: missing
        QTest::addColumn<int>("mode");
        QTest::newRow("economy") << QVariant("economy") << QVariant() << int(AppDisplayMode::economy);
        QTest::newRow("mobile") << QVariant("mobile") << QVariant(true) << int(AppDisplayMode::mobile);
        // The flag says mobile, yet the result is pc: once there is a name, the flag isn't
        // consulted.
        QTest::newRow("unknown name") << QVariant("ECONOMY") << QVariant(false) << int(AppDisplayMode::pc);
        QTest::newRow("old name") << QVariant("desktop") << QVariant() << int(AppDisplayMode::pc);
        QTest::newRow("empty name, flag false") << QVariant("") << QVariant(false) << int(AppDisplayMode::mobile);
        QTest::newRow("no name, flag false") << QVariant() << QVariant(false) << int(AppDisplayMode::mobile);
        QTest::newRow("no name, flag true") << QVariant() << QVariant(true) << int(AppDisplayMode::pc);
        QTest::newRow("nothing stored") << QVariant() << QVariant() << int(AppDisplayMode::pc);
        // A value of the wrong type counts as missing, so the flag decides here; in the next row a
        // flag stored as text is passed over in the same way.
        QTest::newRow("name stored as number") << QVariant(2) << QVariant(false) << int(AppDisplayMode::mobile);
        QTest::newRow("flag stored as text") << QVariant() << QVariant("false") << int(AppDisplayMode::pc);
    }
    void loadChoosesTheMode() {
        QFETCH(QVariant, name);
        QFETCH(QVariant, desktop);
        QFETCH(int, mode);
        // The type of the cell picks the setter, which lets a row store a value of the wrong type.
        // An invalid cell matches no branch and leaves the key unset.
        if (name.typeId() == QMetaType::QString) prefs().setString("desktop_display_mode", name.toString());
        if (name.typeId() == QMetaType::Int) prefs().setInt("desktop_display_mode", name.toInt());
        if (desktop.typeId() == QMetaType::Bool) prefs().setBool("desktop_mode_enabled", desktop.toBool());
        if (desktop.typeId() == QMetaType::QString) prefs().setString("desktop_mode_enabled", desktop.toString());
        WindowLayoutModeController::load();
        QCOMPARE(int(WindowLayoutModeController::currentMode()), mode);
        const bool economy = mode == int(AppDisplayMode::economy);
        QCOMPARE(WindowLayoutModeController::isEconomyMode(), economy);
        // Economy allows 8 images and 4 MiB; the other two modes share 220 images and 48 MiB.
        QCOMPARE(memory().maximumSize(), economy ? 8 : 220);
        QCOMPARE(memory().maximumSizeBytes(), economy ? 4194304LL : 50331648LL);
    }

    void setModeStoresAndAppliesBudget() {
        QSignalSpy spy(&WindowLayoutModeController::displayMode(), &NotifierBase::changed);
        // Twelve images are more than the 8 of economy but only 768 bytes in all, so the count is
        // the limit that matters.
        for (int i = 0; i < 12; ++i) memory().insert(QString::number(i), solid(4, 4));
        QCOMPARE(memory().count(), 12);

        QVERIFY(WindowLayoutModeController::setMode(AppDisplayMode::mobile));
        QCOMPARE(prefs().getString("desktop_display_mode"), std::optional<QString>("mobile"));
        // Both keys are written on each change. The flag can only tell pc from the rest, so it is
        // false for mobile and for economy alike.
        QCOMPARE(prefs().getBool("desktop_mode_enabled"), std::optional<bool>(false));
        QCOMPARE(memory().count(), 12);  // mobile keeps the full budget

        QVERIFY(WindowLayoutModeController::setMode(AppDisplayMode::pc));
        QCOMPARE(prefs().getBool("desktop_mode_enabled"), std::optional<bool>(true));

        // pc -> economy drops every decoded image.
        QVERIFY(WindowLayoutModeController::setMode(AppDisplayMode::economy));
        // Zero and not 8: entering economy empties the cache, it doesn't just trim it to the new
        // limit.
        QCOMPARE(memory().count(), 0);
        QCOMPARE(memory().maximumSize(), 8);
        QCOMPARE(prefs().getBool("desktop_mode_enabled"), std::optional<bool>(false));
        for (int i = 0; i < 3; ++i) memory().insert(QString::number(i), solid(4, 4));

        // economy -> pc raises the budget without clearing.
        QVERIFY(WindowLayoutModeController::setMode(AppDisplayMode::pc));
        QCOMPARE(memory().count(), 3);
        QCOMPARE(memory().maximumSize(), 220);
        QCOMPARE(memory().maximumSizeBytes(), 50331648LL);
        // One notification for each of the four changes: mobile, pc, economy, pc.
        QCOMPARE(spy.count(), 4);

        // The stored name brings the same mode back.
        WindowLayoutModeController::resetForTests();
        QVERIFY(WindowLayoutModeController::setMode(AppDisplayMode::economy));
        // Forgets the mode held in memory but leaves the preferences alone, so load() has only the
        // stored name to go by.
        WindowLayoutModeController::resetForTests();
        WindowLayoutModeController::load();
        QCOMPARE(WindowLayoutModeController::currentMode(), AppDisplayMode::economy);
    }

    void memoryCacheLimits() {
        memory().setLimits(3, 1000);
        const QImage small = solid(5, 5);  // 100 bytes
        memory().insert("a", small);
        memory().insert("b", small);
        memory().insert("c", small);
        // A lookup counts as a use. The order from oldest to newest becomes b, c, a, so inserting
        // "d" drops "b".
        QVERIFY(memory().find("a"));  // "a" is now the most recently used
        memory().insert("d", small);
        QCOMPARE(memory().count(), 3);
        QVERIFY(!memory().find("b"));
        QVERIFY(memory().find("a"));
        // Bytes: 900 + 400 > 1000 evicts the oldest until it fits.
        memory().insert("big", solid(10, 10));
        // "c" is the oldest by now and makes room under the limit of three images, which leaves
        // "a" and "d" at 100 bytes each and "big" at 400: 600 in all.
        QVERIFY(memory().bytes() <= 1000);
        QVERIFY(memory().find("big"));
        // An image over the whole byte budget is never kept.
        memory().insert("huge", solid(20, 20));
        QVERIFY(!memory().find("huge"));
        memory().insert("a", small);  // replacing keeps one entry
        // Measured with "a" already in the cache. If a replacement didn't take off the bytes of
        // the old image, the total would grow by 100 with each insert.
        const qint64 before = memory().bytes();
        memory().insert("a", small);
        QCOMPARE(memory().bytes(), before);
        memory().clear();
        QCOMPARE(memory().count(), 0);
        QCOMPARE(memory().bytes(), 0);
        // The cache is one shared instance, so limits this small could otherwise reach the tests
        // that follow.
        memory().setLimits(ImageMemoryCache::kDefaultMaxImages, ImageMemoryCache::kDefaultMaxBytes);
    }

    void glassSwitch() {
        LiquidGlassController glass;
        QVERIFY(!glass.enabled());
        QSignalSpy spy(&glass, &NotifierBase::changed);
        // Starts as true so that only the listener can turn it false; a listener that never ran
        // would fail the check below.
        bool storedWhenHeard = true;
        connect(&glass, &NotifierBase::changed, this,
                [&] { storedWhenHeard = PreferencesStore::instance().getBool("liquidGlassEnabled") == true; });
        QVERIFY(glass.setEnabled(true));
        QVERIFY(!storedWhenHeard);  // listeners hear it before it is stored
        QCOMPARE(prefs().getBool("liquidGlassEnabled"), std::optional<bool>(true));
        LiquidGlassController next;
        next.load();
        QVERIFY(next.enabled());
        // The switch was on in this object, so the false afterwards shows that load() resets it
        // when the stored value isn't a boolean, and doesn't keep what it had.
        prefs().setString("liquidGlassEnabled", "yes");
        next.load();
        QVERIFY(!next.enabled());
    }

    void otherPlatformIntegrationsDoNothing() {
        auto& home = IOSHomeIntegrationService::instance();
        await(home.initialize());
        await(MacOSMediaIntegrationService::instance().initialize());
        QVERIFY(!home.currentAction.value());
        home.currentAction.setValue(QString("buscar"));
        // Taking the action empties the value, so the same action isn't found again by a later
        // reader.
        home.consumeCurrentAction();
        QVERIFY(!home.currentAction.value());
    }

    void profiles() {
        auto& balanced = ArtworkCacheManager::fromPreference(CacheAggressiveness::balanced);
        // Compares addresses: the preference leads to the one shared profile, not to an equal
        // copy.
        QCOMPARE(&balanced, &ArtworkCacheManager::balanced());
        QCOMPARE(balanced.storeName(), QString("artwork_balanced_cache"));
        QCOMPARE(balanced.staleAfterMs(), 14 * kDayMs);
        QCOMPARE(balanced.maxImages(), 400);
        auto& aggressive = ArtworkCacheManager::fromPreference(CacheAggressiveness::aggressive);
        QCOMPARE(aggressive.storeName(), QString("artwork_aggressive_cache"));
        // The more aggressive the profile, the sooner a cover goes stale and the fewer are kept: 7
        // days and 250 here, against 14 and 400 for balanced and 30 and 600 for relaxed.
        QCOMPARE(aggressive.staleAfterMs(), 7 * kDayMs);
        QCOMPARE(aggressive.maxImages(), 250);
        auto& relaxed = ArtworkCacheManager::fromPreference(CacheAggressiveness::relaxed);
        QCOMPARE(relaxed.storeName(), QString("artwork_relaxed_cache"));
        QCOMPARE(relaxed.staleAfterMs(), 30 * kDayMs);
        QCOMPARE(relaxed.maxImages(), 600);
        // Each profile has a folder of its own, so a cover stored under one isn't found in the
        // other.
        QVERIFY(balanced.folder() != relaxed.folder());
    }

    void coverLoadsThroughMemoryDiskAndNetwork() {
        auto& profile = ArtworkCacheManager::aggressive();
        const QString url = cover(1);
        const QString path = QStringLiteral("/media/covers/1.jpg");
        const QImage first = await(profile.loadImage(url));
        QVERIFY(!first.isNull());
        QCOMPARE(server().countRequests(path), 1);
        QCOMPARE(profile.storedCount(), 1);

        QCOMPARE(await(profile.loadImage(url)), first);  // memory
        // Emptying the memory forces the next load down to the disk. The request count still at 1
        // afterwards proves that neither of the two loads went to the network.
        memory().clear();
        QCOMPARE(await(profile.loadImage(url)), first);  // disk
        QCOMPARE(server().countRequests(path), 1);

        // Stale after 7 days: fetched again.
        memory().clear();
        // One millisecond past the 7 days of this profile, so the copy is only just stale.
        Clock::advanceForTests(7 * kDayMs + 1);
        QVERIFY(!await(profile.loadImage(url)).isNull());
        QCOMPARE(server().countRequests(path), 2);

        // Stale and the server failing: the old copy is still shown.
        memory().clear();
        // The second fetch renewed the stored copy, so the clock has to pass another 7 days before
        // it is stale again.
        Clock::advanceForTests(8 * kDayMs);
        StandinBehaviour down;
        down.status = 500;
        server().setBehaviour(path, down);
        QCOMPARE(await(profile.loadImage(url)), first);
        // The third request shows that the server was asked first, and that the old copy came in
        // only after the failure.
        QCOMPARE(server().countRequests(path), 3);
    }

    void badCoversGiveNullImages() {
        auto& profile = ArtworkCacheManager::balanced();
        StandinBehaviour garbage;
        garbage.status = 200;
        garbage.body = "not an image";
        server().setBehaviour("/media/covers/2.jpg", garbage);
        QVERIFY(await(profile.loadImage(cover(2))).isNull());
        // The answer was a 200, but bytes that don't decode aren't stored, so they can't come back
        // from the disk later.
        QCOMPARE(profile.storedCount(), 0);
        StandinBehaviour reset;
        reset.resetConnection = true;
        server().setBehaviour("/media/covers/3.jpg", reset);
        QVERIFY(await(profile.loadImage(cover(3))).isNull());
        QVERIFY(await(profile.loadImage(QString())).isNull());
        QVERIFY(await(profile.loadImage(QDir(TestEnv::dir()).filePath("missing.jpg"))).isNull());
        // A null result isn't remembered either, so a failed cover takes no place in the budget.
        QCOMPARE(memory().count(), 0);
    }

    void failedCoverLogNeverShowsTheToken() {
        StandinBehaviour down;
        down.status = 404;
        server().setBehaviour("/media/covers/4.jpg", down);
        g_logged.clear();
        const auto previous = qInstallMessageHandler(captureLog);
        const QImage img = await(ArtworkCacheManager::relaxed().loadImage(cover(4) + "?token=SECRETO123&w=1"));
        // Put back before the first QVERIFY: a failed check returns from the function at once, and
        // the capturing handler would stay installed.
        qInstallMessageHandler(previous);
        QVERIFY(img.isNull());
        // Without this the loop below would pass on an empty list, having checked nothing.
        QVERIFY(!g_logged.isEmpty());
        for (const QString& line : g_logged) QVERIFY2(!line.contains("SECRETO123"), qPrintable(line));
    }

    // Addresses as the service and other people give them go through the one
    // media rule: a relative "/media/..." address loads from the service (it
    // was opened as a local path before), a file address or a path into
    // this machine is never opened nor requested.
    void outsideAddressesFollowTheMediaRule_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("shown");
        QTest::newRow("relative media path") << "/media/covers/1.jpg" << true;
        QTest::newRow("relative without a slash") << "media/covers/2.jpg" << true;
        QTest::newRow("file address") << "file:///etc/hostname" << false;
        QTest::newRow("system path") << "/etc/hostname" << false;
        QTest::newRow("home path") << QDir::homePath() + "/.bashrc" << false;
        QTest::newRow("data address") << "data:image/png;base64,AAAA" << false;
    }
    void outsideAddressesFollowTheMediaRule() {
        QFETCH(QString, address);
        QFETCH(bool, shown);
        // Leaves only the requests of this load in the list, so a refused address can be searched
        // for in all of them.
        server().clearRequests();
        QCOMPARE(!await(ArtworkCacheManager::balanced().loadImage(address)).isNull(), shown);
        if (!shown)
            for (const StandinRequest& r : server().requests()) QVERIFY2(!r.path.contains("hostname") && !r.path.contains("bashrc"), qPrintable(r.path));
    }

    // A large cover is decoded at the size it can be shown, not whole; one
    // that declares more pixels than our bound is refused before decoding.
    void aLargeCoverIsDecodedAtTheShownSize_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QSize>("decoded");
        QTest::newRow("5600 square") << 5600 << 5600 << QSize(2048, 2048);
        // The longer side is brought down to 2048 and the shape is kept: 1500 * 2048 / 6000 = 512.
        // A cover already below that, like the next one, isn't enlarged.
        QTest::newRow("wide") << 6000 << 1500 << QSize(2048, 512);
        QTest::newRow("small stays") << 640 << 640 << QSize(640, 640);
    }
    void aLargeCoverIsDecodedAtTheShownSize() {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QSize, decoded);
        QImage big(width, height, QImage::Format_RGB32);
        big.fill(QColor(30, 90, 160));
        const QByteArray jpeg = picture_bytes::encoded(big, "JPEG", 60);
        // An empty picture would fail further down as if the loader were to blame, so the test
        // data is checked first.
        QVERIFY(!jpeg.isEmpty());
        StandinBehaviour answer;
        answer.status = 200;
        answer.body = jpeg;
        answer.contentType = "image/jpeg";
        server().setBehaviour(QStringLiteral("/media/covers/9.jpg"), answer);
        const QImage image = await(ArtworkCacheManager::balanced().loadImage(cover(9)));
        QCOMPARE(image.size(), decoded);
    }
    void aCoverOfTooManyPixelsIsRefused() {
        // A tiny PNG whose header claims 40,000 x 40,000 pixels.
        const QByteArray png = picture_bytes::claimedPng(40000, 40000);
        StandinBehaviour answer;
        answer.status = 200;
        answer.body = png;
        answer.contentType = "image/png";
        server().setBehaviour(QStringLiteral("/media/covers/8.jpg"), answer);
        QVERIFY(await(ArtworkCacheManager::balanced().loadImage(cover(8))).isNull());
    }

    // A cover sent compressed so far that it never ends is cut at the byte
    // bound, not waited for until its time-out.
    void aNeverEndingCompressedCoverIsCutAtTheByteBound() {
        StandinBehaviour bomb;
        bomb.status = 200;
        bomb.contentType = "image/jpeg";
        bomb.gzip = true;
        // 8 GiB once unpacked, though little of it crosses the wire, so the bound has to count the
        // unpacked bytes.
        bomb.generatedBodyBytes = 8LL * 1024 * 1024 * 1024;
        server().setBehaviour(QStringLiteral("/media/covers/7.jpg"), bomb);
        // Must exist before the load starts, or the warning would be missed. The null image alone
        // isn't enough, as a time-out would give one too; the logged reason tells the two apart.
        LogCapture log;
        QVERIFY(await(ArtworkCacheManager::balanced().loadImage(cover(7))).isNull());
        QVERIFY(log.startingWith(QStringLiteral("⚠️ [CACHE] Portada no disponible")).join(QLatin1Char(' ')).contains(
            Http::tooLargeError(ImageLoadLimits().maxBytes)));
    }

    void localFilesAndImageLimit() {
        // A profile of its own with room for two covers, so the limit is reached with three loads
        // and not with hundreds.
        ArtworkCacheProfile small("artwork_test_cache", kDayMs, 2);
        for (int n = 1; n <= 3; ++n) {
            QVERIFY(!await(small.loadImage(cover(n))).isNull());
            // Sets the covers a second apart, so that no two are stored at the same time. That is
            // far below the one day after which this profile calls them stale.
            Clock::advanceForTests(1000);
        }
        // The third cover pushed one out: the limit is applied while covers are stored, with no
        // separate clean-up call.
        QCOMPARE(small.storedCount(), 2);
        small.clearDisk();
        QCOMPARE(small.storedCount(), 0);

        // A downloaded cover in the data folder loads from the disk; the same
        // picture anywhere else is never opened.
        const QString local = AppDirectories::coverFilePath(QStringLiteral("6")).value();
        // Saving an image doesn't create the folders on its path, so they are made first.
        QVERIFY(QDir().mkpath(QFileInfo(local).absolutePath()));
        // The format is named so that saving doesn't depend on the extension of the path.
        QVERIFY(solid(6, 6).save(local, "PNG"));
        QCOMPARE(await(small.loadImage(local)).size(), QSize(6, 6));
        const QString elsewhere = QDir(TestEnv::dir()).filePath("local.png");
        QVERIFY(solid(6, 6).save(elsewhere));
        // The same pixels as the cover just loaded; only the folder differs, so the location alone
        // decides.
        QVERIFY(await(small.loadImage(elsewhere)).isNull());
    }
};

QTEST_MAIN(TestDisplayModeAndArtwork)
#include "tst_display_mode_and_artwork.moc"
