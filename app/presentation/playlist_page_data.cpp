/*
 * Keeps one playlist page's state in step with the playlist map it shares with its opener, and
 * carries out the page's actions against the server and the disk. Songs and flags are derived from
 * the map by hydrateFromPlaylist and readFlags, while the actions write accepted results back into
 * the map so that other holders see them. After a change, changed() asks the page to redraw and
 * playlistChanged() tells other screens. Downloads and reordering hold their own pointer to the
 * map, so their offline copy can be written after the page has closed.
 */
#include "presentation/playlist_page_data.h"
#include "servicios/playlist_cover_upload.h"
#include "platform/user_notices.h"
#include "platform/whole_file.h"

#include "platform/clock.h"
#include "platform/detach.h"
#include "platform/logging.h"
#include "services/download_service.h"
#include "services/offline_playlist_copy.h"
#include "servicios/vexa_json_helpers.h"
#include "servicios/vexa_services.h"
#include "utils/app_directories.h"
#include "utils/playlist_map.h"
#include "utils/web_download_gate.h"

#include <QFileInfo>
#include <QPointer>
#include <QUrl>
#include <QUrlQuery>

namespace {
// The pointer leads into the map and is valid only until that list is replaced. An array under
// "canciones" wins even when it is empty; "songs" is read only when the first key is missing or
// holds something else.
const Json* songsList(const Json& map) {
    if (!map.is_object()) return nullptr;
    if (map.contains("canciones") && map["canciones"].is_array()) return &map["canciones"];
    if (map.contains("songs") && map["songs"].is_array()) return &map["songs"];
    return nullptr;
}

QString idTextOf(const Json& map) {
    const Json* v = map.is_object() ? json::present(map, "id") : nullptr;
    return v ? json::text(*v) : QString();
}

// A failed path lookup, a missing file and a directory all give nullopt, so a path returned here
// named a regular file at the time of the check.
std::optional<QString> existingFile(const Result<QString>& path) {
    if (path && QFileInfo(path.value()).isFile()) return path.value();
    return std::nullopt;
}

// The explicit null matters when an entry is rewritten, because it replaces a path left from a
// file that is gone.
Json pathOrNull(const std::optional<QString>& path) { return path ? Json(toStd(*path)) : Json(nullptr); }

// Fractions are cut off, so 3.7 gives 3. The map's type is not checked here; loadReaction makes
// sure of an object first.
int intOr0(const Json& map, const char* key) {
    const Json* v = json::present(map, key);
    if (!v) return 0;
    if (const auto r = json::toReal(*v)) return int(*r);
    return 0;
}
}  // namespace

// From here on m_playlist is never null and holds an object, which the readers below rely on. A
// map of another type is replaced in place, so the opener sees the empty object too. Nothing is
// loaded before open().
PlaylistPageData::PlaylistPageData(std::shared_ptr<Json> playlist, QString userId, QObject* parent)
    : QObject(parent),
      m_playlist(playlist ? std::move(playlist) : std::make_shared<Json>(Json::object())),
      m_userId(std::move(userId)) {
    if (!m_playlist->is_object()) *m_playlist = Json::object();
}

void PlaylistPageData::open() {
    // Must come first: loadSongsIfNeeded decides by m_songs whether a request is needed.
    hydrateFromPlaylist();
    if (const auto id = integerId(*m_playlist)) {
        auto api = VexaService::create();
        // The client and id are passed as parameters, not captured, because a coroutine keeps its
        // parameters in its own frame while captures would die with the temporary lambda. It uses
        // nothing of this object, so it needs no guard.
        detach([](VexaServicePtr api, QString id) -> QCoro::Task<void> {
            co_await api->registrarReproduccionPlaylist(id);
        }(api, QString::number(*id)));
    }
    // Hydrating looks up files only for songs without an audio path; this pass checks every song
    // again and clears paths whose file no longer exists.
    detach(checkDownloadedSongs());
    detach(loadReaction());
    detach(loadSongsIfNeeded());
}

void PlaylistPageData::setPlaylist(std::shared_ptr<Json> playlist) {
    if (!playlist) return;
    // Read before the swap, since the new map may replace the last reference to the old one. A map
    // with the same id is adopted without rebuilding the songs or flags and without a signal.
    const QString before = idTextOf(*m_playlist);
    m_playlist = std::move(playlist);
    if (!m_playlist->is_object()) *m_playlist = Json::object();
    if (idTextOf(*m_playlist) == before) return;
    // A request for the previous playlist may still be running, and it returns without clearing
    // this flag once it sees the other id. Left set, the flag would stop loadSongsIfNeeded from
    // fetching the new songs.
    m_loadingSongs = false;
    hydrateFromPlaylist();
    detach(checkDownloadedSongs());
    detach(loadSongsIfNeeded());
}

