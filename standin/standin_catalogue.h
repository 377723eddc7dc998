// The stand-in's catalogue: songs, artists, albums, genres, users and
// playlists, loaded from the JSON seed files into a private in-memory SQLite
// database. Each row keeps the record's JSON text as it appears in the seed, so
// the API answers with the same keys in the same order as the real service.
#pragma once

#include <QVariant>  // before QList: some compilers need it complete there
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>

using Json = nlohmann::ordered_json;

class StandinCatalogue {
public:
    StandinCatalogue(const QString& dataDir, const QString& mediaDir);
    ~StandinCatalogue();
    StandinCatalogue(const StandinCatalogue&) = delete;
    StandinCatalogue& operator=(const StandinCatalogue&) = delete;

    // (Re)creates the tables and loads the seed. Returns false (and logs a
    // warning) when a seed file is missing or malformed.
    bool reload();
    bool isLoaded() const { return m_loaded; }
    QString lastError() const { return m_lastError; }
    QString dataDir() const { return m_dataDir; }
    QString mediaDir() const { return m_mediaDir; }
    // For route families that need tables of their own. Bind every value.
    QSqlDatabase database() const { return m_db; }

    struct Page {
        QList<Json> items;
        int total = 0;  // matches before offset/limit
    };

    // Songs, ordered by id unless stated otherwise. limit < 0 means no limit.
    QList<Json> songs(int offset = 0, int limit = -1) const;
    int songCount() const;
    std::optional<Json> song(qint64 id) const;
    QList<Json> songsByIds(const QList<qint64>& ids) const;  // in the given order; unknown ids skipped
    QList<Json> songsByArtist(qint64 artistId) const;
    QList<Json> songsByAlbum(qint64 albumId) const;
    QList<Json> songsByGenre(const QString& genre) const;  // genre name, case-insensitive
    QList<Json> mostPlayedSongs(int limit) const;           // by total_reproducciones, then id
    // Songs whose title or an artist's name contains `text`, ignoring case and
    // accents ("cancion" finds "Canción"). Empty text matches nothing.
    Page searchSongs(const QString& text, int offset, int limit) const;
    // Adds one to total_reproducciones; returns the new count, or -1 for an unknown song.
    qint64 incrementPlayCount(qint64 songId);
    // Absolute path of the audio file that serves this song ("" when unknown).
    QString songMediaPath(qint64 songId) const;
    // Extension of that file without the dot ("mp3", "ogg"); "" when unknown.
    QString songMediaExtension(qint64 songId) const;

    // A song's full-length audio, made from its "_cancion" recipe (see
    // standin_song_synth.h): once set, the song plays that file and its
    // record declares the file's `duracion` and `tamano_bytes`. Kept across
    // reload(); without it a song plays its short clip.
    struct FullLength {
        QString path;
        qint64 bytes = 0;
        int durationMs = 0;
    };
    void setFullLength(qint64 songId, FullLength audio);
    std::optional<FullLength> fullLength(qint64 songId) const;
    // The song's "_cancion" recipe as the seed gives it (an empty object when none).
    Json songRecipe(qint64 songId) const;
    // Songs that live outside the seed (made for a fixture) but are looked
    // up by id like any other: `song(id)` and what builds on it (playlists,
    // shares) ask this when the seed has no such song. Not listed, searched
    // or counted. Kept across reload().
    void setExtraSongs(std::function<std::optional<Json>(qint64)> lookup);
    // The ids of the songs a user has favourited, in the order added, as the
    // favourites routes hold them; a profile lists and counts these. Empty
    // until the favourites routes set their source.
    void setFavouritesSource(std::function<QList<qint64>(const QString&)> source);
    QList<qint64> favouriteSongIds(const QString& userId) const;

    QList<Json> artists() const;
    std::optional<Json> artist(qint64 id) const;
    QList<Json> albums() const;
    std::optional<Json> album(qint64 id) const;
    QList<Json> albumsByArtist(qint64 artistId) const;
    QList<Json> genres() const;
    std::optional<Json> genre(qint64 id) const;

    // Users, including their (test) password. Look-ups by name or e-mail
    // ignore case.
    QList<Json> users() const;
    std::optional<Json> userById(qint64 id) const;
    std::optional<Json> userByUsername(const QString& username) const;
    std::optional<Json> userByEmail(const QString& email) const;
    std::optional<Json> userByLogin(const QString& usernameOrEmail) const;
    // The user when login (username or e-mail) and password match.
    std::optional<Json> checkCredentials(const QString& usernameOrEmail, const QString& password) const;
    // Adds a user ("username" and "email" required; "id" assigned when absent).
    // Returns the id, or -1 when the username or e-mail is taken or missing.
    qint64 addUser(Json user);
    // Replaces the stored record (the id is kept). False for an unknown user.
    bool updateUser(qint64 id, Json user);
    // A copy without the password, for answers about a user.
    static Json publicUser(Json user);

    // Playlists. The record's "canciones" key lists its song ids in order and
    // always reflects the current contents.
    QList<Json> playlists() const;
    QList<Json> playlistsOfUser(qint64 userId) const;
    std::optional<Json> playlist(qint64 id) const;
    QList<qint64> playlistSongIds(qint64 playlistId) const;
    // "nombre" and "usuario_id" expected; "id" assigned when absent. Returns the id or -1.
    qint64 createPlaylist(Json playlist);
    bool updatePlaylist(qint64 id, Json playlist);  // replaces the record; songs kept unless "canciones" given
    bool deletePlaylist(qint64 id);
    bool addSongToPlaylist(qint64 playlistId, qint64 songId);  // appended; false when unknown or already there
    bool removeSongFromPlaylist(qint64 playlistId, qint64 songId);

    // Lower-cased, accent-free form used for matching text.
    static QString foldForSearch(const QString& s);

private:
    bool exec(const QString& sql) const;
    bool createSchema();
    bool loadSeed();
    std::optional<Json> readJsonFile(const QString& name);
    QList<Json> jsonRows(const QString& sql, const QList<QVariant>& binds = {}) const;
    std::optional<Json> jsonRow(const QString& sql, const QList<QVariant>& binds = {}) const;
    Json withPlaylistSongs(Json playlist, qint64 id) const;
    QList<Json> playlistRows(const QString& sql, const QList<QVariant>& binds = {}) const;
    bool setPlaylistSongs(qint64 playlistId, const QList<qint64>& songIds);
    qint64 nextId(const QString& table) const;
    void fail(const QString& message);

    QString m_dataDir;
    QString m_mediaDir;
    QString m_connectionName;
    QSqlDatabase m_db;
    bool m_loaded = false;
    QString m_lastError;
    QHash<qint64, FullLength> m_fullLength;
    std::function<std::optional<Json>(qint64)> m_extraSongs;
    std::function<QList<qint64>(const QString&)> m_favourites;
};
