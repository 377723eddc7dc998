#include "core/app_frame.h"
#include "core/navigator.h"
#include "platform/http.h"
#include "widgets/snack_bar_host.h"
#include "platform/preferences_store.h"
#include "platform/whole_file.h"
#include "reproductores/playback_controller.h"
#include "services/lyrics_translator.h"
#include "services/network_health_service.h"
#include "services/offline_lyrics_service.h"
#include "services/window_layout_mode_controller.h"
#include "support/log_capture.h"
#include "support/screenshots.h"
#include "support/test_env.h"
#include "theme/app_colors.h"
#include "utils/app_directories.h"
#include "widgets/karaoke_lyric_text.h"
#include "widgets/synced_lyrics_view.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QScopeGuard>
#include <QToolButton>

Q_DECLARE_METATYPE(std::optional<double>)

namespace {
// Line times are in seconds, with std::nullopt for a missing one, while the positions they are
// compared with are in milliseconds: timed(10, 12) covers positions from 10000 up to, but not
// including, 12000.
LyricLine timed(std::optional<double> start, std::optional<double> end, QString text = QStringLiteral("línea")) {
    LyricLine l;
    l.start = start;
    l.end = end;
    l.text = std::move(text);
    return l;
}

// The hooks of a test: the song and position are the test's, the fetch
// answers what the test queued (or the stand-in's answer through the real
// call), seeks are recorded.
struct Rig {
    SongPtr song;
    // Playback position in milliseconds. Changing it has no effect on the view until
    // refreshPosition() is called.
    qint64 position = 0;
    QList<qint64> seeks;
    // What the queued fetch answers. Left unset, the fetch answers std::nullopt.
    std::optional<Json> reply;
    // Must be set before hooks() runs, because the choice between the real call and the queued
    // reply is made there once.
    bool useServer = false;
    LyricsTranslatorPtr translator = HttpLyricsTranslator::create();

    // The lambdas hold a pointer to this rig, so the rig must outlive every state built from its
    // hooks and must not be moved meanwhile; the tests declare it first for that reason. In
    // return, a later change to song or position is seen at the next call without making new
    // hooks.
    LyricsPanelHooks hooks() {
        LyricsPanelHooks h = LyricsPanelHooks::defaults();
        h.currentSong = [this] { return song; };
        h.position = [this] { return position; };
        h.onSeek = [this](qint64 ms) { seeks << ms; };
        if (!useServer)
            h.fetch = [this](QString) -> QCoro::Task<std::optional<Json>> {
                // The reply is read when the fetch runs, not when the hooks are made, so a test
                // can put another answer in place between two fetches.
                const std::optional<Json> copy = reply;
                co_return copy;
            };
        // The state works with the rig's own translator, which lets a test read that translator's
        // counters afterwards.
        h.translator = translator;
        return h;
    }
};

// Builds n lines that start every `step` seconds and end half a second before the next start, so
// there is a gap after each one. With the default step, index 20 runs from 100 s to 104.5 s and
// its text is "línea 21", because the texts count from 1.
Json linesMap(int n, bool synced = true, double step = 5) {
    Json lines = Json::array();
    for (int i = 0; i < n; ++i)
        lines.push_back(Json{{"time", i * step}, {"end_time", i * step + step - 0.5},
                             {"text", "línea " + std::to_string(i + 1)}});
    return Json{{"synced", synced}, {"lines", lines}};
}

SongPtr song(const QString& id) { return Song::make(Song::Init{.id = id, .title = QStringLiteral("Canción ") + id}); }
}  // namespace

// Qt Test runs the private slots as tests and takes a slot ending in _data as the table for its
// namesake. open() stands outside the slots, so it is a plain helper and is not run as a test.
class TestSyncedLyricsView : public QObject {
    Q_OBJECT

    // A view on a state of its own rig, shown at `size`, lyrics loaded.
    std::unique_ptr<SyncedLyricsView> open(Rig& rig, QSize size, std::unique_ptr<LyricsPanelState>& state) {
        // The state goes back through the caller's pointer because the view keeps only a raw
        // pointer to it. Callers declare `state` before `view`, so the view is destroyed first and
        // does not outlive the state it reads.
        state = std::make_unique<LyricsPanelState>(rig.hooks());
        auto view = std::make_unique<SyncedLyricsView>(state.get());
        view->resize(size);
        view->show();
        // The fetch starts from the event loop; wait until it has run.
        waitUntil([&] { return state->fetchesFinished > 0 && !state->loading; });
        return view;
    }

private Q_SLOTS:
    void initTestCase() { TestEnv::server(); }
    // Runs before each row of a table as well as before each plain test. The translate variables
    // are set anew here because some tests change or remove them.
    void init() {
        TestEnv::resetAll();
        NetworkHealthService::resetForTests();
        WindowLayoutModeController::resetForTests();
        AppDirectories::setMusicDirectory(TestEnv::dir() + "/raiz");
        qputenv("VEXA_TRANSLATE_URL", (TestEnv::server().baseUrl() + "/translate").toUtf8());
        qputenv("VEXA_TRANSLATE_KEY", "standin-translate-key");
    }
    // Qt Test calls this after a failed test too, so a shortened time scale or a changed key does
    // not reach the next test even when a check returned early.
    void cleanup() {
        qunsetenv("VEXA_TRANSLATE_URL");
        qunsetenv("VEXA_TRANSLATE_KEY");
        Http::setTimeScaleForTests(1.0);
    }

