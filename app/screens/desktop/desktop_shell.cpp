/*
 * Holds the desktop's navigation state (section, open playlist, open artist) and turns it into
 * what is on screen. The actions that navigate change that state and call rebuild(), which hands
 * the home a fresh config, keeps or replaces the embedded screen and shows or removes the artist
 * page above it. Changes in connectivity, settings or look ask for a rebuild too, and being
 * offline restricts the shell to section 3 and up.
 */
#include "screens/desktop/desktop_shell.h"
#include "core/app_hooks.h"
#include "core/service_registry.h"
#include "platform/detach.h"
#include "screens/artist_detail_screen.h"
#include "screens/desktop/desktop_home_experience.h"
#include "screens/home_screen.h"
#include "screens/my_music_screen.h"
#include "screens/playlist_detail_screen.h"
#include "screens/playlists_screen.h"
#include "screens/search_screen.h"
#include "screens/settings_screen.h"
#include "screens/social_explore_screen.h"
#include "screens/social_profile_screen.h"
#include "services/connectivity_service.h"
#include "services/favorites_service.h"
#include "services/network_health_service.h"
#include "servicios/settings_notifier.h"
#include "servicios/vexa_services.h"
#include "core/first_frame.h"
#include "widgets/glass_backdrop.h"
#include "widgets/snack_bar_host.h"

#include <QKeyEvent>
#include <QTimer>

DesktopShell::DesktopShell(QString userId, QWidget* parent) : QWidget(parent), m_userId(std::move(userId)) {
    // Tells Qt not to clear the background before painting; the home or the artist page covers the
    // whole area.
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(&NetworkHealthService::instance().offlineOnlyAutomatic, &NotifierBase::changed, this,
            [this] { _handleForcedOffline(); });
    ServiceRegistry& registry = ServiceRegistry::of(parent ? parent : this);
    // Follow the connectivity, the settings and the accent colour.
    if (auto c = registry.get<ConnectivityService>()) connect(c.get(), &NotifierBase::changed, this, [this] { m_rebuildLater.request(); });
    // Asks for a later rebuild instead of doing it at once; rebuild() cancels a request still
    // pending, so the work isn't done twice.
    UiLook::follow(this, [this] { m_rebuildLater.request(); });
    DesktopHomeExperience::Config config;
    config.userId = m_userId;
    // This first config carries just the user id; the rebuild() that follows supplies the rest,
    // including the callbacks.
    m_home = new DesktopHomeExperience(config, this);
    rebuild();
    // The favourites are brought up to date once the shell is on screen.
    QTimer::singleShot(0, this, [this] {
        // window() is read one turn of the event loop later, when the shell can already be placed
        // in its window. The guarded pointer covers the wait for the frame.
        runAfterFirstFrame(window(), [self = QPointer<DesktopShell>(this)] {
            if (self) detach(FavoritesService::syncFromServer(self->m_userId, false));
        });
    });
}

ArtistDetailScreen* DesktopShell::artistPage() const { return m_artist; }

// No value for section 0, which is different from an empty text; an unknown section falls back to
// the app's name.
std::optional<QString> DesktopShell::_titleFor(int section) {
    switch (section) {
    case 0: return std::nullopt;
    case 1: return QStringLiteral("Explorar");
    case 2: return QStringLiteral("Buscar");
    case 3: return QStringLiteral("Mi música");
    case 4: return QStringLiteral("Mis listas");
    case 5: return QStringLiteral("Mi perfil");
    case 6: return QStringLiteral("Ajustes");
    default: return QStringLiteral("Vexa Rodiz");
    }
}

std::optional<QString> DesktopShell::_subtitleFor(int section) {
    switch (section) {
    case 0: return std::nullopt;
    case 1: return QStringLiteral("Descubre algo nuevo");
    case 2: return QStringLiteral("Canciones, artistas y álbumes");
    case 3: return QStringLiteral("Favoritos y descargas sincronizados");
    case 4: return QStringLiteral("Colecciones para cada momento");
    case 5: return QStringLiteral("Tu identidad y actividad musical");
    case 6: return QStringLiteral("Cuenta, reproducción y apariencia");
    default: return QString();
    }
}

