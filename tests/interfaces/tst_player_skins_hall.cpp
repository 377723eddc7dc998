// The profile-page, castle-hall and cat-café looks of the full player.
#include "interfaces/player_skins.h"
#include "interfaces/skin_aero.h"
#include "interfaces/skin_cat_paw.h"
#include "interfaces/skin_cyberpunk.h"
#include "interfaces/skin_kit.h"
#include "interfaces/skin_myspace.h"
#include "interfaces/skin_mystic.h"
#include "interfaces/skin_sprites.h"
#include "interfaces/skin_vhs.h"
#include "interfaces/skin_w7a.h"
#include "interfaces/skin_wmp.h"
#include "support/grab_contrast.h"
#include "support/skin_record.h"
#include "support/test_env.h"
#include "theme/app_colors.h"
#include "widgets/now_playing_controls.h"
#include "widgets/progress_bar.h"
#include "widgets/song_context_menu.h"

#include <QFontInfo>
#include <QLabel>
#include <QMap>
#include <QMovie>
#include <QPaintEvent>
#include <QTemporaryDir>
#include <QScreen>
#include <QtTest>

namespace {
SongPtr fixtureSong(const QString& id, bool withArtists = true, bool withAlbum = true,
                    const QString& title = QStringLiteral("Una canción con un título bastante largo para cortar en dos líneas y más")) {
    Song::Init i;
    i.id = id;
    i.title = title;
    if (withArtists) i.artist_es = QStringList{QStringLiteral("Ana Sol"), QStringLiteral("Río Norte")};
    i.artist = QStringLiteral("Ana Sol, Río Norte");
    if (withAlbum) i.album = QStringLiteral("Álbum de prueba");
    return Song::make(i);
}

// The shared counting record, with this file's song; artists lines take the
// style's font, as the skins' own text does.
struct FakeRecord : skin_record::FakeRecord {
    FakeRecord() {
        data.song = fixtureSong(QStringLiteral("77"));
        data.buildArtists = [this](const QStringList& names, const TextStyle& style) -> QWidget* {
            ++artistsBuilt;
            auto* l = new QLabel(names.join(QStringLiteral(", ")));
            l->setFont(style.font());
            l->setTextFormat(Qt::PlainText);
            return l;
        };
    }
};

QAbstractButton* controlOf(SkinView* view, const QString& name) {
    if (auto* s = qobject_cast<AeroSkin*>(view)) return s->control(name);
    if (auto* s = qobject_cast<MySpaceSkin*>(view)) return s->control(name);
    if (auto* s = qobject_cast<MysticSkin*>(view)) return s->control(name);
    if (auto* s = qobject_cast<CatPawSkin*>(view)) return s->control(name);
    return nullptr;
}
QAbstractButton* tabOf(SkinView* view, int i) {
    if (qobject_cast<AeroSkin*>(view) || qobject_cast<VhsSkin*>(view) || qobject_cast<WmpSkin*>(view)) return view->tabButton(i);
    if (auto* s = qobject_cast<MySpaceSkin*>(view)) return s->tabButton(i);
    if (auto* s = qobject_cast<MysticSkin*>(view)) return s->tabButton(i);
    if (auto* s = qobject_cast<CatPawSkin*>(view)) return s->tabButton(i);
    return nullptr;
}
int animatedPaintsOf(SkinView* view) {
    if (auto* s = qobject_cast<MySpaceSkin*>(view)) return s->animatedPaints();
    if (auto* s = qobject_cast<MysticSkin*>(view)) return s->animatedPaints();
    if (auto* s = qobject_cast<CatPawSkin*>(view)) return s->animatedPaints();
    return -1;
}

// A skin in a shown window of `size`, with the host's clock attached.
// Counts the paint events a widget receives.
struct PaintCounter : QObject {
    int count = 0;
    explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++count;
        return false;
    }
};

struct Shown {
    FakeRecord rec;
    QWidget window;
    SkinClock clock;
    SkinView* view = nullptr;
    Shown(PlayerSkin member, QSize size, bool effects = true) {
        window.resize(size);
        view = player_skins::buildView(member, rec.data, SkinFlags::forWindow(size), &window);
        view->setGeometry(window.rect());
        clock.setEnabled(effects);
        clock.setWanted(view->wantsClock());
        view->attachClock(&clock);
        window.show();
    }
    // The record with playback paused, handed to the view.
    void pause() {
        rec.data.isPlaying = false;
        view->setData(rec.data, SkinFlags::forWindow(window.size()));
    }
};

// The profile page paused with its shuffle key on (it pulses too).
struct PausedProfile : Shown {
    MySpaceSkin* skin;
    explicit PausedProfile(QSize size) : Shown(PlayerSkin::mys, size) {
        rec.data.isShuffle = true;
        pause();
        skin = qobject_cast<MySpaceSkin*>(view);
    }
    // `n` steps of the page's clock, each shown.
    void steps(int n) {
        for (int i = 0; i < n; ++i) {
            clock.step(MySpaceSkin::kStepMs);
            QCoreApplication::processEvents();
        }
    }
};

// Rows of a `size` column, one per size.
void sizeRows(const QList<QSize>& sizes) {
    QTest::addColumn<QSize>("size");
    for (QSize size : sizes) QTest::addRow("%dx%d", size.width(), size.height()) << size;
}

void click(QWidget* w) {
    QVERIFY(w);
    QVERIFY2(w->isVisible(), qPrintable(w->accessibleName() + QStringLiteral(" is hidden")));
    QVERIFY2(w->width() > 0 && w->height() > 0, qPrintable(w->accessibleName()));
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// The largest difference of a colour channel inside `box` between what the
// window shows (what its repaints left) and a fresh drawing of it.
int shownAgainstFresh(QWidget& window, const QRect& box) {
    const QImage shown = window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage fresh = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (shown.size() != fresh.size()) return 255;
    int worst = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            const QRgb a = shown.pixel(x, y), b = fresh.pixel(x, y);
            const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
            worst = std::max(worst, d);
        }
    return worst;
}

// Rows of `members` on the phone window and the large one.
void memberAndSizeRows(const QList<PlayerSkin>& members) {
    QTest::addColumn<PlayerSkin>("member");
    QTest::addColumn<QSize>("size");
    for (PlayerSkin m : members)
        for (QSize size : {QSize(430, 932), QSize(1600, 1000)})
            QTest::addRow("%s %dx%d", qPrintable(player_skins::memberName(m)), size.width(), size.height()) << m << size;
}

// Steps the paused clock of `s` 120 times: `w` gets no paint on the way,
// and what stays on it from before is, to the eye (within `levels`), what a
// fresh drawing of the view shows.
void pausedStepsLeaveBe(Shown& s, QWidget* w, int levels) {
    QCoreApplication::processEvents();
    PaintCounter paints(w);
    const int before = animatedPaintsOf(s.view);
    for (int i = 0; i < 120; ++i) {
        s.clock.step(SkinClock::kFrameMs);
        QCoreApplication::processEvents();
    }
    QVERIFY(animatedPaintsOf(s.view) > before + 30);
    QCOMPARE(paints.count, 0);
    const int worst = shownAgainstFresh(s.window, s.view->boxOf(w));
    QVERIFY2(worst <= levels, qPrintable(QString::number(worst)));
}

const QList<PlayerSkin> kMine{PlayerSkin::mys, PlayerSkin::medieval, PlayerSkin::gatos};
}  // namespace

