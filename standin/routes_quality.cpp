// Audio quality of a song: "/canciones/{id}/calidad?quality=&bitrate=".
// The source is the catalogue's stored file (songs whose id is a multiple of
// three are kept as 16-bit FLAC at 44.1 kHz, the others as the catalogue's
// MP3). A requested quality other than "auto" is delivered as an MP3 variant
// at the requested bitrate; the variant of a song whose id is a multiple of
// seven is still being prepared, so the source plays meanwhile. Unknown songs
// answer 404.
#include "standin_catalogue.h"
#include "standin_routes.h"
#include "standin_server.h"

void registerQualityRoutes(StandinServer& server) {
    server.on("GET", QStringLiteral("/api/v3/canciones/{id}/calidad"), [&server](StandinRequest& r) {
        bool ok = false;
        const qint64 id = r.params.value(QStringLiteral("id")).toLongLong(&ok);
        const std::optional<Json> song = ok ? server.catalogue().song(id) : std::nullopt;
        if (!song) return StandinReply::json(Json{{"success", false}, {"message", "Canción no encontrada"}}, 404);
        const bool flac = id % 3 == 0;
        Json source = flac ? Json{{"format", "flac"}, {"bitrate_kbps", 1411}, {"lossless", true},
                                  {"sample_rate_hz", 44100}, {"bit_depth", 16}, {"channels", 2}}
                           : Json{{"format", song->value("formato", std::string("mp3"))},
                                  {"bitrate_kbps", song->value("bitrate_kbps", 128)}, {"lossless", false},
                                  {"sample_rate_hz", 44100}, {"channels", 2}};
        const QString quality = r.queryValue(QStringLiteral("quality"), QStringLiteral("auto"));
        bool bitrateOk = false;
        const int bitrate = r.queryValue(QStringLiteral("bitrate")).toInt(&bitrateOk);
        const bool original = quality == QLatin1String("auto") || !bitrateOk || bitrate <= 0;
        const bool preparing = !original && id % 7 == 0;
        Json playback = source;
        if (!original && !preparing)
            playback = Json{{"format", "mp3"}, {"bitrate_kbps", bitrate}, {"lossless", false}, {"sample_rate_hz", 44100}};
        return StandinReply::json(Json{{"success", true},
                                       {"cancion_id", id},
                                       {"source", source},
                                       {"playback", playback},
                                       {"uses_original", original || preparing},
                                       {"preparing_variant", preparing},
                                       {"quality_applied", !preparing}});
    });
}
