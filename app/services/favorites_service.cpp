#include "services/favorites_service.h"
#include "widgets/own_song_records.h"
#include "platform/await_signal.h"
#include "platform/clock.h"
#include "platform/detach.h"
#include "platform/freed_memory.h"
#include "platform/logging.h"
#include "platform/user_notices.h"
#include "platform/preferences_store.h"
#include "servicios/vexa_services.h"
#include "services/download_service.h"
#include "services/downloads_index.h"
#include "services/network_health_service.h"
#include "utils/app_directories.h"

#include <QCoro/QCoroFuture>
#include <QCoreApplication>
#include <QSet>

namespace {

struct SharedState {
    std::shared_ptr<Box> box;
    bool storeInitialised = false;
    QString storeFolder;
    qint64 mutationCounter = 0;
    std::optional<qint64> lastSyncAt;
    QString lastSyncUser;
    // The list left by the last local load or save, ahead of its publication.
    std::optional<SongList> latest;
    // Moves on when the scope is cleared, so older publications are dropped.
    quint64 scopeGeneration = 0;
    bool changeRunning = false;
    // The box was started empty after a damaged file: the next start-up
    // step fetches the list from the server.
    bool rebuildPending = false;
    // The digests of the server answer whose list the box holds (for
    // `appliedUser`); cleared by every other write. The same answer again
    // is neither decoded nor written: with a very large library the 30 s
    // refresh would otherwise parse and rewrite the whole list each time.
    QByteArray appliedDigest;
    QString appliedUser;
    // The user whose list `latest` is exactly what the box holds (read from
    // it or written to it, nothing else written since); empty: not known.
    // Reading it again gives that list without parsing every record anew.
    QString boxListUser;
    SongList boxList;  // in the box's order: one per id, ascending key
    // The fetch running for `syncingUser`; a sync asked for the same user
    // meanwhile waits for it instead of fetching and parsing the whole list
    // a second time beside it (a slow start-up, the library opened and its
    // refresh would otherwise hold two or three large answers at once).
    bool syncRunning = false;
    QString syncingUser;
    quint64 syncRound = 0;
    bool lastSyncApplied = false;
};

SharedState& state() {
    static SharedState s;
    return s;
}

NotifierBase& changeReleased() {
    static NotifierBase* n = new NotifierBase();
    return *n;
}

NotifierBase& syncEnded() {
    static NotifierBase* n = new NotifierBase();
    return *n;
}

// Marks the running sync ended (however it ends) and wakes those waiting.
struct SyncGuard {
    const bool& applied;
    ~SyncGuard() {
        state().syncRunning = false;
        state().lastSyncApplied = applied;
        syncEnded().notifyListeners();
    }
};

// Favourite changes run one at a time, in the order they arrived.
QCoro::Task<void> acquireChange() {
    while (state().changeRunning) co_await signalOrTimeout(&changeReleased(), &NotifierBase::changed, std::nullopt);
    state().changeRunning = true;
}

struct ChangeGuard {
    ~ChangeGuard() {
        state().changeRunning = false;
        changeReleased().notifyListeners();
    }
};

SongList copyOf(const SongList& songs) {
    SongList out;
    out.reserve(songs.size());
    for (const auto& s : songs) out.append(s);
    return out;
}

SongList without(const SongList& songs, const QString& id) {
    SongList out;
    for (const auto& s : songs)
        if (s && s->id != id) out.append(s);
    return out;
}

bool offlineOnly() { return NetworkHealthService::instance().isOfflineOnly(); }

// An empty body counts as an empty object; a body that is not JSON fails.
std::optional<Json> replyOf(const HttpResponse& r) {
    if (r.body.trimmed().isEmpty()) return Json::object();
    return VexaService::_decodeJson(r, true);
}

// A large library repeats the same covers, stream addresses, artists,
// albums and formats across thousands of songs: while a list is read, one
// copy of each such text (and artist list) is kept for all the songs that
// carry it, instead of one per song.
class SharedTexts {
public:
    void share(Song& song) {
        share(song.album);
        share(song.artist);
        share(song.genre);
        share(song.thumb);
        share(song.audioFormat);
        share(song.offlineAudioQuality);
        share(song.offlineCoverQuality);
        shareList(song.artist_es);
        shareList(song.genre_es);
        QString key = song.mediaKey();
        share(key);
        song.setMediaKey(key);
    }

private:
    void share(QString& text) {
        if (text.isNull()) return;
        if (const auto it = m_texts.constFind(text); it != m_texts.constEnd())
            text = *it;
        else
            m_texts.insert(text);
    }
    template <class Holder>  // std::optional or Sparse
    void share(Holder& text) {
        if (text) share(*text);
    }
    template <class Holder>
    void shareList(Holder& list) {
        if (!list) return;
        if (const auto it = m_lists.constFind(*list); it != m_lists.constEnd()) {
            *list = *it;
            return;
        }
        for (QString& item : *list) share(item);
        m_lists.insert(*list);
    }
    QSet<QString> m_texts;
    QSet<QStringList> m_lists;
};

// The songs to store, one per id at the place of its first record and with
// its last record, each marked favourite.
SongList storedForm(const SongList& songs) {
    SongList out;
    out.reserve(songs.size());
    QHash<QString, int> slot;
    slot.reserve(songs.size());
    for (const auto& song : songs) {
        if (!song) continue;
        song->isFavorite = true;
        if (auto it = slot.constFind(song->id); it != slot.constEnd()) {
            out[*it] = song;
        } else {
            slot.insert(song->id, int(out.size()));
            out.append(song);
        }
    }
    return out;
}

// What a write of `next` over a box holding exactly `held` changes: the ids
// that are gone and the songs that are new or whose record differs. The
// same song object stands for the same record, so an add or a removal in a
// large library writes one entry, not the whole list again.
struct BoxChange {
    QStringList removed;
    SongList written;
};

BoxChange changeFrom(const SongList& held, const SongList& next) {
    QHash<QString, const Song*> before;
    before.reserve(held.size());
    for (const auto& song : held)
        if (song) before.insert(song->id, song.get());
    BoxChange change;
    for (const auto& song : next) {
        const auto it = before.constFind(song->id);
        if (it == before.constEnd()) {
            change.written.append(song);
            continue;
        }
        if (*it != song.get() && (*it)->toJson() != song->toJson()) change.written.append(song);
        before.erase(it);
    }
    for (auto it = before.cbegin(); it != before.cend(); ++it) change.removed.append(it.key());
    return change;
}

bool writeToBox(Box& box, const SongList& songs, const QStringList& removed, bool clearFirst) {
    return box.applyChanges(
        removed, int(songs.size()), [&](int i) { return QPair<QString, Json>(songs[i]->id, songs[i]->toJson()); },
        clearFirst);
}

// The songs as the box gives them back: one per id (the last record of
// an id), in ascending key order (SQLite compares the UTF-8 bytes).
SongList inBoxOrder(const SongList& songs) {
    QHash<QString, SongPtr> byId;
    for (const auto& song : songs)
        if (song) byId.insert(song->id, song);
    QList<QPair<QByteArray, SongPtr>> keyed;
    keyed.reserve(byId.size());
    for (auto it = byId.cbegin(); it != byId.cend(); ++it) keyed.append({it.key().toUtf8(), it.value()});
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    SongList out;
    out.reserve(keyed.size());
    for (auto& k : keyed) out.append(std::move(k.second));
    return out;
}

}  // namespace

