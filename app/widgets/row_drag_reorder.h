#pragma once
// Drag-to-reorder for a list view with uniform rows: a press inside the
// handle strip at the row's left edge picks the row up, moving shows where
// it would land, and the release reports the move. Presses elsewhere are
// left to the view (a plain click still opens or plays the row).
#include <QObject>
#include <QPointer>

class QListView;
class QWidget;

class RowDragReorder : public QObject {
    Q_OBJECT
public:
    RowDragReorder(QListView* view, int handleWidth);
    void setEnabled(bool enabled) { m_enabled = enabled; }
    bool isEnabled() const { return m_enabled; }
    bool isDragging() const { return m_from >= 0 && m_moved; }
    // The insertion position (0 .. rows) for a point of the viewport.
    int dropIndexAt(int y) const;

Q_SIGNALS:
    // `to` counts the dragged row itself: dropping the first of three rows
    // after the last reports (0, 3).
    void moved(int from, int to);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showIndicator(int y);
    void reset();
    QPointer<QListView> m_view;
    // Taken when the filter is installed: a view whose destruction has begun
    // is no scroll area any more and cannot be asked for its viewport.
    QPointer<QWidget> m_viewport;
    QPointer<QWidget> m_indicator;
    int m_handleWidth;
    bool m_enabled = true;
    int m_from = -1;
    int m_pressY = 0;
    bool m_moved = false;
};
