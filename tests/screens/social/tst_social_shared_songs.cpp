// Shared songs heard where they show, in the client's own window after a
// sign-in through its login screen: the following feed's song card, a song
// row of a person's profile tabs and a chat's song bubble all play through
// the one preview player; leaving the feed's segment stops it.
#include "auth/login_screen.h"
#include "core/navigator.h"
#include "main.h"
#include "platform/http.h"
#include "screens/conversation_screen.h"
#include "screens/desktop/desktop_shell.h"
#include "screens/profile_content_list.h"
#include "screens/screen_manager.h"
#include "screens/social/following_feed.h"
#include "screens/social_explore_screen.h"
#include "screens/social_profile_screen.h"
#include "services/identity_song_player.h"
#include "reproductores/playback_controller.h"
#include "services/network_health_service.h"
#include "services/song_preview_player.h"
#include "services/window_layout_mode_controller.h"
#include "support/fake_audio_player.h"
#include "support/test_env.h"
#include "widgets/cached_image.h"
#include "widgets/live_song_cards.h"
#include "widgets/message_bubbles.h"
#include "widgets/shared_content_dialog.h"
#include "widgets/song_preview_card.h"

#include <QAccessible>
#include <QApplication>
#include <QListView>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>
#include <QScrollBar>
#include <QtTest>
#include <QtTest/qtestspontaneevent.h>