ValueNotifier<SongList>& FavoritesNotifier::notifier() {
    static ValueNotifier<SongList>* n = new ValueNotifier<SongList>();  // lives until the process ends
    return *n;
}

QString FavoritesService::versionKey(const QString& trimmedUserId) {
    return QStringLiteral("favorites_server_version_") + trimmedUserId;
}

const SongList& FavoritesService::cachedFavorites() { return FavoritesNotifier::notifier().value(); }

void FavoritesService::resetForTests() {
    if (state().box) state().box->close();
    // Publications still queued from before belong to an older scope.
    const quint64 generation = state().scopeGeneration + 1;
    state() = SharedState{};
    state().scopeGeneration = generation;
    FavoritesNotifier::notifier().setValue(SongList());
}

void FavoritesService::_publishNow(const SongList& songs) { FavoritesNotifier::notifier().setValue(copyOf(songs)); }

void FavoritesService::_publishAfterFrame(const SongList& songs) {
    const quint64 generation = state().scopeGeneration;
    const SongList copy = copyOf(songs);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [generation, copy] {
            if (generation != state().scopeGeneration) return;
            // A change may have come after this list was read (a box read
            // queued just before a removal's save): the newest list is what
            // shows, never an older copy landing after it.
            FavoritesNotifier::notifier().setValue(state().latest ? copyOf(*state().latest) : copy);
        },
        Qt::QueuedConnection);
}

