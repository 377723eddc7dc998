/*
 * Prepares the content of the explore screen: highlights, top artists and the user's favourite
 * ids. After the service has started, _bootstrap launches three independent loads. The highlights
 * and artists loads first try a copy in the preferences store that is still fresh, otherwise they
 * ask the server and store what they got with the time; favourites always come from the server.
 * The rules at the top bring loosely shaped server maps into one form and can derive an artist
 * list from the highlights when the server sends none. State changes are announced by `changed`,
 * and the end of each load by its own signal.
 */
#include "presentation/explore_data.h"
#include "platform/clock.h"
#include "platform/detach.h"
#include "platform/logging.h"
#include "platform/preferences_store.h"
#include "servicios/vexa_json_helpers.h"
#include "servicios/vexa_services.h"
#include "utils/user_error_message.h"

#include <QPointer>
#include <QRegularExpression>
#include <algorithm>

namespace explore_rules {

namespace {
qint64 integerOf(const Json& v) { return json::toInt(v).value_or(0); }

// The order of the keys is their priority, and a key holding null counts as absent. The pointer
// refers into `map`, so it must not outlive it.
const Json* firstPresent(const Json& map, std::initializer_list<const char*> keys) {
    for (const char* k : keys)
        if (map.contains(k) && !map[k].is_null()) return &map[k];
    return nullptr;
}

// An array becomes bracketed text, such as "[Ana, Luis]". deriveArtists later removes the brackets
// and splits at the comma, so arrays and plain texts take the same path.
QString textOf(const Json& v) {
    if (!v.is_array()) return json::text(v);
    QStringList items;
    for (const Json& item : v) items << json::text(item);
    return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
}
}  // namespace

// One decimal is kept below ten units of the suffix and none from there on: 1500 gives "1.5K",
// 15300 gives "15K" and 2500000 gives "2.5M".
QString formatNumber(const Json& value) {
    const qint64 n = integerOf(value);
    if (n >= 1000000) return QString::number(n / 1000000.0, 'f', n < 10000000 ? 1 : 0) + QLatin1Char('M');
    if (n >= 1000) return QString::number(n / 1000.0, 'f', n < 10000 ? 1 : 0) + QLatin1Char('K');
    return QString::number(n);
}

QList<Json> asMapList(const Json& map, const char* key) {
    QList<Json> out;
    if (!map.is_object() || !map.contains(key) || !map[key].is_array()) return out;
    for (const Json& item : map[key])
        if (item.is_object()) out << item;
    return out;
}

// Brings entries with varying key names to `id`, `nombre` and `cover_url`. An entry without an id
// or with a blank name is dropped, while a missing cover becomes an empty text so that the key is
// there to read.
QList<Json> artistsFromServer(const Json& list) {
    QList<Json> out;
    if (!list.is_array()) return out;
    for (const Json& entry : list) {
        if (!entry.is_object()) continue;
        const Json* id = firstPresent(entry, {"id", "artista_id", "artistId"});
        const Json* name = firstPresent(entry, {"nombre", "name", "artista"});
        if (!id || !name || json::text(*name).trimmed().isEmpty()) continue;
        Json artist = Json::object();
        artist["id"] = *id;
        artist["nombre"] = *name;
        const Json* cover = firstPresent(entry, {"cover_url", "imagen_url", "foto", "foto_url", "avatar"});
        artist["cover_url"] = cover ? vexa_json::mediaAddress(*cover) : Json("");
        // Counts are copied when present and are not filled in, so readers must cope with their
        // absence.
        for (const char* k : {"totalReproducciones", "total_reproducciones", "canciones"})
            if (entry.contains(k)) artist[k] = entry[k];
        out << artist;
    }
    return out;
}

// Builds artists from the songs of three highlight lists. A song by "Ana, Luis" with 50 plays adds
// 50 plays and one song to both artists; names that differ only in case are merged under the first
// spelling met.
QList<Json> deriveArtists(const Json& exploreData) {
    QList<Json> artists;
    // Holds positions in `artists`, which are valid while entries are only appended. The sort at
    // the end invalidates them, so no lookup may follow it.
    QHash<QString, int> byKey;
    static const QRegularExpression separators(QStringLiteral("[,;/|]"));
    for (const char* list : {"populares", "recientes", "nuevos_lanzamientos"}) {
        for (const Json& song : asMapList(exploreData, list)) {
            const Json* artistValue = firstPresent(song, {"artist", "artista", "artist_name", "artistas"});
            if (!artistValue) continue;
            QString text = textOf(*artistValue).trimmed();
            if (text.isEmpty()) continue;
            text.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
            const Json* coverValue = firstPresent(song, {"artist_cover", "cover_url", "imagen_url", "thumb", "portada_url"});
            const QString cover = coverValue ? json::text(vexa_json::mediaAddress(*coverValue)) : QString();
            const Json* playsValue = firstPresent(
                song, {"totalReproducciones", "total_reproducciones", "reproducciones", "plays", "playCount", "play_count"});
            qint64 plays = playsValue ? integerOf(*playsValue) : 0;
            // A negative count is treated as 0, so it cannot lower an artist's total.
            if (plays < 1) plays = 0;
            for (QString name : text.split(separators)) {
                name = name.trimmed();
                // Skips the empty pieces left by doubled separators, as in "Ana,,Luis", and the
                // placeholder for an unknown artist.
                if (name.isEmpty() || name.compare(QStringLiteral("desconocido"), Qt::CaseInsensitive) == 0) continue;
                const QString key = name.toLower();
                auto it = byKey.find(key);
                if (it == byKey.end()) {
                    byKey.insert(key, int(artists.size()));
                    // There is no server id here, so the lower-cased name stands in for it. Code
                    // using these maps must expect a text id as well as the ids artistsFromServer
                    // passes on.
                    artists << Json{{"id", key.toStdString()},
                                    {"nombre", name.toStdString()},
                                    {"cover_url", cover.toStdString()},
                                    {"totalReproducciones", plays},
                                    {"total_reproducciones", plays},
                                    {"canciones", 1}};
                    continue;
                }
                Json& a = artists[*it];
                const qint64 total = a["totalReproducciones"].get<qint64>() + plays;
                // Both spellings of the key carry the same total and have to be updated together.
                a["totalReproducciones"] = total;
                a["total_reproducciones"] = total;
                a["canciones"] = a["canciones"].get<qint64>() + 1;
                // The first non-empty cover wins; later songs merely fill a gap.
                if (json::text(a["cover_url"]).isEmpty() && !cover.isEmpty()) a["cover_url"] = cover.toStdString();
            }
        }
    }
    // The sort is stable, so artists with equal totals stay in the order met: popular songs first,
    // then recent ones, then new releases.
    std::stable_sort(artists.begin(), artists.end(), [](const Json& a, const Json& b) {
        return a["totalReproducciones"].get<qint64>() > b["totalReproducciones"].get<qint64>();
    });
    return artists.mid(0, 15);
}

SongList songsFromMaps(const QList<Json>& maps) {
    SongList out;
    for (const Json& m : maps)
        if (SongPtr s = Song::fromJson(m); s && !s->id.isEmpty()) out << s;
    return out;
}

namespace {
std::optional<Json> readFresh(const QString& dataKey, const QString& timeKey, qint64 freshMs) {
    auto& store = PreferencesStore::instance();
    const std::optional<QString> data = store.getString(dataKey);
    if (!data) return std::nullopt;
    // A missing time counts as 0, which makes the entry far too old. With a limit of 1000 ms, an
    // age of 999 is still fresh and one of 1000 is not.
    const qint64 time = store.getInt(timeKey).value_or(0);
    if (Clock::nowMs() - time >= freshMs) return std::nullopt;
    return json::parse(*data);
}
}  // namespace

std::optional<Json> readFreshCacheMap(const QString& dataKey, const QString& timeKey, qint64 freshMs) {
    std::optional<Json> decoded = readFresh(dataKey, timeKey, freshMs);
    if (!decoded || !decoded->is_object()) return std::nullopt;
    return decoded;
}

// An empty stored list is returned as an empty list, not as nullopt. _loadTopArtists relies on the
// difference to remove such an entry.
std::optional<QList<Json>> readFreshCacheList(const QString& dataKey, const QString& timeKey, qint64 freshMs) {
    std::optional<Json> decoded = readFresh(dataKey, timeKey, freshMs);
    if (!decoded || !decoded->is_array()) return std::nullopt;
    QList<Json> out;
    for (const Json& item : *decoded)
        if (item.is_object()) out << item;
    return out;
}
}  // namespace explore_rules

