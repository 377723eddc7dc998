#include "core/app_hooks.h"
#include "core/app_wiring.h"
#include "platform/clock.h"
#include "platform/user_notices.h"
#include "services/favorites_service.h"
#include "platform/preferences_store.h"
#include "platform/whole_file.h"
#include "services/downloads_index.h"
#include "services/downloads_refresh_notifier.h"
#include "services/offline_metadata_cache.h"
#include "support/test_env.h"
#include "utils/app_directories.h"

#include <QDir>
#include <atomic>
#include <QSignalSpy>

class TestDownloadsIndex : public QObject {
    Q_OBJECT
    QString root;

    static SongPtr song(const QString& id, const QString& title = QStringLiteral("Canción")) {
        Song::Init in;
        in.id = id;
        in.title = title;
        in.mediaKey = QStringLiteral("http://127.0.0.1:1/media/canciones/") + id + QStringLiteral(".mp3");
        return Song::make(in);
    }
    QString music() const { return root + QStringLiteral("/vexa_music"); }
    void writeIndex(const QByteArray& text) { QVERIFY(writeWholeFile(music() + "/canciones.json", text).ok()); }
    Json readIndex() {
        auto r = DownloadsIndex::read();
        if (!r) qWarning() << r.error();
        return r ? r.value() : Json();
    }
    void touch(const QString& path, int bytes) { QVERIFY(writeWholeFile(path, QByteArray(bytes, 'a')).ok()); }

private Q_SLOTS:
    void init() {
        TestEnv::resetAll();
        root = TestEnv::dir() + QStringLiteral("/raiz/sub");
        AppDirectories::setMusicDirectory(root);
        OfflineMetadataCache::instance().clear();
    }

    void rootRule() {
        // A custom root that does not exist is created at the first resolution.
        QVERIFY(!QDir(root).exists());
        QCOMPARE(AppDirectories::getApplicationDocumentsDirectoryCustom().value(), root);
        QVERIFY(QDir(root).exists());
        QCOMPARE(AppDirectories::songFilePath("1234").value(), root + "/vexa_music/1234.mp3");
        QCOMPARE(AppDirectories::coverFilePath("7").value(), root + "/vexa_music/covers/7.jpg");
        QCOMPARE(AppDirectories::lyricsFilePath("7").value(), root + "/vexa_music/lyrics/7.json");
        // A new choice applies to the next path formed; nothing is cached.
        const QString other = TestEnv::dir() + QStringLiteral("/otra");
        AppDirectories::setMusicDirectory(other);
        QCOMPARE(AppDirectories::songFilePath("1234").value(), other + "/vexa_music/1234.mp3");
        QCOMPARE(AppDirectories::indexFilePath().value(), other + "/vexa_music/canciones.json");
        // An empty preference means Documents.
        AppDirectories::setMusicDirectory(QString());
        QCOMPARE(AppDirectories::getCurrentMusicPath(),
                 QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    }

    void idsThatCannotNameAFile_data() {
        QTest::addColumn<QString>("id");
        QTest::newRow("parent") << "..";
        QTest::newRow("dot") << ".";
        QTest::newRow("empty") << "";
        QTest::newRow("escape") << "../x";
        QTest::newRow("backslash") << "a\\b";
        QTest::newRow("nested") << "a/b";
    }
    void idsThatCannotNameAFile() {
        QFETCH(QString, id);
        QVERIFY(!AppDirectories::isPlainFileComponent(id));
        QVERIFY(!AppDirectories::songFilePath(id));
        QVERIFY(!AppDirectories::coverFilePath(id));
        QVERIFY(!AppDirectories::lyricsFilePath(id));
        // The upsert refuses the song and leaves the index as it was.
        const auto r = DownloadsIndex::upsert(*song(id));
        QVERIFY(!r.ok());
        QVERIFY(!QFile::exists(music() + "/canciones.json"));
        QVERIFY(!QFile::exists(root + "/x.mp3"));
    }

    void upsertTable_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QStringList>("idsAfter");
        QTest::addColumn<int>("replacedAt");
        QTest::newRow("no file") << QByteArray() << QStringList{"5"} << 0;
        QTest::newRow("blank") << QByteArray("  \n\t ") << QStringList{"5"} << 0;
        QTest::newRow("other record") << QByteArray(R"([{"id":"1","title":"a"}])") << QStringList{"1", "5"} << 1;
        QTest::newRow("duplicates: first replaced")
            << QByteArray(R"([{"id":"5","title":"a"},{"id":"2"},{"id":"5","title":"b"}])") << QStringList{"5", "2", "5"} << 0;
        QTest::newRow("numeric id matches its text") << QByteArray(R"([{"id":2},{"id":5,"title":"old"}])")
                                                     << QStringList{"2", "5"} << 1;
    }
    void upsertTable() {
        QFETCH(QByteArray, before);
        QFETCH(QStringList, idsAfter);
        QFETCH(int, replacedAt);
        if (!before.isNull()) writeIndex(before);
        auto s = song("5", "Nueva");
        QVERIFY(DownloadsIndex::upsert(*s).ok());
        const Json after = readIndex();
        QStringList ids;
        for (const Json& r : after) ids << json::text(r["id"]);
        QCOMPARE(ids, idsAfter);
        QCOMPARE(fromStd(after[replacedAt]["title"].get<std::string>()), QString("Nueva"));
        if (idsAfter.size() == 3) QCOMPARE(fromStd(after[2]["title"].get<std::string>()), QString("b"));
    }

