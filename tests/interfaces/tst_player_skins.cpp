#include "interfaces/player_skins.h"
#include "interfaces/shuffle_one_shot_button.h"
#include "interfaces/skin_kit.h"
#include "interfaces/skin_mobile_focus.h"
#include "interfaces/skin_modern.h"
#include "interfaces/skin_vhs.h"
#include "interfaces/skin_wmp.h"
#include "platform/preferences_store.h"
#include "support/skin_record.h"
#include "support/test_env.h"
#include "theme/app_colors.h"
#include "widgets/progress_bar.h"
#include "widgets/song_context_menu.h"

#include <QLabel>
#include <QScreen>
#include <QMap>
#include <QtTest>

using namespace skin_record;

namespace {
// The accessible name of an artwork key.
QString artworkKeyName(const char* key) {
    if (qstrcmp(key, "gif") == 0) return QStringLiteral("GIF aleatorio");
    if (qstrcmp(key, "picture") == 0) return QStringLiteral("Mostrar la portada");
    if (qstrcmp(key, "menu") == 0) return QStringLiteral("Menú de la canción");
    return QStringLiteral("Quitar de Me gusta");  // the record's song is a favourite
}
// The media player's view on a running clock, filling a shown phone window.
WmpSkin* shownMediaPlayer(FakeRecord& rec, SkinClock& clock, QWidget& window) {
    clock.setEnabled(true);
    window.resize(430, 932);
    auto* skin = new WmpSkin(rec.data, false, &window);
    skin->attachClock(&clock);
    skin->setGeometry(window.rect());
    window.show();
    return skin;
}

// A paused VHS look of `size` shown in `window`, its clock running.
VhsSkin* shownPausedVhs(FakeRecord& rec, SkinClock& clock, QWidget& window, QSize size) {
    rec.data.isPlaying = false;
    clock.setEnabled(true);
    window.resize(size);
    auto* skin = new VhsSkin(rec.data, SkinFlags::forWindow(size), &window);
    skin->setGeometry(window.rect());
    skin->attachClock(&clock);
    window.show();
    return skin;
}
// A paused VHS look of `size` in a shown window of its own, its clock
// running.
struct PausedVhsWindow {
    FakeRecord rec;
    QWidget window;
    SkinClock clock;
    VhsSkin* skin;
    explicit PausedVhsWindow(QSize size) : skin(shownPausedVhs(rec, clock, window, size)) {}
};
// Paint events per widget: what a step repaints.
class PaintCount : public QObject {
public:
    QHash<QObject*, int> paints;
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints[o];
        return false;
    }
};
// `n` glass steps of the clock, each shown.
void glassSteps(SkinClock& clock, int n) {
    for (int i = 0; i < n; ++i) {
        clock.step(VhsSkin::kGlassStepMs);
        QCoreApplication::processEvents();
    }
}
}  // namespace

