// The skin choice: what it marks for what is stored, what it writes (and
// that it writes nothing until the user chooses), each skin's stored name.
#include "core/app_frame.h"
#include "core/navigator.h"
#include "core/service_registry.h"
#include "platform/preferences_store.h"
#include "screens/settings/player_skin_settings_screen.h"
#include "servicios/settings_notifier.h"
#include "support/grab_contrast.h"
#include "support/test_env.h"
#include "theme/app_color_notifier.h"

#include <QLabel>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QtTest>

namespace {
const QString kKey = QStringLiteral("player_skin");

// Members are destroyed in reverse order, so the frame and the pages on it go before the registry
// they are attached to.
struct Frame {
    ServiceRegistry registry;
    std::unique_ptr<AppFrame> frame;
    Frame() {
        registry.addInstance(std::make_shared<SettingsNotifier>());
        registry.addInstance(std::make_shared<AppColorNotifier>());
        frame = std::make_unique<AppFrame>();
        registry.attachTo(frame.get());
        // An empty widget serves as the bottom route, so a page opened on top makes the depth 2
        // and leaving it brings the depth back to 1.
        frame->navigator()->replaceFirst(new QWidget);
        frame->resize(430, 900);
        frame->show();
    }
    PlayerSkinSettingsScreen* open() {
        auto* page = new PlayerSkinSettingsScreen;
        frame->navigator()->push(page, RouteKind::Page);
        // The stored choice arrives after construction, so the page is handed out once loading has
        // ended; the cases read the marked row straight away.
        waitUntil([&] { return !page->isLoading(); });
        return page;
    }
};
}  // namespace

// QTest columns and QFETCH carry values as QVariant, which needs the type declared; the macro has
// to stand at global scope.
Q_DECLARE_METATYPE(PlayerSkin)

