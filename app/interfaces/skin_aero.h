#pragma once
#include "interfaces/skin_kit.h"

#include <QImage>
#include <memory>

class LoopableProgressBar;
class SongContextMenuWrapper;
class AeroSky;
class AeroGlass;
class AeroCoverBlock;
class AeroButton;
class AeroPlayButton;
class AeroTab;
class AeroContentBox;
class KeptSubtree;

// The full player as frosted glass over a deep-blue night sky with two
// swaying aurora bands. Every surface is a glass card: the sky behind it
// blurred, a blue tint, a thin pale border, a soft shadow. One phase
// (0 → 1 every 3.2 s, from the host's clock) moves the aurora, the cover's
// halo and the play key's pulse. The sky is drawn once per frame from
// cached layers, and its one low-resolution blurred copy per frame is what
// every glass surface shows; the panel's content box keeps a still copy so
// the lists inside never repaint on a tick.
class AeroSkin : public SkinView {
    Q_OBJECT
public:
    static constexpr qint64 kShimmerMs = 3200;
    // The phase at `ms` of the clock, and the sway s = 0.18 sin(2πt).
    static double phaseAt(qint64 ms);
    // The phase the skin draws: `t` in steps of 1/32 (10 frames a second;
    // the slow sway reads as smooth, and the whole sky repaints per step).
    static constexpr int kSteps = 32;
    static double shownPhase(double t);
    static double sway(double t);
    // The aurora's two moving control points (upper band's first, lower
    // band's first) on a canvas w x h at phase t.
    static QPointF upperControl(double t, double w, double h);
    static QPointF lowerControl(double t, double w, double h);
    struct Portrait {
        double cover, titleSize, artistSize;
        int titleLines;
        bool album;
    };
    static Portrait portrait(double h, bool shortScreen);
    struct Landscape {
        double cover, panel, main;
    };
    static Landscape landscape(double w, double h);

    AeroSkin(const PlayerSkinData& data, bool isShortScreen, bool isLandscape, QWidget* parent = nullptr);
    ~AeroSkin() override;

    bool wantsClock() const override { return true; }
    // How long a glass key's, a mini key's and a tab's look take to change.
    static constexpr int kKeyFadeMs = 150;
    static constexpr int kMiniFadeMs = 160;
    static constexpr int kTabFadeMs = 200;
    // One tick per drawn step of the sky.
    int clockIntervalMs() const override { return int(kShimmerMs / kSteps); }
    void showTab(int panel) override;
    int currentTab() const override { return _selectedTab; }
    SkinPanelHost* panels() const { return m_panels; }

    double phase() const;
    QAbstractButton* control(const QString& name) const;
    SongContextMenuWrapper* songMenu() const { return m_menu; }
    SkinText* titleText() const { return m_title; }
    SkinText* albumText() const { return m_album; }
    QWidget* artistsLine() const { return m_artists; }
    SkinSlider* volumeSlider() const { return m_slider; }
    int coverEdge() const { return m_coverEdge; }
    QRect songCardRect() const;
    QRect tabPanelRect() const;
    QRect mainCardRect() const;
    // The shared blur: how many times it was made, and its colour at a
    // point of the view.
    int blurRenders() const;
    QColor blurredAt(QPoint p) const;
    QColor skyAt(QPoint p) const;
    int skyPaints() const;
    // The outlines the sky's paints made from the aurora's curves.
    int auroraOutlines() const;
    // Where the last paint of the sky drew its own layers (the gradient,
    // aurora and glow), in the view's coordinates; how many times a glass
    // surface laid its tint over a blurred step; the visible cards' boxes.
    QRegion skyDrawnLastPaint() const;
    int glassTintRenders() const;
    // The rounded corners of glass and keys cut from a step's fill (each
    // kept for the cycle).
    int glassCornerCuts() const;
    // The bytes of the blurred and tinted steps kept for the cycle.
    qint64 keptStepBytes() const;
    QList<QRect> glassBoxes() const;
    // Paints of the glass cards and the cover's glass frame, and the times
    // they clipped to their shape.
    int glassPaints() const;
    int glassShapeClips() const;
    int contentPaints() const;

protected:
    void apply(const Changes& changes) override;
    void clockTicked() override;
    void resizeEvent(QResizeEvent*) override;

private:
    void relayout();
    void _buildPortrait();
    void _buildLandscape();
    void _buildAeroCover(int edge, QPoint topLeft);
    int _buildSongInfo(int left, int top, int width, bool shortScreen, double coverEdge);
    int _buildLandscapeInfo(int left, int top, int width, bool place);
    int _buildAeroControls(int left, int top, int width, bool compact);
    void _buildGlassTabPanel(QRect box);
    void texts();
    void artists();
    void values();
    void raiseContent();

    int _selectedTab = 0;
    int m_coverEdge = 0;
    SkinCoverSlot m_coverSlot;
    AeroSky* m_sky;
    std::unique_ptr<AeroGlass> m_mainCard;
    std::unique_ptr<AeroGlass> m_songCard;
    std::unique_ptr<AeroGlass> m_progressCard;
    std::unique_ptr<AeroGlass> m_controlCard;
    std::unique_ptr<AeroGlass> m_volumeCard;
    std::unique_ptr<AeroGlass> m_tabPanel;
    std::unique_ptr<AeroCoverBlock> m_coverBlock;
    KeptSubtree* m_kept;
    QPointer<QWidget> m_cover;
    QWidget* m_gloss;
    AeroButton* m_gif;
    AeroButton* m_picture;
    AeroButton* m_heart;
    SongContextMenuWrapper* m_menu = nullptr;
    QWidget* m_pill;
    SkinText* m_title;
    SkinText* m_album;
    QPointer<QWidget> m_artists;
    LoopableProgressBar* m_seek;
    AeroButton* m_shuffle;
    AeroButton* m_previous;
    AeroPlayButton* m_play;
    AeroButton* m_next;
    AeroButton* m_repeat;
    AeroButton* m_volume;
    SkinSlider* m_slider;
    QList<AeroTab*> m_tabs;
    AeroContentBox* m_content;
    QWidget* m_panelArea;
    SkinPanelHost* m_panels;
};
