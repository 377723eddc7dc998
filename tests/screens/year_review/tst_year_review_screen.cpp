// The yearly review screen against the stand-in after a real sign-in: opened
// from the home screen, keyboard and click navigation, the year menu, the
// seen mark, the pages' animation on the clock, and the video export with
// its polls, deadline, link and share dialog.
#include "core/navigator.h"
#include "platform/clock.h"
#include "screens/home_screen.h"
#include "screens/screen_placeholder.h"
#include "screens/year_review/review_motion.h"
#include "screens/year_review/review_pauses.h"
#include "screens/year_review/review_snippets.h"
#include "screens/year_review/review_story_view.h"
#include "screens/year_review/review_widgets.h"
#include "screens/year_review_screen.h"
#include "services/social_sharing_service.h"
#include "standin_server.h"
#include "support/event_barrier.h"
#include "support/fake_audio_player.h"
#include "support/library_frame.h"
#include "support/test_env.h"
#include "utils/user_error_message.h"
#include "widgets/app_dialog_card.h"
#include "widgets/snack_bar_host.h"

#include <QAbstractButton>
#include <QApplication>
#include <QToolButton>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

namespace {
const QString kApi = QStringLiteral("/api/v3");
const QString kStart = kApi + QStringLiteral("/usuario/resumen-anual/video");
const QString kStatus = kApi + QStringLiteral("/usuario/resumen-anual/video/estado");
const QString kFile = kApi + QStringLiteral("/usuario/resumen-anual/video/archivo");
const QString kSeen = kApi + QStringLiteral("/usuario/resumen-anual/visto");
const QString kShareFallback = QStringLiteral("No se pudo compartir el video. Inténtalo de nuevo.");

// A small yearly summary with one song and one artist. It yields another set of pages than the
// empty object some tests pass, so tests that index pages by number check the story count first or
// stay on low numbers.
Json aSummary(int year) {
    return Json{{"anio", year},
                {"minutos", 900},
                {"canciones", Json::array({Json{{"id", 1}, {"titulo", "Girasoles en Marzo"}, {"reproducciones", 9}}})},
                {"artistas", Json::array({Json{{"nombre", "Lucía Berrocal"}, {"reproducciones", 30}}})}};
}
}  // namespace

// Qt Test runs the private slots in order and calls a slot's _data twin first to get its rows.
// init() and cleanup() wrap each row, so whatever a test changes in the server, the clock or the
// static test hooks must be put back there.
class TestYearReviewScreen : public QObject {
    Q_OBJECT
    FakeAudioBackend own;
    // Receives the exported videos for the whole run. cleanup() empties it between rows, so a file
    // found by theExport comes from the row that is running.
    QTemporaryDir videos;

