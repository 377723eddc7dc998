// The yearly review's snippets on a scripted player with manual waits:
// start points and holds for one and three songs, the fades step by step,
// muting during a fade, a page change during a hold, a page without songs,
// and the hand-over with the main playback (also while another device is
// controlled).
#include "reproductores/playback_controller.h"
#include "screens/year_review/review_pauses.h"
#include "screens/year_review/review_snippets.h"
#include "screens/year_review/review_story_view.h"
#include "screens/year_review/review_widgets.h"
#include "screens/year_review_screen.h"
#include "services/remote_playback_service.h"
#include "support/event_barrier.h"
#include "support/fake_audio_player.h"
#include "support/library_frame.h"
#include "support/playback_fixtures.h"
#include "support/playback_rig.h"
#include "support/test_env.h"

#include <QRegularExpression>
#include <QToolButton>
#include <QtTest>

using namespace playback_fixtures;

namespace {
// A scripted player whose sources have the lengths the test gives by song id.
class TimedPlayer : public FakeAudioPlayer {
public:
    // Keeps a pointer to the table, not a copy, so the table must outlive the player and a later
    // change to it shows in the next getDuration().
    TimedPlayer(QString name, FakeAudioBackend* b, const QHash<QString, qint64>* lengths)
        : FakeAudioPlayer(std::move(name), b), m_lengths(lengths) {}
    // Reads the song id out of the current source: .../canciones/1.mp3 gives "1" and, with the
    // table from init(), 180000 ms. A source that does not match, or an id missing from the table,
    // gives no duration.
    QCoro::Task<std::optional<qint64>> getDuration() override {
        static const QRegularExpression id(QStringLiteral("/canciones/(\\d+)\\."));
        const auto m = id.match(source());
        if (m.hasMatch() && m_lengths->contains(m.captured(1))) co_return m_lengths->value(m.captured(1));
        co_return std::nullopt;
    }

private:
    const QHash<QString, qint64>* m_lengths;
};

// Claims an active session at any time and records the action of a command before reporting
// success, so a test can show that nothing was sent to the other device.
class FakeRemoteSession : public RemotePlaybackService {
public:
    QStringList commands;
    bool hasActiveSession() const override { return true; }
    QCoro::Task<bool> sendCommand(QString action, Json, bool) override {
        commands << action;
        co_return true;
    }
};

Json song(int id, const char* title) {
    return Json{{"id", id}, {"titulo", title}, {"artista", "Lucía Berrocal"}, {"reproducciones", 10}};
}
PlaybackController& pc() { return PlaybackController::instance(); }
}  // namespace

class TestReviewSnippets : public QObject {
    Q_OBJECT
    PlaybackRig rig;
    // Log of the snippet players, kept apart from rig.engine, which stands for the main playback.
    // Entries start with the player's name, as in "A.seek 63840".
    FakeAudioBackend own;
    QHash<QString, qint64> lengths;

