// The two-player engine driven through the scripted fake player: priming,
// gapless swap, end-of-track handling, the start routine's retries, queue
// updates and the MIME types of stream URLs.
#include "platform/clock.h"
#include "platform/detach.h"
#include "support/fake_audio_player.h"
#include "support/log_capture.h"
#include "support/playback_fixtures.h"
#include "support/test_env.h"
#include "widgets/audio_pc.h"

#include <QSignalSpy>

using namespace playback_fixtures;

// Drives a PcAudioService through scripted players and checks which of its two players sounds,
// what the notifiers publish and which calls reach the backend. Qt runs init() before each test
// function and each data row, so a test starts with a fresh backend and engine, then queues songs,
// acts and compares results. Active and standby are roles that a swap exchanges, so a test that
// follows one player across a swap must hold the pointer it took before. Many tests clear the
// backend's call log after the first start, because that start already loads the chosen song and
// primes the next one.
class TestAudioPc : public QObject {
    Q_OBJECT
    std::unique_ptr<FakeAudioBackend> backend;
    // Declared after the backend so that it is destroyed first: its players come from the
    // backend's factory. cleanup() keeps the same order by hand.
    std::unique_ptr<PcAudioService> engine;

    // The cast holds because the engine gets its players from the fake backend's factory. The role
    // is looked up at each call, so the result differs before and after a swap.
    FakeAudioPlayer* active() { return static_cast<FakeAudioPlayer*>(engine->activePlayer()); }
    FakeAudioPlayer* standby() { return static_cast<FakeAudioPlayer*>(engine->standbyPlayer()); }
    // Ids of the songs whose source was set, in order, with "*" for the
    // medium-quality retry.
    QStringList loadedIds() const {
        // A recorded call reads as name and method, then the URL, then perhaps a MIME type, split
        // by spaces. Field 1 is the URL; its last path part is cut at the first dot, so
        // ".../2.mp3?quality=medium" gives "2" and then "2*". Song ids in these tests must
        // therefore hold no dot.
        QStringList out;
        for (const QString& c : backend->callsOf(QStringLiteral(".setSource"))) {
            const QString url = c.section(QLatin1Char(' '), 1, 1);
            QString id = url.section(QLatin1Char('/'), -1).section(QLatin1Char('.'), 0, 0);
            if (url.contains(QLatin1String("quality=medium"))) id += QLatin1Char('*');
            out << id;
        }
        return out;
    }

private Q_SLOTS:
    void initTestCase() { TestEnv::server(); }
    void init() {
        TestEnv::resetAll();
        backend = std::make_unique<FakeAudioBackend>();
        engine = std::make_unique<PcAudioService>(backend->factory());
        QVERIFY(await(engine->init()).ok());
        QVERIFY(await(engine->init()).ok());  // a second init does nothing
    }
    void cleanup() {
        engine.reset();
        backend.reset();
    }

    void initPreparesBothPlayers() {
        QCOMPARE(backend->players.size(), 2);
        // One call for each player. The second init in the fixture would raise this to four if it
        // repeated the work.
        QCOMPARE(backend->callsOf("setReleaseMode").size(), 2);
        QCOMPARE(active()->volume(), 1.0);
        QCOMPARE(standby()->volume(), 0.0);
    }

    void startPlaysAndPrimesTheNextSong() {
        const SongList q = songs({"1", "2", "3"});
        QVERIFY(await(engine->playQueueList(q, 0)).ok());
        QCOMPARE(active()->source(), q[0]->mediaKey());
        QCOMPARE(active()->mimeType().value_or(""), QStringLiteral("audio/mpeg"));
        QVERIFY(engine->isPlaying);
        QCOMPARE(engine->currentSongNotifier.value(), q[0]);
        // The standby player holds the next song, silent, from its resolved URL.
        QCOMPARE(engine->primedSongId().value_or(""), QStringLiteral("2"));
        QCOMPARE(standby()->source(), resolvedUrl("2", false));
        QCOMPARE(standby()->volume(), 0.0);
        // Priming also writes the resolved URL back to the song, so the shared song object changes
        // and not just the player.
        QCOMPARE(q[1]->mediaKey(), resolvedUrl("2", false));
        // Primed means loaded but not started.
        QVERIFY(standby()->state() != AudioPlayerState::playing);
    }

