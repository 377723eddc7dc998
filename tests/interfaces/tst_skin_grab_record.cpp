// Grabs of every skin at the phone, short, landscape and large window
// sizes, in a playing and a paused record, on a clock stepped by hand: the
// way to show that a change to the shared painting code left every skin's
// pixels as they were.
//
// Run as a test it checks that each skin draws something. Two grabs are
// taken: what the window shows after the clock's steps (its partial
// repaints) and a fresh drawing of it. With VEXA_SKIN_GRABS_WRITE=<folder>
// it saves both there; with VEXA_SKIN_GRABS_AGAINST=<folder> it compares
// them, byte for byte, with grabs saved earlier (say, before a change) and
// fails on any that differs.
#include "interfaces/skin_kit.h"
#include "support/skin_record.h"
#include "support/test_env.h"

#include <QDir>
#include <QScreen>
#include <QtTest>

Q_DECLARE_METATYPE(PlayerSkin)

namespace {
const QList<QSize> kSizes{QSize(430, 932), QSize(880, 600), QSize(430, 640), QSize(1600, 1000)};

// The paused record: every key in its other state.
void makePaused(PlayerSkinData& d) {
    d.isPlaying = false;
    d.isFavorite = false;
    d.repeatMode = RepeatMode::none;
    d.isShuffle = true;
    d.position = 0;
}

QImage asPixels(const QPixmap& pm) { return pm.toImage().convertToFormat(QImage::Format_ARGB32); }

// Where the two pictures first differ, in how many pixels and by how many
// levels at most in one channel, or empty.
QString differences(const QImage& a, const QImage& b) {
    if (a.size() != b.size())
        return QStringLiteral("size %1x%2 against %3x%4").arg(a.width()).arg(a.height()).arg(b.width()).arg(b.height());
    qint64 differ = 0;
    int most = 0;
    QPoint first(-1, -1);
    for (int y = 0; y < a.height(); ++y) {
        const QRgb* ra = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const QRgb* rb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            if (ra[x] != rb[x]) {
                if (!differ) first = QPoint(x, y);
                ++differ;
                for (int shift : {0, 8, 16, 24}) most = std::max(most, std::abs(int((ra[x] >> shift) & 0xff) - int((rb[x] >> shift) & 0xff)));
            }
    }
    if (!differ) return {};
    return QStringLiteral("%1 pixels differ, the first at %2,%3, by %4 levels at most").arg(differ).arg(first.x()).arg(first.y()).arg(most);
}
}  // namespace

class TestSkinGrabRecord : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { SkinClock::setManualForTests(true); }

    void grabs_data() {
        QTest::addColumn<PlayerSkin>("member");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("paused");
        for (int m = 0; m <= int(PlayerSkin::mobileFocus); ++m)
            for (QSize s : kSizes)
                for (bool paused : {false, true})
                    QTest::newRow(qPrintable(QStringLiteral("%1 %2x%3 %4")
                                                 .arg(player_skins::memberName(PlayerSkin(m)))
                                                 .arg(s.width())
                                                 .arg(s.height())
                                                 .arg(paused ? QStringLiteral("paused") : QStringLiteral("playing"))))
                        << PlayerSkin(m) << s << paused;
    }
    void grabs() {
        QFETCH(PlayerSkin, member);
        QFETCH(QSize, size);
        QFETCH(bool, paused);
        skin_record::FakeRecord rec;
        if (paused) makePaused(rec.data);
        SkinClock clock;
        clock.setEnabled(true);
        QWidget window;
        window.resize(size);
        SkinView* view = player_skins::buildView(member, rec.data, SkinFlags::forWindow(size), &window);
        view->attachClock(&clock);
        view->setGeometry(window.rect());
        // The profile page scatters its sparkles from a fresh seed at every
        // opening: its backdrop stays out of the comparison.
        if (QWidget* sparkles = view->findChild<QWidget*>(QStringLiteral("mysBackground"))) sparkles->hide();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Past every boot sequence, then a few frames.
        clock.step(4000);
        QCoreApplication::processEvents();
        for (int i = 0; i < 12; ++i) {
            clock.step(SkinClock::kFrameMs);
            QCoreApplication::processEvents();
        }
        const QImage shown = window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_ARGB32);
        const QImage fresh = asPixels(window.grab());
        QVERIFY(!fresh.isNull());
        // Something is drawn: not one colour all over.
        const QRgb corner = fresh.pixel(0, 0);
        bool varied = false;
        for (int y = 0; y < fresh.height() && !varied; y += 7)
            for (int x = 0; x < fresh.width() && !varied; x += 7) varied = fresh.pixel(x, y) != corner;
        QVERIFY(varied);

        const QString name = QStringLiteral("%1_%2x%3_%4")
                                 .arg(player_skins::memberName(member))
                                 .arg(size.width())
                                 .arg(size.height())
                                 .arg(paused ? QStringLiteral("paused") : QStringLiteral("playing"));
        const QString write = qEnvironmentVariable("VEXA_SKIN_GRABS_WRITE");
        if (!write.isEmpty()) {
            QVERIFY(QDir().mkpath(write));
            QVERIFY(fresh.save(QDir(write).filePath(name + QStringLiteral("_fresh.png"))));
            QVERIFY(shown.save(QDir(write).filePath(name + QStringLiteral("_shown.png"))));
        }
        const QString against = qEnvironmentVariable("VEXA_SKIN_GRABS_AGAINST");
        if (!against.isEmpty()) {
            for (const auto& [kind, now] : {std::pair{QStringLiteral("fresh"), fresh}, std::pair{QStringLiteral("shown"), shown}}) {
                const QImage before(QDir(against).filePath(name + QLatin1Char('_') + kind + QStringLiteral(".png")));
                QVERIFY2(!before.isNull(), qPrintable(name + QStringLiteral(": no earlier grab")));
                const QString diff = differences(before.convertToFormat(QImage::Format_ARGB32), now);
                QVERIFY2(diff.isEmpty(), qPrintable(name + QLatin1Char(' ') + kind + QStringLiteral(": ") + diff));
            }
        }
    }
};

QTEST_MAIN(TestSkinGrabRecord)
#include "tst_skin_grab_record.moc"
