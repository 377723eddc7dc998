/*
 * Checks how a lyric line is cut into styled spans for a playback position, how those spans are
 * wrapped and centred, and how the indicator for instrumental passages moves and fades. The span
 * tests start from one sample line and vary its position, flags, text or words. Spans are computed
 * first and then passed to the layout, and the widget's height is compared with that same layout.
 * Most of this is checked through static functions, without showing a widget.
 */
#include "platform/preferences_store.h"
#include "servicios/settings_notifier.h"
#include "support/test_env.h"
#include "widgets/karaoke_lyric_text.h"

#include <QSignalSpy>
#include <QTest>

class TestKaraokeLyricText : public QObject {
    Q_OBJECT
    static const QColor accent() { return QColor(0xFF, 0x40, 0x81); }

    // Builds the sample line that the tests alter. The position is in milliseconds while the line
    // and word times are in seconds, so a position of 1500 meets a word time of 1.5. The words
    // leave a gap from 2.0 to 2.2 for the case where nothing is being sung.
    static KaraokeLyricText::Fields line(qint64 posMs, bool active = true, QString text = QStringLiteral("uno dos tres")) {
        KaraokeLyricText::Fields f;
        f.text = std::move(text);
        f.positionMs = posMs;
        f.lineStart = 1.0;
        f.isActive = active;
        f.style = TextStyle{28, 700, 1.5, Qt::white, {TextShadow{Qt::black, {1, 1}, 5}}};
        f.activeColor = accent();
        f.inactiveColor = Qt::white;
        f.words = {LyricWord{QStringLiteral("uno"), 1.0, 1.5}, LyricWord{QStringLiteral("dos"), 1.5, 2.0},
                   LyricWord{QStringLiteral("tres"), 2.2, 3.0}};
        return f;
    }

private Q_SLOTS:
    void init() { TestEnv::resetAll(); }

    // Each word's kind and alpha at a position: "s" the word being sung
    // (full colour, weight 900, glow), "d" already sung (0.78), "a" still
    // to come or between words (0.42).
    void wordSpans_data() {
        // A word is sung from its start up to, but not including, its end. At 1500 "uno" has ended
        // and "dos" begins, which gives "dsa"; at 2100 "dos" has ended and "tres" waits for 2200,
        // which gives "dda".
        QTest::addColumn<qint64>("pos");
        QTest::addColumn<QString>("kinds");
        QTest::newRow("all in the future") << qint64(500) << "aaa";
        QTest::newRow("first word starts") << qint64(1000) << "saa";
        QTest::newRow("inside the first") << qint64(1499) << "saa";
        QTest::newRow("first word's end: next one sung") << qint64(1500) << "dsa";
        QTest::newRow("between words") << qint64(2100) << "dda";
        QTest::newRow("last word") << qint64(2999) << "dds";
        QTest::newRow("after the last") << qint64(3000) << "ddd";
    }
    void wordSpans() {
        QFETCH(qint64, pos);
        QFETCH(QString, kinds);
        const auto spans = KaraokeLyricText::spans(line(pos));
        QCOMPARE(spans.size(), 3);
        for (int i = 0; i < 3; ++i) {
            const KaraokeSpan& s = spans[i];
            const QColor c = s.style.color;
            // rgb() leaves the alpha out, so this shows that every word of an active line has the
            // accent's colour, even one still to come. The alpha is checked for each kind below.
            QCOMPARE(c.rgb(), accent().rgb());
            switch (kinds[i].toLatin1()) {
            case 's':
                QCOMPARE(s.kind, KaraokeSpan::Kind::sung);
                QCOMPARE(c.alphaF(), 1.0f);
                QCOMPARE(s.style.weight, 900);
                // The glow is added in front of the line's own shadow and does not replace it, so
                // the shadow with blur 5 and offset 1,1 moves to index 1.
                QCOMPARE(s.style.shadows.size(), 2);
                QCOMPARE(s.style.shadows[0].blur, 13.0);
                // Compared as a rounded percentage, because QColor stores its channels as integers
                // and 0.9 does not come back exactly.
                QCOMPARE(qRound(s.style.shadows[0].color.alphaF() * 100), 90);
                QCOMPARE(s.style.shadows[1].offset, QPointF(1, 1));
                QCOMPARE(s.style.shadows[1].blur, 5.0);
                break;
            case 'd':
                QCOMPARE(s.kind, KaraokeSpan::Kind::done);
                QCOMPARE(qRound(c.alphaF() * 100), 78);
                QCOMPARE(s.style.weight, 700);
                QCOMPARE(s.style.shadows.size(), 1);
                break;
            default:
                QCOMPARE(s.kind, KaraokeSpan::Kind::ahead);
                QCOMPARE(qRound(c.alphaF() * 100), 42);
                QCOMPARE(s.style.weight, 700);
            }
        }
        // One space after every word but the last; the line's own text is not used.
        QCOMPARE(spans[0].text, QStringLiteral("uno "));
        QCOMPARE(spans[1].text, QStringLiteral("dos "));
        QCOMPARE(spans[2].text, QStringLiteral("tres"));
    }

    // The accent's own alpha is replaced, not multiplied.
    void alphaReplacesTheColoursOwn() {
        // At 2100 the first word is done and the last still ahead, so both faded values can be
        // read at once. Multiplying by the accent's 0.5 would give 39 and 21 in place of 78 and
        // 42.
        auto f = line(2100);
        f.activeColor.setAlphaF(0.5f);
        const auto spans = KaraokeLyricText::spans(f);
        QCOMPARE(qRound(spans[0].style.color.alphaF() * 100), 78);
        QCOMPARE(qRound(spans[2].style.color.alphaF() * 100), 42);
    }

