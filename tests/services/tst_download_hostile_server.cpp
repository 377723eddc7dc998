// Song and cover downloads against a server that misbehaves on purpose:
// redirects, broken or unasked gzip, bodies of any size, drips.
#include "platform/http.h"
#include "platform/whole_file.h"
#include "services/download_service.h"
#include "services/downloads_index.h"
#include "services/network_health_service.h"
#include "services/offline_library_hooks.h"
#include "services/offline_metadata_cache.h"
#include "standin_catalogue.h"
#include "standin_media_size.h"
#include "support/resident_memory.h"
#include "support/standin_songs.h"
#include "support/threaded_standin.h"
#include "support/test_env.h"
#include "utils/app_directories.h"

#include <QDir>

namespace {
// The constant is a qint64 so that products stay in 64 bits: 2048 * kMB is 2,147,483,648, one more
// than a 32-bit int can hold.
constexpr qint64 kMB = 1024 * 1024;
constexpr qint64 kAudioBytes = 400 * 1024;  // above the high-quality floor
constexpr qint64 kCoverBytes = 80 * 1024;

// A file that is missing or can't be opened reads as an empty array, the same as an empty file.
// The cover cases rely on this: their expected copy is empty, so equality there means that no
// cover bytes were saved.
QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

class TestDownloadHostileServer : public QObject {
    Q_OBJECT
    QString root;

    StandinServer& server() { return TestEnv::server(); }
    QString music() const { return root + QStringLiteral("/vexa_music"); }
    QString songPath(qint64 id) const { return music() + QStringLiteral("/%1.mp3").arg(id); }
    QString coverPath(qint64 id) const { return music() + QStringLiteral("/covers/%1.jpg").arg(id); }
    QString mediaPath(qint64 id) const { return QStringLiteral("/media/canciones/%1.mp3").arg(id); }
    QString coverMediaPath(qint64 id) const { return QStringLiteral("/media/covers/%1.jpg").arg(id); }
    QString songUrl(qint64 id) { return server().baseUrl() + mediaPath(id); }
    QString coverUrl(qint64 id) { return server().baseUrl() + coverMediaPath(id); }
    // An index that can't be read turns into a default Json, so it compares like an index without
    // records instead of stopping the test.
    Json index() { return DownloadsIndex::read().valueOr(Json()); }
    // Files of the music folder and of its covers folder (temporary ones included).
    QStringList leftovers() {
        // Hidden files are listed too, because a temporary file may have a name the plain filter
        // skips. A folder that doesn't exist gives an empty list, so the check also holds when a
        // refused download never created it.
        return QDir(music()).entryList(QDir::Files | QDir::Hidden) +
               QDir(music() + "/covers").entryList(QDir::Files | QDir::Hidden);
    }
    bool download(const SongPtr& song, bool cover, const QString& url) {
        return cover ? await(DownloadService::downloadCoverWithUrl(song, url))
                     : await(DownloadService::downloadSongWithUrl(song, url));
    }

    // A song download always replaces the file, so a good copy is there to
    // lose; a cover that is there is never fetched again, so none is made.
    QByteArray keepGoodCopy(const SongPtr& song, bool cover, const QString& url) {
        // The empty result for a cover matches what contents() gives for an absent file, so
        // callers compare both kinds in the same way. A failed set-up ends the program through
        // qFatal, since QVERIFY does a bare return and can't be used in a function that returns a
        // value.
        if (cover) return QByteArray();
        if (!download(song, false, url)) qFatal("the good copy was not downloaded");
        return contents(songPath(song->id.toLongLong()));
    }

private Q_SLOTS:
    void initTestCase() {
        server();
        // The hook is replaced by one that does nothing, and it stays in place for all cases, so
        // downloads here don't depend on what a route refresh does.
        OfflineLibraryHooks::refreshDownloadRoutes() = [](const SongList&) {};
    }
    void init() {
        // The reset comes before root is built from TestEnv::dir(), and the music folder is set
        // from that root, so each case works in the folder of the current environment.
        TestEnv::resetAll();
        Http::setTimeScaleForTests(1.0);
        NetworkHealthService::resetForTests();
        DownloadService::setSizeCapsForTests(0, 0);
        setStandinMinimumMediaBytes(server(), kAudioBytes, kCoverBytes);
        root = TestEnv::dir() + QStringLiteral("/datos");
        AppDirectories::setMusicDirectory(root);
        OfflineMetadataCache::instance().clear();
    }
    // A failing QVERIFY returns from the test at once and would skip a restore written at its end.
    // Qt Test still calls this slot, so a shrunk time scale or cap doesn't reach the next case.
    void cleanup() {
        Http::setTimeScaleForTests(1.0);
        DownloadService::setSizeCapsForTests(0, 0);
    }

