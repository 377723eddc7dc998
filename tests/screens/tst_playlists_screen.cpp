/*
 * Runs a PlaylistsScreen inside a LibraryFrame against the test server and checks what its tabs,
 * cards, order controls and offline page show. A typical test builds the frame, lets open() put
 * the screen in it, and waits on loaded() before it touches a widget, because the lists arrive
 * asynchronously. Tab views are picked by index: 0 own, 1 favourites, 2 community and 3 the
 * offline page. The bool that the order calls take means favourites when true and own lists when
 * false. Server, settings, colours and network health are shared by the whole process, so init()
 * has to run before each test.
 */
#include "platform/preferences_store.h"
#include "presentation/playlist_order.h"
#include "screens/playlist_detail_screen.h"
#include "screens/playlists_screen.h"
#include "screens/playlists_section_data.h"
#include "services/host_lookup.h"
#include "services/network_health_service.h"
#include "support/event_barrier.h"
#include "support/grab_contrast.h"
#include "support/library_frame.h"
#include "support/pull_gestures.h"
#include "support/test_env.h"
#include "support/text_files.h"
#include "theme/app_color_notifier.h"
#include "theme/app_colors.h"
#include "utils/app_directories.h"
#include "widgets/focus_marks.h"
#include "widgets/playlist_card_grid.h"
#include "widgets/pull_to_refresh.h"

#include <QDir>
#include <QFile>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabBar>
#include <QtTest>

namespace {
// The reachability answer the test wants, at once.
class FixedLookup : public HostLookup {
public:
    explicit FixedLookup(bool reachable) : m_reachable(reachable) {}
    // There is no co_await in the body, so the answer is ready as soon as lookup() is called. The
    // host goes unnamed because the result does not depend on it.
    QCoro::Task<HostLookupAnswer> lookup(QString) override {
        HostLookupAnswer a;
        // An address in the list means reachable. The other case leaves the list empty and sets
        // failed.
        if (m_reachable) a.addresses = {QStringLiteral("10.0.0.1")};
        else a.failed = true;
        co_return a;
    }

private:
    bool m_reachable;
};

// Gathers the text of every QLabel below w, hidden ones included. A null w gives an empty list, so
// a contains() check fails cleanly instead of crashing, but a negated check would pass.
QStringList texts(QWidget* w) {
    QStringList out;
    if (!w) return out;
    for (QLabel* l : w->findChildren<QLabel*>()) out << l->text();
    return out;
}

// The titles come in the order findChildren walks the object tree, not by position on screen.
// Tests that compare the whole list therefore also check the order in which the cards were added.
QStringList cardTitles(QWidget* w) {
    QStringList out;
    if (!w) return out;
    for (PlaylistCard* c : w->findChildren<PlaylistCard*>()) out << c->title();
    return out;
}

// Counts by path prefix, so a longer path such as /api/v3/playlists/3 counts too, whatever the
// HTTP method. Each comparison yields a bool, which adds 0 or 1 to the sum.
int playlistRequests() {
    int n = 0;
    for (const StandinRequest& r : TestEnv::server().requests())
        n += r.path.startsWith(QLatin1String("/api/v3/playlists")) ||
             r.path.startsWith(QLatin1String("/api/v3/usuario/playlists-favoritas"));
    return n;
}
}  // namespace

// Qt Test runs the private slots as tests, with init() before each one and before each data row. A
// slot ending in _data supplies the rows for the slot of the same name without that ending.
class TestPlaylistsScreen : public QObject {
    Q_OBJECT
    QString music;

