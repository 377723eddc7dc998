/*
 * Builds Song records from JSON maps, writes them back as JSON and offers small helpers for lists
 * of songs. Song::fromJson and own_records::song both go through buildSong and differ only in its
 * ownRecord flag, which decides how addresses are checked and whether download fields in the map
 * itself count. The rule helpers ahead of it convert single values: the strict ones throw
 * TypeError, the lenient ones convert or give no value. buildSong turns a thrown error into null
 * plus a text, and songsOf then skips that item and goes on. For download fields and the favourite
 * flag, an entry of OfflineMetadataCache found by id comes before the map.
 */
#include "widgets/song.h"
#include "widgets/own_song_records.h"
#include "services/media_address.h"
#include "platform/http.h"
#include "platform/logging.h"
#include "services/app_api_config.h"
#include "services/offline_metadata_cache.h"

#include <QDir>
#include <QHash>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// Carries the message from a strict rule up to buildSong, which catches it. It does not derive
// from std::exception, so it needs a catch clause of its own.
struct TypeError {
    QString message;
};

// Being noreturn, it lets callers read the value right after their check without an else branch. A
// number under "title" gives: type 'number' is not a subtype of the expected type for "title".
[[noreturn]] void typeError(const char* key, const Json& v) {
    throw TypeError{QStringLiteral("type '%1' is not a subtype of the expected type for \"%2\"")
                        .arg(QString::fromLatin1(v.type_name()), QString::fromLatin1(key))};
}

// The order of the keys is their priority. Once json::present accepts a key, the later ones are
// not tried, whatever the value turns out to hold. `which` is written on a hit and left alone
// otherwise.
const Json* firstPresent(const Json& map, std::initializer_list<const char*> keys, const char** which = nullptr) {
    for (const char* k : keys)
        if (const Json* v = json::present(map, k)) {
            if (which) *which = k;
            return v;
        }
    return nullptr;
}

// A value that must already be text.
std::optional<QString> mustText(const Json& map, std::initializer_list<const char*> keys) {
    // Set by firstPresent whenever it finds a value, so the error names the alias that really held
    // it, "titulo" for instance and not "title".
    const char* key = nullptr;
    const Json* v = firstPresent(map, keys, &key);
    if (!v) return std::nullopt;
    // Strict on purpose of the key list it serves: a number is not turned into text here, it costs
    // the whole song.
    if (!v->is_string()) typeError(key, *v);
    return fromStd(v->get<std::string>());
}

// The lenient counterpart of mustText: other kinds go through json::text and raise no TypeError. A
// missing value stays nullopt and does not become an empty text.
std::optional<QString> textRule(const Json* v) {
    if (!v) return std::nullopt;
    return json::text(*v);
}

std::optional<qint64> intRule(const Json* v) { return v ? json::toInt(*v) : std::nullopt; }

// An array gives a list, a non-empty text gives a list of one, and everything else gives nullopt.
// Items may be plain values or maps with a name: [{"nombre": "A"}, "", "B"] becomes A, B.
std::optional<QStringList> _parseStringList(const Json* v) {
    if (!v) return std::nullopt;
    if (v->is_array()) {
        QStringList out;
        for (const Json& item : *v) {
            QString t;
            if (item.is_object()) {
                const Json* name = firstPresent(item, {"nombre", "name", "titulo"});
                t = name ? json::text(*name) : QString();
            } else {
                t = json::text(item);
            }
            // The trimming serves the test alone; a kept text keeps its outer spaces. A map
            // without a name key arrives here as an empty text and is dropped.
            if (!t.trimmed().isEmpty()) out << t;
        }
        // An array without usable items still gives an empty list, not nullopt, so buildSong joins
        // it into an empty artist or genre text.
        return out;
    }
    // A lone text is not split at commas: "A, B" stays one entry.
    if (v->is_string()) {
        const QString s = fromStd(v->get<std::string>());
        if (!s.isEmpty()) return QStringList{s};
    }
    return std::nullopt;
}

// The disk is asked at build time, so a recorded path whose file has been deleted, or which names
// a folder, counts as not downloaded.
std::optional<QString> _existingFilePath(const Json* v) {
    if (!v) return std::nullopt;
    const QString path = json::text(*v);
    if (path.isEmpty()) return std::nullopt;
    const QFileInfo fi(path);
    if (fi.exists() && fi.isFile()) return path;
    return std::nullopt;
}

