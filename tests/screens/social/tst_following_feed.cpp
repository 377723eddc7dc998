// The following feed in a window against the stand-in: the page per
// publication, likes shown at once and put back when refused, comments in
// a sheet, the failed first load and the empty feed's pull-to-refresh.
#include "screens/social/following_feed.h"
#include "screens/social_profile_screen.h"
#include "support/library_frame.h"
#include "support/pull_gestures.h"
#include "support/test_env.h"
#include "widgets/pull_to_refresh.h"
#include "widgets/song_preview_card.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

namespace {
// The like test expects this same id back as `userId` in the request body, so the feed and that
// check have to share it.
const QString kUser = QStringLiteral("1");
const QString kFeed = QStringLiteral("/api/v3/social/feed");

// Replaces the answer of the feed route with fixed text. It is parsed once, here, and the handler
// keeps its own copy, so each later GET gets the same publications, a reload included. The text
// must be valid JSON because the parse result is dereferenced directly. Call it before the feed is
// pushed, or the first load gets the default answer.
void serveFeed(const char* text) {
    const Json feed = *json::parse(QByteArray(text));
    TestEnv::server().on("GET", kFeed, [feed](StandinRequest&) { return StandinReply::json(feed); });
}

// Finds the button afresh in the card at each call, so a test holds no pointer across a change of
// the cards. `i` counts pages from 0 and must be below `cards().size()`.
QToolButton* likeButton(FollowingMusicFeed* feed, int i) {
    return feed->cards()[i]->findChild<QToolButton*>(QStringLiteral("feedLike"));
}
// Returns the count as shown on the page, so the tests compare text such as "5" and not the number
// in the feed's data.
QString likes(FollowingMusicFeed* feed, int i) {
    return feed->cards()[i]->findChild<QLabel*>(QStringLiteral("feedLikes"))->text();
}
}  // namespace

