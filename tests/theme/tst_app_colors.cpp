// The accent colour: the contrast rule, the tempering band, the palette
// picks, and the automatic colour from covers on disk with its key checks,
// cache, delayed store and the manual choice.
#include "platform/pure_work.h"
#include "platform/preferences_store.h"
#include "reproductores/playback_controller.h"
#include "services/window_layout_mode_controller.h"
#include "support/log_capture.h"
#include "support/test_env.h"
#include "theme/app_color_notifier.h"
#include "theme/app_colors.h"
#include "theme/palette_extractor.h"

#include <QDir>
#include <QPainter>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThreadPool>
#include <QtTest>

namespace {
// Paints rows 0 to 39 of 64 in `main`, so it covers 62.5 % of the picture and `rest` fills the
// remaining 24 rows. Writing the same name twice in one test replaces the file under an unchanged
// path, which the cache test relies on.
QString writeCover(const QString& name, const QColor& main, const QColor& rest = QColor(40, 40, 40)) {
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(rest);
    QPainter p(&image);
    p.fillRect(0, 0, 64, 40, main);
    // The painter must let go of the image before it is saved.
    p.end();
    const QString path = QDir(TestEnv::dir()).filePath(name);
    image.save(path, "PNG");
    return path;
}

// An empty cover or address leaves its field unset rather than set to an empty string, so a test
// can give a song just one of the two sources.
SongPtr songWithCover(const QString& id, const QString& localCover, const QString& url = QString()) {
    Song::Init init;
    init.id = id;
    init.title = QStringLiteral("Canción ") + id;
    if (!localCover.isEmpty()) init.thumbOffline = localCover;
    if (!url.isEmpty()) init.thumb = url;
    return Song::make(init);
}

// Compares channel by channel, so a match needs red, green and blue each within the tolerance;
// alpha is ignored.
bool near(const QColor& a, const QColor& b, int tolerance = 2) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}
}  // namespace

// Each test function gets its own notifier, but the accent it applies lands in the static
// AppColors fields and its choices in the process-wide preferences store, so both are renewed
// around every case. update() blocks on the event loop until the notifier's task has ended, so the
// checks after it see the finished result.
class TestAppColors : public QObject {
    Q_OBJECT
    std::unique_ptr<AppColorNotifier> colors;

    // Runs the automatic update and waits for its colour (or its end).
    void update(const SongPtr& song) { await(colors->updateFromCurrentSong(song)); }

private Q_SLOTS:
    void init() {
        // The fresh preferences store comes first and the notifier last, so the notifier is built
        // on default colours and empty preferences and not on what an earlier case left.
        TestEnv::resetAll();
        WindowLayoutModeController::resetForTests();
        PlaybackController::resetForTests();
        AppColors::resetForTests();
        colors = std::make_unique<AppColorNotifier>();
    }
    void cleanup() {
        // The notifier goes before the state it works on is reset, so it cannot act on the next
        // case's state.
        colors.reset();
        PlaybackController::resetForTests();
        WindowLayoutModeController::resetForTests();
        AppColors::resetForTests();
    }

    // The named luminances are weighted channel sums: red alone gives 0.299 and red plus green
    // 0.299 + 0.587 = 0.886. The two greys sit on either side of one half, 128/255 = 0.502 and
    // 127/255 = 0.498, so they pin the switch from white to black text to a single step.
    void contrastingText_data() {
        QTest::addColumn<QColor>("accent");
        QTest::addColumn<QColor>("text");
        QTest::newRow("red, luminance 0.299") << QColor(255, 0, 0) << QColor(Qt::white);
        QTest::newRow("yellow, 0.886") << QColor(255, 255, 0) << QColor(Qt::black);
        QTest::newRow("grey 128, 0.502") << QColor(128, 128, 128) << QColor(Qt::black);
        QTest::newRow("grey 127, 0.498") << QColor(127, 127, 127) << QColor(Qt::white);
        QTest::newRow("default blue") << AppColors::defaultPrimary() << QColor(Qt::white);
    }
    void contrastingText() {
        QFETCH(QColor, accent);
        QFETCH(QColor, text);
        QCOMPARE(AppColors::_getContrastingTextColor(accent).rgba(), text.rgba());
        // Applying an accent must also renew the shared text colour, so the rule is checked a
        // second time through the static field.
        AppColors::applyPrimary(accent);
        QCOMPARE(AppColors::textColor.rgba(), text.rgba());
    }

