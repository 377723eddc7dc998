// Audio quality of a song: "/canciones/{id}/calidad?quality=&bitrate=".
// The stand-in keeps one file per song and serves it for every quality, so
// the source and what plays are that file as the song's record describes it
// ("formato", "bitrate_kbps"). A requested quality other than "auto" for a
// song whose id is a multiple of seven is "being prepared" (the original
// plays meanwhile); for the others the original is what the quality gets.
// Unknown songs answer 404.
#include "standin_catalogue.h"
#include "standin_routes.h"
#include "standin_server.h"

void registerQualityRoutes(StandinServer& server) {
    server.on("GET", QStringLiteral("/api/v3/canciones/{id}/calidad"), [&server](StandinRequest& r) {
        bool ok = false;
        const qint64 id = r.params.value(QStringLiteral("id")).toLongLong(&ok);
        const std::optional<Json> song = ok ? server.catalogue().song(id) : std::nullopt;
        if (!song) return StandinReply::json(Json{{"success", false}, {"message", "Canción no encontrada"}}, 404);
        const std::string format = song->value("formato", std::string("mp3"));
        const bool lossless = format == "flac" || format == "wav" || format == "alac";
        Json source = Json{{"format", format},
                           {"bitrate_kbps", song->value("bitrate_kbps", Json(nullptr))},
                           {"lossless", lossless},
                           {"sample_rate_hz", 44100},
                           {"channels", 2}};
        const QString quality = r.queryValue(QStringLiteral("quality"), QStringLiteral("auto"));
        bool bitrateOk = false;
        const int bitrate = r.queryValue(QStringLiteral("bitrate")).toInt(&bitrateOk);
        const bool original = quality == QLatin1String("auto") || !bitrateOk || bitrate <= 0;
        const bool preparing = !original && id % 7 == 0;
        const Json playback = source;
        return StandinReply::json(Json{{"success", true},
                                       {"cancion_id", id},
                                       {"source", source},
                                       {"playback", playback},
                                       {"uses_original", true},
                                       {"preparing_variant", preparing},
                                       {"quality_applied", !preparing}});
    });
}
