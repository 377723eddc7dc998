/*
 * Builds the settings hub once and then redraws it from the current state. build() lays out the
 * rows and panels and keeps pointers to the widgets whose content changes, and refresh() writes
 * the notifiers' values, the saved name and the version information into them. Switch callbacks
 * don't update the page themselves: they pass a request to a notifier, whose changed signal leads
 * back to refresh(). Rows that lead elsewhere push a page or call an entry of m_routes. Work that
 * has to wait runs in detached coroutines, which check a QPointer to the screen after waiting and
 * before touching its members.
 */
#include "screens/settings_screen.h"
#include "build_settings.h"
#include "core/navigator.h"
#include "core/service_registry.h"
#include "platform/detach.h"
#include "screens/mobile_app_tutorial.h"
#include "screens/settings/interface_settings_screen.h"
#include "screens/settings/my_reports_sheet.h"
#include "screens/settings/network_playback_settings_screen.h"
#include "screens/settings/player_skin_settings_screen.h"
#include "screens/tessu_music_app.h"
#include "services/window_layout_mode_controller.h"
#include "servicios/settings_notifier.h"
#include "servicios/vexa_services.h"
#include "theme/app_color_notifier.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "widgets/glass_backdrop.h"
#include "widgets/snack_bar_host.h"
#include <QPainter>
#include "widgets/text_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
const QColor kWarningRed(0xFF, 0x7B, 0x7B);
const QColor kOfflineOrange(0xFF, 0x98, 0x00);
// Replaces the built-in developer name while it holds a value. It is shared by the whole process,
// so a value set for one screen also applies to the next until it is cleared.
std::optional<QString> g_developerNameForTests;
// Fade lengths in seconds, where 0 turns the fade off. _openCrossfadeMenu() builds its labels in
// this order and uses the chosen index to read the array again, so both must keep the same order.
constexpr int kCrossfadeChoices[] = {0, 5, 10, 15, 20, 25, 30};

// The row's arrow only shows that the row leads on: a picture, not a
// control of its own (the row is the control a screen reader names).
QLabel* chevron(QWidget* parent) {
    auto* c = new QLabel(parent);
    c->setPixmap(AppIcons::pixmap(QStringLiteral("chevron-right"), QColor(255, 255, 255, 150), 22, c->devicePixelRatioF()));
    c->setFixedSize(30, 30);
    c->setAlignment(Qt::AlignCenter);
    // Clicks on the arrow fall through to the row beneath it, which holds the tap action.
    c->setAttribute(Qt::WA_TransparentForMouseEvents);
    c->setAccessibleName(QStringLiteral("Abrir"));
    return c;
}
}  // namespace

// One shared object, made on the first call and returned by reference, so routes assigned to it
// are found by hubs constructed afterwards. An entry may be left unset; the handlers here test it
// before calling and otherwise do nothing.
SettingsHubRoutes& SettingsHubRoutes::app() {
    static SettingsHubRoutes routes;
    return routes;
}

// An override wins even when it is an empty string, which isDeveloperAccount() then treats as
// having no developer account.
QString SettingsScreen::developerAccountName() {
    if (g_developerNameForTests) return *g_developerNameForTests;
    return QStringLiteral(VEXA_DEVELOPER_ACCOUNT_NAME);
}

// Passing no value brings back the built-in name. Set it before constructing a screen: build()
// writes the name into the tutorial row's subtitle once, while refresh() only decides again
// whether that row is visible.
void SettingsScreen::setDeveloperAccountNameForTests(std::optional<QString> name) { g_developerNameForTests = std::move(name); }

// Compares without regard to case or outer spaces, so " Dev01 " matches "dev01". Either the saved
// username or the user id may match. Until _initAsync() has read the saved name, only the id can.
bool SettingsScreen::isDeveloperAccount() const {
    const QString developer = developerAccountName().trimmed().toLower();
    // Without this check an empty developer name would equal a username that has not been loaded
    // yet, since that is compared as an empty string, and the tutorial row would show for
    // everyone.
    if (developer.isEmpty()) return false;
    return m_savedUsername.value_or(QString()).trimmed().toLower() == developer ||
           m_userId.trimmed().toLower() == developer;
}

