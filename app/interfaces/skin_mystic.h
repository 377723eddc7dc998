#pragma once
#include "interfaces/skin_kit.h"

class LoopableProgressBar;
class SongContextMenuWrapper;
class SkinPaintedButton;
class MysticBackground;
class MysticFrame;
class MysticPlaque;
class KeptSubtree;

// The full player as a torch-lit castle hall: a stone wall under a dark
// veil, rising embers and two torch glows; the artwork under an arch in a
// dark frame with shield buttons at its corners; the song on a brass-edged
// plaque; the seek bar in a pill; shield-shaped keys around a blood-red
// play button; and a brass-edged tab panel (bottom in portrait, right in
// landscape). Three phases from the host's clock: the fire (950 ms each
// way), the embers (10 s, forward) and the light band of the frame (1.7 s
// each way until the first song change, then one sweep per new song).
class MysticSkin : public SkinView {
    Q_OBJECT
public:
    static constexpr qint64 kFireMs = 950;
    static constexpr qint64 kEmbersMs = 10000;
    static constexpr qint64 kPulseMs = 1700;
    static constexpr int kEmbers = 44;
    // Where the wall picture is looked for (tests point it elsewhere).
    static QString wallPicturePath();
    static void setWallPicturePathForTests(const QString& path);

    struct Ember {
        QPointF centre;
        double radius;
        int alpha;
    };
    static Ember ember(int i, double t, double w, double h);
    // Below 760 px of portrait height the plaque, keys and tabs are compact.
    static bool compactFor(double height, bool landscape) { return !landscape && height < 760; }
    // The text the light band's restart compares: title and artist list.
    static QString songKey(const Song& song);
    static QSizeF portraitArtwork(double w);
    static QSizeF landscapeArtwork(double h);
    static double landscapePanel(double w) { return skinClamp(0.38 * w, 340, 520); }
    // The wall drawn in place of a missing picture (same size, same wall).
    static QImage stoneWall(QSize size, int* blocks = nullptr);

    MysticSkin(const PlayerSkinData& data, bool isLandscape, QWidget* parent = nullptr);

    bool wantsClock() const override { return true; }
    // The embers climb in steps of 1/150 of their run (one every 66.7 ms),
    // the fire and the light band step about as often: a faster clock
    // would wake the process for ticks that move nothing.
    static constexpr int kStepMs = 66;
    int clockIntervalMs() const override { return kStepMs; }
    void showTab(int panel) override;
    int currentTab() const override { return _selectedTab; }
    // A tab change slides the new panel in from the side of its tab
    // (180 ms, on the clock; at once while the clock stands).
    static constexpr int kSlideMs = 180;
    bool isSliding() const { return m_slideStart >= 0; }

    double fireValue() const;
    double embersValue() const;
    double pulseValue() const;
    bool pulseSweeping() const { return m_single; }
    bool compactLayout() const { return m_compact; }
    bool wallPictureShown() const;
    QSizeF artworkSize() const { return m_art; }
    QAbstractButton* control(const QString& name) const;
    SkinSlider* volumeSlider() const { return m_slider; }
    SongContextMenuWrapper* songMenu() const { return m_menu; }
    SkinText* titleText() const { return m_title; }
    QWidget* artistsLine() const { return m_artists; }
    QWidget* coverWidget() const { return m_coverSlot.widget(); }
    int animatedPaints() const;
    // How often the plaques, pills and the tab panel's box were drawn afresh
    // (all views): once per size, however often the embers behind them
    // repaint them.
    static int lookRenders();
    // How often the region the moving layers leave out (the artwork's
    // arch, the panel's and the plaque's bodies) was worked out.
    int hiddenBuilds() const { return m_hiddenBuilds; }
    // How many ember pictures (one per size and eighth of a pixel of
    // place) were made, all views; and this view's pictures of the torches'
    // and the frame's glows (one per fire level and size).
    static int emberPictures();
    // How many regions of an embers' step were worked out, all views: one
    // per pair of steps of their run and size, kept after.
    static int emberStepsWorkedOut();
    int glowPictures() const;
    // The still parts (plaques, pills, keys, texts, the tab panel, the
    // frame's shields) shown from one kept picture under the moving layers.
    KeptSubtree* keptParts() const { return m_kept; }

protected:
    void apply(const Changes& changes) override;
    void clockTicked() override { tick(); }
    void resizeEvent(QResizeEvent*) override;

private:
    void _buildBackground();
    void _buildPortrait();
    void _buildLandscape();
    void _buildCoverFrame(double h, double w);
    int _buildSongPlaque(bool compact, int left, int width, int top, bool centre);
    void _buildControls(bool compact, bool landscape);
    void _buildBottomTabs(const QRect& box, bool compact, bool landscape);
    void relayout();
    void songTexts();
    void values();
    void tick();

    int _selectedTab = 0;
    int m_slideFrom = 0;
    qint64 m_slideStart = -1;
    void placeSlide(double offset);
    QString _lastSongKey;
    bool m_single = false;
    qint64 m_pulseStart = 0;
    bool m_compact = false;
    // The landscape keys' sizes; small windows fall back to the portrait ones.
    bool m_bigKeys = false;
    bool m_compactKeys = false;
    QSizeF m_art;
    SkinCoverSlot m_coverSlot;
    QRegion m_artShape;  // what the artwork covers of the frame
    // The places the background's left-out region follows.
    struct HiddenKey {
        bool hides = false;
        QPoint frameAt;
        QRect tabBox;  // null while hidden
        bool landscapeTabs = false;
        QRect plaque;  // null while hidden
        bool operator==(const HiddenKey&) const = default;
    };
    QRegion hiddenRegion(const HiddenKey& key);
    HiddenKey m_hiddenKey;
    bool m_hiddenStale = true;
    QRegion m_hidden;
    int m_hiddenBuilds = 0;
    MysticBackground* m_background;
    KeptSubtree* m_kept;
    QWidget* m_headerPlaque;
    MysticFrame* m_frame;
    // The frame's shields and song menu, in the kept parts over the frame.
    QWidget* m_frameKeys;
    QWidget* m_shade;
    SkinPaintedButton* m_gif;
    SkinPaintedButton* m_picture;
    SkinPaintedButton* m_heart;
    QWidget* m_moreGlyph = nullptr;
    SongContextMenuWrapper* m_menu = nullptr;
    MysticPlaque* m_plaque;
    SkinText* m_title;
    QPointer<QWidget> m_artists;
    QWidget* m_progressPill;
    LoopableProgressBar* m_seek;
    SkinPaintedButton* m_shuffle;
    SkinPaintedButton* m_previous;
    SkinPaintedButton* m_play;
    SkinPaintedButton* m_next;
    SkinPaintedButton* m_repeat;
    SkinPaintedButton* m_volume;
    QWidget* m_sliderPill;
    SkinSlider* m_slider;
    QWidget* m_tabBox;
    QList<QAbstractButton*> m_tabs;
    QWidget* m_panelArea;
    SkinPanelHost* m_panels;
};
