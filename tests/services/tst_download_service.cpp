#include "core/app_hooks.h"
#include "core/app_wiring.h"
#include "platform/preferences_store.h"
#include "platform/whole_file.h"
#include "services/download_service.h"
#include "services/downloads_index.h"
#include "services/downloads_refresh_notifier.h"
#include "services/network_health_service.h"
#include "services/offline_library_hooks.h"
#include "services/offline_lyrics_service.h"
#include "services/offline_metadata_cache.h"
#include "servicios/settings_notifier.h"
#include "standin_catalogue.h"
#include "standin_media_size.h"
#include "support/standin_songs.h"
#include "support/test_env.h"
#include "utils/app_directories.h"
#include "services/app_api_config.h"

#include <QDir>
#include <QProcess>
#include <QSignalSpy>

namespace {
constexpr qint64 kAudioBytes = 400 * 1024;  // above the high-quality floor
// Covers are padded to at least 81,920 bytes, a size that coverDownloads expects to be recorded as
// "high".
constexpr qint64 kCoverBytes = 80 * 1024;

}  // namespace

// One object runs all the slots in turn, so its fields outlive a case. Whatever a case leaves in
// them has to be reset in init.
class TestDownloadService : public QObject {
    Q_OBJECT
    QString root;
    // Holds one entry for each call of the refresh hook, so its size counts refreshes and an entry
    // tells which songs were passed and in what order.
    QList<SongList> refreshed;

    StandinServer& server() { return TestEnv::server(); }
    QString music() const { return root + QStringLiteral("/vexa_music"); }
    // The path is matched without its query, so requests that carry quality and bitrate are
    // counted too. Retries count as requests of their own.
    int mediaRequests(qint64 id) { return server().countRequests(QStringLiteral("/media/canciones/%1.mp3").arg(id)); }
    Json index() { return DownloadsIndex::read().valueOr(Json()); }

private Q_SLOTS:
    void initTestCase() {
        server();
        // The lambda keeps a pointer to this object. That holds because main keeps the object
        // alive until all slots have run.
        OfflineLibraryHooks::refreshDownloadRoutes() = [this](const SongList& songs) { refreshed << songs; };
    }
    void init() {
        TestEnv::resetAll();
        NetworkHealthService::resetForTests();
        setStandinMinimumMediaBytes(server(), kAudioBytes, kCoverBytes);
        root = TestEnv::dir() + QStringLiteral("/datos");
        AppDirectories::setMusicDirectory(root);
        OfflineMetadataCache::instance().clear();
        // Without this, a refresh from an earlier case would be counted by the cases that expect
        // exactly one.
        refreshed.clear();
    }

    // The stand-in's songs as they are (a few seconds, a few dozen
    // kilobytes): every one downloads, and its file is the clip served.
    void shortSongsDownloadWhateverTheirSize() {
        // This lifts the padding set in init. The server then sends the clip as it is on disk,
        // which the byte-for-byte comparison below needs.
        setStandinMinimumMediaBytes(server(), 0, 0);
        for (qint64 id = 1; id <= 24; ++id) {
            auto song = catalogueSong(id);
            // The title is the failure message, since the line number alone wouldn't tell which of
            // the 24 songs failed.
            QVERIFY2(await(DownloadService::downloadSongWithProgress(song)), qPrintable(song->title));
            QVERIFY(await(DownloadService::downloadCover(song)));
            const QString clip = server().catalogue().songMediaPath(id);
            QCOMPARE(readWholeFile(music() + QString("/%1.mp3").arg(id)).value(), readWholeFile(clip).value());
            QVERIFY(QFileInfo(music() + QString("/covers/%1.jpg").arg(id)).isFile());
        }
        // Each song was downloaded twice over, audio and cover, yet there are 24 records and not
        // 48: both parts share the record of their id.
        QCOMPARE(index().size(), size_t(24));
    }

