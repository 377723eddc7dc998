// The phone-style focus skin's rich effects, on the stepped clock: the
// blurred artwork backdrop with its accent blobs (made once per song and
// size), the cross-fade between the two portrait forms, the sheet's height
// animation and its bouncing arrow, the softened copies under the sheet and
// the side panel; none of them with rich effects off. Then the smaller
// timed changes (cover box, dim layer, swipe hints, disc turn).
#include "interfaces/skin_kit.h"
#include "interfaces/skin_mobile_focus.h"
#include "support/skin_record.h"
#include "support/test_env.h"
#include "theme/app_colors.h"
#include "widgets/now_playing_controls.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

using namespace skin_record;

namespace {
// A song whose cover is a local file of one colour.
SongPtr songWithCover(const QString& id, const QString& path) {
    Song::Init i;
    i.id = id;
    i.title = QStringLiteral("Canción roja");
    i.artist = QStringLiteral("Ana Sol");
    i.thumbOffline = path;
    return Song::make(i);
}
QString writeCover(const QTemporaryDir& dir, const QString& name, QColor color, QColor bottom = QColor()) {
    QImage img(120, 120, QImage::Format_RGB32);
    img.fill(color);
    if (bottom.isValid())
        for (int y = 60; y < 120; ++y)
            for (int x = 0; x < 120; ++x) img.setPixelColor(x, y, bottom);
    const QString path = dir.filePath(name);
    img.save(path, "PNG");
    return path;
}
// The cover built the way the full player builds it: the song's artwork.
void realCovers(FakeRecord& rec) {
    rec.data.buildCover = [&rec](std::optional<double> size) -> QWidget* {
        const int s = int(size.value_or(150));
        return new SongArtwork(rec.data.song, s, s);
    };
}
int bright(const QImage& img, int x, int y) {
    const QColor c = img.pixelColor(x, y);
    return std::max({c.red(), c.green(), c.blue()});
}
// A one-pixel white line, a child of the skin stacked under the sheet.
class WhiteLine : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::white); }
};
QWidget* lineBehind(QWidget* skin, QRect box) {
    auto* line = new WhiteLine(skin);
    line->setGeometry(box);
    line->show();
    return line;
}
struct Rig {
    FakeRecord rec;
    QWidget window;
    SkinClock clock;
    MobileFocusSkin* skin = nullptr;
    void build(QSize size, bool rich) {
        window.resize(size);
        clock.setEnabled(true);
        skin = new MobileFocusSkin(rec.data, SkinFlags::forWindow(window.size()), &window);
        skin->setGeometry(window.rect());
        skin->attachClock(&clock);
        skin->setRichEffects(rich);
        window.show();
    }
};
}  // namespace