    struct Open {
        LibraryFrame frame;
        YearReviewScreen* review;
        explicit Open(const Json& summary) : frame(QSize(430, 932)) {
            review = new YearReviewScreen(QStringLiteral("1"), summary, {2026}, std::nullopt);
            frame.nav()->push(review);
        }
    };
    ReviewPauses* pauses(Open& o) { return o.review->pauses(); }
    // Compares the whole list of held waits: one wait too many fails as surely as a missing one,
    // and {} asks for no wait at all.
    bool waitPending(Open& o, const QList<int>& expected) {
        return waitUntil([&] { return pauses(o)->pending() == expected; });
    }
    // Finds a page by its kicker, because the summary decides which optional pages exist and so
    // shifts the indexes; -1 if there is none.
    int pageOf(Open& o, const QString& kicker) {
        const auto s = o.review->stories();
        for (int i = 0; i < s.size(); ++i)
            if (s[i].kicker == kicker) return i;
        return -1;
    }
    // Volumes in call order, with the text up to the first space cut off: "A.setVolume 0.125"
    // gives "0.125". It reads the log as it stands, so clearing own.calls first limits the result
    // to later changes.
    QStringList volumes() const {
        QStringList out;
        for (const QString& c : own.calls)
            if (c.contains(QLatin1String(".setVolume "))) out << c.section(QLatin1Char(' '), 1);
        return out;
    }
    // Releases the first delay and moves to `page`; the snippet is loaded
    // and its fade-in waits for its first step.
    bool openOn(Open& o, int page) {
        if (!waitPending(o, {ReviewSnippets::kFirstDelayMs})) return false;
        // The page changes while the first delay is still held. Released earlier, the delay would
        // end on the intro, which has no songs.
        o.review->goTo(page);
        pauses(o)->releaseNext();
        return true;
    }

private Q_SLOTS:
    void init() {
        TestEnv::resetAll();
        QVERIFY(rig.setUp());
        own.calls.clear();
        own.players.clear();
        lengths = {{"1", 180000}, {"2", 200000}, {"3", 4000}};
        ReviewPauses::setManualForTests(true);
        // Players are named by how many came before: the first is A, the next B. Clearing
        // own.players above makes the count start at A in each test.
        ReviewSnippets::setPlayerFactoryForTests([this]() -> std::unique_ptr<AudioPlayer> {
            auto* p = new TimedPlayer(QString(QChar(char16_t(u'A' + own.players.size()))), &own, &lengths);
            own.players.append(p);
            return std::unique_ptr<AudioPlayer>(p);
        });
    }
    // Runs after a failed test too, so the global settings do not leak into the next one. The
    // factory captures this fixture and must not outlast it.
    void cleanup() {
        ReviewSnippets::setPlayerFactoryForTests(nullptr);
        ReviewPauses::setManualForTests(false);
        RemotePlaybackService::setInstance(nullptr);
        rig.tearDown();
    }

    void oneSongPlaysTwelveSecondsThenFallsSilent() {
        Open o(Json{{"canciones", Json::array({song(1, "Girasoles")})}});
        const int page = pageOf(o, QStringLiteral("LA QUE MÁS REPETISTE"));
        QVERIFY(openOn(o, page));
        // 38 % of the 168 s that leave room for the snippet.
        QVERIFY(waitPending(o, {52}));
        QVERIFY(own.calls.contains(QStringLiteral("A.seek 63840")));
        QVERIFY(own.calls.filter(QStringLiteral("A.setSourceUrl")).first().endsWith(QStringLiteral("/media/canciones/1.mp3 -")));
        QVERIFY(o.review->nowPlayingPill()->isVisible());
        QCOMPARE(static_cast<ReviewNowPlayingPill*>(o.review->nowPlayingPill())->title(), QStringLiteral("Girasoles"));
        // Seven releases lead to a further 52 ms step and the eighth to the hold. 8 x 52 + 11100 +
        // 8 x 60 = 11996 ms, the twelve seconds of the name.
        for (int i = 0; i < 7; ++i) {
            QVERIFY(pauses(o)->releaseNext());
            QVERIFY(waitPending(o, {52}));
        }
        QVERIFY(pauses(o)->releaseNext());
        QVERIFY(waitPending(o, {11100}));
        // Nine values: silence before the start, then eight steps of 1/8. A step sets its volume
        // first and waits afterwards, so the eighth wait already runs at full volume.
        QCOMPARE(volumes(), QStringList({"0", "0.125", "0.25", "0.375", "0.5", "0.625", "0.75", "0.875", "1"}));
        QVERIFY(pauses(o)->releaseNext());
        for (int i = 0; i < 8; ++i) {
            QVERIFY(waitPending(o, {60}));
            QVERIFY(pauses(o)->releaseNext());
        }
        QVERIFY(waitUntil([&] { return own.calls.last() == QStringLiteral("A.stop"); }));
        QCOMPARE(volumes().mid(9), QStringList({"0.875", "0.75", "0.625", "0.5", "0.375", "0.25", "0.125", "0"}));
        // Silent afterwards, the pill still names the song.
        QTest::qWait(50);
        // A second snippet would have left a wait here: a lone song is played once and not
        // repeated.
        QVERIFY(pauses(o)->pending().isEmpty());
        QVERIFY(o.review->nowPlayingPill()->isVisible());
    }

