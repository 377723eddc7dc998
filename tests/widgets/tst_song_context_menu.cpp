#include "core/app_frame.h"
#include "core/navigator.h"
#include "core/service_registry.h"
#include "reproductores/playback_controller.h"
#include "services/favorites_service.h"
#include "services/network_health_service.h"
#include "servicios/vexa_services.h"
#include "standin_catalogue.h"
#include "support/playback_rig.h"
#include "support/screenshots.h"
#include "support/test_env.h"
#include "utils/app_directories.h"
#include "utils/playlists_controller.h"
#include "widgets/snack_bar_host.h"
#include "widgets/song_context_menu.h"
#include "widgets/song_menu_sheets.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

namespace {
SongPtr song(qint64 id) { return Song::fromJson(*TestEnv::server().catalogue().song(id)); }

// A window whose first navigator page is the wrapper under test. The close hook captures this
// object's address, so an instance has to stay where it was built; the tests keep it as a local
// variable.
struct Shown {
    AppFrame frame;
    SongContextMenuWrapper* wrapper = nullptr;
    int closed = 0;
    explicit Shown(SongPtr s, SongContextMenuWrapper::Options extra = {}, QSize size = {1280, 720}) {
        frame.resize(size);
        auto* child = new QLabel(QStringLiteral("Una canción"));
        child->setObjectName(QStringLiteral("child"));
        // Song, user and close hook are overwritten whatever the caller passed; the other options,
        // such as showMenuButton or openOnTap, go through unchanged.
        extra.song = std::move(s);
        extra.userId = QStringLiteral("2");
        extra.onMenuClosed = [this] { ++closed; };
        wrapper = new SongContextMenuWrapper(child, extra);
        frame.navigator()->replaceFirst(wrapper);
        frame.show();
        // Lets the show and layout events run first, because tests read widget sizes and positions
        // right after construction.
        QApplication::processEvents();
    }
    SongContextMenu* menu() const { return frame.findChild<SongContextMenu*>(); }
    // The menu may exist before it is visible, so both are polled for; clicks and geometry checks
    // need the visible state.
    bool menuShown() { return waitUntil([this] { return menu() != nullptr && menu()->isVisible(); }, 5000); }
    // Reads the anchor of whichever route is on top, so it describes the menu only while the menu
    // is open. Without a top route it is empty.
    std::optional<QPoint> anchor() const {
        Route* top = frame.navigator()->top();
        return top ? top->options().anchor : std::nullopt;
    }
    QString snack() const { return frame.snackBars()->currentText(); }
    // The point is relative to the child, while anchors are in navigator coordinates. Tests that
    // compare the two directly rely on the child starting at the navigator's top left corner.
    void rightClick(QPoint at) { QTest::mouseClick(wrapper->child(), Qt::RightButton, {}, at); }
    // Clicks an entry and waits until its action is over. The spy exists before the click, so a
    // menuFinished emitted during the click is already counted; wait() alone would look for a
    // later one and time out. Gives false if there is no menu, no such entry, or no signal within
    // 5 seconds.
    bool choose(const QString& value) {
        QSignalSpy finished(wrapper, &SongContextMenuWrapper::menuFinished);
        QAbstractButton* entry = menu() ? menu()->entry(value) : nullptr;
        if (!entry) return false;
        QTest::mouseClick(entry, Qt::LeftButton);
        return finished.count() > 0 || finished.wait(5000);
    }
};
}  // namespace

class TestSongContextMenu : public QObject {
    Q_OBJECT
    void signIn(const QString& user) {
        QVERIFY(await(VexaService::create()->saveAuth(TestEnv::server().issueToken(user), user)));
    }
    PlaybackRig rig;

private Q_SLOTS:
    void initTestCase() { TestEnv::server(); }
    // QtTest runs this before each data row, not just once per test function, so a favourite or
    // queued song from one row doesn't reach the next. Signing in comes after the resets, which
    // leaves the new session in place.
    void init() {
        TestEnv::resetAll();
        AppDirectories::setMusicDirectory(TestEnv::dir() + QStringLiteral("/datos"));
        NetworkHealthService::resetForTests();
        FavoritesService::resetForTests();
        SongMenuSheets::resetForTests();
        QVERIFY(rig.setUp());
        signIn(QStringLiteral("2"));
    }
    void cleanup() { rig.tearDown(); }

