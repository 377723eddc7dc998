// Radio mode and the A-B loop of the playback controller, over the real
// engine on scripted players and the stand-in's radio endpoints: the radio
// start and queue, the endless extension, the ratings, and the loop's
// minimum, margins, landing point and guard period on the injectable clock.
#include "platform/clock.h"
#include "platform/preferences_store.h"
#include "reproductores/playback_controller.h"
#include "reproductores/playback_hooks.h"
#include "services/network_health_service.h"
#include "services/remote_playback_service.h"
#include "servicios/settings_notifier.h"
#include "support/playback_fixtures.h"
#include "support/recording_engine.h"
#include "support/signed_in.h"
#include "support/test_env.h"
#include "widgets/audio_selector.h"

using namespace playback_fixtures;

namespace {
// The last path segment is the id of the song the continuation starts from. The wildcard lets one
// pattern find the requests whatever that song is, and a test then checks the full path.
const QString kContinuation = QStringLiteral("/api/v3/radio/continuacion/*");
const QString kFeedback = QStringLiteral("/api/v3/radio/feedback");

// Ids count from 1 while indexes count from 0: in numbered(3), q[2] is the song with id "3". The
// tests below rely on that shift when they name a song by index and its id as text.
SongList numbered(int count) {
    SongList out;
    for (int i = 1; i <= count; ++i) out << song(QString::number(i));
    return out;
}

// Keeps the engine calls that start with "seek ", so the loop tests can compare exact lists
// without caring what else the engine was asked to do.
QStringList seeks(const QStringList& ops) { return ops.filter(QRegularExpression("^seek ")); }
}  // namespace

// The controller is one instance for the whole process, so a queue, loop or rating left by one
// test would show up in the next; init() and cleanup() both reset it. Tests act from two sides, by
// calling the controller and by firing events on the engine's active player, then read the
// controller's notifiers and the engine's log of calls.
class TestPlaybackControllerRadio : public QObject {
    Q_OBJECT
    std::unique_ptr<FakeAudioBackend> backend;
    // Borrowed: the global audio service owns the engine once init() has moved it there. Valid
    // until cleanup() clears that global.
    RecordingEngine* engine = nullptr;
    int saves = 0;

    PlaybackController& c() { return PlaybackController::instance(); }
    StandinServer& server() { return TestEnv::server(); }
    // Ids in queue order, joined by commas, so one comparison covers content, order and length. It
    // goes through instance() because c() is not const.
    QString ids() const { return songIdsKey(PlaybackController::instance().queue); }
    // Writes the stored preference, not the controller. Tests set it before they start the queue,
    // since the start itself can already ask for more songs.
    void setInfiniteRadio(bool on) { PreferencesStore::instance().setBool(SettingsNotifier::kInfiniteRadioEnabled, on); }
    // The engine moves to the next song by itself.
    void engineMovesOn() {
        // The clock is fixed in init(), so without this step all song changes of a test would
        // happen at the same instant.
        Clock::advanceForTests(1000);
        engine->active()->fireCompletion();
    }

private Q_SLOTS:
    void initTestCase() { server(); }
    // Runs from the outside in: server and services first, then the controller, a new engine, the
    // hooks and the listeners. A test thus starts signed in, with an empty queue and a working
    // engine whose calls are logged.
    void init() {
        TestEnv::resetAll();
        Http::setTimeScaleForTests(1.0);
        NetworkHealthService::resetForTests();
        RemotePlaybackService::setInstance(nullptr);
        PlaybackController::resetForTests();
        backend = std::make_unique<FakeAudioBackend>();
        auto e = std::make_unique<RecordingEngine>(backend.get());
        // Taken before the move below, which leaves e empty.
        engine = e.get();
        setAudioServiceGlobalForTests(std::move(e));
        QVERIFY(await(initializeAudio()).ok());
        PlaybackHooks::instance() = PlaybackHooks();
        PlaybackHooks::instance().saveQueue = [this](bool) { ++saves; };
        c().initializeListeners();
        // Time stands still from here until a test advances it, which makes the loop's guard
        // period exact to the millisecond.
        Clock::setFixedForTests(1'700'000'000'000);
        signInAs(VexaService::create(), "1");
        // Zeroed last, so that a save made while setting up or signing in is not counted for the
        // test.
        saves = 0;
    }
    // The order follows who uses whom: the controller goes before the engine, the hooks drop the
    // lambda that holds this object, and the backend goes last because the engine was built on a
    // plain pointer to it.
    void cleanup() {
        PlaybackController::resetForTests();
        PlaybackHooks::instance() = PlaybackHooks();
        setAudioServiceGlobalForTests(nullptr);
        engine = nullptr;
        backend.reset();
    }

