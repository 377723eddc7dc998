#pragma once
// The add-to-playlist and create-playlist dialogs, opened from the song menu
// and other screens. Both are dialog routes of the window's navigator.
#include "widgets/song.h"

#include <QCoro/QCoroTask>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>

class QWidget;

// How big the add-to-playlist dialog is in a window (navigator area) of
// `window`: compact under 500 wide.
struct AddToPlaylistDialogSizing {
    bool compact = false;
    int width = 0, height = 0;
    int columns = 1;
    int rowHeight = 76, gap = 10;
    int coverSide = 56, coverRadius = 12;
    static AddToPlaylistDialogSizing forWindow(const QSize& window);
};

// Lists the user's own playlists and the community's collaborative ones and
// adds the song to, or removes it from, the one tapped (only the creator may
// remove). Returns when the dialog closes; the change itself is reported by a
// snack bar afterwards, and `onPlaylistUpdated` runs after each successful
// change.
QCoro::Task<void> showAddToPlaylistDialog(QWidget* context, SongPtr song, QString userId,
                                          std::function<void()> onPlaylistUpdated = {});

// Creates a playlist holding `songs` (possibly none). True when a playlist
// was created, false when the user cancelled.
QCoro::Task<bool> showCreatePlaylistDialog(QWidget* context, SongList songs, QString userId);

// The platform's picker of one image file, reached through the service
// registry so tests can hand in their own. An empty path: nothing chosen.
class ImageFilePicker {
public:
    virtual ~ImageFilePicker() = default;
    virtual QCoro::Task<QString> pickImage(QWidget* context) = 0;
};
// The picker of the registry, else the platform's file dialog.
std::shared_ptr<ImageFilePicker> imageFilePickerFor(const QWidget* context);
