#pragma once
// Songs for playback tests: each streams from the stand-in
// ("/media/canciones/<id>.<ext>").
#include "services/media_source_resolver.h"
#include "services/app_api_config.h"
#include "widgets/song.h"

namespace playback_fixtures {

inline SongPtr song(const QString& id, const QString& ext = QStringLiteral("mp3")) {
    Song::Init init;
    init.id = id;
    init.title = QStringLiteral("Canción ") + id;
    init.mediaKey = AppApiConfig::serviceBaseUrl() + QStringLiteral("/media/canciones/") + id + QLatin1Char('.') + ext;
    return Song::make(init);
}

inline SongList songs(std::initializer_list<const char*> ids) {
    SongList out;
    for (const char* id : ids) out << song(QString::fromLatin1(id));
    return out;
}

// What the resolver hands out for a song: the stream with the quality of
// the preference, or the medium-quality MPEG variant for the retry.
inline QString resolvedUrl(const QString& id, bool compatibleMp3) {
    Song::Init init;
    init.id = id;
    init.mediaKey = AppApiConfig::serviceBaseUrl() + QStringLiteral("/media/canciones/") + id + QStringLiteral(".mp3");
    const Song s(init);
    if (compatibleMp3)
        return MediaSourceResolver::instance().resolveAudioSource(s, false, true, AudioQualityPreference::medium);
    return MediaSourceResolver::instance().resolveAudioSource(s);
}

}  // namespace playback_fixtures