    // ---- radio start ----

    void radioFromASongPlaysTheServersRadio() {
        const SongPtr seed = song("1");
        // A loop point left from earlier listening, to show below that starting a radio removes
        // it.
        c().setLoopStart(1000);
        await(c().startRadioFromSong(seed, nullptr));
        // The seed plus 100 songs from the server. The seed stays first and is the same object
        // that was passed in, not a second copy from the answer.
        QCOMPARE(c().queue.size(), 101);
        QCOMPARE(c().queue.first(), seed);
        QCOMPARE(c().currentSongNotifier.value(), seed);
        QVERIFY(c().radioModeNotifier.value());
        QVERIFY(c().isPlayingNotifier.value());
        QVERIFY(!c().loopStart);
        // The very first engine call carries the whole queue, starting at index 0; the seed is not
        // played alone first and the rest added later.
        QCOMPARE(engine->ops.first(), "playQueueList " + ids() + " @0");
        QVERIFY(saves >= 1);
    }

    void radioFromASongWhoseServerFailsPlaysTheMix() {
        StandinBehaviour down;
        down.status = 503;
        // Fails the song radio endpoint for whatever seed is asked. The start must then fall back
        // to a mix and still count as a radio.
        server().setBehaviour("/api/v3/radio/cancion/*", down);
        await(c().startRadioFromSong(song("7"), nullptr));
        QCOMPARE(ids(), QStringLiteral("7"));  // the mix of a seed without artist
        QVERIFY(c().radioModeNotifier.value());
        QCOMPARE(engine->ops.first(), QStringLiteral("playQueueList 7 @0"));
    }

    // A repeated id keeps its first place but takes the later song object: 1, 2, 3, 1 (with the
    // new title) and the unplayable 9 become 1, 2, 3, with the retitled song in front.
    void radioQueueKeepsOneEntryPerId() {
        SongList given = numbered(3);
        const SongPtr later = song("1");
        later->title = QStringLiteral("La última");
        Song::Init silent;
        silent.id = QStringLiteral("9");
        given << later << Song::make(silent);  // no media key: left out
        await(c().startRadioQueue(given));
        QCOMPARE(ids(), QStringLiteral("1,2,3"));
        QCOMPARE(c().queue.first(), later);
        QCOMPARE(c().currentIndex, 0);
        QCOMPARE(c().radioFeedbackNotifier.value(), 0);
    }

    // Covers both ways to have nothing to play, a list of unplayable songs and an empty list.
    // Neither may touch the queue, the radio mode or the engine.
    void radioQueueWithoutPlayableSongsChangesNothing() {
        Song::Init silent;
        silent.id = QStringLiteral("9");
        await(c().startRadioQueue(SongList{Song::make(silent)}));
        await(c().startRadioQueue(SongList{}));
        QVERIFY(c().queue.isEmpty());
        QVERIFY(!c().radioModeNotifier.value());
        QVERIFY(engine->ops.isEmpty());
    }

    // ---- endless extension ----

