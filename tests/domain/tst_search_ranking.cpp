// The search page's pure ordering logic: the three normalisers, the page
// score, the domain ranker, the page ordering and the suggestion filter.
#include "domain/search_ranking.h"
#include "support/json_lists.h"

#include <QtTest>

namespace {
// Parses the JSON of a test row and ends the whole run through qFatal when it is malformed, so a
// typo in a row can't pass for a wrong score or order. The pointer is read only during the call,
// which is why callers may pass constData() of a temporary byte array.
Json parsed(const char* text) {
    auto j = json::parse(QByteArray(text));
    if (!j) qFatal("bad JSON in a test row: %s", text);
    return *j;
}
// Splits "2|1" into the ids "2" and "1", the form in which the ordering rows state their expected
// result.
QStringList list(const char* joined) {
    return QString::fromUtf8(joined).split(QLatin1Char('|'), Qt::SkipEmptyParts);
}
}  // namespace

class TstSearchRanking : public QObject {
    Q_OBJECT
private slots:
    // The argument is optional and makes no difference: with no screen and with this object the
    // first page holds 60 songs, while further pages hold 120.
    void firstPageSizeIsTheSameForEveryScreen() {
        QCOMPARE(SearchQueryPolicy::initialPageFor(), 60);
        QCOMPARE(SearchQueryPolicy::initialPageFor(this), 60);
        QCOMPARE(SearchQueryPolicy::kFurtherPageSize, 120);
    }

