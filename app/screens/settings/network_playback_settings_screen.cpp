/*
 * Builds the settings page for remote playback, trusted devices, quality, cover cache and song
 * preloading, and keeps it in step with two sources of state. Fixed rows are created once by
 * build(), and refresh() copies the values of SettingsNotifier into them. The rows for sessions,
 * receivers and trusted devices are instead thrown away and made again by rebuildRemote() and
 * rebuildTrusted() from the notifiers of RemotePlaybackService. User actions write a setting or
 * start a detached coroutine, and the page then follows the notifiers' changed signals. build()
 * has to run before the other three, which use the widgets it makes.
 */
#include "screens/settings/network_playback_settings_screen.h"
#include "utils/count_text.h"
#include "core/service_registry.h"
#include "platform/detach.h"
#include "services/media_source_resolver.h"
#include "services/remote_playback_service.h"
#include "servicios/settings_notifier.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "widgets/glass_backdrop.h"
#include "widgets/snack_bar_host.h"
#include "widgets/text_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace {
// The position in this array doubles as the menu row: the click handlers pass int(current value)
// as the selected row and read kAudio[i] for the chosen one. The order must therefore match the
// enum's numeric values from 0; choosing the third row gives i = 2 and stores medium.
constexpr AudioQualityPreference kAudio[] = {AudioQualityPreference::automatic, AudioQualityPreference::high,
                                              AudioQualityPreference::medium, AudioQualityPreference::low};
// Follows the same position rule as kAudio, and its members must also have the numbers of their
// audio counterparts, because the cover labels are found by a cast between the two enums.
constexpr CoverQualityPreference kCover[] = {CoverQualityPreference::automatic, CoverQualityPreference::high,
                                              CoverQualityPreference::medium, CoverQualityPreference::low};
// Also indexed by menu row, so a reordering here without the enum would preselect one policy and
// store another.
constexpr CacheAggressiveness kPolicies[] = {CacheAggressiveness::relaxed, CacheAggressiveness::balanced,
                                             CacheAggressiveness::aggressive};

// Each arg() call fills the lowest numbered marker left, in every place it occurs, so the calls
// must stay in the order red, green, blue, text colour, opacity. An accent of (10, 20, 30) with
// filled false gives white text on rgba(10,20,30,0.18); with filled true the opacity is 1 and the
// text takes a colour contrasting with the accent.
QString buttonStyle(const QColor& a, bool filled) {
    return QStringLiteral("QPushButton{color:%4;background:rgba(%1,%2,%3,%5);border:1px solid rgba(%1,%2,%3,0.5);"
                          "border-radius:14px;padding:6px 14px;}QPushButton:focus{border:1px solid white;}")
        .arg(a.red())
        .arg(a.green())
        .arg(a.blue())
        .arg(filled ? settings_ui::contrastOn(a).name() : QStringLiteral("white"))
        .arg(filled ? QStringLiteral("1") : QStringLiteral("0.18"));
}

// The row is returned without a parent, so the caller must put it in a panel or box that takes
// ownership.
SettingsOptionTile* infoRow(const QString& icon, const QString& title, const QString& subtitle, QWidget* trailing = nullptr) {
    return new SettingsOptionTile({.icon = icon, .title = title, .subtitle = subtitle, .trailing = trailing});
}

// Takes direct children only, since the buttons and labels inside a row are deleted along with it.
// The box's layout is not a widget and survives, ready for the new rows.
void clearBox(QWidget* box) {
    // Rows replaced after a notifier change may hold the button that was
    // just clicked: they go after the current event.
    for (QWidget* w : box->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // Deletion waits for the event loop while the new rows are added at once; a hidden widget
        // takes no room in the layout, so old and new rows don't show together in between.
        w->hide();
        w->deleteLater();
    }
}
}  // namespace

QString NetworkPlaybackSettingsScreen::qualityText(AudioQualityPreference p) {
    switch (p) {
    case AudioQualityPreference::automatic: return QStringLiteral("Automatica");
    case AudioQualityPreference::high: return QStringLiteral("Alta");
    case AudioQualityPreference::medium: return QStringLiteral("Media");
    case AudioQualityPreference::low: return QStringLiteral("Baja");
    }
    // Reached only by a value outside the four members, which a cast from int can produce. Leaving
    // out a default case lets compilers warn when a new member has no label.
    return QString();
}

