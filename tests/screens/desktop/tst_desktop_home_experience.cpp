#include "core/app_frame.h"
#include "core/navigator.h"
#include "core/service_registry.h"
#include "reproductores/playback_controller.h"
#include "screens/desktop/desktop_home_experience.h"
#include "screens/desktop/desktop_home_panels.h"
#include "screens/tessu_music_app.h"
#include "services/app_api_config.h"
#include "services/lyrics_translator.h"
#include "services/favorites_service.h"
#include "servicios/vexa_services.h"
#include "standin_catalogue.h"
#include "platform/detach.h"
#include "support/playback_rig.h"
#include "desktop_home_songs.h"
#include "support/test_env.h"
#include "utils/app_directories.h"
#include "widgets/audio_quality_badge.h"
#include "widgets/progress_bar.h"
#include "widgets/snack_bar_host.h"
#include "widgets/song_list_model.h"
#include "widgets/told_size.h"

#include <QLabel>
#include <QMap>
#include <QListView>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QDir>
#include <QAccessible>
#include <QtTest>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {
SongPtr made(const QString& id, const QString& title = {}) {
    Song::Init in;
    in.id = id;
    in.title = title.isEmpty() ? QStringLiteral("Canción ") + id : title;
    in.artist = QStringLiteral("Artista ") + id;
    in.duration = 180000;
    in.mediaKey = AppApiConfig::serviceBaseUrl() + QStringLiteral("/media/canciones/") + id + QStringLiteral(".mp3");
    return Song::make(std::move(in));
}

SongList many(const QString& prefix, int n) {
    return numberedSongs(prefix, n, [](const QString& id) { return made(id); });
}

QStringList ids(const SongList& songs) { return songIds(songs); }

std::size_t heapInUse() {
#if defined(__GLIBC__)
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;  // small blocks and the mmapped large ones
#else
    return 0;
#endif
}

// A screen that records the size it is told, as a section screen would
// read it for its responsive rules.
class ProbeScreen : public QWidget {
public:
    QSize measured;
protected:
    void resizeEvent(QResizeEvent*) override { measured = ToldSize::of(this); }
};

// The lyrics the frame shows come from the test: the song, the position,
// the answer of the fetch; seeks are recorded; translations go to the
// stand-in.
struct LyricsRig {
    SongPtr song;
    qint64 position = 0;
    QList<qint64> seeks;
    std::optional<Json> reply;
    LyricsTranslatorPtr translator = HttpLyricsTranslator::create();
    LyricsPanelHooks hooks() {
        LyricsPanelHooks h = LyricsPanelHooks::defaults();
        h.currentSong = [this] { return song; };
        h.position = [this] { return position; };
        h.onSeek = [this](qint64 ms) { seeks << ms; };
        h.fetch = [this](QString) -> QCoro::Task<std::optional<Json>> {
            const std::optional<Json> copy = reply;
            co_return copy;
        };
        h.translator = translator;
        return h;
    }
};

struct Host {
    ServiceRegistry registry;
    AppFrame frame;
    QPointer<DesktopHomeExperience> home;
    explicit Host(QSize size, int section = 0, QWidget* body = nullptr) {
        registry.attachTo(&frame);
        setRootNavigator(frame.navigator());
        frame.resize(size);
        DesktopHomeExperience::Config config;
        config.userId = QStringLiteral("2");
        config.accentColor = QColor(0x1D, 0xB9, 0x54);
        config.sectionIndex = section;
        config.embeddedBody = body;
        home = new DesktopHomeExperience(config);
        frame.navigator()->replaceFirst(home);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
    }
    bool loaded() {
        return waitUntil([&] { return home && home->loadsFinished() == 6; });
    }
    DesktopRightUtilityPanel* right() const { return home->rightPanel(); }
    QString snack() const { return frame.snackBars()->currentText(); }
};

Json timedLines(QList<double> starts, bool synced = true) {
    Json lines = Json::array();
    for (int i = 0; i < starts.size(); ++i)
        lines.push_back(Json{{"time", starts[i]}, {"text", "línea " + std::to_string(i + 1)}});
    return Json{{"synced", synced}, {"lines", lines}};
}
}  // namespace

// A song playing at 1:00 of 3:00 in the player panel, its times and seek
// bar on show.
static bool playingAMinuteIn(Host& host) {
    if (!host.loaded()) return false;
    auto& pc = PlaybackController::instance();
    pc.durationNotifier.setValue(180000);
    pc.positionNotifier.setValue(60000);
    pc.currentSongNotifier.setValue(made("s1"));
    DesktopPlayerPanel* player = host.home->playerPanel();
    const bool shown = waitUntil([&] {
        return player->progress()->isVisible() && player->progress()->progress() > 0.3 &&
               player->durationLabel()->text() == QStringLiteral("03:00");
    });
    QCoreApplication::processEvents();
    return shown;
}

// The regions of the paint events each watched widget receives.
struct PaintLog : QObject {
    QMap<QObject*, QList<QRegion>> regions;
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint) regions[o] << static_cast<QPaintEvent*>(e)->region();
        return false;
    }
    QRegion all(QObject* o) const {
        QRegion r;
        for (const QRegion& part : regions.value(o)) r += part;
        return r;
    }
};

// The queue panel on show with songs a, b and c queued, a playing.
static DesktopQueuePanel* queueOfThree(Host& host) {
    const SongList queue{made("a"), made("b"), made("c")};
    await(PlaybackController::instance().playSong(queue[0], 0, queue));
    QTest::mouseClick(host.right()->queueTab(), Qt::LeftButton);
    DesktopQueuePanel* panel = host.right()->queuePanel();
    return waitUntil([&] { return panel->isVisible() && panel->model()->rowCount() == 3; }) ? panel : nullptr;
}

class TestDesktopHomeExperience : public QObject {
    Q_OBJECT
    PlaybackRig rig;
    LyricsRig lyrics;

