// The social profile in the signed-in client's own window: each shell
// places it, it loads the user's own profile, and it is driven by keyboard
// (Tab to a count, Enter opens the followers sheet, Escape closes it).
#include "core/navigator.h"
#include "main.h"
#include "screens/chat_song_picker.h"
#include "screens/conversation_screen.h"
#include "platform/detach.h"
#include "platform/http.h"
#include "screens/desktop/desktop_shell.h"
#include "presentation/playlist_page_data.h"
#include "screens/playlist_detail_screen.h"
#include "screens/profile_content_list.h"
#include "screens/profile_editor.h"
#include "screens/profile_sheets.h"
#include "screens/screen_manager.h"
#include "screens/social_profile_screen.h"
#include "services/identity_song_player.h"
#include "services/network_health_service.h"
#include "services/social_sharing_service.h"
#include "services/window_layout_mode_controller.h"
#include "support/fake_audio_player.h"
#include "support/screenshots.h"
#include "support/signed_in.h"
#include "support/test_env.h"
#include "widgets/line_limited_label.h"
#include "widgets/message_bubbles.h"
#include "widgets/profile_parts.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTabBar>
#include <QToolButton>
#include <QtTest>
#include <QtTest/qtestspontaneevent.h>

namespace {
// An upper limit in milliseconds, not a delay: the waits end as soon as their condition holds.
constexpr int kWait = 30000;

// The first visible `T` below `root`, or null. Hidden ones are passed over because a covered page
// or shell stays in the widget tree; `root` itself is not looked at.
template <class T>
T* shown(QWidget* root) {
    for (T* w : root->findChildren<T*>())
        if (w->isVisible()) return w;
    return nullptr;
}
}  // namespace

// All tests share one window, one session and one server state, set up once in `initTestCase`.
// What a test changes stays for the next ones, so tests go back to the shell and put server values
// back where others rely on them.
class TestSocialProfileApp : public QObject {
    Q_OBJECT
    QWidget* window = nullptr;
    FakeAudioBackend audio;

    // Null while a pushed page covers the shell, since only a visible manager counts.
    // `navigator()` therefore searches without that condition.
    ScreenManager* manager() const {
        for (ScreenManager* m : window->findChildren<ScreenManager*>())
            if (m->isVisible()) return m;
        return nullptr;
    }
    // Resizes, switches the mode and waits until the shell of that type shows; a shell of another
    // type counts as null through the cast. Pop pushed pages first: under a page `manager()` is
    // null, and the wait would run to its end.
    template <class Shell>
    Shell* shownShell(AppDisplayMode mode, QSize size) {
        window->resize(size);
        WindowLayoutModeController::setMode(mode);
        Shell* shell = nullptr;
        waitUntil([&] {
            ScreenManager* m = manager();
            shell = m ? qobject_cast<Shell*>(m->shellWidget()) : nullptr;
            return shell && shell->isVisible();
        }, kWait);
        return shell;
    }
    // Waits for the content state and not just for a visible screen, because callers read names,
    // counts and buttons that come with the loaded profile.
    SocialProfileScreen* loadedProfile() {
        SocialProfileScreen* p = nullptr;
        waitUntil([&] {
            p = shown<SocialProfileScreen>(window);
            return p && p->state() == SocialProfileScreen::State::content;
        }, kWait);
        return p;
    }

