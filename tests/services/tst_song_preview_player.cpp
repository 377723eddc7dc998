// The one player of song previews over the real playback controller (the
// real engine on scripted players), the stand-in's playable-song answer and a
// scripted preview voice: the hand-over to and from the main playback, a
// start that fails, and a device under remote control left alone.
#include "platform/detach.h"
#include "reproductores/playback_controller.h"
#include "services/remote_playback_service.h"
#include "services/song_preview_player.h"
#include "services/social_sharing_service.h"
#include "support/event_barrier.h"
#include "support/fake_audio_player.h"
#include "widgets/app_dialog_card.h"
#include "support/playback_fixtures.h"
#include "support/playback_rig.h"
#include "support/recording_remote_session.h"

#include <QtTest>

using namespace playback_fixtures;

namespace {

PlaybackController& pc() { return PlaybackController::instance(); }
// Fetched anew at each use rather than held, since init() and cleanup() reset the player between
// tests.
SongPreviewPlayer& preview() { return SongPreviewPlayer::instance(); }
Json songMap(int id) { return Json{{"id", id}, {"titulo", "Compartida"}, {"duration", 180000}}; }
}  // namespace

// The tests drive toggle(), stop() and seek() on the preview and fire completion, position and
// duration by hand on its scripted voice, so no real audio is involved. Results are read on both
// sides: the preview's own values, and the main playback's notifier together with the state of the
// rig's engine.
class TestSongPreviewPlayer : public QObject {
    Q_OBJECT
    PlaybackRig rig;
    // The preview gets its players from this backend's factory, so the backend has to outlive the
    // preview instance: init() builds it before the reset and cleanup() frees it last.
    std::unique_ptr<FakeAudioBackend> voices;

    // The steps "A B end" fire the completion on player 0 and expect B to end, so one player has
    // to serve successive previews.
    FakeAudioPlayer* voice() const { return voices->player(0); }
    // Index 1 of the three songs is the start, so song "3" plays. The fifth argument decides
    // whether it plays at all: aPausedMainStaysPaused passes false there. The helper is void
    // because QVERIFY expands to a bare return.
    void mainPlays() {
        await(pc().applyQueueLocally(songs({"2", "3", "4"}), 1, 0, RepeatMode::none, true, 1.0, false));
        QVERIFY(pc().isPlayingNotifier.value());
    }
    // A successful toggle() is not proof of a start, because toggling the song already loaded
    // pauses it. Hence the id and the playing state are checked too.
    bool start(int id) {
        const Result<Unit> r = await(preview().toggle(songMap(id)));
        return r.ok() && preview().currentSongId.value() == id && preview().playing.value();
    }
    // The recorded operations pile up through a test, so callers take the count before the preview
    // and compare the difference.
    int mainToggles() const { return rig.engine->ops.filter(QStringLiteral("togglePlayPause")).size(); }

private Q_SLOTS:
    void initTestCase() { TestEnv::server(); }
    void init() {
        TestEnv::resetAll();
        QVERIFY(rig.setUp());
        voices = std::make_unique<FakeAudioBackend>();
        // The factory goes in before the reset and before the first instance() call below, so that
        // the instance used by the test can only get scripted players.
        SongPreviewPlayer::setPlayerFactoryForTests(voices->factory());
        SongPreviewPlayer::resetForTests();
        preview();
    }
    void cleanup() {
        // The preview goes first, while the engine and the voices it works with still exist. The
        // factory is then emptied before the backend behind it is freed.
        SongPreviewPlayer::resetForTests();
        SongPreviewPlayer::setPlayerFactoryForTests({});
        // Undoes the session set by aControlledDeviceIsLeftAlone. Qt Test runs cleanup() after a
        // failed test as well, so the next one does not inherit a remote session.
        RemotePlaybackService::setInstance(nullptr);
        rig.tearDown();
        voices.reset();
    }

