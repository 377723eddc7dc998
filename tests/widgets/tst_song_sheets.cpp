/*
 * Drives the report sheet and the versions sheet of a song through real clicks and keys, then
 * checks the widgets, the snack text, the play queue and the requests that reached the test
 * server. Two helpers open a sheet over a fresh LibraryFrame and hand it back as the frame's top
 * page, or null, so callers verify the pointer before using it. The server, the network health
 * service and the playback controller are shared by the whole process. That is why init() resets
 * the first two before each test or data row, and why the queue test sets up a PlaybackRig.
 */
#include "platform/detach.h"
#include "services/network_health_service.h"
#include "support/event_barrier.h"
#include "support/library_frame.h"
#include "support/playback_rig.h"
#include "support/screenshots.h"
#include "support/test_env.h"
#include "widgets/song_sheets_p.h"

#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

namespace {
// The id goes in as text, while the report test expects it back as the number 3. Leaving out the
// artist key makes each sheet show its own fallback: "Artista desconocido" in the report,
// "Artista" in the versions header.
SongPtr catalogueSong(qint64 id, bool withArtist = true) {
    Json m = {{"id", std::to_string(id)}, {"title", "Girasoles en Marzo"}, {"mediaKey", "/media/canciones/1.mp3"}};
    if (withArtist) m["artist"] = "Lucía Berrocal";
    return Song::fromJson(m);
}

// The dialog's task is detached, not awaited, because it would otherwise hold the test while the
// sheet is open. The lookup comes straight after, so the sheet must already be on the navigator
// when the call returns.
ReportSongSheet* openReport(LibraryFrame& f, SongPtr song) {
    detach(showReportDialog(f.nav(), std::move(song)));
    return f.top<ReportSongSheet>();
}

SongAlternativesSheet* openVersions(LibraryFrame& f, SongPtr song) {
    detach(showSongAlternatives(f.nav(), std::move(song)));
    auto* sheet = f.top<SongAlternativesSheet>();
    // The versions may be there already, and a spy made after the signal would wait in vain, so
    // the state is checked first. A timeout of 10 seconds gives null, which fails the caller's
    // check.
    if (sheet && !sheet->hasArrived()) {
        QSignalSpy arrived(sheet, &SongAlternativesSheet::versionsArrived);
        if (!arrived.wait(10000)) return nullptr;
    }
    return sheet;
}
}  // namespace