    // Puts a review screen straight onto a navigator in a window of the given size, without going
    // through the home screen. The frame must outlive every use of review. A test that closes the
    // screen asks frame.top() instead of touching the pointer again.
    struct Open {
        LibraryFrame frame;
        YearReviewScreen* review;
        Open(const Json& summary, QList<int> years, std::optional<Json> previous = std::nullopt, QSize size = QSize(1280, 720))
            : frame(size) {
            review = new YearReviewScreen(QStringLiteral("1"), summary, std::move(years), std::move(previous));
            frame.nav()->push(review);
            // An unexposed window gives a warning and no failure here, because a constructor
            // cannot use the QVERIFY macros, which return from the enclosing function.
            if (!QTest::qWaitForWindowExposed(&frame.frame)) qWarning("the window was not exposed");
        }
    };
    static void endIntro(YearReviewScreen* r) {
        // The clock is fixed, so the intro's time passes in one jump. The overlay is then ticked
        // by hand to make it notice the new time without waiting for a timer.
        Clock::advanceForTests(ReviewIntroOverlay::kIntroMs);
        static_cast<ReviewIntroOverlay*>(r->introOverlay())->tick();
    }
    // The largest difference of a colour channel between two images over `area`.
    static int worstDifference(const QImage& a, const QImage& b, QRect area) {
        // RGB32 stores a pixel in 32 bits, which lets the scan lines be read as QRgb. The
        // rectangle must lie inside both images, since the loops below read raw memory without a
        // bounds check.
        const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
        int worst = 0;
        // QRect's bottom() and right() name the last row and column inside the rectangle, hence
        // the <= in both loops.
        for (int row = area.top(); row <= area.bottom(); ++row) {
            const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
            const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
            for (int col = area.left(); col <= area.right(); ++col)
                worst = std::max({worst, std::abs(qRed(p[col]) - qRed(q[col])), std::abs(qGreen(p[col]) - qGreen(q[col])),
                                  std::abs(qBlue(p[col]) - qBlue(q[col]))});
        }
        // 0 means the images are equal over the area and 255 is the largest result. Callers accept
        // up to 2, which leaves room for rounding when layers are blended in a different order.
        return worst;
    }
    // The page at rest at this moment painted part by part (a copy of the
    // page is not cached).
    static QImage paintedPartByPart(ReviewStoryView* v, int page) {
        // The image starts black and has the size of the view, so it can be compared pixel by
        // pixel with a grab of that view. The page index must be valid, as it is not checked here.
        QImage direct(v->size(), QImage::Format_RGB32);
        direct.fill(Qt::black);
        QPainter p(&direct);
        p.setRenderHint(QPainter::Antialiasing);
        const ReviewStory copy = v->stories()[page];
        v->paintPage(p, copy, v->size(), 1, v->ambientValue());
        return direct;
    }
    // What the window shows now: its backing store, as the last repaints left it.
    static QImage onScreen(QWidget* w) {
        QWidget* window = w->window();
        // Reads the pixels already in the window rather than asking the widget to paint, which is
        // what lets a stale area left by a partial repaint show up. The crop uses widget
        // coordinates as image pixels, so it fits at a device pixel ratio of 1.
        const QImage all = window->screen()->grabWindow(window->winId()).toImage();
        return all.copy(QRect(w->mapTo(window, QPoint(0, 0)), w->size()));
    }
    // An empty string stands both for no host and for a host without text, so a comparison with an
    // expected message fails in either case without a null access.
    static QString snack(YearReviewScreen* r) {
        SnackBarHost* host = SnackBarHost::of(r);
        return host ? host->currentText() : QString();
    }
    // Gives the card only while it is the content of the top route and carries the share dialog's
    // object name. Any other dialog, or an empty navigator, gives null, so the export loop can
    // poll this freely.
    static AppDialogCard* shareDialog(LibraryFrame& f) {
        Route* top = f.nav()->top();
        auto* card = top ? qobject_cast<AppDialogCard*>(top->content()) : nullptr;
        return card && card->objectName() == QLatin1String("reviewShareDialog") ? card : nullptr;
    }

private Q_SLOTS:
    void initTestCase() { SocialSharingService::setVideoFolderForTests(videos.path()); }
    void init() {
        TestEnv::resetAll();
        TestEnv::server().restoreDefaultRoutes();
        Clock::setFixedForTests(QDateTime(QDate(2026, 6, 1), QTime(12, 0)).toMSecsSinceEpoch());
        own.calls.clear();
        own.players.clear();
        ReviewPauses::setManualForTests(true);
        // The factory must be in place before a screen is built, so that its song snippets go to
        // the fake backend and not to a real player.
        ReviewSnippets::setPlayerFactoryForTests(own.factory());
    }
    // Undoes the static hooks set by init(). Removing the folder deletes the directory itself, so
    // it is made again for the next row, because the sharing service still points at that path.
    void cleanup() {
        ReviewSnippets::setPlayerFactoryForTests(nullptr);
        ReviewPauses::setManualForTests(false);
        QDir(videos.path()).removeRecursively();
        QDir().mkpath(videos.path());
    }

