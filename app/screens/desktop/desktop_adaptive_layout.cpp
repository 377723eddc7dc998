/*
 * Answers layout questions for a widget by reading the width it was told and passing it to the
 * header's breakpoint rules. A told width of 1250 is large but not XL, with padding 22 and gap 18.
 */
#include "screens/desktop/desktop_adaptive_layout.h"
#include "widgets/told_size.h"

#include <QAbstractScrollArea>
#include <QScroller>

bool DesktopAdaptiveLayout::isLarge(const QWidget* context) { return isLargeWidth(ToldSize::of(context).width()); }
bool DesktopAdaptiveLayout::isXL(const QWidget* context) { return isXLWidth(ToldSize::of(context).width()); }
int DesktopAdaptiveLayout::pagePadding(const QWidget* context) { return pagePaddingFor(ToldSize::of(context).width()); }
int DesktopAdaptiveLayout::panelGap(const QWidget* context) { return panelGapFor(ToldSize::of(context).width()); }

// Copies the width at the moment of the call, so the metrics do not follow a later resize; callers
// ask again after one.
ResponsiveMetrics ResponsiveMetrics::of(const QWidget* context) { return {ToldSize::of(context).width()}; }

QList<QInputDevice::DeviceType> CustomScrollBehavior::dragDevices() {
    return {QInputDevice::DeviceType::TouchScreen, QInputDevice::DeviceType::Mouse,
            QInputDevice::DeviceType::Stylus, QInputDevice::DeviceType::Unknown};
}

// A null area is ignored.
void CustomScrollBehavior::apply(QAbstractScrollArea* area) {
    if (!area) return;
    QScroller::grabGesture(area->viewport(), QScroller::LeftMouseButtonGesture);
    QScroller::grabGesture(area->viewport(), QScroller::TouchGesture);
}
