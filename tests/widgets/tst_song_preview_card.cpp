// The shared song's card over the one preview player (a scripted voice),
// the real playback controller (the real engine on scripted players) and
// the stand-in: which card is lit, what its bar and times show, the play
// button's states, the queue shortcuts, a failed start, and the card as the
// received-content dialog of an opened link shows it.
#include "platform/detach.h"
#include "reproductores/playback_controller.h"
#include "services/app_api_config.h"
#include "services/favorites_service.h"
#include "services/social_sharing_service.h"
#include "services/song_preview_player.h"
#include "support/event_barrier.h"
#include "support/fake_audio_player.h"
#include "support/library_frame.h"
#include "support/playback_fixtures.h"
#include "support/playback_rig.h"
#include "utils/user_error_message.h"
#include "widgets/shared_content_dialog.h"
#include "widgets/song_context_menu.h"
#include "widgets/song_preview_card.h"
#include "widgets/song_swipe_actions.h"

#include <QLabel>
#include <QPointingDevice>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QtTest>

using namespace playback_fixtures;

namespace {
PlaybackController& pc() { return PlaybackController::instance(); }
SongPreviewPlayer& preview() { return SongPreviewPlayer::instance(); }
Json songMap(int id, qint64 durationMs = 200000) {
    return Json{{"id", id}, {"titulo", "Compartida"}, {"artista", "Alguien"}, {"duration", durationMs}};
}
}  // namespace

class TestSongPreviewCard : public QObject {
    Q_OBJECT
    PlaybackRig rig;
    std::unique_ptr<FakeAudioBackend> voices;

    static bool press(SongPreviewCard* card) {
        QSignalSpy done(card, &SongPreviewCard::toggleFinished);
        card->playButton()->click();
        return done.count() > 0 || done.wait(10000);
    }

private Q_SLOTS:
    void initTestCase() { TestEnv::server(); }
    void init() {
        TestEnv::resetAll();
        QVERIFY(rig.setUp());
        voices = std::make_unique<FakeAudioBackend>();
        SongPreviewPlayer::setPlayerFactoryForTests(voices->factory());
        SongPreviewPlayer::resetForTests();
    }
    void cleanup() {
        SongPreviewPlayer::resetForTests();
        SongPreviewPlayer::setPlayerFactoryForTests({});
        rig.tearDown();
        voices.reset();
    }

    void times_data() {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "0:00";
        QTest::newRow("under a minute") << qint64(59999) << "0:59";
        QTest::newRow("minutes") << qint64(200000) << "3:20";
        QTest::newRow("an hour") << qint64(3600000) << "1:00:00";
        QTest::newRow("past 99:59:59") << qint64(500000000) << "99:59:59";
        QTest::newRow("negative") << qint64(-5000) << "0:00";
    }
    void times() {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(SongPreviewCard::timeText(ms), text);
    }

    // Only the card of the loaded song lights up and follows the player.
    void theLoadedCardFollowsThePlayer() {
        LibraryFrame f;
        auto* a = new SongPreviewCard(QStringLiteral("1"), songMap(1));
        auto* b = new SongPreviewCard(QStringLiteral("1"), songMap(2, 95000));
        auto* none = new SongPreviewCard(QStringLiteral("1"), Json{{"titulo", "Sin id"}});
        for (SongPreviewCard* c : {a, b, none}) {
            c->setParent(&f.frame);
            c->resize(380, 200);
            c->show();
            QVERIFY(!c->isActive());
            QVERIFY(!c->seekBar()->isEnabled());
            QCOMPARE(c->playButton()->toolTip(), QStringLiteral("Escuchar aquí"));
            QCOMPARE(c->positionLabel()->text(), QStringLiteral("0:00"));
        }
        QCOMPARE(a->durationLabel()->text(), QStringLiteral("3:20"));
        QCOMPARE(b->durationLabel()->text(), QStringLiteral("1:35"));
        QVERIFY(press(a));
        QVERIFY(a->isActive());
        QVERIFY(!b->isActive());
        QVERIFY(!none->isActive());
        QVERIFY(a->seekBar()->isEnabled());
        QVERIFY(!b->seekBar()->isEnabled());
        QCOMPARE(a->playButton()->toolTip(), QStringLiteral("Pausar vista previa"));
        QCOMPARE(b->playButton()->toolTip(), QStringLiteral("Escuchar aquí"));
        voices->player(0)->fireDuration(61000);
        voices->player(0)->firePosition(12500);
        QCOMPARE(a->durationLabel()->text(), QStringLiteral("1:01"));
        QCOMPARE(a->positionLabel()->text(), QStringLiteral("0:12"));
        QCOMPARE(a->seekBar()->maximum(), 61000);
        QCOMPARE(a->seekBar()->value(), 12500);
        // The other card keeps its own length.
        QCOMPARE(b->durationLabel()->text(), QStringLiteral("1:35"));
        QCOMPARE(b->seekBar()->value(), 0);
        // Pausing: still the loaded card, with the play mark back.
        QVERIFY(press(a));
        QVERIFY(a->isActive());
        QCOMPARE(a->playButton()->toolTip(), QStringLiteral("Escuchar aquí"));
        // Another card takes over.
        QVERIFY(press(b));
        QVERIFY(!a->isActive());
        QVERIFY(b->isActive());
        QCOMPARE(a->durationLabel()->text(), QStringLiteral("3:20"));
        // The main playback started elsewhere clears the light.
        await(pc().applyQueueLocally(songs({"3"}), 0, 0, RepeatMode::none, true, 1.0, false));
        QVERIFY(waitUntil([&] { return !b->isActive(); }));
        QCOMPARE(b->playButton()->toolTip(), QStringLiteral("Escuchar aquí"));
    }