class TestPlayerSkinsFocus : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { SkinClock::setManualForTests(true); }

    void bounceCycle_data() {
        QTest::addColumn<int>("ms");
        QTest::addColumn<double>("offset");
        QTest::newRow("start") << 0 << 0.0;
        QTest::newRow("top at 18 %") << 261 << -8.0;
        QTest::newRow("back down at 50 %") << 725 << 0.0;
        QTest::newRow("held") << 1000 << 0.0;
        QTest::newRow("next cycle") << 1450 + 261 << -8.0;
    }
    void bounceCycle() {
        QFETCH(int, ms);
        QFETCH(double, offset);
        QVERIFY2(std::abs(MobileFocusSkin::bounceOffset(ms) - offset) < 0.15, qPrintable(QString::number(MobileFocusSkin::bounceOffset(ms))));
        QVERIFY(MobileFocusSkin::bounceOffset(ms) <= 0.0001);
    }

    // After the modules sheet opens (and the next record arrives) the
    // shuffle key stays in the transport row beside the previous key, not
    // alone in the top left corner; and it still works.
    void shuffleKeyStaysInItsRowWhenTheModulesOpen_data() { sheetBlur_data(); }
    void shuffleKeyStaysInItsRowWhenTheModulesOpen() {
        QFETCH(bool, rich);
        Rig r;
        r.build(QSize(430, 932), rich);
        QVERIFY(QTest::qWaitForWindowExposed(&r.window));
        QVERIFY(!r.skin->modulesOpen());
        click(r.skin->control(QStringLiteral("modules")));
        QVERIFY(r.skin->modulesOpen());
        for (int i = 0; i < 20; ++i) r.clock.step(SkinClock::kFrameMs);
        PlayerSkinData d = r.rec.data;
        d.position += 1000;
        r.skin->setData(d, SkinFlags::forWindow(r.window.size()));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QAbstractButton* shuffle = r.skin->control(QStringLiteral("shuffle"));
        QAbstractButton* previous = r.skin->control(QStringLiteral("previous"));
        QVERIFY(shuffle && previous);
        QVERIFY(shuffle->isVisible());
        const QRect s = r.skin->boxOf(shuffle), p = r.skin->boxOf(previous);
        QVERIFY2(std::abs(s.center().y() - p.center().y()) <= 2,
                 qPrintable(QStringLiteral("shuffle at %1,%2, previous at %3,%4").arg(s.x()).arg(s.y()).arg(p.x()).arg(p.y())));
        QVERIFY(s.right() < p.left());
        QVERIFY(p.left() - s.right() < 40);
        click(shuffle);
        QCOMPARE(r.rec.calls.value(QStringLiteral("shuffle")), 1);
    }

    // The backdrop: flat without rich effects; with them the blurred
    // artwork of the song (from its cover file, not from the cover widget)
    // with the accent blobs, made once per song and size.
    void richBackdrop() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        FakeRecord rec;
        rec.data.song = songWithCover(QStringLiteral("r1"), writeCover(dir, QStringLiteral("red.png"), QColor(220, 20, 20)));
        QWidget window;
        window.resize(430, 932);
        SkinClock clock;
        clock.setEnabled(true);
        auto* skin = new MobileFocusSkin(rec.data, SkinFlags::forWindow(window.size()), &window);
        skin->setGeometry(window.rect());
        skin->attachClock(&clock);
        window.show();
        QVERIFY(skin->backdrop().isNull());
        QVERIFY(!skin->hasArtwork());
        QImage flat = skin->grab().toImage();
        const QPoint probe(215, 880);  // below the cover, beside the sheet's top
        const QPoint side(6, 500);
        QVERIFY2(qRed(flat.pixel(side)) < 40, "flat dark backdrop");
        QCOMPARE(skin->backdropsMade(), 0);

        skin->setRichEffects(true);
        QVERIFY(skin->hasArtwork());
        QVERIFY(!skin->backdrop().isNull());
        QCOMPARE(skin->backdropsMade(), 1);
        QImage rich = skin->grab().toImage();
        const QColor c = rich.pixelColor(side);
        QVERIFY2(c.red() > c.green() + 60 && c.red() > 90, qPrintable(c.name()));
        // The first blob (accent at 26 %) tints the left side at its centre.
        const QColor blob = rich.pixelColor(20, 195);
        const QColor plain = rich.pixelColor(20, 600);
        QVERIFY2(blob != plain, qPrintable(blob.name() + plain.name()));
        Q_UNUSED(probe);

        // Updates, ticks and repaints do not make it again.
        for (int i = 0; i < 5; ++i) {
            rec.data.position += 1000;
            skin->setData(rec.data, SkinFlags::forWindow(window.size()));
            clock.step(33);
            skin->repaint();
        }
        QCOMPARE(skin->backdropsMade(), 1);
        // A new size makes it once more; so does a new song.
        window.resize(430, 900);
        skin->setGeometry(window.rect());
        QCOMPARE(skin->backdropsMade(), 2);
        rec.data.song = songWithCover(QStringLiteral("b2"), writeCover(dir, QStringLiteral("blue.png"), QColor(20, 20, 220)));
        skin->setData(rec.data, SkinFlags::forWindow(window.size()));
        QCOMPARE(skin->backdropsMade(), 3);
        const QColor blue = skin->grab().toImage().pixelColor(side);
        QVERIFY2(blue.blue() > blue.red() + 60, qPrintable(blue.name()));

        // Off again: the flat backdrop and nothing kept.
        skin->setRichEffects(false);
        QVERIFY(skin->backdrop().isNull());
        QVERIFY2(qBlue(skin->grab().toImage().pixel(side)) < 40, "flat again");
    }

    // Opening and closing the modules with rich effects: the outgoing form
    // fades out over 260 ms and the sheet's height follows on the clock;
    // without them both change at once and the clock is not wanted.
    void richTransitions_data() {
        QTest::addColumn<bool>("rich");
        QTest::newRow("rich") << true;
        QTest::newRow("plain") << false;
    }
    void richTransitions() {
        QFETCH(bool, rich);
        FakeRecord rec;
        QWidget window;
        window.resize(430, 932);
        SkinClock clock;
        clock.setEnabled(true);
        auto* skin = new MobileFocusSkin(rec.data, SkinFlags::forWindow(window.size()), &window);
        skin->setGeometry(window.rect());
        skin->attachClock(&clock);
        skin->setRichEffects(rich);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(skin->wantsClock(), rich);  // the bouncing arrow
        QCOMPARE(skin->shownSheetHeight(), 56.0);
        skin->setModulesOpen(true);
        const double open = skin->sheetHeight();
        QVERIFY(open > 56);
        if (!rich) {
            QVERIFY(!skin->fading());
            QCOMPARE(skin->shownSheetHeight(), open);
            QVERIFY(!skin->wantsClock());
            clock.step(500);
            QCOMPARE(skin->arrowOffset(), 0.0);
            return;
        }
        QVERIFY(skin->fading());
        QCOMPARE(skin->shownSheetHeight(), 56.0);
        QVERIFY(clock.isRunning() || skin->wantsClock());
        clock.step(130);
        QVERIFY(skin->fading());
        const double mid = skin->shownSheetHeight();
        QVERIFY2(mid > 56 && mid < open, qPrintable(QString::number(mid)));
        // Ease-out: past the middle at half time.
        QVERIFY(mid > (56 + open) / 2);
        QCOMPARE(skin->findChild<QWidget*>(QStringLiteral("mfModulesSheet"))->height(), int(std::lround(mid)));
        // The outgoing picture still shows at the top (the old big cover).
        clock.step(140);
        QVERIFY(!skin->fading());
        QCOMPARE(skin->shownSheetHeight(), open);
        QCOMPARE(skin->findChild<QWidget*>(QStringLiteral("mfModulesSheet"))->height(), int(std::lround(open)));
        // Open: no bounce, so the clock is let go.
        QVERIFY(!skin->wantsClock());
        clock.step(300);
        QCOMPARE(skin->arrowOffset(), 0.0);
        // Closing: the arrow bounces again on the collapsed sheet.
        skin->setModulesOpen(false);
        QVERIFY(skin->fading());
        clock.step(270);
        QCOMPARE(skin->shownSheetHeight(), 56.0);
        QVERIFY(skin->wantsClock());
        clock.step(250);
        QVERIFY2(skin->arrowOffset() < -4, qPrintable(QString::number(skin->arrowOffset())));
        QCOMPARE(skin->control(QStringLiteral("handle"))->y(), int(std::lround(skin->arrowOffset())));
        // A gated clock moves nothing.
        clock.setEnabled(false);
        const double before = skin->arrowOffset();
        clock.step(100);
        QCOMPARE(skin->arrowOffset(), before);
        // Rich effects off: the arrow rests and nothing wants the clock.
        skin->setRichEffects(false);
        QCOMPARE(skin->control(QStringLiteral("handle"))->y(), 0);
        QVERIFY(!skin->wantsClock());
    }

    // The cross-fade draws the outgoing column over the incoming one: half
    // way, the grab at the old cover's place still shows the old picture.
    void crossFadeGrab() {
        QTemporaryDir dir;
        FakeRecord rec;
        rec.data.song = songWithCover(QStringLiteral("g1"), writeCover(dir, QStringLiteral("green.png"), QColor(20, 200, 20)));
        QWidget window;
        window.resize(430, 932);
        SkinClock clock;
        clock.setEnabled(true);
        auto* skin = new MobileFocusSkin(rec.data, SkinFlags::forWindow(window.size()), &window);
        skin->setGeometry(window.rect());
        skin->attachClock(&clock);
        skin->setRichEffects(true);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QImage before = skin->grab().toImage();
        skin->setModulesOpen(true);
        const QImage start = skin->grab().toImage();
        // At the start the outgoing form covers the new one entirely.
        int same = 0, total = 0;
        for (int y = 40; y < 500; y += 23)
            for (int x = 10; x < 420; x += 29) {
                ++total;
                const QColor a = before.pixelColor(x, y), b = start.pixelColor(x, y);
                if (std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 12) ++same;
            }
        QVERIFY2(same * 10 >= total * 9, qPrintable(QStringLiteral("%1 of %2").arg(same).arg(total)));
        clock.step(300);
        const QImage end = skin->grab().toImage();
        int changed = 0;
        for (int y = 40; y < 500; y += 23)
            for (int x = 10; x < 420; x += 29) {
                const QColor a = before.pixelColor(x, y), b = end.pixelColor(x, y);
                if (std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) >= 12) ++changed;
            }
        QVERIFY2(changed * 10 >= total, qPrintable(QStringLiteral("%1 of %2").arg(changed).arg(total)));
    }

    // The open sheet lies on a softened copy of what is behind it: a sharp
    // line under the sheet shows through spread and dimmed, during the
    // sheet's growth and at its end. The copy is made once per change
    // (not per frame); without rich effects there is none and the line
    // shows sharp through the sheet's translucent fill.
    void sheetBlur_data() {
        QTest::addColumn<bool>("rich");
        QTest::newRow("rich") << true;
        QTest::newRow("plain") << false;
    }
    void sheetBlur() {
        QFETCH(bool, rich);
        Rig r;
        r.build(QSize(430, 932), rich);
        QVERIFY(QTest::qWaitForWindowExposed(&r.window));
        MobileFocusSkin* skin = r.skin;
        QCOMPARE(skin->sheetBehindMade(), rich ? 1 : 0);
        // Between the tab strip and its divider, from the open sheet's top down.
        lineBehind(skin, QRect(306, 466, 1, 180));
        skin->setModulesOpen(true);
        QCOMPARE(skin->sheetBehind().isNull(), !rich);
        QCOMPARE(skin->sheetBehindMade(), rich ? 2 : 0);
        auto check = [&](int y, const char* when) {
            const QImage img = skin->grab().toImage();
            const int far = bright(img, 316, y);
            const int peak = bright(img, 306, y) - far, side = bright(img, 307, y) - far;
            const QString what = QStringLiteral("%1 y %2: peak %3 side %4").arg(QLatin1String(when)).arg(y).arg(peak).arg(side);
            if (rich) QVERIFY2(peak < 35 && side > 8, qPrintable(what));
            else QVERIFY2(peak > 50 && side < 5, qPrintable(what));
        };
        if (rich) {
            r.clock.step(130);
            const int top = 932 - int(std::lround(skin->shownSheetHeight()));
            QVERIFY2(top > 466 && top < 600, qPrintable(QString::number(top)));
            check(top + 12, "growing");
            r.clock.step(140);
            QCOMPARE(skin->sheetBehindMade(), 2);
        }
        check(478, "open");
        check(512, "open");
        // Updates and repaints make nothing new; closing does (the band changes).
        for (int i = 0; i < 4; ++i) {
            r.rec.data.position += 1000;
            skin->setData(r.rec.data, SkinFlags::forWindow(r.window.size()));
            r.clock.step(33);
            skin->repaint();
        }
        QCOMPARE(skin->sheetBehindMade(), rich ? 2 : 0);
        skin->setModulesOpen(false);
        QCOMPARE(skin->sheetBehindMade(), rich ? 3 : 0);
        r.clock.step(300);
        QCOMPARE(skin->sheetBehindMade(), rich ? 3 : 0);
        // Rich effects off: no copy is kept.
        skin->setRichEffects(false);
        QVERIFY(skin->sheetBehind().isNull());
    }

    // The landscape side panel lies on the backdrop softened, clipped to
    // its rounded frame, made once per backdrop and panel box.
    void landscapePanelBlur_data() {
        QTest::addColumn<bool>("rich");
        QTest::newRow("rich") << true;
        QTest::newRow("plain") << false;
    }
    void landscapePanelBlur() {
        QFETCH(bool, rich);
        QTemporaryDir dir;
        Rig r;
        r.rec.data.song = songWithCover(QStringLiteral("p1"), writeCover(dir, QStringLiteral("p.png"), QColor(200, 40, 40),
                                                                         QColor(40, 40, 200)));
        r.build(QSize(880, 600), rich);
        QVERIFY(QTest::qWaitForWindowExposed(&r.window));
        MobileFocusSkin* skin = r.skin;
        for (int i = 0; i < 3; ++i) skin->repaint();
        QCOMPARE(skin->panelBehindMade(), rich ? 1 : 0);
        QCOMPARE(skin->panelBehind().isNull(), !rich);
        const QRect frame = skin->sidePanelBox();
        QVERIFY(!frame.isEmpty());
        if (rich) {
            QCOMPARE(skin->panelBehind().size(), frame.size());
            // Inside the frame: the panel's fill over the softened backdrop.
            const QImage img = skin->grab().toImage();
            const QImage behind = skin->panelBehind().toImage();
            const QPoint at = frame.topLeft() + QPoint(30, frame.height() / 2);
            const QColor under = behind.pixelColor(at - frame.topLeft());
            const double keep = 1 - 0x6B / 255.0;
            const QColor shown = img.pixelColor(at);
            QVERIFY2(std::abs(shown.red() - under.red() * keep) < 4 && std::abs(shown.blue() - under.blue() * keep) < 4,
                     qPrintable(shown.name() + QLatin1Char(' ') + under.name()));
        }
        r.window.resize(880, 620);
        skin->setGeometry(r.window.rect());
        skin->repaint();
        skin->repaint();
        QCOMPARE(skin->panelBehindMade(), rich ? 2 : 0);
    }

    // The smaller timed changes on the stepped clock: each at its start,
    // half way (its curve) and its end.
    void timedChanges_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("ms");
        QTest::addColumn<bool>("easeOut");
        QTest::newRow("cover box width, lyrics on") << QStringLiteral("boxW") << 360 << true;
        QTest::newRow("cover box height, lyrics on") << QStringLiteral("boxH") << 360 << true;
        QTest::newRow("dim layer, lyrics on") << QStringLiteral("dim") << 220 << false;
        QTest::newRow("dim layer, lyrics off") << QStringLiteral("dimOff") << 220 << false;
        QTest::newRow("previous hint opacity, dragged near") << QStringLiteral("hintFade") << 120 << false;
        QTest::newRow("previous hint fill, dragged past") << QStringLiteral("hintFill") << 160 << false;
        QTest::newRow("next hint fill, dragged past") << QStringLiteral("hintFillNext") << 160 << false;
        QTest::newRow("disc turn, dragged") << QStringLiteral("turn") << 520 << true;
    }
    void timedChanges() {
        QFETCH(QString, change);
        QFETCH(int, ms);
        QFETCH(bool, easeOut);
        Rig r;
        r.build(QSize(430, 932), false);
        QVERIFY(QTest::qWaitForWindowExposed(&r.window));
        MobileFocusSkin* skin = r.skin;
        QVERIFY(skin->discMode());
        QVERIFY(!skin->wantsClock());
        const double x = skin->coverSize();
        std::function<double()> value;
        double from = 0, to = 0;
        if (change == QLatin1String("boxW") || change == QLatin1String("boxH")) {
            const bool w = change == QLatin1String("boxW");
            value = [skin, w] { return w ? skin->coverBoxShown().width() : skin->coverBoxShown().height(); };
            from = x;
            const QSizeF box = MobileFocusSkin::lyricsBox(x, 430, true);
            to = w ? box.width() : box.height();
            skin->coverTapped();
            QTRY_VERIFY(skin->coverLyrics());
        } else if (change.startsWith(QLatin1String("dim"))) {
            value = [skin] { return skin->dimOpacity(); };
            if (change == QLatin1String("dimOff")) {
                skin->coverTapped();
                QTRY_VERIFY(skin->coverLyrics());
                r.clock.step(400);
                QCOMPARE(skin->dimOpacity(), 0.86);
                skin->closeCoverLyrics();
                from = 0.86;
            } else {
                skin->coverTapped();
                QTRY_VERIFY(skin->coverLyrics());
                to = 0.86;
            }
        } else if (change.startsWith(QLatin1String("hint"))) {
            const bool next = change == QLatin1String("hintFillNext");
            const bool fade = change == QLatin1String("hintFade");
            value = [skin, next, fade] { return fade ? skin->hintOpacity(0) : skin->hintActive(next ? 1 : 0); };
            from = fade ? 0.72 : 0;
            to = 1;
            skin->coverDragStarted();
            // e = 0.15 is near but not past; e = 0.25 is past.
            skin->coverDragged((next ? -1 : 1) * (fade ? 24 : 40));
        } else if (change == QLatin1String("turn")) {
            value = [skin] { return skin->discTurnShown(); };
            to = 98.0 / 980;
            skin->coverDragStarted();
            skin->coverDragged(98);
        }
        QVERIFY(value);
        QVERIFY2(std::abs(value() - from) < 1e-6, qPrintable(QString::number(value())));
        QVERIFY(skin->wantsClock());
        r.clock.step(ms / 2);
        const double half = easeOut ? 1 - 0.125 : 0.5;
        const double mid = from + (to - from) * half;
        QVERIFY2(std::abs(value() - mid) < std::abs(to - from) * 0.02 + 1e-6,
                 qPrintable(QStringLiteral("%1 instead of %2").arg(value()).arg(mid)));
        r.clock.step(ms - ms / 2);
        QVERIFY2(std::abs(value() - to) < 1e-6, qPrintable(QString::number(value())));
        if (change.startsWith(QLatin1String("box"))) QVERIFY(!skin->wantsClock());
    }

    // Without a running clock, or when rich effects go off half way, every
    // timed change stands at its end and nothing wants the clock.
    void timedChangesEnd_data() {
        QTest::addColumn<bool>("gated");
        QTest::newRow("clock gated") << true;
        QTest::newRow("rich effects off half way") << false;
    }
    void timedChangesEnd() {
        QFETCH(bool, gated);
        Rig r;
        r.build(QSize(430, 932), true);
        QVERIFY(QTest::qWaitForWindowExposed(&r.window));
        MobileFocusSkin* skin = r.skin;
        if (gated) r.clock.setEnabled(false);
        skin->coverTapped();
        QTRY_VERIFY(skin->coverLyrics());
        skin->coverDragStarted();
        skin->coverDragged(-98);
        if (!gated) {
            r.clock.step(100);
            QVERIFY(skin->dimOpacity() < 0.86);
            skin->setRichEffects(false);
        }
        QCOMPARE(skin->dimOpacity(), 0.86);
        QCOMPARE(skin->coverBoxShown(), MobileFocusSkin::lyricsBox(skin->coverSize(), 430, true));
        QCOMPARE(skin->hintActive(1), 1.0);
        QCOMPARE(skin->hintOpacity(1), 1.0);
        // Lyrics mode shows no disc: no turn.
        QCOMPARE(skin->discTurnShown(), 0.0);
        if (!gated) QVERIFY(!skin->wantsClock());
    }

    // Grabs where the look matters: the dim layer darkens the cover
    // step by step, and a swipe leaves the disc's picture turned.
    void timedChangesLook() {
        QTemporaryDir dir;
        Rig r;
        r.rec.data.song = songWithCover(QStringLiteral("t1"), writeCover(dir, QStringLiteral("t.png"), QColor(230, 30, 30),
                                                                         QColor(30, 30, 230)));
        realCovers(r.rec);
        r.build(QSize(430, 932), false);
        QVERIFY(QTest::qWaitForWindowExposed(&r.window));
        MobileFocusSkin* skin = r.skin;
        QVERIFY(skin->discMode());
        auto probe = [skin] {
            const QRect c = skin->coverRect();
            return skin->grab().toImage().pixelColor(c.center() - QPoint(0, int(c.height() * 0.25)));
        };
        const QColor before = probe();
        QVERIFY2(before.red() > before.blue() + 80, qPrintable(before.name()));
        // A swipe to the next song: the disc ends 0.36 turns anticlockwise,
        // so the picture's lower (blue) half comes round to the top.
        skin->coverDragStarted();
        skin->coverDragged(-100);
        skin->coverDragEnded(0);
        QCOMPARE(r.rec.calls.value(QStringLiteral("next")), 1);
        r.clock.step(260);
        const double halfTurn = skin->discTurnShown();
        // On its way: past the drag's own turn, short of the release's
        // 0.36 plus the drag's 100 / 980.
        QVERIFY2(halfTurn < -0.1 && halfTurn > -0.36 - 100.0 / 980, qPrintable(QString::number(halfTurn)));
        r.clock.step(260);
        r.clock.step(520);
        QVERIFY2(std::abs(skin->discTurnShown() + 0.36) < 1e-6, qPrintable(QString::number(skin->discTurnShown())));
        QVERIFY(!skin->wantsClock());
        const QColor turned = probe();
        QVERIFY2(turned.blue() > turned.red() + 80, qPrintable(turned.name()));

        // The dim layer: the cover under the lyrics darkens over 220 ms.
        skin->coverTapped();
        QTRY_VERIFY(skin->coverLyrics());
        r.clock.step(400);  // the box settles first
        skin->closeCoverLyrics();
        r.clock.step(400);
        skin->coverTapped();
        QTRY_VERIFY(skin->coverLyrics());
        auto centre = [skin] {
            const QRect c = skin->coverRect();
            return bright(skin->grab().toImage(), c.center().x(), c.center().y() - int(c.height() * 0.25));
        };
        const int start = centre();
        r.clock.step(110);
        const int middle = centre();
        r.clock.step(110);
        const int end = centre();
        QVERIFY2(start > middle + 10 && middle > end + 10,
                 qPrintable(QStringLiteral("%1 %2 %3").arg(start).arg(middle).arg(end)));
    }

    // The cover's shadow and glow are drawn once per settled box: a drag,
    // its snap-back and the box's growth to the lyrics only blit them (the
    // growth draws the new box's once), and the glow still strengthens
    // with the drag.
    void coverHaloDrawnOnce() {
        Rig r;
        r.build(QSize(430, 932), false);
        QVERIFY(QTest::qWaitForWindowExposed(&r.window));
        MobileFocusSkin* skin = r.skin;
        const QRect c = skin->coverRect();
        // Just outside the disc, level with its centre: the glow only.
        const QPoint glow(c.left() - 6, c.center().y());
        const QImage still = skin->grab().toImage();
        QCOMPARE(skin->coverHalosMade(), 1);
        skin->coverDragStarted();
        for (int i = 0; i < 6; ++i) {
            skin->coverDragged(10);
            skin->grab();
        }
        QCOMPARE(skin->coverHalosMade(), 1);
        skin->coverDragEnded(0);
        for (int i = 0; i < 8; ++i) {
            r.clock.step(130);
            skin->grab();
        }
        QCOMPARE(skin->dragDx(), 0.0);
        QCOMPARE(skin->coverHalosMade(), 1);
        const QImage back = skin->grab().toImage();
        QCOMPARE(back.pixelColor(glow), still.pixelColor(glow));
        // Dragged by 160 px (e = 1) the glow is twice as strong.
        skin->coverDragStarted();
        skin->coverDragged(160);
        const QRect d = skin->coverRect();
        const QImage strong = skin->grab().toImage();
        const QPoint strongAt(d.left() - 6, d.center().y());
        QVERIFY2(bright(strong, strongAt.x(), strongAt.y()) > bright(still, glow.x(), glow.y()) + 4,
                 qPrintable(strong.pixelColor(strongAt).name() + QLatin1Char(' ') + still.pixelColor(glow).name()));
        skin->coverDragEnded(0);
        r.clock.step(2000);
        skin->coverTapped();
        QTRY_VERIFY(skin->coverLyrics());
        for (int i = 0; i < 6; ++i) {
            r.clock.step(60);
            skin->grab();
        }
        QCOMPARE(skin->coverHalosMade(), 2);
    }
};

QTEST_MAIN(TestPlayerSkinsFocus)
#include "tst_player_skins_focus.moc"
