#pragma once
#include "platform/http.h"
#include "platform/json.h"
#include "platform/result.h"
#include "servicios/music_taste_profile.h"
#include "widgets/song.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QPointer>
#include <QSet>
#include <functional>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

class QWidget;

// The REST client of the music service. Any number of instances may exist;
// they share the session and the response cache through the preferences store
// and the protected credential store, which every call reads again.
//
// Instances are created with create() and held by shared pointer: each call
// keeps its instance alive until it completes, so a screen that goes away
// while a call is in flight leaves nothing dangling.
//
// The calls are grouped by family, each family in its own source file
// (vexa_services_<family>.cpp); this file declares them all.
// One entry of the user's found-songs history.
struct FoundSongHistoryEntry {
    QString source;  // "reconocimiento_audio", "radio", ...
    QString reason;
    SongPtr song;    // null when the entry carries none
    static FoundSongHistoryEntry fromJson(const Json& map);
};

class VexaService : public std::enable_shared_from_this<VexaService> {
public:
    static std::shared_ptr<VexaService> create();

    // ---- session -----------------------------------------------------------
    QCoro::Task<void> init();
    void loadSavedApiUrl();
    QCoro::Task<void> loadSavedAuth();
    QCoro::Task<QString> getSavedSelectedUser();
    QCoro::Task<QString> getSavedUsername();
    QCoro::Task<QString> getSavedToken();
    // Returns false when the token or the user id did not reach its store.
    QCoro::Task<bool> saveAuth(QString token, QString userId);
    void saveAuthUsername(const QString& username);
    // The name the user signed in with, as stored (empty when unknown).
    static QString storedUsername();

    QString token;
    QString apiBaseUrl;

    // ---- request frame -----------------------------------------------------
    struct CallOptions {
        std::optional<int> timeoutMs;  // none: wait as long as the connection lasts
        bool rule408 = false;          // a time-out becomes the 408 "Timeout" response
        // The JSON content type: none follows the frame's rule (with a body,
        // and on DELETE); true sends it also without a body, false never.
        std::optional<bool> jsonHeader;
        // The largest answer read; none: HttpRequest's default.
        std::optional<qint64> maxBodyBytes;
    };
    // For the calls whose answer is a whole list the user may grow without
    // bound (favourites, a playlist's songs).
    static constexpr qint64 kLargeListBodyBytes = 32LL * 1024 * 1024;
    QUrl _api(const QString& path, const Json& query = Json()) const;
    // Sends one request of this client: JSON body with "Content-Type:
    // application/json", the saved session token as a bearer header, the
    // call's time-out rule. Never throws; transport failures are in the
    // response's error.
    QCoro::Task<HttpResponse> _send(const QByteArray& method, const QUrl& url, const std::optional<Json>& body,
                                    CallOptions options);
    // Multipart variant (one file part with text fields).
    QCoro::Task<HttpResponse> _sendMultipart(const QByteArray& method, const QUrl& url, QList<MultipartPart> parts,
                                             CallOptions options);
    // Decodes a response body (by declared charset, or as UTF-8 when the call
    // says so) and parses it as JSON; nullopt with `error` set on failure.
    static std::optional<Json> _decodeJson(const HttpResponse& r, bool forceUtf8 = false, QString* error = nullptr);
    struct DecodedJson {
        std::optional<Json> value;
        QString error;
    };
    // The same decoding for an answer that may be large: a body from
    // `pure_work::kLargeInputBytes` on is decoded on the thread pool (the
    // future is awaited), a smaller one in place (a finished future).
    static QFuture<DecodedJson> _decodeJsonOffUiThread(const HttpResponse& r, bool forceUtf8 = false);

    // ---- response cache ----------------------------------------------------
    std::optional<Json> _readCacheRaw(const QString& key, qint64 maxAgeMs, bool ignoreExpiration = false) const;
    std::optional<Json> _readCacheMap(const QString& key, qint64 maxAgeMs, bool ignoreExpiration = false) const;
    std::optional<Json> _readCacheListMap(const QString& key, qint64 maxAgeMs, bool ignoreExpiration = false) const;
    void _saveCache(const QString& key, const Json& value) const;
    static QString _cacheTimeKey(const QString& key) { return key + QStringLiteral("_time"); }
    // The cached-call pattern: a fresh entry answers without a request;
    // otherwise `fetch` runs, and its value (when it gives one) is stored and
    // returned; when it gives none, an entry of any age is returned, else none.
    using CacheFetch = std::function<QCoro::Task<std::optional<Json>>()>;
    QCoro::Task<std::optional<Json>> _cachedCall(QString key, qint64 freshAgeMs, CacheFetch fetch);

