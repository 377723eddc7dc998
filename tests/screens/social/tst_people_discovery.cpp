// People discovery against the stand-in: the debounced search, the error
// with retry, dropped older answers, the friendship and follow buttons,
// names and handles, the card columns and the narrow card layout.
#include "screens/conversation_screen.h"
#include "screens/social/people_discovery_screen.h"
#include "screens/social_profile_screen.h"
#include "support/library_frame.h"
#include "support/pull_gestures.h"
#include "support/test_env.h"
#include "widgets/pull_to_refresh.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

namespace {
const QString kUser = QStringLiteral("1");
const QString kPeople = QStringLiteral("/api/v3/social/perfiles");

QStringList queries() {
    QStringList out;
    for (const auto& r : TestEnv::server().requestsTo(kPeople))
        out << (r.query.hasQueryItem(QStringLiteral("q")) ? r.query.queryItemValue(QStringLiteral("q")) : QStringLiteral("<none>"));
    return out;
}
}  // namespace

// The tests of the screen go through `open`, which returns after the first load, and then put
// their own spy on the signal they need. The tests of `PersonCard` and `columnsFor` use neither a
// frame nor the server, because those work from a profile or a width alone.
class TstPeopleDiscovery : public QObject {
    Q_OBJECT

    PeopleDiscoveryScreen* open(LibraryFrame& frame) {
        // Returns null if the first load does not end within five seconds, and the caller checks
        // for that: `QVERIFY` cannot be used here since it leaves the function with a plain
        // `return`. The frame owns the view of the page, so it must outlive the use of the
        // returned pointer. Being no slot, this helper is not run as a test.
        auto* page = new PeopleDiscoveryScreen(kUser);
        QSignalSpy done(page, &PeopleDiscoveryScreen::loadFinished);
        frame.nav()->push(page);
        if (!done.wait(5000)) return nullptr;
        return page;
    }

private Q_SLOTS:
    void init() {
        TestEnv::resetAll();
        TestEnv::server().restoreDefaultRoutes();
    }

    void theSearchWaitsForTypingToPauseThenAsks() {
        LibraryFrame frame(QSize(430, 900), kUser);
        auto* page = open(frame);
        QVERIFY(page);
        QCOMPARE(queries(), (QStringList{"<none>"}));
        // The interval is fixed by this number, so changing the pause in the screen means changing
        // it here as well.
        QCOMPARE(page->searchTimer()->interval(), 320);
        QVERIFY(page->searchTimer()->isSingleShot());
        QSignalSpy done(page, &PeopleDiscoveryScreen::loadFinished);
        // Two keystrokes must lead to one request. The list further down has "an" and no "a", so
        // the second key has to start the pause again.
        QTest::keyClicks(page->searchField(), QStringLiteral("an"));
        QVERIFY(page->searchTimer()->isActive());
        QCOMPARE(queries().size(), 1);  // nothing before the pause
        QVERIFY(done.wait(5000));
        QCOMPARE(queries(), (QStringList{"<none>", "an"}));
        // Clearing the field goes through the same pause and then asks without `q`, not with an
        // empty one.
        page->searchField()->clear();
        QVERIFY(done.wait(5000));
        QCOMPARE(queries(), (QStringList{"<none>", "an", "<none>"}));
    }

    void retryLoadsEverythingWhilePullRepeatsTheSearch() {
        LibraryFrame frame(QSize(430, 900), kUser);
        auto* page = open(frame);
        QVERIFY(page);
        StandinBehaviour fail;
        fail.status = 500;
        // Only the search for "rock" fails; the retry that follows gets the normal answer.
        fail.times = 1;
        TestEnv::server().setBehaviour(kPeople, fail);
        QSignalSpy done(page, &PeopleDiscoveryScreen::loadFinished);
        page->searchField()->setText(QStringLiteral("rock"));
        // Text set by code starts the search like typed text, after the same pause, and
        // `loadFinished` comes for the failed answer as well.
        QVERIFY(done.wait(5000));
        QCOMPARE(page->view(), PeopleDiscoveryScreen::View::Error);
        auto* retry = page->findChild<QPushButton*>(QStringLiteral("peopleRetry"));
        QVERIFY(retry && retry->isVisible());
        QTest::mouseClick(retry, Qt::LeftButton);
        QVERIFY(done.wait(5000));
        QCOMPARE(page->view(), PeopleDiscoveryScreen::View::Grid);
        QCOMPARE(page->searchField()->text(), QStringLiteral("rock"));
        // `mid(1)` drops the request made on opening. The failed search counts as a request too,
        // and the retry after it asks for everyone although "rock" is still in the field.
        QCOMPARE(queries().mid(1), (QStringList{"rock", "<none>"}));
        auto* pull = page->findChild<PullToRefresh*>();
        QVERIFY(pull);
        pressF5(qobject_cast<QAbstractScrollArea*>(pull->parent()));
        QVERIFY(done.wait(5000));
        // The pull takes its query from the field, so the text that the retry ignored is searched
        // again.
        QCOMPARE(queries().last(), QStringLiteral("rock"));
    }

