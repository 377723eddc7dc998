#pragma once
#include "interfaces/skin_kit.h"

class LoopableProgressBar;
class SongContextMenuWrapper;
class VhsRoom;
class VhsGlass;
class VhsPanel;
class VhsHeader;
class VhsCassette;
class VhsCounter;
class VhsKey;
class VhsTab;
class VhsCoverOverlay;
class VhsMini;
class KeptSubtree;

// The full player as a video-cassette recorder on an old television: a dark
// room with magenta and cyan glows behind everything, the television's glass
// (scan lines, noise specks, a rolling tracking line, a vignette) over
// everything, and in front the recorder: a header strip with badges, a play
// LED and a green time display; the cassette whose screen shows the artwork
// under a tape-distortion overlay, with its label, screws, turning reels and
// a REC/STOP lamp; the song texts with a chromatically split title; the
// tracking counter with the seek bar; a row of chunky keys; and the tabbed
// panel with the queue, history and lyrics (all three kept alive).
//
// Four phases come from the host's clock: noise (90 ms), tracking (2.8 s),
// flicker (0 → 1 → 0, 720 ms each way) and tape (8 s). Only the animated
// parts repaint on a tick (room, glass, reels, cover overlay, both time
// displays, the play key); the room and glass keep their fixed layers in
// pixmaps made once per size.
class VhsSkin : public SkinView {
    Q_OBJECT
public:
    struct Phases {
        double noise = 0, tracking = 0, flicker = 0, tape = 0;
        bool operator==(const Phases&) const = default;
    };
    static Phases phasesAt(qint64 elapsedMs);
    // The room and the glass move at about 15 frames a second: the clock's
    // time held to the last step of `kGlassStepMs`. The step divides the
    // common period of the four phases (504 s), so the picture still repeats
    // with it, and shares only a factor 2 with the noise's 90 ms, so the
    // specks take 45 different scatters.
    static constexpr qint64 kGlassStepMs = 64;
    static qint64 glassTime(qint64 elapsedMs) { return elapsedMs - elapsedMs % kGlassStepMs; }

    struct PortraitMetrics {
        bool compact;
        double screen;
    };
    struct LandscapeMetrics {
        double screen, panelWidth;
    };
    static PortraitMetrics portraitMetrics(double height, bool shortScreen);
    static LandscapeMetrics landscapeMetrics(double width, double height);
    // The cassette box around a screen of edge `s`.
    static QSize cassetteSize(double s, bool compact);
    // The glass's noise specks for noise value `n` (90 rectangles, in a
    // w x h area); the same `n` always gives the same specks.
    static QList<QRectF> noiseSpecks(double n, double w, double h);
    // The glass's tracking line at tracking `t`: its left and right ends.
    static QLineF glassTrackingLine(double t, double w, double h);
    // The top edge of the room's tracking band.
    static double roomBandTop(double t, double h);
    // The title ghost's letter spacing at font size `size`.
    static double glitchSpacing(double size) { return size > 18 ? 2.2 : 1.4; }

    VhsSkin(const PlayerSkinData& data, SkinFlags flags, QWidget* parent = nullptr);

    // How long a tab's look takes to change.
    static constexpr int kTabFadeMs = 180;
    bool wantsClock() const override { return true; }
    QRect preferredChipBox(const QRect& standard) const override;
    QList<QRect> chipKeepsOff() const override;
    // What the header strip draws: its left run (screw, badges, LED) and
    // its time display, in the view's coordinates.
    QList<QRect> headerContent() const;

