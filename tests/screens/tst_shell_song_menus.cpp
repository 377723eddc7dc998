// The song menu's playlist, report and versions entries open their real
// dialogs from the places a signed-in user reaches them: the search page and
// the favourites library of the phone shell, the full player's queue, and the
// economy shell's favourites. Each shell is built by `ScreenManager`, as the
// session gate builds it after sign-in.
#include "core/app_frame.h"
#include "core/navigator.h"
#include "core/service_registry.h"
#include "interfaces/skin_modern.h"
#include "reproductores/full_player.h"
#include "reproductores/playback_controller.h"
#include "screens/desktop/economy_desktop_shell.h"
#include "screens/my_music_screen.h"
#include "screens/search_result_views.h"
#include "screens/screen_manager.h"
#include "screens/search_screen.h"
#include "services/connectivity_service.h"
#include "services/favorites_service.h"
#include "services/liquid_glass_controller.h"
#include "services/network_health_service.h"
#include "services/window_layout_mode_controller.h"
#include "servicios/settings_notifier.h"
#include "servicios/vexa_services.h"
#include "support/event_barrier.h"
#include "support/playback_fixtures.h"
#include "support/playback_rig.h"
#include "support/recording_window_manager.h"
#include "support/signed_in.h"
#include "support/test_env.h"
#include "theme/app_color_notifier.h"
#include "utils/app_directories.h"
#include "widgets/song_context_menu.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QtTest>

namespace {
// The user with a long favourites list on the stand-in.
const QString kUser = QStringLiteral("5");

// One shell with its services, built anew for each data row. `manager` is a plain pointer that
// `Rig` never deletes: the navigator gets it as its first route, so use it only while `frame` is
// alive.
struct Rig {
    ServiceRegistry registry;
    std::shared_ptr<ConnectivityService> connectivity =
        std::make_shared<ConnectivityService>(new ManualConnectivitySource());
    std::unique_ptr<AppFrame> frame;
    ScreenManager* manager = nullptr;

    Rig(QSize size, AppDisplayMode mode) {
        // The layout mode is set before the manager exists, so the shell is built for the wanted
        // mode from the start and no switch has to be waited for.
        WindowLayoutModeController::setMode(mode);
        registry.addInstance(connectivity);
        registry.addInstance(std::make_shared<SettingsNotifier>());
        registry.addInstance(std::make_shared<LiquidGlassController>(false));
        registry.addInstance(std::make_shared<AppColorNotifier>());
        registry.addInstance<DesktopWindowManager>(std::make_shared<RecordingWindowManager>());
        frame = std::make_unique<AppFrame>();
        // Every service is registered before the registry is attached, and the registry is
        // attached before the manager joins the frame. Screens made later can then look their
        // services up through the frame.
        registry.attachTo(frame.get());
        frame->resize(size);
        manager = new ScreenManager(kUser);
        frame->navigator()->replaceFirst(manager);
        frame->show();
        QCoreApplication::processEvents();
    }
    ~Rig() {
        // Connectivity is disposed while the frame still stands, and the frame goes while
        // `registry` is still a live member, so widgets being destroyed can still reach their
        // services.
        connectivity->dispose();
        frame.reset();
    }
    AppNavigator* nav() const { return frame->navigator(); }
};

// The first row of `view` that holds a song, once the list has one.
QModelIndex firstRow(QListView* view) {
    // A default index is invalid. With a null view, no model or a list that stays empty, the wait
    // runs out after 15 seconds and that index comes back, to be rejected by the first check of
    // `chooseAndExpect`.
    QModelIndex found;
    waitUntil([&] {
        if (!view || !view->model() || view->model()->rowCount() == 0) return false;
        found = view->model()->index(0, 0);
        return view->isVisible() && view->visualRect(found).isValid();
    }, 15000);
    return found;
}

// Looks for the singular and the plural wording, since neither contains the other. A label on a
// hidden page does not count, because `isVisible()` is false when an ancestor is hidden.
bool anyPendingText(QWidget* root) {
    for (QLabel* label : root->findChildren<QLabel*>())
        if (label->isVisible() && (label->text().contains(QLatin1String("llega pronto")) ||
                                   label->text().contains(QLatin1String("llegan pronto"))))
            return true;
    return false;
}
}  // namespace

class TestShellSongMenus : public QObject {
    Q_OBJECT
    PlaybackRig rig;

    // Opens the menu on `row` with a secondary click, picks `entry` and
    // checks that the dialog on top is the real one.
    void chooseAndExpect(Rig& r, QListView* view, const QModelIndex& row, const QString& entry, const QString& route,
                         const QString& content) {
        // A failed check returns from this helper only, not from the calling test. Keep the call
        // as the last step of each branch, so nothing runs on after a failure.
        QVERIFY(row.isValid());
        // `visualRect` is in viewport coordinates, so the press goes to the viewport and not to
        // the view. No release follows: the press alone has to bring the menu up.
        QTest::mousePress(view->viewport(), Qt::RightButton, {}, view->visualRect(row).center());
        SongContextMenu* menu = nullptr;
        QVERIFY(waitUntil([&] {
            menu = r.frame->findChild<SongContextMenu*>();
            return menu && menu->isVisible();
        }));
        QAbstractButton* button = menu->entry(entry);
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
        // The route's name is not enough, as a route can be on top before its content shows; the
        // wait ends when both hold.
        QVERIFY2(waitUntil([&] {
            Route* top = r.nav()->top();
            return top && top->options().name == route && top->content() && top->content()->isVisible();
        }), qPrintable(r.nav()->top() ? r.nav()->top()->options().name : QStringLiteral("no route")));
        QWidget* shown = r.nav()->top()->content();
        // The object name tells the real dialog from other content pushed under the same route
        // name.
        QCOMPARE(shown->objectName(), content);
        QVERIFY(!anyPendingText(r.frame.get()));
    }

private Q_SLOTS:
    void initTestCase() { TestEnv::server(); }
    // Runs before every data row, so no favourites, mode or playback carry over from one entry to
    // the next. Favourites are initialised last because they need the signed-in user.
    void init() {
        TestEnv::resetAll();
        AppDirectories::setMusicDirectory(TestEnv::dir() + QStringLiteral("/datos"));
        WindowLayoutModeController::resetForTests();
        FavoritesService::resetForTests();
        QVERIFY(rig.setUp());
        signInAs(VexaService::create(), kUser);
        QVERIFY(FavoritesService::init().ok());
    }
    // The row's `Rig` is a local of `entries()`, so the shell is already gone when playback is
    // torn down here.
    void cleanup() {
        rig.tearDown();
        NetworkHealthService::resetForTests();
    }

