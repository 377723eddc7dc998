// The search page's flow against the stand-in over HTTP: the debounce (a
// manual timer), the generation counter, the session cache, the failure
// fallback, paging with merge by id, history and playing the results.
#include "presentation/debounce_timer.h"
#include "presentation/search_flow_controller.h"
#include "platform/detach.h"
#include "servicios/vexa_services.h"
#include "standin_artists.h"
#include "support/event_barrier.h"
#include "support/json_lists.h"
#include "support/signed_in.h"
#include "support/test_env.h"

#include <QSignalSpy>
#include <QtTest>

namespace {
// The first page of a search comes from this route and the later song pages from the next one, so
// counting requests per route tells a new search from paging.
const QString kCombined = QStringLiteral("/api/v3/buscar-con-playlists");
const QString kPage = QStringLiteral("/api/v3/buscar/canciones");
const QString kHistory = QStringLiteral("/api/v3/busqueda/historial");
// A query with enough songs to page: 60 after the first reply and 160 after the second.
const QString kGenerated = QStringLiteral("Coral Generado");

// The shared hand-fired timer of the debounce.
using ManualTimer = ManualDebounceTimer;

// One call to play, kept with the arguments the controller passed.
struct Played {
    SongPtr song;
    int index = -1;
    SongList queue;
};

// What the tests change of the real calls.
struct Switches {
    // Counts calls made by the controller, including those that are made to fail and therefore
    // send no request.
    int firstPageCalls = 0;
    bool failFirstPage = false;
    // The real request still goes out, but its reply is replaced by a JSON array, which the
    // controller cannot apply as a search result.
    bool firstPageNotAMap = false;
    QList<Played> played;
};

// A free function taking its arguments by value, so that they are copied into the coroutine frame
// and outlive the caller. Captures of a lambda coroutine would stay in the lambda object and could
// be gone when the reply resumes it.
QCoro::Task<Result<Json>> switchedFirstPage(std::shared_ptr<Switches> sw, SearchCalls real, QString q, int limit) {
    ++sw->firstPageCalls;
    if (sw->failFirstPage) co_return Result<Json>::failure(QStringLiteral("SocketException: conexión rechazada"));
    auto call = real.firstPage(q, limit);
    Result<Json> reply = co_await std::move(call);
    if (sw->firstPageNotAMap) co_return Json::array();
    co_return reply;
}
QCoro::Task<void> recordPlay(std::shared_ptr<Switches> sw, SongPtr song, int index, SongList queue) {
    sw->played << Played{song, index, queue};
    co_return;
}

QStringList ids(const Json& songs) { return jsonIds(songs); }
}  // namespace

class TstSearchFlowController : public QObject {
    Q_OBJECT
    StandinServer& server() { return TestEnv::server(); }
    VexaServicePtr api;
    std::shared_ptr<Switches> sw;
    // Not owned: the controller from the latest make() holds the timer. It is valid only while
    // that controller lives, and another make() points it at the new one.
    ManualTimer* timer = nullptr;