    void extensionWhenFewSongsAreLeft_data() {
        // "Left" counts the songs after the current one once playback is at index 1: 13 songs
        // leave 11 and 12 leave 10. The extension starts at ten or fewer, and not at all with the
        // setting off.
        QTest::addColumn<int>("queueSize");
        QTest::addColumn<bool>("setting");
        QTest::addColumn<int>("requests");
        QTest::newRow("eleven left") << 13 << true << 0;
        QTest::newRow("ten left") << 12 << true << 1;
        QTest::newRow("ten left, setting off") << 12 << false << 0;
    }
    void extensionWhenFewSongsAreLeft() {
        QFETCH(int, queueSize);
        QFETCH(bool, setting);
        QFETCH(int, requests);
        setInfiniteRadio(setting);
        await(c().startRadioQueue(numbered(queueSize)));
        QVERIFY(!c()._isExtendingRadio);
        // At index 0 even the queue of 12 still has 11 songs to go, so starting it asks for
        // nothing.
        QCOMPARE(server().countRequests(kContinuation), 0);
        engineMovesOn();  // now at index 1
        QCOMPARE(c().currentIndex, 1);
        // The flag goes up during the song change itself, as the other branch shows, so its
        // absence here is enough and no waiting is needed.
        if (requests == 0) {
            QVERIFY(!c()._isExtendingRadio);  // no extension started
            QCOMPARE(c().queue.size(), queueSize);
            return;
        }
        QVERIFY(c()._isExtendingRadio);
        // Now at index 2 with nine left, which is again under the limit. The running extension
        // must hold back a second request, so the log below has one entry, and that one names song
        // 2, current at the first change.
        engineMovesOn();  // a second song change while the first request runs
        QVERIFY(waitUntil([&] { return !c()._isExtendingRadio; }));
        const auto log = server().requestsTo(kContinuation);
        QCOMPARE(log.size(), 1);
        QCOMPARE(log[0].path, QStringLiteral("/api/v3/radio/continuacion/2"));
        // The whole queue is sent as excluded, played songs included, so that the server does not
        // offer them again.
        QCOMPARE(log[0].queryValue("excludeIds"), songIdsKey(numbered(queueSize)));
        // The 25 new songs go behind the old ones: 12 become 37, and the first new one sits at
        // index 12, the old length.
        QCOMPARE(c().queue.size(), queueSize + 25);
        QCOMPARE(c().queue.at(queueSize)->id, QStringLiteral("1001"));
        QVERIFY(engine->ops.last().startsWith("updateQueue ") && engine->ops.last().endsWith(" keep"));
        QCOMPARE(c().queueNotifier.value().size(), queueSize + 25);
    }

    void continuationOfQueuedSongsOnlyChangesNothing() {
        setInfiniteRadio(true);
        StandinBehaviour b;
        b.status = 200;
        b.body = R"({"canciones":[{"id":1,"audio_url":"/media/canciones/1.mp3"},{"id":2,"audio_url":"/media/canciones/2.mp3"}]})";
        server().setBehaviour(kContinuation, b);
        await(c().startRadioQueue(numbered(5)));  // four left: asks at once
        // Both conditions are needed: the flag alone is also down before an extension starts, and
        // the count alone can be reached while the answer is still on its way.
        QVERIFY(waitUntil([&] { return !c()._isExtendingRadio && server().countRequests(kContinuation) == 1; }));
        saves = 0;
        QCOMPARE(ids(), songIdsKey(numbered(5)));
        QCOMPARE(saves, 0);
    }

    void failedEngineUpdateKeepsTheNewSongs() {
        setInfiniteRadio(true);
        // The engine refuses the first updateQueue. The controller's own queue must grow all the
        // same, from 3 to 3 + 25 = 28 songs.
        engine->failOnce.insert("updateQueue");
        await(c().startRadioQueue(numbered(3)));
        QVERIFY(waitUntil([&] { return c().queue.size() == 28 && !c()._isExtendingRadio; }));
        QVERIFY(engine->ops.contains("updateQueue FAILED"));
    }

    // ---- ratings ----

    void likeIsRememberedForTheSong() {
        // A rating goes to three places: the notifier for the song on screen, the snapshot keyed
        // by song id, and the server as "valor".
        await(c().startRadioQueue(numbered(3)));
        QVERIFY(await(c().rateCurrentRadio(true)));
        QCOMPARE(c().radioFeedbackNotifier.value(), 1);
        QCOMPARE(c().radioFeedbackSnapshot(), (QHash<QString, int>{{"1", 1}}));
        // The default of 0 differs from the expected 1, so a request without the field fails here.
        QCOMPARE(server().requestsTo(kFeedback).at(0).json()->value("valor", 0), 1);
        engineMovesOn();
        QCOMPARE(c().radioFeedbackNotifier.value(), 0);  // the next song has no rating
        QCOMPARE(ids(), QStringLiteral("1,2,3"));
    }

    void dislikeOnTheLastSongPlaysTheOneBefore() {
        const SongList q = numbered(3);
        await(c().startRadioQueue(q));
        await(c().playSong(q[2], 2));
        // playSong without a list moves within the radio's queue and leaves radio mode on.
        QVERIFY(c().radioModeNotifier.value());
        QVERIFY(await(c().rateCurrentRadio(false)));
        // The disliked song leaves the queue. It was at index 2 of 3, so nothing follows it and
        // playback steps back to index 1.
        QCOMPARE(ids(), QStringLiteral("1,2"));
        QCOMPARE(c().currentSongNotifier.value(), q[1]);
        QVERIFY(c().radioModeNotifier.value());
        // The rating outlives the song's place in the queue, since it is kept by id.
        QCOMPARE(c().radioFeedbackSnapshot().value("3"), -1);
    }