// Zero and negative values both give the "off" text; 15 gives the text with "15 segundos".
QString SettingsScreen::crossfadeText(int seconds) {
    if (seconds > 0) return QStringLiteral("Cruza ambas canciones durante %1 segundos.").arg(seconds);
    return QStringLiteral("Desactivado. La siguiente comienza al terminar la actual.");
}

// A null service is replaced by a newly created one. The page is usable at once, with defaults,
// and is brought up to date at the first show and again as the coroutine started at the end gets
// its answers.
SettingsScreen::SettingsScreen(QString userId, std::shared_ptr<VexaService> service, QWidget* parent, bool asPage)
    : SettingsPage(QStringLiteral("Ajustes"), asPage, parent),
      m_userId(std::move(userId)),
      m_service(service ? std::move(service) : VexaService::create()),
      m_routes(SettingsHubRoutes::app()) {
    setObjectName(QStringLiteral("settingsHub"));
    // build() has to run before refresh(), which writes through the row, chip and button pointers
    // without testing them.
    build();
    refresh();
    // The refresh above draws defaults for notifiers it can't find yet; the one at the end of this
    // callback draws their real values. Having the screen as context ends both connections when it
    // is destroyed.
    settings_ui::onFirstShow(this, [this] {
        if (auto s = ServiceRegistry::of(this).get<SettingsNotifier>())
            connect(s.get(), &NotifierBase::changed, this, [this] { refresh(); });
        if (auto c = ServiceRegistry::of(this).get<AppColorNotifier>())
            connect(c.get(), &NotifierBase::changed, this, [this] { refresh(); });
        refresh();
    });
    // Comes last because the coroutine calls refresh() and so needs the finished widgets.
    detach(_initAsync());
}

