// The artist page's data against the stand-in over HTTP: start-up and its
// retry, the top ten and its fallback, the song list on demand, albums in
// chunks, the favourite toggle, the play actions and the in-page filter.
#include "presentation/artist_page_data.h"
#include "platform/await_signal.h"
#include "platform/detach.h"
#include "servicios/vexa_services.h"
#include "standin_artists.h"
#include "support/event_barrier.h"
#include "support/signed_in.h"
#include "support/test_env.h"
#include "utils/user_error_message.h"

#include <QSignalSpy>
#include <QtTest>

namespace {
const QString kDetail = QStringLiteral("/api/v3/artistas/detalle");
const QString kLucia = QString::fromUtf8("Lucía Berrocal");

// One recorded call of the play action. albumsAtPlay holds how many albums the page had at that
// moment, which lets a test tell whether the grouping came before the play.
struct Played {
    SongPtr song;
    int index = -1;
    SongList queue;
    int albumsAtPlay = 0;
};
// State shared by a test and the wrapped calls that make() hands to the page. The test sets the
// answers and the hold; the wrappers update the counters and the play records. It is held by
// shared_ptr, so a call that finishes late still has somewhere to write. page is a plain pointer
// that owns nothing and must not be used once that page is destroyed.
struct Switches {
    QList<Played> played;
    std::optional<Result<bool>> favoriteAnswer;  // replaces the server's
    int favoriteCalls = 0;
    std::optional<Json> detail;                  // replaces the server's
    std::optional<Json> songs;
    int songsAnswered = 0;
    bool holdProfile = false;  // the taste profile's answer waits until this is cleared
    int profilesAnswered = 0;
    ArtistPageData* page = nullptr;
};

// Stands in for playback: nothing sounds, the arguments are just kept for the test. Without a page
// the album count is recorded as 0.
QCoro::Task<void> recordPlay(std::shared_ptr<Switches> sw, SongPtr song, int index, SongList queue) {
    sw->played << Played{song, index, queue, sw->page ? int(sw->page->albums().size()) : 0};
    co_return;
}
// The real request runs even when favoriteAnswer is set, so the server's own state changes while
// the page is told something else. The counter goes up before the wait, so a request still under
// way is already counted.
QCoro::Task<Result<bool>> switchedFavorite(std::shared_ptr<Switches> sw, ArtistPageCalls real, qint64 id, bool fav,
                                           QString user) {
    ++sw->favoriteCalls;
    auto call = real.setFavorite(id, fav, user);
    Result<bool> r = co_await std::move(call);
    if (sw->favoriteAnswer) co_return *sw->favoriteAnswer;
    co_return r;
}
// Fetches the profile first and holds it back afterwards, polling every 5 ms. The answer therefore
// shows the server's state from before the hold ended, however much changed in the meantime.
// profilesAnswered goes up just before the return, so a test that waits for it must still let the
// page handle the result.
QCoro::Task<Result<MusicTasteProfile>> heldProfile(std::shared_ptr<Switches> sw, ArtistPageCalls real, QString user) {
    auto call = real.tasteProfile(user);
    Result<MusicTasteProfile> r = co_await std::move(call);
    while (sw->holdProfile) co_await sleepMs(5);
    ++sw->profilesAnswered;
    co_return r;
}
// Unlike the favourite wrapper, a set detail returns at once and sends no request, so the server's
// request count for the detail path stays as it was.
QCoro::Task<Result<Json>> switchedDetail(std::shared_ptr<Switches> sw, ArtistPageCalls real, QString name) {
    if (sw->detail) co_return *sw->detail;
    auto call = real.detail(name);
    co_return co_await std::move(call);
}
// songsAnswered counts answers that came through the real call. A set song list returns before the
// counter, so waiting on it makes sense just when sw->songs is empty.
QCoro::Task<Json> switchedSongs(std::shared_ptr<Switches> sw, ArtistPageCalls real, qint64 id) {
    if (sw->songs) co_return *sw->songs;
    auto call = real.allSongs(id);
    Json songs = co_await std::move(call);
    ++sw->songsAnswered;
    co_return songs;
}

QStringList idsOf(const SongList& songs) {
    QStringList out;
    for (const auto& s : songs) out << s->id;
    return out;
}
// An album is a pair: the title first, its songs second.
QStringList titlesOf(const ArtistPageData::Albums& albums) {
    QStringList out;
    for (const auto& a : albums) out << a.first;
    return out;
}
// Compares neighbours after lowering their case and accepts equal ones, so "luz" followed by "Luz"
// passes. Lists of zero or one title pass because the loop starts at the second item.
bool sortedByLowerCase(const QStringList& titles) {
    for (int i = 1; i < titles.size(); ++i)
        if (titles[i - 1].toLower() > titles[i].toLower()) return false;
    return true;
}
// Builds a real Song and serialises it, so the map carries the keys that Song itself writes and no
// test has to spell them. An empty optional leaves the artist, the names or the album unset.
Json songMap(const QString& id, const QString& title, std::optional<QString> artist,
             std::optional<QStringList> names, std::optional<QString> album, qint64 plays = 0) {
    Song::Init init;
    init.id = id;
    init.mediaKey = QStringLiteral("http://127.0.0.1/media/canciones/%1.mp3").arg(id);
    init.title = title;
    init.artist = std::move(artist);
    init.artist_es = std::move(names);
    init.album = std::move(album);
    init.playCount = plays;
    return Song::make(init)->toJson();
}
}  // namespace

