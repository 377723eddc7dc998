/*
 * Opens the mini player window mode on a navigator and checks what it shows, what it stores and
 * what it asks of the window manager. A recording window manager takes the place of the real one
 * and keeps each request as text, such as "setSize 350x120", so shapes are compared as strings in
 * call order. A test first stores the style it wants, then builds a rig, opens the mode and waits
 * for the window to turn up in the widget tree. Preferences, playback, favourites and the layout
 * mode are process-wide, so init() resets the environment and starts a song before each row. What
 * the user meets is read from the accessible tree and from grabbed pixels.
 */
#include "core/app_frame.h"
#include "services/app_api_config.h"
#include "core/navigator.h"
#include "core/service_registry.h"
#include "platform/detach.h"
#include "platform/preferences_store.h"
#include "reproductores/mini_player_window.h"
#include "reproductores/playback_controller.h"
#include "screens/tessu_music_app.h"
#include "widgets/custom_title_bar.h"
#include "services/liquid_glass_controller.h"
#include "servicios/settings_notifier.h"
#include "support/playback_fixtures.h"
#include "support/playback_rig.h"
#include "support/recording_window_manager.h"
#include "support/test_env.h"
#include "theme/app_color_notifier.h"

#include "services/favorites_service.h"
#include "theme/app_icons.h"
#include "services/window_layout_mode_controller.h"
#include "widgets/glass_backdrop.h"
#include "support/event_barrier.h"

#include <QAccessible>
#include <QTemporaryDir>
#include <QLabel>
#include <QToolButton>
#include <QtTest>

namespace {
// A frame with the services the mode needs. The frame is declared last and so destroyed first,
// while the registry and the window manager it refers to still exist.
struct WindowRig {
    ServiceRegistry registry;
    std::shared_ptr<RecordingWindowManager> windows = std::make_shared<RecordingWindowManager>();
    std::unique_ptr<AppFrame> frame;
    WindowRig() {
        registry.addInstance(std::make_shared<SettingsNotifier>());
        registry.addInstance(std::make_shared<LiquidGlassController>(false));
        registry.addInstance(std::make_shared<AppColorNotifier>());
        // Registered under the base type, so code that asks for the desktop window manager gets
        // the recorder, while the rig keeps the concrete type to read its calls.
        registry.addInstance<DesktopWindowManager>(windows);
        frame = std::make_unique<AppFrame>();
        registry.attachTo(frame.get());
        // This is the size that the way back to the full window is later checked against.
        frame->resize(1100, 750);
        // The screen that opens the mode lies under it.
        frame->navigator()->replaceFirst(new QWidget);
        frame->show();
    }
    // Null while the mode isn't open, so tests poll it both to wait for the window and to wait for
    // it to go.
    MiniPlayerWindow* mini() const { return frame->findChild<MiniPlayerWindow*>(); }
    // Keeps the resize and alignment requests in call order and drops others such as
    // setAlwaysOnTop. That is why tests can read the last two entries as one shape.
    QStringList shapeCalls() const {
        QStringList out;
        for (const QString& c : windows->calls)
            if (c.startsWith(QLatin1String("setSize")) || c.startsWith(QLatin1String("align"))) out << c;
        return out;
    }
};
const QString kActive = QString::fromLatin1(MiniPlayerWindow::kActiveKey);

// What the accessible tree offers: the names of the visible controls and
// texts, in reading order (top to bottom, then left to right; rows within
// a few pixels count as one).
struct Shown {
    // One accessible control or text. The rectangle is in screen coordinates, so positions inside
    // the window have to be mapped to global before they are compared with it.
    QString name;
    QRect rect;
    QAccessible::Role role;
    bool checked;
};
// Walks the tree depth first and adds a node before its children. The result is in tree order;
// callers that need a screen order sort it themselves.
void collect(QAccessibleInterface* node, QList<Shown>& out) {
    if (!node) return;
    for (int i = 0; i < node->childCount(); ++i) {
        QAccessibleInterface* child = node->child(i);
        // An invisible node is skipped with everything below it, so a hidden panel or the other
        // style's controls don't show up in the list.
        if (!child || child->state().invisible) continue;
        const QString name = child->text(QAccessible::Name);
        // A checkable button may report itself as a check box. Folding the two together keeps the
        // heart among the buttons, and its state stays readable in checked.
        const QAccessible::Role role = child->role() == QAccessible::CheckBox ? QAccessible::Button : child->role();
        if ((role == QAccessible::Button || role == QAccessible::StaticText) && !name.isEmpty())
            out << Shown{name, child->rect(), role, bool(child->state().checked)};
        // Runs for unnamed nodes and other roles too, because plain containers hold the named
        // controls.
        collect(child, out);
    }
}
QList<Shown> shown(QWidget* w) {
    QList<Shown> out;
    collect(QAccessible::queryAccessibleInterface(w), out);
    return out;
}
// The limits are screen coordinates and are compared with the button's centre, so a button that
// merely reaches into the band isn't taken. The defaults are wide enough to mean no limit.
QStringList buttonsLeftToRight(QWidget* w, int minY = -100000, int maxY = 100000) {
    QList<Shown> all = shown(w);
    QList<Shown> buttons;
    for (const Shown& s : all)
        if (s.role == QAccessible::Button && s.rect.center().y() >= minY && s.rect.center().y() <= maxY) buttons << s;
    // Sorting by centre rather than left edge keeps the order right for buttons of different
    // widths.
    std::sort(buttons.begin(), buttons.end(), [](const Shown& a, const Shown& b) { return a.rect.center().x() < b.rect.center().x(); });
    QStringList names;
    for (const Shown& s : buttons) names << s.name;
    return names;
}
// Unsorted, so it relies on the title coming before the second line in the accessible tree.
QStringList texts(QWidget* w) {
    QStringList out;
    for (const Shown& s : shown(w))
        if (s.role == QAccessible::StaticText) out << s.name;
    return out;
}
// Pixels close to a colour in a grab.
int pixelsNear(const QImage& image, const QColor& c, int tolerance = 40) {
    // The three channel differences are added before the comparison. Against (255, 82, 82), the
    // pixel (245, 92, 92) is 30 away and counts with the default tolerance, while (235, 100, 100)
    // is 56 away and doesn't.
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor p = image.pixelColor(x, y);
            if (std::abs(p.red() - c.red()) + std::abs(p.green() - c.green()) + std::abs(p.blue() - c.blue()) < tolerance) ++n;
        }
    return n;
}
// Builds a song whose title ends in its id, such as "Canción 7" for id "7", which the text checks
// expect.
SongPtr songWith(const QString& id, const QString& album, const QString& artist) {
    Song::Init init;
    init.id = id;
    init.title = QStringLiteral("Canción ") + id;
    init.mediaKey = AppApiConfig::serviceBaseUrl() + QStringLiteral("/media/canciones/") + id + QStringLiteral(".mp3");
    // An empty argument leaves the field unset instead of storing an empty string, so the rows
    // without album or artist test missing data.
    if (!album.isEmpty()) init.album = album;
    if (!artist.isEmpty()) init.artist = artist;
    return Song::make(init);
}
}  // namespace