// Goes through the number, not the name: both enums must give automatic, high, medium and low the
// same values. A cover member with a number unknown to the audio enum would get an empty label.
QString NetworkPlaybackSettingsScreen::qualityText(CoverQualityPreference p) {
    return qualityText(AudioQualityPreference(int(p)));
}

QString NetworkPlaybackSettingsScreen::policyText(CacheAggressiveness p) {
    switch (p) {
    case CacheAggressiveness::relaxed: return QStringLiteral("Duradero");
    case CacheAggressiveness::balanced: return QStringLiteral("Balanceado");
    case CacheAggressiveness::aggressive: return QStringLiteral("Ahorro rapido");
    }
    return QString();
}

QString NetworkPlaybackSettingsScreen::policySubtitle(CacheAggressiveness p) {
    switch (p) {
    case CacheAggressiveness::relaxed: return QStringLiteral("Mantiene caratulas por mas tiempo y reduce re-descargas.");
    case CacheAggressiveness::balanced: return QStringLiteral("Equilibrio entre uso de disco y rapidez visual.");
    case CacheAggressiveness::aggressive: return QStringLiteral("Libera espacio antes, pero volvera a descargar mas seguido.");
    }
    return QString();
}

// Automatic has no fixed rate, so it shows the figures of medium, marked "Auto aprox". The size is
// in units of 1024 * 1024 bytes with two decimals: 960000 bytes per minute at 128 kbps would read
// "Aprox 128 kbps · 0.92 MB por minuto".
QString NetworkPlaybackSettingsScreen::audioEstimate(AudioQualityPreference p) {
    const bool automatic = p == AudioQualityPreference::automatic;
    const AudioQualityPreference q = automatic ? AudioQualityPreference::medium : p;
    const int kbps = MediaSourceResolver::bitrateForAudioPreference(q);
    const qint64 bytes = MediaSourceResolver::approximateAudioBytesPerMinute(q);
    return (automatic ? QStringLiteral("Auto aprox") : QStringLiteral("Aprox")) + QLatin1Char(' ') + QString::number(kbps) +
           QStringLiteral(" kbps · ") + QString::number(double(bytes) / 1048576.0, 'f', 2) + QStringLiteral(" MB por minuto");
}

// Uses medium for automatic, as the audio estimate does. The division is on integers and drops the
// remainder, so 153600 bytes give 150 KB and 2047 bytes give 1 KB.
QString NetworkPlaybackSettingsScreen::coverEstimate(CoverQualityPreference p) {
    const bool automatic = p == CoverQualityPreference::automatic;
    const CoverQualityPreference q = automatic ? CoverQualityPreference::medium : p;
    const qint64 kb = MediaSourceResolver::approximateCoverBytes(q) / 1024;
    return (automatic ? QStringLiteral("Auto aprox") : QStringLiteral("Aprox")) + QLatin1Char(' ') + QString::number(kb) +
           QStringLiteral(" KB por caratula descargada");
}

// Zero means preloading is off and has its own sentence; 1 takes the singular "1 canción completa"
// and 3 the plural "3 canciones completas".
QString NetworkPlaybackSettingsScreen::preloadText(int count) {
    if (count == 0) return QStringLiteral("Desactivada. La canción actual siempre tiene prioridad.");
    return QString::number(count) +
           (count == 1 ? QStringLiteral(" canción completa · ventana móvil") : QStringLiteral(" canciones completas · ventana móvil"));
}

