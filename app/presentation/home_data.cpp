/*
 * Loads the home page's sections side by side and folds each reply into HomeData, with the reply
 * parsing kept in free functions that touch no object state. initState() begins favourites, user
 * name, social data and a repeating badge poll; _loadMusicData() begins a numbered run of three
 * loaders that share one service object and report to countLoader(), which announces the run when
 * the third ends. A coroutine may resume after the page has closed or the object has died, so it
 * checks both before it writes any field, and then signals the outcome.
 */
#include "presentation/home_data.h"
#include "platform/await_signal.h"
#include "platform/detach.h"
#include "platform/logging.h"
#include "services/favorites_service.h"
#include "services/social_sharing_service.h"
#include "servicios/vexa_services.h"

#include <QCoro/QCoroTimer>
#include <QPointer>
#include <algorithm>
#include <chrono>

namespace home_rules {

SongList sortByPlayCount(SongList songs) {
    // The sort is stable: counts 5, none, 9, 5 give 9, the first 5, the second 5, none, so the
    // same reply always yields the same rows.
    std::stable_sort(songs.begin(), songs.end(), [](const SongPtr& a, const SongPtr& b) {
        return a->playCount.value_or(0) > b->playCount.value_or(0);
    });
    return songs;
}

QSet<QString> idsOf(const SongList& songs) {
    QSet<QString> ids;
    for (const auto& s : songs) ids.insert(s->id);
    return ids;
}

SongList withoutIds(const SongList& songs, const QSet<QString>& ids) {
    SongList out;
    for (const auto& s : songs)
        if (!ids.contains(s->id)) out << s;
    return out;
}

QList<Json> mapItems(const Json& reply, const char* key) {
    QList<Json> out;
    // The key is tested before it is indexed, because indexing a const map with an absent key is
    // not allowed.
    if (!reply.is_object() || !reply.contains(key) || !reply[key].is_array()) return out;
    for (const Json& item : reply[key])
        if (item.is_object()) out << item;
    return out;
}

namespace {
// Only a JSON true counts, not 1 or "true". The caller must have checked that `map` is a map.
bool isTrue(const Json& map, const char* key) {
    return map.contains(key) && map[key].is_boolean() && map[key].get<bool>();
}
// A number read as an int; nullopt for anything else.
std::optional<int> numberOf(const Json& v) {
    if (v.is_number_integer()) return int(v.get<qint64>());
    // A fraction is cut toward zero, so 2.9 reads as 2.
    if (v.is_number()) return int(v.get<double>());
    return std::nullopt;
}
}  // namespace

std::optional<AnnualReply> parseAnnualReply(const Json& reply) {
    if (!reply.is_object()) return std::nullopt;
    AnnualReply out;
    // A missing or null version keeps the default 1, while one of the wrong type rejects the whole
    // reply.
    if (reply.contains("version") && !reply["version"].is_null()) {
        const auto v = numberOf(reply["version"]);
        if (!v) return std::nullopt;
        out.version = *v;
    }
    if (reply.contains("aniosDisponibles") && !reply["aniosDisponibles"].is_null()) {
        if (!reply["aniosDisponibles"].is_array()) return std::nullopt;
        // Years are judged one by one: ["2022", 2023, null] yields just 2023 and the reply stays
        // usable.
        for (const Json& y : reply["aniosDisponibles"])
            if (const auto year = numberOf(y)) out.years << *year;
    }
    // The current summary needs `disponible` to be true as well as a map; the previous one below
    // is taken on its own, whatever `disponible` says.
    if (isTrue(reply, "disponible") && reply.contains("resumen") && reply["resumen"].is_object())
        out.summary = reply["resumen"];
    if (reply.contains("resumenAnterior") && reply["resumenAnterior"].is_object()) out.previous = reply["resumenAnterior"];
    out.isNew = isTrue(reply, "nuevo");
    return out;
}

bool applyPendingCounts(const Json& reply, int& messages, int& activity) {
    // Nullopt here means "present but not a number". A reply that is not a map reads as 0 for both
    // counts.
    auto read = [&](const char* key) -> std::optional<int> {
        if (!reply.is_object() || !reply.contains(key) || reply[key].is_null()) return 0;
        return numberOf(reply[key]);
    };
    const auto m = read("mensajes");
    if (!m) return false;
    const auto a = read("actividad");
    // Written before `actividad` is judged: with mensajes 4 and actividad "x", messages becomes 4,
    // activity keeps its value and the result is false.
    messages = *m;
    if (!a) return false;
    activity = *a;
    return true;
}

std::optional<qint64> radioSeedId(const Json& seed) {
    if (!seed.is_object() || !seed.contains("id")) return std::nullopt;
    bool ok = false;
    // Going through text lets an id sent as " 42 " be read as 42; "abc" fails the conversion and 0
    // is refused below.
    const qint64 id = json::text(seed["id"]).trimmed().toLongLong(&ok);
    if (!ok || id < 1) return std::nullopt;
    return id;
}

QString radioSeedName(const Json& seed) {
    if (!seed.is_object() || !seed.contains("nombre") || seed["nombre"].is_null()) return {};
    return json::text(seed["nombre"]).trimmed();
}
}  // namespace home_rules

