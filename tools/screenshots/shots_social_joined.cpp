// The social layer used as a new user would, after a real sign-in as pedro:
// his own profile and another person's (ana) at 1600x1000 and 430x932, the
// following feed with a song card playing, a conversation right after a
// send, and the profile editor after a save that kept its identity song
// and name font; a profile's song cards, a chat's song card and the compact
// editor sheet that opens when the full editor cannot.
#include "core/navigator.h"
#include "platform/detach.h"
#include "real_window.h"
#include "screens/screen_manager.h"
#include "screens/conversation_screen.h"
#include "screens/desktop/desktop_shell.h"
#include "screens/profile_editor.h"
#include "screens/social/following_feed.h"
#include "screens/social_profile_screen.h"
#include "services/song_preview_player.h"
#include "widgets/live_song_cards.h"
#include "widgets/message_bubbles.h"
#include "screens/profile_content_list.h"
#include "widgets/song_preview_card.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>

namespace {
template <class T>
T* shownChild(QWidget& root) {
    for (T* w : root.findChildren<T*>())
        if (w->isVisible()) return w;
    return nullptr;
}
}  // namespace

int main(int argc, char** argv) {
    shots::FreshHome home;
    QApplication app(argc, argv);
    shots::SignedInWindow w(app.arguments());
    if (!w.signIn()) return 1;
    const QString pedro = QStringLiteral("5");
    struct Size {
        const char* name;
        AppDisplayMode mode;
        QSize size;
    };
    for (const Size& s : {Size{"1600x1000", AppDisplayMode::pc, QSize(1600, 1000)},
                          Size{"430x932", AppDisplayMode::mobile, QSize(430, 932)}}) {
        if (!w.setMode(s.mode, s.size)) return 1;
        // The own profile as the shell places it.
        if (auto* desktop = qobject_cast<DesktopShell*>(w.shell()->shellWidget())) desktop->_openSection(5);
        else detach(w.shell()->_onTabChanged(5));
        shots::waitFor([&] {
            auto* p = shownChild<SocialProfileScreen>(w.window());
            return p && p->state() == SocialProfileScreen::State::content;
        });
        w.save(QStringLiteral("social_joined_profile_own_%1").arg(QLatin1String(s.name)), 1800);
        // Another person's profile, pushed as the feed pushes it.
        auto* other = new SocialProfileScreen(pedro, QStringLiteral("1"));
        Route* r = w.openPage(other);
        shots::waitFor([&] { return other->state() == SocialProfileScreen::State::content; });
        w.save(QStringLiteral("social_joined_profile_other_%1").arg(QLatin1String(s.name)), 1800);
        // Its favourites tab: each song is the song card, one of them playing.
        if (other->tabBar()) {
            other->tabBar()->setCurrentIndex(1);
            shots::waitFor([&] { return other->loadedSections().contains(1) && other->page(1)->songCard(0); });
            if (SongPreviewCard* card = other->page(1)->songCard(0)) {
                other->scrollArea()->ensureWidgetVisible(other->tabBar(), 0, 0);
                other->scrollArea()->ensureWidgetVisible(card, 0, 40);
                card->playButton()->click();
                shots::waitFor([&] { return card->isActive() && SongPreviewPlayer::instance().playing.value(); }, 15000);
                w.save(QStringLiteral("social_joined_profile_tab_cards_%1").arg(QLatin1String(s.name)), 2000);
                detach(SongPreviewPlayer::instance().stop(false));
            }
        }
        w.closePage(r);
        // A chat whose song bubble is the song card.
        auto* songChat = new ConversationScreen(pedro, QStringLiteral("2"), Json{{"userId", "2"}});
        Route* sr = w.openPage(songChat);
        shots::waitFor([&] { return !songChat->isLoading(); });
        for (int row = songChat->messages()->rowCount() - 1; row >= 0; --row) {
            const Json& m = songChat->messages()->at(row);
            if (!m.contains("enlace") || !m["enlace"].is_object() || m["enlace"].value("tipo", "") != "cancion") continue;
            songChat->messageList()->scrollTo(songChat->messages()->index(row));
            shots::waitFor([&] { return songChat->songCards()->cardAt(row) != nullptr; });
            break;
        }
        w.save(QStringLiteral("social_joined_chat_song_card_%1").arg(QLatin1String(s.name)), 1500);
        w.closePage(sr);
    }

    // The feed with its song card playing.
    if (!w.setMode(AppDisplayMode::pc, QSize(1600, 1000))) return 1;
    if (auto* desktop = qobject_cast<DesktopShell*>(w.shell()->shellWidget())) desktop->_openSection(1);
    FollowingMusicFeed* feed = nullptr;
    shots::waitFor([&] {
        feed = shownChild<FollowingMusicFeed>(w.window());
        return feed && feed->view() == FollowingMusicFeed::View::Pager;
    });
    if (feed) {
        for (QWidget* card : feed->cards())
            if (auto* song = card->findChild<SongPreviewCard*>()) {
                feed->showPage(int(feed->cards().indexOf(card)));
                w.save(QStringLiteral("social_joined_feed_song_card"), 600);
                song->playButton()->click();
                shots::waitFor([&] { return song->isActive() && SongPreviewPlayer::instance().playing.value(); }, 15000);
                w.save(QStringLiteral("social_joined_feed_song_card_playing"), 2500);
                detach(SongPreviewPlayer::instance().stop(false));
                break;
            }
    }

    // A conversation right after a send.
    auto* chat = new ConversationScreen(pedro, QStringLiteral("3"), Json{{"userId", "3"}});
    Route* cr = w.openPage(chat);
    shots::waitFor([&] { return !chat->isLoading(); });
    shots::settle(600);
    chat->composer()->setPlainText(QStringLiteral("Te paso la lista para el camino de vuelta 🎧"));
    chat->sendButton()->click();
    shots::waitFor([&] { return !chat->isSending(); });
    w.save(QStringLiteral("social_joined_chat_after_send"), 700);
    w.closePage(cr);

    // The editor: an identity song chosen and saved, then opened again.
    if (auto* desktop = qobject_cast<DesktopShell*>(w.shell()->shellWidget())) desktop->_openSection(5);
    SocialProfileScreen* own = nullptr;
    shots::waitFor([&] {
        own = shownChild<SocialProfileScreen>(w.window());
        return own && own->state() == SocialProfileScreen::State::content && own->editProfileButton();
    });
    if (own) {
        own->editProfileButton()->click();
        ProfileEditorScreen* editor = nullptr;
        shots::waitFor([&] { return (editor = shownChild<ProfileEditorScreen>(w.window())) != nullptr; });
        if (editor) {
            editor->songSearch()->setText(QStringLiteral("lu"));
            shots::waitFor([&] { return !editor->songResultList().empty(); });
            editor->chooseSong(0);
            w.save(QStringLiteral("social_joined_editor_before_save"), 600);
            detach(editor->save());
            shots::waitFor([&] { return !shownChild<ProfileEditorScreen>(w.window()); }, 15000);
        }
        shots::waitFor([&] { return own->state() == SocialProfileScreen::State::content && own->editProfileButton(); });
        shots::settle(800);
        own->editProfileButton()->click();
        shots::waitFor([&] { return (editor = shownChild<ProfileEditorScreen>(w.window())) != nullptr; });
        w.save(QStringLiteral("social_joined_editor_after_save"), 1200);
    }
    // "Editar perfil" while the server fails the profile's read: the
    // compact editor sheet over the profile.
    for (const Size& s : {Size{"1600x1000", AppDisplayMode::pc, QSize(1600, 1000)},
                          Size{"430x932", AppDisplayMode::mobile, QSize(430, 932)}}) {
        shots::clearRoutes();
        if (!w.setMode(s.mode, s.size)) return 1;
        if (auto* desktop = qobject_cast<DesktopShell*>(w.shell()->shellWidget())) desktop->_openSection(5);
        else detach(w.shell()->_onTabChanged(5));
        SocialProfileScreen* mine = nullptr;
        shots::waitFor([&] {
            mine = shownChild<SocialProfileScreen>(w.window());
            return mine && mine->state() == SocialProfileScreen::State::content && mine->editProfileButton();
        });
        if (!mine) continue;
        StandinBehaviour down;
        down.status = 500;
        down.times = 1;
        w.server().setBehaviour(QStringLiteral("/api/v3/social/perfiles/5"), down, "GET");
        mine->editProfileButton()->click();
        shots::waitFor([&] { return shownChild<FallbackProfileEditorSheet>(w.window()) != nullptr; });
        w.server().clearBehaviours();
        w.save(QStringLiteral("social_joined_fallback_editor_%1").arg(QLatin1String(s.name)), 900);
    }
    shots::clearRoutes();
    return 0;
}
