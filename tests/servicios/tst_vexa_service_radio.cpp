// The radio calls against the stand-in: the song radio with its wait dialog,
// messages, found-song records and fallback mix; the continuation, the
// relation radios with their cache, the home radio seeds, the ratings and
// the shuffle-play copy.
#include "core/app_frame.h"
#include "core/navigator.h"
#include "platform/clock.h"
#include "platform/preferences_store.h"
#include "servicios/vexa_services.h"
#include "standin_catalogue.h"
#include "support/json_lists.h"
#include "support/log_capture.h"
#include "support/signed_in.h"
#include "support/test_env.h"
#include "widgets/music_loading_dialog.h"
#include "widgets/snack_bar_host.h"

#include <QLabel>
#include <QSignalSpy>

namespace {
// The 64-bit type matters for the multiples: thirty days are 2,592,000,000 ms, more than a 32-bit
// int holds.
constexpr qint64 kDayMs = 24LL * 3600 * 1000;
// The path ends in a slash so that a test can append an id for one song's radio, or "*" for the
// radio of any song.
const QString kSongRadio = QStringLiteral("/api/v3/radio/cancion/");
const QString kFound = QStringLiteral("/api/v3/usuario/canciones-encontradas");
// The service shows this text for each failure of the radio request, such as a status 500 or a
// broken body, and not just for a time-out. The texts are compared character by character, so a
// change of wording in the service has to be made here as well.
const QString kTooSlow = QStringLiteral("La radio principal tardó demasiado. Abrimos una mezcla disponible.");
const QString kTooFew = QStringLiteral("La radio no encontro suficientes canciones relacionadas.");
const QString kReady = QStringLiteral("✅ ¡Radio lista! Disfruta tu música 🎶");

SongPtr catalogueSong(qint64 id) {
    return Song::fromJson(VexaService::_normalizarCancion(*TestEnv::server().catalogue().song(id)));
}

// Sets no artist, which leaves the fallback mix nothing to look up. The id is free text, so tests
// can pass ids such as "a/b c" that need encoding in a path.
SongPtr bareSong(const QString& id) {
    Song::Init init;
    init.id = id;
    init.title = QStringLiteral("Semilla ") + id;
    init.mediaKey = QStringLiteral("http://127.0.0.1/media/canciones/1.mp3");
    return Song::make(init);
}

// Keeps order and repeats, so comparing two of these lists also checks the order of the songs and
// the absence of duplicates.
QStringList idsOf(const SongList& songs) {
    QStringList out;
    for (const SongPtr& s : songs) out << s->id;
    return out;
}

// Uses the server's own key names, because the record goes through the client's normaliser. A
// title other than the default marks a record so that a test can tell which of two with the same
// id was kept.
Json songMap(qint64 id, double playCount, const std::string& title = "Popular") {
    return Json{{"id", id}, {"titulo", title}, {"audio_url", "/media/canciones/1.mp3"}, {"total_reproducciones", playCount}};
}

// Walks the whole stack from the top down instead of looking at the top route alone, since another
// dialog may cover the wait dialog. Null means that none is open, which is how the tests check
// that it was closed.
MusicLoadingDialog* loadingDialogOf(AppNavigator* nav) {
    for (int i = nav->depth() - 1; i >= 0; --i)
        if (auto* d = qobject_cast<MusicLoadingDialog*>(nav->routeAt(i)->content())) return d;
    return nullptr;
}

// The request's query value, decoded.
QString queryOf(const StandinRequest& r, const QString& key) { return r.queryValue(key); }
}  // namespace

class TestVexaServiceRadio : public QObject {
    Q_OBJECT
    StandinServer& server() { return TestEnv::server(); }
    VexaServicePtr api;
    std::unique_ptr<AppFrame> frame;
    // The navigator shows this label as its first route and the radio calls take it as the screen
    // that asks. The guarded pointer turns null when the label is deleted with the frame.
    QPointer<QLabel> page;
    // Keeps a history of the messages shown. The bar itself can tell only the current one, so a
    // second, unwanted message shows up here.
    std::unique_ptr<QSignalSpy> snacks;

