/*
 * Loads one artist's page and keeps its state, announcing each step through signals. A start first
 * awaits the service, then the saved user and the artist detail, and after that launches the top
 * ten and the favourite flag; the full song list follows for a tab, a search or a play action that
 * needs it, and feeds the album grouping. The loaders are coroutines on one object, so after a
 * wait they check that the object still exists and is open, and the load paths also compare the
 * start generation they began with. A result that fails this check is dropped without touching the
 * members.
 */
#include "presentation/artist_page_data.h"
#include "widgets/own_song_records.h"
#include "platform/await_signal.h"

#include "platform/box_store.h"
#include "platform/detach.h"
#include "platform/logging.h"
#include "reproductores/playback_controller.h"
#include "utils/app_directories.h"
#include "utils/user_error_message.h"

#include <QCoro/QCoroTimer>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <algorithm>
#include <chrono>

// Serves both as the grouping key and as the shown title, so an album really called this shares
// the entry with songs that have no album.
const QString ArtistPageData::kNoAlbum = QStringLiteral("Sin álbum");

namespace {
// These wrappers are free functions because a coroutine copies its parameters into its own frame,
// while the captures of a coroutine lambda stay in the lambda object and die with it. The lambdas
// in forService just call them and return the task.
QCoro::Task<void> initOf(VexaServicePtr api) { co_await api->init(); }
QCoro::Task<QString> savedUserOf(VexaServicePtr api) { co_return co_await api->getSavedSelectedUser(); }
QCoro::Task<Result<Json>> detailOf(VexaServicePtr api, QString name) {
    co_return co_await api->obtenerArtistaDetalle(name);
}
QCoro::Task<Json> top10Of(VexaServicePtr api, qint64 id) { co_return co_await api->obtenerTop10Artista(id); }
QCoro::Task<Json> allSongsOf(VexaServicePtr api, qint64 id) { co_return co_await api->obtenerTodasCancionesArtista(id); }
QCoro::Task<Result<MusicTasteProfile>> tasteOf(VexaServicePtr api, QString userId) {
    co_return co_await api->getMusicTasteProfile(userId, false);
}
QCoro::Task<Result<bool>> favoriteOf(VexaServicePtr api, qint64 id, bool favorite, QString userId) {
    co_return co_await api->setArtistPreferenceFavorite(id, favorite, userId);
}
QCoro::Task<void> playOf(SongPtr song, int index, SongList queue) {
    co_await PlaybackController::instance().playSong(song, index, queue);
}
QCoro::Task<void> pauseOf(int ms) { co_await sleepMs(ms); }

// An absent text becomes an empty one, so callers can compare or search without testing the
// optional first.
QString lowerOr(const std::optional<QString>& s) { return s.value_or(QString()).toLower(); }
}  // namespace

ArtistPageCalls ArtistPageCalls::forService(const VexaServicePtr& api) {
    ArtistPageCalls c;
    c.init = [api] { return initOf(api); };
    c.savedUser = [api] { return savedUserOf(api); };
    c.detail = [api](QString name) { return detailOf(api, name); };
    c.top10 = [api](qint64 id) { return top10Of(api, id); };
    c.allSongs = [api](qint64 id) { return allSongsOf(api, id); };
    c.tasteProfile = [api](QString userId) { return tasteOf(api, userId); };
    c.setFavorite = [api](qint64 id, bool favorite, QString userId) { return favoriteOf(api, id, favorite, userId); };
    c.play = [](SongPtr song, int index, SongList queue) { return playOf(song, index, queue); };
    c.pause = [](int ms) { return pauseOf(ms); };
    return c;
}

// Members are initialised in declaration order, so m_nombre takes its copy before m_artistName
// moves the argument away. m_nombre stays the name to ask the server for; m_artistName may later
// be replaced by the server's spelling.
ArtistPageData::ArtistPageData(QString nombre, ArtistPageCalls calls, QObject* parent)
    : QObject(parent), m_nombre(nombre), m_calls(std::move(calls)), m_artistName(std::move(nombre)) {}

ArtistPageData::~ArtistPageData() { close(); }

// Raising the generation makes suspended loads fail their check even where they look at nothing
// else. Nothing in this class sets m_open back to true, so a closed page stays closed.
void ArtistPageData::close() {
    m_open = false;
    ++m_startGeneration;
}

