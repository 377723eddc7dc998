/*
 * Drives the seek bars the way a user would, with synthetic presses, moves and drags, and checks
 * the resulting seeks, loop points, geometry and repaints. The bars under test take their position
 * and duration from the fields passed in, while loop points and the raw play position go through
 * the shared PlaybackController. Because that controller outlives a single test, it is reset
 * together with the recorded seeks before the next one runs. Pure calculations, such as sample
 * lists, hashes and bar counts, are checked against fixed values without showing a window.
 */
#include "reproductores/playback_controller.h"
#include "support/screenshots.h"
#include "support/test_env.h"
#include "theme/app_colors.h"
#include "widgets/progress_bar.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

// Qt Test calls the private slots by name: a slot ending in _data fills the table for the slot it
// is named after, which then runs once per row and reads its columns with QFETCH. Column names and
// types must therefore match between the two.
class TestProgressBar : public QObject {
    Q_OBJECT
    QList<qint64> seeks;
    // The callback captures this and appends to seeks, so one list collects the seeks of whichever
    // bar was given it, in order of arrival.
    std::function<void(qint64)> recordSeek() {
        return [this](qint64 ms) { seeks << ms; };
    }

    // Drags `w` by dx in steps, as a finger does.
    static void drag(QWidget* w, int dx) {
        // The finger's screen positions are fixed at the press; the dot
        // moves under it as the bar rebuilds.
        const QPoint c = w->rect().center();
        // Kept in global coordinates because local ones lose their meaning once the dot has moved
        // under the finger.
        const QPointF start = w->mapToGlobal(QPointF(c));
        QTest::mousePress(w, Qt::LeftButton, {}, c);
        const int steps = 8;
        for (int i = 1; i <= steps; ++i) {
            // Computed in double so that uneven steps stay exact: dx = -100 over 8 steps moves
            // 12.5 px at a time.
            const QPointF global(start.x() + double(dx) * i / steps, start.y());
            // The local position is mapped afresh at each step, since the previous step may have
            // moved the widget. For a move, the button argument is NoButton and the held button
            // goes in the buttons argument.
            QMouseEvent move(QEvent::MouseMove, w->mapFromGlobal(global), global, Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(w, &move);
        }
        // Mapped after the last move, so the release lands at the finger's final screen position
        // and adds no further movement.
        QTest::mouseRelease(w, Qt::LeftButton, {}, w->mapFromGlobal(start + QPointF(dx, 0)).toPoint());
    }

private Q_SLOTS:
    // Qt Test runs this before each test and also before each data row, so loop points set by one
    // row cannot leak into the next.
    void init() {
        TestEnv::resetAll();
        PlaybackController::resetForTests();
        seeks.clear();
    }

    void waveformSamples_data() {
        QTest::addColumn<qint64>("seed");
        QTest::addColumn<double>("first");
        QTest::addColumn<double>("second");
        QTest::addColumn<double>("last");
        QTest::newRow("0") << qint64(0) << 0.7412975247142541 << 0.32782461144072805 << 0.8781563656494695;
        QTest::newRow("42") << qint64(42) << 0.7488789625699259 << 0.8554824571399405 << 0.3011059233090743;
        // Seeds 42 and -42 must give the same list, so the sign carries no information.
        QTest::newRow("negative is its absolute value") << qint64(-42) << 0.7488789625699259 << 0.8554824571399405
                                                        << 0.3011059233090743;
        QTest::newRow("large") << qint64(123456789) << 0.9178555493477633 << 0.7232332486054983 << 0.939993186280556;
    }
    void waveformSamples() {
        QFETCH(qint64, seed);
        QFETCH(double, first);
        QFETCH(double, second);
        QFETCH(double, last);
        const QList<double>& v = WaveformSliderTrackShape::samplesOf(seed);
        QCOMPARE(v.size(), WaveformSliderTrackShape::kSampleCount);
        // The tolerance allows only for rounding in the last digits; a change to the generator or
        // to the order of its draws would fail here.
        QVERIFY(qAbs(v[0] - first) < 1e-12);
        QVERIFY(qAbs(v[1] - second) < 1e-12);
        QVERIFY(qAbs(v[83] - last) < 1e-12);
        for (double s : v)
            QVERIFY(s >= 0.18 && s <= 1.0);
        QCOMPARE(WaveformSliderTrackShape(seed).samples(), v);
    }

    // The 129th distinct seed evicts the first one inserted; asking for the
    // evicted seed again computes the same values.
    void seedCacheEviction() {
        // The cache is static, so entries left by earlier tests would upset the exact counts
        // below.
        WaveformSliderTrackShape::clearCacheForTests();
        for (qint64 s = 1; s <= 128; ++s)
            WaveformSliderTrackShape::samplesOf(s);
        QCOMPARE(WaveformSliderTrackShape::cacheSize(), 128);
        // Taken as a separate list, so it keeps its values for the later comparison even after the
        // entry for seed 1 has been evicted.
        const QList<double> firstValues = WaveformSliderTrackShape::samplesOf(1);  // a hit changes no order
        QCOMPARE(WaveformSliderTrackShape::cacheSize(), 128);
        WaveformSliderTrackShape::samplesOf(129);
        QCOMPARE(WaveformSliderTrackShape::cacheSize(), 128);
        // Seed 1 was looked up just before 129 came in, yet it is the one to go: eviction follows
        // insertion order, not last use.
        QVERIFY(!WaveformSliderTrackShape::cacheHolds(1));
        QVERIFY(WaveformSliderTrackShape::cacheHolds(2));
        QCOMPARE(WaveformSliderTrackShape::samplesOf(1), firstValues);
        // Asking for seed 1 inserted it again into a full cache, which pushed out 2, by then the
        // oldest entry. Seed 129 is newer and stays.
        QVERIFY(!WaveformSliderTrackShape::cacheHolds(2));
        QVERIFY(WaveformSliderTrackShape::cacheHolds(129));
    }

    void sliderValue_data() {
        QTest::addColumn<qint64>("pos");
        QTest::addColumn<qint64>("dur");
        QTest::addColumn<double>("value");
        QTest::newRow("no duration") << qint64(5000) << qint64(0) << 0.0;
        QTest::newRow("half") << qint64(60000) << qint64(120000) << 0.5;
        QTest::newRow("beyond the end") << qint64(200000) << qint64(120000) << 1.0;
        QTest::newRow("negative") << qint64(-5) << qint64(120000) << 0.0;
    }
    void sliderValue() {
        QFETCH(qint64, pos);
        QFETCH(qint64, dur);
        QFETCH(double, value);
        // QCOMPARE allows doubles a relative error, which shrinks to nothing at zero, so the rows
        // expecting 0.0 need exactly 0.0.
        QCOMPARE(ProgressBar::sliderValue(pos, dur), value);
    }

    // Without a duration the left label still shows the position; a press
    // and every drag step seek; hiding the thumb gives the track the full width.
    void seekRow() {
        ProgressBar bar({.position = 65000, .duration = 0, .onSeek = recordSeek()});
        bar.resize(400, 40);
        bar.show();
        QCOMPARE(bar.elapsedLabel()->text(), QStringLiteral("01:05"));
        QCOMPARE(bar.slider()->value(), 0.0);
        // isVisible() is true only when the parents are shown too, so the bar has to be shown
        // before this check and the later one mean anything.
        QVERIFY(!bar.loopClearButton()->isVisible());
        // Fields left out of the braces fall back to their defaults, so each setFields call must
        // name everything it wants to keep, including onSeek.
        bar.setFields({.position = 0, .duration = 200000, .onSeek = recordSeek()});
        SeekSlider* s = bar.slider();
        const QRectF t = s->trackRect();
        QCOMPARE(t.left(), 16.0);
        QCOMPARE(t.height(), 4.0);
        QTest::mousePress(s, Qt::LeftButton, {}, QPoint(int(t.center().x()), s->height() / 2));
        QCOMPARE(seeks.size(), 1);
        // The press x is cut to a whole pixel, so the seek may miss the middle of 200000 by up to
        // the time one pixel covers.
        QVERIFY(qAbs(seeks[0] - 100000) <= 200000 / t.width());
        QTest::mouseMove(s, QPoint(int(t.right()) + 30, s->height() / 2));
        QCOMPARE(seeks.size(), 2);
        // 30 px past the right end of the track is held to the full duration.
        QCOMPARE(seeks[1], qint64(200000));
        QTest::mouseRelease(s, Qt::LeftButton, {}, QPoint(int(t.right()) + 30, s->height() / 2));
        QCOMPARE(seeks.size(), 2);  // no separate end-of-drag seek
        bar.setFields({.position = 0, .duration = 200000, .hideThumb = true, .showLoopClear = true, .showWaveform = true});
        QCOMPARE(s->trackRect().left(), 0.0);
        QCOMPARE(s->trackRect().width(), double(s->width()));
        QCOMPARE(s->trackRect().height(), 24.0);
        QVERIFY(bar.loopClearButton()->isVisible());
    }

    // The clear button removes both loop points.
    void clearButtonClearsTheLoop() {
        auto& pc = PlaybackController::instance();
        pc.setLoopStart(1000);
        pc.setLoopEnd(9000);
        ProgressBar bar({.position = 0, .duration = 20000, .showLoopClear = true});
        bar.resize(400, 40);
        bar.show();
        QTest::mouseClick(bar.loopClearButton(), Qt::LeftButton);
        // The notifiers hold a value that may be absent, so this tests that the point is gone, not
        // that it equals 0.
        QVERIFY(!pc.loopStartNotifier.value());
        QVERIFY(!pc.loopEndNotifier.value());
    }

    void loopPressSetsThePoints() {
        auto& pc = PlaybackController::instance();
        LoopableProgressBar bar({.position = 0, .duration = 100000, .onSeek = recordSeek()});
        // Without a loop the track starts at x = 48, so time = (x - 48) / 400 * duration.
        bar.resize(496, LoopableProgressBar::kHeight);  // U = 400 without a loop
        bar.show();
        QCOMPARE(bar.usableWidth(), 400.0);
        QVERIFY(!bar.dotA()->isVisible());
        SeekSlider* slider = bar.progressBar()->slider();
        // A long press at x = 148 sets A at a quarter of the song.
        QSignalSpy a(&pc.loopStartNotifier, &NotifierBase::changed);
        // Positions are given in the bar's coordinates, but the event goes to the slider, so they
        // have to be mapped to its own origin.
        const QPoint at = slider->mapFrom(&bar, QPoint(148, 20));
        QTest::mousePress(slider, Qt::LeftButton, {}, at);
        // The button stays down while the event loop runs, which lets the long press be
        // recognised; releasing first would make it a short press.
        QVERIFY(a.wait());
        QTest::mouseRelease(slider, Qt::LeftButton, {}, at);
        QCOMPARE(*pc.loopStartNotifier.value(), qint64(25000));
        QVERIFY(bar.dotA()->isVisible());
        QVERIFY(!bar.dotB()->isVisible());
        QVERIFY(!bar.loopSet());
        // A press while A is set sets B; the loop starts, the thumb goes and
        // the clear button comes, and the usable width shrinks by 28.
        QTest::mouseClick(slider, Qt::LeftButton, {}, slider->mapFrom(&bar, QPoint(348, 20)));
        // The press is measured with the geometry from before the loop: (348 - 48) / 400 * 100000
        // = 75000. Only afterwards does the width shrink.
        QCOMPARE(*pc.loopEndNotifier.value(), qint64(75000));
        QVERIFY(bar.loopSet());
        QVERIFY(pc.loopActiveNotifier.value());
        QVERIFY(bar.dotB()->isVisible());
        QCOMPARE(bar.usableWidth(), 372.0);
        QVERIFY(bar.progressBar()->slider()->thumbHidden());
        QVERIFY(bar.progressBar()->loopClearButton()->isVisible());
        // The slider got the presses as well.
        QVERIFY(!seeks.isEmpty());
    }

    void pressesClampToTheSong_data() {
        QTest::addColumn<int>("x");
        QTest::addColumn<qint64>("time");
        QTest::newRow("left of L") << 10 << qint64(0);
        QTest::newRow("right of L + U") << 480 << qint64(100000);
        QTest::newRow("inside") << 248 << qint64(50000);
    }
    void pressesClampToTheSong() {
        QFETCH(int, x);
        QFETCH(qint64, time);
        LoopableProgressBar bar({.position = 0, .duration = 100000});
        bar.resize(496, LoopableProgressBar::kHeight);
        // For x = 248 this gives (248 - 48) / 400 * 100000 = 50000; x = 10 and x = 480 fall
        // outside 48 to 448 and are held to the ends.
        QCOMPARE(bar.timeAt(x), time);
    }

    void dragGap_data() {
        QTest::addColumn<bool>("dragA");
        QTest::addColumn<int>("dx");
        QTest::addColumn<qint64>("a");
        QTest::addColumn<qint64>("b");
        // With 100000 ms over 400 px, one pixel is 250 ms. Moving A by 200 px would take it from
        // 25000 to 75000, so it is stopped 50 ms before B, at 49950.
        QTest::newRow("A onto B") << true << 200 << qint64(49950) << qint64(50000);
        QTest::newRow("A past B") << true << 300 << qint64(49950) << qint64(50000);
        // B would land exactly on A, at 50000 - 100 * 250 = 25000, and is held 50 ms after it. The
        // point not being dragged never moves.
        QTest::newRow("B onto A") << false << -100 << qint64(25000) << qint64(25050);
        QTest::newRow("B past A") << false << -300 << qint64(25000) << qint64(25050);
        QTest::newRow("A moved freely") << true << 40 << qint64(35000) << qint64(50000);
    }
    void dragGap() {
        QFETCH(bool, dragA);
        QFETCH(int, dx);
        QFETCH(qint64, a);
        QFETCH(qint64, b);
        auto& pc = PlaybackController::instance();
        pc.setLoopStart(25000);
        pc.setLoopEnd(50000);
        LoopableProgressBar bar({.position = 0, .duration = 100000});
        // The extra 28 px over the 496 used elsewhere make up for the room a set loop takes, which
        // keeps the scale at 250 ms per pixel.
        bar.resize(524, LoopableProgressBar::kHeight);  // loop set: L = 76, U = 400
        bar.show();
        QCOMPARE(bar.usableWidth(), 400.0);
        drag(dragA ? bar.dotA() : bar.dotB(), dx);
        QCOMPARE(*pc.loopStartNotifier.value(), a);
        QCOMPARE(*pc.loopEndNotifier.value(), b);
    }

    void noOverlayWithoutDuration() {
        PlaybackController::instance().setLoopStart(1000);
        LoopableProgressBar bar({.position = 0, .duration = 0});
        bar.resize(496, LoopableProgressBar::kHeight);
        bar.show();
        // Point A is set and the bar is shown, so the dot is hidden only because a zero duration
        // gives it no place on the track.
        QVERIFY(!bar.dotA()->isVisible());
    }

    // What a position update repaints: the raw play position moves many
    // times a second; with no loop it changes nothing the bar draws, with
    // a loop only the play head's old and new places.
    void aPositionUpdateRepaintsOnlyWhatMoved() {
        auto& pc = PlaybackController::instance();
        // Stands behind the bar and adds up the regions it is asked to paint. Qt repaints the
        // parent beneath a child that is not opaque, so a repaint of the bar shows up here.
        struct Backdrop : QWidget {
            QRegion painted;
            void paintEvent(QPaintEvent* e) override { painted += e->region(); }
        } backdrop;
        backdrop.resize(496, LoopableProgressBar::kHeight);
        auto* bar = new LoopableProgressBar({.position = 0, .duration = 100000}, &backdrop);
        bar->resize(496, LoopableProgressBar::kHeight);
        backdrop.show();
        QVERIFY(QTest::qWaitForWindowExposed(&backdrop));
        QCoreApplication::processEvents();
        // Discards the painting caused by showing the window, once the pending events have been
        // handled.
        backdrop.painted = {};
        pc.rawPositionNotifier.setValue(30000);
        // Updates are queued and painted from the event loop; without this call the region would
        // be empty whatever the bar did.
        QCoreApplication::processEvents();
        QVERIFY2(backdrop.painted.isEmpty(), "a position update without a loop repainted the bar");

        pc.setLoopStart(20000);
        pc.setLoopEnd(60000);
        QCoreApplication::processEvents();
        // L = 76, U = 372 with the loop set.
        const auto headAt = [](qint64 ms) { return QRect(int(76 + ms / 100000.0 * 372), 12, 3, 16); };
        QCoreApplication::processEvents();
        // Setting the loop points repaints the bar as well, so that has to be cleared before the
        // position moves.
        backdrop.painted = {};
        pc.rawPositionNotifier.setValue(50000);
        QCoreApplication::processEvents();
        // The raw position is still 30000 from the first half of the test, so this is the old
        // place, which must be erased. For a rectangle, QRegion::contains() is true on any
        // overlap.
        QVERIFY(backdrop.painted.contains(headAt(30000)));
        QVERIFY(backdrop.painted.contains(headAt(50000)));
    }

    void keyHash_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<quint32>("hash");
        // This value does not fit a signed 32-bit int, so the column and the result have to stay
        // unsigned.
        QTest::newRow("empty") << QString() << quint32(2166136261u);
        QTest::newRow("a") << "a" << quint32(1678518572u);
        QTest::newRow("12345") << "12345" << quint32(1136836824u);
        // The accented letter fixes how text outside ASCII enters the hash; a different encoding
        // of the key would change the result.
        QTest::newRow("canción") << QStringLiteral("canción") << quint32(1178309832u);
    }
    void keyHash() {
        QFETCH(QString, key);
        QFETCH(quint32, hash);
        QCOMPARE(DesktopWaveformProgress::keyHash(key), hash);
    }

