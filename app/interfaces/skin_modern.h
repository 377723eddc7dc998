#pragma once
#include "interfaces/skin_kit.h"

class LoopableProgressBar;
class ShuffleOneShotButton;
class SongContextMenuWrapper;
class ModernTab;

// The default look: a centred cover with the song's texts, the seek bar and
// the transport row over a dark card with the queue, history and lyrics
// panels; in landscape the cover, texts and controls take the left side and
// the card the right. No background, no animation, no state beyond the
// card's tab (which starts again at "Siguiente" with each new card).
class ModernSkin : public SkinView {
    Q_OBJECT
public:
    struct PortraitMetrics {
        bool compact;
        double cover, titleSize, artistSize;
        int gap;
    };
    struct LandscapeMetrics {
        double cover, panelWidth, leftWidth;
    };
    static PortraitMetrics portraitMetrics(double height);
    static LandscapeMetrics landscapeMetrics(double width, double height);

    ModernSkin(const PlayerSkinData& data, bool isLandscape, QWidget* parent = nullptr);
    bool isLandscape() const { return flags().isLandscape; }

    void showTab(int panel) override;
    int currentTab() const override { return m_tab; }
    // A tab change slides the new panel in from the side of its tab
    // (180 ms, on the clock; at once while the clock stands).
    static constexpr int kSlideMs = 180;
    bool wantsClock() const override { return m_slideStart >= 0; }
    bool isSliding() const { return m_slideStart >= 0; }

    // Controls, for tests and the screenshots.
    SkinGlyphButton* playButton() const { return m_play; }
    SkinGlyphButton* previousButton() const { return m_previous; }
    SkinGlyphButton* nextButton() const { return m_next; }
    SkinGlyphButton* repeatButton() const { return m_repeat; }
    SkinGlyphButton* volumeButton() const { return m_volume; }
    SkinGlyphButton* favoriteButton() const { return m_heart; }
    SkinGlyphButton* gifButton() const { return m_gif; }
    SkinGlyphButton* pictureButton() const { return m_picture; }
    ShuffleOneShotButton* shuffleButton() const { return m_shuffle; }
    SkinSlider* volumeSlider() const { return m_slider; }
    LoopableProgressBar* loopBar() const { return m_seek; }
    SongContextMenuWrapper* songMenu() const { return m_menu; }
    SkinText* titleText() const { return m_title; }
    SkinText* albumText() const { return m_album; }
    QWidget* artistsLine() const { return m_artists; }
    QWidget* coverWidget() const { return m_cover; }
    QWidget* card() const { return m_card; }
    int coverEdge() const { return m_coverEdge; }

protected:
    void apply(const Changes& changes) override;
    void clockTicked() override;
    void resizeEvent(QResizeEvent*) override;

private:
    void _buildCoverStack(int edge);
    void _buildPortrait();
    void _buildLandscape();
    void _buildControls(bool compact);
    void buildCard();
    void songTexts();
    void relayout();
    void values();

    int m_tab = SkinPanelHost::Queue;
    int m_slideFrom = 0;
    qint64 m_slideStart = -1;
    void placeSlide(double offset);
    int m_coverEdge = 0;
    SkinCoverSlot m_coverSlot;
    QWidget* m_coverBox;
    QPointer<QWidget> m_cover;
    SkinGlyphButton* m_gif;
    SkinGlyphButton* m_picture;
    SkinGlyphButton* m_heart;
    SongContextMenuWrapper* m_menu = nullptr;
    SkinText* m_title;
    SkinText* m_album;
    QPointer<QWidget> m_artists;
    LoopableProgressBar* m_seek;
    ShuffleOneShotButton* m_shuffle = nullptr;
    int m_shuffleSize = 0;
    SkinGlyphButton* m_previous;
    SkinGlyphButton* m_play;
    SkinGlyphButton* m_next;
    SkinGlyphButton* m_repeat;
    SkinGlyphButton* m_volume;
    SkinSlider* m_slider;
    QPointer<QWidget> m_card;
    QList<ModernTab*> m_tabs;
    QPointer<QWidget> m_panelArea;
    QPointer<SkinPanelHost> m_panels;
    bool m_cardLandscape = false;
    bool m_compact = false;
    double m_transportScale = 0;
};
