#pragma once
#include "widgets/song.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;
class SongListModel;
class BusyRing;

// What the album or playlist sheet lists.
struct MediaSheetContent {
    QString title;
    int count = 0;
    SongList songs;
};

// How a sheet opens and what it plays with.
struct MediaSheetOptions {
    // Heights as parts of the area: where it opens and how far it drags.
    double openFraction = 0.75;
    double minFraction = 0.40;
    double maxFraction = 0.95;
    QString userId;
    QColor accent;
    // The content when it is known at once; otherwise `load` fetches it
    // (nullopt: the fetch failed or gave nothing, and the sheet offers a
    // retry instead of waiting for ever).
    std::optional<MediaSheetContent> content;
    std::function<QCoro::Task<std::optional<MediaSheetContent>>()> load;
    std::function<QCoro::Task<void>(SongPtr song, int index, SongList queue)> play;
    // The queue "Aleatorio" plays (default: the client's shuffle).
    std::function<SongList(const SongList&)> shuffle;
};

// One draggable bottom sheet for the songs of an album or a playlist: a drag
// handle, the title, the song count, "Reproducir" and "Aleatorio", and the
// songs as a painted list. It covers the whole navigator area; a press above
// the panel closes it, the handle drags it between its limits. The sheet
// stays open after a play.
class MediaSheet : public QWidget {
    Q_OBJECT
public:
    static const QString kLoadFailed;  // the failed-detail message
    explicit MediaSheet(MediaSheetOptions options, QWidget* parent = nullptr);

    enum class State { loading, failed, ready };
    State state() const { return m_state; }
    const MediaSheetContent& content() const { return m_content; }
    double fraction() const { return m_fraction; }
    void setFraction(double fraction);
    QRect panelRect() const;
    QListView* songList() const { return m_list; }
    QPushButton* playButton() const { return m_play; }
    QPushButton* shuffleButton() const { return m_shuffle; }
    QPushButton* retryButton() const { return m_retry; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* countLabel() const { return m_count; }

    // Fetches the content (again).
    QCoro::Task<void> reload();
    void playAt(int index);
    void playAll(bool shuffle);

Q_SIGNALS:
    void stateChanged();
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void apply(const MediaSheetContent& content);
    void relayout();
    MediaSheetOptions m_options;
    State m_state = State::loading;
    MediaSheetContent m_content;
    double m_fraction;
    QWidget* m_panel;
    QWidget* m_handle;
    QLabel* m_title;
    QLabel* m_count;
    QPushButton* m_play;
    QPushButton* m_shuffle;
    QStackedWidget* m_body;
    BusyRing* m_busy;
    QWidget* m_failedView;
    QPushButton* m_retry;
    QListView* m_list;
    SongListModel* m_model;
    bool m_dragging = false;
    int m_dragStartY = 0;
    double m_dragStartFraction = 0;
    int m_generation = 0;
};

// Pushes the sheet on the navigator of `context` and returns it (null when
// there is no navigator). It closes like any sheet.
MediaSheet* showMediaSheet(QWidget* context, MediaSheetOptions options);
