// Song lists of the home screens: the personalised mix, random catalogue
// songs, the surprise mix, recommendations, and the user's most played and
// recently played songs (from the playback events received).
#include "standin_catalogue.h"
#include "standin_plays.h"
#include "standin_route_helpers.h"
#include "standin_routes.h"
#include "standin_server.h"

#include <QHash>
#include <QRandomGenerator>
#include <algorithm>

using namespace standin;

namespace {
int limitOf(const StandinRequest& r, int fallback) {
    return qBound(1, intQuery(r, QStringLiteral("limite"), fallback), 500);
}

StandinReply songsReply(const QList<Json>& songs) { return ok(Json{{"canciones", toArray(songs)}}); }

// The user's finished plays: song ids, most played first (ties: the most
// recent first), with how often each was heard.
QList<qint64> mostPlayedIds(const StandinServer& server, const QString& userId, QHash<qint64, int>* heard = nullptr) {
    QHash<qint64, int> counts;
    QList<qint64> order;  // most recent first
    const QList<StandinPlay>& plays = standinPlays(server);
    for (auto it = plays.crbegin(); it != plays.crend(); ++it) {
        if (it->userId != userId || it->kind != QLatin1String("finalizar")) continue;
        if (!counts.contains(it->songId)) order << it->songId;
        ++counts[it->songId];
    }
    std::stable_sort(order.begin(), order.end(), [&counts](qint64 a, qint64 b) { return counts[a] > counts[b]; });
    if (heard) *heard = counts;
    return order;
}
}  // namespace

void registerListRoutes(StandinServer& server) {
    StandinCatalogue& c = server.catalogue();

    // Personal mix: the songs the user has not finished yet, most played
    // in the catalogue first, then the others.
    server.on("GET", QStringLiteral("/api/v3/usuario/recomendaciones-personalizadas"), [&server, &c](StandinRequest& r) {
        const QString userId = requestUserId(r);
        if (!server.isAuthorizedFor(r, userId))
            return StandinServer::unauthorized();
        const QList<qint64> played = mostPlayedIds(server, userId);
        QList<Json> fresh, heard;
        for (const Json& s : c.mostPlayedSongs(-1))
            (played.contains(s["id"].get<qint64>()) ? heard : fresh) << s;
        return songsReply((fresh + heard).mid(0, limitOf(r, 150)));
    });

    server.on("GET", QStringLiteral("/api/v3/canciones"), [&c](StandinRequest& r) {
        QList<Json> songs = c.songs();
        if (r.queryValue(QStringLiteral("aleatorio")) == QLatin1String("1"))
            std::shuffle(songs.begin(), songs.end(), *QRandomGenerator::global());
        return songsReply(songs.mid(0, limitOf(r, 20)));
    });

    // Surprise mix: the least played songs of the catalogue first.
    server.on("GET", QStringLiteral("/api/v3/usuario/sorprendeme"), [&server, &c](StandinRequest& r) {
        if (!server.isAuthorizedFor(r, requestUserId(r)))
            return StandinServer::unauthorized();
        QList<Json> songs = c.mostPlayedSongs(-1);
        std::reverse(songs.begin(), songs.end());
        return songsReply(songs.mid(0, limitOf(r, 150)));
    });

    server.on("GET", QStringLiteral("/api/v3/recomendaciones"), [&server, &c](StandinRequest& r) {
        if (!server.isAuthorizedFor(r, requestUserId(r)))
            return StandinServer::unauthorized();
        return songsReply(c.mostPlayedSongs(20));
    });

    server.on("GET", QStringLiteral("/api/v3/usuario/mas-escuchadas"), [&server, &c](StandinRequest& r) {
        const QString userId = requestUserId(r);
        if (!server.isAuthorizedFor(r, userId))
            return StandinServer::unauthorized();
        // Each song counts the user's own plays: the home orders the list by
        // that count, so the catalogue's total would reorder it.
        QHash<qint64, int> heard;
        QList<Json> songs = c.songsByIds(mostPlayedIds(server, userId, &heard).mid(0, limitOf(r, 30)));
        for (Json& s : songs) s["total_reproducciones"] = heard.value(s.value("id", qint64(0)));
        return songsReply(songs);
    });

    // Recently played: every song the user started, newest first, once each.
    server.on("GET", QStringLiteral("/api/v3/usuario/recientes"), [&server, &c](StandinRequest& r) {
        const QString userId = requestUserId(r);
        if (!server.isAuthorizedFor(r, userId))
            return StandinServer::unauthorized();
        QList<qint64> ids;
        const QList<StandinPlay>& plays = standinPlays(server);
        for (auto it = plays.crbegin(); it != plays.crend(); ++it)
            if (it->userId == userId && !ids.contains(it->songId)) ids << it->songId;
        return songsReply(c.songsByIds(ids.mid(0, limitOf(r, 50))));
    });
}
