// The look page: each switch calls its notifier and shows what the notifier
// holds; the palette selects the accent; the economy and light modes.
#include "core/app_frame.h"
#include "core/navigator.h"
#include "core/service_registry.h"
#include "platform/preferences_store.h"
#include "screens/settings/interface_settings_screen.h"
#include "services/liquid_glass_controller.h"
#include "services/network_health_service.h"
#include "services/window_layout_mode_controller.h"
#include "servicios/settings_notifier.h"
#include "support/test_env.h"
#include "theme/accent_palette.h"
#include "theme/app_color_notifier.h"
#include "theme/app_colors.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QSet>
#include <QtTest>

namespace {
// A small app around the page, built anew for each case. Members are destroyed in reverse order,
// so the frame and its widgets go before the notifiers and the registry they use. page is a plain
// pointer, not deleted here.
struct Frame {
    ServiceRegistry registry;
    std::shared_ptr<SettingsNotifier> settings = std::make_shared<SettingsNotifier>();
    std::shared_ptr<AppColorNotifier> colors = std::make_shared<AppColorNotifier>();
    std::shared_ptr<LiquidGlassController> glass = std::make_shared<LiquidGlassController>(false);
    std::unique_ptr<AppFrame> frame;
    InterfaceSettingsScreen* page = nullptr;
    // The notifiers are registered and the registry is attached before the page is made, so the
    // page works on the same three objects that the cases inspect.
    Frame() {
        registry.addInstance(settings);
        registry.addInstance(colors);
        registry.addInstance(glass);
        frame = std::make_unique<AppFrame>();
        registry.attachTo(frame.get());
        // A blank first route lets the page be pushed on top of something, as a page and not as
        // the root.
        frame->navigator()->replaceFirst(new QWidget);
        frame->resize(900, 900);
        frame->show();
        page = new InterfaceSettingsScreen;
        frame->navigator()->push(page, RouteKind::Page);
        QCoreApplication::processEvents();
    }
    // Reads the switch itself and not the notifier behind it. The title has to match a row of the
    // page exactly.
    bool shown(const char* title) { return switchOf(page->row(QString::fromUtf8(title)))->isChecked(); }
    void flip(const char* title) { switchOf(page->row(QString::fromUtf8(title)))->click(); }
};
}  // namespace