Result<std::shared_ptr<Box>> FavoritesService::_ensureBox(bool forWriting) {
    SharedState& s = state();
    if (s.box && s.box->isOpen() && !(forWriting && s.box->isReadOnly())) return s.box;
    if (s.box && s.box->isOpen()) {
        // Opened read-only while the disk could not be written (full,
        // read-only): a save tries it for writing again, so once the disk
        // takes writes the rest of the session keeps its favourites.
        auto writable = Box::open(QString::fromLatin1(kBoxName), s.storeFolder);
        if (writable && writable->isOpen() && !writable->isReadOnly()) {
            VLOG << "✅ Caja de favoritos abierta de nuevo para escribir";
            s.box = writable;
        }
        return s.box;
    }
    // The store stays at the root that was current when it was first opened.
    if (!s.storeInitialised) {
        const auto root = AppDirectories::getApplicationDocumentsDirectoryCustom();
        if (!root) return Result<std::shared_ptr<Box>>::failure(root.error());
        s.storeFolder = root.value();
        s.storeInitialised = true;
    }
    auto box = Box::open(QString::fromLatin1(kBoxName), s.storeFolder);
    if (!box) return Result<std::shared_ptr<Box>>::failure(QStringLiteral("HiveError: no se pudo abrir favorites_songs"));
    s.box = box;
    if (box->wasRebuilt()) {
        // The damaged box was set aside: the server's list, whatever its
        // version, is what fills the new one.
        const QString user = PreferencesStore::instance().getString(QString::fromLatin1(kScopeKey)).value_or(QString());
        if (!user.isEmpty()) PreferencesStore::instance().remove(versionKey(user));
        s.rebuildPending = true;
        s.appliedDigest.clear();
        s.boxListUser.clear();
    }
    return box;
}

Result<std::shared_ptr<Box>> FavoritesService::_ensureUserScope(const QString& userId, bool forWriting) {
    auto box = _ensureBox(forWriting);
    if (!box) return box;
    const QString trimmed = userId.trimmed();
    if (trimmed.isEmpty()) return box;
    auto& prefs = PreferencesStore::instance();
    const QString stored = prefs.getString(QString::fromLatin1(kScopeKey)).value_or(QString());
    if (!stored.isEmpty() && stored != trimmed) {
        box.value()->clear();
        state().appliedDigest.clear();
        state().boxListUser.clear();
        state().latest = SongList();
        ++state().scopeGeneration;
        _publishNow(SongList());
    }
    if (stored != trimmed) prefs.setString(QString::fromLatin1(kScopeKey), trimmed);
    return box;
}