    void entries_data() {
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("content");
        // Each line holds the menu entry's key, the name of the route it pushes and the object
        // name of the dialog. These differ in spelling: `share_song` leads to `share-content`,
        // which shows `shareContentSheet`.
        const QList<QStringList> entries{
            {"add_to_playlist", "add_to_playlist", "addToPlaylistDialog"},
            {"create_playlist", "create_playlist", "createPlaylistDialog"},
            {"report_song", "report_song", "reportSongSheet"},
            {"find_alternatives", "song_alternatives", "songAlternativesSheet"},
            {"share_song", "share-content", "shareContentSheet"},
        };
        // Four places by five entries give 20 rows, named like "search: report_song".
        for (const char* place : {"search", "favourites", "full player", "economy"})
            for (const QStringList& e : entries)
                QTest::newRow(qPrintable(QString::fromLatin1(place) + QStringLiteral(": ") + e[0]))
                    << QString::fromLatin1(place) << e[0] << e[1] << e[2];
    }
    void entries() {
        QFETCH(QString, place);
        QFETCH(QString, entry);
        QFETCH(QString, route);
        QFETCH(QString, content);
        if (place == QLatin1String("economy")) {
            Rig r(QSize(1100, 750), AppDisplayMode::economy);
            auto* shell = qobject_cast<EconomyDesktopShell*>(r.manager->shellWidget());
            QVERIFY(shell);
            QListView* view = shell->favoritesView();
            chooseAndExpect(r, view, firstRow(view), entry, route, content);
            return;
        }
        Rig r(QSize(420, 800), AppDisplayMode::mobile);
        QVERIFY(r.manager->phoneShell());
        if (place == QLatin1String("search")) {
            // The tab change is awaited, so `page()` below is the search page and not the one the
            // shell started on.
            await(r.manager->_onTabChanged(2));
            auto* page = qobject_cast<SearchScreen*>(r.manager->phoneShell()->page());
            QVERIFY(page);
            // The spy is in place before the search starts. `wait()` sees only later signals, so
            // the count is checked first for a search that has already settled.
            QSignalSpy settled(page->flow(), &SearchFlowController::searchSettled);
            page->searchBox()->setFocus();
            page->searchBox()->setText(QStringLiteral("Girasoles"));
            QTest::keyClick(page->searchBox(), Qt::Key_Return);
            QVERIFY(settled.count() > 0 || settled.wait(10000));
            QVERIFY(drainPostedEvents());
            QListView* view = page->songsView();
            QModelIndex row;
            QVERIFY(waitUntil([&] {
                SearchSongsModel* model = page->songsModel();
                // The list can hold rows that are not songs, so `firstRow` will not do here. If
                // row 0 is of another kind and row 1 is a song, row 1 is taken; while it is not
                // laid out yet, the next poll tries again.
                for (int i = 0; model && i < model->rowCount(); ++i)
                    if (model->entryAt(i).kind == search_results::SongsTabEntry::Song) {
                        row = model->index(i, 0);
                        return view->isVisible() && view->visualRect(row).isValid();
                    }
                return false;
            }, 10000));
            chooseAndExpect(r, view, row, entry, route, content);
        } else if (place == QLatin1String("favourites")) {
            await(r.manager->_onTabChanged(3));
            auto* page = qobject_cast<MyMusicScreen*>(r.manager->phoneShell()->page());
            QVERIFY(page);
            QListView* view = nullptr;
            QVERIFY(waitUntil([&] { return (view = page->phoneList()) != nullptr; }, 15000));
            chooseAndExpect(r, view, firstRow(view), entry, route, content);
        } else {
            const SongList queue = playback_fixtures::songs({"1", "2", "3"});
            // Three songs are queued and the first is playing before the player opens, so that the
            // queue panel has rows to click.
            await(PlaybackController::instance().playSong(queue[0], 0, queue));
            r.manager->openFullPlayer();
            FullPlayer* player = nullptr;
            QVERIFY(waitUntil([&] { return (player = r.manager->phoneShell()->fullPlayer()) != nullptr; }));
            ModernSkin* skin = nullptr;
            QVERIFY(waitUntil([&] { return (skin = qobject_cast<ModernSkin*>(player->skinView())) != nullptr; }));
            skin->showTab(SkinPanelHost::Queue);
            QListView* view = nullptr;
            QVERIFY(waitUntil([&] {
                // The panel is looked up again on each poll, since it may not be there right after
                // `showTab`.
                view = skin->panel() ? skin->panel()->findChild<QListView*>() : nullptr;
                return view && view->isVisible() && view->model() && view->model()->rowCount() > 0;
            }));
            chooseAndExpect(r, view, firstRow(view), entry, route, content);
        }
    }
};

QTEST_MAIN(TestShellSongMenus)
#include "tst_shell_song_menus.moc"