class TestPlayerSkinSettingsScreen : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { TestEnv::server(); }
    // Runs before every data row too, so a choice stored by one row cannot decide what the next
    // one finds marked.
    void init() { TestEnv::resetAll(); }

    void storedChoiceIsMarked_data() {
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<QString>("marked");
        QTest::newRow("nothing stored") << std::optional<QString>() << "Normal";
        // A name that belongs to no skin is marked like no choice at all, yet the stored text
        // itself must survive, as the checks after the loop show.
        QTest::newRow("removed skin") << std::optional<QString>("vaporwave") << "Normal";
        QTest::newRow("medieval") << std::optional<QString>("medieval") << "Medieval";
        QTest::newRow("mys") << std::optional<QString>("mys") << "Mystic";
    }
    void storedChoiceIsMarked() {
        QFETCH(std::optional<QString>, stored);
        QFETCH(QString, marked);
        // Stored before the page exists, because the page reads the choice while it loads. The
        // empty optional leaves the key unset.
        if (stored) PreferencesStore::instance().setString(kKey, *stored);
        Frame f;
        PlayerSkinSettingsScreen* page = f.open();
        QCOMPARE(page->previewLabel()->text(), marked);
        // Counts the checked radios over all skins, so a second mark beside the right one fails as
        // surely as a missing mark.
        int checked = 0;
        for (const auto& e : PlayerSkinSettingsScreen::skins()) {
            auto* radio = qobject_cast<QRadioButton*>(page->rowOf(e.skin)->trailing());
            QVERIFY(radio);
            if (radio->isChecked()) {
                ++checked;
                QCOMPARE(e.label, marked);
            }
        }
        QCOMPARE(checked, 1);
        // Nothing is written until the user chooses.
        QCOMPARE(PreferencesStore::instance().getString(kKey), stored);
        // Choosing the marked row does nothing either.
        page->rowOf(page->selected())->tap();
        // With "vaporwave" stored, Normal is the marked row; tapping it must leave "vaporwave" in
        // place and not replace it with "modern".
        QCOMPARE(PreferencesStore::instance().getString(kKey), stored);
    }

    // An unchosen skin's dot reads on the dark panel (at least 3 : 1
    // against what lies round it) and has the chosen dot's size.
    void unchosenDotsShow() {
        Frame f;
        PlayerSkinSettingsScreen* page = f.open();
        QVERIFY(page);
        QCoreApplication::processEvents();
        auto* chosen = qobject_cast<QRadioButton*>(page->rowOf(page->selected())->trailing());
        // Picks a skin that is certainly not selected: if modern is marked this is wmp, otherwise
        // modern.
        const PlayerSkin otherSkin = page->selected() == PlayerSkin::modern ? PlayerSkin::wmp : PlayerSkin::modern;
        auto* other = qobject_cast<QRadioButton*>(page->rowOf(otherSkin)->trailing());
        QVERIFY(chosen && other && other->isVisible());
        QStyleOptionButton opt;
        opt.initFrom(other);
        const QRect dot = other->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &opt, other);
        opt.initFrom(chosen);
        // initFrom copies general widget state but not whether a radio is checked, so the flag is
        // set by hand to get the rectangle of a checked dot.
        opt.state |= QStyle::State_On;
        QCOMPARE(dot.size(), chosen->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &opt, chosen).size());
        // The radio's own pixels over the page as drawn round it.
        QWidget* window = page->window();
        const QImage shot = grab_contrast::grabOf(window);
        // The dot's rectangle is relative to the radio while the picture shows the whole window,
        // so its corner is mapped before pixels are read.
        const QPoint at = other->mapTo(window, dot.topLeft());
        // The ground colour is sampled 4 pixels left of the dot at half its height: for a dot at x
        // 40, y 100 and 20 high that is the pixel at 36, 110.
        const QColor ground = grab_contrast::at(shot, at.x() - 4, at.y() + dot.height() / 2);
        const double contrast = grab_contrast::strongestContrast(shot, QRect(at, dot.size()), ground);
        QVERIFY2(contrast >= 3.0, qPrintable(QStringLiteral("%1 dot %2,%3 %4x%5 ground %6").arg(contrast).arg(at.x()).arg(at.y()).arg(dot.width()).arg(dot.height()).arg(ground.name())));
    }

    // Every skin can be chosen; labels and stored names are not derived
    // from each other.
    void everySkinStoresItsMemberName_data() {
        QTest::addColumn<PlayerSkin>("skin");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("stored");
        // Names and labels are paired by index with the enum's numeric value, so both lists must
        // keep the enum's order: index 5 gives PlayerSkin(5), "Mystic" and "mys".
        const QStringList names = {"modern", "wmp",    "aero", "w7a",   "cyber",      "mys",
                                   "medieval", "noventas", "gd",  "gatos", "mobileFocus"};
        const QStringList labels = {"Normal", "WMP", "Aero", "W7", "Cyberpunk", "Mystic", "Medieval", "90s", "GD", "Kawaii", "Seccion"};
        for (int i = 0; i < names.size(); ++i)
            QTest::newRow(qPrintable(labels[i])) << PlayerSkin(i) << labels[i] << names[i];
    }
    void everySkinStoresItsMemberName() {
        QFETCH(PlayerSkin, skin);
        QFETCH(QString, label);
        QFETCH(QString, stored);
        // Start from another skin so every row is a change.
        PreferencesStore::instance().setString(kKey, skin == PlayerSkin::gd ? "wmp" : "gd");
        Frame f;
        PlayerSkinSettingsScreen* page = f.open();
        // Ties the number of skins to the length of the lists above; a skin added to the screen
        // fails here until it gets a row of its own.
        QCOMPARE(PlayerSkinSettingsScreen::skins().size(), 11);
        SettingsOptionTile* row = page->rowOf(skin);
        QVERIFY(row);
        QCOMPARE(row->title(), label);
        QTest::mouseClick(row, Qt::LeftButton, Qt::NoModifier, row->rect().center());
        QCOMPARE(page->selected(), skin);
        QCOMPARE(page->previewLabel()->text(), label);
        QCOMPARE(PreferencesStore::instance().getString(kKey).value_or(QString()), stored);
        // Closes the circle: the name just written must parse back to the same skin, or the choice
        // would be lost at the next read.
        QCOMPARE(player_skins::parsePlayerSkin(PreferencesStore::instance().getString(kKey)), skin);
    }

    void keyboardChoosesAndGoesBack() {
        Frame f;
        PlayerSkinSettingsScreen* page = f.open();
        SettingsOptionTile* row = page->rowOf(PlayerSkin::cyber);
        row->setFocus();
        // Space chooses as a click does and leaves the page open, hence the depth of 2 (bottom
        // route and page) checked below.
        QTest::keyClick(row, Qt::Key_Space);
        QCOMPARE(PreferencesStore::instance().getString(kKey).value_or(QString()), QStringLiteral("cyber"));
        QCOMPARE(f.frame->navigator()->depth(), 2);
        page->setFocus();
        QTest::keyClick(page, Qt::Key_Escape);
        QVERIFY(waitUntil([&] { return f.frame->navigator()->depth() == 1; }));
    }

    // Closed before the stored choice was read: the late read changes nothing.
    void closedBeforeTheReadIsLeftAlone() {
        PreferencesStore::instance().setString(kKey, QStringLiteral("aero"));
        Frame f;
        // Built directly and not through open(), which would wait until the read is over. It is
        // never pushed, so the case deletes it itself.
        auto* page = new PlayerSkinSettingsScreen;
        QVERIFY(page->isLoading());
        delete page;
        // Gives events still queued for the read a chance to run now that the page is gone.
        QCoreApplication::processEvents();
        QCOMPARE(PreferencesStore::instance().getString(kKey).value_or(QString()), QStringLiteral("aero"));
    }
};

QTEST_MAIN(TestPlayerSkinSettingsScreen)
#include "tst_player_skin_settings_screen.moc"
