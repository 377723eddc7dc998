// The engine's crossfade on scripted fake players, with the fade's steps
// delivered by the test: when a fade starts, how the two volumes move, the
// swap at its end, and everything that cancels, holds or redirects a fade.
#include "platform/step_timer.h"
#include "support/fake_audio_player.h"
#include "support/log_capture.h"
#include "support/playback_fixtures.h"
#include "support/test_env.h"
#include "widgets/audio_pc.h"

#include <QSignalSpy>
#include <cmath>

using namespace playback_fixtures;

namespace {
// Length each test's fake player reports. It exceeds the longest remaining time used here, 30500
// ms, so the reported positions stay positive: 60000 - 30500 = 29500.
constexpr qint64 kSongMs = 60000;
}

// Each test function, and each data row of one, gets its own engine, fake backend and step timer
// from init(). Nothing moves by itself: a test reports duration and position through the active
// fake player to start a fade, then fires steps to advance it, 50 ms of fade per step whatever the
// real time.
class TestAudioPcCrossfade : public QObject {
    Q_OBJECT
    std::unique_ptr<FakeAudioBackend> backend;
    std::unique_ptr<PcAudioService> engine;
    // Borrowed pointer into the timer handed to the engine in init(). It is valid only while that
    // engine lives, so it must not be used after cleanup() resets the engine.
    ManualStepTimer* steps = nullptr;
    SongList q;

    // The cast holds because the engine is built on the fake backend's factory. The answer changes
    // over time: during a fade this is still the outgoing player, and after the swap it is the
    // former standby. Tests that look at both players across a swap therefore keep their own
    // outgoing and incoming pointers.
    FakeAudioPlayer* active() { return static_cast<FakeAudioPlayer*>(engine->activePlayer()); }
    FakeAudioPlayer* standby() { return static_cast<FakeAudioPlayer*>(engine->standbyPlayer()); }

    // Plays the queue from `index` with a fade length of `seconds` and brings
    // the active song to `remainingMs` before its end.
    void playTo(qint64 remainingMs, int seconds = 5, int index = 0) {
        await(engine->setCrossfadeDuration(seconds * 1000));
        QVERIFY(await(engine->playQueueList(q, index)).ok());
        // The duration has to come before the position, because the remaining time is worked out
        // from both. For 3000 ms remaining the position is 57000; a length of 5 s then starts the
        // fade on that one event.
        active()->fireDuration(kSongMs);
        active()->firePosition(kSongMs - remainingMs);
    }
    // Steps until the fade is over; answers how many it took.
    int runToEnd() {
        int n = 0;
        // fire() answers false when no step is due, for instance while a fade is held, so the loop
        // cannot spin forever on a fade that has stopped advancing.
        while (engine->isCrossfading() && steps->fire()) {
            ++n;
            QCoreApplication::processEvents();
        }
        // The last step may leave the swap to finish through the event loop, so the end is waited
        // for rather than assumed. The wait's outcome is not checked here; callers assert the
        // final state themselves.
        waitUntil([this] { return !engine->isCrossfading(); });
        return n;
    }

private Q_SLOTS:
    void initTestCase() { TestEnv::server(); }
    void init() {
        TestEnv::resetAll();
        backend = std::make_unique<FakeAudioBackend>();
        engine = std::make_unique<PcAudioService>(backend->factory());
        auto timer = std::make_unique<ManualStepTimer>();
        // The raw pointer is taken before the move, since the unique_ptr is empty afterwards.
        steps = timer.get();
        engine->setCrossfadeStepTimer(std::move(timer));
        QVERIFY(await(engine->init()).ok());
        // Ids follow the positions, so index i holds id i + 1. Several expectations rely on this,
        // such as id "2" standing for index 1.
        q = songs({"1", "2", "3"});
    }
    void cleanup() {
        // The engine goes first because it was built on the backend's factory. The member order
        // gives the same sequence if the fixture is destroyed without cleanup.
        engine.reset();
        backend.reset();
    }

