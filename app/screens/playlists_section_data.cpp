/*
 * Holds the own, favourite and community lists of one user and decides whether they come from the
 * server or from the offline copies. A host name lookup with a time limit decides on reachability;
 * loadAllData then fetches the lists, or setOffline reads the music folder. Members are set before
 * their signal goes out, so a listener that reads them back gets the new state. Both loads draw a
 * number from m_generation, and after each wait that follows, a load whose number is outdated
 * stops without writing.
 */
#include "screens/playlists_section_data.h"

#include "services/app_api_config.h"

#include "platform/await_signal.h"
#include "platform/detach.h"
#include "platform/logging.h"
#include "platform/notifier.h"
#include "platform/preferences_store.h"
#include "services/download_service.h"
#include "services/network_health_service.h"
#include "services/offline_playlist_copy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
// Shared by the lookup and its waiter. The waiter may give up at the time limit while the lookup
// goes on, so neither can own this alone.
struct LookupState {
    bool done = false;
    bool reachable = false;
};

QCoro::Task<void> runLookup(std::shared_ptr<HostLookup> lookup, QString host, std::shared_ptr<LookupState> state,
                            std::shared_ptr<NotifierBase> done) {
    const HostLookupAnswer answer = co_await lookup->lookup(host);
    // An answer counts when it did not fail and its first address is not empty.
    state->reachable = !answer.failed && !answer.addresses.isEmpty() && !answer.addresses.first().isEmpty();
    // Both flags are set before the notification, because the waiter reads them as soon as it
    // wakes.
    state->done = true;
    done->notifyListeners();
}

// Accepts integers and strings that hold one: 42 and " 42 " both give 42. A float such as 7.0 and
// strings such as "7.5" or "abc" give nothing.
std::optional<qint64> wholeNumber(const Json& v) {
    if (v.is_number_integer()) return v.get<qint64>();
    if (v.is_number_float()) return std::nullopt;
    if (v.is_string()) {
        bool ok = false;
        const qint64 n = fromStd(v.get<std::string>()).trimmed().toLongLong(&ok);
        if (ok) return n;
    }
    return std::nullopt;
}

// The songs of an offline copy: `canciones` when it is a list (even an empty
// one), else `songs` when it is a list.
const Json* offlineSongs(const Json& map) {
    if (map.contains("canciones") && map["canciones"].is_array()) return &map["canciones"];
    if (map.contains("songs") && map["songs"].is_array()) return &map["songs"];
    return nullptr;
}
}  // namespace

// A null lookup is replaced by the system one, so m_lookup can be used without a check of its own
// here.
PlaylistsSectionData::PlaylistsSectionData(QString userId, std::shared_ptr<HostLookup> lookup, QObject* parent)
    : QObject(parent), m_userId(std::move(userId)), m_lookup(lookup ? std::move(lookup) : HostLookup::system()) {}

// Returns 0 for a playlist without a readable id, so 0 means no id throughout this class.
qint64 PlaylistsSectionData::playlistId(const Json& playlist) {
    const Json* v = playlist.is_object() ? json::present(playlist, "id") : nullptr;
    return v ? wholeNumber(*v).value_or(0) : 0;
}

bool PlaylistsSectionData::isFavorite(const Json& playlist) const {
    const qint64 id = playlistId(playlist);
    // takeFavoriteIds stores a 0 for each entry without an id. Without the test for 0, one such
    // entry would mark every playlist lacking an id as a favourite.
    return id != 0 && m_favoriteIds.contains(id);
}

QCoro::Task<bool> PlaylistsSectionData::hayInternet() {
    QString host =
        PreferencesStore::instance().getString(QString::fromLatin1(kProbeHostKey)).value_or(QString()).trimmed();
    // Without a setting, the service's own host: a machine that can resolve it
    // can reach the playlists, whatever public names it can resolve.
    if (host.isEmpty()) host = AppApiConfig::serviceHost();
    if (host.isEmpty()) host = QString::fromLatin1(kDefaultProbeHost);
    auto state = std::make_shared<LookupState>();
    auto done = std::make_shared<NotifierBase>();
    detach(runLookup(m_lookup, host, state, done));
    // A lookup that finishes at once has already sent its signal, and waiting for it then would
    // last the full limit. After the wait no member is read, so the object may be gone by then;
    // the callers check that themselves.
    if (!state->done) co_await signalOrTimeout(done.get(), &NotifierBase::changed, Http::scaled(kReachabilityLimitMs));
    // A lookup still running at the limit counts as no connection.
    co_return state->done && state->reachable;
}