    // Builds a controller on the real service calls with two of them replaced: the first page can
    // be made to fail, and play is recorded instead of performed. The lambda keeps its own copy of
    // the real calls, so the replaced firstPage can still reach the original.
    std::unique_ptr<SearchFlowController> make() {
        SearchCalls real = SearchCalls::forService(api);
        SearchCalls calls = real;
        auto s = sw;
        calls.firstPage = [s, real](QString q, int limit) { return switchedFirstPage(s, real, q, limit); };
        calls.play = [s](SongPtr song, int index, SongList queue) { return recordPlay(s, song, index, queue); };
        auto t = std::make_unique<ManualTimer>();
        // Read the pointer before the move below, which leaves t empty.
        timer = t.get();
        return std::make_unique<SearchFlowController>(QStringLiteral("1"), calls, std::move(t));
    }
    // The search the user runs by pressing Enter, awaited.
    void enter(SearchFlowController& c, const QString& text) {
        c.setBoxText(text);
        // The true marks a search the user submitted. Such a search can write the history; one
        // started without the flag does not.
        await(c._onSearch(text, true));
    }
    // The count is looked at first because the signal may already have arrived, and
    // QSignalSpy::wait would then sit out its five seconds waiting for another one.
    bool settle(QSignalSpy& spy, int count = 1) { return spy.count() >= count || spy.wait(5000); }

private slots:
    void initTestCase() { server(); }
    void init() {
        TestEnv::resetAll();
        api = VexaService::create();
        signInAs(api, QStringLiteral("1"));
        // A new object per test, not a reset of the old one: a coroutine left over from an earlier
        // test still holds its own Switches and cannot change these counts.
        sw = std::make_shared<Switches>();
        setStandinGeneratedArtist(server(), 900, kGenerated, 300);
    }
    // Runs after failed tests too, so a delay or a canned body set by one test does not leak into
    // the next.
    void cleanup() {
        server().clearBehaviours();
        server().restoreDefaultRoutes();
    }

    void oneLetterSendsNothing() {
        auto c = make();
        await(c->_onSearch(QStringLiteral("luz")));
        QVERIFY(!c->canciones().empty());
        // Only the server's record is emptied. firstPageCalls keeps the 1 from the search above,
        // which is why the end of the test expects 1 and not 0.
        server().clearRequests();
        // Trimmed, this is one letter. The debounce is still armed, and the short text is turned
        // away without a request while the old results and query are cleared.
        c->_handleSearchChanged(QStringLiteral(" l "));
        QCOMPARE(timer->lastMs, 420);
        QVERIFY(c->isDebouncing());
        timer->fire();
        QVERIFY(drainPostedEvents());
        QCOMPARE(server().countRequests(kCombined), 0);
        QVERIFY(c->canciones().empty());
        QCOMPARE(c->currentQuery(), QString());
        QCOMPARE(sw->firstPageCalls, 1);
    }

    void twoLettersSendOneSearchAfterTheDebounce() {
        auto c = make();
        QSignalSpy settled(c.get(), &SearchFlowController::searchSettled);
        // Two edits before the timer fires must end in one search with the latest text.
        c->_handleSearchChanged(QStringLiteral("l"));
        c->_handleSearchChanged(QStringLiteral("lu"));
        QVERIFY(drainPostedEvents());
        QCOMPARE(server().countRequests(kCombined), 0);
        timer->fire();
        QVERIFY(settle(settled));
        QCOMPARE(sw->firstPageCalls, 1);
        // The controller's calls are counted exactly, while for HTTP requests a lower bound is
        // enough; the loop then checks the query of each one.
        QVERIFY(server().countRequests(kCombined) >= 1);
        for (const auto& r : server().requestsTo(kCombined)) QCOMPARE(r.queryValue("q"), QStringLiteral("lu"));
        // The signal's second argument tells whether the reply was applied: true here, false for a
        // reply that was dropped.
        QCOMPARE(settled.first().at(1).toBool(), true);
        QCOMPARE(c->currentQuery(), QStringLiteral("lu"));
        QVERIFY(!c->isSearching());
        QVERIFY(drainPostedEvents());
        QCOMPARE(server().countRequests(kHistory), 0);
    }