// Most server actions need this numeric form. Text is accepted with surrounding spaces, so " 42 "
// gives 42, while "abc" gives nullopt and the caller sends nothing.
std::optional<qint64> PlaylistPageData::integerId(const Json& playlist) {
    const Json* v = playlist.is_object() ? json::present(playlist, "id") : nullptr;
    if (!v) return std::nullopt;
    if (v->is_number_integer()) return v->get<qint64>();
    bool ok = false;
    const qint64 n = json::text(*v).trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

bool PlaylistPageData::readsPublic(const Json& playlist) {
    const Json* v = playlist.is_object() ? json::present(playlist, "publica") : nullptr;
    if (!v) return false;
    if (v->is_boolean()) return v->get<bool>();
    // Only the exact text "1" counts here, so the string "true" reads as not public.
    return json::text(*v) == QLatin1String("1");
}

QString PlaylistPageData::displayName() const {
    for (const char* k : {"nombre", "titulo"})
        if (const Json* v = json::present(*m_playlist, k)) return json::text(*v);
    return QStringLiteral("Playlist");
}

QString PlaylistPageData::ownerName() const {
    for (const char* k : {"username", "usuario", "creador"})
        if (const Json* v = json::present(*m_playlist, k)) return json::text(*v);
    return QStringLiteral("Usuario");
}

// Looks for the user id before any name, unlike ownerName, and gives an empty string instead of a
// placeholder when the map names nobody.
QString PlaylistPageData::ownerKey() const {
    for (const char* k : {"userId", "username", "usuario", "usuario_id"})
        if (const Json* v = json::present(*m_playlist, k)) return json::text(*v);
    return {};
}

QString PlaylistPageData::ownerLine() const {
    int count = int(m_songs.size());
    // The counters in the map stand in only while no songs are loaded; a missing or unreadable
    // counter shows as 0.
    if (m_songs.empty()) {
        const Json* v = vexa_json::firstPresent(*m_playlist, {"canciones_count", "total_canciones"});
        count = v ? int(json::toInt(*v).value_or(0)) : 0;
    }
    return QStringLiteral("Creado por @%1 - %2 canciones").arg(ownerName()).arg(count);
}

QString PlaylistPageData::description() const {
    const Json* v = json::present(*m_playlist, "descripcion");
    return v ? json::text(*v).trimmed() : QString();
}

QStringList PlaylistPageData::hashtags() const {
    QStringList out;
    const Json* tags = json::present(*m_playlist, "hashtags");
    if (!tags || !tags->is_array()) return out;
    for (const Json& t : *tags) {
        QString tag = json::text(t).trimmed();
        // Only the first hash sign is removed, wherever it stands, and the second trim takes the
        // space it may leave: " # rock " becomes "rock", "##rock" becomes "#rock", and a lone "#"
        // is dropped.
        const int hash = tag.indexOf(QLatin1Char('#'));
        if (hash >= 0) tag.remove(hash, 1);
        tag = tag.trimmed();
        if (!tag.isEmpty()) out << tag;
    }
    return out;
}

QString PlaylistPageData::coverUrl() const { return playlist_map::coverUrl(*m_playlist, true); }

QString PlaylistPageData::collaborationSubtitle(const QString& mode) {
    if (mode == QLatin1String("publica")) return QStringLiteral("Publica: cualquiera puede colaborar");
    if (mode == QLatin1String("invitacion")) return QStringLiteral("Solo personas elegidas");
    // "ninguna" and any unknown mode end up here.
    return QStringLiteral("Solo tu puedes modificarla");
}

// A new picture under an unchanged address could be answered from an image cache; a changing t
// makes the address differ. Dropping the old t keeps the query from growing: "c.jpg?t=1&w=2" with
// 5 becomes "c.jpg?w=2&t=5".
QString PlaylistPageData::withCacheBuster(const QString& url, qint64 ms) {
    QUrl u(url);
    QUrlQuery query(u);
    query.removeAllQueryItems(QStringLiteral("t"));
    query.addQueryItem(QStringLiteral("t"), QString::number(ms));
    u.setQuery(query);
    return u.toString(QUrl::FullyEncoded);
}

QString PlaylistPageData::downloadText() const {
    return QStringLiteral("Descargando %1 de %2").arg(m_done).arg(m_total);
}

void PlaylistPageData::hydrateFromPlaylist() {
    const Json* list = songsList(*m_playlist);
    // A map without a list leaves m_songs empty, which is what makes loadSongsIfNeeded ask the
    // server.
    m_songs = list ? Song::listFromJson(*list) : SongList{};
    // The map may be anyone's (an offline copy, the server, a shared link):
    // a song's downloaded files are the ones in our own data folder.
    for (const SongPtr& song : m_songs)
        if (song && !song->mediaKeyOffline) setOfflinePathsFromFiles(*song);
    readFlags();
    Q_EMIT changed();
}

void PlaylistPageData::readFlags() {
    const Json* creator = vexa_json::firstPresent(*m_playlist, {"userId", "user_id", "creadorId"});
    // With none of these keys in the map the user counts as the owner. The value is compared as
    // text.
    m_owner = !creator || json::text(*creator) == m_userId;
    m_public = readsPublic(*m_playlist);
    m_collaborative = playlist_map::isCollaborative(*m_playlist);
    const Json* mode = json::present(*m_playlist, "colaboracion_modo");
    // A stored mode wins. Without one, a collaborative playlist counts as "publica" and any other
    // as "ninguna".
    m_mode = mode ? json::text(*mode) : m_collaborative ? QStringLiteral("publica") : QStringLiteral("ninguna");
}

QCoro::Task<void> PlaylistPageData::loadSongsIfNeeded() {
    QPointer<PlaylistPageData> self(this);
    // Songs already there, a request under way or a playlist without an id each make this a no-op,
    // so it can be called freely.
    if (!m_songs.empty() || m_loadingSongs || !json::present(*m_playlist, "id")) co_return;
    // Kept as a copy because setPlaylist may swap the map during the wait; comparing with it
    // afterwards shows whether the answer still belongs to the page.
    const QString fetched = idTextOf(*m_playlist);
    m_loadingSongs = true;
    Q_EMIT changed();
    auto api = VexaService::create();
    const std::optional<Json> answer = co_await api->fetchPlaylistDetail(fetched);
    // An answer for a playlist the page no longer shows is dropped.
    if (!self || idTextOf(*m_playlist) != fetched) co_return;
    // Merged key by key into the shared map: keys in the answer overwrite, and keys only the map
    // has stay.
    if (answer && answer->is_object())
        for (auto it = answer->begin(); it != answer->end(); ++it) (*m_playlist)[it.key()] = it.value();
    // A map that came without its owner or flags (a shared link, a profile)
    // gets them from the detail: the owner's controls follow the real owner.
    if (answer && answer->is_object()) readFlags();
    // The list comes from the answer alone. After a failed request it is empty and the loading
    // flag is cleared, so a later call may try again.
    const Json* list = answer ? songsList(*answer) : nullptr;
    m_songs = list ? Song::listFromJson(*list) : SongList{};
    m_loadingSongs = false;
    Q_EMIT changed();
    co_await checkDownloadedSongs();
}

// Both paths are overwritten, so a deleted file also clears the path the song carried.
void PlaylistPageData::setOfflinePathsFromFiles(Song& song) const {
    song.mediaKeyOffline = existingFile(AppDirectories::songFilePath(song.id));
    song.thumbOffline = existingFile(AppDirectories::coverFilePath(song.id));
}

QCoro::Task<void> PlaylistPageData::checkDownloadedSongs() {
    for (const SongPtr& s : m_songs)
        if (s) setOfflinePathsFromFiles(*s);
    Q_EMIT changed();
    // Nothing is awaited in this function; this statement makes it a coroutine, so it can be
    // detached or awaited like the other steps.
    co_return;
}

QCoro::Task<void> PlaylistPageData::loadReaction() {
    QPointer<PlaylistPageData> self(this);
    const auto id = integerId(*m_playlist);
    if (!id) co_return;
    auto api = VexaService::create();
    const Result<Json> answer = co_await api->fetchPlaylistReaction(QString::number(*id), m_userId);
    // A failed answer leaves the counts as they were and shows no message.
    if (!self || !answer || !answer->is_object()) co_return;
    m_up = intOr0(*answer, "arriba");
    m_down = intOr0(*answer, "abajo");
    m_mine = intOr0(*answer, "mio");
    Q_EMIT changed();
}

// Shows the new value at once and takes it back if the server does not accept it. The value must
// be the opposite of the one shown before, because the way back is simply !value.
QCoro::Task<void> PlaylistPageData::onVisibilityChanged(bool value) {
    QPointer<PlaylistPageData> self(this);
    m_public = value;
    Q_EMIT changed();
    const auto id = integerId(*m_playlist);
    bool accepted = false;
    if (id) {
        auto api = VexaService::create();
        const Result<bool> answer = co_await api->actualizarPlaylistPublica(QString::number(*id), value, m_userId);
        if (!self) co_return;
        // An error and an answer of false both count as a refusal.
        accepted = answer && *answer;
    }
    if (accepted) {
        (*m_playlist)["publica"] = value;
        // The page was already redrawn with this value before the request, so only the other
        // screens need to hear of it.
        Q_EMIT playlistChanged();
        co_return;
    }
    // Refused, failed, or no id to send it with: the switch goes back.
    m_public = !value;
    Q_EMIT changed();
    Q_EMIT message(QStringLiteral("No se pudo cambiar visibilidad"));
}

QCoro::Task<void> PlaylistPageData::reactToPlaylist(int value) {
    QPointer<PlaylistPageData> self(this);
    const auto id = integerId(*m_playlist);
    if (!id) co_return;
    // Tapping the reaction already given withdraws it: with m_mine at 1, a tap of 1 sends 0, and
    // any other value is sent as it is.
    const int sent = value == m_mine ? 0 : value;
    auto api = VexaService::create();
    const Result<Json> answer = co_await api->setPlaylistReaction(QString::number(*id), m_userId, sent);
    if (!self || !answer || !answer->is_object()) co_return;
    const Json& a = *answer;
    // Only an explicit boolean false is a refusal; an answer without "success" goes on to be
    // applied.
    if (const Json* ok = json::present(a, "success"); ok && ok->is_boolean() && !ok->get<bool>()) co_return;
    const Json* mio = json::present(a, "mio");
    // The server's own figures win. Without a readable "mio" the sent value is taken, and a
    // missing count keeps its present number.
    m_mine = mio ? int(json::toReal(*mio).value_or(sent)) : sent;
    if (const Json* v = json::present(a, "arriba")) m_up = int(json::toReal(*v).value_or(m_up));
    if (const Json* v = json::present(a, "abajo")) m_down = int(json::toReal(*v).value_or(m_down));
    (*m_playlist)["pulgares_arriba"] = m_up;
    (*m_playlist)["pulgares_abajo"] = m_down;
    (*m_playlist)["likes"] = m_up;
    Q_EMIT changed();
    Q_EMIT playlistChanged();
    Q_EMIT reactionStored(value, sent);
}

QCoro::Task<void> PlaylistPageData::changeCover(QByteArray checkedBytes, QString fileName) {
    QPointer<PlaylistPageData> self(this);
    const auto id = integerId(*m_playlist);
    if (!id || checkedBytes.isEmpty()) co_return;
    auto api = VexaService::create();
    const std::optional<QString> url =
        co_await uploadCheckedPlaylistCover(api, checkedBytes, fileName, QString::number(*id), m_userId);
    if (!self) co_return;
    if (!url) {
        Q_EMIT message(QStringLiteral("No se pudo actualizar la portada"));
        co_return;
    }
    // One stamped address goes under both keys, so readers of either key get the new picture.
    const QString fresh = withCacheBuster(*url, Clock::nowMs());
    (*m_playlist)["portada_url"] = toStd(fresh);
    (*m_playlist)["cover_url"] = toStd(fresh);
    Q_EMIT changed();
    Q_EMIT playlistChanged();
}

QCoro::Task<bool> PlaylistPageData::deletePlaylist() {
    QPointer<PlaylistPageData> self(this);
    const auto id = integerId(*m_playlist);
    if (!id) co_return false;
    auto api = VexaService::create();
    const Result<bool> answer = co_await api->eliminarPlaylist(QString::number(*id), m_userId);
    // The result is false as well when the page went away during the wait, whatever the server
    // answered.
    if (!self) co_return false;
    if (!(answer && *answer)) {
        // A refused or failed deletion keeps the page; nothing reloads.
        Q_EMIT message(QStringLiteral("No se pudo eliminar la playlist"));
        co_return false;
    }
    Q_EMIT playlistChanged();
    Q_EMIT deleted();
    co_return true;
}

QCoro::Task<void> PlaylistPageData::saveMetadata(QString name, QString description, QStringList hashtags) {
    QPointer<PlaylistPageData> self(this);
    bool ok = false;
    const qint64 id = idTextOf(*m_playlist).trimmed().toLongLong(&ok);
    if (!ok) co_return;
    VexaService::PlaylistOptions options;
    options.titulo = name.trimmed();
    options.descripcion = description.trimmed();
    options.hashtags = hashtags;
    auto api = VexaService::create();
    const Result<bool> answer = co_await api->actualizarPlaylistOpciones(QString::number(id), m_userId, options);
    if (!self || !answer) co_return;
    // The map is edited only after this check, so a refusal leaves the old texts in place. The
    // title then goes under both names, since displayName reads "nombre" before "titulo".
    if (!*answer) {
        Q_EMIT message(QStringLiteral("No se pudieron guardar los cambios"));
        co_return;
    }
    (*m_playlist)["titulo"] = toStd(*options.titulo);
    (*m_playlist)["nombre"] = toStd(*options.titulo);
    (*m_playlist)["descripcion"] = toStd(*options.descripcion);
    (*m_playlist)["hashtags"] = json::fromStringList(hashtags);
    Q_EMIT changed();
    Q_EMIT playlistChanged();
    Q_EMIT message(QStringLiteral("Playlist actualizada"));
}

// Sends nothing to the server. The members and the map get the same mode, so a later readFlags
// arrives at the same state.
void PlaylistPageData::applyCollaboration(const QString& mode) {
    m_mode = mode;
    m_collaborative = mode != QLatin1String("ninguna");
    (*m_playlist)["colaboracion_modo"] = toStd(mode);
    (*m_playlist)["colaborativa"] = m_collaborative;
    Q_EMIT changed();
    Q_EMIT playlistChanged();
}

void PlaylistPageData::savePlaylistJson(const Json& playlist) {
    // Only songs whose audio is on disk enter the copy: an entry without its
    // file would be listed offline and fail to play.
    Json offline = playlist;
    // Both lists are filtered because the map can hold either or both, as it does after reorder.
    // Only the copy shrinks; the caller's map keeps its songs.
    for (const char* key : {"canciones", "songs"}) {
        if (!offline.is_object() || !offline.contains(key) || !offline[key].is_array()) continue;
        Json kept = Json::array();
        for (const Json& entry : offline[key])
            if (entry.is_object() && existingFile(AppDirectories::songFilePath(idTextOf(entry)))) kept.push_back(entry);
        offline[key] = std::move(kept);
    }
    // A success also resolves the topic, which takes back the notice of an earlier failed write.
    if (const auto written = offline_playlist_copy::write(offline); !written)
        UserNotices::instance().post(offline_playlist_copy::kNoticeTopic,
                                     whole_file::notice(offline_playlist_copy::kWriteFailedLead, written.error()));
    else
        UserNotices::instance().resolve(offline_playlist_copy::kNoticeTopic);
}

QCoro::Task<void> PlaylistPageData::downloadAll() {
    QPointer<PlaylistPageData> self(this);
    if (m_downloadingAll) co_return;
    m_downloadingAll = true;  // taken before the first wait, so a second tap finds it
    const bool intercepted = co_await WebDownloadGate::interceptOrAllow();
    if (!self) co_return;
    // The gate dealt with the tap itself, so the flag is released for the next try.
    if (intercepted) {
        m_downloadingAll = false;
        co_return;
    }
    // The map and songs belong to the opener: the run goes on after the page
    // closes, and the copy is still written.
    const std::shared_ptr<Json> playlist = m_playlist;
    // The loop walks its own list, because reorder or setPlaylist can change m_songs between two
    // songs. The song objects are shared, so paths set here also reach the page's list.
    const SongList songs = m_songs;
    m_total = int(songs.size());
    m_done = 0;
    Q_EMIT changed();
    int failed = 0;
    for (const SongPtr& song : songs) {
        if (!song) continue;
        const bool audioOk = co_await DownloadService::downloadSongWithProgress(song);
        co_await DownloadService::downloadCover(song);
        // Only missing audio counts as a failure; a cover that did not arrive is not reported.
        if (!audioOk) ++failed;
        // The disk decides, not the download's result: a song whose new download failed keeps the
        // path of a file that is already there.
        if (const auto audio = existingFile(AppDirectories::songFilePath(song->id))) {
            song->mediaKeyOffline = audio;
            song->thumbOffline = existingFile(AppDirectories::coverFilePath(song->id));
        }
        // Checked for every song, since the page can close during any of the waits while the
        // downloads continue.
        if (self) {
            ++m_done;
            Q_EMIT changed();
        }
    }
    // Built from the map as it stands after the downloads, with paths or nulls read from disk.
    // Entries that are not objects pass through unchanged.
    Json canciones = Json::array();
    if (const Json* list = songsList(*playlist))
        for (const Json& entry : *list) {
            Json copy = entry;
            if (copy.is_object()) {
                const QString id = idTextOf(copy);
                copy["mediaKeyOffline"] = pathOrNull(existingFile(AppDirectories::songFilePath(id)));
                copy["thumbOffline"] = pathOrNull(existingFile(AppDirectories::coverFilePath(id)));
            }
            canciones.push_back(std::move(copy));
        }
    if (failed > 0) DownloadService::reportFailedBatch(failed, int(songs.size()));
    (*playlist)["canciones"] = canciones;
    savePlaylistJson(*playlist);
    // The copy has been written by now; only the members below need a living page.
    if (!self) co_return;
    m_downloadingAll = false;
    Q_EMIT changed();
}

QCoro::Task<void> PlaylistPageData::downloadSong(SongPtr song) {
    QPointer<PlaylistPageData> self(this);
    if (!song) co_return;
    const bool intercepted = co_await WebDownloadGate::interceptOrAllow();
    if (intercepted) co_return;
    const std::shared_ptr<Json> playlist = m_playlist;
    co_await DownloadService::downloadSongWithProgress(song);
    co_await DownloadService::downloadCover(song);
    if (const auto audio = existingFile(AppDirectories::songFilePath(song->id))) {
        song->mediaKeyOffline = audio;
        song->thumbOffline = existingFile(AppDirectories::coverFilePath(song->id));
    }
    // Makes the same choice as songsList, but yields the key, because the entry has to be changed
    // inside the map.
    const char* key = playlist->contains("canciones") && (*playlist)["canciones"].is_array() ? "canciones"
                      : playlist->contains("songs") && (*playlist)["songs"].is_array()   ? "songs"
                                                                                          : nullptr;
    if (key)
        for (Json& entry : (*playlist)[key])
            if (entry.is_object() && idTextOf(entry) == song->id) {
                Json copy = entry;
                copy["mediaKeyOffline"] = pathOrNull(song->mediaKeyOffline);
                copy["thumbOffline"] = pathOrNull(song->thumbOffline);
                entry = std::move(copy);
                // Only the first entry with this id gets the paths.
                break;
            }
    // A closed page gets no signal, but the offline copy below is written all the same.
    if (self) Q_EMIT changed();
    savePlaylistJson(*playlist);
}

QCoro::Task<void> PlaylistPageData::reorder(int from, int to) {
    QPointer<PlaylistPageData> self(this);
    // The target counts the moved song as still in place: from 1 to 3 means index 2 after removal,
    // and from 1 to 2 means no move. Unlike playlist_order::moved, a target out of range is
    // ignored, not clamped.
    if (from < to) --to;
    const int n = int(m_songs.size());
    if (from < 0 || from >= n || to < 0 || to >= n || from == to) co_return;
    Json list = Json::array();
    if (const Json* existing = songsList(*m_playlist)) list = *existing;
    else list = Song::listToJson(m_songs);
    SongPtr moved = m_songs[size_t(from)];
    m_songs.erase(m_songs.begin() + from);
    m_songs.insert(m_songs.begin() + to, moved);
    // The map's list can be shorter than m_songs, so the indexes are checked against it
    // separately.
    if (from < int(list.size()) && to < int(list.size())) {
        Json entry = list[size_t(from)];
        list.erase(list.begin() + from);
        list.insert(list.begin() + to, std::move(entry));
    }
    (*m_playlist)["canciones"] = list;
    (*m_playlist)["songs"] = list;
    // The new order shows before the server is asked and stays even if saving fails; then only a
    // message follows. Without an integer id it remains local and no offline copy is written.
    Q_EMIT changed();
    const auto id = integerId(*m_playlist);
    if (!id) co_return;
    const std::shared_ptr<Json> playlist = m_playlist;
    const SongList order = m_songs;
    auto api = VexaService::create();
    const bool saved = co_await api->reorderPlaylist(QString::number(*id), order);
    if (saved) {
        // Works on the held map, not on this object, so it also runs after the page has closed.
        savePlaylistJson(*playlist);
        co_return;
    }
    if (self) Q_EMIT message(QStringLiteral("No se pudo guardar el orden en el servidor"));
}
