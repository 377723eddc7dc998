/*
 * Checks the shared pieces of the desktop pages with real widgets: breakpoints and spacings, the
 * page scaffold, the song grid and its cards, and the glass panel with its blurred backdrop. Tests
 * that need services or a window size start from a Host, and the widget under test is usually made
 * as a child of its window. Where painting or input matters, the test shows the window and waits
 * on the event loop, because paints, playback and long presses finish later. The test that plays
 * from the grid also sets up a PlaybackRig, since a click there reaches the shared
 * PlaybackController.
 */
#include "core/service_registry.h"
#include "reproductores/playback_controller.h"
#include "screens/desktop/desktop_adaptive_layout.h"
#include "screens/desktop/desktop_glass_panel.h"
#include "screens/desktop/desktop_page_scaffold.h"
#include "screens/desktop/desktop_song_grid.h"
#include "services/liquid_glass_controller.h"
#include "servicios/settings_notifier.h"
#include "support/playback_fixtures.h"
#include "support/playback_rig.h"
#include "support/screenshots.h"
#include "support/test_env.h"
#include "theme/app_color_notifier.h"
#include "widgets/glass_backdrop.h"
#include "widgets/told_size.h"

#include <QLabel>
#include <QPainter>
#include <QSignalSpy>
#include <QPushButton>
#include <QtTest>

namespace {
// A top-level host with its own services, told a window size.
struct Host {
    ServiceRegistry registry;
    // The glass and settings services are kept as members so that a test can switch them while a
    // panel exists, as glassPanelLooks does.
    std::shared_ptr<LiquidGlassController> glass = std::make_shared<LiquidGlassController>(true);
    std::shared_ptr<SettingsNotifier> settings = std::make_shared<SettingsNotifier>();
    // Declared last so that it is destroyed first: the window and the widgets in it go while this
    // object still holds the registry and services.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    explicit Host(QSize size) {
        registry.addInstance(glass);
        registry.addInstance(settings);
        registry.addInstance(std::make_shared<AppColorNotifier>());
        // Attached after the services are added and before a test creates children, so those
        // children meet a filled registry.
        registry.attachTo(window.get());
        // A plain resize is enough: with no told size, widgets inside read the size of their top
        // level.
        window->resize(size);
    }
};

// A widget that counts its paints and can change colour.
class Swatch : public QWidget {
public:
    using QWidget::QWidget;
    // A plain field, so after changing it a test must call update() to get a repaint.
    QColor colour = Qt::red;   // left of x = 150
    QColor right = Qt::green;  // from x = 150
    int paints = 0;

protected:
    // Two flat areas with a sharp border at x = 150 let a test tell from the colour of a pixel
    // which part of the window it came from.
    void paintEvent(QPaintEvent*) override {
        ++paints;
        QPainter p(this);
        p.fillRect(QRect(0, 0, 150, height()), colour);
        p.fillRect(QRect(150, 0, width() - 150, height()), right);
    }
};

// Ids start at 1 while positions start at 0, so the song at list[4] has id 5.
SongList songs(int n) {
    SongList out;
    for (int i = 0; i < n; ++i) out << playback_fixtures::song(QString::number(i + 1));
    return out;
}
}  // namespace