SongList FavoritesService::_loadStoredSongs(Box& box) {
    SongList out;
    out.reserve(box.size());
    SharedTexts texts;
    // One record parsed at a time: a large library is never held whole as
    // parsed maps beside its songs.
    box.forEachValue([&](Json&& value) {
        QString error;
        if (auto song = own_records::song(value, &error)) {
            texts.share(*song);
            out.append(song);
        } else {
            VWARN << "⚠️ Favorito omitido por datos inválidos: " + error;
        }
        return true;
    });
    return out;
}

SongList FavoritesService::loadFavoritesLocally(const QString& userId) {
    auto box = _ensureUserScope(userId);
    if (!box) {
        VWARN << "⚠️ Caché local de favoritos no disponible: " + box.error();
        return copyOf(cachedFavorites());
    }
    const QString trimmed = userId.trimmed();
    const bool known = !trimmed.isEmpty() && state().boxListUser == trimmed;
    SongList songs = known ? copyOf(state().boxList) : _loadStoredSongs(*box.value());
    state().latest = songs;
    state().boxListUser = trimmed;
    state().boxList = songs;
    _publishAfterFrame(songs);
    return songs;
}

Result<Unit> FavoritesService::saveFavoritesLocally(const SongList& songs, const QString& userId,
                                                    std::optional<qint64> serverVersion) {
    auto box = _ensureUserScope(userId, true);
    if (!box) return Result<Unit>::failure(box.error());
    const QString trimmed = userId.trimmed();
    const SongList stored = storedForm(songs);
    // Only what changed is written when the box is known to hold exactly
    // the list kept for this user; otherwise it is written whole.
    const bool known = !trimmed.isEmpty() && state().boxListUser == trimmed;
    bool written = false;
    if (known) {
        const BoxChange change = changeFrom(state().boxList, stored);
        // Nothing to change is no write: a box that can only be read (full
        // or read-only disk) already holds this list.
        written = (change.written.isEmpty() && change.removed.isEmpty()) ||
                  writeToBox(*box.value(), change.written, change.removed, false);
    } else {
        written = writeToBox(*box.value(), stored, {}, true);
    }
    state().appliedDigest.clear();
    state().boxListUser.clear();
    if (!written) {
        UserNotices::instance().post(user_notice::kFavoritesTopic, kSaveFailedNotice);
        return Result<Unit>::failure(QStringLiteral("HiveError: no se pudo guardar favorites_songs"));
    }
    UserNotices::instance().resolve(user_notice::kFavoritesTopic);
    if (!trimmed.isEmpty() && serverVersion) PreferencesStore::instance().setInt(versionKey(trimmed), *serverVersion);
    state().latest = songs;
    state().boxListUser = trimmed;
    state().boxList = inBoxOrder(stored);
    _publishAfterFrame(songs);
    return Unit{};
}

QCoro::Task<bool> FavoritesService::isFavorite(SongPtr song, QString userId) {
    const SongList songs = loadFavoritesLocally(userId);
    if (!offlineOnly()) {
        // Not awaited: the answer comes from the box, the sync refreshes it.
        detach(syncFromServer(userId, false));
    }
    co_return song && indexOfSongId(songs, song->id) >= 0;
}

