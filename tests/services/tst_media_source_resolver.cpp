/*
 * Checks how a song becomes the path or URL that is played, and how its cover is chosen. A test
 * stores preferences, builds a song by hand and compares the resolver's answer, mostly as a whole
 * string, so the order of the query parameters counts. A local file that exists goes first;
 * otherwise the remote address is rewritten with the wanted quality. The preference store and the
 * resolver are singletons shared by all tests, so the environment is reset before each one.
 */
#include "platform/http.h"
#include "platform/preferences_store.h"
#include "services/app_api_config.h"
#include "services/media_source_resolver.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QUrlQuery>

namespace {
// Three bytes are enough, as the tests only need the file to exist. QFile creates no folders, so
// the parent must be there already; sourceOrder makes descargas before it calls this.
QString makeFile(const QString& name) {
    const QString path = QDir(TestEnv::dir()).filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("ID3");
    return path;
}
}  // namespace

class TestMediaSourceResolver : public QObject {
    Q_OBJECT
    PreferencesStore& prefs() { return PreferencesStore::instance(); }
    MediaSourceResolver& resolver() { return MediaSourceResolver::instance(); }
    QString base() { return TestEnv::server().baseUrl(); }

private Q_SLOTS:
    void initTestCase() { TestEnv::server(); }
    void init() { TestEnv::resetAll(); }

    void sourceOrder_data() {
        QTest::addColumn<bool>("offlineExists");
        QTest::addColumn<bool>("temporaryExists");
        QTest::addColumn<bool>("ignoreTemporary");
        QTest::addColumn<QString>("expected");  // "offline", "temporary" or "stream"
        QTest::newRow("download wins over everything") << true << true << false << "offline";
        QTest::newRow("download wins, temporary ignored") << true << true << true << "offline";
        QTest::newRow("deleted download: temporary") << false << true << false << "temporary";
        QTest::newRow("deleted download, temporary ignored") << false << true << true << "stream";
        QTest::newRow("nothing local") << false << false << false << "stream";
    }
    // Both local paths are set in every row, even when no file stands behind them. The resolver
    // therefore has to check the disk: with a deleted download and an existing temporary file it
    // must move on to the temporary one, unless the caller asks to ignore it.
    void sourceOrder() {
        QFETCH(bool, offlineExists);
        QFETCH(bool, temporaryExists);
        QFETCH(bool, ignoreTemporary);
        QFETCH(QString, expected);
        const QString offline = QDir(TestEnv::dir()).filePath("descargas/7.mp3");
        QDir().mkpath(QFileInfo(offline).path());
        if (offlineExists) makeFile("descargas/7.mp3");
        const QString temporary = temporaryExists ? makeFile("precarga_7.mp3") : QString("/nowhere/7.mp3");
        auto song = Song::make({.id = "7", .mediaKey = base() + "/media/canciones/7.mp3", .title = "Siete"});
        song->mediaKeyOffline = offline;
        song->mediaKeyTemporary = temporary;
        const QString got = resolver().resolveAudioSource(*song, false, ignoreTemporary);
        if (expected == "offline") QCOMPARE(got, offline);
        if (expected == "temporary") QCOMPARE(got, QFileInfo(temporary).absoluteFilePath());
        // No preference is stored in this test, so the automatic choice applies, and that streams
        // as high with a bitrate of 320.
        if (expected == "stream")
            QCOMPARE(got, base() + "/media/canciones/7.mp3?quality=high&bitrate=320");
    }