void PlaylistsSectionData::takeFavoriteIds(const Json& list) {
    QList<qint64> ids;
    if (list.is_array())
        for (const Json& p : list) ids << playlistId(p);
    m_favoriteIds = ids;
    Q_EMIT favoriteIdsChanged();
}

// Both tabs get the same offline copies, and the community list is settled as empty because there
// is no copy of it. This also runs with a reachable host when isOfflineOnly holds; hasInternet
// then stays true and the screen keeps its tabs.
QCoro::Task<void> PlaylistsSectionData::setOffline() {
    QPointer<PlaylistsSectionData> self(this);
    const int generation = ++m_generation;
    m_own = m_favorites = List{};
    m_community = List{false, Json::array(), std::nullopt};
    Q_EMIT listsChanged();
    const Json offline = co_await loadOfflinePlaylists();
    if (!self || generation != m_generation) co_return;
    m_own = m_favorites = List{false, offline, std::nullopt};
    Q_EMIT listsChanged();
}

QCoro::Task<void> PlaylistsSectionData::loadAllData() {
    QPointer<PlaylistsSectionData> self(this);
    const bool reachable = co_await hayInternet();
    if (!self) co_return;
    if (!reachable || NetworkHealthService::instance().isOfflineOnly()) {
        co_await setOffline();
        co_return;
    }
    // Taken after the reachability check, so a load becomes the current one when it starts to
    // change the lists. An older load still waiting for an answer then gives up.
    const int generation = ++m_generation;
    m_own = m_favorites = m_community = List{};
    Q_EMIT listsChanged();
    auto api = VexaService::create();
    // The three requests run at once; each list shows when its answer came.
    auto ownTask = api->fetchPlaylistsByUser(m_userId);
    auto communityTask = api->fetchPlaylistsAleatorias();
    auto favoritesTask = api->fetchFavoritePlaylistsComplete(m_userId);
    // The answers are taken in a fixed order: favourites that arrive first are shown after the
    // other two. The own list comes as plain Json, so it has no error branch here.
    const Json own = co_await std::move(ownTask);
    if (!self || generation != m_generation) co_return;
    m_own = List{false, own, std::nullopt};
    Q_EMIT listsChanged();
    const Result<Json> community = co_await std::move(communityTask);
    if (!self || generation != m_generation) co_return;
    m_community = community ? List{false, *community, std::nullopt} : List{false, Json::array(), community.error()};
    Q_EMIT listsChanged();
    const Result<Json> favorites = co_await std::move(favoritesTask);
    if (!self || generation != m_generation) co_return;
    // The ids are replaced on success alone. After a failed request the known ids stay, and so do
    // the marks on the other tabs.
    if (favorites) takeFavoriteIds(*favorites);
    m_favorites = favorites ? List{false, *favorites, std::nullopt} : List{false, Json::array(), favorites.error()};
    Q_EMIT listsChanged();
}

QCoro::Task<bool> PlaylistsSectionData::updateReachability() {
    QPointer<PlaylistsSectionData> self(this);
    const bool reachable = co_await hayInternet();
    // The signal is sent for a real change and not for each check, as the screen builds its whole
    // frame anew on it.
    if (self && reachable != m_hasInternet) {
        m_hasInternet = reachable;
        Q_EMIT hasInternetChanged(reachable);
    }
    co_return reachable;
}

QCoro::Task<void> PlaylistsSectionData::init() {
    QPointer<PlaylistsSectionData> self(this);
    // Runs before the load so that the right frame is standing when the lists arrive; loadAllData
    // itself does not touch m_hasInternet.
    co_await updateReachability();
    if (!self) co_return;
    co_await loadAllData();
}

void PlaylistsSectionData::replaceList(bool favorites, Json playlists) {
    // A newer load would overwrite it anyway; this one is complete now.
    (favorites ? m_favorites : m_own) = List{false, std::move(playlists), std::nullopt};
    Q_EMIT listsChanged();
}

QCoro::Task<void> PlaylistsSectionData::refreshAll() {
    QPointer<PlaylistsSectionData> self(this);
    const bool reachable = co_await updateReachability();
    if (!self) co_return;
    if (!reachable || NetworkHealthService::instance().isOfflineOnly()) co_await setOffline();
    else co_await loadAllData();
}