NetworkPlaybackSettingsScreen::NetworkPlaybackSettingsScreen(QWidget* parent)
    : SettingsPage(QStringLiteral("Red y reproduccion"), true, parent) {
    setObjectName(QStringLiteral("networkPlaybackSettings"));
    // The order matters: refresh() looks up the rows and buttons, and the rebuilds fill the boxes,
    // that build() creates.
    build();
    refresh();
    rebuildRemote();
    rebuildTrusted();
    followService();
    // The notifiers belong to one service instance, so after a replacement the page must subscribe
    // again. Both regions are requested too, because their rows still show the former instance's
    // data and the new one need not emit a change.
    connect(&RemotePlaybackService::instanceReplaced(), &NotifierBase::changed, this, [this] {
        followService();
        m_remoteLater.request();
        m_trustedLater.request();
    });
    // The settings subscription waits for the first show. Without a SettingsNotifier at that
    // moment the page follows the look alone.
    settings_ui::onFirstShow(this, [this] {
        if (auto s = ServiceRegistry::of(this).get<SettingsNotifier>())
            connect(s.get(), &NotifierBase::changed, this, [this] { refresh(); });
        settings_ui::followLook(this, [this] { refresh(); });
    });
}

void NetworkPlaybackSettingsScreen::followService() {
    // Dropping the stored connections first keeps a repeated call from leaving the page subscribed
    // to a former instance, or twice to the same one. On the first call the list is empty.
    for (const auto& c : m_serviceConnections) disconnect(c);
    RemotePlaybackService& remote = RemotePlaybackService::instance();
    // Three notifiers feed the single remote region, so they share one request instead of each
    // rebuilding it directly. The trusted list has its own, and a change there leaves the remote
    // rows alone.
    const auto later = [this] { m_remoteLater.request(); };
    m_serviceConnections = {
        connect(&remote.activeSessionNotifier, &NotifierBase::changed, this, later),
        connect(&remote.incomingSessionsNotifier, &NotifierBase::changed, this, later),
        connect(&remote.devicesNotifier, &NotifierBase::changed, this, later),
        connect(&remote.trustedDevicesNotifier, &NotifierBase::changed, this, [this] { m_trustedLater.request(); }),
    };
}

void NetworkPlaybackSettingsScreen::showEvent(QShowEvent* event) {
    SettingsPage::showEvent(event);
    // A page can be shown many times, for example after being hidden; the network refresh is
    // started by the first show only.
    if (m_firstShown) return;
    m_firstShown = true;
    // After the first frame: the device list, then the trusted devices.
    QPointer<NetworkPlaybackSettingsScreen> self(this);
    // Giving this as the timer's context drops the call if the page is destroyed before the event
    // loop gets to it.
    QTimer::singleShot(0, this, [self] {
        if (self) detach(self->_firstRefresh());
    });
}

QCoro::Task<void> NetworkPlaybackSettingsScreen::_firstRefresh() {
    QPointer<NetworkPlaybackSettingsScreen> self(this);
    // The two requests run one after the other, and the page may be destroyed while either is
    // pending. That is why nothing after this point touches a member without checking self. The
    // results aren't read here: they reach the rows through the service's notifiers.
    co_await RemotePlaybackService::instance().refreshDevices();
    co_await RemotePlaybackService::instance().refreshTrustedDevices();
    // Set only once both refreshes have finished and the page still exists; an exception from
    // either one would skip it.
    if (self) m_refreshedOnce = true;
}

// The visible text is the current value, written later by refresh(), so the setting's name goes
// into the accessible name and tooltip. Otherwise a screen reader would announce just "Alta"
// without saying of what.
QPushButton* NetworkPlaybackSettingsScreen::choiceButton(const QString& name) {
    auto* b = new QPushButton;
    b->setAccessibleName(name);
    b->setToolTip(name);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(AppFonts::font(13, 700));
    b->setIcon(AppIcons::icon(QStringLiteral("chevron-down"), Qt::white, 16));
    // Swaps the sides of icon and text, which puts the chevron after the label as in a drop-down.
    b->setLayoutDirection(Qt::RightToLeft);
    return b;
}