    void qualityRewrite_data() {
        QTest::addColumn<QString>("mediaKey");  // "BASE" stands for the service base
        QTest::addColumn<QString>("stored");    // streamQualityPreference; empty: none stored
        QTest::addColumn<bool>("forDownload");
        QTest::addColumn<QString>("expected");
        QTest::newRow("automatic becomes high")
            << "BASE/media/canciones/1.mp3" << "" << false << "BASE/media/canciones/1.mp3?quality=high&bitrate=320";
        // A parameter that is already there is changed where it stands, a missing one goes to the
        // end: quality=low&x=1 becomes quality=high&x=1, then bitrate=320 is added. The row with
        // bitrate=999 shows the same for the bitrate, which stays ahead of the new quality.
        QTest::newRow("existing quality keeps its place")
            << "BASE/media/canciones/1.mp3?quality=low&x=1" << "high" << false
            << "BASE/media/canciones/1.mp3?quality=high&x=1&bitrate=320";
        QTest::newRow("medium") << "BASE/media/canciones/1.mp3" << "medium" << false
                                << "BASE/media/canciones/1.mp3?quality=medium&bitrate=220";
        QTest::newRow("low, bitrate replaced") << "BASE/media/canciones/1.mp3?bitrate=999" << "low" << false
                                               << "BASE/media/canciones/1.mp3?bitrate=160&quality=low";
        QTest::newRow("capitals read as automatic") << "BASE/media/canciones/1.mp3" << "HIGH" << false
                                                    << "BASE/media/canciones/1.mp3?quality=high&bitrate=320";
        // The path changes as well as the query: the extension .flac is exchanged for .mp3. The
        // next row shows that a last segment without an extension gets none added.
        QTest::newRow("flac announced as mp3") << "BASE/media/canciones/1.flac?quality=low" << "low" << false
                                               << "BASE/media/canciones/1.mp3?quality=low&bitrate=160";
        QTest::newRow("last segment without a dot") << "BASE/library/parts/1/2/stream" << "medium" << false
                                                    << "BASE/library/parts/1/2/stream?quality=medium&bitrate=220";
        QTest::newRow("relative media path goes onto the base")
            << "/media/canciones/1.mp3" << "low" << false << "BASE/media/canciones/1.mp3?quality=low&bitrate=160";
        // The stored stream quality is low, but the test body stores medium for downloads, so the
        // result must carry 220 and not 160.
        QTest::newRow("download reads its own key")
            << "BASE/media/canciones/1.mp3" << "low" << true << "BASE/media/canciones/1.mp3?quality=medium&bitrate=220";
        // The token's value is a&b c. If %26 were decoded on the way, the & would split the token
        // into two parameters.
        QTest::newRow("encoded values survive")
            << "BASE/media/canciones/1.mp3?token=a%26b%20c" << "high" << false
            << "BASE/media/canciones/1.mp3?token=a%26b%20c&quality=high&bitrate=320";
        QTest::newRow("a bare plus is a space, an encoded one a plus")
            << "BASE/media/canciones/1.mp3?t=a%2Bb&titulo=hola+mundo" << "low" << false
            << "BASE/media/canciones/1.mp3?t=a%2Bb&titulo=hola%20mundo&quality=low&bitrate=160";
    }
    void qualityRewrite() {
        QFETCH(QString, mediaKey);
        QFETCH(QString, stored);
        QFETCH(bool, forDownload);
        QFETCH(QString, expected);
        if (!stored.isEmpty()) prefs().setString("streamQualityPreference", stored);
        // Stored for every row, so a stream request that read this key by mistake would give 220
        // in the rows that expect 320 or 160.
        prefs().setString("downloadQualityPreference", "medium");
        mediaKey.replace("BASE", base());
        expected.replace("BASE", base());
        auto song = Song::make({.id = "1", .mediaKey = mediaKey, .title = "Uno"});
        QCOMPARE(resolver().resolveAudioSource(*song, forDownload), expected);
    }