    // The expected values are the edges of the band: saturation 0.48 to 0.88, lightness 0.43 to
    // 0.62. "pale" is too weak and too light, so 0.2 rises to 0.48 and 0.9 drops to 0.62; "deep"
    // goes the other way on both; "inside" must come through unchanged.
    void temperClamp_data() {
        QTest::addColumn<double>("s");
        QTest::addColumn<double>("l");
        QTest::addColumn<double>("expectedS");
        QTest::addColumn<double>("expectedL");
        QTest::newRow("pale") << 0.2 << 0.9 << 0.48 << 0.62;
        QTest::newRow("deep") << 1.0 << 0.1 << 0.88 << 0.43;
        QTest::newRow("inside") << 0.6 << 0.5 << 0.6 << 0.5;
    }
    void temperClamp() {
        QFETCH(double, s);
        QFETCH(double, l);
        QFETCH(double, expectedS);
        QFETCH(double, expectedL);
        // Hue 0.6 and alpha 0.8 are the same in every row because tempering must leave both alone.
        // The 0.01 tolerances below absorb rounding in the colour conversions.
        const QColor in = QColor::fromHslF(0.6, s, l, 0.8);
        const QColor out = AppColorNotifier::temper(in).toHsl();
        QVERIFY(std::abs(out.hslSaturationF() - expectedS) < 0.01);
        QVERIFY2(std::abs(out.lightnessF() - expectedL) < 0.01, qPrintable(QString::number(out.lightnessF())));
        QVERIFY(std::abs(out.hslHueF() - 0.6) < 0.01);
        QVERIFY(std::abs(out.alphaF() - 0.8) < 0.01);
    }

    // Whatever the cover, the accent is coloured and reads at 3:1 on the
    // page: a grey (no hue) takes the default accent's hue, a deep blue is
    // lifted.
    void temperKeepsAUsableAccent_data() {
        QTest::addColumn<QColor>("cover");
        QTest::newRow("grey") << QColor(128, 128, 128);
        QTest::newRow("black") << QColor(0, 0, 0);
        QTest::newRow("white") << QColor(255, 255, 255);
        QTest::newRow("pure blue") << QColor(0, 0, 255);
        QTest::newRow("violet") << QColor(60, 0, 140);
        QTest::newRow("cyan") << QColor(0, 230, 255);
        QTest::newRow("red") << QColor(220, 30, 30);
    }
    void temperKeepsAUsableAccent() {
        QFETCH(QColor, cover);
        const QColor out = AppColorNotifier::temper(cover);
        const QColor hsl = out.toHsl();
        // Qt reports a hue of -1 for a colour without one, so a non-negative hue means the result
        // is really coloured.
        QVERIFY2(hsl.hslHueF() >= 0, qPrintable(out.name()));
        // Slightly under the band's lower edge of 0.48, to leave room for rounding.
        QVERIFY2(hsl.hslSaturationF() >= 0.47, qPrintable(out.name()));
        QVERIFY2(AppColorNotifier::contrastRatio(out, AppColorNotifier::kPageBackground) >= 3.0, qPrintable(out.name()));
        // Taken by the grey, black and white rows, whose own hue is -1.
        if (cover.hslHueF() < 0)
            QVERIFY(std::abs(hsl.hslHueF() - AppColors::defaultPrimary().hslHueF()) < 0.01);
    }

