/*
 * Checks the ordering rules of playlists and the stored choices behind them, with Qt Test. JSON
 * literals are parsed, passed to the playlist_order functions, and the result is reduced to titles
 * or ids so that a row can state its expected order as a plain string list. The ordering and drag
 * tests work on values alone, while the last test writes preferences and reads them back. That one
 * depends on the environment reset that runs before it, since it first expects an empty store.
 */
#include "platform/preferences_store.h"
#include "presentation/playlist_order.h"
#include "support/test_env.h"

#include <QtTest>

namespace {
// The parse result is dereferenced without a check, so the text must be well-formed JSON.
Json lists(const char* text) { return *json::parse(QByteArray(text)); }

QStringList titles(const Json& list) {
    QStringList out;
    for (const Json& p : list) out << playlist_order::playlistTitle(p);
    return out;
}
}  // namespace

class TestPlaylistOrder : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this before every test function and again for each data row.
    void init() { TestEnv::resetAll(); }

    void ordering_data() {
        QTest::addColumn<QString>("playlists");
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<bool>("alphabetic");
        QTest::addColumn<QStringList>("shown");
        const QString three = R"([{"id":3,"nombre":"tres"},{"id":5,"nombre":"cinco"},{"id":7,"nombre":"siete"}])";
        QTest::newRow("saved order over server order") << three << QStringList{"7", "3"} << false
                                                       << QStringList{"siete", "tres", "cinco"};
        // Id 3 stands at places 0 and 2 and the later one counts, so 7 at place 1 comes before it.
        // Id 5 is not in the saved order and follows at the end.
        QTest::newRow("a repeated id takes its later place") << three << QStringList{"3", "7", "3"} << false
                                                             << QStringList{"siete", "tres", "cinco"};
        QTest::newRow("no saved order keeps the server's") << three << QStringList{} << false
                                                           << QStringList{"tres", "cinco", "siete"};
        QTest::newRow("saved ids of gone playlists do nothing") << three << QStringList{"99", "5"} << false
                                                                << QStringList{"cinco", "tres", "siete"};
        // The id is text here and a number in the rows above; both match the saved "3".
        QTest::newRow("playlists without id follow in server order")
            << R"([{"nombre":"sin id A"},{"id":"3","nombre":"tres"},{"nombre":"sin id B"}])" << QStringList{"3"}
            << false << QStringList{"tres", "sin id A", "sin id B"};
        // The accented capital sorts after "zeta" because letters are compared by code and not by
        // Spanish rules. "alfa" has its title under the other key, titulo.
        QTest::newRow("A-Z: case alike, accents after z")
            << R"([{"nombre":"zeta"},{"nombre":"Álbum"},{"titulo":"alfa"},{"nombre":"Beta"}])" << QStringList{"x"}
            << true << QStringList{"alfa", "Beta", "zeta", "Álbum"};
        QTest::newRow("A-Z ignores the saved order") << three << QStringList{"7", "3"} << true
                                                     << QStringList{"cinco", "siete", "tres"};
        // An object instead of an array gives an empty result, not an error.
        QTest::newRow("not a list") << R"({"id":1})" << QStringList{} << false << QStringList{};
    }
    void ordering() {
        QFETCH(QString, playlists);
        QFETCH(QStringList, order);
        QFETCH(bool, alphabetic);
        QFETCH(QStringList, shown);
        const Json input = lists(playlists.toUtf8().constData());
        const Json before = input;
        QCOMPARE(titles(playlist_order::apply(input, order, alphabetic)), shown);
        QCOMPARE(input, before);  // a new list; the input is left as it was
    }

    void idsAndTitles() {
        // The second entry has no id and the last is not even a map; idsOf skips both, so its
        // result can be shorter than the list.
        const Json list = lists(R"([{"id":3},{"nombre":"x"},{"id":"abc","titulo":"t"},7])");
        QCOMPARE(playlist_order::idsOf(list), (QStringList{"3", "abc"}));
        QCOMPARE(playlist_order::playlistTitle(list[1]), QStringLiteral("x"));
        QCOMPARE(playlist_order::playlistTitle(list[2]), QStringLiteral("t"));
        // A map without a title gets the fallback name, whereas an entry that is no map gives an
        // empty title.
        QCOMPARE(playlist_order::playlistTitle(list[0]), QStringLiteral("Playlist"));
        QCOMPARE(playlist_order::playlistTitle(list[3]), QString());
        QCOMPARE(playlist_order::playlistId(list[3]), QString());
    }

    void drops_data() {
        QTest::addColumn<int>("from");
        // The target is a gap counted before the entry is taken out, so it runs from 0 to the
        // list's size. Moving 0 to 3 in a list of three puts the entry last, at index 2 once it
        // has been removed.
        QTest::addColumn<int>("to");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("first of three to the end") << 0 << 3 << QStringList{"2", "3", "1"};
        QTest::newRow("last to the top") << 2 << 0 << QStringList{"3", "1", "2"};
        QTest::newRow("middle one down") << 1 << 3 << QStringList{"1", "3", "2"};
        QTest::newRow("onto itself") << 1 << 1 << QStringList{"1", "2", "3"};
    }
    void drops() {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QStringList, ids);
        const Json list = lists(R"([{"id":1},{"id":2},{"id":3}])");
        QCOMPARE(playlist_order::idsOf(playlist_order::moved(list, from, to)), ids);
    }

    void fourKeysPerUser() {
        QCOMPARE(playlist_order::orderKey("9", false), QStringLiteral("playlist_order_own_9"));
        QCOMPARE(playlist_order::orderKey("9", true), QStringLiteral("playlist_order_fav_9"));
        QCOMPARE(playlist_order::alphabeticKey("9", false), QStringLiteral("playlist_order_own_az_9"));
        QCOMPARE(playlist_order::alphabeticKey("9", true), QStringLiteral("playlist_order_fav_az_9"));
        // With nothing stored, both orders are empty and both A-Z flags are off.
        const auto empty = playlist_order::Prefs::load("9");
        QVERIFY(empty.own.isEmpty() && empty.favorites.isEmpty() && !empty.ownAlphabetic && !empty.favoritesAlphabetic);
        playlist_order::saveOrder("9", false, {"4", "2"});
        playlist_order::saveOrder("9", true, {"8"});
        playlist_order::saveAlphabetic("9", true, true);
        const auto nine = playlist_order::Prefs::load("9");
        QCOMPARE(nine.own, (QStringList{"4", "2"}));
        QCOMPARE(nine.favorites, (QStringList{"8"}));
        // Only the favourites flag was saved, so a shared key would show up here as ownAlphabetic
        // being true.
        QVERIFY(!nine.ownAlphabetic && nine.favoritesAlphabetic);
        // Another user has their own four keys.
        const auto other = playlist_order::Prefs::load("10");
        QVERIFY(other.own.isEmpty() && !other.favoritesAlphabetic);
    }
};

// The moc include below is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestPlaylistOrder)
#include "tst_playlist_order.moc"
