// Sharing after a real sign-in against the stand-in: the share sheet of a
// song (the 30-second clip chosen, a person found) at the three display-mode
// sizes and of a playlist, the outside share dialog, and the shared song's
// card in the received-content dialog before and while its preview plays.
#include "real_window.h"

#include "core/deep_link_receiver.h"
#include "platform/detach.h"
#include "services/song_preview_player.h"
#include "widgets/share_content_sheet.h"
#include "widgets/shared_content_dialog.h"
#include "widgets/song_menu_sheets.h"
#include "widgets/song_preview_card.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QTest>
#include <QMouseEvent>
#include "widgets/song_swipe_actions.h"

namespace {
// The signed-in stand-in user (pedro).
const QString kUser = QStringLiteral("5");

// Looks only at the topmost route, so a T lower in the stack does not count. Returns null when
// there is no navigator, no route or content of another type, which lets callers poll it while a
// sheet or dialog is still opening.
template <class T>
T* topContent() {
    AppNavigator* nav = rootNavigatorKey();
    Route* top = nav ? nav->top() : nullptr;
    return top ? qobject_cast<T*>(top->content()) : nullptr;
}
}  // namespace

int main(int argc, char** argv) {
    shots::FreshHome home;
    QApplication app(argc, argv);
    shots::SignedInWindow w(app.arguments());
    if (!w.signIn()) return 1;
    const SongList songs = w.catalogueSongs();
    if (songs.isEmpty()) {
        std::fprintf(stderr, "no songs\n");
        return 1;
    }
    SongPtr song = songs.first();
    // Takes the first song longer than 60000. Songs without a duration are passed over, and the
    // first song stays chosen when none qualifies.
    for (const SongPtr& s : songs)
        if (s->duration && *s->duration > 60000) {
            song = s;
            break;
        }

    // The sheet brings its own route, so the callback returns null and clears the routes itself at
    // the start of each size. The last sheet is cleared after the call.
    w.saveAtModeSizes(QStringLiteral("share_sheet_song"), [&](AppDisplayMode) -> Route* {
        shots::clearRoutes();
        // The length passed on is at least 200000: a missing duration becomes 0 and then 200000,
        // 90000 also becomes 200000, and 250000 stays as it is.
        detach(SongMenuSheets::share(&w.window(), song->id, song->title, QStringLiteral("cancion"), kUser,
                                     std::max<qint64>(song->duration.value_or(0), 200000)));
        ShareContentSheet* sheet = nullptr;
        shots::waitFor([&] { return (sheet = topContent<ShareContentSheet>()) != nullptr; });
        if (sheet) {
            // Moves the clip's start off zero. The slider is tested because a sheet may have none.
            if (sheet->startSlider()) sheet->startSlider()->setValue(sheet->startSlider()->maximum() / 3);
            sheet->searchField()->setText(QStringLiteral("ca"));
            // setText() does not emit textEdited, so the search is run directly with the same
            // text, whichever signal the field listens to.
            sheet->onSearch(QStringLiteral("ca"));
            shots::waitFor([&] { return !sheet->people().empty(); });
        }
        shots::settle(600);
        return nullptr;
    });
    shots::clearRoutes();

    if (!w.setMode(AppDisplayMode::pc)) return 1;
    // A playlist has no single song length, so no duration is passed.
    detach(SongMenuSheets::share(&w.window(), QStringLiteral("2"), QStringLiteral("Mis favoritas de verano"),
                                 QStringLiteral("playlist"), kUser, std::nullopt));
    shots::waitFor([&] { return topContent<ShareContentSheet>() != nullptr; });
    w.save(QStringLiteral("share_sheet_playlist"));
    shots::clearRoutes();

    detach(showShareTextDialog(&w.window(), ShareContentSheet::outsideText(song->title,
                                                                           QStringLiteral("https://vexa.example/s/comp1001"))));
    // AppDialogCard is not specific to this dialog, so the routes had to be cleared first for the
    // match to mean this one.
    shots::waitFor([&] { return topContent<AppDialogCard>() != nullptr; });
    w.save(QStringLiteral("share_text_dialog"));
    shots::clearRoutes();

    // The shared song's card: before and while its preview plays.
    DeepLinkReceiver::instance().deliver(QStringLiteral("vexamusic://share/cancionDemo-1"));
    SharedContentDialog* dialog = nullptr;
    // The dialog can be on top before its card exists. The lambda may therefore leave dialog set
    // without a card, and both are tested again below.
    shots::waitFor([&] { return (dialog = topContent<SharedContentDialog>()) && dialog->songCard(); });
    if (!dialog || !dialog->songCard()) {
        std::fprintf(stderr, "no song card\n");
        return 1;
    }
    // The card sits under the message in the dialog's scrolled content.
    if (auto* scroll = dialog->findChild<QScrollArea*>()) scroll->ensureWidgetVisible(dialog->songCard());
    w.save(QStringLiteral("song_card_inactive"), 1500);
    dialog->songCard()->playButton()->click();
    // Playing alone could be true with the position still at the start; asking for more than 1500
    // as well makes the progress show in the shot.
    shots::waitFor([&] { return SongPreviewPlayer::instance().playing.value() &&
                                SongPreviewPlayer::instance().position.value() > 1500; });
    w.save(QStringLiteral("song_card_active"), 400);
    // The stop is not awaited, so the settle below gives it time to finish before the swipe.
    detach(SongPreviewPlayer::instance().stop(false));
    shots::settle(300);
    // Swiped from the end side with the mouse: the three actions uncovered.
    {
        SongPreviewCard* card = dialog->songCard();
        QWidget* face = card->swipe()->face();
        QWidget* window = face->window();
        // Kept in window coordinates because the face may move under the pointer during the drag.
        // Each step is mapped back through the face's current place, so its own movement does not
        // distort the distance.
        const QPoint start = face->mapTo(window, QPoint(face->width() / 2, 24));
        QTest::mousePress(face, Qt::LeftButton, {}, QPoint(face->width() / 2, 24));
        for (int i = 1; i <= 10; ++i) {
            // Ten steps of 26 pixels to the left: 26 after the first, 260 after the last, always
            // at the same height.
            const QPoint at = start - QPoint(26 * i, 0);
            // A move has no button of its own, hence NoButton, while LeftButton among the held
            // buttons makes it a drag. sendEvent() delivers at once, so the event can live on the
            // stack.
            QMouseEvent move(QEvent::MouseMove, face->mapFrom(window, QPointF(at)), window->mapToGlobal(QPointF(at)),
                             Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(face, &move);
        }
        // Released at the same 260 pixels the last step reached, so letting go adds no further
        // movement.
        QTest::mouseRelease(face, Qt::LeftButton, {}, face->mapFrom(window, start - QPoint(260, 0)));
        w.save(QStringLiteral("song_card_swiped"), 400);
        card->swipe()->close();
    }
    shots::clearRoutes();
    return 0;
}