    void barCount_data() {
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("bars");
        QTest::newRow("wide") << 900.0 << 112;
        // All 112 bars in 100 px would leave about 0.9 px each, so only 30 are shown, with about
        // 3.3 px for a bar and its gap.
        QTest::newRow("narrow keeps 1.4 px bars") << 100.0 << 30;
        QTest::newRow("none") << 0.0 << 0;
    }
    void barCount() {
        QFETCH(double, width);
        QFETCH(int, bars);
        QCOMPARE(DesktopWaveformProgress::visibleBars(112, width), bars);
    }

    void desktopSamples() {
        const auto a = DesktopWaveformProgress::_resolveSamples(QStringLiteral("101"));
        QCOMPARE(a.size(), 112);
        QCOMPARE(DesktopWaveformProgress::_resolveSamples(QStringLiteral("101")), a);
        QVERIFY(DesktopWaveformProgress::_resolveSamples(QStringLiteral("102")) != a);
        for (double s : a)
            QVERIFY(s >= 0.12 && s <= 1.0);
        // The same key with a new position keeps its list.
        DesktopWaveformProgress w({.songKey = QStringLiteral("101"), .position = 0, .duration = 1000});
        // Comparing the data pointer proves that the list was kept; equal values alone would also
        // pass if it had been computed again.
        const double* before = w.samples().constData();
        w.setFields({.songKey = QStringLiteral("101"), .position = 500, .duration = 1000});
        QCOMPARE(w.samples().constData(), before);
        QCOMPARE(w.progress(), 0.5);
        w.setFields({.songKey = QStringLiteral("102"), .position = 500, .duration = 1000});
        QCOMPARE(w.samples(), DesktopWaveformProgress::_resolveSamples(QStringLiteral("102")));
    }

