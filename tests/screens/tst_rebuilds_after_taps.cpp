// The client as it starts (its own services, hooks and deferred start-up,
// the accent following the cover of the song that plays) in a phone-sized
// window: a tap on a song card of Inicio and of Explorar starts a song whose
// cover colour is already known, so the accent changes inside the tap; the
// page is recoloured in place and keeps its scroll and focus. Then
// the economy shell's "Modo completo", which switches the display mode from
// inside its own click.
#include "core/service_registry.h"
#include "platform/http.h"
#include "main.h"
#include "platform/preferences_store.h"
#include "reproductores/full_player.h"
#include "reproductores/mini_player.h"
#include "reproductores/playback_controller.h"
#include "screens/desktop/desktop_shell.h"
#include "screens/desktop/economy_desktop_shell.h"
#include "screens/explorar_screen.h"
#include "screens/social_explore_screen.h"
#include "screens/home_screen.h"
#include "screens/home_strips.h"
#include "screens/screen_manager.h"
#include "services/network_health_service.h"
#include "services/window_layout_mode_controller.h"
#include "servicios/vexa_services.h"
#include "standin_catalogue.h"
#include "support/event_barrier.h"
#include "support/playback_rig.h"
#include "support/signed_in.h"
#include "support/test_env.h"
#include "theme/app_color_notifier.h"
#include "widgets/song_list_model.h"

#include <QAbstractButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

namespace {
// The stand-in user with a complete taste profile: the gate lets him in.
const QString kUser = QStringLiteral("5");

// Set while a synthesized input event is being delivered.
struct InsideEvent {
    bool active = false;
    bool destroyedInside = false;
    QObject context;  // the watches end with this record
    // Notes when `w` is destroyed while an event is being delivered.
    void watch(QObject* w) {
        QObject::connect(w, &QObject::destroyed, &context, [this] {
            if (active) destroyedInside = true;
        });
    }
};

// Several songs of the catalogue, each with its own cover.
Json mostPlayedAnswer() {
    Json songs = Json::array();
    for (const Json& s : TestEnv::server().catalogue().mostPlayedSongs(6)) songs.push_back(s);
    return Json{{"success", true}, {"canciones", songs}};
}
}  // namespace

class TestRebuildsAfterTaps : public QObject {
    Q_OBJECT
    PlaybackRig rig;
    QWidget* window = nullptr;

    std::shared_ptr<AppColorNotifier> colours() const { return ServiceRegistry::global().get<AppColorNotifier>(); }
    ScreenManager* manager() const { return window->findChild<ScreenManager*>(); }

    // The strip of song cards the row names, once it shows at least two.
    HorizontalStripView* strip(const QString& place) const {
        ScreenManager* m = manager();
        if (!m || !m->phoneShell()) return nullptr;
        QWidget* page = m->phoneShell()->page();
        HorizontalStripView* view = nullptr;
        if (place == QLatin1String("Inicio")) {
            if (auto* home = qobject_cast<HomeScreen*>(page)) view = home->carouselView(QStringLiteral("most"));
        } else if (auto* explore = page ? page->findChild<ExplorarScreen*>() : nullptr) {
            // The social place opens on its feed; the explore page is its second segment.
            if (auto* place = qobject_cast<SocialExploreScreen*>(page)) place->selectSegment(1);
            view = explore->trendsView();
        }
        if (!view || !view->isVisible() || !view->model() || view->model()->rowCount() < 2) return nullptr;
        return view;
    }

    SongPtr songOf(HorizontalStripView* view, int row) const {
        auto* model = qobject_cast<SongListModel*>(view->model());
        return model ? model->songAt(model->index(row, 0)) : nullptr;
    }

    // A left click in the middle of the card of `row`, through the view.
    void tap(HorizontalStripView* view, int row, InsideEvent* inside = nullptr) {
        const QRect card = view->visualRect(view->model()->index(row, 0));
        const QPoint at = card.topLeft() + QPoint(card.height() / 3, card.height() / 3);
        if (inside) inside->active = true;
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        if (inside) inside->active = false;
    }