    // The screen goes to the frame's navigator and no test deletes it, so use the returned pointer
    // only while the frame lives. The user id "1" comes back as the ending of the preference keys,
    // as in playlist_order_own_1. Passing false for reachable leads to the offline page.
    PlaylistsScreen* open(LibraryFrame& frame, bool reachable = true) {
        auto* screen = new PlaylistsScreen(QStringLiteral("1"), std::make_shared<FixedLookup>(reachable));
        frame.nav()->replaceFirst(screen);
        return screen;
    }
    // True once none of the three lists is still pending. A list whose request failed counts as
    // loaded as well, which emptyAndFailedTabs relies on.
    static bool loaded(PlaylistsScreen* s) {
        return !s->data()->own().pending && !s->data()->favorites().pending && !s->data()->community().pending;
    }

private Q_SLOTS:
    // The resets come first, since the lines after them set up state on top: network health is
    // initialised again and the music directory is pointed into the test's own folder. Only the
    // path is stored in music; offlinePage writes the files there.
    void init() {
        TestEnv::resetAll();
        AppColors::resetForTests();
        NetworkHealthService::resetForTests();
        NetworkHealthService::instance().initializeState();
        const QString root = TestEnv::dir() + QStringLiteral("/datos");
        AppDirectories::setMusicDirectory(root);
        music = root + QStringLiteral("/vexa_music");
    }

    void threeTabsOnline() {
        LibraryFrame frame(QSize(430, 932));
        PlaylistsScreen* s = open(frame);
        QVERIFY(waitUntil([&] { return loaded(s); }));
        QVERIFY(!s->isDesktopLayout());
        QCOMPARE(s->tabBar()->count(), 3);
        QCOMPARE(s->tabBar()->tabText(0), QStringLiteral("Propias"));
        QCOMPARE(s->currentTab(), 0);
        QVERIFY(texts(s).contains(QStringLiteral("Tus mundos, tu música.")));
        QVERIFY(texts(s->tabView(0)).contains(QStringLiteral("Creadas por mí")));
        // With no order saved, the cards stand in the order the server sends.
        // savedOrderOverServerOrder expects the same two the other way round.
        QCOMPARE(cardTitles(s->tabView(0)), (QStringList{"Favoritas de Ana", "Noche tranquila"}));
        QVERIFY(!cardTitles(s->tabView(2)).isEmpty());
    }

    void desktopFrameAtWideSizes() {
        LibraryFrame frame(QSize(1280, 720));
        PlaylistsScreen* s = open(frame);
        QVERIFY(waitUntil([&] { return loaded(s); }));
        QVERIFY(s->isDesktopLayout());
        QVERIFY(texts(s).contains(QStringLiteral("Listas propias, favoritas y comunidad")));
        auto* grid = s->tabView(0)->findChild<PlaylistCardGrid*>();
        QVERIFY(grid);
        // 230 is the largest tile that gridMetrics expects as well, there for a width of 1000.
        QCOMPARE(grid->metrics().maxTile, 230);
    }

    void savedOrderOverServerOrder() {
        // Saved before the screen exists, so it is in place when the lists load. Id 3 is "Noche
        // tranquila" and id 1 "Favoritas de Ana", so {3, 1} turns the server's order round.
        playlist_order::saveOrder(QStringLiteral("1"), false, {QStringLiteral("3"), QStringLiteral("1")});
        LibraryFrame frame(QSize(430, 932));
        PlaylistsScreen* s = open(frame);
        QVERIFY(waitUntil([&] { return loaded(s); }));
        QCOMPARE(cardTitles(s->tabView(0)), (QStringList{"Noche tranquila", "Favoritas de Ana"}));
    }

