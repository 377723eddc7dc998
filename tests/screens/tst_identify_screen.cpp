// The identification page in an offscreen frame: its tabs, the views of each
// stage, the wrong-identification dialog, the missing-song view and closing
// during the recording, with a fake microphone and the stand-in over HTTP.
#include "screens/identify_screen.h"
#include "core/app_frame.h"
#include "core/navigator.h"
#include "servicios/vexa_services.h"
#include "support/fake_audio_recorder.h"
#include "support/screenshots.h"
#include "support/signed_in.h"
#include "support/standin_songs.h"
#include "support/test_env.h"
#include "standin_catalogue.h"
#include "widgets/found_songs_history_view.h"
#include "widgets/library_parts.h"
#include "widgets/snack_bar_host.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QCoro/QCoroSignal>
#include <QSignalSpy>
#include <QTabBar>
#include <QAccessible>
#include <QtTest>
#include <functional>
#include <sys/stat.h>

namespace {
// The tests count requests per route to tell a normal run from a beta one.
const QString kIdentify = QStringLiteral("/api/v3/identificar-audio");
const QString kIdentifyBeta = QStringLiteral("/api/v3/identificar-audio-beta");
const QString kReports = QStringLiteral("/api/v3/reportes");



// Holds one identification page with a fake microphone and a gate that decides when the recording
// ends. Members are destroyed in reverse order, so the frame goes before the test's own references
// to the gate and the microphone. The hooks hold shared references too, so neither object can
// vanish under a recorder or a wait that is still using it.
struct Page {
    std::shared_ptr<FakeMicrophone> mic = std::make_shared<FakeMicrophone>();
    std::shared_ptr<RecordingGate> gate = std::make_shared<RecordingGate>();
    AppFrame frame;
    // The page can be closed and deleted during a test; this pointer then turns null instead of
    // dangling.
    QPointer<IdentifyScreen> screen;

    explicit Page(const QByteArray& answer, QSize size = QSize(1280, 720)) {
        // The answer is set before the screen exists, because the recording begins with the page
        // and not with a click.
        mic->answer(answer);
        IdentifyHooks h;
        auto m = mic;
        // The lambda captures a copy of the shared pointer and not this struct. The result is
        // converted to the base type explicitly, so that the hook returns the interface the page
        // expects.
        h.makeRecorder = [m] { return std::unique_ptr<AudioRecorder>(std::make_unique<FakeAudioRecorder>(m)); };
        auto g = gate;
        // The wait for the recording lasts until the gate opens; a wait of any other length ends
        // at once, so no test spends real time on it. The captured gate lives in the lambda object
        // and not in the coroutine, so the hook must stay alive while a wait is suspended.
        h.wait = [g](int ms) -> QCoro::Task<void> {
            if (ms == IdentifyController::kRecordMs) co_await qCoro(g.get(), &RecordingGate::opened);
        };
        // Playing and queueing end at once without doing anything; co_return is what makes each
        // body a coroutine that matches the hook's type.
        h.play = [](SongPtr, int, SongList) -> QCoro::Task<void> { co_return; };
        h.addToQueue = [](SongPtr) -> QCoro::Task<void> { co_return; };
        frame.resize(size);
        // An empty first route lies under the page, so going back has somewhere to land.
        frame.navigator()->replaceFirst(new QWidget);
        screen = new IdentifyScreen(h);
        frame.navigator()->push(screen, RouteKind::Page);
        frame.show();
    }
    // Follows the page pointer without a check, so it may be called only while the page is open.
    IdentifyController* c() const { return screen->controller(); }
    // The widget of a view of the shown tab.
    template <class T = QWidget>
    T* shown(const QString& name) const {
        // Several widgets may carry the same name, as more than one tab can show the same stage;
        // the visible one belongs to the current tab. The result is null when none is visible,
        // which lets tests poll on it.
        for (T* w : frame.findChildren<T*>(name))
            if (w->isVisible()) return w;
        return nullptr;
    }
    QString textOf(const QString& name) const {
        // Gives an empty text while the label is not there, so a polled comparison goes on trying
        // instead of following a null pointer.
        auto* l = shown<QLabel>(name);
        return l ? l->text() : QString();
    }
    bool finish() {
        // The spy is in place before the gate lets the recording go on, so the end of the run
        // cannot slip past it. The result is false if the run does not end within the spy's
        // default time, and the tests check it.
        QSignalSpy done(c(), &IdentifyController::runFinished);
        gate->open();
        return done.wait();
    }
    QString snack() const { return frame.snackBars()->currentText(); }
};

// Called before the page is built. The page learns the user id some time later, which is why tests
// that depend on it wait until userId() is filled.
void signIn() {
    auto api = VexaService::create();
    signInAs(api, QStringLiteral("1"));
}
}  // namespace

