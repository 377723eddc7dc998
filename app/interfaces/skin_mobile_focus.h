#pragma once
#include "interfaces/skin_kit.h"

#include <array>

class LoopableProgressBar;
class ShuffleOneShotButton;
class SongContextMenuWrapper;
class MfCoverArea;
class MfPill;
class MfModulesSheet;
class MfModulesTabs;

// The phone-style full player built around one large cover: drawn as a
// disc or a square (the choice is stored), swiped sideways to change song,
// tapped to show the lyrics inside it. Below it the song texts, the seek
// bar with its waveform and the transport; the queue, lyrics and history
// are gathered in the "modules": a bottom sheet in portrait (collapsed to a
// 56 px bar, or expanded with the tabs and a condensed now-playing column
// above), a side panel in landscape. The lyrics panel is never on screen
// twice: the cover's lyrics come one frame after the modules let theirs go,
// and choosing "Letra" in the modules leaves the cover's lyrics first.
class MobileFocusSkin : public SkinView {
    Q_OBJECT
public:
    static constexpr const char* kDiscModeKey = "mobile_focus_cover_disc_mode";
    static constexpr double kMaxDrag = 190;
    static constexpr qint64 kSnapMs = 520;

    struct PortraitMetrics {
        bool shortLayout;
        double sheetHeight, cover;
    };
    // Clamps whose upper bound falls below the lower one (low windows) let
    // the upper bound win, so nothing outgrows the room it has.
    static PortraitMetrics portraitMetrics(double w, double h, bool shortScreen, bool modulesOpen);
    struct LandscapeMetrics {
        bool shortLayout;
        double cover;
    };
    static LandscapeMetrics landscapeMetrics(double h);
    // The cover box in lyrics mode for cover size `x` in a window `windowWidth` wide.
    static QSizeF lyricsBox(double x, double windowWidth, bool large);
    enum class Swipe { none, previous, next };
    // The end of a horizontal drag at offset `dx` with release velocity `v`.
    static Swipe swipeResult(double dx, double v);
    // The snap-back curve (ease-out-back) at 0..1.
    static double snapCurve(double t);
    static QString volumeLabel(double volume);

    MobileFocusSkin(const PlayerSkinData& data, SkinFlags flags, QWidget* parent = nullptr);
    ~MobileFocusSkin() override;

    static constexpr qint64 kFadeMs = 260;
    static constexpr qint64 kBoxMs = 360;
    static constexpr qint64 kDimMs = 220;
    static constexpr qint64 kHintFillMs = 160;
    static constexpr qint64 kHintFadeMs = 120;
    static constexpr qint64 kTurnMs = 520;
    // A value that moves to each new target from where it shows, over a
    // fixed time on the skin's clock (at once without a running clock).
    struct Tween {
        qint64 ms = 0;
        bool easeOut = false;  // ease-out-cubic, else linear
        double from = 0, to = 0;
        qint64 start = 0;
        bool running = false;
        double at(qint64 now) const;
        // Heads for `target` from the value shown at `now`.
        void retarget(double target, qint64 now, bool animate);
        void finish();
    };
    static constexpr qint64 kSheetMs = 260;
    static constexpr qint64 kBounceMs = 1450;
    // The arrow's lift (0..-8 px) at `ms` into its 1450 ms cycle.
    static double bounceOffset(qint64 ms);

    // Rich effects (blurred artwork backdrop with accent blobs, the
    // cross-fade between the two portrait forms, the sheet's animated
    // height and bouncing arrow). The full player turns them on in the
    // phone display mode with full effects and without reduced effects.
    void setRichEffects(bool rich);
    bool richEffects() const { return m_rich; }
    bool wantsClock() const override;
    // For tests: the backdrop picture (null without rich effects or before
    // the artwork arrived), how often it was made, and the animations.
    const QPixmap& backdrop() const { return m_backdrop; }
    int backdropsMade() const { return m_backdropsMade; }
    bool hasArtwork() const { return !m_art.isNull(); }
    bool fading() const { return m_fading; }
    // The softened copies of what lies behind the sheet (portrait) and the
    // side panel (landscape), made once per change, and how often.
    QPixmap sheetBehind() const;
    int sheetBehindMade() const { return m_sheetBehindMade; }
    const QPixmap& panelBehind() const { return m_panelBehind; }
    int panelBehindMade() const { return m_panelBehindMade; }
    double shownSheetHeight() const;
    double arrowOffset() const { return m_arrowOffset; }
    // The smaller timed changes as shown now: the cover box, the lyrics dim
    // layer's opacity, each swipe hint's opacity and active share (0 idle,
    // 1 active; 0 = previous, 1 = next) and the disc's turn.
    QSizeF coverBoxShown() const;
    double dimOpacity() const;
    double hintOpacity(int side) const;
    double hintActive(int side) const;
    double discTurnShown() const;
    // How often the cover's shadow and glow were drawn (once per settled
    // box size and shape; drags and the box's growth only blit them).
    int coverHalosMade() const;
    void showTab(int panel) override;
    int currentTab() const override;
    QWidget* panel() const override;
    QRect preferredChipBox(const QRect& standard) const override;
    QList<QRect> chipKeepsOff() const override;
    QRect sidePanelBox() const;
    void releasePanels() override;

