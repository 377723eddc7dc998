// The received-content dialog over the real playback controller (the real
// engine on scripted players) and the stand-in: a try-out of a shared song
// and the exact return of the listener's queue by each exit, the playlist
// actions, the other kinds, the shared page address, and the dialog as the
// shared-link overlay of the app opens it.
#include "core/deep_link_receiver.h"
#include "platform/detach.h"
#include "reproductores/playback_controller.h"
#include "reproductores/playback_hooks.h"
#include "services/cola_reproduccion_service.h"
#include "services/network_health_service.h"
#include "services/remote_playback_service.h"
#include "services/social_sharing_service.h"
#include "services/window_layout_mode_controller.h"
#include "support/library_frame.h"
#include "support/overlay_host.h"
#include "support/playback_fixtures.h"
#include "support/playback_rig.h"
#include "utils/url_launcher.h"
#include "utils/user_error_message.h"
#include "widgets/deep_link_overlay.h"
#include "widgets/shared_content_dialog.h"
#include "widgets/song_preview_card.h"

#include <QFile>
#include <QLabel>
#include <QListView>
#include <QScrollArea>
#include <QToolButton>
#include <QtTest>

using namespace playback_fixtures;

namespace {
// A device under control: every remote command is recorded.
class FakeRemoteSession : public RemotePlaybackService {
public:
    // Action names in the order they were sent. The test that installs this object expects the
    // list to be still empty after a try-out and its return.
    QStringList commands;
    // Constant true, so any code that asks sees another device under control for as long as this
    // object is the installed instance.
    bool hasActiveSession() const override { return true; }
    // Keeps only the action name and answers success without suspending. The payload and the flag
    // are dropped, so a test can tell that a command was sent, not what it carried.
    QCoro::Task<bool> sendCommand(QString action, Json, bool) override {
        commands << action;
        co_return true;
    }
};

// Gets the share through the real service call and keeps the object under "enlace", which is the
// form the dialog takes. A failed request gives a null Json, so the test then stops at its own
// checks on the dialog and not here.
Json shared(const QString& token) {
    SocialSharingService s;
    const Result<Json> r = await(s.publicShare(token));
    return r ? r.value()["enlace"] : Json();
}
PlaybackController& pc() { return PlaybackController::instance(); }
// Turns a queue into text such as "2,3,4". One comparison then covers the songs, their number and
// their order.
QString ids(const SongList& l) { return songIdsKey(l); }
}  // namespace

// Each test gets a fresh rig, counter and address list from init(). Most tests open the dialog
// with open(), play its song with tryOut(), leave by one of the exits and then read the controller
// and the engine. Both are read because the controller's notifiers could hold the right values
// while the player does something else.
class TestSharedContentDialog : public QObject {
    Q_OBJECT
    PlaybackRig rig;
    // Number of calls to the enviarDatosUsuario hook since init(). Putting the queue back must
    // leave it at 0.
    int reports = 0;
    // Addresses that reached the launcher. The handler set in init() stores them here, so a test
    // can check both that one was opened and that none was.
    QList<QUrl> opened;