// Accepts numbers as well as digits sent as text: " 1200 " gives 1200, while null, "12.5" and
// "abc" give 0.
qint64 ArtistPageData::_toInt(const Json& value) {
    if (value.is_number()) return json::toInt(value).value_or(0);
    const QString text = value.is_null() ? QString() : json::text(value);
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    return ok ? n : 0;
}

QCoro::Task<void> ArtistPageData::start() { co_await _init(); }

QCoro::Task<void> ArtistPageData::retryStart() {
    // A non-empty m_topSongs or a set m_songsLoaded makes the loaders return at once, so both have
    // to be reset before _init launches them again.
    m_allSongs.clear();
    m_topSongs.clear();
    m_albums.clear();
    m_songsLoaded = false;
    m_error.reset();
    co_await _init();
}

QCoro::Task<void> ArtistPageData::_init() {
    // Taking a new number makes an earlier start that is still waiting obsolete: if it holds 1 and
    // this one takes 2, the earlier one stops at its next check.
    const int g = ++m_startGeneration;
    QPointer<ArtistPageData> self(this);
    m_startState = StartState::starting;
    m_startError.clear();
    emit changed();
    // The copy lives in the coroutine frame, so the functions remain usable across the waits
    // independently of the page's own member.
    const ArtistPageCalls calls = m_calls;
    auto initCall = calls.init();
    co_await std::move(initCall);
    // The page may have closed while the service started.
    if (!self || !m_open || m_startGeneration != g) co_return;
    // The saved user and the detail are asked for together.
    auto userCall = calls.savedUser();
    // QCoro tasks begin running when they are called, so both requests are under way before the
    // first await. Awaiting them one after the other then takes about as long as the slower one,
    // not the sum.
    auto detailCall = calls.detail(m_nombre);
    const QString user = co_await std::move(userCall);
    const Result<Json> detail = co_await std::move(detailCall);
    if (!self || !m_open || m_startGeneration != g) co_return;
    // An answer that arrived but is not an object counts as a failure too; it carries no error
    // text of its own, so a fixed one is used.
    if (!detail.ok() || !detail->is_object()) {
        m_startState = StartState::failed;
        m_startError = detail.ok() ? QStringLiteral("Error al obtener detalle del artista") : detail.error();
        VWARN << QStringLiteral("❌ Error cargando artista: ") + m_startError;
        emit changed();
        emit startSettled(false);
        co_return;
    }
    const Json& d = *detail;
    std::optional<qint64> id;
    // The id may come as an integer or as digits in a text. Anything else leaves it empty: the
    // page is still shown, but the top ten, song list and favourite calls return without asking
    // the server.
    if (const Json* v = json::present(d, "id")) {
        if (v->is_number_integer()) {
            id = v->get<qint64>();
        } else {
            bool ok = false;
            const qint64 n = json::text(*v).trimmed().toLongLong(&ok);
            if (ok) id = n;
        }
    }
    m_userId = user;
    // This tells that the user was looked up, not that there is one. The favourite methods
    // therefore test m_userId for emptiness as well.
    m_hasUser = true;
    m_artistId = id;
    if (const Json* n = json::present(d, "nombre")) m_artistName = json::text(*n);
    else m_artistName = m_nombre;
    const Json* cover = json::present(d, "cover");
    if (!cover) cover = json::present(d, "coverUrl");
    m_coverUrl = cover ? std::optional<QString>(json::text(*cover)) : std::nullopt;
    m_totalSongs = _toInt(d.value("total_canciones", Json()));
    const Json* plays = json::present(d, "total_reproducciones");
    if (!plays) plays = json::present(d, "totalReproducciones");
    m_totalPlays = plays ? _toInt(*plays) : 0;
    m_startState = StartState::shown;
    emit changed();
    emit startSettled(true);

    // These come last because they read m_artistId and m_userId, and each runs up to its first
    // wait before detach returns.
    detach(_loadTop10());
    detach(_loadArtistFavorite());
    // The full list waits for a tab that shows it.
    QTimer::singleShot(250, this, [this, g] {
        if (m_open && m_startGeneration == g && (m_tab == 1 || m_tab == 2)) detach(_loadSongs());
    });
}

SongList ArtistPageData::songsFrom(const Json& maps) {
    // An unreadable map loses only itself (listFromJson logs it).
    SongList out;
    for (const SongPtr& s : Song::listFromJson(maps))
        if (s && !s->id.isEmpty()) out << s;
    return out;
}

