#pragma once
#include "interfaces/skin_kit.h"

#include <QPointF>

class SongContextMenuWrapper;
class GdBackground;
class GdPanel;
class GdCoverFrame;
class GdCoverGlow;
class GdMiniButton;
class GdProgress;
class GdControlButton;
class GdTab;
class GdEffects;

// The full player as a level of a rhythm-platformer game: a dark level
// picture behind square-cornered translucent panels with accent borders,
// the song's progress as a level bar with a percentage and a yellow cube
// riding it, and the last seconds of every song ending the level: the cube
// speeds ahead, leaves the bar, flies to the middle and explodes. The bar
// shows progress only (no seeking).
//
// Four animations run on the host's clock: the cube's turn (3 s, only while
// playing), the cover glow's breath (1200 ms each way, only while playing),
// the flight (600 ms) and the explosion (1450 ms). Each tick repaints only
// the region that moves: the cube's strip of the bar, the cover's ring and
// glow, where the flying cube and the explosion's particles, rays and ring
// were and are (the whole view only while the explosion's flash shows).
// What lies under those regions is drawn from pictures cached per size and
// state (panels, the ring per breath step, buttons, the bar, the time row),
// so a repaint copies them instead of drawing shadows and glows again.
// With the clock off (effects off) the ending is skipped and the cube stays
// on the bar.
class GeometryDashSkin : public SkinView {
    Q_OBJECT
public:
    // One of the skin's timed animations, advanced by the clock's steps.
    struct Controller {
        qint64 durationMs = 1000;
        double value = 0;
        bool running = false;
        bool repeat = false;
        bool reverse = false;      // back and forth while repeating
        bool forward = true;       // the current direction
        // Moves on by `ms`; answers true when a one-shot run completes.
        bool advance(qint64 ms);
        void stop() { running = false; }
        void runFrom(double from) {
            value = from;
            forward = true;
            running = true;
        }
    };

    struct PortraitMetrics {
        double cover;
        int gap, sideMargin, iconSize, playDiameter, sliderWidth, titleLines;
    };
    struct LandscapeMetrics {
        double cover, tabWidth;
    };
    static PortraitMetrics portraitMetrics(double height, bool shortScreen);
    static LandscapeMetrics landscapeMetrics(double width, double height);

    // p = clamp(position / duration, 0, 1), 0 without a duration.
    static double progressOf(qint64 position, qint64 duration);
    // 100·p rounded, halves upwards.
    static int percentOf(double progress);
    // The cube's centre-ish x on a bar of inner width `w` (its box starts
    // 14 px to the left): with the final stretch it runs ahead over the
    // last 4 s.
    static double cubeX(double progress, double innerWidth, qint64 remainingMs, bool finalStretch);
    // A cubic Bézier timing curve through (x1, y1) and (x2, y2), at `t`.
    static double bezier(double x1, double y1, double x2, double y2, double t);
    struct FlyPose {
        QPointF point;
        double scale = 1;
        double rotation = 0;  // radians
    };
    // The flying cube at raw flight value `u` in a W x H view.
    static FlyPose flyPose(double u, double width, double height);
    struct Particle {
        QPointF centre;
        double size = 0;
        QColor color;
        bool square = false;
        bool operator==(const Particle&) const = default;
    };
    // The explosion's particles and rays at value `t` around `centre` in an
    // area whose shorter side is `shorter`; the same inputs give the same
    // picture (the generator starts at 7 on every paint).
    static QList<Particle> explosionParticles(double t, QPointF centre, double shorter);
    static QList<QLineF> explosionRays(double t, QPointF centre, double shorter, int* alpha = nullptr);
    // The shock ring's scale and opacity, and the flash's opacity, at `t`.
    static double ringScale(double t);
    static double ringOpacity(double t);
    static double flashOpacity(double t);

    GeometryDashSkin(const PlayerSkinData& data, SkinFlags flags, QWidget* parent = nullptr);

    bool wantsClock() const override;
    QRect preferredChipBox(const QRect& standard) const override;
    QList<QRect> chipKeepsOff() const override;
    QRect coverFrameBox() const;
    QRect tabPanelBox() const;

    // The state of the ending, for tests.
    bool finalStretch() const { return _finalStretch; }
    bool cubeFlying() const { return _cubeFlying; }
    bool endTriggered() const { return _endTriggered; }
    const Controller& rotateController() const { return _rotateController; }
    const Controller& pulseController() const { return _pulseController; }
    const Controller& flyController() const { return _flyController; }
    const Controller& explosionController() const { return _explosionController; }
    bool ridingCubeShown() const { return !_cubeFlying && !_endTriggered; }
    QString percentText() const;
    QString positionText() const;
    QString durationText() const;
    int coverEdge() const { return m_cover; }
    bool landscapeLayout() const { return m_landscape; }
    QAbstractButton* control(const QString& name) const;
    SkinSlider* volumeSlider() const { return m_slider; }
    SongContextMenuWrapper* songMenu() const { return m_menu; }
    QWidget* artistsLine() const { return m_artists; }
    QWidget* progressBlock() const;
    QWidget* effectsLayer() const;
    SkinText* titleText() const { return m_title; }
    QString controlGlyph(const QString& name) const;
    QColor controlColor(const QString& name) const;
    bool controlActive(const QString& name) const;
    int animatedPaints() const;
    // The pictures the look has drawn into its layer caches (panels, the
    // cover's ring per breath step, buttons, the bar, the time row) since
    // start: once drawn, frames only copy them.
    static int layerRenders();

protected:
    void apply(const Changes& changes) override;
    void clockTicked() override;
    void resizeEvent(QResizeEvent*) override;

private:
    void _buildPortrait();
    void _buildLandscape();
    int _buildGdCover(int left, int top, int width);
    int _buildSongInfo(int left, int top, int width, int titleLines);
    int _buildGdProgress(int left, int top, int width);
    int _buildGdControls(int left, int top, int width, bool shortPortrait);
    void _buildTabPanel(const QRect& box);
    void _triggerEndSequence();
    void _resetAll();
    void _syncPlayingAnimations();
    void followProgress();
    void relayout();
    void songTexts();
    void values();
    void clockWants();

    // The four controllers live as long as the view.
    Controller _rotateController{3000, 0, false, true, false};
    Controller _pulseController{1200, 0, false, true, true};
    Controller _flyController{600};
    Controller _explosionController{1450};
    bool _finalStretch = false;
    bool _cubeFlying = false;
    bool _endTriggered = false;
    bool m_resetQueued = false;
    bool m_endQueued = false;
    bool m_landscape = false;
    int m_cover = 0;
    qint64 m_lastElapsed = -1;

    GdBackground* m_background;
    GdPanel* m_mainPanel;
    GdCoverFrame* m_coverFrame;
    QWidget* m_coverBox;
    SkinCoverSlot m_coverSlot;
    GdCoverGlow* m_coverGlow;
    GdMiniButton* m_gif;
    GdMiniButton* m_picture;
    GdMiniButton* m_heart;
    SongContextMenuWrapper* m_menu = nullptr;
    GdPanel* m_infoPanel;
    SkinText* m_title;
    QPointer<QWidget> m_artists;
    GdProgress* m_progress;
    GdPanel* m_controlPanel;
    GdControlButton* m_shuffle;
    GdControlButton* m_previous;
    GdControlButton* m_play;
    GdControlButton* m_next;
    GdControlButton* m_repeat;
    GdControlButton* m_volume;
    SkinSlider* m_slider;
    GdPanel* m_tabPanel;
    QList<GdTab*> m_tabs;
    QWidget* m_panelArea;
    GdEffects* m_effects;
};
