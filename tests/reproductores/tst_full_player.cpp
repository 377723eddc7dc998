/*
 * Drives the full player as a user would, with real widgets in a shown window, the shared
 * PlaybackController and a test server behind it. Before a test runs, `init` clears stored state
 * and starts songs 1 to 3 from the first. A test then stores the skin it wants, builds a PlayerRig
 * and waits, because the player reads that preference after it is constructed. From there it sends
 * mouse, key and wheel events or calls the player's own handlers, and checks the widgets, the
 * controller's notifiers, the preferences or the saved queue. State that outlives a test has to be
 * put back by `init`, `cleanup` or a scope guard.
 */
#include "core/app_frame.h"
#include "core/service_registry.h"
#include "interfaces/shuffle_one_shot_button.h"
#include "interfaces/skin_gd.h"
#include "interfaces/skin_aero.h"
#include "interfaces/skin_cyberpunk.h"
#include "interfaces/skin_cat_paw.h"
#include "interfaces/skin_modern.h"
#include "interfaces/skin_myspace.h"
#include "interfaces/skin_mystic.h"
#include "interfaces/skin_mobile_focus.h"
#include "interfaces/skin_vhs.h"
#include "interfaces/skin_w7a.h"
#include "interfaces/skin_wmp.h"
#include "interfaces/player_skins.h"
#include "platform/json.h"
#include "platform/preferences_store.h"
#include "reproductores/artist_links_line.h"
#include "reproductores/full_player.h"
#include "reproductores/playback_controller.h"
#include "services/cola_reproduccion_service.h"
#include "services/liquid_glass_controller.h"
#include "services/window_layout_mode_controller.h"
#include "servicios/settings_notifier.h"
#include "servicios/vexa_services.h"
#include "support/event_barrier.h"
#include "support/grab_contrast.h"
#include "support/playback_fixtures.h"
#include "support/playback_rig.h"
#include "support/grab_contrast.h"
#include "support/pull_gestures.h"
#include "support/signed_in.h"
#include "support/test_env.h"
#include "theme/app_color_notifier.h"
#include "utils/app_directories.h"
#include "widgets/progress_bar.h"
#include "widgets/pull_to_refresh.h"
#include "widgets/queue_list_model.h"
#include "widgets/snack_bar_host.h"
#include "widgets/song_swipe_actions.h"
#include "widgets/synced_lyrics_view.h"

#include <QAccessible>
#include <QFile>
#include <QPainter>
#include <QScopeGuard>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QTextDocument>
#include <QAbstractButton>
#include "widgets/audio_quality_badge.h"
#include <QtTest>

using playback_fixtures::songs;

namespace {
// Reduces a list to its ids, in order, so that a whole queue is compared in one QCOMPARE with a
// readable order. Entries are dereferenced, so the list must hold no null song.
QStringList idsOf(const SongList& list) {
    QStringList out;
    for (const SongPtr& s : list) out << s->id;
    return out;
}

// A window like the app's (navigator and snack bars) with the full player
// over it, fed from the controller the way the phone shell feeds it.
struct PlayerRig {
    // Declared before the frame and so destroyed after it: the services outlive the widgets that
    // were attached to them.
    ServiceRegistry registry;
    std::unique_ptr<AppFrame> frame;
    // The frame is the player's parent and may delete it first. A QPointer turns null then, which
    // keeps the destructor's delete from running twice.
    QPointer<FullPlayer> player;
    // Counts the calls of onClose, so that a test can tell one close from none or from two.
    int closes = 0;
    // Songs handed to onSongTap. The rig records them and plays nothing, so a tap on the queue
    // leaves the controller as it was.
    QList<SongPtr> taps;

    // `glass` is the state the glass controller starts with. Tests that switch the card later go
    // through the registry to the same controller.
    explicit PlayerRig(QSize size = QSize(420, 800), bool glass = false) {
        registry.addInstance(std::make_shared<SettingsNotifier>());
        registry.addInstance(std::make_shared<LiquidGlassController>(glass));
        registry.addInstance(std::make_shared<AppColorNotifier>());
        frame = std::make_unique<AppFrame>();
        // The player below gets just a config and its parent, so the frame has to carry the
        // services before the player is built on it.
        registry.attachTo(frame.get());
        frame->resize(size);
        frame->show();
        player = new FullPlayer(config(), frame.get());
        // The player is placed by hand over the frame. A test that resizes the frame sets this
        // geometry again, or the player would keep its old size.
        player->setGeometry(frame->rect());
        player->show();
        // One pass of the event loop, so that the show and resize events are handled before a test
        // looks. It may also let the player begin or finish what it does after construction, such
        // as reading its preference.
        QCoreApplication::processEvents();
    }
    // The player goes first, while the frame, the services and the counters its callbacks write to
    // still exist. The test of a volume changed just before closing depends on the player's
    // destructor running here.
    ~PlayerRig() {
        delete player;
        frame.reset();
    }
    // Takes a snapshot of the controller's song and queue at the moment of the call. After the
    // controller has moved on, a test passes a new `config()` to setConfig to bring the player up
    // to date. Fields not set here keep their defaults.
    FullPlayer::Config config() {
        PlaybackController& c = PlaybackController::instance();
        FullPlayer::Config cfg;
        cfg.currentSong = c.currentSongNotifier.value();
        cfg.queue = c.queueNotifier.value();
        // Both callbacks capture the rig itself, so a player built from this config must not
        // outlive it.
        cfg.onClose = [this] { ++closes; };
        cfg.onSongTap = [this](SongPtr s) { taps << s; };
        // The same user that `seedHistory` signs in and reports plays for, so the history that is
        // loaded is the seeded one.
        cfg.userId = QStringLiteral("1");
        return cfg;
    }
};

// Two songs of history on the server for user 1, signed in.
bool seedHistory() {
    auto api = VexaService::create();
    signInAs(api, QStringLiteral("1"));
    // Reported one after the other, and the history lists the latest first: song 5 ends up above
    // song 4. The first report that fails stops the seeding, and the caller's QVERIFY then ends
    // the test.
    for (const char* id : {"4", "5"})
        if (!await(api->reportarInicioReproduccion(id, "1", 1000, 0))) return false;
    return true;
}

// Opens a panel tab of the player's skin and answers its list once it shows
// rows (null when it does not).
QListView* shownPanelList(PlayerRig& r, int tab, const QString& name) {
    // Works with the modern look alone. With another skin showing, the cast gives null and so does
    // the function.
    auto* skin = qobject_cast<ModernSkin*>(r.player->skinView());
    if (!skin) return nullptr;
    skin->showTab(tab);
    QListView* list = nullptr;
    // Once the panel has slid in and shows rows.
    waitUntil([&] {
        // Looked up again on each poll, since the panel may not exist yet or may have been
        // replaced since the last look. A sliding panel does not count, as its rows are still
        // moving and a click would miss them.
        list = skin->panel() ? skin->panel()->findChild<QListView*>(name) : nullptr;
        return !skin->isSliding() && list && list->isVisible() && list->model()->rowCount() > 0;
    });
    // Checked once more because the wait can also end by running out of time, with a list found
    // but still without rows.
    return list && list->model()->rowCount() > 0 ? list : nullptr;
}

// Drags from `from` of `on` sideways by `dx` and lets go, as a finger would.
void dragSideways(QWidget* on, QPoint from, int dx) {
    // Positions are in the coordinates of `on`. The moves go in steps of 20 px and the release
    // lands on the full distance: for a `dx` of -160 there are eight moves, from -20 to -160,
    // while for 30 there is one move at 20 and then the release at 30.
    QTest::mousePress(on, Qt::LeftButton, {}, from);
    const int step = dx > 0 ? 20 : -20;
    for (int d = step; std::abs(d) <= std::abs(dx); d += step) {
        const QPointF at(from.x() + d, from.y());
        // Built by hand so that the move says the left button is still held. Without that a
        // handler would see a hovering mouse and not a drag.
        QMouseEvent move(QEvent::MouseMove, at, on->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(on, &move);
    }
    QTest::mouseRelease(on, Qt::LeftButton, {}, QPoint(from.x() + dx, from.y()));
}

// Drags a row of `list` sideways by `dx` and lets go.
void swipeRow(QListView* list, const QModelIndex& index, int dx) {
    // visualRect is in the viewport's coordinates, so the events go to the viewport and not to the
    // list. The row must be scrolled into view, or its centre lies outside.
    dragSideways(list->viewport(), list->visualRect(index).center(), dx);
}

// Plays song 4 with the artists `names`, before songs 1 to 3.
void playSongWithArtists(const QStringList& names) {
    // Song 4 takes the place of the first entry, so the queue becomes 4, 2, 3 with song 4 playing.
    // Call it before building the rig: the rig's config copies the current song when it is made.
    SongList queue = songs({"1", "2", "3"});
    Song::Init i;
    i.id = QStringLiteral("4");
    i.title = QStringLiteral("Canción 4");
    i.mediaKey = AppApiConfig::serviceBaseUrl() + QStringLiteral("/media/canciones/4.mp3");
    i.artist_es = names;
    queue[0] = Song::make(i);
    await(PlaybackController::instance().playSong(queue[0], 0, queue));
}

// The controls under `iface` as the accessibility tree shows them: named
// with their role, their boxes clipped to what their parents show.
QList<std::pair<QString, QRect>> accessibleControls(QAccessibleInterface* iface, const QRect& clip) {
    // Roles that take a tap or a key by their nature. What has another role is still counted below
    // when it can take the focus, which catches focusable text.
    static const QSet<QAccessible::Role> roles{QAccessible::Button,      QAccessible::CheckBox, QAccessible::RadioButton,
                                               QAccessible::PageTab,     QAccessible::Slider,   QAccessible::List,
                                               QAccessible::Table,       QAccessible::Tree,     QAccessible::ComboBox,
                                               QAccessible::Link,        QAccessible::SpinBox,  QAccessible::ButtonMenu,
                                               QAccessible::ButtonDropDown, QAccessible::EditableText};
    QList<std::pair<QString, QRect>> out;
    // A widget without an accessible interface yields an empty list. Callers check that the list
    // is not empty, so that a missing tree does not pass as one without overlaps.
    if (!iface) return out;
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface* child = iface->child(i);
        if (!child) continue;
        const QAccessible::State st = child->state();
        // An invisible or off-screen node is dropped with all that is under it.
        if (st.invisible || st.offscreen) continue;
        // Accessible rectangles are in screen coordinates, so `clip` has to be as well. Cutting
        // the box to the parent's visible part keeps rows scrolled out of a list or controls cut
        // by a panel from counting at their full size.
        const QRect box = child->rect() & clip;
        if (box.isEmpty()) continue;
        if (roles.contains(child->role()) || st.focusable) {
            // A control is reported as one box and its children are not visited: a list counts as
            // a whole and not once per row. The role's number goes into the name to help find the
            // control when a check fails.
            out << std::pair{QStringLiteral("%1 (role %2)").arg(child->text(QAccessible::Name)).arg(int(child->role())), box};
            continue;
        }
        // A plain container is not reported. Its clipped box becomes the clip for its children, so
        // the cut grows tighter with the depth.
        out << accessibleControls(child, box);
    }
    return out;
}

// The queue is taken by value, because a coroutine keeps its parameters in its own frame: the list
// lives across the co_await even when the caller passed a temporary. `index` must lie inside the
// queue, as it is read without a check.
QCoro::Task<void> startQueue(SongList queue, int index) {
    co_await PlaybackController::instance().playSong(queue[index], index, queue);
}

// Reads the queue as it lies on disk and not as the controller holds it, which shows that an order
// was really saved. A file that cannot be opened or parsed, or that has no "queue" array, gives an
// empty list. Ids may be stored as text or as numbers: both "2" and 2 come out as "2".
QStringList savedQueueIds() {
    QFile f(QueueService::instance()._getFilePath().value());
    if (!f.open(QIODevice::ReadOnly)) return {};
    const std::optional<Json> doc = json::parse(f.readAll());
    QStringList ids;
    if (doc && doc->is_object() && doc->contains("queue") && (*doc)["queue"].is_array())
        for (const Json& s : (*doc)["queue"])
            ids << (s["id"].is_string() ? QString::fromStdString(s["id"].get<std::string>()) : QString::fromStdString(s["id"].dump()));
    return ids;
}
}  // namespace