    void theHomeScreenOpensTheReview() {
        LibraryFrame f(QSize(430, 932));
        auto* home = new HomeScreen(QStringLiteral("1"));
        f.nav()->push(home);
        QVERIFY(QTest::qWaitForWindowExposed(&f.frame));
        QVERIFY(waitUntil([&] { return home->annualButton() && home->annualButton()->isVisible(); }, 10000));
        // Cleared just before the click, so the count of seen marks below starts with the opening
        // of the review.
        TestEnv::server().clearRequests();
        home->annualButton()->click();
        YearReviewScreen* r = nullptr;
        // The lambda assigns r as it tests it, so the pointer is set once the wait succeeds. On a
        // timeout QVERIFY returns before r is used.
        QVERIFY(waitUntil([&] { return (r = f.top<YearReviewScreen>()) != nullptr; }));
        QVERIFY(!qobject_cast<ScreenPlaceholder*>(static_cast<QWidget*>(r)));
        // The stand-in answers for its own calendar year.
        const int y = QDate::currentDate().year();
        // The newest year comes first. In 2026, for example, the list must be 2026, 2025, and the
        // comparison page must read "2026 FRENTE A 2025".
        QCOMPARE(r->availableYears(), QList<int>({y, y - 1}));
        QVERIFY(r->previousSummary().has_value());
        // Every page of the stand-in's summary, the comparison among them.
        const auto stories = r->stories();
        // The full summary together with the previous year gives 20 pages, against 13 for the
        // empty summary in navigation(). The thanks page stays last and the comparison comes right
        // before it.
        QCOMPARE(stories.size(), 20);
        QCOMPARE(stories.last().kicker, QStringLiteral("GRACIAS POR ESCUCHAR CON NOSOTROS"));
        QCOMPARE(stories[stories.size() - 2].kicker, QStringLiteral("%1 FRENTE A %2").arg(y).arg(y - 1));
        // The mark is sent in the background, so the test waits for it. The body must name the
        // year that was opened.
        QVERIFY(waitUntil([&] { return TestEnv::server().requestsTo(kSeen).size() == 1; }));
        QVERIFY(QString::fromUtf8(TestEnv::server().requestsTo(kSeen).first().body).contains(QString::number(y)));
        QVERIFY(r->hasFocus());
        QCOMPARE(r->closeButton()->accessibleName(), QStringLiteral("Cerrar"));
        QCOMPARE(r->shareButton()->accessibleName(), QStringLiteral("Compartir"));
        QCOMPARE(r->audioButton()->toolTip(), QStringLiteral("Silenciar fragmentos"));
        QCOMPARE(r->yearButton()->toolTip(), QStringLiteral("Ver otro año"));
        QVERIFY(r->yearButton()->isEnabled());
        // Tab reaches the controls; Escape closes.
        QTest::keyClick(r, Qt::Key_Tab);
        // Focus has left the screen itself for one of its children. Escape is then sent to that
        // child, so the route closes only if the key also works from a control.
        QVERIFY(r->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(waitUntil([&] { return f.top<YearReviewScreen>() == nullptr; }));
    }

    // A script is a list of steps separated by spaces: R, L and E are keys, END jumps to the last
    // page, B presses the final button, C+ and C- click right and left, S swipes and X is the
    // close button. The outcome is "closed", "page N" or "exporting N", with pages counted from 0.
    void navigation_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("right") << "R" << "page 1";
        QTest::newRow("right right left") << "R R L" << "page 1";
        QTest::newRow("left on the first page closes") << "L" << "closed";
        QTest::newRow("escape closes") << "R E" << "closed";
        QTest::newRow("right on the last page exports") << "END R" << "exporting 12";
        QTest::newRow("the final button exports") << "END B" << "exporting 12";
        QTest::newRow("click on the right goes on") << "C+ C+" << "page 2";
        QTest::newRow("click on the left goes back") << "C+ C+ C-" << "page 1";
        QTest::newRow("click on the left of the first page stays") << "C-" << "page 0";
        QTest::newRow("swipe left goes on") << "S" << "page 1";
        QTest::newRow("the close button") << "X" << "closed";
    }
    void navigation() {
        QFETCH(QString, script);
        QFETCH(QString, outcome);
        Open o(Json::object(), {2026});
        YearReviewScreen* r = o.review;
        endIntro(r);
        // With an empty summary the last index is 12, the number used by the END step and by the
        // "exporting 12" outcomes. A change in the number of fixed pages has to be carried to all
        // three places.
        QCOMPARE(r->stories().size(), 13);
        ReviewStoryView* v = r->storyView();
        const int y = v->height() / 2;
        for (const QString& step : script.split(QLatin1Char(' '))) {
            if (step == QLatin1String("R")) QTest::keyClick(r, Qt::Key_Right);
            else if (step == QLatin1String("L")) QTest::keyClick(r, Qt::Key_Left);
            else if (step == QLatin1String("E")) QTest::keyClick(r, Qt::Key_Escape);
            else if (step == QLatin1String("END")) {
                // Jumps to the last page, lets the whole page slide pass and ticks once, so the
                // view is at rest before the next step asks for the final button or presses Right.
                r->goTo(12);
                Clock::advanceForTests(ReviewStoryView::kPageMs);
                v->tick();
            }
            else if (step == QLatin1String("B")) {
                // The button is waited for before the click, since its visibility may follow a
                // later event than the tick in END.
                QVERIFY(waitUntil([&] { return v->finalButton()->isVisible(); }));
                QCOMPARE(v->finalButton()->text(), QStringLiteral("Compartir mi año"));
                v->finalButton()->click();
            } else if (step == QLatin1String("C+")) QTest::mouseClick(v, Qt::LeftButton, {}, QPoint(v->width() * 4 / 5, y));
            else if (step == QLatin1String("C-")) QTest::mouseClick(v, Qt::LeftButton, {}, QPoint(v->width() / 10, y));
            else if (step == QLatin1String("S")) {
                // Press and release lie 200 pixels apart with no move event between them, so the
                // swipe has to be recognised from those two points alone.
                QTest::mousePress(v, Qt::LeftButton, {}, QPoint(v->width() / 2 + 100, y));
                QTest::mouseRelease(v, Qt::LeftButton, {}, QPoint(v->width() / 2 - 100, y));
            } else if (step == QLatin1String("X")) r->closeButton()->click();
        }
        if (outcome == QLatin1String("closed")) {
            // The screen may already be deleted once its route is gone, so the test returns here
            // and does not read r or v again.
            QVERIFY(waitUntil([&] { return o.frame.top<YearReviewScreen>() == nullptr; }));
            return;
        }
        if (outcome.startsWith(QLatin1String("exporting"))) {
            QVERIFY(r->exporting());
            QVERIFY(r->exportOverlay()->isVisible());
            // section() takes the part after the space, so "exporting 12" gives "12". Starting an
            // export must leave the review on its last page.
            QCOMPARE(QString::number(r->pageIndex()), outcome.section(QLatin1Char(' '), 1));
            QCOMPARE(r->hintLabel()->text(), QStringLiteral("Comparte tu historia"));
            return;
        }
        QCOMPARE(QStringLiteral("page ") + QString::number(r->pageIndex()), outcome);
        // The screen and the story view each report an index, and the two must agree after any mix
        // of keys, clicks and swipes.
        QCOMPARE(v->currentIndex(), r->pageIndex());
        QVERIFY(!r->exporting());
    }