    // ---- song maps ---------------------------------------------------------
    static Json _normalizarCancion(const Json& map);
    static Json _normalizarCanciones(const Json& value);  // array of canonical maps

    // ---- account and profile ------------------------------------------------
    // Calls whose transport failures reach the caller answer Result<T>: the
    // error text (words "Timeout", "SocketException", ...) is for
    // userErrorMessage; a value is the call's own answer.
    //
    // Sign-in: true once the session is saved; false for any status other
    // than 200, or an answer without a user id (nothing stored then).
    QCoro::Task<Result<bool>> login(QString username, QString password);
    // Registration ("register" is a C++ keyword): true once the session is saved, or the server's "ok"
    // when it did not sign the user in; false for any status other than 200.
    QCoro::Task<Result<bool>> registerUser(QString username, QString password, QString telefono);
    // The error of a sign-in or registration the server accepted whose
    // session could not be stored on this machine (the password was right).
    static QString sessionNotSavedError() { return QStringLiteral("No se pudo guardar la sesión"); }
    // The server's reset link or token; nullopt on a non-200 status. Open a
    // link only after isOpenableResetLink() accepted it.
    QCoro::Task<Result<std::optional<QString>>> solicitarCodigoRecuperacion(QString telefono);
    // True for an https link on the service host (http only on loopback).
    static bool isOpenableResetLink(const QString& link);
    // The server's "usuario" map; nullopt for a blank id (no request) or any
    // other answer.
    QCoro::Task<Result<std::optional<Json>>> fetchUserProfile(QString userId);
    // After a sign-in or registration: the saved profile becomes the
    // signed-in user's fields only.
    void replaceUserProfile(const Json& profile);
    void saveUserProfile(const Json& profile);
    // "username", "telefono", "nombre", "correo", "pais", "ciudad" (texts).
    Json getSavedUserProfile() const;

    // ---- playlists and favourite lists -------------------------------------
    // Playlist and song ids are texts here (as screens hold them); they go
    // into paths as one encoded segment and into bodies as integers.
    QCoro::Task<Result<Json>> fetchPlaylistsAleatorias();                // list, at most 60
    QCoro::Task<Json> fetchPlaylistsByUser(QString userId);              // list; empty on failure
    QCoro::Task<Result<Json>> fetchFavoritePlaylistsComplete(QString userId);  // list
    QCoro::Task<std::optional<Json>> fetchPlaylistDetail(std::optional<QString> playlistId);
    struct NewPlaylist {
        Json cancionesIds = Json::array();
        bool colaborativa = false;
        QString descripcion;
        bool publica = false;
        QString titulo;
        QString userId;
    };
    // The created playlist's map (never empty once created); nullopt for a
    // status other than 200 and 201.
    QCoro::Task<Result<std::optional<Json>>> crearPlaylistPropiaDesdeExplorarDetallada(const NewPlaylist& playlist);
    QCoro::Task<Result<bool>> crearPlaylistPropiaDesdeExplorar(Json cancionesIds, QString descripcion, bool publica,
                                                               QString titulo, QString userId);
    struct PlaylistOptions {
        std::optional<QString> titulo;
        std::optional<QString> descripcion;
        std::optional<QStringList> hashtags;
        std::optional<bool> publica;
    };
    QCoro::Task<Result<bool>> actualizarPlaylistOpciones(QString playlistId, QString userId,
                                                         const PlaylistOptions& options);
    QCoro::Task<Result<bool>> actualizarPlaylistPublica(QString playlistId, bool publica, QString userId);
    // accion "quitar" removes the song, anything else ("agregar") adds it.
    QCoro::Task<bool> actualizarPlaylistCanciones(QString accion, QString playlistId, QString songId, QString userId);
    QCoro::Task<bool> reorderPlaylist(QString playlistId, QList<SongPtr> songs);
    QCoro::Task<Result<bool>> eliminarPlaylist(QString playlistId, QString userId);
    // The new cover URL, or nullopt.
    QCoro::Task<std::optional<QString>> subirPortadaPlaylist(QString imagePath, QString playlistId, QString userId);
    QCoro::Task<Result<Json>> setPlaylistReaction(QString playlistId, QString userId, int valor);
    QCoro::Task<Result<Json>> fetchPlaylistReaction(QString playlistId, QString userId);
    QCoro::Task<Result<bool>> registrarReproduccionPlaylist(QString playlistId);
    QCoro::Task<Result<bool>> updateFavoritePlaylist(QString userId, QString playlistId, QString accion);
    QCoro::Task<Json> getFavorites(QString userId);  // normalised songs with "isFavorite"
    QCoro::Task<Json> importarPlaylistSpotify(QString url, std::optional<QString> usuarioId = std::nullopt);
    QCoro::Task<std::optional<Json>> obtenerAuditoriaSpotify(QString auditId);

