/*
 * Paints the same text twice, once with drawText and once through a KeptText, and compares the two
 * images pixel by pixel. Both images start as copies of one filled picture and both painters get
 * the same hint, pen and font, so a difference can only come from the text drawing. A second test
 * compares two KeptTexts with each other, one given a line break and one a space.
 */
#include "theme/app_theme.h"
#include "widgets/kept_text.h"

#include <QPainter>
#include <QtTest>

// A kept text stands in for drawText in parts that repaint many times a
// second: it must draw the very same pixels, aligned, centred and clipped
// as drawText would.
class TestKeptText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void drawsAsDrawText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("weight");
        QTest::addColumn<QSize>("box");
        QTest::addColumn<int>("flags");
        // The flags column is declared as int, and QTest rejects a row value of another type, so
        // the combined alignment is stored as an int here and cast in the rows below.
        const int left = Qt::AlignVCenter | Qt::AlignLeft;
        QTest::newRow("chip, lossy") << "MP3 · 320 kbps" << 9 << 800 << QSize(90, 20) << left;
        QTest::newRow("chip, lossless") << "FLAC · 1411 kbps · LOSSLESS" << 9 << 800 << QSize(150, 20) << left;
        QTest::newRow("panel size") << "AAC · 256 kbps" << 11 << 800 << QSize(110, 20) << left;
        QTest::newRow("too narrow: clipped") << "FLAC · 1411 kbps · LOSSLESS" << 9 << 800 << QSize(60, 20) << left;
        QTest::newRow("too low: clipped") << "MP3 · 64 kbps" << 9 << 800 << QSize(80, 8) << left;
        QTest::newRow("centred") << "Reproduciendo ahora" << 12 << 600 << QSize(200, 31) << int(Qt::AlignCenter);
        QTest::newRow("right, bottom") << "Canción" << 11 << 400 << QSize(120, 27)
                                       << int(Qt::AlignRight | Qt::AlignBottom);
        QTest::newRow("top left") << "Ñandú · ópera" << 13 << 700 << QSize(140, 40) << int(Qt::AlignTop | Qt::AlignLeft);
    }
    void drawsAsDrawText() {
        QFETCH(QString, text);
        QFETCH(int, size);
        QFETCH(int, weight);
        QFETCH(QSize, box);
        QFETCH(int, flags);
        const QFont font = AppFonts::font(size, weight);
        // Drawing at an offset and at the origin shows that the place comes from draw() and not
        // from the layout, which is never told it.
        for (const QPointF at : {QPointF(3, 5), QPointF(0, 0)}) {
            const QRect r(at.toPoint(), box);
            // The image is 10 pixels larger each way than the box. At (3, 5) that leaves 3 pixels
            // to the left, 7 to the right and 5 above and below, so text spilling out of a box too
            // narrow or too low would land on the image and fail the comparison.
            QImage drawn(box + QSize(10, 10), QImage::Format_ARGB32_Premultiplied);
            drawn.fill(QColor(0x30, 0x18, 0x40));
            QImage kept = drawn;
            {
                QPainter p(&drawn);
                p.setRenderHint(QPainter::Antialiasing);
                p.setPen(Qt::white);
                p.setFont(font);
                p.drawText(r, flags, text);
            }
            // No colour is passed in, so the white has to come from the pen of the painter given
            // to draw().
            const KeptText laid(text, font, &kept, box, flags, false);
            {
                QPainter p(&kept);
                p.setRenderHint(QPainter::Antialiasing);
                p.setPen(Qt::white);
                p.setFont(font);
                laid.draw(&p, r);
            }
            QCOMPARE(kept, drawn);
        }
    }

    // A name with a line break is one line, not two lines over each other.
    void lineBreaksShowAsSpaces() {
        const QFont font = AppFonts::font(9, 800);
        const QSize box(200, 20);
        // A new QImage holds undefined pixels, so both are filled before anything is drawn;
        // otherwise the comparison could fail on leftovers.
        QImage broken(box, QImage::Format_ARGB32_Premultiplied), spaced = broken;
        broken.fill(Qt::black);
        spaced.fill(Qt::black);
        for (auto [image, text] : {std::pair{&broken, QStringLiteral("MP3\n320")}, std::pair{&spaced, QStringLiteral("MP3 320")}}) {
            QPainter p(image);
            p.setPen(Qt::white);
            p.setFont(font);
            KeptText(text, font, image, box, Qt::AlignVCenter | Qt::AlignLeft, false).draw(&p, QRect(QPoint(), box));
        }
        QCOMPARE(broken, spaced);
    }
};

QTEST_MAIN(TestKeptText)
#include "tst_kept_text.moc"
