#pragma once
#include "interfaces/player_skins.h"
#include "widgets/song.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QTimer>
#include <QImage>
#include <QWidget>
#include <functional>

class DesktopWindowManager;
class LyricsPanelState;
class QLabel;
class QSlider;
class QToolButton;
class SongListModel;

// The app's one main window turned into a small player that stays above the
// others: a route over the whole window whose content is this player, while
// the window itself is reshaped to the glass look (350 x 120, bottom right)
// or the taskbar look (560 x 56, bottom centre). The panel under it (queue
// and lyrics) makes the window 180 px higher. Everything shown comes from
// the playback controller.
class MiniPlayerWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kActiveKey = "desktop_mini_player_active";
    static constexpr const char* kSkinKey = "mini_player_skin";
    static constexpr const char* kVolumeKey = "player_volume";
    static constexpr int kVolumeSaveMs = 450;
    static constexpr int kPanelHeight = 180;

    explicit MiniPlayerWindow(std::function<void(SongPtr)> onToggleFavorite, QWidget* parent = nullptr);
    ~MiniPlayerWindow() override;

    // Stores the flag, then pushes the mode over `context`'s navigator and
    // waits until it is left.
    static QCoro::Task<void> open(QPointer<QWidget> context, std::function<void(SongPtr)> onToggleFavorite);
    static QSize baseSize(MiniSkin skin) { return skin == MiniSkin::taskbar ? QSize(560, 56) : QSize(350, 120); }

    MiniSkin skin() const { return m_skin; }
    bool panelOpen() const { return m_panelOpen; }
    int panelTab() const { return m_panelTab; }
    double volume() const { return m_volume; }

    QCoro::Task<void> _applySkinWindowShape(MiniSkin skin);
    QCoro::Task<void> _restoreWindow();
    QCoro::Task<void> _closeApplication();
    QCoro::Task<void> _switchSkin();
    QCoro::Task<void> _togglePanel(int tab);
    QCoro::Task<void> _closePanel();
    void _applyVolume(double value);

    QToolButton* button(const QString& name) const;
    // Where the progress line is drawn, in this widget's coordinates.
    QRect progressRect() const { return m_progressRect; }
    // The current song is in the favourites list (by id).
    static bool isFavourite(const SongPtr& song);

Q_SIGNALS:
    void rebuilt();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    std::shared_ptr<DesktopWindowManager> windows() const;
    QCoro::Task<void> _initWindow();
    QCoro::Task<void> _loadSkin();
    void _saveVolume();
    void rebuild();
    void layoutParts();
    static void layoutPanel(MiniPlayerWindow* self, QSize base, int w);
    void loadBackground(const QString& source);
    double progress() const;

    std::function<void(SongPtr)> m_onToggleFavorite;
    double m_volume = 1.0;
    QTimer m_volumeSave;
    bool m_volumePending = false;
    bool m_showVolumeSlider = false;
    bool m_panelOpen = false;
    int m_panelTab = 0;
    MiniSkin m_skin = MiniSkin::glass;
    QPoint m_pressAt;
    bool m_pressed = false;

    QWidget* m_cover;
    QWidget* m_taskCover;
    QLabel* m_title;
    QLabel* m_artist;
    QLabel* m_empty;
    QRect m_progressRect;
    QString m_bgSource;
    QImage m_bgImage;
    // The background as drawn (grey for the glass style, blurred under
    // glass or the strip), made again only when one of its inputs changes:
    // the window repaints with every position update.
    struct ShownBackground {
        qint64 image = 0;
        bool grey = false;
        bool blur = false;
        QImage picture;
    };
    ShownBackground m_bgShown;
    const QImage& shownBackground(bool grey, bool blur);
    bool m_followsLook = false;
public:
    // Whether the style's content is laid over the blurred backdrop now.
    bool backdropBlurred() const;
private:
    int m_bgGeneration = 0;
    QSlider* m_slider;
    QHash<QString, QToolButton*> m_buttons;
    QWidget* m_panel;
    QToolButton* m_tabQueue;
    QToolButton* m_tabLyrics;
    QToolButton* m_fold;
    class QListView* m_queue;
    SongListModel* m_queueModel;
    class SyncedLyricsView* m_lyricsView;
    LyricsPanelState* m_lyrics;
};
