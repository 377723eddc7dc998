#pragma once
#include "screens/desktop/desktop_home_experience.h"
#include "widgets/karaoke_lyric_text.h"
#include "widgets/now_playing_controls.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QListView>
#include <QPointer>
#include <QScrollArea>
#include <QStyledItemDelegate>
#include <QVariantAnimation>
#include <QWidget>

class QLabel;
class QPushButton;
class QSlider;
class QToolButton;
class AudioQualityBadge;
class CachedImage;
class DesktopWaveformProgress;
class InstrumentalLyricIndicator;
class RadioFeedbackButtons;
class SongArtwork;
class SongCoverThumbnails;
class SongListModel;
class SongListMenus;
class SongContextMenuWrapper;

// The surface of every panel of the frame: a translucent dark fill tinted
// with 4.5 % of the accent, a faint light border and rounded corners.
// Children are laid out by the panel inside its padding.
class HomeGlassPanel : public QWidget {
    Q_OBJECT
public:
    HomeGlassPanel(DesktopHomeExperience* home, QWidget* parent = nullptr, int radius = 28,
                   QMargins padding = {18, 18, 18, 18});
    DesktopHomeExperience* home() const { return m_home; }
    void setRadius(int r) { m_radius = r; update(); }
    void setPadding(QMargins m) { m_padding = m; }
    QMargins padding() const { return m_padding; }
    QRect inner() const { return rect().marginsRemoved(m_padding); }
    QColor fillColor() const;
    // Draws the surface under `target` (painter coordinates), the panel's
    // top-left corner being at `at`: a part away from the corners and the
    // edge is one plain fill, so a repaint under a small child stays cheap
    // without a picture of the panel kept resident.
    void paintSurface(QPainter& p, const QRect& target, QPoint at) const;
    // Whether `part` (panel coordinates) lies where the surface is its fill
    // colour alone.
    bool isPlainFill(const QRect& part) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    QPointer<DesktopHomeExperience> m_home;
    int m_radius;
    QMargins m_padding;

};

// A painted song list on a panel: transparent, pixel scrolling, no
// selection, a thin scroll bar.
QListView* homeSongList(const QString& name, QWidget* parent);

// A text centred in grey, for every empty list.
QLabel* homeEmptyState(const QString& text, QWidget* parent);

