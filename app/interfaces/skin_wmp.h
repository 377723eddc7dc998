#pragma once
#include "interfaces/skin_kit.h"

class LoopableProgressBar;
class SongContextMenuWrapper;
class WmpButton;
class WmpLedMeter;
class WmpBackground;
class WmpTitleBar;
class WmpTab;

// The full player as the window of a classic desktop media player in dark
// blue: a title bar with the orb and both window buttons (each closes the
// player), a framed glowing cover, the song texts with a blue glow, an LED
// level meter that dances while the song plays, the seek bar with an LED
// time row, glossy keys and a frosted panel with the three tabs, over a
// dim copy of the artwork. One phase (0 → 1 → 0 every 1.7 s, from the
// host's clock) moves the meter and the play key's glow; nothing else
// repaints on a tick.
class WmpSkin : public SkinView {
    Q_OBJECT
public:
    static constexpr int kTitleBarHeight = 38;
    static constexpr qint64 kVizMs = 850;

    struct PortraitMetrics {
        bool compact;
        double cover;
        int bars, stripHeight, titleLines;
        double titleSize, artistSize;
    };
    struct LandscapeMetrics {
        bool compact;
        double panelWidth, cover;
        int bars, stripHeight;
        double titleSize, artistSize;
    };
    // The content box W x H (below the title bar) and the short-window flag.
    static bool isLandscapeBox(double w, double h) { return w > 1.08 * h; }
    static PortraitMetrics portraitMetrics(double w, double h, bool shortScreen);
    static LandscapeMetrics landscapeMetrics(double w, double h, bool shortScreen);
    // The title size: b, or b − 3 (not below 12) for a long title on more
    // than one line.
    static double titleSize(const QString& title, int lines, double base);
    // The phase of the level meter at `elapsedMs` of the clock.
    static double vizPhase(qint64 elapsedMs);
    // The height fraction of bar `i` at phase `v`.
    static double ledLevel(int i, double v, bool isPlaying);
    static QColor ledColor(double level);
    static QString formatTime(qint64 ms);

    WmpSkin(const PlayerSkinData& data, bool isShortScreen, QWidget* parent = nullptr);

    // The phase runs on, but while paused nothing shown follows it (the
    // meter lies flat, the play key's glow stands): no ticks then.
    // How long a tab's look takes to change.
    static constexpr int kTabFadeMs = 180;
    bool wantsClock() const override { return data().isPlaying; }
    // Its two window buttons and the title.
    QList<QRect> chipKeepsOff() const override;

    double vizValue() const;
    bool landscapeLayout() const { return m_landscape; }
    bool compactLayout() const { return m_compact; }
    int coverEdge() const { return m_coverEdge; }
    QAbstractButton* control(const QString& name) const;
    SkinSlider* volumeSlider() const { return m_slider; }
    SongContextMenuWrapper* songMenu() const { return m_menu; }
    SkinText* titleText() const { return m_title; }
    QWidget* artistsLine() const { return m_artists; }
    WmpLedMeter* ledMeter() const { return m_led; }
    // Frames the animated parts drew (the meter and the play key).
    int animatedPaints() const;
    // Pictures the animated parts drew afresh (the rest of their frames
    // copy pictures drawn before).
    int animatedRenders() const;

protected:
    void apply(const Changes& changes) override;
    void clockTicked() override { tick(); }
    void resizeEvent(QResizeEvent*) override;

private:
    void _buildBackground();
    void _buildTitleBar();
    void _buildPortrait();
    void _buildLandscape();
    void _buildCover(int edge);
    void _buildSongInfo(bool centred, int lines, double artistSize, double titleSize, int width);
    void _buildControls(bool compact);
    void _buildTabPanel(bool landscape);
    void relayout();
    void songTexts();
    void values();
    void tick();

    bool m_landscape = false;
    bool m_compact = false;
    int m_coverEdge = 0;
    SkinCoverSlot m_coverSlot;
    WmpBackground* m_background;
    WmpTitleBar* m_titleBar;
    WmpButton* m_minimise;
    WmpButton* m_close;
    QWidget* m_coverBox;
    QPointer<QWidget> m_cover;
    WmpButton* m_gif;
    WmpButton* m_picture;
    WmpButton* m_heart;
    SongContextMenuWrapper* m_menu = nullptr;
    SkinText* m_title;
    SkinText* m_album;
    QPointer<QWidget> m_artists;
    WmpLedMeter* m_led;
    LoopableProgressBar* m_seek;
    QWidget* m_times;
    WmpButton* m_shuffle;
    WmpButton* m_previous;
    WmpButton* m_play;
    WmpButton* m_next;
    WmpButton* m_repeat;
    WmpButton* m_volume;
    SkinSlider* m_slider;
    QWidget* m_panelBox;
    QList<WmpTab*> m_tabs;
    QWidget* m_panelArea;
};
