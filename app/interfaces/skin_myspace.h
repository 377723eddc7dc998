#pragma once
#include "interfaces/skin_kit.h"

#include <QHash>
#include <QPixmap>
#include <QRandomGenerator>
#include <map>
#include <memory>
#include <vector>

class LoopableProgressBar;
class SongContextMenuWrapper;
class SkinPaintedButton;
class MySpaceBackground;
class MySpaceTitleBar;
class MySpaceCoverBlock;
class MySpaceTabStrip;
class KeptSubtree;

// The full player as a dark pink-and-purple personal profile page with
// glitter: twinkling four-pointed sparkles over deep plum, a thin title bar
// with a glowing star and two window buttons (both close the player), the
// cover in a glowing frame with corner stars, italic pink texts between
// rows of stars and hearts, glossy controls and a tab panel. Two phases
// from the host's clock move it: the twinkle (1.2 s, forward) and the pulse
// (1.5 s each way). Only the pieces that follow a phase repaint on a tick:
// the backdrop, the cover's twinkle and the play and shuffle keys lie
// outside the kept subtrees that hold every still piece (see `stillPieces`).
class MySpaceSkin : public SkinView {
    Q_OBJECT
public:
    static constexpr int kTitleBarHeight = 34;
    static constexpr int kSparkles = 20;
    static constexpr qint64 kSparkleMs = 1200;
    static constexpr qint64 kPulseMs = 1500;

    struct Sparkle {
        double x, y, size, phase;
        QColor color;
    };
    // The 20 background sparkles drawn from `random` (x, y, size, phase in
    // that order per sparkle; colours deep pink, purple, yellow in turn).
    static QList<Sparkle> makeSparkles(QRandomGenerator& random);
    // Alpha (0..255) of a sparkle of `phase` at twinkle `t`: at most 204.
    static int sparkleAlpha(double phase, double t);
    // The glint outline every star of the skin shares.
    static QPainterPath starPath(QPointF centre, double outer, double inner, double turnDegrees);
    static double portraitCover(double h, bool shortScreen);
    static double landscapeCover(double h);
    static double landscapePanel(double w);

    MySpaceSkin(const PlayerSkinData& data, bool isShortScreen, bool isLandscape, QWidget* parent = nullptr);

    bool wantsClock() const override { return true; }
    // How long a tab's look takes to change.
    static constexpr int kTabFadeMs = 200;
    // The twinkle moves in steps of 1/20 (60 ms); the pulse's steps fall
    // on the same ticks, so a tick that moves one moves both and nothing
    // wakes the process in between.
    static constexpr int kStepMs = int(kSparkleMs / 20);
    int clockIntervalMs() const override { return kStepMs; }
    // Its two window buttons.
    QList<QRect> chipKeepsOff() const override;
    void showTab(int panel) override;
    int currentTab() const override { return _selectedTab; }
    SkinPanelHost* panels() const { return m_panels; }

    const QList<Sparkle>& sparkles() const { return _bgSparkles; }
    double sparkleValue() const;
    double pulseValue() const;
    int coverEdge() const { return m_coverEdge; }
    QAbstractButton* control(const QString& name) const;
    SkinSlider* volumeSlider() const { return m_slider; }
    SongContextMenuWrapper* songMenu() const { return m_menu; }
    SkinText* titleText() const { return m_title; }
    SkinText* headerTitle() const { return m_headerTitle; }
    SkinText* albumText() const { return m_album; }
    QWidget* artistsLine() const { return m_artists; }
    QWidget* coverWidget() const { return m_coverSlot.widget(); }
    // Paints of the pieces that follow the phases.
    int animatedPaints() const;
    // The background's area the last tick asked to repaint.
    QRegion lastTickRegion() const;
    // Pictures of the cover's glow made for the current size (one per
    // pulse level, made once).
    int coverGlowPictures() const { return m_coverGlowLevels ? int(m_coverGlowLevels->size()) : 0; }
    // Pictures of all the glows that follow the pulse (the title star's
    // halo, the cover's glow, the play key's and an active shuffle key's).
    int glowPictures() const;
    // How many of those pictures were drawn so far.
    int glowPicturesDrawn() const;
    // The background's paints (sparkles and glows).
    int backgroundPaints() const;
    // The most rows of a glow's picture one blit of the background covered.
    int tallestGlowBlit() const;
    // How often a tick worked out the opaque parts the backdrop's repaints
    // leave out (the picture, the panel, the tab strip).
    int opaqueRegionsMade() const { return m_opaqueRegionsMade; }
    // How many sparkle sprites were laid at their places (once per size).
    int sparklePlacings() const;
    // How many of the cover's twinkling stars were laid at their places
    // (three per size).
    int coverStarPlacings() const;
    // The containers of the pieces that do not follow a phase: the page's
    // cards, texts, keys and panel under the cover's twinkle, and the cover's
    // keys over it. A tick copies their kept pictures.
    QList<KeptSubtree*> stillPieces() const;

protected:
    void apply(const Changes& changes) override;
    void clockTicked() override { tick(); }
    void resizeEvent(QResizeEvent*) override;

private:
    void _buildHeader();
    void _buildPortrait();
    void _buildLandscape();
    void _buildCover(int edge);
    void _buildControls(bool small);
    void _buildTabPanel(const QRect& box, bool side);
    void relayout();
    void songTexts();
    void values();
    void tick();

    int _selectedTab = 0;
    // The opaque boxes the backdrop's repaints leave out, as last handed.
    QRect m_opaquePicture, m_opaquePanel, m_opaqueStrip;
    bool m_opaqueKnown = false;
    int m_opaqueRegionsMade = 0;
    QList<Sparkle> _bgSparkles;
    bool m_small = false;
    int m_coverEdge = 0;
    SkinCoverSlot m_coverSlot;
    MySpaceBackground* m_background;
    KeptSubtree* m_still;
    KeptSubtree* m_coverKeys;
    MySpaceTitleBar* m_titleBar;
    SkinText* m_headerTitle;
    SkinPaintedButton* m_minimise;
    SkinPaintedButton* m_close;
    MySpaceCoverBlock* m_coverBlock;
    QWidget* m_coverArea;
    QWidget* m_coverTop;
    SkinPaintedButton* m_gif;
    SkinPaintedButton* m_picture;
    SkinPaintedButton* m_heart;
    SongContextMenuWrapper* m_menu = nullptr;
    QWidget* m_decoTop;
    QWidget* m_decoBottom;
    SkinText* m_title;
    SkinText* m_album;
    QPointer<QWidget> m_artists;
    LoopableProgressBar* m_seek;
    SkinPaintedButton* m_shuffle;
    SkinPaintedButton* m_previous;
    SkinPaintedButton* m_play;
    SkinPaintedButton* m_next;
    SkinPaintedButton* m_repeat;
    SkinPaintedButton* m_volume;
    SkinSlider* m_slider;
    QWidget* m_panelBox;
    MySpaceTabStrip* m_strip;
    QList<QAbstractButton*> m_tabs;
    QWidget* m_panelArea;
    SkinPanelHost* m_panels;
    std::shared_ptr<QHash<int, QPixmap>> m_coverGlowLevels;
    std::vector<std::shared_ptr<QHash<int, QPixmap>>> m_glowLevels;
    // The same pictures by the glow's kind and place.
    std::map<QString, std::shared_ptr<QHash<int, QPixmap>>> m_glowsByPlace;
};