    void overrideAndAutomaticVariant() {
        const QString url = base() + "/media/canciones/1.mp3";
        // Called directly, the builder writes quality=auto without a bitrate, and only if the
        // address names no quality yet. resolveAudioSource never shows this for an unset
        // preference, because it turns automatic into high first.
        QCOMPARE(MediaSourceResolver::_buildAudioVariantUrl(url, AudioQualityPreference::automatic),
                 url + "?quality=auto");
        QCOMPARE(MediaSourceResolver::_buildAudioVariantUrl(url + "?quality=low", AudioQualityPreference::automatic),
                 url + "?quality=low");
        auto song = Song::make({.id = "1", .mediaKey = url, .title = "Uno"});
        prefs().setString("streamQualityPreference", "high");
        // The override wins over the stored preference: high is stored, low is passed, and the
        // address gets 160.
        QCOMPARE(resolver().resolveAudioSource(*song, false, false, AudioQualityPreference::low),
                 url + "?quality=low&bitrate=160");
        // Covers: an override wins over the stored choice; automatic keeps a
        // quality the address already names.
        prefs().setString("coverQualityPreference", "high");
        song->thumb = url + ".jpg";
        QCOMPARE(resolver().resolveCoverSource(*song, CoverQualityPreference::medium)->source,
                 url + ".jpg?cover_quality=medium");
        QCOMPARE(MediaSourceResolver::_buildCoverVariantUrl(url + ".jpg?cover_quality=low",
                                                            CoverQualityPreference::automatic),
                 url + ".jpg?cover_quality=low");
        // Text that is no URL passes through.
        QCOMPARE(MediaSourceResolver::_buildAudioVariantUrl("http://[::1", AudioQualityPreference::high),
                 QString("http://[::1"));
    }

    void fallbackForNumericId() {
        // A key of blanks counts as no key. As the id is a number, the address is built from it as
        // /media/reproduciendo/2.mp3 together with the media token.
        auto numeric = Song::make({.id = "2", .mediaKey = "  ", .title = "Sin clave"});
        const QString got = resolver().resolveAudioSource(*numeric);
        const QUrl url(got);
        QCOMPARE(url.path(), QString("/media/reproduciendo/2.mp3"));
        // The query is read item by item here, so this test does not fix the order of the
        // parameters.
        QCOMPARE(QUrlQuery(url).queryItemValue("token"), QString(StandinServer::kDefaultMediaToken));
        QCOMPARE(QUrlQuery(url).queryItemValue("quality"), QString("high"));
        QVERIFY(got.startsWith(base()));
        // The fallback really plays from the stand-in.
        HttpRequest r;
        r.url = url;
        r.timeoutMs = 5000;
        QCOMPARE(await(Http::send(r)).status, 200);

        // With neither a key nor a numeric id there is no address to build, yet the quality step
        // still adds its query. The result is not empty, so an emptiness test would not catch it;
        // Http::isAllowedUrl is what refuses it.
        auto named = Song::make({.id = "abc", .mediaKey = "", .title = "Sin nada"});
        const QString none = resolver().resolveAudioSource(*named);
        QCOMPARE(none, QString("?quality=high&bitrate=320"));
        QVERIFY(!Http::isAllowedUrl(QUrl(none)));
    }

    // The id is numeric too, so this also fixes the order of the two rebuilds: the parts ids win
    // over the fallback under /media/reproduciendo, and no token is added.
    void partsKeyIsRebuilt() {
        auto song = Song::make({.id = "3", .mediaKey = "", .title = "Partes"});
        song->mediaPartId = "3";
        song->mediaPartSubId = "9";
        QCOMPARE(resolver().resolveAudioSource(*song), base() + "/library/parts/3/9/file.mp3?quality=high&bitrate=320");
    }

    void coverSource_data() {
        QTest::addColumn<bool>("localExists");
        QTest::addColumn<QString>("thumb");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("expected");  // "LOCAL", "" for none, or a URL
        QTest::newRow("local cover") << true << "BASE/media/covers/1.jpg" << "" << "LOCAL";
        QTest::newRow("automatic: high") << false << "BASE/media/covers/1.jpg" << ""
                                         << "BASE/media/covers/1.jpg?cover_quality=high";
        QTest::newRow("low replaces") << false << "BASE/media/covers/1.jpg?cover_quality=high&w=3" << "low"
                                      << "BASE/media/covers/1.jpg?cover_quality=low&w=3";
        QTest::newRow("no cover at all") << false << "" << "" << "";
    }
    void coverSource() {
        QFETCH(bool, localExists);
        QFETCH(QString, thumb);
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        thumb.replace("BASE", base());
        expected.replace("BASE", base());
        if (!stored.isEmpty()) prefs().setString("coverQualityPreference", stored);
        auto song = Song::make({.id = "1", .mediaKey = "", .title = "Uno"});
        if (!thumb.isEmpty()) song->thumb = thumb;
        // The local path is set in each row. When it leads nowhere the resolver must fall back to
        // thumb, and with no thumb either it returns nothing.
        song->thumbOffline = localExists ? makeFile("1.jpg") : QString("/nowhere/1.jpg");
        const auto got = resolver().resolveCoverSource(*song);
        if (expected.isEmpty()) {
            QVERIFY(!got);
        } else if (expected == "LOCAL") {
            // The second member tells the caller whether the source is a local file (true) or a
            // URL (false).
            QCOMPARE(*got, (ResolvedCoverSource{*song->thumbOffline, true}));
        } else {
            QCOMPARE(*got, (ResolvedCoverSource{expected, false}));
        }
        QCOMPARE(MediaSourceResolver::_buildCoverVariantUrl(base() + "/c.jpg", CoverQualityPreference::automatic),
                 base() + "/c.jpg?cover_quality=auto");
    }