void NetworkPlaybackSettingsScreen::build() {
    // The switch callbacks are plain functions, not connections tied to the page's lifetime, so
    // they capture this guarded pointer and test it before use.
    QPointer<NetworkPlaybackSettingsScreen> self(this);
    column()->addWidget(new SettingsSectionTitle(QStringLiteral("Reproduccion remota"),
                                                 QStringLiteral("Administra receptores, sesiones activas y dispositivos confiables.")));
    auto* receiver = settingsSwitchRow(QStringLiteral("access-point"), QStringLiteral("Permitir control remoto en esta red"),
                                       QStringLiteral("Este dispositivo se anuncia como receptor y puede aprobar cuentas amigas."),
                                       [self](bool on) {
                                           if (self) detach(self->_setReceiver(on));
                                       });
    m_rows << receiver;
    // An empty container placed in the same panel as the receiver switch. rebuildRemote() replaces
    // its contents while the container and its layout stay for the life of the page.
    m_remoteBox = new QWidget;
    m_remoteBox->setObjectName(QStringLiteral("remoteRegion"));
    new QVBoxLayout(m_remoteBox);
    m_remoteBox->layout()->setContentsMargins(0, 0, 0, 0);
    m_remoteBox->layout()->setSpacing(0);
    addPanel({receiver, m_remoteBox});

    column()->addWidget(new SettingsSectionTitle(QStringLiteral("Dispositivos confiables"),
                                                 QStringLiteral("Gestiona cuentas o equipos aprobados para reconexion rapida.")));
    m_trustedBox = new QWidget;
    m_trustedBox->setObjectName(QStringLiteral("trustedRegion"));
    new QVBoxLayout(m_trustedBox);
    m_trustedBox->layout()->setContentsMargins(0, 0, 0, 0);
    m_trustedBox->layout()->setSpacing(0);
    addPanel({m_trustedBox});

    column()->addWidget(new SettingsSectionTitle(QStringLiteral("Calidad y ahorro de datos"),
                                                 QStringLiteral("Ajusta streaming, descargas, cache y precarga de reproduccion.")));
    // Wraps a setter into a switch callback that looks up the SettingsNotifier at the moment of
    // the click. If the page or the notifier is gone, the click changes nothing.
    auto settingsCall = [self](auto fn) {
        return [self, fn](bool on) {
            if (!self) return;
            if (auto s = ServiceRegistry::of(self).get<SettingsNotifier>()) fn(*s, on);
        };
    };
    auto* explore = settingsSwitchRow(QStringLiteral("compass-outline"), QStringLiteral("Mostrar Explorar"),
                                      QStringLiteral("Si se apaga, se oculta la pestaña y no carga explorar."),
                                      settingsCall([](SettingsNotifier& s, bool on) { s.setExploreEnabled(on); }));
    m_stream = choiceButton(QStringLiteral("Calidad de streaming"));
    auto* stream = infoRow(QStringLiteral("music-note"), QStringLiteral("Calidad de streaming"), QString(), m_stream);
    auto* flac = infoRow(QStringLiteral("high-definition"), QStringLiteral("FLAC y audio lossless"),
                         QStringLiteral("FLAC conserva el audio sin perdida y puede ofrecer mas detalle que MP3; tambien usa "
                                        "mas almacenamiento y datos."));
    m_download = choiceButton(QStringLiteral("Calidad de descargas"));
    auto* download = infoRow(QStringLiteral("download"), QStringLiteral("Calidad de descargas"), QString(), m_download);
    auto* lyrics = settingsSwitchRow(QStringLiteral("text-box-outline"), QStringLiteral("Guardar letras con las descargas"),
                                     QStringLiteral("Conserva la letra sincronizada para usarla sin conexión."),
                                     settingsCall([](SettingsNotifier& s, bool on) { s.setDownloadLyricsWithSongs(on); }));
    m_cover = choiceButton(QStringLiteral("Calidad de caratulas"));
    auto* cover = infoRow(QStringLiteral("album"), QStringLiteral("Calidad de caratulas"), QString(), m_cover);
    m_policy = choiceButton(QStringLiteral("Politica de cache de caratulas"));
    auto* policy = infoRow(QStringLiteral("history"), QStringLiteral("Politica de cache de caratulas"), QString(), m_policy);
    auto* artist = infoRow(QStringLiteral("account-outline"), QStringLiteral("Cache de detalle de artista"), QString());
    m_preloadRow = infoRow(QStringLiteral("playlist-play"), QStringLiteral("Caché temporal de siguientes canciones"), QString());
    // The row and its slider share this box so that the panel treats them as one entry. The panel
    // gets preloadBox, while m_rows gets the inner row, which is the one with a title to search
    // for.
    auto* preloadBox = new QWidget;
    auto* pl = new QVBoxLayout(preloadBox);
    pl->setContentsMargins(0, 0, 0, 8);
    pl->setSpacing(2);
    pl->addWidget(m_preloadRow);
    auto* sliderLine = new QHBoxLayout;
    m_slider = new QSlider(Qt::Horizontal, preloadBox);
    m_slider->setObjectName(QStringLiteral("preloadSlider"));
    m_slider->setAccessibleName(QStringLiteral("Caché temporal de siguientes canciones"));
    m_slider->setRange(0, SettingsNotifier::kMaxPreloadQueueCount);
    m_slider->setSingleStep(1);
    m_slider->setPageStep(1);
    m_slider->setTickInterval(1);
    m_sliderLabel = new QLabel(preloadBox);
    m_sliderLabel->setObjectName(QStringLiteral("preloadSliderLabel"));
    m_sliderLabel->setFont(AppFonts::font(12, 800));
    m_sliderLabel->setStyleSheet(QStringLiteral("color:white;"));
    m_sliderLabel->setMinimumWidth(96);
    sliderLine->addWidget(m_slider, 1);
    sliderLine->addWidget(m_sliderLabel);
    pl->addLayout(sliderLine);
    // Fires for each value the slider passes during a drag, as well as for keyboard steps, so the
    // setting is written continuously and not just on release. Changes made by refresh() don't
    // arrive here because it blocks the slider's signals.
    connect(m_slider, &QSlider::valueChanged, this, [self](int value) {
        if (!self) return;
        self->m_sliderLabel->setText(countText(value, QStringLiteral("canción"), QStringLiteral("canciones")));
        if (auto s = ServiceRegistry::of(self).get<SettingsNotifier>()) s->setPreloadQueueCount(int(std::lround(value)));
    });
    connect(m_slider, &QSlider::sliderPressed, this, [this] { m_sliderLabel->setVisible(true); });
    connect(m_slider, &QSlider::sliderReleased, this, [this] { m_sliderLabel->setVisible(false); });
    m_sliderLabel->setVisible(false);
    m_rows << explore << stream << flac << download << lyrics << cover << policy << artist << m_preloadRow;
    addPanel({explore, stream, flac, download, lyrics, cover, policy, artist, preloadBox});
    column()->addStretch(1);

    // The drop-downs: every member in declaration order.
    const auto menu = [self](QPushButton* anchor, QStringList labels, int current, QString name, std::function<void(int)> apply) {
        // The coroutine lambda captures nothing and takes everything as parameters on purpose.
        // Parameters are copied into the coroutine's frame, whereas captures live in the lambda
        // object, a temporary that is destroyed at the end of this statement while the menu is
        // still open.
        detach([](QPointer<NetworkPlaybackSettingsScreen> self, QPointer<QPushButton> anchor, QStringList labels, int current,
                  QString name, std::function<void(int)> apply) -> QCoro::Task<void> {
            const std::optional<int> chosen = co_await chooseFromSettingsMenu(anchor, labels, current, name);
            // The page may have closed while the menu was open, and no value means nothing was
            // chosen; in both cases the setting stays as it was.
            if (self && chosen) apply(*chosen);
        }(self, anchor, labels, current, name, apply));
    };
    // The notifier is fetched at each click, so the menu opens with the value stored at that time.
    // The apply function holds its own copy of s, as it runs after this handler has returned.
    connect(m_stream, &QPushButton::clicked, this, [this, menu] {
        auto s = ServiceRegistry::of(this).get<SettingsNotifier>();
        if (!s) return;
        QStringList labels;
        for (auto q : kAudio) labels << qualityText(q);
        menu(m_stream, labels, int(s->streamQualityPreference), QStringLiteral("Calidad de streaming"),
             [s](int i) { s->setStreamQualityPreference(kAudio[i]); });
    });
    connect(m_download, &QPushButton::clicked, this, [this, menu] {
        auto s = ServiceRegistry::of(this).get<SettingsNotifier>();
        if (!s) return;
        QStringList labels;
        for (auto q : kAudio) labels << qualityText(q);
        menu(m_download, labels, int(s->downloadQualityPreference), QStringLiteral("Calidad de descargas"),
             [s](int i) { s->setDownloadQualityPreference(kAudio[i]); });
    });
    connect(m_cover, &QPushButton::clicked, this, [this, menu] {
        auto s = ServiceRegistry::of(this).get<SettingsNotifier>();
        if (!s) return;
        QStringList labels;
        for (auto q : kCover) labels << qualityText(q);
        menu(m_cover, labels, int(s->coverQualityPreference), QStringLiteral("Calidad de caratulas"),
             [s](int i) { s->setCoverQualityPreference(kCover[i]); });
    });
    connect(m_policy, &QPushButton::clicked, this, [this, menu] {
        auto s = ServiceRegistry::of(this).get<SettingsNotifier>();
        if (!s) return;
        QStringList labels;
        for (auto q : kPolicies) labels << policyText(q);
        menu(m_policy, labels, int(s->cacheAggressiveness), QStringLiteral("Politica de cache de caratulas"),
             [s](int i) { s->setCacheAggressiveness(kPolicies[i]); });
    });
}