QCoro::Task<void> ArtistPageData::_loadTop10() {
    // A list that is already there is kept, whether it came from the server or from the fallback
    // in _loadSongs.
    if (!m_artistId || m_loadingTop || !m_topSongs.isEmpty()) co_return;
    const int g = m_startGeneration;
    QPointer<ArtistPageData> self(this);
    m_loadingTop = true;
    m_error.reset();
    emit changed();
    auto call = m_calls.top10(*m_artistId);
    const Json maps = co_await std::move(call);
    if (!self || !m_open || m_startGeneration != g) co_return;
    // The cut comes after the filtering, so unusable maps take no place: of 12 maps with one
    // unreadable, the first ten of the remaining 11 are kept.
    m_topSongs = songsFrom(maps).mid(0, kTopSize);
    m_loadingTop = false;
    emit changed();
}

QCoro::Task<void> ArtistPageData::_loadSongs() {
    // One load at a time, and none after a success until retryStart clears the flag. A call
    // stopped here completes at once without waiting for the load in progress.
    if (!m_artistId || m_loadingSongs || m_songsLoaded) co_return;
    const int g = m_startGeneration;
    QPointer<ArtistPageData> self(this);
    m_loadingSongs = true;
    m_error.reset();
    emit changed();
    const ArtistPageCalls calls = m_calls;
    SongList songs;
    // Declared outside the slice loop so that a duplicate is recognised even when its first copy
    // was in an earlier slice.
    QSet<QString> seen;
    {
        auto call = calls.allSongs(*m_artistId);
        Json maps = co_await std::move(call);
        if (!self || !m_open || m_startGeneration != g) co_return;
        // Tens of thousands of maps become songs a slice at a time, each map
        // freed once read, with the event loop served between slices.
        if (maps.is_array()) {
            const size_t count = maps.size();
            // With 400 maps the slices are 0 to 149, 150 to 299 and 300 to 399, with a pause
            // before the second and the third. The page can close during a pause, hence the check
            // after it.
            for (size_t from = 0; from < count; from += kSongSlice) {
                if (from > 0) {
                    auto pause = calls.pause(0);
                    co_await std::move(pause);
                    if (!self || !m_open || m_startGeneration != g) co_return;
                }
                for (size_t i = from; i < std::min(count, from + kSongSlice); ++i) {
                    Json map = std::move(maps[i]);
                    if (!map.is_object()) continue;
                    // A song without an id is skipped silently; the warning is for maps that gave
                    // no song at all.
                    QString error;
                    // One song per id, the first one (a set of ids, one pass).
                    if (SongPtr s = Song::fromJson(map, &error); s && !s->id.isEmpty()) {
                        if (!seen.contains(s->id)) {
                            seen.insert(s->id);
                            songs << s;
                        }
                    } else if (!s)
                        VWARN << QStringLiteral("⚠️ Canción omitida por datos inválidos: ") + error;
                }
            }
        }
    }
    // The list is published and the flags are settled before the grouping starts, so the songs can
    // be shown while albums are still being built, and another call in that time does not start a
    // second load.
    m_allSongs = std::move(songs);
    m_songsLoaded = true;
    m_loadingSongs = false;
    // The top ten computed here is a fallback and must not replace a ranking the server has
    // already delivered.
    if (m_topSongs.isEmpty()) m_topSongs = _buildTop(m_allSongs);
    emit changed();
    co_await _groupAlbumsProgressively(m_allSongs);
}

// Keeps the first song of each id in the original order and drops null entries: ids a, b, a become
// a, b.
SongList ArtistPageData::_dedupeSongs(const SongList& songs) {
    SongList out;
    QSet<QString> seen;
    seen.reserve(songs.size());
    for (const SongPtr& s : songs)
        if (s && !seen.contains(s->id)) {
            seen.insert(s->id);
            out << s;
        }
    return out;
}

