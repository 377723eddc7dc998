// The offline library's own maintenance of the data folder: the songs
// found on disk, the verification that keeps what it does not check, and
// the deletion of every download that stays inside the folder.
#include "platform/clock.h"
#include "platform/whole_file.h"
#include "services/download_service.h"
#include "services/downloads_index.h"
#include "services/downloads_refresh_notifier.h"
#include "services/favorites_service.h"
#include "services/local_downloads_tools.h"
#include "services/media_file_check.h"
#include "services/network_health_service.h"
#include "services/offline_library_hooks.h"
#include "services/offline_metadata_cache.h"
#include "standin_catalogue.h"
#include "standin_media_size.h"
#include "support/standin_songs.h"
#include "support/test_env.h"
#include "utils/app_directories.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QtTest>
#include <unistd.h>

namespace {
// A failed QVERIFY returns only from the function it stands in, so after a failure here the
// calling test is marked as failed but still runs its next lines. The same holds for writeCover
// and buildFixture.
void writeFile(const QString& path, const QByteArray& data = QByteArray(4096, 'a')) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

void writeCover(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage img(32, 32, QImage::Format_RGB32);
    img.fill(QColor(0x30, 0x90, 0xE0));
    QVERIFY(img.save(path, "JPG"));
}

// Keeps the order of the list, so a position found in the ids is also the position of the song;
// the tests look songs up with songs[ids.indexOf(id)]. That needs the id to be present, as indexOf
// gives -1 otherwise.
QStringList idsOf(const SongList& songs) {
    QStringList out;
    for (const SongPtr& s : songs) out << s->id;
    return out;
}

// A failed read turns into a null Json. Looping over it visits nothing, so recordOf then answers
// nullptr and the test's own check on the record fails.
Json readIndex() {
    const auto r = DownloadsIndex::read();
    return r ? r.value() : Json();
}

// The result points into the index passed in, so that index must outlive it. Callers keep the Json
// in a local variable and do not pass a temporary.
const Json* recordOf(const Json& index, const QString& id) {
    for (const Json& rec : index)
        if (DownloadsIndex::recordId(rec) == id) return &rec;
    return nullptr;
}
}  // namespace

// Each test works on real files below TestEnv::dir(): music is the library folder, outside a
// neighbour that the library must not touch. init() makes the first anew and empties the shared
// singletons, and buildFixture() fills both for the tests that want the full table. Other tests
// place their own files in music.
class TestLocalDownloadsTools : public QObject {
    Q_OBJECT
    QString root, music, outside;
    // The songs handed to the playback route hook since init(). The hook appends, so without the
    // clear in init() a test would also see the songs of the tests before it.
    SongList refreshed;

    QString clip(qint64 id) { return TestEnv::server().catalogue().songMediaPath(id); }

    // The folder of the table: three audio files (one in a subfolder, one
    // with its extension in capitals), a cover, the index, and a link to a
    // folder outside whose files must stay.
    void buildFixture() {
        // Copies of real clips, not filler bytes, because the loader takes lengths from the audio
        // itself and durationsAreReadFromTheFiles compares them with the frames.
        QVERIFY(QFile::copy(clip(1), music + "/1.mp3"));
        QDir().mkpath(music + "/sub");
        QVERIFY(QFile::copy(clip(2), music + "/sub/2.mp3"));
        QVERIFY(QFile::copy(clip(3), music + "/song.MP3"));
        writeCover(music + "/covers/1.jpg");
        // Only song 1 has a record. The other two audio files must be listed from the disk alone,
        // which songsOnDiskTakeTheirRecordOrTheirId relies on.
        const Json index = Json::array({Json{{"id", "1"}, {"title", "Media luna"}, {"artist", "Lucía Berrocal"},
                                             {"album", "Mareas"}, {"isFavorite", true}}});
        QVERIFY(DownloadsIndex::write(index));
        writeFile(outside + "/9.mp3");
        writeCover(outside + "/covers/9.jpg");
        // The link sits inside the music folder and points out of it. A walk that followed it
        // would list 9.mp3 as a fourth song and delete files of the other folder.
        QVERIFY(QFile::link(outside, music + "/fuera"));
    }

private Q_SLOTS:
    void initTestCase() {
        TestEnv::server();
        // Set once for the whole run: the hook is a global function object and the lambda writes
        // into this test object, so nothing has to be installed again before each test.
        OfflineLibraryHooks::refreshDownloadRoutes() = [this](const SongList& songs) { refreshed << songs; };
    }
    void init() {
        TestEnv::resetAll();
        NetworkHealthService::resetForTests();
        root = TestEnv::dir() + QStringLiteral("/datos");
        music = root + QStringLiteral("/vexa_music");
        outside = TestEnv::dir() + QStringLiteral("/fuera_de_la_biblioteca");
        // The directory handed over is the parent; the library's files are then expected in its
        // vexa_music subfolder. Setting music itself here would make the loader look one level too
        // deep.
        AppDirectories::setMusicDirectory(root);
        QDir().mkpath(music);
        // The cache, the favourites and the remover live as long as the process. Emptying the
        // remover here also undoes the one from anUndeletableFileIsCountedAndTheRunGoesOn when
        // that test stops early at a failed check.
        OfflineMetadataCache::instance().clear();
        FavoritesNotifier::notifier().setValue({});
        local_downloads::setRemoverForTests({});
        refreshed.clear();
    }

