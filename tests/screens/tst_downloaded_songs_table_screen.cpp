/*
 * Drives the downloads table against real files in a per-test directory, with an injected
 * coroutine loader supplying the song list. Before each test, init() rebuilds the folder and a
 * catalogue whose four songs differ in which files exist, so results follow from the disk and not
 * from earlier tests. The tests act through clicks, typing, the refresh notifier or the screen's
 * own coroutines. They wait for the load or operation to finish, then compare the screen's lists,
 * the files on disk and the number of loader calls.
 */
#include "core/app_frame.h"
#include "platform/await_signal.h"
#include "core/navigator.h"
#include "screens/downloaded_songs_table_screen.h"
#include "services/downloads_refresh_notifier.h"
#include "services/network_health_service.h"
#include "services/offline_metadata_cache.h"
#include "standin_catalogue.h"
#include "standin_media_size.h"
#include "support/screenshots.h"
#include "support/signed_in.h"
#include "support/test_env.h"
#include "utils/app_directories.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QToolButton>
#include <QCoro/QCoroSignal>
#include <QTimer>
#include <QAccessible>
#include <QPointer>
#include <QtTest>
#include "support/event_barrier.h"

namespace {
// Without an artist the key is left out altogether, so Song::fromJson meets a missing field and
// not an empty string.
SongPtr song(const QString& id, const QString& title, std::optional<QString> artist) {
    Json m = {{"id", toStd(id)}, {"title", toStd(title)}, {"mediaKey", "/media/canciones/" + toStd(id) + ".mp3"}};
    if (artist) m["artist"] = toStd(*artist);
    return Song::fromJson(m);
}

// QVERIFY in a helper returns from the helper only: a failed open marks the test as failed, but
// the caller still runs on. The data reaches the disk when f is destroyed at the end.
void writeFile(const QString& path, const QByteArray& data = QByteArray(2048, 'a')) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

void writeCover(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage img(64, 64, QImage::Format_RGB32);
    img.fill(QColor(0x30, 0x90, 0xE0));
    QVERIFY(img.save(path, "JPG"));
}

// The order is kept, so comparing with a literal list checks the sequence of the rows as well as
// their presence.
QStringList ids(const SongList& songs) {
    QStringList out;
    for (const SongPtr& s : songs) out << s->id;
    return out;
}
}  // namespace

class TestDownloadedSongsTableScreen : public QObject {
    Q_OBJECT
    QString root, music;
    // Read by the loader at each call through this, so a test that wants other songs must assign
    // it before it builds the screen.
    SongList catalogue;
    int loads = 0;

    DownloadedSongsTableScreen::SongsLoader loader() {
        return [this]() -> QCoro::Task<SongList> {
            ++loads;
            co_return SongList(catalogue);  // a copy: the return moves from what it is given
        };
    }
    // The state is checked before the spy is made because a load that has already ended will not
    // signal again, and waiting for it would run into the 5 s limit.
    bool waitLoaded(DownloadedSongsTableScreen& screen) {
        if (!screen.isLoading()) return true;
        QSignalSpy loaded(&screen, &DownloadedSongsTableScreen::songsLoaded);
        return loaded.wait(5000);
    }

private Q_SLOTS:
    // The app is given root, while the files go into root/vexa_music: the paths checked below
    // depend on the app adding that folder itself. The resets and the cache clearing come first so
    // that offline paths known from an earlier test cannot mark a missing file as found.
    void init() {
        TestEnv::resetAll();
        NetworkHealthService::resetForTests();
        root = TestEnv::dir() + QStringLiteral("/datos");
        music = root + QStringLiteral("/vexa_music");
        AppDirectories::setMusicDirectory(root);
        OfflineMetadataCache::instance().clear();
        loads = 0;
        // Song 1 gets audio and cover, song 2 audio only, song 3 a file in a subfolder and song 4
        // nothing, which covers each state of the marks.
        writeFile(music + "/1.mp3");
        writeCover(music + "/covers/1.jpg");
        writeFile(music + "/2.mp3");
        writeFile(music + "/sub/3.mp3");  // listed by the loader, but not where the table looks
        catalogue = {song("1", "Media luna", "Lucía Berrocal"), song("2", "Sol de invierno", "Los de la Luna"),
                     song("3", "Carretera", std::nullopt), song("4", "Lunares", std::nullopt)};
    }