    // Dragging on the loaded card seeks the preview; the keys do too.
    void theLoadedCardSeeks() {
        LibraryFrame f;
        auto* a = new SongPreviewCard(QStringLiteral("1"), songMap(1));
        a->setParent(&f.frame);
        a->resize(380, 200);
        a->show();
        QVERIFY(press(a));
        voices->calls.clear();
        a->seekBar()->setFocus();
        QTest::keyClick(a->seekBar(), Qt::Key_End);
        QVERIFY(waitUntil([&] { return !voices->calls.filter(QStringLiteral("seek")).isEmpty(); }));
        QCOMPARE(voices->calls.filter(QStringLiteral("seek")).last(), QStringLiteral("A.seek 200000"));
    }

    // A start that fails clears the card and tells why.
    void aFailedStartTellsAndClears() {
        LibraryFrame f;
        await(pc().applyQueueLocally(songs({"3"}), 0, 0, RepeatMode::none, true, 1.0, false));
        auto* c = new SongPreviewCard(QStringLiteral("1"), songMap(99999));
        c->setParent(&f.frame);
        c->show();
        QVERIFY(press(c));
        QVERIFY(!c->isActive());
        QVERIFY(f.waitForSnack(userErrorMessage(QStringLiteral("Canción no encontrada"))));
        QVERIFY(pc().isPlayingNotifier.value());
    }

