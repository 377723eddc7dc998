// The share sheet against the stand-in, over the real playback controller
// (the real engine on scripted players) with a scripted voice for the clip:
// the clip window for each kind of length, the window's end and the pause it
// takes from the main playback, sending to a person (the sent, streak and
// unlock texts), publishing (and the refusal for a yearly review), the
// outside text and its share dialog, the people search's debounce and order,
// and a sheet closed before its answer.
#include "platform/detach.h"
#include "reproductores/playback_controller.h"
#include "services/remote_playback_service.h"
#include "services/song_preview_player.h"
#include "services/social_sharing_service.h"
#include "support/event_barrier.h"
#include "support/fake_audio_player.h"
#include "widgets/app_dialog_card.h"
#include "support/library_frame.h"
#include "support/playback_fixtures.h"
#include "support/playback_rig.h"
#include "support/recording_remote_session.h"
#include "utils/url_launcher.h"
#include "utils/user_error_message.h"
#include "widgets/share_content_sheet.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QSet>
#include <QSlider>
#include <QUrlQuery>
#include <QtTest>

using namespace playback_fixtures;

namespace {
const QString kShare = QStringLiteral("/api/v3/compartir");
const QString kSearch = QStringLiteral("/api/v3/mensajeria/usuarios");


PlaybackController& pc() { return PlaybackController::instance(); }
// Body of the newest share request. Parsing is told not to throw, so a malformed body gives a
// discarded value instead of an exception, and no request at all gives a null Json.
Json lastShareBody() {
    const auto sent = TestEnv::server().requestsTo(kShare);
    return sent.isEmpty() ? Json() : Json::parse(sent.last().body.toStdString(), nullptr, false);
}
}  // namespace

// Each test opens a real sheet with open(), drives it through its widgets or methods inside act(),
// and then reads what left it: the server's request log, the clip player's calls, the engine's
// operations, the shared texts or the opened addresses. The hooks set in init() are process-wide,
// so cleanup() must undo them before the next test runs.
class TestShareContentSheet : public QObject {
    Q_OBJECT
    PlaybackRig rig;
    // Owns the scripted clip players and one call log for them in order, which is what lets a test
    // compare the position of two calls. It must outlive the factory handed to SongPreviewPlayer.
    std::unique_ptr<FakeAudioBackend> voices;
    QStringList sharedTexts;
    QList<QUrl> opened;

    // Shows the sheet and returns it once its first people list has been asked for. It returns
    // null on failure instead of verifying, because a QVERIFY here would only leave this helper,
    // so every caller checks the pointer. Without a duration the sheet offers no clip window.
    ShareContentSheet* open(LibraryFrame& f, const QString& id, const QString& title, const QString& kind,
                            std::optional<qint64> durationMs = std::nullopt) {
        detach(showShareContentSheet(f.nav(), id, title, kind, QStringLiteral("1"), durationMs));
        ShareContentSheet* s = nullptr;
        // The lambda also assigns s, so the pointer found by the last poll is the one used below.
        if (!waitUntil([&] { return (s = f.top<ShareContentSheet>()) != nullptr; })) return nullptr;
        // The first list: the people offered for an empty query.
        QSignalSpy answered(s, &ShareContentSheet::searchAnswered);
        // The first answer may have been emitted before the spy was attached. The wait then runs
        // out, and a search request in the server's log is taken as proof enough; only a timeout
        // with no request is a failure.
        if (!answered.wait(10000) && TestEnv::server().requestsTo(kSearch).isEmpty()) return nullptr;
        return s;
    }
    // Sets the field and then calls onSearch itself, since QLineEdit::setText emits textChanged
    // but not textEdited, and the helper should not depend on which one the sheet listens to. The
    // wait covers both the debounce and the server's answer.
    bool search(ShareContentSheet* s, const QString& text) {
        QSignalSpy answered(s, &ShareContentSheet::searchAnswered);
        s->searchField()->setText(text);
        s->onSearch(text);
        return answered.wait(10000);
    }
    // Runs one action and waits for its end. The spy exists before start() so that an action
    // finishing at once is still counted. A successful send or publish deletes the sheet, so a
    // cleared guard counts as finished too. True means the action ended, not that it succeeded:
    // refusals also come through here.
    static bool act(ShareContentSheet* s, const std::function<void()>& start) {
        QPointer<ShareContentSheet> guard(s);
        QSignalSpy done(s, &ShareContentSheet::actionFinished);
        start();
        return waitUntil([&] { return !guard || done.count() > 0; }, 10000);
    }
    // The first player made in this test, whose calls appear in the log with the prefix "A.".
    FakeAudioPlayer* voice() const { return voices->player(0); }

private Q_SLOTS:
    void initTestCase() { TestEnv::server(); }
    // A failed QVERIFY here makes Qt skip the test function, so no test runs on a half-built rig.
    // All hooks are in place before any sheet can open.
    void init() {
        TestEnv::resetAll();
        QVERIFY(rig.setUp());
        voices = std::make_unique<FakeAudioBackend>();
        SongPreviewPlayer::setPlayerFactoryForTests(voices->factory());
        sharedTexts.clear();
        // Stands in for the share dialog and only records the text. The text is taken by value
        // because a coroutine copies its parameters into its frame, while a reference could
        // dangle; co_return is what makes this lambda a coroutine at all.
        ShareContentSheet::shareText = [this](QWidget*, QString text) -> QCoro::Task<void> {
            sharedTexts << text;
            co_return;
        };
        opened.clear();
        // Records the address and reports it as opened, so no mail program starts during the run.
        UrlLauncher::setHandlerForTests([this](const QUrl& u) {
            opened << u;
            return true;
        });
    }
    // Runs after a failed test as well, where a QVERIFY has returned early. The hooks that capture
    // this object go first, and voices is freed last, when the factory that refers to it has been
    // withdrawn.
    void cleanup() {
        ShareContentSheet::resetForTests();
        UrlLauncher::setHandlerForTests({});
        SongPreviewPlayer::setPlayerFactoryForTests({});
        RemotePlaybackService::setInstance(nullptr);
        TestEnv::server().clearBehaviours();
        rig.tearDown();
        voices.reset();
    }

