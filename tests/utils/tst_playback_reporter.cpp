// The playback reporter on the real engine with scripted players: start,
// progress every 30 s of playing and the finished event at its threshold,
// the re-sent finished event, restarts, pauses, an unknown length, and the
// account credited after a change of user.
#include "platform/clock.h"
#include "platform/http.h"
#include "platform/preferences_store.h"
#include "support/playback_fixtures.h"
#include "support/playback_rig.h"
#include "utils/playback_reporter.h"

#include <QtTest>

using namespace playback_fixtures;

namespace {
// The first send and its retries.
constexpr int kFinishedAttempts = 4;
}  // namespace

class TestPlaybackReporter : public QObject {
    Q_OBJECT
    PlaybackRig rig;
    RecordingEngine* engine = nullptr;
    QStringList events;             // "start 1 <user> @<s>", "progress ...", "finished ..."
    QList<bool> finishedAnswers;    // answers of the next finished events (true when empty)

    PlaybackController& c() { return PlaybackController::instance(); }

    PlaybackReporter::EventCall recorder(const QString& kind) {
        return [this, kind](QString songId, QString userId, qint64 durationMs, qint64 positionMs) -> QCoro::Task<bool> {
            events << QStringLiteral("%1 %2 %3 %4/%5")
                          .arg(kind, songId, userId.isEmpty() ? QStringLiteral("-") : userId)
                          .arg(positionMs / 1000)
                          .arg(durationMs / 1000);
            bool answer = true;
            if (kind == QLatin1String("finished") && !finishedAnswers.isEmpty()) answer = finishedAnswers.takeFirst();
            co_return answer;
        };
    }
    void signInAsUser(const QString& id) { PreferencesStore::instance().setString(QStringLiteral("userId"), id); }
    void play(const QString& id, qint64 durationMs) {
        const SongList q{song(id)};
        await(c().playSong(q[0], 0, q));
        QVERIFY(engine->isPlaying);
        engine->active()->fireDuration(durationMs);
        QCOMPARE(c().durationNotifier.value(), durationMs);
    }
    // One position event per second from `fromS` to `toS`, the clock moving
    // with them.
    void playThrough(int fromS, int toS) {
        for (int s = fromS; s <= toS; ++s) {
            Clock::setFixedForTests(qint64(s) * 1000 + 1'000'000);
            engine->active()->firePosition(qint64(s) * 1000);
        }
    }
    QStringList eventsOf(const QString& kind) const { return events.filter(QRegularExpression("^" + kind + " ")); }

private Q_SLOTS:
    void initTestCase() { TestEnv::server(); }
    void init() {
        TestEnv::resetAll();
        PlaybackReporter::resetForTests();
        QVERIFY(rig.setUp());
        engine = rig.engine;
        events.clear();
        finishedAnswers.clear();
        PlaybackReporter::setEventCalls({recorder("start"), recorder("progress"), recorder("finished")});
        signInAsUser(QStringLiteral("1"));
        PlaybackReporter::init(QStringLiteral("1"));
        PlaybackReporter::init(QStringLiteral("1"));  // a second call subscribes nothing more
    }
    void cleanup() {
        PlaybackReporter::resetForTests();
        PlaybackReporter::setEventCalls({});
        rig.tearDown();
        engine = nullptr;
    }

    void songStraightThrough_data() {
        QTest::addColumn<int>("lengthS");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("200 s") << 200
                               << QStringList{"start 1 1 0/200",     "progress 1 1 30/200",  "progress 1 1 60/200",
                                              "progress 1 1 90/200",  "progress 1 1 120/200", "progress 1 1 150/200",
                                              "progress 1 1 180/200", "finished 1 1 192/200"};
        QTest::newRow("20 s, finished from 14 s on") << 20 << QStringList{"start 1 1 0/20", "finished 1 1 14/20"};
        QTest::newRow("60 s") << 60
                              << QStringList{"start 1 1 0/60", "progress 1 1 30/60", "finished 1 1 52/60",
                                             "progress 1 1 60/60"};
    }
    void songStraightThrough() {
        QFETCH(int, lengthS);
        QFETCH(QStringList, expected);
        play(QStringLiteral("1"), qint64(lengthS) * 1000);
        playThrough(0, lengthS);
        QCOMPARE(events, expected);
    }

    void offlineSendsNoPresence() {
        play(QStringLiteral("1"), 200000);
        playThrough(0, 1);
        QCOMPARE(eventsOf("start"), QStringList{"start 1 1 0/200"});
        QVERIFY(NetworkHealthService::instance().setManualOfflineOnly(true));
        playThrough(2, 100);
        QCOMPARE(eventsOf("progress"), QStringList{});
    }

    void seekNearEndOfLongSongFinishes() {
        play(QStringLiteral("1"), 60000);
        playThrough(0, 1);
        Clock::setFixedForTests(1'002'000);
        engine->active()->firePosition(55000);  // 30 s reached, 5 s left
        QCOMPARE(eventsOf("finished"), QStringList{"finished 1 1 55/60"});
    }