    void nextStartOfThePrimedSongIsASwap() {
        const SongList q = songs({"1", "2", "3"});
        await(engine->playQueueList(q, 0));
        FakeAudioPlayer* first = active();
        FakeAudioPlayer* primed = standby();
        primed->fireDuration(4075);  // told while standby: not published then
        QCOMPARE(engine->durationNotifier.value(), 0);
        // A position planted by hand, so that the 0 checked after the swap proves a reset and not
        // a value that was there all along.
        engine->positionNotifier.setValue(1234);
        // Drops the loads of songs 1 and 2 made by the first start; what loadedIds() then returns
        // was caused by the skip alone.
        backend->calls.clear();
        QVERIFY(await(engine->skipNext()).ok());
        QCOMPARE(active(), primed);
        QCOMPARE(standby(), first);
        // The match is on the whole entry, so the volume must be exactly 1: the standby player was
        // silent and has to be raised before it can be heard.
        QVERIFY(backend->calls.contains(primed->name() + ".setVolume 1"));
        QVERIFY(backend->calls.contains(primed->name() + ".resume"));
        QVERIFY(backend->calls.contains(first->name() + ".stop"));
        // No new source for the song that now plays; the old player gets song 3.
        QCOMPARE(loadedIds(), QStringList{"3"});
        QCOMPARE(first->source(), resolvedUrl("3", false));
        QCOMPARE(engine->positionNotifier.value(), 0);
        QCOMPARE(engine->durationNotifier.value(), 4075);  // published by the swap
        QCOMPARE(engine->currentSongNotifier.value(), q[1]);
        QVERIFY(engine->isPlaying);
        QCOMPARE(engine->primedSongId().value_or(""), QStringLiteral("3"));
    }

    void swapWhoseResumeFailsSilencesTheOldPlayer() {
        const SongList q = songs({"1", "2", "3"});
        await(engine->playQueueList(q, 0));
        FakeAudioPlayer* first = active();
        // Shows that the old player really sounded before the failure. Without this, the later
        // check that it is not playing could pass for nothing.
        QCOMPARE(first->state(), AudioPlayerState::playing);
        backend->failResume = true;
        await(engine->skipNext());  // the swap fails, then every other song
        QVERIFY(!engine->isPlaying);
        QVERIFY(!engine->isPlayingNotifier.value());
        // Nothing sounds on the player that now goes unfollowed.
        QVERIFY(first->state() != AudioPlayerState::playing);
        QVERIFY(active()->state() != AudioPlayerState::playing);
    }

    void failingPlayerCalls() {
        // A volume that cannot be set in init is swallowed.
        FakeAudioBackend other;
        other.failVolume = true;
        PcAudioService fresh(other.factory());
        QVERIFY(await(fresh.init()).ok());
        // Both players still get their release mode, so the rejected volume ends only its own step
        // and init goes on. The rejected setVolume call is recorded too, which is why the next
        // count is 1 and not 0.
        QCOMPARE(other.callsOf("setReleaseMode").size(), 2);
        QCOMPARE(other.callsOf("setVolume").size(), 1);  // the rest of that step is skipped
        // setVolume logs the failure and still publishes.
        await(engine->playQueueList(songs({"1"}), 0));
        // Set only after the start, so that the one rejected volume is the user's own change. The
        // log capture also begins here and holds nothing from the start.
        backend->failVolume = true;
        LogCapture log;
        QVERIFY(await(engine->setVolume(0.25)).ok());
        QCOMPARE(engine->volumeNotifier.value(), 0.25);
        QCOMPARE(log.startingWith("PcAudioService.setVolume error: "),
                 QStringList{QStringLiteral("PcAudioService.setVolume error: volumen rechazado")});
        // Lifted again so that the rejected resume is the only fault in the part that follows.
        backend->failVolume = false;
        // A rejected resume reaches the caller of togglePlayPause.
        QVERIFY(await(engine->togglePlayPause()).ok());
        QVERIFY(!engine->isPlaying);
        backend->failResume = true;
        const auto r = await(engine->togglePlayPause());
        QVERIFY(!r.ok());
        QCOMPARE(r.error(), QStringLiteral("resume rechazado"));
        // A failed resume must leave the flag at paused, or the next toggle would try to pause a
        // silent player.
        QVERIFY(!engine->isPlaying);
    }

