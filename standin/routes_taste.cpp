// Taste profile endpoints (chosen artists and genres, weights, catalogue
// search, favourite artists) and the user's blocked songs.
#include "standin_catalogue.h"
#include "standin_route_helpers.h"
#include "standin_routes.h"
#include "standin_server.h"
#include "standin_taste_catalogue.h"

#include <QHash>
#include <algorithm>
#include <memory>

using namespace standin;

namespace {
// Both lists need at least this many entries before a profile counts as complete. reset() builds
// pedro's lists with the same constant, so he stays complete if it changes.
constexpr int kRequiredChoices = 10;

// One instance, held in memory, is shared by the route handlers and the reset callback. A choice
// saved by one route is therefore visible to the others until the next reset.
struct TasteState {
    // The defaults are an empty array or object rather than null, so a user with no saved choices
    // still gets [] and {} in the reply.
    struct Profile {
        Json artistIds = Json::array();
        Json genreIds = Json::array();
        Json weights = Json::object();
    };
    QHash<QString, Profile> profiles;
    QHash<QString, QList<qint64>> blocked;  // user id -> song ids

    // Runs once at registration and again on each server reset. It drops saved choices and
    // restores the seeded users.
    void reset() {
        profiles.clear();
        // pedro has finished the taste onboarding: signing in as him leads
        // straight to the signed-in side.
        Profile pedro;
        // Ids run from 1 to 10 inclusive, which gives exactly 10 entries in each list and just
        // meets the >= test in profileJson().
        for (int i = 1; i <= kRequiredChoices; ++i) {
            pedro.artistIds.push_back(i);
            pedro.genreIds.push_back(i);
        }
        profiles.insert(QStringLiteral("5"), pedro);
        profiles.insert(QStringLiteral("6"), pedro);  // the huge library's user too
        // carlos has blocked two songs of the catalogue
        blocked = {{QStringLiteral("2"), {1, 2}}};
    }
};

// A list of integers, or nullopt when any item is not one.
std::optional<Json> intList(const Json& v) {
    // An absent key reaches this point as a null Json and is refused. An empty array is accepted
    // and gives an empty list.
    if (!v.is_array())
        return std::nullopt;
    Json out = Json::array();
    for (const Json& item : v) {
        const auto n = intOf(item);
        if (!n)
            return std::nullopt;
        out.push_back(*n);
    }
    return out;
}

// Builds the answer for both reading and saving preferences, so the two replies have the same
// shape.
Json profileJson(const StandinServer& server, const QString& userId, const TasteState::Profile& p, bool withCatalog,
                 int limit) {
    // Both lists must reach the minimum: 10 artists with 9 genres is still incomplete.
    const bool complete = p.artistIds.size() >= kRequiredChoices && p.genreIds.size() >= kRequiredChoices;
    Json out = {{"success", true},
                {"userId", userId.toStdString()},
                {"artistasIds", p.artistIds},
                {"generosIds", p.genreIds},
                {"pesos", p.weights},
                {"perfilCompleto", complete}};
    if (withCatalog) {
        Json artists = Json::array(), genres = Json::array();
        // The most listened first, as the ranked catalogue is asked for.
        QList<Json> all = tasteArtists(server.catalogue(), server.baseUrl());
        // The stable sort leaves artists with equal song counts in the order tasteArtists() gave
        // them. An artist without "canciones" counts as 0 and sinks to the end.
        std::stable_sort(all.begin(), all.end(), [](const Json& a, const Json& b) {
            return a.value("canciones", 0) > b.value("canciones", 0);
        });
        // The limit applies to artists and genres separately. A limit of 0 or less leaves both
        // arrays empty, but their keys are still sent.
        for (const Json& a : all)
            if (static_cast<int>(artists.size()) < limit)
                artists.push_back(a);
        for (const Json& g : tasteGenres(server.catalogue(), server.baseUrl()))
            if (static_cast<int>(genres.size()) < limit)
                genres.push_back(g);
        out["artistasDisponibles"] = artists;
        out["generosDisponibles"] = genres;
    }
    return out;
}
}  // namespace