class TestMiniPlayerWindow : public QObject {
    Q_OBJECT
    PlaybackRig rig;

private Q_SLOTS:
    void initTestCase() { TestEnv::server(); }
    void init() {
        TestEnv::resetAll();
        // Playback is set up before the song below is started on it. If this fails, Qt Test
        // doesn't go on to run the test function for that row.
        QVERIFY(rig.setUp());
        // With no favourites at the start, a heart that lights up later can be put down to the
        // test itself.
        FavoritesNotifier::notifier().setValue(SongList{});
        // The choice hangs on the test's name: a test that needs an empty player must begin with
        // "withoutASong", and renaming it would give it a song.
        if (QByteArray(QTest::currentTestFunction()).startsWith("withoutASong")) return;
        // A queue of two with the first one playing, so song "1" is the current song unless a test
        // starts another.
        const SongList q = playback_fixtures::songs({"1", "2"});
        await(PlaybackController::instance().playSong(q[0], 0, q));
    }
    void cleanup() { rig.tearDown(); }

    void theFlagIsStoredBeforeTheRouteIsPushed() {
        WindowRig r;
        bool flagAtPush = false;
        // The flag is read inside the signal that announces the route, because reading it after
        // the wait couldn't tell whether it was stored before or after the push. If the window
        // isn't in the tree yet, the value stays false and the test fails.
        QObject::connect(r.frame->navigator(), &AppNavigator::routesChanged, r.frame.get(), [&] {
            if (r.mini()) flagAtPush = PreferencesStore::instance().getBool(kActive).value_or(false);
        });
        // Opening is started without being awaited, so the test can go on and act on the window.
        // The QTRY check then runs the event loop until the window exists.
        detach(MiniPlayerWindow::open(QPointer<QWidget>(r.frame->navigator()), {}));
        QTRY_VERIFY(r.mini());
        QVERIFY(flagAtPush);
    }