    void eventsOfTheStandbyPlayerAreIgnored() {
        await(engine->playQueueList(songs({"1", "2", "3"}), 0));
        QSignalSpy stream(engine.get(), &AudioServiceBase::positionStream);
        standby()->firePosition(900);
        standby()->fireDuration(5000);
        // If this counted as the end of the sounding song, the index checked below would move from
        // 0 to 1.
        standby()->fireCompletion();
        QCOMPARE(stream.count(), 0);
        QCOMPARE(engine->positionNotifier.value(), 0);
        QCOMPARE(engine->durationNotifier.value(), 0);
        QCOMPARE(engine->engineCurrentIndex(), 0);
        QVERIFY(engine->isPlaying);
        active()->firePosition(100);
        active()->firePosition(200);
        active()->fireDuration(3000);
        // Two positions give two stream signals, while the notifier keeps just the latest, 200.
        QCOMPARE(stream.count(), 2);
        QCOMPARE(engine->positionNotifier.value(), 200);
        QCOMPARE(engine->durationNotifier.value(), 3000);
    }

    void completionsCloserThan700msAreOne_data() {
        QTest::addColumn<int>("gapMs");
        QTest::addColumn<int>("expectedIndex");
        // The two rows sit on either side of the limit. The first completion moves the index from
        // 0 to 1; a second one 699 ms later is taken as the same event, and at 700 ms it counts
        // and moves the index to 2.
        QTest::newRow("699 ms: once") << 699 << 1;
        QTest::newRow("700 ms: twice") << 700 << 2;
    }
    void completionsCloserThan700msAreOne() {
        QFETCH(int, gapMs);
        QFETCH(int, expectedIndex);
        // The clock is frozen so that the gap is exactly the row's value and does not depend on
        // how fast the test runs.
        Clock::setFixedForTests(1'700'000'000'000);
        engine->repeatMode = RepeatMode::all;
        await(engine->playQueueList(songs({"1", "2", "3"}), 0));
        active()->fireCompletion();
        QCOMPARE(engine->engineCurrentIndex(), 1);
        Clock::advanceForTests(gapMs);
        // The role is read again here: the first completion swapped the players, and an event from
        // the old one would be ignored as a standby event.
        active()->fireCompletion();
        QCOMPARE(engine->engineCurrentIndex(), expectedIndex);
    }

