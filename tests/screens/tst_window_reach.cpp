// The signed-in window at the sizes a new user tries (the phone upright and
// lying, the desktop), read through its accessibility tree and what it
// draws: the player's controls lie inside the window and on top at every
// size, the phone's pages scroll with the kit's thin overlay bars, and F5
// refreshes a page that refreshes on a pull wherever the focus is.
#include "auth/login_screen.h"
#include "core/navigator.h"
#include "main.h"
#include "platform/detach.h"
#include "platform/http.h"
#include "platform/secure_store.h"
#include "reproductores/playback_controller.h"
#include "screens/desktop/desktop_shell.h"
#include "screens/desktop/economy_desktop_shell.h"
#include "screens/conversation_screen.h"
#include "screens/desktop/desktop_home_panels.h"
#include "screens/messaging_screen.h"
#include "screens/screen_manager.h"
#include "screens/social_profile_screen.h"
#include "services/network_health_service.h"
#include "services/window_layout_mode_controller.h"
#include "standin_catalogue.h"
#include "support/focus_box.h"
#include "support/playback_fixtures.h"
#include "support/playback_rig.h"
#include "support/screenshots.h"
#include "support/signed_in_window.h"
#include "support/test_env.h"
#include "core/service_registry.h"
#include "servicios/settings_notifier.h"
#include "widgets/global_offline_banner.h"
#include "widgets/pull_to_refresh.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleOptionSlider>
#include <QScrollArea>
#include <QtTest>

namespace {
// The player's controls the accessibility tree shows under `root`: the
// transport's names in every shell.
QList<QAccessibleInterface*> transportControls(QWidget* root) {
    static const QStringList names = {QStringLiteral("Anterior"), QStringLiteral("Siguiente"), QStringLiteral("Reproducir"),
                                      QStringLiteral("Pausar"), QStringLiteral("Cargando canción")};
    QList<QAccessibleInterface*> out;
    QList<QAccessibleInterface*> todo{QAccessible::queryAccessibleInterface(root)};
    while (!todo.isEmpty()) {
        QAccessibleInterface* node = todo.takeLast();
        if (!node || !node->isValid() || node->state().invisible) continue;
        QObject* o = node->object();
        // A page's own lists and strips scroll their rows into view: only
        // what stands outside any scrolling area must be in sight as it is.
        bool scrolled = false;
        for (QObject* p = o; p; p = p->parent())
            if (qobject_cast<QAbstractScrollArea*>(p)) scrolled = true;
        if (node->role() == QAccessible::Button && names.contains(node->text(QAccessible::Name)) && !scrolled) out << node;
        for (int i = 0; i < node->childCount(); ++i) todo << node->child(i);
    }
    return out;
}
}  // namespace

class TestWindowReach : public QObject {
    Q_OBJECT
    PlaybackRig rig;
    QWidget* window = nullptr;