// A painted push target used for the sidebar entries, chips, tabs and round
// controls; its look is the caller's paint function. The highlight animates
// over 180 ms.
class HomeButton : public QAbstractButton {
    Q_OBJECT
public:
    using Painter = std::function<void(QPainter&, const HomeButton&)>;
    explicit HomeButton(Painter painter, QWidget* parent = nullptr);
    void setPainter(Painter p) { m_painter = std::move(p); update(); }
    bool hovered() const { return m_hover; }
    double highlight() const { return m_highlight; }
    void setHighlighted(bool on, bool animate = true);
    bool highlighted() const { return m_target; }
    QSize sizeHint() const override { return m_hint; }
    void setSizeHint(QSize s) { m_hint = s; updateGeometry(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    Painter m_painter;
    bool m_hover = false;
    bool m_target = false;
    double m_highlight = 0;
    QVariantAnimation m_anim;
    QSize m_hint{40, 40};
};

// A round icon control (44 by default): accent tint and icon when active,
// a faint fill and a light icon otherwise.
HomeButton* homeControlIcon(const QString& icon, const QString& tooltip, DesktopHomeExperience* home, QWidget* parent,
                            int side = 44, int iconSize = 22);
void setControlIcon(HomeButton* b, const QString& icon, bool active);

// The 40-point profile picture: a web address through the artwork cache, a
// local file of the client's own folders, else the initial on an accent tint.
class ProfileAvatar : public QWidget {
    Q_OBJECT
public:
    explicit ProfileAvatar(QWidget* parent = nullptr);
    void setSource(const QString& avatarUrl, const QString& initial, const QColor& accent);
    bool showsImage() const;
    QString loadedSource() const { return m_source; }
    QString initial() const { return m_initial; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QString m_source;
    QString m_initial;
    QColor m_accent;
    QImage m_local;
    CachedImage* m_web;
};

// ---- sidebar ---------------------------------------------------------------

class DesktopHomeSidebar : public HomeGlassPanel {
    Q_OBJECT
public:
    explicit DesktopHomeSidebar(DesktopHomeExperience* home, QWidget* parent = nullptr);
    void refresh();
    // Entry by section number (0..6); "Reconocer" is identifyButton().
    HomeButton* sectionButton(int section) const;
    HomeButton* identifyButton() const { return m_identify; }
    HomeButton* foldButton() const { return m_fold; }
    HomeButton* accountCard() const { return m_account; }
    QLabel* greetingLabel() const { return m_greeting; }
    ProfileAvatar* avatar() const { return m_avatar; }
    bool collapsed() const;
    // Shows the account menu and answers the chosen value (empty: dismissed).
    QCoro::Task<QString> openAccountMenu();

protected:
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layoutChildren();
    QScrollArea* m_entriesArea;    // scrolls the entries in a short window
    QList<HomeButton*> m_entries;  // sidebar order, 8 entries
    HomeButton* m_identify;
    HomeButton* m_fold;
    HomeButton* m_account;
    QLabel* m_logo;
    QLabel* m_greeting;
    ProfileAvatar* m_avatar;
};

// ---- centre ------------------------------------------------------------------

// A section's own screen in the centre: the header (title, subtitle, search)
// and the screen, told the panel's own size as its window size.
class DesktopEmbeddedPanel : public HomeGlassPanel {
    Q_OBJECT
public:
    explicit DesktopEmbeddedPanel(DesktopHomeExperience* home, QWidget* parent = nullptr);
    void setBody(QWidget* body);
    void refresh();
    QWidget* bodyHost() const { return m_host; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* subtitleLabel() const { return m_subtitle; }
    QAbstractButton* searchButton() const { return m_search; }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    QLabel* m_title;
    QLabel* m_subtitle;
    HomeButton* m_search;
    QWidget* m_host;
    QPointer<QWidget> m_body;
};

class ResultRowDelegate;

class DesktopResultsPanel : public HomeGlassPanel {
    Q_OBJECT
public:
    explicit DesktopResultsPanel(DesktopHomeExperience* home, QWidget* parent = nullptr);
    void refresh();
    HomeButton* searchField() const { return m_search; }
    HomeButton* micButton() const { return m_mic; }
    QPushButton* radioButton() const { return m_radio; }
    QPushButton* surpriseButton() const { return m_surprise; }
    QList<HomeButton*> chips() const { return m_chips; }
    QList<desktop_home::ReasonFilter> shownChips() const { return m_filters; }
    QListView* songList() const { return m_list; }
    SongListModel* songModel() const { return m_model; }
    QLabel* countLabel() const { return m_count; }
    QLabel* emptyLabel() const { return m_empty; }

    QCoro::Task<SongList> _loadRadioQueueWithDialog(QString firstMessage, QString title, bool surprise = false);
    QCoro::Task<void> _playRandomTotal();
    QCoro::Task<void> _playSurprise();
    // The row's own tap: plays within the shown list.
    void playRow(int row);

    static QStringList radioMessages();
    static QStringList surpriseMessages();

protected:
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layoutChildren();
    void rebuildChips();
    QPoint m_clickAt;
    HomeButton* m_search;
    HomeButton* m_mic;
    QLabel* m_heading;
    QPushButton* m_radio;
    QPushButton* m_surprise;
    QWidget* m_chipBox;
    QList<HomeButton*> m_chips;
    QList<desktop_home::ReasonFilter> m_filters;
    QLabel* m_section;
    QLabel* m_count;
    QLabel* m_empty;
    QListView* m_list;
    SongListModel* m_model;
    ResultRowDelegate* m_delegate;
    SongListMenus* m_menus;
    int m_chipsHeight = 0;
};

// ---- player ------------------------------------------------------------------

// A song's cover that cross-fades from the old cover to the new one over
// 520 ms; at once with reduced effects.
class CrossFadeCover : public QWidget {
    Q_OBJECT
public:
    explicit CrossFadeCover(QWidget* parent = nullptr);
    void setSong(SongPtr song, int side, int radius, bool animate);
    SongArtwork* artwork() const { return m_art; }
    // The side the layout wants at most, and the side it is shown at.
    int side() const { return m_side; }
    void fit(int side);
    bool fading() const { return m_anim.state() == QAbstractAnimation::Running; }
    static constexpr int kFadeMs = 520;

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void renderAt(int side);
    SongArtwork* m_art = nullptr;
    QLabel* m_old;
    QString m_songId;
    SongPtr m_song;
    int m_side = 0;
    int m_shownSide = 0;
    int m_radius = 0;
    QVariantAnimation m_anim;
};

class DesktopPlayerPanel : public HomeGlassPanel {
    Q_OBJECT
public:
    explicit DesktopPlayerPanel(DesktopHomeExperience* home, QWidget* parent = nullptr);
    void refresh();
    SongPtr shownSong() const { return m_shown; }
    bool compact() const { return m_compact; }
    // Whether the play button shows the pause icon.
    bool showsPause() const { return m_showsPause; }
    // The shown song is still loading: the play button says so.
    bool showsLoading() const { return m_showsLoading; }

    QLabel* emptyLabel() const { return m_empty; }
    QLabel* titleLabel() const { return m_title; }
    QWidget* artistLine() const { return m_artists; }
    QList<QAbstractButton*> artistLinks() const { return m_artistLinks; }
    AudioQualityBadge* badge() const { return m_badge; }
    DesktopWaveformProgress* progress() const { return m_progress; }
    QLabel* positionLabel() const { return m_pos; }
    QLabel* durationLabel() const { return m_dur; }
    HomeButton* playButton() const { return m_play; }
    HomeButton* shuffleButton() const { return m_shuffle; }
    HomeButton* previousButton() const { return m_prev; }
    HomeButton* nextButton() const { return m_next; }
    HomeButton* repeatButton() const { return m_repeat; }
    HomeButton* lyricsDialogButton() const { return m_openLyrics; }
    HomeButton* miniPlayerButton() const { return m_mini; }
    HomeButton* favoriteButton() const { return m_heart; }
    QSlider* volumeSlider() const { return m_volume; }
    CrossFadeCover* cover() const { return m_cover; }
    int fullBuilds() const { return m_builds; }

    QCoro::Task<void> onPlayPressed();
    // Completes once the new state was published; answers the new state.
    QCoro::Task<bool> _toggleFavorite(SongPtr song);

    // Opens the mini player window with the panel's favourite action (the
    // real window unless a test replaces it); unset hides the button.
    static std::function<void(QWidget* context, std::function<QCoro::Task<bool>(SongPtr)> toggleFavorite)>&
    miniPlayerOpener();

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void orderForTab();
    void build(const PlaybackSnapshot& snapshot);
    void rebuildArtists();
    void updateProgress();
    void updateVolume();
    void layoutChildren();
    PlaybackBuilder* m_builder;
    SongPtr m_shown;
    bool m_compact = false;
    bool m_showsPause = false;
    bool m_showsLoading = false;
    int m_builds = 0;
    QLabel* m_empty;
    QWidget* m_body;
    RadioFeedbackButtons* m_radio;
    HomeButton* m_openLyrics;
    HomeButton* m_mini;
    HomeButton* m_heart;
    CrossFadeCover* m_cover;
    SongContextMenuWrapper* m_coverMenu;
    QLabel* m_title;
    QWidget* m_artists;
    QList<QAbstractButton*> m_artistLinks;
    AudioQualityBadge* m_badge;
    DesktopWaveformProgress* m_progress;
    QLabel* m_pos;
    QLabel* m_dur;
    HomeButton* m_shuffle;
    HomeButton* m_prev;
    HomeButton* m_play;
    HomeButton* m_next;
    HomeButton* m_repeat;
    QLabel* m_volumeIcon;
    QSlider* m_volume;
};

// ---- lyrics and queue ------------------------------------------------------

// The painted lines of the lyrics panel. Following the position repaints
// only the rows whose look changes: the old and new active row, or the
// active row alone while its words are being sung.
class DesktopLyricsList : public QAbstractScrollArea {
    Q_OBJECT
public:
    DesktopLyricsList(DesktopHomeExperience* home, LyricsPanelState* state, QWidget* parent = nullptr);
    // Lines, translation or width changed: lay the rows out again.
    void invalidate();
    void setPosition(qint64 positionMs);
    int activeIndex() const { return m_active; }
    QRect rowRect(int index) const;  // viewport coordinates
    int rowAt(QPoint viewportPos) const;
    int lastScrolledIndex() const { return m_lastScrolled; }
    void resetScrollMemory() { m_lastScrolled = -1; }
    // Scrolls line `index` to 42 % of the height (260 ms), once per index.
    void _syncLyricsScroll(int index);
    int scrollTargetFor(int index) const;
    static constexpr int kPad = 96;
    static constexpr int kRowGap = 14;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    struct Row {
        double top = 0;
        double height = 0;
        // The line as drawn when not active, kept until the width or the
        // lines change (an inactive line does not follow the position).
        QList<KaraokeSpan> spans;
        KaraokeLayout layout;
    };
    void ensureLayout() const;
    double rowHeight(int i, bool active) const;
    bool rowSings(int index) const;
    void paintRow(QPainter& p, int index, const QRectF& box) const;
    KaraokeLyricText::Fields fieldsFor(int index, bool active) const;
    QPointer<DesktopHomeExperience> m_home;
    QPointer<LyricsPanelState> m_state;
    qint64 m_position = 0;
    int m_active = -1;
    int m_lastScrolled = -1;
    mutable bool m_dirty = true;
    mutable int m_layoutWidth = -1;
    mutable int m_layoutActive = -2;
    mutable QList<Row> m_rows;
    mutable double m_contentHeight = 0;
    QVariantAnimation m_scrollAnim;
    QPoint m_pressAt;
    bool m_pressed = false;
    // The viewport paints the frame's surface under its rows itself, so a
    // scroll moves the drawn rows instead of repainting them and the panel.
    bool m_opaque = false;
    // What this list asked to repaint since its last paint.
    QRegion m_pending;
    void repaintLater(const QRect& r);
};

class DesktopLyricsPanel : public HomeGlassPanel {
    Q_OBJECT
public:
    DesktopLyricsPanel(DesktopHomeExperience* home, QWidget* parent = nullptr);
    void refresh();
    void followPosition();
    DesktopLyricsList* list() const { return m_list; }
    QToolButton* translateButton() const { return m_translate; }
    QLabel* modeLabel() const { return m_mode; }
    QLabel* emptyLabel() const { return m_empty; }
    InstrumentalLyricIndicator* loadingIndicator() const { return m_loading; }
    static QString translationFailedText() { return QStringLiteral("No se pudo traducir la letra."); }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void layoutChildren();
    QLabel* m_header;
    QToolButton* m_translate;
    QWidget* m_spinner;
    QLabel* m_mode;
    QLabel* m_empty;
    InstrumentalLyricIndicator* m_loading;
    DesktopLyricsList* m_list;
    int m_shownFetches = -1;
};

class DesktopQueueRowDelegate;

class DesktopQueuePanel : public HomeGlassPanel {
    Q_OBJECT
public:
    DesktopQueuePanel(DesktopHomeExperience* home, QWidget* parent = nullptr);
    QLabel* countLabel() const { return m_count; }
    QPushButton* clearButton() const { return m_clear; }
    QListView* list() const { return m_list; }
    SongListModel* model() const { return m_model; }
    QLabel* emptyLabel() const { return m_empty; }
    // The handle's rectangle of a row, in viewport coordinates.
    QRect handleRect(int row) const;
    int dragRow() const { return m_dragRow; }

    QCoro::Task<void> _reorderQueue(int oldIndex, int newIndex);
    QCoro::Task<void> clearQueue();
    // "Limpiar" and the rows take the home's current accent.
    void refreshAccent();
    static constexpr int kRowHeight = 64 + 5;

protected:
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build(const PlaybackSnapshot& snapshot);
    int dropIndexAt(QPoint viewportPos) const;
    PlaybackBuilder* m_builder;
    QColor m_clearAccent;
    QLabel* m_count;
    QPushButton* m_clear;
    QListView* m_list;
    SongListModel* m_model;
    DesktopQueueRowDelegate* m_delegate;
    QLabel* m_empty;
    int m_dragRow = -1;
    int m_dropIndex = -1;
    QPoint m_pressAt;
    int m_pressRow = -1;
    friend class DesktopQueueRowDelegate;
};

// The tab bar ("Letra", "Cola") over the selected panel; the column and the
// dialog each build one over the same frame state.
class DesktopRightUtilityPanel : public QWidget {
    Q_OBJECT
public:
    DesktopRightUtilityPanel(DesktopHomeExperience* home, QWidget* parent = nullptr);
    void refresh();
    HomeButton* lyricsTab() const { return m_lyricsTab; }
    HomeButton* queueTab() const { return m_queueTab; }
    DesktopLyricsPanel* lyricsPanel() const { return m_lyrics; }
    DesktopQueuePanel* queuePanel() const { return m_queue; }
    static constexpr int kBarHeight = 52;

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    QPointer<DesktopHomeExperience> m_home;
    HomeButton* m_lyricsTab;
    HomeButton* m_queueTab;
    DesktopLyricsPanel* m_lyrics;
    DesktopQueuePanel* m_queue;
};

// The dialog of tight windows: title, close button and the utility panel.
class DesktopRightUtilityDialog : public QWidget {
    Q_OBJECT
public:
    DesktopRightUtilityDialog(DesktopHomeExperience* home, QWidget* parent = nullptr);
    DesktopRightUtilityPanel* panel() const { return m_panel; }
    QAbstractButton* closeButton() const { return m_close; }
    static QRect placement(const QSize& area);
    QSize sizeHint() const override { return {560, 720}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QPointer<DesktopHomeExperience> m_home;
    QLabel* m_title;
    QAbstractButton* m_close;
    DesktopRightUtilityPanel* m_panel;
};
