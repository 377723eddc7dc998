// Radio endpoints: the radio of a song, its continuation (without the ids
// the client already holds), the artist and genre radios, the home radio
// seeds and radio ratings (a radio's found-song records go to the events family).
//
// Song 1 is the seed of a rich radio: 100 related songs (ids 1001-1100, each
// playing the audio of a catalogue song). Song 24 is a seed without related
// songs: its radio holds only the seed itself.
#include "standin_catalogue.h"
#include "standin_route_helpers.h"
#include "standin_routes.h"
#include "standin_server.h"

#include <QSet>

using namespace standin;

namespace {
constexpr qint64 kRichSeed = 1;
constexpr qint64 kLonelySeed = 24;
// Below the default limit of 150, so a request without "limite" gets the whole radio.
constexpr int kRichRadioSize = 100;
constexpr qint64 kFirstRelatedId = 1001;
// Must stay at or above kRichRadioSize plus kContinuationSize for a client that holds the full
// rich radio to get a full continuation.
constexpr int kRelatedPool = 1000;  // ids 1001-2000 serve the continuations
constexpr int kContinuationSize = 25;

// A related song: a copy of a catalogue song under its own id and title.
Json relatedSong(const StandinCatalogue& c, int n) {
    // Song n is built from n alone while the catalogue stays the same, so ids sent earlier still
    // name the same songs. The catalogue must not be empty, because its size is the divisor. With
    // 24 songs, n = 30 copies the song at index 6 and gives it id 1031 and the ending "radio 31".
    const QList<Json> base = c.songs();
    Json s = base.at(n % base.size());
    const qint64 id = kFirstRelatedId + n;
    s["id"] = id;
    s["titulo"] = s.value("titulo", std::string()) + " · radio " + std::to_string(n + 1);
    s["reasons"] = Json::array({"mismo género", "escuchada por fans"});
    // Every second song also carries the single "reason", starting with id 1001, so replies
    // contain songs with and without it.
    if (n % 2 == 0) s["reason"] = "Parecida a tu semilla";
    return s;
}

// Answers 401 when the request names a user without that user's token.
bool refused(const StandinServer& server, const StandinRequest& r) {
    // A request that names no user is let through, so these radios also work signed out. The home
    // seeds and the ratings call isAuthorizedFor directly instead.
    const QString userId = requestUserId(r);
    return !userId.isEmpty() && !server.isAuthorizedFor(r, userId);
}

// Clamped to 1..500: a limit of 0 becomes 1 and 9999 becomes 500.
int limitOf(const StandinRequest& r) { return qBound(1, intQuery(r, QStringLiteral("limite"), 150), 500); }

// Takes songs from the front up to the limit, so the order in which a handler collects them
// decides which are kept. An empty list is still a success.
Json radioReply(const QList<Json>& songs, int limit) {
    Json list = Json::array();
    for (const Json& s : songs)
        if (static_cast<int>(list.size()) < limit) list.push_back(s);
    return Json{{"success", true}, {"canciones", list}};
}
}  // namespace