    // The listener's own state: three songs at the second one, 61,234 ms
    // in, shuffle, repeat all, volume 0.4, paused.
    void setListenerQueue() {
        // The arguments are positional: start index 1 is song 3, then the position, the repeat
        // mode, whether to play, the volume and shuffle. The values are deliberately unusual ones,
        // so that a field which falls back to a default on the way back shows up in the
        // comparison.
        await(pc().applyQueueLocally(songs({"2", "3", "4"}), 1, 61234, RepeatMode::all, false, 0.4, true));
        QCOMPARE(ids(pc().queue), QStringLiteral("2,3,4"));
        QVERIFY(!pc().isPlayingNotifier.value());
    }
    // Starts the dialog as a detached task and waits for it to become the top route, so the test
    // can go on while the dialog is open. Returns nullptr when it never appears, which is why
    // callers check the pointer before using it.
    SharedContentDialog* open(LibraryFrame& f, const Json& link) {
        detach(showSharedContentDialog(f.nav(), link));
        if (!waitUntil([&] { return f.top<SharedContentDialog>() != nullptr; })) return nullptr;
        SharedContentDialog* d = f.top<SharedContentDialog>();
        // The user id arrives after the dialog is already on screen. Waiting here keeps a test
        // from clicking before it is there. The result is not checked, so a dialog without an id
        // is still returned.
        waitUntil([&] { return !d->userId().isEmpty(); });
        return d;
    }
    // Clicks play and waits for the action to end. True needs all three: the signal came, the
    // dialog counts as tried and it is no longer busy. A refused song also sends actionFinished,
    // so the signal alone would not prove a try-out.
    static bool tryOut(SharedContentDialog* d) {
        const int before = d->isTried() ? 1 : 0;
        Q_UNUSED(before);
        // The spy has to exist before the click, or a signal sent during the click itself would be
        // lost and the wait would run out.
        QSignalSpy done(d, &SharedContentDialog::actionFinished);
        d->playButton()->click();
        return waitUntil([&] { return done.count() > 0; }) && d->isTried() && !d->isBusy();
    }

private Q_SLOTS:
    void initTestCase() { TestEnv::server(); }
    void init() {
        TestEnv::resetAll();
        QVERIFY(rig.setUp());
        QueueService::resetForTests();
        reports = 0;
        PlaybackHooks::instance().enviarDatosUsuario = [this] { ++reports; };
        opened.clear();
        // Returning true tells the caller that the address was opened, while no browser starts.
        UrlLauncher::setHandlerForTests([this](const QUrl& u) {
            opened << u;
            return true;
        });
    }
    // Qt Test runs this after a failed check too. The fake remote session and the hooks are
    // global, and the report hook captures this object, so leaving them in place would carry one
    // test's setup into the next.
    void cleanup() {
        UrlLauncher::setHandlerForTests({});
        RemotePlaybackService::setInstance(nullptr);
        rig.tearDown();
        PlaybackHooks::instance() = PlaybackHooks();
    }

    // ---- a song: try-out and the way back

    void theListenersQueueComesBackExactly_data() {
        QTest::addColumn<QString>("exit");
        QTest::addColumn<int>("tries");
        // Three exits with one or two try-outs each give six rows. The accented name is stored as
        // UTF-8, hence fromUtf8 when it becomes the column value.
        for (const char* exit : {"Volver a mi musica", "Cerrar", "atrás"})
            for (int tries : {1, 2})
                QTest::addRow("%s, %d try-out%s", exit, tries, tries > 1 ? "s" : "") << QString::fromUtf8(exit) << tries;
    }
    // The two-try rows guard the saved queue. By the second try-out the controller's queue is
    // already "1", so saving the state again at that point would bring back "1" and not "2,3,4".
    void theListenersQueueComesBackExactly() {
        QFETCH(QString, exit);
        QFETCH(int, tries);
        LibraryFrame f;
        setListenerQueue();
        SharedContentDialog* d = open(f, shared(QStringLiteral("cancionDemo-1")));
        QVERIFY(d);
        QCOMPARE(d->playButton()->text(), QStringLiteral("Probar"));
        // isVisibleTo(d) asks whether the button would show whenever the dialog does, so the
        // answer doesn't depend on the window really being on screen.
        QVERIFY(!d->restoreButton()->isVisibleTo(d));
        for (int i = 0; i < tries; ++i) {
            QVERIFY(tryOut(d));
            // The shared song alone is the queue, playing.
            QCOMPARE(ids(pc().queue), QStringLiteral("1"));
            QVERIFY(pc().isPlayingNotifier.value());
            QVERIFY(rig.engine->isPlaying);
            QCOMPARE(d->playButton()->text(), QStringLiteral("Probar otra vez"));
            QVERIFY(d->restoreButton()->isVisibleTo(d));
        }
        const QString file = QueueService::instance()._getFilePath().value();
        // The try-out may have left a queue file. Removing it means that the file read at the end
        // was written later than this line.
        QFile::remove(file);
        QSignalSpy written(&QueueService::instance(), &QueueService::writeFinished);
        QPointer<SharedContentDialog> dialog(d);
        // This is the one exit that leaves the dialog open. It has to fall back to its untried
        // look, with the first label on the play button, ready for another try-out.
        if (exit == QLatin1String("Volver a mi musica")) {
            QSignalSpy done(d, &SharedContentDialog::actionFinished);
            d->restoreButton()->click();
            QVERIFY(waitUntil([&] { return done.count() > 0 && !d->isTried(); }));
            QCOMPARE(f.top<SharedContentDialog>(), d);
            QCOMPARE(d->playButton()->text(), QStringLiteral("Probar"));
        } else {
            if (exit == QLatin1String("Cerrar")) d->closeButton()->click();
            else QVERIFY(f.nav()->maybePop());
            // The dialog leaves only after the queue is back, so its disappearance is the moment
            // from which the controller can be checked.
            QVERIFY(waitUntil([&] { return f.top<SharedContentDialog>() == nullptr; }));
        }
        QCOMPARE(ids(pc().queue), QStringLiteral("2,3,4"));
        QCOMPARE(pc().currentIndex, 1);
        QCOMPARE(pc().currentSongNotifier.value()->id, QStringLiteral("3"));
        QCOMPARE(pc().positionNotifier.value(), qint64(61234));
        // The position notifier alone doesn't show that the player moved. The engine's log of
        // operations must hold the seek itself, as a whole entry.
        QVERIFY(rig.engine->ops.contains(QStringLiteral("seek 61234")));
        QVERIFY(pc().isShuffle);
        QCOMPARE(pc().repeatMode(), RepeatMode::all);
        QCOMPARE(pc().volume(), 0.4);
        QVERIFY(!pc().isPlayingNotifier.value());
        QVERIFY(!rig.engine->isPlaying);
        // The queue file holds the restored queue, and no user-data report ran.
        QVERIFY(waitUntil([&] { return written.count() > 0; }));
        QFile saved(file);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const Json doc = json::parse(saved.readAll()).value_or(Json());
        // The default -1 is a value no right file holds, so a missing key fails the comparison
        // just as a wrong number does.
        QCOMPARE(doc.value("currentIndex", -1), 1);
        QCOMPARE(doc.value("currentPositionMs", qint64(-1)), qint64(61234));
        QCOMPARE(doc["queue"].size(), size_t(3));
        QCOMPARE(reports, 0);
    }