void NetworkPlaybackSettingsScreen::refresh() {
    auto s = ServiceRegistry::of(this).get<SettingsNotifier>();
    // Without a notifier the rows keep what they showed before; at construction that means blank
    // subtitles and button texts.
    if (!s) return;
    const QColor a = UiLook::accent(this);
    // Rows are found by their exact title and the result is used without a null test. A title
    // changed in build() must be changed here as well, accents included.
    switchOf(row(QStringLiteral("Permitir control remoto en esta red")))->showValue(s->remoteReceiverEnabled);
    switchOf(row(QStringLiteral("Mostrar Explorar")))->showValue(s->exploreEnabled);
    switchOf(row(QStringLiteral("Guardar letras con las descargas")))->showValue(s->downloadLyricsWithSongs);
    row(QStringLiteral("Calidad de streaming"))->setSubtitle(audioEstimate(s->streamQualityPreference));
    row(QStringLiteral("Calidad de descargas"))->setSubtitle(audioEstimate(s->downloadQualityPreference));
    row(QStringLiteral("Calidad de caratulas"))->setSubtitle(coverEstimate(s->coverQualityPreference));
    row(QStringLiteral("Politica de cache de caratulas"))->setSubtitle(policySubtitle(s->cacheAggressiveness));
    row(QStringLiteral("Cache de detalle de artista"))->setSubtitle(QString::number(s->artistCacheTtlDays) + QStringLiteral(" dias"));
    m_stream->setText(qualityText(s->streamQualityPreference));
    m_download->setText(qualityText(s->downloadQualityPreference));
    m_cover->setText(qualityText(s->coverQualityPreference));
    m_policy->setText(policyText(s->cacheAggressiveness));
    for (QPushButton* b : {m_stream, m_download, m_cover, m_policy}) b->setStyleSheet(buttonStyle(a, false));
    m_preloadRow->setSubtitle(preloadText(s->preloadQueueCount));
    // A drag in progress keeps its own value; the stored one follows it.
    if (!m_slider->isSliderDown() && m_slider->value() != s->preloadQueueCount) {
        // Without the block, setValue() would emit valueChanged and the handler above would write
        // the value back to the settings during a refresh. With 1 stored and the slider at 0, the
        // slider moves to 1 and nothing is saved.
        const QSignalBlocker block(m_slider);
        m_slider->setValue(s->preloadQueueCount);
    }
    m_slider->setStyleSheet(QStringLiteral("QSlider::groove:horizontal{height:4px;background:rgba(255,255,255,0.18);border-radius:2px;}"
                                           "QSlider::sub-page:horizontal{background:%1;border-radius:2px;}"
                                           "QSlider::handle:horizontal{background:%1;width:16px;margin:-6px 0;border-radius:8px;}")
                                .arg(a.name()));
}

