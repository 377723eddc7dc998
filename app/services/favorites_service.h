#pragma once
#include "platform/box_store.h"
#include "platform/json.h"
#include "platform/notifier.h"
#include "platform/result.h"
#include "widgets/song.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <memory>
#include <optional>

// The observable list of the current user's favourite songs.
class FavoritesNotifier {
public:
    static ValueNotifier<SongList>& notifier();
};

// Favourite songs: kept on the server and cached in the box "favorites_songs"
// of the box store at the data root, scoped to one user. Changes go to the
// server first and are applied locally only when it agreed; a server
// snapshot is applied only when it is not older than the last one accepted
// and no change was sent while it was being fetched.
//
// Every operation is static (instances may still be made freely and hold
// nothing); all callers share the process-wide box, scope,
// mutation counter and last sync. Local box operations are synchronous (one
// step on the UI thread); publications to the notifier happen once the
// current event has been handled, in the order they were made, and a
// publication made for a user whose scope has since been cleared is dropped.
// Favourite changes (toggle, add, remove) run one after another, each
// building its new list from the list left by the previous one.
class FavoritesService {
public:
    static constexpr const char* kBoxName = "favorites_songs";
    static constexpr const char* kScopeKey = "favorites_cache_user_id";
    static QString versionKey(const QString& trimmedUserId);  // "favorites_server_version_" + id
    static constexpr qint64 kSyncReuseMs = 15000;
    // Told over every screen when the list could not be stored on this machine.
    static inline const QString kSaveFailedNotice =
        QStringLiteral("No se pudieron guardar tus favoritos en este equipo.");

    // Opens the box; when it is empty, seeds it with every record of the
    // downloads index (failures of the seeding ignored). A box that cannot
    // be opened is an error for the caller (the start-up's favourites step).
    static Result<Unit> init();
    // The same with the downloads index already read (nothing: read it now).
    static Result<Unit> init(const std::optional<Json>& downloadsIndex);
    static SongList loadFavoritesLocally(const QString& userId);
    // The box is cleared and refilled in one transaction.
    static Result<Unit> saveFavoritesLocally(const SongList& songs, const QString& userId,
                                      std::optional<qint64> serverVersion = std::nullopt);
    static QCoro::Task<bool> isFavorite(SongPtr song, QString userId);
    // The accepted songs, or none when nothing was applied.
    static QCoro::Task<std::optional<SongList>> syncFromServer(QString userId, bool force = true);
    // `action` "add", or "remove"/"quitar" for a removal.
    static QCoro::Task<bool> updateFavoritesOnServer(QString userId, QString songId, QString action);
    // True once the server agreed and the new list was stored locally.
    static QCoro::Task<bool> addToFavorites(QString userId, SongPtr song, SongList currentList);
    static QCoro::Task<bool> removeFromFavorites(QString userId, SongPtr song, SongList currentList);
    // The new state; unchanged when the server refused or when the new list
    // could not be stored locally (it is still published then).
    static QCoro::Task<bool> toggleFavoriteSimple(SongPtr song, QString userId);
    static const SongList& cachedFavorites();

    // Closes the box and forgets every process-wide value (tests only).
    static void resetForTests();

private:
    // `forWriting`: a box opened read-only is tried for writing again first.
    static Result<std::shared_ptr<Box>> _ensureBox(bool forWriting = false);
    static Result<std::shared_ptr<Box>> _ensureUserScope(const QString& userId, bool forWriting = false);
    static SongList _loadStoredSongs(Box& box);
    // The server's answer, decoded off the UI thread, and the digests of its
    // body's pieces (HttpRequest::pieceDigests); an answer whose digests are
    // `skipDigest` is compared as it arrives, never kept nor decoded (reply
    // none).
    struct Snapshot {
        std::optional<Json> reply;
        QByteArray digest;
    };
    static QCoro::Task<Snapshot> _loadSnapshotFromServer(QString userId, QByteArray skipDigest);
    static QCoro::Task<bool> _sendToServer(QString action, QString songId, QString userId);
    static void _importFromJson(Box& box, const std::optional<Json>& downloadsIndex);
    // Saves the list after a change the server accepted; false (logged)
    // when it could not be stored.
    static bool savedAfterChange(const SongList& songs, const QString& userId);
    static void _publishAfterFrame(const SongList& songs);
    static void _publishNow(const SongList& songs);
};
