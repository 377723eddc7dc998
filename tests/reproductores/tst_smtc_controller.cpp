// The system media controls: what is handed to the bridge (metadata rules,
// timelines, play state), the buttons, a missing bridge, and the real bridge
// library speaking MPRIS2 on a private session bus, driven by playerctl.
#include "reproductores/smtc_controller.h"
#include "support/event_barrier.h"
#include "support/playback_fixtures.h"
#include "support/playback_rig.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

using namespace playback_fixtures;

namespace {
// Takes the bridge's place and logs what the controller hands over. create() adds to both lists,
// so first() is what the controls were created with and last() is the newest state. The controller
// takes ownership; a test's plain pointer to it is good until the next resetForTests().
class RecordingBridge : public MediaControlsBridge {
public:
    // Returned by initialize(); empty means success.
    QString initError;
    // Names of the calls in order, so a test can also show that a call was not made.
    QStringList calls;
    QList<MediaControlsMetadata> metadata;
    QList<MediaControlsTimeline> timelines;
    // The handler the controller passed to create(). Calling it plays the part of a button press
    // in the system's controls; it is empty until create() has run.
    std::function<void(MediaControlsButton)> press;
    bool disabled = false;

    QString initialize() override { return initError; }
    bool create(const MediaControlsMetadata& m, const MediaControlsTimeline& t,
                std::function<void(MediaControlsButton)> onButton, QString*) override {
        calls << QStringLiteral("create");
        metadata << m;
        timelines << t;
        press = std::move(onButton);
        return true;
    }
    void updateMetadata(const MediaControlsMetadata& m) override {
        calls << QStringLiteral("metadata");
        metadata << m;
    }
    void updateTimeline(const MediaControlsTimeline& t) override {
        calls << QStringLiteral("timeline");
        timelines << t;
    }
    void setPlaying(bool playing) override { calls << (playing ? QStringLiteral("playing") : QStringLiteral("paused")); }
    void disable() override {
        calls << QStringLiteral("disable");
        disabled = true;
    }
};

// Counts the Seeked signals a listener on the bus receives.
class SeekedCounter : public QObject {
    Q_OBJECT
public:
    // Read after the event loop has run, because the bus delivers signals through it.
    int seeks = 0;
public Q_SLOTS:
    // Found by name through SLOT(), so the name and argument type must match that text. The 64-bit
    // argument is the new position MPRIS sends with the signal.
    void seeked(qlonglong) { ++seeks; }
};

// Sets all display fields, replacing whatever song() put there. A missing value and an empty
// string are different inputs here, and the metadata rules treat them differently. The duration is
// in milliseconds.
SongPtr described(const QString& id, std::optional<QString> artist, std::optional<QString> album,
                  std::optional<QString> thumb, std::optional<QString> thumbOffline, std::optional<qint64> duration) {
    SongPtr s = song(id);
    s->title = QStringLiteral("Título ") + id;
    s->artist = artist;
    s->album = album;
    s->thumb = thumb;
    s->thumbOffline = thumbOffline;
    s->duration = duration;
    return s;
}
}  // namespace

// Three kinds of test share this fixture: pure metadata rules, the controller on a
// RecordingBridge, and the real bridge seen from outside over D-Bus. The private bus lives for the
// whole run, while the controller and the playback rig are made anew for each test.
class TestSmtcController : public QObject {
    Q_OBJECT
    PlaybackRig rig;
    // Borrowed from the rig, and valid between init() and cleanup().
    RecordingEngine* engine = nullptr;
    QProcess busDaemon;
    // Handed to the playerctl processes and to the test's own listener, so they meet the client on
    // the same bus.
    QString busAddress;