    QStringList snackTexts() const {
        QStringList out;
        for (const QList<QVariant>& args : *snacks) out << args.at(0).toString();
        return out;
    }
    // An artist page of 60 popular songs in ascending play count, with the
    // seed and a later duplicate of the most played id among them.
    void serveArtistDetail(const QString& seedId) {
        // The handler runs after this method has returned, so the seed id is captured by value.
        server().on("GET", QStringLiteral("/api/v3/artistas/detalle"), [seedId](StandinRequest&) {
            Json popular = Json::array();
            // Ids 600 to 659 have play counts 0 to 59, so the right answer is the reverse of the
            // order sent.
            for (int i = 0; i < 60; ++i) popular.push_back(songMap(600 + i, i));
            // With 1000 plays the seed would lead the mix if it were not taken out.
            popular.push_back(songMap(seedId.toLongLong(), 1000));
            // The count 58.5 lies between those of 658 (58) and the first 659 (59), so 659 stays
            // in front whichever record is kept, and the title alone tells which one it was.
            popular.push_back(songMap(659, 58.5, "Reemplazo"));
            return StandinReply::json(Json{{"success", true}, {"populares", popular}});
        });
    }

private Q_SLOTS:
    void initTestCase() { server(); }
    void init() {
        TestEnv::resetAll();
        // Both scales are static and several tests shrink them, so each test starts by setting
        // real time again.
        Http::setTimeScaleForTests(1.0);
        MusicLoadingDialog::setTimeScaleForTests(1.0);
        api = VexaService::create();
        // User "1" is the id that the queries, request bodies and cache keys below expect.
        signInAs(api, "1");
        frame = std::make_unique<AppFrame>();
        frame->resize(1100, 750);
        frame->show();
        page = new QLabel(QStringLiteral("Inicio"));
        // The page becomes the only route, so a depth of 1 later means that no dialog is left
        // open.
        frame->navigator()->replaceFirst(page);
        snacks = std::make_unique<QSignalSpy>(frame->snackBars(), &SnackBarHost::shown);
    }
    // Drops the spy before the frame whose message host it watches. The default routes come back
    // because serveArtistDetail may have replaced one, and the three static memory fields are
    // emptied so that no list reaches the next test.
    void cleanup() {
        snacks.reset();
        frame.reset();
        server().restoreDefaultRoutes();
        VexaService::_personalizedMemorySongs.reset();
        VexaService::_personalizedMemoryTime.reset();
        VexaService::_personalizedMemoryUserId.reset();
    }

    // ---- the song radio ----

    void richSeedGivesTheSeedAndItsRadioAndRecordsThirty() {
        const SongPtr seed = catalogueSong(1);
        const SongList radio = await(api->startRadioCancion(seed, page.data()));
        // The bar is read straight after the await, while the message is still on it. Its history
        // is compared at the end of the test.
        QCOMPARE(frame->snackBars()->currentText(), kReady);
        QCOMPARE(frame->snackBars()->currentBackground(), QColor::fromRgb(0x2E7D32));  // green
        QCOMPARE(radio.size(), 101);
        QCOMPARE(radio.first(), seed);
        // Looks past the head of the list: the seed must not turn up a second time among the found
        // songs.
        QVERIFY(!idsOf(radio.mid(1)).contains(QStringLiteral("1")));
        const auto asked = server().requestsTo(kSongRadio + "1");
        QCOMPARE(asked.size(), 1);
        QCOMPARE(queryOf(asked[0], "limite"), QStringLiteral("150"));
        QCOMPARE(queryOf(asked[0], "userId"), QStringLiteral("1"));

        // The radio is returned without waiting for the records to arrive, so the test has to wait
        // for them. Waiting for at least 30 and then comparing with exactly 30 also catches a
        // surplus that has come in by then.
        QVERIFY(waitUntil([&] { return server().countRequests(kFound) >= 30; }));
        const auto records = server().requestsTo(kFound);
        QCOMPARE(records.size(), 30);
        // A set, because the records may arrive in any order.
        QSet<qint64> recorded;
        for (const StandinRequest& r : records) {
            const Json body = *r.json();
            QCOMPARE(QString::fromStdString(body["origen"].get<std::string>()), QStringLiteral("radio"));
            QCOMPARE(body["userId"], Json("1"));
            QCOMPARE(body["payload"]["seedSongId"], Json("1"));
            QCOMPARE(body["payload"]["reasons"], Json::array({"mismo género", "escuchada por fans"}));
            QVERIFY(body["score"].is_null());
            // Reading the id as an integer throws if it was sent as text. Here cancionId is a
            // number, while userId and seedSongId are the text "1".
            const qint64 id = body["cancionId"].get<qint64>();
            // Even songs carry a reason of their own; the rest get the default.
            const std::string motivo = body["motivo"].get<std::string>();
            // Counted from the first found song: 1001 gives 0 and brings its own reason, 1002
            // gives 1 and gets the default one.
            QCOMPARE(motivo, (id - 1001) % 2 == 0 ? std::string("Parecida a tu semilla")
                                                  : std::string("Descubierta por radio"));
            recorded.insert(id);
        }
        // Ids 1001 to 1030: the first thirty songs of the radio are recorded, in place of all
        // hundred.
        QSet<qint64> first30;
        for (int i = 0; i < 30; ++i) first30.insert(1001 + i);
        QCOMPARE(recorded, first30);
        QCOMPARE(snackTexts(), QStringList{kReady});
        QVERIFY(!loadingDialogOf(frame->navigator()));
    }