class TestInterfaceSettingsScreen : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { TestEnv::server(); }
    // Mode and preferences outlive a Frame, so they are reset before each data row; otherwise a
    // switch flipped in one would decide where the next one starts.
    void init() {
        TestEnv::resetAll();
        NetworkHealthService::resetForTests();
        WindowLayoutModeController::resetForTests();
    }

    // Pairs each row's title with the preference key it must write, so a switch wired to the wrong
    // setting fails.
    void switchesCallTheirSettings_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("key");
        QTest::newRow("mini") << "Efectos mini reproductor" << SettingsNotifier::kEnableMiniEffects;
        QTest::newRow("full") << "Efectos full player" << SettingsNotifier::kEnableFullEffects;
        QTest::newRow("details") << "Ver detalles de calidad" << SettingsNotifier::kShowFullPlayerAudioDetails;
        QTest::newRow("light") << "Modo visual ligero" << SettingsNotifier::kReduceVisualEffects;
        QTest::newRow("glass") << "Liquid Glass" << LiquidGlassController::kEnabledKey;
    }
    void switchesCallTheirSettings() {
        QFETCH(QString, title);
        QFETCH(QString, key);
        Frame f;
        const QByteArray t = title.toUtf8();
        // The starting state is read and not assumed, so the case holds whatever the default is. A
        // switch that starts on must store false at the first flip and true at the second.
        const bool before = f.shown(t.constData());
        f.flip(t.constData());
        QCOMPARE(f.shown(t.constData()), !before);
        // Compared as an optional, so a key that was never written fails even when false is
        // expected.
        QCOMPARE(PreferencesStore::instance().getBool(key), std::optional<bool>(!before));
        f.flip(t.constData());
        QCOMPARE(f.shown(t.constData()), before);
        QCOMPARE(PreferencesStore::instance().getBool(key), std::optional<bool>(before));
    }

    void glassBlursThePanelsAtOnce() {
        Frame f;
        // Without this check both loops would pass on a page that has no panels at all.
        QVERIFY(!f.page->findChildren<SettingsSurface*>().isEmpty());
        for (auto* s : f.page->findChildren<SettingsSurface*>()) QVERIFY(!s->blurring());
        f.flip("Liquid Glass");
        QVERIFY(f.glass->enabled());
        // No events are run between the click and this loop, so the change has to reach every
        // panel within the click itself.
        for (auto* s : f.page->findChildren<SettingsSurface*>()) QVERIFY(s->blurring());
    }

    // Economy shows on in economy mode only; off goes to the full desktop
    // mode, never back to the phone-style one. The light mode shows on in
    // economy even with its flag off, and its change writes only the flag.
    void economyAndLightModes() {
        // Starting in the phone mode is what gives the last step its meaning: switching economy
        // off must lead to pc, which differs from the mode it was switched on from.
        WindowLayoutModeController::setMode(AppDisplayMode::mobile);
        Frame f;
        QVERIFY(!f.shown("Modo directo y ahorro"));
        f.flip("Modo directo y ahorro");
        // The mode need not have changed when the click returns, and the switch follows it, so
        // both are waited for one after the other.
        QVERIFY(waitUntil([] { return WindowLayoutModeController::currentMode() == AppDisplayMode::economy; }));
        QVERIFY(waitUntil([&] { return f.shown("Modo directo y ahorro"); }));
        QVERIFY(f.shown("Modo visual ligero"));
        // The row shows on because of the mode, while the stored flag is still off; the two are
        // checked separately.
        QVERIFY(!f.settings->storedReduceVisualEffects());
        f.flip("Modo visual ligero");
        // Clicking the switch that shows on writes false, yet it stays on, since economy mode
        // alone keeps it so.
        QCOMPARE(PreferencesStore::instance().getBool(SettingsNotifier::kReduceVisualEffects), std::optional<bool>(false));
        QVERIFY(f.shown("Modo visual ligero"));
        f.flip("Modo directo y ahorro");
        QVERIFY(waitUntil([] { return WindowLayoutModeController::currentMode() == AppDisplayMode::pc; }));
        QVERIFY(waitUntil([&] { return !f.shown("Modo directo y ahorro"); }));
        // With economy gone only the flag counts. It holds false from the click above, so the row
        // now shows off.
        QVERIFY(!f.shown("Modo visual ligero"));
    }

    // The thirty colours in order; a tap makes one the manual accent (the
    // cover colour goes off); tapping the selected one stores it again.
    void paletteSelectsTheAccent() {
        Frame f;
        const QList<QAbstractButton*> tiles = f.page->colorTiles();
        // The count and the two end colours pin the order, on which the tile indexes used below
        // depend.
        QCOMPARE(tiles.size(), 30);
        QCOMPARE(accent_palette::colors().first().rgba(), QColor::fromRgba(0xFF2196F3).rgba());
        QCOMPARE(accent_palette::colors().last().rgba(), QColor::fromRgba(0xFFFFF5EE).rgba());
        // The accent has to start as automatic, or the later check that a tap turns this off would
        // prove nothing.
        QVERIFY(f.colors->automatic());
        tiles[6]->click();
        QCOMPARE(f.colors->color().rgba(), QColor::fromRgba(0xFFF44336).rgba());
        QVERIFY(!f.colors->automatic());
        QCOMPARE(f.page->selectedTile(), 6);
        QCOMPARE(tiles[6]->accessibleDescription(), QStringLiteral("Activo"));
        QCOMPARE(tiles[0]->accessibleDescription(), QStringLiteral("Elegir"));
        const QString key = QString::fromLatin1(AppColors::kPrimaryColorKey);
        // The first click already stored a colour. Removing it makes the second click's write
        // visible; without this the check below would pass on the old value.
        PreferencesStore::instance().remove(key);
        tiles[6]->click();
        QVERIFY(PreferencesStore::instance().getInt(key).has_value());
        QCOMPARE(f.page->selectedTile(), 6);
        // Keyboard: Space on a focused tile.
        tiles[10]->setFocus();
        // keyClick sends both press and release, and a button needs the release to fire on Space.
        QTest::keyClick(tiles[10], Qt::Key_Space);
        QCOMPARE(f.page->selectedTile(), 10);
    }

    // A reader hears each tile as its colour's name, and which one is
    // chosen: the name says so and the tile reads as checked.
    void theTilesReadTheirColourAndTheChosenOne() {
        Frame f;
        const QList<QAbstractButton*> tiles = f.page->colorTiles();
        QCOMPARE(tiles.size(), 30);
        tiles[6]->click();
        QCOMPARE(f.page->selectedTile(), 6);
        QStringList names;
        for (QAbstractButton* t : tiles) {
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(t);
            QVERIFY(a);
            names << a->text(QAccessible::Name);
            // Holds for exactly one tile, so a second one left checked fails as well as a chosen
            // one left unchecked.
            QCOMPARE(a->state().checked, t == tiles[6]);
        }
        // The three names cover the first tile, the last one and the chosen one; only the chosen
        // one carries the added word.
        QCOMPARE(names.value(0), QStringLiteral("Azul"));
        QCOMPARE(names.value(6), QStringLiteral("Rojo, elegido"));
        QCOMPARE(names.value(29), QStringLiteral("Blanco concha"));
        // Thirty colours, thirty names, none of them a code.
        QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), 30);
        // A number sign would mean that a tile is read out as a hex code and not by a colour name.
        for (const QString& n : names) QVERIFY2(!n.contains(QLatin1Char('#')), qPrintable(n));
        // Choosing another moves the mark; a second click keeps it.
        tiles[25]->click();
        // The names are asked for again after the click: the new tile gains the added word, and
        // the old one has to lose it.
        QCOMPARE(QAccessible::queryAccessibleInterface(tiles[25])->text(QAccessible::Name), QStringLiteral("Rosa, elegido"));
        QCOMPARE(QAccessible::queryAccessibleInterface(tiles[6])->text(QAccessible::Name), QStringLiteral("Rojo"));
        // A plain checkable button would switch itself off at the second click; here the chosen
        // tile has to stay checked.
        tiles[25]->click();
        QVERIFY(tiles[25]->isChecked());
        QVERIFY(!tiles[6]->isChecked());
    }
};

QTEST_MAIN(TestInterfaceSettingsScreen)
#include "tst_interface_settings_screen.moc"