    // A line owns the time from its start up to, but not including, its end. So 12000 belongs to
    // index 1, since index 0 ended at 12 s, and 14500 belongs to none, between the end at 14 s and
    // the start at 15 s. A line without an end lasts until the next start, or for good when it is
    // the last.
    void activeLine_data() {
        QTest::addColumn<qint64>("pos");
        QTest::addColumn<int>("index");
        // Lines: 10-12 s, 12-14 s, (gap) 15 s without an end, 20 s without an end (last).
        QTest::newRow("before the first") << qint64(9999) << -1;
        QTest::newRow("first line's start") << qint64(10000) << 0;
        QTest::newRow("a line's end goes to the next") << qint64(12000) << 1;
        QTest::newRow("in the gap") << qint64(14500) << -1;
        QTest::newRow("no end: until the next start") << qint64(19999) << 2;
        QTest::newRow("last without end lasts") << qint64(999999) << 3;
    }
    void activeLine() {
        QFETCH(qint64, pos);
        QFETCH(int, index);
        const QList<LyricLine> lines{timed(10, 12), timed(12, 14), timed(15, std::nullopt), timed(20, std::nullopt)};
        QCOMPARE(synced_lyrics::currentLyricIndex(lines, true, pos), index);
        // The same times give no active line at any position when the lyrics are not marked as
        // synced.
        QCOMPARE(synced_lyrics::currentLyricIndex(lines, false, pos), -1);
    }

    void activeLineEdges() {
        // The last line with an end: after it nothing is active.
        const QList<LyricLine> lines{timed(1, 2), timed(3, 4)};
        QCOMPARE(synced_lyrics::currentLyricIndex(lines, true, 3999), 1);
        QCOMPARE(synced_lyrics::currentLyricIndex(lines, true, 4000), -1);
        // A first line without a start: nothing is ever active.
        QCOMPARE(synced_lyrics::currentLyricIndex({timed(std::nullopt, 2), timed(3, 4)}, true, 3500), -1);
        // An empty list gives -1 as well, so callers need no check of their own before asking.
        QCOMPARE(synced_lyrics::currentLyricIndex({}, true, 0), -1);
    }

    // `synced` is the parsed result, not the flag in the input: it needs both a true flag and line
    // times. `timed` tells whether the first parsed line has a start, which can hold while
    // `synced` is false.
    void syncedRules_data() {
        QTest::addColumn<QByteArray>("map");
        QTest::addColumn<bool>("synced");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<bool>("timed");
        // The input has the line at 2 s before the one at 1 s; the expected order a, b shows that
        // parsing sorts by time.
        QTest::newRow("synced with times") << QByteArray(R"({"synced":true,"lines":[{"time":2,"text":"b"},{"time":1,"text":"a"}]})")
                                           << true << QStringList{"a", "b"} << true;
        QTest::newRow("synced without times")
            << QByteArray(R"({"synced":true,"lines":[{"text":"a"},{"text":"b"}]})") << false << QStringList{"a", "b"} << false;
        // The flag must be a JSON boolean. The text "true" does not count, yet the line keeps its
        // start time.
        QTest::newRow("sincronizada as text")
            << QByteArray(R"({"sincronizada":"true","lineas":[{"tiempo_ms":1000,"texto":"a"}]})") << false << QStringList{"a"} << true;
        QTest::newRow("lineas, texto, tiempo_ms")
            << QByteArray(R"({"sincronizada":true,"lineas":[{"tiempo_ms":1500,"texto":"a","fin_ms":2000}]})") << true
            << QStringList{"a"} << true;
        // Two entries go: the one whose text is only spaces, and the bare 7, which is neither a
        // text nor an object. The rest of the list is still used.
        QTest::newRow("blank lines dropped")
            << QByteArray(R"({"synced":true,"lines":[{"time":1,"text":"  "},{"time":2,"text":"b"},7]})") << true
            << QStringList{"b"} << true;
        QTest::newRow("plain letra") << QByteArray(R"({"letra":" uno \n\n dos "})") << false << QStringList{"uno", "dos"} << false;
        QTest::newRow("lyrics key") << QByteArray(R"({"lyrics":"uno"})") << false << QStringList{"uno"} << false;
        QTest::newRow("empty list falls to text")
            << QByteArray(R"({"synced":true,"lines":[],"letra":"uno\ndos"})") << false << QStringList{"uno", "dos"} << false;
        QTest::newRow("list of texts") << QByteArray(R"({"lines":["uno","dos"]})") << false << QStringList{"uno", "dos"} << false;
        QTest::newRow("nothing") << QByteArray(R"({"letra":"  ","lineas":null})") << false << QStringList{} << false;
        QTest::newRow("lines wins over lineas")
            << QByteArray(R"({"lines":[{"text":"a"}],"lineas":[{"texto":"b"}]})") << false << QStringList{"a"} << false;
    }
    void syncedRules() {
        QFETCH(QByteArray, map);
        QFETCH(bool, synced);
        QFETCH(QStringList, texts);
        QFETCH(bool, timed);
        const LyricsDocument doc = synced_lyrics::parse(*json::parse(map));
        QCOMPARE(doc.synced, synced);
        QStringList got;
        for (const auto& l : doc.lines)
            got << l.text;
        QCOMPARE(got, texts);
        if (!doc.lines.isEmpty())
            QCOMPARE(doc.lines.first().start.has_value(), timed);
    }