    // One input runs through three rules that differ on purpose. The page rule turns punctuation
    // into spaces and folds ñ and tildes; the ranker rule keeps punctuation, ñ and tildes but
    // collapses white space; the suggestion rule keeps punctuation, ñ and inner white space but
    // folds ã and õ. Merging them would change which songs match.
    void normalisers_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("ranker");
        QTest::addColumn<QString>("suggestion");
        QTest::newRow("trailing punctuation") << "Hola!" << "hola " << "hola!" << "hola!";
        // The page rule trims the ends before punctuation becomes a space, so ¡ and ! leave one
        // blank at each end, while the comma and the two blanks after it collapse into one. The
        // suggestion text keeps both inner blanks.
        QTest::newRow("punctuation at both ends") << QString::fromUtf8("  ¡Hola,  Mundo!  ")
                                                  << " hola mundo " << QString::fromUtf8("¡hola, mundo!")
                                                  << QString::fromUtf8("¡hola,  mundo!");
        QTest::newRow("acute accent") << QString::fromUtf8("Canción") << "cancion" << "cancion" << "cancion";
        QTest::newRow("eñe") << QString::fromUtf8("Niño") << "nino" << QString::fromUtf8("niño")
                             << QString::fromUtf8("niño");
        QTest::newRow("tilde a") << QString::fromUtf8("São") << "sao" << QString::fromUtf8("são") << "sao";
        // ç is no accent of any rule: the page rule makes it a space.
        QTest::newRow("tilde o") << QString::fromUtf8("Ação Õ") << "a ao o" << QString::fromUtf8("ação õ")
                                 << QString::fromUtf8("açao o");
        QTest::newRow("capitals with accents") << QString::fromUtf8("ÁÉÍÓÚ Ü") << "aeiou u" << "aeiou u"
                                               << "aeiou u";
        // Tab, no-break space and plain space count as one run of white space for the page and
        // ranker rules. The suggestion rule leaves such a run inside the text untouched.
        QTest::newRow("unicode white space") << QString::fromUtf8("a\t\u00a0 b") << "a b" << "a b"
                                             << QString::fromUtf8("a\t\u00a0 b");
        // The page rule treats the underscore as part of a word and the hyphen as a separator.
        QTest::newRow("underscore and digits") << "Snake_Case-2" << "snake_case 2" << "snake_case-2"
                                               << "snake_case-2";
        QTest::newRow("blank") << "   " << "" << "" << "";
    }
    void normalisers() {
        QFETCH(QString, input);
        QFETCH(QString, page);
        QFETCH(QString, ranker);
        QFETCH(QString, suggestion);
        QCOMPARE(search_ordering::_normalizeForSearch(input), page);
        QCOMPARE(SearchResultRanker::_norm(input), ranker);
        QCOMPARE(SearchSuggestion::_norm(input), suggestion);
    }

    // A list becomes one text joined by single spaces. Maps give their "nombre" or "name", plain
    // texts and numbers stand for themselves, and a map with neither key or a blank text adds
    // nothing, not even an extra space.
    void artistListText_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("maps and texts") << R"([{"nombre":"Ana"},{"name":"Luz"},"Sol",{"x":1},"  ",7])"
                                        << "Ana Luz Sol 7";
        QTest::newRow("plain text") << R"("Ana y Luz")" << "Ana y Luz";
        QTest::newRow("empty list") << "[]" << "";
    }
    void artistListText() {
        QFETCH(QString, value);
        QFETCH(QString, text);
        QCOMPARE(search_ordering::_fieldText(parsed(value.toUtf8().constData())), text);
    }

    // The expected scores are written as sums so that a failing row shows which part changed. The
    // last term is the title's length in characters, taken off so that shorter titles win between
    // equal matches: "Canción" costs 7, "Luz Dia Nuevo" 13.
    void pageScore_data() {
        QTest::addColumn<QString>("song");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("resolved");
        QTest::addColumn<qint64>("score");
        // Only the every-word (240) and word (20) rows: "hola " is no prefix of "hola".
        QTest::newRow("trailing punctuation") << R"({"title":"Hola","artist":"Ana"})" << "Hola!" << QStringList{}
                                              << qint64(240 + 20 - 4);
        QTest::newRow("accent equal") << QString::fromUtf8(R"({"title":"Canción","artist":"Ana"})") << "cancion"
                                      << QStringList{} << qint64(1000 + 320 + 220 + 240 + 20 - 7);
        // The page rule folds ñ on both sides, so this counts as an equal title and earns the
        // 1000. The ranker row with the same texts gets -4 and tier 0.
        QTest::newRow("eñe equal") << R"({"title":"Nino","artist":"Ana"})" << QString::fromUtf8("niño")
                                   << QStringList{} << qint64(1000 + 320 + 220 + 240 + 20 - 4);
        QTest::newRow("tilde equal") << R"({"title":"Sao","artist":"Ana"})" << QString::fromUtf8("São")
                                     << QStringList{} << qint64(1000 + 320 + 220 + 240 + 20 - 3);
        QTest::newRow("phrase in title") << R"({"title":"Luz Dia Nuevo","artist":"Ana"})" << "luz dia"
                                         << QStringList{} << qint64(320 + 220 + 240 + 260 + 40 - 13);
        // Both words are in the title but not next to each other in the typed order, so compared
        // with the row above the 320, 220 and 260 are lost and the 240 and twice 20 remain.
        QTest::newRow("words out of order: no phrase") << R"({"title":"Dia Luz Nuevo","artist":"Ana"})"
                                                       << "luz dia" << QStringList{} << qint64(240 + 40 - 13);
        // The 260 for a phrase needs more than one word; "luz" alone gets the other title points
        // but not that bonus.
        QTest::newRow("single word: no phrase") << R"({"title":"Luz Dia","artist":"Ana"})" << "luz"
                                                << QStringList{} << qint64(320 + 220 + 240 + 20 - 7);
        QTest::newRow("phrase in artist") << R"({"title":"Otra","artist":"Luz Dia"})" << "luz dia" << QStringList{}
                                          << qint64(200 + 140 + 150 + 120 + 40 + 20 - 4);
        // The two resolved names are equal once normalised, so the sum holds a single 60. The
        // artist text comes from the "artist_es" list, joined to "Joaquin Sabina"; "Nadie" in
        // "artist" plays no part.
        QTest::newRow("resolved query once")
            << R"({"title":"X","artist_es":[{"nombre":"Joaquin"},{"nombre":"Sabina"}],"artist":"Nadie"})" << "sabina"
            << QStringList{QString::fromUtf8("Joaquín Sabina"), QStringLiteral("joaquin sabina")}
            << qint64(140 + 150 + 20 + 60 - 1);
        QTest::newRow("album and lyrics") << R"({"title":"X","album_titulo":"Amor","letra":"mi amor","match_letra":true})"
                                          << "amor" << QStringList{}
                                          << qint64(120 + 90 + 55 + 95 + 65 + 20 + 12 + 25 - 1);
        QTest::newRow("recommended version") << R"({"title":"Zz","version_recomendada":true})" << "qq"
                                             << QStringList{} << qint64(5000 - 2);
        // Numbers stored as text count like numbers. The 3 adds 300, and the 250 adds just 100.
        QTest::newRow("numbers as text") << R"({"title":"Zz","favoritos_version":"3","reproducciones_completadas":"250"})"
                                         << "qq" << QStringList{} << qint64(300 + 100 - 2);
        // Text that is no number, and a list where a number belongs, count as zero; the row is
        // left with the title's length, -2.
        QTest::newRow("garbage numbers") << R"({"title":"Zz","favoritos_version":"abc","reproducciones_completadas":[1,2]})"
                                         << "qq" << QStringList{} << qint64(-2);
        // A real number is cut to its whole part, 2.9 to 2 and so 200 points, and a negative count
        // takes nothing off.
        QTest::newRow("real and negative numbers")
            << R"({"title":"Zz","favoritos_version":2.9,"reproducciones_completadas":-5})" << "qq" << QStringList{}
            << qint64(200 - 2);
        // Flags count when they are real JSON booleans: the text "true" and the number 1 add
        // nothing.
        QTest::newRow("flags that are not booleans")
            << R"({"title":"Zz","version_recomendada":"true","match_letra":1})" << "qq" << QStringList{} << qint64(-2);
    }
    void pageScore() {
        QFETCH(QString, song);
        QFETCH(QString, query);
        QFETCH(QStringList, resolved);
        QFETCH(qint64, score);
        QCOMPARE(search_ordering::pageScore(parsed(song.toUtf8().constData()), query, resolved), score);
    }

    // The domain score and the tier are separate results. A song can reach tier 4 with a score of
    // -4, as when the query is title and artist together, and a song with 5206 points can stay in
    // tier 0. The ordering compares tiers first.
    void ranker_data() {
        QTest::addColumn<QString>("song");
        QTest::addColumn<QString>("query");
        QTest::addColumn<qint64>("score");
        QTest::addColumn<int>("tier");
        QTest::newRow("accent equal") << QString::fromUtf8(R"({"title":"Canción"})") << "cancion"
                                      << qint64(1000 + 320 + 220 - 7) << 4;
        QTest::newRow("eñe differs") << R"({"title":"Nino"})" << QString::fromUtf8("niño") << qint64(-4) << 0;
        QTest::newRow("tilde differs") << R"({"title":"Sao"})" << QString::fromUtf8("São") << qint64(-3) << 0;
        QTest::newRow("punctuation kept") << R"({"title":"Hola","artist":"Ana"})" << "Hola!" << qint64(-4) << 0;
        // Title and artist joined by a space equal the query, in either order, after the ranker
        // rule has collapsed the two blanks. That gives tier 4, though neither field alone matches
        // and the score is just minus the title's length.
        QTest::newRow("title then artist") << R"({"title":"Rock","artist":"Queen"})" << "Rock  Queen" << qint64(-4) << 4;
        QTest::newRow("artist then title") << R"({"title":"Rock","artist":"Queen"})" << "queen rock" << qint64(-4) << 4;
        // Both words occur, but spread over title and artist with "song" left over, so the tier is
        // 3. The next row finds one of two words and drops to 1.
        QTest::newRow("every word") << R"({"title":"Rock Song","artist":"Queen"})" << "queen rock" << qint64(-9) << 3;
        QTest::newRow("one word") << R"({"title":"Rock Song","artist":"Queen"})" << "queen pop" << qint64(-9) << 1;
        QTest::newRow("no word") << R"({"title":"Rock Song","artist":"Queen"})" << "abba" << qint64(-9) << 0;
        // A blank query gives 0 and tier 0 before any bonus is added: neither the 5000 for the
        // recommended version nor the length of "Rock" shows in the score.
        QTest::newRow("blank query") << R"({"title":"Rock","version_recomendada":true})" << "  " << qint64(0) << 0;
        // The title is read from "titulo" when "title" is missing, and its length is deducted in
        // the same way. The album adds 90 for containing the word.
        QTest::newRow("title fallback and album") << R"({"titulo":"Luz","album":"luz de dia"})" << "luz"
                                                  << qint64(1000 + 320 + 220 + 90 - 3) << 4;
        QTest::newRow("artist equal") << R"({"title":"X","artista":"Ana"})" << "ANA" << qint64(200 + 140 - 1) << 3;
        QTest::newRow("artist list") << R"({"title":"X","artistas":["Ana","Luz"]})" << "ana" << qint64(140 - 1) << 3;
        QTest::newRow("bonuses") << R"({"title":"X","version_recomendada":true,"favoritos_version":"2","reproducciones_completadas":7.5})"
                                 << "zz" << qint64(5000 + 200 + 7 - 1) << 0;
        QTest::newRow("bad numbers") << R"({"title":"X","favoritos_version":{"a":1},"reproducciones_completadas":"lots"})"
                                     << "zz" << qint64(-1) << 0;
    }
    void ranker() {
        QFETCH(QString, song);
        QFETCH(QString, query);
        QFETCH(qint64, score);
        QFETCH(int, tier);
        const Json s = parsed(song.toUtf8().constData());
        QCOMPARE(SearchResultRanker::score(s, query), score);
        QCOMPARE(SearchResultRanker::relevanceTier(s, query), tier);
    }

    // Songs are compared by tier, then page score, then domain score, then lower-cased title. Each
    // row holds the earlier keys equal, or sets them against a later one, to show which key
    // decides.
    void ordering_data() {
        QTest::addColumn<QString>("songs");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("empty") << "[]" << "rock" << QStringList{};
        QTest::newRow("single song") << R"([{"id":7,"title":"Nada","_extra":{"a":[1]}}])" << "rock" << list("7");
        // Song 1 has the 5000 of a recommended version and 50 in favoritos_version, yet matches
        // one of the two words. Song 2 equals the query and so wins on its tier, which no bonus
        // can outweigh.
        QTest::newRow("tier before recommended version")
            << R"([{"id":1,"title":"Rock","artist":"X","version_recomendada":true,"favoritos_version":50},
                   {"id":2,"title":"Rock Pop","artist":"X"}])"
            << "rock pop" << list("2|1");
        QTest::newRow("recommended version within a tier")
            << R"([{"id":2,"title":"Rock dos","artist":"X"},{"id":1,"title":"Rock uno","artist":"X","version_recomendada":true}])"
            << "rock" << list("1|2");
        // The page score reads "artist_es", which is the same in both songs, so it ties. The
        // domain score sees "rock" in the "artist" of song 2 and puts that song first, against the
        // input order.
        QTest::newRow("equal page score: domain score decides")
            << R"([{"id":1,"title":"Rock x","artist_es":"Zed","artist":"Zed"},
                   {"id":2,"title":"Rock x","artist_es":"Zed","artist":"rock"}])"
            << "rock" << list("2|1");
        // The titles have the same length, so the length deduction ties as well and the title
        // itself has to decide.
        QTest::newRow("full tie: lower-cased title")
            << R"([{"id":1,"title":"Rock b","artist":"X"},{"id":2,"title":"ROCK A","artist":"X"},{"id":3,"title":"rock c","artist":"X"}])"
            << "rock" << list("2|1|3");
        QTest::newRow("trailing punctuation")
            << R"([{"id":1,"title":"Hola","artist":"Ana"},{"id":2,"title":"Hola!","artist":"Ana"}])" << "Hola!"
            << list("2|1");
        // Unreadable numbers count as zero, which keeps the comparison consistent for sorting.
        // Song 2 gets 200 points and song 3 gets 100; songs 1 and 4 tie at nothing, where even the
        // true adds no point, and fall back to their titles.
        QTest::newRow("bad numbers never break the order")
            << R"([{"id":1,"title":"Rock 1","favoritos_version":"garbage","reproducciones_completadas":{"x":1}},
                   {"id":2,"title":"Rock 2","favoritos_version":"2","reproducciones_completadas":"abc"},
                   {"id":3,"title":"Rock 3","favoritos_version":1,"reproducciones_completadas":null},
                   {"id":4,"title":"Rock 4","favoritos_version":[3],"reproducciones_completadas":true}])"
            << "rock" << list("2|3|1|4");
        // Items that are not maps are not dropped: they come after the song, so the result is as
        // long as the input.
        QTest::newRow("items that are not maps")
            << R"([5,{"id":1,"title":"Rock"},"x"])" << "rock" << list("1|null|null");
    }
    void ordering() {
        QFETCH(QString, songs);
        QFETCH(QString, query);
        QFETCH(QStringList, order);
        const Json input = parsed(songs.toUtf8().constData());
        // A deep copy taken before the call, because the ordering must leave a list passed by
        // const reference as it was.
        const Json before = input;
        const Json out = search_ordering::ordenarCancionesPorRelevancia(input, query, {query});
        QCOMPARE(input, before);
        QVERIFY(out.is_array());
        QStringList ids;
        for (const Json& s : out) {
            // "null" is this test's own mark for an item without an id. It keeps such items in the
            // compared list, so their number and place are checked too.
            ids << (s.is_object() && s.contains("id") ? json::text(s["id"]) : QStringLiteral("null"));
            if (!s.is_object()) continue;
            // Keys under which sort values could be stored must not reach the caller in a returned
            // song.
            for (const char* key : {"_score", "_domain_score", "_relevance_tier"}) QVERIFY(!s.contains(key));
            // Each result is a whole copy of one input map, keys in order.
            QVERIFY(std::find(input.begin(), input.end(), s) != input.end());
        }
        QCOMPARE(ids, order);
    }

    // The ordering's own reading of each song agrees with the public score,
    // tier and page score over varied text (accents, eñe, tildes, capitals,
    // punctuation, letters outside Latin-1, lists and numbers as text).
    void orderingAgreesWithTheScores_data() {
        QTest::addColumn<QString>("query");
        QTest::newRow("one word") << "rock";
        QTest::newRow("accents") << QString::fromUtf8("Canción del niño");
        QTest::newRow("tilde") << QString::fromUtf8("São luz");
        QTest::newRow("punctuation") << "Luz!";
        QTest::newRow("outside Latin-1") << QString::fromUtf8("İstanbul");
    }
    void orderingAgreesWithTheScores() {
        QFETCH(QString, query);
        const char* const words[] = {"Rock", "canción", "NIÑO", "São", "luz!", "İstanbul", "mar", "Ça", "río", "🎵", "del"};
        Json songs = Json::array();
        int n = 0;
        for (int i = 0; i < 200; ++i) {
            // The running n makes repeated calls give different words, without randomness. The two
            // picks in one sum may be evaluated in either order, so the texts can differ between
            // compilers; that is harmless, because both orderings read the same finished songs.
            auto pick = [&](int k) { return std::string(words[(i * 7 + k * 3 + n++) % std::size(words)]); };
            Json song{{"id", i}, {"title", pick(1) + " " + pick(2)}, {"album", pick(3)}};
            if (i % 3 == 0) song["artistas"] = Json::array({Json{{"nombre", pick(4)}}, pick(5)});
            else song["artist"] = pick(6) + " " + pick(7);
            if (i % 4 == 0) song["titulo"] = pick(8);
            if (i % 5 == 0) song["letra"] = pick(9) + " " + pick(10);
            // Multiples of 6 are even, so the text is "0" or "2": a bonus of nothing or of 200,
            // enough to move songs within a tier.
            if (i % 6 == 0) song["favoritos_version"] = std::to_string(i % 4);
            // Replaces the text title set above with a number, so both sides must also agree on
            // numeric titles, in the scores and in the title comparison.
            if (i % 7 == 0) song["title"] = i;
            songs.push_back(song);
        }
        const QStringList resolved{query, QStringLiteral("otra")};
        // The sort keys of one song, taken from the public functions. They are the independent
        // reference against which the ordering's own reading is checked.
        struct K {
            int tier;
            qint64 score, domain;
            QString title;
            int id;
        };
        std::vector<K> keys;
        // The title key reads "title" alone, without the fallback to "titulo", and is an empty
        // text when the key is missing. The title comparison inside the ordering has to do the
        // same.
        for (const Json& s : songs)
            keys.push_back({SearchResultRanker::relevanceTier(s, query), search_ordering::pageScore(s, query, resolved),
                            SearchResultRanker::score(s, query),
                            s.contains("title") ? json::text(s["title"]).toLower() : QString(), s["id"].get<int>()});
        // The sort must be stable: songs that tie on all four keys keep their input order, and the
        // ordering is expected to keep it too. Tier and scores run from high to low, the title
        // from low to high.
        std::stable_sort(keys.begin(), keys.end(), [](const K& a, const K& b) {
            if (a.tier != b.tier) return a.tier > b.tier;
            if (a.score != b.score) return a.score > b.score;
            if (a.domain != b.domain) return a.domain > b.domain;
            return a.title < b.title;
        });
        QStringList expected;
        for (const K& k : keys) expected << QString::number(k.id);
        QCOMPARE(jsonIds(search_ordering::ordenarCancionesPorRelevancia(songs, query, resolved)), expected);
        Json moved = songs;
        // Handing the list over as an rvalue must give the same order as passing it by const
        // reference. A copy is moved, so the first call's input is not the one given away.
        QCOMPARE(jsonIds(search_ordering::ordenarCancionesPorRelevancia(std::move(moved), query, resolved)), expected);
    }

    void suggestions_data() {
        QTest::addColumn<QString>("items");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");
        // Shows the three ranks: equal to the typed text, starting with it, containing it. "Pop"
        // contains nothing of it and is left out.
        QTest::newRow("the ROCK example")
            << QString::fromUtf8(R"([{"termino":"Pop"},{"termino":"Mejor rock"},{"termino":"Rock en español"},{"termino":"rock"}])")
            << "ROCK" << QString::fromUtf8(R"([{"termino":"rock"},{"termino":"Rock en español"},{"termino":"Mejor rock"}])");
        // Both items start with the typed text, so they share a rank and stay in input order
        // rather than being sorted by name.
        QTest::newRow("equal ranks keep their order")
            << R"([{"termino":"Rock b"},{"termino":"Pop"},{"termino":"Rock a"}])" << "rock"
            << R"([{"termino":"Rock b"},{"termino":"Rock a"}])";
        // Typed text that is blank after trimming switches the filter off, so even the item
        // without any text comes back.
        QTest::newRow("blank typed text returns the list")
            << R"([{"termino":5},{"termino":"Pop"}])" << " \t " << R"([{"termino":5},{"termino":"Pop"}])";
        // An item survives through a text under one of the known keys. A number, an unknown key, a
        // null and a bare text in the list give no candidate and are dropped.
        QTest::newRow("no text candidates dropped")
            << R"([{"termino":5},{"x":"rock"},{"nombre":"Rockero"},{"query":null},"rock"])" << "rock"
            << R"([{"nombre":"Rockero"}])";
        // The best field decides an item's rank. "xrock" merely contains the word, but the same
        // item's "query" equals it, so it stays ahead of "rockola", which starts with it.
        QTest::newRow("best candidate of an item")
            << R"([{"title":"xrock","query":"rock"},{"titulo":"rockola"}])" << "rock"
            << R"([{"title":"xrock","query":"rock"},{"titulo":"rockola"}])";
        QTest::newRow("accents folded") << QString::fromUtf8(R"([{"titulo":"Canción"},{"titulo":"São"}])") << "cancion"
                                        << QString::fromUtf8(R"([{"titulo":"Canción"}])");
        QTest::newRow("tilde folded") << QString::fromUtf8(R"([{"titulo":"São Paulo"}])") << "sao"
                                      << QString::fromUtf8(R"([{"titulo":"São Paulo"}])");
        // The suggestion rule keeps ñ, so "nino" does not find "Niño", although the page rule
        // would make the two equal.
        QTest::newRow("eñe kept") << QString::fromUtf8(R"([{"titulo":"Niño"}])") << "nino" << "[]";
        QTest::newRow("inner spaces kept") << R"([{"termino":"rock  duro"}])" << "rock duro" << "[]";
    }
    void suggestions() {
        QFETCH(QString, items);
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        const Json out = SearchSuggestion::filter(parsed(items.toUtf8().constData()), typed);
        // Comparing the dumped texts checks the order and the full content of the items at once,
        // and prints both lists when they differ.
        QCOMPARE(json::dumpText(out), json::dumpText(parsed(expected.toUtf8().constData())));
    }
};

// The functions under test need no window system, so the run starts without a GUI application.
QTEST_GUILESS_MAIN(TstSearchRanking)
#include "tst_search_ranking.moc"