    // Black on white is the largest possible ratio, (1 + 0.05) / (0 + 0.05) = 21, and swapping the
    // arguments must not change it. A colour against itself gives exactly 1.
    void contrastRatioEnds() {
        QVERIFY(std::abs(AppColorNotifier::contrastRatio(Qt::black, Qt::white) - 21.0) < 0.01);
        QVERIFY(std::abs(AppColorNotifier::contrastRatio(Qt::white, Qt::black) - 21.0) < 0.01);
        QCOMPARE(AppColorNotifier::contrastRatio(QColor(90, 90, 90), QColor(90, 90, 90)), 1.0);
    }

    void paletteCandidates() {
        // A saturated red over a dark grey: red is the vibrant pick.
        QImage cover(200, 200, QImage::Format_ARGB32);
        cover.fill(QColor(40, 40, 40));
        QPainter p(&cover);
        // Red fills 80 of 200 rows, 40 % of the cover, and grey the other 60 %. The dominant
        // colour is therefore the grey while the accent is still the red, which shows that a
        // vibrant pick goes before the dominant one.
        p.fillRect(0, 0, 200, 80, QColor(220, 30, 30));
        p.end();
        CoverPalette palette = PaletteExtractor::extract(cover);
        QVERIFY(palette.vibrant);
        QVERIFY(near(*palette.accent(), QColor(220, 30, 30), 8));
        QVERIFY(near(*palette.dominant, QColor(40, 40, 40), 8));

        // Only light saturated colours: the light vibrant pick.
        cover.fill(QColor(250, 170, 200));
        // This pink has a lightness of (250 + 170) / 510 = 0.82 and a saturation of 80 / 90 =
        // 0.89: saturated, but too light to count as vibrant.
        palette = PaletteExtractor::extract(cover);
        QVERIFY(!palette.vibrant);
        QVERIFY(palette.lightVibrant);
        QCOMPARE(palette.accent(), palette.lightVibrant);

        // Greys only: the dominant colour.
        cover.fill(QColor(90, 90, 90));
        // With no saturated colour at all, accent() falls through both vibrant picks to the
        // dominant grey. Making such a grey usable as an accent is left to temper().
        palette = PaletteExtractor::extract(cover);
        QVERIFY(!palette.vibrant && !palette.lightVibrant);
        QVERIFY(near(*palette.accent(), QColor(90, 90, 90), 8));

        // A null image yields an empty accent, so callers must check before dereferencing it.
        QVERIFY(!PaletteExtractor::extract(QImage()).accent());
    }

    void automaticColorFromCover() {
        const QString path = writeCover(QStringLiteral("a.png"), QColor(20, 200, 60));
        QSignalSpy changed(colors.get(), &NotifierBase::changed);
        update(songWithCover(QStringLiteral("1"), path));
        QCOMPARE(changed.count(), 1);
        const QColor applied = colors->color();
        QCOMPARE(applied.rgba(), AppColors::primary.rgba());
        // Tempering a colour already inside the band changes nothing, so equality here proves that
        // the applied colour had been tempered.
        QCOMPARE(applied.rgba(), AppColorNotifier::temper(applied).rgba());  // inside the band
        QVERIFY(applied.green() > applied.red() && applied.green() > applied.blue());
        QCOMPARE(AppColors::textColor.rgba(), AppColors::_getContrastingTextColor(applied).rgba());

        // The same cover again runs no extraction: a changed file is not read.
        writeCover(QStringLiteral("a.png"), QColor(200, 20, 60));
        // The file now holds a red picture under the same path. Had it been read again, the accent
        // would have turned from green to red and a second change would have been signalled.
        update(songWithCover(QStringLiteral("1"), path));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(colors->color().rgba(), applied.rgba());
    }

