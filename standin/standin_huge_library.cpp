#include "standin_huge_library.h"

namespace standin_huge {
QList<qint64> songIds() {
    QList<qint64> ids;
    ids.reserve(kCount);
    for (int i = 0; i < kCount; ++i) ids << kFirstId + i;
    return ids;
}

bool isSong(qint64 id) { return id >= kFirstId && id < kFirstId + kCount; }

// Titles, artists and albums vary, so searching and sorting the list do
// real work; the audio and cover are those of the 24 seed songs in turn.
Json song(const StandinCatalogue& c, qint64 id) {
    const int index = int(id - kFirstId);
    const std::optional<Json> seed = c.song(index % 24 + 1);
    const Json cover = seed ? seed->value("portada_url", Json(nullptr)) : Json(nullptr);
    const Json duration = seed ? seed->value("duracion", Json(nullptr)) : Json(nullptr);
    const std::string n = std::to_string(index + 1);
    return Json{{"id", id},
                {"titulo", "Pieza " + n},
                {"artistas", Json::array({Json{{"id", 950 + index % 97}, {"nombre", "Intérprete " + std::to_string(index % 97 + 1)}}})},
                {"album", "Archivo " + std::to_string(index / 40 + 1)},
                {"duracion", duration},
                {"portada_url", cover},
                {"audio_url", "/media/canciones/" + std::to_string(index % 24 + 1) + ".mp3"},
                {"formato", "mp3"}};
}
}  // namespace standin_huge
