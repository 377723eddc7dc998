/*
 * Binds five static std::function hooks to thin coroutines that open the actual dialogs and
 * sheets. Each default starts its dialog, keeps the task in a local and awaits it, so a hook's
 * task ends when the dialog's does. The hooks are shared by the whole process, so code that
 * replaces one has to call resetForTests afterwards or the replacement stays in force for later
 * callers.
 */
#include "widgets/song_menu_sheets.h"
#include "core/navigator.h"
#include "widgets/playlist_dialogs.h"
#include "widgets/share_content_sheet.h"
#include "widgets/song_sheets.h"


namespace {
QCoro::Task<bool> defaultCreate(QWidget* context, SongList songs, QString userId) {
    auto shown = showCreatePlaylistDialog(context, std::move(songs), std::move(userId));
    co_return co_await std::move(shown);
}
QCoro::Task<void> defaultAdd(QWidget* context, SongPtr song, QString userId, std::function<void()> onUpdated) {
    auto shown = showAddToPlaylistDialog(context, std::move(song), std::move(userId), std::move(onUpdated));
    co_await std::move(shown);
}
// The unnamed user id keeps the signature equal to the hook's, although showSongAlternatives takes
// no user.
QCoro::Task<void> defaultAlternatives(QWidget* context, SongPtr song, QString) {
    auto shown = showSongAlternatives(context, std::move(song));
    co_await std::move(shown);
}
QCoro::Task<void> defaultReport(QWidget* context, SongPtr song, QString) {
    auto shown = showReportDialog(context, std::move(song));
    co_await std::move(shown);
}
QCoro::Task<void> defaultShare(QWidget* context, QString id, QString title, QString kind, QString userId,
                               std::optional<qint64> durationMs) {
    auto shown = showShareContentSheet(context, std::move(id), std::move(title), std::move(kind), std::move(userId),
                                       durationMs);
    co_await std::move(shown);
}
}  // namespace

// decltype repeats the member's own std::function type, so a default that no longer fits the
// header fails to compile.
decltype(SongMenuSheets::createPlaylist) SongMenuSheets::createPlaylist = defaultCreate;
decltype(SongMenuSheets::addToPlaylist) SongMenuSheets::addToPlaylist = defaultAdd;
decltype(SongMenuSheets::alternatives) SongMenuSheets::alternatives = defaultAlternatives;
decltype(SongMenuSheets::report) SongMenuSheets::report = defaultReport;
decltype(SongMenuSheets::share) SongMenuSheets::share = defaultShare;

void SongMenuSheets::resetForTests() {
    createPlaylist = defaultCreate;
    addToPlaylist = defaultAdd;
    alternatives = defaultAlternatives;
    report = defaultReport;
    share = defaultShare;
}