    void desktopSeek() {
        DesktopWaveformProgress w({.songKey = QStringLiteral("7"), .position = 0, .duration = 180000,
                                   .onSeek = recordSeek(), .compact = true});
        w.resize(300, 42);
        w.show();
        QCOMPARE(w.height(), 42);
        QTest::mousePress(&w, Qt::LeftButton, {}, QPoint(299, 20));
        // 180000 ms over 300 px is 600 ms per pixel, so x = 299 gives 179400. The end of the song
        // is reached only at x = 300 or beyond, as in the next move.
        QCOMPARE(seeks.last(), qint64(179400));
        QTest::mouseMove(&w, QPoint(400, 20));
        QCOMPARE(seeks.last(), qint64(180000));
        QTest::mouseMove(&w, QPoint(-20, 20));
        QCOMPARE(seeks.last(), qint64(0));
        QTest::mouseRelease(&w, Qt::LeftButton, {}, QPoint(0, 20));
        seeks.clear();
        // onSeek is passed again, so the missing seek below comes from the zero duration and not
        // from a missing callback. Leaving out compact also brings the height back from 42 to 58.
        w.setFields({.songKey = QStringLiteral("7"), .position = 0, .duration = 0, .onSeek = recordSeek()});
        QTest::mouseClick(&w, Qt::LeftButton, {}, QPoint(150, 20));
        QVERIFY(seeks.isEmpty());
        QCOMPARE(w.height(), 58);
    }