    void threeSongsTakeTurnsInFiveSecondSnippets() {
        Open o(Json{{"canciones", Json::array({song(1, "Uno"), song(2, "Dos"), song(3, "Tres")})}});
        const int page = pageOf(o, QStringLiteral("TU TOP 10 DE CANCIONES"));
        QVERIFY(openOn(o, page));
        // Song 1 at 38 %, song 2 at 46 %, song 3 (shorter than a snippet) at
        // 0, song 1 at 62 %, song 2 at 38 % again.
        const QStringList expected = {"A.seek 66500", "A.seek 89700", "A.seek 0", "A.seek 108500", "A.seek 74100"};
        // The seeks come from the length minus 5000 ms: 175000 x 0.38 = 66500, 195000 x 0.46 =
        // 89700, 175000 x 0.62 = 108500 and 195000 x 0.38 = 74100. Songs repeat after three turns
        // and the shares after four, so song 1 gets another passage the second time.
        for (int turn = 0; turn < 5; ++turn) {
            QVERIFY2(waitPending(o, {52}), qPrintable(QString::number(turn)));
            QCOMPARE(own.calls.filter(QStringLiteral(".seek ")).last(), expected[turn]);
            // The eighth release ends the fade-in, so no further 52 ms wait is expected after it.
            // The turn lasts 416 + 4100 + 480 = 4996 ms.
            for (int i = 0; i < 8; ++i) QVERIFY(pauses(o)->releaseNext() && (i == 7 || waitPending(o, {52})));
            QVERIFY(waitPending(o, {4100}));
            QVERIFY(pauses(o)->releaseNext());
            for (int i = 0; i < 8; ++i) {
                QVERIFY(waitPending(o, {60}));
                QVERIFY(pauses(o)->releaseNext());
            }
        }
        QCOMPARE(own.calls.filter(QStringLiteral(".seek ")), expected);
    }

    void mutingDuringAFadeStopsAtOnceAndUnmutingStartsOver() {
        Open o(Json{{"canciones", Json::array({song(1, "Uno"), song(2, "Dos")})}});
        QVERIFY(openOn(o, pageOf(o, QStringLiteral("TU TOP 10 DE CANCIONES"))));
        QVERIFY(waitPending(o, {52}));
        QVERIFY(pauses(o)->releaseNext());
        QVERIFY(waitPending(o, {52}));
        own.calls.clear();
        o.review->audioButton()->click();
        // The tooltip names what the next click does, not the present state.
        QCOMPARE(o.review->audioButton()->toolTip(), QStringLiteral("Activar fragmentos"));
        // The ramp ends at once (its wait is cut), the player stops, the pill goes.
        QVERIFY(waitUntil([&] { return own.calls.contains(QStringLiteral("A.stop")); }));
        QVERIFY(waitPending(o, {}));
        QVERIFY(!o.review->nowPlayingPill()->isVisible());
        // The player is stopped at its current volume, with no step down to 0 before it.
        QVERIFY(volumes().isEmpty());
        own.calls.clear();
        o.review->audioButton()->click();
        QCOMPARE(o.review->audioButton()->toolTip(), QStringLiteral("Silenciar fragmentos"));
        QVERIFY(waitPending(o, {52}));
        // Turn 0 again: the first song at 38 %.
        QCOMPARE(own.calls.filter(QStringLiteral(".seek ")), QStringList({"A.seek 66500"}));
    }