    void anOlderAnswerNeverReplacesANewerOne() {
        LibraryFrame frame(QSize(430, 900), kUser);
        auto* page = open(frame);
        QVERIFY(page);
        StandinBehaviour slow;
        // Together with `times = 1` the delay hits only the first of the two loads below. The
        // second one overtakes it, and the older answer arrives last.
        slow.delayMs = 1500;
        slow.times = 1;
        TestEnv::server().setBehaviour(kPeople, slow);
        // This signal comes for each answer, applied or not, and its first argument tells which.
        // `loadFinished` would not do here, as the test has to know that the dropped answer has
        // arrived.
        QSignalSpy answers(page, &PeopleDiscoveryScreen::answerArrived);
        page->load(QStringLiteral("zz-nadie"));  // answered late, with no one
        page->load(QString());                   // everyone
        // Checking before both answers are in would prove nothing, because the late one could
        // still replace the list. The limit is longer than elsewhere in this class to leave room
        // for the delay of 1.5 seconds.
        QVERIFY(waitUntil([&] { return answers.count() == 2; }, 10000));
        QCOMPARE(page->view(), PeopleDiscoveryScreen::View::Grid);
        // The older search matches no one, so more than one profile can only come from the newer
        // load.
        QVERIFY(page->profiles().size() > 1);
        // Whichever came first, only the newer load's answer was applied.
        int applied = 0;
        for (const auto& a : answers) applied += a[0].toBool() ? 1 : 0;
        QCOMPARE(applied, 1);
    }

    // The flags are tried in order: `sonAmigos`, then `solicitudRecibida`, then `solicitudMia`,
    // else a new request. In the first row two flags are true and friendship wins. The last two
    // rows hold a string in place of a boolean and in place of the whole map; both must read as no
    // relation.
    void theFriendshipButtonFollowsTheFirstTrueFlag_data() {
        QTest::addColumn<QString>("amistad");
        QTest::addColumn<QString>("tip");
        QTest::addColumn<QString>("action");
        QTest::newRow("friends win") << R"({"sonAmigos":true,"solicitudRecibida":true})" << "Quitar amistad" << "eliminar";
        QTest::newRow("received") << R"({"sonAmigos":false,"solicitudRecibida":true})" << "Aceptar amistad" << "aceptar";
        QTest::newRow("mine") << R"({"solicitudMia":true})" << "Cancelar solicitud" << "cancelar";
        QTest::newRow("none") << R"({})" << "Añadir como amigo" << "solicitar";
        QTest::newRow("not a boolean") << R"({"sonAmigos":"true"})" << "Añadir como amigo" << "solicitar";
        QTest::newRow("not a map") << R"("amigos")" << "Añadir como amigo" << "solicitar";
    }
    void theFriendshipButtonFollowsTheFirstTrueFlag() {
        QFETCH(QString, amistad);
        QFETCH(QString, tip);
        QFETCH(QString, action);
        // The row's text becomes the value of `amistad` as parsed, so it need not be an object.
        const Json profile = {{"userId", "2"}, {"amistad", *json::parse(amistad)}};
        PersonCard card(profile);
        QCOMPARE(card.friendButton()->toolTip(), tip);
        // The property holds the word that a press sends as `accion`; the test of the follow and
        // friendship buttons compares the two.
        QCOMPARE(card.friendButton()->property("action").toString(), action);
    }

