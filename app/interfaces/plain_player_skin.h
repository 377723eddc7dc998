#pragma once
#include "reproductores/player_skin_data.h"

#include <QPointer>
#include <QToolButton>
#include <QVariantAnimation>
#include <QWidget>

class LoopableProgressBar;
class ProgressBar;
class QLabel;
class QSlider;
class QStackedWidget;

// The shuffle button of the skins: the icon turns once on a press and comes
// back 200 ms later; presses in between are ignored. It does not show
// whether shuffle is on.
class ShuffleOneShotButton : public QToolButton {
    Q_OBJECT
public:
    static constexpr int kBusyMs = 200;
    ShuffleOneShotButton(std::function<void()> onPressed, int size, QWidget* parent = nullptr);
    bool isBusy() const { return m_busy; }
    double turns() const { return m_turns; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void press();
    std::function<void()> m_onPressed;
    int m_size;
    double m_turns = 0;
    double m_shownTurns = 0;
    bool m_busy = false;
    QVariantAnimation m_spin;
};

// The one plain look of the full player until the drawn skins exist: it reads
// the record and nothing else. Cover, title and artists, the seek row with
// its waveform and the A-B loop, the transport with shuffle and repeat,
// favourite and volume, and the queue, history and lyrics panels as tabs
// (beside the player when landscape, in place of the cover otherwise).
class PlainPlayerSkin : public QWidget {
    Q_OBJECT
public:
    enum Tab { NowPlaying = 0, Queue = 1, History = 2, Lyrics = 3 };
    PlainPlayerSkin(const PlayerSkinData& data, bool landscape, QWidget* parent = nullptr);
    void setData(const PlayerSkinData& data, bool landscape);
    const PlayerSkinData& data() const { return m_data; }
    bool isLandscape() const { return m_landscape; }
    void showTab(int tab);
    int currentTab() const { return m_tab; }
    QWidget* panel() const { return m_panel; }

    QToolButton* closeButton() const { return m_close; }
    QToolButton* playButton() const { return m_play; }
    QToolButton* previousButton() const { return m_previous; }
    QToolButton* nextButton() const { return m_next; }
    ShuffleOneShotButton* shuffleButton() const { return m_shuffle; }
    QToolButton* repeatButton() const { return m_repeat; }
    QToolButton* favoriteButton() const { return m_favorite; }
    QToolButton* volumeButton() const { return m_volumeButton; }
    QSlider* volumeSlider() const { return m_volumeSlider; }
    // The seek row with the A-B loop, and the plain seek row inside it.
    LoopableProgressBar* loopBar() const { return m_progress; }
    ProgressBar* progressBar() const;
    QToolButton* tabButton(int tab) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void layoutParts();
    void refreshValues();
    PlayerSkinData m_data;
    bool m_landscape;
    int m_tab = NowPlaying;
    QString m_coverFor;
    QPointer<QWidget> m_cover;
    QPointer<QWidget> m_artists;
    QPointer<QWidget> m_panel;
    int m_coverSize = 0;
    QToolButton* m_close;
    QLabel* m_heading;
    QList<QToolButton*> m_tabs;
    QLabel* m_title;
    LoopableProgressBar* m_progress;
    ShuffleOneShotButton* m_shuffle;
    QToolButton* m_previous;
    QToolButton* m_play;
    QToolButton* m_next;
    QToolButton* m_repeat;
    QToolButton* m_favorite;
    QToolButton* m_volumeButton;
    QSlider* m_volumeSlider;
};
