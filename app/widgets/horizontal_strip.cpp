/*
 * Turns vertical wheel turns and left-button drags over a scroll area into moves of its horizontal
 * scroll bar, through an event filter on the viewport and the widgets inside it. A press only
 * records where it began, a move past the drag distance turns it into a drag, and the release ends
 * it. Events the filter uses are swallowed by returning true; the others go on to the widget they
 * were meant for.
 */
#include "widgets/horizontal_strip.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QChildEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QWheelEvent>
#include <cmath>

namespace {
class StripFilter : public QObject {
public:
    explicit StripFilter(QAbstractScrollArea* area) : QObject(area), m_area(area) { watch(area->viewport()); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::ChildAdded:
            // Widgets added later are watched along with their own children. Installing the filter
            // twice on one widget does no harm, as Qt keeps a single entry for it.
            if (auto* w = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child())) watch(w);
            return false;
        case QEvent::Wheel:
            // Seen first by what lies under the pointer (the strip's buttons
            // take no wheel of their own).
            return wheel(static_cast<QWheelEvent*>(event));
        case QEvent::MouseButtonPress:
            return press(static_cast<QMouseEvent*>(event));
        case QEvent::MouseMove:
            return move(watched, static_cast<QMouseEvent*>(event));
        case QEvent::MouseButtonRelease:
            return release(watched, static_cast<QMouseEvent*>(event));
        default:
            return false;
        }
    }

private:
    void watch(QWidget* w) {
        w->installEventFilter(this);
        for (QWidget* child : w->findChildren<QWidget*>()) child->installEventFilter(this);
    }
    QScrollBar* bar() const { return m_area->horizontalScrollBar(); }
    bool canScroll() const { return bar()->maximum() > bar()->minimum(); }

    bool wheel(QWheelEvent* e) {
        const QPoint px = e->pixelDelta();
        const QPoint angle = e->angleDelta();
        // Pixel deltas are taken as they are; otherwise an angle of 120 makes 90 pixels. A turn of
        // -120 gives dy = -90, so a bar at 200 goes to 290.
        const int dy = !px.isNull() ? px.y() : angle.y() * HorizontalStrip::kPixelsPerNotch / 120;
        const int dx = !px.isNull() ? px.x() : angle.x() * HorizontalStrip::kPixelsPerNotch / 120;
        // A sideways wheel is the scroll area's own business.
        if (!canScroll() || std::abs(dy) <= std::abs(dx)) return false;
        const int before = bar()->value();
        bar()->setValue(before - dy);
        // setValue() clamps to the range, so an unchanged value means the strip is at its end and
        // the event is passed on.
        if (bar()->value() == before) return false;
        e->accept();
        return true;
    }
    bool press(QMouseEvent* e) {
        if (e->button() != Qt::LeftButton) return false;
        m_pressed = true;
        m_dragging = false;
        // Global coordinates, because the widget under the pointer moves with the strip and its
        // local ones would shift during the drag.
        m_pressX = e->globalPosition().x();
        m_startValue = bar()->value();
        // The press still reaches the widget, since it may turn out to be a plain click.
        return false;
    }
    bool move(QObject* watched, QMouseEvent* e) {
        if (!m_pressed || !(e->buttons() & Qt::LeftButton)) return false;
        const double dx = e->globalPosition().x() - m_pressX;
        if (!m_dragging) {
            if (!canScroll() || std::abs(dx) < QApplication::startDragDistance()) return false;
            m_dragging = true;
            // What was pressed is not clicked by a drag.
            if (auto* button = qobject_cast<QAbstractButton*>(watched)) button->setDown(false);
        }
        // Counted from the press and not from the last move, so rounding does not add up: started
        // at 100, a pointer 40 pixels to the left gives 140.
        bar()->setValue(m_startValue - int(std::lround(dx)));
        e->accept();
        return true;
    }
    bool release(QObject* watched, QMouseEvent* e) {
        if (e->button() != Qt::LeftButton) return false;
        const bool dragged = m_dragging;
        m_pressed = false;
        m_dragging = false;
        // After a drag the release is swallowed below, so a button does not take it for a click.
        if (!dragged) return false;
        if (auto* button = qobject_cast<QAbstractButton*>(watched)) button->setDown(false);
        e->accept();
        return true;
    }

    QPointer<QAbstractScrollArea> m_area;
    bool m_pressed = false;
    bool m_dragging = false;
    double m_pressX = 0;
    int m_startValue = 0;
};
}  // namespace

// A null area is ignored. The filter is a child of the area and is deleted with it, so no pointer
// to it is kept.
void HorizontalStrip::install(QAbstractScrollArea* area) {
    if (area) new StripFilter(area);
}
