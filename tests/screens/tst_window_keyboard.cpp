// The signed-in client in its own window, driven only by the keyboard: the
// full desktop shell at 1280 x 720 (Enter on a song of the home results,
// the arrows, Space, the media keys, Ctrl+F, the focus mark of the current
// row) and the economy shell at 1100 x 750 (type a search, Down, Enter).
#include "main.h"
#include "platform/http.h"
#include "reproductores/playback_controller.h"
#include "screens/desktop/desktop_home_experience.h"
#include "screens/desktop/desktop_home_panels.h"
#include "screens/desktop/desktop_shell.h"
#include "screens/desktop/economy_desktop_shell.h"
#include "screens/home_screen.h"
#include "screens/home_strips.h"
#include "screens/screen_manager.h"
#include "screens/year_review_screen.h"
#include "services/network_health_service.h"
#include "services/window_layout_mode_controller.h"
#include "servicios/vexa_services.h"
#include "standin_catalogue.h"
#include "support/event_barrier.h"
#include "support/playback_rig.h"
#include "support/shell_places.h"
#include "support/signed_in.h"
#include "support/test_env.h"
#include "widgets/focus_marks.h"
#include "widgets/song_list_model.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QSignalSpy>
#include <QAccessible>
#include <QtTest>

namespace {
const QString kUser = QStringLiteral("5");

PlaybackController& playback() { return PlaybackController::instance(); }
QString currentId() {
    const SongPtr s = playback().currentSongNotifier.value();
    return s ? s->id : QString();
}
}  // namespace

class TestWindowKeyboard : public QObject {
    Q_OBJECT
    PlaybackRig rig;
    QWidget* window = nullptr;