    // What is complete but is not the song is refused, whatever its size.
    void bodiesThatAreNotTheSongAreRefused_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<qint64>("declaredMs");
        QTest::newRow("a page in place of the audio") << QByteArray(300000, '<') << qint64(3500);
        // An empty body is a marker for "serve the real clip". The mismatch then comes from the
        // declared length alone: 60 seconds against a clip of a few.
        QTest::newRow("far shorter than the song") << QByteArray() << qint64(60000);
    }
    void bodiesThatAreNotTheSongAreRefused() {
        QFETCH(QByteArray, body);
        QFETCH(qint64, declaredMs);
        setStandinMinimumMediaBytes(server(), 0, 0);
        if (!body.isEmpty()) {
            StandinBehaviour b;
            b.body = body;
            server().setBehaviour("/media/canciones/3.mp3", b);
        }
        auto song = catalogueSong(3);
        // The duration is in milliseconds and replaces the catalogue's value before the download
        // starts, since the audio received is judged against it.
        song->duration = declaredMs;
        QVERIFY(!await(DownloadService::downloadSongWithProgress(song)));
        QCOMPARE(QDir(music()).entryList(QDir::Files | QDir::Hidden).size(), 0);
        QVERIFY(!song->offlineAudioQuality);
    }

    // A process killed between the audio and the index (here: the index
    // cannot be written, which leaves the same files) leaves a complete song;
    // the next start lists it.
    void songLeftOutOfTheIndexIsListedAtTheNextStart() {
        // A folder with something inside stands where the index file belongs, so the index can't
        // be written. The same call creates the music folder.
        QVERIFY(QDir().mkpath(music() + "/canciones.json/ocupado"));
        auto song = catalogueSong(5);
        QVERIFY(!await(DownloadService::downloadSongWithProgress(song)));
        // The download reports failure because the record is missing, but the finished audio must
        // stay, as the next start builds the record from it.
        QVERIFY(QFileInfo(music() + "/5.mp3").isFile());
        QVERIFY(QDir(music() + "/canciones.json").removeRecursively());
        // With the obstacle gone there is still no record, so the one found later can only come
        // from the start-up step.
        QCOMPARE(index().size(), size_t(0));
        // The start-up as the app wires it.
        AppHooks hooks;
        wireAppServices(hooks);
        QVERIFY(await(hooks.verifyDownloads()).isEmpty());
        QCOMPARE(index().size(), size_t(1));
        const Json rec = index()[0];
        QCOMPARE(json::text(rec["id"]), QString("5"));
        QCOMPARE(fromStd(rec["mediaKeyOffline"].get<std::string>()), music() + "/5.mp3");
        // Files with the .pendiente.json ending must be gone once the song is listed. Hidden ones
        // are included in the search.
        QCOMPARE(QDir(music()).entryList({"*.pendiente.json"}, QDir::Files | QDir::Hidden).size(), 0);
        // The cache was emptied in init and the song must be in it again, so the recovery has to
        // reach memory as well as the index on disk.
        QVERIFY(OfflineMetadataCache::instance().getOfflineData("5"));
    }

    void progressWithAndWithoutLength_data() {
        QTest::addColumn<int>("mode");  // 0: Content-Length, 1: none (close), 2: chunked
        QTest::newRow("content length") << 0;
        QTest::newRow("no length") << 1;
        QTest::newRow("chunked") << 2;
    }
    void progressWithAndWithoutLength() {
        QFETCH(int, mode);
        StandinBehaviour b;
        b.omitContentLength = mode == 1;
        b.chunked = mode == 2;
        server().setBehaviour("/media/canciones/1.mp3", b);
        auto song = catalogueSong(1);
        // The notifier is fetched by id before the download starts. The download must report
        // through this same object, or the list below would stay empty.
        DownloadProgress& p = DownloadService::getDownloader("1");
        QList<double> whileRunning;
        // Changes are kept only while the download is running, so the final step to 1.0 made after
        // it has ended isn't mixed in. The lambda refers to locals of this slot, hence the
        // disconnect once the download is over.
        auto c = connect(&p, &NotifierBase::changed, this, [&] {
            if (p.isDownloading()) whileRunning << p.progress();
        });
        QVERIFY(await(DownloadService::downloadSongWithProgress(song)));
        disconnect(c);
        QCOMPARE(p.progress(), 1.0);
        QVERIFY(!p.isDownloading());
        QCOMPARE(whileRunning.first(), 0.0);
        // Progress may repeat a value but must not go back.
        QVERIFY(std::is_sorted(whileRunning.begin(), whileRunning.end()));
        // With a Content-Length the share can be worked out, and the last chunk brings it to
        // 409,600 / 409,600 = 1.0 while still running. Without one there is no total to divide by.
        if (mode == 0)
            QCOMPARE(whileRunning.last(), 1.0);  // moved by the chunks
        else
            QCOMPARE(whileRunning.last(), 0.0);  // jumps from 0 to 1 at the end
        QCOMPARE(QFileInfo(music() + "/1.mp3").size(), kAudioBytes);
        QCOMPARE(song->offlineAudioQuality.value_or(""), QString("high"));
        QCOMPARE(song->offlineAudioBytes.value_or(0), kAudioBytes);
        // A final Z marks the time as UTC in ISO 8601, so the stored text doesn't depend on the
        // time zone of the machine.
        QVERIFY(song->offlineDownloadedAt->endsWith('Z'));
        const Json rec = index()[0];
        QCOMPARE(fromStd(rec["mediaKeyOffline"].get<std::string>()), music() + "/1.mp3");
        QCOMPARE(fromStd(rec["offlineAudioQuality"].get<std::string>()), QString("high"));
        // The lyrics came with the download (the setting is on by default).
        QVERIFY(OfflineLyricsService().exists("1"));
        // The quality and bitrate are read from the request the server received, which shows that
        // they were really sent and not just recorded in the song.
        const StandinRequest req = server().requestsTo("/media/canciones/1.mp3").last();
        QCOMPARE(req.queryValue("quality"), QString("high"));
        QCOMPARE(req.queryValue("bitrate"), QString("320"));
    }

    void errorPageIsNeverSaved_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("404 small") << 404 << QByteArray();
        // A large error page would pass the size test: the status decides.
        QTest::newRow("500 large") << 500 << QByteArray(kAudioBytes + 10, 'e');
    }
    void errorPageIsNeverSaved() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        StandinBehaviour b;
        b.status = status;
        b.body = body;
        server().setBehaviour("/media/canciones/2.mp3", b);
        auto song = catalogueSong(2);
        QVERIFY(!await(DownloadService::downloadSongWithProgress(song)));
        QCOMPARE(mediaRequests(2), 2);  // the second attempt repeats the request
        QVERIFY(!QFileInfo::exists(music() + "/2.mp3"));
        QCOMPARE(QDir(music()).entryList(QDir::Files).size(), 0);  // no partial file either
        QCOMPARE(index().size(), size_t(0));
        // Progress ends at 1.0 after a failure too. It says that the work is over, not that it
        // succeeded; the result of the task tells that.
        QCOMPARE(DownloadService::getDownloader("2").progress(), 1.0);
    }

    void tooSmallAndCutTransfersLeaveNothing_data() {
        QTest::addColumn<int>("cutAfter");
        QTest::addColumn<qint64>("served");
        // The connection closes after 100,000 of 409,600 bytes, so the transfer ends short of the
        // declared length.
        QTest::newRow("connection cut") << 100000 << kAudioBytes;
    }
    void tooSmallAndCutTransfersLeaveNothing() {
        QFETCH(int, cutAfter);
        QFETCH(qint64, served);
        // The served column sets the padded size of the audio, so a row decides both how much is
        // promised and where it is cut.
        setStandinMinimumMediaBytes(server(), served, kCoverBytes);
        StandinBehaviour b;
        b.cutBodyAfterBytes = cutAfter;
        server().setBehaviour("/media/canciones/3.mp3", b);
        auto song = catalogueSong(3);
        QVERIFY(!await(DownloadService::downloadSongWithProgress(song)));
        QCOMPARE(QDir(music()).entryList(QDir::Files).size(), 0);
        QVERIFY(!song->offlineAudioQuality);
    }

    void existingValidFileMakesNoRequest() {
        const QByteArray clip = readWholeFile(server().mediaDir() + "/clips/pista_4.mp3").value();
        // The file is put in place by hand, without an index record, so accepting it rests on the
        // file and on the quality noted in the song.
        QVERIFY(writeWholeFile(music() + "/4.mp3", clip).ok());
        auto song = catalogueSong(4);
        song->offlineAudioQuality = "high";
        QVERIFY(await(DownloadService::downloadSongWithProgress(song)));
        // The quality noted is the one the service would ask for, "high", so the file is kept and
        // nothing is fetched.
        QCOMPARE(mediaRequests(4), 0);
        // Recorded in another quality: replaced.
        song->offlineAudioQuality = "low";
        QVERIFY(await(DownloadService::downloadSongWithProgress(song)));
        QCOMPARE(mediaRequests(4), 1);
        // The new file is the padded answer and the old one was the bare clip, so different
        // contents prove that the file was replaced.
        QVERIFY(readWholeFile(music() + "/4.mp3").value() != clip);
    }

    void localCopiesAreNoSource() {
        // A song already downloaded elsewhere, and preloaded: the new download
        // still fetches its remote address.
        const QString elsewhere = TestEnv::dir() + "/otra.mp3";
        QVERIFY(writeWholeFile(elsewhere, QByteArray(1000, 'o')).ok());
        auto song = catalogueSong(5);
        // Both local fields point at the other copy. If either were taken as the source, the
        // request count would be 0 and the file 1000 bytes long.
        song->mediaKeyOffline = elsewhere;
        song->mediaKeyTemporary = elsewhere;
        QVERIFY(await(DownloadService::downloadSongWithProgress(song)));
        QCOMPARE(mediaRequests(5), 1);
        QCOMPARE(QFileInfo(music() + "/5.mp3").size(), kAudioBytes);
        // The other copy must survive unchanged: the download may neither move it nor write over
        // it.
        QCOMPARE(readWholeFile(elsewhere).value(), QByteArray(1000, 'o'));
    }

    void offlineOnlyMakesNoRequest() {
        QVERIFY(NetworkHealthService::instance().setManualOfflineOnly(true));
        // The log is cleared after the switch, so the check below can demand zero requests of any
        // kind, not just for media.
        server().clearRequests();
        auto song = catalogueSong(6);
        QVERIFY(!await(DownloadService::downloadSongWithProgress(song)));
        QCOMPARE(server().requests().size(), 0);
        QVERIFY(!QFileInfo::exists(music() + "/6.mp3"));
    }

    void unsafeIdIsRefused() {
        auto song = catalogueSong(1);
        // Put into the file name, this id would give vexa_music/../x.mp3, which is root/x.mp3,
        // outside the music folder. The song keeps its working address, so the missing request
        // shows that the id was what stopped it.
        song->id = "../x";
        QVERIFY(!await(DownloadService::downloadSongWithProgress(song)));
        QVERIFY(!await(DownloadService::downloadCover(song)));
        QCOMPARE(mediaRequests(1), 0);
        QVERIFY(!QFileInfo::exists(root + "/x.mp3"));
    }

    void sameSongTwiceJoinsAndTwoSongsBothRecorded() {
        auto a = catalogueSong(7);
        auto b = catalogueSong(8);
        StandinBehaviour slow;
        // The pause after the head keeps the first transfer open while the other calls are made.
        // Without it the second call might find a finished file instead of a running download to
        // join.
        slow.headThenPauseMs = 200;
        server().setBehaviour("/media/canciones/*", slow);
        // The tasks start when they are created, so all three are under way before the first is
        // awaited.
        auto t1 = DownloadService::downloadSongWithProgress(a);
        auto t2 = DownloadService::downloadSongWithProgress(a);
        auto t3 = DownloadService::downloadSongWithProgress(b);
        QVERIFY(await(std::move(t1)));
        QVERIFY(await(std::move(t2)));
        QVERIFY(await(std::move(t3)));
        // Both calls for song 7 succeed on a single request: the second shares the result of the
        // first.
        QCOMPARE(mediaRequests(7), 1);
        QStringList ids;
        for (const Json& r : index()) ids << fromStd(r["id"].get<std::string>());
        // The order in which the songs finish isn't fixed, so the ids are sorted before they are
        // compared. What matters is that neither index write loses the other's record.
        ids.sort();
        QCOMPARE(ids, (QStringList{"7", "8"}));
    }

    void coverDownloads() {
        auto song = catalogueSong(1);
        QVERIFY(await(DownloadService::downloadCover(song)));
        QCOMPARE(QFileInfo(music() + "/covers/1.jpg").size(), kCoverBytes);
        QCOMPARE(song->offlineCoverQuality.value_or(""), QString("high"));
        const Json rec = index()[0];
        QCOMPARE(fromStd(rec["thumbOffline"].get<std::string>()), music() + "/covers/1.jpg");
        // A song with just a cover gets a record too. Its audio field is present but null, so
        // readers of the index have to expect that.
        QVERIFY(rec["mediaKeyOffline"].is_null());
        // A cover that resolves to a local file: nothing happens.
        server().clearRequests();
        // With a local cover there is no remote address to fetch. The call returns false although
        // the cover exists, so false doesn't mean here that a file is missing.
        song->thumbOffline = music() + "/covers/1.jpg";
        QVERIFY(!await(DownloadService::downloadCover(song)));
        QCOMPARE(server().requests().size(), 0);
        // An error status from a given URL keeps nothing.
        StandinBehaviour missing;
        missing.status = 404;
        server().setBehaviour("/media/covers/3.jpg", missing);
        auto third = catalogueSong(3);
        QVERIFY(!await(DownloadService::downloadCoverWithUrl(third, server().baseUrl() + "/media/covers/3.jpg")));
        QVERIFY(!QFileInfo::exists(music() + "/covers/3.jpg"));
        // Only the record of song 1 is left: the failed download must not add one for song 3.
        QCOMPARE(index().size(), size_t(1));
        // A body that is no image is not kept; a small real cover is.
        StandinBehaviour page;
        // The page is as large as a good cover, so its size can't give it away and the content has
        // to decide.
        page.body = QByteArray(kCoverBytes, '<');
        server().setBehaviour("/media/covers/2.jpg", page);
        // Song 9 is given the cover addresses of other ids. The file must be named 9.jpg, after
        // the song.
        auto other = catalogueSong(9);
        QVERIFY(!await(DownloadService::downloadCoverWithUrl(other, server().baseUrl() + "/media/covers/2.jpg")));
        QVERIFY(!QFileInfo::exists(music() + "/covers/9.jpg"));
        // Dropping the cover minimum to 0 makes the server send the image at its natural size,
        // which is then compared with the file it came from.
        setStandinMinimumMediaBytes(server(), kAudioBytes, 0);
        QVERIFY(await(DownloadService::downloadCoverWithUrl(other, server().baseUrl() + "/media/covers/4.jpg")));
        QCOMPARE(QFileInfo(music() + "/covers/9.jpg").size(), QFileInfo(server().mediaDir() + "/covers/4.jpg").size());
    }

    void verificationRepairsAndRewrites() {
        // 1: audio only (cover repaired); 2: cover only, audio download fails
        // (counted missing, pass goes on); 3: nothing.
        QVERIFY(writeWholeFile(music() + "/1.mp3", QByteArray(kAudioBytes, 'a')).ok());
        QVERIFY(writeWholeFile(music() + "/covers/2.jpg", QByteArray(kCoverBytes, 'c')).ok());
        // The old index knows song 1 alone, as a favourite, a mark that the files on disk can't
        // supply. Verification has to merge this record instead of building the index from the
        // files only.
        QVERIFY(DownloadsIndex::write(Json::parse(R"([{"id":"1","isFavorite":true}])")).ok());
        StandinBehaviour broken;
        broken.status = 503;
        // Audio requests for song 2 fail with 503 while its cover is already on disk, so one song
        // is partly repaired and the pass has to continue to song 3.
        server().setBehaviour("/media/canciones/2.mp3", broken);
        SongList songs{catalogueSong(1), catalogueSong(2), catalogueSong(3)};
        QList<int> done;
        // The result is an optional error text: no value means that the pass succeeded, even
        // though one song's audio is still missing.
        const auto r = await(DownloadService::verifyAllDownloadsAndUpdateJson(
            songs, [&](int d, int total, const SongPtr&) { done << d * 10 + total; }));
        QVERIFY2(!r, qPrintable(r.value_or("")));
        // Each entry packs two numbers as done * 10 + total, so 13, 23 and 33 mean 1, 2 and 3 of
        // 3. The failed song is counted as done too.
        QCOMPARE(done, (QList<int>{13, 23, 33}));
        QVERIFY(QFileInfo::exists(music() + "/covers/1.jpg"));
        QCOMPARE(songs[0]->thumbOffline.value_or(""), music() + "/covers/1.jpg");
        QCOMPARE(songs[0]->mediaKeyOffline.value_or(""), music() + "/1.mp3");
        QVERIFY(songs[0]->isFavorite);  // carried over from the previous index
        QVERIFY(!songs[1]->mediaKeyOffline);
        QCOMPARE(songs[1]->offlineCoverBytes.value_or(0), kCoverBytes);
        const Json after = index();
        QCOMPARE(after.size(), size_t(3));
        // The rewritten index follows the order of the list passed in, so the third record is song
        // 3.
        QCOMPARE(fromStd(after[2]["id"].get<std::string>()), QString("3"));
        // The whole pass causes one refresh, with the complete list, and not one for each repaired
        // song.
        QCOMPARE(refreshed.size(), 1);
        QCOMPARE(songIdsKey(refreshed[0]), QString("1,2,3"));
    }

    void verificationRecordsRepairsAtTheirOwnPlace_data() {
        QTest::addColumn<bool>("audioLost");  // else the cover was lost
        QTest::newRow("audio recorded in an old folder") << true;
        QTest::newRow("cover recorded in an old folder") << false;
    }
    void verificationRecordsRepairsAtTheirOwnPlace() {
        // The recorded path of the lost file points into a folder that is no
        // longer there; the repair writes under the current root, and that is
        // what the song and the rewritten index must name.
        QFETCH(bool, audioLost);
        // This folder is never created, so a path into it names a file that is surely not there.
        const QString old = TestEnv::dir() + "/antigua/vexa_music";
        auto song = catalogueSong(4);
        // The half that survives is written under the current root, while the lost half exists
        // only as an old path in the song. The repair therefore has to fetch one part and keep the
        // other.
        if (audioLost) {
            QVERIFY(writeWholeFile(music() + "/covers/4.jpg", QByteArray(kCoverBytes, 'c')).ok());
            song->mediaKeyOffline = old + "/4.mp3";
        } else {
            QVERIFY(writeWholeFile(music() + "/4.mp3", QByteArray(kAudioBytes, 'a')).ok());
            song->thumbOffline = old + "/covers/4.jpg";
        }
        const auto r = await(DownloadService::verifyAllDownloadsAndUpdateJson({song}));
        QVERIFY2(!r, qPrintable(r.value_or("")));
        QCOMPARE(song->mediaKeyOffline.value_or(""), music() + "/4.mp3");
        QCOMPARE(song->thumbOffline.value_or(""), music() + "/covers/4.jpg");
        const Json rec = index()[0];
        QCOMPARE(fromStd(rec["mediaKeyOffline"].get<std::string>()), music() + "/4.mp3");
        QCOMPARE(fromStd(rec["thumbOffline"].get<std::string>()), music() + "/covers/4.jpg");
        // The recorded sizes are compared with the files themselves, so a size carried over from
        // before the repair would show.
        QCOMPARE(rec["offlineAudioBytes"].get<qint64>(), QFileInfo(music() + "/4.mp3").size());
        QCOMPARE(rec["offlineCoverBytes"].get<qint64>(), QFileInfo(music() + "/covers/4.jpg").size());
    }

    void downloadFromAGivenUrl() {
        // A forced re-download replaces a valid file in the same quality.
        QVERIFY(writeWholeFile(music() + "/4.mp3", QByteArray(kAudioBytes, 'x')).ok());
        auto song = catalogueSong(4);
        // Noting the same quality rules out a quality change as the reason for the download: here
        // the given address alone forces it.
        song->offlineAudioQuality = "high";
        const QString url = server().baseUrl() + "/media/canciones/4.mp3";
        QVERIFY(await(DownloadService::downloadSongWithUrl(song, url)));
        QCOMPARE(mediaRequests(4), 1);
        // The address was passed without a query, so the quality found in the request was added by
        // the service.
        QCOMPARE(server().requestsTo("/media/canciones/4.mp3").last().queryValue("quality"), QString("high"));
        QVERIFY(readWholeFile(music() + "/4.mp3").value() != QByteArray(kAudioBytes, 'x'));
        QCOMPARE(fromStd(index()[0]["mediaKeyOffline"].get<std::string>()), music() + "/4.mp3");
        // An empty address fetches nothing and keeps the file.
        server().clearRequests();
        QVERIFY(!await(DownloadService::downloadSongWithUrl(song, QString())));
        QCOMPARE(server().requests().size(), 0);
        QCOMPARE(QFileInfo(music() + "/4.mp3").size(), kAudioBytes);
        // The refused call still leaves the progress at 1.0, so a view that follows it doesn't
        // wait for a download that won't happen.
        QCOMPARE(DownloadService::getDownloader("4").progress(), 1.0);
    }

    void lyricsOnlyWhenTheSettingAsks() {
        // The setting has to be off before the download starts, as the lyrics are fetched as part
        // of it.
        QVERIFY(PreferencesStore::instance().setBool(SettingsNotifier::kDownloadLyricsWithSongs, false));
        auto song = catalogueSong(3);
        QVERIFY(await(DownloadService::downloadSongWithProgress(song)));
        QVERIFY(QFileInfo::exists(music() + "/3.mp3"));
        // The request count is checked as well as the file: lyrics that were fetched and then
        // dropped would pass the file check alone.
        QCOMPARE(server().countRequests("/api/v3/canciones/3/letra"), 0);
        QVERIFY(!OfflineLyricsService().exists("3"));
    }

    void batchKeepsOtherRecords() {
        // Record 99 has no files and isn't in the batch. It stands for an earlier entry that a
        // batch must leave alone.
        QVERIFY(DownloadsIndex::write(Json::parse(R"([{"id":"99","title":"otra"}])")).ok());
        SongList batch{catalogueSong(1), catalogueSong(2)};
        await(DownloadService::downloadAllSongs(batch));
        // The await gives no result for the batch, so its outcome is read from the two static
        // counters.
        QCOMPARE(DownloadService::completedDownloads, 2);
        QCOMPARE(DownloadService::totalDownloads, 2);
        QStringList ids;
        for (const Json& r : index()) ids << fromStd(r["id"].get<std::string>());
        // These ids are not sorted first, so the order counts: earlier records stay in front and
        // the batch follows in its own order.
        QCOMPARE(ids, (QStringList{"99", "1", "2"}));
        QVERIFY(QFileInfo::exists(music() + "/covers/2.jpg"));
        // Two songs cause one refresh, after the batch and not after each song.
        QCOMPARE(refreshed.size(), 1);
    }

    void deletion() {
        auto song = catalogueSong(1);
        QVERIFY(await(DownloadService::downloadSongWithProgress(song)));
        QVERIFY(await(DownloadService::downloadCover(song)));
        song->mediaKeyOffline = music() + "/1.mp3";
        QVERIFY(OfflineLyricsService().exists("1"));
        QVERIFY(DownloadService::deleteDownloadedSong(*song));
        QCOMPARE(QDir(music()).entryList({"*.mp3"}, QDir::Files).size(), 0);
        QCOMPARE(QDir(music() + "/covers").entryList(QDir::Files).size(), 0);
        QVERIFY(!OfflineLyricsService().exists("1"));
        // The song passed in is changed as well: its offline path is cleared, so it no longer
        // points at the deleted file.
        QVERIFY(!song->mediaKeyOffline);
        QCOMPARE(index().size(), size_t(0));
        // Nothing left to delete: false, but the lyrics file and every record
        // of the id still go, and the lists are refreshed.
        QVERIFY(OfflineLyricsService().save("1", Json{{"letra", "x"}}));
        // The id of song 1 appears as text and as a number. Both records must go, which needs a
        // comparison that treats "1" and 1 as the same id; just song 2 is left.
        QVERIFY(DownloadsIndex::write(Json::parse(R"([{"id":"1"},{"id":"2"},{"id":1}])")).ok());
        const int revision = DownloadsRefreshNotifier::instance().revision();
        QVERIFY(!DownloadService::deleteDownloadedSong(*song));
        QVERIFY(!OfflineLyricsService().exists("1"));
        QCOMPARE(json::dumpText(index()), QString(R"([{"id":"2"}])"));
        // The revision grows by exactly one although the call returned false, so the lists are
        // told even when no media file was removed.
        QCOMPARE(DownloadsRefreshNotifier::instance().revision(), revision + 1);
    }

    void deletionStaysInsideTheLibrary_data() {
        QTest::addColumn<QString>("outside");  // relative to the test folder
        QTest::newRow("next to the library") << "ajeno.mp3";
        // As text this path starts with the library folder, but the two dot-dot steps lead back to
        // the test folder. A check has to resolve the path before it compares.
        QTest::newRow("through dot-dot") << "datos/vexa_music/../../ajeno2.mp3";
        // The name vexa_music_otro begins with vexa_music, so a prefix test without the separator
        // would take this folder for the library.
        QTest::newRow("the root's sibling with a shared prefix") << "datos/vexa_music_otro/x.mp3";
    }
    void deletionStaysInsideTheLibrary() {
        QFETCH(QString, outside);
        // A record from the server can name any existing file: only files in
        // the library folder are removed.
        const QString stranger = TestEnv::dir() + "/" + outside;
        auto song = catalogueSong(1);
        QVERIFY(await(DownloadService::downloadSongWithProgress(song)));
        QVERIFY(QDir().mkpath(QFileInfo(stranger).absolutePath()));
        QVERIFY(writeWholeFile(stranger, QByteArray("no es de la biblioteca")).ok());
        song->mediaKeyOffline = stranger;
        // Audio and cover both name the foreign file, so each of the two removals has to apply the
        // folder rule.
        song->thumbOffline = stranger;
        DownloadService::deleteDownloadedSong(*song);
        QVERIFY(QFileInfo::exists(stranger));
        // The song's own file is removed even though its recorded path pointed elsewhere, so it
        // must be found through the id.
        QCOMPARE(QDir(music()).entryList({"*.mp3"}, QDir::Files).size(), 0);  // its own file went
    }

    void killedMidDownloadLeavesNothingAccepted() {
        StandinBehaviour pause;
        // The pause of 30 seconds is longer than both waits below together, 20 + 1 seconds, so the
        // child is still in mid-transfer when it is killed.
        pause.headThenPauseMs = 30000;
        // The pause applies to one request, the child's. The later download in this process gets
        // the normal answer.
        pause.times = 1;
        server().setBehaviour("/media/canciones/2.mp3", pause);
        QSignalSpy received(&server(), &StandinServer::requestReceived);
        QProcess child;
        // The child is this same program in its second role. It gets the same music folder, but a
        // preferences file of its own, so the two processes don't share one.
        child.start(QCoreApplication::applicationFilePath(), {"--download-child", root, TestEnv::dir() + "/child-prefs"});
        QVERIFY(child.waitForStarted());
        // The request seen by the server proves that the child has really begun, which a started
        // process alone does not.
        QVERIFY(waitUntil([&] { return mediaRequests(2) > 0; }, 20000));
        // Let the child take the head and open its file, then kill it.
        waitUntil([&] { return !QDir(music()).entryList(QDir::Files | QDir::Hidden).isEmpty(); }, 1000);
        // The kill gives the child no chance to clean up, so whatever it had written stays on
        // disk, as after a crash.
        child.kill();
        QVERIFY(child.waitForFinished());
        server().closeConnections();
        QVERIFY(!QFileInfo::exists(music() + "/2.mp3"));
        // A later run does not take a leftover for the song: it downloads it.
        auto song = catalogueSong(2);
        QVERIFY(await(DownloadService::downloadSongWithProgress(song)));
        // One request came from the child and one from this process. A count of 1 would mean that
        // a leftover had been accepted as the song.
        QCOMPARE(mediaRequests(2), 2);
        QCOMPARE(QFileInfo(music() + "/2.mp3").size(), kAudioBytes);
    }
};