    void fadeStartsWhenTheRemainingTimeReachesTheLength() {
        await(engine->setCrossfadeDuration(5000));
        await(engine->playQueueList(q, 0));
        active()->fireDuration(kSongMs);
        // One millisecond more than the length must not fade; the next position, with exactly 5000
        // ms left, must. The limit is thus inclusive.
        active()->firePosition(kSongMs - 5001);
        QVERIFY(!engine->isCrossfading());
        FakeAudioPlayer* outgoing = active();
        FakeAudioPlayer* incoming = standby();
        // Forgets the loads made while starting and priming, so that the check below sees only
        // what the fade itself loads.
        backend->calls.clear();
        LogCapture log;
        active()->firePosition(kSongMs - 5000);
        QVERIFY(engine->isCrossfading());
        // The standby player was primed with the target: no reload.
        QVERIFY(backend->callsOf(".setSource").isEmpty());
        QCOMPARE(incoming->state(), AudioPlayerState::playing);
        QCOMPARE(incoming->volume(), 0.0);
        QCOMPARE(outgoing->state(), AudioPlayerState::playing);
        // The screens show the incoming song from here on.
        QCOMPARE(engine->currentSongNotifier.value(), q[1]);
        QCOMPARE(engine->positionNotifier.value(), 0);
        // The published song and the engine's index part ways during a fade: the notifier already
        // holds q[1], while the index stays on the outgoing song until the swap.
        QCOMPARE(engine->engineCurrentIndex(), 0);
        // 180 ms less than the 5000 ms left, so the fade is over before the outgoing song runs
        // out: 97 steps of 50 ms take 4850 ms.
        QCOMPARE(engine->crossfadeLengthMs(), 4820);
        QVERIFY(steps->isActive());
        QCOMPARE(steps->periodMs(), 50);
        QCOMPARE(log.startingWith("Crossfade escritorio iniciado: "),
                 QStringList{QStringLiteral("Crossfade escritorio iniciado: 5 s")});
        // The incoming player is followed now; the outgoing one's events are not.
        incoming->firePosition(700);
        QCOMPARE(engine->positionNotifier.value(), 700);
        outgoing->firePosition(kSongMs - 4000);
        QCOMPARE(engine->positionNotifier.value(), 700);
        outgoing->fireCompletion();
        // Gives a queued reaction to the completion the chance to run. Without it the next check
        // could pass before an unwanted advance had happened.
        QCoreApplication::processEvents();
        QVERIFY(engine->isCrossfading());
    }

