#pragma once
#include "interfaces/player_skins.h"
#include "reproductores/player_skin_data.h"
#include "widgets/repeat_mode.h"
#include "widgets/song.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>
#include <optional>

class AudioQualityBadge;
class LyricsPanelState;
class RadioFeedbackButtons;
class FullPlayerPage;
class SkinClock;

// The full-window now-playing screen over the phone-style shell. It keeps no
// playback state of its own: the shell hands it every value and callback and
// new values with setConfig (at least at the position rate). Around the skin
// it shows (chosen by "player_skin", read once per opening) it lays the
// backdrop, the optional glass card, the quality badge and the radio thumbs,
// and it owns the volume shown by the skin (applied at once, stored after a
// delay), the swipe-down close, and the queue, history and lyrics panels.
class FullPlayer : public QWidget {
    Q_OBJECT
public:
    struct Config {
        SongPtr currentSong;
        SongList queue;
        std::function<void()> onClose;
        std::function<void()> onPlayPause, onNext, onPrevious, onShuffle, onRepeat;
        std::function<void()> onToggleFavorite;
        bool isPlaying = false;
        bool isShuffle = false;
        RepeatMode repeatMode = RepeatMode::none;
        bool isFavorite = false;
        qint64 position = 0;  // ms
        qint64 duration = 0;  // ms
        std::function<void(qint64)> onSeek;
        std::function<void(SongPtr)> onSongTap;
        QString userId;
    };
    static constexpr const char* kSkinKey = "player_skin";
    static constexpr const char* kVolumeKey = "player_volume";
    static constexpr int kVolumeSaveMs = 450;
    static constexpr int kCloseDelayMs = 220;
    static constexpr qint64 kHistoryStaleMs = 300 * 1000;
    static constexpr int kHistoryLimit = 50;

    explicit FullPlayer(Config config, QWidget* parent = nullptr);
    ~FullPlayer() override;
    void setConfig(Config config);
    const Config& config() const { return m_config; }

    // Skin and the record the skin was handed at the last build.
    PlayerSkin skin() const { return m_skin; }
    bool skinRead() const { return m_skinRead; }
    const PlayerSkinData& skinData() const { return m_data; }
    QWidget* skinView() const;
    // The animation clock the skins read (running only with effects on).
    SkinClock* skinClock() const { return m_clock; }
    bool hasGlassCard() const;
    AudioQualityBadge* qualityBadge() const;
    RadioFeedbackButtons* radioButtons() const;

    // Volume: applied at once to the controller, stored 450 ms after the
    // last change (and at once when the screen closes before that).
    double volume() const { return m_volume; }
    bool volumeSliderVisible() const { return m_showVolumeSlider; }
    void _applyVolume(double value);

    // Swipe-down: the page follows the finger and closes on a fast flick
    // down or past 22 % of the height or 200 px.
    static bool closesAt(double offset, double velocity, double height);
    double dragOffset() const { return m_dragOffset; }
    bool isDragging() const { return m_dragging; }
    void _handleDragUpdate(double deltaY);
    void _handleDragEnd(double velocityY);

    // Queue and history panels.
    const SongList& queueCopy() const { return m_queueCopy; }
    bool isOrdering() const { return m_ordering; }
    const std::optional<SongList>& history() const { return m_history; }
    int _currentSongIndex() const;
    // Moves a row of the order view (drop position counted before the lift).
    void moveQueueRow(int from, int to);
    QCoro::Task<void> _toggleQueueReorder();
    QCoro::Task<void> _loadHistorial(bool forceRefresh = false);
    LyricsPanelState* lyricsState() const { return m_lyrics; }

    // Builders handed to the skin (each answers a new parentless widget).
    QWidget* _buildCover(double size);
    QWidget* _buildClickableArtists(const QStringList& artists, const TextStyle& style);
    QWidget* _buildQueueListView();
    QWidget* buildHistorialList();
    QWidget* buildLyricsTab();

    // Pushes the artist's page on the navigator of `context` (a close action
    // pops it again).
    static void openArtistPage(QWidget* context, const QString& name);
    static QColor _repeatColor(RepeatMode mode);
    static QString _repeatIcon(RepeatMode mode);
    static QString orderFailedMessage() { return QStringLiteral("No se pudo guardar el orden de reproducción."); }

Q_SIGNALS:
    void rebuilt();
    void skinChosen(PlayerSkin skin);
    // The queue copy, the order mode, the history or the current song moved.
    void panelsChanged();
    void followCurrentRequested();
    void historyLoaded();
    void reorderFinished(bool ok);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QCoro::Task<void> _loadSkin();
    void _initVolume();
    void _saveVolume();
    void rebuild();
    PlayerSkinData buildData();
    void placePage();
    void placeBadge();
    void scheduleFollow();

    Config m_config;
    PlayerSkin m_skin = PlayerSkin::modern;
    bool m_skinRead = false;
    double m_volume = 1.0;
    bool m_showVolumeSlider = false;
    std::optional<QString> m_gifUrl;
    double m_dragOffset = 0;
    bool m_dragging = false;
    QTimer m_volumeSave;
    double m_pendingVolume = -1;
    QVariantAnimation m_offsetAnim;
    double m_shownOffset = 0;
    // Pointer drag on the page.
    bool m_pointerDown = false;
    double m_lastY = 0;
    QElapsedTimer m_dragClock;
    double m_velocity = 0;

    SongList m_queueCopy;
    bool m_ordering = false;
    std::optional<SongList> m_history;
    std::optional<qint64> m_historyLoadedAt;
    QTimer m_followTimer;
    QString m_lastSongId;
    QStringList m_lastQueueIds;

    PlayerSkinData m_data;
    PlayerSkin m_viewMember = PlayerSkin::modern;
    SkinClock* m_clock = nullptr;
    FullPlayerPage* m_page;
    LyricsPanelState* m_lyrics;
};
