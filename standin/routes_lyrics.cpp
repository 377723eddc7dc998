// Lyrics of a song: "/canciones/{id}/letra". A song that plays its
// full-length audio is sung in time with it: one line per two bars of each
// verse and chorus (standin_song_synth.h). One that plays its short clip has
// three timed lines generated from its title. Songs whose id is a multiple
// of five answer with an empty text and an empty line list (a song without
// lyrics). Unknown songs answer 404.
#include "standin_catalogue.h"
#include "standin_routes.h"
#include "standin_server.h"
#include "standin_song_synth.h"

namespace {
// The seed song whose audio a song plays: its own, or the one its audio
// address names (songs made for fixtures borrow a seed song's audio).
qint64 audioSongOf(const Json& song, qint64 id) {
    const QString url = QString::fromStdString(song.value("audio_url", std::string()));
    const QString prefix = QStringLiteral("/media/canciones/");
    if (url.startsWith(prefix) && url.endsWith(QLatin1String(".mp3"))) {
        bool ok = false;
        const qint64 n = url.mid(prefix.size(), url.size() - prefix.size() - 4).toLongLong(&ok);
        if (ok) return n;
    }
    return id;
}
}  // namespace

void registerLyricsRoutes(StandinServer& server) {
    server.on("GET", QStringLiteral("/api/v3/canciones/{id}/letra"), [&server](StandinRequest& r) {
        bool ok = false;
        const qint64 id = r.params.value(QStringLiteral("id")).toLongLong(&ok);
        const std::optional<Json> song = ok ? server.catalogue().song(id) : std::nullopt;
        if (!song)
            return StandinReply::json(Json{{"success", false}, {"message", "Canción no encontrada"}}, 404);
        if (id % 5 == 0)
            return StandinReply::json(Json{{"cancion_id", id}, {"letra", ""}, {"sincronizada", false}, {"lineas", Json::array()}});
        const qint64 audioOf = audioSongOf(*song, id);
        if (server.catalogue().fullLength(audioOf)) {
            if (const auto recipe = standin::catalogueSongRecipe(server.catalogue(), audioOf)) {
                Json lines = Json::array();
                std::string all;
                for (const standin::SungLine& l : standin::songLyrics(*recipe)) {
                    lines.push_back(Json{{"tiempo_ms", l.startMs}, {"fin_ms", l.endMs}, {"texto", l.text}});
                    all += (all.empty() ? "" : "\n") + l.text;
                }
                return StandinReply::json(
                    Json{{"cancion_id", id}, {"letra", all}, {"sincronizada", true}, {"lineas", lines}});
            }
        }
        const std::string title = song->value("titulo", std::string());
        const std::string texts[] = {title, "la la la, " + title, "y se fue la luz"};
        Json lines = Json::array();
        std::string all;
        for (int i = 0; i < 3; ++i) {
            lines.push_back(Json{{"tiempo_ms", 1000 * i}, {"fin_ms", 1000 * i + 900}, {"texto", texts[i]}});
            all += (i ? "\n" : "") + texts[i];
        }
        return StandinReply::json(Json{{"cancion_id", id}, {"letra", all}, {"sincronizada", true}, {"lineas", lines}});
    });
}
