#pragma once
#include "widgets/song.h"

#include <QWidget>
#include <functional>

class CachedImage;

// The mini player bar at the bottom of the phone-style shell: cover, title
// and artist, the progress line, previous / play-pause / next and the heart.
// A tap on the bar opens the full player. The shell hands it new values at
// every playback change with setConfig.
class MiniPlayer : public QWidget {
    Q_OBJECT
public:
    struct Config {
        SongPtr currentSong;
        bool isPlaying = false;
        qint64 position = 0;  // ms
        qint64 duration = 0;  // ms
        std::function<void()> onPlayPause, onNext, onPrevious;
        std::function<void()> onOpenFullPlayer;
        std::function<void()> onToggleFavorite;
        bool isFavorite = false;
        QString userId;
    };
    explicit MiniPlayer(Config config, QWidget* parent = nullptr);
    void setConfig(Config config);
    const Config& config() const { return m_config; }
    // The bar's height for the width it is given (compact up to 430).
    static int heightFor(int width) { return width <= 430 ? 68 : 78; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QRect buttonRect(int slot) const;  // 0 previous, 1 play, 2 next, 3 heart
    Config m_config;
    CachedImage* m_cover;
};
