/*
 * Checks how lyric lines and their words are read from JSON under several key names and units, how
 * a list of lines is put in time order, and how lyrics are saved, loaded, removed and downloaded
 * by song id. The parsing tests are tables of JSON text with the expected values. The file tests
 * go through OfflineLyricsService, then look at the files below `root` or parse the stored lines
 * again. init() runs before each test and each table row, so the music directory is set anew every
 * time.
 */
#include "platform/clock.h"
#include "platform/whole_file.h"
#include "services/offline_lyrics_service.h"
#include "support/test_env.h"
#include "utils/app_directories.h"
#include "widgets/lyric_line.h"

#include <QFile>

// Lets QTest carry an optional as a table column; it has to stand at namespace scope, before the
// first addColumn or QFETCH of that type.
Q_DECLARE_METATYPE(std::optional<double>)

class TestLyricLine : public QObject {
    Q_OBJECT
    QString root;
    static Json j(const char* text) { return Json::parse(text); }

private Q_SLOTS:
    void initTestCase() { TestEnv::server(); }
    void init() {
        TestEnv::resetAll();
        root = TestEnv::dir() + "/raiz";
        // Set after the reset, so that the reset cannot undo it.
        AppDirectories::setMusicDirectory(root);
    }

    void lineTimes_data() {
        QTest::addColumn<QByteArray>("map");
        QTest::addColumn<std::optional<double>>("start");
        QTest::addColumn<std::optional<double>>("end");
        using O = std::optional<double>;
        QTest::newRow("seconds") << QByteArray(R"({"time":12.5,"end_time":14})") << O(12.5) << O(14);
        QTest::newRow("start/end keys") << QByteArray(R"({"start":3,"end":4})") << O(3) << O(4);
        // Keys ending in _ms are divided by 1000: 12500 becomes 12.5 and 13000 becomes 13.
        QTest::newRow("tiempo_ms") << QByteArray(R"({"tiempo_ms":12500,"fin_ms":13000})") << O(12.5) << O(13);
        QTest::newRow("start_ms") << QByteArray(R"({"start_ms":"1500","end_ms":2500})") << O(1.5) << O(2.5);
        QTest::newRow("inicio_ms") << QByteArray(R"({"inicio_ms":800})") << O(0.8) << O();
        QTest::newRow("seconds as text") << QByteArray(R"({"time":"12.5"})") << O(12.5) << O();
        // A time that is not a number hides "start" and falls to the ms keys.
        QTest::newRow("1:02 hides start") << QByteArray(R"({"time":"1:02","start":62})") << O() << O();
        QTest::newRow("1:02 then ms") << QByteArray(R"({"time":"1:02","start":62,"tiempo_ms":62000})") << O(62) << O();
        // Unlike unreadable text, a null does not hide the next key, so "start" gives 7.
        QTest::newRow("null is absent") << QByteArray(R"({"time":null,"start":7})") << O(7) << O();
        QTest::newRow("untimed") << QByteArray(R"({"text":"hola"})") << O() << O();
    }
    void lineTimes() {
        QFETCH(QByteArray, map);
        QFETCH(std::optional<double>, start);
        QFETCH(std::optional<double>, end);
        const LyricLine line = LyricLine::fromJson(*json::parse(map));
        QCOMPARE(line.start, start);
        QCOMPARE(line.end, end);
    }

    void words_data() {
        QTest::addColumn<QByteArray>("word");
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end");
        QTest::addColumn<bool>("kept");
        QTest::newRow("ms keys") << QByteArray(R"({"texto":"a","inicio_ms":1200,"fin_ms":1500})") << 1.2 << 1.5 << true;
        QTest::newRow("seconds") << QByteArray(R"({"text":"a","start":1.2,"end":1.5})") << 1.2 << 1.5 << true;
        // One _ms key puts the whole word in milliseconds: 1200 becomes 1.2, but the end of 1.5
        // becomes 0.0015. That lies before the start, so the line drops the word.
        QTest::newRow("mixed: both divided") << QByteArray(R"({"word":"a","start_ms":1200,"end":1.5})") << 1.2 << 0.0015 << false;
        QTest::newRow("blank text") << QByteArray(R"({"text":"  ","start":1,"end":2})") << 1.0 << 2.0 << false;
        // A word must end after it starts; equal times are not enough to keep it.
        QTest::newRow("no length") << QByteArray(R"({"text":"a","start":1,"end":1})") << 1.0 << 1.0 << false;
        // An unreadable start counts as 0 instead of dropping the word, and the text "2" is read
        // as 2, so it runs from 0 to 2 and is kept.
        QTest::newRow("unreadable") << QByteArray(R"({"text":"a","inicio":"x","fin":"2"})") << 0.0 << 2.0 << true;
    }
    void words() {
        QFETCH(QByteArray, word);
        QFETCH(double, start);
        QFETCH(double, end);
        QFETCH(bool, kept);
        // The word is parsed even in rows where it is not kept: its times are still reported, and
        // the dropping shows only in the line's list of words.
        const LyricWord w = LyricWord::fromJson(*json::parse(word));
        QCOMPARE(w.start, start);
        QCOMPARE(w.end, end);
        Json line = Json::object();
        // The bare 3 is not an object and must be skipped, so the line has one word when the word
        // is good and none otherwise.
        line["palabras"] = Json::array({*json::parse(word), 3});
        QCOMPARE(LyricLine::fromJson(line).words.size(), kept ? 1 : 0);
    }

