#include "core/service_registry.h"
#include "platform/pure_work.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "support/test_env.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QGlyphRun>
#include <QFileInfo>
#include <QRawFont>
#include <QTextLayout>
#include <QtTest>

#include <malloc.h>

class TestAppTheme : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void components_data() {
        QTest::addColumn<bool>("glass");
        QTest::addColumn<quint32>("card");
        QTest::addColumn<int>("cardRadius");
        QTest::addColumn<quint32>("dialog");
        QTest::addColumn<int>("dialogRadius");
        QTest::addColumn<quint32>("sheet");
        QTest::addColumn<int>("sheetRadius");
        QTest::addColumn<int>("chipRadius");
        QTest::addColumn<quint32>("surface");
        QTest::addColumn<bool>("cardBorder");
        QTest::newRow("plain") << false << 0xFF17191Fu << 12 << 0xFF17191Fu << 14 << 0xFF15171Du << 16 << 10
                               << 0xFF121212u << false;
        QTest::newRow("glass") << true << 0x55242A38u << 24 << 0xEE202634u << 26 << 0xEE1B202Cu << 28 << 18
                               << 0x661F2430u << true;
    }
    void components() {
        QFETCH(bool, glass);
        QFETCH(quint32, card);
        QFETCH(int, cardRadius);
        QFETCH(quint32, dialog);
        QFETCH(int, dialogRadius);
        QFETCH(quint32, sheet);
        QFETCH(int, sheetRadius);
        QFETCH(int, chipRadius);
        QFETCH(quint32, surface);
        QFETCH(bool, cardBorder);
        const AppTheme t = AppTheme::build(QColor::fromRgba(0xFF2196F3), glass);
        QCOMPARE(t.card.color.rgba(), card);
        QCOMPARE(t.card.radius, cardRadius);
        QCOMPARE(t.dialog.color.rgba(), dialog);
        QCOMPARE(t.dialog.radius, dialogRadius);
        QCOMPARE(t.sheet.color.rgba(), sheet);
        QCOMPARE(t.sheet.radius, sheetRadius);
        QCOMPARE(t.chip.radius, chipRadius);
        QCOMPARE(t.surface.rgba(), surface);
        QCOMPARE(t.card.border.isValid(), cardBorder);
        QCOMPARE(t.primary.rgba(), 0xFF2196F3u);
        QCOMPARE(t.secondary.alpha(), qRound(0.7 * 255));
        QCOMPARE(t.error.rgba(), 0xFFCF6679u);
        QCOMPARE(t.scaffold, QColor(Qt::black));
    }

    void changeAnimatesToTheNewTheme() {
        ServiceRegistry registry;
        auto controller = std::make_shared<AppThemeController>();
        registry.addInstance(controller);
        QWidget host;
        registry.attachTo(&host);
        QSignalSpy changed(controller.get(), &NotifierBase::changed);
        controller->setInputs(QColor(Qt::red), true);
        QVERIFY(!controller->theme().glass || controller->theme() != controller->target());
        QVERIFY(waitUntil([&] { return controller->theme() == controller->target(); }, 2000));
        QVERIFY(changed.count() >= 2);  // intermediate steps, then the target
        QCOMPARE(AppTheme::of(&host).card.radius, 24);
        QCOMPARE(AppTheme::of(&host).primary, QColor(Qt::red));
        // The same inputs again change nothing.
        changed.clear();
        controller->setInputs(QColor(Qt::red), true);
        QVERIFY(!controller->animating());  // no change started, so none can come later
        QCOMPARE(changed.count(), 0);
    }

    // Emoji in user text are drawn with the colour emoji font, not as boxes
    // of the text font.
    void emojiFallBackToTheColourEmojiFont() {
        const QFont f = AppFonts::font(16);
        const QStringList expected = QStringList{AppFonts::family()} + AppFonts::emojiFamilies();
        QCOMPARE(f.families().mid(0, expected.size()), expected);
        QVERIFY2(QFontDatabase::families().contains(AppFonts::emojiFamilies().constFirst()),
                 "the colour emoji font is not installed (scripts/setup)");
        QTextLayout layout(QStringLiteral("Hola \U0001F3B5"), f);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        QStringList used;
        for (const QGlyphRun& run : layout.glyphRuns()) used << run.rawFont().familyName();
        QVERIFY2(used.contains(AppFonts::family()), qPrintable(used.join(", ")));
        QVERIFY2(used.contains(AppFonts::emojiFamilies().constFirst()), qPrintable(used.join(", ")));
    }

    // A bundled font file is registered straight from the program's
    // read-only data: the registration puts no copy of the file on the heap
    // (by path, Qt reads a resource font whole into memory, about 260 KB per
    // Inter weight, kept for the whole run).
    void bundledFontRegistersWithoutACopy_data() {
        QTest::addColumn<QString>("path");
        for (const char* w : {"Regular", "Medium", "SemiBold", "Bold", "ExtraBold", "Black"})
            QTest::newRow(w) << QStringLiteral(":/fonts/Inter-%1.otf").arg(QLatin1String(w));
        QTest::newRow("LeagueSpartan Regular") << QStringLiteral(":/fonts/LeagueSpartan-Regular.otf");
        QTest::newRow("LeagueSpartan Bold") << QStringLiteral(":/fonts/LeagueSpartan-Bold.otf");
        for (int w : {300, 700}) QTest::newRow(qPrintable(QStringLiteral("Fredoka %1").arg(w))) << QStringLiteral(":/fonts/Fredoka-%1.woff").arg(w);
    }
    // Bytes in use on the heap, large blocks (their own mappings) included.
    static qint64 heapInUse() {
        const struct mallinfo2 m = mallinfo2();
        return qint64(m.uordblks + m.hblkhd);
    }
    void bundledFontRegistersWithoutACopy() {
        QFETCH(QString, path);
        const qint64 fileSize = QFileInfo(path).size();
        QVERIFY(fileSize > 0);
        const qint64 before = heapInUse();
        const int id = AppFonts::addBundled(path);
        const qint64 after = heapInUse();
        QVERIFY(id >= 0);
        QVERIFY(!QFontDatabase::applicationFontFamilies(id).isEmpty());
        const qint64 grown = after - before;
        QVERIFY2(grown < fileSize / 2, qPrintable(QStringLiteral("%1 bytes more on the heap for a %2-byte file").arg(grown).arg(fileSize)));
    }

    // The logo the first screen draws is decoded on the app's pool from the
    // top of the start, beside the rest of it; the screen then finds it done.
    void theLogoDecodesOnThePool() {
        QThread* decodedOn = nullptr;
        pure_work::setThreadProbeForTests([&](const char* what, QThread* thread) {
            if (QByteArray(what) == "logo") decodedOn = thread;
        });
        AppIcons::prepareLogo();
        const QPixmap& logo = AppIcons::logo();
        pure_work::setThreadProbeForTests({});
        QCOMPARE(logo.size(), QSize(128, 128));
        QVERIFY(decodedOn);
        QVERIFY(decodedOn != QThread::currentThread());
        QVERIFY(&AppIcons::logo() == &logo);
    }

    void bundledFontAndIcons() {
        const QFont f = AppFonts::font(16, 700);
        QCOMPARE(f.pixelSize(), 16);
        QCOMPARE(QFontInfo(f).family(), QStringLiteral("Inter"));
        // The font comes from the app's own resources, not the system.
        QVERIFY(QFile::exists(QStringLiteral(":/fonts/Inter-Regular.otf")));
        for (const char* name : {"account", "lock", "phone", "music-note", "minus", "close", "square-outline"}) {
            const QPixmap p = AppIcons::pixmap(QString::fromLatin1(name), Qt::white, 16, 2.0);
            QVERIFY2(!p.isNull(), name);
            QCOMPARE(p.size(), QSize(32, 32));
        }
        QVERIFY(AppIcons::pixmap(QStringLiteral("no-such-icon"), Qt::white, 16).isNull());
        // The colour asked for is the colour drawn.
        const QImage img = AppIcons::pixmap(QStringLiteral("square-outline"), QColor(Qt::red), 24).toImage();
        bool sawRed = false;
        for (int x = 0; x < img.width() && !sawRed; ++x) {
            const QColor c = img.pixelColor(x, img.height() / 2);
            sawRed = c.alpha() > 200 && c.red() > 200 && c.green() < 50;
        }
        QVERIFY(sawRed);
    }
};

QTEST_MAIN(TestAppTheme)
#include "tst_app_theme.moc"
