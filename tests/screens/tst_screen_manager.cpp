#include "core/app_frame.h"
#include "core/app_hooks.h"
#include "core/navigator.h"
#include "core/service_registry.h"
#include "platform/clock.h"
#include "platform/json.h"
#include "platform/preferences_store.h"
#include "reproductores/full_player.h"
#include "reproductores/mini_player.h"
#include "reproductores/playback_controller.h"
#include "screens/artist_detail_screen.h"
#include "screens/desktop/desktop_adaptive_layout.h"
#include "screens/desktop/desktop_home_experience.h"
#include "screens/desktop/desktop_home_panels.h"
#include "screens/desktop/desktop_shell.h"
#include "screens/desktop/economy_desktop_shell.h"
#include "screens/explorar_screen.h"
#include "screens/home_screen.h"
#include "screens/my_music_screen.h"
#include "screens/playlist_detail_screen.h"
#include "screens/playlists_screen.h"
#include "screens/screen_manager.h"
#include "screens/social_explore_screen.h"
#include "screens/social/following_feed.h"
#include "screens/social/people_discovery_screen.h"
#include "widgets/mobile/vexa_mobile_widgets.h"
#include "services/connectivity_service.h"
#include "services/favorites_service.h"
#include "services/liquid_glass_controller.h"
#include "services/network_health_service.h"
#include "services/window_layout_mode_controller.h"
#include "servicios/settings_notifier.h"
#include "servicios/vexa_services.h"
#include "support/recording_window_manager.h"
#include "support/test_env.h"
#include "theme/app_color_notifier.h"
#include "widgets/snack_bar_host.h"
#include "widgets/told_size.h"

#include <QPushButton>
#include <QLabel>
#include <QSignalSpy>
#include <QtTest>

namespace {
const QString kProbePath = QStringLiteral("/api/v3/app/config");

// Only checks made after this call see the 503. It therefore stands before the Rig for a client
// that starts offline, and before reconnect() for one that loses its connection.
void failProbes() {
    StandinBehaviour b;
    b.status = 503;
    TestEnv::server().setBehaviour(kProbePath, b);
}

// A window like the app's: a frame (navigator and snack bars) with its own
// services, the signed-in root as its first route.
struct Rig {
    ServiceRegistry registry;
    std::shared_ptr<ConnectivityService> connectivity;
    // The services are held here as well as in the registry, so that a case can change the very
    // instances that the shell listens to.
    std::shared_ptr<SettingsNotifier> settings = std::make_shared<SettingsNotifier>();
    std::shared_ptr<LiquidGlassController> glass = std::make_shared<LiquidGlassController>(false);
    std::shared_ptr<RecordingWindowManager> windowManager = std::make_shared<RecordingWindowManager>();
    std::unique_ptr<AppFrame> frame;
    ScreenManager* manager = nullptr;

    // `knownFirst`: the shell is made once the first connectivity check has
    // answered, as for a client that already knows it is offline.
    Rig(QSize size, AppDisplayMode mode, const QString& user = QStringLiteral("2"), bool knownFirst = false) {
        // Static state that the manager reads as it picks a shell, so it is set before the manager
        // is made.
        WindowLayoutModeController::setMode(mode);
        connectivity = std::make_shared<ConnectivityService>(new ManualConnectivitySource());
        // By default the manager is made while the first check is still running and takes itself
        // for online; waiting here gives it a known answer from the start.
        if (knownFirst) waitUntil([this] { return !connectivity->isChecking(); });
        registry.addInstance(connectivity);
        registry.addInstance(settings);
        registry.addInstance(glass);
        registry.addInstance(std::make_shared<AppColorNotifier>());
        registry.addInstance<DesktopWindowManager>(windowManager);
        frame = std::make_unique<AppFrame>();
        // Attached before the manager enters the frame, since the widgets in the frame find their
        // services through it.
        registry.attachTo(frame.get());
        frame->resize(size);
        manager = new ScreenManager(user);
        frame->navigator()->replaceFirst(manager);
        frame->show();
        QCoreApplication::processEvents();
    }
    // Takes the widgets down first, while the registry and the services they listen to are still
    // alive.
    ~Rig() { frame.reset(); }
    // Waits for the first connectivity check to end and is false on a timeout. The answer may be
    // online or offline; cases that care ask isOnline() afterwards.
    bool settled() {
        return waitUntil([this] { return !connectivity->isChecking(); });
    }
    PhoneShellView* phone() const { return manager->phoneShell(); }
    // Null while another shell is shown, so it also serves to wait for a switch to the full
    // desktop.
    DesktopShell* desktop() const { return qobject_cast<DesktopShell*>(manager->shellWidget()); }
    QList<int> offered() const {
        QList<int> out;
        for (ShellNavItem* item : phone()->navItems()) out << item->index();
        return out;
    }
};

// Counts the paints of what lies over the phone page on a wide window: the
// frame host's own children other than the page's frame.
class OverFramePaints : public QObject {
public:
    // Filters just the children present now, so it is made after the shell is built; a child added
    // to the host later is not counted.
    explicit OverFramePaints(QWidget* host) : m_host(host) {
        for (QWidget* w : host->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) w->installEventFilter(this);
    }
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The parent is compared again because a filtered widget could have been moved elsewhere
        // since. The page's own frame is left out, as it has to paint when the page changes.
        auto* w = event->type() == QEvent::Paint ? qobject_cast<QWidget*>(watched) : nullptr;
        if (w && w->parentWidget() == m_host && w->objectName() != QLatin1String("phoneFrame")) ++count;
        return false;
    }

private:
    QWidget* m_host;
};
}  // namespace

