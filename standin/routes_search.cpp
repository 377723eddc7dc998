// Search endpoints: the combined search (songs, artists, albums, playlists),
// the plain song filter, suggestions, the search history and the search
// actions.
#include "standin_artists.h"
#include "standin_catalogue.h"
#include "standin_route_helpers.h"
#include "standin_routes.h"
#include "standin_server.h"

#include <QDateTime>
#include <QHash>
#include <memory>

using namespace standin;

namespace {

// Shared by the history and action handlers below and emptied as one by the reset hook. The
// history is keyed by user id, so one user's terms don't appear in another's list, while the
// actions are a single list for all users.
struct SearchState {
    struct Entry {
        QString term;
        QString date;
    };
    QHash<QString, QList<Entry>> history;  // user id -> newest last
    QList<Json> actions;
    void reset() {
        history.clear();
        actions.clear();
    }
};

// Expects `folded` to have gone through foldForSearch already; the item's own text is folded here
// so both sides compare in the same form. Empty text matches nothing, because `contains` is true
// for an empty string and a blank search would otherwise return the whole catalogue.
bool matches(const Json& item, const char* key, const QString& folded) {
    return !folded.isEmpty() &&
           StandinCatalogue::foldForSearch(QString::fromStdString(item.value(key, std::string()))).contains(folded);
}

// Goes by the presence of `q`, not its content: `?q=&query=rock` searches for empty text.
QString searchText(const StandinRequest& r) {
    return r.hasQuery(QStringLiteral("q")) ? r.queryValue(QStringLiteral("q")) : r.queryValue(QStringLiteral("query"));
}

// Artists, albums and public playlists whose name contains the text; with
// `embed` each carries its songs.
Json combinedSearch(const StandinServer& server, const QString& text, int limit, bool embed) {
    const StandinCatalogue& c = server.catalogue();
    const QString folded = StandinCatalogue::foldForSearch(text.simplified());
    // The page size is held to 1..200 whatever the caller asked for, so 0 fetches one song and 500
    // fetches 200.
    StandinCatalogue::Page page = c.searchSongs(text.simplified(), 0, qBound(1, limit, 200));
    // Generated songs are a fallback, asked for only when the catalogue finds nothing, so the two
    // sources don't mix in one answer. The total goes in by pointer so that the count can follow
    // the generated songs.
    if (page.total == 0)
        for (const Json& s : standinGeneratedSongsMatching(server, text, 0, qBound(1, limit, 200), &page.total))
            page.items << s;
    Json artists = Json::array(), albums = Json::array(), playlists = Json::array();
    // The loop variable is a copy, so the songs embedded below go into the answer and not into the
    // catalogue's artist.
    for (Json a : c.artists()) {
        if (!matches(a, "nombre", folded))
            continue;
        if (embed)
            a["canciones"] = toArray(c.songsByArtist(a["id"].get<qint64>()));
        artists.push_back(a);
    }
    for (Json a : c.albums()) {
        if (!matches(a, "titulo", folded))
            continue;
        if (embed)
            a["canciones"] = toArray(c.songsByAlbum(a["id"].get<qint64>()));
        albums.push_back(a);
    }
    for (Json p : c.playlists()) {
        if (!p.value("publica", false) || !matches(p, "nombre", folded))
            continue;
        // The ids have to be read out first, since the assignment that follows overwrites the same
        // `canciones` field with full songs, or with an empty array when not embedding.
        QList<qint64> ids;
        for (const Json& s : p["canciones"])
            ids << s.get<qint64>();
        p["canciones"] = embed ? songsJson(c, ids) : Json::array();
        playlists.push_back(p);
    }
    // The search starts at offset 0, so the next page begins at `limit`: 35 hits with a limit of
    // 20 give has_more true and next_offset 20, while exactly 20 hits give false and null.
    const bool more = limit < page.total;
    return Json{{"success", true},
                {"query_original", text.toStdString()},
                {"query_resuelta", Json::array({text.trimmed().toStdString()})},
                {"canciones", toArray(page.items)},
                {"total", page.total},
                {"has_more", more},
                {"next_offset", more ? Json(limit) : Json(nullptr)},
                {"artistas", artists},
                {"albumes", albums},
                {"playlists", playlists},
                {"atajos", Json::array()},
                {"recomendados", Json::array()}};
}

}  // namespace