    // The app's navigator (the shell is hidden while a page covers it).
    AppNavigator* navigator() const { return AppNavigator::of(window->findChild<ScreenManager*>()); }
    // Another person's profile, pushed as the feed, people discovery and the
    // followers sheet push it.
    SocialProfileScreen* pushProfileOf(const QString& person) {
        // The first id is the signed-in user who looks, the second the person looked at.
        navigator()->push(new SocialProfileScreen(QStringLiteral("5"), person), RouteKind::Page,
                          {QStringLiteral("/social-profile")});
        SocialProfileScreen* p = nullptr;
        waitUntil([&] {
            // Cleared on each poll, so a screen seen earlier is not kept once it stops matching.
            // The target id is compared because the user's own profile may be in the tree as well.
            p = nullptr;
            for (SocialProfileScreen* s : window->findChildren<SocialProfileScreen*>())
                if (s->isVisible() && s->targetUserId() == person && s->state() == SocialProfileScreen::State::content) p = s;
            return p != nullptr;
        }, kWait);
        return p;
    }
    // Goes through the profile's message button, as a user would. The chat counts as ready once it
    // has loaded and holds at least one message, so `person` must have a conversation on the test
    // server; an empty one would use up the whole wait.
    ConversationScreen* openChatWith(const QString& person) {
        SocialProfileScreen* profile = pushProfileOf(person);
        if (!profile || !profile->messageButton()) return nullptr;
        QTest::mouseClick(profile->messageButton(), Qt::LeftButton);
        ConversationScreen* chat = nullptr;
        waitUntil([&] {
            chat = shown<ConversationScreen>(window);
            return chat && !chat->isLoading() && chat->messages()->rowCount() > 0;
        }, kWait);
        return chat;
    }
    // Depth 1 is the route that holds the manager. The loop relies on `pop()` lowering the depth
    // at once; the events run afterwards let the shell show again before a caller looks for it.
    void backToTheShell() {
        AppNavigator* nav = navigator();
        while (nav && nav->depth() > 1) nav->pop();
        QApplication::processEvents();
    }
    // A widget inside a scroller of its own within `root` (a strip that
    // scrolls sideways may be wider than the card).
    static bool insideInnerScroller(QWidget* w, QWidget* root) {
        // The walk starts at the parent and stops before `root`. A scroller is thus not inside
        // itself and is still measured, and the page's own scroll area above `root` does not
        // count.
        for (QWidget* p = w->parentWidget(); p && p != root; p = p->parentWidget())
            if (qobject_cast<QScrollArea*>(p)) return true;
        return false;
    }

    // The own profile in the desktop shell at 1600x1000, with no load of
    // it left in flight (a section's opening may start one).
    SocialProfileScreen* ownProfileAtRest() {
        backToTheShell();
        auto* desktop = shownShell<DesktopShell>(AppDisplayMode::pc, QSize(1600, 1000));
        if (!desktop) return nullptr;
        desktop->_openSection(5);
        SocialProfileScreen* profile = loadedProfile();
        if (!profile) return nullptr;
        // `loadedProfile()` returns once content shows, which can be true while a later load is
        // still running. The explicit load gives a finish that can be waited for.
        QSignalSpy loaded(profile, &SocialProfileScreen::loadFinished);
        detach(profile->_load());
        if (!loaded.wait(kWait) || !profile->editProfileButton()) return nullptr;
        return profile;
    }

private Q_SLOTS:
    // The audio factory and the sign-in come before `app::start`, so the client starts with a
    // session and any identity song it plays uses the recorded player. The time scale is
    // process-wide and is put back in `cleanupTestCase`.
    void initTestCase() {
        TestEnv::server();
        TestEnv::resetAll();
        Http::setTimeScaleForTests(4.0);
        NetworkHealthService::resetForTests();
        WindowLayoutModeController::resetForTests();
        // The identity song sounds on a recorded player.
        IdentitySongPlayer::setPlayerFactoryForTests(audio.factory());
        auto api = VexaService::create();
        signInAs(api, QStringLiteral("5"));
        api->saveAuthUsername(QStringLiteral("pedro"));
        window = new QWidget;
        window->resize(1280, 800);
        window->show();
        // The client builds itself into the window made here, which is why every lookup in this
        // class starts from `window`.
        QCOMPARE(app::start({}, window), 0);
        QVERIFY(waitUntil([&] { return manager() != nullptr; }, kWait));
    }
    void cleanupTestCase() {
        Http::setTimeScaleForTests(1.0);
        // The window goes first, so its profiles are destroyed while the recorded player's factory
        // is still installed. `audio` is a member and outlives both steps.
        delete window;
        IdentitySongPlayer::setPlayerFactoryForTests({});
    }