    // Each preference is read again on every call, so a changed value takes effect at once.
    // Automatic is what loading gives when nothing is stored; the effective qualities turn it into
    // high.
    void preferencesAndPreloadCount() {
        QCOMPARE(resolver().loadStreamQualityPreference(), AudioQualityPreference::automatic);
        QCOMPARE(resolver().effectiveStreamQuality(), AudioQualityPreference::high);
        QCOMPARE(resolver().effectiveCoverQuality(), CoverQualityPreference::high);
        prefs().setString("downloadQualityPreference", "low");
        QCOMPARE(resolver().effectiveDownloadQuality(), AudioQualityPreference::low);

        prefs().setInt("preloadQueueCount", 5);
        // A stored count is ignored until the initialised flag is set. After that 5 is taken as it
        // is, 35 is cut to 20, and the text "7" is not converted but gives 0.
        QCOMPARE(resolver().loadPreloadQueueCount(), 0);  // not initialised yet
        prefs().setBool("temporaryAudioPreloadV2Initialized", true);
        QCOMPARE(resolver().loadPreloadQueueCount(), 5);
        prefs().setInt("preloadQueueCount", 35);
        QCOMPARE(resolver().loadPreloadQueueCount(), 20);
        prefs().setString("preloadQueueCount", "7");
        QCOMPARE(resolver().loadPreloadQueueCount(), 0);
    }

    // Bytes per minute are kbit/s × 1000 / 8 × 60: 320 gives 2,400,000 and 160 gives 1,200,000. At
    // 220 a minute takes 1,650,000, so 180,000 ms, three minutes, make 4,950,000. A length of 0 is
    // counted as one minute. Automatic is estimated at 220 although it streams at 320.
    void estimates() {
        using P = AudioQualityPreference;
        QCOMPARE(MediaSourceResolver::bitrateForAudioPreference(P::high), 320);
        QCOMPARE(MediaSourceResolver::bitrateForAudioPreference(P::automatic), 220);
        QCOMPARE(MediaSourceResolver::approximateAudioBytesPerMinute(P::high), 2400000LL);
        QCOMPARE(MediaSourceResolver::approximateAudioBytesPerMinute(P::low), 1200000LL);
        QCOMPARE(MediaSourceResolver::approximateAudioBytesForDuration(P::medium, 180000), 4950000LL);
        QCOMPARE(MediaSourceResolver::approximateAudioBytesForDuration(P::medium, 0), 1650000LL);
        QCOMPARE(MediaSourceResolver::approximateAudioBytesForDuration(P::high, 90000), 3600000LL);
        // Cover sizes are fixed figures in steps of 1024 bytes: 280, 140 and 60 KiB for high,
        // automatic and low.
        QCOMPARE(MediaSourceResolver::approximateCoverBytes(CoverQualityPreference::high), 286720LL);
        QCOMPARE(MediaSourceResolver::approximateCoverBytes(CoverQualityPreference::automatic), 143360LL);
        QCOMPARE(MediaSourceResolver::approximateCoverBytes(CoverQualityPreference::low), 61440LL);
    }
};

// No test here draws or loads an image, so an application object without a GUI is enough; its
// event loop serves the HTTP request in fallbackForNumericId.
QTEST_GUILESS_MAIN(TestMediaSourceResolver)
#include "tst_media_source_resolver.moc"
