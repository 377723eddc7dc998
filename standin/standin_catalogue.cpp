#include "standin_catalogue.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

Q_LOGGING_CATEGORY(lcCatalogue, "vexa.standin.catalogue")

namespace {

// Qt connection names are shared by the whole process, and adding a name again replaces the
// earlier connection. A new number for each catalogue keeps several of them apart.
QAtomicInteger<quint64> g_connectionCounter;

// Tables owned by the catalogue; reload() drops and refills exactly these.
const char* const kTables[] = {"playlist_songs", "playlists", "users",  "song_genres",
                               "song_artists",   "songs",     "genres", "albums", "artists"};

// The columns beside doc are copies of values inside it, so code that rewrites doc must rewrite
// them too. There are no foreign keys: playlist_songs may hold ids of songs that come from the
// extra lookup and have no row in songs.
const char* const kSchema[] = {
    "CREATE TABLE artists (id INTEGER PRIMARY KEY, nombre TEXT NOT NULL, doc TEXT NOT NULL)",
    "CREATE TABLE albums (id INTEGER PRIMARY KEY, titulo TEXT NOT NULL, artista_id INTEGER, doc TEXT NOT NULL)",
    "CREATE TABLE genres (id INTEGER PRIMARY KEY, nombre TEXT NOT NULL, nombre_folded TEXT NOT NULL, "
    "doc TEXT NOT NULL)",
    // busqueda: folded title and artist names, one per line, for searching.
    "CREATE TABLE songs (id INTEGER PRIMARY KEY, titulo TEXT NOT NULL, album TEXT NOT NULL, "
    "total_reproducciones INTEGER NOT NULL DEFAULT 0, media_file TEXT NOT NULL, busqueda TEXT NOT NULL, "
    "recipe TEXT NOT NULL DEFAULT '{}', doc TEXT NOT NULL)",
    "CREATE TABLE song_artists (song_id INTEGER NOT NULL, artist_id INTEGER NOT NULL, position INTEGER NOT NULL, "
    "PRIMARY KEY (song_id, artist_id))",
    "CREATE TABLE song_genres (song_id INTEGER NOT NULL, genre_folded TEXT NOT NULL, "
    "PRIMARY KEY (song_id, genre_folded))",
    "CREATE TABLE users (id INTEGER PRIMARY KEY, username_folded TEXT NOT NULL UNIQUE, "
    "email_folded TEXT NOT NULL UNIQUE, password TEXT NOT NULL, doc TEXT NOT NULL)",
    "CREATE TABLE playlists (id INTEGER PRIMARY KEY, usuario_id INTEGER NOT NULL, doc TEXT NOT NULL)",
    "CREATE TABLE playlist_songs (playlist_id INTEGER NOT NULL, song_id INTEGER NOT NULL, "
    "position INTEGER NOT NULL, PRIMARY KEY (playlist_id, song_id))",
};

QString dumpJson(const Json& j) {
    // Invalid UTF-8 is written as the replacement character. The default handler would throw from
    // dump() instead.
    return QString::fromStdString(j.dump(-1, ' ', false, Json::error_handler_t::replace));
}

std::optional<Json> parseJson(const QString& text) {
    // The last argument turns parse exceptions off, so bad text comes back as a discarded value
    // and becomes nullopt.
    Json j = Json::parse(text.toStdString(), nullptr, false);
    if (j.is_discarded())
        return std::nullopt;
    return j;
}

QString jsonString(const Json& j, const char* key) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_string())
        return QStringLiteral("");  // empty, not null: NOT NULL columns take it
    return QString::fromStdString(it->get<std::string>());
}

// Accepts JSON integers only: 3 is returned, while 3.0, "3" and a missing key give nullopt.
// Callers choose their own fallback, often 0.
std::optional<qint64> jsonInt(const Json& j, const char* key) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_number_integer())
        return std::nullopt;
    return it->get<qint64>();
}

// Returns j with "id" as its first key.
Json withIdFirst(const Json& j, qint64 id) {
    Json out = Json::object();
    out["id"] = id;
    for (auto it = j.begin(); it != j.end(); ++it) {
        // The id passed in wins over one already in the record. With id 4, {"nombre": "A", "id":
        // 9} becomes {"id": 4, "nombre": "A"}.
        if (it.key() != "id")
            out[it.key()] = it.value();
    }
    return out;
}

}  // namespace