    // State, for tests and the screenshots.
    bool modulesOpen() const { return m_modulesOpen; }
    bool coverLyrics() const { return m_showCoverLyrics; }
    bool discMode() const { return m_discMode; }
    double dragDx() const { return m_dragDx; }
    double discTurns() const { return m_discTurns; }
    int modulesGeneration() const { return m_generation; }
    bool shortLayout() const { return m_short; }
    double coverSize() const { return m_coverSize; }
    double sheetHeight() const { return m_sheetHeight; }
    QRect coverRect() const;
    QAbstractButton* control(const QString& name) const;
    MfModulesTabs* modulesTabs() const { return m_tabs; }
    MfModulesSheet* sheet() const { return m_sheet; }
    QWidget* coverLyricsPanel() const;
    SongContextMenuWrapper* songMenu() const { return m_menu; }
    QWidget* artistsLine() const { return m_artists; }
    QString volumeText() const;

    // The gestures (the cover and the sheet turn their mouse input into these).
    void coverTapped();
    void coverDragStarted();
    void coverDragged(double dx);
    void coverDragEnded(double velocity);
    void sheetDragged(double dy);
    void sheetDragEnded(double velocity);
    void toggleModules();
    void setModulesOpen(bool open);
    void toggleCoverShape();
    void closeCoverLyrics();
    // The modules ask before showing their lyrics: the cover lets go first.
    void modulesWantLyrics();

protected:
    void apply(const Changes& changes) override;
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;
    void clockTicked() override;

private:
    void relayout();
    void songTexts();
    void values();
    void layoutCover(const QRect& box, bool large);
    int layoutColumn(int left, int width, int top, int bottom, bool condensed);
    void rebuildTabs();
    void setCoverLyrics(bool on);
    void loadCoverMode();
    void loadArtwork();
    void makeBackdrop();
    void makeSheetBehind();
    void makePanelBehind(const QRect& frame);
    void startFade();
    void wantClock();
    qint64 now() const;
    bool clockRuns() const;
    std::array<const Tween*, 8> tweens() const;
    std::array<Tween*, 8> tweens();
    bool tweensRunning() const;
    void finishTweens();

    bool m_modulesOpen = false;
    bool m_showCoverLyrics = false;
    bool m_discMode = true;
    double m_dragDx = 0;
    double m_discTurns = 0;
    double m_snapFromDx = 0;
    qint64 m_snapStart = 0;
    bool m_snapping = false;
    int m_generation = 0;
    QString m_lastSongId;
    bool m_short = false;
    double m_coverSize = 0;
    double m_sheetHeight = 56;
    bool m_large = true;
    QRect m_coverHome;
    bool m_rich = false;
    // The artwork at 950 px per song (made once) and the backdrop made from
    // it once per song and size.
    SkinArtworkCache m_artCache;
    QPixmap m_art;
    QString m_artFor;
    int m_artGeneration = 0;
    QPixmap m_backdrop;
    QString m_backdropKey;
    int m_backdropsMade = 0;
    QString m_sheetBehindKey;
    int m_sheetBehindMade = 0;
    QPixmap m_panelBehind;
    QString m_panelBehindKey;
    int m_panelBehindMade = 0;
    // The outgoing column, fading out over the incoming one.
    QWidget* m_fade = nullptr;
    bool m_fading = false;
    qint64 m_fadeStart = 0;
    // The sheet's height animation: from, to, start.
    bool m_sheetAnimating = false;
    double m_sheetFrom = 56;
    qint64 m_sheetStart = 0;
    double m_sheetShown = 56;
    double m_arrowOffset = 0;
    qint64 m_bounceStart = -1;
    // The cover box's size (kept while the form and the window stay), the
    // dim layer, the hints (previous, next) and the disc's turn.
    Tween m_boxW{kBoxMs, true}, m_boxH{kBoxMs, true};
    bool m_boxLaidOut = false;
    bool m_boxLarge = true;
    QSize m_boxArea;
    QSizeF m_boxShown;
    Tween m_dim{kDimMs, false};
    Tween m_hintFade[2]{{kHintFadeMs, false}, {kHintFadeMs, false}};
    Tween m_hintFill[2]{{kHintFillMs, false}, {kHintFillMs, false}};
    Tween m_turn{kTurnMs, true};
    QWidget* m_dimLayer = nullptr;

    SkinCoverSlot m_coverSlot;
    MfCoverArea* m_coverArea;
    QPointer<QWidget> m_cover;
    QWidget* m_coverClip;
    QWidget* m_discDecor;
    SkinGlyphButton* m_heart;
    MfPill* m_shape;
    SongContextMenuWrapper* m_menu = nullptr;
    QWidget* m_lyricsGlass;
    SkinPanelHost* m_coverPanels;
    SkinGlyphButton* m_lyricsClose;
    SkinText* m_title;
    SkinText* m_artistText;
    SkinText* m_album;
    QPointer<QWidget> m_artists;
    LoopableProgressBar* m_seek;
    ShuffleOneShotButton* m_shuffle = nullptr;
    SkinGlyphButton* m_previous;
    SkinGlyphButton* m_play;
    SkinGlyphButton* m_next;
    SkinGlyphButton* m_repeat;
    MfPill* m_volume;
    MfPill* m_modulesPill;
    SkinSlider* m_slider;
    MfModulesSheet* m_sheet;
    QWidget* m_sidePanel;
    MfModulesTabs* m_tabs = nullptr;
};
