/*
 * Lets the user drag a list row by the strip at its left edge, by filtering the mouse events of
 * the view's viewport. A press in the strip records the row, moves beyond the drag threshold show
 * a line at the insertion point, and the release turns the pointer's height into a position and
 * emits the move. The model is left alone: the receiver of the signal does the reordering. A
 * recorded row marks a gesture in progress, whose moves and release are kept from the view.
 */
#include "widgets/row_drag_reorder.h"
#include "widgets/viewport_input.h"

#include <QApplication>
#include <QListView>
#include <QMouseEvent>
#include <QScrollBar>

RowDragReorder::RowDragReorder(QListView* view, int handleWidth)
    : QObject(view), m_view(view), m_viewport(view->viewport()), m_handleWidth(handleWidth) {
    m_viewport->installEventFilter(this);
    m_indicator = new QWidget(m_viewport);
    m_indicator->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_indicator->setAutoFillBackground(true);
    QPalette p = m_indicator->palette();
    p.setColor(QPalette::Window, QColor(0xFF, 0xFF, 0xFF, 0xC0));
    m_indicator->setPalette(p);
    m_indicator->hide();
}

// Finds the first row whose centre lies below y. With 40 px rows starting at 0, y = 10 gives 0 and
// y = 30 gives 1; below the last centre the row count comes back.
int RowDragReorder::dropIndexAt(int y) const {
    if (!m_view || !m_view->model()) return 0;
    const int rows = m_view->model()->rowCount();
    for (int row = 0; row < rows; ++row) {
        const QRect r = m_view->visualRect(m_view->model()->index(row, 0));
        if (y < r.center().y()) return row;
    }
    return rows;
}

void RowDragReorder::showIndicator(int y) {
    if (!m_view || !m_viewport || !m_indicator || !m_view->model()) return;
    const int to = dropIndexAt(y);
    const int rows = m_view->model()->rowCount();
    int lineY = 0;
    if (rows > 0) {
        // The position after the last row has no row of its own, so the line is drawn at the
        // bottom of the last one.
        const QRect r = m_view->visualRect(m_view->model()->index(std::min(to, rows - 1), 0));
        lineY = to < rows ? r.top() : r.bottom();
    }
    m_indicator->setGeometry(8, std::max(0, lineY - 1), m_viewport->width() - 16, 3);
    m_indicator->show();
    m_indicator->raise();
}

void RowDragReorder::reset() {
    m_from = -1;
    m_moved = false;
    if (m_indicator) m_indicator->hide();
}

bool RowDragReorder::eventFilter(QObject* watched, QEvent* event) {
    constexpr auto kPress = QEvent::MouseButtonPress, kMove = QEvent::MouseMove, kRelease = QEvent::MouseButtonRelease;
    if (!isViewportInput(m_viewport, watched, event, {kPress, kMove, kRelease}) || !m_view) return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (!m_enabled || e->button() != Qt::LeftButton) return false;
        const QPoint pos = e->position().toPoint();
        const QModelIndex index = m_view->indexAt(pos);
        if (!index.isValid() || pos.x() - m_view->visualRect(index).left() >= m_handleWidth) return false;
        m_from = index.row();
        m_pressY = pos.y();
        m_moved = false;
        return true;  // the handle never opens or plays the row
    }
    case QEvent::MouseMove: {
        if (m_from < 0) return false;
        auto* e = static_cast<QMouseEvent*>(event);
        const int y = int(e->position().y());
        // Small shakes are swallowed without counting as a drag. Once the threshold is passed,
        // coming back near the start is still a drag.
        if (!m_moved && std::abs(y - m_pressY) < QApplication::startDragDistance()) return true;
        m_moved = true;
        showIndicator(y);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (m_from < 0) return false;
        auto* e = static_cast<QMouseEvent*>(event);
        // Copied first because reset() clears both. Resetting before the signal means its receiver
        // finds the gesture already over.
        const int from = m_from;
        const bool dragged = m_moved;
        const int to = dropIndexAt(int(e->position().y()));
        reset();
        // Dropping a row just above or below itself leaves the order as it is.
        if (dragged && to != from && to != from + 1) Q_EMIT moved(from, to);
        return true;
    }
    default: return false;
    }
}