// Failures are not thrown to the caller: they are logged and leave the catalogue not loaded.
StandinCatalogue::StandinCatalogue(const QString& dataDir, const QString& mediaDir)
    : m_dataDir(dataDir), m_mediaDir(mediaDir) {
    m_connectionName = QStringLiteral("vexa-standin-catalogue-%1").arg(++g_connectionCounter);
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    // The data lives exactly as long as this connection. Changes made through the catalogue never
    // reach the seed files.
    m_db.setDatabaseName(QStringLiteral(":memory:"));
    if (!m_db.open()) {
        fail(QStringLiteral("cannot open SQLite: %1").arg(m_db.lastError().text()));
        return;
    }
    reload();
}

// The order matters: removeDatabase() expects no open QSqlDatabase handle on the connection, so
// the member is closed and replaced by an empty one first.
StandinCatalogue::~StandinCatalogue() {
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
}

// Keeps only the latest message, and reload() clears it before it starts.
void StandinCatalogue::fail(const QString& message) {
    m_lastError = message;
    qCWarning(lcCatalogue).noquote() << message;
}

// For fixed statements without bound values. An error is logged and returned as false, and the
// caller decides whether to record it through fail().
bool StandinCatalogue::exec(const QString& sql) const {
    QSqlQuery q(m_db);
    if (!q.exec(sql)) {
        qCWarning(lcCatalogue).noquote() << "SQL failed:" << sql << q.lastError().text();
        return false;
    }
    return true;
}

// Dropping first lets the same code serve the first load and later reloads. It runs before
// reload() opens its transaction, so a failed seed rolls back to empty tables, not to the previous
// data.
bool StandinCatalogue::createSchema() {
    for (const char* t : kTables) {
        if (!exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(QLatin1String(t))))
            return false;
    }
    for (const char* s : kSchema) {
        if (!exec(QString::fromLatin1(s)))
            return false;
    }
    return true;
}

// Returns the tables to the seed state, discarding added users, playlists and play counts.
// Registered full-length audio and the two callbacks are members outside the database, so they
// survive.
bool StandinCatalogue::reload() {
    m_loaded = false;
    m_lastError.clear();
    if (!m_db.isOpen())
        return false;
    if (!createSchema()) {
        fail(QStringLiteral("cannot create the catalogue tables"));
        return false;
    }
    // One transaction makes the load all or nothing, and spares SQLite a separate commit for each
    // inserted row.
    m_db.transaction();
    bool ok = false;
    // loadSeed() reads required ids with at() and get(), which throw on a missing key or a wrong
    // type. Catching here turns such an exception into a rollback and a message.
    try {
        ok = loadSeed();
    } catch (const std::exception& e) {
        fail(QStringLiteral("bad seed data: %1").arg(QString::fromUtf8(e.what())));
        ok = false;
    }
    if (ok) {
        m_db.commit();
    } else {
        m_db.rollback();
    }
    m_loaded = ok;
    return ok;
}

std::optional<Json> StandinCatalogue::readJsonFile(const QString& name) {
    QFile f(QDir(m_dataDir).filePath(name));
    if (!f.open(QIODevice::ReadOnly)) {
        fail(QStringLiteral("cannot read seed file %1").arg(f.fileName()));
        return std::nullopt;
    }
    const QByteArray bytes = f.readAll();
    Json j = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    // loadSeed() walks each file as a list of records, so another top-level type is refused here.
    // An empty array is valid and leaves its table empty.
    if (j.is_discarded() || !j.is_array()) {
        fail(QStringLiteral("seed file %1 is not a JSON array").arg(f.fileName()));
        return std::nullopt;
    }
    return j;
}

namespace {

// Needs a query that is already prepared. Values are bound by position, so their order must follow
// the question marks in the SQL.
bool run(QSqlQuery& q, const QList<QVariant>& binds) {
    for (const QVariant& v : binds)
        q.addBindValue(v);
    if (!q.exec()) {
        qCWarning(lcCatalogue).noquote() << "SQL failed:" << q.lastQuery() << q.lastError().text();
        return false;
    }
    return true;
}

// Prepares and runs one statement of any kind; updates and deletes use it too. True means that the
// statement ran, not that a row changed: an ignored duplicate or an UPDATE matching no row also
// gives true.
bool insert(const QSqlDatabase& db, const QString& sql, const QList<QVariant>& binds) {
    QSqlQuery q(db);
    if (!q.prepare(sql)) {
        qCWarning(lcCatalogue).noquote() << "SQL prepare failed:" << sql << q.lastError().text();
        return false;
    }
    return run(q, binds);
}

}  // namespace

