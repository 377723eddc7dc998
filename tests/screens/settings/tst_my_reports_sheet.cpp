// The reports sheet: the dates in Spanish (es_MX), the state labels, what a
// card shows expanded, and the sheet's load against the stand-in.
#include "core/app_frame.h"
#include "core/navigator.h"
#include "core/service_registry.h"
#include "screens/settings/my_reports_sheet.h"
#include "servicios/vexa_services.h"
#include "support/signed_in.h"
#include "support/test_env.h"
#include "theme/app_color_notifier.h"

#include <QAccessible>
#include <QApplication>
#include <QListView>
#include <QPushButton>
#include <QtTest>

Q_DECLARE_METATYPE(std::optional<QString>)

namespace {
// A frame like the app's, the sheet opened over its first page.
struct ReportsFrame {
    // Declared before the frame so that it is destroyed after it: members go in reverse order, and
    // the frame is attached to this registry.
    ServiceRegistry registry;
    AppFrame frame;
    // The frame is really shown, because isVisible() on a child is true only when its ancestors
    // are visible too. The fixed size gives the sheet a known space to be measured in.
    ReportsFrame() {
        registry.addInstance(std::make_shared<AppColorNotifier>());
        registry.attachTo(&frame);
        frame.resize(600, 900);
        frame.show();
    }
    // Puts a blank page in the navigator, opens the sheet from it and finds the sheet by type in
    // the frame's widget tree. findChild gives null when no sheet appeared, so callers check the
    // result before using it.
    MyReportsSheet* open() {
        QWidget* host = new QWidget;
        frame.navigator()->replaceFirst(host);
        showMyReports(host);
        return frame.findChild<MyReportsSheet*>();
    }
};
}  // namespace

