// Favourite songs of a user, with a version that moves on every change:
//   GET    /usuario/favoritos?userId=U        {"success", "canciones", "favoritosVersion"}
//   POST   /usuario/favoritos {userId, cancionId, ...}   adds (201 when new)
//   DELETE /usuario/favoritos/{id}?userId=U   removes
// The caller must carry the bearer token of that user. User 1 starts with
// songs 1, 3 and 13 at version 3; user 5 with 250 songs made for the
// fixture (ids 50001 to 50250, the audio and covers of the seed songs), for
// large libraries and batch downloads; the catalogue finds them by id like
// any other song (playlists, shares), without listing them. reset()
// returns to that.
#include "standin_catalogue.h"
#include "standin_huge_library.h"
#include "standin_routes.h"
#include "standin_server.h"

#include <QHash>
#include <memory>

namespace {
constexpr qint64 kLargeFirstId = 50001;
constexpr int kLargeCount = 250;

QList<qint64> largeLibrary() {
    QList<qint64> ids;
    for (int i = 0; i < kLargeCount; ++i) ids << kLargeFirstId + i;
    return ids;
}

bool isLargeLibrarySong(qint64 id) { return id >= kLargeFirstId && id < kLargeFirstId + kLargeCount; }

// A song of the large library: its own id and title, the audio and cover of
// one of the seed songs (24 of them, taken in turn). The cover is the seed
// song's own address, so every one of them answers with an image.
Json largeLibrarySong(const StandinCatalogue& c, qint64 id) {
    const int index = int(id - kLargeFirstId);
    const std::string seed = std::to_string(index % 24 + 1);
    const std::optional<Json> seedSong = c.song(index % 24 + 1);
    const Json cover = seedSong ? seedSong->value("portada_url", Json(nullptr)) : Json(nullptr);
    return Json{{"id", id},
                {"titulo", "Favorita " + std::to_string(index + 1)},
                {"artistas", Json::array({Json{{"id", 900 + index % 5}, {"nombre", "Coleccionista " + std::to_string(index % 5 + 1)}}})},
                {"album", "Colección " + std::to_string(index / 25 + 1)},
                {"duracion", seedSong ? seedSong->value("duracion", Json(3000)) : Json(3000)},
                {"portada_url", cover},
                {"audio_url", "/media/canciones/" + seed + ".mp3"},
                {"formato", "mp3"},
                {"bitrate_kbps", 64},
                {"tamano_bytes", seedSong ? seedSong->value("tamano_bytes", Json(0)) : Json(0)}};
}

struct FavoritesState {
    QHash<QString, QList<qint64>> songsByUser = {{QStringLiteral("1"), {1, 3, 13}},
                                                 {QStringLiteral("5"), largeLibrary()}};  // in the order added
    QHash<QString, qint64> versionByUser = {{QStringLiteral("1"), 3}, {QStringLiteral("5"), 250}};
    FavoritesState() {
        songsByUser.insert(standin_huge::kUserId, standin_huge::songIds());
        versionByUser.insert(standin_huge::kUserId, standin_huge::kCount);
    }
    // The huge library's answer, made once per version of its list.
    qint64 hugeAnswerVersion = -1;
    QByteArray hugeAnswer;
};

std::optional<qint64> songIdOf(const Json& body) {
    for (const char* key : {"cancionId", "song_id", "songId"}) {
        auto it = body.find(key);
        if (it == body.end())
            continue;
        if (it->is_number_integer())
            return it->get<qint64>();
        if (it->is_string()) {
            bool ok = false;
            const qint64 n = QString::fromStdString(it->get<std::string>()).toLongLong(&ok);
            if (ok)
                return n;
        }
    }
    return std::nullopt;
}

StandinReply changed(const FavoritesState& state, const QString& user, bool isFavorite, int status = 200) {
    return StandinReply::json(Json{{"success", true},
                                   {"esFavorito", isFavorite},
                                   {"favoritosVersion", state.versionByUser.value(user)}},
                              status);
}
}  // namespace

void registerFavoritesRoutes(StandinServer& server) {
    auto state = std::make_shared<FavoritesState>();
    server.onReset([state] { *state = FavoritesState{}; });
    StandinCatalogue& catalogue = server.catalogue();
    catalogue.setExtraSongs([&catalogue](qint64 id) -> std::optional<Json> {
        if (standin_huge::isSong(id)) return standin_huge::song(catalogue, id);
        if (!isLargeLibrarySong(id)) return std::nullopt;
        return largeLibrarySong(catalogue, id);
    });
    catalogue.setFavouritesSource([state](const QString& user) { return state->songsByUser.value(user.trimmed()); });

    server.on("GET", QStringLiteral("/api/v3/usuario/favoritos"), [&server, state](StandinRequest& r) {
        const QString user = r.queryValue(QStringLiteral("userId")).trimmed();
        if (user.isEmpty() || !server.isAuthorizedFor(r, user))
            return StandinServer::unauthorized();
        const qint64 version = state->versionByUser.value(user);
        if (user == standin_huge::kUserId && state->hugeAnswerVersion == version)
            return StandinReply::text(state->hugeAnswer, 200, "application/json");
        Json songs = Json::array();
        for (qint64 id : state->songsByUser.value(user)) {
            if (standin_huge::isSong(id)) {
                songs.push_back(standin_huge::song(server.catalogue(), id));
                continue;
            }
            if (auto s = server.catalogue().song(id)) songs.push_back(*s);
        }
        StandinReply reply = StandinReply::json(Json{{"success", true}, {"canciones", songs}, {"favoritosVersion", version}});
        if (user == standin_huge::kUserId) {
            state->hugeAnswerVersion = version;
            state->hugeAnswer = reply.body;
        }
        return reply;
    });

    server.on("POST", QStringLiteral("/api/v3/usuario/favoritos"), [&server, state](StandinRequest& r) {
        const std::optional<Json> body = r.json();
        if (!body || !body->is_object())
            return StandinReply::json(Json{{"success", false}, {"message", "Cuerpo inválido"}}, 400);
        const auto userIt = body->find("userId");
        const QString user = userIt == body->end() ? QString()
                             : userIt->is_string() ? QString::fromStdString(userIt->get<std::string>()).trimmed()
                                                   : QString::fromStdString(userIt->dump());
        if (user.isEmpty() || !server.isAuthorizedFor(r, user))
            return StandinServer::unauthorized();
        const std::optional<qint64> songId = songIdOf(*body);
        if (!songId || (!standin_huge::isSong(*songId) && !server.catalogue().song(*songId)))
            return StandinReply::json(Json{{"success", false}, {"message", "Canción no encontrada"}}, 404);
        QList<qint64>& songs = state->songsByUser[user];
        if (songs.contains(*songId))
            return changed(*state, user, true);
        songs.append(*songId);
        ++state->versionByUser[user];
        return changed(*state, user, true, 201);
    });

    server.on("DELETE", QStringLiteral("/api/v3/usuario/favoritos/{id}"), [&server, state](StandinRequest& r) {
        const QString user = r.queryValue(QStringLiteral("userId")).trimmed();
        if (user.isEmpty() || !server.isAuthorizedFor(r, user))
            return StandinServer::unauthorized();
        bool ok = false;
        const qint64 songId = r.params.value(QStringLiteral("id")).toLongLong(&ok);
        if (!ok)
            return StandinReply::json(Json{{"success", false}, {"message", "Canción no encontrada"}}, 404);
        if (state->songsByUser[user].removeAll(songId) > 0)
            ++state->versionByUser[user];
        return changed(*state, user, false);
    });
}