    void originRule_data() {
        QTest::addColumn<QSize>("overlay");
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<QPoint>("origin");
        // Expected origins are derived from the real menu size, but the rows still bound it: (300,
        // 200) in 1280 x 720 stays put only if the menu is at most 980 x 520, and (10, 10) in 150
        // x 200 becomes (0, 0) only if it is at least 150 x 200.
        const QSize m = SongContextMenu::menuSize();
        QTest::newRow("inside") << QSize(1280, 720) << QPoint(300, 200) << QPoint(300, 200);
        QTest::newRow("50 from the right edge") << QSize(1280, 720) << QPoint(1230, 200) << QPoint(1280 - m.width(), 200);
        QTest::newRow("10 above the bottom") << QSize(1280, 720) << QPoint(300, 710) << QPoint(300, 720 - m.height());
        QTest::newRow("both corners") << QSize(1100, 750) << QPoint(1099, 749)
                                      << QPoint(1100 - m.width(), 750 - m.height());
        // The point is already the furthest origin that fits, so clamping has to leave it alone.
        QTest::newRow("exactly fits") << QSize(1280, 720) << QPoint(1280 - m.width(), 720 - m.height())
                                      << QPoint(1280 - m.width(), 720 - m.height());
        QTest::newRow("overlay smaller than the menu") << QSize(150, 200) << QPoint(10, 10) << QPoint(0, 0);
    }
    void originRule() {
        QFETCH(QSize, overlay);
        QFETCH(QPoint, point);
        QFETCH(QPoint, origin);
        const SongMenuPosition p = songMenuPositionFor(overlay, point);
        QCOMPARE(QPoint(p.left, p.top), origin);
        // Right and bottom are the distances from the origin to the overlay's far edges, not from
        // the menu's own edge. For origin (300, 200) in 1280 x 720 they are 980 and 520.
        QCOMPARE(p.right, overlay.width() - origin.x());
        QCOMPARE(p.bottom, overlay.height() - origin.y());
    }

    void rightClickNearTheEdgesKeepsTheOriginInside() {
        Shown shown(song(3));
        // Measured on the navigator rather than the frame, because the anchor is expressed in
        // navigator coordinates.
        const QSize area = shown.frame.navigator()->size();
        shown.rightClick(QPoint(area.width() - 50, 100));
        QVERIFY(shown.menuShown());
        QCOMPARE(shown.anchor(), QPoint(area.width() - shown.menu()->sizeHint().width(), 100));
        QVERIFY(shown.frame.navigator()->rect().contains(shown.menu()->geometry()));
        QTest::keyClick(shown.menu(), Qt::Key_Escape);
        // The first menu has to be gone before the second click; otherwise menuShown() could
        // succeed on the old one.
        QVERIFY(waitUntil([&] { return shown.closed == 1; }));
        shown.rightClick(QPoint(40, area.height() - 10));
        QVERIFY(shown.menuShown());
        QCOMPARE(shown.anchor(), QPoint(40, area.height() - shown.menu()->sizeHint().height()));
        // Taken while the second menu is still open, so the pictures include it.
        Screenshots::saveAtModeSizes(&shown.frame, QStringLiteral("song_context_menu"));
    }