    void endOfTrackFollowsTheRepeatMode_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("startIndex");
        QTest::addColumn<int>("expectedIndex");
        QTest::addColumn<bool>("playing");
        // Compared only in the repeat-one row; the other rows leave it empty and are checked
        // another way.
        QTest::addColumn<QStringList>("loaded");
        QTest::newRow("none, middle: next song") << int(RepeatMode::none) << 0 << 1 << true << QStringList{};
        QTest::newRow("none, last: stops on it") << int(RepeatMode::none) << 1 << 1 << false << QStringList{};
        QTest::newRow("all, last: wraps to the first") << int(RepeatMode::all) << 1 << 0 << true << QStringList{};
        QTest::newRow("one: reloads the same song") << int(RepeatMode::one) << 0 << 0 << true << QStringList{"1"};
    }
    void endOfTrackFollowsTheRepeatMode() {
        QFETCH(int, mode);
        QFETCH(int, startIndex);
        QFETCH(int, expectedIndex);
        QFETCH(bool, playing);
        QFETCH(QStringList, loaded);
        engine->repeatMode = RepeatMode(mode);
        const SongList q = songs({"1", "2"});
        await(engine->playQueueList(q, startIndex));
        backend->calls.clear();
        active()->fireCompletion();
        QCOMPARE(engine->engineCurrentIndex(), expectedIndex);
        QCOMPARE(engine->currentSongNotifier.value(), q[expectedIndex]);
        QCOMPARE(engine->isPlaying, playing);
        QCOMPARE(engine->isPlayingNotifier.value(), playing);
        // Repeat one must load the song again, and only the first load is compared because priming
        // may add others. In the wrap row the queue starts at index 1 and song 1 is already
        // primed, so after the swap song 2 may be loaded but song 1 must not be. The row that
        // stops on the last song runs neither branch.
        if (mode == int(RepeatMode::one)) QCOMPARE(loadedIds().mid(0, 1), loaded);
        else if (playing) QVERIFY(!loadedIds().contains(q[expectedIndex]->id));  // a swap
    }

    void rejectedSourceIsRetriedAsMediumQualityMp3() {
        const SongList q{song("1", "flac"), song("2")};
        // A temporary path with no file behind it. The engine passes over it, tries the stream
        // first, and the field is empty once the retry has succeeded.
        q[0]->mediaKeyTemporary = QStringLiteral("/no/existe.mp3");
        // Matches the FLAC stream but not the retry, whose URL ends its path in .mp3, so exactly
        // the first attempt fails.
        backend->failingSources = {"1.flac"};
        LogCapture log;
        await(engine->playQueueList(q, 0));
        // The expected text takes its URL from a newly made song, because the retry has already
        // replaced the media key of q[0].
        QCOMPARE(log.startingWith("PcAudioService._playIndex error: "),
                 QStringList{"PcAudioService._playIndex error: fuente rechazada: " + song("1", "flac")->mediaKey()});
        QCOMPARE(log.startingWith("Reproduccion recuperada"),
                 QStringList{QStringLiteral("Reproduccion recuperada con MP3 compatible: Canción 1")});
        // Limited to two entries because the load that primes song 2 comes after them.
        QCOMPARE(loadedIds().mid(0, 2), (QStringList{"1", "1*"}));
        QVERIFY(backend->calls.filter("setSourceUrl").first().endsWith("audio/flac"));
        QCOMPARE(active()->source(), resolvedUrl("1", true));
        QCOMPARE(active()->mimeType().value_or(""), QStringLiteral("audio/mpeg"));
        QCOMPARE(q[0]->mediaKey(), resolvedUrl("1", true));
        QVERIFY(!q[0]->mediaKeyTemporary);
        QVERIFY(engine->isPlaying);
        QCOMPARE(engine->primedSongId().value_or(""), QStringLiteral("2"));
    }

    void everySongFailingIsTriedOnceThenStops() {
        const SongList q = songs({"1", "2", "3"});
        // This path part is in every stream URL used here, the medium-quality ones included, so
        // the retries fail as well.
        backend->failingSources = {"/media/canciones/"};
        QSignalSpy playing(&engine->isPlayingNotifier, &NotifierBase::changed);
        await(engine->playQueueList(q, 1));
        // Starting at index 1, the walk goes 2, 3 and then round to 1, each song with its own
        // stream and one retry. It ends on index 0 and does not come back to song 2.
        QCOMPARE(loadedIds(), (QStringList{"2", "2*", "3", "3*", "1", "1*"}));
        QVERIFY(!engine->isPlaying);
        QVERIFY(!engine->isPlayingNotifier.value());
        QCOMPARE(engine->engineCurrentIndex(), 0);  // the last one tried
        QCOMPARE(engine->engineQueue().size(), 3);
        QVERIFY(engine->lastStartFailed());
        backend->failingSources.clear();
        await(engine->playQueueList(q, 1));
        // The flag describes the latest start, so one that succeeds clears it.
        QVERIFY(!engine->lastStartFailed());
    }

    void aRunOfFailedStartsStopsAfterAFewWithOneSignal() {
        SongList q;
        // The queue is far longer than the limit. With three songs, as in the test above, stopping
        // at a limit of three could not be told from reaching the end of the walk.
        for (int i = 1; i <= 300; ++i) q << song(QString::number(i));
        backend->failingSources = {"/media/canciones/"};
        QSignalSpy gaveUp(engine.get(), &AudioServiceBase::startsGaveUp);
        await(engine->playQueueList(q, 0));
        // Three songs with two loads each, then the engine gives up and leaves the other 297
        // untried.
        QCOMPARE(loadedIds(), (QStringList{"1", "1*", "2", "2*", "3", "3*"}));
        QVERIFY(!engine->isPlaying);
        QVERIFY(engine->lastStartFailed());
        QCOMPARE(gaveUp.count(), 1);
    }

    // The server goes away while a song plays: its source breaks, the
    // next starts fail and the engine gives up. The server comes back:
    // Play starts the song that broke again, from where it stopped.
    void playAfterFailedStartsTakesUpWhereTheSongStopped() {
        const SongList q = songs({"1", "2", "3", "4"});
        await(engine->playQueueList(q, 0));
        QVERIFY(engine->isPlaying);
        active()->fireDuration(200000);
        // The place that has to survive the failed starts: 61 seconds into a song of 200.
        active()->firePosition(61000);
        backend->failingSources = {"/media/canciones/"};
        // Failing sources alone would not be enough: song 2 is already primed, so the swap to it
        // needs no load and would succeed if its resume did.
        backend->failResume = true;
        QSignalSpy gaveUp(engine.get(), &AudioServiceBase::startsGaveUp);
        // The broken source reaches the engine as an ordinary completion, though the position is
        // far from the duration.
        active()->fireCompletion();
        QVERIFY(waitUntil([&] { return gaveUp.count() == 1; }));
        QVERIFY(!engine->isPlaying);
        // The failed starts went on to later songs, yet the published song and position are back
        // at the one that broke.
        QCOMPARE(engine->currentSongNotifier.value()->id, QStringLiteral("1"));
        QCOMPARE(engine->positionNotifier.value(), 61000);
        // Still gone: Play tries, fails, and the next Play tries the same place.
        await(engine->togglePlayPause());
        QVERIFY(!engine->isPlaying);
        QCOMPARE(engine->currentSongNotifier.value()->id, QStringLiteral("1"));
        backend->failingSources.clear();
        backend->failResume = false;
        // Cleared so that the load and the seek looked for below can only come from this last
        // Play.
        backend->calls.clear();
        await(engine->togglePlayPause());
        QVERIFY(engine->isPlaying);
        QCOMPARE(engine->currentSongNotifier.value()->id, QStringLiteral("1"));
        // value(0) gives an empty string when nothing was loaded, so the check fails cleanly
        // instead of reading past the end of the list.
        QVERIFY(loadedIds().value(0).startsWith(QLatin1Char('1')));  // its own stream, or the retry's
        QVERIFY2(!backend->callsOf(QStringLiteral(".seek 61000")).isEmpty(), qPrintable(backend->calls.join('\n')));
        QCOMPARE(engine->positionNotifier.value(), 61000);
    }

    void oneSongQueueGetsOneAttemptAndOneRetry() {
        backend->failingSources = {"/media/canciones/"};
        LogCapture log;
        await(engine->playQueueList(songs({"7"}), 0));
        // The song after the only one is that song itself, and it gets no second round.
        QCOMPARE(loadedIds(), (QStringList{"7", "7*"}));
        QVERIFY(!engine->isPlaying);
        QCOMPARE(log.startingWith("Fallback MP3 incompatible para "),
                 QStringList{"Fallback MP3 incompatible para Canción 7: fuente rechazada: " + resolvedUrl("7", true)});
    }

    void emptyMediaUrlFailsTheAttempt() {
        SongList q = songs({"1"});
        // Blanks count as an empty URL.
        q[0]->setMediaKey(QStringLiteral("   "));
        await(engine->playQueueList(q, 0));
        // No source for the empty URL; the retry resolves the stream instead.
        QCOMPARE(loadedIds(), (QStringList{"1*"}));
        QVERIFY(engine->isPlaying);
    }

    void startDuringAnotherStartIsDropped() {
        const SongList q = songs({"1", "2", "3"});
        // Keeps the first load pending, so the start stays suspended for as long as the test needs
        // it.
        backend->holdLoads = true;
        bool firstDone = false;
        // The captures live in this closure object and not in the coroutine, so it must outlive
        // the running task. The wait for firstDone below ensures that.
        auto first = [&]() -> QCoro::Task<void> {
            co_await engine->playQueueList(q, 0);
            firstDone = true;
        };
        detach(first());
        // True at once, because the detached task has already run up to the held load.
        QVERIFY(engine->isStartingTrack());
        await(engine->playSongAtIndex(2));  // lost: the running start wins
        // Turned off before the release, so that later loads, such as the one that primes song 2,
        // are not held in turn.
        backend->holdLoads = false;
        backend->release();
        QVERIFY(waitUntil([&] { return firstDone; }));
        QCOMPARE(engine->currentSongNotifier.value(), q[0]);
        QCOMPARE(loadedIds().first(), QStringLiteral("1"));
        // Song 3 is not next after song 1, so a load of it could only come from the dropped
        // request.
        QVERIFY(!loadedIds().contains("3"));
    }

    void playSongAtIndexOfTheCurrentSong() {
        const SongList q = songs({"1", "2"});
        await(engine->playQueueList(q, 0));
        backend->calls.clear();
        await(engine->playSongAtIndex(0));
        QVERIFY(backend->calls.isEmpty());  // playing: left alone
        await(engine->togglePlayPause());
        QVERIFY(!engine->isPlaying);
        backend->calls.clear();
        await(engine->playSongAtIndex(0));
        // The whole log is compared: a paused current song gets one resume and no new source, seek
        // or volume.
        QCOMPARE(backend->calls, QStringList{active()->name() + ".resume"});
        QVERIFY(engine->isPlaying);
        await(engine->playSongAtIndex(5));  // outside: ignored
        QCOMPARE(engine->currentSongNotifier.value(), q[0]);
    }

    void playQueueListOutsideTheListStartsNothing() {
        const SongList q = songs({"1", "2"});
        await(engine->playQueueList(q, 4));
        QVERIFY(backend->callsOf("setSource").isEmpty());
        QCOMPARE(engine->engineQueue().size(), 2);
        // The index is kept as given, 4 in a queue of two, unlike in updateQueue(), which clamps
        // it. Code that reads it must allow for a value past the end.
        QCOMPARE(engine->engineCurrentIndex(), 4);
    }

    void updateQueueKeepsTheSoundingSong() {
        const SongList q = songs({"1", "2", "3"});
        await(engine->playQueueList(q, 1));
        backend->calls.clear();
        // The current song moves: the index follows it.
        await(engine->updateQueue(SongList{q[2], q[0], q[1]}, 0));
        QCOMPARE(engine->engineCurrentIndex(), 2);
        // The current song is gone: the given index, clamped; it keeps playing.
        await(engine->updateQueue(SongList{q[0], q[2]}, 9));
        QCOMPARE(engine->engineCurrentIndex(), 1);
        QCOMPARE(engine->currentSongNotifier.value(), q[1]);
        QVERIFY(backend->calls.isEmpty());
        // Without keeping the song: the song at the index becomes current.
        await(engine->prepareQueue(SongList{q[0], q[2]}, 0));
        // Only the published song changes: the engine still counts as playing and neither player
        // has been called.
        QCOMPARE(engine->currentSongNotifier.value(), q[0]);
        QVERIFY(engine->isPlaying);
        QVERIFY(backend->calls.isEmpty());
        await(engine->updateQueue(SongList{}, 0));  // empty: nothing
        QCOMPARE(engine->engineQueue().size(), 2);
    }

    void seekAndVolume() {
        await(engine->playQueueList(songs({"1", "2"}), 0));
        QVERIFY(await(engine->seek(1500)).ok());
        QCOMPARE(engine->positionNotifier.value(), 1500);
        QVERIFY(backend->calls.contains(active()->name() + ".seek 1500"));
        // Volumes are limited to the range 0 to 1: 1.7 becomes 1.0 and -0.3 becomes 0.0.
        await(engine->setVolume(1.7));
        QCOMPARE(engine->volumeNotifier.value(), 1.0);
        await(engine->setVolume(-0.3));
        QCOMPARE(engine->volumeNotifier.value(), 0.0);
        await(engine->setVolume(0.4));
        QCOMPARE(active()->volume(), 0.4);
        // A user volume goes to the active player alone. The standby player must stay silent until
        // a swap.
        QCOMPARE(standby()->volume(), 0.0);
        // The swap brings the user volume to the new active player.
        await(engine->skipNext());
        QCOMPARE(active()->volume(), 0.4);
    }

    void refreshTemporarySourceReprimesOnlyThePrimedSong() {
        const SongList q = songs({"1", "2", "3"});
        await(engine->playQueueList(q, 0));
        backend->calls.clear();
        engine->refreshTemporarySource(q[2]);
        // Song 3 is in the queue but not primed, so nothing is loaded for it.
        QVERIFY(backend->calls.isEmpty());
        const QString file = QDir(TestEnv::dir()).filePath("2.mp3");
        QFile f(file);
        // The file has to exist, since a temporary path without a file is passed over. Its content
        // does not matter to the fake player.
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("ID3");
        // Closed before the engine is told, so that the bytes are on disk by then.
        f.close();
        q[1]->mediaKeyTemporary = file;
        engine->refreshTemporarySource(q[1]);
        QCOMPARE(backend->callsOf("setSourceDeviceFile").size(), 1);
        // The standby player moves from the stream to the absolute path of the file, and the song
        // stays primed.
        QCOMPARE(standby()->source(), QFileInfo(file).absoluteFilePath());
        QCOMPARE(engine->primedSongId().value_or(""), QStringLiteral("2"));
    }

    void failedPrimingLeavesNothingPrimed() {
        // Hits the stream of song 2 and leaves song 1 alone, so the start itself succeeds and only
        // the priming fails. That failure is logged and does not stop playback.
        backend->failingSources = {"2.mp3?quality"};
        LogCapture log;
        await(engine->playQueueList(songs({"1", "2"}), 0));
        QVERIFY(!engine->primedSongId());
        QCOMPARE(log.startingWith("No se pudo precargar "),
                 QStringList{"No se pudo precargar Canción 2: fuente rechazada: " + resolvedUrl("2", false)});
        backend->failingSources.clear();
        backend->calls.clear();
        await(engine->skipNext());  // loads normally
        // With song 2 primed, the skip would be a swap and this first load would not be song 2.
        QCOMPARE(loadedIds().first(), QStringLiteral("2"));
        QVERIFY(engine->isPlaying);
    }

    void lastSongPrimesOnlyWhenRepeatingAll() {
        await(engine->playQueueList(songs({"1", "2"}), 1));
        QVERIFY(!engine->primedSongId());
        engine->repeatMode = RepeatMode::all;
        // Started again under the new mode: after index 1 of two songs comes index 0, so song 1 is
        // primed.
        await(engine->playQueueList(songs({"1", "2"}), 1));
        QCOMPARE(engine->primedSongId().value_or(""), QStringLiteral("1"));
    }

    void mimeTypeFromThePath_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("mime");
        // The extension is compared without regard to case, and the query is cut off first.
        QTest::newRow("flac") << "https://h/a/b.FLAC?x=1" << "audio/flac";
        QTest::newRow("wav") << "https://h/b.wav" << "audio/wav";
        QTest::newRow("m4a") << "https://h/b.m4a" << "audio/mp4";
        QTest::newRow("alac") << "https://h/b.alac" << "audio/mp4";
        QTest::newRow("opus") << "https://h/b.opus" << "audio/ogg";
        QTest::newRow("ogg") << "https://h/b.ogg" << "audio/ogg";
        QTest::newRow("oga") << "https://h/b.oga" << "audio/ogg";
        QTest::newRow("aac") << "https://h/b.aac" << "audio/aac";
        QTest::newRow("aif") << "https://h/b.aif" << "audio/aiff";
        QTest::newRow("aiff") << "https://h/b.aiff" << "audio/aiff";
        QTest::newRow("mp3") << "https://h/b.mp3?quality=high" << "audio/mpeg";
        // The path ends in "stream", which has no extension; the one in the query must not count.
        QTest::newRow("extension in the query only") << "https://h/stream?f=a.mp3" << "";
        QTest::newRow("no extension") << "https://h/stream" << "";
    }
    void mimeTypeFromThePath() {
        QFETCH(QString, url);
        QFETCH(QString, mime);
        // An empty expected value stands for no type at all. Qt compares null and empty strings as
        // equal, so this check would also accept a result that holds an empty string.
        QCOMPARE(PcAudioService::_remoteMimeType(url).value_or(QString()), mime);
    }
};

// The class with Q_OBJECT is defined in a source file, so its moc output has to be included after
// it, at the end.
QTEST_MAIN(TestAudioPc)
#include "tst_audio_pc.moc"