    PlaybackController& c() { return PlaybackController::instance(); }
    // Makes new Song objects at each call. Tests keep one list in q and compare the current song
    // with its entries, not with those of a second call.
    SongList album() {
        return {described("1", QStringLiteral("Ana"), QStringLiteral("Mar"), std::nullopt, std::nullopt, 200000),
                described("2", QStringLiteral("Bea"), QStringLiteral("Sol"), std::nullopt, std::nullopt, 180000),
                described("3", QStringLiteral("Cris"), QStringLiteral("Luna"), std::nullopt, std::nullopt, 150000)};
    }

    // Runs playerctl against the private bus while this process keeps
    // answering on it.
    QString playerctl(const QStringList& args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
        p.setProcessEnvironment(env);
        // Made before the start, so the finish cannot be missed. Its wait() runs the event loop;
        // QProcess::waitForFinished() would block it, and the questions playerctl asks this very
        // process would stay unanswered until the timeout.
        QSignalSpy done(&p, &QProcess::finished);
        p.start(QStringLiteral("playerctl"), args);
        // Text that no test expects, so a hanging command shows up as a failed comparison and not
        // as an empty answer.
        if (!done.wait(20000)) return QStringLiteral("<no answer>");
        // Standard output only. A command that fails with a message on the error stream gives an
        // empty string here.
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

private Q_SLOTS:
    void initTestCase() {
        TestEnv::server();
        // A bus of this test's own, so no other client in the test run
        // answers under the same name; set before the first use of the bus.
        busDaemon.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1"});
        QVERIFY(busDaemon.waitForStarted());
        // The daemon prints its address as one line. Waiting for the whole line keeps a
        // half-written address from being read.
        QVERIFY(waitUntil([this] { return busDaemon.canReadLine(); }, 10000));
        busAddress = QString::fromUtf8(busDaemon.readLine()).trimmed();
        QVERIFY(!busAddress.isEmpty());
        qputenv("DBUS_SESSION_BUS_ADDRESS", busAddress.toUtf8());
    }
    // The controller lets go of its controls while the bus is still running.
    void cleanupTestCase() {
        SMTCController::resetForTests();
        busDaemon.kill();
        // Destroying a QProcess whose program still runs gives a warning and blocks, so the end is
        // awaited here.
        busDaemon.waitForFinished();
    }
    void init() {
        TestEnv::resetAll();
        SMTCController::resetForTests();
        QVERIFY(rig.setUp());
        engine = rig.engine;
    }
    // The controller goes before the rig because it follows the playback that the rig takes down.
    void cleanup() {
        SMTCController::resetForTests();
        rig.tearDown();
        engine = nullptr;
    }

    void metadataRules_data() {
        QTest::addColumn<SongPtr>("current");
        QTest::addColumn<QStringList>("shown");  // title, artist, album, album artist, thumbnail or "-"
        QTest::newRow("no song") << SongPtr() << QStringList{"Vexa Rodiz", "Desconocido", "", "Desconocido", "-"};
        // An empty artist and a missing one both show as "Desconocido", but the album artist
        // differs: it stays empty for the first and becomes "Desconocido" for the second.
        QTest::newRow("empty artist")
            << described("1", QString(), std::nullopt, std::nullopt, std::nullopt, 1000)
            << QStringList{"Título 1", "Desconocido", "", "", "-"};
        QTest::newRow("no artist") << described("1", std::nullopt, QStringLiteral("Mar"), std::nullopt, std::nullopt, 1000)
                                   << QStringList{"Título 1", "Desconocido", "Mar", "Desconocido", "-"};
        // The cover URL is an empty string, not a missing value, and still counts as none, so the
        // downloaded file is used.
        QTest::newRow("downloaded cover only")
            << described("1", QStringLiteral("Ana"), std::nullopt, QString(), QStringLiteral("/datos/covers/1.jpg"), 1000)
            << QStringList{"Título 1", "Ana", "", "Ana", "/datos/covers/1.jpg"};
        QTest::newRow("cover URL first")
            << described("1", QStringLiteral("Ana"), std::nullopt, QStringLiteral("https://x.test/1.jpg"),
                         QStringLiteral("/datos/covers/1.jpg"), 1000)
            << QStringList{"Título 1", "Ana", "", "Ana", "https://x.test/1.jpg"};
    }
    void metadataRules() {
        QFETCH(SongPtr, current);
        QFETCH(QStringList, shown);
        const MediaControlsMetadata m = SMTCController::metadataFor(current);
        QCOMPARE((QStringList{m.title, m.artist, m.album, m.albumArtist, m.thumbnail.value_or("-")}), shown);
        // An empty title falls back to the same name as no song at all. The row without a song has
        // nothing to clear, hence the check.
        if (current) current->title.clear();
        if (current) QCOMPARE(SMTCController::metadataFor(current).title, QStringLiteral("Vexa Rodiz"));
    }

    void startsFromNoSongAndFollowsPlayback() {
        auto bridge = std::make_unique<RecordingBridge>();
        // Kept before the move; the controller owns the bridge afterwards.
        RecordingBridge* b = bridge.get();
        SMTCController::resetForTests(std::move(bridge));
        QCOMPARE(await(SMTCController::instance().init()), QString());
        // Exactly one call: starting without a song creates the controls and sends no separate
        // metadata, timeline or play state.
        QCOMPARE(b->calls, QStringList{"create"});
        QCOMPARE(b->metadata.first(), SMTCController::metadataFor(nullptr));
        // All fields at their defaults except the seek limit, which is 0 because there is nothing
        // to seek in.
        MediaControlsTimeline empty;
        empty.maxSeekMs = 0;
        QCOMPARE(b->timelines.first(), empty);

        const SongList q = album();
        await(c().playSong(q[0], 0, q));
        QCOMPARE(b->metadata.last().title, QStringLiteral("Título 1"));
        QCOMPARE(b->timelines.last().endMs, 200000);
        QVERIFY(b->calls.contains("playing"));

        // A song without a length: 1 ms at the change, 0 in the position updates.
        SongPtr bare = described("9", QStringLiteral("Ana"), std::nullopt, std::nullopt, std::nullopt, std::nullopt);
        // Emptied so that last() below can only be a timeline sent after the song change.
        b->timelines.clear();
        // Set straight on the notifier, with no playback behind it: the media controls follow the
        // controller's notifiers, so that is enough to reach them.
        c().currentSongNotifier.setValue(bare);
        QCOMPARE(b->timelines.last().endMs, 1);
        c().positionNotifier.setValue(4321);
        QCOMPARE(b->timelines.last().endMs, 0);
        QCOMPARE(b->timelines.last().positionMs, 4321);
    }

    void buttonsDriveTheController() {
        auto bridge = std::make_unique<RecordingBridge>();
        RecordingBridge* b = bridge.get();
        SMTCController::resetForTests(std::move(bridge));
        QCOMPARE(await(SMTCController::instance().init()), QString());
        const SongList q = album();
        await(c().playSong(q[0], 0, q));

        b->press(MediaControlsButton::pause);
        // A press returns before the controller has finished acting on it, so the results are
        // waited for.
        QVERIFY(waitUntil([this] { return !engine->isPlaying; }));
        b->press(MediaControlsButton::play);
        QVERIFY(waitUntil([this] { return engine->isPlaying; }));
        b->press(MediaControlsButton::next);
        QVERIFY(waitUntil([this, q] { return c().currentSongNotifier.value() == q[1]; }));
        b->press(MediaControlsButton::previous);
        QVERIFY(waitUntil([this, q] { return c().currentSongNotifier.value() == q[0]; }));
        // Buttons without an action here must leave the engine's log untouched and the controls
        // enabled.
        const QStringList before = engine->ops;
        b->press(MediaControlsButton::fastForward);
        b->press(MediaControlsButton::record);
        QCOMPARE(engine->ops, before);
        QVERIFY(!b->disabled);
    }

    // Having no controls is a normal state, not a failure of the player: init() reports the reason
    // as text, hasControls() is false, and nothing is created on the bridge.
    void missingBridgeLeavesNoControls() {
        auto bridge = std::make_unique<RecordingBridge>();
        bridge->initError = QStringLiteral("sin puente");
        RecordingBridge* b = bridge.get();
        SMTCController::resetForTests(std::move(bridge));
        QCOMPARE(await(SMTCController::instance().init()), QStringLiteral("sin puente"));
        QVERIFY(!SMTCController::instance().hasControls());
        QVERIFY(b->calls.isEmpty());

        // The native loader with no library there.
        SMTCController::resetForTests(MediaControlsBridge::native(TestEnv::dir() + QStringLiteral("/no_bridge")));
        const QString error = await(SMTCController::instance().init());
        // Only the start is compared, since the rest of the message may depend on the system's
        // loader.
        QVERIFY2(error.startsWith(QStringLiteral("no se pudo cargar el puente de controles multimedia")), qPrintable(error));
        const SongList q = album();
        await(c().playSong(q[0], 0, q));  // playback goes on without controls
        QVERIFY(engine->isPlaying);
    }

    void playerctlSeesAndDrivesTheClient() {
        if (QStandardPaths::findExecutable(QStringLiteral("playerctl")).isEmpty())
            QSKIP("playerctl is not installed (scripts/setup installs it)");
        SMTCController::resetForTests();  // the real bridge library next to this program
        QCOMPARE(await(SMTCController::instance().init()), QString());
        QVERIFY(SMTCController::instance().hasControls());
        // Exact, not just contained: the client is the one player on this bus.
        QCOMPARE(playerctl({"-l"}), QStringLiteral("vexa"));

        const SongList q = album();
        await(c().playSong(q[0], 0, q));
        // One command returns three fields, so title, artist and album come from the same answer.
        const QStringList format{"-p", "vexa", "metadata", "--format", "{{title}}|{{artist}}|{{album}}"};
        QCOMPARE(playerctl(format), QStringLiteral("Título 1|Ana|Mar"));
        QCOMPARE(playerctl({"-p", "vexa", "status"}), QStringLiteral("Playing"));

        playerctl({"-p", "vexa", "play-pause"});
        // The engine's state is awaited before the status is asked, because playerctl may return
        // before the command has taken effect.
        QVERIFY(waitUntil([this] { return !engine->isPlaying; }));
        QCOMPARE(playerctl({"-p", "vexa", "status"}), QStringLiteral("Paused"));
        playerctl({"-p", "vexa", "play-pause"});
        QVERIFY(waitUntil([this] { return engine->isPlaying; }));

        playerctl({"-p", "vexa", "next"});
        QVERIFY(waitUntil([this, q] { return c().currentSongNotifier.value() == q[1]; }));
        QCOMPARE(playerctl(format), QStringLiteral("Título 2|Bea|Sol"));
        playerctl({"-p", "vexa", "previous"});
        QVERIFY(waitUntil([this, q] { return c().currentSongNotifier.value() == q[0]; }));
        QCOMPARE(playerctl(format), QStringLiteral("Título 1|Ana|Mar"));

        // Stop pauses and goes back to the start; the player stays on the bus.
        playerctl({"-p", "vexa", "stop"});
        QVERIFY(waitUntil([this] { return !engine->isPlaying; }));
        // The engine is just as silent when paused; the status is what tells a stop from a pause.
        QCOMPARE(playerctl({"-p", "vexa", "status"}), QStringLiteral("Stopped"));
        QVERIFY(playerctl({"-l"}).contains(QLatin1String("vexa")));
        playerctl({"-p", "vexa", "play"});
        QVERIFY(waitUntil([this] { return engine->isPlaying; }));
        QCOMPARE(playerctl({"-p", "vexa", "status"}), QStringLiteral("Playing"));
    }

    // Seeked tells listeners of a jump, not of playback going on: a song
    // that plays on past the length its catalogue entry gave (here 3 s)
    // sends none with each position report, as it sent ten a second to
    // every listener on the bus; a real jump still sends one.
    void playingPastTheCataloguedLengthIsNoSeek() {
        SMTCController::resetForTests();
        QCOMPARE(await(SMTCController::instance().init()), QString());
        QVERIFY(SMTCController::instance().hasControls());
        // A connection of its own next to the one the client uses, so the signals really travel
        // over the bus.
        QDBusConnection listener = QDBusConnection::connectToBus(busAddress, QStringLiteral("seeked-listener"));
        QVERIFY(listener.isConnected());
        SeekedCounter counter;
        // The empty service name accepts the signal from whichever sender, so the client's bus
        // name need not be known.
        QVERIFY(listener.connect(QString(), QStringLiteral("/org/mpris/MediaPlayer2"), QStringLiteral("org.mpris.MediaPlayer2.Player"),
                                 QStringLiteral("Seeked"), &counter, SLOT(seeked(qlonglong))));
        const SongList q{described("1", QStringLiteral("Ana"), QStringLiteral("Mar"), std::nullopt, std::nullopt, 3000)};
        await(c().playSong(q[0], 0, q));
        QVERIFY(engine->isPlaying);
        // Sixty reports 100 ms apart. The first thirty reach the catalogue length of 3000 ms and
        // the other thirty run past it, up to 6000.
        for (qint64 at = 100; at <= 6000; at += 100) {
            engine->active()->firePosition(at);
            // Work posted by one report is done before the next one comes, so reports are not
            // lumped together into a single change.
            drainPostedEvents();
        }
        // A round trip on the listener's connection: every signal sent
        // before it has arrived.
        QCOMPARE(listener.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.DBus")).value(), true);
        // Signals that have reached the connection still need the event loop to get to the slot;
        // without this the zero below could be read too early.
        QCoreApplication::processEvents();
        QCOMPARE(counter.seeks, 0);
        // From 6000 back to 1000 is a real jump. It also proves that the listener works, without
        // which the zero above would mean little.
        engine->active()->firePosition(1000);
        drainPostedEvents();
        QVERIFY(waitUntil([&] { return counter.seeks == 1; }));
        // Qt keeps a named connection until it is dropped by name.
        QDBusConnection::disconnectFromBus(QStringLiteral("seeked-listener"));
    }

    // Each playerctl command as MPRIS defines it: play and pause only start
    // or pause, play-pause toggles, stop pauses at the start and keeps the
    // player, position reads and moves the playback.
    void playerctlCommandsDoWhatTheySay() {
        if (QStandardPaths::findExecutable(QStringLiteral("playerctl")).isEmpty())
            QSKIP("playerctl is not installed (scripts/setup installs it)");
        SMTCController::resetForTests();
        QCOMPARE(await(SMTCController::instance().init()), QString());
        const SongList q = album();
        await(c().playSong(q[0], 0, q));
        QVERIFY(engine->isPlaying);
        // Pausing and resuming both reach the engine as togglePlayPause, so this count tells
        // whether a command did anything, even where the play state looks the same before and
        // after.
        auto toggles = [this] { return engine->ops.count(QStringLiteral("togglePlayPause")); };
        // Addresses the client by name and then lets posted work finish, so that a command meant
        // to do nothing has had its chance to do something before the checks.
        auto run = [this](const QStringList& args) {
            const QString out = playerctl(QStringList{"-p", "vexa"} + args);
            drainPostedEvents();
            return out;
        };

        // Play while playing, pause while paused: nothing changes.
        const int before = toggles();
        run({"play"});
        QCOMPARE(toggles(), before);
        QVERIFY(engine->isPlaying);
        run({"pause"});
        QVERIFY(waitUntil([this] { return !engine->isPlaying; }));
        run({"pause"});
        // Two pauses, one toggle: the second found playback already paused. Had it toggled, the
        // music would have started again.
        QCOMPARE(toggles(), before + 1);
        QVERIFY(!engine->isPlaying);
        run({"play-pause"});
        QVERIFY(waitUntil([this] { return engine->isPlaying; }));
        run({"play-pause"});
        QVERIFY(waitUntil([this] { return !engine->isPlaying; }));
        run({"play"});
        QVERIFY(waitUntil([this] { return engine->isPlaying; }));
        // Four commands changed the state: the first pause, both play-pauses and the last play.
        // The play while playing and the pause while paused added nothing.
        QCOMPARE(toggles(), before + 4);

        // The position is where the engine is, also right after a pause.
        engine->active()->firePosition(42'345);
        run({"pause"});
        QVERIFY(waitUntil([this] { return !engine->isPlaying; }));
        // The engine reports milliseconds and playerctl prints seconds, so 42345 reads as 42.345.
        QCOMPARE(run({"position"}).toDouble(), 42.345);
        // MPRIS gives the length in microseconds: 200000 ms times 1000.
        QCOMPARE(run({"metadata", "mpris:length"}), QStringLiteral("200000000"));

        // Moving the position: absolute, then relative.
        run({"position", "100"});
        QVERIFY(waitUntil([this] { return engine->ops.contains(QStringLiteral("seek 100000")); }));
        QCOMPARE(run({"position"}).toDouble(), 100.0);
        run({"position", "10+"});
        // Relative to the position just set: 100 s plus 10 s is 110000 ms. This works only if the
        // client already reports the new position.
        QVERIFY(waitUntil([this] { return engine->ops.contains(QStringLiteral("seek 110000")); }));
        QCOMPARE(run({"position"}).toDouble(), 110.0);
        run({"position", "500-"});  // before the start: the start
        // 110 s minus 500 s would be negative, so the seek goes to 0.
        QVERIFY(waitUntil([this] { return engine->ops.contains(QStringLiteral("seek 0")); }));
        // Moving the position while paused does not start playback.
        QVERIFY(!engine->isPlaying);

        // Next and previous, and the metadata that follows them.
        const QStringList format{"metadata", "--format", "{{title}}|{{artist}}|{{album}}"};
        run({"next"});
        QVERIFY(waitUntil([this, q] { return c().currentSongNotifier.value() == q[1]; }));
        QCOMPARE(run(format), QStringLiteral("Título 2|Bea|Sol"));
        run({"previous"});
        QVERIFY(waitUntil([this, q] { return c().currentSongNotifier.value() == q[0]; }));
        QCOMPARE(run(format), QStringLiteral("Título 1|Ana|Mar"));

        // Stop while playing: paused at the start, still on the bus.
        run({"play"});
        QVERIFY(waitUntil([this] { return engine->isPlaying; }));
        // The log still holds the "seek 0" of the relative move above, which would satisfy the
        // wait below without the stop having done anything.
        engine->ops.clear();
        run({"stop"});
        QVERIFY(waitUntil([this] { return !engine->isPlaying; }));
        // Pausing and going back to the start are two separate engine calls, so each is waited
        // for.
        QVERIFY(waitUntil([this] { return engine->ops.contains(QStringLiteral("seek 0")); }));
        QCOMPARE(run({"status"}), QStringLiteral("Stopped"));
        QVERIFY(SMTCController::instance().hasControls());
        QCOMPARE(playerctl({"-l"}), QStringLiteral("vexa"));
        run({"stop"});  // already stopped: nothing
        QVERIFY(!engine->isPlaying);
        // A stopped player can be started again with a plain play, without choosing a song.
        run({"play"});
        QVERIFY(waitUntil([this] { return engine->isPlaying; }));
        QCOMPARE(run({"status"}), QStringLiteral("Playing"));
    }
};

QTEST_MAIN(TestSmtcController)
#include "tst_smtc_controller.moc"
