// The identification page's runs against the stand-in over HTTP: a fake
// microphone writes a recording that chooses the stand-in's answer, so the
// outcome table, the capture check, cancellation and the reports are driven
// end to end.
#include "presentation/identify_controller.h"
#include "platform/detach.h"
#include "servicios/vexa_services.h"
#include "services/favorites_service.h"
#include "support/fake_audio_recorder.h"
#include "support/signed_in.h"
#include "support/standin_songs.h"
#include "support/test_env.h"

#include <QCoro/QCoroSignal>
#include <QSignalSpy>
#include <QtTest>
#include <sys/stat.h>

namespace {
const QString kUser = QStringLiteral("1");
// The normal and the beta endpoint are counted separately, which is how the tests tell which kind
// of run uploaded a recording.
const QString kIdentify = QStringLiteral("/api/v3/identificar-audio");
const QString kIdentifyBeta = QStringLiteral("/api/v3/identificar-audio-beta");
const QString kReports = QStringLiteral("/api/v3/reportes");
const QString kFound = QStringLiteral("/api/v3/usuario/canciones-encontradas");



// Gathers what a run does to the outside world. The hooks keep raw pointers to the members played,
// queued and waits, so a Rig must outlive the controller using them; the tests declare it first
// for that reason.
struct Rig {
    // Shared with the recorders made for the runs, so the counters and file paths can still be
    // read after a recorder is gone and add up over several runs.
    std::shared_ptr<FakeMicrophone> mic = std::make_shared<FakeMicrophone>();
    std::shared_ptr<RecordingGate> recordGate;  // when set, the six seconds wait for it
    // One entry per play call: the song's id, the start index and the ids of the queue.
    QList<std::tuple<QString, int, QStringList>> played;
    QStringList queued;
    // Counts calls of the wait hook of whatever length: the recording time itself and the pauses
    // between capture checks.
    int waits = 0;

    // Builds the functions the controller calls in place of the real recorder, clock, player and
    // queue. The gate is copied here, so a test has to set recordGate before calling this; setting
    // it later has no effect on hooks already made.
    IdentifyHooks hooks() {
        IdentifyHooks h;
        auto mic = this->mic;
        h.makeRecorder = [mic] { return std::unique_ptr<AudioRecorder>(std::make_unique<FakeAudioRecorder>(mic)); };
        std::shared_ptr<RecordingGate> gate = recordGate;
        int* waitsSeen = &waits;
        // The captures of a coroutine lambda live in the lambda object and not in the coroutine's
        // frame. They are read only before the suspension here; code added after the co_await
        // could not rely on them once the hook has been destroyed.
        h.wait = [gate, waitsSeen](int ms) -> QCoro::Task<void> {
            ++*waitsSeen;
            // Only the recording wait is held, and only when a gate was set; other waits return at
            // once, so the tests do not spend real seconds. Awaiting a signal catches its next
            // emission, so opening the gate before the run gets here would not release it.
            if (gate && ms == IdentifyController::kRecordMs) co_await qCoro(gate.get(), &RecordingGate::opened);
            co_return;
        };
        auto* played = &this->played;
        // Playing only takes notes and finishes immediately, so an awaited play action has its
        // entry in the list when it returns.
        h.play = [played](SongPtr song, int index, SongList queue) -> QCoro::Task<void> {
            QStringList ids;
            for (const auto& s : queue) ids << s->id;
            played->append({song->id, index, ids});
            co_return;
        };
        auto* queued = &this->queued;
        h.addToQueue = [queued](SongPtr song) -> QCoro::Task<void> {
            queued->append(song->id);
            co_return;
        };
        return h;
    }
};

// Keeps order and duplicates, since both the sorting by score and the collapsing of equal ids are
// checked through it.
QStringList idsOf(const QList<IdentifyCandidate>& cs) {
    QStringList out;
    for (const auto& c : cs) out << c.song->id;
    return out;
}

IdentifyCandidate candidateOf(qint64 id, std::optional<double> score = std::nullopt, QStringList reasons = {}) {
    return IdentifyCandidate{catalogueSong(id), score, reasons};
}

// Awaits the run to its end, so state, candidates and requests can be checked straight after.
// Tests with a gate use detach instead: awaiting there would never get as far as opening the gate.
QCoro::Task<void> runAndWait(IdentifyController& c, bool beta) {
    auto run = c.startProcess(beta);
    co_await std::move(run);
}
}  // namespace

class TstIdentifyController : public QObject {
    Q_OBJECT
private slots:
    void init() {
        TestEnv::resetAll();
        // Favourites belong to a service outside the controller, so they are reset separately to
        // keep one test's heart from showing in the next.
        FavoritesService::resetForTests();
        // Places the recordings below the test folder, which the check on the recording's path
        // relies on.
        usePrivateRuntimeFolder(TestEnv::dir());
        // The service takes recordings only from a signed-in user; the
        // controller learns the user only from _loadContext.
        signInAs(VexaService::create(), kUser);
    }