class TestPlayerSkins : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { SkinClock::setManualForTests(true); }

    // Stored names choose members by exact name only.
    void storedNames_data() {
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<PlayerSkin>("expected");
        QTest::newRow("absent") << std::optional<QString>() << PlayerSkin::modern;
        QTest::newRow("empty") << std::optional<QString>(QString()) << PlayerSkin::modern;
        QTest::newRow("label, not a member") << std::optional<QString>(QStringLiteral("Mystic")) << PlayerSkin::modern;
        QTest::newRow("text form") << std::optional<QString>(QStringLiteral("PlayerSkin.gd")) << PlayerSkin::modern;
        QTest::newRow("gd") << std::optional<QString>(QStringLiteral("gd")) << PlayerSkin::gd;
        QTest::newRow("mys") << std::optional<QString>(QStringLiteral("mys")) << PlayerSkin::mys;
        QTest::newRow("medieval") << std::optional<QString>(QStringLiteral("medieval")) << PlayerSkin::medieval;
        QTest::newRow("mobileFocus") << std::optional<QString>(QStringLiteral("mobileFocus")) << PlayerSkin::mobileFocus;
        QTest::newRow("mini name") << std::optional<QString>(QStringLiteral("glass")) << PlayerSkin::modern;
        QTest::newRow("wmp") << std::optional<QString>(QStringLiteral("wmp")) << PlayerSkin::wmp;
        QTest::newRow("noventas") << std::optional<QString>(QStringLiteral("noventas")) << PlayerSkin::noventas;
        QTest::newRow("mobileFocus wrong case") << std::optional<QString>(QStringLiteral("mobilefocus")) << PlayerSkin::modern;
    }
    void storedNames() {
        QFETCH(std::optional<QString>, stored);
        QFETCH(PlayerSkin, expected);
        QCOMPARE(player_skins::parsePlayerSkin(stored), expected);
    }

    void miniNames_data() {
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<MiniSkin>("expected");
        QTest::newRow("absent") << std::optional<QString>() << MiniSkin::glass;
        QTest::newRow("taskbar") << std::optional<QString>(QStringLiteral("taskbar")) << MiniSkin::taskbar;
        QTest::newRow("wmp") << std::optional<QString>(QStringLiteral("wmp")) << MiniSkin::glass;
        QTest::newRow("aero") << std::optional<QString>(QStringLiteral("aero")) << MiniSkin::glass;
        QTest::newRow("w7") << std::optional<QString>(QStringLiteral("w7")) << MiniSkin::glass;
        QTest::newRow("player member") << std::optional<QString>(QStringLiteral("modern")) << MiniSkin::glass;
    }
    void miniNames() {
        QFETCH(std::optional<QString>, stored);
        QFETCH(MiniSkin, expected);
        QCOMPARE(player_skins::parseMiniSkin(stored), expected);
    }

    void windowFlags_data() {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<bool>("landscape");
        QTest::addColumn<bool>("shortScreen");
        QTest::newRow("680 high") << QSize(400, 680) << false << false;
        QTest::newRow("679 high") << QSize(400, 679) << false << true;
        QTest::newRow("square") << QSize(700, 700) << false << false;
        QTest::newRow("wide") << QSize(701, 700) << true << false;
    }
    void windowFlags() {
        QFETCH(QSize, window);
        QFETCH(bool, landscape);
        QFETCH(bool, shortScreen);
        const SkinFlags f = SkinFlags::forWindow(window);
        QCOMPARE(f.isLandscape, landscape);
        QCOMPARE(f.isShortScreen, shortScreen);
    }

    void glyphRules_data() {
        QTest::addColumn<double>("volume");
        QTest::addColumn<QString>("glyph");
        QTest::newRow("0") << 0.0 << QStringLiteral("volume-off");
        QTest::newRow("0.01") << 0.01 << QStringLiteral("volume-off");
        QTest::newRow("0.011") << 0.011 << QStringLiteral("volume-high");
        QTest::newRow("1") << 1.0 << QStringLiteral("volume-high");
    }
    void glyphRules() {
        QFETCH(double, volume);
        QFETCH(QString, glyph);
        QCOMPARE(skin_glyphs::volume(volume), glyph);
        QCOMPARE(skin_glyphs::play(true), QStringLiteral("pause"));
        QCOMPARE(skin_glyphs::play(false), QStringLiteral("play"));
        QCOMPARE(skin_glyphs::repeat(RepeatMode::one), QStringLiteral("repeat-once"));
        QCOMPARE(skin_glyphs::repeat(RepeatMode::all), QStringLiteral("repeat"));
        QCOMPARE(skin_glyphs::repeat(RepeatMode::none), QStringLiteral("repeat"));
        QCOMPARE(skin_glyphs::repeatColor(RepeatMode::none).rgba(), 0x8AFFFFFFu);
        QCOMPARE(skin_glyphs::repeatColor(RepeatMode::one).rgba(), 0xFFFF9800u);
        QCOMPARE(skin_glyphs::repeatColor(RepeatMode::all), AppColors::primary);
    }

    // The clock moves only while enabled; stepping a stopped clock emits nothing.
    void clockGate() {
        SkinClock clock;
        QSignalSpy ticks(&clock, &SkinClock::ticked);
        clock.setWanted(true);
        clock.step(16);
        QCOMPARE(ticks.count(), 0);
        QCOMPARE(clock.elapsedMs(), 0);
        QVERIFY(!clock.isRunning());
        clock.setEnabled(true);
        clock.step(16);
        clock.step(16);
        QCOMPARE(ticks.count(), 2);
        QCOMPARE(clock.elapsedMs(), 32);
        clock.setEnabled(false);
        clock.step(16);
        QCOMPARE(clock.elapsedMs(), 32);
    }

    void safeClamp_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("lower");
        QTest::addColumn<double>("upper");
        QTest::addColumn<double>("expected");
        QTest::newRow("inside") << 50.0 << 10.0 << 100.0 << 50.0;
        QTest::newRow("below") << 5.0 << 10.0 << 100.0 << 10.0;
        QTest::newRow("above") << 500.0 << 10.0 << 100.0 << 100.0;
        QTest::newRow("upper under lower: upper wins") << 50.0 << 60.0 << 40.0 << 40.0;
        QTest::newRow("upper negative: zero") << 50.0 << 60.0 << -20.0 << 0.0;
    }
    void safeClamp() {
        QFETCH(double, value);
        QFETCH(double, lower);
        QFETCH(double, upper);
        QFETCH(double, expected);
        QCOMPARE(skinClamp(value, lower, upper), expected);
    }

    // Once the skin is gone, the clock's ticks and its deferred deletions
    // touch nothing of it.
    void nothingAfterSkinGone() {
        FakeRecord rec;
        SkinClock clock;
        QWidget window;
        WmpSkin* skin = shownMediaPlayer(rec, clock, window);
        skin->showTab(2);
        delete skin;
        clock.step(16);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        QCOMPARE(rec.total(), 0);
    }

    // Paused, nothing the media player shows follows its phase (the meter
    // lies flat, the play key's glow stands): it asks for no ticks and its
    // animated parts do not repaint; playing again starts them.
    void mediaPlayerStandsStillWhilePaused() {
        FakeRecord rec;
        rec.data.isPlaying = false;
        SkinClock clock;
        QWidget window;
        WmpSkin* skin = shownMediaPlayer(rec, clock, window);
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!skin->wantsClock());
        QCoreApplication::processEvents();
        const int paints = skin->animatedPaints();
        for (int i = 0; i < 10; ++i) {
            clock.step(SkinClock::kFrameMs);
            QCoreApplication::processEvents();
        }
        QCOMPARE(skin->animatedPaints(), paints);
        PlayerSkinData d = rec.data;
        d.isPlaying = true;
        skin->setData(d, SkinFlags{false, false});
        QVERIFY(skin->wantsClock());
    }

    // While a song plays the meter and the play key move on every tick:
    // after two cycles every picture they need is drawn, so two more cycles
    // only copy them; and the window then shows what a fresh drawing gives.
    void mediaPlayerTicksCopyTheirPictures() {
        FakeRecord rec;
        rec.data.isPlaying = true;
        SkinClock clock;
        QWidget window;
        WmpSkin* skin = shownMediaPlayer(rec, clock, window);
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
        // Steps of 34 ms, about the clock's frame, fifty to a cycle of
        // 2 x 850 ms, so each cycle meets the phases of the one before.
        QCOMPARE(2 * WmpSkin::kVizMs % 34, qint64(0));
        const auto cycles = [&](int n) {
            for (int i = 0; i < n * 2 * int(WmpSkin::kVizMs) / 34; ++i) {
                clock.step(34);
                QCoreApplication::processEvents();
            }
        };
        cycles(2);
        const int renders = skin->animatedRenders(), paints = skin->animatedPaints();
        QVERIFY(renders > 0);
        cycles(2);
        QVERIFY2(skin->animatedPaints() - paints > 80, qPrintable(QString::number(skin->animatedPaints() - paints)));
        QCOMPARE(skin->animatedRenders(), renders);
        QCOMPARE(skin_record::shownAgainstFresh(window), 0);
    }

    // Painted text: line limit with ellipsis, upper-casing, plain text.
    void skinText() {
        SkinTextLook look;
        look.style.size = 16;
        look.maxLines = 2;
        look.upperCase = true;
        SkinText t(look);
        t.resize(120, 60);
        t.setText(QStringLiteral("<b>uno</b> dos tres cuatro cinco seis siete ocho nueve diez once doce"));
        const QStringList lines = t.shownLines();
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[0].startsWith(QStringLiteral("<B>UNO</B>")));
        QVERIFY(lines[1].endsWith(QChar(0x2026)));
        look.maxLines = 1;
        t.setLook(look);
        QCOMPARE(t.shownLines().size(), 1);
    }

    // The panel host keeps at most one panel and hands it back with the view.
    void panelHostHandsBack() {
        FakeRecord rec;
        const int before = SkinPanelHost::livePanels();
        {
            auto* area = new QWidget;
            auto* host = new SkinPanelHost(area);
            host->show(SkinPanelHost::Lyrics, rec.data);
            QCOMPARE(host->widget()->objectName(), QStringLiteral("lyricsPanel"));
            host->show(SkinPanelHost::Lyrics, rec.data);
            QCOMPARE(rec.panelsBuilt, 1);
            host->show(SkinPanelHost::Queue, rec.data);
            QCOMPARE(rec.panelsBuilt, 2);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCOMPARE(SkinPanelHost::livePanels(), before + 1);
            QCOMPARE(area->findChildren<QWidget*>().size(), 1);
            host->release();
            delete area;
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(SkinPanelHost::livePanels(), before);
    }

    void modernPortraitNumbers_data() {
        QTest::addColumn<double>("height");
        QTest::addColumn<bool>("compact");
        QTest::addColumn<double>("cover");
        QTest::addColumn<double>("title");
        QTest::addColumn<double>("artist");
        QTest::addColumn<int>("gap");
        QTest::newRow("649") << 649.0 << true << 142.78 << 16.0 << 11.0 << 2;
        QTest::newRow("650") << 650.0 << false << 175.5 << 19.5 << 11.0 << 5;
        QTest::newRow("1000") << 1000.0 << false << 220.0 << 220.0 / 9 << 13.75 << 5;
        QTest::newRow("450") << 450.0 << true << 120.0 << 16.0 << 11.0 << 2;
    }
    void modernPortraitNumbers() {
        QFETCH(double, height);
        QFETCH(bool, compact);
        QFETCH(double, cover);
        QFETCH(double, title);
        QFETCH(double, artist);
        QFETCH(int, gap);
        const auto m = ModernSkin::portraitMetrics(height);
        QCOMPARE(m.compact, compact);
        QVERIFY(std::abs(m.cover - cover) < 0.01);
        QVERIFY(std::abs(m.titleSize - title) < 0.01);
        QVERIFY(std::abs(m.artistSize - artist) < 0.01);
        QCOMPARE(m.gap, gap);
    }
    void modernLandscapeNumbers() {
        const auto m = ModernSkin::landscapeMetrics(800, 300);
        QCOMPARE(m.cover, 150.0);
        QCOMPARE(m.panelWidth, 400.0);
        QCOMPARE(m.leftWidth, 400.0);
    }

    // For each look and window size, each of its controls fires exactly its
    // own callback once (both window buttons of the media player close it).
    void skinClicks_data() {
        QTest::addColumn<PlayerSkin>("member");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("callback");
        const QMap<QString, QString> callbackOf{
            {QStringLiteral("play"), QStringLiteral("playPause")},    {QStringLiteral("previous"), QStringLiteral("previous")},
            {QStringLiteral("next"), QStringLiteral("next")},         {QStringLiteral("repeat"), QStringLiteral("repeat")},
            {QStringLiteral("shuffle"), QStringLiteral("shuffle")},   {QStringLiteral("favorite"), QStringLiteral("favorite")},
            {QStringLiteral("volume"), QStringLiteral("volumeToggle")}, {QStringLiteral("gif"), QStringLiteral("loadGif")},
            {QStringLiteral("picture"), QStringLiteral("clearGif")},  {QStringLiteral("minimise"), QStringLiteral("close")},
            {QStringLiteral("close"), QStringLiteral("close")},
        };
        const QString transport = QStringLiteral("shuffle previous play next repeat volume favorite");
        const QList<QPair<PlayerSkin, QString>> looks{
            {PlayerSkin::modern, transport + QStringLiteral(" gif picture")},
            {PlayerSkin::wmp, transport + QStringLiteral(" gif picture minimise close")},
            {PlayerSkin::noventas, transport + QStringLiteral(" gif picture")},
            {PlayerSkin::mobileFocus, transport},
        };
        for (const auto& [member, controls] : looks)
            for (QSize s : {QSize(430, 932), QSize(600, 640), QSize(880, 600)})
                for (const QString& c : controls.split(QLatin1Char(' ')))
                    QTest::newRow(qPrintable(QStringLiteral("%1 %2x%3 %4").arg(player_skins::memberName(member)).arg(s.width()).arg(s.height()).arg(c)))
                        << member << s << c << callbackOf.value(c);
    }
    void skinClicks() {
        QFETCH(PlayerSkin, member);
        QFETCH(QSize, size);
        QFETCH(QString, control);
        QFETCH(QString, callback);
        clickOnce(member, size, control, callback, [](SkinView* view, const QString& name) -> QWidget* {
            if (auto* wmp = qobject_cast<WmpSkin*>(view)) return wmp->control(name);
            if (auto* vhs = qobject_cast<VhsSkin*>(view)) return vhs->control(name);
            if (auto* focus = qobject_cast<MobileFocusSkin*>(view)) return focus->control(name);
            auto* skin = qobject_cast<ModernSkin*>(view);
            if (!skin) return nullptr;
            const QMap<QString, QWidget*> byName{{QStringLiteral("play"), skin->playButton()},
                                                 {QStringLiteral("previous"), skin->previousButton()},
                                                 {QStringLiteral("next"), skin->nextButton()},
                                                 {QStringLiteral("repeat"), skin->repeatButton()},
                                                 {QStringLiteral("shuffle"), skin->shuffleButton()},
                                                 {QStringLiteral("favorite"), skin->favoriteButton()},
                                                 {QStringLiteral("volume"), skin->volumeButton()},
                                                 {QStringLiteral("gif"), skin->gifButton()},
                                                 {QStringLiteral("picture"), skin->pictureButton()}};
            return byName.value(name);
        });
    }

    // The modern look: no close button, the tab strip changes the panel,
    // and the slider reports changes.
    void modernTabsAndSlider() {
        FakeRecord rec;
        QWidget window;
        window.resize(430, 932);
        auto* skin = new ModernSkin(rec.data, false, &window);
        skin->setGeometry(window.rect());
        window.show();
        QCOMPARE(skin->panel()->objectName(), QStringLiteral("queuePanel"));
        click(skin->tabButton(2));
        QCOMPARE(skin->panel()->objectName(), QStringLiteral("lyricsPanel"));
        click(skin->tabButton(1));
        QCOMPARE(skin->panel()->objectName(), QStringLiteral("historyPanel"));
        QVERIFY(!skin->volumeSlider()->isVisible());
        PlayerSkinData d = rec.data;
        d.showVolumeSlider = true;
        skin->setData(d, SkinFlags{false, false});
        QVERIFY(skin->volumeSlider()->isVisible());
        skin->volumeSlider()->setValue(500);
        QCOMPARE(rec.calls.value(QStringLiteral("volume")), 1);
        QCOMPARE(rec.volumes.value(0), 0.5);
        QCOMPARE(rec.calls.value(QStringLiteral("close")), 0);
        // A layout change starts a new card at the first tab.
        skin->setData(d, SkinFlags{true, false});
        QCOMPARE(skin->currentTab(), 0);
    }

    // A new song with other artists: the skin's artists line shows them
    // and no line still shows the previous song's, in every skin and form.
    void artistsLineFollowsTheSong_data() {
        QTest::addColumn<PlayerSkin>("member");
        QTest::addColumn<QSize>("size");
        for (int m = 0; m <= int(PlayerSkin::mobileFocus); ++m)
            for (const QSize s : {QSize(430, 932), QSize(880, 600)})
                QTest::addRow("%s %dx%d", qPrintable(player_skins::memberName(PlayerSkin(m))), s.width(), s.height())
                    << PlayerSkin(m) << s;
    }
    void artistsLineFollowsTheSong() {
        QFETCH(PlayerSkin, member);
        QFETCH(QSize, size);
        FakeRecord rec;
        QWidget window;
        SkinView* view = shownView(member, rec.data, window, size);
        QVERIFY(view);
        // A linked line (the record's builder makes labels) or painted text.
        const auto shown = [view](const QString& name) {
            for (const QLabel* l : view->findChildren<QLabel*>())
                if (l->isVisibleTo(view) && l->text().contains(name)) return true;
            for (const SkinText* t : view->findChildren<SkinText*>())
                if (t->isVisibleTo(view) && t->text().contains(name, Qt::CaseInsensitive)) return true;
            return false;
        };
        QVERIFY(shown(QStringLiteral("Ana Sol")));
        Song::Init i;
        i.id = QStringLiteral("78");
        i.title = QStringLiteral("Otra canción");
        i.artist_es = QStringList{QStringLiteral("Luz Roja")};
        i.artist = QStringLiteral("Luz Roja");
        PlayerSkinData d = rec.data;
        d.song = Song::make(i);
        view->setData(d, SkinFlags::forWindow(size));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(shown(QStringLiteral("Luz Roja")));
        QVERIFY(!shown(QStringLiteral("Ana Sol")));
    }

    // In the player's room of a short phone window (430 x 640 less the
    // title and bottom bars) every skin keeps its panel on screen with room
    // for its order row and a song row or more (not a sliver under the
    // keys) and every control inside.
    void shortPhoneKeepsPanelAndControls_data() {
        QTest::addColumn<PlayerSkin>("member");
        for (int m = 0; m <= int(PlayerSkin::mobileFocus); ++m)
            if (PlayerSkin(m) != PlayerSkin::mobileFocus)  // its panels lie in a sheet it opens
                QTest::addRow("%s", qPrintable(player_skins::memberName(PlayerSkin(m)))) << PlayerSkin(m);
    }
    void shortPhoneKeepsPanelAndControls() {
        QFETCH(PlayerSkin, member);
        FakeRecord rec;
        QWidget window;
        SkinView* view = shownView(member, rec.data, window, QSize(430, 548));
        QVERIFY(view);
        QWidget* panel = view->panel();
        QVERIFY(panel && panel->isVisibleTo(view));
        const QRect shown = view->boxOf(panel) & view->rect();
        QVERIFY2(shown.height() >= 60, qPrintable(QStringLiteral("panel %1 px high").arg(shown.height())));
        for (QAbstractButton* b : view->findChildren<QAbstractButton*>()) {
            if (!b->isVisibleTo(view) || b->width() <= 0 || b->height() <= 0) continue;
            const QRect box = view->boxOf(b);
            QVERIFY2(view->rect().contains(box), qPrintable(QStringLiteral("%1 at %2,%3 %4x%5").arg(b->accessibleName())
                                                                .arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height())));
        }
        // The artwork's own keys and its song menu stay apart however small
        // it gets.
        QList<QWidget*> shownWidgets;
        for (QWidget* w : view->findChildren<QWidget*>())
            if (w->isVisibleTo(view) && w->width() > 0 && w->height() > 0) shownWidgets << w;
        for (const char* name : {"gif", "picture", "favorite", "menu"})
            for (const char* other : {"gif", "picture", "favorite", "menu"}) {
                if (qstrcmp(name, other) >= 0) continue;
                QWidget* a = nullptr;
                QWidget* b = nullptr;
                for (QWidget* x : shownWidgets) {
                    if (x->accessibleName() == artworkKeyName(name)) a = x;
                    if (x->accessibleName() == artworkKeyName(other)) b = x;
                }
                if (a && b) QVERIFY2(!view->boxOf(a).intersects(view->boxOf(b)), qPrintable(QStringLiteral("%1 over %2").arg(name, other)));
            }
    }

    // A narrow VHS: the six keys narrow instead of overlapping, and the
    // header's clock never lies over the PLAY/PAUSE lamp and its word.
    void vhsNarrowKeysAndClock_data() {
        QTest::addColumn<int>("width");
        for (int w : {430, 400, 360, 320}) QTest::addRow("%d", w) << w;
    }
    void vhsNarrowKeysAndClock() {
        QFETCH(int, width);
        FakeRecord rec;
        QWidget window;
        auto* vhs = qobject_cast<VhsSkin*>(shownView(PlayerSkin::noventas, rec.data, window, QSize(width, 800)));
        QVERIFY(vhs);
        const QList<QRect> header = vhs->headerContent();
        QCOMPARE(header.size(), 2);
        auto* clock = vhs->findChild<QWidget*>(QStringLiteral("vhsHeaderTime"));
        QVERIFY(clock);
        if (clock->isVisible()) QVERIFY(!header[0].intersects(header[1]));
        QRect before;
        for (const char* name : {"shuffle", "previous", "play", "next", "repeat", "volume"}) {
            QAbstractButton* key = vhs->control(QString::fromLatin1(name));
            QVERIFY(key && key->isVisible());
            // The key's face, without the room its shadow takes.
            const QRect face = vhs->boxOf(key).adjusted(5, 5, -5, -5);
            QVERIFY(vhs->rect().contains(face));
            QVERIFY2(before.isNull() || face.left() >= before.right(), name);
            before = face;
        }
    }

    // A click on a volume slider's track puts the volume where it was
    // clicked (not one step towards it), in every skin that shows one.
    void volumeSliderJumpsToTheClick_data() {
        QTest::addColumn<PlayerSkin>("member");
        for (int m = 0; m <= int(PlayerSkin::mobileFocus); ++m)
            if (PlayerSkin(m) != PlayerSkin::cyber)  // no volume control of its own
                QTest::addRow("%s", qPrintable(player_skins::memberName(PlayerSkin(m)))) << PlayerSkin(m);
    }
    void volumeSliderJumpsToTheClick() {
        QFETCH(PlayerSkin, member);
        FakeRecord rec;
        rec.data.showVolumeSlider = true;
        rec.data.volume = 0.2;
        QWidget window;
        SkinView* view = shownView(member, rec.data, window, QSize(430, 932));
        QVERIFY(view);
        SkinSlider* slider = nullptr;
        for (SkinSlider* s : view->findChildren<SkinSlider*>())
            if (s->isVisibleTo(view)) slider = s;
        QVERIFY(slider);
        QVERIFY(slider->width() > 40);
        const QPoint at(slider->width() * 4 / 5, slider->height() / 2);
        QTest::mouseClick(slider, Qt::LeftButton, {}, at);
        QVERIFY(!rec.volumes.isEmpty());
        // Four fifths along, give or take the thumb's inset at both ends.
        QVERIFY2(std::abs(rec.volumes.last() - 0.8) < 0.1, qPrintable(QString::number(rec.volumes.last())));
    }

    // Every key and slider a skin shows, its volume slider open, has a name
    // a screen reader can say.
    void everyShownControlHasAName_data() { volumeSliderJumpsToTheClick_data(); }
    void everyShownControlHasAName() {
        QFETCH(PlayerSkin, member);
        FakeRecord rec;
        rec.data.showVolumeSlider = true;
        QWidget window;
        SkinView* view = shownView(member, rec.data, window, QSize(430, 932));
        QVERIFY(view);
        for (QWidget* w : view->findChildren<QWidget*>()) {
            if (!w->isVisibleTo(view)) continue;
            if (!qobject_cast<QAbstractButton*>(w) && !qobject_cast<QAbstractSlider*>(w)) continue;
            QVERIFY2(!w->accessibleName().trimmed().isEmpty(),
                     qPrintable(QStringLiteral("%1 %2").arg(QString::fromLatin1(w->metaObject()->className()), w->objectName())));
        }
    }

    // Updates of position only: nothing is built anew.
    void modernDiffs() {
        FakeRecord rec;
        QWidget window;
        window.resize(430, 932);
        auto* skin = new ModernSkin(rec.data, false, &window);
        skin->setGeometry(window.rect());
        window.show();
        QCoreApplication::processEvents();
        const int covers = rec.coversBuilt, artists = rec.artistsBuilt, panels = rec.panelsBuilt;
        const int children = skin->findChildren<QWidget*>().size();
        PlayerSkinData d = rec.data;
        for (int i = 0; i < 50; ++i) {
            d.position += 250;
            skin->setData(d, SkinFlags{false, false});
        }
        QCOMPARE(rec.coversBuilt, covers);
        QCOMPARE(rec.artistsBuilt, artists);
        QCOMPARE(rec.panelsBuilt, panels);
        QCOMPARE(skin->findChildren<QWidget*>().size(), children);
        // A new song builds its cover and artists once.
        d.song = fixtureSong(QStringLiteral("78"));
        skin->setData(d, SkinFlags{false, false});
        QCOMPARE(rec.coversBuilt, covers + 1);
        QCOMPARE(rec.artistsBuilt, artists + 1);
    }

    // The glyphs follow the record.
    void modernGlyphs() {
        FakeRecord rec;
        rec.data.volume = 0.01;
        rec.data.repeatMode = RepeatMode::none;
        rec.data.isPlaying = false;
        QWidget window;
        window.resize(430, 932);
        auto* skin = new ModernSkin(rec.data, false, &window);
        skin->setGeometry(window.rect());
        QCOMPARE(skin->volumeButton()->look().glyph, QStringLiteral("volume-off"));
        QCOMPARE(skin->playButton()->look().glyph, QStringLiteral("play"));
        QCOMPARE(skin->repeatButton()->look().color.rgba(), 0x8AFFFFFFu);
        QCOMPARE(skin->favoriteButton()->look().color.rgba(), 0xFFFF5252u);
        QCOMPARE(skin->favoriteButton()->look().glyphSize, 32);
        PlayerSkinData d = rec.data;
        d.repeatMode = RepeatMode::one;
        d.isPlaying = true;
        d.isFavorite = false;
        d.volume = 0.5;
        skin->setData(d, SkinFlags{false, false});
        QCOMPARE(skin->volumeButton()->look().glyph, QStringLiteral("volume-high"));
        QCOMPARE(skin->playButton()->look().glyph, QStringLiteral("pause"));
        QCOMPARE(skin->repeatButton()->look().glyph, QStringLiteral("repeat-once"));
        QCOMPARE(skin->repeatButton()->look().color.rgba(), 0xFFFF9800u);
        QCOMPARE(skin->favoriteButton()->look().glyph, QStringLiteral("heart-outline"));
        QCOMPARE(skin->favoriteButton()->look().glyphSize, 26);
        // Without an artist list there is no artists line.
        d.song = fixtureSong(QStringLiteral("90"), false);
        skin->setData(d, SkinFlags{false, false});
        QVERIFY(!skin->artistsLine());
    }

    // No view has negative or empty boxes down to the smallest window.
    void modernSmallWindows_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("320x400") << QSize(320, 400);
        QTest::newRow("360x200") << QSize(360, 200);
        QTest::newRow("640x300") << QSize(640, 300);
    }
    void modernSmallWindows() {
        QFETCH(QSize, size);
        FakeRecord rec;
        QWidget window;
        window.resize(size);
        SkinView* view = player_skins::buildView(PlayerSkin::modern, rec.data, SkinFlags::forWindow(size), &window);
        view->setGeometry(window.rect());
        window.show();
        for (QWidget* w : view->findChildren<QWidget*>()) {
            QVERIFY2(w->width() >= 0 && w->height() >= 0, qPrintable(w->objectName()));
        }
    }
    void wmpNumbers_data() {
        QTest::addColumn<QSize>("box");
        QTest::addColumn<bool>("shortScreen");
        QTest::addColumn<bool>("landscape");
        QTest::addColumn<bool>("compact");
        QTest::addColumn<double>("cover");
        QTest::newRow("390x720 normal") << QSize(390, 720) << false << false << false << 216.0;
        QTest::newRow("389x720 compact") << QSize(389, 720) << false << false << true << 170.0;
        QTest::newRow("390x719 compact") << QSize(390, 719) << false << false << true << 170.0;
        QTest::newRow("short flag") << QSize(390, 720) << true << false << true << 170.0;
        QTest::newRow("h450 compact") << QSize(390, 450) << false << false << true << 118.0;
        QTest::newRow("1.08 times: portrait") << QSize(1080, 1000) << false << false << false << 235.0;
        QTest::newRow("landscape") << QSize(1600, 962) << false << true << false << 330.0;
        QTest::newRow("landscape compact") << QSize(880, 400) << false << true << true << 184.0;
    }
    void wmpNumbers() {
        QFETCH(QSize, box);
        QFETCH(bool, shortScreen);
        QFETCH(bool, landscape);
        QFETCH(bool, compact);
        QFETCH(double, cover);
        QCOMPARE(WmpSkin::isLandscapeBox(box.width(), box.height()), landscape);
        if (landscape) {
            const auto m = WmpSkin::landscapeMetrics(box.width(), box.height(), shortScreen);
            QCOMPARE(m.compact, compact);
            QVERIFY(std::abs(m.cover - cover) < 0.01);
        } else {
            const auto m = WmpSkin::portraitMetrics(box.width(), box.height(), shortScreen);
            QCOMPARE(m.compact, compact);
            QVERIFY(std::abs(m.cover - cover) < 0.01);
        }
    }

    void wmpTitleSize() {
        const QString t52(52, QLatin1Char('a')), t53(53, QLatin1Char('a'));
        QCOMPARE(WmpSkin::titleSize(t52, 2, 19), 19.0);
        QCOMPARE(WmpSkin::titleSize(QStringLiteral("  ") + t53 + QStringLiteral(" "), 2, 19), 16.0);
        QCOMPARE(WmpSkin::titleSize(t53, 1, 16), 16.0);
        QCOMPARE(WmpSkin::titleSize(t53, 2, 14), 12.0);
        QCOMPARE(WmpSkin::formatTime(3725 * 1000), QStringLiteral("1:02:05"));
        QCOMPARE(WmpSkin::formatTime(187 * 1000), QStringLiteral("03:07"));
        QCOMPARE(WmpSkin::formatTime(-5), QStringLiteral("00:00"));
    }

    void wmpLeds_data() {
        QTest::addColumn<int>("bar");
        QTest::addColumn<double>("v");
        QTest::addColumn<bool>("playing");
        QTest::addColumn<double>("level");
        QTest::newRow("paused") << 3 << 0.7 << false << 0.12;
        QTest::newRow("even at 0") << 0 << 0.0 << true << 0.16;
        QTest::newRow("odd at 0") << 1 << 0.0 << true << 0.929;
        QTest::newRow("even 4 at 0") << 4 << 0.0 << true << 0.284;
        QTest::newRow("even at 0.9") << 0 << 0.9 << true << 0.9;
        QTest::newRow("odd at 0.9") << 1 << 0.9 << true << 0.16;
        QTest::newRow("odd at 0.5") << 1 << 0.5 << true << 1 - 0.571;
    }
    void wmpLeds() {
        QFETCH(int, bar);
        QFETCH(double, v);
        QFETCH(bool, playing);
        QFETCH(double, level);
        QVERIFY(std::abs(WmpSkin::ledLevel(bar, v, playing) - level) < 0.001);
        QCOMPARE(WmpSkin::ledColor(0.12).rgba(), 0xFF00FF88u);
        QCOMPARE(WmpSkin::ledColor(0.5).rgba(), 0xFFFFB000u);
        QCOMPARE(WmpSkin::ledColor(0.73).rgba(), 0xFFE94560u);
        QCOMPARE(WmpSkin::vizPhase(0), 0.0);
        QCOMPARE(WmpSkin::vizPhase(850), 1.0);
        QCOMPARE(WmpSkin::vizPhase(1275), 0.5);
    }

    // The clock moves the meter; a stopped clock paints nothing more, and
    // the same phase paints the same picture.
    void wmpGatingAndDeterminism() {
        FakeRecord rec;
        QWidget window;
        window.resize(430, 932);
        SkinClock clock;
        auto* skin = new WmpSkin(rec.data, false, &window);
        skin->setGeometry(window.rect());
        skin->attachClock(&clock);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
        const int before = skin->animatedPaints();
        for (int i = 0; i < 10; ++i) clock.step(16);
        QCoreApplication::processEvents();
        QCOMPARE(skin->animatedPaints(), before);
        QCOMPARE(skin->vizValue(), 0.0);
        clock.setEnabled(true);
        clock.step(400);
        QCoreApplication::processEvents();
        QVERIFY(skin->animatedPaints() > before);
        QVERIFY(std::abs(skin->vizValue() - 400.0 / 850) < 1e-9);
        const QImage a = skin->grab().toImage();
        clock.step(1700);  // one whole cycle later: the same phase
        QCoreApplication::processEvents();
        const QImage b = skin->grab().toImage();
        QCOMPARE(a, b);
    }

    // All three panels stay alive once built; only one shows.
    void wmpPanelsKept() {
        FakeRecord rec;
        QWidget window;
        window.resize(430, 932);
        auto* skin = new WmpSkin(rec.data, false, &window);
        skin->setGeometry(window.rect());
        window.show();
        click(skin->tabButton(2));
        click(skin->tabButton(1));
        click(skin->tabButton(0));
        QCOMPARE(rec.panelsBuilt, 3);
        QCOMPARE(skin->panels()->built(), 3);
        int shown = 0;
        for (const char* n : {"queuePanel", "historyPanel", "lyricsPanel"})
            if (auto* w = skin->findChild<QWidget*>(QString::fromLatin1(n)); w && w->isVisible()) ++shown;
        QCOMPARE(shown, 1);
        QCOMPARE(skin->panel()->objectName(), QStringLiteral("queuePanel"));
        const int live = SkinPanelHost::livePanels();
        delete skin;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(SkinPanelHost::livePanels(), live - 3);
    }

    void vhsNumbers_data() {
        QTest::addColumn<QSize>("area");
        QTest::addColumn<bool>("landscape");
        QTest::addColumn<bool>("shortScreen");
        QTest::addColumn<bool>("compact");
        QTest::addColumn<double>("screen");
        QTest::addColumn<double>("panel");
        QTest::newRow("720 normal") << QSize(430, 720) << false << false << false << 183.6 << 0.0;
        QTest::newRow("720 short flag") << QSize(430, 720) << false << true << true << 154.8 << 0.0;
        QTest::newRow("689 compact") << QSize(430, 689) << false << false << true << 148.135 << 0.0;
        QTest::newRow("1000 clamped") << QSize(430, 1000) << false << false << false << 220.0 << 0.0;
        QTest::newRow("500 clamped up") << QSize(430, 500) << false << false << true << 116.0 << 0.0;
        QTest::newRow("h450") << QSize(430, 450) << false << false << true << 116.0 << 0.0;
        QTest::newRow("1280x720") << QSize(1280, 720) << true << false << false << 310.0 << 500.0;
        QTest::newRow("700 wide") << QSize(700, 400) << true << false << false << 216.0 << 330.0;
    }
    void vhsNumbers() {
        QFETCH(QSize, area);
        QFETCH(bool, landscape);
        QFETCH(bool, shortScreen);
        QFETCH(bool, compact);
        QFETCH(double, screen);
        QFETCH(double, panel);
        if (landscape) {
            const auto m = VhsSkin::landscapeMetrics(area.width(), area.height());
            QVERIFY(std::abs(m.screen - screen) < 0.01);
            QVERIFY(std::abs(m.panelWidth - panel) < 0.01);
        } else {
            const auto m = VhsSkin::portraitMetrics(area.height(), shortScreen);
            QCOMPARE(m.compact, compact);
            QVERIFY(std::abs(m.screen - screen) < 0.01);
        }
        QCOMPARE(VhsSkin::cassetteSize(200, false), QSize(246, 254));
        QCOMPARE(VhsSkin::cassetteSize(120, true), QSize(154, 160));
    }

    // The painters draw what their inputs say, the same picture for the
    // same inputs.
    void vhsPainters() {
        const auto a = VhsSkin::noiseSpecks(0.5, 400, 800);
        QCOMPARE(a.size(), 90);
        QCOMPARE(VhsSkin::noiseSpecks(0.5, 400, 800), a);
        QVERIFY(VhsSkin::noiseSpecks(0.6, 400, 800) != a);
        QRandomGenerator zero(0);
        const double r1 = zero.generateDouble(), r2 = zero.generateDouble(), r3 = zero.generateDouble();
        QCOMPARE(VhsSkin::noiseSpecks(0, 400, 800).first(), QRectF(r1 * 400, r2 * 800, 1 + 4 * r3, 1));
        const QLineF line = VhsSkin::glassTrackingLine(0, 400, 1000);
        QCOMPARE(line.y1(), 120.0);
        QCOMPARE(line.y2(), 120.0);
        QCOMPARE(VhsSkin::roomBandTop(0, 1000), 198.0);
        QCOMPARE(VhsSkin::glitchSpacing(18), 1.4);
        QCOMPARE(VhsSkin::glitchSpacing(18.5), 2.2);
        const auto ph = VhsSkin::phasesAt(1100);
        QVERIFY(std::abs(ph.noise - 20.0 / 90) < 1e-9);
        QVERIFY(std::abs(ph.tracking - 1100.0 / 2800) < 1e-9);
        QVERIFY(std::abs(ph.flicker - 340.0 / 720) < 1e-9);
        QVERIFY(std::abs(ph.tape - 1100.0 / 8000) < 1e-9);
        QCOMPARE(VhsSkin::phasesAt(720).flicker, 1.0);
        QCOMPARE(VhsSkin::phasesAt(1440).flicker, 0.0);
    }

    // What the record says shows: lamp, LED, keys, times, compact drops.
    void vhsStates() {
        FakeRecord rec;
        rec.data.position = 0;
        rec.data.duration = 0;
        rec.data.volume = 0.01;
        rec.data.repeatMode = RepeatMode::none;
        QWidget window;
        window.resize(430, 932);
        auto* skin = new VhsSkin(rec.data, SkinFlags::forWindow(window.size()), &window);
        skin->setGeometry(window.rect());
        window.show();
        QVERIFY(!skin->compactLayout());
        QCOMPARE(skin->lampText(), QStringLiteral("REC"));
        QCOMPARE(skin->ledText(), QStringLiteral("PLAY"));
        QCOMPARE(skin->keyGlyph(QStringLiteral("play")), QStringLiteral("pause"));
        QCOMPARE(skin->keyGlyph(QStringLiteral("volume")), QStringLiteral("volume-off"));
        QCOMPARE(skin->keyGlyph(QStringLiteral("repeat")), QStringLiteral("repeat"));
        QVERIFY(!skin->keyActive(QStringLiteral("repeat")));
        QCOMPARE(skin->keyColor(QStringLiteral("repeat")).rgba(), 0x8AFFFFFFu);
        QCOMPARE(skin->keyColor(QStringLiteral("favorite")).rgba(), 0xFFFF4040u);
        QCOMPARE(skin->headerTime(), QStringLiteral("00:00"));
        QCOMPARE(skin->trackingTime(), QStringLiteral("00:00 / 00:00"));
        QVERIFY(skin->hifiBadgesShown());
        QVERIFY(skin->albumLine());
        QVERIFY(skin->artistsLine());
        QCOMPARE(skin->titleLines(), 2);
        QVERIFY(skin->titleText().startsWith(QStringLiteral("UNA CANCIÓN")));
        PlayerSkinData d = rec.data;
        d.isPlaying = false;
        d.volume = 0.02;
        d.repeatMode = RepeatMode::one;
        d.isFavorite = false;
        d.isShuffle = true;
        d.duration = 3600 * 1000;
        skin->setData(d, skin->flags());
        QCOMPARE(skin->lampText(), QStringLiteral("STOP"));
        QCOMPARE(skin->ledText(), QStringLiteral("PAUSE"));
        QCOMPARE(skin->keyGlyph(QStringLiteral("play")), QStringLiteral("play"));
        QCOMPARE(skin->keyGlyph(QStringLiteral("volume")), QStringLiteral("volume-high"));
        QCOMPARE(skin->keyGlyph(QStringLiteral("repeat")), QStringLiteral("repeat-once"));
        QVERIFY(skin->keyActive(QStringLiteral("repeat")));
        QVERIFY(skin->keyActive(QStringLiteral("shuffle")));
        QCOMPARE(skin->keyGlyph(QStringLiteral("favorite")), QStringLiteral("heart-outline"));
        QCOMPARE(skin->keyColor(QStringLiteral("favorite")).rgba(), 0xFFFFE65Cu);
        QCOMPARE(skin->trackingTime(), QStringLiteral("00:00 / 1:00:00"));
        d.repeatMode = RepeatMode::all;
        skin->setData(d, skin->flags());
        QCOMPARE(skin->keyGlyph(QStringLiteral("repeat")), QStringLiteral("repeat"));
        QVERIFY(skin->keyActive(QStringLiteral("repeat")));
        // An empty artist list still shows the line; none, or a blank album, shows nothing.
        Song::Init i;
        i.id = QStringLiteral("91");
        i.title = QStringLiteral("Corta");
        i.artist_es = QStringList();
        i.album = QStringLiteral("   ");
        d.song = Song::make(i);
        skin->setData(d, skin->flags());
        QVERIFY(skin->artistsLine());
        QVERIFY(!skin->albumLine());
        d.song = fixtureSong(QStringLiteral("92"), false);
        skin->setData(d, skin->flags());
        QVERIFY(!skin->artistsLine());
        // Compact: no hi-fi badges, no album line, one title line.
        d.song = fixtureSong(QStringLiteral("93"));
        window.resize(430, 689);
        skin->setGeometry(window.rect());
        skin->setData(d, SkinFlags::forWindow(window.size()));
        QVERIFY(skin->compactLayout());
        QVERIFY(!skin->hifiBadgesShown());
        QVERIFY(!skin->albumLine());
        QCOMPARE(skin->titleLines(), 1);
        QVERIFY(skin->titleText().endsWith(QChar(0x2026)));
    }

    // A stopped clock paints nothing; ticks repaint only the moving parts,
    // the fixed layers are drawn once per size, and one phase is one picture.
    void vhsGatingAndDeterminism() {
        FakeRecord rec;
        QWidget window;
        window.resize(430, 932);
        SkinClock clock;
        auto* skin = new VhsSkin(rec.data, SkinFlags::forWindow(window.size()), &window);
        skin->setGeometry(window.rect());
        skin->attachClock(&clock);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
        const int before = skin->animatedPaints();
        const int renders = skin->staticRenders();
        for (int i = 0; i < 10; ++i) clock.step(16);
        QCoreApplication::processEvents();
        QCOMPARE(skin->animatedPaints(), before);
        clock.setEnabled(true);
        for (int i = 0; i < 20; ++i) {
            clock.step(33);
            QCoreApplication::processEvents();
        }
        QVERIFY(skin->animatedPaints() > before);
        QCOMPARE(skin->staticRenders(), renders);
        const QImage a = skin->grab().toImage();
        clock.step(8000 * 63);  // a whole period of every phase later
        QCoreApplication::processEvents();
        const QImage b = skin->grab().toImage();
        QCOMPARE(a, b);
        window.resize(500, 932);
        skin->setGeometry(window.rect());
        QCoreApplication::processEvents();
        skin->grab();
        QVERIFY(skin->staticRenders() > renders);
    }

    // Paused, the room still flickers and its band still rolls, but only
    // where the room shows: never inside the recorder's housings, so the
    // texts, keys and counters in them are not drawn again with it.
    void vhsRoomStaysOutOfTheHousings_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("430 x 932") << QSize(430, 932);
        QTest::newRow("1600 x 1000") << QSize(1600, 1000);
    }
    void vhsRoomStaysOutOfTheHousings() {
        QFETCH(QSize, size);
        PausedVhsWindow shown(size);
        auto& [rec, window, clock, skin] = shown;
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
        skin->roomRepaints();
        // Two flicker cycles: the glows change strength several times.
        glassSteps(clock, 50);
        const QRegion reached = skin->roomRepaints();
        const QRegion solid = skin->housingsSolid();
        QVERIFY(!solid.isEmpty());
        QVERIFY(!reached.isEmpty());
        QVERIFY2(!reached.intersects(solid), qPrintable(QString::number((reached & solid).boundingRect().height())));
    }

    // The room's tracking band is alike in every row: a step that moves it
    // less than its height changes only the rows the old or the new band
    // covers alone (a row of rounding each way), not both bands whole.
    void vhsBandStepsRepaintOnlyTheRowsTheyChange() {
        PausedVhsWindow shown(QSize(430, 932));
        auto& [rec, window, clock, skin] = shown;
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
        int checked = 0;
        for (int i = 0; i < 60; ++i) {
            const double before = VhsSkin::roomBandTop(skin->glassPhases().tracking, skin->height());
            const double flicker = std::round(skin->glassPhases().flicker * 2);
            skin->roomRepaints();
            glassSteps(clock, 1);
            const QRegion reached = skin->roomRepaints();
            const double after = VhsSkin::roomBandTop(skin->glassPhases().tracking, skin->height());
            // A change of the glows' strength repaints the whole room.
            if (std::round(skin->glassPhases().flicker * 2) != flicker || reached.isEmpty()) continue;
            const int a = int(std::floor(std::min(before, after) + 0.5)), b = int(std::floor(std::max(before, after) + 0.5));
            if (b - a >= 48) continue;
            QRegion allowed(QRect(0, a - 1, skin->width(), b - a + 2));
            allowed += QRect(0, a + 48 - 1, skin->width(), b - a + 2);
            QVERIFY2((reached - allowed).isEmpty(), qPrintable(QStringLiteral("step %1: rows %2..%3 beyond the band's edges")
                                                                    .arg(i)
                                                                    .arg((reached - allowed).boundingRect().top())
                                                                    .arg((reached - allowed).boundingRect().bottom())));
            ++checked;
        }
        QVERIFY(checked > 5);
        const int worst = skin_record::shownAgainstFresh(window);
        QVERIFY2(worst <= 2, qPrintable(QString::number(worst)));
    }

    // The partial repaints of a paused, moving look leave nothing stale:
    // what the window shows after many steps is the view drawn afresh.
    void vhsPausedStepsMatchAFreshPicture_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("430 x 932") << QSize(430, 932);
        QTest::newRow("1600 x 1000") << QSize(1600, 1000);
    }
    void vhsPausedStepsMatchAFreshPicture() {
        QFETCH(QSize, size);
        PausedVhsWindow shown(size);
        auto& [rec, window, clock, skin] = shown;
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        for (int i = 0; i < 50; ++i) {
            clock.step(VhsSkin::kGlassStepMs);
            QCoreApplication::processEvents();
        }
        // The tab panel's body lets a trace of the room's glow through.
        const int worst = skin_record::shownAgainstFresh(window);
        QVERIFY2(worst <= 2, qPrintable(QString::number(worst)));
    }

    // The reels turn on every step: each step draws afresh only the tape
    // window's strip, not a picture of the whole cassette, and the window
    // still shows the cassette as drawn afresh.
    void vhsTapeStepsDrawOnlyTheTapeWindow_data() { vhsPausedStepsMatchAFreshPicture_data(); }
    void vhsTapeStepsDrawOnlyTheTapeWindow() {
        QFETCH(QSize, size);
        PausedVhsWindow shown(size);
        auto& [rec, window, clock, skin] = shown;
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
        const qint64 before = skin->tapePixelsDrawn();
        const int steps = 30;
        glassSteps(clock, steps);
        const qint64 drawn = skin->tapePixelsDrawn() - before;
        const QSize box = skin->findChild<QWidget*>(QStringLiteral("vhsCassette"))->size();
        QVERIFY(drawn > 0);
        QVERIFY2(drawn / steps < qint64(box.width()) * box.height() / 4,
                 qPrintable(QString::number(double(drawn) / steps / (box.width() * box.height()))));
        QVERIFY2(skin_record::shownAgainstFresh(window) <= 2, "stale pixels");
    }

    // The tape comes back to the same phases every 8 s (125 glass steps):
    // the reels are drawn once per phase, so a second turn of the tape draws
    // none of them again, even when play and pause redraw the cassette's
    // lamp in between, and the window still shows them as drawn afresh.
    void vhsReelsAreDrawnOncePerPhase_data() { vhsPausedStepsMatchAFreshPicture_data(); }
    void vhsReelsAreDrawnOncePerPhase() {
        QFETCH(QSize, size);
        PausedVhsWindow shown(size);
        auto& [rec, window, clock, skin] = shown;
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const int turn = int(8000 / VhsSkin::kGlassStepMs);
        glassSteps(clock, turn);
        const qint64 before = skin->tapePixelsDrawn();
        QVERIFY(before > 0);
        for (bool playing : {true, false}) {
            PlayerSkinData d = rec.data;
            d.isPlaying = playing;
            skin->setData(d, skin->flags());
            glassSteps(clock, turn / 2);
        }
        glassSteps(clock, turn - 2 * (turn / 2));
        QCOMPARE(skin->tapePixelsDrawn() - before, qint64(0));
        const int worst = skin_record::shownAgainstFresh(window);
        QVERIFY2(worst <= 2, qPrintable(QString::number(worst)));
    }

    // Paused, the room and the glass move under and over the recorder: a
    // step draws afresh only what moves with it (the reels, the artwork's
    // tape lines, the displays, the play key's glow) and repaints none of
    // the still parts (texts, the other keys, the tabs and panel, the seek
    // row), while the window still shows the view as drawn afresh.
    void vhsPausedStepsPaintNoStillPart_data() { vhsPausedStepsMatchAFreshPicture_data(); }
    void vhsPausedStepsPaintNoStillPart() {
        QFETCH(QSize, size);
        PausedVhsWindow shown(size);
        auto& [rec, window, clock, skin] = shown;
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        glassSteps(clock, 5);
        QList<QWidget*> still{skin->artistsLine(), skin->albumLine(), skin->panel(), skin->control(QStringLiteral("shuffle")),
                              skin->control(QStringLiteral("repeat")), skin->control(QStringLiteral("volume")),
                              skin->findChild<LoopableProgressBar*>()};
        for (const char* name : {"vhsTitle0", "vhsTitle1", "vhsTitle2", "vhsCounterBlock", "vhsScanlines", "vhsTabPanel"})
            still << skin->findChild<QWidget*>(QString::fromLatin1(name));
        for (int i = 0; i < 3; ++i) still << skin->tabButton(i);
        for (QWidget* w : QList<QWidget*>(still)) {
            QVERIFY(w && w->isVisible());
            still << w->findChildren<QWidget*>();
        }
        PaintCount count;
        qApp->installEventFilter(&count);
        glassSteps(clock, 30);
        qApp->removeEventFilter(&count);
        QVERIFY(count.paints.value(skin->findChild<QWidget*>(QStringLiteral("vhsCassette"))) > 0);
        for (QWidget* w : still)
            QVERIFY2(count.paints.value(w) == 0, qPrintable(QStringLiteral("%1 %2 painted %3 times")
                                                                .arg(QString::fromLatin1(w->metaObject()->className()),
                                                                     w->objectName())
                                                                .arg(count.paints.value(w))));
        const int worst = skin_record::shownAgainstFresh(window);
        QVERIFY2(worst <= 2, qPrintable(QString::number(worst)));
    }

    // Whatever changes among the still parts shows at once under the
    // moving room and glass: a new song, the heart, a pressed key, a tab.
    void vhsChangesShowAtOnceUnderTheGlass_data() {
        QTest::addColumn<QString>("change");
        QTest::newRow("a new song") << QStringLiteral("song");
        QTest::newRow("the heart toggled") << QStringLiteral("heart");
        QTest::newRow("a key held down") << QStringLiteral("press");
        QTest::newRow("another tab") << QStringLiteral("tab");
        QTest::newRow("playing, a new second") << QStringLiteral("position");
    }
    void vhsChangesShowAtOnceUnderTheGlass() {
        QFETCH(QString, change);
        FakeRecord rec;
        QWidget window;
        SkinClock clock;
        VhsSkin* skin = shownPausedVhs(rec, clock, window, QSize(430, 932));
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        glassSteps(clock, 5);
        PlayerSkinData d = rec.data;
        QAbstractButton* next = skin->control(QStringLiteral("next"));
        if (change == QLatin1String("song")) d.song = fixtureSong(QStringLiteral("93"));
        if (change == QLatin1String("heart")) d.isFavorite = !d.isFavorite;
        if (change == QLatin1String("position")) d.isPlaying = true, d.position += 1000;
        if (change == QLatin1String("press")) QTest::mousePress(next, Qt::LeftButton, {}, next->rect().center());
        if (change == QLatin1String("tab")) click(skin->tabButton(2));
        skin->setData(d, skin->flags());
        QCoreApplication::processEvents();
        QVERIFY2(skin_record::shownAgainstFresh(window) <= 2, "right after the change");
        if (change == QLatin1String("song")) QVERIFY(skin->titleText().startsWith(fixtureSong(QStringLiteral("93"))->title.toUpper().left(4)));
        if (change == QLatin1String("position")) {
            for (int i = 0; i < 8; ++i) {
                d.position += 250;
                skin->setData(d, skin->flags());
                glassSteps(clock, 1);
            }
        } else {
            glassSteps(clock, 8);
        }
        QVERIFY2(skin_record::shownAgainstFresh(window) <= 2, "after more steps");
        if (change == QLatin1String("press")) QTest::mouseRelease(next, Qt::LeftButton, {}, next->rect().center());
    }

    // Tab walks the recorder's controls in the order they stand: the
    // artwork keys, the six keys, the tabs (the kept picture between the
    // room and the glass adds a container, not a stop).
    void vhsTabOrder() {
        FakeRecord rec;
        QWidget window;
        SkinClock clock;
        VhsSkin* skin = shownPausedVhs(rec, clock, window, QSize(430, 932));
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QStringList names;
        QWidget* w = skin;
        for (int i = 0; i < 200; ++i) {
            w = w->nextInFocusChain();
            if (w == skin) break;
            if (!skin->isAncestorOf(w) || !w->isVisible() || !(w->focusPolicy() & Qt::TabFocus)) continue;
            names << (w->accessibleName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->accessibleName());
        }
        const QStringList expected{QStringLiteral("GIF aleatorio"), QStringLiteral("Mostrar la portada"),
                                   QStringLiteral("Quitar de Me gusta"), QStringLiteral("Aleatorio"),
                                   QStringLiteral("Anterior"), QStringLiteral("Reproducir"),
                                   QStringLiteral("Siguiente canción"), QStringLiteral("Repetir"),
                                   QStringLiteral("Volumen"), QStringLiteral("Siguiente"),
                                   QStringLiteral("Historial"), QStringLiteral("Letra")};
        QCOMPARE(names, expected);
    }

    // The tape overlay on the artwork moves its tracking line and bar only:
    // a step repaints those strips, not the artwork under the whole screen.
    void vhsCoverOverlayRepaintsItsLines() {
        FakeRecord rec;
        QWidget window;
        SkinClock clock;
        VhsSkin* skin = shownPausedVhs(rec, clock, window, QSize(430, 932));
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const double screen = double(skin->screenEdge()) * skin->screenEdge();
        QVERIFY(screen > 0);
        for (int i = 0; i < 30; ++i) {
            clock.step(VhsSkin::kGlassStepMs);
            QCoreApplication::processEvents();
            double area = 0;
            for (const QRect& r : skin->coverOverlayRepaint()) area += double(r.width()) * r.height();
            QVERIFY2(area < 0.4 * screen, qPrintable(QString::number(area / screen)));
        }
    }

    // The room and the glass repaint whatever lies in their changed areas,
    // so they move at about 15 frames a second whatever the clock's rate:
    // a second of 30 ticks moves them at most 16 times.
    void vhsGlassAtItsOwnRate() {
        FakeRecord rec;
        QWidget window;
        window.resize(430, 932);
        SkinClock clock;
        clock.setEnabled(true);
        auto* skin = new VhsSkin(rec.data, SkinFlags::forWindow(window.size()), &window);
        skin->setGeometry(window.rect());
        skin->attachClock(&clock);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
        const int before = skin->glassMoves();
        for (int i = 0; i < 30; ++i) {
            clock.step(33);
            QCoreApplication::sendPostedEvents();
        }
        const int moves = skin->glassMoves() - before;
        QVERIFY2(moves > 0 && moves <= 16, qPrintable(QString::number(moves)));
        // The clock wakes at the glass rate, not the frame rate.
        QCOMPARE(clock.intervalMs(), int(VhsSkin::kGlassStepMs));
        auto* other = new MobileFocusSkin(rec.data, SkinFlags::forWindow(window.size()), &window);
        other->attachClock(&clock);
        QCOMPARE(clock.intervalMs(), SkinClock::kFrameMs);
        delete other;
        QCOMPARE(VhsSkin::glassTime(63), qint64(0));
        QCOMPARE(VhsSkin::glassTime(64), qint64(64));
        QCOMPARE(504000 % VhsSkin::kGlassStepMs, 0);
    }

    // The glass is drawn by the recorder's kept subtree over its picture: a
    // paused step puts two widgets of the view's whole size through Qt's
    // pass (the room and the kept recorder with its glass), not a third for
    // the glass, and the window still shows the view as drawn afresh.
    void vhsStepsPaintTwoWholeLayers_data() { vhsPausedStepsMatchAFreshPicture_data(); }
    void vhsStepsPaintTwoWholeLayers() {
        QFETCH(QSize, size);
        PausedVhsWindow shown(size);
        auto& [rec, window, clock, skin] = shown;
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        glassSteps(clock, 5);
        PaintCount count;
        qApp->installEventFilter(&count);
        glassSteps(clock, 30);
        qApp->removeEventFilter(&count);
        QStringList whole;
        for (auto it = count.paints.cbegin(); it != count.paints.cend(); ++it) {
            auto* w = qobject_cast<QWidget*>(it.key());
            if (w && w->parentWidget() == skin && w->size() == skin->size() && w->isVisible())
                whole << QString::fromLatin1(typeid(*w).name()) + QLatin1Char(' ') + w->objectName();
        }
        QVERIFY2(whole.size() <= 2, qPrintable(whole.join(QStringLiteral(", "))));
        const int worst = skin_record::shownAgainstFresh(window);
        QVERIFY2(worst <= 2, qPrintable(QString::number(worst)));
    }

    // The noise comes back to the same value every 90 ms, 45 glass steps:
    // each scatter of specks (and its boxes) is worked out once, so after
    // one cycle the steps scatter nothing afresh, and the window still shows
    // the glass as drawn afresh.
    void vhsSpeckScattersRepeatWithTheNoise() {
        PausedVhsWindow shown(QSize(430, 932));
        auto& [rec, window, clock, skin] = shown;
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        glassSteps(clock, 50);
        const int before = skin->speckScatters();
        QVERIFY(before > 0);
        glassSteps(clock, 100);
        QCOMPARE(skin->speckScatters() - before, 0);
        const int worst = skin_record::shownAgainstFresh(window);
        QVERIFY2(worst <= 2, qPrintable(QString::number(worst)));
    }

    // The noise renews a third of its specks per glass step, so a step
    // repaints a third of the area under them; the count stays the same.
    void vhsNoiseRenewsAThird() {
        FakeRecord rec;
        QWidget window;
        window.resize(1600, 1000);
        SkinClock clock;
        clock.setEnabled(true);
        auto* skin = new VhsSkin(rec.data, SkinFlags::forWindow(window.size()), &window);
        skin->setGeometry(window.rect());
        skin->attachClock(&clock);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QList<QRectF> before = skin->glassSpecks();
        QCOMPARE(before.size(), 90);
        for (int i = 0; i < 9; ++i) {
            clock.step(VhsSkin::kGlassStepMs);
            const QList<QRectF> now = skin->glassSpecks();
            QCOMPARE(now.size(), 90);
            int changed = 0;
            for (int k = 0; k < 90; ++k) changed += now[k] != before[k] ? 1 : 0;
            QVERIFY2(changed > 0 && changed <= 30, qPrintable(QString::number(changed)));
            before = now;
        }
    }

    // The glass and the room repaint whatever lies in their changed areas:
    // the keys, both time displays and the panel's scan lines then copy the
    // look they drew, and draw afresh only when their own look changes.
    void vhsRepaintsCopyTheirLooks_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("430 x 932") << QSize(430, 932);
        QTest::newRow("1600 x 1000") << QSize(1600, 1000);
    }
    void vhsRepaintsCopyTheirLooks() {
        QFETCH(QSize, size);
        FakeRecord rec;
        QWidget window;
        window.resize(size);
        SkinClock clock;
        clock.setEnabled(true);
        auto* skin = new VhsSkin(rec.data, SkinFlags::forWindow(window.size()), &window);
        skin->setGeometry(window.rect());
        skin->attachClock(&clock);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Two flicker cycles and more: every look the clock gives is drawn.
        for (int i = 0; i < 60; ++i) {
            clock.step(VhsSkin::kGlassStepMs);
            QCoreApplication::processEvents();
        }
        const int renders = skin->lookRenders();
        const int paints = skin->lookPaints();
        QVERIFY(renders > 0);
        for (int i = 0; i < 5; ++i) skin->grab();
        QCOMPARE(skin->lookRenders(), renders);
        QVERIFY2(skin->lookPaints() - paints >= 5 * 8, qPrintable(QString::number(skin->lookPaints() - paints)));
        // A new look (the shuffle key lit) is drawn once more, then copied.
        rec.data.isShuffle = !rec.data.isShuffle;
        skin->setData(rec.data, SkinFlags::forWindow(window.size()));
        skin->grab();
        const int relit = skin->lookRenders();
        QVERIFY(relit > renders);
        skin->grab();
        QCOMPARE(skin->lookRenders(), relit);
    }

    // Paused, the time displays and the play key flicker in fifths: each
    // step's look is drawn once, and later flicker cycles only copy them.
    void vhsFlickerLooksAreKept() {
        FakeRecord rec;
        QWidget window;
        SkinClock clock;
        VhsSkin* skin = shownPausedVhs(rec, clock, window, QSize(430, 932));
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const auto steps = [&](int n) {
            for (int i = 0; i < n; ++i) {
                clock.step(VhsSkin::kGlassStepMs);
                QCoreApplication::processEvents();
            }
        };
        steps(60);
        const int renders = skin->lookRenders(), paints = skin->lookPaints();
        // Two more flicker cycles of 1.44 s.
        steps(45);
        QVERIFY(skin->lookPaints() > paints);
        QCOMPARE(skin->lookRenders(), renders);
    }

    // All three panels stay alive once built; only one shows; position
    // updates build nothing.
    void vhsPanelsAndDiffs() {
        FakeRecord rec;
        QWidget window;
        window.resize(430, 932);
        auto* skin = new VhsSkin(rec.data, SkinFlags::forWindow(window.size()), &window);
        skin->setGeometry(window.rect());
        window.show();
        click(skin->tabButton(2));
        click(skin->tabButton(1));
        click(skin->tabButton(0));
        QCOMPARE(rec.panelsBuilt, 3);
        QCOMPARE(skin->panels()->built(), 3);
        QCOMPARE(skin->panel()->objectName(), QStringLiteral("queuePanel"));
        QCOMPARE(rec.total(), 0);
        QCoreApplication::processEvents();
        const int covers = rec.coversBuilt, artists = rec.artistsBuilt;
        const int children = skin->findChildren<QWidget*>().size();
        PlayerSkinData d = rec.data;
        for (int i = 0; i < 50; ++i) {
            d.position += 250;
            skin->setData(d, skin->flags());
        }
        QCOMPARE(rec.coversBuilt, covers);
        QCOMPARE(rec.artistsBuilt, artists);
        QCOMPARE(skin->findChildren<QWidget*>().size(), children);
        d.showVolumeSlider = true;
        skin->setData(d, skin->flags());
        QVERIFY(skin->volumeSlider()->isVisible());
        skin->volumeSlider()->setValue(250);
        QCOMPARE(rec.volumes.value(0), 0.25);
        const int live = SkinPanelHost::livePanels();
        delete skin;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(SkinPanelHost::livePanels(), live - 3);
    }

    void vhsSmallWindows_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("320x400") << QSize(320, 400);
        QTest::newRow("360x200") << QSize(360, 200);
        QTest::newRow("640x300") << QSize(640, 300);
        QTest::newRow("1600x1000") << QSize(1600, 1000);
    }
    void vhsSmallWindows() {
        QFETCH(QSize, size);
        FakeRecord rec;
        QWidget window;
        window.resize(size);
        SkinView* view = player_skins::buildView(PlayerSkin::noventas, rec.data, SkinFlags::forWindow(size), &window);
        view->setGeometry(window.rect());
        window.show();
        QCOMPARE(view->member(), PlayerSkin::noventas);
        for (QWidget* w : view->findChildren<QWidget*>())
            QVERIFY2(w->width() >= 0 && w->height() >= 0, qPrintable(w->objectName()));
    }

    // The phone-style focus look: numbers of both layouts, with the safe
    // clamp's upper bound winning in low windows.
    void mobileFocusNumbers_data() {
        QTest::addColumn<double>("w");
        QTest::addColumn<double>("h");
        QTest::addColumn<bool>("shortScreen");
        QTest::addColumn<bool>("open");
        QTest::addColumn<bool>("shortLayout");
        QTest::addColumn<double>("sheet");
        QTest::addColumn<double>("cover");
        QTest::newRow("932 closed") << 430.0 << 932.0 << false << false << false << 56.0 << 326.8;
        QTest::newRow("932 open") << 430.0 << 932.0 << false << true << false << 466.0 << 206.4;
        QTest::newRow("h450 closed: cover upper wins") << 430.0 << 450.0 << false << false << true << 56.0 << 198.0;
        QTest::newRow("h450 open: sheet upper wins") << 430.0 << 450.0 << false << true << true << 279.0 << 206.4;
        QTest::newRow("699 open short") << 430.0 << 699.0 << false << true << true << 377.46 << 206.4;
        QTest::newRow("800 short flag") << 430.0 << 800.0 << true << false << true << 56.0 << 326.8;
        QTest::newRow("narrow open") << 280.0 << 800.0 << false << true << false << 400.0 << 150.0;
    }
    void mobileFocusNumbers() {
        QFETCH(double, w);
        QFETCH(double, h);
        QFETCH(bool, shortScreen);
        QFETCH(bool, open);
        QFETCH(bool, shortLayout);
        QFETCH(double, sheet);
        QFETCH(double, cover);
        const auto m = MobileFocusSkin::portraitMetrics(w, h, shortScreen, open);
        QCOMPARE(m.shortLayout, shortLayout);
        QVERIFY2(std::abs(m.sheetHeight - sheet) < 0.01, qPrintable(QString::number(m.sheetHeight)));
        QVERIFY2(std::abs(m.cover - cover) < 0.01, qPrintable(QString::number(m.cover)));
        QCOMPARE(MobileFocusSkin::landscapeMetrics(600).cover, 348.0);
        QVERIFY(!MobileFocusSkin::landscapeMetrics(520).shortLayout);
        QVERIFY(MobileFocusSkin::landscapeMetrics(519).shortLayout);
        QCOMPARE(MobileFocusSkin::landscapeMetrics(200).cover, 180.0);
        QCOMPARE(MobileFocusSkin::lyricsBox(300, 430, true), QSizeF(386, 282));
        QCOMPARE(MobileFocusSkin::lyricsBox(150, 430, false), QSizeF(232.5, 150));
        QCOMPARE(MobileFocusSkin::volumeLabel(0.01), QStringLiteral("1%"));
        QCOMPARE(MobileFocusSkin::volumeLabel(0.004), QStringLiteral("0%"));
        QCOMPARE(MobileFocusSkin::volumeLabel(1), QStringLiteral("100%"));
    }

    void mobileFocusSwipeRule_data() {
        QTest::addColumn<double>("dx");
        QTest::addColumn<double>("v");
        QTest::addColumn<int>("expected");
        QTest::newRow("78 slow: nothing") << 78.0 << 519.0 << int(MobileFocusSkin::Swipe::none);
        QTest::newRow("79: previous") << 79.0 << 0.0 << int(MobileFocusSkin::Swipe::previous);
        QTest::newRow("short fast flick right") << 10.0 << 521.0 << int(MobileFocusSkin::Swipe::previous);
        QTest::newRow("100 right, -600: previous wins") << 100.0 << -600.0 << int(MobileFocusSkin::Swipe::previous);
        QTest::newRow("-78 slow: nothing") << -78.0 << -520.0 << int(MobileFocusSkin::Swipe::none);
        QTest::newRow("-79: next") << -79.0 << 0.0 << int(MobileFocusSkin::Swipe::next);
        QTest::newRow("fast flick left") << -10.0 << -521.0 << int(MobileFocusSkin::Swipe::next);
    }
    void mobileFocusSwipeRule() {
        QFETCH(double, dx);
        QFETCH(double, v);
        QFETCH(int, expected);
        QCOMPARE(int(MobileFocusSkin::swipeResult(dx, v)), expected);
    }

    // The gestures through the skin: a long drag stays at 190, the swipe
    // changes song once, turns the disc and springs back on the clock.
    void mobileFocusGestures() {
        FakeRecord rec;
        QWidget window;
        window.resize(430, 932);
        SkinClock clock;
        clock.setEnabled(true);
        auto* skin = new MobileFocusSkin(rec.data, SkinFlags::forWindow(window.size()), &window);
        skin->setGeometry(window.rect());
        skin->attachClock(&clock);
        window.show();
        const int generation = skin->modulesGeneration();
        skin->coverDragStarted();
        skin->coverDragged(150);
        skin->coverDragged(100);
        QCOMPARE(skin->dragDx(), 190.0);
        skin->coverDragEnded(0);
        QCOMPARE(rec.calls.value(QStringLiteral("previous")), 1);
        QCOMPARE(rec.total(), 1);
        QCOMPARE(skin->discTurns(), 0.36);
        QCOMPARE(skin->modulesGeneration(), generation + 1);
        QVERIFY(clock.isEnabled());
        clock.step(330);
        QVERIFY2(skin->dragDx() < 0, "the spring overshoots the middle");
        clock.step(200);
        QCOMPARE(skin->dragDx(), 0.0);
        // A short slow drag left changes nothing and snaps back.
        skin->coverDragStarted();
        skin->coverDragged(-78);
        skin->coverDragEnded(-100);
        QCOMPARE(rec.total(), 1);
        clock.step(600);
        QCOMPARE(skin->dragDx(), 0.0);
        // Next: the disc ends 0.36 turns the other way.
        skin->coverDragStarted();
        skin->coverDragged(-120);
        skin->coverDragEnded(0);
        QCOMPARE(rec.calls.value(QStringLiteral("next")), 1);
        QCOMPARE(skin->discTurns(), 0.0);
        // The sheet: a slow pull of more than 4 px opens, a fast fling closes.
        skin->sheetDragged(4);
        QVERIFY(!skin->modulesOpen());
        skin->sheetDragged(-5);
        QVERIFY(skin->modulesOpen());
        skin->sheetDragEnded(150);
        QVERIFY(skin->modulesOpen());
        skin->sheetDragEnded(181);
        QVERIFY(!skin->modulesOpen());
        skin->sheetDragged(50);
        QVERIFY(!skin->modulesOpen());
    }

    // The cover's lyrics come one frame after the modules let theirs go;
    // choosing "Letra" in the modules leaves the cover's lyrics first; the
    // lyrics panel is never built twice.
    void mobileFocusLyricsOnce() {
        FakeRecord rec;
        QWidget window;
        window.resize(430, 932);
        auto* skin = new MobileFocusSkin(rec.data, SkinFlags::forWindow(window.size()), &window);
        skin->setGeometry(window.rect());
        window.show();
        auto lyricsPanels = [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            int n = 0;
            for (QWidget* w : skin->findChildren<QWidget*>(QStringLiteral("lyricsPanel"))) n += w->isVisible() ? 1 : 0;
            return n;
        };
        skin->setModulesOpen(true);
        click(skin->control(QStringLiteral("tab1")));
        QCOMPARE(lyricsPanels(), 1);
        skin->coverTapped();
        QVERIFY(!skin->modulesOpen());
        QVERIFY(!skin->coverLyrics());
        QCOMPARE(lyricsPanels(), 0);
        QTRY_VERIFY(skin->coverLyrics());
        QCOMPARE(lyricsPanels(), 1);
        QVERIFY(skin->coverLyricsPanel());
        // Modules opened again start on "Cola"; "Letra" there leaves the cover's.
        skin->setModulesOpen(true);
        QCOMPARE(skin->currentTab(), int(SkinPanelHost::Queue));
        QVERIFY(skin->coverLyrics());
        click(skin->control(QStringLiteral("tab1")));
        QVERIFY(!skin->coverLyrics());
        QCOMPARE(lyricsPanels(), 1);
        QCOMPARE(skin->panel()->objectName(), QStringLiteral("lyricsPanel"));
        // A tap with lyrics shown closes them at once.
        skin->coverTapped();
        QTRY_VERIFY(skin->coverLyrics());
        skin->coverTapped();
        QVERIFY(!skin->coverLyrics());
        QCOMPARE(rec.total(), 0);
    }

    // Deferred steps do nothing once the skin is gone.
    void mobileFocusDeferredAfterGone() {
        TestEnv::resetAll();
        FakeRecord rec;
        QWidget window;
        window.resize(430, 932);
        auto* skin = new MobileFocusSkin(rec.data, SkinFlags::forWindow(window.size()), &window);
        skin->setGeometry(window.rect());
        window.show();
        skin->coverTapped();
        const int panels = rec.panelsBuilt;
        delete skin;
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(rec.panelsBuilt, panels);
        QCOMPARE(rec.total(), 0);
    }

    // The cover's shape is stored and comes back next time; absent: disc.
    void mobileFocusStoredCoverMode() {
        TestEnv::resetAll();
        FakeRecord rec;
        QWidget window;
        window.resize(430, 932);
        auto* skin = new MobileFocusSkin(rec.data, SkinFlags::forWindow(window.size()), &window);
        skin->setGeometry(window.rect());
        window.show();
        QCoreApplication::processEvents();
        QVERIFY(skin->discMode());
        click(skin->control(QStringLiteral("shape")));
        QVERIFY(!skin->discMode());
        QCOMPARE(PreferencesStore::instance().getBool(QString::fromLatin1(MobileFocusSkin::kDiscModeKey)), std::optional<bool>(false));
        delete skin;
        skin = new MobileFocusSkin(rec.data, SkinFlags::forWindow(window.size()), &window);
        skin->setGeometry(window.rect());
        skin->show();
        QVERIFY(skin->discMode());  // read after the first frame
        QTRY_VERIFY(!skin->discMode());
        QCOMPARE(rec.total(), 0);
    }

    // "Ordenar" works on "Cola" only; the "Módulos" pill opens the sheet;
    // no negative boxes down to the smallest window, sheet open or not.
    void mobileFocusModulesAndSmallWindows() {
        FakeRecord rec;
        int reorders = 0;
        rec.data.toggleQueueReorder = [&reorders]() -> QCoro::Task<void> {
            ++reorders;
            co_return;
        };
        QWidget window;
        window.resize(430, 932);
        auto* skin = new MobileFocusSkin(rec.data, SkinFlags::forWindow(window.size()), &window);
        skin->setGeometry(window.rect());
        window.show();
        QVERIFY(!skin->modulesTabs());
        click(skin->control(QStringLiteral("modules")));
        QVERIFY(skin->modulesOpen());
        QVERIFY(skin->modulesTabs());
        click(skin->control(QStringLiteral("order")));
        click(skin->control(QStringLiteral("order")));
        QCOMPARE(reorders, 2);
        click(skin->control(QStringLiteral("tab2")));
        QVERIFY(!skin->control(QStringLiteral("order"))->isEnabled());
        click(skin->control(QStringLiteral("handle")));
        QVERIFY(!skin->modulesOpen());
        click(skin->control(QStringLiteral("handle")));
        QCOMPARE(skin->currentTab(), int(SkinPanelHost::Queue));
        for (QSize size : {QSize(320, 400), QSize(360, 200), QSize(640, 300), QSize(300, 450)}) {
            for (bool open : {false, true}) {
                window.resize(size);
                skin->setGeometry(window.rect());
                skin->setData(rec.data, SkinFlags::forWindow(size));
                skin->setModulesOpen(open);
                for (QWidget* w : skin->findChildren<QWidget*>())
                    QVERIFY2(w->width() >= 0 && w->height() >= 0, qPrintable(w->objectName()));
                QVERIFY(skin->coverSize() >= 0);
            }
        }
    }
};

QTEST_MAIN(TestPlayerSkins)
#include "tst_player_skins.moc"
