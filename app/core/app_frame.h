#pragma once
#include "core/layer_stack.h"

class AppNavigator;
class SnackBarHost;

// The main window's content: the layer stack with the navigator at the
// bottom and the snack bars on top; overlays (banners) go in between with
// addOverlay. The root of the UI builds one; screen tests build one too, so
// a screen under test finds its navigator and snack bars as in the app.
class AppFrame : public LayerStack {
    Q_OBJECT
public:
    // How long a notice of a store or write failure stays on screen.
    static constexpr int kStorageNoticeMs = 6000;
    explicit AppFrame(QWidget* parent = nullptr);
    AppNavigator* navigator() const { return m_navigator; }
    SnackBarHost* snackBars() const { return m_snackBars; }
    void addOverlay(QWidget* overlay, LayerPlacement placement, int order = 0);

private:
    AppNavigator* m_navigator;
    SnackBarHost* m_snackBars;
};
