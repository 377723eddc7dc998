// The home page in a window against the stand-in: which layout each width
// gets, the messaging badge, radio seeds whose id is no id, the carousel's
// placeholder during a refresh and the yearly card following the summary.
#include "core/navigator.h"
#include "platform/preferences_store.h"
#include "presentation/home_data.h"
#include "screens/home_screen.h"
#include "screens/desktop/desktop_song_grid.h"
#include "screens/home_strips.h"
#include "services/social_sharing_service.h"
#include "standin_catalogue.h"
#include "support/library_frame.h"
#include "support/pull_gestures.h"
#include "support/test_env.h"
#include "widgets/pull_to_refresh.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStringListModel>
#include <QWheelEvent>
#include <QtTest>

namespace {
const QString kUser = QStringLiteral("7");

// Makes GET requests to the path return a fixed body. The handler keeps a copy, so changing the
// caller's JSON afterwards has no effect; call again with a new body to change the reply. The
// route lasts until init() restores the default ones, and it must be set before the load that
// should see it.
void answer(const QString& path, const Json& body) {
    TestEnv::server().on("GET", path, [body](StandinRequest&) { return StandinReply::json(body); });
}

// Builds the window and pushes a home page into it, so loading may begin as soon as this object
// exists. Answers the first load must see are therefore registered before it is constructed. The
// frame is declared before the page and so is constructed first; the page is a plain pointer that
// this struct never deletes.
struct HomeFrame {
    LibraryFrame frame;
    HomeScreen* home;
    explicit HomeFrame(QSize size) : frame(size, kUser), home(new HomeScreen(kUser)) {
        frame.nav()->push(home);
        // A window that is not exposed gives a warning and not a failure, since a constructor
        // cannot use the QVERIFY macros to stop the test.
        if (!QTest::qWaitForWindowExposed(&frame.frame)) qWarning("the window was not exposed");
    }
};
}  // namespace

