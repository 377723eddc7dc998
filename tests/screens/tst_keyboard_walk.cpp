// Every place of each shell walked with Tab only, in the real window after
// a real sign-in (the full desktop at 1600 x 1000, economy at 1100 x 750,
// the phone at 430 x 932): each control the focus reaches is read with a
// name from the window's accessible tree, is on show (not hidden, not
// behind the page on top, inside the window), shows a focus mark, and the
// walk comes round to where it started (no control keeps the focus). The
// pages the settings push are walked too, and Escape takes each one back.
#include "auth/login_screen.h"
#include "core/navigator.h"
#include "main.h"
#include "platform/http.h"
#include "platform/secure_store.h"
#include "screens/screen_manager.h"
#include "screens/artist_detail_screen.h"
#include "screens/playlist_detail_screen.h"
#include "screens/playlists_screen.h"
#include "screens/settings/settings_blocks.h"
#include "screens/social_profile_screen.h"
#include "services/network_health_service.h"
#include "services/window_layout_mode_controller.h"
#include "support/playback_rig.h"
#include "support/shell_places.h"
#include "support/signed_in_window.h"
#include "support/test_env.h"
#include "widgets/custom_title_bar.h"
#include "widgets/focus_marks.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QtTest>
#include <algorithm>

namespace {
// What the accessible tree says has the focus: from the window down
// through each node's focused child.
QAccessibleInterface* focusedNode(QWidget* window) {
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(window);
    for (int depth = 0; node && depth < 64; ++depth) {
        QAccessibleInterface* next = node->focusChild();
        if (!next || next == node) break;
        node = next;
    }
    return node;
}

struct Walk {
    QStringList stops;
    QList<QPointer<QWidget>> controls;  // the stops' controls, in order
    QStringList unnamed;
    QStringList unseen;
    QStringList unmarked;
    QStringList behind;
    bool closed = false;  // came round to the first stop
};
}  // namespace

class TestKeyboardWalk : public QObject {
    Q_OBJECT
    PlaybackRig rig;
    QWidget* window = nullptr;

    ScreenManager* manager() const { return signed_in_window::manager(window); }
    bool showShell(AppDisplayMode mode, QSize size) { return signed_in_window::showShell(window, mode, size); }
    // The navigators on show, innermost last.
    QList<AppNavigator*> navigators() const {
        QList<AppNavigator*> out;
        for (AppNavigator* n : window->findChildren<AppNavigator*>())
            if (n->isVisible()) out << n;
        return out;
    }
    void popAll() {
        for (int round = 0; round < 8; ++round) {
            bool popped = false;
            for (AppNavigator* n : navigators())
                while (n->depth() > 1 && n->pop()) popped = true;
            if (!popped) break;
            QTest::qWait(50);
        }
    }
    int totalDepth() const {
        int d = 0;
        for (AppNavigator* n : navigators()) d += n->depth();
        return d;
    }
    void openPlace(int place) { openShellPlace(manager(), place); }
    // The shell for `mode` at `size` with nothing pushed, at `place`.
    bool showPlace(AppDisplayMode mode, QSize size, int place) {
        popAll();
        if (!showShell(mode, size)) return false;
        popAll();
        openPlace(place);
        return true;
    }

