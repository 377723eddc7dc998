#pragma once
#include "widgets/song.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>

class CachedImage;
class QAbstractButton;
class QPainter;
class SongCoverThumbnails;

// The mini player bar at the bottom of the phone-style shell: cover with the
// remote banner and the song-menu badge, title and artists, the ring around
// play/pause and a row of buttons that adapts to the bar's width. A tap or
// an upward drag opens the full player; a sideways swipe skips. The cast
// button opens the output picker. The shell hands it new values at every
// playback change with setConfig; it keeps only the gesture in progress.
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
        // Turns the main window into the small player window.
        std::function<void()> onOpenMiniWindow;
    };
    enum class Button { Previous, PlayPause, Next, Heart, Cast, MiniWindow };
    enum class Swipe { None, Previous, Next };

    explicit MiniPlayer(Config config, QWidget* parent = nullptr);
    void setConfig(Config config);
    const Config& config() const { return m_config; }

    // The layout thresholds: compact up to 430 wide.
    static bool isCompact(int width) { return width <= 430; }
    static int heightFor(int width) { return isCompact(width) ? 68 : 78; }
    // The buttons a bar of this width shows, left to right.
    static QList<Button> buttonsFor(int width);
    // 0 under 1 ms of duration, else position / duration within 0..1.
    static double progressOf(qint64 positionMs, qint64 durationMs);
    double progress() const { return progressOf(m_config.position, m_config.duration); }
    // The end of a sideways drag: previous wins when both hold.
    static Swipe swipeOutcome(double offset, double velocity);
    // The release of an upward drag (negative offsets) opens the full player.
    static bool opensOnUpwardRelease(double verticalOffset) { return verticalOffset < -40; }
    // The artist line of the title block.
    static QString artistLine(const Song& song);

    QRect buttonRect(Button button) const;
    // The control standing for a painted button (for the keyboard and
    // screen readers; the pointer still goes to the bar), null when the
    // bar shows no such button.
    QAbstractButton* keyButton(Button button) const;
    // The control standing for the title block: it opens the full player.
    QAbstractButton* titleButton() const { return m_titleKey; }
    QRect menuBadgeRect() const;
    QString remoteBanner() const;
    QString blurKey() const { return m_blurKey; }
    int blurBuilds() const { return m_blurBuilds; }
    double horizontalDragOffset() const { return m_horizontal; }
    double verticalDragOffset() const { return m_vertical; }

    // Gesture steps (the mouse handlers call them; tests may too).
    void _onHorizontalStart();
    void _onHorizontalUpdate(double delta);
    void _onHorizontalEnd(double velocity);
    void _onVerticalUpdate(double delta);
    void _onVerticalEnd();

Q_SIGNALS:
    void outputPickerRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void press(Button button);
    // Names, places and shows the stand-in controls after a change.
    void updateKeyButtons();
    void _rebuildBlurIfNeeded();
    void layoutCover();
    // The menu badge and the remote banner, drawn above the cover.
    void paintCoverMarks(QPainter& p);
    QRect titleBlock() const;
    QList<QPair<QRect, QString>> artistRects() const;
    Config m_config;
    CachedImage* m_cover;
    QWidget* m_coverMarks = nullptr;
    QList<QAbstractButton*> m_keys;  // in the order of Button
    QAbstractButton* m_titleKey = nullptr;
    SongCoverThumbnails* m_thumbs;
    QString m_blurKey;
    QImage m_blurred;
    int m_blurBuilds = 0;
    double m_vertical = 0;
    double m_horizontal = 0;
    bool m_isHorizontalDragging = false;
    bool m_swipeTriggered = false;
    // Pointer tracking.
    bool m_down = false;
    QPointF m_pressAt;
    QPointF m_last;
    int m_axis = 0;  // 0 undecided, 1 sideways, 2 vertical
    QElapsedTimer m_clock;
    double m_velocity = 0;
    QVariantAnimation m_overlayFade;
    double m_overlayOpacity = 0;
};