using namespace explore_rules;

ExploreData::ExploreData(QString userId, QObject* parent)
    : QObject(parent), m_userId(std::move(userId)), _exploreService(VexaService::create()) {}

ExploreData::~ExploreData() { dispose(); }

QCoro::Task<void> ExploreData::_bootstrap(bool forceRefresh) {
    QPointer<ExploreData> self(this);
    // The local handle is used across the wait, so the call does not depend on the member while
    // this object may be destroyed.
    auto api = _exploreService;
    co_await api->init();
    if (!self) co_return;
    // The highlights go first: a fresh stored copy is read before that load's first wait, so it is
    // already in _exploreData when the artists load starts. `bootstrapped` means the loads were
    // launched, not that they have finished.
    detach(_loadExplore(forceRefresh));
    detach(_loadTopArtists(forceRefresh));
    detach(_loadFavorites());
    Q_EMIT bootstrapped();
}

QCoro::Task<void> ExploreData::_loadExplore(bool forceRefresh) {
    QPointer<ExploreData> self(this);
    if (!m_open) co_return;
    _exploreLoading = true;
    _exploreError.reset();
    if (forceRefresh) _exploreData = Json::object();
    Q_EMIT changed();
    auto& store = PreferencesStore::instance();
    // Removing the stored copy makes the read below miss, so a forced load goes on to the server.
    if (forceRefresh) {
        store.remove(kExploreDataKey);
        store.remove(kExploreTimeKey);
    }
    if (const auto cached = readFreshCacheMap(kExploreDataKey, kExploreTimeKey, kExploreFreshMs)) {
        _exploreData = *cached;
        _exploreLoading = false;
        Q_EMIT changed();
        if (!forceRefresh) {
            Q_EMIT exploreFinished();
            co_return;
        }
    }
    auto api = _exploreService;
    // A transport failure or a refused answer is shown as the section's
    // error and never stored: an empty list kept for an hour would hide the
    // trends long after the network is back.
    auto call = api->fetchExploreHighlights();
    const Result<Json> data = co_await std::move(call);
    if (!self || !m_open) co_return;
    // _exploreData is left as it was, so earlier highlights remain available beside the error;
    // after a forced load that is the empty object.
    if (!data) {
        _exploreError = userErrorMessage(data.error(), QStringLiteral("No se pudo conectar con el servidor."));
        _exploreLoading = false;
        Q_EMIT changed();
        Q_EMIT exploreFinished();
        co_return;
    }
    store.setString(kExploreDataKey, QString::fromStdString(data->dump()));
    // The age counts from the arrival of the answer. Data and time must be written as a pair,
    // since readFresh judges the data by this key alone.
    store.setInt(kExploreTimeKey, Clock::nowMs());
    _exploreData = *data;
    _exploreLoading = false;
    Q_EMIT changed();
    Q_EMIT exploreFinished();
}