    Phases phases() const;
    Phases glassPhases() const;
    bool compactLayout() const { return m_compact; }
    bool landscapeLayout() const { return m_landscape; }
    int screenEdge() const { return m_screen; }
    QAbstractButton* control(const QString& name) const;
    SkinSlider* volumeSlider() const { return m_slider; }
    SongContextMenuWrapper* songMenu() const { return m_menu; }
    QWidget* artistsLine() const { return m_artists; }
    QWidget* albumLine() const;
    QString headerTime() const;
    QString trackingTime() const;
    QString lampText() const;
    QString ledText() const;
    bool hifiBadgesShown() const;
    int titleLines() const;
    QString titleText() const;
    QString keyGlyph(const QString& name) const;
    QColor keyColor(const QString& name) const;
    bool keyActive(const QString& name) const;
    // Paints of the animated parts, and of the fixed layers' pixmaps.
    int animatedPaints() const;
    int staticRenders() const;
    // How often the keys, both time displays and the panel's scan lines
    // were drawn afresh, and how often they were painted: a repaint for
    // what lies over or under them (the glass, the room's band) copies the
    // drawn look, so the first stays at one per look while the second grows.
    int lookRenders() const;
    int lookPaints() const;
    // How often the room or the glass (what lies under and over all) moved.
    int glassMoves() const;
    // The areas the room asked to repaint since the last call (reset).
    QRegion roomRepaints();
    // What the overlay on the artwork asked to repaint on its last step.
    QRegion coverOverlayRepaint() const;
    // The solid middle of the header, song, tracking and key housings.
    QRegion housingsSolid() const;
    // The pixels the cassette drew afresh for its turning reels.
    qint64 tapePixelsDrawn() const;
    // The glass's noise specks as shown now.
    QList<QRectF> glassSpecks() const;
    // How often the glass worked out a scatter of specks afresh.
    int speckScatters() const;

protected:
    void apply(const Changes& changes) override;
    void clockTicked() override { tick(); }
    // Every moving part steps at the glass rate: a faster clock would wake
    // the process for ticks that move nothing.
    int clockIntervalMs() const override { return int(kGlassStepMs); }
    void tabShown(int panel) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void _buildPortrait();
    void _buildLandscape();
    int _buildVCRHeader(int left, int top, int width, bool compact);
    void _buildCassetteCover(int edge, bool compact);
    QSize _buildSongInfo(int width, bool compact, bool alignLeft);
    int _buildProgressAndCounter(int left, int top, int width, bool compact);
    int _buildControls(int left, int top, int width, bool compact);
    void _buildTabPanel(const QRect& box);
    void relayout();
    // Tells the room what the housings hide (after every layout).
    void coverRoom();
    void songTexts();
    void values();
    void tick();
    void placeCounters();

    bool m_landscape = false;
    bool m_compact = false;
    int m_screen = 0;
    bool m_artistsCompact = false;
    int m_headerRight = 0, m_trackLeft = 0, m_trackRight = 0;
    SkinCoverSlot m_coverSlot;
    QPointer<QWidget> m_cover;
    VhsRoom* m_room;
    // Everything between the room and the glass, shown from one kept
    // picture while those two move.
    KeptSubtree* m_kept;
    VhsGlass* m_glass;
    VhsHeader* m_header;
    VhsCounter* m_headerTime;
    VhsCassette* m_cassette;
    QWidget* m_screenBox;
    VhsCoverOverlay* m_coverOverlay;
    VhsMini* m_gif;
    VhsMini* m_picture;
    VhsMini* m_heart;
    SongContextMenuWrapper* m_menu = nullptr;
    VhsPanel* m_infoPanel;
    QList<SkinText*> m_title;  // magenta ghost, cyan ghost, the text
    SkinText* m_album;
    QPointer<QWidget> m_artists;
    VhsPanel* m_trackPanel;
    VhsCounter* m_trackTime;
    LoopableProgressBar* m_seek;
    VhsPanel* m_keyPanel;
    VhsKey* m_shuffle;
    VhsKey* m_previous;
    VhsKey* m_play;
    VhsKey* m_next;
    VhsKey* m_repeat;
    VhsKey* m_volume;
    VhsPanel* m_sliderPanel;
    SkinSlider* m_slider;
    QWidget* m_tabPanel;
    QList<VhsTab*> m_tabs;
    QWidget* m_panelArea;
    QWidget* m_scanlines;
};