    // ---- the clip window

    void clipWindow_data() {
        // The slider covers the length minus the 30 s window, in steps of one second up to a limit
        // of 300 steps. For 200 s that is 170 steps of 1 s; for 1000 s it is 970 s cut into 300
        // steps.
        QTest::addColumn<qint64>("durationMs");  // -1: unknown
        QTest::addColumn<bool>("offered");
        QTest::addColumn<int>("sliderMax");
        QTest::addColumn<int>("sliderValue");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<int>("sentStart");
        QTest::newRow("200 s, one-second steps") << qint64(200000) << true << 170 << 170 << "2:50" << "3:20" << 170;
        QTest::newRow("200 s, at the start") << qint64(200000) << true << 170 << 0 << "0:00" << "0:30" << 0;
        // Step 300 of 300 is 970 s, shown as 16:10, and the window ends with the song at 1000 s,
        // shown as 16:40.
        QTest::newRow("1000 s, 300 steps, last") << qint64(1000000) << true << 300 << 300 << "16:10" << "16:40" << 970;
        // 7 steps of 970/300 s: 22.63 s, sent as 23.
        QTest::newRow("1000 s, 300 steps, seventh") << qint64(1000000) << true << 300 << 7 << "0:23" << "0:53" << 23;
        // 4000 s minus 30 s is 3970 s, or 1:06:10: from an hour on the label gains an hour part
        // and pads the minutes.
        QTest::newRow("an hour and more") << qint64(4000000) << true << 300 << 300 << "1:06:10" << "1:06:40" << 3970;
        // A song exactly as long as the window leaves nothing to choose, so no slider is offered,
        // yet a start of 0 is still sent.
        QTest::newRow("30 s") << qint64(30000) << false << 0 << 0 << "" << "" << 0;
        QTest::newRow("unknown") << qint64(-1) << false << 0 << 0 << "" << "" << 0;
    }
    void clipWindow() {
        QFETCH(qint64, durationMs);
        QFETCH(bool, offered);
        QFETCH(int, sliderMax);
        QFETCH(int, sliderValue);
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(int, sentStart);
        LibraryFrame f;
        // The table uses -1 for an unknown length, and here it becomes the empty optional the
        // sheet expects.
        const std::optional<qint64> d = durationMs < 0 ? std::nullopt : std::optional<qint64>(durationMs);
        ShareContentSheet* s = open(f, QStringLiteral("1"), QStringLiteral("Canción 1"), QStringLiteral("cancion"), d);
        QVERIFY(s);
        QCOMPARE(s->offersClip(), offered);
        QCOMPARE(s->startSlider() != nullptr, offered);
        QCOMPARE(s->clipButton() != nullptr, offered);
        // Slider and labels are touched only when offered, since startSlider() is null otherwise.
        if (offered) {
            QCOMPARE(s->startSlider()->minimum(), 0);
            QCOMPARE(s->startSlider()->maximum(), sliderMax);
            s->startSlider()->setValue(sliderValue);
            QCOMPARE(s->startTime()->text(), start);
            QCOMPARE(s->endTime()->text(), end);
            QCOMPARE(s->clipButton()->text(), QStringLiteral("Escuchar estos 30 segundos"));
        }
        // The outside link is the shortest way to see the start the sheet sends: it needs no
        // person and leaves the sheet open.
        QVERIFY(act(s, [&] { s->outsideButton()->click(); }));
        const Json body = lastShareBody();
        // The default of -1 tells a missing field from a start of 0, which is a valid value.
        QCOMPARE(body.value("previewInicioSegundos", -1), sentStart);
        QCOMPARE(body.value("tipo", std::string()), std::string("cancion"));
    }

