/*
 * Checks how a song is built from JSON and written back. Song::fromJson reads a server's map: it
 * goes through alias keys, converts values, completes addresses with the service base and takes
 * the offline fields from OfflineMetadataCache. own_records::song reads the client's own stored
 * form, where local paths and offline fields in the map count as well. The cache is shared state
 * looked up by song id, so it is emptied before each test. Several tests create and delete real
 * files, because a local path counts only while its file exists.
 */
#include "services/app_api_config.h"
#include "widgets/own_song_records.h"
#include "services/offline_metadata_cache.h"
#include "support/test_env.h"
#include "widgets/song.h"

#include <QFile>

class TestSong : public QObject {
    Q_OBJECT
    QString base() const { return AppApiConfig::serviceBaseUrl(); }
    // Json::parse throws on malformed text, so a slip in one of the literals ends the test instead
    // of passing as a null value.
    static Json parse(const char* text) { return Json::parse(text); }

private Q_SLOTS:
    void initTestCase() { TestEnv::server(); }
    void init() {
        TestEnv::resetAll();
        // fromJson looks up this cache by id and the tests reuse small ids, so a record left by
        // one test would change the songs of another.
        OfflineMetadataCache::instance().clear();
    }

    // A missing or null id doesn't reject the song. It becomes the text "null", and a number
    // becomes its digits.
    void idText_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("id");
        QTest::newRow("missing") << R"({"title":"t"})" << "null";
        QTest::newRow("null") << R"({"id":null,"title":"t"})" << "null";
        QTest::newRow("number") << R"({"id":123})" << "123";
        QTest::newRow("text") << R"({"id":"abc"})" << "abc";
    }
    void idText() {
        QFETCH(QString, input);
        QFETCH(QString, id);
        auto s = Song::fromJson(Json::parse(input.toStdString()));
        QVERIFY(s);
        QCOMPARE(s->id, id);
    }

    void mediaKeyCandidates() {
        // A blank mediaKey counts as not given, so the next alias is used. Its value is trimmed
        // and, being a path, gets the service base in front.
        auto s = Song::fromJson(parse(R"({"id":1,"mediaKey":"  ","audio_url":"  /media/x.mp3  "})"));
        QVERIFY(s);
        QCOMPARE(s->mediaKey(), base() + "/media/x.mp3");
        auto none = Song::fromJson(parse(R"({"id":1})"));
        QCOMPARE(none->mediaKey(), QString());
        // A relative path without a leading slash gets one when it is joined to the base:
        // "covers/1.jpg" becomes base + "/covers/1.jpg".
        auto rel = Song::fromJson(parse(R"({"id":1,"thumb":"covers/1.jpg"})"));
        QCOMPARE(*rel->thumb, base() + "/covers/1.jpg");
        // An address on another host whose path lies under /media/ is moved to the service base
        // with its query kept. An address with a different path stays as it is, as a row of
        // textFields shows.
        auto foreign = Song::fromJson(parse(R"({"id":1,"thumb":"https:\/\/cdn.example.org/media/c/1.jpg?s=2"})"));
        QCOMPARE(*foreign->thumb, base() + "/media/c/1.jpg?s=2");
    }

    // The audio address a server names is kept only when the player may
    // fetch it; otherwise the song has none and fails to start.
    void streamAddressRule_data() {
        QTest::addColumn<QString>("mediaKey");
        QTest::addColumn<bool>("kept");
        QTest::newRow("https") << "https://127.0.0.3/a.mp3" << true;
        // The scheme is compared without regard to case, and the address is kept in its original
        // spelling.
        QTest::newRow("https in capitals") << "HTTPS://127.0.0.3/a.mp3" << true;
        QTest::newRow("http to this machine") << "http://127.0.0.2:8080/a.mp3?x=1" << true;
        QTest::newRow("http to localhost") << "http://localhost:8080/a.mp3" << true;
        // Plain http is accepted for loopback addresses and localhost, as in the two rows above,
        // and refused for this host.
        QTest::newRow("plain http elsewhere") << "http://metadata.invalid/latest/a.mp3" << false;
        QTest::newRow("udp") << "udp://127.0.0.1:5004" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("ftp") << "ftp://127.0.0.1/a.mp3" << false;
        QTest::newRow("look-alike scheme") << "httpx://127.0.0.1/a.mp3" << false;
    }
    void streamAddressRule() {
        QFETCH(QString, mediaKey);
        QFETCH(bool, kept);
        Json m = {{"id", 9}, {"mediaKey", mediaKey.toStdString()}};
        const auto s = Song::fromJson(m);
        QVERIFY(s);
        // A refused address leaves an empty mediaKey, while the song itself is still created.
        QCOMPARE(s->mediaKey(), kept ? mediaKey : QString());
        // A stored queue goes through the same rule again.
        QCOMPARE(Song::fromJson(s->toJson())->mediaKey(), kept ? mediaKey : QString());
    }

    void localMediaKeyKept() {
        // A media key of our own saved queue that names an existing local
        // file stays a local path.
        QTemporaryDir dir;
        QDir(dir.path()).mkpath("media");
        const QString path = dir.filePath("media/5.mp3");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        Json m = {{"id", 5}, {"mediaKey", path.toStdString()}};
        // The same kind of map through Song::fromJson would lose this path. Only the reader for
        // our own records accepts local files.
        QCOMPARE(own_records::song(m)->mediaKey(), path);
        QFile::remove(path);
        // Once the file is gone the text is no longer taken for a local path. It is treated as a
        // server path and gets the base in front, hence "http".
        QVERIFY(own_records::song(m)->mediaKey().startsWith("http"));
    }

    // From the server, a local path is neither kept nor asked for: it is
    // not looked at, so whether it exists changes nothing.
    void serverLocalPathsIgnored_data() {
        QTest::addColumn<bool>("exists");
        QTest::newRow("existing file") << true;
        QTest::newRow("missing file") << false;
    }
    // Both rows expect the same result, which is the point: a difference between them would reveal
    // to the server whether a file exists on this machine.
    void serverLocalPathsIgnored() {
        QFETCH(bool, exists);
        QTemporaryDir dir;
        const QString path = dir.filePath("5.mp3");
        if (exists) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        Json m = {{"id", 5},
                  {"mediaKey", path.toStdString()},
                  {"portada_url", path.toStdString()},
                  {"mediaKeyOffline", path.toStdString()},
                  {"thumbOffline", path.toStdString()},
                  {"offlineAudioQuality", "alta"},
                  {"offlineAudioBytes", 5}};
        const SongPtr s = Song::fromJson(m);
        QVERIFY(s);
        QCOMPARE(s->mediaKey(), QString());
        QVERIFY(!s->thumb);
        QVERIFY(!s->mediaKeyOffline && !s->thumbOffline && !s->offlineAudioQuality && !s->offlineAudioBytes);
        // The same path written as a file: address must be dropped from the cover too.
        Json f = {{"id", 5}, {"portada_url", QUrl::fromLocalFile(path).toString().toStdString()}};
        QVERIFY(!Song::fromJson(f)->thumb);
    }

    // The offline fields of a server's song come from our downloads index.
    void serverSongTakesOfflineFieldsFromTheIndex() {
        QTemporaryDir dir;
        const QString path = dir.filePath("6.mp3");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        // The index is keyed by text. The number 6 in the server's map becomes "6" and finds this
        // record, so the path comes from here and the server's "/elsewhere/6.mp3" is ignored. The
        // file is created first because a record naming a missing one would not count.
        OfflineMetadataCache::instance().put("6", Json{{"id", 6}, {"mediaKeyOffline", path.toStdString()}});
        const SongPtr s = Song::fromJson(Json{{"id", 6}, {"mediaKeyOffline", "/elsewhere/6.mp3"}});
        QCOMPARE(s->mediaKeyOffline.value_or(QString()), path);
    }

    void stringLists() {
        // The list mixes objects and plain texts. "A" comes from nombre, the blank name is
        // dropped, "B" is taken as it is and null gives nothing, so two names remain and artist
        // joins them with a comma.
        auto s = Song::fromJson(parse(
            R"({"id":1,"artistas":[{"nombre":"A"},{"name":" "},"B",null]})"));
        // A null in the list is no name (never the word "null").
        QCOMPARE(*s->artist_es, (QStringList{"A", "B"}));
        QCOMPARE(*s->artist, QString("A, B"));
        // A single text in place of a list becomes a list of one. The empty text gives no list at
        // all, yet a text of spaces is kept unchanged, unlike a blank name inside a list.
        auto empty = Song::fromJson(parse(R"({"id":1,"artist_es":""})"));
        QVERIFY(!empty->artist_es);
        auto blanks = Song::fromJson(parse(R"({"id":1,"artist_es":"  "})"));
        QCOMPARE(*blanks->artist_es, QStringList{"  "});
        // A number is neither text nor list. The field stays absent and the song is still read,
        // where a number for the single "genre" is an error.
        auto number = Song::fromJson(parse(R"({"id":1,"generos":5})"));
        QVERIFY(!number->genre_es);
    }

    void conversions_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected");  // "absent" when no value
        // Reals lose their fraction without rounding, so 215000.9 gives 215000.
        QTest::newRow("duracion real") << R"({"duracion":215000.9})" << "duration" << "215000";
        QTest::newRow("duracion text") << R"({"duracion":"215000"})" << "duration" << "215000";
        QTest::newRow("duracion clock") << R"({"duracion":"3:35"})" << "duration" << "absent";
        QTest::newRow("duracion signed") << R"({"duracion_ms":" -12 "})" << "duration" << "-12";
        // Text must be a whole integer after trimming. "1.5" and "3:35" give no value, while " -12
        // " and "+15" are read.
        QTest::newRow("duracion fraction text") << R"({"duracion":"1.5"})" << "duration" << "absent";
        QTest::newRow("formato dot") << R"({"formato":".FLAC"})" << "format" << "flac";
        // Every dot goes, not just a leading one, and the result is in lower case: "m.p3" becomes
        // "mp3".
        QTest::newRow("format inner dot") << R"({"format":"m.p3"})" << "format" << "mp3";
        QTest::newRow("favoritos missing") << R"({})" << "favcount" << "0";
        // For flags only a JSON true counts. The text "true" reads as false and is no error.
        QTest::newRow("recomendada text") << R"({"version_recomendada":"true"})" << "recommended" << "false";
        QTest::newRow("recomendada bool") << R"({"version_recomendada":true})" << "recommended" << "true";
        QTest::newRow("rating text") << R"({"userRating":" 4.5 "})" << "rating" << "4.5";
        QTest::newRow("rating int") << R"({"userRating":3})" << "rating" << "3";
        QTest::newRow("rating junk") << R"({"userRating":"x"})" << "rating" << "absent";
        QTest::newRow("playCount alias") << R"({"reproducciones":"7"})" << "plays" << "7";
        QTest::newRow("year anio") << R"({"anio":1999})" << "year" << "1999";
        // Values beyond the range of qint64 stop at its limits. A plain cast of such a double
        // would be undefined behaviour.
        QTest::newRow("duracion beyond 64 bits") << R"({"duracion":1e20})" << "duration" << "9223372036854775807";
        QTest::newRow("duracion below 64 bits") << R"({"duracion":-1e20})" << "duration" << "-9223372036854775808";
        QTest::newRow("duracion plus sign") << R"({"duration":"+15"})" << "duration" << "15";
        // When two aliases are present a fixed one wins, here "duration" over "duracion". The rows
        // for total_reproducciones and tamano_bytes fix the same kind of order.
        QTest::newRow("duration wins") << R"({"duration":1,"duracion":2})" << "duration" << "1";
        QTest::newRow("duracion bool") << R"({"duracion":true})" << "duration" << "absent";
        QTest::newRow("favoritos text") << R"({"favoritos_version":" 4 "})" << "favcount" << "4";
        QTest::newRow("favoritos junk") << R"({"favoritos_version":"x"})" << "favcount" << "0";
        QTest::newRow("rating bool") << R"({"userRating":true})" << "rating" << "absent";
        QTest::newRow("playCount total") << R"({"total_reproducciones":3,"reproducciones":9})" << "plays" << "3";
        QTest::newRow("bitrateKbps text") << R"({"bitrateKbps":"320"})" << "bitrate" << "320";
        QTest::newRow("sourceBytes real") << R"({"sourceBytes":1024.7})" << "bytes" << "1024";
        QTest::newRow("tamano wins") << R"({"tamano_bytes":1,"sourceBytes":2})" << "bytes" << "1";
        QTest::newRow("ratingCount") << R"({"ratingCount":12})" << "ratingCount" << "12";
        QTest::newRow("lossless text") << R"({"lossless":"true"})" << "lossless" << "false";
        QTest::newRow("lossless bool") << R"({"lossless":true})" << "lossless" << "true";
    }
    void conversions() {
        QFETCH(QString, input);
        QFETCH(QString, field);
        QFETCH(QString, expected);
        Json m = Json::parse(input.toStdString());
        // Added here so that the rows can leave out the id and show just the field they are about.
        m["id"] = 1;
        auto s = Song::fromJson(m);
        QVERIFY(s);
        // Makes a missing value visible as "absent", so that it can't be confused with 0.
        auto num = [](const std::optional<qint64>& v) { return v ? QString::number(*v) : QStringLiteral("absent"); };
        QString got;
        if (field == "duration") got = num(s->duration);
        else if (field == "format") got = s->audioFormat.value_or("absent");
        else if (field == "favcount") got = QString::number(s->versionFavoriteCount);
        else if (field == "recommended") got = s->isRecommendedVersion ? "true" : "false";
        else if (field == "rating") got = s->userRating ? QString::number(*s->userRating) : "absent";
        else if (field == "plays") got = num(s->playCount);
        else if (field == "year") got = num(s->year);
        else if (field == "bitrate") got = num(s->bitrateKbps);
        else if (field == "bytes") got = num(s->sourceBytes);
        else if (field == "ratingCount") got = num(s->ratingCount);
        else if (field == "lossless") got = s->isLossless ? "true" : "false";
        // A field name misspelt in a row matches no branch above, leaves got empty and fails here.
        QCOMPARE(got, expected);
    }

    // Text fields and their fallbacks; "<base>" stands for the service base.
    void textFields_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected");  // "absent" when no value
        QTest::newRow("artist null, artista") << R"({"artist":null,"artista":"Ana"})" << "artist" << "Ana";
        // A single artist name wins over the list, even when the list is there as well.
        QTest::newRow("artist beats list") << R"({"artista":"Ana","artist_es":["X"]})" << "artist" << "Ana";
        QTest::newRow("no artist at all") << R"({})" << "artist" << "absent";
        // An empty list still gives an artist, the empty text. In the row above, with no key at
        // all, the artist is absent.
        QTest::newRow("empty list joins empty") << R"({"artistas":[]})" << "artist" << "";
        QTest::newRow("genre from generos")
            << R"({"generos":["Rock",{"nombre":null,"name":"Pop"}]})" << "genre" << "Rock, Pop";
        QTest::newRow("genre_es titulo, nameless dropped")
            << R"({"genre_es":[{"titulo":"Jazz"},{"otro":"x"}]})" << "genre" << "Jazz";
        QTest::newRow("genre wins over list") << R"({"genre":"Soul","genre_es":["X"]})" << "genre" << "Soul";
        QTest::newRow("title titulo") << R"({"title":null,"titulo":"Hola"})" << "title" << "Hola";
        QTest::newRow("title missing") << R"({})" << "title" << "";
        QTest::newRow("added_by number") << R"({"added_by":5})" << "addedBy" << "5";
        QTest::newRow("agregadoPor") << R"({"agregadoPor":"eva"})" << "addedBy" << "eva";
        QTest::newRow("extension") << R"({"extension":"OGG"})" << "format" << "ogg";
        QTest::newRow("label number") << R"({"version_recomendada_texto":3})" << "label" << "3";
        // An empty text is a value and ends the search through the aliases. Null does not, as the
        // next row shows, where cover_url is used.
        QTest::newRow("thumb empty stays empty")
            << R"({"thumb":"","portada_url":"/media/p.jpg"})" << "thumb" << "";
        QTest::newRow("thumb null, cover_url") << R"({"thumb":null,"cover_url":"/media/c.jpg"})" << "thumb"
                                                << "<base>/media/c.jpg";
        QTest::newRow("imagen_url relative") << R"({"imagen_url":"img/1.png"})" << "thumb" << "<base>/img/1.png";
        QTest::newRow("thumb absolute kept") << R"({"thumb":"https:\/\/cdn.example/i.jpg"})" << "thumb"
                                              << "https://cdn.example/i.jpg";
        QTest::newRow("media from key, trimmed")
            << R"({"audioUrl":null,"key":" /library/parts/1/2/file.mp3 "})" << "media"
            << "<base>/library/parts/1/2/file.mp3";
        QTest::newRow("audioUrl") << R"({"audioUrl":"https:\/\/x.example/a.mp3"})" << "media"
                                  << "https://x.example/a.mp3";
        QTest::newRow("reason") << R"({"reason":"radio"})" << "reason" << "radio";
        QTest::newRow("reasons text") << R"({"reasons":"uno"})" << "reasons" << "uno";
        QTest::newRow("reasons blanks dropped") << R"({"reasons":[" ","a",""]})" << "reasons" << "a";
    }
    void textFields() {
        QFETCH(QString, input);
        QFETCH(QString, field);
        QFETCH(QString, expected);
        // The base is known only at run time, so the rows carry a placeholder that is filled in
        // here.
        expected.replace("<base>", base());
        Json m = Json::parse(input.toStdString());
        m["id"] = 1;
        QString error;
        auto s = Song::fromJson(m, &error);
        // Puts the parser's own message into the test output when a row is refused.
        QVERIFY2(s, qPrintable(error));
        auto opt = [](const std::optional<QString>& v) { return v.value_or(QStringLiteral("absent")); };
        QString got;
        if (field == "artist") got = opt(s->artist);
        else if (field == "genre") got = opt(s->genre);
        else if (field == "title") got = s->title;
        else if (field == "addedBy") got = opt(s->addedBy);
        else if (field == "format") got = opt(s->audioFormat);
        else if (field == "label") got = opt(s->recommendedVersionLabel);
        else if (field == "thumb") got = opt(s->thumb);
        else if (field == "media") got = s->mediaKey();
        else if (field == "reason") got = opt(s->reason);
        else if (field == "reasons") got = s->reasons ? s->reasons->join("|") : QStringLiteral("absent");
        QCOMPARE(got, expected);
    }

    // These fields are strict where the ones in conversions() are lenient. A value of the wrong
    // type rejects the whole song: "5" and even 5.0 are refused for ratingCount, which takes an
    // integer only, and the text "true" is an error for isFavorite though it merely reads as false
    // for lossless.
    void typeErrors_data() {
        QTest::addColumn<QString>("input");
        QTest::newRow("numeric title") << R"({"id":1,"title":5})";
        QTest::newRow("numeric album") << R"({"id":1,"album":5})";
        QTest::newRow("text ratingCount") << R"({"id":1,"ratingCount":"5"})";
        QTest::newRow("text isFavorite") << R"({"id":1,"isFavorite":"true"})";
        QTest::newRow("list thumb") << R"({"id":1,"thumb":[1]})";
        QTest::newRow("numeric artista") << R"({"id":1,"artista":5})";
        QTest::newRow("numeric genre") << R"({"id":1,"genre":5})";
        QTest::newRow("numeric reason") << R"({"id":1,"reason":5})";
        QTest::newRow("numeric cover alias") << R"({"id":1,"portada_url":5})";
        QTest::newRow("real ratingCount") << R"({"id":1,"ratingCount":5.0})";
    }
    void typeErrors() {
        QFETCH(QString, input);
        QString error;
        // Failure is a null pointer plus a message, and both parts are checked.
        QVERIFY(!Song::fromJson(Json::parse(input.toStdString()), &error));
        QVERIFY(!error.isEmpty());
    }

    void listSkipsBadItems() {
        // Item 2 has a numeric title and 7 is no object, so both are dropped. Item 3 merely lacks
        // a title, which is allowed, so the list holds 1 and 3 in their original order.
        auto list = Song::listFromJson(parse(R"([{"id":1,"title":"a"},{"id":2,"title":9},{"id":3},7])"));
        QCOMPARE(list.size(), 2);
        QCOMPARE(list[0]->id, QString("1"));
        QCOMPARE(list[1]->id, QString("3"));
    }

    void toJsonOrder() {
        auto s = Song::fromJson(parse(R"({"id":5,"title":"T","agregado_por":"u","mediaKey":"/media/a.mp3"})"));
        const Json j = s->toJson();
        QStringList keys;
        // Walks the object in its own order, so the comparison below fixes the order of the keys
        // and not just their presence. A field added to toJson() has to be added to the list at
        // the same place.
        for (auto it = j.begin(); it != j.end(); ++it) keys << QString::fromStdString(it.key());
        const QStringList expected = {
            "addedAt", "album", "artist", "artist_es", "duration", "genre", "genre_es", "id", "mediaKey",
            "ratingCount", "thumb", "title", "userRating", "year", "mediaKeyOffline", "thumbOffline",
            "offlineAudioQuality", "offlineCoverQuality", "offlineAudioBytes", "offlineCoverBytes",
            "offlineDownloadedAt", "playCount", "favoritos_version", "version_recomendada",
            "version_recomendada_texto", "reason", "reasons", "formato", "bitrate_kbps", "tamano_bytes",
            "lossless", "isFavorite"};
        QCOMPARE(keys, expected);
        // Fields without a value are written as null and not left out, so the set of keys is the
        // same for a sparse song as for a full one.
        QVERIFY(j["addedAt"].is_null());
    }

    void roundTrip() {
        QTemporaryDir dir;
        const QString audio = dir.filePath("a.mp3");
        QFile f(audio);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.close();
        auto s = Song::fromJson(parse(R"({"id":"9","titulo":"Hola","artistas":["X","Y"],"generos":"Pop",
            "duracion":1000,"portada_url":"/media/covers/9.jpg","audio_url":"/media/canciones/9.mp3",
            "formato":"MP3","lossless":true,"reasons":["r1"],"favoritos_version":3})"));
        // Set on the object because fromJson would not take an offline path from a server's map.
        s->mediaKeyOffline = audio;
        s->isFavorite = true;
        // The stored form is read back by the client's own stores.
        auto back = own_records::song(s->toJson());
        QVERIFY(back);
        // Comparing the two written forms covers every stored field at once, including those given
        // here under their alias names.
        QCOMPARE(back->toJson(), s->toJson());
        QFile::remove(audio);
        // The same stored text read after the file was deleted: the offline path is dropped, so a
        // song doesn't claim a download that is gone.
        auto gone = own_records::song(s->toJson());
        QVERIFY(!gone->mediaKeyOffline);
    }

    void offlineRecordWins() {
        QTemporaryDir dir;
        const QString audio = dir.filePath("o.mp3");
        QFile f(audio);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        Json record = {{"id", "4"}, {"isFavorite", true}, {"mediaKeyOffline", audio.toStdString()},
                       {"offlineAudioQuality", "high"}};
        OfflineMetadataCache::instance().put("4", record);
        // The record and this map disagree on two fields. The record's true and "high" must win
        // over the map's false and "low", so a fresh server reply can't undo what is stored
        // locally.
        auto s = Song::fromJson(parse(R"({"id":4,"isFavorite":false,"offlineAudioQuality":"low"})"));
        QVERIFY(s->isFavorite);
        QCOMPARE(*s->mediaKeyOffline, audio);
        QCOMPARE(*s->offlineAudioQuality, QString("high"));
        QFile::remove(audio);
        // The record still names the path, but its file is gone, so no offline key results.
        auto deleted = Song::fromJson(parse(R"({"id":4})"));
        QVERIFY(!deleted->mediaKeyOffline);

        // A null in the record leaves the value of one of our own records
        // (a server's map has no say in offline fields); texts follow the
        // integer rule.
        OfflineMetadataCache::instance().put(
            "5", Json{{"offlineCoverQuality", nullptr}, {"offlineAudioBytes", " 2048 "}, {"isFavorite", nullptr}});
        const Json map = parse(R"({"id":"5","offlineCoverQuality":"alta","isFavorite":true})");
        // For our own map, "alta" survives because the record has null there, while the size comes
        // from the record: " 2048 " is trimmed and read as 2048.
        auto partial = own_records::song(map);
        QCOMPARE(partial->offlineCoverQuality.value_or("absent"), QString("alta"));
        QCOMPARE(partial->offlineAudioBytes.value_or(-1), qint64(2048));
        QVERIFY(partial->isFavorite);
        // The same map read as a server's loses "alta". isFavorite is no offline field, so the
        // map's true stays where the record has null.
        auto fromServer = Song::fromJson(map);
        QCOMPARE(fromServer->offlineCoverQuality.value_or("absent"), QString("absent"));
        QCOMPARE(fromServer->offlineAudioBytes.value_or(-1), qint64(2048));
        QVERIFY(fromServer->isFavorite);
        // A folder is not a downloaded file.
        Json folder = Json::object();
        folder["id"] = 6;
        folder["thumbOffline"] = dir.path().toStdString();
        QVERIFY(!Song::fromJson(folder)->thumbOffline);
    }

    void reconstructedMediaKey() {
        // The ids 12 and 34 are taken from the path. The rebuilt address puts them on the service
        // base and drops the foreign host and the query.
        auto s = Song::fromJson(parse(R"({"id":1,"mediaKey":"https:\/\/other.example/library/parts/12/34/file.mp3?x=1"})"));
        QCOMPARE(*s->mediaPartId, QString("12"));
        QCOMPARE(*s->mediaPartSubId, QString("34"));
        QCOMPARE(s->reconstructedMediaKey(), base() + "/library/parts/12/34/file.mp3");
        // Replacing the key with a local path leaves the stored ids alone, so the server address
        // can still be rebuilt afterwards.
        s->setMediaKey("/tmp/local.mp3");
        QCOMPARE(s->reconstructedMediaKey(), base() + "/library/parts/12/34/file.mp3");
        // Without such ids in the path there is nothing to rebuild, and the key is returned as it
        // is.
        auto plain = Song::fromJson(parse(R"({"id":1,"mediaKey":"https:\/\/x.example/a.mp3"})"));
        QCOMPARE(plain->reconstructedMediaKey(), QString("https://x.example/a.mp3"));
    }

    // Goes through the order of choice: the downloaded file first, then the temporary one, then
    // none. Each candidate must exist on disk, so a download that has vanished falls back to the
    // temporary file.
    void existingLocalPlaybackPath() {
        QTemporaryDir dir;
        // Creates an empty file and returns its full path. Only existence matters here, so nothing
        // is written.
        auto touch = [&](const QString& name) {
            QFile f(dir.filePath(name));
            f.open(QIODevice::WriteOnly);
            return f.fileName();
        };
        auto s = Song::make({.id = "1", .mediaKey = "m", .title = "t"});
        QVERIFY(!s->existingLocalPlaybackPath());
        s->mediaKeyTemporary = touch("t.mp3");
        QCOMPARE(*s->existingLocalPlaybackPath(), s->mediaKeyTemporary.value());
        s->mediaKeyOffline = touch("o.mp3");
        QCOMPARE(*s->existingLocalPlaybackPath(), s->mediaKeyOffline.value());
        s->mediaKeyOffline = dir.filePath("missing.mp3");
        QCOMPARE(*s->existingLocalPlaybackPath(), s->mediaKeyTemporary.value());
        // An optional that holds an empty string counts as set. It must still give no path.
        s->mediaKeyOffline = QString();
        s->mediaKeyTemporary = QString();
        QVERIFY(!s->existingLocalPlaybackPath());
    }

    // A library of 100,000 favourites holds every song at once: the fields
    // most songs leave empty take one pointer each, not a whole optional.
    void aSongWithOnlyCommonFieldsIsSmall() {
        const auto s = Song::fromJson(parse(
            R"({"id":2000001,"titulo":"Pieza 1","artistas":[{"nombre":"Intérprete 1"}],"album":"Archivo 1",)"
            R"("duracion":180000,"portada_url":"/media/c/1.jpg","audio_url":"/media/canciones/1.mp3","formato":"mp3"})"));
        QVERIFY(s);
        // At 480 bytes the objects of 100,000 songs take 48 MB before their texts. A new field
        // held directly in Song adds to each of them, and the message prints the size reached.
        QVERIFY2(sizeof(Song) <= 480, qPrintable(QString::number(sizeof(Song))));
        QVERIFY(!s->reason && !s->reasons && !s->mediaKeyOffline && !s->playCount.has_value());
        QCOMPARE(s->title, QStringLiteral("Pieza 1"));
        QCOMPARE(*s->album, QStringLiteral("Archivo 1"));
    }

    // The rarely set fields read and write as optionals do, and a copy of a
    // song owns its own values.
    void rarelySetFieldsBehaveAsOptionals() {
        auto s = Song::fromJson(parse(R"({"id":1,"reason":"Porque sí","reasons":["a","b"],"ratingCount":4,)"
                                      R"("userRating":3.5,"tamano_bytes":1200,"agregado_por":"ana"})"));
        QVERIFY(s);
        QCOMPARE(s->reason.value_or(QString()), QStringLiteral("Porque sí"));
        QCOMPARE(*s->reasons, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
        QCOMPARE(s->ratingCount.value_or(0), 4);
        QCOMPARE(*s->userRating, 3.5);
        QCOMPARE(*s->sourceBytes, 1200);
        QVERIFY(s->addedBy == QStringLiteral("ana"));
        // A copy made by value. The rare fields sit behind pointers, so the copy needs its own
        // values: if they were shared, the two changes below would show up in s.
        Song copy = *s;
        copy.reason = QStringLiteral("Otra");
        copy.sourceBytes.reset();
        QCOMPARE(*s->reason, QStringLiteral("Porque sí"));
        QCOMPARE(*s->sourceBytes, 1200);
        QVERIFY(!copy.sourceBytes);
        // The field's holder must convert to a real std::optional, so code that takes one keeps
        // working.
        const std::optional<QString> asOptional = copy.reason;
        QCOMPARE(asOptional, std::optional<QString>(QStringLiteral("Otra")));
        // Assigning nullopt has to empty the field just as reset() does, and comparing with
        // nullopt must then hold.
        copy.reason = std::nullopt;
        QVERIFY(copy.reason == std::nullopt);
        // The stored form is the same whatever the field's holder.
        const auto back = own_records::song(s->toJson());
        QVERIFY(back);
        QCOMPARE(back->toJson(), s->toJson());
    }
};

QTEST_MAIN(TestSong)
#include "tst_song.moc"
