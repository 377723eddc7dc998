// The community and conversation screens over the stand-in's social world,
// signed in as pedro (5): reached from the home screen, the three requests
// of a load, the filter, the badges and the read mark, pull to refresh,
// stale loads, plain text, chat images, the sends, the song picker,
// reactions, replies, the streak and the themes.
#include "core/navigator.h"
#include "platform/detach.h"
#include "platform/json.h"
#include "platform/preferences_store.h"
#include "presentation/debounce_timer.h"
#include "presentation/messaging_rules.h"
#include "screens/chat_song_picker.h"
#include "screens/conversation_screen.h"
#include "screens/home_screen.h"
#include "screens/messaging_parts.h"
#include "screens/messaging_screen.h"
#include "screens/social_profile_screen.h"
#include "services/social_sharing_service.h"
#include "services/song_preview_player.h"
#include "servicios/settings_notifier.h"
#include "support/library_frame.h"
#include "support/picture_bytes.h"
#include "support/test_env.h"
#include "utils/checked_upload.h"
#include "widgets/one_line_text.h"
#include "widgets/cached_image.h"
#include "widgets/live_song_cards.h"
#include "widgets/message_bubbles.h"
#include "widgets/song_preview_card.h"
#include "widgets/pull_to_refresh.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTextLayout>
#include <QToolButton>
#include <QtTest>

namespace {
// The ids are text, as they travel in paths and in the JSON. With the default routes kCarlos has a
// chat of 5 messages, 103 and 104 among them, and a streak of 6 days; kLucia has 200 messages and
// kDemo 5000. Several tests rest on these numbers.
const QString kPedro = QStringLiteral("5");
const QString kCarlos = QStringLiteral("2");
const QString kLucia = QStringLiteral("3");
const QString kDemo = QStringLiteral("4");
const QString kApi = QStringLiteral("/api/v3");

StandinServer& server() { return TestEnv::server(); }

// Parses without exceptions: a body that is not JSON gives a discarded value instead of throwing
// here. The multipart image posts are therefore checked on their raw bytes and not through this.
Json bodyOf(const StandinRequest& r) { return Json::parse(r.body.toStdString(), nullptr, false); }

// The community screen with its first load already over, so a test starts from loaded rows. Routes
// and behaviours that should shape that first load have to be set before one of these is built.
struct Community {
    LibraryFrame frame{QSize(430, 932), kPedro};
    MessagingScreen* screen = nullptr;
    ManualDebounceTimer* debounce = nullptr;
    Community() {
        screen = new MessagingScreen(kPedro);
        auto timer = std::make_unique<ManualDebounceTimer>();
        // The raw pointer is taken before the move, which empties the unique_ptr. The screen owns
        // the timer from then on, so `debounce` is good for as long as the screen lives.
        debounce = timer.get();
        // With the manual timer, typing in the search field sends nothing until the test calls
        // fire(). That lets a test look at the state between the keystroke and the request.
        screen->setDebounce(std::move(timer));
        frame.nav()->push(screen);
        QVERIFY2(waitUntil([this] { return !screen->isLoading(); }), "the community did not load");
    }
};

// An open conversation between pedro and `other`, past its first load. As with Community, answers
// meant for that load are set up first; a failed load also ends the wait, which is how the retry
// test gets its screen.
struct Chat {
    LibraryFrame frame;
    ConversationScreen* screen = nullptr;
    explicit Chat(const QString& other, QSize size = QSize(430, 932)) : frame(size, kPedro) {
        // The person is handed over with an id and no name, so a name seen in the header comes
        // from the server's answer.
        screen = new ConversationScreen(kPedro, other, Json{{"userId", other.toStdString()}});
        frame.nav()->push(screen);
        QVERIFY2(waitUntil([this] { return !screen->isLoading(); }), "the conversation did not load");
    }
    QString field() const { return screen->composer()->toPlainText(); }
    // Replaces the whole text in one step instead of typing key by key, so earlier content does
    // not stay in the field.
    void type(const QString& text) {
        screen->composer()->setFocus();
        screen->composer()->setPlainText(text);
    }
    // For clicks that do lead to a request. Both conditions are needed: isSending() alone is also
    // false before the send has begun, and the request count alone rises while the answer is still
    // on its way. A click that sends nothing would wait until the time runs out, so the blank text
    // and the refused files use a plain mouseClick.
    bool sendAndWait(QAbstractButton* button) {
        QSignalSpy sent(screen, &ConversationScreen::sent);
        const int before = server().requests().size();
        QTest::mouseClick(button, Qt::LeftButton);
        return waitUntil([&] { return server().requests().size() > before && !screen->isSending(); });
    }
};

// The sends to one person, oldest first, so last() is the newest. The path ends in /mensajes,
// which keeps the GET that loads the conversation out of the list.
QList<StandinRequest> messagePosts(const QString& other) {
    return server().requestsTo(kApi + QStringLiteral("/mensajeria/conversacion/") + other + QStringLiteral("/mensajes"));
}

using picture_bytes::claimedPng;
}  // namespace

