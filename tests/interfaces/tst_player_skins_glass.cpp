// The glass-desktop, frosted-sky and neon-terminal looks of the full player:
// their numbers, boot sequences on a stepped clock, panels and controls,
// each built through the one skin factory with a fake record.
#include "interfaces/shuffle_one_shot_button.h"
#include "interfaces/skin_aero.h"
#include "interfaces/skin_cyberpunk.h"
#include "interfaces/skin_kit.h"
#include "interfaces/skin_w7a.h"
#include "support/grab_contrast.h"
#include "support/skin_record.h"
#include "support/test_env.h"
#include "widgets/progress_bar.h"
#include "widgets/song_context_menu.h"

#include <QLabel>
#include <QMap>
#include <QTemporaryDir>
#include <QtTest>

namespace {
SongPtr song(const QString& id, const QString& title, bool artists = true, bool artist = true, bool album = true) {
    Song::Init i;
    i.id = id;
    i.title = title;
    if (artists) i.artist_es = QStringList{QStringLiteral("Ana Sol"), QStringLiteral("Río Norte")};
    if (artist) i.artist = QStringLiteral("Ana Sol, Río Norte");
    if (album) i.album = QStringLiteral("Álbum de prueba");
    return Song::make(i);
}

// The shared counting record, with this file's song.
struct Record : skin_record::FakeRecord {
    Record() { data.song = song(QStringLiteral("77"), QStringLiteral("Canción de prueba con un título largo")); }
};

// A window holding `member`'s view from the factory, shown.
struct Shown {
    QWidget window;
    SkinView* view = nullptr;
    Shown(PlayerSkin member, const PlayerSkinData& data, QSize size, SkinClock* clock = nullptr) {
        window.resize(size);
        view = player_skins::buildView(member, data, SkinFlags::forWindow(size), &window);
        if (clock) view->attachClock(clock);
        view->setGeometry(window.rect());
        window.show();
    }
};

using skin_record::click;

QAbstractButton* controlOf(SkinView* view, const QString& name) {
    if (auto* w7 = qobject_cast<Win7Skin*>(view)) return w7->control(name);
    if (auto* cy = qobject_cast<CyberpunkSkin*>(view)) return cy->control(name);
    if (auto* ae = qobject_cast<AeroSkin*>(view)) return ae->control(name);
    return nullptr;
}

void settle() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// The paint events that reach any widget of `view` but the `moving` ones
// (and their children) while it lives, by object name or class.
struct StillPaints : QObject {
    QWidget* view;
    QList<QPointer<QWidget>> moving;
    QStringList painted;
    StillPaints(QWidget* v, const QList<QWidget*>& m) : view(v) {
        for (QWidget* w : m) moving << w;
        qApp->installEventFilter(this);
    }
    ~StillPaints() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* o, QEvent* e) override {
        auto* w = qobject_cast<QWidget*>(o);
        if (e->type() != QEvent::Paint || !w || !view->isAncestorOf(w)) return false;
        for (const QPointer<QWidget>& m : std::as_const(moving))
            if (m && (m == w || m->isAncestorOf(w))) return false;
        // A container that draws nothing of its own is not a still widget.
        if (!w->graphicsEffect()) painted << (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName());
        return false;
    }
};

// The frosted-sky look shown paused at `size` with its clock running.
struct PausedAero {
    Record rec;
    SkinClock clock;
    std::unique_ptr<Shown> shown;
    AeroSkin* skin = nullptr;
    explicit PausedAero(QSize size) {
        rec.data.isPlaying = false;
        shown = std::make_unique<Shown>(PlayerSkin::aero, rec.data, size, &clock);
        skin = qobject_cast<AeroSkin*>(shown->view);
    }
    bool start() {
        if (!QTest::qWaitForWindowExposed(&shown->window)) return false;
        clock.setEnabled(true);
        settle();
        return true;
    }
    // `n` drawn steps of the sky, each painted.
    void steps(int n) {
        for (int i = 0; i < n; ++i) {
            clock.step(AeroSkin::kShimmerMs / AeroSkin::kSteps + 1);
            QCoreApplication::processEvents();
        }
    }
};

bool bootLayerUp(SkinView* view) {
    if (auto* w7 = qobject_cast<Win7Skin*>(view)) return w7->bootLayerShown();
    if (auto* cy = qobject_cast<CyberpunkSkin*>(view)) return cy->overlayVisible();
    return false;
}
double bootOf(SkinView* view) {
    if (auto* w7 = qobject_cast<Win7Skin*>(view)) return w7->bootValue();
    if (auto* cy = qobject_cast<CyberpunkSkin*>(view)) return cy->bootValue();
    return 1;
}
}  // namespace

Q_DECLARE_METATYPE(PlayerSkin)

