#include "core/app_frame.h"
#include "core/navigator.h"
#include "reproductores/playback_controller.h"
#include "services/network_health_service.h"
#include "standin_catalogue.h"
#include "support/playback_rig.h"
#include "support/test_env.h"
#include "utils/app_directories.h"
#include "widgets/now_playing_controls.h"
#include "widgets/snack_bar_host.h"
#include "widgets/song_list_model.h"

#include <QImage>
#include <QLabel>
#include <QListView>
#include <QtTest>

namespace {
SongPtr song(qint64 id) { return Song::fromJson(*TestEnv::server().catalogue().song(id)); }
// With the defaults the song has neither a remote cover nor a local one, which is the case that
// leads straight to the fallback picture.
SongPtr bare(const QString& id, std::optional<QString> thumb = std::nullopt, std::optional<QString> offline = std::nullopt) {
    Song::Init in;
    in.id = id;
    in.title = QStringLiteral("Sin portada");
    in.thumb = std::move(thumb);
    in.thumbOffline = std::move(offline);
    return Song::make(std::move(in));
}
}  // namespace

// One rig serves the whole class. Qt Test runs init and cleanup around each data row as well, so
// each row starts from a freshly set up rig.
class TestNowPlayingControls : public QObject {
    Q_OBJECT
    PlaybackRig rig;

private Q_SLOTS:
    void initTestCase() { TestEnv::server(); }
    void init() {
        TestEnv::resetAll();
        AppDirectories::setMusicDirectory(TestEnv::dir() + QStringLiteral("/datos"));
        NetworkHealthService::resetForTests();
        // A failed check in init keeps Qt Test from running the test function, so no test works
        // with a rig that did not start.
        QVERIFY(rig.setUp());
    }
    void cleanup() { rig.tearDown(); }

    void builderWithoutPositionKeepsTheCapturedOne() {
        auto& c = PlaybackController::instance();
        QObject context;
        QList<PlaybackSnapshot> builds;
        // The false means that position changes do not trigger a build. The callback still runs
        // once during construction, hence the count of 1.
        PlaybackBuilder builder(&context, false, [&](const PlaybackSnapshot& s) { builds << s; });
        QCOMPARE(builds.size(), 1);
        c.positionNotifier.setValue(5000);
        QCOMPARE(builds.size(), 1);  // position ticks alone rebuild nothing
        // A change of the playing state rebuilds and captures the position of that moment, the
        // 5000 set above.
        c.isPlayingNotifier.setValue(true);
        QCOMPARE(builds.size(), 2);
        QCOMPARE(builds.last().position, 5000);
        QVERIFY(builds.last().isPlaying);
        // The tick to 9000 is not built, and the duration change that follows builds once but
        // keeps the captured 5000.
        c.positionNotifier.setValue(9000);
        c.durationNotifier.setValue(200000);
        QCOMPARE(builds.size(), 3);
        QCOMPARE(builds.last().duration, 200000);
        QCOMPARE(builds.last().position, 5000);  // captured at the playing change
        c.repeatModeNotifier.setValue(RepeatMode::all);
        // Repeat mode and queue count as one build each: 3 + 2 = 5.
        c.queueNotifier.setValue({song(1), song(2)});
        QCOMPARE(builds.size(), 5);
        QCOMPARE(builds.last().repeatMode, RepeatMode::all);
        QCOMPARE(builds.last().queue.size(), 2);
        // A new song captures the position again, so the 9000 that went unseen until now appears
        // in the snapshot.
        c.currentSongNotifier.setValue(song(2));
        QCOMPARE(builds.size(), 6);
        QCOMPARE(builds.last().position, 9000);
        QCOMPARE(builds.last().currentSong->id, QStringLiteral("2"));
    }

    void builderWithPositionFollowsTicks() {
        auto& c = PlaybackController::instance();
        QObject context;
        int count = 0;
        qint64 last = -1;
        // With true each tick builds too: one build on construction and two ticks make 3.
        PlaybackBuilder builder(&context, true, [&](const PlaybackSnapshot& s) {
            ++count;
            last = s.position;
        });
        c.positionNotifier.setValue(1000);
        c.positionNotifier.setValue(2000);
        QCOMPARE(count, 3);
        QCOMPARE(last, 2000);
    }