bool StandinCatalogue::loadSeed() {
    // Stop at the first unreadable file so that lastError() names it.
    std::optional<Json> artists, albums, genres, songs, users, playlists;
    if (!(artists = readJsonFile(QStringLiteral("artists.json"))) ||
        !(albums = readJsonFile(QStringLiteral("albums.json"))) ||
        !(genres = readJsonFile(QStringLiteral("genres.json"))) ||
        !(songs = readJsonFile(QStringLiteral("songs.json"))) ||
        !(users = readJsonFile(QStringLiteral("users.json"))) ||
        !(playlists = readJsonFile(QStringLiteral("playlists.json"))))
        return false;

    // A record without "id" throws and stops the load, while a missing name is stored as an empty
    // string.
    for (const Json& a : *artists) {
        if (!insert(m_db, QStringLiteral("INSERT INTO artists (id, nombre, doc) VALUES (?, ?, ?)"),
                    {a.at("id").get<qint64>(), jsonString(a, "nombre"), dumpJson(a)}))
            return false;
    }
    for (const Json& a : *albums) {
        // Stays an invalid QVariant when the album names no artist with an integer id. It is then
        // bound as NULL, which albumsByArtist() never matches.
        QVariant artistId;
        if (auto it = a.find("artista"); it != a.end() && it->is_object())
            if (auto id = jsonInt(*it, "id"))
                artistId = *id;
        if (!insert(m_db, QStringLiteral("INSERT INTO albums (id, titulo, artista_id, doc) VALUES (?, ?, ?, ?)"),
                    {a.at("id").get<qint64>(), jsonString(a, "titulo"), artistId, dumpJson(a)}))
            return false;
    }
    for (const Json& g : *genres) {
        const QString name = jsonString(g, "nombre");
        if (!insert(m_db, QStringLiteral("INSERT INTO genres (id, nombre, nombre_folded, doc) VALUES (?, ?, ?, ?)"),
                    {g.at("id").get<qint64>(), name, foldForSearch(name), dumpJson(g)}))
            return false;
    }
    // Taken by value because the loop removes private keys and may change the duration and size
    // before the record is stored.
    for (Json s : *songs) {
        const qint64 id = s.at("id").get<qint64>();
        // "_clip" names the file under media/clips that plays for this song; it
        // is ours, not part of the record the service returns.
        QString clip = jsonString(s, "_clip");
        s.erase("_clip");
        // "_cancion" is the recipe of the song's full-length audio, ours too.
        const Json recipe = s.contains("_cancion") ? s["_cancion"] : Json::object();
        s.erase("_cancion");
        // Registered full-length audio takes the place of the clip, and the record then reports
        // that audio's duration and size. This happens only while seeding, so a later
        // setFullLength() changes the record and the media path at the next reload().
        if (const auto full = m_fullLength.find(id); full != m_fullLength.end()) {
            clip = full->path;
            s["duracion"] = full->durationMs;
            s["tamano_bytes"] = full->bytes;
        }
        // Title and artist names are joined by line breaks so that a match cannot run from one
        // into the next: title "Sol" by "Ana" is not found by "solana".
        QStringList searchable{foldForSearch(jsonString(s, "titulo"))};
        if (auto it = s.find("artistas"); it != s.end() && it->is_array()) {
            int position = 0;
            for (const Json& a : *it) {
                searchable << foldForSearch(jsonString(a, "nombre"));
                // An artist without an integer id can still be found by name but gets no link row.
                // An artist listed twice keeps the first position.
                if (auto artistId = jsonInt(a, "id")) {
                    if (!insert(m_db,
                                QStringLiteral("INSERT OR IGNORE INTO song_artists (song_id, artist_id, position) "
                                               "VALUES (?, ?, ?)"),
                                {id, *artistId, position++}))
                        return false;
                }
            }
        }
        if (auto it = s.find("generos"); it != s.end() && it->is_array()) {
            for (const Json& g : *it) {
                // Songs are linked to genres by folded name, not by id, so songsByGenre() must
                // fold its argument in the same way.
                if (!insert(m_db,
                            QStringLiteral("INSERT OR IGNORE INTO song_genres (song_id, genre_folded) VALUES (?, ?)"),
                            {id, foldForSearch(jsonString(g, "nombre"))}))
                    return false;
            }
        }
        // The record is dumped last, after the private keys are gone and the full-length values
        // are in. The recipe goes into its own column and never appears in doc.
        if (!insert(m_db,
                    QStringLiteral("INSERT INTO songs (id, titulo, album, total_reproducciones, media_file, busqueda, "
                                   "recipe, doc) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                    {id, jsonString(s, "titulo"), jsonString(s, "album"), jsonInt(s, "total_reproducciones").value_or(0),
                     clip, searchable.join(QLatin1Char('\n')), dumpJson(recipe), dumpJson(s)}))
            return false;
    }
    for (const Json& u : *users) {
        const QString username = jsonString(u, "username");
        const QString email = jsonString(u, "email");
        // Login names ignore case but keep accents, unlike search text. The columns are UNIQUE, so
        // two seed users whose names differ only in case make the whole load fail. A missing email
        // is stored as empty, so two users without one collide as well.
        if (!insert(m_db,
                    QStringLiteral("INSERT INTO users (id, username_folded, email_folded, password, doc) "
                                   "VALUES (?, ?, ?, ?, ?)"),
                    {u.at("id").get<qint64>(), username.toCaseFolded(), email.toCaseFolded(),
                     jsonString(u, "password"), dumpJson(u)}))
            return false;
    }
    for (const Json& p : *playlists) {
        const qint64 id = p.at("id").get<qint64>();
        if (!insert(m_db, QStringLiteral("INSERT INTO playlists (id, usuario_id, doc) VALUES (?, ?, ?)"),
                    {id, jsonInt(p, "usuario_id").value_or(0), dumpJson(p)}))
            return false;
        QList<qint64> ids;
        if (auto it = p.find("canciones"); it != p.end() && it->is_array())
            for (const Json& sid : *it)
                ids << sid.get<qint64>();
        if (!setPlaylistSongs(id, ids))
            return false;
    }
    return true;
}