    void fixtureFolder_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("listedAs");  // the loader's song id, empty: not a song
        QTest::addColumn<bool>("goneAfterDeleteAll");
        QTest::newRow("audio at the top") << "1.mp3" << "1" << true;
        QTest::newRow("audio in a subfolder") << "sub/2.mp3" << "2" << true;
        // The id is the file name without a lower-case .mp3. In capitals the extension is not cut
        // off, so the whole name song.MP3 becomes the id, while the file still counts as audio and
        // is deleted.
        QTest::newRow("extension in capitals") << "song.MP3" << "song.MP3" << true;
        QTest::newRow("cover") << "covers/1.jpg" << "" << true;
        QTest::newRow("index") << "canciones.json" << "" << true;
        QTest::newRow("audio behind a link to outside") << "fuera/9.mp3" << "" << false;
        QTest::newRow("cover behind a link to outside") << "fuera/covers/9.jpg" << "" << false;
    }
    // Every row builds the whole folder again, loads it and deletes everything, then looks closely
    // at its own path only. The checks on the outside folder and on the link are repeated in each
    // row.
    void fixtureFolder() {
        QFETCH(QString, path);
        QFETCH(QString, listedAs);
        QFETCH(bool, goneAfterDeleteAll);
        buildFixture();
        const auto loaded = await(local_downloads::loadSongsFromDisk());
        QVERIFY(loaded);
        QCOMPARE(loaded.value().size(), 3);
        const QStringList ids = idsOf(loaded.value());
        if (!listedAs.isEmpty()) {
            QVERIFY2(ids.contains(listedAs), qPrintable(ids.join(',')));
            const SongPtr song = loaded.value()[ids.indexOf(listedAs)];
            QCOMPARE(song->mediaKeyOffline.value_or(""), music + "/" + path);
            // Neither the files nor the record of song 1 name a remote key, so a song found on
            // disk carries only its local path.
            QVERIFY(song->mediaKey().isEmpty());
        }
        for (const QString& id : ids) QVERIFY(id != "9");

        // The real path has to be taken before the deletion. Afterwards the link is gone, and
        // music/fuera/9.mp3 would count as missing although outside/9.mp3 is still there.
        // canonicalFilePath() is empty for a file that does not exist, so the next check also
        // proves that the fixture made the row's file.
        const QString real = QFileInfo(music + "/" + path).canonicalFilePath();
        QVERIFY(!real.isEmpty());
        const auto outcome = await(local_downloads::deleteAllDownloads({}, 0));
        QCOMPARE(outcome.failed, 0);
        QCOMPARE(QFileInfo::exists(real), !goneAfterDeleteAll);
        // What lies outside is untouched, the link itself is gone.
        QVERIFY(QFileInfo(outside + "/9.mp3").isFile());
        QVERIFY(QFileInfo(outside + "/covers/9.jpg").isFile());
        QVERIFY(!QFileInfo(music + "/fuera").isSymLink());
        QVERIFY(QFileInfo(music).isDir());  // folders stay
    }

    void songsOnDiskTakeTheirRecordOrTheirId() {
        buildFixture();
        const auto loaded = await(local_downloads::loadSongsFromDisk());
        QVERIFY(loaded);
        const QStringList ids = idsOf(loaded.value());
        const SongPtr one = loaded.value()[ids.indexOf("1")];
        QCOMPARE(one->title, QString("Media luna"));
        QCOMPARE(one->artist.value_or(""), QString("Lucía Berrocal"));
        QCOMPARE(one->album.value_or(""), QString("Mareas"));
        QVERIFY(one->isFavorite);
        const SongPtr caps = loaded.value()[ids.indexOf("song.MP3")];
        QCOMPARE(caps->title, QString("song.MP3"));
        // The fallback "x" tells two cases apart: an artist that is set but empty passes, an
        // artist that is not set at all would give "x" and fail.
        QCOMPARE(caps->artist.value_or("x"), QString());
        QVERIFY(!caps->isFavorite);
        // The cover path is formed from the id plus .jpg and is filled in even though the fixture
        // writes only covers/1.jpg. Having thumbOffline therefore does not mean that the file
        // exists.
        QCOMPARE(caps->thumbOffline.value_or(""), music + "/covers/song.MP3.jpg");
    }

    // Lengths come from the files' own headers, as the frames give them.
    void durationsAreReadFromTheFiles() {
        buildFixture();
        const auto loaded = await(local_downloads::loadSongsFromDisk());
        QVERIFY(loaded);
        for (const SongPtr& s : loaded.value()) {
            // The expected length is worked out from the same file by counting its frames, so the
            // test holds no fixed numbers. A difference below 150 ms is accepted.
            const auto sniffed = media_file_check::sniffFile(*s->mediaKeyOffline);
            QVERIFY(sniffed);
            const auto frames = media_file_check::mp3PlayingMs(*sniffed);
            QVERIFY(frames);
            QVERIFY2(s->duration, qPrintable(s->id));
            QVERIFY2(qAbs(*s->duration - *frames) < 150, qPrintable(QString("%1: %2 vs %3").arg(s->id).arg(*s->duration).arg(*frames)));
        }
        // Two thousand bytes of the letter x hold no audio frame. The file must still be listed,
        // under the id roto, with its duration left unset and not zero.
        writeFile(music + "/roto.mp3", QByteArray(2000, 'x'));  // no audio in it: a song without length
        const auto again = await(local_downloads::loadSongsFromDisk());
        const SongPtr broken = again.value()[idsOf(again.value()).indexOf("roto")];
        QVERIFY(!broken->duration);
    }

    // The index was lost (a full disk emptied it): the records rebuilt from
    // the audio files take their size, date and quality from the files.
    void lostRecordsAreRebuiltFromTheFiles() {
        const QString path = music + "/1.mp3";
        QVERIFY(QFile::copy(clip(1), path));
        const QDateTime when = QDateTime::fromString(QStringLiteral("2026-03-04T05:06:07Z"), Qt::ISODate);
        {
            // setFileTime() works only on an open file. The block closes it again before the
            // library reads the folder.
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(when, QFileDevice::FileModificationTime));
        }
        // The index exists but has zero bytes, which is a different case from a missing file.
        // Loading must still succeed and list the song from its audio file.
        QVERIFY(writeWholeFile(music + "/canciones.json", QByteArray()));
        const auto loaded = await(local_downloads::loadSongsFromDisk());
        QVERIFY(loaded);
        QCOMPARE(loaded.value().size(), 1);
        const SongPtr song = loaded.value().first();
        QCOMPARE(song->offlineAudioBytes.value_or(-1), QFileInfo(path).size());
        QCOMPARE(song->offlineDownloadedAt.value_or(""), Clock::isoUtc(when));
        QVERIFY(song->offlineAudioQuality);
        // The result is an optional error text, so no value means success. The loaded songs
        // already carry size, date and quality; this pass has to write them into the new record.
        QVERIFY(!await(DownloadService::verifyAllDownloadsAndUpdateJson(loaded.value())));
        const Json index = readIndex();
        const Json* rec = recordOf(index, "1");
        QVERIFY(rec);
        // dump() gives a JSON string with its quotes, hence the quotes around the expected text. A
        // null would show up as a failed comparison.
        QCOMPARE(QString::fromStdString((*rec)["offlineAudioQuality"].dump()), QString("\"%1\"").arg(*song->offlineAudioQuality));
        QCOMPARE((*rec)["offlineAudioBytes"].get<qint64>(), QFileInfo(path).size());
        QCOMPARE(fromStd((*rec)["offlineDownloadedAt"].get<std::string>()), Clock::isoUtc(when));
    }

    // The rows pin 160 as low, 192 and 220 as medium and 320 as high; rates in between are not
    // fixed here. Zero stands for an unknown rate and gives no quality, which the test reads as an
    // empty string.
    void qualityOfTheBitRate_data() {
        QTest::addColumn<int>("kbps");
        QTest::addColumn<QString>("quality");  // empty: none
        QTest::newRow("unknown") << 0 << "";
        QTest::newRow("128") << 128 << "low";
        QTest::newRow("160") << 160 << "low";
        QTest::newRow("192") << 192 << "medium";
        QTest::newRow("220") << 220 << "medium";
        QTest::newRow("320") << 320 << "high";
    }
    void qualityOfTheBitRate() {
        QFETCH(int, kbps);
        QFETCH(QString, quality);
        QCOMPARE(local_downloads::qualityOfBitrate(kbps).value_or(QString()), quality);
    }

    // A missing folder is not an error for the loader: it succeeds with an empty list. Deletion
    // reports it through folderMissing, and the diagnostics show zero counts.
    void aMissingFolderGivesNoSongsAndNothingToDelete() {
        QVERIFY(QDir(music).removeRecursively());
        const auto loaded = await(local_downloads::loadSongsFromDisk());
        QVERIFY(loaded);
        QVERIFY(loaded.value().isEmpty());
        QVERIFY(await(local_downloads::deleteAllDownloads({}, 0)).folderMissing);
        QVERIFY(local_downloads::diagnosticsReport().startsWith("Total archivos: 0\nMP3: 0\nCovers: 0\n\n"));
    }

    // Three songs verified: each record keeps every field the pass does not
    // check, a record whose audio lies outside the walk stays, and the index
    // is replaced by a rename (a second name of the old file keeps the old
    // text).
    void verificationKeepsWhatItDoesNotCheck() {
        Json index = Json::array();
        for (int id = 1; id <= 3; ++id) {
            QVERIFY(QFile::copy(clip(id), music + QString("/%1.mp3").arg(id)));
            // The size of 1 byte is wrong on purpose, so the pass has to replace it. The qualities
            // and campoPropio are values that only survive if the old record is carried over
            // whole.
            Json rec = Json{{"id", std::to_string(id)},
                            {"title", "Canción " + std::to_string(id)},
                            {"mediaKey", "/media/canciones/" + std::to_string(id) + ".mp3"},
                            {"thumb", "https://portadas.example/" + std::to_string(id) + ".jpg"},
                            {"offlineAudioQuality", "alta"},
                            {"offlineCoverQuality", "media"},
                            {"offlineAudioBytes", 1},
                            {"genre", "Bolero"},
                            {"offlineDownloadedAt", "2026-05-01T10:00:00Z"},
                            {"duration", 123000},
                            {"campoPropio", {{"x", 1}}}};
            if (id == 1) {
                writeCover(music + "/covers/1.jpg");
                rec["thumbOffline"] = toStd(music + "/covers/1.jpg");
            }
            index.push_back(rec);
        }
        // Nothing in the music folder belongs to this record, so loading gives three songs while
        // the index holds four. The pass must write it back exactly as it was.
        index.push_back(Json{{"id", "4"}, {"title", "En otro disco"}, {"mediaKeyOffline", "/media/usb/4.mp3"},
                             {"mediaKey", "/media/canciones/4.mp3"}});
        QVERIFY(DownloadsIndex::write(index));
        const QString indexPath = music + "/canciones.json";
        const QString secondName = TestEnv::dir() + "/indice_anterior.json";
        // A hard link makes both names refer to the same file data. Writing into the index in
        // place would change what secondName shows; renaming a new file over it leaves the old
        // data there. Hard links cannot cross file systems, and both paths lie under
        // TestEnv::dir().
        QCOMPARE(::link(QFile::encodeName(indexPath).constData(), QFile::encodeName(secondName).constData()), 0);
        const QByteArray before = readWholeFile(indexPath).value();

        const auto loaded = await(local_downloads::loadSongsFromDisk());
        QVERIFY(loaded);
        QCOMPARE(loaded.value().size(), 3);
        // Each step packs done and total into one number: 13, 23 and 33 mean 1, 2 and 3 of 3.
        QList<int> steps;
        const auto r = await(DownloadService::verifyAllDownloadsAndUpdateJson(
            loaded.value(), [&](int d, int total, const SongPtr&) { steps << d * 10 + total; },
            DownloadService::IndexUpdate::KeepRecords));
        QVERIFY2(!r, qPrintable(r.value_or("")));
        QCOMPARE(steps, (QList<int>{13, 23, 33}));

        const Json after = readIndex();
        QCOMPARE(after.size(), size_t(4));
        for (int id = 1; id <= 3; ++id) {
            const Json* rec = recordOf(after, QString::number(id));
            QVERIFY(rec);
            // Records were pushed in id order, so id 1 is at position 0 and id 3 at position 2.
            const Json& was = index[size_t(id - 1)];
            for (const char* key : {"title", "mediaKey", "thumb", "offlineAudioQuality", "offlineCoverQuality", "genre",
                                    "offlineDownloadedAt", "duration", "campoPropio"})
                QCOMPARE(QString::fromStdString((*rec)[key].dump()), QString::fromStdString(was[key].dump()));
            QCOMPARE(fromStd((*rec)["mediaKeyOffline"].get<std::string>()), music + QString("/%1.mp3").arg(id));
            QCOMPARE((*rec)["offlineAudioBytes"].get<qint64>(), QFileInfo(music + QString("/%1.mp3").arg(id)).size());
        }
        QCOMPARE(fromStd((*recordOf(after, "1"))["thumbOffline"].get<std::string>()), music + "/covers/1.jpg");
        // No cover was written for song 2. Its record must hold the key with an explicit null,
        // since looking up a key in a const Json requires it to be there.
        QVERIFY((*recordOf(after, "2"))["thumbOffline"].is_null());
        QCOMPARE(QString::fromStdString(recordOf(after, "4")->dump()), QString::fromStdString(index[3].dump()));
        QCOMPARE(readWholeFile(secondName).value(), before);
        QVERIFY(!refreshed.isEmpty());
    }

    // While a pass waits for a repair, a second one changes nothing.
    void twoPassesNeverRunAtOnce() {
        setStandinMinimumMediaBytes(TestEnv::server(), 0, 0);
        SongPtr song = catalogueSong(5);
        QVERIFY(song->thumb);
        QVERIFY(QFile::copy(clip(5), music + "/5.mp3"));
        // The song has its audio but no cover on disk, so the first pass has to fetch the cover.
        // The answer delayed by 400 ms keeps that pass open long enough to start the second one.
        StandinBehaviour slow;
        slow.delayMs = 400;
        TestEnv::server().setBehaviour(QUrl(*song->thumb).path(), slow);
        bool firstDone = false;
        std::optional<QString> first;
        // The coroutine uses the lambda's captures after it has been suspended, so run, first and
        // firstDone must stay alive until it ends. The wait for firstDone further down sees to
        // that.
        auto run = [&]() -> QCoro::Task<void> {
            first = co_await DownloadService::verifyAllDownloadsAndUpdateJson({song}, {},
                                                                            DownloadService::IndexUpdate::KeepRecords);
            firstDone = true;
        };
        // A QCoro task starts at once and runs to its first real wait. The pass is therefore
        // already marked as running when the call returns.
        auto task = run();
        QVERIFY(DownloadService::isVerifying());
        const QByteArray indexBefore = readWholeFile(music + "/canciones.json").valueOr(QByteArray());
        // The second pass gets another song, so any write of its own would show as a record 6. It
        // must end with the busy text and leave the index bytes alone.
        const auto second = await(DownloadService::verifyAllDownloadsAndUpdateJson({catalogueSong(6)}, {},
                                                                                 DownloadService::IndexUpdate::KeepRecords));
        QCOMPARE(second.value_or(""), DownloadService::kVerificationBusy);
        QCOMPARE(readWholeFile(music + "/canciones.json").valueOr(QByteArray()), indexBefore);
        QVERIFY(QTest::qWaitFor([&] { return firstDone; }, 20000));
        QVERIFY2(!first, qPrintable(first.value_or("")));
        QVERIFY(!DownloadService::isVerifying());
        QCOMPARE(idsOf(Song::listFromJson(readIndex())), QStringList{"5"});
    }

    void anUndeletableFileIsCountedAndTheRunGoesOn() {
        buildFixture();
        const QString stuck = music + "/sub/2.mp3";
        // Refuses one path without touching it and removes the others for real, so the failure
        // does not depend on file permissions.
        local_downloads::setRemoverForTests([stuck](const QString& path) { return path != stuck && QFile::remove(path); });
        QList<int> seen;
        const auto outcome = await(local_downloads::deleteAllDownloads(
            [&](int deleted, int failed, int total) { seen << deleted * 100 + failed * 10 + total; }, 0));
        QCOMPARE(outcome.total, 6);  // 1.mp3, sub/2.mp3, song.MP3, covers/1.jpg, canciones.json, the link
        QCOMPARE(outcome.failed, 1);
        QCOMPARE(outcome.deleted, 5);
        QCOMPARE(outcome.failedPaths, QStringList{stuck});
        QVERIFY(QFileInfo(stuck).isFile());
        QVERIFY(!QFileInfo::exists(music + "/1.mp3"));
        QCOMPARE(seen.size(), 7);
        QCOMPARE(seen.last(), 516);
        for (int i = 1; i < seen.size(); ++i) QVERIFY(seen[i] > seen[i - 1]);
    }

    // After the deletion the offline records, the favourites, the playback
    // routes and the download lists all know.
    void everyoneKnowsAfterDeleteAll() {
        buildFixture();
        OfflineMetadataCache::instance().loadCache();
        QCOMPARE(OfflineMetadataCache::instance().size(), 1);
        SongPtr favourite = catalogueSong(1);
        favourite->mediaKeyOffline = music + "/1.mp3";
        favourite->thumbOffline = music + "/covers/1.jpg";
        SongPtr elsewhere = catalogueSong(2);
        // This favourite points to a file outside the music folder, so the deletion must leave its
        // path alone and must not report it to the playback routes.
        elsewhere->mediaKeyOffline = outside + "/9.mp3";
        FavoritesNotifier::notifier().setValue({favourite, elsewhere});
        int told = 0;
        // Connected after setValue(), so only changes made by the deletion are counted, and one is
        // expected for the whole run. The context is declared after told and destroyed before it,
        // which ends the connection while the counter still exists.
        QObject context;
        connect(&FavoritesNotifier::notifier(), &NotifierBase::changed, &context, [&] { ++told; });
        const int revision = DownloadsRefreshNotifier::instance().revision();
        const auto outcome = await(local_downloads::deleteAllDownloads({}, 0));
        QCOMPARE(outcome.failed, 0);
        QCOMPARE(OfflineMetadataCache::instance().size(), 0);
        // The notifier shares the song objects with this test, so the cleared paths are visible
        // through the pointers held here.
        QVERIFY(!favourite->mediaKeyOffline);
        QVERIFY(!favourite->thumbOffline);
        QCOMPARE(elsewhere->mediaKeyOffline.value_or(""), outside + "/9.mp3");
        QCOMPARE(told, 1);
        QVERIFY(DownloadsRefreshNotifier::instance().revision() != revision);
        QCOMPARE(idsOf(refreshed), QStringList{"1"});
    }

    void diagnosticsCountEntriesAndListSongs() {
        buildFixture();
        const QString report = local_downloads::diagnosticsReport();
        // 1.mp3, sub, sub/2.mp3, song.MP3, covers, covers/1.jpg, canciones.json, the link
        QVERIFY2(report.startsWith("Total archivos: 8\nMP3: 2\nCovers: 1\n\n"), qPrintable(report));
        QVERIFY2(report.contains("🎵 Media luna\n   MP3: Sí\n   Cover: Sí\n   isFavorite: true\n\n"), qPrintable(report));
        // Without the index the report lists the files themselves, titled by id. song.MP3 is
        // missing from that list, just as it is left out of the MP3 count of 2 above: the report
        // matches the extension in lower case only.
        QVERIFY(QFile::remove(music + "/canciones.json"));
        const QString fromDisk = local_downloads::diagnosticsReport();
        QVERIFY2(fromDisk.contains("🎵 1\n   MP3: Sí\n   Cover: Sí\n   isFavorite: false\n\n"), qPrintable(fromDisk));
        QVERIFY2(fromDisk.contains("🎵 2\n   MP3: Sí"), qPrintable(fromDisk));
        QVERIFY(!fromDisk.contains("song.MP3"));
    }
};

QTEST_MAIN(TestLocalDownloadsTools)
#include "tst_local_downloads_tools.moc"
