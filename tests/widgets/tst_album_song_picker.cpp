#include "standin_catalogue.h"
#include "support/library_frame.h"
#include "support/test_env.h"
#include "widgets/seleccionar_canciones_album_modal.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

namespace {
// What the picker was asked and what it handed on.
struct Recorder {
    // The three entries differ in shape: ids as number or string, the name under "titulo",
    // "nombre" or nowhere, songs as objects, as bare values or absent. The dialog has to read all
    // of them, and the row tests below rely on 10 holding songs 1 to 3, 11 holding song 2 and 12
    // holding none.
    Json playlists = *json::parse(QByteArray(R"([
        {"id":10,"titulo":"Todas","canciones":[{"id":1},{"id":2},{"id":3}]},
        {"id":"11","nombre":"Algunas","canciones":[2,"x"]},
        {"id":12}])"));
    bool loadFails = false;
    bool createAnswer = true;
    int loads = 0;
    QList<QList<qint64>> created;
    QString createdName;
    bool createdPublic = false;
    int confirms = 0;
    QList<qint64> confirmedIds;
    std::optional<qint64> confirmedPlaylist;
    std::optional<QString> confirmedName;

    // The lambdas keep a pointer to this Recorder, so it must stay at the same address while the
    // dialog can still call them.
    SeleccionarCancionesAlbumModal::Callbacks callbacks() {
        SeleccionarCancionesAlbumModal::Callbacks c;
        c.loadPlaylists = [this](QString) -> QCoro::Task<Result<Json>> {
            // Counted before the failure branch, so a failed load counts as well.
            ++loads;
            if (loadFails) co_return Result<Json>::failure(QStringLiteral("sin conexión"));
            co_return Json(playlists);
        };
        c.createPlaylist = [this](QString, QString titulo, QString, QList<qint64> ids, bool publica) -> QCoro::Task<bool> {
            // The arguments are recorded whatever the answer is, so a refused creation also leaves
            // its entry here.
            created << ids;
            createdName = titulo;
            createdPublic = publica;
            co_return createAnswer;
        };
        c.onConfirm = [this](QList<qint64> ids, std::optional<qint64> playlist, std::optional<QString> name) {
            ++confirms;
            confirmedIds = ids;
            confirmedPlaylist = playlist;
            confirmedName = name;
        };
        return c;
    }
};

// Song 2 has its id as a string and song 3 has no title, which leads to the "Sin título" row.
const char* kSongs = R"([{"id":1,"title":"Uno"},{"id":"2","title":"Dos"},{"id":3}])";
}  // namespace

class TestAlbumSongPicker : public QObject {
    Q_OBJECT

    SeleccionarCancionesAlbumModal* open(LibraryFrame& frame, Recorder& rec, const char* songs = kSongs) {
        auto* modal = new SeleccionarCancionesAlbumModal(*json::parse(QByteArray(songs)), QStringLiteral("1"), rec.callbacks());
        // Returns without waiting for the playlists, so a caller that needs them must wait for
        // loadingPlaylists() first.
        frame.nav()->push(modal, RouteKind::Dialog);
        return modal;
    }

private Q_SLOTS:
    void init() { TestEnv::resetAll(); }

    void allTickedAndConfirmNeedsAPlaylist() {
        LibraryFrame frame;
        Recorder rec;
        auto* m = open(frame, rec);
        // The ticks come from the songs alone and are complete before the playlists have arrived.
        QCOMPARE(m->selectedSongIds(), (QList<qint64>{1, 2, 3}));
        QVERIFY(waitUntil([&] { return !m->loadingPlaylists(); }));
        QCOMPARE(m->playlistBox()->count(), 3);
        QCOMPARE(m->playlistBox()->itemText(2), QStringLiteral("Sin nombre"));
        QCOMPARE(m->songList()->item(2)->text(), QStringLiteral("Sin título"));
        // Three ticked songs are not enough: without a chosen playlist there is nowhere to add
        // them.
        QVERIFY(!m->confirmButton()->isEnabled());
    }

