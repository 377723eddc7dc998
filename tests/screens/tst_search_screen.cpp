// The search page in an offscreen window against the stand-in over HTTP:
// the layout from the told width, the idle, searching, no-results and
// results states, the tab counts, the songs tab's headers, the merged
// artist and album lists, row taps, paging as the list scrolls and the
// album or playlist sheet, and the album card menu leading to the song
// picker.
#include "screens/search_screen.h"
#include "core/app_hooks.h"
#include "core/app_wiring.h"
#include "core/navigator.h"
#include "platform/detach.h"
#include "presentation/debounce_timer.h"
#include "presentation/search_results.h"
#include "screens/artist_detail_screen.h"
#include "screens/search_result_views.h"
#include "services/artwork_cache.h"
#include "servicios/vexa_services.h"
#include "standin_artists.h"
#include "support/event_barrier.h"
#include "support/grab_contrast.h"
#include "support/paints_after_arrival.h"
#include "support/signed_in.h"
#include "support/test_env.h"
#include "theme/app_colors.h"
#include "widgets/media_sheet.h"
#include "widgets/song_list_model.h"
#include "widgets/seleccionar_canciones_album_modal.h"
#include "widgets/told_size.h"

#include <QAbstractButton>
#include <QWheelEvent>
#include <QApplication>
#include <QAction>
#include <QContextMenuEvent>
#include <QListWidget>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QAccessible>
#include <QtTest>
#include <functional>

namespace {
// Paths the tests count requests on: the first page of a search, the pages after it, and the
// report that follows a row tap. The counts tell whether the page asked the server at all, which
// its widgets alone would not show.
const QString kCombined = QStringLiteral("/api/v3/buscar-con-playlists");
const QString kPage = QStringLiteral("/api/v3/buscar/canciones");
const QString kAction = QStringLiteral("/api/v3/busqueda/accion");
const QString kGenerated = QStringLiteral("Coral Generado");

// The shared hand-fired timer of the debounce.
using ManualTimer = ManualDebounceTimer;

// One call of the page's play hook as recordPlay saw it. index is a place in queue, not a row of
// the view; the -1 marks an entry that was never filled.
struct Played {
    SongPtr song;
    int index = -1;
    SongList queue;
};
// State shared by a test and the hooks that open() puts into the page. The hooks hold it by shared
// pointer and read it when they are called, so a test may flip a switch between two searches of
// the same page. init() makes a fresh one for each data row, so the records start empty.
struct Switches {
    bool failFirstPage = false;
    QList<Played> played;
    int detailCalls = 0;
    std::optional<Json> detail;
};

// Stands in front of the real first-page call. The arguments come by value because a coroutine
// keeps its parameters in its own frame, while a reference could dangle once it suspends. With the
// switch on it fails before the server is reached, so a failed search adds nothing to the count on
// kCombined.
QCoro::Task<Result<Json>> switchedFirstPage(std::shared_ptr<Switches> sw, SearchCalls real, QString q, int limit) {
    if (sw->failFirstPage) co_return Result<Json>::failure(QStringLiteral("SocketException: conexión rechazada"));
    auto call = real.firstPage(q, limit);
    co_return co_await std::move(call);
}
// Notes the play and finishes at once, so no audio is needed. Tests wait until played is no longer
// empty and then look at its first entry.
QCoro::Task<void> recordPlay(std::shared_ptr<Switches> sw, SongPtr song, int index, SongList queue) {
    sw->played << Played{song, index, queue};
    co_return;
}
// Counts the call before it answers, so a fetch that gives nothing is counted too. An empty detail
// is the failure case; a test that sets detail afterwards makes the next call succeed.
QCoro::Task<std::optional<Json>> fakeDetail(std::shared_ptr<Switches> sw) {
    ++sw->detailCalls;
    co_return sw->detail;
}

// Builds a song's JSON by way of Song itself, so the keys are those the app writes and
// Song::fromJson can read back. The optional arguments let a test leave out the artist, the list
// of names or the album; the merge tests depend on a song that has no album at all.
Json songMap(const QString& id, const QString& title, std::optional<QString> artist, std::optional<QStringList> names,
             std::optional<QString> album) {
    Song::Init init;
    init.id = id;
    init.mediaKey = QStringLiteral("http://127.0.0.1/media/canciones/%1.mp3").arg(id);
    init.title = title;
    init.artist = std::move(artist);
    init.artist_es = std::move(names);
    init.album = std::move(album);
    return Song::make(init)->toJson();
}

// Keeps the order of the entries, so comparing the result with a list checks the sorting as well
// as the names.
QStringList namesOf(const Json& entries) {
    QStringList out;
    for (const Json& e : entries) out << json::text(e["nombre"]);
    return out;
}
}  // namespace

// The names of the shown nodes of a widget's accessible tree, as a screen
// reader reads them.
QStringList shownAccessibleTexts(QWidget* root) {
    QStringList out;
    // A std::function because the lambda calls itself, which a plain auto lambda cannot do by its
    // own name. It captures by reference, which is fine here as it does not outlive this call.
    std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
        // The test of node also covers a root that has no accessible interface: the walk then ends
        // at once and the list stays empty. The root's own name is not collected, just those below
        // it.
        for (int i = 0; node && i < node->childCount(); ++i) {
            QAccessibleInterface* child = node->child(i);
            // An invisible node is skipped together with everything under it, so text on a hidden
            // page of a stack does not count as shown even if its label still holds the words.
            if (!child || child->state().invisible) continue;
            out << child->text(QAccessible::Name);
            walk(child);
        }
    };
    walk(QAccessible::queryAccessibleInterface(root));
    return out;
}

// Each test, and each of its data rows, runs between init() and cleanup(): a reset environment, a
// signed-in service, fresh switches and, once open() is called, a navigator holding one
// SearchScreen. Most tests then run a search with enter() and read the page, its flow controller
// and the server's request log against each other. A test that needs a slow or broken answer sets
// a behaviour on the server, which cleanup() takes away again.
class TstSearchScreen : public QObject {
    Q_OBJECT
    StandinServer& server() { return TestEnv::server(); }
    VexaServicePtr api;
    std::shared_ptr<Switches> sw;
    // Not owned: open() moves the timer into the page and keeps this pointer to fire it by hand.
    // It can be used from open() until nav is reset, and a second open() replaces it.
    ManualTimer* timer = nullptr;
    // Holds the window the page is shown in. Resetting it in cleanup() ends the page before the
    // colours and the server's behaviours are put back.
    std::unique_ptr<AppNavigator> nav;

