/*
 * Keeps a banner on screen for as long as the settings hold offlineOnly, and words it by the cause
 * of that mode. The settings, the connectivity service and the automatic flag of the network
 * health service feed it, and a change in one of them runs rebuild(), which works out text and
 * visibility afresh. The button goes the other way: it starts a probe and, when the server
 * answers, changes the setting, leaving it to rebuild() to take the banner down.
 */
#include "widgets/global_offline_banner.h"
#include "core/service_registry.h"
#include "platform/detach.h"
#include "services/connectivity_service.h"
#include "services/network_health_service.h"
#include "servicios/settings_notifier.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "widgets/snack_bar_host.h"

#include <QLabel>
#include <QPushButton>

namespace {
TopBanner::Look offlineLook() {
    TopBanner::Look look;
    look.maxBoxWidth = GlobalOfflineBannerOverlay::kMaxWidth;
    look.cornerRadius = 14;
    QColor orange = QColor::fromRgba(0xFFE65100);
    orange.setAlphaF(0.94);
    // The colour is captured by value because the fill is called after this function has returned.
    look.fill = [orange](const QRectF&) { return QBrush(orange); };
    QColor accent = QColor::fromRgba(0xFFFFAB40);  // orange accent
    accent.setAlphaF(0.55);
    look.border = accent;
    return look;
}
}  // namespace

GlobalOfflineBannerOverlay::GlobalOfflineBannerOverlay(QWidget* parent) : TopBanner(offlineLook(), parent) {
    setObjectName(QStringLiteral("GlobalOfflineBanner"));
    auto* icon = new QLabel(box());
    icon->setPixmap(AppIcons::pixmap(QStringLiteral("cloud-off-outline"), Qt::white, 18, devicePixelRatioF()));
    icon->setFixedSize(18, 18);
    m_text = new QLabel(box());
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setFont(AppFonts::font(13, 700));
    m_text->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    m_button = new QPushButton(box());
    m_button->setCursor(Qt::PointingHandCursor);
    m_button->setFont(AppFonts::font(13, 700));
    m_button->setStyleSheet(QStringLiteral("QPushButton { color: white; background: transparent; border: none;"
                                           " padding: 6px 10px; border-radius: 8px; }"
                                           "QPushButton:hover { background: rgba(255,255,255,40); }"));
    connect(m_button, &QPushButton::clicked, this, [this] { detach(disableOfflineMode()); });
    row()->addWidget(icon);
    row()->addWidget(m_text, 1);
    row()->addWidget(m_button);
    // An explicit hide keeps the banner from appearing together with its parent; the rebuild()
    // inside connectSources() shows it when the mode is already on.
    hide();
    connectSources();
}

void GlobalOfflineBannerOverlay::showEvent(QShowEvent* event) {
    TopBanner::showEvent(event);
    connectSources();
}

void GlobalOfflineBannerOverlay::connectSources() {
    // The registry is the one of the widget's place in the tree, so it is
    // looked up again once the banner has been placed.
    if (m_connected) return;
    ServiceRegistry& registry = ServiceRegistry::of(parentWidget() ? parentWidget() : this);
    m_settings = registry.get<SettingsNotifier>();
    m_connectivity = registry.get<ConnectivityService>();
    if (m_settings) connect(m_settings.get(), &NotifierBase::changed, this, &GlobalOfflineBannerOverlay::rebuild);
    if (m_connectivity)
        connect(m_connectivity.get(), &NotifierBase::changed, this, &GlobalOfflineBannerOverlay::rebuild);
    connect(&NetworkHealthService::instance().offlineOnlyAutomatic, &NotifierBase::changed, this,
            &GlobalOfflineBannerOverlay::rebuild);
    // Set before rebuild(), whose show() can deliver a show event that calls this method again;
    // with the flag still false every signal would be connected twice. Only the settings count
    // here: a missing connectivity service does not cause another lookup.
    m_connected = m_settings != nullptr;
    rebuild();
}

// Asks isHidden() and not isVisible(), so a banner that is switched on inside a window not yet
// shown already gives its text.
QString GlobalOfflineBannerOverlay::text() const { return isHidden() ? QString() : m_text->text(); }

void GlobalOfflineBannerOverlay::rebuild() {
    // Without settings the mode counts as off.
    const bool on = m_settings && m_settings->offlineOnly;
    if (!on) {
        if (!isHidden()) {
            hide();
            refit();
        }
        return;
    }
    const bool automatic = NetworkHealthService::instance().offlineOnlyAutomatic.value();
    // With no connectivity service the client counts as online, so an automatic switch is then put
    // down to a slow link.
    const bool online = !m_connectivity || m_connectivity->isOnline();
    // A manual switch wins whatever the connection: automatic with isOnline() false gives
    // kNoServerText, while manual with isOnline() false still gives kManualText.
    m_text->setText(!automatic ? kManualText : online ? kSlowText : kNoServerText);
    m_button->setText(automatic ? QStringLiteral("Reconectar") : QStringLiteral("Desactivar"));
    show();
    refit();
}

QCoro::Task<void> GlobalOfflineBannerOverlay::disableOfflineMode() {
    // The banner may be destroyed while the probe is awaited, so no member is touched after it
    // until this pointer has been checked.
    QPointer<GlobalOfflineBannerOverlay> self(this);
    // Local copies keep both services alive across the wait, even if the banner and its own
    // references go.
    auto connectivity = m_connectivity;
    auto settings = m_settings;
    bool reachable = false;
    // Without a connectivity service nothing is probed and the result stays unreachable, which
    // ends in the snack bar.
    if (connectivity) reachable = co_await connectivity->reconnect();
    if (!self) co_return;
    if (reachable) {
        if (settings) settings->setOfflineOnly(false);
        co_return;
    }
    showSnackBar(this, kStillOfflineText, 4000);
}