    void seedOnlyAnswerGivesTheFallbackMix() {
        serveArtistDetail(QStringLiteral("24"));
        const SongPtr seed = catalogueSong(24);
        // The mix is looked up by artist name, so a seed without one would make the rest of this
        // test meaningless.
        QVERIFY(!seed->artist.value_or(QString()).isEmpty());
        const SongList radio = await(api->startRadioCancion(seed, page.data()));
        QStringList expected{QStringLiteral("24")};
        // From 659 down to 620 is 40 ids, which drops the 20 least played of the artist's 60
        // songs.
        for (int id = 659; id >= 620; --id) expected << QString::number(id);
        QCOMPARE(idsOf(radio), expected);  // most played first, 40 at most, no seed, no duplicates
        QCOMPARE(radio.at(1)->title, QStringLiteral("Reemplazo"));  // the later record of an id wins
        QCOMPARE(server().requestsTo("/api/v3/artistas/detalle").at(0).queryValue("q"), *seed->artist);
        QCOMPARE(snackTexts(), QStringList{kTooFew});
        // Songs of the fallback mix are not recorded as found, unlike those of a real radio.
        QCOMPARE(server().countRequests(kFound), 0);
        QVERIFY(!loadingDialogOf(frame->navigator()));
    }

    void failuresGiveTheMixAndTheSameMessage_data() {
        QTest::addColumn<QString>("failure");
        QTest::newRow("status 500") << "status";
        QTest::newRow("time-out") << "timeout";
        QTest::newRow("dropped connection") << "reset";
        QTest::newRow("not an object") << "list";
        QTest::newRow("not json") << "garbage";
    }
    // Each row breaks the radio request in another way, and all of them must end alike: the seed
    // still plays, one message is shown, and the wait dialog is gone.
    void failuresGiveTheMixAndTheSameMessage() {
        QFETCH(QString, failure);
        StandinBehaviour b;
        if (failure == "status") b.status = 500;
        if (failure == "timeout") {
            Http::setTimeScaleForTests(0.01);  // 8 s become 80 ms
            b.delayMs = 1500;
        }
        if (failure == "reset") b.resetConnection = true;
        // Valid JSON with status 200, but a list where the client expects an object.
        if (failure == "list") b.body = "[1,2]";
        if (failure == "garbage") b.body = "{no es json";
        server().setBehaviour(kSongRadio + "*", b);
        const SongPtr seed = bareSong(QStringLiteral("5"));  // no artist: the mix is the seed alone
        const SongList radio = await(api->startRadioCancion(seed, page.data()));
        QCOMPARE(radio.size(), 1);
        QCOMPARE(radio.first(), seed);
        QCOMPARE(snackTexts(), QStringList{kTooSlow});
        QVERIFY(!loadingDialogOf(frame->navigator()));
        // Depth 1 shows that the failure path left no other route behind either.
        QCOMPARE(frame->navigator()->depth(), 1);
    }

    // The mix has its own, shorter time limit. When the artist lookup exceeds it, the seed alone
    // comes back rather than an error or a longer wait.
    void slowArtistLookupLeavesTheSeedAlone() {
        serveArtistDetail(QStringLiteral("24"));
        StandinBehaviour slow;
        slow.delayMs = 400;
        server().setBehaviour("/api/v3/artistas/detalle", slow);
        // The same scale cuts the radio request's 8 s to 160 ms, but only the artist lookup is
        // delayed, so the radio still answers and the test reaches the second limit.
        Http::setTimeScaleForTests(0.02);  // the 4 s limit becomes 80 ms
        const SongList radio = await(api->startRadioCancion(catalogueSong(24), page.data()));
        QCOMPARE(idsOf(radio), QStringList{"24"});
    }