    void theTwoShapes_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("size");
        QTest::addColumn<QString>("align");
        // An empty cell stands for no stored preference at all. The last row stores a style name
        // the window doesn't show, which must fall back to glass and its shape.
        QTest::newRow("absent: glass") << QString() << "setSize 350x120" << "align bottomRight";
        QTest::newRow("taskbar") << "taskbar" << "setSize 560x56" << "align bottomCenter";
        QTest::newRow("a style not shown: glass") << "aero" << "setSize 350x120" << "align bottomRight";
    }
    void theTwoShapes() {
        QFETCH(QString, stored);
        QFETCH(QString, size);
        QFETCH(QString, align);
        // The style has to be stored before the mode opens for the window to start in it.
        if (!stored.isEmpty()) QVERIFY(PreferencesStore::instance().setString(MiniPlayerWindow::kSkinKey, stored));
        WindowRig r;
        detach(MiniPlayerWindow::open(QPointer<QWidget>(r.frame->navigator()), {}));
        QTRY_VERIFY(r.mini());
        // Gives requests that are still queued a chance to be recorded before the list is copied.
        QCoreApplication::processEvents();
        const QStringList calls = r.shapeCalls();
        // Guards the two lookups from the end of the list below.
        QVERIFY(calls.size() >= 2);
        // The last shape counts, since opening may apply it more than once, and it must be a
        // resize followed by the alignment.
        QCOMPARE(calls[calls.size() - 2], size);
        QCOMPARE(calls.last(), align);
        QVERIFY(r.windows->calls.contains(QStringLiteral("setAlwaysOnTop 1")));
    }

    void theStyleButtonStoresAndReshapes() {
        WindowRig r;
        detach(MiniPlayerWindow::open(QPointer<QWidget>(r.frame->navigator()), {}));
        QTRY_VERIFY(r.mini());
        // Nothing is stored yet, so the window starts in glass: the first click gives taskbar and
        // the second returns to glass. There is no wait after either click, so both the preference
        // and the new shape must be in place when click() returns.
        r.mini()->button(QStringLiteral("style"))->click();
        // Comparing with an optional also catches a key that was never written, which a default
        // value would hide.
        QCOMPARE(PreferencesStore::instance().getString(MiniPlayerWindow::kSkinKey), std::optional<QString>(QStringLiteral("taskbar")));
        QCOMPARE(r.shapeCalls().last(), QStringLiteral("align bottomCenter"));
        r.mini()->button(QStringLiteral("style"))->click();
        QCOMPARE(PreferencesStore::instance().getString(MiniPlayerWindow::kSkinKey), std::optional<QString>(QStringLiteral("glass")));
        QCOMPARE(r.shapeCalls().last(), QStringLiteral("align bottomRight"));
    }

    void thePanelGrowsAndFoldsBack() {
        WindowRig r;
        detach(MiniPlayerWindow::open(QPointer<QWidget>(r.frame->navigator()), {}));
        QTRY_VERIFY(r.mini());
        // Each toggle is awaited, so the state and the recorded shapes are read after it has
        // finished.
        await(r.mini()->_togglePanel(0));
        QVERIFY(r.mini()->panelOpen());
        QVERIFY(r.windows->calls.contains(QStringLiteral("setSize 350x300 animated")));
        // Asking for the other tab while the panel is open switches to it and keeps the panel
        // open. Asking for the tab already shown closes it.
        await(r.mini()->_togglePanel(1));
        QCOMPARE(r.mini()->panelTab(), 1);
        QVERIFY(r.mini()->panelOpen());
        await(r.mini()->_togglePanel(1));
        QVERIFY(!r.mini()->panelOpen());
        // The last entry is the alignment and the one before it the size, which must be back from
        // 300 to 120 high.
        QCOMPARE(r.shapeCalls()[r.shapeCalls().size() - 2], QStringLiteral("setSize 350x120"));
    }

    void theWayBackWorksInBothStylesAndClearsTheFlagFirst() {
        // Each pass builds its own rig, so the second style starts with a new window and an empty
        // call list.
        for (const char* style : {"glass", "taskbar"}) {
            QVERIFY(PreferencesStore::instance().setString(MiniPlayerWindow::kSkinKey, QString::fromLatin1(style)));
            WindowRig r;
            detach(MiniPlayerWindow::open(QPointer<QWidget>(r.frame->navigator()), {}));
            QTRY_VERIFY(r.mini());
            QVERIFY(r.mini()->button(QStringLiteral("expand"))->isVisibleTo(r.mini()));
            // Two shapes of two calls each make four. Clearing the list before they have all
            // arrived would let a late one slip into the exact comparison below.
            QTRY_VERIFY(r.shapeCalls().size() >= 4);  // both start-up shapes applied
            r.windows->calls.clear();
            r.mini()->button(QStringLiteral("expand"))->click();
            QTRY_VERIFY(!r.mini());
            // The flag must be stored as false and not merely removed, as a missing key would
            // compare as an empty optional.
            QCOMPARE(PreferencesStore::instance().getBool(kActive), std::optional<bool>(false));
            // Exactly one resize and one alignment may follow the click, back to the size the rig
            // gave the frame.
            QCOMPARE(r.shapeCalls(), (QStringList{QStringLiteral("setSize 1100x750"), QStringLiteral("align center")}));
        }
    }

    void aVolumeJustBeforeLeavingIsStored() {
        WindowRig r;
        detach(MiniPlayerWindow::open(QPointer<QWidget>(r.frame->navigator()), {}));
        QTRY_VERIFY(r.mini());
        // Out of range on purpose: 1.4 must reach the player as 1.0.
        r.mini()->_applyVolume(1.4);
        QCOMPARE(PlaybackController::instance().volume(), 1.0);
        // The window is left right after the change, with no wait in between, so a save that was
        // put off would be lost if closing didn't carry it out.
        r.mini()->_applyVolume(0.4);
        r.mini()->button(QStringLiteral("expand"))->click();
        QTRY_VERIFY(!r.mini());
        QCOMPARE(PreferencesStore::instance().getDouble(MiniPlayerWindow::kVolumeKey), std::optional<double>(0.4));
    }

    void theHeartShowsTheFavouritesList_data() {
        QTest::addColumn<QString>("style");
        QTest::newRow("glass") << "glass";
        QTest::newRow("taskbar") << "taskbar";
    }
    void theHeartShowsTheFavouritesList() {
        QFETCH(QString, style);
        // Stored before the rig is built, so the window opens in the style of this row.
        QVERIFY(PreferencesStore::instance().setString(MiniPlayerWindow::kSkinKey, style));
        WindowRig r;
        detach(MiniPlayerWindow::open(QPointer<QWidget>(r.frame->navigator()), {}));
        QTRY_VERIFY(r.mini());
        // The window may exist before the stored style has been applied, and the heart must be
        // taken from the right one.
        QTRY_COMPARE(r.mini()->skin(), player_skins::parseMiniSkin(style));
        QToolButton* heart = r.mini()->button(QStringLiteral("favorite"));
        const QColor red(0xFF, 0x52, 0x52);
        // With no red at the start, the count after the change measures the heart alone and not
        // something else on the button.
        QCOMPARE(pixelsNear(heart->grab().toImage(), red), 0);
        // Song "1" is the one init() started, so adding it to the list must light the heart
        // without a click.
        FavoritesNotifier::notifier().setValue(SongList{playback_fixtures::song(QStringLiteral("1"))});
        QVERIFY(pixelsNear(heart->grab().toImage(), red) > 10);
        // The picture isn't enough for a screen reader, so the checked state has to follow as
        // well.
        bool checked = false;
        for (const Shown& s : shown(r.mini()))
            if (s.name == QLatin1String("Me gusta")) checked = s.checked;
        QVERIFY(checked);
        // The way back matters too: taking the song out of the list elsewhere must clear a heart
        // already drawn.
        FavoritesNotifier::notifier().setValue(SongList{});
        QCOMPARE(pixelsNear(heart->grab().toImage(), red), 0);
    }

    void theSecondLine_data() {
        QTest::addColumn<QString>("style");
        QTest::addColumn<QString>("album");
        QTest::addColumn<QString>("artist");
        QTest::addColumn<QString>("line");
        // Glass joins album and artist and keeps the separator when one or both are missing, so no
        // data gives " | ". The strip shows one of them: the artist, or the album when there is no
        // artist.
        QTest::newRow("glass, both") << "glass" << "Disco" << "Ana" << "Disco | Ana";
        QTest::newRow("glass, no artist") << "glass" << "Disco" << "" << "Disco | ";
        QTest::newRow("glass, neither") << "glass" << "" << "" << " | ";
        QTest::newRow("taskbar, both") << "taskbar" << "Disco" << "Ana" << "Ana";
        QTest::newRow("taskbar, no artist") << "taskbar" << "Disco" << "" << "Disco";
    }
    void theSecondLine() {
        QFETCH(QString, style);
        QFETCH(QString, album);
        QFETCH(QString, artist);
        QFETCH(QString, line);
        const SongPtr s = songWith(QStringLiteral("7"), album, artist);
        // Replaces the song from init(), so the window opens with the album and artist of this
        // row.
        await(PlaybackController::instance().playSong(s, 0, SongList{s}));
        QVERIFY(PreferencesStore::instance().setString(MiniPlayerWindow::kSkinKey, style));
        WindowRig r;
        detach(MiniPlayerWindow::open(QPointer<QWidget>(r.frame->navigator()), {}));
        QTRY_VERIFY(r.mini());
        QTRY_COMPARE(r.mini()->skin(), player_skins::parseMiniSkin(style));
        // The whole list is compared, so a further visible text in the window would fail the test
        // as well.
        QCOMPARE(texts(r.mini()), (QStringList{QStringLiteral("Canción 7"), line}));
    }

    // A subtitle longer than its box ends in an ellipsis inside it; a screen
    // reader still reads it whole.
    void aLongSubtitleIsElided() {
        // Six repetitions make the line far wider than its box. The trailing space is trimmed so
        // that the expected text has a single space before the separator.
        const QString album = QStringLiteral("Un disco con un nombre larguísimo que no cabe en la ventana pequeña ").repeated(6).trimmed();
        const SongPtr s = songWith(QStringLiteral("8"), album, QStringLiteral("Ana"));
        await(PlaybackController::instance().playSong(s, 0, SongList{s}));
        QVERIFY(PreferencesStore::instance().setString(MiniPlayerWindow::kSkinKey, QStringLiteral("glass")));
        WindowRig r;
        detach(MiniPlayerWindow::open(QPointer<QWidget>(r.frame->navigator()), {}));
        QTRY_VERIFY(r.mini());
        // value(1) gives an empty string when there is no second text, so the comparison fails
        // cleanly instead of reading past the end of the list.
        QCOMPARE(texts(r.mini()).value(1), album + QStringLiteral(" | Ana"));
        // The label is looked up by its accessible name, because its text already holds the
        // shortened form.
        QLabel* line = nullptr;
        for (QLabel* l : r.mini()->findChildren<QLabel*>())
            if (l->isVisible() && l->accessibleName() == album + QStringLiteral(" | Ana")) line = l;
        QVERIFY(line);
        // The label's own text must end in the ellipsis character, since a label that was simply
        // cut off would still hold the full line.
        QVERIFY2(line->text().endsWith(QChar(0x2026)), qPrintable(QString::number(line->width()) + line->text()));
        // Measured in the label's own font, so the shortened line really fits and isn't clipped a
        // second time.
        QVERIFY(line->fontMetrics().horizontalAdvance(line->text()) <= line->width());
    }

    void theControlsInTheirOrder() {
        WindowRig r;
        detach(MiniPlayerWindow::open(QPointer<QWidget>(r.frame->navigator()), {}));
        QTRY_VERIFY(r.mini());
        // Glass: the window buttons one above the other at the right, the
        // controls in one row below.
        QStringList column;
        QList<Shown> all = shown(r.mini());
        std::sort(all.begin(), all.end(), [](const Shown& a, const Shown& b) { return a.rect.center().y() < b.rect.center().y(); });
        // A button belongs to the column if its centre is within 50 pixels of the window's right
        // edge. The list was sorted by height first, so the names come out from top to bottom.
        for (const Shown& s : all)
            if (s.role == QAccessible::Button && s.rect.center().x() > r.mini()->mapToGlobal(QPoint(r.mini()->width() - 50, 0)).x()) column << s.name;
        QCOMPARE(column, (QStringList{"Volver al reproductor completo", "Cambiar skin mini", "Cerrar Vexa Rodiz"}));
        // The row is looked for around y = 100 inside the window. The band of 14 pixels each way
        // takes centres from 86 to 114 and leaves out the column of window buttons higher up.
        const int rowY = r.mini()->mapToGlobal(QPoint(0, 100)).y();
        QCOMPARE(buttonsLeftToRight(r.mini(), rowY - 14, rowY + 14),
                 (QStringList{"Cola", "Letra", "Anterior", "Reproducir o pausar", "Siguiente", "Me gusta", "Volumen"}));
        r.mini()->button(QStringLiteral("style"))->click();
        // The strip has a single row, so no limits are needed. The queue and lyrics buttons are
        // gone, and the three window buttons follow the playback controls.
        QCOMPARE(buttonsLeftToRight(r.mini()),
                 (QStringList{"Anterior", "Reproducir o pausar", "Siguiente", "Me gusta", "Volumen",
                              "Volver al reproductor completo", "Cambiar skin mini", "Cerrar Vexa Rodiz"}));
    }

    void withoutASongTheEmptyTexts() {
        // The test's name makes init() skip the song, so both styles open on an idle player.
        for (const char* style : {"glass", "taskbar"}) {
            QVERIFY(PreferencesStore::instance().setString(MiniPlayerWindow::kSkinKey, QString::fromLatin1(style)));
            WindowRig r;
            detach(MiniPlayerWindow::open(QPointer<QWidget>(r.frame->navigator()), {}));
            QTRY_VERIFY(r.mini());
            QTRY_COMPARE(r.mini()->skin(), player_skins::parseMiniSkin(QString::fromLatin1(style)));
            // The two styles differ here: glass is left with the close button alone, while the
            // strip also keeps the way back and the style button.
            if (QLatin1String(style) == QLatin1String("glass")) {
                QCOMPARE(texts(r.mini()), QStringList{QStringLiteral("No hay canción")});
                QCOMPARE(buttonsLeftToRight(r.mini()), QStringList{QStringLiteral("Cerrar Vexa Rodiz")});
            } else {
                QCOMPARE(texts(r.mini()), QStringList{QStringLiteral("No hay canción reproduciéndose")});
                QCOMPARE(buttonsLeftToRight(r.mini()),
                         (QStringList{"Volver al reproductor completo", "Cambiar skin mini", "Cerrar Vexa Rodiz"}));
            }
        }
    }

    void theStyleButtonShowsTheStyleOnScreen() {
        WindowRig r;
        detach(MiniPlayerWindow::open(QPointer<QWidget>(r.frame->navigator()), {}));
        QTRY_VERIFY(r.mini());
        // The pointer is used again after the style has changed, so the button has to survive the
        // switch and not be created anew for each style.
        QToolButton* style = r.mini()->button(QStringLiteral("style"));
        // An icon can't be asked for its name once it is set, so the test draws a second button
        // and compares the pictures.
        auto drawn = [&](const QString& icon) {
            // The same button with the expected icon, drawn the same way.
            QToolButton twin(r.mini());
            // Style sheet, geometry and icon size are copied so that the icon is the only thing
            // left that can differ. The colour in the call below must match the real button's too,
            // or the pictures would never be equal.
            twin.setStyleSheet(style->styleSheet());
            twin.setGeometry(style->geometry());
            twin.setIconSize(style->iconSize());
            twin.setIcon(AppIcons::icon(icon, QColor(255, 255, 255, 138), style->iconSize().width()));
            return twin.grab().toImage() == style->grab().toImage();
        };
        // This must hold before the click, otherwise the check that the picture is no longer the
        // same would pass for a twin that never matched.
        QVERIFY(drawn(QStringLiteral("blur")));
        style->click();
        QTRY_COMPARE(r.mini()->skin(), MiniSkin::taskbar);
        QVERIFY(!drawn(QStringLiteral("blur")));
    }

    void theCoverAndTheAccentPlayButton() {
        WindowRig r;
        detach(MiniPlayerWindow::open(QPointer<QWidget>(r.frame->navigator()), {}));
        QTRY_VERIFY(r.mini());
        // The accent is read from the window itself, so the test follows the theme rather than a
        // fixed colour.
        const QColor accent = UiLook::accent(r.mini());
        const QImage play = r.mini()->button(QStringLiteral("playPause"))->grab().toImage();
        // More than 200 matching pixels calls for a filled shape; a thin outline or a small icon
        // in the accent colour wouldn't do.
        QVERIFY(pixelsNear(play, accent) > 200);
        QWidget* cover = nullptr;
        // The cover is recognised by its class name at run time, and hidden ones are passed over
        // because the other style may have its own.
        for (QWidget* w : r.mini()->findChildren<QWidget*>())
            if (w->isVisible() && QByteArray(w->metaObject()->className()) == "SongArtwork") cover = w;
        QVERIFY(cover);
        QCOMPARE(cover->size(), QSize(82, 82));
    }

    // The cover while it loads and without a picture: the dark square with
    // a small note (20 px), no spinner, in both styles.
    void thePlaceholderCover_data() {
        QTest::addColumn<QString>("style");
        QTest::addColumn<int>("side");
        // The side of the cover tells the two styles apart, so a window still in the wrong style
        // would fail on the size first.
        QTest::newRow("glass") << "glass" << 82;
        QTest::newRow("taskbar") << "taskbar" << 42;
    }
    void thePlaceholderCover() {
        QFETCH(QString, style);
        QFETCH(int, side);
        QVERIFY(PreferencesStore::instance().setString(MiniPlayerWindow::kSkinKey, style));
        WindowRig r;
        detach(MiniPlayerWindow::open(QPointer<QWidget>(r.frame->navigator()), {}));
        QTRY_VERIFY(r.mini());
        // Without this wait the search below could pick the cover of the style the window started
        // in.
        QTRY_COMPARE(r.mini()->skin(), player_skins::parseMiniSkin(style));
        QWidget* cover = nullptr;
        for (QWidget* w : r.mini()->findChildren<QWidget*>())
            if (w->isVisible() && QByteArray(w->metaObject()->className()) == "SongArtwork") cover = w;
        QVERIFY(cover);
        QCOMPARE(cover->width(), side);
        const QImage image = cover->grab().toImage();
        // One pixel wider than the note on each side, for its soft edges. On the 82 pixel cover it
        // runs from 30 to 51, on the 42 pixel one from 10 to 31.
        const QRect note(cover->width() / 2 - 11, cover->height() / 2 - 11, 22, 22);
        const int corner = 10;  // the rounded corners show what lies behind
        auto inCorner = [&](int x, int y) {
            // Both coordinates must be near an edge, so just the four corner squares are left out
            // and the rest of the border is still checked.
            return (x < corner || x >= image.width() - corner) && (y < corner || y >= image.height() - corner);
        };
        int inside = 0, outside = 0, brightest = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                if (inCorner(x, y)) continue;
                const int l = image.pixelColor(x, y).lightness();
                // Anything up to a lightness of 60 is taken as the dark square. What is brighter
                // counts as drawn on it, either within the note's area or outside.
                if (l <= 60) continue;
                ++(note.contains(x, y) ? inside : outside);
                // The maximum is used because the note's softened edge pixels are darker than its
                // solid parts.
                brightest = std::max(brightest, l);
            }
        QVERIFY2(inside > 10, qPrintable(QString::number(inside)));
        // A single bright pixel elsewhere fails the test, which is how a spinner or a picture
        // would show.
        QVERIFY2(outside == 0, qPrintable(QString::number(outside)));
        // White at 38 % on the dark grey.
        QVERIFY2(brightest > 95 && brightest < 120, qPrintable(QString::number(brightest)));
    }

    // Glass lays the box over a blurred backdrop with its faint white fill
    // and border, and only while the glass setting is on; the strip blurs
    // what lies under it outside the economy mode.
    void theBackdropBlur_data() {
        QTest::addColumn<QString>("style");
        QTest::addColumn<bool>("glassSetting");
        QTest::addColumn<bool>("economy");
        QTest::addColumn<bool>("blurred");
        // Glass follows the glass setting. The strip is blurred with that setting off, and there
        // the economy mode is what turns the blur off.
        QTest::newRow("glass, setting off") << "glass" << false << false << false;
        QTest::newRow("glass, setting on") << "glass" << true << false << true;
        QTest::newRow("taskbar, desktop") << "taskbar" << false << false << true;
        QTest::newRow("taskbar, economy") << "taskbar" << false << true << false;
    }
    void theBackdropBlur() {
        QFETCH(QString, style);
        QFETCH(bool, glassSetting);
        QFETCH(bool, economy);
        QFETCH(bool, blurred);
        QVERIFY(PreferencesStore::instance().setString(MiniPlayerWindow::kSkinKey, style));
        // The mode is process-wide. Resetting it here as well as at the end covers a previous row
        // that stopped at a failed check and never reached its own reset.
        WindowLayoutModeController::resetForTests();
        if (economy) WindowLayoutModeController::setMode(AppDisplayMode::economy);
        // A cover of fine white stripes, kept on disk as a downloaded one:
        // sharp, the stripes show through the shade beside the cover;
        // blurred, they melt into one grey.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("stripes.png"));
        QImage stripes(600, 600, QImage::Format_RGB32);
        // Rows 0 to 2 are black, 3 to 5 white, and so on, giving a pattern that repeats every 6
        // rows. It is fine enough for a blur to even out.
        for (int y = 0; y < stripes.height(); ++y)
            for (int x = 0; x < stripes.width(); ++x) stripes.setPixel(x, y, (y / 3) % 2 ? 0xFFFFFFFF : 0xFF000000);
        QVERIFY(stripes.save(file));
        Song::Init init;
        init.id = QStringLiteral("77");
        init.title = QStringLiteral("Rayas");
        init.mediaKey = AppApiConfig::serviceBaseUrl() + QStringLiteral("/media/canciones/1.mp3");
        // The cover comes from the file on disk, so it doesn't depend on a download. The temporary
        // folder is removed at the end of the test and has to outlive the window.
        init.thumbOffline = file;
        const SongList q{Song::make(init)};
        await(PlaybackController::instance().playSong(q[0], 0, q));
        WindowRig r;
        detach(MiniPlayerWindow::open(QPointer<QWidget>(r.frame->navigator()), {}));
        QTRY_VERIFY(r.mini());
        QTRY_COMPARE(r.mini()->skin(), player_skins::parseMiniSkin(style));
        // Set while the window is open, and the rig starts with the setting off, so the row that
        // turns it on also checks that the window follows a live change.
        r.registry.get<LiquidGlassController>()->setEnabled(glassSetting);
        QCOMPARE(r.mini()->backdropBlurred(), blurred);
        // Lets pending updates finish, so the grab below doesn't show the state before the change.
        QVERIFY(drainPostedEvents());
        // In the economy row the flag checked above is the whole test; its pixels aren't examined.
        if (!economy) {
            // Left of the cover, down the box: the stripes' swing in lightness.
            const QImage now = r.mini()->grab().toImage();
            // The extremes start the wrong way round, so the first sample replaces both.
            int low = 255, high = 0;
            // Column 4 is read from row 12 to row 43. The stripes are horizontal, so a walk down
            // the box crosses them, where a walk along a row would see one shade.
            for (int y = 12; y < 44; ++y) {
                const int l = now.pixelColor(4, y).lightness();
                low = std::min(low, l);
                high = std::max(high, l);
            }
            // Blurred stripes may differ by less than 8, sharp ones must differ by more than 15. A
            // swing between the two passes neither, so a half-hearted blur fails in every row.
            QVERIFY2(blurred ? high - low < 8 : high - low > 15, qPrintable(QStringLiteral("%1..%2").arg(low).arg(high)));
        }
        if (style == QLatin1String("glass")) {
            // The border along the top edge, between the buttons' column and
            // the texts.
            const QImage now = r.mini()->grab().toImage();
            const QPoint edge(r.mini()->width() / 2, 0);
            const int border = now.pixelColor(edge).lightness();
            const int inside = now.pixelColor(edge + QPoint(0, 4)).lightness();
            // With the setting on, the top edge must be more than 8 lighter than the fill four
            // pixels below it. With it off, nothing is asked of the border.
            if (glassSetting)
                QVERIFY2(border > inside + 8, qPrintable(QStringLiteral("%1 / %2").arg(border).arg(inside)));
        }
        WindowLayoutModeController::resetForTests();
    }

    void theProgressLine_data() {
        QTest::addColumn<QString>("style");
        QTest::newRow("glass") << "glass";
        QTest::newRow("taskbar") << "taskbar";
    }
    void theProgressLine() {
        QFETCH(QString, style);
        QVERIFY(PreferencesStore::instance().setString(MiniPlayerWindow::kSkinKey, style));
        WindowRig r;
        detach(MiniPlayerWindow::open(QPointer<QWidget>(r.frame->navigator()), {}));
        QTRY_VERIFY(r.mini());
        QTRY_COMPARE(r.mini()->skin(), player_skins::parseMiniSkin(style));
        PlaybackController& c = PlaybackController::instance();
        // 100000 of 200000 puts playback at one half, so the quarter point of the line is played
        // and the three-quarter point isn't.
        c.durationNotifier.setValue(200000);
        c.positionNotifier.setValue(100000);
        const QRect line = r.mini()->progressRect();
        // The samples below are taken at fractions of the width, so a line that is too short would
        // make them meaningless.
        QVERIFY(line.width() > 100);
        QCOMPARE(line.height(), 3);
        const QImage image = r.mini()->grab().toImage();
        const QColor accent = UiLook::accent(r.mini());
        const QColor filled = image.pixelColor(line.left() + line.width() / 4, line.center().y());
        const QColor rest = image.pixelColor(line.left() + line.width() * 3 / 4, line.center().y());
        // The filled part must be near the accent's blue and clearly more blue than red. The
        // second condition expects a bluish accent and would need changing with a different one.
        QVERIFY2(std::abs(filled.blue() - accent.blue()) < 70 && filled.blue() > filled.red() + 40, qPrintable(filled.name()));
        // The unplayed part must be close to a neutral grey, whatever its brightness, so red and
        // blue may differ by less than 20.
        QVERIFY2(std::abs(rest.red() - rest.blue()) < 20, qPrintable(rest.name()));
    }

    // In the app's own frame, whose pages open below the title bar, the
    // small window is the player alone: it covers the whole window (what
    // is drawn at its top-left corner is the player, not the title bar),
    // and the title bar comes back with the full window.
    void theSmallWindowShowsThePlayerWithoutTheTitleBar_data() {
        QTest::addColumn<QString>("style");
        QTest::addColumn<QSize>("size");
        // These are the same sizes the window asks of the window manager in each style.
        QTest::newRow("glass") << "glass" << QSize(350, 120);
        QTest::newRow("taskbar") << "taskbar" << QSize(560, 56);
    }
    void theSmallWindowShowsThePlayerWithoutTheTitleBar() {
        QFETCH(QString, style);
        QFETCH(QSize, size);
        QVERIFY(PreferencesStore::instance().setString(MiniPlayerWindow::kSkinKey, style));
        // The services are registered by hand because the app brings its own frame. Registry and
        // window manager are declared before the host, so they outlive the widgets that use them.
        ServiceRegistry registry;
        registry.addInstance(std::make_shared<SettingsNotifier>());
        registry.addInstance(std::make_shared<LiquidGlassController>(false));
        registry.addInstance(std::make_shared<AppColorNotifier>());
        auto windows = std::make_shared<RecordingWindowManager>();
        registry.addInstance<DesktopWindowManager>(windows);
        QWidget host;
        registry.attachTo(&host);
        // Owned by the host and deleted with it. The registry is attached to the host before the
        // app is built below it.
        auto* app = new TessuMusicApp(&host);
        host.resize(1100, 750);
        app->resize(host.size());
        host.show();
        CustomTitleBar* bar = nullptr;
        // The search is part of the condition, so it is repeated on each poll until the title bar
        // exists and is visible. It must be visible now for its absence later to mean something.
        QTRY_VERIFY((bar = app->findChild<CustomTitleBar*>()) && bar->isVisible());
        detach(MiniPlayerWindow::open(QPointer<QWidget>(app->navigator()), {}));
        MiniPlayerWindow* mini = nullptr;
        QTRY_VERIFY((mini = app->findChild<MiniPlayerWindow*>()) && mini->isVisible());
        // The window manager would now shrink the window to the mode's size.
        host.resize(size);
        // The app isn't in a layout of the host, so it has to be resized along with it.
        app->resize(size);
        // The window's rectangle is mapped into the app's coordinates. Equality with the app's own
        // rectangle means no strip is left above it for a title bar.
        QTRY_COMPARE(QRect(mini->mapTo(app, QPoint(0, 0)), mini->size()), app->rect());
        // childAt() returns the innermost visible widget at that point, so a title bar lying over
        // the player would be found here even if the rectangles match.
        QWidget* atCorner = app->childAt(8, 8);
        QVERIFY2(atCorner && (atCorner == mini || mini->isAncestorOf(atCorner)),
                 atCorner ? atCorner->metaObject()->className() : "nothing");
        QVERIFY(!bar->isVisible());
        // The way back has to remove the route first; then the sizes are restored by hand, and the
        // title bar must be visible again.
        mini->button(QStringLiteral("expand"))->click();
        QTRY_VERIFY(!app->findChild<MiniPlayerWindow*>());
        host.resize(1100, 750);
        app->resize(host.size());
        QTRY_VERIFY(bar->isVisible());
    }

    void theModeStaysOutOfTheTaskbar() {
        WindowRig r;
        detach(MiniPlayerWindow::open(QPointer<QWidget>(r.frame->navigator()), {}));
        QTRY_VERIFY(r.mini());
        // Polled, because the request may come after the window is already in the tree.
        QTRY_VERIFY(r.windows->calls.contains(QStringLiteral("setSkipTaskbar 1")));
        r.mini()->button(QStringLiteral("expand"))->click();
        QTRY_VERIFY(!r.mini());
        // Leaving must undo the request made on entry, otherwise the full window would have no
        // taskbar entry.
        QVERIFY(r.windows->calls.contains(QStringLiteral("setSkipTaskbar 0")));
    }
};

QTEST_MAIN(TestMiniPlayerWindow)
#include "tst_mini_player_window.moc"