    void keystrokeDuringTheFlightDropsTheReply() {
        auto c = make();
        QSignalSpy settled(c.get(), &SearchFlowController::searchSettled);
        // The delay keeps the reply away long enough for the next edit to overtake it.
        server().setBehaviour(kCombined, StandinBehaviour{.delayMs = 300});
        c->_handleSearchChanged(QStringLiteral("lu"));
        timer->fire();
        // Wait until the request has reached the server; otherwise the edit could come before
        // there is anything in flight to drop.
        QVERIFY(waitUntil([&] { return server().countRequests(kCombined) > 0; }));
        QVERIFY(c->isSearching());
        QCOMPARE(c->statusText(), QStringLiteral("Buscando \"lu\"..."));
        // The timer is not fired again, so "luz" is not searched and the signal awaited below
        // belongs to "lu". The edit ends the searching state at once, without waiting for the old
        // reply.
        c->_handleSearchChanged(QStringLiteral("luz"));
        QVERIFY(!c->isSearching());
        QVERIFY(settle(settled));
        QCOMPARE(settled.first().at(1).toBool(), false);
        QVERIFY(c->canciones().empty());
        // A dropped reply must not enter the cache either, or a later failure could show it.
        QVERIFY(c->sessionCacheKeys().isEmpty());
        QVERIFY(!c->isSearching());
    }