    // Tab until the first stop comes again: from nothing focused (a place
    // of the shell), or from where a page that opened put the focus.
    Walk walk(bool fromNothing = true) {
        Walk w;
        if (QWidget* f = QApplication::focusWidget(); f && fromNothing) f->clearFocus();
        QList<QPointer<QWidget>> order;
        const QRect inside = window->rect();
        for (int step = 0; step < 400; ++step) {
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, Qt::Key_Tab);
            QWidget* f = QApplication::focusWidget();
            if (!f) break;
            if (!order.isEmpty() && order.first() == f) {
                w.closed = true;
                break;
            }
            if (order.contains(f)) break;  // a loop that leaves out the first stop
            order << f;
            const QString what = describeControl(f);
            w.stops << what;
            w.controls << f;
            // The reader's focused node is this control (or an item of it), named.
            QAccessibleInterface* node = focusedNode(window);
            QAccessibleInterface* own = QAccessible::queryAccessibleInterface(f);
            const QString name = own ? own->text(QAccessible::Name).trimmed() : QString();
            if (name.isEmpty() || !node || (node != own && node->parent() != own && node->object() != f))
                w.unnamed << what;
            // On show: visible, and what its page leaves of it lies in the
            // window (a tall list in a scrolled page shows in part).
            const QRect shownPart = f->visibleRegion().boundingRect();
            const QRect box(f->mapTo(window, shownPart.topLeft()), shownPart.size());
            if (!f->isVisible() || shownPart.isEmpty() || !inside.contains(box.center()) || (own && own->state().invisible))
                w.unseen << what;
            // Never a control of a page that lies under another (the title
            // bar stays over every page).
            bool titleBar = false;
            for (QWidget* p = f; p && !titleBar; p = p->parentWidget()) titleBar = p->inherits("CustomTitleBar");
            for (AppNavigator* n : titleBar ? QList<AppNavigator*>() : navigators()) {
                Route* r = n->isAncestorOf(f) ? n->routeOf(f) : nullptr;
                if (r && r != n->top()) w.behind << what;
            }
            const bool ownMark = qobject_cast<QLineEdit*>(f) || qobject_cast<QAbstractItemView*>(f) ||
                                 f->property("ownFocusMark").toBool();
            if (!ownMark && !focusMarkOf(f)) w.unmarked << what;
        }
        return w;
    }
    static QString failures(const Walk& w) {
        QStringList out;
        if (!w.closed) out << QStringLiteral("the walk never came round (a trap)");
        if (!w.unnamed.isEmpty()) out << QStringLiteral("no name: ") + w.unnamed.join(QStringLiteral(", "));
        if (!w.unseen.isEmpty()) out << QStringLiteral("not on show: ") + w.unseen.join(QStringLiteral(", "));
        if (!w.behind.isEmpty()) out << QStringLiteral("behind the page on top: ") + w.behind.join(QStringLiteral(", "));
        if (!w.unmarked.isEmpty()) out << QStringLiteral("no focus mark: ") + w.unmarked.join(QStringLiteral(", "));
        if (!out.isEmpty()) out << QStringLiteral("walk: ") + w.stops.join(QStringLiteral(" → "));
        return out.join(QStringLiteral("\n"));
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(signed_in_window::prepare(rig));
        await(SecureStore::instance().remove(QStringLiteral("token")));
        window = new QWidget;
        window->resize(1600, 1000);
        window->show();
        QCOMPARE(app::start({}, window), 0);
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        // A real sign-in through the sign-in screen.
        LoginScreen* screen = nullptr;
        QVERIFY(waitUntil([&] { return (screen = window->findChild<LoginScreen*>()) && screen->isVisible(); }, 10000));
        QVERIFY(showShell(AppDisplayMode::pc, QSize(1600, 1000)));
    }
    void cleanupTestCase() {
        delete window;
        rig.tearDown();
    }

    // In the running window the title bar's close button reads apart from
    // the dialogs' "Cerrar" (the naming of icon buttons by their tooltips
    // once took its name back).
    void theWindowsCloseReadsAsSuch() {
        QVERIFY(showShell(AppDisplayMode::pc, QSize(1600, 1000)));
        auto* bar = window->findChild<CustomTitleBar*>();
        QVERIFY(bar && bar->isVisible());
        QCOMPARE(QAccessible::queryAccessibleInterface(bar->closeButton())->text(QAccessible::Name),
                 QStringLiteral("Cerrar ventana"));
    }

    void everyPlaceByTabOnly_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("place");
        for (int i = 0; i <= 6; ++i)
            QTest::addRow("desktop %d", i) << int(AppDisplayMode::pc) << QSize(1600, 1000) << i;
        for (int i = 0; i <= 3; ++i)
            QTest::addRow("economy %d", i) << int(AppDisplayMode::economy) << QSize(1100, 750) << i;
        for (int i = 0; i <= 5; ++i)
            QTest::addRow("phone %d", i) << int(AppDisplayMode::mobile) << QSize(430, 932) << i;
    }
    void everyPlaceByTabOnly() {
        QFETCH(int, mode);
        QFETCH(QSize, size);
        QFETCH(int, place);
        QVERIFY(showPlace(AppDisplayMode(mode), size, place));
        // The place loads what it shows from the stand-in.
        QTest::qWait(1500);
        const Walk w = walk();
        qInfo().noquote() << "Tab walk:" << w.stops.join(QStringLiteral(" → "));
        const QString failed = failures(w);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        QVERIFY(w.stops.size() >= 3);
    }

    // Pages opened from the places (an artist, a playlist): walked by Tab
    // from where they put the focus, and Escape takes each one away.
    void pagesOpenedFromThePlacesByTabOnlyAndEscape_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("page");
        QTest::newRow("desktop artist") << int(AppDisplayMode::pc) << QSize(1600, 1000) << QStringLiteral("artist");
        QTest::newRow("desktop playlist") << int(AppDisplayMode::pc) << QSize(1600, 1000) << QStringLiteral("playlist");
        QTest::newRow("phone playlist") << int(AppDisplayMode::mobile) << QSize(430, 932) << QStringLiteral("playlist");
    }
    void pagesOpenedFromThePlacesByTabOnlyAndEscape() {
        QFETCH(int, mode);
        QFETCH(QSize, size);
        QFETCH(QString, page);
        const bool artist = page == QLatin1String("artist");
        // The desktop's home (or its playlists section), the phone's lists.
        QVERIFY(showPlace(AppDisplayMode(mode), size, AppDisplayMode(mode) == AppDisplayMode::pc && artist ? 0 : 4));
        QTest::qWait(1000);
        const Json playlist = {{"id", 1}, {"nombre", "Favoritas de Ana"}, {"userId", "1"}, {"canciones_count", 5}};
        if (auto* desktop = qobject_cast<DesktopShell*>(manager()->shellWidget())) {
            if (artist) desktop->openArtist(QStringLiteral("Mateo Quiroga"));
            else desktop->_openPlaylistDetail(playlist);
        } else {
            PlaylistsScreen* lists = nullptr;
            for (PlaylistsScreen* l : window->findChildren<PlaylistsScreen*>())
                if (l->isVisible()) lists = l;
            QVERIFY(lists);
            lists->_navigateToPlaylistDetail(playlist);
        }
        auto shown = [&]() -> QWidget* {
            if (artist) {
                for (ArtistDetailScreen* a : window->findChildren<ArtistDetailScreen*>())
                    if (a->isVisible()) return a;
            } else {
                for (PlaylistDetailScreen* d : window->findChildren<PlaylistDetailScreen*>())
                    if (d->isVisible()) return d;
            }
            return nullptr;
        };
        QVERIFY(waitUntil([&] { return shown() != nullptr; }, 10000));
        QPointer<QWidget> opened = shown();
        QTest::qWait(1500);
        const Walk w = walk(false);
        qInfo().noquote() << "Tab walk:" << w.stops.join(QStringLiteral(" → "));
        const QString failed = failures(w);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        QVERIFY2(std::any_of(w.stops.begin(), w.stops.end(), [](const QString& s) { return s.contains(QStringLiteral("Volver")) || s.contains(QStringLiteral("Atrás")); }),
                 qPrintable(w.stops.join(QStringLiteral(" → "))));
        if (artist) {
            // Reading order: coming into the page, Tab meets its back and
            // close buttons first, then the banner and the tabs.
            QStringList onPage;
            const int n = int(w.controls.size());
            int start = -1;
            auto inPage = [&](int i) { return w.controls.at(i) && opened->isAncestorOf(w.controls.at(i)); };
            for (int i = 0; i < n && start < 0; ++i)
                if (inPage(i) && !inPage((i + n - 1) % n)) start = i;
            QVERIFY2(start >= 0, qPrintable(w.stops.join(QStringLiteral(" → "))));
            for (int k = 0; k < n; ++k)
                if (inPage((start + k) % n)) onPage << w.controls.at((start + k) % n)->accessibleName();
            QVERIFY2(onPage.size() > 3 && onPage.at(0) == QStringLiteral("Atrás") && onPage.at(1) == QStringLiteral("Cerrar"),
                     qPrintable(onPage.join(QStringLiteral(" → "))));
        }
        // Escape from a control of the page (the walk may end in the title bar).
        QWidget* inside = QApplication::focusWidget();
        for (int i = 0; i < 400 && inside && opened && !opened->isAncestorOf(inside); ++i) {
            QTest::keyClick(inside, Qt::Key_Tab);
            inside = QApplication::focusWidget();
        }
        QVERIFY(inside && opened && opened->isAncestorOf(inside));
        QTest::keyClick(inside, Qt::Key_Escape);
        QVERIFY(waitUntil([&] { return !opened || !opened->isVisible(); }, 5000));
    }

    // Each page the settings open: walked by Tab like a place, and Escape
    // takes it back to the settings.
    void everySettingsPageByTabOnlyAndEscape_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("place");
        QTest::newRow("desktop") << int(AppDisplayMode::pc) << QSize(1600, 1000) << 6;
        QTest::newRow("economy") << int(AppDisplayMode::economy) << QSize(1100, 750) << 3;
        QTest::newRow("phone") << int(AppDisplayMode::mobile) << QSize(430, 932) << 5;
    }
    void everySettingsPageByTabOnlyAndEscape() {
        QFETCH(int, mode);
        QFETCH(QSize, size);
        QFETCH(int, place);
        QVERIFY(showPlace(AppDisplayMode(mode), size, place));
        QTest::qWait(1000);
        // Signed in, the phone's last place is the profile: the settings open from it.
        for (SocialProfileScreen* profile : window->findChildren<SocialProfileScreen*>())
            if (profile->isVisible()) {
                profile->_openSettings();
                QTest::qWait(1000);
                break;
            }
        auto hubTiles = [&] {
            QStringList titles;
            for (SettingsOptionTile* t : window->findChildren<SettingsOptionTile*>())
                if (t->isVisible() && t->hasTapAction()) titles << t->title();
            return titles;
        };
        const QStringList titles = hubTiles();
        QVERIFY2(!titles.isEmpty(), "no settings tiles");
        QStringList failed;
        int pages = 0;
        for (const QString& title : titles) {
            // Leaving the account or removing data is not a page.
            if (title.startsWith(QStringLiteral("Cerrar sesi")) || title.contains(QStringLiteral("Borrar")) ||
                title.contains(QStringLiteral("Eliminar")))
                continue;
            SettingsOptionTile* tile = nullptr;
            for (SettingsOptionTile* t : window->findChildren<SettingsOptionTile*>())
                if (t->isVisible() && t->title() == title) tile = t;
            if (!tile) continue;
            const int before = totalDepth();
            tile->tap();
            if (!waitUntil([&] { return totalDepth() > before; }, 3000)) continue;  // a switch or a choice in place
            ++pages;
            QTest::qWait(800);
            const Walk w = walk(false);
            const QString f = failures(w);
            if (!f.isEmpty()) failed << title + QStringLiteral(": ") + f;
            // Escape from where the walk left the focus.
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, Qt::Key_Escape);
            if (!waitUntil([&] { return totalDepth() == before; }, 5000))
                failed << title + QStringLiteral(": Escape does not go back");
            if (!waitUntil([&] { return !hubTiles().isEmpty(); }, 5000)) {
                popAll();
                openPlace(place);
                QTest::qWait(800);
                for (SocialProfileScreen* profile : window->findChildren<SocialProfileScreen*>())
                    if (profile->isVisible()) profile->_openSettings();
                QTest::qWait(800);
            }
        }
        QVERIFY2(failed.isEmpty(), qPrintable(failed.join(QStringLiteral("\n\n"))));
        QVERIFY(pages >= 2);
    }
};

QTEST_MAIN(TestKeyboardWalk)
#include "tst_keyboard_walk.moc"