    // ---- search, history and explore ---------------------------------------
    // The integer rule for numbers sent as integer, real or text: 0 when the
    // text does not parse.
    static qint64 toInt(const Json& value);
    // The songs (maps) whose id is not among the user's blocked songs.
    QCoro::Task<Json> _filterBlockedSongs(Json songs, QString userId);
    // Combined search: a "busqueda" map for a typed query, a "sugerencias"
    // map for an empty one. Never fails.
    QCoro::Task<Json> buscarConPlaylists(QString query, int songLimit = 200);
    // One page of songs; a transport failure or a body that is not a JSON
    // object reaches the caller.
    QCoro::Task<Result<Json>> buscarCancionesPagina(int pageSize, QString query, int offset = 0);
    QCoro::Task<bool> guardarBusqueda(QString userId, QString termino);
    QCoro::Task<Json> getBusquedaHistorial(QString userId);  // list of {termino, fecha}
    QCoro::Task<void> registrarAccionBusqueda(QString songId, QString termino);
    QCoro::Task<Json> getBusquedasPopulares();  // {ranking, trending_dia, trending_semana}
    QCoro::Task<Json> getExploreData();
    QCoro::Task<Json> getExploreHighlights();  // {populares}
    // The same trends, but a transport failure, a refused status or an
    // unreadable body reaches the caller (so it is never kept as fresh data).
    QCoro::Task<Result<Json>> fetchExploreHighlights();
    QCoro::Task<std::optional<QString>> getRandomGif();
    // First page of an artist's songs (canonical maps) for the combined
    // search. The artists family installs its cached call here; until then a
    // plain request of that page is made.
    std::function<QCoro::Task<Json>(qint64 artistId, int pageSize)> artistSongsFirstPage;
    static QString searchCacheKey(const QString& userId, int songLimit, const QString& query);
    static QString exploreCacheKey(const QString& userId);
    // ---- artists, alternatives and lyrics ----------------------------------
    // Artist page data by name; fails only when neither the server nor a
    // cached entry of any age has it.
    QCoro::Task<Result<Json>> obtenerArtistaDetalle(QString name);
    // The artist's popular songs, most played first; empty on any failure.
    QCoro::Task<Json> masreproducidasartista(QString name);
    // One page of canonical song maps (stale entry or empty on failure).
    QCoro::Task<Json> obtenerCancionesArtistaPaginadas(qint64 artistId, int pageSize, int page = 1,
                                                       QString filter = QString());
    // Every song of the artist, page after page (at most 50 pages of 1000),
    // one map per id.
    QCoro::Task<Json> obtenerTodasCancionesArtista(qint64 artistId, QString filter = QString());
    QCoro::Task<Json> obtenerTop10Artista(qint64 artistId);
    // At most 15 top-artist maps.
    QCoro::Task<Json> getMejoresArtistas();
    QCoro::Task<SongList> getSongAlternatives(QString songId);
    // The server's lyrics map, else the offline copy, else none.
    QCoro::Task<std::optional<Json>> getLyrics(QString songId);
    static constexpr int kLyricsTimeoutMs = 8000;
    static QString artistDetailCacheKey(const QString& nameOrId);
    static QString artistSongsPageCacheKey(qint64 artistId, const QString& userId, int page, int limit,
                                           const QString& filter);
    static QString artistAllSongsCacheKey(qint64 artistId, const QString& userId, const QString& filter);
    static QString artistTop10CacheKey(qint64 artistId, const QString& userId);
    static const QString kTopArtistsCacheKey;
    // ---- radio, recommendations and song lists -----------------------------
    // A radio made from one song, the seed first. Shows its wait dialog and
    // its messages on the window of `context` while that screen exists; any
    // failure of the server road ends in the fallback mix (at least the seed).
    QCoro::Task<SongList> startRadioCancion(SongPtr seed, QPointer<QWidget> context);
    // More songs for a running radio; the first 500 ids go as `excludeIds`.
    // Empty on any failure.
    QCoro::Task<SongList> getRadioContinuation(SongPtr song, QStringList excludeIds);
    // The radio of an artist or genre (kind "genero", anything else is
    // "artista"), without blocked songs, cached 30 days. Empty on any failure.
    QCoro::Task<SongList> getRelationRadio(QString value, QString kind);
    // {"artistas": [...], "generos": [...]} as the server sends it; the
    // cached entry or empty lists on failure.
    QCoro::Task<Json> getHomeRadioSeeds(QString userId);
    // True when the server took the rating; it drops the personalised list.
    QCoro::Task<bool> sendRadioFeedback(bool liked, QString songId);
    // A shuffled copy (secure random source); the argument is not changed.
    static SongList shuffleQueue(const SongList& songs);
    // The seed followed by at most 40 of its artist's most played songs.
    QCoro::Task<SongList> buildFallbackRadio(SongPtr seed);
    // The artist's popular songs (canonical maps), most played first. The
    // artists family installs its cached call here; until then a plain
    // request of the artist's detail is made.
    std::function<QCoro::Task<Json>(QString artistName)> artistMostPlayed;
    static QString relationRadioCacheKey(const QString& userId, const QString& kind, const QString& value);
    static QString homeRadioSeedsCacheKey(const QString& userId);
    // The process-wide copy of the last personalised list fetched (any
    // instance); a successful radio feedback clears the list and the time.
    static inline std::optional<SongList> _personalizedMemorySongs;
    static inline std::optional<qint64> _personalizedMemoryTime;
    static inline std::optional<QString> _personalizedMemoryUserId;
    // At most 150 songs in a new random order. A failed connection or an
    // unreadable 200 answer of its own request reaches the caller.
    QCoro::Task<Result<SongList>> getPersonalizedRandomSongs();
    QCoro::Task<Json> getRandomSongs(int limit);  // canonical maps; never fails
    QCoro::Task<SongList> getSurpriseSongs();     // never fails
    // Canonical maps; a failed connection or unreadable answer reaches the caller.
    QCoro::Task<Result<Json>> getRecommendedTracks(QString userId);
    QCoro::Task<Result<Json>> getMostPlayedTracks(QString userId);
    QCoro::Task<SongList> obtenerRecientesServidor(QString userId, int limit);  // never fails
    static QString personalizedCacheKey(const QString& userId);
    static QString randomSongsCacheKey(const QString& userId, int limit);
    static QString surpriseCacheKey(const QString& userId);
    static QString recommendedCacheKey(const QString& userId);
    static QString mostPlayedCacheKey(const QString& userId);
    // One entry per limit: the phone home asks for 50, the desktop frame for 24.
    static QString recentCacheKey(const QString& userId, int limit);
    // ---- taste profile and blocked songs -----------------------------------
    // Fails only when neither the server nor the cache has a profile.
    // `answeredByServer`, when given, tells whether the server answered (a
    // profile from the cache is not an answer).
    QCoro::Task<Result<MusicTasteProfile>> getMusicTasteProfile(QString userId, bool includeCatalog = true,
                                                               std::optional<QString> catalogMode = std::nullopt,
                                                               std::optional<int> catalogLimit = std::nullopt,
                                                               bool* answeredByServer = nullptr);
    std::optional<MusicTasteProfile> getCachedMusicTasteProfile(const QString& userId) const;
    QCoro::Task<Result<MusicTasteProfile>> saveMusicTasteProfile(QList<qint64> artistIds, QList<qint64> genreIds,
                                                                QString userId, Json weights);
    // kind "artistas" or "generos"; list of maps.
    QCoro::Task<Result<Json>> searchMusicTasteCatalog(QString query, QString kind);
    // Whether the artist is now a favourite.
    QCoro::Task<Result<bool>> setArtistPreferenceFavorite(qint64 artistId, bool favorite, QString userId);
    // Never fails: an empty set means nothing to filter.
    QCoro::Task<QSet<QString>> getBlockedSongIds(QString userId);
    static QString blockedSongsCacheKey(const QString& userId);
    static QString tasteProfileCacheKey(const QString& userId);
    // ---- playback events, reports and identification -----------------------
    // Playback events (duration and position in milliseconds, truncated):
    // true when the server answered 200 with "success" true. An id that is
    // not a number sends nothing.
    QCoro::Task<bool> reportarInicioReproduccion(QString songId, QString userId, double durationMs,
                                                 double positionMs);
    QCoro::Task<bool> reportarProgresoReproduccion(QString songId, QString userId, double durationMs,
                                                   double positionMs);
    QCoro::Task<bool> reportarReproduccion(QString songId, QString userId, double durationMs, double positionMs);
    QCoro::Task<bool> reportSong(QString mensaje, QString tipo, QString songId, QString userId);
    // The user's reports (maps of id, song_title, reason, details, status,
    // admin_response, reported_at, song_id); empty on failure.
    QCoro::Task<Json> getMyReports();
    // The same list, or the failure's text, so a screen tells a failed load
    // from an empty one.
    QCoro::Task<Result<Json>> loadMyReports();
    // One report record from a server report; null when one of its free texts
    // is not a text (that report is then left out).
    static Json reportRecord(const Json& serverReport);
    // None for a missing file; otherwise the server's map, or one built with
    // "success" false when the service could not be asked or failed.
    QCoro::Task<std::optional<Json>> identificarAudio(QString filePath);
    QCoro::Task<std::optional<Json>> identificarAudioBeta(QString filePath);
    // Whether the server took the found song (status 200).
    QCoro::Task<bool> recordFoundSong(const Json& payload, const QString& motivo, const SongPtr& song,
                                      const QString& origen, std::optional<double> score = std::nullopt);
    QCoro::Task<QList<FoundSongHistoryEntry>> getFoundSongsHistory();
    // ---- favourites ----------------------------------------------------------
    // Raw calls of the favourite-songs endpoints (no time-out, "no-cache"
    // headers); FavoritesService judges the replies.
    // With the digests of the answer already applied (HttpRequest::
    // pieceDigests), an unchanged answer is compared as it arrives, not kept.
    QCoro::Task<HttpResponse> favoritesSnapshot(QString userId, QByteArray expectedPieceDigests = {});
    QCoro::Task<HttpResponse> favoritesAdd(QString userId, qint64 songId);
    QCoro::Task<HttpResponse> favoritesRemove(QString userId, qint64 songId);