    void screenshot() {
        // Has to come before the bars are built, because the desktop ones are given
        // AppColors::primary as their active colour below.
        AppColors::applyPrimary(QColor(0xFF, 0x40, 0x81));
        auto& pc = PlaybackController::instance();
        QWidget host;
        // A skin's style sheet reaches every child; the bars must still show.
        host.setStyleSheet(QStringLiteral("background: #090D16;"));
        auto* col = new QVBoxLayout(&host);
        col->setContentsMargins(16, 16, 16, 16);
        col->setSpacing(18);
        // The layout hands the widgets to host as children, so they are deleted with it at the end
        // of the test.
        col->addWidget(new LoopableProgressBar({.position = 72000, .duration = 215000}));
        auto* wave = new LoopableProgressBar({.position = 72000, .duration = 215000, .showWaveform = true,
                                              .waveformSeed = qint64(qHash(QStringLiteral("1")))});
        col->addWidget(wave);
        auto* looped = new LoopableProgressBar({.position = 72000, .duration = 215000, .showWaveform = true,
                                                .waveformSeed = 77});
        col->addWidget(looped);
        col->addWidget(new DesktopWaveformProgress({.songKey = QStringLiteral("1"), .position = 90000,
                                                    .duration = 215000, .activeColor = AppColors::primary}));
        col->addWidget(new DesktopWaveformProgress({.songKey = QStringLiteral("2"), .position = 150000,
                                                    .duration = 215000, .activeColor = AppColors::primary,
                                                    .compact = true}));
        host.resize(640, 320);
        host.show();
        // Only the third bar shows a loop: set it after the first two are drawn.
        QVERIFY(!Screenshots::save(&host, QStringLiteral("progress_bars")).isEmpty());
        pc.setLoopStart(40000);
        pc.setLoopEnd(120000);
        // The same position as in the bars' fields, and inside the loop from 40000 to 120000, so
        // the second picture has the play head between the two points.
        pc.rawPositionNotifier.setValue(72000);
        QVERIFY(!Screenshots::save(&host, QStringLiteral("progress_bars_loop")).isEmpty());
        AppColors::resetForTests();
    }
};

// Supplies main() with a QApplication, which widgets need. The moc file is included after it
// because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(TestProgressBar)
#include "tst_progress_bar.moc"