class TestPlayerSkinsHall : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { SkinClock::setManualForTests(true); }

    void init() {
        MysticSkin::setWallPicturePathForTests(QStringLiteral(":/skins/medieval/fondo.jpg"));
        CatPawSkin::setPictureFolderForTests(QStringLiteral(":/skins/gatos"));
    }

    // Each member builds its own view.
    void ownViews() {
        FakeRecord rec;
        QWidget w;
        for (PlayerSkin m : kMine) {
            QCOMPARE(player_skins::shownMember(m), m);
            SkinView* v = player_skins::buildView(m, rec.data, SkinFlags{}, &w);
            QCOMPARE(v->member(), m);
            delete v;
        }
        QVERIFY(qobject_cast<MySpaceSkin*>(player_skins::buildView(PlayerSkin::mys, rec.data, {}, &w)));
        QVERIFY(qobject_cast<MysticSkin*>(player_skins::buildView(PlayerSkin::medieval, rec.data, {}, &w)));
        QVERIFY(qobject_cast<CatPawSkin*>(player_skins::buildView(PlayerSkin::gatos, rec.data, {}, &w)));
    }

    // The castle hall's moving frame layers repaint around the song's
    // picture, never under it (that would repaint the picture as well).
    void hallFrameLeavesTheCoverAlone_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("portrait") << QSize(430, 932);
        QTest::newRow("landscape") << QSize(1280, 720);
    }
    void hallFrameLeavesTheCoverAlone() {
        QFETCH(QSize, size);
        QTemporaryDir dir;
        const QString picture = dir.filePath(QStringLiteral("cover.png"));
        QImage square(64, 64, QImage::Format_RGB32);
        square.fill(QColor(0x40, 0x60, 0x80));
        QVERIFY(square.save(picture));
        FakeRecord rec;
        SongPtr song = fixtureSong(QStringLiteral("88"));
        song->thumbOffline = picture;
        rec.data.song = song;
        rec.data.buildCover = [song](std::optional<double> edge) -> QWidget* {
            const int e = int(edge.value_or(150));
            auto* art = new SongArtwork(song, e, e, 12);
            art->setObjectName(QStringLiteral("cover"));
            return art;
        };
        QWidget window;
        window.resize(size);
        SkinView* view = player_skins::buildView(PlayerSkin::medieval, rec.data, SkinFlags::forWindow(size), &window);
        view->setGeometry(window.rect());
        SkinClock clock;
        clock.setEnabled(true);
        clock.setWanted(true);
        view->attachClock(&clock);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* cover = view->findChild<SongArtwork*>(QStringLiteral("cover"));
        QWidget* frame = view->findChild<QWidget*>(QStringLiteral("mysticFrame"));
        QVERIFY(cover && frame);
        QCOMPARE(cover->state(), SongArtwork::State::Image);
        clock.step(SkinClock::kFrameMs);
        QCoreApplication::processEvents();
        PaintCounter coverPaints(cover), framePaints(frame);
        for (int i = 0; i < 40; ++i) {
            clock.step(50);
            QCoreApplication::processEvents();
        }
        QVERIFY(framePaints.count > 0);
        QCOMPARE(coverPaints.count, 0);
    }

    // The seek bar's times read on the cat cafe's white card: some pixel of
    // each time stands out from the card behind it like body text does.
    void catPawTimesAreReadable_data() {
        QTest::addColumn<QSize>("size");
        for (QSize s : {QSize(430, 932), QSize(880, 600), QSize(1280, 720)})
            QTest::newRow(qPrintable(QStringLiteral("%1x%2").arg(s.width()).arg(s.height()))) << s;
    }
    void catPawTimesAreReadable() {
        QFETCH(QSize, size);
        Shown s(PlayerSkin::gatos, size);
        QVERIFY(QTest::qWaitForWindowExposed(&s.window));
        auto* bar = s.view->findChild<ProgressBar*>();
        QVERIFY(bar && bar->isVisible());
        const QImage shot = grab_contrast::grabOf(s.view);
        for (QLabel* label : {bar->elapsedLabel(), bar->totalLabel()}) {
            QVERIFY(!label->text().isEmpty());
            const QRect box(label->mapTo(s.view, QPoint(0, 0)), label->size());
            // The label's top corner lies above its text: the card there.
            const QColor card = grab_contrast::at(shot, box.left() + 1, box.top() + 1);
            QVERIFY2(card.lightness() > 200, qPrintable(card.name()));
            const double contrast = grab_contrast::strongestContrast(shot, box, card);
            QVERIFY2(contrast >= 4.5, qPrintable(QStringLiteral("%1: %2 on %3").arg(label->text()).arg(contrast).arg(card.name())));
        }
    }

    // The repeat key reads while repeat is off: its glyph stands out from
    // the white key like a control's mark must (3 : 1), not a pale white
    // glyph on white.
    void catPawRepeatKeyReadsWhenOff_data() { catPawTimesAreReadable_data(); }
    void catPawRepeatKeyReadsWhenOff() {
        QFETCH(QSize, size);
        FakeRecord rec;
        rec.data.repeatMode = RepeatMode::none;
        QWidget window;
        auto* cat = qobject_cast<CatPawSkin*>(skin_record::shownView(PlayerSkin::gatos, rec.data, window, size));
        QVERIFY(cat);
        QAbstractButton* repeat = cat->control(QStringLiteral("repeat"));
        QVERIFY(repeat && repeat->isVisible());
        const QImage shot = grab_contrast::grabOf(repeat);
        // Just inside the key's rounded square, left of the glyph: the key.
        const QColor key = grab_contrast::at(shot, 10, repeat->height() / 2);
        QVERIFY2(key.lightness() > 200, qPrintable(key.name()));
        const int g = repeat->width() / 4;
        const QRect glyph(repeat->width() / 2 - g, repeat->height() / 2 - g, 2 * g, 2 * g);
        const double contrast = grab_contrast::strongestContrast(shot, glyph, key);
        QVERIFY2(contrast >= 3.0, qPrintable(QStringLiteral("%1 on %2").arg(contrast).arg(key.name())));
    }

    // The castle hall's tab change slides the new panel in from the side
    // of its tab on the clock and lands it in place; with the clock
    // standing it shows in place at once.
    void hallTabChangeSlides_data() {
        QTest::addColumn<bool>("effects");
        QTest::newRow("effects on") << true;
        QTest::newRow("effects off") << false;
    }
    void hallTabChangeSlides() {
        QFETCH(bool, effects);
        Shown s(PlayerSkin::medieval, QSize(430, 932), effects);
        QVERIFY(QTest::qWaitForWindowExposed(&s.window));
        auto* hall = qobject_cast<MysticSkin*>(s.view);
        QVERIFY(hall);
        hall->showTab(SkinPanelHost::Lyrics);
        QWidget* panel = hall->panel();
        QVERIFY(panel);
        if (!effects) {
            QVERIFY(!hall->isSliding());
            QCOMPARE(panel->x(), 0);
            return;
        }
        QVERIFY(hall->isSliding());
        QVERIFY(panel->x() > 0);
        s.clock.step(MysticSkin::kSlideMs / 2);
        QVERIFY(panel->x() > 0);
        s.clock.step(MysticSkin::kSlideMs);
        QVERIFY(!hall->isSliding());
        QCOMPARE(panel->x(), 0);
        hall->showTab(SkinPanelHost::Queue);
        QVERIFY(hall->panel()->x() < 0);
        s.clock.step(MysticSkin::kSlideMs + 10);
        QCOMPARE(hall->panel()->x(), 0);
    }

    // The castle hall in landscape: the five transport keys stand in one
    // row, and the artwork fills its whole arch (not a square at its top).
    // A key's or a tab's new look fades in over the skin's time for it on
    // the clock (the cat café's keys 140 ms and tabs 180 ms, the profile
    // page's tabs 200 ms, the frosted sky's glass keys 150 ms and tabs
    // 200 ms, the cassette's and the media player's tabs 180 ms, the glass
    // desktop's sidebar entries 130 ms), and shows at once while the clock
    // stands.
    void lookChangesFade_data() {
        QTest::addColumn<PlayerSkin>("member");
        QTest::addColumn<QString>("what");
        QTest::addColumn<int>("ms");
        QTest::addColumn<bool>("effects");
        QTest::addColumn<QSize>("size");
        for (bool effects : {true, false}) {
            const char* e = effects ? "effects on" : "effects off";
            // The sidebar shows only in a window wide enough for it.
            QTest::addRow("w7a sidebar entry, %s", e) << PlayerSkin::w7a << "sidebar" << Win7Skin::kItemFadeMs << effects
                                                      << QSize(1600, 1000);
            QTest::addRow("gatos shuffle key, %s", e) << PlayerSkin::gatos << "shuffle" << CatPawSkin::kKeyFadeMs << effects << QSize(430, 932);
            QTest::addRow("gatos tab, %s", e) << PlayerSkin::gatos << "tab" << CatPawSkin::kTabFadeMs << effects << QSize(430, 932);
            QTest::addRow("mys tab, %s", e) << PlayerSkin::mys << "tab" << MySpaceSkin::kTabFadeMs << effects << QSize(430, 932);
            QTest::addRow("aero shuffle key, %s", e) << PlayerSkin::aero << "shuffle" << AeroSkin::kKeyFadeMs << effects << QSize(430, 932);
            QTest::addRow("aero tab, %s", e) << PlayerSkin::aero << "tab" << AeroSkin::kTabFadeMs << effects << QSize(430, 932);
            QTest::addRow("vhs tab, %s", e) << PlayerSkin::noventas << "tab" << VhsSkin::kTabFadeMs << effects << QSize(430, 932);
            QTest::addRow("wmp tab, %s", e) << PlayerSkin::wmp << "tab" << WmpSkin::kTabFadeMs << effects << QSize(430, 932);
        }
    }
    void lookChangesFade() {
        QFETCH(PlayerSkin, member);
        QFETCH(QString, what);
        QFETCH(int, ms);
        QFETCH(bool, effects);
        QFETCH(QSize, size);
        Shown s(member, size, effects);
        QVERIFY(QTest::qWaitForWindowExposed(&s.window));
        QCoreApplication::processEvents();
        auto* w7 = qobject_cast<Win7Skin*>(s.view);
        QWidget* key = what == QLatin1String("tab")       ? tabOf(s.view, 1)
                       : what == QLatin1String("sidebar") ? (w7 ? w7->navButton(1, false) : nullptr)
                                                          : controlOf(s.view, what);
        QVERIFY(key && key->isVisible());
        if (what == QLatin1String("tab") || what == QLatin1String("sidebar")) {
            s.view->showTab(1);
        } else {
            s.rec.data.isShuffle = !s.rec.data.isShuffle;
            s.view->setData(s.rec.data, SkinFlags::forWindow(s.window.size()));
        }
        if (auto* painted = qobject_cast<SkinPaintedButton*>(key)) QCOMPARE(painted->isFading(), effects);
        if (auto* tab = qobject_cast<SkinTab*>(key)) QCOMPARE(tab->isFading(), effects);
        s.clock.step(ms / 2);
        QCoreApplication::processEvents();
        // Half way (effects on) or landed at once (effects off).
        QCOMPARE(s.view->fadeProgress(key), effects ? 0.5 : 1.0);
        if (!effects) return;
        QVERIFY(s.view->needsClock());
        s.clock.step(ms / 2 + 1);
        QCoreApplication::processEvents();
        QCOMPARE(s.view->fadeProgress(key), 1.0);
        if (auto* painted = qobject_cast<SkinPaintedButton*>(key)) QVERIFY(!painted->isFading());
    }

    // While paused, the hall's embers and torches and the cat café's
    // stickers move, but the body of the tab panel lets next to nothing of
    // them through: its panel (a list, in the app) is not repainted on the
    // steps.
    void pausedStepsLeaveTheTabPanelBe_data() { memberAndSizeRows({PlayerSkin::medieval, PlayerSkin::gatos}); }
    void pausedStepsLeaveTheTabPanelBe() {
        QFETCH(PlayerSkin, member);
        QFETCH(QSize, size);
        Shown s(member, size);
        s.pause();
        QVERIFY(QTest::qWaitForWindowExposed(&s.window));
        QWidget* panel = s.view->panel();
        QVERIFY(panel && panel->isVisible());
        pausedStepsLeaveBe(s, panel, 3);
    }

    // The hall's song plaque is nearly opaque too (0.93 of its fill): the
    // embers and torch glows moving under it while paused are left out of
    // their repaints there, so its title does not repaint on the steps, and
    // what it shows stays, to the eye, a fresh drawing.
    void pausedStepsLeaveTheSongPlaqueBe_data() { memberAndSizeRows({PlayerSkin::medieval}); }
    void pausedStepsLeaveTheSongPlaqueBe() {
        QFETCH(QSize, size);
        Shown s(PlayerSkin::medieval, size);
        s.pause();
        QVERIFY(QTest::qWaitForWindowExposed(&s.window));
        auto* title = s.view->findChild<SkinText*>(QStringLiteral("mysticTitle"));
        QVERIFY(title && title->isVisible() && !title->text().isEmpty());
        pausedStepsLeaveBe(s, title, 4);
    }

    // The cat café's cover glow breathes round the plate while paused; in
    // landscape the plate stands a little lower than the artwork, whose top
    // edge then lay in the glow's ring: the opaque artwork, its gloss and
    // keys repainted at every glow step. What it covers is left out.
    void catCoverGlowLeavesTheArtworkBe_data() {
        QTest::addColumn<QSize>("size");
        for (QSize size : {QSize(430, 932), QSize(880, 600), QSize(1600, 1000)})
            QTest::addRow("%dx%d", size.width(), size.height()) << size;
    }
    void catCoverGlowLeavesTheArtworkBe() {
        QFETCH(QSize, size);
        Shown s(PlayerSkin::gatos, size);
        s.pause();
        QVERIFY(QTest::qWaitForWindowExposed(&s.window));
        auto* cat = qobject_cast<CatPawSkin*>(s.view);
        QVERIFY(cat && cat->coverWidget());
        pausedStepsLeaveBe(s, cat->coverWidget(), 2);
    }

    // Paused, the hall's embers, torches and frame glows and the cat café's
    // stickers, status and cover glow keep moving under nearly every part
    // of the skin. What stands still (keys, texts, tabs, the seek bar, the
    // panel) is not painted again on those steps, what shows stays a fresh
    // drawing, and a change among the still parts shows at once. The play
    // key moves with the phase, and the next key lies over its glow: both
    // repaint with it.
    void pausedStepsPaintNoStillPart_data() { memberAndSizeRows({PlayerSkin::medieval, PlayerSkin::gatos}); }
    void pausedStepsPaintNoStillPart() {
        QFETCH(PlayerSkin, member);
        QFETCH(QSize, size);
        Shown s(member, size);
        s.pause();
        QVERIFY(QTest::qWaitForWindowExposed(&s.window));
        for (int i = 0; i < 20; ++i) {
            s.clock.step(SkinClock::kFrameMs);
            QCoreApplication::processEvents();
        }
        QList<QWidget*> still;
        for (auto* key : s.view->findChildren<SkinPaintedButton*>())
            if (key != controlOf(s.view, QStringLiteral("play")) && key != controlOf(s.view, QStringLiteral("next"))) still << key;
        for (auto* text : s.view->findChildren<SkinText*>()) still << text;
        still << s.view->findChild<ProgressBar*>() << s.view->findChild<SkinSlider*>() << s.view->panel();
        // The hall's shade over the artwork, under the frame's shields.
        if (member == PlayerSkin::medieval) still << s.view->findChild<QWidget*>(QStringLiteral("mysticArtShade"));
        std::vector<std::unique_ptr<PaintCounter>> counters;
        for (QWidget* w : still) {
            QVERIFY(w);
            counters.push_back(std::make_unique<PaintCounter>(w));
        }
        const int moving = animatedPaintsOf(s.view);
        for (int i = 0; i < 120; ++i) {
            s.clock.step(SkinClock::kFrameMs);
            QCoreApplication::processEvents();
        }
        QVERIFY(animatedPaintsOf(s.view) > moving + 30);
        int painted = 0;
        QStringList names;
        for (size_t i = 0; i < counters.size(); ++i)
            if (counters[i]->count > 0) {
                painted += counters[i]->count;
                names << still[int(i)]->metaObject()->className() + QStringLiteral(" ") + still[int(i)]->accessibleName();
            }
        QVERIFY2(painted == 0, qPrintable(QStringLiteral("%1 paints: %2").arg(painted).arg(names.join(QStringLiteral(", ")))));
        // Under the nearly opaque plaques and panels the steps leave a few
        // levels of the moving layers out, as before.
        QVERIFY2(skin_record::shownAgainstFresh(s.window) <= 6, qPrintable(QString::number(skin_record::shownAgainstFresh(s.window))));

        // The heart toggled and a new title show at once, on the next paint.
        QWidget* heart = controlOf(s.view, QStringLiteral("favorite"));
        const int heartPaints = counters[size_t(still.indexOf(heart))]->count;
        s.rec.data.isFavorite = !s.rec.data.isFavorite;
        s.rec.data.song = fixtureSong(QStringLiteral("78"), true, true, QStringLiteral("Otra canción"));
        s.view->setData(s.rec.data, SkinFlags::forWindow(s.window.size()));
        QCoreApplication::processEvents();
        QVERIFY(counters[size_t(still.indexOf(heart))]->count > heartPaints);
        auto* title = s.view->findChild<SkinText*>(member == PlayerSkin::medieval ? QStringLiteral("mysticTitle") : QStringLiteral("catTitle"));
        QVERIFY(title);
        QCOMPARE(title->text(), QStringLiteral("Otra canción"));
        QVERIFY2(shownAgainstFresh(s.window, s.view->boxOf(heart)) <= 1, qPrintable(QString::number(shownAgainstFresh(s.window, s.view->boxOf(heart)))));
        QVERIFY2(shownAgainstFresh(s.window, s.view->boxOf(title)) <= 2, qPrintable(QString::number(shownAgainstFresh(s.window, s.view->boxOf(title)))));
        for (int i = 0; i < 30; ++i) {
            s.clock.step(SkinClock::kFrameMs);
            QCoreApplication::processEvents();
        }
        QVERIFY2(skin_record::shownAgainstFresh(s.window) <= 6, qPrintable(QString::number(skin_record::shownAgainstFresh(s.window))));
    }

    // Kept pictures hold the still parts, and the keys laid over the moving
    // ones are lifted out of them: the Tab order of the skin's controls is
    // the one they were built in.
    void tabOrderFollowsTheControls_data() { memberAndSizeRows({PlayerSkin::medieval, PlayerSkin::gatos}); }
    void tabOrderFollowsTheControls() {
        QFETCH(PlayerSkin, member);
        QFETCH(QSize, size);
        Shown s(member, size);
        QVERIFY(QTest::qWaitForWindowExposed(&s.window));
        QList<QWidget*> order;
        QWidget* w = s.view;
        for (int i = 0; i < 2000; ++i) {
            w = w->nextInFocusChain();
            if (w == s.view) break;
            if (s.view->isAncestorOf(w) && w->isVisibleTo(s.view) && (w->focusPolicy() & Qt::TabFocus)) order << w;
        }
        QList<QWidget*> expected;
        for (const char* name : {"gif", "picture", "favorite", "shuffle", "previous", "play", "next", "repeat", "volume"})
            expected << controlOf(s.view, QString::fromLatin1(name));
        if (auto* slider = s.view->findChild<SkinSlider*>(); slider && slider->isVisibleTo(s.view)) expected << slider;
        for (int i = 0; i < 3; ++i) expected << tabOf(s.view, i);
        int at = -1;
        QStringList names;
        for (QWidget* c : order) names << c->metaObject()->className() + QStringLiteral(":") + c->accessibleName();
        for (QWidget* c : expected) {
            QVERIFY(c);
            const int i = int(order.indexOf(c));
            QVERIFY2(i > at, qPrintable(c->accessibleName() + QStringLiteral(" out of order in ") + names.join(QStringLiteral(", "))));
            at = i;
        }
    }

    // The seek row's times lie over the moving embers, stickers and
    // sparkles and repaint at every paused step: each draws its text once
    // and copies it after, draws again when its text changes, and what the
    // steps leave on it is, to the eye, a fresh drawing.
    void seekTimesDrawTheirTextOnce_data() { memberAndSizeRows({PlayerSkin::medieval, PlayerSkin::gatos, PlayerSkin::mys}); }
    void seekTimesDrawTheirTextOnce() {
        QFETCH(QSize, size);
        QFETCH(PlayerSkin, member);
        Shown s(member, size);
        s.pause();
        QVERIFY(QTest::qWaitForWindowExposed(&s.window));
        auto* bar = s.view->findChild<ProgressBar*>();
        QVERIFY(bar && bar->isVisible());
        SeekTimeLabel* elapsed = bar->elapsedLabel();
        QCoreApplication::processEvents();
        PaintCounter paints(elapsed);
        const int looks = elapsed->looksMade();
        for (int i = 0; i < 120; ++i) {
            s.clock.step(SkinClock::kFrameMs);
            QCoreApplication::processEvents();
        }
        // Where the steps do not reach the time, repaints asked by hand do.
        for (int i = 0; i < 10; ++i) elapsed->repaint();
        QVERIFY(paints.count >= 10);
        QCOMPARE(elapsed->looksMade(), looks);
        QVERIFY(shownAgainstFresh(s.window, s.view->boxOf(elapsed)) <= 2);
        const QString before = elapsed->text();
        s.rec.data.position += 61000;
        s.view->setData(s.rec.data, SkinFlags::forWindow(s.window.size()));
        QCoreApplication::processEvents();
        elapsed->repaint();
        QVERIFY(elapsed->text() != before);
        QVERIFY(elapsed->looksMade() > looks);
        QVERIFY(shownAgainstFresh(s.window, s.view->boxOf(elapsed)) <= 2);
    }

    // The hall's steps leave the same places out of their repaints while
    // nothing moved them: that region (the arch has many rectangles) is
    // worked out once, not on every step, and again after a new size.
    void hallWorksOutWhatItLeavesOutOnce_data() { memberAndSizeRows({PlayerSkin::medieval}); }
    void hallWorksOutWhatItLeavesOutOnce() {
        QFETCH(QSize, size);
        Shown s(PlayerSkin::medieval, size);
        s.pause();
        QVERIFY(QTest::qWaitForWindowExposed(&s.window));
        auto* hall = qobject_cast<MysticSkin*>(s.view);
        QVERIFY(hall);
        s.clock.step(SkinClock::kFrameMs);
        QCoreApplication::processEvents();
        const int builds = hall->hiddenBuilds();
        for (int i = 0; i < 120; ++i) {
            s.clock.step(SkinClock::kFrameMs);
            QCoreApplication::processEvents();
        }
        QCOMPARE(hall->hiddenBuilds(), builds);
        s.window.resize(size - QSize(40, 60));
        s.view->setGeometry(s.window.rect());
        QCoreApplication::processEvents();
        s.clock.step(SkinClock::kFrameMs);
        QCoreApplication::processEvents();
        QVERIFY(hall->hiddenBuilds() > builds);
        // What the steps left shows what a fresh drawing shows.
        for (int i = 0; i < 60; ++i) {
            s.clock.step(SkinClock::kFrameMs);
            QCoreApplication::processEvents();
        }
        QVERIFY2(skin_record::shownAgainstFresh(s.window) <= 4, qPrintable(QString::number(skin_record::shownAgainstFresh(s.window))));
    }

    // Paused, the backdrop of these skins keeps moving under their keys and
    // texts, which then repaint on many steps: each draws its look once per
    // state (the play key once per glow level) and copies it after.
    void pausedStepsCopyKeysAndTexts_data() {
        memberAndSizeRows({PlayerSkin::medieval, PlayerSkin::gatos, PlayerSkin::mys, PlayerSkin::cyber});
    }
    void pausedStepsCopyKeysAndTexts() {
        QFETCH(PlayerSkin, member);
        QFETCH(QSize, size);
        Shown s(member, size);
        s.pause();
        QVERIFY(QTest::qWaitForWindowExposed(&s.window));
        for (int i = 0; i < 40; ++i) {
            s.clock.step(SkinClock::kFrameMs);
            QCoreApplication::processEvents();
        }
        QMap<QObject*, int> paintsBefore, drawsBefore;
        const auto keys = s.view->findChildren<SkinPaintedButton*>();
        const auto texts = s.view->findChildren<SkinText*>();
        for (auto* b : keys) paintsBefore[b] = b->paints(), drawsBefore[b] = b->lookDraws();
        for (auto* t : texts) paintsBefore[t] = t->paints(), drawsBefore[t] = t->renders();
        for (int i = 0; i < 120; ++i) {
            s.clock.step(SkinClock::kFrameMs);
            QCoreApplication::processEvents();
        }
        int repaints = 0;
        for (auto* b : keys) {
            repaints += b->paints() - paintsBefore[b];
            // A key whose look follows a phase has a few levels, all drawn
            // in the first 40 steps' runs at the most twice over.
            QVERIFY2(b->lookDraws() - drawsBefore[b] <= 16, qPrintable(b->accessibleName()));
        }
        for (auto* t : texts) {
            repaints += t->paints() - paintsBefore[t];
            QVERIFY2(t->renders() == drawsBefore[t], qPrintable(t->objectName() + QLatin1Char(' ') + t->text()));
        }
        int draws = 0;
        for (auto* b : keys) draws += b->lookDraws() - drawsBefore[b];
        for (auto* t : texts) draws += t->renders() - drawsBefore[t];
        QVERIFY2(draws < repaints || repaints == 0, qPrintable(QStringLiteral("%1 draws, %2 repaints").arg(draws).arg(repaints)));
        // What the small repaints (copied one rectangle at a time) left on
        // screen is what a fresh drawing of the whole window shows, but
        // under the nearly opaque panels and plaques the hall and the cat
        // cafe leave out (a few levels).
        const int worst = shownAgainstFresh(s.window, s.window.rect());
        QVERIFY2(worst <= 6, qPrintable(QString::number(worst)));
    }

    void hallLandscapeRowAndArch_data() {
        QTest::addColumn<QSize>("size");
        for (QSize s : {QSize(880, 506), QSize(880, 600), QSize(1600, 906)})
            QTest::newRow(qPrintable(QStringLiteral("%1x%2").arg(s.width()).arg(s.height()))) << s;
    }
    void hallLandscapeRowAndArch() {
        QFETCH(QSize, size);
        Shown s(PlayerSkin::medieval, size);
        QVERIFY(QTest::qWaitForWindowExposed(&s.window));
        auto* hall = qobject_cast<MysticSkin*>(s.view);
        QVERIFY(hall);
        const int row = hall->boxOf(hall->control(QStringLiteral("play"))).center().y();
        for (const char* name : {"shuffle", "previous", "next", "repeat"}) {
            const QRect key = hall->boxOf(hall->control(QString::fromLatin1(name)));
            QVERIFY2(std::abs(key.center().y() - row) <= 2, name);
        }
        QWidget* frame = hall->findChild<QWidget*>(QStringLiteral("mysticFrame"));
        QVERIFY(frame);
        QWidget* cover = frame->findChild<QWidget*>(QStringLiteral("cover"));
        QVERIFY(cover && cover->isVisible());
        // The artwork is square (a picture drawn in a taller box stands at
        // its top) and covers the arch: the frame less its 17 / 16 px
        // border (42 px in height).
        QCOMPARE(cover->width(), cover->height());
        const QRect arch(17, 16, frame->width() - 34, frame->height() - 42);
        QVERIFY2(QRect(cover->pos(), cover->size()).contains(arch),
                 qPrintable(QStringLiteral("cover %1x%2 arch %3x%4").arg(cover->width()).arg(cover->height()).arg(arch.width()).arg(arch.height())));
    }

    // Every control calls exactly its own callback, once, at every window
    // size, and lies inside the view.
    void clicks_data() {
        QTest::addColumn<PlayerSkin>("member");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("callback");
        const QList<QPair<QString, QString>> common{
            {QStringLiteral("gif"), QStringLiteral("loadGif")},       {QStringLiteral("picture"), QStringLiteral("clearGif")},
            {QStringLiteral("favorite"), QStringLiteral("favorite")}, {QStringLiteral("shuffle"), QStringLiteral("shuffle")},
            {QStringLiteral("previous"), QStringLiteral("previous")}, {QStringLiteral("play"), QStringLiteral("playPause")},
            {QStringLiteral("next"), QStringLiteral("next")},         {QStringLiteral("repeat"), QStringLiteral("repeat")},
            {QStringLiteral("volume"), QStringLiteral("volumeToggle")},
        };
        for (PlayerSkin m : kMine)
            for (QSize s : {QSize(430, 932), QSize(600, 640), QSize(880, 600), QSize(1280, 720)}) {
                auto rows = common;
                // The profile page's two window buttons both close the player.
                if (m == PlayerSkin::mys)
                    rows << qMakePair(QStringLiteral("minimise"), QStringLiteral("close"))
                         << qMakePair(QStringLiteral("close"), QStringLiteral("close"));
                for (const auto& c : rows)
                    QTest::newRow(qPrintable(QStringLiteral("%1 %2x%3 %4").arg(player_skins::memberName(m)).arg(s.width()).arg(s.height()).arg(c.first)))
                        << m << s << c.first << c.second;
            }
    }
    void clicks() {
        QFETCH(PlayerSkin, member);
        QFETCH(QSize, size);
        QFETCH(QString, control);
        QFETCH(QString, callback);
        Shown s(member, size);
        QVERIFY(QTest::qWaitForWindowExposed(&s.window));
        QAbstractButton* target = controlOf(s.view, control);
        QVERIFY(target);
        QVERIFY(!target->accessibleName().isEmpty());
        const QRect inView(target->mapTo(s.view, QPoint(0, 0)), target->size());
        QVERIFY2(s.view->rect().contains(inView), qPrintable(control));
        click(target);
        QCOMPARE(s.rec.calls.value(callback), 1);
        QCOMPARE(s.rec.total(), 1);
    }

    // Taps on the tabs show one panel at a time; all three stay alive once
    // built; a new record keeps the tab; the song menu holds the song.
    void tabsAndPanels_data() {
        QTest::addColumn<PlayerSkin>("member");
        QTest::addColumn<QSize>("size");
        for (PlayerSkin m : kMine)
            for (QSize s : {QSize(430, 932), QSize(1280, 720)})
                QTest::newRow(qPrintable(QStringLiteral("%1 %2x%3").arg(player_skins::memberName(m)).arg(s.width()).arg(s.height())))
                    << m << s;
    }
    void tabsAndPanels() {
        QFETCH(PlayerSkin, member);
        QFETCH(QSize, size);
        Shown s(member, size);
        QCOMPARE(s.view->currentTab(), 0);
        QCOMPARE(s.view->panel()->objectName(), QStringLiteral("queuePanel"));
        for (int i : {2, 1, 0, 2}) {
            QAbstractButton* tab = tabOf(s.view, i);
            QVERIFY(tab);
            QVERIFY(!tab->accessibleName().isEmpty());
            click(tab);
            QCOMPARE(s.view->currentTab(), i);
            QVERIFY(s.view->panel()->isVisible());
            QVERIFY(s.view->panel()->width() > 0 && s.view->panel()->height() > 0);
        }
        QCOMPARE(s.rec.panelsBuilt, 3);
        QCOMPARE(s.view->panel()->objectName(), QStringLiteral("lyricsPanel"));
        PlayerSkinData next = s.rec.data;
        next.position = 90000;
        s.view->setData(next, SkinFlags::forWindow(size));
        QCOMPARE(s.view->currentTab(), 2);
        QCOMPARE(s.rec.panelsBuilt, 3);
        auto* menu = s.view->findChild<SongContextMenuWrapper*>();
        QVERIFY(menu);
        QVERIFY(!menu->accessibleName().isEmpty());
    }

    // The record arrives several times a second: a new position or play
    // state builds nothing (no cover, artists line, panel or widget).
    void updatesBuildNothing_data() { tabsAndPanels_data(); }
    void updatesBuildNothing() {
        QFETCH(PlayerSkin, member);
        QFETCH(QSize, size);
        Shown s(member, size);
        // Pieces replaced while the view was first laid out go first.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        const int covers = s.rec.coversBuilt, artists = s.rec.artistsBuilt, panels = s.rec.panelsBuilt;
        const int widgets = int(s.view->findChildren<QWidget*>().size());
        PlayerSkinData d = s.rec.data;
        for (int i = 0; i < 30; ++i) {
            d.position += 250;
            d.isPlaying = i % 7 != 0;
            d.volume = 0.5 + i / 100.0;
            s.view->setData(d, SkinFlags::forWindow(size));
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        QCOMPARE(s.rec.coversBuilt, covers);
        QCOMPARE(s.rec.artistsBuilt, artists);
        QCOMPARE(s.rec.panelsBuilt, panels);
        QCOMPARE(int(s.view->findChildren<QWidget*>().size()), widgets);
        QCOMPARE(s.rec.total(), 0);
    }

    // With effects off the clock never moves: nothing animates or repaints
    // by itself, and the player is usable at once. With effects on a tick
    // repaints the animated parts.
    void effectsGate_data() { tabsAndPanels_data(); }
    void effectsGate() {
        QFETCH(PlayerSkin, member);
        QFETCH(QSize, size);
        {
            Shown off(member, size, false);
            QVERIFY(QTest::qWaitForWindowExposed(&off.window));
            QCoreApplication::processEvents();
            const int before = animatedPaintsOf(off.view);
            for (int i = 0; i < 10; ++i) off.clock.step(SkinClock::kFrameMs);
            QCoreApplication::processEvents();
            QCOMPARE(animatedPaintsOf(off.view), before);
            QCOMPARE(off.clock.framesEmitted(), 0);
            click(controlOf(off.view, QStringLiteral("play")));
            QCOMPARE(off.rec.calls.value(QStringLiteral("playPause")), 1);
        }
        Shown on(member, size, true);
        QVERIFY(QTest::qWaitForWindowExposed(&on.window));
        QCoreApplication::processEvents();
        const int before = animatedPaintsOf(on.view);
        for (int i = 0; i < 6; ++i) {
            on.clock.step(200);
            QCoreApplication::processEvents();
        }
        QVERIFY(animatedPaintsOf(on.view) > before);
    }

    // Small or odd windows: content is clipped, never laid out with negative
    // sizes, and nothing crashes (painting included).
    void smallWindows_data() {
        QTest::addColumn<PlayerSkin>("member");
        QTest::addColumn<QSize>("size");
        for (PlayerSkin m : kMine)
            for (QSize s : {QSize(120, 90), QSize(240, 320), QSize(320, 200), QSize(90, 800), QSize(1, 1)})
                QTest::newRow(qPrintable(QStringLiteral("%1 %2x%3").arg(player_skins::memberName(m)).arg(s.width()).arg(s.height())))
                    << m << s;
    }
    void smallWindows() {
        QFETCH(PlayerSkin, member);
        QFETCH(QSize, size);
        Shown s(member, size);
        s.clock.step(400);
        const QImage img = s.view->grab().toImage();
        QVERIFY(!img.isNull());
        for (QWidget* w : s.view->findChildren<QWidget*>()) {
            QVERIFY2(w->width() >= 0 && w->height() >= 0, qPrintable(w->objectName()));
        }
        PlayerSkinData d = s.rec.data;
        d.showVolumeSlider = true;
        s.view->setData(d, SkinFlags::forWindow(size));
        QVERIFY(!s.view->grab().isNull());
    }

    // ---- Profile page --------------------------------------------------

    // Twenty sparkles from the generator: x, y, size, phase drawn in that
    // order; colours deep pink, purple, yellow in turn; sizes 2 to 6.
    void profileSparkles() {
        QRandomGenerator a(5), b(5);
        const auto list = MySpaceSkin::makeSparkles(a);
        QCOMPARE(list.size(), 20);
        for (int i = 0; i < list.size(); ++i) {
            const auto& s = list[i];
            QCOMPARE(s.x, b.generateDouble());
            QCOMPARE(s.y, b.generateDouble());
            QCOMPARE(s.size, 2 + 4 * b.generateDouble());
            QCOMPARE(s.phase, b.generateDouble());
            const QRgb want[3] = {0xFFFF1493, 0xFF9B00FF, 0xFFFFDD00};
            QCOMPARE(s.color.rgba(), want[i % 3]);
            QVERIFY(s.size >= 2 && s.size < 6);
        }
        // Each opening lays them anew; they stay put while open.
        FakeRecord rec;
        QWidget w;
        MySpaceSkin one(rec.data, false, false, &w), two(rec.data, false, false, &w);
        QCOMPARE(one.sparkles().size(), 20);
        bool differ = false;
        for (int i = 0; i < 20; ++i) differ |= one.sparkles()[i].x != two.sparkles()[i].x;
        QVERIFY(differ);
        const double x0 = one.sparkles()[0].x;
        PlayerSkinData d = rec.data;
        d.song = fixtureSong(QStringLiteral("78"));
        one.setData(d, {});
        QCOMPARE(one.sparkles()[0].x, x0);
    }
    void profileSparkleAlpha_data() {
        QTest::addColumn<double>("phase");
        QTest::addColumn<double>("t");
        QTest::addColumn<int>("alpha");
        QTest::newRow("peak") << 0.25 << 0.0 << 204;
        QTest::newRow("peak later") << 0.0 << 0.25 << 204;
        QTest::newRow("middle") << 0.0 << 0.0 << 102;
        QTest::newRow("out") << 0.75 << 0.0 << 0;
        QTest::newRow("wraps") << 0.5 << 0.75 << 204;
    }
    void profileSparkleAlpha() {
        QFETCH(double, phase);
        QFETCH(double, t);
        QFETCH(int, alpha);
        QCOMPARE(MySpaceSkin::sparkleAlpha(phase, t), alpha);
    }
    void profileNumbers_data() {
        QTest::addColumn<double>("h");
        QTest::addColumn<bool>("shortScreen");
        QTest::addColumn<double>("cover");
        QTest::newRow("932") << 932.0 << false << 230.0;
        QTest::newRow("700") << 700.0 << false << 196.0;
        QTest::newRow("400 low") << 400.0 << false << 140.0;
        QTest::newRow("600 short") << 600.0 << true << 144.0;
        QTest::newRow("300 short") << 300.0 << true << 110.0;
        QTest::newRow("800 short") << 800.0 << true << 170.0;
    }
    void profileNumbers() {
        QFETCH(double, h);
        QFETCH(bool, shortScreen);
        QFETCH(double, cover);
        QCOMPARE(MySpaceSkin::portraitCover(h, shortScreen), cover);
        QCOMPARE(MySpaceSkin::landscapeCover(720), 320.0);
        QCOMPARE(MySpaceSkin::landscapeCover(400), 220.0);
        QCOMPARE(MySpaceSkin::landscapePanel(880), 396.0);
        QCOMPARE(MySpaceSkin::landscapePanel(1280), 480.0);
        QCOMPARE(MySpaceSkin::landscapePanel(600), 320.0);
    }
    // A tick repaints the sparkles' and glows' own boxes but nothing under
    // the tab panel: the panel and its list never repaint while the page
    // twinkles. The cover's glow is one picture per pulse level, made once.
    void profileTickSparesPanel_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("430x932") << QSize(430, 932);
        QTest::newRow("1600x1000") << QSize(1600, 1000);
    }
    void profileTickSparesPanel() {
        QFETCH(QSize, size);
        Shown s(PlayerSkin::mys, size);
        auto* skin = qobject_cast<MySpaceSkin*>(s.view);
        QVERIFY(skin->panel());
        QWidget* box = skin->panel()->parentWidget()->parentWidget();
        QCOMPARE(box->objectName(), QStringLiteral("mysPanel"));
        // The tab strip and the panel's list (the glows reach the box's top
        // rule, painted by the background).
        QList<PaintCounter*> counters;
        for (QWidget* w : box->findChildren<QWidget*>()) counters << new PaintCounter(w);
        const QRect inside = box->geometry().adjusted(0, 1, 0, 0);
        QCoreApplication::processEvents();
        auto panelPaints = [&] {
            int n = 0;
            for (PaintCounter* c : counters) n += c->count;
            return n;
        };
        // One tick per twinkle step.
        QCOMPARE(s.clock.intervalMs(), 60);
        const int before = panelPaints(), background = skin->backgroundPaints();
        int ticksAsking = 0;
        for (int i = 0; i < 60; ++i) {
            s.clock.step(s.clock.intervalMs());
            QCoreApplication::processEvents();
            const QRegion asked = skin->lastTickRegion();
            ticksAsking += asked.isEmpty() ? 0 : 1;
            QVERIFY(!asked.intersects(inside));
            // Only small boxes: never the whole page.
            long long area = 0;
            for (const QRect& r : asked) area += (long long)r.width() * r.height();
            QVERIFY2(area < (long long)size.width() * size.height() / 2, qPrintable(QString::number(area)));
        }
        QVERIFY(ticksAsking > 30);
        QVERIFY(skin->backgroundPaints() > background);
        QCOMPARE(panelPaints(), before);
        // Two whole pulses: at most one glow picture per level, and a third
        // pulse makes none.
        for (int ms = 0; ms < 2 * 2 * int(MySpaceSkin::kPulseMs); ms += 20) {
            s.clock.step(20);
            QCoreApplication::processEvents();
        }
        const int pictures = skin->coverGlowPictures();
        QVERIFY(pictures > 1);
        QVERIFY(pictures <= 16);
        for (int ms = 0; ms < 2 * int(MySpaceSkin::kPulseMs); ms += 20) {
            s.clock.step(20);
            QCoreApplication::processEvents();
        }
        QCOMPARE(skin->coverGlowPictures(), pictures);
        qDeleteAll(counters);
    }

    // Paused, the page keeps twinkling and pulsing: a step repaints the
    // backdrop, the cover's twinkle and the two pulsing keys, and no still
    // piece (cards, texts, keys, tabs, the queue) gets a paint of its own;
    // what stays on screen is what a fresh drawing shows. A change to a
    // still piece (a key pressed, the heart, a new title) shows at once.
    void profileStepsPaintNoStillPiece_data() { sizeRows({QSize(430, 932), QSize(1600, 1000), QSize(880, 600), QSize(430, 640)}); }
    void profileStepsPaintNoStillPiece() {
        QFETCH(QSize, size);
        PausedProfile s(size);
        QVERIFY(QTest::qWaitForWindowExposed(&s.window));
        MySpaceSkin* skin = s.skin;
        QVERIFY(skin);
        QList<QWidget*> moving{skin->findChild<QWidget*>(QStringLiteral("mysBackground")),
                                     skin->findChild<QWidget*>(QStringLiteral("mysCoverTop")),
                                     skin->control(QStringLiteral("play")), skin->control(QStringLiteral("shuffle"))};
        for (QWidget* w : moving) QVERIFY(w);
        // The artists line draws its text live while focused (this record's
        // plain label always does): it stays a layer of its own, as text
        // drawn on a clear picture edges differently.
        QVERIFY(skin->artistsLine());
        moving << skin->artistsLine();
        const auto stepAndShow = [&](int steps) {
            for (int i = 0; i < steps; ++i) {
                s.clock.step(SkinClock::kFrameMs);
                QCoreApplication::processEvents();
            }
        };
        stepAndShow(20);
        std::vector<std::unique_ptr<PaintCounter>> counters;
        QStringList names;
        for (QWidget* w : skin->findChildren<QWidget*>()) {
            if (!w->isVisible() || moving.contains(w) || moving.contains(w->parentWidget())) continue;
            counters.push_back(std::make_unique<PaintCounter>(w));
            names << (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName());
        }
        QVERIFY(counters.size() > 20);
        const int before = skin->animatedPaints();
        stepAndShow(120);
        QVERIFY(skin->animatedPaints() > before + 30);
        QStringList painted;
        for (size_t i = 0; i < counters.size(); ++i)
            if (counters[i]->count) painted << names[int(i)] + QLatin1Char(' ') + QString::number(counters[i]->count);
        QVERIFY2(painted.isEmpty(), qPrintable(painted.join(QStringLiteral(", "))));
        // What stays on screen is a fresh drawing but for the rounding of
        // translucent pieces laid over the backdrop from their picture.
        const auto shownIsFresh = [&](const char* what) {
            const int worst = skin_record::shownAgainstFresh(s.window);
            QVERIFY2(worst <= 2, qPrintable(QStringLiteral("%1: %2 levels").arg(QLatin1String(what)).arg(worst)));
        };
        shownIsFresh("after the steps");

        // A key held down shows its pressed look at once, and its release.
        QAbstractButton* next = skin->control(QStringLiteral("next"));
        QTest::mousePress(next, Qt::LeftButton, {}, next->rect().center());
        QCoreApplication::processEvents();
        QVERIFY(next->isDown());
        shownIsFresh("next held down");
        stepAndShow(3);
        QTest::mouseRelease(next, Qt::LeftButton, {}, next->rect().center());
        QCoreApplication::processEvents();
        shownIsFresh("next released");
        // The heart, a new title and album, then more steps.
        s.rec.data.isFavorite = !s.rec.data.isFavorite;
        s.view->setData(s.rec.data, SkinFlags::forWindow(size));
        QCoreApplication::processEvents();
        shownIsFresh("heart toggled");
        s.rec.data.song = fixtureSong(QStringLiteral("78"), true, true, QStringLiteral("Otra"));
        s.view->setData(s.rec.data, SkinFlags::forWindow(size));
        QCoreApplication::processEvents();
        QCOMPARE(skin->titleText()->shownLines(), QStringList{QStringLiteral("Otra")});
        shownIsFresh("new song");
        stepAndShow(30);
        shownIsFresh("steps after the changes");
    }

    // Every glow that follows the pulse (the title star's halo, the cover's
    // glow, the play key's and the active shuffle key's) is drawn once per
    // pulse level and copied after: a third pulse draws none afresh.
    void profileGlowsDrawnOncePerLevel() {
        Shown s(PlayerSkin::mys, QSize(430, 932));
        s.rec.data.isShuffle = true;
        s.pause();
        QVERIFY(QTest::qWaitForWindowExposed(&s.window));
        auto* skin = qobject_cast<MySpaceSkin*>(s.view);
        QVERIFY(skin);
        const auto pulse = [&] {
            for (int ms = 0; ms < 2 * int(MySpaceSkin::kPulseMs); ms += MySpaceSkin::kStepMs) {
                s.clock.step(MySpaceSkin::kStepMs);
                QCoreApplication::processEvents();
            }
        };
        pulse();
        pulse();
        const int pictures = skin->glowPictures();
        // Four glows, a handful of levels each.
        QVERIFY2(pictures > 3 * skin->coverGlowPictures(), qPrintable(QString::number(pictures)));
        QVERIFY(pictures <= 4 * 16);
        const int paints = skin->backgroundPaints();
        pulse();
        QVERIFY(skin->backgroundPaints() > paints);
        QCOMPARE(skin->glowPictures(), pictures);
        QVERIFY(skin_record::shownAgainstFresh(s.window) <= 2);
    }

    // A paused step copies the glows' pictures in bands low enough for the
    // raster painter to blend them on the calling thread (a taller blit
    // wakes its thread pool at every step) and only where the step repaints,
    // and blits each sparkle unscaled from a sprite laid once per size; the
    // page shown stays a fresh drawing.
    void profileGlowsBlendInLowBands_data() { sizeRows({QSize(430, 932), QSize(1600, 1000), QSize(880, 600)}); }
    void profileGlowsBlendInLowBands() {
        QFETCH(QSize, size);
        PausedProfile s(size);
        QVERIFY(QTest::qWaitForWindowExposed(&s.window));
        MySpaceSkin* skin = s.skin;
        QVERIFY(skin);
        const int paints = skin->backgroundPaints();
        for (int i = 0; i < 100; ++i) {
            s.clock.step(MySpaceSkin::kStepMs);
            QCoreApplication::processEvents();
        }
        QVERIFY(skin->backgroundPaints() > paints + 50);
        QVERIFY(skin->tallestGlowBlit() > 0);
        QVERIFY2(skin->tallestGlowBlit() <= 64, qPrintable(QString::number(skin->tallestGlowBlit())));
        // The sparkles' sprites were laid at their places (the smooth
        // scaling done) once for this size, not on every step.
        QCOMPARE(skin->sparklePlacings(), MySpaceSkin::kSparkles);
        QVERIFY(skin_record::shownAgainstFresh(s.window) <= 2);
    }

    // A step works out no region while the picture, the panel and the tab
    // strip stay where they are; a new layout works them out again, and the
    // steps after it still spare the panel.
    void profileStepsKeepTheirRegions() {
        PausedProfile s(QSize(430, 932));
        QVERIFY(QTest::qWaitForWindowExposed(&s.window));
        QVERIFY(s.skin);
        s.steps(5);
        const int made = s.skin->opaqueRegionsMade();
        QVERIFY(made > 0);
        s.steps(100);
        QCOMPARE(s.skin->opaqueRegionsMade(), made);
        s.window.resize(430, 640);
        s.view->setGeometry(s.window.rect());
        QCoreApplication::processEvents();
        s.steps(20);
        QVERIFY(s.skin->opaqueRegionsMade() > made);
        QWidget* box = s.skin->findChild<QWidget*>(QStringLiteral("mysPanel"));
        QVERIFY(box);
        QVERIFY(!s.skin->lastTickRegion().intersects(box->geometry().adjusted(0, 1, 0, 0)));
        QVERIFY(skin_record::shownAgainstFresh(s.window) <= 2);
    }

    // The cover's three twinkling stars are laid at their places once per
    // size (the smooth scaling between pixels done then) and blitted
    // unscaled at each step; a new size lays them again, and what shows
    // stays a fresh drawing.
    void profileCoverStarsLaidOncePerSize() {
        PausedProfile s(QSize(430, 932));
        QVERIFY(QTest::qWaitForWindowExposed(&s.window));
        QVERIFY(s.skin);
        s.steps(3);
        const int placed = s.skin->coverStarPlacings();
        QCOMPARE(placed, 3);
        const int paints = s.skin->animatedPaints();
        s.steps(100);
        QVERIFY(s.skin->animatedPaints() > paints + 50);
        QCOMPARE(s.skin->coverStarPlacings(), placed);
        QVERIFY(skin_record::shownAgainstFresh(s.window) <= 2);
        s.window.resize(880, 600);
        s.view->setGeometry(s.window.rect());
        s.view->setData(s.rec.data, SkinFlags::forWindow(s.window.size()));
        QCoreApplication::processEvents();
        s.steps(20);
        QCOMPARE(s.skin->coverStarPlacings(), placed + 3);
        QVERIFY(skin_record::shownAgainstFresh(s.window) <= 2);
    }

    // Each glow's levels are kept as pictures; the blurred sprites they
    // are drawn from are not kept besides (at 1600 x 1000 they were about
    // 20 MB more than the pictures), and what shows stays a fresh drawing.
    void profileGlowLevelsKeepNoSprites() {
        PausedProfile s(QSize(1600, 1000));
        QVERIFY(QTest::qWaitForWindowExposed(&s.window));
        QVERIFY(s.skin);
        const qint64 before = skin_sprites::keptBytes();
        s.steps(2 * int(2 * MySpaceSkin::kPulseMs / MySpaceSkin::kStepMs));
        QVERIFY(s.skin->coverGlowPictures() > 10);
        const qint64 grown = skin_sprites::keptBytes() - before;
        QVERIFY2(grown < 1024 * 1024, qPrintable(QString::number(grown)));
        QVERIFY(skin_record::shownAgainstFresh(s.window) <= 2);
    }

    // A new song lays the page out again but moves no glow: the glows keep
    // their pictures (nothing is blurred again); a new size makes new ones.
    void profileNewSongKeepsTheGlowPictures() {
        PausedProfile s(QSize(430, 932));
        QVERIFY(QTest::qWaitForWindowExposed(&s.window));
        QVERIFY(s.skin);
        s.steps(int(2 * MySpaceSkin::kPulseMs / MySpaceSkin::kStepMs));
        const int pictures = s.skin->glowPictures();
        QVERIFY(s.skin->coverGlowPictures() > 10);
        const int drawn = s.skin->glowPicturesDrawn();
        // Another song whose texts take the same rows.
        s.rec.data.song = fixtureSong(QStringLiteral("78"));
        s.view->setData(s.rec.data, SkinFlags::forWindow(s.window.size()));
        QCoreApplication::processEvents();
        s.steps(int(2 * MySpaceSkin::kPulseMs / MySpaceSkin::kStepMs));
        QCOMPARE(s.skin->glowPictures(), pictures);
        QCOMPARE(s.skin->glowPicturesDrawn(), drawn);
        QVERIFY(skin_record::shownAgainstFresh(s.window) <= 2);
        s.window.resize(430, 640);
        s.view->setGeometry(s.window.rect());
        s.view->setData(s.rec.data, SkinFlags::forWindow(s.window.size()));
        QCoreApplication::processEvents();
        s.steps(3);
        QVERIFY(s.skin->coverGlowPictures() < 5);
        QVERIFY(skin_record::shownAgainstFresh(s.window) <= 2);
    }

    // Tab walks the page in its reading order: the window keys, the cover's
    // keys, the transport row, the tabs.
    void profileTabOrder_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("430x932") << QSize(430, 932);
        QTest::newRow("880x600") << QSize(880, 600);
    }
    void profileTabOrder() {
        QFETCH(QSize, size);
        Shown s(PlayerSkin::mys, size);
        QVERIFY(QTest::qWaitForWindowExposed(&s.window));
        QStringList order;
        QWidget* w = s.view;
        do {
            w = w->nextInFocusChain();
            if (s.view->isAncestorOf(w) && w->isVisible() && (w->focusPolicy() & Qt::TabFocus)) order << w->accessibleName();
        } while (w != s.view);
        QCOMPARE(order.join(QStringLiteral(" | ")), QStringLiteral("Minimizar | Cerrar | GIF aleatorio | Mostrar la portada | Quitar de Me gusta | Aleatorio | Anterior | Pausar | "
                                                                    "Siguiente canción | Repetir | Volumen | Siguiente | Historial | Letra"));
    }

    // The title: one line in the bar, at most two in the song block; a song
    // without album and artists shows the title alone.
    void profileTexts() {
        Shown s(PlayerSkin::mys, QSize(430, 932));
        auto* skin = qobject_cast<MySpaceSkin*>(s.view);
        QCOMPARE(skin->headerTitle()->shownLines().size(), 1);
        QVERIFY(skin->headerTitle()->shownLines().first().endsWith(QStringLiteral("…")));
        QVERIFY(skin->titleText()->shownLines().size() <= 2);
        QVERIFY(skin->albumText()->isVisible());
        QVERIFY(skin->albumText()->text().startsWith(QStringLiteral("♪ ")));
        QVERIFY(skin->artistsLine());
        PlayerSkinData d = s.rec.data;
        d.song = fixtureSong(QStringLiteral("9"), false, false, QStringLiteral("<b>Corto</b>"));
        s.view->setData(d, SkinFlags::forWindow(QSize(430, 932)));
        QVERIFY(!skin->albumText()->isVisible());
        QVERIFY(!skin->artistsLine());
        // Outside text is plain: the markup shows as typed.
        QCOMPARE(skin->titleText()->shownLines(), QStringList{QStringLiteral("<b>Corto</b>")});
        // Without a GIF source the picture area stays empty.
        d.gifUrl = QStringLiteral("https://example.invalid/x.gif");
        s.view->setData(d, SkinFlags::forWindow(QSize(430, 932)));
        QVERIFY(!skin->coverWidget());
    }

    // ---- Castle hall ----------------------------------------------------

    // The light band sweeps back and forth until the first song change,
    // then once per song whose title or artist list differs, resting at 1.
    void hallLightBand() {
        Shown s(PlayerSkin::medieval, QSize(430, 932));
        auto* skin = qobject_cast<MysticSkin*>(s.view);
        QVERIFY(!skin->pulseSweeping());
        s.clock.step(850);
        QCOMPARE(skin->pulseValue(), 0.5);
        s.clock.step(850 + 1700);
        QCOMPARE(skin->pulseValue(), 0.0);
        // Same title and artists under another id: no sweep.
        PlayerSkinData d = s.rec.data;
        d.song = fixtureSong(QStringLiteral("78"));
        s.view->setData(d, {});
        QVERIFY(!skin->pulseSweeping());
        // The artist list alone changes: one sweep from 0.
        d.song = fixtureSong(QStringLiteral("79"), false);
        s.view->setData(d, {});
        QVERIFY(skin->pulseSweeping());
        QCOMPARE(skin->pulseValue(), 0.0);
        s.clock.step(850);
        QCOMPARE(skin->pulseValue(), 0.5);
        s.clock.step(5000);
        QCOMPARE(skin->pulseValue(), 1.0);
        QCOMPARE(MysticSkin::songKey(*fixtureSong(QStringLiteral("1"))), MysticSkin::songKey(*fixtureSong(QStringLiteral("2"))));
        QVERIFY(MysticSkin::songKey(*fixtureSong(QStringLiteral("1"))) != MysticSkin::songKey(*fixtureSong(QStringLiteral("1"), false)));
    }
    void hallCompact_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("compact");
        QTest::newRow("759") << QSize(430, 759) << true;
        QTest::newRow("760") << QSize(430, 760) << false;
        QTest::newRow("932") << QSize(430, 932) << false;
        QTest::newRow("landscape low") << QSize(880, 600) << false;
    }
    void hallCompact() {
        QFETCH(QSize, size);
        QFETCH(bool, compact);
        Shown s(PlayerSkin::medieval, size);
        QCOMPARE(qobject_cast<MysticSkin*>(s.view)->compactLayout(), compact);
        QCOMPARE(MysticSkin::compactFor(size.height(), size.width() > size.height()), compact);
    }
    void hallNumbers() {
        QCOMPARE(MysticSkin::portraitArtwork(430), QSizeF(200, 204));
        QCOMPARE(MysticSkin::portraitArtwork(150), QSizeF(120, 140));
        QCOMPARE(MysticSkin::landscapeArtwork(600), QSizeF(292.32, 348));
        QCOMPARE(MysticSkin::landscapePanel(880), 340.0);
        QCOMPARE(MysticSkin::landscapePanel(1600), 520.0);
    }
    // Embers: at progress 0 ember 0 sits on the bottom edge at opacity 0.22
    // and ember 22 halfway up at 0.11.
    void hallEmbers() {
        const auto e0 = MysticSkin::ember(0, 0, 400, 1000);
        QCOMPARE(e0.centre.y(), 1000.0);
        QCOMPARE(e0.alpha, 56);
        QCOMPARE(e0.radius, 1.2);
        const auto e22 = MysticSkin::ember(22, 0, 400, 1000);
        QCOMPARE(e22.centre.y(), 1000 - 475.0);
        QCOMPARE(e22.alpha, 28);
        QVERIFY(std::abs(MysticSkin::ember(4, 0, 400, 1000).radius - 2.6) < 1e-9);
        QVERIFY(MysticSkin::ember(0, 0.999, 400, 1000).alpha <= 1);
    }
    // The hall's clock wakes at the embers' step, not the frame rate: at
    // that interval nearly every tick moves something and repaints.
    void hallClockAtItsStep_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("430 x 932") << QSize(430, 932);
        QTest::newRow("1600 x 1000") << QSize(1600, 1000);
    }
    void hallClockAtItsStep() {
        QFETCH(QSize, size);
        Shown s(PlayerSkin::medieval, size);
        QVERIFY(QTest::qWaitForWindowExposed(&s.window));
        QCOMPARE(s.clock.intervalMs(), MysticSkin::kStepMs);
        QVERIFY(MysticSkin::kStepMs <= MysticSkin::kEmbersMs / 150);
        QCoreApplication::processEvents();
        int idle = 0;
        for (int i = 0; i < 30; ++i) {
            const int before = animatedPaintsOf(s.view);
            s.clock.step(s.clock.intervalMs());
            QCoreApplication::processEvents();
            idle += animatedPaintsOf(s.view) == before ? 1 : 0;
        }
        QVERIFY2(idle <= 2, qPrintable(QString::number(idle)));
    }

    // Paused, the hall's embers climb and its fire flickers on every step.
    // An ember is copied from a small picture made once per size and
    // eighth of a pixel of place, each torch's and frame glow's look from
    // one picture per fire level, and a new fire level repaints only the
    // pixels it changes, not the glows' whole boxes: over a second run no
    // picture is made and no step's region worked out again, the
    // background repaints less than half the torches' boxes a step, and
    // what shows stays a fresh drawing.
    void hallStepsCopyEmbersAndGlows_data() { memberAndSizeRows({PlayerSkin::medieval}); }
    void hallStepsCopyEmbersAndGlows() {
        QFETCH(QSize, size);
        Shown s(PlayerSkin::medieval, size);
        s.pause();
        QVERIFY(QTest::qWaitForWindowExposed(&s.window));
        auto* hall = qobject_cast<MysticSkin*>(s.view);
        QVERIFY(hall);
        QWidget* background = s.view->findChild<QWidget*>(QStringLiteral("mysticBackground"));
        QVERIFY(background);
        const int steps = int(MysticSkin::kEmbersMs / MysticSkin::kStepMs) + 1;
        const auto run = [&] {
            for (int i = 0; i < steps; ++i) {
                s.clock.step(MysticSkin::kStepMs);
                QCoreApplication::processEvents();
            }
        };
        run();
        const int embers = MysticSkin::emberPictures(), glows = hall->glowPictures();
        // Each step's region of the embers, the same at every run, is
        // worked out once.
        const int regions = MysticSkin::emberStepsWorkedOut();
        QVERIFY(regions > 0);
        QVERIFY2(embers > 0 && glows > 0, qPrintable(QStringLiteral("%1 %2").arg(embers).arg(glows)));
        // Two torches and two frame glows, eight fire levels each.
        QVERIFY2(glows <= 4 * 8, qPrintable(QString::number(glows)));
        struct Area : QObject {
            qint64 pixels = 0;
            bool eventFilter(QObject*, QEvent* e) override {
                if (e->type() == QEvent::Paint)
                    for (const QRect& r : static_cast<QPaintEvent*>(e)->region()) pixels += qint64(r.width()) * r.height();
                return false;
            }
        } area;
        background->installEventFilter(&area);
        run();
        background->removeEventFilter(&area);
        QCOMPARE(MysticSkin::emberPictures(), embers);
        QCOMPARE(hall->glowPictures(), glows);
        QCOMPARE(MysticSkin::emberStepsWorkedOut(), regions);
        const int torch = 2 * (58 + skin_sprites::pad(26));
        qint64 boxes = 0;
        for (double fx : {0.12, 0.88}) {
            const QRect box = QRect(int(fx * background->width()) - torch / 2, 0, torch, torch) & background->rect();
            boxes += qint64(box.width()) * box.height();
        }
        QVERIFY2(area.pixels / steps < boxes / 2, qPrintable(QStringLiteral("%1 of %2").arg(area.pixels / steps).arg(boxes)));
        QVERIFY2(skin_record::shownAgainstFresh(s.window) <= 6, qPrintable(QString::number(skin_record::shownAgainstFresh(s.window))));
    }

    // The cat café's stickers bob and change frame under the cards: each
    // frame is scaled and faded to its sticker once, and the café's glow is
    // laid on its picture once per size, the status and the cover's glow
    // once per step of their pulse, so the steps copy pictures. Over a
    // second bob no picture is made, and what shows stays a fresh drawing.
    void catStepsCopyStickersAndGlow_data() { memberAndSizeRows({PlayerSkin::gatos}); }
    void catStepsCopyStickersAndGlow() {
        QFETCH(QSize, size);
        Shown s(PlayerSkin::gatos, size);
        s.pause();
        QVERIFY(QTest::qWaitForWindowExposed(&s.window));
        auto* cat = qobject_cast<CatPawSkin*>(s.view);
        QVERIFY(cat && cat->stickersShown() == CatPawSkin::kStickers);
        const int before = CatPawSkin::stickerPictures();
        const auto bob = [&] {
            for (int ms = 0; ms < 2 * int(CatPawSkin::kCuteMs); ms += SkinClock::kFrameMs) {
                s.clock.step(SkinClock::kFrameMs);
                QCoreApplication::processEvents();
            }
        };
        bob();
        const int stickers = CatPawSkin::stickerPictures(), renders = CatPawSkin::cafeRenders();
        // The header's status (24 scales) and the cover's glow (16 levels)
        // pulse too: each step of theirs is drawn once, then copied.
        const int looks = CatPawSkin::movingLooksMade();
        QVERIFY(renders > 0);
        // Six stickers of twelve frames at most (one under a card shows none).
        QVERIFY2(stickers > before && stickers - before <= 12 * CatPawSkin::kStickers, qPrintable(QString::number(stickers - before)));
        const int repaints = cat->stickerRepaints();
        bob();
        QVERIFY(cat->stickerRepaints() > repaints + 30);
        QCOMPARE(CatPawSkin::stickerPictures(), stickers);
        QCOMPARE(CatPawSkin::cafeRenders(), renders);
        QCOMPARE(CatPawSkin::movingLooksMade(), looks);
        // Under the nearly opaque cards the steps leave a few levels of the
        // stickers out, as before.
        QVERIFY2(skin_record::shownAgainstFresh(s.window) <= 6, qPrintable(QString::number(skin_record::shownAgainstFresh(s.window))));
    }

    // The cat café's clock wakes at its stickers' step, not the frame
    // rate: at that interval nearly every tick moves something, and no
    // sticker moves more than a pixel or a frame between two ticks.
    void catClockAtItsStep_data() { hallClockAtItsStep_data(); }
    void catClockAtItsStep() {
        QFETCH(QSize, size);
        Shown s(PlayerSkin::gatos, size);
        s.pause();
        QVERIFY(QTest::qWaitForWindowExposed(&s.window));
        auto* cat = qobject_cast<CatPawSkin*>(s.view);
        QVERIFY(cat);
        QCOMPARE(s.clock.intervalMs(), CatPawSkin::kStepMs);
        QCoreApplication::processEvents();
        int idle = 0;
        for (int i = 0; i < 40; ++i) {
            const int before = animatedPaintsOf(s.view);
            const double v = cat->cuteValue();
            s.clock.step(s.clock.intervalMs());
            QCoreApplication::processEvents();
            idle += animatedPaintsOf(s.view) == before ? 1 : 0;
            for (const auto& sticker : cat->stickers())
                QVERIFY(std::abs(CatPawSkin::stickerTop(sticker, cat->cuteValue(), s.view->height()) -
                                 CatPawSkin::stickerTop(sticker, v, s.view->height())) <= 1.0);
        }
        QVERIFY2(idle <= 8, qPrintable(QString::number(idle)));
        for (int i = 0; i < CatPawSkin::kStickers; ++i)
            QVERIFY(cat->stickerFrameCount(i) < 2 || CatPawSkin::kStepMs * 2 <= CatPawSkin::readSticker(CatPawSkin::stickerPath(cat->stickers()[i].gif)).endsMs.first());
    }

    // The embers and the fire repaint the plaques, the pills and the tab
    // panel's box over them on every step; those copy a look drawn once
    // per size.
    void hallStillLooksDrawnOnce_data() { hallClockAtItsStep_data(); }
    void hallStillLooksDrawnOnce() {
        QFETCH(QSize, size);
        Shown s(PlayerSkin::medieval, size);
        QVERIFY(QTest::qWaitForWindowExposed(&s.window));
        QCoreApplication::processEvents();
        const int renders = MysticSkin::lookRenders();
        QVERIFY(renders > 0);
        const int paints = animatedPaintsOf(s.view);
        for (int i = 0; i < 45; ++i) {
            s.clock.step(s.clock.intervalMs());
            QCoreApplication::processEvents();
        }
        for (int i = 0; i < 3; ++i) s.view->grab();
        QVERIFY(animatedPaintsOf(s.view) > paints + 30);
        QCOMPARE(MysticSkin::lookRenders(), renders);
    }

    // With the wall picture missing the painted wall takes its place: the
    // same wall for the same size, blocks past every edge.
    void hallWall() {
        QTemporaryDir dir;
        MysticSkin::setWallPicturePathForTests(dir.filePath(QStringLiteral("none.jpg")));
        {
            Shown s(PlayerSkin::medieval, QSize(430, 932));
            QVERIFY(QTest::qWaitForWindowExposed(&s.window));
            QVERIFY(!s.view->grab().isNull());
            QVERIFY(!qobject_cast<MysticSkin*>(s.view)->wallPictureShown());
        }
        int blocks = 0;
        const QImage a = MysticSkin::stoneWall(QSize(430, 300), &blocks);
        QCOMPARE(a, MysticSkin::stoneWall(QSize(430, 300)));
        // Rows at 0, 46, ... < 346 (8 rows); odd rows from 0, even from -45,
        // in steps of 88 below 520.
        QCOMPARE(blocks, 4 * 6 + 4 * 7);
        QVERIFY(QColor(a.pixel(0, 0)) != QColor(0x0A, 0x09, 0x08));
        // A picture that exists is shown instead.
        QImage pic(64, 64, QImage::Format_RGB32);
        pic.fill(Qt::darkGray);
        const QString path = dir.filePath(QStringLiteral("wall.jpg"));
        QVERIFY(pic.save(path));
        MysticSkin::setWallPicturePathForTests(path);
        Shown s(PlayerSkin::medieval, QSize(430, 932));
        QVERIFY(QTest::qWaitForWindowExposed(&s.window));
        QVERIFY(qobject_cast<MysticSkin*>(s.view)->wallPictureShown());
    }
    // The bundled pictures: the wall and the café with its six animated
    // stickers show, and the grab is not the fallback's; with the pictures
    // gone the fallbacks come back.
    void bundledPictures_data() {
        QTest::addColumn<PlayerSkin>("member");
        QTest::addColumn<QSize>("size");
        for (PlayerSkin m : {PlayerSkin::medieval, PlayerSkin::gatos})
            for (QSize sz : {QSize(430, 932), QSize(880, 600)})
                QTest::newRow(qPrintable(QStringLiteral("%1 %2x%3").arg(player_skins::memberName(m)).arg(sz.width()).arg(sz.height())))
                    << m << sz;
    }
    void bundledPictures() {
        QFETCH(PlayerSkin, member);
        QFETCH(QSize, size);
        auto shot = [&](bool pictures) {
            Shown s(member, size);
            if (!QTest::qWaitForWindowExposed(&s.window)) return QImage();
            QCoreApplication::processEvents();
            const QImage grab = s.view->grab().toImage();
            if (auto* hall = qobject_cast<MysticSkin*>(s.view)) {
                if (hall->wallPictureShown() != pictures) return QImage();
            } else if (auto* cat = qobject_cast<CatPawSkin*>(s.view)) {
                if (cat->stickersShown() != (pictures ? CatPawSkin::kStickers : 0)) return QImage();
                for (int i = 0; pictures && i < CatPawSkin::kStickers; ++i)
                    if (cat->stickerFrameCount(i) < 2) return QImage();
            }
            return grab;
        };
        const QImage with = shot(true);
        QVERIFY(!with.isNull());
        QTemporaryDir dir;
        MysticSkin::setWallPicturePathForTests(dir.filePath(QStringLiteral("none.jpg")));
        CatPawSkin::setPictureFolderForTests(dir.path());
        const QImage without = shot(false);
        QVERIFY(!without.isNull());
        // Cards and windows cover much of the screen; what shows of the
        // backdrop must differ from the fallback's.
        const double share = grab_contrast::differingShare(with, without);
        QVERIFY2(share > 0.01, qPrintable(QString::number(share)));
    }
    // The stickers are animated GIFs the toolkit plays; the skin steps
    // their frames on its clock (150 ms a frame, looping) and, with the
    // clock standing (effects off), keeps each on its first frame.
    void catStickerFrames() {
        for (int gif = 1; gif <= CatPawSkin::kStickers; ++gif) {
            QMovie movie(CatPawSkin::stickerPath(gif));
            QVERIFY(movie.isValid());
            QCOMPARE(movie.frameCount(), 12);
        }
        QCOMPARE(CatPawSkin::stickerFrame({100, 200, 300}, 0), 0);
        QCOMPARE(CatPawSkin::stickerFrame({100, 200, 300}, 99), 0);
        QCOMPARE(CatPawSkin::stickerFrame({100, 200, 300}, 100), 1);
        QCOMPARE(CatPawSkin::stickerFrame({100, 200, 300}, 299), 2);
        QCOMPARE(CatPawSkin::stickerFrame({100, 200, 300}, 300), 0);
        QCOMPARE(CatPawSkin::stickerFrame({100}, 450), 0);
        QCOMPARE(CatPawSkin::stickerFrame({}, 450), 0);
        {
            Shown on(PlayerSkin::gatos, QSize(430, 932));
            QVERIFY(QTest::qWaitForWindowExposed(&on.window));
            auto* cat = qobject_cast<CatPawSkin*>(on.view);
            QCOMPARE(cat->stickerFrameShown(0), 0);
            on.clock.step(150);
            for (int i = 0; i < CatPawSkin::kStickers; ++i) QCOMPARE(cat->stickerFrameShown(i), 1);
            on.clock.step(1500);
            QCOMPARE(cat->stickerFrameShown(0), 11);
            on.clock.step(150);
            QCOMPARE(cat->stickerFrameShown(0), 0);
        }
        // A tick that moves no sticker by a whole pixel and changes no
        // frame repaints nothing of the café.
        {
            Shown on(PlayerSkin::gatos, QSize(430, 932));
            QVERIFY(QTest::qWaitForWindowExposed(&on.window));
            auto* cat = qobject_cast<CatPawSkin*>(on.view);
            const int before = cat->stickerRepaints();
            on.clock.step(1);
            QCOMPARE(cat->stickerRepaints(), before);
            on.clock.step(150);
            QCOMPARE(cat->stickerRepaints(), before + 1);
        }
        Shown off(PlayerSkin::gatos, QSize(430, 932), false);
        QVERIFY(QTest::qWaitForWindowExposed(&off.window));
        auto* cat = qobject_cast<CatPawSkin*>(off.view);
        off.clock.step(500);
        for (int i = 0; i < CatPawSkin::kStickers; ++i) QCOMPARE(cat->stickerFrameShown(i), 0);
    }
    // The favourite shield: red and lit while favourite, iron otherwise.
    void hallFavouriteShield_data() {
        QTest::addColumn<bool>("favorite");
        QTest::newRow("favourite") << true;
        QTest::newRow("not") << false;
    }
    void hallFavouriteShield() {
        QFETCH(bool, favorite);
        FakeRecord rec;
        rec.data.isFavorite = favorite;
        QWidget w;
        MysticSkin skin(rec.data, false, &w);
        auto* heart = qobject_cast<SkinPaintedButton*>(skin.control(QStringLiteral("favorite")));
        QVERIFY(heart);
        QCOMPARE(heart->active(), favorite);
        QCOMPARE(heart->glyph(), favorite ? QStringLiteral("heart") : QStringLiteral("heart-outline"));
        QCOMPARE(heart->glyphColor().rgba(), favorite ? 0xFFFFE0C2 : 0xFFE3C17D);
        // The shuffle shield never shows the shuffle state.
        auto* shuffle = qobject_cast<SkinPaintedButton*>(skin.control(QStringLiteral("shuffle")));
        PlayerSkinData d = rec.data;
        d.isShuffle = true;
        skin.setData(d, {});
        QVERIFY(!shuffle->active());
        QCOMPARE(shuffle->glyphColor().rgba(), 0xFFE3C17D);
    }

    // ---- Cat café ---------------------------------------------------------

    void catStickers_data() {
        QTest::addColumn<int>("i");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        QTest::addColumn<double>("size");
        QTest::addColumn<double>("opacity");
        QTest::addColumn<double>("amplitude");
        QTest::newRow("0") << 0 << 0.64982 << 0.46261 << 86.107 << 0.1974 << 4.323;
        QTest::newRow("1") << 1 << 0.65117 << 0.79539 << 81.275 << 0.2319 << 11.494;
        QTest::newRow("2") << 2 << 0.34207 << 0.24557 << 76.116 << 0.1523 << 4.201;
        QTest::newRow("3") << 3 << 0.02317 << 0.75788 << 75.894 << 0.2286 << 4.524;
        QTest::newRow("4") << 4 << 0.76659 << 0.71034 << 72.633 << 0.1922 << 5.334;
        QTest::newRow("5") << 5 << 0.77525 << 0.62021 << 61.799 << 0.1991 << 6.863;
    }
    // Seed 12 gives the same six stickers on every opening.
    void catStickers() {
        QFETCH(int, i);
        QFETCH(double, x);
        QFETCH(double, y);
        QFETCH(double, size);
        QFETCH(double, opacity);
        QFETCH(double, amplitude);
        FakeRecord rec;
        QWidget w;
        CatPawSkin skin(rec.data, false, false, &w);
        const auto& s = skin.stickers()[i];
        QCOMPARE(s.gif, i + 1);
        QVERIFY(std::abs(s.x - x) < 5e-6);
        QVERIFY(std::abs(s.y - y) < 5e-6);
        QVERIFY(std::abs(s.size - size) < 5e-4);
        QVERIFY(std::abs(s.opacity - opacity) < 5e-5);
        QVERIFY(std::abs(s.amplitude - amplitude) < 5e-4);
        QCOMPARE(CatPawSkin::stickerPath(s.gif), QStringLiteral(":/skins/gatos/imagenes/gato_%1.gif").arg(i + 1));
    }
    // Each sticker bobs through one sine period per run of the phase,
    // staggered by 8·x radians.
    void catBobbing_data() {
        QTest::addColumn<double>("v");
        QTest::newRow("0") << 0.0;
        QTest::newRow("quarter") << 0.25;
        QTest::newRow("half") << 0.5;
        QTest::newRow("1") << 1.0;
    }
    void catBobbing() {
        QFETCH(double, v);
        CatPawSkin::Random r(12);
        const auto list = CatPawSkin::makeStickers(r);
        for (const auto& s : list) {
            const double want = s.y * 900 + s.amplitude * std::sin(2 * M_PI * v + 8 * s.x);
            QVERIFY(std::abs(CatPawSkin::stickerTop(s, v, 900) - want) < 1e-9);
        }
        // The clock's phase runs 0 → 1 in 3.6 s and back.
        QCOMPARE(skin_sprites::pingPong(1800, CatPawSkin::kCuteMs), 0.5);
        QCOMPARE(skin_sprites::pingPong(3600, CatPawSkin::kCuteMs), 1.0);
        QCOMPARE(skin_sprites::pingPong(5400, CatPawSkin::kCuteMs), 0.5);
    }
    // The rounded face is bundled and every text of the skin uses it.
    void catFont() {
        QCOMPARE(CatPawSkin::fontFamily(), QStringLiteral("Fredoka"));
        FakeRecord rec;
        QWidget w;
        CatPawSkin skin(rec.data, false, false, &w);
        QCOMPARE(skin.titleText()->shownLines().isEmpty(), false);
        TextStyle st;
        st.family = CatPawSkin::fontFamily();
        st.weight = 900;
        QCOMPARE(QFontInfo(st.font()).family(), QStringLiteral("Fredoka"));
    }
    // Missing sticker pictures and café picture: nothing crashes, the
    // stickers are left out and the rest still moves.
    void catMissingPictures() {
        QTemporaryDir dir;
        CatPawSkin::setPictureFolderForTests(dir.path());
        Shown s(PlayerSkin::gatos, QSize(430, 932));
        QVERIFY(QTest::qWaitForWindowExposed(&s.window));
        auto* skin = qobject_cast<CatPawSkin*>(s.view);
        QCOMPARE(skin->stickersShown(), 0);
        s.clock.step(900);
        QVERIFY(!s.view->grab().isNull());
        QVERIFY(skin->statusScale() > 1.0);
        // With the pictures there, they show.
        QDir().mkpath(dir.filePath(QStringLiteral("imagenes")));
        QImage cat(16, 16, QImage::Format_ARGB32);
        cat.fill(Qt::white);
        for (int i = 1; i <= 6; ++i) QVERIFY(cat.save(dir.filePath(QStringLiteral("imagenes/gato_%1.gif").arg(i)), "PNG"));
        Shown t(PlayerSkin::gatos, QSize(430, 932));
        QCOMPARE(qobject_cast<CatPawSkin*>(t.view)->stickersShown(), 6);
    }
    void catNumbers() {
        QCOMPARE(CatPawSkin::portraitCover(900, false), 210.0);
        QCOMPARE(CatPawSkin::portraitCover(700, false), 178.5);
        QCOMPARE(CatPawSkin::portraitCover(600, true), 129.0);
        QCOMPARE(CatPawSkin::portraitCover(400, true), 108.0);
        QCOMPARE(CatPawSkin::landscapeCover(500), 265.0);
        QCOMPARE(CatPawSkin::landscapeCover(200), 132.0);
        QCOMPARE(CatPawSkin::landscapePanel(700), 330.0);
        QCOMPARE(CatPawSkin::landscapePanel(1400), 500.0);
        // The wallpaper: a box at most 20 high or 18 wide gets no paws, one at
        // most 62 high or 56 wide no hearts.
        QCOMPARE(CatPawSkin::wallpaperPaws(QSizeF(200, 20)).size(), 0);
        QCOMPARE(CatPawSkin::wallpaperPaws(QSizeF(18, 200)).size(), 0);
        QCOMPARE(CatPawSkin::wallpaperPaws(QSizeF(19, 21)).size(), 1);
        QCOMPARE(CatPawSkin::wallpaperHearts(QSizeF(200, 62)).size(), 0);
        QCOMPARE(CatPawSkin::wallpaperHearts(QSizeF(56, 200)).size(), 0);
        QCOMPARE(CatPawSkin::wallpaperHearts(QSizeF(57, 63)).size(), 1);
    }
    // Normal and compact forms; the header status and play glow.
    void catForms() {
        {
            Shown s(PlayerSkin::gatos, QSize(430, 600));
            auto* skin = qobject_cast<CatPawSkin*>(s.view);
            QVERIFY(skin->compactLayout());
            QVERIFY(!skin->kawaiiPill()->isVisible());
            QVERIFY(!skin->sparkleIcon()->isVisible());
            QVERIFY(!skin->albumText()->isVisible());
            QCOMPARE(skin->titleText()->shownLines().size(), 1);
            // The formula's 129, less what the panel below needs to keep rows.
            QVERIFY2(skin->coverSize() >= 64 && skin->coverSize() <= 129, qPrintable(QString::number(skin->coverSize())));
        }
        {
            // The header keeps every pill that fits, in every form.
            Shown s(PlayerSkin::gatos, QSize(880, 600));
            auto* skin = qobject_cast<CatPawSkin*>(s.view);
            QVERIFY(skin->badge()->isVisible());
            QVERIFY(skin->cafePill()->isVisible());
            QVERIFY(skin->kawaiiPill()->isVisible());
        }
        Shown s(PlayerSkin::gatos, QSize(1280, 720));
        auto* skin = qobject_cast<CatPawSkin*>(s.view);
        QVERIFY(!skin->compactLayout());
        QVERIFY(skin->badge()->isVisible());
        QVERIFY(skin->kawaiiPill()->isVisible());
        QVERIFY(skin->sparkleIcon()->isVisible());
        QVERIFY(skin->albumText()->isVisible());
        QVERIFY(skin->albumText()->text().startsWith(QStringLiteral("♡ ")));
        QCOMPARE(skin->statusText()->text(), QStringLiteral("NYA~"));
        s.clock.step(1800);
        QVERIFY(std::abs(skin->playGlow() - (0.2 + 0.16 * skin_sprites::quantise(0.5))) < 1e-9);
        PlayerSkinData d = s.rec.data;
        d.isPlaying = false;
        d.song = fixtureSong(QStringLiteral("5"), false, true);
        d.song->album = QStringLiteral("   ");
        s.view->setData(d, SkinFlags::forWindow(QSize(1280, 720)));
        QCOMPARE(skin->statusText()->text(), QStringLiteral("PAUSE"));
        QCOMPARE(skin->playGlow(), 0.14);
        QVERIFY(!skin->albumText()->isVisible());
        QVERIFY(!skin->artistsLine());
        // Repeat on lights its key; off leaves it idle in the key's muted
        // plum (the shared pale white would vanish on the white key).
        auto* repeat = qobject_cast<SkinPaintedButton*>(skin->control(QStringLiteral("repeat")));
        QVERIFY(repeat->active());
        d.repeatMode = RepeatMode::none;
        s.view->setData(d, SkinFlags::forWindow(QSize(1280, 720)));
        QVERIFY(!repeat->active());
        QCOMPARE(repeat->glyphColor(), QColor::fromRgba(0xFF7D5E82));
    }
};

QTEST_MAIN(TestPlayerSkinsHall)
#include "tst_player_skins_hall.moc"