SongList ArtistPageData::_buildTop(const SongList& songs) {
    // Most played first, equal counts by lower-cased title; only the best
    // ten are kept while walking the list, so a long list costs one pass.
    struct Keyed {
        qint64 plays;
        QString title;
        SongPtr song;
    };
    auto before = [](const Keyed& a, const Keyed& b) {
        if (a.plays != b.plays) return a.plays > b.plays;
        return a.title < b.title;
    };
    std::vector<Keyed> best;
    // One place more than the final size, since an insertion briefly holds eleven entries before
    // the last is removed.
    best.reserve(kTopSize + 1);
    for (const SongPtr& s : songs) {
        const qint64 plays = s->playCount.value_or(0);
        // With ten kept and the last at 5 plays, a song with 3 is skipped before its title is
        // lower-cased. One with 5 must go on, because its title may sort ahead of the last. A
        // missing count is 0.
        if (best.size() == size_t(kTopSize) && plays < best.back().plays) continue;
        Keyed k{plays, s->title.toLower(), s};
        // After the equal ones already kept: the earlier song wins a full tie.
        const auto at = std::upper_bound(best.begin(), best.end(), k, before);
        if (at == best.end() && best.size() == size_t(kTopSize)) continue;
        best.insert(at, std::move(k));
        if (best.size() > size_t(kTopSize)) best.pop_back();
    }
    SongList out;
    for (const Keyed& k : best) out << k.song;
    return out;
}

// The list is taken by value, so the grouping keeps its own songs across the pauses even if
// retryStart clears m_allSongs meanwhile.
QCoro::Task<void> ArtistPageData::_groupAlbumsProgressively(SongList songs) {
    if (!m_open) co_return;
    const int g = m_startGeneration;
    QPointer<ArtistPageData> self(this);
    m_albums.clear();
    emit albumsChanged(0);
    emit changed();
    // One working map serves every chunk; entries keep their creation order
    // so that titles equal in lower case stay in a stable order.
    struct Entry {
        QString title, lower;
        SongList songs;
    };
    std::vector<Entry> working;
    // Maps an album name to a position, not a pointer, because `working` may move its entries when
    // it grows.
    QHash<QString, size_t> index;
    const ArtistPageCalls calls = m_calls;
    // For 200 songs the signal reports 80, 160 and 200, with a pause after the first two chunks.
    for (qsizetype from = 0; from < songs.size(); from += kAlbumChunk) {
        const qsizetype to = std::min<qsizetype>(songs.size(), from + kAlbumChunk);
        for (qsizetype i = from; i < to; ++i) {
            // Names are trimmed but compared with their case, so "Luz" and "luz" are two albums
            // that end up side by side in the sorted order.
            QString key = songs[i]->album.value_or(QString()).trimmed();
            if (key.isEmpty()) key = kNoAlbum;
            auto it = index.constFind(key);
            if (it == index.cend()) {
                it = index.insert(key, working.size());
                working.push_back({key, key.toLower(), {}});
            }
            working[*it].songs << songs[i];
        }
        // Rebuilt for each chunk, as pointers taken earlier would dangle once `working` has
        // reallocated. Sorting pointers leaves the entries at the positions `index` refers to.
        std::vector<const Entry*> order;
        order.reserve(working.size());
        for (const Entry& e : working) order.push_back(&e);
        std::stable_sort(order.begin(), order.end(), [](const Entry* a, const Entry* b) { return a->lower < b->lower; });
        if (!self || !m_open || m_startGeneration != g) co_return;
        Albums sorted;
        sorted.reserve(qsizetype(order.size()));
        for (const Entry* e : order) sorted.append({e->title, e->songs});
        m_albums = std::move(sorted);
        emit albumsChanged(int(to));
        emit changed();
        if (to < songs.size()) {
            auto pause = calls.pause(kChunkPauseMs);
            co_await std::move(pause);
            if (!self || !m_open || m_startGeneration != g) co_return;
        }
    }
}

// Unlike the server lists, one unusable entry fails the whole read instead of being skipped. The
// artist text must equal the name apart from case: "luz" finds "Luz" but not "Luz, Sol".
Result<SongList> ArtistPageData::_getLikedSongsByArtist(const QString& name) const {
    const auto root = AppDirectories::getApplicationDocumentsDirectoryCustom();
    if (!root) return Result<SongList>::failure(root.error());
    const auto box = Box::open(QStringLiteral("liked_songs"), root.value());
    if (!box) return Result<SongList>::failure(QStringLiteral("No se pudo abrir liked_songs"));
    const QString wanted = name.toLower();
    SongList out;
    for (const Json& value : box->values()) {
        if (!value.is_object()) return Result<SongList>::failure(QStringLiteral("Valor de liked_songs no válido"));
        const SongPtr s = own_records::song(value);
        if (!s) return Result<SongList>::failure(QStringLiteral("Canción de liked_songs no válida"));
        if (lowerOr(s->artist) == wanted) out << s;
    }
    return out;
}