    void theRangeTrack_data() {
        QTest::addColumn<qint64>("durationMs");
        QTest::addColumn<int>("sliderValue");
        QTest::addColumn<qreal>("left");
        QTest::addColumn<qreal>("width");
        // On a 1000 px track, 100 s of 200 s lies at 500 px, and 30 s of 200 s is 150 px wide.
        QTest::newRow("200 s at 100") << qint64(200000) << 100 << 500.0 << 150.0;
        // 30 s of 1000 s on 100 px is 3 px: at least 10.
        QTest::newRow("1000 s, narrow") << qint64(1000000) << 0 << 0.0 << 10.0;
    }
    void theRangeTrack() {
        QFETCH(qint64, durationMs);
        QFETCH(int, sliderValue);
        QFETCH(qreal, left);
        QFETCH(qreal, width);
        LibraryFrame f;
        ShareContentSheet* s = open(f, QStringLiteral("1"), QStringLiteral("x"), QStringLiteral("cancion"), durationMs);
        QVERIFY(s);
        s->startSlider()->setValue(sliderValue);
        // clipRange takes the track's width as an argument, so the geometry is checked without
        // laying out the slider. The narrow 100 px track is what brings the minimum width into
        // play.
        const qreal track = durationMs == 200000 ? 1000.0 : 100.0;
        QCOMPARE(s->clipRange(track).left(), left);
        QCOMPARE(s->clipRange(track).width(), width);
    }

    // The window's end is the player's own end position (it stops on that
    // sample, not on the next position report), set before the window
    // starts and kept while it waits at its start; the player stays loaded
    // at the end. A start moved while it plays moves both.
    void theWindowEndIsThePlayersEnd_data() {
        // "moved" is the start chosen while the clip plays. The last row goes backwards from 170 s
        // to 0, so the new end at 30 s lies well before the old start.
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("moved");
        QTest::newRow("at the song's start") << 0 << 57;
        QTest::newRow("57 s in") << 57 << 170;
        QTest::newRow("the last window") << 170 << 0;
    }
    void theWindowEndIsThePlayersEnd() {
        QFETCH(int, start);
        QFETCH(int, moved);
        LibraryFrame f;
        ShareContentSheet* s = open(f, QStringLiteral("1"), QStringLiteral("x"), QStringLiteral("cancion"), 200000);
        QVERIFY(s);
        s->startSlider()->setValue(start);
        QCOMPARE(s->roundedPreviewStart(), start);
        QVERIFY(act(s, [&] { s->clipButton()->click(); }));
        QVERIFY(s->isClipPlaying());
        // For a start of 57 s these are "A.setEndPosition 87000" and "A.seek 57000".
        const QString end = QStringLiteral("A.setEndPosition %1").arg((start + 30) * 1000);
        const QString place = QStringLiteral("A.seek %1").arg(start * 1000);
        // Comparing the whole filtered list also proves that the release mode is set once and
        // never changed during the first play.
        QCOMPARE(voices->calls.filter(QStringLiteral("setReleaseMode")),
                 QStringList{QStringLiteral("A.setReleaseMode %1").arg(int(AudioReleaseMode::stop))});
        QVERIFY(voices->calls.indexOf(end) >= 0);
        // The end must be known before the seek, and the seek done before the resume. Otherwise
        // the clip could be heard from the wrong place or run without an end.
        QVERIFY(voices->calls.indexOf(end) < voices->calls.indexOf(place));
        QVERIFY(voices->calls.indexOf(place) < voices->calls.indexOf(QStringLiteral("A.resume")));
        QCOMPARE(voice()->endPosition(), std::optional<qint64>((start + 30) * 1000));
        // The player reaches the end: it waits at the start, end kept.
        voices->calls.clear();
        // Reporting the end position makes the scripted player complete by itself, as the next
        // check shows. The log was cleared first, so the seek awaited below can only be the rewind
        // and not the one that started the clip.
        voice()->firePosition((start + 30) * 1000);
        QCOMPARE(voice()->state(), AudioPlayerState::completed);
        QVERIFY(waitUntil([&] { return voices->calls.contains(place); }));
        QVERIFY(!s->isClipPlaying());
        QCOMPARE(voice()->position(), qint64(start) * 1000);
        QCOMPARE(voice()->endPosition(), std::optional<qint64>((start + 30) * 1000));
        // The sheet must not add a pause of its own, because the player has already stopped on its
        // end position.
        QVERIFY(voices->calls.filter(QStringLiteral("pause")).isEmpty());
        // Played again and moved while it plays: the window moves whole.
        QVERIFY(act(s, [&] { s->clipButton()->click(); }));
        QVERIFY(s->isClipPlaying());
        voices->calls.clear();
        // setValue emits valueChanged just as a drag would, so the sheet takes the same path as
        // for a user's move.
        s->startSlider()->setValue(moved);
        QVERIFY(waitUntil([&] { return voices->calls.contains(QStringLiteral("A.seek %1").arg(moved * 1000)); }));
        QCOMPARE(voice()->endPosition(), std::optional<qint64>((moved + 30) * 1000));
        QVERIFY(s->isClipPlaying());
    }

