/*
 * Exercises the mini player bar and the output picker sheet as live widgets, without a real window
 * system behind the input. The bar tests go through BarRig, whose callbacks turn what the bar asks
 * for into counters, so a click, key press or drag is judged by which counter moved and by how
 * much. Layout, progress and swipe rules are also asked of the static functions directly, and the
 * table rows sit on the edges of each rule. The picker tests feed the process-wide remote playback
 * service and read the sheet's rows back. init() runs before each test and each data row, so these
 * tests don't lean on one another's state.
 */
#include "core/app_frame.h"
#include "core/navigator.h"
#include "core/service_registry.h"
#include "reproductores/mini_player.h"
#include "reproductores/playback_controller.h"
#include "services/liquid_glass_controller.h"
#include "services/remote_playback_service.h"
#include "servicios/settings_notifier.h"
#include "servicios/vexa_services.h"
#include "support/playback_fixtures.h"
#include "support/test_env.h"
#include "theme/app_color_notifier.h"
#include "widgets/output_picker.h"

#include <QLabel>
#include <QSignalSpy>
#include <QAbstractButton>
#include <QAccessible>
#include <QtTest>

using Button = MiniPlayer::Button;
using Swipe = MiniPlayer::Swipe;
// Lets a list of buttons be a column of the test table, whose cells are stored as QVariant.
Q_DECLARE_METATYPE(QList<MiniPlayer::Button>)

namespace {
// A shown bar with a counter for each callback. The callbacks capture this, so a rig must stay
// where it was built: a moved one would leave them counting into the old object. The bar is
// declared after the counters and is therefore destroyed before them.
struct BarRig {
    int previous = 0, next = 0, opens = 0, plays = 0, hearts = 0;
    std::unique_ptr<MiniPlayer> bar;
    // Song "1" is loaded unless the caller passes another; passing nullptr gives a bar with no
    // song.
    explicit BarRig(int width, SongPtr song = playback_fixtures::song(QStringLiteral("1"))) {
        MiniPlayer::Config cfg;
        cfg.currentSong = std::move(song);
        cfg.onPrevious = [this] { ++previous; };
        cfg.onNext = [this] { ++next; };
        cfg.onOpenFullPlayer = [this] { ++opens; };
        cfg.onPlayPause = [this] { ++plays; };
        cfg.onToggleFavorite = [this] { ++hearts; };
        bar = std::make_unique<MiniPlayer>(std::move(cfg));
        // The height follows from the width, so the bar has the same proportions here as
        // heightFor() promises for that width.
        bar->resize(width, MiniPlayer::heightFor(width));
        bar->show();
    }
};

// The name doubles as the device id, so two devices that should count as different need different
// names.
RemoteDiscoveredDevice device(const QString& name, const QString& type, const QString& platform) {
    RemoteDiscoveredDevice d;
    d.deviceId = name;
    d.deviceName = name;
    d.deviceType = type;
    d.platform = platform;
    return d;
}
}  // namespace

