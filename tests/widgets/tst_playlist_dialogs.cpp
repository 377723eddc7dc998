#include "platform/detach.h"
#include "standin_catalogue.h"
#include "support/event_barrier.h"
#include "support/library_frame.h"
#include "support/screenshots.h"
#include "support/test_env.h"
#include "utils/playlist_map.h"
#include "widgets/playlist_dialogs_p.h"

#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QAccessible>
#include <QtTest>

namespace {
// Title and media key are fixed and only the id varies, so a test can also pass an id such as
// "abc" that no catalogue entry has.
SongPtr songWithId(const QString& id) {
    return Song::fromJson(Json{{"id", toStd(id)}, {"title", "Girasoles en Marzo"}, {"mediaKey", "/media/canciones/1.mp3"}});
}

// Community playlists the tests add to the stand-in's catalogue.
struct Seeded {
    // The catalogue hands out these ids on creation, so tests compare with the stored values and
    // not with constants.
    qint64 betaColab, arbolColab, ownColab, closedCommunity;
};
// The dialogs are opened for user 1. The four playlists cover a collaborative one of another user
// without song 1, one that holds it, an own collaborative one that is empty, and a public one of
// another user that is not collaborative.
Seeded seedCommunity() {
    auto& c = TestEnv::server().catalogue();
    Seeded s;
    s.betaColab = c.createPlaylist(Json{{"nombre", "beta colab"}, {"usuario_id", 2}, {"publica", true},
                                        {"colaborativa", true}, {"canciones", Json::array({5, 6})}});
    s.arbolColab = c.createPlaylist(Json{{"nombre", "árbol"}, {"usuario_id", 4}, {"publica", true},
                                         {"colaborativa", true}, {"canciones", Json::array({1, 2})}});
    s.ownColab = c.createPlaylist(Json{{"nombre", "Alfa mía"}, {"usuario_id", 1}, {"publica", true},
                                       {"colaborativa", true}, {"canciones", Json::array()}});
    s.closedCommunity = c.createPlaylist(Json{{"nombre", "Cerrada"}, {"usuario_id", 2}, {"publica", true},
                                              {"colaborativa", false}, {"canciones", Json::array({1})}});
    return s;
}

// Starts the dialog and returns it once its list has loaded. Null means that no such dialog is on
// top or that loading took over 10 seconds, so callers check the result before using it.
AddToPlaylistDialog* openAddDialog(LibraryFrame& f, SongPtr song, std::function<void()> onUpdated = {}) {
    detach(showAddToPlaylistDialog(f.nav(), std::move(song), QStringLiteral("1"), std::move(onUpdated)));
    auto* dialog = f.top<AddToPlaylistDialog>();
    if (!dialog) return nullptr;
    // Wait only while it is still loading: a loadFinished that has already gone out would not come
    // again.
    if (dialog->isLoading()) {
        QSignalSpy done(dialog, &AddToPlaylistDialog::loadFinished);
        if (!done.wait(10000)) return nullptr;
    }
    return dialog;
}

// Gives the first row with exactly this title, or -1 when there is none.
int rowTitled(AddToPlaylistDialog* d, const QString& title) {
    for (int i = 0; i < d->rowCount(); ++i)
        if (d->row(i).title == title) return i;
    return -1;
}

// Filters on the path alone, so adding through /canciones and removing through /canciones/1 both
// count. Creating a playlist does not, as its path ends at /playlists.
QList<StandinRequest> songChanges() {
    QList<StandinRequest> out;
    for (const StandinRequest& r : TestEnv::server().requests())
        if (r.path.contains(QLatin1String("/canciones")) && r.path.startsWith(QLatin1String("/api/v3/playlists/")))
            out << r;
    return out;
}

// Writes a real PNG, since the dialog and the upload work from a file on disk. Its name,
// portada.png, is looked for again in the upload's body.
QString writeCoverPicture() {
    QImage img(200, 200, QImage::Format_RGB32);
    img.fill(QColor(0xE0, 0x60, 0x30));
    const QString path = TestEnv::dir() + QStringLiteral("/portada.png");
    img.save(path);
    return path;
}
}  // namespace