    void theIndicatorsShowWhichFilesArePresent() {
        DownloadedSongsTableScreen screen(loader());
        QVERIFY(waitLoaded(screen));
        QCOMPARE(ids(screen.filteredSongs()), (QStringList{"1", "2", "3", "4"}));
        // The row is looked up in filteredSongs() at each call, so row numbers refer to what the
        // table shows, counted from 0.
        const auto tip = [&](int row, DownloadedSongDelegate::Mark m) {
            return DownloadedSongDelegate::tooltip(*screen.filteredSongs()[row], m);
        };
        QCOMPARE(tip(0, DownloadedSongDelegate::AudioMark), QStringLiteral("MP3 encontrado"));
        QCOMPARE(tip(0, DownloadedSongDelegate::CoverMark), QStringLiteral("Cover encontrado"));
        QCOMPARE(tip(1, DownloadedSongDelegate::AudioMark), QStringLiteral("MP3 encontrado"));
        QCOMPARE(tip(1, DownloadedSongDelegate::CoverMark), QStringLiteral("Cover No encontrado"));
        QCOMPARE(tip(2, DownloadedSongDelegate::AudioMark), QStringLiteral("No encontrado"));
        QCOMPARE(*screen.filteredSongs()[0]->mediaKeyOffline, music + "/1.mp3");
        QCOMPARE(*screen.filteredSongs()[0]->thumbOffline, music + "/covers/1.jpg");
        // Song 3 has a file at sub/3.mp3, yet its offline path stays unset: only the music folder
        // itself is searched.
        QVERIFY(!screen.filteredSongs()[2]->mediaKeyOffline);
        QCOMPARE(screen.reloadButton()->toolTip(), QStringLiteral("Recargar descargas"));
        QCOMPARE(screen.searchField()->placeholderText(), QStringLiteral("Buscar título o artista..."));
        AppFrame frame;
        frame.navigator()->replaceFirst(new QLabel(QStringLiteral("inicio")));
        auto* page = new DownloadedSongsTableScreen(loader());
        frame.navigator()->push(page);
        frame.show();
        QVERIFY(waitLoaded(*page));
        Screenshots::saveAtModeSizes(&frame, QStringLiteral("downloaded_songs_table"));
    }