// The child of killedMidDownloadLeavesNothingAccepted: downloads song 2 into
// the given root until it is killed.
static int downloadChild(const QString& root, const QString& prefs) {
    // The parent's stand-in: its address came through the environment.
    PreferencesStore::openInstanceAt(prefs);
    AppDirectories::setMusicDirectory(root);
    // The song is built by hand with the few fields a download needs: an id for the file name, a
    // title and the remote address.
    Song::Init in;
    in.id = "2";
    in.title = "hija";
    in.mediaKey = AppApiConfig::media(QStringLiteral("/media/canciones/2.mp3"));
    // The task stays in a local variable while the event loop runs the download. Nothing here ends
    // the loop when the download is over, so the process lives until the parent kills it.
    auto task = DownloadService::downloadSongWithProgress(Song::make(in));
    return QCoreApplication::exec();
}

// The program has its own main, in place of the Qt Test macro, because it must choose between two
// roles. The application object comes first, as both roles need its event loop.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The child's role is chosen before Qt Test sees the arguments, since it would reject an
    // option it doesn't know. At least four arguments are needed because argv[2] and argv[3] are
    // read.
    if (argc >= 4 && QByteArray(argv[1]) == "--download-child") return downloadChild(argv[2], argv[3]);
    TestDownloadService t;
    // This tells Qt Test where the source lies, which its own main macros do and a handwritten
    // main has to do itself.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}

#include "tst_download_service.moc"
