#pragma once
#include "widgets/repeat_mode.h"
#include "widgets/song.h"

#include <QWidget>
#include <functional>

class CachedImage;

// The full-window now-playing screen over the phone-style shell: cover,
// title and artist, the transport and the close action. It keeps no
// playback state of its own; the shell hands it every value and callback
// and new values with setConfig.
class FullPlayer : public QWidget {
    Q_OBJECT
public:
    struct Config {
        SongPtr currentSong;
        SongList queue;
        std::function<void()> onClose;
        std::function<void()> onPlayPause, onNext, onPrevious, onShuffle, onRepeat;
        std::function<void()> onToggleFavorite;
        bool isPlaying = false;
        bool isShuffle = false;
        RepeatMode repeatMode = RepeatMode::none;
        bool isFavorite = false;
        qint64 position = 0;  // ms
        qint64 duration = 0;  // ms
        std::function<void(qint64)> onSeek;
        std::function<void(SongPtr)> onSongTap;
        QString userId;
    };
    explicit FullPlayer(Config config, QWidget* parent = nullptr);
    void setConfig(Config config);
    const Config& config() const { return m_config; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QRect closeRect() const { return QRect(16, 16, 40, 40); }
    QRect buttonRect(int slot) const;  // 0 previous, 1 play, 2 next
    Config m_config;
    CachedImage* m_cover;
};