void NetworkPlaybackSettingsScreen::rebuildRemote() {
    // This call reads the newest state, so a request still waiting would only repeat the work.
    m_remoteLater.cancel();
    clearBox(m_remoteBox);
    // The old rows are already marked for deletion, so their pointers must leave the list before
    // control returns to the event loop, or remoteRows() would hand out dangling ones.
    m_remoteRows.clear();
    auto* layout = static_cast<QVBoxLayout*>(m_remoteBox->layout());
    RemotePlaybackService& remote = RemotePlaybackService::instance();
    const QColor a = UiLook::accent(this);
    QPointer<NetworkPlaybackSettingsScreen> self(this);
    // A divider goes before every row, the first included, because the receiver switch stands
    // right above this box in the same panel.
    auto add = [&](SettingsOptionTile* r) {
        layout->addWidget(new SettingsDivider(m_remoteBox));
        r->setParent(m_remoteBox);
        layout->addWidget(r);
        m_remoteRows << r;
    };
    auto textButton = [&](const QString& text, bool filled) {
        auto* b = new QPushButton(text);
        b->setAccessibleName(text);
        b->setCursor(Qt::PointingHandCursor);
        b->setFont(AppFonts::font(13, 800));
        b->setStyleSheet(buttonStyle(a, filled));
        return b;
    };
    if (const std::optional<RemoteSession> session = remote.activeSessionNotifier.value()) {
        auto* off = textButton(QStringLiteral("Desconectar"), false);
        // The service is looked up when clicked, not captured, so the call goes to the current
        // instance even if it was replaced after the row was made.
        connect(off, &QPushButton::clicked, this, [] { detach(RemotePlaybackService::instance().disconnect()); });
        add(infoRow(QStringLiteral("cast"), QStringLiteral("Controlando: ") + session->receiverName,
                    session->baseUrl + (session->canControlFully() ? QStringLiteral(" · control total")
                                                                   : QStringLiteral(" · solo agregar canciones")),
                    off));
    } else {
        add(infoRow(QStringLiteral("cast"), QStringLiteral("Sin sesion remota activa"),
                    QStringLiteral("Puedes controlar otro dispositivo compatible en la red.")));
    }
    for (const IncomingRemoteSession& in : remote.incomingSessionsNotifier.value()) {
        auto* off = textButton(QStringLiteral("Desconectar"), false);
        // Copied because the button outlives the loop variable; a captured reference to the
        // session would be dangling by the time of the click.
        const QString token = in.sessionToken;
        connect(off, &QPushButton::clicked, this,
                [token] { detach(RemotePlaybackService::instance().disconnectIncomingController(token)); });
        add(infoRow(QStringLiteral("account"), QStringLiteral("Conectado: ") + in.controllerLabel(),
                    in.controllerType + (in.permissionScope == QLatin1String("full_control")
                                             ? QStringLiteral(" · control total")
                                             : QStringLiteral(" · solo agregar canciones")),
                    off));
    }
    const QList<RemoteDiscoveredDevice> devices = remote.devicesNotifier.value();
    if (devices.isEmpty()) {
        add(infoRow(QStringLiteral("monitor"), QStringLiteral("Sin receptores visibles"),
                    QStringLiteral("Activa el modo receptor en otro equipo y manten ambos en la misma red.")));
    }
    for (const RemoteDiscoveredDevice& d : devices) {
        // Decides the icon and nothing else, by substrings without regard to case: a platform of
        // "Windows 11" or "macOS" gives the monitor, while "Android" gives the phone unless the
        // device type contains "pc".
        const bool computer = d.deviceType.toLower().contains(QLatin1String("pc")) ||
                              d.platform.toLower().contains(QLatin1String("windows")) ||
                              d.platform.toLower().contains(QLatin1String("mac"));
        auto* connectButton = textButton(QStringLiteral("Conectar"), true);
        // The device is captured by value, since the list it comes from is a local that ends with
        // this method.
        connect(connectButton, &QPushButton::clicked, this, [self, d] {
            if (self) detach(self->_connect(d));
        });
        add(infoRow(computer ? QStringLiteral("monitor") : QStringLiteral("cellphone"), d.deviceName,
                    d.displayType() + QStringLiteral(" · ") + d.connectionHint(), connectButton));
    }
}

