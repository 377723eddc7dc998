// The signed-in client in its own window: a change of the accent (a new
// cover's colour) recolours the search page and moves nothing on it, in
// the phone shell and in the desktop shell.
#include "main.h"
#include "platform/http.h"
#include "screens/desktop/desktop_home_experience.h"
#include "screens/desktop/desktop_shell.h"
#include "screens/screen_manager.h"
#include "screens/search_screen.h"
#include "services/network_health_service.h"
#include "services/window_layout_mode_controller.h"
#include "servicios/vexa_services.h"
#include "support/event_barrier.h"
#include "support/playback_rig.h"
#include "support/signed_in.h"
#include "support/test_env.h"
#include "core/service_registry.h"
#include "screens/search_result_views.h"
#include "support/grab_contrast.h"
#include "theme/app_color_notifier.h"
#include "theme/app_colors.h"

#include <QApplication>
#include <QLineEdit>
#include <QtTest>

namespace {
const QString kUser = QStringLiteral("5");
}  // namespace

// One window and one signed-in client, both made in initTestCase, serve all the cases. Each case
// therefore sets its own starting accent, size and layout mode, since the case or row before it
// leaves its last ones behind.
class TestAccentStaysPut : public QObject {
    Q_OBJECT
    PlaybackRig rig;
    // Has no parent, so cleanupTestCase deletes it. The helpers below use it without a null check
    // and must not run before initTestCase has created it.
    QWidget* window = nullptr;

    // Searches afresh on each call, so a manager that is replaced or hidden is not kept. Null
    // means none is on screen yet, which is what the waits poll for.
    ScreenManager* manager() const {
        for (ScreenManager* m : window->findChildren<ScreenManager*>())
            if (m->isVisible()) return m;
        return nullptr;
    }
    SearchScreen* shownSearch() const {
        for (SearchScreen* s : window->findChildren<SearchScreen*>())
            if (s->isVisible()) return s;
        return nullptr;
    }
    // Every box shown on the page, in the window's coordinates.
    QStringList places(QWidget* page) const {
        // The page itself is not listed, but its children are measured against the window, so a
        // shift of the whole page still shows up. Rows painted by a view are not widgets and have
        // no entry of their own.
        QStringList out;
        for (QWidget* w : page->findChildren<QWidget*>()) {
            if (!w->isVisible() || w->width() <= 0) continue;
            // A widget at 10,20 inside a box at 0,100 of the window comes out as 10,120. mapTo
            // needs the window to be an ancestor of the widget.
            const QRect r(w->mapTo(window, QPoint(0, 0)), w->size());
            out << QStringLiteral("%1 %2,%3 %4x%5")
                       .arg(QString::fromLatin1(w->metaObject()->className()))
                       .arg(r.x())
                       .arg(r.y())
                       .arg(r.width())
                       .arg(r.height());
        }
        // The order of the children can change without anything moving. Sorting lets two snapshots
        // be compared with ==.
        out.sort();
        return out;
    }

private Q_SLOTS:
    void initTestCase() {
        // No case here is about the server's time limits: a machine busy on
        // every core must not turn a slow answer into a failed load.
        Http::setTimeScaleForTests(4.0);
        TestEnv::server();
        TestEnv::resetAll();
        NetworkHealthService::resetForTests();
        WindowLayoutModeController::resetForTests();
        QVERIFY(rig.setUp());
        // Comes before app::start: no step here fills in a sign-in form, yet the wait at the end
        // expects a ScreenManager to appear.
        signInAs(VexaService::create(), kUser);
        window = new QWidget;
        window->resize(430, 932);
        window->show();
        QCOMPARE(app::start({}, window), 0);
        QVERIFY(waitUntil([&] { return manager() != nullptr; }, 15000));
    }
    void cleanupTestCase() {
        // The widgets go while the rig is still set up. If initTestCase failed before creating the
        // window, this deletes a null pointer, which does nothing.
        delete window;
        rig.tearDown();
    }