    // A refused finished event is sent again after a pause, with the same
    // listen: not by the next position event.
    void falseFinishedIsSentAgainAfterAPause() {
        Http::setTimeScaleForTests(0.01);
        finishedAnswers = {false, true};
        play(QStringLiteral("1"), 200000);
        playThrough(0, 200);
        QCOMPARE(eventsOf("finished"), QStringList{"finished 1 1 192/200"});
        QVERIFY(waitUntil([&] { return eventsOf("finished").size() == 2; }, 5000));
        QCOMPARE(eventsOf("finished"), (QStringList{"finished 1 1 192/200", "finished 1 1 192/200"}));
        Http::setTimeScaleForTests(1.0);
    }

    // A three-second song reports its position every 100 ms and every one of
    // those qualifies: a server that refuses gets one report per play and a
    // few retries with growing pauses, never one per position event.
    void aRefusedFinishedEventIsRetriedAFewTimesOnly() {
        Http::setTimeScaleForTests(0.01);
        finishedAnswers = QList<bool>(20, false);
        play(QStringLiteral("1"), 3000);
        for (qint64 ms = 0; ms <= 3000; ms += 100) {
            Clock::setFixedForTests(1'000'000 + ms);
            engine->active()->firePosition(ms);
        }
        QCOMPARE(eventsOf("finished").size(), 1);
        QVERIFY(waitUntil([&] { return eventsOf("finished").size() == kFinishedAttempts; }, 5000));
        QTest::qWait(Http::scaled(40000));
        QCOMPARE(eventsOf("finished").size(), kFinishedAttempts);
        Http::setTimeScaleForTests(1.0);
    }

    // Offline the finished event waits for the connection, then goes once.
    void offlineTheFinishedEventWaitsForTheConnection() {
        play(QStringLiteral("1"), 20000);
        playThrough(0, 5);
        QVERIFY(NetworkHealthService::instance().setManualOfflineOnly(true));
        playThrough(6, 20);
        QVERIFY(eventsOf("finished").isEmpty());
        QTest::qWait(50);
        QVERIFY(eventsOf("finished").isEmpty());
        QVERIFY(NetworkHealthService::instance().setManualOfflineOnly(false));
        QVERIFY(waitUntil([&] { return eventsOf("finished").size() == 1; }, 5000));
        QCOMPARE(eventsOf("finished"), QStringList{"finished 1 1 14/20"});
        QTest::qWait(50);
        QCOMPARE(eventsOf("finished").size(), 1);
    }

    void restartFromBeginningIsANewPlay() {
        play(QStringLiteral("1"), 200000);
        playThrough(0, 70);
        const int starts = eventsOf("start").size();
        QCOMPARE(starts, 1);
        Clock::setFixedForTests(2'000'000);
        engine->active()->firePosition(0);  // from 1:10 back to 0:00
        QCOMPARE(eventsOf("start").size(), 2);

        // From 0:01.5 back to 0:00 is the same play.
        engine->active()->firePosition(1500);
        engine->active()->firePosition(0);
        QCOMPARE(eventsOf("start").size(), 2);
    }

    void pausedSendsNoProgress() {
        play(QStringLiteral("1"), 200000);
        playThrough(0, 20);
        await(c().togglePlayPause());
        QVERIFY(!c().isPlayingNotifier.value());
        playThrough(21, 60);  // position events while paused (a seek, say)
        QCOMPARE(eventsOf("progress").size(), 0);
        await(c().togglePlayPause());
        QVERIFY(c().isPlayingNotifier.value());
        playThrough(61, 61);
        QCOMPARE(eventsOf("progress"), QStringList{"progress 1 1 61/200"});
    }

    void unknownLengthSendsNothing() {
        const SongList q{song(QStringLiteral("1"))};
        await(c().playSong(q[0], 0, q));
        QCOMPARE(c().durationNotifier.value(), 0);
        playThrough(0, 40);
        QVERIFY(events.isEmpty());
        // Nothing was recorded either: the first event with a length is a new play.
        engine->active()->fireDuration(200000);
        playThrough(41, 41);
        QCOMPARE(events, QStringList{"start 1 1 41/200"});
    }

    void playsGoToTheAccountSignedInNow() {
        play(QStringLiteral("1"), 200000);
        playThrough(0, 5);
        // Sign-out: start and progress events wait for a user, the finished event is still sent.
        PreferencesStore::instance().remove(QStringLiteral("userId"));
        play(QStringLiteral("2"), 20000);
        playThrough(0, 14);
        // Someone else signs in, in the same process.
        signInAsUser(QStringLiteral("9"));
        play(QStringLiteral("3"), 30000);
        playThrough(0, 22);
        QCOMPARE(events, (QStringList{"start 1 1 0/200", "finished 2 - 14/20", "start 3 9 0/30", "finished 3 9 22/30"}));
    }
};

QTEST_MAIN(TestPlaybackReporter)
#include "tst_playback_reporter.moc"
