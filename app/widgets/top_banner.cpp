/*
 * Paints a rounded, shadowed box centred in a transparent strip and sizes it from its content row.
 * One rectangle, boxRect(), drives the child's geometry, the mask and the painting, so the three
 * agree. Layout requests and show events lead to a full refit, while a resize only places the box
 * and mask again.
 */
#include "widgets/top_banner.h"
#include "core/layer_stack.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kShadow = 8;  // room below and beside the box for its shadow
}

TopBanner::TopBanner(Look look, QWidget* parent) : QWidget(parent), m_look(std::move(look)) {
    setAttribute(Qt::WA_TranslucentBackground);
    m_box = new QWidget(this);
    m_row = new QHBoxLayout(m_box);
    m_row->setContentsMargins(14, 8, 8, 8);
    m_row->setSpacing(10);
}

QRect TopBanner::boxRect() const {
    const int available = std::max(0, width() - 2 * m_look.sideMargin);
    // With the default look, a strip 1000 wide gives a box of 760 at x 120, and one 400 wide gives
    // 376 at x 12.
    const int w = std::min(m_look.maxBoxWidth, available);
    // A layout whose items have no height-for-width answers -1, and the size hint's height stands
    // in.
    const int h = m_box->layout()->heightForWidth(w) > 0 ? m_box->layout()->heightForWidth(w)
                                                         : m_box->layout()->sizeHint().height();
    return QRect((width() - w) / 2, 0, w, h);
}

int TopBanner::heightForWidth(int width) const {
    // The same width rule as in boxRect(), applied to a proposed width instead of the current one;
    // the two must change together.
    const int w = std::min(m_look.maxBoxWidth, std::max(0, width - 2 * m_look.sideMargin));
    const int h = m_box->layout()->heightForWidth(w);
    return (h > 0 ? h : m_box->layout()->sizeHint().height()) + kShadow;
}

QSize TopBanner::sizeHint() const {
    return QSize(m_look.maxBoxWidth + 2 * m_look.sideMargin, m_box->layout()->sizeHint().height() + kShadow);
}

void TopBanner::refit() {
    m_box->layout()->invalidate();
    updateGeometry();
    // The relayout may resize this strip, so the box is measured only after it.
    if (auto* stack = LayerStack::of(this)) stack->relayout();
    const QRect r = boxRect();
    m_box->setGeometry(r);
    // The mask leaves 8 pixels beside and below the box, or the shadow would be cut off; none
    // above, as the box starts at the strip's top edge.
    setMask(QRegion(r.adjusted(-kShadow, 0, kShadow, kShadow)));
    update();
}

void TopBanner::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const QRect r = boxRect();
    m_box->setGeometry(r);
    setMask(QRegion(r.adjusted(-kShadow, 0, kShadow, kShadow)));
}

bool TopBanner::event(QEvent* event) {
    // A change of text or of the buttons shown changes the box's height:
    // the layer stack places the strip again.
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show) refit();
    return QWidget::event(event);
}

void TopBanner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = boxRect();
    // Soft shadow: a few widening, fading outlines under the box.
    for (int i = kShadow; i > 0; i -= 2) {
        QPainterPath shadow;
        // Passes with i = 8, 6, 4 and 2 overlap, so the shade darkens towards the box. At 8 the
        // outline reaches 4 pixels out at the sides and 8 below.
        shadow.addRoundedRect(box.adjusted(-i / 2.0, i / 2.0, i / 2.0, i), m_look.cornerRadius + i / 2.0,
                              m_look.cornerRadius + i / 2.0);
        p.fillPath(shadow, QColor(0, 0, 0, 18));
    }
    QPainterPath path;
    path.addRoundedRect(box, m_look.cornerRadius, m_look.cornerRadius);
    p.fillPath(path, m_look.fill ? m_look.fill(box) : QBrush(Qt::darkGray));
    if (m_look.border.isValid()) {
        p.setPen(QPen(m_look.border, 1));
        p.drawPath(path);
    }
}