    // The window plays from its start, stops by itself 30 s later and
    // rewinds; playing again fetches the address again.
    void theWindowStopsAndRewinds() {
        // With a start of 40 s the window ends at 70000 ms, and the rewind goes back to 40000 ms.
        LibraryFrame f;
        ShareContentSheet* s = open(f, QStringLiteral("1"), QStringLiteral("x"), QStringLiteral("cancion"), 200000);
        QVERIFY(s);
        s->startSlider()->setValue(40);
        QVERIFY(act(s, [&] { s->clipButton()->click(); }));
        // isHidden reads the line's own flag and does not depend on whether its parents are on
        // screen. The second argument puts the shown error into the test log.
        QVERIFY2(s->errorLine()->isHidden(), qPrintable(s->errorLine()->text()));
        QVERIFY(s->isClipPlaying());
        QCOMPARE(s->clipButton()->text(), QStringLiteral("Pausar fragmento"));
        QVERIFY(voice()->source().contains(QStringLiteral("/media/")));
        QVERIFY(voices->calls.contains(QStringLiteral("A.seek 40000")));
        // Counted after the first play, so that the second play can be shown to ask for exactly
        // one more token.
        const int tokens = TestEnv::server().requestsTo(QStringLiteral("/api/v3/canciones/1/media-token")).size();
        voices->calls.clear();
        // 100 ms before the end the clip must still be playing; the next report lands exactly on
        // the end.
        voice()->firePosition(69900);
        QVERIFY(s->isClipPlaying());
        voice()->firePosition(70000);
        // Both conditions are awaited together, because the playing flag and the rewind need not
        // change in the same turn of the event loop.
        QVERIFY(waitUntil([&] { return !s->isClipPlaying() && voices->calls.contains(QStringLiteral("A.seek 40000")); }));
        // The player ended the window on its end position: nothing pauses it.
        QCOMPARE(voice()->state(), AudioPlayerState::completed);
        QVERIFY(voices->calls.filter(QStringLiteral("pause")).isEmpty());
        QCOMPARE(s->clipButton()->text(), QStringLiteral("Escuchar estos 30 segundos"));
        QVERIFY(act(s, [&] { s->clipButton()->click(); }));
        QVERIFY(s->isClipPlaying());
        QCOMPARE(TestEnv::server().requestsTo(QStringLiteral("/api/v3/canciones/1/media-token")).size(), tokens + 1);
        // Moving the start while it plays moves the window.
        voices->calls.clear();
        s->startSlider()->setValue(100);
        QVERIFY(waitUntil([&] { return voices->calls.contains(QStringLiteral("A.seek 100000")); }));
    }

    void aSongWithoutAudioSaysSo() {
        LibraryFrame f;
        ShareContentSheet* s = open(f, QStringLiteral("99999"), QStringLiteral("x"), QStringLiteral("cancion"), 200000);
        QVERIFY(s);
        QVERIFY(act(s, [&] { s->clipButton()->click(); }));
        QVERIFY(!s->errorLine()->isHidden());
        QCOMPARE(s->errorLine()->text(), userErrorMessage(QStringLiteral("Canción no encontrada"),
                                                          ShareContentSheet::kClipFailed));
        QVERIFY(!s->isClipPlaying());
    }

    // The pause the window took is given back when the sheet closes, once,
    // and only when the main playback is still paused.
    void closingGivesThePauseBack_data() {
        // "toggles" counts play/pause operations on the main engine. The first row has the
        // window's pause and the resume at closing. The second also has two, the pause and the
        // test's own resume, which proves that closing adds none.
        QTest::addColumn<bool>("mainPlaying");
        QTest::addColumn<bool>("resumedMeanwhile");
        QTest::addColumn<bool>("mainPlaysAfter");
        QTest::addColumn<int>("toggles");
        QTest::newRow("paused by the window") << true << false << true << 2;
        QTest::newRow("resumed meanwhile") << true << true << true << 2;
        QTest::newRow("main was paused") << false << false << false << 0;
    }
    void closingGivesThePauseBack() {
        QFETCH(bool, mainPlaying);
        QFETCH(bool, resumedMeanwhile);
        QFETCH(bool, mainPlaysAfter);
        QFETCH(int, toggles);
        // The main queue holds other songs than the one previewed, and mainPlaying decides whether
        // there is anything for the window to pause.
        await(pc().applyQueueLocally(songs({"2", "3"}), 0, 0, RepeatMode::none, mainPlaying, 1.0, false));
        // Taken after the queue is applied, so that any operation from that setup is not counted
        // against the sheet.
        const int before = rig.engine->ops.filter(QStringLiteral("togglePlayPause")).size();
        LibraryFrame f;
        ShareContentSheet* s = open(f, QStringLiteral("1"), QStringLiteral("x"), QStringLiteral("cancion"), 200000);
        QVERIFY(s);
        QVERIFY(act(s, [&] { s->clipButton()->click(); }));
        QVERIFY(!pc().isPlayingNotifier.value());
        // The sheet owes a resume only when it caused the pause; a playback that was already
        // paused must stay so.
        QCOMPARE(s->owesMainPlayback(), mainPlaying);
        // The window's end does not give it back.
        voice()->firePosition(30000);
        QVERIFY(waitUntil([&] { return !s->isClipPlaying(); }));
        QVERIFY(!pc().isPlayingNotifier.value());
        if (resumedMeanwhile) {
            // The user resumes the main playback before closing. A toggle at closing would now
            // pause it, which is why the sheet has to look at the state again.
            await(pc().togglePlayPause());
            QVERIFY(pc().isPlayingNotifier.value());
        }
        QPointer<ShareContentSheet> guard(s);
        QTest::keyClick(s, Qt::Key_Escape);
        QVERIFY(waitUntil([&] { return !guard; }));
        QVERIFY(waitUntil([&] { return voices->calls.contains(QStringLiteral("A.stop")); }));
        // Lets anything queued by the closing run before the counts are read, so a late extra
        // toggle would be caught.
        QVERIFY(drainPostedEvents());
        QCOMPARE(pc().isPlayingNotifier.value(), mainPlaysAfter);
        QCOMPARE(rig.engine->ops.filter(QStringLiteral("togglePlayPause")).size() - before, toggles);
    }