// Lets the two enums travel through the QVariant columns of the data tables. The macro has to
// stand at global scope, hence outside the anonymous namespace above.
Q_DECLARE_METATYPE(ScreenManager::Shell)
Q_DECLARE_METATYPE(AppDisplayMode)

class TestScreenManager : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { TestEnv::server(); }
    void init() {
        TestEnv::resetAll();
        NetworkHealthService::resetForTests();
        WindowLayoutModeController::resetForTests();
        // Leaves no current song behind, which thePlayerLayerFollowsTheCurrentSong relies on when
        // it expects no mini player at its start.
        PlaybackController::resetForTests();
        // The favourites of an earlier case (its list, its box, its user)
        // must not answer for this one.
        FavoritesService::resetForTests();
    }

    void choosesTheShellByModeAndWidth_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<AppDisplayMode>("mode");
        QTest::addColumn<ScreenManager::Shell>("shell");
        QTest::addColumn<bool>("rail");
        // The rows stand on both sides of the limit: a width of 899 gives the phone shell in both
        // desktop modes, 900 gives the shell that belongs to the mode.
        QTest::newRow("899 pc: phone") << QSize(899, 700) << AppDisplayMode::pc << ScreenManager::Shell::Phone << false;
        QTest::newRow("900 pc: desktop") << QSize(900, 700) << AppDisplayMode::pc << ScreenManager::Shell::Desktop << false;
        QTest::newRow("900 economy") << QSize(900, 700) << AppDisplayMode::economy << ScreenManager::Shell::Economy
                                     << false;
        QTest::newRow("899 economy: phone") << QSize(899, 700) << AppDisplayMode::economy
                                            << ScreenManager::Shell::Phone << false;
        // In the mobile mode a wide window keeps the phone page, inside a frame. The rail depends
        // on the room as well: 1600x1000 has it, 1100x750 keeps the bottom bar.
        QTest::newRow("1600x1000 mobile: frame, rail")
            << QSize(1600, 1000) << AppDisplayMode::mobile << ScreenManager::Shell::PhoneFramed << true;
        QTest::newRow("1100x750 mobile: frame, bar")
            << QSize(1100, 750) << AppDisplayMode::mobile << ScreenManager::Shell::PhoneFramed << false;
        QTest::newRow("600x900 mobile: phone, bar") << QSize(600, 900) << AppDisplayMode::mobile
                                                    << ScreenManager::Shell::Phone << false;
    }
    void choosesTheShellByModeAndWidth() {
        QFETCH(QSize, size);
        QFETCH(AppDisplayMode, mode);
        QFETCH(ScreenManager::Shell, shell);
        QFETCH(bool, rail);
        // The static choice needs just the mode and the width; the check on the built manager then
        // shows that the window's real size leads to the same answer.
        QCOMPARE(ScreenManager::chooseShell(mode, size.width()), shell);
        Rig rig(size, mode);
        QCOMPARE(rig.manager->shell(), shell);
        switch (shell) {
        case ScreenManager::Shell::Desktop: QVERIFY(rig.desktop()); break;
        case ScreenManager::Shell::Economy:
            QVERIFY(qobject_cast<EconomyDesktopShell*>(rig.manager->shellWidget()));
            break;
        case ScreenManager::Shell::Phone:
            QCOMPARE(rig.phone()->width(), size.width());
            QCOMPARE(rig.phone()->hasRail(), rail);
            QCOMPARE(rig.phone()->hasBottomBar(), !rail);
            break;
        case ScreenManager::Shell::PhoneFramed:
            // The page is 430 wide in both framed rows. The height has only an upper limit,
            // because windows 1000 and 750 pixels high leave different room for it.
            QCOMPARE(rig.phone()->width(), 430);
            QVERIFY(rig.phone()->height() <= 940);
            QCOMPARE(rig.phone()->hasRail(), rail);
            QCOMPARE(rig.phone()->hasBottomBar(), !rail);
            // Every screen in the frame is told the phone's size, so no
            // desktop layout switches on there.
            QCOMPARE(ToldSize::of(rig.phone()->page()), QSize(430, 932));
            QVERIFY(!DesktopAdaptiveLayout::isLarge(rig.phone()->page()));
            break;
        }
    }

    // The rounded rim of the phone frame lies over the page: a repaint inside
    // the page (a skin's animation) draws none of it, a repaint at the page's
    // edge draws the rim again over what changed there.
    void thePhoneFrameRimRepaintsOnlyAtThePageEdge() {
        Rig rig(QSize(1600, 1000), AppDisplayMode::mobile);
        QCOMPARE(rig.manager->shell(), ScreenManager::Shell::PhoneFramed);
        QWidget* host = rig.manager->shellWidget();
        auto* frame = host->findChild<QWidget*>(QStringLiteral("phoneFrame"), Qt::FindDirectChildrenOnly);
        QVERIFY(frame);
        // A window that is not exposed gets no paint events, and the count of zero below would
        // then prove nothing.
        QVERIFY(QTest::qWaitForWindowExposed(rig.frame.get()));
        QCoreApplication::processEvents();
        OverFramePaints over(host);
        // Keeps 60 pixels away from all four sides: in a page 430 wide the updated part spans x
        // from 60 to 369.
        rig.phone()->update(rig.phone()->rect().adjusted(60, 60, -60, -60));
        // A paint that must not come cannot be waited for; several turns of the loop give it the
        // chance to show up.
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        QCOMPARE(over.count, 0);
        rig.phone()->update(QRect(0, 0, 12, 12));
        QTRY_VERIFY(over.count > 0);
        // The rim keeps its look: the backdrop in the corner outside the
        // curve, the rim's light line along the top edge.
        const QImage shot = host->grab().toImage();
        const QPoint corner = frame->geometry().topLeft();
        QCOMPARE(shot.pixel(corner), qRgb(0x02, 0x03, 0x07));
        // Compares the top row with the row three pixels lower, at the middle of the edge. A
        // difference is enough, so no fixed colour of the page is assumed.
        QCOMPARE(shot.pixel(corner + QPoint(frame->width() / 2, 0)) == shot.pixel(corner + QPoint(frame->width() / 2, 3)), false);
    }

    void resizingAcrossTheDesktopWidthSwitchesShells() {
        Rig rig(QSize(1280, 720), AppDisplayMode::pc);
        QCOMPARE(rig.manager->shell(), ScreenManager::Shell::Desktop);
        // Attached after the first shell is in place: the two counted changes are 1280 to 899 and
        // 899 to 900, with no extra rebuild in between.
        QSignalSpy spy(rig.manager, &ScreenManager::shellChanged);
        rig.frame->resize(899, 720);
        QTRY_COMPARE(rig.manager->shell(), ScreenManager::Shell::Phone);
        rig.frame->resize(900, 720);
        QTRY_COMPARE(rig.manager->shell(), ScreenManager::Shell::Desktop);
        QCOMPARE(spy.count(), 2);
    }

    void offlineAtStartShowsTheLibraryAndOnlyOfflinePlaces() {
        failProbes();
        Rig rig(QSize(420, 900), AppDisplayMode::mobile);
        QVERIFY(rig.settled());
        QVERIFY(!rig.connectivity->isOnline());
        QTRY_COMPARE(rig.manager->selectedIndex(), 3);
        // The navigation is rebuilt after the connectivity's news.
        QTRY_COMPARE(rig.offered(), (QList<int>{3, 4, 5}));
        QStringList labels;
        for (ShellNavItem* item : rig.phone()->navItems()) labels << item->text();
        // Place 5 is labelled as settings while offline; online the same place is the profile, as
        // onlineOffersAllSixPlacesWithTheProfile checks.
        QCOMPARE(labels, (QStringList{"Mi Música", "Listas", "Ajustes"}));
        QVERIFY(qobject_cast<MyMusicScreen*>(rig.phone()->page()));
        // A tap on a place that is not offered cannot reach it either.
        await(rig.manager->_onTabChanged(0));
        // The await has let the whole change run, so an unchanged index means that it was refused,
        // not that it is still pending.
        QCOMPARE(rig.manager->selectedIndex(), 3);
    }

    void onlineOffersAllSixPlacesWithTheProfile() {
        Rig rig(QSize(420, 900), AppDisplayMode::mobile);
        QVERIFY(rig.settled());
        QCOMPARE(rig.offered(), (QList<int>{0, 1, 2, 3, 4, 5}));
        QCOMPARE(rig.phone()->navItem(5)->text(), QStringLiteral("Yo"));
        QTest::mouseClick(rig.phone()->navItem(1), Qt::LeftButton);
        QTRY_COMPARE(rig.manager->selectedIndex(), 1);
        QVERIFY(qobject_cast<SocialExploreScreen*>(rig.phone()->page()));
    }

    // The social tab builds its three pages at once: the feed, the explore
    // page and people discovery all start loading whichever segment shows.
    void theSocialTabStartsItsThreeLoadsAtOnce() {
        Rig rig(QSize(430, 932), AppDisplayMode::mobile);
        QVERIFY(rig.settled());
        await(rig.manager->_onTabChanged(1));
        auto* place = qobject_cast<SocialExploreScreen*>(rig.phone()->page());
        QVERIFY(place);
        // All three exist although one is visible: they are made with the place, not when their
        // segment is first chosen.
        QVERIFY(place->feed() && place->explore() && place->people());
        QVERIFY(waitUntil([] {
            auto& s = TestEnv::server();
            return s.countRequests(QStringLiteral("/api/v3/social/feed")) >= 1 &&
                   s.countRequests(QStringLiteral("/api/v3/social/perfiles")) >= 1 &&
                   s.countRequests(QStringLiteral("/api/v3/explorar/tendencias")) >= 1;
        }));
        QCOMPARE(place->segment(), 0);
        QVERIFY(place->feed()->isVisible());
        QSignalSpy changed(place, &SocialExploreScreen::segmentChanged);
        QTest::mouseClick(place->segments()->segments()[2], Qt::LeftButton);
        QCOMPARE(place->segment(), 2);
        QVERIFY(place->people()->isVisible());
        QVERIFY(!place->feed()->isVisible());
        QTest::mouseClick(place->segments()->segments()[2], Qt::LeftButton);
        QCOMPARE(changed.count(), 1);  // the shown segment again does nothing
        // The hidden pages are kept, not rebuilt.
        QCOMPARE(place->findChildren<FollowingMusicFeed*>().size(), 1);
    }

    void theExplorePlacePaintsNothingBehindTheExplorePage() {
        Rig rig(QSize(420, 900), AppDisplayMode::mobile);
        QVERIFY(rig.settled());
        await(rig.manager->_onTabChanged(1));
        auto* place = qobject_cast<SocialExploreScreen*>(rig.phone()->page());
        QVERIFY(place);
        // The place opens on the following feed; the explore page is the second segment.
        QCOMPARE(place->segment(), 0);
        place->selectSegment(1);
        QVERIFY(place->findChild<ExplorarScreen*>()->isVisible());
        // The place's own painting, without its children: nothing at all.
        QImage own(place->size(), QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels. Starting from transparent makes a pixel with some
        // alpha one that the place itself has drawn.
        own.fill(Qt::transparent);
        // Empty render flags leave out both the children and the window background, and an empty
        // region stands for the whole widget.
        place->render(&own, QPoint(), QRegion(), QWidget::RenderFlags());
        int drawn = 0;
        for (int y = 0; y < own.height(); ++y)
            for (int x = 0; x < own.width(); ++x) drawn += qAlpha(own.pixel(x, y)) != 0 ? 1 : 0;
        QCOMPARE(drawn, 0);
    }

    void losingTheConnectionOnExploreGoesStraightToTheLibrary() {
        Rig rig(QSize(420, 900), AppDisplayMode::mobile);
        QVERIFY(rig.settled());
        await(rig.manager->_onTabChanged(1));
        QCOMPARE(rig.manager->selectedIndex(), 1);
        // Attached after the move to place 1, so the one signal counted is the step to 3; a stop
        // at the start page on the way would add a second.
        QSignalSpy places(rig.manager, &ScreenManager::placeChanged);
        failProbes();
        // The new check is awaited to its end and the index is then read without waiting, so the
        // move to the library has to happen as part of the connectivity's news.
        await(rig.connectivity->reconnect());
        QVERIFY(!rig.connectivity->isOnline());
        QCOMPARE(rig.manager->selectedIndex(), 3);
        QCOMPARE(places.count(), 1);
        QCOMPARE(places.first().first().toInt(), 3);
    }

    void turningExploreOffOnExploreGoesToTheStartPage() {
        Rig rig(QSize(420, 900), AppDisplayMode::mobile);
        QVERIFY(rig.settled());
        await(rig.manager->_onTabChanged(1));
        QVERIFY(rig.settings->setExploreEnabled(false));
        // The index changes within the setter's own call, ahead of the widgets, which follow
        // below.
        QCOMPARE(rig.manager->selectedIndex(), 0);
        // The navigation and the page are rebuilt after the settings' news.
        QTRY_COMPARE(rig.offered(), (QList<int>{0, 2, 3, 4, 5}));
        QVERIFY(qobject_cast<HomeScreen*>(rig.phone()->page()));
    }

    void theLibraryPlaceSyncsFavouritesOnlyOnline() {
        QVERIFY(await(VexaService::create()->saveAuth(TestEnv::server().issueToken("2"), "2")));
        {
            Rig rig(QSize(420, 900), AppDisplayMode::mobile);
            QVERIFY(rig.settled());
            // The start page may already have asked, so the library's sync is recognised by the
            // count growing past this value.
            const int before = TestEnv::server().countRequests("/api/v3/usuario/favoritos*");
            // The start page synced the favourites when it opened; the
            // library's sync comes after that sync's reuse window.
            Clock::setFixedForTests(Clock::nowMs() + FavoritesService::kSyncReuseMs);
            await(rig.manager->_onTabChanged(3));
            QVERIFY(waitUntil([&] { return TestEnv::server().countRequests("/api/v3/usuario/favoritos*") > before; }));
        }
        // The block above has destroyed the online Rig, so the reset does not pull services from
        // under a live shell.
        TestEnv::resetAll();
        NetworkHealthService::resetForTests();
        // Requests of the online part may still be on their way: only those
        // carrying this part's own session count.
        const QString token = TestEnv::server().issueToken("2");
        QVERIFY(await(VexaService::create()->saveAuth(token, "2")));
        auto offlineSyncs = [&] {
            int n = 0;
            for (const StandinRequest& r : TestEnv::server().requestsTo("/api/v3/usuario/favoritos*"))
                if (r.header("Authorization").contains(token.toUtf8())) ++n;
            return n;
        };
        failProbes();
        // Before the first check answers the client takes itself for online
        // (the start page may ask once); the library's own sync is what is
        // checked here.
        Rig rig(QSize(420, 900), AppDisplayMode::mobile, QStringLiteral("2"), true);
        QVERIFY(rig.settled());
        QVERIFY(!rig.connectivity->isOnline());
        // An offline start already stands on place 3; going to 4 first makes the next call a real
        // arrival at the library.
        await(rig.manager->_onTabChanged(4));
        await(rig.manager->_onTabChanged(3));
        QCoreApplication::processEvents();
        QCOMPARE(offlineSyncs(), 0);
    }

    void theDesktopPlayerPanelOpensTheMiniPlayerWindow() {
        Rig rig(QSize(1280, 720), AppDisplayMode::pc);
        QVERIFY(rig.desktop());
        auto song = Song::make({.id = "3", .title = "Canción"});
        // Set without the engine, and the queue before the current song, so that whoever reacts to
        // the new song already finds it in the queue.
        PlaybackController::instance().queueNotifier.setValue({song});
        PlaybackController::instance().currentSongNotifier.setValue(song);
        DesktopPlayerPanel* panel = rig.desktop()->home()->playerPanel();
        QVERIFY(panel);
        QVERIFY(waitUntil([&] { return panel->miniPlayerButton()->isVisible(); }));
        QCOMPARE(panel->miniPlayerButton()->toolTip(), QStringLiteral("Mini reproductor"));
        QTest::mouseClick(panel->miniPlayerButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] {
            Route* top = rig.frame->navigator()->top();
            return top && top->options().name == QStringLiteral("/mini-player");
        }));
        QVERIFY(waitUntil([&] { return rig.windowManager->calls.contains(QStringLiteral("setSize 350x120")); }));
        QCOMPARE(PreferencesStore::instance().getBool(QStringLiteral("desktop_mini_player_active")),
                 std::optional<bool>(true));
    }

    void aPlaylistOpensInsideThePlaylistsSectionOfTheDesktopShell() {
        Rig rig(QSize(1280, 720), AppDisplayMode::pc);
        QVERIFY(rig.settled());
        DesktopShell* shell = rig.desktop();
        QVERIFY(shell);
        shell->_openSection(4);
        DesktopHomeExperience* home = shell->home();
        PlaylistsScreen* list = nullptr;
        QVERIFY(waitUntil([&] { return (list = qobject_cast<PlaylistsScreen*>(home->embeddedBody())) != nullptr; }));
        QCOMPARE(home->shownTitle(), QStringLiteral("Mis listas"));
        // What a tap on a playlist card does.
        list->_navigateToPlaylistDetail(*json::parse(QStringLiteral(R"({"id":3,"nombre":"Tarde de lluvia","canciones":[]})")));
        PlaylistDetailScreen* detail = nullptr;
        QVERIFY(waitUntil([&] { return (detail = qobject_cast<PlaylistDetailScreen*>(home->embeddedBody())) != nullptr; }));
        QVERIFY(detail->embedded());
        // The frame stays: no page over it, the sidebar still on screen.
        QCOMPARE(rig.frame->navigator()->top(), rig.frame->navigator()->first());
        QVERIFY(home->sectionButton(4)->isVisible());
        QCOMPARE(home->shownTitle(), QStringLiteral("Tarde de lluvia"));
        QCOMPARE(home->shownSubtitle(), QStringLiteral("Detalle completo de tu playlist"));
        QPushButton* back = nullptr;
        for (QPushButton* b : detail->findChildren<QPushButton*>())
            if (b->accessibleName() == QStringLiteral("Volver")) back = b;
        QVERIFY(back);
        QTest::mouseClick(back, Qt::LeftButton);
        QVERIFY(waitUntil([&] { return qobject_cast<PlaylistsScreen*>(home->embeddedBody()) != nullptr; }));
        QCOMPARE(home->shownTitle(), QStringLiteral("Mis listas"));
        QCOMPARE(home->shownSubtitle(), QStringLiteral("Colecciones para cada momento"));
        // Another section forgets the open playlist.
        list = qobject_cast<PlaylistsScreen*>(home->embeddedBody());
        // This playlist gives its title under "titulo", the first one under "nombre": the shell
        // shows the title from either key.
        list->_navigateToPlaylistDetail(*json::parse(QStringLiteral(R"({"id":3,"titulo":"Otra","canciones":[]})")));
        QVERIFY(waitUntil([&] { return shell->openPlaylist() != nullptr; }));
        QCOMPARE(home->shownTitle(), QStringLiteral("Otra"));
        shell->_openSection(3);
        // Cleared within the call, so that a return to section 4 starts with the list and not with
        // the playlist left open.
        QVERIFY(!shell->openPlaylist());
        shell->_openSection(4);
        QVERIFY(waitUntil([&] { return qobject_cast<PlaylistsScreen*>(home->embeddedBody()) != nullptr; }));
    }

    // A switch into the economy mode and back, while the server works: the
    // economy shell's favourites load without the refresh error each time.
    void switchesIntoEconomyShowNoFavouritesError() {
        QVERIFY(await(VexaService::create()->saveAuth(TestEnv::server().issueToken("2"), "2")));
        Rig rig(QSize(1100, 750), AppDisplayMode::pc);
        QVERIFY(rig.settled());
        // Three rounds, since a switch builds a new economy shell with a load of its own, and a
        // later load could fail where the first did not.
        for (int pass = 0; pass < 3; ++pass) {
            WindowLayoutModeController::setMode(AppDisplayMode::economy);
            // The shell is rebuilt on the loop's next turn, never inside the
            // notifier's call.
            EconomyDesktopShell* economy = nullptr;
            QVERIFY(waitUntil([&] { return (economy = qobject_cast<EconomyDesktopShell*>(rig.manager->shellWidget())); }));
            // The spy can be attached after the shell has appeared because the load answers on a
            // later turn; a signal sent before this line would be missed and the wait would time
            // out.
            QSignalSpy loaded(economy, &EconomyDesktopShell::favoritesLoaded);
            QVERIFY(loaded.wait(5000));
            auto* error = economy->findChild<QLabel*>(QStringLiteral("favoritesError"));
            QVERIFY(error);
            // isHidden() looks at the label's own state, so the result does not depend on whether
            // its parents are shown. On a failure the label's text is printed.
            QVERIFY2(error->isHidden(), qPrintable(error->text()));
            WindowLayoutModeController::setMode(AppDisplayMode::pc);
            QVERIFY(waitUntil([&] { return rig.desktop() != nullptr; }));
        }
    }

    void thePlayerLayerFollowsTheCurrentSong() {
        Rig rig(QSize(420, 900), AppDisplayMode::mobile);
        // No song: no bar, but the page keeps its reserved bottom.
        QVERIFY(!rig.phone()->miniPlayer());
        const int contentHeight = rig.phone()->page()->parentWidget()->height();
        // 72 pixels stay free below the page even without a song, so the page need not change its
        // height when the bar appears: in an area 800 high the page has 728.
        QCOMPARE(rig.phone()->page()->height(), contentHeight - 72);
        auto song = Song::make({.id = "3", .title = "Canción"});
        PlaybackController::instance().queueNotifier.setValue({song});
        PlaybackController::instance().currentSongNotifier.setValue(song);
        QVERIFY(rig.phone()->miniPlayer());
        QCOMPARE(rig.phone()->miniPlayer()->config().currentSong, song);
        rig.phone()->miniPlayer()->config().onOpenFullPlayer();
        QVERIFY(rig.manager->isFullPlayerOpen());
        QVERIFY(rig.phone()->fullPlayer());
        // The two players exclude each other: opening the full one removes the bar, and closing it
        // brings the bar back.
        QVERIFY(!rig.phone()->miniPlayer());
        // Any place change closes the full player.
        await(rig.manager->_onTabChanged(4));
        QVERIFY(!rig.manager->isFullPlayerOpen());
        QVERIFY(!rig.phone()->fullPlayer());
        QVERIFY(rig.phone()->miniPlayer());
        // The heart follows the favourites list by id.
        QVERIFY(!rig.phone()->miniPlayer()->config().isFavorite);
        // Another object with the same id and a different title, so a comparison of pointers or
        // titles would leave the heart unset.
        FavoritesNotifier::notifier().setValue({Song::make({.id = "3", .title = "Otra copia"})});
        QVERIFY(rig.phone()->miniPlayer()->config().isFavorite);
    }

    void theLookAheadChecksTheCurrentSongAndTheNextTwoOnce() {
        Rig rig(QSize(420, 900), AppDisplayMode::mobile);
        SongList queue;
        // Ids no other case uses: a start left over from an earlier case may
        // still make its own song current, and the look-ahead matches by id.
        for (int i = 0; i < 5; ++i)
            queue << Song::make({.id = QString::number(701 + i), .mediaKey = "x", .title = QString("S%1").arg(i)});
        queue[3]->isPlayable = true;  // already known: not checked again
        QSignalSpy checks(rig.manager, &ScreenManager::lookAheadChecked);
        // Queue first, then the current song: the look-ahead finds the song's place in the queue
        // when the song becomes current.
        PlaybackController::instance().queueNotifier.setValue(queue);
        PlaybackController::instance().currentSongNotifier.setValue(queue[1]);
        // Two answers are expected: from 702 the look-ahead covers 702, 703 and 704, and 704 is
        // left out because its isPlayable is already known.
        QVERIFY(waitUntil([&] { return checks.count() >= 2; }));
        QCoreApplication::processEvents();
        // The first two answers are the look-ahead of this current song (a
        // song that cannot start may move the queue on, and its successor's
        // look-ahead answers after them).
        QStringList ids;
        for (int i = 0; i < 2; ++i) ids << checks.at(i).first().toString();
        // The answers may arrive in either order, so the ids are sorted before the comparison.
        ids.sort();
        QCOMPARE(ids, (QStringList{"702", "703"}));
        // 701 lies before the current song and 705 beyond the next two, so neither has been
        // examined.
        QVERIFY(!queue[0]->isPlayable.has_value());
        QVERIFY(!queue[4]->isPlayable.has_value());
        QVERIFY(queue[1]->isPlayable.has_value());
        // A song outside the queue examines nothing.
        checks.clear();
        PlaybackController::instance().currentSongNotifier.setValue(Song::make({.id = "99", .title = "Fuera"}));
        QCoreApplication::processEvents();
        QCOMPARE(checks.count(), 0);
    }

    void theFavouriteToggleRepublishesTheList() {
        QVERIFY(await(VexaService::create()->saveAuth(TestEnv::server().issueToken("2"), "2")));
        Rig rig(QSize(420, 900), AppDisplayMode::mobile);
        QVERIFY(rig.settled());
        auto song = Song::make({.id = "3", .title = "Canción"});
        // The first toggle adds the song and the second removes it: the direction comes from what
        // the list holds at the time, not from the caller.
        await(rig.manager->_toggleFavorite(song));
        const SongList after = FavoritesNotifier::notifier().value();
        QVERIFY(std::any_of(after.begin(), after.end(), [](const SongPtr& s) { return s->id == "3"; }));
        await(rig.manager->_toggleFavorite(song));
        const SongList removed = FavoritesNotifier::notifier().value();
        QVERIFY(std::none_of(removed.begin(), removed.end(), [](const SongPtr& s) { return s->id == "3"; }));
    }

    void aFavouriteToggleOnANonNumericIdSendsNothingAndSaysSo_data() {
        QTest::addColumn<QString>("id");
        // Two of the rows contain a digit: an id passes only if the whole text is a number, and a
        // match on part of it is not enough.
        QTest::newRow("path") << "../3";
        QTest::newRow("query") << "3?x=1";
        QTest::newRow("name") << "abc";
        QTest::newRow("empty") << "";
    }
    void aFavouriteToggleOnANonNumericIdSendsNothingAndSaysSo() {
        QFETCH(QString, id);
        QVERIFY(await(VexaService::create()->saveAuth(TestEnv::server().issueToken("2"), "2")));
        Rig rig(QSize(420, 900), AppDisplayMode::mobile);
        QVERIFY(rig.settled());
        // Only changes count: the shell may read the list meanwhile.
        auto changes = [] {
            int n = 0;
            for (const StandinRequest& r : TestEnv::server().requestsTo("/api/v3/usuario/favoritos*"))
                if (r.method != "GET") ++n;
            return n;
        };
        const int before = changes();
        await(rig.manager->_toggleFavorite(Song::make({.id = id, .title = "Canción"})));
        QCoreApplication::processEvents();
        QCOMPARE(changes(), before);
        QCOMPARE(rig.frame->snackBars()->currentText(), ScreenManager::invalidFavoriteIdMessage());
        QVERIFY(FavoritesNotifier::notifier().value().isEmpty());
    }

    void afterTheFirstFrameTheQueueAndTheMiniPlayerWindowComeBackOnce() {
        int queues = 0, windows = 0;
        AppHooks& hooks = AppHooks::instance();
        // A copy of all hooks, put back at the end, because the two lambdas refer to counters that
        // live only in this function.
        const AppHooks saved = hooks;
        hooks.restorePersistentQueue = [&queues]() -> QCoro::Task<void> {
            ++queues;
            co_return;
        };
        hooks.restoreMiniPlayerWindow = [&windows]() -> QCoro::Task<void> {
            ++windows;
            co_return;
        };
        {
            Rig rig(QSize(1280, 720), AppDisplayMode::pc);
            QTRY_VERIFY(rig.manager->persistentQueueStarted());
            // The window hook is waited for first and the queue count read directly afterwards: by
            // the time the window comes back, the queue hook has to have run.
            QTRY_COMPARE(windows, 1);
            QCOMPARE(queues, 1);
            // A resize rebuilds nothing of that work.
            rig.frame->resize(800, 700);
            QTRY_COMPARE(rig.manager->shell(), ScreenManager::Shell::Phone);
            // One more turn of the loop, so that a second call triggered by the new shell would be
            // counted.
            QCoreApplication::processEvents();
            QCOMPARE(queues, 1);
            QCOMPARE(windows, 1);
        }
        hooks = saved;
    }

    void aPressOnTheTopStripThatThePageLeavesDragsTheWindow() {
        Rig rig(QSize(420, 900), AppDisplayMode::mobile);
        QWidget* page = rig.phone()->page();
        // y = 40 lies below the strip and y = 10 inside it, so kDragStripHeight must stay above 10
        // and at most 40 for these two presses.
        QTest::mousePress(page, Qt::LeftButton, {}, QPoint(100, 40));
        QTest::mouseRelease(page, Qt::LeftButton, {}, QPoint(100, 40));
        QVERIFY(!rig.windowManager->calls.contains("startDragging"));
        QTest::mousePress(page, Qt::LeftButton, {}, QPoint(100, 10));
        QTest::mouseRelease(page, Qt::LeftButton, {}, QPoint(100, 10));
        QCOMPARE(rig.windowManager->calls.count("startDragging"), 1);
        QCOMPARE(rig.phone()->dragStrip()->height(), PhoneShellView::kDragStripHeight);
    }

    void railMenuExpandsTheRailWithLabels() {
        Rig rig(QSize(1600, 1000), AppDisplayMode::mobile);
        QVERIFY(rig.phone()->hasRail());
        QVERIFY(rig.phone()->navItem(3)->text().isEmpty());
        QTest::mouseClick(rig.phone()->railMenuButton(), Qt::LeftButton);
        QVERIFY(rig.manager->isRailExpanded());
        QCOMPARE(rig.phone()->navItem(5)->text(), QStringLiteral("Mi perfil"));
        // The expanded rail is 200 wide at scale 1; at a scale of 0.9, for example, the rounded
        // width is 180. The width may arrive later, hence the wait.
        const int expanded = int(std::lround(200 * rig.manager->_getScaleFactor()));
        QTRY_COMPARE(rig.phone()->rail()->width(), expanded);
    }

    void forcedOfflineNoticeText_data() {
        QTest::addColumn<bool>("hasResult");
        QTest::addColumn<bool>("slow");
        QTest::addColumn<int>("latencyMs");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("text");
        // With no probe result there is no latency or reason to name, so the values in this row do
        // not reach the text.
        QTest::newRow("no probe result") << false << false << 0 << ""
                                         << "Internet lento o sin respuesta. Se activo el modo offline.";
        // The slow flag chooses the wording: true names latency and reason, 6012 ms and
        // timeout_6s, while false in the next row leaves out the 1 ms and gives the reason alone.
        QTest::newRow("with latency and reason") << true << true << 6012 << "timeout_6s"
                                                 << "Internet lento (6012 ms, timeout_6s). Se activo el modo offline.";
        // A connection refused at once is no slow network.
        QTest::newRow("refused at once") << true << false << 1 << "SocketException"
                                         << "Sin conexión con el servidor (SocketException). Se activo el modo offline.";
    }
    void forcedOfflineNoticeText() {
        QFETCH(bool, hasResult);
        QFETCH(bool, slow);
        QFETCH(int, latencyMs);
        QFETCH(QString, reason);
        QFETCH(QString, text);
        std::optional<NetworkHealthResult> result;
        if (hasResult) result = NetworkHealthResult{false, slow, std::chrono::milliseconds(latencyMs), reason};
        QCOMPARE(ScreenManager::forcedOfflineNotice(result), text);
    }

    void anAutomaticOfflineSwitchQueuesBothNoticesInOrder() {
        Rig rig(QSize(1280, 720), AppDisplayMode::pc);
        QVERIFY(rig.desktop());
        // An open artist page is part of the setting: the switch changes the section beneath it
        // and must not close it.
        rig.desktop()->openArtist("Artista");
        SnackBarHost* snacks = rig.frame->snackBars();
        QSignalSpy shown(snacks, &SnackBarHost::shown);
        // Both the manager and the desktop shell react inside this call, the manager first. One
        // notice is shown and the other queued, which is why the queue holds 1 and not 2.
        QVERIFY(NetworkHealthService::instance().setOfflineOnlyState(true, false));
        QCOMPARE(snacks->currentText(), QStringLiteral("Internet lento o sin respuesta. Se activo el modo offline."));
        QCOMPARE(snacks->queuedCount(), 1);
        QCOMPARE(rig.manager->selectedIndex(), 3);
        QCOMPARE(rig.desktop()->section(), 3);
        QVERIFY(rig.desktop()->artistPage());  // stays on top
        // Hiding the shown notice brings up the queued one within the call, so the second text can
        // be read directly.
        snacks->hideCurrent();
        QCOMPARE(snacks->currentText(), DesktopShell::offlineNoticeText());
        QCOMPARE(shown.count(), 2);
    }

    void theDesktopShellKeepsOfflineRequestsOnTheLibrary_data() {
        QTest::addColumn<int>("requested");
        QTest::addColumn<int>("section");
        // Start, explore and search lead to the library, section 3, when requested offline; lists
        // and settings open as asked.
        QTest::newRow("start") << 0 << 3;
        QTest::newRow("explore") << 1 << 3;
        QTest::newRow("search") << 2 << 3;
        QTest::newRow("lists") << 4 << 4;
        QTest::newRow("settings") << 6 << 6;
    }
    void theDesktopShellKeepsOfflineRequestsOnTheLibrary() {
        QFETCH(int, requested);
        QFETCH(int, section);
        failProbes();
        Rig rig(QSize(1280, 720), AppDisplayMode::pc);
        QVERIFY(rig.settled());
        // The shell has to have moved to the library by itself first; otherwise the comparison
        // below might see that automatic move and not the answer to the request.
        QTRY_COMPARE(rig.desktop()->section(), 3);
        rig.desktop()->home()->config().onOpenSection(requested);
        QCOMPARE(rig.desktop()->section(), section);
    }

    void theDesktopShellSectionsAndArtistPage() {
        Rig rig(QSize(1280, 720), AppDisplayMode::pc);
        QVERIFY(rig.settled());
        DesktopShell* shell = rig.desktop();
        QVERIFY(!shell->home()->embeddedBody());
        QVERIFY(!shell->home()->config().title);
        shell->_openSection(3);
        QCOMPARE(shell->home()->shownTitle(), QStringLiteral("Mi música"));
        QCOMPARE(shell->home()->shownSubtitle(), QStringLiteral("Favoritos y descargas sincronizados"));
        auto* library = qobject_cast<MyMusicScreen*>(shell->home()->embeddedBody());
        QVERIFY(library && library->embedded());
        // The guarded pointer turns null when the screen is destroyed, which must have happened by
        // the time _openSection returns.
        QPointer<QWidget> before = library;
        shell->_openSection(4);
        QVERIFY(before.isNull());  // each section has its own screen
        shell->_openSection(9);
        QCOMPARE(shell->home()->shownTitle(), QStringLiteral("Vexa Rodiz"));
        QCOMPARE(shell->home()->shownSubtitle(), QString());
        // An artist page covers the shell until a section is opened.
        shell->home()->config().onOpenArtist("Artista");
        QVERIFY(shell->artistPage());
        QCOMPARE(shell->artistPage()->geometry(), shell->rect());
        QCOMPARE(shell->artistPage()->headerOffset(), 30.0);
        shell->_openSection(2);
        // The name is cleared at once, while the page widget may go on a later turn of the loop,
        // hence the waiting check after it.
        QVERIFY(!shell->artistName());
        QTRY_VERIFY(!shell->artistPage());
        // Its close button closes it too.
        shell->openArtist("Otro");
        QTest::mouseClick(shell->artistPage()->findChild<QAbstractButton*>("artistClose"), Qt::LeftButton);
        QVERIFY(!shell->artistName());
        // Opened from the player's artist link: the home behind is out of
        // Tab's reach, Escape from inside the page closes it and the home
        // comes back.
        shell->home()->config().onOpenArtist("Otro");
        QVERIFY(shell->artistPage());
        QVERIFY(!shell->home()->isVisible());
        // Focus has to be on the page or inside it for the next step, which sends Escape to
        // whatever widget has the focus.
        QVERIFY(shell->artistPage()->isAncestorOf(QApplication::focusWidget()) ||
                QApplication::focusWidget() == shell->artistPage());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(!shell->artistName());
        QTRY_VERIFY(!shell->artistPage());
        QVERIFY(shell->home()->isVisible());
    }

    void theDesktopShellLeavesExploreWhenItIsTurnedOff() {
        Rig rig(QSize(1280, 720), AppDisplayMode::pc);
        QVERIFY(rig.settled());
        rig.desktop()->_openSection(1);
        QVERIFY(qobject_cast<SocialExploreScreen*>(rig.desktop()->home()->embeddedBody()));
        QVERIFY(rig.settings->setExploreEnabled(false));
        // The desktop section may follow on a later turn, so it is waited for; on the phone shell
        // the place changes within the setter's call.
        QTRY_COMPARE(rig.desktop()->section(), 0);
    }

    void theSearchBoxOpensTheSearchSection() {
        Rig rig(QSize(1280, 720), AppDisplayMode::pc);
        QVERIFY(rig.settled());
        QTest::mouseClick(rig.desktop()->home()->searchBox(), Qt::LeftButton);
        QCOMPARE(rig.desktop()->section(), 2);
        QTest::mouseClick(rig.desktop()->home()->sectionButton(5), Qt::LeftButton);
        QCOMPARE(rig.desktop()->section(), 5);
    }
};

QTEST_MAIN(TestScreenManager)
#include "tst_screen_manager.moc"