void registerSearchRoutes(StandinServer& server) {
    // The lambdas hold copies of this pointer, which keeps the state alive after this function
    // returns. A reset clears the object in place, so the handlers go on using the same one.
    auto state = std::make_shared<SearchState>();
    server.onReset([state] { state->reset(); });

    server.on("GET", QStringLiteral("/api/v3/buscar-con-playlists"), [&server](StandinRequest& r) {
        const bool embed = r.queryValue(QStringLiteral("expandir")) == QLatin1String("1");
        return StandinReply::json(
            combinedSearch(server, searchText(r), intQuery(r, QStringLiteral("limite"), 200), embed));
    });

    server.on("GET", QStringLiteral("/api/v3/canciones/filtrar"), [&server](StandinRequest& r) {
        const int limit = qBound(1, intQuery(r, QStringLiteral("limite"), 50), 200);
        // Searches the catalogue alone, without the generated songs that the combined search falls
        // back to.
        const auto page = server.catalogue().searchSongs(searchText(r).trimmed(), 0, limit);
        return ok(Json{{"canciones", toArray(page.items)}, {"total", page.total}});
    });

    server.on("GET", QStringLiteral("/api/v3/buscar/sugerencias"), [&server](StandinRequest&) {
        const StandinCatalogue& c = server.catalogue();
        auto firstThree = [](const QList<Json>& items) { return toArray(items.mid(0, 3)); };
        // Private playlists are dropped before the cut to three; cutting first would let them use
        // up places and leave fewer suggestions.
        QList<Json> publicPlaylists;
        for (const Json& p : c.playlists())
            if (p.value("publica", false))
                publicPlaylists << p;
        return ok(Json{{"artistas", firstThree(c.artists())},
                       {"albumes", firstThree(c.albums())},
                       {"playlists", firstThree(publicPlaylists)}});
    });

    server.on("POST", QStringLiteral("/api/v3/busqueda/historial"), [&server, state](StandinRequest& r) {
        const QString userId = requestUserId(r);
        if (!server.isAuthorizedFor(r, userId))
            return StandinServer::unauthorized();
        // A missing body or a missing `termino` ends up as empty text, as does one made only of
        // spaces, and all are refused with the same answer.
        const QString term =
            QString::fromStdString(r.json().value_or(Json::object()).value("termino", std::string())).trimmed();
        if (term.isEmpty())
            return badRequest(QStringLiteral("Término vacío"));
        // `operator[]` creates the list on a user's first search. Repeated terms are kept as
        // separate entries, and appending preserves the oldest-to-newest order that the reading
        // handler relies on.
        state->history[userId].append(
            {term, QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)});
        return ok();
    });

    server.on("GET", QStringLiteral("/api/v3/busqueda/historial"), [&server, state](StandinRequest& r) {
        const QString userId = requestUserId(r);
        if (!server.isAuthorizedFor(r, userId))
            return StandinServer::unauthorized();
        const int limit = intQuery(r, QStringLiteral("limite"), 20);
        Json list = Json::array();
        // `value` gives an empty list for a user without history and, unlike `operator[]`, adds no
        // entry for them.
        const auto entries = state->history.value(userId);
        // Walks backwards to put the newest first: after a, b, c a limit of 2 returns c, b. A
        // limit of 0 or less returns an empty list.
        for (auto it = entries.crbegin(); it != entries.crend() && static_cast<int>(list.size()) < limit; ++it)
            list.push_back(Json{{"termino", it->term.toStdString()}, {"fecha", it->date.toStdString()}});
        return ok(Json{{"historial", list}});
    });

    server.on("POST", QStringLiteral("/api/v3/busqueda/accion"), [state](StandinRequest& r) {
        const auto body = r.json();
        if (!body || !body->is_object())
            return badRequest(QStringLiteral("Cuerpo inválido"));
        state->actions << *body;
        return ok();
    });
}
