// A kept picture copied into a repaint: the same pixels as the picture,
// only inside the repaint, and in bands low enough that Qt's raster painter
// copies on the painting thread (a taller copy goes to its thread pool,
// whose wake-ups cost more on an animation step than the copy).
#include "widgets/kept_look.h"

#include <QPaintEngine>
#include <QPainter>
#include <QtTest>

namespace {
// A device that only notes where pictures are copied.
class CopyNotes : public QPaintDevice {
public:
    struct Copy {
        QRectF target, source;
    };
    QList<Copy> copies;
    QPaintEngine* paintEngine() const override { return &m_engine; }

protected:
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
        case PdmWidth: return 400;
        case PdmHeight: return 400;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        case PdmDepth: return 32;
        default: return 0;
        }
    }

private:
    class Engine : public QPaintEngine {
    public:
        explicit Engine(CopyNotes* notes) : m_notes(notes) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF& r, const QPixmap&, const QRectF& sr) override { m_notes->copies.push_back({r, sr}); }
        Type type() const override { return User; }

    private:
        CopyNotes* m_notes;
    };
    mutable Engine m_engine{this};
};

QPixmap stripes(QSize size, qreal dpr) {
    QImage img(size * dpr, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) img.setPixel(x, y, qRgba(x % 256, y % 256, (x * y) % 256, 255));
    QPixmap pm = QPixmap::fromImage(img);
    pm.setDevicePixelRatio(dpr);
    return pm;
}
}  // namespace

class TestKeptLook : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void copiesInLowBandsOnlyWhereAsked_data() {
        QTest::addColumn<QPoint>("origin");
        QTest::newRow("the widget's own picture") << QPoint();
        QTest::newRow("a picture of a box inside it") << QPoint(30, 40);
    }
    void copiesInLowBandsOnlyWhereAsked() {
        QFETCH(QPoint, origin);
        const QPixmap look = stripes(QSize(300, 320), 1);
        const QRegion region = QRegion(QRect(origin + QPoint(10, 5), QSize(120, 300))) + QRect(origin + QPoint(200, 20), QSize(50, 30));
        CopyNotes notes;
        {
            QPainter p(&notes);
            kept_look::copyLook(p, region, look, origin);
        }
        QRegion covered;
        for (const auto& c : notes.copies) {
            QVERIFY2(c.target.height() <= kept_look::kCopyRows, qPrintable(QString::number(c.target.height())));
            QCOMPARE(c.source, c.target.translated(-QPointF(origin)));
            covered += c.target.toRect();
        }
        QCOMPARE(covered, region);

        // The same pixels as the picture inside the region, nothing outside.
        QImage shown(400, 400, QImage::Format_ARGB32_Premultiplied);
        shown.fill(Qt::black);
        {
            QPainter p(&shown);
            kept_look::copyLook(p, region, look, origin);
        }
        const QImage want = look.toImage();
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const QPoint at(x, y);
                const QRgb expected = region.contains(at) ? want.pixel(at - origin) : qRgb(0, 0, 0);
                if (shown.pixel(at) != expected) QFAIL(qPrintable(QStringLiteral("pixel %1,%2").arg(x).arg(y)));
            }
    }

    // At a device pixel ratio of 2 the picture is read in device pixels.
    void copiesDevicePixelsAtARatioOfTwo() {
        const QPixmap look = stripes(QSize(100, 120), 2);
        const QRect area(10, 10, 30, 100);
        QImage shown(QSize(100, 120) * 2, QImage::Format_ARGB32_Premultiplied);
        shown.setDevicePixelRatio(2);
        shown.fill(Qt::black);
        {
            QPainter p(&shown);
            kept_look::copyLook(p, area, look);
        }
        const QImage want = look.toImage();
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const QRgb expected = area.contains(QPoint(x / 2, y / 2)) ? want.pixel(x, y) : qRgb(0, 0, 0);
                if (shown.pixel(x, y) != expected) QFAIL(qPrintable(QStringLiteral("pixel %1,%2").arg(x).arg(y)));
            }
    }
};

QTEST_MAIN(TestKeptLook)
#include "tst_kept_look.moc"