// Qt Test runs the private slots in turn and calls a slot once per row of its `_data` partner,
// with `init` before and `cleanup` after each call. One PlaybackRig serves them all, set up and
// torn down around each call.
class TestFullPlayer : public QObject {
    Q_OBJECT
    PlaybackRig rig;

private Q_SLOTS:
    // Runs once before the first test, so the server is up before any `init` needs it.
    void initTestCase() { TestEnv::server(); }
    // The order matters. Stored state is cleared first, then the music folder is set, then the
    // queue service is reset, and only then does playback start. Setting the folder here also
    // undoes the test that points it at a place that cannot be created.
    void init() {
        TestEnv::resetAll();
        AppDirectories::setMusicDirectory(TestEnv::dir() + QStringLiteral("/datos"));
        QueueService::resetForTests();
        QVERIFY(rig.setUp());
        // The starting point that many tests count on: three rows in the queue, song 1 current at
        // index 0.
        await(startQueue(songs({"1", "2", "3"}), 0));
    }
    // Called after a failed test too, so the playback rig is taken down even when a QVERIFY
    // returned early.
    void cleanup() { rig.tearDown(); }

    void skinChoice_data() {
        // Optional, so that a row can leave the key unwritten, which is another case than a stored
        // value.
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<PlayerSkin>("expected");
        QTest::newRow("absent") << std::optional<QString>() << PlayerSkin::modern;
        QTest::newRow("empty") << std::optional<QString>(QString()) << PlayerSkin::modern;
        QTest::newRow("unknown") << std::optional<QString>(QStringLiteral("neon")) << PlayerSkin::modern;
        // Member names are matched exactly. "Cyber" differs from "cyber" in one letter's case and
        // so gives the default, as do the label and the prefixed form further down.
        QTest::newRow("letter case") << std::optional<QString>(QStringLiteral("Cyber")) << PlayerSkin::modern;
        QTest::newRow("known") << std::optional<QString>(QStringLiteral("cyber")) << PlayerSkin::cyber;
        QTest::newRow("last member") << std::optional<QString>(QStringLiteral("mobileFocus")) << PlayerSkin::mobileFocus;
        QTest::newRow("media player") << std::optional<QString>(QStringLiteral("wmp")) << PlayerSkin::wmp;
        QTest::newRow("vhs") << std::optional<QString>(QStringLiteral("noventas")) << PlayerSkin::noventas;
        QTest::newRow("level run") << std::optional<QString>(QStringLiteral("gd")) << PlayerSkin::gd;
        QTest::newRow("glass desktop") << std::optional<QString>(QStringLiteral("w7a")) << PlayerSkin::w7a;
        QTest::newRow("frosted sky") << std::optional<QString>(QStringLiteral("aero")) << PlayerSkin::aero;
        QTest::newRow("label, not a member") << std::optional<QString>(QStringLiteral("Mystic")) << PlayerSkin::modern;
        QTest::newRow("text form") << std::optional<QString>(QStringLiteral("PlayerSkin.gd")) << PlayerSkin::modern;
        QTest::newRow("profile page") << std::optional<QString>(QStringLiteral("mys")) << PlayerSkin::mys;
        QTest::newRow("castle hall") << std::optional<QString>(QStringLiteral("medieval")) << PlayerSkin::medieval;
        QTest::newRow("cat cafe") << std::optional<QString>(QStringLiteral("gatos")) << PlayerSkin::gatos;
    }
    void skinChoice() {
        QFETCH(std::optional<QString>, stored);
        QFETCH(PlayerSkin, expected);
        // Stored before any player exists, as the player reads the key once it has been built.
        if (stored) QVERIFY(PreferencesStore::instance().setString(FullPlayer::kSkinKey, *stored));
        // The rig's own player has already been through a pass of the event loop and may have read
        // the preference. The second player below is examined before any events run, which is the
        // one moment when the state before the read can be seen.
        PlayerRig r;
        // Until the preference is read the first frame shows the default look.
        auto* p = new FullPlayer(r.config(), r.frame.get());
        QCOMPARE(p->skin(), PlayerSkin::modern);
        QVERIFY(!p->skinRead());
        // Connected before the event loop runs again, so the signal cannot slip by between the
        // checks above and the wait.
        QSignalSpy chosen(p, &FullPlayer::skinChosen);
        QVERIFY(chosen.wait(2000));
        QCOMPARE(p->skin(), expected);
        // The stored member's view replaces the first one.
        auto* view = qobject_cast<SkinView*>(p->skinView());
        QVERIFY(view);
        // The player keeps the stored member, while the view tells which one it draws. shownMember
        // maps the first to the second, so the comparison goes through it.
        QCOMPARE(view->member(), player_skins::shownMember(expected));
        // Checks the class as well as the member the view reports. What is not named in this chain
        // is expected to be the modern look, so a data row for another skin with a view of its own
        // needs a branch here too.
        if (expected == PlayerSkin::wmp) QVERIFY(qobject_cast<WmpSkin*>(view));
        else if (expected == PlayerSkin::noventas) QVERIFY(qobject_cast<VhsSkin*>(view));
        else if (expected == PlayerSkin::mobileFocus) QVERIFY(qobject_cast<MobileFocusSkin*>(view));
        else if (expected == PlayerSkin::gd) QVERIFY(qobject_cast<GeometryDashSkin*>(view));
        else if (expected == PlayerSkin::w7a) QVERIFY(qobject_cast<Win7Skin*>(view));
        else if (expected == PlayerSkin::aero) QVERIFY(qobject_cast<AeroSkin*>(view));
        else if (expected == PlayerSkin::cyber) QVERIFY(qobject_cast<CyberpunkSkin*>(view));
        else if (expected == PlayerSkin::mys) QVERIFY(qobject_cast<MySpaceSkin*>(view));
        else if (expected == PlayerSkin::medieval) QVERIFY(qobject_cast<MysticSkin*>(view));
        else if (expected == PlayerSkin::gatos) QVERIFY(qobject_cast<CatPawSkin*>(view));
        else QVERIFY(qobject_cast<ModernSkin*>(view));
        // Deleted before the rig, since its callbacks point into the rig. Had a check above
        // returned early, the frame would delete it as its child.
        delete p;
    }

    // A hand-edited value of another type is no member name: the default look.
    void skinStoredAsNumber() {
        QVERIFY(PreferencesStore::instance().setInt(FullPlayer::kSkinKey, 3));
        PlayerRig r;
        // Needed for the check to mean anything: the look is modern before the read as well, so
        // without the wait the test would pass whatever the stored number did.
        QVERIFY(waitUntil([&] { return r.player->skinRead(); }));
        QCOMPARE(r.player->skin(), PlayerSkin::modern);
        QVERIFY(qobject_cast<ModernSkin*>(r.player->skinView()));
    }

    // Switching the glass card on or off reshapes the skin that shows: the
    // same view keeps its open lyrics panel (one, never two) and takes the
    // card's rounded corners, or drops them.
    void glassToggleKeepsTheSkinAndItsPanel() {
        QVERIFY(PreferencesStore::instance().setString(FullPlayer::kSkinKey, QStringLiteral("wmp")));
        PlayerRig r;
        QVERIFY(waitUntil([&] { return qobject_cast<WmpSkin*>(r.player->skinView()) != nullptr; }));
        // A QPointer and not a plain pointer, because a new view could be given the address of a
        // deleted one. It turns null if the view is deleted, and the loop checks for that before
        // comparing addresses.
        QPointer<WmpSkin> skin(qobject_cast<WmpSkin*>(r.player->skinView()));
        skin->showTab(SkinPanelHost::Lyrics);
        QPointer<QWidget> lyrics = skin->panel();
        QVERIFY(lyrics);
        QVERIFY(waitUntil([&] { return lyrics->isVisible(); }));
        // The rig starts without the card, so the corners begin square. The loop then goes on and
        // off again, which covers both directions and ends where it began.
        QCOMPARE(skin->clipRadius(), 0);
        auto glass = r.registry.get<LiquidGlassController>();
        for (bool on : {true, false}) {
            glass->setEnabled(on);
            // The change reaches the player through the event loop, so posted events are handled
            // before looking.
            QVERIFY(drainPostedEvents());
            QCOMPARE(r.player->hasGlassCard(), on);
            QVERIFY(skin);
            QCOMPARE(r.player->skinView(), skin.data());
            QCOMPARE(skin->clipRadius(), on ? 24 : 0);
            QCOMPARE(skin->currentTab(), int(SkinPanelHost::Lyrics));
            QCOMPARE(skin->panel(), lyrics.data());
            QVERIFY(lyrics && lyrics->isVisible());
            // Counts hidden views too, so a second lyrics panel left behind under the first would
            // be found.
            QCOMPARE(r.player->findChildren<SyncedLyricsView*>().size(), 1);
        }
    }

    // The lyric lines are sized by the window the player fills: on a phone
    // the lyrics panel is a wide, short box, yet the lines keep the portrait
    // sizes (active line 28, translation under the line's size).
    void lyricSizesFollowWindow_data() {
        // `line` and `active` are the sizes of an ordinary and of the current lyric line, and the
        // other two belong to the translation under each.
        QTest::addColumn<QSize>("window");
        QTest::addColumn<double>("line");
        QTest::addColumn<double>("active");
        QTest::addColumn<double>("translation");
        QTest::addColumn<double>("activeTranslation");
        // The player's room in the phone shell at 430 x 932 (under the title
        // bar, over the bottom bar), and a narrow phone's.
        QTest::newRow("phone 430 x 838") << QSize(430, 838) << 14.0 << 28.0 << 10.0 << 14.0;
        QTest::newRow("narrow phone 360 x 706") << QSize(360, 706) << 12.0 << 18.0 << 9.0 << 12.0;
        QTest::newRow("landscape 1280 x 720") << QSize(1280, 720) << 18.0 << 40.0 << 16.0 << 24.0;
    }
    void lyricSizesFollowWindow() {
        QFETCH(QSize, window);
        QFETCH(double, line);
        QFETCH(double, active);
        QFETCH(double, translation);
        QFETCH(double, activeTranslation);
        QVERIFY(PreferencesStore::instance().setString(FullPlayer::kSkinKey, QStringLiteral("modern")));
        PlayerRig r(window);
        QVERIFY(waitUntil([&] { return r.player->skinRead(); }));
        // Fetched after the read, because reading the preference can replace the view that was
        // built first.
        auto* skin = qobject_cast<ModernSkin*>(r.player->skinView());
        QVERIFY(skin);
        skin->showTab(SkinPanelHost::Lyrics);
        SyncedLyricsView* view = nullptr;
        // Waits for a width as well as for visibility, since the sizes asked for below belong to a
        // view that has been laid out.
        QVERIFY(waitUntil([&] {
            view = r.player->findChild<SyncedLyricsView*>();
            return view && view->isVisible() && view->width() > 0;
        }));
        qInfo() << "lyrics panel" << view->size() << "in" << window;
        // Makes sure the portrait rows test what they are meant to: the panel's own shape is wider
        // than high, so sizes chosen by the panel would come out as the landscape ones.
        if (window.width() < window.height())
            QVERIFY2(view->width() > view->height(), "the phone's lyrics panel is a wide box");
        const synced_lyrics::FontSizes sizes = view->linesArea()->fontSizes();
        QCOMPARE(sizes.line, line);
        QCOMPARE(sizes.activeLine, active);
        QCOMPARE(sizes.translation, translation);
        QCOMPARE(sizes.activeTranslation, activeTranslation);
        // Follows from the exact values of the present rows. It holds the rule that a translation
        // is smaller than its line for rows added later.
        QVERIFY(sizes.translation < sizes.line);
        QVERIFY(sizes.activeTranslation < sizes.activeLine);
        // A window resized later changes the sizes with it.
        r.frame->resize(QSize(1280, 720));
        r.player->setGeometry(r.frame->rect());
        // The skin and the lyrics view are looked up anew on each poll, because the change to the
        // wide layout can swap the panel. 40 is the active size of the landscape row. For that row
        // itself the window does not change, and the wait ends at once.
        const bool resized = waitUntil([&] {
            // The wide layout starts on the cover: open the lyrics again.
            if (auto* wide = qobject_cast<ModernSkin*>(r.player->skinView()); wide && wide->currentTab() != SkinPanelHost::Lyrics)
                wide->showTab(SkinPanelHost::Lyrics);
            auto* shown = r.player->findChild<SyncedLyricsView*>();
            return shown && shown->linesArea()->fontSizes().activeLine == 40.0;
        });
        QVERIFY2(resized, qPrintable(QStringLiteral("player %1x%2, views %3")
                                         .arg(r.player->width())
                                         .arg(r.player->height())
                                         .arg(r.player->findChildren<SyncedLyricsView*>().size())));
    }