    // While another device is under control its music is left alone.
    void aControlledDeviceIsLeftAlone() {
        // The service takes ownership of the session, so a raw pointer is kept to read its
        // commands; it is used only before cleanup() replaces the instance.
        auto owned = std::make_unique<RecordingRemoteSession>();
        RecordingRemoteSession* remote = owned.get();
        RemotePlaybackService::setInstance(std::move(owned));
        // The notifier says "playing" while the local engine is idle, as when another device makes
        // the sound. A sheet that trusted this flag alone would send a pause.
        pc().isPlayingNotifier.setValue(true);
        LibraryFrame f;
        ShareContentSheet* s = open(f, QStringLiteral("1"), QStringLiteral("x"), QStringLiteral("cancion"), 200000);
        QVERIFY(s);
        QVERIFY(act(s, [&] { s->clipButton()->click(); }));
        QVERIFY(!s->owesMainPlayback());
        QPointer<ShareContentSheet> guard(s);
        QTest::keyClick(s, Qt::Key_Escape);
        QVERIFY(waitUntil([&] { return !guard; }));
        QVERIFY(drainPostedEvents());
        // Neither side may be touched: no command to the remote device and, below, no toggle on
        // the local engine.
        QVERIFY(remote->commands.isEmpty());
        QVERIFY(rig.engine->ops.filter(QStringLiteral("togglePlayPause")).isEmpty());
    }

    // ---- sending to a person

    void sendingToAPerson_data() {
        QTest::addColumn<QByteArray>("answer");  // empty: the stand-in's own
        QTest::addColumn<QString>("snack");
        QTest::newRow("the streak") << QByteArray() << QStringLiteral("Enviado a Carlos Ruiz · 🔥 5 días");
        // An answer without a streak is worded as a streak of 1.
        QTest::newRow("no streak in the answer")
            << QByteArray(R"({"success":true,"enlace":{"url":"https:\/\/vexa.example\/s\/x"}})")
            << QStringLiteral("Enviado a Carlos Ruiz · 🔥 1 días");
        // An unlock replaces the usual sent text, so the 7 days are not shown with the person's
        // name.
        QTest::newRow("an unlock")
            << QByteArray(R"({"success":true,"racha":{"actual":7,"nuevoDesbloqueo":{"dias":7,"nombre":"Llama"}}})")
            << QStringLiteral("¡Desbloqueaste Llama! Tu racha ahora tiene un efecto nuevo.");
    }
    void sendingToAPerson() {
        QFETCH(QByteArray, answer);
        QFETCH(QString, snack);
        LibraryFrame f;
        ShareContentSheet* s = open(f, QStringLiteral("1"), QStringLiteral("Canción 1"), QStringLiteral("cancion"), 200000);
        QVERIFY(s);
        QVERIFY(s->peopleList()->isHidden() || s->people().empty());
        QVERIFY(search(s, QStringLiteral("carl")));
        QCOMPARE(int(s->people().size()), 1);
        QVERIFY(s->peopleList()->isVisibleTo(s));
        // The start is moved to 12 so that the body below can show the chosen window and not the
        // default.
        s->startSlider()->setValue(12);
        s->messageField()->setPlainText(QStringLiteral("  escúchala  "));
        if (!answer.isEmpty()) {
            StandinBehaviour b;
            b.status = 200;
            b.body = answer;
            TestEnv::server().setBehaviour(kShare, b, "POST");
        }
        QPointer<ShareContentSheet> guard(s);
        s->peopleList()->setFocus();
        s->peopleList()->setCurrentIndex(s->peopleList()->model()->index(0, 0));
        // The person is chosen by keyboard: with focus on the list and the first row current,
        // Return sends to that row.
        QTest::keyClick(s->peopleList(), Qt::Key_Return);
        // The message is shown by the frame, not by the sheet, so it can still be read while the
        // sheet closes.
        QVERIFY(f.waitForSnack(snack));
        QVERIFY(waitUntil([&] { return !guard; }));
        const Json body = lastShareBody();
        QCOMPARE(body.value("destinatario", std::string()), std::string("2"));
        // The message is trimmed before it is sent to a person; a publication, tested further
        // down, keeps its spaces.
        QCOMPARE(body.value("mensaje", std::string()), std::string("escúchala"));
        QCOMPARE(body.value("previewInicioSegundos", -1), 12);
        QCOMPARE(body.value("referenciaId", std::string()), std::string("1"));
    }