    void upsertRecordForm() {
        Clock::setFixedForTests(1743531725123);
        auto s = song("42");
        s->offlineAudioQuality = "high";
        s->offlineCoverQuality = "low";
        s->offlineCoverBytes = 7;
        touch(music() + "/42.mp3", 1000);
        QVERIFY(DownloadsIndex::upsert(*s).ok());
        QFile f(music() + "/canciones.json");
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        QVERIFY(!text.contains('\n'));  // compact
        const Json a = *json::parse(text);
        QCOMPARE(a.size(), size_t(1));
        const Json& r = a[0];
        QStringList keys;
        for (auto it = r.begin(); it != r.end(); ++it) keys << fromStd(it.key());
        QCOMPARE(keys, (QStringList{"addedAt", "album", "artist", "artist_es", "duration", "genre", "genre_es", "id",
                                    "mediaKey", "ratingCount", "thumb", "title", "userRating", "year", "mediaKeyOffline",
                                    "thumbOffline", "offlineAudioQuality", "offlineCoverQuality", "offlineAudioBytes",
                                    "offlineCoverBytes", "offlineDownloadedAt", "playCount", "favoritos_version",
                                    "version_recomendada", "version_recomendada_texto", "reason", "reasons", "formato",
                                    "bitrate_kbps", "tamano_bytes", "lossless", "isFavorite"}));
        QCOMPARE(fromStd(r["mediaKeyOffline"].get<std::string>()), root + "/vexa_music/42.mp3");
        QCOMPARE(r["offlineAudioBytes"].get<qint64>(), 1000);
        QCOMPARE(fromStd(r["offlineAudioQuality"].get<std::string>()), QString("high"));
        // Cover missing: its path is null, the other cover keys keep the song's values.
        QVERIFY(r["thumbOffline"].is_null());
        QCOMPARE(fromStd(r["offlineCoverQuality"].get<std::string>()), QString("low"));
        QCOMPARE(r["offlineCoverBytes"].get<qint64>(), 7);
        QCOMPARE(fromStd(r["offlineDownloadedAt"].get<std::string>()), QString("2025-04-01T18:22:05.123Z"));
        QVERIFY(!s->offlineDownloadedAt);  // the song itself is not changed
        // With the cover in place and a quality passed, that quality is written.
        touch(music() + "/covers/42.jpg", 50);
        QVERIFY(DownloadsIndex::upsert(*s, QStringLiteral("medium")).ok());
        const Json r2 = readIndex()[0];
        QCOMPARE(fromStd(r2["thumbOffline"].get<std::string>()), root + "/vexa_music/covers/42.jpg");
        QCOMPARE(fromStd(r2["offlineCoverQuality"].get<std::string>()), QString("medium"));
        QCOMPARE(r2["offlineCoverBytes"].get<qint64>(), 50);
    }