QCoro::Task<Json> PlaylistsSectionData::loadOfflinePlaylists() {
    Json out = Json::array();
    const auto dir = DownloadService::getMusicDirectory();
    if (!dir || !QDir(dir.value()).exists()) co_return out;
    // Sorting by name keeps the order of the playlists the same from one read to the next.
    const QFileInfoList entries = QDir(dir.value()).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& info : entries) {
        const QString path = info.filePath();
        // Only the playlist copies: the downloads index and any other JSON
        // file of the folder are never read as playlists.
        if (!offline_playlist_copy::isCopyFileName(info.fileName())) continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            VWARN << QStringLiteral("Error leyendo playlist offline: ") + file.errorString();
            continue;
        }
        const QByteArray text = file.readAll();
        // An empty file is skipped silently, while unreadable or malformed ones leave a warning.
        // In each case the remaining files are still read.
        if (text.trimmed().isEmpty()) continue;
        const std::optional<Json> map = json::parse(text);
        if (!map || !map->is_object()) {
            VWARN << QStringLiteral("Error leyendo playlist offline: ") + path + QStringLiteral(" no es un mapa JSON");
            continue;
        }
        const Json* songs = offlineSongs(*map);
        // A copy without songs is left out. With an empty canciones list and a filled songs list
        // it is left out too, because the first list found decides.
        if (songs && !songs->empty()) out.push_back(*map);
    }
    co_return out;
}

QCoro::Task<void> PlaylistsSectionData::reloadFavorites(VexaServicePtr api) {
    QPointer<PlaylistsSectionData> self(this);
    m_favorites = List{};
    Q_EMIT listsChanged();
    const Result<Json> favorites = co_await api->fetchFavoritePlaylistsComplete(m_userId);
    if (!self) co_return;
    if (favorites) takeFavoriteIds(*favorites);
    m_favorites = favorites ? List{false, *favorites, std::nullopt} : List{false, Json::array(), favorites.error()};
    Q_EMIT listsChanged();
}

// Adds or removes a favourite. The marks change before the request is sent and are put back if it
// fails. A genre playlist takes another path: it is created as a playlist of the user, so no mark
// is set and all lists are loaded again.
QCoro::Task<void> PlaylistsSectionData::toggleFavorite(qint64 id, QString accion, Json playlist) {
    QPointer<PlaylistsSectionData> self(this);
    auto api = VexaService::create();
    const bool adding = accion == QLatin1String("agregar");
    if (adding && !m_favoriteIds.contains(id) && json::textOf(playlist, "tipo") == QStringLiteral("genero")) {
        // A generated genre playlist is copied into the user's own.
        const QString title = json::textOf(playlist, "nombre").value_or(QStringLiteral("Playlist sin título"));
        Json ids = Json::array();
        const Json* songs = json::present(playlist, "canciones");
        if (songs && songs->is_array())
            for (const Json& s : *songs) {
                const Json* sid = s.is_object() ? json::present(s, "id") : nullptr;
                const qint64 n = sid ? wholeNumber(*sid).value_or(0) : 0;
                // Songs whose id is missing or unreadable come out as 0 and are left out of the
                // new playlist.
                if (n > 0) ids.push_back(n);
            }
        const Result<bool> created =
            co_await api->crearPlaylistPropiaDesdeExplorar(ids, QString(), true, title, m_userId);
        if (!self) co_return;
        if (created && *created) co_await refreshAll();
        else Q_EMIT message(QStringLiteral("No se pudo agregar la playlist a favoritas"));
        co_return;
    }
    // The star changes at once and goes back when the server refuses.
    if (adding && !m_favoriteIds.contains(id)) m_favoriteIds << id;
    if (!adding) m_favoriteIds.removeAll(id);
    Q_EMIT favoriteIdsChanged();
    const Result<bool> accepted = co_await api->updateFavoritePlaylist(m_userId, QString::number(id), accion);
    if (!self) co_return;
    // Both are required: the request went through, and the service answered yes.
    if (accepted && *accepted) {
        co_await reloadFavorites(api);
        co_return;
    }
    // Undoes the early change. The check before adding back keeps an id from being in the list
    // twice if a reload has restored it in the meantime.
    if (adding) m_favoriteIds.removeAll(id);
    else if (!m_favoriteIds.contains(id)) m_favoriteIds << id;
    Q_EMIT favoriteIdsChanged();
    Q_EMIT message(QStringLiteral("No se pudo actualizar favorito"));
}
