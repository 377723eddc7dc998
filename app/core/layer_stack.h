#pragma once
#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

// The layers of the main window, bottom to top. Everything the app shows is
// a widget inside the one window, stacked in this order: the navigator (its
// pages, and above them its dialogs and bottom sheets), then the overlays
// and banners, then the snack bars. Nothing is ever a top-level window of
// its own, so a banner always stays above any dialog.
enum class UiLayer { Navigator = 0, Overlays = 1, SnackBars = 2 };

// Where a layer widget sits inside the stack: given the stack's size and the
// widget, the rectangle it takes. Widgets that only cover part of the stack
// leave the rest to the layers below (clicks pass there).
using LayerPlacement = std::function<QRect(const QSize& area, QWidget* widget)>;

class LayerStack : public QWidget {
    Q_OBJECT
public:
    explicit LayerStack(QWidget* parent = nullptr);

    // Adds `widget` (reparented to the stack) to a layer; within a layer,
    // later widgets lie above earlier ones. No placement: it fills the stack.
    // `order` sorts widgets of one layer (higher lies above; equal orders
    // keep their insertion order).
    void addToLayer(QWidget* widget, UiLayer layer, LayerPlacement placement = {}, int order = 0);
    // Re-applies every placement (call after a widget's wanted size changed).
    void relayout();

    // The nearest stack that holds `widget`, or null.
    static LayerStack* of(const QWidget* widget);

    // Placement helpers.
    static LayerPlacement fill();
    static LayerPlacement topBanner(int topOffset, int sideMargin = 0);
    static LayerPlacement bottomCentred(int maxWidth, int bottomMargin, int sideMargin);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Item {
        QPointer<QWidget> widget;
        UiLayer layer;
        LayerPlacement placement;
        int order = 0;
    };
    void restack();
    std::vector<Item> m_items;
};