HomeData::HomeData(QString userId, QObject* parent) : QObject(parent), m_userId(std::move(userId)) {}

HomeData::~HomeData() { dispose(); }

// Call it once, since each call makes another timer and dispose() stops just the latest. The first
// badge counts come through _loadSocialHighlights(), as the timer does not fire until a full
// interval has passed.
void HomeData::initState() {
    detach(_loadFavorites());
    detach(_loadSavedUsername());
    detach(_loadSocialHighlights());
    _socialCountsTimer = new QTimer(this);
    _socialCountsTimer->setInterval(kSocialCountsEveryMs);
    connect(_socialCountsTimer, &QTimer::timeout, this,
            [this] { detach(_loadPendingSocialCounts(std::make_shared<SocialSharingService>())); });
    _socialCountsTimer->start();
}

// Requests under way are not cancelled; they find m_open false when they resume and end without a
// change. Repeated calls do no harm, and the destructor makes one too.
void HomeData::dispose() {
    m_open = false;
    if (_socialCountsTimer) _socialCountsTimer->stop();
}

void HomeData::_loadMusicData() {
    if (!m_open) return;
    detach(_loadSocialHighlights());
    _loadingMostPlayed = _loadingRecents = _loadingRadioSeeds = true;
    _completedLoaders = 0;
    // The number must rise before the loaders start: it is what makes countLoader() ignore loaders
    // left over from an earlier run.
    const int run = ++m_run;
    m_runClock.start();
    Q_EMIT changed();
    auto api = VexaService::create();
    detach(loadMostPlayed(run, api));
    detach(loadRecents(run, api));
    detach(loadRadioSeeds(run, api));
}

// Example: run 1 has counted two loaders when run 2 resets the count to 0. The third loader of run
// 1 then arrives with 1 against m_run 2 and is not counted, though its data has been applied.
void HomeData::countLoader(int run) {
    if (run != m_run) return;
    if (++_completedLoaders != 3) return;
    const qint64 ms = m_runClock.elapsed();
    VLOG << QStringLiteral("[LOAD] Secciones principales listas en ") + QString::number(ms) + QStringLiteral(" ms (") +
                QString::number(ms / 1000.0, 'f', 2) + QStringLiteral(" s)");
    Q_EMIT sectionsReady(ms);
}

QCoro::Task<void> HomeData::loadMostPlayed(int run, std::shared_ptr<VexaService> api) {
    // The coroutine frame can outlive the object, so `self` is tested before m_open or any other
    // member is read after an await.
    QPointer<HomeData> self(this);
    const QString user = m_userId;
    auto call = api->getMostPlayedTracks(user);
    const Result<Json> reply = co_await std::move(call);
    if (!self || !m_open) co_return;
    if (!reply) {
        // The section ends its placeholder row and keeps what it showed; a
        // later run tries again.
        _loadingMostPlayed = false;
        Q_EMIT changed();
        Q_EMIT mostPlayedFailed();
        // A failed section counts as finished too; otherwise sectionsReady() would not be sent for
        // this run.
        countLoader(run);
        co_return;
    }
    SongList songs;
    // Entries that give no song are skipped. A reply that is not a list leaves `songs` empty, and
    // that empty list replaces the section.
    if (reply->is_array())
        for (const Json& map : *reply)
            if (SongPtr s = Song::fromJson(map)) songs << s;
    _mostPlayed = home_rules::sortByPlayCount(songs);
    // The two loaders can end in either order, so the overlap is removed on both sides: here from
    // the recents already held, in loadRecents() from those just received.
    _recentSongs = home_rules::withoutIds(_recentSongs, home_rules::idsOf(_mostPlayed));
    _loadingMostPlayed = false;
    Q_EMIT changed();
    Q_EMIT mostPlayedApplied();
    countLoader(run);
}

QCoro::Task<void> HomeData::loadRecents(int run, std::shared_ptr<VexaService> api) {
    QPointer<HomeData> self(this);
    co_await sleepMs(kRecentsDelayMs);
    if (!self) co_return;
    const QString user = m_userId;
    auto call = api->obtenerRecientesServidor(user, kRecentsLimit);
    const SongList received = co_await std::move(call);
    if (!self || !m_open) co_return;
    const SongList filtered = home_rules::withoutIds(received, home_rules::idsOf(_mostPlayed));
    // With most played {1, 2, 3}, recents [1, 4] become [4], but [1, 2] would become empty, so the
    // unfiltered list is shown instead.
    _recentSongs = filtered.isEmpty() ? received : filtered;
    _loadingRecents = false;
    Q_EMIT changed();
    Q_EMIT recentsApplied();
    countLoader(run);
}