void registerTasteRoutes(StandinServer& server) {
    // Each handler captures this pointer by value, so the state outlives this function for as long
    // as a handler holds it.
    auto state = std::make_shared<TasteState>();
    state->reset();
    server.onReset([state] { state->reset(); });
    registerTastePictureRoute(server);

    server.on("GET", QStringLiteral("/api/v3/usuario/preferencias-musicales"), [&server, state](StandinRequest& r) {
        const QString userId = requestUserId(r);
        if (!server.isAuthorizedFor(r, userId))
            return StandinServer::unauthorized();
        // A missing parameter counts as "1". Another value, such as "true", leaves the catalogue
        // out.
        const bool withCatalog = r.queryValue(QStringLiteral("includeCatalog"), QStringLiteral("1")) == QLatin1String("1");
        // value() returns a default profile for an unknown user without storing it, so reading
        // never creates an entry.
        return StandinReply::json(profileJson(server, userId, state->profiles.value(userId), withCatalog,
                                              intQuery(r, QStringLiteral("catalogLimit"), 40)));
    });

    server.on("POST", QStringLiteral("/api/v3/usuario/preferencias-musicales"), [&server, state](StandinRequest& r) {
        const QString userId = requestUserId(r);
        if (!server.isAuthorizedFor(r, userId))
            return StandinServer::unauthorized();
        const Json body = r.json().value_or(Json::object());
        const auto artists = intList(body.value("artistasIds", Json()));
        const auto genres = intList(body.value("generosIds", Json()));
        // Both lists are checked before the state is touched, so a refused request leaves the
        // saved profile as it was.
        if (!artists || !genres)
            return badRequest(QStringLiteral("Selección de artistas o géneros inválida"));
        // Creates the entry on a user's first save. The three fields are replaced together, so
        // leaving out "pesos" clears earlier weights.
        TasteState::Profile& p = state->profiles[userId];
        p.artistIds = *artists;
        p.genreIds = *genres;
        p.weights = body.value("pesos", Json::object());
        return StandinReply::json(profileJson(server, userId, p, true, 40));
    });

    server.on("GET", QStringLiteral("/api/v3/usuario/preferencias-musicales/catalogo"), [&server](StandinRequest& r) {
        const QString kind = r.queryValue(QStringLiteral("tipo"));
        // The query and the names go through the same folding, so "rosalia" finds "Rosalía".
        const QString q = StandinCatalogue::foldForSearch(r.queryValue(QStringLiteral("q")).trimmed());
        const int limit = intQuery(r, QStringLiteral("limite"), 40);
        QList<Json> source;
        if (kind == QLatin1String("artistas"))
            source = tasteArtists(server.catalogue(), server.baseUrl());
        else if (kind == QLatin1String("generos"))
            source = tasteGenres(server.catalogue(), server.baseUrl());
        else
            return badRequest(QStringLiteral("tipo inválido"));
        Json found = Json::array();
        for (const Json& item : source) {
            const QString name = QString::fromStdString(item.value("nombre", std::string()));
            // Every string contains the empty string, so a blank query is excluded here and finds
            // nothing instead of listing everything.
            if (static_cast<int>(found.size()) < limit && !q.isEmpty() &&
                StandinCatalogue::foldForSearch(name).contains(q))
                found.push_back(item);
        }
        return ok(Json{{"resultados", found}});
    });

    server.on("PUT", QStringLiteral("/api/v3/usuario/preferencias-musicales/artistas/{id}/favorito"),
              [&server, state](StandinRequest& r) {
                  const QString userId = requestUserId(r);
                  if (!server.isAuthorizedFor(r, userId))
                      return StandinServer::unauthorized();
                  const auto id = intOf(r.params.value(QStringLiteral("id")));
                  if (!id || !server.catalogue().artist(*id))
                      return StandinReply::json(Json{{"success", false}, {"error", "Artista desconocido"}}, 404);
                  const bool favorite = r.json().value_or(Json::object()).value("favorito", false);
                  // Favourites are the same list as the chosen artists, so this route also affects
                  // completeness: removing one of pedro's 10 artists makes his profile incomplete.
                  Json& ids = state->profiles[userId].artistIds;
                  // The id is taken out first and appended only when wanted, so repeating a
                  // request adds no duplicate. Marking 2 in [1, 2, 3] gives [1, 3, 2].
                  Json kept = Json::array();
                  for (const Json& a : ids)
                      if (a != Json(*id))
                          kept.push_back(a);
                  if (favorite)
                      kept.push_back(*id);
                  ids = kept;
                  return ok(Json{{"favorito", favorite}});
              });

    server.on("GET", QStringLiteral("/api/v3/usuario/canciones-bloqueadas"), [&server, state](StandinRequest& r) {
        const QString userId = requestUserId(r);
        if (!server.isAuthorizedFor(r, userId))
            return StandinServer::unauthorized();
        Json ids = Json::array();
        // A user with no entry yields an empty list, so the reply holds [] rather than an error.
        for (qint64 id : state->blocked.value(userId))
            ids.push_back(id);
        return ok(Json{{"blocked_song_ids", ids}});
    });
}