// Each test builds a frame, creates the feed, puts a spy on `loadFinished` and only then pushes
// the feed, and goes on once the first load has ended. Answers that the first load needs are set
// up before that; failures meant for a later request are set after it, so that they cannot hit the
// load itself.
class TstFollowingFeed : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before every test function and again before every data row, so a route
    // replaced by `serveFeed` or a refusal set in one row does not reach the next.
    void init() {
        TestEnv::resetAll();
        TestEnv::server().restoreDefaultRoutes();
    }

    void theFeedShowsOnePagePerPublicationInTheServersOrder() {
        LibraryFrame frame(QSize(430, 900), kUser);
        auto* feed = new FollowingMusicFeed(kUser);
        // The spy has to exist before the push. `wait` only counts a signal that arrives while it
        // waits, so the test also depends on the load ending after `push` has returned.
        QSignalSpy done(feed, &FollowingMusicFeed::loadFinished);
        frame.nav()->push(feed);
        QVERIFY(done.wait(5000));
        QCOMPARE(feed->view(), FollowingMusicFeed::View::Pager);
        QStringList ids;
        for (const Json& p : feed->publications()) ids << json::text(p["id"]);
        // The ids are compared as a list, so the order counts: 3, 2, 1 must stay as the server
        // sent it and not be sorted. Other tests build on this, as the publication with id 1 is
        // the card at index 2.
        QCOMPARE(ids, (QStringList{"3", "2", "1"}));
        QCOMPARE(feed->cards().size(), 3);
        // Each page is a little narrower than the view, so the next one shows at the edge.
        QVERIFY(waitUntil([&] { return feed->cards()[0]->width() > 0 && feed->pager()->viewport()->width() > 300; }));
        QVERIFY(feed->cards()[0]->width() < feed->pager()->viewport()->width());
        // The card's x is measured in the scrolled content, so the right edge of what is visible
        // is the viewport's width plus the scroll offset. With the pager at rest on page 0, the
        // second card must start before that edge.
        QVERIFY(feed->cards()[1]->x() < feed->pager()->viewport()->width() + feed->pager()->horizontalScrollBar()->value());
        QCOMPARE(feed->currentPage(), 0);
        feed->setFocus();
        // Four presses on three pages: the first two go 0, 1, 2 and the other two must change
        // nothing.
        for (int i = 0; i < 4; ++i) QTest::keyClick(feed, Qt::Key_Right);
        QCOMPARE(feed->currentPage(), 2);  // stops at the last page
    }

    void aPublicationShowsTheSongCardOrThePlaylistTile() {
        // The second publication has neither a `userId` nor a playlist title, which is what the
        // checks of the default title and of the handle below depend on. The first one carries no
        // `tipo` and must still be shown as a song.
        serveFeed(R"({"success":true,"publicaciones":[
            {"id":5,"usuario":{"userId":"2","username":"carlos"},"contenido":{"id":"1","titulo":"Uno"}},
            {"id":6,"tipo":"playlist","usuario":{"username":"lucia"},"contenido":{"descripcion":"Para correr"}}]})");
        LibraryFrame frame(QSize(430, 900), kUser);
        auto* feed = new FollowingMusicFeed(kUser);
        QSignalSpy done(feed, &FollowingMusicFeed::loadFinished);
        frame.nav()->push(feed);
        QVERIFY(done.wait(5000));
        QVERIFY(feed->cards()[0]->findChild<QWidget*>(QStringLiteral("feedSong")));
        // The two tiles exclude each other, so a card that built both and hid one would fail here:
        // `findChild` finds hidden widgets too.
        QVERIFY(!feed->cards()[0]->findChild<QWidget*>(QStringLiteral("feedPlaylist")));
        QVERIFY(feed->cards()[1]->findChild<QWidget*>(QStringLiteral("feedPlaylist")));
        // The content has a description, "Para correr", but it must not stand in for the title
        // that is lacking.
        QCOMPARE(feed->cards()[1]->findChild<QLabel*>(QStringLiteral("feedPlaylistTitle"))->text(),
                 QStringLiteral("Playlist compartida"));
        // The author without a name reads as the handle.
        QCOMPARE(feed->cards()[1]->findChild<QPushButton*>(QStringLiteral("feedAuthor"))->accessibleName(),
                 QStringLiteral("Abrir perfil de lucia"));
        // The author row opens the author's profile, by `userId`, else `username`.
        QTest::mouseClick(feed->cards()[1]->findChild<QPushButton*>(QStringLiteral("feedAuthor")), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return frame.top<SocialProfileScreen>() != nullptr; }));
        // The target is optional, and an empty one would not equal "lucia". This shows that the
        // username was passed on as the id to open when the publication had no `userId`.
        QCOMPARE(frame.top<SocialProfileScreen>()->targetUserId(), std::optional<QString>(QStringLiteral("lucia")));
    }

    // The shared song of a publication is the song card with the preview
    // player, its artists read as names.
    void aSharedSongIsThePreviewCard() {
        // The song id is a JSON number here and a string in the test above; the card has to end up
        // with the integer 7.
        serveFeed(R"({"success":true,"publicaciones":[
            {"id":5,"usuario":{"userId":"2","username":"carlos"},
             "contenido":{"id":7,"titulo":"Uno","artistas":[{"id":1,"nombre":"Lucía Berrocal"}],"duration":200000}}]})");
        LibraryFrame frame(QSize(430, 900), kUser);
        auto* feed = new FollowingMusicFeed(kUser);
        QSignalSpy done(feed, &FollowingMusicFeed::loadFinished);
        frame.nav()->push(feed);
        QVERIFY(done.wait(5000));
        auto* card = feed->cards()[0]->findChild<SongPreviewCard*>();
        QVERIFY(card);
        QCOMPARE(card->songId(), std::optional<qint64>(7));
        QVERIFY(card->playButton() && card->nextButton() && card->queueButton() && card->seekBar());
        QStringList texts;
        // The texts of all labels in the card are gathered, so the check does not depend on which
        // label holds the artist. On failure they are printed joined by "|", which shows at once
        // if the raw list was displayed.
        for (QLabel* l : card->findChildren<QLabel*>()) texts << l->text();
        QVERIFY2(texts.contains(QStringLiteral("Lucía Berrocal")), qPrintable(texts.join(QLatin1Char('|'))));
        // The duration is in milliseconds: 200000 is 200 seconds, that is 3 minutes and 20
        // seconds.
        QCOMPARE(card->durationLabel()->text(), QStringLiteral("3:20"));
    }

    // A drag and a wheel (either direction) move the pager, and it always
    // comes to rest on a page.
    void dragsAndWheelsTurnThePagesAndSnap() {
        LibraryFrame frame(QSize(430, 900), kUser);
        auto* feed = new FollowingMusicFeed(kUser);
        QSignalSpy done(feed, &FollowingMusicFeed::loadFinished);
        frame.nav()->push(feed);
        QVERIFY(done.wait(5000));
        QVERIFY(waitUntil([&] { return feed->cards()[0]->width() > 0 && feed->pager()->viewport()->width() > 300; }));
        QWidget* viewport = feed->pager()->viewport();
        QScrollBar* bar = feed->pager()->horizontalScrollBar();
        // Sends a wheel event with only an angle delta and no pixel delta. 120 is one notch of an
        // ordinary mouse wheel. `sendEvent` returns after the event was handled, so the page can
        // be checked on the next line without waiting.
        const auto wheel = [&](QPoint delta) {
            const QPointF at(viewport->width() / 2.0, 40);
            QWheelEvent e(at, viewport->mapToGlobal(at), QPoint(), delta, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                          false);
            QApplication::sendEvent(viewport, &e);
        };
        wheel(QPoint(0, -120));
        QCOMPARE(feed->currentPage(), 1);
        // The distance from one page's rest to the next.
        const int step = bar->value();
        // The drag below moves in steps up to a third of this distance. If it were 0, the loop
        // would not run once and the later comparisons with `step` would prove nothing.
        QVERIFY(step > 0);
        wheel(QPoint(-120, 0));
        QCOMPARE(feed->currentPage(), 2);
        // A page is narrower than the view, so the last one cannot always scroll a full step to
        // the left edge. The bar then stops at its maximum, before `2 * step`, and that still
        // counts as page 2.
        QCOMPARE(bar->value(), std::min(2 * step, bar->maximum()));  // the last page rests at the end
        wheel(QPoint(0, 120));
        QCOMPARE(feed->currentPage(), 1);
        // Half a notch of a touchpad does not turn the page; the rest does.
        wheel(QPoint(0, 60));
        QCOMPARE(feed->currentPage(), 1);
        // This 60 adds up with the 60 before it to one notch of 120, so the feed must keep the
        // unused part between events. If it dropped it, slow touchpad scrolling would not turn a
        // page.
        wheel(QPoint(0, 60));
        QCOMPARE(feed->currentPage(), 0);
        QCOMPARE(bar->value(), 0);
        // A drag to the left by a third of a page turns to the next one.
        QWidget* hint = feed->cards()[0];
        // The point is local to a card. It is used again for the second card further down, whose
        // drag starts at the same spot.
        const QPoint from(hint->width() / 2, hint->height() - 20);
        QTest::mousePress(hint, Qt::LeftButton, {}, from);
        // The pointer moves 10 pixels at a time up to a third of a step. With a step of 390, for
        // example, that is 13 moves, the last one at 130.
        for (int dx = 10; dx <= step / 3; dx += 10) QTest::mouseMove(hint, from - QPoint(dx, 0));
        // Checked with the button still down: the pager must follow the pointer during the drag
        // and not only jump on release.
        QVERIFY(bar->value() > 0);
        QTest::mouseRelease(hint, Qt::LeftButton, {}, from - QPoint(step / 3, 0));
        QCOMPARE(feed->currentPage(), 1);
        // The exact position is compared as well as the page number, since the number alone would
        // not show a pager that stopped between two pages. There is no wait, so the snap must be
        // done when the release returns.
        QCOMPARE(bar->value(), step);
        // A short drag falls back to the page it started on.
        QWidget* second = feed->cards()[1];
        QTest::mousePress(second, Qt::LeftButton, {}, from);
        QTest::mouseMove(second, from - QPoint(12, 0));
        QTest::mouseRelease(second, Qt::LeftButton, {}, from - QPoint(12, 0));
        QCOMPARE(feed->currentPage(), 1);
        // The 12 pixels of the drag must be taken back. Staying at `step + 12` would still count
        // as page 1 above.
        QCOMPARE(bar->value(), step);
    }

    // A status of 0 means that no refusal is set up and the test's own handler answers. The
    // publication starts with 4 likes, so an accepted like ends at 5 and a refused one goes back
    // to 4.
    void aLikeShowsAtOnceAndIsPutBackWhenRefused_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("finalCount");
        QTest::addColumn<bool>("finalLiked");
        QTest::newRow("accepted") << 0 << QStringLiteral("5") << true;
        QTest::newRow("refused") << 500 << QStringLiteral("4") << false;
    }
    void aLikeShowsAtOnceAndIsPutBackWhenRefused() {
        QFETCH(int, status);
        QFETCH(QString, finalCount);
        QFETCH(bool, finalLiked);
        serveFeed(R"({"success":true,"publicaciones":[{"id":5,"meGusta":4,"meGustaMio":false,
            "usuario":{"userId":"2"},"contenido":{"id":"1","titulo":"Uno"}}]})");
        const QString path = QStringLiteral("/api/v3/social/publicaciones/5/me-gusta");
        // The answer repeats the liked state it was sent and carries no count. In the accepted row
        // the final 5 is therefore the feed's own 4 + 1, which the answer must leave alone.
        TestEnv::server().on("POST", path, [](StandinRequest& r) {
            return StandinReply::json(Json{{"success", true}, {"meGusta", r.json()->value("meGusta", false)}});
        });
        // Set on the same path as the handler above; the refused row needs this status to win over
        // it.
        if (status) {
            StandinBehaviour refuse;
            refuse.status = status;
            TestEnv::server().setBehaviour(path, refuse);
        }
        LibraryFrame frame(QSize(430, 900), kUser);
        auto* feed = new FollowingMusicFeed(kUser);
        QSignalSpy done(feed, &FollowingMusicFeed::loadFinished);
        frame.nav()->push(feed);
        QVERIFY(done.wait(5000));
        QSignalSpy liked(feed, &FollowingMusicFeed::likeFinished);
        QTest::mouseClick(likeButton(feed, 0), Qt::LeftButton);
        // Before the server answers.
        QCOMPARE(likes(feed, 0), QStringLiteral("5"));
        // The count and the state of the button must change together, both before the answer. The
        // spy is waited for only after this.
        QCOMPARE(likeButton(feed, 0)->property("liked").toBool(), true);
        QVERIFY(liked.wait(5000));
        QCOMPARE(likes(feed, 0), finalCount);
        QCOMPARE(likeButton(feed, 0)->property("liked").toBool(), finalLiked);
        const auto sent = TestEnv::server().requestsTo(path);
        // One click makes one request, in the refused row too: a refusal is not tried again by
        // itself.
        QCOMPARE(sent.size(), 1);
        // The body holds the wanted state and not just a request to switch it. The default of
        // `false` makes an absent key fail the check.
        QCOMPARE(sent[0].json()->value("meGusta", false), true);
        QCOMPARE(sent[0].json()->value("userId", std::string()), kUser.toStdString());
    }

    void aFailedFirstLoadShowsAnErrorWithRetry() {
        StandinBehaviour fail;
        fail.status = 500;
        // The failure is used up by the first load, so the retry reaches the default answer
        // without any further set-up.
        fail.times = 1;
        TestEnv::server().setBehaviour(kFeed, fail);
        LibraryFrame frame(QSize(430, 900), kUser);
        auto* feed = new FollowingMusicFeed(kUser);
        QSignalSpy done(feed, &FollowingMusicFeed::loadFinished);
        frame.nav()->push(feed);
        // `loadFinished` also comes after a failed load. What the load led to is read from
        // `view()`.
        QVERIFY(done.wait(5000));
        QCOMPARE(feed->view(), FollowingMusicFeed::View::Error);
        auto* retry = feed->findChild<QPushButton*>(QStringLiteral("feedRetry"));
        QVERIFY(retry && retry->isVisible());
        QTest::mouseClick(retry, Qt::LeftButton);
        // The same spy serves again, because `wait` needs a new signal and is not satisfied by the
        // one from the failed load.
        QVERIFY(done.wait(5000));
        QCOMPARE(feed->view(), FollowingMusicFeed::View::Pager);
    }

    void anEmptyFeedInvitesToFollowAndPullsToLoadAgain() {
        serveFeed(R"({"success":true,"publicaciones":[]})");
        LibraryFrame frame(QSize(430, 900), kUser);
        auto* feed = new FollowingMusicFeed(kUser);
        QSignalSpy done(feed, &FollowingMusicFeed::loadFinished);
        frame.nav()->push(feed);
        QVERIFY(done.wait(5000));
        QCOMPARE(feed->view(), FollowingMusicFeed::View::Empty);
        QCOMPARE(TestEnv::server().countRequests(kFeed), 1);
        // Puts back the default publications in place of the empty list, so a reload that worked
        // shows up as the pager.
        TestEnv::server().restoreDefaultRoutes();
        auto* pull = feed->findChild<PullToRefresh*>();
        QVERIFY(pull);
        // The gesture object's parent is the scroll area of the empty view, and the key goes
        // there. This reaches the refresh without having to imitate the pull.
        pressF5(qobject_cast<QAbstractScrollArea*>(pull->parent()));
        QVERIFY(done.wait(5000));
        QCOMPARE(TestEnv::server().countRequests(kFeed), 2);
        QCOMPARE(feed->view(), FollowingMusicFeed::View::Pager);
    }

    void aCommentIsSentTrimmedAndTheListReloads() {
        LibraryFrame frame(QSize(430, 900), kUser);
        auto* feed = new FollowingMusicFeed(kUser);
        QSignalSpy done(feed, &FollowingMusicFeed::loadFinished);
        frame.nav()->push(feed);
        QVERIFY(done.wait(5000));
        QSignalSpy opened(feed, &FollowingMusicFeed::commentsOpened);
        // Index 2 is the publication with id 1, as the server's order is 3, 2, 1. The path below
        // names that id.
        QTest::mouseClick(feed->cards()[2]->findChild<QToolButton*>(QStringLiteral("feedComment")), Qt::LeftButton);
        QVERIFY(opened.wait(5000));
        // The signal carries the sheet as its first argument, taken out of the recorded variant
        // here. The failing case in the next test gives null in the same place.
        auto* sheet = opened[0][0].value<FeedCommentsSheet*>();
        QVERIFY(sheet);
        QCOMPARE(frame.top<FeedCommentsSheet>(), sheet);
        QCOMPARE(sheet->shownComments().size(), 2);
        const QString post = QStringLiteral("/api/v3/social/publicaciones/1/comentarios");
        // Only spaces: nothing is sent.
        sheet->field()->setText(QStringLiteral("   "));
        QTest::mouseClick(sheet->sendButton(), Qt::LeftButton);
        // Created after the press on a blank field, so the first entry it records belongs to the
        // comment with text. That the blank press sent nothing shows in the total of one POST at
        // the end.
        QSignalSpy sent(sheet, &FeedCommentsSheet::sendFinished);
        sheet->field()->setText(QStringLiteral("  ¡Qué temazo!  "));
        QTest::keyClick(sheet->field(), Qt::Key_Return);
        QVERIFY(sent.wait(5000));
        QCOMPARE(sent[0][0].toBool(), true);
        int posts = 0;
        // The list is read and the comment sent on the same path, so the requests are told apart
        // by method. Without that the GET from opening the sheet and the one that reloads it would
        // be counted too.
        for (const auto& r : TestEnv::server().requestsTo(post))
            if (r.method == "POST") {
                ++posts;
                QCOMPARE(r.json()->value("comentario", std::string()), std::string("¡Qué temazo!"));
            }
        QCOMPARE(posts, 1);
        QVERIFY(sheet->field()->text().isEmpty());
        // Two comments before, three now: the sheet must have reloaded its list by the time
        // `sendFinished` arrives, because nothing is waited for in between.
        QCOMPARE(sheet->shownComments().size(), 3);
        // Only the end is compared, which leaves open how the author is written before the colon.
        QVERIFY(sheet->shownComments().last().endsWith(QStringLiteral(": ¡Qué temazo!")));
        QTest::keyClick(sheet, Qt::Key_Escape);
        QVERIFY(waitUntil([&] { return frame.nav()->top()->content() == feed; }));
    }

    void commentsThatFailToLoadOpenNothing() {
        LibraryFrame frame(QSize(430, 900), kUser);
        auto* feed = new FollowingMusicFeed(kUser);
        QSignalSpy done(feed, &FollowingMusicFeed::loadFinished);
        frame.nav()->push(feed);
        QVERIFY(done.wait(5000));
        // Set once the feed has loaded, so just the request for the comments fails.
        StandinBehaviour fail;
        fail.status = 500;
        TestEnv::server().setBehaviour(QStringLiteral("/api/v3/social/publicaciones/1/comentarios"), fail);
        const int depth = frame.nav()->depth();
        QSignalSpy opened(feed, &FollowingMusicFeed::commentsOpened);
        feed->openComments(2);
        QVERIFY(opened.wait(5000));
        // The signal is sent on failure too, with a null sheet, so whoever waits for it is not
        // left waiting.
        QCOMPARE(opened[0][0].value<FeedCommentsSheet*>(), nullptr);
        // The depth from before the request shows that not even an empty sheet or an error page
        // was put on the stack.
        QCOMPARE(frame.nav()->depth(), depth);
    }
};

// Provides `main` with a `QApplication`. The class is declared in a .cpp file, so its moc output
// has to be included below it, or the build lacks the code that `Q_OBJECT` calls for.
QTEST_MAIN(TstFollowingFeed)
#include "tst_following_feed.moc"