    // The whole menu shows inside the window where it is opened, at the
    // point the route asked for: a press near the bottom right corner of a
    // desktop or a phone window.
    void menuOpenedNearTheBottomStaysInsideTheWindow_data() {
        QTest::addColumn<QSize>("window");
        // The press point is given as an offset back from the bottom right corner: (200, 300) in a
        // 430 x 932 window means a press at (230, 632).
        QTest::addColumn<QPoint>("fromBottomRight");
        QTest::newRow("1280 x 720, bottom right") << QSize(1280, 720) << QPoint(20, 10);
        QTest::newRow("1280 x 720, 200 above the bottom") << QSize(1280, 720) << QPoint(400, 200);
        QTest::newRow("430 x 932, bottom right") << QSize(430, 932) << QPoint(10, 10);
        QTest::newRow("430 x 932, 300 above the bottom") << QSize(430, 932) << QPoint(200, 300);
    }
    void menuOpenedNearTheBottomStaysInsideTheWindow() {
        QFETCH(QSize, window);
        QFETCH(QPoint, fromBottomRight);
        Shown shown(song(3), {}, window);
        // The press point is computed from the requested size, so the window has to have reached
        // it first.
        QVERIFY(waitUntil([&] { return shown.frame.size() == window; }));
        const QPoint at = shown.wrapper->mapFrom(&shown.frame, QPoint(window.width(), window.height()) - fromBottomRight);
        shown.rightClick(at);
        QVERIFY(shown.menuShown());
        const QRect inWindow(shown.menu()->mapTo(&shown.frame, QPoint(0, 0)), shown.menu()->size());
        // A menu squeezed to fit would also pass the containment check below, so its full
        // preferred size is required as well.
        QCOMPARE(shown.menu()->size(), shown.menu()->sizeHint());
        QVERIFY2(shown.frame.rect().contains(inWindow),
                 qPrintable(QStringLiteral("%1,%2 %3x%4").arg(inWindow.x()).arg(inWindow.y()).arg(inWindow.width()).arg(inWindow.height())));
        // The route's anchor is where the menu is drawn, not a point the
        // navigator has to correct.
        QCOMPARE(*shown.anchor(), shown.menu()->geometry().topLeft());
        // Every entry, the last one included, is drawn inside the window.
        const QImage grab = shown.frame.grab().toImage();
        QAbstractButton* last = shown.menu()->entry(QStringLiteral("report_song"));
        QVERIFY(last && last->isVisible());
        // Widget geometry is in logical pixels and the grabbed image in device pixels. At a ratio
        // of 2, a 1280 x 720 window gives a 2560 x 1440 image, so the size is divided for the
        // containment check and the sample point multiplied.
        const QRect lastRect(last->mapTo(&shown.frame, QPoint(0, 0)), last->size());
        QVERIFY(QRect(QPoint(0, 0), grab.size() / grab.devicePixelRatio()).contains(lastRect));
        const QColor under = grab.pixelColor(lastRect.center() * grab.devicePixelRatio());
        // Brightness runs from 0 to 255, so the limit of 120 demands a dark pixel at the entry's
        // centre; an unpainted white area would read 255.
        QVERIFY2(under != QColor(Qt::white) && under.value() < 120, qPrintable(under.name()));
    }

    void entriesFollowTheFavouriteState_data() {
        QTest::addColumn<bool>("favourite");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("label");
        QTest::newRow("not a favourite") << false << "add_fav" << "Agregar a favoritos";
        QTest::newRow("a favourite") << true << "remove_fav" << "Quitar de favoritos";
    }
    void entriesFollowTheFavouriteState() {
        QFETCH(bool, favourite);
        QFETCH(QString, first);
        QFETCH(QString, label);
        // Stored before the window is built, so the menu finds the favourite when it opens.
        if (favourite) QVERIFY(await(FavoritesService::addToFavorites(QStringLiteral("2"), song(3), {})));
        Shown shown(song(3));
        shown.rightClick(QPoint(20, 20));
        QVERIFY(shown.menuShown());
        // Only the first value depends on the favourite state; the eight after it are the same in
        // both rows, in this order.
        QStringList expected = songMenuValues(favourite);
        QCOMPARE(expected.size(), 9);
        QCOMPARE(expected.first(), first);
        QCOMPARE(shown.menu()->entry(first)->text(), label);
        const QStringList rest{"play_next", "add_to_queue", "find_alternatives", "start_radio", "create_playlist",
                               "add_to_playlist", "share_song", "report_song"};
        QCOMPARE(expected.mid(1), rest);
        for (const QString& v : expected) {
            QVERIFY2(shown.menu()->entry(v), qPrintable(v));
            QVERIFY(shown.menu()->entry(v)->isEnabled());
        }
    }