// Qt runs init() and cleanup() around each test function and each of its data rows, so every row
// gets its own service, switches and generated artists. A test builds its page with make(), after
// setting any answer the start needs, and opens it with started().
class TstArtistPageData : public QObject {
    Q_OBJECT
    StandinServer& server() { return TestEnv::server(); }
    VexaServicePtr api;
    std::shared_ptr<Switches> sw;

    // Takes the service's calls and replaces five of them; whatever else ArtistPageCalls holds
    // keeps its original function. The untouched copy in real is what the wrappers forward to:
    // forwarding to calls would send them back into themselves. The page is returned without being
    // started.
    std::unique_ptr<ArtistPageData> make(const QString& name) {
        const ArtistPageCalls real = ArtistPageCalls::forService(api);
        ArtistPageCalls calls = real;
        // The lambdas capture this local copy of the pointer. Naming the member sw in them would
        // capture the fixture instead, and a late call could then write into the switches of the
        // next test.
        auto s = sw;
        calls.play = [s](SongPtr song, int index, SongList queue) { return recordPlay(s, song, index, queue); };
        calls.setFavorite = [s, real](qint64 id, bool fav, QString user) {
            return switchedFavorite(s, real, id, fav, user);
        };
        calls.detail = [s, real](QString n) { return switchedDetail(s, real, n); };
        calls.tasteProfile = [s, real](QString user) { return heldProfile(s, real, user); };
        calls.allSongs = [s, real](qint64 id) { return switchedSongs(s, real, id); };
        auto page = std::make_unique<ArtistPageData>(name, calls);
        // The newest page wins: a test that makes two pages has its plays measured against the
        // albums of the second.
        sw->page = page.get();
        return page;
    }
    // Returns a bool for the caller's QVERIFY. A QVERIFY in here would leave just this helper and
    // let the test run on.
    bool started(ArtistPageData& page) {
        await(page.start());
        return page.startState() == ArtistPageData::StartState::shown;
    }

private slots:
    void initTestCase() { server(); }
    // The environment is reset before the service is created and signed in, and the artists are
    // added after that. 161 songs make two full chunks of 80 and one song left over; 20000 is the
    // size for the large-list test.
    void init() {
        TestEnv::resetAll();
        api = VexaService::create();
        signInAs(api, QStringLiteral("1"));
        sw = std::make_shared<Switches>();
        setStandinGeneratedArtist(server(), 901, QStringLiteral("Ciento Sesenta"), 161);
        setStandinGeneratedArtist(server(), 902, QStringLiteral("Coro Inmenso"), 20000);
    }
    // Runs after a failed check too, so a delay set in one test does not slow down the next.
    void cleanup() { server().clearBehaviours(); }

    void unknownNameFailsAndRetryRunsTheStartAgain() {
        auto page = make(QStringLiteral("Nadie Conocido"));
        await(page->start());
        QCOMPARE(page->startState(), ArtistPageData::StartState::failed);
        // The stand-in answers 404 for a name it does not know.
        QVERIFY2(page->startError() == QStringLiteral("Artista no encontrado") ||
                     page->startError() == QStringLiteral("Error al obtener detalle del artista"),
                 qPrintable(page->startError()));
        QVERIFY(!page->artistId());
        // The name becomes known between the two attempts, so the same page object can go from
        // failed to shown.
        setStandinGeneratedArtist(server(), 903, QStringLiteral("Nadie Conocido"), 5);
        await(page->retryStart());
        QCOMPARE(page->startState(), ArtistPageData::StartState::shown);
        QCOMPARE(page->artistId().value_or(0), 903);
        // One request for the start and one for the retry: a failed start does not ask again on
        // its own.
        QCOMPARE(server().countRequests(kDetail), 2);
    }