    // The mode travels as an int and is cast back to AppDisplayMode in the case.
    void theSearchPageStaysPut_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("results");
        QTest::newRow("phone 430 x 932, popular searches") << int(AppDisplayMode::mobile) << QSize(430, 932) << false;
        QTest::newRow("phone 430 x 932, results") << int(AppDisplayMode::mobile) << QSize(430, 932) << true;
        QTest::newRow("desktop 1280 x 720, popular searches") << int(AppDisplayMode::pc) << QSize(1280, 720) << false;
        QTest::newRow("desktop 1280 x 720, results") << int(AppDisplayMode::pc) << QSize(1280, 720) << true;
        QTest::newRow("desktop 1600 x 1000, popular searches") << int(AppDisplayMode::pc) << QSize(1600, 1000) << false;
    }
    void theSearchPageStaysPut() {
        QFETCH(int, mode);
        QFETCH(QSize, size);
        QFETCH(bool, results);
        // The row before ends on the last colour of the loop below. Without this line the next row
        // would start from that colour.
        AppColors::applyPrimary(QColor(0x15, 0x65, 0xC0));
        window->resize(size);
        WindowLayoutModeController::setMode(AppDisplayMode(mode));
        QVERIFY(waitUntil([&] {
            ScreenManager* m = manager();
            if (!m || !m->shellWidget() || !m->shellWidget()->isVisible()) return false;
            // Both sides are booleans: pc needs a DesktopShell, the phone rows need anything else.
            // Going from a phone row to a desktop row, the old shell may still be visible; the
            // cast then gives null, false == true fails, and the wait goes on.
            return (qobject_cast<DesktopShell*>(m->shellWidget()) != nullptr) == (AppDisplayMode(mode) == AppDisplayMode::pc);
        }, 15000));
        // Index 2 leads to the search page in both shells, but the phone's call returns a task
        // that has to be awaited.
        if (auto* desktop = qobject_cast<DesktopShell*>(manager()->shellWidget()))
            desktop->_openSection(2);
        else
            await(manager()->_onTabChanged(2));
        SearchScreen* page = nullptr;
        QVERIFY(waitUntil([&] { return (page = shownSearch()) != nullptr; }, 15000));
        if (results) {
            page->searchBox()->setText(QStringLiteral("a"));
            QTest::keyClick(page->searchBox(), Qt::Key_Return);
            QVERIFY(waitUntil([&] { return page->currentView() == SearchScreen::View::results; }, 15000));
        }
        // The popular searches have come in and the sidebar has reached its
        // width after the resize (the page holds still): an easing curve's
        // last pixels come slowly, so two equal polls alone do not say so.
        QStringList settled;
        QVERIFY(waitUntil([&] {
            drainPostedEvents();
            // In the phone shell no such widget is visible, so this loop holds nothing up there.
            for (DesktopHomeExperience* home : window->findChildren<DesktopHomeExperience*>())
                if (home->isVisible() && !home->sidebarSettled()) return false;
            const QStringList now = places(page);
            const bool same = now == settled && now.size() > 20;
            settled = now;
            return same;
        }, 15000));
        // Taken once and compared with every colour. A drift of one pixel per colour would add up
        // instead of being hidden by a fresh baseline.
        const QStringList before = places(page);
        QVERIFY(before.size() > 5);
        for (const QColor& c : {QColor(0x4D, 0xD0, 0xE1), QColor(0x9E, 0x9E, 0x9E), QColor(0xE9, 0x1E, 0x63)}) {
            AppColors::applyPrimary(c);
            // Layout requests and repaints are posted, so they have to run before the boxes are
            // measured.
            QVERIFY(drainPostedEvents());
            // Checked before the page is measured again. A hidden page would give an empty list,
            // in which nothing could seem to have moved, and a replaced one might already be
            // deleted.
            QVERIFY(waitUntil([&] { return shownSearch() == page; }));
            const QStringList after = places(page);
            // A box that goes from 10,120 to 12,120 puts its new entry in moved and its old one in
            // gone. The verdict rests on moved; gone tells the reader of the failure where the box
            // was.
            QStringList moved, gone;
            for (const QString& p : after)
                if (!before.contains(p)) moved << p;
            for (const QString& p : before)
                if (!after.contains(p)) gone << p;
            QVERIFY2(moved.isEmpty(), qPrintable(QStringLiteral("now at: ") + moved.join(QStringLiteral("; ")) +
                                                 QStringLiteral(" / were at: ") + gone.join(QStringLiteral("; "))));
        }
    }

    // The album cards' badge is filled with the accent of the moment: a new
    // cover colour shows on the cards already on screen (search results and
    // an artist's albums share the card).
    void theAlbumBadgesTakeTheNewAccent() {
        const QColor before(0x15, 0x65, 0xC0);
        const QColor after(0xE5, 0x39, 0x35);
        // This case sets the colour through the notifier registered for the window, not through
        // AppColors::applyPrimary as the case above does.
        auto colors = ServiceRegistry::of(window).get<AppColorNotifier>();
        QVERIFY(colors);
        colors->setColor(before);
        window->resize(430, 932);
        WindowLayoutModeController::setMode(AppDisplayMode::mobile);
        // The case above ends on a desktop row, so a visible shell is not enough: it must no
        // longer be a DesktopShell.
        QVERIFY(waitUntil([&] {
            ScreenManager* m = manager();
            return m && m->shellWidget() && m->shellWidget()->isVisible() &&
                   !qobject_cast<DesktopShell*>(m->shellWidget());
        }, 15000));
        await(manager()->_onTabChanged(2));
        SearchScreen* page = nullptr;
        QVERIFY(waitUntil([&] { return (page = shownSearch()) != nullptr; }, 15000));
        page->searchBox()->setText(QStringLiteral("Luz"));
        QTest::keyClick(page->searchBox(), Qt::Key_Return);
        QVERIFY(waitUntil([&] { return page->currentView() == SearchScreen::View::results; }, 15000));
        page->tabChip(2)->click();
        SearchGridView* grid = page->gridView(2);
        QVERIFY(waitUntil([&] { return grid->isVisible() && grid->model()->rowCount() > 0; }, 15000));
        QVERIFY(drainPostedEvents());
        // visualRect answers in viewport coordinates, and the grab below is of the viewport, so
        // the point needs no mapping. A cell at 0,0 is sampled at 14,22.
        const QRect cell = grid->visualRect(grid->model()->index(0, 0));
        // Inside the badge, left of its icon.
        const QPoint inBadge(cell.left() + 10 + 4, cell.top() + 10 + 12);
        // Grabs the viewport anew on each call, so the last check reads pixels painted after the
        // change.
        auto badge = [&] { return grab_contrast::at(grab_contrast::grabOf(grid->viewport()), inBadge.x(), inBadge.y()); };
        QVERIFY2(grab_contrast::near(badge(), colors->color()), qPrintable(badge().name()));
        colors->setColor(after);
        // The checks compare the badge with the colour the notifier reports. If that had stayed
        // near the old one, the final check would pass with a badge that never changed.
        QVERIFY(!grab_contrast::near(colors->color(), before));
        QVERIFY(drainPostedEvents());
        QVERIFY2(grab_contrast::near(badge(), colors->color()), qPrintable(badge().name()));
    }
};

QTEST_MAIN(TestAccentStaysPut)
#include "tst_accent_stays_put.moc"