    // The name falls back from `nombre` to `username` to "Usuario", the handle from `username` to
    // `userId`. With only a user id of 7 the card reads "Usuario" and "@7". A name with markup
    // must come back character by character.
    void namesAndHandlesFallBack_data() {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("handle");
        QTest::newRow("all") << R"({"nombre":"Ana","username":"ana","userId":"1"})" << "Ana" << "@ana";
        QTest::newRow("no name") << R"({"username":"ana","userId":"1"})" << "ana" << "@ana";
        QTest::newRow("neither") << R"({"userId":"7"})" << "Usuario" << "@7";
        QTest::newRow("markup stays text") << R"({"nombre":"<b>x</b>","userId":"7"})" << "<b>x</b>" << "@7";
    }
    void namesAndHandlesFallBack() {
        QFETCH(QString, profile);
        QFETCH(QString, name);
        QFETCH(QString, handle);
        PersonCard card(*json::parse(profile));
        QCOMPARE(card.nameText(), name);
        QCOMPARE(card.handleText(), handle);
    }

    // The rows sit on both sides of the limit: 389 is still narrow and 390 is the first wide
    // width.
    void theButtonsShareTheNameRowFrom390Wide_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wide");
        QTest::newRow("389") << 389 << false;
        QTest::newRow("390") << 390 << true;
    }
    void theButtonsShareTheNameRowFrom390Wide() {
        QFETCH(int, width);
        QFETCH(bool, wide);
        PersonCard card(Json{{"userId", "2"}, {"nombre", "Carlos"}});
        card.resize(width, PeopleDiscoveryScreen::kCardHeight);
        card.show();
        // The layout places the buttons when the card is shown, so their positions mean nothing
        // before this.
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        QCOMPARE(card.isWide(), wide);
        // The buttons may sit inside inner widgets, where their own y would be relative to those.
        // Mapping to the card makes both heights comparable with each other and with the name's.
        const int followY = card.followButton()->mapTo(&card, QPoint()).y();
        const int messageY = card.messageButton()->mapTo(&card, QPoint()).y();
        QCOMPARE(followY, messageY);
        // The height is the same in both layouts and is written out as a number, so a change of
        // `kCardHeight` is noticed here.
        QCOMPARE(card.height(), 214);
        QLabel* name = nullptr;
        for (QLabel* l : card.findChildren<QLabel*>())
            if (l->text() == QLatin1String("Carlos")) name = l;
        QVERIFY(name);
        const int nameBottom = name->mapTo(&card, QPoint(0, name->height())).y();
        // Narrow: the buttons sit on their own row below the name.
        QCOMPARE(followY >= nameBottom, !wide);
    }

    // A column is at most 420 wide, so one pixel more brings a second. Two full columns take 840,
    // and 852 still counts as two with 12 left over; at 853 a third is needed.
    void theColumnsFitAtMost420Wide_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::newRow("phone") << 398 << 1;
        QTest::newRow("420") << 420 << 1;
        QTest::newRow("421") << 421 << 2;
        QTest::newRow("852") << 852 << 2;
        QTest::newRow("853") << 853 << 3;
    }
    void theColumnsFitAtMost420Wide() {
        QFETCH(int, width);
        QFETCH(int, columns);
        // Static and dependent on the width alone, so the limits can be tested without laying out
        // a page.
        QCOMPARE(PeopleDiscoveryScreen::columnsFor(width), columns);
    }

    // The first answer may arrive before the page was laid out: the grid
    // still counts its columns from the page's width.
    void aWideWindowGetsSeveralColumns_data() {
        // The widths are those of the window. The desktop row expects three columns, which by the
        // test above takes a page at least 853 wide.
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::newRow("phone") << 430 << 1;
        QTest::newRow("desktop") << 1280 << 3;
    }
    void aWideWindowGetsSeveralColumns() {
        QFETCH(int, width);
        QFETCH(int, columns);
        LibraryFrame frame(QSize(width, 720), kUser);
        auto* page = open(frame);
        QVERIFY(page);
        QVERIFY(waitUntil([&] { return page->columns() == columns; }));
        // The count may be right while the cards still have their old size, so the width is waited
        // for separately. The lower bound of 200 leaves out a card that has not been laid out yet.
        QVERIFY(waitUntil([&] {
            const int w = page->cards().first()->width();
            return w > 200 && w <= PeopleDiscoveryScreen::kMaxColumnWidth;
        }));
    }

    // Enter on a card opens the person's profile, the message button the
    // conversation with that person, and Escape comes back.
    void aCardOpensTheProfileAndTheMessages() {
        LibraryFrame frame(QSize(430, 900), kUser);
        auto* page = open(frame);
        QVERIFY(page);
        QVERIFY(waitUntil([&] { return !page->cards().isEmpty() && page->cards().first()->isVisible(); }));
        PersonCard* card = page->cards().first();
        // The first profile belongs to the first card: both lists are in the same order. The id is
        // kept as text because both screens opened below report it as text.
        const QString target = json::text(page->profiles()[0]["userId"]);
        card->setFocus();
        QTest::keyClick(card, Qt::Key_Return);
        QVERIFY(waitUntil([&] { return frame.top<SocialProfileScreen>() != nullptr; }));
        QCOMPARE(frame.top<SocialProfileScreen>()->targetUserId(), std::optional<QString>(target));
        // The viewer and the person shown are two separate ids. Mixing them up would open the
        // user's own profile.
        QCOMPARE(frame.top<SocialProfileScreen>()->userId(), kUser);
        QTest::keyClick(frame.top<SocialProfileScreen>(), Qt::Key_Escape);
        QVERIFY(waitUntil([&] { return frame.nav()->top()->content() == page; }));
        // The card found before the profile was opened is used again, so coming back must not have
        // rebuilt the grid.
        QTest::mouseClick(qobject_cast<QToolButton*>(card->messageButton()), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return frame.top<ConversationScreen>() != nullptr; }));
        QCOMPARE(frame.top<ConversationScreen>()->otherUserId(), target);
    }

    void followAndFriendshipChangeOnlyWithTheServersAnswer() {
        LibraryFrame frame(QSize(430, 900), kUser);
        auto* page = open(frame);
        QVERIFY(page);
        QVERIFY(!page->cards().isEmpty());
        // Looks for a person not yet followed, since the button must start at "Seguir". An absent
        // `siguiendo` counts as not followed. The loop does not stop at the first match, so the
        // last such person is taken.
        int index = -1;
        for (int i = 0; i < int(page->profiles().size()); ++i)
            if (!page->profiles()[size_t(i)].value("siguiendo", false)) index = i;
        QVERIFY(index >= 0);
        auto* follow = qobject_cast<QPushButton*>(page->cards()[index]->followButton());
        QCOMPARE(follow->text(), QStringLiteral("Seguir"));
        QSignalSpy acted(page, &PeopleDiscoveryScreen::actionFinished);
        QTest::mouseClick(follow, Qt::LeftButton);
        QCOMPARE(follow->text(), QStringLiteral("Seguir"));  // not before the answer
        QVERIFY(acted.wait(5000));
        // The same button is read again: the answer updates the card in place and does not replace
        // it.
        QCOMPARE(follow->text(), QStringLiteral("Siguiendo"));

        auto* friendButton = qobject_cast<QToolButton*>(page->cards()[index]->friendButton());
        // Which action comes first depends on the person found above, so it is remembered and not
        // written out. The press must send this word, and the button must offer another one
        // afterwards.
        const QString before = friendButton->property("action").toString();
        QTest::mouseClick(friendButton, Qt::LeftButton);
        QVERIFY(acted.wait(5000));
        const auto sent = TestEnv::server().requestsTo(kPeople + QStringLiteral("/*"));
        bool found = false;
        // Requests for following lie under the same pattern, so the path's ending picks out the
        // friendship ones. If there were several, the last would decide.
        for (const auto& r : sent)
            if (r.path.endsWith(QStringLiteral("/amistad"))) found = r.json()->value("accion", std::string()) == before.toStdString();
        QVERIFY(found);
        QVERIFY(friendButton->property("action").toString() != before);

        // A refused follow leaves the card as it was.
        StandinBehaviour fail;
        // There is no limit on how often it fails, and the pattern covers the requests of every
        // person below the list's path.
        fail.status = 500;
        TestEnv::server().setBehaviour(QStringLiteral("/api/v3/social/perfiles/*"), fail);
        QTest::mouseClick(follow, Qt::LeftButton);
        // `actionFinished` comes after a refusal as well, so the label is checked when the answer
        // is known and not just before it.
        QVERIFY(acted.wait(5000));
        QCOMPARE(follow->text(), QStringLiteral("Siguiendo"));
    }
};

// The moc output included below belongs to the class declared in this .cpp file; without it the
// signals and slots machinery of the class would not link.
QTEST_MAIN(TstPeopleDiscovery)
#include "tst_people_discovery.moc"
