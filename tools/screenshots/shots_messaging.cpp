// "Tu comunidad" and a conversation after a real sign-in as pedro: the inbox
// at the phone size (430x932) and in a 1280x720 desktop window, the activity
// tab, and the chat with carlos (text, a reply, an image, a song kept in the
// chat, a playlist, reactions, the streak) in each of the four themes.
#include "core/navigator.h"
#include "platform/preferences_store.h"
#include "presentation/messaging_rules.h"
#include "real_window.h"
#include "screens/conversation_screen.h"
#include "screens/messaging_screen.h"
#include "widgets/message_bubbles.h"

#include <QLineEdit>
#include <QListView>
#include <QTabBar>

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
    for (const Size& s : {Size{"phone", AppDisplayMode::mobile, QSize(430, 932)}, Size{"desktop", AppDisplayMode::pc, QSize(1280, 720)}}) {
        if (!w.setMode(s.mode, s.size)) return 1;
        auto* inbox = new MessagingScreen(pedro);
        Route* r = w.openPage(inbox);
        shots::waitFor([&] { return !inbox->isLoading(); });
        w.save(QStringLiteral("messaging_inbox_%1").arg(QLatin1String(s.name)), 1500);
        inbox->searchField()->setText(QStringLiteral("lu"));
        shots::waitFor([&] { return !inbox->isLoading() && !inbox->personCards().isEmpty(); });
        w.save(QStringLiteral("messaging_inbox_search_%1").arg(QLatin1String(s.name)), 1200);
        inbox->tabs()->setCurrentIndex(1);
        w.save(QStringLiteral("messaging_activity_%1").arg(QLatin1String(s.name)), 900);
        w.closePage(r);
        for (int theme = 0; theme < 4; ++theme) {
            messaging::saveTheme(QStringLiteral("2"), theme);
            auto* chat = new ConversationScreen(pedro, QStringLiteral("2"), Json{{"userId", "2"}});
            Route* cr = w.openPage(chat);
            shots::waitFor([&] { return !chat->isLoading(); });
            chat->setReplyTo(chat->messages()->at(0));
            w.save(QStringLiteral("messaging_chat_%1_theme%2").arg(QLatin1String(s.name)).arg(theme), 1800);
            w.closePage(cr);
        }
    }
    // The long chat with demo (5,000 messages) at the phone size.
    if (!w.setMode(AppDisplayMode::mobile, QSize(430, 932))) return 1;
    auto* longChat = new ConversationScreen(pedro, QStringLiteral("4"), Json{{"userId", "4"}});
    Route* lr = w.openPage(longChat);
    shots::waitFor([&] { return !longChat->isLoading(); });
    w.save(QStringLiteral("messaging_chat_phone_5000"), 1200);
    w.closePage(lr);
    shots::clearRoutes();
    return 0;
}