// Media and cover URLs land on the current service base.
QString urlRule(const QString& raw, const char* key) {
    // A stored queue may carry a local file as the media key. On Windows a
    // drive letter keeps it out of the URL rules; a POSIX absolute path
    // ("/home/...", even "/media/usb/...") must be kept the same way.
    if (QDir::isAbsolutePath(raw) && !raw.startsWith(QLatin1String("//")) && QFileInfo(raw).isFile()) return raw;
    QString s = AppApiConfig::normalizeMediaUrl(raw);
    // The test is on the prefix, so http and https both pass unchanged. Other non-empty text is
    // treated as relative and joined to the base; when that fails, the throw rejects the whole
    // song. An empty text is returned as it is.
    if (!s.isEmpty() && !s.startsWith(QLatin1String("http"))) {
        auto abs = AppApiConfig::absoluteUrl(s);
        if (!abs) throw TypeError{QStringLiteral("FormatException: URL inválida en \"%1\"").arg(QString::fromLatin1(key))};
        s = *abs;
    }
    return s;
}

// The audio address a server names is kept only when the player may fetch
// it: https, or http to this machine (the local stand-in). Any other scheme
// (plain http elsewhere, udp, file, ...) leaves the song without one, so it
// fails to start on the engine's usual path instead of opening whatever the
// server asked for. A local path is taken only from the client's own records;
// from anyone else it is never looked at (its existence would tell them which
// files this machine holds) nor requested.
QString streamRule(const QString& raw, bool ownRecord) {
    // A refused address becomes an empty text, not an error: the song is kept, without audio
    // address.
    if (!ownRecord) {
        const QString s = media_address::fromOutside(raw);
        return Http::isAllowedUrl(QUrl(s)) ? s : QString();
    }
    const QString s = urlRule(raw, "mediaKey");
    // A local file has to leave here, ahead of the URL test below, which is meant for addresses. A
    // path whose file is not there now goes on to that test.
    if (s.isEmpty() || (QDir::isAbsolutePath(s) && QFileInfo(s).isFile())) return s;
    return Http::isAllowedUrl(QUrl(s)) ? s : QString();
}

// For outside maps there are three results: an address, an empty text for a blank input, and
// nullopt for an address that was refused. Own records go through urlRule, which can throw and so
// reject the song.
std::optional<QString> coverRule(const QString& raw, bool ownRecord) {
    if (ownRecord) return urlRule(raw, "thumb");
    const QString s = media_address::fromOutside(raw);
    if (s.isEmpty()) return raw.trimmed().isEmpty() ? std::optional<QString>(QString()) : std::nullopt;
    return s;
}

// These three write a missing value as JSON null, so its key stays in the stored map.
Json optText(const std::optional<QString>& v) { return v ? Json(toStd(*v)) : Json(); }
Json optInt(const std::optional<qint64>& v) { return v ? Json(*v) : Json(); }
Json optList(const std::optional<QStringList>& v) { return v ? json::fromStringList(*v) : Json(); }

}  // namespace

// The initialisers follow the declaration order of the members, which is why _realMediaKey comes
// last. mediaKeyTemporary has no counterpart in Init and starts empty; the two part ids are
// derived in the body.
Song::Song(Init in)
    : album(std::move(in.album)),
      artist(std::move(in.artist)),
      addedBy(std::move(in.addedBy)),
      artist_es(std::move(in.artist_es)),
      duration(in.duration),
      genre(std::move(in.genre)),
      genre_es(std::move(in.genre_es)),
      id(std::move(in.id)),
      ratingCount(in.ratingCount),
      thumb(std::move(in.thumb)),
      title(std::move(in.title)),
      userRating(in.userRating),
      year(in.year),
      mediaKeyOffline(std::move(in.mediaKeyOffline)),
      thumbOffline(std::move(in.thumbOffline)),
      offlineAudioQuality(std::move(in.offlineAudioQuality)),
      offlineCoverQuality(std::move(in.offlineCoverQuality)),
      offlineAudioBytes(in.offlineAudioBytes),
      offlineCoverBytes(in.offlineCoverBytes),
      offlineDownloadedAt(std::move(in.offlineDownloadedAt)),
      playCount(in.playCount),
      versionFavoriteCount(in.versionFavoriteCount),
      isRecommendedVersion(in.isRecommendedVersion),
      recommendedVersionLabel(std::move(in.recommendedVersionLabel)),
      reason(std::move(in.reason)),
      reasons(std::move(in.reasons)),
      audioFormat(std::move(in.audioFormat)),
      bitrateKbps(in.bitrateKbps),
      sourceBytes(in.sourceBytes),
      isLossless(in.isLossless),
      isPlayable(in.isPlayable),
      _realMediaKey(std::move(in.mediaKey)) {
    isFavorite = false;
    // Static, so the pattern is compiled once and not per song. It is not anchored, so any host or
    // prefix may come first: ".../library/parts/12/345/file.mp3" gives the part id 12 and the sub
    // id 345.
    static const QRegularExpression parts(QStringLiteral("/library/parts/(\\d+)/(\\d+)/file\\.mp3"));
    // Matches against the member, because in.mediaKey has already been moved from.
    const auto m = parts.match(_realMediaKey);
    if (m.hasMatch()) {
        mediaPartId = m.captured(1);
        mediaPartSubId = m.captured(2);
    }
}

