#pragma once
#include "interfaces/skin_kit.h"

#include <QImage>

class LoopableProgressBar;
class SongContextMenuWrapper;
class SkinPaintedButton;
class CatBackground;
class CatCover;
class CatStatus;
class CatCard;
class KeptSubtree;

// The full player as a pastel cat café: a café picture under a pink-to-lilac
// wash, a wallpaper of paws and hearts, six translucent cat stickers that
// bob over it, rounded white cards, the cover framed like a cat's head with
// two ears, a pink play button that glows slowly while music plays, every
// text in the rounded Fredoka face. One phase from the host's clock (3.6 s
// each way) moves the stickers, the header status, the cover glow and the
// play button's glow.
class CatPawSkin : public SkinView {
    Q_OBJECT
public:
    static constexpr qint64 kCuteMs = 3600;
    static constexpr int kStickers = 6;

    // The pseudo-random source of the sticker layout: a multiply-with-carry
    // generator whose seeding and doubles follow the toolkit the layout was
    // first drawn with, so seed 12 gives the same six stickers everywhere.
    class Random {
    public:
        explicit Random(qint64 seed);
        double nextDouble();

    private:
        quint32 nextInt32();
        void nextState();
        quint64 m_lo = 0, m_hi = 0;
    };
    struct Sticker {
        int gif;
        double x, y, size, opacity, amplitude;
    };
    static QList<Sticker> makeStickers(Random& random);
    // The sticker's top at phase v in a window `height` high.
    static double stickerTop(const Sticker& s, double v, double height);
    static QString stickerPath(int gif);
    // A sticker's frames, each with the time its showing ends (summed
    // delays); one frame for a still picture, none when it is missing.
    struct StickerFrames {
        QList<QImage> images;
        QList<int> endsMs;
    };
    static StickerFrames readSticker(const QString& path);
    // The frame shown at `elapsedMs` of the skin's clock: the animation
    // loops on the clock, so with the clock standing (effects off) a
    // sticker keeps its frame.
    static int stickerFrame(const QList<int>& endsMs, qint64 elapsedMs);
    static QString backgroundPath();
    // Tests point the pictures at a folder that has none.
    static void setPictureFolderForTests(const QString& folder);
    // The bundled rounded face ("Fredoka"), registered on first use; empty
    // when it could not be loaded (the default face is used then).
    static QString fontFamily();
    static double portraitCover(double h, bool compact);
    static double landscapeCover(double h);
    static double landscapePanel(double w);
    // Paws and hearts of the light wallpaper for a box (centres).
    static QList<QPointF> wallpaperPaws(QSizeF box);
    static QList<QPointF> wallpaperHearts(QSizeF box);

    CatPawSkin(const PlayerSkinData& data, bool isShortScreen, bool isLandscape, QWidget* parent = nullptr);

    bool wantsClock() const override { return true; }
    // The stickers move by whole pixels, the fastest one a pixel in 48 ms;
    // they change frame every 150 ms, the status and the cover's glow step
    // every 150 and 225 ms. A tick of 45 ms moves a sticker at most a
    // pixel, so the fastest still steps about as often as at the frame
    // rate, and every other step shows on time to a tick, with a quarter
    // fewer wake-ups (fades still step at the frame rate).
    static constexpr int kStepMs = 45;
    int clockIntervalMs() const override { return kStepMs; }
    // How long a key's and a tab's look take to change.
    static constexpr int kKeyFadeMs = 140;
    static constexpr int kTabFadeMs = 180;
    // The header's status and pills.
    QList<QRect> chipKeepsOff() const override;
    bool chipOnLight() const override { return true; }
    void showTab(int panel) override;
    int currentTab() const override { return _selectedTab; }