    void noFadeWhere_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("repeat");
        QTest::addColumn<bool>("paused");
        QTest::addColumn<bool>("fades");
        // The mode travels as an int because that is the column's declared type; the test casts it
        // back.
        QTest::newRow("last song, repeat none") << 2 << int(RepeatMode::none) << false << false;
        QTest::newRow("last song, repeat all") << 2 << int(RepeatMode::all) << false << true;
        QTest::newRow("repeat one") << 0 << int(RepeatMode::one) << false << false;
        QTest::newRow("paused") << 0 << int(RepeatMode::none) << true << false;
        QTest::newRow("playing, next song") << 0 << int(RepeatMode::none) << false << true;
    }
    void noFadeWhere() {
        QFETCH(int, index);
        QFETCH(int, repeat);
        QFETCH(bool, paused);
        QFETCH(bool, fades);
        engine->repeatMode = RepeatMode(repeat);
        await(engine->setCrossfadeDuration(5000));
        await(engine->playQueueList(q, index));
        if (paused) await(engine->togglePlayPause());
        active()->fireDuration(kSongMs);
        // 3000 ms left is well inside the 5 s length, so timing alone would allow a fade in every
        // row. The outcome then depends on queue position, repeat mode and pause.
        active()->firePosition(kSongMs - 3000);
        QCOMPARE(engine->isCrossfading(), fades);
        // The modulo covers the wrap under repeat all: from index 2 of 3 songs, (2 + 1) % 3 gives
        // 0, the first song.
        if (fades) QCOMPARE(engine->currentSongNotifier.value(), q[(index + 1) % q.size()]);
    }

    void lengthZeroOrNoDurationNeverFades() {
        playTo(3000, 0);
        QVERIFY(!engine->isCrossfading());
        await(engine->setCrossfadeDuration(5000));
        // Replaces the known 60000 ms before the position arrives. With that duration still in
        // place, 3000 ms left and a length of 5 s would start a fade.
        active()->fireDuration(0);
        active()->firePosition(kSongMs - 3000);
        QVERIFY(!engine->isCrossfading());
    }

    void volumesStepLinearlyAndTheSwapPublishesTheIncomingSong() {
        await(engine->setVolume(0.8));
        playTo(5000);
        FakeAudioPlayer* outgoing = active();
        FakeAudioPlayer* incoming = standby();
        const double length = 4820;
        for (int k = 1; k <= 10; ++k) {
            QVERIFY(steps->fire());
            // Share of the fade already done. At the first step t = 50 / 4820, about 0.0104, so
            // with a user volume of 0.8 the outgoing player is near 0.7917 and the incoming near
            // 0.0083. The two always add up to the user volume.
            const double t = k * 50 / length;
            QVERIFY(std::abs(outgoing->volume() - 0.8 * (1 - t)) < 1e-9);
            QVERIFY(std::abs(incoming->volume() - 0.8 * t) < 1e-9);
        }
        // A change of the user volume applies from now on, to both shares.
        await(engine->setVolume(0.4));
        // The progress is kept and only the scale changes: ten steps are 500 of 4820 ms, so 0.4
        // splits into about 0.3585 and 0.0415.
        QVERIFY(std::abs(outgoing->volume() - 0.4 * (1 - 500 / length)) < 1e-9);
        QVERIFY(std::abs(incoming->volume() - 0.4 * 500 / length) < 1e-9);
        QCOMPARE(engine->volumeNotifier.value(), 0.4);
        // Created after the fade has started, so the publication of q[1] at the start is not
        // counted. A count of 0 later means the swap does not announce the same song twice.
        QSignalSpy songs(&engine->currentSongNotifier, &NotifierBase::changed);
        incoming->fireDuration(kSongMs);
        incoming->firePosition(4850);
        // Ten steps were fired above. 96 steps reach only 4800 ms, short of 4820, so the 97th ends
        // the fade.
        QCOMPARE(10 + runToEnd(), 97);  // ceil(4820 / 50)
        QVERIFY(!engine->isCrossfading());
        QCOMPARE(active(), incoming);
        QCOMPARE(standby(), outgoing);
        QCOMPARE(outgoing->state(), AudioPlayerState::stopped);
        QCOMPARE(incoming->volume(), 0.4);
        QCOMPARE(engine->engineCurrentIndex(), 1);
        QCOMPARE(engine->currentSongNotifier.value(), q[1]);
        QCOMPARE(songs.count(), 0);  // it was already the published song
        QCOMPARE(engine->positionNotifier.value(), 4850);
        QCOMPARE(engine->durationNotifier.value(), kSongMs);
        QVERIFY(engine->isPlaying);
        QVERIFY(!steps->isActive());
        // The next song is primed on the player that went silent.
        QTRY_COMPARE(engine->primedSongId().value_or(""), QStringLiteral("3"));
        QCOMPARE(standby()->volume(), 0.0);
    }

    void fadeLength_data() {
        QTest::addColumn<qint64>("remaining");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<qint64>("length");
        QTest::addColumn<int>("steps");
        // The fade is shorter than what remains by 180 ms in the long rows, by 66 ms for 200 ms
        // left and by 60 ms for 90 ms left. With 50 ms left the result is held at 1 ms, so a fade
        // never has a length of zero. The step count is the length divided by 50, rounded up: 8020
        // / 50 = 160.4 gives 161.
        QTest::newRow("song shorter than the length") << qint64(8200) << 10 << qint64(8020) << 161;
        QTest::newRow("200 ms left") << qint64(200) << 5 << qint64(134) << 3;
        QTest::newRow("90 ms left") << qint64(90) << 5 << qint64(30) << 1;
        QTest::newRow("50 ms left") << qint64(50) << 5 << qint64(1) << 1;
        QTest::newRow("long song, full length") << qint64(30000) << 30 << qint64(29820) << 597;
    }
    void fadeLength() {
        QFETCH(qint64, remaining);
        QFETCH(int, seconds);
        QFETCH(qint64, length);
        // This local hides the timer member of the same name within this function; runToEnd()
        // still uses the member.
        QFETCH(int, steps);
        QCOMPARE(PcAudioService::fadeLengthFor(remaining, seconds * 1000), length);
        playTo(remaining, seconds);
        QVERIFY(engine->isCrossfading());
        QCOMPARE(engine->crossfadeLengthMs(), length);
        QCOMPARE(runToEnd(), steps);
        QVERIFY(!engine->isCrossfading());
        QCOMPARE(engine->currentSongNotifier.value(), q[1]);
    }

    void lengthIsWholeSecondsUpToThirty_data() {
        QTest::addColumn<qint64>("setMs");
        QTest::addColumn<qint64>("remaining");
        QTest::addColumn<bool>("fades");
        // The rows come in pairs around the effective length. If 2900 ms were used as given, 2500
        // ms left would fade; it does not, while 2000 ms left does. In the same way 30500 ms left
        // shows the cap at 30 s.
        QTest::newRow("2.9 s is 2 s") << qint64(2900) << qint64(2500) << false;
        QTest::newRow("2.9 s is 2 s, 2 s left") << qint64(2900) << qint64(2000) << true;
        QTest::newRow("45 s is 30 s") << qint64(45000) << qint64(30500) << false;
        QTest::newRow("45 s is 30 s, 30 s left") << qint64(45000) << qint64(30000) << true;
    }
    void lengthIsWholeSecondsUpToThirty() {
        QFETCH(qint64, setMs);
        QFETCH(qint64, remaining);
        QFETCH(bool, fades);
        await(engine->setCrossfadeDuration(setMs));
        await(engine->playQueueList(q, 0));
        active()->fireDuration(kSongMs);
        active()->firePosition(kSongMs - remaining);
        QCOMPARE(engine->isCrossfading(), fades);
    }

    void repositioningCancelsTheFade_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("current");
        // The second value is the id expected to be current afterwards. "1" also selects the
        // branch of checks in which the outgoing song carries on.
        QTest::newRow("seek") << "seek" << "1";
        QTest::newRow("skip") << "skipNext" << "2";
        QTest::newRow("new start") << "playQueueList" << "3";
        QTest::newRow("song at index") << "playSongAtIndex" << "3";
        QTest::newRow("length zero") << "lengthZero" << "1";
    }
    void repositioningCancelsTheFade() {
        QFETCH(QString, operation);
        QFETCH(QString, current);
        playTo(4000);
        FakeAudioPlayer* outgoing = active();
        FakeAudioPlayer* incoming = standby();
        // Brings the fade to 1000 of 3820 ms, leaving the outgoing player near 0.74 and the
        // incoming near 0.26. The later checks for 1.0 and 0.0 then prove that the volumes were
        // really reset.
        for (int i = 0; i < 20; ++i) steps->fire();
        // Not published during the fade, but not lost either: the length zero row expects this
        // very position, 57000, once the outgoing song is current again.
        outgoing->firePosition(kSongMs - 3000);  // ignored while fading
        if (operation == "seek") QVERIFY(await(engine->seek(12000)).ok());
        else if (operation == "skipNext") QVERIFY(await(engine->skipNext()).ok());
        else if (operation == "playQueueList") QVERIFY(await(engine->playQueueList(q, 2)).ok());
        else if (operation == "playSongAtIndex") QVERIFY(await(engine->playSongAtIndex(2)).ok());
        else await(engine->setCrossfadeDuration(0));
        QVERIFY(!engine->isCrossfading());
        QVERIFY(!steps->isActive());
        QCOMPARE(engine->currentSongNotifier.value()->id, current);
        if (current == "1") {
            // The outgoing song stays, at full volume, with its own position.
            QCOMPARE(active(), outgoing);
            QCOMPARE(outgoing->volume(), 1.0);
            QCOMPARE(outgoing->state(), AudioPlayerState::playing);
            QCOMPARE(incoming->state(), AudioPlayerState::stopped);
            QCOMPARE(incoming->volume(), 0.0);
            QCOMPARE(engine->engineCurrentIndex(), 0);
            QCOMPARE(engine->positionNotifier.value(), operation == "seek" ? 12000 : kSongMs - 3000);
            QCOMPARE(engine->durationNotifier.value(), kSongMs);
        } else {
            QCOMPARE(engine->engineCurrentIndex(), current.toInt() - 1);
            QCOMPARE(active()->state(), AudioPlayerState::playing);
            QCOMPARE(active()->volume(), 1.0);
            // The standby player may be stopped or already primed with another song at this point,
            // so only playing is ruled out.
            QVERIFY(standby()->state() != AudioPlayerState::playing);
        }
        // A step of the cancelled fade that was still due does nothing.
        QVERIFY(!steps->fire());
    }

    void pauseHoldsTheFadeOnBothPlayers() {
        playTo(3000);
        FakeAudioPlayer* outgoing = active();
        FakeAudioPlayer* incoming = standby();
        // Ten steps of 50 ms put the fade at 500 ms, the elapsed time expected both during the
        // hold and as the starting point after it.
        for (int i = 0; i < 10; ++i) steps->fire();
        const double outVolume = outgoing->volume();
        const double inVolume = incoming->volume();
        QVERIFY(await(engine->togglePlayPause()).ok());
        QCOMPARE(outgoing->state(), AudioPlayerState::paused);
        QCOMPARE(incoming->state(), AudioPlayerState::paused);
        QVERIFY(!engine->isPlaying);
        QVERIFY(!engine->isPlayingNotifier.value());
        QVERIFY(engine->isCrossfadeHeld());
        // No step comes while held: the volumes stay where they were.
        QVERIFY(!steps->fire());
        QCOMPARE(outgoing->volume(), outVolume);
        QCOMPARE(incoming->volume(), inVolume);
        QCOMPARE(engine->crossfadeElapsedMs(), 500);
        QVERIFY(engine->isCrossfading());
        // Resuming continues the same fade from where it stood.
        QVERIFY(await(engine->togglePlayPause()).ok());
        QCOMPARE(outgoing->state(), AudioPlayerState::playing);
        QCOMPARE(incoming->state(), AudioPlayerState::playing);
        QVERIFY(engine->isPlaying);
        QVERIFY(steps->fire());
        QCOMPARE(engine->crossfadeElapsedMs(), 550);
        runToEnd();
        QCOMPARE(active(), incoming);
        QCOMPARE(engine->currentSongNotifier.value(), q[1]);
        QVERIFY(engine->isPlaying);
    }

    void queueUpdateDuringAFadeFindsTheSongsById_data() {
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<bool>("keepsFading");
        QTest::addColumn<QString>("finalSong");
        QTest::addColumn<int>("finalIndex");
        // Columns are the new queue, whether the fade survives, and the song and index at the end.
        // Losing the outgoing song does not stop a fade; losing the incoming one does. In the
        // reordered row song 2 moves from index 1 to 2, and the swap must land on 2.
        QTest::newRow("reordered") << QStringList{"3", "1", "2"} << true << "2" << 2;
        QTest::newRow("outgoing removed") << QStringList{"2", "3"} << true << "2" << 0;
        QTest::newRow("incoming removed") << QStringList{"1", "3"} << false << "1" << 0;
        QTest::newRow("incoming removed, outgoing moved") << QStringList{"3", "1"} << false << "1" << 1;
        QTest::newRow("both removed") << QStringList{"3"} << false << "1" << 0;
    }
    void queueUpdateDuringAFadeFindsTheSongsById() {
        QFETCH(QStringList, ids);
        QFETCH(bool, keepsFading);
        QFETCH(QString, finalSong);
        QFETCH(int, finalIndex);
        playTo(3000);
        FakeAudioPlayer* outgoing = active();
        for (int i = 0; i < 5; ++i) steps->fire();
        SongList edited;
        // Takes the same song objects from q. Each id in the rows must exist there, since the
        // index found is used without a check.
        for (const QString& id : ids) edited << q[indexOfSongId(q, id)];
        // The index passed is 0 in every row, even where another song sits there. With the queue
        // 3, 1 the current song is still 1 at index 1, so the engine goes by id and not by this
        // argument.
        QVERIFY(await(engine->updateQueue(edited, 0)).ok());
        QCOMPARE(engine->isCrossfading(), keepsFading);
        if (keepsFading) {
            QCOMPARE(engine->currentSongNotifier.value()->id, QStringLiteral("2"));
            runToEnd();
        } else {
            // The outgoing song, which goes on sounding, is current again.
            QCOMPARE(active(), outgoing);
            QCOMPARE(outgoing->state(), AudioPlayerState::playing);
            QCOMPARE(standby()->state(), AudioPlayerState::stopped);
        }
        QCOMPARE(engine->currentSongNotifier.value()->id, finalSong);
        // With both songs removed, song 1 goes on sounding without a place in the queue, so there
        // is no index to compare.
        if (ids.contains(finalSong)) QCOMPARE(engine->engineCurrentIndex(), finalIndex);
    }

    void incomingSongThatCannotStartCancelsTheFade() {
        await(engine->setCrossfadeDuration(5000));
        await(engine->playQueueList(q, 0));
        active()->fireDuration(kSongMs);
        // Set after the queue has started, so the rejection falls on the incoming player. This is
        // why the test spells out the start instead of using playTo().
        backend->failResume = true;
        LogCapture log;
        active()->firePosition(kSongMs - 3000);
        // The rejection reaches the engine asynchronously, so the cancellation is waited for.
        QTRY_VERIFY(!engine->isCrossfading());
        // Lifted before the completion further down, whose move to the next song must be able to
        // start a player.
        backend->failResume = false;
        QCOMPARE(log.startingWith("No se pudo iniciar crossfade de escritorio: "),
                 QStringList{QStringLiteral("No se pudo iniciar crossfade de escritorio: resume rechazado")});
        QCOMPARE(engine->currentSongNotifier.value(), q[0]);
        QCOMPARE(engine->positionNotifier.value(), kSongMs - 3000);
        QCOMPARE(active()->volume(), 1.0);
        QCOMPARE(active()->state(), AudioPlayerState::playing);
        QCOMPARE(standby()->volume(), 0.0);
        QVERIFY(!steps->isActive());
        // Its end of track follows the normal rules again.
        active()->fireCompletion();
        QTRY_COMPARE(engine->engineCurrentIndex(), 1);
        QCOMPARE(engine->currentSongNotifier.value(), q[1]);
    }

    void unprimedTargetIsLoadedForTheFade() {
        await(engine->setCrossfadeDuration(5000));
        await(engine->playQueueList(q, 0));
        // Waits until song 2 is really primed. Otherwise the standby player might hold nothing
        // yet, and the case of a wrong song on standby would not be tested.
        QTRY_COMPARE(engine->primedSongId().value_or(""), QStringLiteral("2"));
        // The next song is now one the standby player does not hold.
        await(engine->updateQueue(SongList{q[0], q[2], q[1]}, 0));
        backend->calls.clear();
        active()->fireDuration(kSongMs);
        active()->firePosition(kSongMs - 3000);
        // Unlike a primed target, which fades within the position event itself, this one has to be
        // loaded first, so the start is waited for.
        QTRY_VERIFY(engine->isCrossfading());
        QCOMPARE(engine->currentSongNotifier.value(), q[2]);
        QCOMPARE(backend->callsOf(".setSource").size(), 1);
        QVERIFY(standby()->source().contains(QLatin1String("/canciones/3.")));
        QCOMPARE(standby()->state(), AudioPlayerState::playing);
        // The standby player is now sounding in the fade, so it no longer counts as primed for a
        // later song.
        QVERIFY(!engine->primedSongId());
        runToEnd();
        QCOMPARE(engine->currentSongNotifier.value(), q[2]);
        // Index 1 in the updated order 1, 3, 2, where song 3 now stands.
        QCOMPARE(engine->engineCurrentIndex(), 1);
    }
};

// No window system is needed, as the players are fakes. The QCoreApplication created here still
// supplies the event loop that processEvents() and the QTRY macros depend on.
QTEST_GUILESS_MAIN(TestAudioPcCrossfade)
#include "tst_audio_pc_crossfade.moc"