    // Plays the card of `row` and waits until its cover colour is the accent.
    bool playAndWaitForAccent(const QString& place, int row) {
        HorizontalStripView* view = nullptr;
        if (!waitUntil([&] { return (view = strip(place)) != nullptr; }, 10000)) return false;
        const SongPtr song = songOf(view, row);
        if (!song) return false;
        const QString key = AppColorNotifier::coverKey(*song);
        tap(view, row);
        const bool ok = waitUntil([&] {
            const SongPtr current = PlaybackController::instance().currentSongNotifier.value();
            return current && current->id == song->id && colours()->cachedKeys().contains(key) &&
                   PlaybackController::instance().isPlayingNotifier.value();
        }, 10000);
        if (!ok) {
            const SongPtr current = PlaybackController::instance().currentSongNotifier.value();
            qWarning() << "tapped" << song->id << key << "current" << (current ? current->id : QString())
                       << colours()->cachedKeys() << PlaybackController::instance().isPlayingNotifier.value();
        }
        return ok;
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
        signInAs(VexaService::create(), kUser);
        window = new QWidget;
        window->resize(430, 932);
        window->show();
        QCOMPARE(app::start({}, window), 0);
        // The deferred start-up follows the cover, then gives the window its
        // desktop form; the phone size comes after that.
        QVERIFY(waitUntil([&] { return window->windowFlags().testFlag(Qt::FramelessWindowHint); }, 10000));
        QVERIFY(waitUntil([&] { return window->size() != QSize(430, 932); }, 10000));
        QVERIFY(colours()->automatic());
        window->resize(430, 932);
        const bool phone = waitUntil([&] { return manager() && manager()->shell() == ScreenManager::Shell::Phone; }, 10000);
        if (!phone)
            qWarning() << window->size() << manager() << (manager() ? int(manager()->shell()) : -1) << window->minimumSize();
        QVERIFY(phone);
    }
    void cleanupTestCase() {
        delete window;
        rig.tearDown();
    }

    void aTapThatRecoloursTheAccentLeavesItsListAlive_data() {
        QTest::addColumn<QString>("place");
        QTest::addColumn<int>("index");
        QTest::newRow("Inicio") << QStringLiteral("Inicio") << 0;
        QTest::newRow("Explorar") << QStringLiteral("Explorar") << 1;
    }
    void aTapThatRecoloursTheAccentLeavesItsListAlive() {
        QFETCH(QString, place);
        QFETCH(int, index);
        ScreenManager* m = manager();
        QVERIFY(m);
        await(m->_onTabChanged(index));
        QCOMPARE(m->selectedIndex(), index);
        // Two songs of the strip play once each, so both cover colours are
        // known; the first then plays again from a tap.
        QVERIFY(playAndWaitForAccent(place, 0));
        QVERIFY(playAndWaitForAccent(place, 1));
        HorizontalStripView* view = nullptr;
        QVERIFY(waitUntil([&] { return (view = strip(place)) != nullptr; }));
        const SongPtr first = songOf(view, 0);
        QSignalSpy accent(colours().get(), &NotifierBase::changed);
        InsideEvent inside;
        QPointer<QWidget> viewport = view->viewport();
        inside.watch(viewport);
        inside.watch(view);
        tap(view, 0, &inside);
        // The accent changed during the tap, yet the list lived through it.
        QCOMPARE(accent.count(), 1);
        QVERIFY(!inside.destroyedInside);
        QCOMPARE(PlaybackController::instance().currentSongNotifier.value()->id, first->id);
        // The page is recoloured in place, not built again: the same list
        // stays on screen.
        QVERIFY(drainPostedEvents());
        QVERIFY(!viewport.isNull());
        QCOMPARE(strip(place), view);
    }

    // Scrolled down, the page keeps its place, its scroll area and the
    // focused strip through three song changes, each with a new accent.
    void thePageKeepsItsPlaceThroughSongChanges_data() { aTapThatRecoloursTheAccentLeavesItsListAlive_data(); }
    void thePageKeepsItsPlaceThroughSongChanges() {
        QFETCH(QString, place);
        QFETCH(int, index);
        ScreenManager* m = manager();
        QVERIFY(m);
        await(m->_onTabChanged(index));
        HorizontalStripView* view = nullptr;
        QVERIFY(waitUntil([&] { return (view = strip(place)) != nullptr; }, 10000));
        // The page's own vertical scroller: the nearest scroll area around the strip.
        QScrollArea* scroller = nullptr;
        for (QWidget* w = view->parentWidget(); w && !scroller; w = w->parentWidget())
            scroller = qobject_cast<QScrollArea*>(w);
        QVERIFY(scroller);
        QVERIFY(waitUntil([&] { return scroller->verticalScrollBar()->maximum() > 120; }, 10000));
        scroller->verticalScrollBar()->setValue(120);
        view->setFocus(Qt::TabFocusReason);
        QVERIFY(view->hasFocus());
        const QPointer<QScrollArea> sameScroller(scroller);
        const QPointer<HorizontalStripView> sameView(view);
        SongList played;
        for (int row = 0; row < 3; ++row) played << songOf(view, row % view->model()->rowCount());
        QSignalSpy accent(colours().get(), &NotifierBase::changed);
        for (int row = 0; row < 3; ++row) {
            const SongPtr song = played[row];
            QVERIFY(song);
            await(PlaybackController::instance().playSong(song, row, SongList{song}));
            QVERIFY(waitUntil([&] {
                return colours()->cachedKeys().contains(AppColorNotifier::coverKey(*song));
            }, 10000));
            QVERIFY(drainPostedEvents());
        }
        QVERIFY(accent.count() >= 2);
        QVERIFY(!sameScroller.isNull());
        QVERIFY(!sameView.isNull());
        QCOMPARE(strip(place), view);
        QCOMPARE(scroller->verticalScrollBar()->value(), 120);
        QVERIFY(view->hasFocus());
    }