    void chosenPlaylistRules_data() {
        QTest::addColumn<qint64>("playlist");
        QTest::addColumn<QList<bool>>("locked");
        QTest::addColumn<bool>("warning");
        QTest::addColumn<bool>("enabled");
        // When every ticked song is already there, nothing is left to add, so the warning shows
        // and confirm is off.
        QTest::newRow("holds every song") << qint64(10) << QList<bool>{true, true, true} << true << false;
        // Of the entries 2 and "x", only 2 matches a song, which locks row 1 and leaves rows 0 and
        // 2 free.
        QTest::newRow("holds one") << qint64(11) << QList<bool>{false, true, false} << false << true;
        QTest::newRow("holds none") << qint64(12) << QList<bool>{false, false, false} << false << true;
    }
    void chosenPlaylistRules() {
        QFETCH(qint64, playlist);
        QFETCH(QList<bool>, locked);
        QFETCH(bool, warning);
        QFETCH(bool, enabled);
        LibraryFrame frame;
        Recorder rec;
        auto* m = open(frame, rec);
        QVERIFY(waitUntil([&] { return !m->loadingPlaylists(); }));
        m->choosePlaylist(playlist);
        for (int row = 0; row < 3; ++row) {
            QCOMPARE(m->rowLocked(row), locked[row]);
            QVERIFY(m->rowTicked(row));  // locked rows stay ticked
            QCOMPARE(m->songList()->item(row)->text().contains(QStringLiteral("Ya está en esta playlist")), locked[row]);
        }
        QCOMPARE(m->allAlreadyInPlaylist(), warning);
        // isVisibleTo() asks whether the label would show once the dialog does, so the result does
        // not depend on the window being on screen.
        QCOMPARE(m->warning()->isVisibleTo(m), warning);
        QCOMPARE(m->confirmButton()->isEnabled(), enabled);
        if (!enabled) return;
        QTest::mouseClick(m->confirmButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return rec.confirms == 1; }));
        QCOMPARE(rec.confirmedIds, (QList<qint64>{1, 2, 3}));  // the present ones included
        QCOMPARE(rec.confirmedPlaylist, std::optional<qint64>(playlist));
        QVERIFY(!rec.confirmedName);
        QVERIFY(waitUntil([&] { return frame.top<SeleccionarCancionesAlbumModal>() == nullptr; }));
    }

    void warningComesBackOnlyWhenChosenAgain() {
        LibraryFrame frame;
        Recorder rec;
        auto* m = open(frame, rec);
        QVERIFY(waitUntil([&] { return !m->loadingPlaylists(); }));
        // Playlist 11 holds song 2. Unticking rows 0 and 2 leaves just that song selected, yet the
        // warning stays off because ticks do not recompute it; choosing the playlist again does.
        m->choosePlaylist(11);
        m->setTicked(0, false);
        m->setTicked(2, false);
        QVERIFY(!m->allAlreadyInPlaylist());
        m->choosePlaylist(11);
        QVERIFY(m->allAlreadyInPlaylist());
        // New-playlist mode keeps the warning on screen; confirm follows ticks and name only.
        m->toggleMode();
        QVERIFY(m->warning()->isVisibleTo(m));
        // Switching the mode also drops the playlist chosen before.
        QVERIFY(!m->selectedPlaylistId());
        m->nameField()->setText(QStringLiteral("Nueva"));
        QVERIFY(m->confirmButton()->isEnabled());
    }

    void untickAndRetickGoesLast() {
        LibraryFrame frame;
        Recorder rec;
        auto* m = open(frame, rec);
        QVERIFY(waitUntil([&] { return !m->loadingPlaylists(); }));
        m->songList()->item(0)->setCheckState(Qt::Unchecked);
        QCOMPARE(m->selectedSongIds(), (QList<qint64>{2, 3}));
        m->songList()->item(0)->setCheckState(Qt::Checked);
        // The selection keeps the order of ticking, not of rows: 1, 2, 3 becomes 2, 3 and then 2,
        // 3, 1, and that order reaches both callbacks below.
        QCOMPARE(m->selectedSongIds(), (QList<qint64>{2, 3, 1}));
        m->toggleMode();
        m->nameField()->setText(QStringLiteral("  Mi lista  "));
        m->publicBox()->setChecked(true);
        QTest::mouseClick(m->confirmButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return rec.confirms == 1; }));
        QCOMPARE(rec.created, (QList<QList<qint64>>{{2, 3, 1}}));
        QCOMPARE(rec.createdName, QStringLiteral("Mi lista"));
        QVERIFY(rec.createdPublic);
        QCOMPARE(rec.loads, 2);  // the list is loaded again after creating
        QCOMPARE(rec.confirmedIds, (QList<qint64>{2, 3, 1}));
        // A new playlist is confirmed by its trimmed name with no id, while an existing one is
        // confirmed by id with no name.
        QVERIFY(!rec.confirmedPlaylist);
        QCOMPARE(rec.confirmedName, std::optional<QString>(QStringLiteral("Mi lista")));
    }

    void idsThatDoNotParseShareMinusOne() {
        LibraryFrame frame;
        Recorder rec;
        auto* m = open(frame, rec, R"([{"id":"a","title":"A"},{"title":"B"},{"id":5,"title":"C"}])");
        // "a" and the missing id both turn into -1, and the selection holds an id once, so three
        // rows give two entries. Ticks follow the id, which is why rows 0 and 1 change together.
        QCOMPARE(m->selectedSongIds(), (QList<qint64>{-1, 5}));
        m->setTicked(0, false);
        QVERIFY(!m->rowTicked(1));
        m->setTicked(1, true);
        QVERIFY(m->rowTicked(0));
    }

    void blankNameAndRefusedCreate() {
        LibraryFrame frame;
        Recorder rec;
        rec.createAnswer = false;
        auto* m = open(frame, rec);
        QVERIFY(waitUntil([&] { return !m->loadingPlaylists(); }));
        m->toggleMode();
        QCOMPARE(m->modeButton()->text(), QStringLiteral("Usar playlist existente"));
        m->nameField()->setText(QStringLiteral("   "));
        QVERIFY(!m->confirmButton()->isEnabled());
        m->nameField()->setText(QStringLiteral("Lista"));
        QTest::mouseClick(m->confirmButton(), Qt::LeftButton);
        QVERIFY(frame.waitForSnack(QStringLiteral("Error al crear playlist")));
        // A refused creation keeps the dialog open with the typed name, so the user can try again.
        QCOMPARE(frame.top<SeleccionarCancionesAlbumModal>(), m);
        QCOMPARE(m->nameField()->text(), QStringLiteral("Lista"));
        QCOMPARE(rec.confirms, 0);
    }

    void failedLoadStillAllowsANewPlaylist() {
        LibraryFrame frame;
        Recorder rec;
        rec.loadFails = true;
        auto* m = open(frame, rec);
        QVERIFY(waitUntil([&] { return !m->loadingPlaylists(); }));
        // A failed load still ends the loading state; it just leaves the box empty.
        QCOMPARE(m->playlistBox()->count(), 0);
        QCOMPARE(m->modeButton()->text(), QStringLiteral("Crear nueva playlist"));
        m->toggleMode();
        m->nameField()->setText(QStringLiteral("Otra"));
        QVERIFY(m->confirmButton()->isEnabled());
    }

    void serviceBindingAddsAndCounts() {
        LibraryFrame frame;
        // Song 1 is already in the stand-in's playlist 1, so one of the two is refused.
        auto callbacks = albumPickerServiceCallbacks(&frame.frame, QStringLiteral("1"));
        // The call returns before the additions are finished, so the test waits for the message
        // before it looks at the catalogue.
        callbacks.onConfirm({1, 2}, qint64(1), std::nullopt);
        QVERIFY(frame.waitForSnack(QStringLiteral("Se agregaron 1 de 2 canciones")));
        QVERIFY(TestEnv::server().catalogue().playlistSongIds(1).contains(2));
    }
};

QTEST_MAIN(TestAlbumSongPicker)
#include "tst_album_song_picker.moc"