    void storedNineHundredMsAfterApplying() {
        PreferencesStore& prefs = PreferencesStore::instance();
        update(songWithCover(QStringLiteral("1"), writeCover(QStringLiteral("a.png"), QColor(30, 60, 220))));
        const QColor applied = colors->color();
        QCOMPARE(colors->persistTimer().interval(), 900);
        QVERIFY(colors->persistTimer().isActive());
        QVERIFY(colors->persistTimer().isSingleShot());
        QVERIFY(!prefs.getInt(AppColors::kPrimaryColorKey));  // not yet
        // No events run between the check that the timer is active and this spy, so the timeout
        // cannot slip by unseen. The 3000 ms limit leaves a busy machine ample room beyond the
        // 900.
        QSignalSpy fired(&colors->persistTimer(), &QTimer::timeout);
        QVERIFY(fired.wait(3000));
        QCOMPARE(prefs.getInt(AppColors::kPrimaryColorKey), AppColors::toArgb(applied));
        QCOMPARE(prefs.getInt(AppColors::kTextColorKey), AppColors::toArgb(AppColors::textColor));

        // Loaded back in a new notifier.
        AppColors::resetForTests();
        // The static colours are back at their defaults, so the accent can only come from the
        // preferences. Automatic mode is still on because no manual choice was stored.
        AppColorNotifier again;
        await(again.loadSavedColors());
        QCOMPARE(again.color().rgba(), applied.rgba());
        QVERIFY(again.automatic());
    }

    void manualChoiceWins() {
        PreferencesStore& prefs = PreferencesStore::instance();
        update(songWithCover(QStringLiteral("1"), writeCover(QStringLiteral("a.png"), QColor(30, 60, 220))));
        QVERIFY(colors->persistTimer().isActive());
        // A manual colour is stored at once, without the delay. The pending automatic store has to
        // be cancelled, or it would later fire over the user's choice.
        colors->setColor(QColor(255, 255, 0));
        QVERIFY(!colors->persistTimer().isActive());  // the automatic store is cancelled
        QVERIFY(!colors->automatic());
        QCOMPARE(prefs.getBool(AppColorNotifier::kAutomaticKey), false);
        // Opaque yellow as ARGB: FF alpha, FF red, FF green, 00 blue. The value is above the
        // signed 32-bit range, hence the 64-bit type.
        QCOMPARE(prefs.getInt(AppColors::kPrimaryColorKey), qint64(0xFFFFFF00));
        QCOMPARE(AppColors::textColor.rgba(), QColor(Qt::black).rgba());
        // Songs no longer recolour.
        update(songWithCover(QStringLiteral("2"), writeCover(QStringLiteral("b.png"), QColor(220, 30, 30))));
        QCOMPARE(colors->color().rgba(), QColor(255, 255, 0).rgba());
    }

    void manualDuringExtractionDiscardsResult() {
        const QString cover = writeCover(QStringLiteral("a.png"), QColor(30, 60, 220));
        // Every worker of the pool is held busy, so the extraction is still
        // waiting when the manual colour is chosen; on a loaded machine a
        // free worker could otherwise finish it before the next line runs.
        // The gate is shared with the workers: the extraction can finish on
        // the first worker let go while others are still waking up inside
        // acquire(), after this function has returned.
        QThreadPool* pool = pure_work::pool();  // where the extraction runs
        auto gate = std::make_shared<QSemaphore>();
        const int workers = pool->maxThreadCount();
        // One blocking job for each thread the pool may run, so whatever is queued afterwards has
        // to wait for the gate.
        for (int i = 0; i < workers; ++i) pool->start([gate] { gate->acquire(); });
        // The task is kept and not awaited yet: waiting here would deadlock, since the extraction
        // cannot start until the gate opens further down.
        auto running = colors->updateFromCurrentSong(songWithCover(QStringLiteral("1"), cover));
        colors->setColor(QColor(10, 10, 10));  // while the extraction runs off the UI thread
        // One permit per blocked worker; with fewer, some pool threads would stay stuck in
        // acquire() and later extractions could starve.
        gate->release(workers);
        // The task must end before the checks, so that the late result has had its chance to
        // overwrite the colour, and before cleanup() destroys the notifier it works on.
        await(std::move(running));
        // The near-black also shows that manual colours skip tempering, which would have given
        // this grey a hue and lifted it.
        QCOMPARE(colors->color().rgba(), QColor(10, 10, 10).rgba());
        // The discarded result is not cached either.
        QVERIFY(colors->cachedKeys().isEmpty());
    }