    // The counterpart of the paused queue above: whether the listener was playing is part of what
    // comes back, so here both the controller and the engine must be playing again after the exit.
    void aPlayingListenerPlaysAgainAfterTheReturn() {
        LibraryFrame f;
        await(pc().applyQueueLocally(songs({"2", "3"}), 0, 5000, RepeatMode::none, true, 1.0, false));
        QVERIFY(pc().isPlayingNotifier.value());
        SharedContentDialog* d = open(f, shared(QStringLiteral("cancionDemo-1")));
        QVERIFY(d);
        QVERIFY(tryOut(d));
        d->closeButton()->click();
        QVERIFY(waitUntil([&] { return f.top<SharedContentDialog>() == nullptr; }));
        QCOMPARE(ids(pc().queue), QStringLiteral("2,3"));
        QVERIFY(pc().isPlayingNotifier.value());
        QVERIFY(rig.engine->isPlaying);
    }

    void withoutATryOutEveryExitJustCloses_data() {
        QTest::addColumn<bool>("back");
        QTest::newRow("Cerrar") << false;
        QTest::newRow("atrás") << true;
    }
    void withoutATryOutEveryExitJustCloses() {
        QFETCH(bool, back);
        LibraryFrame f;
        setListenerQueue();
        SharedContentDialog* d = open(f, shared(QStringLiteral("cancionDemo-1")));
        QVERIFY(d);
        // Cleared after the dialog is open, so the log covers the exit alone. It must stay empty:
        // a restore without a try-out would show as a seek or a reload and could interrupt the
        // listener.
        rig.engine->ops.clear();
        if (back) QVERIFY(f.nav()->maybePop());
        else d->closeButton()->click();
        QVERIFY(waitUntil([&] { return f.top<SharedContentDialog>() == nullptr; }));
        QVERIFY(rig.engine->ops.isEmpty());
        QCOMPARE(ids(pc().queue), QStringLiteral("2,3,4"));
    }

    // With nothing queued beforehand there is no queue to go back to. The way back then only
    // pauses: song "1" stays in the queue, and the dialog counts as untried again.
    void anEmptyQueueIsNotRestoredTheTriedSongPauses() {
        LibraryFrame f;
        QVERIFY(pc().queue.isEmpty());
        SharedContentDialog* d = open(f, shared(QStringLiteral("cancionDemo-1")));
        QVERIFY(d);
        QVERIFY(tryOut(d));
        QSignalSpy done(d, &SharedContentDialog::actionFinished);
        d->restoreButton()->click();
        QVERIFY(waitUntil([&] { return done.count() > 0 && !d->isTried(); }));
        QCOMPARE(ids(pc().queue), QStringLiteral("1"));
        QVERIFY(!pc().isPlayingNotifier.value());
        QVERIFY(!rig.engine->isPlaying);
        // The empty snapshot stays: a later try-out takes none.
        QVERIFY(d->hasSnapshot());
    }