    void radioButtonsOnlyInRadioMode() {
        AppFrame frame;
        frame.resize(600, 400);
        auto* page = new QWidget;
        auto* buttons = new RadioFeedbackButtons(true, page);
        frame.navigator()->replaceFirst(page);
        frame.show();
        auto& c = PlaybackController::instance();
        // isHidden looks at the widget's own flag and not at whether its parents are on screen.
        // The empty size hint shows that the hidden buttons take no room in a layout.
        QVERIFY(buttons->isHidden());
        QCOMPARE(buttons->sizeHint(), QSize(0, 0));
        c.radioModeNotifier.setValue(true);
        QVERIFY(!buttons->isHidden());
        QCOMPARE(buttons->upButton()->toolTip(), QStringLiteral("Quiero más canciones como esta"));
        QCOMPARE(buttons->downButton()->toolTip(), QStringLiteral("No volver a ponerla en radio"));
        // No current song: the controller refuses and the rating stays.
        QSignalSpy rated(buttons, &RadioFeedbackButtons::rated);
        QTest::mouseClick(buttons->upButton(), Qt::LeftButton);
        // The signal may already have come during the click, and waiting for a second one would
        // then run into the timeout.
        QVERIFY(rated.count() > 0 || rated.wait(5000));
        // The second argument tells whether the rating was stored; here it was refused.
        QCOMPARE(rated.first().at(1).toBool(), false);
        QCOMPARE(frame.snackBars()->currentText(), QStringLiteral("No pudimos guardar tu elección."));
        QCOMPARE(c.radioFeedbackNotifier.value(), 0);
    }

    // The picture is scaled into its rounded box once per picture and size:
    // repaints (a skin's animated overlay over the cover) copy the result,
    // which shows the picture fitted and centred with rounded corners.
    void artworkScalesOncePerSize_data() {
        QTest::addColumn<QSize>("box");
        QTest::newRow("120 x 120") << QSize(120, 120);
        QTest::newRow("300 x 200") << QSize(300, 200);
    }
    void artworkScalesOncePerSize() {
        QFETCH(QSize, box);
        const QString file = TestEnv::dir() + QStringLiteral("/cover_once.png");
        // The picture is 2:1, so neither the square box nor the 3:2 box has its shape and both
        // need real fitting.
        QImage img(40, 20, QImage::Format_ARGB32);
        img.fill(Qt::red);
        QVERIFY(img.save(file));
        QWidget window;
        window.resize(box + QSize(20, 20));
        auto* art = new SongArtwork(bare(QStringLiteral("902"), std::nullopt, file), box.width(), box.height(), 12, &window);
        art->setGeometry(QRect(QPoint(10, 10), box));
        // A local file is ready as soon as the constructor returns, with no signal to wait for.
        QCOMPARE(art->state(), SongArtwork::State::Image);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QImage shot;
        // Five repaints on top of the window's own must still leave the count of scaled copies at
        // 1.
        for (int i = 0; i < 5; ++i) shot = art->grab().toImage();
        QCOMPARE(art->scaledCopies(), 1);
        // Fitted: red in the middle, nothing drawn in the rounded corner.
        QCOMPARE(QColor(shot.pixel(box.width() / 2, box.height() / 2)).red(), 255);
        // Pixel (0, 0) lies outside the arc of radius 12. It passes when it is not opaque or not
        // pure red, because what shows there depends on the background.
        QCOMPARE(qAlpha(shot.pixel(0, 0)) < 255 || QColor(shot.pixel(0, 0)) != QColor(Qt::red), true);
        // A new size makes the kept copy useless, so the next paint scales once more: 1 + 1 = 2.
        art->setFixedSize(box + QSize(10, 10));
        art->grab();
        QCOMPARE(art->scaledCopies(), 2);
    }