    void upsertFailsWithoutChangingTheFile_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::newRow("malformed") << QByteArray("[{\"id\":");
        QTest::newRow("not an array") << QByteArray(R"({"id":"1"})");
        QTest::newRow("element not an object") << QByteArray(R"([{"id":"1"},3])");
    }
    void upsertFailsWithoutChangingTheFile() {
        QFETCH(QByteArray, before);
        writeIndex(before);
        QVERIFY(!DownloadsIndex::upsert(*song("1")).ok());
        QCOMPARE(readWholeFile(music() + "/canciones.json").value(), before);
    }

    void removal() {
        writeIndex(R"([{"id":"1"},{"id":5},{"id":"5","title":"x"},{"id":"7"}])");
        DownloadsIndex::remove("5");
        QCOMPARE(json::dumpText(readIndex()), QString(R"([{"id":"1"},{"id":"7"}])"));
        // A missing file stays missing; an unreadable one is left as it was.
        QFile::remove(music() + "/canciones.json");
        DownloadsIndex::remove("1");
        QVERIFY(!QFile::exists(music() + "/canciones.json"));
        writeIndex("{broken");
        DownloadsIndex::remove("1");
        QCOMPARE(readWholeFile(music() + "/canciones.json").value(), QByteArray("{broken"));
    }

    void rewriteAndMerge() {
        writeIndex(R"([{"id":"1","title":"otro"},{"id":"2","title":"viejo"}])");
        QVERIFY(DownloadsIndex::merge({song("2", "nuevo"), song("3", "tres")}).ok());
        QStringList titles;
        for (const Json& r : readIndex()) titles << fromStd(r["title"].get<std::string>());
        QCOMPARE(titles, (QStringList{"otro", "nuevo", "tres"}));
        QVERIFY(DownloadsIndex::rewrite({song("9"), song("8")}).ok());
        QCOMPARE(readIndex().size(), size_t(2));
        QCOMPARE(fromStd(readIndex()[0]["id"].get<std::string>()), QString("9"));
    }

    void cacheLoad() {
        auto& cache = OfflineMetadataCache::instance();
        cache.loadCache();  // no file: stays empty, no failure
        QCOMPARE(cache.length(), 0);
        writeIndex(R"([{"title":"sin id"},{"id":"1","title":"a"},{"id":5,"title":"num"},{"id":{"x":1}},7,)"
                   R"({"id":"1","title":"b"}])");
        cache.loadCache();
        QCOMPARE(cache.length(), 2);
        QCOMPARE(fromStd((*cache.getOfflineData("1"))["title"].get<std::string>()), QString("b"));
        QCOMPARE(fromStd((*cache.getOfflineData("5"))["title"].get<std::string>()), QString("num"));
        // A broken file keeps the previous map.
        writeIndex("[oops");
        cache.loadCache();
        QCOMPARE(cache.length(), 2);
        writeIndex(R"({"id":"1"})");
        cache.loadCache();
        QCOMPARE(cache.length(), 2);
        cache.clearCache();
        QCOMPARE(cache.length(), 0);
    }

    // The start-up steps as the app wires them: the metadata cache, the
    // favourites seeding and the downloads check share one parse of the
    // index, made off the UI thread.
    void startUpReadsTheIndexOnceOffTheUiThread() {
        FavoritesService::resetForTests();
        touch(music() + "/1.mp3", 10);
        writeIndex(R"([{"id":"1","titulo":"a"},{"id":"2","titulo":"b"}])");
        std::atomic<int> parses = 0, onUi = 0;
        DownloadsIndex::setParseObserverForTests([&](bool ui) {
            ++parses;
            if (ui) ++onUi;
        });
        auto& notifier = DownloadsRefreshNotifier::instance();
        const int revision = notifier.revision();
        AppHooks hooks;
        wireAppServices(hooks);
        auto cache = hooks.loadOfflineMetadataCache();
        auto favourites = hooks.initFavorites();
        QVERIFY(await(std::move(cache)).isEmpty());
        QVERIFY(await(std::move(favourites)).isEmpty());
        QVERIFY(await(hooks.verifyDownloads()).isEmpty());
        DownloadsIndex::setParseObserverForTests({});
        QCOMPARE(parses.load(), 1);
        QCOMPARE(onUi.load(), 0);
        QCOMPARE(OfflineMetadataCache::instance().length(), 2);
        QCOMPARE(songIdsKey(FavoritesService::loadFavoritesLocally(QString())), QString("1,2"));
        QCOMPARE(notifier.revision(), revision + 1);
        FavoritesService::resetForTests();
    }

    void writeFailureIsTold() {
        UserNotices::resetForTests();
        QVERIFY(QDir().mkpath(music() + "/canciones.json/ocupado"));
        QVERIFY(!DownloadsIndex::rewrite({song("1")}).ok());
        QVERIFY(!DownloadsIndex::rewrite({song("1")}).ok());
        QCOMPARE(UserNotices::instance().history(), QStringList{DownloadsIndex::kWriteFailedLead + ": no se pudo escribir en el disco."});
    }

    void songFromJsonSeesOfflineRecords() {
        touch(music() + "/3.mp3", 10);
        auto s = song("3");
        s->offlineAudioQuality = "low";
        QVERIFY(DownloadsIndex::upsert(*s).ok());
        OfflineMetadataCache::instance().loadCache();
        auto built = Song::fromJson(Json{{"id", 3}, {"titulo", "x"}});
        QVERIFY(built);
        QCOMPARE(built->mediaKeyOffline.value_or(""), music() + "/3.mp3");
        QCOMPARE(built->offlineAudioQuality.value_or(""), QString("low"));
    }

    void refreshNotifier() {
        auto& n = DownloadsRefreshNotifier::instance();
        const int before = n.revision();
        QList<bool> busy;
        auto c = connect(&n, &NotifierBase::changed, this, [&] {
            busy << n.isRefreshing();
            if (n.isRefreshing()) n.refresh();  // asked for while running: dropped
        });
        n.refresh();
        disconnect(c);
        QCOMPARE(n.revision(), before + 1);
        QCOMPARE(busy, (QList<bool>{true, false}));
    }

    void refreshWhenStale_data() {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("refreshes");
        QTest::newRow("only folders and the index") << QStringList{"covers/1.jpg", "lyrics/1.json", "canciones.json"} << false;
        QTest::newRow("upper-case extension") << QStringList{"1234.MP3"} << true;
        QTest::newRow("other audio") << QStringList{"x.opus"} << true;
        // "->" marks a link to a target that does not exist.
        QTest::newRow("broken link") << QStringList{"x.mp3->missing.mp3"} << false;
        QTest::newRow("link to a file") << QStringList{"covers/1.jpg", "y.flac->covers/1.jpg"} << true;
    }
    void refreshWhenStale() {
        QFETCH(QStringList, files);
        QFETCH(bool, refreshes);
        auto& n = DownloadsRefreshNotifier::instance();
        const int before = n.revision();
        n.verifyAndRefreshIfStale();  // no music directory yet
        QCOMPARE(n.revision(), before);
        for (const QString& f : files) {
            const QStringList link = f.split(QStringLiteral("->"));
            if (link.size() == 2)
                QVERIFY(QDir().mkpath(music()) && QFile::link(music() + "/" + link[1], music() + "/" + link[0]));
            else
                touch(music() + "/" + f, 3);
        }
        n.verifyAndRefreshIfStale();
        QCOMPARE(n.revision(), before + (refreshes ? 1 : 0));
    }
};

QTEST_GUILESS_MAIN(TestDownloadsIndex)
#include "tst_downloads_index.moc"
