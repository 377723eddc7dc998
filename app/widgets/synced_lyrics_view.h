#pragma once
#include "widgets/karaoke_lyric_text.h"
#include "widgets/lyrics_panel_state.h"

#include <QAbstractScrollArea>
#include <QPixmap>
#include <QPointer>
#include <QPropertyAnimation>
#include <QVariantAnimation>
#include <QWidget>

class QLabel;
class QToolButton;

// The painted column of lyric lines. Only the lines in view are painted;
// each line's plain layout is kept until the width, sizes or texts change,
// so following the position repaints the active line's words and little
// else.
class LyricsLinesArea : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit LyricsLinesArea(LyricsPanelState* state, QWidget* parent = nullptr);

    // Texts, translation or sizes changed: lay the lines out again.
    void invalidate();
    void setScreenSize(QSize s);
    // The sizes the lines are drawn at, chosen by the screen size.
    synced_lyrics::FontSizes fontSizes() const { return synced_lyrics::fontSizes(m_screen); }
    void setActiveIndex(int index);
    int activeIndex() const { return m_active; }
    bool scrolling() const { return m_scrolling; }
    // The line's box in viewport coordinates (empty when there is no such line).
    QRectF lineRect(int index) const;
    int lineAt(QPoint viewportPos) const;
    // Scrolls (animated, 400 ms) so that line `index` is in the middle.
    void _centerActiveLyric(int index);
    int centringTarget(int index) const;
    const QPropertyAnimation& scrollAnimation() const { return m_scrollAnim; }
    // The instrumental lines' bars move (only while shown with such a line).
    bool barsMoving() const { return m_barsAnim.state() == QAbstractAnimation::Running; }

    static constexpr double kInsetH = 60;
    static constexpr double kInsetV = 40;
    static constexpr double kLinePad = 12;
    static constexpr double kTranslationGap = 4;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void scrollContentsBy(int dx, int dy) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    // Starts or stops the bars: they run while shown with an instrumental line.
    void updateBars();
    struct Line {
        QList<KaraokeSpan> spans;     // plain spans (inactive)
        KaraokeLayout layout;          // at the inactive size
        QList<KaraokeSpan> tspans;
        KaraokeLayout tlayout;         // translation, inactive
        double height = 0;             // box height when inactive
        QPixmap picture;               // the drawn line, kept while it looks the same
        QString pictureKey;
    };
    void ensureLayout() const;
    double boxHeight(int index) const;
    void relayoutOffsets() const;
    TextStyle lineStyle(bool active) const;
    TextStyle translationStyle(bool active) const;
    KaraokeLyricText::Fields fieldsFor(int index, bool active) const;
    void _buildLyricLine(QPainter& p, int index, const QRectF& box) const;
    void drawLineContent(QPainter& p, int index, const QRectF& box, bool active) const;
    QString pictureKey(int index, bool active) const;

    QPointer<LyricsPanelState> m_state;
    QSize m_screen;
    int m_active = -1;
    bool m_scrolling = true;
    mutable bool m_dirty = true;
    mutable double m_layoutWidth = -1;
    mutable QList<Line> m_lines;
    mutable QList<double> m_tops;      // box tops in content coordinates
    mutable double m_activeHeight = 0;
    mutable double m_contentHeight = 0;
    // The scrolling list's room above the first line and below the last: at
    // least kInsetV, and enough to centre the first and the last line.
    mutable double m_padV = kInsetV;
    QPoint m_pressAt;
    bool m_pressed = false;
    QPropertyAnimation m_scrollAnim;
    QVariantAnimation m_barsAnim;      // instrumental lines
};

// The synchronised lyrics panel: fetches the current song's lyrics, shows
// the line being sung centred and coloured word by word, seeks on a tap,
// translates every line into Spanish and saves an offline copy. All its
// state lives in a LyricsPanelState, so building the panel again loses
// nothing.
class SyncedLyricsView : public QWidget {
    Q_OBJECT
public:
    // `state` stays the caller's; without one the panel keeps its own,
    // following the playback controller.
    explicit SyncedLyricsView(LyricsPanelState* state = nullptr, QWidget* parent = nullptr);

    LyricsPanelState* state() const { return m_state; }
    LyricsLinesArea* linesArea() const { return m_area; }
    // The size the line fonts are chosen by (its own size when not set).
    void setScreenSize(QSize s);
    // The position moved: follow it with the active line.
    void refreshPosition();
    // Rebuilds from the state (its changed() does this too).
    void rebuild();

    QToolButton* translateButton() const { return m_translate; }
    QToolButton* saveButton() const { return m_save; }
    QLabel* unsyncedPill() const { return m_pill; }
    QLabel* emptyText() const { return m_empty; }
    InstrumentalLyricIndicator* loadingIndicator() const { return m_loading; }
    QWidget* spinner() const { return m_spinner; }

    static constexpr int kToolbarHeight = 44;

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void layoutChildren();
    QSize screenSize() const;

    LyricsPanelState* m_state;
    QWidget* m_toolbar;
    QLabel* m_label;
    QToolButton* m_translate;
    QWidget* m_spinner;
    QToolButton* m_save;
    QLabel* m_pill;
    LyricsLinesArea* m_area;
    InstrumentalLyricIndicator* m_loading;
    QLabel* m_empty;
    QSize m_screen;
    bool m_layoutPending = false;
};