    void artworkSources() {
        // Neither a local nor a remote cover: the fallback at once.
        SongArtwork none(bare(QStringLiteral("900")), 120, 120);
        QCOMPARE(none.state(), SongArtwork::State::Fallback);
        auto* custom = new QLabel(QStringLiteral("sin portada"));
        // The widget is already showing its fallback here, so a replacement has to become visible
        // straight away.
        none.setFallback(custom);
        QVERIFY(!custom->isHidden());

        // A local file is drawn from disk.
        const QString file = TestEnv::dir() + QStringLiteral("/cover.png");
        QImage img(40, 20, QImage::Format_ARGB32);
        img.fill(Qt::red);
        QVERIFY(img.save(file));
        SongArtwork local(bare(QStringLiteral("901"), std::nullopt, file), 120, 120);
        QCOMPARE(local.state(), SongArtwork::State::Image);
        QCOMPARE(local.source(), file);

        // A remote cover loads through the cache, with a placeholder meanwhile;
        // a deleted local file falls back to it.
        SongPtr remote = song(1);
        // Nothing in this test writes that file, so the widget must move on to the song's remote
        // cover.
        remote->thumbOffline = TestEnv::dir() + QStringLiteral("/borrado.jpg");
        SongArtwork net(remote, 120, 120);
        QSignalSpy settled(&net, &SongArtwork::settled);
        // A cover that is there already gives the Image state at once, and settled would not come
        // again.
        if (net.state() == SongArtwork::State::Placeholder) QVERIFY(settled.wait(5000));
        QCOMPARE(net.state(), SongArtwork::State::Image);
        QVERIFY(net.source().startsWith(QStringLiteral("http")));

        // A remote address that does not answer an image: the fallback.
        StandinBehaviour broken;
        broken.status = 404;
        // Set before the widget exists, because building it may start the request. The test rests
        // on song 5 having this path as its cover.
        TestEnv::server().setBehaviour("/media/covers/2.jpg", broken);
        SongArtwork failing(song(5), 60, 60);
        QSignalSpy failed(&failing, &SongArtwork::settled);
        QVERIFY(failing.state() == SongArtwork::State::Fallback || failed.wait(5000));
        QCOMPARE(failing.state(), SongArtwork::State::Fallback);
    }

