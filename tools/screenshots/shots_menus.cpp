// The song menu over the signed-in shell, the economy shell and the audio
// quality badge, at the three display-mode sizes, after a real sign-in
// against the stand-in.
#include "real_window.h"

#include "platform/detach.h"
#include "widgets/audio_quality_badge.h"
#include "widgets/library_parts.h"
#include "widgets/song_context_menu.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {
// A plain dark page holding quality badges of a few songs, compact and with
// their details.
QWidget* badgePage(const SongList& songs) {
    auto* page = new QWidget;
    page->setAutoFillBackground(true);
    QPalette pal = page->palette();
    pal.setColor(QPalette::Window, QColor(0x0B, 0x0E, 0x16));
    page->setPalette(pal);
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(24, 24, 24, 24);
    col->setSpacing(14);
    col->addWidget(library_parts::label(QStringLiteral("Calidad de audio"), 22, 800, Qt::white, page));
    for (const SongPtr& s : songs) {
        col->addWidget(library_parts::label(s->title, 14, 700, Qt::white, page));
        col->addWidget(new AudioQualityBadge(s, true, false, page));
        col->addWidget(new AudioQualityBadge(s, false, true, page));
    }
    col->addStretch();
    return page;
}
}  // namespace

int main(int argc, char** argv) {
    shots::FreshHome home;
    QApplication app(argc, argv);
    shots::SignedInWindow w(app.arguments());
    if (!w.signIn()) return 1;
    const QString user = w.shell()->userId();
    const SongList songs = w.catalogueSongs(QStringLiteral("a"), 30);

    // The song menu, opened near the middle of the window.
    w.saveAtModeSizes(QStringLiteral("song_menu"), [&](AppDisplayMode) -> Route* {
        shots::clearRoutes();
        if (songs.isEmpty()) return nullptr;
        const QSize area = rootNavigatorKey()->size();
        const SongMenuPosition pos = songMenuPositionFor(area, QPoint(area.width() / 2, area.height() / 3));
        detach(showSongContextMenu(rootNavigatorKey(), [](const QString&) {}, pos, songs.first(), user));
        shots::settle(300);
        return nullptr;
    });
    shots::clearRoutes();

    // The economy shell at each size.
    for (AppDisplayMode mode : {AppDisplayMode::pc, AppDisplayMode::economy, AppDisplayMode::mobile}) {
        if (!w.setMode(AppDisplayMode::economy, shots::modeSize(mode))) continue;
        w.save(QStringLiteral("economy_shell_") + shots::modeName(mode), 1500);
    }

    // The quality badge: songs whose sources differ (lossless, lossy, still
    // being prepared).
    SongList picked;
    for (const SongPtr& s : songs) {
        const qint64 id = s->id.toLongLong();
        if ((id % 3 == 0 || id % 7 == 0 || id % 3 == 1) && picked.size() < 3) picked << s;
    }
    w.saveAtModeSizes(QStringLiteral("quality_badge"), [&](AppDisplayMode) -> Route* {
        shots::clearRoutes();
        return w.openPage(badgePage(picked));
    });
    shots::clearRoutes();
    return 0;
}
