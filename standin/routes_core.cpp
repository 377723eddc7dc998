// Core endpoints: app configuration, song search, popular search terms and the
// media files (song audio and cover images).
#include "standin_artists.h"
#include "standin_catalogue.h"
#include "standin_media_size.h"
#include "standin_routes.h"
#include "standin_server.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Serves a fixed app configuration, tables of popular terms, song search, and audio and cover
// files. The three audio routes differ in how they read the URL and meet in songAudio, which gets
// the clip's path from the catalogue; the content type then follows from the file's extension.
// Search turns to the generated artists when the catalogue finds nothing. Numbers in queries go
// through intParam, whose empty result becomes a 422 reply. Handlers that need the server hold it
// by reference, so it must outlive them.
QByteArray contentTypeFor(const QString& fileName) {
    const QString ext = QFileInfo(fileName).suffix().toLower();
    if (ext == QLatin1String("mp3"))
        return "audio/mpeg";
    if (ext == QLatin1String("ogg"))
        return "audio/ogg";
    if (ext == QLatin1String("wav"))
        return "audio/wav";
    if (ext == QLatin1String("flac"))
        return "audio/flac";
    if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg"))
        return "image/jpeg";
    if (ext == QLatin1String("png"))
        return "image/png";
    if (ext == QLatin1String("webp"))
        return "image/webp";
    return "application/octet-stream";
}

StandinReply invalidParameter(const QString& name) {
    return StandinReply::json(
        Json{{"detail", QStringLiteral("parámetro '%1' inválido").arg(name).toStdString()}}, 422);
}

// Integer query parameter: fallback when absent; nullopt when present but not
// an integer within [min, max].
std::optional<int> intParam(const StandinRequest& r, const QString& name, int fallback, int min, int max) {
    // The fallback is returned without a range check, so callers must pass a valid one. Text such
    // as "abc" or a number too large for int fails the conversion below and ends as nullopt, like
    // a value out of range.
    if (!r.hasQuery(name))
        return fallback;
    bool ok = false;
    const int v = r.queryValue(name).trimmed().toInt(&ok);
    if (!ok || v < min || v > max)
        return std::nullopt;
    return v;
}

Json toArray(const QList<Json>& items) {
    // Starts from an explicit array, so an empty list is sent as [] and not as null.
    Json a = Json::array();
    for (const Json& j : items)
        a.push_back(j);
    return a;
}

// Audio for a song, served from the clip the catalogue assigns to it. When
// `extension` is given it must match the clip's ("7.mp3" for an MP3 clip).
StandinReply songAudio(StandinServer& server, const QString& idText, const QString& extension) {
    bool ok = false;
    const qint64 id = idText.toLongLong(&ok);
    if (!ok)
        return StandinReply::notFound();
    const QString path = server.catalogue().songMediaPath(id);
    if (path.isEmpty())
        return StandinReply::notFound();
    // A null extension means the caller has none to check; an empty one would still be compared.
    // Case is ignored, so 7.MP3 finds an MP3 clip.
    if (!extension.isNull() && extension.toLower() != QFileInfo(path).suffix().toLower())
        return StandinReply::notFound();
    StandinReply reply = StandinReply::file(path, contentTypeFor(path));
    if (contentTypeFor(path) == "audio/mpeg")
        padStandinMedia(server, reply, StandinMediaKind::Audio);
    return reply;
}

// Splits "<id>.<ext>"; false when there is no extension.
bool splitFileName(const QString& file, QString* id, QString* ext) {
    const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    // Rejects a name with no dot (lastIndexOf gives -1), with its sole dot in front or with a dot
    // at the end, and leaves the outputs untouched. The last dot counts, so a.b.mp3 splits into
    // a.b and mp3.
    if (dot <= 0 || dot == file.size() - 1)
        return false;
    *id = file.left(dot);
    *ext = file.mid(dot + 1);
    return true;
}

// The tables are listed by falling count, and termList relies on it: it takes entries from the
// front and does not sort.
const std::pair<const char*, int> kGlobalTerms[] = {
    {"flamenco", 58}, {"lucía berrocal", 47}, {"jazz", 39}, {"carretera", 31}, {"mareas", 24},
    {"bolero", 18},   {"almendra", 12},       {"lisboa", 9},  {"neón", 6},       {"violeta", 3},
};
const std::pair<const char*, int> kDayTerms[] = {
    {"madrugada", 14}, {"código coral", 11}, {"girasoles", 8}, {"soleá", 5}, {"tranvía", 2},
};
const std::pair<const char*, int> kWeekTerms[] = {
    {"dúo marejada", 36}, {"cartas sin remitente", 29}, {"rock", 22}, {"quejío", 15}, {"swing", 10}, {"inés", 4},
};

// N is deduced from the table, so a limit above its size ends at the last entry: limit 10 gives
// ten global, five day and six week terms. Limit 0 gives an empty array.
template <size_t N>
Json termList(const std::pair<const char*, int> (&terms)[N], int limit) {
    Json a = Json::array();
    for (size_t i = 0; i < N && static_cast<int>(i) < limit; ++i)
        a.push_back(Json{{"termino", terms[i].first}, {"total", terms[i].second}});
    return a;
}

}  // namespace