// Widgets made with new are given a parent, directly or through a config or layout owner, so the
// tests do not delete them by hand; those under a Host go when it leaves scope.
class TestDesktopLayoutKit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { TestEnv::server(); }
    void init() { TestEnv::resetAll(); }

    // The rows stand on both sides of each limit. The scale changes at 600 and 1400, large starts
    // at 980 and XL at 1320, the padding grows at 1200 and 1500, and the gap at 1250. The limits
    // are independent, so 1200 already has the wider padding but still the narrow gap.
    void breakpointsAndSpacings_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("large");
        QTest::addColumn<bool>("xl");
        QTest::addColumn<int>("padding");
        QTest::addColumn<int>("gap");
        QTest::addColumn<double>("scale");
        QTest::newRow("599") << 599 << false << false << 16 << 12 << 0.92;
        QTest::newRow("600") << 600 << false << false << 16 << 12 << 0.96;
        QTest::newRow("979") << 979 << false << false << 16 << 12 << 0.96;
        QTest::newRow("980") << 980 << true << false << 16 << 12 << 0.96;
        QTest::newRow("1199") << 1199 << true << false << 16 << 12 << 0.96;
        QTest::newRow("1200") << 1200 << true << false << 22 << 12 << 0.96;
        QTest::newRow("1249") << 1249 << true << false << 22 << 12 << 0.96;
        QTest::newRow("1250") << 1250 << true << false << 22 << 18 << 0.96;
        QTest::newRow("1319") << 1319 << true << false << 22 << 18 << 0.96;
        QTest::newRow("1320") << 1320 << true << true << 22 << 18 << 0.96;
        QTest::newRow("1399") << 1399 << true << true << 22 << 18 << 0.96;
        QTest::newRow("1400") << 1400 << true << true << 22 << 18 << 1.0;
        QTest::newRow("1499") << 1499 << true << true << 22 << 18 << 1.0;
        QTest::newRow("1500") << 1500 << true << true << 26 << 18 << 1.0;
    }
    void breakpointsAndSpacings() {
        QFETCH(int, width);
        QFETCH(bool, large);
        QFETCH(bool, xl);
        QFETCH(int, padding);
        QFETCH(int, gap);
        QFETCH(double, scale);
        // Read from a widget deep inside a host that was told the width.
        QWidget host;
        host.resize(300, 300);  // the real size never counts
        auto* inner = new QWidget(new QWidget(&host));
        ToldSize::tell(&host, QSize(width, 800));
        QCOMPARE(DesktopAdaptiveLayout::isLarge(inner), large);
        QCOMPARE(DesktopAdaptiveLayout::isXL(inner), xl);
        QCOMPARE(DesktopAdaptiveLayout::pagePadding(inner), padding);
        QCOMPARE(DesktopAdaptiveLayout::panelGap(inner), gap);
        QCOMPARE(ResponsiveMetrics::of(inner).width, width);
        // QCOMPARE on doubles allows a tiny relative difference, so the scales need not match bit
        // for bit.
        QCOMPARE(ResponsiveMetrics::of(inner).uiScale(), scale);
    }

    // The lookup starts with the top level, which was told nothing, so its real size of 1000x700
    // is used and not the 10x10 of the inner widget. Once inner is told a size, a child of inner
    // sees that one: the told ancestor wins over the window.
    void untoldWidgetsSeeTheirTopLevelSize() {
        QWidget top;
        top.resize(1000, 700);
        auto* inner = new QWidget(&top);
        inner->resize(10, 10);
        QCOMPARE(ToldSize::of(inner), QSize(1000, 700));
        ToldSize::tell(inner, QSize(430, 932));
        QCOMPARE(ToldSize::of(new QWidget(inner)), QSize(430, 932));
    }

    void scrollingDragsWithTouchMouseStylusAndUnknownPointers() {
        QVERIFY(CustomScrollBehavior::dragsWith(QInputDevice::DeviceType::TouchScreen));
        QVERIFY(CustomScrollBehavior::dragsWith(QInputDevice::DeviceType::Mouse));
        QVERIFY(CustomScrollBehavior::dragsWith(QInputDevice::DeviceType::Stylus));
        QVERIFY(CustomScrollBehavior::dragsWith(QInputDevice::DeviceType::Unknown));
        // The touchpad is the exception among the types checked here; even an unknown device
        // drags.
        QVERIFY(!CustomScrollBehavior::dragsWith(QInputDevice::DeviceType::TouchPad));
    }

    // Width decides the header and height the panel limit. Between 1280 and 1100 the header drops
    // from 78 to 62 and loses its subtitle, at 1000 the actions turn narrow as well, and a height
    // of 700 instead of 800 lowers the panel limit from 190 to 150 with the header unchanged.
    void pageScaffoldCompactAndPanelLimits_data() {
        QTest::addColumn<QSize>("told");
        QTest::addColumn<int>("header");
        QTest::addColumn<bool>("subtitle");
        QTest::addColumn<bool>("narrowActions");
        QTest::addColumn<int>("panelMax");
        QTest::newRow("1280x800") << QSize(1280, 800) << 78 << true << false << 190;
        QTest::newRow("1100 compact") << QSize(1100, 800) << 62 << false << false << 190;
        QTest::newRow("1000 narrow actions") << QSize(1000, 800) << 62 << false << true << 190;
        QTest::newRow("700 high") << QSize(1280, 700) << 78 << true << false << 150;
    }
    void pageScaffoldCompactAndPanelLimits() {
        QFETCH(QSize, told);
        QFETCH(int, header);
        QFETCH(bool, subtitle);
        QFETCH(bool, narrowActions);
        QFETCH(int, panelMax);
        Host host(told);
        auto* tall = new QLabel("panel");
        // Taller than either limit, so the panel must be held at its maximum; a short panel would
        // not show whether the limit works.
        tall->setMinimumHeight(400);
        DesktopPageScaffold::Config config;
        config.title = "Mi música";
        config.subtitle = "Favoritos y descargas";
        config.icon = "heart";
        config.body = new QLabel("body");
        config.topPanel = new DesktopGlassPanel(tall, QMargins(12, 12, 12, 12), 20);
        auto* page = new DesktopPageScaffold(config, host.window.get());
        // The page is in no layout, so it has to be given the window's area by hand before its
        // parts can be measured.
        page->setGeometry(host.window->rect());
        host.window->show();
        QCOMPARE(page->headerHeight(), header);
        QCOMPARE(page->headerGeometry().height(), header);
        QCOMPARE(page->subtitleShown(), subtitle);
        QCOMPARE(page->hasNarrowActions(), narrowActions);
        QCOMPARE(page->topPanelMaxHeight(), panelMax);
        QCOMPARE(page->topPanelGeometry().height(), panelMax);
        const int pad = DesktopAdaptiveLayout::pagePadding(page);
        // The top margin is 16 at each size, while the left margin follows the page padding.
        QCOMPARE(page->headerGeometry().top(), 16);
        QCOMPARE(page->headerGeometry().left(), pad);
        // QRect::bottom() is the last row inside the rectangle, so 1 is added to get the first row
        // below it. The same holds for the body's lower edge: at 1280x800 the padding is 22, so
        // the body ends at 778.
        QCOMPARE(page->bodyGeometry().top(), page->topPanelGeometry().bottom() + 1 + DesktopAdaptiveLayout::panelGap(page));
        QCOMPARE(page->bodyGeometry().bottom() + 1, told.height() - pad);
    }

    // Wide actions scroll in the room the title leaves: the title keeps
    // its whole text.
    void theTitleKeepsItsTextBesideWideActions() {
        Host host(QSize(1280, 800));
        DesktopPageScaffold::Config config;
        config.title = "Mi música";
        config.icon = "heart";
        // Six buttons of 190 need at least 1140 of the 1236 left between the paddings (1280 - 2 *
        // 22). With icon, title and spacing they do not fit, so something has to give way.
        for (int i = 0; i < 6; ++i) {
            auto* b = new QPushButton(QStringLiteral("Descargar todo %1").arg(i));
            b->setFixedWidth(190);
            config.actions << b;
        }
        config.body = new QLabel("body");
        auto* page = new DesktopPageScaffold(config, host.window.get());
        page->setGeometry(host.window->rect());
        host.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(host.window.get()));
        QLabel* title = nullptr;
        for (QLabel* l : page->findChildren<QLabel*>())
            if (l->text() == QStringLiteral("Mi música")) title = l;
        QVERIFY(title);
        // The label must be at least as wide as its text when drawn in its own font, or part of
        // the title would be cut.
        QVERIFY(title->width() >= title->fontMetrics().horizontalAdvance(title->text()));
        // The strip being narrower than the widget inside it shows that the actions scroll and are
        // not squeezed.
        QVERIFY(page->actionsStrip()->width() < page->actionsStrip()->widget()->width());
    }

    void aBlankSubtitleIsNotShown() {
        // At this width a real subtitle would be shown, since 1280 already shows one, so the blank
        // text is what hides it.
        Host host(QSize(1400, 800));
        DesktopPageScaffold::Config config;
        config.title = "Título";
        config.subtitle = "   ";
        auto* page = new DesktopPageScaffold(config, host.window.get());
        QVERIFY(!page->subtitleShown());
    }

    // Twelve cards stand for a list of thirty, yet each card carries the whole list as its queue.
    // Playing from the grid therefore queues songs that have no card, and a card's index is its
    // place in the full list.
    void aGridOfThirtyShowsTwelveCardsAndTheCount() {
        PlaybackRig rig;
        QVERIFY(rig.setUp());
        Host host(QSize(1400, 900));
        const SongList list = songs(30);
        auto* grid = new DesktopSongGridSection("Para ti", "Según lo que escuchas", list, "2", 12, {}, host.window.get());
        // Sized by its own heightForWidth, so the rows get the height they ask for at this width.
        grid->setGeometry(0, 0, 1200, grid->heightForWidth(1200));
        host.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(host.window.get()));
        QCOMPARE(grid->cards().size(), 12);
        QCOMPARE(grid->countText(), QStringLiteral("30"));
        QCOMPARE(grid->rowHeight(), 226);  // XL at 1400
        QVERIFY(grid->cards()[0]->width() <= 172);
        for (int i = 0; i < 12; ++i) {
            QCOMPARE(grid->cards()[i]->index(), i);
            QCOMPARE(grid->cards()[i]->queue().size(), 30);
        }
        DesktopSongCard* fifth = grid->cards()[4];
        QSignalSpy plays(fifth, &DesktopSongCard::playRequested);
        QTest::mouseClick(fifth, Qt::LeftButton, {}, fifth->rect().center());
        QCOMPARE(plays.count(), 1);
        // The signal carries the position, not the id: the fifth card sends 4, and its song has id
        // 5.
        QCOMPARE(plays.first().first().toInt(), 4);
        PlaybackController& c = PlaybackController::instance();
        // The song changes some time after the click, so the test waits for it before it reads the
        // queue.
        QVERIFY(waitUntil([&] { return c.currentSongNotifier.value() == list[4]; }));
        QCOMPARE(c.queueNotifier.value().size(), 30);
        // The queue still starts at the first song of the list: the click picks the position to
        // play from and does not cut off what comes before.
        QCOMPARE(c.queueNotifier.value().first(), list[0]);
        QVERIFY(fifth->isCurrent());
        QVERIFY(!grid->cards()[0]->isCurrent());
        rig.tearDown();
    }

    // One pixel of window width moves the tile from 156 to 172 and the row from 208 to 226. The
    // grid is never given a size here, so the values come from the window and not from the grid's
    // own width.
    void gridTilesFollowTheXLBreakpoint_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("tile");
        QTest::addColumn<int>("row");
        QTest::newRow("1319") << 1319 << 156 << 208;
        QTest::newRow("1320") << 1320 << 172 << 226;
    }
    void gridTilesFollowTheXLBreakpoint() {
        QFETCH(int, width);
        QFETCH(int, tile);
        QFETCH(int, row);
        Host host(QSize(width, 900));
        auto* grid = new DesktopSongGridSection("T", "S", songs(5), "2", 12, {}, host.window.get());
        QCOMPARE(grid->maxTileWidth(), tile);
        QCOMPARE(grid->rowHeight(), row);
    }

    // With no songs the section asks for a height of 0, so it leaves no headed gap on a page.
    void anEmptyGridIsAnEmptyBox() {
        Host host(QSize(1400, 900));
        DesktopSongGridSection grid("T", "S", {}, "2");
        QVERIFY(grid.isEmptyBox());
        QCOMPARE(grid.heightForWidth(800), 0);
    }

    // The list of names wins and is joined with a comma, then comes the artist text, then a fixed
    // wording. The first row sets both fields to prove the order.
    void cardArtistLineAndCover_data() {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("artist");
        QTest::addColumn<QString>("line");
        QTest::newRow("names") << QStringList{"Ana", "Luis"} << "Otro" << "Ana, Luis";
        QTest::newRow("artist text") << QStringList{} << "Otro" << "Otro";
        QTest::newRow("nothing") << QStringList{} << "" << "Artista desconocido";
    }
    void cardArtistLineAndCover() {
        QFETCH(QStringList, names);
        QFETCH(QString, artist);
        QFETCH(QString, line);
        Song::Init init;
        init.id = "1";
        init.title = "T";
        if (!names.isEmpty()) init.artist_es = names;
        if (!artist.isEmpty()) init.artist = artist;
        QCOMPARE(DesktopSongCard::artistLine(Song(init)), line);
    }

    // With both sources set, the stored file is used ahead of the web address. With the file unset
    // and the address empty, the source is an empty text.
    void theCardCoverPrefersTheLocalFile() {
        Song::Init init;
        init.id = "1";
        init.title = "T";
        init.thumb = "https://example.com/c.jpg";
        init.thumbOffline = "/data/covers/1.jpg";
        // init is passed without std::move because it is changed and used again for the second
        // card.
        DesktopSongCard both(Song::make(init), {}, 0, "2");
        QCOMPARE(both.coverSource(), QStringLiteral("/data/covers/1.jpg"));
        init.thumbOffline.reset();
        init.thumb = "";
        DesktopSongCard none(Song::make(init), {}, 0, "2");
        QCOMPARE(none.coverSource(), QString());
    }

    void rightClickAndLongPressOpenTheSongMenu() {
        Host host(QSize(1400, 900));
        auto* card = new DesktopSongCard(songs(1).first(), songs(1), 0, "2", {}, host.window.get());
        card->setGeometry(0, 0, 172, 226);
        host.window->show();
        QSignalSpy menu(card, &DesktopSongCard::songMenuRequested);
        QSignalSpy plays(card, &DesktopSongCard::playRequested);
        // The event is built by hand, so the local and the global point must describe the same
        // spot; the signal passes on the global one.
        QContextMenuEvent right(QContextMenuEvent::Mouse, QPoint(20, 30), card->mapToGlobal(QPoint(20, 30)));
        QCoreApplication::sendEvent(card, &right);
        QCOMPARE(menu.count(), 1);
        QCOMPARE(menu.first().first().toPoint(), card->mapToGlobal(QPoint(20, 30)));
        // Press and release are sent apart to hold the button down. The wait in between runs the
        // event loop, which the long press needs in order to be noticed.
        QTest::mousePress(card, Qt::LeftButton, {}, QPoint(40, 50));
        QVERIFY(menu.wait(2000));
        QTest::mouseRelease(card, Qt::LeftButton, {}, QPoint(40, 50));
        // One request from the right click and one from the long press; the release adds none.
        QCOMPARE(menu.count(), 2);
        QCOMPARE(plays.count(), 0);  // a long press does not play
    }

    // Blur needs glass on and reduced effects off. The fill depends on glass alone, so reducing
    // effects stops the blur but keeps the alpha at 19 instead of dropping it to 14.
    void glassPanelLooks_data() {
        QTest::addColumn<bool>("glass");
        QTest::addColumn<bool>("reduce");
        QTest::addColumn<bool>("blur");
        QTest::addColumn<int>("fillAlpha");
        QTest::newRow("glass") << true << false << true << 19;
        QTest::newRow("glass, reduced effects") << true << true << false << 19;
        QTest::newRow("no glass") << false << false << false << 14;
    }
    void glassPanelLooks() {
        QFETCH(bool, glass);
        QFETCH(bool, reduce);
        QFETCH(bool, blur);
        QFETCH(int, fillAlpha);
        Host host(QSize(600, 400));
        host.glass->setEnabled(glass);
        host.settings->setReduceVisualEffects(reduce);
        auto* panel = new DesktopGlassPanel(new QLabel("x"), QMargins(16, 16, 16, 18), 20, host.window.get());
        QCOMPARE(panel->blurring(), blur);
        QCOMPARE(panel->fillColor().alpha(), fillAlpha);
        // This attribute tells Qt that the widget paints all of its own pixels, so Qt need not
        // paint what lies behind it first. It has to follow the blur: without the blur the thin
        // fill lets the parent show through.
        QCOMPARE(panel->testAttribute(Qt::WA_OpaquePaintEvent), blur);
        // The switches apply live.
        host.glass->setEnabled(!glass);
        // The reduce setting still counts after the switch. The "no glass" row ends up blurring,
        // as glass is now on and effects are not reduced; the other two rows end without blur.
        QCOMPARE(panel->blurring(), !glass && !reduce);
    }

    void theBackdropIsRenderedOnceAndRedoneOnlyWhenWhatIsBehindChanges() {
        Host host(QSize(400, 300));
        auto* behind = new Swatch(host.window.get());
        behind->setGeometry(0, 0, 400, 300);
        auto* panel = new DesktopGlassPanel(new QWidget, QMargins(8, 8, 8, 8), 20, host.window.get());
        panel->setGeometry(50, 50, 200, 120);
        host.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(host.window.get()));
        QTRY_VERIFY(panel->backdrop()->renderCount() >= 1);
        // Lets paints that are still waiting finish, so that the count taken next is a settled
        // starting point.
        QCoreApplication::processEvents();
        const int first = panel->backdrop()->renderCount();
        // The panel's own repaints reuse the backdrop.
        for (int i = 0; i < 3; ++i) panel->repaint();
        QCOMPARE(panel->backdrop()->renderCount(), first);
        // What lies behind changes: the backdrop is redone and shows it.
        behind->colour = Qt::blue;
        behind->update();
        QTRY_VERIFY(panel->backdrop()->renderCount() > first);
        // The backdrop lines up with what lies behind: the panel starts at
        // x = 50, so its pixel 40 shows the left colour and 140 the right.
        const QImage shot = panel->grab().toImage();
        // Pixel 40 of the panel is x = 90 in the window and pixel 140 is x = 190, well away from
        // the colour border at 150, so the blur does not mix the two. Half height keeps clear of
        // the rounded corners, and the loose limits leave room for the panel's tint.
        const QColor left = shot.pixelColor(40, shot.height() / 2);
        const QColor rightSide = shot.pixelColor(140, shot.height() / 2);
        QVERIFY2(left.blue() > 150 && left.green() < 100, qPrintable(left.name()));
        QVERIFY2(rightSide.green() > 150 && rightSide.blue() < 100, qPrintable(rightSide.name()));
        // So does a repaint of a widget inside something behind the panel.
        QCoreApplication::processEvents();
        // The count is taken afresh before each change, because the steps before it have already
        // raised it.
        const int beforeContainer = panel->backdrop()->renderCount();
        auto* container = new QWidget(host.window.get());
        container->setGeometry(0, 0, 400, 300);
        auto* inner = new Swatch(container);
        inner->setGeometry(20, 60, 80, 80);  // partly beside the panel, so Qt repaints it
        container->show();
        // A new child is stacked on top of its siblings, so the panel is raised to put the
        // container behind it again.
        panel->raise();
        QTRY_VERIFY(panel->backdrop()->renderCount() > beforeContainer);
        QCoreApplication::processEvents();
        const int beforeInner = panel->backdrop()->renderCount();
        inner->colour = Qt::yellow;
        inner->update();
        QTRY_VERIFY(panel->backdrop()->renderCount() > beforeInner);
        // Moving the panel redoes it too.
        const int beforeMove = panel->backdrop()->renderCount();
        // The size stays the same, so the new position alone must cause the redo; otherwise the
        // old picture would no longer line up.
        panel->move(60, 60);
        QTRY_VERIFY(panel->backdrop()->renderCount() > beforeMove);
    }

    // The left half is black and the right half white, with the border between columns 31 and 32.
    // Far from it the colours must survive, and beside it they must mix.
    void theBlurSpreadsAnEdge() {
        QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        for (int y = 0; y < 64; ++y)
            for (int x = 32; x < 64; ++x) image.setPixelColor(x, y, Qt::white);
        const QImage out = GlassBackdrop::blurred(image, 4);
        QCOMPARE(out.size(), image.size());
        QVERIFY(out.pixelColor(0, 32).red() < 10);
        // The last column also guards the rim of the image: if the blur counted what lies outside
        // as black, white would darken here.
        QVERIFY(out.pixelColor(63, 32).red() > 245);
        // Column 31 is the last black one. Without a blur it would stay at 0, and with an even mix
        // it lands near the middle of 0 to 255, hence the wide range of 60 to 200.
        const int edge = out.pixelColor(31, 32).red();
        QVERIFY2(edge > 60 && edge < 200, qPrintable(QString::number(edge)));
    }
};

QTEST_MAIN(TestDesktopLayoutKit)
#include "tst_desktop_layout_kit.moc"