QCoro::Task<void> ArtistPageData::_loadArtistFavorite() {
    if (!m_hasUser || m_userId.isEmpty() || !m_artistId) co_return;
    QPointer<ArtistPageData> self(this);
    const int g = m_startGeneration;
    // Remembered so that a toggle begun during the wait is noticed; its result would otherwise be
    // overwritten by the older profile.
    const int toggles = m_favoriteToggles;
    auto call = m_calls.tasteProfile(m_userId);
    const Result<MusicTasteProfile> profile = co_await std::move(call);
    // A press since the read went out knows better than the profile does.
    if (!self || !m_open || m_startGeneration != g || m_favoriteToggles != toggles || !profile.ok()) co_return;
    m_isFavorite = profile->artistIds.contains(*m_artistId);
    emit changed();
}

QCoro::Task<void> ArtistPageData::_toggleArtistFavorite() {
    if (!m_hasUser || m_userId.isEmpty() || !m_artistId || m_favoriteBusy) co_return;
    QPointer<ArtistPageData> self(this);
    const bool wanted = !m_isFavorite;
    m_favoriteBusy = true;
    // Counted before the request goes out, so a profile read already in flight is dropped even if
    // it answers first.
    ++m_favoriteToggles;
    emit changed();
    auto call = m_calls.setFavorite(*m_artistId, wanted, m_userId);
    const Result<bool> answer = co_await std::move(call);
    // The generation is not compared here: after a retry the answer still applies and the busy
    // flag is still released.
    if (!self || !m_open) co_return;
    if (answer.ok()) {
        // The flag takes the state the server confirms, not `wanted`. It was not changed in
        // advance, so a failure has nothing to undo.
        m_isFavorite = answer.value();
        emit changed();
        emit message(m_artistName + (m_isFavorite ? QStringLiteral(" se agrego a tus artistas favoritos.")
                                                  : QStringLiteral(" se quito de tus artistas favoritos.")));
    } else {
        emit message(userErrorMessage(answer.error(), QStringLiteral("No se pudo actualizar el artista. Inténtalo de nuevo.")));
    }
    m_favoriteBusy = false;
    emit changed();
}

QCoro::Task<void> ArtistPageData::_playAll(SongList songs) {
    if (songs.isEmpty()) co_return;
    auto play = m_calls.play(songs.first(), 0, songs);
    co_await std::move(play);
}

QCoro::Task<void> ArtistPageData::_playRandom(SongList songs) {
    const SongList shuffled = VexaService::shuffleQueue(songs);
    // Tested after shuffling, because first() needs an entry in that very list.
    if (shuffled.isEmpty()) co_return;
    auto play = m_calls.play(shuffled.first(), 0, shuffled);
    co_await std::move(play);
}

QCoro::Task<void> ArtistPageData::playAllSongs() {
    QPointer<ArtistPageData> self(this);
    co_await _loadSongs();
    if (!self || !m_open) co_return;
    co_await _playAll(m_allSongs);
}

QCoro::Task<void> ArtistPageData::playShuffled() {
    QPointer<ArtistPageData> self(this);
    co_await _loadSongs();
    if (!self || !m_open) co_return;
    co_await _playRandom(m_allSongs);
}

// The tab is stored even when no load can start yet, since the delayed check in _init reads it
// later.
void ArtistPageData::_onTabChanged(int tab) {
    m_tab = tab;
    emit changed();
    if (tab == 1 || tab == 2) detach(_loadSongs());
}

void ArtistPageData::setQuery(const QString& text) {
    m_query = text.trimmed();
    emit changed();
    // Typing quickly does not pile up requests, because _loadSongs returns while a load is
    // running.
    if (!m_songsLoaded) detach(_loadSongs());
}

SongList ArtistPageData::filteredSongs() const {
    const QString q = m_query.toLower().trimmed();
    if (q.isEmpty()) return m_allSongs;
    SongList out;
    for (const SongPtr& s : m_allSongs) {
        // The names are joined by a space, so a query can span two of them: "ana luis" matches the
        // list Ana, Luis.
        const QString names = s->artist_es.value_or(QStringList()).join(QLatin1Char(' ')).toLower();
        if (s->title.toLower().contains(q) || lowerOr(s->artist).contains(q) || names.contains(q) ||
            lowerOr(s->album).contains(q))
            out << s;
    }
    return out;
}