    // Pushed over the settings, the page shows a named "Volver" first in
    // its bar, and a click on it leaves the page (not only Escape).
    void theVisibleBackControlLeavesThePage() {
        AppFrame frame;
        frame.resize(900, 600);
        // Gives the navigator a page to fall back to: the push makes the depth 2, and leaving
        // brings it to 1.
        frame.navigator()->replaceFirst(new QLabel(QStringLiteral("inicio")));
        auto* page = new DownloadedSongsTableScreen(loader());
        // QPointer turns null when the page is destroyed, which tells a page that was really
        // deleted from one that was merely hidden.
        QPointer<DownloadedSongsTableScreen> guard(page);
        frame.navigator()->push(page);
        frame.show();
        QVERIFY(waitLoaded(*page));
        QVERIFY(page->backButton());
        QVERIFY(page->backButton()->isVisible());
        QAccessibleInterface* back = QAccessible::queryAccessibleInterface(page->backButton());
        QCOMPARE(back->text(QAccessible::Name), QStringLiteral("Volver"));
        QVERIFY(!back->state().invisible);
        QVERIFY(page->backButton()->geometry().left() < page->reloadButton()->geometry().left());
        QTest::mouseClick(page->backButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return frame.navigator()->depth() == 1; }));
        QVERIFY(waitUntil([&] { return !guard; }));
    }

    void searchMatchesTitleOrArtistInAnyCase() {
        DownloadedSongsTableScreen screen(loader());
        QVERIFY(waitLoaded(screen));
        // Song 1 matches by its title "Media luna", song 2 by its artist "Los de la Luna" and song
        // 4 by the start of "Lunares". "Carretera" has no artist and drops out, so a missing
        // artist must not break the match.
        QTest::keyClicks(screen.searchField(), QStringLiteral("LUNA"));
        QCOMPARE(ids(screen.filteredSongs()), (QStringList{"1", "2", "4"}));
        screen.searchField()->setText(QStringLiteral("zzz"));
        QCOMPARE(screen.emptyText(), QStringLiteral("No hay canciones descargadas"));
        screen.searchField()->clear();
        QCOMPARE(screen.filteredSongs().size(), 4);
    }

    void deleteRemovesBothFilesAndTheRow() {
        DownloadedSongsTableScreen screen(loader());
        screen.resize(900, 600);
        screen.show();
        QVERIFY(waitLoaded(screen));
        QSignalSpy done(&screen, &DownloadedSongsTableScreen::songOperationFinished);
        // The list needs a real layout for this rectangle, hence the resize and show above. It is
        // in viewport coordinates, so the click goes to the viewport and not to the list.
        const QRect row = screen.list()->visualRect(screen.list()->model()->index(0, 0));
        QTest::mouseClick(screen.list()->viewport(), Qt::LeftButton, {},
                          DownloadedSongDelegate::markRect(row, DownloadedSongDelegate::Delete).center());
        // The deletion may finish during the click itself; wait() sees only later signals, so the
        // count is tried first.
        QVERIFY(done.count() == 1 || done.wait());
        QVERIFY(!QFile::exists(music + "/1.mp3"));
        QVERIFY(!QFile::exists(music + "/covers/1.jpg"));
        QCOMPARE(ids(screen.filteredSongs()), (QStringList{"2", "3", "4"}));
        // Index 1 is used twice below and means a different song each time: song 3 in this list,
        // then song 4 once song 3 has left.
        QCOMPARE(ids(screen.allSongs()), (QStringList{"2", "3", "4"}));
        // A file in a subfolder is not the song's file: it stays.
        await(screen._deleteSong(screen.allSongs()[1]));
        QVERIFY(QFile::exists(music + "/sub/3.mp3"));
        QCOMPARE(ids(screen.allSongs()), (QStringList{"2", "4"}));
        // Files already gone: the row still goes, without an error.
        await(screen._deleteSong(screen.allSongs()[1]));
        QCOMPARE(ids(screen.allSongs()), (QStringList{"2"}));
    }

    // Joined to the music folder, "../victima" would name root/victima.mp3 and "." would name
    // "..mp3" inside it. Both files are created, so a deletion that built its path from such an id
    // would show. The rows still go.
    void anIdThatIsNoFileNameDeletesNothing() {
        writeFile(root + "/victima.mp3");
        writeFile(music + "/..mp3");
        catalogue = {song("../victima", "Trampa", std::nullopt), song(".", "Punto", std::nullopt)};
        DownloadedSongsTableScreen screen(loader());
        QVERIFY(waitLoaded(screen));
        QVERIFY(!screen.allSongs()[0]->mediaKeyOffline);
        await(screen._deleteSong(screen.allSongs()[0]));
        // Index 0 again, because the first deletion has moved the second song up.
        await(screen._deleteSong(screen.allSongs()[0]));
        QVERIFY(QFile::exists(root + "/victima.mp3"));
        QVERIFY(QFile::exists(music + "/..mp3"));
        QVERIFY(screen.allSongs().isEmpty());
    }

    void aRefreshOfTheDownloadsReloadsTheWholeListOnce() {
        DownloadedSongsTableScreen screen(loader());
        QVERIFY(waitLoaded(screen));
        QCOMPARE(loads, 1);
        // Only "Sol de invierno" contains it, so the jump from 1 row to 4 further down can come
        // only from the reload.
        screen.searchField()->setText(QStringLiteral("sol"));
        QCOMPARE(screen.filteredSongs().size(), 1);
        QSignalSpy loaded(&screen, &DownloadedSongsTableScreen::songsLoaded);
        QTest::mouseClick(screen.reloadButton(), Qt::LeftButton);
        QVERIFY(loaded.count() == 1 || loaded.wait());
        QCOMPARE(loads, 2);
        QCOMPARE(screen.filteredSongs().size(), 4);  // until the search text next changes
        QVERIFY(screen.reloadButton()->isEnabled());
    }

    void redownloadFetchesTheFilesAgain() {
        setStandinMinimumMediaBytes(TestEnv::server(), 4 * 1024 * 1024, 80 * 1024);
        auto api = VexaService::create();
        signInAs(api, QStringLiteral("1"));
        const Json first = *TestEnv::server().catalogue().song(1);
        catalogue = {song("1", fromStd(first.value("titulo", std::string())), std::nullopt)};
        // Both files that init() wrote are taken away, so finding them afterwards proves that they
        // were fetched.
        QFile::remove(music + "/1.mp3");
        QFile::remove(music + "/covers/1.jpg");
        DownloadedSongsTableScreen screen(loader());
        QVERIFY(waitLoaded(screen));
        QVERIFY(!screen.allSongs()[0]->mediaKeyOffline);
        await(screen._redownload(screen.allSongs()[0]));
        QVERIFY(QFile::exists(music + "/1.mp3"));
        QCOMPARE(*screen.allSongs()[0]->mediaKeyOffline, music + "/1.mp3");
        QVERIFY(screen.allSongs()[0]->thumbOffline.has_value());
    }

    void aNewRevisionReloadsAndThePageEndsOnTheLatestList() {
        // The first load is held until the test lets it go; the reload that
        // a new revision starts meanwhile answers at once with a newer list.
        QTimer gate;
        // Single-shot and not started: the first load stays suspended until gate.start(0) below.
        gate.setSingleShot(true);
        int calls = 0;
        const SongList older = {catalogue[0]};
        const SongList newer = {catalogue[1], catalogue[3]};
        // The lambda holds gate, calls and both lists by reference. They are declared before the
        // screen and so outlive it, along with any load it still runs.
        DownloadedSongsTableScreen screen([&]() -> QCoro::Task<SongList> {
            const int call = ++calls;
            if (call == 1) {
                co_await signalOrTimeout(&gate, &QTimer::timeout, std::nullopt);
                co_return SongList(older);
            }
            co_return SongList(newer);
        });
        QVERIFY(screen.isLoading());
        QSignalSpy loaded(&screen, &DownloadedSongsTableScreen::songsLoaded);
        DownloadsRefreshNotifier::instance().refresh();
        // One signal is expected although two loads began: it belongs to the second, as the first
        // is still held.
        QVERIFY(waitUntil([&] { return loaded.count() == 1; }));
        QCOMPARE(calls, 2);
        QCOMPARE(ids(screen.allSongs()), (QStringList{"2", "4"}));
        // The held load ends later and changes nothing.
        gate.start(0);
        // An inactive timer has fired, but the suspended load may resume only through a posted
        // event. Draining the queue lets the late list of song 1 arrive before the checks, which
        // would otherwise pass too early.
        QVERIFY(waitUntil([&] { return !gate.isActive(); }));
        QVERIFY(drainPostedEvents());
        QCOMPARE(ids(screen.allSongs()), (QStringList{"2", "4"}));
        QCOMPARE(ids(screen.filteredSongs()), (QStringList{"2", "4"}));
        QVERIFY(!screen.isLoading());
        // A notification that does not move the revision loads nothing.
        DownloadsRefreshNotifier::instance().notifyListeners();
        // Gives an unwanted reload the chance to start before the calls are counted.
        QVERIFY(drainPostedEvents());
        QCOMPARE(calls, 2);
    }
};

QTEST_MAIN(TestDownloadedSongsTableScreen)
#include "tst_downloaded_songs_table_screen.moc"