    void aFailedTryOutSaysSoAndKeepsTheQueue() {
        LibraryFrame f;
        setListenerQueue();
        Json link = shared(QStringLiteral("cancionDemo-1"));
        // Only the local copy of the share changes. The dialog opens as usual, and the failure
        // comes when play asks for the song.
        link["contenido"]["id"] = 99999;  // the stand-in has no such song
        SharedContentDialog* d = open(f, link);
        QVERIFY(d);
        QSignalSpy done(d, &SharedContentDialog::actionFinished);
        d->playButton()->click();
        QVERIFY(waitUntil([&] { return done.count() > 0; }));
        QVERIFY(!d->isTried());
        QVERIFY(!d->isBusy());
        SocialSharingService service;
        // The expected text is obtained by asking the service for the same missing song and
        // passing its error through userErrorMessage. The test therefore follows the wording of
        // the error and doesn't fix it.
        const QString refused = await(service.playableSong(Json{{"id", 99999}})).error();
        QVERIFY(!refused.isEmpty());
        QVERIFY(f.waitForSnack(userErrorMessage(refused)));
        QCOMPARE(ids(pc().queue), QStringLiteral("2,3,4"));
    }

    // Two closes in a row. The first meets a queue file that can't be written, so the dialog must
    // stay, not busy, with its snapshot and a working restore button. The second comes after the
    // obstacle is gone and must complete the return. Closing on the first failure would lose the
    // only way back to "2,3,4".
    void aRestoreThatCannotSaveKeepsTheDialogAndTheWayBack() {
        LibraryFrame f;
        setListenerQueue();
        SharedContentDialog* d = open(f, shared(QStringLiteral("cancionDemo-1")));
        QVERIFY(d);
        QVERIFY(tryOut(d));
        // The queue file's folder becomes a file: the write fails.
        const QString file = QueueService::instance()._getFilePath().value();
        const QString folder = QFileInfo(file).absolutePath();
        QVERIFY(QDir(folder).removeRecursively());
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        d->closeButton()->click();
        QSignalSpy done(d, &SharedContentDialog::actionFinished);
        QVERIFY(waitUntil([&] { return done.count() > 0; }));
        QCOMPARE(f.top<SharedContentDialog>(), d);
        QVERIFY(d->isTried());
        QVERIFY(d->hasSnapshot());
        QVERIFY(!d->isBusy());
        QVERIFY(d->restoreButton()->isEnabled());
        // With the blocking file gone the path is free for the folder again, so the same button
        // can now finish the save.
        QFile::remove(folder);
        d->closeButton()->click();
        QVERIFY(waitUntil([&] { return f.top<SharedContentDialog>() == nullptr; }));
        QCOMPARE(ids(pc().queue), QStringLiteral("2,3,4"));
    }

    void whileControllingAnotherDeviceTheTryOutStaysHere() {
        LibraryFrame f;
        setListenerQueue();
        auto remote = std::make_unique<FakeRemoteSession>();
        // The raw pointer is taken before the move, because the unique_ptr is empty afterwards.
        // The object lives on in the service until cleanup() clears the instance, so r is valid to
        // the end of the test.
        FakeRemoteSession* r = remote.get();
        RemotePlaybackService::setInstance(std::move(remote));
        SharedContentDialog* d = open(f, shared(QStringLiteral("cancionDemo-1")));
        QVERIFY(d);
        QVERIFY(tryOut(d));
        QVERIFY(rig.engine->isPlaying);
        // The entries are joined to allow a match on part of one, where contains() on the list
        // would need the whole entry. The text sought is song 1 started at position 0 on this
        // device's engine.
        QVERIFY(rig.engine->ops.join(QLatin1Char('|')).contains(QStringLiteral("playQueueList 1 @0")));
        d->closeButton()->click();
        QVERIFY(waitUntil([&] { return f.top<SharedContentDialog>() == nullptr; }));
        QVERIFY(!rig.engine->isPlaying);
        // Nothing was sent to the other device.
        QCOMPARE(r->commands, QStringList());
    }

    // ---- a playlist