void registerRadioRoutes(StandinServer& server) {
    server.on("GET", QStringLiteral("/api/v3/radio/cancion/{id}"), [&server](StandinRequest& r) {
        if (refused(server, r)) return StandinServer::unauthorized();
        const StandinCatalogue& c = server.catalogue();
        const auto id = intOf(r.params.value(QStringLiteral("id")));
        // An id that is not a number ends in the same 404 as an unknown song.
        const auto seed = id ? c.song(*id) : std::nullopt;
        if (!seed) return StandinReply::json(Json{{"success", false}, {"error", "Canción desconocida"}}, 404);
        QList<Json> songs;
        if (*id == kRichSeed) {
            for (int n = 0; n < kRichRadioSize; ++n) songs << relatedSong(c, n);
        } else if (*id == kLonelySeed) {
            songs << *seed << *seed;
        } else {
            // Other seeds get the rest of the catalogue in its own order, leaving out the seed
            // itself.
            for (const Json& s : c.songs())
                if (s["id"] != (*seed)["id"]) songs << s;
        }
        return StandinReply::json(radioReply(songs, limitOf(r)));
    });

    server.on("GET", QStringLiteral("/api/v3/radio/continuacion/{id}"), [&server](StandinRequest& r) {
        if (refused(server, r)) return StandinServer::unauthorized();
        const StandinCatalogue& c = server.catalogue();
        // Held as text, since the query gives text; blanks around an id are trimmed and empty
        // parts skipped, so "1001, ,1002" excludes two songs.
        QSet<QString> excluded;
        for (const QString& e : r.queryValue(QStringLiteral("excludeIds")).split(QLatin1Char(','), Qt::SkipEmptyParts))
            excluded.insert(e.trimmed());
        // The song being continued is excluded even when the client did not list it.
        excluded.insert(r.params.value(QStringLiteral("id")));
        QList<Json> songs;
        // Walks the pool from the start and stops at 25 songs or at its end. A client that holds
        // 1001 to 1100 gets 1101 to 1125; one that holds the whole pool gets an empty list.
        for (int n = 0; n < kRelatedPool && songs.size() < kContinuationSize; ++n) {
            Json s = relatedSong(c, n);
            if (!excluded.contains(QString::number(s["id"].get<qint64>()))) songs << s;
        }
        return StandinReply::json(radioReply(songs, limitOf(r)));
    });

    server.on("GET", QStringLiteral("/api/v3/radio/{kind}/{id}"), [&server](StandinRequest& r) {
        if (refused(server, r)) return StandinServer::unauthorized();
        const StandinCatalogue& c = server.catalogue();
        const QString kind = r.params.value(QStringLiteral("kind"));
        const auto id = intOf(r.params.value(QStringLiteral("id")));
        QList<Json> songs;
        if (kind == QLatin1String("artista")) {
            // An id that is not a number gives an empty radio, not an error; an unknown genre
            // below does the same.
            if (id) songs = c.songsByArtist(*id);
        } else if (kind == QLatin1String("genero")) {
            // Songs are looked up by genre name, so the id has to be turned into its name first.
            if (const auto g = id ? c.genre(*id) : std::nullopt)
                songs = c.songsByGenre(QString::fromStdString(g->value("nombre", std::string())));
        } else {
            return badRequest(QStringLiteral("tipo de radio inválido"));
        }
        return StandinReply::json(radioReply(songs, limitOf(r)));
    });

    server.on("GET", QStringLiteral("/api/v3/usuario/radios-inicio"), [&server](StandinRequest& r) {
        const QString userId = requestUserId(r);
        if (!server.isAuthorizedFor(r, userId)) return StandinServer::unauthorized();
        Json artists = Json::array(), genres = Json::array();
        // An artist without a picture gets a null imagen_url, so the key is present for all.
        for (const Json& a : server.catalogue().artists())
            artists.push_back(Json{{"id", a["id"]}, {"nombre", a["nombre"]}, {"imagen_url", a.value("imagen_url", Json())}});
        for (const Json& g : server.catalogue().genres()) genres.push_back(Json{{"id", g["id"]}, {"nombre", g["nombre"]}});
        return StandinReply::json(Json{{"artistas", artists}, {"generos", genres}});
    });

    server.on("POST", QStringLiteral("/api/v3/radio/feedback"), [&server](StandinRequest& r) {
        const QString userId = requestUserId(r);
        if (!server.isAuthorizedFor(r, userId)) return StandinServer::unauthorized();
        const Json body = r.json().value_or(Json::object());
        // Must equal the number 1 or -1; the text "1" is refused, and a missing value is null and
        // fails too.
        const Json valor = body.value("valor", Json());
        if (!body.contains("cancionId") || !(valor == Json(1) || valor == Json(-1)) ||
            body.value("origen", Json()) != Json("radio"))
            return badRequest(QStringLiteral("Valoración inválida"));
        return ok();
    });
}