    // Unsynced lyrics in the view: the pill, every line at full opacity,
    // nothing active or centred.
    void unsyncedShowsThePill() {
        Rig rig;
        rig.song = song("7");
        // The flag says synced but no line has a time, so the document counts as unsynced. With
        // nothing active there is nothing to centre, and lastCentredIndex stays at -1.
        rig.reply = Json{{"synced", true}, {"lines", Json::array({Json{{"text", "a"}}, Json{{"text", "b"}}})}};
        std::unique_ptr<LyricsPanelState> state;
        auto view = open(rig, {430, 800}, state);
        QVERIFY(view->unsyncedPill()->isVisible());
        QVERIFY(view->linesArea()->isVisible());
        QCOMPARE(view->linesArea()->activeIndex(), -1);
        QCOMPARE(state->lastCentredIndex, -1);
    }

    // The keys are compared in iteration order, and that order is not alphabetical, so the JSON
    // type has to keep insertion order for this to pass. Code that builds the map must therefore
    // add its keys in the order listed here.
    void savedMapKeysAndRounding() {
        // Each time is converted by itself: 12.3456 s is 12345.6 ms and becomes 12346, and 1.0625
        // s is exactly 1062.5 ms and becomes 1063. That the end lies before the start plays no
        // part in the conversion.
        LyricLine l = timed(12.3456, 1.0625, QStringLiteral("hola"));
        // The word times also sit on or near a half: 0.0015 s is 1.5 ms and becomes 2, and 2.5 ms
        // becomes 3.
        l.words = {LyricWord{QStringLiteral("ho"), 0.0005 * 3, 2.5e-3}};
        LyricLine inst = timed(std::nullopt, std::nullopt, QStringLiteral("♪"));
        inst.isInstrumental = true;
        const Json map = synced_lyrics::offlineMap({l, inst}, true);
        QStringList keys;
        for (auto it = map.begin(); it != map.end(); ++it)
            keys << QString::fromStdString(it.key());
        QCOMPARE(keys, (QStringList{"sincronizada", "letra", "lineas"}));
        QCOMPARE(map["letra"].get<std::string>(), std::string("hola\n♪"));
        const Json& first = map["lineas"][0];
        QStringList lineKeys;
        for (auto it = first.begin(); it != first.end(); ++it)
            lineKeys << QString::fromStdString(it.key());
        QCOMPARE(lineKeys, (QStringList{"tiempo_ms", "texto", "fin_ms", "tipo", "palabras"}));
        QCOMPARE(first["tiempo_ms"].get<qint64>(), 12346);
        QCOMPARE(first["fin_ms"].get<qint64>(), 1063);  // 1062.5 rounds away from zero
        QCOMPARE(first["tipo"].get<std::string>(), std::string("lyrics"));
        QCOMPARE(first["palabras"][0]["inicio_ms"].get<qint64>(), 2);
        QCOMPARE(first["palabras"][0]["fin_ms"].get<qint64>(), 3);  // 2.5 ms
        const Json& second = map["lineas"][1];
        // An untimed line keeps its time keys with null as the value instead of leaving them out.
        QVERIFY(second["tiempo_ms"].is_null());
        QVERIFY(second["fin_ms"].is_null());
        QCOMPARE(second["tipo"].get<std::string>(), std::string("instrumental"));
        QCOMPARE(synced_lyrics::roundMs(-1.0625), qint64(-1063));
    }