// Creates the widgets in the order they appear and is meant to run once, since a second run would
// add everything again. Texts left empty here are filled in by refresh().
void SettingsScreen::build() {
    // The row callbacks capture this guard instead of the bare screen, so one that runs after the
    // screen is gone does nothing.
    QPointer<SettingsScreen> self(this);
    // Makes a row without a parent and records it in m_rows, where row() looks it up. The caller
    // still has to place it in a panel. Rows from settingsSwitchRow() don't pass through here and
    // are appended to m_rows by hand.
    auto tile = [this](SettingsOptionTile::Options o) {
        auto* t = new SettingsOptionTile(std::move(o));
        m_rows << t;
        return t;
    };
    // Wraps a factory instead of a finished page: the page is created at the tap, and a new one
    // each time, so nothing is built for pages the user doesn't open.
    auto page = [self](auto make) {
        return [self, make] {
            if (self) self->openPage(make());
        };
    };

    // 1. Offline-only switch.
    m_offlineRow = settingsSwitchRow(QStringLiteral("cloud-check-outline"), QStringLiteral("Modo offline"), QString(),
                                     [self](bool on) {
                                         // Only asks for the change. The switch keeps its old
                                         // position until refresh() shows the value the notifier
                                         // holds, so a request that isn't carried out doesn't
                                         // leave a wrong state on screen.
                                         if (!self) return;
                                         if (auto s = ServiceRegistry::of(self).get<SettingsNotifier>()) s->setOfflineOnly(on);
                                     });
    m_rows << m_offlineRow;
    addPanel({m_offlineRow});

    column()->addWidget(new SettingsSectionTitle(QStringLiteral("Apariencia"),
                                                 QStringLiteral("Personaliza cómo se ve y responde la aplicación.")));
    m_autoColorRow = settingsSwitchRow(
        QStringLiteral("creation"), QStringLiteral("Colores automáticos de la portada"),
        QStringLiteral("Adapta el color de la app a cada canción manteniendo contraste legible."), [self](bool on) {
            if (!self) return;
            if (auto c = ServiceRegistry::of(self).get<AppColorNotifier>()) detach(c->setAutomatic(on));
        });
    m_rows << m_autoColorRow;
    addPanel({m_autoColorRow});

    // The header panel.
    auto* header = new QWidget;
    auto* hl = new QVBoxLayout(header);
    hl->setContentsMargins(4, 4, 4, 4);
    hl->setSpacing(12);
    auto* top = new QHBoxLayout;
    top->setSpacing(14);
    // Stays empty here because its picture depends on the accent colour; refresh() paints it.
    m_headerIcon = new QLabel(header);
    m_headerIcon->setFixedSize(56, 56);
    m_headerIcon->setAlignment(Qt::AlignCenter);
    top->addWidget(m_headerIcon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(settings_ui::textLabel(QStringLiteral("Configuracion"), 19, 900, Qt::white, header));
    texts->addWidget(settings_ui::textLabel(QStringLiteral("Todo el sistema visual y de reproduccion desde un mismo lugar."), 12, 400,
                           withAlpha(Qt::white, 0.62), header));
    top->addLayout(texts, 1);
    hl->addLayout(top);
    auto* chips = new QHBoxLayout;
    chips->setSpacing(8);
    m_userChip = new SettingsChip(QStringLiteral("account"), QStringLiteral("Sin conexion"), std::nullopt, header);
    m_userChip->setObjectName(QStringLiteral("userChip"));
    m_colorChip = new SettingsChip(QStringLiteral("palette"), QStringLiteral("Color activo"), UiLook::accent(this), header);
    chips->addWidget(m_userChip);
    chips->addWidget(m_colorChip);
    chips->addStretch(1);
    hl->addLayout(chips);
    column()->addWidget(new SettingsSurface(header, 16));

    column()->addWidget(new SettingsSectionTitle(
        QStringLiteral("Personalizacion"), QStringLiteral("Interfaz, color, biblioteca, red y soporte con el mismo estilo moderno.")));
    auto* interfaceRow = tile({.icon = QStringLiteral("palette"),
                               .title = QStringLiteral("Interfaz y color"),
                               .subtitle = QStringLiteral("Preview del tema, colores grandes y estilo visual."),
                               .trailing = chevron(nullptr),
                               .onTap = page([] { return new InterfaceSettingsScreen; })});
    auto* skinRow = tile({.icon = QStringLiteral("palette-swatch-variant"),
                          .title = QStringLiteral("Skin del reproductor"),
                          .subtitle = QStringLiteral("Selecciona una skin y revisa una vista previa antes de aplicarla."),
                          .trailing = chevron(nullptr),
                          .onTap = page([] { return new PlayerSkinSettingsScreen; })});
    auto* songsRow = tile({.icon = QStringLiteral("music-box-multiple"),
                           .title = QStringLiteral("Canciones y verificacion"),
                           .subtitle = QStringLiteral("Revisa descargas, metadata y estado de archivos locales."),
                           .trailing = chevron(nullptr),
                           .onTap = [self] {
                               if (self && self->m_routes.openOfflineLibrary) self->m_routes.openOfflineLibrary(self);
                           }});
    auto* networkRow = tile({.icon = QStringLiteral("access-point"),
                             .title = QStringLiteral("Red, cache y control remoto"),
                             .subtitle = QStringLiteral("Calidad, precarga, explorar y dispositivos de la red local."),
                             .trailing = chevron(nullptr),
                             .onTap = page([] { return new NetworkPlaybackSettingsScreen; })});
    // The pill is the control of this row: the tile around it gets no tap action, so clicking the
    // title or subtitle doesn't open the menu.
    m_crossfadePill = new QPushButton;
    m_crossfadePill->setObjectName(QStringLiteral("crossfadePill"));
    m_crossfadePill->setToolTip(QStringLiteral("Duracion del fundido"));
    m_crossfadePill->setAccessibleName(QStringLiteral("Duracion del fundido"));
    m_crossfadePill->setCursor(Qt::PointingHandCursor);
    m_crossfadePill->setFont(AppFonts::font(13, 800));
    connect(m_crossfadePill, &QPushButton::clicked, this, [this] { detach(_openCrossfadeMenu()); });
    m_crossfadeRow = tile({.icon = QStringLiteral("equalizer"),
                           .title = QStringLiteral("Fundido entre canciones"),
                           .subtitle = QString(),
                           .trailing = m_crossfadePill});
    m_radioRow = settingsSwitchRow(
        QStringLiteral("all-inclusive"), QStringLiteral("Radio infinita"),
        QStringLiteral("Al acercarte al final agrega otras 150 canciones sin interrumpir la reproducción."), [self](bool on) {
            if (!self) return;
            if (auto s = ServiceRegistry::of(self).get<SettingsNotifier>()) s->setInfiniteRadioEnabled(on);
        });
    m_rows << m_radioRow;
    auto* reportsRow = tile({.icon = QStringLiteral("flag"),
                             .title = QStringLiteral("Mis reportes"),
                             .subtitle = QStringLiteral("Revisa el estado de tus reportes y respuestas del equipo."),
                             .trailing = chevron(nullptr),
                             .onTap = [self] {
                                 if (self) showMyReports(self);
                             }});
    addPanel({interfaceRow, skinRow, songsRow, networkRow, m_crossfadeRow, m_radioRow, reportsRow});

    column()->addWidget(new SettingsSectionTitle(QStringLiteral("Cuenta y sistema"),
                                                 QStringLiteral("Actualizaciones de la app y cierre de sesion.")));
    auto* accountRow = tile({.icon = QStringLiteral("account-cog"),
                             .title = QStringLiteral("Ajustes de mi cuenta"),
                             .subtitle = QStringLiteral("Cambia tu nombre visible sin modificar tu usuario de acceso."),
                             .trailing = chevron(nullptr),
                             .onTap = [self] {
                                 if (self && self->m_routes.openAccountSettings)
                                     self->m_routes.openAccountSettings(self, self->m_userId, self->m_service);
                             }});
    auto* welcomeRow = tile({.icon = QStringLiteral("creation"),
                             .title = QStringLiteral("Volver a ver la bienvenida"),
                             .subtitle = QStringLiteral("Abre la pantalla de bienvenida y revisa tus artistas y géneros sin "
                                                        "cerrar sesión."),
                             .trailing = chevron(nullptr),
                             .onTap = [self] {
                                 if (self) detach(self->_openTasteWelcome());
                             }});
    // The requested value is ignored: switching in either direction starts the preview. What the
    // switch shows is m_tutorialPreviewActive, which is true while the preview's route is open.
    m_tutorialRow = settingsSwitchRow(QStringLiteral("school"), QStringLiteral("Probar tutorial móvil"),
                                      QStringLiteral("Solo visible para ") + developerAccountName() +
                                          QStringLiteral(". Vuelve a mostrar la guía de Inicio, Explorar, Buscar y el "
                                                         "reproductor."),
                                      [self](bool) {
                                          if (self) detach(self->_showTutorialPreview());
                                      });
    m_rows << m_tutorialRow;
    m_versionRow = tile({.icon = QStringLiteral("information-outline"),
                         .title = QString(),
                         .subtitle = QString(),
                         .onTap = [self] {
                             if (self) self->_onVersionTapped();
                         }});
    m_versionRow->setObjectName(QStringLiteral("versionRow"));
    m_updateButton = new QToolButton;
    m_updateButton->setObjectName(QStringLiteral("updateButton"));
    m_updateButton->setToolTip(QStringLiteral("Descargar actualizacion"));
    m_updateButton->setAccessibleName(QStringLiteral("Descargar actualizacion"));
    m_updateButton->setIcon(AppIcons::icon(QStringLiteral("update"), QColor(0x4C, 0xAF, 0x50), 24));
    m_updateButton->setIconSize(QSize(24, 24));
    m_updateButton->setAutoRaise(true);
    m_updateButton->setCursor(Qt::PointingHandCursor);
    connect(m_updateButton, &QToolButton::clicked, this, [this] { _openUpdateLink(); });
    m_versionRow->setTrailing(m_updateButton);
    auto* signOutRow = tile({.icon = QStringLiteral("logout"),
                             .title = QStringLiteral("Cerrar sesion"),
                             .subtitle = QStringLiteral("Salir de la cuenta actual en este dispositivo."),
                             .onTap = [self] {
                                 if (self) detach(self->_signOut());
                             },
                             .iconColor = kWarningRed,
                             .titleColor = kWarningRed});
    SettingsSurface* account = addPanel({accountRow, welcomeRow, m_tutorialRow, m_versionRow, signOutRow});
    // The divider added before the version row follows the tutorial switch.
    const QList<SettingsDivider*> dividers = account->child()->findChildren<SettingsDivider*>(Qt::FindDirectChildrenOnly);
    // Five rows have four dividers between them: 0 after the account row, 1 after the welcome row,
    // 2 after the tutorial row and 3 after the version row. Hiding number 2 with the tutorial row
    // leaves just number 1 between welcome and version. Adding or moving rows in this panel means
    // changing the index.
    if (dividers.size() >= 3) m_tutorialDivider = dividers[2];
    column()->addStretch(1);
}

// Redraws everything that can change, from the notifiers and the members, and can be called as
// often as needed after build(). A notifier that isn't found counts as its settings being off and
// a fade of 0 seconds.
void SettingsScreen::refresh() {
    auto settings = ServiceRegistry::of(this).get<SettingsNotifier>();
    auto colors = ServiceRegistry::of(this).get<AppColorNotifier>();
    const QColor accent = UiLook::accent(this);
    const bool offline = settings && settings->offlineOnly;
    m_offlineRow->setSubtitle(offline ? QStringLiteral("Activo · solo usa canciones descargadas")
                                      : QStringLiteral("Desactivado · puedes explorar y sincronizar"));
    if (offline)
        m_offlineRow->setIcon(QStringLiteral("cloud-off-outline"), kOfflineOrange);
    else
        m_offlineRow->setIcon(QStringLiteral("cloud-check-outline"));
    switchOf(m_offlineRow)->showValue(offline);
    switchOf(m_autoColorRow)->showValue(colors && colors->automatic());
    const int crossfade = settings ? settings->crossfadeSeconds : 0;
    m_crossfadeRow->setSubtitle(crossfadeText(crossfade));
    m_crossfadePill->setText(QString::number(crossfade) + QStringLiteral(" s"));
    // Each numbered marker occurs twice and arg() replaces both at once. An accent of 255, 123, 0
    // gives a fill of rgba(255,123,0,0.22) and a border of rgba(255,123,0,0.5).
    m_crossfadePill->setStyleSheet(QStringLiteral("QPushButton{color:white;background:rgba(%1,%2,%3,0.22);"
                                                  "border:1px solid rgba(%1,%2,%3,0.5);border-radius:14px;padding:5px 14px;}"
                                                  "QPushButton:focus{border:1px solid white;}")
                                       .arg(accent.red())
                                       .arg(accent.green())
                                       .arg(accent.blue()));
    switchOf(m_radioRow)->showValue(settings && settings->infiniteRadioEnabled);
    const bool developer = isDeveloperAccount();
    // The row and its divider are hidden together; otherwise two lines would meet where the row
    // was. This is decided again on each refresh because the saved username arrives late.
    m_tutorialRow->setVisible(developer);
    if (m_tutorialDivider) m_tutorialDivider->setVisible(developer);
    switchOf(m_tutorialRow)->showValue(m_tutorialPreviewActive);
    m_userChip->setLabel(m_savedUsername.value_or(QStringLiteral("Sin conexion")));
    m_colorChip->setDot(accent);
    m_versionRow->setTitle(version_check::rowTitle(m_version));
    m_versionRow->setSubtitle(version_check::rowSubtitle(m_version));
    m_updateButton->setVisible(version_check::showsUpdateButton(m_version));
    // The header square: an accent gradient with the icon that reads on it.
    QPixmap square(QSize(56, 56) * devicePixelRatioF());
    // The pixmap has 56 times the screen's ratio in real pixels, 112 at a ratio of 2. Setting the
    // ratio lets the painting below keep using 56 by 56 coordinates and stay sharp.
    square.setDevicePixelRatio(devicePixelRatioF());
    // A new pixmap holds undefined pixels, which would show outside the rounded corners.
    square.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is handed to the label.
        QPainter p(&square);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(0, 0, 56, 56);
        g.setColorAt(0, accent);
        g.setColorAt(1, withAlpha(accent, 0.68));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(QRectF(0, 0, 56, 56), 18, 18);
        // The 28-pixel icon is centred in the square: (56 - 28) / 2 = 14.
        p.drawPixmap(14, 14, AppIcons::pixmap(QStringLiteral("tune"), settings_ui::contrastOn(accent), 28, devicePixelRatioF()));
    }
    m_headerIcon->setPixmap(square);
}