    void outcomeTable_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QStringList>("candidates");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("possible");
        QTest::addColumn<QString>("firstScore");

        // Without a matches list the single song becomes the only candidate. Its score is sent as
        // text and still read as a number: "0.93" shows as 93%.
        QTest::newRow("found with a song and no matches") << R"({"found":true,"song":$S2,"score":"0.93"})"
                                                           << "IdentifyState.result" << QStringList{"2"}
                                                           << "Analizando audio..." << false << "93%";
        // A true "success" together with a song is enough, even without "found". The score 71.6
        // lies above 1, so it is taken as a percentage already and rounds to 72%.
        QTest::newRow("success with a song counts as confirmed")
            << R"({"success":true,"song":$S3,"score":71.6})" << "IdentifyState.result" << QStringList{"3"}
            << "Analizando audio..." << false << "72%";
        // The server's order is not kept: song 2 with 0.9 moves ahead of song 1 with 0.4, and the
        // shown score is that of the first candidate after sorting.
        QTest::newRow("possible match sorted by score")
            << R"({"possible_match":true,"matches":[{"song":$S1,"score":0.4},{"song":$S2,"score":0.9}]})"
            << "IdentifyState.result" << QStringList{"2", "1"} << "Analizando audio..." << true << "90%";
        // Entries without a readable song, here the text "x" and the bare 7, are dropped. An
        // unreadable score only costs the score: song 1 stays as a candidate without one and sorts
        // behind song 3 with 0.91.
        QTest::newRow("text scores and unreadable entries")
            << R"({"found":true,"matches":[{"song":$S1,"score":"abc"},{"song":"x","score":1},7,{"song":$S3,"score":"0.91"}]})"
            << "IdentifyState.result" << QStringList{"3", "1"} << "Analizando audio..." << false << "91%";
        // Without a found, success or possible flag the matches are ignored. The detected title
        // alone still makes this a result, which leaves the page something to report, rather than
        // an error.
        QTest::newRow("matches neither confirmed nor possible, with a detected title")
            << R"({"matches":[{"song":$S1,"score":0.8}],"detected_title":"  Mar de fondo "})" << "IdentifyState.result"
            << QStringList{} << "Analizando audio..." << false << "";
        QTest::newRow("only a detected artist in the Spanish key")
            << R"({"artista_detectado":"Coro Norte"})" << "IdentifyState.result" << QStringList{}
            << "Analizando audio..." << false << "";
        // A matches value of the wrong type is treated as a broken answer, so the user reads that
        // the service is unavailable and not that the song is unknown.
        QTest::newRow("matches that are not a list") << R"({"found":true,"matches":{"song":$S1}})"
                                                     << "IdentifyState.error" << QStringList{}
                                                     << "Servicio no disponible por el momento." << false << "";
        QTest::newRow("the server's message, trimmed") << R"({"success":false,"user_message":"   Nada por aquí  "})"
                                                       << "IdentifyState.error" << QStringList{} << "Nada por aquí"
                                                       << false << "";
        QTest::newRow("nothing at all") << R"({"success":false})" << "IdentifyState.error" << QStringList{}
                                        << "No pudimos reconocer esta canción." << false << "";
        // The flags must be real booleans; the text "true" and the number 1 do not confirm a
        // match, even with a song in the answer. The report flags further down are read more
        // loosely.
        QTest::newRow("the text true is not true") << R"({"found":"true","success":1,"song":$S1})"
                                                   << "IdentifyState.error" << QStringList{}
                                                   << "No pudimos reconocer esta canción." << false << "";
    }
    void outcomeTable() {
        QFETCH(QString, answer);
        QFETCH(QString, state);
        QFETCH(QStringList, candidates);
        QFETCH(QString, message);
        QFETCH(bool, possible);
        QFETCH(QString, firstScore);
        Rig rig;
        rig.mic->answer(answerWithSongs(answer));
        IdentifyController c(rig.hooks());
        await(runAndWait(c, false));
        QCOMPARE(identifyStateText(c.state()), state);
        QCOMPARE(idsOf(c.candidates()), candidates);
        // The song list runs parallel to the candidates, so an entry dropped from one must be
        // missing from the other too.
        QCOMPARE(c.songs().size(), c.candidates().size());
        QCOMPARE(c.statusMessage(), message);
        QCOMPARE(c.possibleMatch(), possible);
        QCOMPARE(IdentifyController::_formatScore(c.shownScore()), firstScore);
        // Exactly one request also shows that an unsuccessful answer is not followed by another
        // upload.
        QCOMPARE(TestEnv::server().requestsTo(kIdentify).size(), 1);
        QCOMPARE(TestEnv::server().requestsTo(kIdentifyBeta).size(), 0);
        // The recording went up and is gone.
        QCOMPARE(rig.mic->paths.size(), 1);
        QVERIFY(!QFile::exists(rig.mic->paths.first()));
    }

    // Covers values that come from second choices. The match has no score, so "confidence"
    // supplies 0.8 and 80% is shown. The title takes the English key over the Spanish one and is
    // trimmed, while the album is found only under its Spanish key.
    void detectedDataAndFallbackScores() {
        Rig rig;
        rig.mic->answer(answerWithSongs(
            R"({"found":true,"matches":[{"song":$S1}],"confidence":"0.8","detected_title":" T ","titulo_detectado":"no","album_detectado":"Disco"})"));
        IdentifyController c(rig.hooks());
        await(runAndWait(c, false));
        QCOMPARE(c._detectedTitle(), QStringLiteral("T"));
        QCOMPARE(c._detectedArtist(), QString());
        QCOMPARE(c._detectedAlbum(), QStringLiteral("Disco"));
        QCOMPARE(IdentifyController::_formatScore(c.shownScore()), QStringLiteral("80%"));
    }

    void captureThreshold_data() {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<bool>("uploaded");
        // The limit is exclusive: a file of 4096 bytes is still treated as silence, and one byte
        // more is uploaded.
        QTest::newRow("4096 bytes is not enough") << 4096 << false;
        QTest::newRow("4097 bytes is a capture") << 4097 << true;
        QTest::newRow("an empty file") << 0 << false;
    }
    void captureThreshold() {
        QFETCH(int, bytes);
        QFETCH(bool, uploaded);
        Rig rig;
        rig.mic->answer(answerWithSongs(R"({"found":true,"song":$S1})"), bytes);
        IdentifyController c(rig.hooks());
        await(runAndWait(c, false));
        // A recording that is too short must not reach the service at all; the check happens
        // before the upload.
        QCOMPARE(TestEnv::server().requestsTo(kIdentify).size(), uploaded ? 1 : 0);
        if (!uploaded) {
            QCOMPARE(c.state(), IdentifyState::error);
            QCOMPARE(c.statusMessage(), QStringLiteral("No se detectó audio suficiente."));
            // The recording wait and twenty checks with a pause after each.
            QCOMPARE(rig.waits, 1 + IdentifyController::kCaptureChecks);
        } else {
            QCOMPARE(c.state(), IdentifyState::result);
            // The file is large enough at the first check, so the recording wait is the only one
            // and no pause follows.
            QCOMPARE(rig.waits, 1);
        }
        // The file has to go whether it was uploaded or rejected, since it holds sound from the
        // user's microphone.
        QVERIFY(!QFile::exists(rig.mic->paths.first()));
    }

    // Two failures that end differently: a refused permission stops before the recorder is started
    // and names the microphone, while a recorder that fails to start is reported as an unavailable
    // service. The same controller is used for both, so the first failure must not block the next
    // run.
    void microphoneRefusedAndRecorderFailing() {
        Rig rig;
        rig.mic->permission = false;
        IdentifyController c(rig.hooks());
        await(runAndWait(c, false));
        QCOMPARE(c.statusMessage(), QStringLiteral("No fue posible acceder al micrófono."));
        QCOMPARE(rig.mic->starts, 0);

        rig.mic->permission = true;
        rig.mic->startFails = true;
        await(runAndWait(c, false));
        QCOMPARE(c.state(), IdentifyState::error);
        QCOMPARE(c.statusMessage(), QStringLiteral("Servicio no disponible por el momento."));
        QCOMPARE(TestEnv::server().requestsTo(kIdentify).size(), 0);
    }

    // The recording is a private file with a fresh random name in the
    // user's runtime folder, never a fixed name in the shared temporary one.
    void theRecordingIsPrivateAndRandomlyNamed() {
        Rig rig;
        // The gate keeps the run in its recording phase, the only time the file exists and can be
        // inspected.
        rig.recordGate = std::make_shared<RecordingGate>();
        rig.mic->answer(answerWithSongs(R"({"found":true,"song":$S1})"));
        IdentifyController c(rig.hooks());
        detach(c.startProcess(false));
        // The detached run proceeds through the event loop, so the test waits for the microphone
        // to start before it reads the path.
        QVERIFY(waitUntil([&] { return rig.mic->starts == 1; }));
        const QString first = c.recordingPath();
        QVERIFY(first.startsWith(TestEnv::dir() + QStringLiteral("/run/vexa_music/")));
        QVERIFY(!first.startsWith(QDir::tempPath() + QStringLiteral("/identify")));
        struct stat st {};
        // stat returning 0 comes first, because the mode in the struct means nothing after a
        // failed call.
        QCOMPARE(::stat(QFile::encodeName(first).constData(), &st), 0);
        // The mask keeps just the permission bits and drops the file type. 0600 lets the owner
        // read and write and nobody else; the folder's 0700 below also keeps other users from
        // listing the names.
        QCOMPARE(int(st.st_mode & 0777), 0600);
        QCOMPARE(::stat(QFile::encodeName(QFileInfo(first).path()).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), 0700);
        rig.recordGate->open();
        QVERIFY(waitUntil([&] { return c.state() == IdentifyState::result; }));
        QVERIFY(!QFile::exists(first));

        detach(c.retry());
        QVERIFY(waitUntil([&] { return rig.mic->starts == 2; }));
        // A retry has to pick a new name, even though the first file is already gone.
        QVERIFY(c.recordingPath() != first);
        // An existing file is never written through.
        QCOMPARE(audio_recording::openExclusively(c.recordingPath()), -1);
        // Lets the second run finish, so no coroutine is still suspended on this test's objects
        // when they are destroyed.
        rig.recordGate->open();
        QVERIFY(waitUntil([&] { return c.state() == IdentifyState::result; }));
    }

    void closingDuringTheRecordingSendsNothing() {
        Rig rig;
        rig.recordGate = std::make_shared<RecordingGate>();
        rig.mic->answer(answerWithSongs(R"({"found":true,"song":$S1})"));
        // Allocated on the heap so that it can be destroyed in the middle of a run, as happens
        // when the page is closed.
        auto* c = new IdentifyController(rig.hooks());
        QSignalSpy changed(c, &IdentifyController::changed);
        detach(c->startProcess(false));
        QVERIFY(waitUntil([&] { return rig.mic->starts == 1; }));
        // The path has to be taken now, since the controller that knows it is deleted on the next
        // line.
        const QString path = c->recordingPath();
        delete c;
        // Deleting the controller must end the recording and remove the file by itself, at once
        // and without waiting for the suspended run to resume.
        QCOMPARE(rig.mic->recordingNow, 0);
        QVERIFY(!QFile::exists(path));
        rig.recordGate->open();  // the waiting run resumes and finds the page gone
        // Gives the resumed run its chance to do something wrong; without it the checks below
        // would pass merely because nothing had run yet.
        QCoreApplication::processEvents();
        // Destruction abandons the recording; the ordinary stop, which belongs to a run that goes
        // on to upload, is not called.
        QCOMPARE(rig.mic->stops, 0);
        QCOMPARE(TestEnv::server().requestsTo(kIdentify).size(), 0);
        QCOMPARE(changed.size(), 0);
    }

    // Starting a run while one records cancels the first: never two
    // recorders at once, one upload, the page shows the second run.
    void aSecondRunCancelsTheFirst() {
        Rig rig;
        rig.recordGate = std::make_shared<RecordingGate>();
        rig.mic->answer(answerWithSongs(R"({"found":true,"song":$S1})"));
        IdentifyController c(rig.hooks());
        QSignalSpy finished(&c, &IdentifyController::runFinished);
        detach(c.startProcess(false));
        QVERIFY(waitUntil([&] { return rig.mic->starts == 1; }));
        const QString first = c.recordingPath();
        // The second run uses the beta endpoint, so an upload can be attributed: a request to the
        // normal one would have come from the cancelled run.
        detach(c.startBeta());
        QVERIFY(waitUntil([&] { return rig.mic->starts == 2; }));
        // The cancelled run's file is removed while that run is still held at the gate, so the
        // clean-up cannot depend on it resuming.
        QVERIFY(!QFile::exists(first));
        QCOMPARE(rig.mic->mostAtOnce, 1);
        rig.recordGate->open();  // both waits resume; only the second is current
        QVERIFY(finished.wait());
        // A cancelled run that wrongly reported its end could do so after the current one;
        // handling the pending events first lets the count below catch it.
        QCoreApplication::processEvents();
        QCOMPARE(finished.size(), 1);
        QCOMPARE(TestEnv::server().requestsTo(kIdentify).size(), 0);
        QCOMPARE(TestEnv::server().requestsTo(kIdentifyBeta).size(), 1);
        // This is the beta run's progress text. A normal run shows "Analizando audio...", so
        // seeing that here would mean the first run still wrote to the page.
        QCOMPARE(c.statusMessage(), QStringLiteral("Buscando una coincidencia..."));
    }

    // Beta applies to one run only. The retry after a failed beta run raises the count of the
    // normal endpoint to one and leaves the beta count where it was.
    void theTestTabsRetryUsesTheNormalEndpoint() {
        Rig rig;
        rig.mic->answer(answerWithSongs(R"({"success":false,"user_message":"No"})"));
        IdentifyController c(rig.hooks());
        await(c.startBeta());
        QVERIFY(c.betaStarted());
        QCOMPARE(TestEnv::server().requestsTo(kIdentifyBeta).size(), 1);
        QCOMPARE(c.state(), IdentifyState::error);
        await(c.retry());
        QCOMPARE(TestEnv::server().requestsTo(kIdentify).size(), 1);
        QCOMPARE(TestEnv::server().requestsTo(kIdentifyBeta).size(), 1);
    }

    void aDeadServiceIsUnavailable() {
        Rig rig;
        // The recording would give a match, so the error can only come from the 503 answer.
        rig.mic->answer(answerWithSongs(R"({"found":true,"song":$S1})"));
        StandinBehaviour broken;
        broken.status = 503;
        TestEnv::server().setBehaviour(kIdentify, broken);
        IdentifyController c(rig.hooks());
        await(runAndWait(c, false));
        QCOMPARE(c.state(), IdentifyState::error);
        QCOMPARE(c.statusMessage(), QStringLiteral("Servicio no disponible por el momento."));
    }

    // Scores up to and including 1 are fractions and are multiplied by 100; larger ones are
    // percentages already. So 1.0 gives 100% while 1.5 rounds to 2%, and 0.995 becomes 99.5 and
    // rounds up to 100%.
    void formatScore_data() {
        QTest::addColumn<double>("score");
        QTest::addColumn<bool>("has");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << 0.0 << false << "";
        QTest::newRow("fraction") << 0.873 << true << "87%";
        QTest::newRow("percentage") << 87.3 << true << "87%";
        QTest::newRow("one is all") << 1.0 << true << "100%";
        QTest::newRow("zero") << 0.0 << true << "0%";
        QTest::newRow("rounds up") << 0.995 << true << "100%";
        QTest::newRow("just over one is a percentage") << 1.5 << true << "2%";
    }
    void formatScore() {
        QFETCH(double, score);
        QFETCH(bool, has);
        QFETCH(QString, text);
        // The separate flag is needed because a missing score and a score of 0.0 read differently:
        // empty text against "0%".
        QCOMPARE(IdentifyController::_formatScore(has ? std::optional<double>(score) : std::nullopt), text);
    }

    void formatDuration_data() {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<bool>("has");
        QTest::addColumn<QString>("text");
        // A missing, zero or negative length counts as unknown and shows dashes. From 1 ms on
        // there is a time, cut to whole seconds, so 999 ms reads 00:00.
        QTest::newRow("none") << qint64(0) << false << "--:--";
        QTest::newRow("zero") << qint64(0) << true << "--:--";
        QTest::newRow("negative") << qint64(-5) << true << "--:--";
        QTest::newRow("under a second") << qint64(999) << true << "00:00";
        QTest::newRow("three minutes five") << qint64(185000) << true << "03:05";
        // 3725000 ms are 3725 seconds: one hour (3600), two minutes (120) and 5 seconds. The hour
        // appears only when there is one and has no leading zero, while minutes and seconds keep
        // two digits.
        QTest::newRow("an hour") << qint64(3725000) << true << "1:02:05";
        QTest::newRow("long hours are not padded") << qint64(36000000) << true << "10:00:00";
    }
    void formatDuration() {
        QFETCH(qint64, ms);
        QFETCH(bool, has);
        QFETCH(QString, text);
        QCOMPARE(IdentifyController::_formatDuration(has ? std::optional<qint64>(ms) : std::nullopt), text);
    }

    // Numbers and numeric text, with spaces around it allowed, become a double. A boolean is
    // refused although it could be converted to 1, so a stray true cannot pass as a full score.
    void toDoubleAndStringList_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("number");
        QTest::newRow("number") << "0.5" << "0.5";
        QTest::newRow("integer") << "80" << "80";
        QTest::newRow("numeric text") << "\" 0.91\"" << "0.91";
        QTest::newRow("other text") << "\"alto\"" << "none";
        QTest::newRow("null") << "null" << "none";
        QTest::newRow("boolean") << "true" << "none";
        QTest::newRow("list") << "[1]" << "none";
    }
    void toDoubleAndStringList() {
        QFETCH(QString, value);
        QFETCH(QString, number);
        const auto d = IdentifyController::_toDouble(*json::parse(value));
        QCOMPARE(d ? QString::number(*d) : QStringLiteral("none"), number);
        // These two checks do not depend on the row. Elements that are not text are converted, 2
        // to "2" and true to "true", while a single text outside a list gives an empty list and
        // not a list of one.
        QCOMPARE(IdentifyController::_toStringList(*json::parse(QStringLiteral(R"(["a",2,true])"))),
                 (QStringList{"a", "2", "true"}));
        QCOMPARE(IdentifyController::_toStringList(*json::parse(QStringLiteral(R"("a")"))), QStringList());
    }

    // The detected column holds title, artist and album in that order. The tail is the report from
    // the blank line or score line after the suggested song onwards, which is the part that varies
    // with the row.
    void wrongReportText_data() {
        QTest::addColumn<QString>("album");
        QTest::addColumn<bool>("scored");
        QTest::addColumn<QStringList>("reasons");
        QTest::addColumn<QStringList>("detected");
        QTest::addColumn<QStringList>("tail");
        QTest::newRow("bare: ends after the typed lines")
            << "" << false << QStringList{} << QStringList{"", "", ""}
            << QStringList{"", "El usuario indica que la canción correcta es:", "- Canción: Luz", "- Artista: Ana", ""};
        // Shows the optional lines in their places: 0.873 is written as 87%, the reasons are
        // joined by commas, and the typed album is trimmed. The detected artist is empty, so its
        // line is left out and not printed blank.
        QTest::newRow("score, reasons, album and detected title")
            << " Uno " << true << QStringList{"huella", "letra"} << QStringList{"Tít", "", "Alb"}
            << QStringList{"- Coincidencia: 87%", "- Motivos: huella, letra", "", "El usuario indica que la canción correcta es:",
                           "- Canción: Luz", "- Artista: Ana", "- Álbum: Uno", "", "Datos detectados por reconocimiento:",
                           "- Título detectado: Tít", "- Álbum detectado: Alb", ""};
    }
    void wrongReportText() {
        QFETCH(QString, album);
        QFETCH(bool, scored);
        QFETCH(QStringList, reasons);
        QFETCH(QStringList, detected);
        QFETCH(QStringList, tail);
        const IdentifyCandidate cand = candidateOf(2, scored ? std::optional<double>(0.873) : std::nullopt, reasons);
        // The typed album comes before the artist and the title. The three are of the same type,
        // so a swapped pair would compile and only show up in the text compared below.
        const QString text = IdentifyController::_buildWrongIdentificationMessage(
            album, QStringLiteral(" Ana "), QStringLiteral("Luz "), cand, detected[0], detected[1], detected[2]);
        // The report ends with a newline, so splitting gives a last empty element; that is the ""
        // which closes both expected tails.
        QStringList lines = text.split(QLatin1Char('\n'));
        QCOMPARE(lines.mid(0, 6), (QStringList{"Reporte de identificación incorrecta", "", "La app sugirió:",
                                              "- Canción: " + cand.song->title,
                                              "- Artista: " + (cand.song->artist && !cand.song->artist->isEmpty()
                                                                   ? *cand.song->artist
                                                                   : QStringLiteral("Artista desconocido")),
                                              "- ID sugerido: 2"}));
        // The suggested album has a line of its own only if the catalogue song has one that is not
        // blank. It then takes index 6 and the varying part starts at 7.
        int from = 6;
        if (cand.song->album && !cand.song->album->trimmed().isEmpty()) {
            QCOMPARE(lines[6], "- Álbum sugerido: " + *cand.song->album);
            from = 7;
        }
        QCOMPARE(lines.mid(from), tail);
        QVERIFY(text.endsWith(QLatin1Char('\n')));
    }

    void missingReportText_data() {
        QTest::addColumn<QStringList>("detected");
        QTest::addColumn<QString>("text");
        // Only the parts that were detected get a line, and the lines are joined without a newline
        // at the end. With nothing detected the text is empty.
        QTest::newRow("only an artist") << QStringList{"", "Coro Norte", ""} << "Artista detectado: Coro Norte";
        QTest::newRow("all three") << QStringList{"Mar", "Coro", "Uno"}
                                   << "Titulo detectado: Mar\nArtista detectado: Coro\nAlbum detectado: Uno";
        QTest::newRow("nothing") << QStringList{"", "", ""} << "";
    }
    void missingReportText() {
        QFETCH(QStringList, detected);
        QFETCH(QString, text);
        QCOMPARE(IdentifyController::missingReportText(detected[0], detected[1], detected[2]), text);
    }

    // The report flag comes under several keys and accepts true, the number 1 and the text "true",
    // but no other number. A detected title is included so that the run ends in a result.
    void reportedMissing_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("reported");
        QTest::newRow("reportado 1") << R"({"detected_title":"x","reportado":1})" << true;
        QTest::newRow("reported text true") << R"({"detected_title":"x","reported":"true"})" << true;
        // The first key present decides, even with false; the later key's true is not consulted.
        QTest::newRow("first key wins") << R"({"detected_title":"x","reported":false,"missing_reported":true})" << false;
        QTest::newRow("reporte_creado true") << R"({"detected_title":"x","reporte_creado":true})" << true;
        QTest::newRow("two is not true") << R"({"detected_title":"x","reportado":2})" << false;
        QTest::newRow("absent") << R"({"detected_title":"x"})" << false;
    }
    void reportedMissing() {
        QFETCH(QString, answer);
        QFETCH(bool, reported);
        Rig rig;
        rig.mic->answer(answer.toUtf8());
        IdentifyController c(rig.hooks());
        await(runAndWait(c, false));
        QCOMPARE(c._reportedMissing(), reported);
        QCOMPARE(c._reportMessage(), reported ? QStringLiteral("Ya existe un reporte pendiente para revisar este caso.")
                                              : QStringLiteral("No se encontró una coincidencia clara. Si lo deseas, "
                                                               "puedes enviar este caso para revisión."));
    }

    // The reports reach the stand-in; an empty artist or title sends nothing.
    void reportsReachTheService() {
        Rig rig;
        rig.mic->answer(answerWithSongs(R"({"found":true,"matches":[{"song":$S2,"score":0.5}],"detected_artist":"Coro"})"));
        IdentifyController c(rig.hooks());
        // Running a process does not make the user known to the controller; the context has to be
        // loaded before a report can be sent.
        await(c._loadContext());
        QCOMPARE(c.userId(), kUser);
        await(runAndWait(c, false));
        QSignalSpy messages(&c, &IdentifyController::message);

        const IdentifyCandidate shown = c.candidates().first();
        // Artist and song are both required, and a title of blanks counts as empty. The album is
        // optional, as the later call with an empty one shows.
        QCOMPARE(await(c.sendWrongIdentificationReport(shown, QString(), QStringLiteral("Luz"), QStringLiteral("Uno"))),
                 WrongReportOutcome::MissingFields);
        QCOMPARE(await(c.sendWrongIdentificationReport(shown, QStringLiteral("Ana"), QStringLiteral("  "), QString())),
                 WrongReportOutcome::MissingFields);
        QCOMPARE(TestEnv::server().requestsTo(kReports).size(), 0);
        QCOMPARE(messages.last().first().toString(), QStringLiteral("Escribe al menos artista y canción."));

        QCOMPARE(await(c.sendWrongIdentificationReport(shown, QStringLiteral("Ana"), QStringLiteral("Luz"), QString())),
                 WrongReportOutcome::Sent);
        auto sent = TestEnv::server().requestsTo(kReports);
        QCOMPARE(sent.size(), 1);
        Json body = *json::parse(sent.first().body);
        QCOMPARE(fromStd(body["tipo"].get<std::string>()), QStringLiteral("identificacion_incorrecta"));
        // The song's id is text in the app but goes out as a number in the report.
        QCOMPARE(body["cancionId"].get<qint64>(), 2);
        QVERIFY(fromStd(body["mensaje"].get<std::string>()).contains(QStringLiteral("- Artista detectado: Coro")));
        QCOMPARE(messages.last().first().toString(),
                 QStringLiteral("Reporte enviado correctamente. Gracias por ayudar a mejorar el catálogo."));

        StandinBehaviour refused;
        refused.status = 500;
        refused.times = 1;
        TestEnv::server().setBehaviour(kReports, refused);
        // The same values were accepted a moment ago, so the failure comes from the 500 answer. It
        // must reach the caller as an outcome and the user as a message.
        QCOMPARE(await(c.sendWrongIdentificationReport(shown, QStringLiteral("Ana"), QStringLiteral("Luz"), QString())),
                 WrongReportOutcome::Failed);
        QCOMPARE(messages.last().first().toString(), QStringLiteral("No se pudo enviar el reporte. Intenta nuevamente."));
    }

    void missingSongReport() {
        Rig rig;
        rig.mic->answer(R"({"success":false,"artista_detectado":"Coro Norte"})");
        IdentifyController c(rig.hooks());
        QSignalSpy messages(&c, &IdentifyController::message);
        await(runAndWait(c, false));
        // No user yet: nothing is sent and nothing said.
        await(c._reportMissingManually());
        QCOMPARE(TestEnv::server().requestsTo(kReports).size(), 0);
        QCOMPARE(messages.size(), 0);
        // The artist has been detected already, but the search suggestion also stays empty until
        // the user is known; after loading the context it is "Coro Norte".
        QCOMPARE(c.searchFallbackQuery(), QString());

        await(c._loadContext());
        QCOMPARE(c.searchFallbackQuery(), QStringLiteral("Coro Norte"));
        await(c._reportMissingManually());
        await(c._reportMissingManually());  // each press sends another
        // Two requests in total: the press without a user left no trace and was not kept for
        // sending later.
        const auto sent = TestEnv::server().requestsTo(kReports);
        QCOMPARE(sent.size(), 2);
        Json body = *json::parse(sent.first().body);
        QCOMPARE(fromStd(body["tipo"].get<std::string>()), QStringLiteral("identificacion_sin_coincidencia"));
        QCOMPARE(fromStd(body["mensaje"].get<std::string>()), QStringLiteral("Artista detectado: Coro Norte"));
        QCOMPARE(messages.last().first().toString(), QStringLiteral("Reporte enviado. Lo revisaremos."));
    }

    // Choosing a candidate puts it first; entries with its id collapse.
    void selectionCollapsesDuplicateIds() {
        Rig rig;
        rig.mic->answer(answerWithSongs(
            R"({"found":true,"matches":[{"song":$S1,"score":0.9},{"song":$S2,"score":0.8},{"song":$S3,"score":0.7},{"song":$S2,"score":0.6}]})"));
        IdentifyController c(rig.hooks());
        await(runAndWait(c, false));
        // The answer's duplicate is still there after the run; ids are collapsed only when a
        // candidate is chosen.
        QCOMPARE(idsOf(c.candidates()), (QStringList{"1", "2", "3", "2"}));
        // Choosing the second entry moves song 2 to the front and drops its other entry with score
        // 0.6. The rest keep their order, so 1, 2, 3, 2 becomes 2, 1, 3, and the song list is
        // rebuilt to match.
        c._selectCandidate(c.candidates()[1]);
        QCOMPARE(idsOf(c.candidates()), (QStringList{"2", "1", "3"}));
        QCOMPARE(c.songs().size(), 3);
        QCOMPARE(c.songs().first()->id, QStringLiteral("2"));

        await(c.playShown());
        QCOMPARE(rig.played.last(), std::make_tuple(QStringLiteral("2"), 0, QStringList{"2", "1", "3"}));
        // Playing one candidate differs from playing what is shown: the queue holds that song
        // alone, not the whole list. It also selects the candidate, so song 3 moves to the front
        // below.
        await(c.playCandidate(c.candidates()[2]));
        QCOMPARE(rig.played.last(), std::make_tuple(QStringLiteral("3"), 0, QStringList{"3"}));
        QCOMPARE(idsOf(c.candidates()), (QStringList{"3", "2", "1"}));
        await(c.queueCandidate(c.candidates()[1]));
        QCOMPARE(rig.queued, QStringList{"2"});
    }

    // Each action on a candidate records a found song (once the user is
    // known), with the payload of the answer.
    void recognitionHitsAreRecorded() {
        Rig rig;
        rig.mic->answer(answerWithSongs(
            R"({"possible_match":true,"match_engine":"huella","matches":[{"song":$S1,"score":0.9,"reasons":["ritmo","voz"]},{"song":$S2}],"detected_title":"Mar"})"));
        IdentifyController c(rig.hooks());
        await(runAndWait(c, false));
        c._recordRecognitionHit(c.candidates().first());  // no user yet: nothing
        await(c._loadContext());
        c._recordRecognitionHit(c.candidates().first());
        c._recordRecognitionHit(c.candidates()[1]);
        // Recording a hit is not awaited by its caller, so the test waits for the requests to
        // arrive. Two are expected from three calls, since the one made before the user was known
        // is dropped.
        QVERIFY(waitUntil([] { return TestEnv::server().requestsTo(kFound).size() == 2; }));
        QList<Json> bodies;
        for (const auto& r : TestEnv::server().requestsTo(kFound)) bodies << *json::parse(r.body);
        // The two requests may arrive in either order, so they are sorted by their text to make
        // the list steady. The checks on a single body use values both share, and the reasons are
        // looked up in both.
        std::sort(bodies.begin(), bodies.end(), [](const Json& a, const Json& b) { return a.dump() < b.dump(); });
        QCOMPARE(fromStd(bodies[0]["origen"].get<std::string>()), QStringLiteral("reconocimiento_audio"));
        const QStringList reasons{fromStd(bodies[0]["motivo"].get<std::string>()),
                                  fromStd(bodies[1]["motivo"].get<std::string>())};
        QVERIFY(reasons.contains(QStringLiteral("ritmo • voz")));
        // The second match came without reasons, so a general text stands in, worded for a
        // possible match. The first one's reasons are joined with a dot between them.
        QVERIFY(reasons.contains(QStringLiteral("Coincidencia posible por reconocimiento")));
        const Json payload = bodies[0]["payload"];
        QCOMPARE(fromStd(payload["matchEngine"].get<std::string>()), QStringLiteral("huella"));
        QCOMPARE(payload["possibleMatch"].get<bool>(), true);
        QCOMPARE(fromStd(payload["detectedTitle"].get<std::string>()), QStringLiteral("Mar"));
    }

    // The heart acts on the state it shows; a refused change says so and
    // leaves the heart as it was.
    void favouriteFollowsTheShownStateAndARefusalSaysSo() {
        Rig rig;
        rig.mic->answer(answerWithSongs(R"({"found":true,"song":$S4})"));
        IdentifyController c(rig.hooks());
        QVERIFY(!c.favoriteEnabled());  // until the user is known
        await(c._loadContext());
        QVERIFY(c.favoriteEnabled());
        await(runAndWait(c, false));
        // Points at the same song object the controller changes, so the heart's new state can be
        // read from it without fetching the list again.
        SongPtr song = c.songs().first();
        QVERIFY(!song->isFavorite);
        QSignalSpy messages(&c, &IdentifyController::message);

        await(c._toggleFavorite(song));
        QVERIFY(song->isFavorite);
        QCOMPARE(messages.last().first().toString(), QStringLiteral("Añadida a favoritos"));
        // The star at the end also takes in requests whose path continues after "favoritos".
        const auto adds = TestEnv::server().requestsTo(QStringLiteral("/api/v3/usuario/favoritos*"));
        QVERIFY(!adds.isEmpty());
        const int before = adds.size();

        StandinBehaviour refused;
        refused.status = 500;
        TestEnv::server().setBehaviour(QStringLiteral("/api/v3/usuario/favoritos*"), refused);
        // The song is a favourite by now, so this press asks for its removal, the opposite of the
        // first.
        await(c._toggleFavorite(song));
        QVERIFY(song->isFavorite);  // unchanged
        QCOMPARE(messages.last().first().toString(),
                 QStringLiteral("No se pudo actualizar tus favoritos. Intenta nuevamente."));
        // More requests than before show that the change was really sent and refused by the
        // server, and not dropped on the client side.
        QVERIFY(TestEnv::server().requestsTo(QStringLiteral("/api/v3/usuario/favoritos*")).size() > before);
    }
};

QTEST_MAIN(TstIdentifyController)
#include "tst_identify_controller.moc"