    // A page in a navigator of the given told width.
    SearchScreen* open(int width, int height = 800) {
        // The page gets the service's own calls with two replaced: the first page goes through the
        // failure switch and play is merely recorded. The rest, such as the later song pages,
        // still run over HTTP against the server.
        SearchCalls real = SearchCalls::forService(api);
        SearchCalls calls = real;
        auto s = sw;
        // Captured by value, since the page keeps this function long after open() has returned and
        // its locals are gone.
        calls.firstPage = [s, real](QString q, int limit) { return switchedFirstPage(s, real, q, limit); };
        calls.play = [s](SongPtr song, int index, SongList queue) { return recordPlay(s, song, index, queue); };
        auto t = std::make_unique<ManualTimer>();
        timer = t.get();
        nav = std::make_unique<AppNavigator>();
        nav->resize(width, height);
        // The layout goes by this told size, not by the window's real one, so a test can pose as a
        // phone or a desktop on any display. It is told before the page is built and put in.
        ToldSize::tell(nav.get(), QSize(width, height));
        auto* page = new SearchScreen(QStringLiteral("1"), calls, std::move(t));
        // Set before the page is shown, so any sheet opened later fetches its detail from the
        // switches.
        page->playlistDetail = [s](QString) { return fakeDetail(s); };
        nav->replaceFirst(page);
        nav->show();
        // A window that is not exposed in time gives a warning and the test goes on; a test that
        // needs painting or real clicks would then fail at its own check, with this line in the
        // log to explain it.
        if (!QTest::qWaitForWindowExposed(nav.get())) qWarning("window not exposed");
        return page;
    }
    bool settled(SearchScreen* page) {
        QSignalSpy spy(page->flow(), &SearchFlowController::searchSettled);
        return spy.wait(5000);
    }
    // Runs one search to its end, whether it succeeds or fails, since searchSettled comes in both
    // cases. Return starts the search without the debounce, so the hand-fired timer is not needed
    // here.
    void enter(SearchScreen* page, const QString& text) {
        // The spy must exist before the key press, because a search may settle while the key is
        // still being handled. QSignalSpy::wait() waits for a further signal, so the count is
        // looked at first; waiting alone would run into the timeout.
        QSignalSpy spy(page->flow(), &SearchFlowController::searchSettled);
        page->searchBox()->setFocus();
        page->searchBox()->setText(text);
        QTest::keyClick(page->searchBox(), Qt::Key_Return);
        QVERIFY(spy.count() > 0 || spy.wait(5000));
        // Settling may leave layout and repaint events in the queue. They are worked off here so
        // that the caller sees the finished page.
        QVERIFY(drainPostedEvents());
    }

private slots:
    void initTestCase() { server(); }
    // The order matters: the environment is reset first, then a service is made and signed in on
    // the clean state, and the generated artist is added last so that the reset cannot remove it.
    void init() {
        TestEnv::resetAll();
        api = VexaService::create();
        signInAs(api, QStringLiteral("1"));
        sw = std::make_shared<Switches>();
        setStandinGeneratedArtist(server(), 900, kGenerated, 300);
    }
    void cleanup() {
        nav.reset();
        AppColors::resetForTests();
        server().clearBehaviours();
        server().restoreDefaultRoutes();
    }

    // A header bar keeps its whole title: on a phone the side note gives
    // way; on a wide bar both are shown side by side.
    void theSongHeaderKeepsItsWholeTitle_data() {
        QTest::addColumn<int>("spare");  // pixels beyond the room title and note need together
        QTest::addColumn<bool>("note");
        // The boundary from below: with a single pixel missing the note must go entirely rather
        // than be squeezed or push into the title.
        QTest::newRow("one pixel short") << -1 << false;
        QTest::newRow("phone") << -60 << false;
        QTest::newRow("wide") << 300 << true;
    }
    void theSongHeaderKeepsItsWholeTitle() {
        QFETCH(int, spare);
        QFETCH(bool, note);
        const QString header = QStringLiteral("Mejor coincidencia · 3 canciones");
        // The two fonts must match those the header is drawn with, or the widths measured below
        // would not place the bar at the boundary.
        QFont f;
        f.setPixelSize(14);
        f.setWeight(QFont::Weight(700));
        QFont small;
        small.setPixelSize(11);
        small.setWeight(QFont::Weight(500));
        // The bar is made exactly as wide as title, note and the space around them need, plus
        // spare. If the title measured 220 and the note 110, the sum would be 38 + 220 + 12 + 110
        // + 12 = 392, so the rows would give bars of 391, 332 and 692. Measuring here keeps the
        // test independent of the machine's fonts.
        const int bar = 38 + QFontMetrics(f).horizontalAdvance(header) + 12 +
                        QFontMetrics(small).horizontalAdvance(QStringLiteral("selección inteligente")) + 12 + spare;
        const auto boxes = SearchSongDelegate::headerBoxes(QRect(0, 6, bar, 36), header);
        QVERIFY(boxes.title.width() >= QFontMetrics(f).horizontalAdvance(header));
        QCOMPARE(!boxes.note.isEmpty(), note);
        if (note) QVERIFY(boxes.note.left() >= boxes.title.right());
        // QRect::right() is the last pixel inside the box, left + width - 1, hence the strict
        // comparison: a box that fills a bar of 392 from 0 ends at 391.
        QVERIFY(boxes.title.right() < bar);
    }