    const QList<Sticker>& stickers() const { return _stickers; }
    int stickersShown() const;
    int stickerFrameCount(int sticker) const;
    int stickerFrameShown(int sticker) const;
    // How often the stickers asked for a repaint (moved or changed frame).
    int stickerRepaints() const;
    // How often a sticker's frame was scaled and faded into a picture, and
    // the café's pictures (wall, glow) drawn, all views.
    static int stickerPictures();
    static int cafeRenders();
    double cuteValue() const;
    bool compactLayout() const { return m_compact; }
    int coverSize() const { return m_cover; }
    QAbstractButton* control(const QString& name) const;
    SkinSlider* volumeSlider() const { return m_slider; }
    SongContextMenuWrapper* songMenu() const { return m_menu; }
    SkinText* titleText() const { return m_title; }
    SkinText* albumText() const { return m_album; }
    SkinText* statusText() const;
    QWidget* artistsLine() const { return m_artists; }
    QWidget* kawaiiPill() const { return m_kawaii; }
    QWidget* badge() const { return m_badge; }
    QWidget* cafePill() const { return m_popPill; }
    QWidget* sparkleIcon() const { return m_sparkle; }
    QWidget* coverWidget() const { return m_coverSlot.widget(); }
    double statusScale() const;
    double playGlow() const;
    int animatedPaints() const;
    // How often the header's status (one look per scale step) and the
    // cover block (one per glow level) were drawn, all views: the paused
    // steps copy them.
    static int movingLooksMade();
    // The still parts shown from kept pictures: under the header's status
    // and the cover (the cards they lie on), over them (the rest), and the
    // tab strip with its panel (over the play key's glow, as its card).
    KeptSubtree* keptUnder() const { return m_keptUnder; }
    KeptSubtree* keptOver() const { return m_keptOver; }
    KeptSubtree* keptPanel() const { return m_keptPanel; }

protected:
    void apply(const Changes& changes) override;
    void clockTicked() override { tick(); }
    void resizeEvent(QResizeEvent*) override;

private:
    void _buildPortrait();
    void _buildLandscape();
    int _buildNekoHeader(int left, int width, int top);
    void _buildCatPawCover(int size);
    int _buildSongInfo(int left, int width, int top, bool alignLeft);
    int _buildCatPawProgress(int left, int width, int top);
    int _buildCatPawControls(int left, int width, int top);
    void _buildCatPawTabPanel(const QRect& box);
    void relayout();
    void songTexts();
    void values();
    void tick();

    int _selectedTab = 0;
    QList<Sticker> _stickers;
    bool m_compact = false;
    int m_cover = 0;
    SkinCoverSlot m_coverSlot;
    CatBackground* m_background;
    // The places the stickers' left-out region was worked out for.
    QRect m_hiddenArt, m_hiddenPlate;
    QList<QRect> m_hiddenCards;
    bool m_hiddenStale = true;
    KeptSubtree* m_keptUnder;
    KeptSubtree* m_keptOver;
    KeptSubtree* m_keptPanel;
    // The cover's keys and song menu, in the kept parts over the cover.
    QWidget* m_coverKeys;
    CatCard* m_mainCard;
    CatCard* m_headerCard;
    QWidget* m_badge;
    QWidget* m_popPill;
    QWidget* m_kawaii;
    CatStatus* m_status;
    CatCover* m_coverBox;
    QWidget* m_gloss;
    SkinPaintedButton* m_gif;
    SkinPaintedButton* m_picture;
    SkinPaintedButton* m_heart;
    SongContextMenuWrapper* m_menu = nullptr;
    CatCard* m_infoCard;
    QWidget* m_sparkle;
    SkinText* m_title;
    SkinText* m_album;
    QWidget* m_artistPill;
    QPointer<QWidget> m_artists;
    CatCard* m_seekCard;
    LoopableProgressBar* m_seek;
    CatCard* m_controlsCard;
    SkinPaintedButton* m_shuffle;
    SkinPaintedButton* m_previous;
    SkinPaintedButton* m_play;
    SkinPaintedButton* m_next;
    SkinPaintedButton* m_repeat;
    SkinPaintedButton* m_volume;
    CatCard* m_sliderCard;
    SkinSlider* m_slider;
    CatCard* m_tabCard;
    QWidget* m_tabBar;
    QList<QAbstractButton*> m_tabs;
    QWidget* m_content;
    QWidget* m_panelArea;
    SkinPanelHost* m_panels;
};