    // Left and Right page the review whichever of its controls holds the
    // focus: after the mute button or the year menu they still turn pages.
    void arrowsPageTheReviewFromItsControls_data() {
        QTest::addColumn<QString>("control");
        QTest::newRow("mute button") << "audio";
        QTest::newRow("year menu") << "year";
        QTest::newRow("close button") << "close";
    }
    void arrowsPageTheReviewFromItsControls() {
        QFETCH(QString, control);
        Open o(aSummary(2026), {2026, 2025}, std::nullopt);
        YearReviewScreen* r = o.review;
        endIntro(r);
        QToolButton* button = control == QLatin1String("audio") ? r->audioButton()
                              : control == QLatin1String("year") ? r->yearButton()
                                                                 : r->closeButton();
        // The mute button is really clicked first, to cover the state right after use. Focus is
        // then set explicitly, since a synthetic click does not give focus under every focus
        // policy.
        if (control == QLatin1String("audio")) QTest::mouseClick(button, Qt::LeftButton);
        button->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(button));
        QCOMPARE(r->pageIndex(), 0);
        // Keys go to whichever widget has focus at that moment, not to the screen, so the arrows
        // must get past the button's own key handling. The pages run 0, 1, 2 and back to 1.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QCOMPARE(r->pageIndex(), 1);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QCOMPARE(r->pageIndex(), 2);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
        QCOMPARE(r->pageIndex(), 1);
    }

    void theYearMenu() {
        Open o(aSummary(2026), {2026, 2025}, std::nullopt);
        YearReviewScreen* r = o.review;
        endIntro(r);
        QVERIFY(r->yearButton()->isEnabled());
        QCOMPARE(r->yearMenu()->actions().size(), 2);
        QCOMPARE(r->yearMenu()->actions()[0]->text(), QStringLiteral("Mi 2026"));
        QVERIFY(r->yearMenu()->actions()[0]->isChecked());
        QVERIFY(!r->yearMenu()->actions()[1]->isChecked());
        // The year shown does nothing.
        const QString summaryPath = kApi + QStringLiteral("/usuario/resumen-anual");
        // Counts the summary requests for one year, adding the comparison as 0 or 1. Filtering by
        // the query keeps requests for other years out of the count.
        const auto asked = [&](const QString& year) {
            int n = 0;
            for (const auto& q : TestEnv::server().requestsTo(summaryPath)) n += q.queryValue(QStringLiteral("anio")) == year;
            return n;
        };
        QCOMPARE(r->shownYear(), 2026);
        QVERIFY(drainPostedEvents());
        TestEnv::server().clearRequests();
        // Asking for the year already shown must finish without a request and without leaving the
        // screen in its loading state.
        await(r->loadYear(2026));
        QCOMPARE(asked(QStringLiteral("2026")), 0);
        QVERIFY(!r->loadingYear());
        // Another year: slow answer, the pill waits and the menu is off.
        r->goTo(3);
        TestEnv::server().setBehaviour(summaryPath, {.delayMs = 300});
        // The spy is created before the action is triggered, so the signal cannot be missed. The
        // 300 ms delay leaves time to see the loading state, which must be set as soon as
        // trigger() returns.
        QSignalSpy loaded(r, &YearReviewScreen::yearLoaded);
        r->yearMenu()->actions()[1]->trigger();
        QVERIFY(r->loadingYear());
        QVERIFY(!r->yearButton()->isEnabled());
        QCOMPARE(r->yearButton()->text(), QStringLiteral("…"));
        QVERIFY(loaded.wait(10000));
        QCOMPARE(r->shownYear(), 2025);
        QCOMPARE(r->pageIndex(), 0);
        QCOMPARE(r->storyView()->currentIndex(), 0);
        // The menu lists the years of the new answer (the stand-in's own year and the one before).
        const int y = QDate::currentDate().year();
        QCOMPARE(r->availableYears(), QList<int>({y, y - 1}));
        QCOMPARE(r->yearMenu()->actions().size(), 2);
        QCOMPARE(r->yearMenu()->actions()[0]->text(), QStringLiteral("Mi %1").arg(y));
        QCOMPARE(r->yearMenu()->actions()[1]->isChecked(), y - 1 == 2025);
        // The mark of the year loaded (the opening's mark of 2026 may still
        // land after the requests were cleared).
        QVERIFY(waitUntil([&] {
            for (const auto& q : TestEnv::server().requestsTo(kSeen))
                if (QString::fromUtf8(q.body).contains(QStringLiteral("2025"))) return true;
            return false;
        }));
        // One choice in the menu makes one request, even with the slow answer.
        QCOMPARE(asked(QStringLiteral("2025")), 1);
        // A single year: no menu.
        Open one(Json::object(), {2026});
        QVERIFY(!one.review->yearButton()->isEnabled());
    }

    void aSummaryWithoutYearIsThisYear() {
        Open o(Json::object(), {});
        // Neither the summary nor the list of years names a year, so the screen falls back on the
        // app's clock, which init() fixed in 2026. The mark sent to the server must carry that
        // same year.
        QCOMPARE(o.review->shownYear(), 2026);
        QVERIFY(waitUntil([&] {
            for (const auto& q : TestEnv::server().requestsTo(kSeen))
                if (q.body.contains("\"anio\":2026")) return true;
            return false;
        }));
    }

    void thePagesAnimateOnTheClock() {
        Open o(aSummary(2026), {2026}, std::nullopt, QSize(1600, 1000));
        YearReviewScreen* r = o.review;
        ReviewStoryView* v = r->storyView();
        QVERIFY(!v->reducedEffects());
        QVERIFY(v->animating());
        QCOMPARE(v->entryValue(), 0.0);
        // The fly-in lasts 1900 ms, so 950 ms is exactly half and gives 0.5, and the second 950 ms
        // ends it at 1.0. The values are read from the clock, with no tick in between.
        Clock::advanceForTests(950);
        QCOMPARE(v->entryValue(), 0.5);
        Clock::advanceForTests(950);
        QCOMPARE(v->entryValue(), 1.0);
        // A new page starts its fly-in again and the old one holds its frame.
        r->goTo(1);
        QCOMPARE(v->entryValue(), 0.0);
        QCOMPARE(v->slideValue(), 0.0);
        Clock::advanceForTests(ReviewStoryView::kPageMs);
        QCOMPARE(v->slideValue(), 1.0);
        // One widget is repainted, never rebuilt.
        const int frames = v->framesPainted();
        v->tick();
        // A tick requests a repaint that is delivered later through the event loop, hence the
        // wait. The count may rise by more than one, as the view's own timer can run meanwhile.
        QVERIFY(waitUntil([&] { return v->framesPainted() > frames; }));
        QCOMPARE(r->findChildren<ReviewStoryView*>().size(), 1);
        // Rankings: 10 rows are 380 high, 3 rows 128; narrow screens use the small titles.
        QCOMPARE(review_motion::rankingPanelSize(QSizeF(1600, 1000), 10).height(), 380.0);
        // The two heights differ by 252 for 7 rows, which is 36 a row with 20 left over: 10 x 36 +
        // 20 = 380 and 3 x 36 + 20 = 128.
        QCOMPARE(review_motion::rankingPanelSize(QSizeF(1600, 1000), 3).height(), 128.0);
        // The title size changes between 499 and 500 wide, so both sides of the limit are tested.
        QCOMPARE(review_motion::titlePixelSize(499, false), 34);
        QCOMPARE(review_motion::titlePixelSize(499, true), 27);
        QCOMPARE(review_motion::titlePixelSize(500, false), 48);
        // The record starts 180 above its place and ends exactly on it, so progress 1 must leave
        // no offset.
        QCOMPARE(review_motion::visualPose(StoryMotion::recordDrop, 0).offset, QPointF(0, -180));
        QCOMPARE(review_motion::visualPose(StoryMotion::recordDrop, 1).offset, QPointF(0, 0));
        // With reduced effects everything stands at its end and no timer runs.
        v->setReducedEffects(true);
        // A tick given by hand must not start the animation again, so the check is repeated after
        // it.
        QVERIFY(!v->animating());
        QCOMPARE(v->entryValue(), 1.0);
        v->tick();
        QVERIFY(!v->animating());
    }

    // A page's still parts are painted once and moved per frame; at rest the
    // frame looks as if every part were painted directly.
    void stillPartsArePaintedOncePerPage_data() {
        QTest::addColumn<int>("page");
        for (int page : {0, 1, 2, 3, 4, 5, 6}) QTest::addRow("page %d", page) << page;
    }
    void stillPartsArePaintedOncePerPage() {
        QFETCH(int, page);
        Open o(aSummary(2026), {2026}, std::nullopt, QSize(1600, 1000));
        YearReviewScreen* r = o.review;
        ReviewStoryView* v = r->storyView();
        // The number of pages depends on the summary, so a row past the end is skipped before its
        // index is used.
        if (page >= int(v->stories().size())) QSKIP("fewer pages");
        if (page > 0) r->goTo(page);
        Clock::advanceForTests(ReviewStoryView::kPageMs);
        // The first grab makes the view paint and fill its layers. The count taken after it is the
        // baseline, and it must be above 0 or the comparison further down would prove nothing.
        v->grab();
        const int layers = v->layersPainted();
        QVERIFY(layers > 0);
        // Four quarters of the fly-in, painted one by one. After them the entry value is 1.0, and
        // the layer count must not have moved although the parts did.
        for (int step = 0; step < 4; ++step) {
            Clock::advanceForTests(ReviewStoryView::kEntryMs / 4);
            v->grab();
        }
        QCOMPARE(v->layersPainted(), layers);
        QCOMPARE(v->entryValue(), 1.0);
        const QImage frame = v->grab().toImage();
        const int worst = worstDifference(frame, paintedPartByPart(v, page), frame.rect());
        QVERIFY2(worst <= 2, qPrintable(QStringLiteral("largest channel difference %1").arg(worst)));
    }

    // Between two paints of the drifting gradient (every third frame) a frame
    // repaints only the rectangle of what moves; what the window shows then
    // is the frame painted whole, during the fly-in and at rest.
    void framesBetweenGradientStepsRepaintWhatMoves_data() {
        QTest::addColumn<int>("page");
        for (int page : {0, 1, 2, 3, 4, 5, 6}) QTest::addRow("page %d", page) << page;
    }
    void framesBetweenGradientStepsRepaintWhatMoves() {
        QFETCH(int, page);
        Open o(aSummary(2026), {2026}, std::nullopt, QSize(1600, 1000));
        YearReviewScreen* r = o.review;
        ReviewStoryView* v = r->storyView();
        if (page >= int(v->stories().size())) QSKIP("fewer pages");
        endIntro(r);
        if (page > 0) r->goTo(page);
        Clock::advanceForTests(ReviewStoryView::kPageMs);
        // Only posted events, no timers: each tick below is one frame.
        v->tick();
        // Delivers the repaint asked for by the tick without running any timer, so one tick gives
        // exactly one painted frame. Spinning the event loop instead would let timers add frames
        // and upset the counts below.
        QCoreApplication::sendPostedEvents();
        const int frames = v->framesPainted(), whole = v->fullRepaints(), parts = v->partialRepaints();
        // The controls at the top and the hint and the pill at the bottom lie over the page.
        const QRect compared(0, 130, v->width(), v->height() - 260);
        constexpr int kSteps = 152;  // the fly-in (1900 ms) and some drift at rest
        int grabs = 0;
        for (int step = 1; step <= kSteps; ++step) {
            Clock::advanceForTests(ReviewStoryView::kFrameMs);
            v->tick();
            QCoreApplication::sendPostedEvents();
            QVERIFY(v->animating());
            if (step % 3 != 0) {
                // Every third step is a whole repaint and the others are partial. After step 4,
                // for example, 4 - 4 / 3 = 3 partial frames have been painted, at steps 1, 2 and
                // 4.
                QCOMPARE(v->partialRepaints(), parts + step - step / 3);
                const QRect part = v->lastPartialRect();
                // A partial repaint must cover less than half of the view; otherwise it would pass
                // as partial while saving little.
                QVERIFY2(part.width() * part.height() < v->width() * v->height() / 2,
                         qPrintable(QStringLiteral("%1 x %2").arg(part.width()).arg(part.height())));
            }
            // Both 41 and 80 leave 2 when divided by 3, so the window then holds the result of two
            // partial repaints in a row, where a missed area would show most.
            if (page > 0 && (step == 41 || step == 80)) {
                // Mid fly-in, two partial frames after the last whole one
                // (the first page flew in under the intro).
                QVERIFY(v->entryValue() < 1);
                const int worst = worstDifference(onScreen(v), v->grab().toImage(), compared);
                ++grabs;
                QVERIFY2(worst <= 2, qPrintable(QStringLiteral("step %1: largest channel difference %2").arg(step).arg(worst)));
            }
        }
        // A grab paints the whole page once more, off screen.
        QCOMPARE(v->framesPainted() - frames, kSteps + grabs);
        QCOMPARE(v->fullRepaints() - whole, kSteps / 3 + grabs);
        QCOMPARE(v->partialRepaints() - parts, kSteps - kSteps / 3);
        // At rest: the page painted whole at this moment, part by part.
        QCOMPARE(v->entryValue(), 1.0);
        // The last step, 152, is also a partial one, so this compares a window put together from
        // partial repaints with a page painted afresh.
        const int worst = worstDifference(onScreen(v), paintedPartByPart(v, page), compared);
        QVERIFY2(worst <= 2, qPrintable(QStringLiteral("largest channel difference %1").arg(worst)));
        // With reduced effects the page stands still and no frame is asked for.
        v->setReducedEffects(true);
        QVERIFY(!v->animating());
    }

    // Each row names a server script and the snack bar text expected at the end. The timeout row
    // builds its text with userErrorMessage(), so it follows the wording of that function.
    void theExport_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("message");
        QTest::newRow("ready at once") << "ready" << "Video compartido. El enlace también quedó copiado.";
        QTest::newRow("no progress") << "bare" << kShareFallback;
        QTest::newRow("a timeout error") << "timeout" << userErrorMessage(QStringLiteral("Render timeout"), kShareFallback);
        QTest::newRow("no error text") << "failed" << kShareFallback;
        QTest::newRow("a missing link") << "nolink" << kShareFallback;
        QTest::newRow("an empty link") << "emptylink" << kShareFallback;
        QTest::newRow("success") << "polls" << "Video compartido. El enlace también quedó copiado.";
        QTest::newRow("the render never ends") << "forever" << kShareFallback;
    }
    void theExport() {
        QFETCH(QString, script);
        QFETCH(QString, message);
        auto& server = TestEnv::server();
        auto videoFile = [&server](StandinRequest&) {
            return StandinReply::file(server.mediaDir() + QStringLiteral("/video/resumen_anual.mp4"), "video/mp4");
        };
        // The body is captured by value, because the handler is called long after the branch that
        // built it has ended.
        auto answer = [](Json body) { return [body](StandinRequest&) { return StandinReply::json(body); }; };
        if (script == QLatin1String("ready")) {
            server.on("POST", kStart, answer(Json{{"status", "ready"}}));
            server.on("GET", kFile, videoFile);
        } else if (script == QLatin1String("bare")) {
            server.on("POST", kStart, answer(Json{{"status", "rendering"}}));
        } else if (script == QLatin1String("timeout")) {
            server.on("POST", kStart, answer(Json{{"status", "failed"}, {"error", "Render timeout"}}));
        } else if (script == QLatin1String("failed")) {
            server.on("POST", kStart, answer(Json{{"status", "failed"}}));
        } else if (script == QLatin1String("nolink")) {
            // This row and the next leave the video routes at their defaults and replace just the
            // sharing answer, so the export fails after the render is done.
            server.on("POST", kApi + QStringLiteral("/compartir"), answer(Json{{"success", true}}));
        } else if (script == QLatin1String("emptylink")) {
            // The link is a single blank, so a plain test for an empty string would let it
            // through. It must be treated like a missing link.
            server.on("POST", kApi + QStringLiteral("/compartir"), answer(Json{{"success", true}, {"enlace", {{"url", " "}}}}));
        } else if (script == QLatin1String("forever")) {
            server.on("POST", kStart, answer(Json{{"status", "rendering"}, {"progress", 3}}));
            server.on("GET", kStatus, answer(Json{{"status", "rendering"}, {"progress", 4}}));
        }
        // A known text is placed on the clipboard, so a failed export can be shown to have left it
        // alone.
        QGuiApplication::clipboard()->setText(QStringLiteral("antes"));
        // The summary is for 2025 while the clock says 2026. The dialog text and the file name
        // checked below must therefore take their year from the summary.
        Open o(Json{{"anio", 2025}}, {2025});
        YearReviewScreen* r = o.review;
        endIntro(r);
        ReviewPauses* pauses = r->pauses();
        // The snippet's first delay uses the same pauses as the export. It is released here so
        // that the loop below finds nothing but the poll delay in the pending list.
        QVERIFY(waitUntil([&] { return pauses->pending() == QList<int>{ReviewSnippets::kFirstDelayMs}; }));
        QVERIFY(pauses->releaseNext());
        QSignalSpy finished(r, &YearReviewScreen::exportFinished);
        r->shareButton()->click();
        QVERIFY(r->exporting());
        QCOMPARE(r->exportProgress(), 1);
        QCOMPARE(r->exportStage(), QStringLiteral("Preparando tu historia..."));
        int polls = 0;
        bool sawDialog = false;
        // Drives the export by hand. Each turn waits until the export has finished, a poll pause
        // is pending or the share dialog is up, and then answers it. Nothing moves on by itself
        // while the pauses are manual.
        while (finished.isEmpty()) {
            QVERIFY(waitUntil([&] { return !finished.isEmpty() || !pauses->pending().isEmpty() || shareDialog(o.frame); }, 10000));
            if (AppDialogCard* d = shareDialog(o.frame)) {
                // The link is copied before the dialog shows.
                const QString link = QGuiApplication::clipboard()->text();
                QVERIFY2(link.startsWith(QStringLiteral("http")), qPrintable(link));
                bool textShown = false;
                for (QLabel* l : d->findChildren<QLabel*>())
                    textShown = textShown || l->text() == QStringLiteral("Así fue mi 2025 en Vexa Rodiz 🎵\n") + link;
                QVERIFY(textShown);
                // The exact file name is accepted, and so is any other name starting with
                // "Mi-2025-", such as one with a suffix.
                QVERIFY(QFile::exists(videos.path() + QStringLiteral("/Mi-2025-en-Vexa-Rodiz.mp4")) ||
                        !QDir(SocialSharingService::videoFolder()).entryList({"Mi-2025-*"}).isEmpty());
                sawDialog = true;
                QPushButton* done = nullptr;
                for (QPushButton* b : d->findChildren<QPushButton*>())
                    if (b->text() == QStringLiteral("Listo")) done = b;
                QVERIFY(done);
                done->click();
                // The export counts as finished only after the dialog is closed, so the signal is
                // awaited here before leaving the loop.
                QVERIFY(waitUntil([&] { return !finished.isEmpty(); }, 10000));
                break;
            }
            if (!pauses->pending().isEmpty()) {
                QCOMPARE(pauses->pending(), QList<int>{YearReviewScreen::kPollMs});
                if (script == QLatin1String("bare")) {
                    // Without a progress value in the answer, the bar stays at its starting 1 and
                    // the stage shows the general text.
                    QCOMPARE(r->exportProgress(), 1);
                    QCOMPARE(r->exportStage(), QStringLiteral("Creando video..."));
                } else if (script == QLatin1String("polls") && polls == 0) {
                    QCOMPARE(r->exportProgress(), 5);
                    QCOMPARE(r->exportStage(), QStringLiteral("Reuniendo tus canciones"));
                    // A second share while the overlay shows does nothing.
                    QVERIFY(r->exportOverlay()->isVisible());
                    // Both ways of starting an export are tried while one runs: the share button,
                    // and going past the last page. The short real wait lets a stray request reach
                    // the server before the start requests are counted.
                    r->shareButton()->click();
                    r->goTo(int(r->stories().size()));
                    QTest::qWait(30);
                    QCOMPARE(server.requestsTo(kStart).size(), 1);
                } else if (script == QLatin1String("polls") && polls == 1) {
                    QCOMPARE(r->exportProgress(), 50);
                    QCOMPARE(r->exportStage(), QStringLiteral("Montando tus historias"));
                }
                // The fixed clock would never reach the deadline by itself. A quarter of it passes
                // at each poll, so the fourth poll reaches it and the export gives up, which is
                // the 4 checked at the end.
                if (script == QLatin1String("forever")) Clock::advanceForTests(YearReviewScreen::kExportDeadlineMs / 4);
                ++polls;
                // Stops a script that keeps polling from looping without end.
                QVERIFY(polls < 20);
                QVERIFY(pauses->releaseNext());
            }
        }
        // The dialog must appear exactly when the expected message reports success. In the other
        // rows the clipboard must still hold the text set before the export.
        QCOMPARE(sawDialog, message.startsWith(QStringLiteral("Video compartido")));
        if (!sawDialog) QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("antes"));
        QCOMPARE(snack(r), message);
        QVERIFY(!r->exporting());
        QVERIFY(!r->exportOverlay()->isVisible());
        // Success and failure both have to reset the progress and the stage, so the next export
        // does not start with old values.
        QCOMPARE(r->exportProgress(), 0);
        QCOMPARE(r->exportStage(), QString());
        if (script == QLatin1String("polls")) QCOMPARE(polls, 2);
        if (script == QLatin1String("ready")) QCOMPARE(polls, 0);
        if (script == QLatin1String("forever")) QCOMPARE(polls, 4);
    }
};

// Creates the QApplication and runs the slots. The .moc include after it is needed because the
// Q_OBJECT class is declared in a .cpp and not in a header.
QTEST_MAIN(TestYearReviewScreen)
#include "tst_year_review_screen.moc"
