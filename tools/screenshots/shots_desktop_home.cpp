// The desktop home frame after a real sign-in, with a stand-in song
// playing: the three layout classes (the frame itself given 1600 x 900,
// 1600 x 899 and 1239 x 900), each panel on its own, the queue tab and the
// lyrics and queue dialog of the tight window.
#include "real_window.h"
#include "reproductores/playback_controller.h"
#include "screens/desktop/desktop_home_experience.h"
#include "screens/desktop/desktop_home_panels.h"

#include <QEventLoop>
#include <QTimer>

namespace {
DesktopHomeExperience* frameOf(QWidget& window) {
    for (auto* h : window.findChildren<DesktopHomeExperience*>())
        if (h->isVisible()) return h;
    return nullptr;
}
}  // namespace

int main(int argc, char** argv) {
    shots::FreshHome fresh;
    QApplication app(argc, argv);
    shots::SignedInWindow w(app.arguments());
    if (!w.signIn()) return 1;
    const QString out =
        app.arguments().size() > 1 ? app.arguments()[1] : QDir::current().filePath(QStringLiteral("docs/screenshots"));
    if (!w.setMode(AppDisplayMode::pc, QSize(1600, 940))) return 1;
    DesktopHomeExperience* home = frameOf(w.window());
    if (!home) {
        std::fprintf(stderr, "no desktop frame\n");
        return 1;
    }
    // The window's chrome above and around the frame.
    const QSize chrome = w.window().size() - home->size();
    const SongList songs = w.catalogueSongs(QStringLiteral("a"), 12);
    if (!songs.isEmpty()) {
        QEventLoop loop;
        auto task = [](SongList s, QEventLoop* l) -> QCoro::Task<void> {
            co_await PlaybackController::instance().playSong(s.first(), 0, s);
            l->quit();
        }(songs, &loop);
        QTimer::singleShot(15000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    auto frameAt = [&](QSize size) {
        w.setMode(AppDisplayMode::pc, size + chrome);
        home = frameOf(w.window());
    };
    auto savePart = [&](QWidget* part, const QString& name) {
        shots::settle(600);
        const QString file = QDir(out).filePath(name + QStringLiteral(".png"));
        part->grab().save(file);
        std::printf("saved %s\n", qPrintable(file));
    };
    frameAt(QSize(1600, 900));
    // A new account has no most played songs yet: an artist chip shows its
    // songs topped up to 20.
    if (home->resultsPanel()->chips().size() > 1) QTest::mouseClick(home->resultsPanel()->chips()[1], Qt::LeftButton);
    w.save(QStringLiteral("desktop_home_large"), 2500);
    savePart(home->resultsPanel(), QStringLiteral("desktop_home_results_panel"));
    savePart(home->playerPanel(), QStringLiteral("desktop_home_player_panel"));
    savePart(home->rightPanel(), QStringLiteral("desktop_home_lyrics_panel"));
    home->setRightTab(DesktopRightTab::queue);
    savePart(home->rightPanel(), QStringLiteral("desktop_home_queue_panel"));
    home->setRightTab(DesktopRightTab::lyrics);
    home->toggleSidebar();
    w.save(QStringLiteral("desktop_home_large_folded"), 800);
    home->toggleSidebar();
    frameAt(QSize(1600, 899));
    w.save(QStringLiteral("desktop_home_small"), 1200);
    frameAt(QSize(1239, 900));
    w.save(QStringLiteral("desktop_home_tight"), 1200);
    home->_openRightUtilityDialog();
    w.save(QStringLiteral("desktop_home_tight_dialog"), 1200);
    return 0;
}
