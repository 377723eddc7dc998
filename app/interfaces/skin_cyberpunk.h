#pragma once
#include "interfaces/skin_kit.h"
#include "interfaces/skin_paint.h"

class LoopableProgressBar;
class CyberHeader;
class CyberCoverGlow;
class CyberPanel;
class CyberTab;
class CyberBoot;

// The full player as a spare neon terminal on near-black: a header bar with
// a yellow bolt and the title in cyan, a square cover glowing in pulsing
// cyan, the title and artist, the seek bar (portrait only), three plain
// keys and upper-case tabs over the three panels. Each opening plays a
// boot: a black screen with a pulsing bolt and "INITIALIZING SYSTEM..."
// fades out while the player fades in; taps reach the player throughout.
// With effects off the clock stands and the player shows at once.
class CyberpunkSkin : public SkinView {
    Q_OBJECT
public:
    static constexpr qint64 kBootMs = 1200;
    static constexpr qint64 kPulseMs = 900;
    static constexpr int kHeaderHeight = 40;
    static constexpr int kCover = 180;
    static constexpr int kPanelWidth = 400;

    // The pulse (0 → 1 → 0 every 1.8 s) at `ms` after the start.
    static double pulseAt(qint64 ms);
    // The boot overlay shows while b is at most 0.95.
    static bool overlayShown(double b) { return b <= 0.95; }
    static double boltSize(double pulse) { return 60 + 10 * pulse; }

    CyberpunkSkin(const PlayerSkinData& data, bool isLandscape, QWidget* parent = nullptr);

    bool wantsClock() const override { return true; }
    // After the boot only the cover's glow moves, to the next of its
    // sixteen levels every 60 ms: the clock wakes no more often than that.
    static constexpr int kGlowStepMs = 900 / 15;
    int clockIntervalMs() const override { return m_boot.done() ? kGlowStepMs : SkinClock::kFrameMs; }
    void showTab(int panel) override;
    int currentTab() const override { return _selectedTab; }
    SkinPanelHost* panels() const { return m_panels; }

    double bootValue() const { return m_boot.value(m_clock); }
    double pulseValue() const;
    bool overlayVisible() const;
    QAbstractButton* control(const QString& name) const;
    LoopableProgressBar* seekBar() const { return m_seek; }
    SkinText* titleText() const { return m_title; }
    SkinText* artistText() const { return m_artist; }
    QWidget* coverBox() const;
    int glowPaints() const;
    // The cover glow's box lies kGlowPad around the cover's; its soft glow
    // reaches kGlowReach of that (the blur of 14 and a pixel of smoothing).
    static constexpr int kGlowPad = 24;
    static constexpr int kGlowReach = 15;

protected:
    void apply(const Changes& changes) override;
    void clockTicked() override;
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    void relayout();
    void _portrait();
    void _landscape();
    int _song(int left, int top, int width);
    void _panel(QRect box);
    void texts();
    void values();

    int _selectedTab = 0;
    SkinBootSequence m_boot{kBootMs};
    SkinCoverSlot m_coverSlot;
    QPixmap m_bg;
    CyberHeader* m_header;
    CyberCoverGlow* m_glow;
    QPointer<QWidget> m_cover;
    SkinText* m_title;
    SkinText* m_artist;
    LoopableProgressBar* m_seek;
    SkinGlyphButton* m_previous;
    SkinGlyphButton* m_play;
    SkinGlyphButton* m_next;
    CyberPanel* m_panelBox;
    QList<CyberTab*> m_tabs;
    QWidget* m_panelArea;
    SkinPanelHost* m_panels;
    CyberBoot* m_overlay;
};