class TestMyReportsSheet : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { TestEnv::server(); }
    // QtTest runs this before each test function and also before each data row.
    void init() { TestEnv::resetAll(); }

    void serverDates_data() {
        QTest::addColumn<std::optional<QString>>("value");
        QTest::addColumn<int>("offsetHours");
        QTest::addColumn<QString>("shown");
        // The expected day-half markers come from the same locale data instead of being typed in,
        // since their spelling can differ between Qt builds.
        const QLocale mx(QStringLiteral("es_MX"));
        const QString pm = mx.pmText(), am = mx.amText();
        // 18:05 GMT less six hours is 12:05, so this row also pins that the hour after noon reads
        // 12 and not 00.
        QTest::newRow("six hours behind: afternoon")
            << std::optional<QString>("Tue, 02 Jan 2024 18:05:00 GMT") << -6 << "2 de enero de 2024, 12:05 " + pm;
        QTest::newRow("UTC morning") << std::optional<QString>("Fri, 15 Mar 2024 09:30:00 GMT") << 0
                                     << "15 de marzo de 2024, 09:30 " + am;
        // 23:10 plus two hours is 01:10 the next day, which here moves the day, the month and the
        // year together. The hour keeps its leading zero while the day has none.
        QTest::newRow("next day ahead") << std::optional<QString>("Sun, 31 Dec 2023 23:10:00 GMT") << 2
                                        << "1 de enero de 2024, 01:10 " + am;
        QTest::newRow("ISO in UTC") << std::optional<QString>("2024-01-02T18:05:00Z") << -6 << "2 de enero de 2024, 12:05 " + pm;
        // 18:05 at +02:00 is 16:05 UTC, shown as 04:05 in the afternoon. The milliseconds are
        // accepted and do not appear.
        QTest::newRow("ISO with an offset")
            << std::optional<QString>("2024-01-02T18:05:00.250+02:00") << 0 << "2 de enero de 2024, 04:05 " + pm;
        // The clock time must come through unchanged in a UTC display zone. Reading it in the
        // machine's own zone would shift it wherever that zone is not UTC.
        QTest::newRow("ISO without an offset") << std::optional<QString>("2024-03-15T09:30:00") << 0
                                               << "15 de marzo de 2024, 09:30 " + am;
        // A date alone gets no time part, not even midnight.
        QTest::newRow("ISO day") << std::optional<QString>("2024-01-02") << 0 << "2 de enero de 2024";
        // Text that is no date is shown as it came, while a missing value in the next row gives an
        // empty string.
        QTest::newRow("unreadable kept") << std::optional<QString>("ayer") << 0 << "ayer";
        QTest::newRow("no value") << std::optional<QString>() << 0 << "";
    }
    void serverDates() {
        QFETCH(std::optional<QString>, value);
        QFETCH(int, offsetHours);
        QFETCH(QString, shown);
        // QTimeZone takes seconds, so -6 hours becomes -21600. Passing the zone in keeps the
        // result independent of where the test runs.
        QCOMPARE(my_reports::formatServerDate(value, QTimeZone(offsetHours * 3600)), shown);
    }

    void statusLabels_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("label");
        QTest::newRow("Pendiente") << "Pendiente" << "Pendiente";
        QTest::newRow("En curso") << "En curso" << "En revision";
        QTest::newRow("Cerrado") << "Cerrado" << "Resuelto";
        QTest::newRow("Rechazado") << "Rechazado" << "Rechazado";
        // A state outside the four known ones falls back to the neutral label "Estado" instead of
        // showing the raw value.
        QTest::newRow("unknown") << "unknown" << "Estado";
    }
    void statusLabels() {
        QFETCH(QString, status);
        QFETCH(QString, label);
        QCOMPARE(my_reports::statusOf(status).label, label);
        // The same label has to reach the card, where the state is the first line. For the unknown
        // state that line reads "Estado: Estado".
        QCOMPARE(MyReportsModel::expandedLines(Json{{"status", status.toStdString()}}).first(), "Estado: " + label);
    }

    void expandedCardLines() {
        // Empty details and an empty answer must add no line, and the song title and reason are
        // not repeated among the expanded lines, so six fields leave two lines.
        const Json bare{{"song_title", "X"}, {"reason", "Audio"}, {"details", ""}, {"admin_response", ""},
                        {"status", "unknown"}, {"reported_at", "2024-01-02"}};
        QCOMPARE(MyReportsModel::expandedLines(bare), (QStringList{"Estado: Estado", "Reportado: 2 de enero de 2024"}));
        // No reported_at here, so the date line is missing and the three lines are state, details
        // and answer, in that order.
        const Json full{{"details", "Se corta"}, {"admin_response", "Corregido"}, {"status", "Cerrado"}};
        const QStringList lines = MyReportsModel::expandedLines(full);
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[1], QStringLiteral("Detalles: Se corta"));
        QVERIFY(lines[2].endsWith(QStringLiteral("Corregido")));
    }

    // The sheet over a frame: one request, the count pill without a
    // singular form, a click expands a card; the empty and failed states.
    void sheetLoadsOnce() {
        auto api = VexaService::create();
        signInAs(api, QStringLiteral("1"));
        // Registered before the sheet opens, so the first request already finds this answer.
        TestEnv::server().on("GET", QStringLiteral("/api/v3/usuario/reportes"), [](StandinRequest&) {
            return StandinReply::json(Json{{"reportes", Json::array({Json{{"song_title", "Luz"},
                                                                            {"reason", "Audio"},
                                                                            {"status", "En curso"},
                                                                            {"reported_at", "Tue, 02 Jan 2024 18:05:00 GMT"}}})}});
        });
        ReportsFrame rig;
        AppFrame& frame = rig.frame;
        MyReportsSheet* sheet = rig.open();
        QVERIFY(sheet);
        // Read straight after opening, before the wait below lets the answer in.
        QCOMPARE(sheet->messageText(), QStringLiteral("Cargando tus reportes..."));
        QVERIFY(waitUntil([&] { return sheet->state() == MyReportsSheet::State::Loaded; }, 20000));
        QCOMPARE(sheet->countText(), QStringLiteral("1 reporte"));
        QCOMPARE(TestEnv::server().requestsTo(QStringLiteral("/api/v3/usuario/reportes")).size(), 1);
        QCOMPARE(sheet->fraction(), 0.85);
        // The fraction does not describe the widget's own height: at 0.85 the widget still spans
        // at least 90 % of the navigator.
        QVERIFY(sheet->height() >= frame.navigator()->height() * 0.9);
        QListView* list = sheet->list();
        QVERIFY(list->isVisible());
        // Measured before the click, as the reference for the growth checked below.
        const int collapsed = list->visualRect(sheet->model()->index(0)).height();
        // Item views take mouse events on their viewport, and visualRect() is in viewport
        // coordinates.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(sheet->model()->index(0)).center());
        QVERIFY(sheet->model()->isExpanded(0));
        // The model flips at once, but the row's new height may arrive only with a later layout,
        // hence the wait.
        QVERIFY(waitUntil([&] { return list->visualRect(sheet->model()->index(0)).height() > collapsed; }));
        // Enter folds it again.
        list->setCurrentIndex(sheet->model()->index(0));
        QTest::keyClick(list, Qt::Key_Return);
        QVERIFY(!sheet->model()->isExpanded(0));
        // The fraction is held between 0.5 and 0.95: 0.2 is raised to the lower bound and 1.0 is
        // cut to the upper one.
        sheet->setFraction(0.2);
        QCOMPARE(sheet->fraction(), 0.5);
        sheet->setFraction(1.0);
        QCOMPARE(sheet->fraction(), 0.95);

        // Fed straight in, without another request. The argument is the bare list, not the object
        // with "reportes" that the server sends. An empty list is a valid answer with its own
        // text, while the null value further down counts as a failure.
        sheet->_showAnswer(Json::array());
        QCOMPARE(sheet->messageText(), QStringLiteral("Aun no has reportado ninguna cancion"));
        QCOMPARE(sheet->countText(), QStringLiteral("0 reportes"));
        sheet->_showAnswer(Json());
        QCOMPARE(sheet->state(), MyReportsSheet::State::Failed);
        QCOMPARE(sheet->messageText(), QStringLiteral("No pudimos cargar tus reportes"));
        // Escape closes the sheet.
        QVERIFY(frame.navigator()->maybePop());
    }

    // A load the server refuses says it failed (never "no reports") and
    // offers "Reintentar", which asks again and shows the list.
    void aFailedLoadSaysSoAndRetries() {
        auto api = VexaService::create();
        signInAs(api, QStringLiteral("1"));
        // The handler captures this by reference and reads it on each request, so flipping it
        // later changes the next answer without registering again.
        bool refuse = true;
        TestEnv::server().on("GET", QStringLiteral("/api/v3/usuario/reportes"), [&refuse](StandinRequest&) {
            if (refuse) return StandinReply::json(Json{{"success", false}, {"error", "fallo"}}, 500);
            return StandinReply::json(Json{{"reportes", Json::array({Json{{"song_title", "Luz"}, {"status", "Pendiente"}}})}});
        });
        ReportsFrame rig;
        AppFrame& frame = rig.frame;
        MyReportsSheet* sheet = rig.open();
        QVERIFY(sheet);
        // Waits for any end of the load, so that a wrong outcome fails at once on the next line
        // instead of running out the time.
        QVERIFY(waitUntil([&] { return sheet->state() != MyReportsSheet::State::Loading; }, 20000));
        QCOMPARE(sheet->state(), MyReportsSheet::State::Failed);
        QCOMPARE(sheet->messageText(), QStringLiteral("No pudimos cargar tus reportes"));
        QVERIFY(sheet->retryButton()->isVisible());
        QCOMPARE(sheet->retryButton()->text(), QStringLiteral("Reintentar"));
        refuse = false;
        QTest::mouseClick(sheet->retryButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return sheet->state() == MyReportsSheet::State::Loaded; }, 20000));
        QCOMPARE(sheet->countText(), QStringLiteral("1 reporte"));
        QVERIFY(!sheet->retryButton()->isVisible());
        // One refused request and one from the click: the sheet did not ask again by itself.
        QCOMPARE(TestEnv::server().requestsTo(QStringLiteral("/api/v3/usuario/reportes")).size(), 2);
    }

    // With no reports the sheet still has a way out: Tab from the sheet's
    // opening reaches its named close button, which closes it.
    void anEmptySheetIsLeftByTab() {
        auto api = VexaService::create();
        signInAs(api, QStringLiteral("1"));
        TestEnv::server().on("GET", QStringLiteral("/api/v3/usuario/reportes"),
                             [](StandinRequest&) { return StandinReply::json(Json{{"reportes", Json::array()}}); });
        ReportsFrame rig;
        // QApplication::focusWidget() is null while no window of the application is active, so the
        // frame must be active before focus can be followed.
        rig.frame.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&rig.frame));
        MyReportsSheet* sheet = rig.open();
        QVERIFY(sheet);
        QVERIFY(waitUntil([&] { return sheet->state() == MyReportsSheet::State::Loaded; }, 20000));
        QCOMPARE(sheet->messageText(), QStringLiteral("Aun no has reportado ninguna cancion"));
        QWidget* start = QApplication::focusWidget();
        QVERIFY(start);
        // Sent to whatever holds the focus after opening, so exactly one Tab has to lead to the
        // close button.
        QTest::keyClick(start, Qt::Key_Tab);
        QPushButton* close = sheet->closeButton();
        QCOMPARE(QApplication::focusWidget(), close);
        QCOMPARE(QAccessible::queryAccessibleInterface(close)->text(QAccessible::Name), QStringLiteral("Cerrar"));
        // Taken before the key press. Closing may finish later, and a drop of exactly one shows
        // that the sheet went and the page below stayed.
        const int depth = rig.frame.navigator()->depth();
        QTest::keyClick(close, Qt::Key_Space);
        QVERIFY(waitUntil([&] { return rig.frame.navigator()->depth() == depth - 1; }));
    }
};

// The Q_OBJECT class lives in this .cpp, so its moc output has to be included here, after the
// class.
QTEST_MAIN(TestMyReportsSheet)
#include "tst_my_reports_sheet.moc"
