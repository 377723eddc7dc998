/*
 * Checks the plain rules behind the desktop home page (window classes, filter chips, result lists,
 * queue moves, avatar addresses, text formats) by calling free functions in desktop_home and
 * comparing what they return. No widget is built: songs come from the small builders at the top,
 * go into a HomeLists or a plain list, and list results are mostly compared as ids or keys.
 * Table-driven slots come in pairs, where the _data slot fills the rows and its namesake fetches
 * one row per run. The avatar test is the one that writes files and sets shared folders.
 */
#include "screens/desktop/desktop_home_rules.h"
#include "services/artwork_cache.h"
#include "desktop_home_songs.h"
#include "support/test_env.h"
#include "utils/app_directories.h"

#include <QDir>
#include <QFile>
#include <QtTest>

namespace {
// Sets artist and reasons only when they are given, so a song built from an id alone has those
// fields unset, not empty. To put the same song in two lists, tests call this twice with one id.
SongPtr made(const QString& id, const QString& artist = {}, QStringList reasons = {}, std::optional<int> plays = {}) {
    Song::Init in;
    in.id = id;
    in.title = QStringLiteral("Canción ") + id;
    if (!artist.isEmpty()) in.artist = artist;
    if (!reasons.isEmpty()) in.reasons = reasons;
    in.playCount = plays;
    return Song::make(std::move(in));
}

// Ids run from the prefix plus 0 upwards: many("m", 30) gives m0 to m29.
SongList many(const QString& prefix, int n) {
    return numberedSongs(prefix, n, [](const QString& id) { return made(id); });
}

QStringList ids(const SongList& songs) { return songIds(songs); }

// Keeps the order of the chips, since the tests check order as well as content. Where a test has a
// local variable called keys, this must be called as ::keys, because the local name hides it.
QStringList keys(const QList<desktop_home::ReasonFilter>& chips) {
    QStringList out;
    for (const auto& c : chips) out << c.key;
    return out;
}

// QVERIFY returns from the function it stands in, so this has to return void. A failed open is
// recorded as a test failure, but the caller still goes on to its next line.
void writeFile(const QString& path) {
    // QFile::open does not create missing folders, so they are made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("x");
}
}  // namespace