    ScreenManager* manager() const { return signed_in_window::manager(window); }
    bool showShell(AppDisplayMode mode, QSize size) { return signed_in_window::showShell(window, mode, size); }
    void openPlace(int place) { signed_in_window::openPlace(window, place); }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(signed_in_window::prepare(rig));
        await(SecureStore::instance().remove(QStringLiteral("token")));
        window = new QWidget;
        window->resize(1280, 720);
        window->show();
        QCOMPARE(app::start({}, window), 0);
        QVERIFY(waitUntil([&] { return window->findChild<LoginScreen*>() != nullptr; }, 10000));
        QVERIFY(showShell(AppDisplayMode::pc, QSize(1280, 720)));
        await(PlaybackController::instance().playSong(playback_fixtures::song(QStringLiteral("1")), 0,
                                                      playback_fixtures::songs({"1", "2", "3"})));
    }
    void cleanupTestCase() {
        delete window;
        rig.tearDown();
    }

    // The player's previous, play and next controls at each size and shell:
    // inside the window, whole, and the control itself under their middle
    // (no other control or the window's edge over them).
    void thePlayerControlsAreInSightAtEverySize_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QSize>("size");
        QTest::newRow("desktop lying phone") << int(AppDisplayMode::pc) << QSize(932, 430);
        QTest::newRow("desktop very short") << int(AppDisplayMode::pc) << QSize(932, 300);
        QTest::newRow("economy lying phone") << int(AppDisplayMode::economy) << QSize(932, 430);
        QTest::newRow("phone mode lying") << int(AppDisplayMode::mobile) << QSize(932, 430);
        QTest::newRow("phone") << int(AppDisplayMode::mobile) << QSize(430, 932);
        QTest::newRow("desktop small") << int(AppDisplayMode::pc) << QSize(1100, 750);
        QTest::newRow("desktop") << int(AppDisplayMode::pc) << QSize(1600, 1000);
    }
    void thePlayerControlsAreInSightAtEverySize() {
        QFETCH(int, mode);
        QFETCH(QSize, size);
        QVERIFY(showShell(AppDisplayMode(mode), size));
        openPlace(mode == int(AppDisplayMode::economy) ? 0 : 3);
        QTest::qWait(800);
        QList<QAccessibleInterface*> controls;
        QVERIFY(waitUntil([&] {
            controls = transportControls(manager()->shellWidget());
            return controls.size() >= 3;
        }));
        const QRect inside = window->rect();
        for (QAccessibleInterface* c : controls) {
            const QRect box(window->mapFromGlobal(c->rect().topLeft()), c->rect().size());
            const QString name = c->text(QAccessible::Name);
            QVERIFY2(inside.contains(box), qPrintable(QStringLiteral("%1 at %2,%3 %4x%5 outside the %6x%7 window")
                                                          .arg(name).arg(box.x()).arg(box.y()).arg(box.width())
                                                          .arg(box.height()).arg(size.width()).arg(size.height())));
            auto* control = qobject_cast<QWidget*>(c->object());
            QVERIFY(control);
            // A clear control over a painted bar lets the pointer through
            // to the bar it stands for.
            QWidget* top = window->childAt(box.center());
            const bool through = control->testAttribute(Qt::WA_TransparentForMouseEvents) && top && top->isAncestorOf(control);
            QVERIFY2(top && (top == control || control->isAncestorOf(top) || through),
                     qPrintable(name + QStringLiteral(" lies under ") +
                                (top ? QString::fromLatin1(top->metaObject()->className()) + QLatin1Char(' ') + top->objectName()
                                     : QStringLiteral("nothing"))));
        }
    }

    // The desktop shell's sidebar in a short window: every entry and the
    // account button inside the window, none under another control.
    void theSidebarIsInSightInAShortWindow_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("lying phone") << QSize(932, 430);
        QTest::newRow("short window") << QSize(932, 300);
        QTest::newRow("desktop") << QSize(1600, 1000);
    }
    void theSidebarIsInSightInAShortWindow() {
        QFETCH(QSize, size);
        QVERIFY(showShell(AppDisplayMode::pc, size));
        openPlace(0);
        QTest::qWait(500);
        auto* sidebar = manager()->shellWidget()->findChild<DesktopHomeSidebar*>();
        QVERIFY(sidebar && sidebar->isVisible());
        int seen = 0;
        for (HomeButton* b : sidebar->findChildren<HomeButton*>()) {
            if (!b->isVisible()) continue;
            ++seen;
            // Entries that scroll are brought into sight, as the focus does.
            for (QWidget* a = b->parentWidget(); a && a != sidebar; a = a->parentWidget())
                if (auto* area = qobject_cast<QScrollArea*>(a)) area->ensureWidgetVisible(b, 0, 0);
            const QRect box(b->mapTo(window, QPoint(0, 0)), b->size());
            const QString name = b->accessibleName();
            QVERIFY2(window->rect().contains(box), qPrintable(name + QStringLiteral(" outside the window")));
            QWidget* top = window->childAt(box.center());
            QVERIFY2(top && (top == b || b->isAncestorOf(top)),
                     qPrintable(name + QStringLiteral(" under ") + (top ? QString::fromLatin1(top->metaObject()->className()) : QString())));
        }
        QVERIFY(seen >= 8);
        if (size.height() < 400) Screenshots::save(window, QStringLiteral("desktop_sidebar_932x300"));
    }

    // Every place of the phone shell: the bars of its scrolling pages are
    // thin (at most eight wide, no arrow buttons), and the kit's own lie
    // over the content instead of narrowing it.
    void thePhonePagesScrollWithThinOverlayBars_data() {
        QTest::addColumn<int>("place");
        for (int i = 0; i <= 5; ++i) QTest::addRow("place %d", i) << i;
    }
    void thePhonePagesScrollWithThinOverlayBars() {
        QFETCH(int, place);
        QVERIFY(showShell(AppDisplayMode::mobile, QSize(430, 932)));
        openPlace(place);
        QTest::qWait(1500);
        int seen = 0;
        for (QAbstractScrollArea* area : manager()->shellWidget()->findChildren<QAbstractScrollArea*>()) {
            if (!area->isVisible()) continue;
            QScrollBar* bar = area->verticalScrollBar();
            if (!bar || !bar->isVisible()) continue;
            ++seen;
            const QString what = QString::fromLatin1(area->metaObject()->className()) + QLatin1Char(' ') + area->objectName();
            QVERIFY2(bar->width() <= 8, qPrintable(what + QStringLiteral(" bar ") + QString::number(bar->width())));
            QStyleOptionSlider opt;
            opt.initFrom(bar);
            opt.orientation = Qt::Vertical;
            opt.minimum = bar->minimum();
            opt.maximum = bar->maximum();
            opt.pageStep = bar->pageStep();
            opt.sliderPosition = bar->sliderPosition();
            for (QStyle::SubControl arrow : {QStyle::SC_ScrollBarAddLine, QStyle::SC_ScrollBarSubLine})
                QVERIFY2(bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, arrow, bar).isEmpty(),
                         qPrintable(what + QStringLiteral(" has arrow buttons")));
            // The kit's own bars lie over the content; a page that styles
            // its bars keeps their thin column.
            if (area->styleSheet().isEmpty())
                QVERIFY2(area->viewport()->width() == area->contentsRect().width(),
                         qPrintable(what + QStringLiteral(" narrowed by its bar")));
        }
        if (place == 3) QVERIFY(seen > 0);
    }

    // On the phone's start page a drag down from the list's top brings the
    // pull's mark down with it; past the threshold it says a release
    // refreshes, and the release refreshes once and takes the mark away.
    void thePullShowsWhileDragged() {
        QVERIFY(showShell(AppDisplayMode::mobile, QSize(430, 932)));
        openPlace(0);
        QTest::qWait(1500);
        PullToRefresh* pull = nullptr;
        for (PullToRefresh* p : manager()->shellWidget()->findChildren<PullToRefresh*>())
            if (p->area()->isVisible() && p->isEnabled()) pull = p;
        QVERIFY(pull);
        QSignalSpy asked(pull, &PullToRefresh::refreshRequested);
        QWidget* view = pull->area()->viewport();
        const QPoint start(view->width() / 2, 20);
        QTest::mousePress(view, Qt::LeftButton, {}, start);
        QVERIFY(pull->mark()->isHidden());
        QTest::mouseMove(view, start + QPoint(0, 40));
        QVERIFY(pull->mark()->isVisible());
        const int early = pull->mark()->y();
        QCOMPARE(QAccessible::queryAccessibleInterface(pull->mark())->text(QAccessible::Name),
                 QStringLiteral("Desliza para actualizar"));
        QTest::mouseMove(view, start + QPoint(0, 100));
        QVERIFY(pull->mark()->y() > early);
        QVERIFY(pull->mark()->geometry().intersects(view->geometry()));
        QCOMPARE(QAccessible::queryAccessibleInterface(pull->mark())->text(QAccessible::Name),
                 QStringLiteral("Suelta para actualizar"));
        QTest::mouseRelease(view, Qt::LeftButton, {}, start + QPoint(0, 100));
        QCOMPARE(asked.count(), 1);
        QVERIFY(pull->mark()->isHidden());
    }

    // F5 with the focus on the phone's bottom bar refreshes the page on
    // show, once.
    void f5RefreshesWhereverTheFocusIs() {
        QVERIFY(showShell(AppDisplayMode::mobile, QSize(430, 932)));
        openPlace(0);
        QTest::qWait(1500);
        QList<std::shared_ptr<QSignalSpy>> spies;
        for (PullToRefresh* p : manager()->shellWidget()->findChildren<PullToRefresh*>())
            spies << std::make_shared<QSignalSpy>(p, &PullToRefresh::refreshRequested);
        QVERIFY(!spies.isEmpty());
        ShellNavItem* item = nullptr;
        for (ShellNavItem* i : manager()->shellWidget()->findChildren<ShellNavItem*>())
            if (i->isVisible() && i->index() == 3) item = i;
        QVERIFY(item);
        item->setFocus(Qt::TabFocusReason);
        QVERIFY(item->hasFocus());
        QTest::keyClick(item, Qt::Key_F5);
        int asked = 0;
        for (const auto& spy : spies) asked += int(spy->count());
        QCOMPARE(asked, 1);
    }

    // With the offline banner shown, the phone's "Mi música" title and the
    // back control of a page pushed over the phone lie in sight, never
    // under the banner: the pages start below its row.
    void theOfflineBannerCoversNoTitleOrBackControl() {
        QVERIFY(showShell(AppDisplayMode::mobile, QSize(430, 932)));
        openPlace(3);
        auto settings = ServiceRegistry::of(window).get<SettingsNotifier>();
        QVERIFY(settings);
        settings->setOfflineOnly(true);
        auto* banner = window->findChild<GlobalOfflineBannerOverlay*>();
        QVERIFY(waitUntil([&] { return banner && banner->isVisible(); }, 10000));
        const auto underBanner = [&](QWidget* w) {
            QWidget* top = window->childAt(w->mapTo(window, w->rect().center()));
            for (QWidget* p = top; p; p = p->parentWidget())
                if (p == banner) return true;
            return false;
        };
        // The title row: the page's name and its favourites count.
        QLabel* count = nullptr;
        QVERIFY(waitUntil([&] {
            for (QLabel* l : window->findChildren<QLabel*>(QStringLiteral("favoritesCount")))
                if (l->isVisible()) count = l;
            return count != nullptr;
        }, 10000));
        QTest::qWait(300);
        Screenshots::save(window, QStringLiteral("phone_offline_banner_my_music"));
        const QList<QLabel*> titleRow = count->parentWidget()->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
        QCOMPARE(titleRow.size(), 2);
        for (QLabel* part : titleRow)
            QVERIFY2(!underBanner(part), qPrintable(part->text() + QStringLiteral(" lies under the offline banner")));
        AppNavigator* nav = rootNavigatorKey();
        nav->push(new MessagingScreen(QStringLiteral("5")));
        QAbstractButton* back = nullptr;
        QVERIFY(waitUntil([&] {
            for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
                if (b->isVisible() && b->accessibleName() == QStringLiteral("Volver")) back = b;
            return back != nullptr;
        }, 10000));
        QTest::qWait(300);
        Screenshots::save(window, QStringLiteral("phone_offline_banner_messages"));
        const bool backCovered = underBanner(back);
        while (nav->depth() > 1) nav->pop();
        settings->setOfflineOnly(false);
        QVERIFY(waitUntil([&] { return banner->isHidden(); }, 10000));
        QVERIFY2(!backCovered, "the back control lies under the offline banner");
    }

    // Every place of each shell and the social screens over the phone:
    // no push button, tool button or text field asks for more room (or
    // gives its label less) when it has the focus, so the focus never
    // moves a row or clips a label.
    void focusTakesNoRoom_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("place");
        QTest::addColumn<QString>("page");
        for (int i = 0; i <= 6; ++i) QTest::addRow("desktop %d", i) << int(AppDisplayMode::pc) << QSize(1280, 720) << i << QString();
        for (int i = 0; i <= 3; ++i) QTest::addRow("economy %d", i) << int(AppDisplayMode::economy) << QSize(1100, 750) << i << QString();
        for (int i = 0; i <= 5; ++i) QTest::addRow("phone %d", i) << int(AppDisplayMode::mobile) << QSize(430, 932) << i << QString();
        for (const char* page : {"another profile", "messages", "conversation"})
            QTest::addRow("phone %s", page) << int(AppDisplayMode::mobile) << QSize(430, 932) << 0 << QString::fromLatin1(page);
    }
    void focusTakesNoRoom() {
        QFETCH(int, mode);
        QFETCH(QSize, size);
        QFETCH(int, place);
        QFETCH(QString, page);
        QVERIFY(showShell(AppDisplayMode(mode), size));
        openPlace(place);
        AppNavigator* nav = rootNavigatorKey();
        QVERIFY(nav);
        const QString me = QStringLiteral("5");
        if (page == QLatin1String("another profile")) nav->push(new SocialProfileScreen(me, QStringLiteral("3")));
        if (page == QLatin1String("messages")) nav->push(new MessagingScreen(me));
        if (page == QLatin1String("conversation"))
            nav->push(new ConversationScreen(me, QStringLiteral("3"), Json{{"userId", "3"}, {"nombre", "Lucía"}}));
        QTest::qWait(1500);
        const QStringList grows = focusGrowth(window, true);
        while (nav->depth() > 1) nav->pop();
        QVERIFY2(grows.isEmpty(), qPrintable(grows.join(QStringLiteral("; "))));
    }
};

QTEST_MAIN(TestWindowReach)
#include "tst_window_reach.moc"