// Each test builds its own frame and screen on the stack, and init() puts the shared state back
// before it. What a test leaves behind on the server, in the preferences or in the static song
// player must not be counted on by the next one.
class TstMessagingScreens : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { server(); }
    // Qt Test calls this before every test function and again before every data row.
    void init() {
        TestEnv::resetAll();
        server().restoreDefaultRoutes();
        // The player hook is static and outlives the screens. The song bubble test installs a
        // lambda that refers to one of its local variables, so the hook is emptied before another
        // test can reach it.
        ConversationScreen::setSongPlayer({});
    }

    // ---- community

    void theHomeScreenOpensTheCommunity() {
        // Built by hand instead of through Community, because the way in is what is tested: the
        // button on the home screen has to put the community on the navigator.
        LibraryFrame frame(QSize(430, 932), kPedro);
        auto* home = new HomeScreen(kPedro);
        frame.nav()->push(home);
        QVERIFY(QTest::qWaitForWindowExposed(&frame.frame));
        QTest::mouseClick(home->messagingButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return frame.top<MessagingScreen>() != nullptr; }));
        MessagingScreen* screen = frame.top<MessagingScreen>();
        QVERIFY(waitUntil([&] { return !screen->isLoading(); }));
        QCOMPARE(screen->visibleConversations(), 3);
        // Makes sure there are labels to look at; over an empty list the loop below would pass
        // without checking anything.
        QVERIFY(screen->findChildren<QLabel*>().size() > 0);
        for (QLabel* l : screen->findChildren<QLabel*>())
            QVERIFY2(!l->text().contains(QLatin1String("llega pronto")), qPrintable(l->text()));
        // Escape goes back.
        QTest::keyClick(frame.nav(), Qt::Key_Escape);
        // The frame starts with one route, the home screen makes two and the community three, so
        // one Escape has to leave a depth of 2.
        QVERIFY(waitUntil([&] { return frame.nav()->depth() == 2; }));
    }

    // Conversations, activity and (for two letters or more) people leave
    // together, before any answer is back.
    void aLoadSendsItsRequestsAtOnce() {
        Community c;
        server().clearRequests();
        // Just the conversations are held back, for 3000 ms. The people and activity requests can
        // then be seen to arrive while that answer is still outstanding and loadFinished has not
        // been emitted.
        StandinBehaviour slow;
        slow.delayMs = 3000;
        server().setBehaviour(kApi + QStringLiteral("/mensajeria/conversaciones"), slow);
        QSignalSpy done(c.screen, &MessagingScreen::loadFinished);
        // Two letters is the shortest text that also asks for people; with one letter there would
        // be no request to /mensajeria/usuarios to wait for.
        c.screen->searchField()->setText(QStringLiteral("lu"));
        c.debounce->fire();
        QVERIFY(waitUntil([&] {
            return server().countRequests(kApi + QStringLiteral("/mensajeria/usuarios")) == 1 &&
                   server().countRequests(kApi + QStringLiteral("/social/actividad")) == 1;
        }));
        // Both others were asked while the conversations were still on their way.
        QCOMPARE(done.count(), 0);
        // The limit of 10 s leaves ample room for the 3 s delay. The load counts as finished once
        // the held answer is in too.
        QVERIFY(done.wait(10000));
        QCOMPARE(c.screen->personCards().size() > 0, true);
        QCOMPARE(server().requestsTo(kApi + QStringLiteral("/mensajeria/conversaciones")).last().queryValue(QStringLiteral("q")),
                 QStringLiteral("lu"));
    }

    // `shownAtOnce` is the number of the three default conversations left by the local filter. The
    // filter trims and ignores case: "  de " becomes "de" and matches two names, one of them with
    // a capital D. People are searched from two letters on, even when no conversation matches, as
    // with "zzz".
    void theFilterRules_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("shownAtOnce");
        QTest::addColumn<bool>("peopleSearch");
        QTest::newRow("one letter: filter, no people") << QStringLiteral("l") << 2 << false;
        QTest::newRow("two letters: people too") << QStringLiteral("lu") << 1 << true;
        QTest::newRow("spaces around") << QStringLiteral("  de ") << 2 << true;  // Fernández, Demo
        QTest::newRow("nobody") << QStringLiteral("zzz") << 0 << true;
    }
    void theFilterRules() {
        QFETCH(QString, text);
        QFETCH(int, shownAtOnce);
        QFETCH(bool, peopleSearch);
        Community c;
        server().clearRequests();
        // Setting the text does two things at once: it filters the rows already loaded and arms
        // the debounce timer. The checks up to fire() look at exactly that state, before the
        // server knows of the new text.
        c.screen->searchField()->setText(text);
        // The loaded rows follow the keystroke before any request.
        QCOMPARE(c.screen->visibleConversations(), shownAtOnce);
        QCOMPARE(server().requests().size(), 0);
        // The manual timer keeps the delay it was armed with, so the wait can be checked without
        // waiting for it.
        QCOMPARE(c.debounce->lastMs, MessagingScreen::kDebounceMs);
        c.debounce->fire();
        QVERIFY(waitUntil([&] { return !c.screen->isLoading(); }));
        QCOMPARE(server().countRequests(kApi + QStringLiteral("/mensajeria/usuarios")), peopleSearch ? 1 : 0);
        if (!peopleSearch) QVERIFY(!c.screen->peopleStrip()->isVisibleTo(c.screen));
    }

    // Counts up to 99 are shown as they are, anything above becomes "99+", and 0 gives an empty
    // text, which means no badge. The rows 99 and 100 stand on either side of the limit.
    void theBadges_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("badge");
        QTest::newRow("0") << 0 << QString();
        QTest::newRow("99") << 99 << QStringLiteral("99");
        QTest::newRow("100") << 100 << QStringLiteral("99+");
        QTest::newRow("250") << 250 << QStringLiteral("99+");
    }
    void theBadges() {
        QFETCH(int, count);
        QFETCH(QString, badge);
        // The same count goes into the conversation entry and into the totals of both answers. The
        // two totals differ in spelling: `noLeidos` for conversations, `noLeidas` for activity.
        // Mixing them up would leave one tab without its badge.
        const Json entry = {{"usuario", {{"userId", "3"}, {"nombre", "Lucía"}}}, {"noLeidos", count}, {"racha", {{"actual", 2}}}};
        server().on("GET", kApi + QStringLiteral("/mensajeria/conversaciones"), [entry, count](StandinRequest&) {
            return StandinReply::json(Json{{"conversaciones", Json::array({entry})}, {"noLeidos", count}});
        });
        server().on("GET", kApi + QStringLiteral("/social/actividad"), [count](StandinRequest&) {
            return StandinReply::json(Json{{"actividad", Json::array()}, {"noLeidas", count}});
        });
        Community c;
        QCOMPARE(c.screen->tabBadge(0), badge);
        QCOMPARE(c.screen->tabBadge(1), badge);
        // The badge is part of the tab's text, after two spaces: 100 unread gives "Mensajes  99+",
        // and 0 gives plain "Mensajes" with no spaces left at the end.
        QCOMPARE(c.screen->tabs()->tabText(0), badge.isEmpty() ? QStringLiteral("Mensajes") : QStringLiteral("Mensajes  ") + badge);
        QCOMPARE(messaging::badgeText(count), badge);
    }

    // Opening "Actividad" with unread entries sends the read mark once.
    void theReadMarkIsSentOnce() {
        // The answer says 3 unread but lists a single entry, so the 3 read below must come from
        // `noLeidas` and not from counting the entries.
        server().on("GET", kApi + QStringLiteral("/social/actividad"), [](StandinRequest&) {
            return StandinReply::json(Json{{"actividad", Json::array({Json{{"tipo", "seguimiento"}, {"leida", false},
                                                                           {"usuario", {{"userId", "1"}, {"nombre", "Ana"}}}}})},
                                           {"noLeidas", 3}});
        });
        Community c;
        const QString mark = kApi + QStringLiteral("/social/actividad/leer");
        QCOMPARE(c.screen->unreadActivity(), 3);
        c.screen->tabs()->setCurrentIndex(1);
        // Checked with no wait after the tab change: the count falls to 0 on the screen at once
        // and does not depend on the answer to the read mark.
        QCOMPARE(c.screen->unreadActivity(), 0);
        QVERIFY(waitUntil([&] { return server().countRequests(mark) == 1; }));
        // Leaving the tab and coming back must not send the mark again, since nothing is unread
        // any more.
        c.screen->tabs()->setCurrentIndex(0);
        c.screen->tabs()->setCurrentIndex(1);
        // Lets queued events run before the requests are counted a second time.
        QTest::qWait(0);
        QCOMPARE(server().countRequests(mark), 1);
        QCOMPARE(c.screen->activityView(), static_cast<QWidget*>(c.screen->activityList()));
    }

    // F5 on the list (and a pull past the threshold) reloads; on
    // "Actividad" with an empty query.
    void pullToRefreshReloads() {
        Community c;
        server().clearRequests();
        // The list gets the focus before the key, as F5 is handled where the focus is.
        c.screen->conversationList()->setFocus();
        QTest::keyClick(c.screen->conversationList(), Qt::Key_F5);
        QVERIFY(waitUntil([&] { return server().countRequests(kApi + QStringLiteral("/mensajeria/conversaciones")) == 1; }));
        QVERIFY(waitUntil([&] { return !c.screen->isLoading(); }));
        // The debounce is not fired, so this text stays in the field without a request of its own.
        // It is there to show that a reload from the activity tab leaves it out.
        c.screen->searchField()->setText(QStringLiteral("x"));
        c.screen->tabs()->setCurrentIndex(1);
        // Cleared after the tab change, so that whatever the change itself sent is not mixed with
        // the requests of the reload.
        server().clearRequests();
        QTest::keyClick(c.screen->activityList(), Qt::Key_F5);
        QVERIFY(waitUntil([&] { return server().countRequests(kApi + QStringLiteral("/mensajeria/conversaciones")) == 1; }));
        // The parameter has to be absent altogether, although the search field still held "x" when
        // F5 was pressed.
        QCOMPARE(server().requestsTo(kApi + QStringLiteral("/mensajeria/conversaciones")).first().hasQuery(QStringLiteral("q")), false);
    }

    // A load that started first and answers last changes nothing.
    void anOlderLoadNeverReplacesANewerOne() {
        Community c;
        StandinBehaviour slow;
        slow.delayMs = 3000;
        // The delay applies to one answer. The first request uses it up and the second is answered
        // normally, which turns the order of the answers round.
        slow.times = 1;
        server().setBehaviour(kApi + QStringLiteral("/mensajeria/conversaciones"), slow);
        server().clearRequests();
        c.screen->searchField()->setText(QStringLiteral("zz"));  // matches nobody
        c.debounce->fire();
        // The first request has to reach the server before the text changes; otherwise the second
        // one could take the slow answer and nothing would arrive out of order.
        QVERIFY(waitUntil([&] { return server().countRequests(kApi + QStringLiteral("/mensajeria/conversaciones")) == 1; }));
        c.screen->searchField()->setText(QStringLiteral("demo"));
        c.debounce->fire();
        QVERIFY(waitUntil([&] { return server().countRequests(kApi + QStringLiteral("/mensajeria/conversaciones")) == 2; }));
        QSignalSpy dropped(c.screen, &MessagingScreen::loadDropped);
        // The newer load ends the loading state by itself while the older answer is still about 3
        // s away. The long limits cover that delay.
        QVERIFY(waitUntil([&] { return !c.screen->isLoading(); }, 20000));
        // The older answer arrives after the newer one and is dropped.
        QVERIFY(waitUntil([&] { return dropped.count() == 1; }, 20000));
        // One row, and it is demo's. Had the late answer for "zz" been applied, this row would
        // have been replaced.
        QCOMPARE(c.screen->visibleConversations(), 1);
        QCOMPARE(json::text(c.screen->conversationAt(0)["usuario"]["userId"]), kDemo);
    }

    void aFailedLoadShowsTheErrorWithRetry() {
        StandinBehaviour down;
        down.status = 500;
        // Set before the screen is built, because its first load is the one that has to fail.
        server().setBehaviour(kApi + QStringLiteral("/mensajeria/conversaciones"), down);
        Community c;
        QVERIFY(!c.screen->error().isEmpty());
        QCOMPARE(c.screen->messagesState()->title(), QStringLiteral("No pudimos cargar tus mensajes"));
        QVERIFY(c.screen->messagesState()->actionButton()->isVisibleTo(c.screen));
        // The failure has to be lifted before the click, or the retry would meet the same 500 and
        // the three rows would not come.
        server().clearBehaviours();
        QTest::mouseClick(c.screen->messagesState()->actionButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return c.screen->visibleConversations() == 3; }));
    }

    // Where a row is pressed decides what opens: 30 pixels in from the right edge it is the
    // conversation, 30 pixels in from the left edge it is the person's profile.
    void rowsOpenTheConversationOrTheProfile() {
        Community c;
        QListView* list = c.screen->conversationList();
        const QRect first = list->visualRect(list->model()->index(0, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(first.right() - 30, first.center().y()));
        QVERIFY(waitUntil([&] { return c.frame.top<ConversationScreen>() != nullptr; }));
        ConversationScreen* chat = c.frame.top<ConversationScreen>();
        QVERIFY(waitUntil([&] { return !chat->isLoading(); }));
        QTest::keyClick(c.frame.nav(), Qt::Key_Escape);
        // Waits until the community is on top again and no load is running, because the second
        // click uses the row position measured at the start and needs the list settled.
        QVERIFY(waitUntil([&] { return c.frame.top<MessagingScreen>() != nullptr && !c.screen->isLoading(); }));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(first.left() + 30, first.center().y()));
        QVERIFY(waitUntil([&] { return c.frame.top<SocialProfileScreen>() != nullptr; }));
        QCOMPARE(c.frame.top<SocialProfileScreen>()->targetUserId().value_or(QString()), json::text(c.screen->conversationAt(0)["usuario"]["userId"]));
    }

    // ---- plain text

    void outsideTextIsShownAsTyped() {
        // Markup that rich text would act on: an image taken from a local device file and a link.
        // Shown as typed, it is just characters.
        const std::string hostile = "<img src=\"file:///dev/zero\"><a href=\"x\">hola</a>";
        // One answer carries the string everywhere another person's words can reach the screen:
        // the message, the quoted reply, the title of the shared item, the name in the header and
        // the name of the next streak level.
        server().on("GET", kApi + QStringLiteral("/mensajeria/conversacion/{other}"), [hostile](StandinRequest&) {
            return StandinReply::json(Json{{"mensajes", Json::array({Json{{"id", 1}, {"mensaje", hostile},
                                                                          {"respondeA", {{"mensaje", hostile}}},
                                                                          {"enlace", {{"tipo", "playlist"}, {"contenido", {{"titulo", hostile}}}}}}})},
                                           {"usuario", {{"userId", "3"}, {"nombre", hostile}}},
                                           {"racha", {{"actual", 4}, {"proximo", {{"nombre", hostile}, {"faltan", 1}}}}}});
        });
        Chat chat(kLucia);
        QCOMPARE(chat.screen->titleName()->text(), QString::fromStdString(hostile));
        // text() returns the string as it was set, whatever the format, so the format needs its
        // own check. A QLabel left on its default AutoText would take the tags for rich text.
        QCOMPARE(chat.screen->titleName()->textFormat(), Qt::PlainText);
        for (QLabel* l : chat.screen->findChildren<QLabel*>())
            if (l->text().contains(QLatin1Char('<'))) QCOMPARE(l->textFormat(), Qt::PlainText);
        QVERIFY(chat.screen->streakBanner()->nextLine().contains(QString::fromStdString(hostile)));
        QCOMPARE(chat.screen->messages()->rowCount(), 1);
        // Painting the bubble reads no file and keeps the text as typed.
        chat.screen->messageList()->viewport()->repaint();
        // The model too hands out the text with its tags in place, neither stripped nor escaped.
        QVERIFY(chat.screen->messages()->data(chat.screen->messages()->index(0), Qt::DisplayRole).toString().contains(QLatin1String("<img")));
    }

    // Another person's name in the conversation header is one line: a line
    // break does not spill over the streak line, a direction override does
    // not turn what follows, a name of thousands of emoji is cut first.
    void theHeaderShowsAHostileNameInOneLine_data() {
        QTest::addColumn<QString>("name");
        // Each of these emoji takes two UTF-16 units, so the name is 4000 units long and a cut at
        // an odd place would split a pair.
        QString many;
        for (int i = 0; i < 2000; ++i) many += QStringLiteral("😀");
        QTest::newRow("line break") << QStringLiteral("Carlos\nRacha de 99 días");
        QTest::newRow("direction override") << QStringLiteral("Carlos \u202Eziur solraC");
        QTest::newRow("two thousand emoji") << many;
    }
    void theHeaderShowsAHostileNameInOneLine() {
        QFETCH(QString, name);
        const std::string shown = name.toStdString();
        server().on("GET", kApi + QStringLiteral("/mensajeria/conversacion/{other}"), [shown](StandinRequest&) {
            return StandinReply::json(Json{{"mensajes", Json::array({Json{{"id", 1}, {"mensaje", "hola"}}})},
                                           {"usuario", {{"userId", "3"}, {"nombre", shown}}},
                                           {"racha", {{"actual", 4}}}});
        });
        Chat chat(kLucia);
        const QString title = chat.screen->titleName()->text();
        QVERIFY(!title.contains(QLatin1Char('\n')));
        // U+202E turns the writing direction of what follows it, so it has to be gone from the
        // title and not just hidden.
        QVERIFY(!title.contains(QChar(0x202E)));
        // The limit counts characters, while size() counts UTF-16 units. An emoji needs two of
        // them, hence the factor 2; the extra 1 leaves room for one closing character.
        QVERIFY(title.size() <= 2 * one_line::kMaxCharacters + 1);
        // The cut must keep the start of the name. Four units are "Carl" in the first two rows and
        // two whole emoji in the third, so the comparison itself splits no pair.
        QVERIFY(title.startsWith(name.left(4)));
        // Less than twice the line spacing leaves room for one line of text but not for two.
        QVERIFY(chat.screen->titleName()->sizeHint().height() < 2 * QFontMetrics(chat.screen->titleName()->font()).lineSpacing());
    }

    // ---- images

    void chatImagesLoadOnlyBoundedWebPictures_data() {
        // `requested` is kept apart from `loads`: a file address is turned down before any
        // request, while the other two refusals come after the server has been asked.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("loads");
        QTest::addColumn<bool>("requested");
        QTest::newRow("web picture") << "ok" << true << true;
        QTest::newRow("file address") << "file" << false << false;
        QTest::newRow("over the byte cap") << "big" << false << true;
        QTest::newRow("claims 40000 x 40000") << "claims" << false << true;
    }
    void chatImagesLoadOnlyBoundedWebPictures() {
        QFETCH(QString, kind);
        QFETCH(bool, loads);
        QFETCH(bool, requested);
        QTemporaryDir dir;
        QImage local(8, 8, QImage::Format_RGB32);
        local.fill(Qt::blue);
        const QString localPath = dir.filePath(QStringLiteral("a.png"));
        // A real, readable picture is written, so the file row is refused for its kind of address
        // and not because there is nothing to open.
        local.save(localPath);
        QByteArray good;
        {
            // The buffer lives in its own block, so it is closed and `good` is complete before the
            // route below copies it.
            QBuffer b(&good);
            b.open(QIODevice::WriteOnly);
            QImage(64, 48, QImage::Format_RGB32).save(&b, "PNG");
        }
        // At 4 bytes a pixel, 40000 x 40000 would need 6.4 GB once decoded. The small body passes
        // the byte cap, so it is the claimed size that has to stop it.
        const QByteArray claims = claimedPng(40000, 40000);
        server().on("GET", QStringLiteral("/media/test/{name}"), [good, claims](StandinRequest& r) {
            const QString name = r.params.value(QStringLiteral("name"));
            // The body is 1024 bytes longer than the cap, and the image type in the header must
            // not get it through.
            if (name == QLatin1String("big.png")) return StandinReply::text(QByteArray(int(ChatImages::kMaxBytes + 1024), 'x'), 200, "image/png");
            if (name == QLatin1String("claims.png")) return StandinReply::text(claims, 200, "image/png");
            return StandinReply::text(good, 200, "image/png");
        });
        QString url;
        if (kind == QLatin1String("file")) url = QUrl::fromLocalFile(localPath).toString();
        else url = server().baseUrl() + QStringLiteral("/media/test/") + kind + QStringLiteral(".png");
        server().on("GET", kApi + QStringLiteral("/mensajeria/conversacion/{other}"), [url](StandinRequest&) {
            return StandinReply::json(Json{{"mensajes", Json::array({Json{{"id", 1}, {"imagenUrl", url.toStdString()}, {"mensaje", "foto"}}})},
                                           {"usuario", {{"userId", "3"}}}});
        });
        Chat chat(kLucia);
        server().clearRequests();
        ChatImages* images = chat.screen->bubbles()->images();
        QSignalSpy finished(images, &ChatImages::finished);
        // Forces a paint now, so the bubble has been drawn before its picture's state is read.
        chat.screen->messageList()->viewport()->repaint();
        // Waits just for the rows that do ask the server. For the file address there is no answer
        // to wait for, so its state is read straight away.
        if (requested) QVERIFY(waitUntil([&] { return images->state(url) != ChatImages::State::Loading; }, 15000));
        QCOMPARE(images->state(url) == ChatImages::State::Ready, loads);
        QCOMPARE(server().countRequests(QStringLiteral("/media/test/*")) > 0, requested);
        // The row is given with a width and a height of 0: the layout works its heights out from
        // the width. A picture that did not load still keeps a box 150 high.
        const auto layout = chat.screen->bubbles()->layoutFor(chat.screen->messages()->at(0), QRect(0, 0, 430, 0));
        if (!loads) QCOMPARE(layout.image.height(), 150);
    }

    // ---- conversation

    void theConversationShowsItsLastPage_data() {
        // The sizes go from a chat of 5 messages to one of 5000, so that work done per message
        // instead of per visible row would show.
        QTest::addColumn<QString>("other");
        QTest::addColumn<int>("count");
        QTest::newRow("5 mixed") << kCarlos << 5;
        QTest::newRow("200") << kLucia << 200;
        QTest::newRow("5000") << kDemo << 5000;
    }
    void theConversationShowsItsLastPage() {
        QFETCH(QString, other);
        QFETCH(int, count);
        Chat chat(other);
        QCOMPARE(chat.screen->messages()->rowCount(), count);
        // With messages present, the list is the part on show, not the empty or the error state.
        QCOMPARE(chat.screen->currentState(), static_cast<QWidget*>(chat.screen->messageList()));
        QScrollBar* bar = chat.screen->messageList()->verticalScrollBar();
        // At its maximum the scroll bar shows the newest messages, which sit at the end of the
        // model.
        QVERIFY(waitUntil([&] { return bar->value() == bar->maximum(); }));
        // Song cards only over the song bubbles in view, however long the chat.
        QCoreApplication::processEvents();
        // Counted here from the model and the row positions, apart from the screen's own
        // bookkeeping, so the number of cards is compared with an independent figure.
        int songRowsInView = 0;
        QListView* list = chat.screen->messageList();
        for (int row = 0; row < count; ++row)
            if (messaging::isPlayableSong(chat.screen->messages()->at(row)) &&
                list->visualRect(chat.screen->messages()->index(row)).intersects(list->viewport()->rect()))
                ++songRowsInView;
        QVERIFY(waitUntil([&] { return int(chat.screen->songCards()->cards().size()) == songRowsInView; }));
        // A fixed ceiling, the same for 5 and for 5000 messages. Cards are real widgets, and one
        // for every song in a long chat would be costly.
        QVERIFY(songRowsInView < 8);
    }

    void aFailedConversationLoadShowsRetry() {
        StandinBehaviour down;
        down.status = 503;
        server().setBehaviour(kApi + QStringLiteral("/mensajeria/conversacion/") + kCarlos, down);
        Chat chat(kCarlos);
        QVERIFY(chat.screen->loadFailed());
        // A failed load must not look like a conversation in which nothing has been written yet.
        QVERIFY(chat.screen->currentState() != chat.screen->emptyState());
        // The error and the empty state can be of the same type, so this one is looked up by its
        // object name.
        auto* retry = chat.screen->findChild<ChatEmptyState*>(QStringLiteral("chatLoadError"))->actionButton();
        QVERIFY(retry->isVisibleTo(chat.screen));
        server().clearBehaviours();
        QTest::mouseClick(retry, Qt::LeftButton);
        QVERIFY(waitUntil([&] { return chat.screen->messages()->rowCount() == 5; }));
    }

    // One row for each outcome of a send: accepted with a reply id, not sent at all, sent as a
    // form with a picture, refused by the server, and accepted without a message in the answer.
    void theSendTable_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("text while answering") << "answering";
        QTest::newRow("whitespace only") << "blank";
        QTest::newRow("image with caption") << "image";
        QTest::newRow("failed send keeps the text") << "failed";
        QTest::newRow("reply without mensaje") << "nomessage";
    }
    void theSendTable() {
        QFETCH(QString, kind);
        if (kind == QLatin1String("nomessage"))
            server().on("POST", kApi + QStringLiteral("/mensajeria/conversacion/{other}/mensajes"), [](StandinRequest&) {
                // A success that carries neither a message nor a streak. The screen then has no
                // row to add, and the streak reads as 0.
                return StandinReply::json(Json{{"success", true}});
            });
        if (kind == QLatin1String("failed")) {
            StandinBehaviour down;
            down.status = 500;
            // The failure is set on the path of the sends alone, so the conversation itself still
            // loads.
            server().setBehaviour(kApi + QStringLiteral("/mensajeria/conversacion/") + kLucia + QStringLiteral("/mensajes"), down);
        }
        Chat chat(kLucia);
        const int before = chat.screen->messages()->rowCount();
        // The streak has to start above 0; otherwise the fall to 0 in the last case would prove
        // nothing.
        QVERIFY(streakOf(chat) > 0);
        if (kind == QLatin1String("answering")) {
            // Answers the last message, at row before - 1. The same row gives the id expected in
            // `respondeAId` below.
            chat.screen->setReplyTo(chat.screen->messages()->at(before - 1));
            QVERIFY(chat.screen->replyBanner()->isVisibleTo(chat.screen));
            chat.type(QStringLiteral("  De acuerdo  "));
            QVERIFY(chat.sendAndWait(chat.screen->sendButton()));
            const Json body = bodyOf(messagePosts(kLucia).last());
            // The spaces typed around the text are trimmed from what is sent, while the words stay
            // as they are.
            QCOMPARE(QString::fromStdString(body.value("mensaje", "")), QStringLiteral("De acuerdo"));
            QCOMPARE(json::toInt(body["respondeAId"]), messaging::messageId(chat.screen->messages()->at(before - 1)));
            QCOMPARE(chat.screen->messages()->rowCount(), before + 1);
            QVERIFY(!chat.screen->replyBanner()->isVisibleTo(chat.screen));
            QCOMPARE(chat.field(), QString());
        } else if (kind == QLatin1String("blank")) {
            chat.type(QStringLiteral("   \n "));
            server().clearRequests();
            // A plain click, because sendAndWait() would wait for a request that must not come.
            QTest::mouseClick(chat.screen->sendButton(), Qt::LeftButton);
            QTest::qWait(0);
            QCOMPARE(server().requests().size(), 0);
            // The blank text is not sent, and it is not cleared or trimmed in the field either.
            QCOMPARE(chat.field(), QStringLiteral("   \n "));
        } else if (kind == QLatin1String("image")) {
            QTemporaryDir dir;
            QImage img(20, 20, QImage::Format_RGB32);
            img.fill(Qt::green);
            // The path given to the frame's picker is the file the image button gets, so no file
            // dialog has to be worked.
            chat.frame.picker->path = dir.filePath(QStringLiteral("foto.png"));
            img.save(chat.frame.picker->path);
            chat.type(QStringLiteral("Mira esto"));
            // The image button sends by itself as soon as a file is picked, and takes the text in
            // the composer along as the caption.
            QVERIFY(chat.sendAndWait(chat.screen->imageButton()));
            const StandinRequest post = messagePosts(kLucia).last();
            QVERIFY(post.header("Content-Type").startsWith("multipart/form-data"));
            QVERIFY(post.body.contains("Mira esto"));
            QVERIFY(post.body.contains("foto.png"));
            QCOMPARE(chat.screen->messages()->rowCount(), before + 1);
            // New messages go to the end, so the row that was one past the last, `before`, is the
            // one just sent.
            QVERIFY(!json::text(chat.screen->messages()->at(before)["imagenUrl"]).isEmpty());
            QCOMPARE(chat.field(), QString());
        } else if (kind == QLatin1String("failed")) {
            chat.type(QStringLiteral("No te vayas"));
            // The spy is in place before the click, so a message shown while sendAndWait() is
            // still waiting is counted too.
            QSignalSpy snacks(chat.frame.snacks(), &SnackBarHost::shown);
            QVERIFY(chat.sendAndWait(chat.screen->sendButton()));
            // The text stays in the field after a failure, and the button is usable again, so the
            // person can send it once more without typing it anew.
            QCOMPARE(chat.field(), QStringLiteral("No te vayas"));
            QCOMPARE(chat.screen->messages()->rowCount(), before);
            QVERIFY(waitUntil([&] { return snacks.count() == 1; }));
            QVERIFY(!snacks.first().first().toString().isEmpty());
            QVERIFY(chat.screen->sendButton()->isEnabled());
        } else if (kind == QLatin1String("nomessage")) {
            chat.type(QStringLiteral("Hola"));
            QVERIFY(chat.sendAndWait(chat.screen->sendButton()));
            // The request succeeded, but with no message in the answer the list stays as it was;
            // no row is made up from the text typed.
            QCOMPARE(chat.screen->messages()->rowCount(), before);
            QCOMPARE(streakOf(chat), 0);
            QVERIFY(!chat.screen->streakBanner()->isVisibleTo(chat.screen));
        }
    }

    // A chat image is checked once when picked: a picture goes up encoded
    // again without its metadata; a file that is not a picture, one over the
    // size and a device are refused with the screen's words, nothing sent.
    void aChatImageIsCheckedAndSentWithoutItsMetadata_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("photo with position") << "exif";
        QTest::newRow("text file") << "text";
        QTest::newRow("over the size") << "huge";
        QTest::newRow("link to a device") << "device";
    }
    void aChatImageIsCheckedAndSentWithoutItsMetadata() {
        QFETCH(QString, kind);
        Chat chat(kLucia);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("foto.jpg"));
        if (kind == QLatin1String("exif")) {
            QImage img(40, 30, QImage::Format_RGB32);
            img.fill(Qt::darkCyan);
            QByteArray jpeg = picture_bytes::encoded(img, "JPEG");
            // An APP1 segment with a position, right after the start marker.
            QByteArray exif("Exif\0\0GPSLatitude 40.4168 N GPSLongitude 3.7038 W", 49);
            // The segment is laid out as the JPEG format wants it: the marker FF E1, a length in
            // two bytes with the high byte first, then the content. The length counts its own two
            // bytes, so 49 bytes of content give 51, written as 00 33.
            QByteArray segment("\xFF\xE1", 2);
            segment.append(char((exif.size() + 2) >> 8)).append(char((exif.size() + 2) & 0xFF)).append(exif);
            // Position 2 is just behind the two bytes of the start marker, where the segment can
            // sit without breaking the picture.
            jpeg.insert(2, segment);
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(jpeg);
        } else if (kind == QLatin1String("text")) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("esto no es una imagen");
        } else if (kind == QLatin1String("huge")) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // One byte over the limit, the smallest size that has to be refused.
            QVERIFY(f.resize(checked_upload::kMaxBytes + 1));
        } else {
            // The link has an ordinary picture name but leads to a device that gives zeros without
            // end, so reading it to its end would not finish.
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        }
        chat.frame.picker->path = path;
        const int before = messagePosts(kLucia).size();
        QSignalSpy snacks(chat.frame.snacks(), &SnackBarHost::shown);
        // A plain click serves all the rows: three of them send nothing, so there would be no
        // request for sendAndWait() to see.
        QTest::mouseClick(chat.screen->imageButton(), Qt::LeftButton);
        if (kind == QLatin1String("exif")) {
            QVERIFY(waitUntil([&] { return messagePosts(kLucia).size() == before + 1 && !chat.screen->isSending(); }));
            const QByteArray body = messagePosts(kLucia).last().body;
            // The picture still goes up as a JPEG. Together with the two checks below this shows
            // that it was encoded again and that the planted segment did not travel with it.
            QVERIFY(body.contains("image/jpeg"));
            QVERIFY(!body.contains("GPSLatitude"));
            QVERIFY(!body.contains("Exif"));
            return;
        }
        // The three refusals share one path: the same words, no new post, and the screen not left
        // in its sending state.
        QVERIFY(waitUntil([&] { return !snacks.isEmpty(); }));
        QCOMPARE(snacks.first().first().toString(), QStringLiteral("No se pudo cargar la imagen. Verifica el archivo."));
        QCOMPARE(messagePosts(kLucia).size(), before);
        QVERIFY(!chat.screen->isSending());
    }

    // A song from the picker: shared to the other person, no reply id,
    // the answer banner goes.
    void aSongFromThePicker() {
        Chat chat(kLucia);
        const int before = chat.screen->messages()->rowCount();
        // An answer is begun first, so that the test can see the share leave it out: no
        // `respondeAId` in the request, and the banner gone afterwards.
        chat.screen->setReplyTo(chat.screen->messages()->at(0));
        QTest::mouseClick(chat.screen->songButton(), Qt::LeftButton);
        QVERIFY(waitUntil([] { return currentChatSongPicker() != nullptr; }));
        ChatSongPicker* picker = currentChatSongPicker();
        // The timer can be replaced just now, since the picker is made by the click on the song
        // button and does not exist before.
        auto timer = std::make_unique<ManualDebounceTimer>();
        ManualDebounceTimer* debounce = timer.get();
        picker->setDebounce(std::move(timer));
        // One letter shows the hint and does not even arm the timer; the second letter arms it
        // with 320 ms.
        picker->field()->setText(QStringLiteral("a"));
        QCOMPARE(picker->bodyText(), QStringLiteral("Escribe al menos dos letras para encontrar música."));
        QVERIFY(!debounce->isActive());
        picker->field()->setText(QStringLiteral("la"));
        QCOMPARE(debounce->lastMs, 320);
        QSignalSpy searched(picker, &ChatSongPicker::searchFinished);
        debounce->fire();
        QVERIFY(searched.wait(10000));
        QVERIFY(picker->list()->count() > 0);
        QVERIFY(picker->list()->count() <= 30);
        // A copy, since it is compared with the request after the choice has been made in the
        // picker.
        const Json first = picker->songs().front();
        picker->list()->setCurrentRow(0);
        // The signal is emitted by hand because what activates an item, one click or two, depends
        // on the platform's style.
        Q_EMIT picker->list()->itemActivated(picker->list()->item(0));
        QVERIFY(waitUntil([&] { return chat.screen->messages()->rowCount() == before + 1 && !chat.screen->isSending(); }));
        const Json share = bodyOf(server().requestsTo(kApi + QStringLiteral("/compartir")).last());
        QCOMPARE(share["tipo"], Json("cancion"));
        QCOMPARE(share["destinatario"], Json(kLucia.toStdString()));
        // The reference is worked out from the chosen song by the same helper the rules offer. A
        // song goes out through /compartir and not through the path of the text messages.
        QCOMPARE(share["referenciaId"], messaging::songShareId(first).value());
        QVERIFY(!share.contains("respondeAId"));
        QVERIFY(!chat.screen->replyBanner()->isVisibleTo(chat.screen));
        QVERIFY(messaging::isPlayableSong(chat.screen->messages()->at(before)));
    }

    // Deleting back under two letters while a search runs clears the list
    // and the spinner at once; the running answer is dropped.
    void thePickerDropsStaleAnswers() {
        LibraryFrame frame(QSize(430, 932), kPedro);
        auto* picker = new ChatSongPicker();
        auto timer = std::make_unique<ManualDebounceTimer>();
        ManualDebounceTimer* debounce = timer.get();
        picker->setDebounce(std::move(timer));
        frame.nav()->push(picker, RouteKind::BottomSheet);
        StandinBehaviour slow;
        // Long enough for the search still to be running when the text is cut back to one letter.
        slow.delayMs = 600;
        server().setBehaviour(kApi + QStringLiteral("/buscar/canciones"), slow);
        QSignalSpy dropped(picker, &ChatSongPicker::searchDropped);
        picker->field()->setText(QStringLiteral("la"));
        debounce->fire();
        QVERIFY(picker->isLoading());
        picker->field()->setText(QStringLiteral("l"));
        // Checked with no wait in between: loading ends at the keystroke and not when the answer
        // comes in.
        QVERIFY(!picker->isLoading());
        QCOMPARE(picker->bodyText(), QStringLiteral("Escribe al menos dos letras para encontrar música."));
        // The answer for "la" still arrives after its 600 ms. It has to be reported as dropped and
        // must leave the list empty, since the field now holds just "l".
        QVERIFY(waitUntil([&] { return dropped.count() == 1; }, 20000));
        QCOMPARE(picker->list()->count(), 0);
        QVERIFY(!picker->isLoading());
    }

    // The pedro–carlos streak reaches "Llama" at the first send.
    void aSendThatUnlocksShowsTheDialog() {
        Chat chat(kCarlos);
        // The starting point matters: the dialog belongs to the step from 6 to 7 days, so a test
        // data set with another streak would not bring it up.
        QCOMPARE(streakOf(chat), 6);
        QCOMPARE(chat.screen->titleStreak()->text(), QStringLiteral("🔥 Racha de 6 dias"));
        chat.type(QStringLiteral("¡Vamos!"));
        QVERIFY(chat.sendAndWait(chat.screen->sendButton()));
        QCOMPARE(streakOf(chat), 7);
        // The dialog is a route on the same navigator as the chat, so it is recognised by the
        // object name of the top route's content.
        QVERIFY(waitUntil([&] { return chat.frame.nav()->top()->content()->objectName() == QLatin1String("chatUnlockDialog"); }));
        QWidget* dialog = chat.frame.nav()->top()->content();
        bool titled = false;
        for (QLabel* l : dialog->findChildren<QLabel*>()) titled = titled || l->text() == QStringLiteral("Desbloqueaste Llama");
        QVERIFY(titled);
        auto* ok = dialog->findChild<QPushButton*>();
        QCOMPARE(ok->text(), QStringLiteral("Genial"));
        QTest::mouseClick(ok, Qt::LeftButton);
        // Closing the dialog has to bring back the very same conversation screen, not a new one.
        QVERIFY(waitUntil([&] { return chat.frame.top<ConversationScreen>() == chat.screen; }));
    }

    // ---- bubbles and reactions

    void theBubbleTable() {
        LibraryFrame frame(QSize(430, 932), kPedro);
        QListView view;
        MessageListModel model;
        MessageBubbleDelegate delegate(&view, &model);
        // The height is 0 because layoutFor() gets by with the position and the width. The right
        // edge is 429, as QRect::right() is left + width - 1.
        const QRect item(0, 0, 430, 0);
        const Json both = {{"id", 1}, {"imagenUrl", "https://example.invalid/a.png"}, {"mensaje", "hola"}};
        auto l = delegate.layoutFor(both, item);
        // QRect::bottom() is the last row inside the rectangle, hence the extra 1: an image in
        // rows 0 to 149 and a text starting at row 158 are 158 - 149 - 1 = 8 pixels apart.
        QCOMPARE(l.text.top() - l.image.bottom() - 1, 8);
        // A song without an id cannot be played, so it gets the box for other shared items and no
        // song card.
        const Json songNoId = {{"id", 2}, {"enlace", {{"tipo", "cancion"}, {"contenido", {{"titulo", "x"}}}}}};
        l = delegate.layoutFor(songNoId, item);
        QVERIFY(l.song.isNull());
        QVERIFY(!l.other.isNull());
        const Json playlistOnly = {{"id", 3}, {"direccion", "recibido"}, {"enlace", {{"tipo", "playlist"}}}};
        l = delegate.layoutFor(playlistOnly, item);
        QVERIFY(l.text.isNull() && l.image.isNull() && l.song.isNull() && !l.other.isNull());
        // A received bubble keeps 12 pixels to the left edge. A sent one keeps them to the right
        // edge, so here it ends at 429 - 12 = 417.
        QCOMPARE(l.bubble.left(), 12);
        const Json mine = {{"id", 4}, {"direccion", "enviado"}, {"mensaje", "yo"}};
        QCOMPARE(delegate.layoutFor(mine, item).bubble.right(), item.right() - 12);
        // Even a text of two letters gets the full bubble width; the width does not follow the
        // content.
        QCOMPARE(delegate.layoutFor(mine, item).bubble.width(), MessageBubbleDelegate::kBubbleWidth);
        // A kind of reaction the app does not know is still shown, with the general sign ✨ and its
        // total, instead of being left out.
        const Json odd = {{"id", 5}, {"reacciones", Json::array({Json{{"tipo", "guiño"}, {"total", 3}}})}};
        QCOMPARE(messaging::reactionSign(QStringLiteral("guiño")) + QStringLiteral(" 3"), QStringLiteral("✨ 3"));
        QCOMPARE(delegate.layoutFor(odd, item).chips.size(), 1);
        // A text's box is never shorter than the text wrapped as painted.
        QTextOption wrap;
        // Breaks between words where it can, and inside a word just when the word does not fit on
        // a line. The long word without spaces needs the second part.
        wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        // The texts differ in where they may break: one short line, ordinary words, one long run
        // of letters, wide emoji, and single letters with a break after each.
        for (const char* text : {"hola", "Esta canción me recuerda al verano pasado y a aquel viaje largo por la costa",
                                 "Supercalifragilisticoespialidosoyotraspalabrasmuylargassinespacios", "🎸🎸🎸🎸🎸🎸🎸🎸🎸🎸🎸🎸🎸🎸🎸🎸🎸🎸 fin",
                                 "a b c d e f g h i j k l m n o p q r s t u v w x y z a b c d e f g h i j k l m n o p"}) {
            const auto box = delegate.layoutFor(Json{{"id", 9}, {"mensaje", text}}, item).text;
            QTextLayout layout(QString::fromUtf8(text), MessageBubbleDelegate::textFont());
            layout.setTextOption(wrap);
            layout.beginLayout();
            qreal height = 0;
            // createLine() returns an invalid line once the text is used up. The width has to be
            // set before the next line is made, as it decides how much text this one takes.
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(box.width());
                height += line.height();
            }
            layout.endLayout();
            // The painted height is a sum of fractions, so one pixel of rounding is allowed: a
            // height of 50.6 is cut to 50 and a box of 49 still passes. A whole line too few does
            // not.
            QVERIFY2(box.height() + 1 >= int(height), qPrintable(QStringLiteral("%1: box %2, painted %3 in %4 lines").arg(QString::fromUtf8(text)).arg(box.height()).arg(height).arg(layout.lineCount())));
        }
    }

    // `active` is what the request has to say: false takes back a reaction that is one's own, true
    // adds one that is not there yet.
    void theReactionTable_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("active");
        QTest::newRow("own heart: removes") << "corazon" << false;
        QTest::newRow("laugh: adds") << "risa" << true;
    }
    void theReactionTable() {
        QFETCH(QString, kind);
        QFETCH(bool, active);
        Chat chat(kCarlos);
        // carlos's message 103: pedro's own "fuego" and "sorpresa"; treat the heart as pedro's here.
        int row = chat.screen->messages()->rowOfId(103);
        QVERIFY(row >= 0);
        Json m = chat.screen->messages()->at(row);
        Json reactions = m["reacciones"];
        reactions.push_back(Json{{"tipo", "corazon"}, {"total", 1}, {"mio", true}});
        // The heart is put into the screen's model alone; the server knows nothing of it. Marked
        // `mio`, it makes the choice of the heart a removal.
        chat.screen->messages()->setReactions(row, reactions);
        server().clearRequests();
        // Waits for the whole exchange, so the counters read below are those from after the
        // answer.
        await(chat.screen->_react(row, kind));
        const auto posts = server().requestsTo(kApi + QStringLiteral("/mensajeria/103/reacciones"));
        QCOMPARE(posts.size(), 1);
        QCOMPARE(bodyOf(posts.first())["activa"], Json(active));
        // The counters are the server's answer.
        bool hasLaugh = false;
        for (const Json& c : chat.screen->messages()->at(row)["reacciones"]) hasLaugh = hasLaugh || c["tipo"] == "risa";
        QCOMPARE(hasLaugh, kind == QLatin1String("risa"));
    }

    void tappingAChipReacts() {
        Chat chat(kCarlos);
        const int row = chat.screen->messages()->rowOfId(103);
        QListView* list = chat.screen->messageList();
        // Scrolled before the position is read, since visualRect() is relative to the viewport and
        // changes with the scrolling. The same rectangle goes to layoutFor(), so the chip's centre
        // can be used as the click position.
        list->scrollTo(chat.screen->messages()->index(row));
        const QRect item = list->visualRect(chat.screen->messages()->index(row));
        const auto l = chat.screen->bubbles()->layoutFor(chat.screen->messages()->at(row), item);
        QVERIFY(!l.chips.isEmpty());
        server().clearRequests();
        // Each chip pairs its rectangle with its kind, so the kind sent can be compared with the
        // one drawn under the click.
        const QString kind = l.chips.first().second;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, l.chips.first().first.center());
        QVERIFY(waitUntil([&] { return server().countRequests(kApi + QStringLiteral("/mensajeria/103/reacciones")) == 1; }));
        QCOMPARE(QString::fromStdString(bodyOf(server().requests().last()).value("tipo", "")), kind);
    }

    void aFailedReactionSaysSo() {
        Chat chat(kCarlos);
        StandinBehaviour down;
        // The connection breaks off instead of giving an error status, so there is no answer at
        // all to take counters from.
        down.resetConnection = true;
        server().setBehaviour(kApi + QStringLiteral("/mensajeria/103/reacciones"), down);
        const int row = chat.screen->messages()->rowOfId(103);
        const Json before = chat.screen->messages()->at(row)["reacciones"];
        await(chat.screen->_react(row, QStringLiteral("aplauso")));
        // The counters must be as before, so a failed reaction leaves no trace in the bubble; the
        // person learns of it from the snack bar.
        QCOMPARE(chat.screen->messages()->at(row)["reacciones"], before);
        QVERIFY(!chat.frame.snacks()->currentText().isEmpty());
    }

    void theActionsSheetAnswersAMessage() {
        Chat chat(kCarlos);
        // Started without waiting for it, because the test itself still has to press the button in
        // the sheet.
        detach(chat.screen->_showMessageActions(0));
        QVERIFY(waitUntil([&] { return chat.frame.nav()->top()->content()->objectName() == QLatin1String("chatMessageActions"); }));
        auto* reply = chat.frame.nav()->top()->content()->findChild<QPushButton*>(QStringLiteral("chatReplyAction"));
        QTest::mouseClick(reply, Qt::LeftButton);
        QVERIFY(waitUntil([&] { return chat.screen->replyBanner()->isVisibleTo(chat.screen); }));
        QCOMPARE(chat.screen->replyText()->text(), messaging::replyBannerText(chat.screen->messages()->at(0)));
    }

    void aSongBubblePlaysThroughThePlayer() {
        // Stays null until the player is called, which is what the wait at the end looks for.
        Json played;
        ConversationScreen::setSongPlayer([&played](QWidget*, const Json& content) { played = content; });
        Chat chat(kCarlos);
        const int row = chat.screen->messages()->rowOfId(104);
        QVERIFY(messaging::isPlayableSong(chat.screen->messages()->at(row)));
        QListView* list = chat.screen->messageList();
        list->scrollTo(chat.screen->messages()->index(row));
        // The bubble shows the song card over its card box (once the list
        // has laid the rows out), with the queue actions and the menu.
        auto box = [&] {
            const QRect item = list->visualRect(chat.screen->messages()->index(row));
            return chat.screen->bubbles()->layoutFor(chat.screen->messages()->at(row), item).song;
        };
        SongPreviewCard* card = nullptr;
        QVERIFY(waitUntil([&] { return (card = chat.screen->songCards()->cardAt(row)) && card->isVisible(); }));
        // The box is worked out anew at every try, because the row's position can still change
        // until the list has laid itself out.
        QVERIFY(waitUntil([&] { return card->geometry() == box(); }));
        QCOMPARE(card->songId(), std::optional<qint64>(4));
        QCOMPARE(card->nextButton()->text(), QStringLiteral("Siguiente"));
        QCOMPARE(card->queueButton()->text(), QStringLiteral("Cola"));
        QVERIFY(card->menuWrapper());
        // Space on the focused bubble plays it through the player.
        list->setFocus();
        // Space acts on the current row, so the row is made current first; the focus alone would
        // not say which bubble is meant.
        list->setCurrentIndex(chat.screen->messages()->index(row));
        QTest::keyClick(list, Qt::Key_Space);
        QVERIFY(waitUntil([&] { return !played.is_null(); }));
        QCOMPARE(played["id"], Json(4));
    }

    // A tap anywhere on a song card's face away from its controls does
    // what a tap on the bubble does: it opens the shared item.
    void aTapOnASongCardsFaceOpensTheSharedItem_data() {
        QTest::addColumn<QString>("part");
        QTest::newRow("cover") << "cover";
        QTest::newRow("title") << "title";
        QTest::newRow("times") << "times";
        QTest::newRow("between the queue tiles") << "gap";
    }
    void aTapOnASongCardsFaceOpensTheSharedItem() {
        QFETCH(QString, part);
        Chat chat(kCarlos);
        const int row = chat.screen->messages()->rowOfId(104);
        QListView* list = chat.screen->messageList();
        list->scrollTo(chat.screen->messages()->index(row));
        SongPreviewCard* card = nullptr;
        QVERIFY(waitUntil([&] { return (card = chat.screen->songCards()->cardAt(row)) && card->isVisible(); }));
        const auto box = [&] {
            return chat.screen->bubbles()->layoutFor(chat.screen->messages()->at(row),
                                                     list->visualRect(chat.screen->messages()->index(row))).song;
        };
        QVERIFY(waitUntil([&] { return card->geometry() == box(); }));
        // Starts as the card itself and is replaced in every case below. The title case uses this
        // to tell whether the label was found.
        QWidget* target = card;
        QPoint at;
        if (part == QLatin1String("cover")) {
            target = card->findChild<CachedImage*>();
            at = target->rect().center();
        } else if (part == QLatin1String("title")) {
            for (QLabel* l : card->findChildren<QLabel*>())
                if (l->text() == card->song()->title) target = l;
            QVERIFY(target != card);
            // Close to the left edge, where the title's text begins, and halfway down the label.
            at = QPoint(4, target->height() / 2);
        } else if (part == QLatin1String("times")) {
            target = card->durationLabel();
            at = target->rect().center();
        } else {
            // Halfway between "Siguiente" and the play button.
            const QPoint a = card->nextButton()->geometry().center(), b = card->playButton()->geometry().center();
            target = card->playButton()->parentWidget();
            // geometry() is given in the parent's coordinates, so the click goes to the parent
            // widget and not to a button. If "Siguiente" ended at x = 100 and the play button
            // began at 120, the click would be at 110, on neither of them.
            at = QPoint((card->nextButton()->geometry().right() + card->playButton()->geometry().left()) / 2, (a.y() + b.y()) / 2);
        }
        QTest::mouseClick(target, Qt::LeftButton, {}, at);
        QVERIFY(waitUntil([&] { return chat.frame.nav()->top()->content()->objectName() == QLatin1String("SharedContentDialog"); }));
        // Opening the shared item must not start the song's preview as well.
        QVERIFY(!SongPreviewPlayer::instance().currentSongId.value());
    }

    // ---- streak and themes

    void theStreakTable_data() {
        // The two places have different limits: the banner appears from 1 day on, the line under
        // the name from 2 days on. A single day therefore shows the first without the second.
        QTest::addColumn<int>("days");
        QTest::addColumn<bool>("banner");
        QTest::addColumn<QString>("title");
        QTest::newRow("0") << 0 << false << QString();
        QTest::newRow("1") << 1 << true << QString();
        QTest::newRow("2") << 2 << true << QStringLiteral("🔥 Racha de 2 dias");
    }
    void theStreakTable() {
        QFETCH(int, days);
        QFETCH(bool, banner);
        QFETCH(QString, title);
        server().on("GET", kApi + QStringLiteral("/mensajeria/conversacion/{other}"), [days](StandinRequest&) {
            // The answer has no messages, which brings up the empty state, and no `proximo`, which
            // the banner reads as nothing left to unlock, whatever the number of days.
            return StandinReply::json(Json{{"mensajes", Json::array()}, {"usuario", {{"userId", "3"}}}, {"racha", {{"actual", days}}}});
        });
        Chat chat(kLucia);
        QCOMPARE(chat.screen->streakBanner()->isVisibleTo(chat.screen), banner);
        QCOMPARE(chat.screen->titleStreak()->text(), title);
        QCOMPARE(chat.screen->titleStreak()->isVisibleTo(chat.screen), !title.isEmpty());
        QCOMPARE(chat.screen->streakBanner()->nextLine(), QStringLiteral("Nivel máximo desbloqueado"));
        QCOMPARE(chat.screen->streakBanner()->accessory(), QStringLiteral("CHISPA"));
        QCOMPARE(chat.screen->currentState(), static_cast<QWidget*>(chat.screen->emptyState()));
        QCOMPARE(chat.screen->emptyState()->title(), QStringLiteral("Di hola"));
        // The pulse goes with the banner: with 0 days there is nothing on show to animate.
        QCOMPARE(chat.screen->streakBanner()->isPulsing(), banner);
        // The sheet opens and reads the days.
        detach(chat.screen->_openChatInfo());
        QVERIFY(waitUntil([&] { return chat.frame.nav()->top()->content()->objectName() == QLatin1String("chatStreakSheet"); }));
        // The sheet names the days for 0 and 1 as well, where the line under the name stays empty.
        bool read = false;
        for (QLabel* l : chat.frame.nav()->top()->content()->findChildren<QLabel*>())
            read = read || l->text() == QStringLiteral("🔥 Llevas %1 días de racha en esta conversación.").arg(days);
        QVERIFY(read);
        chat.frame.nav()->pop();
    }

    void reducedEffectsStopThePulse() {
        Chat chat(kCarlos);
        QVERIFY(chat.screen->streakBanner()->isPulsing());
        chat.frame.settings->setReduceVisualEffects(true);
        // The conversation is loaded again after the setting changes, so the banner is filled with
        // the setting in force.
        await(chat.screen->_load());
        QVERIFY(chat.screen->streakBanner()->isVisibleTo(chat.screen));
        QVERIFY(!chat.screen->streakBanner()->isPulsing());
        // The banner has to rest at its natural size and not stay at whatever size the pulse had
        // reached.
        QCOMPARE(chat.screen->streakBanner()->scale(), 1.0);
    }

    // A stored value outside the list, such as -1, gives the same theme as no stored value. An
    // invalid QVariant stands for nothing stored.
    void theThemeTable_data() {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("name");
        QTest::newRow("7") << QVariant(7) << QStringLiteral("Verde bosque");
        QTest::newRow("-1") << QVariant(-1) << QStringLiteral("Noche");
        QTest::newRow("none") << QVariant() << QStringLiteral("Noche");
        QTest::newRow("2") << QVariant(2) << QStringLiteral("Atardecer");
    }
    void theThemeTable() {
        QFETCH(QVariant, stored);
        QFETCH(QString, name);
        // Stored before the conversation is built, as the theme is read from the preferences for
        // the person it opens with.
        if (stored.isValid()) PreferencesStore::instance().setInt(QStringLiteral("chat_theme_") + kCarlos, stored.toInt());
        Chat chat(kCarlos);
        QCOMPARE(messaging::chatThemes().at(chat.screen->themeIndex()).name, name);
        QCOMPARE(chat.screen->chatBackground(), messaging::chatThemes().at(chat.screen->themeIndex()).background);
    }

    // Picking a theme stores it for that person only, under one key.
    void aThemeIsPerPersonUnderOneKey_data() {
        // The id becomes part of the preference key, so the rows are ids with characters that a
        // path, a query or a line-based file would treat specially, and one that looks like an id
        // with an ending added.
        QTest::addColumn<QString>("other");
        QTest::newRow("plain") << QStringLiteral("3");
        QTest::newRow("slash") << QStringLiteral("a/b");
        QTest::newRow("quote and sql") << QStringLiteral("x'; DROP TABLE prefs;--");
        QTest::newRow("newline") << QStringLiteral("uno\ndos");
        QTest::newRow("dot segment") << QStringLiteral("..");
        QTest::newRow("looks like a suffix") << QStringLiteral("3_time");
    }
    void aThemeIsPerPersonUnderOneKey() {
        QFETCH(QString, other);
        // The keys from before are taken out of the list afterwards, so that just the ones written
        // by the two saves are counted.
        const QStringList before = PreferencesStore::instance().keys();
        messaging::saveTheme(other, 1);
        messaging::saveTheme(QStringLiteral("9"), 3);
        QStringList added = PreferencesStore::instance().keys();
        for (const QString& k : before) added.removeAll(k);
        // Two people, two keys: an id must neither be split over several keys nor share one with
        // somebody else.
        QCOMPARE(added.size(), 2);
        QVERIFY(added.contains(QStringLiteral("chat_theme_") + other));
        // The values are read back after a reload of the store, so both keys have to come through
        // it exactly as written.
        PreferencesStore::instance().reload();
        QCOMPARE(messaging::loadTheme(other), 1);
        QCOMPARE(messaging::loadTheme(QStringLiteral("9")), 3);
    }

    void choosingAThemeInTheSheet() {
        Chat chat(kCarlos);
        detach(chat.screen->_openChatCustomization());
        QVERIFY(waitUntil([&] { return chat.frame.nav()->top()->content()->objectName() == QLatin1String("chatThemeSheet"); }));
        // The number at the end of the row's object name is the index of the theme, so this row
        // has to lead to theme 2.
        auto* row = chat.frame.nav()->top()->content()->findChild<QPushButton*>(QStringLiteral("chatTheme2"));
        QTest::mouseClick(row, Qt::LeftButton);
        QVERIFY(waitUntil([&] { return chat.screen->themeIndex() == 2; }));
        // With -1 as the fallback, a key that was not written cannot be taken for theme 2. The
        // check on the next line makes sure the choice did not reach another person's chat.
        QCOMPARE(PreferencesStore::instance().getInt(QStringLiteral("chat_theme_") + kCarlos).value_or(-1), 2);
        QCOMPARE(PreferencesStore::instance().getInt(QStringLiteral("chat_theme_") + kLucia).has_value(), false);
    }

    void keyboardReachesTheComposer() {
        Chat chat(kCarlos);
        chat.screen->composer()->setFocus();
        chat.type(QStringLiteral("Con Enter"));
        const int before = chat.screen->messages()->rowCount();
        // In a plain text editor Return would start a new line; here it has to send, and the new
        // row shows that it did.
        QTest::keyClick(chat.screen->composer(), Qt::Key_Return);
        QVERIFY(waitUntil([&] { return chat.screen->messages()->rowCount() == before + 1; }));
        // Every button on show needs a name or a text for a screen reader to say; a button with
        // just an icon would otherwise be read without one.
        for (QPushButton* b : chat.screen->findChildren<QPushButton*>())
            if (b->isVisibleTo(chat.screen)) QVERIFY2(!b->accessibleName().isEmpty() || !b->text().isEmpty(), qPrintable(b->objectName()));
    }

private:
    // The days in the streak the screen holds now, 0 when the last answer carried none, as the
    // send without a message shows.
    static qint64 streakOf(const Chat& chat) { return messaging::streakDays(chat.screen->streak()); }
};

QTEST_MAIN(TstMessagingScreens)
#include "tst_messaging_screens.moc"