    void redirectsToWorkingAddressesAreFollowed_data() {
        QTest::addColumn<bool>("cover");
        QTest::addColumn<bool>("otherOrigin");
        QTest::addColumn<int>("status");
        QTest::newRow("song, same host 302") << false << false << 302;
        QTest::newRow("song, same host 307") << false << false << 307;
        QTest::newRow("song, another origin 301") << false << true << 301;
        QTest::newRow("cover, same host 302") << true << false << 302;
        QTest::newRow("cover, another origin 308") << true << true << 308;
    }
    void redirectsToWorkingAddressesAreFollowed() {
        QFETCH(bool, cover);
        QFETCH(bool, otherOrigin);
        QFETCH(int, status);
        // This second server listens at the same time as the shared one, so its address differs
        // and it counts as another origin. Its media minimum is set separately below, because the
        // size check expects padded files from either server.
        StandinServer other;
        QVERIFY(other.start() != 0);
        setStandinMinimumMediaBytes(other, kAudioBytes, kCoverBytes);
        const QString target = (otherOrigin ? other.baseUrl() : server().baseUrl()) +
                               (cover ? coverMediaPath(5) : mediaPath(5));
        // The address of id 1 redirects to the media of id 5. The result must still be stored as
        // 1.mp3 or covers/1.jpg: the file name comes from the song, not from the final address.
        server().setBehaviour(cover ? coverMediaPath(1) : mediaPath(1), redirectBehaviour(target.toUtf8(), status));
        auto song = catalogueSong(1);
        QVERIFY(download(song, cover, cover ? coverUrl(1) : songUrl(1)));
        QCOMPARE(QFileInfo(cover ? coverPath(1) : songPath(1)).size(), cover ? kCoverBytes : kAudioBytes);
        QCOMPARE(index().size(), size_t(1));
        // Exactly one request may reach the other origin, and it must not carry the Authorization
        // header, which belongs to the configured service.
        if (otherOrigin) {
            QCOMPARE(other.requests().size(), 1);
            QVERIFY(!other.requests().first().hasHeader("Authorization"));
        }
    }

    void refusedRedirectKeepsTheGoodCopy_data() {
        QTest::addColumn<bool>("cover");
        QTest::newRow("song") << false;
        QTest::newRow("cover") << true;
    }
    void refusedRedirectKeepsTheGoodCopy() {
        QFETCH(bool, cover);
        auto song = catalogueSong(2);
        const QString path = cover ? coverPath(2) : songPath(2);
        const QByteArray good = keepGoodCopy(song, cover, cover ? coverUrl(2) : songUrl(2));
        // The whole index is kept as it stood after the good copy, so the comparison at the end
        // catches a changed field as well as an added or removed record.
        const Json recorded = index();
        // The .invalid domain is reserved and doesn't resolve, so the redirect has no working
        // target. It is set after the good copy is made, which needs the normal answer.
        server().setBehaviour(cover ? coverMediaPath(2) : mediaPath(2), redirectBehaviour("http://vexa-cdn.invalid/x"));
        QVERIFY(!download(song, cover, cover ? coverUrl(2) : songUrl(2)));
        QCOMPARE(contents(path), good);
        QCOMPARE(index(), recorded);
    }