    void signIn(const QString& user) {
        QVERIFY(await(VexaService::create()->saveAuth(TestEnv::server().issueToken(user), user)));
        VexaService::create()->saveAuthUsername(QStringLiteral("lucía"));
    }

private Q_SLOTS:
    void initTestCase() { TestEnv::server(); }
    void init() {
        TestEnv::resetAll();
        AppDirectories::setMusicDirectory(TestEnv::dir() + QStringLiteral("/datos"));
        QVERIFY(rig.setUp());
        lyrics = LyricsRig();
        DesktopHomeExperience::lyricsHooksFactory() = [this] { return lyrics.hooks(); };
        qputenv("VEXA_TRANSLATE_URL", (TestEnv::server().baseUrl() + "/translate").toUtf8());
        qputenv("VEXA_TRANSLATE_KEY", "standin-translate-key");
        signIn(QStringLiteral("2"));
    }
    void cleanup() {
        Http::setTimeScaleForTests(1.0);
        DesktopHomeExperience::lyricsHooksFactory() = [] { return LyricsPanelHooks::defaults(); };
        rig.tearDown();
    }

    // ---- frame ------------------------------------------------------------

    void frameLayoutClasses_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("rightPanel");
        QTest::addColumn<int>("sidebar");
        QTest::addColumn<bool>("foldButton");
        QTest::addColumn<bool>("lyricsButton");
        QTest::newRow("1600x900 large") << QSize(1600, 900) << true << 280 << true << false;
        QTest::newRow("1600x899 small") << QSize(1600, 899) << true << 78 << false << false;
        QTest::newRow("1239x900 tight") << QSize(1239, 900) << false << 68 << false << true;
    }
    void frameLayoutClasses() {
        QFETCH(QSize, size);
        QFETCH(bool, rightPanel);
        QFETCH(int, sidebar);
        QFETCH(bool, foldButton);
        QFETCH(bool, lyricsButton);
        Host host(size);
        QVERIFY(host.loaded());
        QCOMPARE(host.home->size(), size);
        QCOMPARE(host.right()->isVisible(), rightPanel);
        QVERIFY(waitUntil([&] { return host.home->sidebar()->width() == sidebar; }));
        QCOMPARE(host.home->sidebar()->foldButton()->isVisible(), foldButton);
        // The player panel shows a recommended song, so its top row is there.
        QVERIFY(host.home->playerPanel()->shownSong());
        QCOMPARE(host.home->playerPanel()->lyricsDialogButton()->isVisible(), lyricsButton);
        QCOMPARE(host.home->playerPanel()->lyricsDialogButton()->toolTip(), QStringLiteral("Abrir letra y cola"));
        // Panels sit side by side without overlapping, inside the frame.
        const QRect centre = host.home->resultsPanel()->geometry();
        const QRect player = host.home->playerPanel()->geometry();
        QVERIFY(host.home->sidebar()->geometry().right() < centre.left());
        QVERIFY(centre.right() < player.left());
        if (rightPanel) QVERIFY(player.right() < host.right()->geometry().left());
        QVERIFY(host.home->rect().contains(rightPanel ? host.right()->geometry() : player));
    }

    // Painting the frame keeps no picture of the background or of a glass
    // panel: at 1600 x 1000 the background alone would hold 6.4 MB for the
    // whole session. Measured as the heap in use (glibc's own count, small
    // and mmapped blocks; zero under ASan) after the window grew from
    // 1000 x 700 to 1600 x 1000 and was painted again: pictures would grow
    // with it.
    void paintingTheFrameKeepsNoPictureOfItsSurfaces() {
        Host host(QSize(1000, 700));
        QVERIFY(host.loaded());
        { const QPixmap shot = host.frame.grab(); Q_UNUSED(shot); }
        QCoreApplication::processEvents();
        const std::size_t before = heapInUse();
        host.frame.resize(1600, 1000);
        QVERIFY(waitUntil([&] { return host.home->size() == QSize(1600, 1000); }));
        { const QPixmap shot = host.frame.grab(); Q_UNUSED(shot); }
        QCoreApplication::processEvents();
        const std::size_t after = heapInUse();
        // The window's own backing store grows by 4 bytes a pixel; the
        // background's and the panels' pictures would add as much again.
        const std::size_t backingStore = std::size_t(1600 * 1000 - 1000 * 700) * 4;
        QVERIFY2(after < before + backingStore + 1536 * 1024,
                 qPrintable(QStringLiteral("%1 KB kept").arg((qint64(after) - qint64(before)) / 1024)));
    }

    // A repaint under a small child paints the glass straight in: a part
    // away from the corners and the edge is one plain fill, the same pixels
    // as the whole panel's rounded surface there.
    void aGlassPanelsPartMatchesTheWholeSurface_data() {
        QTest::addColumn<QRect>("part");
        QTest::addColumn<bool>("plain");
        QTest::newRow("inside") << QRect(100, 100, 120, 40) << true;
        QTest::newRow("left band between the corners") << QRect(1, 40, 20, 200) << true;
        QTest::newRow("top band between the corners") << QRect(40, 1, 300, 20) << true;
        QTest::newRow("on the edge") << QRect(0, 100, 10, 10) << false;
        QTest::newRow("in a corner") << QRect(2, 2, 20, 20) << false;
        QTest::newRow("across the bottom edge") << QRect(100, 280, 40, 20) << false;
    }
    void aGlassPanelsPartMatchesTheWholeSurface() {
        QFETCH(QRect, part);
        QFETCH(bool, plain);
        HomeGlassPanel panel(nullptr, nullptr, 28);
        panel.resize(400, 300);
        QCOMPARE(panel.isPlainFill(part), plain);
        auto paint = [&](const QRect& target) {
            QImage img(480, 380, QImage::Format_ARGB32_Premultiplied);
            img.fill(QColor(9, 13, 22));
            QPainter p(&img);
            panel.paintSurface(p, target.translated(40, 40), QPoint(40, 40));
            return img;
        };
        const QImage whole = paint(panel.rect());
        const QImage piece = paint(part);
        for (int y = part.top(); y <= part.bottom(); ++y)
            for (int x = part.left(); x <= part.right(); ++x) {
                const QRgb a = whole.pixel(x + 40, y + 40), b = piece.pixel(x + 40, y + 40);
                const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                        std::abs(qBlue(a) - qBlue(b))});
                QVERIFY2(d <= 1, qPrintable(QStringLiteral("(%1, %2)").arg(x).arg(y)));
            }
    }

    // Folded by the user, then a smaller window: the small width; back at
    // the large size the sidebar is at 112 again, still folded.
    void theFoldSurvivesAWindowChange() {
        Host host(QSize(1600, 900));
        QTest::mouseClick(host.home->sidebar()->foldButton(), Qt::LeftButton);
        QVERIFY(host.home->_sidebarCollapsed);
        QVERIFY(waitUntil([&] { return host.home->sidebar()->width() == 112; }));
        QCOMPARE(host.home->sidebar()->foldButton()->toolTip(), QStringLiteral("Desplegar menú"));
        host.frame.resize(1300, 800);
        QVERIFY(waitUntil([&] { return host.home->sidebar()->width() == 78; }));
        host.frame.resize(1600, 900);
        QVERIFY(waitUntil([&] { return host.home->sidebar()->width() == 112; }));
        QVERIFY(host.home->_sidebarCollapsed);
    }

    void anEmbeddedScreenMeasuresItsPanel() {
        auto* probe = new ProbeScreen;
        Host host(QSize(1600, 900), 3, probe);
        QVERIFY(waitUntil([&] { return probe->measured.isValid() && probe->measured == probe->size(); }));
        QVERIFY(probe->measured.width() < 800);
        QCOMPARE(probe->measured, host.home->embeddedPanel()->bodyHost()->size());
        QVERIFY(host.home->embeddedPanel()->isVisible());
        QVERIFY(!host.home->resultsPanel()->isVisible());
        QCOMPARE(host.home->embeddedPanel()->titleLabel()->text(), QStringLiteral("Sección"));
        host.frame.resize(1300, 800);
        QVERIFY(waitUntil([&] { return probe->measured == host.home->embeddedPanel()->bodyHost()->size(); }));
    }

    void sidebarEntriesOpenSectionsAndReconocerKeepsTheHighlight() {
        Host host(QSize(1600, 900));
        QList<int> opened;
        auto config = host.home->config();
        config.onOpenSection = [&](int s) { opened << s; };
        host.home->setConfig(config);
        QTest::mouseClick(host.home->sectionButton(4), Qt::LeftButton);
        QCOMPARE(opened, QList<int>{4});
        const int depth = host.frame.navigator()->depth();
        // The real page would start the microphone; this test only counts
        // the page the button pushes.
        auto& builder = DesktopHomeExperience::identifyScreenBuilder();
        const auto realBuilder = builder;
        builder = [](const QString&) -> QWidget* { return new QWidget; };
        QTest::mouseClick(host.home->sidebar()->identifyButton(), Qt::LeftButton);
        builder = realBuilder;
        QCOMPARE(host.frame.navigator()->depth(), depth + 1);
        QCOMPARE(opened, QList<int>{4});
        QVERIFY(host.home->sidebar()->sectionButton(0)->highlighted());
        QVERIFY(!host.home->sidebar()->identifyButton()->highlighted());
    }

    void greetingAndAccountName() {
        Host host(QSize(1600, 900));
        QVERIFY(host.loaded());
        QCOMPARE(host.home->sidebar()->greetingLabel()->text(), QStringLiteral("Hola, lucía"));
        QCOMPARE(host.home->sidebar()->avatar()->initial(), QStringLiteral("L"));
        // The stand-in's profile picture is a web address of its own covers.
        QVERIFY(host.home->_avatarUrl.startsWith(TestEnv::server().baseUrl()));
        const auto asked = TestEnv::server().requestsTo(QStringLiteral("/api/v3/social/perfiles/2"));
        QVERIFY(!asked.isEmpty());
        QCOMPARE(asked.last().queryValue(QStringLiteral("ligero")), QStringLiteral("1"));
    }

    void signOutClearsTheSessionAndShowsTheLogin() {
        Host host(QSize(1600, 900));
        QTest::mouseClick(host.home->sidebar()->accountCard(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return host.frame.navigator()->depth() == 2; }));
        QWidget* menu = host.frame.navigator()->top()->content();
        auto* logout = menu->findChild<QAbstractButton*>(QStringLiteral("logout"));
        QVERIFY(logout);
        QTest::mouseClick(logout, Qt::LeftButton);
        QVERIFY(waitUntil([&] { return !host.home; }));
        QCOMPARE(host.frame.navigator()->depth(), 1);
        QVERIFY(qobject_cast<MainWithCustomBar*>(host.frame.navigator()->first()->content()));
        QVERIFY(await(VexaService::create()->getSavedToken()).isEmpty());
    }

    // The frame asks for 24 recents; the phone home's 50 have their own
    // cache entry, so one never answers for the other.
    void recentsAreAskedWithTheirOwnLimit() {
        // Late answers for the previous test's frame must not fill the caches.
        QTest::qWait(600);
        TestEnv::resetAll();
        signIn(QStringLiteral("2"));
        auto service = VexaService::create();
        await(service->obtenerRecientesServidor(QStringLiteral("2"), 50));
        Host host(QSize(1600, 900));
        QVERIFY(host.loaded());
        const auto asked = TestEnv::server().requestsTo(QStringLiteral("/api/v3/usuario/recientes"));
        // The 50 asked first did not answer the frame's 24 from the cache.
        int fifty = -1;
        for (int i = 0; i < asked.size(); ++i)
            if (asked[i].queryValue(QStringLiteral("limite")) == QLatin1String("50")) fifty = i;
        QVERIFY(fifty >= 0);
        QVERIFY(asked.size() > fifty + 1);
        QCOMPARE(asked.last().queryValue(QStringLiteral("limite")), QStringLiteral("24"));
        QVERIFY(VexaService::recentCacheKey(QStringLiteral("2"), 24) != VexaService::recentCacheKey(QStringLiteral("2"), 50));
    }

    // ---- results panel ---------------------------------------------------------

    void resultsFollowTheChips() {
        Host host(QSize(1600, 900));
        QVERIFY(host.loaded());
        DesktopResultsPanel* results = host.home->resultsPanel();
        host.home->_mostPlayed = many("m", 30);
        host.home->_recents = {};
        host.home->_recommended = {};
        host.home->notifyStateChanged();
        QCOMPARE(results->chips().size(), 3);
        QCOMPARE(results->songModel()->rowCount(), 20);
        QCOMPARE(results->countLabel()->text(), QStringLiteral("20 resultados"));
        // "Recientes" with no recents: the empty message, no top-up.
        QTest::mouseClick(results->chips()[2], Qt::LeftButton);
        QCOMPARE(host.home->_selectedReasonKey, QStringLiteral("recent"));
        QVERIFY(results->emptyLabel()->isVisible());
        QCOMPARE(results->emptyLabel()->text(), QStringLiteral("No encontramos canciones para esta búsqueda."));
        // A selection whose chip is cut stays, with no chip highlighted.
        SongList rec;
        for (int i = 0; i < 6; ++i) {
            SongPtr s = made(QStringLiteral("r%1").arg(i));
            s->artist = QStringLiteral("Artista %1").arg(i);
            rec << s;
        }
        host.home->_recommended = rec;
        host.home->notifyStateChanged();
        QCOMPARE(results->chips().size(), 6);
        QCOMPARE(host.home->_selectedReasonKey, QStringLiteral("recent"));
        for (HomeButton* chip : results->chips()) QVERIFY(!chip->highlighted());
    }

    void tappingARowPlaysItWithinTheShownSongs() {
        Host host(QSize(1600, 900));
        QVERIFY(host.loaded());
        DesktopResultsPanel* results = host.home->resultsPanel();
        host.home->_mostPlayed = many("m", 30);
        host.home->notifyStateChanged();
        QListView* list = results->songList();
        // The three dots open the add-to-playlist dialog and play nothing.
        const QRect first = list->visualRect(results->songModel()->index(0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(first.right() - 22, first.top() + 37));
        QVERIFY(waitUntil([&] { return host.frame.navigator()->depth() == 2; }));
        QVERIFY(!PlaybackController::instance().currentSongNotifier.value());
        host.frame.navigator()->pop();
        QVERIFY(waitUntil([&] { return host.frame.navigator()->depth() == 1; }));
        list->scrollToBottom();
        const QRect row = list->visualRect(results->songModel()->index(19));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(row.left() + 120, row.top() + 30));
        auto& pc = PlaybackController::instance();
        QVERIFY(waitUntil([&] { return pc.currentSongNotifier.value() && pc.currentSongNotifier.value()->id == "m19"; }));
        QCOMPARE(pc.queueNotifier.value().size(), 20);
    }

    void quickMixesOnlyOnTheHomeSection() {
        Host host(QSize(1600, 900));
        QVERIFY(host.home->resultsPanel()->radioButton()->isVisible());
        auto config = host.home->config();
        config.sectionIndex = 4;
        host.home->setConfig(config);
        QVERIFY(host.home->resultsPanel()->isVisible());
        QVERIFY(!host.home->resultsPanel()->radioButton()->isVisible());
    }

    void miRadioPlaysTheMixInRadioMode() {
        Host host(QSize(1600, 900));
        QVERIFY(host.loaded());
        QTest::mouseClick(host.home->resultsPanel()->radioButton(), Qt::LeftButton);
        auto& pc = PlaybackController::instance();
        QVERIFY(waitUntil([&] { return pc.currentSongNotifier.value() != nullptr; }, 10000));
        QVERIFY(pc.radioModeNotifier.value());
        QCOMPARE(host.frame.navigator()->depth(), 1);  // the wait dialog closed
    }

    // ---- player panel -------------------------------------------------------------

    void thePlayerPanelShowsASongBeforeAnythingPlays() {
        Host host(QSize(1600, 900));
        // The home's own first loads must not replace what the case shows.
        QVERIFY(host.loaded());
        DesktopPlayerPanel* player = host.home->playerPanel();
        host.home->_recommended = {};
        host.home->_mostPlayed = {};
        host.home->notifyStateChanged();
        QVERIFY(player->emptyLabel()->isVisible());
        QCOMPARE(player->emptyLabel()->text(), QStringLiteral("Todavía no hay una canción activa."));
        host.home->_recommended = {made("r1"), made("r2")};
        host.home->notifyStateChanged();
        QCOMPARE(player->shownSong()->id, QStringLiteral("r1"));
        QVERIFY(!player->showsPause());
        const auto readName = [&] {
            return QAccessible::queryAccessibleInterface(player->playButton())->text(QAccessible::Name);
        };
        QCOMPARE(readName(), QStringLiteral("Reproducir"));
        // Play on a shown song that is not in the queue plays that song.
        QTest::mouseClick(player->playButton(), Qt::LeftButton);
        auto& pc = PlaybackController::instance();
        QVERIFY(waitUntil([&] { return pc.currentSongNotifier.value() && pc.currentSongNotifier.value()->id == "r1"; }));
        QCOMPARE(ids(pc.queueNotifier.value()), QStringList{"r1"});
        QVERIFY(waitUntil([&] { return player->showsPause(); }));
        // The button's name follows what a press does.
        QCOMPARE(readName(), QStringLiteral("Pausar"));
    }

    // A position step repaints only the strip of the waveform where the
    // played part and the dot moved, not the whole row of bars, and what it
    // leaves on screen is what a whole repaint at the new place draws.
    // (Before: each step, twice a second, repainted all 429 x 58 pixels.)
    void aPositionStepRepaintsOnlyWhereTheWaveformMoved() {
        Host host(QSize(1600, 1000));
        QVERIFY(playingAMinuteIn(host));
        auto& pc = PlaybackController::instance();
        DesktopWaveformProgress* wave = host.home->playerPanel()->progress();
        PaintLog paints;
        QImage shown(wave->size(), QImage::Format_ARGB32_Premultiplied);
        wave->render(&shown);
        wave->installEventFilter(&paints);
        for (qint64 at = 60500; at <= 65000; at += 500) {
            pc.positionNotifier.setValue(at);
            paints.regions.clear();
            QCoreApplication::processEvents();
            QCOMPARE(paints.regions.value(wave).size(), 1);
            const QRect strip = paints.regions.value(wave).first().boundingRect();
            QVERIFY2(strip.width() <= 16, qPrintable(QStringLiteral("%1 of %2 px").arg(strip.width()).arg(wave->width())));
            // What that repaint puts on screen, over what was there.
            wave->render(&shown, strip.topLeft(), QRegion(strip));
        }
        wave->removeEventFilter(&paints);
        QImage whole(wave->size(), QImage::Format_ARGB32_Premultiplied);
        wave->render(&whole);
        // The same picture, to a level: the frame's gradient under the bars,
        // painted for a part, rounds a level otherwise along its bands.
        int worst = 0;
        for (int y = 0; y < whole.height(); ++y)
            for (int x = 0; x < whole.width(); ++x) {
                const QRgb a = shown.pixel(x, y), b = whole.pixel(x, y);
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
            }
        QVERIFY2(worst <= 1, qPrintable(QString::number(worst)));
        // A new song (its own bars) repaints the whole row.
        paints.regions.clear();
        wave->installEventFilter(&paints);
        pc.currentSongNotifier.setValue(made("s2"));
        QCoreApplication::processEvents();
        wave->removeEventFilter(&paints);
        QVERIFY(!paints.regions.value(wave).isEmpty());
        QCOMPARE(paints.regions.value(wave).last().boundingRect(), wave->rect());
    }

    // The seek bar and the two times paint the panel under themselves, and
    // the panel's tint follows the accent: a new accent repaints them too,
    // also a time that does not change (a paused song's, or the length).
    void partsThatPaintThePanelUnderThemFollowANewAccent() {
        Host host(QSize(1600, 1000));
        QVERIFY(playingAMinuteIn(host));
        DesktopPlayerPanel* player = host.home->playerPanel();
        PaintLog paints;
        const QList<QWidget*> parts{player->progress(), player->positionLabel(), player->durationLabel()};
        for (QWidget* w : parts) w->installEventFilter(&paints);
        DesktopHomeExperience::Config config = host.home->config();
        config.accentColor = QColor(0x00, 0xBC, 0xD4);
        host.home->setConfig(config);
        QCoreApplication::processEvents();
        for (QWidget* w : parts) {
            w->removeEventFilter(&paints);
            QVERIFY2(paints.all(w).contains(w->rect()), w->metaObject()->className());
        }
    }

    // A window made short shrinks the cover; made tall again, the cover
    // grows back, and at every size its picture is drawn for its own box.
    void theCoverGrowsBackAndIsDrawnAtItsShownSize() {
        Host host(QSize(1280, 900));
        // The home's own first loads must not replace what the case shows.
        QVERIFY(host.loaded());
        host.home->_recommended = {made("r1")};
        host.home->notifyStateChanged();
        CrossFadeCover* cover = host.home->playerPanel()->cover();
        QVERIFY(waitUntil([&] { return cover->isVisible() && cover->artwork(); }));
        const int full = cover->width();
        QVERIFY(full >= 190);
        host.frame.resize(1280, 560);
        QVERIFY(waitUntil([&] { return cover->width() < full; }));
        QCOMPARE(cover->artwork()->sizeHint(), cover->size());
        QCOMPARE(cover->artwork()->geometry(), cover->rect());
        host.frame.resize(1280, 900);
        QVERIFY(waitUntil([&] { return host.home->playerPanel()->height() > 700; }));
        QCOMPARE(cover->width(), full);
        QCOMPARE(cover->artwork()->sizeHint(), cover->size());
    }

    // The chip first shows what the song's address says ("MP3"); its box
    // follows the longer text its details bring ("MP3 · 320 kbps").
    void theQualityChipGrowsWithItsDetails() {
        Host host(QSize(1600, 900));
        // The home's own first loads must not replace what the case shows.
        QVERIFY(host.loaded());
        host.home->_recommended = {made("3")};
        host.home->notifyStateChanged();
        AudioQualityBadge* badge = host.home->playerPanel()->badge();
        QVERIFY(waitUntil([&] { return badge->isVisible() && badge->answer().has_value(); }));
        QVERIFY(badge->chip().text.contains(QStringLiteral("kbps")));
        QCOMPARE(badge->width(), badge->sizeHint().width());
    }

    // A song whose source is slow to come shows that it is loading, never
    // a pause sign that says it plays; once it sounds, the pause sign.
    void aSlowSongShowsThatItIsLoading() {
        Host host(QSize(1600, 900));
        auto& pc = PlaybackController::instance();
        const SongList queue{made("s1"), made("s2")};
        DesktopPlayerPanel* player = host.home->playerPanel();
        rig.backend->holdLoads = true;
        bool started = false;
        detach([](SongList q, bool* done) -> QCoro::Task<void> {
            co_await PlaybackController::instance().playSong(q[0], 0, q);
            *done = true;
        }(queue, &started));
        QVERIFY(waitUntil([&] { return player->showsLoading(); }));
        QCOMPARE(player->shownSong()->id, QStringLiteral("s1"));
        QVERIFY(!player->showsPause());
        QCOMPARE(player->playButton()->accessibleName(), QStringLiteral("Cargando canción"));
        QVERIFY(pc.isLoadingNotifier.value());
        player->playButton()->grab().save(QDir(TestEnv::outputDir()).filePath(QStringLiteral("reproductor_cargando.png")));
        rig.backend->holdLoads = false;
        rig.backend->release();
        QVERIFY(waitUntil([&] { return started && player->showsPause(); }));
        QVERIFY(!player->showsLoading());
        QCOMPARE(player->playButton()->accessibleName(), QStringLiteral("Pausar"));
    }

    void aPausedSongResumesInsteadOfRestarting() {
        Host host(QSize(1600, 900));
        auto& pc = PlaybackController::instance();
        const SongList queue{made("q1"), made("q2")};
        await(pc.playSong(queue[1], 1, queue));
        QVERIFY(waitUntil([&] { return pc.isPlayingNotifier.value(); }));
        await(pc.togglePlayPause());
        QVERIFY(waitUntil([&] { return !pc.isPlayingNotifier.value(); }));
        DesktopPlayerPanel* player = host.home->playerPanel();
        QCOMPARE(player->shownSong()->id, QStringLiteral("q2"));
        QVERIFY(!player->showsPause());
        rig.engine->ops.clear();
        QTest::mouseClick(player->playButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return pc.isPlayingNotifier.value(); }));
        QCOMPARE(rig.engine->ops, QStringList{"togglePlayPause"});
    }

    // A click on the volume track sets the volume of that point, both ways.
    void aClickOnTheVolumeTrackSetsThatVolume_data() {
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("at");  // share of the slider's width
        QTest::newRow("up to four fifths") << 0.2 << 0.8;
        QTest::newRow("down to a fifth") << 0.9 << 0.2;
    }
    void aClickOnTheVolumeTrackSetsThatVolume() {
        QFETCH(double, from);
        QFETCH(double, at);
        Host host(QSize(1600, 900));
        auto& pc = PlaybackController::instance();
        await(pc.setVolume(from));
        QSlider* slider = host.home->playerPanel()->volumeSlider();
        QVERIFY(waitUntil([&] { return slider->isVisible() && qAbs(slider->value() - from * 1000) < 1; }));
        const QPoint point(int(slider->width() * at), slider->height() / 2);
        QTest::mouseClick(slider, Qt::LeftButton, {}, point);
        QVERIFY(waitUntil([&] { return qAbs(pc.volume() - at) < 0.05; }));
    }

    void repeatAndShuffleControls() {
        Host host(QSize(1600, 900));
        // The home's own first loads must not replace what the case shows.
        QVERIFY(host.loaded());
        host.home->_recommended = {made("r1")};
        host.home->notifyStateChanged();
        DesktopPlayerPanel* player = host.home->playerPanel();
        auto& pc = PlaybackController::instance();
        QTest::mouseClick(player->repeatButton(), Qt::LeftButton);
        QTest::mouseClick(player->repeatButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return player->repeatButton()->property("active").toBool(); }));
        QCOMPARE(player->repeatButton()->property("iconName").toString(),
                 pc.repeatMode() == RepeatMode::one ? QStringLiteral("repeat-once") : QStringLiteral("repeat"));
    }

    void artistNamesOpenTheArtist() {
        Host host(QSize(1600, 900));
        // The home's own first loads must not replace what the case shows.
        QVERIFY(host.loaded());
        QStringList opened;
        auto config = host.home->config();
        config.onOpenArtist = [&](QString name) { opened << name; };
        host.home->setConfig(config);
        SongPtr s = made("a");
        s->artist_es = QStringList{QStringLiteral(" Ana "), QStringLiteral("  "), QStringLiteral("Luis")};
        host.home->_recommended = {s};
        host.home->notifyStateChanged();
        const auto links = host.home->playerPanel()->artistLinks();
        QCOMPARE(links.size(), 3);
        for (QAbstractButton* b : links) QTest::mouseClick(b, Qt::LeftButton);
        QCOMPARE(opened, (QStringList{"Ana", "Luis"}));
    }

    // The heart adds or removes as it showed; a refusal says so and keeps
    // the state the user saw.
    void aRefusedFavouriteSaysSo() {
        FavoritesService::resetForTests();
        Host host(QSize(1600, 900));
        // The home's own first loads must not replace what the case shows.
        QVERIFY(host.loaded());
        host.home->_recommended = {Song::fromJson(*TestEnv::server().catalogue().song(5))};
        host.home->notifyStateChanged();
        DesktopPlayerPanel* player = host.home->playerPanel();
        StandinBehaviour refuse;
        refuse.status = 500;
        refuse.times = 1;
        // Only the change is refused: the home may read the list meanwhile.
        TestEnv::server().setBehaviour(QStringLiteral("/api/v3/usuario/favoritos"), refuse, "POST");
        QTest::mouseClick(player->favoriteButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return host.snack().startsWith(QStringLiteral("No se pudo actualizar tus favoritos")); }));
        QVERIFY(!player->favoriteButton()->property("active").toBool());
        QTest::mouseClick(player->favoriteButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return player->favoriteButton()->property("active").toBool(); }));
        int adds = 0;
        for (const StandinRequest& r : TestEnv::server().requestsTo(QStringLiteral("/api/v3/usuario/favoritos")))
            adds += r.method == "POST";
        QCOMPARE(adds, 2);
        QTest::mouseClick(player->favoriteButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return !player->favoriteButton()->property("active").toBool(); }));
        // The mark follows the tap at once; the removal reaches the server after it.
        QVERIFY(waitUntil([&] { return !TestEnv::server().requestsTo(QStringLiteral("/api/v3/usuario/favoritos/5")).isEmpty(); }));
        QCoreApplication::processEvents();
        QCOMPARE(TestEnv::server().requestsTo(QStringLiteral("/api/v3/usuario/favoritos/5")).size(), 1);
    }

    // The six loads start together; recents, random and recommended wait
    // 120, 220 and 320 ms. The waits are the timers' settings; each waiting
    // load reaches the server only after its own timer fired.
    void initialLoadsAreStaggered() {
        // A user of its own: answers still on their way to earlier tests'
        // frames cannot fill this user's caches.
        const QString user = QStringLiteral("31");
        TestEnv::resetAll();
        signIn(user);
        ServiceRegistry registry;
        AppFrame frame;
        registry.attachTo(&frame);
        setRootNavigator(frame.navigator());
        frame.resize(1600, 900);
        DesktopHomeExperience::Config config;
        config.userId = user;
        QPointer<DesktopHomeExperience> home = new DesktopHomeExperience(config);
        struct Waiting {
            QString which;
            QString path;
            int ms;
        };
        const QList<Waiting> waiting = {{QStringLiteral("recents"), QStringLiteral("/api/v3/usuario/recientes"), 120},
                                        {QStringLiteral("random"), QStringLiteral("/api/v3/canciones"), 220},
                                        {QStringLiteral("recommended"), QStringLiteral("/api/v3/recomendaciones"), 320}};
        // Connected before the loads start (they start from the event loop).
        QStringList fired;
        QHash<QString, int> askedWhenFired;
        for (const Waiting& w : waiting) {
            const QTimer* timer = home->staggerTimer(w.which);
            QVERIFY(timer);
            QVERIFY(timer->isSingleShot());
            QCOMPARE(timer->interval(), w.ms);
            QVERIFY(!timer->isActive());
            connect(timer, &QTimer::timeout, this, [&fired, &askedWhenFired, w] {
                fired << w.which;
                askedWhenFired[w.which] = TestEnv::server().requestsTo(w.path).size();
            });
        }
        frame.navigator()->replaceFirst(home);
        frame.show();
        QVERIFY(waitUntil([&] { return home && home->loadsFinished() == 6; }));
        QCOMPARE(fired, (QStringList{QStringLiteral("recents"), QStringLiteral("random"), QStringLiteral("recommended")}));
        for (const Waiting& w : waiting) {
            QCOMPARE(askedWhenFired.value(w.which, -1), 0);
            QCOMPARE(TestEnv::server().requestsTo(w.path).size(), 1);
        }
        QCOMPARE(TestEnv::server().requestsTo(QStringLiteral("/api/v3/usuario/mas-escuchadas")).size(), 1);
    }

    // ---- lyrics and queue ---------------------------------------------------------

    void activeLine_data() {
        QTest::addColumn<qint64>("position");
        QTest::addColumn<int>("active");
        QTest::newRow("4.999 s") << qint64(4999) << 0;
        QTest::newRow("5 s") << qint64(5000) << 1;
        QTest::newRow("9.5 s: between lines") << qint64(9500) << -1;
        QTest::newRow("12 s") << qint64(12000) << 2;
        QTest::newRow("500 s") << qint64(500000) << 2;
    }
    void activeLine() {
        QFETCH(qint64, position);
        QFETCH(int, active);
        Json map = timedLines({0, 5, 12});
        map["lines"][1]["end_time"] = 9;
        lyrics.reply = map;
        lyrics.song = made("s1");
        Host host(QSize(1600, 900));
        auto& pc = PlaybackController::instance();
        pc.currentSongNotifier.setValue(lyrics.song);
        DesktopLyricsPanel* panel = host.right()->lyricsPanel();
        QVERIFY(waitUntil([&] { return panel->list()->isVisible(); }));
        QCOMPARE(panel->modeLabel()->text(), QStringLiteral("Sync"));
        lyrics.position = position;
        pc.positionNotifier.setValue(position);
        QCOMPARE(panel->list()->activeIndex(), active);
    }

    void plainTextLyricsFallBackToUntimedLines() {
        lyrics.reply = Json{{"letra", "a\n\n b "}, {"synced", true}};
        lyrics.song = made("s1");
        Host host(QSize(1600, 900));
        PlaybackController::instance().currentSongNotifier.setValue(lyrics.song);
        LyricsPanelState* state = host.home->lyrics();
        QVERIFY(waitUntil([&] { return state->fetchesFinished == 1; }));
        QCOMPARE(state->lines.size(), 2);
        QCOMPARE(state->lines[0].text, QStringLiteral("a"));
        QCOMPARE(state->lines[1].text, QStringLiteral("b"));
        QCOMPARE(host.right()->lyricsPanel()->modeLabel()->text(), QStringLiteral("Texto"));
        // No lyrics at all: the empty message.
        lyrics.reply.reset();
        lyrics.song = made("s2");
        PlaybackController::instance().currentSongNotifier.setValue(lyrics.song);
        QVERIFY(waitUntil([&] { return state->fetchesFinished == 2; }));
        QCOMPARE(host.right()->lyricsPanel()->emptyLabel()->text(), QStringLiteral("No hay letra disponible para esta canción."));
    }

    // Unsynchronised lines with start times do not highlight, but a tap seeks.
    void aTapOnATimedLineSeeks() {
        lyrics.reply = timedLines({1.2344, 7.5}, false);
        lyrics.song = made("s1");
        Host host(QSize(1600, 900));
        PlaybackController::instance().currentSongNotifier.setValue(lyrics.song);
        DesktopLyricsList* list = host.right()->lyricsPanel()->list();
        QVERIFY(waitUntil([&] { return list->isVisible(); }));
        lyrics.position = 8000;
        PlaybackController::instance().positionNotifier.setValue(8000);
        QCOMPARE(list->activeIndex(), -1);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->rowRect(1).center());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->rowRect(0).center());
        QCOMPARE(lyrics.seeks, (QList<qint64>{7500, 1234}));
    }

    void aTranslationTimeOutSaysSoAndRetriesAllLines() {
        lyrics.reply = timedLines({0, 4, 8});
        lyrics.song = made("s1");
        Host host(QSize(1600, 900));
        PlaybackController::instance().currentSongNotifier.setValue(lyrics.song);
        DesktopLyricsPanel* panel = host.right()->lyricsPanel();
        LyricsPanelState* state = host.home->lyrics();
        QVERIFY(waitUntil([&] { return panel->list()->isVisible(); }));
        Http::setTimeScaleForTests(0.02);  // 8 s become 160 ms
        StandinBehaviour late;
        late.times = 1;
        late.delayMs = 2000;
        TestEnv::server().setBehaviour(QStringLiteral("/translate"), late);
        QCOMPARE(panel->translateButton()->toolTip(), QStringLiteral("Traducir"));
        QTest::mouseClick(panel->translateButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return host.snack() == QStringLiteral("No se pudo traducir la letra."); }));
        QVERIFY(!state->showTranslation);
        QVERIFY(state->translatedLines.isEmpty());
        Http::setTimeScaleForTests(1.0);
        TestEnv::server().clearRequests();
        QVERIFY(waitUntil([&] { return panel->translateButton()->isEnabled(); }));
        QTest::mouseClick(panel->translateButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return state->showTranslation; }));
        QCOMPARE(TestEnv::server().requestsTo(QStringLiteral("/translate")).size(), 3);
        QCOMPARE(panel->translateButton()->toolTip(), QStringLiteral("Ocultar traduccion"));
    }

    void dragByTheHandleCommitsTheQueue() {
        Host host(QSize(1600, 900));
        auto& pc = PlaybackController::instance();
        DesktopQueuePanel* panel = queueOfThree(host);
        QVERIFY(panel);
        QCOMPARE(panel->countLabel()->text(), QStringLiteral("3 canciones"));
        QWidget* vp = panel->list()->viewport();
        // Pressing the row body and moving does not drag.
        const QRect last = panel->list()->visualRect(panel->model()->index(2));
        QTest::mousePress(vp, Qt::LeftButton, {}, QPoint(last.left() + 100, panel->list()->visualRect(panel->model()->index(0)).center().y()));
        QTest::mouseMove(vp, QPoint(last.left() + 100, last.bottom() + 20));
        QCOMPARE(panel->dragRow(), -1);
        QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(last.left() + 100, last.bottom() + 20));
        QCOMPARE(ids(pc.queueNotifier.value()), (QStringList{"a", "b", "c"}));
        // The handle moves the first song below the last.
        const QPoint handle = panel->handleRect(0).center();
        QTest::mousePress(vp, Qt::LeftButton, {}, handle);
        QCOMPARE(panel->dragRow(), 0);
        const QPoint below(handle.x(), last.bottom() + 6);
        QTest::mouseMove(vp, below);
        QTest::mouseRelease(vp, Qt::LeftButton, {}, below);
        QVERIFY(waitUntil([&] { return ids(pc.queueNotifier.value()) == QStringList{"b", "c", "a"}; }));
        QCOMPARE(pc.currentSongNotifier.value()->id, QStringLiteral("a"));
    }

    // The queue answers the keyboard: the list taking the focus rings its
    // first row, the arrows move the ring and Enter plays that song.
    void theQueueAnswersTheArrowsAndEnter() {
        Host host(QSize(1600, 900));
        auto& pc = PlaybackController::instance();
        DesktopQueuePanel* panel = queueOfThree(host);
        QVERIFY(panel);
        QListView* list = panel->list();
        list->window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(list->window()));
        const QModelIndex first = panel->model()->index(0);
        const QImage plain = list->viewport()->grab().toImage();
        list->setFocus(Qt::TabFocusReason);
        QVERIFY(list->hasFocus());
        QCOMPARE(list->currentIndex().row(), 0);
        QVERIFY2(list->viewport()->grab().toImage() != plain, "the current row shows no ring");
        QVERIFY(list->visualRect(first).isValid());
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->currentIndex().row(), 2);
        QTest::keyClick(list, Qt::Key_Return);
        QVERIFY(waitUntil([&] { return pc.currentSongNotifier.value() && pc.currentSongNotifier.value()->id == QLatin1String("c"); }));
    }

    void limpiarNeedsMoreThanOneSong() {
        Host host(QSize(1600, 900));
        auto& pc = PlaybackController::instance();
        host.home->setRightTab(DesktopRightTab::queue);
        DesktopQueuePanel* panel = host.right()->queuePanel();
        QCOMPARE(panel->emptyLabel()->text(), QStringLiteral("Tu cola aparecera aqui."));
        await(pc.playSong(made("solo"), 0, SongList{made("solo")}));
        QVERIFY(waitUntil([&] { return panel->model()->rowCount() == 1; }));
        QCOMPARE(panel->countLabel()->text(), QStringLiteral("1 canción"));
        QVERIFY(!panel->clearButton()->isEnabled());
        const SongList five = many("f", 5);
        await(pc.playSong(five[2], 2, five));
        QVERIFY(waitUntil([&] { return panel->clearButton()->isEnabled(); }));
        QTest::mouseClick(panel->clearButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return ids(pc.queueNotifier.value()) == QStringList{"f2"}; }));
    }

    // "Limpiar" is drawn in the home's accent, and in the new one as soon
    // as the accent changes (no song has to change for it).
    void limpiarFollowsTheAccent() {
        Host host(QSize(1600, 900));
        auto& pc = PlaybackController::instance();
        host.home->setRightTab(DesktopRightTab::queue);
        DesktopQueuePanel* panel = host.right()->queuePanel();
        const SongList five = many("f", 5);
        await(pc.playSong(five[0], 0, five));
        QVERIFY(waitUntil([&] { return panel->clearButton()->isEnabled() && panel->clearButton()->isVisible(); }));
        // The hue of the most saturated pixel of the button's text.
        const auto textHue = [&] {
            const QImage img = panel->clearButton()->grab().toImage();
            QColor best;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x) {
                    const QColor c = img.pixelColor(x, y);
                    if (!best.isValid() || c.hsvSaturation() * c.value() > best.hsvSaturation() * best.value()) best = c;
                }
            return best.hsvHue();
        };
        const auto near = [](int a, int b) { return std::abs(a - b) <= 12 || std::abs(a - b) >= 348; };
        const QColor green(0x1D, 0xB9, 0x54);
        QVERIFY2(near(textHue(), green.hsvHue()), qPrintable(QString::number(textHue())));
        DesktopHomeExperience::Config config = host.home->config();
        const QColor pink(0xE9, 0x1E, 0x63);
        config.accentColor = pink;
        host.home->setConfig(config);
        QVERIFY2(waitUntil([&] { return near(textHue(), pink.hsvHue()); }), qPrintable(QString::number(textHue())));
    }

    // The dialog of a tight window shares the tab with the frame.
    void theDialogSharesTheTab() {
        Host host(QSize(1239, 900));
        // The home's own first loads must not replace what the case shows.
        QVERIFY(host.loaded());
        host.home->_recommended = {made("r1")};
        host.home->notifyStateChanged();
        QTest::mouseClick(host.home->playerPanel()->lyricsDialogButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return host.frame.navigator()->depth() == 2; }));
        auto* dialog = qobject_cast<DesktopRightUtilityDialog*>(host.frame.navigator()->top()->content());
        QVERIFY(dialog);
        QVERIFY(dialog->width() <= 560 && dialog->height() <= 720);
        QTest::mouseClick(dialog->panel()->queueTab(), Qt::LeftButton);
        QCOMPARE(host.home->_rightTab, DesktopRightTab::queue);
        QVERIFY(dialog->panel()->queuePanel()->isVisible());
        QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return host.frame.navigator()->depth() == 1; }));
    }
};

QTEST_MAIN(TestDesktopHomeExperience)
#include "tst_desktop_home_experience.moc"