    void enterWritesTheHistory_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("saved");
        // Three letters are the least that is saved, counted after trimming: "  mar  " is stored
        // as "mar", and "lu" is searched but not stored.
        QTest::newRow("three letters") << "luz" << QStringList{"luz"};
        QTest::newRow("two letters") << "lu" << QStringList{};
        QTest::newRow("trimmed") << "  mar  " << QStringList{"mar"};
    }
    void enterWritesTheHistory() {
        QFETCH(QString, typed);
        QFETCH(QStringList, saved);
        auto c = make();
        QSignalSpy recent(c.get(), &SearchFlowController::recentSearchesLoaded);
        enter(*c, typed);
        // The recent list is reloaded only after a term was saved. The two-letter row has no
        // signal to wait for and relies on draining the events.
        if (!saved.isEmpty()) QVERIFY(settle(recent));
        QVERIFY(drainPostedEvents());
        QStringList terms;
        for (const auto& r : server().requestsTo(kHistory))
            if (r.method == "POST") terms << QString::fromStdString(r.json()->value("termino", std::string()));
        QCOMPARE(terms, saved);
        QCOMPARE(c->recentSearches(), saved);
    }

    void typedTextReachesTheServerWhole() {
        auto c = make();
        // Each special character would damage the query if sent raw: & starts a new parameter, #
        // ends the query, and %20 would be decoded to a space.
        const QString typed = QStringLiteral("a+b &c=d%20é#");
        await(c->_onSearch(typed));
        QVERIFY(server().countRequests(kCombined) >= 1);
        for (const auto& r : server().requestsTo(kCombined)) {
            QCOMPARE(r.queryValue("q"), typed);
            // Looks at the encoded form as well, because QUrl leaves a plain + as it is and a
            // server that decodes form data reads it as a space.
            QVERIFY(r.query.query(QUrl::FullyEncoded).contains("a%2Bb"));
        }
    }

    void sessionCacheKeepsTwentyQueriesByLowerCase() {
        auto c = make();
        await(c->_onSearch(QStringLiteral("Rock")));
        // Differs from the first query only in case, so it reuses the key "rock" instead of adding
        // one.
        await(c->_onSearch(QStringLiteral("ROCK")));
        QCOMPARE(c->sessionCacheKeys(), QStringList{"rock"});
        QStringList expected;
        // With "rock" these make 22 keys, two over the limit of 20. The oldest two, "rock" and
        // "q0", go, leaving "q1" to "q20" with the oldest first.
        for (int i = 0; i < 21; ++i) {
            await(c->_onSearch(QStringLiteral("q%1").arg(i)));
            if (i > 0) expected << QStringLiteral("q%1").arg(i);
        }
        QCOMPARE(c->sessionCacheKeys(), expected);
    }

    // A failed search shows the replies of this page's earlier search in the
    // server's order with the notice; a new query only the error.
    void failureFallsBackToTheSessionCache() {
        auto c = make();
        QSignalSpy stale(c.get(), &SearchFlowController::staleResultsShown);
        // The spaces and the capital matter: the failing search below uses "LUZ", and both must
        // come down to the same cache key.
        await(c->_onSearch(QStringLiteral(" Luz ")));
        const Json shown = c->canciones();
        QVERIFY(!shown.empty());
        // What the server sent, before the page ordered it.
        const Json sent = await(api->buscarConPlaylists(QStringLiteral("Luz"), 60))["canciones"];
        // Leaves the first tab so that the return to tab 0 after the failure can be seen.
        c->setSelectedTab(2);
        sw->failFirstPage = true;
        c->setBoxText(QStringLiteral("Luz"));
        await(c->_onSearch(QStringLiteral("LUZ")));
        QCOMPARE(c->errorMessage().value_or(QString()), SearchFlowController::kSearchFailed);
        QCOMPARE(ids(c->canciones()), ids(sent));
        QCOMPARE(c->selectedTab(), 0);
        // Saved results offer no further pages.
        QVERIFY(!c->hasMoreSongs());
        QVERIFY(!c->isSearching());
        QCOMPARE(stale.count(), 1);
        QCOMPARE(stale.first().at(0).toString(),
                 QStringLiteral("Sin actualizar: mostrando resultados guardados en esta sesión."));
        QCOMPARE(stale.first().at(1).toString(), QStringLiteral("Reintentar"));

        // The notice's retry searches again only while the box holds the query.
        sw->failFirstPage = false;
        // Created after the failed search, so it counts only what the retries cause.
        QSignalSpy settled(c.get(), &SearchFlowController::searchSettled);
        c->setBoxText(QStringLiteral("otra"));
        // The third argument of the notice is the query it stands for. The box now holds another
        // text, so the retry does nothing and the user's newer input is kept.
        c->retryStaleSearch(stale.first().at(2).toString());
        QVERIFY(drainPostedEvents());
        QCOMPARE(settled.count(), 0);
        // The trailing space does not stop the match.
        c->setBoxText(QStringLiteral("LUZ "));
        c->retryStaleSearch(stale.first().at(2).toString());
        QVERIFY(settle(settled));
        QVERIFY(!c->errorMessage());
        QCOMPARE(c->canciones().size(), shown.size());

        sw->failFirstPage = true;
        // Nothing was cached for "mar", so the lists are emptied and the notice count stays at 1;
        // the earlier results must not appear under a different query.
        await(c->_onSearch(QStringLiteral("mar")));
        QCOMPARE(c->errorMessage().value_or(QString()), SearchFlowController::kSearchFailed);
        QVERIFY(c->canciones().empty());
        QVERIFY(c->artistas().empty());
        QCOMPARE(stale.count(), 1);
    }

    // A reply that could not be applied is not kept: a later failure of the
    // same query has nothing saved to claim.
    void aReplyIsCachedOnlyOnceApplied() {
        auto c = make();
        QSignalSpy stale(c.get(), &SearchFlowController::staleResultsShown);
        // The request succeeds but its body has the wrong shape, so the search fails while the
        // reply is being applied.
        sw->firstPageNotAMap = true;
        await(c->_onSearch(QStringLiteral("luz")));
        QCOMPARE(c->errorMessage().value_or(QString()), SearchFlowController::kSearchFailed);
        QVERIFY(c->sessionCacheKeys().isEmpty());
        sw->firstPageNotAMap = false;
        sw->failFirstPage = true;
        await(c->_onSearch(QStringLiteral("luz")));
        QVERIFY(c->canciones().empty());
        // If the bad reply had been stored, this second failure would have announced saved
        // results.
        QCOMPARE(stale.count(), 0);
    }

    void closingDropsEverythingInFlight() {
        auto c = make();
        QSignalSpy changed(c.get(), &SearchFlowController::changed);
        QSignalSpy settled(c.get(), &SearchFlowController::searchSettled);
        server().setBehaviour(kCombined, StandinBehaviour{.delayMs = 200});
        // Started without awaiting, so that the test can close the page while the reply is
        // delayed.
        detach(c->_onSearch(QStringLiteral("luz")));
        QVERIFY(waitUntil([&] { return server().countRequests(kCombined) > 0; }));
        c->close();
        // Taken after close(), so a change signalled by closing itself is not counted; from here
        // on there must be none.
        const int changes = changed.count();
        // The search still settles after closing, with false, so whoever waits for it is not left
        // hanging.
        QVERIFY(settle(settled));
        QCOMPARE(settled.first().at(1).toBool(), false);
        QCOMPARE(changed.count(), changes);
        QVERIFY(c->canciones().empty());
        // And a page destroyed while its reply travels is never touched.
        server().clearBehaviours();
        auto d = make();
        detach(d->_onSearch(QStringLiteral("luz")));
        // The coroutine is still under way when its controller is destroyed. When the reply
        // resumes it, it must notice this before using any member.
        d.reset();
        QVERIFY(waitUntil([&] { return server().countRequests(kCombined) > 1; }));
        // Lets the late reply be handled within this test, where a use of the destroyed controller
        // would show.
        QVERIFY(drainPostedEvents(10));
    }

    void scrollingNearTheEndAsksForOneNextPage() {
        auto c = make();
        await(c->_onSearch(kGenerated));
        QCOMPARE(int(c->canciones().size()), 60);
        QVERIFY(c->hasMoreSongs());
        QCOMPARE(c->nextSongsOffset().value_or(-1), 60);
        QSignalSpy more(c.get(), &SearchFlowController::moreSongsSettled);
        // The argument is the distance left to the end of the list. The limit lies at 900: 901
        // asks for nothing, 899 loads a page.
        c->_onSongsScroll(901);
        QVERIFY(drainPostedEvents());
        QCOMPARE(server().countRequests(kPage), 0);
        // Keeps the first page in flight while the second scroll arrives; that one must not start
        // another request.
        server().setBehaviour(kPage, StandinBehaviour{.delayMs = 100});
        c->_onSongsScroll(899);
        c->_onSongsScroll(10);
        QVERIFY(settle(more));
        QVERIFY(drainPostedEvents());
        const auto pages = server().requestsTo(kPage);
        QCOMPARE(pages.size(), 1);
        QCOMPARE(pages[0].queryValue("offset"), QStringLiteral("60"));
        // The page asks for 120 songs but 100 are added, so the next offset is 60 + 100 = 160.
        // Adding the requested limit instead would give 180 and skip 20 songs.
        QCOMPARE(pages[0].queryValue("limite"), QStringLiteral("120"));
        QCOMPARE(pages[0].queryValue("q"), kGenerated);
        QCOMPARE(int(c->canciones().size()), 160);
        QCOMPARE(c->nextSongsOffset().value_or(-1), 160);

        // Other tabs never page.
        server().clearBehaviours();
        c->setSelectedTab(1);
        c->_onSongsScroll(0);
        QVERIFY(drainPostedEvents());
        QCOMPARE(server().countRequests(kPage), 1);
    }

    void aPageOfKnownIdsEndsPaging() {
        auto c = make();
        await(c->_onSearch(kGenerated));
        Json songs = Json::array();
        // Same ids as the songs on show, with other titles: the merge replaces maps but the list
        // does not grow.
        for (const Json& s : c->canciones()) songs.push_back(Json{{"id", s["id"]}, {"titulo", "Repetida"}});
        // The body claims there is more. Since the page brought no new id, the controller ends
        // paging regardless; trusting the claim could load such pages without end.
        const Json body{{"success", true}, {"canciones", songs}, {"has_more", true}, {"next_offset", 999}};
        server().setBehaviour(kPage, StandinBehaviour{.body = json::dump(body)});
        await(c->_loadMoreSongs());
        QCOMPARE(int(c->canciones().size()), 60);
        QVERIFY(!c->hasMoreSongs());
        QVERIFY(!c->nextSongsOffset());
        c->_onSongsScroll(0);
        QVERIFY(drainPostedEvents());
        QCOMPARE(server().countRequests(kPage), 1);
    }

    void aFailedPageWaitsForTheRetry() {
        auto c = make();
        await(c->_onSearch(kGenerated));
        // Only one reply is broken, so the retry further down gets the normal page.
        server().setBehaviour(kPage, StandinBehaviour{.body = "{not json", .times = 1});
        await(c->_loadMoreSongs());
        QVERIFY(c->loadMoreFailed());
        QVERIFY(!c->isLoadingMoreSongs());
        QCOMPARE(int(c->canciones().size()), 60);
        // After a failure, scrolling does not ask again. Otherwise every scroll event near the end
        // would repeat the failing request.
        c->_onSongsScroll(0);
        QVERIFY(drainPostedEvents());
        QCOMPARE(server().countRequests(kPage), 1);
        // The retry button.
        await(c->_loadMoreSongs());
        QVERIFY(!c->loadMoreFailed());
        QCOMPARE(server().countRequests(kPage), 2);
        QCOMPARE(int(c->canciones().size()), 160);
        // An edit clears the failure too.
        server().setBehaviour(kPage, StandinBehaviour{.body = "{not json", .times = 1});
        await(c->_loadMoreSongs());
        QVERIFY(c->loadMoreFailed());
        // The text differs just by a trailing space, and even that edit resets the failed state.
        c->_handleSearchChanged(kGenerated + QStringLiteral(" "));
        QVERIFY(!c->loadMoreFailed());
    }

    void mergeById_data() {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("merged");
        QTest::newRow("appended in first-seen order")
            << R"([{"id":1},{"id":2}])" << R"([{"id":3},{"id":4}])" << R"([{"id":1},{"id":2},{"id":3},{"id":4}])";
        // Id 1 keeps index 0 but takes the newer map, so its "v" goes from "a" to "b"; the new id
        // 3 is appended.
        QTest::newRow("later map replaces at the first place")
            << R"([{"id":1,"v":"a"},{"id":2}])" << R"([{"id":3},{"id":1,"v":"b"}])"
            << R"([{"id":1,"v":"b"},{"id":2},{"id":3}])";
        // The key is looked for under id, song_id and cancionId and compared as text, so "5"
        // equals 5 and 6 equals "6". The later map replaces the whole earlier one, including its
        // key name.
        QTest::newRow("key fallbacks and text form")
            << R"([{"song_id":"5"},{"cancionId":6}])" << R"([{"id":5,"x":1},{"id":"6"}])"
            << R"([{"id":5,"x":1},{"id":"6"}])";
        // An empty id gives no key, but a null id falls through to song_id, so the song with 7
        // stays. The bare 3 is not a map and is dropped.
        QTest::newRow("songs without a key dropped")
            << R"([{"title":"sin id"},{"id":""},{"id":null,"song_id":7}])" << R"([3,{"id":8}])"
            << R"([{"id":null,"song_id":7},{"id":8}])";
    }
    void mergeById() {
        QFETCH(QString, current);
        QFETCH(QString, page);
        QFETCH(QString, merged);
        const Json out = SearchFlowController::_mergeSongsById(*json::parse(current), *json::parse(page));
        // Both sides go through the same dump, which keeps the number 5 and the text "5" apart.
        QCOMPARE(json::dumpText(out), json::dumpText(*json::parse(merged)));
    }

    void playingTheResults() {
        auto c = make();
        // Without results there is nothing to play, and play is not called.
        await(c->_playSearchResults(false));
        QVERIFY(sw->played.isEmpty());
        // The box text differs from the searched query on purpose: the action below must report
        // "lu", what the box holds, and not the generated name.
        c->setBoxText(QStringLiteral("lu"));
        await(c->_onSearch(kGenerated));
        await(c->_playSearchResults(false));
        QCOMPARE(sw->played.size(), 1);
        QCOMPARE(sw->played[0].index, 0);
        QCOMPARE(sw->played[0].queue.size(), 60);
        QCOMPARE(sw->played[0].song->id, json::text(c->canciones()[0]["id"]));
        // Playing does not wait for the action to be reported, so the request may arrive after the
        // await above has ended.
        QVERIFY(waitUntil([&] { return server().countRequests("/api/v3/busqueda/accion") == 1; }));
        const Json action = *server().requestsTo("/api/v3/busqueda/accion")[0].json();
        QCOMPARE(QString::fromStdString(action.value("termino_busqueda", std::string())), QStringLiteral("lu"));
        QCOMPARE(server().countRequests(kHistory), 0);  // two letters are no history

        await(c->_playSearchResults(true));
        QCOMPARE(sw->played.size(), 2);
        QCOMPARE(sw->played[1].index, 0);
        // In shuffle mode the queue itself is reordered and starts at its first song, so index 0
        // still points to the song being played.
        QCOMPARE(sw->played[1].song, sw->played[1].queue.first());
        QStringList a, b;
        for (const auto& s : sw->played[0].queue) a << s->id;
        for (const auto& s : sw->played[1].queue) b << s->id;
        // Sorted ids show that shuffling neither loses nor repeats a song. The order is not
        // compared, as a random one may happen to equal the original.
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        QCOMPARE(a, b);
    }

    void anActionAfterThreeLettersSavesTheTextAsTyped() {
        auto c = make();
        QSignalSpy recent(c.get(), &SearchFlowController::recentSearchesLoaded);
        await(c->_onSearch(kGenerated));
        // Long enough for the history. Unlike a search submitted with Enter, which saves the
        // trimmed text, playing a result saves the trailing space too.
        c->setBoxText(QStringLiteral("abc "));
        await(c->_playSearchResults(false));
        QVERIFY(settle(recent));
        QStringList terms;
        for (const auto& r : server().requestsTo(kHistory))
            if (r.method == "POST") terms << QString::fromStdString(r.json()->value("termino", std::string()));
        QCOMPARE(terms, QStringList{"abc "});
    }

    void historyAndPopularSearches() {
        auto c = make();
        enter(*c, QStringLiteral("primera"));
        enter(*c, QStringLiteral("segunda"));
        await(c->_loadHistory());
        // The newest search comes first.
        QCOMPARE(c->recentSearches(), (QStringList{"segunda", "primera"}));
        // These lists are filled although the test has not called _loadTrendingSearches itself.
        QVERIFY(!c->trendingDia().empty());
        QVERIFY(!c->trendingSemana().empty());
        QVERIFY(!c->ranking().empty());
        // Every list empties when the server fails.
        server().setBehaviour("/api/v3/busqueda/populares", StandinBehaviour{.status = 500});
        await(c->_loadTrendingSearches());
        QVERIFY(c->trendingDia().empty());
        QVERIFY(c->ranking().empty());
    }

    void clearingKeepsCacheAndDropsResults() {
        auto c = make();
        enter(*c, QStringLiteral("luz"));
        // Clearing must raise the generation, so that a reply still on its way counts as outdated
        // and cannot refill the emptied page.
        const int g = c->searchGeneration();
        c->setSelectedTab(3);
        c->_clearSearchInput();
        QCOMPARE(c->boxText(), QString());
        QVERIFY(c->searchGeneration() > g);
        QVERIFY(c->canciones().empty());
        QCOMPARE(c->selectedTab(), 0);
        QCOMPARE(c->statusText(), QStringLiteral("Buscando resultados..."));
        QCOMPARE(c->sessionCacheKeys(), QStringList{"luz"});
        // The arguments are only part of the check: with the page's own lists cleared, two empty
        // arrays mean nothing to show, and a single entry in the first is enough to change that.
        QVERIFY(!c->_hasAnyVisibleResults(Json::array(), Json::array()));
        QVERIFY(c->_hasAnyVisibleResults(Json::array({Json::object()}), Json::array()));
    }
};

QTEST_MAIN(TstSearchFlowController)
#include "tst_search_flow_controller.moc"