// A missing service doesn't block: without connectivity the shell counts as online, and without
// settings the offline switch is read from NetworkHealthService.
bool DesktopShell::onlineMode() const {
    auto connectivity = ServiceRegistry::of(this).get<ConnectivityService>();
    auto settings = ServiceRegistry::of(this).get<SettingsNotifier>();
    const bool online = connectivity ? connectivity->isOnline() : true;
    const bool offlineOnly = settings ? settings->offlineOnly : NetworkHealthService::instance().offlineOnly.value();
    return online && !offlineOnly;
}

bool DesktopShell::exploreAvailable() const {
    auto settings = ServiceRegistry::of(this).get<SettingsNotifier>();
    return onlineMode() && (!settings || settings->exploreEnabled);
}

// Creates a new, parentless screen at each call, so rebuild() calls it just when the section's
// content has changed. Section 0 has no embedded screen and gives null.
QWidget* DesktopShell::_bodyFor(int section) {
    QPointer<DesktopShell> self(this);
    // An open playlist takes the place of the list of playlists within the same section.
    if (section == 4 && _openPlaylist)
        return new PlaylistDetailScreen(_openPlaylist, m_userId, {}, true, [self] {
            if (self) self->closePlaylist();
        });
    if (section == 4) {
        auto* list = new PlaylistsScreen(m_userId);
        list->openPlaylist = [self](const Json& playlist) {
            if (self) self->_openPlaylistDetail(playlist);
        };
        return list;
    }
    switch (section) {
    case 0: return nullptr;
    case 1:
        if (exploreAvailable()) return new SocialExploreScreen(m_userId);
        return new HomeScreen(m_userId);
    case 2: return new SearchScreen(m_userId);
    case 3: return new MyMusicScreen(m_userId, true);
    case 5: return new SocialProfileScreen(m_userId);
    case 6: {
        // The section's page already carries the "Ajustes" heading.
        auto* hub = new SettingsScreen(m_userId, VexaService::create());
        hub->titleLabel()->hide();
        return hub;
    }
    // An unknown section gets an empty widget rather than null, which stands for section 0.
    default: return new QWidget;
    }
}

void DesktopShell::_openSection(int index) {
    // Offline, sections 0 to 2 lead to 3: a click on "Buscar" (2) opens "Favoritos", while 4 to 6
    // open as usual.
    if (!onlineMode() && index < 3) index = 3;
    // Leaving a section stops the preview heard there, as the phone shell's
    // tab change does.
    if (index != _section && AppHooks::instance().stopSocialPreview)
        detach(AppHooks::instance().stopSocialPreview(false));
    // Choosing a section also closes an open playlist or artist, so choosing section 4 again
    // returns to the list.
    _section = index;
    _openPlaylist.reset();
    _artistName.reset();
    rebuild();
}

void DesktopShell::_openPlaylistDetail(const Json& playlist) {
    // Copied because the reference may not outlive this call. The new pointer also marks a new
    // playlist for rebuild(), which compares pointers, not contents.
    auto map = std::make_shared<Json>(playlist);
    QTimer::singleShot(0, this, [this, map] {
        // The call comes from the list screen that the rebuild replaces, so the change waits a
        // turn; by then the user may have left the section.
        if (_section != 4) return;
        _openPlaylist = map;
        rebuild();
    });
}

void DesktopShell::closePlaylist() {
    QTimer::singleShot(0, this, [this] {
        // A second close queued in the same turn finds nothing open and does nothing.
        if (!_openPlaylist) return;
        _openPlaylist.reset();
        rebuild();
    });
}

void DesktopShell::openArtist(const QString& name) {
    _artistName = name;
    rebuild();
}