namespace {
// Declared ahead because the entry points below call them before their definitions.
SongPtr buildSong(const Json& map, QString* error, bool ownRecord);
SongList songsOf(const Json& list, bool ownRecords);
}  // namespace

// False marks the map as foreign: local media paths are not accepted and download fields in the
// map are ignored.
SongPtr Song::fromJson(const Json& map, QString* error) { return buildSong(map, error, false); }
// True lets an existing local file serve as media key, and lets the map's own download fields fill
// in where the cache has none.
SongPtr own_records::song(const Json& map, QString* error) { return buildSong(map, error, true); }

namespace {
// Gives either a finished song or null, not a half-filled one. `error` may be null and is left
// untouched on success.
SongPtr buildSong(const Json& map, QString* error, bool ownRecord) {
    if (!map.is_object()) {
        if (error) *error = QStringLiteral("type '%1' is not a map").arg(QString::fromLatin1(map.type_name()));
        return nullptr;
    }
    try {
        Song::Init in;
        // A song without an id keeps the id text "null" (the lists and the
        // economy shell leave such songs out by it).
        const Json* idValue = json::present(map, "id");
        in.id = idValue ? json::text(*idValue) : QStringLiteral("null");
        // Needs in.id, so the id is read before everything else. The two lambdas below return
        // pointers into this copy or into `map`, so it has to live as long as their results are
        // used.
        const std::optional<Json> offline = OfflineMetadataCache::instance().getOfflineData(in.id);
        // Chosen key by key: a cached entry that lacks one key still lets the map supply that one.
        auto offlineFirst = [&](const char* key) -> const Json* {
            if (offline)
                if (const Json* v = json::present(*offline, key)) return v;
            return json::present(map, key);
        };
        // What a download left on this machine (its files, their qualities
        // and sizes) is read from our downloads index alone; the same fields
        // in anyone else's map are ignored.
        auto offlineOnly = [&](const char* key) -> const Json* {
            if (ownRecord) return offlineFirst(key);
            return offline ? json::present(*offline, key) : nullptr;
        };

        QString media;
        // Unlike firstPresent, this passes over blank values: with "mediaKey" as "  " and a filled
        // "audio_url", the second is taken.
        for (const char* k : {"mediaKey", "audio_url", "audioUrl", "key"}) {
            const Json* v = json::present(map, k);
            const QString t = v ? json::text(*v).trimmed() : QString();
            if (!t.isEmpty()) {
                media = t;
                break;
            }
        }
        in.mediaKey = media.isEmpty() ? media : streamRule(media, ownRecord);
        in.mediaKeyOffline = _existingFilePath(offlineOnly("mediaKeyOffline"));
        in.thumbOffline = _existingFilePath(offlineOnly("thumbOffline"));
        // A cover that is present but not text rejects the song, while a missing one leaves thumb
        // without a value.
        if (auto t = mustText(map, {"thumb", "portada_url", "cover_url", "imagen_url"})) in.thumb = coverRule(*t, ownRecord);

        // Kept aside because Init has no favourite flag and the constructor sets it to false; it
        // is put on the finished song at the end. A value such as 1 is not accepted as true and
        // rejects the song.
        bool favorite = false;
        if (const Json* f = offlineFirst("isFavorite")) {
            if (!f->is_boolean()) typeError("isFavorite", *f);
            favorite = f->get<bool>();
        }
        in.artist_es = _parseStringList(firstPresent(map, {"artist_es", "artista_es", "artistas"}));
        in.genre_es = _parseStringList(firstPresent(map, {"genre_es", "generos"}));
        in.duration = intRule(firstPresent(map, {"duration", "duracion", "duracion_ms"}));
        in.title = mustText(map, {"title", "titulo"}).value_or(QString());
        in.album = mustText(map, {"album"});
        in.artist = mustText(map, {"artist", "artista"});
        // Needs artist_es, parsed above. The list A, B gives "A, B", but an artist text that is
        // present, even an empty one, is not replaced. The genre below follows the same rule.
        if (!in.artist && in.artist_es) in.artist = in.artist_es->join(QStringLiteral(", "));
        in.addedBy = textRule(firstPresent(map, {"agregado_por", "added_by", "agregadoPor"}));
        in.genre = mustText(map, {"genre"});
        if (!in.genre && in.genre_es) in.genre = in.genre_es->join(QStringLiteral(", "));
        // Stricter than the other counts: a fraction or a text here rejects the song, where
        // intRule would leave the decision to json::toInt.
        if (const Json* rc = json::present(map, "ratingCount")) {
            if (!rc->is_number_integer() && !rc->is_number_unsigned()) typeError("ratingCount", *rc);
            in.ratingCount = json::toInt(*rc);
        }
        // The presence test comes first because operator[] on a const map requires the key to
        // exist.
        in.userRating = json::present(map, "userRating") ? json::toReal(map["userRating"]) : std::nullopt;
        in.offlineAudioQuality = textRule(offlineOnly("offlineAudioQuality"));
        in.offlineCoverQuality = textRule(offlineOnly("offlineCoverQuality"));
        in.offlineDownloadedAt = textRule(offlineOnly("offlineDownloadedAt"));
        in.offlineAudioBytes = intRule(offlineOnly("offlineAudioBytes"));
        in.offlineCoverBytes = intRule(offlineOnly("offlineCoverBytes"));
        in.reason = mustText(map, {"reason"});
        in.reasons = _parseStringList(json::present(map, "reasons"));
        in.year = intRule(firstPresent(map, {"year", "anio"}));
        in.playCount = intRule(firstPresent(map, {"playCount", "total_reproducciones", "reproducciones"}));
        in.versionFavoriteCount = intRule(json::present(map, "favoritos_version")).value_or(0);
        // Lenient, unlike isFavorite: a value that is not a boolean counts as false and the song
        // is kept. The lossless flag works the same way.
        if (const Json* v = json::present(map, "version_recomendada"))
            in.isRecommendedVersion = v->is_boolean() && v->get<bool>();
        in.recommendedVersionLabel = textRule(json::present(map, "version_recomendada_texto"));
        if (auto f = textRule(firstPresent(map, {"formato", "format", "extension"}))) {
            QString lower = f->toLower();
            const int dot = lower.indexOf(QLatin1Char('.'));
            // Removes the first dot wherever it stands: ".FLAC" ends as "flac".
            if (dot >= 0) lower.remove(dot, 1);
            in.audioFormat = lower;
        }
        in.bitrateKbps = intRule(firstPresent(map, {"bitrate_kbps", "bitrateKbps"}));
        in.sourceBytes = intRule(firstPresent(map, {"tamano_bytes", "sourceBytes"}));
        if (const Json* v = json::present(map, "lossless")) in.isLossless = v->is_boolean() && v->get<bool>();

        auto song = Song::make(std::move(in));
        song->isFavorite = favorite;
        return song;
    } catch (const TypeError& e) {
        if (error) *error = e.message;
        return nullptr;
    } catch (const Json::exception& e) {
        // Errors raised by the JSON library itself end like our own: null and a text.
        if (error) *error = QString::fromUtf8(e.what());
        return nullptr;
    }
}

// Keeps the input order, but the result can be shorter, so positions in the two lists need not
// match. Something other than an array gives an empty list without a log line.
SongList songsOf(const Json& list, bool ownRecords) {
    SongList out;
    if (!list.is_array()) return out;
    for (const Json& item : list) {
        if (!item.is_object()) continue;
        QString error;
        if (auto s = buildSong(item, &error, ownRecords))
            out.push_back(std::move(s));
        else
            VWARN << "⚠️ Canción omitida por datos inválidos:" << error;
    }
    return out;
}

}  // namespace