    // What happens to the main playback through a preview's life.
    void handOver_data() {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<bool>("mainPlaysAfter");
        QTest::addColumn<bool>("previewLoadedAfter");
        // Each step: "A"/"B" start that song's preview, "end" the loaded one
        // plays to its end, "pause" / "resume" the loaded one, "main" the main
        // playback is started from another control, "stop" an outside stop.
        QTest::newRow("preview while main plays, to its end") << "A end" << true << false;
        QTest::newRow("A then B, B to its end") << "A B end" << true << false;
        // A paused preview stays loaded and keeps its debt to the main playback, which therefore
        // stays silent.
        QTest::newRow("pausing the preview") << "A pause" << false << true;
        QTest::newRow("pause, resume, to its end") << "A pause resume end" << true << false;
        QTest::newRow("main started elsewhere") << "A main" << true << false;
        // Starting the main playback ends A and its debt. B then pauses it afresh and owes a
        // resume of its own, which its end pays.
        QTest::newRow("main started, then a new preview ends") << "A main B end" << true << false;
        QTest::newRow("an outside stop") << "A stop" << false << false;
        // The stop drops the debt and leaves the main playback paused. B thus starts over a paused
        // playback, owes nothing, and its end resumes nothing.
        QTest::newRow("an outside stop, then B ends") << "A stop B end" << false << false;
    }
    void handOver() {
        QFETCH(QString, steps);
        QFETCH(bool, mainPlaysAfter);
        QFETCH(bool, previewLoadedAfter);
        mainPlays();
        for (const QString& step : steps.split(QLatin1Char(' '))) {
            if (step == QLatin1String("A") || step == QLatin1String("B")) {
                QVERIFY(start(step == QLatin1String("A") ? 1 : 2));
                // The preview never sounds over the main playback.
                QVERIFY(!pc().isPlayingNotifier.value());
                QVERIFY(!rig.engine->isPlaying);
            } else if (step == QLatin1String("end")) {
                voice()->fireCompletion();
                // The cleared id alone is not enough to wait for: the stop may still be under way,
                // and the main playback is judged only once that is over.
                QVERIFY(waitUntil([] { return !preview().currentSongId.value() && !preview().isStopping(); }));
            } else if (step == QLatin1String("pause") || step == QLatin1String("resume")) {
                // Both steps toggle song 1, so they fit only where A is the loaded song. The
                // position is set first to show that neither pausing nor resuming moves it from
                // 12000.
                voice()->firePosition(12000);
                QVERIFY(await(preview().toggle(songMap(1))).ok());
                QCOMPARE(preview().playing.value(), step == QLatin1String("resume"));
                QCOMPARE(preview().position.value(), qint64(12000));
                QVERIFY(!pc().isPlayingNotifier.value());
            } else if (step == QLatin1String("main")) {
                await(pc().togglePlayPause());
                QVERIFY(waitUntil([] { return !preview().currentSongId.value(); }));
                QVERIFY(pc().isPlayingNotifier.value());
                // The pause and the resume both reach the engine as togglePlayPause, so a debt
                // kept here could later pause the playback just started by hand.
                QVERIFY(!preview().owesMainPlayback());
            } else if (step == QLatin1String("stop")) {
                // With false the stop does not resume the main playback, as the two "outside stop"
                // rows expect.
                QVERIFY(await(preview().stop(false)).ok());
                QVERIFY(!preview().currentSongId.value());
            }
        }
        QCOMPARE(pc().isPlayingNotifier.value(), mainPlaysAfter);
        // The notifier and the engine are compared separately, so a notifier that changed without
        // the engine following is caught.
        QCOMPARE(rig.engine->isPlaying, mainPlaysAfter);
        QCOMPARE(bool(preview().currentSongId.value()), previewLoadedAfter);
        // A debt may outlast the steps only while a preview is loaded, as after "A pause". With
        // none loaded, nothing would be left to pay it.
        QVERIFY(!preview().owesMainPlayback() || previewLoadedAfter);
    }

    // The debt of A carried over to B is paid once, not twice.
    void theResumeIsPaidOnce() {
        mainPlays();
        // Counted once the main playback runs, so that only toggles caused by the previews enter
        // the difference.
        const int before = mainToggles();
        QVERIFY(start(1));
        QVERIFY(start(2));
        voice()->fireCompletion();
        QVERIFY(waitUntil([] { return !preview().currentSongId.value() && !preview().isStopping(); }));
        QVERIFY(pc().isPlayingNotifier.value());
        QVERIFY(!preview().owesMainPlayback());
        // One pause, one resume.
        QCOMPARE(mainToggles() - before, 2);
    }

    // A preview over a paused main playback leaves it paused at its end.
    void aPausedMainStaysPaused() {
        await(pc().applyQueueLocally(songs({"2"}), 0, 0, RepeatMode::none, false, 1.0, false));
        QVERIFY(start(1));
        // A debt arises only from a pause the preview made itself, and here there was nothing to
        // pause.
        QVERIFY(!preview().owesMainPlayback());
        voice()->fireCompletion();
        QVERIFY(waitUntil([] { return !preview().currentSongId.value() && !preview().isStopping(); }));
        QVERIFY(!pc().isPlayingNotifier.value());
    }