QCoro::Task<void> ExploreData::_loadTopArtists(bool forceRefresh) {
    QPointer<ExploreData> self(this);
    if (!m_open) co_return;
    _artistsLoading = true;
    _artistsError.reset();
    if (forceRefresh) _topArtists.clear();
    Q_EMIT changed();
    auto& store = PreferencesStore::instance();
    auto clearCache = [&store] {
        store.remove(kArtistsDataKey);
        store.remove(kArtistsTimeKey);
    };
    if (forceRefresh) clearCache();
    if (const auto cached = readFreshCacheList(kArtistsDataKey, kArtistsTimeKey, kArtistsFreshMs)) {
        if (!cached->isEmpty()) {
            _topArtists = *cached;
            _artistsLoading = false;
            Q_EMIT changed();
            if (!forceRefresh) {
                Q_EMIT artistsFinished();
                co_return;
            }
        } else {
            // An empty stored list is worth nothing to show, so it is removed and the server is
            // asked as if there had been no copy.
            clearCache();
        }
    }
    auto api = _exploreService;
    auto call = api->getMejoresArtistas();
    const Json reply = co_await std::move(call);
    if (!self || !m_open) co_return;
    QList<Json> list = artistsFromServer(reply);
    // The fallback uses whatever highlights are present at this moment; it does not wait for
    // _loadExplore, which runs independently.
    if (list.isEmpty()) list = deriveArtists(_exploreData);
    // Storing just non-empty lists means the next load asks again after an empty result. A derived
    // list is stored like a server one and is reused for the same period.
    if (!list.isEmpty()) {
        Json array = Json::array();
        for (const Json& a : list) array.push_back(a);
        store.setString(kArtistsDataKey, QString::fromStdString(array.dump()));
        store.setInt(kArtistsTimeKey, Clock::nowMs());
    }
    _topArtists = list;
    if (list.isEmpty()) _artistsError = QStringLiteral("No llegaron artistas desde la API.");
    _artistsLoading = false;
    Q_EMIT changed();
    Q_EMIT artistsFinished();
}

QCoro::Task<void> ExploreData::_loadFavorites() {
    QPointer<ExploreData> self(this);
    // Keeps two favourite requests from overlapping; the flag is therefore also released when the
    // screen closed during the wait.
    if (_favoritesLoading) co_return;
    _favoritesLoading = true;
    auto api = _exploreService;
    const QString user = m_userId;
    auto call = api->getFavorites(user);
    const Json list = co_await std::move(call);
    if (!self) co_return;
    if (!m_open) {
        _favoritesLoading = false;
        co_return;
    }
    // A reply of another shape leaves the known ids alone, whereas an empty array clears them. The
    // set is built anew, so songs no longer among the favourites disappear.
    if (list.is_array()) {
        QSet<QString> ids;
        for (const Json& entry : list) {
            if (!entry.is_object() || !entry.contains("id")) continue;
            const QString id = json::text(entry["id"]);
            if (!id.isEmpty()) ids.insert(id);
        }
        _favoriteSongIds = ids;
    }
    _favoritesLoading = false;
    Q_EMIT changed();
    Q_EMIT favoritesFinished();
}
