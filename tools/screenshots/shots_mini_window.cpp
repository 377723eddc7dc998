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
// Prints what the X server holds for the window's taskbar entry and answers
// whether taskbars leave it out: a utility window (which Qt makes of a tool
// window, transient for the application) or one with the skip-taskbar state.
bool printTaskbarState(QWidget& window, const char* when) {
    QWindow* handle = window.window()->windowHandle();
    const WId id = handle ? handle->winId() : window.winId();
    QProcess xprop;
    xprop.setProcessChannelMode(QProcess::MergedChannels);
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(id), QStringLiteral("_NET_WM_STATE"),
                                          QStringLiteral("_NET_WM_WINDOW_TYPE"), QStringLiteral("WM_TRANSIENT_FOR")});
    xprop.waitForFinished(5000);
    const QByteArray out = xprop.readAllStandardOutput().trimmed();
    const bool left = out.contains("_NET_WM_STATE_SKIP_TASKBAR") || out.contains("_NET_WM_WINDOW_TYPE_UTILITY");
    std::printf("%s (%s):\n%s\n", when, left ? "out of the taskbar" : "in the taskbar", out.constData());
    std::fflush(stdout);
    return left;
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
    int status = 0;
    if (printTaskbarState(w.window(), "main window")) status = 1;
    detach(MiniPlayerWindow::open(QPointer<QWidget>(w.shell()), {}));
    MiniPlayerWindow* mini = nullptr;
    if (!shots::waitFor([&] { return (mini = w.window().findChild<MiniPlayerWindow*>()) != nullptr; })) return 1;
    // The signed-in app publishes the account's favourites after the start:
    // the song is made a favourite once that has settled.
    shots::settle(1500);
    FavoritesNotifier::notifier().setValue(SongList{PlaybackController::instance().currentSongNotifier.value()});
    w.save(QStringLiteral("mini_window_glass_favourite"), 1000);
    if (!printTaskbarState(w.window(), "glass mini window")) status = 1;
    QCoro::waitFor(mini->_switchSkin());
    w.save(QStringLiteral("mini_window_taskbar_favourite"), 1500);
    if (!printTaskbarState(w.window(), "strip mini window")) status = 1;
    QCoro::waitFor(mini->_switchSkin());
    QCoro::waitFor(mini->_restoreWindow());
    shots::settle(500);
    if (printTaskbarState(w.window(), "restored window")) status = 1;
    return status;
}