// Decomposition splits an accented letter into its base and a combining mark, and the marks are
// then dropped: "Canción" becomes "cancion" and "Ñ" becomes "n". Stored text and search text must
// both pass through here, because SQL compares them exactly.
QString StandinCatalogue::foldForSearch(const QString& s) {
    const QString decomposed = s.normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    for (QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing)
            out.append(c);
    }
    return out.toCaseFolded();
}

// The SQL must select doc as its first column. A failed query gives the same empty list as one
// without matches, and a row whose text does not parse is skipped.
QList<Json> StandinCatalogue::jsonRows(const QString& sql, const QList<QVariant>& binds) const {
    QList<Json> out;
    QSqlQuery q(m_db);
    if (!q.prepare(sql) || !run(q, binds))
        return out;
    while (q.next()) {
        if (auto j = parseJson(q.value(0).toString()))
            out << std::move(*j);
    }
    return out;
}

std::optional<Json> StandinCatalogue::jsonRow(const QString& sql, const QList<QVariant>& binds) const {
    QList<Json> rows = jsonRows(sql, binds);
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

// Returns one more than the highest id in use: 1 for an empty table, or -1 when the query fails.
// Deleting the row with the highest id makes that id available again.
qint64 StandinCatalogue::nextId(const QString& table) const {
    // `table` is always one of our own literal table names, never request data.
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("SELECT COALESCE(MAX(id), 0) + 1 FROM %1").arg(table)) || !q.next())
        return -1;
    return q.value(0).toLongLong();
}

// ---- songs ----------------------------------------------------------------

QList<Json> StandinCatalogue::songs(int offset, int limit) const {
    // SQLite reads LIMIT -1 as no limit, so a negative limit returns the remaining songs. A
    // negative offset starts at the first one. The fixed order by id keeps pages consistent.
    return jsonRows(QStringLiteral("SELECT doc FROM songs ORDER BY id LIMIT ? OFFSET ?"),
                    {limit < 0 ? -1 : limit, qMax(0, offset)});
}

// Counts the rows of the table only; songs from the extra lookup are not included.
int StandinCatalogue::songCount() const {
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM songs")) || !q.next())
        return 0;
    return q.value(0).toInt();
}

// A stored song wins over an extra one with the same id. The extra lookup is consulted only here,
// so extra songs can be fetched by id but do not appear in lists, searches or counts.
std::optional<Json> StandinCatalogue::song(qint64 id) const {
    if (auto s = jsonRow(QStringLiteral("SELECT doc FROM songs WHERE id = ?"), {id}))
        return s;
    return m_extraSongs ? m_extraSongs(id) : std::nullopt;
}

void StandinCatalogue::setExtraSongs(std::function<std::optional<Json>(qint64)> lookup) {
    m_extraSongs = std::move(lookup);
}