// Loads the saved username and then the version information, drawing after each so that the name
// doesn't wait for the version check. m_startupFinished becomes true only when both have arrived
// and the screen still exists.
QCoro::Task<void> SettingsScreen::_initAsync() {
    QPointer<SettingsScreen> self(this);
    auto service = VexaService::create();
    const QString username = co_await service->getSavedUsername();
    // The screen may be destroyed during the wait, and the coroutine goes on regardless. Members
    // may be used only after this check, which has to be repeated after the next wait.
    if (!self) co_return;
    m_savedUsername = username;
    refresh();
    m_version.installed.clear();
    const version_check::Info info = co_await version_check::check(version_check::installedVersion());
    if (!self) co_return;
    _setVersionInfo(info);
    m_startupFinished = true;
}

void SettingsScreen::_setVersionInfo(const version_check::Info& info) {
    m_version = info;
    refresh();
}

void SettingsScreen::_openUpdateLink() {
    // A link that was refused or that the browser could not take is told,
    // never dropped in silence.
    if (version_check::openUpdateLink(m_version)) return;
    // An empty message means there is nothing to tell, so no snack bar appears.
    const QString message = version_check::unopenedLinkMessage(m_version);
    if (!message.isEmpty()) showSnackBar(this, message);
}

// Four taps only count; the fifth sets the counter back to zero and opens the tools, so five more
// are needed to open them again. There is no time limit between taps.
void SettingsScreen::_onVersionTapped() {
    if (++m_versionTapCount < 5) return;
    m_versionTapCount = 0;
    if (m_routes.openLocalDownloadsTools) m_routes.openLocalDownloadsTools(this);
}