    // Between the time labels the seek row shows the player's own
    // background: above and below the waveform's bars nothing darker is
    // drawn than beside the labels.
    void nothingDarkUnderTheWaveform_data() {
        QTest::addColumn<QString>("skin");
        QTest::addColumn<QSize>("window");
        QTest::addColumn<bool>("glass");
        QTest::newRow("phone") << "modern" << QSize(430, 838) << false;
        QTest::newRow("phone, glass card") << "modern" << QSize(430, 838) << true;
        QTest::newRow("landscape") << "modern" << QSize(1280, 720) << false;
        QTest::newRow("media player skin, phone") << "wmp" << QSize(430, 838) << false;
    }
    void nothingDarkUnderTheWaveform() {
        QFETCH(QString, skin);
        QFETCH(QSize, window);
        QFETCH(bool, glass);
        QVERIFY(PreferencesStore::instance().setString(FullPlayer::kSkinKey, skin));
        PlayerRig r(window, glass);
        QVERIFY(waitUntil([&] { return r.player->skinRead(); }));
        LoopableProgressBar* row = nullptr;
        QVERIFY(waitUntil([&] {
            // Cleared on each poll so that no pointer from an earlier round is kept. The width of
            // more than 100 px leaves out small or not yet laid out bars. If several qualify, the
            // last one found is used.
            row = nullptr;
            for (LoopableProgressBar* b : r.player->findChildren<LoopableProgressBar*>())
                if (b->isVisible() && b->width() > 100) row = b;
            return row != nullptr;
        }));
        // Lets the last layout and paint requests through, so that the grab shows the finished
        // row.
        QVERIFY(drainPostedEvents());
        ProgressBar* bar = row->progressBar();
        const QImage shot = r.player->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        // The grab is in device pixels and widget positions are not: at a ratio of 2, the point
        // (10, 20) of the player is pixel (20, 40) of the shot.
        const qreal dpr = shot.devicePixelRatio();
        // Takes a point in a widget's own coordinates, maps it to the player, which is what was
        // grabbed, and then to the pixel.
        auto at = [&](QWidget* w, QPoint p) {
            const QPoint g = w->mapTo(r.player.data(), p);
            return QColor(shot.pixel(int(g.x() * dpr), int(g.y() * dpr)));
        };
        QLabel* elapsed = bar->elapsedLabel();
        SeekSlider* slider = bar->slider();
        // Two rows near the slider's upper and lower edge, where the bars leave the background
        // free. With a slider 40 px high these are 2 and 37.
        for (int y : {2, slider->height() - 3}) {
            const QColor beside = at(elapsed, QPoint(2, y));
            for (double f : {0.1, 0.5, 0.9}) {
                // Between two bars of the waveform as well as over them.
                const QColor under = at(slider, QPoint(int(slider->width() * f), y));
                // Lightness runs from 0 to 255 and 12 steps are allowed for smooth drawing. With
                // 60 beside the labels, 48 between them still passes and 47 fails. A lighter pixel
                // passes, as just a dark one is looked for.
                QVERIFY2(under.lightness() + 12 >= beside.lightness(),
                         qPrintable(QStringLiteral("y %1 at %2: %3 beside the labels, %4 between them")
                                        .arg(y)
                                        .arg(f)
                                        .arg(beside.name(), under.name())));
            }
        }
    }

    // Effects off: the clock stands and nothing repaints on its account.
    void effectsOffStopClock() {
        QVERIFY(PreferencesStore::instance().setString(FullPlayer::kSkinKey, QStringLiteral("wmp")));
        PlayerRig r;
        r.registry.get<SettingsNotifier>()->enableFullEffects = false;
        QVERIFY(waitUntil([&] { return qobject_cast<WmpSkin*>(r.player->skinView()) != nullptr; }));
        // A new config makes the player read the setting again, and the clock is told on that
        // occasion. The same is done below after effects are switched back on.
        r.player->setConfig(r.config());
        QVERIFY(!r.player->skinClock()->isEnabled());
        QVERIFY(!r.player->skinClock()->isRunning());
        const int frames = r.player->skinClock()->framesEmitted();
        // Advances the clock by hand in place of waiting. A clock that is off must emit no frame
        // even then, so the count has to stay as it was.
        r.player->skinClock()->step(500);
        QCOMPARE(r.player->skinClock()->framesEmitted(), frames);
        r.registry.get<SettingsNotifier>()->enableFullEffects = true;
        r.player->setConfig(r.config());
        QVERIFY(r.player->skinClock()->isEnabled());
    }

    // One setConfig gives one rebuild, and the new values reach both the player's record and the
    // skin's own copy of it.
    void recordIsRebuiltOnEveryConfig() {
        PlayerRig r;
        // Connected after the rig is built, so the rebuilds of the construction are not counted.
        // No events run before the count is read either, so the single rebuild is the one made by
        // setConfig itself.
        QSignalSpy rebuilt(r.player.data(), &FullPlayer::rebuilt);
        FullPlayer::Config cfg = r.config();
        cfg.position = 42000;
        cfg.duration = 180000;
        cfg.isPlaying = true;
        cfg.repeatMode = RepeatMode::one;
        r.player->setConfig(cfg);
        QCOMPARE(rebuilt.count(), 1);
        QCOMPARE(r.player->skinData().position, 42000);
        QCOMPARE(r.player->skinData().repeatMode, RepeatMode::one);
        QCOMPARE(r.player->skinData().song->id, QStringLiteral("1"));
        auto* skin = qobject_cast<ModernSkin*>(r.player->skinView());
        QVERIFY(skin);
        QCOMPARE(skin->data().position, 42000);
        QVERIFY(r.player->qualityBadge());
        QVERIFY(r.player->radioButtons());
        QVERIFY(!r.player->hasGlassCard());
        // A second rig beside the first, on the same controller but with services of its own: its
        // glass card does not touch the first player.
        PlayerRig glass(QSize(420, 800), true);
        QVERIFY(glass.player->hasGlassCard());
    }