    void badlyTypedSongIsSkippedAndTheRestPlays() {
        StandinBehaviour b;
        b.status = 200;
        // Song 3 has a number as its album where text is expected. Songs 2 and 4 around it are
        // sound, which shows that reading goes on after the bad record.
        b.body = R"({"canciones":[{"id":2,"titulo":"Uno","audio_url":"/media/canciones/2.mp3"},
                     {"id":3,"titulo":"Dos","album":5,"audio_url":"/media/canciones/3.mp3"},
                     {"id":4,"titulo":"Tres","audio_url":"/media/canciones/4.mp3"}]})";
        server().setBehaviour(kSongRadio + "1", b);
        // Has to exist before the call, as the warning is logged while the answer is being read.
        LogCapture log;
        const SongList radio = await(api->startRadioCancion(catalogueSong(1), page.data()));
        QCOMPARE(idsOf(radio), (QStringList{"1", "2", "4"}));
        QCOMPARE(log.startingWith(QStringLiteral("⚠️ Canción omitida por datos inválidos")).size(), 1);
        // Two playable songs beside the seed are enough for the ready message, so the fallback mix
        // is not used.
        QCOMPARE(snackTexts(), QStringList{kReady});
    }

    void seedIdIsOneEncodedSegment() {
        // Unencoded, this id would climb out of the radio's path at "../" and start a query at
        // "?".
        await(api->startRadioCancion(bareSong(QStringLiteral("../x?y")), page.data()));
        const auto log = server().requestsTo(kSongRadio + "*");
        QCOMPARE(log.size(), 1);
        // Splits the path as it was sent, before decoding. An unencoded slash in the id would give
        // seven segments instead of six.
        const QList<QByteArray> segments = log[0].rawPath.split('/');
        QCOMPARE(segments.size(), 6);  // "", api, v3, radio, cancion, <id>
        QCOMPARE(QUrl::fromPercentEncoding(segments[5]), QStringLiteral("../x?y"));
        QVERIFY(!log[0].hasQuery("y"));
    }

    // ---- the wait dialog ----

    void waitDialogIsModalAndTurnsItsMessages() {
        MusicLoadingDialog::setTimeScaleForTests(0.05);  // 900 ms become 45 ms
        StandinBehaviour slow;
        // Long enough for five message changes at 45 ms each, about 225 ms, with the dialog still
        // open.
        slow.delayMs = 1500;
        server().setBehaviour(kSongRadio + "1", slow);
        // The task is not awaited yet, so the dialog can be examined while the request is under
        // way.
        auto task = api->startRadioCancion(catalogueSong(1), page.data());
        AppNavigator* nav = frame->navigator();
        QVERIFY(waitUntil([&] { return loadingDialogOf(nav) != nullptr; }));
        MusicLoadingDialog* dialog = loadingDialogOf(nav);
        Route* route = nav->top();
        QCOMPARE(route->content(), dialog);
        QCOMPARE(route->kind(), RouteKind::Dialog);
        QVERIFY(!route->options().barrierDismissible);
        QCOMPARE(dialog->title(), QStringLiteral("Creando tu radio"));
        QCOMPARE(dialog->currentMessage(), QStringLiteral("Creando tu radio..."));
        // Both times are reported unscaled, so 900 and 320 hold even though the test runs at a
        // twentieth of them.
        QCOMPARE(dialog->rotationMs(), 900);
        QCOMPARE(dialog->fadeMs(), 320);
        QVERIFY(dialog->hasSpinner());

        // Neither Escape nor a click near the corner, outside the dialog, may close it: the wait
        // ends when the radio is ready.
        QTest::keyClick(nav, Qt::Key_Escape);
        QTest::mouseClick(route->host(), Qt::LeftButton, {}, QPoint(4, 4));  // the barrier
        QCOMPARE(nav->top(), route);

        // Listens from after the first message, so the first signal carries the second text. The
        // fifth change returns to the opening message, which shows that the list goes round.
        QSignalSpy changes(dialog, &MusicLoadingDialog::messageChanged);
        QVERIFY(waitUntil([&] { return changes.count() >= 5; }));
        QStringList shown;
        for (int i = 0; i < 5; ++i) shown << changes.at(i).at(1).toString();
        QCOMPARE(shown, (QStringList{"Agregando canciones...", "Optimizando mezcla...", "Encontrando parecidos...",
                                     "Puliendo resultados...", "Creando tu radio..."}));

        // A task can be moved but not copied, hence the move. The delayed answer is within the
        // normal limit and arrives complete.
        QCOMPARE(await(std::move(task)).size(), 101);
        QVERIFY(!loadingDialogOf(nav));
        QCOMPARE(nav->depth(), 1);
    }

    // Another dialog opens on top during the wait. Closing whatever is on top would remove that
    // one and leave the wait dialog standing, so the service must remove its own route.
    void waitDialogIsClosedThroughItsOwnRoute() {
        StandinBehaviour slow;
        slow.delayMs = 300;
        server().setBehaviour(kSongRadio + "1", slow);
        auto task = api->startRadioCancion(catalogueSong(1), page.data());
        AppNavigator* nav = frame->navigator();
        QVERIFY(waitUntil([&] { return loadingDialogOf(nav) != nullptr; }));
        Route* above = nav->push(new QLabel(QStringLiteral("Otro diálogo")), RouteKind::Dialog);
        QCOMPARE(await(std::move(task)).size(), 101);
        QVERIFY(!loadingDialogOf(nav));
        // The page and the other dialog remain.
        QCOMPARE(nav->depth(), 2);
        QCOMPARE(nav->top(), above);
    }

    // The caller gets its radio even when the screen that asked has gone; what must not happen is
    // a message or dialog for a screen that no longer exists.
    void screenClosedDuringTheStartGetsNoDialogNorMessage() {
        auto* screen = new QLabel(QStringLiteral("Detalle"));
        AppNavigator* nav = frame->navigator();
        Route* screenRoute = nav->push(screen, RouteKind::Page);
        StandinBehaviour slow;
        slow.delayMs = 300;
        server().setBehaviour(kSongRadio + "1", slow);
        auto task = api->startRadioCancion(catalogueSong(1), screen);
        QVERIFY(waitUntil([&] { return loadingDialogOf(nav) != nullptr; }));
        QPointer<QLabel> gone(screen);
        nav->removeRoute(screenRoute);
        // Waits for the deletion itself, which may come later than the removal of the route. Until
        // then the service could still find a living screen.
        QVERIFY(waitUntil([&] { return gone.isNull(); }));
        QCOMPARE(await(std::move(task)).size(), 101);
        QVERIFY(!loadingDialogOf(nav));
        QCOMPARE(nav->depth(), 1);
        QCOMPARE(snacks->count(), 0);
        // A screen gone before the start shows nothing either.
        const SongList radio = await(api->startRadioCancion(bareSong("9"), QPointer<QWidget>()));
        // Only song 1 was slowed down, so this radio answers normally and the null screen is the
        // one thing that differs.
        QVERIFY(radio.size() > 1);
        QCOMPARE(nav->depth(), 1);
        QCOMPARE(snacks->count(), 0);
    }

    // ---- continuation ----

    void continuationExcludesTheQueuedIds_data() {
        QTest::addColumn<int>("excluded");
        QTest::addColumn<int>("sent");  // -1: no key
        QTest::newRow("none") << 0 << -1;
        QTest::newRow("some") << 12 << 12;
        // Of 700 queued ids the first 500 are sent, which keeps the query string within bounds.
        QTest::newRow("capped") << 700 << 500;
    }
    void continuationExcludesTheQueuedIds() {
        QFETCH(int, excluded);
        QFETCH(int, sent);
        QStringList ids;
        for (int i = 0; i < excluded; ++i) ids << QString::number(1001 + i);
        const SongList more = await(api->getRadioContinuation(bareSong("a/b c"), ids));
        const auto log = server().requestsTo("/api/v3/radio/continuacion/*");
        QCOMPARE(log.size(), 1);
        // Compared undecoded: the slash and the space in the id have to arrive as %2F and %20,
        // inside one segment.
        QCOMPARE(log[0].rawPath, QByteArray("/api/v3/radio/continuacion/a%2Fb%20c"));
        QCOMPARE(queryOf(log[0], "limite"), QStringLiteral("150"));
        if (sent < 0) {
            // With nothing to exclude the key is left out, rather than sent empty.
            QVERIFY(!log[0].hasQuery("excludeIds"));
        } else {
            QCOMPARE(queryOf(log[0], "excludeIds"), ids.mid(0, sent).join(','));
        }
        QVERIFY(!more.isEmpty());
        // The -1 marker becomes 0 here, because mid with a length of -1 would take the whole list.
        for (const SongPtr& s : more) QVERIFY(!ids.mid(0, std::max(sent, 0)).contains(s->id));
        // Beyond the cap the server is trusted: it did not hear of those ids.
        if (excluded > sent && sent > 0) QCOMPARE(more.first()->id, ids.at(sent));
    }

    void continuationFailuresGiveNothing_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("status") << 503 << QByteArray();
        QTest::newRow("garbage") << 200 << QByteArray("{no");
        // The lone byte F1 followed by a quote is not valid UTF-8, so this body fails although its
        // JSON structure is complete.
        QTest::newRow("latin-1 bytes") << 200 << QByteArray("{\"canciones\":[{\"id\":1,\"titulo\":\"\xF1\"}]}");
    }
    void continuationFailuresGiveNothing() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        StandinBehaviour b;
        b.status = status;
        b.body = body;
        server().setBehaviour("/api/v3/radio/continuacion/*", b);
        // A failure gives an empty list and throws nothing, so the caller sees the same as when
        // there are no more songs.
        QVERIFY(await(api->getRadioContinuation(bareSong("1"), {})).isEmpty());
    }

    // ---- relation radios ----

    void relationRadioIsCachedThirtyDaysWithoutBlockedSongs() {
        // A fixed clock makes the age of the cache entry exact to the millisecond.
        Clock::setFixedForTests(1'700'000'000'000);
        const QString key = VexaService::relationRadioCacheKey("1", "artista", "1");
        // The key is made of the user, the kind, the id of the artist or genre, and the limit. A
        // change in its form would orphan the entries already stored.
        QCOMPARE(key, QStringLiteral("relation_radio_v2_1_artista_1_150"));
        const SongList first = await(api->getRelationRadio("1", "album"));  // any other kind is "artista"
        // One of these songs is blocked below, and at least one must be left to compare.
        QVERIFY(first.size() >= 2);
        QCOMPARE(server().countRequests("/api/v3/radio/artista/1"), 1);
        QCOMPARE(queryOf(server().requestsTo("/api/v3/radio/artista/1")[0], "limite"), QStringLiteral("150"));
        QVERIFY(PreferencesStore::instance().contains(key));

        // Blocks the first song after the radio was stored with it. The stored list must therefore
        // be filtered when it is read, not just when it is saved.
        api->_saveCache(VexaService::blockedSongsCacheKey("1"), Json::array({toStd(first.first()->id)}));
        // An age of exactly thirty days still counts as fresh, so no second request is made.
        Clock::advanceForTests(30 * kDayMs);
        const SongList cached = await(api->getRelationRadio("1", "artista"));
        QCOMPARE(server().countRequests("/api/v3/radio/artista/1"), 1);
        QCOMPARE(idsOf(cached), idsOf(first.mid(1)));

        // One millisecond past the limit the server is asked again. The list of blocked songs has
        // grown old as well, and still applies to the new answer.
        Clock::advanceForTests(1);
        const SongList fresh = await(api->getRelationRadio("1", "artista"));
        QCOMPARE(server().countRequests("/api/v3/radio/artista/1"), 2);
        QCOMPARE(idsOf(fresh), idsOf(first.mid(1)));
    }

    void relationRadioOfAGenreAndAnEmptyAnswer() {
        const SongList pop = await(api->getRelationRadio("1", "genero"));
        QVERIFY(!pop.isEmpty());
        QCOMPARE(server().countRequests("/api/v3/radio/genero/1"), 1);
        QVERIFY(await(api->getRelationRadio("999", "artista")).isEmpty());
        // An empty answer is not stored. Otherwise one bad moment of the server would leave this
        // radio empty for thirty days.
        QVERIFY(!PreferencesStore::instance().contains(VexaService::relationRadioCacheKey("1", "artista", "999")));
        QVERIFY(await(api->getRelationRadio("999", "artista")).isEmpty());
        QCOMPARE(server().countRequests("/api/v3/radio/artista/999"), 2);  // asked again
    }

    // ---- home radio seeds ----

    void homeRadioSeedsAndTheirCache() {
        const QString path = QStringLiteral("/api/v3/usuario/radios-inicio");
        const Json seeds = await(api->getHomeRadioSeeds("1"));
        QVERIFY(!seeds["artistas"].empty());
        QVERIFY(!seeds["generos"].empty());
        QCOMPARE(queryOf(server().requestsTo(path)[0], "userId"), QStringLiteral("1"));
        // The second call is answered from the cache: the value is the same and the request count
        // stays at one.
        QCOMPARE(await(api->getHomeRadioSeeds("1")), seeds);
        QCOMPARE(server().countRequests(path), 1);

        // A fresh entry with both lists empty is asked again; when that
        // fails the same entry answers.
        const Json empty = {{"artistas", Json::array()}, {"generos", Json::array()}, {"extra", 1}};
        // The "extra" key marks the stored entry. Without it, the entry could not be told from the
        // empty default that is returned when nothing is stored.
        api->_saveCache(VexaService::homeRadioSeedsCacheKey("1"), empty);
        StandinBehaviour down;
        down.status = 500;
        server().setBehaviour(path, down);
        QCOMPARE(await(api->getHomeRadioSeeds("1")), empty);
        QCOMPARE(server().countRequests(path), 2);

        PreferencesStore::instance().remove(VexaService::homeRadioSeedsCacheKey("1"));
        // With no entry to fall back on, the two keys are still there with empty lists, so callers
        // can read them unchecked.
        QCOMPARE(await(api->getHomeRadioSeeds("1")), (Json{{"artistas", Json::array()}, {"generos", Json::array()}}));
    }

    // ---- ratings ----

    void feedbackBodyAndTheDroppedPersonalisedList_data() {
        QTest::addColumn<QString>("songId");
        QTest::addColumn<bool>("liked");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("numeric like") << "42" << true
                                      << QByteArray(R"({"userId":"1","cancionId":42,"valor":1,"origen":"radio"})");
        QTest::newRow("text dislike") << "abc" << false
                                      << QByteArray(R"({"userId":"1","cancionId":"abc","valor":-1,"origen":"radio"})");
    }
    // A rating changes what the personalised list should hold, so an accepted one drops both
    // copies, in memory and in the preferences. The test fills both before it sends the rating.
    void feedbackBodyAndTheDroppedPersonalisedList() {
        QFETCH(QString, songId);
        QFETCH(bool, liked);
        QFETCH(QByteArray, expected);
        auto& prefs = PreferencesStore::instance();
        const QString key = VexaService::personalizedCacheKey("1");
        QCOMPARE(key, QStringLiteral("cache_personalized_random_v1_1"));
        api->_saveCache(key, Json::array());
        VexaService::_personalizedMemorySongs = SongList{bareSong("7")};
        VexaService::_personalizedMemoryTime = 123;
        VexaService::_personalizedMemoryUserId = QStringLiteral("1");

        QVERIFY(await(api->sendRadioFeedback(liked, songId)));
        const auto log = server().requestsTo("/api/v3/radio/feedback");
        QCOMPARE(log.size(), 1);
        // Compared byte for byte, so key order and types count: "42" is sent as a number, "abc"
        // stays text, and a dislike is -1 rather than 0.
        QCOMPARE(log[0].body, expected);
        QCOMPARE(log[0].header("Content-Type"), QByteArray("application/json"));
        // Songs and time are dropped, while the user id stays as it was.
        QVERIFY(!VexaService::_personalizedMemorySongs && !VexaService::_personalizedMemoryTime);
        QCOMPARE(VexaService::_personalizedMemoryUserId, std::optional<QString>("1"));
        // An entry occupies two keys, its value and its time under "_time"; both must go.
        QVERIFY(!prefs.contains(key) && !prefs.contains(key + "_time"));
    }

    void refusedFeedbackKeepsTheList_data() {
        QTest::addColumn<QString>("failure");
        QTest::newRow("status") << "status";
        QTest::newRow("time-out") << "timeout";
        QTest::newRow("signed out") << "signedOut";
    }
    // A rating the server did not accept must not cost the user the stored list.
    void refusedFeedbackKeepsTheList() {
        QFETCH(QString, failure);
        const QString key = VexaService::personalizedCacheKey("1");
        api->_saveCache(key, Json::array());
        StandinBehaviour b;
        if (failure == "status") b.status = 400;
        if (failure == "timeout") {
            Http::setTimeScaleForTests(0.01);
            b.delayMs = 1000;
        }
        server().setBehaviour("/api/v3/radio/feedback", b);
        // Signs out only after the entry is stored under user 1's key. The call then fails before
        // it sends anything, hence the expected count of 0.
        if (failure == "signedOut") await(api->saveAuth(QString(), QString()));
        QVERIFY(!await(api->sendRadioFeedback(true, "42")));
        QCOMPARE(server().countRequests("/api/v3/radio/feedback"), failure == "signedOut" ? 0 : 1);
        QVERIFY(PreferencesStore::instance().contains(key));
    }

    // ---- shuffle ----

    void shuffleQueueGivesACopy() {
        // A single song has one order, so the result must equal the input.
        const SongList one{bareSong("1")};
        QCOMPARE(VexaService::shuffleQueue(one), one);
        SongList many;
        for (int i = 0; i < 60; ++i) many << bareSong(QString::number(i));
        const SongList before = many;
        const SongList shuffled = VexaService::shuffleQueue(many);
        QCOMPARE(many, before);
        QVERIFY(shuffled != many);  // 60! orders: the same one is practically impossible
        // With both id lists sorted, equality shows that no song was lost or doubled. The order is
        // that of text, "10" before "2", which does no harm as both sides use it.
        QStringList a = idsOf(shuffled), b = idsOf(many);
        a.sort();
        b.sort();
        QCOMPARE(a, b);
    }
    // ---- the answers' shapes ----

    // The stand-in's radio answers, read with the client's own calls, carry
    // the keys the player and the home screen read, each of the kind they
    // read it as (see firstMisfitKey): the radios' songs as records, the
    // home's seeds as sent.
    void radioAnswersCarryTheKeysTheScreensRead_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("keys");
        // Each entry is a key and, after the colon, the kind of its value. A song's id is text
        // here because it comes from Song::toJson, while the seeds further down keep the number
        // the server sent.
        const QStringList song{"id:s", "title:s", "artist:s", "album:s", "duration:n", "thumb:s", "mediaKey:s"};
        // A song radio records its songs as found, with their reasons.
        QTest::newRow("song radio") << "song" << song + QStringList{"reasons:a", "reason:s"};
        QTest::newRow("continuation") << "continuation" << song;
        QTest::newRow("artist radio") << "artista" << song;
        QTest::newRow("genre radio") << "genero" << song;
        QTest::newRow("seeds") << "seeds" << QStringList{"artistas:a", "generos:a"};
        QTest::newRow("artist seed") << "artist seed" << QStringList{"id:n", "nombre:s", "imagen_url:s"};
        QTest::newRow("genre seed") << "genre seed" << QStringList{"id:n", "nombre:s"};
    }
    void radioAnswersCarryTheKeysTheScreensRead() {
        QFETCH(QString, answer);
        QFETCH(QStringList, keys);
        // The first song that gives a reason of its own.
        const auto songWithReason = [](const SongList& songs) {
            for (const SongPtr& s : songs)
                if (s->reason && !s->reason->isEmpty()) return s->toJson();
            // Falls back to the first song when none has a reason, and to a null value for an
            // empty list, whose first element must not be read.
            return songs.isEmpty() ? Json() : songs[0]->toJson();
        };
        Json map;
        // Skips the seed at the head, so that the record is one the radio found.
        if (answer == QLatin1String("song")) map = songWithReason(await(api->startRadioCancion(catalogueSong(1), page.data())).mid(1));
        if (answer == QLatin1String("continuation")) map = songWithReason(await(api->getRadioContinuation(catalogueSong(1), {})));
        // The row's name is also the kind passed to the call.
        if (answer == QLatin1String("artista") || answer == QLatin1String("genero"))
            map = songWithReason(await(api->getRelationRadio(QStringLiteral("1"), answer)));
        if (answer == QLatin1String("seeds")) map = await(api->getHomeRadioSeeds("1"));
        if (answer == QLatin1String("artist seed")) map = await(api->getHomeRadioSeeds("1"))["artistas"][0];
        if (answer == QLatin1String("genre seed")) map = await(api->getHomeRadioSeeds("1"))["generos"][0];
        const QString misfit = keyMisfit(map, keys);
        QVERIFY2(misfit.isEmpty(), qPrintable(misfit));
    }
};

// The tests show widgets and so need the full application object that this macro creates. The moc
// file is included below because the class with Q_OBJECT is declared in this source file.
QTEST_MAIN(TestVexaServiceRadio)
#include "tst_vexa_service_radio.moc"
