// The level-run look of the full player: its controls fire exactly their
// callbacks, its layout numbers, the ending's state machine on a 200 s song
// (and its edge cases), the painters' determinism and the clock gating.
#include "interfaces/skin_gd.h"
#include "support/skin_record.h"
#include "theme/app_colors.h"
#include "utils/format_playback_duration.h"
#include "widgets/song_context_menu.h"

#include <QtTest>

using namespace skin_record;

namespace {
// A shown level-run view in a window of `size`, on a clock that only moves
// when the test steps it.
struct Rig {
    // Declared first and therefore destroyed last: the window, and with it the skin whose
    // callbacks count into this record, is gone before the record is.
    FakeRecord rec;
    QWidget window;
    SkinClock clock;
    // Owned by the window as its child, so nothing here deletes it.
    GeometryDashSkin* skin = nullptr;
    // The defaults are a tall phone window with a 200 s song at its middle. Duration and position
    // go into the record before the skin is built, because the skin takes its first state from it.
    explicit Rig(QSize size = QSize(430, 932), bool effects = true, qint64 duration = 200000, qint64 position = 100000) {
        rec.data.duration = duration;
        rec.data.position = position;
        window.resize(size);
        skin = new GeometryDashSkin(rec.data, SkinFlags::forWindow(size), &window);
        skin->setGeometry(window.rect());
        clock.setEnabled(effects);
        // The clock gets its enabled state before the skin is attached, so a rig without effects
        // never shows the skin a running clock.
        skin->attachClock(&clock);
        clock.setWanted(skin->wantsClock());
        window.show();
    }
    // Moves the song and hands the skin the changed record, as playback would. Tests that must
    // look at the skin before its deferred work has run call setData themselves instead.
    void at(qint64 position) {
        rec.data.position = position;
        skin->setData(rec.data, SkinFlags::forWindow(window.size()));
        // The ending and the restart run after the frame.
        QCoreApplication::processEvents();
    }
};
}  // namespace