    // The save button writes the lines as shown (never the translation),
    // the reader gives the same lines back, and the button shows the copy.
    void saveWritesTheOfflineCopy() {
        Rig rig;
        rig.song = song("42");
        Json map = linesMap(3);
        // A start with more than millisecond precision shows what the stored copy keeps: 12.3456 s
        // is written as 12346 ms, so reading it back gives 12.346 s and not the original value.
        map["lines"][2]["time"] = 12.3456;
        map["lines"][2]["end_time"] = 13.0;
        rig.reply = map;
        std::unique_ptr<LyricsPanelState> state;
        auto view = open(rig, {430, 800}, state);
        QVERIFY(!state->savedOffline);
        QCOMPARE(view->saveButton()->toolTip(), QStringLiteral("Guardar letra sin conexión"));
        // A translation with a different first text is put in place before saving; "línea 1" in
        // the stored copy then proves that the save took the original lines.
        state->translatedLines = state->lines;
        state->translatedLines[0].text = QStringLiteral("traducida");
        QTest::mouseClick(view->saveButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return state->savedOffline; }));
        QCOMPARE(view->saveButton()->toolTip(), QStringLiteral("Letra guardada sin conexión"));
        const std::optional<Json> stored = OfflineLyricsService().load(QStringLiteral("42"));
        QVERIFY(stored);
        QCOMPARE((*stored)["songId"].get<std::string>(), std::string("42"));
        QVERIFY(stored->contains("guardadaOfflineEn"));
        QCOMPARE((*stored)["lineas"][2]["tiempo_ms"].get<qint64>(), 12346);
        const LyricsDocument back = synced_lyrics::parse(*stored);
        QCOMPARE(back.synced, true);
        QCOMPARE(back.lines.size(), 3);
        QCOMPARE(back.lines[0].text, QStringLiteral("línea 1"));
        QCOMPARE(*back.lines[2].start, 12.346);
        QCOMPARE(*back.lines[1].end, 9.5);
    }

    // In the app's frame the save shows its message; an id that cannot name
    // a file is refused, and the panel says so and shows no copy.
    void saveMessages_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("diskFull");
        QTest::newRow("saved") << "42" << true << "Letra guardada para usar sin conexión." << false;
        QTest::newRow("refused") << "../42" << false << "No se pudo guardar la letra." << false;
        QTest::newRow("disco lleno") << "42" << false << "No se pudo guardar la letra: el disco está lleno." << true;
    }
    void saveMessages() {
        QFETCH(QString, id);
        QFETCH(bool, ok);
        QFETCH(QString, message);
        QFETCH(bool, diskFull);
        if (diskFull) whole_file::setSpaceLeftForTests(0);
        // The guard is made in every row, and it runs even when a check below returns early, so
        // the simulated full disk ends with this test.
        const auto refill = qScopeGuard([] { whole_file::setSpaceLeftForTests(-1); });
        Rig rig;
        rig.song = song(id);
        rig.reply = linesMap(3);
        // Declared before the frame, so the state is still there while the frame is torn down.
        LyricsPanelState state(rig.hooks());
        AppFrame frame;
        frame.resize(430, 800);
        auto* view = new SyncedLyricsView(&state);
        frame.navigator()->replaceFirst(view);
        frame.show();
        QVERIFY(waitUntil([&] { return state.fetchesFinished > 0; }));
        // The spy must exist before the click, or a message shown during the click itself would go
        // unseen.
        QSignalSpy shown(frame.snackBars(), &SnackBarHost::shown);
        QTest::mouseClick(view->saveButton(), Qt::LeftButton);
        // wait() reports only a signal that arrives after it is called, so the count is looked at
        // first for a message that has already been shown.
        QVERIFY(shown.count() > 0 || shown.wait());
        QCOMPARE(frame.snackBars()->currentText(), message);
        QCOMPARE(state.savedOffline, ok);
        QCOMPARE(OfflineLyricsService().exists(id), ok);
    }

    // A line start of 12.3456 s seeks to 12345 ms; an untimed line ignores taps.
    void tapSeeks() {
        Rig rig;
        rig.song = song("3");
        rig.reply = Json{{"synced", true},
                         {"lines", Json::array({Json{{"time", 12.3456}, {"text", "primera"}},
                                                Json{{"text", "sin tiempo"}}})}};
        std::unique_ptr<LyricsPanelState> state;
        auto view = open(rig, {430, 900}, state);
        LyricsLinesArea* area = view->linesArea();
        QTest::mouseClick(area->viewport(), Qt::LeftButton, {}, area->lineRect(0).center().toPoint());
        // A seek cuts the fraction off, so 12345.6 ms gives 12345, whereas saving the same time
        // rounds it to 12346.
        QCOMPARE(rig.seeks, (QList<qint64>{12345}));
        QTest::mouseClick(area->viewport(), Qt::LeftButton, {}, area->lineRect(1).center().toPoint());
        QCOMPARE(rig.seeks.size(), 1);
    }

    // Nothing of the lyrics ticks while it cannot be seen: the loading
    // indicator stops once the lyrics are in, and an instrumental line's
    // bars move only while the view is shown (a paused song on the home
    // wakes the process only for what is on screen).
    void animationsRunOnlyWhileShown() {
        Rig rig;
        rig.song = song("4");
        rig.reply = Json{{"synced", true},
                         {"lines", Json::array({Json{{"time", 1.0}, {"text", "primera"}},
                                                Json{{"time", 8.0}, {"text", "(instrumental)"}, {"type", "instrumental"}},
                                                Json{{"time", 20.0}, {"text", "última"}}})}};
        std::unique_ptr<LyricsPanelState> state;
        auto view = open(rig, {430, 900}, state);
        LyricsLinesArea* area = view->linesArea();
        QVERIFY(std::any_of(state->lines.begin(), state->lines.end(), [](const LyricLine& l) { return l.isInstrumental; }));
        const auto indicators = view->findChildren<InstrumentalLyricIndicator*>();
        QVERIFY(!indicators.isEmpty());
        // The stand-alone indicators inside the view are hidden and at rest once the lyrics are
        // loaded. The bars of an instrumental line in the list are asked for separately, through
        // barsMoving().
        for (InstrumentalLyricIndicator* ind : indicators) {
            QVERIFY(!ind->isVisible());
            QVERIFY(!ind->moving());
        }
        // The rig's position is 0, ahead of the first line at 1 s, so the bars move although the
        // instrumental line is not the active one.
        QVERIFY(area->barsMoving());
        view->hide();
        QVERIFY(!area->barsMoving());
        view->show();
        QVERIFY(area->barsMoving());
        // An indicator of its own moves while shown, not before nor after.
        InstrumentalLyricIndicator ind(true, AppColors::primary, QStringLiteral("Instrumental"));
        QVERIFY(!ind.moving());
        ind.show();
        QVERIFY(ind.moving());
        ind.hide();
        QVERIFY(!ind.moving());
    }

    // For ten lines the limit is 700 px, which is 70 px a line, and it doubles to 1400 px with
    // translations. A height equal to the limit still scrolls; one pixel more and the lines are
    // laid out centred.
    void layoutSwitch_data() {
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("translated");
        QTest::addColumn<bool>("scrolling");
        QTest::newRow("700 scrolls") << 700 << false << true;
        QTest::newRow("701 centred") << 701 << false << false;
        QTest::newRow("1400 with translations scrolls") << 1400 << true << true;
        QTest::newRow("1401 with translations centred") << 1401 << true << false;
    }
    void layoutSwitch() {
        QFETCH(int, height);
        QFETCH(bool, translated);
        QFETCH(bool, scrolling);
        QCOMPARE(synced_lyrics::usesScrollingList(10, height, translated), scrolling);
        Rig rig;
        rig.song = song("11");
        rig.reply = linesMap(10);
        std::unique_ptr<LyricsPanelState> state;
        // The toolbar takes its height from the view, so it is added here to leave the list a
        // viewport of exactly `height`; one pixel off would change the outcome of a row.
        auto view = open(rig, {430, height + SyncedLyricsView::kToolbarHeight}, state);
        if (translated) {
            state->translatedLines = state->lines;
            state->showTranslation = true;
            // Writing the fields directly notifies nobody, so the signal is sent by hand to make
            // the view lay itself out again.
            Q_EMIT state->changed();
        }
        QCOMPARE(view->linesArea()->viewport()->height(), height);
        QCOMPARE(view->linesArea()->scrolling(), scrolling);
    }

    // The shape is decided before the width: 360 x 300 is wider than it is high and gets the
    // landscape sizes, even though it is narrower than 380. Equal sides count as portrait. Only in
    // portrait does the width matter, with the smaller set below 380.
    void fontSizes_data() {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<double>("line");
        QTest::addColumn<double>("active");
        QTest::addColumn<double>("translation");
        QTest::addColumn<double>("activeTranslation");
        QTest::newRow("landscape") << QSize(1280, 720) << 18.0 << 40.0 << 16.0 << 24.0;
        QTest::newRow("narrow landscape") << QSize(360, 300) << 18.0 << 40.0 << 16.0 << 24.0;
        QTest::newRow("portrait 379") << QSize(379, 800) << 12.0 << 18.0 << 9.0 << 12.0;
        QTest::newRow("portrait 380") << QSize(380, 800) << 14.0 << 28.0 << 10.0 << 14.0;
        QTest::newRow("square is portrait") << QSize(500, 500) << 14.0 << 28.0 << 10.0 << 14.0;
    }
    void fontSizes() {
        QFETCH(QSize, screen);
        QFETCH(double, line);
        QFETCH(double, active);
        QFETCH(double, translation);
        QFETCH(double, activeTranslation);
        QCOMPARE(synced_lyrics::fontSizes(screen), (synced_lyrics::FontSizes{line, active, translation, activeTranslation}));
    }

    // The active line follows the position and is centred in the list.
    void activeLineIsCentred() {
        Rig rig;
        rig.song = song("9");
        rig.reply = linesMap(40);
        std::unique_ptr<LyricsPanelState> state;
        auto view = open(rig, {430, 600}, state);
        LyricsLinesArea* area = view->linesArea();
        QVERIFY(area->scrolling());
        // Index 20 starts at 20 * 5000 = 100000 ms, so this is 100 ms into that line.
        rig.position = 20 * 5000 + 100;
        view->refreshPosition();
        QCOMPARE(area->activeIndex(), 20);
        QCOMPARE(state->lastCentredIndex, 20);
        QSignalSpy done(&area->scrollAnimation(), &QAbstractAnimation::finished);
        // The line's rectangle is measured only after the scroll has finished, since it is still
        // on its way to the middle until then.
        QVERIFY(done.wait());
        const QRectF r = area->lineRect(20);
        QVERIFY2(qAbs(r.center().y() - area->viewport()->height() / 2.0) <= 1.0, qPrintable(QString::number(r.center().y())));
        // In the gap after the line nothing is active and nothing moves.
        rig.position = 20 * 5000 + 4600;
        // 104600 ms is past the line's end at 104500 and before the next start at 105000. The last
        // centred index stays at 20, so the list keeps its place through a gap instead of jumping
        // away.
        view->refreshPosition();
        QCOMPARE(area->activeIndex(), -1);
        QCOMPARE(state->lastCentredIndex, 20);
    }

    // The first and the last line are centred as well when they are sung:
    // the list has room above and below them, so the first one does not
    // sit pressed under the toolbar. Checked on the drawn picture too: the
    // strip under the toolbar is empty.
    void firstAndLastLinesAreCentred_data() {
        // Index 39 is the last of the 40 lines. The lower size checks that the room above the
        // first line is there in a short panel too.
        QTest::addColumn<int>("index");
        QTest::addColumn<QSize>("size");
        QTest::newRow("first, phone") << 0 << QSize(430, 600);
        QTest::newRow("last, phone") << 39 << QSize(430, 600);
        QTest::newRow("first, wide panel") << 0 << QSize(430, 330);
    }
    void firstAndLastLinesAreCentred() {
        QFETCH(int, index);
        QFETCH(QSize, size);
        Rig rig;
        rig.song = song("9");
        rig.reply = linesMap(40);
        std::unique_ptr<LyricsPanelState> state;
        auto view = open(rig, size, state);
        LyricsLinesArea* area = view->linesArea();
        QVERIFY(area->scrolling());
        // Centring starts from another line, so the list really moves.
        rig.position = 20 * 5000 + 100;
        view->refreshPosition();
        {
            // The first scroll has to end before the next one starts; otherwise its finish could
            // be taken for that of the scroll under test.
            QSignalSpy done(&area->scrollAnimation(), &QAbstractAnimation::finished);
            QVERIFY(done.wait());
        }
        rig.position = index * 5000 + 100;
        view->refreshPosition();
        QCOMPARE(area->activeIndex(), index);
        QSignalSpy done(&area->scrollAnimation(), &QAbstractAnimation::finished);
        QVERIFY(done.wait());
        const QRectF r = area->lineRect(index);
        QVERIFY2(qAbs(r.center().y() - area->viewport()->height() / 2.0) <= 1.0,
                 qPrintable(QString::number(r.center().y()) + QStringLiteral(" of ") +
                            QString::number(area->viewport()->height())));
        // Nothing is drawn in the first 20 px of the list when the first
        // line is centred (it would touch the toolbar above).
        if (index == 0) {
            const QImage img = area->viewport()->grab().toImage();
            // The grabbed image is in device pixels, so the strip is scaled: at a ratio of 2 the
            // 20 px are 40 image rows. A pixel counts as empty when it is fully transparent or has
            // the colour of the top left corner.
            const qreal dpr = img.devicePixelRatio();
            for (int y = 0; y < int(20 * dpr); ++y)
                for (int x = 0; x < img.width(); ++x)
                    QVERIFY2(qAlpha(img.pixel(x, y)) == 0 || img.pixelColor(x, y) == img.pixelColor(0, 0),
                             qPrintable(QStringLiteral("drawn at %1,%2").arg(x).arg(y)));
        }
    }

    // Through the real lyrics call against the stand-in: a song with lyrics
    // shows its synced lines; a song without shows the missing-lyrics text;
    // an id with a slash stays one path segment.
    void fetchesFromTheServer() {
        Rig rig;
        rig.useServer = true;
        rig.song = song("1");
        std::unique_ptr<LyricsPanelState> state;
        auto view = open(rig, {430, 800}, state);
        QCOMPARE(state->lines.size(), 3);
        QVERIFY(state->synced);
        QVERIFY(!view->unsyncedPill()->isVisible());
        QVERIFY(!view->emptyText()->isVisible());

        rig.song = song("5");
        view->rebuild();
        // open() already waited for the first fetch, so the second one is recognised by the count.
        // Checking `loading` alone could pass before the new fetch has begun.
        QVERIFY(waitUntil([&] { return state->fetchesFinished == 2 && !state->loading; }));
        QVERIFY(state->lines.isEmpty());
        QVERIFY(view->emptyText()->isVisible());
        QCOMPARE(view->emptyText()->text(), QStringLiteral("Letra no disponible / La canción no tiene letra."));

        rig.song = song("a/b?c");
        view->rebuild();
        QVERIFY(waitUntil([&] { return state->fetchesFinished == 3 && !state->loading; }));
        const auto reqs = TestEnv::server().requestsTo(QStringLiteral("/api/v3/canciones/a*"));
        QCOMPARE(reqs.size(), 1);
        // Without the escapes the slash would split the id into two segments and the question mark
        // would start a query, so the request would go to another path.
        QCOMPARE(reqs[0].rawPath, QByteArray("/api/v3/canciones/a%2Fb%3Fc/letra"));
    }

    // An answer for a song that is no longer current changes nothing.
    void lateLyricsForAnOldSongAreDropped() {
        Rig rig;
        rig.song = song("1");
        rig.reply = linesMap(2);
        std::unique_ptr<LyricsPanelState> state;
        auto view = open(rig, {430, 800}, state);
        QCOMPARE(state->lines.size(), 2);
        rig.song = song("2");
        view->rebuild();
        rig.reply = linesMap(5);
        await(state->_fetchLetra(QStringLiteral("1")));  // a late answer for the old song
        // The fetch that rebuild() asked for may or may not have run by now, so both no lines and
        // the new song's five are accepted here.
        QVERIFY(state->lines.isEmpty() || state->lines.size() == 5);
        QVERIFY(waitUntil([&] { return !state->loading && state->lines.size() == 5; }));
        // The reply now has one line and is fetched for song 1 while song 2 is current; the count
        // staying at five shows that it was dropped.
        rig.reply = linesMap(1);
        await(state->_fetchLetra(QStringLiteral("1")));
        QCOMPARE(state->lines.size(), 5);
    }

    // Every line answered: the translations show under the lines, with at
    // most a few requests at once.
    void translationAllAnswered() {
        Rig rig;
        rig.song = song("8");
        rig.reply = linesMap(12);
        // This thirteenth line is blank and is dropped in parsing, so twelve lines are left and
        // twelve requests are expected.
        rig.reply->at("lines").push_back(Json{{"time", 100}, {"text", "   "}});
        std::unique_ptr<LyricsPanelState> state;
        auto view = open(rig, {430, 800}, state);
        QCOMPARE(state->lines.size(), 12);
        QTest::mouseClick(view->translateButton(), Qt::LeftButton);
        // Checked straight after the click, with no wait: the state and the spinner must change
        // within the click itself.
        QVERIFY(state->translating);
        QVERIFY(view->spinner()->isVisible());
        QVERIFY(waitUntil([&] { return !state->translating; }));
        QVERIFY(state->showTranslation);
        QCOMPARE(state->translatedLines.size(), 12);
        QCOMPARE(state->translatedLines[3].text, QStringLiteral("[es] línea 4"));
        // Only the text is replaced; a translated line keeps the start of its original, so both
        // stay in step with the song.
        QCOMPARE(state->translatedLines[3].start, state->lines[3].start);
        QCOMPARE(TestEnv::server().requestsTo(QStringLiteral("/translate")).size(), 12);
        auto* http = static_cast<HttpLyricsTranslator*>(rig.translator.get());
        // At least two at once shows that the lines are not sent strictly one after another; the
        // next check holds the upper limit.
        QVERIFY(http->highestInFlight() >= 2);
        QVERIFY(http->highestInFlight() <= HttpLyricsTranslator::kMaxInFlight);
        const auto body = json::parse(TestEnv::server().requestsTo(QStringLiteral("/translate"))[0].body);
        QCOMPARE((*body)["source"].get<std::string>(), std::string("auto"));
        QCOMPARE((*body)["target"].get<std::string>(), std::string("es"));
        // Later presses only hide and show; nothing more is asked.
        QTest::mouseClick(view->translateButton(), Qt::LeftButton);
        QVERIFY(!state->showTranslation);
        QTest::mouseClick(view->translateButton(), Qt::LeftButton);
        QVERIFY(state->showTranslation);
        QCOMPARE(TestEnv::server().requestsTo(QStringLiteral("/translate")).size(), 12);
        // A new song hides and clears them.
        rig.song = song("9");
        view->rebuild();
        QVERIFY(!state->showTranslation);
        QVERIFY(state->translatedLines.isEmpty());
    }

    void translationFailureShowsNone_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("one line fails") << "fails";
        QTest::newRow("one line is late") << "late";
        QTest::newRow("wrong key") << "key";
        QTest::newRow("no endpoint configured") << "unconfigured";
    }
    void translationFailureShowsNone() {
        QFETCH(QString, how);
        Rig rig;
        rig.song = song("8");
        rig.reply = linesMap(6);
        std::unique_ptr<LyricsPanelState> state;
        auto view = open(rig, {430, 800}, state);
        StandinBehaviour b;
        // The behaviour is meant for a single request, so one bad answer among six lines is enough
        // to give up the whole translation. It is also used up by the time of the second press,
        // which can then succeed.
        b.times = 1;
        if (how == "fails") {
            b.status = 500;
            TestEnv::server().setBehaviour(QStringLiteral("/translate"), b);
        } else if (how == "late") {
            Http::setTimeScaleForTests(0.02);  // 8 s become 160 ms
            // The answer is held back for 2000 ms, well past the 160 ms that the shortened limit
            // allows.
            b.delayMs = 2000;
            TestEnv::server().setBehaviour(QStringLiteral("/translate"), b);
        } else if (how == "key") {
            qputenv("VEXA_TRANSLATE_KEY", "otra");
        } else {
            qunsetenv("VEXA_TRANSLATE_URL");
        }
        LogCapture log;
        QTest::mouseClick(view->translateButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return !state->translating; }));
        QVERIFY(!state->showTranslation);
        QVERIFY(state->translatedLines.isEmpty());
        // One press gives one log entry, however many requests were under way when it failed.
        QCOMPARE(log.startingWith(QStringLiteral("Translate error: ")).size(), 1);
        QVERIFY(!view->spinner()->isVisible());
        // The button stays usable: a later press tries again.
        Http::setTimeScaleForTests(1.0);
        // All the settings that a row may have changed are put back, whichever row this is, so the
        // second press starts from a working setup.
        qputenv("VEXA_TRANSLATE_URL", (TestEnv::server().baseUrl() + "/translate").toUtf8());
        qputenv("VEXA_TRANSLATE_KEY", "standin-translate-key");
        QTest::mouseClick(view->translateButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return !state->translating; }));
        QVERIFY(state->showTranslation);
    }

    // A translation that ends after the song changed is dropped.
    void translationForAnOldSongIsDropped() {
        Rig rig;
        rig.song = song("8");
        rig.reply = linesMap(4);
        std::unique_ptr<LyricsPanelState> state;
        auto view = open(rig, {430, 800}, state);
        StandinBehaviour b;
        // The delay keeps the translation under way while the song changes below; with quick
        // answers it might end too early to test anything.
        b.delayMs = 300;
        TestEnv::server().setBehaviour(QStringLiteral("/translate"), b);
        QTest::mouseClick(view->translateButton(), Qt::LeftButton);
        rig.song = song("9");
        view->rebuild();
        QVERIFY(waitUntil([&] { return !state->translating; }));
        QVERIFY(state->translatedLines.isEmpty());
        QVERIFY(!state->showTranslation);
    }

    void screenshot() {
        AppColors::applyPrimary(QColor(0xFF, 0x40, 0x81));
        Rig rig;
        rig.song = song("12");
        Json lines = Json::array();
        const char* texts[] = {"Bajo la luz de la ciudad", "camino sin mirar atrás", "y el eco de tu voz",
                               "me sigue a donde voy", "Instrumental", "cantando hasta el amanecer",
                               "no hay final para esta canción"};
        // Lines start every 4 s and last 3.8 s, so index 3 runs from 12.0 s to 15.8 s. Only that
        // line gets word times, each word starting 0.7 s after the one before and lasting 0.6 s.
        for (int i = 0; i < 7; ++i) {
            Json l{{"time", i * 4.0}, {"end_time", i * 4.0 + 3.8}, {"text", texts[i]}};
            if (i == 4)
                l["tipo"] = "instrumental";
            if (i == 3) {
                Json words = Json::array();
                const char* w[] = {"me", "sigue", "a", "donde", "voy"};
                for (int k = 0; k < 5; ++k)
                    words.push_back(Json{{"text", w[k]}, {"start", 12.0 + k * 0.7}, {"end", 12.0 + k * 0.7 + 0.6}});
                l["words"] = words;
            }
            lines.push_back(l);
        }
        rig.reply = Json{{"synced", true}, {"lines", lines}};
        // 13.6 s falls in the third word of index 3, which runs from 13.4 s to 14.0 s, so the
        // picture catches the line partly sung.
        rig.position = 13600;
        std::unique_ptr<LyricsPanelState> state;
        auto view = open(rig, {430, 700}, state);
        view->setStyleSheet(QStringLiteral("SyncedLyricsView { background: #090D16; }"));
        // A QWidget subclass paints a style sheet background only with this attribute set; without
        // it the pictures would lack the dark ground.
        view->setAttribute(Qt::WA_StyledBackground);
        // The translation is filled in by hand, so the second picture needs no request and no
        // waiting.
        state->translatedLines = state->lines;
        for (auto& l : state->translatedLines)
            l.text = QStringLiteral("[es] ") + l.text;
        view->refreshPosition();
        QCOMPARE(view->linesArea()->activeIndex(), 3);
        QVERIFY(!Screenshots::save(view.get(), QStringLiteral("lyrics_karaoke")).isEmpty());
        state->showTranslation = true;
        Q_EMIT state->changed();
        QVERIFY(!Screenshots::save(view.get(), QStringLiteral("lyrics_karaoke_translated")).isEmpty());
        // The primary colour is shared by the whole process, so it is put back once the pictures
        // are taken.
        AppColors::resetForTests();
    }
};

QTEST_MAIN(TestSyncedLyricsView)
#include "tst_synced_lyrics_view.moc"