QCoro::Task<void> SettingsScreen::_openCrossfadeMenu() {
    QPointer<SettingsScreen> self(this);
    auto settings = ServiceRegistry::of(this).get<SettingsNotifier>();
    const int current = settings ? settings->crossfadeSeconds : 0;
    QStringList labels;
    // Stays -1 when the stored length is not among the choices, for example 12, and then no entry
    // is given as the current one. A stored 15 gives index 3.
    int currentIndex = -1;
    for (int i = 0; i < int(std::size(kCrossfadeChoices)); ++i) {
        const int n = kCrossfadeChoices[i];
        labels << (n == 0 ? QStringLiteral("Desactivado") : QString::number(n) + QStringLiteral(" s"));
        if (n == current) currentIndex = i;
    }
    const QString name = QStringLiteral("Duracion del fundido");
    const std::optional<int> chosen = co_await chooseFromSettingsMenu(m_crossfadePill, labels, currentIndex, name);
    // This tests whether an answer exists, not its value: index 0 is a real choice and goes on to
    // set the fade to 0 seconds, while a dismissed menu changes nothing.
    if (!self || !chosen || !settings) co_return;
    co_await settings->setCrossfadeSeconds(kCrossfadeChoices[*chosen]);
}

QCoro::Task<void> SettingsScreen::_openTasteWelcome() {
    QPointer<SettingsScreen> self(this);
    // Copies of the id and the shared service pointer live in the coroutine, so the request
    // doesn't depend on the screen staying alive.
    const QString userId = m_userId;
    auto service = m_service;
    const Result<std::optional<Json>> profile = co_await service->fetchUserProfile(userId);
    if (!self) co_return;
    // A request that did not reach the server opens nothing.
    if (!profile) co_return;
    std::optional<QString> displayName;
    // A request that succeeded without a usable profile still opens the welcome, just without a
    // display name.
    if (const std::optional<Json>& p = profile.value(); p && p->is_object()) {
        // The first key with a non-null value wins: with "nombre" null and "username" set to "dj",
        // the name is "dj".
        for (const char* key : {"nombre", "username"}) {
            const auto it = p->find(key);
            if (it != p->end() && !it->is_null()) {
                displayName = json::text(*it);
                break;
            }
        }
    }
    if (m_routes.openWelcome) m_routes.openWelcome(this, userId, displayName);
}