class TstIdentifyScreen : public QObject {
    Q_OBJECT
private slots:
    void init() {
        TestEnv::resetAll();
        usePrivateRuntimeFolder(TestEnv::dir());
    }

    void tabsAndTheListeningView() {
        signIn();
        // $S1 stands for a whole song that answerWithSongs has to put in; until then the text is
        // not valid JSON. Answers without such a mark are given to Page as they are.
        Page p(answerWithSongs(R"({"found":true,"song":$S1})"));
        QCOMPARE(p.screen->tabs()->count(), 3);
        QCOMPARE(p.screen->tabs()->tabText(0), QStringLiteral("Reconocer"));
        QCOMPARE(p.screen->tabs()->tabText(1), QStringLiteral("Reconocer (beta)"));
        QCOMPARE(p.screen->tabs()->tabText(2), QStringLiteral("Historial"));
        QTRY_VERIFY(p.shown(QStringLiteral("listeningView")));
        // Opening the page starts one recording, with no click.
        QCOMPARE(p.mic->starts, 1);
        Screenshots::saveAtModeSizes(&p.frame, QStringLiteral("identify_listening"));
        // Ends the run, so the page is not torn down in the middle of a recording.
        QVERIFY(p.finish());
    }

    void resultViewWithOneAndTwoCandidates_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("kind");
        // The rows column counts the candidates besides the shown one: one match leaves 0 rows and
        // two matches leave 1. The kind differs as well, since the second answer says
        // possible_match and not found.
        QTest::newRow("one") << R"({"found":true,"matches":[{"song":$S1}],"confidence":0.8})" << 0
                             << "Coincidencia encontrada";
        QTest::newRow("two") << R"({"possible_match":true,"matches":[{"song":$S1,"score":0.9},{"song":$S2,"score":0.7}]})"
                             << 1 << "Posible coincidencia";
    }
    void resultViewWithOneAndTwoCandidates() {
        QFETCH(QString, answer);
        QFETCH(int, rows);
        QFETCH(QString, kind);
        signIn();
        Page p(answerWithSongs(answer));
        QVERIFY(p.finish());
        QTRY_VERIFY(p.shown(QStringLiteral("resultView")));
        QCOMPARE(p.shown<QLabel>(QStringLiteral("matchKind"))->text(), kind);
        // With a single match the block of other candidates must not exist at all, which is
        // stricter than being hidden.
        QCOMPARE(p.screen->findChildren<QWidget*>(QStringLiteral("otherCandidates")).isEmpty(), rows == 0);
        int visibleRows = 0;
        // Hidden rows do not count: adding isVisible() adds 1 for a row on show and 0 for any
        // other.
        for (auto* r : p.screen->findChildren<QWidget*>(QStringLiteral("candidateRow"))) visibleRows += r->isVisible();
        QCOMPARE(visibleRows, rows);
        const QStringList chips = p.shown(QStringLiteral("resultView"))->findChild<SurfacePanel*>()->property("chips").toStringList();
        // The score has to be the last chip in both rows. The exact figure is checked for one
        // match, where a confidence of 0.8 reads "80%".
        QVERIFY(chips.last().startsWith(QStringLiteral("Coincidencia ")));
        if (rows == 0) {
            QCOMPARE(chips.last(), QStringLiteral("Coincidencia 80%"));
            Screenshots::saveAtModeSizes(&p.frame, QStringLiteral("identify_result"));
        } else {
            // Choosing the second row makes it the shown song.
            QPushButton* play = nullptr;
            // One candidate row is visible in this case, so the loop ends on its button.
            for (auto* b : p.screen->findChildren<QPushButton*>(QStringLiteral("rowPlay")))
                if (b->isVisible()) play = b;
            QTest::mouseClick(play, Qt::LeftButton);
            // Choosing a row moves its song to the front of the candidates. Song 2 becomes the
            // first one, and the shown title follows songs().first().
            QTRY_COMPARE(p.c()->candidates().first().song->id, QStringLiteral("2"));
            QTRY_COMPARE(p.textOf(QStringLiteral("shownTitle")), p.c()->songs().first()->title);
            Screenshots::saveAtModeSizes(&p.frame, QStringLiteral("identify_result_candidates"));
        }
    }

    // Nobody signed in: the history tab keeps its ring (and the favourite
    // and playlist actions stay off, see the controller's test).
    void theHistoryTabWaitsForTheUser() {
        // There is no signIn() before this page, so the user id stays empty for the whole test.
        Page p(answerWithSongs(R"({"found":true,"song":$S1})"));
        QVERIFY(!p.c()->favoriteEnabled());
        p.screen->tabs()->setCurrentIndex(2);
        QTRY_VERIFY(p.shown(QStringLiteral("historyWaiting")));
        QVERIFY(p.finish());
        // A finished run must not stand in for a user: the waiting view stays, and the history
        // widget is not even created. The last check searches hidden widgets too.
        QVERIFY(p.shown(QStringLiteral("historyWaiting")));
        QVERIFY(!p.frame.findChild<QWidget*>(QStringLiteral("identifyHistory")));
    }

    void theHistoryTabShowsTheRecognisedSongs() {
        signIn();
        Page p(answerWithSongs(R"({"found":true,"song":$S1})"));
        // The history needs the user id, so the tab is changed once the id is there.
        QTRY_VERIFY(!p.c()->userId().isEmpty());
        p.screen->tabs()->setCurrentIndex(2);
        QTRY_VERIFY(p.shown(QStringLiteral("identifyHistory")));
        auto* history = p.frame.findChild<FoundSongsHistoryView*>();
        // origins() is an optional list, so the expected value is wrapped as well: a view with no
        // filter set would not be equal to it.
        QCOMPARE(history->origins(), std::optional(QStringList{"reconocimiento_audio"}));
        QCOMPARE(history->contentInsets(), QMargins(16, 18, 16, 18));
        QVERIFY(p.finish());
    }

    // Only an album typed keeps the dialog open; a full report closes it
    // and reaches the stand-in.
    void theWrongIdentificationDialog() {
        signIn();
        Page p(answerWithSongs(R"({"found":true,"matches":[{"song":$S1,"score":0.9}],"detected_artist":"Coro"})"));
        QTRY_VERIFY(!p.c()->userId().isEmpty());
        QVERIFY(p.finish());
        QTRY_VERIFY(p.shown<QPushButton>(QStringLiteral("wrongButton")));
        QTest::mouseClick(p.shown<QPushButton>(QStringLiteral("wrongButton")), Qt::LeftButton);
        QTRY_VERIFY(p.shown(QStringLiteral("wrongIdentificationDialog")));
        auto* artist = p.shown<QLineEdit>(QStringLiteral("wrongArtist"));
        QCOMPARE(artist->text(), QStringLiteral("Coro"));  // pre-filled with what was detected
        // Clearing the artist that was filled in leaves the album as the only text, so both
        // required fields are empty for the first attempt.
        artist->clear();
        QTest::keyClicks(p.shown<QLineEdit>(QStringLiteral("wrongAlbum")), QStringLiteral("Uno"));
        Screenshots::saveAtModeSizes(&p.frame, QStringLiteral("identify_wrong_dialog"));
        QTest::mouseClick(p.shown<QPushButton>(QStringLiteral("wrongSend")), Qt::LeftButton);
        QTRY_COMPARE(p.snack(), QStringLiteral("Escribe al menos artista y canción."));
        QVERIFY(p.shown(QStringLiteral("wrongIdentificationDialog")));
        // The refused attempt must stop before the network, so the single report counted at the
        // end can only come from the second one.
        QCOMPARE(TestEnv::server().requestsTo(kReports).size(), 0);

        QTest::keyClicks(artist, QStringLiteral("Ana"));
        QTest::keyClicks(p.shown<QLineEdit>(QStringLiteral("wrongTitle")), QStringLiteral("Luz"));
        QTest::mouseClick(p.shown<QPushButton>(QStringLiteral("wrongSend")), Qt::LeftButton);
        QTRY_VERIFY(!p.shown(QStringLiteral("wrongIdentificationDialog")));
        // Read without waiting: the report has to have reached the server by the time the dialog
        // is gone.
        QCOMPARE(TestEnv::server().requestsTo(kReports).size(), 1);
        QVERIFY(p.shown(QStringLiteral("resultView")));  // the page is as it was
    }

    void theMissingSongView() {
        signIn();
        // The answer gives reportado as the number 1 and not as true, and it still has to count as
        // already reported. Its keys mix English and Spanish.
        Page p(R"({"success":false,"detected_title":"Mar de fondo","artista_detectado":"Coro","reportado":1})");
        QVERIFY(p.finish());
        QTRY_VERIFY(p.shown(QStringLiteral("missingView")));
        QCOMPARE(p.shown<QLabel>(QStringLiteral("detectedTitle"))->text(), QStringLiteral("Mar de fondo"));
        QCOMPARE(p.shown<QLabel>(QStringLiteral("reportMessage"))->text(),
                 QStringLiteral("Ya existe un reporte pendiente para revisar este caso."));
        auto* report = p.shown<QPushButton>(QStringLiteral("reportMissing"));
        QCOMPARE(report->text(), QStringLiteral("Caso ya reportado"));
        // A case that is already reported cannot be sent again, so the button is off as well as
        // renamed.
        QVERIFY(!report->isEnabled());
        Screenshots::saveAtModeSizes(&p.frame, QStringLiteral("identify_missing"));
        // The manual search opens on the detected title.
        QTRY_VERIFY(!p.c()->userId().isEmpty());
        QTRY_VERIFY(p.shown<QPushButton>(QStringLiteral("searchFallback")));
        QTest::mouseClick(p.shown<QPushButton>(QStringLiteral("searchFallback")), Qt::LeftButton);
        QTRY_COMPARE(p.frame.navigator()->top()->options().name, QStringLiteral("search"));
        // The manual search page has its own way back: an accessible
        // "Volver" control, shown, that pops it.
        QWidget* search = p.frame.navigator()->top()->content();
        QAccessibleInterface* back = nullptr;
        // Searches the accessible tree depth first and leaves the first match in back. It is a
        // std::function because a lambda cannot call itself by name otherwise. An invisible node
        // is skipped with everything below it, so a hidden control does not count, and a null node
        // ends the branch. Once back is set, the loops on every level stop.
        std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
            for (int i = 0; node && !back && i < node->childCount(); ++i) {
                QAccessibleInterface* child = node->child(i);
                if (!child || child->state().invisible) continue;
                if (child->text(QAccessible::Name) == QStringLiteral("Volver")) back = child;
                else walk(child);
            }
        };
        // The comma expression walks the tree again on each try and then tests the result, as the
        // search page may not have its controls yet at the first one. A try that finds nothing
        // leaves back null, so the next starts clean.
        QTRY_VERIFY((walk(QAccessible::queryAccessibleInterface(search)), back != nullptr));
        QVERIFY(back->actionInterface());
        // Presses through the accessibility action, as a screen reader does, so the control has to
        // work without the mouse.
        back->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // Comparing the content pointers proves that the same page is on top again and not a new
        // one.
        QTRY_COMPARE(p.frame.navigator()->top()->content(), p.screen.data());
    }

    // Makes three runs: a normal one when the page opens, a beta one from the second tab and a
    // retry from that tab's error view. The retry has to use the normal route, which the request
    // counts at the end show.
    void theErrorViewRetriesNormallyFromTheTestTab() {
        signIn();
        Page p(R"({"success":false,"user_message":"  Sin suerte "})");
        QVERIFY(p.finish());
        QCOMPARE(TestEnv::server().requestsTo(kIdentify).size(), 1);
        p.screen->tabs()->setCurrentIndex(1);
        // Choosing the beta tab shows an introduction first; recording there starts with its
        // button.
        QTRY_VERIFY(p.shown(QStringLiteral("betaIntro")));
        Screenshots::saveAtModeSizes(&p.frame, QStringLiteral("identify_beta_intro"));
        QTest::mouseClick(p.shown<QPushButton>(QStringLiteral("betaStart")), Qt::LeftButton);
        // The wait hook resumes on the next opening of the gate, so the recording must be under
        // way before finish() opens it again.
        QTRY_VERIFY(p.shown(QStringLiteral("listeningView")));
        QVERIFY(p.finish());
        QCOMPARE(TestEnv::server().requestsTo(kIdentifyBeta).size(), 1);
        QTRY_VERIFY(p.shown(QStringLiteral("errorView")));
        // The spaces around the server's message are cut: "  Sin suerte " is shown as "Sin
        // suerte".
        QCOMPARE(p.shown<QLabel>(QStringLiteral("stageMessage"))->text(), QStringLiteral("Sin suerte"));
        Screenshots::saveAtModeSizes(&p.frame, QStringLiteral("identify_error"));
        QTest::mouseClick(p.shown<QPushButton>(QStringLiteral("retryButton")), Qt::LeftButton);
        QTRY_VERIFY(p.shown(QStringLiteral("listeningView")));
        QVERIFY(p.finish());
        // The normal route goes from 1 request to 2 and the beta one stays at 1, although the beta
        // tab is still the chosen one.
        QCOMPARE(TestEnv::server().requestsTo(kIdentify).size(), 2);
        QCOMPARE(TestEnv::server().requestsTo(kIdentifyBeta).size(), 1);
    }

    // Closing the page while it records sends nothing and deletes the file.
    void closingDuringTheRecordingSendsNoRequest() {
        signIn();
        Page p(answerWithSongs(R"({"found":true,"song":$S1})"));
        // The recorder has no path to read until it has started, so the start is waited for.
        QTRY_COMPARE(p.mic->starts, 1);
        // The path is copied now, since it is still needed after the page is gone.
        const QString path = p.mic->paths.first();
        QVERIFY(QFile::exists(path));
        QTest::mouseClick(p.screen->findChild<QPushButton*>(QStringLiteral("identifyBack")), Qt::LeftButton);
        // The pointer turns null when the page is really destroyed; the file and the microphone
        // are checked after that.
        QTRY_VERIFY(!p.screen);
        QVERIFY(!QFile::exists(path));
        QCOMPARE(p.mic->recordingNow, 0);
        // A run that had outlived the page would still be waiting here. Opening the gate and
        // turning the event loop lets it go on, so that a request it sent could be counted.
        p.gate->open();
        QCoreApplication::processEvents();
        QCOMPARE(TestEnv::server().requestsTo(kIdentify).size(), 0);
        // The recording ended without a stop: recordingNow is back to 0 while stops never rose, so
        // closing does not take the path of a completed recording.
        QCOMPARE(p.mic->stops, 0);
    }
};

QTEST_MAIN(TstIdentifyScreen)
#include "tst_identify_screen.moc"