    ScreenManager* manager() const {
        for (ScreenManager* m : window->findChildren<ScreenManager*>())
            if (m->isVisible()) return m;
        return nullptr;
    }
    template <class Shell>
    Shell* shownShell(AppDisplayMode mode, QSize size) {
        window->resize(size);
        WindowLayoutModeController::setMode(mode);
        Shell* shell = nullptr;
        waitUntil([&] {
            ScreenManager* m = manager();
            shell = m ? qobject_cast<Shell*>(m->shellWidget()) : nullptr;
            return shell && shell->isVisible();
        }, 15000);
        return shell;
    }
    // Presses a key where the keyboard focus is, as the window would.
    void press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window;
        // Media keys have no character: the overload that takes one.
        const char ascii = key == Qt::Key_Space ? ' ' : key < 0x80 ? char(QChar(key).toLower().unicode()) : 0;
        QTest::sendKeyEvent(QTest::Click, target, Qt::Key(key), ascii, mods);
    }

    // A queue of three catalogue songs playing from its first, unless one plays.
    void ensureQueue() {
        if (!currentId().isEmpty() && playback().queueNotifier.value().size() >= 2) return;
        SongList songs;
        for (int id : {1, 2, 3}) songs << Song::fromJson(*TestEnv::server().catalogue().song(id));
        await(playback().playSong(songs.first(), 0, songs));
        QVERIFY(waitUntil([&] { return !currentId().isEmpty(); }, 10000));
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
        TestEnv::server().on("GET", QStringLiteral("/api/v3/usuario/mas-escuchadas"),
                             [](StandinRequest&) { return StandinReply::json(mostPlayedAnswer()); });
        // The phone home's yearly card and both radio strips have something to show.
        TestEnv::server().on("GET", QStringLiteral("/api/v3/usuario/resumen-anual"), [](StandinRequest&) {
            return StandinReply::json(*json::parse(QStringLiteral(R"({"disponible":true,"version":1,"resumen":{"anio":2026}})")));
        });
        TestEnv::server().on("GET", QStringLiteral("/api/v3/usuario/radios-inicio"), [](StandinRequest&) {
            return StandinReply::json(*json::parse(QStringLiteral(
                R"({"artistas":[{"id":4,"nombre":"Lucía"},{"id":5,"nombre":"Dúo"},{"id":6,"nombre":"Trío"}],
                    "generos":[{"id":2,"nombre":"Pop"},{"id":3,"nombre":"Rock"}]})")));
        });
        signInAs(VexaService::create(), kUser);
        window = new QWidget;
        window->resize(1280, 720);
        window->show();
        QCOMPARE(app::start({}, window), 0);
        QVERIFY(waitUntil([&] { return window->windowFlags().testFlag(Qt::FramelessWindowHint); }, 10000));
        QVERIFY(waitUntil([&] { return manager() != nullptr; }, 15000));
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
    }
    void cleanupTestCase() {
        delete window;
        rig.tearDown();
    }

    void desktopHomeSongsAnswerTheKeyboard() {
        auto* shell = shownShell<DesktopShell>(AppDisplayMode::pc, QSize(1280, 720));
        QVERIFY(shell);
        QListView* list = nullptr;
        QVERIFY(waitUntil([&] {
            list = shell->findChild<QListView*>(QStringLiteral("desktopResultsList"));
            return list && list->isVisible() && list->model() && list->model()->rowCount() >= 3;
        }, 15000) || (qWarning() << list << (list ? list->isVisible() : false)
                                 << (list && list->model() ? list->model()->rowCount() : -1), false));
        // Every load of the home has arrived: the list is not refilled under the keys.
        QVERIFY(waitUntil([&] { return shell->home() && shell->home()->loadsFinished() == 6; }, 15000));
        QTest::qWait(0);
        auto* model = qobject_cast<SongListModel*>(list->model());
        QVERIFY(model);
        // The list takes the focus from Tab like any control.
        QVERIFY(list->focusPolicy() & Qt::TabFocus);
        const QImage unfocused = list->viewport()->grab().toImage();
        list->setFocus(Qt::TabFocusReason);
        QVERIFY(waitUntil([&] { return list->hasFocus(); }));
        QCOMPARE(list->currentIndex().row(), 0);
        // The current row shows a focus mark.
        const QRect first = list->visualRect(model->index(0, 0));
        const QImage focused = list->viewport()->grab().toImage();
        const qreal dpr = focused.devicePixelRatio();
        const QRect px(first.topLeft() * dpr, first.size() * dpr);
        QVERIFY2(focused.copy(px) != unfocused.copy(px), "the focused row looks the same as before");

        press(Qt::Key_Down);
        QCOMPARE(list->currentIndex().row(), 1);
        const QString second = model->songAt(model->index(1, 0))->id;
        press(Qt::Key_Return);
        QVERIFY(waitUntil([&] { return currentId() == second && playback().isPlayingNotifier.value(); }, 10000));

        // Space with the list focused pauses and plays again.
        press(Qt::Key_Space);
        QVERIFY(waitUntil([&] { return !playback().isPlayingNotifier.value(); }));
        press(Qt::Key_Space);
        QVERIFY(waitUntil([&] { return playback().isPlayingNotifier.value(); }));
    }

    // Tab walks the whole signed-in window: every button on screen (the
    // title bar's, the shell's places and the painted ones) takes the focus
    // in turn, and each one that has it shows a ring over its edge.
    void tabReachesEveryButtonWithAFocusMark_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QSize>("size");
        QTest::newRow("desktop 1600 x 1000") << int(AppDisplayMode::pc) << QSize(1600, 1000);
        QTest::newRow("phone 430 x 932") << int(AppDisplayMode::mobile) << QSize(430, 932);
    }
    void tabReachesEveryButtonWithAFocusMark() {
        QFETCH(int, mode);
        QFETCH(QSize, size);
        window->resize(size);
        WindowLayoutModeController::setMode(AppDisplayMode(mode));
        QVERIFY(waitUntil([&] {
            ScreenManager* m = manager();
            if (!m || !m->shellWidget() || !m->shellWidget()->isVisible()) return false;
            const bool desktop = qobject_cast<DesktopShell*>(m->shellWidget()) != nullptr;
            return desktop == (AppDisplayMode(mode) == AppDisplayMode::pc);
        }, 15000));
        // The desktop home has its delayed loads in, so no controls come after the walk.
        if (auto* desktop = qobject_cast<DesktopShell*>(manager()->shellWidget()))
            QVERIFY(waitUntil([&] { return desktop->home() && desktop->home()->loadsFinished() == 6; }, 15000));
        if (QWidget* f = QApplication::focusWidget()) f->clearFocus();
        QList<QPointer<QWidget>> order;
        QStringList unmarked;
        QStringList unnamed;
        for (int step = 0; step < 400; ++step) {
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, Qt::Key_Tab);
            QWidget* f = QApplication::focusWidget();
            if (!f) break;
            if (!order.isEmpty() && order.first() == f) break;
            order << f;
            const bool ownMark = qobject_cast<QLineEdit*>(f) || qobject_cast<QAbstractItemView*>(f) ||
                                 f->property("ownFocusMark").toBool();
            if (!ownMark && !focusMarkOf(f)) unmarked << describeControl(f);
            // Each control Tab reaches reads with a name.
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(f);
            if (!a || a->text(QAccessible::Name).trimmed().isEmpty()) unnamed << describeControl(f);
        }
        QStringList walk;
        for (const QPointer<QWidget>& w : order)
            if (w) walk << describeControl(w);
        qInfo().noquote() << "Tab order:" << walk.join(QStringLiteral(" → "));
        QStringList missed;
        for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
            if (!b->isVisible() || !b->isEnabled() || b->width() < 4 || b->height() < 4) continue;
            if (b->testAttribute(Qt::WA_TransparentForMouseEvents)) continue;
            if (!b->visibleRegion().isEmpty() && !order.contains(b)) missed << describeControl(b);
        }
        QVERIFY2(missed.isEmpty(), qPrintable(QStringLiteral("not reached by Tab: ") + missed.join(QStringLiteral(", "))));
        QVERIFY2(unmarked.isEmpty(), qPrintable(QStringLiteral("no focus mark: ") + unmarked.join(QStringLiteral(", "))));
        QVERIFY2(unnamed.isEmpty(), qPrintable(QStringLiteral("no name: ") + unnamed.join(QStringLiteral(", "))));
        // The ring is drawn: the focused control looks different from itself
        // once the focus has moved on.
        int k = 1;
        while (k < order.size() && !(order[k] && (order[k]->inherits("ShellNavItem") || order[k]->inherits("HomeButton"))))
            ++k;
        QVERIFY(k < order.size() && order[k - 1]);
        QWidget* painted = order[k];
        order[k - 1]->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(order[k - 1], Qt::Key_Tab);
        QVERIFY(painted->hasFocus());
        const QImage marked = painted->grab().toImage();
        QTest::keyClick(painted, Qt::Key_Tab);
        QVERIFY(!painted->hasFocus());
        QVERIFY(waitUntil([&] { return focusMarkOf(painted) == nullptr; }));
        QVERIFY2(marked != painted->grab().toImage(), qPrintable(describeControl(painted)));
        // Focus given by the program (or passed on from a hidden control)
        // shows no ring: only the keyboard's.
        QVERIFY(drainPostedEvents());
        painted->setFocus(Qt::TabFocusReason);
        QVERIFY(painted->hasFocus());
        QVERIFY(!focusMarkOf(painted));
        // Inside the desktop home's results and player panels the focus
        // goes down the panel as it reads (the mix buttons, the filter
        // chips, the songs; the cover's menu, the artists, the controls left
        // to right, the volume).
        if (auto* desktop = qobject_cast<DesktopShell*>(manager()->shellWidget())) {
            for (QWidget* panel : {static_cast<QWidget*>(desktop->home()->resultsPanel()),
                                   static_cast<QWidget*>(desktop->home()->playerPanel())}) {
                QPoint last(-1, -1);
                for (const QPointer<QWidget>& w : order) {
                    if (!w || !panel->isAncestorOf(w)) continue;
                    const QRect box(w->mapTo(panel, QPoint(0, 0)), w->size());
                    // One line: boxes whose middles are level, left to right.
                    const bool sameLine = std::abs(box.center().y() - last.y()) <= 24;
                    QVERIFY2(sameLine ? box.center().x() > last.x() : box.center().y() > last.y(),
                             qPrintable(describeControl(w) + QStringLiteral(" comes after a control below or right of it")));
                    last = box.center();
                }
            }
        }
        // The shell's places come in their order.
        QList<int> places;
        for (const QPointer<QWidget>& w : order)
            if (auto* item = qobject_cast<ShellNavItem*>(w.data())) places << item->index();
        QVERIFY(std::is_sorted(places.begin(), places.end()));
    }

    // The phone home read by the keyboard: Tab reaches the yearly card and
    // the radio strips, the page comes before the bottom bar, the arrows
    // move inside a strip and Enter or Space activates.
    void phoneHomeInReadingOrder() {
        auto* shell = shownShell<PhoneShellView>(AppDisplayMode::mobile, QSize(430, 932));
        QVERIFY(shell);
        await(manager()->_onTabChanged(0));
        HomeScreen* home = nullptr;
        QVERIFY(waitUntil([&] {
            home = nullptr;
            for (HomeScreen* h : window->findChildren<HomeScreen*>())
                if (h->isVisible()) home = h;
            return home && home->annualCard() && home->annualCard()->isVisible() &&
                   home->radioView(QStringLiteral("artista"))->model()->rowCount() == 3 &&
                   home->radioView(QStringLiteral("genero"))->model()->rowCount() == 2 &&
                   home->radioView(QStringLiteral("artista"))->isVisible();
        }, 15000));
        QVERIFY(drainPostedEvents());
        if (QWidget* f = QApplication::focusWidget()) f->clearFocus();
        QList<QPointer<QWidget>> order;
        for (int step = 0; step < 400; ++step) {
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, Qt::Key_Tab);
            QWidget* f = QApplication::focusWidget();
            if (!f || (!order.isEmpty() && order.first() == f)) break;
            order << f;
        }
        QStringList walk;
        for (const QPointer<QWidget>& w : order)
            if (w) walk << describeControl(w);
        qInfo().noquote() << "Tab order:" << walk.join(QStringLiteral(" → "));
        QWidget* card = home->annualCard();
        HorizontalStripView* artists = home->radioView(QStringLiteral("artista"));
        HorizontalStripView* genres = home->radioView(QStringLiteral("genero"));
        for (QWidget* w : {card, static_cast<QWidget*>(artists), static_cast<QWidget*>(genres)})
            QVERIFY2(order.contains(w), qPrintable(describeControl(w) + QStringLiteral(" is not reached by Tab")));
        QVERIFY(order.indexOf(card) < order.indexOf(artists));
        QVERIFY(order.indexOf(artists) < order.indexOf(genres));
        QVERIFY(!card->accessibleName().isEmpty());
        QVERIFY(!artists->accessibleName().isEmpty());
        // A strip the focus has left shows a reader no focused item.
        QVERIFY(!artists->hasFocus());
        QVERIFY(!artists->currentIndex().isValid());
        // Reading order: every control of the page before the first item of the bar.
        int firstBarItem = -1, lastOfPage = -1;
        for (int i = 0; i < order.size(); ++i) {
            if (!order[i]) continue;
            if (shell->bottomBar()->isAncestorOf(order[i]) && firstBarItem < 0) firstBarItem = i;
            if (shell->page() && shell->page()->isAncestorOf(order[i])) lastOfPage = i;
        }
        QVERIFY(firstBarItem >= 0);
        QVERIFY2(lastOfPage >= 0 && lastOfPage < firstBarItem, qPrintable(walk.join(QStringLiteral(" → "))));
        // The arrows move between the strip's items; Enter starts the current
        // radio. A new song may recolour the page, which then builds its
        // strips again: each step finds its control afresh.
        QPointer<HomeScreen> page(home);
        auto strip = [&](const QString& kind) -> HorizontalStripView* {
            HorizontalStripView* v = nullptr;
            waitUntil([&] {
                v = page ? page->radioView(kind) : nullptr;
                return v && v->isVisible() && v->model()->rowCount() > 0;
            }, 10000);
            return v;
        };
        QVERIFY(drainPostedEvents());
        artists = strip(QStringLiteral("artista"));
        QVERIFY(artists);
        artists->setFocus(Qt::TabFocusReason);
        QVERIFY(artists->currentIndex().isValid());
        const int first = artists->currentIndex().row();
        press(Qt::Key_Right);
        QVERIFY(artists->currentIndex().row() != first);
        const int chosen = artists->currentIndex().row();
        TestEnv::server().clearRequests();
        QSignalSpy finished(home, &HomeScreen::radioFinished);
        press(Qt::Key_Return);
        QVERIFY(finished.count() > 0 || finished.wait(10000));
        const QString id = QString::number(4 + chosen);
        QVERIFY2(!TestEnv::server().requestsTo(QStringLiteral("/api/v3/radio/artista/") + id + QStringLiteral("*")).isEmpty(),
                 qPrintable(id));
        // Space on the genre strip starts its radio.
        QVERIFY(drainPostedEvents());
        genres = strip(QStringLiteral("genero"));
        QVERIFY(genres);
        genres->setFocus(Qt::TabFocusReason);
        QVERIFY(genres->currentIndex().isValid());
        TestEnv::server().clearRequests();
        const int before = finished.count();
        press(Qt::Key_Space);
        QVERIFY(finished.count() > before || finished.wait(10000));
        QVERIFY(!TestEnv::server().requestsTo(QStringLiteral("/api/v3/radio/genero/*")).isEmpty());
        // Space on the yearly card opens the review.
        QVERIFY(drainPostedEvents());
        QVERIFY(waitUntil([&] { return page && page->annualCard() && page->annualCard()->isVisible(); }, 10000));
        page->annualCard()->setFocus(Qt::TabFocusReason);
        press(Qt::Key_Space);
        QVERIFY(waitUntil([&] {
            for (YearReviewScreen* r : window->findChildren<YearReviewScreen*>())
                if (r->isVisible()) return true;
            return false;
        }, 10000));
        press(Qt::Key_Escape);
        QVERIFY(waitUntil([&] {
            for (YearReviewScreen* r : window->findChildren<YearReviewScreen*>())
                if (r->isVisible()) return false;
            return true;
        }, 10000));
    }

    void mediaKeysDrivePlaybackInsideTheWindow_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("play") << int(Qt::Key_MediaPlay);
        QTest::newRow("play-pause") << int(Qt::Key_MediaTogglePlayPause);
    }
    void mediaKeysDrivePlaybackInsideTheWindow() {
        QFETCH(int, key);
        ensureQueue();
        const bool was = playback().isPlayingNotifier.value();
        press(key);
        QVERIFY(waitUntil([&] { return playback().isPlayingNotifier.value() != was; }));
        press(key);
        QVERIFY(waitUntil([&] { return playback().isPlayingNotifier.value() == was; }));
    }

    void mediaNextAndPreviousMoveInTheQueue() {
        ensureQueue();
        const QString before = currentId();
        QVERIFY(!before.isEmpty());
        QVERIFY(playback().queueNotifier.value().size() >= 2);
        press(Qt::Key_MediaNext);
        QVERIFY(waitUntil([&] { return !currentId().isEmpty() && currentId() != before; }, 10000));
        press(Qt::Key_MediaPrevious);
        QVERIFY(waitUntil([&] { return currentId() == before; }, 10000));
    }

    void ctrlFPutsTheFocusInSearch() {
        auto* shell = shownShell<DesktopShell>(AppDisplayMode::pc, QSize(1280, 720));
        QVERIFY(shell);
        press(Qt::Key_F, Qt::ControlModifier);
        QVERIFY(waitUntil([&] {
            auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
            return field && field->isVisible() && field->objectName() == QLatin1String("searchBox");
        }, 10000));
        // Space in the field is text, not a pause.
        const bool playing = playback().isPlayingNotifier.value();
        press(Qt::Key_Space);
        QCOMPARE(qobject_cast<QLineEdit*>(QApplication::focusWidget())->text(), QStringLiteral(" "));
        QCOMPARE(playback().isPlayingNotifier.value(), playing);
    }

    void economySearchTypeDownEnterPlays() {
        auto* shell = shownShell<EconomyDesktopShell>(AppDisplayMode::economy, QSize(1100, 750));
        QVERIFY(shell);
        press(Qt::Key_F, Qt::ControlModifier);
        QVERIFY(waitUntil([&] { return QApplication::focusWidget() == shell->searchField(); }, 10000));
        QTest::keyClicks(shell->searchField(), QStringLiteral("a"));
        QVERIFY(waitUntil([&] {
            return !shell->isSearchPending() && !shell->isSearching() && shell->searchModel()->rowCount() >= 2;
        }, 15000));
        press(Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), shell->searchView());
        press(Qt::Key_Down);
        QCOMPARE(shell->searchView()->currentIndex().row(), 1);
        const QString wanted = shell->searchModel()->songAt(shell->searchModel()->index(1, 0))->id;
        press(Qt::Key_Enter);
        QVERIFY(waitUntil([&] { return currentId() == wanted; }, 10000));
    }
};

QTEST_MAIN(TestWindowKeyboard)
#include "tst_window_keyboard.moc"