    void brokenOrUnaskedGzipKeepsTheGoodCopy_data() {
        QTest::addColumn<bool>("cover");
        QTest::addColumn<int>("kind");  // 0: fails to decompress, 1: gzip cut short in a complete message, 2: whole gzip
        // Two media kinds times three gzip kinds give six rows, with names such as "song, gzip cut
        // short".
        for (bool cover : {false, true}) {
            const char* what = cover ? "cover" : "song";
            QTest::addRow("%s, gzip that fails to decompress", what) << cover << 0;
            QTest::addRow("%s, gzip cut short", what) << cover << 1;
            QTest::addRow("%s, gzip though identity was asked", what) << cover << 2;
        }
    }
    void brokenOrUnaskedGzipKeepsTheGoodCopy() {
        QFETCH(bool, cover);
        QFETCH(int, kind);
        auto song = catalogueSong(3);
        const QString url = cover ? coverUrl(3) : songUrl(3);
        const QString path = cover ? coverPath(3) : songPath(3);
        const QByteArray good = keepGoodCopy(song, cover, url);
        const Json recorded = index();
        StandinBehaviour b;
        // The body is 819,200 letters 'g' labelled as gzip. A gzip stream starts with the bytes 1F
        // 8B and 'g' is 67, so decoding fails at the start.
        if (kind == 0) {
            b.status = 200;
            b.body = QByteArray(2 * kAudioBytes, 'g');
            b.headers.append(qMakePair(QByteArray("Content-Encoding"), QByteArray("gzip")));
        } else {
            b.gzip = true;  // the padded media file, compressed
            // Kind 1 ends the compressed data after 2000 bytes, while -1 leaves it whole. The
            // whole one could be decoded, yet it must be refused as well, because the request
            // asked for identity.
            b.gzipCutAfterBytes = kind == 1 ? 2000 : -1;
        }
        server().setBehaviour(cover ? coverMediaPath(3) : mediaPath(3), b);
        QVERIFY(!download(song, cover, url));
        QCOMPARE(contents(path), good);
        QCOMPARE(index(), recorded);
        // The last request is taken because a song's good copy was fetched from the same path
        // earlier.
        const StandinRequest asked = server().requestsTo(cover ? coverMediaPath(3) : mediaPath(3)).last();
        QCOMPARE(asked.header("Accept-Encoding"), QByteArray("identity"));
    }

    void oversizedAnswersAreRefused_data() {
        QTest::addColumn<bool>("cover");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<int>("framing");  // 0: Content-Length, 1: close-delimited, 2: chunked
        QTest::addColumn<qint64>("cap");   // 0: the default
        // The zero is written as qint64(0) because the value streamed into a row must have exactly
        // the type of its column.
        QTest::newRow("song of 2 GB declared") << false << 2048 * kMB << 0 << qint64(0);
        QTest::newRow("song over the cap, undeclared") << false << 64 * kMB << 1 << 8 * kMB;
        QTest::newRow("song over the cap, chunked") << false << 64 * kMB << 2 << 8 * kMB;
        QTest::newRow("cover of 64 MB declared") << true << 64 * kMB << 0 << qint64(0);
        QTest::newRow("cover of 2 GB undeclared") << true << 2048 * kMB << 1 << qint64(0);
    }
    void oversizedAnswersAreRefused() {
        QFETCH(bool, cover);
        QFETCH(qint64, bytes);
        QFETCH(int, framing);
        QFETCH(qint64, cap);
        // The same cap is passed for songs and covers, so one column serves both kinds of row.
        DownloadService::setSizeCapsForTests(cap, cap);
        StandinBehaviour b;
        b.status = 200;
        // The body opens with the signature of a JPEG or an ID3 tag, so its first bytes look like
        // the right kind of file and the size is what sets it apart.
        b.body = cover ? QByteArray("\xFF\xD8\xFF\xE0", 4) : QByteArray("ID3");
        b.generatedBodyBytes = bytes;
        // With framing 0 both flags stay false and the length is declared. The other two framings
        // give no length in advance, so the excess shows only while the body arrives.
        b.omitContentLength = framing == 1;
        b.chunked = framing == 2;
        server().setBehaviour(cover ? coverMediaPath(4) : mediaPath(4), b);
        auto song = catalogueSong(4);
        QVERIFY(!download(song, cover, cover ? coverUrl(4) : songUrl(4)));
        // No good copy was made in this test, so one leftover file of any name, temporary or
        // final, is a failure.
        QCOMPARE(leftovers(), QStringList());
        QCOMPARE(index().size(), size_t(0));
        QVERIFY(!song->offlineAudioQuality && !song->offlineCoverQuality);
    }