QCoro::Task<FavoritesService::Snapshot> FavoritesService::_loadSnapshotFromServer(QString userId, QByteArray skipDigest) {
    const QString trimmed = userId.trimmed();
    if (trimmed.isEmpty() || offlineOnly()) co_return Snapshot{};
    auto api = VexaService::create();
    // The answer is first compared with the one applied as it arrives: the
    // same list again (the refresh every 30 s, the library opened) never
    // holds its megabytes. Only a changed answer is read again, whole.
    auto call = api->favoritesSnapshot(trimmed, skipDigest);
    HttpResponse r = co_await std::move(call);
    Snapshot out;
    if (r.sameAsExpected) {
        out.digest = skipDigest;
        co_return out;
    }
    if (r.differedFromExpected) {
        auto again = api->favoritesSnapshot(trimmed);
        r = co_await std::move(again);
    }
    if (r.isTransportError() || r.status != 200) co_return Snapshot{};
    out.digest = HttpRequest::pieceDigests(r.body);
    if (!skipDigest.isEmpty() && out.digest == skipDigest) co_return out;
    // A large library's answer is decoded on the pool; the body is let go
    // as soon as it is decoded.
    auto decoding = VexaService::_decodeJsonOffUiThread(r, true);
    r = HttpResponse{};
    // Awaited as a plain future and then taken out of it: awaiting the
    // future itself hands back a copy of its result, and for a library of
    // 100,000 songs that is a second whole tree of maps beside the first.
    co_await QFuture<void>(decoding);
    VexaService::DecodedJson decoded = decoding.takeResult();
    std::optional<Json> reply = std::move(decoded.value);
    if (!reply || !reply->is_object()) co_return Snapshot{};
    if (const Json* ok = json::present(*reply, "success"); ok && ok->is_boolean() && !ok->get<bool>())
        co_return Snapshot{};
    out.reply = std::move(reply);
    co_return out;
}

QCoro::Task<std::optional<SongList>> FavoritesService::syncFromServer(QString userId, bool force) {
    const QString trimmed = userId.trimmed();
    if (trimmed.isEmpty()) co_return std::nullopt;
    if (auto scoped = _ensureUserScope(trimmed); !scoped) {
        VWARN << "⚠️ Caché local de favoritos no disponible: " + scoped.error();
        co_return std::nullopt;
    }
    const qint64 startedAt = Clock::nowMs();
    SharedState& s = state();
    if (!force && s.lastSyncAt && s.lastSyncUser == trimmed && startedAt - *s.lastSyncAt < kSyncReuseMs)
        co_return copyOf(cachedFavorites());
    if (s.syncRunning && s.syncingUser == trimmed) {
        const quint64 round = s.syncRound;
        while (state().syncRunning && state().syncRound == round)
            co_await signalOrTimeout(&syncEnded(), &NotifierBase::changed, std::nullopt);
        if (!state().lastSyncApplied) co_return std::nullopt;
        co_return copyOf(state().latest.value_or(cachedFavorites()));
    }
    s.syncRunning = true;
    s.syncingUser = trimmed;
    ++s.syncRound;
    bool synced = false;
    SyncGuard guard{synced};

    const qint64 counter = s.mutationCounter;
    const QByteArray applied = s.appliedUser == trimmed ? s.appliedDigest : QByteArray();
    auto fetch = _loadSnapshotFromServer(trimmed, applied);
    Snapshot answer = co_await std::move(fetch);
    if (!answer.reply && (applied.isEmpty() || answer.digest != applied)) co_return std::nullopt;
    if (state().mutationCounter != counter) {
        VLOG << "[CACHE] Instantánea de favoritos descartada: hubo cambios durante la consulta";
        co_return std::nullopt;
    }
    if (!answer.reply) {
        // The very answer the box already holds (nothing written since):
        // the list stands as it is.
        if (state().appliedDigest == applied && state().appliedUser == trimmed) {
            state().lastSyncAt = startedAt;
            // What the transfer of the answer compared (megabytes for a
            // large library, a piece at a time) goes back to the system at
            // once, and what it lets go of later with the next trim.
            freed_memory::trimNow();
            freed_memory::returnSoon();
            synced = true;
            co_return copyOf(state().latest.value_or(cachedFavorites()));
        }
        co_return std::nullopt;
    }
    std::optional<Json> snapshot = std::move(answer.reply);
    const Json* list = json::present(*snapshot, "canciones");
    if (!list) list = json::present(*snapshot, "favorites");
    if (!list || !list->is_array()) {
        // A map, a text or nothing in place of the list is no answer: taking
        // it for an empty list would wipe the stored favourites.
        VWARN << "❌ Favoritos del servidor ilegibles: la lista de canciones no es una lista";
        co_return std::nullopt;
    }
    SongList songs;
    songs.reserve(qsizetype(list->size()));
    {
        SharedTexts texts;
        for (const Json& item : *list) {
            QString error;
            SongPtr song = item.is_object() ? Song::fromJson(item, &error) : nullptr;
            if (!song) {
                VWARN << "❌ Favoritos del servidor ilegibles: " + (error.isEmpty() ? QStringLiteral("elemento no es un mapa") : error);
                co_return std::nullopt;
            }
            song->isFavorite = true;
            texts.share(*song);
            songs.append(song);
        }
    }
    const Json* versionValue = json::present(*snapshot, "favoritosVersion");
    if (!versionValue) versionValue = json::present(*snapshot, "favoritesVersion");
    const qint64 version = versionValue && versionValue->is_number() ? json::toInt(*versionValue).value_or(0) : 0;
    // The decoded answer is let go before the box is written.
    snapshot.reset();
    const qint64 stored = PreferencesStore::instance().getInt(versionKey(trimmed)).value_or(-1);
    if (version < stored) co_return std::nullopt;
    if (auto saved = saveFavoritesLocally(songs, trimmed, version); !saved) {
        VWARN << "❌ No se pudo guardar la caché local de favoritos: " + saved.error();
        co_return std::nullopt;
    }
    state().appliedDigest = answer.digest;
    state().appliedUser = trimmed;
    state().lastSyncAt = startedAt;
    state().lastSyncUser = trimmed;
    VLOG << "[CACHE] Favoritos del servidor aplicados: " + QString::number(songs.size()) + " canciones";
    // What the decoding and the replaced list freed goes back to the system.
    freed_memory::returnSoon();
    synced = true;
    co_return songs;
}