    void playlistActions() {
        LibraryFrame f;
        SharedContentDialog* d = open(f, shared(QStringLiteral("listaDemo_2")));
        QVERIFY(d);
        // A playlist has no play button. Its songs are tried from the rows of the list, as at the
        // end of this test.
        QVERIFY(!d->playButton());
        QCOMPARE(d->songList()->model()->rowCount(), 5);
        QCOMPARE(d->userId(), QStringLiteral("1"));
        // Forgets the requests made while the dialog opened, so the count of one below belongs to
        // the buttons pressed here.
        TestEnv::server().clearRequests();
        // One spy serves all three actions, with its count going 1, 2, 3. Each wait must end
        // before the next click, or the counts would no longer tell which action finished.
        QSignalSpy done(d, &SharedContentDialog::actionFinished);
        d->favoriteButton()->click();
        QVERIFY(waitUntil([&] { return done.count() == 1; }));
        QVERIFY(f.waitForSnack(QStringLiteral("Playlist guardada en favoritos")));
        d->copyButton()->click();
        QVERIFY(waitUntil([&] { return done.count() == 2; }));
        QVERIFY(f.waitForSnack(QStringLiteral("Playlist agregada a tu biblioteca")));
        const QList<StandinRequest> created = TestEnv::server().requestsTo(QStringLiteral("/api/v3/playlists"));
        QCOMPARE(created.size(), 1);
        const Json body = created.first().json().value_or(Json());
        QCOMPARE(QString::fromStdString(body.value("titulo", std::string())), QStringLiteral("Carretera"));
        QCOMPARE(json::dumpText(body["canciones"]), QStringLiteral("[5,6,7,8,15]"));
        // A tap on a row tries that song.
        const QModelIndex second = d->songList()->model()->index(1, 0);
        // Sends the list's signal directly, without mouse events. Row 1 is the second of 5, 6, 7,
        // 8, 15, so the queue becomes "6".
        Q_EMIT d->songList()->activated(second);
        QVERIFY(waitUntil([&] { return done.count() == 3; }));
        QVERIFY(d->isTried());
        QCOMPARE(ids(pc().queue), QStringLiteral("6"));
    }

    void playlistEdgeCases() {
        LibraryFrame f;
        // The playlist has no id of its own, which rules out saving it as a favourite. Of its two
        // songs, "abc" is no number and is left out of the copy, while the text "7" is sent as the
        // number 7, giving [7].
        Json link = {{"tipo", "playlist"},
                     {"contenido", Json{{"titulo", "Sin número"},
                                        {"canciones", Json::array({Json{{"id", "abc"}, {"titulo", "X"}},
                                                                   Json{{"id", "7"}, {"titulo", "Siete"}}})}}}};
        SharedContentDialog* d = open(f, link);
        QVERIFY(d);
        d->favoriteButton()->click();
        QVERIFY(f.waitForSnack(SharedContentDialog::kNoPlaylistId));
        TestEnv::server().clearRequests();
        QSignalSpy done(d, &SharedContentDialog::actionFinished);
        d->copyButton()->click();
        QVERIFY(waitUntil([&] { return done.count() == 1; }));
        const QList<StandinRequest> created = TestEnv::server().requestsTo(QStringLiteral("/api/v3/playlists"));
        QCOMPARE(created.size(), 1);
        QCOMPARE(json::dumpText(created.first().json().value_or(Json())["canciones"]), QStringLiteral("[7]"));
        // Nothing to download: nothing happens.
        Json empty = {{"tipo", "playlist"}, {"contenido", Json{{"id", 2}, {"canciones", Json::array()}}}};
        f.nav()->pop();
        QVERIFY(waitUntil([&] { return f.top<SharedContentDialog>() == nullptr; }));
        SharedContentDialog* e = open(f, empty);
        QVERIFY(e);
        e->downloadButton()->click();
        QVERIFY(!e->isPlaylistBusy());
        QVERIFY(f.snacks()->currentText().isEmpty() || f.snacks()->currentText() != QStringLiteral("La descarga continuará en segundo plano"));
    }

    // ---- other kinds and the texts

