/*
 * Stacks child widgets in a fixed order and sizes each by a placement function of the stack's
 * size. Adding a widget sorts and raises the items, then lays them out; resizes and layout
 * requests repeat the second step. Widgets are held weakly, so one deleted elsewhere stays as a
 * null entry until the next restack.
 */
#include "core/layer_stack.h"

#include <QEvent>
#include <QResizeEvent>
#include <algorithm>

LayerStack::LayerStack(QWidget* parent) : QWidget(parent) {}

void LayerStack::addToLayer(QWidget* widget, UiLayer layer, LayerPlacement placement, int order) {
    widget->setParent(this);
    m_items.push_back({widget, layer, placement ? std::move(placement) : fill(), order});
    restack();
    relayout();
    widget->show();
}

void LayerStack::restack() {
    m_items.erase(std::remove_if(m_items.begin(), m_items.end(), [](const Item& i) { return i.widget.isNull(); }),
                  m_items.end());
    std::stable_sort(m_items.begin(), m_items.end(),
                     [](const Item& a, const Item& b) {
                         return int(a.layer) != int(b.layer) ? int(a.layer) < int(b.layer) : a.order < b.order;
                     });
    // Raising from lowest to highest leaves the last item on top; the erase above has removed the
    // null entries.
    for (auto& item : m_items) item.widget->raise();
}

void LayerStack::relayout() {
    for (auto& item : m_items) {
        if (item.widget) item.widget->setGeometry(item.placement(size(), item.widget));
    }
}

void LayerStack::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

bool LayerStack::event(QEvent* event) {
    // A widget added by another route (setParent by hand) would otherwise
    // sit above the snack bars; keep the fixed order.
    if (event->type() == QEvent::ChildAdded) QMetaObject::invokeMethod(this, [this] { restack(); }, Qt::QueuedConnection);
    // Qt posts this when a child's size hint changes, so banners follow their content.
    if (event->type() == QEvent::LayoutRequest) relayout();
    return QWidget::event(event);
}

LayerStack* LayerStack::of(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* s = qobject_cast<const LayerStack*>(w)) return const_cast<LayerStack*>(s);
    }
    return nullptr;
}

LayerPlacement LayerStack::fill() {
    return [](const QSize& area, QWidget*) { return QRect(QPoint(0, 0), area); };
}

LayerPlacement LayerStack::topBanner(int topOffset, int sideMargin) {
    return [=](const QSize& area, QWidget* w) {
        const int width = std::max(0, area.width() - 2 * sideMargin);
        const int height = w->heightForWidth(width) > 0 ? w->heightForWidth(width) : w->sizeHint().height();
        // isHidden tells of the widget's own flag, so a banner under a parent not yet shown still
        // gets its height.
        return QRect(sideMargin, topOffset, width, w->isVisible() || !w->isHidden() ? height : 0);
    };
}

LayerPlacement LayerStack::bottomCentred(int maxWidth, int bottomMargin, int sideMargin) {
    return [=](const QSize& area, QWidget* w) {
        // With an area 500 wide, maxWidth 600 and sideMargin 16, the width is 468 and x is 16.
        const int width = std::max(0, std::min(maxWidth, area.width() - 2 * sideMargin));
        const int height = std::min(w->sizeHint().height(), area.height());
        return QRect((area.width() - width) / 2, area.height() - bottomMargin - height, width, height);
    };
}