    void aRefusedSendKeepsTheSheet() {
        LibraryFrame f;
        ShareContentSheet* s = open(f, QStringLiteral("1"), QStringLiteral("x"), QStringLiteral("cancion"));
        QVERIFY(s);
        StandinBehaviour b;
        b.status = 503;
        TestEnv::server().setBehaviour(kShare, b, "POST");
        // Calls sendTo with a hand-made person, so the refusal is tested without a search first.
        QVERIFY(act(s, [&] { detach(s->sendTo(Json{{"userId", "2"}, {"nombre", "Carlos"}})); }));
        QCOMPARE(f.top<ShareContentSheet>(), s);
        QVERIFY(!s->errorLine()->isHidden());
        // Worded as the social client's failure for the same answer.
        SocialSharingService service;
        // The 503 is still in force, so the service fails on the same answer. Comparing the two
        // texts keeps the test free of a copied wording.
        const Result<Json> same = await(service.createShare(Json("1"), QStringLiteral("cancion"), QStringLiteral("1")));
        QVERIFY(!same.ok());
        QCOMPARE(s->errorLine()->text(), userErrorMessage(same.error()));
        // After a refusal the sheet must be usable again, so the user can retry or choose another
        // way to share.
        QVERIFY(!s->isBusy());
        QVERIFY(s->outsideButton()->isEnabled());
    }

    // ---- publishing