void NetworkPlaybackSettingsScreen::rebuildTrusted() {
    m_trustedLater.cancel();
    clearBox(m_trustedBox);
    m_trustedRows.clear();
    auto* layout = static_cast<QVBoxLayout*>(m_trustedBox->layout());
    const QList<RemoteTrustedDevice> trusted = RemotePlaybackService::instance().trustedDevicesNotifier.value();
    auto add = [&](SettingsOptionTile* r) {
        // Dividers go only between rows here, as this box is alone in its panel: three devices get
        // two dividers, and the single placeholder row gets none.
        if (!m_trustedRows.isEmpty()) layout->addWidget(new SettingsDivider(m_trustedBox));
        r->setParent(m_trustedBox);
        layout->addWidget(r);
        m_trustedRows << r;
    };
    if (trusted.isEmpty()) {
        add(infoRow(QStringLiteral("lock"), QStringLiteral("Sin dispositivos confiables"),
                    QStringLiteral("Usa \"Siempre confiar\" al aprobar una conexion para guardarla.")));
    }
    for (const RemoteTrustedDevice& t : trusted) {
        auto* unlink = new QToolButton;
        unlink->setToolTip(QStringLiteral("Desvincular"));
        unlink->setAccessibleName(QStringLiteral("Desvincular"));
        unlink->setIcon(AppIcons::icon(QStringLiteral("link-variant-off"), QColor(0xFF, 0x7B, 0x7B), 20));
        unlink->setIconSize(QSize(20, 20));
        unlink->setAutoRaise(true);
        unlink->setCursor(Qt::PointingHandCursor);
        // Only the id is kept for the click. The row isn't removed here; it goes when the service
        // announces a changed trusted list and the region is rebuilt.
        const qint64 id = t.id;
        connect(unlink, &QToolButton::clicked, this, [id] { detach(RemotePlaybackService::instance().removeTrustedDevice(id)); });
        add(infoRow(QStringLiteral("lock"), t.displayName(),
                    t.permissionScope == QLatin1String("full_control") ? QStringLiteral("Control total guardado")
                                                                       : QStringLiteral("Solo agregar canciones guardado"),
                    unlink));
    }
}