// Qt Test finds and runs the private slots by name. A table is tied to its test by the _data
// suffix alone, so the two must be renamed together.
class TestDesktopHomeRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this before each test function, and again for each row of a table, so no row
    // should count on what an earlier one set up.
    void init() { TestEnv::resetAll(); }

    // Both sides of the window must reach a limit: large needs 1600 by 900, small needs 1240 by
    // 720, and what falls short of that is tight. The rows sit on the limits and one pixel below
    // them, so 1920x719 is tight in spite of its width and 1599x1200 is small in spite of its
    // height.
    void layoutClasses_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("inset");
        QTest::addColumn<int>("gap");
        QTest::addColumn<int>("rightWeight");
        using K = desktop_home::LayoutClass;
        QTest::newRow("1600x900 large") << QSize(1600, 900) << int(K::large) << 14 << 14 << 30;
        QTest::newRow("1600x899 small") << QSize(1600, 899) << int(K::small) << 8 << 8 << 28;
        QTest::newRow("1599x1200 small") << QSize(1599, 1200) << int(K::small) << 8 << 8 << 28;
        QTest::newRow("1240x720 small") << QSize(1240, 720) << int(K::small) << 8 << 8 << 28;
        QTest::newRow("1239x900 tight") << QSize(1239, 900) << int(K::tight) << 5 << 6 << 0;
        QTest::newRow("1920x719 tight") << QSize(1920, 719) << int(K::tight) << 5 << 6 << 0;
    }
    void layoutClasses() {
        QFETCH(QSize, size);
        QFETCH(int, kind);
        QFETCH(int, inset);
        QFETCH(int, gap);
        QFETCH(int, rightWeight);
        const auto m = desktop_home::layoutFor(size.width(), size.height());
        QCOMPARE(int(m.kind), kind);
        QCOMPARE(m.inset, inset);
        QCOMPARE(m.gap, gap);
        QCOMPARE(m.rightWeight(), rightWeight);
    }

    // The fold flag matters in the large class: 280 open, 112 folded. The small class gives 78 and
    // reports collapsed with the flag either way, so sidebarCollapsed can differ from the flag
    // that was passed in.
    void sidebarWidths_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("folded");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("collapsed");
        QTest::newRow("large open") << QSize(1600, 900) << false << 280 << false;
        QTest::newRow("large folded") << QSize(1600, 900) << true << 112 << true;
        QTest::newRow("small ignores the fold") << QSize(1600, 899) << false << 78 << true;
        QTest::newRow("small folded") << QSize(1300, 800) << true << 78 << true;
        QTest::newRow("tight") << QSize(1239, 900) << true << 68 << true;
    }
    void sidebarWidths() {
        QFETCH(QSize, size);
        QFETCH(bool, folded);
        QFETCH(int, width);
        QFETCH(bool, collapsed);
        const auto m = desktop_home::layoutFor(size.width(), size.height());
        QCOMPARE(desktop_home::sidebarWidth(m, folded), width);
        QCOMPARE(desktop_home::sidebarCollapsed(m, folded), collapsed);
    }

    // The list is "all", then what the songs yield, then "new" and "recent", cut to six. With four
    // found, 1 + 4 + 2 = 7, so "recent" falls off; with five found, 1 + 5 = 6 leaves no room for
    // either of the last two. Songs are taken in order, the artist of a song before its reasons.
    void reasonChips_data() {
        QTest::addColumn<SongList>("recommended");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("no recommendations: the fixed chips") << SongList{} << QStringList{"all", "new", "recent"};
        QTest::newRow("four found: only Recientes is cut")
            << SongList{made("1", "Ana", {"Rock"}), made("2", "Luis", {"Pop"})}
            << QStringList{"all", "artist:Ana", "reason:Rock", "artist:Luis", "reason:Pop", "new"};
        QTest::newRow("five found: both fixed chips cut")
            << SongList{made("1", "Ana", {"Rock", "Pop"}), made("2", "Luis", {"Jazz"})}
            << QStringList{"all", "artist:Ana", "reason:Rock", "reason:Pop", "artist:Luis", "reason:Jazz"};
        // The spaces around Ana are trimmed, so songs 1 and 3 share one chip, while "ana" keeps
        // its own. The reason made of two spaces adds nothing, which leaves 1 + 2 + 2 = 5 chips,
        // under the limit.
        QTest::newRow("letter case makes another chip, blanks none")
            << SongList{made("1", " Ana "), made("2", "ana", {"  "}), made("3", "Ana")}
            << QStringList{"all", "artist:Ana", "artist:ana", "new", "recent"};
    }
    void reasonChips() {
        QFETCH(SongList, recommended);
        QFETCH(QStringList, keys);
        const auto chips = desktop_home::reasonFilters(recommended);
        QCOMPARE(::keys(chips), keys);
        QCOMPARE(chips.first().label, QStringLiteral("Mas escuchadas"));
    }

    // When a song has both fields, the artist list wins over the artist text, and its first entry
    // names the chip. Index 1 is read because index 0 holds the fixed "all" chip.
    void chipsPreferTheFirstArtistOfTheList() {
        Song::Init in;
        in.id = QStringLiteral("1");
        in.artist = QStringLiteral("Texto");
        in.artist_es = QStringList{QStringLiteral("Primera"), QStringLiteral("Segunda")};
        const auto chips = desktop_home::reasonFilters({Song::make(std::move(in))});
        QCOMPARE(chips[1].key, QStringLiteral("artist:Primera"));
        QCOMPARE(chips[1].label, QStringLiteral("Primera"));
    }

    // "all" and "recent" show their own list only, cut to 20.
    void fixedChipsShowTheirOwnList() {
        // Thirty most played songs go past the limit, so the last one shown is m19. The ten
        // recommended songs prove that nothing leaks in: recents is empty, and its chip stays
        // empty instead of borrowing them.
        desktop_home::HomeLists lists;
        lists.mostPlayed = many("m", 30);
        lists.recommended = many("r", 10);
        const SongList all = desktop_home::shownResults(lists, QStringLiteral("all"));
        QCOMPARE(all.size(), 20);
        QCOMPARE(all.last()->id, QStringLiteral("m19"));
        QVERIFY(desktop_home::shownResults(lists, QStringLiteral("recent")).isEmpty());
    }

    // An artist chip puts its matches first, then tops up from recommended,
    // recents, most played and random, without repeats.
    void topUpOrder() {
        desktop_home::HomeLists lists;
        lists.recommended = {made("a1", "Juliana"), made("r1"), made("a2", "Ana María")};
        lists.recents = {made("r1"), made("c1"), made("c2")};
        lists.mostPlayed = {made("a3", "ANA"), made("m1")};
        lists.randomSongs = many("x", 20);
        const SongList shown = desktop_home::shownResults(lists, QStringLiteral("artist:Ana"));
        QCOMPARE(shown.size(), 20);
        // The matches a3, a1 and a2 lead, with the most played one ahead of the recommended ones,
        // although the top-up takes recommended first. Then come r1, then c1 and c2 from recents,
        // whose own r1 is already in, then m1. That makes 7, so 13 of the x songs fill the list to
        // 20.
        QCOMPARE(ids(shown.mid(0, 8)), (QStringList{"a3", "a1", "a2", "r1", "c1", "c2", "m1", "x0"}));
        const QStringList all = ids(shown);
        // The set drops repeats, so a size of 20 proves that no id appears twice.
        QCOMPARE(QSet<QString>(all.begin(), all.end()).size(), 20);
    }

    // Text and list entries follow different rules. The text matches when it contains the wanted
    // name, so Juliana matches Ana through its last three letters; a list entry must equal the
    // name apart from letter case, so Juliana there does not match.
    void artistMatching_data() {
        QTest::addColumn<QString>("artist");
        QTest::addColumn<QStringList>("artistList");
        QTest::addColumn<bool>("matches");
        QTest::newRow("text contains") << "Juliana" << QStringList{} << true;
        QTest::newRow("list entry equal, case aside") << "" << QStringList{"ANA"} << true;
        QTest::newRow("list entry only containing") << "" << QStringList{"Juliana"} << false;
        QTest::newRow("other artist") << "Luis" << QStringList{} << false;
    }
    void artistMatching() {
        QFETCH(QString, artist);
        QFETCH(QStringList, artistList);
        QFETCH(bool, matches);
        Song::Init in;
        in.id = QStringLiteral("s");
        // An empty column leaves its field unset, so each row tests one of the two fields by
        // itself.
        if (!artist.isEmpty()) in.artist = artist;
        if (!artistList.isEmpty()) in.artist_es = artistList;
        // With no list to top up from, the result is the matching songs.
        const SongList base{Song::make(std::move(in))};
        desktop_home::HomeLists empty;
        QCOMPARE(desktop_home::applyReasonFilter(empty, QStringLiteral("artist:Ana"), base).size(), matches ? 1 : 0);
    }

    // "new" finds its word in the reason field of song 1, and "reason:rock" finds its word in the
    // reasons list of song 2. Part of a sentence is enough, and capitals in the song text do not
    // matter.
    void newAndReasonChipsMatchInLowerCase() {
        desktop_home::HomeLists lists;
        Song::Init a;
        a.id = QStringLiteral("1");
        a.reason = QStringLiteral("Algo NUEVO para ti");
        Song::Init b;
        b.id = QStringLiteral("2");
        b.reasons = QStringList{QStringLiteral("Porque te gusta el Rock")};
        const SongList base{Song::make(std::move(a)), Song::make(std::move(b))};
        desktop_home::HomeLists empty;
        QCOMPARE(ids(desktop_home::applyReasonFilter(empty, QStringLiteral("new"), base)), QStringList{"1"});
        QCOMPARE(ids(desktop_home::applyReasonFilter(empty, QStringLiteral("reason:rock"), base)), QStringList{"2"});
    }

    // Recents and most played filter each other in either order of arrival.
    void recentsAgainstMostPlayed() {
        // Both lists hold the same two ids in opposite order, the extreme case where filtering
        // leaves nothing. recentsAfterMostPlayed then falls back to its input while withoutIds
        // returns the empty list, so the two are not interchangeable.
        const SongList recents{made("1"), made("2")};
        const SongList most{made("2"), made("1")};
        // The recents arrive second: all are among the most played, so the
        // unfiltered list stays.
        QCOMPARE(ids(desktop_home::recentsAfterMostPlayed(recents, most)), (QStringList{"1", "2"}));
        // The most played arrive second: the recents are emptied.
        QVERIFY(desktop_home::withoutIds(recents, most).isEmpty());
        // Song 1 is dropped but 3 remains, so the filtered list is used and there is no fallback.
        QCOMPARE(ids(desktop_home::recentsAfterMostPlayed({made("1"), made("3")}, most)), QStringList{"3"});
    }

    // The highest count comes first and equal counts keep their input order, so the sort must be
    // stable: a stays before d at 3. A song without a count ranks as 0, so b ties with e and stays
    // ahead of it.
    void mostPlayedOrder() {
        const SongList sorted = desktop_home::sortedByPlayCount(
            {made("a", {}, {}, 3), made("b"), made("c", {}, {}, 9), made("d", {}, {}, 3), made("e", {}, {}, 0)});
        QCOMPARE(ids(sorted), (QStringList{"c", "a", "d", "b", "e"}));
    }

    // The choice falls through in order: the current song, the first recommended, the first most
    // played, then null. Callers have to expect null when nothing is playing and both lists are
    // empty.
    void shownSongRule() {
        const SongPtr current = made("cur");
        const SongList rec{made("r")};
        const SongList most{made("m")};
        QCOMPARE(desktop_home::shownSong(current, rec, most), current);
        QCOMPARE(desktop_home::shownSong(nullptr, rec, most)->id, QStringLiteral("r"));
        QCOMPARE(desktop_home::shownSong(nullptr, {}, most)->id, QStringLiteral("m"));
        QVERIFY(!desktop_home::shownSong(nullptr, {}, {}));
        // The start index is found by id; a song not in the list plays alone.
        const SongList queue{made("x"), made("cur")};
        QCOMPARE(desktop_home::startIndexFor(made("cur"), queue), 1);
        QCOMPARE(desktop_home::queueFor(current, {}).size(), 1);
    }

    // The drop position is a gap between rows counted before the move, from 0 above the first to 3
    // below the last. Taking a out of row 0 shifts gap 3 to index 2, which gives b, c, a. For the
    // same reason gaps 1 and 2 both leave row 1 where it is.
    void queueReorder_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("first below the last") << 0 << 3 << QStringList{"b", "c", "a"};
        QTest::newRow("last to the top") << 2 << 0 << QStringList{"c", "a", "b"};
        QTest::newRow("dropped where it was") << 1 << 1 << QStringList{"a", "b", "c"};
        QTest::newRow("dropped just below itself") << 1 << 2 << QStringList{"a", "b", "c"};
        QTest::newRow("index out of range") << 5 << 0 << QStringList{"a", "b", "c"};
        QTest::newRow("negative drop") << 1 << -1 << QStringList{"a", "b", "c"};
    }
    void queueReorder() {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QStringList, order);
        const SongList queue{made("a"), made("b"), made("c")};
        const auto target = desktop_home::reorderTarget(from, to, 3);
        // reordered gets the translated target, not the raw drop position. When there is no target
        // the queue is kept as it is.
        const SongList out = target ? desktop_home::reordered(queue, from, *target) : queue;
        QCOMPARE(ids(out), order);
    }

    // A profile picture the server names is a web address under the rule
    // for outside addresses (http or https, relative ones on the service),
    // or one of our own stored files inside the data folder; anything else
    // (a file of this machine, another scheme) shows the initial.
    void avatarSources_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("used");  // "web", "file" or "" (the initial)
        QTest::newRow("https") << "https://img.example/a.png" << "web";
        QTest::newRow("http") << "http://img.example/a.png" << "web";
        // A leading slash does not decide the matter: this path counts as a web address, while
        // /etc/hostname below is refused.
        QTest::newRow("service media path") << "/media/avatares/a.png" << "web";
        QTest::newRow("relative path on the service") << "avatar.png" << "web";
        QTest::newRow("other scheme") << "file:///etc/passwd" << "";
        QTest::newRow("ftp") << "ftp://x/a.png" << "";
        QTest::newRow("system file") << "/etc/hostname" << "";
        QTest::newRow("home file") << "~/.bashrc" << "";
        QTest::newRow("other host without scheme") << "//otro/a.png" << "";
        // The words in capitals stand for folders known only at run time; avatarSources swaps them
        // for real paths.
        QTest::newRow("file outside our folders") << "OUTSIDE/avatar.png" << "";
        QTest::newRow("artwork cache outside the data folder") << "CACHE/avatar.png" << "";
        QTest::newRow("own data folder") << "DATA/avatar.png" << "file";
        // A file does exist at the end of this path, so it is refused for where it leads, not for
        // being absent. The link in the next row also points at an existing file.
        QTest::newRow("climbing out of the data folder") << "DATA/../outside/avatar.png" << "";
        QTest::newRow("link out of the data folder") << "DATA/link.png" << "";
        QTest::newRow("missing file") << "DATA/none.png" << "";
        QTest::newRow("empty") << "" << "";
    }
    void avatarSources() {
        QFETCH(QString, value);
        QFETCH(QString, used);
        // The three folders are siblings under the test folder, so going up from the data folder
        // and into "outside" reaches a file written below.
        AppDirectories::setMusicDirectory(TestEnv::dir() + QStringLiteral("/datos"));
        const QString data = AppDirectories::musicDirectory().value();
        const QString cache = TestEnv::dir() + QStringLiteral("/portadas");
        const QString outside = TestEnv::dir() + QStringLiteral("/outside");
        ArtworkCacheManager::setRootFolderForTests(cache);
        writeFile(data + QStringLiteral("/avatar.png"));
        writeFile(cache + QStringLiteral("/avatar.png"));
        writeFile(outside + QStringLiteral("/avatar.png"));
        QFile::link(outside + QStringLiteral("/avatar.png"), data + QStringLiteral("/link.png"));
        value.replace(QStringLiteral("DATA"), data).replace(QStringLiteral("CACHE"), cache).replace(QStringLiteral("OUTSIDE"), outside);
        // A file answer must equal the canonical path, with links resolved, so the comparison also
        // holds when the test folder itself lies behind a link.
        const QString source = desktop_home::avatarSource(value);
        if (used == QLatin1String("web"))
            QVERIFY2(source.startsWith(QLatin1String("http://")) || source.startsWith(QLatin1String("https://")), qPrintable(source));
        else if (used == QLatin1String("file"))
            QCOMPARE(source, QFileInfo(data + QStringLiteral("/avatar.png")).canonicalFilePath());
        else
            QVERIFY2(source.isEmpty(), qPrintable(source));
    }

    // The \/ in these raw strings is JSON's escape for a slash, undone by the parser. Values are
    // trimmed before they are judged empty, so two spaces in avatarUrl let avatar_url answer. A
    // picture key outside perfil is ignored, and a perfil that is a list gives an empty text.
    void profilePicture_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("picture");
        QTest::newRow("avatarUrl") << QByteArray(R"({"perfil":{"avatarUrl":" https:\/\/a\/b.png "}})") << "https://a/b.png";
        QTest::newRow("avatar_url") << QByteArray(R"({"perfil":{"avatar_url":"https:\/\/a\/c.png"}})") << "https://a/c.png";
        QTest::newRow("empty first key falls to the second")
            << QByteArray(R"({"perfil":{"avatarUrl":"  ","avatar_url":"x"}})") << "x";
        QTest::newRow("no perfil") << QByteArray(R"({"avatarUrl":"x"})") << "";
        QTest::newRow("perfil not a map") << QByteArray(R"({"perfil":[1]})") << "";
    }
    void profilePicture() {
        QFETCH(QByteArray, answer);
        QFETCH(QString, picture);
        // The parse result is dereferenced at once, so each row must hold well-formed JSON.
        QCOMPARE(desktop_home::avatarFromProfile(*json::parse(answer)), picture);
    }

    // The greeting keeps the name as typed, so "  eva " leaves three spaces after the comma, while
    // the display name is trimmed. The initial is taken from the display name, so an empty name
    // gives the M of "Mi perfil".
    void names_data() {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("greeting");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("initial");
        QTest::newRow("empty") << "" << "Bienvenido" << "Mi perfil" << "M";
        QTest::newRow("name") << "lucía" << "Hola, lucía" << "lucía" << "L";
        QTest::newRow("spaces around") << "  eva " << "Hola,   eva " << "eva" << "E";
    }
    void names() {
        QFETCH(QString, username);
        QFETCH(QString, greeting);
        QFETCH(QString, display);
        QFETCH(QString, initial);
        QCOMPARE(desktop_home::greeting(username), greeting);
        QCOMPARE(desktop_home::displayName(username), display);
        QCOMPARE(desktop_home::initialOf(desktop_home::displayName(username)), initial);
    }

    // Rounding to milliseconds comes before the split into minutes: 65.9996 s becomes 66000 ms and
    // shows 01:06, where cutting off would show 01:05. 3725 s is 1 h, 2 min and 5 s; the hour
    // appears when there is one and is not padded.
    void secondsFormat_data() {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("rounded to ms") << 65.9996 << "01:06";
        QTest::newRow("zero") << 0.0 << "00:00";
        QTest::newRow("an hour") << 3725.0 << "1:02:05";
    }
    void secondsFormat() {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(desktop_home::formatSeconds(seconds), text);
    }
};

// The class is defined in a .cpp, so its moc code is included below, after the definition it
// needs.
QTEST_MAIN(TestDesktopHomeRules)
#include "tst_desktop_home_rules.moc"