class TestLevelRunSkin : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this once before the first test, so every rig below is built with the clock
    // already in manual mode. With real time the exact controller values checked later would not
    // hold.
    void initTestCase() { SkinClock::setManualForTests(true); }

    void builtForItsMember() {
        FakeRecord rec;
        QWidget window;
        SkinView* view = player_skins::buildView(PlayerSkin::gd, rec.data, SkinFlags{}, &window);
        QVERIFY(qobject_cast<GeometryDashSkin*>(view));
        QCOMPARE(player_skins::shownMember(PlayerSkin::gd), PlayerSkin::gd);
    }

    void clicks_data() {
        // Pairs each control with the one callback it may fire. The rows also need a window size,
        // which the helper supplies, since clicks() fetches a "size" column.
        addClickRows({
            {QStringLiteral("gif"), QStringLiteral("loadGif")},       {QStringLiteral("picture"), QStringLiteral("clearGif")},
            {QStringLiteral("favorite"), QStringLiteral("favorite")}, {QStringLiteral("shuffle"), QStringLiteral("shuffle")},
            {QStringLiteral("previous"), QStringLiteral("previous")}, {QStringLiteral("play"), QStringLiteral("playPause")},
            {QStringLiteral("next"), QStringLiteral("next")},         {QStringLiteral("repeat"), QStringLiteral("repeat")},
            {QStringLiteral("volume"), QStringLiteral("volumeToggle")},
        });
    }
    void clicks() {
        QFETCH(QSize, size);
        QFETCH(QString, control);
        QFETCH(QString, callback);
        // The lambda gives the shared helper its way from a control name to the widget. A view of
        // another type gives null instead of a bad cast.
        clickOnce(PlayerSkin::gd, size, control, callback, [](SkinView* view, const QString& name) -> QWidget* {
            auto* skin = qobject_cast<GeometryDashSkin*>(view);
            return skin ? skin->control(name) : nullptr;
        });
    }

    // The bar shows progress only: a click on it calls nothing.
    void barDoesNotSeek() {
        Rig rig;
        QWidget* bar = rig.skin->progressBlock();
        QVERIFY(bar && bar->isVisible());
        // The click goes to the skin at the bar's centre, in the skin's coordinates. The second
        // check covers all callbacks, so the click must not reach a neighbouring control either.
        QTest::mouseClick(rig.skin, Qt::LeftButton, {}, bar->geometry().center());
        QCOMPARE(rig.rec.calls.value(QStringLiteral("seek")), 0);
        QCOMPARE(rig.rec.total(), 0);
    }

    void sliderAndMenu() {
        Rig rig;
        QVERIFY(!rig.skin->volumeSlider()->isVisible());
        rig.rec.data.showVolumeSlider = true;
        rig.rec.data.volume = 0.5;
        rig.skin->setData(rig.rec.data, SkinFlags::forWindow(rig.window.size()));
        SkinSlider* slider = rig.skin->volumeSlider();
        QVERIFY(slider->isVisible());
        // The slider counts in thousandths of the volume: 0.5 shows as 500, and 250 is reported
        // back as 0.25.
        QCOMPARE(slider->value(), 500);
        slider->setValue(250);
        // One call in total: filling the slider from the record above must not report a volume, or
        // the view would answer each update with a change of its own.
        QCOMPARE(rig.rec.calls.value(QStringLiteral("volume")), 1);
        QCOMPARE(rig.rec.volumes.last(), 0.25);
        QVERIFY(rig.skin->songMenu());
        QCOMPARE(rig.skin->songMenu()->accessibleName(), QStringLiteral("Menú de la canción"));
        QVERIFY(rig.skin->songMenu()->isVisible());
    }

    void numbers_data() {
        QTest::addColumn<QSize>("area");
        QTest::addColumn<bool>("shortScreen");
        QTest::addColumn<double>("cover");
        QTest::addColumn<double>("tabWidth");
        // In tall portrait the numbers fit a cover of 0.255 of the height, held between 138 and
        // 205: 700 gives 178.5, 932 would give 237.7 and stops at 205, and 500 would give 127.5
        // and is raised to 138.
        QTest::newRow("932 tall") << QSize(430, 932) << false << 205.0 << 0.0;
        QTest::newRow("700") << QSize(430, 700) << false << 178.5 << 0.0;
        QTest::newRow("500 clamped up") << QSize(430, 500) << false << 138.0 << 0.0;
        // The short layout fits a smaller share, 0.215, held between 105 and 150: 640 gives 137.6,
        // 450 would give 96.8 and 800 would give 172.
        QTest::newRow("640 short") << QSize(600, 640) << true << 137.6 << 0.0;
        QTest::newRow("450 short") << QSize(430, 450) << true << 105.0 << 0.0;
        QTest::newRow("800 short clamped") << QSize(430, 800) << true << 150.0 << 0.0;
        // In landscape the tab column fits 0.38 of the width within 280 to 430: 880 gives 334.4,
        // 1600 would give 608 and 700 would give 266. The cover is half the height in the first
        // and last of these rows and stops at 340 in the tall one.
        QTest::newRow("880x600") << QSize(880, 600) << false << 300.0 << 334.4;
        QTest::newRow("1600x1000") << QSize(1600, 1000) << false << 340.0 << 430.0;
        QTest::newRow("700x300") << QSize(700, 300) << false << 150.0 << 280.0;
    }
    void numbers() {
        QFETCH(QSize, area);
        QFETCH(bool, shortScreen);
        QFETCH(double, cover);
        QFETCH(double, tabWidth);
        // The shape of the area picks the function under test. Portrait rows carry a tab width of
        // 0 merely to fill the column; it is not compared.
        if (area.width() > area.height()) {
            const auto m = GeometryDashSkin::landscapeMetrics(area.width(), area.height());
            QVERIFY2(std::abs(m.cover - cover) < 0.01, qPrintable(QString::number(m.cover)));
            QVERIFY2(std::abs(m.tabWidth - tabWidth) < 0.01, qPrintable(QString::number(m.tabWidth)));
        } else {
            const auto m = GeometryDashSkin::portraitMetrics(area.height(), shortScreen);
            QVERIFY2(std::abs(m.cover - cover) < 0.01, qPrintable(QString::number(m.cover)));
            QCOMPARE(m.titleLines, shortScreen ? 1 : 2);
            QCOMPARE(m.playDiameter, shortScreen ? 39 : 54);
        }
    }

    // The ending on a 200 s song: the final stretch from 4 s before the end,
    // the flight from 1.6 s, then the explosion, once per song; a replay
    // from the start arms it again.
    void endingStateMachine() {
        Rig rig;
        QVERIFY(rig.skin->ridingCubeShown());
        QCOMPARE(rig.skin->percentText(), QStringLiteral("50%"));
        rig.at(195000);  // 5 s left
        QVERIFY(!rig.skin->finalStretch());
        rig.at(196500);  // 3.5 s left
        QVERIFY(rig.skin->finalStretch());
        QVERIFY(!rig.skin->endTriggered());
        rig.at(198500);  // 1.5 s left
        QVERIFY(rig.skin->endTriggered());
        QVERIFY(rig.skin->cubeFlying());
        // The final stretch and the ending exclude each other: triggering the ending switches the
        // stretch off and takes the cube off the bar, since the effects layer draws it from here
        // on.
        QVERIFY(!rig.skin->finalStretch());
        QVERIFY(!rig.skin->ridingCubeShown());
        QVERIFY(rig.skin->flyController().running);
        QVERIFY(rig.skin->effectsLayer()->isVisible());
        rig.clock.step(300);
        QVERIFY(rig.skin->cubeFlying());
        // Half way after 300 ms, so the whole flight lasts 600 ms and the next step of 300 ends it
        // exactly.
        QCOMPARE(rig.skin->flyController().value, 0.5);
        rig.clock.step(300);
        QVERIFY(!rig.skin->cubeFlying());
        // The explosion starts in the step that ends the flight, with no frame between them in
        // which the effects layer is hidden.
        QVERIFY(rig.skin->explosionController().running);
        QVERIFY(rig.skin->effectsLayer()->isVisible());
        rig.clock.step(1450);
        QVERIFY(!rig.skin->explosionController().running);
        // A finished explosion goes back to 0 instead of resting at its end value, and the effects
        // layer is hidden along with it.
        QCOMPARE(rig.skin->explosionController().value, 0.0);
        QVERIFY(!rig.skin->effectsLayer()->isVisible());
        // Still the same song near its end: nothing runs again.
        rig.at(199500);
        QVERIFY(!rig.skin->cubeFlying());
        // The trigger stays set after the animation is over. That is what stops position updates
        // in the last 1.6 s from starting the ending again and again.
        QVERIFY(rig.skin->endTriggered());
        // Repeat one plays it from the start: armed again.
        rig.at(2000);
        // Going back to the start of the same song clears the trigger. No new song id is needed,
        // otherwise a repeated song would end without its ending from the second round on.
        QVERIFY(!rig.skin->endTriggered());
        QVERIFY(!rig.skin->finalStretch());
        QVERIFY(rig.skin->ridingCubeShown());
        rig.at(198500);
        QVERIFY(rig.skin->cubeFlying());
    }

    void endingEdgeCases_data() {
        QTest::addColumn<qint64>("duration");
        QTest::addColumn<qint64>("position");
        QTest::addColumn<QString>("percent");
        QTest::addColumn<bool>("stretch");
        QTest::addColumn<bool>("ending");
        // Without a duration the percentage must be 0 rather than the result of a division by
        // zero, and neither stage may start, although the position lies past the "end".
        QTest::newRow("no duration") << qint64(0) << qint64(5000) << QStringLiteral("0%") << false << false;
        // A position beyond the duration is capped at 100% and still triggers the ending.
        QTest::newRow("past the end") << qint64(200000) << qint64(205000) << QStringLiteral("100%") << false << true;
        // Short songs use narrower windows than 4 s and 1.6 s. With 10 s, 1 s left is still the
        // normal run, 0.9 s left is the final stretch and 0.7 s left triggers the ending; the
        // fixed times would have put all three rows in the ending.
        QTest::newRow("10 s at 9 s") << qint64(10000) << qint64(9000) << QStringLiteral("90%") << false << false;
        QTest::newRow("10 s at 9.1 s") << qint64(10000) << qint64(9100) << QStringLiteral("91%") << true << false;
        QTest::newRow("10 s at 9.3 s") << qint64(10000) << qint64(9300) << QStringLiteral("93%") << false << true;
        // 1000 of 200000 ms is 0.5% and rounds up to 1%; one millisecond less is 0.4995% and stays
        // at 0%.
        QTest::newRow("halves up") << qint64(200000) << qint64(1000) << QStringLiteral("1%") << false << false;
        QTest::newRow("just under a half") << qint64(200000) << qint64(999) << QStringLiteral("0%") << false << false;
    }
    void endingEdgeCases() {
        QFETCH(qint64, duration);
        QFETCH(qint64, position);
        QFETCH(QString, percent);
        QFETCH(bool, stretch);
        QFETCH(bool, ending);
        // The rig starts at position 0, so the tested position arrives as an update and not as the
        // state the skin was built with.
        Rig rig(QSize(430, 932), true, duration, 0);
        rig.at(position);
        QCOMPARE(rig.skin->percentText(), percent);
        QCOMPARE(rig.skin->finalStretch(), stretch);
        QCOMPARE(rig.skin->endTriggered(), ending);
        // The clock has not been stepped, so a triggered ending must still be in its flight.
        QCOMPARE(rig.skin->cubeFlying(), ending);
        QCOMPARE(rig.skin->durationText(), formatDuration(duration));
    }

    // A new song during the flight or the explosion: both vanish at once.
    void newSongResets() {
        Rig rig;
        rig.at(198500);
        QVERIFY(rig.skin->cubeFlying());
        // 700 ms is longer than the 600 ms flight, so the explosion has begun and there is
        // something to reset.
        rig.clock.step(700);
        QVERIFY(rig.skin->explosionController().value > 0);
        rig.rec.data.song = fixtureSong(QStringLiteral("78"));
        rig.rec.data.position = 0;
        // Calls setData directly and checks without running the event loop: the reset has to
        // happen inside the update, or a frame of the old song's explosion could show over the new
        // song.
        rig.skin->setData(rig.rec.data, SkinFlags::forWindow(rig.window.size()));
        QVERIFY(!rig.skin->cubeFlying());
        QVERIFY(!rig.skin->endTriggered());
        QCOMPARE(rig.skin->explosionController().value, 0.0);
        QVERIFY(!rig.skin->effectsLayer()->isVisible());
        QVERIFY(rig.skin->ridingCubeShown());
    }

    // Effects off: the clock stands, the ending is skipped, the cube stays
    // on the bar and nothing repaints on a step.
    void effectsOffSkipsTheEnding() {
        Rig rig(QSize(430, 932), false);
        rig.at(198500);
        QVERIFY(!rig.skin->endTriggered());
        QVERIFY(!rig.skin->cubeFlying());
        QVERIFY(rig.skin->ridingCubeShown());
        QVERIFY(!rig.skin->effectsLayer()->isVisible());
        // Delivers the paints still waiting from the position change, so that the count taken next
        // is a steady baseline.
        QCoreApplication::processEvents();
        const int paints = rig.skin->animatedPaints();
        // Stepping a disabled clock must emit no frame, so nothing moves and nothing is repainted.
        for (int i = 0; i < 10; ++i) rig.clock.step(33);
        QCoreApplication::processEvents();
        QCOMPARE(rig.skin->animatedPaints(), paints);
        QCOMPARE(rig.clock.framesEmitted(), 0);
        QCOMPARE(rig.skin->rotateController().value, 0.0);
    }

    // Playing turns the cube and breathes the glow; pausing stops both where
    // they are and the skin no longer wants the clock.
    void playingAnimations() {
        Rig rig;
        QVERIFY(rig.skin->wantsClock());
        rig.clock.step(1200);
        // 1200 ms make 0.4 of a turn, so a full turn takes 3000 ms. The value is compared with a
        // tolerance because it is a sum of fractions.
        QVERIFY(std::abs(rig.skin->rotateController().value - 0.4) < 1e-9);
        // The glow reaches its peak after 1200 ms and is back at half 600 ms later: it runs to 1
        // and then backwards, instead of jumping to 0.
        QCOMPARE(rig.skin->pulseController().value, 1.0);
        rig.clock.step(600);
        QCOMPARE(rig.skin->pulseController().value, 0.5);
        rig.rec.data.isPlaying = false;
        rig.skin->setData(rig.rec.data, SkinFlags::forWindow(rig.window.size()));
        QVERIFY(!rig.skin->wantsClock());
        // The test does not call setWanted again, so the update with the paused record must stop
        // the clock by itself.
        QVERIFY(!rig.clock.isRunning());
        const double turn = rig.skin->rotateController().value;
        rig.clock.step(500);
        QCOMPARE(rig.skin->rotateController().value, turn);
    }

    // Ticks repaint the moving layers only: the panels and controls not.
    void ticksRepaintOnlyWhatMoves() {
        Rig rig;
        // A window that is not exposed gets no paint events, and the counts below would stay at
        // zero for the wrong reason.
        QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
        QCoreApplication::processEvents();
        auto* play = rig.skin->control(QStringLiteral("play"));
        int playPaints = 0;
        // Counts the paint events sent to the play button. The filter returns false so that the
        // event still reaches the button.
        struct Counter : QObject {
            int* n;
            explicit Counter(int* c) : n(c) {}
            bool eventFilter(QObject*, QEvent* e) override {
                if (e->type() == QEvent::Paint) ++*n;
                return false;
            }
        } counter(&playPaints);
        play->installEventFilter(&counter);
        const int before = rig.skin->animatedPaints();
        for (int i = 0; i < 6; ++i) {
            rig.clock.step(33);
            // Paints at once, after each step, instead of letting the event loop merge several
            // updates into one paint.
            rig.window.repaint();
        }
        // Proves that the steps did paint something; without it, zero paints of the button would
        // mean nothing.
        QVERIFY(rig.skin->animatedPaints() > before);
        QCOMPARE(playPaints, 0);
    }

    // The ending's steps repaint only where it draws: during the flight the
    // cube's path, during the explosion the whole view only while the flash
    // lights it, after it the box of the particles, rays and ring. Counted
    // in painted pixels of the effects layer per step, on the stepped clock.
    void endingRepaintsBoundedRegions_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("explosionMs");  // into the explosion (-1: mid-flight)
        QTest::addColumn<bool>("flash");
        QTest::addColumn<double>("maxShare");  // of the view, per step
        // The share is a ceiling for each measured step. Rows under the flash demand the whole
        // view exactly, so their 1.0 is not used as a limit.
        QTest::newRow("phone, flight") << QSize(430, 932) << -1 << false << 0.05;
        QTest::newRow("phone, under the flash") << QSize(430, 932) << 150 << true << 1.0;
        QTest::newRow("phone, after the flash") << QSize(430, 932) << 725 << false << 0.85;
        QTest::newRow("phone, fading") << QSize(430, 932) << 1200 << false << 0.9;
        QTest::newRow("wide, under the flash") << QSize(1600, 1000) << 150 << true << 1.0;
        QTest::newRow("wide, after the flash") << QSize(1600, 1000) << 725 << false << 0.4;
        QTest::newRow("wide, fading") << QSize(1600, 1000) << 1200 << false << 0.45;
    }
    void endingRepaintsBoundedRegions() {
        QFETCH(QSize, size);
        QFETCH(int, explosionMs);
        QFETCH(bool, flash);
        QFETCH(double, maxShare);
        Rig rig(size);
        QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
        rig.at(198500);
        QVERIFY(rig.skin->cubeFlying());
        // The step that ends the flight moves the new explosion on by the
        // same step: the flight ends 10 ms before the explosion's moment.
        rig.clock.step(explosionMs < 0 ? 300 : 590);
        if (explosionMs >= 0) rig.clock.step(10 + explosionMs);
        // Paints what the jumps up to this moment left dirty before the filter is installed, so
        // that it does not count as part of the first measured step.
        rig.window.repaint();
        // Records the painted area of each paint event. The rectangles of a QRegion do not
        // overlap, so their areas can simply be added.
        struct Area : QObject {
            QList<qint64> pixels;
            bool eventFilter(QObject*, QEvent* e) override {
                if (e->type() == QEvent::Paint) {
                    qint64 n = 0;
                    for (const QRect& r : static_cast<QPaintEvent*>(e)->region()) n += qint64(r.width()) * r.height();
                    pixels << n;
                }
                return false;
            }
        } area;
        rig.skin->effectsLayer()->installEventFilter(&area);
        // The three steps carry the ending 99 ms further, so a row's moment must leave that much
        // room in its phase: the flight row goes from 300 to 399 of its 600 ms.
        for (int i = 0; i < 3; ++i) {
            rig.clock.step(33);
            rig.window.repaint();
        }
        // One paint per step: the regions changed by a step must arrive together, and no step may
        // go by without a paint.
        QCOMPARE(area.pixels.size(), 3);
        const qint64 view = qint64(size.width()) * size.height();
        for (qint64 n : area.pixels) {
            // An empty region would pass the ceiling below, so it is ruled out first.
            QVERIFY2(n > 0, "the step drew nothing");
            if (flash) QCOMPARE(n, view);
            else QVERIFY2(double(n) <= maxShare * double(view), qPrintable(QString::number(double(n) / double(view))));
        }
    }

    // Once each breath step and state has been drawn, frames of the steady
    // run and of the ending copy cached pictures: no panel, ring, button,
    // bar or time row is drawn again.
    void framesDrawFromCachedLayers() {
        Rig rig(QSize(430, 932));
        QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
        const auto run = [&](int steps) {
            for (int i = 0; i < steps; ++i) {
                rig.clock.step(33);
                rig.window.repaint();
            }
        };
        // 80 steps of 33 ms are 2640 ms, more than the 2400 ms the glow takes to rise and fall, so
        // each breath step has had its chance to be drawn and kept.
        run(80);  // both ways of the breath: every step drawn once
        // The counter is static and shared by all skins, so the test compares readings and never
        // expects a fixed number.
        const int drawn = GeometryDashSkin::layerRenders();
        QVERIFY(drawn > 0);
        run(80);
        QCOMPARE(GeometryDashSkin::layerRenders(), drawn);
        // The ending's flash repaints everything under it, from the cache.
        rig.at(198500);
        // The new position changes the time text, which has to be drawn once. Painting here puts
        // that drawing before the baseline.
        rig.window.repaint();
        const int beforeEnding = GeometryDashSkin::layerRenders();  // the new time row
        // Ends the 600 ms flight in one step, so the twelve that follow, 396 ms, fall into the
        // explosion. The check after them makes sure it had not already finished.
        rig.clock.step(600);
        run(12);
        QVERIFY(rig.skin->explosionController().running);
        QCOMPARE(GeometryDashSkin::layerRenders(), beforeEnding);
    }

    // These functions take the progress and the geometry as arguments, so they can be checked
    // without a view. Equal arguments must give equal pictures, or the particles would jump when
    // the same moment is painted twice.
    void painters() {
        const QPointF c(200, 400);
        QVERIFY(GeometryDashSkin::explosionParticles(0.1, c, 400).isEmpty());
        const auto a = GeometryDashSkin::explosionParticles(0.4, c, 400);
        QCOMPARE(a.size(), 30);
        QCOMPARE(GeometryDashSkin::explosionParticles(0.4, c, 400), a);
        QVERIFY(GeometryDashSkin::explosionParticles(0.5, c, 400) != a);
        // Every third particle from the first on is a square. The pattern is fixed by the index,
        // not drawn at random.
        QVERIFY(a[0].square && !a[1].square && !a[2].square && a[3].square);
        // rgb() leaves the alpha out, so the colour is compared without the particle's fading.
        QCOMPARE(a[0].color.rgb(), QColor::fromRgba(0xFFFFD700).rgb());
        QCOMPARE(a[5].color.rgb(), QColor::fromRgba(0xFF18FFFF).rgb());
        // The first particle from a generator seeded with 7.
        QRandomGenerator seven(7);
        // The three draws must come in this order: direction, distance, size. Another order, or an
        // extra draw, would change the picture although the seed is the same.
        const double j = seven.generateDouble(), s = seven.generateDouble(), z = seven.generateDouble();
        // The particles live from progress 0.12 to 1, rescaled to 0 to 1; 0.4 becomes 0.318. With
        // a reach of 400 the distance then lies between about 31 and 94, depending on the second
        // draw.
        const double aa = (0.4 - 0.12) / 0.88;
        const double dist = 400 * aa * (0.24 + 0.5 * s);
        QVERIFY(std::abs(a[0].centre.x() - (200 + dist * std::cos(0.28 * j))) < 1e-9);
        QVERIFY(std::abs(a[0].size - (3 + 7 * z) * (1 - 0.42 * aa)) < 1e-9);
        int alpha = 0;
        QCOMPARE(GeometryDashSkin::explosionRays(0.3, c, 400, &alpha).size(), 12);
        QVERIFY(alpha > 0);
        // The alpha pointer may be left out. The rays end well before the explosion does: at 0.6
        // the list is empty.
        QVERIFY(GeometryDashSkin::explosionRays(0.6, c, 400).isEmpty());  // a = 0.545
        // The flash rises evenly to its peak at 0.18, so 0.09 gives one half, and has gone by
        // 0.46.
        QCOMPARE(GeometryDashSkin::flashOpacity(0.18), 1.0);
        QCOMPARE(GeometryDashSkin::flashOpacity(0.46), 0.0);
        QCOMPARE(GeometryDashSkin::flashOpacity(0.09), 0.5);
        QCOMPARE(GeometryDashSkin::ringScale(0.05), 0.0);
        QCOMPARE(GeometryDashSkin::ringScale(0.8), 8.0);
        QCOMPARE(GeometryDashSkin::ringOpacity(0.3), 1.0);
        QCOMPARE(GeometryDashSkin::ringOpacity(1.0), 0.0);
        const auto start = GeometryDashSkin::flyPose(0, 400, 800);
        // The flight starts 20 to the right of the 400 wide view and 110 above its bottom edge, so
        // the cube enters from outside, and ends in the centre at 3.2 times its size after two and
        // a quarter turns.
        QCOMPARE(start.point, QPointF(420, 690));
        QCOMPARE(start.scale, 1.0);
        const auto end = GeometryDashSkin::flyPose(1, 400, 800);
        QCOMPARE(end.point, QPointF(200, 400));
        QVERIFY(std::abs(end.scale - 3.2) < 1e-9);
        QVERIFY(std::abs(end.rotation - 4.5 * M_PI) < 1e-9);
        QCOMPARE(GeometryDashSkin::cubeX(0.5, 300, 100000, false), 150.0);
        // With the flag set and nothing left to play, the cube has run 0.38 of the bar's width
        // past its end, to 414. With 4000 left it is still exactly on the progress, at 285, so the
        // extra run starts without a jump.
        QVERIFY(std::abs(GeometryDashSkin::cubeX(1, 300, 0, true) - (300 + 0.38 * 300)) < 1e-6);
        QCOMPARE(GeometryDashSkin::cubeX(0.95, 300, 4000, true), 0.95 * 300);
        // The symmetric curve passes through its middle, while the second one starts slowly and is
        // below 0.2 at half time. The first needs a tolerance because the curve is solved
        // numerically.
        QVERIFY(std::abs(GeometryDashSkin::bezier(0.42, 0, 0.58, 1, 0.5) - 0.5) < 1e-6);
        QVERIFY(GeometryDashSkin::bezier(0.55, 0.055, 0.675, 0.19, 0.5) < 0.2);
    }

    void glyphs() {
        Rig rig;
        rig.rec.data.volume = 0.01;
        rig.rec.data.repeatMode = RepeatMode::one;
        rig.rec.data.isShuffle = true;
        rig.skin->setData(rig.rec.data, SkinFlags::forWindow(rig.window.size()));
        // A volume of 0.01 already shows the muted symbol; it does not wait for exactly 0.
        QCOMPARE(rig.skin->controlGlyph(QStringLiteral("volume")), QStringLiteral("volume-off"));
        QCOMPARE(rig.skin->controlGlyph(QStringLiteral("repeat")), QStringLiteral("repeat-once"));
        QCOMPARE(rig.skin->controlColor(QStringLiteral("repeat")), QColor::fromRgba(0xFFFF9800));
        QVERIFY(rig.skin->controlActive(QStringLiteral("shuffle")));
        QCOMPARE(rig.skin->controlColor(QStringLiteral("shuffle")), AppColors::primary);
        // The play button shows what a click will do, so a playing record gives "pause". The
        // record starts out playing and as a favourite, which is why those two glyphs need no
        // setup here.
        QCOMPARE(rig.skin->controlGlyph(QStringLiteral("play")), QStringLiteral("pause"));
        QCOMPARE(rig.skin->controlGlyph(QStringLiteral("favorite")), QStringLiteral("heart"));
        QCOMPARE(rig.skin->controlColor(QStringLiteral("favorite")), QColor::fromRgba(0xFFFF4444));
        rig.rec.data.repeatMode = RepeatMode::none;
        rig.rec.data.isFavorite = false;
        rig.rec.data.isPlaying = false;
        rig.skin->setData(rig.rec.data, SkinFlags::forWindow(rig.window.size()));
        QVERIFY(!rig.skin->controlActive(QStringLiteral("repeat")));
        QCOMPARE(rig.skin->controlGlyph(QStringLiteral("repeat")), QStringLiteral("repeat"));
        QCOMPARE(rig.skin->controlGlyph(QStringLiteral("play")), QStringLiteral("play"));
        QCOMPARE(rig.skin->controlGlyph(QStringLiteral("favorite")), QStringLiteral("heart-outline"));
        QCOMPARE(rig.skin->controlColor(QStringLiteral("favorite")), QColor::fromRgba(0xFFD2D2E4));
    }

    // Title lines: one in short portrait, two otherwise; no artist list, no
    // artists line.
    void songTexts() {
        {
            Rig rig(QSize(430, 600));
            // A window of 600 counts as short and has one title line. The block ends this rig
            // before the tall one is built.
            QCOMPARE(rig.skin->titleText()->shownLines().size(), 1);
            QVERIFY(rig.skin->artistsLine());
        }
        Rig rig(QSize(430, 932));
        QCOMPARE(rig.skin->titleText()->shownLines().size(), 2);
        // The second argument leaves out the artist list. The line widget must then be gone
        // altogether and not just be empty.
        rig.rec.data.song = fixtureSong(QStringLiteral("79"), false);
        rig.skin->setData(rig.rec.data, SkinFlags::forWindow(rig.window.size()));
        QVERIFY(!rig.skin->artistsLine());
    }

    // All three panels are kept once built, only the chosen one shows, and
    // they go back before the view.
    void panels() {
        Rig rig;
        QCOMPARE(rig.skin->currentTab(), 0);
        QCOMPARE(rig.skin->panel()->objectName(), QStringLiteral("queuePanel"));
        QTest::mouseClick(rig.skin->tabButton(2), Qt::LeftButton);
        QCOMPARE(rig.skin->currentTab(), 2);
        QCOMPARE(rig.skin->panel()->objectName(), QStringLiteral("lyricsPanel"));
        QTest::mouseClick(rig.skin->tabButton(0), Qt::LeftButton);
        // Two, because the queue was built at the start and the lyrics on the first click. Going
        // back to the queue reuses its panel, and the history was never opened.
        QCOMPARE(rig.rec.panelsBuilt, 2);
        QCOMPARE(rig.skin->tabButton(1)->accessibleName(), QStringLiteral("Historial"));
        const int live = SkinPanelHost::livePanels();
        rig.skin->releasePanels();
        // Deferred deletions are not carried out by an ordinary processEvents() outside an event
        // loop, so they are sent here by name. Otherwise the count below would still include the
        // released panels.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(SkinPanelHost::livePanels(), live - 2);
    }

    // Position updates build nothing and keep the tab.
    void updatesBuildNothing() {
        Rig rig;
        const int covers = rig.rec.coversBuilt, artists = rig.rec.artistsBuilt, panels = rig.rec.panelsBuilt;
        // Moves the song from 100.25 s to 105 s in quarter seconds, as playback would, without a
        // change of song.
        for (int i = 1; i <= 20; ++i) rig.at(100000 + i * 250);
        QCOMPARE(rig.rec.coversBuilt, covers);
        QCOMPARE(rig.rec.artistsBuilt, artists);
        QCOMPARE(rig.rec.panelsBuilt, panels);
    }

    // The ending's after-frame step does nothing once the view is gone.
    void deferredStepsAfterGone() {
        // On the heap so that it can be destroyed while its deferred step is still queued. The
        // record is set directly because at() would run the event loop and with it that step.
        auto* rig = new Rig;
        rig->rec.data.position = 198500;
        rig->skin->setData(rig->rec.data, SkinFlags::forWindow(rig->window.size()));
        delete rig;
        QCoreApplication::processEvents();
        // Getting here is the result: the queued step has had its turn and did not touch the
        // deleted view.
        QVERIFY(true);
    }

    void smallWindows_data() {
        QTest::addColumn<QSize>("size");
        for (QSize s : {QSize(320, 480), QSize(360, 400), QSize(240, 300), QSize(500, 260), QSize(640, 360), QSize(1600, 1000)})
            QTest::newRow(qPrintable(QStringLiteral("%1x%2").arg(s.width()).arg(s.height()))) << s;
    }
    void smallWindows() {
        QFETCH(QSize, size);
        Rig rig(size);
        // A layout that subtracts margins from a tiny window can end up with negative sizes, so
        // all the widgets below the skin are checked and a failure names the one concerned.
        for (QWidget* w : rig.skin->findChildren<QWidget*>())
            QVERIFY2(w->width() >= 0 && w->height() >= 0, qPrintable(w->objectName()));
        QVERIFY(rig.skin->coverEdge() > 0);
        // The cover plus 22 has to fit the width even at 240, so it must shrink with the window's
        // width as well as with its height.
        QVERIFY(rig.skin->coverEdge() + 22 <= size.width());
    }

private:
    // Placed outside the private slots section, since Qt Test would otherwise treat a slot without
    // arguments as a test.
    static QString formatDuration(qint64 ms);
};

QString TestLevelRunSkin::formatDuration(qint64 ms) { return formatPlaybackDurationMs(ms); }

// Starts a full widget application, which the rigs need because they build and show real windows.
QTEST_MAIN(TestLevelRunSkin)
#include "tst_level_run_skin.moc"