void StandinCatalogue::setFavouritesSource(std::function<QList<qint64>(const QString&)> source) {
    m_favourites = std::move(source);
}

QList<qint64> StandinCatalogue::favouriteSongIds(const QString& userId) const {
    return m_favourites ? m_favourites(userId) : QList<qint64>();
}

// Replaces earlier audio for the same song. fullLength() sees it at once, while the song's record
// and media path follow at the next reload().
void StandinCatalogue::setFullLength(qint64 songId, FullLength audio) {
    m_fullLength.insert(songId, std::move(audio));
}

std::optional<StandinCatalogue::FullLength> StandinCatalogue::fullLength(qint64 songId) const {
    const auto it = m_fullLength.find(songId);
    if (it == m_fullLength.end())
        return std::nullopt;
    return *it;
}

// An unknown song, a failed query and a song without a recipe all give an empty object, so the
// caller cannot tell them apart.
Json StandinCatalogue::songRecipe(qint64 songId) const {
    QSqlQuery q(m_db);
    if (!q.prepare(QStringLiteral("SELECT recipe FROM songs WHERE id = ?")) || !run(q, {songId}) || !q.next())
        return Json::object();
    return parseJson(q.value(0).toString()).value_or(Json::object());
}

// Keeps the order and repeats of the given ids and leaves out unknown ones, so the result can be
// shorter than the input. Going through song() brings in extra songs too.
QList<Json> StandinCatalogue::songsByIds(const QList<qint64>& ids) const {
    QList<Json> out;
    for (qint64 id : ids) {
        if (auto s = song(id))
            out << std::move(*s);
    }
    return out;
}

QList<Json> StandinCatalogue::songsByArtist(qint64 artistId) const {
    return jsonRows(QStringLiteral("SELECT s.doc FROM songs s JOIN song_artists a ON a.song_id = s.id "
                                   "WHERE a.artist_id = ? ORDER BY s.id"),
                    {artistId});
}

QList<Json> StandinCatalogue::songsByAlbum(qint64 albumId) const {
    // A song record names its album by title, so the join compares titles. The match is exact,
    // including case and accents.
    return jsonRows(QStringLiteral("SELECT s.doc FROM songs s JOIN albums a ON a.titulo = s.album "
                                   "WHERE a.id = ? ORDER BY s.id"),
                    {albumId});
}

QList<Json> StandinCatalogue::songsByGenre(const QString& genre) const {
    return jsonRows(QStringLiteral("SELECT s.doc FROM songs s JOIN song_genres g ON g.song_id = s.id "
                                   "WHERE g.genre_folded = ? ORDER BY s.id"),
                    {foldForSearch(genre)});
}

QList<Json> StandinCatalogue::mostPlayedSongs(int limit) const {
    // Sorts by the copied column, not by the value inside doc, which is why incrementPlayCount()
    // writes both. Songs with equal counts are ordered by id.
    return jsonRows(QStringLiteral("SELECT doc FROM songs ORDER BY total_reproducciones DESC, id LIMIT ?"),
                    {limit < 0 ? -1 : limit});
}

StandinCatalogue::Page StandinCatalogue::searchSongs(const QString& text, int offset, int limit) const {
    Page page;
    const QString needle = foldForSearch(text.trimmed());
    // Blank text gives an empty page with a total of 0 instead of matching everything.
    if (needle.isEmpty())
        return page;
    QSqlQuery q(m_db);
    // instr() takes the text literally, so % and _ are not wildcards as they would be with LIKE.
    // The total ignores paging: with 45 matches, offset 40 and limit 20, the total is 45 and the
    // page has 5 items.
    if (q.prepare(QStringLiteral("SELECT COUNT(*) FROM songs WHERE instr(busqueda, ?) > 0")) && run(q, {needle}) &&
        q.next())
        page.total = q.value(0).toInt();
    page.items = jsonRows(QStringLiteral("SELECT doc FROM songs WHERE instr(busqueda, ?) > 0 ORDER BY id "
                                         "LIMIT ? OFFSET ?"),
                          {needle, limit < 0 ? -1 : limit, qMax(0, offset)});
    return page;
}

