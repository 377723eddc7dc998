#include "screens/tessu_music_app.h"
#include "auth/auth_wrapper.h"
#include "core/app_hooks.h"
#include "core/app_lifecycle.h"
#include "core/first_frame.h"
#include "core/navigator.h"
#include "core/service_registry.h"
#include "platform/detach.h"
#include "reproductores/playback_controller.h"
#include "services/connectivity_service.h"
#include "services/liquid_glass_controller.h"
#include "services/window_layout_mode_controller.h"
#include "servicios/vexa_services.h"
#include "theme/app_color_notifier.h"
#include "theme/app_theme.h"
#include "widgets/app_update_banner.h"
#include "widgets/custom_title_bar.h"
#include "widgets/deep_link_overlay.h"
#include "widgets/global_offline_banner.h"
#include "widgets/remote_pairing_overlay.h"
#include "widgets/snack_bar_host.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

// ---- MainWithCustomBar -------------------------------------------------------------

MainWithCustomBar::MainWithCustomBar(AppDisplayMode mode, QWidget* parent) : QWidget(parent) {
    setObjectName(keyFor(mode));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    m_titleBar = new CustomTitleBar(this);
    m_auth = new AuthWrapper(this);
    // Below the smallest window the gate is cut, never the title bar: the
    // gate asks for no minimum of its own.
    m_auth->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    // At the top even while the gate is hidden under a page.
    col->addWidget(m_titleBar, 0, Qt::AlignTop);
    m_bannerRoom = new QWidget(this);
    m_bannerRoom->setObjectName(QStringLiteral("BannerRoom"));
    m_bannerRoom->hide();
    col->addWidget(m_bannerRoom);
    col->addWidget(m_auth, 1);
}

void MainWithCustomBar::setCovered(bool covered) { m_auth->setVisible(!covered); }

void MainWithCustomBar::setBannerRoom(int height) {
    m_bannerRoom->setFixedHeight(std::max(0, height));
    m_bannerRoom->setVisible(height > 0);
}

QString MainWithCustomBar::keyFor(AppDisplayMode mode) { return QStringLiteral("windows-") + memberName(mode); }

// ---- TessuMusicApp -------------------------------------------------------------------

TessuMusicApp::TessuMusicApp(QWidget* parent) : AppFrame(parent) {
    setRootNavigator(navigator());
    // Pages open below the title bar: the window can be moved, switched or
    // closed whatever page is open.
    navigator()->setPageTopInset(CustomTitleBar::kHeight);
    connect(navigator(), &AppNavigator::routesChanged, this, [this] {
        if (auto* frame = mainFrame()) frame->setCovered(navigator()->firstCovered());
    });
    ServiceRegistry& registry = ServiceRegistry::of(this);
    if (auto colors = registry.get<AppColorNotifier>())
        connect(colors.get(), &NotifierBase::changed, this, &TessuMusicApp::applyTheme);
    if (auto glass = registry.get<LiquidGlassController>())
        connect(glass.get(), &NotifierBase::changed, this, &TessuMusicApp::applyTheme);
    if (auto theme = registry.get<AppThemeController>())
        connect(theme.get(), &NotifierBase::changed, this, [this] { update(); });
    applyTheme();
    connect(&WindowLayoutModeController::displayMode(), &NotifierBase::changed, this,
            &TessuMusicApp::rebuildFirstRoute);
    rebuildFirstRoute();
    // Built here, so they read the services of this place in the tree. The
    // two banners are hidden at a start, and building them (their icon and
    // styles, the connectivity service with its first probe, the update
    // check's request) took a sixth of the way to the first frame: they are
    // built once it is painted.
    runAfterFirstFrame(window(), [self = QPointer<TessuMusicApp>(this)] {
        if (!self) return;
        self->setOverlay(Overlay::OfflineBanner, new GlobalOfflineBannerOverlay(self));
        self->setOverlay(Overlay::UpdateBanner, new AppUpdateBanner(self));
    });
    setOverlay(Overlay::DeepLink, new DeepLinkOverlay(this));
    setOverlay(Overlay::RemotePairing, new RemotePairingOverlay(this));
    connect(&PlaybackController::instance(), &PlaybackController::playbackProblem, this,
            [this](const QString& text) { showSnackBar(this, text); });
}

TessuMusicApp::~TessuMusicApp() {
    if (rootNavigatorKey() == navigator()) setRootNavigator(nullptr);
}