class TestSongSheets : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The offline-only row leaves its mode switched on, and the row after it expects one request,
    // so each run has to start from a fresh network state.
    void init() {
        TestEnv::resetAll();
        NetworkHealthService::resetForTests();
        NetworkHealthService::instance().initializeState();
    }

    // Over a navigator whose pages start below the title bar, the report
    // sheet starts there too: the bar is never covered.
    void theReportKeepsTheTitleBar() {
        LibraryFrame f;
        f.nav()->setPageTopInset(36);
        auto* sheet = openReport(f, catalogueSong(3));
        QVERIFY(sheet);
        QVERIFY(waitUntil([&] { return sheet->isVisible(); }));
        // Mapped into the navigator's coordinates, because the inset of 36 is measured from the
        // navigator's top.
        const QPoint top = sheet->mapTo(f.nav(), QPoint(0, 0));
        QVERIFY2(top.y() >= 36, qPrintable(QString::number(top.y())));
        QVERIFY(f.nav()->maybePop());
        f.nav()->setPageTopInset(0);
    }

    void theReportNeedsAReasonAndSendsIt_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("mensaje");
        // Three spaces trim to nothing, so "mensaje" carries the chosen reason and equals "tipo".
        QTest::newRow("blank details send the reason") << QStringLiteral("   ") << QStringLiteral("Canción duplicada o mal etiquetada");
        QTest::newRow("details are trimmed") << QStringLiteral("  suena dos veces \n") << QStringLiteral("suena dos veces");
    }
    void theReportNeedsAReasonAndSendsIt() {
        QFETCH(QString, typed);
        QFETCH(QString, mensaje);
        LibraryFrame f;
        auto* sheet = openReport(f, catalogueSong(3));
        QVERIFY(sheet);
        QCOMPARE(sheet->findChild<QLabel*>(QStringLiteral("songLine"))->text(),
                 QStringLiteral("\"Girasoles en Marzo\" • Lucía Berrocal"));
        sheet->detailsField()->setPlainText(typed);
        // The text is filled in before any reason is chosen, which shows that details alone do not
        // enable sending. The click on the disabled button and the drained events then confirm
        // that no request leaves.
        QVERIFY(!sheet->sendButton()->isEnabled());
        QTest::mouseClick(sheet->sendButton(), Qt::LeftButton);
        drainPostedEvents();
        QVERIFY(TestEnv::server().requestsTo(QStringLiteral("/api/v3/reportes")).isEmpty());
        auto radios = sheet->findChildren<QRadioButton*>();
        QCOMPARE(radios.size(), 6);
        // A radio button's clickable area can end with its label, short of the widget's width, so
        // the click lands near the left edge instead of at the centre.
        QTest::mouseClick(radios[2], Qt::LeftButton, {}, QPoint(12, radios[2]->height() / 2));
        QCOMPARE(sheet->selectedReason(), QStringLiteral("Canción duplicada o mal etiquetada"));
        QVERIFY(sheet->sendButton()->isEnabled());
        Screenshots::saveAtModeSizes(&f.frame, QStringLiteral("report_song_sheet"));
        QTest::mouseClick(sheet->sendButton(), Qt::LeftButton);
        QVERIFY(!sheet->sendButton()->isEnabled());  // one press, one report
        QVERIFY(f.waitForSnack(QStringLiteral("Reporte enviado. ¡Gracias por ayudarnos!")));
        // Depth 1 means only the frame's own page is left: a successful report closes the sheet.
        QCOMPARE(f.nav()->depth(), 1);
        const auto sent = TestEnv::server().requestsTo(QStringLiteral("/api/v3/reportes"));
        QCOMPARE(sent.size(), 1);
        const Json body = *sent[0].json();
        QCOMPARE(body.value("cancionId", Json()), Json(3));
        QCOMPARE(body.value("userId", Json()), Json("1"));
        QCOMPARE(body.value("tipo", Json()), Json("Canción duplicada o mal etiquetada"));
        QCOMPARE(body.value("mensaje", Json()), Json(toStd(mensaje)));
    }

    void aFailedReportKeepsTheSheetWithTheTypedText() {
        LibraryFrame f;
        StandinBehaviour refuse;
        refuse.status = 500;
        // Set before the click on send, so the only report of this test is answered with status
        // 500.
        TestEnv::server().setBehaviour(QStringLiteral("/api/v3/reportes"), refuse);
        auto* sheet = openReport(f, catalogueSong(3, false));
        QVERIFY(sheet);
        QCOMPARE(sheet->findChild<QLabel*>(QStringLiteral("songLine"))->text(),
                 QStringLiteral("\"Girasoles en Marzo\" • Artista desconocido"));
        sheet->selectReason(0);
        QTest::keyClicks(sheet->detailsField(), QStringLiteral("la letra del coro"));
        // Created before the click, so a signal sent during the click is counted too; the wait
        // runs only if none has come yet.
        QSignalSpy done(sheet, &ReportSongSheet::sendFinished);
        QTest::mouseClick(sheet->sendButton(), Qt::LeftButton);
        QVERIFY(done.count() == 1 || done.wait(10000));
        QCOMPARE(done.first().first().toBool(), false);
        QCOMPARE(f.top<ReportSongSheet>(), sheet);
        QCOMPARE(sheet->detailsField()->toPlainText(), QStringLiteral("la letra del coro"));
        QVERIFY(sheet->sendButton()->isEnabled());
        QCOMPARE(f.snacks()->currentText(), QStringLiteral("No pudimos enviar el reporte. Intenta más tarde."));
    }

    void theDetailsStopAtTheirLimit() {
        LibraryFrame f;
        auto* sheet = openReport(f, catalogueSong(3));
        QVERIFY(sheet);
        const int max = ReportSongSheet::kDetailsMaxLength;
        sheet->detailsField()->setPlainText(QString(max - 2, QLatin1Char('a')));
        // setPlainText leaves the cursor at the start, and inserting there would not give the
        // expected ending. With max - 2 letters in place only two of the five new ones fit, so
        // "bcdef" is cut to "bc" and the text ends in "abc".
        sheet->detailsField()->moveCursor(QTextCursor::End);
        sheet->detailsField()->insertPlainText(QStringLiteral("bcdef"));
        QCOMPARE(sheet->detailsField()->toPlainText().size(), max);
        QVERIFY(sheet->detailsField()->toPlainText().endsWith(QStringLiteral("abc")));
    }

    void versionsAreListedAndQueuedInOrder() {
        PlaybackRig rig;
        QVERIFY(rig.setUp());
        LibraryFrame f;
        auto* sheet = openVersions(f, catalogueSong(3));
        QVERIFY(sheet);
        QCOMPARE(sheet->headerLine(), QStringLiteral("Girasoles en Marzo · Lucía Berrocal"));
        QCOMPARE(sheet->versions().size(), 3);
        const auto req = TestEnv::server().requestsTo(QStringLiteral("/api/v3/canciones/3/alternativas"));
        QCOMPARE(req.size(), 1);
        QCOMPARE(req[0].queryValue(QStringLiteral("limite")), QStringLiteral("40"));
        auto* model = static_cast<VersionsModel*>(sheet->list()->model());
        QVERIFY(model->isCurrent(0));
        QVERIFY(model->subtitle(0).endsWith(QStringLiteral(" · Sonando ahora")));
        QCOMPARE(model->subtitle(1), QStringLiteral("Live · 2019"));
        QVERIFY(sheet->addAllButton()->isVisible());
        // The condition is never true, so this simply runs the event loop for 300 ms; its result
        // is ignored on purpose.
        waitUntil([] { return false; }, 300);  // covers, for the pictures
        Screenshots::saveAtModeSizes(&f.frame, QStringLiteral("song_versions_sheet"));
        QSignalSpy done(sheet, &SongAlternativesSheet::actionFinished);
        QTest::mouseClick(sheet->addAllButton(), Qt::LeftButton);
        QVERIFY(done.count() == 1 || done.wait(10000));
        QStringList queued;
        for (const SongPtr& s : PlaybackController::instance().queue) queued << s->id;
        QStringList expected;
        for (const SongPtr& s : sheet->versions()) expected << s->id;
        // Only the last three entries are compared, so whatever the queue held before does not
        // matter, but the order of the versions does.
        QCOMPARE(queued.mid(queued.size() - 3), expected);
        QCOMPARE(f.snacks()->currentText(), QStringLiteral("3 versiones añadidas a la cola"));
        // One version through its row button: the album names it.
        const QRect row = sheet->list()->visualRect(model->index(1));
        // The click goes to the list's viewport, whose coordinates visualRect uses, at the place
        // the delegate computes for the button in row 1.
        QTest::mouseClick(sheet->list()->viewport(), Qt::LeftButton, {},
                          VersionDelegate::buttonRect(row, VersionDelegate::AddToQueue).center());
        QVERIFY(done.count() == 2 || done.wait(10000));
        QVERIFY(f.waitForSnack(QStringLiteral("Live añadida a la cola")));
        // This version was already queued by the add-all button, so adding it again must still put
        // it last.
        QCOMPARE(PlaybackController::instance().queue.last()->id, expected[1]);
        QCOMPARE(f.top<SongAlternativesSheet>(), sheet);
        rig.tearDown();
    }

    void withoutVersionsOrOfflineTheEmptyTextShows_data() {
        QTest::addColumn<bool>("offlineOnly");
        QTest::addColumn<qint64>("songId");
        QTest::addColumn<int>("requests");
        QTest::newRow("offline-only mode asks nothing") << true << qint64(3) << 0;
        QTest::newRow("a song without versions") << false << qint64(24) << 1;
    }
    void withoutVersionsOrOfflineTheEmptyTextShows() {
        QFETCH(bool, offlineOnly);
        QFETCH(qint64, songId);
        QFETCH(int, requests);
        // Must come before the sheet opens, since opening it is what asks for the versions.
        if (offlineOnly) QVERIFY(NetworkHealthService::instance().setManualOfflineOnly(true));
        LibraryFrame f;
        auto* sheet = openVersions(f, catalogueSong(songId, false));
        QVERIFY(sheet);
        QCOMPARE(sheet->headerLine(), QStringLiteral("Girasoles en Marzo · Artista"));
        QCOMPARE(sheet->emptyText(), QStringLiteral("No encontramos otra edición de esta canción con el mismo artista."));
        QVERIFY(!sheet->addAllButton()->isVisible());
        // The wildcard counts requests for any song path, so the offline row proves that none was
        // asked for, not just that the alternatives were skipped.
        QCOMPARE(int(TestEnv::server().requestsTo(QStringLiteral("/api/v3/canciones/*")).size()), requests);
    }
};

QTEST_MAIN(TestSongSheets)
#include "tst_song_sheets.moc"