    // The quality chip keeps clear of what a skin draws at the top: the
    // VHS strip, the focus look's side panel, the level-run cover frame and
    // tab strip. Checked on the chip as laid and drawn, after its details
    // (and so its width) arrived.
    void theQualityChipKeepsClearOfTheSkin_data() {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QSize>("size");
        QTest::newRow("vhs portrait") << QStringLiteral("noventas") << QSize(430, 932);
        QTest::newRow("vhs landscape") << QStringLiteral("noventas") << QSize(880, 600);
        QTest::newRow("focus landscape") << QStringLiteral("mobileFocus") << QSize(880, 600);
        QTest::newRow("focus wide") << QStringLiteral("mobileFocus") << QSize(1600, 1000);
        QTest::newRow("level run portrait") << QStringLiteral("gd") << QSize(430, 932);
        QTest::newRow("level run landscape") << QStringLiteral("gd") << QSize(880, 600);
        QTest::newRow("desktop portrait") << QStringLiteral("w7a") << QSize(430, 932);
        QTest::newRow("desktop landscape") << QStringLiteral("w7a") << QSize(880, 600);
        QTest::newRow("desktop wide") << QStringLiteral("w7a") << QSize(1280, 720);
        QTest::newRow("profile portrait") << QStringLiteral("mys") << QSize(430, 932);
        QTest::newRow("profile landscape") << QStringLiteral("mys") << QSize(880, 600);
        QTest::newRow("profile wide") << QStringLiteral("mys") << QSize(1280, 720);
        QTest::newRow("cat cafe portrait") << QStringLiteral("gatos") << QSize(430, 932);
        QTest::newRow("cat cafe landscape") << QStringLiteral("gatos") << QSize(880, 600);
        QTest::newRow("cat cafe wide") << QStringLiteral("gatos") << QSize(1280, 720);
        QTest::newRow("media player portrait") << QStringLiteral("wmp") << QSize(430, 932);
        QTest::newRow("media player landscape") << QStringLiteral("wmp") << QSize(880, 600);
        QTest::newRow("media player wide") << QStringLiteral("wmp") << QSize(1280, 720);
    }
    void theQualityChipKeepsClearOfTheSkin() {
        QFETCH(QString, member);
        QFETCH(QSize, size);
        QVERIFY(PreferencesStore::instance().setString(FullPlayer::kSkinKey, member));
        PlayerRig r(size);
        // The view must report the very member that was stored, so a data row here needs a skin
        // with a view of its own. The test over the whole range of skins below goes through
        // shownMember instead.
        QVERIFY(waitUntil([&] {
            auto* v = qobject_cast<SkinView*>(r.player->skinView());
            return r.player->skinRead() && v && player_skins::memberName(v->member()) == member;
        }));
        AudioQualityBadge* badge = r.player->qualityBadge();
        QVERIFY(badge && badge->isCompact());
        // The chip's details arrive later and widen it. Measured before that, it could look clear
        // of a box that it covers once it is full.
        QVERIFY(waitUntil([&] { return badge->answer().has_value(); }));
        QCoreApplication::processEvents();
        auto* view = qobject_cast<SkinView*>(r.player->skinView());
        // Boxes of the skin, in the view's coordinates, that the chip must not touch. A cast that
        // gives null adds nothing, so each skin brings the boxes it knows, and the view's general
        // answer is added to them.
        QList<QRect> busy;
        if (auto* vhs = qobject_cast<VhsSkin*>(view)) busy << vhs->headerContent();
        if (auto* focus = qobject_cast<MobileFocusSkin*>(view)) busy << focus->sidePanelBox();
        if (auto* gd = qobject_cast<GeometryDashSkin*>(view)) busy << gd->coverFrameBox() << gd->tabPanelBox();
        if (view) busy << view->chipKeepsOff();
        // A part that a layout does not show reports an empty box, which says nothing about
        // overlaps.
        busy.removeIf([](const QRect& b) { return b.isEmpty(); });
        // With no box left, the loop below would pass without having compared anything.
        QVERIFY(!busy.isEmpty());
        QVERIFY(view);
        // The chip lies over the view, not in it.
        const QRect chip(view->mapFromGlobal(badge->mapToGlobal(QPoint(0, 0))), badge->size());
        QVERIFY(chip.width() > 0 && chip.height() > 0);
        QVERIFY2(view->rect().contains(chip), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(chip.x()).arg(chip.y()).arg(chip.width()).arg(chip.height())));
        for (const QRect& b : busy)
            QVERIFY2(!chip.intersects(b), qPrintable(QStringLiteral("chip %1,%2 %3x%4 over %5,%6 %7x%8")
                                                        .arg(chip.x()).arg(chip.y()).arg(chip.width()).arg(chip.height())
                                                        .arg(b.x()).arg(b.y()).arg(b.width()).arg(b.height())));
        // What is drawn there is the chip: it is shown and stacked over the skin.
        QVERIFY(badge->isVisible());
        QCOMPARE(badge->parentWidget(), view->parentWidget());
        // Qt draws sibling widgets in the order of their parent's child list, so a later index
        // lies on top and gets the mouse first.
        const QObjectList& stack = view->parentWidget()->children();
        QVERIFY(stack.indexOf(badge) > stack.indexOf(view));
    }

    // Every skin at the phone, short phone, landscape and wide phone-mode
    // sizes: no control the accessibility tree shows (buttons, tabs,
    // sliders, lists, focusable text) lies under the quality chip, which
    // would take its taps.
    void noControlLiesUnderTheQualityChip_data() {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QSize>("size");
        // Goes through the enum by number, with mobileFocus as its last member. A member added
        // after it would not be tested until this bound is moved.
        for (int m = 0; m <= int(PlayerSkin::mobileFocus); ++m)
            for (const QSize s : {QSize(430, 932), QSize(430, 640), QSize(880, 600), QSize(1600, 1000)}) {
                const QString name = player_skins::memberName(PlayerSkin(m));
                QTest::addRow("%s %dx%d", qPrintable(name), s.width(), s.height()) << name << s;
            }
    }
    void noControlLiesUnderTheQualityChip() {
        QFETCH(QString, member);
        QFETCH(QSize, size);
        const bool wide = size.width() > 1200;
        // At this width the phone layout has to be asked for. Of the four sizes just 1600 x 1000
        // is above 1200.
        if (wide) QVERIFY(WindowLayoutModeController::setMode(AppDisplayMode::mobile));
        // Also runs when a check returns early, so the forced mode does not leak into the next
        // test. The rig is declared later and so is gone before the mode is put back.
        const auto restore = qScopeGuard([wide] {
            if (wide) WindowLayoutModeController::resetForTests();
        });
        QVERIFY(PreferencesStore::instance().setString(FullPlayer::kSkinKey, member));
        PlayerRig r(size);
        // Several stored members may be drawn by one view, so the wait compares with the member
        // that is shown for the stored one.
        const PlayerSkin shown = player_skins::shownMember(player_skins::parsePlayerSkin(member));
        QVERIFY(waitUntil([&] {
            auto* v = qobject_cast<SkinView*>(r.player->skinView());
            return r.player->skinRead() && v && v->member() == shown;
        }));
        AudioQualityBadge* badge = r.player->qualityBadge();
        QVERIFY(badge && badge->isCompact());
        QVERIFY(waitUntil([&] { return badge->answer().has_value(); }));
        // Handling one batch of events can post another, such as a new layout after the chip has
        // grown, so the loop is run three times.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        auto* view = qobject_cast<SkinView*>(r.player->skinView());
        QVERIFY(view && badge->isVisible());
        // Screen coordinates here and for `room`, to match the rectangles of the accessibility
        // tree.
        const QRect chip(badge->mapToGlobal(QPoint(0, 0)), badge->size());
        const QRect room(view->mapToGlobal(QPoint(0, 0)), view->size());
        QVERIFY(room.contains(chip));
        // The search starts at the skin's view. The chip is the view's sibling and not its child,
        // so it does not turn up in the list and collide with itself.
        const QList<std::pair<QString, QRect>> controls = accessibleControls(QAccessible::queryAccessibleInterface(view), room);
        // An empty tree would make the loop below pass without a single comparison.
        QVERIFY(!controls.isEmpty());
        for (const auto& [name, box] : controls)
            QVERIFY2(!chip.intersects(box),
                     qPrintable(QStringLiteral("chip %1,%2 %3x%4 over %5 at %6,%7 %8x%9")
                                    .arg(chip.x() - room.x()).arg(chip.y() - room.y()).arg(chip.width()).arg(chip.height())
                                    .arg(name).arg(box.x() - room.x()).arg(box.y() - room.y()).arg(box.width()).arg(box.height())));
    }

    // On the cat cafe's pale pink the chip's text reads (4.5 : 1 against
    // the pill behind it), not white on pink.
    void theQualityChipReadsOnALightSkin() {
        QVERIFY(PreferencesStore::instance().setString(FullPlayer::kSkinKey, QStringLiteral("gatos")));
        PlayerRig r(QSize(430, 932));
        QVERIFY(waitUntil([&] { return qobject_cast<CatPawSkin*>(r.player->skinView()) != nullptr; }));
        AudioQualityBadge* badge = r.player->qualityBadge();
        QVERIFY(badge && badge->isCompact());
        // The answer alone is not enough: the text is what gets measured, so it has to be there.
        QVERIFY(waitUntil([&] { return badge->answer().has_value() && !badge->chip().text.isEmpty(); }));
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        QWidget* page = badge->parentWidget();
        // The parent is grabbed and not the chip, so that the pixels show the pill blended with
        // the skin that lies behind it.
        const QImage shot = grab_contrast::grabOf(page);
        const QRect chip = badge->geometry();
        // The pill's right padding holds no mark: the pill's own colour.
        const QColor pill = grab_contrast::at(shot, chip.right() - 5, chip.center().y());
        // Leaves out 24 px on the left, 10 px on the right and 2 px above and below, so that the
        // text is measured without the pill's ends. For a chip 120 px wide this covers the offsets
        // 24 to 109. The lower bound of 1 keeps the box valid for a very small chip.
        const QRect text(chip.left() + 24, chip.top() + 2, std::max(1, chip.width() - 34), std::max(1, chip.height() - 4));
        // The strongest pixel is taken because the edges of letters are smoothed into the
        // background. The core of a stroke shows the real text colour.
        const double contrast = grab_contrast::strongestContrast(shot, text, pill);
        QVERIFY2(contrast >= 4.5, qPrintable(QStringLiteral("%1 on %2").arg(contrast).arg(pill.name())));
    }

    // The glass card blurs what lies behind it: in the phone look the cover's
    // backdrop shows more softly inside the card than around it, and the
    // same as without the card outside it.
    void theGlassCardBlursTheCoverBehindIt() {
        QVERIFY(WindowLayoutModeController::setMode(AppDisplayMode::mobile));
        // Puts the display mode back on any way out of the test, including a failed check.
        const auto restore = qScopeGuard([] { WindowLayoutModeController::resetForTests(); });
        // A downloaded cover: only files of the music folder are opened.
        const auto music = AppDirectories::musicDirectory();
        QVERIFY(bool(music));
        const QString file = QDir(music.value()).filePath(QStringLiteral("covers/halves.png"));
        QVERIFY(QDir().mkpath(QFileInfo(file).path()));
        // The cover lies in the music folder, which is shared with the tests that follow, so it is
        // removed again even after a failure.
        const auto removeCover = qScopeGuard([file] { QFile::remove(file); });
        // White on the left and black on the right gives one upright edge in the middle. A blur
        // widens such an edge, so softness can be measured as a number of columns.
        QImage halves(400, 400, QImage::Format_RGB32);
        halves.fill(Qt::black);
        // The painter is a temporary and ends with this statement, so nothing is painting on the
        // image any more when it is saved.
        QPainter(&halves).fillRect(0, 0, 200, 400, Qt::white);
        QVERIFY(halves.save(file));
        Song::Init init;
        init.id = QStringLiteral("78");
        init.title = QStringLiteral("Mitades");
        init.mediaKey = AppApiConfig::serviceBaseUrl() + QStringLiteral("/media/canciones/1.mp3");
        init.thumbOffline = file;
        const SongList q{Song::make(init)};
        await(PlaybackController::instance().playSong(q[0], 0, q));
        QVERIFY(PreferencesStore::instance().setString(FullPlayer::kSkinKey, QStringLiteral("modern")));
        // The page behind the skin, once the cover's backdrop is on it.
        const auto backdrop = [](bool glass) {
            // The rig lives inside the lambda: it is gone before the next shot is made, and the
            // two players do not exist at the same time.
            PlayerRig r(QSize(430, 932), glass);
            QImage shot;
            // The result of the wait is not used here. The callers test the same difference on the
            // images they get, so a cover that did not arrive in time fails there.
            waitUntil([&] {
                for (QWidget* w : r.player->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                    for (QWidget* c : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) c->hide();
                // Grabbed after the hiding above, in which the contents one level below the
                // player's direct children vanish and just what those children paint themselves
                // remains. It is repeated on each poll, in case something was shown again.
                shot = r.player->grab().toImage().convertToFormat(QImage::Format_RGB32);
                // Both points lie at half the height, 20 px from either side. The cover has
                // arrived once the left one is more than 20 grey levels lighter than the right
                // one.
                return qGray(shot.pixel(20, 466)) > qGray(shot.pixel(410, 466)) + 20;
            });
            return shot;
        };
        // Columns of a row inside the card whose level lies between a tenth
        // and nine tenths of the way from its dark end to its light one: the
        // edge's width (the card's faint fill lifts the ends as much).
        const auto edgeWidth = [](const QImage& shot, int y) {
            // The ends are read from the image itself, so a card that lightens both does not
            // change the result. With 180 and 80 as ends, a grey of 130 gives 0.5 and counts,
            // while 175 gives 0.95 and does not. The lower bound of 1 prevents a division by zero
            // on a flat row.
            const int light = qGray(shot.pixel(20, y)), dark = qGray(shot.pixel(shot.width() - 21, y));
            int n = 0;
            for (int x = 20; x < shot.width() - 20; ++x) {
                const double t = double(qGray(shot.pixel(x, y)) - dark) / std::max(1, light - dark);
                if (t > 0.1 && t < 0.9) ++n;
            }
            return n;
        };
        const QImage plain = backdrop(false), card = backdrop(true);
        // Without a clear light and dark side the width of the edge would mean nothing, so both
        // shots are checked before measuring.
        QVERIFY(qGray(plain.pixel(20, 466)) > qGray(plain.pixel(410, 466)) + 20);
        QVERIFY(qGray(card.pixel(20, 466)) > qGray(card.pixel(410, 466)) + 20);
        const int plainEdge = edgeWidth(plain, 466), cardEdge = edgeWidth(card, 466);
        // The card must widen the edge by at least an eighth. An edge of 80 columns has to become
        // 90 or more.
        QVERIFY2(cardEdge >= plainEdge + plainEdge / 8, qPrintable(QStringLiteral("%1 px of edge in the card, %2 without").arg(cardEdge).arg(plainEdge)));
        // Above the card (it starts 10 px in), the page is as without it.
        for (int x = 0; x < plain.width(); x += 7)
            QVERIFY(std::abs(qGray(plain.pixel(x, 4)) - qGray(card.pixel(x, 4))) <= 2);
    }

    // On the glass card an opaque skin shows only inside the card's rounded
    // corners: the card's corner pixels are the page's, not the skin's.
    void theGlassCardClipsTheSkinToItsCorners() {
        QVERIFY(PreferencesStore::instance().setString(FullPlayer::kSkinKey, QStringLiteral("gatos")));
        PlayerRig r(QSize(430, 932), true);
        QVERIFY(waitUntil([&] { return qobject_cast<CatPawSkin*>(r.player->skinView()) != nullptr; }));
        QWidget* view = r.player->skinView();
        QVERIFY(r.player->hasGlassCard());
        // An empty region means that the widget has no mask at all, which the next check rules out
        // before looking at single points.
        const QRegion shown = view->mask();
        QVERIFY(!shown.isEmpty());
        // With a radius of 24 the corner's circle has its centre at (24, 24). The point (1, 1) is
        // about 32.5 px away from it and so outside, while (24, 1) is 23 px away and inside.
        QVERIFY(!shown.contains(QPoint(1, 1)));
        QVERIFY(!shown.contains(QPoint(view->width() - 2, view->height() - 2)));
        QVERIFY(shown.contains(QPoint(24, 1)));
        QVERIFY(shown.contains(view->rect().center()));
        // It follows the size.
        r.frame->resize(880, 600);
        r.player->setGeometry(r.frame->rect());
        QCoreApplication::processEvents();
        // Fetched again, since the change from portrait to landscape may have brought another
        // view.
        view = r.player->skinView();
        // The upper right corner shows whether the mask follows the new width. A mask left from
        // 430 px would contain neither of the two points, so the second check is the one that
        // would notice it.
        QVERIFY(!view->mask().contains(QPoint(view->width() - 2, 1)));
        QVERIFY(view->mask().contains(QPoint(view->width() - 30, 1)));
    }

    // The media player's artists line lines up with its title: centred
    // under the centred portrait title, left under the landscape one.
    void mediaPlayerArtistsLineUpWithTheTitle_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("left");
        QTest::newRow("portrait") << QSize(430, 932) << false;
        QTest::newRow("landscape") << QSize(880, 600) << true;
    }
    void mediaPlayerArtistsLineUpWithTheTitle() {
        QFETCH(QSize, size);
        QFETCH(bool, left);
        QVERIFY(PreferencesStore::instance().setString(FullPlayer::kSkinKey, QStringLiteral("wmp")));
        // Before the rig, so that the song with two artists is already the current one when the
        // config is taken.
        playSongWithArtists({QStringLiteral("Ana Sol"), QStringLiteral("Río Norte")});
        PlayerRig r(size);
        QVERIFY(waitUntil([&] { return qobject_cast<WmpSkin*>(r.player->skinView()) != nullptr; }));
        QLabel* line = nullptr;
        QVERIFY(waitUntil([&] {
            line = r.player->skinView()->findChild<QLabel*>(QStringLiteral("wmpArtists"));
            return line && line->isVisible();
        }));
        // Both flags are checked, because an alignment could hold neither of them or more than
        // one.
        QCOMPARE(bool(line->alignment() & Qt::AlignLeft), left);
        QCOMPARE(bool(line->alignment() & Qt::AlignHCenter), !left);
    }

    // A song with more artists than its line holds shows the names that fit
    // and an ellipsis (the linked line is rich text, which a label would
    // clip mid-letter), and the whole list stays its accessible name; names
    // that fit stay whole.
    void theArtistsLineIsCutOnlyWhenItDoesNotFit_data() {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("cut");
        // Four long names that cannot fit on the line, and below them two that do. The `cut`
        // column states which of the two is expected in the given look and size.
        const QStringList many{QStringLiteral("Orquesta Sinfónica del Valle Alto"), QStringLiteral("Coro de Voces Blancas de la Ribera"),
                               QStringLiteral("Ana Sol"), QStringLiteral("Río Norte y los Hermanos del Puerto")};
        const QStringList two{QStringLiteral("Lucía Berrocal"), QStringLiteral("Dúo Marejada")};
        QTest::newRow("aero portrait, many") << "aero" << "aeroArtists" << QSize(430, 932) << many << true;
        QTest::newRow("aero landscape, many") << "aero" << "aeroArtists" << QSize(880, 600) << many << true;
        QTest::newRow("modern portrait, many") << "modern" << "modernArtists" << QSize(430, 932) << many << true;
        QTest::newRow("medieval portrait, two") << "medieval" << "mysticArtists" << QSize(430, 932) << two << false;
        QTest::newRow("gatos portrait, two") << "gatos" << "catArtists" << QSize(430, 932) << two << false;
        QTest::newRow("aero portrait, two") << "aero" << "aeroArtists" << QSize(430, 932) << two << false;
    }
    void theArtistsLineIsCutOnlyWhenItDoesNotFit() {
        QFETCH(QString, member);
        QFETCH(QString, line);
        QFETCH(QSize, size);
        QFETCH(QStringList, names);
        QFETCH(bool, cut);
        QVERIFY(PreferencesStore::instance().setString(FullPlayer::kSkinKey, member));
        playSongWithArtists(names);
        PlayerRig r(size);
        QLabel* label = nullptr;
        QVERIFY(waitUntil([&] {
            label = r.player->skinView() ? r.player->skinView()->findChild<QLabel*>(line) : nullptr;
            return label && label->isVisible();
        }));
        // The label holds rich text, so its markup would get in the way of a comparison. A
        // document with the label's font turns it into plain text and also tells how wide it is
        // when laid out.
        QTextDocument doc;
        doc.setDefaultFont(label->font());
        // The default margin would be added to the ideal width and make a fitting line look too
        // wide.
        doc.setDocumentMargin(0);
        doc.setHtml(label->text());
        const QString shown = doc.toPlainText();
        // Checked before the two cases part: the full list is there for a screen reader whether
        // the line is cut or not.
        QCOMPARE(label->accessibleName(), names.join(QStringLiteral(", ")));
        if (!cut) {
            QCOMPARE(shown, names.join(QStringLiteral(", ")));
            return;
        }
        QVERIFY2(shown.endsWith(QChar(0x2026)), qPrintable(shown));
        // One pixel is allowed, since the document's width is a fraction and the label's is whole.
        QVERIFY2(doc.idealWidth() <= label->contentsRect().width() + 1,
                 qPrintable(QStringLiteral("%1 > %2").arg(doc.idealWidth()).arg(label->contentsRect().width())));
        // A line reduced to the ellipsis alone would pass the checks above. At least the first
        // three letters of the first artist must be left.
        QVERIFY(shown.startsWith(QString(names.first()).left(3)));
    }

    // The artists line lays its rich text out and draws it once per text,
    // width and look, then copies that drawing: the hall's embers repaint
    // what lies over them many times a second while paused. A narrower box
    // or a new song draws it again, and what it shows is what the label
    // itself draws.
    void theArtistsLineDrawsItsLookOncePerTextAndWidth() {
        QVERIFY(PreferencesStore::instance().setString(FullPlayer::kSkinKey, QStringLiteral("medieval")));
        playSongWithArtists({QStringLiteral("Lucía Berrocal"), QStringLiteral("Dúo Marejada")});
        PlayerRig r(QSize(430, 932));
        ArtistLinksLine* line = nullptr;
        QVERIFY(waitUntil([&] {
            // Found as a QLabel by its name and then cast. A label of another class gives null,
            // and the wait goes on.
            line = r.player->skinView() ? dynamic_cast<ArtistLinksLine*>(
                                              r.player->skinView()->findChild<QLabel*>(QStringLiteral("mysticArtists")))
                                        : nullptr;
            return line && line->isVisible();
        }));
        // As the label draws itself: its own paint, unfocused, no look kept.
        const auto liveDrawing = [](QLabel* of) {
            // Draws a plain label with the same font, colours, alignment, margins, text and size
            // as the line. This is the reference picture: what the line copies from its kept
            // drawing must equal it pixel by pixel.
            QLabel twin;
            twin.setTextFormat(Qt::RichText);
            twin.setAttribute(Qt::WA_TranslucentBackground);
            twin.setFont(of->font());
            twin.setPalette(of->palette());
            twin.setAlignment(of->alignment());
            twin.setContentsMargins(of->contentsMargins());
            twin.setText(of->text());
            twin.resize(of->size());
            QImage img(of->size(), QImage::Format_ARGB32_Premultiplied);
            img.fill(Qt::transparent);
            // With just DrawChildren the widget's own background is left out, so both pictures
            // hold the text on a transparent ground and can be compared.
            twin.render(&img, {}, {}, QWidget::DrawChildren);
            return img;
        };
        const auto shown = [](QLabel* of) {
            QImage img(of->size(), QImage::Format_ARGB32_Premultiplied);
            img.fill(Qt::transparent);
            of->render(&img, {}, {}, QWidget::DrawChildren);
            return img;
        };
        line->repaint();
        // The counter after one forced repaint. Later checks compare with it, so it does not
        // matter how many drawings were made while the window was being built.
        const int made = line->looksMade();
        QVERIFY(made >= 1);
        // Paused steps of the hall's clock and repaints with nothing changed.
        r.player->skinClock()->setWanted(true);
        for (int i = 0; i < 20; ++i) r.player->skinClock()->step(66);
        QCoreApplication::processEvents();
        line->repaint();
        line->repaint();
        QCOMPARE(line->looksMade(), made);
        QCOMPARE(shown(line), liveDrawing(line));
        // A narrower box lays the line out again (cut with an ellipsis).
        line->resize(line->fontMetrics().horizontalAdvance(QStringLiteral("Lucía Ber")), line->height());
        line->repaint();
        QCOMPARE(line->looksMade(), made + 1);
        QCOMPARE(shown(line), liveDrawing(line));
        // A new song shows its own artists, drawn afresh.
        SongList queue = songs({"1", "2", "3"});
        Song::Init next;
        next.id = QStringLiteral("2");
        next.title = QStringLiteral("Canción 2");
        next.mediaKey = AppApiConfig::serviceBaseUrl() + QStringLiteral("/media/canciones/2.mp3");
        next.artist_es = QStringList{QStringLiteral("Ana Sol"), QStringLiteral("Río Norte")};
        queue[1] = Song::make(next);
        await(PlaybackController::instance().playSong(queue[1], 1, queue));
        // The rig does not listen to the controller, so the player learns of the new song through
        // a fresh config.
        r.player->setConfig(r.config());
        QVERIFY(waitUntil([&] {
            // Looked up again, because the line may be another widget now. Its counter may then
            // have started anew, which is why it is read afresh below and not compared with the
            // earlier count.
            line = dynamic_cast<ArtistLinksLine*>(r.player->skinView()->findChild<QLabel*>(QStringLiteral("mysticArtists")));
            return line && line->isVisible() && line->accessibleName() == QStringLiteral("Ana Sol, Río Norte");
        }));
        line->repaint();
        const int again = line->looksMade();
        QVERIFY(again >= 1);
        line->repaint();
        QCOMPARE(line->looksMade(), again);
        QCOMPARE(shown(line), liveDrawing(line));
    }

    // The modern look's tab change slides the new panel in from the side of
    // its tab on the animation clock (effects on), and lands it in place;
    // with effects off it stands in place at once.
    void modernTabChangeSlides_data() {
        QTest::addColumn<bool>("effects");
        QTest::newRow("effects on") << true;
        QTest::newRow("effects off") << false;
    }
    void modernTabChangeSlides() {
        QFETCH(bool, effects);
        PlayerRig r(QSize(430, 932));
        // Set before the first tab change, and then handed on with a config, as the clock is
        // switched on that occasion.
        r.registry.get<SettingsNotifier>()->setFullEffects(effects);
        r.player->setConfig(r.config());
        auto* skin = qobject_cast<ModernSkin*>(r.player->skinView());
        QVERIFY(skin);
        QCOMPARE(r.player->skinClock()->isEnabled(), effects);
        // No events run between here and the checks below, so with effects on the panel is still
        // seen at the start of its way.
        skin->showTab(SkinPanelHost::History);
        QWidget* panel = skin->panel();
        QVERIFY(panel);
        if (!effects) {
            QVERIFY(!skin->isSliding());
            QCOMPARE(panel->x(), 0);
            return;
        }
        // Further on: it comes from the right.
        QVERIFY(skin->isSliding());
        // The sign tells the side: above zero the panel starts to the right of its place, below
        // zero to the left.
        QVERIFY(panel->x() > 0);
        QVERIFY(waitUntil([&] { return !skin->isSliding(); }));
        QCOMPARE(panel->x(), 0);
        // Back: from the left.
        skin->showTab(SkinPanelHost::Queue);
        QVERIFY(skin->panel()->x() < 0);
        QVERIFY(waitUntil([&] { return !skin->isSliding(); }));
        QCOMPARE(skin->panel()->x(), 0);
    }

    // The chip's box follows the text its details bring.
    void theQualityChipGrowsWithItsDetails() {
        PlayerRig r;
        AudioQualityBadge* badge = r.player->qualityBadge();
        QVERIFY(badge && badge->isCompact());
        QVERIFY(waitUntil([&] { return badge->answer().has_value(); }));
        QVERIFY(badge->chip().text.contains(QStringLiteral("kbps")));
        // The hint is worked out from the text, so an equal width means that the chip was resized
        // after the details came in.
        QCOMPARE(badge->width(), badge->sizeHint().width());
    }

    // Sets both ends of the loop through mouse events on the slider, and checks that they arrive
    // in the controller and show on the bar.
    void theSeekRowSetsAnABLoop() {
        auto& pc = PlaybackController::instance();
        // The controller is shared by the whole process, so a loop left from earlier would turn
        // the first press into the end of it. It is cleared at the end for the same reason.
        pc.clearLoop();
        PlayerRig r;
        FullPlayer::Config cfg = r.config();
        cfg.position = 0;
        cfg.duration = 100000;
        r.player->setConfig(cfg);
        auto* skin = qobject_cast<ModernSkin*>(r.player->skinView());
        QVERIFY(skin);
        auto* bar = skin->findChild<LoopableProgressBar*>();
        QVERIFY(bar);
        QVERIFY(bar->isVisible());
        SeekSlider* slider = bar->progressBar()->slider();
        const int y = bar->height() / 2;
        // A long press sets the start, a press while it is set the end.
        const int ax = int(bar->xOf(25000));
        const qint64 expectedA = bar->timeAt(ax);
        QSignalSpy a(&pc.loopStartNotifier, &NotifierBase::changed);
        // The bar measures in its own coordinates, and the press goes to the slider inside it, so
        // the point is mapped over.
        const QPoint atA = slider->mapFrom(bar, QPoint(ax, y));
        QTest::mousePress(slider, Qt::LeftButton, {}, atA);
        // The button stays down while waiting, since the start is set by the time the press lasts.
        // Released at once, it would be a click.
        QVERIFY(a.wait());
        QTest::mouseRelease(slider, Qt::LeftButton, {}, atA);
        QCOMPARE(pc.loopStartNotifier.value(), std::optional<qint64>(expectedA));
        // One end alone is no loop yet.
        QVERIFY(!bar->loopSet());
        const int bx = int(bar->xOf(75000));
        const qint64 expectedB = bar->timeAt(bx);
        QTest::mouseClick(slider, Qt::LeftButton, {}, slider->mapFrom(bar, QPoint(bx, y)));
        QCOMPARE(pc.loopEndNotifier.value(), std::optional<qint64>(expectedB));
        QVERIFY(pc.loopActiveNotifier.value());
        QVERIFY(bar->loopSet());
        QVERIFY(bar->dotA()->isVisible());
        QVERIFY(bar->dotB()->isVisible());
        pc.clearLoop();
    }

    // A new accent (the next song's cover) shows on the queue's current row
    // with the text drawn on it: both read when the row is painted.
    void theCurrentQueueRowTakesTheNewAccentWithItsText() {
        PlayerRig r;
        auto colours = r.registry.get<AppColorNotifier>();
        // A first accent that differs from the second, so that the change below is a real one.
        colours->setColor(QColor(0x15, 0x65, 0xC0));
        QListView* list = shownPanelList(r, SkinPanelHost::Queue, QStringLiteral("queueList"));
        QVERIFY(list);
        const QModelIndex current = list->model()->index(0, 0);
        QVERIFY(current.data(SongListModel::CurrentRole).toBool());
        const QColor cyan(0x4D, 0xD0, 0xE1);
        colours->setColor(cyan);
        QVERIFY(drainPostedEvents());
        // Asked for again, so that the row is measured on the list that shows now, even if the
        // panel was rebuilt.
        QListView* now = shownPanelList(r, SkinPanelHost::Queue, QStringLiteral("queueList"));
        QVERIFY(now);
        const QRect row = now->visualRect(now->model()->index(0, 0));
        const QImage shot = grab_contrast::grabOf(now->viewport());
        // The fill, left of the cover.
        const QColor fill = grab_contrast::at(shot, row.left() + 7, row.center().y());
        // Compared with the colour the notifier reports and not with the cyan passed in, since the
        // notifier may adapt what it is given.
        QVERIFY2(grab_contrast::near(fill, colours->color()), qPrintable(fill.name() + " vs " + colours->color().name()));
        // The title on it reads (a dark text on cyan, not white at about 1.5 : 1).
        const QRect title(row.left() + 70, row.top() + 8, row.width() / 3, row.height() / 2 - 8);
        QVERIFY(grab_contrast::strongestContrast(shot, title, colours->color()) >= 4.5);
    }

    // A look change (the next cover's accent, a setting) is shown in place:
    // the skin, its open panel, the list's scroll and the focus all stay.
    void aLookChangeKeepsTheSkinAndItsOpenPanel_data() {
        QTest::addColumn<QString>("change");
        QTest::newRow("a new accent") << QStringLiteral("accent");
        QTest::newRow("a changed setting") << QStringLiteral("setting");
        QTest::newRow("the glass card switched on") << QStringLiteral("glass on");
        QTest::newRow("the glass card switched off") << QStringLiteral("glass off");
    }
    void aLookChangeKeepsTheSkinAndItsOpenPanel() {
        QFETCH(QString, change);
        // Forty songs make the list longer than the panel, so that there is a scroll position to
        // lose.
        SongList many;
        for (int i = 1; i <= 40; ++i) many << playback_fixtures::song(QString::number(i));
        await(startQueue(many, 0));
        // The row that switches the card off has to start with it on. The others start without it.
        PlayerRig r(QSize(420, 800), change == QStringLiteral("glass off"));
        auto colours = r.registry.get<AppColorNotifier>();
        colours->setColor(QColor(0x15, 0x65, 0xC0));
        QVERIFY(drainPostedEvents());
        QListView* list = shownPanelList(r, SkinPanelHost::Queue, QStringLiteral("queueList"));
        QVERIFY(list);
        // QPointers, so that a widget deleted and built again at the same address is not taken for
        // the old one.
        QPointer<QWidget> skin = r.player->skinView();
        QPointer<QWidget> panel = qobject_cast<ModernSkin*>(skin.data())->panel();
        QPointer<QListView> shownList(list);
        // A list that scrolls less than 200 px would clamp the value set next, and the check at
        // the end would compare something else.
        QVERIFY(list->verticalScrollBar()->maximum() > 200);
        list->verticalScrollBar()->setValue(200);
        list->setFocus();
        QVERIFY(waitUntil([&] { return list->hasFocus(); }));
        int rebuilds = 0;
        connect(r.player, &FullPlayer::rebuilt, this, [&] { ++rebuilds; });
        if (change == QStringLiteral("setting")) {
            auto settings = r.registry.get<SettingsNotifier>();
            // Set to the opposite of what it is, so that there is a change whatever the default
            // may be.
            QVERIFY(settings->setShowFullPlayerAudioDetails(!settings->showFullPlayerAudioDetails));
        } else if (change.startsWith(QStringLiteral("glass"))) {
            r.registry.get<LiquidGlassController>()->setEnabled(change == QStringLiteral("glass on"));
        } else {
            colours->setColor(QColor(0x4D, 0xD0, 0xE1));
        }
        QVERIFY(drainPostedEvents());
        QVERIFY(rebuilds > 0);  // the change was seen
        if (change.startsWith(QStringLiteral("glass")))
            QCOMPARE(r.player->hasGlassCard(), change == QStringLiteral("glass on"));
        // From here on each check covers one thing a rebuilt skin would lose: the view, the tab,
        // the panel, the list, its scroll and the focus.
        QCOMPARE(r.player->skinView(), skin.data());
        auto* modern = qobject_cast<ModernSkin*>(skin.data());
        QVERIFY(modern);
        QCOMPARE(modern->currentTab(), int(SkinPanelHost::Queue));
        QCOMPARE(modern->panel(), panel.data());
        QVERIFY(shownList && shownList->isVisible());
        QCOMPARE(shownList->verticalScrollBar()->value(), 200);
        QVERIFY(shownList->hasFocus());
    }

    // Goes the whole way: swipe the row open, press the action in its pane and see the song gone
    // from the controller's queue, with the order of the others kept.
    void swipingAQueueRowRemovesItFromTheQueue() {
        PlayerRig r;
        QListView* list = shownPanelList(r, SkinPanelHost::Queue, QStringLiteral("queueList"));
        QVERIFY(list);
        QCOMPARE(list->model()->rowCount(), 3);
        auto* swipe = list->findChild<SlidableSongRows*>();
        QVERIFY(swipe);
        const QModelIndex second = list->model()->index(1, 0);
        // From the start side: the one pane, "Quitar".
        swipeRow(list, second, 160);
        // The open row is kept as a persistent index, which follows its row when others are added
        // or removed, so the plain index is turned into one to compare.
        QCOMPARE(swipe->openRow(), QPersistentModelIndex(second));
        const SongPtr song = second.data(SongListModel::SongRole).value<SongPtr>();
        QCOMPARE(song->id, QStringLiteral("2"));
        // The place of a button depends on how far the row has been moved, so the current offset
        // is passed in. The rectangle that comes back is in the viewport's coordinates, where the
        // click goes.
        const auto rects = swipe->actionRects(swipe->paneRowFor(second), *song, swipe->offsetFor(second));
        QCOMPARE(rects.size(), 1);
        QCOMPARE(rects.first().second.label, QStringLiteral("Quitar"));
        QSignalSpy done(swipe, &SlidableSongRows::actionFinished);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rects.first().first.center());
        // The action may finish during the click itself. A bare wait would then look for a second
        // signal and run out of time, so the count is asked first.
        QVERIFY(done.count() > 0 || done.wait());
        QCOMPARE(idsOf(PlaybackController::instance().queue), (QStringList{"1", "3"}));
    }

    // In the modern and medieval looks a sideways swipe over the panels
    // changes the panel (to the left: the next one; to the right: back),
    // while the same swipe on a queue row stays the row's and opens its
    // pane.
    void aSwipeOverThePanelsChangesThePanelButARowKeepsItsOwn_data() {
        QTest::addColumn<QString>("member");
        QTest::newRow("modern") << "modern";
        QTest::newRow("medieval") << "medieval";
    }
    void aSwipeOverThePanelsChangesThePanelButARowKeepsItsOwn() {
        QFETCH(QString, member);
        QVERIFY(PreferencesStore::instance().setString(FullPlayer::kSkinKey, member));
        PlayerRig r(QSize(430, 932));
        QPointer<SkinView> skin;
        // The member's name must match before the tab is opened, or the panel could be opened on
        // the first view and be lost when the stored skin takes its place.
        QVERIFY(waitUntil([&] {
            skin = qobject_cast<SkinView*>(r.player->skinView());
            return skin && player_skins::memberName(skin->member()) == member;
        }));
        skin->showTab(SkinPanelHost::Queue);
        QListView* list = nullptr;
        QVERIFY(waitUntil([&] {
            list = skin->panel() ? skin->panel()->findChild<QListView*>(QStringLiteral("queueList")) : nullptr;
            return list && list->isVisible() && list->model()->rowCount() == 3;
        }));
        // Waits for the tab number and not for the end of the slide, so what needs a panel at rest
        // has to wait for that as well.
        const auto settled = [&](int tab) {
            return waitUntil([&] {
                QCoreApplication::processEvents();
                return skin->currentTab() == tab;
            });
        };
        // Over a row: the row's pane opens, the panel stays.
        QPointer<SlidableSongRows> rows = list->findChild<SlidableSongRows*>();
        QVERIFY(rows);
        const QModelIndex first = list->model()->index(0, 0);
        swipeRow(list, first, -200);
        QCoreApplication::processEvents();
        QCOMPARE(rows->openRow(), QPersistentModelIndex(first));
        QCOMPARE(skin->currentTab(), int(SkinPanelHost::Queue));
        // Leaves no pane open, so that the next drag is judged by itself and not as the closing of
        // this one.
        rows->closeAll();
        // Over the list's empty room below its rows: the next panel.
        const int below = list->visualRect(list->model()->index(2, 0)).bottom() + 12;
        // A precondition: with rows down to the foot of the list there would be no empty place to
        // swipe on.
        QVERIFY2(below < list->viewport()->height() - 4, "no room under the rows");
        // Starts right of the middle so that the whole way stays inside: in a viewport 400 px wide
        // it goes from 260 to 100.
        dragSideways(list->viewport(), QPoint(list->viewport()->width() / 2 + 60, below), -160);
        QVERIFY(settled(SkinPanelHost::History));
        // A short drag changes nothing; a swipe to the right goes back.
        QPointer<QWidget> history = skin->panel();
        QVERIFY(history);
        // Once it has slid in.
        QVERIFY(waitUntil([&] { return history && history->x() == 0; }));
        // Half way down (the history's notice may lie at the window's foot).
        const QPoint mid(history->width() / 2, history->height() / 2);
        dragSideways(history, mid, 30);
        QCoreApplication::processEvents();
        QCOMPARE(skin->currentTab(), int(SkinPanelHost::History));
        // Not a double click of the short drag's press.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        dragSideways(history, mid + QPoint(0, 40), 160);
        QVERIFY(settled(SkinPanelHost::Queue));
        // The list may have been deleted together with its panel, in which case there is no row
        // left to be open.
        QVERIFY(!rows || !rows->openRow().isValid());
    }

    void swipingAHistoryRowOffersItsActionsButNoRemoval() {
        // Before the rig, because the player loads the history by itself when it opens.
        QVERIFY(seedHistory());
        PlayerRig r;
        QSignalSpy loaded(r.player.data(), &FullPlayer::historyLoaded);
        QListView* list = shownPanelList(r, SkinPanelHost::History, QStringLiteral("historyList"));
        QVERIFY(list);
        auto* swipe = list->findChild<SlidableSongRows*>();
        QVERIFY(swipe);
        const QModelIndex first = list->model()->index(0, 0);
        // No start pane: a drag that way opens nothing.
        swipeRow(list, first, 160);
        QVERIFY(!swipe->openRow().isValid());
        swipeRow(list, first, -300);
        QCOMPARE(swipe->openRow(), QPersistentModelIndex(first));
        const SongPtr song = first.data(SongListModel::SongRole).value<SongPtr>();
        const auto rects = swipe->actionRects(swipe->paneRowFor(first), *song, swipe->offsetFor(first));
        QCOMPARE(rects.size(), 3);
        // The middle one of three actions. Its value is checked before the click, so that a
        // changed order of the buttons fails here and not as a strange queue further down.
        QCOMPARE(rects[1].second.value, QStringLiteral("siguiente"));
        QSignalSpy done(swipe, &SlidableSongRows::actionFinished);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rects[1].first.center());
        QVERIFY(done.count() > 0 || done.wait());
        const SongList& queue = PlaybackController::instance().queue;
        // Guards the index below. The song must stand at 1, right after the current one at 0,
        // which is what playing it next means.
        QVERIFY(queue.size() >= 2);
        QCOMPARE(queue[1]->id, song->id);
    }

    void pullingTheHistoryPastItsTopRefreshesIt_data() {
        // `amount` is in pixels for a drag and in notches for the wheel, and is not used for the
        // key. The drag rows stand on both sides of the limit: 79 px do nothing, 80 px refresh.
        QTest::addColumn<QString>("gesture");
        QTest::addColumn<int>("amount");
        QTest::addColumn<bool>("refreshes");
        QTest::newRow("drag 79 px") << "drag" << 79 << false;
        QTest::newRow("drag 80 px") << "drag" << 80 << true;
        QTest::newRow("drag 200 px") << "drag" << 200 << true;
        QTest::newRow("one wheel notch") << "wheel" << 1 << false;
        QTest::newRow("two wheel notches") << "wheel" << 2 << true;
        QTest::newRow("F5") << "key" << 0 << true;
    }
    void pullingTheHistoryPastItsTopRefreshesIt() {
        QFETCH(QString, gesture);
        QFETCH(int, amount);
        QFETCH(bool, refreshes);
        QVERIFY(seedHistory());
        PlayerRig r;
        QSignalSpy loaded(r.player.data(), &FullPlayer::historyLoaded);
        QListView* list = shownPanelList(r, SkinPanelHost::History, QStringLiteral("historyList"));
        QVERIFY(list);
        auto* pull = list->findChild<PullToRefresh*>();
        QVERIFY(pull);
        QSignalSpy asked(pull, &PullToRefresh::refreshRequested);
        // Forgets the load made when the player opened, so that what is counted from here on comes
        // from the gesture.
        loaded.clear();
        QWidget* viewport = list->viewport();
        if (gesture == QLatin1String("drag")) {
            const QPoint from(viewport->width() / 2, 10);
            QTest::mousePress(viewport, Qt::LeftButton, {}, from);
            for (int d = 10; d <= amount; d += 10) {
                const QPointF at(from.x(), from.y() + std::min(d, amount));
                QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                                 Qt::NoModifier);
                QCoreApplication::sendEvent(viewport, &move);
            }
            // The steps of 10 px miss an uneven distance: for 79 they end at 70. This last move
            // brings the pointer to the exact amount before the release.
            const QPointF end(from.x(), from.y() + amount);
            QMouseEvent last(QEvent::MouseMove, end, viewport->mapToGlobal(end), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QCoreApplication::sendEvent(viewport, &last);
            QTest::mouseRelease(viewport, Qt::LeftButton, {}, end.toPoint());
        } else if (gesture == QLatin1String("wheel")) {
            wheelUp(list, amount);
        } else {
            list->setFocus();
            QTest::keyClick(list, Qt::Key_F5);
        }
        // Exactly one request, even for a drag that goes far past the limit.
        QCOMPARE(asked.count(), refreshes ? 1 : 0);
        // The history is loaded again for a pull that went far enough.
        if (refreshes) QVERIFY(loaded.count() > 0 || loaded.wait(3000));
    }

    // The limits seen in the rows: at a height of 800 it is 176, which is 22 % of it. At 1000 the
    // same share would be 220, yet 201 already closes, so the distance is capped at 200. Both
    // limits must be exceeded and not just reached. A flick needs more than 900 px/s and then
    // closes after a few pixels.
    void swipeDownTable_data() {
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("offset");
        QTest::addColumn<double>("velocity");
        QTest::addColumn<bool>("closes");
        QTest::newRow("800: 176 springs back") << 800.0 << 176.0 << 0.0 << false;
        QTest::newRow("800: 177 closes") << 800.0 << 177.0 << 0.0 << true;
        QTest::newRow("1000: 200 springs back") << 1000.0 << 200.0 << 0.0 << false;
        QTest::newRow("1000: 201 closes") << 1000.0 << 201.0 << 0.0 << true;
        QTest::newRow("fast flick after a few pixels") << 800.0 << 6.0 << 950.0 << true;
        QTest::newRow("900 px/s is not enough") << 800.0 << 6.0 << 900.0 << false;
        QTest::newRow("upward flick") << 800.0 << 0.0 << -3000.0 << false;
    }
    void swipeDownTable() {
        QFETCH(double, height);
        QFETCH(double, offset);
        QFETCH(double, velocity);
        QFETCH(bool, closes);
        // The rule by itself first, as a plain function of its three numbers. Below, the same
        // numbers go through a real player, which must decide alike.
        QCOMPARE(FullPlayer::closesAt(offset, velocity, height), closes);
        // The same release on a real screen of that height.
        PlayerRig r(QSize(420, int(height)));
        QCOMPARE(r.player->height(), int(height));
        r.player->_handleDragUpdate(offset);
        QCOMPARE(r.player->dragOffset(), offset);
        QVERIFY(r.player->isDragging());
        r.player->_handleDragEnd(velocity);
        QVERIFY(!r.player->isDragging());
        // On closing the page goes down by its full height, otherwise it returns to rest. The
        // offset takes its final value at once, while the close callback comes later.
        QCOMPARE(r.player->dragOffset(), closes ? height : 0.0);
        if (closes) {
            QTRY_COMPARE_WITH_TIMEOUT(r.closes, 1, 2000);
        } else {
            // Nothing happening can be shown just by waiting longer than a close would take.
            QTest::qWait(FullPlayer::kCloseDelayMs + 60);
            QCOMPARE(r.closes, 0);
        }
    }

    // Escape typed in the window closes the player, whether nothing inside
    // it or one of its controls has the keyboard.
    void escapeClosesThePlayer_data() {
        QTest::addColumn<bool>("controlFocused");
        QTest::newRow("just opened") << false;
        QTest::newRow("a control focused") << true;
    }
    void escapeClosesThePlayer() {
        QFETCH(bool, controlFocused);
        PlayerRig r;
        // The focus is given to widgets of an active window, so the window has to be active before
        // the key is sent.
        r.frame->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(r.frame.get()));
        if (controlFocused) {
            QAbstractButton* control = nullptr;
            // Takes the first visible button that accepts the focus, whatever skin is showing.
            for (auto* b : r.player->findChildren<QAbstractButton*>())
                if (b->isVisible() && b->focusPolicy() != Qt::NoFocus) {
                    control = b;
                    break;
                }
            QVERIFY(control);
            control->setFocus();
        }
        // Sent to the native window, so Qt itself picks the receiver, as for a real key. A click
        // sent to a widget would skip that choice, which is what the two rows differ in.
        QTest::keyClick(r.frame->windowHandle(), Qt::Key_Escape);
        QTRY_COMPARE(r.closes, 1);
    }

    // The page does not follow an upward drag, and a slow downward one of 100 px returns to rest.
    void pointerDragCannotGoAboveRest() {
        PlayerRig r;
        r.player->_handleDragUpdate(-300);
        QCOMPARE(r.player->dragOffset(), 0.0);
        // A slow drag with the mouse over an empty part of the page.
        QWidget* target = r.player.data();
        QTest::mousePress(target, Qt::LeftButton, {}, QPoint(10, 300));
        // Ten moves from 310 to 400. Counted from the press at 300, the offset ends at 100, below
        // the 176 that would close a player 800 px high.
        for (int y = 310; y <= 400; y += 10) {
            QMouseEvent move(QEvent::MouseMove, QPointF(10, y), target->mapToGlobal(QPointF(10, y)), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(target, &move);
        }
        QCOMPARE(r.player->dragOffset(), 100.0);
        // A rest before letting go, so that the speed of the moves has died away and the release
        // is not taken for a flick.
        QTest::qWait(120);
        QTest::mouseRelease(target, Qt::LeftButton, {}, QPoint(10, 400));
        QCOMPARE(r.player->dragOffset(), 0.0);
        QTest::qWait(FullPlayer::kCloseDelayMs + 60);
        QCOMPARE(r.closes, 0);
    }

    // The volume is heard at once but written to the preferences after a delay that a new change
    // starts over, so a slider drag does not store each step.
    void volumeAppliesAtOnceAndStoresOnceAfterTheDelay() {
        PreferencesStore& prefs = PreferencesStore::instance();
        PlayerRig r;
        // Out of range on purpose: 1.7 is held to 1.0, and the -0.5 at the end to 0.0.
        r.player->_applyVolume(1.7);
        QCOMPARE(PlaybackController::instance().volume(), 1.0);
        QCOMPARE(r.player->volume(), 1.0);
        QCOMPARE(r.player->skinData().volume, 1.0);
        QVERIFY(!prefs.contains(FullPlayer::kVolumeKey));
        // A slider drag: many values, one store of the last one.
        auto* skin = qobject_cast<ModernSkin*>(r.player->skinView());
        r.player->skinData().onToggleVolumeSlider();
        QVERIFY(skin->volumeSlider()->isVisibleTo(skin));
        // Four changes without a pause between them. The controller follows to the last one, 0.3,
        // and the store is still untouched.
        for (int v : {90, 70, 50, 30}) r.player->skinData().onVolumeChanged(v / 100.0);
        QCOMPARE(PlaybackController::instance().volume(), 0.3);
        // Half the delay: long enough for a save made at once to show, too short for the delayed
        // one.
        QTest::qWait(FullPlayer::kVolumeSaveMs / 2);
        QVERIFY(!prefs.contains(FullPlayer::kVolumeKey));
        QTRY_COMPARE_WITH_TIMEOUT(prefs.getDouble(FullPlayer::kVolumeKey), std::optional<double>(0.3), 2000);
        r.player->_applyVolume(-0.5);
        QCOMPARE(PlaybackController::instance().volume(), 0.0);
    }

    // The rig is destroyed at the end of the inner block while the save is still waiting. The
    // value must be in the store afterwards, so the player writes it while it goes away.
    void volumeChangedJustBeforeClosingIsStored() {
        PreferencesStore& prefs = PreferencesStore::instance();
        {
            PlayerRig r;
            r.player->_applyVolume(0.25);
            QVERIFY(!prefs.contains(FullPlayer::kVolumeKey));
        }
        QCOMPARE(prefs.getDouble(FullPlayer::kVolumeKey), std::optional<double>(0.25));
    }

    // The player follows a volume set elsewhere when it differs enough from its own. From 0.5, the
    // step to 0.5009 is 0.0009 and is passed over, while 0.52 is 0.02 away and is taken.
    void volumeFromElsewhereBeyondTheThreshold() {
        PlayerRig r;
        auto& c = PlaybackController::instance();
        await(c.setVolume(0.5));
        QCOMPARE(r.player->volume(), 0.5);
        await(c.setVolume(0.5009));
        QCOMPARE(r.player->volume(), 0.5);  // 0.001 or less is not taken over
        await(c.setVolume(0.52));
        QCOMPARE(r.player->volume(), 0.52);
    }

    // The second click comes while the button is still busy with the first and is dropped. The
    // button frees itself after a while, and the third click counts again.
    void shuffleButtonIgnoresPressesWhileBusy() {
        int presses = 0;
        ShuffleOneShotButton b([&] { ++presses; }, 24);
        b.click();
        b.click();
        QCOMPARE(presses, 1);
        QVERIFY(b.isBusy());
        QTRY_VERIFY_WITH_TIMEOUT(!b.isBusy(), 1000);
        b.click();
        QCOMPARE(presses, 2);
        // The repeat button's icon and colour are plain functions of the mode, so they are checked
        // without building a player.
        QCOMPARE(FullPlayer::_repeatIcon(RepeatMode::one), QStringLiteral("repeat-once"));
        QCOMPARE(FullPlayer::_repeatIcon(RepeatMode::all), QStringLiteral("repeat"));
        QCOMPARE(FullPlayer::_repeatColor(RepeatMode::one), QColor(0xFFFF9800));
    }

    // The same call starts and ends the ordering: the first toggle makes a copy of the queue to
    // work on, the second one, here through the button, commits it.
    void movingTheFirstRowToTheEndCommitsAndSaves() {
        PlayerRig r;
        await(r.player->_toggleQueueReorder());
        QVERIFY(r.player->isOrdering());
        auto* skin = qobject_cast<ModernSkin*>(r.player->skinView());
        skin->showTab(SkinPanelHost::Queue);
        auto* button = skin->panel()->findChild<QPushButton*>(QStringLiteral("orderButton"));
        QVERIFY(button);
        QCOMPARE(button->text(), QStringLiteral("Aceptar orden"));
        // Drop positions count the gaps between rows before the move. Gap 3 lies behind the last
        // of three rows. Once row 0 is taken out, what follows moves up by one, and the row lands
        // at 2.
        QCOMPARE(QueueListModel::dropTarget(0, 3), 2);
        r.player->moveQueueRow(0, 3);
        QCOMPARE(idsOf(r.player->queueCopy()), (QStringList{"2", "3", "1"}));
        QSignalSpy finished(r.player.data(), &FullPlayer::reorderFinished);
        button->click();
        QVERIFY(finished.wait(3000));
        // The signal's argument tells whether the commit succeeded.
        QVERIFY(finished.first().first().toBool());
        QVERIFY(!r.player->isOrdering());
        QCOMPARE(button->text(), QStringLiteral("Ordenar lista"));
        auto& c = PlaybackController::instance();
        QCOMPARE(idsOf(c.queueNotifier.value()), (QStringList{"2", "3", "1"}));
        // Song 1 goes on playing although it now stands last. The order changes around it.
        QCOMPARE(c.currentSongNotifier.value()->id, QStringLiteral("1"));
        // Read back from the file, as the controller's queue alone would not show that the order
        // was saved.
        QCOMPARE(savedQueueIds(), (QStringList{"2", "3", "1"}));
    }

    // The queue 1, 2, 1 is copied with all three entries and comes back from the commit as 1, 2:
    // the current song is put in once, at its first place.
    void theCurrentSongTwiceIsCommittedOnce() {
        auto& c = PlaybackController::instance();
        SongList q = songs({"1", "2"});
        q << playback_fixtures::song(QStringLiteral("1"));
        await(startQueue(q, 0));
        PlayerRig r;
        await(r.player->_toggleQueueReorder());
        QCOMPARE(r.player->queueCopy().size(), c.queueNotifier.value().size());
        await(r.player->_toggleQueueReorder());
        QVERIFY(!r.player->isOrdering());
        QCOMPARE(idsOf(c.queueNotifier.value()), (QStringList{"1", "2"}));
    }

    void aFailingCommitKeepsOrderModeAndSaysSo() {
        PlayerRig r;
        // Entered while the folder is still good, so the failure below belongs to the commit
        // alone.
        await(r.player->_toggleQueueReorder());
        // The data folder cannot be made: a file stands where it should be.
        const QString blocker = TestEnv::dir() + QStringLiteral("/bloqueo");
        QFile f(blocker);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        AppDirectories::setMusicDirectory(blocker + QStringLiteral("/datos"));
        await(r.player->_toggleQueueReorder());
        // The mode stays on, so the order the user has made is not lost and can be committed
        // again.
        QVERIFY(r.player->isOrdering());
        SnackBarHost* host = SnackBarHost::of(r.player);
        QVERIFY(host);
        QCOMPARE(host->currentText(), QStringLiteral("No se pudo guardar el orden de reproducción."));
    }

    void historyComesFromTheServerAndPlaysAsTheQueue() {
        auto api = VexaService::create();
        signInAs(api, QStringLiteral("1"));
        // Reported as 4, 5, 6. The server answers with the latest first, so 6, 5, 4 is expected.
        for (const char* id : {"4", "5", "6"}) QVERIFY(await(api->reportarInicioReproduccion(id, "1", 1000, 0)));
        PlayerRig r;
        QSignalSpy loaded(r.player.data(), &FullPlayer::historyLoaded);
        // The load may already be done during the rig's event pass, and its signal would then be
        // missed. The wait is needed just while there is no history yet.
        if (!r.player->history()) QVERIFY(loaded.wait(3000));
        QCOMPARE(idsOf(*r.player->history()), (QStringList{"6", "5", "4"}));
        auto* skin = qobject_cast<ModernSkin*>(r.player->skinView());
        skin->showTab(SkinPanelHost::History);
        auto* list = skin->panel()->findChild<QListView*>(QStringLiteral("historyList"));
        QVERIFY(list);
        QCOMPARE(list->model()->rowCount(), 3);
        // Fresh history is not asked again; a forced refresh is.
        const int asked = TestEnv::server().countRequests("/api/v3/usuario/recientes");
        await(r.player->_loadHistorial(false));
        QCOMPARE(TestEnv::server().countRequests("/api/v3/usuario/recientes"), asked);
        // A tap plays with the history as the queue.
        const QRect row = list->visualRect(list->model()->index(1, 0));
        // Clicks 40 px left of the middle, on row 1 and so on song 5. Unlike a tap on the queue,
        // which goes to onSongTap, this one makes the player start playback itself.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center() - QPoint(40, 0));
        auto& c = PlaybackController::instance();
        QTRY_COMPARE_WITH_TIMEOUT(c.currentSongNotifier.value()->id, QStringLiteral("5"), 3000);
        QCOMPARE(idsOf(c.queueNotifier.value()), (QStringList{"6", "5", "4"}));
    }

    // No plays are reported here, so the history comes back loaded but empty, and the panel must
    // say so in place of an empty list.
    void emptyHistoryHasItsText() {
        PlayerRig r;
        QSignalSpy loaded(r.player.data(), &FullPlayer::historyLoaded);
        if (!r.player->history()) QVERIFY(loaded.wait(3000));
        auto* skin = qobject_cast<ModernSkin*>(r.player->skinView());
        skin->showTab(SkinPanelHost::History);
        auto* state = skin->panel()->findChild<QLabel*>(QStringLiteral("historyState"));
        QVERIFY(state && state->isVisibleTo(skin->panel()));
        QCOMPARE(state->text(), QStringLiteral("No hay historial"));
    }

    // The player does not play the song itself but passes it to onSongTap, where the rig notes it.
    // Row 2 holds song 3.
    void queueTapPlaysTheSong() {
        PlayerRig r;
        auto* skin = qobject_cast<ModernSkin*>(r.player->skinView());
        skin->showTab(SkinPanelHost::Queue);
        auto* list = skin->panel()->findChild<QListView*>(QStringLiteral("queueList"));
        QVERIFY(list);
        QCOMPARE(list->model()->rowCount(), 3);
        const QRect row = list->visualRect(list->model()->index(2, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center() - QPoint(40, 0));
        QCOMPARE(r.taps.size(), 1);
        QCOMPARE(r.taps.first()->id, QStringLiteral("3"));
    }
};

// Makes a `main` with an application object for widgets. The include below is needed because the
// class with Q_OBJECT stands in this source and not in a header, so its generated code has to be
// compiled here.
QTEST_MAIN(TestFullPlayer)
#include "tst_full_player.moc"
