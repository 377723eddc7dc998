// The window at the sizes a new user tries, with a song playing: the
// desktop player at 932 x 430 (a phone lying on its side) and the phone mode
// there; the phone's search tabs with their scroll bar, a pull under way on
// the phone's start page, the received song dialog at 430 wide, and the
// songs settings page with the glass look, the skin choice's dots.
#include "real_window.h"
#include "reproductores/playback_controller.h"
#include "screens/offline_library_settings.h"
#include "screens/search_screen.h"
#include "screens/settings/player_skin_settings_screen.h"
#include "services/liquid_glass_controller.h"
#include "services/social_sharing_service.h"
#include "widgets/pull_to_refresh.h"
#include "widgets/shared_content_dialog.h"

#include <QAbstractScrollArea>
#include <QLineEdit>
#include <QMouseEvent>

int main(int argc, char** argv) {
    shots::FreshHome home;
    QApplication app(argc, argv);
    shots::SignedInWindow w(app.arguments());
    if (!w.signIn()) return 1;
    const SongList songs = w.catalogueSongs();
    if (songs.isEmpty()) return 1;
    bool started = false;
    detach([](SongList list, bool* done) -> QCoro::Task<void> {
        co_await PlaybackController::instance().playSong(list.first(), 0, list);
        *done = true;
    }(songs, &started));
    shots::waitFor([&] { return started; });

    // A phone lying on its side: the desktop shell, then the phone mode.
    if (w.setMode(AppDisplayMode::pc, QSize(932, 430))) w.save(QStringLiteral("phone_lying_player_pc"), 1500);
    if (w.setMode(AppDisplayMode::mobile, QSize(932, 430))) w.save(QStringLiteral("phone_lying_player_mobile"), 1500);

    if (!w.setMode(AppDisplayMode::mobile, QSize(430, 932))) return 1;
    ScreenManager* shell = w.shell();
    // The start page with a pull under way.
    detach(shell->_onTabChanged(0));
    shots::settle(1500);
    for (PullToRefresh* pull : w.window().findChildren<PullToRefresh*>()) {
        if (!pull->area()->isVisible()) continue;
        QWidget* view = pull->area()->viewport();
        const QPoint start(view->width() / 2, 30);
        QMouseEvent press(QEvent::MouseButtonPress, start, view->mapToGlobal(start), Qt::LeftButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(view, &press);
        const QPoint to = start + QPoint(0, 110);
        QMouseEvent move(QEvent::MouseMove, to, view->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(view, &move);
        w.save(QStringLiteral("pull_to_refresh_mobile"), 300);
        // Let go short of nothing: a press elsewhere ends the pull.
        QMouseEvent release(QEvent::MouseButtonRelease, start, view->mapToGlobal(start), Qt::LeftButton, Qt::NoButton, {});
        pull->setEnabled(false);
        QCoreApplication::sendEvent(view, &release);
        pull->setEnabled(true);
        break;
    }

    // The search tabs at the phone's width.
    detach(shell->_onTabChanged(2));
    shots::settle(800);
    if (auto* search = shots::visibleChild<SearchScreen>(w.window())) {
        search->searchBox()->setFocus();
        search->searchBox()->setText(QStringLiteral("a"));
        QTest::keyClick(search->searchBox(), Qt::Key_Return);
        w.save(QStringLiteral("search_tabs_scroll_mobile"), 2500);
    }

    // A received song at 430 wide, its card in sight.
    Json link;
    bool got = false;
    detach([](Json* out, bool* done) -> QCoro::Task<void> {
        SocialSharingService s;
        const Result<Json> r = co_await s.publicShare(QStringLiteral("cancionDemo-1"));
        if (r) *out = r.value()["enlace"];
        *done = true;
    }(&link, &got));
    shots::waitFor([&] { return got; });
    if (!link.is_null()) {
        detach(showSharedContentDialog(rootNavigatorKey(), link));
        w.save(QStringLiteral("shared_song_dialog_mobile"), 2500);
        shots::clearRoutes();
    }

    // The songs settings page with the glass look on.
    if (auto glass = ServiceRegistry::of(shell).get<LiquidGlassController>()) glass->setEnabled(true);
    openOfflineLibrary(shell);
    w.save(QStringLiteral("songs_settings_glass_mobile"), 1500);
    shots::clearRoutes();

    // The skin choice: the unchosen dots read on the dark panel.
    Route* skins = w.openPage(new PlayerSkinSettingsScreen);
    w.save(QStringLiteral("skin_choice_dots_mobile"), 1200);
    w.closePage(skins);
    return 0;
}