void registerCoreRoutes(StandinServer& server) {
    server.on("GET", QStringLiteral("/api/v3/app/config"), [](StandinRequest&) {
        return StandinReply::json(Json{{"version_minima", "1.0.0"},
                                       {"version_actual", "1.0.0"},
                                       {"mensaje", ""},
                                       {"mantenimiento", false}});
    });

    server.on("GET", QStringLiteral("/api/v3/busqueda/populares"), [](StandinRequest& r) {
        const auto limit = intParam(r, QStringLiteral("limite"), 10, 0, 100);
        if (!limit)
            return invalidParameter(QStringLiteral("limite"));
        return StandinReply::json(Json{{"ranking_global", termList(kGlobalTerms, *limit)},
                                       {"trending_dia", termList(kDayTerms, *limit)},
                                       {"trending_semana", termList(kWeekTerms, *limit)}});
    });

    server.on("GET", QStringLiteral("/api/v3/buscar/canciones"), [&server](StandinRequest& r) {
        const QString q = r.hasQuery(QStringLiteral("q")) ? r.queryValue(QStringLiteral("q"))
                                                          : r.queryValue(QStringLiteral("query"));
        // The bound of 1 << 30 plus a limit of at most 100 keeps offset + limit within int further
        // down.
        const auto offset = intParam(r, QStringLiteral("offset"), 0, 0, 1 << 30);
        if (!offset)
            return invalidParameter(QStringLiteral("offset"));
        const auto limitParam = intParam(r, QStringLiteral("limite"), 20, 1, 1 << 30);
        if (!limitParam)
            return invalidParameter(QStringLiteral("limite"));
        const int limit = qMin(*limitParam, 100);
        StandinCatalogue::Page page = server.catalogue().searchSongs(q, *offset, limit);
        // The test is on the total, not on the items: a page past the last catalogue match is
        // empty but has a total above 0, and must not switch to generated songs. The call
        // overwrites page.total with its own count.
        if (page.total == 0)
            for (const Json& s : standinGeneratedSongsMatching(server, q, *offset, limit, &page.total))
                page.items << s;
        // With 45 matches and limit 20, offset 20 gives next_offset 40; offset 40 reaches 60, so
        // next_offset is null and the paging ends.
        const bool hasMore = *offset + limit < page.total;
        return StandinReply::json(Json{{"success", true},
                                       {"query", q.toStdString()},
                                       {"canciones", toArray(page.items)},
                                       {"total", page.total},
                                       {"offset", *offset},
                                       {"next_offset", hasMore ? Json(*offset + limit) : Json(nullptr)},
                                       {"has_more", hasMore}});
    });

    // Song audio; "calidad"/"quality" query keys are accepted and ignored.
    server.on("GET", QStringLiteral("/media/canciones/{file}"), [&server](StandinRequest& r) {
        QString id, ext;
        if (!splitFileName(r.params.value(QStringLiteral("file")), &id, &ext))
            return StandinReply::notFound();
        return songAudio(server, id, ext);
    });

    // Streaming URL handed out with a media access token.
    server.on("GET", QStringLiteral("/media/reproduciendo/{file}"), [&server](StandinRequest& r) {
        // A server without a token refuses the request, since a missing token in the URL would
        // otherwise equal the empty one.
        if (r.queryValue(QStringLiteral("token")) != server.mediaAccessToken() || server.mediaAccessToken().isEmpty())
            return StandinReply::json(Json{{"error", "forbidden"}}, 403);
        QString id, ext;
        if (!splitFileName(r.params.value(QStringLiteral("file")), &id, &ext))
            return StandinReply::notFound();
        return songAudio(server, id, ext);
    });

    // Media-server style part URL: /library/parts/<song id>/<part>/file.<ext>.
    server.on("GET", QStringLiteral("/library/parts/{song}/{part}/{file}"), [&server](StandinRequest& r) {
        if (!r.params.value(QStringLiteral("file")).startsWith(QLatin1String("file.")))
            return StandinReply::notFound();
        // The null extension tells songAudio to skip its extension check; the part segment is not
        // read.
        return songAudio(server, r.params.value(QStringLiteral("song")), QString());
    });

    server.on("GET", QStringLiteral("/media/covers/{name}"), [&server](StandinRequest& r) {
        const QString name = r.params.value(QStringLiteral("name"));
        // These names are refused before being joined to the folder path, since a slash or leading
        // dots could lead out of covers.
        if (name.startsWith(QLatin1Char('.')) || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
            return StandinReply::notFound();
        const QString path = QDir(server.mediaDir()).filePath(QStringLiteral("covers/") + name);
        StandinReply reply = StandinReply::file(path, contentTypeFor(name));
        if (contentTypeFor(name) == "image/jpeg")
            padStandinMedia(server, reply, StandinMediaKind::Cover);
        return reply;
    });
}