    void queueEntriesReachTheController_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        QTest::newRow("play next") << "play_next" << "Se reproducirá a continuación";
        QTest::newRow("add to queue") << "add_to_queue" << "Añadido a la cola";
    }
    void queueEntriesReachTheController() {
        QFETCH(QString, value);
        QFETCH(QString, message);
        Shown shown(song(5));
        shown.rightClick(QPoint(20, 20));
        QVERIFY(shown.menuShown());
        QVERIFY(shown.choose(value));
        QCOMPARE(shown.closed, 1);
        // Checks that the song is in the queue, not its position, so the snack bar text is what
        // tells the two rows apart.
        QVERIFY(indexOfSongId(PlaybackController::instance().queueNotifier.value(), QStringLiteral("5")) >= 0);
        QCOMPARE(shown.snack(), message);
    }

    void favouriteChangesReportTheirOutcome_data() {
        QTest::addColumn<bool>("favourite");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        // Ids left in the local store afterwards. A refused change has to leave the store as it
        // was: empty for the add, "3" for the remove.
        QTest::addColumn<QString>("storedIds");
        QTest::newRow("add") << false << 200 << "Agregado a favoritos" << "3";
        QTest::newRow("add refused") << false << 500 << "No se pudo guardar en favoritos" << "";
        QTest::newRow("remove") << true << 200 << "Eliminado de favoritos" << "";
        QTest::newRow("remove refused") << true << 500 << "No se pudo actualizar favoritos" << "3";
    }
    void favouriteChangesReportTheirOutcome() {
        QFETCH(bool, favourite);
        QFETCH(int, status);
        QFETCH(QString, message);
        QFETCH(QString, storedIds);
        if (favourite) QVERIFY(await(FavoritesService::addToFavorites(QStringLiteral("2"), song(3), {})));
        // Refusal is installed after the favourite has been stored, or the preparation itself
        // would be refused.
        if (status != 200) {
            StandinBehaviour refuse;
            refuse.status = status;
            TestEnv::server().setBehaviour("/api/v3/usuario/favoritos*", refuse);
        }
        QStringList selected;
        AppFrame frame;
        frame.resize(1100, 750);
        auto* page = new QLabel(QStringLiteral("página"));
        frame.navigator()->replaceFirst(page);
        frame.show();
        // Calls the function directly, without the wrapper. The position follows the rule in
        // originRule for origin (20, 20) in 1100 x 750: 1100 - 20 = 1080 and 750 - 20 = 730. The
        // task is kept and awaited after the click, since awaiting it here would block before an
        // entry could be chosen.
        auto task = showSongContextMenu(page, [&](const QString& v) { selected << v; }, {20, 20, 1080, 730}, song(3),
                                        QStringLiteral("2"));
        QVERIFY(waitUntil([&] { return frame.findChild<SongContextMenu*>() != nullptr; }));
        QAbstractButton* entry = frame.findChild<SongContextMenu*>()->entry(favourite ? "remove_fav" : "add_fav");
        QVERIFY2(entry, qPrintable(songIdsKey(FavoritesService::loadFavoritesLocally(QStringLiteral("2")))));
        QTest::mouseClick(entry, Qt::LeftButton);
        await(std::move(task));
        // The callback gets the chosen value exactly once, even when the server refuses the
        // change.
        QCOMPARE(selected, QStringList{favourite ? QStringLiteral("remove_fav") : QStringLiteral("add_fav")});
        QCOMPARE(frame.snackBars()->currentText(), message);
        QCOMPARE(songIdsKey(FavoritesService::loadFavoritesLocally(QStringLiteral("2"))), storedIds);
    }

    void dismissingRunsNothingButCallsTheCloseHook_data() {
        QTest::addColumn<bool>("escape");
        QTest::newRow("escape") << true;
        QTest::newRow("click outside") << false;
    }
    void dismissingRunsNothingButCallsTheCloseHook() {
        QFETCH(bool, escape);
        Shown shown(song(5));
        shown.rightClick(QPoint(20, 20));
        QVERIFY(shown.menuShown());
        QCOMPARE(shown.frame.navigator()->depth(), 2);  // one menu per click
        if (escape) {
            QTest::keyClick(shown.menu(), Qt::Key_Escape);
        } else {
            // The menu's parent covers the area around it. With the menu opened near (20, 20), a
            // point 5 pixels in from the bottom right corner lies outside the menu.
            QWidget* barrier = shown.menu()->parentWidget();
            QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(barrier->width() - 5, barrier->height() - 5));
        }
        QVERIFY(waitUntil([&] { return shown.closed == 1; }));
        // A closed menu may be deleted already or just hidden; both count as dismissed.
        QVERIFY(!shown.menu() || !shown.menu()->isVisible());
        QVERIFY(PlaybackController::instance().queueNotifier.value().isEmpty());
        QCOMPARE(shown.snack(), QString());
        // Only the favourite-state read may have happened; no change was sent.
        for (const StandinRequest& r : TestEnv::server().requestsTo("/api/v3/usuario/favoritos*"))
            QCOMPARE(r.method, QByteArray("GET"));
        QCOMPARE(shown.frame.navigator()->depth(), 1);
    }

    void buttonAndTapOptions() {
        SongContextMenuWrapper::Options hidden;
        Shown plain(song(5), hidden);
        QVERIFY(!plain.wrapper->menuButton()->isVisible());
        // The hidden button also lets mouse events through, so it can't swallow clicks meant for
        // the content under it.
        QVERIFY(plain.wrapper->menuButton()->testAttribute(Qt::WA_TransparentForMouseEvents));
        QTest::mouseClick(plain.wrapper->child(), Qt::LeftButton, {}, QPoint(30, 30));
        QApplication::processEvents();
        QVERIFY(!plain.menu());

        SongContextMenuWrapper::Options options;
        options.showMenuButton = true;
        options.buttonAlignment = Qt::AlignTop | Qt::AlignRight;
        options.buttonPadding = QMargins(0, 4, 8, 0);
        options.openOnTap = true;
        Shown tap(song(5), options);
        QToolButton* button = tap.wrapper->menuButton();
        QVERIFY(button->isVisible());
        // QRect's right edge is left + width - 1, hence the extra 1 beside the right margin of 8.
        // In a wrapper 1280 wide, the button's top right corner is at (1271, 4).
        QCOMPARE(button->geometry().topRight(), QPoint(tap.wrapper->width() - 1 - 8, 4));
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(tap.menuShown());
        // A button click asks for the menu at the button's centre. So close to the right edge that
        // point is subject to clamping, so the expected anchor goes through songMenuPositionFor.
        const QPoint centre = tap.frame.navigator()->mapFromGlobal(button->mapToGlobal(QPoint(button->width() / 2, button->height() / 2)));
        const SongMenuPosition expected = songMenuPositionFor(tap.frame.navigator()->size(), centre);
        QCOMPARE(*tap.anchor(), QPoint(expected.left, expected.top));
        QTest::keyClick(tap.menu(), Qt::Key_Escape);
        QVERIFY(waitUntil([&] { return tap.closed == 1; }));
        QTest::mouseClick(tap.wrapper->child(), Qt::LeftButton, {}, QPoint(200, 200));
        QVERIFY(tap.menuShown());
        // A tap anchors the menu at the wrapper's top left corner, not at the tapped point (200,
        // 200).
        QCOMPARE(*tap.anchor(), tap.frame.navigator()->mapFromGlobal(tap.wrapper->mapToGlobal(QPoint(0, 0))));
    }

    void longPressOpensTheMenu() {
        Shown shown(song(5));
        // Press without release: the menu has to open while the button is still held, anchored at
        // the pressed point. The release comes after the checks, so it can't be what opened the
        // menu.
        QTest::mousePress(shown.wrapper->child(), Qt::LeftButton, {}, QPoint(60, 70));
        QVERIFY(shown.menuShown());
        QCOMPARE(*shown.anchor(), shown.frame.navigator()->mapFromGlobal(shown.wrapper->child()->mapToGlobal(QPoint(60, 70))));
        QTest::mouseRelease(shown.wrapper->child(), Qt::LeftButton, {}, QPoint(60, 70));
    }

    void createPlaylistNotifiesOnlyOnSuccess_data() {
        QTest::addColumn<bool>("created");
        QTest::newRow("cancelled in the dialog") << false;
        QTest::newRow("created") << true;
    }
    void createPlaylistNotifiesOnlyOnSuccess() {
        QFETCH(bool, created);
        // The replacement answers at once without a dialog, and reports success only for a list of
        // exactly one song, so this row also checks what the menu hands over. It is assigned to a
        // static and not restored here; the reset in init comes before the next row.
        if (created)
            SongMenuSheets::createPlaylist = [](QWidget*, SongList songs, QString) -> QCoro::Task<bool> {
                co_return songs.size() == 1;
            };
        // Declared before the window so that it is destroyed after it. The controller is
        // registered before the right click, in time for the menu action to find it.
        ServiceRegistry registry;
        Shown shown(song(5));
        auto playlists = std::make_shared<PlaylistsController>();
        registry.addInstance<PlaylistsController>(playlists);
        registry.attachTo(&shown.frame);
        int notified = 0;
        QObject::connect(playlists.get(), &NotifierBase::changed, [&] { ++notified; });
        shown.rightClick(QPoint(20, 20));
        QVERIFY(shown.menuShown());
        // choose() doesn't suit this test: in the cancelled row the action stays pending until the
        // dialog is closed, so the spy is checked after that.
        QSignalSpy finished(shown.wrapper, &SongContextMenuWrapper::menuFinished);
        QTest::mouseClick(shown.menu()->entry("create_playlist"), Qt::LeftButton);
        if (!created) {
            QPushButton* cancel = nullptr;
            // The dialog opens asynchronously, so the button is looked up again on each poll, and
            // the last result stays in cancel for the click below.
            QVERIFY(waitUntil([&] {
                QWidget* dialog = shown.frame.findChild<QWidget*>(QStringLiteral("createPlaylistDialog"));
                cancel = dialog ? dialog->findChild<QPushButton*>(QStringLiteral("cancelButton")) : nullptr;
                return cancel && cancel->isVisible();
            }));
            QCOMPARE(cancel->text(), QStringLiteral("Cancelar"));
            QCOMPARE(shown.closed, 0);  // still pending while the dialog is open
            QTest::mouseClick(cancel, Qt::LeftButton);
        }
        QVERIFY(finished.count() > 0 || finished.wait(5000));
        // Cancelling is silent: no message and no change notification. Success gives one of each.
        QCOMPARE(shown.snack(), created ? QStringLiteral("Playlist creada") : QString());
        QCOMPARE(notified, created ? 1 : 0);
    }
};

// The class is declared in a .cpp file, so its generated moc code has to be included here, after
// the declaration.
QTEST_MAIN(TestSongContextMenu)
#include "tst_song_context_menu.moc"
