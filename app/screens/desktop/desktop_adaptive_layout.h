#pragma once
#include <QInputDevice>
#include <QList>

class QAbstractScrollArea;
class QWidget;

// The desktop breakpoints and spacings. Every rule reads the size the
// widget was told (ToldSize), so nothing desktop-sized happens inside the
// phone frame. Lower bounds are inclusive.
class DesktopAdaptiveLayout {
public:
    static constexpr int kLargeWidth = 980;
    static constexpr int kXLWidth = 1320;

    static bool isLarge(const QWidget* context);
    static bool isXL(const QWidget* context);
    static int pagePadding(const QWidget* context);
    static int panelGap(const QWidget* context);

    // The same rules for a given width.
    static bool isLargeWidth(int width) { return width >= kLargeWidth; }
    static bool isXLWidth(int width) { return width >= kXLWidth; }
    static int pagePaddingFor(int width) { return width >= 1500 ? 26 : width >= 1200 ? 22 : 16; }
    static int panelGapFor(int width) { return width >= 1250 ? 18 : 12; }
};

// The interface scale of a window width.
struct ResponsiveMetrics {
    int width = 0;
    static ResponsiveMetrics of(const QWidget* context);
    double uiScale() const { return width < 600 ? 0.92 : width >= 1400 ? 1.0 : 0.96; }
};

// The app's scrolling: lists can also be dragged with the mouse, a stylus or
// a pointer of no declared kind, besides touch.
class CustomScrollBehavior {
public:
    static QList<QInputDevice::DeviceType> dragDevices();
    static bool dragsWith(QInputDevice::DeviceType type) { return dragDevices().contains(type); }
    // Lets a scroll area be dragged with the left mouse button.
    static void apply(QAbstractScrollArea* area);
};
