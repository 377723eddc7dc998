// The stand-in's social world: people who follow and befriend each other,
// conversations with text, image and song messages and their reactions, a
// streak, activity, profiles with content, a feed of publications with likes
// and comments, and the yearly review's video. Shared by the social route
// families (routes_social_*.cpp); reset() brings it back to the seed.
#pragma once

#include "standin_server.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>

namespace standin::social {

struct Message {
    qint64 id = 0;
    QString from, to;
    QString tipo;  // "texto", "imagen", "cancion"
    QString texto;
    QString imagenUrl;
    Json cancion;  // the song of a "cancion" message
    Json enlace;   // another shared item (a playlist), as a share carries it
    std::optional<qint64> respondeAId;
    QMap<QString, QSet<QString>> reacciones;  // kind -> who
    bool leido = false;
};

struct Publication {
    qint64 id = 0;
    QString autor;
    QString tipo;
    qint64 referenciaId = 0;
    QString texto;
    QSet<QString> meGusta;
    QList<Json> comentarios;  // {id, autor, texto}
};

struct World {
    QList<QString> users;                           // ids of the catalogue's users
    QSet<QPair<QString, QString>> follows;          // (follower, followed)
    QSet<QPair<QString, QString>> friends;          // (lower id, higher id)
    QSet<QPair<QString, QString>> requests;         // (asker, asked)
    QHash<QString, Json> profiles;                  // user id -> editable profile fields
    QHash<QString, bool> showFollowing;
    QList<Message> messages;
    QList<Json> activity;                           // entries with "para" (the user they belong to)
    QList<Publication> publications;
    QHash<QString, QByteArray> images;              // served under /media/social/<name>
    QHash<QString, Json> shares;                    // token -> `enlace` of a share made here
    QHash<QString, int> videoPolls;                 // "<user>/<year>" -> status reads since the start
    QHash<QString, int> streaks;                    // pairKey -> streak days
    QSet<QString> growOnSend;                       // pairs whose streak grows at their first send
    QSet<QString> grown;                            // pairs that already grew
    qint64 nextId = 1000;
    void seed(StandinServer& server);
    // A new unread activity entry for `to` of what `from` did ("seguimiento",
    // "comentario", "me_gusta"); nothing when one acts on one's own.
    void tell(const StandinServer& server, const QString& to, const char* tipo, const QString& from);
};

// The user a social request speaks for: "userId" in the query, the JSON
// body or a multipart form field.
QString socialUserId(const StandinRequest& r);
// The session rule of the social routes: no known bearer token is 401; a
// token of another user than `userId` is 403 with an `error` text.
std::optional<StandinReply> refuse(const StandinServer& server, const StandinRequest& r, QString* userId);
// {"success": false, "error": text} with the status.
StandinReply failure(int status, const QString& text);
// The public card of a user: userId, username, nombre, avatarUrl.
// A media path of the world ("/media/...") as an address of this server.
std::string servedMediaUrl(const StandinServer& server, const std::string& url);
Json userCard(const StandinServer& server, const World& w, const QString& id);
bool knownUser(const World& w, const QString& id);
// A publication's content: the song map, or the playlist without its songs
// but with how many it holds (`canciones_count`) and under the title key the
// feed and the profile tabs read (`titulo`, beside the stored `nombre`). Null when there is no such item.
Json publishedContent(const StandinServer& server, const QString& kind, qint64 id);
// A song as a share or a chat message carries it: id, titulo, artista (the
// first artist's name), portada_url and duration (milliseconds), what the
// inline song card shows before its preview loads. None for an unknown song.
std::optional<Json> sharedSong(const StandinServer& server, qint64 id);
// The key of a pair of users, the same in both orders.
QString pairKey(const QString& a, const QString& b);

void registerMessagingRoutes(StandinServer& server, std::shared_ptr<World> world);
void registerPeopleRoutes(StandinServer& server, std::shared_ptr<World> world);
void registerFeedRoutes(StandinServer& server, std::shared_ptr<World> world);

}  // namespace standin::social