// Returns the new count, or -1 for an unknown song or a failed write. A record without an integer
// count starts from 0, so its first play gives 1.
qint64 StandinCatalogue::incrementPlayCount(qint64 songId) {
    auto s = song(songId);
    if (!s)
        return -1;
    const qint64 count = jsonInt(*s, "total_reproducciones").value_or(0) + 1;
    (*s)["total_reproducciones"] = count;
    // One statement changes the column and the record together, so the ranking and the count that
    // clients read stay equal.
    if (!insert(m_db, QStringLiteral("UPDATE songs SET total_reproducciones = ?, doc = ? WHERE id = ?"),
                {count, dumpJson(*s), songId}))
        return -1;
    return count;
}

// Builds the path without checking that the file exists. The result is empty for a song without a
// row, which includes extra songs, and for a row that names no file.
QString StandinCatalogue::songMediaPath(qint64 songId) const {
    QSqlQuery q(m_db);
    if (!q.prepare(QStringLiteral("SELECT media_file FROM songs WHERE id = ?")) || !run(q, {songId}) || !q.next())
        return {};
    const QString file = q.value(0).toString();
    if (file.isEmpty())
        return {};
    if (QDir::isAbsolutePath(file))  // full-length audio in the cache
        return file;
    return QDir(m_mediaDir).filePath(QStringLiteral("clips/") + file);
}

QString StandinCatalogue::songMediaExtension(qint64 songId) const {
    const QString path = songMediaPath(songId);
    // suffix() takes what follows the last dot, without the dot: "Tema.MP3" gives "mp3".
    return path.isEmpty() ? QString() : QFileInfo(path).suffix().toLower();
}

// ---- artists, albums, genres ----------------------------------------------

QList<Json> StandinCatalogue::artists() const {
    return jsonRows(QStringLiteral("SELECT doc FROM artists ORDER BY id"));
}

std::optional<Json> StandinCatalogue::artist(qint64 id) const {
    return jsonRow(QStringLiteral("SELECT doc FROM artists WHERE id = ?"), {id});
}

QList<Json> StandinCatalogue::albums() const {
    return jsonRows(QStringLiteral("SELECT doc FROM albums ORDER BY id"));
}

std::optional<Json> StandinCatalogue::album(qint64 id) const {
    return jsonRow(QStringLiteral("SELECT doc FROM albums WHERE id = ?"), {id});
}

QList<Json> StandinCatalogue::albumsByArtist(qint64 artistId) const {
    return jsonRows(QStringLiteral("SELECT doc FROM albums WHERE artista_id = ? ORDER BY id"), {artistId});
}

QList<Json> StandinCatalogue::genres() const {
    return jsonRows(QStringLiteral("SELECT doc FROM genres ORDER BY id"));
}

std::optional<Json> StandinCatalogue::genre(qint64 id) const {
    return jsonRow(QStringLiteral("SELECT doc FROM genres WHERE id = ?"), {id});
}

// ---- users ----------------------------------------------------------------

QList<Json> StandinCatalogue::users() const {
    return jsonRows(QStringLiteral("SELECT doc FROM users ORDER BY id"));
}

std::optional<Json> StandinCatalogue::userById(qint64 id) const {
    return jsonRow(QStringLiteral("SELECT doc FROM users WHERE id = ?"), {id});
}

// Folds the name just as loadSeed(), addUser() and updateUser() do when storing it. "PEDRO"
// therefore finds "pedro", but accents must match.
std::optional<Json> StandinCatalogue::userByUsername(const QString& username) const {
    return jsonRow(QStringLiteral("SELECT doc FROM users WHERE username_folded = ?"), {username.toCaseFolded()});
}

std::optional<Json> StandinCatalogue::userByEmail(const QString& email) const {
    return jsonRow(QStringLiteral("SELECT doc FROM users WHERE email_folded = ?"), {email.toCaseFolded()});
}

// The username is tried first, so when the text is one user's name and another's email, the first
// user is returned.
std::optional<Json> StandinCatalogue::userByLogin(const QString& usernameOrEmail) const {
    if (auto u = userByUsername(usernameOrEmail))
        return u;
    return userByEmail(usernameOrEmail);
}

// The password must match exactly, case included. An unknown login and a wrong password both give
// nullopt. The returned record still contains the password; publicUser() makes a copy without it.
std::optional<Json> StandinCatalogue::checkCredentials(const QString& usernameOrEmail, const QString& password) const {
    auto u = userByLogin(usernameOrEmail);
    if (!u || jsonString(*u, "password") != password)
        return std::nullopt;
    return u;
}