    void dislikeInTheMiddlePlaysTheNextSong() {
        const SongList q = numbered(4);
        await(c().startRadioQueue(q));
        await(c().playSong(q[1], 1));
        QVERIFY(await(c().rateCurrentRadio(false)));
        // With index 1 removed, song 3 moves into that place and plays next.
        QCOMPARE(ids(), QStringLiteral("1,3,4"));
        QCOMPARE(c().currentSongNotifier.value(), q[2]);
    }

    // With nothing else to play, the queue empties and radio mode ends, but the song goes on to
    // its end: it stays current and the engine gets no call at all.
    void dislikeOnARadioOfOneSongEndsTheRadio() {
        const SongPtr only = song("5");
        await(c().startRadioQueue(SongList{only}));
        engine->ops.clear();
        QVERIFY(await(c().rateCurrentRadio(false)));
        QVERIFY(c().queue.isEmpty());
        QVERIFY(c().queueNotifier.value().isEmpty());
        QVERIFY(!c().radioModeNotifier.value());
        QCOMPARE(c().currentSongNotifier.value(), only);
        QVERIFY(engine->ops.isEmpty());
        QVERIFY(engine->isPlaying);
    }

    // Two refusals with the same result, false. Outside a radio the server is not even asked;
    // inside one, a failed request leaves the queue, the shown rating and the snapshot as they
    // were, so a dislike the server did not take removes no song.
    void ratingOutsideRadioOrRefusedChangesNothing() {
        const SongList q = numbered(2);
        await(c().playSong(q[0], 0, q));
        QVERIFY(!await(c().rateCurrentRadio(true)));
        QCOMPARE(server().countRequests(kFeedback), 0);

        await(c().startRadioQueue(q));
        StandinBehaviour refused;
        refused.status = 500;
        server().setBehaviour(kFeedback, refused);
        QVERIFY(!await(c().rateCurrentRadio(false)));
        QCOMPARE(ids(), QStringLiteral("1,2"));
        QCOMPARE(c().radioFeedbackNotifier.value(), 0);
        QVERIFY(c().radioFeedbackSnapshot().isEmpty());
    }

    void restoredRatingsShowOnTheirSongs() {
        // Restored before any queue exists: ratings are matched by id when their song becomes
        // current. An empty map, as at the end, forgets them all.
        c().restoreRadioFeedback({{"2", -1}, {"3", 1}});
        QCOMPARE(c().radioFeedbackSnapshot(), (QHash<QString, int>{{"2", -1}, {"3", 1}}));
        await(c().startRadioQueue(numbered(3)));
        engineMovesOn();
        QCOMPARE(c().radioFeedbackNotifier.value(), -1);
        engineMovesOn();
        QCOMPARE(c().radioFeedbackNotifier.value(), 1);
        c().restoreRadioFeedback({});
        QVERIFY(c().radioFeedbackSnapshot().isEmpty());
    }

    // ---- A-B loop ----

    void loopMinimumLength_data() {
        // The limit of 300 ms is inclusive: 10299 - 10000 = 299 stays off and 300 turns the loop
        // on. Points in the wrong order are not swapped; they just give no loop.
        QTest::addColumn<qint64>("a");
        QTest::addColumn<qint64>("b");
        QTest::addColumn<bool>("active");
        QTest::newRow("200 ms") << 10000LL << 10200LL << false;
        QTest::newRow("299 ms") << 10000LL << 10299LL << false;
        QTest::newRow("300 ms") << 10000LL << 10300LL << true;
        QTest::newRow("B before A") << 10300LL << 10000LL << false;
    }
    void loopMinimumLength() {
        QFETCH(qint64, a);
        QFETCH(qint64, b);
        QFETCH(bool, active);
        c().setLoopStart(a);
        c().setLoopEnd(b);
        QCOMPARE(c().loopActiveNotifier.value(), active);
        QCOMPARE(c().loopStartNotifier.value(), std::optional<qint64>(a));  // the points stay published
        QCOMPARE(c().loopEndNotifier.value(), std::optional<qint64>(b));
        // Without this the second pass would start with both points set, and setting B first would
        // not be tested.
        c().clearLoop();
        c().setLoopEnd(b);  // the other order
        c().setLoopStart(a);
        QCOMPARE(c().loopActiveNotifier.value(), active);
    }

