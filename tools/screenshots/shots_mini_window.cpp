// The small player window in a real window after a real sign-in, playing a
// stand-in song that is in the favourites: the glass box and the taskbar
// strip, each with what the window system is told about the taskbar.
#include "real_window.h"
#include "reproductores/mini_player_window.h"
#include "reproductores/playback_controller.h"
#include "services/favorites_service.h"

#include <QProcess>
#include <QWindow>

namespace {
void printTaskbarState(QWidget& window) {
    QProcess xprop;
    xprop.setProcessChannelMode(QProcess::MergedChannels);
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-notype"), QStringLiteral("-id"), QString::number(window.window()->windowHandle() ? window.window()->windowHandle()->winId() : window.winId()), QStringLiteral("_NET_WM_STATE")});
    xprop.waitForFinished(5000);
    const QByteArray out = xprop.readAllStandardOutput().trimmed();
    std::printf("window state: %s\n", out.toHex().constData());
    std::fflush(stdout);
}
}  // namespace

int main(int argc, char** argv) {
    shots::FreshHome home;
    QApplication app(argc, argv);
    shots::SignedInWindow w(app.arguments());
    if (!w.signIn()) return 1;
    if (!w.setMode(AppDisplayMode::pc, QSize(1280, 720))) return 1;
    const SongList songs = w.catalogueSongs();
    if (songs.size() < 2) return 1;
    PlaybackController::instance().toggleRepeat();
    QCoro::waitFor(PlaybackController::instance().playSong(songs[1], 1, songs));
    FavoritesNotifier::notifier().setValue(SongList{songs[1]});
    printTaskbarState(w.window());
    detach(MiniPlayerWindow::open(QPointer<QWidget>(w.shell()), {}));
    MiniPlayerWindow* mini = nullptr;
    if (!shots::waitFor([&] { return (mini = w.window().findChild<MiniPlayerWindow*>()) != nullptr; })) return 1;
    // The signed-in app publishes the account's favourites after the start:
    // the song is made a favourite once that has settled.
    shots::settle(1500);
    FavoritesNotifier::notifier().setValue(SongList{PlaybackController::instance().currentSongNotifier.value()});
    w.save(QStringLiteral("mini_window_glass_favourite"), 1000);
    printTaskbarState(w.window());
    QCoro::waitFor(mini->_switchSkin());
    w.save(QStringLiteral("mini_window_taskbar_favourite"), 1500);
    printTaskbarState(w.window());
    QCoro::waitFor(mini->_switchSkin());
    QCoro::waitFor(mini->_restoreWindow());
    shots::settle(500);
    printTaskbarState(w.window());
    return 0;
}