    // An expected id of -1 means that the page has no id. Rows without "nombre" expect "Pedido",
    // the name the page was opened with. A real play count is cut, not rounded: 3.9 gives 3.
    void detailFigures_data() {
        QTest::addColumn<QString>("detail");
        QTest::addColumn<qint64>("id");
        QTest::addColumn<qint64>("plays");
        QTest::addColumn<QString>("name");
        QTest::newRow("id as text, plays as text") << R"({"id":"42","nombre":"Otra","total_reproducciones":"1200"})"
                                                   << qint64(42) << qint64(1200) << "Otra";
        QTest::newRow("plays as a real") << R"({"id":7,"total_reproducciones":3.9})" << qint64(7) << qint64(3) << "Pedido";
        QTest::newRow("plays as letters") << R"({"id":7,"total_reproducciones":"mucho"})" << qint64(7) << qint64(0)
                                          << "Pedido";
        QTest::newRow("plays fallback") << R"({"id":7,"totalReproducciones":55})" << qint64(7) << qint64(55) << "Pedido";
        // "x7" is not a number, so there is no id, while the numeric name 12 is taken as the text
        // "12". The page still counts as started.
        QTest::newRow("no usable id") << R"({"id":"x7","nombre":12})" << qint64(-1) << qint64(0) << "12";
    }
    void detailFigures() {
        QFETCH(QString, detail);
        QFETCH(qint64, id);
        QFETCH(qint64, plays);
        QFETCH(QString, name);
        // Must be set before started(), which is when the page asks for its detail. The parse
        // result is dereferenced unchecked, so the rows must hold valid JSON.
        sw->detail = *json::parse(detail);
        auto page = make(QStringLiteral("Pedido"));
        QVERIFY(started(*page));
        QCOMPARE(page->artistId().value_or(-1), id);
        QCOMPARE(page->totalPlays(), plays);
        QCOMPARE(page->artistName(), name);
        if (id < 0) {
            // Nothing loads without an id, and the toggle does nothing.
            await(page->_loadSongs());
            await(page->_toggleArtistFavorite());
            QVERIFY(!page->songsLoaded());
            QCOMPARE(sw->favoriteCalls, 0);
        }
    }

    void topTenFromTheServerStaysWhenTheSongsArrive() {
        auto page = make(kLucia);
        QVERIFY(started(*page));
        QCOMPARE(page->artistName(), kLucia);
        QVERIFY(waitUntil([&] { return !page->loadingTop() && !page->topSongs().isEmpty(); }));
        // Copied before the song list is requested, so the last check can show that loading the
        // songs did not replace the server's ranking with a computed one.
        const QStringList top = idsOf(page->topSongs());
        QVERIFY(!page->songsLoaded());  // the top tab loads no song list
        page->_onTabChanged(2);
        QVERIFY(waitUntil([&] { return page->songsLoaded(); }));
        QCOMPARE(idsOf(page->topSongs()), top);
    }

    void anEmptyTopTenIsComputedFromTheSongs() {
        auto page = make(QStringLiteral("Ciento Sesenta"));
        QVERIFY(started(*page));
        QVERIFY(waitUntil([&] { return !page->loadingTop(); }));
        QVERIFY(page->topSongs().isEmpty());
        await(page->_loadSongs());
        QCOMPARE(page->allSongs().size(), 161);
        // The expected ranking is worked out here without _buildTop: more plays first, a missing
        // count as 0, then the title without regard to case. The stable sort leaves songs that tie
        // on both in the order in which they were loaded.
        SongList expected = page->allSongs();
        std::stable_sort(expected.begin(), expected.end(), [](const SongPtr& a, const SongPtr& b) {
            if (a->playCount.value_or(0) != b->playCount.value_or(0))
                return a->playCount.value_or(0) > b->playCount.value_or(0);
            return a->title.toLower() < b->title.toLower();
        });
        QCOMPARE(idsOf(page->topSongs()), idsOf(expected.mid(0, 10)));
    }