    void largeSongStreamsWithFlatMemory() {
        constexpr qint64 size = 192 * kMB;
        // The song cap is put above the 192 MB body, so that size alone can't refuse the download.
        DownloadService::setSizeCapsForTests(256 * kMB, 0);
        ThreadedStandin fast;  // produces faster than this thread writes
        QVERIFY(fast.isListening());
        StandinBehaviour b;
        b.status = 200;
        // A real song's audio, then filler: a long song as far as its frames tell.
        b.body = readWholeFile(server().catalogue().songMediaPath(6)).value();
        b.generatedBodyBytes = size;
        b.chunked = true;
        fast.setBehaviour(mediaPath(6), b);
        // Media addresses are taken to the configured service: the fast one
        // is reached by a redirect.
        server().setBehaviour(mediaPath(6), redirectBehaviour((fast.baseUrl() + mediaPath(6)).toUtf8()));
        auto song = catalogueSong(6);
        // The baseline is read after the servers and the song's clip are in memory, and the peak
        // is reset right after it, so the difference covers the transfer and not the set-up.
        const qint64 baseline = resident_memory::currentBytes();
        resident_memory::resetPeakResident();
        QVERIFY(download(song, false, songUrl(6)));
        const qint64 peak = resident_memory::peakBytes();
        QCOMPARE(QFileInfo(songPath(6)).size(), size);
        qInfo("baseline %lld MB, peak %lld MB", baseline / kMB, peak / kMB);
        if (resident_memory::figuresMeanWhatTheProgramHolds()) {
            // The limit is a quarter of the body: holding all 192 MB would go far past 48 MB,
            // while ordinary buffers fit below it.
            QVERIFY2(peak - baseline < 48 * kMB, "a streamed download held its body in memory");
        }
    }

    void dripFailsAndFreesTheSong() {
        auto song = catalogueSong(5);
        // The health probe's answer is remembered, so the shrunk time-outs
        // below apply to the transfer only.
        QVERIFY(await(NetworkHealthService::instance().canUseOnlineMedia()));
        Http::setTimeScaleForTests(0.01);  // rate window 300 ms, stall 600 ms
        StandinBehaviour drip;
        drip.dripBytes = 64;
        // 64 bytes every 10 ms is 6400 bytes per second, so a file of 409,600 bytes would need
        // about 64 seconds. No single gap looks like a stall, so the rate check has to end it.
        drip.dripIntervalMs = 10;  // a piece well within the stall time, far below the rate
        server().setBehaviour(mediaPath(5), drip);
        QVERIFY(!download(song, false, songUrl(5)));
        QCOMPARE(server().countRequests(mediaPath(5)), 2);  // both attempts ended
        QCOMPARE(leftovers(), QStringList());
        QVERIFY(!DownloadService::getDownloader("5").isDownloading());
        // The song is free for a new attempt, which succeeds.
        Http::setTimeScaleForTests(1.0);
        // The drip has to be removed as well as the time scale restored, or the new attempt would
        // meet the same slow answer.
        server().clearBehaviours();
        QVERIFY(download(song, false, songUrl(5)));
        QCOMPARE(QFileInfo(songPath(5)).size(), kAudioBytes);
    }
};

// The class with Q_OBJECT is declared in a .cpp file, so its generated moc code has to be included
// here, after the class.
QTEST_GUILESS_MAIN(TestDownloadHostileServer)
#include "tst_download_hostile_server.moc"