    void loopJumpsBackBeforeB_data() {
        // A is at 10000, so the row names are the loop's length, B minus A. Under 2 s the margin
        // is 120 ms, from 2 s to under 5 s it is 180, and from 5 s on it is 250.
        QTest::addColumn<qint64>("b");
        QTest::addColumn<qint64>("margin");
        QTest::newRow("1 s") << 11000LL << 120LL;
        QTest::newRow("just under 2 s") << 11999LL << 120LL;
        QTest::newRow("2 s") << 12000LL << 180LL;
        QTest::newRow("just under 5 s") << 14999LL << 180LL;
        QTest::newRow("5 s") << 15000LL << 250LL;
        QTest::newRow("10 s") << 20000LL << 250LL;
    }
    void loopJumpsBackBeforeB() {
        QFETCH(qint64, b);
        QFETCH(qint64, margin);
        const SongList q = numbered(2);
        await(c().playSong(q[0], 0, q));
        c().setLoopStart(10000);
        c().setLoopEnd(b);
        engine->ops.clear();
        // One millisecond short of the margin, then exactly on it. For B at 11000 these are 10879,
        // which plays on, and 10880, which jumps.
        engine->active()->firePosition(b - margin - 1);
        QVERIFY(seeks(engine->ops).isEmpty());
        engine->active()->firePosition(b - margin);
        QVERIFY(waitUntil([&] { return !seeks(engine->ops).isEmpty(); }));
        // The landing point is 10 ms after A. Comparing the whole list also shows that the earlier
        // position caused no seek that arrived late.
        QCOMPARE(seeks(engine->ops), QStringList{"seek 10010"});
        QCOMPARE(c().positionNotifier.value(), 10010);
    }

    void loopGuardPeriod() {
        const SongList q = numbered(2);
        await(c().playSong(q[0], 0, q));
        c().setLoopStart(10000);
        // A loop of 10 s has a margin of 250 ms, so the three positions below, all past 19750,
        // would each jump if there were no guard. At 0 ms the first one does, at 299 ms the second
        // is ignored, and at 300 ms the third jumps again.
        c().setLoopEnd(20000);
        engine->ops.clear();
        engine->active()->firePosition(19800);
        Clock::advanceForTests(299);
        engine->active()->firePosition(19900);  // within the guard: no second jump
        Clock::advanceForTests(1);
        engine->active()->firePosition(19950);
        QVERIFY(waitUntil([&] { return seeks(engine->ops).size() == 2; }));
        QCOMPARE(seeks(engine->ops), (QStringList{"seek 10010", "seek 10010"}));
    }

    void loopIsClearedByTheUsersMovesOnly_data() {
        QTest::addColumn<QString>("move");
        QTest::addColumn<bool>("kept");
        QTest::newRow("song ends by itself") << "end" << true;
        QTest::newRow("next") << "next" << false;
        QTest::newRow("previous") << "previous" << false;
        QTest::newRow("play a song") << "play" << false;
        QTest::newRow("radio queue") << "radio" << false;
    }
    void loopIsClearedByTheUsersMovesOnly() {
        QFETCH(QString, move);
        QFETCH(bool, kept);
        const SongList q = numbered(3);
        // Starts in the middle of three songs, so that both next and previous have somewhere to
        // go.
        await(c().playSong(q[1], 1, q));
        c().setLoopStart(10000);
        c().setLoopEnd(20000);
        if (move == "end") engineMovesOn();
        if (move == "next") await(c().next());
        if (move == "previous") await(c().previous());
        if (move == "play") await(c().playSong(q[0], 0));
        if (move == "radio") await(c().startRadioQueue(numbered(2)));
        // Active flag, start field and end notifier are checked together, because a loop must be
        // kept or dropped as a whole.
        QCOMPARE(c().loopActiveNotifier.value(), kept);
        QCOMPARE(c().loopStart.has_value(), kept);
        QCOMPARE(c().loopEndNotifier.value().has_value(), kept);
    }
};

QTEST_MAIN(TestPlaybackControllerRadio)
#include "tst_playback_controller_radio.moc"