qint64 StandinCatalogue::addUser(Json user) {
    if (!user.is_object())
        return -1;
    const QString username = jsonString(user, "username");
    const QString email = jsonString(user, "email");
    // Both names are required and must be free, ignoring case. Checking first gives a plain -1
    // rather than an SQL error from the UNIQUE columns.
    if (username.isEmpty() || email.isEmpty() || userByUsername(username) || userByEmail(email))
        return -1;
    // A requested id is kept only when it is positive and unused. Asking for 2 when it is taken
    // and the highest id is 6 gives 7.
    qint64 id = jsonInt(user, "id").value_or(0);
    if (id <= 0 || userById(id))
        id = nextId(QStringLiteral("users"));
    user = withIdFirst(user, id);
    if (!insert(m_db,
                QStringLiteral("INSERT INTO users (id, username_folded, email_folded, password, doc) "
                               "VALUES (?, ?, ?, ?, ?)"),
                {id, username.toCaseFolded(), email.toCaseFolded(), jsonString(user, "password"), dumpJson(user)}))
        return -1;
    return id;
}

// Replaces the whole record rather than merging, so callers must pass the fields they want to
// keep. Taking another user's name or email breaks a UNIQUE column, which returns false and leaves
// the row unchanged.
bool StandinCatalogue::updateUser(qint64 id, Json user) {
    if (!user.is_object() || !userById(id))
        return false;
    user = withIdFirst(user, id);
    return insert(m_db,
                  QStringLiteral("UPDATE users SET username_folded = ?, email_folded = ?, password = ?, doc = ? "
                                 "WHERE id = ?"),
                  {jsonString(user, "username").toCaseFolded(), jsonString(user, "email").toCaseFolded(),
                   jsonString(user, "password"), dumpJson(user), id});
}

// Works on its own copy, so the caller's record keeps its password. An existing "correo" is not
// overwritten.
Json StandinCatalogue::publicUser(Json user) {
    if (user.is_object()) {
        user.erase("password");
        // The account's mail as the client keeps it ("usuario_correo").
        if (!user.contains("correo") && user.contains("email")) user["correo"] = user["email"];
    }
    return user;
}

// ---- playlists ------------------------------------------------------------

Json StandinCatalogue::withPlaylistSongs(Json playlist, qint64 id) const {
    // The stored record may hold an old song list, because adding or removing a song writes only
    // playlist_songs. The list is therefore rebuilt from that table on each read.
    Json ids = Json::array();
    for (qint64 s : playlistSongIds(id))
        ids.push_back(s);
    playlist["canciones"] = std::move(ids);  // keeps the key's place when present
    // Every playlist names who may add songs; one stored without it follows
    // its collaborative flag.
    if (!playlist.contains("colaboracion_modo")) {
        // Only a boolean true gives "publica"; false, a missing flag or another type gives
        // "ninguna". The mode is added to the returned copy and is not saved here.
        const auto flag = playlist.find("colaborativa");
        const bool collaborative = flag != playlist.end() && flag->is_boolean() && flag->get<bool>();
        playlist["colaboracion_modo"] = collaborative ? "publica" : "ninguna";
    }
    return playlist;
}

// The SQL must select id and then doc, in that order: the id finds the songs and the doc is the
// record to complete.
QList<Json> StandinCatalogue::playlistRows(const QString& sql, const QList<QVariant>& binds) const {
    QList<Json> out;
    QSqlQuery q(m_db);
    if (!q.prepare(sql) || !run(q, binds))
        return out;
    while (q.next()) {
        if (auto j = parseJson(q.value(1).toString()))
            out << withPlaylistSongs(std::move(*j), q.value(0).toLongLong());
    }
    return out;
}

QList<Json> StandinCatalogue::playlists() const {
    return playlistRows(QStringLiteral("SELECT id, doc FROM playlists ORDER BY id"));
}

QList<Json> StandinCatalogue::playlistsOfUser(qint64 userId) const {
    return playlistRows(QStringLiteral("SELECT id, doc FROM playlists WHERE usuario_id = ? ORDER BY id"), {userId});
}

