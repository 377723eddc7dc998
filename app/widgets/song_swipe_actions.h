#pragma once
// Swipe actions of a song row: swiping from the end side reveals the
// favourite toggle, "Siguiente" and "Radio"; with the remove action, the
// start side reveals "Quitar" (a queue item) or "Eliminar". The rows of a
// list view get them through SlidableSongRows, which tracks the drag and
// paints the panes beside the row its delegate draws; a single card (a
// widget) gets them through SlidableSongCard.
#include "widgets/song.h"

#include <QColor>
#include <QMargins>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>
#include <functional>

class QAbstractItemView;
class QPainter;
class QPushButton;

struct SongSwipeAction {
    QString value;  // "favorito", "siguiente", "radio", "quitar"
    QString label;
    QString icon;
    QColor color;
};

class SongSlidableWrapper {
public:
    struct Options {
        SongPtr song;
        QString userId;
        bool isQueueItem = false;
        bool showRemoveAction = false;
    };
    static constexpr double kEndPaneRatio = 0.75;
    static constexpr double kStartPaneRatio = 0.25;

    // Whether the favourites list holds a song with this id.
    static bool isFavorite(const Song& song);
    // The end pane's three actions, in order.
    static QList<SongSwipeAction> endActions(const Song& song);
    // The start pane's one action, when the row offers removal.
    static std::optional<SongSwipeAction> startAction(const Options& options);
    // Runs an action; `context` shows its messages while it exists.
    static QCoro::Task<void> run(QString value, Options options, QPointer<QWidget> context);
};

// The swipe gesture over the rows of a list view. `songAt` answers a row's
// song (null: no swipe). One row is open at a time; scrolling closes it.
class SlidableSongRows : public QObject {
    Q_OBJECT
public:
    SlidableSongRows(QAbstractItemView* view, std::function<SongPtr(const QModelIndex&)> songAt,
                     std::function<SongSlidableWrapper::Options(const SongPtr&)> optionsFor);

    // The row's horizontal shift now (negative: the end pane shows).
    int offsetFor(const QModelIndex& index) const;
    // Paints the pane uncovered by a shift of `offset` beside `row`.
    void paintPanes(QPainter* painter, const QRect& row, const Song& song, int offset) const;
    // The action rectangles of an open pane.
    QList<QPair<QRect, SongSwipeAction>> actionRects(const QRect& row, const Song& song, int offset) const;

    // Opens or closes a row's pane (also what a finished drag does).
    void openEnd(const QModelIndex& index);
    void openStart(const QModelIndex& index);
    void closeAll();
    QPersistentModelIndex openRow() const { return m_open; }
    // The part of each row the panes belong to (the row minus this inset),
    // the same rectangle the delegate hands to paintPanes.
    void setRowInset(QMargins inset) { m_inset = inset; }
    QRect paneRowFor(const QModelIndex& index) const;
    // Runs the action at a point of the view's viewport on an open row
    // (what a click there does); false when no action lies there.
    bool triggerAt(QPoint viewportPoint);

Q_SIGNALS:
    void actionFinished(const QString& value);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void settle();
    void trigger(const SongSwipeAction& action, const SongPtr& song);
    QPointer<QAbstractItemView> m_view;
    // Taken when the filter is installed: a view whose destruction has begun
    // is no scroll area any more and cannot be asked for its viewport.
    QPointer<QWidget> m_viewport;
    std::function<SongPtr(const QModelIndex&)> m_songAt;
    std::function<SongSlidableWrapper::Options(const SongPtr&)> m_optionsFor;
    QPersistentModelIndex m_open;
    int m_offset = 0;
    QPersistentModelIndex m_pressed;
    QPoint m_pressPos;
    int m_pressOffset = 0;
    bool m_dragging = false;
    QMargins m_inset;
};

// The swipe gesture over one song card, a widget of its own rather than a
// list row: the card's face follows a horizontal drag and uncovers, from the
// end side, the row's three actions as buttons (each named, reachable by
// Tab while the pane is open). A drag past a third of the pane opens it,
// a shorter one closes it; a tap on the face of an open card closes it. A
// press on a slider stays the slider's. The social cards have no remove
// action, so the start side uncovers nothing.
class SlidableSongCard : public QWidget {
    Q_OBJECT
public:
    SlidableSongCard(QWidget* face, SongPtr song, QString userId, QWidget* parent = nullptr);

    QWidget* face() const { return m_face; }
    // The face's shift now (negative: the end pane shows).
    int offset() const { return m_offset; }
    int paneWidth() const;
    bool isOpen() const { return m_offset != 0; }
    void openEnd();
    void close();
    // The pane's buttons, in the order of SongSlidableWrapper::endActions.
    const QList<QPushButton*>& actionButtons() const { return m_buttons; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

Q_SIGNALS:
    void actionFinished(const QString& value);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void watch(QWidget* widget);
    void setOffset(int offset);
    void refreshActions();
    void trigger(int index);

    QWidget* m_face;
    SongSlidableWrapper::Options m_options;
    QList<QPushButton*> m_buttons;
    int m_offset = 0;
    QPointer<QWidget> m_pressed;
    QPoint m_pressGlobal;
    int m_pressOffset = 0;
    quint64 m_pressTime = 0;
    bool m_tracking = false;
    bool m_dragging = false;
};