class TestPlaylistDialogs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { TestEnv::resetAll(); }

    // The maps name the same things in different ways: the title may be under nombre, titulo or
    // title, the songs under canciones or songs, and the collaborative flag may be a text, a
    // boolean or a number.
    void playlistMapKeys_data() {
        QTest::addColumn<QByteArray>("map");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("collaborative");
        QTest::newRow("songs list") << QByteArray(R"({"nombre":"A","canciones":[1,2,3],"colaborativa":"1"})") << 3
                                    << "A" << true;
        QTest::newRow("songs key when canciones absent")
            << QByteArray(R"({"titulo":"B","songs":[{"id":1}],"colaborativa":true})") << 1 << "B" << true;
        // The empty list does not settle the count: total_canciones is consulted and its text "7"
        // is read as the number 7.
        QTest::newRow("count keys") << QByteArray(R"({"title":"C","canciones":[],"total_canciones":"7"})") << 7 << "C"
                                    << false;
        // Without any title key the name becomes "Playlist", and a flag of 0 reads as false.
        QTest::newRow("nothing") << QByteArray(R"({"colaborativa":0})") << 0 << "Playlist" << false;
    }
    void playlistMapKeys() {
        QFETCH(QByteArray, map);
        QFETCH(int, count);
        QFETCH(QString, title);
        QFETCH(bool, collaborative);
        const Json m = *json::parse(map);
        QCOMPARE(playlist_map::songCount(m), count);
        QCOMPARE(playlist_map::displayTitle(m), title);
        QCOMPARE(playlist_map::isCollaborative(m), collaborative);
    }

    void ownAndCollaborativeCommunityPlaylistsAreMergedOnceAndSorted() {
        const Seeded s = seedCommunity();
        LibraryFrame f;
        auto* d = openAddDialog(f, songWithId(QStringLiteral("1")));
        QVERIFY(d);
        QVERIFY(!d->hasError());
        QStringList titles;
        for (int i = 0; i < d->rowCount(); ++i) titles << d->row(i).title;
        // The own collaborative playlist appears once; the closed community
        // one never; character codes put "árbol" after the plain letters.
        QCOMPARE(titles, (QStringList{"Alfa mía", "beta colab", "Favoritas de Ana", "Noche tranquila", "árbol"}));
        // This one belongs to user 4 and was created with songs 1 and 2, so it contains the song
        // without being owned.
        const PlaylistRow& arbol = d->row(rowTitled(d, "árbol"));
        QCOMPARE(arbol.playlistId, std::optional<qint64>(s.arbolColab));
        QVERIFY(arbol.contained);
        QVERIFY(!arbol.owner);
        QCOMPARE(arbol.subtitle(), QStringLiteral("2 canciones · Colaborativa"));
        // Owned and not collaborative, so the subtitle is the count alone.
        const PlaylistRow& own = d->row(rowTitled(d, "Favoritas de Ana"));
        QVERIFY(own.contained && own.owner);
        QCOMPARE(own.subtitle(), QStringLiteral("5 canciones"));
        QVERIFY(!d->row(rowTitled(d, "beta colab")).contained);
        // The condition never holds, so this runs the event loop for the full 400 ms.
        waitUntil([&] { return false; }, 400);  // let the covers arrive for the pictures
        Screenshots::saveAtModeSizes(&f.frame, QStringLiteral("add_to_playlist_dialog"));
    }

    void aNonOwnerRemovalShowsTheMessageAndSendsNothing() {
        seedCommunity();
        LibraryFrame f;
        auto* d = openAddDialog(f, songWithId(QStringLiteral("1")));
        QVERIFY(d);
        // The playlist already holds song 1, so the tap means removing it, which only the owner
        // may do.
        d->activateRow(rowTitled(d, "árbol"));
        QVERIFY(f.waitForSnack(QStringLiteral("Solo el creador puede quitar canciones")));
        // The refusal leaves the dialog open, unlike an accepted tap, which closes it.
        QCOMPARE(f.top<AddToPlaylistDialog>(), d);
        // Runs what is still queued, so that a request sent by mistake would be on the server's
        // list before the check for none.
        drainPostedEvents();
        QVERIFY(songChanges().isEmpty());
    }

    // The tap's meaning depends on the row: beta colab holds songs 5 and 6, so song 1 is added,
    // while Favoritas de Ana already has it, so it is removed.
    void tappingARowClosesTheDialogAndSendsTheChange_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("snack");
        QTest::newRow("add to a collaborative playlist")
            << "beta colab" << QByteArray("POST") << QStringLiteral("Canción añadida a \"beta colab\"");
        QTest::newRow("remove from an own playlist")
            << "Favoritas de Ana" << QByteArray("DELETE") << QStringLiteral("Canción quitada de \"Favoritas de Ana\"");
    }
    void tappingARowClosesTheDialogAndSendsTheChange() {
        QFETCH(QString, title);
        QFETCH(QByteArray, method);
        QFETCH(QString, snack);
        seedCommunity();
        LibraryFrame f;
        int updated = 0;
        QSignalSpy notified(f.playlists.get(), &NotifierBase::changed);
        auto* d = openAddDialog(f, songWithId(QStringLiteral("1")), [&] { ++updated; });
        QVERIFY(d);
        // Read before the tap, because activating a row closes the dialog that owns it.
        const qint64 playlistId = *d->row(rowTitled(d, title)).playlistId;
        d->activateRow(rowTitled(d, title));
        QCOMPARE(f.nav()->depth(), 1);  // closed before the answer
        QVERIFY(f.waitForSnack(snack));
        // Both the caller's callback and the playlist service report the change, and each does so
        // exactly once.
        QCOMPARE(updated, 1);
        QCOMPARE(notified.count(), 1);
        const auto sent = songChanges();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].method, method);
        if (method == "POST") {
            QCOMPARE(sent[0].path, QStringLiteral("/api/v3/playlists/%1/canciones").arg(playlistId));
            // The types matter: the song id goes as a number and the user id as a text, and a JSON
            // 1 does not equal a JSON "1".
            QCOMPARE(sent[0].json()->value("cancionId", Json()), Json(1));
            QCOMPARE(sent[0].json()->value("userId", Json()), Json("1"));
            // The list started as 5 and 6, so a digit 1 in it comes from the song just added.
            QVERIFY(TestEnv::server().catalogue().playlist(playlistId)->value("canciones", Json()).dump().find('1') !=
                    std::string::npos);
        } else {
            // A removal names the song in the path, where an addition names it in the body.
            QCOMPARE(sent[0].path, QStringLiteral("/api/v3/playlists/%1/canciones/1").arg(playlistId));
        }
    }

    void aFailedChangeSaysSo() {
        LibraryFrame f;
        // Only the change of song 1 in playlist 1 fails. The lists load as usual, so the dialog
        // opens normally and the error comes after the tap.
        TestEnv::server().setBehaviour(QStringLiteral("/api/v3/playlists/1/canciones/1"), {.status = 500});
        auto* d = openAddDialog(f, songWithId(QStringLiteral("1")));
        QVERIFY(d);
        int updated = 0;
        Q_UNUSED(updated);
        d->activateRow(rowTitled(d, "Favoritas de Ana"));
        QVERIFY(f.waitForSnack(QStringLiteral("Error al actualizar playlist")));
    }

    void aSongIdThatIsNotANumberSendsNothing() {
        seedCommunity();
        LibraryFrame f;
        int updated = 0;
        auto* d = openAddDialog(f, songWithId(QStringLiteral("abc")), [&] { ++updated; });
        QVERIFY(d);
        // An id that is not a number matches no song, even in a playlist that holds several.
        QVERIFY(!d->row(rowTitled(d, "Favoritas de Ana")).contained);
        // The tap would be an addition, but there is no numeric id to send. The error appears
        // without a request, and the callback is not run.
        d->activateRow(rowTitled(d, "beta colab"));
        QVERIFY(f.waitForSnack(QStringLiteral("Error al actualizar playlist")));
        drainPostedEvents();
        QVERIFY(songChanges().isEmpty());
        QCOMPARE(updated, 0);
    }

    void aFailedCommunityListShowsTheError() {
        LibraryFrame f;
        // The user's own playlists still load. One failed list is enough for the dialog to show
        // the error in place of its rows.
        TestEnv::server().setBehaviour(QStringLiteral("/api/v3/playlists/comunidad"), {.status = 503});
        auto* d = openAddDialog(f, songWithId(QStringLiteral("1")));
        QVERIFY(d);
        QVERIFY(d->hasError());
        QCOMPARE(d->bodyText(), QStringLiteral("Error cargando playlists"));
    }

    // The width stops growing at 760, which windows of 1100 and 1400 both give, while the height
    // still differs between them. Narrower windows get a smaller dialog with a single column.
    void theDialogSizesItselfFromTheWindow_data() {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QSize>("dialog");
        QTest::addColumn<int>("columns");
        QTest::newRow("narrow") << QSize(480, 800) << QSize(464, 672) << 1;
        QTest::newRow("wide") << QSize(1400, 900) << QSize(760, 680) << 2;
        QTest::newRow("economy") << QSize(1100, 750) << QSize(760, 570) << 2;
        QTest::newRow("small desktop") << QSize(600, 420) << QSize(552, 360) << 1;
    }
    void theDialogSizesItselfFromTheWindow() {
        QFETCH(QSize, window);
        QFETCH(QSize, dialog);
        QFETCH(int, columns);
        LibraryFrame f(window);
        // Checked first, because the expected sizes below hold only if the navigator really has
        // the size of the window asked for.
        QCOMPARE(f.nav()->size(), window);
        auto* d = openAddDialog(f, songWithId(QStringLiteral("1")));
        QVERIFY(d);
        QCOMPARE(d->size(), dialog);
        QCOMPARE(d->sizing().columns, columns);
        // Being compact depends on the window's width and not on the number of columns: 600 wide
        // has one column but is not compact.
        QCOMPARE(d->sizing().compact, window.width() < 500);
        // The grid really lays out that many columns.
        if (d->rowCount() >= 2) {
            // Two items share a top edge only when they are side by side. The widths then pin the
            // count: with two columns an item takes at most half of the viewport and more than a
            // third of it.
            const QRect a = d->grid()->visualRect(d->grid()->model()->index(0, 0));
            const QRect b = d->grid()->visualRect(d->grid()->model()->index(1, 0));
            QCOMPARE(a.top() == b.top(), columns == 2);
            QVERIFY(a.width() * columns <= d->grid()->viewport()->width());
            QVERIFY(a.width() * (columns + 1) > d->grid()->viewport()->width());
        }
    }

    // The dialog opens with the focus in its name field: typing names the
    // playlist at once.
    void theNameFieldHasTheFocusAtOnce() {
        LibraryFrame f;
        f.frame.show();
        (void)QTest::qWaitForWindowActive(&f.frame);
        detach(showCreatePlaylistDialog(f.nav(), {}, QStringLiteral("1")));
        auto* d = f.top<CreatePlaylistDialog>();
        QVERIFY(d);
        auto* name = d->findChild<QLineEdit*>(QStringLiteral("nameField"));
        // Focus may arrive only after some turns of the event loop, so it is waited for and not
        // read at once.
        QVERIFY(waitUntil([&] { return name->hasFocus(); }));
        // Assistive tools see the focus through this tree, which has to lead to the same field as
        // the widget focus.
        QAccessibleInterface* focused = QAccessible::queryAccessibleInterface(f.frame.window())->focusChild();
        QVERIFY(focused);
        QCOMPARE(focused->object(), static_cast<QObject*>(name));
        // The keys go to whatever widget has the focus, not to the field by name, so the text
        // lands there only if the focus is right.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Viaje"));
        QCOMPARE(name->text(), QStringLiteral("Viaje"));
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("cancelButton")), Qt::LeftButton);
    }

    void aBlankNameIsRefused() {
        LibraryFrame f;
        QVariant result;
        bool finished = false;
        // The coroutine reaches its captures through this lambda object, so the lambda is kept in
        // a variable that outlives the wait for finished. The other tests that start a run lambda
        // do the same.
        auto run = [&]() -> QCoro::Task<void> {
            result = co_await showCreatePlaylistDialog(f.nav(), {}, QStringLiteral("1"));
            finished = true;
        };
        detach(run());
        auto* d = f.top<CreatePlaylistDialog>();
        QVERIFY(d);
        // Three spaces are not an empty string, so the check has to trim the name before judging
        // it.
        d->findChild<QLineEdit*>(QStringLiteral("nameField"))->setText(QStringLiteral("   "));
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("createButton")), Qt::LeftButton);
        auto* error = d->findChild<QLabel*>(QStringLiteral("nameError"));
        QVERIFY(error->isVisible());
        QCOMPARE(error->text(), QStringLiteral("Ingrese un nombre"));
        // Gives a creation request that should not exist the time to reach the server.
        drainPostedEvents();
        QVERIFY(TestEnv::server().requestsTo(QStringLiteral("/api/v3/playlists")).isEmpty());
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("cancelButton")), Qt::LeftButton);
        // A default QVariant also converts to false, so the flag is needed to show that the dialog
        // really returned.
        QVERIFY(waitUntil([&] { return finished; }));
        QCOMPARE(result.toBool(), false);
    }

    void createWithACoverSendsTheSongsAndUploadsThePicture() {
        LibraryFrame f;
        // The picker of the frame answers with this path, so no file window opens.
        f.picker->path = writeCoverPicture();
        QSignalSpy notified(f.playlists.get(), &NotifierBase::changed);
        bool finished = false, created = false;
        auto run = [&]() -> QCoro::Task<void> {
            created = co_await showCreatePlaylistDialog(
                f.nav(), {songWithId(QStringLiteral("3")), songWithId(QStringLiteral("7"))}, QStringLiteral("1"));
            finished = true;
        };
        detach(run());
        auto* d = f.top<CreatePlaylistDialog>();
        QVERIFY(d);
        QCOMPARE(d->findChild<QLabel*>(QStringLiteral("songsLine"))->text(),
                 QStringLiteral("2 canciones se agregarán al crearla"));
        auto* tile = d->findChild<QAbstractButton*>(QStringLiteral("coverTile"));
        QTest::mouseClick(tile, Qt::LeftButton);
        QCOMPARE(f.picker->calls, 1);
        // The chosen path comes back asynchronously. Pressing create before that would send the
        // playlist without its cover.
        QVERIFY(waitUntil([&] { return d->coverPath() == f.picker->path; }));
        // Typed with blanks on both sides; the request below must carry the trimmed name.
        QTest::keyClicks(d->findChild<QLineEdit*>(QStringLiteral("nameField")), QStringLiteral("  Para correr "));
        d->findChild<QCheckBox*>(QStringLiteral("collaborativeSwitch"))->setChecked(true);
        Screenshots::saveAtModeSizes(&f.frame, QStringLiteral("create_playlist_dialog"));
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("createButton")), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return finished; }, 10000));
        QVERIFY(created);
        // Creation and cover upload are two requests, but listeners hear of one change.
        QCOMPARE(notified.count(), 1);
        const auto posts = TestEnv::server().requestsTo(QStringLiteral("/api/v3/playlists"));
        QCOMPARE(posts.size(), 1);
        const Json body = *posts[0].json();
        QCOMPARE(body.value("titulo", Json()), Json("Para correr"));
        // The ids leave as numbers and in the order in which the songs were given.
        QCOMPARE(body.value("canciones", Json()), Json::array({3, 7}));
        QCOMPARE(body.value("publica", Json()), Json(true));
        QCOMPARE(body.value("colaborativa", Json()), Json(true));
        // An empty description is sent and not left out: a missing key would give the null
        // default, which does not equal an empty text.
        QCOMPARE(body.value("descripcion", Json()), Json(""));
        QList<StandinRequest> uploads;
        // Matches the end of the path because the playlist's id in it is chosen by the server.
        for (const auto& r : TestEnv::server().requests())
            if (r.path.endsWith(QLatin1String("/portada"))) uploads << r;
        QCOMPARE(uploads.size(), 1);
        // Only the beginning is compared, since the multipart boundary follows the type.
        QVERIFY(uploads[0].header("Content-Type").startsWith("multipart/form-data"));
        // The part carries the bare file name and not the path on this machine.
        QVERIFY(uploads[0].body.contains("name=\"imagen\"; filename=\"portada.png\""));
        QVERIFY(uploads[0].body.contains("name=\"userId\""));
    }

    void aFailedCoverUploadSaysThePlaylistHasNoCover() {
        LibraryFrame f;
        f.picker->path = writeCoverPicture();
        StandinBehaviour refuse;
        refuse.status = 500;
        // Any playlist id: the stand-in gives the next free one.
        for (int id = 1; id < 40; ++id)
            TestEnv::server().setBehaviour(QStringLiteral("/api/v3/playlists/%1/portada").arg(id), refuse);
        bool finished = false, created = false;
        auto run = [&]() -> QCoro::Task<void> {
            created = co_await showCreatePlaylistDialog(f.nav(), {}, QStringLiteral("1"));
            finished = true;
        };
        detach(run());
        auto* d = f.top<CreatePlaylistDialog>();
        QVERIFY(d);
        QTest::mouseClick(d->findChild<QAbstractButton*>(QStringLiteral("coverTile")), Qt::LeftButton);
        // The cover has to be in place before creating, or there would be no upload to fail.
        QVERIFY(waitUntil([&] { return !d->coverPath().isEmpty(); }));
        d->findChild<QLineEdit*>(QStringLiteral("nameField"))->setText(QStringLiteral("Sin foto"));
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("createButton")), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return finished; }, 10000));
        // The result is still true, because the playlist exists; only the picture is missing, and
        // the message says so.
        QVERIFY(created);
        QVERIFY(f.waitForSnack(QStringLiteral("La playlist se creó sin portada: no se pudo subir la imagen")));
    }

    void songsWithoutNumericIdsAreLeftOutAndCounted() {
        LibraryFrame f;
        bool finished = false;
        auto run = [&]() -> QCoro::Task<void> {
            // "x9" has no numeric value, so the request carries just the 2, and the user is told
            // that 1 of 2 songs went in.
            co_await showCreatePlaylistDialog(f.nav(), {songWithId(QStringLiteral("2")), songWithId(QStringLiteral("x9"))},
                                              QStringLiteral("1"));
            finished = true;
        };
        detach(run());
        auto* d = f.top<CreatePlaylistDialog>();
        QVERIFY(d);
        d->findChild<QLineEdit*>(QStringLiteral("nameField"))->setText(QStringLiteral("Mezcla"));
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("createButton")), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return finished; }, 10000));
        const auto posts = TestEnv::server().requestsTo(QStringLiteral("/api/v3/playlists"));
        QCOMPARE(posts.size(), 1);
        QCOMPARE(posts[0].json()->value("canciones", Json()), Json::array({2}));
        QVERIFY(f.waitForSnack(QStringLiteral("1 de 2 canciones agregadas a la playlist")));
    }

    void aFailedCreationKeepsTheDialogAsTyped() {
        LibraryFrame f;
        StandinBehaviour refuse;
        refuse.status = 500;
        // Limited to POST, so other requests to the same path are answered as usual.
        TestEnv::server().setBehaviour(QStringLiteral("/api/v3/playlists"), refuse, "POST");
        bool finished = false;
        auto run = [&]() -> QCoro::Task<void> {
            co_await showCreatePlaylistDialog(f.nav(), {}, QStringLiteral("1"));
            finished = true;
        };
        detach(run());
        auto* d = f.top<CreatePlaylistDialog>();
        QVERIFY(d);
        auto* name = d->findChild<QLineEdit*>(QStringLiteral("nameField"));
        name->setText(QStringLiteral("Lunes"));
        auto* create = d->findChild<QPushButton*>(QStringLiteral("createButton"));
        QTest::mouseClick(create, Qt::LeftButton);
        // Read straight after the click, with no wait between: the dialog must lock itself before
        // the answer comes, so that a second press cannot create the playlist twice.
        QVERIFY(d->isBusy());
        QVERIFY(!create->isEnabled());
        QVERIFY(!d->findChild<QPushButton*>(QStringLiteral("cancelButton"))->isEnabled());
        QVERIFY(f.waitForSnack(QStringLiteral("Error al crear la playlist")));
        QVERIFY(!d->isBusy());
        // It must be the same dialog and not a new one, with the name still in its field, so the
        // user can try again.
        QCOMPARE(f.top<CreatePlaylistDialog>(), d);
        QCOMPARE(name->text(), QStringLiteral("Lunes"));
        // The coroutine ends only when the dialog closes, so it is still suspended here.
        QVERIFY(!finished);
        // A press outside does not close it.
        QTest::mouseClick(f.nav()->top()->host(), Qt::LeftButton, {}, QPoint(3, 3));
        QCOMPARE(f.top<CreatePlaylistDialog>(), d);
    }
};

QTEST_MAIN(TestPlaylistDialogs)
#include "tst_playlist_dialogs.moc"