void TessuMusicApp::applyTheme() {
    ServiceRegistry& registry = ServiceRegistry::of(this);
    auto theme = registry.get<AppThemeController>();
    if (!theme) return;
    auto colors = registry.get<AppColorNotifier>();
    auto glass = registry.get<LiquidGlassController>();
    theme->setInputs(colors ? colors->color() : AppColorNotifier::defaultColor(), glass && glass->enabled());
}

void TessuMusicApp::rebuildFirstRoute() {
    const AppDisplayMode mode = WindowLayoutModeController::currentMode();
    if (auto* current = mainFrame(); current && current->objectName() == MainWithCustomBar::keyFor(mode)) return;
    navigator()->replaceFirst(new MainWithCustomBar(mode));
    updateBannerRoom();
}

void TessuMusicApp::updateBannerRoom() {
    QWidget* banner = m_offlineBanner.data();
    const bool shown = banner && !banner->isHidden();
    // The banner's strip includes the room for its shadow below the box.
    const int bottom = shown ? kOfflineBannerTop + banner->height() : 0;
    navigator()->setPageTopInset(std::max<int>(CustomTitleBar::kHeight, bottom));
    if (auto* frame = mainFrame()) frame->setBannerRoom(shown ? bottom - CustomTitleBar::kHeight : 0);
}

bool TessuMusicApp::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_offlineBanner &&
        (event->type() == QEvent::Show || event->type() == QEvent::Hide || event->type() == QEvent::Resize))
        updateBannerRoom();
    return AppFrame::eventFilter(watched, event);
}

MainWithCustomBar* TessuMusicApp::mainFrame() const {
    Route* first = navigator()->first();
    return first ? qobject_cast<MainWithCustomBar*>(first->content()) : nullptr;
}

void TessuMusicApp::setOverlay(Overlay overlay, QWidget* widget) {
    // A banner that hid itself (nothing to say yet) stays hidden in its slot.
    const bool keepHidden = widget->testAttribute(Qt::WA_WState_ExplicitShowHide) && widget->isHidden();
    switch (overlay) {
    case Overlay::OfflineBanner:
        addOverlay(widget, LayerStack::topBanner(kOfflineBannerTop), 2);
        if (keepHidden) widget->hide();
        m_offlineBanner = widget;
        widget->installEventFilter(this);
        updateBannerRoom();
        break;
    case Overlay::UpdateBanner:
        addOverlay(widget, LayerStack::topBanner(kUpdateBannerTop), 1);
        if (keepHidden) widget->hide();
        break;
    case Overlay::DeepLink:
    case Overlay::RemotePairing:
        // Handlers without a picture of their own: kept alive by the app.
        widget->setParent(this);
        widget->hide();
        break;
    }
}

// ---- TessuMusicAppWrapper -------------------------------------------------------------

TessuMusicAppWrapper::TessuMusicAppWrapper(QWidget* parent) : QWidget(parent) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    m_app = new TessuMusicApp(this);
    col->addWidget(m_app);
    connect(&AppLifecycle::instance(), &AppLifecycle::resumed, this, &TessuMusicAppWrapper::onResumed);
    // After the first frame (the check reads the disk): the downloads
    // check, not waited for.
    runAfterFirstFrame(window(), [self = QPointer<TessuMusicAppWrapper>(this)] {
        if (!self) return;
        if (auto& verify = AppHooks::instance().verifyDownloads) detach(verify());
    });
}

void TessuMusicAppWrapper::onResumed() {
    AppHooks& hooks = AppHooks::instance();
    if (hooks.refreshDownloads) hooks.refreshDownloads();
    if (auto connectivity = ServiceRegistry::of(this).get<ConnectivityService>()) detach(connectivity->reconnect());
    if (hooks.remoteResumeConnection) hooks.remoteResumeConnection();
}

// ---- sign-out ----------------------------------------------------------------------------

namespace {
QCoro::Task<void> signOutTask(QPointer<QWidget> context) {
    auto api = context ? ServiceRegistry::of(context).get<VexaService>() : nullptr;
    if (!api) api = VexaService::create();
    co_await api->saveAuth(QString(), QString());
    AppNavigator* nav = rootNavigatorKey();
    if (!nav && context) nav = AppNavigator::of(context);
    if (nav) nav->resetTo(new MainWithCustomBar(WindowLayoutModeController::currentMode()));
}
}  // namespace

void signOut(QWidget* context) { detach(signOutTask(context)); }