    void buildTopBreaksTiesByTitle() {
        SongList songs = Song::listFromJson(Json::array({songMap("1", "b", {}, {}, {}, 5), songMap("2", "A", {}, {}, {}, 5),
                                                         songMap("3", "c", {}, {}, {}, 9)}));
        // Song 3 leads with 9 plays. Songs 1 and 2 tie at 5, and "A" lowered to "a" comes before
        // "b", so 2 precedes 1.
        QCOMPARE(idsOf(ArtistPageData::_buildTop(songs)), (QStringList{"3", "2", "1"}));
        songs << songs;
        // The doubled list runs 1, 2, 3, 1, 2, 3. The first of each id stays, in its original
        // place.
        QCOMPARE(idsOf(ArtistPageData::_dedupeSongs(songs)), (QStringList{"1", "2", "3"}));
    }

    // 161 songs: the grid is emptied, then replaced after 80, 160 and 161
    // songs, each time in title order.
    void albumsGroupInChunks() {
        auto page = make(QStringLiteral("Ciento Sesenta"));
        QVERIFY(started(*page));
        QList<int> grouped;
        QList<QStringList> grids;
        // The signal's number is the count of songs grouped so far. The titles are copied inside
        // the slot because the page replaces its grid at the next step.
        connect(page.get(), &ArtistPageData::albumsChanged, this, [&](int n) {
            grouped << n;
            grids << titlesOf(page->albums());
        });
        page->_onTabChanged(1);
        QVERIFY(waitUntil([&] { return grouped.size() == 4; }));
        // The wait ends at the fourth signal. Draining the queue gives a surplus fifth one the
        // chance to arrive and fail the comparison below.
        QVERIFY(drainPostedEvents());
        QCOMPARE(grouped, (QList<int>{0, 80, 160, 161}));
        QVERIFY(grids[0].isEmpty());
        for (const QStringList& g : grids) QVERIFY2(sortedByLowerCase(g), qPrintable(g.join('|')));
        QCOMPARE(grids[3].size(), 14);  // twelve songs an album
        int total = 0;
        for (const auto& a : page->albums()) total += a.second.size();
        // The songs of all albums add up to the loaded list, so grouping in chunks neither drops a
        // song nor counts one twice at a chunk's edge.
        QCOMPARE(total, 161);
    }

    // "-" stands for a song without an album field, as opposed to an empty or blank one; all three
    // land under "Sin álbum". Titles that differ in case stay separate albums, yet they are
    // ordered by lower case: a plain comparison would put "Luz" before "luz".
    void albumKeys_data() {
        QTest::addColumn<QStringList>("albums");
        QTest::addColumn<QStringList>("grid");
        QTest::newRow("blank and absent") << QStringList{"", "  ", "-"} << QStringList{"Sin álbum"};
        QTest::newRow("surrounding spaces") << QStringList{" Luz ", "Luz"} << QStringList{"Luz"};
        QTest::newRow("letter case") << QStringList{"luz", "Luz", "Alba"} << QStringList{"Alba", "luz", "Luz"};
    }
    void albumKeys() {
        QFETCH(QStringList, albums);
        QFETCH(QStringList, grid);
        Json maps = Json::array();
        // The songs share one title but get their own ids, so removing duplicates by id does not
        // merge them.
        for (int i = 0; i < albums.size(); ++i)
            maps.push_back(songMap(QString::number(i + 1), "t", {}, {},
                                   albums[i] == "-" ? std::nullopt : std::optional<QString>(albums[i])));
        sw->songs = maps;
        // The songs load just for a page that has an id, so a set song list needs a set detail
        // with an id beside it.
        sw->detail = Json{{"id", 5}, {"nombre", "X"}};
        auto page = make(QStringLiteral("X"));
        QVERIFY(started(*page));
        await(page->_loadSongs());
        QCOMPARE(titlesOf(page->albums()), grid);
    }

    void playBeforeAnyLoadPlaysTheWholeList() {
        auto page = make(QStringLiteral("Ciento Sesenta"));
        QVERIFY(started(*page));
        // No tab was opened and no load was asked for: playAllSongs has to fetch and group the
        // list itself before it hands over the queue.
        await(page->playAllSongs());
        QCOMPARE(sw->played.size(), 1);
        QCOMPARE(sw->played[0].index, 0);
        QCOMPARE(sw->played[0].queue.size(), 161);
        QCOMPARE(sw->played[0].song, page->allSongs().first());
        QCOMPARE(sw->played[0].albumsAtPlay, 14);  // grouped before it plays
    }