    // Each row takes away one thing that word-by-word spans need: an active line, a start time,
    // text that is not blank, or words. The result is a single plain span with the text unchanged.
    // Only an active, timed line without words is highlighted as a whole, with weight 900 and the
    // accent; the others keep the style's 700 and white.
    void plainLines_data() {
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("timed");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("withWords");
        QTest::addColumn<int>("weight");
        QTest::addColumn<bool>("activeColour");
        QTest::newRow("inactive with words") << false << true << "uno dos tres" << true << 700 << false;
        QTest::newRow("active without start") << true << false << "uno dos tres" << true << 700 << false;
        QTest::newRow("active, blank text, words") << true << true << "   " << true << 700 << false;
        QTest::newRow("active without words") << true << true << "uno dos tres" << false << 900 << true;
    }
    void plainLines() {
        QFETCH(bool, active);
        QFETCH(bool, timed);
        QFETCH(QString, text);
        QFETCH(bool, withWords);
        QFETCH(int, weight);
        QFETCH(bool, activeColour);
        // 1200 lies inside the first word, so the position itself never prevents word spans here.
        auto f = line(1200, active, text);
        if (!timed)
            f.lineStart.reset();
        if (!withWords)
            f.words.clear();
        const auto spans = KaraokeLyricText::spans(f);
        QCOMPARE(spans.size(), 1);
        QCOMPARE(spans[0].text, text);
        QCOMPARE(spans[0].kind, KaraokeSpan::Kind::plain);
        QCOMPARE(spans[0].style.weight, weight);
        QCOMPARE(spans[0].style.color, activeColour ? accent() : QColor(Qt::white));
    }

    // The words wrap inside the width, are centred, and the widget asks for
    // the height of the wrapped lines.
    void layoutWrapsAndCentres() {
        auto f = line(1200);
        // Twelve equal words replace the three, enough to need several lines at a width of 300 and
        // yet fit on one at 5000.
        f.words.clear();
        for (int i = 0; i < 12; ++i)
            f.words.push_back(LyricWord{QStringLiteral("palabra"), 1.0 + i, 1.5 + i});
        const auto spans = KaraokeLyricText::spans(f);
        const KaraokeLayout wide = KaraokeLyricText::layout(spans, 5000, Qt::AlignHCenter);
        const KaraokeLayout narrow = KaraokeLyricText::layout(spans, 300, Qt::AlignHCenter);
        QCOMPARE(wide.size.height(), 28 * 1.5);
        // At least three lines of 42, so 126 or more.
        QVERIFY(narrow.size.height() >= 3 * 28 * 1.5);
        QVERIFY(narrow.size.width() <= 300);
        for (const auto& p : narrow.pieces)
            QVERIFY(p.at.x() >= 0);
        QVERIFY(wide.pieces.first().at.x() > 100);  // centred
        KaraokeLyricText w(f);
        // The widget rounds the height up to a whole pixel, so that a fraction does not cut the
        // last line.
        QCOMPARE(w.heightForWidth(300), int(std::ceil(narrow.size.height())));
    }

    // A bar rises from 8 to 27 in the first half of the cycle and falls back in the second, so a
    // quarter gives 8 + 19 * 0.5 = 17.5. Each bar runs 0.16 ahead of the one before: bar 2 at 0.18
    // reaches 0.5, the top, and bar 4 at 0.86 reaches 1.5, which wraps to the same 0.5.
    void barsAreATriangleWave_data() {
        QTest::addColumn<int>("bar");
        QTest::addColumn<double>("v");
        QTest::addColumn<double>("height");
        QTest::newRow("bottom") << 0 << 0.0 << 8.0;
        QTest::newRow("top") << 0 << 0.5 << 27.0;
        QTest::newRow("quarter") << 0 << 0.25 << 17.5;
        QTest::newRow("phase of bar 2") << 2 << 0.18 << 27.0;
        QTest::newRow("wraps past one") << 4 << 0.86 << 27.0;
    }
    void barsAreATriangleWave() {
        QFETCH(int, bar);
        QFETCH(double, v);
        QFETCH(double, height);
        // A small tolerance, since sums such as 0.86 + 0.64 need not be exact in floating point.
        QVERIFY(qAbs(InstrumentalLyricIndicator::barHeight(bar, v) - height) < 1e-9);
    }

    // The indicator animates without end over 1100 ms and fades between 1
    // and 0.48; with reduced effects it still fades.
    void indicatorFadesAndRepeats() {
        PreferencesStore::instance().setBool(QLatin1String(SettingsNotifier::kReduceVisualEffects), true);
        QVERIFY(InstrumentalLyricIndicator::reducedEffects());
        InstrumentalLyricIndicator ind(true, accent(), QStringLiteral("Instrumental"));
        // An indicator created active starts at full opacity, with no fade-in to wait for.
        QCOMPARE(ind.fade(), 1.0);
        ind.setActive(false);
        // The fade takes time, so the value is polled until it arrives.
        QTRY_COMPARE(ind.fade(), InstrumentalLyricIndicator::kInactiveOpacity);
        ind.setActive(true);
        QTRY_COMPARE(ind.fade(), 1.0);
        PreferencesStore::instance().setBool(QLatin1String(SettingsNotifier::kReduceVisualEffects), false);
        // The preference is read anew on each call, so the change counts at once.
        QVERIFY(!InstrumentalLyricIndicator::reducedEffects());
    }
};

QTEST_MAIN(TestKaraokeLyricText)
#include "tst_karaoke_lyric_text.moc"