class TestPlayerSkinsGlass : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { SkinClock::setManualForTests(true); }

    // The factory builds each of these looks for its own member.
    void factory_data() {
        QTest::addColumn<PlayerSkin>("member");
        QTest::newRow("w7a") << PlayerSkin::w7a;
        QTest::newRow("aero") << PlayerSkin::aero;
        QTest::newRow("cyber") << PlayerSkin::cyber;
    }
    void factory() {
        QFETCH(PlayerSkin, member);
        QCOMPARE(player_skins::shownMember(member), member);
        Record rec;
        Shown s(member, rec.data, QSize(430, 932));
        QCOMPARE(s.view->member(), member);
        QVERIFY(controlOf(s.view, QStringLiteral("play")));
    }

    // Every control fires its own callback exactly once, at every size.
    void clicks_data() {
        QTest::addColumn<PlayerSkin>("member");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("callback");
        const QList<QPair<QString, QString>> w7{
            {QStringLiteral("close"), QStringLiteral("close")},       {QStringLiteral("libraryClose"), QStringLiteral("close")},
            {QStringLiteral("gif"), QStringLiteral("loadGif")},       {QStringLiteral("picture"), QStringLiteral("clearGif")},
            {QStringLiteral("favorite"), QStringLiteral("favorite")}, {QStringLiteral("shuffle"), QStringLiteral("shuffle")},
            {QStringLiteral("previous"), QStringLiteral("previous")}, {QStringLiteral("play"), QStringLiteral("playPause")},
            {QStringLiteral("next"), QStringLiteral("next")},         {QStringLiteral("repeat"), QStringLiteral("repeat")},
            {QStringLiteral("volume"), QStringLiteral("volumeToggle")}};
        const QList<QPair<QString, QString>> aero{
            {QStringLiteral("gif"), QStringLiteral("loadGif")},       {QStringLiteral("picture"), QStringLiteral("clearGif")},
            {QStringLiteral("favorite"), QStringLiteral("favorite")}, {QStringLiteral("shuffle"), QStringLiteral("shuffle")},
            {QStringLiteral("previous"), QStringLiteral("previous")}, {QStringLiteral("play"), QStringLiteral("playPause")},
            {QStringLiteral("next"), QStringLiteral("next")},         {QStringLiteral("repeat"), QStringLiteral("repeat")},
            {QStringLiteral("volume"), QStringLiteral("volumeToggle")}};
        const QList<QPair<QString, QString>> cyber{{QStringLiteral("previous"), QStringLiteral("previous")},
                                                   {QStringLiteral("play"), QStringLiteral("playPause")},
                                                   {QStringLiteral("next"), QStringLiteral("next")}};
        const QList<std::pair<PlayerSkin, QList<QPair<QString, QString>>>> skins{
            {PlayerSkin::w7a, w7}, {PlayerSkin::aero, aero}, {PlayerSkin::cyber, cyber}};
        for (const auto& [member, controls] : skins)
            for (QSize s : {QSize(430, 932), QSize(600, 640), QSize(880, 600), QSize(1280, 720)})
                for (const auto& c : controls)
                    QTest::newRow(qPrintable(QStringLiteral("%1 %2x%3 %4")
                                                 .arg(player_skins::memberName(member))
                                                 .arg(s.width())
                                                 .arg(s.height())
                                                 .arg(c.first)))
                        << member << s << c.first << c.second;
    }
    void clicks() {
        QFETCH(PlayerSkin, member);
        QFETCH(QSize, size);
        QFETCH(QString, control);
        QFETCH(QString, callback);
        Record rec;
        Shown s(member, rec.data, size);
        QVERIFY(QTest::qWaitForWindowExposed(&s.window));
        QAbstractButton* target = controlOf(s.view, control);
        QVERIFY(target);
        QVERIFY(!target->accessibleName().isEmpty());
        const QRect inView(target->mapTo(s.view, QPoint(0, 0)), target->size());
        QVERIFY2(s.view->rect().contains(inView), qPrintable(control));
        click(target);
        QCOMPARE(rec.calls.value(callback), 1);
        QCOMPARE(rec.total(), 1);
    }

    // The boot sequences with effects off: the clock stands, the player
    // shows at once without its boot layer and answers taps; a clock that
    // starts later does not bring the boot back.
    void bootWithEffectsOff_data() {
        QTest::addColumn<PlayerSkin>("member");
        QTest::addColumn<QSize>("size");
        QTest::newRow("w7a portrait") << PlayerSkin::w7a << QSize(430, 932);
        QTest::newRow("w7a landscape") << PlayerSkin::w7a << QSize(1280, 720);
        QTest::newRow("cyber portrait") << PlayerSkin::cyber << QSize(430, 932);
        QTest::newRow("cyber landscape") << PlayerSkin::cyber << QSize(1280, 720);
    }
    void bootWithEffectsOff() {
        QFETCH(PlayerSkin, member);
        QFETCH(QSize, size);
        Record rec;
        SkinClock clock;  // effects off: never enabled
        Shown s(member, rec.data, size, &clock);
        QVERIFY(QTest::qWaitForWindowExposed(&s.window));
        settle();
        QCOMPARE(bootOf(s.view), 1.0);
        QVERIFY(!bootLayerUp(s.view));
        click(controlOf(s.view, QStringLiteral("play")));
        QCOMPARE(rec.calls.value(QStringLiteral("playPause")), 1);
        // Effects come on while the player stays open: no boot replay.
        clock.setEnabled(true);
        clock.step(100);
        settle();
        QCOMPARE(bootOf(s.view), 1.0);
        QVERIFY(!bootLayerUp(s.view));
    }

    // The start-up values of the desktop look at 0, 406, 522 and 1450 ms.
    void w7BootTimeline_data() {
        QTest::addColumn<int>("ms");
        QTest::addColumn<double>("boot");
        QTest::addColumn<double>("desktop");
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("playerDx");
        QTest::newRow("0 ms") << 0 << 1.0 << 0.0 << 0.96 << -0.025;
        QTest::newRow("406 ms: windows start") << 406 << 1.0 << 0.0 << 0.96 << -0.025;
        QTest::newRow("522 ms: boot still opaque") << 522 << 1.0 << -1.0 << 0.96 << -0.025;
        QTest::newRow("1450 ms: end") << 1450 << 0.0 << 1.0 << 1.0 << 0.0;
    }
    void w7BootTimeline() {
        QFETCH(int, ms);
        QFETCH(double, boot);
        QFETCH(double, desktop);
        QFETCH(double, scale);
        QFETCH(double, playerDx);
        const Win7Skin::Boot b = Win7Skin::bootAt(double(ms) / Win7Skin::kBootMs);
        QVERIFY(std::abs(b.bootOpacity - boot) < 1e-6);
        if (desktop >= 0) QVERIFY(std::abs(b.desktopOpacity - desktop) < 1e-6);
        else QVERIFY(b.desktopOpacity > 0 && b.desktopOpacity < 1);
        QVERIFY(std::abs(b.windowScale - scale) < 1e-6);
        QVERIFY(std::abs(b.playerSlide.x() - playerDx) < 1e-6);
        QVERIFY(std::abs(b.librarySlide.x() + playerDx) < 1e-6);
    }

    // On the stepped clock: the boot layer covers the desktop at 200 ms, yet
    // a click at 200 ms reaches the play key; after 1450 ms the layer is
    // gone and the skin no longer wants the clock.
    void w7BootOnClock() {
        Record rec;
        SkinClock clock;
        clock.setEnabled(true);
        Shown s(PlayerSkin::w7a, rec.data, QSize(430, 932), &clock);
        auto* skin = qobject_cast<Win7Skin*>(s.view);
        QVERIFY(skin);
        QVERIFY(QTest::qWaitForWindowExposed(&s.window));
        QVERIFY(skin->wantsClock());
        clock.step(200);
        settle();
        QVERIFY(skin->bootLayerShown());
        QVERIFY(std::abs(skin->bootValue() - 200.0 / 1450) < 1e-9);
        click(skin->control(QStringLiteral("play")));
        QCOMPARE(rec.calls.value(QStringLiteral("playPause")), 1);
        const int paints = skin->bootPaints();
        QVERIFY(paints > 0);
        clock.step(1250);
        settle();
        QVERIFY(!skin->bootLayerShown());
        QVERIFY(skin->bootDone());
        QVERIFY(!skin->wantsClock());
        // A new record (a song change) does not replay the boot.
        PlayerSkinData next = rec.data;
        next.song = song(QStringLiteral("78"), QStringLiteral("Otra"));
        skin->setData(next, SkinFlags::forWindow(QSize(430, 932)));
        clock.step(33);
        settle();
        QVERIFY(!skin->bootLayerShown());
    }

    // Compact and landscape decisions of the desktop look by its own box.
    void w7Layout_data() {
        QTest::addColumn<QSize>("area");
        QTest::addColumn<bool>("shortScreen");
        QTest::addColumn<bool>("compact");
        QTest::addColumn<bool>("landscape");
        QTest::newRow("420x620") << QSize(420, 620) << false << false << false;
        QTest::newRow("419x620") << QSize(419, 620) << false << true << false;
        QTest::newRow("420x619") << QSize(420, 619) << false << true << false;
        QTest::newRow("short flag") << QSize(430, 932) << true << true << false;
        QTest::newRow("1080x1000: 1.08 is portrait") << QSize(1080, 1000) << false << false << false;
        QTest::newRow("1081x1000") << QSize(1081, 1000) << false << false << true;
        QTest::newRow("880x600") << QSize(880, 600) << true << true << true;
    }
    void w7Layout() {
        QFETCH(QSize, area);
        QFETCH(bool, shortScreen);
        QFETCH(bool, compact);
        QFETCH(bool, landscape);
        const Win7Skin::Layout l = Win7Skin::layoutFor(area, shortScreen);
        QCOMPARE(l.compact, compact);
        QCOMPARE(l.landscape, landscape);
        if (!landscape) QVERIFY(l.playerCompact);
        QVERIFY(l.player.width() >= 0 && l.player.height() >= 0 && l.library.width() >= 0 && l.library.height() >= 0);
        QVERIFY(l.player.bottom() < area.height() - Win7Skin::kTaskbarHeight);
    }

    // The title keeps its size up to 52 trimmed characters, in the full
    // variant only; the time texts; the status texts.
    void w7Texts() {
        const QString t52 = QStringLiteral("  ") + QString(52, QLatin1Char('a')) + QStringLiteral("  ");
        const QString t53 = QString(53, QLatin1Char('a'));
        QCOMPARE(Win7Skin::titleSize(t52, false), 18.0);
        QCOMPARE(Win7Skin::titleSize(t53, false), 18.0 * 0.84);
        QCOMPARE(Win7Skin::titleSize(t53, true), 14.0);
        QCOMPARE(Win7Skin::formatTime(0), QStringLiteral("00:00"));
        QCOMPARE(Win7Skin::formatTime(187000), QStringLiteral("03:07"));
        QCOMPARE(Win7Skin::formatTime(3600000), QStringLiteral("1:00:00"));
        QCOMPARE(Win7Skin::formatTime(3787000), QStringLiteral("1:03:07"));
        QCOMPARE(Win7Skin::statusCount(0), QStringLiteral("0 elementos"));
        QCOMPARE(Win7Skin::statusCount(1), QStringLiteral("1 elementos"));
    }

    // The library: history from the sidebar and from the compact strip
    // (only the chosen panel lives), the status bar, the inert controls,
    // the artist fallbacks, and the choice kept across songs and sizes.
    void w7Library() {
        Record rec;
        rec.data.queue = {rec.data.song};
        Shown s(PlayerSkin::w7a, rec.data, QSize(1280, 720));
        auto* skin = qobject_cast<Win7Skin*>(s.view);
        QVERIFY(QTest::qWaitForWindowExposed(&s.window));
        QVERIFY(!skin->layout().compact);
        QCOMPARE(skin->statusLeft(), QStringLiteral("1 elementos"));
        QCOMPARE(skin->statusRight(), QStringLiteral("Reproduciendo: ") + rec.data.song->title);
        QCOMPARE(skin->timeLeft(), QStringLiteral("00:42"));
        QCOMPARE(skin->timeRight(), QStringLiteral("03:20"));
        QVERIFY(!skin->navButton(1, true)->isVisible());
        click(skin->navButton(1, false));
        settle();
        QCOMPARE(skin->currentTab(), 1);
        QCOMPARE(skin->panel()->objectName(), QStringLiteral("historyPanel"));
        QCOMPARE(skin->panels()->built(), 1);
        for (QAbstractButton* b : skin->inertControls()) click(b);
        QCOMPARE(rec.total(), 0);
        // A compact window: the strip shows the same choice.
        s.window.resize(430, 600);
        s.view->setGeometry(s.window.rect());
        skin->setData(rec.data, SkinFlags::forWindow(QSize(430, 600)));
        settle();
        QVERIFY(skin->layout().compact);
        QVERIFY(skin->navButton(1, true)->isVisible());
        QVERIFY(static_cast<QAbstractButton*>(skin->navButton(0, true))->isVisible());
        click(skin->navButton(2, true));
        settle();
        QCOMPARE(skin->panel()->objectName(), QStringLiteral("lyricsPanel"));
        // A song without artist list shows the plain artist text; without
        // either, and without album, no line at all.
        PlayerSkinData next = rec.data;
        next.song = song(QStringLiteral("80"), QStringLiteral("Sin lista"), false, true, true);
        next.queue = {};
        skin->setData(next, SkinFlags::forWindow(QSize(430, 600)));
        settle();
        QCOMPARE(skin->currentTab(), 2);
        QCOMPARE(skin->statusLeft(), QStringLiteral("0 elementos"));
        QVERIFY(!skin->artistsLine());
        QVERIFY(skin->artistText()->isVisible());
        next.song = song(QStringLiteral("81"), QStringLiteral("Nada"), false, false, false);
        skin->setData(next, SkinFlags::forWindow(QSize(430, 600)));
        settle();
        QVERIFY(!skin->artistText()->isVisible());
        QVERIFY(!skin->albumText()->isVisible());
        // The desktop look has no song menu.
        QVERIFY(!skin->findChild<SongContextMenuWrapper*>());
    }


    // The wallpaper picture, and the gradient in its place when it is
    // missing or not a picture.
    void w7Wallpaper_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("fallback");
        QTest::newRow("picture") << QStringLiteral("picture") << false;
        QTest::newRow("missing") << QStringLiteral("missing") << true;
        QTest::newRow("not a picture") << QStringLiteral("text") << true;
    }
    void w7Wallpaper() {
        QFETCH(QString, kind);
        QFETCH(bool, fallback);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("wallpaper.jpg"));
        if (kind == QLatin1String("picture")) {
            QImage img(64, 48, QImage::Format_RGB32);
            img.fill(Qt::darkGreen);
            QVERIFY(img.save(path, "JPG"));
        } else if (kind == QLatin1String("text")) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("no picture here");
        }
        Win7Skin::setWallpaperForTests(path);
        Record rec;
        Shown s(PlayerSkin::w7a, rec.data, QSize(430, 932));
        auto* skin = qobject_cast<Win7Skin*>(s.view);
        QVERIFY(QTest::qWaitForWindowExposed(&s.window));
        QCOMPARE(skin->wallpaperFallback(), fallback);
        Win7Skin::setWallpaperForTests(QStringLiteral(":/skins/w7/wallpaper.jpg"));
    }

    // The bundled wallpaper shows, and its desktop is not the fallback's.
    void w7BundledWallpaper_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("430x932") << QSize(430, 932);
        QTest::newRow("880x600") << QSize(880, 600);
    }
    void w7BundledWallpaper() {
        QFETCH(QSize, size);
        Record rec;
        auto shot = [&](const QString& path, bool fallback) {
            Win7Skin::setWallpaperForTests(path);
            Shown s(PlayerSkin::w7a, rec.data, size);
            if (!QTest::qWaitForWindowExposed(&s.window)) return QImage();
            QCoreApplication::processEvents();
            const QImage grab = s.view->grab().toImage();
            return qobject_cast<Win7Skin*>(s.view)->wallpaperFallback() == fallback ? grab : QImage();
        };
        const QImage with = shot(QStringLiteral(":/skins/w7/wallpaper.jpg"), false);
        QVERIFY(!with.isNull());
        QTemporaryDir dir;
        const QImage without = shot(dir.filePath(QStringLiteral("wallpaper.jpg")), true);
        Win7Skin::setWallpaperForTests(QStringLiteral(":/skins/w7/wallpaper.jpg"));
        QVERIFY(!without.isNull());
        // Cards and windows cover much of the screen; what shows of the
        // backdrop must differ from the fallback's.
        const double share = grab_contrast::differingShare(with, without);
        QVERIFY2(share > 0.01, qPrintable(QString::number(share)));
    }

    // The desktop look's repeat tooltips and the volume rule.
    void w7Glyphs_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("tip");
        QTest::newRow("none") << int(RepeatMode::none) << QStringLiteral("Repetir off");
        QTest::newRow("all") << int(RepeatMode::all) << QStringLiteral("Repetir todo");
        QTest::newRow("one") << int(RepeatMode::one) << QStringLiteral("Repetir uno");
    }
    void w7Glyphs() {
        QFETCH(int, mode);
        QFETCH(QString, tip);
        Record rec;
        rec.data.repeatMode = RepeatMode(mode);
        rec.data.volume = 0.01;
        Shown s(PlayerSkin::w7a, rec.data, QSize(430, 932));
        auto* skin = qobject_cast<Win7Skin*>(s.view);
        QCOMPARE(skin->control(QStringLiteral("repeat"))->toolTip(), tip);
        QVERIFY(skin->findChild<ShuffleOneShotButton*>());
    }

    // The neon look's boot window: overlay until 1140 ms, taps reach the
    // player during it, and the bolt follows the pulse.
    void cyberBoot_data() {
        QTest::addColumn<int>("ms");
        QTest::addColumn<double>("boot");
        QTest::addColumn<bool>("overlay");
        QTest::addColumn<double>("bolt");
        QTest::newRow("0") << 0 << 0.0 << true << 60.0;
        QTest::newRow("450") << 450 << 0.375 << true << 65.0;
        QTest::newRow("900") << 900 << 0.75 << true << 70.0;
        QTest::newRow("1140") << 1140 << 0.95 << true << 60 + 10 * (1800.0 - 1140) / 900;
        QTest::newRow("1170") << 1170 << 0.975 << false << -1.0;
        QTest::newRow("1200") << 1200 << 1.0 << false << -1.0;
    }
    void cyberBoot() {
        QFETCH(int, ms);
        QFETCH(double, boot);
        QFETCH(bool, overlay);
        QFETCH(double, bolt);
        Record rec;
        SkinClock clock;
        clock.setEnabled(true);
        Shown s(PlayerSkin::cyber, rec.data, QSize(430, 932), &clock);
        auto* skin = qobject_cast<CyberpunkSkin*>(s.view);
        QVERIFY(QTest::qWaitForWindowExposed(&s.window));
        if (ms > 0) clock.step(ms);
        settle();
        QVERIFY(std::abs(skin->bootValue() - boot) < 1e-9);
        QCOMPARE(CyberpunkSkin::overlayShown(skin->bootValue()), overlay);
        if (bolt > 0) QVERIFY(std::abs(CyberpunkSkin::boltSize(skin->pulseValue()) - bolt) < 1e-6);
        if (boot >= 1.0) QVERIFY(!skin->overlayVisible());
        else QVERIFY(skin->overlayVisible());
        click(skin->control(QStringLiteral("next")));
        QCOMPARE(rec.calls.value(QStringLiteral("next")), 1);
    }

    // Paused after its boot, the neon look's glow pulses in a few levels:
    // one pulse (1.8 s of ticks) repaints it at most twice per level.
    void cyberGlowStepsInLevels() {
        Record rec;
        rec.data.isPlaying = false;
        SkinClock clock;
        clock.setEnabled(true);
        Shown s(PlayerSkin::cyber, rec.data, QSize(430, 932), &clock);
        auto* skin = qobject_cast<CyberpunkSkin*>(s.view);
        QVERIFY(QTest::qWaitForWindowExposed(&s.window));
        clock.step(CyberpunkSkin::kBootMs + 100);
        settle();
        QVERIFY(!skin->overlayVisible());
        const int before = skin->glowPaints();
        for (qint64 ms = 0; ms < 2 * CyberpunkSkin::kPulseMs; ms += SkinClock::kFrameMs) {
            clock.step(SkinClock::kFrameMs);
            QCoreApplication::processEvents();
        }
        const int paints = skin->glowPaints() - before;
        QVERIFY2(paints > 0 && paints <= 2 * 16 + 2, qPrintable(QString::number(paints)));
    }

    // The frosted sky's "Reproduciendo ahora" capsule: whole where it
    // fits, else ended by an ellipsis, never cut mid-letter.
    void aeroNowPlayingCapsule_data() {
        QTest::addColumn<QSize>("size");
        for (QSize s : {QSize(430, 932), QSize(880, 506), QSize(880, 600), QSize(1600, 906)})
            QTest::newRow(qPrintable(QStringLiteral("%1x%2").arg(s.width()).arg(s.height()))) << s;
    }
    void aeroNowPlayingCapsule() {
        QFETCH(QSize, size);
        Record rec;
        Shown s(PlayerSkin::aero, rec.data, size);
        QVERIFY(QTest::qWaitForWindowExposed(&s.window));
        QWidget* pill = s.view->findChild<QWidget*>(QStringLiteral("aeroNowPlaying"));
        QVERIFY(pill);
        if (!pill->isVisible()) return;  // portrait shows none
        const QString shown = pill->property("shownText").toString();
        const QString full = QStringLiteral("Reproduciendo ahora");
        QVERIFY2(shown == full || (shown.endsWith(QChar(0x2026)) && full.startsWith(shown.chopped(1))), qPrintable(shown));
        TextStyle st;
        st.size = 11;
        st.weight = 700;
        st.letterSpacing = 0.15;
        QVERIFY(QFontMetricsF(st.font()).horizontalAdvance(shown) <= pill->width() - 27 - 9 + 0.5);
    }

    // The neon cover's glow pulses on the clock; the artwork inside it
    // never repaints for a pulse (only the glow's ring does).
    void cyberPulseSparesTheArtwork() {
        Record rec;
        rec.data.isPlaying = false;
        SkinClock clock;
        clock.setEnabled(true);
        Shown s(PlayerSkin::cyber, rec.data, QSize(430, 932), &clock);
        QVERIFY(QTest::qWaitForWindowExposed(&s.window));
        clock.step(3000);  // past the boot
        settle();
        QWidget* cover = s.view->findChild<QWidget*>(QStringLiteral("cover"));
        QVERIFY(cover && cover->isVisible());
        struct Count : QObject {
            int paints = 0;
            bool eventFilter(QObject*, QEvent* e) override {
                if (e->type() == QEvent::Paint) ++paints;
                return false;
            }
        } count;
        cover->installEventFilter(&count);
        auto* skin = qobject_cast<CyberpunkSkin*>(s.view);
        const double before = skin->pulseValue();
        for (int i = 0; i < 20; ++i) {
            clock.step(SkinClock::kFrameMs);
            QCoreApplication::processEvents();
        }
        QVERIFY(skin->pulseValue() != before);
        QCOMPARE(count.paints, 0);
        cover->removeEventFilter(&count);
    }

    // The neon cover's pulse repaints only as far as its glow reaches (the
    // soft box's blur and a pixel of smoothing): the rest of the glow's box
    // stays clear, so the header and texts beside it repaint less, and the
    // window shows exactly a fresh drawing after the steps.
    void cyberPulseRepaintsOnlyWhereTheGlowReaches_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("430x932") << QSize(430, 932);
        QTest::newRow("1600x1000") << QSize(1600, 1000);
    }
    void cyberPulseRepaintsOnlyWhereTheGlowReaches() {
        QFETCH(QSize, size);
        Record rec;
        rec.data.isPlaying = false;
        SkinClock clock;
        clock.setEnabled(true);
        Shown s(PlayerSkin::cyber, rec.data, size, &clock);
        auto* skin = qobject_cast<CyberpunkSkin*>(s.view);
        QVERIFY(QTest::qWaitForWindowExposed(&s.window));
        clock.step(CyberpunkSkin::kBootMs + 100);
        settle();
        QVERIFY(!skin->overlayVisible());
        struct Painted : QObject {
            QRegion region;
            int paints = 0;
            bool eventFilter(QObject*, QEvent* e) override {
                if (e->type() == QEvent::Paint) region += static_cast<QPaintEvent*>(e)->region(), ++paints;
                return false;
            }
        } painted;
        skin->installEventFilter(&painted);
        for (qint64 ms = 0; ms < CyberpunkSkin::kPulseMs; ms += SkinClock::kFrameMs) {
            clock.step(SkinClock::kFrameMs);
            QCoreApplication::processEvents();
        }
        skin->removeEventFilter(&painted);
        QVERIFY(painted.paints > 4);
        const QRect reach = skin->coverBox()->geometry().adjusted(CyberpunkSkin::kGlowPad - CyberpunkSkin::kGlowReach,
                                                                  CyberpunkSkin::kGlowPad - CyberpunkSkin::kGlowReach,
                                                                  CyberpunkSkin::kGlowReach - CyberpunkSkin::kGlowPad,
                                                                  CyberpunkSkin::kGlowReach - CyberpunkSkin::kGlowPad);
        QVERIFY2((painted.region - reach).isEmpty(), qPrintable(QStringLiteral("%1 px outside").arg((painted.region - reach).boundingRect().height())));
        QCOMPARE(skin_record::shownAgainstFresh(s.window), 0);
    }

    // The neon look lacks heart, shuffle, repeat, volume, GIF buttons and
    // the song menu; its landscape has no seek bar and a 400-px panel; its
    // panels all stay alive; a GIF address changes nothing.
    void cyberShape() {
        Record rec;
        rec.data.gifUrl = QStringLiteral("https://example.invalid/a.gif");
        Shown s(PlayerSkin::cyber, rec.data, QSize(1280, 720));
        auto* skin = qobject_cast<CyberpunkSkin*>(s.view);
        QVERIFY(QTest::qWaitForWindowExposed(&s.window));
        for (const char* n : {"favorite", "shuffle", "repeat", "volume", "gif", "picture"})
            QVERIFY(!skin->control(QString::fromLatin1(n)));
        QVERIFY(!skin->findChild<SongContextMenuWrapper*>());
        QVERIFY(!skin->findChild<ShuffleOneShotButton*>());
        QVERIFY(!skin->seekBar()->isVisible());
        QCOMPARE(skin->tabButton(0)->parentWidget()->width(), CyberpunkSkin::kPanelWidth);
        QVERIFY(skin->findChild<QWidget*>(QStringLiteral("cover")));
        click(skin->tabButton(2));
        click(skin->tabButton(1));
        QCOMPARE(skin->panels()->built(), 3);
        QCOMPARE(skin->panel()->objectName(), QStringLiteral("historyPanel"));
        // Portrait shows the seek bar; the tab survives the change.
        s.window.resize(430, 932);
        s.view->setGeometry(s.window.rect());
        skin->setData(rec.data, SkinFlags::forWindow(QSize(430, 932)));
        settle();
        QVERIFY(skin->seekBar()->isVisible());
        QCOMPARE(skin->currentTab(), 1);
        // No artist text: only the title.
        PlayerSkinData next = rec.data;
        next.song = song(QStringLiteral("9"), QStringLiteral("Solo título"), false, false);
        skin->setData(next, SkinFlags::forWindow(QSize(430, 932)));
        settle();
        QVERIFY(!skin->artistText()->isVisible());
    }


    // The frosted-sky look's sizes in portrait and landscape.
    void aeroNumbers() {
        const AeroSkin::Portrait shortP = AeroSkin::portrait(600, true);
        QCOMPARE(shortP.cover, 129.0);
        QCOMPARE(shortP.titleLines, 1);
        QVERIFY(!shortP.album);
        QCOMPARE(AeroSkin::portrait(300, true).cover, 104.0);
        QCOMPARE(AeroSkin::portrait(2000, true).cover, 156.0);
        const AeroSkin::Portrait tall = AeroSkin::portrait(932, false);
        QCOMPARE(tall.cover, 210.0);
        QCOMPARE(tall.titleLines, 2);
        QVERIFY(tall.album);
        QCOMPARE(AeroSkin::portrait(400, false).cover, 132.0);
        const AeroSkin::Landscape wide = AeroSkin::landscape(1100, 750);
        QCOMPARE(wide.cover, 320.0);
        QCOMPARE(wide.panel, 462.0);
        QCOMPARE(wide.main, 602.0);
        const AeroSkin::Landscape narrow = AeroSkin::landscape(600, 400);
        QCOMPARE(narrow.panel, 320.0);
        QCOMPARE(narrow.main, 244.0);
    }

    // The aurora's moving control points, continuous across the wrap.
    void aeroAurora_data() {
        QTest::addColumn<double>("t");
        QTest::addColumn<QPointF>("upper");
        QTest::addColumn<QPointF>("lower");
        QTest::newRow("0") << 0.0 << QPointF(0.15 * 400, 0.06 * 800) << QPointF(100, 0.585 * 800);
        QTest::newRow("quarter") << 0.25 << QPointF(0.33 * 400, 0.085 * 800) << QPointF(100, 0.56 * 800);
        QTest::newRow("half") << 0.5 << QPointF(0.15 * 400, 0.06 * 800) << QPointF(100, 0.535 * 800);
        QTest::newRow("three quarters") << 0.75 << QPointF(-0.03 * 400, 0.035 * 800) << QPointF(100, 0.56 * 800);
    }
    void aeroAurora() {
        QFETCH(double, t);
        QFETCH(QPointF, upper);
        QFETCH(QPointF, lower);
        const QPointF u = AeroSkin::upperControl(t, 400, 800), l = AeroSkin::lowerControl(t, 400, 800);
        QVERIFY2(std::abs(u.x() - upper.x()) < 1e-6 && std::abs(u.y() - upper.y()) < 1e-6, qPrintable(QStringLiteral("%1 %2").arg(u.x()).arg(u.y())));
        QVERIFY(std::abs(l.x() - lower.x()) < 1e-6 && std::abs(l.y() - lower.y()) < 1e-6);
        const QPointF end = AeroSkin::upperControl(AeroSkin::phaseAt(AeroSkin::kShimmerMs - 1), 400, 800);
        const QPointF start = AeroSkin::upperControl(AeroSkin::phaseAt(AeroSkin::kShimmerMs), 400, 800);
        QVERIFY((end - start).manhattanLength() < 1.0);
    }

    // Paused, the sky keeps swaying under the glass, and the glass with it:
    // the sky draws its steps (the glass and the keys' bases too) and every
    // still widget over it (texts, keys, cover, tabs, lists) is shown from
    // one kept picture, so a step paints none of them; only the mini keys
    // on the cover read the moving sky over the picture themselves. After
    // many steps the window shows what a fresh drawing of the view gives.
    void aeroPausedStepsMatchAFreshPicture_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("430 x 932") << QSize(430, 932);
        QTest::newRow("1600 x 1000") << QSize(1600, 1000);
        QTest::newRow("880 x 600") << QSize(880, 600);
    }
    void aeroPausedStepsMatchAFreshPicture() {
        QFETCH(QSize, size);
        Record rec;
        rec.data.isPlaying = false;
        SkinClock clock;
        Shown s(PlayerSkin::aero, rec.data, size, &clock);
        auto* skin = qobject_cast<AeroSkin*>(s.view);
        QVERIFY(QTest::qWaitForWindowExposed(&s.window));
        clock.setEnabled(true);
        settle();
        auto* title = s.view->findChild<SkinText*>(QStringLiteral("aeroTitle"));
        QVERIFY(title && !title->text().isEmpty());
        QList<QWidget*> moving{s.view->findChild<QWidget*>(QStringLiteral("aeroSky")), skin->songMenu()};
        for (const char* name : {"gif", "picture", "favorite"}) moving << skin->control(QString::fromLatin1(name));
        StillPaints still(s.view, moving);
        const int skyPaints = skin->skyPaints();
        for (int i = 0; i < 40; ++i) {
            clock.step(AeroSkin::kShimmerMs / AeroSkin::kSteps + 1);
            QCoreApplication::processEvents();
        }
        QVERIFY(skin->skyPaints() > skyPaints);
        QVERIFY2(still.painted.isEmpty(), qPrintable(still.painted.join(QLatin1Char(' '))));
        const int worst = skin_record::shownAgainstFresh(s.window);
        QVERIFY2(worst <= 2, qPrintable(QString::number(worst)));
    }

    // What changes inside the kept picture shows at once between the sky's
    // steps: a new song's title, the heart, a key's focus ring, a tab.
    void aeroChangesShowAtOnceOverTheMovingSky() {
        Record rec;
        rec.data.isPlaying = false;
        SkinClock clock;
        Shown s(PlayerSkin::aero, rec.data, QSize(430, 932), &clock);
        auto* skin = qobject_cast<AeroSkin*>(s.view);
        QVERIFY(QTest::qWaitForWindowExposed(&s.window));
        clock.setEnabled(true);
        settle();
        const auto steps = [&clock](int n) {
            for (int i = 0; i < n; ++i) {
                clock.step(AeroSkin::kShimmerMs / AeroSkin::kSteps + 1);
                QCoreApplication::processEvents();
            }
        };
        const auto shownIsFresh = [&s](const char* what) {
            const int worst = skin_record::shownAgainstFresh(s.window);
            if (worst > 2) qWarning("%s: %d", what, worst);
            return worst <= 2;
        };
        steps(5);
        PlayerSkinData d = rec.data;
        d.song = song(QStringLiteral("78"), QStringLiteral("Otra canción, otro título"));
        s.view->setData(d, s.view->flags());
        steps(1);
        QCOMPARE(skin->titleText()->text(), QStringLiteral("Otra canción, otro título"));
        QVERIFY(shownIsFresh("new title"));
        d.isFavorite = !d.isFavorite;
        d.isShuffle = !d.isShuffle;
        s.view->setData(d, s.view->flags());
        steps(4);
        QVERIFY(shownIsFresh("heart and shuffle"));
        skin->control(QStringLiteral("next"))->setFocus(Qt::TabFocusReason);
        steps(1);
        QVERIFY(shownIsFresh("focus"));
        click(skin->tabButton(1));
        steps(4);
        QVERIFY(shownIsFresh("tab"));
        d.showVolumeSlider = !d.showVolumeSlider;
        s.view->setData(d, s.view->flags());
        steps(2);
        QVERIFY(shownIsFresh("volume slider"));
    }

    // A glass card clips the blurred sky to its rounded shape only in the
    // rows of its corners: between them the shape is a rectangle on whole
    // pixels, and a shape clip per band of rows rasterised the whole card
    // again for each band. The window still shows a fresh drawing.
    void aeroGlassClipsItsShapeOnlyAtTheCorners_data() { aeroPausedStepsMatchAFreshPicture_data(); }
    void aeroGlassClipsItsShapeOnlyAtTheCorners() {
        QFETCH(QSize, size);
        PausedAero a(size);
        QVERIFY(a.start());
        AeroSkin* skin = a.skin;
        const int clips = skin->glassShapeClips(), paints = skin->glassPaints();
        a.steps(10);
        const int painted = skin->glassPaints() - paints;
        QVERIFY(painted >= 10);
        // Two rows of bands per corner pair at most (a band may straddle).
        const int perPaint = (skin->glassShapeClips() - clips) / painted;
        QVERIFY2(perPaint <= 4, qPrintable(QString::number(perPaint)));
        const int worst = skin_record::shownAgainstFresh(a.shown->window);
        QVERIFY2(worst <= 2, qPrintable(QString::number(worst)));
    }

    // The sky's phase repeats every cycle: each step's blurred sky, each
    // glass surface's tinted copy of it and the rounded corners cut from
    // them are made once and kept, so three
    // cycles of steps make no more than one cycle's worth, and the kept
    // pictures stay small; the window still shows a fresh drawing.
    void aeroKeepsEachStepsBlurOnce_data() { aeroPausedStepsMatchAFreshPicture_data(); }
    void aeroKeepsEachStepsBlurOnce() {
        QFETCH(QSize, size);
        PausedAero a(size);
        QVERIFY(a.start());
        AeroSkin* skin = a.skin;
        const int blurs = skin->blurRenders(), tints = skin->glassTintRenders(), cuts = skin->glassCornerCuts();
        const int surfaces = int(skin->glassBoxes().size()) + 1;  // and the cover's frame
        a.steps(3 * AeroSkin::kSteps + 4);
        // Four corners a step for each surface and each of the eight glass keys.
        QVERIFY2(skin->glassCornerCuts() - cuts <= AeroSkin::kSteps * 4 * (surfaces + 8),
                 qPrintable(QString::number(skin->glassCornerCuts() - cuts)));
        QVERIFY2(skin->blurRenders() - blurs <= AeroSkin::kSteps, qPrintable(QString::number(skin->blurRenders() - blurs)));
        QVERIFY2(skin->glassTintRenders() - tints <= AeroSkin::kSteps * surfaces,
                 qPrintable(QString::number(skin->glassTintRenders() - tints)));
        qInfo("kept for the cycle at %dx%d: %lld bytes", size.width(), size.height(), skin->keptStepBytes());
        QVERIFY2(skin->keptStepBytes() <= 8 * 1024 * 1024, qPrintable(QString::number(skin->keptStepBytes())));
        const int worst = skin_record::shownAgainstFresh(a.shown->window);
        QVERIFY2(worst <= 2, qPrintable(QString::number(worst)));
    }

    // A step's aurora bands are flattened into outlines once, then filled
    // band of rows by band of rows: a curve filled in each band of 40 rows
    // was flattened again for every band (a tenth of a paused step). The
    // window still shows a fresh drawing.
    void aeroAuroraIsFlattenedOncePerStep_data() { aeroPausedStepsMatchAFreshPicture_data(); }
    void aeroAuroraIsFlattenedOncePerStep() {
        QFETCH(QSize, size);
        PausedAero a(size);
        QVERIFY(a.start());
        AeroSkin* skin = a.skin;
        a.steps(2);
        const int paints = skin->skyPaints(), outlines = skin->auroraOutlines();
        a.steps(10);
        const int painted = skin->skyPaints() - paints;
        QVERIFY(painted >= 10);
        // Two bands a paint.
        QVERIFY2(skin->auroraOutlines() - outlines <= 2 * painted,
                 qPrintable(QStringLiteral("%1 outlines in %2 paints").arg(skin->auroraOutlines() - outlines).arg(painted)));
        const int worst = skin_record::shownAgainstFresh(a.shown->window);
        QVERIFY2(worst <= 2, qPrintable(QString::number(worst)));
    }

    // Under a glass card's opaque middle the sky never shows: a step draws
    // the sky's own layers (gradient, aurora, glow) only around the cards.
    void aeroSkyIsNotDrawnUnderTheGlass_data() { aeroPausedStepsMatchAFreshPicture_data(); }
    void aeroSkyIsNotDrawnUnderTheGlass() {
        QFETCH(QSize, size);
        PausedAero a(size);
        QVERIFY(a.start());
        AeroSkin* skin = a.skin;
        a.steps(3);
        const QRegion drawn = skin->skyDrawnLastPaint();
        QVERIFY(!drawn.isEmpty());
        const QList<QRect> boxes = skin->glassBoxes();
        QVERIFY(!boxes.isEmpty());
        for (const QRect& box : boxes) {
            // The middle rows, clear of the rounded corners.
            const QRect middle = box.adjusted(1, 24, -1, -24);
            if (middle.isEmpty()) continue;
            QVERIFY2((drawn & middle).isEmpty(), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height())));
        }
        const int worst = skin_record::shownAgainstFresh(a.shown->window);
        QVERIFY2(worst <= 2, qPrintable(QString::number(worst)));
    }

    // One blurred sky per frame serves every glass surface; the probe under
    // the song card reads the blurred sky, not the sharp one; the panel's
    // content (and its lists) does not repaint on a tick; with the clock
    // standing nothing repaints.
    void aeroBlurProbe() {
        Record rec;
        SkinClock clock;
        Shown s(PlayerSkin::aero, rec.data, QSize(430, 932), &clock);
        auto* skin = qobject_cast<AeroSkin*>(s.view);
        QVERIFY(QTest::qWaitForWindowExposed(&s.window));
        settle();
        const int skyBefore = skin->skyPaints();
        clock.step(100);
        settle();
        QCOMPARE(skin->skyPaints(), skyBefore);
        clock.setEnabled(true);
        settle();
        const int content = skin->contentPaints();
        const int blurs = skin->blurRenders();
        // One drawn step of the sky is kShimmerMs / kSteps: five steps, five blurs.
        for (int i = 0; i < 5; ++i) {
            clock.step(AeroSkin::kShimmerMs / AeroSkin::kSteps + 1);
            s.window.repaint();
        }
        QCOMPARE(skin->blurRenders(), blurs + 5);
        // The clock wakes the process once per drawn step, not 30 times a second.
        QCOMPARE(clock.intervalMs(), int(AeroSkin::kShimmerMs / AeroSkin::kSteps));
        // A tick inside the same step draws nothing.
        const int skyNow = skin->skyPaints();
        clock.step(1);
        s.window.repaint();
        QCOMPARE(skin->skyPaints(), skyNow);
        QCOMPARE(skin->contentPaints(), content);
        QVERIFY(skin->skyPaints() > skyBefore);
        const QRect card = skin->songCardRect();
        QVERIFY(!card.isEmpty());
        // A streak row: the sharp sky has it, the blurred copy smooths it.
        int sharpSpread = 0, blurSpread = 0;
        const int x = card.left() + 6;
        int lastSharp = -1, lastBlur = -1;
        for (int y = card.top() + 2; y < card.bottom() - 2; ++y) {
            const int a = skin->skyAt(QPoint(x, y)).lightness(), b = skin->blurredAt(QPoint(x, y)).lightness();
            if (lastSharp >= 0) {
                sharpSpread = std::max(sharpSpread, std::abs(a - lastSharp));
                blurSpread = std::max(blurSpread, std::abs(b - lastBlur));
            }
            lastSharp = a;
            lastBlur = b;
        }
        QVERIFY2(blurSpread <= sharpSpread, qPrintable(QStringLiteral("%1 %2").arg(blurSpread).arg(sharpSpread)));
        // The song menu, its own shuffle colour and the tabs kept alive.
        QVERIFY(skin->songMenu());
        click(skin->tabButton(2));
        click(skin->tabButton(1));
        QCOMPARE(skin->panels()->built(), 3);
    }

    // Small windows: nothing of these looks gets negative or outside room.
    void smallWindows_data() {
        QTest::addColumn<PlayerSkin>("member");
        QTest::addColumn<QSize>("size");
        for (PlayerSkin m : {PlayerSkin::w7a, PlayerSkin::aero, PlayerSkin::cyber})
            for (QSize s : {QSize(200, 200), QSize(320, 480), QSize(120, 900), QSize(900, 160)})
                QTest::newRow(qPrintable(QStringLiteral("%1 %2x%3").arg(player_skins::memberName(m)).arg(s.width()).arg(s.height())))
                    << m << s;
    }
    void smallWindows() {
        QFETCH(PlayerSkin, member);
        QFETCH(QSize, size);
        Record rec;
        rec.data.showVolumeSlider = true;
        Shown s(member, rec.data, size);
        QVERIFY(QTest::qWaitForWindowExposed(&s.window));
        settle();
        for (QWidget* w : s.view->findChildren<QWidget*>()) QVERIFY(w->width() >= 0 && w->height() >= 0);
        s.view->grab();
    }
};

QTEST_MAIN(TestPlayerSkinsGlass)
#include "tst_player_skins_glass.moc"