class TestMiniPlayer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this once before the first init(), so the test server is obtained ahead of the
    // first reset.
    void initTestCase() { TestEnv::server(); }
    void init() {
        TestEnv::resetAll();
        // The remote service outlives a single test and the picker tests write to its device list,
        // so its instance is cleared along with the environment.
        RemotePlaybackService::setInstance(nullptr);
    }

    // The rows sit on both sides of each break. At 430 the bar is 68 high and has all six buttons;
    // at 431 it is 78 high and drops to four. The heart returns at 460 and the cast button at 560,
    // so the narrow layout shows more than the first wide ones.
    void layoutByWidth_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QList<Button>>("buttons");
        const QList<Button> all{Button::Previous, Button::PlayPause, Button::Next, Button::Heart, Button::Cast, Button::MiniWindow};
        QTest::newRow("320 compact") << 320 << 68 << all;
        QTest::newRow("430 compact") << 430 << 68 << all;
        QTest::newRow("431 wide") << 431 << 78 << QList<Button>{Button::Previous, Button::PlayPause, Button::Next, Button::MiniWindow};
        QTest::newRow("459 wide") << 459 << 78 << QList<Button>{Button::Previous, Button::PlayPause, Button::Next, Button::MiniWindow};
        QTest::newRow("460 heart") << 460 << 78
                                   << QList<Button>{Button::Previous, Button::PlayPause, Button::Next, Button::Heart, Button::MiniWindow};
        QTest::newRow("559 no cast") << 559 << 78
                                     << QList<Button>{Button::Previous, Button::PlayPause, Button::Next, Button::Heart, Button::MiniWindow};
        QTest::newRow("560 cast") << 560 << 78 << all;
    }
    void layoutByWidth() {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QList<Button>, buttons);
        QCOMPARE(MiniPlayer::heightFor(width), height);
        QCOMPARE(MiniPlayer::buttonsFor(width), buttons);
        // Every shown button lies inside the bar, left to right, apart.
        BarRig r(width);
        // Starts at -1 so that a first button at x = 0 would pass. QRect::right() is the last
        // column inside the rectangle, so after a button ending at 99 the next may start at 100
        // but not at 99.
        int lastRight = -1;
        for (Button b : buttons) {
            const QRect rect = r.bar->buttonRect(b);
            QVERIFY(r.bar->rect().contains(rect));
            QVERIFY(rect.left() > lastRight);
            lastRight = rect.right();
        }
        // The first button must start beyond x = 62 in the compact bar (14 + 48) and beyond x = 74
        // in the wide one (14 + 60), which keeps that stretch free of buttons.
        QVERIFY(r.bar->buttonRect(buttons.first()).left() > 14 + (width <= 430 ? 48 : 60));
    }

    void buttonsAndTap() {
        // 460 is the smallest wide width in the layout table that has the heart, which is clicked
        // below.
        BarRig r(460);
        QTest::mouseClick(r.bar.get(), Qt::LeftButton, {}, r.bar->buttonRect(Button::PlayPause).center());
        QTest::mouseClick(r.bar.get(), Qt::LeftButton, {}, r.bar->buttonRect(Button::Heart).center());
        QTest::mouseClick(r.bar.get(), Qt::LeftButton, {}, r.bar->buttonRect(Button::Next).center());
        QCOMPARE(r.plays, 1);
        QCOMPARE(r.hearts, 1);
        QCOMPARE(r.next, 1);
        // A click on a button must be consumed there; if it also counted as a tap on the bar, the
        // full player would open with every skip.
        QCOMPARE(r.opens, 0);
        // This point lies off the three buttons clicked above, so the bar itself takes the click
        // and opens the full player once.
        QTest::mouseClick(r.bar.get(), Qt::LeftButton, {}, QPoint(200, 20));
        QCOMPARE(r.opens, 1);
    }

    // A screen reader meets the bar's painted parts as named controls: the
    // title, then the buttons; play's name follows the playback, and a key
    // press on a control does what a click on the part does.
    void thePaintedPartsReadAsNamedControls() {
        BarRig r(430);
        // The interface is queried once and read again after setConfig(), so the control has to be
        // renamed in place. If a config change replaced the button, this pointer would no longer
        // be valid.
        QAccessibleInterface* play = QAccessible::queryAccessibleInterface(r.bar->keyButton(Button::PlayPause));
        QVERIFY(play);
        QCOMPARE(play->role(), QAccessible::Button);
        QCOMPARE(play->text(QAccessible::Name), QStringLiteral("Reproducir"));
        QCOMPARE(QAccessible::queryAccessibleInterface(r.bar->titleButton())->text(QAccessible::Name),
                 r.bar->config().currentSong->title);
        MiniPlayer::Config playing = r.bar->config();
        playing.isPlaying = true;
        r.bar->setConfig(playing);
        QCOMPARE(play->text(QAccessible::Name), QStringLiteral("Pausar"));
        // The focusable control must cover exactly the painted button, or a screen reader would
        // point at the wrong spot.
        QCOMPARE(r.bar->keyButton(Button::PlayPause)->geometry(), r.bar->buttonRect(Button::PlayPause));
        QStringList names;
        for (Button b : MiniPlayer::buttonsFor(430)) names << r.bar->keyButton(b)->accessibleName();
        // The order is that of buttonsFor(430), and the second name is "Pausar" because the config
        // was switched to playing above.
        QCOMPARE(names, (QStringList{"Anterior", "Pausar", "Siguiente", "Añadir a favoritos", "Elegir salida de audio",
                                     "Abrir mini reproductor"}));
        // A focused Qt button is pressed with Space, so this reaches onNext without the mouse.
        r.bar->keyButton(Button::Next)->setFocus(Qt::TabFocusReason);
        QTest::keyClick(r.bar->keyButton(Button::Next), Qt::Key_Space);
        QCOMPARE(r.next, 1);
    }

    void progress_data() {
        QTest::addColumn<qint64>("position");
        QTest::addColumn<qint64>("duration");
        QTest::addColumn<double>("expected");
        // A zero duration must give 0.0 and not a division by zero. Past the end, 12000 / 10000
        // would be 1.2 and is capped at 1.0.
        QTest::newRow("no duration") << qint64(5000) << qint64(0) << 0.0;
        QTest::newRow("half") << qint64(5000) << qint64(10000) << 0.5;
        QTest::newRow("past the end") << qint64(12000) << qint64(10000) << 1.0;
    }
    void progress() {
        QFETCH(qint64, position);
        QFETCH(qint64, duration);
        QFETCH(double, expected);
        QCOMPARE(MiniPlayer::progressOf(position, duration), expected);
    }

    void sidewaysSwipe_data() {
        QTest::addColumn<double>("offset");
        QTest::addColumn<double>("velocity");
        // The outcome travels as an int, so the enum needs no metatype of its own; the test casts
        // it back for comparison.
        QTest::addColumn<int>("outcome");
        // A positive offset or velocity means Previous, a negative one Next. Both limits are
        // inclusive: 72 skips and 71 doesn't, 700 is a flick and 699 isn't. In the last row the
        // offset of -100 alone would mean Next, but the flick of 800 the other way wins and gives
        // Previous.
        QTest::newRow("71 slow") << 71.0 << 0.0 << int(Swipe::None);
        QTest::newRow("72 skips back") << 72.0 << 0.0 << int(Swipe::Previous);
        QTest::newRow("-72 skips on") << -72.0 << 0.0 << int(Swipe::Next);
        QTest::newRow("short flick 700") << 10.0 << 700.0 << int(Swipe::Previous);
        QTest::newRow("short flick -700") << -10.0 << -700.0 << int(Swipe::Next);
        QTest::newRow("699 is not a flick") << 10.0 << 699.0 << int(Swipe::None);
        QTest::newRow("left drag, right flick") << -100.0 << 800.0 << int(Swipe::Previous);
    }
    void sidewaysSwipe() {
        QFETCH(double, offset);
        QFETCH(double, velocity);
        QFETCH(int, outcome);
        QCOMPARE(int(MiniPlayer::swipeOutcome(offset, velocity)), outcome);
        // The same numbers go through the bar's own handlers, in the order start, update, end, so
        // the callbacks must agree with the static rule.
        BarRig r(400);
        r.bar->_onHorizontalStart();
        r.bar->_onHorizontalUpdate(offset);
        r.bar->_onHorizontalEnd(velocity);
        QCOMPARE(r.previous, outcome == int(Swipe::Previous) ? 1 : 0);
        QCOMPARE(r.next, outcome == int(Swipe::Next) ? 1 : 0);
        // The bar must return to rest whatever the outcome, including a drag that fell short.
        QCOMPARE(r.bar->horizontalDragOffset(), 0.0);
    }

    void sidewaysDragIsBoundedAndNeedsASong() {
        BarRig r(400);
        r.bar->_onHorizontalStart();
        r.bar->_onHorizontalUpdate(500);
        // A drag of 500 moves the bar by 120 at most.
        QCOMPARE(r.bar->horizontalDragOffset(), 120.0);
        r.bar->_onHorizontalEnd(0);
        // Both the offset of 100 and the velocity of 2000 are past the limits, so the missing song
        // is what must stop the skip.
        BarRig empty(400, nullptr);
        empty.bar->_onHorizontalStart();
        empty.bar->_onHorizontalUpdate(100);
        empty.bar->_onHorizontalEnd(2000);
        QCOMPARE(empty.previous + empty.next, 0);
    }

    // Upward moves are negative. The limit is exclusive: 41 opens and 40 doesn't. The third row
    // ends a net 30 up and still opens, so the net distance at release isn't what decides.
    void upwardDrag_data() {
        QTest::addColumn<QList<double>>("moves");
        QTest::addColumn<bool>("opens");
        QTest::newRow("41 up") << QList<double>{-41} << true;
        QTest::newRow("40 up") << QList<double>{-40} << false;
        QTest::newRow("60 up, 30 back down") << QList<double>{-60, 30} << true;
        QTest::newRow("down only") << QList<double>{80} << false;
    }
    void upwardDrag() {
        QFETCH(QList<double>, moves);
        QFETCH(bool, opens);
        BarRig r(400);
        // Each entry is a step relative to the one before, not a position, so the moves are fed
        // one by one.
        for (double d : moves) r.bar->_onVerticalUpdate(d);
        r.bar->_onVerticalEnd();
        QCOMPARE(r.opens, opens ? 1 : 0);
        QCOMPARE(r.bar->verticalDragOffset(), 0.0);
    }

    void pointerSwipeSkips() {
        BarRig r(400);
        QTest::mousePress(r.bar.get(), Qt::LeftButton, {}, QPoint(200, 30));
        for (int x = 210; x <= 300; x += 10) {
            // The event is built by hand so that it carries the left button as held, which is what
            // makes a move a drag. sendEvent() delivers it at once, without waiting for the event
            // loop.
            QMouseEvent move(QEvent::MouseMove, QPointF(x, 30), r.bar->mapToGlobal(QPointF(x, 30)), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(r.bar.get(), &move);
        }
        // The pointer went from 200 to 300, so the full 100 counts and nothing is lost to
        // recognising the drag.
        QCOMPARE(r.bar->horizontalDragOffset(), 100.0);
        QTest::mouseRelease(r.bar.get(), Qt::LeftButton, {}, QPoint(300, 30));
        QCOMPARE(r.previous, 1);
        // The release that ends a swipe must not be taken for a tap as well.
        QCOMPARE(r.opens, 0);
    }

    // Artists are joined with commas and the album follows after a dot.
    void titleBlockTexts() {
        Song::Init in;
        in.id = QStringLiteral("7");
        in.title = QStringLiteral("Canción");
        in.artist_es = QStringList{QStringLiteral("Ana"), QStringLiteral("Luis")};
        in.album = QStringLiteral("Disco");
        QCOMPARE(MiniPlayer::artistLine(Song(in)), QStringLiteral("Ana, Luis · Disco"));
        in.artist_es = QStringList{QStringLiteral("Ana")};
        // An album equal to the artist apart from case is left out, so "ANA" after "Ana" isn't
        // shown twice.
        in.album = QStringLiteral("ANA");
        QCOMPARE(MiniPlayer::artistLine(Song(in)), QStringLiteral("Ana"));
        // With artists and album all unset, the line falls back to a fixed text and doesn't stay
        // blank.
        in.artist_es.reset();
        in.artist.reset();
        in.album.reset();
        QCOMPARE(MiniPlayer::artistLine(Song(in)), QStringLiteral("Artista desconocido"));
    }

    // The cover is a child widget: the menu badge's white dots over its
    // corner must still show in the bar's grab.
    void theMenuBadgeShowsOverTheCover_data() {
        QTest::addColumn<int>("width");
        // One width for each side of the break at 430, since the cover differs between the two
        // layouts.
        QTest::newRow("phone") << 400;
        QTest::newRow("wide") << 800;
    }
    void theMenuBadgeShowsOverTheCover() {
        QFETCH(int, width);
        BarRig r(width);
        QVERIFY(QTest::qWaitForWindowExposed(r.bar.get()));
        const QRect badge = r.bar->menuBadgeRect();
        // An empty rectangle would make the scan below count pixels around a meaningless centre.
        QVERIFY(!badge.isEmpty());
        const QImage shot = r.bar->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        const qreal dpr = shot.devicePixelRatio();
        int whites = 0;
        // A square of 13 reaches 6 pixels to each side of the badge's centre, which keeps the scan
        // on the dots. The loop walks widget coordinates and scales them: at a device pixel ratio
        // of 2, x = 10 reads image column 20.
        const QRect dots(badge.center().x() - 6, badge.center().y() - 6, 13, 13);
        for (int y = dots.top(); y <= dots.bottom(); ++y)
            for (int x = dots.left(); x <= dots.right(); ++x)
                if (QColor(shot.pixel(int(x * dpr), int(y * dpr))).lightness() > 200) ++whites;
        QVERIFY2(whites >= 3, qPrintable(QString::number(whites)));
    }

    void blurIsBuiltOncePerSong() {
        BarRig r(400);
        // Taken after the first build, so the checks below measure what each config change adds.
        const int builds = r.bar->blurBuilds();
        MiniPlayer::Config cfg = r.bar->config();
        // Position changes arrive throughout playback, so they must not cost a new blur; a
        // different song id must.
        cfg.position = 9000;
        r.bar->setConfig(cfg);
        QCOMPARE(r.bar->blurBuilds(), builds);
        cfg.currentSong = playback_fixtures::song(QStringLiteral("2"));
        r.bar->setConfig(cfg);
        QCOMPARE(r.bar->blurKey(), QStringLiteral("2"));
        QVERIFY(r.bar->blurBuilds() > builds);
    }

    void deviceIconRule_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("icon");
        // Either field can select the monitor: the type in the first row, although the platform is
        // linux, and the platform in the second, whatever its case.
        QTest::newRow("pc type") << "PC" << "linux" << "monitor";
        QTest::newRow("windows platform any case") << "dispositivo" << "WinDows" << "monitor";
        QTest::newRow("phone") << "movil" << "android" << "cellphone";
    }
    void deviceIconRule() {
        QFETCH(QString, type);
        QFETCH(QString, platform);
        QFETCH(QString, icon);
        QCOMPARE(OutputPickerSheet::deviceIcon(device(QStringLiteral("x"), type, platform)), icon);
    }

    void pickerListsDevicesLive() {
        RemotePlaybackService& remote = RemotePlaybackService::instance();
        OutputPickerSheet sheet;
        // The sheet itself isn't shown in this test, so isVisible() would be false for its
        // children; isVisibleTo() asks whether they would appear with it.
        QVERIFY(sheet.emptyText()->isVisibleTo(&sheet));
        QCOMPARE(sheet.emptyText()->text(), QStringLiteral("No hay dispositivos visibles en esta red."));
        // The sheet already exists when the list changes, and no event loop runs before the rows
        // are read, so it has to follow the notifier at once.
        remote.devicesNotifier.setValue({device(QStringLiteral("Sala"), QStringLiteral("tv"), QStringLiteral("android")),
                                         device(QStringLiteral("Oficina"), QStringLiteral("pc"), QStringLiteral("linux"))});
        QCOMPARE(sheet.deviceRows().size(), 2);
        QVERIFY(!sheet.emptyText()->isVisibleTo(&sheet));
        QCOMPARE(sheet.deviceRows()[0]->findChild<QLabel*>(QStringLiteral("rowTitle"))->text(), QStringLiteral("Sala"));
        QCOMPARE(sheet.deviceRows()[1]->property("deviceIcon").toString(), QStringLiteral("monitor"));
        QCOMPARE(sheet.deviceRows()[0]->findChild<QLabel*>(QStringLiteral("rowSubtitle"))->text(),
                 QStringLiteral("Controlar y reproducir aquí"));
    }

    void pickerListsTheStandinDevices() {
        // The stand-in's simulated devices, through the real refresh.
        auto api = VexaService::create();
        const QString token = TestEnv::server().issueToken(QStringLiteral("1"));
        // The credentials are stored before the remote service is initialised and asked for its
        // devices.
        await(api->saveAuth(token, QStringLiteral("1")));
        RemotePlaybackService& remote = RemotePlaybackService::instance();
        await(remote.initialize(false));
        await(remote.refreshDevices());
        // Unlike the test above, the sheet is built after the devices are known, so it has to read
        // the current list when it is created.
        OutputPickerSheet sheet;
        QStringList names;
        for (QWidget* row : sheet.deviceRows()) names << row->findChild<QLabel*>(QStringLiteral("rowTitle"))->text();
        QCOMPARE(names.size(), int(remote.devicesNotifier.value().size()));
        // Without this the size comparison would also pass with no devices and no rows.
        QVERIFY2(!names.isEmpty(), "the stand-in lists its devices");
    }
};

// Supplies a main() with an application object, which widgets need. The moc include below it is
// required because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestMiniPlayer)
#include "tst_mini_player.moc"