    // A start that fails clears the loaded song and gives back the pause.
    void aFailedStartClearsAndResumes_data() {
        QTest::addColumn<int>("songId");
        QTest::addColumn<bool>("failingVoice");
        QTest::addColumn<QString>("error");
        QTest::newRow("no such song") << 99999 << false << QStringLiteral("Canción no encontrada");
        // An empty text means that the message is not compared, only the failure itself.
        QTest::newRow("the voice refuses the source") << 1 << true << QString();
    }
    void aFailedStartClearsAndResumes() {
        QFETCH(int, songId);
        QFETCH(bool, failingVoice);
        QFETCH(QString, error);
        mainPlays();
        // The address of a playable song contains "/media/", so song 1 is found and the failure
        // comes only when the voice is given its source.
        if (failingVoice) voices->failingSources << QStringLiteral("/media/");
        const Result<Unit> r = await(preview().toggle(songMap(songId)));
        QVERIFY(!r.ok());
        if (!error.isEmpty()) QCOMPARE(r.error(), error);
        QVERIFY(!preview().currentSongId.value());
        QVERIFY(!preview().playing.value());
        QCOMPARE(preview().duration.value(), qint64(0));
        QVERIFY(!preview().owesMainPlayback());
        // No wait is needed here: the main playback has to be running again by the time toggle()
        // finishes with its failure.
        QVERIFY(pc().isPlayingNotifier.value());
        QVERIFY(rig.engine->isPlaying);
    }

    void aSongWithoutAUsableIdChangesNothing_data() {
        QTest::addColumn<QString>("song");
        QTest::newRow("no id") << R"({"titulo":"x"})";
        QTest::newRow("not a number") << R"({"id":"abc"})";
        QTest::newRow("null id") << R"({"id":null})";
    }
    // The id is checked before anything else is touched: the main playback is not paused and the
    // voices receive no call.
    void aSongWithoutAUsableIdChangesNothing() {
        QFETCH(QString, song);
        mainPlays();
        const Result<Unit> r = await(preview().toggle(Json::parse(song.toStdString())));
        QCOMPARE(r.error(), SongPreviewPlayer::kNoValidId);
        QVERIFY(pc().isPlayingNotifier.value());
        QVERIFY(voices->calls.isEmpty());
    }

    void onlySongIdIsAccepted() {
        // A number held as a string is converted, "7" giving 7. The second case shows the order:
        // "id" wins over "songId", so 3 is taken and 7 ignored.
        QCOMPARE(SongPreviewPlayer::songIdOf(Json{{"songId", "7"}}), std::optional<qint64>(7));
        QCOMPARE(SongPreviewPlayer::songIdOf(Json{{"id", 3}, {"songId", 7}}), std::optional<qint64>(3));
    }

    // While another device is under control, its music is never touched.
    void aControlledDeviceIsLeftAlone_data() {
        QTest::addColumn<QString>("end");
        QTest::newRow("to its end") << "end";
        QTest::newRow("outside stop") << "stop";
        QTest::newRow("failed start") << "fail";
    }
    void aControlledDeviceIsLeftAlone() {
        QFETCH(QString, end);
        auto owned = std::make_unique<RecordingRemoteSession>();
        // setInstance() takes the ownership, so a plain pointer is kept for reading the commands.
        // It serves until cleanup() replaces the instance.
        RecordingRemoteSession* remote = owned.get();
        RemotePlaybackService::setInstance(std::move(owned));
        // The mirror of the other device shows it playing.
        pc().isPlayingNotifier.setValue(true);
        const int before = mainToggles();
        if (end == QLatin1String("fail")) {
            QVERIFY(!await(preview().toggle(songMap(99999))).ok());
        } else {
            // The preview starts although the notifier says that music is playing. That music
            // sounds on the other device, so there is no pause to make here.
            QVERIFY(start(1));
            if (end == QLatin1String("end")) voice()->fireCompletion();
            else QVERIFY(await(preview().stop(false)).ok());
            QVERIFY(waitUntil([] { return !preview().currentSongId.value() && !preview().isStopping(); }));
        }
        QVERIFY(remote->commands.isEmpty());
        // Neither side is touched: no command went to the remote device, and the local engine was
        // not toggled in its place.
        QCOMPARE(mainToggles(), before);
        QVERIFY(pc().isPlayingNotifier.value());
        QVERIFY(!preview().owesMainPlayback());
    }

    // The preview plays the playable address with its type and length.
    void thePlayableAddressIsPlayed() {
        QVERIFY(start(1));
        QVERIFY(voice()->source().contains(QStringLiteral("/media/")));
        QCOMPARE(voice()->mimeType(), std::optional<QString>(QStringLiteral("audio/mpeg")));
        // The length reported by the voice prevails over the 180000 given in the song map.
        voice()->fireDuration(95000);
        QCOMPARE(preview().duration.value(), qint64(95000));
        voice()->firePosition(4000);
        QCOMPARE(preview().position.value(), qint64(4000));
        QVERIFY(await(preview().seek(30000)).ok());
        QVERIFY(voices->calls.filter(QStringLiteral("seek")).size() == 1);
    }
};

QTEST_MAIN(TestSongPreviewPlayer)
#include "tst_song_preview_player.moc"