QCoro::Task<void> HomeData::loadRadioSeeds(int run, std::shared_ptr<VexaService> api) {
    QPointer<HomeData> self(this);
    co_await sleepMs(kSeedsDelayMs);
    if (!self) co_return;
    const QString user = m_userId;
    auto call = api->getHomeRadioSeeds(user);
    const Json reply = co_await std::move(call);
    if (!self || !m_open) co_return;
    // A reply of the wrong shape gives empty lists here, so this loader has no failure branch and
    // still counts.
    _artistSeeds = home_rules::mapItems(reply, "artistas");
    _genreSeeds = home_rules::mapItems(reply, "generos");
    _loadingRadioSeeds = false;
    Q_EMIT changed();
    Q_EMIT radioSeedsApplied();
    countLoader(run);
}

// Works in two passes: the ids kept on this machine are shown at once, then replaced if the sync
// returns a list. Without one the local ids stay, and favoritesApplied() is sent either way.
QCoro::Task<void> HomeData::_loadFavorites() {
    QPointer<HomeData> self(this);
    const QString user = m_userId;
    const SongList local = FavoritesService::loadFavoritesLocally(user);
    if (!m_open) co_return;
    _favoriteIds = home_rules::idsOf(local);
    Q_EMIT changed();
    auto sync = FavoritesService::syncFromServer(user, false);
    const std::optional<SongList> synced = co_await std::move(sync);
    if (!self || !m_open) co_return;
    if (synced) {
        _favoriteIds = home_rules::idsOf(*synced);
        Q_EMIT changed();
    }
    Q_EMIT favoritesApplied();
}

QCoro::Task<void> HomeData::_loadSavedUsername() {
    QPointer<HomeData> self(this);
    auto api = VexaService::create();
    auto call = api->getSavedUsername();
    const QString name = co_await std::move(call);
    if (!self || !m_open) co_return;
    _username = name;
    Q_EMIT changed();
    Q_EMIT usernameApplied();
}

QCoro::Task<void> HomeData::_loadSocialHighlights() {
    QPointer<HomeData> self(this);
    const QString user = m_userId;
    auto service = std::make_shared<SocialSharingService>();
    auto summaryCall = service->annualSummary(user);
    // Started before the summary is awaited, so the badges do not wait for it. Both calls hold the
    // same service through the shared pointer.
    detach(_loadPendingSocialCounts(service));
    const Result<Json> reply = co_await std::move(summaryCall);
    if (!self || !m_open) co_return;
    std::optional<home_rules::AnnualReply> parsed;
    QString error;
    if (!reply) {
        error = reply.error();
    } else {
        parsed = home_rules::parseAnnualReply(*reply);
        if (!parsed) error = QStringLiteral("respuesta no válida");
    }
    // An empty `parsed` covers a failed call and an unusable reply alike; the summary shown before
    // is left in place.
    if (!parsed) {
        VWARN << QStringLiteral("Resumen anual no disponible: ") + error;
        Q_EMIT summaryFailed(error);
        co_return;
    }
    _annualSummary = parsed->summary;
    _previousAnnualSummary = parsed->previous;
    _availableYears = parsed->years;
    // An empty optional differs from any number, so the first new summary opens. After version 3
    // has opened, a reload with 3 does not open it again, but 4 does.
    const bool openByItself = parsed->isNew && parsed->summary && _autoOpenedSummaryVersion != parsed->version;
    Q_EMIT changed();
    Q_EMIT summaryApplied();
    if (openByItself) {
        // Recorded before the signal, so a reload started by a receiver already finds this version
        // marked as opened.
        _autoOpenedSummaryVersion = parsed->version;
        Q_EMIT summaryAutoOpenRequested();
    }
}

QCoro::Task<void> HomeData::_loadPendingSocialCounts(std::shared_ptr<SocialSharingService> service) {
    QPointer<HomeData> self(this);
    const QString user = m_userId;
    auto call = service->socialPendingCounts(user);
    const Result<Json> reply = co_await std::move(call);
    if (!self || !m_open) co_return;
    QString error;
    if (!reply) {
        error = reply.error();
    } else {
        // The counts are changed in place, even by a partly bad reply, so the old values are kept
        // to skip the redraw when a poll brings nothing new.
        const int before[2] = {_pendingMessages, _pendingActivity};
        const bool whole = home_rules::applyPendingCounts(*reply, _pendingMessages, _pendingActivity);
        if (before[0] != _pendingMessages || before[1] != _pendingActivity) Q_EMIT changed();
        if (!whole) error = QStringLiteral("recuento no numérico");
    }
    if (!error.isEmpty()) {
        VWARN << QStringLiteral("Notificaciones sociales no disponibles: ") + error;
        Q_EMIT countsFailed(error);
        co_return;
    }
    Q_EMIT countsApplied();
}