    void whatEachKindShows_data() {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<bool>("play");
        QTest::addColumn<QStringList>("metrics");
        QTest::newRow("song") << "cancionDemo-1" << "Girasoles en Marzo" << "Marta Ruiz te compartió" << true << QStringList();
        QTest::newRow("playlist") << "listaDemo_2" << "Carretera" << "Marta Ruiz te compartió" << false << QStringList();
        QTest::newRow("yearly review") << "resumenDemo" << "Mi 2025 en Vexa Rodiz" << "Marta Ruiz te compartió" << false
                                       << QStringList{"minutos: 12840", "canciones: 311", "escuchas: 4127"};
        QTest::newRow("another kind") << "otroDemo" << "Concierto de verano" << "Marta Ruiz te compartió" << false
                                      << QStringList();
    }
    void whatEachKindShows() {
        QFETCH(QString, token);
        QFETCH(QString, title);
        QFETCH(QString, sender);
        QFETCH(bool, play);
        QFETCH(QStringList, metrics);
        // Built directly, without a navigator, because only what the constructor sets up from the
        // share is checked here.
        SharedContentDialog d(shared(token));
        QCOMPARE(d.itemTitle(), title);
        QCOMPARE(d.titleLabel()->text(), sender);
        QCOMPARE(d.playButton() != nullptr, play);
        QVERIFY(d.pageButton());
        QCOMPARE(d.pageButton()->toolTip(), QStringLiteral("Abrir página compartida"));
        QStringList shown;
        for (QWidget* w : d.findChildren<QWidget*>(QStringLiteral("sharedMetric"))) shown << w->accessibleName();
        QCOMPARE(shown, metrics);
        QCOMPARE(d.copyButton() != nullptr, token == QLatin1String("listaDemo_2"));
        // Titles and names come from another person's share. QLabel's default format guesses and
        // would render markup found in them, so each label must be set to plain text.
        for (QLabel* l : d.findChildren<QLabel*>()) QCOMPARE(l->textFormat(), Qt::PlainText);
        // A button that shows just an icon has no text for a screen reader, so the name has to be
        // given explicitly.
        for (QPushButton* b : d.findChildren<QPushButton*>()) QVERIFY(!b->accessibleName().isEmpty());
    }