QCoro::Task<void> NetworkPlaybackSettingsScreen::_setReceiver(bool on) {
    QPointer<NetworkPlaybackSettingsScreen> self(this);
    auto s = ServiceRegistry::of(this).get<SettingsNotifier>();
    // Saved before the first suspension, while the page is sure to exist, and without waiting for
    // the service. The stored choice thus doesn't depend on whether the receiver could be
    // switched.
    if (s) s->setRemoteReceiverEnabled(on);
    co_await RemotePlaybackService::instance().setReceiverEnabled(on);
    // Starts only after the switch has completed, and uses no member of the page, which may have
    // been closed by then.
    co_await RemotePlaybackService::instance().refreshTrustedDevices();
}

// The device is taken by value so that the coroutine's frame owns it. A new session can cause a
// rebuild that deletes the clicked button, along with the copy in its handler, while this is still
// waiting.
QCoro::Task<void> NetworkPlaybackSettingsScreen::_connect(RemoteDiscoveredDevice device) {
    QPointer<NetworkPlaybackSettingsScreen> self(this);
    const bool ok = co_await RemotePlaybackService::instance().connectToDevice(device);
    // Connecting can outlast the page; the connection result stands, but there is no longer a
    // widget to show the message on.
    if (!self) co_return;
    showSnackBar(self, (ok ? QStringLiteral("Conectado a ") : QStringLiteral("No se pudo conectar a ")) + device.deviceName);
}

// Searches the fixed rows from build() and returns the first exact match, or null if there is
// none. Remote and trusted rows aren't in m_rows, so a device that happens to be named like a
// setting can't be picked up by refresh().
SettingsOptionTile* NetworkPlaybackSettingsScreen::row(const QString& title) const {
    for (SettingsOptionTile* t : m_rows)
        if (t->title() == title) return t;
    return nullptr;
}

// The pointers are valid until the next rebuild of the region, which deletes the rows; callers
// shouldn't keep them across a return to the event loop.
QList<SettingsOptionTile*> NetworkPlaybackSettingsScreen::remoteRows() const { return m_remoteRows; }
QList<SettingsOptionTile*> NetworkPlaybackSettingsScreen::trustedRows() const { return m_trustedRows; }