    void aPageChangeDuringAHoldEndsItWithoutAFade() {
        Open o(Json{{"canciones", Json::array({song(1, "Uno")})}});
        const int page = pageOf(o, QStringLiteral("LA QUE MÁS REPETISTE"));
        QVERIFY(openOn(o, page));
        for (int i = 0; i < 8; ++i) {
            QVERIFY(waitPending(o, {52}));
            QVERIFY(pauses(o)->releaseNext());
        }
        QVERIFY(waitPending(o, {11100}));
        own.calls.clear();
        // The next page (the top songs, one song too) takes over.
        o.review->goTo(page + 1);
        // Just one wait, the new fade-in's: the 11100 ms hold of the old page is gone as well.
        QVERIFY(waitPending(o, {52}));
        // The stop comes before the new source is loaded, so the two snippets do not overlap.
        QCOMPARE(own.calls.first(), QStringLiteral("A.stop"));
        // No fade-out of the old snippet: the only volumes are the new fade-in.
        QCOMPARE(volumes(), QStringList({"0", "0.125"}));
    }

    void aPageWithoutSongsIsSilent() {
        Open o(Json{{"canciones", Json::array({song(1, "Uno")})}});
        QVERIFY(waitPending(o, {ReviewSnippets::kFirstDelayMs}));
        QVERIFY(pauses(o)->releaseNext());  // the intro: no songs
        QVERIFY(waitUntil([&] { return own.calls.contains(QStringLiteral("A.stop")); }));
        QTest::qWait(50);
        QVERIFY(own.calls.filter(QStringLiteral("setSourceUrl")).isEmpty());
        QVERIFY(!o.review->nowPlayingPill()->isVisible());
        QVERIFY(pauses(o)->pending().isEmpty());
    }

    // Just the first row expects the review to resume playback. In the others it paused nothing,
    // or somebody resumed before it closed.
    void theMainPlaybackIsHandedOver_data() {
        QTest::addColumn<bool>("playing");
        QTest::addColumn<bool>("resumedMeanwhile");
        QTest::addColumn<bool>("remote");
        QTest::newRow("playing") << true << false << false;
        QTest::newRow("not playing") << false << false << false;
        QTest::newRow("resumed by someone else") << true << true << false;
        QTest::newRow("controlling another device") << true << false << true;
    }
    void theMainPlaybackIsHandedOver() {
        QFETCH(bool, playing);
        QFETCH(bool, resumedMeanwhile);
        QFETCH(bool, remote);
        await(pc().applyQueueLocally(songs({"2", "3"}), 0, 0, RepeatMode::none, false, 0.5, true));
        if (playing) await(pc().togglePlayPause());
        QCOMPARE(pc().isPlayingNotifier.value(), playing);
        FakeRemoteSession* r = nullptr;
        if (remote) {
            auto session = std::make_unique<FakeRemoteSession>();
            // The service takes ownership below; r stays usable until cleanup() removes the
            // instance.
            r = session.get();
            RemotePlaybackService::setInstance(std::move(session));
        }
        rig.engine->ops.clear();
        {
            Open o(Json{{"canciones", Json::array({song(1, "Uno")})}});
            QVERIFY(waitPending(o, {ReviewSnippets::kFirstDelayMs}));
            const bool paused = playing && !remote;
            QCOMPARE(o.review->snippets()->pausedMainPlayback(), paused);
            QCOMPARE(rig.engine->isPlaying, playing && !paused);
            // Toggles from outside the review. If the review toggled again on closing, it would
            // pause what was just resumed.
            if (resumedMeanwhile) await(pc().togglePlayPause());
            rig.engine->ops.clear();
            o.review->closeButton()->click();
            QVERIFY(waitUntil([&] { return o.frame.nav()->depth() == 1; }));
            // The close may leave work in the event queue; it has to be done before the engine's
            // operations are compared.
            QVERIFY(drainPostedEvents());
            const bool resumes = paused && !resumedMeanwhile;
            QCOMPARE(rig.engine->ops, resumes ? QStringList({"togglePlayPause"}) : QStringList());
            QCOMPARE(rig.engine->isPlaying, playing);
        }
        if (r) QCOMPARE(r->commands, QStringList());
    }
};

QTEST_MAIN(TestReviewSnippets)
#include "tst_review_snippets.moc"