    void shuffleDuringTheFirstLoadPlaysNothing() {
        auto page = make(QStringLiteral("Ciento Sesenta"));
        QVERIFY(started(*page));
        // The delay keeps the song request open long enough for the shuffle to be pressed while
        // loadingSongs is still true.
        server().setBehaviour(QStringLiteral("/api/v3/artistas/901/canciones"), StandinBehaviour{.delayMs = 200});
        page->_onTabChanged(2);
        QVERIFY(page->loadingSongs());
        await(page->playShuffled());
        QVERIFY(waitUntil([&] { return page->songsLoaded(); }));
        // Checked after the load has finished, so a shuffle that was merely postponed until then
        // would be caught as well.
        QVERIFY(sw->played.isEmpty());
        // Once loaded, the shuffle plays a permutation from its first song.
        await(page->playShuffled());
        QCOMPARE(sw->played.size(), 1);
        QCOMPARE(sw->played[0].song, sw->played[0].queue.first());
        QCOMPARE(sw->played[0].queue.size(), 161);
    }

    void favouriteToggle() {
        auto page = make(kLucia);
        QVERIFY(started(*page));
        // Each check takes the first message out of the spy, so the next one sees the message of
        // its own press.
        QSignalSpy messages(page.get(), &ArtistPageData::message);
        await(page->_toggleArtistFavorite());
        QVERIFY(page->isFavorite());
        QCOMPARE(messages.takeFirst().at(0).toString(), kLucia + QStringLiteral(" se agrego a tus artistas favoritos."));
        await(page->_toggleArtistFavorite());
        QVERIFY(!page->isFavorite());
        QCOMPARE(messages.takeFirst().at(0).toString(), kLucia + QStringLiteral(" se quito de tus artistas favoritos."));

        // The server's flag wins over the wanted one.
        sw->favoriteAnswer = Result<bool>(false);
        await(page->_toggleArtistFavorite());
        QVERIFY(!page->isFavorite());
        QCOMPARE(messages.takeFirst().at(0).toString(), kLucia + QStringLiteral(" se quito de tus artistas favoritos."));

        // A failure keeps the flag and says so; the button is free again.
        sw->favoriteAnswer = Result<bool>::failure(QStringLiteral("SocketException: sin red"));
        await(page->_toggleArtistFavorite());
        QVERIFY(!page->isFavorite());
        QVERIFY(!page->favoriteBusy());
        QCOMPARE(messages.takeFirst().at(0).toString(),
                 userErrorMessage(QStringLiteral("SocketException: sin red"),
                                  QStringLiteral("No se pudo actualizar el artista. Inténtalo de nuevo.")));

        // A second press while the first waits does nothing.
        sw->favoriteAnswer.reset();
        // Four presses have reached the wrapper by now. The two below may add just one more.
        const int calls = sw->favoriteCalls;
        // detach lets the first toggle run without waiting for it, so the second press comes while
        // the first is still waiting for its answer.
        detach(page->_toggleArtistFavorite());
        QVERIFY(page->favoriteBusy());
        await(page->_toggleArtistFavorite());
        QVERIFY(waitUntil([&] { return !page->favoriteBusy(); }));
        QCOMPARE(sw->favoriteCalls, calls + 1);

        // The flag is read back from the taste profile at the next opening.
        auto again = make(kLucia);
        QVERIFY(started(*again));
        // The last press that went through made the artist a favourite. The profile can arrive
        // after the page is shown, hence the wait instead of a direct check.
        QVERIFY(waitUntil([&] { return again->isFavorite(); }));
    }

    void aLateProfileReadKeepsTheToggle() {
        // The profile was read before the press and answers after it: the
        // user's choice stands.
        sw->holdProfile = true;
        auto page = make(kLucia);
        QVERIFY(started(*page));
        // The page reaches the shown state and accepts the press while its profile is still held
        // back, so the start does not wait for the profile.
        await(page->_toggleArtistFavorite());
        QVERIFY(page->isFavorite());
        sw->holdProfile = false;
        QVERIFY(waitUntil([&] { return sw->profilesAnswered == 1; }));
        // The counter rises before the page has received the answer. Without draining the events,
        // the last check could run before the late profile had any chance to overwrite the flag.
        QVERIFY(drainPostedEvents());
        QVERIFY(page->isFavorite());
    }

