/*
 * Draws a rounded panel in three layers: the backdrop, a thin white fill, then a hairline edge.
 * Look changes reach it through the UiLook callback, which sets the backdrop's state and repaints.
 */
#include "screens/desktop/desktop_glass_panel.h"
#include "widgets/glass_backdrop.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

DesktopGlassPanel::DesktopGlassPanel(QWidget* child, QMargins padding, int radius, QWidget* parent)
    : QWidget(parent), m_child(child), m_padding(padding), m_radius(radius), m_backdrop(new GlassBackdrop(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding);
    layout->setSpacing(0);
    if (child) layout->addWidget(child);
    applyLook();
    UiLook::follow(this, [this] { applyLook(); });
}

void DesktopGlassPanel::applyLook() {
    // Blur needs both the glass look on and effects not reduced.
    m_backdrop->setActive(UiLook::enabled(this) && !UiLook::reduceEffects(this));
    update();
}

bool DesktopGlassPanel::blurring() const { return m_backdrop->isActive(); }

QColor DesktopGlassPanel::fillColor() const {
    // The alphas truncate to 19 with the look on and 14 with it off.
    return QColor(255, 255, 255, UiLook::enabled(this) ? int(0.075 * 255) : int(0.055 * 255));
}

void DesktopGlassPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half-pixel inset keeps the 1 px pen, centred on the path, inside the widget.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
    m_backdrop->paint(p, shape, kBlurSigma);
    p.fillPath(shape, fillColor());
    p.setPen(QPen(QColor(255, 255, 255, int(0.08 * 255)), 1));
    p.drawPath(shape);
}
