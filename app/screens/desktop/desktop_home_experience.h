#pragma once
#include "screens/desktop/desktop_home_rules.h"
#include "widgets/lyrics_panel_state.h"
#include "widgets/song.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QPainter;

class QAbstractButton;
class QLabel;
class VexaService;
class DesktopHomeSidebar;
class DesktopResultsPanel;
class DesktopPlayerPanel;
class DesktopRightUtilityPanel;
class DesktopEmbeddedPanel;

enum class DesktopRightTab { lyrics, queue };

// The tinted gradient under the desktop frame, drawn once per size and
// colour into a picture of its own, so the panels above repaint without
// recomputing it.
class DesktopBackground : public QWidget {
    Q_OBJECT
public:
    explicit DesktopBackground(QWidget* parent = nullptr);
    // Answers whether the look changed.
    bool setLook(QColor accentColor, bool vivid);
    QColor accentColor() const { return m_accent; }
    bool vivid() const { return m_vivid; }
    // Draws the gradient under `target` (painter coordinates), the
    // background's top-left corner being at `origin`.
    void paintPart(QPainter& p, const QRect& target, QPoint origin) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_accent;
    bool m_vivid = true;
};

// The whole content area of the full desktop mode: sidebar, centre panel
// (the results panel on the home section, else the section's screen),
// player panel and, when the window is large enough, the lyrics and queue
// panel. The shell hands it new inputs with setConfig; the loaded lists,
// the chip, the fold and the lyrics survive a change of section.
class DesktopHomeExperience : public QWidget {
    Q_OBJECT
public:
    struct Config {
        QString userId;
        QColor accentColor;
        int sectionIndex = 0;
        std::function<void(int)> onOpenSection;
        std::function<void(QString)> onOpenArtist;
        std::optional<QString> title;
        std::optional<QString> subtitle;
        QWidget* embeddedBody = nullptr;  // taken over
    };
    // The song identification page "Reconocer" opens (its screen replaces
    // this builder when it lands).
    static std::function<QWidget*(const QString& userId)>& identifyScreenBuilder();
    // Where the frame's lyrics come from (tests hand in their own).
    static std::function<LyricsPanelHooks()>& lyricsHooksFactory();

    explicit DesktopHomeExperience(Config config, QWidget* parent = nullptr);
    ~DesktopHomeExperience() override;
    void setConfig(Config config);
    const Config& config() const { return m_config; }
    QWidget* embeddedBody() const { return m_body; }
    // The sidebar entry of a section (0 to 6).
    QAbstractButton* sectionButton(int index) const;
    // The results panel's search field.
    QAbstractButton* searchBox() const;
    QString shownTitle() const;
    QString shownSubtitle() const;
    QColor accent() const;

    // ---- shared state ------------------------------------------------------
    std::shared_ptr<VexaService> _service;
    SongList _mostPlayed, _recents, _recommended, _randomSongs;
    QString _selectedReasonKey = QStringLiteral("all");
    QString _username;
    QString _avatarUrl;
    bool _sidebarCollapsed = false;
    DesktopRightTab _rightTab = DesktopRightTab::lyrics;
    LyricsPanelState* lyrics() const { return m_lyrics; }
    desktop_home::HomeLists lists() const { return {_mostPlayed, _recents, _recommended, _randomSongs}; }
    // After a change of the shared state: every panel follows.
    void notifyStateChanged();

    bool _isHomeSection() const { return m_config.sectionIndex == 0 && !m_body; }
    desktop_home::LayoutMetrics layoutMetrics() const { return desktop_home::layoutFor(width(), height()); }
    bool reducedEffects() const;
    // The sidebar's fold has reached its width (no animation moves the
    // panels beside it).
    bool sidebarSettled() const { return m_sidebarAnim.state() != QAbstractAnimation::Running; }

    // ---- operations --------------------------------------------------------
    // Starts the six loads (once; later calls do nothing).
    void _loadInitialData();
    // Plays `song` with `list` as the queue (the one song when it is empty).
    QCoro::Task<void> _playSong(SongPtr song, SongList list, std::optional<bool> radioMode = std::nullopt);
    void openIdentify();
    // The community inbox ("Tu comunidad") and the yearly review, reached
    // from the account menu (the phone home has them in its header).
    void openMessaging();
    QCoro::Task<void> openYearReview();
    void toggleSidebar();
    void setRightTab(DesktopRightTab tab);
    // The lyrics and queue content in a dialog (tight windows).
    void _openRightUtilityDialog();
    void signOutFromMenu();

    // Song maps turn into songs here; tests may swap the order shuffle.
    static std::function<void(SongList&)>& randomOrder();

    // ---- parts ---------------------------------------------------------------
    DesktopBackground* background() const { return m_background; }
    DesktopHomeSidebar* sidebar() const { return m_sidebar; }
    DesktopResultsPanel* resultsPanel() const { return m_results; }
    DesktopEmbeddedPanel* embeddedPanel() const { return m_embedded; }
    DesktopPlayerPanel* playerPanel() const { return m_player; }
    DesktopRightUtilityPanel* rightPanel() const { return m_right; }
    int loadsFinished() const { return m_loadsFinished; }

    // Widgets that change many times a second (the waveform, the time
    // labels, the lyrics) paint opaquely over a copy of what the frame draws
    // under them, so their parents are not repainted with them. Whether the
    // frame knows all that lies under `w` (only its background, the glass of
    // its panels and containers that draw nothing), and painting it in `w`'s
    // coordinates over `rect`.
    bool canPaintBehind(const QWidget* w) const;
    bool paintBehind(QPainter& p, const QWidget* w, const QRect& rect) const;

    static constexpr int kRecentsLimit = 24;
    // Recents, random and recommended start this long after the other
    // three, so the first answers are not queued behind them.
    static constexpr int kRecentsDelayMs = 120;
    static constexpr int kRandomDelayMs = 220;
    static constexpr int kRecommendedDelayMs = 320;
    // The single-shot timer that starts a waiting load ("recents", "random"
    // or "recommended"); null for any other name.
    const QTimer* staggerTimer(const QString& which) const;
    static constexpr int kRandomFetch = 120;
    static constexpr int kRandomKept = 32;

Q_SIGNALS:
    void stateChanged();
    void layoutChanged();
    void loadFinished(const QString& which);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();
    void applySidebarWidth(int width);
    void loadFinishedFor(const QString& which);
    QCoro::Task<void> loadUsername();
    QCoro::Task<void> loadAvatar();
    QCoro::Task<void> loadMostPlayed();
    QCoro::Task<void> loadRecents();
    QCoro::Task<void> loadRandom();
    QCoro::Task<void> loadRecommended();

    Config m_config;
    QPointer<QWidget> m_body;
    DesktopBackground* m_background;
    DesktopHomeSidebar* m_sidebar;
    DesktopResultsPanel* m_results;
    DesktopEmbeddedPanel* m_embedded;
    DesktopPlayerPanel* m_player;
    DesktopRightUtilityPanel* m_right;
    LyricsPanelState* m_lyrics;
    QVariantAnimation m_sidebarAnim;
    int m_sidebarShownWidth = -1;
    bool m_loadsStarted = false;
    QTimer m_recentsDelay;
    QTimer m_randomDelay;
    QTimer m_recommendedDelay;
    int m_loadsFinished = 0;
};