    void theQueueShortcuts_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("snack");
        QTest::addColumn<QString>("queue");
        QTest::newRow("Siguiente") << "next" << "Se reproducirá enseguida" << "2,1,3";
        QTest::newRow("Cola") << "queue" << "Añadida a la cola" << "2,3,1";
    }
    void theQueueShortcuts() {
        QFETCH(QString, button);
        QFETCH(QString, snack);
        QFETCH(QString, queue);
        LibraryFrame f;
        await(pc().applyQueueLocally(songs({"2", "3"}), 0, 0, RepeatMode::none, false, 1.0, false));
        Json content = songMap(1);
        content["audio_url"] = (AppApiConfig::serviceBaseUrl() + QStringLiteral("/media/canciones/1.mp3")).toStdString();
        auto* c = new SongPreviewCard(QStringLiteral("1"), content);
        c->setParent(&f.frame);
        c->show();
        QCOMPARE(c->nextButton()->toolTip(), QStringLiteral("Reproducir después de la canción actual"));
        QCOMPARE(c->queueButton()->toolTip(), QStringLiteral("Añadir al final de la cola"));
        (button == QLatin1String("next") ? c->nextButton() : c->queueButton())->click();
        QVERIFY(f.waitForSnack(snack));
        QVERIFY(waitUntil([&] { return songIdsKey(pc().queue) == queue; }));
        // The preview player is not involved.
        QVERIFY(!preview().currentSongId.value());
    }

    void theSongMenuIsOffered() {
        LibraryFrame f;
        auto* c = new SongPreviewCard(QStringLiteral("1"), songMap(1));
        c->setParent(&f.frame);
        c->show();
        QVERIFY(c->menuWrapper());
        QVERIFY(c->menuWrapper()->menuButton());
        QCOMPARE(c->menuWrapper()->options().userId, QStringLiteral("1"));
        QCOMPARE(c->song()->id, QStringLiteral("1"));
    }

    // ---- the swipe actions

    // A card on the frame, 400 wide, so its end pane is 300 wide.
    static SongPreviewCard* swipeCard(LibraryFrame& f) {
        auto* c = new SongPreviewCard(QStringLiteral("1"), songMap(1));
        c->setParent(&f.frame);
        c->resize(400, c->sizeHint().height());
        c->show();
        return c;
    }
    // A horizontal drag of `dx` (and `dy`) in steps from `at` of `target`,
    // by mouse or by touch (the touch reaches the card as Qt's mouse).
    static void drag(QWidget* target, QPoint at, int dx, int dy, bool touch) {
        const int steps = 8;
        // The pointer's path is fixed on the screen; the face moves under it.
        QWidget* window = target->window();
        const QPoint start = target->mapTo(window, at);
        auto step = [&](int i) { return start + QPoint(dx * i / steps, dy * i / steps); };
        if (touch) {
            static QPointingDevice* device = QTest::createTouchDevice();
            QTest::touchEvent(window, device).press(0, start, window);
            for (int i = 1; i <= steps; ++i) QTest::touchEvent(window, device).move(0, step(i), window);
            QTest::touchEvent(window, device).release(0, step(steps), window);
            return;
        }
        QTest::mousePress(target, Qt::LeftButton, {}, at);
        for (int i = 1; i <= steps; ++i) {
            const QPointF local = target->mapFrom(window, step(i));
            QMouseEvent move(QEvent::MouseMove, local, window->mapToGlobal(QPointF(step(i))), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QCoreApplication::sendEvent(target, &move);
        }
        QTest::mouseRelease(target, Qt::LeftButton, {}, target->mapFrom(window, step(steps)));
    }
    static QStringList labels(SlidableSongCard* s) {
        QStringList out;
        for (QPushButton* b : s->actionButtons()) out << b->text();
        return out;
    }

    // Swiping the card from the end side past a third of its pane (75 % of
    // the card) opens the favourite toggle, "Siguiente" and "Radio"; a
    // shorter drag, a drag the other way (no remove action here), a mostly
    // vertical one or one on the loaded card's seek bar opens nothing. A
    // drag that starts on the play button does not press it, and no drag
    // becomes the menu's long press.
    void swipingTheCard_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("dx");
        QTest::addColumn<int>("dy");
        QTest::addColumn<bool>("touch");
        QTest::addColumn<bool>("opens");
        QTest::newRow("mouse, short of a third") << "title" << -90 << 0 << false << false;
        QTest::newRow("mouse, past a third") << "title" << -110 << 0 << false << true;
        QTest::newRow("mouse, all the way") << "title" << -380 << 0 << false << true;
        QTest::newRow("mouse, from the play button") << "play" << -200 << 0 << false << true;
        QTest::newRow("mouse, towards the end") << "title" << 200 << 0 << false << false;
        QTest::newRow("mouse, mostly down") << "title" << -60 << 120 << false << false;
        QTest::newRow("mouse, on the seek bar") << "seek" << -200 << 0 << false << false;
        QTest::newRow("touch, short of a third") << "title" << -90 << 0 << true << false;
        QTest::newRow("touch, past a third") << "title" << -200 << 0 << true << true;
    }
    void swipingTheCard() {
        QFETCH(QString, from);
        QFETCH(int, dx);
        QFETCH(int, dy);
        QFETCH(bool, touch);
        QFETCH(bool, opens);
        LibraryFrame f;
        SongPreviewCard* c = swipeCard(f);
        SlidableSongCard* s = c->swipe();
        QVERIFY(s);
        QCOMPARE(s->paneWidth(), 300);
        QVERIFY(!s->isOpen());
        for (QPushButton* b : s->actionButtons()) QVERIFY(!b->isVisible());
        if (from == QLatin1String("seek")) {
            QVERIFY(press(c));
            QVERIFY(c->seekBar()->isEnabled());
        }
        voices->calls.clear();
        QWidget* target = from == QLatin1String("play") ? static_cast<QWidget*>(c->playButton())
                          : from == QLatin1String("seek") ? static_cast<QWidget*>(c->seekBar())
                                                          : static_cast<QWidget*>(s->face());
        const QPoint at = from == QLatin1String("title") ? QPoint(200, 24) : target->rect().center();
        drag(target, at, dx, dy, touch);
        QCOMPARE(s->offset(), opens ? -300 : 0);
        QCOMPARE(s->isOpen(), opens);
        QCOMPARE(s->face()->geometry().left(), s->offset());
        QVERIFY(!c->menuWrapper()->longPressPending());
        if (from == QLatin1String("play")) {
            // The press went to the swipe, not to the button.
            QVERIFY(!c->playButton()->isDown());
            QVERIFY(voices->calls.isEmpty());
            QVERIFY(!preview().currentSongId.value());
        }
        if (!opens) return;
        QCOMPARE(labels(s), (QStringList{"Fav", "Siguiente", "Radio"}));
        for (QPushButton* b : s->actionButtons()) {
            QVERIFY(b->isVisible());
            QCOMPARE(b->accessibleName(), b->text());
            // Each sits in the uncovered pane, beside the face.
            QVERIFY(b->geometry().left() >= s->width() - 300);
            QVERIFY(b->geometry().right() < s->width());
        }
        // A tap on the face of the open card closes it and presses nothing.
        QTest::mouseClick(c->playButton(), Qt::LeftButton);
        QVERIFY(!s->isOpen());
        QVERIFY(voices->calls.isEmpty() || from == QLatin1String("seek"));
        for (QPushButton* b : s->actionButtons()) QVERIFY(!b->isVisible());
    }

    // The pane's actions: "Siguiente" puts the song after the current one
    // and says so; the heart's label follows the favourites.
    void theSwipeActions() {
        LibraryFrame f;
        await(pc().applyQueueLocally(songs({"2", "3"}), 0, 0, RepeatMode::none, false, 1.0, false));
        SongPreviewCard* c = swipeCard(f);
        SlidableSongCard* s = c->swipe();
        drag(s->face(), QPoint(200, 24), -200, 0, false);
        QVERIFY(s->isOpen());
        QSignalSpy finished(s, &SlidableSongCard::actionFinished);
        s->actionButtons().at(1)->click();
        QVERIFY(!s->isOpen());
        QVERIFY(f.waitForSnack(QStringLiteral("Se reproducirá a continuación")));
        QVERIFY(finished.count() > 0 || finished.wait(10000));
        QCOMPARE(finished.first().first().toString(), QStringLiteral("siguiente"));
        QVERIFY(waitUntil([&] { return songIdsKey(pc().queue) == QLatin1String("2,1,3"); }));
        QVERIFY(!preview().currentSongId.value());
        QCOMPARE(labels(s).first(), QStringLiteral("Fav"));
        FavoritesNotifier::notifier().setValue({c->song()});
        QCOMPARE(labels(s).first(), QStringLiteral("Quitar"));
        FavoritesNotifier::notifier().setValue({});
        QCOMPARE(labels(s).first(), QStringLiteral("Fav"));
    }

    // The received-content dialog of an opened link shows the shared song's
    // card; closing the dialog stops its preview.
    void theDialogShowsTheCard() {
        LibraryFrame f;
        SocialSharingService s;
        const Result<Json> link = await(s.publicShare(QStringLiteral("cancionDemo-1")));
        QVERIFY(link.ok());
        detach(showSharedContentDialog(f.nav(), link.value()["enlace"]));
        SharedContentDialog* d = nullptr;
        QVERIFY(waitUntil([&] { return (d = f.top<SharedContentDialog>()) && d->songCard(); }));
        SongPreviewCard* card = d->songCard();
        QCOMPARE(card->songId(), std::optional<qint64>(1));
        QVERIFY(card->isVisibleTo(d));
        QVERIFY(press(card));
        QVERIFY(card->isActive());
        d->closeButton()->click();
        QVERIFY(waitUntil([&] { return f.top<SharedContentDialog>() == nullptr; }));
        QVERIFY(waitUntil([] { return !preview().currentSongId.value() && !preview().isStopping(); }));
    }
};

QTEST_MAIN(TestSongPreviewCard)
#include "tst_song_preview_card.moc"