SongList Song::listFromJson(const Json& list) { return songsOf(list, false); }
SongList own_records::songs(const Json& list) { return songsOf(list, true); }

// Apart from addedAt, each key is one that buildSong reads, so a stored song can be loaded again
// through own_records. addedBy, isPlayable and mediaKeyTemporary are not written; the part ids are
// derived again from mediaKey.
Json Song::toJson() const {
    Json j = Json::object();
    j["addedAt"] = nullptr;
    j["album"] = optText(album);
    j["artist"] = optText(artist);
    j["artist_es"] = optList(artist_es);
    j["duration"] = optInt(duration);
    j["genre"] = optText(genre);
    j["genre_es"] = optList(genre_es);
    j["id"] = toStd(id);
    j["mediaKey"] = toStd(_realMediaKey);
    j["ratingCount"] = optInt(ratingCount);
    j["thumb"] = optText(thumb);
    j["title"] = toStd(title);
    j["userRating"] = userRating ? Json(*userRating) : Json();
    j["year"] = optInt(year);
    j["mediaKeyOffline"] = optText(mediaKeyOffline);
    j["thumbOffline"] = optText(thumbOffline);
    j["offlineAudioQuality"] = optText(offlineAudioQuality);
    j["offlineCoverQuality"] = optText(offlineCoverQuality);
    j["offlineAudioBytes"] = optInt(offlineAudioBytes);
    j["offlineCoverBytes"] = optInt(offlineCoverBytes);
    j["offlineDownloadedAt"] = optText(offlineDownloadedAt);
    j["playCount"] = optInt(playCount);
    j["favoritos_version"] = versionFavoriteCount;
    j["version_recomendada"] = isRecommendedVersion;
    j["version_recomendada_texto"] = optText(recommendedVersionLabel);
    j["reason"] = optText(reason);
    j["reasons"] = optList(reasons);
    j["formato"] = optText(audioFormat);
    j["bitrate_kbps"] = optInt(bitrateKbps);
    j["tamano_bytes"] = optInt(sourceBytes);
    j["lossless"] = isLossless;
    j["isFavorite"] = isFavorite;
    return j;
}