    void layoutFollowsTheToldWidth_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("large");
        QTest::addColumn<bool>("compact");
        // Both sides of each breakpoint: 599 is compact and 600 is not, 979 is not yet large and
        // 980 is. Between the two the page is neither.
        QTest::newRow("599") << 599 << false << true;
        QTest::newRow("600") << 600 << false << false;
        QTest::newRow("979") << 979 << false << false;
        QTest::newRow("980") << 980 << true << false;
    }
    void layoutFollowsTheToldWidth() {
        QFETCH(int, width);
        QFETCH(bool, large);
        QFETCH(bool, compact);
        // The real window is wide; only the told width counts.
        SearchScreen* page = open(width);
        // Resizing after open() shows that a later change of the real size does not alter the
        // layout either.
        nav->resize(1400, 900);
        QVERIFY(drainPostedEvents());
        QCOMPARE(page->isLarge(), large);
        QCOMPARE(page->isCompact(), compact);
        QCOMPARE(page->currentView(), SearchScreen::View::idle);
        QVERIFY(!page->tabBarShown());
        QCOMPARE(page->trailingAction()->toolTip(), QStringLiteral("Buscar"));
    }

    void oneLetterShowsNoResultsForIt_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("phone") << 430;
        QTest::newRow("desktop") << 1280;
    }
    // A single letter is answered by the page itself: the no-results view stands right after the
    // key, with no wait, and no request is made. The same check runs on both layouts, since the
    // tab bar and the clear button belong to each.
    void oneLetterShowsNoResultsForIt() {
        QFETCH(int, width);
        SearchScreen* page = open(width);
        page->searchBox()->setFocus();
        QTest::keyClicks(page->searchBox(), QStringLiteral("z"));
        QCOMPARE(page->currentView(), SearchScreen::View::noResults);
        QVERIFY(page->tabBarShown());
        QCOMPARE(page->noResultsMessage()->text(), QStringLiteral("No se encontraron resultados para \"z\"."));
        QCOMPARE(page->noResultsButton()->text(), QStringLiteral("Ver búsquedas recientes"));
        QCOMPARE(page->trailingAction()->toolTip(), QStringLiteral("Limpiar"));
        // All four counts read "0" rather than being blank, as the page treats the single letter
        // as a search that found nothing.
        for (int tab = 0; tab < 4; ++tab) QCOMPARE(page->tabChipCount(tab), QStringLiteral("0"));
        // Fires the debounce by hand: had the letter left a search waiting, it would go out now
        // and show in the request count.
        timer->fire();
        QVERIFY(drainPostedEvents());
        QCOMPARE(server().countRequests(kCombined), 0);
        // The phone shows the other tabs' own empty texts.
        if (width < 980) {
            // Choosing another tab leaves the common no-results view for the results view, where
            // the artist grid shows its own text. The desktop width skips this part.
            page->tabChip(1)->click();
            QCOMPARE(page->currentView(), SearchScreen::View::results);
            QCOMPARE(page->gridView(1)->emptyText(), QStringLiteral("No se encontraron artistas."));
            QVERIFY(page->gridView(1)->showsEmptyText());
        }
        // The clear button brings back the idle view.
        page->trailingAction()->trigger();
        QCOMPARE(page->searchBox()->text(), QString());
        QCOMPARE(page->currentView(), SearchScreen::View::idle);
    }

    // While the typing has not paused yet no search was asked: the page
    // tells "no results" only once the server has answered so.
    void noResultsOnlyForAnAnswer_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("phone") << 430;
        QTest::newRow("desktop") << 1280;
    }
    void noResultsOnlyForAnAnswer() {
        QFETCH(int, width);
        SearchScreen* page = open(width);
        const QString said = QStringLiteral("No se encontraron resultados para \"zqxwv\".");
        page->searchBox()->setFocus();
        QTest::keyClicks(page->searchBox(), QStringLiteral("zqxwv"));
        // The typed word is long enough to be searched for, and the timer does not run out by
        // itself, so the page stays in this waiting state for as long as the checks need.
        QVERIFY(page->flow()->isDebouncing());
        QVERIFY(drainPostedEvents());
        // Read through the accessible tree as well as from currentView(), so the sentence is also
        // caught if some other visible widget carries it while the view says otherwise.
        QVERIFY(!shownAccessibleTexts(page).contains(said));
        QVERIFY(page->currentView() != SearchScreen::View::noResults);
        QSignalSpy spy(page->flow(), &SearchFlowController::searchSettled);
        // Now the search really goes out, and the same sentence that was forbidden above must
        // appear once the answer is in.
        timer->fire();
        QVERIFY(spy.count() > 0 || spy.wait(5000));
        QVERIFY(drainPostedEvents());
        QCOMPARE(page->currentView(), SearchScreen::View::noResults);
        QVERIFY(shownAccessibleTexts(page).contains(said));
    }

    // At a phone's width the last result tab lies past the edge: a normal
    // mouse reaches it with the vertical wheel or a drag over the strip, and
    // the drag clicks no tab.
    void theTabStripAnswersWheelAndDrag_data() {
        QTest::addColumn<bool>("drag");
        QTest::newRow("wheel") << false;
        QTest::newRow("drag") << true;
    }
    void theTabStripAnswersWheelAndDrag() {
        QFETCH(bool, drag);
        SearchScreen* page = open(430, 932);
        page->searchBox()->setFocus();
        // One letter is the quickest way to a visible tab bar, as it needs no answer from the
        // server.
        QTest::keyClicks(page->searchBox(), QStringLiteral("z"));
        QVERIFY(drainPostedEvents());
        QVERIFY(page->tabBarShown());
        QAbstractButton* playlists = page->tabChip(3);
        QAbstractButton* songs = page->tabChip(0);
        // visibleRegion() leaves out what the scroll area cuts off, so it equals the chip's full
        // rectangle just when no part lies past an edge.
        const auto wholeOnScreen = [&] { return playlists->visibleRegion().boundingRect() == playlists->rect(); };
        // The starting condition: if the last tab were already whole on screen, neither wheel nor
        // drag would have anything to prove.
        QVERIFY(!wholeOnScreen());
        const int tab = page->flow()->selectedTab();
        QWindow* window = nav->windowHandle();
        const QPoint at = songs->mapTo(nav.get(), songs->rect().center());
        if (drag) {
            // From the tab cut at the strip's right end.
            QAbstractButton* cut = page->tabChip(2);
            // Taken near the chip's left edge because its middle may already lie beyond the
            // window. The point is in the navigator's coordinates, as the mouse events go to the
            // window and Qt finds the widget under them as it would for a real mouse.
            const QPoint start = cut->mapTo(nav.get(), QPoint(12, cut->height() / 2));
            // Looked up before the press, since after the drag another widget lies at this point.
            QWidget* pressed = nav->childAt(start);
            QTest::mousePress(window, Qt::LeftButton, {}, start);
            // Eighteen moves of 20 pixels, from 20 to 360, so the strip sees a steady drag instead
            // of one jump; the release comes at the place of the last move.
            for (int dx = 20; dx <= 360; dx += 20) QTest::mouseMove(window, start - QPoint(dx, 0));
            QTest::mouseRelease(window, Qt::LeftButton, {}, start - QPoint(360, 0));
            // A button that took the press but lost the release to the scrolling would stay drawn
            // as pressed.
            if (auto* button = qobject_cast<QAbstractButton*>(pressed)) QVERIFY(!button->isDown());
        } else {
            // At most five notches, ending early once the last tab is whole. The widget under the
            // pointer is looked up anew each time because the strip has moved beneath it.
            for (int notch = 0; notch < 5 && !wholeOnScreen(); ++notch) {
                QWidget* under = nav->childAt(at);
                QVERIFY(under);
                // One notch of an ordinary mouse: 120 units of angle, negative for turning towards
                // the user, and no pixel delta, which a touchpad would give. The delta is
                // vertical, so the strip has to turn it into sideways movement itself.
                QWheelEvent wheel(under->mapFrom(nav.get(), QPointF(at)), nav->mapToGlobal(QPointF(at)), QPoint(),
                                  QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
                QApplication::sendEvent(under, &wheel);
            }
        }
        QVERIFY(drainPostedEvents());
        QVERIFY(wholeOnScreen());
        // Scrolling must leave the selection alone; a drag that ended as a click would have chosen
        // another tab.
        QCOMPARE(page->flow()->selectedTab(), tab);
    }

    // The four tabs keep their labels whole at a phone's width and in the
    // desktop column: where they do not all fit, the strip shows a bar that
    // says it scrolls, and scrolled to its end "Playlists" shows whole.
    void theTabStripFitsOrShowsItScrolls_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("phone") << 430;
        QTest::newRow("desktop column") << 1100;
    }
    void theTabStripFitsOrShowsItScrolls() {
        QFETCH(int, width);
        SearchScreen* page = open(width, 800);
        enter(page, QStringLiteral("a"));
        QVERIFY(page->tabBarShown());
        auto* strip = page->findChild<QScrollArea*>(QStringLiteral("searchTabStrip"));
        QVERIFY(strip && strip->isVisible());
        QVERIFY(drainPostedEvents());
        // Whole means two things: the chip is at least as wide as its label and icon ask for, and
        // its box lies inside the viewport. Mapping to the viewport takes the scroll position into
        // account, so the answer changes as the strip scrolls.
        const auto whole = [&](int tab) {
            QAbstractButton* chip = page->tabChip(tab);
            const QRect box(chip->mapTo(strip->viewport(), QPoint(0, 0)), chip->size());
            return chip->width() >= chip->sizeHint().width() && strip->viewport()->rect().contains(box);
        };
        // Checked for every chip before any scrolling: a strip that is too narrow may scroll, but
        // it may not squeeze its labels to make them fit.
        for (int tab = 0; tab < 4; ++tab)
            QVERIFY2(page->tabChip(tab)->width() >= page->tabChip(tab)->sizeHint().width(), qPrintable(page->tabChip(tab)->text()));
        bool allWhole = true;
        for (int tab = 0; tab < 4; ++tab) allWhole = allWhole && whole(tab);
        // Either outcome is allowed, as the label widths depend on the fonts. If all four fit
        // there is nothing more to check; if not, a scroll bar with a real height must be there to
        // show it.
        if (!allWhole) {
            QScrollBar* bar = strip->horizontalScrollBar();
            QVERIFY2(bar->isVisible() && bar->height() > 0, "the strip scrolls but shows no bar");
            bar->setValue(bar->maximum());
            QVERIFY(drainPostedEvents());
            QVERIFY(whole(3));
            QVERIFY(whole(2) || bar->maximum() > 0);
        }
    }

    void searchingThenResults_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("tabBarWhileSearching");
        // During a first search the phone hides the tab bar, while the desktop layout keeps it.
        QTest::newRow("phone") << 430 << false;
        QTest::newRow("desktop") << 1280 << true;
    }
    void searchingThenResults() {
        QFETCH(int, width);
        QFETCH(bool, tabBarWhileSearching);
        SearchScreen* page = open(width);
        // The delay holds the answer back long enough for the searching state to be seen; without
        // it the search could settle before the checks below run.
        server().setBehaviour(kCombined, StandinBehaviour{.delayMs = 300});
        QSignalSpy spy(page->flow(), &SearchFlowController::searchSettled);
        page->searchBox()->setText(kGenerated);
        QTest::keyClick(page->searchBox(), Qt::Key_Return);
        QVERIFY(waitUntil([&] { return page->flow()->isSearching(); }));
        QCOMPARE(page->currentView(), SearchScreen::View::searching);
        QCOMPARE(page->tabBarShown(), tabBarWhileSearching);
        QVERIFY(page->progressShown());
        QCOMPARE(page->statusLabel()->text(), QStringLiteral("Buscando \"%1\"...").arg(kGenerated));
        QVERIFY(spy.wait(5000));
        QCOMPARE(page->currentView(), SearchScreen::View::results);
        QVERIFY(!page->progressShown());
        QCOMPARE(page->flow()->canciones().size(), size_t(60));
        // The plus sign says that the server has more than the 60 songs loaded so far.
        QCOMPARE(page->tabChipCount(0), QStringLiteral("60+"));
        QVERIFY(page->playButton()->isVisible());
        QVERIFY(page->shuffleButton()->isVisible());
        // A new search keeps the earlier results on screen meanwhile.
        page->searchBox()->setText(QStringLiteral("Coral"));
        QTest::keyClick(page->searchBox(), Qt::Key_Return);
        QVERIFY(waitUntil([&] { return page->flow()->isSearching(); }));
        QCOMPARE(page->currentView(), SearchScreen::View::results);
        QVERIFY(page->progressShown());
        // The same spy waits for one more signal, so the second search has ended before cleanup()
        // takes the page down.
        QVERIFY(spy.wait(5000));
    }

    // The selected result chip is filled with the accent; its label takes
    // the accent's contrasting colour, dark on a light cyan.
    void theSelectedChipReadsOnItsAccent_data() {
        QTest::addColumn<QColor>("accent");
        QTest::newRow("cyan") << QColor(0x4D, 0xD0, 0xE1);
        QTest::newRow("blue") << QColor(0x15, 0x65, 0xC0);
    }
    void theSelectedChipReadsOnItsAccent() {
        QFETCH(QColor, accent);
        // Applied before the page is built, so the chip is made with this accent from the start.
        // cleanup() resets the colours for the next row.
        AppColors::applyPrimary(accent);
        SearchScreen* page = open(430);
        enter(page, kGenerated);
        QAbstractButton* chip = page->tabChip(0);
        // The label area below is worked out from the chip's width, so the layout must have given
        // it a real size first.
        QVERIFY(waitUntil([&] { return chip->isVisible() && chip->width() > 80; }));
        QVERIFY(drainPostedEvents());
        const QImage shot = grab_contrast::grabOf(chip);
        // A point near the top edge, above the label, shows the bare fill. This proves that the
        // chip is painted in the accent before the contrast against it is measured.
        QVERIFY(grab_contrast::near(grab_contrast::at(shot, chip->width() / 2, 3), accent));
        // The label, right of the icon.
        const QRect label(40, 8, chip->width() / 3, chip->height() - 16);
        QVERIFY2(grab_contrast::strongestContrast(shot, label, accent) >= 4.5, qPrintable(chip->text()));
    }

    void aFailedSearch_data() {
        QTest::addColumn<bool>("searchedBefore");
        QTest::newRow("new query") << false;
        QTest::newRow("searched before") << true;
    }
    // The same failure has two faces. With earlier results on screen they stay and a bar marks
    // them as stale; with none, the no-results view carries the error and its button becomes the
    // retry.
    void aFailedSearch() {
        QFETCH(bool, searchedBefore);
        SearchScreen* page = open(1280);
        if (searchedBefore) enter(page, kGenerated);
        // Flipped after the first search, so in the second row that search succeeds and leaves its
        // results behind for the failing one.
        sw->failFirstPage = true;
        enter(page, kGenerated);
        if (searchedBefore) {
            QCOMPARE(page->currentView(), SearchScreen::View::results);
            QVERIFY(page->staleBar()->isVisible());
            QVERIFY(!page->flow()->canciones().empty());
            // Its retry searches again once the server answers.
            sw->failFirstPage = false;
            QSignalSpy spy(page->flow(), &SearchFlowController::searchSettled);
            page->staleRetryButton()->click();
            QVERIFY(spy.count() > 0 || spy.wait(5000));
            QVERIFY(!page->flow()->errorMessage());
        } else {
            QCOMPARE(page->currentView(), SearchScreen::View::noResults);
            QVERIFY(!page->staleBar()->isVisible());
            QCOMPARE(page->noResultsMessage()->text(), QStringLiteral("No se pudo completar la búsqueda."));
            QCOMPARE(page->noResultsDetail()->text(), SearchFlowController::kSearchFailed);
            QCOMPARE(page->noResultsButton()->text(), QStringLiteral("Reintentar búsqueda"));
            // The failure happens in front of the server, so the count stands still until the
            // retry; any rise after the click comes from a search that really went out.
            const int before = server().countRequests(kCombined);
            sw->failFirstPage = false;
            QSignalSpy spy(page->flow(), &SearchFlowController::searchSettled);
            page->noResultsButton()->click();
            QVERIFY(spy.count() > 0 || spy.wait(5000));
            QVERIFY(server().countRequests(kCombined) > before);
            QCOMPARE(page->currentView(), SearchScreen::View::results);
        }
    }

    void songsTabEntries_data() {
        QTest::addColumn<int>("songs");
        QTest::addColumn<bool>("favorites");
        QTest::addColumn<bool>("footer");
        QTest::addColumn<QList<int>>("headerRows");
        QTest::addColumn<QStringList>("headers");
        QTest::newRow("one song") << 1 << false << false << QList<int>{0} << QStringList{"Mejor coincidencia · 1 canción"};
        QTest::newRow("two songs") << 2 << false << true << QList<int>{0} << QStringList{"Mejor coincidencia · 2 canciones"};
        QTest::newRow("three, no favourites") << 3 << false << false << QList<int>{0}
                                              << QStringList{"Mejor coincidencia · 3 canciones"};
        // Groups of 3 and 5, then the rest: header 0, songs in rows 1 to 3, header 4, songs in
        // rows 5 to 9, header 10 and the last two songs in rows 11 and 12. That makes 13 rows for
        // 10 songs.
        QTest::newRow("ten with favourites")
            << 10 << true << false << QList<int>{0, 4, 10}
            << QStringList{"Mejor coincidencia · 3 canciones", "Elegidas por usuarios · favoritas", "Top 5 más escuchadas"};
        // With 14 songs the third group fills up with 5, in rows 11 to 15, and the one song left
        // over gets a header of its own in row 16.
        QTest::newRow("fourteen with favourites")
            << 14 << true << false << QList<int>{0, 4, 10, 16}
            << QStringList{"Mejor coincidencia · 3 canciones", "Elegidas por usuarios · favoritas", "Top 5 más escuchadas",
                           "Otras coincidencias"};
        // Without favourites the second group goes to the most played ones, so the last two songs
        // already fall under the other matches.
        QTest::newRow("ten without favourites")
            << 10 << false << false << QList<int>{0, 4, 10}
            << QStringList{"Mejor coincidencia · 3 canciones", "Top 5 más escuchadas", "Otras coincidencias"};
    }
    // Walks the model row by row and checks that headers, songs and footer together make up the
    // whole list, with nothing lost or shown twice.
    void songsTabEntries() {
        QFETCH(int, songs);
        QFETCH(bool, favorites);
        QFETCH(bool, footer);
        QFETCH(QList<int>, headerRows);
        QFETCH(QStringList, headers);
        SongList list;
        for (int i = 0; i < songs; ++i) list << Song::fromJson(songMap(QString::number(i + 1), "t", "a", {}, {}));
        SearchSongsModel model;
        model.setSongs(list, favorites, footer ? SearchSongsModel::Footer::count : SearchSongsModel::Footer::none, {});
        // Every row is a song, a header or the footer. Two songs with a footer give 2 + 1 + 1 = 4.
        QCOMPARE(model.rowCount(), songs + int(headers.size()) + (footer ? 1 : 0));
        QList<int> rows;
        QStringList texts;
        int nextSong = 0;
        for (int r = 0; r < model.rowCount(); ++r) {
            const auto e = model.entryAt(r);
            if (e.kind == search_results::SongsTabEntry::Header) {
                rows << r;
                texts << e.header;
            } else if (e.kind == search_results::SongsTabEntry::Song) {
                // The song indices must run 0, 1, 2 and so on across the headers: the groups cut
                // the list into pieces but do not reorder it, which lets a tapped row lead to the
                // right place in the play queue.
                QCOMPARE(e.songIndex, nextSong++);
            } else {
                QVERIFY(footer);
                QCOMPARE(r, model.rowCount() - 1);
            }
        }
        QCOMPARE(rows, headerRows);
        QCOMPARE(texts, headers);
        QCOMPARE(nextSong, songs);
    }

    void mergedLists_data() {
        QTest::addColumn<QString>("serverAlbums");
        QTest::addColumn<QString>("serverArtists");
        QTest::addColumn<QStringList>("albumNames");
        QTest::addColumn<QList<int>>("albumSongCounts");
        QTest::addColumn<QStringList>("artistNames");
        QTest::addColumn<QList<int>>("artistTileCounts");
        // Songs: 1 "dark side " by Zoe; 2 "Brisa" by Ángel; 3 no album by "A, B" with names A, B.
        QTest::newRow("album merged by trimmed lower-case title")
            << R"([{"nombre":"Dark Side","cover":"https:\/\/x\/c.jpg","canciones":[{"id":"9","title":"s"}]}])"
            << "[]" << QStringList{"Brisa", "Dark Side"} << QList<int>{1, 2}
            << QStringList{"A", "A, B", "B", "Zoe", "Ángel"} << QList<int>{1, 1, 1, 1, 1};
        // The server's album already lists id 1, so the matching song is not appended and the
        // count stays at 1. In the row before, the server's song is id 9, so song 1 joins it and
        // makes 2.
        QTest::newRow("a song the server's album already holds is not added again")
            << R"([{"nombre":"Dark Side","cover":"https:\/\/x\/c.jpg","canciones":[{"id":"1","title":"Uno"}]}])"
            << "[]" << QStringList{"Brisa", "Dark Side"} << QList<int>{1, 1}
            << QStringList{"A", "A, B", "B", "Zoe", "Ángel"} << QList<int>{1, 1, 1, 1, 1};
        // Here the server sends a number in place of a list, and the tile shows that 12 instead of
        // the one song found. With no server album to give the title, the song's own spelling is
        // kept, merely trimmed.
        QTest::newRow("server artist with a number for songs")
            << "[]" << R"([{"nombre":"Zoe","canciones":12}])" << QStringList{"Brisa", "dark side"} << QList<int>{1, 1}
            << QStringList{"A", "A, B", "B", "Zoe", "Ángel"} << QList<int>{1, 1, 1, 12, 1};
    }
    void mergedLists() {
        QFETCH(QString, serverAlbums);
        QFETCH(QString, serverArtists);
        QFETCH(QStringList, albumNames);
        QFETCH(QList<int>, albumSongCounts);
        QFETCH(QStringList, artistNames);
        QFETCH(QList<int>, artistTileCounts);
        Json songs = Json::array();
        // The trailing space and the lower case are on purpose: the song must still land in the
        // server's "Dark Side", whose spelling then wins.
        songs.push_back(songMap("1", "Uno", "Zoe", std::nullopt, QStringLiteral("dark side ")));
        songs.push_back(songMap("2", "Dos", QString::fromUtf8("Ángel"), std::nullopt, QStringLiteral("Brisa")));
        // A song by several artists yields an entry for the joint text and one for each name.
        // Having no album, it adds nothing to the album list.
        songs.push_back(songMap("3", "Tres", "A, B", QStringList{"A", "B"}, std::nullopt));
        const Json albums = search_results::mergedAlbums(*json::parse(serverAlbums), songs);
        // The order is checked too. In the artist list "Ángel" comes after "Zoe", so the names are
        // sorted by character code and not by a language's alphabet.
        QCOMPARE(namesOf(albums), albumNames);
        QList<int> albumCounts;
        for (const Json& a : albums) albumCounts << int(a["canciones"].size());
        QCOMPARE(albumCounts, albumSongCounts);
        // Applies to the rows where the server sent an album with a cover. After sorting, "Dark
        // Side" stands second, and the cover it came with must be found under the key the cards
        // read.
        if (albumNames.contains("Dark Side"))
            QCOMPARE(json::text(albums[1]["thumb"]), QStringLiteral("https://x/c.jpg"));
        const Json artists = search_results::mergedArtists(*json::parse(serverArtists), songs);
        QCOMPARE(namesOf(artists), artistNames);
        QList<int> tiles;
        for (const Json& a : artists) tiles << search_results::artistTileCount(a);
        QCOMPARE(tiles, artistTileCounts);
        QCOMPARE(search_results::songCountText(1), QStringLiteral("1 cancion"));
        QCOMPARE(search_results::songCountText(12), QStringLiteral("12 canciones"));
    }

    void aRowTapPlaysTheSongWithTheWholeList() {
        SearchScreen* page = open(1280);
        enter(page, kGenerated);
        QListView* view = page->songsView();
        QVERIFY(view->isVisible());
        // Row 3 of the list is song 2 (a header stands first).
        const QRect rect = view->visualRect(view->model()->index(3, 0));
        QVERIFY(rect.isValid());
        // Forgets the requests of the search itself, so the one action counted at the end belongs
        // to this tap.
        server().clearRequests();
        // Near the row's left end, as a press on an artist's name opens that artist instead of
        // playing.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(rect.left() + 20, rect.center().y()));
        QVERIFY(waitUntil([&] { return !sw->played.isEmpty(); }));
        QCOMPARE(sw->played.first().index, 2);
        // The queue holds all the loaded songs, not just those of the tapped row's group.
        QCOMPARE(sw->played.first().queue.size(), 60);
        QCOMPARE(sw->played.first().song->id, page->songsModel()->songs().at(2)->id);
        QVERIFY(waitUntil([&] { return server().countRequests(kAction) == 1; }));
    }

    // The keyboard: the list takes the focus, the arrows move a current
    // row that is drawn ringed, and Enter plays it.
    void theArrowsAndEnterPlayARow() {
        SearchScreen* page = open(1280);
        enter(page, kGenerated);
        QListView* view = page->songsView();
        QVERIFY(view->isVisible());
        QVERIFY(view->focusPolicy() & Qt::TabFocus);
        view->setFocus(Qt::TabFocusReason);
        // Taking the focus must itself give a current row; otherwise the first arrow key would
        // have nothing to start from.
        QVERIFY(view->currentIndex().isValid());
        // Grabbed after the focus has come, so that a difference to the later picture is due to
        // the moved row and not to the focus.
        const QImage before = view->viewport()->grab().toImage();
        QTest::keyClick(view, Qt::Key_Down);
        QTest::keyClick(view, Qt::Key_Down);
        const QModelIndex current = view->currentIndex();
        QCOMPARE(current.row(), 2);  // the header, song 0, song 1
        QCoreApplication::processEvents();
        const QImage after = view->viewport()->grab().toImage();
        QVERIFY2(before != after, "the current row is not drawn apart");
        QTest::keyClick(view, Qt::Key_Return);
        QVERIFY(waitUntil([&] { return !sw->played.isEmpty(); }));
        // The header counts as a row but not as a song, so row 2 plays index 1.
        QCOMPARE(sw->played.first().index, 1);
        QCOMPARE(sw->played.first().song->id, page->songsModel()->songs().at(1)->id);
    }

    void anArtistNameOpensTheArtistPageWithoutPlaying() {
        SearchScreen* page = open(1280);
        enter(page, kGenerated);
        QListView* view = page->songsView();
        const QRect rect = view->visualRect(view->model()->index(1, 0));
        const SongPtr song = page->songsModel()->songs().first();
        // The delegate gives the box of each name for the same row rectangle the view uses, so the
        // click lands on the name wherever the fonts put it.
        const auto names = page->songsDelegate()->artistRects(rect, *song);
        QVERIFY(!names.isEmpty());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, names.first().second.center());
        // The artist's page goes on top of the search page, which stays beneath it; closing it
        // brings the depth back to 1.
        QVERIFY(waitUntil([&] { return nav->depth() == 2; }));
        auto* artist = qobject_cast<ArtistDetailScreen*>(nav->top()->content());
        QVERIFY(artist);
        QCOMPARE(artist->nombre(), names.first().first);
        QVERIFY(sw->played.isEmpty());
        artist->closePage();
        QCOMPARE(nav->depth(), 1);
    }

    void scrollingNearTheEndAsksForOneNextPage() {
        SearchScreen* page = open(1280, 700);
        enter(page, kGenerated);
        QVERIFY(page->flow()->hasMoreSongs());
        server().clearRequests();
        // Keeps the first page request open while the second scroll step arrives; without a guard
        // in the flow each step could start its own request.
        server().setBehaviour(kPage, StandinBehaviour{.delayMs = 200});
        QScrollBar* bar = page->songsView()->verticalScrollBar();
        bar->setValue(bar->maximum() - 100);
        bar->setValue(bar->maximum() - 50);
        QVERIFY(waitUntil([&] { return server().countRequests(kPage) >= 1; }));
        // Made after the request has reached the server. That is in time because the delayed
        // answer has yet to come.
        QSignalSpy more(page->flow(), &SearchFlowController::moreSongsSettled);
        QVERIFY(more.wait(5000));
        QCOMPARE(server().countRequests(kPage), 1);
        const auto r = server().requestsTo(kPage).first();
        // The next page starts after the 60 songs already held, so nothing is fetched twice.
        QCOMPARE(r.queryValue("offset"), QStringLiteral("60"));
        QCOMPARE(r.queryValue("limite"), QStringLiteral("120"));
        QVERIFY(page->flow()->canciones().size() > 60);
        // Other tabs never page.
        server().clearRequests();
        page->tabChip(1)->click();
        // Calls the scroll handler directly, as the songs list is hidden behind the artist tab and
        // its scroll bar would not move. With another tab chosen it must ask for nothing.
        page->flow()->_onSongsScroll(10);
        QVERIFY(drainPostedEvents());
        QCOMPARE(server().countRequests(kPage), 0);
    }

    void aFailingPageOffersItsRetry() {
        SearchScreen* page = open(1280, 700);
        enter(page, kGenerated);
        // An unreadable body for one request, after which the server answers properly again, so
        // the retry below can succeed.
        server().setBehaviour(kPage, StandinBehaviour{.body = "{not json", .times = 1});
        QSignalSpy more(page->flow(), &SearchFlowController::moreSongsSettled);
        QScrollBar* bar = page->songsView()->verticalScrollBar();
        bar->setValue(bar->maximum());
        QVERIFY(more.wait(10000));
        QVERIFY(page->flow()->loadMoreFailed());
        QCOMPARE(page->songsModel()->footer(), SearchSongsModel::Footer::failed);
        server().clearRequests();
        // After a failure, scrolling alone must not ask again, or a broken server would be asked
        // at every movement. The next attempt waits for the button in the footer.
        bar->setValue(bar->maximum() - 10);
        QVERIFY(drainPostedEvents());
        QCOMPARE(server().countRequests(kPage), 0);
        QListView* view = page->songsView();
        const int last = view->model()->rowCount() - 1;
        // The footer is the model's last row; it has to be scrolled into view before its rectangle
        // lies inside the viewport and can be clicked.
        view->scrollToBottom();
        const QRect rect = view->visualRect(view->model()->index(last, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, SearchSongDelegate::footerButtonRect(rect).center());
        QVERIFY(more.wait(5000));
        QCOMPARE(server().countRequests(kPage), 1);
    }

    void theAlbumOrPlaylistSheet_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("detail");  // empty: the fetch gives nothing
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("count");
        QTest::newRow("album with songs") << R"({"nombre":"Brisa","canciones":[{"id":"1","title":"a"},{"id":"2","title":"b"},{"id":"3","title":"c"}]})"
                                          << "" << 0 << "ready" << "Brisa" << "3 canciones";
        // The item has no songs, so the detail is fetched once. The count shown is the 25 the
        // server names, not the 2 songs it sent along.
        QTest::newRow("playlist without songs") << R"({"id":"7","title":"Mix"})"
                                                << R"({"nombre":"Mix","canciones_count":25,"canciones":[{"id":"4","title":"d"},{"id":"5","title":"e"}]})"
                                                << 1 << "ready" << "Mix" << "25 canciones";
        // With neither name nor title the sheet falls back to "Lista". An empty song list is a
        // valid answer and ends in ready, not in failed.
        QTest::newRow("untitled") << R"({"id":"8"})" << R"({"canciones":[]})" << 1 << "ready" << "Lista" << "0 canciones";
        QTest::newRow("detail fails") << R"({"id":"9","title":"Rota"})" << "" << 1 << "failed" << "" << "";
    }
    void theAlbumOrPlaylistSheet() {
        QFETCH(QString, item);
        QFETCH(QString, detail);
        QFETCH(int, requests);
        QFETCH(QString, state);
        QFETCH(QString, title);
        QFETCH(QString, count);
        SearchScreen* page = open(1280);
        if (!detail.isEmpty()) sw->detail = *json::parse(detail);
        MediaSheet* sheet = page->_showPlaylistModal(*json::parse(item));
        QVERIFY(sheet);
        // An item that brings its songs may be ready at once, while the others wait for the fetch;
        // leaving the loading state covers both.
        QVERIFY(waitUntil([&] { return sheet->state() != MediaSheet::State::loading; }));
        QCOMPARE(sw->detailCalls, requests);
        QCOMPARE(sheet->state() == MediaSheet::State::ready ? QStringLiteral("ready") : QStringLiteral("failed"), state);
        QCOMPARE(sheet->fraction(), 0.75);
        if (state == "failed") {
            QVERIFY(sheet->retryButton()->isVisible());
            sw->detail = *json::parse(QStringLiteral(R"({"nombre":"Rota","canciones":[{"id":"6","title":"f"}]})"));
            // The retry runs the fetch a second time, now with a detail in place, which makes two
            // calls in all. The row ends here because its title and count columns are blank.
            sheet->retryButton()->click();
            QVERIFY(waitUntil([&] { return sheet->state() == MediaSheet::State::ready; }));
            QCOMPARE(sw->detailCalls, 2);
            return;
        }
        QCOMPARE(sheet->titleLabel()->text(), title);
        QCOMPARE(sheet->countLabel()->text(), count);
        // The height is held between 0.40 and 0.95 of the page, so a drag can neither close the
        // sheet by shrinking it nor cover everything.
        sheet->setFraction(0.1);
        QCOMPARE(sheet->fraction(), 0.40);
        sheet->setFraction(1.0);
        QCOMPARE(sheet->fraction(), 0.95);
        // Playing the second song needs at least two, which leaves out the empty list. The queue
        // must be the sheet's own songs, not the results behind it.
        if (sheet->content().songs.size() >= 2) {
            sheet->playAt(1);
            QVERIFY(waitUntil([&] { return !sw->played.isEmpty(); }));
            QCOMPARE(sw->played.first().index, 1);
            QCOMPARE(sw->played.first().queue.size(), sheet->content().songs.size());
        }
    }

    void coversShowWithoutAHover_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("tab");
        QTest::newRow("songs") << "Luz" << 0;
        QTest::newRow("artists") << "Lucía" << 1;
        QTest::newRow("albums") << "Luz" << 2;
    }
    // The covers load through the view's window and the view repaints when
    // one arrives: the pointer never moves over the page here.
    void coversShowWithoutAHover() {
        QFETCH(QString, query);
        QFETCH(int, tab);
        // The covers come from the network, a while after the page has
        // settled: only the view's own repaint can show them then.
        ImageMemoryCache::instance().clear();
        for (ArtworkCacheProfile* profile :
             {&ArtworkCacheManager::aggressive(), &ArtworkCacheManager::balanced(), &ArtworkCacheManager::relaxed()})
            profile->clearDisk();
        StandinBehaviour late;
        late.delayMs = 400;
        server().setBehaviour(QStringLiteral("/media/covers/*"), late);
        SearchScreen* page = open(1280);
        QAbstractItemView* view = tab == 0 ? static_cast<QAbstractItemView*>(page->songsView()) : page->gridView(tab);
        auto* covers = view->findChild<SongCoverThumbnails*>();
        QVERIFY(covers);
        // Set up before the search, so no arrival can be missed. It counts the viewport's paints
        // that come after a cover has arrived.
        PaintsAfterArrival watch(covers, view->viewport());
        enter(page, query);
        if (tab != 0) page->tabChip(tab)->click();
        QVERIFY(view->isVisible());
        QVERIFY(view->model()->rowCount() > 0);
        QVERIFY(waitUntil([&] { return watch.arrived; }, 10000));
        QVERIFY(waitUntil([&] { return watch.paints > 0; }));
        // Lifts the delay and waits for the outstanding covers, so that the failure check below
        // does not judge one still on its way.
        server().clearBehaviours();
        QVERIFY(waitUntil([&] { return covers->pendingCount() == 0; }));
        if (tab != 0) {
            const QString cover = static_cast<SearchGridModel*>(view->model())->cardAt(0).cover;
            QVERIFY2(cover.startsWith(QLatin1String("http")), qPrintable(cover));
            QVERIFY(!covers->hasFailed(cover));
        }
    }

    void anAlbumCardMenuAddsThePickedSongs() {
        // The start-up wiring gives the album menu its picker.
        AppHooks hooks;
        wireAppServices(hooks);
        SearchScreen* page = open(1280);
        enter(page, QStringLiteral("Luz de Mediodía"));
        page->tabChip(2)->click();
        SearchGridView* grid = page->gridView(2);
        QVERIFY(grid->isVisible());
        auto* model = static_cast<SearchGridModel*>(grid->model());
        // Stays -1 if no card has the title, which the check after the loop reports instead of a
        // click in the wrong place.
        int row = -1;
        for (int i = 0; i < model->rowCount(); ++i)
            if (model->cardAt(i).title == QStringLiteral("Luz de Mediodía")) row = i;
        QVERIFY(row >= 0);

        // A secondary click on the card, as the window delivers it.
        const QRect card = grid->visualRect(model->index(row));
        QContextMenuEvent click(QContextMenuEvent::Mouse, card.center(), grid->viewport()->mapToGlobal(card.center()));
        QVERIFY(QApplication::sendEvent(grid->viewport(), &click));
        QVERIFY(waitUntil([&] { return nav->top()->options().name == QStringLiteral("album_menu"); }));
        auto* entry = nav->top()->content()->findChild<QPushButton*>();
        QVERIFY(entry);
        QCOMPARE(entry->text(), QStringLiteral("Añadir canciones a playlist"));
        entry->click();

        QVERIFY(waitUntil([&] { return nav->top()->options().name == QStringLiteral("album_song_picker"); }));
        auto* picker = qobject_cast<SeleccionarCancionesAlbumModal*>(nav->top()->content());
        QVERIFY(picker);
        // The card merges the album's songs with the matching ones; each is
        // offered once.
        QCOMPARE(picker->selectedSongIds(), (QList<qint64>{1, 2, 3, 4}));
        QCOMPARE(picker->songList()->item(0)->text(), QStringLiteral("Girasoles en Marzo"));
        // A playlist can be chosen once the picker has loaded them, so the choice waits for that.
        QVERIFY(waitUntil([&] { return !picker->loadingPlaylists(); }));
        // The user's own playlist that holds none of the album yet.
        picker->choosePlaylist(3);
        QVERIFY(picker->confirmButton()->isEnabled());
        server().clearRequests();
        picker->confirmButton()->click();
        const QString adds = QStringLiteral("/api/v3/playlists/3/canciones");
        // One request per song, four in all. Waiting for at least four and comparing with exactly
        // four after the events are drained also catches a late extra round.
        QVERIFY(waitUntil([&] { return server().countRequests(adds) >= 4; }));
        // Both the picker and the menu beneath it are gone, and the search page is on top again.
        QVERIFY(waitUntil([&] { return nav->top() == nav->first(); }));
        QVERIFY(drainPostedEvents());
        // Added once: no second round of requests from the picker itself.
        QCOMPARE(server().countRequests(adds), 4);
        // Asks the server for the playlist anew instead of trusting the page, running the event
        // loop until the answer is in.
        const std::optional<Json> detail = QCoro::waitFor(api->fetchPlaylistDetail(QStringLiteral("3")));
        QVERIFY(detail);
        QList<qint64> held;
        for (const Json& song : search_results::cardSongs(*detail)) held << SeleccionarCancionesAlbumModal::idOf(song);
        // Checks that the four are among the songs held, as the playlist may contain others as
        // well.
        for (qint64 id : {1, 2, 3, 4}) QVERIFY2(held.contains(id), qPrintable(QString::number(id)));
    }
};

// Makes the QApplication the widgets need and runs the private slots as tests. The moc file is
// included after it because a class with Q_OBJECT that is declared in a .cpp file needs its
// generated code in the same unit.
QTEST_MAIN(TstSearchScreen)
#include "tst_search_screen.moc"
