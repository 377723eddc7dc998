#pragma once
// Songs and a source resolver for playback tests: each song streams from
// the stand-in ("/media/canciones/<id>.mp3"); the resolver hands out the URL
// with the quality query, or the medium-quality MPEG variant for the
// compatible retry.
#include "reproductores/playback_dependencies.h"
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

inline QString resolvedUrl(const QString& id, bool compatibleMp3) {
    return AppApiConfig::serviceBaseUrl() + QStringLiteral("/media/canciones/") + id +
           (compatibleMp3 ? QStringLiteral(".mp3?quality=medium&bitrate=220") : QStringLiteral(".mp3?quality=high&bitrate=320"));
}

// Installs the resolver above (local files win, as the real resolver does).
inline void installResolver() {
    PlaybackDependencies::instance().resolveAudioSource = [](SongPtr s, bool compatibleMp3) -> QCoro::Task<QString> {
        if (!compatibleMp3)
            if (auto local = s->existingLocalPlaybackPath()) co_return *local;
        co_return resolvedUrl(s->id, compatibleMp3);
    };
}

inline void resetDependencies() { PlaybackDependencies::instance() = PlaybackDependencies(); }

}  // namespace playback_fixtures