class TstHomeScreen : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A card strip moves sideways with a vertical wheel and with a drag
    // (a mouse without a sideways wheel reaches every card); a drag clicks
    // no card.
    void aStripMovesWithAVerticalWheelAndADrag() {
        HorizontalStripView strip(1);
        QStringListModel model;
        QStringList items;
        for (int i = 0; i < 40; ++i) items << QStringLiteral("Tarjeta %1").arg(i);
        model.setStringList(items);
        strip.setModel(&model);
        // Forty cards on a grid 120 wide need about 4800 pixels against a strip of 400, so the
        // scroll bar has a range to move in.
        strip.setGridSize(QSize(120, 80));
        strip.resize(400, 100);
        strip.show();
        QVERIFY(QTest::qWaitForWindowExposed(&strip));
        QScrollBar* bar = strip.horizontalScrollBar();
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), 0);
        const QPoint at = strip.viewport()->rect().center();
        // One notch downwards: the angle delta is -120 on the vertical axis and 0 on the
        // horizontal one, so any sideways movement comes from the strip turning the direction.
        QWheelEvent wheel(at, strip.viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        // sendEvent() delivers before it returns, so the bar can be read on the next line.
        QApplication::sendEvent(strip.viewport(), &wheel);
        QVERIFY2(bar->value() > 0, "a vertical wheel leaves the strip where it was");
        // The drag is measured from here; compared with 0, the distance already covered by the
        // wheel would hide a drag that does nothing.
        const int afterWheel = bar->value();
        QSignalSpy clicked(&strip, &QAbstractItemView::clicked);
        QTest::mousePress(strip.viewport(), Qt::LeftButton, {}, at);
        // Fifteen moves of 10 pixels take the pointer 150 to the left. Dragging the content left
        // uncovers later cards, so the bar's value must grow.
        for (int dx = 10; dx <= 150; dx += 10) {
            // A move event carries NoButton as its own button and the held ones in the buttons
            // state; the left button there is what tells a drag from a hover.
            QMouseEvent move(QEvent::MouseMove, at - QPoint(dx, 0), strip.viewport()->mapToGlobal(at - QPoint(dx, 0)),
                             Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(strip.viewport(), &move);
        }
        // The release is at the point of the last move, so it adds no distance of its own.
        QTest::mouseRelease(strip.viewport(), Qt::LeftButton, {}, at - QPoint(150, 0));
        QVERIFY2(bar->value() > afterWheel, "a drag leaves the strip where it was");
        // Press and release both happen over the strip, which could pass for a click on a card;
        // the drag has to suppress it.
        QCOMPARE(clicked.size(), 0);
    }

    void init() {
        TestEnv::resetAll();
        TestEnv::server().restoreDefaultRoutes();
    }

    void theLayoutFollowsTheToldWidth_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wide");
        QTest::addColumn<bool>("compact");
        // The rows come in pairs around two limits. The desktop page begins at 980, so 979 is
        // still a phone; compact sizes end at 430, so 431 has the regular ones. No row is both
        // wide and compact.
        QTest::newRow("980: desktop page") << 980 << true << false;
        QTest::newRow("979: phone") << 979 << false << false;
        QTest::newRow("431: regular sizes") << 431 << false << false;
        QTest::newRow("430: compact sizes") << 430 << false << true;
    }
    void theLayoutFollowsTheToldWidth() {
        QFETCH(int, width);
        QFETCH(bool, wide);
        QFETCH(bool, compact);
        HomeFrame f(QSize(width, 800));
        QVERIFY(waitUntil([&] { return f.home->width() == width; }));
        QCOMPARE(f.home->isWideLayout(), wide);
        QCOMPARE(f.home->isCompact(), compact);
        // The phone layout has the floating microphone, the wide one not.
        QCOMPARE(f.home->findChild<QAbstractButton*>(QStringLiteral("homeMic")) != nullptr, !wide);
    }

    void theBadgeSumsBothCounts_data() {
        QTest::addColumn<int>("messages");
        QTest::addColumn<int>("activity");
        QTest::addColumn<QString>("badge");
        // With nothing pending the badge text is empty and not "0".
        QTest::newRow("none") << 0 << 0 << QString();
        QTest::newRow("three and two") << 3 << 2 << QStringLiteral("5");
        QTest::newRow("activity only") << 0 << 4 << QStringLiteral("4");
    }
    void theBadgeSumsBothCounts() {
        QFETCH(int, messages);
        QFETCH(int, activity);
        QFETCH(QString, badge);
        answer(QStringLiteral("/api/v3/social/pendientes"), Json{{"mensajes", messages}, {"actividad", activity}});
        HomeFrame f(QSize(430, 900));
        QSignalSpy counted(f.home->data(), &HomeData::countsApplied);
        QVERIFY(counted.wait(5000));
        QCOMPARE(f.home->badgeText(), badge);
        // The tooltip keeps the two counts apart where the badge adds them: 3 and 2 give "5" on
        // the badge and "Mensajes: 3 · Actividad: 2" here.
        QCOMPARE(f.home->messagingButton()->toolTip(), QStringLiteral("Mensajes: %1 · Actividad: %2").arg(messages).arg(activity));
    }

    void seedsWhoseIdIsNoIdOpenNothing() {
        // Four ways of having no usable id: the text "0", letters, no id at all and a negative
        // number. The genre also lacks a name, which the last check of this test uses.
        answer(QStringLiteral("/api/v3/usuario/radios-inicio"),
               *json::parse(QStringLiteral(R"({"artistas":[{"id":"0","nombre":"Cero"},{"id":"abc","nombre":"Letras"},
                                {"nombre":"Sin id"}],"generos":[{"id":-2}]})")));
        HomeFrame f(QSize(430, 900));
        QSignalSpy seeds(f.home->data(), &HomeData::radioSeedsApplied);
        QVERIFY(seeds.wait(5000));
        // The signal tells that the seeds are applied; a turn of the event loop lets pending
        // events run before the tiles are measured and clicked.
        QCoreApplication::processEvents();
        // The depth is read and the requests are cleared after the start has loaded its data, so
        // what is counted below comes from the clicks.
        const int depth = f.frame.nav()->depth();
        TestEnv::server().clearRequests();
        QSignalSpy finished(f.home, &HomeScreen::radioFinished);
        for (const QString& kind : {QStringLiteral("artista"), QStringLiteral("genero")}) {
            HorizontalStripView* view = f.home->radioView(kind);
            QVERIFY(view);
            for (int row = 0; row < view->model()->rowCount(); ++row) {
                // visualRect() is in viewport coordinates, so the click goes to the viewport and
                // not to the view.
                const QRect r = view->visualRect(view->model()->index(row, 0));
                QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
            }
        }
        // Three artists and one genre make four clicks, and each must report its end. This also
        // proves that the clicks reached the tiles; without it, the checks for an unchanged depth
        // and no requests would pass even if nothing had been clicked. There is no wait, so a
        // refused seed has to finish within its click.
        QCOMPARE(finished.size(), 4);
        QCOMPARE(f.frame.nav()->depth(), depth);
        QVERIFY(TestEnv::server().requestsTo(QStringLiteral("/api/v3/radio/*")).isEmpty());
        // A seed without a name reads "Desconocido" on its tile.
        QCOMPARE(f.home->radioView(QStringLiteral("genero"))->model()->index(0, 0).data().toString(),
                 QStringLiteral("Desconocido"));
    }

    // A radio that loads songs whose audio cannot be played says so.
    void aRadioThatCannotStartSaysSo_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("artist") << QStringLiteral("artista");
        QTest::newRow("genre") << QStringLiteral("genero");
    }
    void aRadioThatCannotStartSaysSo() {
        QFETCH(QString, kind);
        answer(QStringLiteral("/api/v3/usuario/radios-inicio"),
               *json::parse(QStringLiteral(R"({"artistas":[{"id":4,"nombre":"Lucía"}],"generos":[{"id":2,"nombre":"Pop"}]})")));
        // Songs whose audio is not there.
        answer(QStringLiteral("/api/v3/radio/") + kind + QStringLiteral("/{id}"),
               *json::parse(QStringLiteral(R"({"canciones":[{"id":901,"titulo":"Muda","audio_url":"/media/canciones/901.mp3"},
                                {"id":902,"titulo":"Callada","audio_url":"/media/canciones/902.mp3"}]})")));
        HomeFrame f(QSize(430, 900));
        QSignalSpy seeds(f.home->data(), &HomeData::radioSeedsApplied);
        QVERIFY(seeds.wait(5000));
        QCoreApplication::processEvents();
        QSignalSpy finished(f.home, &HomeScreen::radioFinished);
        HorizontalStripView* view = f.home->radioView(kind);
        QVERIFY(view);
        QCOMPARE(view->model()->rowCount(), 1);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(0, 0)).center());
        // Unlike a seed without a usable id, this one goes to the server and then tries to play,
        // so its end is waited for.
        QVERIFY(finished.wait(10000));
        // One click makes one request: failing to play must not load the radio again.
        QCOMPARE(TestEnv::server().requestsTo(QStringLiteral("/api/v3/radio/") + kind + QStringLiteral("/*")).size(), 1);
        QVERIFY(f.frame.waitForSnack(QStringLiteral("La radio se cargó, pero no se pudo iniciar la reproducción.")));
    }

    // The placeholder has to cover songs that are already there, so the test first makes sure that
    // the section has some, then slows the route and looks at the page while the second load is
    // under way.
    void aRefreshShowsThePlaceholderRowOverTheOldSongs() {
        HomeFrame f(QSize(430, 900));
        QSignalSpy most(f.home->data(), &HomeData::mostPlayedApplied);
        QVERIFY(most.wait(5000));
        if (f.home->data()->mostPlayed().isEmpty()) {
            // The stand-in user has no plays: give the section songs first.
            answer(QStringLiteral("/api/v3/usuario/mas-escuchadas"),
                   Json{{"success", true}, {"canciones", Json::array({*TestEnv::server().catalogue().song(1)})}});
            // The stored list for this user is removed before the load, so that the new answer is
            // what fills the section.
            PreferencesStore::instance().remove(VexaService::mostPlayedCacheKey(kUser));
            f.home->data()->_loadMusicData();
            QVERIFY(most.wait(5000));
        }
        QVERIFY(!f.home->carouselShowsPlaceholder(QStringLiteral("most")));
        StandinBehaviour slow;
        // The delay leaves 400 ms in which the old songs and the placeholder can be seen together;
        // the wait of 5000 ms further down is far above it.
        slow.delayMs = 400;
        TestEnv::server().setBehaviour(QStringLiteral("/api/v3/usuario/mas-escuchadas"), slow);
        PreferencesStore::instance().remove(VexaService::mostPlayedCacheKey(kUser));
        // Started without await, so the next lines run while the delayed request is still open.
        f.home->data()->_loadMusicData();
        // The refresh keeps the old songs in the data; it is the carousel that covers them.
        QVERIFY(!f.home->data()->mostPlayed().isEmpty());
        QVERIFY(f.home->carouselShowsPlaceholder(QStringLiteral("most")));
        QVERIFY(most.wait(5000));
        // Once the new list is applied the placeholder has to go, or the section would look as if
        // it were loading for ever.
        QVERIFY(!f.home->carouselShowsPlaceholder(QStringLiteral("most")));
    }

    // A reader finds each song of the home by its title: the rows of the
    // phone carousels and the cards of the wide page's grids, as the
    // accessibility bridge reads them.
    void songsReadByTheirTitles_data() {
        QTest::addColumn<int>("width");
        // The widths fall on either side of 980, so one row reads the carousel and the other the
        // grid cards.
        QTest::newRow("phone carousel") << 430;
        QTest::newRow("wide page cards") << 1280;
    }
    void songsReadByTheirTitles() {
        QFETCH(int, width);
        Json songs = Json::array();
        for (int id : {1, 2, 3}) songs.push_back(*TestEnv::server().catalogue().song(id));
        answer(QStringLiteral("/api/v3/usuario/mas-escuchadas"), Json{{"success", true}, {"canciones", songs}});
        // Both the route and the removal come before the page is built, because its first load is
        // the one under test.
        PreferencesStore::instance().remove(VexaService::mostPlayedCacheKey(kUser));
        HomeFrame f(QSize(width, 900));
        QVERIFY(waitUntil([&] { return f.home->data()->mostPlayed().size() == 3; }, 10000));
        QStringList titles;
        // The expected titles pass through Song::fromJson, so they are compared as the program
        // parses them and not as the raw JSON has them.
        for (const Json& s : songs) titles << Song::fromJson(s)->title;
        QStringList heard;
        if (width < 980) {
            HorizontalStripView* view = f.home->carouselView(QStringLiteral("most"));
            QVERIFY(view);
            QVERIFY(waitUntil([&] { return view->model()->rowCount() == 3; }));
            QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view);
            QVERIFY(list);
            // An accessible child can be null and is skipped. Each title is looked up in the
            // collected names afterwards, so a missing row still fails the test.
            for (int i = 0; i < list->childCount(); ++i)
                if (QAccessibleInterface* row = list->child(i)) heard << row->text(QAccessible::Name);
        } else {
            QList<DesktopSongCard*> cards;
            QVERIFY(waitUntil([&] {
                // The list is fetched anew on each poll, so the loop below works on the cards of
                // the last one. At least three are asked for and not exactly three, as the search
                // covers the whole page.
                cards = f.home->findChildren<DesktopSongCard*>();
                return cards.size() >= 3;
            }, 10000));
            for (DesktopSongCard* card : cards) {
                QAccessibleInterface* a = QAccessible::queryAccessibleInterface(card);
                QVERIFY(a);
                heard << a->text(QAccessible::Name);
                // TabFocus is one bit of the policy, so a card with StrongFocus passes as well;
                // without that bit the keyboard would not reach the card.
                QVERIFY(card->focusPolicy() & Qt::TabFocus);
            }
        }
        for (const QString& t : titles) {
            bool found = false;
            // A name may go on after the title, so its beginning is compared and not the whole
            // text.
            for (const QString& h : heard) found = found || h.startsWith(t);
            QVERIFY2(found, qPrintable(t + QStringLiteral(" not in: ") + heard.join(QStringLiteral(" | "))));
        }
    }

    void theYearlyCardFollowsTheSummary() {
        // The handler and the test share this body through the pointer. Assigning a new value to
        // it changes the next reply without registering the route again, which answer(), holding a
        // copy, could not do.
        auto body = std::make_shared<Json>(*json::parse(QStringLiteral(R"({"disponible":true,"version":1,"resumen":{"anio":2026}})")));
        TestEnv::server().on("GET", QStringLiteral("/api/v3/usuario/resumen-anual"),
                             [body](StandinRequest&) { return StandinReply::json(*body); });
        HomeFrame f(QSize(430, 900));
        QVERIFY(waitUntil([&] { return f.home->data()->annualSummary().has_value(); }));
        // isHidden() tells whether the widget itself was hidden, whatever its parents do, so the
        // check does not depend on what the window shows.
        QVERIFY(!f.home->annualCard()->isHidden());
        QVERIFY(!f.home->annualButton()->isHidden());
        *body = Json{{"disponible", false}};
        // await() returns when the reload is over, so the two checks below need no polling.
        await(f.home->data()->_loadSocialHighlights());
        QVERIFY(f.home->annualCard()->isHidden());
        QVERIFY(f.home->annualButton()->isHidden());
    }

    void aNewSummaryOpensTheReviewOnce() {
        answer(QStringLiteral("/api/v3/usuario/resumen-anual"),
               *json::parse(QStringLiteral(R"({"disponible":true,"nuevo":true,"version":3,"resumen":{"anio":2026}})")));
        HomeFrame f(QSize(430, 900));
        const int depth = f.frame.nav()->depth();
        QVERIFY(waitUntil([&] { return f.frame.nav()->depth() == depth + 1; }));
        // The start asked twice (start and first run); a further reload of
        // the same version opens nothing more.
        await(f.home->data()->_loadSocialHighlights());
        // Gives a page that was queued for opening the chance to appear before the depth is
        // compared again.
        QCoreApplication::processEvents();
        QCOMPARE(f.frame.nav()->depth(), depth + 1);
    }

    void pullPastTheTopRefreshes_data() { addPullGestureRows(); }
    void pullPastTheTopRefreshes() {
        QFETCH(int, width);
        QFETCH(QString, gesture);
        QFETCH(bool, refreshes);
        HomeFrame f(QSize(width, 800));
        QVERIFY(waitUntil([&] { return f.home->width() == width; }));
        QSignalSpy firstRun(f.home->data(), &HomeData::sectionsReady);
        // The first run is left to finish before the gesture, and the spy called again is created
        // after it, so the start's own sectionsReady is not counted as the refresh.
        QVERIFY(firstRun.count() > 0 || firstRun.wait(5000));
        auto* pull = f.home->findChild<PullToRefresh*>();
        QVERIFY(pull);
        auto* area = qobject_cast<QAbstractScrollArea*>(pull->parent());
        QVERIFY(area);
        QSignalSpy asked(pull, &PullToRefresh::refreshRequested);
        QSignalSpy again(f.home->data(), &HomeData::sectionsReady);
        // "F5" presses the key; of the wheel gestures "notches" asks for 2 and the others for 1.
        // The refreshes column then says whether the gesture has to count.
        if (gesture == QLatin1String("F5")) pressF5(area);
        else wheelUp(area, gesture == QLatin1String("notches") ? 2 : 1);
        QCOMPARE(asked.count(), refreshes ? 1 : 0);
        // The refresh may have ended while the gesture was being sent, so the count is checked
        // before waiting for a further signal.
        if (refreshes) QVERIFY(again.count() > 0 || again.wait(5000));
    }
};

QTEST_MAIN(TstHomeScreen)
#include "tst_home_screen.moc"