std::optional<Json> StandinCatalogue::playlist(qint64 id) const {
    QList<Json> rows = playlistRows(QStringLiteral("SELECT id, doc FROM playlists WHERE id = ?"), {id});
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

QList<qint64> StandinCatalogue::playlistSongIds(qint64 playlistId) const {
    QList<qint64> out;
    QSqlQuery q(m_db);
    // Positions only give the order and may have gaps, since an ignored duplicate uses up a
    // number.
    if (!q.prepare(QStringLiteral("SELECT song_id FROM playlist_songs WHERE playlist_id = ? ORDER BY position")) ||
        !run(q, {playlistId}))
        return out;
    while (q.next())
        out << q.value(0).toLongLong();
    return out;
}

// Replaces the complete list and numbers it from 0. A repeated song keeps its first place: [5, 7,
// 5] stores 5 at position 0 and 7 at 1. Song ids are not checked here.
bool StandinCatalogue::setPlaylistSongs(qint64 playlistId, const QList<qint64>& songIds) {
    if (!insert(m_db, QStringLiteral("DELETE FROM playlist_songs WHERE playlist_id = ?"), {playlistId}))
        return false;
    int position = 0;
    for (qint64 s : songIds) {
        if (!insert(m_db,
                    QStringLiteral("INSERT OR IGNORE INTO playlist_songs (playlist_id, song_id, position) "
                                   "VALUES (?, ?, ?)"),
                    {playlistId, s, position++}))
            return false;
    }
    return true;
}

qint64 StandinCatalogue::createPlaylist(Json playlist) {
    if (!playlist.is_object())
        return -1;
    qint64 id = jsonInt(playlist, "id").value_or(0);
    // The parameter hides the method of the same name, hence this->. A taken or non-positive id is
    // replaced by the next one.
    if (id <= 0 || this->playlist(id))
        id = nextId(QStringLiteral("playlists"));
    playlist = withIdFirst(playlist, id);
    QList<qint64> songIds;
    if (auto it = playlist.find("canciones"); it != playlist.end() && it->is_array()) {
        // Items that are not integers are skipped without an error. A playlist sent without a list
        // gets an empty one, so its stored record still has the key.
        for (const Json& s : *it)
            if (s.is_number_integer())
                songIds << s.get<qint64>();
    } else {
        playlist["canciones"] = Json::array();
    }
    if (!insert(m_db, QStringLiteral("INSERT INTO playlists (id, usuario_id, doc) VALUES (?, ?, ?)"),
                {id, jsonInt(playlist, "usuario_id").value_or(0), dumpJson(playlist)}) ||
        !setPlaylistSongs(id, songIds))
        return -1;
    return id;
}

// The record is replaced as a whole, but membership changes only when "canciones" is an array: an
// empty array clears the playlist, and leaving the key out keeps its songs.
bool StandinCatalogue::updatePlaylist(qint64 id, Json playlist) {
    if (!playlist.is_object() || !this->playlist(id))
        return false;
    playlist = withIdFirst(playlist, id);
    if (auto it = playlist.find("canciones"); it != playlist.end() && it->is_array()) {
        QList<qint64> songIds;
        for (const Json& s : *it)
            if (s.is_number_integer())
                songIds << s.get<qint64>();
        if (!setPlaylistSongs(id, songIds))
            return false;
    }
    return insert(m_db, QStringLiteral("UPDATE playlists SET usuario_id = ?, doc = ? WHERE id = ?"),
                  {jsonInt(playlist, "usuario_id").value_or(0), dumpJson(playlist), id});
}

bool StandinCatalogue::deletePlaylist(qint64 id) {
    if (!playlist(id))
        return false;
    // The schema has no cascade, so the song rows are deleted explicitly. They go first, and if
    // that fails the playlist row is kept.
    return insert(m_db, QStringLiteral("DELETE FROM playlist_songs WHERE playlist_id = ?"), {id}) &&
           insert(m_db, QStringLiteral("DELETE FROM playlists WHERE id = ?"), {id});
}

bool StandinCatalogue::addSongToPlaylist(qint64 playlistId, qint64 songId) {
    // song() also knows extra songs, so they can be added although they have no row in songs.
    if (!playlist(playlistId) || !song(songId))
        return false;
    QList<qint64> ids = playlistSongIds(playlistId);
    // A song already in the list gives false and keeps its place. New songs go to the end.
    if (ids.contains(songId))
        return false;
    ids << songId;
    return setPlaylistSongs(playlistId, ids);
}

bool StandinCatalogue::removeSongFromPlaylist(qint64 playlistId, qint64 songId) {
    // An unknown playlist has an empty list, so it returns false below without a separate check.
    // Removing one occurrence is enough because the primary key allows a song only once per
    // playlist.
    QList<qint64> ids = playlistSongIds(playlistId);
    if (!ids.removeOne(songId))
        return false;
    // Rewriting the list closes the gap: removing 8 from [4, 8, 9] leaves 4 at position 0 and 9 at
    // 1.
    return setPlaylistSongs(playlistId, ids);
}