void DesktopShell::_handleForcedOffline() {
    // The signal also comes when the automatic mode ends, and then there is nothing to do.
    if (!NetworkHealthService::instance().offlineOnlyAutomatic.value()) return;
    // Set directly because _openSection() would reset the artist's name.
    _section = 3;  // an open artist page stays on top
    rebuild();
    showSnackBar(this, offlineNoticeText(), kOfflineNoticeMs);
}

// Brings the screen in line with the state. It may be called at any time: an unchanged section
// keeps its screen and an unchanged artist keeps its page.
void DesktopShell::rebuild() {
    m_rebuildLater.cancel();
    // Corrections run after this frame, only while the shell still exists.
    QTimer::singleShot(0, this, [this] {
        // _openSection() rebuilds and so queues this check again, but the chain ends there: 3
        // passes the first test and 0 passes the second while online.
        if (!onlineMode() && _section < 3) {
            _openSection(3);
            return;
        }
        auto settings = ServiceRegistry::of(this).get<SettingsNotifier>();
        if (settings && !settings->exploreEnabled && _section == 1) _openSection(0);
    });
    DesktopHomeExperience::Config config;
    config.userId = m_userId;
    config.accentColor = UiLook::accent(this);
    config.sectionIndex = _section;
    QPointer<DesktopShell> self(this);
    config.onOpenSection = [self](int index) {
        if (self) self->_openSection(index);
    };
    config.onOpenArtist = [self](QString name) {
        if (self) self->openArtist(name);
    };
    config.title = _titleFor(_section);
    config.subtitle = _subtitleFor(_section);
    const std::shared_ptr<Json> playlist = _section == 4 ? _openPlaylist : nullptr;
    if (playlist) {
        // "nombre" wins over "titulo", and with neither present the title stays "Playlist".
        QString name = QStringLiteral("Playlist");
        for (const char* k : {"nombre", "titulo"})
            if (const Json* v = json::present(*playlist, k)) {
                name = json::text(*v);
                break;
            }
        config.title = name;
        config.subtitle = openPlaylistSubtitle();
    }
    // The screen belongs to its section: a new section (on section 1, a
    // change between explore and home; on section 4, another open playlist)
    // gives a new screen.
    const bool explore = _section == 1 && exploreAvailable();
    if (_section != m_bodySection || explore != m_bodyExplore || playlist != m_bodyPlaylist) {
        config.embeddedBody = _bodyFor(_section);
        m_bodySection = _section;
        m_bodyExplore = explore;
        m_bodyPlaylist = playlist;
    } else {
        // Hands back the same screen, so what the user typed or scrolled there survives a rebuild.
        config.embeddedBody = m_home->embeddedBody();
    }
    m_home->setConfig(config);
    if (_artistName) {
        // A rebuild for some other reason keeps the open page; another name replaces it.
        if (!m_artist || m_artist->nombre() != *_artistName) {
            delete m_artist;
            m_artist = new ArtistDetailScreen(
                *_artistName,
                [self] {
                    if (!self) return;
                    self->_artistName.reset();
                    self->rebuild();
                },
                30, this);
            // Sized by hand, since the shell's next resize event may be far off.
            m_artist->setGeometry(rect());
            // Escape leaves it as the back control does.
            m_artist->installEventFilter(this);
            m_artist->show();
            m_artist->setFocus();
        }
        m_artist->raise();
        // The page covers the home whole: Tab stays on the page.
        m_home->hide();
    } else if (m_artist) {
        m_artist->hide();
        // Deleted later, not now: this rebuild may have been started by the page's own back
        // control or by a key it is still handling.
        m_artist->deleteLater();
        m_artist = nullptr;
        m_home->show();
    }
}

// Sees the keys sent to the artist page, including those a focused child leaves unhandled, which
// Qt passes up to it. Returning true stops the Escape from travelling further.
bool DesktopShell::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_artist && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && _artistName) {
        _artistName.reset();
        rebuild();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void DesktopShell::resizeEvent(QResizeEvent*) {
    // The home is resized even while hidden, so it already fits when the artist page closes.
    m_home->setGeometry(rect());
    if (m_artist) m_artist->setGeometry(rect());
}