    void instrumentalAndText() {
        QVERIFY(LyricLine::fromJson(j(R"({"type":"instrumental"})")).isInstrumental);
        QVERIFY(LyricLine::fromJson(j(R"({"tipo":"instrumental"})")).isInstrumental);
        QVERIFY(LyricLine::fromJson(j(R"({"instrumental":true})")).isInstrumental);
        // Only a real boolean counts, not the text "true". Here "words" is text instead of an
        // array, which the parser must also get through.
        QVERIFY(!LyricLine::fromJson(j(R"({"instrumental":"true","words":"x"})")).isInstrumental);
        QCOMPARE(LyricLine::fromJson(j(R"({"text":5})")).text, QString("5"));
        // A line does not take its text from "texto", although a word does.
        QCOMPARE(LyricLine::fromJson(j(R"({"texto":"solo texto"})")).text, QString());
    }

    void prepareOrdersAndEnds() {
        QList<LyricLine> lines{
            LyricLine::fromJson(j(R"({"text":"sin tiempo 1"})")),
            LyricLine::fromJson(j(R"({"text":"b","time":5,"words":[{"text":"x","start":5,"end":5.5},{"text":"y","start":5.5,"end":6.2}]})")),
            LyricLine::fromJson(j(R"({"text":"sin tiempo 2"})")),
            LyricLine::fromJson(j(R"({"text":"a","time":1})")),
        };
        // The lines at 1 and 5 come first in time order, then the untimed ones in the order they
        // were given.
        const QList<LyricLine> out = prepareTimedLyrics(lines);
        QStringList order;
        for (const auto& l : out) order << l.text;
        QCOMPARE(order, (QStringList{"a", "b", "sin tiempo 1", "sin tiempo 2"}));
        QCOMPARE(out[1].end, std::optional<double>(6.2));  // end of the last word
        QVERIFY(!out[0].end);                               // no words: stays none
        QCOMPARE(lines[0].text, QString("sin tiempo 1"));   // input untouched
        QVERIFY(!lines[1].end);
        const QList<LyricLine> untimed{lines[0], lines[2]};
        // With no timed line there is nothing to order, so the result must share the input's data
        // instead of being a copy.
        QVERIFY(prepareTimedLyrics(untimed).isSharedWith(untimed));
    }

    void offlineFiles() {
        // The save stamps the current time into the file, so a fixed clock makes the expected text
        // exact; the final 123 milliseconds show up as .123.
        Clock::setFixedForTests(1743531725123);
        OfflineLyricsService lyrics;
        QVERIFY(!lyrics.exists("7"));
        QVERIFY(!lyrics.load("7"));
        QVERIFY(lyrics.save("7", j(R"({"letra":"hola","lineas":[]})")));
        const Json saved = *lyrics.load("7");
        // The whole text is compared, so key order counts: the id and the stamp follow the keys
        // that were passed in.
        QCOMPARE(json::dumpText(saved),
                 QString(R"({"letra":"hola","lineas":[],"songId":"7","guardadaOfflineEn":"2025-04-01T18:22:05.123Z"})"));
        QVERIFY(QFile::exists(root + "/vexa_music/lyrics/7.json"));
        QVERIFY(lyrics.remove("7").ok());
        QVERIFY(!lyrics.exists("7"));
        // Blank, malformed or non-object files read as none.
        for (const QByteArray& text : {QByteArray("   "), QByteArray("{oops"), QByteArray("[1]")}) {
            // Written straight to the path used for id 8, because save() takes parsed JSON and
            // could not produce such contents.
            QVERIFY(writeWholeFile(root + "/vexa_music/lyrics/8.json", text).ok());
            QVERIFY(!lyrics.load("8"));
        }
        // An id that cannot be a file name has no lyrics file.
        QVERIFY(!lyrics.save("../8", j(R"({"letra":"x"})")));
        // Joined to the lyrics folder, "../8" would end up one level higher, which is where this
        // looks.
        QVERIFY(!QFile::exists(root + "/vexa_music/8.json"));
    }

    void downloadFromServer() {
        OfflineLyricsService lyrics;
        QVERIFY(await(lyrics.download("1")));
        const Json saved = *lyrics.load("1");
        QCOMPARE(fromStd(saved["songId"].get<std::string>()), QString("1"));
        QCOMPARE(saved["lineas"].size(), size_t(3));
        // Parsed back into timed lines from the stored form.
        QList<LyricLine> lines;
        // Each line is taken by value, so adding "text" leaves `saved` as it was. The copy is
        // needed because the stored lines use "texto", which the line parser does not read as
        // text.
        for (Json l : saved["lineas"]) {
            l["text"] = l["texto"];
            lines << LyricLine::fromJson(l);
        }
        QCOMPARE(prepareTimedLyrics(lines)[1].start, std::optional<double>(1.0));
        // Song 5 has neither text nor lines: nothing is written.
        QVERIFY(!await(lyrics.download("5")));
        QVERIFY(!lyrics.exists("5"));
        // Unknown song (404) and a broken body.
        QVERIFY(!await(lyrics.download("9999")));
        StandinBehaviour broken;
        broken.body = "{not json";
        // The broken body must be in place before the download asks for song 2; the failed parse
        // must then leave no file behind.
        TestEnv::server().setBehaviour("/api/v3/canciones/2/letra", broken);
        QVERIFY(!await(lyrics.download("2")));
        QVERIFY(!lyrics.exists("2"));
    }
};

// Nothing here draws or needs fonts, so a core application without a GUI is enough.
QTEST_GUILESS_MAIN(TestLyricLine)
#include "tst_lyric_line.moc"