    void alphabeticAndOrganise() {
        LibraryFrame frame(QSize(430, 932));
        PlaylistsScreen* s = open(frame);
        QVERIFY(waitUntil([&] { return loaded(s); }));
        QCOMPARE(s->orderButton(false)->text(), QStringLiteral("Orden manual"));
        // The same button enters and leaves the organise mode, and its label tells which: "Listo"
        // while the mode is on, "Organizar" while it is off.
        QTest::mouseClick(s->organiseButton(false), Qt::LeftButton);
        QVERIFY(s->reorderMode(false));
        QCOMPARE(s->organiseButton(false)->text(), QStringLiteral("Listo"));
        QVERIFY(s->organiseList(false));
        QCOMPARE(s->organiseList(false)->model()->rowCount(), 2);
        // The row's main text is the playlist title; the role Qt::UserRole + 1 holds the song
        // count as finished text.
        QCOMPARE(s->organiseList(false)->model()->index(0, 0).data(Qt::UserRole + 1).toString(),
                 QStringLiteral("5 canciones"));
        // A-Z on ends the organise mode and hides its button.
        QTest::mouseClick(s->orderButton(false), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return s->alphabetic(false); }));
        QVERIFY(!s->reorderMode(false));
        // organiseButton() returns null while the alphabetic order is on. Ask for the button again
        // after each switch instead of keeping the pointer.
        QVERIFY(!s->organiseButton(false));
        QCOMPARE(s->orderButton(false)->text(), QStringLiteral("Alfabetico"));
        QCOMPARE(PreferencesStore::instance().getBool("playlist_order_own_az_1").value_or(false), true);
        // The favourites key must have no value at all, which is stricter than holding false:
        // switching the own tab may not write the other tab's setting.
        QCOMPARE(PreferencesStore::instance().getBool("playlist_order_fav_az_1").has_value(), false);
        // Off again: "Organizar", not "Listo".
        QTest::mouseClick(s->orderButton(false), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return !s->alphabetic(false); }));
        QCOMPARE(s->organiseButton(false)->text(), QStringLiteral("Organizar"));
    }

    // "Organizar" is filled with the accent; its label takes the accent's
    // contrasting colour, dark on a light cyan.
    void theOrganiseButtonReadsOnItsAccent_data() {
        QTest::addColumn<QColor>("accent");
        QTest::newRow("cyan") << QColor(0x4D, 0xD0, 0xE1);
        // The dark blue covers the opposite case, an accent that needs a light label.
        QTest::newRow("blue") << QColor(0x15, 0x65, 0xC0);
    }
    void theOrganiseButtonReadsOnItsAccent() {
        QFETCH(QColor, accent);
        // Applied before the frame is built, so the button is styled with this accent from the
        // start.
        AppColors::applyPrimary(accent);
        LibraryFrame frame(QSize(430, 932));
        PlaylistsScreen* s = open(frame);
        QVERIFY(waitUntil([&] { return loaded(s); }));
        QPushButton* organise = s->organiseButton(false);
        QVERIFY(organise);
        // The samples below need a button that has been laid out. Cutting 14 pixels from both
        // sides of a width over 60 still leaves more than 32 to search for the label.
        QVERIFY(waitUntil([&] { return organise->isVisible() && organise->width() > 60; }));
        const QImage shot = grab_contrast::grabOf(organise);
        // The point at half the width and 3 pixels from the top lies above the label, so it must
        // show the plain fill.
        QVERIFY(grab_contrast::near(grab_contrast::at(shot, organise->width() / 2, 3), accent));
        // Edges and corners are left out of the area, so that pixels from around the button cannot
        // pass for label pixels. What counts is the pixel that differs most from the accent, and a
        // failure prints the measured ratio.
        const double contrast = grab_contrast::strongestContrast(shot, organise->rect().adjusted(14, 8, -14, -8), accent);
        QVERIFY2(contrast >= 4.5, qPrintable(QString::number(contrast)));
    }

    // A new accent (the next song's cover) recolours the page in place: the
    // tabs, their scroll and the focused tab bar stay, now in the new colour.
    void aNewAccentKeepsTheTabsAndTheirScroll_data() {
        QTest::addColumn<QSize>("size");
        // A height of only 330 makes the community tab overflow, so its scroll bar has a range to
        // keep.
        QTest::newRow("desktop") << QSize(1280, 330);
    }
    void aNewAccentKeepsTheTabsAndTheirScroll() {
        QFETCH(QSize, size);
        LibraryFrame frame(size);
        auto colours = std::make_shared<AppColorNotifier>();
        colours->setColor(QColor(0x15, 0x65, 0xC0));
        // The notifier is registered before open(), so that the screen built there can find this
        // instance and follow its changes.
        frame.registry.addInstance(colours);
        PlaylistsScreen* s = open(frame);
        QVERIFY(waitUntil([&] { return loaded(s); }));
        s->tabBar()->setCurrentIndex(2);
        QScrollArea* view = s->tabView(2);
        QVERIFY(waitUntil([&] { return view->isVisible() && view->verticalScrollBar()->maximum() > 0; }));
        // setValue() clamps to the range. With a maximum of 25, asking for 40 would leave the bar
        // at 25 and the comparison below would fail, so the expected value is capped first.
        const int at = std::min(40, view->verticalScrollBar()->maximum());
        view->verticalScrollBar()->setValue(at);
        s->tabBar()->setFocus(Qt::TabFocusReason);
        // A QPointer turns null when its widget is deleted. Comparing raw addresses alone could be
        // fooled by a new widget placed at the old address.
        const QPointer<QScrollArea> sameView(view);
        const QPointer<QTabBar> sameTabs(s->tabBar());
        const QColor cyan(0x4D, 0xD0, 0xE1);
        colours->setColor(cyan);
        // Work queued by the colour change gets its turn before the checks, so a rebuild that was
        // put off would show up here.
        QVERIFY(drainPostedEvents());
        QVERIFY(!sameView.isNull());
        QVERIFY(!sameTabs.isNull());
        QCOMPARE(s->tabView(2), view);
        QCOMPARE(view->verticalScrollBar()->value(), at);
        QVERIFY(sameTabs->hasFocus());
        // name() gives the colour as lower-case hex, #4dd0e1 for this cyan, so the style sheet
        // must contain it in that form.
        QVERIFY(sameTabs->styleSheet().contains(colours->color().name()));
    }

    void aDropSavesTheOrderWithoutAskingTheServer() {
        LibraryFrame frame(QSize(430, 932));
        PlaylistsScreen* s = open(frame);
        QVERIFY(waitUntil([&] { return loaded(s); }));
        s->setReorderMode(false, true);
        // Counted after loading has finished, so only requests caused by the drop could raise the
        // number.
        const int before = playlistRequests();
        // The target 2 is a gap between rows, counted before the row is taken out. In a list of
        // two it is the gap after the last row, so moving row 0 there turns {1, 3} into {3, 1}.
        await(s->dropRow(false, 0, 2));
        QCOMPARE(playlistRequests(), before);
        QCOMPARE(s->savedOrder(false), (QStringList{"3", "1"}));
        QCOMPARE(PreferencesStore::instance().getStringList("playlist_order_own_1").value_or(QStringList()),
                 (QStringList{"3", "1"}));
        // The new order has to reach four places: the saved order, the preference behind it, the
        // playlists shown in the tab and the model of the organise list.
        QCOMPARE(playlist_order::idsOf(s->shownPlaylists(0)), (QStringList{"3", "1"}));
        QCOMPARE(s->organiseList(false)->model()->index(0, 0).data().toString(), QStringLiteral("Noche tranquila"));
    }

    void dragOnTheHandleMovesARow() {
        LibraryFrame frame(QSize(430, 932));
        PlaylistsScreen* s = open(frame);
        QVERIFY(waitUntil([&] { return loaded(s); }));
        s->setReorderMode(false, true);
        QListView* list = s->organiseList(false);
        // The row rectangles taken below are only meaningful once the window is shown and the list
        // laid out.
        QVERIFY(QTest::qWaitForWindowExposed(frame.frame.window()));
        const QRect first = list->visualRect(list->model()->index(0, 0));
        const QRect second = list->visualRect(list->model()->index(1, 0));
        QTest::mousePress(list->viewport(), Qt::LeftButton, {}, QPoint(20, first.center().y()));
        // Built by hand so the event itself says that the left button is held: a move has no
        // button of its own, only the set of pressed ones. The end point is 2 pixels above the
        // second row's bottom edge, in its lower half, so the row lands after it.
        QMouseEvent move(QEvent::MouseMove, QPointF(20, second.bottom() - 2), list->viewport()->mapToGlobal(QPointF(20, second.bottom() - 2)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list->viewport(), &move);
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, QPoint(20, second.bottom() - 2));
        QVERIFY(waitUntil([&] { return s->savedOrder(false) == QStringList({"3", "1"}); }));
    }

    void emptyAndFailedTabs() {
        // Only the favourites path fails. The error text must therefore appear in tab 1 and stay
        // out of tab 0.
        TestEnv::server().setBehaviour("/api/v3/usuario/playlists-favoritas", {500});
        LibraryFrame frame(QSize(430, 932));
        PlaylistsScreen* s = open(frame);
        QVERIFY(waitUntil([&] { return loaded(s); }));
        QVERIFY(texts(s->tabView(1)).join('\n').contains(QStringLiteral("El servidor tardó en contestar")));
        QVERIFY(!texts(s->tabView(0)).join('\n').contains(QStringLiteral("El servidor tardó en contestar")));
        // Cleared before the refresh, or the favourites would fail a second time. After it, the
        // tab shows its heading and the empty message, and still has an order button.
        TestEnv::server().clearBehaviours();
        await(s->data()->refreshAll());
        QVERIFY(waitUntil([&] { return loaded(s); }));
        QVERIFY(texts(s->tabView(1)).contains(QStringLiteral("Mis favoritas")));
        QVERIFY(texts(s->tabView(1)).contains(QStringLiteral("No tienes playlists favoritas.")));
        QVERIFY(s->orderButton(true));
    }

    void offlinePage_data() {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("cards");
        // An empty text means that cards are expected instead of a message. With "none" the test
        // writes nothing into the music folder; with "index" the folder exists but holds no
        // playlist file.
        QTest::newRow("no folder") << "none" << "Error al cargar playlists offline" << QStringList{};
        QTest::newRow("only the index") << "index" << "No hay playlists offline disponibles" << QStringList{};
        QTest::newRow("a map and a list") << "copies" << "" << QStringList{"Viaje"};
    }
    void offlinePage() {
        QFETCH(QString, fixture);
        QFETCH(QString, text);
        QFETCH(QStringList, cards);
        if (fixture != QLatin1String("none")) writeText(music + "/canciones.json", R"({"1":{"id":"1"}})");
        if (fixture == QLatin1String("copies")) {
            // Only this file yields a card, even though its song list is empty. File 6 holds an
            // array at the top level instead of an object, and file 7 lies in a subfolder.
            writeText(music + "/playlist_5.json", R"({"id":5,"nombre":"Viaje","canciones":[]})");
            writeText(music + "/playlist_6.json", R"([{"id":6}])");
            writeText(music + "/covers/playlist_7.json", R"({"id":7,"nombre":"En subcarpeta"})");
        }
        LibraryFrame frame(QSize(430, 932));
        PlaylistsScreen* s = open(frame, false);
        // The offline page is reached through the failed lookup, so this waits for that answer and
        // not for loaded().
        QVERIFY(waitUntil([&] { return !s->hasInternet(); }));
        QVERIFY(waitUntil([&] {
            return text.isEmpty() ? !cardTitles(s->tabView(3)).isEmpty() : texts(s->tabView(3)).contains(text);
        }));
        QVERIFY(texts(s).contains(QStringLiteral("Playlists Offline")));
        // The offline page has no tab strip; tabBar() returns null there and must be checked
        // before use.
        QVERIFY(!s->tabBar());
        if (!text.isEmpty()) QVERIFY2(texts(s->tabView(3)).contains(text), qPrintable(texts(s->tabView(3)).join('|')));
        QCOMPARE(cardTitles(s->tabView(3)), cards);
        // Offline cards carry no star.
        for (PlaylistCard* c : s->tabView(3)->findChildren<PlaylistCard*>()) QVERIFY(!c->starButton());
    }

    // A star tapped on a community card marks it in place: the tab keeps its
    // cards (the same widgets), its scroll and the focus; a favourite tab
    // that gains the playlist shows it.
    void aStarTapKeepsTheCardsTheirScrollAndFocus() {
        LibraryFrame frame(QSize(1280, 330));
        PlaylistsScreen* s = open(frame);
        QVERIFY(waitUntil([&] { return loaded(s); }));
        frame.frame.activateWindow();
        // Keyboard focus needs an active window; without one, the hasFocus() checks below would
        // fail whatever the screen does.
        QVERIFY(QTest::qWaitForWindowActive(frame.frame.window()));
        s->tabBar()->setCurrentIndex(2);
        QScrollArea* view = s->tabView(2);
        QVERIFY(waitUntil([&] { return view->isVisible() && view->verticalScrollBar()->maximum() > 0; }));
        const int at = std::min(40, view->verticalScrollBar()->maximum());
        view->verticalScrollBar()->setValue(at);
        PlaylistCard* target = nullptr;
        // Takes a card that is not yet starred, so that the tap adds it, and that still shows more
        // than 40 pixels of height after the scroll, so that it is really in view.
        for (PlaylistCard* c : view->findChildren<PlaylistCard*>())
            if (c->starButton() && !c->starButton()->property("starred").toBool() && c->visibleRegion().boundingRect().height() > 40) {
                target = c;
                break;
            }
        QVERIFY(target);
        const QPointer<PlaylistCard> card(target);
        const QPointer<QWidget> content(view->widget());
        card->setFocus(Qt::TabFocusReason);
        QVERIFY(card->hasFocus());
        // The title must be missing from the favourites beforehand, or finding it there after the
        // tap would prove nothing.
        const QStringList favouritesBefore = cardTitles(s->tabView(1));
        QVERIFY(!favouritesBefore.contains(card->title()));
        const QString title = card->title();
        QTest::mouseClick(card->starButton(), Qt::LeftButton);
        // The card is tested first because it could be deleted while waiting. The check then fails
        // instead of reading a dead widget.
        QVERIFY(waitUntil([&] { return card && card->starButton()->property("starred").toBool(); }));
        QVERIFY(waitUntil([&] { return cardTitles(s->tabView(1)).contains(title); }));
        // Past the section's own wait for more marks.
        QTest::qWait(200);
        QVERIFY(drainPostedEvents());
        QVERIFY(card);
        // The scroll area must still hold the very same content widget, which shows that the tab
        // was not rebuilt around the card.
        QCOMPARE(view->widget(), content.data());
        QVERIFY(card->accessibleName().endsWith(QStringLiteral(", en favoritas")));
        QCOMPARE(view->verticalScrollBar()->value(), at);
        QVERIFY(card->hasFocus());
    }

    void tappingACardOpensItsPage() {
        LibraryFrame frame(QSize(430, 932));
        PlaylistsScreen* s = open(frame);
        QVERIFY(waitUntil([&] { return loaded(s); }));
        QVERIFY(QTest::qWaitForWindowExposed(frame.frame.window()));
        auto cards = s->tabView(0)->findChildren<PlaylistCard*>();
        QVERIFY(!cards.isEmpty());
        // With no position given, the click lands in the middle of the card.
        QTest::mouseClick(cards.first(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return frame.top<PlaylistDetailScreen>() != nullptr; }));
        QCOMPARE(frame.top<PlaylistDetailScreen>()->titleText(), QStringLiteral("Favoritas de Ana"));
    }

    // A card reads what it shows (title, songs, likes, whether it is a
    // favourite), Tab reaches it with a focus ring and Enter opens it.
    void aCardReadsWhatItShowsAndEnterOpensIt() {
        LibraryFrame frame(QSize(430, 932));
        PlaylistsScreen* s = open(frame);
        QVERIFY(waitUntil([&] { return loaded(s); }));
        frame.frame.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(frame.frame.window()));
        const auto own = s->tabView(0)->findChildren<PlaylistCard*>();
        QVERIFY(!own.isEmpty());
        const QString name = own.first()->accessibleName();
        // The number of likes is left open: only the text before it and the words after it are
        // compared.
        QVERIFY2(name.startsWith(QStringLiteral("Favoritas de Ana, 5 canciones, ")) && name.endsWith(QStringLiteral(" me gusta")),
                 qPrintable(name));
        // The community's cards say which are favourites.
        const auto community = s->tabView(2)->findChildren<PlaylistCard*>();
        QVERIFY(!community.isEmpty());
        for (PlaylistCard* c : community) {
            QVERIFY(c->starButton());
            const bool starred = c->starButton()->property("starred").toBool();
            // The spoken name and the star must agree both ways: the ending is there on starred
            // cards and absent on the others.
            QCOMPARE(c->accessibleName().endsWith(QStringLiteral(", en favoritas")), starred);
            QVERIFY2(c->accessibleName().startsWith(c->title() + QStringLiteral(", ")), qPrintable(c->accessibleName()));
        }
        // Installed before the focus moves, so that the marks are in place when the card receives
        // it.
        installFocusMarks();
        PlaylistCard* card = own.first();
        QVERIFY(card->focusPolicy() & Qt::TabFocus);
        // Tab from the tab strip comes to the card.
        s->tabBar()->setFocus(Qt::TabFocusReason);
        // The number of stops between the strip and the card is not fixed, so Tab goes to
        // whichever widget has the focus now. The limit of 30 ends the loop if the card cannot be
        // reached.
        for (int i = 0; i < 30 && !card->hasFocus(); ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(card->hasFocus());
        QVERIFY(focusMarkOf(card));
        QTest::keyClick(card, Qt::Key_Return);
        QVERIFY(waitUntil([&] { return frame.top<PlaylistDetailScreen>() != nullptr; }));
        QCOMPARE(frame.top<PlaylistDetailScreen>()->titleText(), QStringLiteral("Favoritas de Ana"));
    }

    void gridMetrics_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("tile");
        QTest::addColumn<int>("gap");
        QTest::addColumn<int>("star");
        QTest::newRow("phone") << 429 << 158 << 10 << 22;
        // 429 and 430 sit on either side of a step: one more pixel takes the tile from 158 to 178
        // and the star from 22 to 26, while the gap stays 10.
        QTest::newRow("430") << 430 << 178 << 10 << 26;
        QTest::newRow("700") << 700 << 200 << 16 << 30;
        QTest::newRow("1000") << 1000 << 230 << 16 << 30;
    }
    void gridMetrics() {
        QFETCH(int, width);
        QFETCH(int, tile);
        QFETCH(int, gap);
        QFETCH(int, star);
        const PlaylistGridMetrics m = PlaylistGridMetrics::forWidth(width);
        QCOMPARE(m.maxTile, tile);
        QCOMPARE(m.gap, gap);
        QCOMPARE(m.star, star);
        QCOMPARE(playlistCardLikes(*json::parse(QByteArray(R"({"likes":4})"))), 4);
        // A local path in a playlist's song map is nobody's word for a
        // cover of ours: only our downloads index names one.
        QCOMPARE(playlistCardPicture(*json::parse(QByteArray(R"({"canciones":[{"id":"1","thumbOffline":"/x/c.jpg"}]})"))),
                 QString());
    }

    // The helper adds the columns width, gesture and refreshes, which the test fetches by these
    // names.
    void pullPastTheTopOfTheOwnAndFavouriteTabsRefreshes_data() { addPullGestureRows(); }
    void pullPastTheTopOfTheOwnAndFavouriteTabsRefreshes() {
        QFETCH(int, width);
        QFETCH(QString, gesture);
        QFETCH(bool, refreshes);
        LibraryFrame frame(QSize(width, 800));
        PlaylistsScreen* s = open(frame);
        QVERIFY(waitUntil([&] { return loaded(s); }));
        for (int tab : {0, 1}) {
            QScrollArea* area = s->tabView(tab);
            QVERIFY(area);
            auto* pull = area->findChild<PullToRefresh*>();
            QVERIFY(pull);
            // Both spies are created anew for each tab, so their counts start from zero.
            QSignalSpy asked(pull, &PullToRefresh::refreshRequested);
            QSignalSpy lists(s->data(), &PlaylistsSectionData::listsChanged);
            if (gesture == QLatin1String("F5")) pressF5(area);
            else wheelUp(area, gesture == QLatin1String("notches") ? 2 : 1);
            QCOMPARE(asked.count(), refreshes ? 1 : 0);
            // The lists may have changed before this line, and wait() only notices signals sent
            // after it is called. The count is looked at first, or the test could wait 5 seconds
            // for nothing and fail.
            if (refreshes) QVERIFY(lists.count() > 0 || lists.wait(5000));
            // The refresh has to end before the next tab's turn, or its late listsChanged would be
            // counted there.
            QVERIFY(waitUntil([&] { return loaded(s); }));
        }
        // The community tab has none.
        QVERIFY(!s->tabView(2)->findChild<PullToRefresh*>());
    }
};

// Supplies main() with a QApplication, which the widgets need. The .moc include below is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestPlaylistsScreen)
#include "tst_playlists_screen.moc"