    void theDesktopShellShowsTheOwnProfile() {
        auto* desktop = shownShell<DesktopShell>(AppDisplayMode::pc, QSize(1280, 800));
        QVERIFY(desktop);
        desktop->_openSection(5);
        SocialProfileScreen* profile = loadedProfile();
        QVERIFY(profile);
        QVERIFY(profile->ownProfile());
        QCOMPARE(profile->nameLabel()->text(), QStringLiteral("Pedro Sánchez Mora"));
        QCOMPARE(profile->handleLabel()->text(), QStringLiteral("@pedro"));
        QVERIFY(profile->editProfileButton());
        QVERIFY(profile->avatar());
        // Every visible label of the window is read, the shell around the profile included, and a
        // failure prints the text that was found.
        for (QLabel* l : window->findChildren<QLabel*>())
            QVERIFY2(!l->isVisible() || !l->text().contains(QStringLiteral("pronto")), qPrintable(l->text()));
    }

    // Another person's profile is a pushed page with the way back every
    // pushed page has: the visible control, the mouse's back button and
    // Escape, in both shells.
    void anotherPersonsProfileHasTheWayBack_data() {
        QTest::addColumn<bool>("phone");
        QTest::addColumn<QSize>("size");
        QTest::newRow("desktop shell 1600x1000") << false << QSize(1600, 1000);
        QTest::newRow("phone shell 430x932") << true << QSize(430, 932);
    }
    void anotherPersonsProfileHasTheWayBack() {
        QFETCH(bool, phone);
        QFETCH(QSize, size);
        if (phone) QVERIFY(shownShell<PhoneShellView>(AppDisplayMode::mobile, size));
        else QVERIFY(shownShell<DesktopShell>(AppDisplayMode::pc, size));
        AppNavigator* nav = navigator();
        QVERIFY(nav);
        // Depths are compared with the one found at the start, so the test does not depend on how
        // many routes are open then.
        const int depth = nav->depth();
        // Each way back closes the page, so each needs a freshly pushed profile: 0 clicks the
        // control, 1 uses the mouse's back button, 2 presses Escape.
        for (int way = 0; way < 3; ++way) {
            SocialProfileScreen* profile = pushProfileOf(QStringLiteral("1"));
            QVERIFY(profile);
            QCOMPARE(nav->depth(), depth + 1);
            QToolButton* back = profile->backButton();
            QVERIFY(back);
            QVERIFY(back->isVisible());
            QCOMPARE(back->accessibleName(), QStringLiteral("Volver"));
            // `isVisible()` is also true for a control that lies beyond the window's edge, so its
            // rectangle is mapped to the window and must lie wholly inside.
            QVERIFY(window->rect().contains(QRect(back->mapTo(window, QPoint()), back->size())));
            switch (way) {
            case 0: QTest::mouseClick(back, Qt::LeftButton); break;
            case 1:
                QTest::mousePress(profile->scrollArea()->viewport(), Qt::BackButton, {}, QPoint(40, 120));
                QTest::mouseRelease(profile->scrollArea()->viewport(), Qt::BackButton, {}, QPoint(40, 120));
                break;
            // Escape goes to whatever has the focus, as a real key press would, so the pushed page
            // must have taken the focus for this way to work.
            default: QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); break;
            }
            QVERIFY2(waitUntil([&] { return nav->depth() == depth; }, kWait), qPrintable(QString::number(way)));
        }
    }

    // Somebody else's playlist opened from their profile shows no owner
    // controls (delete, cover, visibility, collaboration).
    void anotherPersonsPlaylistHasNoOwnerControls() {
        backToTheShell();
        QVERIFY(shownShell<DesktopShell>(AppDisplayMode::pc, QSize(1600, 1000)));
        SocialProfileScreen* profile = pushProfileOf(QStringLiteral("1"));
        QVERIFY(profile);
        profile->tabBar()->setCurrentIndex(2);
        // A section can be loaded and empty; there must be a playlist to click, so both are asked
        // for.
        QVERIFY(waitUntil([&] { return profile->loadedSections().contains(2) && !profile->section(2).isEmpty(); }, kWait));
        ProfileContentPage* page = profile->page(2);
        // The page may lie below the fold, and a click needs the row on screen.
        profile->scrollArea()->ensureWidgetVisible(page);
        const QModelIndex first = page->model()->index(0);
        QTest::mouseClick(page->viewport(), Qt::LeftButton, {}, page->visualRect(first).center());
        PlaylistDetailScreen* detail = nullptr;
        QVERIFY(waitUntil([&] { return (detail = shown<PlaylistDetailScreen>(window)) != nullptr; }, kWait));
        QVERIFY(!detail->data()->isOwner());
        // The delete button may be missing or merely hidden; either is right for a visitor. The
        // collaboration tile exists in both cases and has to be hidden.
        QPushButton* remove = detail->button(QStringLiteral("Eliminar playlist"));
        QVERIFY(!remove || !remove->isVisible());
        QVERIFY(!detail->collaborationTile()->isVisible());
        backToTheShell();
    }

    // The own profile's card fits the desktop shell's profile column at
    // every window size: nothing of it (identity song, counts, tabs) is cut
    // off, and the name keeps to two lines.
    void theOwnCardFitsItsColumn_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1600x1000") << QSize(1600, 1000);
        QTest::newRow("1280x720") << QSize(1280, 720);
        QTest::newRow("1100x750") << QSize(1100, 750);
    }
    void theOwnCardFitsItsColumn() {
        QFETCH(QSize, size);
        backToTheShell();
        auto* desktop = shownShell<DesktopShell>(AppDisplayMode::pc, size);
        QVERIFY(desktop);
        desktop->_openSection(5);
        SocialProfileScreen* profile = loadedProfile();
        QVERIFY(profile);
        QVERIFY(profile->ownProfile());
        // The identity card can arrive after the profile counts as loaded, and it changes the
        // layout, so measuring waits for it.
        QVERIFY(waitUntil([&] { return profile->findChild<QWidget*>(QStringLiteral("identityCard")) != nullptr; }, kWait));
        // One layout pass can post another, so several rounds of events are run before sizes are
        // read.
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        QWidget* viewport = profile->scrollArea()->viewport();
        auto* card = profile->findChild<QWidget*>(QStringLiteral("profileCard"));
        QVERIFY(card);
        // The card's right edge in viewport coordinates. A 400 px card starting at x = 16 ends at
        // 416, which fits a column of 416 px and fails in one of 415.
        const int cardRight = card->mapTo(viewport, QPoint(card->width(), 0)).x();
        QVERIFY2(cardRight <= viewport->width(),
                 qPrintable(QStringLiteral("card ends at %1 in a %2 px column").arg(cardRight).arg(viewport->width())));
        // Each visible part must lie within the card. Only what sits inside an inner scroller is
        // left out; the scroller itself is checked like the rest.
        for (QWidget* w : card->findChildren<QWidget*>()) {
            if (!w->isVisible() || insideInnerScroller(w, card)) continue;
            const QRect r(w->mapTo(card, QPoint()), w->size());
            QVERIFY2(card->rect().contains(r), qPrintable(w->objectName() + QLatin1Char(' ') + w->metaObject()->className()));
        }
        const int tabsRight = profile->tabBar()->mapTo(viewport, QPoint(profile->tabBar()->width(), 0)).x();
        QVERIFY(tabsRight <= viewport->width());
        LineLimitedLabel* name = profile->nameLabel();
        // Asks the label how it breaks the name at its present width. The height check then
        // catches a label squeezed by the layout: two lines of 24 px need at least 48 px, or the
        // second is cut.
        const auto lines = name->linesFor(name->width());
        QVERIFY(!lines.isEmpty() && lines.size() <= 2);
        QVERIFY(name->height() >= int(lines.size()) * name->fontMetrics().lineSpacing());
    }

    // A vertical wheel over the tab strip scrolls the page and leaves the
    // tab as it is.
    void aWheelOverTheTabsScrollsThePage() {
        backToTheShell();
        QVERIFY(shownShell<PhoneShellView>(AppDisplayMode::mobile, QSize(430, 932)));
        detach(manager()->_onTabChanged(5));
        SocialProfileScreen* profile = loadedProfile();
        QVERIFY(profile);
        QScrollBar* bar = profile->scrollArea()->verticalScrollBar();
        // A page that fits its view has nothing to scroll, so the test needs a bar with some
        // range.
        QVERIFY(waitUntil([&] { return bar->maximum() > 0; }, kWait));
        QTabBar* tabs = profile->tabBar();
        profile->scrollArea()->ensureWidgetVisible(tabs, 0, 0);
        QApplication::processEvents();
        const int tab = tabs->currentIndex();
        const int before = bar->value();
        // Bringing the strip into view may already have scrolled the page to its end. At 300 of
        // 300 there is no room below, so the wheel is turned up and the value must fall; at 120 of
        // 300 it is turned down and must rise.
        const bool down = before < bar->maximum();
        // A wheel turn of the pointing device over the strip, as the window
        // system hands it in (a spontaneous event travels up to the parents
        // the strip leaves it to).
        const QPointF at = tabs->rect().center();
        QWheelEvent wheel(at, tabs->mapToGlobal(at), QPoint(), QPoint(0, down ? -120 : 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QSpontaneKeyEvent::setSpontaneous(&wheel);
        QApplication::sendEvent(tabs, &wheel);
        QApplication::processEvents();
        QCOMPARE(tabs->currentIndex(), tab);
        QVERIFY2(down ? bar->value() > before : bar->value() < before,
                 qPrintable(QStringLiteral("%1 -> %2 of %3").arg(before).arg(bar->value()).arg(bar->maximum())));
    }

    // "Enviar imagen" opens the platform's picker dialog; the file chosen
    // there is sent and the stored message shows in the chat.
    void anImageGoesThroughTheRealPicker() {
        backToTheShell();
        QVERIFY(shownShell<DesktopShell>(AppDisplayMode::pc, QSize(1600, 1000)));
        ConversationScreen* chat = openChatWith(QStringLiteral("2"));
        QVERIFY(chat);
        // Deletes the picture when the test ends, so it has to live until the message is stored.
        QTemporaryDir dir;
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(QColor(200, 40, 60));
        const QString path = dir.filePath(QStringLiteral("escenario.png"));
        QVERIFY(picture.save(path));
        const int before = chat->messages()->rowCount();
        // The click must return while the dialog is open, because the steps below drive it. A
        // dialog run in a loop of its own would hold the test here.
        QTest::mouseClick(chat->imageButton(), Qt::LeftButton);
        QFileDialog* dialog = nullptr;
        // The dialog is a top-level widget, so it is looked for among the application's windows.
        QVERIFY(waitUntil([&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) dialog = d;
            return dialog != nullptr;
        }, kWait));
        dialog->selectFile(path);
        // `accept()` is protected in `QFileDialog` and public in `QDialog`, hence the cast. The
        // call is virtual, so the file dialog's own handling still runs.
        static_cast<QDialog*>(dialog)->accept();  // the dialog's own "Abrir"
        QVERIFY(waitUntil([&] { return chat->messages()->rowCount() == before + 1; }, kWait));
        // Rows count from 0, so the old count is the index of the new message: with 7 messages
        // before, the sent one is at 7.
        const Json& sent = chat->messages()->at(before);
        QVERIFY(sent.contains("imagenUrl") && !json::text(sent["imagenUrl"]).isEmpty());
        backToTheShell();
        // The dialog was a window of its own: the app's window takes the
        // keyboard back.
        window->activateWindow();
        // Later tests send keys to `QApplication::focusWidget()`, which is null while no window of
        // the application is active.
        QVERIFY(QTest::qWaitForWindowActive(window));
    }

    // After a send the conversation shows the new message at its end.
    void theConversationFollowsASentMessage() {
        backToTheShell();
        QVERIFY(shownShell<DesktopShell>(AppDisplayMode::pc, QSize(1600, 1000)));
        ConversationScreen* chat = openChatWith(QStringLiteral("3"));
        QVERIFY(chat);
        QListView* list = chat->messageList();
        QScrollBar* bar = list->verticalScrollBar();
        // The conversation must be longer than its view and rest at its end before the send; in a
        // shorter one the last message would be in view without any scrolling.
        QVERIFY(waitUntil([&] { return bar->maximum() > 0 && bar->value() == bar->maximum(); }, kWait));
        chat->composer()->setPlainText(QStringLiteral("Llevo la lista entera para el camino de vuelta, con las de siempre"));
        QSignalSpy sent(chat, &ConversationScreen::sent);
        QTest::mouseClick(chat->sendButton(), Qt::LeftButton);
        QVERIFY(sent.count() > 0 || sent.wait(kWait));
        // Taken after the `sent` signal, so the index is that of the new message and not of the
        // one before it.
        const QModelIndex last = chat->messages()->index(chat->messages()->rowCount() - 1);
        // The bar at its end and the whole last row inside the viewport are both required, since
        // either alone could hold before the list has laid the new row out.
        QVERIFY(waitUntil([&] {
            return bar->value() == bar->maximum() && list->viewport()->rect().contains(list->visualRect(last));
        }, kWait));
        Screenshots::save(window, QStringLiteral("conversation_after_send"));
        backToTheShell();
    }

    // The chat's song picker takes 76 % of the height and its rows show the
    // songs' covers.
    void theSongPickerTakesMostOfTheHeightAndShowsCovers() {
        backToTheShell();
        QVERIFY(shownShell<DesktopShell>(AppDisplayMode::pc, QSize(1600, 1000)));
        ConversationScreen* chat = openChatWith(QStringLiteral("2"));
        QVERIFY(chat);
        QTest::mouseClick(chat->songButton(), Qt::LeftButton);
        ChatSongPicker* picker = nullptr;
        QVERIFY(waitUntil([&] { return (picker = currentChatSongPicker()) && picker->isVisible(); }, kWait));
        AppNavigator* nav = AppNavigator::of(picker);
        QVERIFY(nav);
        // The height is measured against the navigator that hosts the picker, not the window, with
        // 2 px left for rounding. In a navigator 1000 px high, 758 to 762 px pass.
        QVERIFY2(std::abs(picker->height() - nav->height() * ChatSongPicker::kHeightFraction) <= 2,
                 qPrintable(QStringLiteral("%1 of %2").arg(picker->height()).arg(nav->height())));
        // Both spies are set before typing, since covers may already show by the time the search
        // signal has been handled.
        QSignalSpy found(picker, &ChatSongPicker::searchFinished);
        QSignalSpy covers(picker, &ChatSongPicker::coverShown);
        QTest::keyClicks(picker->field(), QStringLiteral("lu"));
        QVERIFY(found.wait(kWait));
        QVERIFY(!picker->songs().empty());
        QVERIFY(covers.count() > 0 || covers.wait(kWait));
        // The signal's first argument is the row whose cover was shown; that row's item must carry
        // the flag as well.
        QVERIFY(picker->list()->item(covers.first().first().toInt())->data(Qt::UserRole + 1).toBool());
        backToTheShell();
    }

    // "Modo celular" in a large window frames the phone shell; the home's
    // header (greeting, the yearly review and "Mensajes") fits the frame.
    void thePhoneHomesHeaderFitsItsFrame_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1600x1000") << QSize(1600, 1000);
        QTest::newRow("1280x720") << QSize(1280, 720);
    }
    void thePhoneHomesHeaderFitsItsFrame() {
        QFETCH(QSize, size);
        backToTheShell();
        // `shownShell` is not used here because the shell's type is not enough: the manager must
        // also report the framed form, which a narrow window would not give.
        window->resize(size);
        WindowLayoutModeController::setMode(AppDisplayMode::mobile);
        QVERIFY(waitUntil([&] {
            ScreenManager* m = manager();
            return m && m->shell() == ScreenManager::Shell::PhoneFramed && m->phoneShell() && m->phoneShell()->isVisible();
        }, kWait));
        detach(manager()->_onTabChanged(0));
        QWidget* frame = nullptr;
        QWidget* header = nullptr;
        QWidget* messages = nullptr;
        QVERIFY(waitUntil([&] {
            frame = nullptr;
            for (QWidget* w : window->findChildren<QWidget*>()) {
                if (!w->isVisible()) continue;
                if (w->objectName() == QLatin1String("phoneFrame")) frame = w;
                if (w->objectName() == QLatin1String("homeGreeting")) header = w;
                if (w->objectName() == QLatin1String("homeMessaging")) messages = w;
            }
            // The home page fills in after the tab change, so the polls go on until the frame, the
            // greeting and the messages button have all been seen.
            return frame && header && messages;
        }, kWait));
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        const QRect inFrame = frame->rect();
        // Both rectangles are mapped to the frame, so the result does not depend on where the
        // frame stands in the window.
        const QRect headerRect(header->mapTo(frame, QPoint()), header->size());
        const QRect messagesRect(messages->mapTo(frame, QPoint()), messages->size());
        QVERIFY2(inFrame.contains(headerRect),
                 qPrintable(QStringLiteral("header %1 px wide at %2 in a %3 px frame")
                                .arg(headerRect.width()).arg(headerRect.x()).arg(inFrame.width())));
        QVERIFY(inFrame.contains(messagesRect));
    }

    // The full desktop shell reaches the community inbox and the yearly
    // review through its account menu.
    void theDesktopShellReachesTheCommunityAndTheReview_data() {
        // `entry` is the object name of the button in the account menu, `page` the class name of
        // the screen it must open.
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("page");
        QTest::newRow("Mensajes") << "messages" << "MessagingScreen";
        QTest::newRow("yearly review") << "review" << "YearReviewScreen";
    }
    void theDesktopShellReachesTheCommunityAndTheReview() {
        QFETCH(QString, entry);
        QFETCH(QString, page);
        backToTheShell();
        QVERIFY(shownShell<DesktopShell>(AppDisplayMode::pc, QSize(1600, 1000)));
        QAbstractButton* account = nullptr;
        // The account button is found by its accessible name, so the test also fails if that name
        // is lost.
        for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
            if (b->isVisible() && b->accessibleName() == QLatin1String("Cuenta")) account = b;
        QVERIFY(account);
        QTest::mouseClick(account, Qt::LeftButton);
        QAbstractButton* item = nullptr;
        // The menu and its entry are looked up on each poll, as they may appear only some time
        // after the click.
        QVERIFY(waitUntil([&] {
            QWidget* menu = window->findChild<QWidget*>(QStringLiteral("desktopAccountMenu"));
            item = menu ? menu->findChild<QAbstractButton*>(entry) : nullptr;
            return item && item->isVisible();
        }, kWait));
        QTest::mouseClick(item, Qt::LeftButton);
        QVERIFY(waitUntil([&] {
            Route* top = navigator()->top();
            // Comparing class names spares this test the headers of both screens. The match is
            // exact: a subclass would not pass.
            return top && top->content() && QLatin1String(top->content()->metaObject()->className()) == page;
        }, kWait));
        backToTheShell();
    }

    // "Editar perfil" starts the full editor from what the server holds
    // now: a privacy changed after the profile loaded (the account settings
    // are opened from this very screen) is what the editor shows, so its
    // save does not put the old value back.
    void theEditorStartsFromWhatTheServerHolds() {
        SocialProfileScreen* profile = ownProfileAtRest();
        QVERIFY(profile);
        // pedro hides whom he follows; the change shows them.
        QCOMPARE(profile->profile().value("mostrarSeguidos", Json()), Json(false));
        SocialSharingService social;
        QVERIFY(await(social.updateSocialPrivacy(QStringLiteral("5"), true)));
        // The screen still holds the old value after the server has changed. A switch that is on
        // in the editor can therefore only come from a new read.
        QCOMPARE(profile->profile().value("mostrarSeguidos", Json()), Json(false));
        QTest::mouseClick(profile->editProfileButton(), Qt::LeftButton);
        ProfileEditorScreen* editor = nullptr;
        QVERIFY(waitUntil([&] { return (editor = shown<ProfileEditorScreen>(window)) != nullptr; }, kWait));
        QVERIFY(editor->privacySwitch(4)->isChecked());
        // Server data is reset once for the whole class, so the old value is put back for the
        // tests that follow.
        QVERIFY(await(social.updateSocialPrivacy(QStringLiteral("5"), false)));
        backToTheShell();
    }

    // When the full editor cannot start (the server fails the profile's
    // read), the compact editor sheet opens over the profile with what it
    // shows; its save reaches the server and the profile is read again.
    void aFailedEditorOpeningOpensTheCompactSheet() {
        // The profile must be at rest: a load still in flight could use up the single failure set
        // below, and the full editor would then open.
        SocialProfileScreen* profile = ownProfileAtRest();
        QVERIFY(profile);
        StandinBehaviour down;
        // One failure, and for GET only: it hits the read that the full editor starts with, while
        // the save and the reload after it get normal answers.
        down.status = 500;
        down.times = 1;
        TestEnv::server().setBehaviour(QStringLiteral("/api/v3/social/perfiles/5"), down, "GET");
        QSignalSpy opened(profile, &SocialProfileScreen::editorOpened);
        QTest::mouseClick(profile->editProfileButton(), Qt::LeftButton);
        FallbackProfileEditorSheet* sheet = nullptr;
        QVERIFY(waitUntil([&] { return (sheet = shown<FallbackProfileEditorSheet>(window)) != nullptr; }, kWait));
        TestEnv::server().clearBehaviours();
        QCOMPARE(opened.count(), 1);
        // The signal's argument is false when the full editor did not start.
        QCOMPARE(opened[0][0].toBool(), false);
        QVERIFY(!shown<ProfileEditorScreen>(window));
        QCOMPARE(sheet->field(QStringLiteral("name"))->text(), profile->displayName());
        const QString bio = QStringLiteral("Escucho de todo un poco");
        auto* bioField = sheet->findChild<QPlainTextEdit*>(QStringLiteral("bio"));
        QVERIFY(bioField);
        bioField->setPlainText(bio);
        // Set before the save, because the reload may finish while the test is still waiting for
        // the sheet to close.
        QSignalSpy reloaded(profile, &SocialProfileScreen::loadFinished);
        sheet->saveButton()->click();
        QVERIFY(waitUntil([&] { return !shown<FallbackProfileEditorSheet>(window); }, kWait));
        QVERIFY(reloaded.count() > 0 || reloaded.wait(kWait));
        // Read from the reloaded profile, so the text has been to the server and back.
        QCOMPARE(QString::fromStdString(profile->profile().value("biografia", std::string())), bio);
        backToTheShell();
    }

    void thePhoneShellReachesItAndKeysDriveIt() {
        QVERIFY(shownShell<PhoneShellView>(AppDisplayMode::mobile, QSize(430, 900)));
        detach(manager()->_onTabChanged(5));
        SocialProfileScreen* profile = loadedProfile();
        QVERIFY(profile);
        // At 430 px the profile must use its narrow header; the desktop tests do not cover this.
        QCOMPARE(profile->headerHeight(), SocialProfileScreen::kNarrowHeaderHeight);
        // Tab reaches the followers count; every control on the way is named.
        ProfileCount* followers = profile->count(QStringLiteral("seguidores"));
        QVERIFY(followers);
        // A known starting point, so the number of Tab presses does not depend on what had the
        // focus before.
        profile->settingsButton()->setFocus();
        bool reached = false;
        // The limit of 30 ends the walk if the focus chain goes round without meeting the count.
        // The target is checked before Tab is sent, so the focus stays on it once reached.
        for (int i = 0; i < 30 && !reached; ++i) {
            QWidget* f = QApplication::focusWidget();
            QVERIFY(f);
            // A tab bar is let through without a name of its own; any other control on the way
            // needs one.
            QVERIFY2(!f->accessibleName().isEmpty() || qobject_cast<QTabBar*>(f), f->metaObject()->className());
            reached = f == followers;
            if (!reached) QTest::keyClick(f, Qt::Key_Tab);
        }
        QVERIFY(reached);
        QTest::keyClick(followers, Qt::Key_Return);
        ConnectionsSheet* sheet = nullptr;
        // An open sheet is not enough: its list has to be filled, so the people have been read
        // too.
        QVERIFY(waitUntil([&] { return (sheet = shown<ConnectionsSheet>(window)) && !sheet->people().isEmpty(); }, kWait));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(waitUntil([&] { return !shown<ConnectionsSheet>(window); }, kWait));
        // Escape must close the sheet alone; the profile beneath it stays open.
        QVERIFY(shown<SocialProfileScreen>(window));
    }
};

QTEST_MAIN(TestSocialProfileApp)
#include "tst_social_profile_app.moc"