namespace {
constexpr int kWait = 30000;

template <class T>
T* shown(QWidget* root) {
    for (T* w : root->findChildren<T*>())
        if (w->isVisible()) return w;
    return nullptr;
}

// Whether a screen reader walking down from `root` meets `target`.
bool reachedByTheTree(QWidget* root, QObject* target) {
    QList<QAccessibleInterface*> todo{QAccessible::queryAccessibleInterface(root)};
    for (int seen = 0; !todo.isEmpty() && seen < 20000; ++seen) {
        QAccessibleInterface* a = todo.takeLast();
        if (!a) continue;
        if (a->object() == target) return true;
        for (int i = 0; i < a->childCount(); ++i) todo << a->child(i);
    }
    return false;
}

// A tap on a card's face, away from its controls: on its cover.
void tapFace(SongPreviewCard* card) {
    auto* cover = card->findChild<CachedImage*>();
    QVERIFY(cover && cover->isVisible());
    QTest::mouseClick(cover, Qt::LeftButton, {}, cover->rect().center());
}

// A wheel of the mouse over the top of a card (towards the start when
// `bar` can go there, else towards the end) moves `bar`.
bool wheelScrolls(QWidget* card, QScrollBar* bar) {
    const int before = bar->value();
    const bool up = before > 0;
    const QPointF at(card->width() / 2.0, 8);
    QWheelEvent wheel(at, card->mapToGlobal(at), QPoint(), QPoint(0, up ? 120 : -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    QApplication::sendEvent(card, &wheel);
    return waitUntil([&] { return up ? bar->value() < before : bar->value() > before; }, kWait);
}

bool previewPlays(const Json& song) {
    const SongPreviewPlayer& p = SongPreviewPlayer::instance();
    return p.currentSongId.value() == SongPreviewPlayer::songIdOf(song) && p.playing.value();
}
}  // namespace

class TestSocialSharedSongs : public QObject {
    Q_OBJECT
    QWidget* window = nullptr;
    FakeAudioBackend identity;
    FakeAudioBackend voices;

    ScreenManager* manager() const {
        for (ScreenManager* m : window->findChildren<ScreenManager*>())
            if (m->isVisible()) return m;
        return nullptr;
    }
    AppNavigator* navigator() const { return AppNavigator::of(window->findChild<ScreenManager*>()); }
    // The desktop shell, once nothing covers it (a first sign-in may open
    // the yearly review by itself).
    DesktopShell* desktop() {
        DesktopShell* shell = nullptr;
        waitUntil([&] {
            if (AppNavigator* nav = navigator())
                while (nav->depth() > 1) nav->pop();
            ScreenManager* m = manager();
            shell = m ? qobject_cast<DesktopShell*>(m->shellWidget()) : nullptr;
            // The sign-in may leave another mode or window size: ask for the
            // desktop at 1600x1000 until it shows.
            if (!shell && WindowLayoutModeController::currentMode() != AppDisplayMode::pc)
                WindowLayoutModeController::setMode(AppDisplayMode::pc);
            if (!shell && window->size() != QSize(1600, 1000)) window->resize(1600, 1000);
            return shell && shell->isVisible();
        }, kWait);
        return shell;
    }

    // "Cola" puts the card's song at the end of the main queue, "Siguiente"
    // right after the current song; each says so.
    void expectQueueActions(SongPreviewCard* card) {
        PlaybackController& pc = PlaybackController::instance();
        const QString id = QString::number(*card->songId());
        auto queued = [&] {
            for (const SongPtr& s : pc.queue)
                if (s && s->id == id) return true;
            return false;
        };
        QTest::mouseClick(card->queueButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return queued(); }, kWait));
        QVERIFY(pc.queue.last() && pc.queue.last()->id == id);
        QTest::mouseClick(card->nextButton(), Qt::LeftButton);
        // Right after the current song (the song itself when it is all the
        // queue holds).
        QVERIFY(waitUntil([&] {
            const int at = std::min(int(pc.currentIndex) + 1, int(pc.queue.size()) - 1);
            return at >= 0 && pc.queue[at] && pc.queue[at]->id == id;
        }, kWait));
        QVERIFY(card->menuWrapper());
    }

private Q_SLOTS:
    void initTestCase() {
        TestEnv::server();
        TestEnv::resetAll();
        Http::setTimeScaleForTests(4.0);
        NetworkHealthService::resetForTests();
        WindowLayoutModeController::resetForTests();
        IdentitySongPlayer::setPlayerFactoryForTests(identity.factory());
        SongPreviewPlayer::setPlayerFactoryForTests(voices.factory());
        SongPreviewPlayer::resetForTests();
        window = new QWidget;
        window->resize(1600, 1000);
        window->show();
        QCOMPARE(app::start({}, window), 0);
        // Signed in through the window's own login screen.
        LoginScreen* login = nullptr;
        QVERIFY(waitUntil([&] { return (login = shown<LoginScreen>(window)) != nullptr; }, kWait));
        login->userField(LoginScreen::SignIn)->setText(QStringLiteral("pedro"));
        login->passwordField(LoginScreen::SignIn)->setText(QStringLiteral("pedro999"));
        QTest::mouseClick(login->actionButton(LoginScreen::SignIn), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return window->findChild<ScreenManager*>() != nullptr; }, kWait));
        WindowLayoutModeController::setMode(AppDisplayMode::pc);
        QVERIFY(desktop());
    }
    void cleanupTestCase() {
        Http::setTimeScaleForTests(1.0);
        delete window;
        SongPreviewPlayer::resetForTests();
        SongPreviewPlayer::setPlayerFactoryForTests({});
        IdentitySongPlayer::setPlayerFactoryForTests({});
    }

    // The feed's shared song is the song card: its play button starts the
    // preview; another segment of the tab stops it.
    void theFeedsSongCardPlaysInPlace() {
        DesktopShell* shell = desktop();
        QVERIFY(shell);
        shell->_openSection(1);
        FollowingMusicFeed* feed = nullptr;
        QVERIFY(waitUntil([&] {
            feed = shown<FollowingMusicFeed>(window);
            return feed && feed->view() == FollowingMusicFeed::View::Pager;
        }, kWait));
        SongPreviewCard* card = nullptr;
        for (QWidget* c : feed->cards())
            if ((card = c->findChild<SongPreviewCard*>())) break;
        QVERIFY(card);
        QVERIFY(card->nextButton() && card->queueButton() && card->seekBar());
        QVERIFY(reachedByTheTree(window, card->playButton()));
        feed->showPage(int(feed->cards().indexOf(card->parentWidget()->parentWidget())));
        QTest::mouseClick(card->playButton(), Qt::LeftButton);
        const Json song{{"id", *card->songId()}};
        QVERIFY(waitUntil([&] { return previewPlays(song); }, kWait));
        QVERIFY(card->isActive());
        // Another segment of the tab stops the preview heard on the feed.
        auto* social = shown<SocialExploreScreen>(window);
        QVERIFY(social);
        social->selectSegment(2);
        QVERIFY(waitUntil([&] { return !SongPreviewPlayer::instance().currentSongId.value(); }, kWait));
        social->selectSegment(0);
        QTest::mouseClick(card->playButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return previewPlays(song); }, kWait));
        // Leaving the social section in this shell stops it as well.
        shell->_openSection(3);
        QVERIFY(waitUntil([&] { return !SongPreviewPlayer::instance().currentSongId.value(); }, kWait));
    }

    // A song row of a person's profile is the song card: it plays in place
    // instead of opening a dialog, and "Cola" and "Siguiente" move the song
    // into the main queue.
    void aProfileTabsSongPlaysInPlace() {
        QVERIFY(desktop());
        AppNavigator* nav = navigator();
        QVERIFY(nav);
        const int depth = nav->depth();
        nav->push(new SocialProfileScreen(QStringLiteral("5"), QStringLiteral("1")), RouteKind::Page,
                  {QStringLiteral("/social-profile")});
        SocialProfileScreen* profile = nullptr;
        QVERIFY(waitUntil([&] {
            profile = shown<SocialProfileScreen>(window);
            return profile && profile->state() == SocialProfileScreen::State::content && profile->loadedSections().contains(0);
        }, kWait));
        ProfileContentPage* page = profile->page(0);
        QVERIFY(page);
        int row = -1;
        for (int i = 0; i < page->model()->rowCount() && row < 0; ++i)
            if (page->model()->view(i).songForm) row = i;
        QVERIFY(row >= 0);
        const Json song = page->model()->view(row).content;
        SongPreviewCard* card = nullptr;
        QVERIFY(waitUntil([&] { return (card = page->songCard(row)) && card->isVisible(); }, kWait));
        QCOMPARE(card->songId(), SongPreviewPlayer::songIdOf(song));
        QVERIFY(reachedByTheTree(window, card->queueButton()));
        profile->scrollArea()->ensureWidgetVisible(card);
        QApplication::processEvents();
        QVERIFY(card->geometry().intersects(page->visualRect(page->model()->index(row))));
        QTest::mouseClick(card->playButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return previewPlays(song); }, kWait));
        QCOMPARE(nav->depth(), depth + 1);  // no dialog over the profile
        QCOMPARE(card->playButton()->accessibleName(), QStringLiteral("Pausar vista previa"));
        // The card's play button pauses it again.
        QTest::mouseClick(card->playButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return !SongPreviewPlayer::instance().playing.value(); }, kWait));
        // A tap on the card's face does what a tap on the song's row did:
        // it plays the song in place, and pauses it again; no dialog opens.
        tapFace(card);
        QVERIFY(waitUntil([&] { return previewPlays(song); }, kWait));
        tapFace(card);
        QVERIFY(waitUntil([&] { return !SongPreviewPlayer::instance().playing.value(); }, kWait));
        QCOMPARE(nav->depth(), depth + 1);
        // A wheel over the card scrolls the profile page around the tab
        // list (the list itself never scrolls).
        QScrollBar* pageBar = profile->scrollArea()->verticalScrollBar();
        QVERIFY2(pageBar->maximum() > 0, "the profile page does not scroll");
        QVERIFY(wheelScrolls(card, pageBar));
        profile->scrollArea()->ensureWidgetVisible(card);
        QApplication::processEvents();
        // The card's queue actions reach the main queue.
        expectQueueActions(card);
        nav->maybePop();
        QVERIFY(waitUntil([&] { return nav->depth() == depth; }, kWait));
    }

    // A chat's song bubble plays through the same player, its play mark
    // following it (pause while it plays, play once it is stopped).
    void aChatSongBubblePlaysInPlace() {
        QVERIFY(desktop());
        AppNavigator* nav = navigator();
        QVERIFY(nav);
        await(SongPreviewPlayer::instance().stop(false));
        const int depth = nav->depth();
        nav->push(new ConversationScreen(QStringLiteral("5"), QStringLiteral("2"), Json::object()), RouteKind::Page,
                  {QStringLiteral("/conversation")});
        ConversationScreen* chat = nullptr;
        QVERIFY(waitUntil([&] {
            chat = shown<ConversationScreen>(window);
            return chat && !chat->isLoading() && chat->messages()->rowCount() > 0;
        }, kWait));
        int row = -1;
        for (int i = 0; i < chat->messages()->rowCount(); ++i) {
            const Json& m = chat->messages()->at(i);
            if (m.contains("enlace") && m["enlace"].is_object() && m["enlace"].value("tipo", "") == "cancion") row = i;
        }
        QVERIFY(row >= 0);
        const Json song = chat->messages()->at(row)["enlace"]["contenido"];
        QListView* list = chat->messageList();
        const QModelIndex index = chat->messages()->index(row);
        list->scrollTo(index);
        // The bubble in view carries the song card over its card box.
        SongPreviewCard* card = nullptr;
        QVERIFY(waitUntil([&] { return (card = chat->songCards()->cardAt(row)) && card->isVisible(); }, kWait));
        // The card follows its bubble once the list has laid the rows out.
        auto box = [&] { return chat->bubbles()->layoutFor(chat->messages()->at(row), list->visualRect(index)).song; };
        QVERIFY2(waitUntil([&] { return card->geometry() == box(); }, kWait),
                 qPrintable(QStringLiteral("card at %1,%2, box at %3,%4").arg(card->x()).arg(card->y()).arg(box().x()).arg(box().y())));
        QVERIFY(card->seekBar() && card->positionLabel() && card->durationLabel());
        // A screen reader reaches the card's controls from the window.
        QVERIFY(reachedByTheTree(window, card->playButton()));
        QVERIFY(reachedByTheTree(window, card->nextButton()));
        // A press on the card's face is the card's until it ends as a tap:
        // the chat starts no long press of its own under it (a long press on
        // the card opens the song's menu, a drag is its swipe).
        auto* cover = card->findChild<CachedImage*>();
        QVERIFY(cover);
        QTest::mousePress(cover, Qt::LeftButton, {}, cover->rect().center());
        bool chatLongPress = false;
        for (QTimer* t : chat->findChildren<QTimer*>()) chatLongPress = chatLongPress || t->property("row").isValid();
        QVERIFY(!chatLongPress);
        // Released there, it is a tap: like one on the bubble around the
        // card, it opens the shared item; the dialog's back leaves the chat
        // as it was.
        QTest::mouseRelease(cover, Qt::LeftButton, {}, cover->rect().center());
        QVERIFY(waitUntil([&] { return nav->depth() == depth + 2; }, kWait));
        QVERIFY(qobject_cast<SharedContentDialog*>(nav->top()->content()));
        QVERIFY(!SongPreviewPlayer::instance().currentSongId.value());
        nav->maybePop();
        QVERIFY(waitUntil([&] { return nav->depth() == depth + 1; }, kWait));
        QTest::mouseClick(card->playButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return previewPlays(song); }, kWait));
        QVERIFY(card->isActive());
        expectQueueActions(card);
        // A wheel over the card scrolls the conversation under it.
        QScrollBar* bar = list->verticalScrollBar();
        if (bar->maximum() > 0) QVERIFY(wheelScrolls(card, bar));
        // Cards lie only over bubbles in view.
        list->scrollToTop();
        QVERIFY(waitUntil([&] {
            for (SongPreviewCard* c : chat->songCards()->cards())
                if (!c->geometry().intersects(list->viewport()->rect())) return false;
            return true;
        }, kWait));
        await(SongPreviewPlayer::instance().stop(false));
        QVERIFY(!SongPreviewPlayer::instance().currentSongId.value());
        nav->maybePop();
        QVERIFY(waitUntil([&] { return nav->depth() == depth; }, kWait));
    }
};

QTEST_MAIN(TestSocialSharedSongs)
#include "tst_social_shared_songs.moc"