    void publishing_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("published");
        QTest::newRow("a song") << "cancion" << "1" << true;
        QTest::newRow("a playlist") << "playlist" << "2" << true;
        // Publishing needs a numeric id. "abc" is refused inside the sheet, before any request is
        // made.
        QTest::newRow("an id that is no number") << "playlist" << "abc" << false;
    }
    void publishing() {
        QFETCH(QString, kind);
        QFETCH(QString, id);
        QFETCH(bool, published);
        LibraryFrame f;
        ShareContentSheet* s = open(f, id, QStringLiteral("Lista"), kind);
        QVERIFY(s);
        // No duration was given, so even the song row has no slider.
        QVERIFY(!s->startSlider());
        QVERIFY(s->followersButton());
        s->messageField()->setPlainText(QStringLiteral(" mira "));
        const int before = TestEnv::server().requestsTo(QStringLiteral("/api/v3/social/publicaciones")).size();
        QPointer<ShareContentSheet> guard(s);
        QVERIFY(act(s, [&] { s->followersButton()->click(); }));
        const auto sent = TestEnv::server().requestsTo(QStringLiteral("/api/v3/social/publicaciones"));
        // On success the sheet closes and s is no longer valid, so only the frame and the server's
        // log are read. On refusal the sheet is still open and its error line can be.
        if (published) {
            QVERIFY(f.waitForSnack(ShareContentSheet::kPublished));
            QVERIFY(waitUntil([&] { return !guard; }));
            QCOMPARE(sent.size(), before + 1);
            const Json body = Json::parse(sent.last().body.toStdString(), nullptr, false);
            // The text is published exactly as typed, spaces included.
            QCOMPARE(body.value("texto", std::string()), std::string(" mira "));
            QVERIFY(!body.contains("previewInicioSegundos"));
        } else {
            QCOMPARE(sent.size(), before);
            QCOMPARE(s->errorLine()->text(), userErrorMessage(ShareContentSheet::kNotPublishable));
        }
        // The published sheet is gone by now, so a new one is normally opened. The click looks up
        // the top sheet when it runs instead of using s, which would point to the deleted one.
        if (kind == QLatin1String("playlist") && published) {
            // A playlist share carries no clip start.
            QVERIFY(act(guard ? guard.data() : open(f, id, QStringLiteral("Lista"), kind),
                        [&] { f.top<ShareContentSheet>()->outsideButton()->click(); }));
            QVERIFY(!lastShareBody().contains("previewInicioSegundos"));
        }
    }

    void aYearlyReviewIsNotPublished() {
        LibraryFrame f;
        ShareContentSheet* s = open(f, QStringLiteral("2025"), QStringLiteral("mi año"), QStringLiteral("resumen_anual"));
        QVERIFY(s);
        // The button is not offered for this kind, so the method is called directly below to show
        // that it refuses on its own, without a request.
        QVERIFY(!s->followersButton());
        const int before = TestEnv::server().requestsTo(QStringLiteral("/api/v3/social/publicaciones")).size();
        QVERIFY(act(s, [&] { detach(s->publishForFollowers()); }));
        QCOMPARE(TestEnv::server().requestsTo(QStringLiteral("/api/v3/social/publicaciones")).size(), before);
        QCOMPARE(s->errorLine()->text(), userErrorMessage(ShareContentSheet::kNotPublishable));
    }

    // ---- the outside link

    void theOutsideText() {
        LibraryFrame f;
        ShareContentSheet* s = open(f, QStringLiteral("1"), QStringLiteral("Canción 1"), QStringLiteral("cancion"), 200000);
        QVERIFY(s);
        QVERIFY(act(s, [&] { s->outsideButton()->click(); }));
        QCOMPARE(sharedTexts.size(), 1);
        const QStringList lines = sharedTexts[0].split(QLatin1Char('\n'));
        // The text has two lines, the sentence and then the link, and the dialog tested below
        // takes its mail subject from the same sentence.
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0], QStringLiteral("Te comparto Canción 1 desde Vexa Rodiz"));
        QVERIFY(lines[1].contains(QStringLiteral("/s/comp")));
        // The sheet stays open.
        QCOMPARE(f.top<ShareContentSheet>(), s);
        // A link for anyone names no recipient.
        QVERIFY(!lastShareBody().contains("destinatario"));
        // The link made here is one a receiver can open.
        const QString token = lines[1].section(QLatin1Char('/'), -1);
        SocialSharingService service;
        const Result<Json> read = await(service.publicShare(token));
        QVERIFY2(read.ok(), qPrintable(read.error()));
        QCOMPARE(read.value()["enlace"].value("tipo", std::string()), std::string("cancion"));
        QCOMPARE(read.value()["enlace"]["contenido"].value("id", 0), 1);
    }

    void theShareDialogCopiesAndMails() {
        LibraryFrame f;
        const QString text = ShareContentSheet::outsideText(QStringLiteral("Canción 1"), QStringLiteral("https://vexa.example/s/a"));
        // Called directly, because init() has replaced the hook through which the sheet would
        // reach this dialog.
        detach(showShareTextDialog(f.nav(), text));
        AppDialogCard* card = nullptr;
        QVERIFY(waitUntil([&] { return (card = f.top<AppDialogCard>()) != nullptr; }));
        QCOMPARE(card->objectName(), QStringLiteral("shareTextDialog"));
        QPushButton* copy = nullptr;
        QPushButton* mail = nullptr;
        for (QPushButton* b : card->findChildren<QPushButton*>()) {
            if (b->text() == QLatin1String("Copiar")) copy = b;
            if (b->text() == QLatin1String("Enviar por correo")) mail = b;
        }
        QVERIFY(copy && mail);
        copy->click();
        QCOMPARE(QApplication::clipboard()->text(), text);
        // The first card must be gone before the second is shown, or the next lookup could find
        // the old one.
        QVERIFY(waitUntil([&] { return f.top<AppDialogCard>() == nullptr; }));
        detach(showShareTextDialog(f.nav(), text));
        QVERIFY(waitUntil([&] { return (card = f.top<AppDialogCard>()) != nullptr; }));
        for (QPushButton* b : card->findChildren<QPushButton*>())
            if (b->text() == QLatin1String("Enviar por correo")) b->click();
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened[0].scheme(), QStringLiteral("mailto"));
        const QUrlQuery q(opened[0]);
        // FullyDecoded undoes the percent-encoding, so the line break and the accents in the body
        // can be compared with the original text.
        QCOMPARE(q.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded), text);
        QCOMPARE(q.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
                 QStringLiteral("Te comparto Canción 1 desde Vexa Rodiz"));
    }

    // In a phone-wide window the dialog's three actions stand one above the
    // other: no label is cut; in a wide one they stay in a row.
    void theShareDialogsActionsNeverCutTheirLabels_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("stacked");
        QTest::newRow("phone") << 430 << true;
        QTest::newRow("desktop") << 1280 << false;
    }
    void theShareDialogsActionsNeverCutTheirLabels() {
        QFETCH(int, width);
        QFETCH(bool, stacked);
        LibraryFrame f(QSize(width, 932));
        const QString text = ShareContentSheet::outsideText(QStringLiteral("Canción 1"), QStringLiteral("https://vexa.example/s/a"));
        detach(showShareTextDialog(f.nav(), text));
        AppDialogCard* card = nullptr;
        QVERIFY(waitUntil([&] { return (card = f.top<AppDialogCard>()) != nullptr && card->isVisible(); }));
        // Lets pending layout work run, so the sizes read below are the final ones.
        QCoreApplication::processEvents();
        QList<QPushButton*> actions;
        // Only visible buttons with a label count as actions, which leaves out any icon-only
        // button of the card.
        for (QPushButton* b : card->findChildren<QPushButton*>())
            if (b->isVisible() && !b->text().isEmpty()) actions << b;
        QCOMPARE(actions.size(), 3);
        // Collects the distinct top edges: three buttons above one another give 3 values, three in
        // a row give 1.
        QSet<int> rows;
        for (QPushButton* b : actions) {
            // A button at least as wide as its size hint has room for its full label.
            QVERIFY2(b->width() >= b->sizeHint().width(), qPrintable(b->text() + QLatin1Char(' ') + QString::number(b->width())));
            QVERIFY(card->rect().contains(b->geometry()));
            rows.insert(b->geometry().top());
        }
        QCOMPARE(rows.size(), stacked ? 3 : 1);
        card->close(QVariant());
    }

    // ---- the people search

    void theSearchWaits_data() {
        // The text is judged after trimming. A single letter starts no search, two or more do, and
        // an empty text does too, since it asks for the list offered without a query. So " a "
        // counts as one letter and "   " as empty.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("starts");
        QTest::newRow("one letter") << "a" << false;
        QTest::newRow("two letters") << "ab" << true;
        QTest::newRow("emptied") << "" << true;
        QTest::newRow("spaces") << "   " << true;
        QTest::newRow("one letter and spaces") << " a " << false;
    }
    void theSearchWaits() {
        QFETCH(QString, text);
        QFETCH(bool, starts);
        LibraryFrame f;
        ShareContentSheet* s = open(f, QStringLiteral("1"), QStringLiteral("x"), QStringLiteral("playlist"));
        QVERIFY(s);
        // The timer is checked right after the call, before it can fire, so no answer from the
        // server is involved.
        s->onSearch(text);
        QCOMPARE(s->searchTimer().isActive(), starts);
        QCOMPARE(s->searchTimer().interval(), ShareContentSheet::kSearchDebounceMs);
        QVERIFY(s->searchTimer().isSingleShot());
    }

    // An older search that answers after a newer one leaves the newer list.
    void anOlderSearchNeverReplacesANewerOne() {
        LibraryFrame f;
        ShareContentSheet* s = open(f, QStringLiteral("1"), QStringLiteral("x"), QStringLiteral("playlist"));
        QVERIFY(s);
        StandinBehaviour slow;
        slow.delayMs = 1500;
        // Only the next search is delayed; the one after it is answered at once and so overtakes
        // it.
        slow.times = 1;
        TestEnv::server().setBehaviour(kSearch, slow, "GET");
        QSignalSpy answered(s, &ShareContentSheet::searchAnswered);
        s->onSearch(QStringLiteral("carlos"));
        // The first request came from opening the sheet, so the second is "carlos". Waiting until
        // it has left keeps the debounce from merging it with "lucia".
        QVERIFY(waitUntil([&] { return TestEnv::server().requestsTo(kSearch).size() >= 2; }));
        s->onSearch(QStringLiteral("lucia"));
        // The signal comes for the outdated answer as well, so two of them mean that the late one
        // has arrived and had its chance to replace the list.
        QVERIFY(waitUntil([&] { return answered.count() >= 2; }, 15000));
        QCOMPARE(int(s->people().size()), 1);
        QCOMPARE(s->people()[0].value("username", std::string()), std::string("lucia"));
    }

    // A sheet closed while its share is on the way is left alone.
    void aClosedSheetIsNotTouched() {
        LibraryFrame f;
        ShareContentSheet* s = open(f, QStringLiteral("1"), QStringLiteral("x"), QStringLiteral("cancion"));
        QVERIFY(s);
        StandinBehaviour slow;
        slow.delayMs = 500;
        TestEnv::server().setBehaviour(kShare, slow, "POST");
        const int before = TestEnv::server().requestsTo(kShare).size();
        QPointer<ShareContentSheet> guard(s);
        s->outsideButton()->click();
        // Busy is set within the click itself, so Escape is known to come while the share is under
        // way.
        QVERIFY(s->isBusy());
        QTest::keyClick(s, Qt::Key_Escape);
        QVERIFY(waitUntil([&] { return !guard; }));
        // The request must have reached the server before the wait below means anything, even if
        // it is logged after the sheet has closed.
        QVERIFY(waitUntil([&] { return TestEnv::server().requestsTo(kShare).size() > before; }));
        QSignalSpy gone(&TestEnv::server(), &QObject::destroyed);
        // Let the answer arrive: nothing is shown for it.
        waitUntil([] { return false; }, 1200);
        // The wait of 1200 ms is more than twice the 500 ms delay, so the answer has had time to
        // come. No text was shared, and the depth of 1 shows that no dialog was opened either.
        QVERIFY(sharedTexts.isEmpty());
        QCOMPARE(f.nav()->depth(), 1);
    }
};

// With Qt Widgets this macro creates a QApplication, which the widgets and the clipboard need. The
// .moc include after it is required because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestShareContentSheet)
#include "tst_share_content_sheet.moc"