// Null entries are left out, so the array can be shorter than the list.
Json Song::listToJson(const SongList& songs) {
    Json a = Json::array();
    for (const auto& s : songs)
        if (s) a.push_back(s->toJson());
    return a;
}

// Needs both part ids, taken from the key given at construction. Just the path is rebuilt and
// handed to AppApiConfig::media, so the host of the stored key is dropped. Other songs give their
// key unchanged.
QString Song::reconstructedMediaKey() const {
    if (mediaPartId && mediaPartSubId)
        return AppApiConfig::media(QStringLiteral("/library/parts/") + *mediaPartId + QLatin1Char('/') +
                                   *mediaPartSubId + QStringLiteral("/file.mp3"));
    return _realMediaKey;
}

// Tries the download before the temporary file and asks the disk on each call, so a deleted
// download falls through to the temporary one.
std::optional<QString> Song::existingLocalPlaybackPath() const {
    for (const auto* candidate : {&mediaKeyOffline, &mediaKeyTemporary}) {
        if (!*candidate || (*candidate)->isEmpty()) continue;
        const QFileInfo fi(**candidate);
        if (fi.exists() && fi.isFile()) return fi.absoluteFilePath();
    }
    return std::nullopt;
}

// A null entry adds an empty id and so keeps its place: a, null, b gives "a,,b".
QString songIdsKey(const SongList& songs) {
    QStringList ids;
    ids.reserve(songs.size());
    for (const auto& s : songs) ids << (s ? s->id : QString());
    return ids.join(QLatin1Char(','));
}

int indexOfSongId(const SongList& songs, const QString& id) {
    for (int i = 0; i < songs.size(); ++i)
        if (songs[i] && songs[i]->id == id) return i;
    return -1;
}

// With A1, B1, A2, where A1 and A2 share an id, the result is A2, B1. `at` holds the position of
// each id in `out`; positions stay valid because `out` grows at its end and nothing is removed.
SongList uniqueSongsById(const SongList& songs) {
    SongList out;
    QHash<QString, int> at;
    for (const SongPtr& s : songs) {
        if (!s) continue;
        const auto it = at.constFind(s->id);
        if (it != at.constEnd()) {
            out[*it] = s;
            continue;
        }
        // Taken before the append, when the size equals the position the song is about to get.
        at.insert(s->id, int(out.size()));
        out << s;
    }
    return out;
}
