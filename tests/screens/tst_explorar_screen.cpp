// The explore page in a window against the stand-in: its layout per width,
// the queue of the trends strip and the section error after a network
// failure.
#include "presentation/explore_data.h"
#include "screens/explorar_screen.h"
#include "support/library_frame.h"
#include "support/pull_gestures.h"
#include "support/test_env.h"
#include "widgets/pull_to_refresh.h"

#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

namespace {
// The frame and the page are both built with this same id.
const QString kUser = QStringLiteral("7");
const QString kTrends = QStringLiteral("/api/v3/explorar/tendencias");
}  // namespace

class TstExplorarScreen : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        TestEnv::resetAll();
        TestEnv::server().restoreDefaultRoutes();
    }

    void theLayoutFollowsTheToldWidth_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wide");
        // The two rows sit on either side of the limit: 980 is the first wide width and 979 the
        // last narrow one.
        QTest::newRow("980") << 980 << true;
        QTest::newRow("979") << 979 << false;
    }
    void theLayoutFollowsTheToldWidth() {
        QFETCH(int, width);
        QFETCH(bool, wide);
        LibraryFrame frame(QSize(width, 800), kUser);
        auto* page = new ExplorarScreen(kUser);
        frame.nav()->push(page);
        // The page takes its size from the frame after the push, so the layout is checked once the
        // told width has arrived.
        QVERIFY(waitUntil([&] { return page->width() == width; }));
        QCOMPARE(page->isWideLayout(), wide);
        // Checks both directions: the refresh button must exist at 980 and must be absent at 979.
        QCOMPARE(page->findChild<QPushButton*>(QStringLiteral("exploreRefresh")) != nullptr, wide);
    }

    void songsWithoutIdStayOutOfTheQueue() {
        // The middle entry has a title and an audio address like its neighbours, so the missing id
        // is the one thing that can keep it out.
        const Json trends = *json::parse(QStringLiteral(
            R"({"success":true,"populares":[
                {"id":"1","titulo":"Uno","audio_url":"http:\/\/127.0.0.1\/media\/1.mp3"},
                {"titulo":"Sin id","audio_url":"http:\/\/127.0.0.1\/media\/x.mp3"},
                {"id":"3","titulo":"Tres","audio_url":"http:\/\/127.0.0.1\/media\/3.mp3"}]})"));
        // The handler stays registered after this function returns, so it holds its own copy of
        // the JSON.
        TestEnv::server().on("GET", kTrends, [trends](StandinRequest&) { return StandinReply::json(trends); });
        LibraryFrame frame(QSize(430, 900), kUser);
        auto* page = new ExplorarScreen(kUser);
        frame.nav()->push(page);
        QSignalSpy done(page->data(), &ExploreData::exploreFinished);
        QVERIFY(done.wait(5000));
        QStringList ids;
        for (const auto& s : page->trendsQueue()) ids << s->id;
        // Entries 1 and 3 remain in the order of the answer, and the gap between them is closed.
        QCOMPARE(ids, (QStringList{"1", "3"}));
        QVERIFY(page->trendsView());
    }

    // The favourites read again (after a song menu closes) change no strip's
    // shape: the trends strip stays, with its sideways scroll and focus.
    void favouritesReadAgainKeepTheStrips() {
        LibraryFrame frame(QSize(430, 900), kUser);
        auto* page = new ExplorarScreen(kUser);
        frame.nav()->push(page);
        QVERIFY(waitUntil([&] { return page->trendsView() && page->trendsView()->model()->rowCount() > 2; }, 10000));
        // Both loads must be over first; a late one could emit changed() or rebuild the page and
        // be mistaken for the effect of the favourites.
        QVERIFY(waitUntil([&] { return !page->data()->exploreLoading() && !page->data()->artistsLoading(); }, 10000));
        QTest::qWait(200);
        // A QPointer turns null when its widget is deleted, which lets the test ask later whether
        // the strip survived.
        const QPointer<HorizontalStripView> strip(page->trendsView());
        strip->setFocus(Qt::TabFocusReason);
        // The offset is capped by the strip's range: with a maximum of 300 it is 90, with a
        // maximum of 50 it is 50. The value is then read back, so the later comparison holds in
        // both cases.
        strip->horizontalScrollBar()->setValue(std::min(90, strip->horizontalScrollBar()->maximum()));
        const int at = strip->horizontalScrollBar()->value();
        QSignalSpy changed(page->data(), &ExploreData::changed);
        auto reload = page->data()->_loadFavorites();
        await(std::move(reload));
        QVERIFY(changed.count() > 0);
        // A widget given to deleteLater() lives until its deferred delete is handled. Handling
        // them here makes a replaced strip show up as a null pointer.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!strip.isNull());
        QCOMPARE(page->trendsView(), strip.data());
        QCOMPARE(strip->horizontalScrollBar()->value(), at);
        QVERIFY(strip->hasFocus());
    }

    void aNetworkFailureShowsTheSectionError() {
        // The reset applies to the trends route alone, so what is tested is one section failing
        // and not the whole server.
        StandinBehaviour drop;
        drop.resetConnection = true;
        TestEnv::server().setBehaviour(kTrends, drop);
        LibraryFrame frame(QSize(430, 900), kUser);
        auto* page = new ExplorarScreen(kUser);
        frame.nav()->push(page);
        QSignalSpy done(page->data(), &ExploreData::exploreFinished);
        QVERIFY(done.wait(5000));
        QVERIFY(page->data()->exploreError());
        QVERIFY(!page->trendsView());
        QVERIFY(waitUntil([&] { return page->findChild<QWidget*>(QStringLiteral("exploreInlineError")) != nullptr; }));
    }

    void pullPastTheTopRefreshes_data() { addPullGestureRows(); }
    void pullPastTheTopRefreshes() {
        QFETCH(int, width);
        QFETCH(QString, gesture);
        QFETCH(bool, refreshes);
        LibraryFrame frame(QSize(width, 800), kUser);
        auto* page = new ExplorarScreen(kUser);
        frame.nav()->push(page);
        QVERIFY(waitUntil([&] { return page->width() == width; }));
        QVERIFY(waitUntil([&] { return page->findChild<PullToRefresh*>() != nullptr; }));
        auto* pull = page->findChild<PullToRefresh*>();
        QVERIFY(pull);
        // The gesture is sent to the scroll area that the PullToRefresh object has as its parent;
        // the cast gives null for any other kind of parent.
        auto* area = qobject_cast<QAbstractScrollArea*>(pull->parent());
        QVERIFY(area);
        // Both spies exist before the gesture, because the request count is read right after it
        // without waiting.
        QSignalSpy asked(pull, &PullToRefresh::refreshRequested);
        QSignalSpy again(page->data(), &ExploreData::bootstrapped);
        if (gesture == QLatin1String("F5")) pressF5(area);
        else wheelUp(area, gesture == QLatin1String("notches") ? 2 : 1);
        QCOMPARE(asked.count(), refreshes ? 1 : 0);
        // The reload may already have ended during the gesture. wait() sees only signals emitted
        // after it starts, so the count is looked at first.
        if (refreshes) QVERIFY(again.count() > 0 || again.wait(5000));
    }
};

QTEST_MAIN(TstExplorarScreen)
#include "tst_explorar_screen.moc"