    // A tap on the mini player (on its cover) opens the full player, which
    // takes the mini player's place: the mini player goes after its tap.
    void theMiniPlayerGoesOnlyAfterTheTapThatOpensTheFullPlayer() {
        ScreenManager* m = manager();
        QVERIFY(m && m->phoneShell());
        if (!PlaybackController::instance().currentSongNotifier.value()) {
            const SongPtr song = Song::fromJson(*TestEnv::server().catalogue().song(1));
            await(PlaybackController::instance().playSong(song, 0, SongList{song}));
        }
        QVERIFY(PlaybackController::instance().currentSongNotifier.value());
        MiniPlayer* mini = nullptr;
        QVERIFY(waitUntil([&] { return (mini = m->phoneShell()->miniPlayer()) && mini->isVisible(); }));
        InsideEvent inside;
        inside.watch(mini);
        inside.active = true;
        QTest::mouseClick(mini, Qt::LeftButton, {}, QPoint(12, mini->height() / 2));
        inside.active = false;
        QVERIFY(!inside.destroyedInside);
        QVERIFY(m->isFullPlayerOpen());
        QVERIFY(waitUntil([&] { return m->phoneShell()->fullPlayer() && !m->phoneShell()->miniPlayer(); }));
        m->closeFullPlayer();
        QVERIFY(waitUntil([&] { return m->phoneShell()->miniPlayer() && !m->phoneShell()->fullPlayer(); }));
    }

    // The economy rail switches to the full desktop mode from a click of its
    // own button: the economy shell goes only after that click.
    void theEconomyRailSwitchesModeFromItsOwnClick() {
        window->resize(1100, 750);
        QVERIFY(WindowLayoutModeController::setMode(AppDisplayMode::economy));
        EconomyDesktopShell* economy = nullptr;
        QVERIFY(waitUntil([&] {
            ScreenManager* m = manager();
            economy = m ? qobject_cast<EconomyDesktopShell*>(m->shellWidget()) : nullptr;
            return economy && economy->isVisible();
        }, 10000));
        QAbstractButton* full = economy->railButton(QStringLiteral("Modo completo"));
        QVERIFY(full);
        InsideEvent inside;
        inside.watch(full);
        inside.watch(economy);
        inside.active = true;
        QTest::mouseClick(full, Qt::LeftButton);
        inside.active = false;
        QVERIFY(!inside.destroyedInside);
        QCOMPARE(WindowLayoutModeController::currentMode(), AppDisplayMode::pc);
        QVERIFY(waitUntil([&] {
            ScreenManager* m = manager();
            return m && qobject_cast<DesktopShell*>(m->shellWidget()) && m->shellWidget()->isVisible();
        }, 10000));
        // And back to economy and to the full mode again (the shells' lists
        // and their filters go each time).
        QVERIFY(WindowLayoutModeController::setMode(AppDisplayMode::economy));
        QVERIFY(waitUntil([&] {
            ScreenManager* m = manager();
            return m && qobject_cast<EconomyDesktopShell*>(m->shellWidget());
        }, 10000));
        QVERIFY(WindowLayoutModeController::setMode(AppDisplayMode::pc));
        QVERIFY(waitUntil([&] {
            ScreenManager* m = manager();
            return m && qobject_cast<DesktopShell*>(m->shellWidget());
        }, 10000));
    }
};

QTEST_MAIN(TestRebuildsAfterTaps)
#include "tst_rebuilds_after_taps.moc"