// Shows the tutorial as a route of its own and keeps the row's switch on until that route
// completes, however it gets closed.
QCoro::Task<void> SettingsScreen::_showTutorialPreview() {
    QPointer<SettingsScreen> self(this);
    AppNavigator* nav = AppNavigator::of(this);
    if (!nav) co_return;
    // Set only once a navigator is known, because the early return above would otherwise leave the
    // switch on.
    m_tutorialPreviewActive = true;
    refresh();
    QPointer<AppNavigator> navGuard(nav);
    // The tutorial needs its closing callback before push() has returned a route, so both share
    // this holder, which is filled in right after the push. The inner QPointer becomes null once
    // the route is destroyed, and a late callback then removes nothing.
    auto routeHolder = std::make_shared<QPointer<Route>>();
    // Skip and done close the preview's own route.
    auto* tutorial = new MobileAppTutorial([navGuard, routeHolder] {
        if (navGuard && *routeHolder) navGuard->removeRoute(*routeHolder);
    });
    tutorial->setObjectName(QStringLiteral("tutorialPreview"));
    Route* route = nav->push(tutorial, RouteKind::Page, {QStringLiteral("/tutorial-preview")});
    *routeHolder = route;
    co_await route->completion();
    if (!self) co_return;
    m_tutorialPreviewActive = false;
    refresh();
}