QCoro::Task<bool> FavoritesService::updateFavoritesOnServer(QString userId, QString songId, QString action) {
    if (offlineOnly()) co_return false;
    bool ok = false;
    const qint64 id = songId.trimmed().toLongLong(&ok);
    const QString trimmed = userId.trimmed();
    if (!ok || id <= 0 || trimmed.isEmpty()) co_return false;
    const bool removal = action == QLatin1String("remove") || action == QLatin1String("quitar");
    ++state().mutationCounter;
    auto api = VexaService::create();
    // The task is made before it is awaited: GCC 12 mishandles a co_await
    // inside a conditional expression.
    auto call = removal ? api->favoritesRemove(userId, id) : api->favoritesAdd(userId, id);
    const HttpResponse r = co_await std::move(call);
    if (r.isTransportError() || (r.status != 200 && r.status != 201)) co_return false;
    const std::optional<Json> reply = replyOf(r);
    if (!reply) co_return false;
    if (reply->is_object()) {
        if (const Json* success = json::present(*reply, "success"); success && success->is_boolean() && !success->get<bool>())
            co_return false;
        const Json* flag = json::present(*reply, "esFavorito");
        if (!flag) flag = json::present(*reply, "isFavorite");
        if (flag && flag->is_boolean() && flag->get<bool>() == removal) co_return false;
        const Json* version = json::present(*reply, "favoritosVersion");
        if (!version) version = json::present(*reply, "favoritesVersion");
        if (version && version->is_number())
            PreferencesStore::instance().setInt(versionKey(trimmed), json::toInt(*version).value_or(0));
    }
    co_return true;
}

QCoro::Task<bool> FavoritesService::_sendToServer(QString action, QString songId, QString userId) {
    auto call = updateFavoritesOnServer(userId, songId, action);
    co_return co_await std::move(call);
}

bool FavoritesService::savedAfterChange(const SongList& songs, const QString& userId) {
    const auto saved = saveFavoritesLocally(songs, userId);
    if (!saved) VWARN << "❌ No se pudo guardar la caché local de favoritos: " + saved.error();
    return saved.ok();
}

