#pragma once
#include "interfaces/skin_kit.h"
#include "interfaces/skin_paint.h"

#include <QImage>

class LoopableProgressBar;
class ShuffleOneShotButton;
class W7Button;
class W7Desktop;
class W7Window;
class W7PlayerBody;
class W7ExplorerBody;
class W7BootLayer;
class W7Times;
class W7NowPlaying;

// The full player as the glass desktop of an older operating system: a
// wallpaper with a taskbar, a frosted media-player window (cover, texts,
// seek bar, round glass keys) and an explorer-like library window whose
// sidebar, or tab strip when compact, picks the queue, history or lyrics
// panel. Each opening plays a short boot: a black screen with the four-pane
// logo fades away while both windows fade in, grow and slide into place.
// The boot runs on the host's clock; with effects off the clock stands, so
// the skin shows the boot's end at once (the windows usable, no boot layer).
// Frosted glass blurs the static wallpaper, done once per size.
class Win7Skin : public SkinView {
    Q_OBJECT
public:
    static constexpr qint64 kBootMs = 1450;
    static constexpr qint64 kPulseMs = 1200;
    static constexpr int kTaskbarHeight = 42;
    static constexpr int kTitleBarHeight = 31;
    static constexpr int kSidebarWidth = 158;
    // A sidebar entry's box changes between its looks over this time.
    static constexpr int kItemFadeMs = 130;

    // The start-up sequence at t (0..1 over 1450 ms).
    struct Boot {
        double bootOpacity = 0, desktopOpacity = 1, windowScale = 1;
        QPointF playerSlide, librarySlide;  // fractions of the window's own size
    };
    static Boot bootAt(double t);
    // The whole view's decisions for an area W x H.
    struct Layout {
        bool compact = false, landscape = false;
        bool playerCompact = false;  // the player body's compact flag
        QRect player, library;
    };
    static Layout layoutFor(QSize area, bool isShortScreen);
    // The player body: wide layout, and its cover edge, for a body w x h.
    static bool wideBody(double w, double h, bool compact) { return !compact && w > 1.1 * h; }
    static double coverEdge(double h, bool compact, bool wide);
    static double titleSize(const QString& title, bool compact);
    static QString formatTime(qint64 ms);
    static QString statusCount(int songs);
    static QString repeatTip(RepeatMode mode);
    // Where the wallpaper picture is read from (tests point it elsewhere).
    static void setWallpaperForTests(const QString& path);

    Win7Skin(const PlayerSkinData& data, bool isShortScreen, QWidget* parent = nullptr);

    // The clock is wanted only while the boot still plays.
    bool wantsClock() const override { return !m_boot.done(); }
    // Both windows' caption buttons and titles.
    QList<QRect> chipKeepsOff() const override;
    void showTab(int panel) override;
    int currentTab() const override { return _selectedTab; }
    SkinPanelHost* panels() const { return m_panels; }

    // The boot's value now (1 once it ended or while the clock stands).
    double bootValue() const { return m_boot.value(m_clock); }
    bool bootDone() const { return m_boot.done(); }
    bool bootLayerShown() const;
    const Layout& layout() const { return m_layout; }
    bool wideBodyShown() const { return m_wide; }
    int shownCoverEdge() const { return m_coverEdge; }
    QAbstractButton* control(const QString& name) const;
    // Sidebar item (not compact) or tab (compact) of `panel`.
    QAbstractButton* navButton(int panel, bool compactStrip) const;
    QList<QAbstractButton*> inertControls() const;
    SkinText* titleText() const { return m_title; }
    SkinText* artistText() const { return m_artistText; }
    SkinText* albumText() const { return m_album; }
    QWidget* artistsLine() const { return m_artists; }
    QString statusLeft() const;
    QString statusRight() const;
    QString timeLeft() const;
    QString timeRight() const;
    QWidget* playerWindow() const;
    QWidget* libraryWindow() const;
    SkinSlider* volumeSlider() const { return m_slider; }
    int bootPaints() const;
    // Whether the desktop drew the fallback gradient (no wallpaper picture).
    bool wallpaperFallback() const;

protected:
    void apply(const Changes& changes) override;
    void clockTicked() override;
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    void relayout();
    void _buildPortrait();
    void _buildLandscape();
    void _buildWmpContent(bool compact);
    void _buildAlbumFrame(int edge, QPoint at);
    int _buildSongInfo(bool centred, bool compact, int left, int top, int width);
    void _buildExplorerContent(bool compact);
    void songTexts();
    void values();
    void bootStep();
    void drawnStill();

    int _selectedTab = 0;
    Layout m_layout;
    bool m_wide = false;
    int m_coverEdge = 0;
    SkinBootSequence m_boot{kBootMs};
    SkinCoverSlot m_coverSlot;

    W7Desktop* m_desktop;
    W7Window* m_playerWin;
    W7Window* m_libraryWin;
    W7PlayerBody* m_playerBody;
    W7ExplorerBody* m_explorer;
    W7BootLayer* m_bootLayer;
    QWidget* m_frame;
    QWidget* m_gloss;
    QPointer<QWidget> m_cover;
    W7Button* m_gif;
    W7Button* m_picture;
    W7Button* m_heart;
    SkinText* m_title;
    SkinText* m_artistText;
    SkinText* m_album;
    QPointer<QWidget> m_artists;
    W7NowPlaying* m_nowPlaying;
    LoopableProgressBar* m_seek;
    W7Times* m_times;
    W7Button* m_previous;
    W7Button* m_play;
    W7Button* m_next;
    QWidget* m_divider;
    ShuffleOneShotButton* m_shuffle;
    W7Button* m_repeat;
    W7Button* m_volume;
    SkinSlider* m_slider;
    QList<W7Button*> m_sidebar;  // Cola, Historial, Letra
    QList<W7Button*> m_tabs;
    QWidget* m_listArea;
    SkinPanelHost* m_panels;
};