    VexaService(const VexaService&) = delete;
    VexaService& operator=(const VexaService&) = delete;

protected:
    VexaService();

private:
    // The input records travel to the coroutines behind shared pointers: a
    // by-value record parameter of a coroutine is destroyed twice by GCC 12.
    QCoro::Task<Result<std::optional<Json>>> _crearPlaylist(std::shared_ptr<const NewPlaylist> playlist);
    QCoro::Task<Result<bool>> _actualizarPlaylist(QString playlistId, QString userId,
                                                  std::shared_ptr<const PlaylistOptions> options);
    // The request is built before the first suspension, so the frame owns
    // everything it needs.
    QCoro::Task<HttpResponse> _sendRequest(HttpRequest request);
    void _addSessionHeader(HttpRequest& request) const;
    // The cached first-page call installed as artistSongsFirstPage; it holds
    // the instance weakly, so the instance does not keep itself alive.
    static std::function<QCoro::Task<Json>(qint64, int)> _cachedArtistFirstPage(std::weak_ptr<VexaService> service);
    QCoro::Task<bool> _postEventoReproduccion(QString path, QString songId, QString userId, double durationMs,
                                              QString motivo, double positionMs);
    QCoro::Task<bool> _postFoundSong(Json payload, QString motivo, QString songId, QString origen,
                                     std::optional<double> score);
    QCoro::Task<std::optional<Json>> _identificarAudioEndpoint(QString filePath, QString path);
    std::optional<QString> _userId;
    std::optional<QString> _username;
};

using VexaServicePtr = std::shared_ptr<VexaService>;