QCoro::Task<bool> FavoritesService::addToFavorites(QString userId, SongPtr song, SongList currentList) {
    if (!song) co_return false;
    co_await acquireChange();
    ChangeGuard guard;
    if (auto scoped = _ensureUserScope(userId); !scoped) co_return false;
    const QString action = QStringLiteral("add");
    if (auto sent = _sendToServer(action, song->id, userId); !co_await std::move(sent)) co_return false;
    SongList next = without(currentList, song->id);
    next.append(song);
    co_return savedAfterChange(next, userId);
}

QCoro::Task<bool> FavoritesService::removeFromFavorites(QString userId, SongPtr song, SongList currentList) {
    if (!song) co_return false;
    co_await acquireChange();
    ChangeGuard guard;
    if (auto scoped = _ensureUserScope(userId); !scoped) co_return false;
    const QString action = QStringLiteral("remove");
    if (auto sent = _sendToServer(action, song->id, userId); !co_await std::move(sent)) co_return false;
    DownloadService::deleteDownloadedSong(*song);
    co_return savedAfterChange(without(currentList, song->id), userId);
}

QCoro::Task<bool> FavoritesService::toggleFavoriteSimple(SongPtr song, QString userId) {
    if (!song) co_return false;
    co_await acquireChange();
    ChangeGuard guard;
    // The scope first: a list still held for another user must not become
    // this user's favourites.
    if (auto scoped = _ensureUserScope(userId); !scoped)
        VWARN << "⚠️ Caché local de favoritos no disponible: " + scoped.error();
    SongList current = state().latest.value_or(cachedFavorites());
    if (current.isEmpty()) current = loadFavoritesLocally(userId);
    const bool was = indexOfSongId(current, song->id) >= 0;
    SongList next = without(current, song->id);
    const QString action = was ? QStringLiteral("remove") : QStringLiteral("add");
    if (was) {
        if (auto sent = _sendToServer(action, song->id, userId); !co_await std::move(sent)) co_return true;
        DownloadService::deleteDownloadedSong(*song);
    } else {
        next.append(song);
        if (auto sent = _sendToServer(action, song->id, userId); !co_await std::move(sent)) co_return false;
    }
    if (!savedAfterChange(next, userId)) {
        // The server has the change: show it, but tell the caller that it
        // could not be kept on this machine (the state it answers is the
        // one still stored).
        state().latest = next;
        state().boxListUser.clear();
        _publishNow(next);
        co_return was;
    }
    co_return !was;
}

void FavoritesService::_importFromJson(Box& box, const std::optional<Json>& downloadsIndex) {
    std::optional<Json> array = downloadsIndex;
    if (!array) {
        const auto path = AppDirectories::indexFilePath();
        if (!path) return;
        auto read = DownloadsIndex::readFile(path.value());
        if (!read) return;
        array = std::move(read.value());
    }
    if (!array->is_array() || array->empty()) return;
    SongList songs;
    for (const Json& element : *array) {
        SongPtr song = element.is_object() ? own_records::song(element) : nullptr;
        if (!song) return;
        songs.append(song);
    }
    state().appliedDigest.clear();
    state().boxListUser.clear();
    writeToBox(box, storedForm(songs), {}, false);
}

Result<Unit> FavoritesService::init() { return init(std::nullopt); }

Result<Unit> FavoritesService::init(const std::optional<Json>& downloadsIndex) {
    auto box = _ensureBox();
    if (!box) return Result<Unit>::failure(box.error());
    if (box.value()->isEmpty()) _importFromJson(*box.value(), downloadsIndex);
    if (state().rebuildPending) {
        state().rebuildPending = false;
        const QString user = PreferencesStore::instance().getString(QString::fromLatin1(kScopeKey)).value_or(QString());
        if (!user.isEmpty() && !offlineOnly()) detach(syncFromServer(user, true));
    }
    return Unit{};
}