    // The ids refer to the three songs built in inPageFilter(). "ana bea" is not part of the
    // artist text "Ana, Bea" but is part of the joined names "Ana Bea Roja"; "ana, bea" is found
    // the other way round. Song 3 has no artist, names or album and matches "a" through its title
    // "Mar".
    void inPageFilter_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("empty") << "" << QStringList{"1", "2", "3"};
        QTest::newRow("title, trimmed, any case") << "  LUZ " << QStringList{"1"};
        QTest::newRow("second artist name") << "bea roja" << QStringList{"2"};
        QTest::newRow("names joined by spaces") << "ana bea" << QStringList{"2"};
        QTest::newRow("artist text") << "ana, bea" << QStringList{"2"};
        QTest::newRow("album") << QString::fromUtf8("otoño") << QStringList{"2"};
        QTest::newRow("no match") << "zzz" << QStringList{};
        QTest::newRow("absent fields") << "a" << QStringList{"1", "2", "3"};
    }
    void inPageFilter() {
        QFETCH(QString, query);
        QFETCH(QStringList, ids);
        sw->songs = Json::array({songMap("1", "Luz de Mayo", "Ana", QStringList{"Ana"}, "Primavera"),
                                 songMap("2", "Noche", "Ana, Bea", QStringList{"Ana", "Bea Roja"}, QString::fromUtf8("Otoño")),
                                 songMap("3", "Mar", std::nullopt, std::nullopt, std::nullopt)});
        sw->detail = Json{{"id", 5}, {"nombre", "Ana"}};
        auto page = make(QStringLiteral("Ana"));
        QVERIFY(started(*page));
        page->setQuery(query);  // a change of the field loads the songs
        // The row with the empty query relies on this too: setting an empty text has to load the
        // songs as well.
        QVERIFY(waitUntil([&] { return page->songsLoaded(); }));
        QCOMPARE(idsOf(page->filteredSongs()), ids);
    }

    void closingDuringTheSongLoadChangesNothing() {
        auto page = make(QStringLiteral("Ciento Sesenta"));
        QVERIFY(started(*page));
        // Watches from before the tab is opened. The signal with 0 that empties the grid must not
        // appear either, so it may not be sent before the songs have arrived.
        QSignalSpy albums(page.get(), &ArtistPageData::albumsChanged);
        server().setBehaviour(QStringLiteral("/api/v3/artistas/901/canciones"), StandinBehaviour{.delayMs = 100});
        page->_onTabChanged(1);
        // Closing has to wait until the request is at the server; closed earlier, the page might
        // not have asked at all.
        QVERIFY(waitUntil([&] { return server().countRequests("/api/v3/artistas/901/canciones") > 0; }));
        page->close();
        // The wrapped call runs on after close(), so its counter shows when the answer came back.
        // The drain that follows gives the page time to react wrongly.
        QVERIFY(waitUntil([&] { return sw->songsAnswered == 1; }));
        QVERIFY(drainPostedEvents(5));
        QVERIFY(!page->songsLoaded());
        QCOMPARE(albums.count(), 0);
    }

    void twentyThousandSongsAreListedOnce() {
        auto page = make(QStringLiteral("Coro Inmenso"));
        QVERIFY(started(*page));
        // The total is known from the detail, before any song has been loaded.
        QCOMPARE(page->totalSongs(), 20000);
        await(page->_loadSongs());
        QCOMPARE(page->allSongs().size(), 20000);
        QCOMPARE(ArtistPageData::_dedupeSongs(page->allSongs()).size(), 20000);
        QCOMPARE(page->topSongs().size(), 10);
        int total = 0;
        for (const auto& a : page->albums()) total += a.second.size();
        // Awaiting _loadSongs covers the grouping too, so the albums are complete here without a
        // further wait.
        QCOMPARE(total, 20000);
    }

    void likedSongsOfTheArtist() {
        auto page = make(kLucia);
        const auto none = page->_getLikedSongsByArtist(kLucia);
        // The page is not started for this. Having no liked songs is a successful, empty result
        // and not an error.
        QVERIFY(none.ok());
        QVERIFY(none->isEmpty());
    }
};

QTEST_MAIN(TstArtistPageData)
#include "tst_artist_page_data.moc"