    // The cache holds 48 covers in the order they were added. Covers 0 to 48 make 49, so adding
    // the last pushes out paths[0], and the keys then run from paths[1] to paths[48].
    void fortyNinthCoverEvictsFirst() {
        QStringList paths;
        for (int i = 0; i < 49; ++i) {
            const QString path =
                writeCover(QStringLiteral("c%1.png").arg(i), QColor::fromHsl((i * 7) % 360, 200, 120));
            paths << path;
            update(songWithCover(QString::number(i), path));
        }
        const QStringList keys = colors->cachedKeys();
        QCOMPARE(keys.size(), 48);
        QCOMPARE(keys.first(), paths[1]);
        QCOMPARE(keys.last(), paths[48]);
        QVERIFY(!keys.contains(paths[0]));
    }

    // The economy shell is accented too: it follows the cover like the others.
    void economyModeFollowsTheCover() {
        QVERIFY(WindowLayoutModeController::setMode(AppDisplayMode::economy));
        const QString path = writeCover(QStringLiteral("a.png"), QColor(220, 30, 30));
        update(songWithCover(QStringLiteral("1"), path));
        QVERIFY(colors->color().red() > colors->color().blue());
        QCOMPARE(colors->cachedKeys(), QStringList{path});
    }

    void missingLocalCoverFallsBackToUrl() {
        // The cover's address is the service's (a local path there is never
        // opened): the stand-in serves the red picture.
        QFile red(writeCover(QStringLiteral("remote.png"), QColor(220, 30, 30)));
        QVERIFY(red.open(QIODevice::ReadOnly));
        StandinBehaviour picture;
        picture.status = 200;
        picture.body = red.readAll();
        picture.contentType = "image/png";
        // The behaviour has to be in place before the update, which requests this address as soon
        // as the local file turns out to be missing.
        TestEnv::server().setBehaviour(QStringLiteral("/media/covers/rojo.png"), picture);
        const QString url = TestEnv::server().baseUrl() + QStringLiteral("/media/covers/rojo.png");
        const QString gone = QDir(TestEnv::dir()).filePath(QStringLiteral("gone.png"));
        update(songWithCover(QStringLiteral("1"), gone, url));
        QVERIFY(colors->color().red() > colors->color().blue());
        // The cache key is the song's local path even though the picture came from the address.
        QCOMPARE(colors->cachedKeys(), QStringList{gone});
    }

    void unreadableCoverLogsAndKeepsAccent() {
        const QString path = QDir(TestEnv::dir()).filePath(QStringLiteral("bad.png"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not an image");
        f.close();
        // Capturing starts before the update so that its message is caught. The failure must be
        // logged exactly once and leave the accent at the default that init() restored.
        LogCapture log;
        update(songWithCover(QStringLiteral("1"), path));
        QCOMPARE(colors->color().rgba(), AppColors::defaultPrimary().rgba());
        QCOMPARE(log.startingWith(QStringLiteral("No se pudo obtener el color de la portada: ")).size(), 1);
    }

    void switchingAutomaticOnRecolours() {
        // Choosing a colour by hand turns automatic mode off, which gives the switch below
        // something to turn back on.
        colors->setColor(QColor(10, 10, 10));
        const SongPtr song = songWithCover(QStringLiteral("1"), writeCover(QStringLiteral("a.png"), QColor(220, 30, 30)));
        // setAutomatic() is given no song, so the one to recolour from has to be current before
        // the call. The new red accent then appears without waiting for the next song change.
        PlaybackController::instance().currentSongNotifier.setValue(song);
        await(colors->setAutomatic(true));
        QVERIFY(colors->automatic());
        QCOMPARE(PreferencesStore::instance().getBool(AppColorNotifier::kAutomaticKey), true);
        QVERIFY(colors->color().red() > colors->color().blue());
    }
};

// The test class with its Q_OBJECT macro is defined in this source file, so the generated moc code
// has to be included after it.
QTEST_MAIN(TestAppColors)
#include "tst_app_colors.moc"
