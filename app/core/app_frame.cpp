#include "core/app_frame.h"
#include "core/navigator.h"
#include "platform/user_notices.h"
#include "widgets/snack_bar_host.h"

AppFrame::AppFrame(QWidget* parent) : LayerStack(parent) {
    m_navigator = new AppNavigator(this);
    addToLayer(m_navigator, UiLayer::Navigator);
    m_snackBars = new SnackBarHost(this);
    addToLayer(m_snackBars, UiLayer::SnackBars, m_snackBars->placement(LayerStack::bottomCentred(560, 24, 16)));
    m_snackBars->hide();
    // What the stores could not keep is told over every screen; notices from
    // before the window existed come first.
    for (const QString& text : UserNotices::instance().takePending()) m_snackBars->show(text, kStorageNoticeMs);
    connect(&UserNotices::instance(), &UserNotices::posted, m_snackBars,
            [host = m_snackBars](const QString& text) { host->show(text, kStorageNoticeMs); });
}

void AppFrame::addOverlay(QWidget* overlay, LayerPlacement placement, int order) {
    addToLayer(overlay, UiLayer::Overlays, std::move(placement), order);
}