    // In a phone-wide window the song's card, which comes after the dialog
    // was first laid out, shows whole in the scroll area, and the buttons
    // (two, then three after a try-out) keep their labels whole.
    void onAPhoneTheCardAndTheButtonsShowWhole() {
        LibraryFrame f(QSize(430, 932));
        SharedContentDialog* d = open(f, shared(QStringLiteral("cancionDemo-1")));
        QVERIFY(d);
        QVERIFY(waitUntil([&] { return d->songCard() && d->songCard()->isVisible(); }));
        auto* scroll = d->findChild<QScrollArea*>();
        QVERIFY(scroll);
        // Returns an empty string when everything fits, otherwise the first misfit with its
        // measurements. The caller polls it and keeps the last answer, so a failing run prints
        // real sizes.
        const auto wholeAndInSight = [&] {
            // Lets pending layout and resize events run first, as the geometry read below would
            // otherwise be stale.
            QCoreApplication::processEvents();
            // The card's rectangle in viewport coordinates. A part that is scrolled away falls
            // outside the viewport and counts as not shown.
            const QRect card(d->songCard()->mapTo(scroll->viewport(), QPoint(0, 0)), d->songCard()->size());
            if (!scroll->viewport()->rect().contains(card))
                return QStringLiteral("card %1,%2 %3x%4 outside the %5x%6 scroll area (min %7, dialog %8x%9)")
                    .arg(card.x()).arg(card.y()).arg(card.width()).arg(card.height())
                    .arg(scroll->viewport()->width()).arg(scroll->viewport()->height())
                    .arg(scroll->minimumHeight()).arg(d->width()).arg(d->height());
            if (!f.frame.rect().contains(QRect(d->mapTo(&f.frame, QPoint(0, 0)), d->size()))) return QStringLiteral("dialog outside");
            for (QPushButton* b : d->findChildren<QPushButton*>()) {
                // Hidden buttons, icon buttons and buttons inside the scroll area are left out:
                // the first two have no label to cut, and the last may be scrolled.
                if (!b->isVisible() || b->text().isEmpty() || scroll->isAncestorOf(b)) continue;
                if (b->width() < b->sizeHint().width())
                    return b->text() + QStringLiteral(" cut: %1 of %2 at %3,%4 in %5x%6").arg(b->width()).arg(b->sizeHint().width())
                                           .arg(b->x()).arg(b->y()).arg(d->width()).arg(d->height());
                if (!d->rect().contains(QRect(b->mapTo(d, QPoint(0, 0)), b->size()))) return b->text() + QStringLiteral(" outside");
            }
            return QString();
        };
        QString fault;
        // The card is laid out again after its parts arrive.
        waitUntil([&] { return (fault = wholeAndInSight()).isEmpty(); }, 2000);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QVERIFY(tryOut(d));
        QVERIFY(d->restoreButton()->isVisible());
        // The third button narrows the room for the others, so the whole check runs again after
        // the try-out.
        waitUntil([&] { return (fault = wholeAndInSight()).isEmpty(); }, 2000);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    // Here the share lacks a sender, a title, figures, an address and a message. The heading uses
    // a general word, the title is built from the year, each figure shows 0, and the page button
    // and message are not created. An unknown kind gets a general title.
    void aBareShareUsesTheFallbacks() {
        Json link = {{"tipo", "resumen_anual"}, {"contenido", Json{{"anio", 2025}}}};
        SharedContentDialog d(link);
        QCOMPARE(d.titleLabel()->text(), QStringLiteral("Alguien te compartió"));
        QCOMPARE(d.itemTitle(), QStringLiteral("Mi 2025 en Vexa Rodiz"));
        QStringList shown;
        for (QWidget* w : d.findChildren<QWidget*>(QStringLiteral("sharedMetric"))) shown << w->accessibleName();
        QCOMPARE(shown, (QStringList{"minutos: 0", "canciones: 0", "escuchas: 0"}));
        QVERIFY(!d.pageButton());
        QVERIFY(!d.findChild<QLabel*>(QStringLiteral("sharedMessage")));
        SharedContentDialog other(Json{{"tipo", "x"}});
        QCOMPARE(other.itemTitle(), QStringLiteral("Contenido compartido"));
    }

    void theSharedPageOpensOnlyOverHttpsWithAHost_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("opens");
        QTest::newRow("https") << "https://vexa.example/s/abc" << true;
        QTest::newRow("http") << "http://vexa.example/s/abc" << false;
        // Three slashes leave the host empty, so this row has the right scheme and is still
        // refused.
        QTest::newRow("no host") << "https:///s/abc" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("not an address") << "no es una dirección" << false;
    }
    void theSharedPageOpensOnlyOverHttpsWithAHost() {
        QFETCH(QString, url);
        QFETCH(bool, opens);
        LibraryFrame f;
        SharedContentDialog* d = open(f, Json{{"tipo", "cancion"}, {"contenido", Json{{"id", 1}}}, {"url", toStd(url)}});
        QVERIFY(d);
        // The button is there for a refused address too. The check comes at the click, which must
        // then reach no launcher and show the failure message.
        d->pageButton()->click();
        if (opens) {
            QCOMPARE(opened, QList<QUrl>{QUrl(url)});
        } else {
            QVERIFY(opened.isEmpty());
            QVERIFY(f.waitForSnack(SharedContentDialog::kPageFailed));
        }
    }

    // ---- through the app's own wiring

    void theSharedLinkOpensTheDialogAndBackRestores() {
        WindowLayoutModeController::resetForTests();
        // The overlay retries while it has no navigator. A 10 ms step keeps that wait short in the
        // test.
        DeepLinkOverlay::setNavigatorRetryMsForTests(10);
        // No start arguments, so the link delivered below is the only thing that can open a
        // dialog.
        DeepLinkReceiver::instance().setStartArguments({});
        OverlayHost h;
        setListenerQueue();
        DeepLinkReceiver::instance().deliver(QStringLiteral("vexamusic://share/cancionDemo-1"));
        QVERIFY(waitUntil([&] { return h.topDialog<SharedContentDialog>() != nullptr; }));
        SharedContentDialog* d = h.topDialog<SharedContentDialog>();
        // A click beside the dialog must not dismiss it, since that would skip the return of the
        // queue.
        QVERIFY(!h.navigator()->top()->options().barrierDismissible);
        QVERIFY(tryOut(d));
        // Escape is the back action: it restores, then closes.
        d->playButton()->setFocus();
        QTest::keyClick(d->playButton(), Qt::Key_Escape);
        QVERIFY(waitUntil([&] { return h.topDialog<SharedContentDialog>() == nullptr; }));
        QCOMPARE(ids(pc().queue), QStringLiteral("2,3,4"));
        QCOMPARE(pc().positionNotifier.value(), qint64(61234));
    }
};

QTEST_MAIN(TestSharedContentDialog)
#include "tst_shared_content_dialog.moc"
