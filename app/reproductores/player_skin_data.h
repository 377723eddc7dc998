#pragma once
#include "widgets/repeat_mode.h"
#include "widgets/song.h"
#include "widgets/text_style.h"

#include <QCoro/QCoroTask>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;

// What the full player hands to the skin it shows, rebuilt on every build:
// the playback values, the callbacks through which the skin acts, and the
// builders of the pieces every skin shows (cover, artist line, the queue,
// history and lyrics panels). A skin reads the values and calls the
// callbacks; it calls no service itself and keeps no record beyond the build
// it was given. Times are milliseconds. Each builder returns a new widget
// (without parent) every time it is called; the caller takes ownership. The
// panels keep their scroll and order state in the full player, so building
// one again loses nothing.
struct PlayerSkinData {
    using Action = std::function<void()>;
    using AsyncAction = std::function<QCoro::Task<void>()>;

    SongPtr song;                      // the song being played, never null
    SongList queue;                    // the play queue as the shell passed it
    bool isPlaying = false;
    bool isShuffle = false;
    bool isFavorite = false;
    RepeatMode repeatMode = RepeatMode::none;
    qint64 position = 0;
    qint64 duration = 0;
    double volume = 1.0;               // 0..1, what the full player shows and applies
    bool showVolumeSlider = false;
    std::optional<QString> gifUrl;     // drawn instead of the cover when set
    QString userId;                    // the signed-in user, for song menus
    Action onPlayPause;
    Action onNext;
    Action onPrevious;
    Action onShuffle;
    Action onRepeat;
    Action onToggleFavorite;
    Action onClose;
    Action onToggleVolumeSlider;       // flips the slider flag and rebuilds
    AsyncAction onLoadRandomGif;
    Action onClearGif;                 // back to the cover
    std::function<void(qint64 positionMs)> onSeek;
    std::function<void(double volume)> onVolumeChanged;  // clamped to 0..1, stored after a delay
    // The song's cover, size x size (150 when not given).
    std::function<QWidget*(std::optional<double> size)> buildCover;
    // One line of artist names, each a link to its artist page.
    std::function<QWidget*(const QStringList& artists, const TextStyle& style)> buildArtists;
    std::function<QWidget*()> buildQueueList;
    // Enters the queue's order mode, or commits the new order and leaves it.
    AsyncAction toggleQueueReorder;
    std::function<QWidget*()> buildHistoryList;
    std::function<QWidget*()> buildLyricsTab;

    static constexpr double kDefaultCoverSize = 150;
    QWidget* cover(std::optional<double> size = std::nullopt) const {
        return buildCover ? buildCover(size ? size : std::optional<double>(kDefaultCoverSize)) : nullptr;
    }
};