    // The nominal height is 72 and the width scales it: 72 x 0.92 = 66.24, 72 x 0.96 = 69.12, and
    // the full 72 at 1400.
    void miniPlayerRoom_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<double>("reserved");
        QTest::newRow("500 wide") << 500 << 66.24;
        QTest::newRow("900 wide") << 900 << 69.12;
        QTest::newRow("1400 wide") << 1400 << 72.0;
    }
    void miniPlayerRoom() {
        QFETCH(int, width);
        QFETCH(double, reserved);
        auto* page = new QWidget;
        MiniPlayerAware aware(page, 72);
        aware.resize(width, 800);
        aware.show();
        QApplication::processEvents();
        QVERIFY(qFuzzyCompare(aware.reservedSpace(), reserved));
        // Widget heights are whole pixels, so the room is rounded up. At 500 wide the page loses
        // 67 pixels, which is at least 66.24 and below 67.24.
        QVERIFY(800 - page->height() >= reserved);
        QVERIFY(800 - page->height() < reserved + 1);
    }

    // The list wins as soon as it holds one name that is not blank, and blank entries are dropped.
    // Otherwise the single text is used, trimmed, and a fixed label stands in when that is blank
    // too.
    void artistsLine_data() {
        QTest::addColumn<QStringList>("list");
        QTest::addColumn<QString>("artist");
        QTest::addColumn<QString>("text");
        QTest::newRow("list") << QStringList{"Ana", " ", "Luis"} << "ignorado" << "Ana, Luis";
        QTest::newRow("blank list, text") << QStringList{"  "} << "  Rosa " << "Rosa";
        QTest::newRow("nothing") << QStringList{} << "   " << "Artista desconocido";
    }
    void artistsLine() {
        QFETCH(QStringList, list);
        QFETCH(QString, artist);
        QFETCH(QString, text);
        SongPtr s = bare(QStringLiteral("1"));
        s->artist_es = list;
        s->artist = artist;
        QCOMPARE(songArtistsText(*s), text);
    }

    void listModelRolesAndMarks() {
        SongListModel model;
        SongList songs{song(1), song(2), song(3)};
        model.setSongs(songs);
        QCOMPARE(model.rowCount(), 3);
        const QModelIndex second = model.index(1, 0);
        QCOMPARE(second.data(SongListModel::IdRole).toString(), QStringLiteral("2"));
        QCOMPARE(second.data(SongListModel::TitleRole).toString(), songs[1]->title);
        QCOMPARE(second.data(SongListModel::ArtistsRole).toString(), songArtistsText(*songs[1]));
        QCOMPARE(second.data(SongListModel::DurationRole).toLongLong(), songs[1]->duration.value_or(0));
        QCOMPARE(second.data(SongListModel::CoverRole).toString(), songs[1]->thumb.value_or(QString()));
        QCOMPARE(second.data(SongListModel::SongRole).value<SongPtr>(), songs[1]);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        // No row was current before, so only the row of song 2 reports a change.
        model.setCurrentSongId(QStringLiteral("2"));
        QCOMPARE(changed.count(), 1);
        QVERIFY(second.data(SongListModel::CurrentRole).toBool());
        // Two more signals, 1 + 2 = 3. The index taken earlier stays usable because no rows are
        // inserted or removed.
        model.setCurrentSongId(QStringLiteral("3"));
        QCOMPARE(changed.count(), 3);  // the old row and the new one
        QVERIFY(!second.data(SongListModel::CurrentRole).toBool());
        model.setFavoriteIds({QStringLiteral("1")});
        QVERIFY(model.index(0, 0).data(SongListModel::FavoriteRole).toBool());
        // Row 5 is past the three songs, and asking for its data must give an invalid QVariant.
        QVERIFY(!model.index(5, 0).data(SongListModel::TitleRole).isValid());
    }

    void rowPartsAndRowsAreNotWidgets() {
        // In a row 400 wide the menu is hit at x 395, the favourite mark at 350, the text at 150
        // and nothing at 10.
        const QRect row(0, 0, 400, SongRowDelegate::kRowHeight);
        QCOMPARE(SongRowDelegate::partAt(row, {395, 30}), SongRowDelegate::Part::Menu);
        QCOMPARE(SongRowDelegate::partAt(row, {350, 30}), SongRowDelegate::Part::Favorite);
        QCOMPARE(SongRowDelegate::partAt(row, {150, 30}), SongRowDelegate::Part::Text);
        QCOMPARE(SongRowDelegate::partAt(row, {10, 30}), SongRowDelegate::Part::None);
        // With the last argument false there is no favourite mark, and the same x falls to the
        // text.
        QCOMPARE(SongRowDelegate::partAt(row, {350, 30}, false), SongRowDelegate::Part::Text);

        QListView view;
        SongListModel model;
        SongList many;
        // The ids run from 1 to 20 and start again, so i = 20 gives song 1 once more; the model
        // has to take repeated songs.
        for (int i = 0; i < 500; ++i) many << song(1 + i % 20);
        model.setSongs(many);
        view.setModel(&model);
        view.setItemDelegate(new SongRowDelegate(&view, Qt::cyan));
        view.resize(400, 600);
        view.show();
        QApplication::processEvents();
        // Rows are painted by the delegate. A widget for each row would show up here as a child of
        // the viewport.
        QCOMPARE(view.viewport()->findChildren<QWidget*>().size(), 0);
        QSignalSpy activated(static_cast<SongRowDelegate*>(view.itemDelegate()), &SongRowDelegate::rowActivated);
        const QRect third = view.visualRect(model.index(2, 0));
        // x 150 is in the text part, as checked above, and y comes from the view itself, so the
        // click lands on the third row.
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(150, third.center().y()));
        QCOMPARE(activated.count(), 1);
        QCOMPARE(activated.first().first().toModelIndex().row(), 2);
    }
};

QTEST_MAIN(TestNowPlayingControls)
#include "tst_now_playing_controls.moc"