// Empties the stored session first and replaces the routes afterwards; in the other order the
// session gate could still find the old login. The local service pointer keeps the service alive
// if the screen goes away during the wait.
QCoro::Task<void> SettingsScreen::_signOut() {
    QPointer<SettingsScreen> self(this);
    auto service = m_service;
    co_await service->saveAuth(QString(), QString());
    // The way back to the hub goes with every other route: the new first
    // route is the session gate, which finds no session and shows the login.
    AppNavigator* nav = rootNavigatorKey();
    // The fallback looks upward from the screen and so needs it alive. The root navigator doesn't,
    // which lets the sign-out finish even after the hub has been closed.
    if (!nav && self) nav = AppNavigator::of(self);
    if (nav) nav->resetTo(new MainWithCustomBar(WindowLayoutModeController::currentMode()));
}

// Takes over the page: it goes to the navigator, or is deleted when there is none, so callers must
// not keep using or delete it.
void SettingsScreen::openPage(QWidget* page) {
    if (AppNavigator* nav = AppNavigator::of(this)) nav->push(page, RouteKind::Page);
    else page->deleteLater();
}

QList<SettingsSurface*> SettingsScreen::surfaces() const { return findChildren<SettingsSurface*>(); }

// Needs the exact title and returns the first match, or null when there is none. Hidden rows are
// found too, and the version row goes by the title refresh() last gave it.
SettingsOptionTile* SettingsScreen::row(const QString& title) const {
    for (SettingsOptionTile* t : m_rows)
        if (t->title() == title) return t;
    return nullptr;
}
